// A flat integer spin edit that leaves the wheel to its form.
#pragma once
#include <QSpinBox>

#include "platform/colors.h"

// A flat integer spin edit, skinned by its class name. It leaves the wheel to
// its form.
class TFlatSpinEditInteger : public QSpinBox {
    Q_OBJECT
public:
    explicit TFlatSpinEditInteger(QWidget* parent = nullptr);

    TColor ColorFlat() const { return colorFlat_; }
    void SetColorFlat(TColor c);

protected:
    void wheelEvent(QWheelEvent* e) override;

private:
    TColor colorFlat_ = tcolor::clWindow;
};
