// Tests of the grid's search dialogs: list, edit, combo and date, opened by typing into a grid.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QMainWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <tuple>

#include "editcontrols/calendar.h"
#include "editcontrols/dateedit.h"
#include "editcontrols/dccombobox.h"
#include "editcontrols/dcedit.h"
#include "foundation/classregistry.h"
#include "foundation/usermode.h"
#include "platform/db/memtable.h"
#include "platform/seams.h"
#include "support/widgetkit.h"
#include "tablegrids/dbgrid.h"
#include "tablegrids/griddatalink.h"
#include "tablegrids/gridfinders.h"
#include "uikit/flatbutton.h"

using namespace widgetkit;

namespace {

// Opens the grid's search dialogs and checks the answer each one hands back. A test fills a
// TGridFinderSearch and passes it to Run, which installs a modal-form hook, starts RunGridFinder
// and lets a callback type and click in the shown dialog. The same record returns with the answer:
// Key 0 when something was taken, Key 27 when the dialog was cancelled. The modal hook and the
// clock hook are global, so they are cleared after use. The last test goes the whole way, from a
// key typed into an ArticleGrid to the call of its OnLocate.
const QStringList kStock{"Alle Lagerartikel zeigen", "Nur Nichtlagerartikel zeigen"};
// Parallel to kStock: the value at an index belongs to the item at that index, so "Nur
// Nichtlagerartikel zeigen" gives "LAART=0".
const QStringList kStockValues{"LAART=1", "LAART=0"};

// Result key, value and text of a search.
using TPicked = std::tuple<int, QString, QString>;
// A tuple lets one comparison cover key, value and text; the key is taken as a number, 0 for a
// taken result and 27 for Esc.
TPicked Picked(const TGridFinderSearch& r) { return {r.Key.unicode(), r.ResultValue, r.ResultText}; }
TPicked Picked(int key, const char* value, const char* text) { return {key, value, text}; }

// Runs pending events, waits 5 ms for short timers and runs what those queued, so that steps the
// dialog defers have happened before the next check.
void Settle()
{
    ProcessEvents();
    QTest::qWait(5);
    ProcessEvents();
}

// Runs a search dialog through the modal-form seam: `drive` gets the shown
// dialog and sends it real input; the dialog's own result is the answer.
class GridFinders : public ::testing::Test {
protected:
    // Dialogs are found by class name, so they have to be registered before RunGridFinder or
    // FindClass is called.
    void SetUp() override { RegisterGridFinders(); }
    // The hook set by Run refers to that call's local variables and stays installed when Run
    // returns; it must not outlive the test.
    void TearDown() override { SetModalFormHook({}); }

