// The readers of a line grid's lines and of a set line's part list for output code.
#include "partlines/gridreaders.h"

#include "foundation/classregistry.h"
#include "foundation/currency.h"
#include "foundation/strutils.h"
#include "partlines/datagridmodel.h"
#include "partlines/linetotals.h"
#include "platform/numfmt.h"

#include <algorithm>
#include <vector>

namespace {

// The function-local static is built on first call, so a source can be set even while other files'
// statics are still being initialised. An empty function means no source is active.
TLongTextVariableSource& VariableSource()
{
    static TLongTextVariableSource source;
    return source;
}

// True when `target` is a total the program stores for these lines (the article's price after a
// save): their sum to the cent, or their line amounts rounded as the line grid shows and sums
// them. Such a price comes from the lines themselves, so they keep the prices the user typed.
bool IsRoundedTotalOf(const TExactAmount& target, const TLineList& lines, const TExactAmount& sum)
{
    // A target such as 19.9900000001 becomes 19.99 here and still counts as a price in whole
    // cents. One with real digits beyond the cent, such as 19.995, fails the next test and is
    // scaled instead.
    const TExactAmount price = target.RoundedTo(6);   // the noise of a net/gross round trip
    if (price != price.RoundedTo(2))
        return false;
    // The two roundings can differ: a sum of 1.01496 gives 1.01 directly, but 1.0150 and then 1.02
    // by way of four decimals. Either one is accepted as the stored total.
    if (price == sum.RoundedTo(2) || price == sum.RoundedTo(4).RoundedTo(2))   // the editor rounds twice
        return true;
    return price == LinesAmountTotal(lines);
}

// The scaled lines' amounts, each rounded to the cent as the grid shows and sums them, lose or gain
// cents against `target`: the lines whose share lost (or gained) most take a cent each, so that the
// list's value is the price. `shares` are the lines' exact scaled amounts.
void MatchRoundedTotal(TLineList& lines, const std::vector<TExactAmount>& shares,
                       const std::vector<TExactAmount>& qty, const TExactAmount& target)
{
    std::vector<TExactAmount> shown(shares.size());
    std::vector<qsizetype> priced;
    TExactAmount total;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Lines with no quantity, with code "t" or with a no-price code are left out of both the
        // total and the list of lines that may take a cent.
        const QString& code = lines[i][plfUnUsed];
        if (qty[size_t(i)].IsZero() || code == QLatin1String("t") || IsNoPriceCode(code))
            continue;
        shown[size_t(i)] = LineNetAmount(lines[i][plfStueck], lines[i][plfEinzelbetrag]).Exact();
        total += shown[size_t(i)];
        priced.push_back(i);
    }
    // Both sides are rounded to the cent, so the difference is a whole number of cents and the
    // loop below can count it down to exactly zero. Three lines with shares of 3.3333 shown as
    // 3.33 total 9.99 against a target of 10.00, so 0.01 is missing.
    TExactAmount missing = target.RoundedTo(2) - total.RoundedTo(2);
    if (missing.IsZero())
        return;
    const bool up = !missing.IsNegative();
    const TExactAmount cent = TExactAmount::FromInt(up ? 1 : -1) / TExactAmount::FromInt(100);
    // Positive when rounding lowered the share, negative when it raised it: a share of 3.336 shown
    // as 3.34 gives -0.004. The sort therefore puts the largest value first when adding cents and
    // the smallest first when taking them away.
    const auto lost = [&](qsizetype i) { return shares[size_t(i)] - shown[size_t(i)]; };
    // A stable sort keeps list order among equal shares, so the same list and price give the same
    // result each time.
    std::stable_sort(priced.begin(), priced.end(),
                     [&](qsizetype a, qsizetype b) { return up ? lost(a) > lost(b) : lost(a) < lost(b); });
    // Each line is visited once and moves by one cent at most, so a difference of more cents than
    // there are priced lines is not used up here. ScalePrices compares the totals afterwards.
    for (const qsizetype i : priced) {
        if (missing.IsZero())
            break;
        const TExactAmount want = shown[size_t(i)] + cent;
        const TExactAmount& q = qty[size_t(i)];
        // The new unit price is derived from the wanted line amount, then checked by computing
        // that amount again from the written text, because the text may not hold the quotient
        // exactly.
        const QString text = PriceText(want / q, want.ToLongDouble() / q.ToLongDouble());
        // a rounding to 0.05 moves no line by a cent: that line stays
        if (LineNetAmount(lines[i][plfStueck], text).Exact() != want)
            continue;
        lines[i][plfEinzelbetrag] = text;
        missing -= cent;
    }
}

} // namespace

