// Tests of the article table routines: moving by key, fonts, column filters, seeks, pick lists.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QLineEdit>
#include <QScreen>
#include <cmath>

#include "foundation/adressextrasetup.h"
#include "foundation/formsetup.h"
#include "foundation/settings.h"
#include "foundation/strutils.h"
#include "foundation/suitetables.h"
#include "manager/articletable.h"
#include "platform/db/dbconnection.h"
#include "platform/db/memtable.h"
#include "platform/db/sqltable.h"
#include "platform/seams.h"
#include "support/testsupport.h"
#include "tablegrids/dbgrid.h"
#include "tablegrids/gridcolumns.h"

using namespace db;

namespace {

// Checks the article table routines on two kinds of data. Numbers() gives a table in memory whose
// IDs equal the record numbers, enough for cursor moves, grid fonts and the match code; the
// ArticleTable fixture creates a real table with six articles for filters, index seeks and pick
// lists. LocateByColumnFilter() either filters or seeks on an index and reports through its flags
// which it did, and Shown() then reads the view. Some routines depend on global settings, which
// the tests put back before they end.
std::unique_ptr<MemTable> Numbers(int count)
{
    auto t = std::make_unique<MemTable>(QList<FieldDef>{{"ID", FieldType::Integer}, {"MATCH0", FieldType::String, 100}});
    t->Open();
    for (int i = 1; i <= count; ++i) {
        t->Append();
        t->FieldByName("ID")->SetAsInteger(i);
        t->Post();
    }
    t->First();
    return t;
}

} // namespace

TEST(ArticleTableRoutines, MoveDataSetByKey)
{
    // The key is passed by reference: 0 afterwards means the routine has used it up, otherwise it
    // remains for whoever handles it next.
    struct Case {
        int key;
        Qt::KeyboardModifiers shift;
        int from, to, keyAfter;
    };
    // The page size passed below is 10, so page down leads from 1 to 11 and page up from 15 to 5.
    // Ctrl with End or Home moves the cursor and still keeps the key.
    const Case cases[] = {
        {Qt::Key_PageDown, Qt::NoModifier, 1, 11, 0},
        {Qt::Key_PageUp, Qt::NoModifier, 15, 5, 0},
        {Qt::Key_Down, Qt::NoModifier, 1, 2, 0},
        {Qt::Key_Up, Qt::NoModifier, 5, 4, 0},
        {Qt::Key_PageDown, Qt::ShiftModifier, 1, 1, 0},        // swallowed without moving
        {Qt::Key_End, Qt::ControlModifier, 1, 30, Qt::Key_End},
        {Qt::Key_Home, Qt::ControlModifier, 20, 1, Qt::Key_Home},
        {Qt::Key_End, Qt::NoModifier, 3, 3, Qt::Key_End},     // End alone: stays, key kept
        {Qt::Key_A, Qt::NoModifier, 3, 3, Qt::Key_A},
    };
    auto t = Numbers(30);
    for (const Case& c : cases) {
        // All cases share one table, so each sets its own starting record first.
        t->SetRecNo(c.from);
        int key = c.key;
        MoveDataSetByKey(t.get(), 10, key, c.shift);
        EXPECT_EQ(t->RecNo(), c.to) << c.key << " from " << c.from;
        EXPECT_EQ(key, c.keyAfter) << c.key << " from " << c.from;
    }
    int key = Qt::Key_PageDown;
    t->Close();
    MoveDataSetByKey(t.get(), 10, key, Qt::NoModifier);   // closed: nothing, key kept
    EXPECT_EQ(key, Qt::Key_PageDown);
    // Without a dataset the call only has to return.
    MoveDataSetByKey(nullptr, 10, key, Qt::NoModifier);
}

TEST(ArticleTableRoutines, FontSizesAndRowHeight)
{
    EXPECT_EQ(ScaleFontSizeToDpi(8, 1.25, 96), 10);
    EXPECT_EQ(ScaleFontSizeToDpi(8, 1.0, 96), 8);
    // 8 × 96 / 72 is 10.67, and 10 is expected: the fraction is cut off, not rounded up.
    EXPECT_EQ(ScaleFontSizeToDpi(8, 1.0, 72), 10);      // small screens grow the font
    QFont f("DejaVu Sans");
    f.setPointSize(8);
    // The row is 1.4 times the font's height, rounded up: a height of 14 gives 19.6 and so 20.
    EXPECT_EQ(GetFontRowHeight(f), int(std::ceil(1.4 * QFontMetrics(f).height())));

    auto t = Numbers(3);
    DataSource source(t.get());
    TI_DBGrid grid;
    grid.SetDataSource(&source);
    // No column is created by hand; they come with the dataset. Stopping here if there are none
    // protects the access to column 0 further down.
    ASSERT_GT(grid.Columns()->Count(), 0);
    // The expected size is worked out from the screen the test runs on, so it holds at any
    // resolution.
    const double dpi = grid.screen()->logicalDotsPerInch();
    const int size = ScaleFontSizeToDpi(8, dpi / 96.0, dpi);

    // The lock is global and has to be lifted again below, otherwise the second call would change
    // nothing either.
    SetFormSetupDisabled(true);       // locked: nothing changes
    const int before = grid.DefaultRowHeight();
    ScaleFinderGridFonts({&grid}, 8);
    EXPECT_EQ(grid.DefaultRowHeight(), before);
    SetFormSetupDisabled(false);

    ScaleFinderGridFonts({&grid}, 8);
    for (int i = 0; i < grid.Columns()->Count(); ++i) {
        EXPECT_EQ(grid.Columns()->Items(i)->Font().Font.pointSize(), size);
        EXPECT_EQ(grid.Columns()->Items(i)->Title()->Font().Font.pointSize(), size);
    }
    // The row height has to follow the font just given to the columns, so it is computed from the
    // first column and not from the grid's earlier font.
    const int height = GetFontRowHeight(grid.Columns()->Items(0)->Font().Font);
    EXPECT_EQ(grid.DefaultRowHeight(), height);
    EXPECT_TRUE(HasOpt(grid.Options(), dgUserRowHeight));
}

