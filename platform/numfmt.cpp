// Number, currency and date text: float digits, format masks, parsing, date arithmetic.
#include "platform/numfmt.h"

#include "platform/formatsettings.h"
#include "platform/seams.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

// |value| as significant digits: value = 0.d[0]d[1]..d[n-1] x 10^exp (at most 15 from a
// double, up to 40 from an exact decimal).
struct Digits {
    // Characters '0' to '9', not the numbers 0 to 9, and no terminating zero; what lies at or
    // beyond d[n] is undefined.
    char d[48];
    int n = 0;     // significant digits, no trailing zeros; 0 for zero
    // Where the decimal point stands, counted from d[0]: 123.45 is "12345" with exp 3, 0.05 is "5"
    // with exp -1, and 1200 is "12" with exp 4.
    int exp = 0;
};

// Expects a finite value without a sign. Fourteen places after the first digit make 15 significant
// digits, which hides binary noise: 0.1 + 0.2 becomes "3" with exp 0. For 1234.5 the text is
// 1.23450000000000e+03, giving "12345" and exp 4.
void toDigits(double absValue, Digits& out)
{
    out.n = 0;
    out.exp = 0;
    if (absValue == 0.0)
        return;
    char buf[40];
    const auto res = std::to_chars(buf, buf + sizeof buf, absValue, std::chars_format::scientific, 14);
    // d.dddddddddddddde[+-]XX
    const char* p = buf;
    int n = 0;
    out.d[n++] = *p++;
    if (*p == '.')
        ++p;
    while (p < res.ptr && *p != 'e')
        out.d[n++] = *p++;
    // Steps over the 'e' and then the sign by hand, since from_chars does not accept a plus sign.
    ++p;
    const bool negExp = *p == '-';
    ++p;
    int e = 0;
    std::from_chars(p, res.ptr, e);
    // One more than the scientific exponent, because that form has one digit before the point and
    // Digits has none.
    out.exp = (negExp ? -e : e) + 1;
    while (n > 0 && out.d[n - 1] == '0')
        --n;
    out.n = n;
}

// Rounds half away from zero to `decimals` places after the point.
void roundDigits(Digits& x, int decimals)
{
    if (x.n == 0)
        return;
    // The number of digits that survive. 12.345 is "12345" with exp 2; at 2 decimals it keeps 4,
    // and the dropped '5' turns them into "1235", that is 12.35.
    const int keep = x.exp + decimals;
    if (keep >= x.n)
        return;
    // The first dropped place is then a zero in front of d[0], so the value rounds down to zero,
    // as 0.004 does at one decimal. With keep at 0 the digit d[0] itself still decides: 0.05 at
    // one decimal becomes 0.1.
    if (keep < 0) {
        x.n = 0;
        return;
    }
    const bool up = x.d[keep] >= '5';
    x.n = keep;
    if (up) {
        // The carry runs left over the nines, which fall away as trailing zeros: 1.299 at 2
        // decimals keeps "129" and becomes "13", that is 1.3.
        int i = keep - 1;
        while (i >= 0 && x.d[i] == '9')
            --i;
        // Nothing but nines was kept, or no digit at all, so the value grows by one place: 9.99 at
        // one decimal becomes "1" with exp 2, that is 10.
        if (i < 0) {
            x.d[0] = '1';
            x.n = 1;
            x.exp += 1;
        } else {
            x.d[i] += 1;
            x.n = i + 1;
        }
    }
    // Cutting can leave zeros at the end, as in 1.203 at 2 decimals. They must go, as the decimals
    // to print are worked out from n.
    while (x.n > 0 && x.d[x.n - 1] == '0')
        --x.n;
}

bool isPlaceholder(char16_t c) { return c == u'0' || c == u'#'; }
bool isQuote(char16_t c) { return c == u'"' || c == u'\''; }
// The letter counts as an exponent only with a sign right after it; a lone E in a mask is printed
// as text. The index must lie inside the string.
bool isExponentAt(const std::u16string& s, size_t i)
{
    return (s[i] == u'E' || s[i] == u'e') && i + 1 < s.size() && (s[i + 1] == u'+' || s[i + 1] == u'-');
}

// One section of a mask with what the output pass needs, scanned once.
struct Section {
    std::u16string text;
    int intPlaceholders = 0;
    int decPlaceholders = 0;
    int minInt = 0;          // integer digits always printed ('0' from the first one on)
    int minDec = 0;          // decimals always printed (up to the last '0')
    bool thousands = false;
    bool scientific = false;
    bool expPlus = false;
    int expDigits = 0;
};

// Index 0 is the general section, 1 the one for negative values, 2 the one for zero. compileMask
// fills at least the first, so index 0 can be used without a check.
struct CompiledMask {
    std::array<Section, 3> sections;
    int count = 0;
};

