// The recursive-descent evaluator of short arithmetic texts.
#include "foundation/expression.h"

#include "platform/formatsettings.h"
#include "platform/numfmt.h"

#include <cmath>
#include <cstdint>
#include <string_view>

namespace {

// Brackets and "^" chains nest deeper than any real formula at this depth; beyond it
// the evaluation stops with what it has, so the stack stays small.
constexpr int kMaxDepth = 256;

enum Token { OperatorNext = 0, NothingNext = 1, NumberNext = 2, Fault = 3 };

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// "=" counts as an operator, but neither sum nor product steps over it, so it ends the chain:
// "2+3=" gives 5.
bool isOperator(char16_t c)
{
    switch (c) {
    case u'%': case u'(': case u')': case u'*': case u'+': case u'-': case u'/': case u'=': case u'^':
        return true;
    default:
        return false;
    }
}

// Letters are not in the list, so an exponent letter stays inside the number. ";" and "\" end a
// number without being operators, so no chain goes on behind them: "5;3" gives 5.
bool isNumberStop(char16_t c)
{
    switch (c) {
    case u' ': case u'%': case u'(': case u')': case u'*': case u'+': case u'-': case u'/': case u';':
    case u'=': case u'\\': case u'^':
        return true;
    default:
        return false;
    }
}

// Integer part as a 64-bit integer, saturated.
std::int64_t integerPart(double v)
{
    if (!std::isfinite(v))
        return 0;
    // 2^63 as a double. Casting a value at or beyond it would be undefined behaviour, so it
    // saturates. The lower end is -INT64_MAX rather than INT64_MIN, because INT64_MIN % -1
    // overflows.
    constexpr double limit = 9.2233720368547748e18;
    if (v >= limit)
        return INT64_MAX;
    if (v <= -limit)
        return -INT64_MAX;
    return static_cast<std::int64_t>(std::trunc(v));
}

// Recursive descent over one text; every level works on the shared position. An
// operand that reads nothing keeps the value its variable had.
class Evaluator {
public:
    // Keeps a pointer into the text and a reference to the settings; both must outlive the
    // evaluator.
    Evaluator(const QString& text, const FormatSettings& fs)
        : s_(reinterpret_cast<const char16_t*>(text.constData())), len_(text.size()),
          decimal_(fs.decimalSeparator.unicode()), fs_(fs) {}

    double run()
    {
        double result = 0;
        lookAhead();
        if (state_ != NothingNext)
            sum(result);
        return std::isfinite(result) ? result : 0.0;
    }

private:
    bool atEnd() const { return pos_ >= len_; }
    char16_t ch() const { return s_[pos_]; }

    void skipBlanks()
    {
        while (pos_ < len_ && isBlank(s_[pos_]))
            ++pos_;
    }

    void lookAhead()
    {
        skipBlanks();
        if (atEnd())
            state_ = NothingNext;
        else if (isOperator(ch()))
            state_ = OperatorNext;
        else if ((ch() >= u'0' && ch() <= u'9') || ch() == decimal_)
            state_ = NumberNext;
        else
            state_ = NothingNext;
    }

    // Counts the brackets and exponents that are open at once; chains of "+" or "*" are loops and
    // do not count. The caller lowers depth_ again after a success; after a failure aborted_ makes
    // the methods return, so the count no longer matters.
    bool enter()
    {
        if (++depth_ > kMaxDepth) {
            aborted_ = true;
            state_ = Fault;
        }
        return !aborted_;
    }

    // Steps over the next operator when it is one of `ops`; 0 ends the chain. An
    // operator at the very end of the text is a fault.
    char16_t nextOperator(std::u16string_view ops)
    {
        skipBlanks();
        if (atEnd() || ops.find(ch()) == std::u16string_view::npos)
            return 0;
        const char16_t op = ch();
        ++pos_;
        // "5+" therefore gives 5: returning 0 ends the loop before the missing operand is applied.
        if (atEnd()) {
            state_ = Fault;
            return 0;
        }
        lookAhead();
        return op;
    }