TEST(ArticleTableRoutines, ControlUnderCursorAndMatchCode)
{
    QWidget form;
    form.resize(300, 200);
    QLineEdit a(&form), b(&form), c(&form);
    a.setGeometry(10, 10, 50, 20);
    b.setGeometry(10, 50, 50, 20);
    c.setGeometry(10, 90, 50, 20);
    form.show();
    const QPoint aTopLeft = a.mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(ControlUnderPoint({&a, &b, &c}, aTopLeft), &a);
    // The control is 50 by 20, so Qt's own rectangle test ends at (49, 19). The routine still
    // takes (50, 20) as inside, and 51 is the first column outside.
    EXPECT_EQ(ControlUnderPoint({&a, &b, &c}, aTopLeft + QPoint(50, 20)), &a);   // the edge counts
    EXPECT_EQ(ControlUnderPoint({&a, &b, &c}, aTopLeft + QPoint(51, 0)), nullptr);
    b.setEnabled(false);
    EXPECT_EQ(ControlUnderPoint({&b, &c}, b.mapToGlobal(QPoint(5, 5))), nullptr);   // disabled: skipped
    EXPECT_EQ(ControlUnderPoint({&b, &c}, c.mapToGlobal(QPoint(5, 5))), &c);
    // Not every platform lets a program move the pointer, so the check runs only where the new
    // position was really taken.
    QCursor::setPos(c.mapToGlobal(QPoint(3, 3)));
    if (QCursor::pos() == c.mapToGlobal(QPoint(3, 3)))
        EXPECT_EQ(ControlUnderCursor({&a, &b, &c}), &c);
    // The hook stands in for the real keyboard, and the two flags together give 5. It is removed
    // right after, as it would otherwise outlast this test.
    SetKeyboardShiftHook([] { return ssShift | ssCtrl; });
    EXPECT_EQ(GetKeyboardShiftState(), 5);
    SetKeyboardShiftHook({});

    auto t = Numbers(1);
    // The record has to be in edit mode before the match code can be written. The blanks around
    // "abc" are gone on reading back; whether writing or reading trims them is left open.
    t->Edit();
    SetMatchCode(t.get(), "  abc  ");
    t->Post();
    EXPECT_EQ(GetMatchCode(t.get()), "abc");
}

namespace {

// Six articles with names, units, stock flags and prices to filter on.
class ArticleTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        conn.Open(dir.path(), stLocal);
        conn.CreateTable(suitetables::ArtikelMainDef());
        table = std::make_unique<SqlTable>(&conn, "ArtikelMain");
        table->Open();
        struct Row { const char* artn; const char* bzk; const char* einh; bool laart; double vkeu; };
        // The rows are chosen for the filter cases: "Stk" and "stk" differ only in case, and the
        // prices lie inside, on and outside the ranges around 1 and 10.
        const Row rows[] = {
            {"A-1", "Abdeckung", "Stk", true, 9.5},   {"A-2", "Abdeckband", "Rolle", false, 11.5},
            {"B-1", "Blech", "stk", true, 10.0},      {"B-2", "Bolzen", "Pack", false, 0.9},
            {"C-1", "Charge", "Stk", true, 1.0},      {"C-2", "Clip", "Stk", false, 100.0},
        };
        for (const Row& r : rows) {
            table->Append();
            table->FieldByName("ARTN")->SetAsString(r.artn);
            table->FieldByName("BZK")->SetAsString(r.bzk);
            table->FieldByName("EINH")->SetAsString(r.einh);
            table->FieldByName("LAART")->SetAsBoolean(r.laart);
            table->FieldByName("VKEU")->SetAsFloat(r.vkeu);
            table->Post();
        }
        table->SetFiltered(false);
    }
    // Lists the ARTN of each visible record in the view's current order. It leaves the cursor at
    // the end, so a check of the cursor's position has to come before it.
    QStringList Shown()
    {
        QStringList names;
        for (table->First(); !table->Eof(); table->Next())
            names << table->FieldByName("ARTN")->AsString();
        return names;
    }
    // The order of these members matters: they are destroyed in reverse, first the table, then the
    // connection, and last the folder that holds the database.
    testsupport::TempFolder dir;
    DbConnection conn;
    std::unique_ptr<SqlTable> table;
};

