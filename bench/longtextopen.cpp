// Opening long texts and typing in them, each beside the same work done by a
// bare Qt text widget that builds its own document: 1 MB of plain text into
// the editor, 1.3 MB of RTF into it (streamed as one undo step, and opened
// from a file as a new document), 1 MB of RTF converted into a body, a
// 332 KB body read; in a shown window with a 5 MB text a key press at the end
// and at the top, bold over all and its undo.
#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QTextTable>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "foundation/rtfreader.h"
#include "longtext/actions/rvactionsresource.h"
#include "longtext/actions/fileformats.h"
#include "longtext/actions/insertactions.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/actions/rvaeditactions.h"
#include "longtext/actions/rvalist.h"
#include "longtext/actions/rvatext.h"
#include "longtext/editor/longtextedit.h"
#include "longtext/editor/textconvert.h"
#include "longtext/storage/l2body.h"
#include "platform/textcodec.h"
#include "benchkit.h"
#include "largetext.h"
#include "qtbenchmain.h"

namespace {

QTemporaryDir& Folder()
{
    static QTemporaryDir dir;
    return dir;
}

// ---- the bare peer: a QTextEdit filled through its own document ----

// The paragraphs of a document with their formats and fragments.
struct Paragraph {
    QTextBlockFormat Block;
    QTextCharFormat BlockChar;
    std::vector<std::pair<QString, QTextCharFormat>> Runs;
};

std::vector<Paragraph> ParagraphsOf(const QTextDocument* doc)
{
    std::vector<Paragraph> out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        Paragraph p{b.blockFormat(), b.charFormat(), {}};
        for (auto it = b.begin(); !it.atEnd(); ++it)
            p.Runs.emplace_back(it.fragment().text(), it.fragment().charFormat());
        out.push_back(std::move(p));
    }
    return out;
}

// The same paragraphs, fragments and formats (tables as paragraphs) into a
// bare QTextEdit's own document, in one edit block.
void FillBare(QTextEdit& bare, const std::vector<Paragraph>& paragraphs)
{
    QTextCursor c(bare.document());
    c.beginEditBlock();
    bool first = true;
    for (const Paragraph& p : paragraphs) {
        if (first)
            c.setBlockFormat(p.Block);
        else
            c.insertBlock(p.Block, p.BlockChar);
        first = false;
        for (const auto& [text, format] : p.Runs)
            c.insertText(text, format);
    }
    c.endEditBlock();
}

QTextDocument* DocumentOf(QTextEdit* edit) { return edit->document(); }
QTextDocument* DocumentOf(QTextDocument* doc) { return doc; }

// Builds the widget with the clock stopped, runs the timed work, then frees
// the widget with the clock stopped again.
template <typename Widget, typename Work>
void OpenInto(benchmark::State& state, Work work)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto* w = new Widget;
        state.ResumeTiming();
        work(*w);
        state.PauseTiming();
        state.counters["paragraphs"] = DocumentOf(w)->blockCount();
        delete w;
        state.ResumeTiming();
    }
}

double Median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Both sides in one run, `rounds` pairs, each side first in turn; each widget is made and
// freed outside the time. The counters: each side's median, the median of the pairs' ratios
// (ours over the peer) and their spread. A side that leaves another number of paragraphs than
// the other, or none, reports nothing.
template <typename Ours, typename Peer, typename OursWork, typename PeerWork>
void Alternately(benchmark::State& state, OursWork ours, PeerWork peer, int rounds = 11)
{
    std::vector<double> oursMs, peerMs, pairs;
    int paragraphs[2] = {-1, -1};
    const auto timed = [&](auto* w, auto& work, int side) {
        const auto a = std::chrono::steady_clock::now();
        work(*w);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
        paragraphs[side] = DocumentOf(w)->blockCount();
        delete w;
        return ms;
    };
    for (auto _ : state) {
        for (int i = 0; i < rounds; ++i) {
            double ourMs = 0, peerTime = 0;
            for (int k = 0; k < 2; ++k) {
                if ((i + k) % 2 == 0)
                    ourMs = timed(new Ours, ours, 0);
                else
                    peerTime = timed(new Peer, peer, 1);
            }
            if (paragraphs[0] != paragraphs[1] || paragraphs[0] < 2) {
                const std::string why = "the two sides hold other paragraphs, or none: " +
                                        std::to_string(paragraphs[0]) + " / " + std::to_string(paragraphs[1]);
                state.SkipWithError(why.c_str());
                return;
            }
            oursMs.push_back(ourMs);
            peerMs.push_back(peerTime);
            pairs.push_back(ourMs / peerTime);
            std::printf("  pair %d: %.1f / %.1f ms, %.2f x\n", i + 1, ourMs, peerTime, pairs.back());
        }
    }
    state.counters["paragraphs"] = paragraphs[0];
    state.counters["ours_ms"] = Median(oursMs);
    state.counters["peer_ms"] = Median(peerMs);
    state.counters["ratio_pairs_median"] = Median(pairs);
    state.counters["ratio_pairs_min"] = *std::min_element(pairs.begin(), pairs.end());
    state.counters["ratio_pairs_max"] = *std::max_element(pairs.begin(), pairs.end());
}

