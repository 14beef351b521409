// Tests of dragging in the table grid: column moves, Esc, scrolling, data drags, real pointer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QTest>

#include "platform/db/memtable.h"
#include "support/widgetkit.h"
#include "tablegrids/dbgrid.h"

using namespace db;

namespace {

// Sends presses, moves and releases to a grid and checks when a drag starts, how it ends and what
// it changes. The first four tests call the widget-level mouse helpers; the last two send pointer
// input through the window, so that grabbing and focus take part as well. The fixture logs
// OnColumnMoved calls in moves and reads the column order back as a string, which makes "ABC" the
// untouched order. A press alone starts nothing; a release or a loss of focus carries out a column
// move, while Esc discards it.
struct DragFixture {
    MemTable table{QList<FieldDef>{{"A", FieldType::String, 10, false}, {"B", FieldType::String, 10, false},
                                   {"C", FieldType::String, 10, false}}};
    DataSource source{&table};
    TI_DBGrid grid;
    QList<QPair<int, int>> moves;
    DragFixture()
    {
        table.Open();
        for (int i = 0; i < 3; ++i) {
            table.Append();
            table.Fields(0)->SetAsString(QStringLiteral("a%1").arg(i));
            table.Post();
        }
        for (const char* name : {"A", "B", "C"})
            grid.Columns()->Add()->SetFieldName(name);
        // Three times 80 is 240, so in a grid 400 wide the columns need no scrolling.
        for (int i = 0; i < 3; ++i)
            grid.Columns()->Items(i)->SetWidth(80);
        grid.SetDataSource(&source);
        grid.OnColumnMoved = [this](QObject*, int from, int to) { moves << qMakePair(from, to); };
        widgetkit::ShowOffscreen(&grid, QSize(400, 200));
        grid.setFocus();
        widgetkit::ProcessEvents();
    }
    // Joins the field names in display order: A dropped on C turns "ABC" into "BCA".
    QString Order()
    {
        QString s;
        for (int i = 0; i < grid.Columns()->Count(); ++i)
            s += grid.Columns()->Items(i)->FieldName();
        return s;
    }
    // Grid coordinates count the indicator column and the title row: data columns are shifted by
    // IndicatorOffset, and row 0 holds the titles.
    QPoint Title(int dataCol) const { return grid.CellRect(dataCol + grid.IndicatorOffset(), 0).center(); }
    // Record 0 is in grid row 1, below the titles; this holds while the grid is not scrolled down.
    QPoint Row(int record) const { return grid.CellRect(grid.IndicatorOffset(), record + 1).center(); }
    QString Current() { return table.Fields(0)->AsString(); }
    // The drag picture is a visible top-level label.
    static bool DragPictureShown()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QLabel*>(w) && w->isVisible())
                return true;
        return false;
    }
    QWidget* vp() const { return grid.viewport(); }
};

} // namespace

TEST(GridDrag, ColumnDropTargets)
{
    // dy is 0 for the centre of the target title, above 0 for that many pixels below the title
    // row, and below 0 for a point above the grid.
    struct Case { const char* name; int targetCol; int dy; const char* order; };
    const std::vector<Case> cases = {
        {"own title", 0, 0, "ABC"},
        {"below the title row", 2, 40, "ABC"},
        {"more than 11 px above", 2, -30, "ABC"},
        {"onto C", 2, 0, "BCA"},
    };
    for (const Case& c : cases) {
        DragFixture f;
        const QPoint from = f.Title(0);
        QPoint to = f.Title(c.targetCol);
        // For -30 the y becomes -30 / 2 - 5 = -20, which is 20 pixels above the viewport and past
        // the limit named in the case.
        if (c.dy > 0)
            to.setY(f.grid.CellRect(1, 0).bottom() + c.dy);
        else if (c.dy < 0)
            to.setY(c.dy / 2 - 5);
        widgetkit::MousePress(f.vp(), from);
        EXPECT_EQ(f.grid.CurrentDragState(), TI_CustomGrid::DragState::None) << c.name;
        // One move on the way and one at the target. For "own title" all points are the same, so
        // the pointer never travels.
        widgetkit::MouseMove(f.vp(), (from + to) / 2);
        widgetkit::MouseMove(f.vp(), to);
        widgetkit::MouseRelease(f.vp(), to);
        EXPECT_EQ(f.grid.CurrentDragState(), TI_CustomGrid::DragState::None) << c.name;
        EXPECT_EQ(f.Order(), c.order) << c.name;
        if (QString(c.order) == "BCA") {
            ASSERT_EQ(f.moves.size(), 1);
            // Both numbers are column indexes from 0: A left position 0 and ended at 2.
            EXPECT_EQ(f.moves[0], qMakePair(0, 2));
        } else {
            EXPECT_TRUE(f.moves.isEmpty()) << c.name;
        }
    }
}

