// Document descriptions: copying, weight format, destination and state texts.
#include "partlines/pattern.h"

#include "foundation/strutils.h"
#include "foundation/pricegroups.h"
#include "platform/db/dataset.h"
#include "platform/numfmt.h"

namespace {

// Open from construction on, because the stream copy below seeks in both buffers and a seek needs
// an open device.
void OpenStream(QBuffer& b) { b.open(QIODevice::ReadWrite); }

// The literal is decoded as UTF-8, since some of the compared texts contain umlauts. Case is
// ignored.
bool EqualsText(const QString& a, const char* b)
{
    return a.compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

} // namespace

TMPattern::TMPattern(QObject* parent) : QObject(parent)
{
    for (QBuffer& s : Streams)
        OpenStream(s);
    OpenStream(Stream6);
}

TMPattern::~TMPattern() = default;

// Takes the bytes through data(), so the whole content is copied wherever the source stands. They
// are held in a local array before the target is touched, so passing one buffer as both arguments
// leaves its content intact.
void CopyPatternStream(QBuffer& target, QBuffer& source)
{
    source.seek(0);
    target.seek(0);
    const QByteArray bytes = source.data();
    // An open QBuffer ignores setData, so the target has to be closed for the exchange and opened
    // again afterwards.
    target.close();
    target.setData(bytes);
    target.open(QIODevice::ReadWrite);
    // The source ends at its end, as after a full read; whoever reads it next must seek first.
    source.seek(source.size());
    target.seek(0);
}

void TMPattern::Assign(QObject* source)
{
    // The cast gives null for a null pointer as well as for an object of another class, so both
    // end here without a change.
    auto* s = qobject_cast<TMPattern*>(source);
    if (!s || s == this)
        return;
    // copyFields overwrites these four too, so they are saved before it and put back after it. A
    // further field that Assign must keep needs the same treatment here.
    const std::uint8_t flag12 = Flag12, flag13 = Flag13;
    const QString text10 = Text10;
    const TDestinationInfo destination = Destination;
    copyFields(*s);
    Flag12 = flag12;
    Flag13 = flag13;
    Text10 = text10;
    Destination = destination;
}

void TMPattern::CopyFrom(TMPattern& source)
{
    if (&source != this)
        copyFields(source);
}

// QObject forbids copying, so the members are copied by hand: a new member must be added here, or
// both Assign and CopyFrom will miss it. The source is not const because copying its streams moves
// their positions.
void TMPattern::copyFields(TMPattern& s)
{
    for (size_t i = 0; i < Streams.size(); ++i)
        CopyPatternStream(Streams[i], s.Streams[i]);
    Text1 = s.Text1;
    Text2 = s.Text2;
    Flag1 = s.Flag1;
    Number1 = s.Number1;
    Number2 = s.Number2;
    DocumentKind = s.DocumentKind;
    Flag3 = s.Flag3;
    Text3 = s.Text3;
    Text4 = s.Text4;
    ValueBlock1 = s.ValueBlock1;
    Text5 = s.Text5;
    InfoFields.AssignFrom(s.InfoFields);
    DocumentName = s.DocumentName;
    Flag4 = s.Flag4;
    Number3 = s.Number3;
    AddInfoLines.Assign(s.AddInfoLines);
    CopyPatternStream(Stream6, s.Stream6);
    Flags5To11 = s.Flags5To11;
    NetPrices = s.NetPrices;
    SecondCurrency = s.SecondCurrency;
    Value2 = s.Value2;
    HeaderLines = s.HeaderLines;
    Number4 = s.Number4;
    DocumentNumber = s.DocumentNumber;
    DocumentTitle = s.DocumentTitle;
    HeaderNumber = s.HeaderNumber;
    DocumentState = s.DocumentState;
    Number7 = s.Number7;
    Number8 = s.Number8;
    Text7 = s.Text7;
    Text8 = s.Text8;
    Text9 = s.Text9;
    Number9 = s.Number9;
    AdressExInfo.Assign(s.AdressExInfo);
    TaxRate1 = s.TaxRate1;
    TaxRate2 = s.TaxRate2;
    Flag12 = s.Flag12;
    Flag13 = s.Flag13;
    Text10 = s.Text10;
    Flag14 = s.Flag14;
    NetAmount = s.NetAmount;
    GrossAmount = s.GrossAmount;
    List2 = s.List2;
    Text11 = s.Text11;
    Text12 = s.Text12;
    Destination = s.Destination;
    Flag15 = s.Flag15;
    Text13 = s.Text13;
    Text14 = s.Text14;
    Text15 = s.Text15;
    Text16 = s.Text16;
    Flag16 = s.Flag16;
    Flag17 = s.Flag17;
    Number10 = s.Number10;
    Text17 = s.Text17;
    Number11 = s.Number11;
    Number12 = s.Number12;
    Text18 = s.Text18;
    ValueBlock4 = s.ValueBlock4;
    Text19 = s.Text19;
    Text20 = s.Text20;
}

// ---- document view helpers --------------------------------------------------------------------------

QString GetWeightFormat(bool thousands)
{
    return thousands ? QStringLiteral(",###0.000") : QStringLiteral("###0.000");
}

int GetWeightDecimals() { return 3; }

void FormatWeightText(const QString& value, QString& text)
{
    // Runs of spaces count as one separator, and parts after the second are ignored. "5" and "5 0"
    // both show 5, "5 7" shows 7, and an empty value shows 0.
    const QStringList parts = value.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const double first = parts.isEmpty() ? 0 : SafeStrToFloat(parts[0]);
    const double second = parts.size() > 1 ? SafeStrToFloat(parts[1]) : 0;
    const double shown = IsNearZero(second) ? first : second;
    text = FormatFloat(GetWeightFormat(true), shown) + QStringLiteral(" kg");
}

void ClearDestinationInfo(TDestinationInfo& info)
{
    info.Text1.clear();
    info.Text2.clear();
}

void ReadGZSTexts(db::DataSet& dataSet, QString& first, QString& second)
{
    first.clear();
    second.clear();
    try {
        const QStringList lines = TextToLines(dataSet.FieldByName(QStringLiteral("GZS"))->AsString());
        // Index 15 is read below, so at least 16 lines are needed. With fewer, both outputs stay
        // empty as cleared above.
        if (lines.size() < 16)
            return;
        first = lines[14];
        second = lines[15];
    } catch (const db::DbError&) {
        // a settings record without the field has no such lines
        first.clear();
        second.clear();
    }
}

// Picks one of two state tables by kind, then lets certain current texts override the table. A
// state outside 0 to 7 has no table entry and starts from the current text.
QString GetDocumentStateText(int kind, int state, const QString& current)
{
    static const char* const kStates[8] = {"Unfertig", "Abgeschlossen", "Unbezahlt", "-",
                                           "Bezahlt",  "Duplikat",      "Storniert", "Stornovermerk"};
    QString result = current;
    // Kinds 0, 2, 3, 4 and 6 to 13 use the table with "Gedruckt" and "Fertig" and return inside
    // this branch. The others, such as 1 and 5, go on to the table with the payment states.
    const bool documentKind = kind == 0 || kind == 2 || kind == 3 || kind == 4 || (kind >= 6 && kind <= 13);
    if (documentKind) {
        static const char* const kDocumentStates[8] = {"Unfertig", "Gedruckt",  "Fertig",    "-",
                                                       "Gedruckt", "Duplikat", "Storniert", "Stornovermerk"};
        // A current text with "]unfertig" in exactly this case carries more than the plain state
        // word, so states 0 and 3 keep it unchanged.
        if ((state == 0 || state == 3) && current.contains(QStringLiteral("]unfertig")))
            return current;
        if (state >= 0 && state < 8)
            result = QString::fromUtf8(kDocumentStates[state]);
        // These two texts win over the table in every state. They are matched without regard to
        // case and returned in the spelling given here.
        if (EqualsText(current, "gehört zu SR"))
            result = QStringLiteral("gehört zu SR");
        else if (EqualsText(current, "SR gelöscht!"))
            result = QStringLiteral("SR gelöscht!");
        return result;
    }
    if (state >= 0 && state < 8)
        result = QString::fromUtf8(kStates[state]);
    // Tested first, so for kind 5 in state 4 even a current "Zahlung storniert" becomes
    // "Ausgezahlt".
    if (kind == 5 && state == 4)
        result = QStringLiteral("Ausgezahlt");
    else if ((state == 2 || state == 4) && EqualsText(current, "Zahlung storniert"))
        result = QStringLiteral("Zahlung storniert");
    // A cancelled document keeps a current text that ends in "]". The empty check matters:
    // lastIndexOf gives -1 there, which equals size() - 1 and would count as a match.
    if (state == 6 && !current.isEmpty() && current.lastIndexOf(QLatin1Char(']')) == current.size() - 1)
        result = current;
    return result;
}

QString RemoveNamePrefix(const QString& text, const QString& name)
{
    // Compared with case and removed once: for the name "Rad", "Rad - Rad - vorn" becomes "Rad -
    // vorn".
    const QString prefix = name + QStringLiteral(" - ");
    return text.startsWith(prefix) ? text.mid(prefix.size()) : text;
}
