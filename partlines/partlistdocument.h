// An article's part list as a document: load, guarded save, conflicts, price renewal.
#pragma once
#include "foundation/currency.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace db {
class DataSet;
}
class TDataGridModel;

// What an editor loaded: the stored list and its article's price. A save writes only
// while both are still so.
struct TPartListStamp {
    int idOrgPart = 0;
    qint64 listId = -1;           // the part-list record; -1: none
    QByteArray data;              // its DATA as stored
    qint64 articleId = -1;        // -1: the article is gone
    TCurrency VKEU;               // as stored, rounded once to the currency's decimals
};

// What another workstation changed since a stamp was taken.
struct TPartListConflict {
    bool listChanged = false;     // other lines stored
    bool listGone = false;        // the list was deleted
    bool priceChanged = false;    // VKEU differs
    bool articleGone = false;
    // the article gone when the stamp was taken is there again: no conflict (nothing stored is
    // overwritten), but a list shown without its prices is out of date
    bool articleBack = false;
    TCurrency oldVKEU, newVKEU;
    // an earlier save of this workstation whose answer was lost: none; stored (the list holds its
    // lines, what differs came after it); or not known (the list no longer holds it)
    enum class EarlierSave : std::uint8_t { None, Stored, NotKnown };
    EarlierSave earlierSave = EarlierSave::None;
    bool Any() const { return listChanged || listGone || priceChanged || articleGone; }
};

// What loading an article's part list into a grid found.
struct TOpenedPartList {
    bool found = false;           // the article exists
    TCurrency VKEU;               // the article's price as stored, rounded once
    double MWST = 0;
    QString BZK, ARTN;
    std::uint8_t flags = 0;       // header flags of the text
    bool oversized = false;       // too large to show lines; never saved over
    TCurrency netTotal;           // the lines' net total
    TPartListStamp stamp;         // what was read
};

// Loads the part list of article `idOrgPart` into `grid` (net, main currency, scaled to
// the article's VKEU; price 0 when the article is gone), then line amounts and totals.
// A read error is thrown (the grid is left as it was).
TOpenedPartList OpenArticlePartList(db::DataSet* articles, int idOrgPart, TDataGridModel& grid, double taxRate1,
                                    double taxRate2);
// Removes empty lines, totals and writes the grid as the part list of `idOrgPart` and the
// rounded net total as the article's VKEU, both in one transaction. Empty on success, else
// the German message (nothing is written then; so too when the article is gone). With `loaded`, only while the stored list
// and VKEU are still as loaded: else `conflict` says what changed and nothing is written;
// after a save `loaded` holds what was written. A save whose answer was lost with the session,
// or that meets a stored list already holding what it writes, is done when the list and price
// read again are what it writes: empty then, and `confirmed` is set.
QString SaveArticlePartList(db::DataSet* articles, int idOrgPart, TDataGridModel& grid, std::uint8_t flags,
                            TPartListStamp* loaded = nullptr, TPartListConflict* conflict = nullptr,
                            bool* confirmed = nullptr);
// Writes `text` as the part list of `idOrgPart` (the article's VKEU is left to its caller).
// Empty on success, else the German message (nothing is written then). With `loaded`, only
// while the stored list and VKEU are still as loaded: else `conflict` says what changed;
// after a save `loaded` holds what was written.
QString StoreArticlePartListText(db::DataSet* articles, int idOrgPart, const QString& text,
                                 TPartListStamp* loaded = nullptr, TPartListConflict* conflict = nullptr,
                                 bool* confirmed = nullptr);