// ---- 1 MB of plain text ----

QString MegabyteText()
{
    static const QString text = [] {
        QString t;
        for (int i = 0; t.size() < 1024 * 1024; ++i)
            t += QStringLiteral("Zeile %1 mit Maßen, Größen und Preisen in € für die Stückliste, Position ").arg(i) +
                 QString::number(i * 7) + QLatin1Char('\n');
        return t;
    }();
    return text;
}

QString MegabyteFile()
{
    const QString file = Folder().filePath(QStringLiteral("mb.txt"));
    if (!QFileInfo::exists(file))
        WriteWholeFile(file, ToWin1252(MegabyteText()));
    return file;
}

// The text file opened in the editor (read, decoded, put in).
void BM_PlainText1MB_Editor(benchmark::State& state)
{
    const QString file = MegabyteFile();
    OpenInto<TLongTextEdit>(state, [&](TLongTextEdit& edit) {
        if (!ReadTextFileInto(&edit, file, TTextFileKind::Ansi, false))
            state.SkipWithError("not read");
    });
}
BENCHMARK(BM_PlainText1MB_Editor)->Unit(benchmark::kMillisecond);

// The decoded text set into a bare QTextEdit (no file work).
void BM_PlainText1MB_Bare(benchmark::State& state)
{
    const QString text = MegabyteText();
    OpenInto<QTextEdit>(state, [&](QTextEdit& edit) { edit.setPlainText(text); });
}
BENCHMARK(BM_PlainText1MB_Bare)->Unit(benchmark::kMillisecond);

// ---- 1.3 MB of RTF ----

// 10,000 paragraphs with bold, colour, Windows-1252 and Unicode characters.
const QByteArray& Rtf13()
{
    static const QByteArray rtf = [] {
        QByteArray r = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}";
        for (int i = 0; r.size() < 1000000 || i < 10000; ++i)
            r += "\\pard\\qj\\fs20 Position " + QByteArray::number(i) + " \\b Schraube\\b0  M8 \\cf1 verzinkt\\cf0"
                 " \\'e4\\u8364? Lieferung nach Vereinbarung, Menge laut Liste.\\par\n";
        return r + "}";
    }();
    return rtf;
}

bool StreamInto(QTextEdit& edit, const QByteArray& rtf)
{
    QByteArray copy = rtf;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return StreamRtfIntoRichEdit(&edit, &buffer);
}

// Streamed into the editor as one undo step (as the send texts and the list print read RTF).
void BM_Rtf13MB_Editor(benchmark::State& state)
{
    const QByteArray& rtf = Rtf13();   // made before the clock runs
    OpenInto<TLongTextEdit>(state, [&](TLongTextEdit& edit) {
        if (!StreamInto(edit, rtf))
            state.SkipWithError("not read");
    });
    state.counters["bytes"] = double(Rtf13().size());
}
BENCHMARK(BM_Rtf13MB_Editor)->Unit(benchmark::kMillisecond);


