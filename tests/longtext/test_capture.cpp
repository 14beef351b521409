// Screen capture: the capture form over fake screens, the "Fotoapparat"
// dialog, and one real grab on an X server of its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMimeData>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTextDocument>
#include <QTimer>
#include <functional>
#include <optional>

#include "foundation/htmllabel.h"
#include "foundation/messagebox.h"
#include "foundation/usermode.h"
#include "l2files.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/capture/capturedlg.h"
#include "longtext/capture/capturerect.h"
#include "longtext/capture/grabsource.h"
#include "longtext/editor/defaulteditor.h"
#include "longtext/pictures/ipicture.h"
#include "longtext/storage/l2body.h"
#include "platform/seams.h"
#include "platform/soundplayer.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"
#include "uikit/flatbutton.h"
#include "uikit/formbase.h"
#include "uikit/oxmenu.h"
#include "uikit/transparentcheckbox.h"
#include "uikit/wavesound.h"

using namespace widgetkit;

namespace {

// Pixels are compared for exact equality, with no tolerance. The outline's red equals the left
// screen's colour, so a test of the dashes has to draw over blue.
const QColor kRed(255, 0, 0), kBlue(0, 0, 255), kWhite(255, 255, 255);

// Screens of one colour each; `empty` makes every grab give nothing (Wayland).
struct FakeScreens : TGrabSource {
    // Grab() looks up a screen's colour by its index in rects, so both lists need the same length.
    QList<QRect> rects;
    QList<QColor> colors;
    bool empty = false;
    int grabs = 0;
    QList<QRect> Screens() override { return rects; }
    QImage Grab(int index) override
    {
        ++grabs;
        if (empty)
            return {};
        QImage image(rects.at(index).size(), QImage::Format_RGB32);
        image.fill(colors.at(index));
        return image;
    }
};

// A red screen left of a blue primary one.
void TwoScreens(FakeScreens& s)
{
    // Together the screens span x from -1280 to 1919, which is 3200 x 1080. The negative origin
    // makes form and screen coordinates differ: client x is screen x + 1280. The left screen is 56
    // rows shorter, which leaves a strip no screen covers.
    s.rects = {QRect(-1280, 0, 1280, 1024), QRect(0, 0, 1920, 1080)};
    s.colors = {kRed, kBlue};
}

void OneScreen(FakeScreens& s)
{
    s.rects = {QRect(0, 0, 1920, 1080)};
    s.colors = {kBlue};
}

// The seams of a capture: fake screens, recorded sleeps and message boxes,
// modal forms answered by `act` (the capture form by default: Esc).
class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The seams are global and point into this fixture, so TearDown has to take every one of
        // them back before the fixture is destroyed.
        SetGrabSource(&screens);
        SetSleepHook([this](int ms) { sleeps << ms; });
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            messages << r.text;
            return TMessageBoxAnswer{};
        });
        // A returned value stands for the form's result without a modal run; nullopt lets the real
        // one happen. The name is noted before act runs, so a form whose act throws is recorded
        // too.
        SetModalFormHook([this](TForm* form) -> std::optional<int> {
            shownForms << form->Name();
            if (!act)
                return mrCancel;
            return act(form);
        });
        // A marker: a test that still finds this text knows that nothing was copied to the
        // clipboard.
        QApplication::clipboard()->setText(QStringLiteral("vorher"));
    }
    void TearDown() override
    {
        SetModalFormHook({});
        SetMessageBoxHook({});
        SetSleepHook({});
        SetGrabSource(nullptr);
    }

    // Shows the capture form, drags from `from` to `to` in client coordinates
    // and answers the form's result; the screen rectangle is kept.
    std::function<std::optional<int>(TForm*)> Dragging(QPoint from, QPoint to)
    {
        // The points are captured by value because the function runs long after Dragging() has
        // returned. Any form other than the capture form is answered with mrCancel.
        return [this, from, to](TForm* f) -> std::optional<int> {
            auto* form = qobject_cast<TCaptureRectForm*>(f);
            if (!form)
                return mrCancel;
            EXPECT_EQ(ShownCaptureForm(), form);
            // The hook replaces the modal run, so the form has to be shown here before it can take
            // mouse events.
            ShowOffscreen(form);
            MousePress(form, from);
            MouseMove(form, to);
            MouseRelease(form, to);
            // Rectangle and result are read while the form still exists; the tests check the
            // rectangle after CaptureScreenRect has returned.
            screenRect = form->ScreenRect();
            const int result = form->ModalResult();
            form->hide();
            return result;
        };
    }

    FakeScreens screens;
    QList<int> sleeps;
    QStringList messages, shownForms;
    std::function<std::optional<int>(TForm*)> act;
    QRect screenRect;
};

