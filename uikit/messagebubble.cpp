/*
 * Keeps one message window at a time: showing one first removes the last, then builds, fills, lays
 * out, places and pops up the next. The window is the control's child, and the QPointer turns null
 * when the control takes it along.
 */
#include "uikit/messagebubble.h"

#include <QCoreApplication>
#include <QPointer>

#include "editcontrols/messagewindow.h"

namespace {
QPointer<TI_MessageWindow> g_bubble;

void HideAtQuit()
{
    static bool connected = false;
    if (connected || !QCoreApplication::instance())
        return;
    connected = true;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { HideMessageBubble(); });
}
}

void ShowMessageBubble(const QString& text, QWidget* control, const QRect& rect,
                       const TBubbleTextProvider& provider, void* context, int placement)
{
    HideMessageBubble();
    // Hiding does nothing while the application closes down; a bubble still there means no other
    // is made.
    if (g_bubble || !control)
        return;
    HideAtQuit();
    const QString cut = text.size() > 200 ? text.left(200) + QStringLiteral("...") : text;
    // Owned by the control: it goes with it.
    auto* bubble = new TI_MessageWindow(control);
    g_bubble = bubble;
    bubble->SetAutoHide(true);
    bubble->SetHideDelay(4000);
    bubble->PopupAlign = 0;
    bubble->SetShape(2);
    // A provider's answer replaces the cut text and is not cut itself.
    QString shown = provider ? provider(context, bubble) : cut;
    if (shown.size() > 50)
        shown += QStringLiteral("/ow{50}");
    bubble->SetText(shown);
    bubble->Layout();
    const QPoint topLeft = control->mapToGlobal(rect.topLeft());
    const QPoint bottomLeft = control->mapToGlobal(rect.bottomLeft() + QPoint(0, 1));
    // Above, the bubble overlaps the rectangle by 4 pixels: top 100 and height 40 give 64.
    const int top = placement == 1 ? topLeft.y() - bubble->height() + 4 : bottomLeft.y();
    bubble->SetBounds(topLeft.x(), top, bubble->width(), bubble->height());
    bubble->Placed(placement == 1 ? 1 : 0);
    bubble->Popup();
}

void HideMessageBubble()
{
    if (QCoreApplication::closingDown())
        return;
    try {
        if (TI_MessageWindow* bubble = g_bubble.data()) {
            // Cleared first, so code run by CloseUp or the deletion finds no bubble.
            g_bubble = nullptr;
            if (bubble->isVisible())
                bubble->CloseUp();
            delete bubble;
        }
    } catch (...) {
    }
}

TI_MessageWindow* MessageBubble() { return g_bubble.data(); }
