// Settings rows, price factors and formulas, and the price groups of the articles.
#include "foundation/pricegroups.h"
#include "foundation/apperrors.h"
#include "foundation/blobfields.h"

#include "foundation/currency.h"
#include "foundation/expression.h"
#include "platform/db/dataset.h"
#include "platform/formatsettings.h"
#include "platform/numfmt.h"
#include "platform/textcodec.h"

#include <algorithm>
#include <cmath>

namespace {

// Idents of the settings rows. Names, factors, formulas and notes are four parallel lists in the
// memo field, where line i belongs to group i; the other rows hold one value in the string field.
enum SettingRow {
    RowDefaultFactor = 964,
    RowCalcMode = 219,
    RowNames = 650,
    RowFactors = 651,
    RowFormulas = 660,
    RowPercentage = 661,
    RowNotes = 663,
};

QChar decimalSeparator() { return GlobalFormat().decimalSeparator; }

// ASCII digits only; QChar::isDigit would also accept digits of other scripts.
bool isDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

// The size of a factor without its operation: with a comma as separator, "+12,5" and "*12,5" both
// give 12.5. Text without digits gives 0.
double factorDigitsValue(const QString& factorText)
{
    return StrToFloatDef(ExtractFactorText(factorText, false), 0);
}

// "#12Metall" shows as "Metall"; "#12" and "#" stay.
QString withoutNumberPrefix(const QString& name)
{
    if (!name.startsWith(QLatin1Char('#')))
        return name;
    qsizetype i = 1;
    while (i < name.size() && isDigit(name[i]))
        ++i;
    // If the digits run to the end, the full name is returned, so removing the prefix can't leave
    // it empty.
    return i < name.size() ? name.mid(i) : name;
}

} // namespace

// ---- settings rows ----

bool TSettingsTableRows::seek(int ident)
{
    // The table is opened on first use, and FindKey needs the Ident index to be current, so any
    // other index is replaced before the search.
    if (!table_.Active())
        table_.Open();
    if (table_.IndexName().compare(QLatin1String("Ident"), Qt::CaseInsensitive) != 0)
        table_.SetIndexName(QStringLiteral("Ident"));
    return table_.FindKey({ident});
}

// Goes through the text form and encodes it again as UTF-8. TSettingsTableRows works the other way
// round: its FindRow decodes what its FindRowBytes delivers. When the row is missing, memoItem
// stays as it was.
bool TSettingsRows::FindRowBytes(int ident, QString& stringItem, QByteArray& memoItem)
{
    QString memo;
    if (!FindRow(ident, stringItem, memo))
        return false;
    memoItem = memo.toUtf8();
    return true;
}

// The memo goes through InflateOrStored first, so callers receive that result and not the raw
// field bytes.
bool TSettingsTableRows::FindRowBytes(int ident, QString& stringItem, QByteArray& memoItem)
{
    if (!seek(ident))
        return false;
    stringItem = table_.FieldByName(QStringLiteral("StringItem"))->AsString();
    memoItem = InflateOrStored(table_.FieldByName(QStringLiteral("MemoItem"))->AsBytes());
    return true;
}

bool TSettingsTableRows::FindRow(int ident, QString& stringItem, QString& memoItem)
{
    QByteArray memo;
    if (!FindRowBytes(ident, stringItem, memo))
        return false;
    memoItem = DecodeText(memo);
    return true;
}

// Updates the row with this ident or appends one. A null memoItem leaves the memo of an existing
// row alone, while a pointer to an empty string overwrites it.
void TSettingsTableRows::PostRow(int ident, const QString& stringItem, const QString* memoItem)
{
    try {
        if (seek(ident))
            table_.Edit();
        else
            table_.Append();
        table_.FieldByName(QStringLiteral("StringItem"))->SetAsString(stringItem);
        if (memoItem)
            table_.FieldByName(QStringLiteral("MemoItem"))->SetAsString(*memoItem);
        // An appended row has no ident until this point; for a row that was found it sets the
        // value it already has.
        table_.FieldByName(QStringLiteral("Ident"))->SetAsInteger(ident);
        table_.Post();
    } catch (...) {
        // nothing half-written stays in edit state
        if (table_.State() == db::DataSetState::Edit || table_.State() == db::DataSetState::Insert)
            table_.Cancel();
        // Passed on after the cancel so that the caller learns of the failure; WriteSettingRow
        // shows it to the user.
        throw;
    }
}