bool AllOf(const QImage& image, QColor color)
{
    // Without the null check an empty image would pass, as 0 matching pixels equal 0 x 0.
    return !image.isNull() && CountColor(image, image.rect(), color) == image.width() * image.height();
}

// ---- the capture form ----

TEST_F(CaptureTest, FormFreezesTheWholeVirtualDesktop)
{
    TwoScreens(screens);
    std::unique_ptr<TCaptureRectForm> form(CreateForm<TCaptureRectForm>());
    // The union of both screens: 1280 + 1920 wide and as high as the taller one.
    EXPECT_EQ(form->Desktop(), QRect(-1280, 0, 3200, 1080));
    EXPECT_EQ(form->geometry(), QRect(-1280, 0, 3200, 1080));
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form->cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(form->Timer1()->objectName(), QStringLiteral("Timer1"));
    EXPECT_EQ(form->Timer1()->interval(), 100);
    EXPECT_TRUE(form->Timer1()->isActive());
    // Phase and pixel count are free functions, not members of the form, so this also expects a
    // new form to reset what earlier forms left behind.
    EXPECT_EQ(DashPhase(), 128);
    EXPECT_EQ(DashPixelCount(), 0);
    // The OR is 0 only if all four coordinates are 0.
    EXPECT_EQ(form->StartX() | form->StartY() | form->EndX() | form->EndY(), 0);

    const QImage& desktop = form->DesktopPicture();
    ASSERT_EQ(desktop.size(), QSize(3200, 1080));
    EXPECT_EQ(PixelAt(desktop, {0, 0}), kRed);
    // The last pixel of the left screen; the next column, 1280, already belongs to the primary
    // one.
    EXPECT_EQ(PixelAt(desktop, {1279, 1023}), kRed);
    EXPECT_EQ(PixelAt(desktop, {1280, 0}), kBlue);
    EXPECT_EQ(PixelAt(desktop, {3199, 1079}), kBlue);
    EXPECT_EQ(PixelAt(desktop, {100, 1050}), QColor(Qt::black));   // below the smaller screen

    // The form shows the frozen picture.
    form->Timer1()->stop();
    // With the timer stopped, no tick can draw dashes into the picture that is about to be
    // checked.
    ShowOffscreen(form.get());
    const QImage shown = Render(form.get());
    EXPECT_EQ(PixelAt(shown, {640, 500}), kRed);
    EXPECT_EQ(PixelAt(shown, {2000, 500}), kBlue);
}

TEST_F(CaptureTest, ScaledScreenGivesDevicePixels)
{
    screens.rects = {QRect(0, 0, 100, 50)};
    screens.colors = {kBlue};
    struct Scaled : FakeScreens {
        QImage Grab(int) override
        {
            // Twice the 100 x 50 of the screen's rectangle, as a screen at scale 2 delivers it.
            QImage image(200, 100, QImage::Format_RGB32);
            image.fill(Qt::green);
            image.setDevicePixelRatio(2.0);
            return image;
        }
    } scaled;
    scaled.rects = screens.rects;
    // This source is a local of the test, so nothing may grab after the body ends; TearDown then
    // clears the pointer.
    SetGrabSource(&scaled);
    const TDesktopPicture desktop = GrabDesktop();
    // The desktop rectangle stays in logical units while the picture keeps all device pixels, with
    // Ratio linking the two: 100 x 2.0 = 200.
    EXPECT_EQ(desktop.Desktop, QRect(0, 0, 100, 50));
    EXPECT_EQ(desktop.Ratio, 2.0);
    EXPECT_EQ(desktop.Picture.size(), QSize(200, 100));
    EXPECT_TRUE(AllOf(desktop.Picture, QColor(Qt::green)));
}

TEST_F(CaptureTest, DraggedRectangleIsTakenFromTheScreenUnderIt)
{
    TwoScreens(screens);
    act = Dragging({100, 10}, {140, 40});
    // The arguments are, in order, whether to minimise the program's windows, whether to copy the
    // result to the clipboard, and the wait in milliseconds.
    const QImage taken = CaptureScreenRect(false, false, 0);
    EXPECT_EQ(shownForms, QStringList{QStringLiteral("CaptureRectForm")});
    // The size is the difference of the two points, 140 - 100 by 40 - 10, so the end point itself
    // is not included.
    EXPECT_EQ(taken.size(), QSize(40, 30));
    EXPECT_TRUE(AllOf(taken, kRed));
    // Back in screen coordinates, client x 100 is 100 - 1280 = -1180.
    EXPECT_EQ(screenRect, QRect(-1180, 10, 40, 30));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("vorher"));   // not to the clipboard
    EXPECT_EQ(ShownCaptureForm(), nullptr);

    // Across both screens, and to the clipboard.
    act = Dragging({1270, 100}, {1290, 110});
    // The drag covers client x 1270 to 1289 and the screens meet at 1280, so columns 0 to 9 are
    // red and 10 to 19 blue.
    const QImage across = CaptureScreenRect(false, true, 0);
    ASSERT_EQ(across.size(), QSize(20, 10));
    EXPECT_EQ(PixelAt(across, {9, 5}), kRed);
    EXPECT_EQ(PixelAt(across, {10, 5}), kBlue);
    // Both sides are converted because the clipboard may hand the image back in another pixel
    // format.
    EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
              across.convertToFormat(QImage::Format_RGB32));
}

