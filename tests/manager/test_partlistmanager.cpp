// Tests of the main window: browsing, editing, searching, renewal, and other workstations.
#include <gtest/gtest.h>

#include <cstring>
#include <QThread>
#include <QElapsedTimer>
#include <thread>
#include <optional>

#include <QAbstractButton>
#include <QApplication>
#include <QKeySequence>
#include <QCheckBox>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QProcess>
#include <QSplitterHandle>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QRegularExpression>
#include <QTest>
#include <QScreen>
#include <QPointer>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTest>

#include "tablegrids/griddatalink.h"
#include "altletters.h"
#include "columnchooser.h"
#include "documents/splitterx.h"
#include "editcontrols/dccombobox.h"
#include "editcontrols/editbuttons.h"
#include "editcontrols/messageboxform.h"
#include "foundation/htmllabel.h"
#include "editcontrols/messagewindow.h"
#include "foundation/messagebox.h"
#include "foundation/settings.h"
#include "foundation/strutils.h"
#include "foundation/usermode.h"
#include "manager/articlechooser.h"
#include "manager/articleeditor.h"
#include "manager/findinterface.h"
#include "managerwindow.h"
#include "manager/partlistmanager.h"
#include "manager/partlistpane.h"
#include "manager/orderprofit.h"
#include "editcontrols/listcombobox.h"
#include "manager/partlisteditor.h"
#include "manager/partsfinder.h"
#include "foundation/currency.h"
#include "partlines/datagrid.h"
#include "partlines/datagridlines.h"
#include "partlines/datagridmodel.h"
#include "partlines/linegrid.h"
#include "otherworkstation.h"
#include "partlines/article.h"
#include "partlines/partlistbridge.h"
#include "partlines/partlistdocument.h"
#include "partlines/partlistengine.h"
#include "partlines/partlisttable.h"
#include "partlines/partlisttext.h"
#include "platform/db/dbconnection.h"
#include "platform/db/memtable.h"
#include "platform/db/query.h"
#include "platform/db/sqltable.h"
#include "platform/numfmt.h"
#include "platform/soundplayer.h"
#include "support/commitcut.h"
#include "support/serveraway.h"
#include "support/testdatabase.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"
#include "support/waits.h"
#include "tablegrids/dbgrid.h"
#include "tablegrids/griddatalink.h"
#include "uikit/flatbutton.h"
#include "uikit/formbase.h"
#include "editcontrols/messagebubble.h"
#include "uikit/wavesound.h"

using namespace widgetkit;

namespace {

// Keeps what it was asked to play.
class FakePlayer : public TSoundPlayer {
public:
    explicit FakePlayer(QList<QByteArray>& played) : played_(played) {}
    bool Play(const QByteArray& wav) override { played_ << wav; return true; }
    void Stop() override {}
    bool IsPlaying() const override { return false; }
private:
    QList<QByteArray>& played_;
};

// The manager on a demo folder, its boxes answered by a script of answers.
class Manager : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = dir.file("demo");
        ASSERT_TRUE(MakeDemoFolder(folder, 300, 40));
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            boxes << r.text;
            TMessageBoxAnswer a;
            a.accepted = !answers.isEmpty() && answers.takeFirst();
            return a;
        });
    }
    void TearDown() override
    {
        window.reset();
        SetModalFormHook({});
        db::DbConnection::SetPostHook({});
    }
    void Open()
    {
        window = StartManagerWindow(folder);
        ASSERT_TRUE(window->Ready()) << boxes.join("|").toStdString();
    }
    // Open, the window active: the keys typed go to it
    void OpenActive()
    {
        ASSERT_NO_FATAL_FAILURE(Open());
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), widgetkit::kStateWaitMs));
    }
    db::SqlTable& Lists() { return *window->PartListTable; }
    QString Field(const char* name) { return Lists().FieldByName(name)->AsString(); }
    // The first list by name loses its article (an identity no article has); its record's ID.
    static qint64 MakeFirstListsArticleGone(db::DbConnection& c)
    {
        db::SqlTable lists(&c, "PARTLIST", "BZK");
        lists.Open();
        lists.First();
        const qint64 id = lists.FieldByName("ID")->AsLargeInt();
        lists.Edit();
        lists.FieldByName("IdOrgPart")->SetAsInteger(8888888);
        lists.Post();
        return id;
    }
    double ArticleVkeu(db::DbConnection& c, int id)
    {
        db::SqlTable t(&c, "Artikelmain", "ID");
        t.Open();
        return t.FindKey({id}) ? t.FieldByName("VKEU")->AsFloat() : -1;
    }
    QString Shot(const QString& name) { return SaveScreenshot(Render(window.get()), name); }

    testsupport::TempFolder dir;
    QString folder;
    std::unique_ptr<TFExternalPartlistController> window;
    QStringList boxes;
    QList<bool> answers;
};

TEST_F(Manager, BrowseSortedWithPricesGoneArticlesAndSyncedNames)
{
    Open();
    Lists().First();
    const QString first = Field("BZK");
    Lists().Next();
    EXPECT_LE(AnsiUpperCaseText(first).compare(AnsiUpperCaseText(Field("BZK"))), 0);

    // every 50th list of the demo belongs to a gone article (list 50 of 40: none), so make one
    db::DbConnection c;
    c.Open(folder, db::stLocal);
    MakeFirstListsArticleGone(c);
    window.reset();
    Open();
    EXPECT_EQ(window->GoneArticles().size(), 1);
    const QImage grid = Render(window->DBG);
    EXPECT_GT(CountColor(grid, grid.rect(), QColor(128, 128, 128)), 200);
    EXPECT_GT(CountColor(grid, grid.rect(), QColor(255, 255, 255)), 0);
    // the stale names of lists 20 and 40 are the articles' names again
    db::SqlTable lists(&c, "PARTLIST");
    lists.Open();
    int stale = 0;
    for (lists.First(); !lists.Eof(); lists.Next())
        stale += lists.FieldByName("BZK")->AsString().endsWith(" (alt)");
    EXPECT_EQ(stale, 0);

    // the shown total is the article's VKEU
    Lists().First();
    while (window->GoneArticles().contains(Lists().FieldByName("ID")->AsInteger()))
        Lists().Next();
    const double vkeu = ArticleVkeu(c, Lists().FieldByName("IdOrgPart")->AsInteger());
    EXPECT_TRUE(window->Editor()->PS_RB_VALUE->text().trimmed().startsWith(FormatAmountText(vkeu)))
        << window->Editor()->PS_RB_VALUE->text().toStdString();
    EXPECT_TRUE(window->Editor()->Header().contains(HtmlEscape(Field("BZK"))));
    Shot("manager-browse");
}

// In view mode the cell under the grid's cursor shows its text unmarked and its button greyed:
// nothing there takes typing. "Bearbeiten" opens the same cells for typing, marked; "Abbrechen"
// closes them again.
TEST_F(Manager, ViewModeCellsDoNotLookOpenForTyping)
{
    ASSERT_NO_FATAL_FAILURE(OpenActive());
    TDataGrid* dg = window->Editor()->Grid();
    TDataGridModel& grid = window->Editor()->Model();
    struct Look {
        bool shown = false, marked = false, button = false;
    };
    // the cell's editor as it paints: its text marked, its button usable
    const auto look = [&] {
        Look l;
        auto* edit = qobject_cast<TDCCustomChoiceEdit*>(dg->Editor());
        if (!edit || !edit->isVisible())
            return l;
        const QImage image = Render(edit);
        l.shown = true;
        l.marked = CountColor(image, image.rect(), edit->palette().color(QPalette::Highlight)) > 20;
        l.button = edit->Button() && edit->Button()->Visible() && edit->Button()->Enabled();
        return l;
    };
    // a click into each kind of cell; open: marked, the article lookups' buttons usable
    const auto expectCells = [&](int row, bool open) {
        for (const char* field : {"Bezeichnung1", "Artikelnummer", "Stueck", "Einheit", "Einzelbetrag"}) {
            SCOPED_TRACE(field);
            MouseClick(dg->viewport(), dg->CellRect(grid.IndexOfFieldName(QString::fromLatin1(field)), row).center());
            ProcessEvents();
            const Look l = look();
            ASSERT_TRUE(l.shown);
            EXPECT_EQ(l.marked, open);
            if (!open || QByteArray(field) == "Bezeichnung1" || QByteArray(field) == "Artikelnummer")
                EXPECT_EQ(l.button, open);
        }
    };

    // the start puts the keys into the grid: its first text cell shows, not open for typing
    const Look l = look();
    ASSERT_TRUE(l.shown);
    EXPECT_FALSE(l.marked);
    EXPECT_FALSE(l.button);
    Shot("manager-view-cell");
    expectCells(2, false);

    MouseClick(window->fedit, window->fedit->rect().center());
    ASSERT_EQ(window->fedit->Caption(), "&Speichern");
    expectCells(1, true);

    MouseClick(window->fcancel, window->fcancel->rect().center());
    ProcessEvents();
    ASSERT_EQ(window->fedit->Caption(), "&Bearbeiten");
    expectCells(1, false);
}

// Leaving the edit ("Speichern", "Abbrechen", with or without a change) closes the open cell:
// its text is no longer marked and its button ("...") no longer offered, wherever the cell
// stood; a click into a cell then shows it as view mode does.
TEST_F(Manager, LeavingTheEditClosesTheOpenCell)
{
    ASSERT_NO_FATAL_FAILURE(OpenActive());
    TDataGrid* dg = window->Editor()->Grid();
    TDataGridModel& grid = window->Editor()->Model();
    const auto clickCell = [&](const char* field, int row) {
        const QRect r = dg->CellRect(grid.IndexOfFieldName(QString::fromLatin1(field)), row);
        MouseClick(dg->viewport(), QPoint(r.center().x(), r.top() + grid.DefaultRowHeight() / 2));
        ProcessEvents();
    };
    // the cell's editor as it paints: shown, its text marked, its button usable
    const auto openLook = [&] {
        auto* edit = qobject_cast<TDCCustomChoiceEdit*>(dg->Editor());
        if (!edit || !edit->isVisible())
            return std::pair{false, false};
        const QImage image = Render(edit);
        const bool marked = CountColor(image, image.rect(), edit->palette().color(QPalette::Highlight)) > 20;
        const bool button = edit->Button() && edit->Button()->Visible() && edit->Button()->Enabled();
        return std::pair{marked, button};
    };
    struct Case { const char* leave; const char* typed; const char* field; int row; };
    const Case cases[] = {
        {"Speichern", "Neu eins", "Bezeichnung1", 1}, {"Speichern", nullptr, "Bezeichnung1", 1},
        {"Abbrechen", nullptr, "Bezeichnung1", 1},    {"Abbrechen", "Neu zwei", "Bezeichnung1", 1},
        {"Speichern", nullptr, "Artikelnummer", 2},   {"Speichern", "3", "Stueck", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.leave) + " " + (c.typed ? c.typed : "-") + " " + c.field);
        MouseClick(window->fedit, window->fedit->rect().center());
        ProcessEvents();
        ASSERT_EQ(window->fedit->Caption(), "&Speichern");
        clickCell(c.field, c.row);
        ASSERT_TRUE(dg->EditorMode());
        ASSERT_TRUE(openLook().first);
        if (c.typed) {
            TypeText(QApplication::focusWidget() ? QApplication::focusWidget() : dg, QString::fromUtf8(c.typed));
            ProcessEvents();
        }
        answers = {true};   // "Änderungen verwerfen?": Ja
        TFlatButton* leave = QByteArray(c.leave) == "Speichern" ? window->fedit : window->fcancel;
        MouseClick(leave, leave->rect().center());
        ProcessEvents();
        answers.clear();
        ASSERT_EQ(window->fedit->Caption(), "&Bearbeiten") << boxes.join("|").toStdString();
        EXPECT_EQ(openLook(), std::pair(false, false));
        clickCell("Bezeichnung1", 1);
        EXPECT_EQ(openLook(), std::pair(false, false));
    }
}

// In view mode a number cell takes nothing from the clipboard or a drag: neither Ctrl+V nor
// Shift+Insert nor text dragged in from another program changes Menge or Preis, the total or,
// after "Bearbeiten" and "Speichern", the article's stored price.
TEST_F(Manager, ViewModeNumberCellsTakeNoPasteOrDrop)
{
    ASSERT_NO_FATAL_FAILURE(OpenActive());
    TDataGrid* dg = window->Editor()->Grid();
    TDataGridModel& grid = window->Editor()->Model();
    const int org = Lists().FieldByName("IdOrgPart")->AsInteger();
    db::DbConnection c;
    c.Open(folder, db::stLocal);
    const double vkeu = ArticleVkeu(c, org);
    const QString total = window->Editor()->PS_RB_VALUE->text();
    const TypedKey pastes[] = {{"Ctrl+V", Qt::Key_V, QStringLiteral("\x16"), Qt::ControlModifier},
                               {"Shift+Insert", Qt::Key_Insert, QString(), Qt::ShiftModifier}};
    for (const char* field : {"Stueck", "Einzelbetrag"}) {
        SCOPED_TRACE(field);
        const int col = grid.IndexOfFieldName(QString::fromLatin1(field));
        const QString before = grid.Cells(col, 1);
        // into the cell's editor, as the keys and the mouse bring it, then taken by Tab
        const auto openCell = [&] {
            MouseClick(dg->viewport(), dg->CellRect(col, 1).center());
            ProcessEvents();
            QWidget* edit = dg->Editor();
            return edit && edit->isVisible() && edit->hasFocus() ? edit : nullptr;
        };
        for (const TypedKey& paste : pastes) {
            SCOPED_TRACE(paste.what);
            QApplication::clipboard()->setText(QStringLiteral("123"));
            QWidget* edit = openCell();
            ASSERT_NE(edit, nullptr);
            SendKey(edit, paste);
            KeyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ProcessEvents();
            EXPECT_EQ(grid.Cells(col, 1).toStdString(), before.toStdString());
        }
        QWidget* edit = openCell();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(DragTextOver(edit, edit->rect().center(), QStringLiteral("123")), Qt::IgnoreAction);
        KeyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ProcessEvents();
        EXPECT_EQ(grid.Cells(col, 1).toStdString(), before.toStdString());
    }
    EXPECT_EQ(window->Editor()->PS_RB_VALUE->text().toStdString(), total.toStdString());

    MouseClick(window->fedit, window->fedit->rect().center());
    ASSERT_EQ(window->fedit->Caption(), "&Speichern");
    MouseClick(window->fedit, window->fedit->rect().center());
    ASSERT_EQ(window->fedit->Caption(), "&Bearbeiten");
    EXPECT_EQ(ArticleVkeu(c, org), vkeu);
    EXPECT_EQ(window->Editor()->PS_RB_VALUE->text().toStdString(), total.toStdString());
}

// "Abbrechen" on a changed list answered "Nein" goes back to the edit with the keys in the list:
// what is typed next goes into a cell, not to the button that asked.
TEST_F(Manager, AbbrechenAnsweredNoGivesTheKeysBackToTheList)
{
    ASSERT_NO_FATAL_FAILURE(OpenActive());
    TDataGrid* dg = window->Editor()->Grid();
    TDataGridModel& grid = window->Editor()->Model();
    MouseClick(window->fedit, window->fedit->rect().center());
    ASSERT_EQ(window->fedit->Caption(), "&Speichern");
    const int col = grid.IndexOfFieldName(QStringLiteral("Stueck"));
    MouseClick(dg->viewport(), dg->CellRect(col, 1).center());
    ProcessEvents();
    TypeText(QApplication::focusWidget(), QStringLiteral("4"));
    KeyClick(QApplication::focusWidget(), Qt::Key_Return);
    ProcessEvents();
    ASSERT_EQ(grid.Cells(col, 1).toStdString(), "4");

    answers = {false};
    MouseClick(window->fcancel, window->fcancel->rect().center());
    ProcessEvents();
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[0].contains("verwerfen?")) << boxes[0].toStdString();
    ASSERT_EQ(window->fedit->Caption(), "&Speichern");
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus && (focus == dg || dg->isAncestorOf(focus)))
        << (focus ? focus->metaObject()->className() : "no focus");
    // the next key is the list's: Down goes to the next line
    const int row = grid.Row();
    ASSERT_LT(row + 1, grid.RowCount());
    KeyClick(focus, Qt::Key_Down);
    ProcessEvents();
    EXPECT_EQ(grid.Row(), row + 1);
}

// What the first paint shows is checked: a gone article among the first rows is marked and a
// renamed one carries its new name there. A list named otherwise far below them gets its
// name right after that paint.
TEST_F(Manager, FirstPaintShowsCheckedNamesTheRestFollow)
{
    db::DbConnection c;
    c.Open(folder, db::stLocal);
    const qint64 goneId = MakeFirstListsArticleGone(c);
    qint64 topId = 0, bottomId = 0;
    QString topName, bottomName;
    {
        db::SqlTable lists(&c, "PARTLIST", "BZK");
        lists.Open();
        lists.First();
        lists.Next();
        topId = lists.FieldByName("ID")->AsLargeInt();
        topName = lists.FieldByName("BZK")->AsString();
        lists.Edit();
        lists.FieldByName("BZK")->SetAsString(topName + " (alt)");
        lists.Post();
        lists.Last();
        bottomId = lists.FieldByName("ID")->AsLargeInt();
        bottomName = lists.FieldByName("BZK")->AsString();
        lists.Edit();
        lists.FieldByName("BZK")->SetAsString("Zz " + bottomName);
        lists.Post();
    }
    const auto storedName = [&c](qint64 id) {
        return db::Query(c, "SELECT BZK FROM PARTLIST WHERE ID = ?").Bind(id).Scalar().toString();
    };
    struct AtFirstPaint : QObject {
        std::function<void()> seen;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint && seen)
                std::exchange(seen, nullptr)();
            return false;
        }
    } probe;
    bool gone = false;
    QString top, shownTop;
    probe.seen = [&] {
        gone = window->GoneArticles().contains(int(goneId));
        top = storedName(topId);
    };
    window = std::make_unique<TFExternalPartlistController>(QStringList{"partlist", folder, "1"});
    window->installEventFilter(&probe);
    widgetkit::ShowOffscreen(window.get(), QSize(1100, 650));
    ASSERT_TRUE(QTest::qWaitFor([&] { return (window->Ready() && window->NamesChecked()) || window->StartFailed(); }, widgetkit::kStateWaitMs));
    ASSERT_TRUE(window->Ready()) << boxes.join("|").toStdString();
    EXPECT_FALSE(probe.seen) << "never painted";
    EXPECT_TRUE(gone);
    EXPECT_EQ(top.toStdString(), topName.toStdString());
    EXPECT_EQ(storedName(bottomId).toStdString(), bottomName.toStdString());
    // the panel shows the new name in its order
    Lists().First();
    Lists().Next();
    EXPECT_EQ(Lists().FieldByName("ID")->AsLargeInt(), topId);
    EXPECT_EQ(Field("BZK"), topName);
    EXPECT_TRUE(Lists().Locate("ID", bottomId));
    EXPECT_EQ(Field("BZK"), bottomName);
}


// The frames of the log beside `folder`'s database and how many of them are copied into it (the
// WAL index's mxFrame, and its nBackfill after the header's two copies).
static std::pair<quint32, quint32> LogFrames(const QString& folder)
{
    QFile shm(folder + "/tramvik.db-shm");
    if (!shm.open(QIODevice::ReadOnly))
        return {0, 0};
    const QByteArray h = shm.read(100);
    quint32 frames = 0, copied = 0;
    if (h.size() == 100) {
        std::memcpy(&frames, h.constData() + 16, 4);
        std::memcpy(&copied, h.constData() + 96, 4);
    }
    return {frames, copied};
}

// The start's renames (lists 20 and 40 of the demo) are in the database before the user's first
// command: a renewal clicked next copies only its own writes out of the log.
TEST_F(Manager, TheStartsRenamesAreCopiedOutOfTheLog)
{
    Open();
    const auto [frames, copied] = LogFrames(folder);
    EXPECT_GT(frames, 0u);
    EXPECT_EQ(copied, frames);
}

TEST_F(Manager, EditSaveFailedSaveAndEscape)
{
    Open();
    Lists().First();
    const int org = Lists().FieldByName("IdOrgPart")->AsInteger();
    window->DBGDblClick();
    EXPECT_EQ(window->fedit->Caption(), "&Speichern");
    EXPECT_FALSE(window->DBG->isEnabled());
    EXPECT_FALSE(window->fnew->isEnabled());
    EXPECT_TRUE(window->fcancel->isEnabled());
    TDataGridModel& grid = window->Editor()->Model();
    grid.SetFieldCell("Stueck", 1, "17");
    window->Editor()->Recalculate();
    const QString total = window->Editor()->PS_RB_VALUE->text().trimmed();
    window->fedit->Click();
    EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    db::DbConnection c;
    c.Open(folder, db::stLocal);
    db::SqlTable lists(&c, "PARTLIST", "IDORGPART");
    lists.Open();
    ASSERT_TRUE(lists.FindKey({org}));
    const TPartListContent stored = ReadPartListText(PartListTextFromBytes(lists.FieldByName("DATA")->AsBytes()));
    ASSERT_FALSE(stored.lines.isEmpty());
    EXPECT_EQ(stored.lines[0][plfStueck], "17");
    EXPECT_TRUE(total.startsWith(FormatAmountText(ArticleVkeu(c, org)))) << total.toStdString();

    // a save that fails stays in editing with the typed quantity
    window->fedit->Click();
    grid.SetFieldCell("Stueck", 1, "23");
    db::DbConnection::SetPostHook([] { throw db::DbError(db::ErrorKind::General, "Testfehler"); });
    window->fedit->Click();
    db::DbConnection::SetPostHook({});
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("Testfehler"));
    EXPECT_EQ(window->fedit->Caption(), "&Speichern");
    EXPECT_EQ(grid.FieldCell("Stueck", 1), "23");
    Shot("manager-editing");

    // Esc asks; "Abbrechen" (Esc in the question) goes on editing with the typed quantity
    boxes.clear();
    SetMessageBoxHook([this](const TMessageBoxRequest& r) {
        boxes << r.text;
        EXPECT_EQ(r.items, (QStringList{"Ja", "Nein", "Abbrechen"}));
        return TMessageBoxAnswer{false, QStringLiteral("Abbrechen"), {}};
    });
    KeyClick(window->Editor()->Grid(), Qt::Key_Escape);
    ProcessEvents();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->fedit->Caption(), "&Speichern");
    EXPECT_EQ(grid.FieldCell("Stueck", 1), "23");
    SetMessageBoxHook([this](const TMessageBoxRequest& r) {
        boxes << r.text;
        return TMessageBoxAnswer{!answers.isEmpty() && answers.takeFirst(), {}, {}};
    });

    // Esc asks again; "Nein" closes without saving
    boxes.clear();
    answers = {false};
    KeyClick(window->Editor()->Grid(), Qt::Key_Escape);
    ProcessEvents();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("Die Stückliste wurde geändert."));
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(lists.FindKey({org}));
    lists.Refresh();
    EXPECT_EQ(ReadPartListText(PartListTextFromBytes(lists.FieldByName("DATA")->AsBytes())).lines[0][plfStueck], "17");
}


// The article search window, once shown, takes its marked article with F5; `searches`
// counts its openings.
static void TakeWithF5InTheSearchWindow(int& searches)
{
    SetModalFormHook([&searches](TForm* form) -> std::optional<int> {
        auto* finder = qobject_cast<TPartsFinder*>(form);
        if (!finder)
            return std::nullopt;
        ++searches;
        QTimer::singleShot(0, finder, [finder] {
            ProcessEvents();
            QWidget* w = QApplication::focusWidget();
            KeyClick(w && finder->isAncestorOf(w) ? w : finder, Qt::Key_F5);
        });
        return std::nullopt;
    });
}

// Keys go where a user's keys go: to the focused widget, or, while no window is
// active, to the focus widget of the window the user types at.
static QWidget* KeyTarget(QWidget* window)
{
    QWidget* w = QApplication::focusWidget();
    return w ? w : window->focusWidget() ? window->focusWidget() : window;
}

// The editor in the main window: a new line, a name and F3 open the search window,
// F5 there takes its article; then Right, Down, a typed article number and F3 take
// that article at once. Both lines are article lines ("*") on screen and when stored.
TEST_F(Manager, F3AfterTheSearchWindowAndArticleLinesMarked)
{
    RegisterPartsFinder();
    Open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), widgetkit::kStateWaitMs));
    const auto key = [&](Qt::Key k) {
        KeyClick(KeyTarget(window.get()), k);
        ProcessEvents();
    };
    const auto type = [&](const QString& text) {
        TypeText(KeyTarget(window.get()), text);
        ProcessEvents();
    };
    Lists().First();
    const int org = Lists().FieldByName("IdOrgPart")->AsInteger();
    QString artn;
    {
        db::SqlTable articles(window->Connection(), "Artikelmain", "ID");
        articles.Open();
        ASSERT_TRUE(articles.FindKey({17}));
        artn = articles.FieldByName("ARTN")->AsString();
    }
    MouseClick(window->fedit, window->fedit->rect().center());
    ASSERT_EQ(window->fedit->Caption(), "&Speichern");
    TDataGrid* dg = window->Editor()->Grid();
    TDataGridModel& grid = window->Editor()->Model();
    const int name = grid.IndexOfFieldName(u"Bezeichnung1");
    const int last = grid.RowCount() - 1;
    MouseClick(dg->viewport(), dg->CellRect(name, last).center());
    key(Qt::Key_Down);
    const int row = grid.RowCount() - 1;
    ASSERT_EQ(row, last + 1);

    int searches = 0;
    TakeWithF5InTheSearchWindow(searches);
    type("Sechskantmutter");
    key(Qt::Key_F3);
    ProcessEvents();
    ASSERT_EQ(searches, 1);
    EXPECT_TRUE(grid.FieldCell("Bezeichnung1", row).startsWith("Sechskantmutter")) << grid.FieldCell("Bezeichnung1", row).toStdString();
    EXPECT_TRUE(grid.HasArticle(row));
    EXPECT_EQ(grid.GetLineType(row), "*");
    // the grid has the keys again
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(QApplication::focusWidget() == dg || dg->isAncestorOf(QApplication::focusWidget()));

    key(Qt::Key_Right);
    key(Qt::Key_Down);
    type(artn);
    key(Qt::Key_F3);
    ProcessEvents();
    SetModalFormHook({});
    EXPECT_EQ(searches, 1);
    ASSERT_EQ(grid.RowCount(), row + 2);
    EXPECT_EQ(grid.FieldCell("Artikelnummer", row + 1), artn);
    EXPECT_EQ(grid.GetArticleID(row + 1), 17);
    EXPECT_EQ(grid.GetLineType(row + 1), "*");

    MouseClick(window->fedit, window->fedit->rect().center());
    EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
    db::DbConnection c;
    c.Open(folder, db::stLocal);
    db::SqlTable lists(&c, "PARTLIST", "IDORGPART");
    lists.Open();
    ASSERT_TRUE(lists.FindKey({org}));
    const TPartListContent stored = ReadPartListText(PartListTextFromBytes(lists.FieldByName("DATA")->AsBytes()));
    ASSERT_EQ(stored.lines.size(), row + 1);
    EXPECT_TRUE(stored.lines[row - 1][plfUnUsed].startsWith("*"));
    EXPECT_EQ(stored.lines[row][plfArtikelnummer], artn);
    EXPECT_TRUE(stored.lines[row][plfUnUsed].startsWith("*"));
}

// The centre of a visible data row of a table grid.
QPoint RowOf(TI_DBGrid* grid, int row)
{
    return grid->CellRect(grid->IndicatorOffset(), grid->TitleOffset() + row).center();
}

// "Neu": the chooser's search, an article with a list (sound, no record), one without (a record).
TEST_F(Manager, NewListThroughTheChooser)
{
    Open();
    QList<QByteArray> sounds;
    SetSoundPlayer(std::make_unique<FakePlayer>(sounds));
    int played = 0;
    window->Wave1->OnPlay = [&](QObject*) { ++played; };
    const int before = Lists().RecordCount();
    QString found;
    int withList = 0;
    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        auto* finder = qobject_cast<TFFinder*>(form);
        if (!finder)
            return std::nullopt;
        ShowOffscreen(finder);
        TDCComboBox* box = finder->SearchBar()->DCCfullS;
        TypeText(box, "schraube");
        KeyClick(box, Qt::Key_Return);
        ProcessEvents();
        found = finder->SearchBar()->Lbfullresult->text();
        if (withList) {
            finder->AdsTableParts->Locate("ID", withList);
        } else {
            // an article without a list: one of the first articles (the lists' articles come last)
            finder->AdsTableParts->SetFiltered(false);
            finder->AdsTableParts->SetIndexName("");
            finder->AdsTableParts->First();
        }
        KeyClick(finder->PartsGrid, Qt::Key_Return);
        return finder->ModalResult();
    });
    // a list chosen by a click on its row, away from the top
    PointerClick(window->DBG->viewport(), RowOf(window->DBG, 3));
    const QString chosen = Field("ID");
    ASSERT_NE(chosen, "");
    window->fnewClick();
    EXPECT_TRUE(found.endsWith(" Einträge gefunden.")) << found.toStdString();
    EXPECT_EQ(Lists().RecordCount(), before + 1);
    EXPECT_EQ(window->fedit->Caption(), "&Speichern");
    EXPECT_EQ(played, 0);
    EXPECT_NE(Field("ID"), chosen);
    // "Abbrechen" takes the new, never saved list away again and goes back to the list chosen
    MouseClick(window->fcancel, window->fcancel->rect().center());
    ProcessEvents();
    EXPECT_EQ(Lists().RecordCount(), before);
    EXPECT_EQ(Field("ID"), chosen);
    // saved without lines, the new list is kept and its article keeps its price
    window->fnewClick();
    ASSERT_EQ(Lists().RecordCount(), before + 1);
    const int article = Lists().FieldByName("IdOrgPart")->AsInteger();
    db::SqlTable parts(window->PartListTable->Connection(), "Artikelmain", "ID");
    parts.Open();
    ASSERT_TRUE(parts.FindKey({article}));
    const double price = parts.FieldByName("VKEU")->AsFloat();
    ASSERT_GT(price, 0);
    MouseClick(window->fedit, window->fedit->rect().center());
    ProcessEvents();
    EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
    parts.Refresh();
    ASSERT_TRUE(parts.FindKey({article}));
    EXPECT_EQ(parts.FieldByName("VKEU")->AsFloat(), price);
    EXPECT_EQ(Lists().RecordCount(), before + 1);

    Lists().First();
    withList = Lists().FieldByName("IdOrgPart")->AsInteger();
    Lists().Last();
    window->fnewClick();
    EXPECT_EQ(played, 1);
    ASSERT_EQ(sounds.size(), 1);
    EXPECT_EQ(sounds[0], window->Wave1->WaveData().Data());
    SetSoundPlayer(nullptr);
    EXPECT_EQ(Lists().RecordCount(), before + 1);
    EXPECT_EQ(Lists().FieldByName("IdOrgPart")->AsInteger(), withList);
    EXPECT_EQ(window->fedit->Caption(), "&Speichern");
}

// The centre of a column's title in a table grid.
QPoint TitleOf(TI_DBGrid* grid, const QString& field)
{
    for (int i = 0; i < grid->Columns()->Count(); ++i)
        if (grid->Columns()->Items(i)->FieldName() == field)
            return grid->CellRect(i + grid->IndicatorOffset(), 0).center();
    return {};
}

