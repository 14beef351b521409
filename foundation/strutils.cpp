// Case folding, text search and replace, quoting, HTML and mail helpers, numbers, stamps.
#include "foundation/strutils.h"

#include <QCollator>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIODevice>
#include <QKeyEvent>
#include <QLocale>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>
#include <array>
#include <cmath>

#include "platform/seams.h"
#include "platform/textcodec.h"

namespace {

// Provides the text, number, sorting and window helpers, most of them free functions that keep no
// state between calls. The case tables feed UpperChar and FlipCaseChar, on which case conversion
// and ReplaceAllInText rest. The two German collators stand behind AnsiCompareStr and
// AnsiCompareText, which in turn decide order and equality in NaturalCompareStr and TStringListEx.
// One index-based quicksort serves the sorting functions through callbacks. Tables and collators
// are built on first use, so no set-up call is needed; the key tracker installs itself at
// application start.
struct CaseTables {
    std::array<char16_t, 256> upper{};
    std::array<char16_t, 256> flip{};
    CaseTables()
    {
        // Everything maps to itself first, so digits, signs and letters without a partner, such as
        // ß, come back unchanged.
        for (int i = 0; i < 256; ++i)
            upper[i] = flip[i] = char16_t(i);
        for (int c = 'a'; c <= 'z'; ++c) {
            upper[c] = char16_t(c - 32);
            flip[c] = char16_t(c - 32);
            flip[c - 32] = char16_t(c);
        }
        for (int c = 0xE0; c <= 0xFE; ++c) {
            // 0xF7 is the division sign and 0xD7, 32 below it, the multiplication sign; they are
            // no pair of letters.
            if (c == 0xF7)
                continue;
            upper[c] = char16_t(c - 32);
            flip[c] = char16_t(c - 32);
            flip[c - 32] = char16_t(c);
        }
        // The capital Ÿ lies outside the table, so the way back from 0x0178 is a case in
        // FlipCaseChar.
        upper[0xFF] = flip[0xFF] = 0x0178;   // ÿ -> Ÿ
    }
};

const CaseTables& Tables()
{
    // Built on the first call, so the tables are also ready for code that runs during static
    // initialisation.
    static const CaseTables t;
    return t;
}

} // namespace

// Maps one character to one character, so lengths never change. Letters beyond Latin-1 other than
// the three listed stay as they are.
char16_t UpperChar(char16_t c)
{
    if (c < 256)
        return Tables().upper[c];
    switch (c) {
    case 0x0161: return 0x0160;   // š
    case 0x0153: return 0x0152;   // œ
    case 0x017E: return 0x017D;   // ž
    default: return c;
    }
}

// Swaps the case in both directions; applying it twice gives the original character again.
char16_t FlipCaseChar(char16_t c)
{
    if (c < 256)
        return Tables().flip[c];
    switch (c) {
    case 0x0161: return 0x0160;
    case 0x0160: return 0x0161;
    case 0x0153: return 0x0152;
    case 0x0152: return 0x0153;
    case 0x017E: return 0x017D;
    case 0x017D: return 0x017E;
    case 0x0178: return 0x00FF;
    default: return c;
    }
}

// Keeps the length of the text: ß stays ß, whereas QString::toUpper would turn it into two
// letters.
QString AnsiUpperCaseText(const QString& text)
{
    QString out = text;
    for (QChar& ch : out)
        ch = QChar(UpperChar(ch.unicode()));
    return out;
}

