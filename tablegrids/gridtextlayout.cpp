// Rewriting printed or exported grid cells: amounts with currency, booking codes as words.
#include "tablegrids/gridtextlayout.h"

#include <exception>

#include "foundation/bookingaccounts.h"
#include "foundation/settings.h"
#include "foundation/strutils.h"
#include "tablegrids/articledrawing.h"
#include "foundation/currency.h"
#include "foundation/pricegroups.h"
#include "platform/db/dataset.h"
#include "platform/db/dbtypes.h"
#include "platform/numfmt.h"

namespace {

// The amount of a cell: a float field's value with every digit it holds, else its text.
TExactAmount CellAmount(db::Field* field, const QString& text)
{
    // The field's own value is preferred because the display text may be rounded; null and
    // non-float fields are parsed from the text.
    if (field && db::IsFloatType(field->DataType()) && !field->IsNull())
        return TExactAmount::FromDouble(field->AsFloat());
    return TExactAmount::Parse(text);
}

// The record's "DM" flag picks the currency. The suffix follows the number directly, so any space
// between them has to come from the currency text.
QString AmountText(db::DataSet& ds, const TExactAmount& value)
{
    const QString currency = ds.FieldByName(QStringLiteral("DM"))->AsBoolean()
                                 ? GetTorvelSettings().AlterCurrency.GetSuffix()
                                 : GetMainCurrencyText();
    return value.Format(GetThousandsFormatFlag() + GetAmountFormat()) + currency;
}

int WinOf(db::DataSet& ds) { return ds.FieldByName(QStringLiteral("WIN"))->AsInteger(); }

// The account text with the (kind, blank) pair chosen by the record's "WIN".
void AccountText(const QString& number, int kind, int blank, QString& Text)
{
    // Callers pass the same string as number and Text; it is overwritten only after GetKontoText
    // has returned.
    Text = GetKontoText(number, kind, blank != 0);
}

} // namespace

TSimpleGridTextLayoutMethode::TSimpleGridTextLayoutMethode(db::DataSet* DataSet, int Mode)
    : dataSet_(DataSet), mode_(Mode)
{
}

// The dataset argument is ignored: the other fields are read from dataSet_, which must therefore
// stand on the record being printed.
void TSimpleGridTextLayoutMethode::CellText(db::DataSet*, db::Field* Field, QString& Text)
{
    if (mode_ != 4 || !Field || !dataSet_)
        return;
    try {
        bookingText(Field, Text);
    } catch (const std::exception&) {
        // the text keeps what it had when the error came
    }
}

// Goes by the field name in upper case; a field not named here keeps its text.
void TSimpleGridTextLayoutMethode::bookingText(db::Field* field, QString& Text)
{
    const QString name = field->FieldName().toUpper();
    db::DataSet& ds = *dataSet_;
    if (name == QLatin1String("EU_")) {
        // Shows the amount without and with tax: 100 with a "STEUER" of 19 becomes 100 / 119, each
        // part formatted and with its currency.
        const TExactAmount value = CellAmount(field, Text);
        const TExactAmount tax = TExactAmount::FromDouble(ds.FieldByName(QStringLiteral("STEUER"))->AsFloat());
        Text = AmountText(ds, value) + QStringLiteral(" / ") + AmountText(ds, value + tax);
    } else if (name == QLatin1String("EKEU") || name == QLatin1String("VKEU") || name == QLatin1String("STEUER")) {
        Text = AmountText(ds, CellAmount(field, Text));
        // Runs last, so it works on the finished amount text.
        HidePurchasePriceText(name, Text, false);
    } else if (name == QLatin1String("DEZ")) {
        // "DEZ" and "ZA" read the same "WIN" but choose differently: for 1, "DEZ" takes kind 1 and
        // "ZA" kind 0, both with blank set. An unlisted value such as 2 empties the cell.
        switch (WinOf(ds)) {
        case 0: AccountText(Text, 2, 0, Text); break;
        case 1: AccountText(Text, 1, 1, Text); break;
        case 5: AccountText(Text, 1, 0, Text); break;
        case 7: AccountText(Text, 0, 0, Text); break;
        default: Text.clear();
        }
    } else if (name == QLatin1String("ZA")) {
        switch (WinOf(ds)) {
        case 1: AccountText(Text, 0, 1, Text); break;
        case 0:
        case 5:
        case 7: AccountText(Text, 0, 0, Text); break;
        default: Text.clear();
        }
    } else if (name == QLatin1String("GRUP")) {
        // Without price groups the cell keeps its number.
        if (const TPartsGroup* groups = GetTorvelSettings().PriceGroups.get())
            Text = groups->GroupNameByID(int(SafeStrToFloat(Text)));
    } else if (name == QLatin1String("WIN")) {
        double number = 0;
        // Text that is no number counts as 6, whose word is empty, so the cell goes blank. A
        // number outside 0 to 7, such as 9, stays as it is.
        const int win = TryStrToFloat(Text.trimmed(), number) ? int(number) : 6;
        // A 2 otherwise reads "storniert"; together with "ZA" 6 it gets its own word.
        if (win == 2 && ds.FieldByName(QStringLiteral("ZA"))->AsInteger() == 6) {
            Text = QStringLiteral("Verrechnung");
            return;
        }
        static const char* const kinds[] = {"Eingang", "Ausgang", "storniert", "umgebucht",
                                            "",        "Einzahlung", "",       "Konto"};
        if (win >= 0 && win < 8)
            Text = QString::fromLatin1(kinds[win]);
    } else if (name == QLatin1String("STK") || name == QLatin1String("EINH")) {
        // 5 is "Einzahlung" in the list above; quantity cells of such records show only a dot.
        if (WinOf(ds) == 5)
            Text = QStringLiteral(".");
    }
}