Section scanSection(std::u16string text)
{
    Section s;
    s.text = std::move(text);
    int firstZeroInt = -1;
    bool seenPoint = false;
    char16_t quote = 0;
    for (size_t i = 0; i < s.text.size(); ++i) {
        const char16_t c = s.text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            continue;
        }
        if (isQuote(c)) {
            quote = c;
        } else if (s.scientific) {
            // After the exponent sign nothing more is counted. In "0.00E+00" the last two zeros
            // are exponent digits, and counted as placeholders they would raise the decimals from
            // 2 to 4.
            continue;
        } else if (isPlaceholder(c)) {
            if (seenPoint) {
                ++s.decPlaceholders;
                if (c == u'0')
                    s.minDec = s.decPlaceholders;
            } else {
                if (c == u'0' && firstZeroInt < 0)
                    firstZeroInt = s.intPlaceholders;
                ++s.intPlaceholders;
            }
        } else if (c == u'.') {
            seenPoint = true;
        } else if (c == u',') {
            // The comma's place does not matter: one outside quotes and before any exponent turns
            // on grouping by three for the whole section.
            s.thousands = true;
        } else if (isExponentAt(s.text, i)) {
            s.scientific = true;
            s.expPlus = s.text[i + 1] == u'+';
            for (size_t j = i + 2; j < s.text.size() && s.text[j] == u'0'; ++j)
                ++s.expDigits;
        }
    }
    // Placeholders from the first '0' up to the point print even without a digit. "#,##0" has 4
    // placeholders with the first zero at index 3, so minInt is 1; "0##" gives 3.
    s.minInt = firstZeroInt < 0 ? 0 : s.intPlaceholders - firstZeroInt;
    return s;
}

// Splits the mask at semicolons outside quotes. The quote marks stay in the section's text,
// because scanSection and applySection read them again to tell text from placeholders.
std::shared_ptr<const CompiledMask> compileMask(const QString& mask)
{
    auto m = std::make_shared<CompiledMask>();
    std::u16string cur;
    char16_t quote = 0;
    for (QChar qc : mask) {
        const char16_t c = qc.unicode();
        if (quote) {
            if (c == quote)
                quote = 0;
            cur += c;
        } else if (isQuote(c)) {
            quote = c;
            cur += c;
        } else if (c == u';') {
            // Sections after the third are dropped. The string is cleared below because a
            // moved-from string has no defined content.
            if (m->count < 3)
                m->sections[m->count++] = scanSection(std::move(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last section has no semicolon after it, so it is added here; even an empty mask ends
    // with one section.
    if (m->count < 3)
        m->sections[m->count++] = scanSection(std::move(cur));
    return m;
}

// Masks are few and used over and over: keep the last ones compiled, per thread.
const CompiledMask& cachedMask(const QString& mask)
{
    struct Entry {
        QString key;
        std::shared_ptr<const CompiledMask> mask;
    };
    // Being per thread, the cache needs no lock. Slots are reused in turn, so the returned
    // reference holds only until a later miss on the same thread takes its slot: use it before
    // asking for another mask.
    thread_local std::array<Entry, 16> cache;
    thread_local size_t next = 0;
    for (const Entry& e : cache)
        if (e.mask && e.key == mask)
            return *e.mask;
    Entry& slot = cache[next];
    next = (next + 1) % cache.size();
    slot.key = mask;
    slot.mask = compileMask(mask);
    return *slot.mask;
}

// Writes one section for the digits of |value|; false when the value rounds to zero.
bool applySection(const Section& s, Digits x, std::u16string& out, const FormatSettings& fs)
{
    int exponent = 0;
    if (s.scientific && x.n > 0) {
        // The mantissa gets as many integer digits as the mask has integer placeholders, at least
        // one, and the rest goes to the exponent. 12345 in "0.00E+00" has exp 5, so exponent is 4
        // and the mantissa 1.2345 rounds to 1.23.
        const int ip = s.intPlaceholders > 0 ? s.intPlaceholders : 1;
        exponent = x.exp - ip;
        x.exp = ip;
        roundDigits(x, s.decPlaceholders);
        // Rounding added an integer digit, which moves into the exponent: 99999 in "0.00E+00"
        // rounds to 10.00 with exponent 4 and is printed as 1.00E+05.
        if (x.exp > ip) {
            x.exp -= 1;
            exponent += 1;
        }
    } else {
        roundDigits(x, s.decPlaceholders);
    }
    const bool isZero = x.n == 0;

    // Integer digits, padded with zeros to the minimum, and the decimals that are printed.
    const int sigInt = isZero ? 0 : std::max(x.exp, 0);
    // intLen is the number of integer digits printed, lead how many of them are padding. For 5 in
    // "000" they are 3 and 2, which gives 005.
    const int intLen = std::max(sigInt, s.minInt);
    const int lead = intLen - sigInt;
    // The places the value itself needs: 0.05 has n 1 and exp -1, so 2. minDec may raise this, and
    // the surplus prints as zeros.
    const int sigDec = isZero ? 0 : std::clamp(x.n - x.exp, 0, s.decPlaceholders);
    const int decLen = std::max(sigDec, s.minDec);
    auto intDigit = [&](int i) -> char16_t {   // i from the left, 0-based
        if (i < lead)
            return u'0';
        // Beyond the stored digits come the zeros that Digits leaves out, as in 1200, which is
        // stored as "12" with exp 4.
        const int j = i - lead;
        return j < x.n ? char16_t(x.d[j]) : u'0';
    };
    auto decDigit = [&](int k) -> char16_t {
        // The index is negative for zeros right after the point: for 0.05 place 0 gives -1 and
        // prints '0', place 1 gives 0 and prints '5'.
        const int j = x.exp + k;
        return (j >= 0 && j < x.n) ? char16_t(x.d[j]) : u'0';
    };
    // Positions count from the right so that grouping needs no look ahead: a separator follows the
    // digits at positions 4, 7 and so on.
    auto emitInt = [&](int posFromRight) {   // 1-based
        out += intDigit(intLen - posFromRight);
        if (s.thousands && posFromRight > 1 && (posFromRight - 1) % 3 == 0)
            out += char16_t(fs.thousandSeparator.unicode());
    };

    const std::u16string& t = s.text;
    int intSeen = 0, decSeen = 0;
    bool seenPoint = false;
    char16_t quote = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        const char16_t c = t[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                out += c;
            continue;
        }
        if (isQuote(c)) {
            quote = c;
        } else if (isPlaceholder(c)) {
            if (!seenPoint) {
                // Digits are tied to placeholders from the right, so text between placeholders
                // splits the number: 1234 in "00-00" prints 12-34. The first placeholder also
                // prints the digits that have no placeholder of their own, so a large number is
                // never cut.
                const int p = s.intPlaceholders - intSeen;   // this placeholder's position from the right
                if (intSeen == 0)
                    for (int q = intLen; q > p; --q)
                        emitInt(q);
                // A position beyond intLen has neither a digit nor a required zero, so its '#'
                // prints nothing.
                if (p <= intLen)
                    emitInt(p);
                ++intSeen;
            } else {
                if (decSeen < decLen)
                    out += decDigit(decSeen);
                ++decSeen;
            }
        } else if (c == u'.') {
            // Only the first point is the decimal point; further ones print nothing.
            if (!seenPoint) {
                // A mask such as ".00" has no placeholder to carry the integer digits, so they are
                // printed before the point: 12.5 gives 12.50, while 0.5 gives just .50.
                if (s.intPlaceholders == 0)
                    for (int q = intLen; q >= 1; --q)
                        emitInt(q);
                // Without decimals to print the point goes too: 3 in "0.##" prints as 3.
                if (decLen > 0)
                    out += char16_t(fs.decimalSeparator.unicode());
                seenPoint = true;
            }
        } else if (c == u',') {
            // thousands separators go with the digits
        } else if (isExponentAt(t, i)) {
            out += c;
            if (exponent < 0)
                out += u'-';
            else if (s.expPlus)
                out += u'+';
            char buf[8];
            const auto r = std::to_chars(buf, buf + sizeof buf, std::abs(exponent));
            // Pads the exponent up to the zeros given in the mask; a longer exponent is printed in
            // full.
            for (int k = int(r.ptr - buf); k < s.expDigits; ++k)
                out += u'0';
            for (const char* p = buf; p < r.ptr; ++p)
                out += char16_t(*p);
            // Jumps over the sign and the exponent's zeros, and the loop's own step passes the
            // letter. Otherwise the zeros would be taken for decimal placeholders.
            i += 1 + s.expDigits;
        } else {
            out += c;
        }
    }
    return !isZero;
}

QString toQString(const std::u16string& s)
{
    return QString(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size()));
}

// ASCII digits only, unlike QChar::isDigit, which takes digits of other scripts: callers narrow
// the character to char for from_chars.
bool isDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

} // namespace

namespace {

// The shortest of fixed and exponent form that to_chars picks for `digits` significant digits,
// with the point and the exponent rewritten: 1e+20 becomes 1E20 and 1.5e-07 becomes 1.5E-7.
QString generalText(double value, const FormatSettings& fs, int digits)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Negative zero compares equal as well, so it never prints as -0.
    if (value == 0.0)
        return QStringLiteral("0");
    char buf[48];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, digits);
    char16_t out[48];
    int n = 0;
    const char* p = buf;
    for (; p < res.ptr && *p != 'e'; ++p)
        out[n++] = *p == '.' ? char16_t(fs.decimalSeparator.unicode()) : char16_t(*p);
    if (p < res.ptr) {   // e[+-]XX: "E", a minus only when negative, no leading zeros
        out[n++] = u'E';
        ++p;
        if (*p == '-')
            out[n++] = u'-';
        ++p;
        while (*p == '0' && p + 1 < res.ptr)
            ++p;
        for (; p < res.ptr; ++p)
            out[n++] = char16_t(*p);
    }
    return QString(reinterpret_cast<const QChar*>(out), n);
}

} // namespace