TEST_F(CaptureTest, OnlyADragToTheLowerRightTakesAnything)
{
    TwoScreens(screens);
    QList<int> results;
    act = [&](TForm* f) -> std::optional<int> {
        auto* form = static_cast<TCaptureRectForm*>(f);
        ShowOffscreen(form);
        // Each pair has a width or height that is zero or negative, so the form must stay open
        // with result 0 and accept the next try.
        const struct { QPoint from, to; } drags[] = {
            {{140, 40}, {100, 10}},   // lower right to upper left
            {{100, 40}, {140, 10}},   // lower left to upper right
            {{100, 10}, {140, 10}},   // no height
            {{50, 50}, {50, 50}},     // a click
        };
        for (const auto& d : drags) {
            MousePress(form, d.from);
            MouseMove(form, d.to);
            MouseRelease(form, d.to);
            results << form->ModalResult();
            EXPECT_TRUE(form->isVisible());
        }
        // A right click must not end the form either; only the Esc after it does.
        MouseClick(form, {60, 60}, Qt::RightButton);
        results << form->ModalResult();
        KeyClick(form, Qt::Key_Escape);
        results << form->ModalResult();
        form->hide();
        return form->ModalResult();
    };
    // The clipboard is asked for here, so the unchanged text below shows that a cancelled capture
    // leaves it alone.
    EXPECT_TRUE(CaptureScreenRect(false, true, 0).isNull());
    // Four drags and the right click give 0, then Esc gives mrCancel.
    EXPECT_EQ(results, (QList<int>{0, 0, 0, 0, 0, mrCancel}));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("vorher"));
}

// The outline walks the edges; each pixel shifts the mask one bit on, red at 32, 64, 128.
TEST_F(CaptureTest, OutlineDashesMoveWithTheTimer)
{
    TwoScreens(screens);
    std::unique_ptr<TCaptureRectForm> form(CreateForm<TCaptureRectForm>());
    // From here the phase changes only through the direct calls of Timer1Timer(), which makes the
    // patterns predictable.
    form->Timer1()->stop();
    ShowOffscreen(form.get());
    // Over the blue screen, so both colours of the dashes show.
    const QPoint from(1400, 100), to(1500, 200);
    MousePress(form.get(), from);
    MouseMove(form.get(), to);
    // The button is still down: press and move alone must already draw the outline, before any
    // tick.
    ASSERT_TRUE(form->OutlineShown());

    // The walk's first eight pixels; on the form the top left corner shows
    // the last pixel of the walk (the left edge going up), the rest as walked.
    auto firstEight = [&] {
        // Returns the colours of walk positions 0 to 7 as letters and checks on the way that the
        // form really shows them. Any colour other than red or white becomes '?' and fails the
        // comparison.
        const QImage shown = Render(form.get());
        QString pattern;
        for (int x = 0; x < 8; ++x) {
            const QColor c(form->OutlineColors().at(x));
            pattern += c == kRed ? u'R' : c == kWhite ? u'W' : u'?';
            // Position 0 is left out because the left edge ends on the same pixel and paints over
            // it; the check after the loop covers that corner.
            if (x > 0)
                EXPECT_EQ(PixelAt(shown, from + QPoint(x, 0)), c) << x;
        }
        EXPECT_EQ(PixelAt(shown, from), QColor(form->OutlineColors().last()));
        return pattern;
    };
    // The mask moves on before a pixel is coloured: from 128 it wraps to 1, then 2, 4, 8 and 16
    // are white too, and 32, 64 and 128 are red.
    EXPECT_EQ(firstEight(), QStringLiteral("WWWWWRRR"));   // phase 128
    // Both ends count, so an edge from 1400 to 1500 has 101 pixels, and each corner appears in two
    // edges.
    EXPECT_EQ(form->OutlineColors().size(), 4 * 101);
    EXPECT_EQ(DashPixelCount(), 4 * 101);

    QList<int> phases;
    form->Timer1Timer();
    phases << DashPhase();
    // Starting at 32 the mask runs 64, 128 (red), 1 to 16 (white), 32 (red). That is the former
    // pattern moved two pixels along the walk.
    EXPECT_EQ(firstEight(), QStringLiteral("RRWWWWWR"));   // phase 32
    for (int i = 0; i < 3; ++i) {
        form->Timer1Timer();
        phases << DashPhase();
    }
    // Each tick takes the phase two bits down, and 2 wraps round to 128, so the pattern repeats
    // after four ticks.
    EXPECT_EQ(phases, (QList<int>{32, 8, 2, 128}));

    // The walk: right edge down from the top right corner, left edge up to the start.
    const QImage shown = Render(form.get());
    const QVector<QRgb>& colors = form->OutlineColors();
    // The walk stores the top edge at 0 to 100, the right at 101 to 201, the bottom at 202 to 302
    // and the left at 303 to 403. The middle of an edge is at offset 50 whichever way it is
    // walked.
    EXPECT_EQ(PixelAt(shown, {1500, 150}), QColor(colors.at(101 + 50)));
    EXPECT_EQ(PixelAt(shown, {1400, 150}), QColor(colors.at(3 * 101 + 50)));
    EXPECT_EQ(PixelAt(shown, {1450, 200}), QColor(colors.at(2 * 101 + 50)));

    // A new press erases the outline: the band shows the frozen picture again.
    MousePress(form.get(), {10, 10});
    EXPECT_FALSE(form->OutlineShown());
    const QImage erased = Render(form.get());
    // The area reaches one pixel beyond the outline on every side, x and y from 1399 and 99, so a
    // dash left on or next to any edge would lower the count.
    EXPECT_EQ(CountColor(erased, QRect(1399, 99, 103, 103), kBlue), 103 * 103);
}

