// Giving the keys back to the window that was active before a modal window.
#pragma once
#include <QList>
#include <QPointer>

class QWidget;

// The window that was active when a modal window opened takes the keys again when
// that one is gone, also where no window manager hands them back (the keys would go
// nowhere, or to the window under the pointer). A modal window opened right after
// another, before that window became active again, hands them to it as well.
// Within that window the keys go back to the widget that had them; when it was closed
// or hidden meanwhile (a cell's editor), to its nearest parent that takes the keys,
// never to whatever control comes first in the window.
class TKeysBack {
public:
    explicit TKeysBack(const QWidget* modal);
    // After the modal window closed: gives the window its focus widget back and activates
    // it unless another shown one is active.
    void Restore();
    // The window that takes the keys back (none when there is none to take them).
    QWidget* Previous() const { return previous_; }

private:
    const QWidget* modal_;
    QPointer<QWidget> previous_;
    QList<QPointer<QWidget>> focusChain_;   // the focus widget and its parents below the window
};