QString FloatToStr(double value) { return FloatToStr(value, GlobalFormat()); }

QString FloatToStr(double value, const FormatSettings& fs)
{
    return generalText(value, fs, 15);
}

// Tries 15 and then 16 digits and takes the first text that reads back as the same double; 17
// digits are enough for any double. 0.1 stays 0.1, while 0.1 + 0.2 needs 17 and gives
// 0.30000000000000004. Values that are not finite leave at once, as their text does not parse.
QString FloatToStrExact(double value, const FormatSettings& fs)
{
    for (int digits = 15; digits < 17; ++digits) {
        const QString text = generalText(value, fs, digits);
        double back = 0;
        if (!std::isfinite(value) || (TryStrToFloat(text, back, fs) && back == value))
            return text;
    }
    return generalText(value, fs, 17);
}

QString FloatToStrF(double value, TFloatFormat format, int precision, int digits)
{
    return FloatToStrF(value, format, precision, digits, GlobalFormat());
}

QString FloatToStrF(double value, TFloatFormat format, int precision, int digits, const FormatSettings& fs)
{
    // At most 18 significant digits and 18 decimals, which keeps the fixed buffers below large
    // enough.
    precision = std::clamp(precision, 1, 18);
    if (format == ffGeneral || !std::isfinite(value))
        return generalText(value, fs, format == ffGeneral ? precision : 15);
    digits = std::clamp(digits, 0, 18);
    // d.ddde±x with `precision` digits.
    char sci[48];
    const auto res = std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific,
                                   precision - 1);
    const char* e = std::find(sci, res.ptr, 'e');
    int exponent = 0;
    // from_chars takes a minus sign but no plus sign, so a plus is stepped over.
    std::from_chars(e + 1 + (e[1] == '+'), res.ptr, exponent);
    const int intDigits = value == 0.0 ? 1 : exponent + 1;
    // Fixed form would have to invent integer digits that `precision` does not give, so the
    // general form is used: 12345 at precision 4 goes this way.
    if (intDigits > precision)
        return generalText(value, fs, 15);
    // The digits with the point after `point` of them.
    char num[96];
    int n = 0;
    // For a value below 1 the leading zeros are written out: 0.05 has intDigits -1, gets two zeros
    // and becomes "005" with the point after the first. Skipping the tiny values also keeps the
    // run of zeros from outgrowing num.
    if (intDigits >= -digits - 1) {   // smaller values round to zero
        for (int i = intDigits; i <= 0; ++i)
            num[n++] = '0';
        for (const char* p = sci; p < e; ++p)
            if (*p != '.')
                num[n++] = *p;
    }
    int point = std::max(intDigits, 1);
    // Fills up to one digit past the last one printed, since num[cut] is read next to decide the
    // rounding.
    while (n < point + digits + 1)
        num[n++] = '0';
    int cut = point + digits;
    if (num[cut] >= '5') {
        int i = cut - 1;
        for (; i >= 0 && num[i] == '9'; --i)
            num[i] = '0';
        if (i >= 0) {
            ++num[i];
        } else {
            // The digits kept were all nines and are zeros now, so a 1 goes in front and the point
            // moves: 9.99 at one decimal has "99" before the cut, becomes "100" and prints as
            // 10.0.
            std::memmove(num + 1, num, size_t(cut));
            num[0] = '1';
            ++point;
            ++cut;
        }
    }
    int start = 0;
    while (start < point - 1 && num[start] == '0')
        ++start;
    // Checked after rounding, so that -0.001 at 2 decimals prints as 0.00 without a minus sign.
    const bool zero = std::all_of(num + start, num + cut, [](char c) { return c == '0'; });
    char16_t out[112];
    int o = 0;
    if (value < 0 && !zero)
        out[o++] = u'-';
    for (int i = start; i < cut; ++i) {
        if (i == point)
            out[o++] = char16_t(fs.decimalSeparator.unicode());
        out[o++] = char16_t(num[i]);
    }
    return QString(reinterpret_cast<const QChar*>(out), o);
}