// The paragraphs and fragments the RTF gives, put into a bare QTextEdit.
void BM_Rtf13MB_Bare(benchmark::State& state)
{
    TLongTextEdit reference;
    StreamInto(reference, Rtf13());
    const std::vector<Paragraph> paragraphs = ParagraphsOf(reference.document());
    OpenInto<QTextEdit>(state, [&](QTextEdit& edit) { FillBare(edit, paragraphs); });
}
BENCHMARK(BM_Rtf13MB_Bare)->Unit(benchmark::kMillisecond);

QString Rtf13File()
{
    const QString file = Folder().filePath(QStringLiteral("mb.rtf"));
    if (!QFileInfo::exists(file))
        WriteWholeFile(file, Rtf13());
    return file;
}

// The RTF file opened in the editor (read, parsed, put in as a new document).
void BM_Rtf13MB_OpenFile_Editor(benchmark::State& state)
{
    const QString file = Rtf13File();
    OpenInto<TLongTextEdit>(state, [&](TLongTextEdit& edit) {
        if (!ReadRtfFile(&edit, file, false))
            state.SkipWithError("not read");
    });
}
BENCHMARK(BM_Rtf13MB_OpenFile_Editor)->Unit(benchmark::kMillisecond);

// The same paragraphs and fragments into a bare QTextEdit's fresh document
// (no undo steps, as setHtml builds one).
void BM_Rtf13MB_OpenFile_Bare(benchmark::State& state)
{
    TLongTextEdit reference;
    StreamInto(reference, Rtf13());
    const std::vector<Paragraph> paragraphs = ParagraphsOf(reference.document());
    OpenInto<QTextEdit>(state, [&](QTextEdit& edit) {
        edit.document()->setUndoRedoEnabled(false);
        FillBare(edit, paragraphs);
        edit.document()->setUndoRedoEnabled(true);
    });
}
BENCHMARK(BM_Rtf13MB_OpenFile_Bare)->Unit(benchmark::kMillisecond);

// The two above alternately in one run, medians of eleven pairs; the peer builds the paragraphs
// of the file as the editor opened it.
void BM_Rtf13MB_OpenFile_Pairs(benchmark::State& state)
{
    const QString file = Rtf13File();
    TLongTextEdit reference;
    if (!ReadRtfFile(&reference, file, false)) {
        state.SkipWithError("not read");
        return;
    }
    const std::vector<Paragraph> paragraphs = ParagraphsOf(reference.document());
    Alternately<TLongTextEdit, QTextEdit>(
        state,
        [&](TLongTextEdit& edit) {
            if (!ReadRtfFile(&edit, file, false))
                state.SkipWithError("not read");
        },
        [&](QTextEdit& edit) {
            edit.document()->setUndoRedoEnabled(false);
            FillBare(edit, paragraphs);
            edit.document()->setUndoRedoEnabled(true);
        });
}
BENCHMARK(BM_Rtf13MB_OpenFile_Pairs)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- 1 MB of RTF converted into a body ----

const QByteArray& Rtf1()
{
    static const QByteArray rtf = [] {
        QByteArray r = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Times New Roman;}}"
                       "{\\colortbl;\\red255\\green0\\blue0;}\\f0\\fs20 ";
        for (int n = 0; r.size() < 1024 * 1024; ++n)
            r += "Zeile " + QByteArray::number(n) +
                 ": {\\b fett} normal {\\i kursiv} {\\cf1 rot} {\\f1\\fs28 gro\\'df} und weiter mit etwas Text.\\par\n";
        return r + "}";
    }();
    return rtf;
}

void BM_RtfConvert1MB_Ours(benchmark::State& state)
{
    const QFont font(QStringLiteral("Arial"), 10);
    qint64 size = 0;
    for (auto _ : state) {
        const QByteArray body = ConvertTextToBody(Rtf1(), false, &font);
        size = body.size();
        benchmark::DoNotOptimize(body.constData());
    }
    state.counters["body KB"] = double(size) / 1024.0;
}
BENCHMARK(BM_RtfConvert1MB_Ours)->Unit(benchmark::kMillisecond);

