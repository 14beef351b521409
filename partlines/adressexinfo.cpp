// Address extra data: typed items in streams, delivery address, calc hooks, payment names.
#include "partlines/adressexinfo.h"

#include "foundation/apperrors.h"
#include "foundation/blobfields.h"
#include "foundation/classregistry.h"
#include "foundation/strutils.h"
#include "foundation/currency.h"
#include "foundation/pricegroups.h"
#include "platform/db/dataset.h"
#include "platform/numfmt.h"
#include "platform/stream/collectionstream.h"

#include <QBuffer>

namespace {

// WriteStream and ReadStream both pass this class name and the property name below. Changing
// either one alters what is written and what is looked for, while data already stored still
// carries the old names.
const QString kRootClass = QStringLiteral("TAdressExInfoDatasWrapper");
const QString kProperty = QStringLiteral("AdressExInfoDatas");

// The other helpers turn their value into text and end up here. Nothing checks for a code that is
// already in the list, so adding it twice leaves two items. The overload follows the type of the
// argument, and a string literal would pick the bool one.
void AddItem(TAdressExInfoDatas& items, int code, const QString& text) { items.push_back({text, code}); }
void AddItem(TAdressExInfoDatas& items, int code, int value) { AddItem(items, code, QString::number(value)); }
void AddItem(TAdressExInfoDatas& items, int code, bool value) { AddItem(items, code, BoolToText(value)); }
// This has its own name because a double passed to AddItem would be ambiguous between the int and
// bool overloads.
void AddFloatItem(TAdressExInfoDatas& items, int code, double value) { AddItem(items, code, FloatToStr(value)); }
void AddItem(TAdressExInfoDatas& items, int code, const QStringList& lines) { AddItem(items, code, LinesToText(lines)); }

bool WriteItems(const TAdressExInfoDatas& items, QIODevice& stream)
{
    // The wrapper takes a pointer through which its ReadStream also changes the list, so the const
    // argument is copied first.
    TAdressExInfoDatas copy = items;
    const QByteArray bytes = TAdressExInfoDatasWrapper(&copy).WriteStream();
    // A short write counts as failure, and so does the -1 that QIODevice returns on an error.
    return stream.write(bytes) == bytes.size();
}

// The items of the stream from its position; none for a damaged stream.
TAdressExInfoDatas ReadItems(QIODevice& stream)
{
    TAdressExInfoDatas items;
    // The result can be ignored: ReadStream empties the list before decoding and fills it again
    // only after success. readAll takes the rest of the device, so nothing else may follow the
    // items in the same stream.
    TAdressExInfoDatasWrapper(&items).ReadStream(stream.readAll());
    return items;
}

int IntegerOf(const QString& text, int fallback) { return StrToIntDef(text, fallback); }

} // namespace

// ---- typed items ----------------------------------------------------------------------------------

QByteArray TAdressExInfoDatasWrapper::WriteStream() const
{
    std::vector<TStreamCollectionItem> items;
    items.reserve(AdressExInfoDatas->size());
    for (const TAdressExInfoData& d : *AdressExInfoDatas) {
        TStreamCollectionItem item;
        // Empty text and code 0 are not written as properties, but the item itself is, so the
        // number and order of items are kept. ReadStream relies on getting the same defaults back
        // for an absent property.
        if (!d.SimpleData.isEmpty())
            item.Properties.Add(QStringLiteral("SimpleData"), TStreamValue::String(d.SimpleData));
        if (d.DataType != 0)
            item.Properties.Add(QStringLiteral("DataType"), TStreamValue::Integer(d.DataType));
        items.push_back(std::move(item));
    }
    return WriteCollectionStream(kRootClass, kProperty, std::move(items));
}

bool TAdressExInfoDatasWrapper::ReadStream(const QByteArray& bytes)
{
    // Clearing comes before decoding so that a false result goes with an empty list and not with
    // the items of an earlier read.
    AdressExInfoDatas->clear();
    std::vector<TStreamCollectionItem> items;
    if (!ReadCollectionStream(bytes, kRootClass, kProperty,
                              {{"SimpleData", TItemPropertyKind::Text}, {"DataType", TItemPropertyKind::Integer}},
                              items))
        return false;
    AdressExInfoDatas->reserve(items.size());
    for (const TStreamCollectionItem& item : items)
        AdressExInfoDatas->push_back({item.Properties.Text(QStringLiteral("SimpleData")),
                                      std::int32_t(item.Properties.Integer(QStringLiteral("DataType")))});
    return true;
}

