// Tests of the main window and the article search by keyboard, article change, renewal summary.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <memory>

#include "app/startup.h"
#include "editcontrols/dcedit.h"
#include "foundation/messagebox.h"
#include "manager/articlechooser.h"
#include "manager/articleeditor.h"
#include "manager/orderprofit.h"
#include "manager/partlisteditor.h"
#include "manager/partlistmanager.h"
#include "manager/partlistpane.h"
#include "manager/partsfinder.h"
#include "partlines/datagrid.h"
#include "partlines/datagridmodel.h"
#include "partlines/partlisttable.h"
#include "partlines/partlisttext.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "platform/soundplayer.h"
#include "programrun.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"
#include "support/waits.h"
#include "tablegrids/dbgrid.h"
#include "tablegrids/gridcolumns.h"
#include "uikit/flatbutton.h"
#include "uikit/formbase.h"

using namespace widgetkit;

namespace {

// Input as the window system brings it: keys to the active window, which hands
// them to its focus widget; clicks to the window under the hand.
QWindow* ActiveWindowOf(QWidget* fallback)
{
    // A popup comes before a modal window and a modal window before the active one, so a menu
    // opened over a dialog gets the keys first. `fallback` counts only when Qt knows none of the
    // three.
    QWidget* w = QApplication::activePopupWidget() ? QApplication::activePopupWidget()
        : QApplication::activeModalWidget()        ? QApplication::activeModalWidget()
        : QApplication::activeWindow()             ? QApplication::activeWindow()
                                                   : fallback->window();
    return w->windowHandle();
}

// `window` is only the fallback of ActiveWindowOf: a key sent "to the main window" reaches a
// dialog or menu that stands above it. If the key opens a modal window, the call comes back only
// after that window has closed.
void Key(QWidget* window, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(ActiveWindowOf(window), key, mods);
    ProcessEvents();
}

void Type(QWidget* window, const QString& text)
{
    // The receiving window is looked up anew for each character, because a character may itself
    // open an editor or move the focus. toLatin1() gives 0 for a character outside Latin-1, so
    // `text` has to stay within that set.
    for (QChar c : text) {
        QTest::keyClick(ActiveWindowOf(window), c.toLatin1());
        ProcessEvents();
    }
}

void Click(QWidget* widget, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    // The click goes to the native top-level window and not to `widget` itself, so Qt finds the
    // child under the point as it does for a real mouse; hence the position is mapped to window
    // coordinates.
    QWindow* window = widget->window()->windowHandle();
    const QPoint at = widget->mapTo(widget->window(), pos);
    QTest::mousePress(window, button, {}, at);
    // The event loop runs for 100 ms with the button held, so whatever the press sets off is
    // handled before the release arrives.
    QTest::qWait(100);
    QTest::mouseRelease(window, button, {}, at);
    ProcessEvents();
}

void Click(QWidget* widget) { Click(widget, widget->rect().center()); }

// A row of a data grid, clicked in the column of `field`.
void ClickRow(TI_CustomDBGrid* grid, int row, const QString& field, Qt::MouseButton button = Qt::LeftButton)
{
    // Field names are compared without regard to case. `col` counts among the grid's columns and
    // `row` among the rows shown below the title, both from 0; the offsets turn them into cell
    // coordinates. With one indicator column and one title row, column 3 of row 2 is cell (4, 3).
    int col = 0;
    for (int i = 0; i < grid->Columns()->Count(); ++i)
        if (grid->Columns()->Items(i)->FieldName().compare(field, Qt::CaseInsensitive) == 0)
            col = i;
    Click(grid->viewport(), grid->CellRect(grid->IndicatorOffset() + col, grid->TitleOffset() + row).center(), button);
}

QString Name(QWidget* w)
{
    // A flat button goes by its caption exactly as set, with the "&" and any leading blank, so
    // expected names must be written the same way, as " &Löschen" is. Other widgets give their
    // object name, or their class name when they have none.
    if (!w)
        return QStringLiteral("(none)");
    if (auto* b = qobject_cast<TFlatButton*>(w))
        return b->Caption();
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// Tab until `target` has the focus; the names of the widgets passed on the way.
QStringList TabTo(QWidget* window, QWidget* target, int limit = 80)
{
    // The name is taken after each Tab, so the list leaves out the starting widget and ends with
    // the target: from A over B to the target it is {B, target}. If the target already has the
    // focus, no key is sent and the list is empty. Running into `limit` is not reported, so
    // callers check the focus themselves.
    QStringList passed;
    for (int i = 0; i < limit && QApplication::focusWidget() != target; ++i) {
        Key(window, Qt::Key_Tab);
        passed << Name(QApplication::focusWidget());
    }
    return passed;
}

// Runs `keys` inside the modal window of class T once it shows; the window must be
// gone afterwards (closed by the keys).
template <typename T>
bool InModal(const std::function<void(T*)>& keys, const std::function<void()>& open)
{
    // Becomes true as soon as a window of class T comes up. It says nothing about how the window
    // closed; `keys` has to check that itself.
    bool seen = false;
    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        auto* w = qobject_cast<T*>(form);
        if (!w)
            return std::nullopt;
        seen = true;
        // The hook runs before the window can take keys, so they are put off to a zero timer,
        // which fires once events are handled again, while open() is still running. `w` is copied
        // because it is a local of the hook, whereas `keys` outlives the call and can be held by
        // reference. With `w` as context, the timer is dropped if the window is destroyed first.
        QTimer::singleShot(0, w, [&keys, w] {
            ProcessEvents();
            keys(w);
        });
        return std::nullopt;
    });
    open();
    // The hook refers to the local `seen`, so it must be gone before this function returns.
    SetModalFormHook({});
    return seen;
}

