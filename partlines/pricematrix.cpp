// Selling-price matrices: classifying, applying, parsing and formatting, and their setup.
#include "partlines/pricematrix.h"

#include "foundation/settings.h"
#include "foundation/strutils.h"
#include "foundation/suitetables.h"
#include "foundation/expression.h"
#include "foundation/pricegroups.h"
#include "platform/db/sqltable.h"

#include <QListWidget>
#include <cmath>

namespace {

// Part of every key stored in the notes of a group; with another prefix, values already stored
// would no longer be found.
const QString kPrefix = QStringLiteral("TFupartspriceupdaterClass.");

// General number text that reads back: "1e400" and other non-finite values give "0".
QString NumberText(double value)
{
    return std::isfinite(value) ? FloatToStr(value) : QStringLiteral("0");
}

} // namespace

// Returns two bits: 1 when the text reads as a number other than 0, 2 when it holds a letter,
// bracket or operator. Both can be set, and callers test bit 2 first. A minus sign is enough for
// bit 2, so "-2" counts as a formula and not as a factor.
int TCustomPriceMatrixer::ClassifyPriceMatrixText(const QString& text)
{
    int kind = 0;
    if (SafeStrToFloat(text) != 0)
        kind |= 1;
    static const QString formulaChars = QStringLiteral("abcdefghijklmnopqrstuvwxyz()/*+-");
    const QString lower = text.toLower();
    for (const QChar c : lower) {
        if (formulaChars.contains(c)) {
            kind |= 2;
            break;
        }
    }
    return kind;
}

double TCustomPriceMatrixer::ApplyPriceMatrix(const QString& text, double ek)
{
    // Without a formula character the text is a plain factor: "2" with ek 10 gives 20.
    if (!(ClassifyPriceMatrixText(text) & 2))
        return SafeStrToFloat(text) * ek;
    QString formula = text;
    // A formula that does not mention EK is taken to continue from it: "+5" becomes "EK+5", and
    // with ek 10 the expression to evaluate is "10+5".
    if (!formula.toUpper().contains(QLatin1String("EK")))
        formula.prepend(QStringLiteral("EK"));
    ReplaceAllInText(formula, QStringLiteral("EK"), FloatToStr(ek));
    const double v = EvaluateExpression(formula);
    // An infinite or undefined result becomes 0, so callers get a finite price from a formula.
    return std::isfinite(v) ? v : 0;
}

void ParsePriceMatrix(TCustomPriceMatrixer& matrixer, const QString& commaText)
{
    const QStringList items = SplitCommaText(commaText);
    // Three items make a row: lower bound, upper bound, text. The integer division drops an
    // incomplete rest, so 7 items give 2 rows and the last item is ignored.
    const qsizetype rows = items.size() / 3;
    matrixer.Rows.clear();
    matrixer.Rows.reserve(size_t(rows));
    for (qsizetype i = 0; i < rows; ++i)
        matrixer.Rows.push_back({SafeStrToFloat(items[3 * i]), SafeStrToFloat(items[3 * i + 1]), items[3 * i + 2]});
}

// The first matching row wins and both bounds belong to it: with rows 0 to 10 and 10 to 20, ek 10
// takes the first. When nothing matches, `text` keeps its old value.
bool FindPriceMatrixRow(const TCustomPriceMatrixer& matrixer, QString& text, double ek)
{
    // A price of 0 finds no row, even where a range starts at 0.
    if (ek == 0)
        return false;
    for (const auto& row : matrixer.Rows) {
        if (row.From <= ek && ek <= row.To) {
            text = row.Text;
            return true;
        }
    }
    return false;
}

// Rows whose text is neither a formula nor a number other than 0 are left out. A row from 1 to 10
// with the text "2" shows as "[1 bis 10]  VK=EK * 2".
void FormatPriceMatrix(const TCustomPriceMatrixer& matrixer, QString& text)
{
    QString out;
    for (const auto& row : matrixer.Rows) {
        const int kind = TCustomPriceMatrixer::ClassifyPriceMatrixText(row.Text);
        const QString range = QStringLiteral("\r\n[") + NumberText(row.From) + QStringLiteral(" bis ")
                              + NumberText(row.To) + QStringLiteral("]");
        // The formula bit is tested first because a text may have both bits, and a formula must
        // not get the "VK=EK * " in front.
        if (kind & 2)
            out += range + QStringLiteral("  ") + row.Text;
        else if (kind & 1)
            out += range + QStringLiteral("  VK=EK * ") + row.Text;
    }
    // Each row starts with a line break; trimming removes the one before the first row.
    text = out.trimmed();
}

// ---- the settings of the groups