// The same paragraphs and fragments into a bare QTextEdit (no writing).
void BM_RtfConvert1MB_Bare(benchmark::State& state)
{
    const QFont font(QStringLiteral("Arial"), 10);
    TL2Document reference;
    QByteArray body = ConvertTextToBody(Rtf1(), false, &font);
    QBuffer in(&body);
    in.open(QIODevice::ReadOnly);
    ReadBody(&in, &reference);
    const std::vector<Paragraph> paragraphs = ParagraphsOf(&reference);
    OpenInto<QTextEdit>(state, [&](QTextEdit& edit) { FillBare(edit, paragraphs); });
}
BENCHMARK(BM_RtfConvert1MB_Bare)->Unit(benchmark::kMillisecond);

// ---- a 332 KB body ----

// 1,000 paragraphs of 20 fragments each in 500 formats, 3 lists, 2 tables.
const QByteArray& Body332()
{
    static const QByteArray body = [] {
        TL2Document doc;
        QTextCursor c(&doc);
        c.beginEditBlock();
        InsertLargeFormattedText(c);
        for (const auto& [first, last, style] : {std::tuple{10, 30, QTextListFormat::ListDisc},
                 std::tuple{100, 130, QTextListFormat::ListDecimal}, std::tuple{600, 620, QTextListFormat::ListDecimal}}) {
            QTextList* list = nullptr;
            for (int b = first; b <= last; ++b) {
                QTextCursor at(doc.findBlockByNumber(b));
                if (!list)
                    list = at.createList(style);
                else
                    list->add(at.block());
            }
        }
        c.endEditBlock();
        return BodyBytes(&doc);
    }();
    return body;
}

void ReadInto(benchmark::State& state, QTextDocument* doc)
{
    QBuffer buffer;
    buffer.setData(Body332());
    buffer.open(QIODevice::ReadOnly);
    if (ReadBody(&buffer, doc) != TBodyRead::Ok)
        state.SkipWithError("body did not read");
}

void BM_Body332KB_Editor(benchmark::State& state)
{
    OpenInto<TLongTextEdit>(state, [&](TLongTextEdit& edit) { ReadInto(state, edit.document()); });
    state.counters["bytes"] = double(Body332().size());
}
BENCHMARK(BM_Body332KB_Editor)->Unit(benchmark::kMillisecond);

// Into a long-text document without a window (previews, printing, conversion).
void BM_Body332KB_Document(benchmark::State& state)
{
    OpenInto<TL2Document>(state, [&](TL2Document& doc) { ReadInto(state, &doc); });
}
BENCHMARK(BM_Body332KB_Document)->Unit(benchmark::kMillisecond);

void BM_Body332KB_Bare(benchmark::State& state)
{
    TL2Document reference;
    ReadInto(state, &reference);
    const std::vector<Paragraph> paragraphs = ParagraphsOf(&reference);
    OpenInto<QTextEdit>(state, [&](QTextEdit& edit) { FillBare(edit, paragraphs); });
}
BENCHMARK(BM_Body332KB_Bare)->Unit(benchmark::kMillisecond);

// The editor and the bare edit alternately in one run, medians of eleven pairs.
void BM_Body332KB_Pairs(benchmark::State& state)
{
    TL2Document reference;
    ReadInto(state, &reference);
    const std::vector<Paragraph> paragraphs = ParagraphsOf(&reference);
    Alternately<TLongTextEdit, QTextEdit>(
        state, [&](TLongTextEdit& edit) { ReadInto(state, edit.document()); },
        [&](QTextEdit& edit) { FillBare(edit, paragraphs); });
}
BENCHMARK(BM_Body332KB_Pairs)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- typing and formatting in a 5 MB text ----

// 5 MB in paragraphs of about 100 characters, every tenth one bold.
const std::vector<Paragraph>& FiveMegabytes()
{
    static const std::vector<Paragraph> paragraphs = [] {
        std::vector<Paragraph> out;
        qsizetype size = 0;
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        for (int i = 0; size < 5 * 1024 * 1024; ++i) {
            const QString text = QStringLiteral("Zeile %1 mit Maßen, Größen und Preisen in € für die Stückliste, Position ")
                                     .arg(i) + QString::number(i * 7);
            size += text.size() + 1;
            out.push_back({QTextBlockFormat(), QTextCharFormat(), {{text, i % 10 == 0 ? bold : QTextCharFormat()}}});
        }
        return out;
    }();
    return paragraphs;
}