    // Dialog has to be the class that className names, otherwise the cast fails and the hook
    // cancels. The search is taken by value, so a caller can reuse its own record, with the key it
    // set, for the next run.
    template <class Dialog>
    TGridFinderSearch Run(const QString& className, TGridFinderSearch search, std::function<void(Dialog*)> drive)
    {
        // Tells a dialog that never opened from one that passed: without it the checks in drive
        // could be skipped unnoticed.
        bool ran = false;
        SetModalFormHook([&](TForm* f) -> std::optional<int> {
            auto* dlg = qobject_cast<Dialog*>(f);
            EXPECT_NE(dlg, nullptr);
            if (!dlg)
                return mrCancel;
            ran = true;
            dlg->show();
            Settle();
            drive(dlg);
            Settle();
            if (dlg->isVisible())
                dlg->done(mrCancel);   // a step that left it open
            return dlg->ModalResult();
        });
        EXPECT_TRUE(RunGridFinder(className, search));
        EXPECT_TRUE(ran);
        return search;
    }
};

TEST(GridFinderSearch, TypeAheadPassesTable)
{
    const QStringList keys{"ALLE LAGERARTIKEL ZEIGEN", "NUR NICHTLAGERARTIKEL ZEIGEN", "LAGER", "BERLIN"};
    struct Case {
        const char* search;
        int start, hit;
    } const cases[] = {
        {"N", 0, 1},          // begins with
        {"LAGER", 0, 2},      // beginning wins over containing
        {"LAGER", 3, 2},      // from the first again: beginning
        {"ZEIGEN", 1, 1},     // containing from the start index
        {"ZEIGEN", 2, 0},     // containing from the first item
        {"XYZ", 0, -1},
        {"", 0, -1},
        {"B", 99, 3},         // a start beyond the end searches from the first
    };
    // A pass over beginnings comes before one over contained text. "LAGER" skips item 0, which
    // only contains it, and takes item 2; "ZEIGEN" from 2 finds nothing in items 2 and 3 and goes
    // round to 0.
    for (const Case& c : cases)
        EXPECT_EQ(FindGridFinderItem(keys, c.search, c.start), c.hit) << c.search << " from " << c.start;
    EXPECT_EQ(FindGridFinderItem({}, "A", 0), -1);
}

TEST_F(GridFinders, AllDialogsAreFoundByNameAndShareTheCaption)
{
    for (const char* name : {"TFCustomGridFinder", "TFGridFinderListClass", "TFGridFinderEditClass",
                             "TFGridFinderComboClass", "TFGridFinderDateClass"}) {
        const TClass cls = FindClass(QString::fromLatin1(name));
        ASSERT_NE(cls, nullptr) << name;
        // The caller owns the new instance; its deletion at the end of each round has to clear
        // SearchWindow, which is checked after the loop.
        std::unique_ptr<QObject> made(cls->newInstance());
        auto* f = qobject_cast<TFCustomGridFinder*>(made.get());
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(f->Caption(), "Suchen, Selektieren:");
        EXPECT_EQ(TFCustomGridFinder::SearchWindow(), f);
        EXPECT_FALSE(f->WorkArea.isEmpty());
        if (f->Ffind) {
            EXPECT_EQ(f->Ffind->Caption(), "&Suchen");
            EXPECT_EQ(f->fcancel->Caption(), "Abbrechen");
        }
    }
    EXPECT_EQ(TFCustomGridFinder::SearchWindow(), nullptr);
    // A name that is no search dialog shows nothing.
    EXPECT_TRUE(IsGridFinderClass("tfgridfinderdateclass"));
    EXPECT_FALSE(IsGridFinderClass("TForm"));
    TGridFinderSearch s;
    EXPECT_FALSE(RunGridFinder("TForm", s));
    EXPECT_FALSE(RunGridFinder("TGibtEsNicht", s));
}

TEST_F(GridFinders, ListTypeAheadEnterAndEsc)
{
    TGridFinderSearch s{QPoint(120, 140), kStock, kStockValues, "LAART", QChar('n')};
    TGridFinderSearch r = Run<TFGridFinderListClass>("TFGridFinderListClass", s, [](TFGridFinderListClass* d) {
        EXPECT_EQ(d->pos(), QPoint(120, 140));
        // The key that opened the dialog becomes its first search text, and the lower-case n finds
        // "Nur" in row 1.
        EXPECT_EQ(d->DCF->text(), "n");
        EXPECT_EQ(d->DCF->EmptyText(), "Suchen, weiter F3");
        EXPECT_EQ(d->ListBox->currentRow(), 1);
        EXPECT_EQ(d->ListBox->font().family(), "Arial");
        // The width follows the items between 287 and 500 pixels, the height goes up to 400.
        EXPECT_GE(d->width(), 287);
        EXPECT_LE(d->width(), 500);
        EXPECT_LE(d->height(), 400);
        KeyClick(d->DCF, Qt::Key_Return);
    });
    EXPECT_EQ(Picked(r), Picked(0, "LAART=0", "Nur Nichtlagerartikel zeigen"));

    // A space opens the dialog with an empty search, which leaves the first row selected.
    s.Key = QChar(' ');
    r = Run<TFGridFinderListClass>("TFGridFinderListClass", s, [](TFGridFinderListClass* d) {
        EXPECT_EQ(d->DCF->text(), "");
        EXPECT_EQ(d->ListBox->currentRow(), 0);
        TypeText(d->DCF, "lager");
        EXPECT_EQ(d->ListBox->currentRow(), 0);   // contains it, none begins with it
        // F3 looks on from the row after the current one: both items contain "lager", so it goes
        // from 0 to 1, and the next F3 wraps round to 0.
        KeyClick(d->DCF, Qt::Key_F3);
        EXPECT_EQ(d->ListBox->currentRow(), 1);
        KeyClick(d->ListBox, Qt::Key_F3);          // from anywhere: focus back to the search edit
        EXPECT_EQ(d->ListBox->currentRow(), 0);
        EXPECT_TRUE(d->DCF->hasFocus());
        KeyClick(d->DCF, Qt::Key_Down);
        EXPECT_EQ(d->ListBox->currentRow(), 1);
        KeyClick(d->DCF, Qt::Key_Down);            // stays within the list
        EXPECT_EQ(d->ListBox->currentRow(), 1);
        Wheel(d->ListBox->viewport(), 120);
        EXPECT_EQ(d->ListBox->currentRow(), 0);
        KeyClick(d->DCF, Qt::Key_Escape);
    });
    EXPECT_EQ(r.Key, QChar(27));
    EXPECT_EQ(r.ResultValue, "");

    // A double click takes the item; the text comes along.
    r = Run<TFGridFinderListClass>("TFGridFinderListClass", s, [](TFGridFinderListClass* d) {
        QListWidget* list = d->ListBox;
        MouseDoubleClick(list->viewport(), list->visualItemRect(list->item(1)).center());
    });
    EXPECT_EQ(Picked(r), Picked(0, "LAART=0", "Nur Nichtlagerartikel zeigen"));

    // "&Suchen" acts as Enter; missing values are empty.
    s.Values = {"LAART=1"};
    // The n selects item 1, but only a value for item 0 is given; the text still comes back.
    s.Key = QChar('n');
    r = Run<TFGridFinderListClass>("TFGridFinderListClass", s,
                                   [](TFGridFinderListClass* d) { d->Ffind->Click(); });
    EXPECT_EQ(Picked(r), Picked(0, "", "Nur Nichtlagerartikel zeigen"));
}

TEST_F(GridFinders, ListWithoutItemsIgnoresEnter)
{
    TGridFinderSearch s{QPoint(10, 10), {}, {}, "GRUP", QChar('x')};
    const TGridFinderSearch r = Run<TFGridFinderListClass>("TFGridFinderListClass", s, [](TFGridFinderListClass* d) {
        // Neither Enter nor "&Suchen" may close a dialog that has nothing to pick; only cancelling
        // ends it.
        KeyClick(d->DCF, Qt::Key_Return);
        d->Ffind->Click();
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->width(), 287);
        d->fcancel->Click();
        EXPECT_FALSE(d->isVisible());
    });
    EXPECT_EQ(r.Key, QChar(27));
}

