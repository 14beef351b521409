// Tests of the flat controls: buttons by keys and clicks, groups, colours, check boxes, edits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QAction>
#include <QTest>
#include <QTimer>
#include <QFile>
#include <QVBoxLayout>
#include <QWindow>

#include "support/testsupport.h"
#include "support/widgetkit.h"
#include "support/waits.h"
#include "uikit/flatbutton.h"
#include "uikit/flatcontrols.h"
#include "uikit/formbase.h"
#include "uikit/skins.h"
#include "uikit/transparentcheckbox.h"

using namespace widgetkit;

namespace {
// A shown, active dialog with three tab-stop flat buttons and what a test adds.
struct Dialog {
    // The form owns the buttons as their parent, so the array holds plain pointers that are valid
    // only as long as the form. The constructor leaves the form hidden, which lets a test add
    // controls before calling Show.
    std::unique_ptr<TForm> form;
    TFlatButton* b[3];

    Dialog()
    {
        form = std::make_unique<TForm>(nullptr, QStringLiteral("FDlg"));
        form->SetSetupKind(TFormSetupKind::None);
        form->resize(400, 300);
        for (int i = 0; i < 3; ++i) {
            b[i] = new TFlatButton(form.get());
            b[i]->setObjectName(QStringLiteral("Btn%1").arg(i));
            b[i]->SetCaption(QStringLiteral("Knopf %1").arg(i));
            // The buttons stand side by side at x = 10, 100 and 190, each 80 wide. They do not
            // overlap, so a mouse position belongs to one button only.
            b[i]->setGeometry(10 + i * 90, 10, 80, 25);
            b[i]->SetTabStop(true);
        }
    }
    void Show()
    {
        ShowOffscreen(form.get());
        form->activateWindow();
        // A failed ASSERT leaves only this helper, not the calling test, which goes on with an
        // inactive window. The same holds for Focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), widgetkit::kStateWaitMs));
    }
    void Focus(QWidget* w)
    {
        // A widget gets the real focus only in an active window, so Show must come before Focus.
        w->setFocus();
        ProcessEvents();
        ASSERT_TRUE(w->hasFocus());
    }
};
}

TEST(FlatButtonKeys, EnterAndShiftEnterWrapRoundTheTabStops)
{
    // Enter moves forward and Shift+Enter back over the tab stops, wrapping at both ends. The
    // button without a tab stop and the disabled edit were created after b[2], so they would come
    // next if they were not skipped.
    Dialog d;
    auto* noStop = new TFlatButton(d.form.get());
    noStop->SetTabStop(false);
    noStop->setGeometry(10, 50, 80, 25);
    auto* edit = new QLineEdit(d.form.get());
    edit->setGeometry(10, 90, 80, 20);
    edit->setEnabled(false);                        // cannot take the focus
    d.Show();
    d.Focus(d.b[2]);
    KeyClick(d.b[2], Qt::Key_Return);
    EXPECT_TRUE(d.b[0]->hasFocus());
    KeyClick(d.b[0], Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_TRUE(d.b[2]->hasFocus());
    // Key_Enter is the key of the number pad and must act like Key_Return.
    KeyClick(d.b[2], Qt::Key_Enter, Qt::ShiftModifier);
    EXPECT_TRUE(d.b[1]->hasFocus());
}

// A dialog worked by keyboard alone: Tab reaches a flat button and a flat check
// box as they are made (no tab stop set), Space presses the one and checks the other.
TEST(FlatButtonKeys, TabReachesFlatButtonAndCheckBoxSpacePressesThem)
{
    TForm form(nullptr, QStringLiteral("FKeys"));
    form.SetSetupKind(TFormSetupKind::None);
    auto* layout = new QVBoxLayout(&form);
    auto* edit = new QLineEdit(&form);
    auto* button = new TFlatButton(&form);
    button->SetCaption(QStringLiteral("Knopf"));
    button->setMinimumHeight(25);
    auto* check = new TFlatCheckBox(&form);
    check->SetCaption(QStringLiteral("Kästchen"));
    // Without explicit tab stops, Qt's tab order follows the order in which the widgets were made:
    // edit, button, check box.
    for (QWidget* w : std::initializer_list<QWidget*>{edit, button, check})
        layout->addWidget(w);
    int clicks = 0;
    button->OnClick = [&](QObject*) { ++clicks; };
    ShowOffscreen(&form, QSize(200, 120));
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form, widgetkit::kStateWaitMs));
    edit->setFocus();
    ProcessEvents();
    // The keys go to the window and not to a widget, so Qt passes them to whatever has the focus.
    // Each step therefore also depends on the move before it.
    QWindow* window = form.windowHandle();
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_TRUE(button->hasFocus());
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_EQ(clicks, 1);
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_TRUE(check->hasFocus());
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_TRUE(check->Checked());
    // Two steps back lead from the check box over the button to the edit.
    QTest::keyClick(window, Qt::Key_Tab, Qt::ShiftModifier);
    QTest::keyClick(window, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(edit->hasFocus());
}

TEST(FlatButtonKeys, OnSelectNextRedirectsOrRefusesTheMove)
{
    Dialog d;
    d.Show();
    d.Focus(d.b[0]);
    std::vector<int> codes;
    // Source and target arrive as references and accept as a flag, so a handler can replace the
    // target or refuse the move. Return is reported with code 13. Here the proposed target is
    // b[1], and the refusal leaves the focus on b[0].
    d.b[0]->OnSelectNext = [&](QWidget*& src, QWidget*& dst, quint16 code, bool& accept) {
        codes.push_back(code);
        if (code == 13) {
            EXPECT_EQ(src, d.b[0]);
            EXPECT_EQ(dst, d.b[1]);
            accept = false;
        }
    };
    KeyClick(d.b[0], Qt::Key_Return);
    EXPECT_TRUE(d.b[0]->hasFocus());
    EXPECT_EQ(codes, std::vector<int> { 13 });

    // Writing another widget into the target sends the focus to b[2], past the proposed b[1].
    d.b[0]->OnSelectNext = [&](QWidget*&, QWidget*& dst, quint16 code, bool&) {
        if (code == 13)
            dst = d.b[2];
    };
    KeyClick(d.b[0], Qt::Key_Return);
    EXPECT_TRUE(d.b[2]->hasFocus());
}

