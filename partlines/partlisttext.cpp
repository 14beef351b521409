// Part-list lines: parsing the list text into lines and writing it back.
#include "partlines/partlisttext.h"

#include "foundation/csvreader.h"
#include "foundation/strutils.h"
#include "foundation/currency.h"
#include "platform/numfmt.h"
#include "platform/textcodec.h"

#include <QStringList>

#include <bit>
#include <cstring>
#include <string_view>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <vector>

namespace {

const std::array<QString, kPartListFieldCount>& FieldNames()
{
    static const std::array<QString, kPartListFieldCount> names = {
        QStringLiteral("UnUsed!"),      QStringLiteral("Stueck"),        QStringLiteral("Einheit"),
        QStringLiteral("Bezeichnung1"), QStringLiteral("Seriennummer"),  QStringLiteral("Artikelnummer"),
        QStringLiteral("Einzelbetrag"), QStringLiteral("ID_Artikel"),    QStringLiteral("SummeBetrag"),
        QStringLiteral("Pos."),         QStringLiteral("Second"),        QStringLiteral("intern"),
    };
    return names;
}

inline bool IsLineEnd(char16_t c) { return c == u'\r' || c == u'\n' || c == 0; }

constexpr bool NeedsEscape(char16_t c) { return c == u'%' || c == u'"' || c == u'\r' || c == u'\n' || c == 0; }

// How many characters escaping adds to the field (each special character doubles).
inline qsizetype EscapeExtra(QStringView field)
{
    const char16_t* s = field.utf16();
    qsizetype extra = 0;
    for (qsizetype i = 0, n = field.size(); i < n; ++i)
        extra += NeedsEscape(s[i]);
    return extra;
}

// The character after the first of an escape ('"' or '%') for `c`, which NeedsEscape.
constexpr char16_t EscapeLetter(char16_t c)
{
    switch (c) {
    case 0: return u'0';
    case u'\n': return u'n';
    case u'\r': return u'c';
    case u'%': return u'%';
    default: return u'"';
    }
}

// Writes '"' + the escaped field with inner quotes doubled + '"' at `w`.
inline char16_t* PutQuoted(char16_t* w, QStringView field, bool special)
{
    const char16_t* s = field.utf16();
    const qsizetype n = field.size();
    *w++ = u'"';
    if (!special) {
        std::memcpy(w, s, size_t(n) * sizeof(char16_t));
        w += n;
    } else {
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = s[i];
            if (!NeedsEscape(c)) {
                *w++ = c;
                continue;
            }
            *w++ = c == u'"' ? u'"' : u'%';
            *w++ = EscapeLetter(c);
        }
    }
    *w++ = u'"';
    return w;
}

