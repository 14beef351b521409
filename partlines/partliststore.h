// The part-list store: loading, saving and deleting an article's part list, each with one outcome.
#pragma once
#include <exception>
#include "partlines/partlistdocument.h"
#include "platform/db/dbconnection.h"
#include "platform/db/guardedbatch.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace db {
class DbConnection;
class Pipeline;
}
class TPartListRenewal;
struct TRenewedList;
enum class TRenewOutcome;
using TRenewReport = std::function<void(const TRenewedList&, TRenewOutcome)>;

// A step of a store on its connection: the server's answers are awaited for a bounded time
// (DbConnection::AnswerLimit), and the wait cursor shows meanwhile.
class TStoreStep {
public:
    explicit TStoreStep(db::DbConnection* conn);
    ~TStoreStep();
    TStoreStep(const TStoreStep&) = delete;
    TStoreStep& operator=(const TStoreStep&) = delete;

private:
    std::optional<db::DbConnection::AnswerLimit> limit_;
    bool cursor_ = false;
};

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
    // stored, but the caller's articles could not be read again afterwards: why (only where the
    // caller says that itself, see TPartListStore::SayReadAfterSave)
    std::exception_ptr notReadAfter;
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
    // Whether a save says in a box of its own that the caller's articles could not be read again
    // after storing (the default); else that is left in TSaveResult::notReadAfter.
    void SayReadAfterSave(bool say) { sayReadAfter_ = say; }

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
    // Writes `text` and, with `price`, that price as the article's VKEU: both or neither, under
    // the same guard (the article editor's list, whose total is the article's price).
    TSaveResult SaveTextAndPrice(int idOrgPart, TPartListStamp* loaded, const QString& text, const TCurrency* price);
    // Deletes the list `shown` was read from, only while it is that record holding what was read.
    TDeleteResult Delete(const TPartListStamp& shown);
    // Makes the empty list of article `idOrgPart`, named as its article; `listId` is its record.
    TCreateResult CreateFor(int idOrgPart);
    // A save of the list of `idOrgPart` waits to be read back.
    bool Unsettled(int idOrgPart) const { return pending_.contains(idOrgPart); }
    // Reads back a save of the list of `idOrgPart` whose outcome was not known, made over `loaded`:
    // whether it is stored; none when no save waits. A read error passes to the caller, the save
    // still waiting.
    std::optional<bool> SettleLost(int idOrgPart, const TPartListStamp& loaded);
    // A make of the list of `idOrgPart` whose answer was lost waits to be read back.
    bool MadeUnsettled(int idOrgPart) const { return pendingMade_.contains(idOrgPart); }

    // The writes of a price renewal on the articles' connection, each list's outcome given to
    // `report`; none where there is no part-list table.
    std::unique_ptr<TPartListRenewal> Renew(const TRenewReport& report);
    // Writes the names of lists whose article is named otherwise, each while it still holds the
    // names read; one held elsewhere is passed (it keeps its names until the next check).
    struct TListNames {
        qint64 list = -1;
        QString oldBzk, oldArtn, bzk, artn;
    };
    void Rename(const std::vector<TListNames>& lists);
    // Writes `text` as the list of `idOrgPart` without a guard, as the suite's other programs hand
    // a list over; a refusal or error is shown and its text returned (empty: stored).
    QString Put(int idOrgPart, const QString& text);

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
    // Where `now` holds a save of `idOrgPart` whose answer was lost, made over `loaded`: `loaded`
    // takes it and true; the saves waiting for that list are settled then.
    bool TakeOwnWrite(int idOrgPart, const TPartListStamp& now, TPartListStamp& loaded);
    // The first save waiting for `idOrgPart` that `held` finds in `now`: `loaded` takes it and
    // true; the saves waiting for that list are settled then.
    bool TakeLostSave(int idOrgPart, const TPartListStamp& now, TPartListStamp& loaded,
                      const std::function<bool(const TPending&)>& held);
    // Where `now` differs from what a save of `idOrgPart` wrote: whether the list holds the lines
    // of an earlier save whose answer was lost (stored; `loaded` takes that save and the saves
    // waiting are settled), or such a save waits that it does not hold (not known).
    TPartListConflict::EarlierSave EarlierSaveIn(int idOrgPart, const TPartListStamp& now, TPartListStamp& loaded);
    // Reads back a make whose outcome was not known: an empty list of the article found, it is
    // this store's own and `loaded` takes it, with the price read as it was made.
    std::optional<TSaveResult> SettleMade(int idOrgPart, TPartListStamp& loaded);

    struct TPendingMade {
        qint64 articleId = -1;
        TCurrency VKEU;   // the article's price read as the list was made
    };

    db::DataSet* articles_;
    bool sayReadAfter_ = true;
    // per list, its saves whose answer was lost, oldest first: any may be stored until one is
    // found or a save over what was loaded is stored
    static constexpr qsizetype kLostSavesKept = 8;
    QHash<int, QList<TPending>> pending_;
    QHash<int, TPendingMade> pendingMade_;
};