// A demo folder and the program's main window on it, started as the program does.
class RoadKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets its own fixture object and so a freshly made folder; articles or lists
        // changed by one test do not show up in the next.
        QProcess demo;
        demo.start(QStringLiteral(TEST_BINARY_DIR) + "/tools/demodata",
                   {dir.file("demo"), "--articles", "300", "--partlists", "20"});
        ASSERT_TRUE(demo.waitForFinished(120000));
        ASSERT_EQ(demo.exitCode(), 0);
        ProgramUnits().Initialize();
        oldPlayer = SetSoundPlayer(std::make_unique<SilentPlayer>());
        // Each box is answered at once and its text kept. Only input boxes are accepted, with
        // their default text; any other question is declined, so a test that needs a yes installs
        // its own hook.
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            boxes << r.text;
            TMessageBoxAnswer a;
            a.accepted = r.kind == TMessageBoxKind::Input;
            a.text = r.defaultText;
            return a;
        });
        window = std::make_unique<TFExternalPartlistController>(QStringList{"partlist", dir.file("demo"), "1"});
        ShowOffscreen(window.get(), QSize(1100, 650));
        // Waiting for failure as well as success ends the wait at once when the start fails; the
        // next assertion then tells the two apart and prints the boxes shown.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (window->Ready() && window->NamesChecked()) || window->StartFailed(); }, widgetkit::kStateWaitMs));
        ASSERT_TRUE(window->Ready()) << boxes.join("|").toStdString();
        window->activateWindow();
        // ActiveWindowOf and the focus checks rely on Qt's active window, so no key may be sent
        // before the window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), widgetkit::kStateWaitMs));
    }
    void TearDown() override
    {
        SetModalFormHook({});
        SetMessageBoxHook({});
        // The window goes while the silent player is still set and before the program units are
        // finalized, the reverse of the order in SetUp.
        window.reset();
        SetSoundPlayer(std::move(oldPlayer));
        ProgramUnits().Finalize();
    }
    TDataGridModel& Lines() { return window->Editor()->Model(); }
    TDataGrid* LineGrid() { return window->Editor()->Grid(); }
    // Searches children at every depth by object name and gives null when none of that name and
    // type exists, so callers assert the result first.
    template <typename T> T* Child(const char* name) { return window->findChild<T*>(QString::fromLatin1(name)); }

    // Declared first and therefore destroyed last, so the folder outlasts the window working on
    // it.
    testsupport::TempFolder dir;
    std::unique_ptr<TSoundPlayer> oldPlayer;
    std::unique_ptr<TFExternalPartlistController> window;
    QStringList boxes;
};

} // namespace

