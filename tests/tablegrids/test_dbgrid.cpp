// Tests of the table grid: auto-sized columns, options, default columns, large tables, drawing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

#include "foundation/strutils.h"
#include "platform/db/dbconnection.h"
#include "platform/db/memtable.h"
#include "platform/db/sqltable.h"
#include "platform/numfmt.h"
#include "support/widgetkit.h"
#include "tablegrids/dbgrid.h"
#include "tablegrids/griddatalink.h"

using namespace db;
using dbgrids::TColumn;

namespace {

// Tests address columns by index, so the order counts: 0 NR, 1 NAME, 2 ORT, 3 PREIS, 4 MEMO. The
// size 30 of NAME is also what cuts an overlong text in the hint test.
const QList<FieldDef> kFive = {
    {"NR", FieldType::Integer, 0, false}, {"NAME", FieldType::String, 30, false},
    {"ORT", FieldType::String, 20, false}, {"PREIS", FieldType::Float, 0, false},
    {"MEMO", FieldType::Memo, 0, false},
};

// Expects a closed table. NR equals the record's position, so a test can read NR to see which
// record a grid row shows. PREIS is 1.5 times NR, so record 1 holds 1.5.
void Fill(MemTable& t, int rows)
{
    t.Open();
    for (int i = 1; i <= rows; ++i) {
        t.Append();
        t.FieldByName("NR")->SetAsInteger(i);
        t.FieldByName("NAME")->SetAsString(QStringLiteral("Name %1").arg(i));
        t.FieldByName("ORT")->SetAsString(QStringLiteral("Ort"));
        t.FieldByName("PREIS")->SetAsFloat(i * 1.5);
        t.Post();
    }
    // Appending leaves the cursor on the last record; the tests start from the first.
    t.First();
}

// A grid base whose columns take part in auto-size as a table says.
class SizingGrid : public TI_CustomGrid {
public:
    // Indexed by grid column. A column past the end takes no part, so the vector may stay empty
    // while auto-size is already on, as in ScrollBarsUnderAutoSize.
    std::vector<bool> adjustable;
    int DataColumnOf(int gridCol) override { return gridCol; }
    bool TakesPartInAutoSize(int col) override { return col < int(adjustable.size()) && adjustable[size_t(col)]; }
};

// The member order matters: the source points to the table and the grid to the source, and
// destruction runs in reverse, so the grid goes first and the table last.
struct Fixture {
    MemTable table{kFive};
    DataSource source{&table};
    TI_DBGrid grid;
    explicit Fixture(int rows = 5, QSize size = QSize(600, 400))
    {
        // The table is open and filled before the grid is attached, and pending events are run
        // after showing, so a test starts with a settled layout.
        Fill(table, rows);
        grid.SetDataSource(&source);
        widgetkit::ShowOffscreen(&grid, size);
        widgetkit::ProcessEvents();
    }
    // Takes zero-based data positions and skips the indicator columns and the title row. The
    // result is in viewport coordinates, so tests that look into a rendered picture of the whole
    // grid must still translate it.
    QRect Cell(int dataCol, int dataRow) const
    {
        return grid.CellRect(dataCol + grid.IndicatorOffset(), dataRow + grid.TitleOffset());
    }
};

} // namespace

