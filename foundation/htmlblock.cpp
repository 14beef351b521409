// The mail HTML block loaded from and saved to settings rows or record fields.
#include "foundation/htmlblock.h"

#include "foundation/apperrors.h"
#include "foundation/strutils.h"
#include "foundation/pricegroups.h"
#include "platform/db/dataset.h"
#include "platform/numfmt.h"

namespace {

// Moves the HTML text and its six layout values between memory and either numbered settings rows
// or fields of a record. LoadFromTable first runs LoadFromRows, which resets the values and serves
// row numbers above 0, then reads the record's fields for row number 0. The values travel as one
// six-line text that SetValuesText parses and ValuesText builds, so both must keep the same line
// order. Text and values have separate try blocks, so a failure in one does not stop the other.
const QString kTextField = QStringLiteral("HTML_TextPart");
const QString kValuesField = QStringLiteral("HTML_OtherPart");

// A line that reads as 0 becomes 1.875, so a saved 0 comes back as 1.875.
double LayoutValue(const QString& line)
{
    const double v = SafeStrToFloat(line.trimmed());
    return v == 0 ? 1.875 : v;
}

} // namespace

void THTML::SetValuesText(const QString& memo)
{
    QStringList lines = TextToLines(memo);
    // The padding keeps the fixed indexes below valid for a short memo; missing switch lines read
    // as off and a missing mode line as 2.
    while (lines.size() < 6)
        lines << QString();
    Value1 = LayoutValue(lines[0]);
    Value2 = LayoutValue(lines[1]);
    Switch1 = lines[2].trimmed() == QLatin1String("1");
    Switch2 = lines[3].trimmed() == QLatin1String("1");
    Switch3 = lines[4].trimmed() == QLatin1String("1");
    Mode = StrToIntDef(lines[5].trimmed(), 2);
}

QString THTML::ValuesText() const
{
    return LinesToText({FloatToStr(Value1), FloatToStr(Value2), BoolToText(Switch1), BoolToText(Switch2),
                        BoolToText(Switch3), QString::number(Mode)});
}

void THTML::LoadFromRows(TSettingsRows& rows, int textRow, int valuesRow)
{
    QString s, memo;
    try {
        // Text changes only when the row is found, whereas the values below are reset in any case.
        if (textRow > 0 && rows.FindRow(textRow, s, memo))
            Text = memo;
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
    // Without a values row the block ends with these zeros, so Mode is then 0 and not the 2 of a
    // new object.
    Value1 = Value2 = 0;
    Switch1 = Switch2 = Switch3 = false;
    Mode = 0;
    try {
        if (valuesRow > 0 && rows.FindRow(valuesRow, s, memo))
            SetValuesText(memo);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
}

void THTML::LoadFromTable(db::DataSet& table, int textRow, int valuesRow)
{
    TSettingsTableRows rows(table);
    LoadFromRows(rows, textRow, valuesRow);
    try {
        if (textRow == 0 && table.FindField(kTextField))
            Text = table.FieldByName(kTextField)->AsString();
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
    try {
        if (valuesRow == 0 && table.FindField(kValuesField))
            SetValuesText(table.FieldByName(kValuesField)->AsString());
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
}

void THTML::SaveToTable(db::DataSet& table, int textRow, int valuesRow) const
{
    TSettingsTableRows rows(table);
    try {
        if (textRow > 0)
            rows.PostRow(textRow, QString(), &Text);
        else if (table.FindField(kTextField))
            table.FieldByName(kTextField)->SetAsString(Text);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
    try {
        const QString values = ValuesText();
        if (valuesRow > 0)
            rows.PostRow(valuesRow, QString(), &values);
        else if (table.FindField(kValuesField))
            table.FieldByName(kValuesField)->SetAsString(values);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
}