// Splits the header into lines at CR LF, CR or LF.
template <class F>
void ForEachHeaderLine(QStringView head, F&& f)
{
    qsizetype start = 0;
    const qsizetype n = head.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (head[i] != QLatin1Char('\r') && head[i] != QLatin1Char('\n'))
            continue;
        f(head.mid(start, i - start));
        if (head[i] == QLatin1Char('\r') && i + 1 < n && head[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        f(head.mid(start));
}

// Resolves the escapes of [b, e) in place (the text only shrinks); returns the new end.
char16_t* UnescapeInPlace(char16_t* b, char16_t* e)
{
    char16_t* w = b;
    for (const char16_t* r = b; r < e; ++r) {
        if (*r != u'%') {
            *w++ = *r;
            continue;
        }
        if (r + 1 >= e)
            break;   // a final "%" is dropped
        switch (r[1]) {
        case u'%': *w++ = u'%'; break;
        case u'0': *w++ = 0; break;
        case u'c': *w++ = u'\r'; break;
        case u'n': *w++ = u'\n'; break;
        default:
            *w++ = u'%';   // any other pair stays as it is
            continue;
        }
        ++r;
    }
    return w;
}

} // namespace

const QString& PartListFieldName(int index)
{
    static const QString none;
    if (index < 0 || index >= kPartListFieldCount)
        return none;
    return FieldNames()[size_t(index)];
}

int PartListFieldIndex(QStringView name)
{
    const auto& names = FieldNames();
    for (int i = 0; i < kPartListFieldCount; ++i)
        if (names[size_t(i)] == name)
            return i;
    return -1;
}

QString EscapePartListField(const QString& field) { return EscapeCsvField(field); }

QString UnescapePartListField(QStringView field)
{
    QString out = field.toString();
    if (field.indexOf(QLatin1Char('%')) >= 0) {
        char16_t* b = reinterpret_cast<char16_t*>(out.data());
        out.truncate(UnescapeInPlace(b, b + out.size()) - b);
    }
    return out;
}

void WriteLines(const TLineList& lines, QString& out)
{
    // First the exact size (fields with special characters remembered), then one fill.
    std::vector<quint16> special(size_t(lines.size()), 0);
    qsizetype size = 0;
    for (qsizetype l = 0; l < lines.size(); ++l) {
        size += kPartListFieldCount - 1 + 2;
        for (int i = 0; i < kPartListFieldCount; ++i) {
            const QString& f = lines[l][i];
            if (f.isEmpty())
                continue;
            const qsizetype extra = EscapeExtra(f);
            if (extra)
                special[size_t(l)] |= quint16(1u << i);
            size += f.size() + extra + 2;
        }
    }
    const qsizetype start = out.size();
    out.resize(start + size);
    char16_t* w = reinterpret_cast<char16_t*>(out.data()) + start;
    for (qsizetype l = 0; l < lines.size(); ++l) {
        const TLine& line = lines[l];
        for (int i = 0; i < kPartListFieldCount; ++i) {
            if (i > 0)
                *w++ = u';';
            if (!line[i].isEmpty())
                w = PutQuoted(w, line[i], special[size_t(l)] & (1u << i));
        }
        *w++ = u'\r';
        *w++ = u'\n';
    }
}

namespace {

// The reader decodes all fields one after another into one block, each followed by a
// 0 as every string's data is; each field is a string over its part of the block, so a
// text costs one allocation instead of one per field. Writing to a field copies it
// first, as with any shared string.
class TFieldBlock {
public:
    // `capacity`: decoding never writes more than the raw text plus one end mark.
    explicit TFieldBlock(qsizetype capacity)
        : block_(capacity, Qt::Uninitialized), pos_(reinterpret_cast<char16_t*>(block_.data())),
          header_(block_.data_ptr().d_ptr())
    {
    }
    TFieldBlock(const TFieldBlock&) = delete;
    TFieldBlock& operator=(const TFieldBlock&) = delete;
    ~TFieldBlock() { header_->ref_.fetchAndSubRelaxed(spare_); }

    char16_t* Pos() const { return pos_; }
    // `field` becomes the text written from `begin` (= Pos()) to `end`.
    void Take(char16_t* begin, char16_t* end, QString& field)
    {
        // references are taken in batches: one atomic step per field would cost a
        // quarter of the reading
        if (spare_ == 0) {
            header_->ref_.fetchAndAddRelaxed(kBatch);
            spare_ = kBatch;
        }
        --spare_;
        *end = 0;
        field = QString(QString::DataPointer(header_, begin, end - begin));
        pos_ = end + 1;
    }

private:
    static constexpr int kBatch = 1024;
    QString block_;
    char16_t* pos_;
    QTypedArrayData<char16_t>* header_;
    int spare_ = 0;
};

inline char16_t* Put(const char16_t* from, const char16_t* to, char16_t* w)
{
    const qsizetype n = to - from;
    if (n > 16) {
        std::memcpy(w, from, size_t(n) * sizeof(char16_t));
        return w + n;
    }
    while (from < to)   // most fields are short
        *w++ = *from++;
    return w;
}

// Character sets of the reader; every character that matters lies below 64.
constexpr quint64 Bit(int c) { return quint64(1) << c; }
constexpr quint64 kLineEnds = Bit(0) | Bit('\n') | Bit('\r');
constexpr quint64 kUnquotedStops = kLineEnds | Bit(';') | Bit('%');
constexpr quint64 kQuotedStops = kLineEnds | Bit('"') | Bit('%');
inline bool InSet(quint64 set, char16_t c) { return c < 64 && ((set >> c) & 1); }

// Moves `p` to the first character of `stops` other than '%', noting whether a '%' was passed.
inline void ScanTo(const char16_t*& p, const char16_t* end, quint64 stops, bool& percent)
{
    const char16_t* q = p;   // kept in a register
    bool pct = false;
    for (; q < end; ++q) {
        if (!InSet(stops, *q))
            continue;
        if (*q != u'%')
            break;
        pct = true;
    }
    p = q;
    percent |= pct;
}

// Reads one field from `p` up to its separator or the line end (which stays unread)
// into `field`. False for an empty field (`field` then stays as it is).
bool ScanField(const char16_t*& p, const char16_t* end, TFieldBlock& block, QString& field)
{
    if (p >= end || IsLineEnd(*p))
        return false;
    if (*p == u';') {
        ++p;
        return false;
    }
    bool percent = false;
    char16_t* const out = block.Pos();
    char16_t* w = out;
    if (*p != u'"') {
        const char16_t* start = p;
        ScanTo(p, end, kUnquotedStops, percent);
        w = Put(start, p, w);
        if (p < end && *p == u';')
            ++p;
    } else {
        const char16_t* start = ++p;
        ScanTo(p, end, kQuotedStops, percent);
        // two quotes in a row give one quote and the field goes on
        while (p + 1 < end && *p == u'"' && p[1] == u'"') {
            w = Put(start, p + 1, w);
            p += 2;
            start = p;
            ScanTo(p, end, kQuotedStops, percent);
        }
        w = Put(start, p, w);
        // an unclosed field keeps what was read; after the closing quote one character is skipped
        if (p < end && *p == u'"') {
            ++p;
            if (p < end && !IsLineEnd(*p))
                ++p;
        }
    }
    if (w == out)
        return false;
    if (percent)
        w = UnescapeInPlace(out, w);
    block.Take(out, w, field);
    return true;
}

} // namespace

bool SplitField(QStringView line, qsizetype& pos, QString& field)
{
    if (pos >= line.size())
        return false;
    const char16_t* const s = line.utf16();
    const char16_t* p = s + pos;
    const char16_t* const end = s + line.size();
    TFieldBlock block(end - p + 1);
    const bool taken = ScanField(p, end, block, field);
    if (p < end && IsLineEnd(*p))
        p = end;   // the rest is beyond this line
    pos = p - s;
    return taken;
}

void ParseLines(QStringView linePart, TLineList& lines)
{
    lines.clear();
    const char16_t* p = linePart.utf16();
    const char16_t* const end = p + linePart.size();
    // A run of line ends before the first line is skipped, so no line is lost.
    while (p < end && IsLineEnd(*p))
        ++p;
    if (p == end)
        return;
    TFieldBlock block(end - p + 1);
    lines.reserve((end - p) / 48 + 1);
    while (p < end) {
        TLine& t = lines.emplaceBack();
        for (int i = 0; i < kPartListFieldCount && p < end && !IsLineEnd(*p); ++i)
            ScanField(p, end, block, t[i]);
        while (p < end && !IsLineEnd(*p))   // fields beyond the twelfth
            ++p;
        while (p < end && IsLineEnd(*p))
            ++p;
    }
}

QList<int> DamagedPartListLines(QStringView linePart)
{
    QList<int> damaged;
    const char16_t* p = linePart.utf16();
    const char16_t* const end = p + linePart.size();
    while (p < end && IsLineEnd(*p))
        ++p;
    int number = 0;
    while (p < end) {
        ++number;
        bool sound = true;
        int fields = 0;
        for (;;) {
            ++fields;
            if (p < end && *p == u'"') {
                bool closed = false;
                for (++p; p < end && !IsLineEnd(*p); ++p) {
                    if (*p != u'"')
                        continue;
                    if (p + 1 < end && p[1] == u'"') {
                        ++p;
                        continue;
                    }
                    ++p;
                    closed = true;
                    break;
                }
                sound = sound && closed;
            }
            if (p < end && *p != u';' && !IsLineEnd(*p)) {
                sound = false;   // unquoted text, or text after a closing quote
                while (p < end && *p != u';' && !IsLineEnd(*p))
                    ++p;
            }
            if (p < end && *p == u';') {
                ++p;
                continue;
            }
            break;
        }
        // the writer ends every line: a text that stops inside one was cut off
        if (!sound || fields != kPartListFieldCount || p == end)
            damaged << number;
        while (p < end && IsLineEnd(*p))
            ++p;
    }
    return damaged;
}

QList<int> DamagedPartListTextLines(const QString& text)
{
    if (!PartListTextFits(text))
        return {};
    const qsizetype sep = text.indexOf(QChar(kPartListHeaderEnd));
    return DamagedPartListLines(sep < 0 ? QStringView(text) : QStringView(text).mid(sep + 1));
}

QString DamagedPartListMessage(const QList<int>& lines, const QString& name)
{
    constexpr int kNamed = 10;
    QStringList numbers;
    for (int i = 0; i < lines.size() && i < kNamed; ++i)
        numbers << QString::number(lines[i]);
    const bool one = lines.size() == 1;
    QString which = numbers.join(QStringLiteral(", "));
    if (lines.size() > kNamed)
        which += QStringLiteral(" und %1 weitere").arg(lines.size() - kNamed);
    else if (!one)
        which = QStringList(numbers.mid(0, numbers.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" und ") +
                numbers.last();
    QString text = QStringLiteral("<b>Die Stückliste");
    if (!name.trimmed().isEmpty())
        text += QStringLiteral(" [") + name.trimmed().toHtmlEscaped() + QLatin1Char(']');
    text += QStringLiteral(" ist beschädigt.</b><br>");
    text += one ? QStringLiteral("Zeile ") + which +
                      QStringLiteral(" ist unvollständig oder nicht im Format einer Stückliste; sie wird gezeigt, so "
                                     "weit sie sich lesen lässt.")
                : QStringLiteral("Die Zeilen ") + which +
                      QStringLiteral(" sind unvollständig oder nicht im Format einer Stückliste; sie werden gezeigt, "
                                     "so weit sie sich lesen lassen.");
    text += QStringLiteral("<br>Prüfen Sie die Stückliste, bevor Sie sie speichern: gespeichert wird, was angezeigt wird.");
    return text;
}

namespace {

// The characters a quoted field of the writer's stops at: those it escapes (its end, an escape,
// a line's end), as a table.
constexpr std::array<bool, 256> kFieldStops = [] {
    std::array<bool, 256> stops{};
    for (int c = 0; c < 256; ++c)
        stops[size_t(c)] = NeedsEscape(char16_t(c));
    return stops;
}();

inline bool IsFieldStop(unsigned char c) { return kFieldStops[c]; }
inline bool IsFieldStop(char16_t c) { return c < 256 && kFieldStops[c]; }

// The first field stop from `p` on (`end` where none comes).
inline const char16_t* SkipToFieldStop(const char16_t* p, const char16_t* const end)
{
    while (p < end && !IsFieldStop(*p))
        ++p;
    return p;
}

inline const unsigned char* SkipToFieldStop(const unsigned char* p, const unsigned char* const end)
{
#ifdef __SSE2__
    // sixteen bytes at a time while they lie inside the text, each compared with every stop
    const __m128i quote = _mm_set1_epi8('"'), percent = _mm_set1_epi8('%'), cr = _mm_set1_epi8('\r'),
                  lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, percent)),
                                         _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)),
                                                      _mm_cmpeq_epi8(v, zero)));
        if (const int mask = _mm_movemask_epi8(hit))
            return p + std::countr_zero(unsigned(mask));
    }
