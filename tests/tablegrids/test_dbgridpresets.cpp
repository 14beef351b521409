// Tests of the table grid presets: fitted columns, image column, fonts, read-only lists, rows.
#include <gtest/gtest.h>

#include <QFontMetrics>

#include "platform/db/memtable.h"
#include "support/widgetkit.h"
#include "tablegrids/dbgrid.h"
#include "tablegrids/griddatalink.h"

using namespace db;

namespace {

// Checks that the grid's presets give exact column widths, fonts, options and row positions. The
// fixture fills an in-memory table, binds three columns and shows the grid offscreen before a test
// starts; the test then applies a preset and reads the grid back. Row heights depend on the fonts
// of the machine, so the tests compute them with QFontMetrics instead of fixing a number. The row
// test moves the table's cursor and expects the grid's row to follow.
struct PresetGrid {
    MemTable table{QList<FieldDef>{{"A", FieldType::String, 10, false}, {"B", FieldType::String, 10, false},
                                   {"C", FieldType::String, 10, false}}};
    DataSource source{&table};
    // Declared last and so destroyed first: the grid goes before the source it is bound to, and
    // the source before its table.
    TI_DBGrid grid;
    explicit PresetGrid(int rows = 3, QSize size = QSize(400, 200))
    {
        table.Open();
        for (int i = 1; i <= rows; ++i) {
            table.Append();
            table.Fields(0)->SetAsString(QStringLiteral("r%1").arg(i));
            table.Post();
        }
        table.First();
        for (const char* name : {"A", "B", "C"})
            grid.Columns()->Add()->SetFieldName(name);
        grid.SetDataSource(&source);
        widgetkit::ShowOffscreen(&grid, size);
        widgetkit::ProcessEvents();
    }
};

} // namespace

TEST(DBGridPresets, FitColumnsAndImageColumn)
{
    PresetGrid g;
    ASSERT_EQ(g.grid.width(), 400);
    g.grid.FitColumnsToWidth();
    // Three times 128 is 384, so 16 of the 400 pixels stay outside the columns.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(g.grid.Columns()->Items(i)->Width(), 128) << i;

    // the image column: 22 at row height 40, 18 at row height 18
    g.grid.SetImageColumn(22, "A");
    EXPECT_FALSE(g.grid.Columns()->Items(0)->Resize());
    EXPECT_TRUE(g.grid.IsSlideColumn(g.grid.Columns()->Items(0), true));
    EXPECT_FALSE(g.grid.IsSlideColumn(g.grid.Columns()->Items(0), false));
    // The lower-case name has to match field B, so case does not count here.
    g.grid.SlideFieldNames = QStringList{"b"};
    EXPECT_TRUE(g.grid.IsSlideColumn(g.grid.Columns()->Items(1), false));
    for (auto [size, expect] : {std::pair{40, 22}, std::pair{18, 18}}) {
        PresetGrid h;
        h.grid.SetImageColumn(22, "A");
        h.grid.PixelsPerInch = 96;
        QFont f = h.grid.Columns()->Items(0)->Font().Font;
        f.setPointSize(size);
        // a size whose 1.6 × "Wg" height gives about the wanted row height is found by search
        int pt = 1;
        // Stops at the smallest point size whose row height reaches the wanted one; it may
        // overshoot by some pixels, which is why the width is compared with the measured height
        // below.
        for (; pt < 100; ++pt) {
            f.setPointSize(pt);
            if (int(std::ceil(1.6 * QFontMetrics(f).height())) >= size)
                break;
        }
        h.grid.SetAdjustGrid(QStringLiteral("%1 1").arg(pt));
        const int rh = h.grid.DefaultRowHeight();
        EXPECT_EQ(h.grid.Columns()->Items(0)->Width(), std::min(22, rh)) << size;
    }
}