bool TryStrToFloat(const QString& text, double& value) { return TryStrToFloat(text, value, GlobalFormat()); }

bool TryStrToFloat(const QString& text, double& value, const FormatSettings& fs)
{
    return TryTextToFloat(QStringView(text), value, fs);
}

// Copies the text into plain ASCII with '.' as the point and lets from_chars convert it. Blanks at
// both ends are allowed, thousands separators are not, and `value` is written only on success.
bool TryTextToFloat(QStringView text, double& value, const FormatSettings& fs)
{
    const QChar* s = text.data();
    qsizetype i = 0, n = text.size();
    while (i < n && s[i] == QLatin1Char(' '))
        ++i;
    while (n > i && s[n - 1] == QLatin1Char(' '))
        --n;
    // Each character read adds at most one to c, so this limit keeps the 416 bytes from
    // overflowing.
    if (n - i > 400)
        return false;
    char c[416];
    int len = 0;
    bool negative = false;
    // The sign is kept apart and applied at the end, because from_chars refuses a leading plus.
    if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
        negative = s[i++] == QLatin1Char('-');
    int digits = 0;
    while (i < n && isDigit(s[i])) {
        c[len++] = char(s[i++].unicode());
        ++digits;
    }
    if (i < n && s[i] == fs.decimalSeparator) {
        c[len++] = '.';
        ++i;
        while (i < n && isDigit(s[i])) {
            c[len++] = char(s[i++].unicode());
            ++digits;
        }
    }
    // One digit on either side of the point is enough: with a comma as separator "5," and ",5"
    // pass, a lone "," does not.
    if (digits == 0)
        return false;
    if (i < n && (s[i] == QLatin1Char('E') || s[i] == QLatin1Char('e'))) {
        c[len++] = 'e';
        ++i;
        if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
            c[len++] = char(s[i++].unicode());
        int ed = 0;
        while (i < n && isDigit(s[i])) {
            c[len++] = char(s[i++].unicode());
            ++ed;
        }
        if (ed == 0)
            return false;
    }
    if (i != n)
        return false;
    double v = 0;
    const auto res = std::from_chars(c, c + len, v, std::chars_format::general);
    // A number too large for a double, such as 1E999, fails here instead of becoming infinity.
    if (res.ec != std::errc() || res.ptr != c + len || !std::isfinite(v))
        return false;
    value = negative ? -v : v;
    return true;
}

double StrToFloatDef(const QString& text, double fallback)
{
    double v = 0;
    return TryStrToFloat(text, v) ? v : fallback;
}

QString FormatFloat(const QString& mask, double value) { return FormatFloat(mask, value, GlobalFormat()); }