// Sets text in both cases, to the stored string or to def; the return value tells which. A stored
// empty string counts as found and doesn't bring in def.
bool ReadSettingString(TSettingsRows& table, int ident, QString& text, const QString& def)
{
    QString s, memo;
    if (table.FindRow(ident, s, memo)) {
        text = s;
        return true;
    }
    text = def;
    return false;
}

bool ReadSettingLines(TSettingsRows& table, int ident, QStringList& lines, bool clearWhenMissing)
{
    QString s, memo;
    if (table.FindRow(ident, s, memo)) {
        lines = TextToLines(memo);
        return true;
    }
    // Without clearWhenMissing the caller's lines survive a missing row and can serve as defaults.
    if (clearWhenMissing)
        lines.clear();
    return false;
}

// Exceptions derived from std::exception are shown here and go no further, so a caller writing
// several rows carries on with the next one and isn't told of the failure.
void WriteSettingRow(TSettingsRows& table, int ident, const QString& text, const QStringList* lines)
{
    try {
        if (lines) {
            const QString memo = LinesToText(*lines);
            table.PostRow(ident, text, &memo);
        } else {
            table.PostRow(ident, text, nullptr);
        }
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
}

// Splits at CR, LF or CRLF. A break ends a line rather than starting one: "a\r\n" gives one line,
// "a\r\n\r\nb" gives "a", "" and "b". This matches LinesToText, so empty lines at the end survive
// a round trip.
QStringList TextToLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines << text.mid(start, i - start);
            // Skips the LF of a CRLF pair, which would otherwise add an empty line.
            if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
        ++i;
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
}

QString LinesToText(const QStringList& lines)
{
    // Each line takes its own length plus two characters for CRLF, so the text is built in one
    // allocation.
    qsizetype size = 0;
    for (const QString& line : lines)
        size += line.size() + 2;
    QString out;
    out.reserve(size);
    for (const QString& line : lines) {
        out += line;
        out += QLatin1String("\r\n");
    }
    return out;
}

// ---- factor texts ----

QString ExtractFactorText(const QString& text, bool withSign)
{
    // Keeps the digits and the first decimal separator and drops everything else, so "12,5 %"
    // becomes "12,5" when the separator is a comma.
    const QChar sep = decimalSeparator();
    QString out;
    bool digit = false, separator = false;
    for (QChar c : text) {
        if (isDigit(c)) {
            out += c;
            digit = true;
        } else if (c == sep && !separator) {
            out += c;
            separator = true;
        }
    }
    // The sign may stand anywhere in the text, and a minus wins over a plus. Without either, '*'
    // is added if there was a digit, so "2" becomes "*2" and an empty text stays empty.
    if (withSign) {
        if (text.contains(QLatin1Char('-')))
            out.prepend(QLatin1Char('-'));
        else if (text.contains(QLatin1Char('+')))
            out.prepend(QLatin1Char('+'));
        else if (digit)
            out.prepend(QLatin1Char('*'));
    }
    return out;
}

// Packs operation and size into one number. The tenth digit before the separator is the operation:
// 1 for plus, 2 for minus, 0 for multiply. "+12,5" becomes 1000000012.50, "-3" becomes
// 2000000003.00 and "*2" stays 2.00. DecodeFactor reads it back.
double EncodeFactor(const QString& text)
{
    QString t = ExtractFactorText(text, true);
    const bool plus = t.contains(QLatin1Char('+'));
    const bool minus = t.contains(QLatin1Char('-'));
    t.remove(QLatin1Char('*'));
    t.remove(QLatin1Char('+'));
    t.remove(QLatin1Char('-'));
    t.remove(QLatin1Char(' '));
    double v = StrToFloatDef(t, 0);
    if (plus || minus) {
        // X passes through the mask as a marker and is then replaced by the operation digit in
        // front of nine padded digits.
        QString code = FormatFloat(QStringLiteral("X000000000.00"), v);
        code.replace(QLatin1Char('X'), plus ? QLatin1Char('1') : QLatin1Char('2'));
        v = StrToFloatDef(code, 0);
    }
    // Rounds to the two decimals the code can hold, so a multiplier of 0,004 ends up as 0.
    return StrToFloatDef(FormatFloat(QStringLiteral("0000000000.00"), v), 0);
}

