// The calculator's arithmetic driven by key codes.
#pragma once
#include <QString>

// Key codes of the calculator keys (their `Tag`).
namespace CalcKey {
inline constexpr int Div = 10, Sqrt = 11, Mul = 12, Perc = 13, Sub = 14, Inv = 15, Neg = 16, Sep = 17, Add = 18,
                     Res = 19, Bks = 20, Del = 21, C = 22, MC = 23, MR = 24, MS = 25, MPlus = 26, Ok = 27,
                     Cancel = 28;
}

// The calculator's arithmetic: display, operands, memory and error state,
// driven by key codes 0-26 (OK and Cancel are the pop-up's).
class TCalcEngine {
public:
    TCalcEngine();

    void Press(int code);
    const QString& Display() const { return display_; }
    // Shows a text as is (the owner's number when the calculator opens).
    void SetDisplay(const QString& text) { display_ = text; }
    // Takes the display as the current value; nothing in the error state, on
    // a text that is no number or does not convert to a finite double.
    void ParseDisplay();
    bool Error() const { return error_ != 0; }
    double Value() const { return value_; }
    double Memory() const { return memory_; }
    int PendingOperator() const { return pending_; }
    // Taking the value: an operation with its second number entered is finished as "=" would;
    // one without ("5 + 3 +") leaves the display, its result so far.
    void FinishOperation();

private:
    void Evaluate(int code);
    void ShowValue() { display_ = FormatValue(value_); }
    static QString FormatValue(double value);
    void ClearEntry();

    QString display_;
    double value_ = 0, operand_ = 0, memory_ = 0;
    int pending_ = 0;
    bool newNumber_ = true;
    bool secondEntered_ = false;   // the display changed since the last binary operator
    int error_ = 0;
};