// One click on a column title (quick, or held 150 ms) leaves the windows working:
// in the main list a row click and the arrow keys move the record; in "Artikel
// wählen" the title sorts by its column, a row click chooses and "Übernehmen" takes it.
TEST_F(Manager, TitleClickThenRowsKeysAndButtons)
{
    Open();
    for (int hold : {0, 150}) {
        TI_DBGrid* g = window->DBG;
        QStringList ids;
        for (Lists().First(); ids.size() < 4; Lists().Next())
            ids << Field("ID");
        Lists().First();
        ProcessEvents();
        PointerClick(g->viewport(), TitleOf(g, "BZK"), Qt::LeftButton, hold);
        EXPECT_EQ(g->CurrentDragState(), TI_CustomGrid::DragState::None) << hold;
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr) << hold;
        PointerClick(g->viewport(), RowOf(g, 2));
        EXPECT_EQ(Field("ID"), ids[2]) << hold;
        KeyClick(g, Qt::Key_Down);
        EXPECT_EQ(Field("ID"), ids[3]) << hold;
        EXPECT_TRUE(window->isVisible()) << hold;
    }
    // a real drag of a title; Esc ends it and leaves the window open
    TI_DBGrid* g = window->DBG;
    const QPoint title = TitleOf(g, "BZK");
    PointerPress(g->viewport(), title);
    PointerMove(g->viewport(), title + QPoint(8, 0));
    PointerMove(g->viewport(), title + QPoint(8, 30));
    EXPECT_EQ(g->CurrentDragState(), TI_CustomGrid::DragState::Column);
    KeyClick(g, Qt::Key_Escape);
    EXPECT_EQ(g->CurrentDragState(), TI_CustomGrid::DragState::None);
    EXPECT_TRUE(window->isVisible());
    PointerRelease(g->viewport(), title + QPoint(8, 30));
    EXPECT_EQ(g->Columns()->Items(0)->FieldName(), "BZK");

    // the chooser: a title click sorts by article number, the clicked row is taken
    QString chosen, index;
    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        auto* finder = qobject_cast<TFFinder*>(form);
        if (!finder)
            return std::nullopt;
        ShowOffscreen(finder);
        TI_DBGrid* pg = finder->PartsGrid;
        PointerClick(pg->viewport(), TitleOf(pg, "ARTN"), Qt::LeftButton, 150);
        EXPECT_EQ(pg->CurrentDragState(), TI_CustomGrid::DragState::None);
        index = finder->AdsTableParts->IndexName();
        finder->AdsTableParts->First();
        ProcessEvents();
        PointerClick(pg->viewport(), RowOf(pg, 3));
        chosen = finder->AdsTableParts->FieldByName("ARTN")->AsString();
        PointerClick(finder->FlatButton1, finder->FlatButton1->rect().center());
        return finder->ModalResult();
    });
    const int before = Lists().RecordCount();
    window->fnewClick();
    EXPECT_EQ(index.toUpper(), "ARTN");
    db::SqlTable sorted(window->PartListTable->Connection(), "Artikelmain", "ARTN");
    sorted.Open();
    sorted.First();
    for (int i = 0; i < 3; ++i)
        sorted.Next();
    EXPECT_EQ(chosen, sorted.FieldByName("ARTN")->AsString());
    ASSERT_EQ(Lists().RecordCount(), before + 1);
    ASSERT_TRUE(sorted.Locate("ARTN", chosen));
    EXPECT_EQ(Lists().FieldByName("IdOrgPart")->AsInteger(), sorted.FieldByName("ID")->AsInteger());
    window->fcancelClick();
}

// "N Einträge gefunden." closes after its time and stays on the screen: in the
// main window, whose search bar lies at the bottom, and in "Artikel wählen",
// where it leaves the buttons below the search bar free.
TEST_F(Manager, ResultBubblesCloseAndStayOnTheScreen)
{
    Open();
    SetMessageBubbleShowTime(300);
    auto check = [](QWidget* form, const char* where) {
        QPointer<TI_MessageWindow> bubble = MessageBubble();
        ASSERT_TRUE(bubble) << where;
        EXPECT_TRUE(bubble->isVisible()) << where;
        EXPECT_TRUE(bubble->Text().endsWith(" Einträge gefunden.")) << where << bubble->Text().toStdString();
        const QRect r = bubble->geometry();
        EXPECT_TRUE(form->screen()->availableGeometry().contains(r)) << where;
        for (TFlatButton* b : form->findChildren<TFlatButton*>())
            if (b->isVisible())
                EXPECT_FALSE(r.intersects(QRect(b->mapToGlobal(QPoint(0, 0)), b->size())))
                    << where << " covers " << b->Caption().toStdString();
        for (int i = 0; i < 300 && bubble && bubble->isVisible(); ++i)
            QTest::qWait(10);
        EXPECT_TRUE(!bubble || !bubble->isVisible()) << where;
    };
    // the window down to the screen's bottom edge, as when maximised
    const QRect screen = window->screen()->availableGeometry();
    window->move(screen.left(), screen.bottom() + 1 - window->height());
    ProcessEvents();
    Lists().First();
    TFFindInterfaceA* bar = window->SearchBar();
    bar->DCCfullS->setText(Field("BZK"));
    KeyClick(bar->DCCfullS, Qt::Key_Return);
    check(window.get(), "main window");

    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        auto* finder = qobject_cast<TFFinder*>(form);
        if (!finder)
            return std::nullopt;
        ShowOffscreen(finder);
        EXPECT_TRUE(finder->fsinglepart->isVisible());
        TDCComboBox* box = finder->SearchBar()->DCCfullS;
        TypeText(box, "schraube");
        KeyClick(box, Qt::Key_Return);
        check(finder, "chooser");
        return mrCancel;
    });
    // with the article editor at hand the chooser shows "Neuen Artikel anlegen" below the bar
    EditArticleEntry() = [](TPartClass&, db::DataSet*, const QString&) { return 0; };
    const int before = Lists().RecordCount();
    window->fnewClick();
    EditArticleEntry() = nullptr;
    EXPECT_EQ(Lists().RecordCount(), before);
    SetMessageBubbleShowTime(0);
}

// The layouts of the list of part lists and of the article chooser, saved in the column chooser,
// come back when the windows are built again over the same program folder (a restart). Their
// titles open no chooser: it opens as the grid's customize command opens it.
TEST_F(Manager, SavedGridLayoutsComeBackAfterARestart)
{
    Open();
    const auto customize = [](TI_CustomDBGrid* grid) {
        return [grid] { OpenColumnChooser(grid, grid->LayoutKey, false); };
    };
    // the list: Bezeichnung after Artikelnummer and three pixels wider
    ASSERT_TRUE(InColumnChooser(customize(window->DBG), [](TFColSelectFrm* c) {
        SelectEntry(c, 0);
        ClickButton(c->fbottom);
        for (int i = 0; i < 3; ++i)
            ClickButton(c->finc);
        ClickButton(c->bsave);
    }));
    ASSERT_EQ(window->DBG->Columns()->Items(1)->FieldName(), "BZK");
    const int width = window->DBG->Columns()->Items(1)->Width();
    window.reset();
    Open();
    EXPECT_EQ(window->DBG->Columns()->Items(0)->FieldName(), "ARTN");
    EXPECT_EQ(window->DBG->Columns()->Items(1)->FieldName(), "BZK");
    EXPECT_EQ(window->DBG->Columns()->Items(1)->Width(), width);
    window.reset();

    // the article chooser: "Einheit" hidden
    db::DbConnection c;
    c.Open(folder, db::stLocal);
    const auto showChooser = [&] {
        std::unique_ptr<TFFinder> finder(CreateForm<TFFinder>(nullptr));
        finder->AdsTableParts->SetConnection(&c);
        finder->AdsTableParts->Open();
        ShowOffscreen(finder.get());
        return finder;
    };
    const auto unit = [](TFFinder& f) {
        for (int i = 0; i < f.PartsGrid->Columns()->Count(); ++i)
            if (f.PartsGrid->Columns()->Items(i)->FieldName() == "EINH")
                return f.PartsGrid->Columns()->Items(i);
        return static_cast<dbgrids::TColumn*>(nullptr);
    };
    {
        auto finder = showChooser();
        ASSERT_TRUE(unit(*finder) && unit(*finder)->Visible());
        ASSERT_TRUE(InColumnChooser(customize(finder->PartsGrid), [](TFColSelectFrm* chooser) {
            ClickItemCheck(chooser->Lb, ChooserEntry(chooser, "Einheit"));
            ClickButton(chooser->bsave);
        }));
        EXPECT_FALSE(unit(*finder)->Visible());
    }
    auto again = showChooser();
    ASSERT_TRUE(unit(*again));
    EXPECT_FALSE(unit(*again)->Visible());
}

// The chooser alone: a typed value in an unindexed text column filters; Esc drops
// the filter first, then closes; a text across ARTN and BSTN matches.
TEST_F(Manager, ChooserFilterEscapeAndJoinedFields)
{
    db::DbConnection c;
    c.Open(folder, db::stLocal);
    std::unique_ptr<TFFinder> finder(CreateForm<TFFinder>(nullptr));
    finder->AdsTableParts->SetConnection(&c);
    finder->AdsTableParts->Open();
    ShowOffscreen(finder.get());
    finder->AdsTableParts->First();
    const QString artn = finder->AdsTableParts->FieldByName("ARTN")->AsString();
    const QString bstn = finder->AdsTableParts->FieldByName("BSTN")->AsString();
    ASSERT_FALSE(artn.isEmpty());
    bool locate = false;
    QString caption = "Lager";
    finder->PartsGrid->OnLocate(finder->AdsTableParts.get(), "EINH", QVariant("st"), 0, locate, caption);
    EXPECT_TRUE(locate);
    EXPECT_TRUE(finder->FilterActive());
    EXPECT_TRUE(finder->FlatButtonFilterOff->isEnabled());
    KeyClick(finder->PartsGrid, Qt::Key_Escape);
    EXPECT_FALSE(finder->FilterActive());
    EXPECT_FALSE(finder->FlatButtonFilterOff->isEnabled());
    EXPECT_EQ(finder->ModalResult(), mrNone);
    // F3 in the grid, typing and Enter search; no article is taken on the way
    ASSERT_FALSE(bstn.isEmpty());
    TDCComboBox* box = finder->SearchBar()->DCCfullS;
    finder->PartsGrid->setFocus();
    KeyClick(finder->PartsGrid, Qt::Key_F3);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused == box || box->isAncestorOf(focused));
    TypeText(focused, artn.right(2) + bstn.left(2));
    KeyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(box->text(), artn.right(2) + bstn.left(2));
    EXPECT_GE(finder->SearchBar()->Hits().Count(), 1);
    EXPECT_EQ(finder->ModalResult(), mrNone);
    // Esc in the box closes the window as it does in the grid
    focused = QApplication::focusWidget();
    ASSERT_TRUE(focused == box || box->isAncestorOf(focused));
    KeyClick(focused, Qt::Key_Escape);
    EXPECT_EQ(finder->ModalResult(), mrCancel);
}

// Tab and Shift+Tab in the chooser run as the window reads: the list, the search bar (its search
// button once it holds text), then "Neuen Artikel anlegen", "Übernehmen", "Schliessen" and round.
TEST_F(Manager, ChooserTabRunsAsTheWindowReads)
{
    EditArticleEntry() = [](TPartClass&, db::DataSet*, const QString&) { return -1; };
    db::DbConnection c;
    c.Open(folder, db::stLocal);
    std::unique_ptr<TFFinder> finder(CreateForm<TFFinder>(nullptr));
    EditArticleEntry() = nullptr;
    finder->AdsTableParts->SetConnection(&c);
    finder->AdsTableParts->Open();
    ShowOffscreen(finder.get());
    finder->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(finder.get(), kStateWaitMs));
    TDCComboBox* box = finder->SearchBar()->DCCfullS;
    // the stop the focus is on: the box stands for its own parts
    const auto stop = [&]() -> QWidget* {
        QWidget* w = QApplication::focusWidget();
        return w && box->isAncestorOf(w) ? box : w;
    };
    const auto name = [](QWidget* w) { return w ? w->objectName().toStdString() : std::string("none"); };
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "text in the box" : "empty box");
        if (typed)
            TypeText(box, "schraube");
        std::vector<QWidget*> stops = {finder->PartsGrid, box};
        if (typed)
            stops.push_back(finder->SearchBar()->flfinder);
        stops.insert(stops.end(), {finder->fsinglepart, finder->FlatButton1, finder->FlatButton_cancel});
        for (const bool back : {false, true}) {
            finder->PartsGrid->setFocus();
            ProcessEvents();
            ASSERT_EQ(stop(), finder->PartsGrid);
            for (size_t i = 1; i <= stops.size(); ++i) {
                KeyClick(QApplication::focusWidget(), Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
                ProcessEvents();
                QWidget* expected = stops[back ? (stops.size() - i) % stops.size() : i % stops.size()];
                EXPECT_EQ(stop(), expected) << (back ? "Shift+Tab " : "Tab ") << i << ": " << name(stop())
                                            << " instead of " << name(expected);
            }
        }
    }
    EXPECT_EQ(finder->ModalResult(), mrNone);
}

// "&Neuen Artikel anlegen" opens the article editor above the chooser. Esc there closes only the
// editor: the chooser stays with its typed search and its article, and its own Esc then closes
// it, no list made. An article made there is taken as if chosen: its new list opens.
TEST_F(Manager, NewArticleEditorAboveTheChooser)
{
    Open();
    EditArticleEntry() = [](TPartClass& article, db::DataSet* articles, const QString& caption) {
        EXPECT_EQ(caption, "Artikel anlegen");
        return EditArticle(false, &article, articles, false, 0, {}, 0, 0);
    };
    const struct Case {
        const char* what;
        bool make;   // the editor's "&Anlegen" with a name and a number, else Esc untouched
    } cases[] = {
        {"Esc in the untouched editor", false},
        {"an article made", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        const int before = Lists().RecordCount();
        const QString number = QStringLiteral("ESC-NEU-%1").arg(int(c.make));
        QString editorTitle;
        bool chooserKept = false;
        SetModalFormHook([&](TForm* form) -> std::optional<int> {
            if (auto* editor = qobject_cast<TFArtAppend*>(form)) {
                QTimer::singleShot(0, editor, [&, editor] {
                    EXPECT_TRUE(QTest::qWaitForWindowActive(editor, kStateWaitMs));
                    editorTitle = editor->windowTitle();
                    if (c.make) {
                        MouseClick(editor->s3, editor->s3->rect().center());
                        TypeText(editor->s3, "Neuer Artikel am Chooser");
                        MouseClick(editor->s5, editor->s5->rect().center());
                        TypeText(editor->s5, number);
                        KeyClick(editor->s5, Qt::Key_Tab);
                        ProcessEvents();
                        EXPECT_TRUE(editor->Fok->isEnabled());
                        MouseClick(editor->Fok, editor->Fok->rect().center());
                    } else {
                        KeyClick(QApplication::focusWidget() ? QApplication::focusWidget() : editor, Qt::Key_Escape);
                    }
                    ProcessEvents();
                    if (editor->isVisible()) {
                        ADD_FAILURE() << "the editor stayed open";
                        editor->done(mrCancel);
                    }
                });
                return std::nullopt;
            }
            auto* chooser = qobject_cast<TFFinder*>(form);
            if (!chooser)
                return std::nullopt;
            QTimer::singleShot(0, chooser, [&, chooser] {
                EXPECT_TRUE(QTest::qWaitForWindowActive(chooser, kStateWaitMs));
                TDCComboBox* box = chooser->SearchBar()->DCCfullS;
                // F3 in the grid goes to the search box
                KeyClick(chooser->PartsGrid, Qt::Key_F3);
                QWidget* focused = QApplication::focusWidget();
                EXPECT_TRUE(focused == box || box->isAncestorOf(focused));
                TypeText(focused, "schraube");
                KeyClick(QApplication::focusWidget(), Qt::Key_Return);
                ProcessEvents();
                ASSERT_TRUE(chooser->isVisible());
                const int picked = chooser->AdsTableParts->FieldByName("ID")->AsInteger();
                MouseClick(chooser->fsinglepart, chooser->fsinglepart->rect().center());
                ProcessEvents();
                if (!c.make && chooser->isVisible()) {
                    chooserKept = true;
                    EXPECT_TRUE(QTest::qWaitForWindowActive(chooser, kStateWaitMs));
                    EXPECT_EQ(chooser->ModalResult(), mrNone);
                    EXPECT_EQ(box->text(), "schraube");
                    EXPECT_EQ(chooser->AdsTableParts->FieldByName("ID")->AsInteger(), picked);
                    if (chooser->FilterActive()) {
                        KeyClick(QApplication::focusWidget(), Qt::Key_Escape);
                        EXPECT_TRUE(chooser->isVisible());
                    }
                    KeyClick(QApplication::focusWidget(), Qt::Key_Escape);
                    EXPECT_EQ(chooser->ModalResult(), mrCancel);
                }
                if (chooser->isVisible()) {
                    if (c.make)
                        ADD_FAILURE() << "the chooser stayed open";
                    chooser->SetModalResult(mrCancel);
                }
            });
            return std::nullopt;
        });
        window->fnewClick();
        SetModalFormHook({});
        EXPECT_EQ(editorTitle, "Artikel anlegen");
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
        if (!c.make) {
            EXPECT_TRUE(chooserKept);
            EXPECT_EQ(Lists().RecordCount(), before);
            continue;
        }
        db::SqlTable parts(window->PartListTable->Connection(), "Artikelmain", "ID");
        parts.Open();
        ASSERT_TRUE(parts.Locate("ARTN", number));
        ASSERT_EQ(Lists().RecordCount(), before + 1);
        EXPECT_EQ(Lists().FieldByName("IdOrgPart")->AsInteger(), parts.FieldByName("ID")->AsInteger());
        EXPECT_EQ(window->fedit->Caption(), "&Speichern");
        MouseClick(window->fcancel, window->fcancel->rect().center());
        ProcessEvents();
        EXPECT_EQ(Lists().RecordCount(), before);
    }
    EditArticleEntry() = nullptr;
}

// 250 lists with "Dübel" in one line each: 200 hits, the buttons by position, the
// editor's cell on the word; blanks start nothing; cancelling keeps the record.
TEST_F(Manager, SearchBarHitsButtonsAndCancel)
{
    const QString big = dir.file("big");
    ASSERT_TRUE(MakeDemoFolder(big, 600, 250));
    {
        db::DbConnection c;
        c.Open(big, db::stLocal);
        db::SqlTable art(&c, "Artikelmain");
        art.Open();
        db::SqlTable lists(&c, "PARTLIST");
        lists.Open();
        for (lists.First(); !lists.Eof(); lists.Next()) {
            TPartListContent content = ReadPartListText(PartListTextFromBytes(lists.FieldByName("DATA")->AsBytes()));
            content.lines[0][plfBezeichnung1] = "Dübel 8 mm";
            lists.Edit();
            lists.FieldByName("DATA")->SetAsBytes(PartListTextToBytes(WritePartListText(content.flags, content.lines)));
            lists.Post();
        }
    }
    folder = big;
    Open();
    TFFindInterfaceA* bar = window->SearchBar();
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->flfinder->isEnabled());
    // a row clicked in the list, then F3: the box its hint names takes the keys
    PointerClick(window->DBG->viewport(), RowOf(window->DBG, 1));
    KeyClick(KeyTarget(window.get()), Qt::Key_F3);
    QWidget* const focused = QApplication::focusWidget();
    ASSERT_TRUE(focused == bar->DCCfullS || bar->DCCfullS->isAncestorOf(focused));
    TypeText(KeyTarget(window.get()), "xyz");
    EXPECT_EQ(bar->DCCfullS->text(), "xyz");
    EXPECT_TRUE(bar->flfinder->isEnabled());
    bar->DCCfullS->setText(QString());
    TypeText(bar->DCCfullS, "   ");
    EXPECT_FALSE(bar->flfinder->isEnabled());
    KeyClick(bar->DCCfullS, Qt::Key_Return);
    EXPECT_EQ(bar->Hits().Count(), 0);
    bar->DCCfullS->setText("dübel");
    EXPECT_TRUE(bar->flfinder->isEnabled());
    KeyClick(bar->DCCfullS, Qt::Key_Return);
    EXPECT_EQ(bar->Lbfullresult->text(), "200 Einträge gefunden.");
    EXPECT_TRUE(bar->fbnext->isEnabled());
    EXPECT_FALSE(bar->fbprev->isEnabled());
    TDataGridModel& grid = window->Editor()->Model();
    EXPECT_EQ(grid.Cells(grid.Col(), grid.Row()), "Dübel 8 mm");
    bar->fbnext->Click();
    EXPECT_TRUE(bar->fbnext->isEnabled());
    EXPECT_TRUE(bar->fbprev->isEnabled());
    Shot("manager-search");

    // cancelled from inside the walk by "Abbrechen" or its Alt letter: no hits, the former record
    for (const bool altLetter : {false, true}) {
        SCOPED_TRACE(altLetter ? "Alt+C" : "Abbrechen");
        Lists().First();
        Lists().Next();
        const int id = Lists().FieldByName("ID")->AsInteger();
        int rounds = 0;
        bar->DCCfullS->setText("kein Treffer dieser Art");
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), widgetkit::kStateWaitMs));
        QTimer clicker;
        clicker.setInterval(0);
        QObject::connect(&clicker, &QTimer::timeout, [&] {
            if (bar->fca->isEnabled()) {
                ++rounds;
                if (altLetter)
                    QTest::keyClick(window.get(), Qt::Key_C, Qt::AltModifier);
                else
                    bar->fca->Click();
                clicker.stop();
            }
        });
        clicker.start();
        bar->Search();
        EXPECT_EQ(bar->Lbfullresult->text(), "Suche abgebrochen.");
        EXPECT_EQ(Lists().FieldByName("ID")->AsInteger(), id);
        EXPECT_EQ(rounds, 1);
    }
}

// "Preise erneuern" with changed prices, deleting with Ctrl+Del, "Kopieren".
TEST_F(Manager, RenewDeleteAndCopy)
{
    {
        db::DbConnection c;
        c.Open(folder, db::stLocal);
        db::SqlTable art(&c, "Artikelmain");
        art.Open();
        for (art.First(); !art.Eof(); art.Next()) {
            if (art.FieldByName("MATCH0")->AsString() == "set")
                continue;
            art.Edit();
            art.FieldByName("VKEU")->SetAsFloat(art.FieldByName("VKEU")->AsFloat() * 1.03 + 0.01);
            art.Post();
        }
    }
    Open();
    answers = {true};
    MouseClick(window->fupdate, window->fupdate->rect().center());
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[0].contains("Alle Preise neu einlesen"));
    EXPECT_TRUE(boxes[1].contains("Preise geändert um")) << boxes[1].toStdString();
    EXPECT_TRUE(boxes[1].contains("gesamt."));
    // the box shows all of it: the total is its last line, no dotted line cuts it
    EXPECT_FALSE(PrepareBoxText(boxes[1]).contains("................")) << boxes[1].toStdString();
    EXPECT_TRUE(PrepareBoxText(boxes[1]).endsWith("gesamt.")) << boxes[1].toStdString();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("Artikel: "));
    EXPECT_FALSE(window->PG->isVisible());
    EXPECT_FALSE(window->lbs->isVisible());

    boxes.clear();
    const int count = Lists().RecordCount();
    Lists().First();
    Lists().Next();
    const int gone = Lists().FieldByName("ID")->AsInteger();
    answers = {true};
    KeyClick(window->DBG, Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("Stückliste löschen?"));
    EXPECT_EQ(Lists().RecordCount(), count - 1);
    EXPECT_NE(Lists().FieldByName("ID")->AsInteger(), gone);
    EXPECT_TRUE(window->Editor()->Header().contains(HtmlEscape(Field("BZK"))));

    QApplication::clipboard()->clear();
    window->fcopy->Click();
    EXPECT_FALSE(QApplication::clipboard()->mimeData()->formats().isEmpty());
}

// While "Preise erneuern" runs, the commands it holds back are off (seen as the bar moves): only
// the renewal's "Abbrechen" is on. After it they are as before.
TEST_F(Manager, RenewalTurnsOffTheCommandsItHoldsBack)
{
    Open();
    const std::vector<std::pair<const char*, QWidget*>> commands = {
        {"Neu", window->fnew}, {"Bearbeiten", window->fedit}, {"Löschen", window->fdelcpmplete},
        {"Kopieren", window->fcopy}, {"Preise erneuern", window->fupdate}, {"+ Texte", window->CheckBoxTextUpdate},
        {"Schliessen", window->FlatButton_cancel}};
    for (const auto& [name, w] : commands)
        ASSERT_TRUE(w->isEnabled()) << name;
    QStringList onDuringTheWalk;
    bool seen = false;
    QObject::connect(window->PG, &QProgressBar::valueChanged, window.get(), [&](int value) {
        if (value <= 0)
            return;
        seen = true;
        for (const auto& [name, w] : commands)
            if (w->isEnabled())
                onDuringTheWalk << name;
        if (!window->fstopRenew->isEnabled())
            onDuringTheWalk << "not Abbrechen";
    });
    answers = {true};
    MouseClick(window->fupdate, window->fupdate->rect().center());
    ASSERT_EQ(boxes.size(), 2) << boxes.join("|").toStdString();
    ASSERT_TRUE(seen);
    EXPECT_TRUE(onDuringTheWalk.isEmpty()) << onDuringTheWalk.join(", ").toStdString();
    for (const auto& [name, w] : commands)
        EXPECT_TRUE(w->isEnabled()) << name;
}

// Made as small as it goes (500 × 300 asked), the window shows the top row's commands side by side
// and "Schliessen" whole.
TEST_F(Manager, AtItsSmallestTheWindowShowsItsCommandsWhole)
{
    Open();
    window->resize(500, 300);
    ProcessEvents();
    const QRect area = window->rect();
    const auto inWindow = [&](QWidget* w) { return QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size()); };
    QWidget* const row[] = {window->lblHeader, window->fnew, window->fedit, window->fcancel, window->fdelcpmplete,
                            window->fcopy, window->fupdate, window->CheckBoxTextUpdate};
    for (size_t i = 0; i < std::size(row); ++i) {
        SCOPED_TRACE(row[i]->objectName().toStdString());
        EXPECT_TRUE(area.contains(inWindow(row[i]))) << window->width() << "x" << window->height();
        EXPECT_GE(row[i]->width(), row[i]->minimumSizeHint().width());
        if (i > 0)
            EXPECT_FALSE(inWindow(row[i - 1]).intersects(inWindow(row[i])));
    }
    EXPECT_TRUE(window->FlatButton_cancel->isVisible());
    EXPECT_TRUE(area.contains(inWindow(window->FlatButton_cancel))) << window->width() << "x" << window->height();
    EXPECT_GE(window->FlatButton_cancel->height(), window->FlatButton_cancel->minimumSizeHint().height());
}

// At its smallest the window shows the renewal's bar and "Abbrechen" beside the top row's commands,
// none over another (seen as the bar moves).
TEST_F(Manager, AtItsSmallestTheRenewalsBarPushesNoCommandOver)
{
    Open();
    window->resize(500, 300);
    ProcessEvents();
    const auto inWindow = [&](QWidget* w) { return QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size()); };
    QWidget* const row[] = {window->lblHeader, window->fnew, window->fedit, window->fcancel, window->fdelcpmplete,
                            window->fcopy, window->fupdate, window->CheckBoxTextUpdate, window->PG, window->fstopRenew};
    QStringList faults;
    bool seen = false;
    QObject::connect(window->PG, &QProgressBar::valueChanged, window.get(), [&](int value) {
        if (value <= 0 || std::exchange(seen, true))
            return;
        for (size_t i = 0; i < std::size(row); ++i) {
            if (!window->rect().contains(inWindow(row[i])))
                faults << row[i]->objectName() + " outside";
            if (i > 0 && inWindow(row[i - 1]).intersects(inWindow(row[i])))
                faults << row[i - 1]->objectName() + " under " + row[i]->objectName();
        }
    });
    answers = {true};
    MouseClick(window->fupdate, window->fupdate->rect().center());
    ASSERT_TRUE(seen);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(", ").toStdString();
}

// "Stückliste löschen?" in the real box opens on "Nein": Enter keeps the list, only "Ja" deletes it.
TEST_F(Manager, DeleteQuestionDefaultsToNein)
{
    Open();
    SetMessageBoxHook({});   // the real box
    window->activateWindow();
    const int count = Lists().RecordCount();
    const int shown = Lists().FieldByName("ID")->AsInteger();
    QString focused;
    KeyIntoNextModal(Qt::Key_Return, Qt::NoModifier, &focused);
    MouseClick(window->fdelcpmplete, window->fdelcpmplete->rect().center());
    ProcessEvents();
    EXPECT_EQ(focused, "FB_BREAK1");
    EXPECT_EQ(Lists().RecordCount(), count);
    EXPECT_EQ(Lists().FieldByName("ID")->AsInteger(), shown);

    KeyIntoNextModal(Qt::Key_J, Qt::AltModifier);
    MouseClick(window->fdelcpmplete, window->fdelcpmplete->rect().center());
    ProcessEvents();
    EXPECT_EQ(Lists().RecordCount(), count - 1);
}

// The list panel's width and the editor's layout come back; the splitter stops at 150.
TEST_F(Manager, PanelWidthAndLayoutPersist)
{
    Open();
    QSplitterHandle* handle = window->SplitterX1->handle(1);
    MousePress(handle, QPoint(2, 100));
    MouseMove(handle, QPoint(2 - handle->x() + 100, 100));
    MouseRelease(handle, QPoint(2 - handle->x() + 100, 100));
    ProcessEvents();
    EXPECT_EQ(window->PL->width(), 150);
    window->SplitterX1->setSizes({320, 700});
    ProcessEvents();
    const int plWidth = window->PL->width();
    window->close();
    window.reset();
    EXPECT_EQ(UserModeReadInteger("TFExternalPartlistController.PL.Width", 0), plWidth);
    EXPECT_TRUE(QFile::exists(TFExternalPartlistController::GetPartListGridLayoutFileName()));
    Open();
    EXPECT_EQ(window->PL->width(), plWidth);
}

// The list panel widened from 200 to 400 pixels: the editor's columns fit its
// grid again, "Summe" included, also for the next list.
TEST_F(Manager, WiderListPanelRefitsTheEditorColumns)
{
    Open();
    TDataGrid* dg = window->Editor()->Grid();
    TDataGridModel& grid = window->Editor()->Model();
    const int sum = grid.IndexOfFieldName(u"SummeBetrag");
    ASSERT_GT(sum, 0);
    const auto fits = [&](const char* when) {
        ProcessEvents();
        const QRect cell = dg->CellRect(sum, 1);
        EXPECT_GT(cell.width(), 0) << when;
        EXPECT_LE(cell.right(), dg->viewport()->width()) << when;
        EXPECT_LE(dg->viewport()->mapTo(window.get(), QPoint(cell.right(), 0)).x(), window->width()) << when;
        int used = 0;
        for (int c = 0; c < grid.ColCount(); ++c)
            used += std::max(0, grid.ColWidths(c)) + 1;
        EXPECT_GE(used, dg->viewport()->width() - 20) << when;   // the columns fill the grid
    };
    fits("at the start");
    QSplitterHandle* handle = window->SplitterX1->handle(1);
    ASSERT_EQ(window->PL->width(), 200);
    MousePress(handle, QPoint(2, 100));
    MouseMove(handle, QPoint(2 + 400 - handle->x(), 100));
    MouseRelease(handle, QPoint(2 + 400 - handle->x(), 100));
    ProcessEvents();
    ASSERT_GE(window->PL->width(), 395);
    fits("after widening");
    window->DBG->setFocus();
    KeyClick(window->DBG, Qt::Key_Down);
    fits("on the next list");
}