#endif
    while (p < end && !IsFieldStop(*p))
        ++p;
    return p;
}

// The lines of a written text after its header (`p`), as ReadWrittenPartListText reads them;
// the spans count from `s`.
template <class Char>
bool ReadWrittenLines(const Char* const s, const Char* p, const Char* const end, std::vector<TPartListLineSpans>& lines)
{
    while (p < end) {
        TPartListLineSpans& line = lines.emplace_back();
        for (int i = 0; i < kPartListFieldCount; ++i) {
            if (i > 0) {
                if (p >= end || *p != u';')
                    return false;
                ++p;
            }
            if (p >= end || *p != u'"') {
                line.fields[size_t(i)] = {qint32(p - s), qint32(p - s)};
                continue;
            }
            const Char* const begin = ++p;
            bool escaped = false;
            for (;;) {
                // the characters that need no look, passed at once
                p = SkipToFieldStop(p, end);
                if (p >= end || IsLineEnd(*p))
                    return false;
                if (*p == u'"') {
                    if (p + 1 < end && p[1] == u'"') {
                        escaped = true;
                        p += 2;
                        continue;
                    }
                    break;
                }
                if (*p == u'%') {
                    // only the writer's escapes: any other "%" reads otherwise than it was written
                    if (p + 1 >= end || !(p[1] == u'%' || p[1] == u'0' || p[1] == u'c' || p[1] == u'n'))
                        return false;
                    escaped = true;
                    p += 2;
                    continue;
                }
                ++p;
            }
            if (p == begin)
                return false;   // "" reads as an empty field, which the writer leaves without quotes
            line.fields[size_t(i)] = {qint32(begin - s), qint32(p - s)};
            if (escaped)
                line.escaped |= quint16(1u << i);
            ++p;
        }
        if (end - p < 2 || p[0] != u'\r' || p[1] != u'\n')
            return false;
        p += 2;
    }
    return true;
}