// Column filters by field type: prefixes without regard to case, ranges 0.9 .. 1.1
// (bounds not rounded), pick-list lines, an invalid value keeping the filter before.
TEST_F(ArticleTable, ColumnFilters)
{
    struct Case { const char* field; QString value; QStringList shown; int flags; };
    // For "10" the range is 9 to 11, which takes in 9.5 and 10.0 but not 11.5. For "1" the article
    // at 0.9, right on the bound, is not shown. A filter that leaves no record reports lrEmpty in
    // place of lrFiltered.
    const Case cases[] = {
        {"EINH", "st", {"A-1", "B-1", "C-1", "C-2"}, TLocateResult::lrFiltered | TLocateResult::lrHandled},
        {"EINH", "Rol*", {"A-2"}, TLocateResult::lrFiltered | TLocateResult::lrHandled},
        {"VKEU", "10", {"A-1", "B-1"}, TLocateResult::lrFiltered | TLocateResult::lrHandled},
        {"VKEU", "1", {"C-1"}, TLocateResult::lrFiltered | TLocateResult::lrHandled},
        {"LAART", "LAART=0", {"A-2", "B-2", "C-2"}, TLocateResult::lrFiltered | TLocateResult::lrHandled},
        {"EINH", "xyz", {}, TLocateResult::lrHandled | TLocateResult::lrEmpty},
    };
    for (const Case& c : cases) {
        table->SetFiltered(false);
        TLocateResult result;
        QString text = "Titel";
        bool handled = false;
        LocateByColumnFilter(nullptr, false, table.get(), result, text, handled, c.value, c.field);
        EXPECT_TRUE(handled);
        EXPECT_EQ(result.Flags, c.flags) << c.field << " " << c.value.toStdString();
        EXPECT_EQ(Shown(), c.shown) << c.field << " " << c.value.toStdString();
    }
    // a whole-number field with a text: the filter before stays
    table->SetFiltered(false);
    // The second call also returns true although "abc" is no number, so the return value does not
    // tell whether a new filter was set. Only the view shows that "Pack" still applies.
    EXPECT_TRUE(BuildColumnFilter(table.get(), "EINH", "Pack", true, false));
    EXPECT_TRUE(BuildColumnFilter(table.get(), "ID", "abc", true, false));
    EXPECT_EQ(Shown(), QStringList{"B-2"});
}

// A value for an indexed column seeks on its index instead of filtering.
TEST_F(ArticleTable, IndexedColumnSeeks)
{
    TLocateResult result;
    QString text;
    bool handled = false;
    // BZK has an index, so the table is switched to it and the cursor goes to the first name
    // starting with "bl", which is "Blech". All records stay visible, and lrFiltered is missing
    // from the flags.
    LocateByColumnFilter(nullptr, false, table.get(), result, text, handled, QString("bl"), "BZK");
    EXPECT_EQ(result.Flags, TLocateResult::lrHandled);
    EXPECT_FALSE(table->Filtered());
    EXPECT_EQ(table->IndexName().toUpper(), "BZK");
    EXPECT_EQ(table->FieldByName("ARTN")->AsString(), "B-1");
    // Works on the index the table is currently set to, here BZK from the call before, so it
    // cannot be moved ahead of that call.
    EXPECT_TRUE(LocateOnIndex(table.get(), "bol", 0));
    EXPECT_EQ(table->FieldByName("ARTN")->AsString(), "B-2");
    EXPECT_FALSE(LocateOnIndex(table.get(), "bol", 1));
    EXPECT_FALSE(LocateOnIndex(table.get(), "Bolzen", 2));
}

TEST_F(ArticleTable, PickListsAndNames)
{
    QStringList show, keys;
    // The two lists run in step. Entry 0 is a header, the finder's class name beside the field
    // name; after it each caption has its condition, and "LAART=0" is the very text ColumnFilters
    // passes as a value.
    BuildColumnPickList(show, keys, table->FieldByName("LAART"));
    EXPECT_EQ(show, QStringList({"TFGridFinderListClass", "Alle Lagerartikel zeigen", "Nur Nichtlagerartikel zeigen"}));
    EXPECT_EQ(keys, QStringList({"LAART", "LAART=1", "LAART=0"}));
    // Both lists are emptied first, so that the check below sees only what ARTN adds, which is
    // nothing.
    show.clear();
    keys.clear();
    BuildColumnPickList(show, keys, table->FieldByName("ARTN"));
    EXPECT_TRUE(show.isEmpty());
    EXPECT_TRUE(FieldNameInList("bzk", "ARTN,BZK"));
    EXPECT_FALSE(FieldNameInList("BZL", "ARTN,BZK"));
    EXPECT_EQ(GetListFinderClassName(), "TFGridFinderListClass");
    EXPECT_EQ(GetEditFinderClassName(), "TFGridFinderEditClass");
}

} // namespace
