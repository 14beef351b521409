// The part-list engine over the articles of an SQL table.
#pragma once
#include "foundation/currency.h"
#include "foundation/docnames.h"

#include <QString>

namespace db {
class DataSet;
class SqlTable;
}
class TGetDataGridDataPartList;
class TLinkTableClass;

// A part list as the engine hands it out: its text, the sum of quantity x unit price
// and the number of lines (both only after a refresh).
struct TPartListResult {
    QString Text;
    TCurrency Total;
    int Count = 0;
};

// The part-list engine: reads, saves, prices and expands the part lists of the
// articles of an SQL table (other datasets have none).
class TPutPartList : public TPartListFunction {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TPutPartList(QObject* parent = nullptr);

    void GetPartList(db::DataSet* articles, int id, TPartListResult& result, bool refresh) override;
    void SavePartList(db::DataSet* articles, int id, const QString& text) override;
    bool CalcCost(db::DataSet* articles, const QString& text, TExactAmount& cost, const TExactAmount& setPrice,
                  TExactAmount& profit, const TProfitCallback& profitOf) override;
    bool ExpandBookItem(TBookItem& item, const TBookItemCallback& add) override;

    // As SavePartList: empty on success, else the German message.
    QString SavePartListText(db::DataSet* articles, int id, const QString& text);
};

// The engine's shared part-list table on the connection of `articles` (made with
// create-if-missing; replaced when closed or on another connection); none for other
// datasets or when the table cannot be opened.
TLinkTableClass* SharedPartListTable(db::DataSet* articles);
// A second cursor on the articles' table, index "ID", opened once per table and reused.
db::SqlTable* SharedArticleCursor(db::DataSet* articles);
// Seeks the article of a line's ID_Artikel on an "ID" cursor; false for a text that is no number.
bool SeekArticle(db::SqlTable& cursor, const QString& articleId);
// Every line whose article the cursor finds takes the article's VKEU; false when the list has no lines.
bool RefreshPartListPrices(TGetDataGridDataPartList& list, db::SqlTable& cursor);
// Frees the shared access (at shutdown and in tests).
void ReleasePartListAccess();

// Registers TPutPartList by name.
void RegisterPartListEngine();
