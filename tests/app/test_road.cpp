// Tests of the main road walked with real input: new list, edit, search, save, renew, start again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSplitterHandle>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <memory>

#include "app/startup.h"
#include "documents/splitterx.h"
#include "editcontrols/dccombobox.h"
#include "foundation/messagebox.h"
#include "foundation/strutils.h"
#include "manager/articlechooser.h"
#include "manager/articleeditor.h"
#include "manager/findinterface.h"
#include "manager/otherworkstation.h"
#include "manager/partlisteditor.h"
#include "manager/partlistmanager.h"
#include "manager/partlistpane.h"
#include "manager/partsfinder.h"
#include "partlines/datagrid.h"
#include "partlines/datagridmodel.h"
#include "partlines/inplaceeditors.h"
#include "partlines/partlistbridge.h"
#include "partlines/partlistdocument.h"
#include "partlines/partlisttable.h"
#include "partlines/partlisttext.h"
#include "platform/db/dbconnection.h"
#include "platform/db/query.h"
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

// A visible result bubble anywhere in the program.
QWidget* VisibleBubble()
{
    // The search covers each widget of the process, so a bubble is found whichever window owns it.
    // It is matched by class name, and a hidden one counts as none.
    for (QWidget* w : QApplication::allWidgets())
        if (w->inherits("TI_MessageWindow") && w->isVisible())
            return w;
    // Null means that no bubble is up; ExpectBubbleClosesOnScreen waits for this answer.
    return nullptr;
}

// Input as the window system brings it: to the window under the hand, which routes
// it (mouse grabs, the focus widget) as for a real pointer and keyboard.
QWindow* WindowOf(QWidget* widget) { return widget->window()->windowHandle(); }

// The position is given in the widget's own coordinates and mapped to its window, because the
// event goes to the QWindow. The window must have been shown before, or it has no window handle
// yet. No events are processed here, so that a caller can move the mouse while the button is down.
void Press(QWidget* widget, QPoint pos)
{
    QTest::mousePress(WindowOf(widget), Qt::LeftButton, {}, widget->mapTo(widget->window(), pos));
}

// Processing events afterwards lets work queued by the release run before the caller checks
// anything. A click that opens a modal form comes back only when that form is closed.
void Release(QWidget* widget, QPoint pos)
{
    QTest::mouseRelease(WindowOf(widget), Qt::LeftButton, {}, widget->mapTo(widget->window(), pos));
    ProcessEvents();
}

// A plain click, the button held a moment as a hand does.
void Click(QWidget* widget, QPoint pos)
{
    Press(widget, pos);
    // qWait keeps the event loop running, so timers and repaints started by the press are handled
    // before the release.
    QTest::qWait(150);
    Release(widget, pos);
}

void Click(QWidget* widget) { Click(widget, widget->rect().center()); }

// The steps look for the context menu after this returns, so the menu has to be a popup that does
// not block.
void RightClick(QWidget* widget, QPoint pos)
{
    QTest::mousePress(WindowOf(widget), Qt::RightButton, {}, widget->mapTo(widget->window(), pos));
    QTest::qWait(150);
    QTest::mouseRelease(WindowOf(widget), Qt::RightButton, {}, widget->mapTo(widget->window(), pos));
    ProcessEvents();
}

// Keys go to the focused widget, or, while no window is active, to the focus
// widget of the window the user types at.
QWidget* KeyTarget(QWidget* window)
{
    // The focus widget of the application wins, even when it belongs to another window than the
    // one given. Next comes the widget that would have the focus in the given window, and last
    // that window itself.
    QWidget* w = QApplication::focusWidget();
    QWidget* top = window->window();
    return w ? w : top->focusWidget() ? top->focusWidget() : top;
}

// The target is looked up anew for each key, so a key after Tab reaches the widget that Tab moved
// to.
void Key(QWidget* window, Qt::Key key)
{
    KeyClick(KeyTarget(window), key);
    ProcessEvents();
}

// The target is looked up once for the whole text. The price step calls this for one character at
// a time, so there the focus is asked again before each one.
void Type(QWidget* window, const QString& text)
{
    TypeText(KeyTarget(window), text);
    ProcessEvents();
}

