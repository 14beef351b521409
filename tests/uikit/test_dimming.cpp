// Tests of dimming the main window behind dialogs, parking stay-on-top forms, message bubbles.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <cmath>
#include <stdexcept>

#include "editcontrols/dccombobox.h"
#include "editcontrols/messagewindow.h"
#include "platform/seams.h"
#include "uikit/dimming.h"
#include "uikit/flatbutton.h"
#include "uikit/formbase.h"
#include "editcontrols/messagebubble.h"
#include "support/waits.h"
#include "support/xdisplay.h"

namespace {

// Both ends are included and the sign of the step sets the direction: Steps(118, 8, -10) gives
// 118, 108 and so on down to 8. The step must not be 0, or the loop would not end.
QList<int> Steps(int from, int to, int step)
{
    QList<int> out;
    for (int v = from; step > 0 ? v <= to : v >= to; v += step)
        out.append(v);
    return out;
}

// Records a window's opacity when it hides.
struct HideWatch : QObject {
    // Borrowed from the caller; the list must outlive the watch.
    QList<int>* out;
    HideWatch(QWidget* w, QList<int>* o) : out(o) { w->installEventFilter(this); }
    // Opacity runs from 0 to 1 and is scaled to 0 to 255, rounded so that it compares with whole
    // steps. Returning false lets the hide go its normal way.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Hide)
            out->append(int(std::lround(static_cast<QWidget*>(o)->windowOpacity() * 255)));
        return false;
    }
};

// Fixture with a main form registered for the whole application and a hook in place of the fade's
// waits, so that the tests can read the opacity step by step.
class Dimming : public ::testing::Test {
protected:
    TForm main{nullptr, QStringLiteral("Main")};
    QList<int> alphas;   // the overlay's opacity at each wait, then after the fade
    void SetUp() override
    {
        main.SetSetupKind(TFormSetupKind::None);
        main.setGeometry(100, 100, 400, 300);
        main.show();
        SetApplicationMainForm(&main);
        // The fade calls this instead of sleeping. Each call must ask for 5 ms and notes the
        // opacity reached so far.
        SetSleepHook([this](int ms) {
            EXPECT_EQ(ms, 5);
            Record();
        });
    }
    void TearDown() override
    {
        // Nested shows are counted, so one hide may not be enough. The loop runs while the main
        // form is still registered; after that the global pointer is cleared, because the form is
        // a member and dies with the fixture.
        while (DimmedCount() > 0)
            HideDimmedForm();
        SetApplicationMainForm(nullptr);
        SetModalFormHook({});
        qunsetenv("SSH_CONNECTION");
    }
    void Record()
    {
        // With no visible overlay nothing is added, so an empty list means that no fade was seen.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TDimmedForm*>(w) && w->isVisible())
                alphas.append(int(std::lround(w->windowOpacity() * 255)));
    }
    // The values after each step: what the next wait or the end sees.
    QList<int> Faded()
    {
        // Each wait comes before its step, so the first value is the state before the fade and is
        // dropped, and the value after the last step is read here. Waits that saw 0, 10 up to 120
        // plus a final 130 give 10 to 130.
        Record();
        QList<int> out = alphas.mid(1);
        alphas.clear();
        return out;
    }
    static int Overlays()
    {
        int n = 0;
        // Hidden overlays count too, so a result of 0 proves that the overlay was destroyed and
        // not merely hidden.
        for (QWidget* w : QApplication::topLevelWidgets())
            n += qobject_cast<TDimmedForm*>(w) != nullptr;
        return n;
    }
};

} // namespace