TEST(FlatButtonKeys, BackspaceMovesBackAndReportsCodeEightOnceMore)
{
    Dialog d;
    d.Show();
    d.Focus(d.b[1]);
    // Each call is recorded as whether a source was given, and the code. Backspace makes two
    // calls: the first with a source, for the move to b[0], and a second with code 8 and a null
    // source.
    std::vector<std::tuple<bool, int>> calls;
    d.b[1]->OnSelectNext = [&](QWidget*& src, QWidget*&, quint16 code, bool&) {
        calls.emplace_back(src != nullptr, code);
    };
    KeyClick(d.b[1], Qt::Key_Backspace);
    EXPECT_TRUE(d.b[0]->hasFocus());
    EXPECT_EQ(calls, (std::vector<std::tuple<bool, int>> { { true, 8 }, { false, 8 } }));
}

TEST(FlatButtonKeys, ArrowsUpDownAndLetters)
{
    Dialog d;
    d.Show();
    d.Focus(d.b[1]);
    std::vector<bool> leftRight;
    // The flag is false for the left arrow and true for the right one. With this handler assigned,
    // the arrows report and the focus stays.
    d.b[1]->OnLeftRightKeyPressed = [&](QObject*, bool right) { leftRight.push_back(right); };
    KeyClick(d.b[1], Qt::Key_Left);
    KeyClick(d.b[1], Qt::Key_Right);
    EXPECT_TRUE(d.b[1]->hasFocus());
    EXPECT_EQ(leftRight, (std::vector<bool> { false, true }));

    std::vector<int> selectCodes;
    // Up arrives here with code 38. Down must not arrive, because OnDown has already refused it,
    // so the list holds a single entry.
    d.b[1]->OnSelectNext = [&](QWidget*&, QWidget*&, quint16 code, bool&) { selectCodes.push_back(code); };
    int downs = 0;
    d.b[1]->OnDown = [&](QObject*, bool& accept) { ++downs; accept = false; };
    KeyClick(d.b[1], Qt::Key_Up);     // only OnDown assigned: nothing special
    KeyClick(d.b[1], Qt::Key_Down);   // OnDown refuses: consumed
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(selectCodes, std::vector<int> { 38 });

    std::vector<int> alpha;
    d.b[1]->OnAlpha = [&](QObject*, quint16 key) { alpha.push_back(key); };
    KeyClick(d.b[1], Qt::Key_A);
    KeyClick(d.b[1], Qt::Key_7);
    // OnAlpha gets the key code, which for a letter is the capital: 0x41 for A and 0x37 for 7.
    // Neither key moves the focus.
    EXPECT_EQ(alpha, (std::vector<int> { 0x41, 0x37 }));
    EXPECT_TRUE(d.b[1]->hasFocus());
}

TEST(FlatButtonClick, OnBeforeClickCancelsAndModalResultGoesToTheForm)
{
    Dialog d;
    d.Show();
    int clicks = 0;
    // The result is set before the first click so that a cancelled click can be seen to hold back
    // both effects, OnClick and the form's result.
    d.b[0]->SetModalResult(mrOk);
    d.b[0]->OnClick = [&](QObject*) { ++clicks; };
    d.b[0]->OnBeforeClick = [&](QObject*, bool& clicked) { clicked = false; };
    MouseClick(d.b[0], QPoint(5, 5));
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(d.form->ModalResult(), mrNone);
    // With the handler removed, the same click at the same place goes through.
    d.b[0]->OnBeforeClick = nullptr;
    MouseClick(d.b[0], QPoint(5, 5));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(d.form->ModalResult(), mrOk);
    // Disabled or hidden buttons do not click.
    d.b[0]->setEnabled(false);
    // Click() is called from code here, so the button itself has to check its state; no mouse
    // handling filters the call first.
    d.b[0]->Click();
    // The button is enabled again before it is hidden, so that the second call is stopped by being
    // hidden alone.
    d.b[0]->setEnabled(true);
    d.b[0]->hide();
    d.b[0]->Click();
    EXPECT_EQ(clicks, 1);
}

TEST(FlatButtonClick, ReleaseOnTheRowBelowCountsTheColumnRightDoesNot)
{
    Dialog d;
    d.Show();
    int clicks = 0;
    d.b[0]->OnClick = [&](QObject*) { ++clicks; };
    // Points inside the button run from 0 to w - 1 and from 0 to h - 1. With an 80 by 25 button, a
    // release at y = 25 is one row below and still clicks, while one at x = 80 is one column to
    // the right and does not.
    const int w = d.b[0]->width(), h = d.b[0]->height();
    MousePress(d.b[0], QPoint(5, 5));
    EXPECT_EQ(d.b[0]->State(), bsDown);
    MouseRelease(d.b[0], QPoint(5, h));
    EXPECT_EQ(clicks, 1);
    MousePress(d.b[0], QPoint(5, 5));
    MouseRelease(d.b[0], QPoint(w, 5));
    EXPECT_EQ(clicks, 1);
    // The release that did not count must still bring the button up again.
    EXPECT_EQ(d.b[0]->State(), bsUp);
}

TEST(FlatButtonClick, ModalFormClosesWithTheButtonsResult)
{
    Dialog d;
    d.b[1]->SetModalResult(mrCancel);
    // ShowModal blocks, so the click is queued first and runs inside the modal loop. The button's
    // mrCancel becomes the form's result, which ends the loop and hides the form.
    QTimer::singleShot(0, [&] {
        d.form->activateWindow();
        MouseClick(d.b[1], QPoint(3, 3));
    });
    EXPECT_EQ(d.form->ShowModal(), mrCancel);
    EXPECT_FALSE(d.form->isVisible());
}