const std::array<QString, 4>& WrittenHeaders()
{
    static const std::array<QString, 4> headers{GetHeader(0), GetHeader(1), GetHeader(2), GetHeader(3)};
    return headers;
}

} // namespace

bool ReadWrittenPartListText(const QString& text, std::vector<TPartListLineSpans>& lines)
{
    lines.clear();
    if (!PartListTextFits(text))
        return false;
    const QString& header = WrittenHeaders()[ReadHeaderFlags(text) & 3u];
    if (!text.startsWith(header))
        return false;
    const char16_t* const s = reinterpret_cast<const char16_t*>(text.constData());
    return ReadWrittenLines(s, s + header.size(), s + text.size(), lines);
}

bool ReadWrittenPartListBytes(QByteArrayView bytes, std::vector<TPartListLineSpans>& lines)
{
    lines.clear();
    if (bytes.size() >= kPartListMaxSize)
        return false;
    // the headers are ASCII and end at the first kPartListHeaderEnd: a text that begins with one
    // has that one's flags
    static const std::array<QByteArray, 4> headers = [] {
        std::array<QByteArray, 4> h;
        for (size_t f = 0; f < h.size(); ++f)
            h[f] = (ReadHeaderFlags(WrittenHeaders()[f]) & 3u) == f ? WrittenHeaders()[f].toLatin1() : QByteArray();
        return h;
    }();
    for (const QByteArray& header : headers) {
        if (header.isEmpty() || !bytes.startsWith(header))
            continue;
        const auto* const s = reinterpret_cast<const unsigned char*>(bytes.data());
        // room for lines of about a hundred bytes at once, where growing line by line reallocates
        lines.reserve(size_t(bytes.size() - header.size()) / 96 + 1);
        return ReadWrittenLines(s, s + header.size(), s + bytes.size(), lines);
    }
    return false;
}

