// Tests of the part-list engine: refreshing prices, costs, the editor bridge, expanding sets.
#include "partlistfolder.h"
#include "linegrid.h"
#include "uikit/channels.h"
#include "foundation/classregistry.h"
#include "foundation/currency.h"
#include "partlines/partlistbridge.h"
#include "partlines/partlistengine.h"
#include "partlines/partlisttable.h"
#include "uikit/formbase.h"

#include <optional>

namespace {

// Runs the engine, and the bridge functions that find it by its registered class, on the articles
// of the base fixture. Tests mostly store a text for an article id and then read, price, edit or
// expand it, so that direct calls and calls through the bridge can be compared. Set-up registers
// the engine anew for each test, and tear-down gives up the shared access and the form hook before
// the base fixture goes.
class PartListEngine : public PartListFolder {
protected:
    void SetUp() override
    {
        PartListFolder::SetUp();
        ResetCurrencySettings();
        RegisterPartListClasses();
        // The bridge can only create an engine while this class is registered; one test takes it
        // out again to show that.
        RegisterClass<TPutPartList>();
    }
    void TearDown() override
    {
        ReleasePartListAccess();
        // The hook set by the editor test captures its local variables by reference, so it must
        // not stay in place after that test.
        SetModalFormHook({});
        PartListFolder::TearDown();
    }
    // Reads through the bridge without refreshing prices. The text stays empty both when nothing
    // is stored and when no engine is registered.
    QString Stored(int id)
    {
        TPartListResult r;
        GetArticlePartListText(articles.get(), id, false, r);
        return r.Text;
    }
};

// A stand-in for the part-list editor: keeps what it was given.
class TFakePartListForm : public TFTorvelChannel {
    Q_OBJECT
public:
    // Q_INVOKABLE lets the form be constructed through its meta-object, without naming the type.
    Q_INVOKABLE explicit TFakePartListForm(QWidget* owner = nullptr) : TFTorvelChannel(owner) {}
    void SetChannelText(const QString& text) override { caption = text; }
    QString caption;
};

} // namespace

TEST_F(PartListEngine, RefreshTakesSalesPricesOfFoundArticlesOnly)
{
    const int a = AddArticle("Brett", 12.5);
    const int set = AddArticle("Regal", 100);
    // One line for each kind of article id: an existing article, a number without an article, and
    // a text that is no number.
    const QString text = WritePartListText(0, {Line("2", "Brett", "10", QString::number(a)),
                                               Line("3", "Gone", "4", "99999"), Line("1", "Text", "5", "abc")});
    TPutPartList engine;
    EXPECT_EQ(engine.SavePartListText(articles.get(), set, text), "");

    TPartListResult plain;
    // Without refreshing, the text comes back unchanged and nothing is added up, although its
    // lines hold prices.
    engine.GetPartList(articles.get(), set, plain, false);
    EXPECT_EQ(plain.Text, text);
    EXPECT_TRUE(plain.Total.IsZero());
    EXPECT_EQ(plain.Count, 0);

    TPartListResult fresh;
    engine.GetPartList(articles.get(), set, fresh, true);
    const TPartListContent c = ReadPartListText(fresh.Text);
    ASSERT_EQ(c.lines.size(), 3);
    // Only the first line takes the article's price, 12,5 instead of 10; the other two keep what
    // was stored.
    EXPECT_EQ(c.lines[0][plfEinzelbetrag], "12,5");
    EXPECT_EQ(c.lines[1][plfEinzelbetrag], "4");
    EXPECT_EQ(c.lines[2][plfEinzelbetrag], "5");
    // The total uses the refreshed prices: 25 + 12 + 5 = 42.
    EXPECT_DOUBLE_EQ(fresh.Total.ToDouble(), 2 * 12.5 + 3 * 4 + 5);
    EXPECT_EQ(fresh.Count, 3);
}