TEST(FlatButtonClick, EnterWithAResultSetByOnSelectNextClosesTheModalForm)
{
    Dialog d;
    // The button has no result of its own. The handler sets mrYes on the form while Return is
    // being handled, and that must be enough to close it.
    d.b[0]->OnSelectNext = [&](QWidget*&, QWidget*&, quint16 code, bool&) {
        if (code == 13)
            d.form->SetModalResult(mrYes);
    };
    QTimer::singleShot(0, [&] {
        d.b[0]->setFocus();
        KeyClick(d.b[0], Qt::Key_Return);
    });
    EXPECT_EQ(d.form->ShowModal(), mrYes);
}

TEST(FlatButtonProps, DisabledOneImageGlyphIsGreyAndLight)
{
    TFlatButton b;
    b.resize(40, 40);
    // A square image counts as one glyph, so there is no separate picture for the disabled state
    // and the button has to derive one.
    QImage glyph(16, 16, QImage::Format_RGB32);
    glyph.fill(Qt::white);   // the bottom-left pixel: transparent colour
    glyph.setPixel(8, 8, qRgb(0, 0, 0));
    b.SetGlyph(glyph);
    b.SetCaption(QString());
    b.setEnabled(false);
    ShowOffscreen(&b);
    const QImage img = Render(&b);
    // GlyphPos gives the glyph's top-left corner in the button, so adding (8, 8) finds the black
    // pixel set above. Black is drawn as the grey 89 when disabled.
    const QPoint at = b.GlyphPos() + QPoint(8, 8);
    EXPECT_EQ(PixelAt(img, at), QColor(89, 89, 89));
    EXPECT_EQ(b.State(), bsDisabled);
}

TEST(FlatButtonGroup, SpaceTogglesDownAtKeyDownAndClicksAtKeyUpAndTheGroupReleases)
{
    Dialog d;
    // Both buttons join group 1, which ties their down states together. AllowAllUp is set on the
    // first after that.
    d.b[0]->SetGroupIndex(1);
    d.b[1]->SetGroupIndex(1);
    d.b[0]->SetAllowAllUp(true);
    d.Show();
    d.Focus(d.b[0]);
    int clicks = 0;
    d.b[0]->OnClick = [&](QObject*) { ++clicks; };
    // Press and release are sent separately because they do different things: the press changes
    // Down, and OnClick follows only with the release.
    KeyPress(d.b[0], Qt::Key_Space);
    EXPECT_TRUE(d.b[0]->Down());
    EXPECT_EQ(clicks, 0);
    KeyRelease(d.b[0], Qt::Key_Space);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(d.b[0]->AllowAllUp());
    // The other button of the group goes down and releases the first; it also takes over AllowAllUp.
    MouseClick(d.b[1], QPoint(3, 3));
    EXPECT_TRUE(d.b[1]->Down());
    EXPECT_FALSE(d.b[0]->Down());
    // A button without a group is never down.
    d.b[2]->SetDown(true);
    EXPECT_FALSE(d.b[2]->Down());
}

TEST(FlatButtonProps, RoundGlyphAndMargin)
{
    TFlatButton b;
    b.resize(60, 30);
    // The rounding is kept within 0 to 100, so 150 becomes 100 and -5 becomes 0. Above 0 the
    // button has a region; at 0 the region and the widget's mask must be gone again.
    b.SetRound(150);
    EXPECT_EQ(b.Round(), 100);
    EXPECT_TRUE(b.HasRegion());
    b.SetRound(-5);
    EXPECT_EQ(b.Round(), 0);
    EXPECT_FALSE(b.HasRegion());
    EXPECT_TRUE(b.mask().isEmpty());

    // The number of images is taken from width and height: 48 / 16 = 3. A strip of 80 by 16 would
    // give 5, and that is treated as one image.
    QImage strip(48, 16, QImage::Format_RGB32);
    strip.fill(Qt::red);
    b.SetGlyph(strip);
    EXPECT_EQ(b.NumGlyphs(), 3);
    b.SetGlyph(QImage(80, 16, QImage::Format_RGB32));
    EXPECT_EQ(b.NumGlyphs(), 1);
    // A margin below -1 is raised to -1; 3 is taken as it is.
    b.SetMargin(-7);
    EXPECT_EQ(b.Margin(), -1);
    b.SetMargin(3);
    EXPECT_EQ(b.Margin(), 3);
}

TEST(FlatButtonProps, AdvancedColoursFollowTheParentsColour)
{
    TForm form;
    form.SetSetupKind(TFormSetupKind::None);
    auto* b = new TFlatButton(&form);
    // The button first gets a colour of its own. Turning on the advanced colours makes it follow
    // the parent again, which is why the form's colour replaces 0x102030.
    b->SetColor(0x102030);
    b->SetUseAdvColors(true);
    EXPECT_TRUE(b->ParentColor());
    form.SetColor(0x808080);
    ProcessEvents();
    EXPECT_EQ(b->Color(), 0x808080);
    // The expected values come from CalcAdvancedColor itself. The test therefore checks which
    // base, amount and direction the button uses, not the arithmetic of the function.
    EXPECT_EQ(b->ColorFocused(), CalcAdvancedColor(0x808080, 0, 10, TAdvColorKind::Lighten));
    EXPECT_EQ(b->ColorBorder(), CalcAdvancedColor(0x808080, 0, 50, TAdvColorKind::Darken));
    EXPECT_TRUE(b->ParentColor());
}

