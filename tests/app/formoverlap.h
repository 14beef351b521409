#pragma once
#include <QList>
#include <QRect>
#include <QStringList>
#include <QWidget>

// The visible controls of a form that overlap a visible sibling, as "parent: a / b" with the
// controls' object names (class names where a control has none). Windows of their own are skipped.
inline QStringList OverlappingSiblings(QWidget* form)
{
    QStringList out;
    const auto name = [](const QWidget* w) {
        return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    };
    QList<QWidget*> parents{form};
    while (!parents.isEmpty()) {
        QWidget* parent = parents.takeFirst();
        if (parent != form && parent->objectName().startsWith(QLatin1String("qt_")))
            continue;   // Qt's own parts of a control (tab bar scroll buttons)
        QList<QWidget*> shown;
        for (QObject* o : parent->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (!w || w->isWindow() || !w->isVisibleTo(form) || w->width() <= 0 || w->height() <= 0)
                continue;
            shown << w;
            parents << w;
        }
        for (qsizetype i = 0; i < shown.size(); ++i)
            for (qsizetype j = i + 1; j < shown.size(); ++j)
                if (shown[i]->geometry().intersects(shown[j]->geometry()))
                    out << name(parent) + QStringLiteral(": ") + name(shown[i]) + QStringLiteral(" / ") +
                               name(shown[j]);
    }
    return out;
}