// A real modal run: the timer ticks while the user waits; Esc ends it.
TEST_F(CaptureTest, TimerDrawsWhileTheFormWaits)
{
    TwoScreens(screens);
    QElapsedTimer waited;
    act = [&waited](TForm* form) -> std::optional<int> {
        // Esc once two ticks have drawn the (one-pixel) outline, at the latest after 20 s.
        auto* poll = new QTimer(form);
        // The poll timer is a child of the form and the form is the connection's context, so
        // neither can outlive it.
        QObject::connect(poll, &QTimer::timeout, form, [form, &waited] {
            // With nothing dragged all coordinates are 0, so each of the four edges is one pixel
            // and a tick draws 4; 8 therefore means two ticks. The time limit keeps a timer that
            // never fires from hanging the test.
            if (DashPixelCount() >= 8 || waited.elapsed() > 20000)
                KeyClick(form, Qt::Key_Escape);
        });
        waited.start();
        poll->start(20);
        // No answer from the hook, so the form runs its own modal loop, in which both timers can
        // fire.
        return std::nullopt;
    };
    EXPECT_TRUE(CaptureScreenRect(false, false, 0).isNull());
    EXPECT_GE(DashPixelCount(), 8);
    // Two ticks at 100 ms take about 200 ms; the lower bound allows for timer tolerance and for
    // waiting that began before waited was started.
    EXPECT_GE(waited.elapsed(), 150);
}

TEST_F(CaptureTest, ProgramWindowsAreMinimisedForTheCaptureAndRestored)
{
    TwoScreens(screens);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Programm"));
    ShowOffscreen(&window, QSize(200, 100));
    bool minimisedMeanwhile = false;
    act = [&](TForm*) -> std::optional<int> {
        // The window's state is sampled at the moment the form would appear, because by the end of
        // the call it must be back to normal.
        minimisedMeanwhile = window.isMinimized();
        throw std::runtime_error("Abbruch beim Anzeigen");
    };
    // The exception has to reach the caller, and the windows must be restored while it passes
    // through.
    EXPECT_THROW(CaptureScreenRect(true, false, 100), std::runtime_error);
    EXPECT_TRUE(minimisedMeanwhile);
    EXPECT_FALSE(window.isMinimized());   // restored after the error too
    // Only the wait before the grab took place, as the throw came before any drag.
    EXPECT_EQ(sleeps, QList<int>{100});

    act = Dragging({0, 0}, {10, 10});
    sleeps.clear();
    EXPECT_FALSE(CaptureScreenRect(false, false, 100).isNull());
    EXPECT_EQ(sleeps, (QList<int>{100, 100}));   // before the grab and after the drag
    EXPECT_FALSE(window.isMinimized());
}