TEST(FlatControlsColours, ControlsWithParentColorFollowTheFormUntilGivenAColourOfTheirOwn)
{
    TForm form;
    form.SetSetupKind(TFormSetupKind::None);
    // The nested button takes its colour from the panel, not straight from the form, so the form's
    // colour has to pass through two levels.
    auto* panel = new TFlatPanel(&form);
    auto* inPanel = new TFlatButton(panel);
    auto* check = new TFlatCheckBox(&form);
    auto* edit = new TFlatEdit(&form);
    auto* ownEdit = new TFlatEdit(&form);
    // An own colour, set before the form's, must survive the change below.
    ownEdit->SetColorFlat(0x00FFFF);

    form.SetColor(0x405060);   // as a skin's "Form_Color" does
    ProcessEvents();
    EXPECT_EQ(panel->Color(), 0x405060);
    EXPECT_EQ(inPanel->Color(), 0x405060);
    EXPECT_EQ(check->Color(), 0x405060);
    EXPECT_EQ(edit->ColorFlat(), 0x405060);
    EXPECT_EQ(edit->CurrentColor(), 0x405060);
    EXPECT_EQ(ownEdit->ColorFlat(), 0x00FFFF);

    // A panel with a colour of its own keeps it and hands it to its children.
    panel->SetColor(0x102030);
    ProcessEvents();
    EXPECT_FALSE(panel->ParentColor());
    EXPECT_EQ(inPanel->Color(), 0x102030);
    // The panel no longer follows the form, so the new colour stops there and the button inside
    // keeps 0x102030. The edit sits on the form directly and takes it.
    form.SetColor(0x708090);
    ProcessEvents();
    EXPECT_EQ(panel->Color(), 0x102030);
    EXPECT_EQ(inPanel->Color(), 0x102030);
    EXPECT_EQ(edit->ColorFlat(), 0x708090);
    // Following again picks up the colour the form has now, 0x708090, without the form being set
    // anew, and passes it on to the button inside.
    panel->SetParentColor(true);
    ProcessEvents();
    EXPECT_EQ(panel->Color(), 0x708090);
    EXPECT_EQ(inPanel->Color(), 0x708090);

    // With advanced colours the edit derives its focused and border colours from the parent's.
    edit->SetUseAdvColors(true);
    form.SetColor(0x808080);
    ProcessEvents();
    EXPECT_EQ(edit->ColorFlat(), 0x808080);
    EXPECT_EQ(edit->ColorFocused(), CalcAdvancedColor(0x808080, 0, 10, TAdvColorKind::Lighten));
    EXPECT_EQ(edit->ColorBorder(), CalcAdvancedColor(0x808080, 0, 50, TAdvColorKind::Darken));
}

TEST(FlatButtonProps, TheStripsBottomLeftPixelIsTheTransparentColourOfEveryImage)
{
    TFlatButton b;
    b.resize(40, 40);
    // These colour numbers hold red in the lowest byte, so 0x0000FF is red, as the last check of
    // this test expects.
    b.SetColor(0x0000FF);
    // Two images: up on white, disabled on green with one white pixel.
    QImage strip(32, 16, QImage::Format_RGB32);
    strip.fill(Qt::white);
    // The second image covers x = 16 to 31, and its own bottom-left pixel is green. If each image
    // chose its transparent colour for itself, the green would vanish and the white pixel would be
    // drawn.
    for (int y = 0; y < 16; ++y)
        for (int x = 16; x < 32; ++x)
            strip.setPixel(x, y, qRgb(0, 255, 0));
    strip.setPixel(16 + 8, 8, qRgb(255, 255, 255));
    b.SetGlyph(strip);
    ASSERT_EQ(b.NumGlyphs(), 2);
    // Disabling selects the second image of the strip, so the render shows the green one.
    b.setEnabled(false);
    ShowOffscreen(&b);
    const QImage img = Render(&b);
    EXPECT_EQ(PixelAt(img, b.GlyphPos() + QPoint(3, 3)), QColor(0, 255, 0));
    EXPECT_EQ(PixelAt(img, b.GlyphPos() + QPoint(8, 8)), QColor(255, 0, 0));   // the fill shows through
}

TEST(FlatButtonHover, OnlyOneButtonIsHotAndLeavingUnHotsWithinTheTimer)
{
    Dialog d;
    d.Show();
    // The focus is parked on b[2], because a focused button stays hot and would spoil the checks
    // on the other two.
    d.Focus(d.b[2]);
    MouseEnter(d.b[0], QPoint(3, 3));
    EXPECT_TRUE(d.b[0]->MouseInControl());
    EXPECT_TRUE(TFlatButton::ClassTracker().TimerActive());
    // Entering b[1] un-hots b[0] at once, with no wait for the timer between the two calls.
    MouseLeave(d.b[0]);
    MouseEnter(d.b[1], QPoint(3, 3));
    EXPECT_FALSE(d.b[0]->MouseInControl());
    EXPECT_TRUE(d.b[1]->MouseInControl());
    MouseLeave(d.b[1]);
    // the tracker's next tick un-hots it and stops
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d.b[1]->MouseInControl() && !TFlatButton::ClassTracker().TimerActive(); },
                                widgetkit::kStateWaitMs));
    // A focused button stays hot past the tracker's next tick.
    MouseEnter(d.b[2], QPoint(3, 3));
    MouseLeave(d.b[2]);
    // Right after leaving, a button without the focus would still be hot too. Only after a tick of
    // the tracker does the check show that the focus keeps it hot.
    WaitTimersDue(100);
    EXPECT_TRUE(d.b[2]->MouseInControl());
}

