// Tests of selecting grid rows by a rubber band: bands, clicks, keys, walks and the colours.
#include <gtest/gtest.h>

#include "documents/printing/rubberhandler.h"
#include "platform/colors.h"
#include "platform/db/memtable.h"
#include "support/widgetkit.h"
#include "tablegrids/griddatalink.h"

using namespace db;

namespace {

// Six (or fewer) records in a grid without titles, with the handler attached.
struct BandGrid {
    MemTable table{QList<FieldDef>{{"NAME", FieldType::String, 30, false}, {"NR", FieldType::Integer, 0, false}}};
    DataSource source{&table};
    TI_DBGrid grid;
    QObject owner;
    TRubberHandler* handler;
    int changes = 0;
    explicit BandGrid(int records = 6, int firstColumnsOnly = 0)
    {
        table.Open();
        for (int i = 1; i <= records; ++i) {
            table.Append();
            table.Fields(0)->SetAsString(QStringLiteral("Zeile %1").arg(i));
            table.Fields(1)->SetAsInteger(i);
            table.Post();
        }
        table.First();
        grid.SetOptions((kDefaultDBGridOptions & ~Opt(dgTitles) & ~Opt(dgEditing)) | Opt(dgRowSelect));
        grid.SetDataSource(&source);
        handler = new TRubberHandler(&owner, &grid, firstColumnsOnly);
        handler->OnChange = [this](QObject*) { ++changes; };
        widgetkit::ShowOffscreen(&grid, QSize(400, 300));
        grid.setFocus();
        widgetkit::ProcessEvents();
    }
    QPoint Cell(int dataCol, int dataRow)
    {
        return grid.CellRect(dataCol + grid.IndicatorOffset(), dataRow + grid.TitleOffset()).center();
    }
    void Band(QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        widgetkit::MousePress(grid.viewport(), from, Qt::LeftButton, mods);
        widgetkit::MouseMove(grid.viewport(), (from + to) / 2);
        widgetkit::MouseMove(grid.viewport(), to);
        widgetkit::MouseRelease(grid.viewport(), to, Qt::LeftButton, mods);
    }
    void CtrlClick(int row)
    {
        widgetkit::MousePress(grid.viewport(), Cell(0, row), Qt::LeftButton, Qt::ControlModifier);
        widgetkit::MouseRelease(grid.viewport(), Cell(0, row), Qt::LeftButton, Qt::ControlModifier);
    }
    std::vector<int> Selected() const
    {
        std::vector<int> v;
        for (int i = 0; i < handler->Selection.Count(); ++i)
            v.push_back(handler->Selection.Get(i));
        std::sort(v.begin(), v.end());
        return v;
    }
};

} // namespace

TEST(RubberHandler, OneRecordSelectsNothing)
{
    BandGrid g(1);
    g.Band(g.Cell(0, 0), g.Cell(1, 0) + QPoint(0, 40));
    g.CtrlClick(0);
    EXPECT_TRUE(g.Selected().empty());
    EXPECT_EQ(g.handler->State, 0);
}

