// Article records: field access by name, packing units, flag bits, pictures, load and write.
#include "partlines/article.h"

#include "foundation/blobfields.h"
#include "foundation/settings.h"
#include "foundation/strutils.h"
#include "foundation/pricegroups.h"
#include "platform/db/dataset.h"
#include "platform/numfmt.h"

#include <unordered_map>

namespace {

// Moves an article between a TPartClass and the current record of a dataset, and converts the
// packing unit, flag bits and picture kind on the way. Loading and writing go through the small
// typed helpers, which get their field from FieldOf and its per-thread cache of field positions.
// Loading resets the article first and swallows standard exceptions, so a caller has to look at
// Loaded afterwards. Writing passes dataset errors on and reports only a picture failure as text;
// it neither starts the edit nor posts it.
bool IsAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The second addition and modulo bring negative numbers into range: -1 gives 31, and 33 gives 1.
// The shift is done unsigned so that bit 31 is an ordinary bit.
std::uint32_t BitOf(int bit) { return std::uint32_t(1) << unsigned(((bit % 32) + 32) % 32); }

// Kind 1 is entry 0 of the list. The range is checked against PictureKindCount and not against the
// list's length, so a list has to hold one entry for each kind from 1 up; a new kind means
// extending all the tables.
QString TableEntry(int kind, std::initializer_list<const char*> entries)
{
    if (kind < 1 || kind >= PictureKindCount)
        return QString();
    return QLatin1String(entries.begin()[kind - 1]);
}

// FieldByName for the article's field names, remembering where each was found in the
// dataset last used, so walking a table does not search the fields again per record.
// A remembered place counts only when the field there still has that name.
db::Field* FieldOf(db::DataSet& ds, const char* name)
{
    // The keys are the name pointers, so they match by address and not by text. Equal names at
    // different addresses merely take an entry each, and the name check on a hit catches a stale
    // place.
    thread_local struct {
        const db::DataSet* dataSet = nullptr;
        int fieldCount = -1;
        std::unordered_map<const char*, int> places;
    } cache;
    const QLatin1String wanted(name);
    // Only one dataset is remembered per thread: changing to another, or a changed number of
    // fields, drops all places. Code that alternates between two datasets therefore searches every
    // time.
    if (cache.dataSet != &ds || cache.fieldCount != ds.FieldCount()) {
        cache.dataSet = &ds;
        cache.fieldCount = ds.FieldCount();
        cache.places.clear();
    }
    const auto it = cache.places.find(name);
    if (it != cache.places.end() && it->second < ds.FieldCount() && ds.Fields(it->second)->FieldName() == wanted)
        return ds.Fields(it->second);
    const int place = ds.FieldIndex(wanted);
    if (place < 0)
        return ds.FieldByName(wanted);     // raises the missing field
    cache.places[name] = place;
    return ds.Fields(place);
}

QString Text(db::DataSet& ds, const char* name) { return FieldOf(ds, name)->AsString(); }
double Float(db::DataSet& ds, const char* name) { return FieldOf(ds, name)->AsFloat(); }
int Integer(db::DataSet& ds, const char* name) { return FieldOf(ds, name)->AsInteger(); }
QStringList Lines(db::DataSet& ds, const char* name) { return TextToLines(Text(ds, name)); }

void SetText(db::DataSet& ds, const char* name, const QString& v) { FieldOf(ds, name)->SetAsString(v); }
void SetFloat(db::DataSet& ds, const char* name, double v) { FieldOf(ds, name)->SetAsFloat(v); }
void SetInteger(db::DataSet& ds, const char* name, int v) { FieldOf(ds, name)->SetAsInteger(v); }
void SetLines(db::DataSet& ds, const char* name, const QStringList& v) { SetText(ds, name, LinesToText(v)); }

// Worker1 belongs to Workers[0], and so on. Literals keep their address, which lets FieldOf find
// them in its cache.
const char* const kWorkerFields[5] = {"Worker1", "Worker2", "Worker3", "Worker4", "Worker5"};

} // namespace

// ---- packing unit -----------------------------------------------------------------------------------