TEST(GridDrag, EscapeAndFocusLoss)
{
    {
        DragFixture f;
        widgetkit::MousePress(f.vp(), f.Title(0));
        widgetkit::MouseMove(f.vp(), f.Title(2));
        widgetkit::KeyClick(&f.grid, Qt::Key_Escape);
        // This release comes after Esc and must not carry out the move.
        widgetkit::MouseRelease(f.vp(), f.Title(2));
        EXPECT_EQ(f.Order(), "ABC");
    }
    {
        DragFixture f;
        widgetkit::MousePress(f.vp(), f.Title(0));
        widgetkit::MouseMove(f.vp(), f.Title(2));
        QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        // Focus loss ends the drag like a release: the column lands at the last target, with no
        // release sent.
        QApplication::sendEvent(&f.grid, &out);
        EXPECT_EQ(f.grid.CurrentDragState(), TI_CustomGrid::DragState::None);
        EXPECT_EQ(f.Order(), "BCA");
    }
}

TEST(GridDrag, ScrollsAtTheRightEdge)
{
    DragFixture f;
    // Three times 200 is 600, more than the 400 pixels of the grid, so there is something to
    // scroll to.
    for (int i = 0; i < 3; ++i)
        f.grid.Columns()->Items(i)->SetWidth(200);
    widgetkit::ProcessEvents();
    ASSERT_EQ(f.grid.LeftCol(), f.grid.FixedCols());
    const QPoint edge(f.vp()->width() - 2, f.Title(0).y());
    widgetkit::MousePress(f.vp(), f.Title(0));
    const int left = f.grid.LeftCol();
    widgetkit::MouseMove(f.vp(), edge);
    EXPECT_EQ(f.grid.LeftCol(), left + 1);
    // Another position one pixel away, still at the edge: each move there scrolls one more column.
    widgetkit::MouseMove(f.vp(), edge - QPoint(1, 0));
    EXPECT_EQ(f.grid.LeftCol(), left + 2);
    widgetkit::KeyClick(&f.grid, Qt::Key_Escape);
    widgetkit::MouseRelease(f.vp(), edge);
}

TEST(GridDrag, DataDrag)
{
    DragFixture f;
    f.grid.DataDraggingEnabled = true;
    // Never shown; it only serves as an identity that has to come back in OnDragOverCancel.
    QWidget refused;
    QList<QWidget*> cancelled;
    f.grid.OnDragOverData = [&](bool& accept, QWidget*& control, QString&, QPoint) {
        accept = false;
        control = &refused;
    };
    f.grid.OnDragOverCancel = [&](QWidget*& control) { cancelled << control; };
    const QPoint start = f.grid.CellRect(1, 1).center();
    widgetkit::MousePress(f.vp(), start);
    // 3 pixels are too few and 4 start the data drag; a column drag needs more than 5.
    widgetkit::MouseMove(f.vp(), start + QPoint(3, 0));
    EXPECT_EQ(f.grid.CurrentDragState(), TI_CustomGrid::DragState::None);
    widgetkit::MouseMove(f.vp(), start + QPoint(4, 0));
    EXPECT_EQ(f.grid.CurrentDragState(), TI_CustomGrid::DragState::Data);
    // A refusing handler has to leave three traces: no accept, a cancel call for the control it
    // named, and the plain arrow cursor.
    widgetkit::MouseMove(f.vp(), start + QPoint(20, 0));
    EXPECT_FALSE(f.grid.DataDragAccept());
    EXPECT_TRUE(cancelled.contains(&refused));
    EXPECT_EQ(f.vp()->cursor().shape(), Qt::ArrowCursor);
    widgetkit::MouseRelease(f.vp(), start + QPoint(20, 0));
    EXPECT_EQ(f.grid.CurrentDragState(), TI_CustomGrid::DragState::None);
}

