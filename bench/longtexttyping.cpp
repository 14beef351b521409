// Typing into a 5 MB long text: 20 keys in a row at its top and at its end, in
// the editor window "Text bearbeiten" as the program opens a long text (tool
// bar, commands, live spelling, link detection), beside a bare QTextEdit that
// holds the same text and types the same keys. Each key is timed from its press
// until it is handled and painted; the counters give the first, the tenth and the
// last key of the last row, the slowest key and the mean of every row.
#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <vector>

#include "foundation/messagebox.h"
#include "longtext/editor/defaulteditor.h"
#include "longtext/editor/longtextedit.h"
#include "longtext/storage/l2body.h"
#include "qtbenchmain.h"

namespace {

constexpr int kKeysInARow = 20;

// 5 MB in paragraphs of about 100 characters, words as a part list has them.
const QString& FiveMegabytes()
{
    static const QString text = [] {
        QStringList lines;
        qsizetype size = 0;
        for (int i = 0; size < 5 * 1024 * 1024; ++i) {
            // One word in each line is misspelled, so live spelling marks it.
            lines << QStringLiteral("Zeile %1 mit Maßen, Größen und Preisen in € für die Stückliste, Schrube %2")
                         .arg(i)
                         .arg(i * 7);
            size += lines.last().size() + 1;
        }
        return lines.join(QChar::ParagraphSeparator);
    }();
    return text;
}

// A key as the window system gives it to the focused control, handled and painted.
void TypeKey(QWidget* focus, Qt::Key key, const QString& text)
{
    QKeyEvent shortcut(QEvent::ShortcutOverride, key, Qt::NoModifier, text);
    QApplication::sendEvent(focus, &shortcut);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(focus, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(focus, &release);
    QApplication::processEvents();
}

struct Typist {
    std::unique_ptr<QWidget> Window;
    QTextEdit* Edit = nullptr;

    explicit Typist(bool ours)
    {
        if (ours) {
            // As the program opens a stored long text.
            RegisterLongTextEditors();
            auto* editor = new TDefaultLongTextEditor();
            TL2Document doc;
            QTextCursor(&doc).insertText(FiveMegabytes());
            QByteArray bytes = LongTextFileBytes(nullptr, &doc);
            QBuffer buf(&bytes);
            buf.open(QIODevice::ReadOnly);
            editor->LoadFromStream(&buf);
            editor->ApplyState(false);
            Window.reset(editor);
            Edit = editor->RV;
        } else {
            Window = std::make_unique<QWidget>();
            auto* layout = new QVBoxLayout(Window.get());
            Edit = new QTextEdit(Window.get());
            layout->addWidget(Edit);
            QTextCursor(Edit->document()).insertText(FiveMegabytes());
            Edit->document()->clearUndoRedoStacks();
        }
        Window->resize(700, 520);
        ShowActiveWindow(*Window);
        Edit->setFocus();
        Settle();
    }
    ~Typist()
    {
        Edit->document()->setModified(false);
        Window->close();
    }
    // Idle time: the layout and the background checks run to their end (at least 1.5 s,
    // at most a minute), so that a key is timed without idle work of the editor's.
    void Settle()
    {
        Edit->document()->documentLayout()->documentSize();
        auto* ours = qobject_cast<TLongTextEdit*>(Edit);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 1500 || (ours && ours->IdleWorkPending() && t.elapsed() < 60000))
            QApplication::processEvents();
    }
    void Caret(QTextCursor::MoveOperation where)
    {
        QTextCursor c = Edit->textCursor();
        c.movePosition(where);
        Edit->setTextCursor(c);
        Settle();
    }
};

// The two windows live across the benchmarks and go before the application does.
std::unique_ptr<Typist> typists[2];
const bool kSteps = SetBenchSteps([] { return -1; }, [] {
    for (auto& t : typists)
        t.reset();
});

Typist& TypistFor(bool ours)
{
    if (!typists[ours])
        typists[ours] = std::make_unique<Typist>(ours);
    ShowActiveWindow(*typists[ours]->Window);
    typists[ours]->Edit->setFocus();
    return *typists[ours];
}

void TypeRow(benchmark::State& state, bool ours, QTextCursor::MoveOperation where)
{
    SetMessageBoxHook([](const TMessageBoxRequest&) { return TMessageBoxAnswer{}; });
    Typist& t = TypistFor(ours);
    std::vector<double> ms(kKeysInARow, 0);
    double slowest = 0, all = 0;
    int keys = 0;
    for (auto _ : state) {
        state.PauseTiming();
        t.Caret(where);
        const int before = t.Edit->document()->characterCount();
        state.ResumeTiming();
        QElapsedTimer clock;
        for (int i = 0; i < kKeysInARow; ++i) {
            // Letters and now and then a blank, as words are typed.
            const bool blank = i % 6 == 5;
            const QString text = blank ? QStringLiteral(" ") : QString(QChar(u'a' + i % 26));
            clock.start();
            TypeKey(QApplication::focusWidget() ? QApplication::focusWidget() : t.Edit,
                    blank ? Qt::Key_Space : Qt::Key(Qt::Key_A + i % 26), text);
            ms[i] = clock.nsecsElapsed() / 1e6;
            slowest = std::max(slowest, ms[i]);
            all += ms[i];
            ++keys;
        }
        state.PauseTiming();
        if (t.Edit->document()->characterCount() != before + kKeysInARow) {
            state.SkipWithError("the keys did not all go into the text");
            break;
        }
        for (int i = 0; i < kKeysInARow && t.Edit->document()->isUndoAvailable(); ++i)
            t.Edit->document()->undo();
        t.Settle();
        state.ResumeTiming();
    }
    state.counters["key1_ms"] = ms.front();
    state.counters["key10_ms"] = ms[kKeysInARow / 2 - 1];
    state.counters["key20_ms"] = ms.back();
    state.counters["slowest_ms"] = slowest;
    state.counters["mean_ms"] = keys ? all / keys : 0;   // of every row
    if (auto* edit = qobject_cast<TLongTextEdit*>(t.Edit))
        state.counters["marks"] = edit->MisspellingCount();
    SetMessageBoxHook({});
}

void BM_TwentyKeysAtTop5MB_Editor(benchmark::State& state) { TypeRow(state, true, QTextCursor::Start); }
void BM_TwentyKeysAtTop5MB_Bare(benchmark::State& state) { TypeRow(state, false, QTextCursor::Start); }
void BM_TwentyKeysAtEnd5MB_Editor(benchmark::State& state) { TypeRow(state, true, QTextCursor::End); }
void BM_TwentyKeysAtEnd5MB_Bare(benchmark::State& state) { TypeRow(state, false, QTextCursor::End); }
BENCHMARK(BM_TwentyKeysAtTop5MB_Editor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TwentyKeysAtTop5MB_Bare)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TwentyKeysAtEnd5MB_Editor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TwentyKeysAtEnd5MB_Bare)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
