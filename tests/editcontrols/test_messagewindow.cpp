// Tests of the message balloon: size per shape, pointer and placement, hide timer, buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include "editcontrols/editbuttons.h"
#include "editcontrols/editdraw.h"
#include "editcontrols/errorhint.h"
#include "editcontrols/messagewindow.h"
#include "support/widgetkit.h"
#include "support/waits.h"
#include "support/xdisplay.h"
#include "foundation/glyphs.h"

using namespace widgetkit;

namespace {

// An owner that takes hide requests, as the edits do.
class HintOwner : public QLineEdit, public TErrorHintTarget {
public:
    using QLineEdit::QLineEdit;
    // Counts the requests with show == 0; other requests are ignored.
    int hides = 0;
    // Not owned. While it is null, requests are counted but nothing is closed.
    TDCMessageWindow* balloon = nullptr;
    // The balloon does not close itself on an owner of this kind: it asks here, and this override
    // has to call CloseUp.
    void ErrorHintRequest(int show, int) override
    {
        if (show == 0) {
            ++hides;
            if (balloon)
                balloon->CloseUp();
        }
    }
};

// A shown window with the owner edit in it. The owner belongs to the window, and a test may delete
// it early because Qt then takes it out of its parent.
struct Form {
    QWidget window;
    HintOwner* owner;
    explicit Form(QPoint at = QPoint(100, 100))
    {
        auto* layout = new QVBoxLayout(&window);
        owner = new HintOwner(&window);
        layout->addWidget(owner);
        window.setGeometry(QRect(at, QSize(300, 60)));
        ShowOffscreen(&window);
    }
};

// Gives the size DrawTaggedText reports for the text through its last argument, as the reference
// for the balloon sizes below.
QSize Measured(const QFont& font, const QString& text)
{
    // A painter needs a device to carry the font; the picture itself is thrown away.
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setFont(font);
    QSize size;
    DrawTaggedText(p, text, QRect(0, 0, 1000, 1000), false, DT_END_ELLIPSIS, nullptr, size);
    return size;
}

} // namespace

TEST(MessageWindow, SizesItselfToItsTextPerShape)
{
    Form form;
    // Declared after the form, so it is destroyed before the owner it was given.
    TDCMessageWindow balloon(form.owner);
    balloon.SetText("W");
    const QFontMetrics fm(balloon.font());
    const QSize m = Measured(balloon.font(), "W");
    EXPECT_EQ(m.width(), fm.horizontalAdvance("W"));
    EXPECT_EQ(balloon.width(), fm.horizontalAdvance("W") + 10);
    // The height is measured with "Wg", although the text is only "W", so a line without
    // descenders is as high as one with them.
    EXPECT_EQ(balloon.height(), Measured(balloon.font(), "Wg").height() + 6);
    const QSize plain = balloon.size();
    balloon.SetShape(1);
    // Shapes 1 and 2 widen the balloon equally, but shape 2 is 8 pixels higher: a plain size of
    // 100 x 20 becomes 106 x 26 and then 106 x 34.
    EXPECT_EQ(balloon.size(), plain + QSize(6, 6));
    balloon.SetShape(2);
    EXPECT_EQ(balloon.size(), plain + QSize(6, 14));
    EXPECT_EQ(ColorToRGB(balloon.Color()), TColor(0xEFFFFF));

    // The error kind shows the error glyph beside the text.
    balloon.SetShape(0);
    balloon.SetMessageKind(1);
    const QImage glyph = LoadGlyph("DC_MV_INVALIDVALUE");
    // The sizes below are derived from the glyph, so without it they would mean nothing.
    ASSERT_FALSE(glyph.isNull());
    EXPECT_EQ(balloon.Glyph().size(), glyph.size());
    // Glyph and text stand side by side with 16 pixels of spacing in all, and the higher of the
    // two sets the height. A 16 x 16 glyph with a 10 x 13 text gives 42 x 22.
    EXPECT_EQ(balloon.width(), glyph.width() + m.width() + 2 + 6 + 6 + 2);
    EXPECT_EQ(balloon.height(), std::max(m.height(), glyph.height()) + 4 + 2);
    const QImage painted = balloon.PaintBalloon();
    EXPECT_EQ(PixelAt(painted, QPoint(balloon.width() - 4, balloon.height() / 2)), ToQColor(0xEFFFFF));
    EXPECT_TRUE(HasInk(painted, QRect(4, 2, glyph.width(), glyph.height()), ToQColor(0xEFFFFF)));

    // Huge texts stay on the desktop.
    balloon.SetText(QString(100000, u'x'));
    // Even at one pixel per character the text would need 100000 pixels, so this holds only if the
    // width is limited.
    EXPECT_LE(balloon.width(), DesktopRect().width());
}