void StrToPartVPE(const QString& text, TPartVPE& vpe)
{
    ClearPartVPE(vpe);
    qsizetype p = 0;
    while (p < text.size() && IsAsciiDigit(text[p]))
        ++p;
    if (p == text.size()) {
        // Text of digits alone, such as "12", is a count without a unit.
        vpe.Count = StrToIntDef(text, 0);
        return;
    }
    // p is the separator (0-based); the count comes from the trimmed text, the unit
    // from the text as given.
    vpe.Count = StrToIntDef(text.trimmed().left(p), 0);
    // For "12 Karton" p is 2, so the count is 12 and the unit starts at position 3. The 20
    // characters are cut before trimming, so further blanks after the separator count towards
    // them.
    vpe.UnitText = text.mid(p + 1, 20).trimmed();
}

QString PartVPEToStr(const TPartVPE& vpe)
{
    // A unit without a positive count is not written, so it does not survive a save and reload.
    if (vpe.Count <= 0)
        return QString();
    // The outer trim removes the blank left by an empty unit: 6 without a unit gives "6", which
    // StrToPartVPE reads back as a bare count.
    return (QString::number(vpe.Count) + QLatin1Char(' ') + vpe.UnitText.trimmed()).trimmed();
}

void ClearPartVPE(TPartVPE& vpe)
{
    vpe.Count = 0;
    vpe.UnitText.clear();
}

// ---- bits ---------------------------------------------------------------------------------------------

bool TestBit(std::int32_t value, int bit) { return (std::uint32_t(value) & BitOf(bit)) != 0; }
std::int32_t SetBit(std::int32_t value, int bit) { return std::int32_t(std::uint32_t(value) | BitOf(bit)); }
std::int32_t ClearBit(std::int32_t value, int bit) { return std::int32_t(std::uint32_t(value) & ~BitOf(bit)); }

std::int32_t BuildBitMask(std::initializer_list<int> bits, std::initializer_list<bool> states)
{
    // As the mask starts at 0, clearing matters only when a bit occurs twice: bits 1 and 33 with
    // states true and false give 2 and then 0, both being bit 1.
    std::int32_t mask = 0;
    auto state = states.begin();
    for (auto bit = bits.begin(); bit != bits.end() && state != states.end(); ++bit, ++state)
        mask = *state ? SetBit(mask, *bit) : ClearBit(mask, *bit);
    return mask;
}

// ---- picture kinds ----------------------------------------------------------------------------------

QString PictureClassName(int kind) { return TableEntry(kind, {"TBitmap", "TJPEGImage", "TMetaFile", "TIcon"}); }
// Alternatives are separated by "|"; PictureDefaultExtension names the first of each, so the two
// tables have to agree.
QString PictureFileTypes(int kind) { return TableEntry(kind, {".BMP", ".JPG|.JPEG", ".WMF|.EMF", ".ICO"}); }
QString PictureDefaultExtension(int kind) { return TableEntry(kind, {".BMP", ".JPG", ".WMF", ".ICO"}); }

// ---- article ------------------------------------------------------------------------------------------

TPartClass::TPartClass() = default;

// Assigning a fresh object also drops ID, Picture and Loaded, so the arguments and the group 0
// factor are set only after it.
void TPartClass::Reset(const TPartsGroup& groups, bool inSecondCurrency, bool netPrices)
{
    *this = TPartClass();
    InSecondCurrency = inSecondCurrency;
    NetPrices = netPrices;
    CalcFactor = groups.GetCalcFactor(0).Factor;
    LAART = true;
}

