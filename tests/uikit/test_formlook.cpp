// Tests of setting up forms: the set-up hook, skin and host look, placement on one or two screens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QCoreApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include "foundation/classregistry.h"
#include "foundation/formsetup.h"
#include "foundation/usermode.h"
#include "support/testsupport.h"
#include "support/waits.h"
#include "uikit/formbase.h"
#include "uikit/formlook.h"
#include "uikit/placement.h"
#include "uikit/skins.h"

// Stand-ins for the skin class and a host's look, registered by name in the tests.
class TCountingSkin : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE TCountingSkin() = default;
    Q_INVOKABLE void SetProperties(QWidget*)
    {
        ++calls;
        if (raise)
            throw std::runtime_error("x");
    }
    static inline int calls = 0;
    static inline bool raise = false;
};

class THostLook : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE THostLook() = default;
    Q_INVOKABLE void FormSetup(QWidget*, bool place)
    {
        ++calls;
        placed = place;
    }
    static inline int calls = 0;
    static inline bool placed = false;
};

namespace {
// Forms of these tests are deleted when a test ends.
struct FormLookFixture : ::testing::Test {
    void SetUp() override { InitFormLook(); }
    void TearDown() override
    {
        FinalizeFormLook();
        UnregisterClass(&TCountingSkin::staticMetaObject);
        UnregisterClass(&THostLook::staticMetaObject);
        SetApplicationMainForm(nullptr);
    }
};

TForm* NewForm(const QString& name, QRect bounds, TPosition pos = poDesigned)
{
    auto* f = new TForm(nullptr, name);
    f->SetPosition(pos);
    f->setGeometry(bounds);
    return f;
}

void ShowActive(QWidget* w)
{
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, widgetkit::kStateWaitMs));
}

bool OnSomeWorkArea(const QWidget* w)
{
    for (int i = 0; i < MonitorCount(); ++i)
        if (MonitorWorkArea(i).contains(QRect(w->x(), w->y(), qMin(w->width(), MonitorWorkArea(i).width()),
                                              qMin(w->height(), MonitorWorkArea(i).height()))))
            return true;
    return false;
}

// Shows the window as a user opens it and waits until it has been painted and the
// opening placement has had its last word.
void Open(QWidget* w)
{
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, widgetkit::kStateWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([w] { return !w->findChild<QObject*>(QStringLiteral("OpeningFit")); },
                                widgetkit::kStateWaitMs));
    QCoreApplication::processEvents();
}

// A form whose layout needs at least the given width: showing it widens it to that.
std::unique_ptr<TForm> FormNeedingWidth(const QString& name, int needed)
{
    std::unique_ptr<TForm> f(new TForm(nullptr, name));
    auto* row = new QHBoxLayout(f.get());
    auto* wide = new QWidget(f.get());
    wide->setMinimumSize(needed, 40);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(wide);
    return f;
}

using FormSetupHook = FormLookFixture;
using OneScreen = FormLookFixture;
using TwoScreens = FormLookFixture;

int g_hookCalls = 0;
bool g_lastPlace = false;
void CountingHook(QWidget*, bool place)
{
    ++g_hookCalls;
    g_lastPlace = place;
}
}

TEST_F(FormSetupHook, CallsTheInstalledProcedureOnceAtTheEndOfConstruction)
{
    g_hookCalls = 0;
    SetFormSetupHook(&CountingHook);
    std::unique_ptr<TForm> f(CreateForm<TForm>(nullptr, QStringLiteral("FDlg")));
    EXPECT_EQ(g_hookCalls, 1);
    EXPECT_TRUE(g_lastPlace);
    f->show();   // showing does not run it again
    EXPECT_EQ(g_hookCalls, 1);

    // A form built without CreateForm is set up just before it is first shown.
    std::unique_ptr<TForm> g(new TForm);
    EXPECT_EQ(g_hookCalls, 1);
    g->show();
    EXPECT_EQ(g_hookCalls, 2);

    ClearFormSetupHook();
    std::unique_ptr<TForm> h(CreateForm<TForm>());
    EXPECT_EQ(g_hookCalls, 2);
}