TEST_F(Dimming, NestedShowsAndHides)
{
    ShowDimmedForm(1);
    // The second show only raises the count: there is one overlay, and the list below holds a
    // single fade of 13 steps.
    ShowDimmedForm(1);
    EXPECT_EQ(DimmedCount(), 2);
    EXPECT_EQ(Overlays(), 1);
    TDimmedForm* overlay = DimmedForm();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->geometry(), main.frameGeometry());
    EXPECT_EQ(overlay->parentWidget(), &main);
    EXPECT_TRUE(overlay->HP->isVisibleTo(overlay));
    EXPECT_EQ(Faded(), Steps(10, 130, 10));

    // The first hide lowers the count from 2 to 1. The overlay stays, and no wait is recorded.
    HideDimmedForm();
    EXPECT_EQ(DimmedForm(), overlay);
    EXPECT_TRUE(alphas.isEmpty());
    // The last step is seen when the overlay hides.
    HideWatch watch(overlay, &alphas);
    HideDimmedForm();
    EXPECT_EQ(alphas.mid(1), Steps(118, 8, -10));
    EXPECT_EQ(DimmedForm(), nullptr);
    EXPECT_EQ(Overlays(), 0);
    // One hide too many must leave the count at 0 and not make it negative.
    HideDimmedForm();
    EXPECT_EQ(DimmedCount(), 0);
}

// The window manager moves and resizes the main form while a dialog holds the input: the
// overlay, the nested one as the one of a modal dialog, follows it and covers it whole.
TEST_F(Dimming, OverlayFollowsTheMovedAndResizedMainForm)
{
    // The overlay has to match the main form with its window frame, and the panel has to fill the
    // overlay. A null overlay counts as not covering.
    const auto covers = [this](TDimmedForm* overlay) {
        return overlay && overlay->geometry() == main.frameGeometry() && overlay->HP->geometry() == overlay->rect();
    };
    // the main form where the window manager put it, then the overlay as its events left it
    const auto moveAndResize = [this, &covers](TDimmedForm* overlay) {
        const QPoint to = main.pos() + QPoint(150, 60);
        main.move(to);
        // A window manager may carry out a move later, so the test first waits for the form to
        // report its new place. Processing events then lets the overlay react before it is
        // measured.
        ASSERT_TRUE(QTest::qWaitFor([&] { return main.pos() == to; }, widgetkit::kStateWaitMs));
        QApplication::processEvents();
        EXPECT_TRUE(covers(overlay)) << "moved";
        const QSize size = main.size() + QSize(120, 80);
        main.resize(size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return main.size() == size; }, widgetkit::kStateWaitMs));
        QApplication::processEvents();
        EXPECT_TRUE(covers(overlay)) << "resized";
    };

    ShowDimmedForm(1);
    ASSERT_TRUE(covers(DimmedForm()));
    moveAndResize(DimmedForm());
    // Removes the nested overlay, so the search in the hook below can only find the one made for
    // the modal dialog.
    HideDimmedForm();

    TForm dialog(nullptr, QStringLiteral("Dlg"));
    dialog.SetSetupKind(TFormSetupKind::None);
    // The hook runs in place of the dialog's own loop, and the value it returns becomes the result
    // of ShowModalDimmed. That makes it the moment at which the overlay can be examined.
    SetModalFormHook([&](TForm*) -> std::optional<int> {
        TDimmedForm* overlay = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* o = qobject_cast<TDimmedForm*>(w))
                overlay = o;
        moveAndResize(overlay);
        return 1;
    });
    EXPECT_EQ(ShowModalDimmed(&dialog, 1), 1);
}

TEST_F(Dimming, KindZeroHasNoPanelAndNoMainFormNoOverlay)
{
    ShowDimmedForm(0);
    ASSERT_NE(DimmedForm(), nullptr);
    EXPECT_FALSE(DimmedForm()->HP->isVisibleTo(DimmedForm()));
    HideDimmedForm();
    SetApplicationMainForm(nullptr);
    ShowDimmedForm(1);
    // Without a main form there is nothing to cover, but the show is still counted, so it needs
    // its matching hide.
    EXPECT_EQ(DimmedCount(), 1);
    EXPECT_EQ(DimmedForm(), nullptr);
    HideDimmedForm();
    EXPECT_EQ(DimmedCount(), 0);
}

