// The bridge to the registered part-list engine and the part-list classes.
#include "partlines/partlistbridge.h"

#include "foundation/apperrors.h"
#include "foundation/classregistry.h"
#include "partlines/datagridmodel.h"
#include "partlines/gridreaders.h"
#include "partlines/partlistengine.h"
#include "partlines/partlisttable.h"
#include "foundation/pricegroups.h"
#include "platform/db/dataset.h"

// Lets other modules reach the part-list engine and editor by registered name or through installed
// function objects. Each request makes its own engine, uses it once and drops it; without one,
// texts stay empty and the cost and expansion functions answer false. The editor and the text hook
// are single objects for the whole process, empty until assigned; while no editor is installed,
// EditArticlePartList falls back to a window opened by name.
std::unique_ptr<TPartListFunction> CreatePartListEngine()
{
    const TClass cls = FindClass(QStringLiteral("TPutPartList"));
    if (!cls || !InheritsClass(cls, &TPartListFunction::staticMetaObject))
        return nullptr;
    return std::unique_ptr<TPartListFunction>(qobject_cast<TPartListFunction*>(cls->newInstance()));
}

void GetArticlePartListText(db::DataSet* articles, int id, bool refresh, TPartListResult& result)
{
    result = {};
    if (auto engine = CreatePartListEngine())
        engine->GetPartList(articles, id, result, refresh);
}

bool CalcPartListCost(db::DataSet* articles, const QString& text, TExactAmount& profit, TExactAmount& cost,
                      const TExactAmount& setPrice, const TPartListFunction::TProfitCallback& profitOf)
{
    // Zeroed before the engine is sought, so a false answer without an engine leaves no stale
    // amounts.
    profit = TExactAmount();
    cost = TExactAmount();
    auto engine = CreatePartListEngine();
    return engine && engine->CalcCost(articles, text, cost, setPrice, profit, profitOf);
}

TPartListFunction::TProfitCallback PartsGroupProfit(const TPartsGroup& groups)
{
    // Captures groups by reference: the callback must not outlive the object it was made from.
    return [&groups](int group, int useFormula, double quantity, long double vk, long double ek) -> long double {
        return groups.CalcProfitCallback(group, useFormula != 0, quantity, double(vk), double(ek));
    };
}

bool ExpandBookItemInto(TBookItem& item, QList<TBookItem>& bookings)
{
    auto engine = CreatePartListEngine();
    // Appends, so entries already in bookings stay in front.
    return engine && engine->ExpandBookItem(item, [&bookings](const TBookItem& b) { bookings.append(b); });
}

TArticlePartListEditor& ArticlePartListEditor()
{
    static TArticlePartListEditor editor;
    return editor;
}

namespace {
// A part-list editor registered by name: the article goes through the channel fields.
std::optional<int> RunRegisteredPartListEditor(const TArticlePartListEdit& edit)
{
    // The Reloaded pointer is not handed to the form, so on this path the caller's flag stays
    // false.
    return RunChannelForm(QStringLiteral("TFPartListController"), [&](TFTorvelChannel& form) {
        form.ChannelText = QStringLiteral("parts");
        form.ChannelData = edit.Connection;
        form.ChannelData2 = edit.Article;
        form.ChannelGrid = nullptr;
        form.ChannelNumber = edit.ArticleId;
        form.ChannelListText = edit.ListText;
        form.SetChannelText(edit.Caption);
    });
}
} // namespace

int EditArticlePartList(db::DataSet* articles, db::DbConnection* connection, TPartClass* article, bool* reloaded)
{
    if (reloaded)
        *reloaded = false;
    try {
        if (!articles)
            return 0;
        const int id = articles->FieldByName(QStringLiteral("ID"))->AsInteger();
        TPartListResult list;
        GetArticlePartListText(articles, id, false, list);
        TArticlePartListEdit edit;
        edit.Connection = connection;
        edit.Article = article;
        edit.ArticleId = id;
        edit.ListText = list.Text;
        edit.Caption = articles->FieldByName(QStringLiteral("BZK"))->AsString() + QLatin1Char(' ') +
                       articles->FieldByName(QStringLiteral("ARTN"))->AsString();
        edit.Reloaded = reloaded;
        // An installed editor gives a number whenever it returns; only the window opened by name
        // can come back without an answer.
        const std::optional<int> answer =
            ArticlePartListEditor() ? ArticlePartListEditor()(edit) : RunRegisteredPartListEditor(edit);
        if (!answer)
            return 0;
        // Answer 6 becomes 1 and 10 becomes 3; every other result counts as no change.
        return *answer == 6 ? 1 : *answer == 10 ? 3 : 0;
    } catch (const std::exception& e) {
        // A failed read or edit is shown here and then looks like no change to the caller.
        ShowExceptionMessage(e);
        return 0;
    }
}

void PartListTextHook(db::DataSet* articles, int id, QString& text)
{
    TPartListResult result;
    GetArticlePartListText(articles, id, false, result);
    text = result.Text;
}

TPartListTextHook& GlobalPartListTextHook()
{
    static TPartListTextHook hook;
    return hook;
}

void InstallPartListBridge() { GlobalPartListTextHook() = PartListTextHook; }

void FinalizePartListBridge()
{
    // Cleared first, so no text request comes in through the hook once access is released. An
    // empty std::function throws when called, so users of the hook must test it.
    GlobalPartListTextHook() = nullptr;
    ReleasePartListAccess();
}

TRemovePartListLongTextClass::TRemovePartListLongTextClass(QObject*) {}

TRemovePartListLongTextClass::TRemovePartListLongTextClass(TDataGridModel* grid)
{
    if (!grid)
        return;
    for (int row = 1; row < grid->RowCount(); ++row) {
        const QString text = grid->FieldCell(QStringLiteral("intern"), row);
        if (text.isEmpty())
            continue;
        TGetDataGridDataPartList list;
        list.LoadText(text);
        // A text that yields no lines is left as stored instead of being rewritten as an empty
        // list.
        if (list.Lines().isEmpty())
            continue;
        for (TLine& line : list.Lines())
            line[plfSecond].clear();
        grid->SetFieldCell(QStringLiteral("intern"), row, list.GetText());
    }
}

void RegisterPartListClasses()
{
    RegisterPartListTable();
    RegisterPartListEngine();
    RegisterClass<TRemovePartListLongTextClass>();
}