TEST_F(CaptureTest, ScreenThatCannotBeReadIsReported)
{
    TwoScreens(screens);
    screens.empty = true;
    act = Dragging({0, 0}, {10, 10});
    EXPECT_TRUE(CaptureScreenRect(false, true, 0).isNull());
    // The failed grab is noticed before a form is created, so act never runs here.
    EXPECT_TRUE(shownForms.isEmpty());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first(), PrepareBoxText(CaptureNotPossibleText()));
    EXPECT_TRUE(messages.first().contains(QStringLiteral("Ein Bildschirmfoto ist hier nicht möglich.")));

    // No screens at all: nothing happens.
    screens.rects.clear();
    messages.clear();
    // The empty flag is still set, yet without screens no grab is tried and so no message appears.
    EXPECT_TRUE(CaptureScreenRect(true, true, 0).isNull());
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(shownForms.isEmpty());
}

// ---- the dialog ----

// Keeps what would be played.
struct RecordingPlayer : TSoundPlayer {
    // SetSoundPlayer takes ownership of the player, so the recording goes into a list of the
    // fixture, which must outlive the player.
    QList<QByteArray>* played;
    explicit RecordingPlayer(QList<QByteArray>* played) : played(played) {}
    bool Play(const QByteArray& wav) override
    {
        *played << wav;
        return true;
    }
    void Stop() override {}
    bool IsPlaying() const override { return false; }
};

class CaptureDialogTest : public CaptureTest {
protected:
    void SetUp() override
    {
        CaptureTest::SetUp();
        SetSoundPlayer(std::make_unique<RecordingPlayer>(&played));
        // Starts with no stored settings; a tick left by another test would otherwise start a
        // capture as soon as the dialog opens.
        testsupport::WriteFile(testsupport::ProgramFolder() + QStringLiteral("/UserMode.INI"), QByteArray());
    }
    void TearDown() override
    {
        // The player writes into played, so it goes before the fixture's members do.
        SetSoundPlayer(nullptr);
        CaptureTest::TearDown();
    }
    std::unique_ptr<TCaptureTheRectDlg> Open()
    {
        std::unique_ptr<TCaptureTheRectDlg> dlg(CreateForm<TCaptureTheRectDlg>());
        // Set before the dialog is shown, so that no shutter sound can be missed.
        dlg->Wave2->OnPlay = [this](QObject*) { ++shutterSounds; };
        dlg->setModal(true);
        // Shown without a modal run, so the test goes on and can send keys while the dialog is
        // open.
        ShowOffscreen(dlg.get());
        return dlg;
    }
    int shutterSounds = 0;
    QList<QByteArray> played;
};

TEST_F(CaptureDialogTest, LooksAsDesigned)
{
    OneScreen(screens);
    auto dlg = Open();
    EXPECT_EQ(dlg->Caption(), QStringLiteral("Fotoapparat"));
    EXPECT_EQ(dlg->size(), QSize(450, 297));
    EXPECT_EQ(dlg->minimumSize(), QSize(450, 200));
    EXPECT_EQ(dlg->HTMLabel1->DisplayText(), CaptureHelpText());
    EXPECT_TRUE(CaptureHelpText().contains(
        QStringLiteral("bei <FONT color=\"#FF0000\">gedrückter linker Maustaste</FONT> ein Rechteck")));
    EXPECT_EQ(dlg->HTMLabel1->BorderWidth(), 10);
    EXPECT_TRUE(dlg->HTMLabel1->isVisible());
    EXPECT_GT(dlg->HTMLabel1->height(), 60);   // sized to its text
    EXPECT_EQ(dlg->HideProgram->Caption(), QStringLiteral("Tramvik verstecken"));
    EXPECT_TRUE(dlg->HideProgram->Checked());
    EXPECT_EQ(dlg->NoDialog->Caption(), QStringLiteral("Dieses Fenster nicht zeigen"));
    EXPECT_FALSE(dlg->NoDialog->Checked());
    EXPECT_EQ(dlg->FCancel->toolTip(), QStringLiteral("ESC"));
    EXPECT_FALSE(dlg->FCancel->Glyph().isNull());
    EXPECT_EQ(dlg->FGO->Caption(), QStringLiteral("&Auslösen"));
    EXPECT_EQ(dlg->FGO->toolTip(), QStringLiteral("F5"));
    EXPECT_EQ(dlg->fok->Caption(), QStringLiteral("&Fertig"));
    EXPECT_EQ(dlg->fok->toolTip(), QStringLiteral("F3"));
    for (TWave* wave : {dlg->Wave1, dlg->Wave2})
        EXPECT_TRUE(wave->WaveData().Data().startsWith("RIFF"));
    EXPECT_NE(dlg->Wave1->WaveData().Data(), dlg->Wave2->WaveData().Data());
    // The whole list is compared: the opening sound was played once and the shutter sound not at
    // all.
    EXPECT_EQ(played, QList<QByteArray>{dlg->Wave1->WaveData().Data()});   // on opening
    EXPECT_EQ(dlg->ScrollBox1->palette().color(QPalette::Window), QColor(Qt::white));
}