// Real pointer input through the window: a click on a title, quick or held for
// 150 ms, starts no column move; the next click selects a row and keys move it.
TEST(GridDrag, TitleClickLeavesTheGridWorking)
{
    struct Case { const char* name; bool titleClicked; int holdMs; };
    const Case cases[] = {
        {"plain titles, quick click", false, 0},
        {"plain titles, held 150 ms", false, 150},
        {"clickable titles, quick click", true, 0},
        {"clickable titles, held 150 ms", true, 150},
    };
    for (const Case& c : cases) {
        DragFixture f;
        if (c.titleClicked)
            f.grid.SetOptions(f.grid.Options() | Opt(dgTitleClicked));
        QStringList titles;
        f.grid.OnTitleClick = [&](dbgrids::TColumn* col) { titles << col->FieldName(); };
        widgetkit::PointerClick(f.vp(), f.Title(1), Qt::LeftButton, c.holdMs);
        EXPECT_EQ(f.grid.CurrentDragState(), TI_CustomGrid::DragState::None) << c.name;
        EXPECT_FALSE(DragFixture::DragPictureShown()) << c.name;
        // A grab left behind would send the next click to the wrong widget.
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr) << c.name;
        // OnTitleClick comes only with dgTitleClicked set, and then once.
        EXPECT_EQ(titles, c.titleClicked ? QStringList{"B"} : QStringList{}) << c.name;
        widgetkit::PointerClick(f.vp(), f.Row(2));
        EXPECT_EQ(f.Current(), "a2") << c.name;
        // From the third record, a2, one step up gives a1.
        QTest::keyClick(&f.grid, Qt::Key_Up);
        EXPECT_EQ(f.Current(), "a1") << c.name;
        EXPECT_EQ(f.Order(), "ABC") << c.name;
        EXPECT_TRUE(f.moves.isEmpty()) << c.name;
    }
}

// A real drag moves the column once the pointer travels more than 5 pixels;
// Esc and hiding end a drag without a move, and the pointer is free again.
TEST(GridDrag, PointerDragMovesEscAndHideEnd)
{
    for (bool titleClicked : {false, true}) {
        const char* name = titleClicked ? "clickable titles" : "plain titles";
        {
            DragFixture f;
            if (titleClicked)
                f.grid.SetOptions(f.grid.Options() | Opt(dgTitleClicked));
            const QPoint from = f.Title(0);
            widgetkit::PointerPress(f.vp(), from);
            // 5 pixels are still a click; the sixth starts the drag and shows the picture.
            widgetkit::PointerMove(f.vp(), from + QPoint(5, 0));
            EXPECT_EQ(f.grid.CurrentDragState(), TI_CustomGrid::DragState::None) << name;
            widgetkit::PointerMove(f.vp(), from + QPoint(6, 0));
            EXPECT_EQ(f.grid.CurrentDragState(), TI_CustomGrid::DragState::Column) << name;
            EXPECT_TRUE(DragFixture::DragPictureShown()) << name;
            widgetkit::PointerMove(f.vp(), f.Title(2));
            widgetkit::PointerMove(f.vp(), f.Title(2) + QPoint(1, 0));
            widgetkit::PointerRelease(f.vp(), f.Title(2) + QPoint(1, 0));
            EXPECT_EQ(f.grid.CurrentDragState(), TI_CustomGrid::DragState::None) << name;
            EXPECT_FALSE(DragFixture::DragPictureShown()) << name;
            EXPECT_EQ(f.Order(), "BCA") << name;
            EXPECT_EQ(QWidget::mouseGrabber(), nullptr) << name;
        }
        {
            DragFixture f;
            if (titleClicked)
                f.grid.SetOptions(f.grid.Options() | Opt(dgTitleClicked));
            widgetkit::PointerPress(f.vp(), f.Title(0));
            widgetkit::PointerMove(f.vp(), f.Title(0) + QPoint(8, 0));
            widgetkit::PointerMove(f.vp(), f.Title(2));
            ASSERT_EQ(f.grid.CurrentDragState(), TI_CustomGrid::DragState::Column) << name;
            // Sent to whichever widget has the focus, as a real key would be, and to the grid if
            // none has.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &f.grid, Qt::Key_Escape);
            EXPECT_EQ(f.grid.CurrentDragState(), TI_CustomGrid::DragState::None) << name;
            EXPECT_FALSE(DragFixture::DragPictureShown()) << name;
            widgetkit::PointerRelease(f.vp(), f.Title(2));
            EXPECT_EQ(f.Order(), "ABC") << name;
            // A selected row shows that the pointer reaches the grid again after the cancelled
            // drag.
            widgetkit::PointerClick(f.vp(), f.Row(1));
            EXPECT_EQ(f.Current(), "a1") << name;
        }
        {
            DragFixture f;
            if (titleClicked)
                f.grid.SetOptions(f.grid.Options() | Opt(dgTitleClicked));
            widgetkit::PointerPress(f.vp(), f.Title(0));
            widgetkit::PointerMove(f.vp(), f.Title(0) + QPoint(8, 0));
            widgetkit::PointerMove(f.vp(), f.Title(1));
            ASSERT_EQ(f.grid.CurrentDragState(), TI_CustomGrid::DragState::Column) << name;
            f.grid.hide();
            EXPECT_EQ(f.grid.CurrentDragState(), TI_CustomGrid::DragState::None) << name;
            EXPECT_FALSE(DragFixture::DragPictureShown()) << name;
            EXPECT_EQ(QWidget::mouseGrabber(), nullptr) << name;
            // Balances the press, so the next round does not begin with the button still down.
            QTest::mouseRelease(f.grid.windowHandle(), Qt::LeftButton);
        }
    }
}