// Tells whether a text fits the form EncodeFactor can hold: an optional sign, one to nine whole
// digits and at most two decimals. Empty text passes; "12," and ",5" do not.
bool FactorTextKept(const QString& text)
{
    QStringView t = QStringView(text).trimmed();
    if (t.isEmpty())
        return true;
    if (t.front() == u'*' || t.front() == u'+' || t.front() == u'-')
        t = t.mid(1).trimmed();
    const qsizetype sep = t.indexOf(decimalSeparator());
    const QStringView whole = sep < 0 ? t : t.left(sep);
    const QStringView decimals = sep < 0 ? QStringView() : t.mid(sep + 1);
    const auto digitsOnly = [](QStringView v) {
        for (const QChar c : v)
            if (!isDigit(c))
                return false;
        return true;
    };
    // Nine digits is the limit because the tenth holds the operation: a multiplier of 1234567890
    // would be decoded as plus 234567890.
    return !whole.isEmpty() && whole.size() <= 9 && digitsOnly(whole) && (sep < 0 || !decimals.isEmpty())
           && decimals.size() <= 2 && digitsOnly(decimals);
}

QString DecodeFactor(double number)
{
    const QString s = FormatFloat(QStringLiteral("0000000000.00"), number);
    const QString mask = QStringLiteral("####.00");
    if (s.startsWith(QLatin1Char('1')))
        return QLatin1Char('+') + FormatFloat(mask, StrToFloatDef(s.mid(1), 0));
    if (s.startsWith(QLatin1Char('2')))
        return QLatin1Char('-') + FormatFloat(mask, StrToFloatDef(s.mid(1), 0));
    return QLatin1Char('*') + FormatFloat(mask, StrToFloatDef(s, 0));
}

// A text without plus or minus multiplies, with or without '*'. On a value of 10, "+1,5" gives
// 11.5 and "*1,5" gives 15. A multiplier without digits counts as 0 and gives 0.
double ApplyFactor(const QString& factorText, double value)
{
    const double f = factorDigitsValue(factorText);
    if (factorText.contains(QLatin1Char('+')))
        return value + f;
    if (factorText.contains(QLatin1Char('-')))
        return value - f;
    return value * f;
}

// The reverse of ApplyFactor: 15 with "*1,5" goes back to 10. A multiplier of 0 can't be reversed
// and gives 0 instead of dividing by zero.
double RemoveFactor(const QString& factorText, double value)
{
    const double f = factorDigitsValue(factorText);
    if (factorText.contains(QLatin1Char('+')))
        return value - f;
    if (factorText.contains(QLatin1Char('-')))
        return value + f;
    return f == 0 ? 0 : value / f;
}

namespace {

// `a` - `b` in the unit-price mask, with the decimals up to four that the mask would round away
// (a price of 18,3951 is not taken as 18,40).
QString FormulaValueText(double a, double b)
{
    const QString mask = GetPriceFormat();
    try {
        const TExactAmount value = (TExactAmount::FromDouble(a) - TExactAmount::FromDouble(b)).RoundedTo(4);
        return FormatNumberTextKeepingDecimals(mask, value.ToText());
    } catch (const ECurrencyRangeError&) {
        // beyond the exact currency range: the mask's float form, all there is
        return FormatFloat(mask, a - b);
    }
}

} // namespace