// ---- delivery address, expression ------------------------------------------------------------------

void TLieferAnschrift::Clear()
{
    *this = TLieferAnschrift();
}

// Packs the address into eleven positions: 0 to 7 are the first eight lines, 8 stays empty, 9 is
// Lines[9] and 10 is the flag. SetText reads the same positions, so a change of layout has to be
// made in both methods.
QString TLieferAnschrift::Text() const
{
    QStringList lines;
    for (int i = 0; i < 8; ++i)
        lines << Lines[size_t(i)];
    // Position 8 must stay empty here, because SetText lets a text in that position take
    // precedence over position 9.
    lines << QString() << Lines[9] << (Flag ? QStringLiteral("1") : QString());
    return LinesToText(lines);
}

void TLieferAnschrift::SetText(const QString& text)
{
    Clear();
    QStringList lines = TextToLines(text);
    // Padding to eleven entries makes the indexes 0 to 10 valid for short or empty text. The
    // missing lines then become empty and the flag false.
    while (lines.size() <= 10)
        lines << QString();
    for (int i = 0; i < 8; ++i)
        Lines[size_t(i)] = lines[i];
    // A country code at position 8 wins over the name at position 9. With "D" at position 8,
    // Lines[9] becomes "DEUTSCHLAND" whatever position 9 holds; with position 8 empty, position 9
    // is taken as it stands.
    Lines[9] = lines[8].isEmpty() ? lines[9] : CountryName(lines[8]);
    // The test is for any text at all, so "0" would set the flag as well. Text() writes an empty
    // entry for false.
    Flag = !lines[10].isEmpty();
}

bool TLieferAnschrift::IsComplete() const
{
    return !Lines[5].isEmpty() && !Lines[6].isEmpty() && !Lines[7].isEmpty() &&
           (!Lines[4].isEmpty() || !Lines[0].isEmpty());
}

QString TLieferAnschrift::CountryName(const QString& code)
{
    static const struct {
        const char* names;
        const char* country;
    } kCountries[] = {
        {"DE,DE-,D,D-", "DEUTSCHLAND"},  {"AT,AT-,A-,A", "ÖSTERREICH"}, {"CH,CH-", "SCHWEIZ"},
        {"IT-,IT,I-,I", "ITALIEN"},      {"LU,LU-", "LUXEMBURG"},       {"LI,LI-", "LIECHTENSTEIN"},
    };
    // The code must equal one list entry exactly, including case and hyphen: "A-" gives
    // "ÖSTERREICH", while "a-" or "FR" comes back unchanged. The country names need fromUtf8 for
    // the umlaut.
    for (const auto& c : kCountries)
        if (QString::fromLatin1(c.names).split(QLatin1Char(',')).contains(code))
            return QString::fromUtf8(c.country);
    return code;
}

QString TMathExpression::Text() const
{
    // The position of a line decides its field, so none of the four may contain a line break: one
    // inside Source would move the later fields down by one when SetText reads the text back.
    return QStringList{Source.trimmed(), Dest.trimmed(), DestFormatA.trimmed(), DestFormatB.trimmed()}.join(
        QStringLiteral("\r\n"));
}

void TMathExpression::SetText(const QString& text)
{
    Clear();
    QStringList lines = TextToLines(text);
    // Missing lines are filled up as empty fields, and lines after the fourth are ignored.
    while (lines.size() < 4)
        lines << QString();
    Source = lines[0];
    Dest = lines[1];
    DestFormatA = lines[2];
    DestFormatB = lines[3];
}

// ---- hook classes -----------------------------------------------------------------------------------