TEST_F(FormSetupHook, TheLockIgnoresInstallingAndDoFormSetupWithoutProcedureDoesNothing)
{
    ClearFormSetupHook();
    SetFormSetupDisabled(true);
    SetFormSetupHook(&CountingHook);
    SetFormSetupDisabled(false);
    g_hookCalls = 0;
    TForm f;
    DoFormSetup(&f, true);
    EXPECT_EQ(g_hookCalls, 0);
    EXPECT_FALSE(IsFormSetupDisabled());
}

TEST_F(OneScreen, FormLookSetsHelpContextAndRunsTheSkinClassFoundByName)
{
    UnregisterClass(&TColorWrapper::staticMetaObject);
    RegisterClassAlias(&TCountingSkin::staticMetaObject, QStringLiteral("TColorWrapper"));
    TCountingSkin::calls = 0;
    TCountingSkin::raise = false;
    std::unique_ptr<TForm> f(CreateForm<TForm>(nullptr, QStringLiteral("FDlg")));
    EXPECT_EQ(f->HelpContext(), 1);
    EXPECT_EQ(TCountingSkin::calls, 1);
    // A throwing skin is swallowed.
    TCountingSkin::raise = true;
    EXPECT_NO_THROW(ApplyFormLook(f.get(), true));
    EXPECT_EQ(TCountingSkin::calls, 2);
    // A registered host look takes over the whole treatment.
    RegisterClassAlias(&THostLook::staticMetaObject, QStringLiteral("TLookAndFeelWrapper"));
    THostLook::calls = 0;
    TForm g;
    ApplyFormLook(&g, true);
    EXPECT_EQ(THostLook::calls, 1);
    EXPECT_TRUE(THostLook::placed);
    EXPECT_EQ(g.HelpContext(), 0);
    EXPECT_EQ(TCountingSkin::calls, 2);
}

TEST(MonitorRules, MonitorHoldsMostOf)
{
    const QRect m(0, 0, 1000, 800);
    struct Case { QRect form; bool holds; };
    const Case cases[] = {
        { QRect(100, 100, 400, 300), true },
        { QRect(800, 100, 400, 300), false },   // exactly half the width inside
        { QRect(799, 100, 400, 300), true },
        { QRect(100, 651, 400, 300), false },
        { QRect(2000, 0, 10, 10), false },      // no intersection
    };
    for (const Case& c : cases)
        EXPECT_EQ(MonitorHoldsMostOf(m, c.form), c.holds) << c.form.x() << "," << c.form.y();
}

TEST_F(OneScreen, CentringAndClampingOnTheOnlyScreen)
{
    const QRect wa = PrimaryWorkArea();
    ASSERT_FALSE(wa.isEmpty());
    std::unique_ptr<TForm> f(NewForm(QStringLiteral("FDlg"), QRect(5000, 5000, 200, 100), poScreenCenter));
    f->AfterConstruction();
    EXPECT_EQ(f->Position(), poDesigned);
    EXPECT_EQ(f->x(), wa.x() + (wa.width() - 200) / 2);
    EXPECT_EQ(f->y(), wa.y() + (wa.height() - 100) / 2);

    // Far outside every screen: clamped back onto the work area.
    std::unique_ptr<TForm> g(NewForm(QStringLiteral("FOther"), QRect(-9000, 9000, 200, 100)));
    g->AfterConstruction();
    EXPECT_TRUE(OnSomeWorkArea(g.get()));

    CenterFormInWorkArea(g.get());
    EXPECT_EQ(g->x(), wa.x() + (wa.width() - 200) / 2);
}

TEST_F(OneScreen, ShowingKeepsThePlacementOfTheFormLook)
{
    // A form that was only sized: the placement that the form look leaves holds when it is shown.
    std::unique_ptr<TForm> f(new TForm(nullptr, QStringLiteral("FSized")));
    f->resize(200, 100);
    const QRect wa = PrimaryWorkArea();
    f->AfterConstruction();
    const QPoint placed = f->pos();
    EXPECT_TRUE(wa.contains(QRect(placed, f->size())));
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get(), widgetkit::kStateWaitMs));
    EXPECT_EQ(f->pos(), placed);
}