QString AnsiLowerCaseText(const QString& text)
{
    QString out = text;
    for (QChar& ch : out) {
        const char16_t c = ch.unicode();
        // A character that is its own capital is either a capital or has no case, and flipping is
        // right for both. Without the test, small letters would be turned into capitals.
        if (UpperChar(c) == c)
            ch = QChar(FlipCaseChar(c));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Comparisons

namespace {

QCollator& Collator(Qt::CaseSensitivity cs)
{
    // Each thread has its own pair of collators, so no locking is needed. The fixed German locale
    // keeps the order independent of the system's language.
    thread_local QCollator sensitive = [] {
        QCollator c(QLocale(QLocale::German, QLocale::Germany));
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    thread_local QCollator insensitive = [] {
        QCollator c(QLocale(QLocale::German, QLocale::Germany));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return cs == Qt::CaseSensitive ? sensitive : insensitive;
}

} // namespace

int AnsiCompareStr(const QString& a, const QString& b)
{
    const int c = Collator(Qt::CaseSensitive).compare(a, b);
    // The collator may rate different texts as equal; the plain comparison breaks the tie, so 0 is
    // returned for identical texts only.
    return c != 0 ? c : a.compare(b);
}

// Has no tie-break: 0 also comes back for texts that differ in case only, which the
// case-insensitive lookups of TStringListEx need.
int AnsiCompareText(const QString& a, const QString& b)
{
    return Collator(Qt::CaseInsensitive).compare(a, b);
}

// Folds a to z only and then compares code units, so "ä" and "Ä" differ. On a common start the
// shorter text comes first: "ab" against "ABC" gives -1.
int AsciiCompareText(const QString& a, const QString& b)
{
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= 'a' && x <= 'z')
            x -= 32;
        if (y >= 'a' && y <= 'z')
            y -= 32;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// ---------------------------------------------------------------------------
// Replacing and splitting

void ReplaceAllInText(QString& text, const QString& search, const QString& replacement)
{
    const qsizetype m = search.size();
    const qsizetype n = text.size();
    // An empty search text would match everywhere, so it changes nothing.
    if (m == 0 || n < m)
        return;
    const QChar* t = text.constData();
    const QChar* s = search.constData();
    const char16_t first = UpperChar(s[0].unicode());
    QString out;
    // The largest possible result. With n = 10, m = 3 and a replacement of 5 characters there are
    // at most 3 hits, so 5 * 3 + 1 = 16; a shorter replacement cannot make the text grow.
    out.reserve(replacement.size() < m ? n : replacement.size() * (n / m) + n % m);
    qsizetype i = 0, copied = 0;
    bool any = false;
    while (i + m <= n) {
        if (UpperChar(t[i].unicode()) == first) {
            qsizetype j = 1;
            for (; j < m; ++j) {
                const char16_t c = t[i + j].unicode(), c2 = s[j].unicode();
                // Accepts the character itself or its other case, so the search ignores case for
                // the letters FlipCaseChar knows.
                if (c != c2 && c != FlipCaseChar(c2))
                    break;
            }
            if (j == m) {
                // Copies the stretch since the last hit and then the replacement. The search goes
                // on behind the hit, so inserted text is never searched again and the loop ends
                // even if the replacement contains the search text.
                out.append(t + copied, i - copied);
                out += replacement;
                i += m;
                copied = i;
                any = true;
                continue;
            }
        }
        ++i;
    }
    // Without a hit the caller's text is left untouched.
    if (!any)
        return;
    out.append(t + copied, n - copied);
    text = out;
}

// A count above 0 limits the parts, and the last one takes the rest: "a,b,c" with count 2 gives
// "a" and "b,c". 0 means no limit, a negative count gives no parts.
QStringList SplitString(const QString& separator, const QString& text, int count, int finalLength)
{
    QStringList parts;
    if (!text.isEmpty() && count >= 0) {
        if (separator.isEmpty()) {
            parts.append(text);
        } else {
            qsizetype start = 0;
            // A separator at the very end adds no empty part, so "a," gives just "a", while ",a"
            // gives an empty part and "a".
            while (start < text.size()) {
                const qsizetype pos = (count > 0 && parts.size() == count - 1)
                                          ? -1
                                          : text.indexOf(separator, start, Qt::CaseSensitive);
                if (pos < 0) {
                    parts.append(text.mid(start));
                    break;
                }
                parts.append(text.mid(start, pos - start));
                start = pos + separator.size();
            }
        }
    }
    // Brings the list to exactly finalLength entries, by empty strings or by dropping parts from
    // the end, so callers can index it without checking.
    if (finalLength > 0) {
        while (parts.size() < finalLength)
            parts.append(QString());
        while (parts.size() > finalLength)
            parts.removeLast();
    }
    return parts;
}

QString ReplaceLineBreaks(const QString& text, const QString& replacement)
{
    QString out = text;
    // Only complete CR LF pairs are replaced; a single CR or LF stays.
    return out.replace(QLatin1String("\r\n"), replacement);
}

QString CollapseSpaces(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // A blank is skipped when the output already ends with one, so a run shrinks to a single
    // blank, also at the start and the end.
    for (const QChar c : text)
        if (c != QLatin1Char(' ') || !out.endsWith(QLatin1Char(' ')))
            out += c;
    return out;
}

// Positions count from 1, and 0 means not found: "b" in "abcb" from position 3 gives 4. A start
// outside the text also gives 0.
int PosFrom(const QString& search, const QString& text, int start)
{
    if (search.isEmpty() || text.isEmpty() || start < 1 || start > text.size())
        return 0;
    return int(text.indexOf(search, start - 1, Qt::CaseSensitive)) + 1;
}

// Searches exactly as PosFrom does, so the markers passed on by FindMarkers must match in case.
int PosFromText(const QString& search, const QString& text, int start)
{
    return PosFrom(search, text, start);
}

namespace {
// 0-based start of the start marker, of the text behind it and of the end marker; false when one is missing.
bool FindMarkers(const QString& text, const QString& startMarker, const QString& endMarker,
                 qsizetype& markerAt, qsizetype& innerAt, qsizetype& endAt)
{
    const int p = PosFromText(startMarker, text, 1);
    if (p == 0)
        return false;
    markerAt = p - 1;
    innerAt = markerAt + startMarker.size();
    // The search starts behind the start marker, so both markers may be the same text. In "a[x]b"
    // the start marker is at 1, the inner text at 2 and the end marker at 3.
    const int q = PosFromText(endMarker, text, int(innerAt) + 1);
    if (q == 0)
        return false;
    endAt = q - 1;
    return true;
}
}

// An empty result means either a missing marker or nothing between the two.
QString ExtractBetween(const QString& text, const QString& startMarker, const QString& endMarker)
{
    qsizetype markerAt = 0, innerAt = 0, endAt = 0;
    if (!FindMarkers(text, startMarker, endMarker, markerAt, innerAt, endAt))
        return QString();
    return text.mid(innerAt, endAt - innerAt);
}

QString ReplaceBetween(const QString& text, const QString& newText, const QString& startMarker,
                       const QString& endMarker)
{
    qsizetype markerAt = 0, innerAt = 0, endAt = 0;
    if (!FindMarkers(text, startMarker, endMarker, markerAt, innerAt, endAt))
        return text;
    // The markers are replaced along with the text between them: "a[x]b" with "N" gives "aNb". A
    // caller who wants to keep them must include them in newText.
    return text.left(markerAt) + newText + text.mid(endAt + endMarker.size());
}

// ---------------------------------------------------------------------------
// Quoting and shortening

QString EncloseInDoubleQuotes(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString StripOuterQuotes(const QString& text)
{
    // From two characters on, so a bare pair of quotes becomes an empty text, while a single quote
    // character stays.
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        return text.mid(1, text.size() - 2);
    return text;
}

QString QuoteCommandArg(const QString& text, bool addBlank)
{
    // An empty text is sent as one blank in quotes. Quotes inside are doubled before the outer
    // ones are added; the other way round the outer ones would be doubled as well.
    QString inner = text.isEmpty() ? QStringLiteral(" ") : text;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    QString out = EncloseInDoubleQuotes(inner);
    if (addBlank)
        out += QLatin1Char(' ');
    return out;
}

// The two dots come on top of n: "abcdef" with n = 4 gives "abcd..". A negative n counts as 0.
QString ShortenTextEnd(const QString& text, int n)
{
    if (text.size() <= qMax(n, 0))
        return text;
    return text.left(qMax(n, 0)) + QStringLiteral("..");
}

QString ShortenTextStart(const QString& text, int n)
{
    if (text.size() <= qMax(n, 0))
        return text;
    return QStringLiteral("..") + text.right(qMax(n, 0) + 1);
}

QString MakeHtmlLink(const QString& caption, const QString& target)
{
    // Without a target the caption serves as the link. Both are escaped, so quotes in the target
    // cannot end the attribute early.
    return QStringLiteral("<A href=\"") + HtmlEscape(target.isEmpty() ? caption : target) + QStringLiteral("\">")
           + HtmlEscape(caption) + QStringLiteral("</A>");
}

void HtmlToPlainText(QString& text)
{
    ReplaceAllInText(text, QStringLiteral("\r\n\r\n"), QStringLiteral("\r\n"));
    // These are removed without a substitute; a break tag therefore leaves no line break behind.
    for (const char* tag : {"<br>", "<b>", "</b>", "&quot;", "&lt;"})
        ReplaceAllInText(text, QLatin1String(tag), QString());
    ReplaceAllInText(text, QStringLiteral("&amp;"), QStringLiteral("&"));
    ReplaceAllInText(text, QStringLiteral("&nbsp;"), QStringLiteral(" "));
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('<'), i);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('>'), open + 1);
        // Without a further complete tag the rest is taken over as it is, including a "<" that is
        // never closed.
        if (close < 0) {
            out += QStringView(text).mid(i);
            break;
        }
        out += QStringView(text).mid(i, open - i);
        i = close + 1;
    }
    text = out.trimmed();
}

namespace {
bool IsMailChar(QChar ch)
{
    const char16_t c = ch.unicode();
    return c == '-' || c == '.' || c == '@' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')
           || (c >= 'a' && c <= 'z');
}
}

QString ExtractEmailAddress(const QString& text)
{
    const QString t = text.trimmed();
    const qsizetype at = t.indexOf(QLatin1Char('@'));
    if (at < 0)
        return t;
    // Grows from the first "@" to both sides as far as mail characters reach, so a name in front
    // and angle brackets around the address fall away. A text without "@" comes back trimmed.
    qsizetype b = at, e = at + 1;
    while (b > 0 && IsMailChar(t[b - 1]))
        --b;
    while (e < t.size() && IsMailChar(t[e]))
        ++e;
    return t.mid(b, e - b);
}

void ExtractEmailAddresses(QStringList& list)
{
    for (QString& line : list)
        line = ExtractEmailAddress(line);
}

// ---------------------------------------------------------------------------
// Numbers, Booleans, dates

double SafeStrToFloat(const QString& text)
{
    double v = 0;
    // Text that is no number, infinity and NaN all give 0, so the caller cannot tell them from a
    // real zero.
    if (!TryStrToFloat(text, v) || !std::isfinite(v))
        return 0;
    return v;
}

// For an ordinary number exactly one of these three tests is true; the limits themselves count as
// zero.
bool IsNearZero(double x) { return std::fabs(x) <= FloatEpsilon; }
bool IsAboveEpsilon(double x) { return x > FloatEpsilon; }
bool IsBelowMinusEpsilon(double x) { return x < -FloatEpsilon; }

double FloatDiffOrZero(double a, double b)
{
    // The result is b minus a: 2 and 5 give 3. Rounding residue up to the epsilon becomes an exact
    // 0.
    const double d = b - a;
    return IsNearZero(d) ? 0.0 : d;
}

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    // The conversion comes before the multiplication, because the product of two ints can exceed
    // the int range.
    const long double v = static_cast<long double>(a) * b / c;
    // Halves are rounded away from zero: 5 * 1 / 2 gives 3, and -5 * 1 / 2 gives -3.
    return int(v < 0 ? -std::floor(-v + 0.5L) : std::floor(v + 0.5L));
}

bool TextToBool(const QString& text) { return text == QLatin1String("1"); }
QString BoolToText(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }

TDateTime StampToDateTime(const QString& stamp)
{
    // The stamp has the layout yyyymmdd, one character of any kind, then hhmmss and three digits
    // of milliseconds. A part that is missing or not numeric counts as 0.
    auto part = [&](int from, int len) {   // from counts from 1
        bool ok = false;
        const int v = stamp.mid(from - 1, len).toInt(&ok);
        return ok ? v : 0;
    };
    TDateTime date = 0, time = 0;
    if (!TryEncodeDate(part(1, 4), part(5, 2), part(7, 2), date)
        || !TryEncodeTime(part(10, 2), part(12, 2), part(14, 2), part(16, 3), time))
        return 0;
    return date + time;
}

QString StampToDateTimeText(const QString& stamp, const QString& def)
{
    // 0 stands for an unreadable stamp, and the default text takes its place.
    const TDateTime dt = StampToDateTime(stamp);
    return dt == 0 ? def : DateTimeToStr(dt);
}

quint32 HashText(const QString& text)
{
    quint32 h = 0;
    for (const char b : ToWin1252(text)) {
        // The cast keeps bytes from 0x80 on, such as umlauts, from being added as negative
        // numbers. "ab" gives 0x61 * 16 + 0x62 = 0x672.
        h = (h << 4) + quint8(b);
        // The top four bits are folded back into the lower ones and cleared, so the result always
        // stays below 2^28.
        const quint32 top = h & 0xF0000000u;
        if (top != 0) {
            h ^= top >> 24;
            h &= ~top;
        }
    }
    return h;
}

quint32 NewGuidNumber()
{
    // The hash distinguishes case, so the text is brought to capitals first. The number has 28
    // bits only and can therefore repeat.
    return HashText(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
}

// ---------------------------------------------------------------------------
// Comparing and sorting

namespace {
// Quicksort over indexes with the middle element as pivot, following the pivot through exchanges.
void QuickSortIndexes(int l, int r, const std::function<int(int, int)>& compare,
                      const std::function<void(int, int)>& exchange)
{
    int i = l;
    do {
        i = l;
        int j = r;
        int p = (l + r) >> 1;
        do {
            // The scan stops at the pivot at the latest, because an entry compared with itself
            // must give 0; a compare function that breaks this rule would run past the range.
            while (compare(i, p) < 0)
                ++i;
            while (compare(j, p) > 0)
                --j;
            if (i <= j) {
                if (i != j)
                    exchange(i, j);
                // The pivot is known by its index only. If the exchange moved it, p must follow,
                // or the remaining comparisons would use another entry.
                if (p == i)
                    p = j;
                else if (p == j)
                    p = i;
                ++i;
                --j;
            }
        } while (i <= j);
        // The left part is sorted by recursion, the right one by the next round of the outer loop.
        if (l < j)
            QuickSortIndexes(l, j, compare, exchange);
        l = i;
    } while (i < r);
}
}

void SortStringsText(QStringList& list)
{
    // The quicksort expects at least one entry, and fewer than two need no sorting.
    if (list.size() < 2)
        return;
    QuickSortIndexes(
        0, int(list.size()) - 1, [&](int a, int b) { return AsciiCompareText(list[a], list[b]); },
        [&](int a, int b) { list.swapItemsAt(a, b); });
}

int NaturalCompareStr(const QString& a, const QString& b)
{
    const int whole = AnsiCompareStr(a, b);
    if (whole == 0)
        return 0;
    // With fewer than 10 characters a run has at most 9 digits and fits into an int. If either
    // text is longer, digits are compared as text too.
    const bool numbers = a.size() < 10 && b.size() < 10;
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = a[i].isDigit() && a[i].unicode() < 128;
        const bool db = b[j].isDigit() && b[j].unicode() < 128;
        auto runEnd = [](const QString& s, qsizetype k, bool digits) {
            while (k < s.size() && ((s[k].isDigit() && s[k].unicode() < 128) == digits))
                ++k;
            return k;
        };
        // Splits off the next run of digits or non-digits on each side. "A2" and "A10" have equal
        // runs "A", then 2 is less than 10, so "A2" comes first although plain text order says
        // otherwise.
        const qsizetype ea = runEnd(a, i, da), eb = runEnd(b, j, db);
        const QString ra = a.mid(i, ea - i), rb = b.mid(j, eb - j);
        int c = 0;
        if (da && db && numbers) {
            const int x = ra.toInt(), y = rb.toInt();
            c = x < y ? -1 : (x > y ? 1 : 0);
        } else {
            c = AnsiCompareStr(ra, rb);
        }
        if (c != 0)
            return c < 0 ? -1 : 1;
        // The runs can differ in length and still be equal, such as "2" and "02", so both
        // positions advance separately.
        i = ea;
        j = eb;
    }
    // All runs alike: the shorter text first, else the whole comparison decides.
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    return whole < 0 ? -1 : 1;
}

// ---------------------------------------------------------------------------
// TStringListEx

void TStringListEx::SetSorted(bool sorted)
{
    // Sorts only when the switch goes from off to on; switching it off leaves the order as it is.
    if (sorted && !sorted_) {
        sorted_ = false;
        Sort();
    }
    sorted_ = sorted;
}

void TStringListEx::Sort()
{
    if (size() < 2)
        return;
    if (OnChanging)
        OnChanging();
    QuickSortIndexes(
        0, int(size()) - 1, [&](int a, int b) { return CompareStrings(at(a), at(b)); },
        [&](int a, int b) { swapItemsAt(a, b); });
    if (OnChange)
        OnChange();
}

int TStringListEx::Add(const QString& line)
{
    int index = int(size());
    if (sorted_) {
        index = 0;
        // Goes past equal lines too, so they keep the order in which they were added.
        while (index < size() && CompareStrings(at(index), line) <= 0)
            ++index;
    }
    insert(index, line);
    return index;
}

int TStringListEx::IndexOf(const QString& line) const
{
    for (int i = 0; i < size(); ++i)
        if (CompareStrings(at(i), line) == 0)
            return i;
    return -1;
}

QString TStringListEx::ExtractName(const QString& line) const
{
    // Everything before the first separator is the name; a line without one has an empty name.
    const qsizetype p = line.indexOf(separator_);
    return p < 0 ? QString() : line.left(p);
}

int TStringListEx::IndexOfName(const QString& name) const
{
    for (int i = 0; i < size(); ++i) {
        const qsizetype p = at(i).indexOf(separator_);
        // Lines without a separator are skipped, so they are not found even under an empty name.
        if (p >= 0 && CompareStrings(at(i).left(p), name) == 0)
            return i;
    }
    return -1;
}

QString TStringListEx::GetValue(const QString& name) const
{
    const int i = IndexOfName(name);
    return i < 0 ? QString() : ValueFromIndex(i);
}

void TStringListEx::SetValue(const QString& name, const QString& value)
{
    const int i = IndexOfName(name);
    // An empty value deletes the line, so GetValue then returns the same empty text as for an
    // unknown name.
    if (value.isEmpty()) {
        if (i >= 0)
            removeAt(i);
        return;
    }
    const QString line = name + separator_ + value;
    if (i < 0)
        Add(line);
    else
        (*this)[i] = line;
}

// Cuts at the first separator, so the value may contain more of them. An index outside the list
// gives an empty text.
QString TStringListEx::ValueFromIndex(int index) const
{
    if (index < 0 || index >= size())
        return QString();
    const qsizetype p = at(index).indexOf(separator_);
    return p < 0 ? QString() : at(index).mid(p + 1);
}

// Sorting, adding and searching all use this one comparison, so CaseSensitive governs order and
// equality alike. Changing it does not re-sort the list.
int TStringListEx::CompareStrings(const QString& a, const QString& b) const
{
    return CaseSensitive ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

void TStringListEx::CustomSort(const std::function<int(TStringListEx&, int, int)>& compare)
{
    // A sorted list is left alone, because Add relies on the order of CompareStrings to find its
    // place.
    if (sorted_ || size() < 2)
        return;
    if (OnChanging)
        OnChanging();
    QuickSortIndexes(
        0, int(size()) - 1, [&](int a, int b) { return compare(*this, a, b); },
        [&](int a, int b) { swapItemsAt(a, b); });
    if (OnChange)
        OnChange();
}

void TStringListEx::Assign(const TStringListEx& other)
{
    // The options are taken over first, since the assignment below may already sort by them.
    // Whether the list is sorted stays its own setting.
    CaseSensitive = other.CaseSensitive;
    separator_ = other.separator_;
    // The cast selects the overload for plain lists; without it the method would call itself
    // endlessly.
    Assign(static_cast<const QStringList&>(other));
}

void TStringListEx::Assign(const QStringList& lines)
{
    if (OnChanging)
        OnChanging();
    QStringList::operator=(lines);
    if (sorted_) {
        // The flag is cleared so that SetSorted sees a change and really sorts the new lines.
        sorted_ = false;
        SetSorted(true);
    }
    if (OnChange)
        OnChange();
}

// ---------------------------------------------------------------------------
// Windows

void ForceForegroundWindow(QWidget* window)
{
    if (!window)
        return;
    window->raise();
    window->activateWindow();
}

void ProcessPaintMessages()
{
    // Delivers pending repaint events only. Input and timers stay queued, so no user action can
    // interrupt the caller.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
}

QString StringListText(const QStringList& lines)
{
    QString text;
    // The last line gets a line break as well; TextToStringList takes off exactly one, so lists
    // with empty lines at the end survive the round trip.
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

QStringList TextToStringList(const QString& text)
{
    QString t = text;
    // Pairs go first; otherwise each CR LF would count as two line breaks.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (t.endsWith(QLatin1Char('\n')))
        t.chop(1);
    // An empty text gives an empty list, but a text of a single line break gives one empty line.
    return t.isEmpty() && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')) ? QStringList()
                                                                                                 : t.split(QLatin1Char('\n'));
}

void WaitWithMessages(int ms)
{
    const qint64 start = TickCountMs();
    for (;;) {
        // Runs at least once, even for 0 ms. Handlers can run in here, so the caller must expect
        // its own state to change during the wait.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        const qint64 left = ms - (TickCountMs() - start);
        if (left <= 0)
            break;
        // Sleeps 5 ms at most, so that events are handled soon after they arrive.
        SleepMs(int(qMin<qint64>(left, 5)));
    }
}

namespace {
// Keys that are down, learnt from the application's key events.
class KeyStateTracker : public QObject {
public:
    // Holds Qt key codes. As a set it takes the same press only once, even if the filter sees it
    // for several receivers.
    QSet<int> down;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const auto* ke = static_cast<QKeyEvent*>(event);
            // Automatic repeats can include releases, which would report a held key as up.
            if (!ke->isAutoRepeat()) {
                if (event->type() == QEvent::KeyPress)
                    down.insert(ke->key());
                else
                    down.remove(ke->key());
            }
        } else if (event->type() == QEvent::ApplicationDeactivate) {
            // Releases go to the other application from now on, so keys would otherwise remain
            // marked as down.
            down.clear();
        }
        return QObject::eventFilter(watched, event);
    }
};

QPointer<KeyStateTracker> g_tracker;

void InstallKeyStateTracker()
{
    if (g_tracker || !QCoreApplication::instance())
        return;
    g_tracker = new KeyStateTracker;
    // The application object owns the tracker; when it is deleted, g_tracker becomes null.
    g_tracker->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(g_tracker);
}
}

// Keys are tracked from the start of the application on.
Q_COREAPP_STARTUP_FUNCTION(InstallKeyStateTracker)

bool IsKeyWithShiftDown(int key, int shift)
{
    InstallKeyStateTracker();
    // Asks for the present state of the keyboard, not the one at the last event handled.
    const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    int state = 0;
    if (mods & Qt::ShiftModifier)
        state |= ssShift;
    if (mods & Qt::AltModifier)
        state |= ssAlt;
    if (mods & Qt::ControlModifier)
        state |= ssCtrl;
    if (buttons & Qt::LeftButton)
        state |= ssLeft;
    if (buttons & Qt::RightButton)
        state |= ssRight;
    if (buttons & Qt::MiddleButton)
        state |= ssMiddle;
    // The combination must match exactly: with Shift and Ctrl held, a query for Shift alone fails.
    if (state != shift)
        return false;
    // Key 0 asks for the modifiers and mouse buttons only.
    return key == 0 || (g_tracker && g_tracker->down.contains(key));
}

QPoint GetPointBelowControl(const QWidget* control)
{
    return control ? control->mapToGlobal(QPoint(0, control->height())) : QPoint();
}

void DisableRedraw(QWidget* window)
{
    if (window)
        window->setUpdatesEnabled(false);
}

void EnableRedraw(QWidget* window)
{
    if (!window)
        return;
    // The calls are not counted: one EnableRedraw ends any number of DisableRedraw calls.
    window->setUpdatesEnabled(true);
    window->update();
    for (QWidget* child : window->findChildren<QWidget*>())
        child->update();
}

void CopyStreamData(QIODevice& source, QIODevice& destination, int mode)
{
    // Mode 1 copies from the current position and leaves the source at its end; other modes copy
    // the whole source and rewind it. A source that cannot be rewound is not copied.
    if (mode != 1 && !source.seek(0))
        return;
    const QByteArray data = source.readAll();
    if (mode != 1)
        source.seek(0);
    // An empty source leaves the destination and its position unchanged.
    if (data.isEmpty())
        return;
    destination.seek(0);
    destination.write(data);
    destination.seek(0);
}

QString HtmlEscape(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        // Works character by character in one pass, so the ampersands of the inserted entities are
        // not escaped again.
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#39;"); break;
        default: out += c; break;
        }
    }
    return out;
}