TEST(RubberHandler, BandsClicksKeysAndWalks)
{
    BandGrid g;
    // band over rows 2..4
    g.Band(g.Cell(0, 1), g.Cell(1, 3));
    EXPECT_EQ(g.Selected(), (std::vector<int>{2, 3, 4}));
    EXPECT_GT(g.changes, 0);
    EXPECT_EQ(g.handler->State, 0);
    EXPECT_TRUE(g.handler->Band.isEmpty());
    EXPECT_TRUE(g.handler->IsActive());

    // a band inside one row is a click: nothing selected, that row current
    const QRect r3 = g.grid.CellRect(1, 2);
    g.Band(r3.topLeft() + QPoint(3, 2), r3.bottomLeft() + QPoint(20, -2));
    EXPECT_TRUE(g.Selected().empty());
    EXPECT_EQ(g.table.Fields(1)->AsInteger(), 3);

    // 1 and 2 by Ctrl+click, then a Shift band over 2..5 adds and keeps
    g.CtrlClick(0);
    g.CtrlClick(1);
    EXPECT_EQ(g.Selected(), (std::vector<int>{1, 2}));
    g.Band(g.Cell(0, 1), g.Cell(0, 4), Qt::ShiftModifier);
    EXPECT_EQ(g.Selected(), (std::vector<int>{1, 2, 3, 4, 5}));

    // Ctrl+click toggles
    g.CtrlClick(2);
    EXPECT_EQ(g.Selected(), (std::vector<int>{1, 2, 4, 5}));
    g.CtrlClick(2);
    EXPECT_EQ(g.Selected(), (std::vector<int>{1, 2, 3, 4, 5}));

    // Esc clears once; on an empty selection it is quiet
    widgetkit::KeyClick(&g.grid, Qt::Key_Escape);
    EXPECT_TRUE(g.Selected().empty());
    const int before = g.changes;
    widgetkit::KeyClick(&g.grid, Qt::Key_Escape);
    EXPECT_EQ(g.changes, before);

    // Ctrl+A selects all six
    widgetkit::KeyClick(&g.grid, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(g.Selected(), (std::vector<int>{1, 2, 3, 4, 5, 6}));

    // the walk calls back once at record 4 and comes back to the current row
    const int current = g.table.Fields(1)->AsInteger();
    const int row = g.grid.Row();
    int calls = 0, seen = 0;
    g.handler->VisitRecords(4, [&](DataSet* ds) {
        ++calls;
        seen = ds->FieldByName("NR")->AsInteger();
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, 4);
    EXPECT_EQ(g.table.Fields(1)->AsInteger(), current);
    EXPECT_EQ(g.grid.Row(), row);
}

TEST(RubberHandler, FirstColumnsOnlyAndDragTest)
{
    BandGrid g(6, 1);
    // grid column 2 (the second data column) refuses a band
    widgetkit::MousePress(g.grid.viewport(), g.Cell(1, 1));
    EXPECT_EQ(g.handler->State, 0);
    widgetkit::MouseRelease(g.grid.viewport(), g.Cell(1, 1));
    EXPECT_FALSE(g.handler->CanStart(g.Cell(1, 1).x(), g.Cell(1, 1).y(), false));
    EXPECT_TRUE(g.handler->CanStart(g.Cell(0, 1).x(), g.Cell(0, 1).y(), false));
    EXPECT_FALSE(g.handler->CanStart(g.Cell(0, 1).x(), g.Cell(0, 1).y(), true));
    widgetkit::MousePress(g.grid.viewport(), g.Cell(0, 1));
    EXPECT_EQ(g.handler->State, 1);
    widgetkit::MouseRelease(g.grid.viewport(), g.Cell(0, 1));
}

TEST(RubberHandler, SelectionColoursAndTheBand)
{
    BandGrid g;
    g.CtrlClick(4);
    g.CtrlClick(5);
    auto pixel = [&](int row) {
        const QImage image = widgetkit::Render(&g.grid);
        const QRect cell = g.grid.CellRect(2, row);
        return widgetkit::PixelAt(image, g.grid.viewport()->mapTo(&g.grid, cell.topLeft() + QPoint(3, 3)));
    };
    g.grid.setFocus();
    widgetkit::ProcessEvents();
    ASSERT_TRUE(g.grid.hasFocus());
    EXPECT_EQ(pixel(4), ToQColor(0xCBA392));
    QWidget other;
    widgetkit::ShowOffscreen(&other, QSize(50, 50));
    other.setFocus();
    widgetkit::ProcessEvents();
    if (!g.grid.hasFocus())
        EXPECT_EQ(pixel(4), ToQColor(0x79E1FF));

    // inside a band being drawn: half of the band colour over the cell
    g.grid.setFocus();
    widgetkit::ProcessEvents();
    widgetkit::MousePress(g.grid.viewport(), g.Cell(0, 0));
    widgetkit::MouseMove(g.grid.viewport(), g.Cell(1, 1) + QPoint(0, 5));
    widgetkit::MouseMove(g.grid.viewport(), g.Cell(1, 2));
    ASSERT_FALSE(g.handler->Band.isEmpty());
    const QImage image = widgetkit::Render(&g.grid);
    const QPoint inside = g.grid.viewport()->mapTo(&g.grid, g.handler->Band.center());
    const QColor under = ToQColor(0xFFFFFF);
    const QColor band = ToQColor(0xC56A31);
    const QColor got = widgetkit::PixelAt(image, inside);
    auto mix = [](int a, int b) { return (a * 128 + b * 127) / 255; };
    // the cell under the band centre is a plain white row or the current row; check the blend against white
    // only when the row is unselected and not current
    if (g.grid.MouseCoord(g.handler->Band.center().x(), g.handler->Band.center().y()).y() != g.grid.Row()) {
        EXPECT_NEAR(got.red(), mix(under.red(), band.red()), 3);
        EXPECT_NEAR(got.green(), mix(under.green(), band.green()), 3);
        EXPECT_NEAR(got.blue(), mix(under.blue(), band.blue()), 3);
    }
    widgetkit::MouseRelease(g.grid.viewport(), g.Cell(1, 2));
    EXPECT_TRUE(g.handler->Band.isEmpty());
}