// Stored places and sizes from a larger screen: the window opens wholly on the work area,
// frame included, shrunk when it is larger; a place that lies inside is kept as stored.
TEST_F(OneScreen, StoredPlacementOpensWhollyOnTheWorkArea)
{
    const QRect wa = PrimaryWorkArea();
    ASSERT_FALSE(wa.isEmpty());
    struct Case {
        const char* what;
        QRect stored;
        bool kept;   // opens exactly as stored
    };
    const Case cases[] = {
        { "inside", QRect(wa.x() + 20, wa.y() + 30, 300, 200), true },
        { "past the right edge", QRect(wa.right() - 150, wa.y() + 40, 300, 200), false },
        { "on the right edge", QRect(wa.right() + 1 - 300, wa.y() + 40, 300, 200), false },
        { "past the bottom edge", QRect(wa.x() + 40, wa.bottom() - 50, 300, 200), false },
        { "left of and above the screen", QRect(wa.x() - 200, wa.y() - 120, 300, 200), false },
        { "wider and higher than the screen", QRect(wa.x(), wa.y(), wa.width() + 400, wa.height() + 300), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("FStoredOnOne");
        UserModeWriteInteger(name + QStringLiteral(".Left"), c.stored.x());
        UserModeWriteInteger(name + QStringLiteral(".Top"), c.stored.y());
        UserModeWriteInteger(name + QStringLiteral(".Width"), c.stored.width());
        UserModeWriteInteger(name + QStringLiteral(".Height"), c.stored.height());
        std::unique_ptr<TForm> f(CreateForm<TForm>(nullptr, name));
        f->setMinimumSize(120, 90);
        LoadFormPlacement(f.get());
        Open(f.get());
        const QRect frame = f->frameGeometry();
        EXPECT_TRUE(wa.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                        << frame.height();
        if (c.kept) {
            EXPECT_EQ(f->pos(), c.stored.topLeft());
            EXPECT_EQ(f->size(), c.stored.size());
        }
    }
}

// The layout widens a window when it is shown, after it was placed: it still opens inside.
TEST_F(OneScreen, WindowWidenedByItsLayoutWhenShownStaysOnTheWorkArea)
{
    const QRect wa = PrimaryWorkArea();
    auto f = FormNeedingWidth(QStringLiteral("FGrows"), wa.width() / 2);
    f->setGeometry(wa.right() + 1 - 200, wa.y() + 10, 200, 100);   // top right, as a search window opens
    f->AfterConstruction();
    EXPECT_EQ(f->x(), wa.right() + 1 - 200);
    Open(f.get());
    EXPECT_GE(f->width(), wa.width() / 2);
    EXPECT_TRUE(wa.contains(f->frameGeometry())) << f->x() << " " << f->width();

    // Wider than the screen can hold and no smaller allowed: the left edge wins.
    auto g = FormNeedingWidth(QStringLiteral("FTooWide"), wa.width() + 100);
    g->setGeometry(wa.x() + 50, wa.y() + 10, 200, 100);
    g->AfterConstruction();
    Open(g.get());
    EXPECT_EQ(g->frameGeometry().x(), wa.x());
}

TEST_F(OneScreen, ActiveModalFormBecomesTheOwnerOfANewDialog)
{
    std::unique_ptr<TForm> main(NewForm(QStringLiteral("FMain"), QRect(10, 10, 300, 200)));
    main->SetSetupKind(TFormSetupKind::None);
    SetApplicationMainForm(main.get());
    ShowActive(main.get());

    std::unique_ptr<TForm> modal(NewForm(QStringLiteral("FModal"), QRect(20, 20, 200, 100)));
    modal->SetSetupKind(TFormSetupKind::None);
    modal->setWindowModality(Qt::ApplicationModal);
    modal->show();

    std::unique_ptr<TForm> dlg(NewForm(QStringLiteral("FDlg"), QRect(30, 30, 100, 50)));
    EXPECT_EQ(FindActiveModalForm(dlg.get()), modal.get());
    EXPECT_EQ(SetModalOwnerWndParent(dlg.get()), modal.get());

    // A hidden modal form is not taken; the visible main form is (second pass).
    modal->hide();
    EXPECT_EQ(FindActiveModalForm(dlg.get()), main.get());

    // Owned by the application: keeps its default owner.
    dlg->SetOwnerIsApplication(true);
    EXPECT_EQ(SetModalOwnerWndParent(dlg.get()), nullptr);

    // Without a visible main form nothing happens.
    dlg->SetOwnerIsApplication(false);
    main->hide();
    EXPECT_EQ(SetModalOwnerWndParent(dlg.get()), nullptr);
}

TEST_F(OneScreen, BringFormToFrontActivatesTheForm)
{
    std::unique_ptr<TForm> a(NewForm(QStringLiteral("FA"), QRect(10, 10, 100, 100)));
    std::unique_ptr<TForm> b(NewForm(QStringLiteral("FB"), QRect(50, 50, 100, 100)));
    ShowActive(a.get());
    b->show();
    BringFormToFront(b.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(b.get(), widgetkit::kStateWaitMs));
    EXPECT_TRUE(BringWindowToForeground(a.get()) || QTest::qWaitForWindowActive(a.get(), widgetkit::kStateWaitMs));
}

// The offscreen platform simulates two screens from a configuration file; the
// tests below run in a second process of this program started with it.
TEST(FormLookScreens, RunOnTwoSimulatedScreens)
{
    testsupport::TempFolder tmp;
    const QString config = testsupport::WriteFile(tmp.file(QStringLiteral("screens.json")),
        R"({"windowFrameMargins": false, "screens": [
            {"name": "A", "x": 0, "y": 0, "width": 1920, "height": 1080},
            {"name": "B", "x": 1920, "y": 0, "width": 1280, "height": 1024}]})");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    env.insert(QStringLiteral("TRAMVIK_TWO_SCREENS"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=TwoScreens.*") });
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(p.readAll());
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ]"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("SKIPPED"))) << out.toStdString();
}