// The stored list and VKEU of `idOrgPart` now.
TPartListStamp ReadPartListStamp(db::DataSet* articles, int idOrgPart);
// What differs between two stamps of one list.
TPartListConflict ComparePartListStamps(const TPartListStamp& loaded, const TPartListStamp& now);
// The message of a save that met another workstation's change to the list `name`.
QString PartListConflictText(const TPartListConflict& conflict, const QString& name);
// Why a list whose article is gone is neither edited nor saved (its prices would be lost).
QString PartListArticleGoneText();
// "Stückliste löschen?", "Nein" on Enter; true only when answered with "Ja".
bool AskDeletePartList();
// That message as the question whether to reload the stored list, and its help line.
QString PartListReloadQuestion(const TPartListConflict& conflict, const QString& name);
QString PartListReloadHelp();

// The outcome of renewing every part list's prices.
struct TRenewResult {
    TCurrency changeSum;
    QStringList changed;          // "BZK, ARTN" of the articles whose price changed
    QStringList skipped;          // "BZK, ARTN" of lists changed elsewhere meanwhile, left as they are
    // of the batches counted (`done`): "BZK, ARTN" of lists with lines not in the format, and of
    // the lists whose article is gone, left as they are
    QStringList damaged;
    QStringList articleGone;
    QStringList tooLarge;         // "BZK, ARTN" of lists whose total the price column would not keep, left
    QStringList ownArticle;       // "BZK, ARTN" of lists with a line of their own article, left
    QStringList notKnown;         // "BZK, ARTN" of lists whose write's answer was lost with the server away
    // an earlier renewal's lists whose answers were lost, read back: stored by it (with the sum of
    // its price changes), not stored by it (they still hold what it read), and those whose
    // storing is not to be told any more
    QStringList earlierStored, earlierNotStored, earlierNotFound;
    TCurrency earlierSum;
    int textsRenewed = 0;         // lists written with renewed texts and an unchanged price
    // without texts: lists written with renewed line prices whose total is the price as it was
    int linesRenewed = 0;
    QString protocol;             // one entry per changed article
    int done = 0;                 // lists walked that have an article (renewed, or named as left)
    // lists of the batch whose write's answer was lost that needed no write: as the renewal leaves them
    int current = 0;
    int total = 0;                // lists in the table
    QString error;                // why the walk stopped; empty when it ran through
    bool cancelled = false;       // the user stopped the walk
};
// Called after each list with (done, total).
using TRenewProgress = std::function<void(int, int)>;
// Refreshes every part list from the current article prices (with texts: unit, name and
// number too), saves it and sets the article's VKEU to its rounded total, one transaction
// per batch of lists. A list (or its article's VKEU) that another workstation changed after it
// was read, or holds locked, is left as it is and named in `skipped`, unless it already holds what
// the renewal would write (another renewal wrote it: it is up to date); a list with lines not in the
// part-list format (a text cut off or from elsewhere) is left too and named in `damaged`; those and
// the lists whose article is gone are named only where their batch counts in `done`. An error
// stops the walk; the batches saved before stay, each list wholly old or wholly new. A write whose
// answer was lost (the connection broke) is read back: what it stored counts as renewed; while the
// server does not answer its lists are `notKnown`, and the next run on the connection reports them.
// `onArticle` gets BZK + " " + ARTN of each list's article before its work; `cancelled`,
// asked after each batch, stops the walk when it answers true.
TRenewResult RenewPartListPrices(db::DataSet* articles, bool withTexts, const TRenewProgress& progress = {},
                                 const std::function<void(const QString&)>& onArticle = {},
                                 const std::function<bool()>& cancelled = {});
// Lists written per transaction by the renewal (250).
void SetRenewBatchSize(int lists);
// The message shown after a renewal.
QString RenewSummaryText(const TRenewResult& result);
// Where the renewal's protocol went: onto the clipboard; not there, as the clipboard still holds
// lines rescued from a save; nowhere, as it is empty.
enum class TRenewProtocolPlace { Clipboard, KeptForRescuedLines, None };
QString RenewSummaryHelp(TRenewProtocolPlace place);
// The question before the program ends while `lists` lists of a renewal batch whose answer was
// lost are not read back (only a later renewal of the same program run reads them back), and its help.
QString LostRenewalQuestion(qsizetype lists);
QString LostRenewalHelp();
