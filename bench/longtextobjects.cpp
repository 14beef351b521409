// Links and tables of the long-text editor: link detection at the end of a
// 10,000-character paragraph, inserting a 20 x 20 table, merging and deleting
// in a 50 x 20 table, the body of a text with three 50 x 5 tables written and
// read back, and painting the grid lines of 50 visible rows.
#include <benchmark/benchmark.h>

#include <QBuffer>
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
    Window()
    {
        InitRVActions();
        auto* layout = new QVBoxLayout(&Widget);
        layout->addWidget(Edit);
        Widget.resize(900, 700);
        ShowActiveWindow(Widget);
        Edit->setFocus();
        QApplication::processEvents();
    }
    ~Window() { qDeleteAll(Module.children()); }
};

QTextTable* Table(TLongTextEdit* edit, int rows, int cols)
{
    QTextCursor c = edit->textCursor();
    c.movePosition(QTextCursor::End);
    TRVTableProps p;
    QTextTable* t = InsertRVTable(c, rows, cols, p);
    for (int r = 0; r < rows; ++r)
        for (int col = 0; col < cols; ++col)
            t->cellAt(r, col).firstCursorPosition().insertText(QStringLiteral("Zelle %1/%2").arg(r).arg(col));
    return t;
}

// Typing a blank after a word at the end of the paragraph: arg 0 a plain word, 1 an address.
void BM_DetectURL(benchmark::State& state)
{
    Window w;
    auto* link = new TrvActionInsertHyperlink(&w.Module);
    QString text;
    while (text.size() < 10000)
        text += QStringLiteral("Wort ");
    const QString word = state.range(0) ? QStringLiteral("www.example.de") : QStringLiteral("Beispiel");
    for (auto _ : state) {
        state.PauseTiming();
        w.Edit->setPlainText(text + word);
        w.Edit->moveCursor(QTextCursor::End);
        state.ResumeTiming();
        link->DetectURL(w.Edit);
    }
    state.SetLabel(state.range(0) ? "address linked" : "plain word");
}
BENCHMARK(BM_DetectURL)->Arg(0)->Arg(1)->Iterations(100)->Unit(benchmark::kMicrosecond);

void BM_InsertTable20x20(benchmark::State& state)
{
    Window w;
    auto* insert = new TrvActionInsertTable(&w.Module);
    for (auto _ : state) {
        state.PauseTiming();
        w.Edit->clear();
        state.ResumeTiming();
        insert->InsertNewTable(w.Edit, 20, 20, -100);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_InsertTable20x20)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_MergeAndDelete50x20(benchmark::State& state)
{
    Window w;
    auto* merge = new TrvActionTableMergeCells(&w.Module);
    auto* del = new TrvActionTableDeleteRows(&w.Module);
    for (auto _ : state) {
        state.PauseTiming();
        w.Edit->clear();
        QTextTable* t = Table(w.Edit, 50, 20);
        SetDefaultTableLook(t);
        QTextCursor c = w.Edit->textCursor();
        c.setPosition(t->cellAt(10, 2).firstCursorPosition().position());
        c.setPosition(t->cellAt(12, 5).firstCursorPosition().position(), QTextCursor::KeepAnchor);
        w.Edit->setTextCursor(c);
        state.ResumeTiming();
        merge->ExecuteOn(w.Edit);
        QTextCursor d = w.Edit->textCursor();
        d.setPosition(t->cellAt(20, 0).firstCursorPosition().position());
        d.setPosition(t->cellAt(22, 3).firstCursorPosition().position(), QTextCursor::KeepAnchor);
        w.Edit->setTextCursor(d);
        del->ExecuteOn(w.Edit);
        QApplication::processEvents();
    }
    state.SetLabel("merge 3 x 4, then delete 3 rows");
}
BENCHMARK(BM_MergeAndDelete50x20)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_BodyWithThreeTables(benchmark::State& state)
{
    Window w;
    for (int k = 0; k < 3; ++k)
        SetDefaultTableLook(Table(w.Edit, 50, 5));
    for (auto _ : state) {
        const QByteArray body = BodyBytes(w.Edit->document());
        TL2Document doc;
        QBuffer in(const_cast<QByteArray*>(&body));
        in.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(ReadBody(&in, &doc));
    }
}
BENCHMARK(BM_BodyWithThreeTables)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_PaintGrid50Rows(benchmark::State& state)
{
    Window w;
    QTextTable* t = Table(w.Edit, 200, 5);
    TRVTableProps p = TableProps(t);
    p.CellBorderWidth = 0;
    SetTableProps(t, p);
    SetTableGridLineStyle(Qt::DotLine);
    QApplication::processEvents();
    QImage image(w.Edit->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        PaintTableGrid(w.Edit, painter);
    }
    state.SetLabel("viewport 700 px high, rows of one line");
}
BENCHMARK(BM_PaintGrid50Rows)->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return RunQtBenchmarks(argc, argv);
}