TEST(DBGridPresets, AdjustGridAndFontName)
{
    // The point size has to stay 9 at both resolutions, with a row height of 1.6 times the font
    // height, rounded up.
    for (int ppi : {96, 120}) {
        PresetGrid g;
        g.grid.PixelsPerInch = ppi;
        g.grid.SetAdjustGrid("9 1");
        EXPECT_EQ(g.grid.TitleFont().Font.pointSize(), 9) << ppi;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(g.grid.Columns()->Items(i)->Font().Font.pointSize(), 9);
            EXPECT_EQ(g.grid.Columns()->Items(i)->Title()->Font().Font.pointSize(), 9);
        }
        QFont f = g.grid.Columns()->Items(0)->Font().Font;
        f.setPointSize(9);
        EXPECT_EQ(g.grid.DefaultRowHeight(), int(std::ceil(1.6 * QFontMetrics(f).height())));
        EXPECT_TRUE(HasOpt(g.grid.Options(), dgUserRowHeight));
    }
    // a factor scales, an unreadable text changes nothing
    PresetGrid g;
    g.grid.PixelsPerInch = 96;
    g.grid.SetAdjustGrid("8 1,5");
    // 8 points times 1.5 is 12; the comma is the decimal sign.
    EXPECT_EQ(g.grid.TitleFont().Font.pointSize(), 12);
    const int height = g.grid.DefaultRowHeight();
    for (const char* bad : {"", "x y", "9", "99999 1", "9 -1", "\x01\x02"}) {
        g.grid.SetAdjustGrid(bad);
        // The property keeps even an unreadable text, while the row height stays as "8 1,5" left
        // it.
        EXPECT_EQ(g.grid.AdjustGrid(), QString::fromLatin1(bad));
        EXPECT_EQ(g.grid.DefaultRowHeight(), height) << bad;
    }
    g.grid.SetAdjustGrid("8 1,5");
    // Changes the family alone: the 12 points set by the preset have to survive.
    g.grid.SetGlobalFontName("DejaVu Sans");
    EXPECT_EQ(g.grid.TitleFont().Font.family(), "DejaVu Sans");
    EXPECT_EQ(g.grid.Columns()->Items(2)->Font().Font.family(), "DejaVu Sans");
    EXPECT_EQ(g.grid.Columns()->Items(2)->Font().Font.pointSize(), 12);
}

TEST(DBGridPresets, ReadOnlyList)
{
    PresetGrid g;
    g.grid.PixelsPerInch = 96;
    SetupReadOnlyListGrid(&g.grid, false, "9 1", {}, {}, 22, {});
    const TDBGridOptions o = g.grid.Options();
    EXPECT_TRUE(g.grid.ReadOnly());
    EXPECT_TRUE(g.grid.UseCustomizeDialog);
    EXPECT_FALSE(g.grid.ShowMarksButton());
    EXPECT_TRUE(g.grid.ShowRecordNumbers());
    EXPECT_FALSE(HasOpt(o, dgTitles));
    EXPECT_TRUE(HasOpt(o, dgRowSelect) && HasOpt(o, dgAutoSize) && HasOpt(o, dgIndicator));
    EXPECT_EQ(g.grid.TitleFont().Font.family(), "Tahoma");
    EXPECT_EQ(g.grid.ImageColumnWidth, 22);
    EXPECT_EQ(g.grid.SlideMargin, 5);
}

TEST(DBGridPresets, RowPositions)
{
    PresetGrid g(30, QSize(400, 300));
    const int visible = g.grid.VisibleRowCount();
    ASSERT_GT(visible, 6);
    // record 15 at data row 4
    g.table.SetRecNo(11);
    // 11 plus 4 is record 15; the grid's row is read afterwards rather than assumed.
    g.table.MoveBy(4);
    ASSERT_EQ(g.table.Fields(0)->AsString(), "r15");
    const int row = g.grid.Row();
    g.grid.SaveRowPosition();
    // Moves away, so that only the restore can bring back r15 and its row.
    g.table.First();
    g.grid.RestoreRowPosition();
    EXPECT_EQ(g.table.Fields(0)->AsString(), "r15");
    EXPECT_EQ(g.grid.Row(), row);

    // the saved record deleted: the one before it, at the same row
    g.grid.SaveRowPosition();
    // The restore left the table on r15, so this deletes the very record just saved.
    g.table.Delete();
    g.table.First();
    g.grid.RestoreRowPosition();
    EXPECT_EQ(g.table.Fields(0)->AsString(), "r14");
    EXPECT_EQ(g.grid.Row(), row);

    // both deleted: the first record
    g.grid.SaveRowPosition();
    ASSERT_TRUE(g.table.Locate("A", "r13"));
    g.table.Delete();
    ASSERT_TRUE(g.table.Locate("A", "r14"));
    g.table.Delete();
    // Leaves the cursor far from the first record, so r1 can only come from the restore.
    g.table.Last();
    g.grid.RestoreRowPosition();
    EXPECT_EQ(g.table.Fields(0)->AsString(), "r1");
}
