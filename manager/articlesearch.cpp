// The article search without windows: full-text filter, key lookup, record scan, best match.
#include "manager/articlesearch.h"

#include "foundation/messagebox.h"
#include "manager/fulltextfilter.h"
#include "platform/db/dataset.h"
#include "platform/db/dbtypes.h"

#include <vector>

namespace {

// Disables the dataset's controls while it lives.
class ControlsOff {
public:
    // The calls must stay paired: EnableControls in the destructor undoes this one on every way
    // out, including an exception or an early return.
    explicit ControlsOff(db::DataSet& ds) : ds_(ds) { ds_.DisableControls(); }
    ~ControlsOff()
    {
        try {
            ds_.EnableControls();
        } catch (...) {
            // a destructor never throws; enabling the controls again only repaints the grids
        }
    }
    // A copy would enable the controls a second time while the first guard still needs them off.
    ControlsOff(const ControlsOff&) = delete;
    ControlsOff& operator=(const ControlsOff&) = delete;
private:
    db::DataSet& ds_;
};

// A callback the caller left empty is skipped, so a search runs with a default-constructed
// ArticleSearchCallbacks.
template <typename F, typename... A>
void Call(const F& f, A&&... args)
{
    if (f)
        f(std::forward<A>(args)...);
}

} // namespace

bool LookUpArticle(db::DataSet& table, const QString& text)
{
    if (text.trimmed().isEmpty())
        return false;   // an empty text would "find" the first article with an empty field
    const QString variants[] = {text, AnsiUpperCaseText(text), AnsiLowerCaseText(text)};
    // The field order outranks the case variants: ARTN is tried as typed, in upper and in lower
    // case before BSTN is looked at.
    for (const QString& name : ArticleLookupFields()) {
        // A table without one of the key columns is still searched by the others.
        if (!table.FindField(name))
            continue;
        for (const QString& v : variants)
            if (table.Locate(name, v))
                return true;
    }
    return false;
}

// Stops at the end of the table, on a cancel, or when MatchRecord reports the hit list full. The
// cursor is left where the scan ended.
void ScanArticles(db::DataSet& table, TFullPartsFind& find, const ArticleSearchCallbacks& cb)
{
    int counter = 0;
    table.First();
    while (!table.Eof()) {
        ++counter;
        // Record 200, 400 and so on report progress and let events run; a table of 199 records
        // reports nothing.
        if (counter % 200 == 0) {
            Call(cb.Progress, counter);
            Call(cb.ProcessEvents);
        }
        // Asked for every record, but an answer that depends on user events can only change after
        // ProcessEvents. The hits are dropped so that a cancelled scan doesn't end up as a partial
        // hit filter.
        if (cb.CancelRequested && cb.CancelRequested()) {
            find.Hits.clear();
            return;
        }
        if (!find.MatchRecord())
            return;
        table.Next();
    }
}

const QStringList& ArticleLookupFields()
{
    static const QStringList fields = {"ARTN", "BSTN", "EAN", "MATCH0", "BZK"};
    return fields;
}

// A field count other than 6 becomes 5, which keeps the loop in MatchRecord within its six-element
// array. Without a dataset the field pointers stay null.
TFullPartsFind::TFullPartsFind(db::DataSet* dataSet, int fieldCount)
    : FieldCount(fieldCount == 6 ? 6 : 5)
{
    if (!dataSet)
        return;
    // Runs parallel to the names below: entry i of one belongs to entry i of the other, so both
    // must be changed together.
    db::Field** fields[] = {&ID, &MATCH0, &ARTN, &BSTN, &BZL, &BZK, &MEM, &EAN};
    static const QString names[] = {QStringLiteral("ID"),  QStringLiteral("MATCH0"), QStringLiteral("ARTN"),
                                    QStringLiteral("BSTN"), QStringLiteral("BZL"),   QStringLiteral("BZK"),
                                    QStringLiteral("MEM"),  QStringLiteral("EAN")};
    for (size_t i = 0; i < std::size(names); ++i)
        *fields[i] = dataSet->FindField(names[i]);
}

void TFullPartsFind::Prepare(const QString& text)
{
    Hits.clear();
    // The old filter is replaced before parsing, so blank text leaves a default filter and not the
    // terms of the previous search.
    Filter = TSearchFilter();
    const QString t = PlainSearchText(text);
    if (!t.trimmed().isEmpty())
        ParseSearchFilter(t, Filter);
}