TEST(FlatButtonMenu, PopupOpensAtTheBottomLeftCornerAfterOnClick)
{
    Dialog d;
    d.Show();
    QMenu menu;
    menu.addAction(QStringLiteral("Eintrag"));
    d.b[0]->SetPopupMenu(&menu);
    // This starts as true so that the test also fails if OnClick does not run at all.
    bool menuOpenAtClick = true;
    d.b[0]->OnClick = [&](QObject*) { menuOpenAtClick = menu.isVisible(); };
    MouseClick(d.b[0], QPoint(3, 3));
    ProcessEvents();
    EXPECT_FALSE(menuOpenAtClick);
    EXPECT_TRUE(menu.isVisible());
    // The menu's top-left corner lies at x = 0, y = height of the button, which is directly below
    // its left edge.
    EXPECT_EQ(menu.pos(), d.b[0]->mapToGlobal(QPoint(0, d.b[0]->height())));
    menu.hide();
}

TEST(FlatButtonKeys, AcceleratorClicks)
{
    Dialog d;
    d.b[2]->SetCaption(QStringLiteral("&Übernehmen"));
    d.Show();
    int clicks = 0;
    d.b[2]->OnClick = [&](QObject*) { ++clicks; };
    // The focus is on another button, so a click on b[2] can come only from its accelerator.
    d.Focus(d.b[0]);
    QTest::keyClick(d.form.get(), Qt::Key_Udiaeresis, Qt::AltModifier);
    // No caption marks Ä, so this key must do nothing and the count stays at 1.
    QTest::keyClick(d.form.get(), Qt::Key_Adiaeresis, Qt::AltModifier);
    EXPECT_EQ(clicks, 1);
    // "&&" is a plain "&", no accelerator.
    d.b[2]->SetCaption(QStringLiteral("Preise && Mengen"));
    QTest::keyClick(d.form.get(), Qt::Key_M, Qt::AltModifier);
    EXPECT_EQ(clicks, 1);
}

TEST(FlatCheckBox, ClickReleaseOutsideAndUnchangedValues)
{
    Dialog d;
    auto* c = new TFlatCheckBox(d.form.get());
    c->setGeometry(10, 60, 121, 17);
    c->SetCaption(QStringLiteral("Option"));
    d.Show();
    std::vector<std::string> events;
    // Both handlers write into one list, which fixes their order as well: OnClick comes before
    // OnCheckBoxState.
    c->OnClick = [&](QObject*) { events.push_back("click"); };
    c->OnCheckBoxState = [&](QObject*, bool v) { events.push_back(v ? "state1" : "state0"); };

    MousePress(c, QPoint(5, 5));
    // The box is 121 wide, so x = 300 is outside. Dragging off before the release gives the click
    // up, with neither a change nor an event.
    MouseMove(c, QPoint(300, 5));
    MouseRelease(c, QPoint(300, 5));
    EXPECT_FALSE(c->Checked());
    EXPECT_TRUE(events.empty());

    // The pointer enters and no leave follows in this test. When the box is no longer hot at the
    // end, that can come only from losing the focus.
    MouseEnter(c, QPoint(5, 5));
    MouseClick(c, QPoint(5, 5));
    EXPECT_TRUE(c->Checked());
    EXPECT_EQ(events, (std::vector<std::string> { "click", "state1" }));
    c->SetChecked(true);   // the same value fires nothing
    EXPECT_EQ(events.size(), 2u);
    KeyClick(c, Qt::Key_Space);
    EXPECT_FALSE(c->Checked());

    // Losing the focus while the pointer rests on it leaves it in the idle look.
    EXPECT_TRUE(c->Hot());
    d.Focus(d.b[0]);
    EXPECT_FALSE(c->Hot());
}

// A keyboard user sees which check box has the focus: Tab onto it draws a dotted mark round its
// caption (round the box when it has none), the next Tab takes the mark away again.
TEST(FlatCheckBox, TabShowsAFocusMarkRoundTheCaption)
{
    const struct Case {
        const char* what;
        QString caption;
        TCheckBoxLayout layout;
    } cases[] = {{"caption, box left", QStringLiteral("Drucken"), checkboxLeft},
                 {"caption, box right", QStringLiteral("Drucken"), checkboxRight},
                 {"no caption", QString(), checkboxLeft}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Dialog d;
        auto* c = new TFlatCheckBox(d.form.get());
        c->setGeometry(10, 60, 121, 17);
        c->SetCaption(k.caption);
        c->SetLayout(k.layout);
        // This button gives the second Tab somewhere to go after the check box.
        auto* after = new TFlatButton(d.form.get());
        after->setGeometry(10, 90, 80, 25);
        after->SetTabStop(true);
        d.Show();
        // b[2] was made just before the check box, so a single Tab leads from one to the other.
        d.Focus(d.b[2]);
        // The picture without focus is the base for both comparisons: the mark must add pixels to
        // it, and the next Tab must restore it exactly.
        const QImage idle = c->grab().toImage();
        KeyClick(d.b[2], Qt::Key_Tab);
        ASSERT_TRUE(c->hasFocus());
        const QImage focused = c->grab().toImage();
        // the box turns white with the focus; the mark lies outside it
        const QRect box = c->BoxRect();
        int marked = 0;
        // Pixels inside the box are left out, since its fill changes with the focus anyway and
        // would count as a mark even if none was drawn.
        for (int y = 0; y < idle.height(); ++y)
            for (int x = 0; x < idle.width(); ++x)
                if (!box.contains(x, y) && idle.pixel(x, y) != focused.pixel(x, y))
                    ++marked;
        EXPECT_GT(marked, 8);
        KeyClick(c, Qt::Key_Tab);
        ASSERT_TRUE(after->hasFocus());
        // The whole picture is compared here, box included, so the white fill must be gone along
        // with the mark.
        EXPECT_EQ(c->grab().toImage(), idle);
    }
}