namespace {

// The sections of `mask` applied to a value with the sign `negative`, the digits `x` and `zero`.
QString formatDigits(const CompiledMask& m, bool negative, const Digits& x, const FormatSettings& fs)
{
    const bool zero = x.n == 0;
    int index = 0;
    // An empty section counts as not given, so "0.00;;" uses the first section for negative values
    // and for zero as well.
    if (zero && m.count >= 3 && !m.sections[2].text.empty())
        index = 2;
    else if (negative && m.count >= 2 && !m.sections[1].text.empty())
        index = 1;
    thread_local std::u16string out;
    out.clear();
    // The first section has no sign of its own, so a minus goes in front. The negative section
    // brings its own marks: -5 in "0.00;(0.00)" prints as (5.00).
    if (negative && index == 0)
        out += u'-';
    const bool nonZero = applySection(m.sections[index], x, out, fs);
    // Only now is it known that the value rounds to zero. -0.001 in "0.00" has produced -0.00 so
    // far, which is thrown away and written again from empty digits as 0.00.
    if (!nonZero && index != 2) {
        // Rounded to zero: the zero section when there is one, and never a lone minus sign.
        out.clear();
        const int zi = (m.count >= 3 && !m.sections[2].text.empty()) ? 2 : index;
        applySection(m.sections[zi], Digits{}, out, fs);
    }
    return toQString(out);
}

} // namespace

QString FormatFloat(const QString& mask, double value, const FormatSettings& fs)
{
    if (mask.isEmpty() || !std::isfinite(value))
        return FloatToStr(value, fs);
    const CompiledMask& m = cachedMask(mask);
    const bool negative = value < 0;
    // This index serves only the size test below, which spares scientific sections because their
    // length does not grow with the value; formatDigits chooses the section itself.
    int index = 0;
    if (value == 0.0 && m.count >= 3 && !m.sections[2].text.empty())
        index = 2;
    else if (negative && m.count >= 2 && !m.sections[1].text.empty())
        index = 1;
    // More than 18 integer digits: the general form.
    if (std::fabs(value) >= 1e18 && !m.sections[index].scientific)
        return FloatToStr(value, fs);
    Digits x;
    toDigits(std::fabs(value), x);
    return formatDigits(m, negative, x, fs);
}

QString FormatDecimal(const QString& mask, bool negative, std::string_view digits, int decimals)
{
    return FormatDecimal(mask, negative, digits, decimals, GlobalFormat());
}

QString FormatDecimal(const QString& mask, bool negative, std::string_view digits, int decimals,
                      const FormatSettings& fs)
{
    // The value is the digit string divided by 10 to the power of `decimals`. "0012340" with 3
    // decimals loses its leading zeros, gets exp 5 - 3 = 2 and ends as "1234", that is 12.34. No
    // double is involved, so digits beyond the fifteenth survive.
    Digits x;
    size_t first = 0;
    while (first < digits.size() && digits[first] == '0')
        ++first;
    const size_t count = std::min(digits.size() - first, sizeof x.d);
    for (size_t i = 0; i < count; ++i)
        x.d[i] = digits[first + i];
    x.n = int(count);
    // Counts the whole string, also digits cut off above, so the magnitude stays right even when
    // the tail does not fit into d.
    x.exp = int(digits.size() - first) - decimals;
    while (x.n > 0 && x.d[x.n - 1] == '0')
        --x.n;
    // "000" with 2 decimals would otherwise keep exp -2, and the general text below would print
    // two decimals for a plain zero.
    if (x.n == 0)
        x.exp = 0;
    if (mask.isEmpty()) {
        // The general text with every digit: no exponent, no trailing zeros.
        std::u16string out;
        if (negative && x.n > 0)
            out += u'-';
        const int intDigits = std::max(x.exp, 0);
        for (int i = 0; i < intDigits; ++i)
            out += i < x.n ? char16_t(x.d[i]) : u'0';
        if (intDigits == 0)
            out += u'0';
        // Starts at exp, which is negative when zeros follow the point: 0.05 has exp -1 and n 1,
        // so the loop writes '0' and then '5'.
        if (x.n > x.exp) {
            out += char16_t(fs.decimalSeparator.unicode());
            for (int i = x.exp; i < x.n; ++i)
                out += i < 0 ? u'0' : char16_t(x.d[i]);
        }
        return toQString(out);
    }
    return formatDigits(cachedMask(mask), negative, x, fs);
}

QString FloatToCurrencyText(double value) { return FloatToCurrencyText(value, GlobalFormat()); }

QString FloatToCurrencyText(double value, const FormatSettings& fs)
{
    // Placement of amount (%1) and currency text (%2) by the platform's currency formats.
    static const char* const kPositive[] = {"$1", "1$", "$ 1", "1 $"};
    // In both tables '1' stands for the amount and '$' for the currency text; other characters are
    // copied. The position in the table is the format number, so the order must not change: 8 is
    // "-1 $".
    static const char* const kNegative[] = {"($1)", "-$1", "$-1", "$1-", "(1$)", "-1$", "1-$", "1$-",
                                            "-1 $", "-$ 1", "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)"};
    const int decimals = std::clamp(fs.currencyDecimals, 0, 18);
    // The comma switches on grouping and the '0' keeps one integer digit: with 2 decimals the mask
    // is ",0.00", and 1234.5 prints with a thousands separator and two decimals.
    QString mask = QStringLiteral(",0");
    if (decimals > 0)
        mask += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
    const QString amount = FormatFloat(mask, std::fabs(value), fs);
    // Compares the text with that of zero, so an amount that rounds to zero, such as -0.001, gets
    // no minus sign or brackets.
    const bool negative = value < 0 && amount != FormatFloat(mask, 0.0, fs);
    const char* pattern = negative ? kNegative[std::clamp(fs.negCurrFormat, 0, 15)]
                                   : kPositive[std::clamp(fs.currencyFormat, 0, 3)];
    QString out;
    for (const char* p = pattern; *p; ++p) {
        if (*p == '1')
            out += amount;
        else if (*p == '$')
            out += fs.currencyString;
        else
            out += QLatin1Char(*p);
    }
    return out;
}