void WaitForLayout(QTextEdit* edit)
{
    edit->document()->documentLayout()->documentSize();   // the whole text laid out
    QApplication::processEvents();
}

// A shown window: ours with the editor and its commands, or a bare QTextEdit.
struct TypingWindow {
    QWidget Widget;
    QTextEdit* Edit = nullptr;
    QObject Module;
    QAction* Bold = nullptr;
    QAction* Undo = nullptr;
    explicit TypingWindow(bool ours)
    {
        auto* layout = new QVBoxLayout(&Widget);
        if (ours) {
            InitRVActions();
            auto* edit = new TLongTextEdit(&Widget);
            Edit = edit;
            Bold = new TrvActionFontBold(&Module);
            Undo = new TrvActionUndo(&Module);
            for (QAction* a : std::initializer_list<QAction*>{Bold, Undo, new TrvActionFontItalic(&Module),
                     new TrvActionFontUnderline(&Module), new TrvActionFontStrikeout(&Module),
                     new TrvActionFonts(&Module), new TrvActionFontEx(&Module), new TrvActionFontColor(&Module),
                     new TrvActionParaBullets(&Module), new TrvActionParaNumbering(&Module),
                     new TrvActionRedo(&Module), new TrvActionCut(&Module), new TrvActionCopy(&Module),
                     new TrvActionPaste(&Module), new TrvActionInsertHyperlink(&Module)}) {
                ApplyRVActionKey(a);
                Widget.addAction(a);
            }
        } else {
            Edit = new QTextEdit(&Widget);
        }
        layout->addWidget(Edit);
        FillBare(*Edit, FiveMegabytes());
        Edit->document()->clearUndoRedoStacks();
        Widget.resize(700, 500);
        ShowActiveWindow(Widget);
        Edit->setFocus();
        WaitForLayout(Edit);
    }
    ~TypingWindow() { qDeleteAll(Module.children()); }

    void Caret(QTextCursor::MoveOperation where)
    {
        QTextCursor c = Edit->textCursor();
        c.movePosition(where);
        Edit->setTextCursor(c);
        QApplication::processEvents();
    }
};

// A key's wall time, the CPU time of the window's thread in it, and how often the
// system took the processor from that thread meanwhile.
struct KeyCost {
    double WallMs = 0;
    double CpuMs = 0;
    long Preempted = 0;
};

long ThreadPreemptions() { return long(ReadThreadUsage().preemptions); }

// A typed character, handled and painted (posted work and the repaint done). Not inlined:
// a profiler counts from its entry to its return (callgrind --toggle-collect='*TypeKey*').
[[gnu::noinline]] KeyCost TypeKey(QTextEdit* edit, QChar ch)
{
    const long preempted = ThreadPreemptions();
    const double cpu = ThreadCpuMs();
    const auto a = std::chrono::steady_clock::now();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QString(ch));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(edit, &press);
    QApplication::sendEvent(edit, &release);
    QApplication::processEvents();
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
    return {wall, ThreadCpuMs() - cpu, ThreadPreemptions() - preempted};
}

TypingWindow& Window(bool ours)
{
    static TypingWindow* w[2] = {nullptr, nullptr};
    if (!w[ours])
        w[ours] = new TypingWindow(ours);
    // The commands work on the focused editor: its window comes to the front.
    ShowActiveWindow(w[ours]->Widget);
    w[ours]->Edit->setFocus();
    QApplication::processEvents();
    return *w[ours];
}