TEST(FlatEdit, HeightFollowsTheFontAndOnlyOneEditLooksHot)
{
    Dialog d;
    auto* e1 = new TFlatEdit(d.form.get());
    auto* e2 = new TFlatEdit(d.form.get());
    e1->move(10, 100);
    e2->move(10, 130);
    // The height comes from the font: its metrics height plus 6 pixels, updated as soon as the
    // font is set.
    QFont f = e1->font();
    f.setPixelSize(20);
    e1->setFont(f);
    EXPECT_EQ(e1->height(), QFontMetrics(f).height() + 6);
    d.Show();
    d.Focus(e1);
    EXPECT_TRUE(e1->ShowsFocusedLook());
    // Hot and looking focused are two things. The pointer makes e2 hot, but while e1 has the
    // focus, e2 keeps its flat colour.
    MouseEnter(e2, QPoint(3, 3));
    EXPECT_TRUE(e2->Hot());
    EXPECT_FALSE(e2->ShowsFocusedLook());
    EXPECT_EQ(e2->CurrentColor(), e2->ColorFlat());
    d.Focus(d.b[0]);
    EXPECT_TRUE(e2->ShowsFocusedLook());   // hot, and no flat edit has the focus
    // An own flat colour ends following the parent.
    e2->SetColorFlat(0x00FFFF);
    EXPECT_FALSE(e2->ParentColor());
}

TEST(FlatSpeedButton, RoundGrowsOnceTransparencyAndNoFocus)
{
    Dialog d;
    auto* s = new TFlatSpeedButton(d.form.get());
    s->setGeometry(10, 60, 25, 25);
    // Red is the normal fill and blue the focused one, so the pixel checks below can tell which
    // was painted, if either.
    s->SetColor(tcolor::clRed);
    s->SetColorFocused(tcolor::clBlue);
    s->SetModalResult(mrYes);
    d.Show();
    // Rounding enlarges the button from 25 to 26 pixels. Setting the same value again must not
    // enlarge it further.
    s->SetRound(4);
    EXPECT_EQ(s->size(), QSize(26, 26));
    s->SetRound(4);
    EXPECT_EQ(s->size(), QSize(26, 26));
    s->SetRound(0);

    s->SetTransparentMode(tmNotFocused);
    const QPoint mid(12, 12);
    // Not hot: no fill of its own (the window background shows).
    EXPECT_NE(PixelAt(Render(s), mid), QColor(0, 0, 255));
    EXPECT_NE(PixelAt(Render(s), mid), QColor(255, 0, 0));
    // A speed button does not take the focus, so the pointer alone brings up the focused colour.
    // In this mode it is also what makes the button fill itself.
    MouseEnter(s, QPoint(3, 3));
    EXPECT_EQ(PixelAt(Render(s), mid), QColor(0, 0, 255));

    // The click has to deliver its result to the form and still leave the focus where it was.
    d.Focus(d.b[0]);
    MouseClick(s, QPoint(5, 5));
    EXPECT_TRUE(d.b[0]->hasFocus());
    EXPECT_EQ(d.form->ModalResult(), mrYes);
}

TEST(FlatSpeedButton, LinkedActionGivesCaptionStateGlyphAndRunsWithoutOnClick)
{
    Dialog d;
    QPixmap pix(16, 16);
    pix.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap goes into the icon. The red square
        // covers 4 to 11 in both directions and leaves a transparent rim.
        QPainter p(&pix);
        p.fillRect(4, 4, 8, 8, Qt::red);
    }
    QAction action(QIcon(pix), QStringLiteral("&Neu"));
    int runs = 0;
    QObject::connect(&action, &QAction::triggered, [&] { ++runs; });
    auto* s = new TFlatSpeedButton(d.form.get());
    s->setGeometry(10, 60, 25, 25);
    s->SetAction(&action);
    d.Show();
    EXPECT_EQ(s->Caption(), QStringLiteral("&Neu"));
    ASSERT_EQ(s->Glyph().size(), QSize(16, 16));
    // The transparent rim of the icon arrives as magenta. (0, 15) is the bottom-left pixel, the
    // one a flat button takes as the glyph's transparent colour, so the rim is not drawn.
    EXPECT_EQ(s->Glyph().pixelColor(0, 15), QColor(255, 0, 255));
    EXPECT_EQ(s->Glyph().pixelColor(8, 8), QColor(255, 0, 0));

    // Without an OnClick the click triggers the action.
    MouseClick(s, QPoint(5, 5));
    EXPECT_EQ(runs, 1);
    int clicks = 0;
    // Once OnClick is assigned it replaces the action: clicks goes to 1 and runs stays at 1.
    s->OnClick = [&](QObject*) { ++clicks; };
    MouseClick(s, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(runs, 1);

    // The link stays live after SetAction, so later changes of the action's state and text reach
    // the button.
    action.setEnabled(false);
    EXPECT_FALSE(s->isEnabled());
    action.setText(QStringLiteral("Anders"));
    EXPECT_EQ(s->Caption(), QStringLiteral("Anders"));
    // A glyph of its own is kept.
    EXPECT_EQ(s->Glyph().pixelColor(8, 8), QColor(255, 0, 0));
}

TEST(TransparentCheckBox, GreyCycleClicksAndStateWithoutClick)
{
    TForm form;
    form.SetSetupKind(TFormSetupKind::None);
    auto* c = new TsCheckBox(&form);
    c->SetCaption(QStringLiteral("Grau"));
    c->SetAllowGrayed(true);
    EXPECT_EQ(c->VerticalAlignment(), TsCheckBox::vaCenter);
    EXPECT_EQ(c->size(), QSize(98, 20));
    ShowOffscreen(&form, QSize(200, 100));
    int clicks = 0;
    c->OnClick = [&](QObject*) { ++clicks; };
    std::vector<TsCheckBox::TCheckBoxState> states;
    for (int i = 0; i < 3; ++i) {
        // The box starts unchecked. With grey allowed, a click goes to grey, then to checked, then
        // back to unchecked, so three clicks complete the round.
        MouseClick(c, QPoint(5, 10));
        states.push_back(c->State());
    }
    EXPECT_EQ(states, (std::vector<TsCheckBox::TCheckBoxState> { TsCheckBox::cbGrayed, TsCheckBox::cbChecked,
                                                                   TsCheckBox::cbUnchecked }));
    EXPECT_EQ(clicks, 3);
    // Setting the state from code changes it without OnClick, so the count stays at 3.
    c->SetChecked(true);
    EXPECT_EQ(c->State(), TsCheckBox::cbChecked);
    EXPECT_EQ(clicks, 3);

    MousePress(c, QPoint(5, 10));
    // At 98 pixels wide the box ends well before x = 150. Moving off releases the pressed look
    // while the button is still held, and the later release neither clicks nor changes the state.
    MouseMove(c, QPoint(150, 10));
    EXPECT_FALSE(c->Pressed());
    MouseRelease(c, QPoint(150, 10));
    EXPECT_TRUE(c->Checked());
    EXPECT_EQ(clicks, 3);
}