// Mode 0 returns the formula in its stored form with the names VK and VKEK; mode 1 puts in
// numbers, VK being vk and VKEK being vk - ek. With vk 10 and ek 6, "VKEK*0,5" becomes 4 times
// 0,5.
QString PrepareFormulaText(const QString& formula, int mode, double vk, double ek)
{
    QString t = formula.toUpper();
    // Braces serve below as one-character markers for the two names, so those typed by the user
    // must go first.
    t.remove(QLatin1Char('{'));
    t.remove(QLatin1Char('}'));
    // VKEK has to be replaced before VK, or its first two letters would be taken for VK.
    t.replace(QStringLiteral("VKEK"), QStringLiteral("}"));
    t.replace(QStringLiteral("VK"), QStringLiteral("{"));
    const QChar sep = decimalSeparator();
    QString kept;
    kept.reserve(t.size());
    // Drops whatever is not a digit, the separator, an operator, a parenthesis, a space or a
    // marker. The markers let the two names pass this filter while other letters are lost.
    for (QChar c : t) {
        switch (c.unicode()) {
        case ' ': case '(': case ')': case '*': case '+': case '-': case '/': case '{': case '}':
            kept += c;
            break;
        default:
            if (isDigit(c) || c == sep)
                kept += c;
        }
    }
    // A formula that names no price applies to the difference: "*0,5" becomes "VKEK*0,5", and an
    // empty one becomes "VKEK". Mode 1 adds nothing, so there an empty formula stays empty.
    if (mode == 0) {
        kept.replace(QLatin1Char('}'), QStringLiteral("VKEK"));
        kept.replace(QLatin1Char('{'), QStringLiteral("VK"));
        if (!kept.contains(QStringLiteral("VK")))   // neither VKEK nor VK
            kept.prepend(QStringLiteral("VKEK"));
    } else if (mode == 1) {
        kept.replace(QLatin1Char('}'), FormulaValueText(vk, ek));
        kept.replace(QLatin1Char('{'), FormulaValueText(vk, 0));
    }
    return kept;
}

// Point and comma both become the current decimal separator, so a value saved under another number
// format can still be read. Neither is treated as a thousands separator.
QString NormaliseDecimalText(const QString& text)
{
    QString t = text.trimmed();
    const QChar sep = decimalSeparator();
    for (QChar& c : t)
        if (c == QLatin1Char('.') || c == QLatin1Char(','))
            c = sep;
    return t;
}

// ---- the group list ----

TPartsGroup::TPartsGroup() = default;
TPartsGroup::~TPartsGroup() = default;

// Deletes the groups, so pointers from GetGroup or AddGroup become invalid. DefaultFactor and
// CalcMode keep their values.
void TPartsGroup::Clear()
{
    groups_.clear();
    Percentage = 100;
}

int TPartsGroup::Count() const { return int(groups_.size()); }

TPartGroup* TPartsGroup::GetGroup(int index) const
{
    return index >= 0 && index < Count() ? groups_[size_t(index)].get() : nullptr;
}

// The list owns the group. Its address stays the same while the list grows, because the vector
// holds pointers. The caller fills in the ID and the other fields.
TPartGroup* TPartsGroup::AddGroup()
{
    groups_.push_back(std::make_unique<TPartGroup>());
    return groups_.back().get();
}

// Compares exactly, including case; the first of several equal names wins, and -1 means not found.
int TPartsGroup::GroupIDByName(const QString& name) const
{
    for (const auto& g : groups_)
        if (g->Name == name)
            return g->ID;
    return -1;
}

QString TPartsGroup::GroupNameByID(int id) const
{
    const TPartGroup* g = FindGroupByID(id);
    return g ? g->Name : QString();
}

TPartGroup* TPartsGroup::FindGroupByID(int id) const
{
    const int i = IndexOfGroupID(id);
    return i >= 0 ? groups_[size_t(i)].get() : nullptr;
}

int TPartsGroup::IndexOfGroupID(int id) const
{
    for (size_t i = 0; i < groups_.size(); ++i)
        if (groups_[i]->ID == id)
            return int(i);
    return -1;
}

