// Loading the firm-wide settings rows at once into their values, with defaults.
#include "foundation/settings.h"

#include "foundation/adressextrasetup.h"
#include "foundation/adressexobject.h"
#include "foundation/autoactions.h"
#include "foundation/apperrors.h"
#include "foundation/blobfields.h"
#include "foundation/bookingaccounts.h"
#include "foundation/htmlblock.h"
#include "foundation/infofields.h"
#include "foundation/messagebox.h"
#include "foundation/strutils.h"
#include "foundation/chargelines.h"
#include "foundation/currency.h"
#include "foundation/drawingsetup.h"
#include "foundation/pricegroups.h"
#include "foundation/quantityformat.h"
#include "platform/db/dataset.h"
#include "platform/formatsettings.h"
#include "platform/numfmt.h"
#include "platform/textcodec.h"

#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <functional>
#include <limits>
#include <variant>

namespace {

// Copy of the last identifier given to SetDataIdent, so that GlobalDataIdent can answer without a
// TSettings object.
QString g_dataIdent;
// Emptied by resetValues(true) and filled by finishLoad; ArticleFieldCaptionGlobals hands it out
// by reference, so callers can also write to it.
std::array<QString, 3> g_articleCaptions;
int g_row4521 = 1;

// The entry that DocumentKinds starts with: the defaults have it in front, and the load puts it
// before the lines of row 202 when their first line does not begin with it.
const QString kNichtAendern = QStringLiteral("Nicht ändern");

// The settings rows of one load, read at once in the order of the index "Ident";
// of rows with the same Ident the first counts.
class TSettingsSnapshot : public TSettingsRows {
public:
    // Copies the whole table once, so the many lookups of a load go to a hash and not to the
    // table. Rows whose Ident is not a whole number are skipped. The table must already be open,
    // unfiltered and sorted by Ident, which PrepareTable sees to.
    explicit TSettingsSnapshot(db::DataSet& table)
    {
        db::Field* ident = table.FieldByName(QStringLiteral("Ident"));
        db::Field* text = table.FieldByName(QStringLiteral("StringItem"));
        db::Field* memo = table.FieldByName(QStringLiteral("MemoItem"));
        table.DisableControls();
        // The destructor switches the controls on again even when reading a row throws. The fields
        // are looked up before DisableControls, so a failing lookup leaves nothing switched off.
        struct Enable {
            db::DataSet& t;
            ~Enable() { t.EnableControls(); }
        } enable{table};
        rows_.reserve(table.RecordCount());
        for (table.First(); !table.Eof(); table.Next()) {
            int id = 0;
            if (!TryStrToInt(ident->AsString(), id) || rows_.contains(id))
                continue;
            rows_.insert(id, Row{text->AsString(), memo->AsBytes()});
        }
    }

    // The memo is kept as stored and goes through InflateOrStored at each request, so only rows
    // that are asked for cost that work. For a missing row both output arguments stay as they
    // were, and callers rely on this to keep defaults.
    bool FindRowBytes(int ident, QString& stringItem, QByteArray& memoItem) override
    {
        const auto it = rows_.constFind(ident);
        if (it == rows_.constEnd())
            return false;
        stringItem = it->text;
        memoItem = InflateOrStored(it->memo);
        return true;
    }

    bool FindRow(int ident, QString& stringItem, QString& memoItem) override
    {
        QByteArray bytes;
        if (!FindRowBytes(ident, stringItem, bytes))
            return false;
        memoItem = DecodeText(bytes);
        return true;
    }