void TypeAt(benchmark::State& state, bool ours, QTextCursor::MoveOperation where)
{
    TypingWindow& w = Window(ours);
    w.Caret(where);
    QTextDocument* doc = w.Edit->document();
    const int before = doc->characterCount();
    const int at = where == QTextCursor::Start ? 0 : before - 1;
    std::vector<double> cpu;
    for (auto _ : state)
        cpu.push_back(TypeKey(w.Edit, QLatin1Char('x')).CpuMs);
    // every key reached the text, at the caret's place
    const int typed = int(state.iterations());
    const int added = doc->characterCount() - before;
    const bool reached = added == typed && doc->toPlainText().mid(at, typed) == QString(typed, QLatin1Char('x'));
    // The typed characters go again (after the timed loop).
    while (doc->characterCount() > before && doc->isUndoAvailable())
        doc->undo();
    doc->clearUndoRedoStacks();
    WaitForLayout(w.Edit);
    if (!reached) {
        state.SkipWithError(qPrintable(QStringLiteral("the text grew by %1 characters for %2 keys, or not at the caret")
                                           .arg(added).arg(typed)));
        return;
    }
    if (doc->characterCount() != before) {
        state.SkipWithError("the typed keys could not be taken back");
        return;
    }
    state.counters["characters"] = before;
    state.counters["cpu_ms"] = Median(cpu);
}

void BM_KeyPressAtEnd5MB_Editor(benchmark::State& state) { TypeAt(state, true, QTextCursor::End); }
BENCHMARK(BM_KeyPressAtEnd5MB_Editor)->Unit(benchmark::kMillisecond)->Iterations(20);
void BM_KeyPressAtEnd5MB_Bare(benchmark::State& state) { TypeAt(state, false, QTextCursor::End); }
BENCHMARK(BM_KeyPressAtEnd5MB_Bare)->Unit(benchmark::kMillisecond)->Iterations(20);
void BM_KeyPressAtTop5MB_Editor(benchmark::State& state) { TypeAt(state, true, QTextCursor::Start); }
BENCHMARK(BM_KeyPressAtTop5MB_Editor)->Unit(benchmark::kMillisecond)->Iterations(20);
void BM_KeyPressAtTop5MB_Bare(benchmark::State& state) { TypeAt(state, false, QTextCursor::Start); }
BENCHMARK(BM_KeyPressAtTop5MB_Bare)->Unit(benchmark::kMillisecond)->Iterations(20);

// A key at the top in both windows alternately, each side first in turn, 20 pairs: each pair's
// wall time and beside it the CPU time of the window's thread and how often the system took the
// processor from it (a wall time well above the CPU time is time the thread waited, not work),
// each side's medians and the pairs' ratios of both. Each key must reach its text at the top, or
// the run reports nothing.
void BM_KeyPressAtTop5MB_Pairs(benchmark::State& state)
{
    constexpr int kPairs = 20;
    TypingWindow* sides[2] = {&Window(true), &Window(false)};
    int before[2] = {0, 0};
    for (int k = 0; k < 2; ++k)
        before[k] = sides[k]->Edit->document()->characterCount();
    std::vector<double> ms[2], cpu[2], pairs, cpuPairs;
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            KeyCost taken[2];
            for (int j = 0; j < 2; ++j) {
                const int k = (i + j) % 2;
                TypingWindow& w = Window(k == 0);
                w.Caret(QTextCursor::Start);
                taken[k] = TypeKey(w.Edit, QLatin1Char('x'));
            }
            for (int k = 0; k < 2; ++k) {
                ms[k].push_back(taken[k].WallMs);
                cpu[k].push_back(taken[k].CpuMs);
            }
            pairs.push_back(taken[0].WallMs / taken[1].WallMs);
            cpuPairs.push_back(taken[0].CpuMs / taken[1].CpuMs);
            std::printf("  pair %2d: wall %5.1f / %5.1f ms, %.2f x; cpu %5.1f / %5.1f ms, %.2f x; preempted %ld / %ld\n",
                        i + 1, taken[0].WallMs, taken[1].WallMs, pairs.back(), taken[0].CpuMs, taken[1].CpuMs,
                        cpuPairs.back(), taken[0].Preempted, taken[1].Preempted);
        }
    }
    // every key reached the text, at its top; then they go again
    bool reached = true;
    for (int k = 0; k < 2; ++k) {
        QTextDocument* doc = sides[k]->Edit->document();
        reached = reached && doc->characterCount() == before[k] + kPairs &&
                  doc->toPlainText().left(kPairs) == QString(kPairs, QLatin1Char('x'));
        while (doc->characterCount() > before[k] && doc->isUndoAvailable())
            doc->undo();
        doc->clearUndoRedoStacks();
        WaitForLayout(sides[k]->Edit);
        reached = reached && doc->characterCount() == before[k];
    }
    if (!reached || pairs.empty()) {
        state.SkipWithError("a key did not reach the top of its text, or the keys could not be taken back");
        return;
    }
    std::printf("  medians: wall %.1f / %.1f ms, pairs %.2f x; cpu %.1f / %.1f ms, pairs %.2f x\n",
                Median(ms[0]), Median(ms[1]), Median(pairs), Median(cpu[0]), Median(cpu[1]), Median(cpuPairs));
    state.counters["ours_ms"] = Median(ms[0]);
    state.counters["peer_ms"] = Median(ms[1]);
    state.counters["ratio_pairs_median"] = Median(pairs);
    state.counters["ratio_pairs_min"] = *std::min_element(pairs.begin(), pairs.end());
    state.counters["ratio_pairs_max"] = *std::max_element(pairs.begin(), pairs.end());
    state.counters["ours_cpu_ms"] = Median(cpu[0]);
    state.counters["peer_cpu_ms"] = Median(cpu[1]);
    state.counters["cpu_ratio_pairs_median"] = Median(cpuPairs);
    state.counters["cpu_ratio_pairs_min"] = *std::min_element(cpuPairs.begin(), cpuPairs.end());
    state.counters["cpu_ratio_pairs_max"] = *std::max_element(cpuPairs.begin(), cpuPairs.end());
}
BENCHMARK(BM_KeyPressAtTop5MB_Pairs)->Unit(benchmark::kMillisecond)->Iterations(1);

