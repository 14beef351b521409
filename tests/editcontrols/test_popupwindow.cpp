// Tests of pop-ups: placement, never taking the focus, pop-up lists, dragging and sizing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <memory>

#include "editcontrols/popupwindow.h"
#include "editcontrols/editbuttons.h"
#include "support/widgetkit.h"

using namespace widgetkit;

namespace {

// A fixed desktop, so the expected positions do not depend on the screen the tests run on.
const QRect kDesk(0, 0, 1920, 1080);

// Runs CalcPopupPosition alone, without any widget, and returns the position; the flags come back
// by reference. The owner's client and outer rectangles are the same here, so no frame offset
// enters the numbers.
QPoint Place(int code, QRect anchor, QRect owner, int& flags, bool hasOwner = true,
             TEditFamily family = TEditFamily::Form)
{
    TPopupGeometry g;
    g.Code = code;
    g.Anchor = anchor;
    g.HasOwner = hasOwner;
    g.OwnerClient = owner;
    g.OwnerOuter = owner;
    g.Desktop = kDesk;
    g.Primary = kDesk;
    g.Family = family;
    QPoint pos;
    // In the flags, bit 1 stands for a vertical correction and bit 2 for a horizontal one. -1 is
    // returned where no placement at an owner took place.
    flags = CalcPopupPosition(g, pos);
    return pos;
}

// A form with an edit that has the focus, as a dialog holds it.
struct Form {
    QWidget window;
    QLineEdit* edit;
    Form()
    {
        auto* layout = new QVBoxLayout(&window);
        edit = new QLineEdit(&window);
        layout->addWidget(edit);
        window.setGeometry(100, 100, 300, 120);
        ShowOffscreen(&window);
        window.activateWindow();
        // Has to follow the activation, and the events are processed after it, so that the focus
        // is really on the edit when a test starts.
        edit->setFocus();
        ProcessEvents();
    }
};

} // namespace

