// Tests of the article history menu: rebuilding, the three lists, manual entries, null fields.
#include <gtest/gtest.h>

#include "foundation/messagebox.h"
#include "foundation/suitetables.h"
#include "manager/articlehistorymenu.h"
#include "manager/partalias.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"
#include "uikit/oxmenu.h"
#include "uikit/progress.h"

#include <QFile>
#include <QPushButton>
#include <QSet>

using namespace db;

namespace {
// A search window stand-in over a real data folder.
struct Host : IArticleHistoryHost {
    testsupport::TempFolder data;
    DbConnection connection;
    std::unique_ptr<SqlTable> articles;
    // Ids for which TargetHasId answers yes. In the menu such an entry gets image 0 and the others
    // get image 1.
    QSet<qint32> target;
    qint32 address = 7;
    bool noHistories = false;
    // Records of what the menu asked the window to do, so that the tests can check clicks without
    // a real window.
    QList<TIntegerStack> shown;
    QList<qint32> located;

    Host()
    {
        connection.Open(data.path());
        suitetables::CreateSuiteTables(connection);
        articles = std::make_unique<SqlTable>(&connection, "ArtikelMain");
        articles->Open();
        // The articles are later located by the ids 1 to 8, in the order they are added here. The
        // eighth has markup in its name, to show that captions escape it.
        for (int i = 1; i <= 8; ++i) {
            articles->Append();
            articles->FieldByName("BZK")->SetAsString(i == 8 ? "<b>X</b>" : QString("Artikel %1").arg(i));
            articles->FieldByName("ARTN")->SetAsString(QString("A-%1").arg(i));
            articles->Post();
        }
    }
    // Each row holds WIN, ID_ART and ADR_ID. The dates count up from 45000 within one call, so a
    // later row is a newer movement.
    void Movements(const QList<std::array<int, 3>>& rows)
    {
        SqlTable sub(&connection, "ArtikelSub");
        sub.Open();
        int day = 0;
        for (const auto& r : rows) {
            sub.Append();
            sub.FieldByName("WIN")->SetAsInteger(r[0]);
            sub.FieldByName("ID_ART")->SetAsInteger(r[1]);
            sub.FieldByName("ADR_ID")->SetAsInteger(r[2]);
            sub.FieldByName("DATE_")->SetAsDateTime(45000 + day++);
            sub.Post();
        }
    }
    DataSet* ArticleTable() override { return articles.get(); }
    bool TargetHasId(qint32 id) override { return target.contains(id); }
    qint32 AddressId() override { return address; }
    bool NoHistories() override { return noHistories; }
    DbConnection* Connection() override { return &connection; }
    void ShowArticleIds(const TIntegerStack& ids) override { shown << ids; }
    bool ShowHistoryArticle(qint32 id) override
    {
        // Noted before the search, so the list also holds ids that the table doesn't have.
        located << id;
        return articles->Locate("ID", id);
    }
};

struct Window {
    Host host;
    QWidget form;
    QPushButton* global = new QPushButton("Z", &form);
    QPushButton* address = new QPushButton("K", &form);
    QPushButton* manual = new QPushButton("M", &form);
    std::unique_ptr<TArticleHistoryMenu> menu;
    QStringList messages;
    QList<bool> answers;

