// Giving the keys back to the window that was active before a modal window.
#include "foundation/keysback.h"

#include <QApplication>
#include <QWidget>

namespace {
QPointer<QWidget> g_keysHandedTo;   // the window the last modal window gave the keys back to
}

TKeysBack::TKeysBack(const QWidget* modal) : modal_(modal), previous_(QApplication::activeWindow())
{
    if (!previous_ || previous_ == modal_)
        previous_ = g_keysHandedTo;
}

void TKeysBack::Restore()
{
    if (!previous_ || previous_ == modal_ || !previous_->isVisible())
        return;
    g_keysHandedTo = previous_;
    const QWidget* active = QApplication::activeWindow();
    if (!active || active == modal_ || !active->isVisible())
        previous_->activateWindow();
}
