// The bridge to the part-list engine for other modules: texts, costs, sets, the editor.
#pragma once
#include "uikit/channels.h"
#include "foundation/docnames.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace db {
class DataSet;
class DbConnection;
}
class TDataGridModel;
class TPartClass;
class TPartsGroup;
struct TPartListResult;

// The engine registered as "TPutPartList"; none when absent or of another base.
std::unique_ptr<TPartListFunction> CreatePartListEngine();
// The part-list text of article `id` (empty without an engine).
void GetArticlePartListText(db::DataSet* articles, int id, bool refresh, TPartListResult& result);
// The cost and (with `profitOf`) the profit of a list whose value is scaled to `setPrice` (0: as it is).
bool CalcPartListCost(db::DataSet* articles, const QString& text, TExactAmount& profit, TExactAmount& cost,
                      const TExactAmount& setPrice, const TPartListFunction::TProfitCallback& profitOf);
// The price groups' profit computation as the engine's callback.
TPartListFunction::TProfitCallback PartsGroupProfit(const TPartsGroup& groups);
// Expands a set line into `bookings` (the set, then its items); false without an engine.
bool ExpandBookItemInto(TBookItem& item, QList<TBookItem>& bookings);
// An article's part list as the part-list editor takes it.
struct TArticlePartListEdit {
    db::DbConnection* Connection = nullptr;
    TPartClass* Article = nullptr;
    int ArticleId = 0;
    QString ListText;   // the engine's part-list text of the article
    QString Caption;    // the article's BZK and ARTN
    // Set by the editor: the list it showed last was reloaded as stored elsewhere, and not stored after.
    bool* Reloaded = nullptr;
};
// The part-list editor of the manager: shows the list modally and answers the modal
// result. Installed at start (RegisterPartListEditor); while empty, EditArticlePartList
// opens the window registered as "TFPartListController" by name.
using TArticlePartListEditor = std::function<int(const TArticlePartListEdit& edit)>;
TArticlePartListEditor& ArticlePartListEditor();

// Opens the part-list editor for the current article: 1 its memo changed, 3 its price
// changed, else 0 (also without the editor; errors are shown). `reloaded`, when given, tells
// whether the list the editor showed last is one stored elsewhere that it reloaded.
int EditArticlePartList(db::DataSet* articles, db::DbConnection* connection, TPartClass* article,
                        bool* reloaded = nullptr);

// The part-list text of article `id` of the copied lines (no refresh).
void PartListTextHook(db::DataSet* articles, int id, QString& text);
// The hook the line clipboard asks; set by InstallPartListBridge, cleared by FinalizePartListBridge.
using TPartListTextHook = std::function<void(db::DataSet*, int, QString&)>;
TPartListTextHook& GlobalPartListTextHook();
void InstallPartListBridge();
void FinalizePartListBridge();

// Clears the second text line of every part list in the "intern" cells of the grid.
class TRemovePartListLongTextClass : public TFTorvelSimpleFunction {
    Q_OBJECT
public:
    // Made by name; a grid reaches it only through the model constructor.
    Q_INVOKABLE explicit TRemovePartListLongTextClass(QObject* owner = nullptr);
    explicit TRemovePartListLongTextClass(TDataGridModel* grid);
};

// Registers the table, engine and long-text remover in start-up order.
void RegisterPartListClasses();