// ---- grid reader ----

TGetDataGridData::TGetDataGridData(TDataGridModel* grid, const QString& text, bool secondCurrency, bool net,
                                   double vatRate, double price)
{
    // The qualified call makes plain that this class's own version runs, as virtual calls do not
    // reach a derived class during construction. The part-list reader therefore calls its own
    // version from its own constructors.
    TGetDataGridData::CreateWithText(grid, text, secondCurrency, net, vatRate, price);
}

TGetDataGridData::TGetDataGridData(TDataGridModel* grid, int row, bool secondCurrency, bool net)
{
    TGetDataGridData::CreateFromGridLine(grid, row, secondCurrency, net);
}

TGetDataGridData::TGetDataGridData(TDataGridModel* grid) { TGetDataGridData::CreateWithGrid(grid); }

void TGetDataGridData::CreateWithText(TDataGridModel* grid, const QString&, bool secondCurrency, bool net,
                                      double vatRate, double)
{
    // Only the pointer is kept and the reader does not delete it, so the grid must outlive the
    // reader.
    grid_ = grid;
    secondCurrency_ = secondCurrency;
    net_ = net;
    vatRate_ = vatRate;
    count_ = 0;
    index_ = -1;
}

void TGetDataGridData::CreateFromGridLine(TDataGridModel* grid, int, bool secondCurrency, bool net)
{
    grid_ = grid;
    secondCurrency_ = secondCurrency;
    net_ = net;
    vatRate_ = 0;
    count_ = 0;
    index_ = -1;
}

void TGetDataGridData::CreateWithGrid(TDataGridModel* grid) { grid_ = grid; }

// With a grid the result follows its current row count: five rows give 4, while the row accessors
// below accept rows 0 to 4. The stored count is used only without a grid.
int TGetDataGridData::Count() const { return grid_ ? grid_->RowCount() - 1 : count_; }

QString TGetDataGridData::GetLineType(int row) const
{
    return grid_ && row >= 0 && row < grid_->RowCount() ? grid_->Cells(0, row) : QString();
}

QString TGetDataGridData::GetCell(int col, int row, const QString&) const
{
    // Negative columns down to -2 are allowed because the grid keeps more data there;
    // GetSecondLine takes its text from column -2. Out-of-range cells read as an empty string.
    if (!grid_ || row < 0 || row >= grid_->RowCount() || col < -2 || col >= grid_->ColCount())
        return {};
    return grid_->Cells(col, row);
}

QString TGetDataGridData::GetSecondLine(int row) const
{
    if (!grid_ || row < 0 || row >= grid_->RowCount())
        return {};
    QString text = grid_->Cells(-2, row);
    // With a long-draw handler the text is returned as it stands after the handler's call. Only
    // the path without a handler replaces the variables here.
    if (TCustomExternalLongDraw* handler = grid_->LongDraw()) {
        handler->GetPlainText(grid_->GetRowLongText(row), text, true);
        return text;
    }
    return ReplaceLongTextVariables(text);
}

bool TGetDataGridData::HasLongText(int row) const
{
    if (!grid_ || !grid_->LongDraw() || row < 0 || row >= grid_->RowCount())
        return false;
    return grid_->GetRowLongText(row)->Data()->HasData();
}

QString TGetDataGridData::GetStoredText(const QString&) const { return {}; }

// ---- part-list reader ----

TGetDataGridDataPartList::TGetDataGridDataPartList(TDataGridModel* grid, const QString& text, bool secondCurrency,
                                                   bool net, double vatRate, double price)
{
    TGetDataGridDataPartList::CreateWithText(grid, text, secondCurrency, net, vatRate, price);
}