std::unique_ptr<TCustomExtraCalcProvider> CreateExtraCalcProvider()
{
    // The provider is looked up by name, so a class registered as TExtraCalcProvider takes the
    // place of the base class without this code knowing it. The lookup happens for each
    // TAdressExInfo constructed, so a later registration affects just the objects made after it.
    const TClass cls = FindClass(QStringLiteral("TExtraCalcProvider"));
    if (InheritsClass(cls, &TCustomExtraCalcProvider::staticMetaObject))
        if (auto* made = qobject_cast<TCustomExtraCalcProvider*>(cls->newInstance()))
            return std::unique_ptr<TCustomExtraCalcProvider>(made);
    // Reached when no suitable class is found or no instance could be created. The result is
    // therefore not null, which TAdressExInfo relies on when it uses its provider unchecked.
    return std::make_unique<TCustomExtraCalcProvider>();
}

void RegisterAdressExInfoClasses()
{
    // The initializer of the static runs on the first call, so repeated calls do not register the
    // classes again.
    static const bool once = [] {
        RegisterClass<TCustomExtraCalcProvider>();
        RegisterClass<TFTorvelMathFunction>();
        return true;
    }();
    (void)once;
}

// Twelve names at positions 0 to 11; 11 is also the highest index applyItem accepts for item 24.
// The reference stays valid because the list is static.
const QStringList& PaymentConditionNames()
{
    static const QStringList names = {
        QStringLiteral("-"), QStringLiteral("Überweisung"), QStringLiteral("Bankeinzug"), QStringLiteral("Bar"),
        QStringLiteral("keine Zahlung"), QStringLiteral("storniert"), QStringLiteral("Gutschrift"),
        QStringLiteral("Vorkasse/Einzug"), QStringLiteral("Vorkasse/Überweisung"), QStringLiteral("Nachnahme"),
        QStringLiteral("Bar/Kreditkarte"), QStringLiteral("Standardtext"),
    };
    return names;
}

// ---- address extra data ----------------------------------------------------------------------------

TAdressExInfo::TAdressExInfo() : extraCalcProvider_(CreateExtraCalcProvider())
{
    // Clear uses the provider, so the initializer list has to create it first.
    Clear();
}

TAdressExInfo::~TAdressExInfo() = default;

// A new field has to be added here and in Clear or ClearOrderpart, and, if it is to be stored, in
// SaveToStream and applyItem under the same code. Items is not copied, since it is the list for
// the stream and not the data itself.
void TAdressExInfo::Assign(const TAdressExInfo& s)
{
    Lieferanschrift = s.Lieferanschrift;
    SkontoProz = s.SkontoProz;
    SkontoDay = s.SkontoDay;
    ZZDays = s.ZZDays;
    Default_Worker = s.Default_Worker;
    SuperLayoutname = s.SuperLayoutname;
    Vertreter = s.Vertreter;
    VertreterID = s.VertreterID;
    Vertreter_DirectProvsion = s.Vertreter_DirectProvsion;
    Vertreter_Print = s.Vertreter_Print;
    Vertreter_Provision = s.Vertreter_Provision;
    Vertreter_Provision_IsClose = s.Vertreter_Provision_IsClose;
    ProvisionsPayInfo = s.ProvisionsPayInfo;
    PartsDiscount = s.PartsDiscount;
    ProvisionsInfo = s.ProvisionsInfo;
    CurrentGewinn = s.CurrentGewinn;
    AdressExInfoCareOfAdress = s.AdressExInfoCareOfAdress;
    ZConditionIndex = s.ZConditionIndex;
    FirstDoc = s.FirstDoc;
    EndDoc = s.EndDoc;
    FirstDoc_SuperLayoutName = s.FirstDoc_SuperLayoutName;
    EndDoc_SuperLayoutName = s.EndDoc_SuperLayoutName;
    Expression = s.Expression;
    CurrencyInfo_2EURO = s.CurrencyInfo_2EURO;
    // The contents are copied and not the pointer, so both objects keep their own provider.
    extraCalcProvider_->Assign(s.ExtraCalcProvider());
    Warnings = s.Warnings;
    CryptedData = s.CryptedData;
    Auto0Tax = s.Auto0Tax;
    AdressBookKonto = s.AdressBookKonto;
    LongTextMacro = s.LongTextMacro;
    LUID = s.LUID;
    LINKUID = s.LINKUID;
}

