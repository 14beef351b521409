// A flat integer spin edit that leaves the wheel to its form.
#pragma once
#include <QSpinBox>
#include <functional>

#include "platform/colors.h"

// A flat integer spin edit, skinned by its class name. It leaves the wheel to
// its form. Above a minimum of 1 or more a 0 cannot be typed (no value starts with it),
// so the field never holds a number it would silently put back to another. A whole number
// above the maximum may be typed; it is checked when taken (Enter, leaving the field,
// TakeText): refused, the last value stands and OnRefused is told the refused text.
class TFlatSpinEditInteger : public QSpinBox {
    Q_OBJECT
public:
    explicit TFlatSpinEditInteger(QWidget* parent = nullptr);

    TColor ColorFlat() const { return colorFlat_; }
    void SetColorFlat(TColor c);

    QValidator::State validate(QString& text, int& pos) const override;
    // Takes the typed text as the value; false when it was refused.
    bool TakeText();

    std::function<void(const QString& refused)> OnRefused;

protected:
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    // The digits of a typed whole number above the maximum, else empty.
    QString AboveRange(const QString& text) const;

    TColor colorFlat_ = tcolor::clWindow;
};
