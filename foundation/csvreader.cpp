// The CSV reader and the field escapes.
#include "foundation/csvreader.h"

#include "platform/textcodec.h"

#include <QIODevice>
#include <cstring>
#include <stdexcept>

namespace {

// Strict UTF-8 check with an ASCII fast path; the reader decides once per buffer.
bool IsUtf8(const char* s, qsizetype n)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    qsizetype i = 0;
    while (i < n) {
        // Takes eight bytes at once while none has its top bit set; memcpy because p + i need not
        // be aligned. Fewer than eight bytes at the end go through the single steps below.
        if (i + 8 <= n) {
            quint64 w;
            std::memcpy(&w, p + i, 8);
            if ((w & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        unsigned int cp;
        // C0, C1 and F5 to FF begin no valid sequence, nor does a continuation byte without a
        // lead; they all end in the last branch. extra is the number of bytes that must follow.
        if (c >= 0xC2 && c <= 0xDF) { extra = 1; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { extra = 2; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { extra = 3; cp = c & 0x07; }
        else return false;
        // The sequence would end at i + extra, so one cut off by the end of the data makes the
        // whole buffer count as not UTF-8.
        if (i + extra >= n)
            return false;
        for (int k = 1; k <= extra; ++k) {
            unsigned char cc = p[i + k];
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Refuses overlong forms, surrogates and values past 10FFFF. E0 80 80, for instance,
        // passes the byte checks but yields 0, which is below 0x800.
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += extra + 1;
    }
    return true;
}

} // namespace

// Reads from the stream's current position to its end; later calls work on buffer_ alone.
TCSVReader::TCSVReader(QIODevice& stream, char delimiter, Encoding encoding)
{
    init(stream.readAll(), delimiter, encoding);
}

TCSVReader::TCSVReader(const QByteArray& data, char delimiter, Encoding encoding)
{
    init(data, delimiter, encoding);
}

void TCSVReader::init(QByteArray data, char delimiter, Encoding encoding)
{
    delimiter_ = delimiter == 0 ? ',' : delimiter;
    if (encoding == Encoding::Suite)
        utf8_ = HasUtf8Mark(data);
    else
        utf8_ = encoding == Encoding::Detect && IsUtf8(data.constData(), data.size());
    // Left in place, the three mark bytes would become part of the first field and hide its
    // opening quote. With Win1252 utf8_ is false, so they stay as data.
    if (utf8_ && HasUtf8Mark(data))
        data.remove(0, 3);
    dataLength_ = data.size();
    buffer_ = std::move(data);
    // CR and NUL let Next and skipQuoted scan without checking an index: the CR ends a last row
    // that has no line break, the NUL stops everything else. dataLength_ is taken before them.
    buffer_.append('\r');
    buffer_.append('\0');
    // Must not be empty, because storeField grows the vector by doubling its size.
    fields_.resize(100);
    reset();
}

void TCSVReader::reset()
{
    rowStart_ = 0;
    endOfData_ = false;
    eof_ = false;
    fieldCount_ = 0;
    rowIndex_ = -1;
}

void TCSVReader::First()
{
    // The buffer stays loaded, so the rows can be run through again at any time; RowIndex is 0
    // after the first row.
    reset();
    Next();
}

void TCSVReader::storeField(qsizetype start, qsizetype end)
{
    if (fieldCount_ >= int(fields_.size()))
        fields_.resize(fields_.size() * 2);
    // Only the first fieldCount_ entries belong to the current row; those behind are left over
    // from longer rows.
    fields_[size_t(fieldCount_++)] = Field{start, end - start};
}

// p stands on the opening quote; returns the position behind the closing quote,
// or the position of the NUL that ends the data.
qsizetype TCSVReader::skipQuoted(qsizetype p)
{
    const char* b = buffer_.constData();
    ++p;
    for (;;) {
        const char c = b[p];
        if (c == '"') {
            if (b[p + 1] != '"')
                return p + 1;
            p += 2;
        } else if (c == '\0') {
            return p;
        } else {
            ++p;
        }
    }
}

// For "a,b", CR LF, "c" the first call stores a and b and sets rowStart_ to 5. The second stores
// c, meets the added CR with the NUL behind it and sets endOfData_. The third only reports Eof,
// and a fourth throws.
void TCSVReader::Next()
{
    fieldCount_ = 0;
    if (endOfData_) {
        if (eof_)
            throw std::runtime_error("Try to read past eof");
        eof_ = true;
        return;
    }
    const char* b = buffer_.constData();
    const char delim = delimiter_;
    qsizetype p = rowStart_;
    qsizetype fieldStart = p;
    // A quote opens a quoted field only at the field's start. Characters between the closing quote
    // and the next delimiter still belong to the field.
    if (b[p] == '"')
        p = skipQuoted(p);
    for (;;) {
        const char c = b[p];
        if (c == '\r')
            break;
        if (c == delim) {
            storeField(fieldStart, p);
            ++p;
            fieldStart = p;
            if (b[p] == '"')
                p = skipQuoted(p);
            continue;
        }
        if (c == '\0') {
            // A NUL ends the data; the row read so far is still handed out.
            endOfData_ = true;
            if (p == rowStart_) {
                eof_ = true;
                return;
            }
            // An unclosed quote runs over the added CR up to the added NUL, so p can lie one past
            // the data; qMin keeps that CR out of the field.
            storeField(fieldStart, qMin(p, dataLength_));
            rowStart_ = p;
            ++rowIndex_;
            return;
        }
        ++p;
    }
    if (p != rowStart_)
        storeField(fieldStart, p);
    if (b[p + 1] == '\0') {
        endOfData_ = true;
        // The CR added behind the data ends an empty last row: nothing more to hand out.
        if (p == rowStart_)
            eof_ = true;
        rowStart_ = p;
    } else {
        // A CR ends the row with or without an LF behind it; an LF alone is ordinary field text.
        rowStart_ = p + (b[p + 1] == '\n' ? 2 : 1);
    }
    ++rowIndex_;
}

QString TCSVReader::GetField(int index) const
{
    if (index < 0 || index >= fieldCount_)
        return QString();
    const Field& f = fields_[size_t(index)];
    if (f.length <= 0)
        return QString();
    const char* s = buffer_.constData() + f.start;
    qsizetype n = f.length;
    QByteArray unquoted;
    // The closing quote is dropped only where it is the field's last character, so an unclosed
    // field keeps its whole text.
    if (s[0] == '"') {
        ++s;
        --n;
        if (n > 0 && s[n - 1] == '"')
            --n;
        // Copies only if quotes are left inside. Of each doubled pair one is kept: "a""b" gives
        // a"b. unquoted is declared outside this block because s points into it until the decoding
        // below.
        if (std::memchr(s, '"', size_t(n))) {
            unquoted.reserve(n);
            for (qsizetype i = 0; i < n; ++i) {
                unquoted.append(s[i]);
                if (s[i] == '"' && i + 1 < n && s[i + 1] == '"')
                    ++i;
            }
            s = unquoted.constData();
            n = unquoted.size();
        }
    }
    if (utf8_)
        return FromUtf8Text(s, n);
    return FromWin1252(QByteArray::fromRawData(s, n));
}

namespace {

// Looks for the first character to escape and hands back the text unchanged if there is none. "5%"
// followed by LF becomes "5%%%n".
QString Escape(const QString& text, bool quote)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QChar(0) || c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('%') ||
            (quote && c == QLatin1Char('"')))
            break;
    }
    if (i == n)
        return text;
    QString out = text.left(i);
    out.reserve(n + 8);
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QChar(0)) out += QLatin1String("%0");
        else if (c == QLatin1Char('\n')) out += QLatin1String("%n");
        else if (c == QLatin1Char('\r')) out += QLatin1String("%c");
        else if (c == QLatin1Char('%')) out += QLatin1String("%%");
        else if (quote && c == QLatin1Char('"')) out += QLatin1String("%|");
        else out += c;
    }
    return out;
}

// A '%' before any other character, or alone at the end, stays as it is.
QString Unescape(const QString& text, bool quote)
{
    if (!text.contains(QLatin1Char('%')))
        return text;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // Pairs are taken from the left and skipped whole, so "%%n" gives "%n" and the second '%'
        // does not start a line feed.
        if (c != QLatin1Char('%') || i + 1 >= n) {
            out += c;
            continue;
        }
        const QChar d = text.at(i + 1);
        if (d == QLatin1Char('0')) out += QChar(0);
        else if (d == QLatin1Char('c')) out += QLatin1Char('\r');
        else if (d == QLatin1Char('n')) out += QLatin1Char('\n');
        else if (d == QLatin1Char('%')) out += QLatin1Char('%');
        else if (quote && d == QLatin1Char('|')) out += QLatin1Char('"');
        else {
            out += c;
            continue;
        }
        ++i;
    }
    return out;
}

} // namespace

QString EscapeCsvField(const QString& text) { return Escape(text, false); }
QString UnescapeCsvField(const QString& text) { return Unescape(text, false); }
QString EscapeCsvFieldQ(const QString& text) { return Escape(text, true); }
QString UnescapeCsvFieldQ(const QString& text) { return Unescape(text, true); }

QString QuoteCsvField(const QString& text, bool quote)
{
    if (!quote)
        return text;
    QString out = text;
    // Doubling comes before the enclosing quotes are added, so these stay single, as GetField
    // expects.
    out.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}