    // The hook is set before the menu exists, so no message box can block a test. The folder and
    // the buttons are set before FormShow, which decides whether the buttons are enabled.
    Window()
    {
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            messages << r.text;
            TMessageBoxAnswer a;
            // Boxes are accepted unless a test has queued answers, which are used up in order.
            a.accepted = answers.isEmpty() ? true : answers.takeFirst();
            return a;
        });
        menu = std::make_unique<TArticleHistoryMenu>(host, &form);
        menu->Store.SetFolder(host.data.path());
        menu->Attach(global, address, manual);
        menu->FormShow();
        widgetkit::ShowOffscreen(&form, QSize(300, 100));
    }
    // The hook captures this window, so it must be gone before the lists it writes to are
    // destroyed.
    ~Window()
    {
        if (menu->PopupHis())
            menu->PopupHis()->hide();
        SetMessageBoxHook({});
    }
    bool Key(Qt::Key key)
    {
        // The popup is hidden again right away, but its items stay and can be read until the next
        // key builds the menu anew.
        const bool handled = menu->HandleKey(key, Qt::AltModifier);
        if (menu->PopupHis())
            menu->PopupHis()->hide();
        return handled;
    }
    // Tags from 0 up belong to history entries, negative ones to commands: -1 renews everything,
    // -2 marks all, -3 removes all and -4 adds the current article. Separators are left out
    // whatever their tag is.
    QList<int> EntryTags() const
    {
        QList<int> tags;
        for (int i = 0; i < menu->PopupHis()->Count(); ++i) {
            TMenuItem* it = menu->PopupHis()->Items(i);
            if (!it->IsSeparator() && it->Tag() >= 0)
                tags << it->Tag();
        }
        return tags;
    }
    // A tag is an index into the store, so it holds only while the store is unchanged. After
    // adding or removing entries, press the key again before reading ids.
    QList<qint32> EntryIds() const
    {
        QList<qint32> ids;
        for (int tag : EntryTags())
            ids << menu->Store.Get(tag)->ArticleId;
        return ids;
    }
    // Returns null when the menu has no such item, so a test should check for that where the item
    // may be absent.
    TMenuItem* ByTag(int tag) const
    {
        for (int i = 0; i < menu->PopupHis()->Count(); ++i)
            if (menu->PopupHis()->Items(i)->Tag() == tag && !menu->PopupHis()->Items(i)->IsSeparator())
                return menu->PopupHis()->Items(i);
        return nullptr;
    }
};
} // namespace

TEST(ArticleHistoryMenu, RebuildAndTheThreeLists)
{
    Window w;
    // Of the six rows, three count. WIN 2, article 0 and the unknown article 999 are dropped;
    // article 8 gets 45004, and article 5 merges its rows of 45000 and 45005 with addresses 7 and
    // 3.
    w.host.Movements({{1, 5, 7}, {2, 6, 7}, {1, 0, 7}, {1, 999, 7}, {1, 8, 9}, {1, 5, 3}});
    w.menu->RebuildHistory();
    ASSERT_EQ(w.menu->Store.Count(), 2);
    EXPECT_FALSE(w.menu->HistoryEmpty);
    // The order of the two entries in the store is not assumed here.
    const TST* five = w.menu->Store.Get(0)->ArticleId == 5 ? w.menu->Store.Get(0) : w.menu->Store.Get(1);
    EXPECT_EQ(five->Addresses, QStringList({"3", "7"}));
    EXPECT_DOUBLE_EQ(five->LastUse, 45005);
    EXPECT_EQ(five->Name, "Artikel 5");
    // The progress window may not exist at all; if it does, it must be hidden once the rebuild is
    // over.
    EXPECT_EQ(ProgressWindow() ? ProgressWindow()->isVisible() : false, false);

    w.host.target = {8};
    ASSERT_TRUE(w.Key(Qt::Key_Z));
    // Newest first: article 5 with 45005, then article 8 with 45004.
    EXPECT_EQ(w.EntryIds(), QList<qint32>({5, 8}));
    TMenuItem* eight = w.ByTag(w.EntryTags().at(1));
    EXPECT_TRUE(eight->Caption().startsWith("<FONT color=\"#808080\">&lt;b&gt;X&lt;/b&gt;  <FONT color=\"#808080\">A-8"))
        << eight->Caption().toStdString();
    EXPECT_EQ(eight->ImageIndex(), 0);
    EXPECT_EQ(w.ByTag(w.EntryTags().at(0))->ImageIndex(), 1);
    EXPECT_EQ(w.ByTag(-1)->Caption(), "<FONT color=\"#000000\">Alles erneuern");

    // A click on an entry locates its article; a missing one only sounds.
    w.menu->ItemClick(w.ByTag(w.EntryTags().at(0)), Qt::NoModifier);
    EXPECT_EQ(w.host.located, QList<qint32>({5}));

    // Only article 8 has a movement with address 9, so the address list shrinks to that one entry.
    w.host.address = 9;
    w.menu->FormShow();
    ASSERT_TRUE(w.Key(Qt::Key_K));
    EXPECT_EQ(w.EntryIds(), QList<qint32>({8}));
    ASSERT_TRUE(w.ByTag(-2));
    EXPECT_EQ(w.ByTag(-2)->Caption(), "<B>Alle markieren");
    w.menu->ItemClick(w.ByTag(-2), Qt::NoModifier);
    ASSERT_EQ(w.host.shown.size(), 1);
    EXPECT_EQ(w.host.shown.first().Ids, TIntegerList({8}));
    EXPECT_TRUE(w.host.shown.first().MarkAll);

    // The manual list: add the current article, Shift+click removes it.
    ASSERT_TRUE(w.host.articles->Locate("ID", 3));
    ASSERT_TRUE(w.Key(Qt::Key_M));
    // The store holds two automatic entries at this point, but the manual list leaves them out,
    // and with nothing to remove its command is greyed out.
    EXPECT_TRUE(w.EntryIds().isEmpty());
    EXPECT_EQ(w.ByTag(-3)->Caption(), "<FONT color=\"#808080\">Alles entfernen");
    EXPECT_FALSE(w.ByTag(-3)->Enabled());
    w.menu->ItemClick(w.ByTag(-4), Qt::NoModifier);
    ASSERT_TRUE(w.Key(Qt::Key_M));
    EXPECT_EQ(w.EntryIds(), QList<qint32>({3}));
    EXPECT_TRUE(w.ByTag(-3)->Caption().contains("Wenn Sie die <b>Shift</b>-Taste"));
    w.menu->ItemClick(w.ByTag(w.EntryTags().at(0)), Qt::ShiftModifier);
    ASSERT_TRUE(w.Key(Qt::Key_M));
    EXPECT_TRUE(w.EntryIds().isEmpty());
    // The automatic list never shows manual entries and vice versa.
    ASSERT_TRUE(w.Key(Qt::Key_Z));
    EXPECT_EQ(w.EntryIds(), QList<qint32>({5, 8}));

    // "Alles erneuern" asks first; a "Nein" leaves the store alone.
    w.answers = {false};
    w.menu->ItemClick(w.ByTag(-1), Qt::NoModifier);
    EXPECT_EQ(w.messages.last(),
              PrepareBoxText("Die Historie der Artikel wird damit gelöscht und neu aufgebaut.<br><b>Fortsetzen</b>?"));
    EXPECT_EQ(w.menu->Store.Count(), 2);
}