void TAdressExInfo::Clear()
{
    Items.clear();
    Lieferanschrift.Clear();
    SkontoProz = 0;
    SkontoDay = 0;
    ZZDays = 0;
    Default_Worker.clear();
    SuperLayoutname.clear();
    Vertreter.clear();
    VertreterID = 0;
    ProvisionsPayInfo.clear();
    PartsDiscount.clear();
    AdressExInfoCareOfAdress = TAdressExInfoCareOfAdress();
    // -1 stands for no condition, because 0 is a valid index.
    ZConditionIndex = -1;
    Warnings.clear();
    CryptedData.clear();
    LongTextMacro.clear();
    extraCalcProvider_->Clear();
    ClearOrderpart(true);
}

// Resets the values of a single order and leaves the address data, such as SkontoProz or
// Lieferanschrift, alone. With false the four document fields survive too; Clear passes true.
void TAdressExInfo::ClearOrderpart(bool clearDocuments)
{
    CurrentGewinn = 0;
    Vertreter_DirectProvsion = 0;
    Vertreter_Provision = 0;
    Vertreter_Print = true;
    Vertreter_Provision_IsClose = false;
    ProvisionsInfo.clear();
    LUID.clear();
    LINKUID.clear();
    Expression.Clear();
    Auto0Tax = false;
    AdressBookKonto = 0;
    // The factor is taken from the currency setup at this moment. Item 110 of a stream replaces it
    // when LoadFromStream runs after the clearing.
    CurrencyInfo_2EURO = KVCurrencySetup().AlterCurrency.Factor;
    if (clearDocuments) {
        FirstDoc.clear();
        EndDoc.clear();
        FirstDoc_SuperLayoutName.clear();
        EndDoc_SuperLayoutName.clear();
    }
}

