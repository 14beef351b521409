// Tests of the table grid's input: type-ahead search, keys, marks, mouse, handlers, menus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "editcontrols/dbclippopup.h"
#include "editcontrols/messagewindow.h"
#include "foundation/messagebox.h"
#include "platform/db/dbconnection.h"
#include "platform/db/memtable.h"
#include "platform/db/sqltable.h"
#include "support/widgetkit.h"
#include "support/waits.h"
#include "tablegrids/dbgrid.h"
#include "tablegrids/griddatalink.h"
#include "tablegrids/gridfinders.h"
#include "uikit/formbase.h"

using namespace db;
using dbgrids::TColumn;

namespace {

// Answers every box and keeps what it was asked.
struct Boxes {
    // Texts of the requests in the order they came, so last() is the newest box and size() tells
    // whether an unexpected one appeared.
    QStringList texts;
    // Read at the moment a box is asked, so a test can switch between accepting and cancelling
    // halfway through.
    bool answer = true;
    Boxes()
    {
        // The hook holds this, so the object must stay in place while it is installed. The tests
        // declare Boxes before their grid, which makes the grid go first and leaves the hook in
        // place until then.
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            texts << r.text;
            TMessageBoxAnswer a;
            a.accepted = answer;
            return a;
        });
    }
    // Takes the hook away with the object. Otherwise a box in a later test would call a lambda
    // whose this is gone.
    ~Boxes() { SetMessageBoxHook({}); }
};

// The order is the record order: kNames[i] is record i + 1 and has NR i + 1, and tests rely on
// that index. It is not sorted, since "50% Rabatt" stands after "Adler". The M names part at the
// second and third letter, so "M", "Me" and "Mey" lead to three different records.
const QStringList kNames = {"Adler", "50% Rabatt", "Maier", "Meier", "Meyer", "Müller", "O'Neil", "Schmidt"};

// An offscreen grid on an in-memory table with the eight names and the columns NAME (0) and NR
// (1). The members are destroyed in reverse order, so the grid goes before the source and the
// source before the table it points to; keep this order.
struct SearchGrid {
    MemTable table{QList<FieldDef>{{"NAME", FieldType::String, 30, false}, {"NR", FieldType::Integer, 0, false}}};
    DataSource source{&table};
    TI_DBGrid grid;
    explicit SearchGrid(TDBGridOptions options = kDefaultDBGridOptions)
    {
        // The table must be open before records can be appended to it.
        table.Open();
        int nr = 1;
        for (const QString& n : kNames) {
            table.Append();
            table.Fields(0)->SetAsString(n);
            table.Fields(1)->SetAsInteger(nr);
            ++nr;
            table.Post();
        }
        // The last Post leaves the table on "Schmidt". The tests count on starting at "Adler".
        table.First();
        grid.SetOptions(options);
        grid.AutoSearch = true;
        grid.SetDataSource(&source);
        widgetkit::ShowOffscreen(&grid, QSize(500, 300));
        grid.setFocus();
        widgetkit::ProcessEvents();
        // This is a static member shared by all grids of the process. Without the reset the column
        // searched in an earlier test would still be remembered here.
        TI_CustomDBGrid::LastSearchColumn = -1;
    }
    // Reads the dataset's current record and not what the grid has painted, so it shows where a
    // search or key has moved the data.
    QString Name() { return table.Fields(0)->AsString(); }
    // Gives an empty string both for no balloon and for a balloon without text. Tests that must
    // know whether it is closed ask SearchBalloon() itself.
    QString Balloon() { return grid.SearchBalloon() ? grid.SearchBalloon()->Text() : QString(); }
    // Takes zero-based data positions and gives a point in viewport coordinates. The offsets skip
    // the columns and rows in front of the data: with one of each, Cell(1, 2) is the middle of
    // CellRect(2, 3). The row counts from the first one on the screen.
    QPoint Cell(int dataCol, int dataRow)
    {
        return grid.CellRect(dataCol + grid.IndicatorOffset(), dataRow + grid.TitleOffset()).center();
    }
    // Titles are grid row 0, so this only makes sense while the options show a title row.
    QPoint Title(int dataCol) { return grid.CellRect(dataCol + grid.IndicatorOffset(), 0).center(); }
};

} // namespace

// Follows one search text as it grows and shrinks, and the ways a search ends: the last character
// deleted, a character without text, Esc and the timer.
TEST(DBGridSearch, TypingLocatesAndShowsTheText)
{
    SearchGrid g;
    widgetkit::TypeText(&g.grid, "M");
    EXPECT_EQ(g.Name(), "Maier");
    EXPECT_EQ(g.Balloon(), "M");
    // The characters add up to one search text, so this looks for "Me" and not for a name starting
    // with "e".
    widgetkit::TypeText(&g.grid, "e");
    EXPECT_EQ(g.Name(), "Meier");
    widgetkit::TypeText(&g.grid, "y");
    EXPECT_EQ(g.Name(), "Meyer");
    EXPECT_EQ(g.Balloon(), "Mey");
    ASSERT_TRUE(g.grid.SearchBalloon());
    EXPECT_TRUE(g.grid.SearchBalloon()->isVisible());
    EXPECT_TRUE(g.grid.SearchTimerActive());
    // left at the cell's middle, 17 px below its top
    const QRect cell = g.grid.CellRect(g.grid.Col(), g.grid.Row());
    // The anchor is held in screen coordinates, so the point in the cell has to be mapped from the
    // viewport before comparing.
    EXPECT_EQ(g.grid.SearchBalloon()->AnchorRect.topLeft(),
              g.grid.viewport()->mapToGlobal(QPoint(cell.left() + cell.width() / 2, cell.top() + 17)));

    widgetkit::KeyClick(&g.grid, Qt::Key_Backspace);
    EXPECT_EQ(g.Balloon(), "Me");
    // The text goes from "Me" to "M" and then to nothing. An empty search text closes the balloon
    // instead of leaving it blank.
    widgetkit::KeyClick(&g.grid, Qt::Key_Backspace);
    widgetkit::KeyClick(&g.grid, Qt::Key_Backspace);
    EXPECT_FALSE(g.grid.SearchBalloon());

    // characters 33 to 41 give no text: the search ends
    widgetkit::TypeText(&g.grid, "S");
    EXPECT_EQ(g.Name(), "Schmidt");
    EXPECT_EQ(g.Balloon(), "S");
    // The code of "(" is 40, inside the range named above.
    widgetkit::TypeText(&g.grid, "(");
    EXPECT_FALSE(g.grid.SearchBalloon());
    // Esc closes
    widgetkit::TypeText(&g.grid, "S");
    widgetkit::KeyClick(&g.grid, Qt::Key_Escape);
    EXPECT_FALSE(g.grid.SearchBalloon());

    // quotes, percent signs are plain characters
    for (const QString& text : {QStringLiteral("50%"), QStringLiteral("O'Neil")}) {
        // Back to "Adler", which matches neither text, so the expected record can only be reached
        // by the typing.
        g.table.First();
        widgetkit::TypeText(&g.grid, text);
        EXPECT_EQ(g.Name(), text == "50%" ? "50% Rabatt" : "O'Neil");
        widgetkit::KeyClick(&g.grid, Qt::Key_Escape);
    }

    // the timer closes the balloon
    g.grid.SearchBalloonDelay = 30;
    widgetkit::TypeText(&g.grid, "A");
    EXPECT_EQ(g.Name(), "Adler");
    // The wait runs the event loop, without which the timer could not fire. It returns as soon as
    // the balloon is gone; the constant is only the upper limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !g.grid.SearchBalloon(); }, widgetkit::kStateWaitMs));
}

