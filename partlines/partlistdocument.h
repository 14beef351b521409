#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace db {
class DataSet;
}
class TDataGridModel;

// What loading an article's part list into a grid found.
struct TOpenedPartList {
    bool found = false;           // the article exists
    double VKEU = 0;
    double MWST = 0;
    QString BZK, ARTN;
    std::uint8_t flags = 0;       // header flags of the text
    bool oversized = false;       // too large to show lines; never saved over
    long double netTotal = 0;
};

// Loads the part list of article `idOrgPart` into `grid` (net, main currency, scaled to
// the article's VKEU; price 0 when the article is gone), then line amounts and totals.
TOpenedPartList OpenArticlePartList(db::DataSet* articles, int idOrgPart, TDataGridModel& grid, double taxRate1,
                                    double taxRate2);
// Removes empty lines, totals and writes the grid as the part list of `idOrgPart` and the
// rounded net total as the article's VKEU, both in one transaction. Empty on success, else
// the German message (nothing is written then).
QString SaveArticlePartList(db::DataSet* articles, int idOrgPart, TDataGridModel& grid, std::uint8_t flags);

// The outcome of renewing every part list's prices.
struct TRenewResult {
    long double changeSum = 0;
    QStringList changed;          // "BZK, ARTN" of the articles whose price changed
    QString protocol;             // one entry per changed article
    int done = 0;                 // lists walked
    int total = 0;                // lists in the table
    QString error;                // why the walk stopped; empty when it ran through
};
// Called after each list with (done, total).
using TRenewProgress = std::function<void(int, int)>;
// Refreshes every part list from the current article prices (with texts: unit, name and
// number too), saves it and sets the article's VKEU to its rounded total, one transaction
// per list. An error stops the walk; what was saved stays.
// `onArticle` gets BZK + " " + ARTN of each list's article before its work.
TRenewResult RenewPartListPrices(db::DataSet* articles, bool withTexts, const TRenewProgress& progress = {},
                                 const std::function<void(const QString&)>& onArticle = {});
// The message shown after a renewal (the protocol goes to the clipboard).
QString RenewSummaryText(const TRenewResult& result);
QString RenewSummaryHelp();
