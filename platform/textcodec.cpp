// The Windows-1252 table, UTF-8 checks and decoding of the suite's text files.
#include "platform/textcodec.h"

#include <QFile>
#include <QStringDecoder>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {
// 0x80..0x9F of Windows-1252; undefined slots keep their C1 code point.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
}

// Only 80 to 9F need the table; elsewhere the byte is the code point. Byte 80 gives U+20AC, and E4
// stays U+00E4. Every byte has a result, so decoding cannot fail.
char16_t Win1252ToUnicode(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return kHigh[byte - 0x80];
    return char16_t(byte);
}

namespace {
// True where code point and byte are equal. Callers test it first to spare most Western text the
// table search.
bool SameInWin1252(char16_t ch) { return ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF); }
}

// Returns the byte, or -1 where there is none. U+20AC is found at index 0 and gives 80, whereas
// U+0080 is not in the table and gives -1.
int UnicodeToWin1252(char16_t ch)
{
    if (SameInWin1252(ch))
        return ch;
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == ch)
            return 0x80 + i;
    return -1;
}

// The caller provides room for size units in out; no terminator is written.
void WidenWin1252(const unsigned char* bytes, qsizetype size, char16_t* out)
{
    qsizetype i = 0;
#ifdef __SSE2__
    // eight ASCII bytes at a time; the last eight again where fewer are left, over those done
    const auto widen8 = [&](qsizetype at) {
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + at));
        // The mask collects the top bit of each byte, so any byte from 80 up stops the fast path
        // before anything is stored.
        if (_mm_movemask_epi8(v) != 0)
            return false;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
        return true;
    };
    for (; size - i >= 8 && widen8(i); i += 8) {
    }
    // With 20 ASCII bytes the loop stops at 16, and this step converts 12 to 19, repeating four.
    // Requiring i > 0 ensures at least eight bytes exist, so size - 8 is not negative.
    if (i > 0 && i < size && size - i < 8 && widen8(size - 8))
        return;
#endif
    for (; i < size; ++i)
        out[i] = Win1252ToUnicode(bytes[i]);
}

QString FromWin1252(const QByteArray& bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    WidenWin1252(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size(),
                 reinterpret_cast<char16_t*>(out.data()));
    return out;
}

// Lossy: a character without a byte becomes '?', and a surrogate pair becomes two of them. Use
// ToWrittenWin1252 where loss must be noticed.
QByteArray ToWin1252(const QString& text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        const int b = SameInWin1252(ch) ? ch : UnicodeToWin1252(ch);
        out[i] = char(b < 0 ? '?' : b);
    }
    return out;
}

// QString::fromUtf8 drops a leading byte order mark. Text that begins with one goes through a
// decoder that keeps it as U+FEFF.
QString FromUtf8Text(const char* data, qsizetype size)
{
    if (size < 3 || std::memcmp(data, "\xEF\xBB\xBF", 3) != 0)
        return QString::fromUtf8(data, size);
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    return dec.decode(QByteArrayView(data, size));
}

bool IsValidUtf8(const QByteArray& bytes)
{
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = dec.decode(bytes);   // decode() only converts when its result is taken
    return !dec.hasError();
}

QString DecodeText(const QByteArray& bytes)
{
    QByteArrayView b(bytes);
    if (b.startsWith("\xEF\xBB\xBF"))
        b = b.sliced(3);
    // One pass: UTF-8 piece by piece (each cut before a character's first
    // byte); at the first piece that is not UTF-8 the bytes are Windows-1252.
    constexpr qsizetype kPiece = 64 * 1024;
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // UTF-8 never yields more UTF-16 units than it has bytes, so this size suffices for all
    // pieces.
    QString out(b.size(), Qt::Uninitialized);
    QChar* end = out.data();
    for (qsizetype at = 0; at < b.size();) {
        qsizetype cut = qMin(b.size(), at + kPiece);
        // A character has at most three continuation bytes, hence three steps. If one starts at
        // 65535, the cut moves from 65536 back to 65535. Keeping cut above at + 1 leaves every
        // piece nonempty, so the loop advances.
        for (int back = 0; back < 3 && cut < b.size() && cut > at + 1 && (uchar(b[cut]) & 0xC0) == 0x80; ++back)
            --cut;
        end = dec.appendToBuffer(end, b.sliced(at, cut - at));
        // Everything decoded so far is discarded and the whole text is read again as Windows-1252,
        // without the mark if there was one.
        if (dec.hasError())
            return FromWin1252(b.size() == bytes.size() ? bytes : b.toByteArray());
        at = cut;
    }
    out.truncate(end - out.constData());
    return out;
}

bool ReadTextFile(const QString& path, QString& text)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    text = DecodeText(f.readAll());
    return true;
}

bool WrittenAsWin1252(const QString& text)
{
    // These three characters would be written as EF BB BF and read back as a UTF-8 mark, so such
    // text does not qualify.
    if (text.startsWith(QStringView(u"\u00EF\u00BB\u00BF")))
        return false;
    for (const QChar ch : text)
        if (!SameInWin1252(ch.unicode()) && UnicodeToWin1252(ch.unicode()) < 0)
            return false;
    return true;
}

// Checks and converts in one pass. out is assigned only after the last character succeeds, so it
// is unchanged on failure.
bool ToWrittenWin1252(const QString& text, QByteArray& out)
{
    if (text.startsWith(QStringView(u"\u00EF\u00BB\u00BF")))
        return false;
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char* d = bytes.data();
    const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = SameInWin1252(s[i]) ? s[i] : UnicodeToWin1252(s[i]);
        if (b < 0)
            return false;
        d[i] = char(b);
    }
    out = std::move(bytes);
    return true;
}

bool AppendWin1252(QStringView text, QByteArray& out)
{
    const qsizetype at = out.size();
    out.resize(at + text.size());
    char* d = out.data() + at;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        const int b = SameInWin1252(ch) ? ch : UnicodeToWin1252(ch);
        if (b < 0) {
            // Bytes appended by this call are removed again, so out keeps its earlier content on
            // failure.
            out.truncate(at);
            return false;
        }
        d[i] = char(b);
    }
    return true;
}

QByteArray MarkedUtf8(const QString& text)
{
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

// Prefers one byte per character and marks UTF-8 so that DecodeSuiteText can tell them apart: "é"
// becomes E9, "Ω" becomes EF BB BF CE A9.
QByteArray EncodeSuiteText(const QString& text)
{
    QByteArray bytes;
    return ToWrittenWin1252(text, bytes) ? bytes : MarkedUtf8(text);
}

bool HasUtf8Mark(QByteArrayView bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF");
}

QString DecodeSuiteText(const QByteArray& bytes)
{
    if (!HasUtf8Mark(bytes))
        return FromWin1252(bytes);
    // Only the mark is dropped: a U+FEFF that begins the text comes after it.
    return FromUtf8Text(bytes.constData() + 3, bytes.size() - 3);
}

// Unlike ReadTextFile, unmarked bytes are taken as Windows-1252 even if they are valid UTF-8. text
// is untouched when the file cannot be opened.
bool ReadSuiteTextFile(const QString& path, QString& text)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    text = DecodeSuiteText(f.readAll());
    return true;
}