void AppendPartListField(const QString& text, const TPartListLineSpans& line, int field, QString& out)
{
    const auto [begin, end] = line.fields[size_t(field)];
    const QStringView raw = QStringView(text).mid(begin, end - begin);
    if (!(line.escaped & (1u << field))) {
        out += raw;
        return;
    }
    // only the writer's escapes stand in such a field (ReadWrittenPartListText)
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c == u'"') {
            out += c;
            ++i;
        } else if (c == u'%') {
            const char16_t e = raw[++i].unicode();
            out += e == u'0' ? QChar(0) : e == u'c' ? QChar(u'\r') : e == u'n' ? QChar(u'\n') : QChar(u'%');
        } else {
            out += c;
        }
    }
}

QStringView PartListFieldView(const QString& text, const TPartListLineSpans& line, int field, QString& scratch)
{
    const auto [begin, end] = line.fields[size_t(field)];
    if (!(line.escaped & (1u << field)))
        return QStringView(text).mid(begin, end - begin);
    scratch.clear();
    AppendPartListField(text, line, field, scratch);
    return scratch;
}

void AppendWrittenField(QStringView value, QString& out)
{
    if (value.isEmpty())
        return;
    const qsizetype extra = EscapeExtra(value);
    const qsizetype start = out.size();
    out.resize(start + value.size() + extra + 2);
    PutQuoted(reinterpret_cast<char16_t*>(out.data()) + start, value, extra != 0);
}

