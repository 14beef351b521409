// The price tiers of an article, stored as a component stream.
#pragma once
#include <QString>
#include <vector>

namespace db { class DataSet; }

// One price tier: from the quantity AValue on, the sales price less Factor percent.
struct TStepPrice {
    QString Info;
    double AValue = 0;     // quantity from which the tier applies
    double Price = 0;      // unit price, net, main currency
    double Factor = 0;     // discount in percent of the sales price

    void Assign(const TStepPrice& source) { *this = source; }
    bool operator==(const TStepPrice& o) const = default;
};

// The price tiers of an article, stored as a component stream in the blob THUMBNAIL.
class TStepPrices {
public:
    QString UnitText;      // a blank and the article's unit, set on loading

    int Count() const { return int(items_.size()); }
    TStepPrice& Items(int index) { return items_.at(size_t(index)); }
    const TStepPrice& Items(int index) const { return items_.at(size_t(index)); }
    TStepPrice& Add();
    void Clear() { items_.clear(); }
    void Assign(const TStepPrices& source) { *this = source; }
    bool operator==(const TStepPrices& o) const = default;

    // Tiers of the current article record (fields EINH, VKEU, THUMBNAIL); every price
    // recomputed from VKEU. A damaged stream or a missing field leaves no tiers.
    void LoadFromDataSet(db::DataSet& dataSet);
    // Sorts the tiers by quantity and writes them into THUMBNAIL of the record the
    // caller put into edit or insert state. Errors are swallowed.
    void SaveToDataSet(db::DataSet& dataSet);
    // "<AValue>=<Price>" per tier, CR LF between them.
    QString GetValueList(bool inSecondCurrency) const;
    // Loads the record's tiers and describes them ("Ab 5 Stk = 90,00 € 10% Info").
    void GetDescription(db::DataSet& dataSet, bool inSecondCurrency, QString& text, bool firstOnly,
                        bool netPrices);

    // By quantity, ascending.
    void Sort();

private:
    std::vector<TStepPrice> items_;
};

// Puts a tier collection into a component stream and takes it back out.
class TEKInfoLinesWrapper {
public:
    explicit TEKInfoLinesWrapper(TStepPrices* stepPrices) : StepPrices(stepPrices) {}
    TStepPrices* StepPrices;   // not owned

    QByteArray WriteStream() const;
    // Replaces the tiers by those of the stream; false (no tiers) for a damaged stream.
    bool ReadStream(const QByteArray& bytes);
};
