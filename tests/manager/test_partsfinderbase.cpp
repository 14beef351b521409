// Tests of the search window's base: the star mode, cancelling a scan, scanner input, keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "editcontrols/dccombobox.h"
#include "editcontrols/messagewindow.h"
#include "foundation/messagebox.h"
#include "foundation/suitetables.h"
#include "foundation/usermode.h"
#include "manager/partsfinderbase.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "tablegrids/dbgrid.h"
#include "uikit/flatbutton.h"
#include "editcontrols/messagebubble.h"
#include "uikit/oxmenu.h"
#include "uikit/wavesound.h"

using namespace db;

namespace {

// The window's part: its controls bound, the search button starting the search.
class TestFinder : public TPartsFinderBase {
public:
    // Nothing lays the controls out, so each one clicked by a test gets its own place: QTest
    // clicks a widget's centre. The controls are bound before FormCreate runs.
    TestFinder()
    {
        box = new TDCComboBox(this);
        grid = new TI_DBGrid(this);
        progress = new QProgressBar(this);
        cancel = new TFlatButton(this);
        search = new TFlatButton(this);
        box->setGeometry(0, 0, 200, 24);
        grid->setGeometry(0, 30, 400, 300);
        search->setGeometry(210, 0, 80, 24);
        cancel->setGeometry(300, 0, 80, 24);
        BindSearchControls(box, grid, nullptr, progress, cancel, search);
        search->OnClick = [this](QObject*) { FullSearch(nullptr, QString(), 1); };
        FormCreate();
    }
    // Counts instead of inserting, and fails the test when an insertion comes without its sound.
    void InsertSelected(bool withSound) override
    {
        ++inserted;
        EXPECT_TRUE(withSound);
    }
    TDCComboBox* box;
    TI_DBGrid* grid;
    QProgressBar* progress;
    TFlatButton* cancel;
    TFlatButton* search;
    int inserted = 0;
};

// An article table without full-text index.
class FinderBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        conn.Open(dir.path());
        TableDef def = suitetables::ArtikelMainDef();
        // remove_if only moves the indexes to keep to the front; erase then cuts off the tail, so
        // the table is created without a full-text index.
        def.indexes.erase(std::remove_if(def.indexes.begin(), def.indexes.end(),
                                         [](const IndexDef& ix) { return ix.has(ixFullText); }),
                          def.indexes.end());
        conn.CreateTable(def);
        table = std::make_unique<SqlTable>(&conn, def.name);
        table->Open();
    }
    // A test's hook may capture its local variables by reference; these are gone once the body
    // returns, so the hook must not outlive the test.
    void TearDown() override { SetMessageBoxHook({}); }
    void Add(int count, const QString& bzk, double vkeu = 1)
    {
        // One transaction around the whole loop keeps 20000 records from being committed one by
        // one.
        conn.RunInTransaction([&] {
            for (int i = 0; i < count; ++i) {
                table->Append();
                // The count does not yet include the record being appended, so numbering starts at
                // N-0: after Add(3) and Add(1) the fourth record is N-3.
                table->FieldByName("ARTN")->SetAsString(QString("N-%1").arg(table->RecordCount()));
                table->FieldByName("BZK")->SetAsString(bzk);
                table->FieldByName("VKEU")->SetAsFloat(vkeu);
                table->Post();
            }
        });
    }
    // Members are destroyed in reverse order: the table before the connection it points to, and
    // both before the folder with their files is deleted.
    QTemporaryDir dir;
    DbConnection conn;
    std::unique_ptr<SqlTable> table;
};

} // namespace

TEST(AsterixSetup, ModeOnTheButtonAndInTheSettings)
{
    QWidget owner;
    // Declared after its parent, so it is destroyed first and leaves the parent's child list; the
    // other order would delete a stack object.
    TFlatButton button(&owner);
    // 5 is no valid mode: the setup has to fall back to 0, shown as "abc".
    UserModeWriteInteger("TFPartsFinderBase.Asterix.Mode", 5);
    TAsterixSetup setup(&owner, QString(), &button);
    EXPECT_EQ(setup.Mode(), 0);
    EXPECT_EQ(button.Caption(), "abc");
    EXPECT_EQ(button.PopupMenu(), setup.Menu());
    EXPECT_EQ(setup.Menu()->Caption(), "Suche");
    setup.ItemClick(setup.BothItem());
    EXPECT_EQ(button.Caption(), "*ab*");
    EXPECT_EQ(UserModeReadInteger("TFPartsFinderBase.Asterix.Mode", -1), 2);
    setup.ItemClick(setup.EndItem());
    EXPECT_EQ(button.Caption(), "abc*");
    EXPECT_FALSE(setup.BothItem()->Checked());
    // A second click on the checked item switches it off, which brings back mode 0.
    setup.ItemClick(setup.EndItem());
    EXPECT_EQ(button.Caption(), "abc");
    EXPECT_EQ(UserModeReadInteger("TFPartsFinderBase.Asterix.Mode", -1), 0);

    // The prefix is trimmed and joined with one blank: "  Modus " and "abc" give "Modus abc".
    TAsterixSetup prefixed(&owner, "  Modus ", &button);
    EXPECT_EQ(button.Caption(), "Modus abc");
}