// The main window with Tab, Enter, Space and Esc alone: every flat button is
// reached by Tab, Space presses it, Enter moves on, Esc closes.
TEST_F(RoadKeys, MainWindowByKeyboardOnly)
{
    // The list current at the start; the step that cancels editing compares against it.
    const int list = window->PartListTable->FieldByName("ID")->AsInteger();
    // The steps form one chain: each starts with the focus and the editing state the one before it
    // left, so they can't be reordered or run singly.
    const struct Step {
        const char* what;
        std::function<void()> run;
    } road[] = {
        {"Tab reaches every button of the top row and Schliessen", [&] {
             const QStringList passed = TabTo(window.get(), window->FlatButton_cancel);
             ASSERT_EQ(QApplication::focusWidget(), window->FlatButton_cancel) << passed.join(" | ").toStdString();
             for (const char* caption : {"N&eu", "&Bearbeiten", " &Löschen", "&Kopieren", "&Preise erneuern"})
                 EXPECT_TRUE(passed.contains(QString::fromUtf8(caption))) << caption << ": " << passed.join(" | ").toStdString();
         }},
        {"Tab to Neu, Space: the chooser; Tab reaches its buttons, Esc closes it", [&] {
             const int lists = window->PartListTable->RecordCount();
             TabTo(window.get(), window->fnew);
             ASSERT_EQ(QApplication::focusWidget(), window->fnew);
             QStringList passed;
             // Space is sent inside the `open` function because that call lasts until the chooser
             // closes; the Tab and Esc keys run meanwhile from InModal's timer.
             EXPECT_TRUE(InModal<TFFinder>([&](TFFinder* chooser) {
                 passed = TabTo(chooser, chooser->FlatButton_cancel);
                 EXPECT_TRUE(passed.contains(chooser->FlatButton1->Caption())) << passed.join(" | ").toStdString();
                 Key(chooser, Qt::Key_Escape);
                 EXPECT_FALSE(chooser->isVisible());
             }, [&] { Key(window.get(), Qt::Key_Space); }));
             // The focus has to be back in the main window, or the Tabs of the next step would
             // start from nowhere. The null check makes a lost focus a failed comparison instead
             // of a crash.
             EXPECT_EQ(QApplication::focusWidget() ? QApplication::focusWidget()->window() : nullptr, window.get());
             EXPECT_EQ(window->PartListTable->RecordCount(), lists);
             EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
         }},
        {"Tab to Bearbeiten, Space: the list is open for editing", [&] {
             TabTo(window.get(), window->fedit);
             ASSERT_EQ(QApplication::focusWidget(), window->fedit);
             Key(window.get(), Qt::Key_Space);
             // The caption of this button tells the state throughout these tests: "&Bearbeiten"
             // while the list is only shown, "&Speichern" while it is being edited.
             EXPECT_EQ(window->fedit->Caption(), "&Speichern");
             EXPECT_TRUE(window->fcancel->isEnabled());
         }},
        {"while editing no button of the editor's toolbar stays grey", [&] {
             auto* del = Child<TFlatButton>("fdel");
             ASSERT_TRUE(del);
             // The delete button serves only to find the toolbar: its parent's flat buttons are
             // all checked, hidden ones left out.
             for (auto* b : del->parentWidget()->findChildren<TFlatButton*>())
                 if (b->isVisible())
                     EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString() << " " << b->Caption().toStdString();
         }},
        {"the editor's buttons are reached by Tab while editing", [&] {
             auto* del = Child<TFlatButton>("fdel");
             ASSERT_TRUE(del);
             const QStringList passed = TabTo(window.get(), del);
             EXPECT_EQ(QApplication::focusWidget(), del) << passed.join(" | ").toStdString();
             auto* profit = Child<TFlatButton>("FlatButtonOBProfit");
             ASSERT_TRUE(profit);
             // The second TabTo starts from here, so `more` names only what lies after the delete
             // button.
             EXPECT_EQ(QApplication::focusWidget(), del);
             const QStringList more = TabTo(window.get(), profit);
             EXPECT_EQ(QApplication::focusWidget(), profit) << more.join(" | ").toStdString();
         }},
        {"Space on Gewinn: the profit window; Tab reaches Schließen, Esc closes it", [&] {
             // Depends on the focus left by the step before. It is fatal, so that Space is not
             // pressed on some other control.
             ASSERT_EQ(QApplication::focusWidget(), Child<TFlatButton>("FlatButtonOBProfit"));
             EXPECT_TRUE(InModal<TFOrderProfit>([&](TFOrderProfit* profit) {
                 const QStringList passed = TabTo(profit, profit->ButtonClose);
                 EXPECT_EQ(QApplication::focusWidget(), profit->ButtonClose) << passed.join(" | ").toStdString();
                 EXPECT_TRUE(passed.contains(profit->ButtonPrint->Caption())) << passed.join(" | ").toStdString();
                 Key(profit, Qt::Key_Escape);
                 EXPECT_FALSE(profit->isVisible());
             }, [&] { Key(window.get(), Qt::Key_Space); }));
             EXPECT_EQ(window->fedit->Caption(), "&Speichern");
         }},
        {"Enter on a flat button moves the focus on, Shift+Enter back", [&] {
             TabTo(window.get(), window->fedit);
             ASSERT_EQ(QApplication::focusWidget(), window->fedit);
             Key(window.get(), Qt::Key_Return);
             EXPECT_EQ(QApplication::focusWidget(), window->fcancel);
             Key(window.get(), Qt::Key_Return, Qt::ShiftModifier);
             EXPECT_EQ(QApplication::focusWidget(), window->fedit);
             EXPECT_EQ(window->fedit->Caption(), "&Speichern");   // nothing pressed
         }},
        {"Tab to Abbrechen, Space: editing ends, the list as it was", [&] {
             TabTo(window.get(), window->fcancel);
             ASSERT_EQ(QApplication::focusWidget(), window->fcancel);
             Key(window.get(), Qt::Key_Space);
             EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
             EXPECT_EQ(window->PartListTable->FieldByName("ID")->AsInteger(), list);
         }},
        {"Esc closes the window", [&] {
             Key(window.get(), Qt::Key_Escape);
             EXPECT_FALSE(window->isVisible());
         }},
    };
    for (const Step& step : road) {
        SCOPED_TRACE(step.what);
        step.run();
        // An ASSERT inside a step returns only from that step's lambda. Without this check the
        // loop would go on with steps whose starting state was never reached.
        if (::testing::Test::HasFatalFailure())
            break;
    }
}