    void sum(double& r)
    {
        product(r);
        if (state_ == Fault || aborted_)
            return;
        double right = 0;
        while (const char16_t op = nextOperator(u"+-")) {
            product(right);
            if (aborted_)
                return;
            r = op == u'+' ? r + right : r - right;
        }
    }

    void product(double& r)
    {
        power(r);
        if (state_ == Fault || aborted_)
            return;
        double right = 0;
        while (const char16_t op = nextOperator(u"*/%")) {
            power(right);
            if (aborted_)
                return;
            if (op == u'*') {
                r *= right;
            } else if (right == 0.0) {
                state_ = Fault;   // the left operand stays
            } else if (op == u'/') {
                r /= right;
            } else {
                // Both sides are cut to whole numbers first: with a decimal comma, "7,9%2,5"
                // counts as 7 % 2 and gives 1. A divisor between -1 and 1, such as 0,5, becomes 0
                // and leaves the left operand as it is.
                const std::int64_t b = integerPart(right);
                if (b == 0)
                    state_ = Fault;   // like a division by zero
                else
                    r = double(integerPart(r) % b);
            }
        }
    }

    // Right-associative through the recursion on the exponent: "2^3^2" is 2^9 = 512. The sign is
    // read before the power and put back after it, so "-2^2" gives -4.
    void power(double& r)
    {
        signedFactor(r);
        if (state_ == Fault || aborted_)
            return;
        if (!atEnd() && ch() == u'^') {
            ++pos_;
            lookAhead();
            double e = 0;
            if (!enter())
                return;
            power(e);
            --depth_;
            if (aborted_)
                return;
            // The power is taken of the absolute value, since std::pow of a negative base with a
            // fractional exponent gives NaN. A base of 0 is handled apart: 0^0 is 1, and 0 with
            // another exponent is 0, also with a negative one that would give infinity.
            if (r != 0.0)
                r = std::pow(std::fabs(r), e) * (r >= 0 ? 1.0 : -1.0);
            else
                r = e == 0.0 ? 1.0 : 0.0;
            skipBlanks();
        }
    }

    void signedFactor(double& r)
    {
        bool negative = false;
        if (!atEnd() && (ch() == u'+' || ch() == u'-')) {
            negative = ch() == u'-';
            ++pos_;
            lookAhead();
        }
        primary(r);
        if (negative)
            r = -r;
    }

    void primary(double& r)
    {
        // A bracket still open at the end of the text is accepted: "(2+3" gives 5. Another
        // character in place of ")" is a fault and is stepped over.
        if (state_ == OperatorNext && ch() == u'(') {
            ++pos_;
            if (!enter())
                return;
            lookAhead();
            sum(r);
            --depth_;
            if (aborted_)
                return;
            skipBlanks();
            if (!atEnd() && ch() != u')')
                state_ = Fault;
            if (!atEnd())
                ++pos_;
            skipBlanks();
        } else if (state_ == NumberNext) {
            readNumber(r);
            skipBlanks();
        }
    }

    void readNumber(double& r)
    {
        // The whole run is consumed even when it is no number and reads as 0, so the position
        // moves on.
        const qsizetype start = pos_;
        while (pos_ < len_ && !isNumberStop(s_[pos_]))
            ++pos_;
        // Case does not matter ("1e5"); a leading separator reads as "0,5".
        double v = 0;
        if (!TryTextToFloat(QStringView(s_ + start, pos_ - start), v, fs_))
            v = 0;
        r = v;
    }

    const char16_t* s_;
    qsizetype len_;
    qsizetype pos_ = 0;
    char16_t decimal_;
    const FormatSettings& fs_;
    int state_ = NothingNext;
    int depth_ = 0;
    // Stays set once the depth limit is passed, whereas state_ is overwritten by the next
    // lookAhead.
    bool aborted_ = false;
};

} // namespace

double EvaluateExpression(const QString& text)
{
    if (text.isEmpty())
        return 0;
    return Evaluator(text, GlobalFormat()).run();
}
