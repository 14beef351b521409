// Long-text formatting commands on 1,000 paragraphs of 20,000 fragments in
// 500 character formats, with 3 lists and 2 tables: bold over all and its
// undo, refreshing every formatting command after a cursor move, and writing
// and reading the body (into a long-text document, which Qt lays out while it
// reads, and the record alone); the same body write and read of a ten-page
// text with five pictures.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextTable>
#include <QVBoxLayout>

#include "longtext/actions/rvactionsresource.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/actions/rvalist.h"
#include "longtext/actions/rvapara.h"
#include "longtext/actions/rvatext.h"
#include "longtext/storage/l2body.h"
#include "longtext/storage/l2tdoc.h"
#include "largetext.h"
#include "qtbenchmain.h"

namespace {

// 1,000 paragraphs of 20 fragments each in 500 formats, 2 tables.
void FillLarge(TLongTextEdit* edit)
{
    // The cursor is made only after clear(), so it starts in an empty document.
    QTextDocument* doc = edit->document();
    doc->clear();
    QTextCursor c(doc);
    // One edit block makes Qt handle the whole fill as one change: a single layout pass at
    // endEditBlock and a single undo step, instead of one for each of the 20,000 fragments.
    c.beginEditBlock();
    InsertLargeFormattedText(c);
    c.endEditBlock();
}

// Makes the three lists through the commands themselves, one of bullets and two numbered. The
// paragraphs must exist already, since they are found by block number.
void Lists(TLongTextEdit* edit, TrvAction* bullets, TrvAction* numbering)
{
    QTextDocument* doc = edit->document();
    // Selects the paragraphs first to last, both included and counted from 0: the anchor is at the
    // start of the first, the position one character inside the last. So (10, 30) covers 21
    // paragraphs and (100, 130) covers 31. The commands take no range, so the selection must be
    // set before each trigger.
    auto select = [&](int first, int last) {
        QTextCursor c(doc->findBlockByNumber(first));
        c.setPosition(doc->findBlockByNumber(last).position() + 1, QTextCursor::KeepAnchor);
        edit->setTextCursor(c);
    };
    select(10, 30);
    bullets->trigger();
    select(100, 130);
    numbering->trigger();
    select(600, 620);
    numbering->trigger();
}

// A window with every formatting command.
struct Window {
    // The order of the members matters: they are initialised from top to bottom, and Edit needs
    // Widget as its parent. Widget thereby owns the editor and deletes it.
    QWidget Widget;
    TLongTextEdit* Edit = new TLongTextEdit(&Widget);
    QObject Module;
    TRVAControlPanel Panel;
    TrvAction* Bold = nullptr;
    Window()
    {
        InitRVActions();
        auto* layout = new QVBoxLayout(&Widget);
        layout->addWidget(Edit);
        FillLarge(Edit);
        Bold = new TrvActionFontBold(&Module);
        auto* bullets = new TrvActionParaBullets(&Module);
        auto* numbering = new TrvActionParaNumbering(&Module);
        // The list names its element type because the commands are of different classes, from
        // which no common type could be deduced. Module is the parent of each command and so its
        // owner; Widget.addAction only attaches it.
        for (QAction* a : std::initializer_list<QAction*>{Bold, bullets, numbering, new TrvActionFontItalic(&Module),
                 new TrvActionFontUnderline(&Module), new TrvActionFontStrikeout(&Module),
                 new TrvActionFontAllCaps(&Module), new TrvActionFontOverline(&Module), new TrvActionTextLTR(&Module),
                 new TrvActionTextRTL(&Module), new TrvActionFontShrink(&Module), new TrvActionFontGrow(&Module),
                 new TrvActionFontShrinkOnePoint(&Module), new TrvActionFontGrowOnePoint(&Module),
                 new TrvActionFonts(&Module), new TrvActionFontEx(&Module), new TrvActionFontColor(&Module),
                 new TrvActionFontBackColor(&Module), new TrvActionParagraph(&Module),
                 new TrvActionAlignLeft(&Module), new TrvActionAlignRight(&Module), new TrvActionAlignCenter(&Module),
                 new TrvActionAlignJustify(&Module), new TrvActionParaLTR(&Module), new TrvActionParaRTL(&Module),
                 new TrvActionIndentInc(&Module), new TrvActionIndentDec(&Module), new TrvActionWordWrap(&Module),
                 new TrvActionLineSpacing100(&Module), new TrvActionLineSpacing150(&Module),
                 new TrvActionLineSpacing200(&Module), new TrvActionParaBorder(&Module),
                 new TrvActionParaColor(&Module), new TrvActionParaList(&Module)}) {
            ApplyRVActionKey(a);
            Widget.addAction(a);
        }
        Widget.resize(700, 500);
        // The window is shown and the editor given the focus, with the pending events handled,
        // before any command is triggered.
        ShowActiveWindow(Widget);
        Edit->setFocus();
        QApplication::processEvents();
        // Comes last, as it needs both the filled text and the two commands attached to the
        // window.
        Lists(Edit, bullets, numbering);
    }
    // The body of a destructor runs before the members are destroyed, so the commands go while
    // Panel and the editor still exist.
    ~Window() { qDeleteAll(Module.children()); }
    void SelectAll() { Edit->selectAll(); }
};

// The benchmarks share this window and its text, so each has to leave the text as it found it; the
// bold ones therefore undo their change in every round. The window is never deleted.
Window& Large()
{
    static Window* w = new Window;   // built once for all benchmarks
    return *w;
}

void BM_BoldOverAll(benchmark::State& state)
{
    Window& w = Large();
    QTextDocument* doc = w.Edit->document();
    for (auto _ : state) {
        // Selected anew in each round, because the command works on the selection and other
        // benchmarks move the cursor of this same editor.
        w.SelectAll();
        w.Bold->trigger();
        // The undo is needed but not measured. Without it the second round would start from text
        // that is already bold.
        state.PauseTiming();
        doc->undo();
        state.ResumeTiming();
    }
    // Counts the formats of every kind in the document's collection, not only characters'. Those
    // added by bold are included, since Qt does not drop them on undo, so the figure is not simply
    // the 500 of the fill.
    state.counters["formats"] = double(doc->allFormats().size());
}
BENCHMARK(BM_BoldOverAll)->Unit(benchmark::kMillisecond);

void BM_UndoBoldOverAll(benchmark::State& state)
{
    Window& w = Large();
    QTextDocument* doc = w.Edit->document();
    for (auto _ : state) {
        // The reverse of BM_BoldOverAll: selecting and making bold happen with the clock stopped,
        // and only the undo is timed.
        state.PauseTiming();
        w.SelectAll();
        w.Bold->trigger();
        state.ResumeTiming();
        doc->undo();
    }
}
BENCHMARK(BM_UndoBoldOverAll)->Unit(benchmark::kMillisecond);

void BM_RefreshFormattingCommands(benchmark::State& state)
{
    Window& w = Large();
    // characterCount includes the closing paragraph mark, so length is the last valid cursor
    // position and the remainder below stays within 0 to length - 1.
    const int length = w.Edit->document()->characterCount() - 1;
    int pos = 0;
    for (auto _ : state) {
        QTextCursor c = w.Edit->textCursor();
        // Jumps far ahead each time and wraps at the end, so the commands meet ever different
        // formats. With a length of 25,000 the positions would be 9973, 19946, then 29919 - 25000
        // = 4919. Setting the position without KeepAnchor also drops any selection.
        c.setPosition(pos = (pos + 9973) % length);
        w.Edit->setTextCursor(c);
        RefreshAllActions();
    }
}
BENCHMARK(BM_RefreshFormattingCommands)->Unit(benchmark::kMicrosecond);

void BM_BodyWrite(benchmark::State& state)
{
    Window& w = Large();
    // Kept outside the loop for the counter; the text does not change between rounds, so the last
    // size stands for all.
    qsizetype size = 0;
    for (auto _ : state)
        size = BodyBytes(w.Edit->document()).size();
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_BodyWrite)->Unit(benchmark::kMillisecond);

void ReadBodyOf(benchmark::State& state, const QByteArray& bytes)
{
    for (auto _ : state) {
        // A new document for each round, so every read starts from an empty one; making and
        // freeing it is part of the measured time.
        TL2Document doc;
        QBuffer buffer;
        // The data must be set before the buffer is opened, as QBuffer refuses setData while open.
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        if (ReadBody(&buffer, &doc) != TBodyRead::Ok)
            state.SkipWithError("body did not read");
    }
}

// Into a long-text document: Qt lays the text out as it is read.
void BM_BodyRead(benchmark::State& state)
{
    // The body is built once, as the argument, before the loop in ReadBodyOf starts; only the
    // reading is timed.
    ReadBodyOf(state, BodyBytes(Large().Edit->document()));
}
BENCHMARK(BM_BodyRead)->Unit(benchmark::kMillisecond);

// The record alone, into a document without layout.
void BM_RecordReadWithoutLayout(benchmark::State& state)
{
    const QByteArray bytes = TDocBytes(Large().Edit->document());
    for (auto _ : state) {
        // A plain QTextDocument creates its layout only when first asked for it, which sets this
        // apart from BM_BodyRead.
        QTextDocument doc;
        if (!ReadTDoc(bytes, &doc))
            state.SkipWithError("record did not read");
    }
}
BENCHMARK(BM_RecordReadWithoutLayout)->Unit(benchmark::kMillisecond);

// Ten pages of text (300 paragraphs) with five pictures.
const TL2Document& TenPages()
{
    // Built on the first call and never deleted. It is handed out as const, so the write and the
    // read benchmark work from the same unchanged text.
    static TL2Document* doc = [] {
        auto* d = new TL2Document;
        QTextCursor c(d);
        for (int p = 0; p < 300; ++p) {
            if (p > 0)
                c.insertBlock();
            c.insertText(QStringLiteral("Absatz %1 der Beschreibung mit etwas Text, Maßen und Hinweisen. ").arg(p)
                             .repeated(3));
            // Holds for p = 30, 90, 150, 210 and 270. As p is also the hue, the five pictures
            // differ in colour.
            if (p % 60 == 30) {
                QImage img(400, 300, QImage::Format_RGB32);
                img.fill(QColor::fromHsv(p % 360, 200, 200));
                QByteArray png;
                QBuffer buf(&png);
                buf.open(QIODevice::WriteOnly);
                img.save(&buf, "PNG");
                QTextImageFormat f;
                // The picture's bytes are stored in the document under a name, and the format
                // inserted into the text carries just that name.
                f.setName(AddPictureResource(d, png));
                c.insertImage(f);
            }
        }
        return d;
    }();
    return *doc;
}

void BM_TenPagesWrite(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(BodyBytes(&TenPages()));
}
BENCHMARK(BM_TenPagesWrite)->Unit(benchmark::kMillisecond);

void BM_TenPagesRead(benchmark::State& state)
{
    ReadBodyOf(state, BodyBytes(&TenPages()));
}
BENCHMARK(BM_TenPagesRead)->Unit(benchmark::kMillisecond);

} // namespace
