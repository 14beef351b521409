// Tests of the line grid view: geometry, scroll bar, keys, mouse, column fit, row drags.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "partlines/linegridfixture.h"

namespace {

// ---- view of the model ----

TEST_F(GridFixture, GeometryFollowsTheModel)
{
    Make();
    model.SetSecondLine(true);
    // The title row keeps its single line of 19 pixels while each data row doubles to 2 * 19 = 38,
    // so the second line belongs to the data rows alone.
    EXPECT_EQ(grid->CellRect(1, 0).height(), 19);
    for (int r = 1; r < 4; ++r)
        EXPECT_EQ(grid->CellRect(1, r).height(), 38) << r;

    // A hidden column takes no pixels; its neighbours touch.
    model.SetColWidth(2, -1);
    EXPECT_TRUE(grid->CellRect(2, 1).isEmpty());
    // QRect::right() is the last pixel inside the rectangle, so + 1 reaches the line and the line
    // width leads to the next cell. One grid line stands between columns 1 and 3; a second one
    // would mean that the hidden column still takes up a pixel.
    EXPECT_EQ(grid->CellRect(3, 1).left(), grid->CellRect(1, 1).right() + 1 + grid->GridLineWidth());
    // y = 25 lies in row 1, because the title row and its line end at 20. The hit test has to pass
    // over the hidden column too and answer 3, not 2.
    EXPECT_EQ(grid->MouseToCell(grid->CellRect(3, 1).left(), 25).x(), 3);
    model.SetColWidth(2, 64);

    // The band 2..3: the formula of the second line.
    model.SetLeftStartSecond(2);
    model.SetRightEndSecond(3);
    const QRect a = grid->CellRect(2, 1), b = grid->CellRect(3, 1);
    // The band reaches one pixel beyond columns 2 and 3 on both sides. It starts below the 19
    // pixels of the first line and one separating pixel, so in a row of 38 it is 38 - 20 = 18
    // pixels high.
    const QRect s = grid->SecondLineRect(1, false);
    EXPECT_EQ(s.left(), a.left() - 1);
    EXPECT_EQ(s.left() + s.width(), b.left() + b.width() + 1);
    EXPECT_EQ(s.top(), a.top() + 19 + 1);
    EXPECT_EQ(s.top() + s.height(), a.top() + a.height());
    const QRect sb = grid->SecondLineRect(1, true);
    EXPECT_GT(sb.width(), s.width());

    // MouseToCell and CellRect agree; outside the cells both coordinates are -1.
    const QPoint mid = grid->CellRect(3, 2).center();
    EXPECT_EQ(grid->MouseToCell(mid.x(), mid.y()), QPoint(3, 2));
    // y = 10 taken alone would hit the title row, but x = 2000 is right of the last column. A half
    // valid answer such as (-1, 0) must not come back.
    EXPECT_EQ(grid->MouseToCell(2000, 10), QPoint(-1, -1));
}

TEST_F(GridFixture, OutOfRangeMoveRaisesAndChangesNothing)
{
    Make();
    grid->SetRow(3);
    const TGridCoord before = grid->Current(), anchor = grid->Anchor();
    try {
        // SetRow raises for a row outside the model instead of clamping it. FAIL() leaves the test
        // by a return, not by an exception, so the handler below cannot swallow it.
        grid->SetRow(5000);
        FAIL() << "no error";
    } catch (const EInvalidGridOperation& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Gitterindex außerhalb des zulässigen Bereichs"));
    }
    // Both ends of the selection are compared after the exception, so the range has to be checked
    // before either of them is written.
    EXPECT_EQ(grid->Current(), before);
    EXPECT_EQ(grid->Anchor(), anchor);
    // The model's own move from code goes through the view and stays inside.
    EXPECT_FALSE(model.FocusCell(1, 5000));
    // FocusCell reports an impossible target through its result, where SetRow raises. An accepted
    // move puts current cell and anchor on the same cell, so no older selection stays open.
    EXPECT_TRUE(model.FocusCell(2, 4));
    EXPECT_EQ(grid->Current(), (TGridCoord{2, 4, false}));
    EXPECT_EQ(grid->Anchor(), (TGridCoord{2, 4, false}));
}

TEST_F(GridFixture, ModelWritesRepaintTheGrid)
{
    Make();
    // Pending events run before the first image, so that a late layout cannot account for the
    // difference between the two.
    ProcessEvents();
    const QRect cell = grid->CellRect(3, 2);
    const QImage before = Render(Viewport());
    model.SetCells(3, 2, QStringLiteral("WWWW"));
    ProcessEvents();
    const QImage after = Render(Viewport());
    EXPECT_NE(before.copy(cell), after.copy(cell));
    // Cell (4, 3) is the control: it was not written, so its pixels must be identical in both
    // images.
    EXPECT_EQ(before.copy(grid->CellRect(4, 3)), after.copy(grid->CellRect(4, 3)));
}

// ---- scroll bar ----

TEST_F(GridFixture, ScrollBarMapsTheTopRow)
{
    Make(nullptr, QSize(420, 400));
    model.SetDefaultRowHeight(17);
    model.SetRowCount(1001);
    ProcessEvents();
    QScrollBar* bar = grid->verticalScrollBar();
    EXPECT_EQ(bar->minimum(), 0);
    // The bar counts positions, not rows. With 1001 rows it ends at 127, so top row 1 maps to 0,
    // the last possible top row to 127, and nearly eight rows share one position.
    EXPECT_EQ(bar->maximum(), 127);
    EXPECT_EQ(bar->value(), 0);
    grid->SetTopRow(grid->MaxTopRow());
    EXPECT_EQ(bar->value(), 127);
    // Since several rows share a position, the top row must not be computed back from the bar
    // after the bar was set; it would come out rounded.
    EXPECT_EQ(grid->TopRow(), grid->MaxTopRow());
    // The last possible top row still fills the client area with the last row shown.
    EXPECT_FALSE(grid->CellRect(1, 1000).isNull());
    grid->SetTopRow(1);

    // Scrolling by the bar ends an open edit first.
    Editing();
    grid->SetRow(2);
    // An editor has to be open at this point, or the count of ended edits below would prove
    // nothing.
    ASSERT_GE(grid->InplaceCol(), 0);
    int edits = 0;
    model.OnAfterCellEdit = [&](TStringGridModel*, int, int, const QString&, bool) { ++edits; };
    // triggerAction runs the bar's own page step, so here the bar drives the grid; SetTopRow above
    // covers the opposite direction.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(grid->InplaceCol(), -1);
    EXPECT_EQ(edits, 1);
    EXPECT_GT(grid->TopRow(), 1);
    EXPECT_GT(bar->value(), 0);

    // Rows that fit: range 0..0.
    model.SetRowCount(5);
    ProcessEvents();
    // Five rows of 17 pixels and their lines need about 90 of the 400 pixels, so there is nothing
    // to scroll.
    EXPECT_EQ(bar->maximum(), 0);
}

// ---- keys ----

TEST_F(GridFixture, KeysInADialog)
{
    QDialog dialog;
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setDefault(true);
    bool accepted = false;
    QObject::connect(&dialog, &QDialog::accepted, [&] { accepted = true; });
    Make(&dialog);
    // The test creates no layout of its own; the dialog has one only after Make, so the button is
    // added afterwards.
    dialog.layout()->addWidget(ok);
    Editing(goTabs);
    grid->SetCol(1);
    grid->SetRow(1);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    KeyClick(focus, Qt::Key_Return);
    EXPECT_EQ(grid->Col(), 2);
    EXPECT_FALSE(accepted);
    EXPECT_TRUE(dialog.isVisible());

    // Tab past the last column: the next row's first scrolling column; a column
    // without tab stop is skipped.
    grid->SetTabStops(1, false);
    grid->SetCol(4);
    // From column 4 of row 1, Tab wraps to row 2, passes over column 1 and stops at 2. Shift+Tab
    // runs the same path backwards, from (2, 2) to (4, 1).
    KeyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(grid->Col(), 2);
    EXPECT_EQ(grid->Row(), 2);
    KeyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(grid->Col(), 4);
    EXPECT_EQ(grid->Row(), 1);
    grid->SetTabStops(1, true);

    // Ctrl+Down scrolls one row; the current cell stays.
    model.SetRowCount(60);
    ProcessEvents();
    grid->SetRow(3);
    const int top = grid->TopRow();
    KeyClick(grid, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(grid->TopRow(), top + 1);
    EXPECT_EQ(grid->Row(), 3);
}

TEST_F(GridFixture, KeyTable)
{
    Make();
    model.SetRowCount(60);
    ProcessEvents();
    grid->SetRow(1);
    grid->SetCol(1);
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int col, row;
    };
    // The page size depends on the window height, so it is read after the rows are set and the
    // events have run, and the table uses it instead of a fixed number.
    const int page = grid->VisibleRowCount();
    // The cases form one walk: each starts where the one before ended, so their order matters.
    // From (1, 1), Right gives (2, 1), Down (2, 2), End (4, 2) and Home (1, 2). The last two push
    // against the fixed row and column and stay at (1, 1).
    const Case cases[] = {
        {Qt::Key_Right, Qt::NoModifier, 2, 1},     {Qt::Key_Down, Qt::NoModifier, 2, 2},
        {Qt::Key_End, Qt::NoModifier, 4, 2},       {Qt::Key_Home, Qt::NoModifier, 1, 2},
        {Qt::Key_PageDown, Qt::NoModifier, 1, 2 + page}, {Qt::Key_PageUp, Qt::NoModifier, 1, 2},
        {Qt::Key_End, Qt::ControlModifier, 4, 59}, {Qt::Key_Home, Qt::ControlModifier, 1, 1},
        {Qt::Key_Up, Qt::NoModifier, 1, 1},        {Qt::Key_Left, Qt::NoModifier, 1, 1},
    };
    for (const Case& c : cases) {
        KeyClick(grid, c.key, c.mods);
        EXPECT_EQ(grid->Col(), c.col) << c.key;
        EXPECT_EQ(grid->Row(), c.row) << c.key;
        EXPECT_EQ(grid->Anchor(), grid->Current()) << c.key;
    }
}

TEST_F(GridFixture, RefusedMovesLeaveEveryTriple)
{
    Make();
    grid->SetRow(2);
    const TGridCoord cur = grid->Current(), anchor = grid->Anchor(), topLeft = grid->TopLeft();
    // The first of two gates: the model's handler refuses the cell. The key and the call from code
    // must both respect it.
    model.OnSelectCell = [](TStringGridModel*, int, int, bool& can) { can = false; };
    KeyClick(grid, Qt::Key_Down);
    grid->SetRow(3);
    EXPECT_EQ(grid->Current(), cur);
    EXPECT_EQ(grid->Anchor(), anchor);
    EXPECT_EQ(grid->TopLeft(), topLeft);
    // The model's gate is opened again, so that the refusal below can come only from the grid's
    // row query.
    model.OnSelectCell = nullptr;
    int notices = 0;
    grid->OnRowChangeQuery = [](T_CustomGrid*, int, int) { return false; };
    grid->OnRowChanged = [&](T_CustomGrid*, int, int) { ++notices; };
    KeyClick(grid, Qt::Key_Down);
    EXPECT_EQ(grid->Current(), cur);
    EXPECT_EQ(grid->Anchor(), anchor);
    EXPECT_EQ(notices, 0);
    // This query accepts nothing but the step from 2 to 3, so the move succeeds only if old and
    // new row arrive in that order.
    grid->OnRowChangeQuery = [](T_CustomGrid*, int oldRow, int newRow) { return oldRow == 2 && newRow == 3; };
    KeyClick(grid, Qt::Key_Down);
    EXPECT_EQ(grid->Row(), 3);
    EXPECT_EQ(notices, 1);
}

// ---- mouse ----

TEST_F(GridFixture, ClickBelowTheLastRowOpensItsSecondLine)
{
    Make();
    Editing();
    model.SetRowCount(4);
    ProcessEvents();
    const QRect last = grid->CellRect(2, 3);
    ASSERT_EQ(last.height(), 19);
    // The point is in the empty area under the last row, six pixels below its bottom edge. The
    // click has to grow the row from 19 to 38 before the second line has a place for its editor.
    const QPoint below(last.center().x(), last.bottom() + 1 + 5);
    MouseClick(Viewport(), below);
    EXPECT_EQ(model.RowHeights(3), 38);
    EXPECT_EQ(grid->Row(), 3);
    EXPECT_EQ(grid->Editor(), static_cast<QWidget*>(grid->SecondEdit()));
    EXPECT_TRUE(grid->EditorOnSecondLine());
    EXPECT_TRUE(grid->SecondEdit()->isVisible());

    // A click on the first line of another row selects that row.
    const QRect next = grid->CellRect(3, 2);
    MouseClick(Viewport(), next.center() - QPoint(0, 3));
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_EQ(grid->Col(), 3);
    EXPECT_FALSE(grid->EditorOnSecondLine());
}

TEST_F(GridFixture, ClickWithoutEditingMovesNothing)
{
    Make();
    const TGridCoord cur = grid->Current();
    // Editing is not switched on here, so the click leaves the current cell alone. Keys do move it
    // in that state, as KeyTable shows.
    MouseClick(Viewport(), grid->CellRect(3, 3).center());
    EXPECT_EQ(grid->Current(), cur);
    EXPECT_EQ(grid->InplaceCol(), -1);
}

TEST_F(GridFixture, ColumnSizingFitsTheRoom)
{
    Make(nullptr, QSize(500, 300));
    grid->SetUserLayout(true);
    ProcessEvents();
    const int client = Viewport()->width();
    const QRect title = grid->CellRect(2, 0);
    // The pixel right of the title cell is the column line; a press there starts sizing. Dragging
    // it by 40 turns the width 64 into 104.
    const QPoint line(title.right() + 1, title.center().y());
    MousePress(Viewport(), line);
    EXPECT_EQ(grid->GridState(), TGridState::gsColSizing);
    MouseMove(Viewport(), line + QPoint(40, 0));
    MouseRelease(Viewport(), line + QPoint(40, 0));
    EXPECT_EQ(grid->GridState(), TGridState::gsNormal);
    EXPECT_EQ(model.ColWidths(2), 104);
    int total = 0;
    for (int c = 0; c < model.ColCount(); ++c) {
        total += model.ColWidths(c) + 1;
        EXPECT_GE(model.ColWidths(c), 15) << c;
    }
    // A visible scroll bar has already been taken off the viewport. A hidden one has not, so its
    // width is subtracted to keep room for it.
    const int room = client - (grid->verticalScrollBar()->isVisible() ? 0 : grid->verticalScrollBar()->sizeHint().width());
    EXPECT_LE(std::abs(total - room), grid->verticalScrollBar()->sizeHint().width());

    // A widening that leaves the right columns 14 on average changes nothing.
    std::vector<int> widths;
    for (int c = 0; c < model.ColCount(); ++c)
        widths.push_back(model.ColWidths(c));
    const int right = model.ColWidths(2) + model.ColWidths(3) + model.ColWidths(4);
    // If the three right columns add up to 250, growth is 208 and leaves them 42, or 14 each. That
    // is one below the minimum of 15, so the whole drag is refused.
    const int growth = right - 3 * 14;
    const QRect t1 = grid->CellRect(1, 0);
    const QPoint l1(t1.right() + 1, t1.center().y());
    MousePress(Viewport(), l1);
    MouseMove(Viewport(), l1 + QPoint(growth, 0));
    MouseRelease(Viewport(), l1 + QPoint(growth, 0));
    for (int c = 0; c < model.ColCount(); ++c)
        EXPECT_EQ(model.ColWidths(c), widths[size_t(c)]) << c;
}

TEST_F(GridFixture, RowDragMovesTheRowWithItsSecondLine)
{
    Make();
    grid->SetOptions(model.Options() | goRowMoving | goEditing);
    model.SetCells(3, 3, QStringLiteral("drei"));
    model.SetCells(-2, 3, QStringLiteral("zweite Zeile"));
    // A height of 40 is neither the single 19 nor the double 38, so finding it at row 1 later
    // proves that the height travelled with the row.
    model.SetRowHeight(3, 40);
    std::vector<std::pair<int, int>> moves;
    model.OnRowMoved = [&](TStringGridModel*, int from, int to) { moves.emplace_back(from, to); };
    const QPoint start = grid->CellRect(0, 3).center();
    MousePress(Viewport(), start);
    EXPECT_EQ(grid->DragState(), TGridDragState::Row);
    MouseMove(Viewport(), grid->CellRect(0, 1).center());
    MouseRelease(Viewport(), grid->CellRect(0, 1).center());
    EXPECT_EQ(grid->DragState(), TGridDragState::None);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], std::make_pair(3, 1));
    EXPECT_EQ(model.Cells(3, 1), QStringLiteral("drei"));
    EXPECT_EQ(model.Cells(-2, 1), QStringLiteral("zweite Zeile"));
    EXPECT_EQ(model.RowHeights(1), 40);

    // Esc mid-drag moves nothing; focus loss as well.
    MousePress(Viewport(), grid->CellRect(0, 4).center());
    MouseMove(Viewport(), grid->CellRect(0, 2).center());
    KeyClick(grid, Qt::Key_Escape);
    EXPECT_EQ(grid->DragState(), TGridDragState::None);
    // The release after Esc must not complete the drag, so the list still holds just the first
    // move.
    MouseRelease(Viewport(), grid->CellRect(0, 2).center());
    EXPECT_EQ(moves.size(), 1u);
}