// Why a list total is not stored as its article's price: the price column keeps fewer digits.
QString TotalNotKeptText(TCurrency total);
// The box text of a save that stored nothing or whose outcome is not known (`button`: the
// command that stores again), or of one read back as stored; empty for a plain save.
QString PartListSaveText(const TSaveResult& result, const QString& button);
// Shows PartListSaveText where there is one: a save read back as stored is good news.
void SayPartListSave(const TSaveResult& result, const QString& button);
// A stored list too large to load (`name`: its article's name and number): not shown, kept as stored.
QString PartListTooLargeText(const QString& name);
// "<again>, sobald der Datenbankserver erreichbar ist": what the user does once the server answers.
QString OnceTheServerAnswers(const QString& again);
// A command that failed because the database server is away: `failed` in bold, the escaped
// error, and `again` once the server answers; no "Möglicher Fehler", it is certain.
QString ServerAwayMessage(const QString& failed, const std::exception& e, const QString& again);

// --- the price renewal's writes

// The lists of the renewal batch on `conn` whose answer was lost with the server away and that
// no renewal on `conn` has read back yet; 0 when there are none.
qsizetype LostRenewalLists(const db::DbConnection& conn);

// What became of a list a renewal wrote.
enum class TRenewOutcome {
    Renewed,          // written by this renewal (also: committed as the answer was lost, read back)
    AlreadyRenewed,   // not written: it holds what this renewal would write (another renewal wrote it)
    Skipped,          // changed or held elsewhere: left as it is
    NotKnown,         // the answer was lost and the server does not answer: the next renewal reads it back
    StoredEarlier,    // read back now: an earlier renewal whose answer was lost stored it
    NotStoredEarlier, // read back now: list and price are still as that renewal read them: not stored
    NotFoundEarlier,  // read back now: it holds neither what that renewal read nor what it would
                      // have stored (changed since): whether it was stored is not to be told any more
};

// A list of a renewal batch: as read, and as the renewal writes it. `name` and `protocol` are the
// caller's own, handed back with the outcome.
struct TRenewedList {
    QString name;
    qint64 list = -1;        // the part-list record
    qint64 article = -1;
    QByteArray readData;     // DATA as read
    TCurrency oldPrice, newPrice;   // the article's VKEU as read, as written
    QString text;            // the list as written, where `bytes` are none
    QString protocol;        // its protocol entry, where its price changed
    QByteArray bytes;        // its DATA where made with the text or alone; else taken from the text
    // what keeps `readData`, `bytes` and `protocol` where they point into the answer they were
    // read with or into buffers of the renewal's
    std::shared_ptr<const void> held;
    // the list as written
    QString Text() const;
};

// The guarded writes of one price renewal, a batch at a time on the renewal's pipeline: a list
// is written with its article's VKEU only while both are as read and not held elsewhere. A list
// not written that holds what this renewal would write counts as renewed (another renewal
// committed it after it was read); the others are read again later and then skipped. A write
// whose answer was lost is read back; while the server does not answer its lists are not known,
// and the next renewal on the connection reads them back.
class TPartListRenewal {
public:
    // How an error left the batch on its way.
    enum class TCut { Nothing, ReadBack, NotKnown };

    TPartListRenewal(db::DbConnection& conn, QString articleTable, TRenewReport report);
    TPartListRenewal(const TPartListRenewal&) = delete;
    TPartListRenewal& operator=(const TPartListRenewal&) = delete;

    // Reports the lists of an earlier renewal on this connection whose answer was lost: those it
    // stored, those it did not (still as it read them), and those changed since.
    void ReadBackEarlier();
    // Sends the write of a batch's changed lists on `pipe` (nothing for none).
    void Send(db::Pipeline& pipe, std::vector<TRenewedList> lists);
    // Takes the result of the batch on its way and reports its lists; those neither written nor
    // renewed already are held to be read again.
    void Take(db::Pipeline& pipe);
    // The batch on its way may change the price of one of `articles` (sorted).
    bool Writes(const std::vector<qint64>& articles) const;
    // A held list names one of `articles` (sorted).
    bool Holds(const std::vector<qint64>& articles) const;
    // Reads the held lists again: those renewed meanwhile are reported. With `last`, waits while
    // another connection holds one of them (5 s at most), then reports the rest as skipped.
    void Recheck(bool last);
    // After an error that ended the walk: the batch on its way, read back.
    TCut ReadBackCut();

private:
    std::vector<bool> alreadyRenewed(const std::vector<TRenewedList>& lists, const std::vector<bool>& written);
    std::vector<bool> asRead(const std::vector<TRenewedList>& lists);
    QHash<qint64, QByteArray> storedLists(const QVariantList& ids);
    QHash<qint64, TCurrency> storedPrices(const QVariantList& ids);

    db::DbConnection& conn_;
    const QString articleTable_;
    const TRenewReport report_;
    db::GuardedBatch writes_;   // a batch's guarded writes as they are sent, its room kept
    std::optional<std::vector<TRenewedList>> inFlight_;   // sent, its result not taken
    std::vector<TRenewedList> held_;
};
