// Test support: a form's overlapping sibling controls and its cut captions.
#pragma once
#include <QAbstractButton>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QRect>
#include <QStringList>
#include <QToolButton>
#include <QWidget>
#include <algorithm>

#include "foundation/htmllabel.h"
#include "uikit/flatbutton.h"
#include "uikit/transparentcheckbox.h"

// The visible controls of a form that overlap a visible sibling, as "parent: a / b" with the
// controls' object names (class names where a control has none). Windows of their own are skipped.
inline QStringList OverlappingSiblings(QWidget* form)
{
    QStringList out;
    const auto name = [](const QWidget* w) {
        return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    };
    // The list serves as a queue: parents are taken from the front and their visible children are
    // added at the back, so the tree is walked level by level. The form itself is only a parent
    // here and is not compared with anything.
    QList<QWidget*> parents{form};
    while (!parents.isEmpty()) {
        QWidget* parent = parents.takeFirst();
        // Only the inside of such a control is left out. The control itself was compared with its
        // siblings when its parent was handled. The form is exempt, so it is searched whatever its
        // object name is.
        if (parent != form && parent->objectName().startsWith(QLatin1String("qt_")))
            continue;   // Qt's own parts of a control (tab bar scroll buttons)
        QList<QWidget*> shown;
        for (QObject* o : parent->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            // isVisibleTo(form) asks whether the control would show if the form did, so a form
            // that is still hidden can be examined too. A control dropped here is not queued
            // either, which leaves out its whole subtree, such as a tab page that is not in front.
            if (!w || w->isWindow() || !w->isVisibleTo(form) || w->width() <= 0 || w->height() <= 0)
                continue;
            shown << w;
            parents << w;
        }
        // j starts after i, so each pair is reported once. Geometries of siblings share the
        // parent's coordinates and compare directly. Controls that merely touch are fine: one at x
        // 0 with width 10 covers pixels 0 to 9 and does not intersect one starting at x 10.
        for (qsizetype i = 0; i < shown.size(); ++i)
            for (qsizetype j = i + 1; j < shown.size(); ++j)
                if (shown[i]->geometry().intersects(shown[j]->geometry()))
                    out << name(parent) + QStringLiteral(": ") + name(shown[i]) + QStringLiteral(" / ") +
                               name(shown[j]);
    }
    return out;
}

// The visible captions of a form that do not fit their control (cut or elided),
// as "name: caption": labels, check boxes, radio and push buttons, group boxes,
// the flat buttons and check boxes, HTML labels; and visible controls that stand
// partly outside their parent. Windows of their own are skipped.
inline QStringList CutCaptions(QWidget* form)
{
    QStringList out;
    const auto name = [](const QWidget* w) {
        return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    };
    const auto plain = [](QString text) {
        // A doubled ampersand stands for a visible one, so it is parked as \x01 while the shortcut
        // marks are removed: "A && &B" becomes "A & B". Removing the marks first would lose the
        // visible ampersand as well.
        text.replace(QLatin1String("&&"), QLatin1String("\x01"));
        text.remove(QLatin1Char('&'));
        text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
        return text;
    };
    const auto cut = [&](const QWidget* w, const QString& caption) {
        out << name(w) + QStringLiteral(": ") + caption;
    };
    QList<QWidget*> parents{form};
    while (!parents.isEmpty()) {
        QWidget* parent = parents.takeFirst();
        if (parent != form && parent->objectName().startsWith(QLatin1String("qt_")))
            continue;
        for (QObject* o : parent->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (!w || w->isWindow() || !w->isVisibleTo(form) || w->width() <= 0 || w->height() <= 0)
                continue;
            // Queued before the caption checks, because some of those leave the loop body early
            // and the control's children would then not be visited.
            parents << w;
            if (!parent->inherits("QAbstractScrollArea") && !parent->inherits("QScrollArea") &&
                !QRect(QPoint(0, 0), parent->size()).contains(w->geometry()))
                cut(w, QStringLiteral("(outside %1)").arg(name(parent)));
            const QFontMetrics fm(w->font());
            if (auto* l = qobject_cast<QLabel*>(w)) {
                if (l->text().isEmpty() || !l->pixmap().isNull())
                    continue;
                const QRect inside = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
                // A wrapping label has its width given, so the height needed at that width
                // decides. Other labels must reach their size hint in both directions, with one
                // pixel of height forgiven: a hint of 17 passes in a height of 16 but not in 15.
                if (l->wordWrap() ? l->heightForWidth(l->width()) > l->height()
                                  : l->sizeHint().width() > l->width() || l->sizeHint().height() > l->height() + 1)
                    cut(w, l->text());
                Q_UNUSED(inside);
            } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
                if (!g->title().isEmpty() && fm.horizontalAdvance(plain(g->title())) + 16 > g->width())
                    cut(w, g->title());
            } else if (auto* b = qobject_cast<QPushButton*>(w)) {
                // Push buttons are tested before the general button branch, which would also match
                // them and judge them by their size hint. Here only the bare text and 6 pixels
                // must fit.
                if (!b->text().isEmpty() && fm.horizontalAdvance(plain(b->text())) + 6 > b->width())
                    cut(w, b->text());
            } else if (auto* b = qobject_cast<QAbstractButton*>(w); b && !qobject_cast<QToolButton*>(w)) {
                if (!b->text().isEmpty() && b->sizeHint().width() > b->width())
                    cut(w, b->text());
            } else if (auto* c = dynamic_cast<TsBWCCControl*>(w)) {
                const QString text = plain(c->Caption());
                if (text.isEmpty())
                    continue;
                // The text gets the control less 21 pixels of width and 2 of height, so a 100 x 20
                // control leaves 79 x 18. The text is laid out at that width with ample height,
                // and a single long word can still come out wider, hence both tests. The message
                // adds 21 and 2 again so that its numbers compare with the control's own size.
                const QRect area(0, 0, c->width() - 21, c->height() - 2);
                const QRect need = fm.boundingRect(QRect(0, 0, std::max(1, area.width()), 10000),
                                                   c->WordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine, text);
                if (need.width() > area.width() || need.height() > area.height())
                    cut(w, c->Caption() + QStringLiteral(" [needs %1 x %2, has %3 x %4]").arg(need.width() + 21).arg(need.height() + 2).arg(c->width()).arg(c->height()));
            } else if (auto* f = dynamic_cast<TFlatButtonBase*>(w)) {
                const QString text = plain(f->Caption());
                if (!text.isEmpty() && fm.horizontalAdvance(text) + 4 > f->width())
                    cut(w, f->Caption() + QStringLiteral(" [needs %1, has %2]").arg(fm.horizontalAdvance(text) + 4).arg(f->width()));
            } else if (auto* h = qobject_cast<TSBHTM*>(w)) {
                h->Measure();
                if (h->TextSize().width() > h->width() || h->TextSize().height() > h->height())
                    cut(w, h->DisplayText() + QStringLiteral(" [needs %1 x %2, has %3 x %4]").arg(h->TextSize().width()).arg(h->TextSize().height()).arg(h->width()).arg(h->height()));
            }
        }
    }
    return out;
}