TEST(TransparentCheckBox, AutoSizeKeepsTheRightEdgeAndTransparentRecaptures)
{
    TForm form;
    form.SetSetupKind(TFormSetupKind::None);
    auto* c = new TsCheckBox(&form);
    c->SetAlignment(TsCheckBox::taRightJustify);
    c->setGeometry(100, 10, 60, 20);
    c->SetAutoSize(true);
    // The right edge is at 100 + 60 = 160. The longer caption has to grow the control to the left,
    // so x shrinks as the width increases.
    const int right = c->x() + c->width();
    c->SetCaption(QStringLiteral("Eine deutlich längere Beschriftung"));
    EXPECT_EQ(c->x() + c->width(), right);
    EXPECT_GT(c->width(), 60);

    auto* t = new TsCheckBox(&form);
    t->setGeometry(10, 50, 98, 20);
    t->SetTransparentMode(TsCheckBox::tmTransparent);
    ShowOffscreen(&form, QSize(400, 100));
    (void)Render(t);
    // Showing the form may already have painted the control, so only a lower bound can be given.
    // The later checks compare with this count.
    const int before = t->CaptureCount();
    EXPECT_GE(before, 1);
    (void)Render(t);
    // A repaint at the same place uses the background already captured.
    EXPECT_EQ(t->CaptureCount(), before);
    // After a move the background behind the control is another one, so the next paint captures
    // again, exactly once.
    t->move(10, 70);
    (void)Render(t);
    EXPECT_EQ(t->CaptureCount(), before + 1);
}

// Whatever was set while the form was hidden, the first paint after showing holds
// the box with its frame and, when checked, the check mark.
TEST(TransparentCheckBox, FirstPaintShowsBoxAndState)
{
    // Each case changes the hidden control in its own way. Caption and check mark come in both
    // orders, because neither setter may undo what the other prepared for the first paint.
    struct Case {
        const char* name;
        std::function<void(TsCheckBox*)> whileHidden;
        bool checked;
    };
    const std::vector<Case> cases{
        {"caption", [](TsCheckBox* c) { c->SetCaption(QStringLiteral("Diesen Text drucken")); }, false},
        {"caption, then checked",
         [](TsCheckBox* c) {
             c->SetCaption(QStringLiteral("Merken"));
             c->SetChecked(true);
         },
         true},
        {"checked, then caption",
         [](TsCheckBox* c) {
             c->SetChecked(true);
             c->SetCaption(QStringLiteral("PDF(Anhang)"));
         },
         true},
        {"word wrap",
         [](TsCheckBox* c) {
             c->SetCaption(QStringLiteral("Lesebestätigung"));
             c->SetWordWrap(true);
         },
         false},
    };
    const QColor frame = ToQColor(tcolor::clBtnShadow);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TForm form;
        form.SetSetupKind(TFormSetupKind::None);
        auto* c = new TsCheckBox(&form);
        c->setGeometry(10, 10, 160, 20);
        k.whileHidden(c);
        ShowOffscreen(&form, QSize(200, 60));
        const QImage shown = Shown(c);
        ASSERT_FALSE(shown.isNull());
        const QRect box = c->BoxRect();
        EXPECT_GE(CountColor(shown, box, frame), 10) << "no box frame";
        // The box is shrunk by two pixels on each side to leave its frame out, so black pixels in
        // the rest can come only from the check mark.
        const int mark = CountColor(shown, box.adjusted(2, 2, -2, -2), QColor(Qt::black));
        if (k.checked)
            EXPECT_GE(mark, 5);
        else
            EXPECT_EQ(mark, 0);
        // The top-right pixel serves as the background colour. Anything that differs from it to
        // the right of x = 20 counts as caption, which keeps the box out of the search.
        const QColor face = PixelAt(shown, QPoint(shown.width() - 1, 0));
        EXPECT_TRUE(HasInk(shown, QRect(20, 0, 140, 20), face)) << "no caption";
        form.hide();
    }
}