TEST_F(FinderBase, CancelAScanWithRealClicks)
{
    // Enough records without a match that the search is still running when the timer first fires.
    Add(20000, "Blech");
    TestFinder form;
    form.DataSourceFinder->SetDataSet(table.get());
    form.show();
    form.CountArticles();
    EXPECT_EQ(form.RecordTotal, 20000);
    form.box->SetText("qqzzxx");
    bool checked = false, closedMeanwhile = true;
    QTimer probe;
    probe.setInterval(1);
    // The click on the search button returns only when the search is over, so the checks made
    // during it run from this timer, through the events the search lets in.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!form.Searching() || checked)
            return;
        // Set before the checks, because closing and clicking below may let the timer fire again.
        checked = true;
        EXPECT_FALSE(form.box->isEnabled());
        EXPECT_FALSE(form.grid->isEnabled());
        EXPECT_FALSE(form.search->isEnabled());
        EXPECT_TRUE(form.progress->isVisible());
        form.close();                               // the window stays while searching
        closedMeanwhile = !form.isVisible();
        QTest::mouseClick(form.cancel, Qt::LeftButton);
    });
    probe.start();
    QTest::mouseClick(form.search, Qt::LeftButton);
    probe.stop();
    // A scan that ended before the first tick would have skipped every check in the probe; this
    // makes that a failure.
    ASSERT_TRUE(checked);
    EXPECT_FALSE(closedMeanwhile);
    EXPECT_EQ(MessageBubble() ? MessageBubble()->Text() : QString(), "Suche abgebrochen.");
    EXPECT_FALSE(table->Filtered());
    EXPECT_TRUE(form.box->isEnabled());
    EXPECT_TRUE(form.grid->isEnabled());
    EXPECT_TRUE(form.search->isEnabled());
    EXPECT_FALSE(form.cancel->isEnabled());
    EXPECT_FALSE(form.progress->isVisible());
    // Null means that each override cursor set for the search was restored.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(form.CancelRequested);
}

TEST_F(FinderBase, ScannerQuestionInsertsOrSounds)
{
    Add(3, "Blech");
    // The markup shows where the name is escaped, and the price of 0 is what raises the question.
    Add(1, "<i>Dübel</i>", 0);
    TestFinder form;
    form.DataSourceFinder->SetDataSet(table.get());
    TSoundModule sounds;
    int errors = 0;
    sounds.WaveError.OnPlay = [&](QObject*) { ++errors; };
    SetSoundModule(&sounds);
    QString question;
    bool answer = true;
    SetMessageBoxHook([&](const TMessageBoxRequest& r) {
        question = r.text;
        return TMessageBoxAnswer{answer, {}, {}};
    });
    // Lower case on purpose: the search must find "Dübel" whatever the case, the umlaut included.
    form.box->SetText(QString::fromUtf8("dübel"));
    form.FullSearch(nullptr, QString(), 1);
    ASSERT_EQ(table->RecordCount(), 1);
    form.LocateAfterSearch(true, true);
    // the box writes its line breaks as <br>
    EXPECT_EQ(question, QString::fromUtf8("&lt;i&gt;Dübel&lt;/i&gt;<br>Diese Position hat <B>keinen Verkaufspreis."
                                          "<br>Trotzdem einfügen?"));
    EXPECT_EQ(form.inserted, 1);
    EXPECT_TRUE(form.box->Text().isEmpty());
    EXPECT_EQ(errors, 0);

    answer = false;
    // The accepted insertion emptied the box, so the word is entered again; the table still stands
    // on the one hit.
    form.box->SetText(QString::fromUtf8("dübel"));
    form.LocateAfterSearch(true, true);
    EXPECT_EQ(form.inserted, 1);
    EXPECT_EQ(errors, 1);
    // The module is a local object, so it is deregistered before it goes out of scope.
    SetSoundModule(nullptr);

    // Unlike the question, drag and bookmark texts carry the name unescaped.
    EXPECT_EQ(form.GetDragText(), QString::fromUtf8("<i>Dübel</i>"));
    EXPECT_EQ(form.GetBookmarkText(), QString::fromUtf8("<i>Dübel</i> N-3"));
}

TEST_F(FinderBase, RightShiftWalksToTheSearchWord)
{
    Add(30, "Blech");
    Add(1, "Winkel");
    Add(30, "Blech");
    TestFinder form;
    form.DataSourceFinder->SetDataSet(table.get());
    form.show();
    // Set directly, without a search, so the table stays unfiltered and "Winkel" is record 31 of
    // 61.
    form.SearchWords = {"winkel"};
    const int page = std::max(1, form.grid->VisibleRowCount());
    table->SetRecNo(std::min(31 + page - 1, 61));     // within a page after the word
    // Qt::Key_Shift is the same for both Shift keys; only the native codes passed here can tell
    // the right one.
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, 0x3e, 0xFFE2, 0);
    QApplication::sendEvent(form.box, &shift);
    EXPECT_TRUE(form.RightShiftHeld());
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::ShiftModifier);
    QApplication::sendEvent(form.box, &down);
    EXPECT_EQ(table->FieldByName("BZK")->AsString(), "Winkel");
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier, 0x3e, 0xFFE2, 0);
    QApplication::sendEvent(form.box, &release);
    EXPECT_FALSE(form.RightShiftHeld());
    // without it, Down moves one record
    table->SetRecNo(5);
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(form.box, &plain);
    EXPECT_EQ(table->RecNo(), 6);
}