TEST_F(CaptureDialogTest, FertigOnlyAfterACapture)
{
    OneScreen(screens);
    auto dlg = Open();
    EXPECT_FALSE(dlg->fok->isEnabled());
    // The key goes to a button inside the dialog, so this also covers shortcuts pressed while a
    // child has the focus.
    KeyClick(dlg->FGO, Qt::Key_F3);
    EXPECT_EQ(dlg->ModalResult(), mrNone);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("vorher"));
    EXPECT_TRUE(shownForms.isEmpty());
}

TEST_F(CaptureDialogTest, OneScreenAlwaysMinimisesAndF5F3PutThePictureOnTheClipboard)
{
    OneScreen(screens);
    auto dlg = Open();
    EXPECT_FALSE(dlg->HideProgram->isEnabled());
    dlg->HideProgram->SetChecked(false);   // cannot matter with one screen
    bool minimised = false;
    auto drag = Dragging({200, 100}, {1400, 700});
    // Wraps the drag to note the dialog's state while the capture form is up; afterwards the
    // dialog is restored and the moment has passed.
    act = [&](TForm* form) {
        minimised = dlg->isMinimized();
        return drag(form);
    };
    KeyClick(dlg.get(), Qt::Key_F5);
    EXPECT_TRUE(minimised);
    EXPECT_FALSE(dlg->isMinimized());
    EXPECT_EQ(sleeps, (QList<int>{100, 100}));
    // 1400 - 200 by 700 - 100, at full size although the dialog itself is far smaller.
    ASSERT_EQ(dlg->Picture().size(), QSize(1200, 600));
    EXPECT_TRUE(dlg->Image1->isVisible());
    EXPECT_EQ(dlg->Image1->size(), QSize(1200, 600));
    EXPECT_FALSE(dlg->HTMLabel1->isVisible());
    EXPECT_TRUE(dlg->fok->isEnabled());
    EXPECT_EQ(shutterSounds, 1);
    EXPECT_EQ(played.last(), dlg->Wave2->WaveData().Data());

    KeyClick(dlg->FGO, Qt::Key_F3);
    EXPECT_EQ(dlg->ModalResult(), mrOk);
    EXPECT_FALSE(dlg->isVisible());
    const QImage onClipboard = QApplication::clipboard()->image();
    EXPECT_EQ(onClipboard.size(), QSize(1200, 600));
    EXPECT_TRUE(AllOf(onClipboard.convertToFormat(QImage::Format_RGB32), kBlue));
    // The default passed is the opposite of the expected value, so the check passes only if
    // closing really stored the setting.
    EXPECT_FALSE(UserModeReadBool(QStringLiteral("ScreenCapture.FirstDlgHide"), true));
}

TEST_F(CaptureDialogTest, TwoScreensMinimiseOnlyWhenTicked)
{
    TwoScreens(screens);
    auto dlg = Open();
    EXPECT_TRUE(dlg->HideProgram->isEnabled());
    // Optional, so that a capture form that never appeared does not pass for "not minimised".
    std::optional<bool> minimised;
    auto drag = Dragging({10, 10}, {30, 30});
    act = [&](TForm* form) {
        minimised = dlg->isMinimized();
        return drag(form);
    };
    dlg->HideProgram->SetChecked(false);
    dlg->FGO->Click();
    EXPECT_EQ(minimised, std::optional<bool>(false));
    dlg->HideProgram->SetChecked(true);
    dlg->FGO->Click();
    EXPECT_EQ(minimised, std::optional<bool>(true));
    EXPECT_FALSE(dlg->isMinimized());
    // One shutter sound for each of the two successful captures.
    EXPECT_EQ(shutterSounds, 2);
}

TEST_F(CaptureDialogTest, AnotherCaptureReplacesThePictureAndEscGivesNothingToOffer)
{
    OneScreen(screens);
    auto dlg = Open();
    act = Dragging({10, 10}, {50, 30});
    KeyClick(dlg.get(), Qt::Key_F5);
    EXPECT_EQ(dlg->Picture().size(), QSize(40, 20));
    act = nullptr;   // the capture form answers Esc
    KeyClick(dlg.get(), Qt::Key_F5);
    // A cancelled second capture discards the first picture as well, so Fertig is disabled again
    // and F3 has nothing to give.
    EXPECT_TRUE(dlg->Picture().isNull());
    EXPECT_FALSE(dlg->fok->isEnabled());
    EXPECT_TRUE(dlg->HTMLabel1->isVisible());
    KeyClick(dlg.get(), Qt::Key_F3);
    EXPECT_EQ(dlg->ModalResult(), mrNone);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("vorher"));
}