// Bold over all: ours through the bold command, the bare peer with mergeCharFormat;
// undo of it: ours through the undo command, the bare peer with undo(). Both sides are
// timed to the same two points: the editor's first paint after the command, and the
// whole text laid out (and painted again). The iteration time is the second, the
// counter first_paint_ms the first.
void Embolden(TypingWindow& w, bool ours)
{
    w.Edit->selectAll();
    if (ours) {
        w.Bold->trigger();
    } else {
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        w.Edit->textCursor().mergeCharFormat(bold);
    }
}

void UndoOnce(TypingWindow& w, bool ours)
{
    if (ours)
        w.Undo->trigger();
    else
        w.Edit->undo();
}

// Notes the viewport's paint events.
struct PaintWatch : QObject {
    QWidget* watched;
    int paints = 0;
    explicit PaintWatch(QWidget* w) : watched(w) { w->installEventFilter(this); }
    ~PaintWatch() override { watched->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

// Runs `command` and times it to the first paint and to the whole layout; false when
// the editor did not paint within 10 s.
bool TimeToPaintAndLayout(benchmark::State& state, QTextEdit* edit, const std::function<void()>& command,
                          double& firstPaintMs)
{
    PaintWatch watch(edit->viewport());
    QElapsedTimer t;
    t.start();
    command();
    while (watch.paints == 0 && t.elapsed() < 10000)
        QApplication::processEvents();
    if (watch.paints == 0)
        return false;
    firstPaintMs += t.nsecsElapsed() / 1e6;
    WaitForLayout(edit);
    state.SetIterationTime(t.nsecsElapsed() / 1e9);
    return true;
}

// The bold weight of the text's first and last character.
std::pair<bool, bool> BoldEnds(TypingWindow& w)
{
    QTextCursor c(w.Edit->document());
    c.movePosition(QTextCursor::NextCharacter);
    const bool first = c.charFormat().fontWeight() == QFont::Bold;
    c.movePosition(QTextCursor::End);
    return {first, c.charFormat().fontWeight() == QFont::Bold};
}

void BoldOverAll(benchmark::State& state, bool ours)
{
    TypingWindow& w = Window(ours);
    w.Caret(QTextCursor::Start);
    double firstPaint = 0;
    for (auto _ : state) {
        if (!TimeToPaintAndLayout(state, w.Edit, [&] { Embolden(w, ours); }, firstPaint)) {
            state.SkipWithError("the editor did not paint");
            return;
        }
        if (BoldEnds(w) != std::pair(true, true)) {
            state.SkipWithError("the text did not become bold");
            return;
        }
        UndoOnce(w, ours);
        WaitForLayout(w.Edit);
    }
    state.counters["first_paint_ms"] = firstPaint / double(state.iterations());
}

void UndoBoldOverAll(benchmark::State& state, bool ours)
{
    TypingWindow& w = Window(ours);
    w.Caret(QTextCursor::Start);
    double firstPaint = 0;
    for (auto _ : state) {
        Embolden(w, ours);
        WaitForLayout(w.Edit);
        if (!TimeToPaintAndLayout(state, w.Edit, [&] { UndoOnce(w, ours); }, firstPaint)) {
            state.SkipWithError("the editor did not paint");
            return;
        }
        if (BoldEnds(w).second) {
            state.SkipWithError("the bold was not taken back");
            return;
        }
    }
    WaitForLayout(w.Edit);
    state.counters["first_paint_ms"] = firstPaint / double(state.iterations());
}

void BM_BoldOverAll5MB_Editor(benchmark::State& state) { BoldOverAll(state, true); }
BENCHMARK(BM_BoldOverAll5MB_Editor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
void BM_BoldOverAll5MB_Bare(benchmark::State& state) { BoldOverAll(state, false); }
BENCHMARK(BM_BoldOverAll5MB_Bare)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
void BM_UndoBoldOverAll5MB_Editor(benchmark::State& state) { UndoBoldOverAll(state, true); }
BENCHMARK(BM_UndoBoldOverAll5MB_Editor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
void BM_UndoBoldOverAll5MB_Bare(benchmark::State& state) { UndoBoldOverAll(state, false); }
BENCHMARK(BM_UndoBoldOverAll5MB_Bare)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// ---- 1.3 MB of RTF pasted into a shown, empty window ----

// Ours: the clipboard's RTF as the editor pastes it (read aside and checked, copied through
// the long-text body, put in at the caret as one undo step); the bare peer: the same
// paragraphs put in at its caret in one edit block, the caret then after them. Both in a
// shown 700 x 500 window, timed to the first paint and to the whole text laid out.
void PasteRtfShown(benchmark::State& state, bool ours)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QTextEdit* edit = ours ? new TLongTextEdit(&window) : new QTextEdit(&window);
    layout->addWidget(edit);
    window.resize(700, 500);
    ShowActiveWindow(window);
    edit->setFocus();
    std::vector<Paragraph> paragraphs;
    if (!ours) {
        TLongTextEdit reference;
        StreamInto(reference, Rtf13());
        paragraphs = ParagraphsOf(reference.document());
    }
    const QByteArray& rtf = Rtf13();
    double firstPaint = 0;
    for (auto _ : state) {
        edit->clear();
        edit->document()->clearUndoRedoStacks();
        WaitForLayout(edit);
        bool pasted = true;
        const bool painted = TimeToPaintAndLayout(state, edit, [&] {
            if (ours) {
                pasted = static_cast<TLongTextEdit*>(edit)->InsertRtfBytes(rtf) == TLongTextEdit::TRtfInsert::Inserted;
            } else {
                FillBare(*edit, paragraphs);
                edit->moveCursor(QTextCursor::End);
            }
        }, firstPaint);
        if (!painted || !pasted || edit->document()->blockCount() < 10000 || !edit->textCursor().atEnd()) {
            state.SkipWithError("not pasted, or the caret not after the text");
            return;
        }
    }
    state.counters["first_paint_ms"] = firstPaint / double(state.iterations());
    state.counters["paragraphs"] = edit->document()->blockCount();
}

void BM_Rtf13MB_PasteShown_Editor(benchmark::State& state) { PasteRtfShown(state, true); }
BENCHMARK(BM_Rtf13MB_PasteShown_Editor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
void BM_Rtf13MB_PasteShown_Bare(benchmark::State& state) { PasteRtfShown(state, false); }
BENCHMARK(BM_Rtf13MB_PasteShown_Bare)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

} // namespace