// A dialog with each flat control, unskinned and skinned, for a reviewer.
TEST(FlatControlsScreenshot, DialogWithEveryControl)
{
    // Both dialogs come from the same builder and differ only in the form's name. The object names
    // matter too, since the skin addresses a single control by form and control name.
    auto build = [](const QString& name) {
        auto form = std::make_unique<TForm>(nullptr, name);
        form->SetSetupKind(TFormSetupKind::None);
        form->resize(420, 260);
        auto* panel = new TFlatPanel(form.get());
        panel->setObjectName(QStringLiteral("Panel1"));
        panel->setGeometry(8, 8, 404, 40);
        panel->SetCaption(QStringLiteral("Stückliste && Preise"));
        auto* ok = new TFlatButton(form.get());
        ok->setObjectName(QStringLiteral("BtnOk"));
        ok->setGeometry(8, 56, 100, 30);
        ok->SetCaption(QStringLiteral("&Übernehmen"));
        ok->SetDefault(true);
        ok->SetVKKey(QStringLiteral("F2"));
        auto* two = new TFlatButton(form.get());
        two->setObjectName(QStringLiteral("BtnTwo"));
        two->setGeometry(116, 56, 100, 40);
        two->SetCaption(QStringLiteral("Zwei<br>Zeilen"));
        two->SetRound(10);
        auto* off = new TFlatButton(form.get());
        off->setObjectName(QStringLiteral("BtnOff"));
        off->setGeometry(224, 56, 100, 30);
        QImage glyph(16, 16, QImage::Format_RGB32);
        glyph.fill(Qt::white);
        // The black diagonal leaves the bottom-left pixel white, so white becomes the transparent
        // colour.
        for (int i = 2; i < 14; ++i)
            glyph.setPixel(i, i, qRgb(0, 0, 0));
        off->SetGlyph(glyph);
        off->SetLayout(blGlyphLeft);
        off->SetCaption(QStringLiteral("Aus"));
        off->setEnabled(false);
        auto* speed = new TFlatSpeedButton(form.get());
        speed->setObjectName(QStringLiteral("Speed1"));
        speed->setGeometry(332, 56, 30, 30);
        speed->SetCaption(QStringLiteral("S"));
        auto* check = new TFlatCheckBox(form.get());
        check->setObjectName(QStringLiteral("Check1"));
        check->setGeometry(8, 104, 180, 17);
        check->SetCaption(QStringLiteral("Flaches Kästchen"));
        check->SetChecked(true);
        auto* edit = new TFlatEdit(form.get());
        edit->setObjectName(QStringLiteral("Edit1"));
        edit->setGeometry(8, 130, 180, 19);
        edit->setText(QStringLiteral("Text"));
        auto* s1 = new TsCheckBox(form.get());
        s1->setObjectName(QStringLiteral("sCheck1"));
        s1->setGeometry(200, 104, 180, 20);
        s1->SetCaption(QStringLiteral("Dialog-Kästchen"));
        s1->SetChecked(true);
        auto* s2 = new TsCheckBox(form.get());
        s2->setObjectName(QStringLiteral("sCheck2"));
        s2->setGeometry(200, 130, 180, 20);
        s2->SetCaption(QStringLiteral("Grau, eingesunken"));
        s2->SetStyle(TsCheckBox::bwsSunken);
        s2->SetAllowGrayed(true);
        s2->SetState(TsCheckBox::cbGrayed);
        return form;
    };
    InitSkins();
    // The plain dialog is built and rendered before the skin file is written, so no entry can
    // colour it.
    auto plain = build(QStringLiteral("FPlain"));
    ShowOffscreen(plain.get());
    const QString a = SaveScreenshot(Render(plain.get()), QStringLiteral("flatcontrols_unskinned"));

    // An entry such as TFlatButton_Color is for a class, while "FSkinned.BtnOk|Color" names one
    // control on one form. BtnOk has both, and the pixel check below expects its own entry to win.
    testsupport::WriteFile(SkinFileName(), "Form_Color=$F0E0D0\r\nTFlatButton_Color=$C0FFC0\r\n"
                                           "FSkinned.BtnOk|Color=$0000FF\r\nTFlatPanel_Color=$FFE0C0\r\n"
                                           "TFlatCheckBox_Color=$E0E0FF\r\nTsCheckBox_Color=$D0F0F0\r\n"
                                           "TFlatSpeedButton_Color=$80C0FF\r\n");
    auto skinned = build(QStringLiteral("FSkinned"));
    // The skin is applied to the finished control tree, so it must come after build and before the
    // picture is taken.
    TColorWrapper().SetProperties(skinned.get());
    ShowOffscreen(skinned.get());
    skinned->findChild<QWidget*>(QStringLiteral("Edit1"))->setFocus();   // BtnOk, the first tab stop, not hot
    const QImage img = Render(skinned.get());
    const QString b = SaveScreenshot(img, QStringLiteral("flatcontrols_skinned"));
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_TRUE(QFile::exists(b));
    // The button covers y = 56 to 85, so the point lies below its caption. $0000FF has red in the
    // lowest byte, hence pure red.
    EXPECT_EQ(PixelAt(img, QPoint(50, 80)), QColor(255, 0, 0));   // inside BtnOk
    // This corner holds no control. $F0E0D0 is stored with blue first, so it reads as D0, E0, F0
    // in red, green, blue order.
    EXPECT_EQ(PixelAt(img, QPoint(410, 250)), QColor(0xD0, 0xE0, 0xF0));   // the form
}

// One modal form after another, as "Neu", then "Neuen Artikel anlegen" and its article
// editor: when the second closes, the main window takes the keys again, also where no
// window manager hands them back and no window was active while the second opened.
TEST(ModalForms, TheSecondOfTwoHandsTheKeysBackToTheMainWindow)
{
    TForm main;
    auto* edit = new QLineEdit(&main);
    ShowOffscreen(&main);
    main.activateWindow();
    QApplication::setActiveWindow(&main);
    edit->setFocus();
    ASSERT_EQ(QApplication::activeWindow(), &main);
    TForm first, second;
    first.resize(200, 100);
    second.resize(200, 100);
    // The timer is queued before ShowModal blocks and ends the form from inside its loop.
    QTimer::singleShot(0, [&] { first.SetModalResult(mrOk); });
    EXPECT_EQ(first.ShowModal(), mrOk);
    // the first form is gone; the window system has not made the main window active yet
    QApplication::setActiveWindow(nullptr);
    QTimer::singleShot(0, [&] { second.SetModalResult(mrOk); });
    // The second form opens with no active window to remember, so it has to find the main window
    // in another way when it closes.
    EXPECT_EQ(second.ShowModal(), mrOk);
    // Activation may come only with later events, so the test waits for it and does not check at
    // once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &main; }, widgetkit::kStateWaitMs));
    // The active window alone is not enough: the keys must land in the edit that had the focus
    // before the first form opened.
    EXPECT_EQ(QApplication::focusWidget(), edit);
}