// An unknown ID gives an empty formula, which formulaProfit treats as plain vk - ek.
QString TPartsGroup::GetFormulaByID(int id) const
{
    const TPartGroup* g = FindGroupByID(id);
    return g ? g->Formula : QString();
}

void TPartsGroup::GetGroupNames(QStringList& lines) const
{
    lines.clear();
    for (const auto& g : groups_)
        lines << g->Name;
}

// The position in this list is the value of CalcMode, 0 to 2, so the order must not change.
// IndexOfCalcMode relies on it too and returns 0 for an unknown text.
void TPartsGroup::GetCalcModeNames(QStringList& lines)
{
    lines = {QStringLiteral("Aus"), QStringLiteral("VK/Fak berech."), QStringLiteral("EK berechnen")};
}

int TPartsGroup::IndexOfCalcMode(const QString& text)
{
    QStringList names;
    GetCalcModeNames(names);
    const int i = int(names.indexOf(text));
    return i < 0 ? 0 : i;
}

void TPartsGroup::ensureDefaultGroup()
{
    if (!groups_.empty())
        return;
    TPartGroup* g = AddGroup();
    g->Name = QStringLiteral("Alle");
    g->Factor = QStringLiteral("2");
    g->Formula.clear();
    g->ID = 0;
}

// Replaces the whole list. The names decide how many groups there are; missing rows fall back to
// defaults.
void TPartsGroup::LoadFromTable(TSettingsRows& table)
{
    Clear();
    try {
        ReadSettingString(table, RowDefaultFactor, DefaultFactor, QStringLiteral("2"));
        QString text;
        ReadSettingString(table, RowCalcMode, text, QStringLiteral("0"));
        CalcMode = StrToIntDef(text, 0);
        if (CalcMode < 0 || CalcMode > 2)
            CalcMode = 0;
        QStringList names, factors, formulas, notes;
        ReadSettingLines(table, RowNames, names, true);
        ReadSettingLines(table, RowFactors, factors, true);
        ReadSettingLines(table, RowFormulas, formulas, true);
        ReadSettingLines(table, RowNotes, notes, true);
        ReadSettingString(table, RowPercentage, text, QStringLiteral("100"));
        Percentage = std::clamp(StrToIntDef(text, 100), 0, 100);

        // Shorter lists are padded so that the loop can index all four by group; surplus lines are
        // ignored.
        while (factors.size() < names.size())
            factors << QString();
        while (formulas.size() < names.size())
            formulas << QString();
        while (notes.size() < names.size())
            notes << QString();
        for (qsizetype i = 0; i < names.size(); ++i) {
            TPartGroup* g = AddGroup();
            g->Name = names[i];
            g->Factor = ExtractFactorText(NormaliseDecimalText(factors[i]), true);
            g->Formula = PrepareFormulaText(NormaliseDecimalText(formulas[i]), 0);
            // The ID is the position in the stored list, not a stored value.
            g->ID = int(i);
            QString note = notes[i];
            // Each group has just one line in the notes row, so SaveToTable joins its note lines
            // with tabs, and here they become line breaks again.
            note.replace(QLatin1Char('\t'), QStringLiteral("\r\n"));
            g->Notes = TextToLines(note);
        }
    } catch (const std::exception&) {
        // a failing table read keeps what was loaded; the list is never left without a group
    }
    ensureDefaultGroup();
    for (const auto& g : groups_)
        g->Name = withoutNumberPrefix(g->Name);
}

// IDs are not written: after the next load each group has its position as ID, so changing the
// order or removing a group changes the IDs. Each row is posted separately, and one that fails
// doesn't hold back the rest.
void TPartsGroup::SaveToTable(TSettingsRows& table)
{
    ensureDefaultGroup();
    QStringList names, factors, formulas, notes;
    for (const auto& g : groups_) {
        names << g->Name;
        factors << g->Factor;
        formulas << g->Formula;
        notes << g->Notes.join(QLatin1Char('\t'));
    }
    WriteSettingRow(table, RowDefaultFactor, DefaultFactor, nullptr);
    WriteSettingRow(table, RowCalcMode, QString::number(CalcMode), nullptr);
    WriteSettingRow(table, RowFactors, QString(), &factors);
    WriteSettingRow(table, RowNames, QString(), &names);
    WriteSettingRow(table, RowFormulas, QString(), &formulas);
    WriteSettingRow(table, RowPercentage, QString::number(Percentage), nullptr);
    WriteSettingRow(table, RowNotes, QString(), &notes);
}