bool TryStrToInt64(const QString& text, qint64& value)
{
    QStringView t = QStringView(text).trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.front() == QLatin1Char('-');
        t = t.mid(1);
    }
    bool ok = false;
    qint64 v = 0;
    // A '$' or "0x" marks hexadecimal: "$FF" is 255 and "-0x10" is -16. The decimal branch wants a
    // digit first, since toLongLong reads a sign of its own and "--5" would otherwise pass.
    if (t.startsWith(QLatin1Char('$')))
        v = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toLongLong(&ok, 16);
    else if (!t.isEmpty() && t.front().isDigit())
        v = t.toLongLong(&ok, 10);
    if (!ok)
        return false;
    value = negative ? -v : v;
    return true;
}

bool TryStrToInt(const QString& text, int& value)
{
    qint64 v = 0;
    // The 64-bit value is checked against the int range before narrowing, so a larger number fails
    // instead of wrapping, and `value` stays as it was.
    if (!TryStrToInt64(text, v) || v < INT32_MIN || v > INT32_MAX)
        return false;
    value = int(v);
    return true;
}

int StrToIntDef(const QString& text, int fallback)
{
    int v = 0;
    return TryStrToInt(text, v) ? v : fallback;
}

// ---- dates ----

namespace {
// Day 0 of TDateTime. The whole part counts days from here, negative before it, and the fraction
// is the time of day: 1 January 1900 at 06:00 is 2.25.
const QDate kEpoch(1899, 12, 30);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out)
{
    if (year < 1 || year > 9999)
        return false;
    const QDate d(year, month, day);
    // QDate knows the length of months and leap years, so 30 February is refused here.
    if (!d.isValid())
        return false;
    out = double(kEpoch.daysTo(d));
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    // An impossible date gives 0, which is also the valid day 30 December 1899; a caller that must
    // tell them apart needs TryEncodeDate.
    TDateTime t = 0;
    return TryEncodeDate(year, month, day, t) ? t : 0;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
        return false;
    out = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / 86400000.0;
    return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
    TDateTime t = 0;
    return TryEncodeTime(hour, minute, second, msec, t) ? t : 0;
}

void DecodeDate(TDateTime dt, int& year, int& month, int& day)
{
    // The small addition, under a tenth of a millisecond, lets a sum that fell a hair short of
    // midnight count as the new day. floor and not truncation keeps earlier dates right: -0.25 is
    // 29 December 1899 at 18:00.
    const QDate d = kEpoch.addDays(static_cast<qint64>(std::floor(dt + 1e-9)));
    year = d.year();
    month = d.month();
    day = d.day();
}

void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec)
{
    // The time of day counts from the day DecodeDate gives, before 1899 as well,
    // so that date + time (as parsed and as FromQDateTime composes) decodes back.
    const double frac = dt - std::floor(dt + 1e-9);
    // The fraction can be slightly below 0 because of the addition inside floor, and rounding can
    // reach 86400000. Both are held inside the day, as DecodeDate does not move the date for them.
    const qint64 ms = std::clamp<qint64>(std::llround(frac * 86400000.0), 0, 86399999);
    hour = int(ms / 3600000);
    minute = int(ms / 60000 % 60);
    second = int(ms / 1000 % 60);
    msec = int(ms % 1000);
}

QDateTime ToQDateTime(TDateTime dt)
{
    int y, m, d, h, n, s, z;
    DecodeDate(dt, y, m, d);
    DecodeTime(dt, h, n, s, z);
    return QDateTime(QDate(y, m, d), QTime(h, n, s, z));
}

TDateTime FromQDate(const QDate& d)
{
    return d.isValid() ? double(kEpoch.daysTo(d)) : 0.0;
}

TDateTime FromQDateTime(const QDateTime& dt)
{
    if (!dt.isValid())
        return 0;
    const QTime t = dt.time();
    return FromQDate(dt.date()) + t.msecsSinceStartOfDay() / 86400000.0;
}

TDateTime Now() { return FromQDateTime(CurrentDateTime()); }
TDateTime Date() { return std::floor(Now()); }

namespace {

QString pad(int v, int width)
{
    return QString::number(v).rightJustified(width, QLatin1Char('0'));
}
}

QString FormatDateTime(const QString& format, TDateTime dt) { return FormatDateTime(format, dt, GlobalFormat()); }