TGetDataGridDataPartList::TGetDataGridDataPartList(TDataGridModel* grid, int row, bool secondCurrency, bool net)
{
    TGetDataGridDataPartList::CreateFromGridLine(grid, row, secondCurrency, net);
}

void TGetDataGridDataPartList::CreateWithText(TDataGridModel* grid, const QString& text, bool secondCurrency,
                                              bool net, double vatRate, double price)
{
    // The base call must come first: it sets the line count to 0 and would otherwise wipe the
    // count that parsing the text sets. The index stays -1, so fields read as empty until SetIndex
    // is called.
    TGetDataGridData::CreateWithText(grid, text, secondCurrency, net, vatRate, price);
    SetText(text, secondCurrency, net, vatRate, TExactAmount::FromDouble(price));
}

void TGetDataGridDataPartList::SetText(const QString& text, bool secondCurrency, bool net, double vatRate,
                                       const TExactAmount&)
{
    // LoadText resets currency, net and VAT to their defaults, so the caller's values are assigned
    // after it. The price parameter is not used, and the unit prices stay as the text has them.
    LoadText(text);
    secondCurrency_ = secondCurrency;
    net_ = net;
    vatRate_ = vatRate;
}

void TGetDataGridDataPartList::LoadText(const QString& text)
{
    storedText_ = text;
    // Net prices in the first currency are the form that CreateFromGridLine leaves unconverted, so
    // these are the matching defaults for freshly read text.
    secondCurrency_ = false;
    net_ = true;
    vatRate_ = 0;
    lines_.clear();
    ReadText();
}

void TGetDataGridDataPartList::ReadText()
{
    lines_.clear();
    flags_ = ReadHeaderFlags(storedText_);
    // An oversized text still yields its header flags, but no lines and a count of 0. The text
    // itself stays in storedText_.
    oversized_ = !PartListTextFits(storedText_);
    if (!oversized_) {
        // Without a header end mark the whole text is parsed as lines; otherwise parsing starts
        // just after the mark.
        const qsizetype sep = storedText_.indexOf(QChar(kPartListHeaderEnd));
        ParseLines(sep < 0 ? QStringView(storedText_) : QStringView(storedText_).mid(sep + 1), lines_);
    }
    count_ = int(lines_.size());
}

std::uint8_t TGetDataGridDataPartList::ReadHeaderFlags(const QString& text)
{
    // The leading :: picks the free function, since the plain name would call this method again.
    // The flags are also kept as a side effect, and GetHeader and ReplaceHeader build on them.
    flags_ = ::ReadHeaderFlags(text);
    return flags_;
}

QString TGetDataGridDataPartList::ReplaceHeader(const QString& text) const { return ::ReplaceHeader(flags_, text); }

QString TGetDataGridDataPartList::GetText()
{
    QString text = GetHeader();
    linePartSize_ = 0;
    if (count_ >= 1) {
        const qsizetype header = text.size();
        // The count limits what is written: with five lines and a count of 3, only the first three
        // go out. A count above the list size writes the whole list.
        WriteLines(count_ < lines_.size() ? lines_.mid(0, count_) : lines_, text);
        linePartSize_ = text.size() - header;
    }
    return text;
}

QString TGetDataGridDataPartList::GetField(const QString& fieldName, int line) const
{
    const int field = PartListFieldIndex(fieldName);
    if (field < 0 || line < 0 || line >= lines_.size())
        return {};
    return lines_[line][field];
}

TCurrency TGetDataGridDataPartList::GetTotal() const
{
    // Every line counts here, whatever its code, unlike in MatchRoundedTotal. Products are added
    // exactly and turned into currency only at the end, so 3 x 0.3333 contributes 0.9999.
    TExactAmount total;
    for (const TLine& line : lines_)
        total += TExactAmount::Parse(line[plfStueck]) * TExactAmount::Parse(line[plfEinzelbetrag]);
    return total.ToCurrency();
}

