#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QLineEdit>
#include <QScreen>
#include <cmath>

#include "documents/adressextrasetup.h"
#include "foundation/formsetup.h"
#include "foundation/strutils.h"
#include "manager/articletable.h"
#include "platform/seams.h"
#include "platform/db/memtable.h"
#include "tablegrids/dbgrid.h"
#include "tablegrids/gridcolumns.h"

using namespace db;

namespace {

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
    struct Case {
        int key;
        Qt::KeyboardModifiers shift;
        int from, to, keyAfter;
    };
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
    MoveDataSetByKey(nullptr, 10, key, Qt::NoModifier);
}

TEST(ArticleTableRoutines, FontSizesAndRowHeight)
{
    EXPECT_EQ(ScaleFontSizeToDpi(8, 1.25, 96), 10);
    EXPECT_EQ(ScaleFontSizeToDpi(8, 1.0, 96), 8);
    EXPECT_EQ(ScaleFontSizeToDpi(8, 1.0, 72), 10);      // small screens grow the font
    QFont f("DejaVu Sans");
    f.setPointSize(8);
    EXPECT_EQ(GetFontRowHeight(f), int(std::ceil(1.4 * QFontMetrics(f).height())));

    auto t = Numbers(3);
    DataSource source(t.get());
    TI_DBGrid grid;
    grid.SetDataSource(&source);
    ASSERT_GT(grid.Columns()->Count(), 0);
    const double dpi = grid.screen()->logicalDotsPerInch();
    const int size = ScaleFontSizeToDpi(8, dpi / 96.0, dpi);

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
    EXPECT_EQ(ControlUnderPoint({&a, &b, &c}, aTopLeft + QPoint(50, 20)), &a);   // the edge counts
    EXPECT_EQ(ControlUnderPoint({&a, &b, &c}, aTopLeft + QPoint(51, 0)), nullptr);
    b.setEnabled(false);
    EXPECT_EQ(ControlUnderPoint({&b, &c}, b.mapToGlobal(QPoint(5, 5))), nullptr);   // disabled: skipped
    EXPECT_EQ(ControlUnderPoint({&b, &c}, c.mapToGlobal(QPoint(5, 5))), &c);
    QCursor::setPos(c.mapToGlobal(QPoint(3, 3)));
    if (QCursor::pos() == c.mapToGlobal(QPoint(3, 3)))
        EXPECT_EQ(ControlUnderCursor({&a, &b, &c}), &c);
    SetKeyboardShiftHook([] { return ssShift | ssCtrl; });
    EXPECT_EQ(GetKeyboardShiftState(), 5);
    SetKeyboardShiftHook({});

    auto t = Numbers(1);
    t->Edit();
    SetMatchCode(t.get(), "  abc  ");
    t->Post();
    EXPECT_EQ(GetMatchCode(t.get()), "abc");
}
