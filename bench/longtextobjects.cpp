// Links and tables of the long-text editor: link detection at the end of a
// 10,000-character paragraph, inserting a 20 x 20 table, merging and deleting
// in a 50 x 20 table, the body of a text with three 50 x 5 tables written and
// read back, and painting the grid lines of 50 visible rows. Where a figure
// is mostly Qt's own work, the bare Qt operation runs beside it.
#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QTextCursor>
#include <QTextTable>
#include <QVBoxLayout>

#include "longtext/actions/docitems.h"
#include "longtext/actions/insertactions.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/actions/tableactions.h"
#include "longtext/storage/l2body.h"
#include "qtbenchmain.h"

namespace {

struct Window {
    QWidget Widget;
    TLongTextEdit* Edit = new TLongTextEdit(&Widget);
    QObject Module;
    TRVAControlPanel Panel;
    explicit Window(int height = 700)
    {
        InitRVActions();
        auto* layout = new QVBoxLayout(&Widget);
        layout->addWidget(Edit);
        Widget.resize(900, height);
        ShowActiveWindow(Widget);
        Edit->setFocus();
        QApplication::processEvents();
    }
    ~Window() { qDeleteAll(Module.children()); }
};

// A filled table at the end of the text, built as one edit (one layout).
QTextTable* Table(TLongTextEdit* edit, int rows, int cols)
{
    QTextCursor c = edit->textCursor();
    c.movePosition(QTextCursor::End);
    c.beginEditBlock();
    TRVTableProps p;
    QTextTable* t = InsertRVTable(c, rows, cols, p);
    for (int r = 0; r < rows; ++r)
        for (int col = 0; col < cols; ++col)
            t->cellAt(r, col).firstCursorPosition().insertText(QStringLiteral("Zelle %1/%2").arg(r).arg(col));
    SetDefaultTableLook(t);
    c.endEditBlock();
    edit->document()->clearUndoRedoStacks();
    return t;
}

// Milliseconds of the first full repaint after the timed part, as a counter.
struct PaintClock {
    qint64 Nanos = 0;
    void Paint(QWidget* viewport)
    {
        QElapsedTimer t;
        t.start();
        viewport->repaint();
        Nanos += t.nsecsElapsed();
    }
    void Report(benchmark::State& state) const
    {
        state.counters["paint_ms"] = state.iterations() ? Nanos / 1e6 / double(state.iterations()) : 0.0;
    }
};

QString LongParagraph()
{
    QString text;
    while (text.size() < 10000)
        text += QStringLiteral("Wort ");
    return text;
}

// Typing a blank after a word at the end of the paragraph: arg 0 a plain word, 1 an address.
void BM_DetectURL(benchmark::State& state)
{
    Window w;
    auto* link = new TrvActionInsertHyperlink(&w.Module);
    const QString text = LongParagraph();
    const QString word = state.range(0) ? QStringLiteral("www.example.de") : QStringLiteral("Beispiel");
    for (auto _ : state) {
        state.PauseTiming();
        w.Edit->setPlainText(text + word);
        w.Edit->moveCursor(QTextCursor::End);
        QApplication::processEvents();
        state.ResumeTiming();
        link->DetectURL(w.Edit);
    }
    state.SetLabel(state.range(0) ? "address linked" : "plain word");
}
BENCHMARK(BM_DetectURL)->Arg(0)->Arg(1)->Iterations(100)->Unit(benchmark::kMicrosecond);

// Qt alone: the same word given a link format by mergeCharFormat.
void BM_DetectURL_BareQtMergeFormat(benchmark::State& state)
{
    Window w;
    const QString text = LongParagraph();
    const QString word = QStringLiteral("www.example.de");
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(QStringLiteral("http://www.example.de"));
    link.setForeground(QColor(Qt::blue));
    link.setFontUnderline(true);
    for (auto _ : state) {
        state.PauseTiming();
        w.Edit->setPlainText(text + word);
        w.Edit->moveCursor(QTextCursor::End);
        QApplication::processEvents();
        state.ResumeTiming();
        QTextCursor c = w.Edit->textCursor();
        c.setPosition(int(text.size()));
        c.setPosition(int(text.size() + word.size()), QTextCursor::KeepAnchor);
        c.mergeCharFormat(link);
    }
    state.SetLabel("Qt alone");
}
BENCHMARK(BM_DetectURL_BareQtMergeFormat)->Iterations(100)->Unit(benchmark::kMicrosecond);

// The command with its layout; the first repaint after it as paint_ms.
void BM_InsertTable20x20(benchmark::State& state)
{
    Window w;
    auto* insert = new TrvActionInsertTable(&w.Module);
    insert->InsertNewTable(w.Edit, 20, 20, -100);   // warm-up: fonts and caches
    w.Edit->viewport()->repaint();
    PaintClock paint;
    for (auto _ : state) {
        state.PauseTiming();
        w.Edit->clear();
        QApplication::processEvents();
        state.ResumeTiming();
        insert->InsertNewTable(w.Edit, 20, 20, -100);
        state.PauseTiming();
        paint.Paint(w.Edit->viewport());
        state.ResumeTiming();
    }
    paint.Report(state);
}
BENCHMARK(BM_InsertTable20x20)->Iterations(20)->Unit(benchmark::kMillisecond);

// Qt alone: insertTable with collapsing borders, laid out; then the first repaint.
void BM_InsertTable20x20_BareQt(benchmark::State& state)
{
    Window w;
    PaintClock paint;
    QTextTableFormat f;
    f.setBorderCollapse(true);
    w.Edit->textCursor().insertTable(20, 20, f);   // warm-up: fonts and caches
    w.Edit->viewport()->repaint();
    for (auto _ : state) {
        state.PauseTiming();
        w.Edit->clear();
        QApplication::processEvents();
        state.ResumeTiming();
        QTextCursor c = w.Edit->textCursor();
        c.insertTable(20, 20, f);
        state.PauseTiming();
        paint.Paint(w.Edit->viewport());
        state.ResumeTiming();
    }
    paint.Report(state);
    state.SetLabel("Qt alone");
}
BENCHMARK(BM_InsertTable20x20_BareQt)->Iterations(20)->Unit(benchmark::kMillisecond);

// Selects cells (r0, c0) to (r1, c1) by the editor's cursor.
void SelectCells(TLongTextEdit* edit, QTextTable* t, int r0, int c0, int r1, int c1)
{
    QTextCursor c = edit->textCursor();
    c.setPosition(t->cellAt(r0, c0).firstCursorPosition().position());
    c.setPosition(t->cellAt(r1, c1).firstCursorPosition().position(), QTextCursor::KeepAnchor);
    edit->setTextCursor(c);
}

// Merging 3 x 4 cells or deleting 3 rows of a 50 x 20 table; undone between
// the runs (the table is built once). arg 0 merge, 1 delete.
void BM_MergeOrDelete50x20(benchmark::State& state)
{
    Window w;
    QTextTable* t = Table(w.Edit, 50, 20);
    QApplication::processEvents();
    const bool merge = state.range(0) == 0;
    TrvActionTableCell* action = merge ? static_cast<TrvActionTableCell*>(new TrvActionTableMergeCells(&w.Module))
                                       : new TrvActionTableDeleteRows(&w.Module);
    PaintClock paint;
    for (auto _ : state) {
        state.PauseTiming();
        if (merge)
            SelectCells(w.Edit, t, 10, 2, 12, 5);
        else
            SelectCells(w.Edit, t, 20, 0, 22, 3);
        QApplication::processEvents();
        state.ResumeTiming();
        action->ExecuteOn(w.Edit);
        state.PauseTiming();
        paint.Paint(w.Edit->viewport());
        const bool changed = merge ? t->cellAt(10, 2).rowSpan() == 3 : t->rows() == 47;
        w.Edit->document()->undo();
        if (!changed || t->rows() != 50 || t->cellAt(10, 2).rowSpan() != 1) {
            state.SkipWithError("the command or its undo did not give the expected table");
            break;
        }
        state.ResumeTiming();
    }
    paint.Report(state);
    state.SetLabel(merge ? "merge 3 x 4" : "delete 3 rows");
}
BENCHMARK(BM_MergeOrDelete50x20)->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond);