void LoadPartFromDataSet(TPartClass& a, db::DataSet& ds, bool inSecondCurrency, bool netPrices)
{
    // With a closed dataset the article is not even reset: it keeps its earlier values, Loaded
    // included.
    if (!ds.Active())
        return;
    try {
        // Resetting before the first read means that an error midway leaves defaults in the
        // remaining members, not values of the previous article.
        a.Reset(*GetTorvelSettings().PriceGroups, inSecondCurrency, netPrices);
        a.GR = Text(ds, "GR");
        a.MatchCode = Text(ds, "MATCH0");
        a.BZK = Text(ds, "BZK");
        a.BZL = Text(ds, "BZL");
        a.EKEU = Float(ds, "EKEU");
        a.VKEU = Float(ds, "VKEU");
        a.MWST = Float(ds, "MWST");
        a.Memo = Lines(ds, "MEM");
        a.ARTN = Text(ds, "ARTN");
        a.EINH = Text(ds, "EINH");
        a.GRUP = Integer(ds, "GRUP");
        a.CalcFactor = DecodeFactor(Float(ds, "CFAC"));
        a.LAART = FieldOf(ds, "LAART")->AsBoolean();
        a.BSTN = Text(ds, "BSTN");
        a.EAN = Text(ds, "EAN");
        a.FLAGA = Integer(ds, "FLAGA");
        a.WEIGHT = SafeStrToFloat(Text(ds, "WEIGHT"));
        StrToPartVPE(Text(ds, "PACKUNIT"), a.PackUnit);
        a.FlagB1 = TestBit(Integer(ds, "FLAGB"), 1);
        LoadBlobDecompressed(ds, QStringLiteral("IMG"), a.Picture);
        // A kind outside the picture tables counts as no picture.
        const int kind = Integer(ds, "GCLASS");
        a.PictureKind = std::uint8_t(kind >= 0 && kind < PictureKindCount ? kind : 0);
        a.Coll1 = Lines(ds, "COLL1");
        a.StepPrices.LoadFromDataSet(ds);
        a.MiddEK = Float(ds, "MiddEK");
        // FieldOf raises for a missing field, which would end the filling here and leave Workers,
        // Intern, ID and Loaded unset.
        if (ds.FindField(QStringLiteral("MATRIX")))
            a.Matrix = Lines(ds, "MATRIX");
        for (int i = 0; i < 5; ++i)
            a.Workers[size_t(i)] = Text(ds, kWorkerFields[i]);
        a.Intern = Lines(ds, "INTERN");
        a.ID = Integer(ds, "ID");
        a.Loaded = true;
    } catch (const std::exception&) {
        // the filling ends here with what was set (ID and Loaded come last, so the caller sees it)
    }
}

QString WritePartToDataSet(const TPartClass& a, db::DataSet& ds, bool writePurchasePrice)
{
    SetText(ds, "MATCH0", a.MatchCode.trimmed());
    SetText(ds, "BZK", a.BZK);
    SetText(ds, "BZL", a.BZL);
    SetText(ds, "ARTN", a.ARTN);
    SetText(ds, "EINH", a.EINH);
    SetText(ds, "GR", a.GR);
    SetText(ds, "BSTN", a.BSTN);
    SetFloat(ds, "CFAC", EncodeFactor(a.CalcFactor));
    SetInteger(ds, "GRUP", a.GRUP);
    FieldOf(ds, "LAART")->SetAsBoolean(a.LAART);
    // Without the flag the record keeps whatever EKEU it has; MiddEK is written in either case.
    if (writePurchasePrice)
        SetFloat(ds, "EKEU", a.EKEU);
    SetFloat(ds, "MWST", a.MWST);
    SetFloat(ds, "VKEU", a.VKEU);
    SetFloat(ds, "MiddEK", a.MiddEK);
    SetLines(ds, "COLL1", a.Coll1);
    SetInteger(ds, "FLAGA", a.FLAGA);
    // The field is written as a whole, 2 being bit 1 alone: a stored 3 loads as FlagB1 true and
    // goes back as 2.
    SetInteger(ds, "FLAGB", a.FlagB1 ? 2 : 0);
    SetText(ds, "WEIGHT", FloatToStr(a.WEIGHT));
    SetText(ds, "PACKUNIT", PartVPEToStr(a.PackUnit));
    SetText(ds, "EAN", a.EAN);
    if (ds.FindField(QStringLiteral("MATRIX")))
        SetLines(ds, "MATRIX", a.Matrix);
    for (int i = 0; i < 5; ++i)
        SetText(ds, kWorkerFields[i], a.Workers[size_t(i)]);
    SetLines(ds, "INTERN", a.Intern);
    // A copy is saved, so nothing SaveToDataSet does to its object reaches the caller's article.
    TStepPrices tiers = a.StepPrices;
    tiers.SaveToDataSet(ds);
    SetLines(ds, "MEM", a.Memo);
    SetInteger(ds, "GCLASS", a.PictureKind);
    // Only the picture has its own error handling. It comes last, when the other fields are
    // already set, and its failure becomes the returned text instead of an exception.
    try {
        SaveStreamToBlobCompressed(ds, a.Picture, QStringLiteral("IMG"));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unbekannter Fehler");
    }
    return QString();
}