// A start that fails reports, disables every command but "Schliessen" and writes no layout.
TEST_F(Manager, FailedStartReportsAndDisables)
{
    folder = dir.file("fehlt");
    window = std::make_unique<TFExternalPartlistController>(QStringList{"partlist", folder, "1"});
    ShowOffscreen(window.get());
    for (int i = 0; i < 100 && !window->StartFailed(); ++i)
        ProcessEvents();
    ASSERT_TRUE(window->StartFailed());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_FALSE(window->fnew->isEnabled());
    EXPECT_FALSE(window->fedit->isEnabled());
    EXPECT_TRUE(window->FlatButton_cancel->isEnabled());
    Shot("manager-failed-start");
    window->FlatButton_cancel->Click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(QFile::exists(TFExternalPartlistController::GetPartListGridLayoutFileName()));
}

// A data folder without a database, or with an empty one, is refused as it is: no
// database is written into it, and in the error state "Bearbeiten" stays disabled.
TEST_F(Manager, FolderWithoutADatabaseIsLeftAsItWas)
{
    struct Case {
        const char* name;
        bool emptyFile;
        const char* message;
    };
    for (const Case& c : {Case{"ohnedb", false, "gibt es keine Datenbank"}, Case{"leeredb", true, "ist leer"}}) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        folder = dir.file(c.name);
        ASSERT_TRUE(QDir().mkpath(folder));
        if (c.emptyFile)
            testsupport::WriteFile(folder + "/tramvik.db", QByteArray());
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QList<bool> editWhileShown;
        SetMessageBoxHook([&](const TMessageBoxRequest& r) {
            boxes << r.text;
            editWhileShown << (window && window->fedit->isEnabled());
            return TMessageBoxAnswer();
        });
        window = std::make_unique<TFExternalPartlistController>(QStringList{"partlist", folder, "1"});
        ShowOffscreen(window.get());
        for (int i = 0; i < 100 && !window->StartFailed(); ++i)
            ProcessEvents();
        for (int i = 0; i < 20; ++i)
            ProcessEvents();
        ASSERT_TRUE(window->StartFailed());
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].contains(QString::fromUtf8(c.message))) << boxes[0].toStdString();
        EXPECT_EQ(editWhileShown, QList<bool>{false});
        EXPECT_FALSE(window->fedit->isEnabled());
        EXPECT_FALSE(window->fnew->isEnabled());
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
        if (c.emptyFile)
            EXPECT_EQ(QFileInfo(folder + "/tramvik.db").size(), 0);
        window->FlatButton_cancel->Click();
        window.reset();
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            boxes << r.text;
            return TMessageBoxAnswer();
        });
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    }
}

} // namespace

// ---- two workstations on one database, both servers: the window of A, the save of B ----

namespace {

class ManagerOn : public testsupport::BothServers {
protected:
    void SetUp() override
    {
        BothServers::SetUp();
        QStringList args{db->folder(), "--articles", "300", "--partlists", "40"};
        if (db->remote())
            args.insert(1, "--remote");
        QProcess demo;
        demo.start(QStringLiteral(TEST_BINARY_DIR) + "/tools/demodata", args);
        ASSERT_TRUE(demo.waitForFinished(120000) && demo.exitCode() == 0) << demo.readAllStandardError().constData();
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            boxes << r.text;
            goodNews << r.information;
            TMessageBoxAnswer a;
            a.accepted = !answers.isEmpty() && answers.takeFirst();
            return a;
        });
        open(other);
        otherArticles = std::make_unique<db::SqlTable>(&other, "Artikelmain", "ID");
        otherArticles->Open();
    }
    void TearDown() override
    {
        window.reset();
        // lines a test rescued are asked for by every later main window while the clipboard holds them
        QApplication::clipboard()->clear();
        otherArticles.reset();
        ReleasePartListAccess();
        other.Close();
        SetMessageBoxHook({});
        BothServers::TearDown();
    }
    void Open()
    {
        window = std::make_unique<TFExternalPartlistController>(QStringList{"partlist", db->folder(), db->serverTypesText()});
        ShowOffscreen(window.get(), QSize(1100, 650));
        for (int i = 0; i < 200 && !(window->Ready() && window->NamesChecked()) && !window->StartFailed(); ++i)
            ProcessEvents();
        ASSERT_TRUE(window->Ready()) << boxes.join("|").toStdString();
        window->PartListTable->First();
        org = window->PartListTable->FieldByName("IdOrgPart")->AsInteger();
    }
    void Click(QWidget* button) { MouseClick(button, button->rect().center()); ProcessEvents(); }
    // [F7] and [F8] are off, and their keys (where the focus is now) and their buttons leave the
    // clipboard as it was.
    void ExpectCopyKeysLeaveTheClipboard()
    {
        TFPartListController* editor = window->Editor()->Controller();
        EXPECT_FALSE(editor->fcopy->isEnabled());
        EXPECT_FALSE(editor->fcopyall->isEnabled());
        const QString kept = QStringLiteral("Notiz vor dem Kopieren");
        QApplication::clipboard()->setText(kept);
        for (const Qt::Key key : {Qt::Key_F7, Qt::Key_F8}) {
            KeyClick(KeyTarget(window.get()), key);
            ProcessEvents();
        }
        Click(editor->fcopy);
        Click(editor->fcopyall);
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), kept.toStdString());
        EXPECT_FALSE(ClipboardHasDataGridLines());
    }
    // Types into a cell of the editor as a user does: the cell made current, the text typed, Enter.
    void TypeIntoCell(const char* field, int row, const QString& text) { TypeIntoEditorCell(window->Editor(), field, row, text); }
    QString Cell(const char* field, int row) { return window->Editor()->Model().FieldCell(QString::fromLatin1(field), row); }
    // The article's sales price, read on B's connection.
    double ArticlePrice(int id)
    {
        otherArticles->Refresh();
        return otherArticles->FindKey({id}) ? otherArticles->FieldByName("VKEU")->AsFloat() : -1;
    }
    // The list's net total as the editor shows it.
    TExactAmount ShownTotal()
    {
        QString shown = window->Editor()->PS_RB_VALUE->text();
        shown.remove(QRegularExpression("[^0-9,-]"));
        return TExactAmount::Parse(shown);
    }
    // The list of the shown article as stored, read on B's connection.
    QByteArray StoredList()
    {
        db::SqlTable lists(&other, "PARTLIST", "IDORGPART");
        lists.Open();
        return lists.FindKey({org}) ? lists.FieldByName("DATA")->AsBytes() : QByteArray();
    }
    // Workstation B: loads the list into its own editor grid, sets a quantity and saves.
    void SaveOnB(int row, const QString& quantity) { SaveOnOtherWorkstation(*otherArticles, org, row, quantity); }
    // A's save meets B's and "Ja" reloads B's list: A's lines, whose first row is `row1`, go to
    // the clipboard.
    void RescueLinesByAConflict(QString& row1)
    {
        Click(window->fedit);
        TypeIntoCell("Stueck", 1, "7");
        row1 = Cell("Bezeichnung1", 1);
        SaveOnB(2, "19");
        answers = {true};
        Click(window->fedit);
        ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
        ASSERT_TRUE(QApplication::clipboard()->text().contains(row1));
    }
    // A click on a row of the list of lists (0 the first row drawn).
    void ClickList(int row)
    {
        PointerClick(window->DBG->viewport(), RowOf(window->DBG, row));
        ProcessEvents();
    }
    // The part list `id` deleted on B.
    void DeleteListOnB(qint64 id)
    {
        db::Query(other, "DELETE FROM " + db::QuoteIdentifier(other.TableSchema("PARTLIST").name) + " WHERE " +
                             db::QuoteIdentifier("ID") + " = " + QString::number(id)).Exec();
    }
    // Every article's price (or those `where` picks) one more, on B.
    void RaisePricesOnBWhere(const QString& where)
    {
        const QString articles = db::QuoteIdentifier(other.TableSchema("Artikelmain").name);
        db::Query(other, "UPDATE " + articles + " SET \"VKEU\" = \"VKEU\" + 1" + where).Exec();
    }
    // "Preise erneuern", Ja: the session breaks as the server answers the first write, and the
    // server stays away until the summary is shown.
    void RenewWithTheFirstAnswerCut(testsupport::CommitCut& relay)
    {
        const qint64 pid = testsupport::SessionPid(*window->RenewalConnection());
        db::DbConnection::SetPostHook([&] { relay.Arm(pid, true); });
        answers = {true};
        Click(window->fupdate);
        db::DbConnection::SetPostHook({});
        ASSERT_TRUE(relay.Cut());
        relay.Back();
        ASSERT_EQ(boxes.size(), 2) << boxes.join("|").toStdString();
    }
    // The stored quantities and the article's price, read on B's connection.
    QString Stored()
    {
        const QString quantities = StoredQuantities(other, org);
        otherArticles->Refresh();
        return quantities + " = " + (otherArticles->FindKey({org}) ? FormatFloat(GetThousandsFormatFlag() + GetAmountFormat(), otherArticles->FieldByName("VKEU")->AsFloat())
                                                               : QString("-"));
    }

    // Shows the panel's first list and clicks "Löschen"; at "Stückliste löschen?" `atYes` runs (a
    // break armed, the server sent away) and the answer is "Ja". Every box goes to `boxes`;
    // `shown` gets the list's article identity, `name` its escaped name.
    void DeleteFirstListWith(const std::function<void()>& atYes, int& shown, QString* name = nullptr)
    {
        PointerClick(window->DBG->viewport(), RowOf(window->DBG, 1));
        ProcessEvents();
        shown = window->PartListTable->FieldByName("IdOrgPart")->AsInteger();
        const QString escaped = HtmlEscape(window->PartListTable->FieldByName("BZK")->AsString());
        if (name)
            *name = escaped;
        ASSERT_TRUE(window->Editor()->Header().contains(escaped));
        boxes.clear();
        SetMessageBoxHook([this, atYes](const TMessageBoxRequest& r) {
            boxes << r.text;
            const bool yes = r.text.contains("Stückliste löschen?");
            if (yes)
                atYes();
            return TMessageBoxAnswer{yes, {}, {}};
        });
        Click(window->fdelcpmplete);
    }

    // The window's renewal writes held until `release` runs: on the remote server a trigger waits
    // for the test's lock (5 s at most, then the write fails); on the local server B holds the
    // database.
    void HoldRenewalWrites(std::function<void()>& hold, std::function<void()>& release)
    {
        hold = [this] { other.BeginTransaction(); };
        release = [this] { other.Rollback(); };
        if (!db->remote())
            return;
        db::Query(other, "CREATE FUNCTION held() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                         "FOR i IN 1..100 LOOP IF pg_try_advisory_xact_lock(4711) THEN RETURN NULL; END IF; "
                         "PERFORM pg_sleep(0.05); END LOOP; RAISE EXCEPTION 'nicht freigegeben'; END $$").Exec();
        db::Query(other, "CREATE TRIGGER held AFTER UPDATE ON " + db::QuoteIdentifier(other.TableSchema("PARTLIST").name) +
                             " FOR EACH STATEMENT EXECUTE FUNCTION held()").Exec();
        hold = [this] { db::Query(other, "SELECT pg_advisory_lock(4711)").Exec(); };
        release = [this] { db::Query(other, "SELECT pg_advisory_unlock(4711)").Exec(); };
    }
    // A write of the part-list table waits in a trigger (remote server) until B lets go of the
    // lock `key`, which B holds now; the test drops the trigger "held_save".
    void HoldListWrites(int key)
    {
        db::Query(other, "CREATE FUNCTION held_save() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                         "WHILE NOT pg_try_advisory_xact_lock(" + QString::number(key) + ") LOOP "
                         "PERFORM pg_sleep(0.02); END LOOP; RETURN NULL; END $$").Exec();
        db::Query(other, "CREATE TRIGGER held_save AFTER UPDATE ON " +
                             db::QuoteIdentifier(other.TableSchema("PARTLIST").name) +
                             " FOR EACH STATEMENT EXECUTE FUNCTION held_save()").Exec();
        db::Query(other, "SELECT pg_advisory_lock(" + QString::number(key) + ")").Exec();
    }
    // Types `quantity` into row `row` and saves: stored without a box, the stored quantities then
    // starting with `stored`.
    void SaveWithoutAQuestion(int row, const QString& quantity, const QString& stored)
    {
        boxes.clear();
        TypeIntoCell("Stueck", row, quantity);
        Click(window->fedit);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
        EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
        EXPECT_TRUE(Stored().startsWith(stored)) << Stored().toStdString();
    }
    // `writing` runs as each write of the window's renewal goes out; none: no longer watched.
    void OnRenewalWrite(const std::function<void()>& writing)
    {
        if (!writing) {
            db::DbConnection::SetPostHook({});
            window->RenewalConnection()->SetStatementObserver({});
        } else if (db->remote()) {
            db::DbConnection::SetPostHook(writing);
        } else {
            window->RenewalConnection()->SetStatementObserver([writing](const QString& sql, const QVariantList&) {
                if (sql.startsWith("BEGIN"))
                    writing();
            });
        }
    }

    db::DbConnection other;
    std::unique_ptr<db::SqlTable> otherArticles;
    std::unique_ptr<TFExternalPartlistController> window;
    int org = 0;
    QStringList boxes;
    QList<bool> goodNews;   // per box: shown as good news (the information symbol)
    QList<bool> answers;
};

} // namespace

INSTANTIATE_ON_BOTH_SERVERS(ManagerOn);

// A edits, B saves, A saves: A is told, nothing of B's is overwritten. "Nein" keeps A's
// lines in the editor; "Ja" puts them on the clipboard and loads B's list.
TEST_P(ManagerOn, OverlappingEditsAskAndKeepTheOtherSave)
{
    Open();
    Click(window->fedit);
    ASSERT_EQ(window->fedit->Caption(), "&Speichern");
    TypeIntoCell("Stueck", 1, "7");
    ASSERT_EQ(Cell("Stueck", 1), "7");
    const QString row1 = Cell("Bezeichnung1", 1);
    SaveOnB(2, "19");
    const QString afterB = Stored();
    ASSERT_TRUE(afterB.contains(" 19")) << afterB.toStdString();

    answers = {false};
    Click(window->fedit);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("wurde inzwischen in einem anderen Fenster oder an einem anderen Arbeitsplatz geändert")) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains("Die Zeilen der Stückliste wurden geändert."));
    EXPECT_TRUE(boxes[0].contains("Stückliste neu laden?"));
    EXPECT_EQ(window->fedit->Caption(), "&Speichern");
    EXPECT_EQ(Cell("Stueck", 1), "7");
    EXPECT_EQ(Stored(), afterB);
    // the keys go back to the lines, not to "Speichern" (where Space would ask again)
    TDataGrid* lines = window->Editor()->Grid();
    QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(focus == lines || lines->isAncestorOf(focus))
        << (focus ? focus->metaObject()->className() : "none");

    QApplication::clipboard()->clear();
    answers = {true};
    Click(window->fedit);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(Stored(), afterB);
    EXPECT_TRUE(QApplication::clipboard()->text().contains(row1)) << QApplication::clipboard()->text().toStdString();
    EXPECT_EQ(Cell("Stueck", 2), "19");
    EXPECT_NE(Cell("Stueck", 1), "7");
    EXPECT_EQ(window->fedit->Caption(), "&Speichern");

    // editing the reloaded list saves
    TypeIntoCell("Stueck", 1, "7");
    Click(window->fedit);
    EXPECT_EQ(boxes.size(), 2) << boxes.join("|").toStdString();
    EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
    EXPECT_TRUE(Stored().startsWith("7 19 ")) << Stored().toStdString();
}

// B renews the prices while A edits: A's save is refused and names the new price; the
// renewal stays.
TEST_P(ManagerOn, RenewalThenStaleSaveKeepsTheRenewal)
{
    Open();
    Click(window->fedit);
    TypeIntoCell("Stueck", 1, "7");
    bool isId = false;
    const int lineArticle = Cell("ID_Artikel", 1).toInt(&isId);
    ASSERT_TRUE(isId);
    ASSERT_NO_FATAL_FAILURE(RaisePriceAndRenewOnOtherWorkstation(*otherArticles, lineArticle));
    const QString renewed = Stored();

    answers = {false};
    Click(window->fedit);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("Der Verkaufspreis (VKEU) des Artikels wurde von ")) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(" auf " + renewed.section(" = ", 1) + " geändert.")) << boxes[0].toStdString();
    EXPECT_EQ(Stored(), renewed);
    EXPECT_EQ(Cell("Stueck", 1), "7");
}

// Nobody else wrote since "Bearbeiten": the save goes through without a question. A save
// of B before "Bearbeiten" is loaded then, so A edits B's lines.
TEST_P(ManagerOn, SaveGoesThroughWhenNothingElseChanged)
{
    Open();
    SaveOnB(2, "19");
    Click(window->fedit);
    EXPECT_EQ(Cell("Stueck", 2), "19");
    TypeIntoCell("Stueck", 1, "7");
    Click(window->fedit);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
    EXPECT_TRUE(Stored().startsWith("7 19 ")) << Stored().toStdString();
    Click(window->fedit);
    TypeIntoCell("Stueck", 1, "8");
    Click(window->fedit);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    EXPECT_TRUE(Stored().startsWith("8 19 ")) << Stored().toStdString();
}

// A list total with more digits than the price column gives back exactly: "Speichern" stores
// neither the list nor the price and says why; the lines stay in the editor. A total the column
// keeps is stored as the window shows it.
TEST_P(ManagerOn, ATotalThePriceColumnCannotKeepIsNotStored)
{
    Open();
    const QString before = Stored();
    const QByteArray listBefore = StoredList();
    Click(window->fedit);
    TypeIntoCell("Stueck", 1, "1234567");
    TypeIntoCell("Einzelbetrag", 1, "12345678,91");
    ASSERT_EQ(Cell("Stueck", 1), "1234567");
    const TExactAmount total = ShownTotal();
    ASSERT_FALSE(KeptInFloatColumn(total)) << total.ToText().toStdString();
    Click(window->fedit);
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[0].startsWith("<b>Die Stückliste wurde nicht gespeichert.</b>")) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(FormatAmountText(total.ToCurrency()))) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains("höchstens 15 Stellen")) << boxes[0].toStdString();
    EXPECT_EQ(window->fedit->Caption(), "&Speichern");
    EXPECT_EQ(Cell("Stueck", 1), "1234567");
    EXPECT_EQ(Stored(), before);
    EXPECT_EQ(StoredList(), listBefore);

    // a price that brings the total into the column's digits stores list and price
    TypeIntoCell("Einzelbetrag", 1, "1,23");
    const TExactAmount kept = ShownTotal();
    Click(window->fedit);
    EXPECT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
    EXPECT_EQ(StoredAmount(ArticlePrice(org)).ToText(), kept.ToText());
    EXPECT_TRUE(Stored().startsWith("1234567 ")) << Stored().toStdString();
}

// "Preise erneuern" after a line article's price rose so far that a list's total would have
// more digits than the price column keeps: that list and its article's price stay as stored,
// and the summary names it with the reason.
TEST_P(ManagerOn, RenewalLeavesAListWhoseTotalThePriceColumnCannotKeep)
{
    Open();
    const QString name = window->PartListTable->FieldByName("BZK")->AsString();
    bool isId = false;
    const int lineArticle = Cell("ID_Artikel", 1).toInt(&isId);
    ASSERT_TRUE(isId);
    ASSERT_NE(lineArticle, org);
    const QString articles = db::QuoteIdentifier(other.TableSchema("Artikelmain").name);
    db::Query(other, "UPDATE " + articles + " SET \"VKEU\" = 10000000000000.01 WHERE \"ID\" = ?").Bind(lineArticle).Exec();
    const QString before = Stored();
    const QByteArray listBefore = StoredList();
    answers = {true};
    Click(window->fupdate);
    ASSERT_EQ(boxes.size(), 2) << boxes.join("|").toStdString();
    const QString summary = boxes[1];
    EXPECT_TRUE(summary.contains("<b>Nicht erneuert: ")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("ihre Summe wäre der Preis des Artikels; ein Preis wird mit höchstens 15 Stellen "
                                 "genau gespeichert")) << summary.toStdString();
    EXPECT_TRUE(summary.contains(HtmlEscape(name))) << summary.toStdString();
    EXPECT_EQ(Stored(), before);
    EXPECT_EQ(StoredList(), listBefore);
    EXPECT_TRUE(QApplication::clipboard()->text().contains("Nicht erneuert, die Summe hat mehr Stellen"))
        << QApplication::clipboard()->text().toStdString();
}

// The save commits, and the window's session loses its tables at that moment (its search path
// is turned away as the commit runs): the list is stored, and that it could not be read back
// is said, not passed over.
TEST_P(ManagerOn, AFailedReadAfterSavingIsShown)
{
    if (!db->remote())
        GTEST_SKIP() << "the local server has no session setting a commit could change";
    Open();
    Click(window->fedit);
    TypeIntoCell("Stueck", 1, "7");
    const QString lists = db::QuoteIdentifier(other.TableSchema("PARTLIST").name);
    other.Exec("CREATE FUNCTION lose_tables() RETURNS trigger LANGUAGE plpgsql AS "
               "'BEGIN PERFORM set_config(''search_path'', ''pg_catalog'', false); RETURN NULL; END'");
    other.Exec("CREATE CONSTRAINT TRIGGER lose_tables AFTER UPDATE ON " + lists +
               " DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION lose_tables()");
    Click(window->fedit);
    EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
    EXPECT_TRUE(Stored().startsWith("7 ")) << Stored().toStdString();
    const QString said = boxes.join("|");
    EXPECT_TRUE(said.contains("Die Stückliste ist gespeichert; die Stücklisten")) << said.toStdString();
    EXPECT_EQ(said.count("konnten danach nicht neu gelesen werden."), 1) << said.toStdString();
    EXPECT_TRUE(said.contains("Die Tabelle existiert nicht")) << said.toStdString();
    EXPECT_FALSE(said.contains("nicht gespeichert")) << said.toStdString();
}

// The server goes away while A edits and comes back: each "Speichern" gives one message (not
// stored: the session was gone before the write was sent) and keeps the typed lines; once the
// server answers, "Speichern" stores them on a new session. "Abbrechen" and a click on another list while it is away show one message
// each, never "nicht gespeichert" for a read, and no lines under a list they do not belong to.
TEST_P(ManagerOn, ServerAwayAndBackWhileEditingAndBrowsing)
{
    if (!db->remote())
        GTEST_SKIP() << "the local server has no session to lose";
    Open();
    Click(window->fedit);
    TypeIntoCell("Stueck", 1, "7");
    const QString before = Stored();
    {
        testsupport::ServerAway away(other, {window->Connection()});
        for (int attempt = 1; attempt <= 2; ++attempt) {
            Click(window->fedit);
            ASSERT_EQ(boxes.size(), attempt) << boxes.join("|").toStdString();
            // the server ended the session before the write went out: nothing can be stored
            EXPECT_TRUE(boxes.last().startsWith("<b>Die Stückliste wurde nicht gespeichert.</b><br>"))
                << boxes.last().toStdString();
            EXPECT_FALSE(boxes.last().contains("nicht bekannt")) << boxes.last().toStdString();
            EXPECT_TRUE(boxes.last().contains("Der Datenbankserver ist nicht erreichbar")) << boxes.last().toStdString();
            EXPECT_TRUE(boxes.last().contains("Ihre Zeilen bleiben im Editor")) << boxes.last().toStdString();
            EXPECT_EQ(window->fedit->Caption(), "&Speichern");
            EXPECT_EQ(Cell("Stueck", 1), "7");
        }
        away.Back();
        Click(window->fedit);
    }
    EXPECT_EQ(boxes.size(), 2) << boxes.join("|").toStdString();
    EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
    EXPECT_TRUE(Stored().startsWith("7 ")) << Stored().toStdString();
    EXPECT_NE(Stored(), before);

    // the server goes away during the next edit: "Abbrechen", "Ja": dropped with one message more
    boxes.clear();
    Click(window->fedit);
    TypeIntoCell("Stueck", 1, "8");
    const QString saved = Stored();
    {
        testsupport::ServerAway away(other, {window->Connection()});
        answers = {true};   // the changes go
        Click(window->fcancel);
        ASSERT_EQ(boxes.size(), 2) << boxes.join("|").toStdString();
        EXPECT_TRUE(boxes[0].contains("Die Änderungen an der Stückliste verwerfen?")) << boxes[0].toStdString();
        boxes.removeFirst();
        EXPECT_FALSE(boxes[0].contains("nicht gespeichert")) << boxes[0].toStdString();
        EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
        EXPECT_TRUE(window->Editor()->Header().contains("nicht geladen")) << window->Editor()->Header().toStdString();
        EXPECT_EQ(window->Editor()->Model().RowCount(), 2);   // one empty line
        EXPECT_TRUE(window->Editor()->PS_RB_VALUE->text().trimmed().isEmpty());
        // "Bearbeiten" tries to load it again: one message, nothing to edit
        boxes.clear();
        Click(window->fedit);
        EXPECT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
        EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
        EXPECT_FALSE(window->Editor()->Editable());

        // browsing: a click on another list
        boxes.clear();
        PointerClick(window->DBG->viewport(), RowOf(window->DBG, 2));
        ProcessEvents();
        ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
        EXPECT_FALSE(boxes[0].contains("nicht gespeichert")) << boxes[0].toStdString();
        const QString name = window->PartListTable->FieldByName("BZK")->AsString();
        EXPECT_TRUE(window->Editor()->Header().contains(HtmlEscape(name) + " ")) << window->Editor()->Header().toStdString();
        EXPECT_TRUE(window->Editor()->Header().contains("nicht geladen"));
        EXPECT_EQ(window->Editor()->Model().RowCount(), 2);
        EXPECT_TRUE(window->Editor()->PS_RB_VALUE->text().trimmed().isEmpty());
        EXPECT_FALSE(window->Editor()->Controller()->FlatButtonOBProfit->isEnabled());   // no profit of no lines
        away.Back();
        // back: "Bearbeiten" loads the list and edits it
        boxes.clear();
        Click(window->fedit);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
        EXPECT_EQ(window->fedit->Caption(), "&Speichern");
        EXPECT_FALSE(window->Editor()->Header().contains("nicht geladen"));
        EXPECT_GT(window->Editor()->Model().RowCount(), 2);
        Click(window->fcancel);
        // the next click shows the list without a word
        PointerClick(window->DBG->viewport(), RowOf(window->DBG, 1));
        ProcessEvents();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
        EXPECT_FALSE(window->Editor()->Header().contains("nicht geladen"));
        EXPECT_TRUE(window->Editor()->Header().contains(HtmlEscape(window->PartListTable->FieldByName("BZK")->AsString())));
        EXPECT_GT(window->Editor()->Model().RowCount(), 2);
        EXPECT_FALSE(window->Editor()->PS_RB_VALUE->text().trimmed().isEmpty());
        EXPECT_TRUE(window->Editor()->Controller()->FlatButtonOBProfit->isEnabled());
        EXPECT_TRUE(window->fedit->isEnabled());
    }
    EXPECT_EQ(Stored(), saved);

    // "Schliessen" with a changed list while the server is away: "Ja" fails with one message and
    // the window stays; once the server is back "Ja" saves and closes
    org = window->PartListTable->FieldByName("IdOrgPart")->AsInteger();
    Click(window->fedit);
    ASSERT_EQ(window->fedit->Caption(), "&Speichern");
    TypeIntoCell("Stueck", 1, "9");
    {
        testsupport::ServerAway away(other, {window->Connection()});
        boxes.clear();
        answers = {true};
        Click(window->FlatButton_cancel);
        ASSERT_EQ(boxes.size(), 2) << boxes.join("|").toStdString();
        EXPECT_TRUE(boxes[0].contains("Jetzt speichern"));
        EXPECT_TRUE(boxes[1].contains("Ihre Zeilen bleiben im Editor")) << boxes[1].toStdString();
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(Cell("Stueck", 1), "9");
        away.Back();
        boxes.clear();
        answers = {true};
        Click(window->FlatButton_cancel);
    }
    EXPECT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(Stored().startsWith("9 ")) << Stored().toStdString();
}

// A list that could not be loaded while the server was away: a click on it (or Enter) once the
// server is back loads it, without first moving to another list. While it is not shown,
// "Löschen" and "Kopieren" are off; a click on another list loads that one with one message.
TEST_P(ManagerOn, AListThatFailedToLoadLoadsAgainByClickOrEnter)
{
    if (!db->remote())
        GTEST_SKIP() << "the local server has no session to lose";
    Open();
    const auto expectShown = [&](const char* how) {
        SCOPED_TRACE(how);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
        EXPECT_FALSE(window->Editor()->Header().contains("nicht geladen")) << window->Editor()->Header().toStdString();
        EXPECT_GT(window->Editor()->Model().RowCount(), 2);
        EXPECT_FALSE(window->Editor()->PS_RB_VALUE->text().trimmed().isEmpty());
        EXPECT_TRUE(window->fedit->isEnabled());
        EXPECT_TRUE(window->fdelcpmplete->isEnabled());
        EXPECT_TRUE(window->fcopy->isEnabled());
    };
    const auto expectNotShown = [&](int messages) {
        ASSERT_EQ(boxes.size(), messages) << boxes.join("|").toStdString();
        EXPECT_TRUE(boxes.last().contains("Der Datenbankserver ist nicht erreichbar")) << boxes.last().toStdString();
        EXPECT_TRUE(window->Editor()->Header().contains("nicht geladen")) << window->Editor()->Header().toStdString();
        EXPECT_EQ(window->Editor()->Model().RowCount(), 2);
        EXPECT_TRUE(window->fedit->isEnabled());   // loads it again first
        EXPECT_FALSE(window->fdelcpmplete->isEnabled());
        EXPECT_FALSE(window->fcopy->isEnabled());
    };
    {
        testsupport::ServerAway away(other, {window->Connection()});
        ClickList(2);
        expectNotShown(1);
        const QString name = window->PartListTable->FieldByName("BZK")->AsString();
        // Ctrl+Del deletes nothing
        KeyClick(window->DBG, Qt::Key_Delete, Qt::ControlModifier);
        ProcessEvents();
        EXPECT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
        // the same list clicked again while the server is away: tried again, one message
        ClickList(2);
        expectNotShown(2);
        // another list: loaded by the move, one message
        ClickList(3);
        expectNotShown(3);
        ClickList(2);
        expectNotShown(4);
        away.Back();
        boxes.clear();
        ClickList(2);
        expectShown("click");
        EXPECT_TRUE(window->Editor()->Header().contains(HtmlEscape(name))) << window->Editor()->Header().toStdString();
    }
    {
        testsupport::ServerAway away(other, {window->Connection()});
        ClickList(1);
        expectNotShown(1);
        away.Back();
        boxes.clear();
        window->DBG->setFocus(Qt::OtherFocusReason);
        KeyClick(window->DBG, Qt::Key_Return);
        ProcessEvents();
        expectShown("Enter");
    }
    // a list that is shown is not read again by a click
    const int lines = window->Editor()->Model().RowCount();
    window->Editor()->Model().AppendLine();
    ClickList(1);
    EXPECT_EQ(window->Editor()->Model().RowCount(), lines + 1);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
}