TEST_F(PartListEngine, CostIsQuantityTimesPurchasePriceWhateverTheSetPrice)
{
    const int a = AddArticle("A", 10, 4, 2);
    const int b = AddArticle("B", 10, 5, 2);
    const QString text = WritePartListText(0, {Line("2", "A", "10", QString::number(a)),
                                               Line("3", "B", "10", QString::number(b)),
                                               Line("1", "frei", "10", "")});
    QList<std::tuple<int, int, double, double, double>> calls;
    // Records what each line passes in and returns the profit of one piece; the engine multiplies
    // it by the line's quantity.
    auto profitOf = [&](int group, int useFormula, double q, long double vk, long double ek) -> long double {
        calls.append({group, useFormula, q, double(vk), double(ek)});
        return vk - ek;
    };
    TPutPartList engine;
    for (const TExactAmount setPrice : {TExactAmount(), TExactAmount::FromInt(600)}) {
        calls.clear();
        // Starting at -1 makes a result that was never set show up.
        TExactAmount cost = TExactAmount::FromInt(-1), profit = TExactAmount::FromInt(-1);
        EXPECT_TRUE(engine.CalcCost(articles.get(), text, cost, setPrice, profit, profitOf));
        // 2 * 4 + 3 * 5 = 23; the free line has no article and so adds no cost.
        EXPECT_EQ(cost, TExactAmount::FromInt(23));
        ASSERT_EQ(calls.size(), 3);
        EXPECT_EQ(std::get<0>(calls[0]), 2);
        EXPECT_EQ(std::get<1>(calls[0]), 1);
        // A line without an article is passed on with group -1, no formula and a purchase price of
        // 0.
        EXPECT_EQ(std::get<0>(calls[2]), -1);
        EXPECT_EQ(std::get<1>(calls[2]), 0);
        EXPECT_EQ(std::get<4>(calls[2]), 0.0);
        // The lines are worth 60 together, so a set price of 600 raises each price tenfold, from
        // 10 to 100.
        const double price = setPrice.IsZero() ? 0 : 100;   // 600 over six units of value 10
        EXPECT_DOUBLE_EQ(std::get<3>(calls[0]), price);
        // With 600 this is 192 + 285 + 100 = 577; with no set price it is -8 - 15 + 0 = -23.
        EXPECT_DOUBLE_EQ(profit.ToDouble(), 2 * (price - 4) + 3 * (price - 5) + 1 * price);
    }
    TExactAmount cost = TExactAmount::FromInt(1), profit = TExactAmount::FromInt(1);
    // An empty text is refused, yet the cost is still reset from 1 to zero.
    EXPECT_FALSE(engine.CalcCost(articles.get(), "", cost, TExactAmount::FromInt(10), profit, profitOf));
    EXPECT_TRUE(cost.IsZero());
}

TEST_F(PartListEngine, BridgeWithoutEngineAnswersNothing)
{
    const int set = AddArticle("Regal", 100);
    // Saved by an engine made directly, so a text does exist and the empty answer below comes from
    // the missing registration alone.
    TPutPartList().SavePartListText(articles.get(), set, WritePartListText(0, {Line("1", "A", "1")}));
    UnregisterClass(&TPutPartList::staticMetaObject);
    EXPECT_EQ(CreatePartListEngine(), nullptr);
    EXPECT_EQ(Stored(set), "");
    TExactAmount profit = TExactAmount::FromInt(1), cost = TExactAmount::FromInt(1);
    EXPECT_FALSE(CalcPartListCost(articles.get(), "x", profit, cost, TExactAmount(), {}));
    TBookItem item;
    item.PartListText = WritePartListText(0, {Line("1", "A", "1")});
    QList<TBookItem> bookings;
    EXPECT_FALSE(ExpandBookItemInto(item, bookings));
    EXPECT_EQ(EditArticlePartList(articles.get(), &conn, nullptr), 0);
    RegisterClass<TPutPartList>();
    // The text was there all along and is found again once the class is registered.
    EXPECT_NE(Stored(set), "");
}

TEST_F(PartListEngine, SharedAccessFollowsTheArticlesConnection)
{
    const int set = AddArticle("Regal", 100);
    testsupport::TempFolder second;
    // Declared after its folder and before its table, so that destruction in reverse order closes
    // the table first and removes the folder last.
    db::DbConnection other;
    other.Open(second.path());
    other.CreateTable(suitetables::ArtikelMainDef());
    db::SqlTable otherArticles(&other, "ArtikelMain", "ID");
    otherArticles.Open();

    const QString first = WritePartListText(0, {Line("1", "Erster", "1")});
    const QString next = WritePartListText(0, {Line("1", "Zweiter", "1")});
    TPutPartList engine;
    EXPECT_EQ(engine.SavePartListText(articles.get(), set, first), "");
    // Same article id on another connection: if the shared access stayed with the first one, this
    // would overwrite the first text.
    EXPECT_EQ(engine.SavePartListText(&otherArticles, set, next), "");
    EXPECT_EQ(Stored(set), first);
    TPartListResult r;
    engine.GetPartList(&otherArticles, set, r, false);
    EXPECT_EQ(r.Text, next);

    engine.GetPartList(nullptr, set, r, true);   // no SQL table: no part lists
    // The result still held the second text, so this also shows that it is cleared.
    EXPECT_EQ(r.Text, "");
}