TEST_F(Dimming, ModalDialogOverATemporaryOverlay)
{
    TForm dialog(nullptr, QStringLiteral("Dlg"));
    dialog.SetSetupKind(TFormSetupKind::None);
    // Starts at -1, a value no count can have, so a hook that never ran would be noticed.
    int overlaysDuringDialog = -1;
    SetModalFormHook([&](TForm*) -> std::optional<int> {
        overlaysDuringDialog = Overlays();
        return 6;
    });
    EXPECT_EQ(ShowModalDimmed(&dialog, 1), 6);
    EXPECT_EQ(overlaysDuringDialog, 1);
    EXPECT_EQ(Overlays(), 0);
    EXPECT_EQ(DimmedCount(), 0);

    SetModalFormHook([](TForm*) -> std::optional<int> { throw std::runtime_error("dialog failed"); });
    // The exception must reach the caller, and the temporary overlay must be removed on that way
    // out as well.
    EXPECT_THROW(ShowModalDimmed(&dialog, 1), std::runtime_error);
    EXPECT_EQ(Overlays(), 0);
}

TEST_F(Dimming, RemoteUseShowsNoOverlay)
{
    // sshd sets this variable for remote sessions. While it is set, a show is not even counted,
    // unlike the case without a main form, where the count rises to 1. TearDown removes the
    // variable again.
    qputenv("SSH_CONNECTION", "10.0.0.1 5000 10.0.0.2 22");
    ShowDimmedForm(1);
    EXPECT_EQ(DimmedCount(), 0);
    EXPECT_EQ(Overlays(), 0);
    HideDimmedForm();
    EXPECT_EQ(DimmedCount(), 0);

    TForm dialog(nullptr, QStringLiteral("Dlg"));
    dialog.SetSetupKind(TFormSetupKind::None);
    // Counts the runs of the dialog, which must still appear once although nothing is dimmed.
    int shown = 0;
    SetModalFormHook([&](TForm*) -> std::optional<int> {
        ++shown;
        EXPECT_EQ(Overlays(), 0);
        return 7;
    });
    EXPECT_EQ(ShowModalDimmed(&dialog, 1), 7);
    EXPECT_EQ(shown, 1);
}

// On a real X display a half-transparent overlay shows only with a compositor;
// without one it would black the main form out, so none is shown.
TEST(DimmingOnX, OverlayOnlyWhereACompositorShowsIt)
{
    testsupport::XServer server;
    if (server.display.isEmpty())
        GTEST_SKIP() << "Xvfb is needed for a display without a compositor";
    struct Case {
        QStringList args;
        const char* overlays;
        const char* dimmed;
    };
    // The same program runs twice, and only the run with "claim" is expected to show an overlay.
    // Both must end with nothing left over.
    for (const Case& c : {Case{{}, "overlays 0", "dimmed 0"}, Case{{"claim"}, "overlays 1", "dimmed 1"}}) {
        testsupport::Peer peer(server.display, QStringLiteral("dimpeer"), c.args);
        const std::string what = c.args.join(' ').toStdString();
        EXPECT_EQ(peer.WaitFor("overlays").toStdString(), c.overlays) << what;
        EXPECT_EQ(peer.WaitFor("dimmed").toStdString(), c.dimmed) << what;
        EXPECT_EQ(peer.WaitFor("after").toStdString(), "after 0 0") << what;
    }
}

namespace {
// Counts the calls of FormShow, so the parking test can prove that a form coming back is not
// treated as newly shown.
class CountingForm : public TForm {
public:
    using TForm::TForm;
    int shows = 0;
protected:
    void FormShow() override { ++shows; }
};

std::unique_ptr<TForm> NewForm(const QString& name, const QRect& geometry, bool onTop)
{
    // The result is always a CountingForm behind a TForm pointer, which is what makes the
    // static_cast in the parking test valid.
    auto f = std::make_unique<CountingForm>(nullptr, name);
    f->SetSetupKind(TFormSetupKind::None);
    // The flag is set before show because changing window flags hides a widget that is already
    // visible.
    if (onTop)
        f->setWindowFlags(f->windowFlags() | Qt::WindowStaysOnTopHint);
    f->setGeometry(geometry);
    f->show();
    return f;
}

void Activate(QWidget* w)
{
    w->activateWindow();
    // Sets the active window inside the application at once, so the checks need not wait for a
    // window manager to answer the request above.
    QApplication::setActiveWindow(w);
}
}