TEST_F(GridFinders, ListSizeFollowsItemsAndIsRememberedPerField)
{
    QStringList many;
    for (int i = 0; i < 100000; ++i)
        many << QStringLiteral("Artikelgruppe %1").arg(i);
    many << QString(2000, QLatin1Char('W'));
    QRect work;
    // The y of 100000 lies far below the screen, and the field name of 10000 slashes tests the key
    // under which the size is remembered.
    TGridFinderSearch s{QPoint(50, 100000), many, {}, QString(10000, QLatin1Char('/')), QChar()};
    QSize first;
    Run<TFGridFinderListClass>("TFGridFinderListClass", s, [&](TFGridFinderListClass* d) {
        work = d->WorkArea;
        EXPECT_EQ(d->width(), 500);
        EXPECT_EQ(d->height(), 400);
        EXPECT_EQ(d->y() + d->height(), work.y() + work.height());   // moved up to the work area's bottom
        // After the class name the key has 32 characters however long the field name is.
        EXPECT_EQ(d->PlacementKey().size(), QStringLiteral("TFGridFinderListClass.").size() + 32);
        d->resize(420, 333);
        first = d->size();
        KeyClick(d->DCF, Qt::Key_Escape);
    });
    // Reopened for the same field: the size it was left with; another field: its own.
    s.Items = kStock;
    s.Position = QPoint(50, 60);
    Run<TFGridFinderListClass>("TFGridFinderListClass", s, [&](TFGridFinderListClass* d) {
        EXPECT_EQ(d->size(), first);
        EXPECT_EQ(d->pos(), QPoint(50, 60));
        KeyClick(d->DCF, Qt::Key_Escape);
    });
    s.FieldName = "LAART";
    Run<TFGridFinderListClass>("TFGridFinderListClass", s, [&](TFGridFinderListClass* d) {
        EXPECT_NE(d->size(), first);
        KeyClick(d->DCF, Qt::Key_Escape);
    });
}

