#include "platform/numfmt.h"

#include "platform/formatsettings.h"
#include "platform/seams.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Decimal digits of |value| with 15 significant digits: value = 0.digits * 10^exp.
struct Decimal {
    std::string digits;   // no trailing zeros; empty for zero
    int exp = 0;
    bool negative = false;
};

Decimal toDecimal(double value)
{
    Decimal d;
    d.negative = std::signbit(value) && value != 0.0;
    if (value == 0.0 || !std::isfinite(value))
        return d;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));   // d.dddddddddddddde+XX
    std::string s(buf);
    const auto e = s.find('e');
    std::string mant = s.substr(0, e);
    mant.erase(1, 1);   // drop '.'
    d.exp = std::atoi(s.c_str() + e + 1) + 1;
    while (!mant.empty() && mant.back() == '0')
        mant.pop_back();
    d.digits = mant;
    return d;
}

// Rounds half away from zero to `decimals` digits after the point.
void roundDecimal(Decimal& d, int decimals)
{
    const int keep = d.exp + decimals;
    if (d.digits.empty())
        return;
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    if (keep >= int(d.digits.size()))
        return;
    const bool up = d.digits[keep] >= '5';
    d.digits.resize(keep);
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[i] == '9') {
            d.digits[i] = '0';
            --i;
        }
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            d.exp += 1;
        } else {
            d.digits[i] += 1;
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
}

struct Section {
    QString text;
};

QStringList splitSections(const QString& mask)
{
    QStringList out;
    QString cur;
    QChar quote;
    for (QChar c : mask) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            cur += c;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            cur += c;
        } else if (c == QLatin1Char(';')) {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    out << cur;
    return out;
}

bool isPlaceholder(QChar c) { return c == QLatin1Char('0') || c == QLatin1Char('#'); }

