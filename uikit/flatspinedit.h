// A flat integer spin edit that leaves the wheel to its form.
#pragma once
#include <QSpinBox>

#include "platform/colors.h"

// A flat integer spin edit, skinned by its class name. It leaves the wheel to
// its form. Above a minimum of 1 or more a 0 cannot be typed (no value starts with it),
// so the field never holds a number it would silently put back to another.
class TFlatSpinEditInteger : public QSpinBox {
    Q_OBJECT
public:
    explicit TFlatSpinEditInteger(QWidget* parent = nullptr);

    TColor ColorFlat() const { return colorFlat_; }
    void SetColorFlat(TColor c);

    QValidator::State validate(QString& text, int& pos) const override;

protected:
    void wheelEvent(QWheelEvent* e) override;

private:
    TColor colorFlat_ = tcolor::clWindow;
};
