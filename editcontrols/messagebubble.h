// The one message bubble that points at a rectangle of a control.
#pragma once
#include <QRect>
#include <QString>
#include <functional>

class QWidget;
class TI_MessageWindow;

// Answers the bubble's text for a context; it gets the bubble to measure with.
using TBubbleTextProvider = std::function<QString(void* context, QWidget* bubble)>;

// Shows the one message bubble pointing at a rectangle (client coordinates of
// the control): texts above 200 characters are cut and end in "...", the
// bubble hides itself after MessageBubbleShowTime(); placement 1 puts it above
// the rectangle. It stays on the screen of the control's window and goes to
// the other side of the rectangle when its own side runs off that screen or
// would cover a button of the window that the other side leaves free.
void ShowMessageBubble(const QString& text, QWidget* control, const QRect& rect,
                       const TBubbleTextProvider& provider = {}, void* context = nullptr, int placement = 0);
// How long a bubble shows: 4000 ms; tests may shorten it (0 or less restores 4000).
int MessageBubbleShowTime();
void SetMessageBubbleShowTime(int ms);
// Hides and releases the bubble; nothing while the application closes down.
void HideMessageBubble();
TI_MessageWindow* MessageBubble();