QString applySection(const QString& fmt, double absValue, bool& isZero, const FormatSettings& fs)
{
    // Scan the section.
    int intPlaceholders = 0, firstZeroInt = -1, decPlaceholders = 0, lastZeroDec = 0;
    bool seenPoint = false, thousands = false, scientific = false;
    int expDigits = 0;
    bool expPlus = false;
    QChar quote;
    for (qsizetype i = 0; i < fmt.size(); ++i) {
        const QChar c = fmt[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (scientific) {
            continue;
        } else if (isPlaceholder(c)) {
            if (seenPoint) {
                ++decPlaceholders;
                if (c == QLatin1Char('0'))
                    lastZeroDec = decPlaceholders;
            } else {
                if (c == QLatin1Char('0') && firstZeroInt < 0)
                    firstZeroInt = intPlaceholders;
                ++intPlaceholders;
            }
        } else if (c == QLatin1Char('.')) {
            seenPoint = true;
        } else if (c == QLatin1Char(',')) {
            if (!seenPoint)
                thousands = true;
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < fmt.size()
                   && (fmt[i + 1] == QLatin1Char('+') || fmt[i + 1] == QLatin1Char('-'))) {
            scientific = true;
            expPlus = fmt[i + 1] == QLatin1Char('+');
            for (qsizetype j = i + 2; j < fmt.size() && fmt[j] == QLatin1Char('0'); ++j)
                ++expDigits;
        }
    }
    const int minInt = firstZeroInt < 0 ? 0 : intPlaceholders - firstZeroInt;

    Decimal d = toDecimal(absValue);
    int exponent = 0;
    if (scientific && !d.digits.empty()) {
        const int ip = intPlaceholders > 0 ? intPlaceholders : 1;
        exponent = d.exp - ip;
        d.exp = ip;
    }
    roundDecimal(d, decPlaceholders);
    if (scientific && !d.digits.empty() && d.exp > (intPlaceholders > 0 ? intPlaceholders : 1)) {
        d.exp -= 1;
        exponent += 1;
    }
    isZero = d.digits.empty();

    std::string intDigits, fracDigits;
    if (!d.digits.empty()) {
        for (int k = 0; k < d.exp; ++k)
            intDigits += k < int(d.digits.size()) ? d.digits[k] : '0';
        for (int k = 0; k < decPlaceholders; ++k) {
            const int idx = d.exp + k;
            fracDigits += (idx >= 0 && idx < int(d.digits.size())) ? d.digits[idx] : '0';
        }
    }
    while (int(intDigits.size()) < minInt)
        intDigits.insert(intDigits.begin(), '0');
    while (int(fracDigits.size()) > lastZeroDec && !fracDigits.empty() && fracDigits.back() == '0')
        fracDigits.pop_back();
    while (int(fracDigits.size()) < lastZeroDec)
        fracDigits += '0';

    QString out;
    out.reserve(fmt.size() + int(intDigits.size()) + 8);
    const int intLen = int(intDigits.size());
    auto emitIntDigit = [&](int posFromRight) {   // 1-based position from the right
        out += QLatin1Char(intDigits[intLen - posFromRight]);
        if (thousands && posFromRight > 1 && (posFromRight - 1) % 3 == 0)
            out += fs.thousandSeparator;
    };
    int intSeen = 0, decSeen = 0;
    seenPoint = false;
    quote = QChar();
    bool pointDone = false;
    for (qsizetype i = 0; i < fmt.size(); ++i) {
        const QChar c = fmt[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out += c;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (isPlaceholder(c)) {
            if (!seenPoint) {
                const int p = intPlaceholders - intSeen;   // this placeholder's position from the right
                if (intSeen == 0)
                    for (int q = intLen; q > p; --q)
                        emitIntDigit(q);
                if (p <= intLen)
                    emitIntDigit(p);
                ++intSeen;
            } else {
                if (decSeen < int(fracDigits.size()))
                    out += QLatin1Char(fracDigits[decSeen]);
                ++decSeen;
            }
        } else if (c == QLatin1Char('.')) {
            if (!pointDone) {
                if (intPlaceholders == 0 && intSeen == 0)
                    for (int q = intLen; q >= 1; --q)
                        emitIntDigit(q);
                if (!fracDigits.empty())
                    out += fs.decimalSeparator;
                pointDone = true;
                seenPoint = true;
            }
        } else if (c == QLatin1Char(',')) {
            // thousands separators are placed with the digits
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < fmt.size()
                   && (fmt[i + 1] == QLatin1Char('+') || fmt[i + 1] == QLatin1Char('-'))) {
            out += c;
            if (exponent < 0)
                out += QLatin1Char('-');
            else if (expPlus)
                out += QLatin1Char('+');
            QString e = QString::number(std::abs(exponent));
            while (e.size() < expDigits)
                e.prepend(QLatin1Char('0'));
            out += e;
            i += 1 + expDigits;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

QString FloatToStr(double value) { return FloatToStr(value, GlobalFormat()); }

QString FloatToStr(double value, const FormatSettings& fs)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (value == 0.0)
        return QStringLiteral("0");
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    QString out;
    const char* p = buf;
    const char* e = std::strchr(buf, 'e');
    for (; *p && p != e; ++p)
        out += *p == '.' ? fs.decimalSeparator : QLatin1Char(*p);
    if (e) {
        out += QLatin1Char('E');
        ++e;
        if (*e == '-')
            out += QLatin1Char('-');
        if (*e == '-' || *e == '+')
            ++e;
        while (*e == '0' && e[1])
            ++e;
        out += QLatin1String(e);
    }
    return out;
}

bool TryStrToFloat(const QString& text, double& value) { return TryStrToFloat(text, value, GlobalFormat()); }

bool TryStrToFloat(const QString& text, double& value, const FormatSettings& fs)
{
    qsizetype i = 0, n = text.size();
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    while (n > i && text[n - 1] == QLatin1Char(' '))
        --n;
    std::string c;
    c.reserve(n - i + 1);
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        c += char(text[i++].unicode());
    int digits = 0;
    while (i < n && text[i].unicode() >= '0' && text[i].unicode() <= '9') {
        c += char(text[i++].unicode());
        ++digits;
    }
    if (i < n && text[i] == fs.decimalSeparator) {
        c += '.';
        ++i;
        while (i < n && text[i].unicode() >= '0' && text[i].unicode() <= '9') {
            c += char(text[i++].unicode());
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (text[i] == QLatin1Char('E') || text[i] == QLatin1Char('e'))) {
        c += 'e';
        ++i;
        if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
            c += char(text[i++].unicode());
        int ed = 0;
        while (i < n && text[i].unicode() >= '0' && text[i].unicode() <= '9') {
            c += char(text[i++].unicode());
            ++ed;
        }
        if (ed == 0)
            return false;
    }
    if (i != n)
        return false;
    char* end = nullptr;
    const double v = std::strtod(c.c_str(), &end);
    if (!std::isfinite(v))
        return false;
    value = v;
    return true;
}

double StrToFloatDef(const QString& text, double fallback)
{
    double v = 0;
    return TryStrToFloat(text, v) ? v : fallback;
}

QString FormatFloat(const QString& mask, double value) { return FormatFloat(mask, value, GlobalFormat()); }

QString FormatFloat(const QString& mask, double value, const FormatSettings& fs)
{
    if (mask.isEmpty() || !std::isfinite(value))
        return FloatToStr(value, fs);
    const QStringList sections = splitSections(mask);
    const bool negative = value < 0;
    int index = 0;
    if (value == 0.0 && sections.size() >= 3 && !sections[2].isEmpty())
        index = 2;
    else if (negative && sections.size() >= 2 && !sections[1].isEmpty())
        index = 1;
    bool isZero = false;
    QString out = applySection(sections[index], std::fabs(value), isZero, fs);
    if (isZero && index != 2 && sections.size() >= 3 && !sections[2].isEmpty())
        return applySection(sections[2], 0.0, isZero, fs);
    if (negative && index == 0 && !isZero)
        out.prepend(QLatin1Char('-'));
    return out;
}

bool TryStrToInt(const QString& text, int& value)
{
    bool ok = false;
    const QString t = text.trimmed();
    int v = 0;
    if (t.startsWith(QLatin1Char('$')))
        v = t.mid(1).toInt(&ok, 16);
    else
        v = t.toInt(&ok, 10);
    if (ok)
        value = v;
    return ok;
}

int StrToIntDef(const QString& text, int fallback)
{
    int v = 0;
    return TryStrToInt(text, v) ? v : fallback;
}

// ---- dates ----

namespace {
const QDate kEpoch(1899, 12, 30);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out)
{
    if (year < 1 || year > 9999)
        return false;
    const QDate d(year, month, day);
    if (!d.isValid())
        return false;
    out = double(kEpoch.daysTo(d));
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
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
    const QDate d = kEpoch.addDays(static_cast<qint64>(std::floor(dt + 1e-9)));
    year = d.year();
    month = d.month();
    day = d.day();
}

void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec)
{
    double frac = std::fabs(dt - std::trunc(dt));
    qint64 ms = std::llround(frac * 86400000.0);
    if (ms >= 86400000)
        ms = 86399999;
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
const char* const kShortMonths[] = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
const char* const kLongMonths[] = {"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober", "November", "Dezember"};
const char* const kShortDays[] = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
const char* const kLongDays[] = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};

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
    const int dow = QDate(y, m, d).dayOfWeek() % 7;   // 0 = Sunday
    QString out;
    const qsizetype len = format.size();
    bool lastWasHour = false;
    for (qsizetype i = 0; i < len;) {
        const QChar c = format[i];
        const QChar u = c.toLower();
        qsizetype run = 1;
        while (i + run < len && format[i + run].toLower() == u)
            ++run;
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            qsizetype j = i + 1;
            while (j < len && format[j] != c)
                out += format[j++];
            i = j + 1;
            continue;
        }
        if (u == QLatin1Char('d')) {
            if (run == 1) out += QString::number(d);
            else if (run == 2) out += pad(d, 2);
            else if (run == 3) out += QLatin1String(kShortDays[dow]);
            else if (run == 4) out += QLatin1String(kLongDays[dow]);
            else if (run == 5) out += FormatDateTime(fs.shortDateFormat, dt, fs);
            else out += FormatDateTime(fs.longDateFormat, dt, fs);
            lastWasHour = false;
        } else if (u == QLatin1Char('m')) {
            if (lastWasHour && run <= 2) {
                out += run == 1 ? QString::number(n) : pad(n, 2);
            } else if (run == 1) out += QString::number(m);
            else if (run == 2) out += pad(m, 2);
            else if (run == 3) out += QString::fromUtf8(kShortMonths[m - 1]);
            else out += QString::fromUtf8(kLongMonths[m - 1]);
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
        if (t.isEmpty() || t.size() > 4)
            return false;
        bool ok = false;
        const int v = t.toInt(&ok);
        if (!ok || v < 0)
            return false;
        nums << v;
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
        if (pd < pm) { day = nums[0]; month = nums[1]; } else { month = nums[0]; day = nums[1]; }
        year = currentYear;
    } else {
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
    return TryEncodeTime(nums[0], nums[1], nums.size() > 2 ? nums[2] : 0, 0, value);
}

bool TryStrToDateTime(const QString& text, TDateTime& value)
{
    const QString t = text.trimmed();
    const qsizetype blank = t.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return TryStrToDate(t, value);
    TDateTime d = 0, tm = 0;
    if (!TryStrToDate(t.left(blank), d) || !TryStrToTime(t.mid(blank + 1), tm))
        return false;
    value = d + tm;
    return true;
}