TEST(ArticleHistoryMenu, EmptyMovementsRebuildOnce)
{
    Window w;
    ASSERT_TRUE(w.Key(Qt::Key_Z));
    ASSERT_EQ(w.messages.size(), 1);
    EXPECT_EQ(w.messages.first(),
              PrepareBoxText("<b>Keine Artikel gefunden.</b><br>Die Historie der Artikel wird jetzt neu aufgebaut."));
    // HistoryEmpty remembers that a rebuild found nothing, so the second key press neither
    // rebuilds nor shows the message again.
    EXPECT_TRUE(w.menu->HistoryEmpty);
    ASSERT_TRUE(w.Key(Qt::Key_Z));
    EXPECT_EQ(w.messages.size(), 1);
    ASSERT_TRUE(w.Key(Qt::Key_K));
    ASSERT_TRUE(w.ByTag(-1));
    // With no entries for the address, both commands stay in the menu but are greyed out.
    EXPECT_FALSE(w.ByTag(-1)->Enabled());
    EXPECT_EQ(w.ByTag(-2)->Caption(), "<FONT color=\"#808080\">Alle markieren");
}

TEST(ArticleHistoryMenu, NoHistoriesWritesNothing)
{
    Window w;
    w.host.noHistories = true;
    // The constructor has already run FormShow with histories allowed, so it has to run again to
    // take up the changed setting.
    w.menu->FormShow();
    EXPECT_FALSE(w.global->isEnabled());
    EXPECT_FALSE(w.address->isEnabled());
    EXPECT_FALSE(w.manual->isEnabled());
    EXPECT_FALSE(w.Key(Qt::Key_Z));
    // This goes past the menu and straight to the store, which must refuse to write on its own.
    w.menu->Store.Touch("a", "1", false, 0, 0, 1);
    w.menu->Store.Save();
    EXPECT_FALSE(QFile::exists(w.menu->Store.FileName));
}

TEST(ArticleHistoryMenu, NullFieldsInMovements)
{
    Window w;
    {
        SqlTable sub(&w.host.connection, "ArtikelSub");
        sub.Open();
        // A row without WIN, article, address or date must be passed over, leaving the history as
        // empty as if there were no movements.
        sub.Append();   // every field NULL
        sub.Post();
    }
    w.menu->RebuildHistory();
    EXPECT_EQ(w.menu->Store.Count(), 0);
    EXPECT_TRUE(w.menu->HistoryEmpty);
}