TEST_F(CaptureDialogTest, TickIsStoredOnEveryCloseAndStartsTheCaptureOnShowing)
{
    OneScreen(screens);
    {
        auto dlg = Open();
        EXPECT_TRUE(shownForms.isEmpty());
        dlg->NoDialog->SetChecked(true);
        // Esc cancels the dialog but must still store the tick.
        KeyClick(dlg.get(), Qt::Key_Escape);
        EXPECT_EQ(dlg->ModalResult(), mrCancel);
        EXPECT_FALSE(dlg->isVisible());
    }
    EXPECT_TRUE(UserModeReadBool(QStringLiteral("ScreenCapture.FirstDlgHide"), false));

    // Set before the dialog opens, because with the stored tick showing it is enough to start the
    // capture.
    act = Dragging({10, 10}, {50, 30});
    {
        auto dlg = Open();
        EXPECT_TRUE(dlg->NoDialog->Checked());
        // Lets whatever was queued while the dialog was being shown run before the result is
        // checked.
        ProcessEvents();
        EXPECT_EQ(shownForms, QStringList{QStringLiteral("CaptureRectForm")});
        EXPECT_EQ(dlg->Picture().size(), QSize(40, 20));
        dlg->NoDialog->SetChecked(false);
        dlg->FCancel->Click();
        EXPECT_EQ(dlg->ModalResult(), mrCancel);
    }
    EXPECT_FALSE(UserModeReadBool(QStringLiteral("ScreenCapture.FirstDlgHide"), true));
}

TEST_F(CaptureDialogTest, EmptyGrabTellsTheUserAndOffersNothing)
{
    TwoScreens(screens);
    screens.empty = true;
    auto dlg = Open();
    dlg->FGO->Click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().contains(QStringLiteral("Die Arbeitsumgebung gibt den Bildschirminhalt nicht frei.")));
    EXPECT_FALSE(dlg->fok->isEnabled());
    EXPECT_TRUE(shownForms.isEmpty());
    EXPECT_EQ(shutterSounds, 0);
}