QStringList TPriceMatrixSetup::KeyNames()
{
    // ReadValues and WriteValues address these names by position. A name inserted in the middle
    // shifts all later ones, so the three places must change together.
    static const QStringList names = [] {
        QStringList n;
        for (const char* k : {"dcround.ItemIndex", "dcroundvalue.Text", "checkindividual", "checkfromgroup",
                              "checkindividualemptyaction", "MinValue", "PartsGroup.Use", "ProzVK", "NewEKValue",
                              "NewEKs", "VKPriceMatrix", "UseVKPriceMatrix", "VKPriceMatrixOnlyPutOver"})
            n << kPrefix + QLatin1String(k);
        return n;
    }();
    return names;
}

TPriceMatrixSetup::Values TPriceMatrixSetup::ReadValues(const QStringList& notes)
{
    TStringListEx lines;
    lines.Assign(notes);
    const QStringList keys = KeyNames();
    auto text = [&](int i) { return lines.GetValue(keys[i]); };
    auto flag = [&](int i) { return TextToBool(text(i)); };
    auto number = [&](int i) { return SafeStrToFloat(text(i)); };
    Values v;
    v.RoundIndex = StrToIntDef(text(0), 0);
    v.RoundValue = text(1);
    v.CheckIndividual = flag(2);
    v.CheckFromGroup = flag(3);
    v.CheckIndividualEmptyAction = flag(4);
    v.MinValue = number(5);
    v.PartsGroupUse = flag(6);
    v.ProzVK = number(7);
    v.NewEKValue = number(8);
    v.NewEKs = flag(9);
    v.VKPriceMatrix = text(10);
    v.UseVKPriceMatrix = flag(11);
    v.VKPriceMatrixOnlyPutOver = flag(12);
    return v;
}

void TPriceMatrixSetup::WriteValues(const Values& v, QStringList& notes)
{
    // Starts from the existing notes and hands the whole list back, so the notes may also hold
    // lines under other keys.
    TStringListEx lines;
    lines.Assign(notes);
    const QStringList keys = KeyNames();
    // Same order as KeyNames and one text per name; the loop below runs to the number of names and
    // would read past a shorter array.
    const QString texts[] = {QString::number(v.RoundIndex), v.RoundValue, BoolToText(v.CheckIndividual),
                             BoolToText(v.CheckFromGroup), BoolToText(v.CheckIndividualEmptyAction),
                             NumberText(v.MinValue), BoolToText(v.PartsGroupUse), NumberText(v.ProzVK),
                             NumberText(v.NewEKValue), BoolToText(v.NewEKs), v.VKPriceMatrix,
                             BoolToText(v.UseVKPriceMatrix), BoolToText(v.VKPriceMatrixOnlyPutOver)};
    for (int i = 0; i < keys.size(); ++i)
        lines.SetValue(keys[i], texts[i]);
    notes = lines;
}

// Groups[i], price group i and row i of the list belong together by index. Without price groups
// all stay empty, and the list may be null. The table is only pointed to and must outlive this
// object, since the destructor uses it.
TPriceMatrixSetup::TPriceMatrixSetup(QListWidget* list, db::SqlTable* table) : table_(table)
{
    const TPartsGroup* groups = GetTorvelSettings().PriceGroups.get();
    const int count = groups ? groups->Count() : 0;
    Groups.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        Groups.push_back(ReadValues(groups->GetGroup(i)->Notes));
    if (!list)
        return;
    list->clear();
    for (int i = 0; i < count; ++i) {
        // Passing the list to the constructor appends the item and makes the list its owner.
        auto* item = new QListWidgetItem(groups->GetGroup(i)->Name + QStringLiteral(" [")
                                         + groups->GetFactorTextByIndex(i) + QStringLiteral("]"), list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Groups[size_t(i)].PartsGroupUse ? Qt::Checked : Qt::Unchecked);
    }
    if (count > 0)
        list->setCurrentRow(0);
}

// Saving happens here, so changes to Groups reach the table only when the object is destroyed.
// Without a table they are dropped.
TPriceMatrixSetup::~TPriceMatrixSetup()
{
    if (!table_)
        return;
    try {
        save();
    } catch (...) {
        // destruction never throws; the settings stay as they were stored
    }
}

void TPriceMatrixSetup::save()
{
    TPartsGroup* groups = GetTorvelSettings().PriceGroups.get();
    if (!groups || !table_->Connection())
        return;
    // The number of price groups may have changed since construction, so both counts limit the
    // loop.
    for (int i = 0; i < groups->Count() && size_t(i) < Groups.size(); ++i)
        WriteValues(Groups[size_t(i)], groups->GetGroup(i)->Notes);
    // Opens the settings table separately; table_ only supplies the connection.
    db::SqlTable setup(table_->Connection(), QString::fromLatin1(suitetables::kSettingsTable));
    setup.Open();
    // The notes in memory already hold the new values at this point; a refusal only keeps them
    // from being written to the table.
    if (!GetTorvelSettings().PrepareTable(setup))
        return;
    TSettingsTableRows rows(setup);
    groups->SaveToTable(rows);
}