    // The snapshot is a copy without a way back to the table, so writing is refused with an error
    // instead of being lost silently.
    void PostRow(int, const QString&, const QString*) override
    {
        throw db::DbError(db::ErrorKind::WrongState, QStringLiteral("Die Einstellungen werden nur gelesen."));
    }

private:
    struct Row {
        QString text;
        QByteArray memo;
    };
    QHash<int, Row> rows_;
};

// Decimal numbers of the settings: "." and "," both as decimal separator.
double SettingFloat(const QString& text)
{
    // Both signs become the decimal separator of the global format, so "12.5" and "12,5" give the
    // same number. There is no thousands separator: "1.234,5" would end up with two decimal
    // separators.
    QString t = text.trimmed();
    const QChar sep = GlobalFormat().decimalSeparator;
    t.replace(QLatin1Char('.'), sep);
    t.replace(QLatin1Char(','), sep);
    return SafeStrToFloat(t);
}

// ---- the single values, in the order of the load

enum class Kind { Int, Int16, Byte, BoolIs1, TextIs1, Text, TextTrim, Float, Date, Special };

using Target = std::variant<std::monostate, int TSettings::*, std::int16_t TSettings::*, std::uint8_t TSettings::*,
                            bool TSettings::*, QString TSettings::*, double TSettings::*>;

// One row that fills one member. The two fallbacks differ: row 5000 gives 10 when it is missing
// (def) but 0 when its text is no number (fail). The kind must fit the type of the target, because
// text kinds pass the number 0 and number kinds pass an empty text to Assign.
struct SingleValue {
    int row;
    Kind kind;
    Target target;
    double def = 0;            // default when the row is missing
    double fail = 0;           // value when it does not convert
    QString defText = QString();
    int lo = std::numeric_limits<int>::min();   // a number outside gives the default
    int hi = std::numeric_limits<int>::max();
};

// The load goes through this table from top to bottom, and resetValues takes the defaults from it.
// An entry of Kind::Special has no target: its row needs a case of its own in the switch of
// loadRows, and its default has to be set in resetValues. A new plain value needs only a line
// here, unless something outside TSettings must be told of it.
const std::vector<SingleValue>& SingleValues()
{
    using S = TSettings;
    static const std::vector<SingleValue> values = {
        {8201, Kind::Text, &S::Row8201},
        {8202, Kind::Text, &S::Row8202},
        {8203, Kind::Text, &S::Row8203},
        {16000, Kind::Text, &S::Row16000},
        {904, Kind::Int, &S::Row904},
        {903, Kind::Int, &S::Row903},
        {10000, Kind::Byte, &S::Row10000},
        {12000, Kind::Byte, &S::PurchasePriceMode, 2, 2},
        {12010, Kind::Int, &S::Row12010},
        {12011, Kind::Special, {}},
        {12013, Kind::Int, &S::Row12013, 2, 2},
        {212, Kind::TextTrim, &S::ArticleNumberTemplate},
        {12014, Kind::Int, &S::Row12014, 2, 2},
        {213, Kind::Int, &S::Row213},
        {51003, Kind::Text, &S::Row51003},
        {51004, Kind::Int, &S::Row51004, -1, -1},
        {51008, Kind::Int, &S::Row51008},
        {51009, Kind::Int, &S::Row51009},
        {4521, Kind::Int, &S::Row4521, 1, 1},
        {51000, Kind::Text, &S::Row51000},
        {51002, Kind::Text, &S::Row51002},
        {51001, Kind::Text, &S::Row51001},
        {214, Kind::Int, &S::Row214, 1, 1},
        {9214, Kind::Int, &S::Row9214, 1, 1},
        {9215, Kind::Int, &S::QuantityFormat, 0, 0},
        {218, Kind::Int, &S::Row218},
        {215, Kind::Int, &S::Row215},
        {216, Kind::Byte, &S::NoCurrencyText},
        {301, Kind::TextIs1, &S::Row301, 1},
        {302, Kind::Int, &S::Row302, 1, 1},
        {666, Kind::Special, {}},
        {13031, Kind::Int, &S::Row13031, 3, 3, QString(), 0, 3},
        {13030, Kind::Special, {}},
        {15004, Kind::Text, &S::Row15004},
        {15000, Kind::Int, &S::Row15000},
        {15001, Kind::Special, {}},
        {16009, Kind::Special, {}},
        {16012, Kind::Special, {}},
        {23001, Kind::Int, &S::Row23001, 1, 0},
        {23002, Kind::Int, &S::Row23002},
        {23003, Kind::Int, &S::Row23003},
        {250, Kind::Int, &S::Row250},
        {76, Kind::Int, &S::Row76, 1, 1},
        {202, Kind::Special, {}},
        {201, Kind::Special, {}},
        {951, Kind::BoolIs1, &S::DefaultTaxRateSwitch, 1, 1},
        {4000, Kind::BoolIs1, &S::Row4000},
        {1400, Kind::Int, &S::Row1400},
        {1401, Kind::Int, &S::Row1401, 1, 1},
        {1402, Kind::Int, &S::Row1402, 1, 1},
        {16003, Kind::Int, &S::Row16003, 0, 0, QString(), 0, 2},
        {5024, Kind::Date, &S::Row5024},
        {4999, Kind::Int16, &S::Row4999},
        {5000, Kind::Int16, &S::Row5000, 10},
        {4998, Kind::Int16, &S::Row4998, 30, 30},
        {4997, Kind::Text, &S::Row4997, 0, 0, QStringLiteral("Erinnerung an den Zahlungsstatus")},
        {4996, Kind::Int16, &S::Row4996},
        {5001, Kind::Int16, &S::Row5001, 30},
        {5002, Kind::Int16, &S::Row5002, 50},
        {5023, Kind::Byte, &S::Row5023, 1},
        {5021, Kind::Float, &S::Row5021, 20.0},
        {5022, Kind::Byte, &S::Row5022},
        {5025, Kind::Byte, &S::Row5025},
        {5026, Kind::Byte, &S::Row5026},
        {5022, Kind::Byte, &S::Row5022},
    };
    return values;
}

// The numbers from 4996 to 5026 form one block that resetReminders puts back to its defaults; row
// 4000, listed close to them, is not part of it.
bool IsReminderRow(int row) { return row >= 4996 && row <= 5026; }

// Sets the target to a number (integers, Booleans, floats) or a text.
void Assign(TSettings& s, const SingleValue& v, double number, const QString& text)
{
    // The type of the member chooses the branch at compile time; an empty target (monostate) does
    // nothing. Numbers travel as double, which holds every 32-bit integer exactly.
    std::visit([&](auto member) {
        using M = decltype(member);
        if constexpr (std::is_same_v<M, std::monostate>) {
        } else if constexpr (std::is_same_v<M, QString TSettings::*>) {
            s.*member = text;
        } else if constexpr (std::is_same_v<M, bool TSettings::*>) {
            s.*member = number != 0;
        } else if constexpr (std::is_same_v<M, double TSettings::*>) {
            s.*member = number;
        } else {
            using T = std::remove_reference_t<decltype(s.*member)>;
            // The cast does not check the range, and a double beyond the range of the target type
            // would be undefined behaviour. ReadSingle therefore has to limit integers before it
            // calls Assign.
            s.*member = T(number);
        }
    }, v.target);
}

void SetDefault(TSettings& s, const SingleValue& v)
{
    // Special rows have no target here; resetValues sets their members after its loop over the
    // table.
    if (v.kind != Kind::Special)
        Assign(s, v, v.def, v.defText);
}

// The value of a present row.
void ReadSingle(TSettings& s, const SingleValue& v, const QString& text)
{
    // Text, float and date kinds return from the switch at once; the integer kinds and BoolIs1
    // leave it and share the conversion and range check below.
    switch (v.kind) {
    case Kind::Special:
        return;
    case Kind::Text:
        Assign(s, v, 0, text);
        return;
    case Kind::TextTrim:
        Assign(s, v, 0, text.trimmed());
        return;
    case Kind::TextIs1:
        // Compares the exact text without trimming: "1" sets the value, while " 1" or "01" gives
        // 0.
        Assign(s, v, text == QLatin1String("1") ? 1 : 0, QString());
        return;
    case Kind::Float:
        Assign(s, v, SettingFloat(text), QString());
        return;
    case Kind::Date: {
        TDateTime d = 0;
        // A text that is no date gives 0 and does not use the fail value of the entry.
        Assign(s, v, TryStrToDate(text.trimmed(), d) ? d : 0, QString());
        return;
    }
    default:
        break;
    }
    // Read with 64 bits so that a number too large for the target is recognised as such and not
    // cut off on the way.
    qint64 n = 0;
    if (!TryStrToInt64(text, n)) {
        Assign(s, v, v.fail, QString());
        return;
    }
    qint64 lo = v.lo, hi = v.hi;
    // The range of the entry is narrowed to what the target type holds. Row 5000 with "40000" is
    // above 32767, has no range of its own and so gives its fail value 0; row 13031 with "7" is
    // outside its own range 0 to 3 and gives its default 3.
    if (v.kind == Kind::Int16) {
        lo = std::max<qint64>(lo, -32768);
        hi = std::min<qint64>(hi, 32767);
    } else if (v.kind == Kind::Byte) {
        lo = std::max<qint64>(lo, 0);
        hi = std::min<qint64>(hi, 255);
    } else if (v.kind == Kind::Int) {
        lo = std::max<qint64>(lo, std::numeric_limits<int>::min());
        hi = std::min<qint64>(hi, std::numeric_limits<int>::max());
    }
    if (n < lo || n > hi) {
        // a range the row allows gives its default, a number beyond the type does not convert
        const bool typeRange = (v.lo == std::numeric_limits<int>::min() && v.hi == std::numeric_limits<int>::max());
        Assign(s, v, typeRange ? v.fail : v.def, QString());
        return;
    }
    // For BoolIs1 only the number 1 is true. Row 951 is therefore false for "0" and "2", but true
    // when it is missing or unreadable, since both of its fallbacks are 1.
    Assign(s, v, v.kind == Kind::BoolIs1 ? (n == 1 ? 1 : 0) : double(n), QString());
}

// Memo lines of a row; false (lines untouched) when the row is missing.
bool RowLines(TSettingsRows& rows, int row, QStringList& lines)
{
    QString s, memo;
    if (!rows.FindRow(row, s, memo))
        return false;
    lines = TextToLines(memo);
    return true;
}

// Fetches the StringItem only. For a missing row the text keeps its old content, so a caller that
// reuses one variable must look at the result first.
bool RowText(TSettingsRows& rows, int row, QString& text)
{
    QString memo;
    return rows.FindRow(row, text, memo);
}

// Only lengthens: a list that already has the count or more stays unchanged. It lets callers read
// fixed positions without checking the size.
void PadLines(QStringList& lines, int count)
{
    while (lines.size() < count)
        lines << QString();
}

QStringList DefaultDocumentKinds()
{
    return {kNichtAendern, QStringLiteral("LIEFERSCHEIN"), QStringLiteral("AUFTRAGSBESTÄTIGUNG")};
}

QStringList DefaultDiscountTexts()
{
    const QString a = QStringLiteral("bei Zahlung bis zum ");
    const QString b = QStringLiteral(" erhalten Sie 3% Skonto, das entspricht: ");
    return {a, b, a, b, QStringLiteral("5")};
}

QStringList DefaultPaymentTexts()
{
    const QString a = QStringLiteral("Der Betrag ist bis zum ");
    const QString b = QStringLiteral(" zu bezahlen.");
    return {a, b, a, b, QStringLiteral("14")};
}

QStringList DefaultPriorities()
{
    return {QStringLiteral("Normal"), QStringLiteral("Wichtig"), QStringLiteral("Sehr Wichtig")};
}

// The position in the array is the caption index of kTotalsRows and kAltTotalsRows, so the order
// must agree with both. The two variants differ only in the third text, where the colon stands
// after "+Steuer" or at the end.
std::array<QString, 8> DefaultTotals(bool loaded)
{
    return {QStringLiteral("Warenwert:"), QStringLiteral("Zwischensumme:"),
            loaded ? QStringLiteral("+Steuer [ST1]%:") : QStringLiteral("+Steuer: [ST1]%"),
            QStringLiteral("Rechnungsbetrag:"), QStringLiteral("Warenwert:"), QStringLiteral("Zwischensumme:"),
            QStringLiteral("enthaltene Steuer [ST1]%:"), QStringLiteral("Rechnungsbetrag:")};
}

std::array<QString, 5> DefaultHeaderCaptions()
{
    return {QStringLiteral("Nr:"), QStringLiteral("Datum "), QStringLiteral("Kundennummer "),
            QStringLiteral("Auftrag "), QStringLiteral("vom ")};
}

// A caption row: a non-empty StringItem is kind 1 (and the main text), memo lines
// 1 to 12 are kinds 2 to 13.
void ReadCaptionRow(TSettingsRows& rows, int row, int caption, TTotalsCaptions& captions, QString* mainText)
{
    QString s, memo;
    if (!rows.FindRow(row, s, memo))
        return;
    // An empty StringItem keeps the caption that is already there, which is the default or, for
    // the second currency, the text copied from the main currency.
    if (!s.isEmpty()) {
        captions[0][size_t(caption)] = s;
        if (mainText)
            *mainText = s;
    }
    const QStringList lines = TextToLines(memo);
    for (int k = 1; k < 13 && k - 1 < lines.size(); ++k)
        captions[size_t(k)][size_t(caption)] = lines[k - 1];
}

// Row numbers by caption index: the third entry, 21003, fills column 2 of each caption kind. The
// second table has the same order for the second currency.
const int kTotalsRows[8] = {21002, 29002, 21003, 21004, 21005, 29005, 21006, 21007};
const int kAltTotalsRows[8] = {20004, 29004, 20005, 20006, 20007, 29007, 20008, 20009};

// Keeps the unit-price decimals mode of the currency setup at 0 during a load.
class PriceDecimalsGuard {
public:
    // Remembers the mode and sets it to 0. The destructor writes the remembered mode back on every
    // way out, so restore may also be called earlier; a second call just writes the same value
    // again.
    PriceDecimalsGuard() : saved_(CurrencyGlobals().PriceDecimalsMode) { CurrencyGlobals().PriceDecimalsMode = 0; }
    ~PriceDecimalsGuard() { restore(); }
    void restore() { CurrencyGlobals().PriceDecimalsMode = saved_; }
private:
    int saved_;
};

} // namespace