TEST_F(CaptureDialogTest, LargePictureScrollsByDragging)
{
    OneScreen(screens);
    auto dlg = Open();
    // 1000 x 800 exceeds the 450 x 297 dialog in both directions, so both scroll bars have room to
    // move.
    act = Dragging({0, 0}, {1000, 800});
    dlg->FGO->Click();
    ProcessEvents();
    TCaptureImage* image = dlg->Image1;
    MouseMove(image, {300, 300});
    EXPECT_EQ(image->cursor().shape(), Qt::PointingHandCursor);
    QScrollBar* h = dlg->ScrollBox1->horizontalScrollBar();
    QScrollBar* v = dlg->ScrollBox1->verticalScrollBar();
    h->setValue(100);
    v->setValue(100);
    MousePress(image, {300, 300});
    MouseMove(image, {250, 260});
    // The picture follows the pointer: moving it 50 left and 40 up scrolls 50 right and 40 down,
    // from 100 to 150 and 140.
    EXPECT_EQ(h->value(), 150);
    EXPECT_EQ(v->value(), 140);
    MouseRelease(image, {250, 260});

    // A picture that fits keeps the normal cursor.
    act = Dragging({0, 0}, {40, 20});
    dlg->FGO->Click();
    ProcessEvents();
    MouseMove(image, {10, 10});
    EXPECT_NE(image->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(CaptureDialogTest, ShowCaptureDialogAnswersOneOnlyForFertig)
{
    OneScreen(screens);
    act = [](TForm* form) -> std::optional<int> {
        EXPECT_TRUE(qobject_cast<TCaptureTheRectDlg*>(form));
        return mrOk;
    };
    EXPECT_EQ(ShowCaptureDialog(nullptr), mrOk);
    act = [](TForm*) -> std::optional<int> { return mrAbort; };
    // Any result other than mrOk is reported as mrCancel, here shown with mrAbort.
    EXPECT_EQ(ShowCaptureDialog(nullptr), mrCancel);
    EXPECT_EQ(shownForms, (QStringList{QStringLiteral("CaptureTheRectDlg"), QStringLiteral("CaptureTheRectDlg")}));
}

// The editor's "Bild vom Bildschirm holen" runs the dialog: F5 takes 1200 x 600,
// F3 puts it on the clipboard, and the editor pastes it at full size.
TEST_F(CaptureDialogTest, EditorMenuItemPastesTheCaptureAtFullSize)
{
    RegisterLongTextEditors();
    InitRVActions();
    OneScreen(screens);
    testsupport::TempFolder tmp;
    QString name = WriteLongText(tmp.file(QStringLiteral("a.RVF")), QString(), {"0", "", "0"});
    auto drag = Dragging({100, 100}, {1300, 700});
    EditFile(name, [&](TDefaultLongTextEditor* e) {
        // Replaces the fixture's hook because two forms are nested here: the dialog, and the
        // capture form that F5 opens from within it. Both arrive at this one function, which
        // passes the inner one on to the drag.
        SetModalFormHook([&](TForm* f) -> std::optional<int> {
            shownForms << f->Name();
            auto* dlg = qobject_cast<TCaptureTheRectDlg*>(f);
            if (!dlg)
                return drag(f);
            dlg->setModal(true);
            ShowOffscreen(dlg);
            KeyClick(dlg, Qt::Key_F5);
            // Works only because F5 returns after the capture is complete; Fertig is disabled
            // until there is a picture.
            KeyClick(dlg, Qt::Key_F3);
            const int result = dlg->ModalResult();
            dlg->hide();
            return result;
        });
        ASSERT_TRUE(e->MNU_CAPTURE);
        EXPECT_TRUE(e->MNU_CAPTURE->isEnabled());
        EXPECT_FALSE(e->RV->isReadOnly());
        e->MNU_CAPTURE->trigger();
        EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
        // The hook refers to locals of this test and must not stay behind for the forms of later
        // code.
        SetModalFormHook({});
        QTextDocument* doc = e->RV->document();
        const QList<TL2Picture> pictures = DocumentPictures(doc);
        ASSERT_EQ(pictures.size(), 1);
        // Measures the stored picture bytes rather than the displayed size, so a picture scaled
        // down on pasting would be caught.
        EXPECT_EQ(PictureBytesSize(PictureBytes(doc, pictures[0].Name)), QSize(1200, 600));
        // Keeps the editor from treating the pasted picture as an unsaved change when it closes.
        doc->setModified(false);
    });
    // The closed window goes now, not during a later test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The dialog comes first since its name is noted before F5 opens the capture form inside it.
    EXPECT_EQ(shownForms, (QStringList{QStringLiteral("CaptureTheRectDlg"), QStringLiteral("CaptureRectForm")}));
}

// ---- a real grab ----

// The picture a real X server shows, taken through the capture form under
// the xcb platform; the dragged rectangle must equal the window pixel for pixel.
TEST(CaptureOnX, GrabsAWindowPixelForPixel)
{
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "xvfb-run and Xvfb are needed for a real screen grab (package xvfb)";
    const QString out = testsupport::OutputFolder();
    // Removes the result of an earlier run, which could otherwise pass for a fresh grab.
    QFile::remove(out + QStringLiteral("/capture-xcb-grab.png"));
    QString said;
    for (int attempt = 0; attempt < 2; ++attempt) {
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Only the child process gets the xcb platform; the tests in this process keep their own.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        run.setProcessEnvironment(env);
        // With -a, xvfb-run looks for a free display number itself. The helper receives the output
        // folder, where the two pictures are read from below.
        run.start(xvfbRun, {"-a", "-s", "-screen 0 640x480x24 -nolisten tcp",
                            testsupport::HelperProgram(QStringLiteral("capturepeer")), out});
        ASSERT_TRUE(run.waitForStarted(5000));
        run.waitForFinished(45000);
        said = QString::fromUtf8(run.readAllStandardOutput() + run.readAllStandardError());
        // This word in the output means the helper got as far as showing its window, so a later
        // failure is a real one and is not tried again.
        if (said.contains(QStringLiteral("shown ")))
            break;   // the server came up (a second try only for a display taken meanwhile)
    }
    ASSERT_TRUE(said.contains(QStringLiteral("taken 160 120"))) << said.toStdString();
    const QImage grab(out + QStringLiteral("/capture-xcb-grab.png"));
    const QImage window(out + QStringLiteral("/capture-xcb-window.png"));
    ASSERT_EQ(grab.size(), QSize(160, 120));
    ASSERT_EQ(window.size(), QSize(160, 120));
    // One common format without alpha, so that only the colours can make two pixels differ.
    const QImage a = grab.convertToFormat(QImage::Format_RGB32), b = window.convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    // Counting the differences tells in the failure message whether a few pixels or the whole
    // picture went wrong.
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            differing += a.pixel(x, y) != b.pixel(x, y);
    EXPECT_EQ(differing, 0) << "see " << out.toStdString() << "/capture-xcb-*.png";
}

} // namespace
