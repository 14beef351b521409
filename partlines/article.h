// The article record, its packing unit and flag bits, loaded from and written to a dataset.
#pragma once
#include "partlines/stepprices.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <initializer_list>

class TPartsGroup;
namespace db { class DataSet; }

// Packing unit of an article: pieces per pack (0 = none) and the unit text.
struct TPartVPE {
    int Count = 0;
    QString UnitText;
    bool operator==(const TPartVPE& o) const = default;
};

// "<count> <unit>": digits up to the first blank or other character, then up to 20
// characters of unit after that separator.
void StrToPartVPE(const QString& text, TPartVPE& vpe);
QString PartVPEToStr(const TPartVPE& vpe);     // empty when Count <= 0
void ClearPartVPE(TPartVPE& vpe);

// Bits of a 32-bit flag word; bit numbers taken modulo 32.
bool TestBit(std::int32_t value, int bit);
std::int32_t SetBit(std::int32_t value, int bit);
std::int32_t ClearBit(std::int32_t value, int bit);
// From 0, each bit set or cleared as the state at the same position says; a later
// position wins. Positions beyond the shorter list are ignored.
std::int32_t BuildBitMask(std::initializer_list<int> bits, std::initializer_list<bool> states);

// Picture kinds 0..4 (GCLASS): none, bitmap, JPEG, metafile, icon. Empty beyond.
QString PictureClassName(int kind);        // "TBitmap", "TJPEGImage", "TMetaFile", "TIcon"
QString PictureFileTypes(int kind);        // ".BMP", ".JPG|.JPEG", ".WMF|.EMF", ".ICO"
QString PictureDefaultExtension(int kind); // ".BMP", ".JPG", ".WMF", ".ICO"
constexpr int PictureKindCount = 5;

// One article of the article table in memory.
class TPartClass {
public:
    TPartClass();

    QString GR;                 // availability text
    QString MatchCode;          // MATCH0
    QString BZK;                // short name
    QString BZL;                // long name
    std::int32_t LineRef = 0;   // caller's reference when made from a grid line
    double EKEU = 0;            // purchase price, net
    double VKEU = 0;            // sales price, net
    double MWST = 0;            // tax rate in percent
    QStringList Memo;           // MEM
    QString ARTN;
    QString EINH;
    std::int32_t GRUP = 0;      // price group id
    QString CalcFactor;         // factor text decoded from CFAC
    bool LAART = false;         // stock-kept
    bool InSecondCurrency = false;
    QString BSTN;               // order number
    QString EAN;
    std::int32_t FLAGA = 0;
    double WEIGHT = 0;
    TPartVPE PackUnit;
    bool FlagB1 = false;        // bit 1 of FLAGB
    std::int32_t ID = 0;
    QByteArray Picture;         // IMG, inflated
    bool NetPrices = false;
    std::uint8_t PictureKind = 0;
    std::int32_t WindowMode = 0;   // 2 product picture, 10 prospect
    QStringList Coll1;
    TStepPrices StepPrices;
    bool NotFromGrid = true;
    double MiddEK = 0;          // average purchase price
    QStringList Matrix;         // MATRIX (the field may be missing)
    std::array<QString, 5> Workers;
    QStringList Intern;
    bool Loaded = false;        // filled from an article record

    void Assign(const TPartClass& source) { *this = source; }
    // Back to a fresh object; CalcFactor the factor of group 0, LAART True.
    void Reset(const TPartsGroup& groups, bool inSecondCurrency, bool netPrices);

    bool operator==(const TPartClass& o) const = default;
};

// Fills the article from the current record of an open article table; stops silently
// at the first error, leaving what was set (ID and Loaded come last).
void LoadPartFromDataSet(TPartClass& article, db::DataSet& dataSet, bool inSecondCurrency, bool netPrices);
// Writes the article into the record the caller put into edit or insert state (and posts).
// Dataset errors pass to the caller; a picture that cannot be stored gives its error
// text (empty when it was stored), the other fields are written all the same.
QString WritePartToDataSet(const TPartClass& article, db::DataSet& dataSet, bool writePurchasePrice);