TEST_F(GridFinders, EditTakesTheKeyOrTheClipboardsFirstLine)
{
    QApplication::clipboard()->setText("Erste Zeile\r\nzweite Zeile");
    TGridFinderSearch s{QPoint(10, 10), {}, {}, "ARTN", QChar(' ')};
    TGridFinderSearch r = Run<TFGridFinderEditClass>("TFGridFinderEditClass", s, [](TFGridFinderEditClass* d) {
        // A space or an empty key starts with the clipboard; text after the line break is left
        // out.
        EXPECT_EQ(d->dctext->text(), "Erste Zeile");
        // 11 is the length of "Erste Zeile": the cursor stands at the end, so the "!" is appended.
        EXPECT_EQ(d->dctext->cursorPosition(), 11);
        EXPECT_EQ(d->dctext->EmptyText(), "Text eingeben");
        TypeText(d->dctext, "!");
        KeyClick(d->dctext, Qt::Key_Return);
    });
    EXPECT_EQ(Picked(r), Picked(0, "Erste Zeile!", "Erste Zeile!"));

    s.Key = QChar('A');
    r = Run<TFGridFinderEditClass>("TFGridFinderEditClass", s, [](TFGridFinderEditClass* d) {
        EXPECT_EQ(d->dctext->text(), "A");
        KeyClick(d->dctext, Qt::Key_Escape);
    });
    EXPECT_EQ(r.Key, QChar(27));

    // A large clipboard: its first line, at most 255 characters; binary data gives no text.
    QApplication::clipboard()->setText(QString(10 * 1024 * 1024, QLatin1Char('x')));
    s.Key = QChar();
    Run<TFGridFinderEditClass>("TFGridFinderEditClass", s, [](TFGridFinderEditClass* d) {
        EXPECT_EQ(d->dctext->text(), QString(255, QLatin1Char('x')));
    });
    // The clipboard takes ownership of the data, so it is not deleted here.
    auto* data = new QMimeData;
    // The length is given because the zero byte would otherwise end the data at once.
    data->setData("application/octet-stream", QByteArray("\x00\x01\xff", 3));
    QApplication::clipboard()->setMimeData(data);
    Run<TFGridFinderEditClass>("TFGridFinderEditClass", s,
                               [](TFGridFinderEditClass* d) { EXPECT_EQ(d->dctext->text(), ""); });
}