// A list that could not be read shows no lines to copy: [F7] and [F8] are off, and F7 and F8,
// in the list of part lists and in the editor's grid, leave the clipboard as it was. Read
// again, the list's lines are copied.
TEST_P(ManagerOn, CopyKeysLeaveTheClipboardWhileTheListIsNotLoaded)
{
    if (!db->remote())
        GTEST_SKIP() << "the local server has no session to lose";
    Open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), widgetkit::kStateWaitMs));
    TFPartListController* editor = window->Editor()->Controller();
    TDataGrid* dg = window->Editor()->Grid();
    TDataGridModel& grid = window->Editor()->Model();
    const auto key = [&](Qt::Key k) {
        KeyClick(KeyTarget(window.get()), k);
        ProcessEvents();
    };
    const QString kept = QStringLiteral("Notiz vor dem Kopieren");
    const auto expectKept = [&](const char* how) {
        SCOPED_TRACE(how);
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), kept.toStdString());
        EXPECT_FALSE(ClipboardHasDataGridLines());
    };
    {
        testsupport::ServerAway away(other, {window->Connection()});
        ClickList(2);
        ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
        ASSERT_TRUE(window->Editor()->Header().contains("nicht geladen")) << window->Editor()->Header().toStdString();
        EXPECT_FALSE(editor->fcopy->isEnabled());
        EXPECT_FALSE(editor->fcopyall->isEnabled());
        QApplication::clipboard()->setText(kept);
        ASSERT_EQ(QApplication::focusWidget(), window->DBG);
        key(Qt::Key_F7);
        expectKept("F7 in the list of part lists");
        key(Qt::Key_F8);
        expectKept("F8 in the list of part lists");
        // into the editor's one empty line
        MouseClick(dg->viewport(), dg->CellRect(grid.IndexOfFieldName(u"Bezeichnung1"), 1).center());
        ProcessEvents();
        ASSERT_TRUE(QApplication::focusWidget() == dg || dg->isAncestorOf(QApplication::focusWidget()));
        key(Qt::Key_F7);
        expectKept("F7 in the editor's grid");
        key(Qt::Key_F8);
        expectKept("F8 in the editor's grid");
        Click(editor->fcopy);
        Click(editor->fcopyall);
        expectKept("the buttons");
        EXPECT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
        away.Back();
    }
    // the list clicked again is read, and its lines are there to copy
    boxes.clear();
    ClickList(2);
    ASSERT_FALSE(window->Editor()->Header().contains("nicht geladen")) << window->Editor()->Header().toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    EXPECT_TRUE(editor->fcopy->isEnabled());
    EXPECT_TRUE(editor->fcopyall->isEnabled());
    ASSERT_EQ(QApplication::focusWidget(), window->DBG);
    key(Qt::Key_F8);
    TDataGridLines copied;
    copied.LoadFromClipboard(GlobalDataIdent());
    ASSERT_EQ(copied.Count(), grid.RowCount() - 1);
    for (int row = 1; row < grid.RowCount(); ++row)
        EXPECT_EQ(copied.Items(row - 1).Bezeichnung1.toStdString(), grid.FieldCell("Bezeichnung1", row).toStdString())
            << row;
}

// Every list deleted at another workstation and the lists read again: no list is shown, [F7]
// and [F8] are off, and F7 and F8 leave the clipboard as it was.
TEST_P(ManagerOn, CopyKeysLeaveTheClipboardWithNoListShown)
{
    Open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), widgetkit::kStateWaitMs));
    TFPartListController* editor = window->Editor()->Controller();
    TDataGrid* dg = window->Editor()->Grid();
    EXPECT_TRUE(editor->fcopy->isEnabled());
    EXPECT_TRUE(editor->fcopyall->isEnabled());
    db::Query(other, "DELETE FROM " + db::QuoteIdentifier(other.TableSchema("PARTLIST").name)).Exec();
    Click(window->fedit);
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    ASSERT_TRUE(window->PartListTable->IsEmpty());
    MouseClick(dg->viewport(), dg->CellRect(window->Editor()->Model().IndexOfFieldName(u"Bezeichnung1"), 1).center());
    ProcessEvents();
    ASSERT_TRUE(QApplication::focusWidget() == dg || dg->isAncestorOf(QApplication::focusWidget()));
    ExpectCopyKeysLeaveTheClipboard();
    EXPECT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
}

// A list deleted elsewhere after the list of lists was read shows "(gelöscht)" without lines:
// [F7] and [F8] are off and neither their keys nor their buttons touch the clipboard; the next
// list copies again.
TEST_P(ManagerOn, CopyKeysLeaveTheClipboardForAListDeletedBeforeItsLoad)
{
    Open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), widgetkit::kStateWaitMs));
    TFPartListController* editor = window->Editor()->Controller();
    ClickList(2);
    const qint64 second = window->PartListTable->FieldByName("ID")->AsLargeInt();
    ClickList(1);
    DeleteListOnB(second);
    ClickList(2);
    ASSERT_EQ(window->PartListTable->FieldByName("ID")->AsLargeInt(), second);
    ASSERT_TRUE(window->Editor()->Header().contains("(gelöscht)")) << window->Editor()->Header().toStdString();
    ExpectCopyKeysLeaveTheClipboard();
    ClickList(1);
    EXPECT_TRUE(editor->fcopy->isEnabled());
    KeyClick(KeyTarget(window.get()), Qt::Key_F8);
    ProcessEvents();
    EXPECT_TRUE(ClipboardHasDataGridLines());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
}

// Lines taken with F3 (the article number in the cell) and with F5 in the search window: the
// shown total takes each new line at once, as a full totals run gives it.
TEST_P(ManagerOn, TotalFollowsArticlesTakenWithF3AndF5)
{
    RegisterPartsFinder();
    Open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), widgetkit::kStateWaitMs));
    const auto key = [&](Qt::Key k) {
        KeyClick(KeyTarget(window.get()), k);
        ProcessEvents();
    };
    ASSERT_TRUE(otherArticles->FindKey({17}));
    const QString artn = otherArticles->FieldByName("ARTN")->AsString();
    Click(window->fedit);
    ASSERT_EQ(window->fedit->Caption(), "&Speichern");
    TDataGrid* dg = window->Editor()->Grid();
    TDataGridModel& grid = window->Editor()->Model();
    const auto total = [&] { return window->Editor()->PS_RB_VALUE->text().trimmed(); };
    const auto fullRun = [&] {
        const QString shown = total();
        window->Editor()->Recalculate();
        return shown == total() ? QString() : shown + " != " + total();
    };
    const int name = grid.IndexOfFieldName(u"Bezeichnung1");
    MouseClick(dg->viewport(), dg->CellRect(name, grid.RowCount() - 1).center());
    struct Step {
        const char* how;
        QString text;
        bool searchWindow;
    };
    int searches = 0;
    TakeWithF5InTheSearchWindow(searches);
    for (const Step& step : {Step{"F3", artn, false}, Step{"F5", "Sechskantmutter", true}}) {
        SCOPED_TRACE(step.how);
        key(Qt::Key_Down);
        const int row = grid.RowCount() - 1;
        const QString before = total();
        TypeText(KeyTarget(window.get()), step.text);
        ProcessEvents();
        key(Qt::Key_F3);
        ProcessEvents();
        EXPECT_EQ(searches, step.searchWindow ? 1 : 0);
        ASSERT_TRUE(grid.HasArticle(row));
        EXPECT_NE(total(), before);
        EXPECT_EQ(fullRun(), QString());
    }
    SetModalFormHook({});
    Click(window->fcancel);
}

// F3 takes an article's stored price into the line as its exact four decimals, never the
// binary float's digits beyond them; the line keeps it through "Speichern" and a reopen.
TEST_P(ManagerOn, F3TakesTheStoredPriceExactly)
{
    RegisterPartsFinder();
    const struct Case {
        double vkeu;
        const char* cell;
    } cases[] = {
        {1234567890123.57, "1234567890123,57"},
        {98765432109.8765, "98765432109,8765"},
        {0.1, "0,10"},
        {2147483648.005, "2147483648,005"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        boxes.clear();
        ASSERT_TRUE(otherArticles->FindKey({17}));
        otherArticles->Edit();
        otherArticles->FieldByName("VKEU")->SetAsFloat(c.vkeu);
        otherArticles->Post();
        const QString artn = otherArticles->FieldByName("ARTN")->AsString();
        Open();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), widgetkit::kStateWaitMs));
        Click(window->fedit);
        ASSERT_EQ(window->fedit->Caption(), "&Speichern");
        TDataGrid* dg = window->Editor()->Grid();
        TDataGridModel& grid = window->Editor()->Model();
        MouseClick(dg->viewport(), dg->CellRect(grid.IndexOfFieldName(u"Bezeichnung1"), grid.RowCount() - 1).center());
        KeyClick(KeyTarget(window.get()), Qt::Key_Down);
        ProcessEvents();
        const int row = grid.RowCount() - 1;
        TypeText(KeyTarget(window.get()), artn);
        ProcessEvents();
        KeyClick(KeyTarget(window.get()), Qt::Key_F3);
        ProcessEvents();
        ASSERT_TRUE(grid.HasArticle(row));
        EXPECT_EQ(Cell("Einzelbetrag", row), c.cell);
        Click(window->fedit);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
        ASSERT_EQ(window->fedit->Caption(), "&Bearbeiten");
        const TLineList stored = ReadPartListText(PartListTextFromBytes(StoredList())).lines;
        ASSERT_FALSE(stored.isEmpty());
        // stored and shown again as the same amount ("0,1" for "0,10")
        const TExactAmount taken = TExactAmount::Parse(QString::fromLatin1(c.cell));
        EXPECT_EQ(TExactAmount::Parse(stored.last()[plfEinzelbetrag]), taken) << stored.last()[plfEinzelbetrag].toStdString();
        window.reset();
        Open();
        const QString reopened = Cell("Einzelbetrag", window->Editor()->Model().RowCount() - 1);
        EXPECT_EQ(TExactAmount::Parse(reopened), taken) << reopened.toStdString();
        window.reset();
    }
}

namespace {

// Every stored list by its article, read on `connection`.
QMap<int, QByteArray> StoredLists(db::DbConnection& connection)
{
    db::SqlTable lists(&connection, "PARTLIST");
    lists.Open();
    QMap<int, QByteArray> out;
    for (lists.First(); !lists.Eof(); lists.Next())
        out.insert(lists.FieldByName("IdOrgPart")->AsInteger(), lists.FieldByName("DATA")->AsBytes());
    return out;
}

void DeleteListOn(db::DbConnection& connection, int org)
{
    db::SqlTable lists(&connection, "PARTLIST", "IDORGPART");
    lists.Open();
    ASSERT_TRUE(lists.FindKey({org}));
    lists.Delete();
}

} // namespace

// B deletes the list A edits; A saves. The message says where A's lines are; "Ja" stores them
// as a new list of the same article, "Nein" ends editing. No other list is ever edited or
// written in its place.
TEST_P(ManagerOn, ListDeletedElsewhereIsStoredAnewOrLeft)
{
    Open();
    for (const bool storeAnew : {false, true}) {
        SCOPED_TRACE(storeAnew ? "Ja" : "Nein");
        boxes.clear();
        window->PartListTable->First();
        window->LoadSelectedPartList();
        org = window->PartListTable->FieldByName("IdOrgPart")->AsInteger();
        Click(window->fedit);
        ASSERT_EQ(window->fedit->Caption(), "&Speichern");
        TypeIntoCell("Stueck", 1, "13");
        const QString row1 = Cell("Bezeichnung1", 1);
        ASSERT_NO_FATAL_FAILURE(DeleteListOn(other, org));
        QMap<int, QByteArray> others = StoredLists(other);
        QApplication::clipboard()->clear();
        answers = {storeAnew};
        Click(window->fedit);
        ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
        EXPECT_TRUE(boxes[0].contains("Die Stückliste wurde gelöscht.")) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains("Zwischenablage")) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains("als neue Stückliste des Artikels speichern?")) << boxes[0].toStdString();
        EXPECT_TRUE(QApplication::clipboard()->text().contains(row1));
        EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
        QMap<int, QByteArray> now = StoredLists(other);
        if (storeAnew) {
            EXPECT_TRUE(StoredQuantities(other, org).startsWith("13 ")) << StoredQuantities(other, org).toStdString() << "/" << boxes.join("|").toStdString() << "/" << window->Editor()->Header().toStdString();
            EXPECT_EQ(window->PartListTable->FieldByName("IdOrgPart")->AsInteger(), org);
            EXPECT_TRUE(window->Editor()->Header().contains("Stückliste für Artikel:"));
            now.remove(org);
        } else {
            EXPECT_FALSE(now.contains(org));
        }
        EXPECT_EQ(now, others);
    }
}

// B deletes the list A shows, before A clicks anything. "Bearbeiten" and "Löschen" say so and
// read the lists again; nothing is stored (no nameless list, the article's price stays), and
// the next "Löschen" deletes the list then shown, by its record, nothing else.
TEST_P(ManagerOn, ListDeletedElsewhereBeforeBearbeitenOrLoeschen)
{
    Open();
    struct Case {
        const char* clicks;
        std::vector<QWidget*> buttons;
        QList<bool> answers;
        bool editsTheNextList;    // the second "Bearbeiten" edits the list shown after the first
    };
    const std::vector<Case> cases{
        {"Bearbeiten", {window->fedit}, {}, false},
        {"Bearbeiten, Bearbeiten/Speichern", {window->fedit, window->fedit}, {}, true},
        {"Löschen, Ja", {window->fdelcpmplete}, {true}, false},
    };
    const auto cursorName = [&] {
        return window->PartListTable->FieldByName("BZK")->AsString() + " " + window->PartListTable->FieldByName("ARTN")->AsString();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clicks);
        PointerClick(window->DBG->viewport(), RowOf(window->DBG, 0));
        ProcessEvents();
        org = window->PartListTable->FieldByName("IdOrgPart")->AsInteger();
        const QString name = cursorName();
        ASSERT_TRUE(window->Editor()->Header().contains(HtmlEscape(name))) << window->Editor()->Header().toStdString();
        ASSERT_NO_FATAL_FAILURE(DeleteListOn(other, org));
        const QMap<int, QByteArray> afterB = StoredLists(other);
        const double price = ArticlePrice(org);
        boxes.clear();
        answers = c.answers;
        for (QWidget* button : c.buttons)
            Click(button);
        ASSERT_FALSE(boxes.isEmpty());
        EXPECT_TRUE(boxes[0].contains("wurde inzwischen in einem anderen Fenster oder an einem anderen Arbeitsplatz gelöscht")) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains(HtmlEscape(name))) << boxes[0].toStdString();
        EXPECT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
        EXPECT_EQ(StoredLists(other), afterB);
        EXPECT_EQ(ArticlePrice(org), price);
        // the panel is read again: the editor shows the list the cursor stands on
        EXPECT_NE(window->PartListTable->FieldByName("IdOrgPart")->AsInteger(), org);
        EXPECT_TRUE(window->Editor()->Header().contains(HtmlEscape(cursorName()))) << window->Editor()->Header().toStdString();
        EXPECT_EQ(window->fedit->Caption(), c.editsTheNextList ? "&Speichern" : "&Bearbeiten");
        if (c.editsTheNextList)
            Click(window->fcancel);

        // "Löschen" deletes the list shown, and only it
        const int shown = window->PartListTable->FieldByName("IdOrgPart")->AsInteger();
        ASSERT_TRUE(afterB.contains(shown));
        boxes.clear();
        answers = {true};
        Click(window->fdelcpmplete);
        EXPECT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
        QMap<int, QByteArray> expected = afterB;
        expected.remove(shown);
        EXPECT_EQ(StoredLists(other), expected);
        EXPECT_TRUE(window->Editor()->Header().contains(HtmlEscape(cursorName()))) << window->Editor()->Header().toStdString();
    }
}

// A's save commits on the server, but the session breaks before A hears it. The stored list
// and price are A's: A is told the save is done, and the next save goes through without a
// word of another workstation. When the server does not answer at once, the next "Speichern"
// finds A's own lines stored and says the same.
TEST_P(ManagerOn, SaveCommittedAsTheSessionBrokeIsReportedDone)
{
    if (!db->remote())
        GTEST_SKIP() << "the local server has no session to lose";
    testsupport::CommitCut relay;
    ASSERT_EQ(relay.error(), "");
    Open();
    struct Case {
        const char* how;
        bool away;               // new sessions are turned away after the break until Back()
        QString quantity;
    };
    for (const Case& c : {Case{"answering at once", false, "7"}, Case{"answering later", true, "8"}}) {
        SCOPED_TRACE(c.how);
        boxes.clear();
        Click(window->fedit);
        ASSERT_EQ(window->fedit->Caption(), "&Speichern");
        TypeIntoCell("Stueck", 1, c.quantity);
        relay.Arm(testsupport::SessionPid(*window->Connection()), c.away);
        Click(window->fedit);
        ASSERT_TRUE(relay.Cut());
        const QString stored = Stored();
        ASSERT_TRUE(stored.startsWith(c.quantity + " ")) << stored.toStdString();   // the server committed
        if (c.away) {
            ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
            EXPECT_TRUE(boxes[0].contains("Ihre Zeilen bleiben im Editor")) << boxes[0].toStdString();
            EXPECT_EQ(window->fedit->Caption(), "&Speichern");
            relay.Back();
            boxes.clear();
            Click(window->fedit);
        }
        ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
        EXPECT_TRUE(boxes[0].contains("Die Stückliste ist gespeichert.")) << boxes[0].toStdString();
        EXPECT_TRUE(goodNews.last());
        EXPECT_FALSE(boxes[0].contains("nicht gespeichert")) << boxes[0].toStdString();
        EXPECT_FALSE(boxes[0].contains("anderen Arbeitsplatz")) << boxes[0].toStdString();
        EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
        EXPECT_EQ(Stored(), stored);

        boxes.clear();
        Click(window->fedit);
        TypeIntoCell("Stueck", 1, "9");
        Click(window->fedit);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
        EXPECT_TRUE(Stored().startsWith("9 ")) << Stored().toStdString();
    }
}

// A save whose answer the relay cut while the server stays away: its outcome is not known yet,
// never "not stored". Once the server answers, the next "Speichern" reads the list back as this
// workstation's own write and stores the lines typed since, without a question; so does the one
// after it.
TEST_P(ManagerOn, ASaveWhoseAnswerWasLostIsReadBackAsItsOwnWrite)
{
    if (!db->remote())
        GTEST_SKIP() << "the local server has no session to lose";
    testsupport::CommitCut relay;
    ASSERT_EQ(relay.error(), "");
    Open();
    Click(window->fedit);
    TypeIntoCell("Stueck", 1, "7");
    relay.Arm(testsupport::SessionPid(*window->Connection()), true);
    Click(window->fedit);
    ASSERT_TRUE(relay.Cut());
    ASSERT_TRUE(Stored().startsWith("7 ")) << Stored().toStdString();   // the server committed
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[0].startsWith("<b>Ob die Stückliste gespeichert wurde, ist noch nicht bekannt")) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains("Ihre Zeilen bleiben im Editor")) << boxes[0].toStdString();
    EXPECT_FALSE(boxes[0].contains("nicht gespeichert")) << boxes[0].toStdString();
    EXPECT_EQ(window->fedit->Caption(), "&Speichern");

    // still away: said again, nothing else
    boxes.clear();
    TypeIntoCell("Stueck", 2, "5");
    Click(window->fedit);
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[0].contains("ist noch nicht bekannt")) << boxes[0].toStdString();
    EXPECT_EQ(Cell("Stueck", 2), "5");

    relay.Back();
    boxes.clear();
    Click(window->fedit);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
    EXPECT_TRUE(Stored().startsWith("7 5 ")) << Stored().toStdString();

    Click(window->fedit);
    TypeIntoCell("Stueck", 1, "8");
    Click(window->fedit);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    EXPECT_TRUE(Stored().startsWith("8 5 ")) << Stored().toStdString();
    EXPECT_EQ(window->Editor()->Model().RowCount() - 1, Stored().section(" = ", 0, 0).split(' ').size());
}

// A save whose answer the relay cut while the server stays away, then "Abbrechen": the question
// says the last save may be stored already. "Ja": the list is not read while the server is away;
// once it answers, the list is shown as stored and the user is told that the save went in; where
// another workstation saved the list meanwhile, that the list holds something else. A save that
// never reached the server (the session ended before it) is known not stored: the plain question.
TEST_P(ManagerOn, AbbrechenAfterASaveOfUnknownOutcomeTellsWhatWasStored)
{
    if (!db->remote())
        GTEST_SKIP() << "the local server has no session to lose";
    testsupport::CommitCut relay;
    ASSERT_EQ(relay.error(), "");
    Open();
    const QString before = Stored();
    Click(window->fedit);
    TypeIntoCell("Stueck", 1, "8");
    relay.Arm(testsupport::SessionPid(*window->Connection()), true);
    Click(window->fedit);
    ASSERT_TRUE(relay.Cut());
    ASSERT_TRUE(Stored().startsWith("8 ")) << Stored().toStdString();   // the server committed
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    ASSERT_TRUE(boxes[0].contains("ist noch nicht bekannt")) << boxes[0].toStdString();

    boxes.clear();
    QStringList helps;
    SetMessageBoxHook([&](const TMessageBoxRequest& r) {
        boxes << r.text;
        helps << r.helpText;
        return TMessageBoxAnswer{r.text.contains("verwerfen?"), {}, {}};
    });
    Click(window->fcancel);
    ASSERT_GE(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[0].contains("Ob Ihr letztes Speichern gespeichert wurde, ist noch nicht bekannt")) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains("verwerfen?")) << boxes[0].toStdString();
    EXPECT_FALSE(helps[0].contains("die gespeicherte Stückliste wird gezeigt")) << helps[0].toStdString();
    EXPECT_TRUE(helps[0].contains("Sobald der Datenbankserver antwortet")) << helps[0].toStdString();
    EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
    EXPECT_TRUE(window->Editor()->Header().contains("nicht geladen")) << window->Editor()->Header().toStdString();

    boxes.clear();
    relay.Back();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.isEmpty(); }, widgetkit::kStateWaitMs));
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[0].contains("Ihr letztes Speichern der Stückliste ist gespeichert")) << boxes[0].toStdString();
    EXPECT_FALSE(window->Editor()->Header().contains("nicht geladen")) << window->Editor()->Header().toStdString();
    EXPECT_EQ(Cell("Stueck", 1), "8");
    EXPECT_TRUE(Stored().startsWith("8 ")) << Stored().toStdString();
    EXPECT_NE(Stored(), before);

    // again, and another workstation saves the list before the server answers A: A is told that
    // the list holds something else now, and sees it as stored
    Click(window->fedit);
    TypeIntoCell("Stueck", 1, "7");
    relay.Arm(testsupport::SessionPid(*window->Connection()), true);
    boxes.clear();
    Click(window->fedit);
    ASSERT_TRUE(relay.Cut());
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    ASSERT_TRUE(boxes[0].contains("ist noch nicht bekannt")) << boxes[0].toStdString();
    Click(window->fcancel);
    ASSERT_TRUE(boxes.join("|").contains("Ob Ihr letztes Speichern gespeichert wurde")) << boxes.join("|").toStdString();
    SaveOnB(1, "5");
    boxes.clear();
    relay.Back();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.isEmpty(); }, widgetkit::kStateWaitMs));
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[0].contains("Die gespeicherte Stückliste hält nicht, was Sie zuletzt gespeichert haben"))
        << boxes[0].toStdString();
    EXPECT_EQ(Cell("Stueck", 1), "5");
    EXPECT_TRUE(Stored().startsWith("5 ")) << Stored().toStdString();

    // a save that never went out, the server back before "Abbrechen": told at once, not stored
    boxes.clear();
    helps.clear();
    Click(window->fedit);
    ASSERT_EQ(window->fedit->Caption(), "&Speichern");
    TypeIntoCell("Stueck", 1, "6");
    {
        testsupport::ServerAway away(other, {window->Connection()});
        Click(window->fedit);
        ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
        away.Back();
    }
    // whether it stored is known: nothing was sent
    boxes.clear();
    helps.clear();
    Click(window->fcancel);
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[0].contains("Die Änderungen an der Stückliste verwerfen?")) << boxes[0].toStdString();
    EXPECT_EQ(Cell("Stueck", 1), "5");
    EXPECT_TRUE(Stored().startsWith("5 ")) << Stored().toStdString();
}

// A save sent whole to a session the server had ended just before, its end read only after the
// save went out: the server ran none of it. Not stored, said once; "Abbrechen" asks the plain
// question. With the server still there, the save runs again on a new session and is stored.
TEST_P(ManagerOn, ASaveSentToASessionTheServerHadEndedIsKnownNotStored)
{
    if (!db->remote())
        GTEST_SKIP() << "the local server has no session to lose";
    testsupport::CommitCut relay;
    ASSERT_EQ(relay.error(), "");
    Open();
    const QString before = Stored();
    Click(window->fedit);
    TypeIntoCell("Stueck", 1, "6");
    const qint64 ended = testsupport::SessionPid(*window->Connection());
    relay.HoldAnswers(ended);
    testsupport::EndSession(other, ended);
    {
        testsupport::ServerAway away(other, {});
        Click(window->fedit);
        EXPECT_TRUE(relay.HeldUntilAWrite());
        ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
        EXPECT_TRUE(boxes[0].startsWith("<b>Die Stückliste wurde nicht gespeichert.</b>")) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains("Ihre Zeilen bleiben im Editor")) << boxes[0].toStdString();
        EXPECT_FALSE(boxes[0].contains("noch nicht bekannt")) << boxes[0].toStdString();
        EXPECT_EQ(window->fedit->Caption(), "&Speichern");
        EXPECT_EQ(Cell("Stueck", 1), "6");
        EXPECT_EQ(Stored(), before);
    }
    boxes.clear();
    answers = {true};
    Click(window->fcancel);
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[0].contains("Die Änderungen an der Stückliste verwerfen?")) << boxes[0].toStdString();
    EXPECT_FALSE(boxes[0].contains("noch nicht bekannt")) << boxes[0].toStdString();
    EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
    EXPECT_EQ(Cell("Stueck", 1), before.section(' ', 0, 0));
    EXPECT_EQ(Stored(), before);

    boxes.clear();
    Click(window->fedit);
    TypeIntoCell("Stueck", 1, "4");
    const qint64 pid = testsupport::SessionPid(*window->Connection());
    relay.HoldAnswers(pid);
    testsupport::EndSession(other, pid);
    Click(window->fedit);
    EXPECT_TRUE(relay.HeldUntilAWrite());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
    EXPECT_TRUE(Stored().startsWith("4 ")) << Stored().toStdString();
}

// A save whose answer the relay cut (the server committed it), then another workstation changes
// the article's price or saves the list, then A saves again. Where the stored list holds A's lines,
// the box says that A's earlier save is stored and what another changed after it; where it holds
// other lines, that whether A's earlier save went in cannot be told, never that it did. "Nein" keeps
// A's lines; the next "Speichern" meets the change alike.
TEST_P(ManagerOn, AConflictAfterASaveOfUnknownOutcomeNamesTheOwnSave)
{
    if (!db->remote())
        GTEST_SKIP() << "the local server has no session to lose";
    testsupport::CommitCut relay;
    ASSERT_EQ(relay.error(), "");
    Open();
    const struct Case {
        const char* change;
        std::function<void()> onB;
        bool known;
        QString quantity;   // typed into the first line before the save whose answer is cut
    } cases[] = {
        {"price", [&] { RaisePricesOnBWhere(" WHERE \"ID\" = " + QString::number(org)); }, true, "8"},
        {"lines", [&] { SaveOnB(2, "19"); }, false, "6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        Click(window->fedit);
        ASSERT_EQ(window->fedit->Caption(), "&Speichern");
        TypeIntoCell("Stueck", 1, c.quantity);
        relay.Arm(testsupport::SessionPid(*window->Connection()), true);
        boxes.clear();
        Click(window->fedit);
        ASSERT_TRUE(relay.Cut());
        ASSERT_TRUE(Stored().startsWith(c.quantity + " ")) << Stored().toStdString();   // the server committed
        ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
        ASSERT_TRUE(boxes[0].contains("ist noch nicht bekannt")) << boxes[0].toStdString();
        c.onB();
        const QString afterB = Stored();
        relay.Back();

        TypeIntoCell("Stueck", 3, c.quantity == "8" ? "4" : "3");
        for (int attempt = 0; attempt < 2; ++attempt) {
            SCOPED_TRACE(attempt);
            boxes.clear();
            answers = {false};   // "Nein": go on editing
            Click(window->fedit);
            ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
            const QString& box = boxes[0];
            EXPECT_TRUE(box.contains("Stückliste neu laden?")) << box.toStdString();
            EXPECT_EQ(box.contains("Ihr früheres Speichern der Stückliste"), c.known && attempt == 0) << box.toStdString();
            EXPECT_FALSE(c.known && attempt == 0 && !box.contains(" ist gespeichert; danach wurde ihr Artikel in einem "
                                                                  "anderen Fenster oder an einem anderen Arbeitsplatz geändert."))
                << box.toStdString();
            if (c.known) {
                EXPECT_TRUE(box.contains("Der Verkaufspreis (VKEU) des Artikels wurde von")) << box.toStdString();
                EXPECT_FALSE(box.contains("Die Zeilen der Stückliste wurden geändert")) << box.toStdString();
                EXPECT_EQ(box.contains("Die Zeilen der Stückliste sind die Ihres früheren Speicherns."), attempt == 0)
                    << box.toStdString();
            } else {
                EXPECT_FALSE(box.contains("ist gespeichert")) << box.toStdString();
                EXPECT_TRUE(box.contains("Die Zeilen der Stückliste wurden geändert")) << box.toStdString();
                EXPECT_TRUE(box.contains("lässt sich nicht sagen")) << box.toStdString();
            }
            EXPECT_EQ(window->fedit->Caption(), "&Speichern");
            EXPECT_EQ(Cell("Stueck", 3), c.quantity == "8" ? "4" : "3");
            EXPECT_EQ(Stored(), afterB);
        }
        // "Ja" loads the stored list to go on from; saved unchanged, it stays as stored
        answers = {true};
        boxes.clear();
        Click(window->fedit);
        ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
        EXPECT_EQ(Stored(), afterB);
        EXPECT_EQ(Cell("Stueck", 1), afterB.section(' ', 0, 0));
        boxes.clear();
        Click(window->fedit);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
        EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
        EXPECT_EQ(Stored(), afterB);
    }
}

using testsupport::AnswerWaitOf;

// The server answers, but the process of the window's session is stopped: "Speichern" shows the
// wait cursor, gives the session up once the set wait ran out and says that whether the list was
// stored is not known yet; the lines stay in the editor. Once the process runs again (its save
// commits), the next "Speichern" reads the list back as this workstation's own write and stores
// the lines typed since, without a question.
TEST_P(ManagerOn, ASaveWhoseSessionDoesNotAnswerIsGivenUpAfterTheWait)
{
    if (!db->remote())
        GTEST_SKIP() << "the local server has no session of its own";
    const AnswerWaitOf wait("1,5");
    Open();
    const QString before = Stored();
    Click(window->fedit);
    TypeIntoCell("Stueck", 1, "7");
    const qint64 pid = testsupport::SessionPid(*window->Connection());
    // the cursor as the save's write goes out
    std::optional<QCursor> cursorWhileSent;
    db::DbConnection::SetPostHook([&] {
        cursorWhileSent = QGuiApplication::overrideCursor() ? *QGuiApplication::overrideCursor() : QCursor();
    });
    {
        testsupport::StoppedSession stopped(pid);
        Click(window->fedit);
        db::DbConnection::SetPostHook({});
        ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
        EXPECT_TRUE(boxes[0].startsWith("<b>Ob die Stückliste gespeichert wurde, ist noch nicht bekannt")) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains("1,5 Sekunden lang nicht geantwortet")) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains("Ihre Zeilen bleiben im Editor")) << boxes[0].toStdString();
        EXPECT_FALSE(boxes[0].contains("nicht gespeichert")) << boxes[0].toStdString();
        EXPECT_FALSE(goodNews.last());
        ASSERT_TRUE(cursorWhileSent.has_value());
        EXPECT_EQ(cursorWhileSent->shape(), Qt::WaitCursor);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(window->fedit->Caption(), "&Speichern");
        EXPECT_EQ(Cell("Stueck", 1), "7");
        EXPECT_EQ(Stored(), before);   // the stopped process holds the save
    }
    // the process runs again: the save it held commits, its answer goes nowhere and it ends
    testsupport::AwaitSessionEnd(other, pid);
    ASSERT_TRUE(Stored().startsWith("7 ")) << Stored().toStdString();

    SaveWithoutAQuestion(2, "5", "7 5 ");
}