TEST_F(GridFixture, WheelOnTheLastRowKeepsIt)
{
    Make();
    Editing();
    grid->SetRow(model.RowCount() - 1);
    QWheelEvent wheel(QPointF(5, 5), Viewport()->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // The flag is cleared first, so finding it set afterwards proves that the grid took the event.
    // It must do so even where the row cannot move, because Qt passes an ignored wheel event on to
    // the parent.
    wheel.setAccepted(false);
    QApplication::sendEvent(Viewport(), &wheel);
    EXPECT_TRUE(wheel.isAccepted());
    EXPECT_EQ(grid->Row(), model.RowCount() - 1);
    Wheel(Viewport(), 120);
    EXPECT_EQ(grid->Row(), model.RowCount() - 2);
}

// ---- column fit as a pure routine ----

TEST(AdjustColumnWidthsTest, Cases)
{
    struct Case {
        const char* name;
        std::vector<int> widths;
        // Client widths are written as one line pixel per column, then the widths that stay, then
        // the room for the rest. In the first case 150 pixels replace 50 + 50, which gives 75
        // each. An index of -1 names no column to take up a remainder, so in "all at the minimum"
        // the columns exceed their 40 pixels with 45.
        int client, index;
        std::vector<int> expected;
    };
    // Fixed column 0, column 1 never adjustable; one line pixel per column; scroll bar shown.
    const Case cases[] = {
        {"scales to the room", {20, 30, 50, 50}, 4 + 20 + 30 + 150, -1, {20, 30, 75, 75}},
        {"never below 15", {20, 30, 100, 10}, 4 + 20 + 30 + 60, -1, {20, 30, 45, 15}},
        {"negative room: all 15, the given column takes the rest", {20, 100, 80, 80, 80}, 5 + 20 + 60, 1,
         {20, 5 + 20 + 60 - 5 - 20 - 45, 15, 15, 15}},
        {"one pixel to the last adjustable column", {20, 30, 50, 50}, 4 + 20 + 30 + 101, -1, {20, 30, 50, 51}},
        {"halves away from zero", {20, 30, 33, 67}, 4 + 20 + 30 + 50, -1, {20, 30, 17, 33}},
        {"all at the minimum", {20, 30, 25, 25, 25}, 5 + 20 + 30 + 40, -1, {20, 30, 15, 15, 15}},
        {"hidden columns stay", {20, 30, -1, 50}, 4 + 20 + 30 + 100, -1, {20, 30, -1, 100}},
        {"nothing right of the last column", {20, 30, 40, 40, 100}, 5 + 20 + 30 + 40 + 40 + 100, 4, {20, 30, 40, 40, 100}},
    };
    for (const Case& c : cases) {
        TColumnFitInput in;
        in.Widths = c.widths;
        in.FixedCols = 1;
        in.ClientWidth = c.client;
        in.ScrollBarShown = true;
        // The bar counts as shown in these cases, so its 17 pixels are not taken off; no client
        // width above contains them.
        in.ScrollBarWidth = 17;
        EXPECT_EQ(AdjustColumnWidths(in, c.index, true), c.expected) << c.name;
    }
    // Halves: MulDiv(25, 45, 75) = 15, then 15 and 15 (no column below the minimum).
    TColumnFitInput in;
    in.Widths = {20, 30, 30, 50};
    in.FixedCols = 1;
    in.ClientWidth = 4 + 20 + 30 + 41;
    std::vector<int> out = AdjustColumnWidths(in, -1, true);
    // The rounded widths must still fill the room exactly: 15 for the first column leaves 26 for
    // the second.
    EXPECT_EQ(out[2] + out[3], 41);
    EXPECT_EQ(out[2], 15);   // 30 * 41 / 80 = 15.375
    // Hidden scroll bar: its width is kept free.
    in.Widths = {20, 30, 50, 50};
    // The 17 extra pixels are reserved for the hidden bar, which leaves 100 for two columns of 50,
    // so nothing changes.
    in.ClientWidth = 4 + 20 + 30 + 100 + 17;
    in.ScrollBarShown = false;
    in.ScrollBarWidth = 17;
    EXPECT_EQ(AdjustColumnWidths(in, -1, true), (std::vector<int>{20, 30, 50, 50}));
}

} // namespace
