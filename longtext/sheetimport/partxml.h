// XML of a workbook part read piece by piece over its bytes.
#pragma once
#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <QStringDecoder>
#include <functional>
#include <vector>

// Forward-only XML over the bytes of one package part, fetched a piece at a time:
// start and end elements by their local names, attributes, and the text of an
// element. It holds the current piece, the current tag and the text asked for,
// never the whole part, and its work grows with the part's bytes alone. UTF-8,
// or UTF-16 with a byte-order mark, or ISO-8859-1 as declared. A DTD, a control
// character XML does not allow, an entity other than XML's own, a broken nesting,
// nesting past kMaxXmlDepth, a tag past kMaxXmlTagBytes or a name past
// kMaxXmlNameBytes throw ESheetImport (NotReadable).
inline constexpr qsizetype kMaxXmlTagBytes = 1024 * 1024;
inline constexpr qsizetype kMaxXmlNameBytes = 1024;
// The text of one element: a cell holds at most 32,767 characters, which even written
// as references stay far below. Longer is too large (ESheetImport TooLarge, no sheet named).
inline constexpr qsizetype kMaxXmlTextBytes = 1024 * 1024;

class TPartXml {
public:
    // `read` appends the next piece of the part to its argument; false when none is left.
    explicit TPartXml(std::function<bool(QByteArray&)> read);
    // To the next start or end element (an empty element gives both); false at the end.
    bool Next();
    bool Start(QLatin1StringView localName) const;
    bool End(QLatin1StringView localName) const;
    // The value of the attribute of that name without a prefix; empty when missing.
    QString Attr(QLatin1StringView name) const;
    // The value of a prefixed attribute ("r:id") by its local name; xmlns declarations are none.
    QString PrefixedAttr(QLatin1StringView localName) const;
    // The text of the element just started, without its children's; the reader then stands on its end.
    QString Text();

private:
    enum class Kind { None, Start, End, Done };
    enum class Coding { Utf8, Utf16, Latin1 };
    struct Attribute {
        qsizetype name, nameLength, value, valueLength;
    };

    bool More();
    bool Ensure(qsizetype n);
    void ReadPiece();
    void ReadText();
    void AppendText(const char* p, qsizetype n);
    void SkipPast(QByteArrayView end, bool keep);
    void StartTag();
    void EndTag();
    void Instruction();
    void Markup();
    void SetLocal(QByteArrayView name);
    QString Decoded(QByteArrayView raw) const;

    std::function<bool(QByteArray&)> read_;
    QByteArray buf_;
    qsizetype pos_ = 0;
    bool ended_ = false;
    Coding coding_ = Coding::Utf8;
    QStringDecoder utf16_;
    QByteArray raw_;
    bool atStart_ = true;

    Kind kind_ = Kind::None;
    QByteArray tag_;                 // the current start tag's bytes between "<" and ">"
    std::vector<Attribute> attrs_;
    QByteArray local_;               // the current element's local name
    bool emptyElement_ = false;
    QByteArray open_;                // names of the open elements, one after the other
    std::vector<qsizetype> openStarts_;
    bool rootClosed_ = false;

    int collect_ = -1;               // the depth whose text is kept, or -1
    QByteArray text_;
    bool afterCr_ = false;
};
