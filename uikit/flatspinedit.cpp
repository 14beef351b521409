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