qsizetype PutWrittenFieldWin1252(QStringView value, char* const out)
{
    if (value.isEmpty())
        return 0;
    char* w = out;
    *w++ = '"';
    for (const char16_t c : std::u16string_view(value.utf16(), size_t(value.size()))) {
        if (NeedsEscape(c)) {
            // as PutQuoted escapes it: ASCII, the same bytes in Windows-1252
            *w++ = c == u'"' ? '"' : '%';
            *w++ = char(EscapeLetter(c));
            continue;
        }
        const int b = c < 0x80 ? int(c) : UnicodeToWin1252(c);
        if (b < 0)
            return -1;
        *w++ = char(b);
    }
    *w++ = '"';
    return w - out;
}

std::uint8_t ReadHeaderFlags(const QString& text)
{
    const qsizetype sep = text.indexOf(QChar(kPartListHeaderEnd));
    if (sep <= 0)
        return 0;
    bool printSeen = false, pricesSeen = false;
    std::uint8_t flags = 0;
    ForEachHeaderLine(QStringView(text).left(sep), [&](QStringView line) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            return;
        const QStringView name = line.left(eq);
        const bool one = line.mid(eq + 1) == QLatin1String("1");
        // the first line of a name holds its value
        if (!printSeen && name.compare(QLatin1String("Printable_pn_print"), Qt::CaseInsensitive) == 0) {
            printSeen = true;
            if (one)
                flags |= kPrintPartList;
        } else if (!pricesSeen && name.compare(QLatin1String("Printable_pn_addprices"), Qt::CaseInsensitive) == 0) {
            pricesSeen = true;
            if (one)
                flags |= kPrintPrices;
        }
    });
    return flags;
}

QString GetHeader(std::uint8_t flags)
{
    QString header;
    if (flags & kPrintPartList)
        header += QLatin1String("Printable_pn_print=1\r\n");
    if (flags & kPrintPrices)
        header += QLatin1String("Printable_pn_addprices=1\r\n");
    header += QChar(kPartListHeaderEnd);
    return header;
}

QString ReplaceHeader(std::uint8_t flags, const QString& text)
{
    const qsizetype sep = text.indexOf(QChar(kPartListHeaderEnd));
    return GetHeader(flags) + (sep < 0 ? text : text.mid(sep + 1));
}

void ReadPartListText(const QString& text, TPartListContent& content)
{
    content.flags = ReadHeaderFlags(text);
    content.lines.clear();
    content.oversized = !PartListTextFits(text);
    if (content.oversized)
        return;
    const qsizetype sep = text.indexOf(QChar(kPartListHeaderEnd));
    ParseLines(sep < 0 ? QStringView(text) : QStringView(text).mid(sep + 1), content.lines);
}