// Covers what is done to the input before it is searched, how a change of column restarts the
// text, and what Ctrl+V takes from the clipboard.
TEST(DBGridSearch, ConversionsColumnsAndClipboard)
{
    SearchGrid g;
    g.grid.FirstCharUpperAdress = true;
    widgetkit::TypeText(&g.grid, "m");
    EXPECT_EQ(g.Name(), "Maier");
    widgetkit::KeyClick(&g.grid, Qt::Key_Escape);

    // an integer column: "1x" is no integer, the record stays where "1" put it
    widgetkit::KeyClick(&g.grid, Qt::Key_Right);
    ASSERT_EQ(g.grid.SelectedIndex(), 1);
    // Starts from NR 8, so that finding 1 has to move the record back to "Adler".
    g.table.Last();
    widgetkit::TypeText(&g.grid, "1");
    EXPECT_EQ(g.Name(), "Adler");
    widgetkit::TypeText(&g.grid, "x");
    EXPECT_EQ(g.Name(), "Adler");
    // The balloon keeps what was typed even though it matches nothing, so the user can see and
    // correct it.
    EXPECT_EQ(g.Balloon(), "1x");

    // typing in another column closes the old balloon and starts anew
    widgetkit::KeyClick(&g.grid, Qt::Key_Left);
    widgetkit::TypeText(&g.grid, "S");
    // The text is "S" and not "1xS": the characters typed in the NR column are dropped with the
    // old balloon.
    EXPECT_EQ(g.Balloon(), "S");
    widgetkit::KeyClick(&g.grid, Qt::Key_Escape);

    // Ctrl+V searches the first 20 characters of the trimmed clipboard; Ctrl+C and Ctrl+A do not search
    QGuiApplication::clipboard()->setText("  Schraube M4 verzinkt DIN 933  ");
    g.table.First();
    widgetkit::KeyClick(&g.grid, Qt::Key_C, Qt::ControlModifier);
    widgetkit::KeyClick(&g.grid, Qt::Key_A, Qt::ControlModifier);
    // Neither shortcut may be taken for the letter C or A; an open balloon here would mean it had
    // been.
    EXPECT_FALSE(g.grid.SearchBalloon());
    widgetkit::KeyClick(&g.grid, Qt::Key_V, Qt::ControlModifier);
    // The two leading blanks are trimmed first and then 20 characters are taken: 8 + 1 + 2 + 1 + 8
    // ends exactly after "verzinkt". No name matches, yet the text is shown.
    EXPECT_EQ(g.Balloon(), "Schraube M4 verzinkt");
    widgetkit::KeyClick(&g.grid, Qt::Key_Escape);

    // bad input: control characters and a huge clipboard
    QGuiApplication::clipboard()->setText(QString(10000, QLatin1Char('x')) + QChar(1));
    widgetkit::KeyClick(&g.grid, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(g.Balloon().size(), 20);
    // a control character gives no text and ends the search
    g.grid.IncrementalSearch(QChar(3));
    EXPECT_FALSE(g.grid.SearchBalloon());
}

// Walks the keyboard through records and columns, then the wheel, and ends with Ctrl+Del both
// refused and accepted.
TEST(DBGridKeys, RecordsColumnsAndDelete)
{
    Boxes boxes;
    SearchGrid g;
    // With the search off, the keys are tested for their movement alone.
    g.grid.AutoSearch = false;
    g.table.Last();
    // Down on the last record appends a new one.
    widgetkit::KeyClick(&g.grid, Qt::Key_Down);
    EXPECT_EQ(g.table.State(), DataSetState::Insert);
    // Leaving the appended record unchanged throws it away, so the table is back in Browse with
    // eight records.
    widgetkit::KeyClick(&g.grid, Qt::Key_Up);
    EXPECT_EQ(g.table.State(), DataSetState::Browse);
    EXPECT_EQ(g.table.RecordCount(), kNames.size());

    widgetkit::KeyClick(&g.grid, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(g.Name(), "Adler");
    widgetkit::KeyClick(&g.grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(g.Name(), "Schmidt");
    widgetkit::KeyClick(&g.grid, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(g.grid.SelectedIndex(), 1);
    widgetkit::KeyClick(&g.grid, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(g.grid.SelectedIndex(), 0);
    // Tab beyond the last column goes to the first of the next record
    g.table.First();
    // From column 0 of "Adler" the first Tab goes to column 1 and the second wraps to column 0 of
    // the next record. Shift+Tab then takes the same step backwards.
    widgetkit::KeyClick(&g.grid, Qt::Key_Tab);
    widgetkit::KeyClick(&g.grid, Qt::Key_Tab);
    EXPECT_EQ(g.grid.SelectedIndex(), 0);
    EXPECT_EQ(g.Name(), "50% Rabatt");
    widgetkit::KeyClick(&g.grid, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(g.grid.SelectedIndex(), 1);
    EXPECT_EQ(g.Name(), "Adler");

    // the wheel: a step per 120 units, smaller deltas summed
    g.table.First();
    // Half a step is kept and not lost: -60 moves nothing, the second -60 completes -120 and moves
    // one record down.
    widgetkit::Wheel(g.grid.viewport(), -60);
    EXPECT_EQ(g.Name(), "Adler");
    widgetkit::Wheel(g.grid.viewport(), -60);
    EXPECT_EQ(g.Name(), "50% Rabatt");
    widgetkit::Wheel(g.grid.viewport(), 120);
    EXPECT_EQ(g.Name(), "Adler");

    // Ctrl+Del with one record: the question, Cancel keeps it
    boxes.answer = false;
    widgetkit::KeyClick(&g.grid, Qt::Key_Delete, Qt::ControlModifier);
    // A count of exactly one also shows that none of the steps before asked anything.
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(boxes.texts.last(), "Datensatz löschen?");
    EXPECT_EQ(g.table.RecordCount(), kNames.size());
    boxes.answer = true;
    widgetkit::KeyClick(&g.grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(g.table.RecordCount(), kNames.size() - 1);
    // The count alone would not tell which record went; the current one was "Adler".
    EXPECT_FALSE(g.table.Locate("NAME", "Adler"));
}

// Marks can be set by clicking rows (dgMultiSelect) or by clicking a marker column (dgMarker). The
// first block tests the former, the rest the latter with its pop-up and the deletion of all marked
// records.
TEST(DBGridMarks, ClicksPopupAndDelete)
{
    Boxes boxes;
    {
        SearchGrid g(kDefaultDBGridOptions | Opt(dgMultiSelect));
        g.grid.AutoSearch = false;
        int n = 0;
        // Only the second call changes the text. The other marks keep the caption handed in, which
        // is why "Merker" surrounds "Zweiter" below.
        g.grid.OnGetBookMarkString = [&](QString& text) {
            if (++n == 2)
                text = "Zweiter";
        };
        // a plain click leaves one mark, Ctrl+click toggles
        widgetkit::MouseClick(g.grid.viewport(), g.Cell(0, 1));
        EXPECT_EQ(g.grid.SelectedRows()->Count(), 1);
        EXPECT_EQ(g.Name(), "50% Rabatt");
        QTest::mouseClick(g.grid.viewport(), Qt::LeftButton, Qt::ControlModifier, g.Cell(0, 2));
        QTest::mouseClick(g.grid.viewport(), Qt::LeftButton, Qt::ControlModifier, g.Cell(0, 3));
        EXPECT_EQ(g.grid.SelectedRows()->Count(), 3);
        EXPECT_EQ(g.grid.SelectedRows()->Captions(), QStringList({"Merker", "Zweiter", "Merker"}));
        // The second Ctrl+click on the same row takes its mark away, so three become two. The
        // plain click after it drops those two and marks only its own row.
        QTest::mouseClick(g.grid.viewport(), Qt::LeftButton, Qt::ControlModifier, g.Cell(0, 3));
        EXPECT_EQ(g.grid.SelectedRows()->Count(), 2);
        widgetkit::MouseClick(g.grid.viewport(), g.Cell(0, 4));
        EXPECT_EQ(g.grid.SelectedRows()->Count(), 1);
        // Up and Down clear the marks
        widgetkit::KeyClick(&g.grid, Qt::Key_Up);
        EXPECT_EQ(g.grid.SelectedRows()->Count(), 0);
    }

    SearchGrid g(kDefaultDBGridOptions | Opt(dgMarker));
    g.grid.AutoSearch = false;
    // The marker column is the last one in front of the data columns.
    const int markerCol = g.grid.IndicatorOffset() - 1;
    for (int row : {1, 2, 3})
        widgetkit::MouseClick(g.grid.viewport(), g.grid.CellRect(markerCol, row + g.grid.TitleOffset()).center());
    // Plain clicks in the marker column add up, unlike plain clicks on data cells with
    // dgMultiSelect, where the last one replaces the others. The marked records are "50% Rabatt",
    // "Maier" and "Meier".
    ASSERT_EQ(g.grid.SelectedRows()->Count(), 3);

    // the marks pop-up: the captions, entry 2 goes to the second mark, entry 0 clears
    bool clipButton = false;
    g.grid.OnClipButtonClick = [&](QObject*) { clipButton = true; };
    widgetkit::MouseClick(g.grid.viewport(), g.grid.CellRect(0, 0).center());
    ASSERT_TRUE(g.grid.ClipPopupOpen);
    ASSERT_TRUE(g.grid.MarksPopup());
    // Three marks plus entry 0, which clears them. The marks therefore count from 1 in MarkChosen.
    EXPECT_EQ(g.grid.MarksPopup()->Buttons()->Count(), 4);
    // Moves away from the marked records, so that arriving at "Maier", the second mark, must be
    // the work of MarkChosen.
    g.table.First();
    g.grid.MarkChosen(2);
    EXPECT_FALSE(g.grid.ClipPopupOpen);
    EXPECT_TRUE(clipButton);
    EXPECT_EQ(g.Name(), "Maier");
    // Esc closes an open pop-up and nothing else happens
    widgetkit::MouseClick(g.grid.viewport(), g.grid.CellRect(0, 0).center());
    ASSERT_TRUE(g.grid.ClipPopupOpen);
    widgetkit::KeyClick(&g.grid, Qt::Key_Escape);
    EXPECT_FALSE(g.grid.ClipPopupOpen);
    // Esc goes to the pop-up alone; the marks are still there for the deletion further down.
    EXPECT_EQ(g.grid.SelectedRows()->Count(), 3);
    // OnClipClick may refuse the pop-up
    g.grid.OnClipClick = [](QObject*, int, int, bool& show) { show = false; };
    widgetkit::MouseClick(g.grid.viewport(), g.grid.CellRect(0, 0).center());
    EXPECT_FALSE(g.grid.ClipPopupOpen);

    // Ctrl+Del with three marks deletes the three
    widgetkit::KeyClick(&g.grid, Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_FALSE(boxes.texts.isEmpty());
    EXPECT_EQ(boxes.texts.last(), "Alle markierten Datensätze löschen?");
    EXPECT_EQ(g.table.RecordCount(), kNames.size() - 3);
    EXPECT_EQ(g.grid.SelectedRows()->Count(), 0);
    for (const char* gone : {"50% Rabatt", "Maier", "Meier"})
        EXPECT_FALSE(g.table.Locate("NAME", gone)) << gone;

    // entry 0 clears the marks
    widgetkit::MouseClick(g.grid.viewport(), g.grid.CellRect(markerCol, 1 + g.grid.TitleOffset()).center());
    EXPECT_EQ(g.grid.SelectedRows()->Count(), 1);
    g.grid.MarkChosen(0);
    EXPECT_EQ(g.grid.SelectedRows()->Count(), 0);

    // marks on a closed dataset
    g.table.Close();
    // Asking for the current record's mark needs an open dataset. Delete throws as well, even
    // though no mark is left at this point.
    EXPECT_THROW(g.grid.SelectedRows()->CurrentRowSelected(), DbError);
    EXPECT_THROW(g.grid.SelectedRows()->Delete(), DbError);
}

// Deleting marked records is all or nothing: if one of them has vanished meanwhile, the others
// must survive too. A second connection to the same directory plays the other user.
TEST(DBGridMarks, MarkOfARecordDeletedElsewhereStopsTheDelete)
{
    Boxes boxes;
    // Declared before the connection, so the directory is removed only after the connection and
    // its tables are gone.
    QTemporaryDir dir;
    DbConnection c;
    c.Open(dir.path());
    c.CreateTable({"ARTIKEL", {{"NR", FieldType::Integer, 0, false}, {"NAME", FieldType::String, 30, false}},
                   {{"NR", {"NR"}, ixPrimary | ixUnique}}});
    {
        // The table object used for filling ends with this block, before the one shown in the grid
        // is opened.
        SqlTable t(&c, "ARTIKEL");
        t.Open();
        for (int i = 1; i <= 5; ++i) {
            t.Append();
            t.Fields(0)->SetAsInteger(i);
            t.Fields(1)->SetAsString(QStringLiteral("A%1").arg(i));
            t.Post();
        }
    }
    SqlTable t(&c, "ARTIKEL", "NR");
    t.Open();
    DataSource s(&t);
    TI_DBGrid g;
    g.SetOptions(kDefaultDBGridOptions | Opt(dgMultiSelect));
    g.SetDataSource(&s);
    widgetkit::ShowOffscreen(&g, QSize(400, 300));
    widgetkit::ProcessEvents();
    // Rows count from 0 and NR from 1, so cell(1) is the record with NR 2 and cell(3) the one with
    // NR 4.
    auto cell = [&](int row) { return g.CellRect(g.IndicatorOffset(), row + g.TitleOffset()).center(); };
    widgetkit::MouseClick(g.viewport(), cell(1));
    QTest::mouseClick(g.viewport(), Qt::LeftButton, Qt::ControlModifier, cell(3));
    ASSERT_EQ(g.SelectedRows()->Count(), 2);
    {
        DbConnection other;
        other.Open(dir.path());
        SqlTable o(&other, "ARTIKEL", "NR");
        o.Open();
        // NR 4 is one of the two marked records, and the grid has not been told that it is gone.
        ASSERT_TRUE(o.Locate("NR", 4));
        o.Delete();
    }
    // The current record becomes NR 1, which is not marked, so it can be checked separately from
    // the marks.
    t.First();
    widgetkit::KeyClick(&g, Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_FALSE(boxes.texts.isEmpty());
    // The question comes first and is accepted by default, so the last text is the error that
    // follows it.
    EXPECT_TRUE(boxes.texts.last().contains("Der Datensatz wurde von einem anderen Benutzer gelöscht."))
        << boxes.texts.last().toStdString();
    EXPECT_TRUE(boxes.texts.last().startsWith("<B>Möglicher Fehler:</B>")) << boxes.texts.last().toStdString();
    // nothing deleted, the current record survives, both marks stay
    t.Refresh();
    EXPECT_EQ(t.RecordCount(), 4);
    EXPECT_TRUE(t.Locate("NR", 2));
    EXPECT_TRUE(t.Locate("NR", 1));
    EXPECT_EQ(g.SelectedRows()->Count(), 2);
}

// Separates the meanings of a mouse press on a title: sorting, a mere cell click, the start of a
// column move, or the column chooser.
TEST(DBGridMouse, TitlesCellClicksAndChooser)
{
    Boxes boxes;
    SearchGrid g(kDefaultDBGridOptions | Opt(dgTitleClicked));
    g.grid.AutoSearch = false;
    // Both handlers write to one list, so a check covers the order and also that the other handler
    // stayed silent.
    QStringList calls;
    g.grid.OnTitleClick = [&](TColumn* c) { calls << "title " + c->FieldName(); };
    g.grid.OnCellClick = [&](TColumn* c) { calls << "cell " + c->FieldName(); };
    ASSERT_EQ(g.grid.Columns()->Count(), 2);
    TColumn* name = g.grid.Columns()->Items(0);
    TColumn* nr = g.grid.Columns()->Items(1);
    name->SetIndexed(true);
    nr->SetIndexed(true);
    nr->SetIndexStyle(dbgrids::idxAscending);

    widgetkit::MouseClick(g.grid.viewport(), g.Title(0));
    // A plain click makes the clicked column the only sorted one, so NR loses its ascending style.
    EXPECT_EQ(name->IndexStyle(), dbgrids::idxDescending);
    EXPECT_EQ(nr->IndexStyle(), dbgrids::idxNone);
    nr->SetIndexStyle(dbgrids::idxAscending);
    // With Shift the styles of the other columns stay, which allows sorting by several columns.
    QTest::mouseClick(g.grid.viewport(), Qt::LeftButton, Qt::ShiftModifier, g.Title(0));
    EXPECT_EQ(nr->IndexStyle(), dbgrids::idxAscending);
    EXPECT_EQ(calls, QStringList({"title NAME", "title NAME"}));

    // press on one title, release on the other: a cell click
    calls.clear();
    widgetkit::MousePress(g.grid.viewport(), g.Title(0));
    // The pressed column is kept as a grid column, offset included, and -1 stands for none.
    EXPECT_EQ(g.grid.PressedTitleColumn, g.grid.IndicatorOffset());
    widgetkit::MouseRelease(g.grid.viewport(), g.Title(1));
    EXPECT_EQ(g.grid.PressedTitleColumn, -1);
    EXPECT_EQ(calls, QStringList({"cell NAME"}));

    // a data click moves the record and the column
    calls.clear();
    widgetkit::MouseClick(g.grid.viewport(), g.Cell(1, 2));
    // Data row 2 is the third name.
    EXPECT_EQ(g.Name(), "Maier");
    EXPECT_EQ(g.grid.SelectedIndex(), 1);
    EXPECT_EQ(calls, QStringList({"cell NR"}));

    // a drag of 6 pixels starts the column move even with dgTitleClicked
    widgetkit::MousePress(g.grid.viewport(), g.Title(0));
    EXPECT_EQ(g.grid.CurrentDragState(), TI_CustomGrid::DragState::None);
    widgetkit::MouseMove(g.grid.viewport(), g.Title(0) + QPoint(6, 0));
    EXPECT_EQ(g.grid.CurrentDragState(), TI_CustomGrid::DragState::Column);
    widgetkit::MouseRelease(g.grid.viewport(), g.Title(0) + QPoint(6, 0));
    EXPECT_EQ(g.grid.CurrentDragState(), TI_CustomGrid::DragState::None);

    // a right click on a title: the chooser, missing here
    widgetkit::MouseClick(g.grid.viewport(), g.Title(1), Qt::RightButton);
    // Without UseCustomizeDialog the right click asks for no chooser, so no message may appear.
    EXPECT_TRUE(boxes.texts.isEmpty());
    g.grid.UseCustomizeDialog = true;
    widgetkit::MouseClick(g.grid.viewport(), g.Title(1), Qt::RightButton);
    EXPECT_EQ(boxes.texts, QStringList({"Missing Class \"TFColSelectFrm\""}));
}

// A handler can name a dialog that takes the place of plain typing. The test runs the answer, the
// cancel, lists with a key field, an unknown name and the opening by a right press.
TEST(DBGridSearch, DialogNamedByTheForm)
{
    // Makes the finder forms known by name; the names in show below are meant to be found this
    // way.
    RegisterGridFinders();
    SearchGrid g;
    QStringList show, keys;
    // Show and keys are captured by reference, so each part of the test changes what the grid gets
    // without a new handler.
    g.grid.OnEditorGetConvert = [&](DataSet*, QStringList& s, QStringList& k, Field* f) {
        EXPECT_EQ(f->FieldName(), "NAME");
        s = show;
        k = keys;
    };
    // the dialog's answer: a value and text, or a cancel
    QString answer;
    TFCustomGridFinder* seen = nullptr;
    QPoint position;
    QStringList items, values;
    QString fieldName;
    // Stands in for running the form. It copies what the test needs while the form surely exists;
    // afterwards seen is only tested for null and not used to reach the form.
    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        auto* finder = qobject_cast<TFCustomGridFinder*>(form);
        // ASSERT_TRUE cannot be used here, because it returns without a value from a lambda that
        // must give one. The if below does the leaving.
        EXPECT_TRUE(finder);
        if (!finder)
            return mrCancel;
        seen = finder;
        position = finder->CellPosition;
        items = finder->Items;
        values = finder->Values;
        fieldName = finder->FieldName;
        finder->TakeResultKey();
        // An empty answer plays the user's cancel; anything else is confirmed.
        if (answer.isEmpty()) {
            finder->done(mrCancel);
            return mrCancel;
        }
        finder->ResultValue = answer;
        finder->ResultText = answer + " (Text)";
        return mrOk;
    });

    show = QStringList{"TFGridFinderEditClass"};
    answer = "Meyer";
    // Taken before typing, because the search moves the current row and the dialog must be placed
    // at the cell where it was opened.
    const QRect cell = g.grid.CellRect(g.grid.Col(), g.grid.Row());
    widgetkit::TypeText(&g.grid, "M");
    ASSERT_TRUE(seen);
    EXPECT_EQ(fieldName, "NAME");
    EXPECT_TRUE(items.isEmpty());
    EXPECT_EQ(position, g.grid.viewport()->mapToGlobal(cell.topLeft()));
    // "M" alone would stop at "Maier", so this record comes from the dialog's value. The balloon
    // too shows the value and not "Meyer (Text)".
    EXPECT_EQ(g.Name(), "Meyer");
    EXPECT_EQ(g.Balloon(), "Meyer");

    // a cancel ends the search
    seen = nullptr;
    answer.clear();
    g.table.First();
    widgetkit::TypeText(&g.grid, "S");
    EXPECT_TRUE(seen);
    // "S" would match "Schmidt"; the cancel must keep the typed letter from searching on its own.
    EXPECT_EQ(g.Name(), "Adler");
    EXPECT_FALSE(g.grid.SearchBalloon());

    // items and values by lines; a key field with OnLocate keeping Locate ends it there
    show = QStringList{"TFGridFinderListClass\nNummer eins", "Nummer sieben"};
    keys = QStringList{"NR", "1\r\n7"};
    answer = "7";
    QString locField, locCaption;
    QVariant locValue;
    g.grid.OnLocate = [&](DataSet*, const QString& field, const QVariant& value, int, bool& locate,
                          QString& caption) {
        locField = field;
        locValue = value;
        locCaption = caption;
        EXPECT_TRUE(locate);
    };
    widgetkit::TypeText(&g.grid, "x");
    EXPECT_EQ(items, QStringList({"Nummer eins", "Nummer sieben"}));
    EXPECT_EQ(values, QStringList({"1", "7"}));
    EXPECT_EQ(locField, "NR");
    EXPECT_EQ(locValue.toString(), "7");
    EXPECT_EQ(locCaption, "7 (Text)");
    EXPECT_FALSE(g.grid.SearchBalloon());
    // NR 7 is "O'Neil", but the record has not moved: with this handler in place the grid hands
    // over the field, value and caption and does not locate by itself.
    EXPECT_EQ(g.Name(), "Adler");

    // a name that is no dialog: the search goes on as without one
    g.grid.OnLocate = nullptr;
    seen = nullptr;
    show = QStringList{"TKeinDialog"};
    widgetkit::TypeText(&g.grid, "S");
    EXPECT_FALSE(seen);
    // The key field NR is still set in keys, yet "S" is looked up in the NAME column, as in a
    // search without a dialog.
    EXPECT_EQ(g.Name(), "Schmidt");
    EXPECT_EQ(g.Balloon(), "S");
    widgetkit::KeyClick(&g.grid, Qt::Key_Escape);

    // a right press opens the dialog without a start key
    show = QStringList{"TFGridFinderEditClass"};
    // With no key field the answer is looked up in the grid's own column again.
    keys.clear();
    answer = "O'Neil";
    widgetkit::MouseClick(g.grid.viewport(), g.Cell(0, 0), Qt::RightButton);
    EXPECT_TRUE(seen);
    EXPECT_EQ(g.Name(), "O'Neil");
    // The hook refers to local variables of this test and must not outlive them.
    SetModalFormHook({});
}

namespace {

// Counts the grid's calls and paints every cell's background in its colour.
class CountingHandler : public TAbstractRubberHandler {
public:
    // Constructing a handler is enough to make it the grid's handler; the tests make no other call
    // for this.
    CountingHandler(QObject* owner, TI_CustomDBGrid* grid, TColor brush)
        : TAbstractRubberHandler(owner, grid, 0), brush_(brush) {}
    // Counters of the calls received. They only grow, so a test compares them with the total
    // expected so far.
    int downs = 0, ups = 0, moves = 0, keys = 0, cells = 0, paints = 0, focus = 0;
    bool sawSelected = false;
    void FocusChanged() override { ++focus; }
    void MouseMove(QObject*, Qt::KeyboardModifiers, int, int) override { ++moves; }
    void MouseUp(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) override { ++ups; }
    bool MouseDown(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) override
    {
        ++downs;
        return true;
    }
    // The key comes by reference and could be changed here; it is left as it is.
    void KeyDown(QObject*, int&, Qt::KeyboardModifiers) override { ++keys; }
    // The colour put on the canvas is the one the grid fills the cell with. Selected cells are not
    // treated apart, so they get the same colour, and sawSelected stays true once one was drawn.
    void DrawCell(QObject*, TColumn*, bool, bool Selected, DataSet*, TGridCanvas& Canvas) override
    {
        ++cells;
        sawSelected = sawSelected || Selected;
        Canvas.BrushColor = brush_;
    }
    void VisitRecords(int, const std::function<void(DataSet*)>&) override {}
    void SelectAll() override {}
    void ClearSelection(bool) override {}
    // Together with IsActive this keeps the handler from ever offering or reporting a selection,
    // so the tests see only the grid's own behaviour.
    bool CanStart(int, int, bool) override { return false; }
    bool IsActive() override { return false; }
    void Paint(QObject*, QPainter&) override { ++paints; }

private:
    // Blue is in the high byte and red in the low one: 0x00FF0000 appears as QColor(0, 0, 255).
    TColor brush_;
};

} // namespace

// A grid has one handler at a time. The test checks that the newest gets the calls, which mouse
// events on titles reach it, and that its colour ends up in the pixels.
TEST(DBGridHandler, ReplacedHandlerTitlesAndCellColours)
{
    SearchGrid g;
    g.grid.AutoSearch = false;
    // Declared before the handlers, so they are destroyed before their owner.
    QObject owner;
    CountingHandler first(&owner, &g.grid, 0x0000FF00);
    CountingHandler second(&owner, &g.grid, 0x00FF0000);     // replaces the first
    EXPECT_EQ(g.grid.RubberHandler(), &second);

    widgetkit::MouseClick(g.grid.viewport(), g.Cell(0, 1));
    widgetkit::KeyClick(&g.grid, Qt::Key_Down);
    // Paints at once, so the counters are complete when they are read; update() would leave that
    // to the event loop.
    g.grid.viewport()->repaint();
    // One sum is enough, since none of the counters can be negative.
    EXPECT_EQ(first.downs + first.ups + first.keys + first.cells + first.paints, 0);
    EXPECT_EQ(second.downs, 1);
    EXPECT_EQ(second.ups, 1);
    EXPECT_GE(second.keys, 1);
    EXPECT_GT(second.cells, 0);
    EXPECT_GT(second.paints, 0);
    EXPECT_TRUE(second.sawSelected);

    // a title press misses MouseDown, its release reaches MouseUp
    widgetkit::MousePress(g.grid.viewport(), g.Title(0));
    EXPECT_EQ(second.downs, 1);
    widgetkit::MouseRelease(g.grid.viewport(), g.Title(0));
    EXPECT_EQ(second.ups, 2);

    // the handler's colour fills the cells, the selected one too
    const QImage image = widgetkit::Render(&g.grid);
    const QRect current = g.grid.CellRect(g.grid.Col(), g.grid.Row());
    // Two pixels inside the cell, off its border. The image shows the whole grid, so the viewport
    // point is mapped to it first.
    const QPoint corner = g.grid.viewport()->mapTo(&g.grid, current.topLeft() + QPoint(2, 2));
    EXPECT_EQ(widgetkit::PixelAt(image, corner), QColor(0, 0, 255));
    // The row below the current one is not selected, which shows that the colour does not depend
    // on the selection.
    const QRect other = g.grid.CellRect(g.grid.Col(), g.grid.Row() + 1);
    EXPECT_EQ(widgetkit::PixelAt(image, g.grid.viewport()->mapTo(&g.grid, other.topLeft() + QPoint(2, 2))),
              QColor(0, 0, 255));
}

// The scroll bar moves through the records and not merely the view. The second half settles which
// menu a right click opens.
TEST(DBGridMouse, ScrollBarLinesAndPopupMenus)
{
    SearchGrid g;
    g.grid.AutoSearch = false;
    QScrollBar* bar = g.grid.verticalScrollBar();
    // an appended record that was not changed goes again by a line up or down
    g.table.Last();
    widgetkit::KeyClick(&g.grid, Qt::Key_Down);
    ASSERT_EQ(g.table.State(), DataSetState::Insert);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(g.table.State(), DataSetState::Browse);
    EXPECT_EQ(g.Name(), "Schmidt");
    widgetkit::KeyClick(&g.grid, Qt::Key_Down);
    ASSERT_EQ(g.table.State(), DataSetState::Insert);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(g.table.State(), DataSetState::Browse);
    // Neither trip through Insert left a record behind.
    EXPECT_EQ(g.table.RecordCount(), int(kNames.size()));
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(g.Name(), "Adler");
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(g.Name(), "50% Rabatt");

    // the column's menu on its cells, the titles' menu on a title
    QMenu columnMenu, titleMenu;
    columnMenu.addAction("Spalte");
    titleMenu.addAction("Titel");
    g.grid.Columns()->Items(1)->SetPopupMenu(&columnMenu);
    g.grid.PopupTitle = &titleMenu;
    widgetkit::MouseClick(g.grid.viewport(), g.Cell(0, 0), Qt::RightButton);
    // Column 0 has no menu of its own, and the titles' menu does not stand in for it on a data
    // cell.
    EXPECT_FALSE(columnMenu.isVisible());
    EXPECT_FALSE(titleMenu.isVisible());
    widgetkit::MouseClick(g.grid.viewport(), g.Cell(1, 0), Qt::RightButton);
    EXPECT_TRUE(columnMenu.isVisible());
    // Hidden after each check, so the next visible menu must come from the next click.
    columnMenu.hide();
    widgetkit::MouseClick(g.grid.viewport(), g.Title(1), Qt::RightButton);
    // On a title the column's own menu goes before PopupTitle, which serves columns without one.
    EXPECT_TRUE(columnMenu.isVisible());
    columnMenu.hide();
    widgetkit::MouseClick(g.grid.viewport(), g.Title(0), Qt::RightButton);
    EXPECT_TRUE(titleMenu.isVisible());
    titleMenu.hide();
}

TEST(DBGridMouse, SizingAndTheImageColumn)
{
    SearchGrid g(kDefaultDBGridOptions | Opt(dgTitleClicked));
    g.grid.AutoSearch = false;
    // Drags the right border of a title by dx. QRect::right() is the last pixel inside, so the
    // border is one further: a title from 30 with width 100 has right() 129 and its grip at 130.
    const auto dragGrip = [&](int dataCol, int dx) {
        const QRect title = g.grid.CellRect(dataCol + g.grid.IndicatorOffset(), 0);
        const QPoint grip(title.right() + 1, title.center().y());
        widgetkit::MousePress(g.grid.viewport(), grip);
        widgetkit::MouseMove(g.grid.viewport(), grip + QPoint(dx, 0));
        widgetkit::MouseRelease(g.grid.viewport(), grip + QPoint(dx, 0));
    };
    g.grid.Columns()->Items(0)->SetResize(false);
    const int fixed = g.grid.ColWidths(g.grid.IndicatorOffset());
    dragGrip(0, 30);
    EXPECT_EQ(g.grid.ColWidths(g.grid.IndicatorOffset()), fixed);
    const int sized = g.grid.ColWidths(g.grid.IndicatorOffset() + 1);
    dragGrip(1, 30);
    // Only growth is checked and not the exact 30 pixels.
    EXPECT_GT(g.grid.ColWidths(g.grid.IndicatorOffset() + 1), sized);

    // the image column stays first: no drag from it, no drop onto it
    g.grid.SetImageColumn(22, "NAME");
    EXPECT_FALSE(g.grid.CanMoveColumnTo(g.grid.IndicatorOffset()));
    EXPECT_TRUE(g.grid.CanMoveColumnTo(g.grid.IndicatorOffset() + 1));
    widgetkit::MousePress(g.grid.viewport(), g.Title(0));
    widgetkit::MouseMove(g.grid.viewport(), g.Title(0) + QPoint(20, 0));
    // Twenty pixels are well beyond the six that start a column move elsewhere, so it is the image
    // column that prevents the drag.
    EXPECT_EQ(g.grid.CurrentDragState(), TI_CustomGrid::DragState::None);
    widgetkit::MouseRelease(g.grid.viewport(), g.Title(0) + QPoint(20, 0));
    EXPECT_EQ(g.grid.Columns()->Items(0)->FieldName(), "NAME");
}

// Checks two reactions to window and focus changes: the marks pop-up goes when another window
// becomes active, and a returning focus does not settle on a hidden column.
TEST(DBGridMarks, DeactivationClosesThePopupAndFocusFindsAVisibleColumn)
{
    SearchGrid g(kDefaultDBGridOptions | Opt(dgMarker));
    g.grid.AutoSearch = false;
    g.grid.ShowMarksPopup();
    ASSERT_TRUE(g.grid.ClipPopupOpen);
    QWidget other;
    widgetkit::ShowOffscreen(&other, QSize(50, 50));
    other.activateWindow();
    QApplication::setActiveWindow(&other);
    widgetkit::ProcessEvents();
    // Makes sure that the activation really changed; otherwise the check of the pop-up would say
    // nothing.
    ASSERT_FALSE(g.grid.isActiveWindow());
    EXPECT_FALSE(g.grid.ClipPopupOpen);

    // the current column hidden: the focus coming back moves to the next one
    g.grid.Columns()->Items(0)->SetVisible(false);
    // Puts the current cell on the hidden column on purpose. The focus event is sent by hand, so
    // the step does not depend on the window system.
    g.grid.FocusCell(g.grid.IndicatorOffset(), g.grid.Row());
    QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
    QApplication::sendEvent(&g.grid, &in);
    EXPECT_EQ(g.grid.Col(), g.grid.IndicatorOffset() + 1);
}

// A grid whose last row is shown only in part: what the screen holds after each move by the keys
// is what a full paint draws (the rows moved in by a scroll of the pixels included).
TEST(DBGridKeys, RowsMovedByKeysAreDrawnWhole)
{
    MemTable table{QList<FieldDef>{{"NAME", FieldType::String, 30, false}}};
    table.Open();
    for (int i = 1; i <= 40; ++i) {
        table.Append();
        table.Fields(0)->SetAsString(QStringLiteral("Liste %1").arg(i));
        table.Post();
    }
    table.First();
    DataSource source(&table);
    TI_DBGrid grid;
    grid.SetDataSource(&source);
    widgetkit::ShowOffscreen(&grid, QSize(300, 300));
    // Distance from one row's top to the next, which also takes in a line between them if there is
    // one.
    const int step = grid.CellRect(grid.IndicatorOffset(), grid.TitleOffset() + 1).top() -
                     grid.CellRect(grid.IndicatorOffset(), grid.TitleOffset()).top();
    ASSERT_GT(step, 0);
    QWidget* vp = grid.viewport();
    // a half row below the last whole one
    grid.resize(300, grid.height() - vp->height() + grid.CellRect(0, grid.TitleOffset()).top() +
                         12 * step + step / 2);
    widgetkit::ProcessEvents();
    // If a thirteenth row fitted, or the twelfth did not, the partly shown row this test is about
    // would be missing.
    ASSERT_EQ(grid.VisibleRowCount(), 12);
    grid.setFocus();
    // The order matters: it pages to the end, goes back to the start and mixes in single steps, so
    // rows come in from both edges and the moves at the ends are included.
    const std::pair<Qt::Key, const char*> keys[] = {
        {Qt::Key_PageDown, "PageDown"}, {Qt::Key_PageDown, "PageDown"}, {Qt::Key_PageDown, "PageDown to the end"},
        {Qt::Key_Up, "Up"}, {Qt::Key_PageUp, "PageUp"}, {Qt::Key_PageUp, "PageUp"}, {Qt::Key_Down, "Down"},
        {Qt::Key_PageUp, "PageUp to the start"}, {Qt::Key_Down, "Down"}};
    for (const auto& [key, name] : keys) {
        // Names the key in a failure message, as the checks are the same for each pass.
        SCOPED_TRACE(name);
        QTest::keyClick(&grid, key);
        widgetkit::ProcessEvents();
        const QImage shown = widgetkit::Shown(vp);
        ASSERT_FALSE(shown.isNull());
        // Pixels that a scroll moved but nobody repainted show up as a difference from the fresh
        // picture.
        EXPECT_TRUE(shown == widgetkit::Render(vp)) << table.Fields(0)->AsString().toStdString();
    }
}

// Holding the button beyond the data rows scrolls by a timer. Most steps are made by calling
// TimedScroll directly, which keeps the expected records exact; only one part waits for the timer.
TEST(DBGridMouse, HeldBeyondAnEdgeScrollsTheRecords)
{
    SearchGrid g;
    g.grid.AutoSearch = false;
    g.grid.resize(500, 110);
    widgetkit::ProcessEvents();
    const int shown = g.grid.VisibleRowCount();
    // Keeps kNames[shown + 1] inside the list and leaves records to scroll to.
    ASSERT_LT(shown, int(kNames.size()) - 1);
    QWidget* vp = g.grid.viewport();
    const int x = g.Cell(0, 0).x();

    widgetkit::MousePress(vp, g.Cell(0, 1));
    EXPECT_EQ(g.Name(), kNames[1]);
    // inside the data rows nothing is timed; below them the timer runs
    widgetkit::MouseMove(vp, g.Cell(0, 0));
    EXPECT_FALSE(g.grid.AutoScrollActive());
    widgetkit::MouseMove(vp, QPoint(x, vp->height() + 10));
    EXPECT_TRUE(g.grid.AutoScrollActive());
    // a step goes just below the last record on the screen, then just above the first
    g.grid.TimedScroll(false);
    // Records 0 to shown - 1 are on the screen, so the one just below has index shown. With four
    // rows that is kNames[4], then kNames[5] after the view has moved by one.
    EXPECT_EQ(g.Name(), kNames[shown]);
    g.grid.TimedScroll(false);
    EXPECT_EQ(g.Name(), kNames[shown + 1]);
    g.grid.TimedScroll(true);
    // After two steps down the first record on the screen has index 2, so one step up lands on
    // index 1, not on the neighbour of the current record.
    EXPECT_EQ(g.Name(), kNames[1]);
    g.grid.TimedScroll(true);
    EXPECT_EQ(g.Name(), kNames[0]);
    g.grid.TimedScroll(true);   // nothing above the first record
    EXPECT_EQ(g.Name(), kNames[0]);

    // the timer itself steps while the mouse stays above the data rows (over the titles)
    g.grid.AutoScrollInterval = 1;
    widgetkit::MouseMove(vp, g.Cell(0, 0));
    g.table.Last();
    // Over the titles counts as above the data. Without a title row a point above the viewport is
    // used instead.
    widgetkit::MouseMove(vp, QPoint(x, g.grid.TitleOffset() > 0 ? g.Title(0).y() : -5));
    ASSERT_TRUE(g.grid.AutoScrollActive());
    // From the last record this takes many ticks, hence the short interval and a wait that ends as
    // soon as the first name is reached.
    EXPECT_TRUE(QTest::qWaitFor([&] { return g.Name() == kNames[0]; }, widgetkit::kStateWaitMs));
    widgetkit::MouseRelease(vp, QPoint(x, -5));
    EXPECT_FALSE(g.grid.AutoScrollActive());

    // without a press on a data cell (a press on a title) nothing is timed
    widgetkit::MousePress(vp, g.Title(0));
    widgetkit::MouseMove(vp, QPoint(x, vp->height() + 10));
    EXPECT_FALSE(g.grid.AutoScrollActive());
    widgetkit::MouseRelease(vp, QPoint(x, vp->height() + 10));

    // leaving the grid ends it
    g.table.First();
    widgetkit::MousePress(vp, g.Cell(0, 1));
    widgetkit::MouseMove(vp, QPoint(x, vp->height() + 10));
    ASSERT_TRUE(g.grid.AutoScrollActive());
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    // The button is still down here, so it is the lost focus alone that stops the timer.
    QApplication::sendEvent(&g.grid, &out);
    EXPECT_FALSE(g.grid.AutoScrollActive());
    widgetkit::MouseRelease(vp, QPoint(x, vp->height() + 10));
}

// A column wider than the viewport has its right border off the screen. It can then be sized at
// its left border, next to the indicator, but only while no column is fully visible.
TEST(DBGridMouse, GripBeforeAWideScrolledInColumnSizesIt)
{
    SearchGrid g;
    g.grid.AutoSearch = false;
    QWidget* vp = g.grid.viewport();
    const int wide = g.grid.IndicatorOffset() + 1;
    // Wider than the viewport by 200, so it cannot fit wholly even as the first scrolled column.
    g.grid.Columns()->Items(1)->SetWidth(vp->width() + 200);
    widgetkit::ProcessEvents();
    g.grid.SetLeftCol(wide);
    ASSERT_EQ(g.grid.VisibleColCount(), 0);
    const QRect indicator = g.grid.CellRect(0, 0);
    // One pixel right of the indicator's last one, which is where the wide column begins.
    const QPoint grip(indicator.right() + 1, indicator.center().y());
    const int before = g.grid.ColWidths(wide);
    widgetkit::MousePress(vp, grip);
    widgetkit::MouseMove(vp, grip + QPoint(-40, 0));
    widgetkit::MouseRelease(vp, grip + QPoint(-40, 0));
    // Moving this grip to the left narrows the column by the same distance, as if its right border
    // were dragged.
    EXPECT_EQ(g.grid.ColWidths(wide), before - 40);

    // a column that may not be sized has no grip there either
    g.grid.Columns()->Items(1)->SetResize(false);
    widgetkit::MousePress(vp, grip);
    widgetkit::MouseMove(vp, grip + QPoint(-40, 0));
    widgetkit::MouseRelease(vp, grip + QPoint(-40, 0));
    // Unchanged since the first drag; a second one taking effect would give before - 80.
    EXPECT_EQ(g.grid.ColWidths(wide), before - 40);

    // with a fully visible column the indicator's border is no grip
    g.grid.Columns()->Items(1)->SetResize(true);
    g.grid.Columns()->Items(1)->SetWidth(80);
    widgetkit::ProcessEvents();
    // Set again so that the column stands at the same grip position, now with its right border on
    // the screen.
    g.grid.SetLeftCol(wide);
    ASSERT_GT(g.grid.VisibleColCount(), 0);
    widgetkit::MousePress(vp, grip);
    widgetkit::MouseMove(vp, grip + QPoint(-20, 0));
    widgetkit::MouseRelease(vp, grip + QPoint(-20, 0));
    EXPECT_EQ(g.grid.ColWidths(wide), 80);
}

// The handler is told when the pointer enters a title and when it leaves, with mode 160 and the
// column or mode 161 and null.
TEST(DBGridMouse, ColumnCommentFollowsThePointerAndLeaving)
{
    SearchGrid g;
    g.grid.AutoSearch = false;
    QList<QPair<int, TColumn*>> reports;
    g.grid.OnColumnComment = [&](QObject*, int mode, TColumn* column) { reports.append({mode, column}); };
    QWidget* vp = g.grid.viewport();
    widgetkit::MouseMove(vp, g.Title(1));
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last(), qMakePair(160, g.grid.Columns()->Items(1)));
    // CommentColumn counts data columns from 0 without the indicator, and -1 stands for none.
    EXPECT_EQ(g.grid.CommentColumn(), 1);
    // Same column but a data cell: only titles have a comment, so this counts as leaving.
    widgetkit::MouseMove(vp, g.Cell(1, 0));
    EXPECT_EQ(reports.last(), qMakePair(161, static_cast<TColumn*>(nullptr)));
    EXPECT_EQ(g.grid.CommentColumn(), -1);
    widgetkit::MouseMove(vp, g.Title(0));
    EXPECT_EQ(g.grid.CommentColumn(), 0);
    // the grid left by the focus reports 161 and forgets the column
    reports.clear();
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(&g.grid, &out);
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last().first, 161);
    EXPECT_EQ(g.grid.CommentColumn(), -1);
}