TEST_F(PartListEngine, EditOpensTheEditorAndMapsItsAnswer)
{
    const int set = AddArticle("Regal", 100, 0, 0, "R-1");
    TPutPartList().SavePartListText(articles.get(), set, WritePartListText(0, {Line("1", "A", "1")}));
    // The edit call takes no id and works on the current record, so the table must stand on the
    // set.
    ASSERT_TRUE(articles->FindKey({set}));
    EXPECT_EQ(EditArticlePartList(articles.get(), &conn, nullptr), 0);   // no editor

    RegisterClass<TFakePartListForm>();
    // The bridge asks for the editor by this name; the alias puts the fake in its place.
    RegisterClassAlias(&TFakePartListForm::staticMetaObject, "TFPartListController");
    TFakePartListForm* seen = nullptr;
    int answer = 0;
    QString listText, caption, mode;
    int number = 0;
    // Stands in for showing the form. The values are copied out here, so the form is not read
    // after the call; later only the pointer is checked.
    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        seen = qobject_cast<TFakePartListForm*>(form);
        if (seen) {
            listText = seen->ChannelListText;
            caption = seen->caption;
            mode = seen->ChannelText;
            number = seen->ChannelNumber;
        }
        return answer;
    });
    // 10 becomes 3 and 6 becomes 1, while 1 gives 0, the same answer as without an editor.
    for (auto [modal, result] : {std::pair{10, 3}, {6, 1}, {1, 0}}) {
        answer = modal;
        EXPECT_EQ(EditArticlePartList(articles.get(), &conn, nullptr), result) << modal;
    }
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(mode, "parts");
    EXPECT_EQ(number, set);
    EXPECT_EQ(caption, "Regal R-1");
    EXPECT_EQ(listText, Stored(set));
    UnregisterClass(&TFakePartListForm::staticMetaObject);
}

TEST_F(PartListEngine, SetExpandsIntoItemsWithTheDiscountedPriceSpread)
{
    TBookItem set;
    set.Caption = "Gartenset komplett mit allem Zubehör und Anleitung";
    set.Quantity = 2;
    set.UnitPrice = 100;
    set.Discount = 10;
    set.TaxRate = 19;
    TLine first = Line("1", "Schaufel", "30", "5");
    first[plfSeriennummer] = "sn-1";
    set.PartListText = WritePartListText(0, {first, Line("2", "Rechen", "10", "x")});
    QList<TBookItem> bookings;
    ASSERT_TRUE(ExpandBookItemInto(set, bookings));
    ASSERT_EQ(bookings.size(), 3);
    // The head item notes the full price before discount, 2 * 100.
    EXPECT_TRUE(bookings[0].Caption.endsWith("[SET=200,00]")) << bookings[0].Caption.toStdString();
    EXPECT_EQ(bookings[0].IsSet, 1);
    EXPECT_EQ(bookings[1].Quantity, 2);
    // The discount leaves 90 for one set, whose lines are worth 30 + 2 * 10 = 50. The factor 1.8
    // turns 30 into 54 and 10 into 18.
    EXPECT_NEAR(double(bookings[1].UnitPrice), 54, 1e-9);
    EXPECT_EQ(bookings[1].ArticleId, 5);
    EXPECT_EQ(bookings[1].SerialKey, "SN-1");
    // The set's caption is cut to its first 20 characters.
    EXPECT_EQ(bookings[1].Caption, "Schaufel[Gartenset komplett m]");
    EXPECT_EQ(bookings[2].Quantity, 4);
    EXPECT_NEAR(double(bookings[2].UnitPrice), 18, 1e-9);
    EXPECT_EQ(bookings[2].ArticleId, -1);
    // Two sets with two pieces each give 4 * 18 = 72; with 2 * 54 that makes 180, the discounted
    // price of both sets.
    EXPECT_NEAR(double(bookings[2].LineSum), 72, 1e-9);
    EXPECT_EQ(bookings[2].TaxRate, 19);

    TBookItem plain;
    plain.Caption = "Einzeln";
    EXPECT_FALSE(ExpandBookItemInto(plain, bookings));
    // An item without a part list adds nothing and leaves the earlier bookings alone.
    EXPECT_EQ(bookings.size(), 3);
}

TEST_F(PartListEngine, RemovingLongTextsClearsSecondLinesInInternCells)
{
    auto grid = MakeLineGrid(PartListFields(), 3);
    TLine withText = Line("1", "A", "1");
    withText[plfSecond] = "lange Beschreibung";
    SetLine(*grid, 1, {{"intern", WritePartListText(kPrintPartList, {withText})}});
    SetLine(*grid, 2, {{"Bezeichnung1", "ohne Stückliste"}});
    // The constructor does all the work; nothing else is called on the object.
    TRemovePartListLongTextClass remove(grid.get());
    const TPartListContent c = ReadPartListText(grid->FieldCell("intern", 1));
    ASSERT_EQ(c.lines.size(), 1);
    EXPECT_EQ(c.lines[0][plfSecond], "");
    EXPECT_EQ(c.flags, kPrintPartList);
    // An empty cell must stay empty: writing out a list without lines would leave character 8 in
    // it.
    EXPECT_EQ(grid->FieldCell("intern", 2), "");
}

#include "test_partlistengine.moc"