// ---------------------------------------------------------------------------

QString GlobalDataIdent() { return g_dataIdent; }
std::array<QString, 3>& ArticleFieldCaptionGlobals() { return g_articleCaptions; }

// ---------------------------------------------------------------------------

TUpperLowerPartField::CharCase TUpperLowerPartField::GetCharCase(int mode)
{
    // Modes other than 1 and 2 count as Normal.
    switch (mode) {
    case 1: return CharCase::Upper;
    case 2: return CharCase::Lower;
    default: return CharCase::Normal;
    }
}

QStringList TUpperLowerPartField::CaseCaptions()
{
    // The position of a caption is the mode number that GetCharCase understands: 0 ignore, 1 upper
    // case, 2 lower case.
    return {QStringLiteral("Ignorieren"), QStringLiteral("Großschreibung"), QStringLiteral("Kleinschreibung")};
}

void TUpperLowerPartField::LoadFromText(const QString& text)
{
    // Filling up to four characters makes the accesses t[0] to t[3] valid for short or empty
    // texts. "12" gives the modes 1, 2 and 0 with the flag off; a character other than 0, 1 or 2
    // counts as mode 0.
    const QString t = text.leftJustified(4, QLatin1Char(' '));
    auto mode = [&](int i) -> std::uint8_t {
        const char16_t c = t[i].unicode();
        return c >= u'0' && c <= u'2' ? std::uint8_t(c - u'0') : 0;
    };
    Case1 = mode(0);
    Case2 = mode(1);
    Case3 = mode(2);
    Flag = t[3] == QLatin1Char('1');
}