bool TGetDataGridDataPartList::DistributePrice(bool reread, const TExactAmount& price)
{
    // Rereading parses the stored text again and discards changes made to the lines or the count
    // since then.
    if (reread)
        ReadText();
    try {
        return ScalePrices(price);
    } catch (const ECurrencyRangeError&) {
        return false;   // amounts beyond the currency range: left as they are
    }
}

bool TGetDataGridDataPartList::ScalePrices(const TExactAmount& target)
{
    if (lines_.isEmpty())
        return target.IsZero();
    const qsizetype n = lines_.size();
    // a quotient no text holds exactly is written with the 15 digits of its float
    const long double price = target.ToLongDouble();
    std::vector<TExactAmount> value(static_cast<size_t>(n)), qty(static_cast<size_t>(n));
    TExactAmount sum;
    // Fills quantities, values and their sum from the lines' current texts. It has to run again
    // after quantities or prices are filled in below, or the scaling would use old figures.
    auto measure = [&] {
        sum = {};
        for (qsizetype i = 0; i < n; ++i) {
            qty[size_t(i)] = TExactAmount::Parse(lines_[i][plfStueck]);
            value[size_t(i)] = TExactAmount::Parse(lines_[i][plfEinzelbetrag]) * qty[size_t(i)];
            sum += value[size_t(i)];
        }
    };
    measure();
    // A zero price clears the unit prices and keeps the quantities. Handling it here also keeps
    // zero out of the scaling.
    if (target.IsZero()) {
        for (TLine& line : lines_)
            line[plfEinzelbetrag].clear();
        return true;
    }
    if (target == sum || IsRoundedTotalOf(target, lines_, sum))
        return true;
    const bool noQuantities = std::all_of(qty.begin(), qty.end(), [](const TExactAmount& q) { return q.IsZero(); });
    // With no quantity anywhere, each line becomes one piece, and the price is then split evenly.
    if (noQuantities)
        for (TLine& line : lines_)
            line[plfStueck] = QStringLiteral("1");
    const bool noValues =
        std::all_of(value.begin(), value.end(), [](const TExactAmount& v) { return v.IsZero(); }) || noQuantities;
    if (noValues) {
        // Equal starting prices only set the proportions; the scaling below brings them to the
        // target. For a target of 12 and three lines of quantity 2, each starts at 4, the sum is
        // 24, each share is 4 and the unit price ends at 2.
        const QString each = PriceText(target / TExactAmount::FromInt(n), price / n);
        for (TLine& line : lines_)
            if (!TExactAmount::Parse(line[plfStueck]).IsZero())
                line[plfEinzelbetrag] = each;
    }
    if (noQuantities || noValues)
        measure();
    if (sum.IsZero())
        return false;   // values that cancel out: nothing to scale
    // New prices are collected first and written in a second loop, so a range error during the
    // calculation does not leave some lines scaled and others not.
    std::vector<QString> prices(static_cast<size_t>(n));
    std::vector<TExactAmount> shares(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i) {
        if (qty[size_t(i)].IsZero())
            continue;
        shares[size_t(i)] = target * value[size_t(i)] / sum;
        const TExactAmount unit = shares[size_t(i)] / qty[size_t(i)];
        const long double approx = price * value[size_t(i)].ToLongDouble() / sum.ToLongDouble() /
                                   qty[size_t(i)].ToLongDouble();
        prices[size_t(i)] = PriceText(unit, approx);
    }
    for (qsizetype i = 0; i < n; ++i)
        if (!qty[size_t(i)].IsZero())
            lines_[i][plfEinzelbetrag] = prices[size_t(i)];
    MatchRoundedTotal(lines_, shares, qty, target);
    // Success means either that the rounded line amounts add up to the price in cents, or that the
    // exact total is practically equal to it.
    return LinesAmountTotal(lines_) == target.RoundedTo(2) || IsNearZero((GetTotal().Exact() - target).ToDouble());
}

void TGetDataGridDataPartList::SetLineCount()
{
    // A smaller count drops lines from the end and a larger one appends empty lines; zero or less
    // leaves the list alone.
    if (count_ > 0)
        lines_.resize(count_);
}