TEST_F(GridFinders, ComboSelectsTheFirstEntryOfTheKey)
{
    // Berlin and Bonn both begin with b, and the first of them, index 1, is taken.
    TGridFinderSearch s{QPoint(10, 10), {"Augsburg", "Berlin", "Bonn"}, {}, "ORT", QChar('b')};
    TGridFinderSearch r = Run<TFGridFinderComboClass>("TFGridFinderComboClass", s, [](TFGridFinderComboClass* d) {
        EXPECT_EQ(d->dcc->EmptyText(), "Eingabe oder Auswahl");
        EXPECT_EQ(d->dcc->ItemIndex(), 1);
        EXPECT_EQ(d->dcc->text(), "Berlin");
        EXPECT_TRUE(d->dcc->hasFocus());
        EXPECT_EQ(d->dcc->cursorPosition(), 6);   // moved to the end after the show
        // Esc and Enter belong to the open list first.
        KeyClick(d->dcc, Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(d->dcc->IsDroppedDown());
        KeyClick(d->dcc, Qt::Key_Escape);
        EXPECT_TRUE(d->isVisible());
        EXPECT_FALSE(d->dcc->IsDroppedDown());
        KeyClick(d->dcc, Qt::Key_Return);
    });
    EXPECT_EQ(r.Key, QChar());
    EXPECT_EQ(r.ResultValue, "Berlin");

    // No entry begins with z: nothing is selected, and the letter stays as free text.
    s.Key = QChar('z');
    r = Run<TFGridFinderComboClass>("TFGridFinderComboClass", s, [](TFGridFinderComboClass* d) {
        EXPECT_EQ(d->dcc->ItemIndex(), -1);
        EXPECT_EQ(d->dcc->text(), "z");
        KeyClick(d->dcc, Qt::Key_Escape);
    });
    EXPECT_EQ(r.Key, QChar(27));
}

TEST_F(GridFinders, DateEscClosesTheCalendarFirstAndEnterTakesTheDate)
{
    // Fixes the current date to 11 December 2026, so the outcome does not depend on the day of the
    // run.
    SetClockHook([] { return QDateTime(QDate(2026, 12, 11), QTime(9, 30)); });
    TGridFinderSearch s{QPoint(10, 10), {}, {}, "DATUM", QChar('1')};
    TGridFinderSearch r = Run<TFGridFinderDateClass>("TFGridFinderDateClass", s, [](TFGridFinderDateClass* d) {
        TDCDateEdit* e = d->IDateEdit;
        EXPECT_TRUE(e->hasFocus());
        EXPECT_EQ(e->text(), "1");
        EXPECT_EQ(e->cursorPosition(), 1);
        EXPECT_TRUE(e->IsDroppedDown());
        EXPECT_TRUE(e->ShowWeekDay());
        // The first Esc closes only the calendar that opened with the dialog; the second cancels
        // the dialog.
        KeyClick(e, Qt::Key_Escape);
        Settle();
        EXPECT_FALSE(e->IsDroppedDown());
        EXPECT_TRUE(d->isVisible());
        KeyClick(e, Qt::Key_Escape);
    });
    EXPECT_EQ(r.Key, QChar(27));

    r = Run<TFGridFinderDateClass>("TFGridFinderDateClass", s, [](TFGridFinderDateClass* d) {
        TDCDateEdit* e = d->IDateEdit;
        // The key has already put "1" in the edit, so the typed digits complete 11122026, which is
        // shown as 11.12.2026.
        TypeText(e, "1122026");
        EXPECT_EQ(e->text(), "11.12.2026");
        // The result follows the typing and is there before Enter.
        EXPECT_EQ(d->ResultValue, "11.12.2026");
        KeyClick(e, Qt::Key_Return);   // takes the calendar's day
        EXPECT_FALSE(e->IsDroppedDown());
        EXPECT_TRUE(d->isVisible());
        KeyClick(e, Qt::Key_Return);
    });
    EXPECT_EQ(Picked(r), Picked(0, "11.12.2026", "11.12.2026"));

    // Empty: Enter cancels; a double click with a date closes with OK.
    s.Key = QChar();
    r = Run<TFGridFinderDateClass>("TFGridFinderDateClass", s, [](TFGridFinderDateClass* d) {
        // The calendar is closed first because Enter with it open would take its day, and the edit
        // has to be empty here.
        KeyClick(d->IDateEdit, Qt::Key_Escape);
        Settle();
        KeyClick(d->IDateEdit, Qt::Key_Return);
    });
    EXPECT_EQ(r.Key, QChar(27));
    r = Run<TFGridFinderDateClass>("TFGridFinderDateClass", s, [](TFGridFinderDateClass* d) {
        KeyClick(d->IDateEdit, Qt::Key_Escape);
        Settle();
        d->IDateEdit->setText("05.03.2026");
        MouseDoubleClick(d->IDateEdit, QPoint(d->IDateEdit->width() / 2, d->IDateEdit->height() / 2));
    });
    EXPECT_EQ(r.Key, QChar());
    EXPECT_EQ(r.ResultValue, "05.03.2026");
    // TearDown clears only the modal hook, so the clock is reset here.
    SetClockHook({});
}

TEST_F(GridFinders, PressOnAnotherWindowsFrameOrItsActivationCloses)
{
    QMainWindow main;
    ShowOffscreen(&main, QSize(300, 200));
    TGridFinderSearch s{QPoint(10, 10), kStock, kStockValues, "LAART", QChar('n')};
    bool swallowed = false;
    TGridFinderSearch r = Run<TFGridFinderListClass>("TFGridFinderListClass", s, [&](TFGridFinderListClass* d) {
        // The dialog's own frame and a middle press elsewhere close nothing.
        QMouseEvent own(QEvent::NonClientAreaMouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(d, &own);
        QMouseEvent middle(QEvent::NonClientAreaMouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::MiddleButton,
                           Qt::MiddleButton, Qt::NoModifier);
        QApplication::sendEvent(&main, &middle);
        Settle();
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(TFCustomGridFinder::SearchWindow(), d);
        QMouseEvent press(QEvent::NonClientAreaMouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        swallowed = QApplication::sendEvent(&main, &press);
        // The dialog gives up its place as search window at once, while hiding is only expected
        // after pending events have run.
        EXPECT_EQ(TFCustomGridFinder::SearchWindow(), nullptr);
        Settle();
        EXPECT_FALSE(d->isVisible());
    });
    EXPECT_TRUE(swallowed);
    EXPECT_EQ(r.Key, QChar(27));
    EXPECT_EQ(r.ResultValue, "");

    r = Run<TFGridFinderDateClass>("TFGridFinderDateClass", s, [&](TFGridFinderDateClass* d) {
        ASSERT_TRUE(d->IDateEdit->IsDroppedDown());   // the calendar's window does not count
        Settle();
        EXPECT_TRUE(d->isVisible());
        main.activateWindow();
        // Sent by hand, so the test does not depend on the window system reporting the activation.
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(&main, &activate);
        Settle();
        EXPECT_FALSE(d->isVisible());
    });
    EXPECT_EQ(r.Key, QChar(27));
}

TEST_F(GridFinders, OkClosingAndActivationAfterwardsKeepTheResult)
{
    QMainWindow main;
    ShowOffscreen(&main, QSize(300, 200));
    TGridFinderSearch s{QPoint(10, 10), {}, {}, "ARTN", QChar('7')};
    const TGridFinderSearch r = Run<TFGridFinderEditClass>("TFGridFinderEditClass", s, [&](TFGridFinderEditClass* d) {
        KeyClick(d->dctext, Qt::Key_Return);
        // Arrives after Enter has set the result and must not turn it into a cancel with key 27.
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(&main, &activate);
    });
    EXPECT_EQ(r.Key, QChar());
    EXPECT_EQ(r.ResultValue, "7");
}

// A read-only article grid with automatic search whose form names the
// dialogs: the list for LAART, the edit for ARTN.
struct ArticleGrid {
    // The three rows are (0, 1, A-0), (1, 2, A-1) and (0, 3, A-2).
    db::MemTable table{QList<db::FieldDef>{{"LAART", db::FieldType::Integer, 0, false},
                                           {"GRUP", db::FieldType::Integer, 0, false},
                                           {"ARTN", db::FieldType::String, 20, false}}};
    db::DataSource source{&table};
    TI_DBGrid grid;
    QStringList located;   // key field, value and caption of each locate
    ArticleGrid()
    {
        table.Open();
        for (int i = 0; i < 3; ++i) {
            table.Append();
            table.Fields(0)->SetAsInteger(i % 2);
            table.Fields(1)->SetAsInteger(i + 1);
            table.Fields(2)->SetAsString(QStringLiteral("A-%1").arg(i));
            table.Post();
        }
        table.First();
        grid.SetReadOnly(true);
        grid.AutoSearch = true;
        grid.SetDataSource(&source);
        // The first entry of show names the dialog class and the others are its items; the first
        // of keys is the field and the rest are the values in the same order. Picking item 1 thus
        // yields "LAART=0". A field with no branch fills neither list.
        grid.OnEditorGetConvert = [](db::DataSet*, QStringList& show, QStringList& keys, db::Field* field) {
            if (field->FieldName() == QLatin1String("LAART")) {
                show = QStringList{"TFGridFinderListClass", kStock.at(0), kStock.at(1)};
                keys = QStringList{"LAART"} + kStockValues;
            } else if (field->FieldName() == QLatin1String("ARTN")) {
                show = QStringList{"TFGridFinderEditClass"};
            }
        };
        grid.OnLocate = [this](db::DataSet*, const QString& field, const QVariant& value, int, bool& locate,
                               QString& caption) {
            located << field << value.toString() << caption;
            locate = true;
        };
        ShowOffscreen(&grid, QSize(500, 300));
        grid.setFocus();
        ProcessEvents();
        // Static and so shared by all grids: a value left by an earlier one would carry over into
        // this test.
        TI_CustomDBGrid::LastSearchColumn = -1;
    }
    void SelectColumn(int dataCol) { grid.SetCol(dataCol + grid.IndicatorOffset()); }
};

TEST_F(GridFinders, OpenedByTypingIntoARealGrid)
{
    ArticleGrid g;
    g.SelectColumn(0);
    // Taken before the dialog opens, as the global position the dialog is expected to receive.
    const QPoint cell = g.grid.viewport()->mapToGlobal(g.grid.CellRect(g.grid.Col(), g.grid.Row()).topLeft());
    QSize left;
    // Works like Run, but the grid opens the dialog itself. The hook is called after drive has
    // returned, so steps is captured by copy.
    auto drive = [&](std::function<void(TFGridFinderListClass*)> steps) {
        SetModalFormHook([&, steps](TForm* f) -> std::optional<int> {
            auto* d = qobject_cast<TFGridFinderListClass*>(f);
            EXPECT_NE(d, nullptr);
            if (!d)
                return mrCancel;
            d->show();
            Settle();
            steps(d);
            Settle();
            return d->ModalResult();
        });
    };
    drive([&](TFGridFinderListClass* d) {
        EXPECT_EQ(d->CellPosition, cell);
        EXPECT_EQ(d->DCF->text(), "n");
        EXPECT_EQ(d->ListBox->currentRow(), 1);
        d->resize(360, 222);
        left = d->size();
        KeyClick(d->DCF, Qt::Key_Return);
    });
    TypeText(&g.grid, "n");
    EXPECT_EQ(g.located, QStringList({"LAART", "LAART=0", "Nur Nichtlagerartikel zeigen"}));

    // Esc: key 27, no locate; the dialog has the size it was left with.
    g.located.clear();
    drive([&](TFGridFinderListClass* d) {
        EXPECT_EQ(d->size(), left);
        // With the l that opened the dialog the text is "lager", which both items contain: row 0
        // first, then row 1 by F3.
        TypeText(d->DCF, "ager");
        EXPECT_EQ(d->ListBox->currentRow(), 0);
        KeyClick(d->DCF, Qt::Key_F3);
        EXPECT_EQ(d->ListBox->currentRow(), 1);
        KeyClick(d->DCF, Qt::Key_Escape);
    });
    TypeText(&g.grid, "l");
    EXPECT_TRUE(g.located.isEmpty());
    EXPECT_FALSE(g.grid.SearchBalloon());

    // The edit dialog, opened by a space, starts with the clipboard's first line.
    QApplication::clipboard()->setText("A-2\nmehr");
    g.SelectColumn(2);
    SetModalFormHook([](TForm* f) -> std::optional<int> {
        auto* d = qobject_cast<TFGridFinderEditClass*>(f);
        EXPECT_NE(d, nullptr);
        if (!d)
            return mrCancel;
        d->show();
        Settle();
        EXPECT_EQ(d->dctext->text(), "A-2");
        KeyClick(d->dctext, Qt::Key_Return);
        return d->ModalResult();
    });
    TypeText(&g.grid, " ");
    // The edit has no separate values, so the text serves as value and as caption.
    EXPECT_EQ(g.located, QStringList({"ARTN", "A-2", "A-2"}));
}

} // namespace
