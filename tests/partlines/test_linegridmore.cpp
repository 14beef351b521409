// Tests of the line grid's options, drawing, long-text icons, sizing, typing and editing lines.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include "foundation/messagebox.h"
#include "partlines/datagrid.h"
#include "partlines/datagridmodel.h"
#include "partlines/linegridfixture.h"
#include "support/waits.h"

namespace {

TEST_F(GridFixture, OptionsShowHideAndRowSelect)
{
    Make();
    grid->SetCol(3);
    grid->SetRow(2);
    EXPECT_EQ(grid->InplaceCol(), -1);
    // Both options together open the editor at once in the current cell, without a key or a click.
    grid->SetOptions(model.Options() | goEditing | goAlwaysShowEditor);
    EXPECT_EQ(grid->InplaceCol(), 3);
    // The cast gives ~ the flag set type, so the complement clears this one option and keeps the
    // others.
    grid->SetOptions(model.Options() & ~TGridOptions(goAlwaysShowEditor));
    EXPECT_EQ(grid->InplaceCol(), -1);
    // Row selection wins over the permanent editor: the grid drops that option from the model
    // again. The selection then spans the row, with the current cell in the first scrolling column
    // and the anchor in the last column.
    grid->SetOptions(model.Options() | goRowSelect | goAlwaysShowEditor);
    EXPECT_FALSE(model.Options() & goAlwaysShowEditor);
    EXPECT_EQ(grid->Col(), model.FixedCols());
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_EQ(grid->Anchor().Col, model.ColCount() - 1);
    // With goRowSelect Enter and Right go down a row.
    grid->SetOptions(model.Options() & ~TGridOptions(goEditing));
    KeyClick(grid, Qt::Key_Right);
    EXPECT_EQ(grid->Row(), 3);
}

TEST(DrawGridTest, CellsAreTheDrawEventsOnly)
{
    TStringGridModel model;
    model.SetCells(2, 2, QStringLiteral("WWWWWW"));
    T_DrawGrid grid;
    grid.SetModel(&model);
    ShowOffscreen(&grid, QSize(400, 200));
    const QRect cell = grid.CellRect(2, 2);
    const QImage plain = Render(grid.viewport());
    // The centre pixel serves as background colour. No other colour in the cell means that the
    // text "WWWWWW" from the model was not drawn.
    EXPECT_FALSE(HasInk(plain, cell, PixelAt(plain, cell.center())));
    std::vector<std::pair<int, int>> drawn;
    // The handler paints on the grid's canvas and notes each cell, so the test can check both the
    // pixels and the coordinates passed in.
    grid.OnDrawCell = [&](QObject*, int col, int row, const QRect& rect, TGridDrawState_) {
        drawn.emplace_back(col, row);
        grid.Canvas()->fillRect(rect, Qt::red);
    };
    grid.InvalidateGrid();
    const QImage painted = Render(grid.viewport());
    EXPECT_EQ(PixelAt(painted, cell.center()), QColor(Qt::red));
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), std::make_pair(2, 2)), drawn.end());

    // The string grid writes the text first.
    T_StringGrid strings;
    TStringGridModel m2;
    m2.SetCells(2, 2, QStringLiteral("WWWWWW"));
    strings.SetModel(&m2);
    ShowOffscreen(&strings, QSize(400, 200));
    const QImage text = Render(strings.viewport());
    // The background colour comes from the empty cell (3, 3), because the centre of the written
    // cell may itself be part of a letter.
    EXPECT_TRUE(HasInk(text, strings.CellRect(2, 2), PixelAt(text, strings.CellRect(3, 3).center())));
}

struct IconDrawer : TCustomExternalLongDraw {
    int drawn = 0;
    void DrawIcon(QWidget*, int, bool, const QRect&) override { ++drawn; }
    void DrawIconOnCanvas(QPainter*, int, bool, const QRect&) override {}
    int IconHeight() override { return 16; }
    int IconWidth() override { return 19; }
    void GetPlainText(TLongTextObject2*, QString&, bool) override {}
    char16_t GetColSpanMode(TLongTextObject2*) override { return 0; }
    void SaveToFolder(TStringGridModel*, const QString&, const QString&) override {}
    void LoadFromFolder(TStringGridModel*, const QString&, const QString&) override {}
};