TEST(PlacePopup, PositionTable)
{
    // A pop-up of 200 x 100, used for all the codes that place it at the owner's edges.
    const QRect anchor(0, 0, 200, 100);
    int flags = 0;
    // Code 1: below the owner, left-aligned.
    EXPECT_EQ(Place(1, anchor, QRect(300, 400, 120, 20), flags), QPoint(300, 420));
    EXPECT_EQ(flags, 0);
    // At the bottom of the desktop it opens above the owner.
    EXPECT_EQ(Place(1, anchor, QRect(300, 1050, 120, 20), flags), QPoint(300, 950));
    // Below it would end at 1050 + 20 + 100 = 1170, past 1080, so it goes to 1050 - 100 = 950.
    EXPECT_EQ(flags, 1);
    // Near the right edge it is pulled left.
    EXPECT_EQ(Place(1, anchor, QRect(1850, 400, 60, 20), flags), QPoint(1920 - 200, 420));
    // 1850 + 200 = 2050 is past the right edge at 1920. The pop-up is shifted just far enough to
    // end there, not flipped.
    EXPECT_EQ(flags, 2);
    EXPECT_EQ(Place(1, anchor, QRect(1850, 1050, 60, 20), flags), QPoint(1720, 950));
    // Both corrections at once: 1 + 2.
    EXPECT_EQ(flags, 3);
    // Code 2: right edges aligned.
    EXPECT_EQ(Place(2, anchor, QRect(500, 400, 120, 20), flags), QPoint(620 - 200, 420));
    EXPECT_EQ(flags, 0);
    // ... and never left of the desktop.
    EXPECT_EQ(Place(2, anchor, QRect(0, 400, 50, 20), flags), QPoint(0, 420));
    // Code 4: right of the owner, flipping to its left.
    EXPECT_EQ(Place(4, anchor, QRect(300, 400, 120, 20), flags), QPoint(420, 400));
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(Place(4, anchor, QRect(1800, 400, 100, 20), flags), QPoint(1600, 400));
    // To the right it would span 1900 to 2100, so it flips to 1800 - 200 = 1600.
    EXPECT_EQ(flags, 2);
    EXPECT_EQ(Place(4, anchor, QRect(300, 1000, 100, 20), flags), QPoint(400, 980));
    // Vertically code 4 shifts instead of flipping: 1000 + 100 is past 1080, so the top moves up
    // to 1080 - 100 = 980. Bit 1 is set all the same.
    EXPECT_EQ(flags, 1);
    // Code 3: a client point converted to the screen, kept on the desktop.
    EXPECT_EQ(Place(3, QRect(5, 30, 200, 100), QRect(300, 400, 120, 20), flags), QPoint(305, 430));
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(Place(3, QRect(5, 30, 200, 100), QRect(1800, 1000, 120, 20), flags), QPoint(1720, 980));
    // The converted point is (1805, 1030); both edges run over, which gives 1920 - 200 and 1080 -
    // 100.
    EXPECT_EQ(flags, 3);
    // Code 0: the anchor as it is, never clamped.
    EXPECT_EQ(Place(0, QRect(-50, 5000, 200, 100), QRect(300, 400, 120, 20), flags), QPoint(-50, 5000));
    EXPECT_EQ(flags, -1);
    // Without owner the form family is clamped into the primary screen, not below 0.
    EXPECT_EQ(Place(1, QRect(-50, 2000, 200, 100), QRect(), flags, false), QPoint(0, 980));
    EXPECT_EQ(flags, -1);
    // The other two sides: the left is limited to 1720 and a negative top is raised to 0.
    EXPECT_EQ(Place(1, QRect(5000, -9, 200, 100), QRect(), flags, false), QPoint(1720, 0));
    // The grid family only keeps the bottom on the screen.
    EXPECT_EQ(Place(1, QRect(-50, 2000, 200, 100), QRect(), flags, false, TEditFamily::Grid), QPoint(-50, 980));
    // Anchors far outside and of negative size stay bounded.
    Place(3, QRect(100000, 100000, -5, -5), QRect(300, 400, 120, 20), flags);
    // Only the flags are checked: not -1, so even this anchor goes through the normal placement.
    EXPECT_GE(flags, 0);
}

