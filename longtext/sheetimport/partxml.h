// XML of a workbook part fed to QXmlStreamReader piece by piece.
#pragma once
#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <QXmlStreamReader>
#include <functional>

// One token (a tag, a text run, a comment) as the part holds it. The reader keeps no
// more than the pieces of the token at hand; one that runs on past this many bytes
// is too large (ESheetImport TooLarge, no sheet named).
inline constexpr qsizetype kMaxXmlTokenBytes = 1024 * 1024;
// The text of one element: a cell holds at most 32,767 characters. Longer is too large.
inline constexpr qsizetype kMaxXmlTextChars = 1024 * 1024;

// Forward-only XML over the bytes of one package part, fetched a piece at a time and
// handed to QXmlStreamReader: start and end elements by their local names, attributes,
// and the text of an element. What QXmlStreamReader finds not well-formed, a DTD, an
// entity reference it reports and nesting past kMaxXmlDepth throw ESheetImport (NotReadable).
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
    // The value of a prefixed attribute ("r:id") by its local name.
    QString PrefixedAttr(QLatin1StringView localName) const;
    // The text of the element just started, without its children's; the reader then stands on its end.
    QString Text();

private:
    QXmlStreamReader::TokenType Token();
    bool Feed();

    std::function<bool(QByteArray&)> read_;
    QXmlStreamReader reader_;
    qsizetype fedSinceToken_ = 0;   // bytes handed over since the last whole token
    bool drained_ = false;          // the part has no more pieces
    bool rootClosed_ = false;
    bool done_ = false;
    int depth_ = 0;
};