// "Artikel ändern" in the article search window's row menu, a new Bezeichnung2,
// "Übernehmen": the article is stored, without a lock message.
TEST_F(RoadKeys, ChangeAnArticleFromTheSearchWindow)
{
    // Opened before the change is made, so it has to be refreshed before the stored article can be
    // read from it.
    db::SqlTable articles(window->Connection(), "Artikelmain", "ID");
    articles.Open();
    int changedId = 0;
    bool editorSeen = false;
    QString newName;

    Click(window->fedit);
    ASSERT_EQ(window->fedit->Caption(), "&Speichern");
    // Puts the focus into a Bezeichnung1 cell; the text typed later lands there, and F3 opens the
    // article search from it.
    Click(LineGrid()->viewport(), LineGrid()->CellRect(Lines().IndexOfFieldName(u"Bezeichnung1"), 1).center());
    // One hook serves two nested windows: the search window, and the article editor opened from
    // its row menu while the search is still running. Each gets its own timer, and the window
    // pointers are copied because they are locals of the hook.
    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        if (auto* finder = qobject_cast<TPartsFinder*>(form)) {
            QTimer::singleShot(0, finder, [&, finder] {
                ProcessEvents();
                TI_DBGrid* hits = finder->DBARTMAINEXARTF;
                // The left click makes the row current, so the ID read next belongs to it; the
                // right click on the same row then opens the menu for that very article.
                ClickRow(hits, 2, "BZK");
                changedId = finder->ArticleTable()->FieldByName("ID")->AsInteger();
                ClickRow(hits, 2, "BZK", Qt::RightButton);
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                ASSERT_TRUE(menu);
                QAction* edit = MenuAction(menu, "Artikel ändern");
                ASSERT_TRUE(edit && edit->isEnabled());
                Click(menu, menu->actionGeometry(edit).center());
                ProcessEvents();
                // By now the editor has come and gone within the menu click. The first Esc may
                // only take the search filter off, so a second follows if the window still stands.
                Key(finder, Qt::Key_Escape);
                if (finder->isVisible())
                    Key(finder, Qt::Key_Escape);
            });
            return std::nullopt;
        }
        if (auto* editor = qobject_cast<TFArtAppend*>(form)) {
            editorSeen = true;
            QTimer::singleShot(0, editor, [&, editor] {
                ProcessEvents();
                EXPECT_EQ(editor->Fok->Caption(), "&Übernehmen");
                Click(editor->s4);
                // The cursor goes to the end of the text, so " neu" is appended and the old name
                // stays in front of it.
                QTest::keyClick(ActiveWindowOf(editor), Qt::Key_End);
                Type(editor, " neu");
                // Read before "Übernehmen", while the field still holds what was typed.
                newName = editor->s4->text();
                Click(editor->Fok);
                // If the editor refuses to store, it is cancelled, so the test fails at its checks
                // below instead of waiting in an open window.
                if (editor->isVisible())
                    Click(editor->FlatButton_cancel);
            });
            return std::nullopt;
        }
        return std::nullopt;
    });
    // Boxes from the start of the program are dropped, so the search for a lock message covers
    // only this change.
    boxes.clear();
    Type(window.get(), "Schraube");
    Key(window.get(), Qt::Key_F3);
    SetModalFormHook({});
    EXPECT_TRUE(editorSeen);
    // 0 means the timer never got as far as clicking a row, so there is no article to look up.
    ASSERT_NE(changedId, 0);
    for (const QString& b : boxes)
        EXPECT_FALSE(b.contains("gesperrt")) << b.toStdString();
    articles.Refresh();
    ASSERT_TRUE(articles.Locate("ID", changedId));
    EXPECT_TRUE(newName.endsWith(" neu")) << newName.toStdString();
    EXPECT_EQ(articles.FieldByName("BZL")->AsString().toStdString(), newName.toStdString());
}