// ---------------------------------------------------------------------------

TSettings::TSettings(QObject* owner)
    : QObject(owner),
      PriceGroups(std::make_unique<TPartsGroup>()),
      ChargeLines(std::make_unique<TVSOBJ>()),
      HtmlBlock(std::make_unique<THTML>()),
      AutoActions(std::make_unique<TAutoActionItems>()),
      PrinterDef(std::make_unique<TUserPrinterDef>())
{
    // The callback holds a plain pointer to this object, so it must not be called after the object
    // is gone. PrinterDef is owned here and normally goes together with it.
    PrinterDef->OnPublish = [this] { PublishDrawingSetup(); };
    // With false, the setups shared by the program stay untouched; only a load from the table
    // resets those as well.
    resetValues(false);
    resetCaptions();
    // Replaces the totals captions that resetCaptions has just set by the variant for an object
    // without loaded rows. The header captions from resetCaptions stay.
    const auto constructed = DefaultTotals(false);
    for (auto& kind : TotalsCaptions)
        kind = constructed;
    for (auto& kind : AlterCurrency.TotalsCaptions)
        kind = constructed;
    TotalsMainTexts = constructed;
    setListDefaults();
    // Has to follow setListDefaults, which sets PaymentTexts to five entries and empties
    // AddressGroups; in the other order the filling and the two groups would be lost.
    PadLines(PaymentTexts, 69);
    AddressGroups = {QStringLiteral("Interessenten"), QStringLiteral("Kunden")};
}

TSettings::~TSettings()
{
    // The shared drawing setup holds a plain pointer to the price groups of the object that
    // published last. It is cleared only when it points to the groups of this object, so the
    // groups published by another TSettings stay in use.
    if (PartsDataDrawingSetup().PriceGroups == PriceGroups.get())
        PartsDataDrawingSetup().PriceGroups = nullptr;
}

void TSettings::setListDefaults()
{
    Salutations = {QStringLiteral("Sehr geehrte Frau,"), QStringLiteral("Sehr geehrter Herr,")};
    AddressGroups.clear();
    DiscountTexts = DefaultDiscountTexts();
    PaymentTexts = DefaultPaymentTexts();
    InfoList = {QStringLiteral("lieferbar"), QStringLiteral("nicht lieferbar")};
    DiscountRates = {"5", "10", "15", "20", "25", "30"};
    Priorities = DefaultPriorities();
    AutoActions->Clear();
    AutoActions->FillUp(14);
}

void TSettings::resetReminders()
{
    for (const SingleValue& v : SingleValues())
        if (IsReminderRow(v.row))
            SetDefault(*this, v);
}

void TSettings::resetValues(bool globals)
{
    // These setups live outside this object. They go back to their start first, so that rows
    // missing in the table do not leave values of an earlier load in them.
    if (globals) {
        GetKontoStack().Reload();
        SetAddressExTextIndex(21);
        ResetUserFieldsOrder();
        GetKVHelperSetup().Reset();
        g_articleCaptions.fill(QString());
    }
    PriceGroups->Clear();
    List1500.clear();
    List1510.clear();
    List1502.clear();
    Salutations.clear();
    List1505.clear();
    AddressGroups.clear();
    List1509.clear();
    List16001.clear();
    List16002.clear();
    List16010.clear();
    List16046.clear();
    Units.clear();
    UnitCodes.clear();
    for (int i = 0; i < 5; ++i)
        FreeTypes[size_t(i)] = QStringLiteral("FREIER TYP %1").arg(i + 1);
    DocumentKinds = DefaultDocumentKinds();
    // Has to come before the assignments below, as some of them override a default from the table.
    for (const SingleValue& v : SingleValues())
        SetDefault(*this, v);
    // Row 9215 has the default 0 in the table; 2 holds only until a load reaches that row.
    QuantityFormat = 2;
    CaseSettings = TUpperLowerPartField();
    Row13030First = Row13030Second = 0;
    Row12011Switch1 = Row12011Switch2 = true;
    Row15001 = QStringLiteral("000001");
    Row16009Prefix.clear();
    Row16009Pattern = QStringLiteral("0");
    Row16009Suffix.clear();
    Row16009Counter.clear();
    DefaultZZDays = 14;
    DefaultSkontoDay = 5;
    DefaultSkontoProz = 2.0;
    OutputFlags.fill(false);
    for (int i = 0; i < 10; ++i)
        ExtraAddressFields[size_t(i)] = TExtraAddressField{std::uint8_t(10 + i), std::uint8_t(i), QString(), 0};
    TaxRate1 = TaxRate2 = LoadedTaxRate1 = LoadedTaxRate2 = 0;
    if (globals) {
        // The setters also write the rates to the shared currency setup, which the plain
        // assignment above does not do.
        SetTaxRate1(0);
        SetTaxRate2(0);
        KVCurrencySetup().NoCurrencyText = NoCurrencyText;
    }
    AlterCurrency.Active = false;
    AlterCurrency.Flag1 = AlterCurrency.Flag2 = 0;
    AlterCurrency.Factor = 1.5;
    AlterCurrency.Suffix = QStringLiteral(" 2.W.");
    ArticleFieldCaptions = {QStringLiteral("Bezeichnung1"), QStringLiteral("Bezeichnung2"), QStringLiteral("Bestellnummer")};
    *HtmlBlock = THTML();
    Logos.fill(QByteArray());
}