// Row data whose only content is a switch. It starts without data, so a row can own a long text
// object and still count as having no long text.
struct WithText : TCustomL2Data {
    bool has = false;
    bool HasData() const override { return has; }
};

TEST_F(GridFixture, LongTextIconHitAndHover)
{
    Make();
    auto drawer = std::make_unique<IconDrawer>();
    // The plain pointer is taken before the move, because the model owns the drawer afterwards and
    // the test still needs its counter.
    IconDrawer* icons = drawer.get();
    model.SetLongDraw(std::move(drawer));
    // The factory has to be set before GetRowLongText is first called; the cast to WithText below
    // relies on the row's data having been made by it.
    model.SetL2DataClass([] { return std::make_unique<WithText>(); });
    model.SetLeftStartSecond(1);
    model.SetRightEndSecond(3);
    model.SetRowHeight(2, 38);
    model.SetRowHeight(3, 38);
    static_cast<WithText*>(model.GetRowLongText(2)->Data())->has = true;
    // Called for its effect: row 3 gets a long text object too, but its switch stays off. It
    // separates "has an object" from "has a text".
    model.GetRowLongText(3);
    const QRect band2 = grid->SecondLineRect(2, true), band3 = grid->SecondLineRect(3, true);
    // The icon is 19 pixels wide, so 5 pixels into the band hits it and 30 pixels misses it.
    EXPECT_EQ(grid->LongTextIconRowAt(band2.left() + 5, band2.center().y()), 2);
    EXPECT_EQ(grid->LongTextIconRowAt(band2.left() + 30, band2.center().y()), -1);
    EXPECT_EQ(grid->LongTextIconRowAt(band3.left() + 5, band3.center().y()), -1);   // no long text

    int previews = 0;
    // The callback stands for the preview. It checks the rectangle and the row it is given, counts
    // the request and hands back no hover object.
    model.HoverClass = [&](TStringGridModel*, const QRect& screen, TLongTextObject2* rowText) {
        EXPECT_EQ(screen.width(), 19);
        EXPECT_EQ(rowText, model.GetRowLongText(2));
        ++previews;
        return std::unique_ptr<TLongTextHover>();
    };
    EXPECT_TRUE(grid->StartLongTextHover(grid, band2.left() + 5, band2.center().y(), 1));
    // The hover timer fires on its own; a loaded machine may take a while.
    EXPECT_TRUE(QTest::qWaitFor([&] { return previews > 0; }, widgetkit::kStateWaitMs));
    // The wait ends at the first request, so an exact count of one also rules out that several
    // came together.
    EXPECT_EQ(previews, 1);
    EXPECT_FALSE(grid->StartLongTextHover(grid, band3.left() + 5, band3.center().y(), 1));

    // The memo of a row with a long text draws the icon and starts its text after it.
    Editing();
    grid->SetRow(2);
    // F8 takes the editor to the second line of the row, which is where the memo is.
    KeyClick(QApplication::focusWidget(), Qt::Key_F8);
    ASSERT_EQ(grid->Editor(), static_cast<QWidget*>(grid->SecondEdit()));
    EXPECT_EQ(grid->SecondEdit()->IconWidth(), 19);
    (void)Render(grid->SecondEdit());
    // The memo draws its icon only when it paints, so the counter is read after the forced
    // rendering.
    EXPECT_GT(icons->drawn, 0);
}

TEST_F(GridFixture, RowSizingAndColumnDrag)
{
    Make();
    grid->SetOptions(model.Options() | goRowSizing | goColMoving);
    const QRect r2 = grid->CellRect(0, 2);
    // The pixel under the row is its line, and a press there starts sizing. Dragging by 20 makes
    // 19 + 20 = 39.
    const QPoint line(r2.center().x(), r2.bottom() + 1);
    MousePress(Viewport(), line);
    EXPECT_EQ(grid->GridState(), TGridState::gsRowSizing);
    MouseMove(Viewport(), line + QPoint(0, 20));
    MouseRelease(Viewport(), line + QPoint(0, 20));
    EXPECT_EQ(model.RowHeights(2), 39);
    // Smaller than the default height: clamped.
    const QPoint line2(r2.center().x(), grid->CellRect(0, 2).bottom() + 1);
    // The line is dragged to 3 pixels below the row's top. That would leave a height of about 3,
    // and the grid raises it to 19.
    const QPoint up(r2.center().x(), grid->CellRect(0, 2).top() + 3);
    MousePress(Viewport(), line2);
    MouseMove(Viewport(), up);
    MouseRelease(Viewport(), up);
    EXPECT_EQ(model.RowHeights(2), 19);

    // A width of 80 differs from the default, so it shows at index 4 that width and text moved
    // together with the column.
    model.SetColWidth(2, 80);
    model.SetCells(2, 1, QStringLiteral("zwei"));
    std::vector<std::pair<int, int>> moves;
    model.OnColumnMoved = [&](TStringGridModel*, int from, int to) { moves.emplace_back(from, to); };
    // A press in the middle of the title starts a column drag, whereas one on a line starts
    // sizing.
    MousePress(Viewport(), grid->CellRect(2, 0).center());
    EXPECT_EQ(grid->DragState(), TGridDragState::Column);
    MouseMove(Viewport(), grid->CellRect(4, 0).center());
    MouseRelease(Viewport(), grid->CellRect(4, 0).center());
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], std::make_pair(2, 4));
    EXPECT_EQ(model.ColWidths(4), 80);
    EXPECT_EQ(model.Cells(4, 1), QStringLiteral("zwei"));
    // More than 11 pixels above the grid: no target.
    MousePress(Viewport(), grid->CellRect(2, 0).center());
    // The x position alone would be a valid target, column 3; it is the height of 20 pixels above
    // the grid that makes the release drop nothing.
    MouseMove(Viewport(), QPoint(grid->CellRect(3, 0).center().x(), -20));
    MouseRelease(Viewport(), QPoint(grid->CellRect(3, 0).center().x(), -20));
    EXPECT_EQ(moves.size(), 1u);
}

TEST_F(GridFixture, EditorWheelAndGridEditButton)
{
    Make();
    Editing();
    grid->SetCol(3);
    grid->SetRow(2);
    // The wheel event goes to the focused editor, not to the grid, and must still move the grid
    // down one row.
    Wheel(QApplication::focusWidget(), -120);
    EXPECT_EQ(grid->Row(), 3);
    int clicks = 0;
    grid->GridEdit()->OnButtonClick = [&](QObject*) { ++clicks; };
    // The test shows this edit itself, independently of the current cell. F2 then acts as its
    // button, while Shift+F2 must not.
    grid->GridEdit()->show();
    KeyClick(grid->GridEdit(), Qt::Key_F2);
    EXPECT_EQ(clicks, 1);
    KeyClick(grid->GridEdit(), Qt::Key_F2, Qt::ShiftModifier);
    EXPECT_EQ(clicks, 1);
}

class FormatGrid : public TestGrid {
public:
    using TestGrid::TestGrid;
    // The editor asks its grid for the display format through this method. The pattern has a comma
    // for thousands and a point for decimals; the text below comes out with German separators,
    // 1.234,50.
    void GetEditorDisplayFormat(QString& format) override { format = QStringLiteral("#,##0.00"); }
};

TEST(InplaceFloatEditTest, DisplayFormatOfTheGrid)
{
    TStringGridModel model;
    FormatGrid grid;
    grid.SetModel(&model);
    TI_InplaceFloatEdit* edit = grid.FloatEdit();
    edit->DataType()->SetKind(deCurrency);
    edit->SetFloatText(1234.5);
    EXPECT_EQ(edit->text(), QStringLiteral("1.234,50"));
    // With AllowEmpty a zero is shown as an empty text instead of 0,00.
    edit->AllowEmpty = true;
    edit->SetFloatText(0);
    EXPECT_EQ(edit->text(), QString());
    // The integer kind passes over the grid's format, or 12 would read 12,00.
    edit->DataType()->SetKind(deInteger);
    edit->SetFloatText(12);
    EXPECT_EQ(edit->text(), QStringLiteral("12"));
}

} // namespace

namespace {

TEST_F(GridFixture, TypingIntoTheGridOpensTheEditor)
{
    Make();
    Editing();
    grid->SetCol(3);
    grid->SetEditorMode(false);
    // The editor must be closed and the focus back on the grid, otherwise the key would simply go
    // into an open editor.
    ASSERT_EQ(grid->InplaceCol(), -1);
    ASSERT_TRUE(grid->hasFocus());
    TypeText(grid, QStringLiteral("7"));
    EXPECT_EQ(grid->InplaceCol(), 3);
    // The character that opens the editor must not be lost: it arrives in the editor and, while
    // that is still open, in the model.
    EXPECT_EQ(model.Cells(3, 1), QStringLiteral("7"));
    // F2 opens the editor again after it was closed.
    grid->SetEditorMode(false);
    KeyClick(grid, Qt::Key_F2);
    EXPECT_EQ(grid->InplaceCol(), 3);
    // The cell holds one character, so position 1 puts the cursor behind the text, ready to go on
    // typing.
    EXPECT_EQ(grid->ChoiceEdit()->cursorPosition(), 1);
}

TEST(LineModelViewTest, LineOperationsOfTheModelMoveTheView)
{
    TDataGridModel model;
    model.Columns().Clear();
    for (const char* f : {"TColumn-1", "Pos.", "Stueck", "Bezeichnung1"})
        model.Columns().Add()->SetFieldName(QString::fromLatin1(f));
    model.DataGridOptions = dgoAppendRow | dgoInsertRow | dgoDeleteRow;
    // Row 0 holds the titles and rows 1 to 39 the lines. Each line's text is its own row number,
    // so any shift can be read from the cells.
    model.SetRowCount(40);
    for (int r = 1; r < 40; ++r)
        model.SetCells(3, r, QString::number(r));
    TestGrid grid;
    grid.SetModel(&model);
    ShowOffscreen(&grid, QSize(300, 200));
    grid.SetOptions(model.Options() | goEditing);
    model.FocusCell(3, 35);
    EXPECT_EQ(grid.Row(), 35);
    EXPECT_GT(grid.TopRow(), 1);   // scrolled to show it
    EXPECT_FALSE(grid.CellRect(3, 35).isNull());
    model.InsertLine(35, false);
    EXPECT_EQ(grid.Row(), 35);
    // The new line takes row 35 and pushes the old one to 36, while the view stays at 35. Deleting
    // row 36 then brings the count from 41 back to 40.
    EXPECT_EQ(model.Cells(3, 36), QStringLiteral("35"));
    model.DeleteLine(36, false);
    EXPECT_EQ(grid.Row(), 35);
    EXPECT_EQ(model.RowCount(), 40);
    model.ClearLines();
    EXPECT_EQ(grid.Row(), 1);
    // The view was scrolled down to row 35, so clearing has to reset the top row and the bar along
    // with the current row.
    EXPECT_EQ(grid.TopRow(), 1);
    EXPECT_EQ(grid.verticalScrollBar()->maximum(), 0);
}

// The line grid's in-place editor over a line that goes (a cut line) and over an amount
// typed key by key: the editor follows the line that moved up, and the amount is checked
// only when the cell's value is taken.
TEST(LineGridEditing, EditorAfterARemovedLineAndAmountsCheckedWhenTaken)
{
    TDataGridModel model;
    model.Columns().Clear();
    const struct {
        const char* field;
        TColumnFormat format;
        bool readOnly;
    } columns[] = {{"TColumn-1", cfString, false}, {"Stueck", cfNumber, false}, {"Bezeichnung1", cfString, false},
                   {"Einzelbetrag", cfNumber, false}, {"SummeBetrag", cfNumber, true}};
    for (const auto& c : columns) {
        TColumn* column = model.Columns().Add();
        column->SetFieldName(QString::fromLatin1(c.field));
        column->SetFormat(c.format);
        column->SetReadOnly(c.readOnly);
    }
    model.Columns()[1]->NumericKind = deFloat;
    model.SetDefaultRowHeight(20);
    model.SetRowCount(4);
    for (int i = 0; i < model.Columns().Count(); ++i)
        model.Columns()[i]->SetWidth(i == 0 ? 12 : 90);
    model.DataGridOptions = dgoAppendRow | dgoInsertRow | dgoDeleteRow;
    const QStringList names{"eins", "zwei", "drei"};
    for (int r = 1; r <= 3; ++r)
        model.SetFieldCell("Bezeichnung1", r, names[r - 1]);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* grid = new TDataGrid(&window);
    layout->addWidget(grid);
    grid->SetGridModel(&model);
    grid->SetOptions(model.Options() | goEditing);
    ShowOffscreen(&window, QSize(520, 200));
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window, widgetkit::kStateWaitMs);
    QStringList boxes;
    // The hook records each message and answers at once, so no real box stops the test.
    SetMessageBoxHook([&](const TMessageBoxRequest& r) {
        boxes << r.text;
        return TMessageBoxAnswer{};
    });
    const auto click = [&](int col, int row) {
        PointerClick(grid->viewport(), grid->CellRect(col, row).center(), Qt::LeftButton, 50);
        ProcessEvents();
    };
    const auto key = [&](Qt::Key k) {
        KeyClick(QApplication::focusWidget(), k);
        ProcessEvents();
    };
    // The cast yields null when the editor is no line edit, and the result is then an empty text
    // rather than a crash.
    const auto editorText = [&] {
        auto* edit = qobject_cast<QLineEdit*>(grid->Editor());
        return edit ? edit->text() : QString();
    };

    // Counts the visible editors, since Editor() names just one and would not reveal another left
    // on screen.
    const auto shownEditors = [&] {
        int shown = 0;
        for (QWidget* w : std::initializer_list<QWidget*>{grid->ChoiceEdit(), grid->FloatEdit(), grid->GridEdit(),
                                                          grid->ComboEdit(), grid->SecondEdit()})
            shown += w->isVisible();
        return shown;
    };

    // the line under an open editor is removed (as a cut does), then Down
    click(2, 1);
    ASSERT_EQ(editorText(), "eins");
    model.RemoveLine(1, true);
    EXPECT_EQ(editorText(), "zwei");
    key(Qt::Key_Down);
    EXPECT_EQ(model.FieldCell("Bezeichnung1", 1), "zwei");
    EXPECT_EQ(model.FieldCell("Bezeichnung1", 2), "drei");
    // a text line's editor in "Summe" goes with its line: one editor, the number line's
    model.SetCells(0, 1, QStringLiteral("-"));
    click(4, 1);
    ASSERT_EQ(grid->Editor(), grid->ChoiceEdit());
    // The line moving up needs the float edit instead of the choice edit, so the grid has to swap
    // editors, hide the old one and carry the focus over.
    model.RemoveLine(1, true);
    EXPECT_EQ(grid->Editor(), grid->FloatEdit());
    EXPECT_EQ(shownEditors(), 1);
    EXPECT_EQ(QApplication::focusWidget(), grid->Editor());
    // Two lines have been removed by now; the row count is set back for the next part.
    model.SetRowCount(4);

    // a price typed key by key on a huge quantity
    model.SetFieldCell("Einzelbetrag", 1, "1,22");
    // With this quantity 1,22 gives about 1.2e13, but 237,88 about 2.4e15. The new price is
    // therefore refused because of the quantity, not for its own size.
    model.SetFieldCell("Stueck", 1, "9999999999999");
    click(3, 1);
    QString typed;
    for (QChar ch : QStringLiteral("237,88")) {
        typed += ch;
        TypeText(QApplication::focusWidget(), QString(ch));
        ProcessEvents();
        // No box may appear between two keys, and text and focus must survive each of them. A
        // check per key would interrupt the typing halfway.
        EXPECT_TRUE(boxes.isEmpty()) << "at " << typed.toStdString();
        EXPECT_EQ(editorText(), typed);
        EXPECT_EQ(QApplication::focusWidget(), grid->Editor());
    }
    key(Qt::Key_Return);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("außerhalb des möglichen Bereichs")) << boxes[0].toStdString();
    // Return takes the value and triggers the single message; the refused amount leaves the old
    // price in the cell.
    EXPECT_EQ(model.FieldCell("Einzelbetrag", 1), "1,22");
    // The hook refers to the local list of messages, so it has to be removed before the test
    // returns.
    SetMessageBoxHook({});
}

} // namespace