QString HtmlEscapeKeepingPlaces(const QString& text)
{
    // A word counts as a place when it has a slash or backslash, or both a dot and a hyphen; it is
    // kept on one line.
    const auto place = [](QStringView word) {
        return word.contains(u'/') || word.contains(u'\\') || (word.contains(u'.') && word.contains(u'-'));
    };
    QString out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        qsizetype j = i;
        const bool blank = text[i].isSpace();
        // The first character always belongs to its own run, so j moves past i and the outer loop
        // ends.
        while (j < n && text[j].isSpace() == blank)
            ++j;
        const QStringView part = QStringView(text).mid(i, j - i);
        if (!blank && place(part))
            out += QStringLiteral("<nobr>") + HtmlEscape(part.toString()) + QStringLiteral("</nobr>");
        else
            out += HtmlEscape(part.toString());
        i = j;
    }
    return out;
}

QStringList SplitCommaText(const QString& text)
{
    QStringList out;
    const qsizetype n = text.size();
    // Blanks are all characters up to the space except the null character, which ends the text.
    auto blank = [&](qsizetype i) { return i < n && text.at(i).unicode() <= u' ' && text.at(i).unicode() != 0; };
    qsizetype i = 0;
    while (blank(i))
        ++i;
    while (i < n && text.at(i) != QChar(u'\0')) {
        QString item;
        if (text.at(i) == u'"') {
            ++i;
            while (i < n) {
                if (text.at(i) == u'"') {
                    // Two quotes inside a quoted item stand for one; a single quote closes it.
                    // Without a closing quote the item runs to the end of the text.
                    if (i + 1 < n && text.at(i + 1) == u'"') {
                        item += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text.at(i++);
            }
        } else {
            const qsizetype start = i;
            // A blank ends an unquoted item just as a comma does, so "a b,c" gives three items.
            while (i < n && text.at(i).unicode() > u' ' && text.at(i) != u',')
                ++i;
            item = text.mid(start, i - start);
        }
        out << item;
        while (blank(i))
            ++i;
        if (i < n && text.at(i) == u',') {
            // A comma as the last character adds an empty item, so "a," gives "a" and an empty
            // text.
            if (i + 1 >= n)
                out << QString();
            do
                ++i;
            while (blank(i));
        }
    }
    return out;
}
