// Price tiers: sorting, their stream, loading from and saving to an article.
#include "partlines/stepprices.h"

#include "foundation/settings.h"
#include "foundation/currency.h"
#include "platform/db/dataset.h"
#include "platform/numfmt.h"
#include "platform/stream/collectionstream.h"

#include <algorithm>
#include <cmath>

namespace {

// WriteStream and ReadStream must use the same pair of names; with a changed name the reader would
// no longer ask for what stored blobs contain.
const QString kRootClass = QStringLiteral("TEKInfoLinesWrapper");
const QString kProperty = QStringLiteral("StepPrices");

// NaN sorts behind every number, so the order stays a strict one.
bool QuantityLess(const TStepPrice& a, const TStepPrice& b)
{
    if (std::isnan(a.AValue))
        return false;
    // For 5 and NaN the result is true, for NaN and 5 false, and for two NaN false, so NaN entries
    // count as equal to each other.
    return std::isnan(b.AValue) || a.AValue < b.AValue;
}

} // namespace

// The reference points into the vector, so the next Add may invalidate it; fill the tier before
// adding another.
TStepPrice& TStepPrices::Add()
{
    items_.emplace_back();
    return items_.back();
}

// std::sort is not stable: tiers with the same quantity may change places.
void TStepPrices::Sort()
{
    std::sort(items_.begin(), items_.end(), QuantityLess);
}

// Properties still at their default are left out: a tier with quantity 5 and 10 percent stores
// just these two. A tier with nothing set still adds an empty item, so the number of tiers is
// kept.
QByteArray TEKInfoLinesWrapper::WriteStream() const
{
    std::vector<TStreamCollectionItem> items;
    for (int i = 0; i < StepPrices->Count(); ++i) {
        const TStepPrice& s = StepPrices->Items(i);
        TStreamCollectionItem item;
        if (!s.Info.isEmpty())
            item.Properties.Add(QStringLiteral("Info"), TStreamValue::String(s.Info));
        if (s.AValue != 0)
            item.Properties.Add(QStringLiteral("AValue"), TStreamValue::Float80(s.AValue));
        if (s.Price != 0)
            item.Properties.Add(QStringLiteral("Price"), TStreamValue::Float80(s.Price));
        if (s.Factor != 0)
            item.Properties.Add(QStringLiteral("Factor"), TStreamValue::Float80(s.Factor));
        items.push_back(std::move(item));
    }
    return WriteCollectionStream(kRootClass, kProperty, std::move(items));
}

// Decodes into a local list and copies it only after the last tier has passed, so a false return
// leaves the target empty, not half filled.
bool TEKInfoLinesWrapper::ReadStream(const QByteArray& bytes)
{
    StepPrices->Clear();
    std::vector<TStreamCollectionItem> items;
    if (!ReadCollectionStream(bytes, kRootClass, kProperty,
                              {{"Info", TItemPropertyKind::Text},
                               {"AValue", TItemPropertyKind::Float},
                               {"Price", TItemPropertyKind::Float},
                               {"Factor", TItemPropertyKind::Float}},
                              items))
        return false;
    TStepPrices read;
    for (const TStreamCollectionItem& item : items) {
        TStepPrice& s = read.Add();
        s.Info = item.Properties.Text(QStringLiteral("Info"));
        s.AValue = double(item.Properties.Float(QStringLiteral("AValue")));
        // The stored price is not tested below; LoadFromDataSet replaces it by one computed from
        // VKEU.
        s.Price = double(item.Properties.Float(QStringLiteral("Price")));
        s.Factor = double(item.Properties.Float(QStringLiteral("Factor")));
        // A quantity or discount that is no finite number marks the stream as damaged.
        if (!std::isfinite(s.AValue) || !std::isfinite(s.Factor))
            return false;
    }
    // Copying tier by tier leaves the target's UnitText alone, which LoadFromDataSet has set
    // before this call; assigning the whole collection would blank it.
    for (int i = 0; i < read.Count(); ++i)
        StepPrices->Add() = read.Items(i);
    return true;
}

