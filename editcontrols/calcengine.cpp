// The calculator's arithmetic: formatting, parsing the display, evaluating, key presses.
#include "editcontrols/calcengine.h"

#include <cfloat>
#include <cmath>

#include "editcontrols/editdraw.h"
#include "platform/formatsettings.h"
#include "platform/numfmt.h"

namespace {
// These texts take the place of the number in the display while the error state lasts.
const char* const DivByZeroText = "Gleitkommadivision durch Null";
const char* const InvalidOpText = "Ungültige Gleitkommaoperation";
const char* const OverflowText = "Gleitkommaüberlauf";

// These four wait for a second number in pending_; the other calculating keys work on the display
// at once.
bool IsBinary(int code)
{
    return code == CalcKey::Div || code == CalcKey::Mul || code == CalcKey::Sub || code == CalcKey::Add;
}
}

// Starts with a formatted zero, and since newNumber_ is set, the first digit replaces it.
TCalcEngine::TCalcEngine() { display_ = FormatValue(0); }

QString TCalcEngine::FormatValue(double value) { return FloatToStr(value); }

// The display text is the input of every calculation. When it cannot be read, value_ keeps its
// previous number.
void TCalcEngine::ParseDisplay()
{
    if (error_ != 0 || !IsNumberText(display_))
        return;
    double v = 0;
    if (TryStrToFloat(display_, v))
        value_ = v;
}

void TCalcEngine::ClearEntry()
{
    // CE does not lift an error; only C does, by resetting error_ before it calls this method.
    if (error_ != 0)
        return;
    display_ = QStringLiteral("0");
    newNumber_ = true;
}

// Computes with operand_ on the left and the display on the right: "10 - 4 =" has a = 10 and v = 4
// and gives 6. A failure leaves value_ alone and puts its text in the display.
void TCalcEngine::Evaluate(int code)
{
    ParseDisplay();
    if (error_ == 0) {
        const long double v = value_, a = operand_;
        long double r = v;
        const char* failure = nullptr;
        switch (code) {
        case CalcKey::Sqrt:
            if (v < 0)
                failure = InvalidOpText;
            else
                r = std::sqrt(v);
            break;
        // The percentage refers to the left operand and pending_ stays set: "200 + 10 %" shows 20,
        // and "=" then gives 220.
        case CalcKey::Perc: r = a * v / 100; break;
        case CalcKey::Inv:
            if (v == 0)
                failure = DivByZeroText;
            else
                r = 1 / v;
            break;
        case CalcKey::Neg: r = -v; break;
        case CalcKey::Res:
            switch (pending_) {
            case CalcKey::Div:
                // 0 / 0 is reported as an invalid operation, any other number over 0 as a division
                // by zero.
                if (v == 0)
                    failure = a == 0 ? InvalidOpText : DivByZeroText;
                else
                    r = a / v;
                break;
            case CalcKey::Mul: r = a * v; break;
            case CalcKey::Sub: r = a - v; break;
            case CalcKey::Add: r = a + v; break;
            default: break;
            }
            pending_ = 0;   // also when it fails: C then starts afresh
            break;
        default: break;
        }
        // 1e200 * 1e200 is still finite where long double is wider than double, so the DBL_MAX
        // comparison catches it; where it is not wider, the result is infinite and isfinite does.
        if (!failure && (!std::isfinite(r) || std::fabs(r) > DBL_MAX))
            failure = OverflowText;
        if (failure) {
            error_ = -1;
            display_ = QString::fromUtf8(failure);
        } else {
            // Results too small for a normal double become a plain 0.
            value_ = std::fabs(r) < DBL_MIN ? 0.0 : double(r);
            ShowValue();
        }
    }
    newNumber_ = true;
}

void TCalcEngine::FinishOperation()
{
    if (pending_ != 0 && secondEntered_)
        Evaluate(CalcKey::Res);
}

void TCalcEngine::Press(int code)
{
    // This runs before the key acts, so the early returns further down cannot skip it. "=",
    // backspace and the storing memory keys leave the flag as it is.
    switch (code) {
    case CalcKey::Sep:
    case CalcKey::Sqrt:
    case CalcKey::Perc:
    case CalcKey::Inv:
    case CalcKey::Neg:
    case CalcKey::Del:
    case CalcKey::MR: secondEntered_ = true; break;
    case CalcKey::C: secondEntered_ = false; break;
    default:
        if (code >= 0 && code <= 9)
            secondEntered_ = true;
        else if (IsBinary(code))
            secondEntered_ = false;
        break;
    }
    if (code >= 0 && code <= 9) {
        // A further 0 on a lone "0" is ignored, so no leading zeros pile up.
        if (error_ != 0 || (code == 0 && display_ == QLatin1String("0")))
            return;
        const QChar digit(u'0' + code);
        if (newNumber_) {
            display_ = digit;
            newNumber_ = false;
        } else {
            display_ += digit;
        }
        return;
    }
    // Without a second number the display serves as both operands: "5 + +" gives 10.
    if (IsBinary(code)) {
        // The same operator again evaluates first; another one replaces it unevaluated.
        if (pending_ == code)
            Evaluate(CalcKey::Res);
        // Must follow the evaluation, which sets pending_ to 0. For "5 + 3 *" the 3 then becomes
        // the left operand, and "2 =" gives 6.
        pending_ = code;
        newNumber_ = true;
        ParseDisplay();
        operand_ = value_;
        return;
    }
    const QChar sep = GlobalFormat().decimalSeparator;
    switch (code) {
    case CalcKey::Sep:
        // The separator continues the number shown, also right after an operator.
        if (display_.contains(sep))
            break;
        newNumber_ = false;
        if (error_ == 0)
            display_ += sep;
        break;
    case CalcKey::Sqrt:
    case CalcKey::Perc:
    case CalcKey::Inv:
    case CalcKey::Neg:
    case CalcKey::Res: Evaluate(code); break;
    case CalcKey::Bks:
        // With newNumber_ set the display holds a result or an operand already taken, which
        // backspace does not shorten.
        if (error_ != 0 || newNumber_)
            break;
        display_.chop(1);
        // Removing the digit of "-5" would leave a lone minus, so the entry goes back to 0.
        if (display_.isEmpty() || display_ == QLatin1String("-"))
            ClearEntry();
        break;
    case CalcKey::Del: ClearEntry(); break;
    case CalcKey::C:
        // Has to come before ClearEntry, which does nothing while an error is set. The memory
        // survives C.
        error_ = 0;
        ClearEntry();
        operand_ = 0;
        break;
    case CalcKey::MC:
    case CalcKey::MS:
    case CalcKey::MPlus:
        if (error_ != 0)
            break;
        if (code == CalcKey::MC) {
            memory_ = 0;
        } else {
            ParseDisplay();
            // The sum is formed in long double, and one beyond the range of double leaves the
            // memory unchanged.
            const long double m = code == CalcKey::MS ? value_ : (long double)memory_ + value_;
            if (std::fabs(m) <= DBL_MAX)
                memory_ = double(m);
        }
        newNumber_ = true;
        break;
    case CalcKey::MR: display_ = FormatValue(memory_); break;
    default: break;
    }
}