// Each case sets widths, gives the grid an exact client width and compares the widths after one
// call of AutoSizeColumns. Columns not marked adjustable keep their width, and the others share
// what is left.
TEST(GridBase, AutoSizeColumns)
{
    struct Case {
        const char* name;
        std::vector<int> widths;
        std::vector<bool> adjustable;
        int area;
        int col;
        // A value from 0 up is the exact width, -1 means at least 15, and -2 leaves the column to
        // the separate check after the loop.
        std::vector<int> expect;
    };
    // In the first case 350 - 100 leaves 250 for widths of 100, 50 and 50, a factor of 1.25: 125,
    // then 62.5 rounded to 63, and the last column gets the remaining 62. In the third, 360 - 300
    // leaves 60 for 100, 10 and 100; the 10 would shrink to about 3, so the minimum of 15 applies.
    const std::vector<Case> cases = {
        {"scaled in order", {100, 100, 50, 50}, {false, true, true, true}, 350, -1, {100, 125, 63, 62}},
        {"equal widths", {30, 100, 100, 100}, {false, true, true, true}, 360, -1, {30, 110, 110, 110}},
        {"never below 15", {300, 100, 10, 100}, {false, true, true, true}, 360, -1, {300, -1, 15, -1}},
        {"given column takes the rest", {400, 100, 100, 100}, {false, false, true, true}, 350, 1, {400, -2, 15, 15}},
    };
    for (const Case& c : cases) {
        SizingGrid g;
        g.SetGridOptions(0);
        g.SetColCount(int(c.widths.size()));
        g.SetFixedCols(0);
        g.adjustable = c.adjustable;
        for (size_t i = 0; i < c.widths.size(); ++i)
            g.SetColWidths(int(i), c.widths[i]);
        g.SetAutoSizeOption(true);
        // The frame on both sides and the vertical scroll bar are added so that the viewport is
        // exactly c.area wide. The assertion below stops the test if a style breaks this, since
        // the expected widths hold for that area only.
        widgetkit::ShowOffscreen(&g, QSize(c.area + 2 * g.frameWidth() + g.verticalScrollBar()->sizeHint().width(), 200));
        ASSERT_EQ(g.viewport()->width(), c.area) << c.name;
        g.AutoSizeColumns(c.col, true);
        int sum = 0;
        for (size_t i = 0; i < c.expect.size(); ++i) {
            sum += g.ColWidths(int(i));
            if (c.expect[i] >= 0)
                EXPECT_EQ(g.ColWidths(int(i)), c.expect[i]) << c.name << " column " << i;
            else if (c.expect[i] == -1)
                EXPECT_GE(g.ColWidths(int(i)), 15) << c.name << " column " << i;
        }
        // Here the fixed column of 400 is already wider than the area of 350, so the sum cannot
        // fit and is not checked. The given column gets 350 - 400 - 30, which is negative and
        // therefore becomes 0. The std::string makes this a comparison of text, not of pointers.
        if (std::string(c.name) == "given column takes the rest")
            EXPECT_EQ(g.ColWidths(1), std::max(0, c.area - 400 - 30)) << c.name;
        else
            EXPECT_LE(sum, c.area) << c.name;
    }
}