void TStepPrices::LoadFromDataSet(db::DataSet& dataSet)
{
    Clear();
    try {
        UnitText = QLatin1Char(' ') + dataSet.FieldByName(QStringLiteral("EINH"))->AsString();
        const double vk = dataSet.FieldByName(QStringLiteral("VKEU"))->AsFloat();
        const QByteArray bytes = dataSet.FieldByName(QStringLiteral("THUMBNAIL"))->AsBytes();
        TEKInfoLinesWrapper wrapper(this);
        if (!bytes.isEmpty() && !wrapper.ReadStream(bytes))
            Clear();
        // With VKEU 100 and a factor of 10 the price becomes 90, whatever price the stream held.
        for (TStepPrice& s : items_)
            s.Price = vk * (100 - s.Factor) / 100;
    } catch (const db::DbError& e) {
        // an article table without the field has no tiers; any other error passes on
        Clear();
        if (e.kind() != db::ErrorKind::NoSuchField)
            throw;
    }
}

// Sorts this object itself, so the tiers in memory are in quantity order afterwards too.
void TStepPrices::SaveToDataSet(db::DataSet& dataSet)
{
    Sort();
    const QByteArray bytes = TEKInfoLinesWrapper(this).WriteStream();
    db::Field* field = dataSet.FindField(QStringLiteral("THUMBNAIL"));
    if (!field)
        return;   // an article table without the field keeps no tiers
    auto blob = dataSet.CreateBlobStream(field, QIODevice::WriteOnly);
    blob->write(bytes);
    // The bytes reach the field on closing. An error raised by this call passes to the caller,
    // while one leaving the stream's destructor would end the program.
    blob->close();
}

// Uses the tiers as they were last loaded or added, without reading the record. A quantity of 5 at
// a price of 90 gives "5=90".
QString TStepPrices::GetValueList(bool inSecondCurrency) const
{
    QStringList lines;
    for (const TStepPrice& s : items_) {
        const double price = inSecondCurrency ? double(MultiplyByCurrencyFactor(s.Price)) : s.Price;
        lines << FloatToStr(s.AValue) + QLatin1Char('=') + FloatToStr(price);
    }
    return lines.join(QStringLiteral("\r\n")).trimmed();
}

// Loading replaces the tiers and the unit text held by this object, so any unsaved tiers in it are
// lost.
void TStepPrices::GetDescription(db::DataSet& dataSet, bool inSecondCurrency, QString& text, bool firstOnly,
                                 bool netPrices)
{
    try {
        LoadFromDataSet(dataSet);
        if (items_.empty()) {
            text = firstOnly ? QStringLiteral("Leer") : QStringLiteral("Keine Staffelpreise");
            return;
        }
        // MWST is read for gross prices only, so a record without that field can still be
        // described with net prices.
        const double taxRate = netPrices ? 0 : dataSet.FieldByName(QStringLiteral("MWST"))->AsFloat();
        const QString secondSuffix = inSecondCurrency ? GetTorvelSettings().AlterCurrency.GetSuffix() : QString();
        const QString priceMask = GetPriceFormat();
        QStringList texts;
        for (const TStepPrice& s : items_) {
            long double price = s.Price;
            // Tax goes on before the currency factor, and the price mask is applied last, to the
            // finished amount.
            if (!netPrices)
                price = AddPercent(1, price, taxRate);
            QString priceText;
            if (inSecondCurrency)
                priceText = FormatFloat(priceMask, double(MultiplyByCurrencyFactor(price))) + secondSuffix;
            else
                priceText = FormatFloat(priceMask, double(price)) + GetMainCurrencyText();
            texts << QStringLiteral("Ab ") + FormatFloat(QStringLiteral("###0.##"), s.AValue) + UnitText +
                         QStringLiteral(" = ") + priceText + QLatin1Char(' ') +
                         FormatFloat(QStringLiteral("###0.##%"), s.Factor) + QLatin1Char(' ') + s.Info;
            // Loading does not sort, so this is the first tier as stored, which is the lowest
            // quantity when SaveToDataSet wrote it.
            if (firstOnly)
                break;
        }
        text = firstOnly ? texts.first() : texts.join(QStringLiteral("\r\n")).trimmed();
    } catch (const std::exception&) {
        // a description that cannot be made reads "??" where it is shown
        text = QStringLiteral("??");
    }
}