// A column title of a data grid, then one of its rows: the title click leaves the grid usable.
void ClickTitleThenRow(TI_CustomDBGrid* grid, int row)
{
    // Grid row 0 is the title row, and IndicatorOffset skips the indicator to reach the first data
    // column.
    Click(grid->viewport(), grid->CellRect(grid->IndicatorOffset(), 0).center());
    // The row counts data rows from 0. With one title row, row 2 is grid row 3, the third record
    // shown.
    Click(grid->viewport(), grid->CellRect(grid->IndicatorOffset(), grid->TitleOffset() + row).center());
}

// The result bubble stays on its window's screen and closes by itself.
void ExpectBubbleClosesOnScreen(const char* where)
{
    if (QWidget* bubble = VisibleBubble()) {
        // A bubble without a screen gets an empty rectangle, which contains nothing, so the check
        // below fails for it.
        const QRect screen = bubble->screen() ? bubble->screen()->geometry() : QRect();
        EXPECT_TRUE(screen.contains(bubble->frameGeometry())) << where;
    }
    // The wait runs the event loop, which the bubble needs to close by its own timer. It ends as
    // soon as the bubble is gone.
    EXPECT_TRUE(QTest::qWaitFor([] { return VisibleBubble() == nullptr; }, widgetkit::kStateWaitMs)) << where << ": the bubble stays";
}

} // namespace