void TSettings::resetCaptions()
{
    // Sets the variant of the captions for a load; the rows read afterwards replace single texts.
    // The second currency starts as a copy of the main one.
    const auto loaded = DefaultTotals(true);
    for (auto& kind : TotalsCaptions)
        kind = loaded;
    TotalsMainTexts = loaded;
    HeaderCaptions = DefaultHeaderCaptions();
    AlterCurrency.TotalsCaptions = TotalsCaptions;
    AlterCurrency.HeaderCaptions = HeaderCaptions;
}

void TSettings::PublishDrawingSetup()
{
    TPartsDataDrawingSetup& d = PartsDataDrawingSetup();
    // Passes a plain pointer without ownership; the destructor takes it back.
    d.PriceGroups = PriceGroups.get();
    // Colour 0 means that none is set, so the colour already in the drawing setup stays.
    if (PrinterDef->ArticleFontColor != 0)
        d.ZeroStockColor = PrinterDef->ArticleFontColor;
    if (PrinterDef->ArticleStockColor != 0)
        d.StockKeptColor = PrinterDef->ArticleStockColor;
    d.CurrencyTexts.FinderText = AlterCurrency.Suffix;
    d.CurrencyTexts.FieldText = AlterCurrency.GetSuffix();
}

void TSettings::loadRows(TSettingsRows& rows)
{
    QString s;
    QStringList lines;
    // 6: output flags, captions, second currency
    if (RowLines(rows, 1530, lines))
        for (int i = 0; i < 6; ++i)
            OutputFlags[size_t(i)] = lines.value(i) == QLatin1String("1");
    for (int c = 0; c < 8; ++c)
        ReadCaptionRow(rows, kTotalsRows[c], c, TotalsCaptions, &TotalsMainTexts[size_t(c)]);
    for (int i = 0; i < 5; ++i)
        if (RowText(rows, 21009 + i, s) && !s.isEmpty())
            HeaderCaptions[size_t(i)] = s;
    // The copy must be made after the main captions are read and before the rows of the second
    // currency, so that a text missing there falls back to the loaded main text and not to the
    // built-in default.
    AlterCurrency.TotalsCaptions = TotalsCaptions;
    AlterCurrency.HeaderCaptions = HeaderCaptions;
    for (int c = 0; c < 8; ++c)
        ReadCaptionRow(rows, kAltTotalsRows[c], c, AlterCurrency.TotalsCaptions, nullptr);
    // an empty line keeps the main text
    for (int k = 0; k < 13; ++k)
        for (int c = 0; c < 8; ++c)
            if (AlterCurrency.TotalsCaptions[size_t(k)][size_t(c)].isEmpty())
                AlterCurrency.TotalsCaptions[size_t(k)][size_t(c)] = TotalsCaptions[size_t(k)][size_t(c)];
    for (int i = 0; i < 4; ++i)
        if (RowText(rows, 31009 + i, s) && !s.isEmpty())
            AlterCurrency.HeaderCaptions[size_t(i)] = s;
    if (RowText(rows, 20010, s))
        AlterCurrency.Factor = SettingFloat(s);
    if (RowText(rows, 200011, s))
        AlterCurrency.Suffix = s;
    // Only the number 1 switches the second currency on. When the row is missing the && stops
    // before s is looked at, which still holds the text of another row.
    AlterCurrency.Active = RowText(rows, 20012, s) && StrToIntDef(s.trimmed(), 0) == 1;
    if (AlterCurrency.Active) {
        if (RowText(rows, 200030, s))
            AlterCurrency.Flag1 = std::uint8_t(StrToIntDef(s.trimmed(), 0) == 1);
        if (RowText(rows, 200031, s))
            AlterCurrency.Flag2 = std::uint8_t(StrToIntDef(s.trimmed(), 0) == 1);
        const double f = AlterCurrency.Factor;
        // The factor must lie between 0.01 and 100: a stored "150" or "0" becomes 1.5.
        if (f == 0 || f < 0.01 || f > 100)
            AlterCurrency.Factor = 1.5;
    } else {
        // With the second currency off, everything read for it above is dropped again, so nobody
        // sees half of its setup.
        AlterCurrency.Suffix = QStringLiteral(" 2.W.");
        AlterCurrency.Factor = 1.5;
        AlterCurrency.Flag1 = AlterCurrency.Flag2 = 0;
        AlterCurrency.TotalsCaptions = TotalsCaptions;
        AlterCurrency.HeaderCaptions = HeaderCaptions;
    }
    // Copied only now that the flags, the factor and the suffix are final, for code that reads the
    // shared currency setup and not this object. The drawing setup takes the suffix from here too
    // and is published right after.
    TKVCurrencySetup& cur = KVCurrencySetup();
    cur.AlterCurrency.Flag1 = AlterCurrency.Flag1;
    cur.AlterCurrency.Flag2 = AlterCurrency.Flag2;
    cur.AlterCurrency.Factor = AlterCurrency.GetFactor();
    cur.AlterCurrency.Text = AlterCurrency.GetSuffix();
    PublishDrawingSetup();

    // 7: logos and charge lines
    for (int i = 0; i < 3; ++i) {
        // Each logo has its own try, so an unreadable one is reported and the other logos and the
        // rest of the load go on. Running out of memory is passed on; its handler must come first,
        // because bad_alloc is also a std::exception.
        try {
            QByteArray bytes;
            if (rows.FindRowBytes(8101 + i, s, bytes))
                Logos[size_t(i)] = bytes;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            ShowExceptionMessage(e);
        }
    }
    {
        QByteArray bytes;
        if (rows.FindRowBytes(20, s, bytes))
            ChargeLines->LoadFromBytes(bytes);
        else
            ChargeLines->Clear();
    }

    // 8: priorities, HTML block
    Priorities = DefaultPriorities();
    List16046.clear();
    HtmlBlock->LoadFromRows(rows, 14500, 14501);

    // 9: the single values
    for (const SingleValue& v : SingleValues()) {
        // Replaces the 2 from resetValues, so a loaded table without row 9215 means 0. The switch
        // below then sets the global mode in either case.
        if (v.row == 9215)
            QuantityFormat = 0;
        const bool found = RowText(rows, v.row, s);
        if (found)
            ReadSingle(*this, v, s);
        // Runs after the member is set and also when the row is missing, so the shared setups
        // receive defaults too. Cases that need the text of the row check found or read the row
        // again.
        switch (v.row) {
        case 10000:
            cur.Flag10000 = Row10000;
            break;
        case 12011:
            if (found) {
                // Missing characters count as "1", so an absent switch is on: "0" gives off and
                // on, an empty text gives on for both.
                const QString t = s.leftJustified(2, QLatin1Char('1'));
                Row12011Switch1 = t[0] == QLatin1Char('1');
                Row12011Switch2 = t[1] == QLatin1Char('1');
            }
            break;
        case 51004:
            // The StringItem of this row has already gone to Row51004; its memo holds lines of
            // name and value. Missing or unreadable days give 14 and 5, while the percentage
            // changes only when its name is there.
            if (found && RowLines(rows, 51004, lines)) {
                TStringListEx list;
                list.Assign(lines);
                DefaultZZDays = StrToIntDef(list.GetValue(QStringLiteral("Default_ZZDays")).trimmed(), 14);
                DefaultSkontoDay = StrToIntDef(list.GetValue(QStringLiteral("Default_SkontoDay")).trimmed(), 5);
                if (list.IndexOfName(QStringLiteral("Default_SkontoProz")) >= 0)
                    DefaultSkontoProz = SettingFloat(list.GetValue(QStringLiteral("Default_SkontoProz")));
            }
            break;
        case 4521:
            g_row4521 = Row4521;
            break;
        case 9215:
            SetQuantityFormatMode(QuantityFormat);
            break;
        case 216:
            cur.NoCurrencyText = NoCurrencyText;
            break;
        case 666:
            if (found)
                CaseSettings.LoadFromText(s);
            break;
        case 13030:
            if (found) {
                // Each of the two characters is a number of its own: "45" gives 4 and 5, "3" gives
                // 3 and 0. Anything but a digit counts as 0.
                const QString t = s.leftJustified(2, QLatin1Char(' '));
                Row13030First = t[0].isDigit() ? std::uint8_t(t[0].digitValue()) : 0;
                Row13030Second = t[1].isDigit() ? std::uint8_t(t[1].digitValue()) : 0;
            }
            break;
        case 15001:
            if (found) {
                QString t = s.trimmed();
                qint64 n = 0;
                // Numbers above 900000 are held at 900000; a text that is no number passes this
                // check unchanged.
                if (TryStrToInt64(t, n) && n > 900000)
                    t = QStringLiteral("900000");
                if (t.isEmpty())
                    t = QStringLiteral("000001");
                while (t.size() < 6)
                    t += QLatin1Char('0');
                // Cuts from the left so that the last digits remain: "0001234" becomes "001234".
                // The result has exactly six characters.
                while (t.size() > 6)
                    t.remove(0, 1);
                Row15001 = t;
            }
            break;
        case 16009:
            if (RowLines(rows, 16009, lines)) {
                RowText(rows, 16009, s);
                Row16009Prefix = s.trimmed().left(10);
                QString pattern;
                // Only the zeros among the first ten characters count, so "00-0" gives "000". At
                // least one zero is kept, so the pattern is never empty.
                for (QChar c : lines.value(0).left(10))
                    if (c == QLatin1Char('0'))
                        pattern += c;
                Row16009Pattern = pattern.isEmpty() ? QStringLiteral("0") : pattern;
                // Prefix, pattern and suffix together get at most 20 characters, and the suffix
                // gives way: with a prefix of 10 and a pattern of 5 only 5 are left for it.
                const int room = std::max(0, 20 - int(Row16009Pattern.size()) - int(Row16009Prefix.size()));
                Row16009Suffix = lines.value(1).trimmed().left(10).left(room);
                auto format = [](const QString& t) {
                    return FormatFloat(QStringLiteral("##########"), double(StrToIntDef(t.trimmed(), 0)));
                };
                QString counter = format(lines.value(2));
                // The counter may not have more digits than the pattern. Digits go from the right
                // end: with the pattern "000" the counter 12345 becomes 123.
                while (counter.size() > Row16009Pattern.size())
                    counter.chop(1);
                Row16009Counter = format(counter);
            }
            break;
        case 16012:
            if (RowLines(rows, 16012, lines))
                GetKontoStack().LoadFromList(lines);
            break;
        case 202:
            if (RowLines(rows, 202, lines) && !lines.isEmpty()) {
                if (!lines.first().startsWith(kNichtAendern))
                    lines.prepend(kNichtAendern);
                DocumentKinds = lines;
            }
            break;
        case 201:
            if (RowLines(rows, 201, lines)) {
                RowText(rows, 201, s);
                // The StringItem is the first type and the first four memo lines are the other
                // four. An empty or missing one gets its numbered default text.
                const QStringList types = QStringList{s} + lines.mid(0, 4);
                for (int i = 0; i < 5; ++i) {
                    const QString t = types.value(i);
                    FreeTypes[size_t(i)] = t.isEmpty() ? QStringLiteral("FREIER TYP %1").arg(i + 1) : t;
                }
            }
            break;
        default:
            break;
        }
    }

    // 10: the workstation
    try {
        // A failure here is only reported; the steps that follow still run with what the object
        // holds for the workstation.
        PrinterDef->ReadWorkstationSettings();
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }

    // 11: extra address fields and the extra address text
    int exIndex = 21;
    for (int i = 0; i < 10; ++i) {
        TExtraAddressField& f = ExtraAddressFields[size_t(i)];
        if (RowText(rows, 2001 + i, s))
            f.Caption = s;
    }
    for (int i = 0; i < 10; ++i) {
        TExtraAddressField& f = ExtraAddressFields[size_t(i)];
        if (RowText(rows, 3001 + i, s)) {
            const QString t = s.trimmed();
            f.State = t == QLatin1String("1") ? 1 : (t == QLatin1String("2") ? 2 : 0);
        }
        // The first field with state 2 wins: if fields 3 and 7 both have it, the index is 3.
        if (f.State == 2 && exIndex == 21)
            exIndex = i;
    }
    SetAddressExTextIndex(exIndex);

    // 12: units and tax rates
    if (RowLines(rows, 920, lines)) {
        for (const QString& line : lines) {
            // The first character of a line is the code and up to 50 further ones are the name:
            // "1Stück" gives "1" and "Stück". Both lists grow by one per line, so a unit and its
            // code share the same index; an empty line must not be skipped in just one of them.
            UnitCodes << line.left(1);
            Units << line.mid(1, 50);
        }
    }
    if (RowText(rows, 949, s))
        SetTaxRate1(SettingFloat(s));
    if (RowText(rows, 950, s))
        SetTaxRate2(SettingFloat(s));
    // Keeps the rates as loaded beside the current ones, because SetTaxRate1 and SetTaxRate2
    // change only the current rates.
    LoadedTaxRate1 = TaxRate1;
    LoadedTaxRate2 = TaxRate2;

    // 13: lists, automatic actions, discount texts
    auto sortedList = [&](int row, QStringList& list) {
        if (RowLines(rows, row, list) && list.size() > 1)
            SortStringsText(list);
    };
    RowLines(rows, 1500, List1500);
    RowLines(rows, 1510, List1510);
    // Makes the indexes 0 to 80 valid even when the row is missing or short.
    PadLines(List1510, 81);
    sortedList(1502, List1502);
    // Only a missing row brings the default salutations. For the discount and payment texts below,
    // a row without lines does so as well.
    if (!RowLines(rows, 1501, Salutations))
        Salutations = {QStringLiteral("Sehr geehrte Frau,"), QStringLiteral("Sehr geehrter Herr,")};
    else if (Salutations.size() > 1)
        SortStringsText(Salutations);
    sortedList(1506, AddressGroups);
    sortedList(1505, List1505);
    RowLines(rows, 1509, List1509);
    {
        QByteArray bytes;
        try {
            AutoActions->Clear();
            if (rows.FindRowBytes(1511, s, bytes))
                AutoActions->LoadFromStream(bytes);
        } catch (const db::DbError&) {
            throw;
        } catch (const std::exception&) {
            // damaged automatic actions: none, as without a set-up
            AutoActions->Clear();
        }
        // Runs after a good load, a missing row and damaged content alike.
        AutoActions->FillUp(14);
    }
    if (!RowLines(rows, 1507, DiscountTexts) || DiscountTexts.isEmpty())
        DiscountTexts = DefaultDiscountTexts();

    // 14: captions, info fields, free fields
    ArticleFieldCaptions = {QStringLiteral("Bezeichnung1"), QStringLiteral("Bezeichnung2"), QStringLiteral("Bestellnummer")};
    // Reset before the row is looked up, so that without it no captions of an earlier load remain.
    // The lines of this one row serve the article captions, the field order and the free fields.
    ResetFreeFieldCaptions();
    if (RowLines(rows, 1512, lines)) {
        for (int i = 0; i < 3; ++i)
            if (!lines.value(i).isEmpty())
                ArticleFieldCaptions[size_t(i)] = lines[i];
        LoadUserFieldsOrder(lines);
        LoadFreeFieldCaptions(lines);
    }

    // 15: pick lists
    RowLines(rows, 12019, DiscountRates);
    if (DiscountRates.isEmpty())
        DiscountRates = {"5", "10", "15", "20", "25", "30"};
    InfoList = {QStringLiteral("lieferbar"), QStringLiteral("nicht lieferbar")};
    if (RowLines(rows, 12018, lines) && !lines.isEmpty())
        InfoList = lines;
    if (!RowLines(rows, 1508, PaymentTexts) || PaymentTexts.isEmpty())
        PaymentTexts = DefaultPaymentTexts();
    RowLines(rows, 16002, List16002);
    RowLines(rows, 16001, List16001);
    RowLines(rows, 16010, List16010);
    // Replaces the default priorities set in step 8 only when the row has lines.
    if (RowLines(rows, 16045, lines) && !lines.isEmpty())
        Priorities = lines;
    RowLines(rows, 16046, List16046);

    // 16: price groups
    PriceGroups->LoadFromTable(rows);

    // 17: output setup text blocks, extra address columns
    GetKVHelperSetup().Reset();
    if (RowLines(rows, 652, lines))
        GetKVHelperSetup().LoadFromLines(lines);
    try {
        QByteArray bytes;
        if (rows.FindRowBytes(752, s, bytes))
            GetAdressExtraSetup().LoadFromStream(bytes, s);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
}

void TSettings::finishLoad()
{
    // LoadFromTable calls this also after a failed load, so the lists have their minimum sizes in
    // any case: 69 payment texts, 5 discount texts and at least the two default groups.
    PadLines(PaymentTexts, 69);
    if (AddressGroups.isEmpty())
        AddressGroups = {QStringLiteral("Interessenten"), QStringLiteral("Kunden")};
    PadLines(DiscountTexts, 5);
    g_articleCaptions = ArticleFieldCaptions;
    // The two switches go over as bits, the first with the value 1 and the second with 2, so both
    // on gives 3.
    SetAdressInsertOptions(std::uint8_t(Row218), std::uint8_t(Row12013),
                           std::uint8_t((Row12011Switch1 ? 1 : 0) | (Row12011Switch2 ? 2 : 0)));
}

bool TSettings::PrepareTable(db::DataSet& table)
{
    try {
        if (!table.Active())
            throw db::DbError(db::ErrorKind::WrongState, QStringLiteral("Die Tabelle der Einstellungen ist nicht geöffnet."));
        // Rows hidden by a filter would be missing in the snapshot and silently take their
        // defaults.
        if (table.Filtered())
            table.SetFiltered(false);
        // The order of this index decides which of several rows with the same Ident counts, and
        // FindKey in LoadLogo searches by it.
        if (table.IndexName().compare(QLatin1String("Ident"), Qt::CaseInsensitive) != 0)
            table.SetIndexName(QStringLiteral("Ident"));
        return true;
    } catch (const std::exception& e) {
        SBShowMessage(QStringLiteral("<B>Einstellungen Zugriffsfehler.</B><BR>") + ExceptionText(e).toHtmlEscaped());
        return false;
    }
}

void TSettings::LoadFromTable(db::DataSet& table)
{
    // When the table cannot be used, the values of the last load and the remembered table stay as
    // they are; PrepareTable has already shown the message.
    if (!PrepareTable(table))
        return;
    // The table is not owned. LoadLogo uses this pointer when it gets no table, so the table has
    // to live as long as such calls can come.
    SettingsTable = &table;
    // Stands outside the try, so the reminder values are back at their defaults even if the full
    // reset below throws early.
    resetReminders();
    PriceDecimalsGuard decimals;
    // Order matters: first defaults, then captions, then the rows on top, since missing rows
    // simply leave the defaults. After an error the values already read stay, single values not
    // yet reached keep their defaults, and the user gets a message; the exception does not leave
    // this method.
    try {
        resetValues(true);
        resetCaptions();
        TSettingsSnapshot rows(table);
        loadRows(rows);
    } catch (const std::exception& e) {
        SBShowMessage(QStringLiteral("<B>Möglicher Fehler in der Datenbank:<BR></B>") + ExceptionText(e).toHtmlEscaped()
                      + QStringLiteral("<BR>Führen Sie das Datenbankdienstprogramm aus."));
    }
    // The mode is given back before finishLoad; the destructor of the guard covers the ways out by
    // an exception.
    decimals.restore();
    finishLoad();
}

void TSettings::SetDataIdent(const QString& ident)
{
    DataIdent = ident;
    g_dataIdent = ident;
}

void TSettings::SetTaxRate1(double value)
{
    // The member and the shared currency setup must carry the same rate, so changes at run time
    // should come through here and not through the member alone.
    TaxRate1 = value;
    KVCurrencySetup().TaxRate1 = value;
}

void TSettings::SetTaxRate2(double value)
{
    TaxRate2 = value;
    KVCurrencySetup().TaxRate2 = value;
}

void TSettings::FillTaxRateList(QStringList& list, bool withTaxFree, double rateA, double rateB)
{
    const QString mask = QStringLiteral("00.00");
    // The list has three entries in any case; without the tax-free rate the last one is an empty
    // text. The mask gives two digits before and after the separator, so 7 starts with "07".
    list = {FormatFloat(mask, rateA), FormatFloat(mask, rateB), withTaxFree ? FormatFloat(mask, 0) : QString()};
}

bool TSettings::LoadLogo(int row, QImage& image, db::DataSet* table)
{
    image = QImage();
    // Reads from the table itself, not from a snapshot, and so moves its current record. Without a
    // table argument the one of the last load serves; before any load the result is false.
    db::DataSet* t = table ? table : SettingsTable;
    if (!t)
        return false;
    try {
        if (!t->Active())
            return false;
        // FindKey searches in the current index, so it has to be Ident; it is set only when
        // another one is active.
        if (t->IndexName().compare(QLatin1String("Ident"), Qt::CaseInsensitive) != 0)
            t->SetIndexName(QStringLiteral("Ident"));
        if (!t->FindKey({row}))
            return false;
        QByteArray bytes;
        LoadBlobDecompressed(*t, QStringLiteral("Logo"), bytes);
        if (bytes.isEmpty() || !image.loadFromData(bytes))
            return false;
        return !image.isNull();
    } catch (const std::exception& e) {
        // Callers get a null image together with false, even when the error came after the image
        // was touched.
        image = QImage();
        ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Das Logo konnte nicht gelesen werden.<BR>"));
        return false;
    }
}

double TSettings::ReadSettingFloat(db::DataSet& table)
{
    // Reads the record the table stands on; the caller must have placed it on the wanted row.
    return SettingFloat(table.FieldByName(QStringLiteral("StringItem"))->AsString());
}

QStringList TSettings::PurchasePriceModeCaptions()
{
    return {QStringLiteral("Normal, mittlerer Einkaufspreis wird nur bei Einkauf neu berechnet"),
            QStringLiteral("Einkaufspreise manuell änderbar, mittlerer EK wird bei Einkauf aber neu berechnet"),
            QStringLiteral("Einkaufspreise manuell änderbar, mittlerer EK wird bei Einkauf NICHT neu berechnet")};
}

TSettings& GetTorvelSettings()
{
    // The application object owns the settings and deletes them at its end; QPointer then becomes
    // null, so a later call would create a new object instead of using a dangling pointer. The
    // first call should come after the application object exists, otherwise the settings have no
    // owner that deletes them.
    static QPointer<TSettings> settings;
    if (!settings)
        settings = new TSettings(QCoreApplication::instance());
    return *settings;
}
