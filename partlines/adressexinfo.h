// The extra data of a document's address: typed items, delivery address, commission.
#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QIODevice;
namespace db { class DataSet; }

// One typed item of the address extra data: what it is (DataType) and its value as text.
struct TAdressExInfoData {
    QString SimpleData;
    std::int32_t DataType = 0;
    bool operator==(const TAdressExInfoData& o) const = default;
};
using TAdressExInfoDatas = std::vector<TAdressExInfoData>;

// Puts typed items into a component stream and takes them back out.
class TAdressExInfoDatasWrapper {
public:
    explicit TAdressExInfoDatasWrapper(TAdressExInfoDatas* datas) : AdressExInfoDatas(datas) {}
    TAdressExInfoDatas* AdressExInfoDatas;   // not owned

    QByteArray WriteStream() const;
    // Replaces the items by those of the stream; false (no items) for a damaged stream.
    bool ReadStream(const QByteArray& bytes);
};

// The delivery address: ten text lines, a flag and a work list.
class TLieferAnschrift {
public:
    std::array<QString, 10> Lines;   // text lines 1 to 10
    bool Flag = false;
    QStringList WorkList;

    void Clear();
    // Lines 1-8, an empty line, line 10 and "1" or empty for the flag; line 9 is left out.
    QString Text() const;
    // Lines 1-8; line 10 from the ninth line as a country name when it is not empty,
    // else from the tenth; the flag from the eleventh. Line 9 stays empty.
    void SetText(const QString& text);
    // Lines 6, 7 and 8 and line 5 or line 1 filled.
    bool IsComplete() const;
    // "DE", "CH-", "A", ... as the country's name; any other text unchanged.
    static QString CountryName(const QString& code);
    bool operator==(const TLieferAnschrift& o) const = default;
};

class TAdressExInfoCareOfAdress {
public:
    QString Name;
    std::int32_t ID = 0;
    bool operator==(const TAdressExInfoCareOfAdress& o) const = default;
};

// A computed expression of the address; text form: the four values trimmed, CR LF between.
class TMathExpression {
public:
    QString Source, Dest, DestFormatA, DestFormatB;
    void Clear() { *this = TMathExpression(); }
    QString Text() const;
    void SetText(const QString& text);
    bool operator==(const TMathExpression& o) const = default;
};

// Calculation hook of the address extra data. The class in use is the one registered
// as "TExtraCalcProvider" when it descends from this one, else this one.
class TCustomExtraCalcProvider : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TCustomExtraCalcProvider(QObject* parent = nullptr) : QObject(parent) {}
    QString Text;
    std::int32_t Value = 0;
    virtual void Assign(const TCustomExtraCalcProvider& source) { Text = source.Text; }
    virtual void Clear() { Text.clear(); }
};

// Base of the calculation functions other modules register by name.
class TFTorvelMathFunction : public QObject {
    Q_OBJECT
public:
    explicit TFTorvelMathFunction(QObject* parent = nullptr) : QObject(parent) {}
    virtual double Evaluate(const QString& arguments) = 0;
};

// A new hook object of the class in use.
std::unique_ptr<TCustomExtraCalcProvider> CreateExtraCalcProvider();
// Enters TCustomExtraCalcProvider and TFTorvelMathFunction into the class registry.
void RegisterAdressExInfoClasses();

// Payment conditions indexed by ZConditionIndex (0 to 11).
const QStringList& PaymentConditionNames();

// The extra data of a document's address, stored as typed items in the blob EXTB.
class TAdressExInfo {
public:
    TAdressExInfo();
    virtual ~TAdressExInfo();
    TAdressExInfo(const TAdressExInfo&) = delete;
    TAdressExInfo& operator=(const TAdressExInfo&) = delete;