// F8 in the article search window takes the clicked article and lists all articles
// again: the marked row stays where it was on screen, so the next click at the same
// place hits the same article.
TEST_F(RoadKeys, SearchWindowKeepsTheMarkedRowInPlaceWhenF8ListsAll)
{
    Click(window->fedit);
    ASSERT_EQ(window->fedit->Caption(), "&Speichern");
    Click(LineGrid()->viewport(), LineGrid()->CellRect(Lines().IndexOfFieldName(u"Bezeichnung1"), 1).center());
    bool seen = false;
    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        auto* finder = qobject_cast<TPartsFinder*>(form);
        if (!finder)
            return std::nullopt;
        seen = true;
        QTimer::singleShot(0, finder, [&, finder] {
            ProcessEvents();
            TI_DBGrid* hits = finder->DBARTMAINEXARTF;
            db::DataSet* table = finder->ArticleTable();
            Key(finder, Qt::Key_F3);   // to the search box
            Type(finder, "schraube");
            Key(finder, Qt::Key_Return);
            EXPECT_TRUE(QTest::qWaitFor([&] { return finder->IsFiltered(); }, widgetkit::kStateWaitMs));
            // Counted through a table of its own, which the filter of the search window does not
            // touch, and closed again at the end of the lambda.
            const int all = [&] {
                db::SqlTable count(window->Connection(), "Artikelmain", "ID");
                count.Open();
                return count.RecordCount();
            }();
            EXPECT_LT(table->RecordCount(), all);
            // a row low in the list of hits, as a hand picks it
            const int picked = std::min(table->RecordCount(), 7);
            // `picked` is 7 when there are 7 or more hits, otherwise the number of hits, so fewer
            // than 6 hits fail here. A row near the top would prove little about keeping its
            // place.
            EXPECT_GE(picked, 6);
            ClickRow(hits, picked, "BZK");
            // Identity, grid row and pixel height are kept separately. An article that is the 7th
            // hit may be the 120th of all 300, so its record position changes with the full list
            // while row and height must not.
            const int id = table->FieldByName("ID")->AsInteger();
            const int row = hits->Row();
            const int y = hits->CellRect(hits->IndicatorOffset(), row).center().y();
            Key(finder, Qt::Key_F8);
            EXPECT_FALSE(finder->IsFiltered());
            EXPECT_EQ(table->RecordCount(), all);
            EXPECT_EQ(table->FieldByName("ID")->AsInteger(), id);
            EXPECT_EQ(hits->Row(), row);
            EXPECT_EQ(hits->CellRect(hits->IndicatorOffset(), hits->Row()).center().y(), y);
            // The same click at the same place must hit the same article, which is what a user's
            // hand relies on.
            ClickRow(hits, picked, "BZK");
            EXPECT_EQ(table->FieldByName("ID")->AsInteger(), id);

            // the same for Esc, which only takes the filter off
            Key(finder, Qt::Key_F3);
            Type(finder, "schraube");
            Key(finder, Qt::Key_Return);
            ASSERT_TRUE(finder->IsFiltered());
            ClickRow(hits, picked, "BZK");
            // While a filter is on, Esc removes it and leaves the window open; the Esc keys after
            // the checks are there to close the window.
            Key(finder, Qt::Key_Escape);
            EXPECT_FALSE(finder->IsFiltered());
            EXPECT_EQ(table->FieldByName("ID")->AsInteger(), id);
            EXPECT_EQ(hits->Row(), row);
            Key(finder, Qt::Key_Escape);
            if (finder->isVisible())
                Key(finder, Qt::Key_Escape);
        });
        return std::nullopt;
    });
    // The search window opens within the F3 key, and the whole sequence above runs before that
    // call returns.
    Type(window.get(), "raube");
    Key(window.get(), Qt::Key_F3);
    SetModalFormHook({});
    EXPECT_TRUE(seen);
}