// Qt alone: mergeCells and removeRows on the same table.
void BM_MergeOrDelete50x20_BareQt(benchmark::State& state)
{
    Window w;
    QTextTable* t = Table(w.Edit, 50, 20);
    QApplication::processEvents();
    const bool merge = state.range(0) == 0;
    for (auto _ : state) {
        QTextCursor c(w.Edit->document());
        c.beginEditBlock();
        if (merge)
            t->mergeCells(10, 2, 3, 4);
        else
            t->removeRows(20, 3);
        c.endEditBlock();
        state.PauseTiming();
        w.Edit->document()->undo();
        if (t->rows() != 50 || t->cellAt(10, 2).rowSpan() != 1) {
            state.SkipWithError("undo did not give the table back");
            break;
        }
        state.ResumeTiming();
    }
    state.SetLabel(merge ? "Qt alone, merge 3 x 4" : "Qt alone, delete 3 rows");
}
BENCHMARK(BM_MergeOrDelete50x20_BareQt)->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond);

// Save and reload: the body of three 50 x 5 tables written, then read into a document.
void BM_BodyWithThreeTables(benchmark::State& state)
{
    Window w;
    for (int k = 0; k < 3; ++k)
        Table(w.Edit, 50, 5);
    qint64 readNanos = 0;
    for (auto _ : state) {
        const QByteArray body = BodyBytes(w.Edit->document());
        QElapsedTimer t;
        t.start();
        TL2Document doc;
        QBuffer in(const_cast<QByteArray*>(&body));
        in.open(QIODevice::ReadOnly);
        if (ReadBody(&in, &doc) != TBodyRead::Ok) {
            state.SkipWithError("the body did not read back");
            break;
        }
        readNanos += t.nsecsElapsed();
    }
    state.counters["read_ms"] = state.iterations() ? readNanos / 1e6 / double(state.iterations()) : 0.0;
}
BENCHMARK(BM_BodyWithThreeTables)->Iterations(20)->Unit(benchmark::kMillisecond);

// Grid lines over a 200 x 5 table without cell borders, the viewport showing 50 rows.
void BM_PaintGrid50Rows(benchmark::State& state)
{
    Window w(400);
    QTextTable* t = Table(w.Edit, 200, 5);
    TRVTableProps p = TableProps(t);
    p.CellBorderWidth = 0;
    SetTableProps(t, p);
    QApplication::processEvents();
    // Makes the viewport exactly 50 rows high.
    QAbstractTextDocumentLayout* layout = w.Edit->document()->documentLayout();
    const qreal rowHeight = layout->blockBoundingRect(t->cellAt(1, 0).firstCursorPosition().block()).top() -
                            layout->blockBoundingRect(t->cellAt(0, 0).firstCursorPosition().block()).top();
    w.Widget.resize(900, w.Widget.height() - w.Edit->viewport()->height() + qRound(50 * rowHeight));
    QApplication::processEvents();
    SetTableGridLineStyle(Qt::DotLine);
    QImage image(w.Edit->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        PaintTableGrid(w.Edit, painter);
    }
    SetTableGridLineStyle(Qt::NoPen);
    state.counters["rows_visible"] = w.Edit->viewport()->height() / rowHeight;
}
BENCHMARK(BM_PaintGrid50Rows)->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace
