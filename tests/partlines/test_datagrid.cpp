// Tests of the line grid's editing: editors per line and format, Enter and line operations, paint.
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

#include "partlines/datagrid.h"
#include "platform/colors.h"
#include "partlines/inplaceeditors.h"
#include "support/widgetkit.h"
#include "support/waits.h"

using namespace widgetkit;

namespace {

// One row of the table below. SetUp turns it into a grid column: field serves as both the field
// name and the title caption, and width is applied in a second pass.
struct ColumnSpec {
    const char* field;
    int width;
    TColumnFormat format;
    Qt::Alignment align;
    bool readOnly;
};

// The part-list editor's columns: code, position, quantity, unit, texts, prices.
const ColumnSpec kColumns[] = {
    {"TColumn-1", 22, cfString, Qt::AlignLeft, false},
    {"Pos.", 40, cfString, Qt::AlignLeft, true},
    {"Stueck", 60, cfNumber, Qt::AlignRight, false},
    {"Einheit", 50, cfcombo, Qt::AlignLeft, false},
    {"Bezeichnung1", 160, cfString, Qt::AlignLeft, false},
    {"ID_Artikel", 15, cfString, Qt::AlignLeft, false},
    {"Artikelnummer", 80, cfdblocate, Qt::AlignLeft, false},
    {"Einzelbetrag", 70, cfNumber, Qt::AlignRight, false},
    {"SummeBetrag", 70, cfNumber, Qt::AlignHCenter, true},
};
// Indexes into kColumns, so they must move together with the table's order. Column 0 is the line
// code and 1 is "Pos."; neither has a name here, and tests write the plain numbers.
constexpr int kStueck = 2, kEinheit = 3, kBez = 4, kIdArtikel = 5, kArtNr = 6, kEinzel = 7, kSumme = 8;

// The model is declared before window, so it is destroyed after it: the grid, a child of window,
// goes first while the model it was given still exists. The raw grid pointer owns nothing.
struct DataGridFixture : ::testing::Test {
    TDataGridModel model;
    std::unique_ptr<QWidget> window;
    TDataGrid* grid = nullptr;

    // Runs before each test and leaves a visible, focused grid with nine columns and three empty
    // lines, in a state where keys reach it as they would from a user.
    void SetUp() override
    {
        // A new model already has default columns. Without clearing them the added ones would
        // start at a higher index and the constants above would point at the wrong columns.
        model.Columns().Clear();
        for (const ColumnSpec& s : kColumns) {
            TColumn* c = model.Columns().Add();
            c->SetFieldName(QString::fromLatin1(s.field));
            c->SetFormat(s.format);
            c->SetAlignment(s.align);
            c->SetReadOnly(s.readOnly);
            c->Title().SetCaption(QString::fromLatin1(s.field));
        }
        model.Columns()[kEinheit]->PickList() = QStringList{"Stk", "Karton"};
        model.SetDefaultRowHeight(19);
        model.SetRowCount(4);
        for (int i = 0; i < int(std::size(kColumns)); ++i)
            model.Columns()[i]->SetWidth(kColumns[i].width);
        // All three line operations are allowed by default. A test that wants one refused has to
        // take its option away.
        model.DataGridOptions = dgoAppendRow | dgoInsertRow | dgoDeleteRow;
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        // Without margins the grid fills the 700-pixel window. The columns need 567 pixels
        // (22+40+60+50+160+15+80+70+70) plus grid lines, which leaves bare ground on the right for
        // the paint tests.
        layout->setContentsMargins(0, 0, 0, 0);
        grid = new TDataGrid(window.get());
        layout->addWidget(grid);
        grid->SetGridModel(&model);
        grid->SetOptions(model.Options() | goEditing | goColSizing | goRowSizing);
        ShowOffscreen(window.get(), QSize(700, 400));
        // Keyboard focus needs an active window. The result of the wait that follows is dropped,
        // so a platform that does not report activation in time does not end the set-up.
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window.get(), widgetkit::kStateWaitMs);
        grid->setFocus(Qt::OtherFocusReason);
        ProcessEvents();
    }
    // Sends the key to whatever has the focus, which may be a cell editor and not the grid, as
    // real typing would. The grid is the fallback when nothing is focused. Events are processed
    // afterwards so that queued moves are done before the test looks.
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : grid;
        QTest::keyClick(target, Qt::Key(key), mods);
        ProcessEvents();
    }
    // Sets the current cell directly, without the column skipping of the arrow keys. Go(kSumme, 1)
    // therefore reaches the read-only column that Right from Einzelbetrag does not enter.
    void Go(int col, int row)
    {
        grid->FocusCell(false, col, row, true);
        ProcessEvents();
    }
    // The grid once it has settled: a paint may queue row heights that the next turn of the
    // event loop applies, later on a loaded machine.
    QImage Grab()
    {
        ProcessEvents();
        QImage image = grid->viewport()->grab().toImage();
        // Two equal images in a row count as settled, so an idle grid costs two grabs. The bound
        // of 20 keeps a grid that changes on every paint from hanging the test; the last image is
        // returned then.
        for (int i = 0; i < 20; ++i) {
            ProcessEvents();
            QImage again = grid->viewport()->grab().toImage();
            if (again == image)
                break;
            image = std::move(again);
        }
        return image;
    }
    // Compares exact RGB values, so blended pixels at the edge of a letter do not count, and a
    // single full match is enough. The rectangle has to lie inside the image; an empty one gives
    // false.
    bool HasColor(const QImage& img, const QRect& r, QColor c)
    {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (img.pixelColor(x, y).rgb() == c.rgb())
                    return true;
        return false;
    }
};

// The column's format picks the editor, but the line code can overrule it: the numeric Stueck
// column gets the float editor on an ordinary line and the choice editor on a "t" line.
TEST_F(DataGridFixture, EditorFollowsLineCodeAndFormat)
{
    struct Case {
        const char* code;
        int col;
        const char* editorClass;
        const char* hint;
    } cases[] = {
        {"", kStueck, "TI_InplaceFloatEdit", "Numerische Daten"},
        {"t", kStueck, "TI_InplaceChoiceEdit", "Beliebige Daten"},
        {"", kEinheit, "TI_InplaceComboEdit", "F2"},
        {"", kArtNr, "TI_InplaceGridEdit", "F2 F3"},
        {"", kBez, "TI_InplaceChoiceEdit", "Beliebige Daten"},
        {"-", kEinzel, "TI_InplaceChoiceEdit", "Beliebige Daten"},
    };
    // The first two cases use the same cell and differ only in the code, so the editor must be
    // exchanged without any change of cell.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " / " + std::to_string(c.col));
        // Written before the editor is shown, because the choice of editor depends on the code in
        // column 0 of that row.
        model.SetCells(0, 1, QString::fromLatin1(c.code));
        Go(c.col, 1);
        grid->ShowEditor();
        ProcessEvents();
        ASSERT_NE(grid->Editor(), nullptr);
        // Compares the exact class name. A cast would also accept a derived editor class and hide
        // a wrong choice.
        EXPECT_STREQ(grid->Editor()->metaObject()->className(), c.editorClass);
        EXPECT_EQ(grid->Editor()->toolTip(), QString::fromLatin1(c.hint));
        EXPECT_TRUE(grid->Editor()->isVisible());
    }
    // A read-only column on an ordinary line: read-only editor without hint; on a "-" line editable.
    model.SetCells(0, 1, QString());
    Go(kSumme, 1);
    grid->ShowEditor();
    // The cast goes to the base class because only the ReadOnly flag matters here, not which
    // editor the column gets.
    auto* edit = qobject_cast<TDCCustomEdit*>(grid->Editor());
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->ReadOnly());
    EXPECT_TRUE(edit->toolTip().isEmpty());
    model.SetCells(0, 1, QStringLiteral("-"));
    // Leaves the cell and comes back, so that it is entered anew under the "-" code and not with
    // the editor prepared for the ordinary line.
    Go(kBez, 1);
    Go(kSumme, 1);
    grid->ShowEditor();
    edit = qobject_cast<TDCCustomEdit*>(grid->Editor());
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(edit->ReadOnly());
}

// The mask is written with a point while cell and editor texts use a comma: with "0.00" the cell
// text "1,5" is shown as "1,50", and text that is no number as "0,00".
TEST_F(DataGridFixture, NumericEditTextFollowsEditMask)
{
    model.Columns()[kEinzel]->NumericKind = deFloat;
    model.Columns()[kEinzel]->EditMask = QStringLiteral("0.00");
    // unreadable text only as a loaded list brings it (an edit or code refuses it)
    model.BeginUpdate();
    model.SetFieldCell(QStringLiteral("Einzelbetrag"), 1, QStringLiteral("abc"));
    model.EndUpdate();
    model.SetFieldCell(QStringLiteral("Einzelbetrag"), 2, QStringLiteral("1,5"));
    Go(kEinzel, 1);
    grid->ShowEditor();
    EXPECT_EQ(grid->FloatEdit()->text(), QStringLiteral("0,00"));
    Go(kEinzel, 2);
    grid->ShowEditor();
    EXPECT_EQ(grid->FloatEdit()->text(), QStringLiteral("1,50"));
    // Filled by the call for the current column, which is still Einzelbetrag. It returns the mask
    // as stored, with its point, and not a localised form.
    QString format;
    grid->GetEditorDisplayFormat(format);
    EXPECT_EQ(format, QStringLiteral("0.00"));
}

// Two separate states suppress the editor: an open update on the model, and the paint lock.
TEST_F(DataGridFixture, NoEditorWhileUpdatingOrLocked)
{
    model.BeginUpdate();
    Go(kBez, 2);
    grid->ShowEditor();
    // Passes when any of the three conditions is missing: an editor object may exist from earlier
    // as long as it is not shown in edit mode.
    EXPECT_FALSE(grid->EditorMode() && grid->Editor() && grid->Editor()->isVisible());
    // After this call the current cell is column 1, row 1, and not the cell asked for during the
    // update.
    model.EndUpdate(true);
    ProcessEvents();
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_EQ(grid->Row(), 1);
    model.SetPaintLocked(true);
    // Starts as true so that the check below proves GetCellEditor cleared it itself.
    bool second = false, show = true;
    QWidget* editor = nullptr;
    grid->GetCellEditor(second, editor, show);
    EXPECT_FALSE(show);
    // The lock was set through the model and is released through the grid; both work on one flag,
    // which the last check reads back from the model.
    grid->SetPaintLocked(false);
    EXPECT_FALSE(model.PaintLocked());
}

// Whether a column is a stop depends on its width, its read-only state and the code of the current
// line, so the same key can end in different columns on different lines.
TEST_F(DataGridFixture, EnterLeftRightSkipNarrowAndReadOnlyColumns)
{
    // ID_Artikel is 15 pixels wide: skipped both ways.
    Go(kBez, 1);
    // From column 4 the next one is 5, only 15 pixels wide, so the move ends at 6. Left takes the
    // same step back, and Enter moves like Right.
    Key(Qt::Key_Right);
    EXPECT_EQ(grid->Col(), kArtNr);
    Key(Qt::Key_Left);
    EXPECT_EQ(grid->Col(), kBez);
    Go(kBez, 1);
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->Col(), kArtNr);
    // SummeBetrag is read only: Enter from Einzelbetrag ends the line, inserting a line below.
    Go(kEinzel, 1);
    Key(Qt::Key_Right);
    EXPECT_EQ(grid->Col(), kEinzel);
    // A "-" code makes SummeBetrag editable on this line, so Right, which stayed at Einzelbetrag
    // just before, now goes on to it.
    model.SetCells(0, 1, QStringLiteral("-"));
    Go(kEinzel, 1);
    Key(Qt::Key_Right);
    EXPECT_EQ(grid->Col(), kSumme);
    // End: the last enterable column.
    model.SetCells(0, 2, QString());
    // Row 2 has no code, so SummeBetrag is read-only there and End stops one column before it.
    Go(kStueck, 2);
    Key(Qt::Key_End);
    EXPECT_EQ(grid->Col(), kEinzel);
}

// Enter in the last enterable column means end of line. What follows depends on the row: insert
// below when more lines exist, append when it is the last.
TEST_F(DataGridFixture, EnterAtLineEndRunsLineOperations)
{
    // Taken before any key, so the later counts are relative to it: 4 at the start, then 5, 6 and
    // 7.
    const int rows = model.RowCount();
    model.SetFieldCell(QStringLiteral("Bezeichnung1"), 1, QStringLiteral("eins"));
    model.SetFieldCell(QStringLiteral("Bezeichnung1"), 2, QStringLiteral("zwei"));
    // Enter at the end of a line that is not the last: a new line below, column 1.
    Go(kEinzel, 1);
    Key(Qt::Key_Return);
    EXPECT_EQ(model.RowCount(), rows + 1);
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_TRUE(model.FieldCell(QStringLiteral("Bezeichnung1"), 2).isEmpty());
    // "zwei" stood in row 2. The new line took that row and pushed it down by one.
    EXPECT_EQ(model.FieldCell(QStringLiteral("Bezeichnung1"), 3), QStringLiteral("zwei"));
    // Enter at the end of the last line appends and lands on the first enterable column.
    Go(kEinzel, model.RowCount() - 1);
    Key(Qt::Key_Return);
    EXPECT_EQ(model.RowCount(), rows + 2);
    EXPECT_EQ(grid->Row(), model.RowCount() - 1);
    // An appended line starts at Stueck, while the inserted one above started at column 1, the
    // read-only "Pos.".
    EXPECT_EQ(grid->Col(), kStueck);
    // Down on the last line appends too.
    Key(Qt::Key_Down);
    EXPECT_EQ(model.RowCount(), rows + 3);
    EXPECT_EQ(grid->Row(), model.RowCount() - 1);
}

// The model still has all three line options set, so it is the grid's read-only state alone that
// blocks them.
TEST_F(DataGridFixture, ReadOnlyGridRunsNoLineOperations)
{
    grid->SetReadOnly(true);
    const int rows = model.RowCount();
    // Row 3 is the last line, where Enter would otherwise append. In a read-only grid it wraps to
    // the first cell.
    Go(kEinzel, rows - 1);
    Key(Qt::Key_Return);
    EXPECT_EQ(model.RowCount(), rows);
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_EQ(grid->Row(), 1);
    Key(Qt::Key_Insert, Qt::ControlModifier);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(model.RowCount(), rows);
}

// The same key is pressed before and after dgoDeleteRow is added, so only the option can explain
// the difference.
TEST_F(DataGridFixture, CtrlDeleteNeedsTheOption)
{
    // Leaves a single line. Deleting it empties the line and does not remove it, which is why the
    // count is still 2 afterwards.
    model.SetRowCount(2);
    model.SetFieldCell(QStringLiteral("Bezeichnung1"), 1, QStringLiteral("eins"));
    model.DataGridOptions = dgoAppendRow | dgoInsertRow;
    Go(kBez, 1);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(model.FieldCell(QStringLiteral("Bezeichnung1"), 1), QStringLiteral("eins"));
    model.DataGridOptions |= dgoDeleteRow;
    // Key sends to the focused widget. This puts the focus back on the grid, so that an editor
    // does not receive Ctrl+Delete as text editing.
    grid->setFocus();
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(model.RowCount(), 2);
    EXPECT_TRUE(model.FieldCell(QStringLiteral("Bezeichnung1"), 1).isEmpty());
    // Ctrl+Insert inserts at the current line.
    model.SetFieldCell(QStringLiteral("Bezeichnung1"), 1, QStringLiteral("eins"));
    grid->setFocus();
    Key(Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(model.RowCount(), 3);
    EXPECT_EQ(model.FieldCell(QStringLiteral("Bezeichnung1"), 2), QStringLiteral("eins"));
}

// Marks are read by their position in the code: "*h" paints the code cell green, a "j" in fourth
// place paints it yellow, and a "t" line draws its text in red.
TEST_F(DataGridFixture, CodeColumnMarksAndLineColours)
{
    model.SetCells(0, 1, QStringLiteral("*h"));
    // The two blanks hold the second and third places. Without them the "j" would stand in another
    // position.
    model.SetCells(0, 2, QStringLiteral("*  j"));
    model.SetCells(0, 3, QStringLiteral("t"));
    // HasColor needs at least one unmixed pixel, and eight wide letters give plenty of strokes to
    // find one in.
    model.SetFieldCell(QStringLiteral("Bezeichnung1"), 3, QStringLiteral("WWWWWWWW"));
    Go(kStueck, 1);
    const QImage img = Grab();
    const QRect c1 = grid->CellRect(0, 1), c2 = grid->CellRect(0, 2);
    // Sampled two pixels in from the corner, clear of the cell's edge and of letters further in.
    EXPECT_EQ(img.pixelColor(c1.left() + 2, c1.top() + 2).rgb(), QColor(Qt::green).rgb());
    EXPECT_EQ(img.pixelColor(c2.left() + 2, c2.top() + 2).rgb(), QColor(Qt::yellow).rgb());
    EXPECT_TRUE(HasColor(img, grid->CellRect(kBez, 3), Qt::red));
    EXPECT_FALSE(HasColor(img, grid->CellRect(kBez, 2), Qt::red));
}

// Numbers in a centred column are drawn like those in a right-aligned one, whereas titles follow
// their own alignment.
TEST_F(DataGridFixture, RightAndCentreCellsAlikeTitlesDiffer)
{
    // Einzelbetrag (right) and SummeBetrag (centre) are both 70 pixels wide.
    model.SetFieldCell(QStringLiteral("Einzelbetrag"), 2, QStringLiteral("12,50"));
    model.SetFieldCell(QStringLiteral("SummeBetrag"), 2, QStringLiteral("12,50"));
    // Both titles get the same caption, so that a difference between their images can only come
    // from the alignment.
    model.Columns()[kEinzel]->Title().SetCaption(QStringLiteral("Betrag"));
    model.Columns()[kSumme]->Title().SetCaption(QStringLiteral("Betrag"));
    model.Columns()[kEinzel]->Title().SetAlignment(Qt::AlignRight);
    model.Columns()[kSumme]->Title().SetAlignment(Qt::AlignHCenter);
    // Keeps the focus cell and its marking out of row 2, where the two number cells are compared.
    Go(1, 1);
    grid->InvalidateGrid();
    const QImage img = Grab();
    EXPECT_EQ(img.copy(grid->CellRect(kEinzel, 2)), img.copy(grid->CellRect(kSumme, 2)));
    EXPECT_NE(img.copy(grid->CellRect(kEinzel, 0)), img.copy(grid->CellRect(kSumme, 0)));
}

// Prices as a loaded list brings them, too long for the 70-pixel column: they show "#" across
// the cell, never a number cut short (two different long prices look the same); one that
// fits shows whole.
TEST_F(DataGridFixture, NumbersTooLongForTheCellShowHashesNotACutNumber)
{
    // The reference price that fits. The two long ones have 16 characters each, which leaves less
    // than 5 of the 70 pixels for a character.
    model.SetFieldCell(QStringLiteral("Einzelbetrag"), 1, QStringLiteral("12,50"));
    model.SetFieldCell(QStringLiteral("Einzelbetrag"), 2, QStringLiteral("1234567890123,45"));
    model.SetFieldCell(QStringLiteral("Einzelbetrag"), 3, QStringLiteral("9876543210987,65"));
    Go(kBez, 1);
    grid->InvalidateGrid();
    const QImage img = Grab();
    const QImage a = img.copy(grid->CellRect(kEinzel, 2)), b = img.copy(grid->CellRect(kEinzel, 3));
    // Needed because two blank cells would be equal as well. The area is inset by two pixels to
    // leave out the edges, and the pixel near the left edge serves as the ground colour.
    EXPECT_TRUE(HasInk(a, a.rect().adjusted(2, 2, -2, -2), a.pixelColor(1, a.height() - 3)));
    EXPECT_EQ(a, b) << "a long price shows digits";
    EXPECT_NE(a, img.copy(grid->CellRect(kEinzel, 1))) << "a price that fits shows no digits";
}

// Row 2 has far too much second-line text, row 1 a short one and row 3 none, so capped, fitted and
// unchanged heights are checked side by side.
TEST_F(DataGridFixture, LongSecondLineIsCappedWithClipMarker)
{
    model.SetUseSecondLine(true);
    model.SetSecondLine(true);
    model.SetMaxSecondHeight(100);
    // A blank after every nine letters gives the text places to wrap; one unbroken word of 2000
    // letters would not test line breaking.
    model.SetCells(-2, 2, QString(2000, QLatin1Char('x')).replace(QRegularExpression("(.{9})"), "\\1 "));
    model.SetCells(-2, 1, QStringLiteral("kurz"));
    Go(kBez, 3);
    // Read before the painting that adjusts heights, so it is the value row 3 has to keep.
    const int plainHeight = model.RowHeights(3);
    grid->InvalidateGrid();
    // Heights are queued during a paint and applied later, and a changed height causes another
    // paint, so several rounds are allowed before they are read.
    for (int i = 0; i < 5; ++i)
        Grab();
    EXPECT_EQ(model.RowHeights(2), 100);
    EXPECT_GT(model.RowHeights(1), 19);
    EXPECT_LT(model.RowHeights(1), 100);
    EXPECT_EQ(model.RowHeights(3), plainHeight);   // no second-line text: kept
    const QImage img = Grab();
    const QRect row = grid->CellRect(1, 2);
    // Spans the full width and 24 pixel rows from 30 above the row's bottom, so the last 7 rows,
    // with the lower edge, are left out.
    const QRect band(0, row.bottom() - 30, grid->viewport()->width(), 24);
    EXPECT_TRUE(HasColor(img, band, QColor(0, 0, 0x80)));
}

// A stored second line keeps its own line ends: each part starts a line of its own.
TEST_F(DataGridFixture, SecondLineBreaksAtItsOwnLineEnds)
{
    model.SetUseSecondLine(true);
    model.SetSecondLine(true);
    model.SetMaxSecondHeight(100);
    model.UpdateSecondLineSpan();
    // The three common line ends. "\r\n" has to count as one break, not two.
    const char* texts[] = {"Messing.\r\nLieferung ab Lager", "Messing.\nLieferung ab Lager",
                           "Messing.\rLieferung ab Lager"};
    for (const char* text : texts) {
        SCOPED_TRACE(QString::fromLatin1(text).toHtmlEscaped().toStdString());
        // Row 1 holds the same words without a break and gives the height of a single text line to
        // compare with.
        model.SetCells(-2, 1, QStringLiteral("Messing. Lieferung ab Lager"));
        model.SetCells(-2, 2, QString::fromLatin1(text));
        Go(kBez, 3);
        grid->InvalidateGrid();
        for (int i = 0; i < 5; ++i)
            Grab();
        const int lineHeight = QFontMetrics(grid->SecondFont).height();
        // Exactly one line more than row 1. A "\r\n" taken as two breaks would add two.
        EXPECT_EQ(model.RowHeights(2), model.RowHeights(1) + lineHeight);
        // the drawn text: one band of ink per line
        const QImage img = Grab();
        // Counts runs of pixel rows that contain a dark pixel (grey below 128). A blank pixel row
        // ends a run, so two lines of text give 2, and tall letters keep a single line from
        // splitting at the dots of an "i".
        auto bands = [&](int row) {
            // Cut to the image, so that no pixel outside it is read when a row reaches beyond the
            // viewport.
            const QRect r = grid->SecondLineRect(row, false) & img.rect();
            int count = 0;
            bool inInk = false;
            for (int y = r.top(); y <= r.bottom(); ++y) {
                bool ink = false;
                for (int x = r.left(); x <= r.right() && !ink; ++x)
                    ink = qGray(img.pixel(x, y)) < 128;
                if (ink && !inInk)
                    ++count;
                inInk = ink;
            }
            return count;
        };
        EXPECT_EQ(bands(1), 1);
        EXPECT_EQ(bands(2), 2);
    }
}

// Requests are queued and merged: two in the same turn of the event loop lead to one call, which
// carries the editor text of the later one.
TEST_F(DataGridFixture, ExternalEditorRequestsAreHandledOnce)
{
    int calls = 0;
    QString text, field;
    QPoint point;
    model.OnExternalDBGridEditor = [&](const QString& t, const QString& f, int, int, QPoint p, auto, db::DataSet*) {
        ++calls;
        text = t;
        field = f;
        point = p;
    };
    // Changes the column from plain text to the format whose editor is the grid edit, since the
    // request below reads that editor's text.
    model.Columns()[kBez]->SetFormat(cfdblocate);
    Go(kBez, 2);
    grid->ShowEditor();
    ASSERT_EQ(grid->Editor(), grid->GridEdit());
    grid->GridEdit()->setText(QStringLiteral("erst"));
    grid->ShowExternalEditor();
    grid->GridEdit()->setText(QStringLiteral("zweit"));
    grid->ShowExternalEditor();
    // Still zero here, because the handler must not run inside ShowExternalEditor but only once
    // events are processed.
    EXPECT_EQ(calls, 0);
    ProcessEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(text, QStringLiteral("zweit"));
    EXPECT_EQ(field, QStringLiteral("Bezeichnung1"));
    const QRect r = grid->CellRect(kBez, 2);
    // The point lies directly below the cell's left corner, in screen coordinates. QRect's
    // bottom() is the last row inside the cell, hence the 1.
    EXPECT_EQ(point, grid->viewport()->mapToGlobal(QPoint(r.left(), r.bottom() + 1)));
}

// The drag text is built from whatever the line has: position and name, the name alone, or a fixed
// text when both are empty.
TEST_F(DataGridFixture, DragTextsAndHiddenColumnOnFocus)
{
    model.SetFieldCell(QStringLiteral("Pos."), 1, QStringLiteral("3"));
    model.SetFieldCell(QStringLiteral("Bezeichnung1"), 1, QStringLiteral("Schraube"));
    EXPECT_EQ(grid->RowDragText(1), QStringLiteral("    Pos.3 Schraube"));
    EXPECT_EQ(grid->RowDragText(2), QStringLiteral("    Verschieben.."));
    model.SetFieldCell(QStringLiteral("Bezeichnung1"), 2, QStringLiteral("Mutter"));
    EXPECT_EQ(grid->RowDragText(2), QStringLiteral("    Mutter"));

    // The current cell is moved and its column hidden while the grid has no focus, so the
    // correction can only come from the focus returning.
    grid->clearFocus();
    ProcessEvents();
    model.SetCurrentCell(kIdArtikel, 1, false);
    model.Columns()[kIdArtikel]->SetWidth(-1);
    grid->setFocus(Qt::OtherFocusReason);
    ProcessEvents();
    EXPECT_EQ(grid->Col(), 1);
}

// No combo list is open here, so even Escape is left to its normal handling.
TEST(DataGridEscape, OnlyAnOpenComboListSwallowsEsc)
{
    EXPECT_FALSE(FilterGridEscapeKey(Qt::Key_Escape));
    EXPECT_FALSE(FilterGridEscapeKey(Qt::Key_Return));
}

}   // namespace

namespace {

// The setting holds a point size and a factor with a decimal comma: "8 1,5" gives fonts of 8 × 1,5
// = 12 points and raises the second-line cap from 60 to 90.
TEST_F(DataGridFixture, AdjustGridScalesFontsRowsAndSecondLines)
{
    model.SetMaxSecondHeight(60);
    // Set explicitly, because the result depends on the resolution and would otherwise vary with
    // the screen.
    grid->SetPixelsPerInch(96);
    grid->SetAdjustGrid(QStringLiteral("8 1,5"));
    EXPECT_EQ(model.Columns()[kBez]->Font().pointSize(), 12);
    EXPECT_EQ(model.Columns()[kBez]->Title().Font().pointSize(), 12);
    EXPECT_EQ(grid->SecondFont.pointSize(), 12);
    EXPECT_EQ(model.MaxSecondHeight(), 90);
    EXPECT_GT(model.DefaultRowHeight(), 0);
    EXPECT_EQ(model.AdjustGrid, QStringLiteral("8 1,5"));

    // At 192 pixels per inch the base size stays (8 × 96 / 192 = 4 < 8) and the second-line cap doubles.
    model.SetMaxSecondHeight(50);
    grid->SetPixelsPerInch(192);
    grid->SetAdjustGrid(QStringLiteral("8 1"));
    EXPECT_EQ(model.Columns()[kBez]->Font().pointSize(), 8);
    EXPECT_EQ(model.MaxSecondHeight(), 100);

    // Garbage changes nothing; a new font name renames and re-applies.
    grid->SetAdjustGrid(QStringLiteral("abc"));
    EXPECT_EQ(model.Columns()[kBez]->Font().pointSize(), 8);
    grid->SetGlobalFontName(QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(model.Columns()[kBez]->Font().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(grid->SecondFont.family(), QStringLiteral("DejaVu Sans"));
}

// What moves, scrolls and pages leave on the screen equals a paint of the whole grid; the space
// beside and below the cells has the grid colour.
TEST_F(DataGridFixture, IncrementalPaintsMatchAFullPaint)
{
    const QColor background = ToQColor(grid->Color);
    const QImage few = Grab();
    // The lower right cell of the four-row grid. Five pixels beyond its right and lower edges
    // there is only ground.
    const QRect last = grid->CellRect(kSumme, 3);
    ASSERT_FALSE(last.isNull());
    EXPECT_EQ(few.pixelColor(last.right() + 5, last.top() + 2).rgb(), background.rgb());
    EXPECT_EQ(few.pixelColor(5, last.bottom() + 5).rgb(), background.rgb());

    // Sixty lines of about 19 pixels need well over 1100 pixels in a 400-pixel window, so the
    // steps below have to scroll.
    model.SetRowCount(61);
    for (int r = 1; r <= 60; ++r) {
        model.SetFieldCell(QStringLiteral("Bezeichnung1"), r, QStringLiteral("Zeile %1").arg(r));
        model.SetFieldCell(QStringLiteral("Einzelbetrag"), r, QStringLiteral("%1,50").arg(r));
        // Every fourth line gets a coloured mark and every line its own number, so a row left in
        // the wrong place after scrolling changes the image.
        model.SetCells(0, r, r % 4 == 0 ? QStringLiteral("*h") : QString());
    }
    Go(kBez, 1);
    struct Step {
        int key;
        int times;
    } steps[] = {{Qt::Key_Down, 25}, {Qt::Key_Up, 3}, {Qt::Key_PageDown, 1}, {Qt::Key_Right, 2},
                 {Qt::Key_Down, 2},  {Qt::Key_PageUp, 1}, {Qt::Key_Up, 30}};
    for (const Step& step : steps) {
        for (int i = 0; i < step.times; ++i)
            Key(step.key);
        SCOPED_TRACE(QTest::toString(Qt::Key(step.key)));
        // Must be taken before InvalidateGrid, since it is the picture the key presses alone left
        // behind.
        const QImage shown = Grab();
        grid->InvalidateGrid();
        const QImage full = Grab();
        ASSERT_EQ(shown.size(), full.size());
        EXPECT_TRUE(shown == full) << "row " << grid->Row() << ", top row " << grid->TopRow();
        // Three pixels from the right edge lies beyond the last column, so scrolling must not have
        // left anything there.
        EXPECT_EQ(full.pixelColor(full.width() - 3, 40).rgb(), background.rgb());
    }
}

}   // namespace