    TAdressExInfoDatas Items;                  // the typed items last read or written
    TLieferAnschrift Lieferanschrift;          // 1
    double SkontoProz = 0;                     // 2
    std::int32_t SkontoDay = 0;                // 4
    std::int32_t ZZDays = 0;                   // 3
    QString Default_Worker;                    // 5
    QString SuperLayoutname;                   // 30
    QString Vertreter;                         // 6
    std::int32_t VertreterID = 0;              // 12
    double Vertreter_DirectProvsion = 0;       // 14
    bool Vertreter_Print = true;               // 15
    double Vertreter_Provision = 0;            // 16
    bool Vertreter_Provision_IsClose = false;  // 17
    QString ProvisionsPayInfo;                 // 21
    QStringList PartsDiscount;                 // 8, line n for price group n
    QStringList ProvisionsInfo;                // 20
    double CurrentGewinn = 0;                  // 9
    TAdressExInfoCareOfAdress AdressExInfoCareOfAdress;  // 18, 19
    std::int32_t ZConditionIndex = -1;         // 24
    QString FirstDoc;                          // 27
    QString EndDoc;                            // 270
    QString FirstDoc_SuperLayoutName;          // 271
    QString EndDoc_SuperLayoutName;            // 272
    TMathExpression Expression;                // 28
    double CurrencyInfo_2EURO = 0;             // 110
    TCustomExtraCalcProvider& ExtraCalcProvider() const { return *extraCalcProvider_; }   // 120
    QString Warnings;                          // 140
    QString CryptedData;                       // 141, carried as it is
    bool Auto0Tax = false;                     // 145
    std::int32_t AdressBookKonto = 0;          // 146
    QString LongTextMacro;                     // 142
    QString LUID;                              // 150
    QString LINKUID;                           // 152

    // Every field but the typed items; errors are swallowed.
    virtual void Assign(const TAdressExInfo& source);
    // Items empty, every field at its default.
    virtual void Clear();
    // The order part: profit, commission values, explanation, link ids, expression,
    // flags; with clearDocuments also the first and last documents and their layouts.
    void ClearOrderpart(bool clearDocuments);
    // Appends one item per field (after emptying the items when asked) and writes the
    // items to the stream at its position. Errors end the saving silently.
    virtual void SaveToStream(QIODevice& stream, bool clearFirst);
    // Clears, then reads the items from the stream's position; a damaged stream leaves
    // the cleared object.
    virtual void LoadFromStream(QIODevice& stream);

protected:
    void writeItems(QIODevice& stream);
    void readItems(QIODevice& stream);

private:
    void applyItem(const TAdressExInfoData& item);
    std::unique_ptr<TCustomExtraCalcProvider> extraCalcProvider_;
};

// With extra lines (item 100) that are searched for mail addresses.
class TAdressExInfo2 : public TAdressExInfo {
public:
    QStringList MoreData;
    void Assign(const TAdressExInfo& source) override;
    void Clear() override;
    void SaveToStream(QIODevice& stream, bool clearFirst) override;
    void LoadFromStream(QIODevice& stream) override;
};

// Clears the object and loads it from the blob EXTB of the current record (stored
// compressed or plain). Errors are swallowed.
void LoadAdressExInfo(db::DataSet& dataSet, TAdressExInfo& info);

enum class TProvisionsMethode { prvm_inactiv, prvm_no, prvm_fromSales, prvm_fromProfit, prvm_fix };
enum class TSteuerIndex { st_high, st_low, st_none };

// Commission settings of an address, items 100 to 103.
class TProvisionsAdressInfo {
public:
    virtual ~TProvisionsAdressInfo() = default;

    TAdressExInfoDatas Items;
    TProvisionsMethode ProvisionsMethode = TProvisionsMethode::prvm_inactiv;
    TSteuerIndex VorsteuerIndex = TSteuerIndex::st_none;
    std::int32_t Adress_ID = 0;
    double Provision = 0;
    std::int32_t ExtraNumber = 0;
    std::uint8_t ExtraFlag = 0;
    QString ExtraText;

    virtual void Assign(const TProvisionsAdressInfo& source);
    virtual void Clear();
    virtual void SaveToStream(QIODevice& stream, bool clearFirst);
    virtual void LoadFromStream(QIODevice& stream);
};