// Auto-size takes away the horizontal bar but must remember the requested style, because ssBoth
// has to come back when the option is turned off.
TEST(GridBase, ScrollBarsUnderAutoSize)
{
    SizingGrid g;
    g.SetScrollBars(TScrollStyle::ssBoth);
    g.SetAutoSizeOption(true);
    EXPECT_EQ(g.ScrollBars(), TScrollStyle::ssVertical);
    EXPECT_EQ(g.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    g.SetAutoSizeOption(false);
    EXPECT_EQ(g.ScrollBars(), TScrollStyle::ssBoth);
    EXPECT_NE(g.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Halves round away from zero: 62.5 becomes 63 and -62.5 becomes -63. The 63 in the first
    // auto-size case depends on this.
    EXPECT_EQ(MulDiv(125, 1, 2), 63);
    EXPECT_EQ(MulDiv(-125, 1, 2), -63);
}

// Both a line break and the /# mark start a new title line, while the /b mark adds no height.
// Heights are compared with that of a single line, so the test does not depend on the font.
TEST(GridBase, MultiLineTitlePieces)
{
    QImage img(200, 100, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    QSize one, two, tagged;
    TI_CustomGrid::DrawMultiLineTitle(p, QRect(0, 0, 200, 100), "Preis", one, false, false, 1);
    TI_CustomGrid::DrawMultiLineTitle(p, QRect(0, 0, 200, 100), "Preis\r\nNetto", two, false, false, 2);
    TI_CustomGrid::DrawMultiLineTitle(p, QRect(0, 0, 200, 100), "Preis/#/bNetto", tagged, false, false, 2);
    EXPECT_EQ(two.height(), 2 * one.height());
    EXPECT_EQ(tagged.height(), 2 * one.height());
}

TEST(DBGrid, OptionsAndLayout)
{
    struct Case {
        const char* name;
        TDBGridOptions set;
        // Every bit of expectIn must be present after SetOptions and no bit of expectOut may be.
        // The cases cover options that exclude each other and one that brings another along.
        TDBGridOptions expectIn, expectOut;
    };
    const std::vector<Case> cases = {
        {"highlight row wins", Opt(dgHighlightRow) | Opt(dgRowSelect), Opt(dgHighlightRow), Opt(dgRowSelect)},
        {"multi-select wins", Opt(dgMultiSelect) | Opt(dgMarker), Opt(dgMultiSelect), Opt(dgMarker)},
        {"row select drops editing", Opt(dgRowSelect) | Opt(dgEditing) | Opt(dgAlwaysShowEditor), Opt(dgRowSelect),
         Opt(dgEditing) | Opt(dgAlwaysShowEditor)},
        {"row sizing adds user height", Opt(dgRowSizing), Opt(dgRowSizing) | Opt(dgUserRowHeight), 0},
    };
    for (const Case& c : cases) {
        TI_DBGrid g;
        g.SetOptions(c.set);
        EXPECT_EQ(g.Options() & c.expectIn, c.expectIn) << c.name;
        EXPECT_EQ(g.Options() & c.expectOut, 0u) << c.name;
    }
    TI_DBGrid plain;
    // Compares the whole default set as one number, so an option added to or dropped from the
    // defaults shows up here.
    EXPECT_EQ(plain.Options(), 3325u);

    Fixture f;
    // The marker adds a second leading column, so data columns begin at 2 and the five fields make
    // seven grid columns. A frozen column counts on top of these: 2 + 1 gives three fixed columns.
    f.grid.SetOptions(f.grid.Options() | Opt(dgMarker));
    EXPECT_EQ(f.grid.IndicatorOffset(), 2);
    EXPECT_EQ(f.grid.ColCount(), 5 + 2);
    f.grid.SetFrozenCols(1);
    EXPECT_EQ(f.grid.FixedCols(), 3);
    EXPECT_EQ(f.grid.FrozenCols(), 1);
}

TEST(DBGrid, DefaultColumns)
{
    MemTable t(kFive);
    t.Open();
    // A tag of -1 on the field hides its default column. It is set before the grid is attached,
    // because the columns are made from the fields at that point.
    t.FieldByName("ORT")->SetTag(-1);
    DataSource s(&t);
    TI_DBGrid g;
    g.SetDataSource(&s);
    ASSERT_EQ(g.Columns()->Count(), 5);
    EXPECT_FALSE(g.Columns()->Items(0)->IsStored());
    EXPECT_FALSE(g.Columns()->Items(2)->Visible());
    EXPECT_EQ(g.Columns()->Items(2)->Width(), -1);   // hidden, with column lines
    g.SetOptions(g.Options() & ~Opt(dgColLines));
    EXPECT_EQ(g.Columns()->Items(2)->Width(), 0);
    // a default column writes through to its field
    g.Columns()->Items(1)->Title()->SetCaption("Bezeichnung");
    EXPECT_EQ(t.FieldByName("NAME")->DisplayLabel(), "Bezeichnung");
    // Tested with a mask, as the field's alignment may carry other flags beside the horizontal
    // one.
    g.Columns()->Items(3)->SetAlignment(Qt::AlignRight);
    EXPECT_TRUE(t.FieldByName("PREIS")->Alignment() & Qt::AlignRight);

    // a dataset without fields: one empty column
    MemTable empty(QList<FieldDef>{});
    empty.Open();
    DataSource es(&empty);
    TI_DBGrid eg;
    eg.SetDataSource(&es);
    EXPECT_EQ(eg.Columns()->Count(), 1);
    EXPECT_TRUE(eg.Columns()->Items(0)->FieldName().isEmpty());

    // a stored column naming a missing field stays, empty
    TI_DBGrid sg;
    // Columns added before the data source is set are kept as they are, so the grid ends up with
    // these two and not with one for each of the five fields.
    sg.Columns()->Add()->SetFieldName("NAME");
    sg.Columns()->Add()->SetFieldName("GIBTSNICHT");
    sg.SetDataSource(&s);
    EXPECT_EQ(sg.Columns()->Count(), 2);
    EXPECT_EQ(sg.DataLink()->GetMappedIndex(1), -1);
    EXPECT_EQ(sg.Columns()->Items(1)->Field(), nullptr);
}

// Uses a column collection without a grid, so the defaults come from the column itself. Assign
// copies the values that were set, and RestoreDefaults drops them again on the copy.
TEST(DBGrid, ColumnDefaultsAndAssign)
{
    dbgrids::TColumnsWrapper_ wrapper;
    TColumn* c = wrapper.Columns()->Add();
    EXPECT_EQ(c->Width(), 64);        // no grid
    // A width of 0 on a column without a width of its own does not count as an assignment.
    c->SetWidth(0);
    EXPECT_FALSE(c->IsWidthAssigned());
    c->SetWidth(120);
    c->SetColor(tcolor::clRed);
    c->SetDisplayFormat("%.2f €");
    c->SetTag(-1);
    c->Title()->SetCaption("/bPreis");
    TColumn* d = wrapper.Columns()->Add();
    d->Assign(*c);
    EXPECT_EQ(d->Width(), 120);
    EXPECT_EQ(d->Color(), tcolor::clRed);
    EXPECT_EQ(d->DisplayFormat(), "%.2f €");
    EXPECT_EQ(d->Tag(), -1);
    EXPECT_EQ(d->Title()->Caption(), "/bPreis");
    d->RestoreDefaults();
    EXPECT_FALSE(d->IsWidthAssigned());
    EXPECT_EQ(d->Color(), tcolor::clWindow);
}

TEST(DBGrid, DeferredLayoutRunsOnce)
{
    Fixture f;
    const int before = f.grid.LayoutRuns();
    // Between BeginLayout and EndLayout layout requests are only gathered, so three freed fields
    // must cost one run.
    f.grid.BeginLayout();
    for (int i = 0; i < 3; ++i)
        f.grid.FieldFreed(f.table.Fields(i));
    f.grid.EndLayout();
    // Running the pending events before counting also catches a layout that was posted for later.
    widgetkit::ProcessEvents();
    EXPECT_EQ(f.grid.LayoutRuns(), before + 1);
}

TEST(DBGrid, FollowsLargeTable)
{
    // Declared before the connection so that the directory is removed only after the connection is
    // gone.
    QTemporaryDir dir;
    DbConnection c;
    c.Open(dir.path());
    c.CreateTable({"ARTIKEL", {{"NR", FieldType::Integer, 0, false}, {"NAME", FieldType::String, 30, false}},
                   {{"NR", {"NR"}, ixPrimary | ixUnique}}});
    const int n = 100000;
    {
        SqlTable t(&c, "ARTIKEL");
        t.Open();
        c.BeginTransaction();
        for (int i = 1; i <= n; ++i) {
            t.Append();
            t.Fields(0)->SetAsInteger(i);
            t.Fields(1)->SetAsString(QStringLiteral("A%1").arg(i));
            t.Post();
        }
        c.Commit();
    }
    // Opened in the order of the NR index. As NR runs from 1 to n without gaps, record number and
    // NR are equal, which the checks below rely on.
    SqlTable t(&c, "ARTIKEL", "NR");
    t.Open();
    DataSource s(&t);
    TI_DBGrid g;
    g.SetDataSource(&s);
    widgetkit::ShowOffscreen(&g, QSize(600, 400));
    widgetkit::ProcessEvents();
    const int visible = g.VisibleRowCount();
    // The link buffers only as many records as there are visible rows, not all 100000. The scroll
    // bar, in contrast, spans the whole table and its value is the record number, counted from 1.
    EXPECT_EQ(g.DataLink()->BufferCount(), visible);
    EXPECT_EQ(g.DataLink()->RecordCount(), visible);
    QScrollBar* bar = g.verticalScrollBar();
    EXPECT_EQ(bar->minimum(), 1);
    EXPECT_EQ(bar->maximum(), n);
    EXPECT_EQ(bar->pageStep(), visible);
    // While the scope lives, field reads give the record of the given buffer row. The number is
    // read before the scope ends, so the lambda must return the value and not the field.
    auto nrOfRow = [&](int row) {
        ActiveRecordScope scope(g.DataLink(), row);
        return t.FieldByName("NR")->AsInteger();
    };
    // With 15 visible rows, moving 15 on from record 1 reaches 16, one past the last row, so the
    // list scrolls by one and 16 stands in row 14. The next move reaches 31, again in row 14,
    // which puts 31 - 14 = 17, that is visible + 2, in row 0.
    t.MoveBy(visible);
    EXPECT_EQ(g.DataLink()->ActiveRecord(), visible - 1);
    EXPECT_EQ(nrOfRow(visible - 1), visible + 1);
    EXPECT_EQ(bar->value(), visible + 1);
    t.MoveBy(visible);
    EXPECT_EQ(g.DataLink()->ActiveRecord(), visible - 1);
    EXPECT_EQ(nrOfRow(0), visible + 2);
    t.Last();
    EXPECT_EQ(g.DataLink()->ActiveRecord(), visible - 1);
    EXPECT_EQ(nrOfRow(visible - 1), n);
    EXPECT_EQ(bar->value(), n);
    // A jump far outside the buffer puts the record in the middle row instead of at an edge: with
    // 15 visible rows that is row 7.
    t.SetRecNo(50000);
    EXPECT_EQ(g.DataLink()->ActiveRecord(), (visible - 1) / 2);
    EXPECT_EQ(nrOfRow((visible - 1) / 2), 50000);
    EXPECT_EQ(bar->value(), 50000);
    // Going back to the start makes Locate a far jump too, so the found record must land in the
    // middle row as well.
    t.First();
    ASSERT_TRUE(t.Locate("NR", 77777));
    EXPECT_EQ(g.DataLink()->ActiveRecord(), (visible - 1) / 2);
    // Row counts grid rows, so the title row is added to the buffer row.
    EXPECT_EQ(g.Row(), g.TitleOffset() + (visible - 1) / 2);
}

// All handlers write into one list, so the order of calls across the grid's events and the rubber
// handler can be compared for a single cell.
TEST(DBGridDraw, OrderAndColours)
{
    Fixture f(5);
    TI_DBGrid& g = f.grid;
    QStringList calls;
    QList<int> namesSeen;
    // The NR values gathered for the NAME column show that the dataset stands on the record being
    // drawn, and that each of the five rows is drawn once.
    g.OnDrawColumn = [&](DataSet* ds, TGridCanvas& canvas, TColumn* column) {
        calls << "OnDrawColumn";
        if (column->FieldName() == "NAME")
            namesSeen << ds->FieldByName("NR")->AsInteger();
        canvas.BrushColor = tcolor::clYellow;   // recolour every cell
    };
    // Only DrawCell and Paint record anything; the other overrides are there to make the class
    // complete, and those returning false keep it from taking part in mouse handling. Passing the
    // grid to the base constructor is enough for it to be called. It is declared after the fixture
    // and so is destroyed before the grid.
    struct Recorder : TAbstractRubberHandler {
        QStringList* calls;
        Recorder(TI_CustomDBGrid* grid, QStringList* c) : TAbstractRubberHandler(nullptr, grid, 0), calls(c) {}
        void FocusChanged() override {}
        void MouseMove(QObject*, Qt::KeyboardModifiers, int, int) override {}
        void MouseUp(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) override {}
        bool MouseDown(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) override { return false; }
        void KeyDown(QObject*, int&, Qt::KeyboardModifiers) override {}
        void DrawCell(QObject*, TColumn*, bool, bool, DataSet*, TGridCanvas&) override { *calls << "DrawCell"; }
        void VisitRecords(int, const std::function<void(DataSet*)>&) override {}
        void SelectAll() override {}
        void ClearSelection(bool) override {}
        bool CanStart(int, int, bool) override { return false; }
        bool IsActive() override { return false; }
        void Paint(QObject*, QPainter&) override { *calls << "Paint"; }
    } recorder(&g, &calls);
    g.OnDrawColumn2 = [&](DataSet*, TGridCanvas&, TColumn*, const QRect&, TGridDrawState) { calls << "OnDrawColumn2"; };
    g.OnDrawTextFormat = [&](Field*, QString&) { calls << "OnDrawTextFormat"; };
    g.OnDrawRichText = [&](TGridCanvas&, Field*, const QRect&, QString&, bool&, TGridDrawState) {
        calls << "OnDrawRichText";
    };
    g.OnDrawDataCell = [&](QObject*, const QRect&, Field*, TGridDrawState) { calls << "OnDrawDataCell"; };
    g.OnDrawColumnCell = [&](QObject*, const QRect&, int, TColumn*, TGridDrawState) { calls << "OnDrawColumnCell"; };
    g.ListSelectionColor = true;
    g.SetOptions(g.Options() | Opt(dgAlwaysShowSelection));
    g.setFocus();
    f.table.First();
    g.FocusCell(g.IndicatorOffset() + 1, g.Row());
    const QImage img = widgetkit::Render(&g);
    // Seven calls for the first cell and the closing Paint make eight, so the comparisons below
    // cannot run past the list.
    ASSERT_GE(calls.size(), 8);
    const QStringList order = {"OnDrawColumn", "DrawCell", "OnDrawColumn2", "OnDrawTextFormat",
                               "OnDrawRichText", "OnDrawDataCell", "OnDrawColumnCell"};
    EXPECT_EQ(calls.mid(0, 7), order);
    EXPECT_EQ(calls.last(), "Paint");
    EXPECT_EQ(namesSeen, (QList<int>{1, 2, 3, 4, 5}));
    // The picture covers the whole grid including its frame, while cell rectangles count from the
    // viewport, so they are moved by the viewport's position.
    const QPoint offset = g.viewport()->mapTo(&g, QPoint(0, 0));
    const QRect selected = f.Cell(1, 0).translated(offset);
    const QRect other = f.Cell(1, 1).translated(offset);
    // The selected cell must show the selection colour although the handler asked for yellow; the
    // cell below keeps the yellow. The point lies two pixels inside the corner, away from the grid
    // lines.
    EXPECT_EQ(widgetkit::PixelAt(img, selected.bottomRight() - QPoint(2, 2)), QColor(146, 163, 203));
    EXPECT_EQ(widgetkit::PixelAt(img, other.bottomRight() - QPoint(2, 2)), ToQColor(tcolor::clYellow));
}

// Record 2 is both the current and a marked row. Its text colour depends on the focus, so the grid
// is rendered once with the focus and once without.
TEST(DBGridDraw, MarkedRowInHighlightedGrid)
{
    Fixture f(5);
    TI_DBGrid& g = f.grid;
    g.SetOptions(g.Options() | Opt(dgMultiSelect) | Opt(dgHighlightRow) | Opt(dgAlwaysShowSelection));
    f.table.First();
    f.table.Next();
    g.SelectedRows()->SetCurrentRowSelected(true);
    EXPECT_EQ(g.SelectedRows()->Count(), 1);
    EXPECT_EQ(g.SelectedRows()->Captions().value(0), "Merker");
    // Holds the font colour from the latest drawing of the first column in record 2; each Render
    // overwrites it.
    TColor text = 0;
    g.OnDrawColumn2 = [&](DataSet* ds, TGridCanvas& canvas, TColumn* column, const QRect&, TGridDrawState) {
        if (column->Index() == 0 && ds->FieldByName("NR")->AsInteger() == 2)
            text = canvas.FontColor;
    };
    const QPoint offset = g.viewport()->mapTo(&g, QPoint(0, 0));
    const QRect cell = f.Cell(0, 1).translated(offset);
    g.setFocus();
    widgetkit::ProcessEvents();
    QImage img = widgetkit::Render(&g);
    EXPECT_EQ(widgetkit::PixelAt(img, cell.bottomRight() - QPoint(2, 2)), QColor(255, 255, 123));
    EXPECT_EQ(text, tcolor::clRed);
    g.clearFocus();
    // A second visible window takes the focus, so the grid is drawn as one that has lost it.
    QWidget other;
    widgetkit::ShowOffscreen(&other, QSize(10, 10));
    other.setFocus();
    widgetkit::ProcessEvents();
    img = widgetkit::Render(&g);
    EXPECT_EQ(text, tcolor::clGreen);
}

// Without a data source the grid writes its message in grey, so grey pixels stand for the built-in
// drawing. A handler replaces that drawing, which is why none may be left afterwards.
TEST(DBGridDraw, EmptyGridAndIndicator)
{
    TI_DBGrid g;
    widgetkit::ShowOffscreen(&g, QSize(300, 200));
    const QImage empty = widgetkit::Render(&g);
    EXPECT_GT(widgetkit::CountColor(empty, empty.rect(), ToQColor(tcolor::clGray)), 10);
    int handled = 0;
    g.OnPaintEmptyMessage = [&](QObject*, TGridCanvas&, const QRect&, const QString& message) {
        ++handled;
        EXPECT_EQ(message, "Keine Daten");
    };
    const QImage byHandler = widgetkit::Render(&g);
    // At least one call, since a single rendering may paint more than once.
    EXPECT_GE(handled, 1);
    EXPECT_EQ(widgetkit::CountColor(byHandler, byHandler.rect(), ToQColor(tcolor::clGray)), 0);

    // record numbers: the last digit without slide rows
    Fixture f(200);
    f.grid.SetShowRecordNumbers(true);
    f.table.SetRecNo(123);
    widgetkit::ProcessEvents();
    const int active = f.grid.DataLink()->ActiveRecord();
    EXPECT_EQ(f.grid.DataLink()->RowRecNo(active), 123);
    EXPECT_EQ(f.grid.IndicatorText(active), "3");
    // with slide rows the first row of a scrolled list shows "+" and the number less its first digit, in red
    f.grid.OnDrawSlideText = [](QObject*, TGridCanvas&, Field*, const QRect&, const QString&, TGridDrawState, bool,
                                const QRect&) {};
    f.grid.SlideFontIncrement = 1;
    f.grid.SlideRowHeight = 16;
    bool red = false;
    const int first = f.grid.DataLink()->RowRecNo(0);
    // Guards the next check, which needs a number of three digits: a first row with record 117
    // would show "+" and below it "17".
    ASSERT_GT(first, 99);
    EXPECT_EQ(f.grid.IndicatorText(0, &red), "+\n" + QString::number(first).mid(1));
    EXPECT_TRUE(red);
    EXPECT_EQ(f.grid.IndicatorText(active, &red), "123");
    EXPECT_FALSE(red);
    const QImage img = widgetkit::Render(&f.grid);
    const QPoint offset = f.grid.viewport()->mapTo(&f.grid, QPoint(0, 0));
    const QRect indicator = f.grid.CellRect(0, f.grid.TitleOffset()).translated(offset);
    // Thresholds are used instead of one exact red, because smoothed glyph edges blend with the
    // background.
    EXPECT_GT(widgetkit::CountPixels(img, indicator, [](QColor c) { return c.red() > 200 && c.green() < 80; }), 0);
}

// A hint appears only where the text does not fit its cell, and it gives the text as the field
// holds it.
TEST(DBGridDraw, HintsAndDragPicture)
{
    Fixture f(3);
    TI_DBGrid& g = f.grid;
    f.table.First();
    f.table.Edit();
    f.table.FieldByName("NAME")->SetAsString(QString(300, u'W'));
    f.table.Post();
    const QRect longCell = f.Cell(1, 0);
    const QRect shortCell = f.Cell(0, 0);
    EXPECT_EQ(g.CellHint(longCell.center()), QString(30, u'W'));   // the field keeps 30
    EXPECT_TRUE(g.CellHint(shortCell.center()).isEmpty());
    // DragRowPicture takes a grid row, so the title offset names the first data row. The picture
    // is at most 200 wide, and a short text from the handler makes it narrower.
    const QImage wide = g.DragRowPicture(g.TitleOffset());
    EXPECT_LE(wide.width(), 200);
    EXPECT_GE(wide.height(), 22);
    g.OnGetDragText = [](QString& text) { text = "x"; };
    const QImage small = g.DragRowPicture(g.TitleOffset());
    EXPECT_GE(small.height(), 22);
    EXPECT_LT(small.width(), 200);
}

// The renderings have no check of their own; the test passes if painting gets through a memo of
// 1048576 characters, a malformed title, a column 100000 wide, a closed table and a source without
// a dataset.
TEST(DBGridDraw, BadInputPaints)
{
    Fixture f(3);
    TI_DBGrid& g = f.grid;
    f.table.First();
    f.table.Edit();
    f.table.FieldByName("MEMO")->SetAsString(QString(1 << 20, u'x'));
    f.table.Post();
    TColumn* c = g.Columns()->Items(1);
    c->Title()->SetCaption("/b/x/#broken");
    g.Columns()->Items(2)->SetWidth(100000);
    g.Columns()->Items(3)->SetDisplayFormat("%d Stück");   // float with %d: the display text
    QString priceText;
    {
        // ColumnText reads the active record, so the scope selects row 0, whose price is 1.5. With
        // %d the format does not suit a float and the plain "1,5" comes back without the word
        // after it; %.2f gives "1,50 €".
        ActiveRecordScope scope(g.DataLink(), 0);
        priceText = g.ColumnText(g.Columns()->Items(3));
    }
    EXPECT_EQ(priceText, "1,5");
    g.Columns()->Items(3)->SetDisplayFormat("%.2f €");
    {
        ActiveRecordScope scope(g.DataLink(), 0);
        priceText = g.ColumnText(g.Columns()->Items(3));
    }
    EXPECT_EQ(priceText, "1,50 €");
    widgetkit::Render(&g);
    f.table.Close();
    widgetkit::Render(&g);
    f.source.SetDataSet(nullptr);
    widgetkit::Render(&g);
}

// The placeholder must suit the value's type, and more than one is refused, while none at all is
// accepted. Output uses a decimal comma and dots for thousands. In %.2e the precision counts all
// digits, so 1234.5 gives 1,2 and an exponent of three digits.
TEST(NumberFormat, OnePlaceholder)
{
    struct Case { const char* format; QVariant value; bool ok; const char* expect; };
    const std::vector<Case> cases = {
        {"%s kg", QVariant(QString("12")), true, "12 kg"},
        {"%5d", QVariant(qint64(42)), true, "   42"},
        {"%-4d|", QVariant(qint64(7)), true, "7   |"},
        {"%.3f", QVariant(2.5), true, "2,500"},
        {"%n", QVariant(1234567.891), true, "1.234.567,89"},
        {"%d", QVariant(2.5), false, ""},
        {"%s", QVariant(2.5), false, ""},
        {"%d %d", QVariant(qint64(1)), false, ""},
        {"100%%", QVariant(qint64(1)), true, "100%"},
        {"%.2e", QVariant(1234.5), true, "1,2E+003"},
    };
    for (const Case& c : cases) {
        QString out;
        EXPECT_EQ(FormatOneValue(c.format, c.value, out), c.ok) << c.format;
        // After a failure only the return value is checked, not what is left in the output.
        if (c.ok)
            EXPECT_EQ(out, c.expect) << c.format;
    }
}

// The grid is declared first and so outlives every source and table here. The two on the heap are
// deleted while still attached, and the grid must drop its links by itself.
TEST(DBGridDraw, DatasetOrSourceFreedUnderTheGrid)
{
    TI_DBGrid g;
    auto* table = new MemTable(kFive);
    Fill(*table, 3);
    DataSource source(table);
    g.SetDataSource(&source);
    widgetkit::ShowOffscreen(&g, QSize(300, 200));
    EXPECT_TRUE(g.HasContent());
    delete table;
    EXPECT_FALSE(g.HasContent());
    const QImage afterTable = widgetkit::Render(&g);
    EXPECT_GT(widgetkit::CountColor(afterTable, afterTable.rect(), ToQColor(tcolor::clGray)), 10);   // "Keine Daten"

    MemTable other(kFive);
    Fill(other, 2);
    // Now the source goes while its table lives on; the grid's DataSource must then read as null
    // rather than keep the old pointer.
    auto* second = new DataSource(&other);
    g.SetDataSource(second);
    EXPECT_EQ(g.Columns()->Count(), 5);
    delete second;
    EXPECT_EQ(g.DataSource(), nullptr);
    widgetkit::Render(&g);
}