TEST(FormParking, StayOnTopFormsParkAndComeBack)
{
    auto a = NewForm("A", QRect(10, 10, 200, 150), false);
    auto b = NewForm("B", QRect(300, 10, 200, 150), false);
    auto top1 = NewForm("Top1", QRect(50, 300, 180, 120), true);
    auto top2 = NewForm("Top2", QRect(400, 300, 160, 110), true);
    auto* counting = static_cast<CountingForm*>(top1.get());
    // Taken after NewForm has shown the form, so only further calls would change the number.
    const int showsBefore = counting->shows;
    Activate(a.get());
    ASSERT_EQ(QApplication::activeWindow(), a.get());
    QWidget popup(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    popup.show();
    {
        // The constructor hides the visible stay-on-top forms, and the destructor at the end of
        // the block shows them again. The popup stays on top as well but must remain visible.
        TFormRestore restore;
        EXPECT_FALSE(top1->isVisible());
        EXPECT_FALSE(top2->isVisible());
        EXPECT_TRUE(popup.isVisible());
        // Another form is made active while the first two are parked; leaving the block must bring
        // back A, the one active at the start.
        Activate(b.get());
    }
    EXPECT_TRUE(top1->isVisible());
    EXPECT_TRUE(top2->isVisible());
    EXPECT_EQ(top1->geometry(), QRect(50, 300, 180, 120));
    EXPECT_EQ(top2->geometry(), QRect(400, 300, 160, 110));
    EXPECT_EQ(counting->shows, showsBefore);
    EXPECT_EQ(QApplication::activeWindow(), a.get());

    // With both forms hidden there is nothing to park, so the guard must not touch activation and
    // B stays active.
    top1->hide();
    top2->hide();
    Activate(a.get());
    {
        TFormRestore restore;
        Activate(b.get());
    }
    EXPECT_EQ(QApplication::activeWindow(), b.get());
}

TEST(MessageBubble, CutTagPositionAndOneBubble)
{
    QWidget host;
    host.setGeometry(200, 150, 300, 200);
    auto* control = new QWidget(&host);
    control->setGeometry(20, 30, 200, 100);
    host.show();
    const QRect rect(10, 20, 100, 15);
    const QPoint anchor = control->mapToGlobal(QPoint(10, 20));

    ShowMessageBubble(QString(300, QChar('a')), control, rect);
    TI_MessageWindow* bubble = MessageBubble();
    ASSERT_NE(bubble, nullptr);
    // Of 300 characters 200 are kept, followed by the dots and the tag. The 50 characters further
    // down stay as they are and get neither.
    EXPECT_EQ(bubble->Text(), QString(200, QChar('a')) + "..." + "/ow{50}");
    EXPECT_TRUE(bubble->isVisible());
    EXPECT_TRUE(bubble->AutoHide());
    EXPECT_EQ(bubble->HideDelay(), 4000);
    EXPECT_EQ(bubble->Shape(), 2);
    // at the rectangle's left edge, moved left as far as the screen asks
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The top is the rectangle's lower edge, its height being 15. QRect::right() is the last pixel
    // inside, so right() + 1 - width is the furthest left edge that keeps the bubble on the
    // screen.
    EXPECT_EQ(bubble->geometry().topLeft(),
              QPoint(std::min(anchor.x(), screen.right() + 1 - bubble->width()), anchor.y() + 15));

    // The last argument puts the bubble above the rectangle, with its lower edge reaching 4 pixels
    // past the rectangle's top.
    ShowMessageBubble(QString(50, QChar('b')), control, rect, {}, nullptr, 1);
    // Fetched again, since the earlier pointer may belong to a bubble that this call has replaced.
    bubble = MessageBubble();
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->Text(), QString(50, QChar('b')));
    EXPECT_EQ(bubble->geometry().top(), anchor.y() - bubble->height() + 4);
    int bubbles = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        bubbles += qobject_cast<TI_MessageWindow*>(w) != nullptr;
    EXPECT_EQ(bubbles, 1);

    // A provider's text is shown instead.
    int context = 5;
    // The provider receives the context pointer unchanged and reads 5 from it, so "x" must not
    // appear.
    ShowMessageBubble("x", control, rect, [](void* c, QWidget*) { return QString::number(*static_cast<int*>(c)); },
                      &context);
    ASSERT_NE(MessageBubble(), nullptr);
    EXPECT_EQ(MessageBubble()->Text(), QStringLiteral("5"));

    ShowMessageBubble(QString(1 << 20, QChar('z')), control, rect);
    // The bubble belongs to its control: deleting the control must take it away, and the hide that
    // follows must cope with no bubble being there.
    delete control;
    EXPECT_EQ(MessageBubble(), nullptr);
    HideMessageBubble();
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<TI_MessageWindow*>(w) && w->isVisible());
}

