// The commission tables and the representative's commission of a document.
#pragma once
#include <QString>
#include <memory>

#include "foundation/currency.h"
#include "partlines/adressexinfo.h"

class TMPattern;
namespace db {
class DbConnection;
class SqlTable;
}

// The host class that fetches the commission settings of a representative's address.
// It descends from TFTorvelSimpleChannel and is made through a constructor
// Q_INVOKABLE (db::DbConnection*, QString command, TProvisionsAdressInfo*): with the
// command "Get" it fills the object, whose Adress_ID holds the representative.
inline const char* kProvisionsGetClass = "TProvisionsGet";

QString ProvisionsMethodeText(TProvisionsMethode methode);
// The caption of the value field of an address's commission settings.
QString ProvisionsMethodeCaption(TProvisionsMethode methode);

struct TProvisionsGlobalInfoResult {
    TExactAmount Value;
    QString Text;
    int Type = -1;   // TYPE of the entry found, -1 for none
};

// The commission entries per article ("PROVITEMSGLOBAL") and per price group
// ("PROVITEMSGLOBAL2"), each opened only when the connection has it.
class TProvisionsGlobalInfo {
public:
    TProvisionsGlobalInfo();
    ~TProvisionsGlobalInfo();
    // An error is shown with the message box; the table stays closed.
    void Open(db::DbConnection& connection);
    bool ArticleTableOpen() const;
    bool GroupTableOpen() const;
    // The fixed commission of an article (by its entry) or else of its price group.
    // False when a table is closed, the group has no entry or on an error (shown).
    bool GetItem(const QString& articleIdText, int groupId, const QString& text, TProvisionsGlobalInfoResult& result,
                 double taxRate, const TExactAmount& profitPerUnit, const TExactAmount& price, double quantity);

private:
    std::unique_ptr<db::SqlTable> articleTable_;
    std::unique_ptr<db::SqlTable> groupTable_;
};

// The representative's commission of a document, found line by line: fixed article and
// group commissions plus the method of the representative's address, or a fixed
// commission of the document. Explanation lines go into the pattern's ProvisionsInfo.
// Amounts are exact; the pattern's float fields are read as the decimals they show.
class TProvisionsCalcOrder {
public:
    // Errors while preparing are swallowed.
    TProvisionsCalcOrder(db::DbConnection* connection, bool forDocument, TMPattern* pattern);
    ~TProvisionsCalcOrder();
    TProvisionsCalcOrder(const TProvisionsCalcOrder&) = delete;
    TProvisionsCalcOrder& operator=(const TProvisionsCalcOrder&) = delete;

    bool ForDocument = false;
    TExactAmount Total;
    TExactAmount FixedArticleSum;
    std::unique_ptr<TProvisionsAdressInfo> AddressInfo;
    std::unique_ptr<TProvisionsGlobalInfo> GlobalInfo;
    TExactAmount ProfitBase;   // the caller adds the line profits
    TMPattern* Pattern;        // not owned

    bool IsClosedDocument() const;
    void AddArticle(int articleId, int groupId, const QString& text, double taxRate, const TExactAmount& profitPerUnit,
                    const TExactAmount& netPrice, double quantity);
    void Finish();
    QString GetExplanation() const;
    // To 0.05 where the currency rules say (mode), then to two decimals; negative: -|value|.
    static double RoundCommission(bool negative, int mode, double value);
    static TExactAmount RoundCommission(bool negative, int mode, const TExactAmount& value);

private:
    bool methodActive() const;
    // Converted into the second currency (when asked and the pattern has it) and rounded.
    TExactAmount currencyAmount(const TExactAmount& value, bool convert) const;
    TExactAmount round(const TExactAmount& value) const;
    void addInfoLine(const QString& line);
};
