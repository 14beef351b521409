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
// bubble hides itself after 4 seconds; placement 1 puts it above the rectangle.
void ShowMessageBubble(const QString& text, QWidget* control, const QRect& rect,
                       const TBubbleTextProvider& provider = {}, void* context = nullptr, int placement = 0);
// Hides and releases the bubble; nothing while the application closes down.
void HideMessageBubble();
TI_MessageWindow* MessageBubble();