bool TFullPartsFind::MatchRecord()
{
    // MEM must stay last, because a FieldCount of 5 leaves it out by ending the loop one entry
    // early. EAN isn't compared here; only the key lookup uses it.
    const db::Field* compared[] = {MATCH0, ARTN, BSTN, BZL, BZK, MEM};
    QString text;
    for (int i = 0; i < FieldCount; ++i)
        if (compared[i])
            text += compared[i]->AsString();
    // True means "go on scanning", not "matched". Without an ID field no hit can be recorded.
    if (!MatchSearchFilter(text, Filter) || !ID)
        return true;
    const qint32 id = ID->AsInteger();
    // A record ID already in the list doesn't use up another of the 201 places.
    if (Hits.IndexOf(id) >= 0)
        return true;
    // Add gives the position of the new entry, so the 201st hit lands at 200, which equals
    // kMaxHits - 1 and ends the scan.
    return Hits.Add(id) != kMaxHits - 1;
}

bool FindArticles(db::DataSet& table, TFullPartsFind& find, const QString& text, int mode,
                  const QString& indexName, int recordTotal, const ArticleSearchCallbacks& cb)
{
    bool found = false;
    ControlsOff off(table);
    try {
        Call(cb.SetFilterActive, false);
        Call(cb.ProgressStart, recordTotal);
        // The search runs without an index; the caller passes the previous one in `indexName` to
        // have it set again at the end. An empty name leaves the table without one.
        table.SetIndexName(QString());
        if (ApplyArticleFullTextFilter(&table, text, mode, QStringLiteral("*"),
                                       [&cb](int) { Call(cb.ShowSearchWait); })) {
            found = true;
        } else {
            // The lookup and the scan must see the whole table, so a filter from an earlier search
            // is switched off and then emptied.
            if (table.Filtered())
                table.SetFiltered(false);
            table.SetFilter(db::Predicate());
            found = LookUpArticle(table, PlainSearchText(text));
            if (!found)
                ScanArticles(table, find, cb);
        }
    } catch (...) {
        // The index is put back before the error travels on; the guard's destructor then enables
        // the controls.
        if (!indexName.isEmpty())
            table.SetIndexName(indexName);
        throw;
    }
    if (!indexName.isEmpty())
        table.SetIndexName(indexName);
    return found;
}

db::Predicate HitFilter(const TIntegerList& hits)
{
    QVariantList ids;
    ids.reserve(hits.size());
    for (qint32 id : hits)
        ids << id;
    return db::Predicate::InSet(QStringLiteral("ID"), ids);
}

bool LocateBestMatch(db::DataSet& dataSet, int maxRecords, const QString& text, const QString& fieldNames)
{
    if (!dataSet.Active() || dataSet.IsEmpty())
        return false;
    // A limit of zero or less would reject even a single record.
    maxRecords = std::max(maxRecords, 1);
    QString t = PlainSearchText(text);
    t.remove(QLatin1Char('*'));
    // Only the part before the first operator is compared. "Schraube and M8 or M10" is cut to
    // "Schraube and M8" or shorter by these two passes, here to "Schraube".
    for (const char* op : {" AND ", " OR "}) {
        const qsizetype at = t.toUpper().indexOf(QLatin1String(op));
        if (at >= 0)
            t.truncate(at);
    }
    t = t.trimmed();
    const QString lowerText = AnsiLowerCaseText(t);

    struct Scored { db::Field* field; qint64 weight; };
    std::vector<Scored> fields;
    const QStringList names = fieldNames.split(QLatin1Char(','));
    // Weights grow tenfold from the last name to the first. With five names the first weighs
    // 10000, while the other four together reach only 1111, so an earlier field always outranks
    // all later ones. A missing field still uses up its power of ten.
    qint64 weight = 1;
    for (qsizetype i = names.size() - 1; i >= 0; --i, weight *= 10)
        if (db::Field* f = dataSet.FindField(names[i].trimmed()))
            fields.push_back({f, weight});

    ControlsOff off(dataSet);
    const db::Bookmark start = dataSet.GetBookmark();
    db::Bookmark chosen;
    qint64 bestExact = 0, bestContains = 0;
    int count = 0;
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
        // With a limit of 1000 the 1001st record ends the search and the cursor returns to its
        // starting place.
        if (++count > maxRecords) {
            dataSet.GotoBookmark(start);
            return false;
        }
        // With nothing to compare the loop still runs, because the return value needs the record
        // count.
        if (t.isEmpty())
            continue;
        qint64 exact = 0, contains = 0;
        for (const Scored& s : fields) {
            const QString value = s.field->AsString();
            if (value == t)
                exact += s.weight;
            if (AnsiLowerCaseText(value).contains(lowerText))
                contains += s.weight;
        }
        // Exact matches decide first and partial ones only break a tie. The comparison is strict,
        // so the first of equally good records wins, and a record scoring zero is never chosen.
        if (exact > bestExact || (exact == bestExact && contains > bestContains)) {
            bestExact = exact;
            bestContains = contains;
            chosen = dataSet.GetBookmark();
        }
    }
    // When no record scored, the cursor goes back to where it was.
    dataSet.GotoBookmark(chosen.isValid() ? chosen : start);
    return count == 1;
}