#define REQUIRE_TWO_SCREENS()                                                       \
    if (qEnvironmentVariableIsEmpty("TRAMVIK_TWO_SCREENS"))                          \
        GTEST_SKIP() << "runs inside FormLookScreens.RunOnTwoSimulatedScreens";      \
    ASSERT_EQ(MonitorCount(), 2)

namespace {
// The active form lies on screen B.
std::unique_ptr<TForm> ActiveFormOnB()
{
    std::unique_ptr<TForm> main(NewForm(QStringLiteral("FMain"), QRect(2000, 100, 800, 600)));
    main->SetSetupKind(TFormSetupKind::None);
    SetApplicationMainForm(main.get());
    main->show();
    main->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(main.get(), widgetkit::kStateWaitMs));
    return main;
}
}

TEST_F(TwoScreens, CentredDialogSitsCentredInTheWorkAreaOfTheActiveFormsScreen)
{
    REQUIRE_TWO_SCREENS();
    auto main = ActiveFormOnB();
    EXPECT_EQ(GetTargetMonitor(), 1);
    std::unique_ptr<TForm> dlg(NewForm(QStringLiteral("FDlg"), QRect(0, 0, 400, 300), poScreenCenter));
    dlg->AfterConstruction();
    const QRect b = MonitorWorkArea(1);
    EXPECT_EQ(dlg->x(), b.x() + (b.width() - 400) / 2);
    EXPECT_EQ(dlg->y(), b.y() + (b.height() - 300) / 2);
    EXPECT_EQ(dlg->Position(), poDesigned);
}

TEST_F(TwoScreens, BorderlessFormMovesOnlyWhenForced)
{
    REQUIRE_TWO_SCREENS();
    auto main = ActiveFormOnB();
    std::unique_ptr<TForm> f(NewForm(QStringLiteral("FBare"), QRect(100, 100, 300, 200)));
    f->SetBorderStyle(bsNone);
    f->AfterConstruction();
    EXPECT_EQ(f->pos(), QPoint(100, 100));
    PlaceFormOnMonitor(f.get(), true);
    // Moved by the offset between the work areas.
    EXPECT_EQ(f->pos(), QPoint(2020, 100));
}

TEST_F(TwoScreens, WideFormEndsOnTheWorkAreasLeftEdge)
{
    REQUIRE_TWO_SCREENS();
    auto main = ActiveFormOnB();
    std::unique_ptr<TForm> f(NewForm(QStringLiteral("FWide"), QRect(100, 100, 2000, 300)));
    f->AfterConstruction();
    EXPECT_EQ(f->x(), 1920);
    std::unique_ptr<TForm> c(NewForm(QStringLiteral("FWideC"), QRect(100, 100, 2000, 300), poScreenCenter));
    c->AfterConstruction();
    EXPECT_EQ(c->x(), 1920);
}

