// The description of the document a list of lines belongs to, with its info lines.
#pragma once
#include "foundation/infofields.h"
#include "partlines/adressexinfo.h"

#include <QBuffer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

namespace db { class DataSet; }

// One additional info line of a document.
struct TAddInfoLine {
    std::int32_t ORG_ID = 0;
    QString _1, _2, _3, _4, _5, _6, _7, _8;
    bool Forcedelete = false;
    QString Hidden;                 // not published
    bool operator==(const TAddInfoLine& o) const = default;
};

class TAddInfoLines {
public:
    std::vector<TAddInfoLine> Items;
    QString Text;
    std::int32_t Number = 0;
    std::uint8_t Flag = 0;
    void Assign(const TAddInfoLines& source) { *this = source; }
    bool operator==(const TAddInfoLines& o) const = default;
};

// Where a document goes: two texts.
struct TDestinationInfo {
    QString Text1, Text2;
    bool operator==(const TDestinationInfo& o) const = default;
};

// The description of the document a list of lines belongs to: net or gross prices,
// currency, tax rates, state and amounts, the address extra data and carried values.
class TMPattern : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TMPattern(QObject* parent = nullptr);
    ~TMPattern() override;

    std::array<QBuffer, 5> Streams;           // owned data streams 1..5
    QString Text1, Text2;
    std::uint8_t Flag1 = 0;
    std::int32_t Number1 = 0, Number2 = 0;
    std::uint8_t DocumentKind = 0;            // 5: the commission of the document is negative
    std::uint8_t Flag3 = 0;
    QString Text3, Text4;
    std::array<std::uint8_t, 16> ValueBlock1{};
    QString Text5;
    TInfoFields InfoFields{0};                // the document's ten info-field names
    QString DocumentName = QStringLiteral("DOKUMENT");   // letters: "BRIEF"
    std::uint8_t Flag4 = 0;
    std::int32_t Number3 = 0;
    TAddInfoLines AddInfoLines;
    QBuffer Stream6;
    std::array<std::uint8_t, 7> Flags5To11{}; // a letter sets the fourth and the seventh to 1
    bool NetPrices = true;
    bool SecondCurrency = false;
    std::array<std::uint8_t, 8> Value2{};
    QStringList HeaderLines;                  // printed under the title of the profit printout
    std::int32_t Number4 = 0;
    std::int32_t DocumentNumber = 0;          // below 1: a new document
    QString DocumentTitle = QStringLiteral("kein");
    std::int32_t HeaderNumber = -1;
    std::uint8_t DocumentState = 3;           // 2 and 4: finished (unpaid, paid)
    std::int32_t Number7 = 0, Number8 = 0;
    QString Text7, Text8, Text9;
    std::int16_t Number9 = 0;
    TAdressExInfo AdressExInfo;
    double TaxRate1 = 0, TaxRate2 = 0;
    std::uint8_t Flag12 = 0, Flag13 = 0;
    QString Text10;
    std::uint8_t Flag14 = 1;
    double NetAmount = 0;
    double GrossAmount = 0;
    QStringList List2;
    QString Text11, Text12;
    TDestinationInfo Destination;
    std::uint8_t Flag15 = 0;
    QString Text13, Text14, Text15, Text16;
    std::uint8_t Flag16 = 1;
    std::uint8_t Flag17 = 0;
    std::int32_t Number10 = 0;
    QString Text17;
    std::int32_t Number11 = 0, Number12 = 0;
    QString Text18;
    std::array<std::uint8_t, 16> ValueBlock4{};
    QString Text19, Text20;

    // Only from a TMPattern (anything else changes nothing); every field but flags 12
    // and 13, text 10 and the destination.
    virtual void Assign(QObject* source);
    // Every field.
    virtual void CopyFrom(TMPattern& source);

private:
    void copyFields(TMPattern& source);
};

// Target emptied and loaded with the whole source; the target stands at 0 afterwards.
void CopyPatternStream(QBuffer& target, QBuffer& source);

// One weight or "net gross": the gross unless it is about zero, as "1.234,500 kg".
void FormatWeightText(const QString& value, QString& text);
QString GetWeightFormat(bool thousands);   // ",###0.000" / "###0.000"
int GetWeightDecimals();                   // 3
void ClearDestinationInfo(TDestinationInfo& info);
// Lines 14 and 15 (from 0) of the text field GZS; both empty when it has fewer lines or fails.
void ReadGZSTexts(db::DataSet& dataSet, QString& first, QString& second);
// The state text of a document of a kind, starting from its current text.
QString GetDocumentStateText(int kind, int state, const QString& current);
// The text without a leading name + " - ".
QString RemoveNamePrefix(const QString& text, const QString& name);
