// The part-list store: loading, saving and deleting an article's part list, each with one outcome.
#pragma once
#include "partlines/partlistdocument.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <optional>

// What became of a save.
enum class TSaveOutcome {
    Stored,           // stored; the server said so
    StoredReadBack,   // the server's answer was lost; read back as stored
    Changed,          // another workstation changed the list or its price: nothing written
    Gone,             // the list or its article was deleted elsewhere: nothing written
    Refused,          // locked, too large, no rights, no article: nothing written
    NotKnown,         // the server went away before it answered: read back at the next contact
    Failed,           // not stored
};

struct TSaveResult {
    TSaveOutcome outcome = TSaveOutcome::Failed;
    TPartListConflict conflict;   // Changed, Gone: what differs
    QString message;              // why (German; plain text, or a box text with <b>)
    bool serverAway = false;      // not stored, and the session with the server is gone
    bool Stored() const { return outcome == TSaveOutcome::Stored || outcome == TSaveOutcome::StoredReadBack; }
    bool Conflict() const { return outcome == TSaveOutcome::Changed || outcome == TSaveOutcome::Gone; }
};

// What became of a delete: done; done, its answer lost and read back; the list deleted or changed
// elsewhere (nothing deleted); not done; not known while the server does not answer.
enum class TDeleteOutcome { Deleted, DeletedReadBack, Gone, Changed, NotDone, NotKnown };

struct TDeleteResult {
    TDeleteOutcome outcome = TDeleteOutcome::NotDone;
    QString message;   // why (German, plain text)
};

// What became of making a list: made; made, its answer lost and read back; there is one
// already; the article is gone; not done; not known while the server does not answer.
enum class TCreateOutcome { Created, CreatedReadBack, Exists, ArticleGone, NotDone, NotKnown };

struct TCreateResult {
    TCreateOutcome outcome = TCreateOutcome::NotDone;
    qint64 listId = -1;
    QString message;   // why (German, plain text)
};

// One article's part list on either server: its load with the stamp of what was read, its
// save only while the stored list and price are as loaded, its delete. Each gives one outcome;
// windows show it. A save whose answer was lost while the server stays away is remembered and
// read back at the next save of that list: found stored, it is this store's own write.
class TPartListStore {
public:
    explicit TPartListStore(db::DataSet* articles = nullptr) : articles_(articles) {}
    void SetArticles(db::DataSet* articles) { articles_ = articles; }

    // Reads the list of `idOrgPart` into `grid` (see OpenArticlePartList). A read error is
    // thrown; the grid is left as it was then.
    TOpenedPartList Load(int idOrgPart, TDataGridModel& grid, double taxRate1, double taxRate2);
    // The stored list and price now. Errors pass to the caller.
    TPartListStamp Read(int idOrgPart);
    // Writes the grid's lines (empty ones removed) as the list of `idOrgPart` and the rounded net
    // total as the article's price; with `loaded` only while the stored list and price are as
    // loaded. After a save `loaded` holds what was written.
    TSaveResult Save(int idOrgPart, TPartListStamp* loaded, TDataGridModel& grid, std::uint8_t flags);
    // Writes `text` (the article's price is left to the caller) under the same guard.
    TSaveResult SaveText(int idOrgPart, TPartListStamp* loaded, const QString& text);
    // Deletes the list `shown` was read from, only while it is that record holding what was read.
    TDeleteResult Delete(const TPartListStamp& shown);
    // Makes the empty list of article `idOrgPart`, named as its article; `listId` is its record.
    TCreateResult CreateFor(int idOrgPart);
    // A save of the list of `idOrgPart` waits to be read back.
    bool Unsettled(int idOrgPart) const { return pending_.contains(idOrgPart); }

private:
    struct TPending {
        QByteArray data;
        std::optional<TCurrency> price;
    };
    TSaveResult Write(int idOrgPart, TPartListStamp* loaded, const QString& text, const TCurrency* price);
    // Notes in `result` whether the server's session is gone.
    TSaveResult Finish(TSaveResult result) const;
    // Reads back a save whose outcome was not known: found stored, `loaded` takes it.
    std::optional<TSaveResult> Settle(int idOrgPart, TPartListStamp& loaded, bool& ownWrite);

    db::DataSet* articles_;
    QHash<int, TPending> pending_;
};

// The box text of a save that stored nothing or whose outcome is not known (`button`: the
// command that stores again), or of one read back as stored; empty for a plain save.
QString PartListSaveText(const TSaveResult& result, const QString& button);