// "Preise erneuern" with "+ Texte" after an article of a list was renamed: the summary
// begins with the price sentence (nothing changed: 0,00) and says that texts were renewed.
TEST_F(RoadKeys, RenewalWithTextsSaysWhatItChanged)
{
    // One renewal shows two boxes: the question, which is accepted, and then the summary, which is
    // returned. With fewer boxes value(1) gives an empty string, so the caller's checks fail
    // without an index error.
    const auto renew = [&] {
        boxes.clear();
        // Replaces the fixture's hook, which would decline the question, and stays in place until
        // TearDown.
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            boxes << r.text;
            TMessageBoxAnswer a;
            a.accepted = r.text.contains("Alle Preise neu einlesen");
            return a;
        });
        TabTo(window.get(), window->fupdate);
        Key(window.get(), Qt::Key_Space);
        EXPECT_EQ(boxes.size(), 2) << boxes.join("|").toStdString();
        return boxes.value(1);
    };
    // Any price difference left in the demo lists is used up here, so the second renewal must come
    // out at exactly 0,00.
    renew();   // the demo lists brought to the current prices first
    // a line's article renamed, as another program would
    const TPartListContent list =
        ReadPartListText(PartListTextFromBytes(window->PartListTable->FieldByName("DATA")->AsBytes()));
    // Ends as the article of the last line that has one. Lines without an article number convert
    // to 0 and are passed over.
    int lineArticle = 0;
    for (const TLine& line : list.lines)
        if (line[plfIDArtikel].toInt() > 0)
            lineArticle = line[plfIDArtikel].toInt();
    ASSERT_GT(lineArticle, 0);
    {
        // The block closes this table before the renewal starts. Edit has to come before the field
        // is set, and Post is what stores the new name.
        db::SqlTable articles(window->Connection(), "Artikelmain", "ID");
        articles.Open();
        ASSERT_TRUE(articles.Locate("ID", lineArticle));
        articles.Edit();
        articles.FieldByName("BZK")->SetAsString("Umbenannt im Lager");
        articles.Post();
    }
    TabTo(window.get(), window->CheckBoxTextUpdate);
    // Space toggles the box, so it has to be unticked beforehand; the assertion makes sure that it
    // now is ticked.
    Key(window.get(), Qt::Key_Space);
    ASSERT_TRUE(window->CheckBoxTextUpdate->isChecked());
    const QString summary = renew();
    // Renaming an article touches no price, hence the zero sum. The tags are part of the text
    // because the box is given the summary as markup.
    EXPECT_TRUE(summary.startsWith("Preise geändert um <b>0,00<br></b>")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("Texte erneuert in <b>")) << summary.toStdString();
}
