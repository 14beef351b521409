// The owner side of the error balloon, shown or hidden on request.
#pragma once
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

// The owner side of the error balloon: edits and grids show (show 1, with the
// error code) or hide (show 0) their balloon on request.
class TErrorHintTarget {
public:
    virtual ~TErrorHintTarget() = default;
    virtual void ErrorHintRequest(int show, int errorCode) = 0;
};

// Asks `target` later (a queued call); nothing happens when it is freed
// meanwhile or takes no such request.
inline void PostErrorHint(QWidget* target, int show, int errorCode)
{
    if (!target || !dynamic_cast<TErrorHintTarget*>(target))
        return;
    QPointer<QWidget> guard(target);
    QMetaObject::invokeMethod(
        target,
        [guard, show, errorCode] {
            if (auto* t = guard ? dynamic_cast<TErrorHintTarget*>(guard.data()) : nullptr)
                t->ErrorHintRequest(show, errorCode);
        },
        Qt::QueuedConnection);
}
