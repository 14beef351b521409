// Alt letters of a window's controls: the letters taken, and free ones for buttons without one.
#include "uikit/altletters.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QWidget>

#include "uikit/flatbutton.h"
#include "uikit/transparentcheckbox.h"

// Finds and assigns the "&" marks that give controls their Alt letters. GiveFreeAltLetters first
// collects the letters already marked in the window, then hands that one set to WithFreeAltLetter
// for button after button, so a letter given to one button is no longer free for the next. Letters
// are compared in upper case, and a null QChar stands for a caption without a mark.
QChar AltLetterOf(const QString& caption)
{
    // Stops one short of the end so that caption[i + 1] exists; a single "&" at the very end
    // therefore marks nothing. "R&&D &Save" skips the pair and answers S.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (caption[i + 1] != u'&')
            return caption[i + 1].toUpper();
        ++i;   // "&&" shows one "&"
    }
    return {};
}

QSet<QChar> TakenAltLetters(const QWidget* window)
{
    QSet<QChar> taken;
    const auto take = [&taken](const QString& caption) {
        if (const QChar c = AltLetterOf(caption); !c.isNull())
            taken.insert(c);
    };
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (auto* b = qobject_cast<const QAbstractButton*>(w))
            take(b->text());
        else if (auto* f = qobject_cast<const TFlatButtonBase*>(w))
            take(f->Caption());
        else if (auto* c = qobject_cast<const TsBWCCControl*>(w))
            take(c->Caption());
        else if (auto* l = qobject_cast<const QLabel*>(w); l && l->buddy())
            take(l->text());
        else if (auto* g = qobject_cast<const QGroupBox*>(w))
            take(g->title());
        else if (auto* t = qobject_cast<const QTabBar*>(w))
            for (int i = 0; i < t->count(); ++i)
                take(t->tabText(i));
    }
    return taken;
}

QString WithFreeAltLetter(const QString& caption, QSet<QChar>& taken)
{
    if (!AltLetterOf(caption).isNull())
        return caption;
    // Word starts are tried first, then any letter. With S taken, "Save as" becomes "Save &as";
    // with S and A taken it becomes "Sa&ve as".
    const auto freeAt = [&](qsizetype i) { return caption[i].isLetter() && !taken.contains(caption[i].toUpper()); };
    qsizetype at = -1;
    for (qsizetype i = 0; i < caption.size() && at < 0; ++i)
        if (freeAt(i) && (i == 0 || !caption[i - 1].isLetter()))
            at = i;
    for (qsizetype i = 0; i < caption.size() && at < 0; ++i)
        if (freeAt(i))
            at = i;
    if (at < 0)
        return caption;
    taken.insert(caption[at].toUpper());
    return caption.left(at) + u'&' + caption.mid(at);
}

void GiveFreeAltLetters(QWidget* window)
{
    // Collected before the first caption changes, so no button gets a letter that a control later
    // in the list already has.
    QSet<QChar> taken = TakenAltLetters(window);
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (auto* b = qobject_cast<QPushButton*>(w); b && !b->text().isEmpty())
            b->setText(WithFreeAltLetter(b->text(), taken));
        else if (auto* f = qobject_cast<TFlatButton*>(w); f && !f->Caption().isEmpty())
            f->SetCaption(WithFreeAltLetter(f->Caption(), taken));
    }
}
