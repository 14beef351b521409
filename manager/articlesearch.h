// The article search without windows: full-text filter, key lookup, record scan, best match.
#pragma once
#include "foundation/strutils.h"
#include "foundation/wordfilter.h"

#include <QString>
#include <QStringList>
#include <array>
#include <exception>
#include <functional>

namespace db { class DataSet; class Field; class Predicate; }

// The article search engine without windows: a full-text filter on the article
// table; else a lookup of the typed text in five key fields; else a scan of every
// record for at most 201 hits. Then the cursor goes to the best match.

// The fields the lookup tries, in order.
const QStringList& ArticleLookupFields();

// One search run over the article table: the hits and the word filter.
class TFullPartsFind {
public:
    static constexpr int kMaxHits = 201;

    TFullPartsFind(db::DataSet* dataSet, int fieldCount);
    // Clears the hits and parses the text into the word filter.
    void Prepare(const QString& text);
    // Tests the current record; false once the 201st hit was taken.
    bool MatchRecord();

    TIntegerList Hits;
    db::Field* ID = nullptr;
    db::Field* MATCH0 = nullptr;
    db::Field* ARTN = nullptr;
    db::Field* BSTN = nullptr;
    db::Field* BZL = nullptr;
    db::Field* BZK = nullptr;
    db::Field* MEM = nullptr;
    db::Field* EAN = nullptr;
    int FieldCount = 5;                    // 5: without MEM, 6: with it
    TSearchFilter Filter;
};

// What the caller is told and asked during a search.
struct ArticleSearchCallbacks {
    std::function<void(int maximum)> ProgressStart;
    std::function<void(int position)> Progress;   // every 200 scanned records
    std::function<void()> ShowSearchWait;         // before the full-text filter is set
    std::function<void()> ProcessEvents;          // every 200 scanned records
    std::function<bool()> CancelRequested;
    std::function<void(bool on)> SetFilterActive;
};

// The search: the full-text filter (mode 0..2 as the wildcard mode), else the
// lookup, else the scan. True when found (the table filtered or on the article);
// else the hits of the scan are in find.Hits (none when cancelled). The table's
// controls are enabled again and the index `indexName` restored on every path.
bool FindArticles(db::DataSet& table, TFullPartsFind& find, const QString& text, int mode,
                  const QString& indexName, int recordTotal, const ArticleSearchCallbacks& callbacks = {});

// The lookup alone: the text as typed, in upper and in lower case in each lookup
// field; true with the cursor on the article found.
bool LookUpArticle(db::DataSet& table, const QString& text);
// The scan alone from the first record: the hits go to find.Hits.
void ScanArticles(db::DataSet& table, TFullPartsFind& find, const ArticleSearchCallbacks& callbacks = {});

// The filter on the hits: ID=12 OR ID=7 OR ID=40, in hit order.
db::Predicate HitFilter(const TIntegerList& hits);

// Puts the cursor on the best-matching record of the (filtered) dataset; true when
// it holds exactly one record. More than maxRecords records: false, cursor kept.
bool LocateBestMatch(db::DataSet& dataSet, int maxRecords, const QString& text, const QString& fieldNames);
bool LocateBestArticle(db::DataSet& dataSet, const QString& text);

// What a whole search of the article table ended with.
struct ArticleSearchOutcome {
    enum class Result { Found, Hits, Nothing, Cancelled };
    Result result = Result::Nothing;
    int hitCount = 0;
    // The bubble text: "Artikel wurden gefunden.", n + " Einträge gefunden.", ...
    QString Message() const;
};

// The error is the database server not answering (or a session it ended).
bool ServerUnreachable(const std::exception& e);

// The search row's text for a search an error stopped (never "abgebrochen": nobody cancelled it),
// short, with the lost server named.
QString SearchFailedText(const std::exception& e);
// The message box's lead-in for it.
QString SearchFailedLeadIn();

// What a search's result does to the table: found stays as it is; the hits of a
// scan become the hit filter; none take the filter off ("Suche abgebrochen." when
// cancelled). SetFilterActive is told; errors pass on.
ArticleSearchOutcome ApplySearchOutcome(db::DataSet& table, const TFullPartsFind& find, bool found,
                                        const ArticleSearchCallbacks& callbacks = {});

// The search as the article windows run it: FindArticles, then the hit filter when
// the scan found hits, then the cursor to the best match. For windows that have no
// form base of their own (the article chooser).
ArticleSearchOutcome SearchArticleTable(db::DataSet& table, const QString& text, int mode,
                                        const ArticleSearchCallbacks& callbacks = {});