TPartListContent ReadPartListText(const QString& text)
{
    TPartListContent content;
    ReadPartListText(text, content);
    return content;
}

QString WritePartListText(std::uint8_t flags, const TLineList& lines, qsizetype* linePartSize)
{
    QString text = GetHeader(flags);
    const qsizetype headerSize = text.size();
    if (!lines.isEmpty())
        WriteLines(lines, text);
    if (linePartSize)
        *linePartSize = text.size() - headerSize;
    return text;
}

bool PartListTextFits(const QString& text) { return text.size() < kPartListMaxSize; }

QString PartListSizeMessage(qsizetype size)
{
    const double excess = double(size) * 100.0 / double(kPartListMaxSize) - 100.0;
    return QStringLiteral("Liste <b>zu umfangreich [") + FormatFloat(QStringLiteral("##0 %"), excess) +
           QStringLiteral("]</b>. Entfernen Sie Bitte einige Daten.");
}

namespace {

// Stored to display (`toDisplay`) or back: the second currency's factor and the VAT.
double ConvertPrice(bool toDisplay, bool secondCurrency, bool net, double vatRate, double value)
{
    long double v = value;
    if (secondCurrency)
        v = toDisplay ? MultiplyByCurrencyFactor(v) : DivideByCurrencyFactor(v);
    if (!net)
        v = toDisplay ? AddPercent(1, v, vatRate) : RemovePercent(1, v, vatRate);
    return double(v);
}

} // namespace

double StoredToDisplayPrice(bool secondCurrency, bool net, double vatRate, double value)
{
    return ConvertPrice(true, secondCurrency, net, vatRate, value);
}

double DisplayToStoredPrice(bool secondCurrency, bool net, double vatRate, double value)
{
    return ConvertPrice(false, secondCurrency, net, vatRate, value);
}

namespace {

// Stored to display (`toDisplay`) or back, exactly.
TExactAmount ConvertAmount(bool toDisplay, bool secondCurrency, bool net, double vatRate, TExactAmount v)
{
    if (secondCurrency) {
        const TExactAmount factor = TExactAmount::FromDouble(KVCurrencySetup().AlterCurrency.Factor);
        if (toDisplay)
            v = v * factor;
        else if (!factor.IsZero())
            v = v / factor;
    }
    if (!net) {
        const TExactAmount rate = TExactAmount::FromDouble(vatRate);
        v = toDisplay ? AddPercent(1, v, rate) : RemovePercent(1, v, rate);
    }
    return v;
}

// The text converted exactly where the result has at most four decimals.
QString ConvertPriceText(bool toDisplay, bool secondCurrency, bool net, double vatRate, const QString& text)
{
    const double approx = ConvertPrice(toDisplay, secondCurrency, net, vatRate, SafeStrToFloat(text));
    try {
        return PriceText(ConvertAmount(toDisplay, secondCurrency, net, vatRate, TExactAmount::Parse(text)), approx);
    } catch (const ECurrencyRangeError&) {
        // beyond the exact currency range: the float form, as before exact amounts
        return FloatToStr(approx);
    }
}

} // namespace

TExactAmount StoredToDisplayAmount(bool secondCurrency, bool net, double vatRate, const TExactAmount& value)
{
    return ConvertAmount(true, secondCurrency, net, vatRate, value);
}

TExactAmount DisplayToStoredAmount(bool secondCurrency, bool net, double vatRate, const TExactAmount& value)
{
    return ConvertAmount(false, secondCurrency, net, vatRate, value);
}

QString StoredToDisplayPriceText(const QString& text, bool secondCurrency, bool net, double vatRate)
{
    return ConvertPriceText(true, secondCurrency, net, vatRate, text);
}

QString DisplayToStoredPriceText(const QString& text, bool secondCurrency, bool net, double vatRate)
{
    return ConvertPriceText(false, secondCurrency, net, vatRate, text);
}