QString TPartsGroup::GetFactorTextByIndex(int index) const
{
    if (index >= 0 && index < Count() && index <= 255) {
        const QString& factor = groups_[size_t(index)]->Factor;
        // The second test catches factors that round to nothing: "*0,004" is above 0 but encodes
        // to 0, so the default is used.
        if (factorDigitsValue(factor) > 0 && EncodeFactor(factor) != 0)
            return factor;
    }
    return QLatin1Char('*') + DefaultFactor;
}

// Same rule as GetFactorTextByIndex, but by ID. Found is false both for an unknown ID and for a
// group whose factor is unusable; Factor then holds the default as a multiplier.
TCalcfactorFromPartGroupIDResult TPartsGroup::GetCalcFactor(int id) const
{
    TCalcfactorFromPartGroupIDResult result;
    const TPartGroup* g = FindGroupByID(id);
    if (g && factorDigitsValue(g->Factor) > 0 && EncodeFactor(g->Factor) != 0) {
        result.Factor = g->Factor;
        result.Found = true;
    } else {
        result.Factor = QLatin1Char('*') + DefaultFactor;
        result.Found = false;
    }
    return result;
}

// Puts the prices into the group's formula and evaluates it. With vk 10, ek 6 and "VKEK*0,5" the
// profit is 2; without a formula it is 4.
long double TPartsGroup::formulaProfit(int id, double vk, double ek) const
{
    const QString text = PrepareFormulaText(GetFormulaByID(id), 1, vk, ek);
    if (!text.isEmpty())
        return EvaluateExpression(text);
    return static_cast<long double>(vk) - ek;
}

void TPartsGroup::CalcMarginPercents(int id, double vk, double ek, double& markup, double& margin) const
{
    const long double profit = formulaProfit(id, vk, ek);
    // Markup uses the formula's profit, margin the bare prices. With vk 10, ek 6 and "VKEK*0,5",
    // markup is 33.3 and margin 40. A price of zero or less as divisor gives 0.
    markup = ek > 0 ? double(profit * 100 / ek) : 0.0;
    margin = vk > 0 ? 100.0 - ek / vk * 100.0 : 0.0;
}

long double TPartsGroup::CalcProfit(int id, bool useFormula, double quantity, double vk, double ek) const
{
    if (useFormula)
        return formulaProfit(id, vk, ek);
    // True when quantity and price have the same sign. The profit is then a share of vk: 10 at 30
    // percent gives 3. It is not multiplied by the quantity, and ek plays no part without the
    // formula.
    if (quantity * vk > 0)
        return static_cast<long double>(vk) * Percentage / 100;
    // For opposite signs or a zero the full price counts, and the quantity alone sets the sign:
    // quantity -1 at vk 10 gives 10, quantity 1 at vk -10 gives -10.
    return quantity >= 0 ? -std::fabs(vk) : std::fabs(vk);
}

double TPartsGroup::CalcProfitCallback(int id, bool useFormula, double quantity, double vk, double ek) const
{
    return double(CalcProfit(id, useFormula, quantity, vk, ek));
}

// Differs from CalcProfit just in parameter order: quantity comes before id.
long double TPartsGroup::GetProfit(double quantity, int id, bool useFormula, double vk, double ek) const
{
    return CalcProfit(id, useFormula, quantity, vk, ek);
}

// Describes the calculation CalcProfit uses for the same flag. Mode 0 keeps the price names
// readable, and a group with an empty formula shows "VKEK".
QString TPartsGroup::GetFormulaCaption(bool useFormula, int id) const
{
    if (useFormula)
        return PrepareFormulaText(GetFormulaByID(id), 0);
    return FormatFloat(QStringLiteral("VK * 00%"), Percentage);
}
