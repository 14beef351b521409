// The part-list engine: the shared table and cursor, reading, saving, costing, expanding.
#include "partlines/partlistengine.h"

#include "foundation/classregistry.h"
#include "foundation/strutils.h"
#include "foundation/currency.h"
#include "partlines/gridreaders.h"
#include "partlines/partliststore.h"
#include "partlines/partlisttable.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "platform/numfmt.h"

#include <memory>

namespace {

// Holds the one part-list table and the one article cursor that the functions below share, both
// empty until first asked for. Reading and costing take a stored text, parse it into lines and
// seek each line's article through this cursor, so a seek in one function moves the row that
// another sees. Saving goes through TPartListStore instead. ReleasePartListAccess empties both,
// and the next request opens them again.
struct SharedAccess {
    std::unique_ptr<TLinkTableClass> lists;
    std::unique_ptr<db::SqlTable> articleCursor;
};

SharedAccess& Shared()
{
    static SharedAccess access;
    return access;
}

db::SqlTable* AsSqlTable(db::DataSet* articles) { return dynamic_cast<db::SqlTable*>(articles); }

} // namespace

// True leaves the cursor on the article's row, which the callers' field pointers then read. Empty
// or non-numeric text fails the conversion, so it is never looked up as ID 0.
bool SeekArticle(db::SqlTable& cursor, const QString& articleId)
{
    bool ok = false;
    const qint64 id = articleId.trimmed().toLongLong(&ok);
    return ok && cursor.FindKey({id});
}

TLinkTableClass* SharedPartListTable(db::DataSet* articles)
{
    db::SqlTable* table = AsSqlTable(articles);
    if (!table || !table->Connection())
        return nullptr;
    SharedAccess& s = Shared();
    // A closed table or one on another connection is replaced, so a pointer returned earlier must
    // not be kept across calls.
    if (s.lists && (!s.lists->Active() || s.lists->Connection() != table->Connection()))
        s.lists.reset();
    if (!s.lists)
        s.lists = std::make_unique<TLinkTableClass>(table->Connection(), true);
    // A table that failed to open stays held but is answered as null; the next call finds it
    // inactive and tries again.
    return s.lists->Active() ? s.lists.get() : nullptr;
}

db::SqlTable* SharedArticleCursor(db::DataSet* articles)
{
    db::SqlTable* table = AsSqlTable(articles);
    if (!table || !table->Connection())
        return nullptr;
    SharedAccess& s = Shared();
    auto& c = s.articleCursor;
    // The table name counts too, because the cursor opens whatever table `articles` names. Being a
    // separate object, it leaves the caller's own row where it is.
    if (c && (!c->Active() || c->Connection() != table->Connection() || c->TableName() != table->TableName()))
        c.reset();
    if (!c) {
        c = std::make_unique<db::SqlTable>(table->Connection(), table->TableName(), QStringLiteral("ID"));
        c->Open();
    }
    return c.get();
}

// True means the list has lines, not that a price changed. A line whose article is not found keeps
// its stored price.
bool RefreshPartListPrices(TGetDataGridDataPartList& list, db::SqlTable& cursor)
{
    if (list.Lines().isEmpty())
        return false;
    db::Field* vkeu = cursor.FieldByName(QStringLiteral("VKEU"));
    for (TLine& line : list.Lines())
        if (SeekArticle(cursor, line[plfIDArtikel]))
            line[plfEinzelbetrag] = PriceText(vkeu->AsFloat());
    return true;
}

void ReleasePartListAccess()
{
    Shared().articleCursor.reset();
    Shared().lists.reset();
}

TPutPartList::TPutPartList(QObject* parent) : TPartListFunction(parent) {}

void TPutPartList::GetPartList(db::DataSet* articles, int id, TPartListResult& result, bool refresh)
{
    result = {};
    TLinkTableClass* lists = SharedPartListTable(articles);
    if (!lists)
        return;
    // Without a refresh only Text is filled; Total and Count stay at their defaults.
    result.Text = lists->ReadPartListText(id);
    if (!refresh || result.Text.isEmpty())
        return;
    TGetDataGridDataPartList list;
    list.LoadText(result.Text);
    // The cursor can be dereferenced here: SharedPartListTable has already passed the same checks
    // on `articles`. The new prices go into the result only, nothing is stored.
    if (!RefreshPartListPrices(list, *SharedArticleCursor(articles)))
        return;   // no lines, or too large to read: handed out as stored
    result.Text = list.GetText();
    result.Total = list.GetTotal();
    result.Count = int(list.Lines().size());
}

QString TPutPartList::SavePartListText(db::DataSet* articles, int id, const QString& text)
{
    return TPartListStore(articles).Put(id, text);
}