QString TGetDataGridDataPartList::GetCell(int col, int row, const QString& fieldName) const
{
    if (fieldName == QLatin1String("SummeBetrag"))
        return {};
    if (fieldName == QLatin1String("Stueck")) {
        // `col` and `row` address the set's quantity in the grid, while the item comes from
        // index_. A set quantity of 2 and an item quantity of 3 give 6.
        const QString setQty =
            grid_ && row >= 0 && row < grid_->RowCount() && col >= 0 && col < grid_->ColCount()
                ? grid_->Cells(col, row)
                : QString();
        try {
            return (TExactAmount::Parse(setQty) * TExactAmount::Parse(GetField(fieldName, index_))).ToText();
        } catch (const ECurrencyRangeError&) {
            // beyond the exact currency range: the float form, as before exact amounts
            return FloatToStr(SafeStrToFloat(setQty) * SafeStrToFloat(GetField(fieldName, index_)));
        }
    }
    return GetField(fieldName, index_);
}

QString TGetDataGridDataPartList::GetSecondLine(int) const { return GetField(QStringLiteral("Second"), index_); }

void TGetDataGridDataPartList::CreateFromGridLine(TDataGridModel* grid, int row, bool secondCurrency, bool net)
{
    TGetDataGridData::CreateFromGridLine(grid, row, secondCurrency, net);
    const bool inside = grid && row >= 0 && row < grid->RowCount();
    LoadText(inside ? grid->FieldCell(QStringLiteral("intern"), row) : QString());
    secondCurrency_ = secondCurrency;
    net_ = net;
    if (lines_.isEmpty())
        return;
    // The items are converted before the price is distributed, so that they are in the currency
    // and net or gross form asked for when they are scaled to the row's price. The VAT rate is
    // read only when a conversion is needed and stays 0 otherwise.
    if (secondCurrency || !net) {
        vatRate_ = SafeStrToFloat(grid->FieldCell(QStringLiteral("Steuer"), row));
        for (TLine& line : lines_)
            line[plfEinzelbetrag] = StoredToDisplayPriceText(line[plfEinzelbetrag], secondCurrency, net, vatRate_);
    }
    // No reread here, since parsing the stored text again would undo the conversion above.
    DistributePrice(false, TExactAmount::Parse(grid->FieldCell(QStringLiteral("Einzelbetrag"), row)));
    // The flags take effect last. Without kPrintPartList the reader reports no items, which needs
    // the count reset too because Count returns it; without kPrintPrices the items stay but their
    // prices are blanked.
    if (!(flags_ & kPrintPartList)) {
        lines_.clear();
        count_ = 0;
    } else if (!(flags_ & kPrintPrices)) {
        for (TLine& line : lines_)
            line[plfEinzelbetrag].clear();
    }
}

// ---- registration ----

void RegisterGridReaders()
{
    // The initialiser of a local static runs once, so repeated calls register nothing again.
    static const bool once = [] {
        RegisterClass<TGetDataGridData>();
        RegisterClass<TCustomSPrice>();
        return true;
    }();
    (void)once;
}

void RegisterPartListReader()
{
    static const bool once = [] {
        RegisterClass<TGetDataGridDataPartList>();
        return true;
    }();
    (void)once;
}

// ---- long-text variables ----

void SetLongTextVariableSource(TLongTextVariableSource source) { VariableSource() = std::move(source); }

QString ReplaceLongTextVariables(const QString& text)
{
    const TLongTextVariableSource& source = VariableSource();
    if (!source)
        return text;
    QString out = text;
    static const QString strip = QStringLiteral("{} \t");
    // Pairs are applied in order to the text already changed, so a value containing the
    // placeholder of a later pair is replaced in turn.
    for (const auto& [rawName, value] : source()) {
        qsizetype a = 0, b = rawName.size();
        while (a < b && strip.contains(rawName[a]))
            ++a;
        while (b > a && strip.contains(rawName[b - 1]))
            --b;
        // A name made up only of braces and blanks is skipped, as it would otherwise replace every
        // "{}" in the text. A name given as " {Name} " is searched for as "{Name}".
        if (a == b)
            continue;
        ReplaceAllInText(out, QLatin1Char('{') + rawName.mid(a, b - a) + QLatin1Char('}'), value);
    }
    return out;
}