// The main road as a user walks it, on a demo folder, with real clicks and keys
// into the real windows: every step names what the user did and checks what they see.
TEST(Road, NewListEditSearchSaveWidenRenewCloseAndStartAgain)
{
    // Declared first and so destroyed last, after the window and the tables that work on the
    // folder.
    testsupport::TempFolder dir;
    const QString folder = dir.file("demo");
    // An empty answer means success, otherwise it is the error text. Failing here leaves nothing
    // to undo, since units and hooks are set up only below.
    ASSERT_EQ(testsupport::MakeDemoFolder(folder, 300, 40), "");
    // The units start before the first window and are finalised after the last one is gone.
    ProgramUnits().Initialize();
    auto oldPlayer = SetSoundPlayer(std::make_unique<SilentPlayer>());
    QStringList boxes;
    // Each box is recorded and answered at once, so none waits for a user. Input boxes and the
    // three questions named here are accepted, other boxes are not. Steps clear the record first
    // when they count their own boxes.
    SetMessageBoxHook([&](const TMessageBoxRequest& r) {
        boxes << r.text;
        TMessageBoxAnswer a;
        a.accepted = r.kind == TMessageBoxKind::Input || r.text.contains("Alle Preise neu einlesen") ||
                     r.text.contains("Jetzt speichern") || r.text.contains("Änderungen an der Stückliste verwerfen");
        a.text = r.defaultText;
        return a;
    });

    // The window is destroyed and built again between steps. The helpers below capture this
    // variable by reference, so they work on the current window and must not be called between a
    // reset and the next start.
    std::unique_ptr<TFExternalPartlistController> window;
    int newArticle = 0;        // the article of the new list
    QString searchedArtn;      // taken in the search window
    QString directArtn;        // taken by F3 directly
    int shownRows = 0;
    const auto editor = [&] { return window->Editor(); };
    // The return type is spelled out because a lambda with a deduced type would return the model
    // by value instead of by reference.
    const auto grid = [&]() -> TDataGridModel& { return window->Editor()->Model(); };
    const auto start = [&] {
        window = std::make_unique<TFExternalPartlistController>(QStringList{"partlist", folder, "1"});
        ShowOffscreen(window.get(), QSize(1100, 650));
        // A failed start also ends the wait, so that the next check reports it at once with the
        // recorded box texts instead of after the full waiting time.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (window->Ready() && window->NamesChecked()) || window->StartFailed(); }, widgetkit::kStateWaitMs));
        ASSERT_TRUE(window->Ready()) << boxes.join("|").toStdString();
        window->activateWindow();
        // The steps type right after the start, and keys follow the focus widget, which exists
        // only while a window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), widgetkit::kStateWaitMs));
    };
    // The middle of a cell's first text line (a line with a second line is taller).
    const auto cellPoint = [&](const char* field, int row) {
        // For example, a row 40 high starting at y 100 with a default height of 20 is clicked at y
        // 110. Its centre, at about 119, would lie at the edge of the second line.
        const QRect r = editor()->Grid()->CellRect(grid().IndexOfFieldName(QString::fromLatin1(field)), row);
        return QPoint(r.center().x(), r.top() + grid().DefaultRowHeight() / 2);
    };
    const auto clickCell = [&](const char* field, int row) { Click(editor()->Grid()->viewport(), cellPoint(field, row)); };
    // The lines stored for the list shown.
    const auto storedLines = [&] {
        window->PartListTable->Refresh();
        return ReadPartListText(PartListTextFromBytes(window->PartListTable->FieldByName("DATA")->AsBytes())).lines;
    };
    QString secondLine;   // typed into the last line's second line, then Esc
    int changedArticle = 0;   // changed by "Artikel ändern"
    QString changedName;      // its new Bezeichnung2
    // Used after each step that changes the layout: widening the panel, renewing, starting again.
    // The width is checked first because an empty rectangle has its right edge at -1 and would
    // pass the other two checks.
    const auto summeFits = [&] {
        TDataGrid* dg = editor()->Grid();
        const QRect cell = dg->CellRect(grid().IndexOfFieldName(u"SummeBetrag"), 1);
        EXPECT_GT(cell.width(), 0);
        EXPECT_LE(cell.right(), dg->viewport()->width());
        EXPECT_LE(dg->viewport()->mapTo(window.get(), QPoint(cell.right(), 0)).x(), window->width());
    };

    // The steps build on each other and must run in this order: they pass on the article numbers,
    // the row count and the changed name through the variables above, and leave the window in the
    // state the next one expects.
    const struct Step {
        const char* what;
        std::function<void()> run;
    } road[] = {
        {"start on the demo folder", [&] {
             start();
             // The caption of this button tells the mode: "&Bearbeiten" while a list is only
             // shown, "&Speichern" while it is being edited. Later steps check it to learn whether
             // a click took effect.
             EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
         }},
        {"click a column title, then the third list", [&] {
             // The ID is taken before the clicks, so the check shows that the row click really
             // moved the table to another record.
             const int first = window->PartListTable->FieldByName("ID")->AsInteger();
             ClickTitleThenRow(window->DBG, 2);
             EXPECT_NE(window->PartListTable->FieldByName("ID")->AsInteger(), first);
             Key(window.get(), Qt::Key_Down);
             // More than one row means that the selected list has been loaded with at least one
             // line.
             EXPECT_GT(grid().RowCount(), 1);
         }},
        {"Neu, search \"schraube\" in the chooser, click a title and a row, Übernehmen", [&] {
             // The hook sees each modal form as it opens. Answering nullopt lets the form run as
             // usual, and the user's part is played from inside its event loop.
             SetModalFormHook([&](TForm* form) -> std::optional<int> {
                 auto* chooser = qobject_cast<TFFinder*>(form);
                 if (!chooser)
                     return std::nullopt;
                 // The zero timer fires only once the form's own event loop runs, when its
                 // controls can be clicked. The chooser is the context object, so the call is
                 // dropped if the form is destroyed first.
                 QTimer::singleShot(0, chooser, [&, chooser] {
                     ProcessEvents();
                     TDCComboBox* box = chooser->SearchBar()->DCCfullS;
                     Click(box);
                     Type(box, "schraube");
                     Key(box, Qt::Key_Return);
                     // Only the ending is compared, as the number of hits depends on the demo
                     // data.
                     EXPECT_TRUE(chooser->SearchBar()->Lbfullresult->text().endsWith(" Einträge gefunden."));
                     ExpectBubbleClosesOnScreen("chooser");
                     ClickTitleThenRow(chooser->PartsGrid, 1);
                     // Read before the next click, which takes the article and closes the chooser.
                     newArticle = chooser->AdsTableParts->FieldByName("ID")->AsInteger();
                     Click(chooser->FlatButton1);
                 });
                 return std::nullopt;
             });
             // Counted before the click, which returns only after the chooser has closed and the
             // list has been added.
             const int lists = window->PartListTable->RecordCount();
             Click(window->fnew);
             SetModalFormHook({});
             EXPECT_EQ(window->PartListTable->RecordCount(), lists + 1);
             // The new list must also be the selected one, not merely exist.
             EXPECT_EQ(window->PartListTable->FieldByName("IdOrgPart")->AsInteger(), newArticle);
             EXPECT_EQ(window->fedit->Caption(), "&Speichern");   // the new list is open for editing
         }},
        {"type \"Sechskantmutter\", F3, click a title and a row in the search window, F5", [&] {
             TDataGrid* dg = editor()->Grid();
             Click(dg->viewport(), dg->CellRect(grid().IndexOfFieldName(u"Bezeichnung1"), 1).center());
             // Counts how often the search window opens: F3 must bring it up exactly once.
             int searches = 0;
             SetModalFormHook([&](TForm* form) -> std::optional<int> {
                 auto* finder = qobject_cast<TPartsFinder*>(form);
                 if (!finder)
                     return std::nullopt;
                 ++searches;
                 QTimer::singleShot(0, finder, [&, finder] {
                     ProcessEvents();
                     // a title, then a row; every 50th demo article brings linked articles: not those
                     TI_DBGrid* hits = finder->DBARTMAINEXARTF;
                     // The table behind the hits, reached through the editor; its current record
                     // follows the row clicked in the grid.
                     db::DataSet* table = editor()->Controller()->PartsDataSet();
                     ClickTitleThenRow(hits, 1);
                     // An article with ID 51 gives 50 % 50 == 0 and the next row is clicked; ID 52
                     // gives 1 and the loop stops. At most four more rows, 2 to 5, are tried.
                     for (int row = 2; row < 6 && (table->FieldByName("ID")->AsInteger() - 1) % 50 == 0; ++row) {
                         Click(hits->viewport(), hits->CellRect(hits->IndicatorOffset(), hits->TitleOffset() + row).center());
                     }
                     // The number is taken before F5, which hands the article to the list and ends
                     // the search.
                     searchedArtn = table->FieldByName("ARTN")->AsString();
                     Key(finder, Qt::Key_F5);
                 });
                 return std::nullopt;
             });
             Type(window.get(), "Sechskantmutter");
             Key(window.get(), Qt::Key_F3);
             // The hook refers to the local counter of this step, so it must be gone before the
             // step returns.
             SetModalFormHook({});
             EXPECT_EQ(searches, 1);
             EXPECT_EQ(grid().RowCount(), 2);   // the one article the user chose
             EXPECT_FALSE(searchedArtn.isEmpty());
             EXPECT_EQ(grid().FieldCell("Artikelnummer", 1), searchedArtn);
             EXPECT_EQ(grid().GetLineType(1), "*");
         }},
        {"Right, Down, type an article number, F3", [&] {
             db::SqlTable articles(window->Connection(), "Artikelmain", "ID");
             articles.Open();
             // Article 17 is not one of those with linked articles, since (17 - 1) % 50 is 16, so
             // F3 adds a single line.
             ASSERT_TRUE(articles.FindKey({17}));
             directArtn = articles.FieldByName("ARTN")->AsString();
             Key(window.get(), Qt::Key_Right);
             // Down from the last line leads to a new one, which takes the row count from 2 to 3.
             Key(window.get(), Qt::Key_Down);
             Type(window.get(), directArtn);
             // No form hook is set here: a complete article number has to be taken without the
             // search window.
             Key(window.get(), Qt::Key_F3);
             ASSERT_EQ(grid().RowCount(), 3);
             EXPECT_EQ(grid().FieldCell("Artikelnummer", 2), directArtn);
             EXPECT_EQ(grid().GetLineType(2), "*");
             EXPECT_FALSE(editor()->PS_RB_VALUE->text().trimmed().isEmpty());
         }},
        {"Speichern", [&] {
             Click(window->fedit);
             EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
             // Kept for the renewal step, which must show the same number of rows again.
             shownRows = grid().RowCount();
         }},
        {"widen the list panel from 200 to 400 pixels", [&] {
             // Handle 0 of a QSplitter is always hidden; handle 1 is the one between the first two
             // panels.
             QSplitterHandle* handle = window->SplitterX1->handle(1);
             EXPECT_EQ(window->PL->width(), 200);
             Press(handle, QPoint(2, 100));
             // The target is in handle coordinates. With the handle at x 200 this is 2 + 400 - 200
             // = 202, which is 200 pixels right of the press at 2.
             QTest::mouseMove(WindowOf(handle), handle->mapTo(window.get(), QPoint(2 + 400 - handle->x(), 100)));
             // The handle's position is asked again, because it may have followed the mouse. At x
             // 400 the result is 2, at x 200 still 202; both are the same point of the window.
             Release(handle, QPoint(2 + 400 - handle->x(), 100));
             // A few pixels are allowed for, as the handle need not stop exactly at 400.
             EXPECT_GE(window->PL->width(), 395);
             summeFits();
         }},
        {"Preise erneuern", [&] {
             boxes.clear();
             Click(window->fupdate);
             // Two boxes are expected: the question before the run and the summary after it.
             ASSERT_EQ(boxes.size(), 2) << boxes.join("|").toStdString();
             EXPECT_TRUE(boxes[0].contains("Alle Preise neu einlesen"));
             // Renewing goes through other lists as well, so the selection and the rows shown must
             // be as they were before.
             EXPECT_EQ(window->PartListTable->FieldByName("IdOrgPart")->AsInteger(), newArticle);
             EXPECT_EQ(grid().RowCount(), shownRows);
             summeFits();
         }},
        {"the search bar: a hit, its bubble closes", [&] {
             TDCComboBox* box = window->SearchBar()->DCCfullS;
             Click(box);
             Type(box, "Sechskantmutter");
             Key(box, Qt::Key_Return);
             EXPECT_TRUE(window->SearchBar()->Lbfullresult->text().endsWith(" Einträge gefunden."))
                 << window->SearchBar()->Lbfullresult->text().toStdString();
             ExpectBubbleClosesOnScreen("search bar");
         }},
        {"the new list, Bearbeiten, 1,22 as price, 9999999999999 as quantity, 237,88 typed key by key into the price, Tab", [&] {
             // Finds the record of the new list first; LoadSelectedPartList then brings that
             // record into the editor.
             ASSERT_TRUE(window->PartListTable->Locate("IdOrgPart", newArticle));
             window->LoadSelectedPartList();
             Click(window->fedit);
             ASSERT_EQ(window->fedit->Caption(), "&Speichern");
             clickCell("Einzelbetrag", 1);
             Type(window.get(), "1,22");
             Key(window.get(), Qt::Key_Tab);
             clickCell("Stueck", 1);
             // With this quantity the price 1,22 makes a sum of about 1.2e13, while 237,88 would
             // make about 2.4e15, which the program has to refuse.
             Type(window.get(), "9999999999999");
             Key(window.get(), Qt::Key_Tab);
             boxes.clear();
             clickCell("Einzelbetrag", 1);
             // Remembered to check after each character that the focus is still in the same cell
             // editor.
             QWidget* cellEditor = editor()->Grid()->Editor();
             // The half-typed values 2, 23 and 237 must raise no message, as the entry is judged
             // only when the cell is left.
             for (QChar ch : QStringLiteral("237,88")) {
                 Type(window.get(), QString(ch));
                 EXPECT_TRUE(boxes.isEmpty()) << "at " << ch.toLatin1() << ": " << boxes.join("|").toStdString();
                 EXPECT_EQ(QApplication::focusWidget(), cellEditor) << "at " << ch.toLatin1();
             }
             Key(window.get(), Qt::Key_Tab);
             // Leaving the cell gives exactly one message, and the earlier price stays in the
             // cell.
             EXPECT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
             EXPECT_TRUE(boxes.size() == 1 && boxes[0].contains("außerhalb des möglichen Bereichs"));
             EXPECT_EQ(SafeStrToFloat(grid().FieldCell("Einzelbetrag", 1)), 1.22);
             // The quantity goes back to 1 before saving, so that the later steps work with
             // ordinary sums.
             clickCell("Stueck", 1);
             Type(window.get(), "1");
             Key(window.get(), Qt::Key_Tab);
             Click(window->fedit);
             EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
             EXPECT_EQ(storedLines().size(), 2);
         }},
        {"Bearbeiten, click line 1's Bezeichnung1, F6, Down, Speichern; Bearbeiten, F9, Speichern", [&] {
             // A copy of the lines before the cut, against which both saves below are compared.
             const TLineList before = storedLines();
             ASSERT_EQ(before.size(), 2);
             Click(window->fedit);
             clickCell("Bezeichnung1", 1);
             Key(window.get(), Qt::Key_F6);
             Key(window.get(), Qt::Key_Down);
             Click(window->fedit);
             TLineList after = storedLines();
             ASSERT_EQ(after.size(), 1);
             EXPECT_EQ(after[0][plfArtikelnummer], directArtn);
             EXPECT_EQ(after[0][plfBezeichnung1], before[1][plfBezeichnung1]);
             EXPECT_EQ(after[0][plfSecond], before[1][plfSecond]);
             // the cut line comes back below
             Click(window->fedit);
             clickCell("Bezeichnung1", 1);
             // F9 puts the cut line in below the line that was clicked. From here on the order is
             // reversed: directArtn stands first and searchedArtn second, which the steps after
             // the restart rely on.
             Key(window.get(), Qt::Key_F9);
             Click(window->fedit);
             after = storedLines();
             ASSERT_EQ(after.size(), 2);
             EXPECT_EQ(after[0][plfBezeichnung1], before[1][plfBezeichnung1]);
             EXPECT_EQ(after[1][plfBezeichnung1], before[0][plfBezeichnung1]);
             EXPECT_EQ(after[1][plfArtikelnummer], searchedArtn);
         }},
        {"Bearbeiten, \"Schraube\", F3; a row's menu \"Artikel ändern\", a new Bezeichnung2, Übernehmen; Esc, Abbrechen", [&] {
             Click(window->fedit);
             ASSERT_EQ(window->fedit->Caption(), "&Speichern");
             clickCell("Bezeichnung1", 1);
             bool editorSeen = false;
             // One hook serves two nested forms: the search window, and the article editor opened
             // from its menu. While the editor is open, the search window's code is held inside
             // its click on the menu entry.
             SetModalFormHook([&](TForm* form) -> std::optional<int> {
                 if (auto* finder = qobject_cast<TPartsFinder*>(form)) {
                     QTimer::singleShot(0, finder, [&, finder] {
                         ProcessEvents();
                         TI_DBGrid* hits = finder->DBARTMAINEXARTF;
                         int name = 0;   // the column of the article's name
                         // The column is looked up by field name, so the step does not depend on
                         // the order of the columns.
                         for (int i = 0; i < hits->Columns()->Count(); ++i)
                             if (hits->Columns()->Items(i)->FieldName().compare("BZK", Qt::CaseInsensitive) == 0)
                                 name = i;
                         const QPoint row = hits->CellRect(hits->IndicatorOffset() + name, hits->TitleOffset() + 2).center();
                         Click(hits->viewport(), row);
                         // Read after the left click has made this row the current one; the right
                         // click then goes to the same point.
                         changedArticle = finder->ArticleTable()->FieldByName("ID")->AsInteger();
                         RightClick(hits->viewport(), row);
                         auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                         ASSERT_TRUE(menu);
                         QAction* edit = MenuAction(menu, "Artikel ändern");
                         ASSERT_TRUE(edit && edit->isEnabled());
                         // The menu is a window of its own, so the click is sent to it at the
                         // place where the entry is drawn.
                         Click(menu, menu->actionGeometry(edit).center());
                         Key(finder, Qt::Key_Escape);
                         // The second Esc is sent only if the window is still open. Otherwise it
                         // would go to the main window, where Esc has an effect of its own.
                         if (finder->isVisible())
                             Key(finder, Qt::Key_Escape);
                     });
                 } else if (auto* article = qobject_cast<TFArtAppend*>(form)) {
                     editorSeen = true;
                     QTimer::singleShot(0, article, [&, article] {
                         ProcessEvents();
                         Click(article->s4);
                         // End puts the cursor behind the text, wherever the click set it, so that
                         // " neu" is appended.
                         Key(article, Qt::Key_End);
                         Type(article, " neu");
                         // Read before the form closes, to be compared with the stored BZL further
                         // down.
                         changedName = article->s4->text();
                         Click(article->Fok);
                         // If the form did not accept the change it is cancelled, so that its
                         // event loop ends and the test can go on to its checks.
                         if (article->isVisible())
                             Click(article->FlatButton_cancel);
                     });
                 }
                 return std::nullopt;
             });
             boxes.clear();
             Type(window.get(), "Schraube");
             Key(window.get(), Qt::Key_F3);
             SetModalFormHook({});
             EXPECT_TRUE(editorSeen);
             for (const QString& b : boxes)
                 EXPECT_FALSE(b.contains("gesperrt")) << b.toStdString();
             // Dropping the edits of the list must not undo the change to the article, which was
             // saved on its own.
             Click(window->fcancel);
             EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
             ASSERT_NE(changedArticle, 0);
             EXPECT_TRUE(changedName.endsWith(" neu")) << changedName.toStdString();
             // A second connection reads what is really in the database, not what the window still
             // holds.
             db::DbConnection other;
             other.Open(folder, db::stLocal, false);
             db::SqlTable articles(&other, "Artikelmain", "ID");
             articles.Open();
             ASSERT_TRUE(articles.FindKey({changedArticle}));
             EXPECT_EQ(articles.FieldByName("BZL")->AsString(), changedName);
         }},
        {"another workstation raises every price; Preise erneuern, and while it runs the other saves the list "
         "named beside the bar: it stands under \"Nicht erneuert\" and keeps the other's save", [&] {
             db::DbConnection other;
             other.Open(folder, db::stLocal, false);
             db::SqlTable articles(&other, "Artikelmain", "ID");
             articles.Open();
             // Raises each price by 1, so that the renewal finds differences to report in its
             // summary.
             db::Query(other, "UPDATE " + db::QuoteIdentifier(other.TableSchema("Artikelmain").name) +
                                  " SET \"VKEU\" = \"VKEU\" + 1").Exec();
             // one list at a time, so the walk lets events through while it holds a list read and not written
             SetRenewBatchSize(1);
             QString named;   // the list beside the bar, as "BZK ARTN"
             int savedSet = 0;
             QTimer otherHand;
             // With interval 0 the timer fires whenever the event loop is idle, which gives the
             // other workstation its turn in the middle of the renewal.
             otherHand.setInterval(0);
             QObject::connect(&otherHand, &QTimer::timeout, [&] {
                 // Acts once, and only while a renewal is running and has named a list.
                 if (savedSet || !window->fstopRenew->isVisible() || window->lbs->text().isEmpty())
                     return;
                 named = window->lbs->text();
                 // The article number is the last word: "Schraube lang 4711" gives "4711", however
                 // many words the name has.
                 ASSERT_TRUE(articles.Locate("ARTN", named.section(' ', -1)));
                 // Set before the save, so the check above holds off a second call even if events
                 // are processed meanwhile.
                 savedSet = articles.FieldByName("ID")->AsInteger();
                 SaveOnOtherWorkstation(articles, savedSet, 1, "77");
             });
             otherHand.start();
             boxes.clear();
             Click(window->fupdate);
             otherHand.stop();
             // The batch size is set by a free function and outlasts this step, so it is set back.
             SetRenewBatchSize(250);
             // Zero would mean that the other workstation never got its turn, and the checks below
             // would say nothing.
             ASSERT_NE(savedSet, 0);
             ASSERT_EQ(boxes.size(), 2) << boxes.join("|").toStdString();
             const QString summary = boxes[1];
             EXPECT_TRUE(summary.startsWith("<b>Nicht erneuert: 1 Stückliste</b>")) << summary.toStdString();
             EXPECT_TRUE(summary.contains(named.section(' ', -1))) << named.toStdString() << ": " << summary.toStdString();
             EXPECT_TRUE(summary.contains("Preise geändert um")) << summary.toStdString();
             // The quantity 77 written by the other workstation is still there, so the renewal did
             // not write over its save.
             EXPECT_EQ(StoredQuantities(other, savedSet).section(' ', 0, 0), "77");
             EXPECT_EQ(window->PartListTable->FieldByName("IdOrgPart")->AsInteger(), newArticle);
         }},
        {"Schliessen", [&] {
             Click(window->FlatButton_cancel);
             EXPECT_FALSE(window->isVisible());
             // The window is destroyed, not just hidden, so the next start can rely only on what
             // was stored.
             window.reset();
         }},
        {"start again: the new list with both article lines, the panel width", [&] {
             start();
             EXPECT_GE(window->PL->width(), 395);
             ASSERT_TRUE(window->PartListTable->Locate("IdOrgPart", newArticle));
             window->LoadSelectedPartList();
             ASSERT_EQ(grid().RowCount(), 3);
             EXPECT_EQ(grid().FieldCell("Artikelnummer", 1), directArtn);
             EXPECT_EQ(grid().FieldCell("Artikelnummer", 2), searchedArtn);
             EXPECT_EQ(grid().GetLineType(1), "*");
             EXPECT_EQ(grid().GetLineType(2), "*");
             const TPartListContent stored =
                 ReadPartListText(PartListTextFromBytes(window->PartListTable->FieldByName("DATA")->AsBytes()));
             ASSERT_EQ(stored.lines.size(), 2);
             // The stored line carries the same leading "*" that the grid reports as its line
             // type.
             EXPECT_EQ(stored.lines[0][plfUnUsed].left(1), "*");
             EXPECT_EQ(stored.lines[1][plfUnUsed].left(1), "*");
             summeFits();
             // the article changed in the search window, read back
             db::SqlTable articles(window->Connection(), "Artikelmain", "ID");
             articles.Open();
             ASSERT_TRUE(articles.FindKey({changedArticle}));
             EXPECT_EQ(articles.FieldByName("BZL")->AsString(), changedName);
         }},
        {"Bearbeiten, type into the last line's second line, Esc back to the line, Esc: the save question, Ja", [&] {
             Click(window->fedit);
             ASSERT_EQ(window->fedit->Caption(), "&Speichern");
             // just below the last line: its second line
             const QRect last = editor()->Grid()->CellRect(grid().IndexOfFieldName(u"Bezeichnung1"), 2);
             const int def = grid().DefaultRowHeight();
             // Both ways lead just below the first text line. With a default height of 20 and the
             // row's top at 60, a row 30 high or more is clicked at 60 + 20 + 5 = 85; a row 20
             // high ends at 79 and is clicked 6 below, also at 85.
             Click(editor()->Grid()->viewport(),
                   QPoint(last.left() + 20, grid().RowHeights(2) >= def + 10 ? last.top() + def + 5 : last.bottom() + 6));
             // The second line has an editor of its own, and it must be the active one before
             // typing.
             ASSERT_EQ(editor()->Grid()->Editor(), editor()->Grid()->SecondEdit());
             Type(window.get(), "Zweite Zeile");
             // Column -2 of the model holds the text of a row's second line.
             secondLine = grid().Cells(-2, 2);
             ASSERT_TRUE(secondLine.contains("Zweite Zeile"));
             boxes.clear();
             Key(window.get(), Qt::Key_Escape);   // leaves the second line, the text kept
             EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
             EXPECT_NE(editor()->Grid()->Editor(), editor()->Grid()->SecondEdit());
             EXPECT_EQ(grid().Cells(-2, 2), secondLine);
             // With the second line left, Esc now closes the window. The list has changed, so the
             // save question comes first, and the hook accepts it.
             Key(window.get(), Qt::Key_Escape);
             ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
             EXPECT_TRUE(boxes[0].contains("Die Stückliste wurde geändert."));
             EXPECT_FALSE(window->isVisible());
             window.reset();
         }},
        {"start again: the second line is stored", [&] {
             start();
             ASSERT_TRUE(window->PartListTable->Locate("IdOrgPart", newArticle));
             window->LoadSelectedPartList();
             ASSERT_EQ(grid().RowCount(), 3);
             EXPECT_EQ(grid().Cells(-2, 2), secondLine);
             const TLineList stored = storedLines();
             ASSERT_EQ(stored.size(), 2);
             EXPECT_EQ(stored[1][plfSecond], secondLine);
             Click(window->FlatButton_cancel);
             window.reset();
         }},
    };
    for (const Step& step : road) {
        // Adds the step's description to each failure reported while it runs, also from the
        // helpers.
        SCOPED_TRACE(step.what);
        step.run();
        // A failed ASSERT only leaves the function or lambda it stands in, so the walk has to be
        // stopped here; the later steps need what this one should have left behind.
        if (::testing::Test::HasFatalFailure())
            break;
    }
    // Reached after a broken walk too. The hooks refer to local variables of this test and must
    // not outlive it.
    SetModalFormHook({});
    SetMessageBoxHook({});
    // The window goes before the units are finalised, the reverse of the start; after a finished
    // walk it is already gone and this does nothing.
    window.reset();
    SetSoundPlayer(std::move(oldPlayer));
    ProgramUnits().Finalize();
}
