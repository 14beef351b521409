// Tests of the grid's in-place editors: number, list and choice cells, the second line, read-only.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QScrollBar>

#include "foundation/messagebox.h"
#include "partlines/linegridfixture.h"

namespace {

struct EditorFixture : GridFixture {
    void SetUp() override
    {
        Make();
        Editing();
    }
    // Asked anew for each key, because moving to another cell can put another editor widget in
    // focus.
    QWidget* Focus() const { return QApplication::focusWidget(); }
};

TEST_F(EditorFixture, NumericCellWritesEveryCharacter)
{
    model.SetCells(1, 2, QStringLiteral("0"));
    grid->SetRow(2);
    grid->SetCol(1);
    ASSERT_EQ(grid->Editor(), static_cast<QWidget*>(grid->FloatEdit()));
    EXPECT_EQ(grid->FloatEdit()->text(), QStringLiteral("0"));
    // Entering the cell selects its text, so the typed 5 replaces the 0 and does not make 05 or
    // 50.
    EXPECT_EQ(grid->FloatEdit()->selectedText(), QStringLiteral("0"));
    ASSERT_EQ(Focus(), static_cast<QWidget*>(grid->FloatEdit()));
    int inputs = 0;
    std::vector<bool> edits;
    model.OnAfterCellInput = [&](TStringGridModel*) { ++inputs; };
    model.OnAfterCellEdit = [&](TStringGridModel*, int, int, const QString&, bool equal) { edits.push_back(equal); };
    TypeText(Focus(), QStringLiteral("5"));
    EXPECT_EQ(model.Cells(1, 2), QStringLiteral("5"));
    EXPECT_EQ(inputs, 1);
    KeyClick(Focus(), Qt::Key_Down);
    EXPECT_EQ(grid->Row(), 3);
    ASSERT_EQ(edits.size(), 1u);
    // Leaving the cell reports equal as true though 0 became 5, because the keystroke had already
    // written the editor's text into the cell.
    EXPECT_TRUE(edits[0]);
}

// Esc in an editor whose text changed gives the cell its text from the edit's start back and
// closes the editor; the grid keeps the keys, and an Esc with nothing changed goes on as before.
TEST_F(EditorFixture, EscRestoresTheCellTextFromTheEditsStart)
{
    model.SetCells(1, 2, QStringLiteral("7"));
    model.SetCells(3, 2, QStringLiteral("Text"));
    model.SetCells(3, 3, QStringLiteral("bleibt"));
    std::vector<bool> edits;
    model.OnAfterCellEdit = [&](TStringGridModel*, int, int, const QString&, bool equal) { edits.push_back(equal); };
    // The cases cover the number, text and pick list columns; the number cell is also given input
    // that is no number. In the list column the B selects Bank, so Esc has to go back from Bank to
    // the empty cell.
    const struct Case {
        int col;
        const char* typed;
        const char* old;
    } cases[] = {{1, "1,2,3", "7"}, {1, "x", "7"}, {3, "anders", "Text"}, {2, "B", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        grid->SetRow(2);
        grid->SetCol(c.col);
        // The first two cases use the same cell, so the editor has to be up here even when row and
        // column do not change.
        ASSERT_TRUE(grid->EditorMode());
        TypeText(Focus(), QString::fromLatin1(c.typed));
        // Makes sure the typing reached the cell; otherwise the check after Esc would hold without
        // any restoring.
        ASSERT_NE(model.Cells(c.col, 2), QString::fromLatin1(c.old));
        // Drops the calls made while moving and typing, so the single entry expected below stems
        // from Esc.
        edits.clear();
        KeyClick(Focus(), Qt::Key_Escape);
        EXPECT_EQ(model.Cells(c.col, 2), QString::fromLatin1(c.old));
        EXPECT_FALSE(grid->EditorMode());
        EXPECT_EQ(Focus(), static_cast<QWidget*>(grid));
        EXPECT_EQ(grid->Current(), (TGridCoord{c.col, 2, false}));
        ASSERT_EQ(edits.size(), 1u);
        EXPECT_TRUE(edits[0]);
        EXPECT_EQ(model.Cells(3, 3), QStringLiteral("bleibt"));
        // entered again, the editor shows the text from before
        grid->SetEditorMode(true);
        ASSERT_TRUE(grid->Editor());
        EXPECT_EQ(qobject_cast<QLineEdit*>(grid->Editor())->text(), QString::fromLatin1(c.old));
        // nothing changed: Esc keeps the editor and the cell as they are
        KeyClick(Focus(), Qt::Key_Escape);
        EXPECT_TRUE(grid->EditorMode());
        EXPECT_EQ(model.Cells(c.col, 2), QString::fromLatin1(c.old));
        grid->HideEditor();
    }
    // An open pick list takes the first Esc itself; the next one gives the cell back.
    grid->SetRow(2);
    grid->SetCol(2);
    TypeText(Focus(), QStringLiteral("B"));
    TypeText(Focus(), QStringLiteral("Z"));   // no item holds it: the list opens
    ASSERT_TRUE(grid->ComboEdit()->IsDroppedDown());
    KeyClick(Focus(), Qt::Key_Escape);
    EXPECT_FALSE(grid->ComboEdit()->IsDroppedDown());
    EXPECT_TRUE(grid->EditorMode());
    // Z matched nothing and left Bank in the cell. Closing the list keeps the edit going, so the
    // text from its start is still there for the next Esc to restore.
    EXPECT_EQ(model.Cells(2, 2), QStringLiteral("Bank"));
    KeyClick(Focus(), Qt::Key_Escape);
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_EQ(model.Cells(2, 2), QString());
}

TEST_F(EditorFixture, ListOnlyComboSearchesByContainedCharacter)
{
    grid->SetCol(2);
    ASSERT_EQ(Focus(), static_cast<QWidget*>(grid->ComboEdit()));
    struct Step {
        const char* typed;
        const char* expected;
    };
    // Bank contains an a as well, yet A gives Kasse both times, so typing a letter again does not
    // step to another match. Lower case b finds Bank just as B does.
    for (const Step& s : {Step{"B", "Bank"}, Step{"A", "Kasse"}, Step{"A", "Kasse"}, Step{"b", "Bank"}}) {
        TypeText(Focus(), QString::fromLatin1(s.typed));
        EXPECT_EQ(grid->ComboEdit()->text(), QString::fromLatin1(s.expected)) << s.typed;
        EXPECT_EQ(model.Cells(2, 1), QString::fromLatin1(s.expected)) << s.typed;
    }
    // Deleting and pasting have no effect here, so the text stays one of the list's items.
    KeyClick(Focus(), Qt::Key_Backspace);
    KeyClick(Focus(), Qt::Key_Insert, Qt::ShiftModifier);
    KeyClick(Focus(), Qt::Key_Delete);
    EXPECT_EQ(model.Cells(2, 1), QStringLiteral("Bank"));
    EXPECT_EQ(grid->ComboEdit()->text(), QStringLiteral("Bank"));
}

TEST_F(EditorFixture, CaretKeysOfTheChoiceEdit)
{
    model.SetCells(3, 1, QStringLiteral("1234"));
    grid->SetCol(3);
    QLineEdit* edit = grid->ChoiceEdit();
    ASSERT_EQ(Focus(), static_cast<QWidget*>(edit));
    KeyClick(edit, Qt::Key_Home, Qt::ControlModifier);
    // Ctrl+Home puts the caret behind the first character, not before it, and stays in the cell,
    // unlike Ctrl+End further down.
    EXPECT_EQ(edit->cursorPosition(), 1);
    EXPECT_EQ(grid->Col(), 3);
    // Inside the text Left and Right stay in the editor.
    KeyClick(edit, Qt::Key_Right);
    EXPECT_EQ(edit->cursorPosition(), 2);
    KeyClick(edit, Qt::Key_Left);
    EXPECT_EQ(edit->cursorPosition(), 1);
    EXPECT_EQ(grid->Col(), 3);
    // From position 1 the first Left reaches 0; the second finds no character before the caret and
    // moves the grid to column 2.
    KeyClick(edit, Qt::Key_Left);
    KeyClick(edit, Qt::Key_Left);
    EXPECT_EQ(grid->Col(), 2);
    // The new editor selects its whole text: Right at once moves on.
    KeyClick(Focus(), Qt::Key_Right);
    EXPECT_EQ(grid->Col(), 3);
    KeyClick(Focus(), Qt::Key_End);
    EXPECT_EQ(grid->ChoiceEdit()->cursorPosition(), 4);
    KeyClick(Focus(), Qt::Key_Right);
    EXPECT_EQ(grid->Col(), 4);
    // Ctrl+End leaves the text: the grid goes to its last cell, as with no cell open
    KeyClick(Focus(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid->Col(), model.ColCount() - 1);
    EXPECT_EQ(grid->Row(), model.RowCount() - 1);
    EXPECT_EQ(model.Cells(3, 1), QStringLiteral("1234"));
}

TEST_F(EditorFixture, SecondLineByKeys)
{
    int seen = 0;
    grid->OnKeyDown = [&](QObject*, int& key, Qt::KeyboardModifiers) { seen += key == Qt::Key_F8; };
    grid->SetCol(3);
    // With the second line off F8 still reaches OnKeyDown, but it opens no memo and leaves the row
    // at its default height of 19.
    model.SetUseSecondLine(false);
    KeyClick(Focus(), Qt::Key_F8);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(grid->Editor(), static_cast<QWidget*>(grid->ChoiceEdit()));
    EXPECT_EQ(model.RowHeights(1), 19);

    model.SetUseSecondLine(true);
    KeyClick(Focus(), Qt::Key_F8);
    // The row must hold its default 19 plus the memo, which takes the height of a digit in
    // SecondFont and 5 more. With a digit 12 high the row needs at least 12 + 5 + 19 = 36.
    const int need = QFontMetrics(grid->SecondFont).boundingRect(QStringLiteral("9")).height() + 5 + 19;
    EXPECT_GE(model.RowHeights(1), need);
    ASSERT_EQ(grid->Editor(), static_cast<QWidget*>(grid->SecondEdit()));
    ASSERT_EQ(Focus(), static_cast<QWidget*>(grid->SecondEdit()));
    // The grid remembers the column F8 was pressed in, so that clearing the memo can lead back to
    // it.
    EXPECT_EQ(grid->SecondLineEntryCol(), 3);

    TypeText(Focus(), QStringLiteral("Zeile 1"));
    // Return adds a line inside the memo instead of moving the grid; the cell in column -2 joins
    // the lines with CR LF.
    KeyClick(Focus(), Qt::Key_Return);
    TypeText(Focus(), QStringLiteral("Zeile 2"));
    EXPECT_EQ(model.Cells(-2, 1), QStringLiteral("Zeile 1\r\nZeile 2"));

    // Clearing the memo returns to the entry column at the default height.
    grid->SecondEdit()->selectAll();
    KeyClick(Focus(), Qt::Key_Backspace);
    ProcessEvents();
    EXPECT_EQ(model.Cells(-2, 1), QString());
    EXPECT_EQ(model.RowHeights(1), 19);
    EXPECT_EQ(grid->Col(), 3);
    EXPECT_FALSE(grid->EditorOnSecondLine());
    EXPECT_EQ(grid->Editor(), static_cast<QWidget*>(grid->ChoiceEdit()));
}

TEST_F(EditorFixture, EmptyMemoHintAndF4)
{
    grid->SetCol(3);
    KeyClick(Focus(), Qt::Key_F8);
    auto* memo = grid->SecondEdit();
    ASSERT_EQ(Focus(), static_cast<QWidget*>(memo));
    ProcessEvents();
    const QImage image = Render(memo->viewport());
    const QRect area(0, 0, memo->viewport()->width(), image.height());
    // Grey ink (the caret is black): its left edge and its darkest shade.
    int left = area.width(), darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < area.width(); ++x) {
            const int g = qGray(image.pixel(x, y));
            // Value 0 is left out because it is the caret, values from 0xE0 up because they are
            // background or faint edges of letters.
            if (g > 0 && g < 0xE0) {
                left = std::min(left, x);
                darkest = std::min(darkest, g);
            }
        }
    EXPECT_GE(left, 4);
    EXPECT_LE(left, 7);
    EXPECT_GE(darkest, 0x60);
    EXPECT_LE(darkest, 0x90);

    // F4 without hooks: consumed, nothing opens, the text stays empty.
    KeyClick(memo, Qt::Key_F4);
    EXPECT_TRUE(memo->toPlainText().isEmpty());
    int opened = 0;
    model.OnLongText = [&](TCustomL2Data* data) { opened += data != nullptr; };
    KeyClick(memo, Qt::Key_F4);
    EXPECT_EQ(opened, 1);
    // Esc leaves the empty memo for the entry column.
    KeyClick(memo, Qt::Key_Escape);
    EXPECT_EQ(grid->Col(), 3);
    EXPECT_EQ(model.RowHeights(1), 19);
}

TEST_F(EditorFixture, ReadOnly)
{
    grid->SetUserLayout(true);
    grid->SetReadOnly(false);
    grid->SetCol(3);
    ASSERT_GE(grid->InplaceCol(), 0);
    grid->SetReadOnly(true);
    EXPECT_EQ(grid->InplaceCol(), -1);
    // These four layout options go off and on together with read-only; the check near the end
    // expects the full set back.
    const TGridOptions four = goRowSizing | goColSizing | goRowMoving | goColMoving;
    EXPECT_EQ(model.Options() & four, 0u);

    // Editors are read-only; F4 and buttons do nothing.
    grid->SetCol(4);
    ASSERT_EQ(grid->Editor(), static_cast<QWidget*>(grid->ChoiceEdit()));
    // Read-only does not stop an editor from opening; it makes the editor itself read-only.
    EXPECT_TRUE(grid->ChoiceEdit()->isReadOnly());
    KeyClick(Focus(), Qt::Key_F4);
    EXPECT_EQ(model.RowHeights(1), 19);
    EXPECT_EQ(grid->Editor(), static_cast<QWidget*>(grid->ChoiceEdit()));
    int clicks = 0;
    grid->GridEdit()->OnButtonClick = [&](QObject*) { ++clicks; };
    // The handler stays attached throughout: a click is swallowed while the grid is read-only and
    // counts once that is lifted.
    grid->GridEdit()->ButtonClick(nullptr);
    EXPECT_EQ(clicks, 0);

    grid->SetReadOnly(false);
    EXPECT_EQ(model.Options() & four, four);
    grid->GridEdit()->ButtonClick(nullptr);
    EXPECT_EQ(clicks, 1);
}

TEST_F(EditorFixture, BadInputNeverCrashes)
{
    std::vector<QString> boxes;
    SetMessageBoxHook([&](const TMessageBoxRequest& r) {
        boxes.push_back(r.text);
        return TMessageBoxAnswer{};
    });
    // A huge cell, odd widths, every column hidden.
    model.SetCells(3, 1, QString(1000000, QLatin1Char('x')));
    model.SetColWidth(2, 0);
    model.SetColWidth(4, -5);
    grid->SetCol(3);
    ProcessEvents();
    EXPECT_EQ(grid->ChoiceEdit()->text().size(), 1000000);
    KeyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(model.Cells(3, 1).size(), 1000000);
    // A negative width hides a column. With none visible no point belongs to a cell, which
    // MouseToCell reports as (-1, -1); painting, the click and the key have to cope with that too.
    for (int c = 0; c < model.ColCount(); ++c)
        model.SetColWidth(c, -1);
    ProcessEvents();
    (void)Render(Viewport());
    EXPECT_EQ(grid->MouseToCell(10, 10), QPoint(-1, -1));
    MouseClick(Viewport(), QPoint(10, 10));
    KeyClick(grid, Qt::Key_Down);
    for (int c = 0; c < model.ColCount(); ++c)
        model.SetColWidth(c, 64);

    // A raising hook reaches the application's error display, nothing moves half.
    model.OnSelectCell = [](TStringGridModel*, int, int, bool&) { throw EInvalidGridOperation(QStringLiteral("Hook")); };
    const TGridCoord cur = grid->Current();
    KeyClick(grid, Qt::Key_Down);
    EXPECT_EQ(grid->Current(), cur);
    // Calling back() on an empty vector is undefined, so the test stops here if no box came up.
    ASSERT_FALSE(boxes.empty());
    EXPECT_TRUE(boxes.back().contains(QStringLiteral("Hook")));
    model.OnSelectCell = nullptr;

    // Keys during sizing, focus lost mid-drag.
    grid->SetOptions(model.Options() | goColSizing | goRowMoving);
    const QRect title = grid->CellRect(2, 0);
    // QRect::right() is the last pixel inside the title, so one more lands on the border between
    // the columns, where sizing starts.
    MousePress(Viewport(), QPoint(title.right() + 1, title.center().y()));
    KeyClick(grid, Qt::Key_Down);
    MouseRelease(Viewport(), QPoint(title.right() + 1, title.center().y()));
    EXPECT_EQ(grid->GridState(), TGridState::gsNormal);
    const QString row2 = model.Cells(1, 2);
    model.SetCells(1, 4, QStringLiteral("vier"));
    // A press in column 0 and a move to row 2 start dragging row 4 there. The button is still down
    // when the focus goes, so the drag must end without moving the row, and the later release
    // finds nothing to drop.
    MousePress(Viewport(), grid->CellRect(0, 4).center());
    MouseMove(Viewport(), grid->CellRect(0, 2).center());
    // A local child of the window: it is destroyed before the window and takes itself out of its
    // parent, so it is not deleted twice.
    QWidget other(window.get());
    other.setFocusPolicy(Qt::StrongFocus);
    other.show();
    other.setFocus(Qt::OtherFocusReason);
    ProcessEvents();
    EXPECT_EQ(grid->DragState(), TGridDragState::None);
    MouseRelease(Viewport(), grid->CellRect(0, 2).center());
    EXPECT_EQ(model.Cells(1, 4), QStringLiteral("vier"));
    EXPECT_EQ(model.Cells(1, 2), row2);
}

} // namespace