bool LocateBestArticle(db::DataSet& dataSet, const QString& text)
{
    return LocateBestMatch(dataSet, 1000, text, ArticleLookupFields().join(QLatin1Char(',')));
}

QString ArticleSearchOutcome::Message() const
{
    switch (result) {
    case Result::Found: return QStringLiteral("Artikel wurden gefunden.");
    case Result::Hits: return QString::number(hitCount) + QStringLiteral(" Einträge gefunden.");
    case Result::Cancelled: return QStringLiteral("Suche abgebrochen.");
    case Result::Nothing: break;
    }
    return QStringLiteral("Nichts gefunden.");
}

bool ServerUnreachable(const std::exception& e)
{
    // The pointer form of dynamic_cast gives null for other exception types, so those count as
    // "not unreachable".
    const auto* error = dynamic_cast<const db::DbError*>(&e);
    return error && error->kind() == db::ErrorKind::ServerUnreachable;
}

QString SearchFailedText(const std::exception& e)
{
    if (ServerUnreachable(e))
        return QStringLiteral("Suche fehlgeschlagen: Datenbankserver nicht erreichbar.");
    return QStringLiteral("Suche fehlgeschlagen.");
}

QString SearchFailedLeadIn() { return SBErrorPrefix() + QStringLiteral("Die Suche konnte nicht ausgeführt werden.<BR>"); }

ArticleSearchOutcome ApplySearchOutcome(db::DataSet& table, const TFullPartsFind& find, bool found,
                                        const ArticleSearchCallbacks& cb)
{
    ArticleSearchOutcome out;
    // A full-text filter that was set but leaves no records isn't a success; with no hits either,
    // it falls through to the branch below.
    if (found && !table.IsEmpty()) {
        out.result = ArticleSearchOutcome::Result::Found;
        Call(cb.SetFilterActive, true);
    } else if (find.Hits.isEmpty()) {
        // A cancelled scan has emptied its hits, so cancelling is recognised only by asking again.
        // CancelRequested must therefore still answer true at this point.
        out.result = cb.CancelRequested && cb.CancelRequested() ? ArticleSearchOutcome::Result::Cancelled
                                                               : ArticleSearchOutcome::Result::Nothing;
        if (table.Active() && table.Filtered())
            table.SetFiltered(false);
        Call(cb.SetFilterActive, false);
    } else {
        out.result = ArticleSearchOutcome::Result::Hits;
        out.hitCount = find.Hits.Count();
        table.SetFilter(HitFilter(find.Hits));
        table.SetFiltered(true);
        Call(cb.SetFilterActive, true);
    }
    return out;
}

ArticleSearchOutcome SearchArticleTable(db::DataSet& table, const QString& text, int mode,
                                        const ArticleSearchCallbacks& cb)
{
    TFullPartsFind find(&table, mode != 0 ? 6 : 5);
    find.Prepare(text);
    // Read before FindArticles, which clears the index and needs this name to restore it.
    const QString index = table.Active() ? table.IndexName() : QString();
    const bool found = FindArticles(table, find, text, mode, index, 1000, cb);
    const ArticleSearchOutcome out = ApplySearchOutcome(table, find, found, cb);
    // Only a result with records gets the cursor moved; after "nothing" or a cancel it stays where
    // the search left it.
    if (out.result == ArticleSearchOutcome::Result::Found || out.result == ArticleSearchOutcome::Result::Hits) {
        LocateBestArticle(table, text);
    }
    return out;
}