QString FormatDateTime(const QString& format, TDateTime dt, const FormatSettings& fs)
{
    int y, m, d, h, n, s, z;
    DecodeDate(dt, y, m, d);
    DecodeTime(dt, h, n, s, z);
    // Qt counts Monday as 1 and Sunday as 7; the remainder puts Sunday at 0, where the day names
    // start.
    const int dow = QDate(y, m, d).dayOfWeek() % 7;   // 0 = Sunday
    QString out;
    const qsizetype len = format.size();
    // Tells minutes from months: "m" or "mm" after an hour means minutes, so in "hh:mm" it prints
    // the minute and in "dd.mm" the month. Separators and literal text leave the flag alone; the
    // other fields clear it.
    bool lastWasHour = false;
    for (qsizetype i = 0; i < len;) {
        const QChar c = format[i];
        const QChar u = c.toLower();
        qsizetype run = 1;
        while (i + run < len && format[i + run].toLower() == u)
            ++run;
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // Quoted text is copied up to the same kind of quote, or to the end of the format when
            // none closes it.
            qsizetype j = i + 1;
            while (j < len && format[j] != c)
                out += format[j++];
            i = j + 1;
            continue;
        }
        if (u == QLatin1Char('d')) {
            // Five or more letters insert a whole date format through a call to this function, so
            // the short and long date formats must not hold such a run themselves, or the calls
            // would never end.
            if (run == 1) out += QString::number(d);
            else if (run == 2) out += pad(d, 2);
            else if (run == 3) out += fs.ShortDayNames[dow];
            else if (run == 4) out += fs.LongDayNames[dow];
            else if (run == 5) out += FormatDateTime(fs.shortDateFormat, dt, fs);
            else out += FormatDateTime(fs.longDateFormat, dt, fs);
            lastWasHour = false;
        } else if (u == QLatin1Char('m')) {
            if (lastWasHour && run <= 2) {
                out += run == 1 ? QString::number(n) : pad(n, 2);
            } else if (run == 1) out += QString::number(m);
            else if (run == 2) out += pad(m, 2);
            else if (run == 3) out += fs.ShortMonthNames[m - 1];
            else out += fs.LongMonthNames[m - 1];
            lastWasHour = false;
        } else if (u == QLatin1Char('y')) {
            out += run <= 2 ? pad(y % 100, 2) : pad(y, 4);
            lastWasHour = false;
        } else if (u == QLatin1Char('h')) {
            out += run == 1 ? QString::number(h) : pad(h, 2);
            lastWasHour = true;
        } else if (u == QLatin1Char('n')) {
            out += run == 1 ? QString::number(n) : pad(n, 2);
            lastWasHour = false;
        } else if (u == QLatin1Char('s')) {
            out += run == 1 ? QString::number(s) : pad(s, 2);
            lastWasHour = false;
        } else if (u == QLatin1Char('z')) {
            out += run >= 3 ? pad(z, 3) : QString::number(z);
            lastWasHour = false;
        } else if (c == QLatin1Char('/')) {
            out += QString(run, fs.dateSeparator);
        } else if (c == QLatin1Char(':')) {
            out += QString(run, fs.timeSeparator);
        } else {
            out += QString(run, c);
        }
        i += run;
    }
    return out;
}

QString DateToStr(TDateTime dt) { return FormatDateTime(GlobalFormat().shortDateFormat, dt); }
QString TimeToStr(TDateTime dt) { return FormatDateTime(GlobalFormat().longTimeFormat, dt); }

QString DateTimeToStr(TDateTime dt)
{
    int h, n, s, z;
    DecodeTime(dt, h, n, s, z);
    // At midnight the date stands alone; TryStrToDateTime accepts such a text and gives the same
    // day back.
    if (h == 0 && n == 0 && s == 0 && z == 0)
        return DateToStr(dt);
    return DateToStr(dt) + QLatin1Char(' ') + TimeToStr(dt);
}

namespace {
bool readNumbers(const QString& text, QChar sep, QList<int>& nums, QList<int>& widths)
{
    const QStringList parts = text.split(sep);
    for (const QString& p : parts) {
        const QString t = p.trimmed();
        // Four characters are enough for a year and keep the number far from overflow. An empty
        // part, as in "1..2024", fails the whole text.
        if (t.isEmpty() || t.size() > 4)
            return false;
        bool ok = false;
        const int v = t.toInt(&ok);
        if (!ok || v < 0)
            return false;
        nums << v;
        // The written width is kept because the value alone cannot tell "24", which gets a
        // century, from "0024", which does not.
        widths << int(t.size());
    }
    return true;
}
}

bool TryStrToDate(const QString& text, TDateTime& value)
{
    const FormatSettings& fs = GlobalFormat();
    QList<int> nums, widths;
    if (!readNumbers(text.trimmed(), fs.dateSeparator, nums, widths) || nums.size() < 2 || nums.size() > 3)
        return false;
    // Order of day, month and year from the short date format.
    const QString f = fs.shortDateFormat.toLower();
    const int pd = int(f.indexOf(QLatin1Char('d'))), pm = int(f.indexOf(QLatin1Char('m'))), py = int(f.indexOf(QLatin1Char('y')));
    int day = 0, month = 0, year = 0;
    int currentYear, cm, cd;
    DecodeDate(Now(), currentYear, cm, cd);
    if (nums.size() == 2) {
        // With two numbers only the order of day and month in the short date format counts; the
        // year is the current one.
        if (pd < pm) { day = nums[0]; month = nums[1]; } else { month = nums[0]; day = nums[1]; }
        year = currentYear;
    } else {
        // Sorting the letters by their position in the format gives the meaning of each number: in
        // "dd.mm.yyyy" they stand at 0, 3 and 6, so day, month, year.
        QList<std::pair<int, char>> order{{pd, 'd'}, {pm, 'm'}, {py, 'y'}};
        std::sort(order.begin(), order.end());
        for (int k = 0; k < 3; ++k) {
            const char which = order[k].second;
            if (which == 'd') day = nums[k];
            else if (which == 'm') month = nums[k];
            else {
                year = nums[k];
                if (widths[k] <= 2) {
                    const int window = fs.twoDigitYearCenturyWindow;
                    // The first year of the hundred a short year may fall into. In 2024 with a
                    // window of 50 this is 1974: 75 becomes 1975, while 73 would be 1973, lies
                    // before it and becomes 2073. With window 0 the current century is taken.
                    int century = currentYear - window;
                    year += (century / 100) * 100;
                    if (window > 0 && year < century)
                        year += 100;
                }
            }
        }
    }
    return TryEncodeDate(year, month, day, value);
}

