// Giving the keys back to the window that was active before a modal window.
#include "foundation/keysback.h"

#include <QApplication>
#include <QWidget>

namespace {
QPointer<QWidget> g_keysHandedTo;   // the window the last modal window gave the keys back to

bool TakesKeys(const QWidget* w)
{
    return w && w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus;
}
}

TKeysBack::TKeysBack(const QWidget* modal) : modal_(modal), previous_(QApplication::activeWindow())
{
    if (!previous_ || previous_ == modal_)
        previous_ = g_keysHandedTo;
    if (previous_ && previous_ != modal_)
        for (QWidget* w = previous_->focusWidget(); w && w != previous_; w = w->parentWidget())
            focusChain_ << w;
}

void TKeysBack::Restore()
{
    if (!previous_ || previous_ == modal_ || !previous_->isVisible())
        return;
    g_keysHandedTo = previous_;
    // The widget that had the keys was closed or hidden meanwhile: its nearest parent that takes
    // them, not the control the window moved its focus on to.
    if (!focusChain_.isEmpty() && !TakesKeys(focusChain_.first())) {
        for (const QPointer<QWidget>& w : std::as_const(focusChain_)) {
            if (TakesKeys(w) && w->window() == previous_) {
                w->setFocus(Qt::ActiveWindowFocusReason);
                break;
            }
        }
    }
    const QWidget* active = QApplication::activeWindow();
    if (!active || active == modal_ || !active->isVisible())
        previous_->activateWindow();
}
