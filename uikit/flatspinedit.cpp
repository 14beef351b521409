// The flat integer spin edit's colour and wheel handling.
#include "uikit/flatspinedit.h"

#include "uikit/skins.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>

TFlatSpinEditInteger::TFlatSpinEditInteger(QWidget* parent) : QSpinBox(parent)
{
    setFrame(false);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setKeyboardTracking(false);   // the value changes when the text is taken, not per key
    SetColorFlat(colorFlat_);
}

void TFlatSpinEditInteger::SetColorFlat(TColor c)
{
    colorFlat_ = c;
    QPalette pal = palette();
    pal.setColor(QPalette::Base, ToQColor(c));
    setPalette(pal);
}

QString TFlatSpinEditInteger::AboveRange(const QString& text) const
{
    QString digits = text;
    if (digits.startsWith(prefix()))
        digits.remove(0, prefix().size());
    if (!suffix().isEmpty() && digits.endsWith(suffix()))
        digits.chop(suffix().size());
    digits = digits.trimmed();
    // at most 12 digits, so that the number is read whole
    if (digits.isEmpty() || digits.size() > 12 || digits.startsWith(QLatin1Char('0')))
        return {};
    for (QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return {};
    return digits.toLongLong() > maximum() ? digits : QString();
}

QValidator::State TFlatSpinEditInteger::validate(QString& text, int& pos) const
{
    QValidator::State state = QSpinBox::validate(text, pos);
    if (state == QValidator::Invalid && !AboveRange(text).isEmpty())
        return QValidator::Intermediate;   // refused when taken, with a word
    if (state != QValidator::Intermediate || minimum() <= 0)
        return state;
    // Below the minimum only the start of a larger number may stand, never a 0 of its own.
    QString digits = text;
    if (digits.startsWith(prefix()))
        digits.remove(0, prefix().size());
    if (!suffix().isEmpty() && digits.endsWith(suffix()))
        digits.chop(suffix().size());
    return digits.trimmed().startsWith(QLatin1Char('0')) ? QValidator::Invalid : state;
}

void TFlatSpinEditInteger::wheelEvent(QWheelEvent* e)
{
    e->ignore();   // the form decides
}

bool TFlatSpinEditInteger::TakeText()
{
    const QString refused = AboveRange(text());
    interpretText();   // a number beyond the range puts the last value back
    if (refused.isEmpty())
        return true;
    selectAll();
    if (OnRefused)
        OnRefused(refused);
    return false;
}

void TFlatSpinEditInteger::keyPressEvent(QKeyEvent* e)
{
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !TakeText()) {
        e->accept();
        return;
    }
    QSpinBox::keyPressEvent(e);
}

void TFlatSpinEditInteger::focusOutEvent(QFocusEvent* e)
{
    const bool taken = TakeText();
    QSpinBox::focusOutEvent(e);
    QWidget* next = QApplication::focusWidget();
    if (taken || !next || next == this || next->window() != window())
        return;
    // refused while the user moved on in the window: the field keeps the focus
    QPointer<TFlatSpinEditInteger> guard(this);
    QTimer::singleShot(0, this, [guard] {
        if (guard && guard->isEnabled() && guard->isVisible()) {
            guard->setFocus(Qt::OtherFocusReason);
            guard->selectAll();
        }
    });
}

namespace {
const bool g_registered = [] {
    RegisterSkinAdapter(QStringLiteral("TFlatSpinEditInteger"), [](QObject* obj, TSkinProperty p, int v) {
        auto* edit = qobject_cast<TFlatSpinEditInteger*>(obj);
        if (!edit || p != TSkinProperty::ColorFlat)
            return false;
        edit->SetColorFlat(TColor(v));
        return true;
    });
    return true;
}();
}