bool TryStrToTime(const QString& text, TDateTime& value)
{
    QList<int> nums, widths;
    if (!readNumbers(text.trimmed(), GlobalFormat().timeSeparator, nums, widths) || nums.size() < 2 || nums.size() > 3)
        return false;
    // Seconds may be left out and count as 0; milliseconds are not read.
    return TryEncodeTime(nums[0], nums[1], nums.size() > 2 ? nums[2] : 0, 0, value);
}

bool TryStrToDateTime(const QString& text, TDateTime& value)
{
    const QString t = text.trimmed();
    const qsizetype blank = t.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return TryStrToDate(t, value);
    // Parsed into locals first, so `value` changes only when both parts are valid. A text without
    // a blank was taken as a date above; a time alone is refused.
    TDateTime d = 0, tm = 0;
    if (!TryStrToDate(t.left(blank), d) || !TryStrToTime(t.mid(blank + 1), tm))
        return false;
    value = d + tm;
    return true;
}

bool FormatOneValue(const QString& format, const QVariant& value, QString& out)
{
    const FormatSettings& fs = GlobalFormat();
    QString result;
    bool used = false;
    for (int i = 0; i < format.size(); ++i) {
        const QChar ch = format[i];
        if (ch != u'%') {
            result += ch;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == u'%') {
            result += u'%';
            ++i;
            continue;
        }
        // There is one value, so a second placeholder fails. A format without any succeeds and
        // gives its text back, with "%%" turned into "%".
        if (used)
            return false;
        used = true;
        int j = i + 1;
        bool left = false;
        if (j < format.size() && format[j] == u'-') {
            left = true;
            ++j;
        }
        // -1 means not given, which differs from 0: "%.0f" prints no decimals, "%f" prints two.
        int width = -1, prec = -1;
        int start = j;
        while (j < format.size() && format[j].isDigit() && j - start < 4)
            ++j;
        if (j > start)
            width = format.mid(start, j - start).toInt();
        if (j < format.size() && format[j] == u'.') {
            ++j;
            start = j;
            while (j < format.size() && format[j].isDigit() && j - start < 3)
                ++j;
            prec = j > start ? format.mid(start, j - start).toInt() : 0;
        }
        if (j >= format.size())
            return false;
        const QChar kind = format[j].toLower();
        // The type stored in the variant decides and nothing is converted: the text "5" fails for
        // %d, and so does a double, while an integer is accepted where a floating value is
        // expected.
        const QMetaType::Type t = QMetaType::Type(value.typeId());
        const bool isText = t == QMetaType::QString;
        const bool isInt = t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt
            || t == QMetaType::ULongLong;
        const bool isFloat = t == QMetaType::Double || t == QMetaType::Float || isInt;
        QString piece;
        if (kind == u's') {
            if (!isText)
                return false;
            piece = value.toString();
            if (prec >= 0)
                piece = piece.left(prec);
        } else if (kind == u'd') {
            if (!isInt)
                return false;
            const qint64 v = value.toLongLong();
            piece = QString::number(std::llabs(v));
            // For integers the precision is the least number of digits. The minus sign is added
            // afterwards and does not count: "%.3d" of -5 gives -005.
            if (prec > 0 && piece.size() < prec)
                piece = QString(prec - piece.size(), u'0') + piece;
            if (v < 0)
                piece.prepend(u'-');
        } else if (kind == u'f' || kind == u'n' || kind == u'm' || kind == u'g' || kind == u'e') {
            if (!isFloat)
                return false;
            const double v = value.toDouble();
            if (kind == u'f' || kind == u'n') {
                const int d = prec >= 0 ? std::min(prec, 18) : 2;
                // Builds a mask and leaves rounding and separators to FormatFloat: "%.1n" uses
                // "#,##0.0", and "%f" uses "0.00".
                QString mask = d > 0 ? QStringLiteral("0.") + QString(d, u'0') : QStringLiteral("0");
                if (kind == u'n')
                    mask = QStringLiteral("#,##") + mask;
                piece = FormatFloat(mask, v, fs);
            } else if (kind == u'm') {
                // Works on a copy, so that a precision in the format changes the decimals for this
                // value alone and not the global settings.
                FormatSettings f = fs;
                if (prec >= 0)
                    f.currencyDecimals = std::min(prec, 18);
                piece = FloatToCurrencyText(v, f);
            } else if (kind == u'g') {
                piece = QString::number(v, 'g', prec > 0 ? std::min(prec, 17) : 15);
                piece.replace(u'.', fs.decimalSeparator);
            } else {
                // Here the precision counts all significant digits, and one stands before the
                // point, so one less is passed on: "%.3e" of 1234.5 starts with 1.23.
                const int d = prec > 0 ? std::min(prec, 18) : 15;
                piece = QString::number(v, 'E', d - 1);
                // exponent with at least three digits, as the original's
                const int e = piece.indexOf(u'E');
                // The length less the position of E, less E and its sign, is the number of
                // exponent digits: 1.23E+03 has 2, so one zero goes in after the sign and gives
                // 1.23E+003.
                if (e >= 0 && piece.size() - e - 2 < 3)
                    piece.insert(e + 2, QString(3 - (piece.size() - e - 2), u'0'));
                piece.replace(u'.', fs.decimalSeparator);
            }
        } else {
            return false;
        }
        // The width only pads with blanks and never cuts a longer text.
        if (width > piece.size())
            piece = left ? piece.leftJustified(width) : piece.rightJustified(width);
        result += piece;
        // Stops on the kind letter, which the loop's own step then passes.
        i = j;
    }
    out = result;
    return true;
}