void TAdressExInfo::SaveToStream(QIODevice& stream, bool clearFirst)
{
    try {
        // With false, items a subclass has already added stay in front of those below, as
        // TAdressExInfo2 needs. A caller passing false must empty the list itself, or the items of
        // an earlier load or save are written again.
        if (clearFirst)
            Items.clear();
        TAdressExInfoDatas& d = Items;
        AddItem(d, 1, Lieferanschrift.Text());
        AddFloatItem(d, 2, SkontoProz);
        // The code ties a value to its field, not the position in the list: 4 is SkontoDay and 3
        // is ZZDays, just as in applyItem. A code in use must not be given to another field, as
        // stored data would then load into the wrong one.
        AddItem(d, 4, SkontoDay);
        AddItem(d, 3, ZZDays);
        AddItem(d, 5, Default_Worker);
        AddItem(d, 6, Vertreter);
        AddItem(d, 12, VertreterID);
        AddItem(d, 8, PartsDiscount);
        AddItem(d, 20, ProvisionsInfo);
        AddItem(d, 271, FirstDoc_SuperLayoutName);
        AddItem(d, 272, EndDoc_SuperLayoutName);
        AddItem(d, 27, FirstDoc);
        AddItem(d, 270, EndDoc);
        AddFloatItem(d, 9, CurrentGewinn);
        AddFloatItem(d, 14, Vertreter_DirectProvsion);
        AddFloatItem(d, 16, Vertreter_Provision);
        AddItem(d, 15, Vertreter_Print);
        AddItem(d, 17, Vertreter_Provision_IsClose);
        AddItem(d, 18, AdressExInfoCareOfAdress.Name);
        AddItem(d, 19, AdressExInfoCareOfAdress.ID);
        AddItem(d, 21, ProvisionsPayInfo);
        AddItem(d, 24, ZConditionIndex);
        AddItem(d, 28, Expression.Text());
        AddItem(d, 30, SuperLayoutname);
        AddFloatItem(d, 110, CurrencyInfo_2EURO);
        AddItem(d, 120, ExtraCalcProvider().Text);
        AddItem(d, 140, Warnings);
        AddItem(d, 141, CryptedData);
        AddItem(d, 145, Auto0Tax);
        AddItem(d, 146, AdressBookKonto);
        AddItem(d, 142, LongTextMacro);
        AddItem(d, 150, LUID);
        AddItem(d, 152, LINKUID);
        writeItems(stream);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
}

void TAdressExInfo::writeItems(QIODevice& stream)
{
    WriteItems(Items, stream);
}

void TAdressExInfo::readItems(QIODevice& stream)
{
    Items = ReadItems(stream);
}

void TAdressExInfo::LoadFromStream(QIODevice& stream)
{
    // Clearing first gives fields without an item in the stream their defaults instead of the
    // values of the previous address.
    Clear();
    try {
        readItems(stream);
        // Items are applied in stream order, so for a repeated code the last one wins. The list is
        // kept afterwards, and TAdressExInfo2 searches it for its own item.
        for (const TAdressExInfoData& item : Items)
            applyItem(item);
    } catch (const std::exception&) {
        // damaged address data of the suite: what could be read is used, the rest stays empty; this program never writes it back
    }
}

void TAdressExInfo::applyItem(const TAdressExInfoData& item)
{
    const QString& v = item.SimpleData;
    switch (item.DataType) {
    case 1: Lieferanschrift.SetText(v); break;
    case 2: SkontoProz = SafeStrToFloat(v); break;
    case 4: SkontoDay = IntegerOf(v, 0); break;
    case 3: ZZDays = IntegerOf(v, 0); break;
    case 5: Default_Worker = v; break;
    case 6: Vertreter = v; break;
    case 12: VertreterID = IntegerOf(v, 0); break;
    case 8: PartsDiscount = TextToLines(v); break;
    case 20: ProvisionsInfo = TextToLines(v); break;
    case 271: FirstDoc_SuperLayoutName = v; break;
    case 272: EndDoc_SuperLayoutName = v; break;
    case 27: FirstDoc = v; break;
    case 270: EndDoc = v; break;
    case 9: CurrentGewinn = SafeStrToFloat(v); break;
    case 14: Vertreter_DirectProvsion = SafeStrToFloat(v); break;
    case 16: Vertreter_Provision = SafeStrToFloat(v); break;
    // The fallback is 1, so an unreadable text leaves printing on, matching the default in
    // ClearOrderpart. Item 17 falls back to 0 for the same reason.
    case 15: Vertreter_Print = IntegerOf(v, 1) != 0; break;
    case 17: Vertreter_Provision_IsClose = IntegerOf(v, 0) != 0; break;
    case 18: AdressExInfoCareOfAdress.Name = v; break;
    case 19: AdressExInfoCareOfAdress.ID = IntegerOf(v, 0); break;
    case 21: ProvisionsPayInfo = v; break;
    case 24: {
        // A text that is no number names no condition either.
        const int index = IntegerOf(v, -1);
        // Accepts 0 to 3 and 7 to 11 and turns the rest into -1: 2 stays 2 and 8 stays 8, while 5
        // and 12 become -1.
        ZConditionIndex = (index >= 0 && index <= 3) || (index >= 7 && index <= 11) ? index : -1;
        break;
    }
    case 28: Expression.SetText(v); break;
    case 30: SuperLayoutname = v; break;
    case 110: CurrencyInfo_2EURO = SafeStrToFloat(v); break;
    case 120: extraCalcProvider_->Text = v; break;
    case 140: Warnings = v; break;
    case 141: CryptedData = v; break;
    case 145: Auto0Tax = v == QLatin1String("1"); break;
    case 146: AdressBookKonto = IntegerOf(v, 0); break;
    case 142: LongTextMacro = v; break;
    case 150: LUID = v; break;
    case 152: LINKUID = v; break;
    // Unknown codes are passed over without an error. Item 100 of TAdressExInfo2 also ends here
    // when the base class loads.
    default: break;
    }
}

// ---- with extra lines ------------------------------------------------------------------------------

void TAdressExInfo2::Assign(const TAdressExInfo& source)
{
    TAdressExInfo::Assign(source);
    // The source may be a plain TAdressExInfo, which has no extra lines; MoreData then keeps its
    // present value.
    if (const auto* s = dynamic_cast<const TAdressExInfo2*>(&source))
        MoreData = s->MoreData;
}

void TAdressExInfo2::Clear()
{
    TAdressExInfo::Clear();
    MoreData.clear();
}

void TAdressExInfo2::SaveToStream(QIODevice& stream, bool)
{
    // The list is emptied here whatever the caller's flag says. Item 100 goes in next, and the
    // base class is called with false because true would remove it again.
    Items.clear();
    AddItem(Items, 100, MoreData);
    TAdressExInfo::SaveToStream(stream, false);
}

void TAdressExInfo2::LoadFromStream(QIODevice& stream)
{
    TAdressExInfo::LoadFromStream(stream);
    MoreData.clear();
    // The base class skips item 100 but leaves it in Items, so this search has to come after its
    // load. The first match is used; without one MoreData stays empty.
    for (const TAdressExInfoData& item : Items)
        if (item.DataType == 100) {
            MoreData = TextToLines(item.SimpleData);
            break;
        }
}

void LoadAdressExInfo(db::DataSet& dataSet, TAdressExInfo& info)
{
    try {
        // Done before the blob is read, so that an empty field or a failing read leaves defaults
        // and not the data of the previous record.
        info.Clear();
        QByteArray bytes;
        LoadBlobDecompressed(dataSet, QStringLiteral("EXTB"), bytes);
        if (bytes.isEmpty())
            return;
        // The buffer works directly on bytes, which is declared before it and so outlives it.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        info.LoadFromStream(buffer);
    } catch (const std::exception&) {
        // damaged address data of the suite: what could be read is used, the rest stays empty; this program never writes it back
    }
}

// ---- commission settings ---------------------------------------------------------------------------

void TProvisionsAdressInfo::Assign(const TProvisionsAdressInfo& s)
{
    // Items is left out, as SaveToStream builds it from the fields.
    ProvisionsMethode = s.ProvisionsMethode;
    VorsteuerIndex = s.VorsteuerIndex;
    Adress_ID = s.Adress_ID;
    Provision = s.Provision;
    ExtraNumber = s.ExtraNumber;
    ExtraFlag = s.ExtraFlag;
    ExtraText = s.ExtraText;
}

void TProvisionsAdressInfo::Clear()
{
    Items.clear();
    ProvisionsMethode = TProvisionsMethode::prvm_inactiv;
    VorsteuerIndex = TSteuerIndex::st_none;
    Adress_ID = 0;
    Provision = 0;
}

void TProvisionsAdressInfo::SaveToStream(QIODevice& stream, bool clearFirst)
{
    try {
        if (clearFirst)
            Items.clear();
        // Both enums are stored as their numbers, so inserting or reordering enumerators would
        // change the meaning of stored data.
        AddItem(Items, 100, int(ProvisionsMethode));
        AddItem(Items, 101, int(VorsteuerIndex));
        AddItem(Items, 102, Adress_ID);
        AddFloatItem(Items, 103, Provision);
        WriteItems(Items, stream);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
}

void TProvisionsAdressInfo::LoadFromStream(QIODevice& stream)
{
    Clear();
    try {
        Items = ReadItems(stream);
        for (const TAdressExInfoData& item : Items) {
            // An unreadable text becomes -1, which fails both range checks below and so leads to
            // the default of the enum.
            const int n = IntegerOf(item.SimpleData, -1);
            switch (item.DataType) {
            case 100:
                // The bounds are checked before the cast, so a number above prvm_fix gives
                // prvm_inactiv. An enumerator added after prvm_fix would be rejected until this
                // limit is moved.
                ProvisionsMethode = n >= 0 && n <= int(TProvisionsMethode::prvm_fix) ? TProvisionsMethode(n)
                                                                                     : TProvisionsMethode::prvm_inactiv;
                break;
            case 101:
                VorsteuerIndex = n >= 0 && n <= int(TSteuerIndex::st_none) ? TSteuerIndex(n) : TSteuerIndex::st_none;
                break;
            // Converted again with fallback 0, because n would turn an unreadable ID into -1
            // instead of the 0 that Clear sets.
            case 102: Adress_ID = IntegerOf(item.SimpleData, 0); break;
            case 103: Provision = SafeStrToFloat(item.SimpleData); break;
            default: break;
            }
        }
    } catch (const std::exception&) {
        // damaged commission data of the suite: what could be read is used, the rest stays at its defaults; this program never writes it back
    }
}