// A save whose commit the server holds (a trigger waits for another session, as a commit waits
// for a synchronous standby) is given up after the set wait. A save while the rows are still held
// stores nothing over it. Once the held save commits after all, the next "Speichern" takes the
// list as this workstation's own write, not as another's change, and stores the lines typed since.
TEST_P(ManagerOn, ASaveCommittedAfterItWasGivenUpIsTheWorkstationsOwnWrite)
{
    if (!db->remote())
        GTEST_SKIP() << "the local server has no session of its own";
    const AnswerWaitOf wait("1");
    Open();
    HoldListWrites(4712);
    Click(window->fedit);
    TypeIntoCell("Stueck", 1, "7");
    const qint64 pid = testsupport::SessionPid(*window->Connection());
    Click(window->fedit);
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    ASSERT_TRUE(boxes[0].contains("ist noch nicht bekannt")) << boxes[0].toStdString();

    // the rows still held: nothing is stored, the lines stay
    boxes.clear();
    TypeIntoCell("Stueck", 2, "5");
    Click(window->fedit);
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_FALSE(boxes[0].contains("anderen Arbeitsplatz")) << boxes[0].toStdString();
    EXPECT_EQ(window->fedit->Caption(), "&Speichern");

    // the held save commits
    db::Query(other, "SELECT pg_advisory_unlock(4712)").Exec();
    testsupport::AwaitSessionEnd(other, pid);
    db::Query(other, "DROP TRIGGER held_save ON " + db::QuoteIdentifier(other.TableSchema("PARTLIST").name)).Exec();
    ASSERT_TRUE(Stored().startsWith("7 ")) << Stored().toStdString();

    SaveWithoutAQuestion(1, "6", "6 5 ");
}

// The session's process is ended while it runs the save's write, before its commit: the box says
// that nothing was stored and that the lines stay in the editor, also where the read back after it
// opened a new session; the next "Speichern" stores them.
TEST_P(ManagerOn, ASaveWhoseSessionEndedBeforeItsCommitKeepsTheLines)
{
    if (!db->remote())
        GTEST_SKIP() << "the local server has no session of its own";
    Open();
    const QString before = Stored();
    HoldListWrites(4713);
    Click(window->fedit);
    TypeIntoCell("Stueck", 1, "7");
    const qint64 pid = testsupport::SessionPid(*window->Connection());
    // once the write waits in the trigger, its process is ended from a connection of its own
    std::thread ender;
    db::DbConnection::SetPostHook([&] {
        if (ender.joinable())
            return;
        ender = std::thread([this, pid] {
            db::DbConnection admin;
            open(admin);
            const QString waits = "SELECT count(*) FROM pg_stat_activity WHERE pid = CAST(? AS integer) "
                                  "AND wait_event = 'PgSleep'";
            QElapsedTimer waited;
            waited.start();
            while (db::Query(admin, waits).Bind(pid).Scalar().toInt() == 0 && waited.elapsed() < widgetkit::kStateWaitMs)
                QThread::msleep(10);
            testsupport::EndSession(admin, pid);
        });
    });
    Click(window->fedit);
    db::DbConnection::SetPostHook({});
    ASSERT_TRUE(ender.joinable());
    ender.join();
    db::Query(other, "SELECT pg_advisory_unlock(4713)").Exec();
    db::Query(other, "DROP TRIGGER held_save ON " + db::QuoteIdentifier(other.TableSchema("PARTLIST").name)).Exec();
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[0].startsWith("<b>Die Stückliste wurde nicht gespeichert.</b>")) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains("Ihre Zeilen bleiben im Editor")) << boxes[0].toStdString();
    EXPECT_FALSE(goodNews.last());
    EXPECT_EQ(window->fedit->Caption(), "&Speichern");
    EXPECT_EQ(Cell("Stueck", 1), "7");
    EXPECT_EQ(Stored(), before);

    boxes.clear();
    Click(window->fedit);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    EXPECT_TRUE(Stored().startsWith("7 ")) << Stored().toStdString();
}

// "Bearbeiten" then "Speichern" without a change writes neither the list nor its article; a line
// another program wrote in a number form of its own ("12,340") keeps it while the user changes
// another line, and only the changed line is written in the program's form.
TEST_P(ManagerOn, ASaveWritesOnlyWhatWasChanged)
{
    Open();
    // the first line's price in a form of the same number the program does not write
    db::SqlTable lists(&other, "PARTLIST", "IDORGPART");
    lists.Open();
    ASSERT_TRUE(lists.FindKey({org}));
    TPartListContent content = ReadPartListText(PartListTextFromBytes(lists.FieldByName("DATA")->AsBytes()));
    ASSERT_GE(content.lines.size(), 2);
    QString& price = content.lines[0][plfEinzelbetrag];
    ASSERT_FALSE(price.isEmpty());
    const QString otherForm = price + (price.contains(',') ? "0" : ",0");
    price = otherForm;
    lists.Edit();
    lists.FieldByName("DATA")->SetAsBytes(PartListTextToBytes(WritePartListText(content.flags, content.lines)));
    lists.Post();
    const QByteArray written = StoredList();

    QStringList updates;
    window->Connection()->SetStatementObserver([&](const QString& sql, const QVariantList&) {
        static const QRegularExpression update(QStringLiteral("(^|\\()\\s*UPDATE\\s"), QRegularExpression::CaseInsensitiveOption);
        if (update.match(sql).hasMatch())
            updates << sql;
    });
    Click(window->fedit);   // reads the list as stored
    ASSERT_EQ(window->fedit->Caption(), "&Speichern");
    Click(window->fedit);
    window->Connection()->SetStatementObserver({});
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
    EXPECT_TRUE(updates.isEmpty()) << updates.join("|").toStdString();
    EXPECT_EQ(StoredList(), written);

    Click(window->fedit);
    TypeIntoCell("Stueck", 2, "17");
    Click(window->fedit);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    const TPartListContent stored = ReadPartListText(PartListTextFromBytes(StoredList()));
    ASSERT_EQ(stored.lines.size(), content.lines.size());
    EXPECT_EQ(stored.lines[0], content.lines[0]);   // untouched, as the other program wrote it
    EXPECT_EQ(stored.lines[1][plfStueck], "17");
    EXPECT_NE(StoredList(), written);
}

// The save is stored and its answer reaches the workstation; then the session breaks and new ones
// are turned away, so what the save reads afterwards fails. The stored save ends editing: the
// editor shows the lines as stored, the window browses, and it says once that the lists could not
// be read again; "Abbrechen" is off and says nothing more. Once the server answers, a click on
// another list shows that one.
TEST_P(ManagerOn, AStoredSaveWhoseReadAfterwardFailsEndsEditing)
{
    if (!db->remote())
        GTEST_SKIP() << "the local server has no session to lose";
    testsupport::CommitCut relay;
    ASSERT_EQ(relay.error(), "");
    Open();
    Click(window->fedit);
    TypeIntoCell("Stueck", 1, "8");
    relay.ArmAfterAnswer(testsupport::SessionPid(*window->Connection()), true);
    Click(window->fedit);
    ASSERT_TRUE(relay.Cut());
    ASSERT_TRUE(Stored().startsWith("8 ")) << Stored().toStdString();
    const QString said = boxes.join("|");
    EXPECT_TRUE(said.contains("Die Stückliste ist gespeichert;")) << said.toStdString();
    EXPECT_FALSE(said.contains("nicht gespeichert")) << said.toStdString();
    EXPECT_EQ(said.count("konnten danach nicht neu gelesen werden"), 1) << said.toStdString();
    EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
    EXPECT_FALSE(window->fcancel->isEnabled());
    EXPECT_TRUE(window->DBG->isEnabled());
    EXPECT_FALSE(window->Editor()->Editable());
    EXPECT_EQ(Cell("Stueck", 1), "8");

    boxes.clear();
    Click(window->fcancel);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");

    relay.Back();
    boxes.clear();
    ClickList(2);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    const QString name = window->PartListTable->FieldByName("BZK")->AsString();
    EXPECT_TRUE(window->Editor()->Header().contains(HtmlEscape(name))) << window->Editor()->Header().toStdString();
    EXPECT_FALSE(window->Editor()->Header().contains("nicht geladen")) << window->Editor()->Header().toStdString();
    EXPECT_GT(window->Editor()->Model().RowCount(), 2);
}

// Keys that move the list panel past the lists read so far while the server is away: the move
// is not made, and the box says that the chosen list was not read and which list stays chosen and
// shown; the panel's row and the lines shown stay one list's.
TEST_P(ManagerOn, AMoveToListsNotReadWithTheServerAwayKeepsTheShownList)
{
    if (!db->remote())
        GTEST_SKIP() << "the local server has no session to lose";
    Open();
    ASSERT_GT(window->PartListTable->RecordCount(), 32);   // more than the panel reads at first
    struct Case {
        const char* how;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int pagesFirst;   // PgDn pressed with the server there, first
    };
    for (const Case& c : {Case{"Ctrl+End", Qt::Key_End, Qt::ControlModifier, 0},
                          Case{"PgDn", Qt::Key_PageDown, Qt::NoModifier, 1}}) {
        SCOPED_TRACE(c.how);
        window->DBG->setFocus(Qt::OtherFocusReason);
        KeyClick(window->DBG, Qt::Key_Home, Qt::ControlModifier);
        ProcessEvents();
        for (int i = 0; i < c.pagesFirst; ++i) {
            KeyClick(window->DBG, Qt::Key_PageDown);
            ProcessEvents();
        }
        const QString name = window->PartListTable->FieldByName("BZK")->AsString();
        const int lines = window->Editor()->Model().RowCount();
        ASSERT_TRUE(window->Editor()->Header().contains(HtmlEscape(name) + " ")) << window->Editor()->Header().toStdString();
        boxes.clear();
        testsupport::ServerAway away(other, {window->Connection()});
        KeyClick(window->DBG, c.key, c.modifiers);
        ProcessEvents();
        ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
        EXPECT_TRUE(boxes[0].contains("Die gewählte Stückliste wurde nicht gelesen.")) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains(HtmlEscape(name))) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains("Der Datenbankserver ist nicht erreichbar")) << boxes[0].toStdString();
        EXPECT_EQ(window->PartListTable->FieldByName("BZK")->AsString(), name);
        EXPECT_TRUE(window->Editor()->Header().contains(HtmlEscape(name) + " ")) << window->Editor()->Header().toStdString();
        EXPECT_EQ(window->Editor()->Model().RowCount(), lines);
        away.Back();
    }
}

// A edits, B deletes the list; A's "Speichern", "Ja" to storing the lines as a new list: the
// session breaks as the server answers the make, and the server stays away, so whether the list
// was made is not known. Once the server answers, the next "Speichern" reads the empty list A made
// back as A's own and stores the lines into it without a question; so does the one after it.
TEST_P(ManagerOn, ANewListWhoseMakeWasLostIsReadBackAsItsOwn)
{
    if (!db->remote())
        GTEST_SKIP() << "the local server has no session to lose";
    testsupport::CommitCut relay;
    ASSERT_EQ(relay.error(), "");
    Open();
    const auto listsOfOrg = [&] {
        db::SqlTable lists(&other, "PARTLIST");
        lists.Open();
        QList<QByteArray> out;
        for (lists.First(); !lists.Eof(); lists.Next())
            if (lists.FieldByName("IdOrgPart")->AsInteger() == org)
                out << lists.FieldByName("DATA")->AsBytes();
        return out;
    };
    Click(window->fedit);
    TypeIntoCell("Stueck", 1, "7");
    ASSERT_NO_FATAL_FAILURE(DeleteListOn(other, org));
    SetMessageBoxHook([&](const TMessageBoxRequest& r) {
        boxes << r.text;
        const bool yes = r.text.contains("als neue Stückliste des Artikels speichern?");
        if (yes)
            relay.Arm(testsupport::SessionPid(*window->Connection()), true);
        return TMessageBoxAnswer{yes, {}, {}};
    });
    Click(window->fedit);
    ASSERT_TRUE(relay.Cut());
    ASSERT_EQ(boxes.size(), 2) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[1].contains("<b>Ob die neue Stückliste angelegt wurde, ist nicht bekannt.</b>")) << boxes[1].toStdString();
    ASSERT_EQ(listsOfOrg(), QList<QByteArray>{QByteArray()});   // the server made it, empty
    EXPECT_EQ(window->fedit->Caption(), "&Speichern");
    EXPECT_EQ(Cell("Stueck", 1), "7");

    relay.Back();
    boxes.clear();
    Click(window->fedit);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
    EXPECT_TRUE(Stored().startsWith("7 ")) << Stored().toStdString();
    EXPECT_EQ(listsOfOrg().size(), 1);
    EXPECT_EQ(window->PartListTable->FieldByName("IdOrgPart")->AsInteger(), org);

    Click(window->fedit);
    TypeIntoCell("Stueck", 1, "8");
    Click(window->fedit);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
    EXPECT_TRUE(Stored().startsWith("8 ")) << Stored().toStdString();
    EXPECT_EQ(listsOfOrg().size(), 1);
}

// A edits, B saves, A's "Speichern" asks to reload; while the question stands the server goes
// away, or another session holds the table locked while the reload runs. "Ja": the reload fails,
// A's lines stay in the editor, still editable, under the list's name. Once the server answers,
// "Speichern" names B's change again (nothing is called deleted), and "Ja" then loads B's list.
TEST_P(ManagerOn, AFailedReloadAfterAConflictKeepsTheLines)
{
    if (!db->remote())
        GTEST_SKIP() << "the local server neither loses a session nor locks a table for a reader";
    const QString lists = db::QuoteIdentifier(other.TableSchema("PARTLIST").name);
    db::DbConnection locker;
    open(locker);
    std::unique_ptr<testsupport::ServerAway> away;
    struct Case {
        const char* how;
        std::function<void()> during;   // while the question stands
        std::function<void()> back;
    };
    const Case cases[] = {
        {"the server away", [&] { away = std::make_unique<testsupport::ServerAway>(other, std::vector<db::DbConnection*>{window->Connection()}); },
         [&] { away.reset(); }},
        {"the table locked", [&] { locker.BeginTransaction(); locker.Exec("LOCK TABLE " + lists + " IN ACCESS EXCLUSIVE MODE"); },
         [&] { locker.Rollback(); }},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        std::function<void()> during = c.during;
        SetMessageBoxHook([&](const TMessageBoxRequest& r) {
            boxes << r.text;
            if (r.text.contains("Stückliste neu laden?") && during)
                std::exchange(during, nullptr)();
            TMessageBoxAnswer a;
            a.accepted = !answers.isEmpty() && answers.takeFirst();
            return a;
        });
        boxes.clear();
        Click(window->fedit);
        ASSERT_EQ(window->fedit->Caption(), "&Speichern");
        TypeIntoCell("Stueck", 1, "7");
        const QString row1 = Cell("Bezeichnung1", 1);
        const int rows = window->Editor()->Model().RowCount();
        SaveOnB(2, c.how == std::string("the server away") ? "19" : "6");
        const QString afterB = Stored();

        answers = {true};
        Click(window->fedit);
        c.back();
        ASSERT_EQ(boxes.size(), 2) << boxes.join("|").toStdString();
        EXPECT_TRUE(boxes[1].contains("konnte nicht gelesen werden")) << boxes[1].toStdString();
        EXPECT_TRUE(boxes[1].contains("Ihre Zeilen bleiben im Editor")) << boxes[1].toStdString();
        EXPECT_EQ(Cell("Stueck", 1), "7");
        EXPECT_EQ(window->Editor()->Model().RowCount(), rows);
        EXPECT_TRUE(window->Editor()->Editable());
        EXPECT_EQ(window->fedit->Caption(), "&Speichern");
        EXPECT_FALSE(window->Editor()->Header().contains("nicht geladen")) << window->Editor()->Header().toStdString();
        EXPECT_TRUE(QApplication::clipboard()->text().contains(row1));
        TypeIntoCell("Stueck", 1, "8");
        EXPECT_EQ(Cell("Stueck", 1), "8");
        EXPECT_EQ(Stored(), afterB);

        // the server answers: B's change is named again, the lines stay with "Nein"
        boxes.clear();
        answers = {false};
        Click(window->fedit);
        ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
        EXPECT_TRUE(boxes[0].contains("Die Zeilen der Stückliste wurden geändert.")) << boxes[0].toStdString();
        EXPECT_FALSE(boxes[0].contains("gelöscht")) << boxes[0].toStdString();
        EXPECT_EQ(Cell("Stueck", 1), "8");
        EXPECT_EQ(Stored(), afterB);

        // "Ja" loads B's list now; A's lines are on the clipboard
        QApplication::clipboard()->clear();
        boxes.clear();
        answers = {true};
        Click(window->fedit);
        ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
        EXPECT_EQ(Cell("Stueck", 2), afterB.section(' ', 1, 1));
        EXPECT_TRUE(QApplication::clipboard()->text().contains(row1));
        EXPECT_EQ(window->fedit->Caption(), "&Speichern");
        Click(window->fcancel);
        EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
    }
    locker.Close();
}

// The article of the shown list is deleted elsewhere: the list, selected again, is marked and
// cannot be edited; a save of a list whose article went while it was edited stores nothing.
// Its stored prices stay.
TEST_P(ManagerOn, ArticleDeletedElsewhereKeepsTheStoredPrices)
{
    Open();
    const QByteArray stored = StoredList();
    ASSERT_FALSE(stored.isEmpty());
    ASSERT_TRUE(otherArticles->FindKey({org}));
    otherArticles->Delete();
    PointerClick(window->DBG->viewport(), RowOf(window->DBG, 1));
    PointerClick(window->DBG->viewport(), RowOf(window->DBG, 0));
    ProcessEvents();
    ASSERT_EQ(window->PartListTable->FieldByName("IdOrgPart")->AsInteger(), org);
    EXPECT_TRUE(window->Editor()->Header().contains("Artikel ist gelöscht")) << window->Editor()->Header().toStdString();
    EXPECT_TRUE(window->GoneArticles().contains(window->PartListTable->FieldByName("ID")->AsInteger()));
    Click(window->fedit);
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[0].contains("Der Artikel dieser Stückliste wurde gelöscht.")) << boxes[0].toStdString();
    EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
    EXPECT_EQ(StoredList(), stored);

    // the article of the next list goes while it is edited
    boxes.clear();
    PointerClick(window->DBG->viewport(), RowOf(window->DBG, 1));
    ProcessEvents();
    org = window->PartListTable->FieldByName("IdOrgPart")->AsInteger();
    const QByteArray second = StoredList();
    Click(window->fedit);
    ASSERT_EQ(window->fedit->Caption(), "&Speichern");
    TypeIntoCell("Stueck", 1, "13");
    ASSERT_TRUE(otherArticles->FindKey({org}));
    otherArticles->Delete();
    Click(window->fedit);
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[0].contains("Der Artikel wurde gelöscht.")) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains("Zwischenablage")) << boxes[0].toStdString();
    EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
    EXPECT_EQ(StoredList(), second);
}

// The server goes away during "Preise erneuern": one summary says why and how far it came;
// once the server is back the next renewal runs through.
TEST_P(ManagerOn, RenewalStoppedByALostServerSaysHowFarItCame)
{
    if (!db->remote())
        GTEST_SKIP() << "the local server has no session to lose";
    Open();
    const int total = window->PartListTable->RecordCount();
    SetRenewBatchSize(5);
    std::unique_ptr<testsupport::ServerAway> away;
    int writes = 0;
    db::DbConnection::SetPostHook([&] {
        if (++writes == 2 && !away)
            away = std::make_unique<testsupport::ServerAway>(
                other, std::vector<db::DbConnection*>{window->Connection(), window->RenewalConnection()});
    });
    // every list's price changes, so every batch writes
    db::Query(other, "UPDATE " + db::QuoteIdentifier(other.TableSchema("Artikelmain").name) + " SET \"VKEU\" = \"VKEU\" + 1").Exec();
    answers = {true};
    Click(window->fupdate);
    db::DbConnection::SetPostHook({});
    SetRenewBatchSize(250);
    ASSERT_TRUE(away);
    ASSERT_EQ(boxes.size(), 2) << boxes.join("|").toStdString();
    const QString summary = boxes[1];
    EXPECT_FALSE(summary.contains("Möglicher Fehler")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("Datenbankserver")) << summary.toStdString();
    const QRegularExpressionMatch done =
        QRegularExpression(QString("^<b>Die Preiserneuerung brach ab.</b> Erneuert sind <b>(\\d+)</b> von %1 Stücklisten; "
                                   "die übrigen (\\d+) wurden nicht erneuert.<br>").arg(total)).match(summary);
    ASSERT_TRUE(done.hasMatch()) << summary.toStdString();
    EXPECT_GE(done.captured(1).toInt(), 5);
    EXPECT_LT(done.captured(1).toInt(), total);
    // the lists whose write went unanswered are named apart, not among those not renewed
    const QRegularExpressionMatch unknown =
        QRegularExpression("<b>Ob (\\d+) weitere Stücklisten? erneuert wurden, ist nicht bekannt</b>").match(summary);
    EXPECT_EQ(done.captured(1).toInt() + done.captured(2).toInt() + (unknown.hasMatch() ? unknown.captured(1).toInt() : 0),
              total);
    EXPECT_FALSE(window->PG->isVisible());

    away->Back();
    boxes.clear();
    answers = {true};
    Click(window->fupdate);
    ASSERT_EQ(boxes.size(), 2) << boxes.join("|").toStdString();
    EXPECT_FALSE(boxes[1].contains("Abgebrochen")) << boxes[1].toStdString();
    EXPECT_TRUE(boxes[1].contains("Preise geändert um")) << boxes[1].toStdString();
}

namespace {

// The sales price of every article that has a part list, by "BZK, ARTN", read on `connection`.
QMap<QString, double> ListArticlePrices(db::DbConnection& connection)
{
    db::Query q(connection, "SELECT a.\"BZK\", a.\"ARTN\", a.\"VKEU\" FROM " +
                                db::QuoteIdentifier(connection.TableSchema("PARTLIST").name) + " p JOIN " +
                                db::QuoteIdentifier(connection.TableSchema("Artikelmain").name) +
                                " a ON a.\"ID\" = p.\"IdOrgPart\"");
    q.Exec();
    QMap<QString, double> out;
    while (q.Next())
        out.insert(q.Value(0).toString() + ", " + q.Value(1).toString(), q.Value(2).toDouble());
    return out;
}

// The names whose price changed between two readings.
QSet<QString> ChangedPrices(const QMap<QString, double>& before, const QMap<QString, double>& after)
{
    QSet<QString> out;
    for (auto it = after.constBegin(); it != after.constEnd(); ++it)
        if (before.value(it.key(), it.value()) != it.value())
            out.insert(it.key());
    return out;
}

// The lists a renewal's protocol names as renewed (its entries before the lists left out).
QSet<QString> ProtocolRenewed(const QString& protocol)
{
    QSet<QString> out;
    for (const QString& line : protocol.split("\r\n")) {
        if (line.startsWith("Nicht erneuert") || line.startsWith("Ob erneuert"))
            break;
        if (line.startsWith("Artikel: "))
            out.insert(line.mid(9));
    }
    return out;
}

} // namespace

// "Preise erneuern": the session breaks right after the server committed the third batch. The
// lists that batch renewed are read back once the server answers and named in the summary and in
// the clipboard's protocol: at once, or with the server away for a while by the next renewal. The
// protocols name every list whose price changed; the summary counts the batch.
TEST_P(ManagerOn, RenewalBatchCommittedAsTheSessionBrokeIsReported)
{
    if (!db->remote())
        GTEST_SKIP() << "the local server has no session to lose";
    testsupport::CommitCut relay;
    ASSERT_EQ(relay.error(), "");
    Open();
    const int total = window->PartListTable->RecordCount();
    const QString articles = db::QuoteIdentifier(other.TableSchema("Artikelmain").name);
    SetRenewBatchSize(5);
    for (const bool away : {false, true}) {
        SCOPED_TRACE(away ? "the server away after the break" : "the server answering at once");
        // every list's price changes, so every batch writes
        db::Query(other, "UPDATE " + articles + " SET \"VKEU\" = \"VKEU\" + 1").Exec();
        const QMap<QString, double> before = ListArticlePrices(other);
        const qint64 pid = testsupport::SessionPid(*window->RenewalConnection());
        int writes = 0;
        db::DbConnection::SetPostHook([&] {
            if (++writes == 3)
                relay.Arm(pid, away);
        });
        boxes.clear();
        answers = {true};
        Click(window->fupdate);
        db::DbConnection::SetPostHook({});
        ASSERT_TRUE(relay.Cut());
        relay.Back();
        // three batches of five: the relay cut at the answer to the third's write, once the
        // server had committed it
        const QSet<QString> changed = ChangedPrices(before, ListArticlePrices(other));
        ASSERT_EQ(changed.size(), 15);
        const int stored = 15;
        ASSERT_EQ(boxes.size(), 2) << boxes.join("|").toStdString();
        const QString summary = boxes[1];
        const QSet<QString> reported = ProtocolRenewed(QApplication::clipboard()->text());
        EXPECT_TRUE(summary.contains("Datenbankserver")) << summary.toStdString();
        EXPECT_FALSE(summary.contains("wurde nicht gespeichert")) << summary.toStdString();
        if (!away) {
            EXPECT_EQ(reported, changed);
            EXPECT_TRUE(summary.startsWith(QString("<b>Die Preiserneuerung brach ab.</b> Erneuert sind <b>%1</b> von %2 "
                                                   "Stücklisten; die übrigen %3 wurden nicht erneuert.<br>")
                                               .arg(stored).arg(total).arg(total - stored)))
                << summary.toStdString();
            for (const QString& name : changed)
                if (!summary.contains(HtmlEscape(name)))
                    ADD_FAILURE() << "not in the summary: " << name.toStdString() << "\n" << summary.toStdString();
            continue;
        }
        // the first two batches are reported; whether the third is stored is not known yet
        EXPECT_TRUE(changed.contains(reported));
        EXPECT_TRUE(summary.contains(QRegularExpression("<b>Ob [345] weitere Stücklisten erneuert wurden, ist nicht "
                                                        "bekannt</b>")))
            << summary.toStdString();
        const QSet<QString> notYet = changed - reported;
        ASSERT_GE(notYet.size(), 2);
        // ending the program now would lose what the next renewal is to tell: Esc asks first, and
        // "Nein" keeps the program open
        const QRegularExpressionMatch notKnown = QRegularExpression("<b>Ob (\\d+) weitere").match(summary);
        ASSERT_TRUE(notKnown.hasMatch());
        boxes.clear();
        answers = {false};
        KeyClick(KeyTarget(window.get()), Qt::Key_Escape);
        ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
        EXPECT_TRUE(boxes[0].startsWith(QString("<b>Ob %1 Stücklisten der abgebrochenen Preiserneuerung erneuert wurden, "
                                                "ist noch nicht bekannt; nach dem Beenden lässt es sich nicht mehr "
                                                "feststellen.</b>").arg(notKnown.captured(1))))
            << boxes[0].toStdString();
        EXPECT_TRUE(window->isVisible());
        // the server is back; another workstation changes the price of one of those lists
        const QString changedElsewhere = *std::min_element(notYet.begin(), notYet.end());
        db::Query raise(other, "UPDATE " + articles + " SET \"VKEU\" = \"VKEU\" + 5 WHERE \"BZK\" || ', ' || \"ARTN\" = ?");
        raise.Bind(changedElsewhere);
        raise.Exec();
        // the next renewal reads the third batch back and names its lists apart from its own
        // changes: those the broken renewal stored, and the one that is not to be told any more
        boxes.clear();
        answers = {true};
        Click(window->fupdate);
        ASSERT_EQ(boxes.size(), 2) << boxes.join("|").toStdString();
        const QString next = boxes[1];
        EXPECT_FALSE(next.contains("brach ab")) << next.toStdString();
        EXPECT_TRUE(next.contains(QString("<b>Die abgebrochene Preiserneuerung hatte %1 Stücklisten erneuert</b> (Preise "
                                          "geändert um ").arg(notYet.size() - 1)))
            << next.toStdString();
        EXPECT_TRUE(next.contains("<b>Ob die abgebrochene Preiserneuerung 1 Stückliste erneuert hatte, ist nicht mehr "
                                  "festzustellen</b> (inzwischen geändert oder nicht gespeichert): " +
                                  HtmlEscape(changedElsewhere) + "<br>"))
            << next.toStdString();
        const QSet<QString> second = ProtocolRenewed(QApplication::clipboard()->text());
        for (const QString& name : notYet)
            EXPECT_TRUE(second.contains(name)) << name.toStdString();
        // read back and named: ending asks no more
        EXPECT_EQ(LostRenewalLists(*window->RenewalConnection()), 0);
    }
    SetRenewBatchSize(250);
}

// The process of the renewal's session stops as its third write goes out (the server itself
// answers): the walk gives the session up once an answer was awaited for the set wait, and its
// summary says that the first two batches are renewed and that whether the third is stored is not
// known. Once the process ran again, the next renewal names what the stopped one had stored. With
// "Abbrechen" clicked while the answer is awaited, the walk stops after the batch on its way.
TEST_P(ManagerOn, RenewalWhoseSessionStopsAnsweringEndsAfterTheWait)
{
    if (!db->remote())
        GTEST_SKIP() << "the local server has no session of its own";
    const AnswerWaitOf wait("1,5");
    Open();
    const int total = window->PartListTable->RecordCount();
    const QString articles = db::QuoteIdentifier(other.TableSchema("Artikelmain").name);
    SetRenewBatchSize(5);
    // without a limit the walk would wait for the guard's SIGCONT, and then go on
    constexpr int guardMs = 30000;
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "Abbrechen clicked while the answer is awaited" : "nothing clicked");
        // every list's price changes, so every batch writes
        db::Query(other, "UPDATE " + articles + " SET \"VKEU\" = \"VKEU\" + 1").Exec();
        const QMap<QString, double> before = ListArticlePrices(other);
        const qint64 pid = testsupport::SessionPid(*window->RenewalConnection());
        std::optional<testsupport::StoppedSession> stopped;
        bool clicked = false;
        int writes = 0;
        db::DbConnection::SetPostHook([&] {
            if (++writes != 3 || stopped)
                return;
            stopped.emplace(pid, guardMs);
            if (!cancel)
                return;
            // heard only where the wait lets events through; then the process runs again
            QMetaObject::invokeMethod(qApp, [&] {
                PointerClick(window->fstopRenew, window->fstopRenew->rect().center());
                clicked = true;
                stopped.reset();
            }, Qt::QueuedConnection);
        });
        boxes.clear();
        answers = {true};
        QElapsedTimer renewing;
        renewing.start();
        Click(window->fupdate);
        EXPECT_LT(renewing.elapsed(), guardMs);
        db::DbConnection::SetPostHook({});
        ASSERT_GE(writes, 3);
        ASSERT_EQ(boxes.size(), 2) << boxes.join("|").toStdString();
        const QString summary = boxes[1];
        if (cancel) {
            EXPECT_TRUE(clicked);
            // the third batch's answer came once the process ran again: it is counted
            EXPECT_TRUE(summary.startsWith(QString("Abgebrochen nach <b>15</b> von %1 Stücklisten.").arg(total)))
                << summary.toStdString();
            EXPECT_EQ(ChangedPrices(before, ListArticlePrices(other)).size(), 15);
            continue;
        }
        const QSet<QString> reported = ProtocolRenewed(QApplication::clipboard()->text());
        const QRegularExpressionMatch done =
            QRegularExpression(QString("^<b>Die Preiserneuerung brach ab.</b> Erneuert sind <b>(\\d+)</b> von %1 "
                                       "Stücklisten; die übrigen (\\d+) wurden nicht erneuert.<br>").arg(total))
                .match(summary);
        ASSERT_TRUE(done.hasMatch()) << summary.toStdString();
        EXPECT_EQ(done.captured(1).toInt(), 10);
        EXPECT_EQ(reported.size(), 10);
        const QRegularExpressionMatch unknown =
            QRegularExpression("<b>Ob (\\d+) weitere Stücklisten? erneuert wurden, ist nicht bekannt</b>").match(summary);
        ASSERT_TRUE(unknown.hasMatch()) << summary.toStdString();
        EXPECT_EQ(done.captured(1).toInt() + done.captured(2).toInt() + unknown.captured(1).toInt(), total);
        EXPECT_FALSE(window->PG->isVisible());
        // the lists reported renewed are stored so
        EXPECT_TRUE(ChangedPrices(before, ListArticlePrices(other)).contains(reported));

        // the process runs again: the write it held commits or not; the next renewal reads it back
        stopped.reset();
        testsupport::AwaitSessionEnd(other, pid);
        boxes.clear();
        answers = {true};
        Click(window->fupdate);
        ASSERT_EQ(boxes.size(), 2) << boxes.join("|").toStdString();
        EXPECT_FALSE(boxes[1].contains("brach ab")) << boxes[1].toStdString();
        EXPECT_TRUE(boxes[1].contains("Die abgebrochene Preiserneuerung hatte")) << boxes[1].toStdString();
        EXPECT_EQ(LostRenewalLists(*window->RenewalConnection()), 0);
    }
    SetRenewBatchSize(250);
}