TEST(MessageWindow, PointerFollowsThePlacement)
{
    Form form;
    TDCMessageWindow balloon(form.owner);
    balloon.SetText("Bitte Namen eingeben");
    balloon.SetShape(2);
    balloon.PopupAlign = 1;
    balloon.Popup();
    // 0 means placed below the owner without any correction, the case in which the pointer is
    // shown.
    EXPECT_EQ(balloon.PlacementFlags, 0);
    const int w = balloon.width(), h = balloon.height(), p = balloon.PointerHeight;
    QRegion region = balloon.ShapeRegion();
    EXPECT_TRUE(region.contains(QPoint(9, 2)));        // the pointer, up at the left
    // The mirrored point on the right is outside, as is (30, 1) in the same strip, so only the
    // pointer rises above the body.
    EXPECT_FALSE(region.contains(QPoint(w - 10, 2)));
    EXPECT_FALSE(region.contains(QPoint(30, 1)));
    EXPECT_TRUE(region.contains(QPoint(30, h - 3)));
    balloon.CloseUp();

    // No room below the owner: it opens above it, without pointer.
    const QRect desk = DesktopRect();
    // The window starts 40 pixels above the last desktop row and is 60 high, so nothing fits below
    // its edit.
    Form low(QPoint(100, desk.bottom() - 40));
    TDCMessageWindow above(low.owner);
    above.SetText("Bitte Namen eingeben");
    above.SetShape(2);
    above.PopupAlign = 1;
    above.Popup();
    // Only the bit for opening above is tested; a shift to the left would set another one.
    EXPECT_EQ(above.PlacementFlags & 1, 1);
    EXPECT_LT(above.geometry().bottom(), low.owner->mapToGlobal(QPoint(0, 0)).y());
    region = above.ShapeRegion();
    EXPECT_FALSE(region.contains(QPoint(9, 1)) && !region.contains(QPoint(30, 1)));
    // The strip for the pointer is now at the bottom and stays empty: with a height of 40 and a
    // pointer height of 8, row 33 is outside the region while row 4 belongs to the body.
    EXPECT_FALSE(region.contains(QPoint(30, above.height() - p + 1)));
    EXPECT_TRUE(region.contains(QPoint(30, 4)));
}

TEST(MessageWindow, HideTimerAsksTheOwnerOnce)
{
    Form form;
    // On the heap and not deleted here, since its owner is deleted before the test ends.
    auto* balloon = new TDCMessageWindow(form.owner);
    form.owner->balloon = balloon;
    balloon->SetText("Fehler");
    balloon->SetAutoHide(true);
    balloon->SetHideDelay(50);
    balloon->Popup();
    EXPECT_TRUE(balloon->HideTimerActive());
    // Without buttons the mouse goes through the balloon to what lies beneath.
    EXPECT_TRUE(balloon->windowFlags() & Qt::WindowTransparentForInput);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.owner->hides > 0; }, widgetkit::kStateWaitMs));
    EXPECT_EQ(form.owner->hides, 1);
    // Closed by the owner's answer to the request, not by the timer itself.
    EXPECT_FALSE(balloon->isVisible());
    EXPECT_FALSE(balloon->HideTimerActive());

    // SetShape while shown hides it.
    balloon->Popup();
    EXPECT_TRUE(balloon->isVisible());
    balloon->SetShape(1);
    EXPECT_FALSE(balloon->isVisible());
    EXPECT_FALSE(balloon->Shown);

    // The owner freed while the request is on its way: nothing happens.
    balloon->SetHideDelay(1);
    balloon->Popup();
    // Much longer than the delay of 1 ms, so the timer has come due before the owner goes.
    QTest::qWait(20);
    delete form.owner;
    // Gives events still queued for the deleted owner the chance to run. There is no check after
    // it: the test passes by getting through.
    ProcessEvents();
}

TEST(MessageWindow, WithButtonsItTakesInputAndNeverHidesItself)
{
    Form form;
    TDCMessageWindow balloon(form.owner);
    balloon.SetText("Speichern?");
    TI_EditButton* b = balloon.Buttons()->Add();
    b->SetBounds(4, 20, 60, 20);
    b->SetCaption("&Ja");
    // Sizes the balloon anew now that the button has its bounds.
    balloon.Layout();
    // The button's 20 pixels come on top of the text: a text 13 high needs at least 38.
    EXPECT_GE(balloon.height(), Measured(balloon.font(), "Speichern?").height() + 20 + 5);
    balloon.SetAutoHide(true);
    balloon.SetHideDelay(20);
    balloon.Popup();
    EXPECT_FALSE(balloon.windowFlags() & Qt::WindowTransparentForInput);
    // Auto hide is on and the delay is set, yet the button keeps the timer from starting.
    EXPECT_FALSE(balloon.HideTimerActive());
    // Four times the hide delay, so a timer running after all would have asked the owner by now.
    WaitTimersDue(80);
    EXPECT_TRUE(balloon.isVisible());
    EXPECT_EQ(form.owner->hides, 0);
}

TEST(MessageWindow, OnAPlainWidgetItClosesItself)
{
    QWidget plain;
    plain.setGeometry(200, 200, 100, 30);
    ShowOffscreen(&plain);
    // A plain QWidget is no TErrorHintTarget, so there is nobody to ask and the bubble has to
    // close by its own timer.
    TI_MessageWindow bubble(&plain);
    bubble.SetText("/bHinweis/b: gespeichert");
    bubble.SetAutoHide(true);
    bubble.SetHideDelay(30);
    bubble.PopupAlign = 1;
    bubble.Popup();
    EXPECT_TRUE(bubble.isVisible());
    EXPECT_EQ(bubble.TextFont().pointSize(), 8);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bubble.isVisible(); }, widgetkit::kStateWaitMs));
    EXPECT_FALSE(bubble.Shown);
}

// On an X display without a window manager, the bubble comes back over its control's window
// when that window is brought up over it.
TEST(MessageBubbleOnX, StaysAboveItsWindow)
{
    // Declared before the peer, so the display outlives the program that uses it.
    testsupport::XServer server;
    if (server.display.isEmpty())
        GTEST_SKIP() << "Xvfb is needed for a display without a window manager";
    testsupport::Peer peer(server.display, QStringLiteral("bubblepeer"), {});
    // The peer judges the stacking and reports it as a line of text; its whole output is added to
    // a failure message.
    EXPECT_EQ(peer.WaitFor("bubble").toStdString(), "bubble above") << peer.Lines().join('\n').toStdString();
}
