// Giving the keys back to the window that was active before a modal window.
#pragma once
#include <QPointer>

class QWidget;

// The window that was active when a modal window opened takes the keys again when
// that one is gone, also where no window manager hands them back (the keys would go
// nowhere, or to the window under the pointer). A modal window opened right after
// another, before that window became active again, hands them to it as well.
class TKeysBack {
public:
    explicit TKeysBack(const QWidget* modal);
    // After the modal window closed: activates that window unless another shown one is active.
    void Restore();
    // The window that takes the keys back (none when there is none to take them).
    QWidget* Previous() const { return previous_; }

private:
    const QWidget* modal_;
    QPointer<QWidget> previous_;
};