TEST(PopupWindow, NeverTakesTheActivationOrTheFocus)
{
    Form form;
    // The test is about the focus staying where it is, so it has to be there at the start.
    ASSERT_EQ(QApplication::focusWidget(), form.edit);
    // On the heap, because deleting the edit at the end has to free it.
    auto* popup = new TDCClipPopup(form.edit);
    popup->SetFrameStyle(2);
    popup->resize(120, 80);
    popup->PopupAlign = 1;
    popup->Popup();
    ProcessEvents();
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(popup->Shown);
    EXPECT_TRUE(popup->isWindow());
    EXPECT_TRUE(popup->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    // It opens below the edit.
    EXPECT_EQ(popup->geometry().top(), form.edit->mapToGlobal(QPoint(0, form.edit->height())).y());
    // A click is the usual way for a window to take the activation, so it is made inside the
    // pop-up before the focus is checked again.
    MouseClick(popup, QPoint(40, 40));
    ProcessEvents();
    EXPECT_EQ(QApplication::focusWidget(), form.edit);
    EXPECT_EQ(QApplication::activeWindow(), &form.window);
    popup->CloseUp();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FALSE(popup->Shown);
    // Owned by its owner: freed with it.
    QPointer<TDCClipPopup> guard(popup);
    // The edit deletes the pop-up with it, and the QPointer turns null. Deleting the pop-up here
    // as well would free it twice.
    delete form.edit;
    EXPECT_TRUE(guard.isNull());
}

TEST(PopupList, HeightFollowsRowsAndTheWheelStopsAtTheLastPage)
{
    Form form;
    TDCPopupListBox list(form.edit);
    list.SetFrameStyle(1);
    EXPECT_EQ(list.BorderWidth(), 1);
    EXPECT_EQ(list.ItemHeight(), QFontMetrics(list.font()).height() + 3);
    const int h = list.ItemHeight();

    list.Popup();   // empty: one row
    // One row plus the border of 1 at top and bottom.
    EXPECT_EQ(list.height(), h + 2);
    list.CloseUp();

    list.SetItems({"a", "b", "c"});
    list.SetFrameStyle(2);
    list.Popup();
    // Three rows plus twice the border of 2.
    EXPECT_EQ(list.height(), 3 * h + 4);
    // The argument is a number of rows added to those of the items: 3 + 2 = 5.
    list.AdjustHeight(2);
    EXPECT_EQ(list.height(), 5 * h + 4);
    list.CloseUp();

    QStringList twenty;
    for (int i = 0; i < 20; ++i)
        twenty << QStringLiteral("Eintrag %1").arg(i);
    list.SetItems(twenty);
    list.Popup();
    ProcessEvents();
    // Twenty items do not make twenty rows; without a RowCount of its own the list stops at 8.
    EXPECT_EQ(list.height(), 8 * h + 4);
    for (int i = 0; i < 30; ++i)
        Wheel(list.viewport(), -120);
    // With 8 of 20 rows visible the last page starts at 20 - 8 = 12, and the further wheel steps
    // change nothing.
    EXPECT_EQ(list.TopIndex(), 12);
    // Two notches of 120, one row each: 12 - 2 = 10.
    Wheel(list.viewport(), 240);
    EXPECT_EQ(list.TopIndex(), 10);
    for (int i = 0; i < 30; ++i)
        Wheel(list.viewport(), 120);
    EXPECT_EQ(list.TopIndex(), 0);
    Wheel(list.viewport(), -12000);   // 100 rows at once: past the end, ignored
    EXPECT_EQ(list.TopIndex(), 0);

    // The selection follows the mouse; a release over an item reports it.
    int clicked = -1;
    list.OnItemClick = [&](TPopupListBase*, int index) { clicked = index; };
    // Item rectangles are in viewport coordinates. The list is back at the top here, so rows 2, 4
    // and 5 are all visible.
    const QRect third = list.ItemRect(2);
    MouseMove(list.viewport(), third.center());
    // Moving without a pressed button is enough to select.
    EXPECT_EQ(list.ItemIndex(), 2);
    MouseMove(list.viewport(), list.ItemRect(5).center());
    EXPECT_EQ(list.ItemIndex(), 5);
    MouseClick(list.viewport(), list.ItemRect(4).center());
    EXPECT_EQ(clicked, 4);
    EXPECT_EQ(QApplication::focusWidget(), form.edit);
}

TEST(PopupList, SelectedItemsUseTheHighlightColours)
{
    Form form;
    TDCPopupListBox list(form.edit);
    list.SetItems({"eins", "zwei"});
    int drawnSelected = -1;
    // The handler draws nothing itself, so the highlight colour found below is the list's own
    // filling of the row.
    list.OnDrawItem = [&](TPopupListBase*, QPainter&, int index, const QRect&, int state) {
        if (state & odSelected)
            drawnSelected = index;
    };
    list.SetItemIndex(1);
    list.Popup();
    // Painting the list is what calls the draw handler, so drawnSelected is read only after this.
    const QImage image = Render(list.viewport());
    const QRect r = list.ItemRect(1);
    // One pixel in from the corner, clear of the item's text.
    EXPECT_EQ(PixelAt(image, r.topLeft() + QPoint(1, 1)), ToQColor(tcolor::clHighlight));
    EXPECT_EQ(drawnSelected, 1);
}

TEST(PopupList, LargeListsStayFast)
{
    Form form;
    TDCPopupListBox list(form.edit);
    QStringList items;
    items.reserve(1000000);
    for (int i = 0; i < 1000000; ++i)
        items << QString::number(i);
    list.SetItems(items);
    list.Popup();
    list.SetItemIndex(999999);
    EXPECT_EQ(list.ItemIndex(), 999999);
    // The form-family list is at most half the screen high.
    list.RowCount = 100000;
    // Applies the new RowCount. Even with rows one pixel high, 100000 of them would go far beyond
    // the screen, so the limit has to take effect.
    list.AdjustHeight(0);
    EXPECT_LE(list.height(), list.screen()->geometry().height() / 2);
}

TEST(TrackPopup, DraggingTheCaptionBarMovesThePopup)
{
    Form form;
    TDCClipPopup popup(form.edit);
    popup.SetFrameStyle(2);
    popup.SetOptions(cpoCaptionBar);
    EXPECT_EQ(popup.Margins().top(), 14);
    popup.SetBounds(400, 300, 150, 100);
    // With 0 the pop-up opens at the bounds set above instead of being placed at the edit.
    popup.PopupAlign = 0;
    popup.Popup();
    ProcessEvents();
    const QPoint start = popup.pos();
    // With a border of 2 and a caption bar of 14, the bar ends at y = 16, so y = 8 is inside it.
    const QPoint grip(20, 8);
    EXPECT_EQ(popup.HitTest(grip), 1);
    EXPECT_EQ(popup.HitTest(QPoint(75, 60)), 3);
    bool trackingInside = false;
    // MousePress below starts a tracking loop of its own and returns only when the drag is over.
    // The moves and the release must therefore come from a timer that fires inside that loop;
    // written after MousePress they would never be reached.
    QTimer::singleShot(0, [&] {
        trackingInside = PopupTracking(TEditFamily::Form);
        EXPECT_EQ(QWidget::mouseGrabber(), &popup);
        MouseMove(&popup, grip + QPoint(10, 5));
        MouseMove(&popup, grip + QPoint(30, 20));
        MouseRelease(&popup, grip + QPoint(30, 20));
    });
    // Set to something other than 0, so that the check below shows the drag resetting it.
    popup.PopupAlign = 1;
    MousePress(&popup, grip);
    // Shows that the timer ran while the loop was active and not before or after it.
    EXPECT_TRUE(trackingInside);
    EXPECT_FALSE(PopupTracking(TEditFamily::Form));
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_EQ(popup.pos(), start + QPoint(30, 20));
    // A dragged pop-up no longer belongs at its owner's edge: the alignment becomes 0 and the
    // anchor takes the new position.
    EXPECT_EQ(popup.PopupAlign, 0);
    EXPECT_EQ(popup.AnchorRect.topLeft(), start + QPoint(30, 20));

    // Esc in the middle leaves it in place.
    const QPoint here = popup.pos();
    QTimer::singleShot(0, [&] {
        MouseMove(&popup, grip + QPoint(50, 50));
        // Ends the drag before the button is released, so the release that follows must not move
        // the pop-up either.
        KeyClick(&popup, Qt::Key_Escape);
        MouseRelease(&popup, grip + QPoint(50, 50));
    });
    MousePress(&popup, grip);
    EXPECT_EQ(popup.pos(), here);
    EXPECT_FALSE(PopupTracking(TEditFamily::Form));
}

TEST(TrackPopup, SizeModeGrowsInWholeSteps)
{
    Form form;
    TI_ClipPopup popup(form.edit);
    popup.SetBounds(400, 300, 150, 100);
    popup.Popup();
    ProcessEvents();
    // The lower right pixel of a pop-up of 150 x 100, where the sizing starts.
    const QPoint g = popup.mapToGlobal(QPoint(149, 99));
    QTimer::singleShot(0, [&] {
        // Each family keeps its own tracking state: a loop of the grid family does not show up in
        // the form family.
        EXPECT_TRUE(PopupTracking(TEditFamily::Grid));
        EXPECT_FALSE(PopupTracking(TEditFamily::Form));
        MouseMove(&popup, QPoint(149 + 20, 99 + 4));    // below half a step: collected
        MouseMove(&popup, QPoint(149 + 20, 99 + 12));   // 12 >= 9.5: one step
        MouseMove(&popup, QPoint(149 + 20, 99 + 12 + 45));   // two whole steps
        MouseRelease(&popup, QPoint(149 + 20, 99 + 12 + 45));
    });
    // Called directly instead of through a mouse press. The 0 selects sizing and 19 is the height
    // of a step; the call blocks until the release and then returns true.
    EXPECT_TRUE(TrackPopup(&popup, g.x(), g.y(), 0, 19));
    // The width follows the mouse pixel by pixel, 150 + 20, while the height grows only in steps:
    // the mouse ends 12 + 45 = 57 lower, which is 3 * 19.
    EXPECT_EQ(popup.width(), 170);
    EXPECT_EQ(popup.height(), 100 + 3 * 19);
}

TEST(TrackPopup, DestroyingThePopupEndsTheLoop)
{
    Form form;
    auto* popup = new TDCClipPopup(form.edit);
    popup->SetBounds(400, 300, 150, 100);
    popup->Popup();
    ProcessEvents();
    // Fires inside the loop of TrackPopup, which must notice that its pop-up is gone. The pointer
    // is captured by value and is invalid from then on.
    QTimer::singleShot(10, [popup] { delete popup; });
    // False tells the caller that the pop-up did not survive, so only global state is checked
    // afterwards.
    EXPECT_FALSE(TrackPopup(popup, 450, 310, 1, 1));
    EXPECT_FALSE(PopupTracking(TEditFamily::Form));
    // Grabs left behind would keep mouse and keyboard from reaching other widgets.
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
}

TEST(ClipPopup, FrameMarginsAndGripZones)
{
    Form form;
    TDCClipPopup popup(form.edit);
    popup.SetFrameStyle(2);
    popup.SetOptions(cpoCaptionBar | cpoSizeGrip);
    EXPECT_EQ(popup.BorderWidth(), 2);
    EXPECT_EQ(popup.Margins(), QMargins(0, 14, 0, 17));
    // The border is added to the margins on each side: 2 + 14 = 16 at the top, 2 + 17 = 19 at the
    // bottom.
    EXPECT_EQ(popup.contentsMargins(), QMargins(2, 16, 2, 19));
    popup.setWindowTitle("Rechner");
    popup.SetBounds(300, 300, 160, 120);
    popup.Popup();
    EXPECT_EQ(popup.HitTest(QPoint(155, 115)), 0);
    // The grip strip starts at 120 - 19 = 101. Away from the corner it is a zone of its own, 5,
    // while the corner is 0.
    EXPECT_EQ(popup.HitTest(QPoint(20, 112)), 5);
    EXPECT_EQ(popup.HitTest(QPoint(80, 60)), 3);
    // On the frame itself, which is 2 pixels wide.
    EXPECT_EQ(popup.HitTest(QPoint(0, 60)), 2);
    MouseMove(&popup, QPoint(155, 115));
    EXPECT_EQ(popup.cursor().shape(), Qt::SizeFDiagCursor);
    // Leaving the grip has to bring the arrow back, or the sizing cursor would stay on the whole
    // pop-up.
    MouseMove(&popup, QPoint(20, 8));
    EXPECT_EQ(popup.cursor().shape(), Qt::ArrowCursor);
    // The caption bar paints the title on its gradient; the grip its picture.
    const QImage image = Render(&popup);
    EXPECT_TRUE(HasInk(image, QRect(2, 2, 100, 13), ToQColor(tcolor::clBtnFace)));
    EXPECT_TRUE(HasInk(image, QRect(130, 100, 26, 16), ToQColor(tcolor::clBtnFace)));
    // Ctrl+arrows move it by 10 pixels.
    const QPoint at = popup.pos();
    KeyClick(&popup, Qt::Key_Right, Qt::ControlModifier);
    KeyClick(&popup, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(popup.pos(), at + QPoint(10, 10));
    // Without the caption bar they do nothing.
    popup.SetOptions(0);
    KeyClick(&popup, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(popup.pos(), at + QPoint(10, 10));
    // With both options off only the border of 2 is left.
    EXPECT_EQ(popup.contentsMargins(), QMargins(2, 2, 2, 2));
}
