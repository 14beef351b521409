// The flat integer spin edit's colour and wheel handling.
#include "uikit/flatspinedit.h"

#include "uikit/skins.h"

#include <QWheelEvent>

TFlatSpinEditInteger::TFlatSpinEditInteger(QWidget* parent) : QSpinBox(parent)
{
    setFrame(false);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    SetColorFlat(colorFlat_);
}

void TFlatSpinEditInteger::SetColorFlat(TColor c)
{
    colorFlat_ = c;
    QPalette pal = palette();
    pal.setColor(QPalette::Base, ToQColor(c));
    setPalette(pal);
}

QValidator::State TFlatSpinEditInteger::validate(QString& text, int& pos) const
{
    const QValidator::State state = QSpinBox::validate(text, pos);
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
