// The message bubble: placement beside a rectangle, showing and hiding.
#include "editcontrols/messagebubble.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <algorithm>

#include "editcontrols/messagewindow.h"
#include "uikit/flatbutton.h"

namespace {
constexpr int kDefaultShowTime = 4000;
QPointer<TI_MessageWindow> g_bubble;
int g_showTime = kDefaultShowTime;

// A visible button of the control's window (not the control's own) under `area` (screen coordinates).
bool CoversButton(QWidget* control, const QRect& area)
{
    QWidget* window = control->window();
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !w->isVisible() || w == control || control->isAncestorOf(w))
            continue;
        if (!qobject_cast<QAbstractButton*>(w) && !dynamic_cast<TFlatButtonBase*>(w))
            continue;
        if (QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).intersects(area))
            return true;
    }
    return false;
}

// Top edge of the bubble and whether it went above: the asked side first, the
// other side when the asked one leaves the screen or covers a button there and
// the other does not; clamped to the screen when neither fits.
int PlaceBubble(QWidget* control, int left, int width, int height, int below, int above, bool& placedAbove,
                const QRect& screen)
{
    const int asked = placedAbove ? above : below, other = placedAbove ? below : above;
    auto fits = [&](int top) { return screen.isNull() || (top >= screen.top() && top + height <= screen.bottom() + 1); };
    auto clear = [&](int top) { return !CoversButton(control, QRect(left, top, width, height)); };
    if (fits(asked) && clear(asked))
        return asked;
    if (fits(other) && (clear(other) || !fits(asked))) {
        placedAbove = !placedAbove;
        return other;
    }
    return screen.isNull() ? asked : std::max(screen.top(), std::min(asked, screen.bottom() + 1 - height));
}

// Puts the bubble beside the rectangle of the control as the control stands on the screen now.
void PlaceBeside(TI_MessageWindow* bubble, QWidget* control, const QRect& rect, int placement)
{
    const QPoint topLeft = control->mapToGlobal(rect.topLeft());
    const QPoint bottomLeft = control->mapToGlobal(rect.bottomLeft() + QPoint(0, 1));
    const int w = bubble->width(), h = bubble->height();
    const QScreen* screen = control->window()->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    int left = topLeft.x();
    if (!area.isNull())
        left = std::max(area.left(), std::min(left, area.right() + 1 - w));
    bool above = placement == 1;
    const int top = PlaceBubble(control, left, w, h, bottomLeft.y(), topLeft.y() - h + 4, above, area);
    bubble->SetBounds(left, top, w, h);
    bubble->Placed(above ? 1 : 0);
}

// Keeps the bubble at its control while the control's window is placed after it showed (a
// window manager puts its frame round a window only once the window is mapped) and above that
// window when the window comes up over it.
class TBubbleFollower : public QObject {
public:
    TBubbleFollower(TI_MessageWindow* bubble, QWidget* control, const QRect& rect, int placement)
        : QObject(bubble), bubble_(bubble), control_(control), rect_(rect), placement_(placement)
    {
        window_ = control->window();
        window_->installEventFilter(this);
        if (window_->windowHandle()) {
            window_->windowHandle()->installEventFilter(this);
            watchesWindow_ = true;
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        // a window shown after its bubble has its platform window from then on
        if (watched == window_ && type == QEvent::Show && window_->windowHandle() && !watchesWindow_) {
            window_->windowHandle()->installEventFilter(this);
            watchesWindow_ = true;
        }
        const bool moved = watched == window_ && (type == QEvent::Move || type == QEvent::Show);
        const bool exposed = type == QEvent::Expose && window_ && window_->windowHandle() == watched;
        if ((moved || exposed) && control_ && bubble_ && bubble_->isVisible()) {
            PlaceBeside(bubble_, control_, rect_, placement_);
            bubble_->raise();
        }
        return false;
    }

private:
    QPointer<TI_MessageWindow> bubble_;
    QPointer<QWidget> control_, window_;
    QRect rect_;
    int placement_;
    bool watchesWindow_ = false;
};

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
    if (g_bubble || !control)
        return;
    HideAtQuit();
    const QString cut = text.size() > 200 ? text.left(200) + QStringLiteral("...") : text;
    // Owned by the control: it goes with it. It belongs to the control's window:
    // an edit as owner would take the hide timer's end as its own error hint.
    auto* bubble = new TI_MessageWindow(control);
    bubble->Owner = control->window();
    g_bubble = bubble;
    bubble->SetAutoHide(true);
    bubble->SetHideDelay(g_showTime);
    bubble->PopupAlign = 0;
    bubble->SetShape(2);
    QString shown = provider ? provider(context, bubble) : cut;
    if (shown.size() > 50)
        shown += QStringLiteral("/ow{50}");
    bubble->SetText(shown);
    bubble->Layout();
    PlaceBeside(bubble, control, rect, placement);
    bubble->Popup();
    new TBubbleFollower(bubble, control, rect, placement);
}

void HideMessageBubble()
{
    if (QCoreApplication::closingDown())
        return;
    if (TI_MessageWindow* bubble = g_bubble.data()) {
        g_bubble = nullptr;
        if (bubble->isVisible())
            bubble->CloseUp();
        delete bubble;
    }
}

TI_MessageWindow* MessageBubble() { return g_bubble.data(); }

int MessageBubbleShowTime() { return g_showTime; }

void SetMessageBubbleShowTime(int ms) { g_showTime = ms > 0 ? ms : kDefaultShowTime; }
