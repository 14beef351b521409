// The part-list text: header flags, escaped fields, lines and price scaling.
#pragma once
#include "foundation/currency.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

// The part-list text: an optional header of print flags, the character 8, then one
// CR LF line of twelve ";"-separated fields per position. Non-empty fields are escaped
// (%0, %n, %c, %%) and enclosed in double quotes with inner quotes doubled.

constexpr int kPartListFieldCount = 12;
// A stored text of this many characters or more is not parsed and must not be saved.
constexpr qsizetype kPartListMaxSize = 100000;
constexpr char16_t kPartListHeaderEnd = 8;

enum TPartListField {
    plfUnUsed = 0,        // line-type code of the grid's column 0
    plfStueck = 1,
    plfEinheit = 2,
    plfBezeichnung1 = 3,
    plfSeriennummer = 4,
    plfArtikelnummer = 5,
    plfEinzelbetrag = 6,  // unit price, net, main currency
    plfIDArtikel = 7,
    plfSummeBetrag = 8,   // line sum when saved; never read back into a grid
    plfPos = 9,
    plfSecond = 10,       // second text line
    plfIntern = 11,       // internal data (may hold a part-list text itself)
};

// Print flags of the header.
constexpr std::uint8_t kPrintPartList = 1;   // "Printable_pn_print=1"
constexpr std::uint8_t kPrintPrices = 2;     // "Printable_pn_addprices=1"

// "UnUsed!", "Stueck", ... "intern".
const QString& PartListFieldName(int index);
// The index of a field name (exact spelling), -1 when unknown.
int PartListFieldIndex(QStringView name);

struct TLine {
    std::array<QString, kPartListFieldCount> Fields;
    QString& operator[](int i) { return Fields[size_t(i)]; }
    const QString& operator[](int i) const { return Fields[size_t(i)]; }
    bool operator==(const TLine&) const = default;
};
using TLineList = QList<TLine>;

// Field escapes; escaping returns the same text (no copy) when nothing is special.
QString EscapePartListField(const QString& field);
// "%%", "%0", "%c", "%n" resolved; a final "%" is dropped; "%" before any other
// character stays as the pair.
QString UnescapePartListField(QStringView field);

// Appends the line part of `lines` to `out`.
void WriteLines(const TLineList& lines, QString& out);
// Reads the line part (the text after the character 8). Line ends are runs of CR, LF
// and character 0; malformed lines give what the field rules reach, never an error.
void ParseLines(QStringView linePart, TLineList& lines);
// The numbers (from 1, as ParseLines counts lines) of the lines of `linePart` that are
// no line of the format: twelve fields separated by ";", each empty or in double quotes
// with inner quotes doubled, the line ended by CR, LF or 0. ParseLines reads them as far
// as the field rules reach; a caller names them before anything is saved over them.
QList<int> DamagedPartListLines(QStringView linePart);
// The same for a whole stored text (its part after the first character 8); none for a
// text the size rule keeps from being read.
QList<int> DamagedPartListTextLines(const QString& text);
// The message naming the damaged lines of the list `name` (may be empty).
QString DamagedPartListMessage(const QList<int>& lines, const QString& name);
// Reads one field of `line` from `pos` and moves `pos` past it and its separator.
// Returns false for an empty field (`field` then stays empty).
bool SplitField(QStringView line, qsizetype& pos, QString& field);

// Flags from the name=value lines before the first character 8 (names without regard
// to case, value exactly "1"); 0 when the text has no character 8.
std::uint8_t ReadHeaderFlags(const QString& text);
// The header lines of the set flags followed by the character 8.
QString GetHeader(std::uint8_t flags);
// The header of `flags` followed by the part of `text` after its first character 8
// (the whole text when there is none). Never cuts: the size rule refuses what is too long.
QString ReplaceHeader(std::uint8_t flags, const QString& text);

// The parsed form of a whole stored text. A text of kPartListMaxSize characters or
// more reads without lines but with its flags, and `oversized` set.
struct TPartListContent {
    std::uint8_t flags = 0;
    TLineList lines;
    bool oversized = false;
};
TPartListContent ReadPartListText(const QString& text);
void ReadPartListText(const QString& text, TPartListContent& content);
// Header plus line part (only when there are lines); `linePartSize` gets the number of
// characters of the line part.
QString WritePartListText(std::uint8_t flags, const TLineList& lines, qsizetype* linePartSize = nullptr);

// A line of a part-list text read where it stands: per field the characters inside its quotes
// (begin == end: the field is empty), and the fields that hold escapes.
struct TPartListLineSpans {
    std::array<std::pair<qint32, qint32>, kPartListFieldCount> fields{};
    quint16 escaped = 0;
};
// Whether `text` is exactly what WritePartListText writes for the lines ParseLines reads from
// it (the header of its flags, every line twelve fields, each empty or quoted with the writer's
// escapes, ended by CR LF), and then those lines where they stand. Such a text written again
// with some fields changed is the text with only those fields replaced.
bool ReadWrittenPartListText(const QString& text, std::vector<TPartListLineSpans>& lines);
// The same for a text stored in Windows-1252 without the UTF-8 mark (a byte a character): the
// spans count its bytes.
bool ReadWrittenPartListBytes(QByteArrayView bytes, std::vector<TPartListLineSpans>& lines);
// The field `field` of `line` in `text` as ParseLines reads it, appended to `out`.
void AppendPartListField(const QString& text, const TPartListLineSpans& line, int field, QString& out);
// The field as its span in `text` when it holds no escape, else read into `scratch`.
QStringView PartListFieldView(const QString& text, const TPartListLineSpans& line, int field, QString& scratch);
// `value` as WriteLines writes a field (nothing for an empty one), appended to `out`.
void AppendWrittenField(QStringView value, QString& out);
// The same in Windows-1252 bytes written at `out` (room for twice its characters and two): their
// count, or -1 where a character has no byte there.
qsizetype PutWrittenFieldWin1252(QStringView value, char* out);

// Size rule of every save.
bool PartListTextFits(const QString& text);
// "Liste <b>zu umfangreich [50 %]</b>. Entfernen Sie Bitte einige Daten."
QString PartListSizeMessage(qsizetype size);

// Stored (net, main currency) to display prices and back; conversions of part-list
// texts round with mode 1.
double StoredToDisplayPrice(bool secondCurrency, bool net, double vatRate, double value);
double DisplayToStoredPrice(bool secondCurrency, bool net, double vatRate, double value);
// The same exactly; ECurrencyRangeError beyond the exact range.
TExactAmount StoredToDisplayAmount(bool secondCurrency, bool net, double vatRate, const TExactAmount& value);
TExactAmount DisplayToStoredAmount(bool secondCurrency, bool net, double vatRate, const TExactAmount& value);
QString StoredToDisplayPriceText(const QString& text, bool secondCurrency, bool net, double vatRate);
QString DisplayToStoredPriceText(const QString& text, bool secondCurrency, bool net, double vatRate);