// The window's own session stops answering during "Preise erneuern" (the walk has its own): the
// window's reads after the walk give that session up after the set wait, as a step does, and the
// summary comes.
TEST_P(ManagerOn, RenewalWhileTheWindowsSessionStopsAnsweringEnds)
{
    if (!db->remote())
        GTEST_SKIP() << "the local server has no session of its own";
    const AnswerWaitOf wait("1,5");
    Open();
    const QString articles = db::QuoteIdentifier(other.TableSchema("Artikelmain").name);
    SetRenewBatchSize(5);
    constexpr int guardMs = 30000;
    db::Query(other, "UPDATE " + articles + " SET \"VKEU\" = \"VKEU\" + 1").Exec();
    const qint64 pid = testsupport::SessionPid(*window->Connection());
    std::optional<testsupport::StoppedSession> stopped;
    int writes = 0;
    db::DbConnection::SetPostHook([&] {
        if (++writes == 3 && !stopped)
            stopped.emplace(pid, guardMs);
    });
    boxes.clear();
    answers = {true};
    QElapsedTimer renewing;
    renewing.start();
    Click(window->fupdate);
    EXPECT_LT(renewing.elapsed(), guardMs);
    db::DbConnection::SetPostHook({});
    ASSERT_GE(boxes.size(), 2) << boxes.join("|").toStdString();
}

// The server is stopped while the window is open: "Löschen", "Neu", "Preise erneuern" and a click
// on another list each say in one message what was not done and why; nothing is changed. Once the
// server is back, "Löschen" deletes.
TEST_P(ManagerOn, CommandsWithTheServerAwaySayWhatWasNotDone)
{
    if (!db->remote())
        GTEST_SKIP() << "the local server has no session to lose";
    Open();
    int choosers = 0;
    SetModalFormHook([&choosers](TForm* form) -> std::optional<int> {
        if (!qobject_cast<TFFinder*>(form))
            return std::nullopt;
        ++choosers;
        return mrCancel;
    });
    const QMap<int, QByteArray> lists = StoredLists(other);
    const double price = ArticlePrice(org);
    const QString cause = "Der Datenbankserver ist nicht erreichbar";
    {
        testsupport::ServerAway away(other, {window->Connection()});
        struct Case {
            const char* clicks;
            std::function<void()> press;
            QList<bool> answers;
            QString message;    // the start of the last message
        };
        const std::vector<Case> cases{
            {"Löschen (no question: the list cannot be read)", [&] { Click(window->fdelcpmplete); }, {},
             "<B>Möglicher Fehler:</B><br><b>Die Stückliste wurde nicht gelöscht.</b><br>" + cause},
            {"Neu", [&] { Click(window->fnew); }, {},
             "<b>Es wurde keine neue Stückliste angelegt.</b><br>Die Artikelauswahl konnte nicht geöffnet werden.<br>" + cause},
            {"Preise erneuern, Ja", [&] { Click(window->fupdate); }, {true},
             "<b>Es wurde kein Preis erneuert.</b><br>" + cause},
            {"another list", [&] { PointerClick(window->DBG->viewport(), RowOf(window->DBG, 2)); ProcessEvents(); }, {},
             "<B>Möglicher Fehler:</B><br><b>Die Stückliste "},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.clicks);
            boxes.clear();
            answers = c.answers;
            c.press();
            ASSERT_EQ(boxes.size(), c.answers.size() + 1) << boxes.join("|").toStdString();
            EXPECT_TRUE(boxes.last().startsWith(c.message)) << boxes.last().toStdString();
            EXPECT_TRUE(boxes.last().contains(cause)) << boxes.last().toStdString();
        }
        const QString name = window->PartListTable->FieldByName("BZK")->AsString() + " " +
                             window->PartListTable->FieldByName("ARTN")->AsString();
        EXPECT_TRUE(boxes.last().contains("<b>Die Stückliste " + HtmlEscape(name) + " konnte nicht gelesen werden.</b><br>"))
            << boxes.last().toStdString();
        EXPECT_EQ(choosers, 0);
        away.Back();
    }
    EXPECT_EQ(StoredLists(other), lists);
    EXPECT_EQ(ArticlePrice(org), price);

    // back: the list clicked loads, and "Löschen" deletes it
    PointerClick(window->DBG->viewport(), RowOf(window->DBG, 2));
    ProcessEvents();
    const int shown = window->PartListTable->FieldByName("IdOrgPart")->AsInteger();
    boxes.clear();
    answers = {true};
    Click(window->fdelcpmplete);
    EXPECT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();   // the question
    QMap<int, QByteArray> expected = lists;
    expected.remove(shown);
    EXPECT_EQ(StoredLists(other), expected);
    SetModalFormHook({});
}

// The server goes away while "Stückliste löschen?" is asked (nothing can be deleted then), or the
// session breaks as the server answers the delete: the message says what is stored, as far as it
// can be read.
TEST_P(ManagerOn, DeleteMetByABreakSaysWhatIsStored)
{
    if (!db->remote())
        GTEST_SKIP() << "the local server has no session to lose";
    testsupport::CommitCut relay;
    ASSERT_EQ(relay.error(), "");
    Open();
    struct Case {
        const char* how;
        bool cut;      // the session breaks as the delete is answered (else the server is away before it)
        bool away;     // and new sessions are turned away after the break
        QString message;
        bool deleted;
    };
    const std::vector<Case> cases{
        {"server away while asked", false, true,
         "<B>Möglicher Fehler:</B><br><b>Die Stückliste wurde nicht gelöscht.</b>", false},
        {"answer lost, server there", true, false, "<b>Die Stückliste ist gelöscht.</b>", true},
        {"answer lost, server away", true, true,
         "<B>Möglicher Fehler:</B><br><b>Ob die Stückliste gelöscht wurde, ist nicht bekannt.</b>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const QMap<int, QByteArray> lists = StoredLists(other);
        std::unique_ptr<testsupport::ServerAway> away;
        int shown = 0;
        ASSERT_NO_FATAL_FAILURE(DeleteFirstListWith(
            [&] {
                if (c.cut)
                    relay.Arm(testsupport::SessionPid(*window->Connection()), c.away);
                else
                    away = std::make_unique<testsupport::ServerAway>(other,
                                                                     std::vector<db::DbConnection*>{window->Connection()});
            },
            shown));
        ASSERT_TRUE(lists.contains(shown));
        if (c.cut)
            EXPECT_TRUE(relay.Cut());
        ASSERT_EQ(boxes.size(), 2) << boxes.join("|").toStdString();
        EXPECT_TRUE(boxes[1].startsWith(c.message)) << boxes[1].toStdString();
        EXPECT_EQ(boxes[1].contains("nicht gelöscht"), !c.cut) << boxes[1].toStdString();
        relay.Back();
        away.reset();
        QMap<int, QByteArray> expected = lists;
        if (c.deleted)
            expected.remove(shown);
        EXPECT_EQ(StoredLists(other), expected);
        // back: the panel shows what is stored
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            boxes << r.text;
            return TMessageBoxAnswer{};
        });
        window->PartListTable->Refresh();
        PointerClick(window->DBG->viewport(), RowOf(window->DBG, 1));
        ProcessEvents();
    }
}

// Another workstation holds a list and its article locked (an open transaction) during
// "Preise erneuern": the list is passed, named under "Nicht erneuert", and the walk goes on.
TEST_P(ManagerOn, RenewalPassesAListLockedElsewhere)
{
    if (!db->remote())
        GTEST_SKIP() << "the local server locks the whole database, not a list";
    Open();
    const QString name = window->PartListTable->FieldByName("BZK")->AsString();
    const QString articles = db::QuoteIdentifier(other.TableSchema("Artikelmain").name);
    const QString lists = db::QuoteIdentifier(other.TableSchema("PARTLIST").name);
    db::Query(other, "UPDATE " + articles + " SET \"VKEU\" = \"VKEU\" + 1").Exec();
    const double price = ArticlePrice(org);
    other.BeginTransaction();
    db::Query(other, "SELECT 1 FROM " + lists + " WHERE \"IdOrgPart\" = ? FOR UPDATE").Bind(org).Exec();
    db::Query(other, "UPDATE " + articles + " SET \"VKEU\" = \"VKEU\" WHERE \"ID\" = ?").Bind(org).Exec();
    answers = {true};
    Click(window->fupdate);
    other.Rollback();
    ASSERT_EQ(boxes.size(), 2) << boxes.join("|").toStdString();
    const QString summary = boxes[1];
    EXPECT_FALSE(summary.contains("Abgebrochen")) << summary.toStdString();
    EXPECT_TRUE(summary.startsWith("<b>Nicht erneuert: 1 Stückliste</b>")) << summary.toStdString();
    EXPECT_TRUE(summary.contains(HtmlEscape(name))) << summary.toStdString();
    EXPECT_DOUBLE_EQ(ArticlePrice(org), price);
    EXPECT_TRUE(QApplication::clipboard()->text().contains("Nicht erneuert"));
}

// A list whose names need bringing up to date is held by another session while the program
// starts (a row lock from another program, or on the local server a write transaction): the
// program starts, and the list keeps its old name until the next start.
TEST_P(ManagerOn, StartPassesAListWhoseNamesAreHeldElsewhere)
{
    const QString lists = db::QuoteIdentifier(other.TableSchema("PARTLIST").name);
    const qint64 held = db::Query(other, "SELECT min(\"ID\") FROM " + lists).Scalar().toLongLong();
    const qint64 free = db::Query(other, "SELECT max(\"ID\") FROM " + lists).Scalar().toLongLong();
    db::Query(other, "UPDATE " + lists + " SET \"BZK\" = 'Alter Name' WHERE \"ID\" IN (?, ?)").Bind(held).Bind(free).Exec();
    other.BeginTransaction();
    if (db->remote())
        db::Query(other, "SELECT 1 FROM " + lists + " WHERE \"ID\" = ? FOR UPDATE").Bind(held).Exec();
    else
        db::Query(other, "UPDATE " + lists + " SET \"ARTN\" = \"ARTN\" WHERE \"ID\" = ?").Bind(held).Exec();
    Open();
    other.Rollback();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    EXPECT_TRUE(window->fupdate->isEnabled());
    EXPECT_TRUE(window->fedit->isEnabled());
    const auto name = [&](qint64 id) {
        return db::Query(other, "SELECT \"BZK\" FROM " + lists + " WHERE \"ID\" = ?").Bind(id).Scalar().toString();
    };
    EXPECT_EQ(name(held), "Alter Name");
    EXPECT_EQ(name(free) != "Alter Name", db->remote());   // the local server locks the whole database
    // the next start renames it
    window.reset();
    Open();
    EXPECT_NE(name(held), "Alter Name");
}

// "Preise erneuern" while the server does not answer: one message, and neither the bar nor the
// list name beside it stays; a search then says it was cut off instead of the last count.
TEST_P(ManagerOn, RenewalAndSearchWithTheServerAwayLeaveNothingBehind)
{
    if (!db->remote())
        GTEST_SKIP() << "the local server has no session to lose";
    Open();
    TFFindInterfaceA* bar = window->SearchBar();
    TypeText(bar->DCCfullS, "a");
    KeyClick(bar->DCCfullS, Qt::Key_Return);
    ProcessEvents();
    ASSERT_TRUE(bar->Lbfullresult->text().endsWith(" Einträge gefunden.")) << bar->Lbfullresult->text().toStdString();
    const int barHeight = window->lbs->parentWidget()->height();
    testsupport::ServerAway away(other, {window->Connection()});
    boxes.clear();
    answers = {true};
    Click(window->fupdate);
    ASSERT_EQ(boxes.size(), 2) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[1].contains("Der Datenbankserver ist nicht erreichbar")) << boxes[1].toStdString();
    EXPECT_FALSE(window->lbs->isVisible());
    EXPECT_FALSE(window->PG->isVisible());
    EXPECT_EQ(window->lbs->parentWidget()->height(), barHeight);
    boxes.clear();
    bar->DCCfullS->setFocus();
    KeyClick(bar->DCCfullS, Qt::Key_Return);
    ProcessEvents();
    EXPECT_EQ(bar->Lbfullresult->text(), "Suche fehlgeschlagen: Datenbankserver nicht erreichbar.");
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[0].contains("Die Suche konnte nicht ausgeführt werden.")) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains("Der Datenbankserver ist nicht erreichbar")) << boxes[0].toStdString();
    away.Back();
    boxes.clear();
    KeyClick(bar->DCCfullS, Qt::Key_Return);
    ProcessEvents();
    EXPECT_TRUE(bar->Lbfullresult->text().endsWith(" Einträge gefunden.")) << bar->Lbfullresult->text().toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
}

// The server goes away while A edits: F3 on a typed name says once that the article could not
// be looked up and opens no search window that would fail the same way; "Speichern" then says
// in one message that the list was not saved, why, and that the lines wait in the editor.
// Once the server answers, "Speichern" stores them.
TEST_P(ManagerOn, F3AndSaveWithTheServerAwaySayOneThingEach)
{
    if (!db->remote())
        GTEST_SKIP() << "the local server has no session to lose";
    RegisterPartsFinder();
    Open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), widgetkit::kStateWaitMs));
    int searchWindows = 0;
    SetModalFormHook([&searchWindows](TForm* form) -> std::optional<int> {
        if (!qobject_cast<TPartsFinder*>(form))
            return std::nullopt;
        ++searchWindows;
        return mrCancel;
    });
    Click(window->fedit);
    ASSERT_EQ(window->fedit->Caption(), "&Speichern");
    TypeIntoCell("Stueck", 1, "7");
    TDataGrid* dg = window->Editor()->Grid();
    TDataGridModel& grid = window->Editor()->Model();
    const int rows = grid.RowCount();
    MouseClick(dg->viewport(), dg->CellRect(grid.IndexOfFieldName(u"Bezeichnung1"), rows - 1).center());
    ProcessEvents();
    TypeText(KeyTarget(window.get()), "Schraube");
    ProcessEvents();
    {
        testsupport::ServerAway away(other, {window->Connection()});
        KeyClick(KeyTarget(window.get()), Qt::Key_F3);
        ProcessEvents();
        ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
        EXPECT_TRUE(boxes[0].contains("Der Artikel konnte nicht gesucht werden.")) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains("Der Datenbankserver ist nicht erreichbar")) << boxes[0].toStdString();
        EXPECT_EQ(searchWindows, 0);
        EXPECT_EQ(grid.Cells(grid.IndexOfFieldName(u"Bezeichnung1"), rows - 1), "Schraube");

        boxes.clear();
        Click(window->fedit);
        ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
        EXPECT_TRUE(boxes[0].startsWith("<b>Die Stückliste wurde nicht gespeichert.</b>")) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains("Der Datenbankserver ist nicht erreichbar")) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains("Ihre Zeilen bleiben im Editor")) << boxes[0].toStdString();
        EXPECT_EQ(searchWindows, 0);
        EXPECT_EQ(window->fedit->Caption(), "&Speichern");
        EXPECT_EQ(Cell("Stueck", 1), "7");
        away.Back();
        boxes.clear();
        Click(window->fedit);
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
    EXPECT_TRUE(Stored().startsWith("7 ")) << Stored().toStdString();
    SetModalFormHook({});
}

// "Abbrechen" beside the progress bar, or closing the window (Alt+F4), stops the renewal after the
// batch at hand; the summary says how far it came, and no error. A closed window stays while the
// summary is shown and closes once it is answered.
TEST_P(ManagerOn, RenewalCanBeCancelled)
{
    const struct {
        const char* name;
        bool closeWindow;
    } cases[] = {{"Abbrechen", false}, {"window closed", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        const int total = window->PartListTable->RecordCount();
        SetRenewBatchSize(5);
        db::Query(other, "UPDATE " + db::QuoteIdentifier(other.TableSchema("Artikelmain").name) +
                             " SET \"VKEU\" = \"VKEU\" + 1").Exec();
        int stops = 0;
        QTimer stopper;
        stopper.setInterval(0);
        QObject::connect(&stopper, &QTimer::timeout, [&] {
            if (window->fstopRenew->isVisible() && stops == 0) {
                ++stops;
                if (c.closeWindow)
                    window->windowHandle()->close();   // as the window manager closes it
                else
                    Click(window->fstopRenew);
            }
        });
        // the summary's box runs the events while it is open, as the real one does
        bool shownWithTheSummary = false;
        boxes.clear();
        SetMessageBoxHook([&](const TMessageBoxRequest& r) {
            boxes << r.text;
            if (boxes.size() == 2) {
                stopper.stop();
                for (int i = 0; i < 5; ++i)
                    ProcessEvents();
                shownWithTheSummary = window->isVisible();
            }
            return TMessageBoxAnswer{!answers.isEmpty() && answers.takeFirst(), {}, {}};
        });
        stopper.start();
        answers = {true};
        Click(window->fupdate);
        stopper.stop();
        SetRenewBatchSize(250);
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            boxes << r.text;
            return TMessageBoxAnswer{!answers.isEmpty() && answers.takeFirst(), {}, {}};
        });
        EXPECT_EQ(stops, 1);
        EXPECT_FALSE(window->fstopRenew->isVisible());
        ASSERT_EQ(boxes.size(), 2) << boxes.join("|").toStdString();
        const QRegularExpressionMatch done =
            QRegularExpression(QString("^Abgebrochen nach <b>(\\d+)</b> von %1 Stücklisten.").arg(total)).match(boxes[1]);
        ASSERT_TRUE(done.hasMatch()) << boxes[1].toStdString();
        EXPECT_LT(done.captured(1).toInt(), total);
        EXPECT_FALSE(boxes[1].contains("Fehler")) << boxes[1].toStdString();
        EXPECT_TRUE(shownWithTheSummary);
        EXPECT_EQ(window->isVisible(), !c.closeWindow);
    }
}

namespace {

// Runs `onPaint` for every paint of a widget of `window`.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget* window, std::function<void()> onPaint) : window_(window), onPaint_(std::move(onPaint))
    {
        qApp->installEventFilter(this);
    }
    ~PaintWatch() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->window() == window_)
            onPaint_();
        return false;
    }

private:
    QWidget* window_;
    std::function<void()> onPaint_;
};

} // namespace

// The renewal's first write is held (remote server: a trigger waits for the test; local server:
// another connection holds the database; 5 s at most, then the write fails). Meanwhile the
// window paints and takes one Esc (or a click on "Abbrechen", or its Alt letter), and the renewal
// stops after that batch. Keys typed on while it runs (queued, as a busy window gets them) act
// neither on the window nor on the summary, which stays open until it is answered.
TEST_P(ManagerOn, RenewalAwaitingABatchPaintsAndStopsAtOneEsc)
{
    Open();
    const int total = window->PartListTable->RecordCount();
    std::function<void()> hold, release;
    HoldRenewalWrites(hold, release);
    SetRenewBatchSize(10);
    SetMessageBoxHook({});   // the real boxes
    // how the renewal is stopped: Esc, a click on "Abbrechen" beside the bar, or its Alt letter
    enum class Stop { Esc, Click, AltLetter };
    const struct {
        const char* name;
        Stop stop;
        std::vector<Qt::Key> typedOn;
    } cases[] = {
        {"Esc alone", Stop::Esc, {}},
        {"Esc, then Esc, Enter, Esc, Space", Stop::Esc, {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Escape, Qt::Key_Space}},
        {"Abbrechen clicked, then Enter", Stop::Click, {Qt::Key_Return}},
        {"Alt+C, then Enter", Stop::AltLetter, {Qt::Key_Return}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db::Query(other, "UPDATE " + db::QuoteIdentifier(other.TableSchema("Artikelmain").name) +
                             " SET \"VKEU\" = \"VKEU\" + 1").Exec();
        hold();
        bool pressed = false;
        bool released = false;
        PaintWatch watch(window.get(), [&] {
            if (pressed && !released) {
                released = true;
                release();
            }
        });
        // the first write is on its way: Esc once (or a click on "Abbrechen", or Alt+C), the keys typed
        // on, and a repaint
        const auto writing = [&] {
            if (std::exchange(pressed, true))
                return;
            QMetaObject::invokeMethod(qApp, [&] {
                QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
                switch (c.stop) {
                case Stop::Click:
                    PointerClick(window->fstopRenew, window->fstopRenew->rect().center());
                    break;
                case Stop::AltLetter:
                    // a letter typed with Alt goes to the window that has the keys
                    window->activateWindow();
                    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get(), widgetkit::kStateWaitMs));
                    QTest::keyClick(window.get(), Qt::Key_C, Qt::AltModifier);
                    break;
                case Stop::Esc:
                    QTest::keyClick(focus, Qt::Key_Escape);
                    break;
                }
                for (Qt::Key key : c.typedOn)
                    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
                        QCoreApplication::postEvent(focus, new QKeyEvent(type, key, Qt::NoModifier));
                window->update();
            }, Qt::QueuedConnection);
        };
        OnRenewalWrite(writing);
        // the summary, once its events ran, is still open; then it is answered
        QString summary;
        bool openAfterKeys = false;
        SetModalFormHook([&](TForm* form) -> std::optional<int> {
            auto* box = qobject_cast<TFSB_BOX*>(form);
            if (!box || box->TextLabel->DisplayText().contains("Weiter?"))
                return std::nullopt;
            QTimer::singleShot(0, box, [&, box] {
                EXPECT_TRUE(QTest::qWaitForWindowActive(box, widgetkit::kStateWaitMs));
                for (int i = 0; i < 5; ++i)
                    ProcessEvents();
                openAfterKeys = box->isVisible();
                summary = box->TextLabel->DisplayText();
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box, Qt::Key_Return);
            });
            return std::nullopt;
        });
        window->activateWindow();
        KeyIntoNextModal(Qt::Key_J, Qt::AltModifier);
        Click(window->fupdate);
        SetModalFormHook({});
        OnRenewalWrite({});
        if (!released)
            release();
        EXPECT_TRUE(released) << "no paint while the write was held";
        EXPECT_TRUE(openAfterKeys);
        EXPECT_TRUE(summary.startsWith(QString("Abgebrochen nach <b>10</b> von %1 Stücklisten.").arg(total)))
            << summary.toStdString();
        ASSERT_TRUE(window->isVisible());
        EXPECT_FALSE(window->fstopRenew->isVisible());
    }
    SetRenewBatchSize(250);
}

// The window is made larger while the renewal awaits the answer to its first write, so that its
// list of lists shows more rows and the window paints: the renewal runs to its end, renews every
// list and names no failure of the server.
TEST_P(ManagerOn, RenewalRunsToItsEndWhileTheWindowIsResized)
{
    Open();
    const int total = window->PartListTable->RecordCount();
    std::function<void()> hold, release;
    HoldRenewalWrites(hold, release);
    SetRenewBatchSize(10);
    const QSize large = window->size();
    window->resize(large.width(), window->minimumSizeHint().height());
    ProcessEvents();
    ASSERT_LT(window->height(), large.height());
    RaisePricesOnBWhere("");
    const QMap<QString, double> before = ListArticlePrices(other);
    hold();
    bool resized = false;
    OnRenewalWrite([&] {
        if (std::exchange(resized, true))
            return;
        // as the user drags the window larger while the answer is awaited
        QMetaObject::invokeMethod(qApp, [&] {
            release();
            window->resize(large);
            window->repaint();
        }, Qt::QueuedConnection);
    });
    boxes.clear();
    answers = {true};
    Click(window->fupdate);
    OnRenewalWrite({});
    if (!resized)
        release();
    ASSERT_TRUE(resized);
    EXPECT_EQ(window->size(), large);
    ASSERT_EQ(boxes.size(), 2) << boxes.join("|").toStdString();
    const QString summary = boxes[1];
    EXPECT_FALSE(summary.contains("Datenbankserver")) << summary.toStdString();
    EXPECT_FALSE(summary.contains("brach ab")) << summary.toStdString();
    EXPECT_FALSE(summary.contains("Abgebrochen")) << summary.toStdString();
    EXPECT_EQ(ChangedPrices(before, ListArticlePrices(other)).size(), before.size()) << summary.toStdString();
    EXPECT_EQ(window->PartListTable->RecordCount(), total);
    SetRenewBatchSize(250);
}

// "Preise erneuern" in batches of ten, with a damaged list and a list whose article is gone in
// each of the first two batches. Esc while the first batch's write is held stops the renewal
// after that batch (the second is read and refreshed, never sent); an error in the first batch's
// write counts none. The summary names the lists left of the batches counted only, and the price
// sentence only once a batch counted; the prices read back are renewed exactly for the lists it
// names as changed.
TEST_P(ManagerOn, StoppedRenewalNamesOnlyTheListsOfTheBatchesItCounted)
{
    // the lists in the order the renewal walks them, by their articles' names
    std::vector<std::pair<int, QString>> lists;
    {
        db::SqlTable byRecord(&other, "PARTLIST", "ID");
        byRecord.Open();
        for (byRecord.First(); !byRecord.Eof(); byRecord.Next()) {
            const int id = byRecord.FieldByName("IdOrgPart")->AsInteger();
            ASSERT_TRUE(otherArticles->FindKey({id}));
            lists.emplace_back(id, otherArticles->FieldByName("BZK")->AsString() + ", " +
                                       otherArticles->FieldByName("ARTN")->AsString());
        }
    }
    ASSERT_EQ(lists.size(), 40u);
    const auto damage = [&](int id) {
        db::SqlTable t(&other, "PARTLIST", "IDORGPART");
        t.Open();
        ASSERT_TRUE(t.FindKey({id}));
        const QString text = PartListTextFromBytes(t.FieldByName("DATA")->AsBytes());
        const qsizetype body = text.indexOf(QChar(kPartListHeaderEnd)) + 1;
        t.Edit();
        t.FieldByName("DATA")->SetAsBytes(PartListTextToBytes(text.left(body) + "Hallo Welt\r\n" + text.mid(body)));
        t.Post();
    };
    const auto removeArticle = [&](int id, const QString& name) {
        db::SqlTable t(&other, "PARTLIST", "IDORGPART");
        t.Open();
        ASSERT_TRUE(t.FindKey({id}));
        t.Edit();
        t.FieldByName("BZK")->SetAsString(name.section(", ", 0, 0));
        t.FieldByName("ARTN")->SetAsString(name.section(", ", 1));
        t.Post();
        ASSERT_TRUE(otherArticles->FindKey({id}));
        otherArticles->Delete();
    };
    damage(lists[2].first);
    damage(lists[12].first);
    removeArticle(lists[4].first, lists[4].second);
    removeArticle(lists[14].first, lists[14].second);
    Open();
    const QString articles = db::QuoteIdentifier(other.TableSchema("Artikelmain").name);
    // the names after "): " on the summary's line that gives `why`
    const auto namedFor = [](const QString& summary, const QString& why) {
        for (const QString& line : summary.split("<br>"))
            if (line.contains(why))
                return line.section("): ", 1).split("; ");
        return QStringList();
    };
    // the lists named as changed, below the price sentence (the box has their lines apart by <br>)
    const auto changedIn = [](const QString& summary) {
        const QStringList names =
            summary.section("Preise geändert um <b>", 1).section("<br></b>", 1).split("<br>", Qt::SkipEmptyParts);
        return QSet<QString>(names.begin(), names.end());
    };
    SetRenewBatchSize(10);

    // Esc while the first write is held
    db::Query(other, "UPDATE " + articles + " SET \"VKEU\" = \"VKEU\" + 1").Exec();
    QMap<QString, double> before = ListArticlePrices(other);
    std::function<void()> hold, release;
    HoldRenewalWrites(hold, release);
    hold();
    bool pressed = false, released = false;
    {
        PaintWatch watch(window.get(), [&] {
            if (pressed && !released) {
                released = true;
                release();
            }
        });
        OnRenewalWrite([&] {
            if (std::exchange(pressed, true))
                return;
            QMetaObject::invokeMethod(qApp, [&] {
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), Qt::Key_Escape);
                window->update();
            }, Qt::QueuedConnection);
        });
        boxes.clear();
        answers = {true};
        Click(window->fupdate);
        OnRenewalWrite({});
    }
    if (!released)
        release();
    EXPECT_TRUE(released) << "no paint while the write was held";
    ASSERT_GE(boxes.size(), 2) << boxes.join("|").toStdString();
    QString summary = boxes.last();
    // ten lists walked (one without its article), as the total counts them
    EXPECT_TRUE(summary.startsWith("Abgebrochen nach <b>10</b> von 40 Stücklisten.<br>")) << summary.toStdString();
    EXPECT_EQ(namedFor(summary, "(beschädigt"), QStringList({lists[2].second.toHtmlEscaped()})) << summary.toStdString();
    EXPECT_EQ(namedFor(summary, "(ihr Artikel ist gelöscht)"), QStringList({lists[4].second.toHtmlEscaped()}))
        << summary.toStdString();
    QSet<QString> changed;
    for (const QString& name : ChangedPrices(before, ListArticlePrices(other)))
        changed.insert(name.toHtmlEscaped());
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_EQ(changedIn(summary), changed) << summary.toStdString();
    for (size_t i = 0; i < lists.size(); ++i)
        if (i >= 10 || i == 2 || i == 4)
            EXPECT_FALSE(changed.contains(lists[i].second.toHtmlEscaped())) << i;

    // the first batch's write fails: nothing counted, nothing named, no price sentence
    db::Query(other, "UPDATE " + articles + " SET \"VKEU\" = \"VKEU\" + 1").Exec();
    before = ListArticlePrices(other);
    ASSERT_FALSE(changed.isEmpty());
    for (const auto& list : lists)
        if (changed.contains(list.second.toHtmlEscaped())) {
            db->failUpdates(other, "PARTLIST", "IdOrgPart", list.first, "Stückliste gesperrt");
            break;
        }
    boxes.clear();
    answers = {true};
    Click(window->fupdate);
    ASSERT_GE(boxes.size(), 2) << boxes.join("|").toStdString();
    summary = boxes.last();
    EXPECT_TRUE(summary.startsWith("<b>Es wurde kein Preis erneuert.</b><br>")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("Stückliste gesperrt")) << summary.toStdString();
    EXPECT_FALSE(summary.contains("Preise geändert")) << summary.toStdString();
    EXPECT_FALSE(summary.contains("Nicht erneuert")) << summary.toStdString();
    EXPECT_EQ(ListArticlePrices(other), before);
    SetRenewBatchSize(250);
}