TEST_F(TwoScreens, WindowOpensWhollyOnTheScreenItLandsOn)
{
    REQUIRE_TWO_SCREENS();
    auto main = ActiveFormOnB();
    const QRect b = MonitorWorkArea(1);
    // Partly past the second screen's right edge: pulled back onto that screen.
    std::unique_ptr<TForm> f(NewForm(QStringLiteral("FPast"), QRect(b.right() - 100, 200, 400, 300)));
    f->AfterConstruction();
    Open(f.get());
    EXPECT_TRUE(b.contains(f->frameGeometry())) << f->x() << "," << f->y();
    EXPECT_EQ(f->frameGeometry().right(), b.right());
    // Larger than the second screen: shrunk to it.
    std::unique_ptr<TForm> g(NewForm(QStringLiteral("FHuge"), QRect(2000, 50, 1700, 1200), poScreenCenter));
    g->AfterConstruction();
    Open(g.get());
    EXPECT_EQ(g->frameGeometry(), b);
}

TEST_F(TwoScreens, MonitorIndexAndRelativePositions)
{
    REQUIRE_TWO_SCREENS();
    TForm onA, onB, straddling;
    onA.setGeometry(100, 100, 400, 300);
    onB.setGeometry(2100, 50, 400, 300);
    straddling.setGeometry(1720, 100, 400, 300);
    EXPECT_EQ(GetFormMonitorIndex(&onA), 0);
    EXPECT_EQ(GetFormMonitorIndex(&onB), 1);
    EXPECT_EQ(GetFormMonitorIndex(&straddling), 0);
    EXPECT_EQ(GetFormMonitorIndex(nullptr), 0);
    EXPECT_EQ(ToMonitorRelative(&onA, 100, true), 100);
    EXPECT_EQ(ToMonitorRelative(&onB, 2100, true), 180);
    EXPECT_EQ(ToMonitorRelative(&onB, 50, false), 50);
}

TEST_F(TwoScreens, StraddlingActiveFormUsesItsOwnMonitor)
{
    REQUIRE_TWO_SCREENS();
    std::unique_ptr<TForm> main(NewForm(QStringLiteral("FMain"), QRect(1820, 100, 200, 300)));
    main->SetSetupKind(TFormSetupKind::None);
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get(), widgetkit::kStateWaitMs));
    // Evenly split: no monitor holds more than half; the form's own monitor is taken.
    EXPECT_EQ(GetTargetMonitor(), 0);
}

TEST_F(TwoScreens, StoredPlacementIsRestoredOnTheActiveFormsScreen)
{
    REQUIRE_TWO_SCREENS();
    auto main = ActiveFormOnB();
    TForm f(nullptr, QStringLiteral("FStored"));
    f.SetSetupKind(TFormSetupKind::None);
    f.setGeometry(0, 0, 500, 400);
    f.move(2100, 60);
    SaveFormPlacement(&f);
    EXPECT_EQ(UserModeReadInteger(QStringLiteral("FStored.Left"), -1), 180);

    TForm g(nullptr, QStringLiteral("FStored"));
    g.SetSetupKind(TFormSetupKind::None);
    g.resize(300, 300);
    LoadFormPlacement(&g);
    EXPECT_EQ(g.size(), QSize(500, 400));
    EXPECT_EQ(g.pos(), QPoint(2100, 60));

    // Values out of every screen: the window still ends on a screen.
    UserModeWriteInteger(QStringLiteral("FLost.Left"), 90000);
    UserModeWriteInteger(QStringLiteral("FLost.Top"), -70000);
    UserModeWriteInteger(QStringLiteral("FLost.Width"), 100000);
    TForm lost(nullptr, QStringLiteral("FLost"));
    lost.SetSetupKind(TFormSetupKind::None);
    lost.resize(300, 200);
    LoadFormPlacement(&lost);
    EXPECT_TRUE(OnSomeWorkArea(&lost) || lost.x() == 1920) << lost.x() << "," << lost.y();
    EXPECT_GE(lost.y(), 0);
}

#include "test_formlook.moc"