void TPutPartList::SavePartList(db::DataSet* articles, int id, const QString& text)
{
    SavePartListText(articles, id, text);
}

// Cost adds quantity times EKEU: 2 at 3.00 and 1 at 4.50 give 10.50. Profit works on the line
// prices after `setPrice` is distributed over them. False means no lines could be costed.
bool TPutPartList::CalcCost(db::DataSet* articles, const QString& text, TExactAmount& cost,
                            const TExactAmount& setPrice, TExactAmount& profit, const TProfitCallback& profitOf)
{
    cost = TExactAmount();
    profit = TExactAmount();
    if (!AsSqlTable(articles) || text.isEmpty())
        return false;
    db::SqlTable* cursor = SharedArticleCursor(articles);
    TGetDataGridDataPartList list;
    list.LoadText(text);
    list.DistributePrice(false, setPrice);
    db::Field* ekeu = cursor->FieldByName(QStringLiteral("EKEU"));
    db::Field* grup = cursor->FieldByName(QStringLiteral("GRUP"));
    TExactAmount costSum, profitSum;
    for (const TLine& line : list.Lines()) {
        const TExactAmount quantity = TExactAmount::Parse(line[plfStueck]);
        const double q = quantity.ToDouble();
        const long double p = TExactAmount::Parse(line[plfEinzelbetrag]).ToLongDouble();
        if (SeekArticle(*cursor, line[plfIDArtikel])) {
            const double ek = ekeu->AsFloat();
            costSum += quantity * TExactAmount::FromDouble(ek);
            // The field pointers follow the cursor, so GRUP and EKEU belong to the article just
            // found.
            if (profitOf)
                profitSum += quantity * TExactAmount::FromDouble(double(profitOf(grup->AsInteger(), 1, q, p, ek)));
        } else if (profitOf) {
            // A line without an article adds no cost but still counts for profit, with group -1
            // and a purchase price of 0.
            profitSum += quantity * TExactAmount::FromDouble(double(profitOf(-1, 0, q, p, 0)));
        }
    }
    cost = costSum;
    profit = profitSum;
    return !list.Lines().isEmpty();
}

bool TPutPartList::ExpandBookItem(TBookItem& item, const TBookItemCallback& add)
{
    const TExactAmount setPrice = SubtractPercent(1, TExactAmount::FromLongDouble(item.UnitPrice),
                                                  TExactAmount::FromLongDouble(item.Discount));
    TGetDataGridDataPartList list;
    list.LoadText(item.PartListText);
    // Checked before `item` is touched, so an item without lines comes back unchanged and `add` is
    // not called.
    if (list.Lines().isEmpty())
        return false;
    item.IsSet = 1;
    // Taken before the "[SET=" suffix is appended, or short captions would carry it into every
    // part.
    const QString shortCaption = item.Caption.left(20);
    // The amount shown is before discount: 2 sets at 50 show 100, while the parts share the
    // discounted price.
    item.Caption = item.Caption.left(40) + QStringLiteral("[SET=") +
                   (TExactAmount::FromDouble(double(item.UnitPrice)) * TExactAmount::FromDouble(item.Quantity))
                       .Format(GetPriceFormat()) +
                   QStringLiteral("]");
    // The set itself is handed over before its parts, which follow in line order.
    if (add)
        add(item);
    list.DistributePrice(false, setPrice);
    for (const TLine& line : list.Lines()) {
        TBookItem part;
        bool ok = false;
        const int articleId = line[plfIDArtikel].trimmed().toInt(&ok);
        part.IsSetItem = 1;
        part.ArticleId = ok ? articleId : -1;
        // Line quantities are per set: 3 pieces in a set sold twice become 6. The unit price stays
        // per piece, so only the quantity is multiplied.
        const TExactAmount quantity = TExactAmount::Parse(line[plfStueck]) * TExactAmount::FromDouble(item.Quantity);
        const TExactAmount unitPrice = TExactAmount::Parse(line[plfEinzelbetrag]);
        part.Quantity = quantity.ToDouble();
        part.Serial = line[plfSeriennummer];
        part.SerialKey = part.Serial.toUpper();
        part.TaxRate = item.TaxRate;
        part.UnitPrice = unitPrice.ToLongDouble();
        part.Unit = line[plfEinheit];
        part.Caption = line[plfBezeichnung1].left(40) + QLatin1Char('[') + shortCaption + QLatin1Char(']');
        part.ArticleNumber = line[plfArtikelnummer];
        part.LineSum = (unitPrice * quantity).ToLongDouble();
        if (add)
            add(part);
    }
    return true;
}

void RegisterPartListEngine() { RegisterClass<TPutPartList>(); }