namespace {

// Each profit window shown modally counts, hands over its profit lines and its row count,
// and is closed by Esc.
void WatchProfitWindows(int& shown, QStringList& profitTexts, int* rows = nullptr)
{
    SetModalFormHook([&shown, &profitTexts, rows](TForm* form) -> std::optional<int> {
        auto* profit = qobject_cast<TFOrderProfit*>(form);
        if (!profit)
            return std::nullopt;
        ++shown;
        QTimer::singleShot(0, profit, [&profitTexts, rows, profit] {
            ProcessEvents();
            if (rows)
                *rows = profit->Table().RecordCount();
            for (QLabel* label : profit->findChildren<QLabel*>())
                if (label->isVisibleTo(profit) && label->text().contains("Gewinn/Netto"))
                    profitTexts << label->text();
            KeyClick(profit->DBGrid, Qt::Key_Escape);
        });
        return std::nullopt;
    });
}

} // namespace

// "Gewinn" in the editor: the profit window shows the list's profit once; with the server
// gone it opens no empty window, one German message says what failed.
TEST_P(ManagerOn, GewinnShowsTheProfitOnceAndNoEmptyWindowWithoutTheServer)
{
    Open();
    TFPartListController* editor = window->Editor()->Controller();
    int shown = 0;
    QStringList profitTexts;
    int rows = -1;
    WatchProfitWindows(shown, profitTexts, &rows);
    Click(editor->FlatButtonOBProfit);
    ASSERT_EQ(shown, 1);
    EXPECT_GT(rows, 0);
    EXPECT_EQ(profitTexts.size(), 1) << profitTexts.join(" | ").toStdString();
    EXPECT_TRUE(profitTexts.value(0).startsWith("Gewinn/Netto: ")) << profitTexts.value(0).toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    if (db->remote()) {
        testsupport::ServerAway away(other, {window->Connection()});
        Click(editor->FlatButtonOBProfit);
        EXPECT_EQ(shown, 1);   // no second window
        ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
        EXPECT_TRUE(boxes[0].contains("Der Gewinn kann nicht berechnet werden")) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains("Datenbankserver")) << boxes[0].toStdString();
    }
    SetModalFormHook({});
}

// Every list is deleted at another workstation; "Bearbeiten" says so and reads the lists again:
// none is shown, and "Gewinn" (button or Alt+G) opens no profit window of no lines.
TEST_P(ManagerOn, GewinnWithNoListShownOpensNoWindow)
{
    Open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), widgetkit::kStateWaitMs));
    int shown = 0;
    QStringList profitTexts;
    WatchProfitWindows(shown, profitTexts);
    db::Query(other, "DELETE FROM " + db::QuoteIdentifier(other.TableSchema("PARTLIST").name)).Exec();
    Click(window->fedit);
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[0].contains("gelöscht")) << boxes[0].toStdString();
    ASSERT_TRUE(window->PartListTable->IsEmpty());
    TFPartListController* editor = window->Editor()->Controller();
    Click(editor->FlatButtonOBProfit);
    KeyClick(KeyTarget(window.get()), Qt::Key_G, Qt::AltModifier);
    ProcessEvents();
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    SetModalFormHook({});
}

// A list whose article was deleted is shown without prices: Alt+G ("Gewinn") on it opens no
// profit window of made-up figures but says why, as "Bearbeiten" does; the next list, whose
// article is there, shows its profit.
TEST_F(Manager, GewinnOfAListWhoseArticleIsGoneIsRefused)
{
    db::DbConnection c;
    c.Open(folder, db::stLocal);
    const qint64 goneId = MakeFirstListsArticleGone(c);
    Open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), widgetkit::kStateWaitMs));
    ASSERT_TRUE(window->GoneArticles().contains(int(goneId)));
    int shown = 0;
    QStringList profitTexts;
    WatchProfitWindows(shown, profitTexts);
    PointerClick(window->DBG->viewport(), RowOf(window->DBG, 1));
    PointerClick(window->DBG->viewport(), RowOf(window->DBG, 0));
    ProcessEvents();
    ASSERT_EQ(Lists().FieldByName("ID")->AsLargeInt(), goneId);
    ASSERT_TRUE(window->Editor()->Header().contains("Artikel ist gelöscht")) << window->Editor()->Header().toStdString();
    KeyClick(KeyTarget(window.get()), Qt::Key_G, Qt::AltModifier);
    ProcessEvents();
    EXPECT_EQ(shown, 0);
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[0].startsWith("<b>Der Artikel dieser Stückliste wurde gelöscht.</b><br>Ohne ihn hat die "
                                    "Stückliste keine Preise; ihr Gewinn kann nicht berechnet werden."))
        << boxes[0].toStdString();

    boxes.clear();
    PointerClick(window->DBG->viewport(), RowOf(window->DBG, 1));
    ProcessEvents();
    ASSERT_NE(Lists().FieldByName("ID")->AsLargeInt(), goneId);
    KeyClick(KeyTarget(window.get()), Qt::Key_G, Qt::AltModifier);
    ProcessEvents();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    ASSERT_EQ(profitTexts.size(), 1);
    EXPECT_TRUE(profitTexts[0].startsWith("Gewinn/Netto: ")) << profitTexts[0].toStdString();
    SetModalFormHook({});
}

// B deletes the article of the first list and A, selecting the list again, marks it; then B puts
// the article back (the same ID). What A does next, as a user does it, finds the article there:
// the header and the list on the left no longer say it is gone, and the list can be edited and
// its profit shown.
TEST_P(ManagerOn, AnArticlePutBackElsewhereLosesItsMark)
{
    Open();
    const QString articles = db::QuoteIdentifier(other.TableSchema("Artikelmain").name);
    db::Query(other, "CREATE TEMP TABLE kept AS SELECT * FROM " + articles + " WHERE \"ID\" = " + QString::number(org)).Exec();
    ASSERT_EQ(db::Query(other, "SELECT COUNT(*) FROM kept").Scalar().toInt(), 1);
    int shown = 0;
    QStringList profitTexts;
    WatchProfitWindows(shown, profitTexts);
    const qint64 listId = window->PartListTable->FieldByName("ID")->AsLargeInt();
    const auto reselect = [&] {
        PointerClick(window->DBG->viewport(), RowOf(window->DBG, 1));
        PointerClick(window->DBG->viewport(), RowOf(window->DBG, 0));
        ProcessEvents();
    };
    // grey in the name cell of the first row, as the panel paints it
    const auto greyInPanel = [&] {
        const QRect cell = window->DBG->GetCellRect(window->DBG->IndicatorOffset(), window->DBG->TitleOffset());
        return CountColor(Render(window->DBG->viewport()), cell, QColor(128, 128, 128));
    };
    struct Case {
        const char* moment;
        std::function<void()> notice;
    };
    const std::vector<Case> cases{
        {"the list selected again", reselect},
        {"Bearbeiten", [&] {
             Click(window->fedit);
             EXPECT_EQ(window->fedit->Caption(), "&Speichern");
             Click(window->fcancel);
         }},
        {"Gewinn", [&] {
             Click(window->Editor()->Controller()->FlatButtonOBProfit);
             EXPECT_EQ(shown, 1);
             EXPECT_EQ(profitTexts.size(), 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moment);
        shown = 0;
        profitTexts.clear();
        otherArticles->Refresh();
        ASSERT_TRUE(otherArticles->FindKey({org}));
        otherArticles->Delete();
        reselect();
        ASSERT_EQ(window->PartListTable->FieldByName("ID")->AsLargeInt(), listId);
        ASSERT_TRUE(window->Editor()->Header().contains("Artikel ist gelöscht")) << window->Editor()->Header().toStdString();
        ASSERT_GT(greyInPanel(), 100);

        db::Query(other, "INSERT INTO " + articles + " SELECT * FROM kept").Exec();
        boxes.clear();
        c.notice();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
        EXPECT_EQ(window->PartListTable->FieldByName("ID")->AsLargeInt(), listId);
        EXPECT_FALSE(window->Editor()->Header().contains("gelöscht")) << window->Editor()->Header().toStdString();
        EXPECT_TRUE(window->Editor()->Header().contains(HtmlEscape(window->PartListTable->FieldByName("BZK")->AsString())));
        EXPECT_FALSE(window->GoneArticles().contains(int(listId)));
        EXPECT_EQ(greyInPanel(), 0);
        EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
    }
    SetModalFormHook({});
}

// A line taken from the search window (F3, then F5) gets the next free "Pos."; a pasted copy
// of line 1 does not keep its "Pos. 1" but takes the next number; both as stored.
TEST_F(Manager, NewAndPastedLinesTakeTheNextFreePosition)
{
    RegisterPartsFinder();
    Open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), widgetkit::kStateWaitMs));
    Lists().First();
    const int org = Lists().FieldByName("IdOrgPart")->AsInteger();
    MouseClick(window->fedit, window->fedit->rect().center());
    ASSERT_TRUE(window->Editing());
    TFPartListController* editor = window->Editor()->Controller();
    TDataGrid* dg = window->Editor()->Grid();
    TDataGridModel& grid = window->Editor()->Model();
    QStringList before;
    int highest = 0;
    for (int row = 1; row < grid.RowCount(); ++row) {
        before << grid.FieldCell("Pos.", row);
        highest = std::max(highest, before.last().toInt());
    }
    ASSERT_GT(highest, 0) << before.join(",").toStdString();
    ASSERT_EQ(grid.FieldCell("Pos.", 1), "1");

    const int name = grid.IndexOfFieldName(u"Bezeichnung1");
    MouseClick(dg->viewport(), dg->CellRect(name, grid.RowCount() - 1).center());
    KeyClick(KeyTarget(window.get()), Qt::Key_Down);
    ProcessEvents();
    const int row = grid.RowCount() - 1;
    int searches = 0;
    TakeWithF5InTheSearchWindow(searches);
    TypeText(KeyTarget(window.get()), "Sechskantmutter");
    KeyClick(KeyTarget(window.get()), Qt::Key_F3);
    ProcessEvents();
    SetModalFormHook({});
    ASSERT_EQ(searches, 1);
    ASSERT_TRUE(grid.HasArticle(row));
    EXPECT_EQ(grid.FieldCell("Pos.", row), QString::number(highest + 1));

    // line 1 copied with [F7] and pasted with [F9] at the end
    MouseClick(dg->viewport(), dg->CellRect(name, 1).center());
    ProcessEvents();
    MouseClick(editor->fcopy, editor->fcopy->rect().center());
    ProcessEvents();
    MouseClick(dg->viewport(), dg->CellRect(name, grid.RowCount() - 1).center());
    ProcessEvents();
    const int rowsBefore = grid.RowCount();
    MouseClick(editor->fpaste, editor->fpaste->rect().center());
    ProcessEvents();
    ASSERT_EQ(grid.RowCount(), rowsBefore + 1) << boxes.join("|").toStdString();
    const int pasted = grid.RowCount() - 1;
    EXPECT_EQ(grid.FieldCell("Bezeichnung1", pasted), grid.FieldCell("Bezeichnung1", 1));
    EXPECT_EQ(grid.FieldCell("Pos.", pasted), QString::number(highest + 2));
    EXPECT_EQ(grid.FieldCell("Pos.", 1), "1");

    MouseClick(window->fedit, window->fedit->rect().center());
    ASSERT_FALSE(window->Editing()) << boxes.join("|").toStdString();
    db::DbConnection c;
    c.Open(folder, db::stLocal);
    db::SqlTable lists(&c, "PARTLIST", "IDORGPART");
    lists.Open();
    ASSERT_TRUE(lists.FindKey({org}));
    QStringList stored;
    for (const TLine& line : ReadPartListText(PartListTextFromBytes(lists.FieldByName("DATA")->AsBytes())).lines)
        stored << line[plfPos];
    const QStringList expected = before + QStringList{QString::number(highest + 1), QString::number(highest + 2)};
    EXPECT_EQ(stored, expected);
}

// The renewal writes each renewed line's sum as the editor shows and stores it, so opening and
// saving the renewed list changes no sum.
TEST_F(Manager, RenewalStoresTheSumsTheEditorStores)
{
    Open();
    Lists().First();
    const int org = Lists().FieldByName("IdOrgPart")->AsInteger();
    const auto storedLines = [&] {
        db::DbConnection c;
        c.Open(folder, db::stLocal);
        db::SqlTable lists(&c, "PARTLIST", "IDORGPART");
        lists.Open();
        EXPECT_TRUE(lists.FindKey({org}));
        return ReadPartListText(PartListTextFromBytes(lists.FieldByName("DATA")->AsBytes())).lines;
    };
    const TLineList old = storedLines();
    ASSERT_FALSE(old.isEmpty());
    // the first line's article costs 3 more
    const int lineArticle = old[0][plfIDArtikel].toInt();
    {
        db::DbConnection c;
        c.Open(folder, db::stLocal);
        db::SqlTable articles(&c, "Artikelmain", "ID");
        articles.Open();
        ASSERT_TRUE(articles.FindKey({lineArticle}));
        articles.Edit();
        articles.FieldByName("VKEU")->SetAsFloat(articles.FieldByName("VKEU")->AsFloat() + 3);
        articles.Post();
    }
    boxes.clear();
    answers = {true};
    MouseClick(window->fupdate, window->fupdate->rect().center());
    ProcessEvents();
    ASSERT_EQ(boxes.size(), 2) << boxes.join("|").toStdString();
    const TLineList renewed = storedLines();
    ASSERT_EQ(renewed.size(), old.size());
    EXPECT_NE(renewed[0][plfEinzelbetrag], old[0][plfEinzelbetrag]);
    EXPECT_NE(renewed[0][plfSummeBetrag], old[0][plfSummeBetrag]);

    // what the editor shows and stores for the same list
    Lists().First();
    window->LoadSelectedPartList();
    TDataGridModel& grid = window->Editor()->Model();
    // (lines whose price stayed keep the sums the demo data wrote, in a form of their own)
    const auto priceRenewed = [&](int i) { return renewed[i][plfEinzelbetrag] != old[i][plfEinzelbetrag]; };
    for (int i = 0; i < renewed.size(); ++i)
        if (priceRenewed(i))
            EXPECT_EQ(renewed[i][plfSummeBetrag], grid.FieldCell("SummeBetrag", i + 1)) << i;
    MouseClick(window->fedit, window->fedit->rect().center());
    ASSERT_TRUE(window->Editing());
    MouseClick(window->fedit, window->fedit->rect().center());
    ASSERT_FALSE(window->Editing()) << boxes.join("|").toStdString();
    const TLineList saved = storedLines();
    ASSERT_EQ(saved.size(), renewed.size());
    for (int i = 0; i < saved.size(); ++i)
        if (priceRenewed(i))
            EXPECT_EQ(renewed[i][plfSummeBetrag], saved[i][plfSummeBetrag]) << i;
}

// "Preise erneuern" with the third list chosen: after the summary the cursor stands on that list
// and the editor shows it as stored, its first line at its article's new price, without another step.
TEST_F(Manager, RenewalShowsTheChosenListRenewedWhereItStood)
{
    Open();
    window->DBG->setFocus();
    KeyClick(window->DBG, Qt::Key_Down);
    KeyClick(window->DBG, Qt::Key_Down);
    ProcessEvents();
    const int row = window->DBG->Row();
    const qint64 listId = Lists().FieldByName("ID")->AsLargeInt();
    ASSERT_EQ(Lists().RecNo(), 3);
    const QString header = window->Editor()->Header();
    ASSERT_TRUE(header.contains(HtmlEscape(Field("BZK")))) << header.toStdString();
    TDataGridModel& grid = window->Editor()->Model();
    const QString oldPrice = grid.FieldCell("Einzelbetrag", 1);
    const QString lineArticle = grid.FieldCell("ID_Artikel", 1);
    ASSERT_FALSE(lineArticle.isEmpty());
    const auto storedFirstPrice = [&] {
        db::DbConnection c;
        c.Open(folder, db::stLocal);
        db::SqlTable lists(&c, "PARTLIST", "ID");
        lists.Open();
        EXPECT_TRUE(lists.FindKey({listId}));
        const TLineList lines = ReadPartListText(PartListTextFromBytes(lists.FieldByName("DATA")->AsBytes())).lines;
        return lines.isEmpty() ? QString() : lines[0][plfEinzelbetrag];
    };
    // another workstation makes the first line's article 3 dearer
    {
        db::DbConnection c;
        c.Open(folder, db::stLocal);
        db::Query raise(c, QStringLiteral("UPDATE Artikelmain SET VKEU = VKEU + 3 WHERE ID = ?"));
        raise.Bind(lineArticle.toLongLong());
        raise.Exec();
    }
    boxes.clear();
    answers = {true};
    MouseClick(window->fupdate, window->fupdate->rect().center());
    ASSERT_EQ(boxes.size(), 2) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[1].contains("Preise geändert um")) << boxes[1].toStdString();
    const QString renewed = storedFirstPrice();
    ASSERT_NE(renewed, oldPrice);
    EXPECT_EQ(window->DBG->Row(), row);
    EXPECT_EQ(Lists().FieldByName("ID")->AsLargeInt(), listId);
    EXPECT_EQ(window->Editor()->Header(), header);
    EXPECT_EQ(grid.FieldCell("Einzelbetrag", 1), renewed);
}

// Every button of the main window and its search bar has an Alt letter, no two shown at
// once share one; Alt+B starts editing, Alt+A cancels it.
TEST_F(Manager, ButtonsHaveTheirOwnAltLetters)
{
    Open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), widgetkit::kStateWaitMs));
    TFFindInterfaceA* bar = window->SearchBar();
    const auto check = [&](const char* state) {
        SCOPED_TRACE(state);
        for (QWidget* w : std::initializer_list<QWidget*>{window->fnew, window->fedit, window->fcancel,
                                                           window->fdelcpmplete, window->fcopy, window->fupdate,
                                                           window->fstopRenew, window->FlatButton_cancel,
                                                           bar->flfinder, bar->fca, bar->fbprev, bar->fbnext}) {
            const QString caption = static_cast<TFlatButton*>(w)->Caption();
            EXPECT_FALSE(AltLetter(caption).isEmpty()) << caption.toStdString();
        }
        EXPECT_FALSE(AltLetter(window->CheckBoxTextUpdate->text()).isEmpty());
        ExpectEachLetterOnce(AltLetters(window.get()));
    };
    check("browsing");
    KeyClick(KeyTarget(window.get()), Qt::Key_B, Qt::AltModifier);
    ProcessEvents();
    ASSERT_EQ(window->fedit->Caption(), "&Speichern");
    check("editing");
    KeyClick(KeyTarget(window.get()), Qt::Key_A, Qt::AltModifier);
    ProcessEvents();
    EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
}

// "Neu" keeps Alt+E: N belongs to the embedded editor's "SR&N", shown in the same window. While
// browsing Alt+N (its button off) opens nothing, Alt+E opens the chooser "Artikel wählen".
TEST_F(Manager, AltNIsTheSerialNumbersAndAltEIsNeu)
{
    Open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), widgetkit::kStateWaitMs));
    EXPECT_EQ(AltLetter(window->fnew->Caption()), AltLetter("N&eu"));
    EXPECT_EQ(AltLetters(window.get()).value(AltLetter("&N")), QStringList{"SR&N"});
    QStringList forms;
    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        forms << form->metaObject()->className();
        return mrCancel;
    });
    KeyClick(KeyTarget(window.get()), Qt::Key_N, Qt::AltModifier);
    ProcessEvents();
    EXPECT_TRUE(forms.isEmpty()) << forms.join("|").toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    KeyClick(KeyTarget(window.get()), Qt::Key_E, Qt::AltModifier);
    ProcessEvents();
    EXPECT_EQ(forms, QStringList{"TFFinder"});
}

// Alt+E, as a keyboard brings it to the window, opens the real chooser "Artikel wählen"; Esc closes
// it without a new list, and the keys are the window's again: Down moves to the next list and
// Alt+E opens the chooser once more.
TEST_F(Manager, AltEOpensTheChooserAndEscGivesTheKeysBack)
{
    Open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), widgetkit::kStateWaitMs));
    // the user works in the list grid: a click on its first list
    TI_DBGrid* lists = window->DBG;
    PointerClick(lists->viewport(), lists->CellRect(lists->IndicatorOffset(), lists->TitleOffset()).center());
    ProcessEvents();
    ASSERT_EQ(QApplication::focusWidget(), lists);
    QStringList chosen;
    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        chosen << form->windowTitle();
        return std::nullopt;   // the real window, closed by Esc
    });
    const int count = Lists().RecordCount();
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const int row = lists->Row();
        QString focusedThere;
        KeyIntoNextModal(Qt::Key_Escape, Qt::NoModifier, &focusedThere);
        QTest::keyClick(window->windowHandle(), Qt::Key_E, Qt::AltModifier);
        ProcessEvents();
        ASSERT_EQ(chosen.size(), round);
        EXPECT_EQ(chosen.last(), "Artikel wählen");
        EXPECT_FALSE(focusedThere.isEmpty());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), widgetkit::kStateWaitMs));
        EXPECT_EQ(QApplication::focusWidget(), lists);
        EXPECT_EQ(Lists().RecordCount(), count);
        EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
        QTest::keyClick(window->windowHandle(), Qt::Key_Down);
        ProcessEvents();
        EXPECT_EQ(lists->Row(), row + 1);
    }
}

namespace {

// Each box shows as the real box and is answered with Esc, as a user leaves it; `boxes` gets its
// text, `items` its buttons.
void AnswerRealBoxesWithEscape(QStringList& boxes, QList<QStringList>* items = nullptr)
{
    SetMessageBoxHook([&boxes, items](const TMessageBoxRequest& r) {
        boxes << r.text;
        if (items)
            *items << r.items;
        // Esc goes to the box itself, also when the box comes up late on a loaded machine.
        KeyIntoNextModal(Qt::Key_Escape);
        return RunMessageBoxForm(r);
    });
}

// The clipboard gets something else: Esc ends the main window without a question.
void ExpectEscEndsOnceTheClipboardChanged(QWidget* window, QStringList& boxes)
{
    QApplication::clipboard()->setText("etwas anderes");
    boxes.clear();
    KeyClick(KeyTarget(window), Qt::Key_Escape);
    ProcessEvents();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    EXPECT_FALSE(window->isVisible());
}

} // namespace

// A's save meets B's: "Ja" reloads B's list and puts A's lines on the clipboard, which ends
// with the program. Esc (or the window's close) then asks first; Esc in that question keeps
// the program and the lines. Once the clipboard holds something else, Esc ends it at once.
TEST_P(ManagerOn, RescuedLinesOnTheClipboardAreAskedForBeforeTheEnd)
{
    Open();
    QString row1;
    ASSERT_NO_FATAL_FAILURE(RescueLinesByAConflict(row1));
    ASSERT_EQ(Cell("Stueck", 2), "19");   // B's list shown, unchanged

    boxes.clear();
    AnswerRealBoxesWithEscape(boxes);
    KeyClick(KeyTarget(window.get()), Qt::Key_Escape);
    ProcessEvents();
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[0].contains("Ihre nicht gespeicherten Zeilen liegen noch in der Zwischenablage und gehen beim "
                                  "Beenden verloren.")) << boxes[0].toStdString();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(QApplication::clipboard()->text().contains(row1));

    // after "Abbrechen" the window's close asks the same
    Click(window->fcancel);
    boxes.clear();
    window->close();
    ProcessEvents();
    EXPECT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(window->isVisible());

    ExpectEscEndsOnceTheClipboardChanged(window.get(), boxes);
}

// Lines a save rescued onto the clipboard outlive "Preise erneuern": its protocol stays off the
// clipboard while they are held there, and the summary says why; Esc still asks for the lines.
// Once the clipboard holds something else, the next renewal's protocol goes there.
TEST_P(ManagerOn, ARenewalLeavesRescuedLinesOnTheClipboard)
{
    Open();
    QString row1;
    ASSERT_NO_FATAL_FAILURE(RescueLinesByAConflict(row1));
    const QString rescued = QApplication::clipboard()->text();
    Click(window->fcancel);

    QStringList helps;
    // the boxes answered as by the fixture, with their help texts
    const auto answerNoting = [this, &helps] {
        SetMessageBoxHook([this, &helps](const TMessageBoxRequest& r) {
            boxes << r.text;
            helps << r.helpText;
            TMessageBoxAnswer a;
            a.accepted = !answers.isEmpty() && answers.takeFirst();
            return a;
        });
    };
    answerNoting();
    const auto renew = [&] {
        RaisePricesOnBWhere("");   // so that the renewal has lists to change
        boxes.clear();
        helps.clear();
        answers = {true};
        Click(window->fupdate);
        ASSERT_EQ(boxes.size(), 2) << boxes.join("|").toStdString();
        ASSERT_TRUE(boxes[1].contains("Preise geändert um")) << boxes[1].toStdString();
    };
    ASSERT_NO_FATAL_FAILURE(renew());
    EXPECT_EQ(QApplication::clipboard()->text(), rescued);
    EXPECT_TRUE(helps[1].contains("nicht in die Zwischenablage gelegt")) << helps[1].toStdString();
    EXPECT_FALSE(helps[1].contains("liegt jetzt in der Zwischenablage")) << helps[1].toStdString();

    boxes.clear();
    AnswerRealBoxesWithEscape(boxes);
    KeyClick(KeyTarget(window.get()), Qt::Key_Escape);
    ProcessEvents();
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[0].contains("Ihre nicht gespeicherten Zeilen liegen noch in der Zwischenablage"))
        << boxes[0].toStdString();
    EXPECT_TRUE(window->isVisible());

    QApplication::clipboard()->setText("etwas anderes");
    answerNoting();
    ASSERT_NO_FATAL_FAILURE(renew());
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("Artikel: ")) << QApplication::clipboard()->text().left(200).toStdString();
    EXPECT_TRUE(helps[1].contains("liegt jetzt in der Zwischenablage")) << helps[1].toStdString();
}

// F3 on a line's article number while the server is away: one box that says in plain words
// what failed and to press F3 again once the server answers, not "Möglicher Fehler".
TEST_P(ManagerOn, F3WithTheServerAwaySaysWhatFailedAndWhatToDo)
{
    if (!db->remote())
        GTEST_SKIP() << "the local server is never away";
    Open();
    Click(window->fedit);
    ASSERT_EQ(window->fedit->Caption(), "&Speichern");
    const int col = window->Editor()->Model().IndexOfFieldName(u"Artikelnummer");
    ASSERT_GE(col, 0);
    ASSERT_FALSE(Cell("Artikelnummer", 1).isEmpty());
    TDataGrid* dg = window->Editor()->Grid();
    dg->setFocus(Qt::OtherFocusReason);
    dg->FocusCell(false, col, 1, true);
    ProcessEvents();
    {
        testsupport::ServerAway away(other, {window->Connection()});
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dg, Qt::Key_F3);
        ProcessEvents();
        ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
        EXPECT_FALSE(boxes[0].contains("Möglicher Fehler")) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].startsWith("<b>Der Artikel konnte nicht gesucht werden.</b><br>Der Datenbankserver ist "
                                        "nicht erreichbar")) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].endsWith("Drücken Sie wieder [F3], sobald der Datenbankserver erreichbar ist."))
            << boxes[0].toStdString();
    }
    EXPECT_EQ(window->fedit->Caption(), "&Speichern");
}

// After A's rescue a spreadsheet or text editor gets A's lines as the grid showed them: one
// line per part-list line, the shown columns tab-separated (amounts as shown), never one
// "Feld=Wert" line per field; [F9] still pastes the program's own lines.
TEST_P(ManagerOn, RescuedLinesReachOtherProgramsAsTheGridShowsThem)
{
    Open();
    Click(window->fedit);
    TypeIntoCell("Stueck", 1, "7");
    TDataGridModel& model = window->Editor()->Model();
    const int lines = model.RowCount() - 1;
    ASSERT_GE(lines, 2);
    const QString row1 = Cell("Bezeichnung1", 1);
    const QString price1 = Cell("Einzelbetrag", 1);
    SaveOnB(2, "19");
    answers = {true};
    Click(window->fedit);
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();

    const QString text = QApplication::clipboard()->mimeData()->text();
    ASSERT_TRUE(text.endsWith("\r\n")) << text.toStdString();
    const QStringList rows = text.chopped(2).split("\r\n");
    ASSERT_EQ(rows.size(), lines) << text.toStdString();
    EXPECT_FALSE(text.contains("Bezeichnung1=")) << text.toStdString();
    const QStringList first = rows[0].split('\t');
    for (const QString& row : rows)
        EXPECT_EQ(row.split('\t').size(), first.size()) << row.toStdString();
    EXPECT_TRUE(first.contains(row1)) << rows[0].toStdString();
    EXPECT_TRUE(first.contains("7,0")) << rows[0].toStdString();   // the quantity as shown
    // the price as the grid shows it, with its decimal comma and currency, not as stored
    const QString shownPrice = FormatNumberText(GetAmountFormat(), price1);
    EXPECT_TRUE(shownPrice.contains(',')) << shownPrice.toStdString();
    EXPECT_TRUE(rows[0].contains('\t' + shownPrice + ' ')) << rows[0].toStdString() << " / " << shownPrice.toStdString();

    // F9 in B's list, now in the editor, pastes A's lines
    ASSERT_EQ(window->fedit->Caption(), "&Speichern");
    const int before = model.RowCount();
    TDataGrid* dg = window->Editor()->Grid();
    dg->setFocus(Qt::OtherFocusReason);
    ProcessEvents();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dg, Qt::Key_F9);
    ProcessEvents();
    EXPECT_EQ(model.RowCount(), before + lines) << boxes.join("|").toStdString();
}

// The article editor's "Stückliste" window meets B's save: "Ja" puts A's lines on the
// clipboard there. Esc closes that window (nothing is lost yet); Esc in the main window then
// asks before the program ends with them, as after the main window's own rescue.
TEST_P(ManagerOn, LinesRescuedInTheArticleEditorsPartListAreAskedForBeforeTheEnd)
{
    Open();
    RegisterPartListEditor();
    db::SqlTable articles(window->Connection(), "Artikelmain", "ID");
    articles.Open();
    ASSERT_TRUE(articles.FindKey({org}));
    TPartClass article;
    LoadPartFromDataSet(article, articles, false, true);
    QString row1;
    bool ran = false;
    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        auto* parts = qobject_cast<TFPartListController*>(form);
        if (!parts)
            return std::nullopt;
        QTimer::singleShot(0, parts, [&, parts] {
            for (int i = 0; i < 400 && !parts->Started(); ++i)
                QTest::qWait(5);
            ProcessEvents();
            ran = true;
            const int col = parts->Grid()->IndexOfFieldName(u"Stueck");
            parts->DG->setFocus(Qt::OtherFocusReason);
            parts->DG->FocusCell(false, col, 1, true);
            ProcessEvents();
            QTest::keyClicks(QApplication::focusWidget(), "7");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            ProcessEvents();
            row1 = parts->Grid()->FieldCell("Bezeichnung1", 1);
            SaveOnB(2, "19");
            answers = {true};   // "Stückliste neu laden?": "Ja"
            Click(parts->fok);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            ProcessEvents();
            if (parts->isVisible())
                parts->SetModalResult(mrCancel);
        });
        return std::nullopt;
    });
    EditArticlePartList(&articles, window->Connection(), &article);
    SetModalFormHook({});
    ASSERT_TRUE(ran);
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    ASSERT_TRUE(boxes[0].contains("Stückliste neu laden?")) << boxes[0].toStdString();
    ASSERT_TRUE(QApplication::clipboard()->text().contains(row1)) << QApplication::clipboard()->text().toStdString();

    boxes.clear();
    AnswerRealBoxesWithEscape(boxes);
    KeyClick(KeyTarget(window.get()), Qt::Key_Escape);
    ProcessEvents();
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[0].contains("Ihre nicht gespeicherten Zeilen liegen noch in der Zwischenablage")) << boxes[0].toStdString();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(QApplication::clipboard()->text().contains(row1));

    ExpectEscEndsOnceTheClipboardChanged(window.get(), boxes);
}