// The bubble of a search box (an edit with its own error balloon) closes after
// its time; it stays on the screen of its window and leaves a button below the
// box free when there is room above.
TEST(MessageBubble, ClosesAfterItsTimeAndStaysOnTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case { const char* name; QPoint hostAt; bool buttonBelow; bool above; };
    // The second window starts 40 pixels above the screen's bottom and its box ends at 27, leaving
    // 13 pixels below, too few for the bubble. The third starts 120 pixels from the right edge
    // while its box reaches to 160, so the bubble has to move left.
    const Case cases[] = {
        {"room below", screen.topLeft() + QPoint(40, 40), false, false},
        {"at the screen's bottom", QPoint(screen.left() + 40, screen.bottom() + 1 - 40), false, true},
        {"at the screen's right edge", QPoint(screen.right() + 1 - 120, screen.top() + 40), false, false},
        {"a button below, room above", screen.topLeft() + QPoint(40, 200), true, true},
    };
    for (const Case& c : cases) {
        QWidget host;
        host.setGeometry(QRect(c.hostAt, QSize(300, 60)));
        auto* box = new TDCComboBox(&host);
        box->setGeometry(10, 5, 150, 22);
        auto* button = new TFlatButton(&host);
        // Stands 5 pixels below the box, which ends at 27, so a bubble placed below the box would
        // cover it.
        button->setGeometry(10, 32, 120, 24);
        button->setVisible(c.buttonBelow);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, widgetkit::kStateWaitMs));
        const QRect boxOnScreen(box->mapToGlobal(QPoint(0, 0)), box->size());

        SetMessageBubbleShowTime(150);
        ShowMessageBubble("31 Einträge gefunden.", box, box->rect());
        // A guarded pointer, because the bubble may be deleted when its time is up; it then reads
        // null instead of dangling.
        QPointer<TI_MessageWindow> bubble = MessageBubble();
        ASSERT_TRUE(bubble) << c.name;
        EXPECT_EQ(bubble->HideDelay(), 150) << c.name;
        EXPECT_TRUE(bubble->isVisible()) << c.name;
        const QRect r = bubble->geometry();
        EXPECT_TRUE(screen.contains(r)) << c.name;
        EXPECT_EQ(r.bottom() < boxOnScreen.bottom(), c.above) << c.name;
        if (c.buttonBelow)
            EXPECT_FALSE(r.intersects(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()))) << c.name;
        // Waits up to 200 times 10 ms, about 2 s, for a bubble due to close after 150 ms, and
        // stops as soon as it is hidden or deleted.
        for (int i = 0; i < 200 && bubble && bubble->isVisible(); ++i)
            QTest::qWait(10);
        EXPECT_TRUE(!bubble || !bubble->isVisible()) << c.name;
        // Zero brings back the default of 4000 ms, which the first bubble test relies on.
        SetMessageBubbleShowTime(0);
        EXPECT_EQ(MessageBubbleShowTime(), 4000);
        HideMessageBubble();
    }
}