// B deletes the list A edits; A's save asks whether to store A's lines as a new list. Esc in
// that question goes back to editing, A's lines in the editor, nothing stored.
TEST_P(ManagerOn, EscapeInTheQuestionAfterADeletedListGoesBackToEditing)
{
    Open();
    Click(window->fedit);
    TypeIntoCell("Stueck", 1, "7");
    const QString row1 = Cell("Bezeichnung1", 1);
    ASSERT_NO_FATAL_FAILURE(DeleteListOn(other, org));
    const QMap<int, QByteArray> afterB = StoredLists(other);
    QList<QStringList> items;
    AnswerRealBoxesWithEscape(boxes, &items);
    Click(window->fedit);
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[0].contains("als neue Stückliste des Artikels speichern?")) << boxes[0].toStdString();
    EXPECT_EQ(window->fedit->Caption(), "&Speichern");
    EXPECT_EQ(Cell("Stueck", 1), "7");
    EXPECT_EQ(Cell("Bezeichnung1", 1), row1);
    EXPECT_EQ(StoredLists(other), afterB);

    // "Ja" then stores the lines as the article's new list
    SetMessageBoxHook([this](const TMessageBoxRequest& r) {
        boxes << r.text;
        return TMessageBoxAnswer{r.text.contains("als neue Stückliste"), {}, {}};
    });
    boxes.clear();
    Click(window->fedit);
    EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten") << boxes.join("|").toStdString();
    EXPECT_TRUE(StoredQuantities(other, org).startsWith("7 ")) << StoredQuantities(other, org).toStdString();
}

// "Abbrechen" on a changed list asks; "Nein" and Esc go back to editing with the lines as they
// are, "Ja" drops them. An unchanged list is left without a question.
TEST_P(ManagerOn, AbbrechenAsksBeforeDroppingChangedLines)
{
    Open();
    const QString stored = Stored();
    Click(window->fedit);
    Click(window->fcancel);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");

    Click(window->fedit);
    TypeIntoCell("Stueck", 1, "7");
    AnswerRealBoxesWithEscape(boxes);
    Click(window->fcancel);
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[0].contains("Die Änderungen an der Stückliste verwerfen?")) << boxes[0].toStdString();
    EXPECT_EQ(window->fedit->Caption(), "&Speichern");
    EXPECT_EQ(Cell("Stueck", 1), "7");

    SetMessageBoxHook([this](const TMessageBoxRequest& r) {
        boxes << r.text;
        return TMessageBoxAnswer{!answers.isEmpty() && answers.takeFirst(), {}, {}};
    });
    answers = {false};
    Click(window->fcancel);
    EXPECT_EQ(boxes.size(), 2);
    EXPECT_EQ(window->fedit->Caption(), "&Speichern");
    EXPECT_EQ(Cell("Stueck", 1), "7");
    answers = {true};
    Click(window->fcancel);
    EXPECT_EQ(boxes.size(), 3);
    EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
    EXPECT_NE(Cell("Stueck", 1), "7");
    EXPECT_EQ(Stored(), stored);
}

// B deletes the list A shows; "Gewinn" on it says so (as "Bearbeiten" does), reads the lists
// again and opens no profit window of the old lines.
TEST_P(ManagerOn, GewinnOfAListDeletedElsewhereIsNamed)
{
    Open();
    int shown = 0;
    QStringList profitTexts;
    WatchProfitWindows(shown, profitTexts);
    const QString name = window->PartListTable->FieldByName("BZK")->AsString();
    ASSERT_NO_FATAL_FAILURE(DeleteListOn(other, org));
    Click(window->Editor()->Controller()->FlatButtonOBProfit);
    EXPECT_EQ(shown, 0);
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[0].contains("wurde inzwischen in einem anderen Fenster oder an einem anderen Arbeitsplatz gelöscht")) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(HtmlEscape(name))) << boxes[0].toStdString();
    EXPECT_NE(window->PartListTable->FieldByName("IdOrgPart")->AsInteger(), org);
    SetModalFormHook({});
}

// The session breaks as the server answers A's delete (or the make of "Neu"), and the server
// stays away a while. The box says the outcome is not known and nothing that contradicts it;
// once the server answers, the panel shows the outcome by itself, and "Bearbeiten" on the
// deleted list names A's own delete, not another workstation's.
TEST_P(ManagerOn, AnUnknownDeleteOrMakeIsShownOnceTheServerAnswers)
{
    if (!db->remote())
        GTEST_SKIP() << "the local server has no session to lose";
    testsupport::CommitCut relay;
    ASSERT_EQ(relay.error(), "");
    Open();
    for (const bool bearbeiten : {false, true}) {
        SCOPED_TRACE(bearbeiten ? "Bearbeiten at once" : "waiting");
        QString name;
        int shown = 0;
        ASSERT_NO_FATAL_FAILURE(
            DeleteFirstListWith([&] { relay.Arm(testsupport::SessionPid(*window->Connection()), true); }, shown, &name));
        ASSERT_TRUE(relay.Cut());
        ASSERT_EQ(boxes.size(), 2) << boxes.join("|").toStdString();
        EXPECT_TRUE(boxes[1].contains("<b>Ob die Stückliste gelöscht wurde, ist nicht bekannt.</b>")) << boxes[1].toStdString();
        EXPECT_FALSE(boxes[1].contains("nicht gespeichert")) << boxes[1].toStdString();
        relay.Back();
        EXPECT_FALSE(StoredLists(other).contains(shown));
        if (bearbeiten) {
            Click(window->fedit);
            ASSERT_EQ(boxes.size(), 3) << boxes.join("|").toStdString();
            EXPECT_TRUE(boxes[2].startsWith("<b>Die Stückliste ist gelöscht.</b>")) << boxes[2].toStdString();
            EXPECT_FALSE(boxes[2].contains("anderen Arbeitsplatz")) << boxes[2].toStdString();
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->Editor()->Header().contains(name); }, widgetkit::kStateWaitMs))
            << window->Editor()->Header().toStdString();
        EXPECT_NE(window->PartListTable->FieldByName("IdOrgPart")->AsInteger(), shown);
        EXPECT_EQ(boxes.size(), bearbeiten ? 3 : 2) << boxes.join("|").toStdString();
    }

    // "Neu": the make is cut as it is answered
    int article = 0;
    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        auto* finder = qobject_cast<TFFinder*>(form);
        if (!finder)
            return std::nullopt;
        ShowOffscreen(finder);
        ProcessEvents();
        // one of the first articles has no list (the lists' articles come last)
        finder->AdsTableParts->SetFiltered(false);
        finder->AdsTableParts->SetIndexName("");
        finder->AdsTableParts->First();
        article = finder->AdsTableParts->FieldByName("ID")->AsInteger();
        KeyClick(finder->PartsGrid, Qt::Key_Return);
        relay.Arm(testsupport::SessionPid(*window->Connection()), true);
        return finder->ModalResult();
    });
    SetMessageBoxHook([&](const TMessageBoxRequest& r) {
        boxes << r.text;
        return TMessageBoxAnswer{};
    });
    boxes.clear();
    Click(window->fnew);
    SetModalFormHook({});
    ASSERT_TRUE(relay.Cut());
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[0].contains("<b>Ob die neue Stückliste angelegt wurde, ist nicht bekannt.</b>")) << boxes[0].toStdString();
    EXPECT_FALSE(boxes[0].contains("nicht gespeichert")) << boxes[0].toStdString();
    relay.Back();
    ASSERT_TRUE(StoredLists(other).contains(article));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->PartListTable->FieldByName("IdOrgPart")->AsInteger() == article; }, widgetkit::kStateWaitMs));
    EXPECT_TRUE(window->Editor()->Header().contains("Stückliste für Artikel:")) << window->Editor()->Header().toStdString();
    EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
    EXPECT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
}

// The session breaks as the server answers the renewal's first write, and the server stays
// away: the summary never says that no price was renewed, since that is not known.
TEST_P(ManagerOn, RenewalWhoseFirstWriteIsNotKnownDoesNotSayNothingWasRenewed)
{
    if (!db->remote())
        GTEST_SKIP() << "the local server has no session to lose";
    testsupport::CommitCut relay;
    ASSERT_EQ(relay.error(), "");
    Open();
    RaisePricesOnBWhere("");
    ASSERT_NO_FATAL_FAILURE(RenewWithTheFirstAnswerCut(relay));
    EXPECT_TRUE(boxes[1].contains("ist nicht bekannt")) << boxes[1].toStdString();
    EXPECT_FALSE(boxes[1].contains("Es wurde kein Preis erneuert")) << boxes[1].toStdString();
}

// "Neu" on an article without a list, then the window ends without a save: by Esc at once, or
// with a typed line and "Nein" to "Jetzt speichern?". The new, empty record goes again, as with
// "Abbrechen"; no other list changes.
TEST_P(ManagerOn, NewListLeftUnsavedByTheWindowsEndGoesAgain)
{
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typed, Nein" : "Esc at once");
        Open();
        const QMap<int, QByteArray> before = StoredLists(other);
        SetModalFormHook([](TForm* form) -> std::optional<int> {
            auto* finder = qobject_cast<TFFinder*>(form);
            if (!finder)
                return std::nullopt;
            ShowOffscreen(finder);
            // one of the first articles: the lists' articles come last
            finder->AdsTableParts->SetIndexName("");
            finder->AdsTableParts->First();
            KeyClick(finder->PartsGrid, Qt::Key_Return);
            return finder->ModalResult();
        });
        window->fnewClick();
        SetModalFormHook({});
        ASSERT_EQ(window->fedit->Caption(), "&Speichern");
        ASSERT_EQ(StoredLists(other).size(), before.size() + 1);
        boxes.clear();
        if (typed) {
            TypeIntoCell("Stueck", 1, "3");
            answers = {false};   // "Nein": not saved
        }
        KeyClick(KeyTarget(window.get()), Qt::Key_Escape);
        ProcessEvents();
        EXPECT_FALSE(window->isVisible()) << boxes.join("|").toStdString();
        EXPECT_EQ(boxes.size(), typed ? 1 : 0) << boxes.join("|").toStdString();
        window.reset();
        EXPECT_EQ(StoredLists(other), before);
    }
}

// The same with a few prices raised: the lists that needed no write are told as already
// current, not as not renewed; what the summary counts matches what the server holds.
TEST_P(ManagerOn, RenewalWhoseWriteIsNotKnownCountsTheListsAlreadyCurrent)
{
    if (!db->remote())
        GTEST_SKIP() << "the local server has no session to lose";
    testsupport::CommitCut relay;
    ASSERT_EQ(relay.error(), "");
    Open();
    RaisePricesOnBWhere(" WHERE \"ID\" % 7 = 0");
    // each list's DATA and its article's price (none: the article is gone)
    const auto stored = [&] {
        QMap<int, QPair<QByteArray, QString>> out;
        otherArticles->Refresh();
        const QMap<int, QByteArray> lists = StoredLists(other);
        for (auto it = lists.begin(); it != lists.end(); ++it)
            out.insert(it.key(), {it.value(), otherArticles->FindKey({it.key()})
                                                  ? QString::number(otherArticles->FieldByName("VKEU")->AsFloat(), 'f', 4)
                                                  : QString()});
        return out;
    };
    const auto before = stored();
    ASSERT_NO_FATAL_FAILURE(RenewWithTheFirstAnswerCut(relay));
    const auto after = stored();
    int withArticle = 0, written = 0;
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (it.value().second.isEmpty())
            continue;
        ++withArticle;
        written += after.value(it.key()) != it.value() ? 1 : 0;
    }
    ASSERT_GT(written, 0);
    ASSERT_GT(withArticle - written, 0);
    const QString summary = boxes[1];
    EXPECT_TRUE(summary.contains(QString("<b>%1</b> waren schon aktuell.").arg(withArticle - written))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QString("Ob %1 Stücklisten erneuert wurden, ist nicht bekannt").arg(written)))
        << summary.toStdString();
    const int rest = int(before.size()) - withArticle;
    if (rest > 0)
        EXPECT_TRUE(summary.contains(QString("Nicht erneuert %1 <b>%2</b> von %3 Stücklisten.")
                                         .arg(rest == 1 ? "ist" : "sind").arg(rest).arg(before.size())))
            << summary.toStdString();
    else
        EXPECT_FALSE(summary.contains("Nicht erneuert")) << summary.toStdString();
}

// "Bearbeiten" and "Abbrechen" read the list shown again: the list of lists stays as it was
// drawn, the row under the pointer still the row clicked.
TEST_P(ManagerOn, EditAndCancelLeaveTheListOfListsWhereItWas)
{
    Open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), widgetkit::kStateWaitMs));
    TGridDataLink* rows = window->DBG->DataLink();
    const auto drawn = [&] {
        std::vector<qint64> ids;
        for (int row = 0; row < rows->RecordCount(); ++row)
            ids.push_back(rows->RowRecord(row)->id);
        return ids;
    };
    window->DBG->setFocus(Qt::OtherFocusReason);
    KeyClick(window->DBG, Qt::Key_End, Qt::ControlModifier);
    ProcessEvents();
    PointerClick(window->DBG->viewport(), RowOf(window->DBG, 1));
    ProcessEvents();
    const std::vector<qint64> before = drawn();
    ASSERT_GT(before.size(), 6u);
    ASSERT_GT(window->PartListTable->RecordCount(), int(before.size())) << "the list is scrolled to its end";
    Click(window->fedit);
    ASSERT_TRUE(window->Editing());
    EXPECT_EQ(drawn(), before);
    Click(window->fcancel);
    ProcessEvents();
    EXPECT_EQ(drawn(), before);
    EXPECT_EQ(rows->ActiveRecord(), 1);
    PointerClick(window->DBG->viewport(), RowOf(window->DBG, 5));
    ProcessEvents();
    EXPECT_EQ(window->PartListTable->FieldByName("ID")->AsLargeInt(), before[5]);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
}

// Hits deleted at another workstation after the search: "Vor" and "Zurück" go on to the next hit
// still there, also past a deleted hit the list of lists still draws and the user clicked; with
// none left that way they say so, the list shown stays and the keys stay in the search bar.
TEST_P(ManagerOn, HitsDeletedElsewhereArePassedOver)
{
    Open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), widgetkit::kStateWaitMs));
    TFFindInterfaceA* bar = window->SearchBar();
    TypeText(bar->DCCfullS, "Bausatz Regal");
    KeyClick(bar->DCCfullS, Qt::Key_Return);
    ProcessEvents();
    ASSERT_GE(bar->Hits().Count(), 6);
    const auto shown = [&] { return window->PartListTable->FieldByName("ID")->AsLargeInt(); };
    const auto press = [&](TFlatButton* button) {
        Click(button);
        ProcessEvents();
    };
    std::vector<qint64> hit{shown()};
    for (int k = 1; k <= 4; ++k) {
        press(bar->fbnext);
        hit.push_back(shown());
    }
    for (int k = 1; k <= 4; ++k)
        press(bar->fbprev);
    ASSERT_EQ(shown(), hit[0]);
    ASSERT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    DeleteListOnB(hit[1]);
    press(bar->fbnext);
    EXPECT_EQ(shown(), hit[2]);
    EXPECT_TRUE(window->Editor()->Header().contains(HtmlEscape(window->PartListTable->FieldByName("BZK")->AsString())));
    // the user clicks the row of a hit deleted since: shown "(gelöscht)", and passed over by "Vor"
    DeleteListOnB(hit[3]);
    TGridDataLink* rows = window->DBG->DataLink();
    int row = 0;
    while (row < rows->RecordCount() && rows->RowRecord(row)->id != hit[3])
        ++row;
    ASSERT_LT(row, rows->RecordCount());
    PointerClick(window->DBG->viewport(), RowOf(window->DBG, row));
    ProcessEvents();
    ASSERT_TRUE(window->Editor()->Header().contains("(gelöscht)")) << window->Editor()->Header().toStdString();
    press(bar->fbnext);
    EXPECT_EQ(shown(), hit[4]);
    EXPECT_FALSE(window->Editor()->Header().contains("(gelöscht)")) << window->Editor()->Header().toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    // back by the keys: none left before hit 2
    DeleteListOnB(hit[0]);
    bar->fbprev->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(bar->fbprev->hasFocus());
    KeyClick(bar->fbprev, Qt::Key_Space);
    ProcessEvents();
    EXPECT_EQ(shown(), hit[2]);
    KeyClick(bar->fbprev, Qt::Key_Space);
    ProcessEvents();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("Kein weiterer Treffer")) << boxes[0].toStdString();
    EXPECT_EQ(shown(), hit[2]);
    EXPECT_FALSE(bar->fbprev->isEnabled());
    const auto focusName = [] {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none";
    };
    EXPECT_TRUE(bar->fbnext->hasFocus()) << focusName();
    // on by the keys to the last hit: "Vor" goes off, the keys stay with "Zurück"
    for (int k = 0; k < 20 && bar->fbnext->isEnabled(); ++k) {
        bar->fbnext->setFocus(Qt::OtherFocusReason);
        KeyClick(bar->fbnext, Qt::Key_Space);
        ProcessEvents();
    }
    ASSERT_FALSE(bar->fbnext->isEnabled());
    EXPECT_TRUE(bar->fbprev->hasFocus()) << focusName();
    EXPECT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
}

// A search with the server away leaves its failure under the bar; once the data are read
// again (a list loads) the line goes.
TEST_P(ManagerOn, AFailedSearchLineGoesOnceTheDataAreReadAgain)
{
    if (!db->remote())
        GTEST_SKIP() << "the local server has no session to lose";
    Open();
    TFFindInterfaceA* bar = window->SearchBar();
    {
        testsupport::ServerAway away(other, {window->Connection()});
        TypeText(bar->DCCfullS, "schraube");
        KeyClick(bar->DCCfullS, Qt::Key_Return);
        ProcessEvents();
        ASSERT_EQ(bar->Lbfullresult->text(), "Suche fehlgeschlagen: Datenbankserver nicht erreichbar.");
    }
    boxes.clear();
    PointerClick(window->DBG->viewport(), RowOf(window->DBG, 2));
    ProcessEvents();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    EXPECT_EQ(bar->Lbfullresult->text(), "");
}

// A click into the blank area under the last line opens that line's second text line; "ZeileA"
// typed there and Enter stay in view (the row grows by the new line), and the save stores it as
// the last line's second line.
TEST_F(Manager, TypingAfterAClickUnderTheLastLineStaysInView)
{
    Open();
    Lists().First();
    const int org = Lists().FieldByName("IdOrgPart")->AsInteger();
    window->feditClick();
    ASSERT_EQ(window->fedit->Caption(), "&Speichern");
    TDataGrid* dg = window->Editor()->Grid();
    TDataGridModel& grid = window->Editor()->Model();
    const int last = grid.RowCount() - 1;
    ASSERT_TRUE(grid.Cells(-2, last).isEmpty());
    const QRect lastCell = dg->CellRect(grid.IndexOfFieldName(u"Bezeichnung1"), last);
    ASSERT_LT(lastCell.bottom() + 20, dg->viewport()->height()) << "the list fills the grid";
    PointerClick(dg->viewport(), QPoint(lastCell.center().x(), lastCell.bottom() + 12));
    ProcessEvents();
    auto* second = qobject_cast<QPlainTextEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(second) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    QTest::keyClicks(second, "ZeileA");
    QTest::keyClick(second, Qt::Key_Return);
    for (int i = 0; i < 5; ++i) {
        dg->viewport()->repaint();
        ProcessEvents();
    }
    EXPECT_EQ(grid.Cells(-2, last), "ZeileA");
    ASSERT_TRUE(second->isVisible());
    // the typed line is the editor's first line on screen
    EXPECT_EQ(second->cursorForPosition(QPoint(6, 4)).block().text(), "ZeileA");
    Shot("manager-second-line-typed");

    window->feditClick();
    db::DbConnection c;
    c.Open(folder, db::stLocal);
    db::SqlTable lists(&c, "PARTLIST", "IDORGPART");
    lists.Open();
    ASSERT_TRUE(lists.FindKey({org}));
    const TPartListContent stored = ReadPartListText(PartListTextFromBytes(lists.FieldByName("DATA")->AsBytes()));
    ASSERT_EQ(stored.lines.size(), last);
    EXPECT_TRUE(stored.lines[last - 1][plfSecond].startsWith("ZeileA")) << stored.lines[last - 1][plfSecond].toStdString();
}

// After "Speichern" by its key, and after "Preise erneuern", the keys go where the user was:
// Down moves the row of the list edited (and of the lists on the left), never the print options,
// and the print options show no highlighted text as if they had the focus.
TEST_F(Manager, KeysAfterSavingAndRenewingGoWhereTheUserWas)
{
    Open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), widgetkit::kStateWaitMs));
    const auto name = [](QWidget* w) {
        return w ? QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName()
                 : QStringLiteral("none");
    };
    TDataGrid* grid = window->Editor()->Grid();
    TDCListComboBox* printOptions = window->Editor()->Controller()->dprintable;
    const QString options = printOptions->text();

    // editing: the user walks the lines, changes a quantity and saves with Alt+S
    KeyClick(KeyTarget(window.get()), Qt::Key_B, Qt::AltModifier);
    ProcessEvents();
    ASSERT_EQ(window->fedit->Caption(), "&Speichern");
    const int firstRow = grid->Row();
    KeyClick(KeyTarget(window.get()), Qt::Key_Down);
    ProcessEvents();
    ASSERT_EQ(grid->Row(), firstRow + 1) << name(QApplication::focusWidget()).toStdString();
    KeyClick(KeyTarget(window.get()), Qt::Key_S, Qt::AltModifier);
    ProcessEvents();
    ASSERT_EQ(window->fedit->Caption(), "&Bearbeiten") << boxes.join("|").toStdString();
    EXPECT_NE(QApplication::focusWidget(), printOptions);
    EXPECT_FALSE(printOptions->hasSelectedText()) << printOptions->selectedText().toStdString();
    EXPECT_TRUE(QApplication::focusWidget() == grid || grid->isAncestorOf(QApplication::focusWidget()))
        << name(QApplication::focusWidget()).toStdString();
    KeyClick(KeyTarget(window.get()), Qt::Key_Down);
    ProcessEvents();
    EXPECT_EQ(grid->Row(), firstRow + 2);
    EXPECT_EQ(printOptions->text(), options);
    EXPECT_FALSE(printOptions->IsDroppedDown());

    // browsing the lists: "Preise erneuern" by Alt+P, "Ja", the summary closed; Down is the lists' again
    window->DBG->setFocus();
    ProcessEvents();
    const int listRow = window->DBG->Row();
    boxes.clear();
    answers = {true, true};
    KeyClick(KeyTarget(window.get()), Qt::Key_P, Qt::AltModifier);
    ProcessEvents();
    ASSERT_GE(boxes.size(), 2) << boxes.join("|").toStdString();
    EXPECT_EQ(QApplication::focusWidget(), window->DBG) << name(QApplication::focusWidget()).toStdString();
    EXPECT_FALSE(printOptions->hasSelectedText()) << printOptions->selectedText().toStdString();
    KeyClick(KeyTarget(window.get()), Qt::Key_Down);
    ProcessEvents();
    EXPECT_EQ(window->DBG->Row(), listRow + 1);
    EXPECT_EQ(printOptions->text(), options);
    // the next list loaded, its options shown unmarked
    EXPECT_FALSE(printOptions->hasSelectedText()) << printOptions->selectedText().toStdString();
}

// Another workstation deletes a list after this one has edited and cancelled another: the rows
// drawn stay the rows clicked. A click or Up/Down onto the deleted list's row shows it
// "(gelöscht)", a click on any other row loads the list drawn there, and no list is drawn twice.
TEST_P(ManagerOn, AClickLoadsTheListDrawnAfterAnotherWorkstationsDelete)
{
    Open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), widgetkit::kStateWaitMs));
    TGridDataLink* rows = window->DBG->DataLink();
    db::SqlTable& lists = *window->PartListTable;
    const auto drawn = [&](int row) {
        const db::RecordPtr r = rows->RowRecord(row);
        return std::pair{r->id, lists.RecordValue(r, lists.FieldIndex("BZK")).toString() + ' ' +
                                    lists.RecordValue(r, lists.FieldIndex("ARTN")).toString()};
    };
    const auto expectDrawnOnce = [&] {
        QSet<qint64> ids;
        for (int row = 0; row < rows->RecordCount(); ++row) {
            const qint64 id = rows->RowRecord(row)->id;
            EXPECT_FALSE(ids.contains(id)) << "row " << row;
            ids.insert(id);
        }
    };
    const auto expectShown = [&](int row, const char* how) {
        SCOPED_TRACE(how);
        const auto [id, name] = drawn(row);
        EXPECT_EQ(lists.FieldByName("ID")->AsLargeInt(), id);
        EXPECT_EQ(rows->ActiveRecord(), row);
        EXPECT_TRUE(window->Editor()->Header().contains(HtmlEscape(name))) << window->Editor()->Header().toStdString();
        expectDrawnOnce();
    };
    for (const bool confirmed : {false, true}) {
        SCOPED_TRACE(confirmed ? "Abbrechen after a change, Ja" : "Abbrechen");
        ClickList(3);
        const auto [gone, goneName] = drawn(4);
        Click(window->fedit);
        ASSERT_TRUE(window->Editing());
        if (confirmed) {
            window->Editor()->Model().AppendLine();
            answers = {true};
        }
        Click(window->fcancel);
        ProcessEvents();
        ASSERT_FALSE(window->Editing());
        boxes.clear();
        DeleteListOnB(gone);
        ClickList(4);
        expectShown(4, "the deleted list");
        EXPECT_TRUE(window->Editor()->Header().contains("(gelöscht)")) << window->Editor()->Header().toStdString();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
        // the keys go to the rows drawn next, the deleted one included
        KeyClick(window->DBG, Qt::Key_Up);
        ProcessEvents();
        expectShown(3, "Up");
        KeyClick(window->DBG, Qt::Key_Down);
        ProcessEvents();
        expectShown(4, "Down onto the deleted list");
        EXPECT_TRUE(window->Editor()->Header().contains("(gelöscht)")) << window->Editor()->Header().toStdString();
        KeyClick(window->DBG, Qt::Key_Down);
        ProcessEvents();
        expectShown(5, "Down from it");
        ClickList(6);
        expectShown(6, "a list below it");
        EXPECT_FALSE(window->Editor()->Header().contains("(gelöscht)")) << window->Editor()->Header().toStdString();
        ClickList(2);
        expectShown(2, "a list above it");
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
        // the deleted list's row goes when the lists are read again
        KeyClick(window->DBG, Qt::Key_Home, Qt::ControlModifier);
        ProcessEvents();
        for (int row = 0; row < rows->RecordCount(); ++row)
            EXPECT_NE(rows->RowRecord(row)->id, gone) << goneName.toStdString();
    }
}

// F3 selects the old search text wherever the focus is, in the box after a search too, so the
// next word typed replaces it and is searched alone.
TEST_F(Manager, F3SelectsTheOldSearchTextSoTheNextWordReplacesIt)
{
    Open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), widgetkit::kStateWaitMs));
    TFFindInterfaceA* bar = window->SearchBar();
    ASSERT_TRUE(bar);
    QStringList words;   // the article numbers of the first two lists
    for (Lists().First(); !Lists().Eof() && words.size() < 2; Lists().Next())
        words << Field("ARTN");
    ASSERT_EQ(words.size(), 2);
    const auto search = [&](const QString& word) {
        KeyClick(KeyTarget(window.get()), Qt::Key_F3);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused == bar->DCCfullS || bar->DCCfullS->isAncestorOf(focused));
        EXPECT_EQ(bar->DCCfullS->selectedText(), bar->DCCfullS->text());
        TypeText(KeyTarget(window.get()), word);
        KeyClick(KeyTarget(window.get()), Qt::Key_Return);
        ProcessEvents();
        EXPECT_EQ(bar->DCCfullS->text(), word);
        EXPECT_GE(bar->Hits().Count(), 1) << bar->Lbfullresult->text().toStdString();
        EXPECT_EQ(Field("ARTN"), word);
    };
    search(words[0]);
    QWidget elsewhere;   // another window of the desktop
    const struct Case {
        const char* what;
        std::function<void()> before;
        QString word;
    } cases[] = {
        {"in the box after its search", [] {}, words[1]},
        {"from the list of lists", [&] { PointerClick(window->DBG->viewport(), RowOf(window->DBG, 3)); ProcessEvents(); },
         words[0]},
        {"after a click into the box's text",
         [&] {
             PointerClick(bar->DCCfullS, QPoint(8, bar->DCCfullS->height() / 2));
             ProcessEvents();
             ASSERT_FALSE(bar->DCCfullS->hasSelectedText());
         },
         words[1]},
        {"with the box's keys back from another window",
         [&] {
             ShowOffscreen(&elsewhere, QSize(200, 100));
             elsewhere.activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere, widgetkit::kStateWaitMs));
             window->activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), widgetkit::kStateWaitMs));
             ASSERT_TRUE(bar->DCCfullS->hasFocus());
         },
         words[0]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        search(c.word);
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
}

// A list holding "Łódź ≥ 5 mm" is found by the word in any case, every letter folded (not only
// those of Windows-1252), and the editor's cursor goes to the cell holding it.
TEST_P(ManagerOn, SearchBarFoldsTheCaseOfEveryLetter)
{
    const QString line = QString::fromUtf8("Łódź ≥ 5 mm");
    int listOrg = 0;
    {
        db::SqlTable lists(&other, "PARTLIST");
        lists.Open();
        lists.Last();
        TPartListContent content = ReadPartListText(PartListTextFromBytes(lists.FieldByName("DATA")->AsBytes()));
        ASSERT_GE(content.lines.size(), 2);
        content.lines[1][plfBezeichnung1] = line;
        lists.Edit();
        lists.FieldByName("DATA")->SetAsBytes(PartListTextToBytes(WritePartListText(content.flags, content.lines)));
        lists.Post();
        listOrg = lists.FieldByName("IdOrgPart")->AsInteger();
    }
    Open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), widgetkit::kStateWaitMs));
    TFFindInterfaceA* bar = window->SearchBar();
    TDataGridModel& grid = window->Editor()->Model();
    for (const char* typed : {"Łódź", "łódź", "ŁÓDŹ", "łÓdŹ ≥ 5 MM"}) {
        const QString word = QString::fromUtf8(typed);
        SCOPED_TRACE(word.toStdString());
        PointerClick(bar->DCCfullS, bar->DCCfullS->rect().center());
        ProcessEvents();
        KeyClick(KeyTarget(window.get()), Qt::Key_A, Qt::ControlModifier);
        for (const QChar ch : word)   // a key each, with the character it brings
            QTest::sendKeyEvent(QTest::Click, KeyTarget(window.get()),
                                ch.unicode() < 0x80 ? Qt::Key(ch.toUpper().unicode()) : Qt::Key_unknown, QString(ch),
                                Qt::NoModifier);
        ASSERT_EQ(bar->DCCfullS->text(), word);
        KeyClick(KeyTarget(window.get()), Qt::Key_Return);
        ProcessEvents();
        EXPECT_EQ(bar->Hits().Count(), 1) << bar->Lbfullresult->text().toStdString();
        EXPECT_EQ(window->PartListTable->FieldByName("IdOrgPart")->AsInteger(), listOrg);
        EXPECT_EQ(grid.Cells(grid.Col(), grid.Row()), line);
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
}
