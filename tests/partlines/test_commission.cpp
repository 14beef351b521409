// Tests of commissions: global entries, article sums, the address's methods, currencies.
#include "uikit/channels.h"
#include "foundation/classregistry.h"
#include "foundation/messagebox.h"
#include "foundation/suitetables.h"
#include "partlines/commission.h"
#include "foundation/currency.h"
#include "partlines/pattern.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "platform/numfmt.h"
#include "platform/seams.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <limits>

// The host's settings fetcher: answers "Get" with the settings the test sets.
class TTestProvisionsGet : public TFTorvelSimpleChannel {
    Q_OBJECT
public:
    // All work happens in the constructor: it counts the call, notes the id asked for and fills in
    // the answer. Q_INVOKABLE lets it be called through the meta-object, under which the class is
    // registered.
    Q_INVOKABLE TTestProvisionsGet(db::DbConnection* connection, const QString& command, TProvisionsAdressInfo* info)
        : TFTorvelSimpleChannel(0, 0, 0, 0, 0, 0, 0, 0)
    {
        ++calls;
        // -1 records that no info object was passed.
        askedId = info ? info->Adress_ID : -1;
        if (connection && command == QLatin1String("Get") && info) {
            info->ProvisionsMethode = methode;
            info->Provision = provision;
        }
    }
    // Static, because the code under test creates the object itself. A test sets the answer
    // beforehand and reads the call data afterwards.
    static inline TProvisionsMethode methode = TProvisionsMethode::prvm_inactiv;
    static inline double provision = 0;
    static inline int calls = 0;
    static inline int askedId = 0;
};

namespace {

// The fixed present for the clock hook and for the end dates of entries, so expiry does not depend
// on the day of the run.
const QDateTime kNow(QDate(2026, 3, 10), QTime(12, 0));

TExactAmount X(double value) { return TExactAmount::FromDouble(value); }

// Runs the commission code on a database in a temporary folder, with clock, message box and host
// class replaced. Tests create the tables themselves, since missing tables are among the cases.
class Commission : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Currency settings and hooks are shared by the whole process, so they are reset here and
        // again in TearDown.
        ResetCurrencySettings();
        SetClockHook([] { return kNow; });
        // Collects the text of each message box instead of showing it. The hook captures this
        // fixture, so TearDown must remove it before the object is gone.
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            messages << r.text;
            return TMessageBoxAnswer{};
        });
        conn.Open(folder.path());
        RegisterChannelClasses();
        RegisterClass<TTestProvisionsGet>();
        // The alias makes the host's class name lead to the test class.
        RegisterClassAlias(&TTestProvisionsGet::staticMetaObject, kProvisionsGetClass);
        // Statics outlive a test. The default prvm_no leaves article commissions active but adds
        // none for the address, so sums come from the entries alone.
        TTestProvisionsGet::methode = TProvisionsMethode::prvm_no;
        TTestProvisionsGet::provision = 0;
        TTestProvisionsGet::calls = 0;
        // A representative must be set for the host to be asked; tests of the other case use a
        // pattern of their own.
        pattern.AdressExInfo.VertreterID = 7;
    }
    void TearDown() override
    {
        UnregisterClass(&TTestProvisionsGet::staticMetaObject);
        SetMessageBoxHook({});
        SetClockHook({});
        ResetCurrencySettings();
    }

    void CreateTables()
    {
        conn.CreateTable(suitetables::ProvItemsGlobalDef());
        conn.CreateTable(suitetables::ProvItemsGlobal2Def());
    }
    // TODATE as days from today (0: no end).
    void AddEntry(const char* table, const char* key, int id, int type, double value, const QString& bz,
                  int days = 0, const QString& artn = QString())
    {
        db::SqlTable t(&conn, table);
        t.Open();
        t.Append();
        t.FieldByName(key)->SetAsInteger(id);
        t.FieldByName("TYPE")->SetAsInteger(type);
        t.FieldByName("VALUE")->SetAsFloat(value);
        t.FieldByName("BZ")->SetAsString(bz);
        // With 0 the field stays unset, so this helper cannot store an entry that ends today. From
        // the fixed date, -1 gives 9 March and 1 gives 11 March 2026.
        if (days)
            t.FieldByName("TODATE")->SetAsDateTime(FromQDate(kNow.date().addDays(days)));
        if (!artn.isEmpty())
            t.FieldByName("ARTN")->SetAsString(artn);
        t.Post();
    }
    // Article entries are found by ART_ID and carry an article number, which becomes part of the
    // result text.
    void AddArticleEntry(int id, int type, double value, const QString& bz, const QString& artn, int days = 0)
    {
        AddEntry(suitetables::kProvItemsGlobalTable, "ART_ID", id, type, value, bz, days, artn);
    }
    // Group entries are found by GRUP and have no article number.
    void AddGroupEntry(int group, int type, double value, const QString& bz, int days = 0)
    {
        AddEntry(suitetables::kProvItemsGlobal2Table, "GRUP", group, type, value, bz, days);
    }

    testsupport::TempFolder folder;
    db::DbConnection conn;
    TMPattern pattern;
    QStringList messages;
};

TEST_F(Commission, MethodTextsAndCaptions)
{
    using M = TProvisionsMethode;
    // The three arrays run in parallel by index. The first two methods take no value and so have
    // an empty caption.
    const M all[] = {M::prvm_inactiv, M::prvm_no, M::prvm_fromSales, M::prvm_fromProfit, M::prvm_fix};
    const char* texts[] = {"Inaktiv.", "Nur Provision auf bestimmte Artikel möglich.", "Provision in % auf Umsatz.",
                           "Provision in % auf Gewinn.", "Feste Provision in aktueller Währung."};
    const char* captions[] = {"", "", "In %:", "In %:", "Fester Wert:"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ProvisionsMethodeText(all[i]), QString::fromUtf8(texts[i]));
        EXPECT_EQ(ProvisionsMethodeCaption(all[i]), QString::fromUtf8(captions[i]));
    }
}

TEST_F(Commission, GlobalEntriesByTypeDateAndGroup)
{
    CreateTables();
    AddArticleEntry(11, 1, 2, "Bonus", "S-11");
    AddArticleEntry(12, 0, 5, "Umsatz", "W-12");
    AddArticleEntry(13, 2, 10, "Gewinn", "P-13");
    AddArticleEntry(14, 1, 2, "Alt", "X-14", -1);     // ended yesterday
    AddArticleEntry(15, 9, 2, "Neun", "N-15");
    AddArticleEntry(16, 1, 2, "Heute", "H-16", 0);
    AddGroupEntry(3, 1, 4, "Gruppe", 1);              // ends tomorrow
    AddGroupEntry(4, 1, 4, "Dauer");
    // Would give 300 for three pieces if the expired article 14 fell through to its group.
    AddGroupEntry(14, 1, 100, "Nie gefragt");
    TProvisionsGlobalInfo info;
    info.Open(conn);
    ASSERT_TRUE(info.ArticleTableOpen() && info.GroupTableOpen());

    struct Case { const char* id; int group; double profit, price, qty; bool found; double value; const char* text; };
    // Type 1 is an amount per piece: 2 times 3 is 6. Type 0 is a percentage of price times
    // quantity: 5 % of 80 is 4. Type 2 does the same with the profit: 10 % of 45 is 4.5. Type 9 is
    // not known and yields 0, but keeps its text. Article 99 has no entry and "abc" is no number,
    // so both go on to the group; group 5 has none, and nothing is found.
    const Case cases[] = {
        {"11", 0, 0, 0, 3, true, 6, "Bonus - S-11"},
        {"12", 0, 0, 40, 2, true, 4, "Umsatz - W-12"},
        {"13", 0, 15, 0, 3, true, 4.5, "Gewinn - P-13"},
        {"14", 14, 0, 0, 3, true, 0, ""},                 // expired blocks the group entry
        {"15", 0, 0, 0, 3, true, 0, "Neun - N-15"},
        {"99", 3, 0, 0, 1.5, true, 6, "Gruppe"},          // with an end date: BZ alone
        {"99", 4, 0, 0, 1, true, 4, "Schraube Dauer"},    // text + " " + BZ
        {"abc", 4, 0, 0, 1, true, 4, "Schraube Dauer"},
        {"99", 5, 0, 0, 1, false, 0, ""},
    };
    for (const Case& c : cases) {
        // A new result for each case, so no value or text is carried over from the one before.
        TProvisionsGlobalInfoResult r;
        EXPECT_EQ(info.GetItem(c.id, c.group, "Schraube", r, 19, X(c.profit), X(c.price), c.qty), c.found) << c.id;
        EXPECT_EQ(r.Value, X(c.value)) << c.id;
        EXPECT_EQ(r.Text, c.text) << c.id;
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Commission, OneTableAloneSwitchesFixedCommissionsOff)
{
    conn.CreateTable(suitetables::ProvItemsGlobalDef());
    AddArticleEntry(11, 1, 2, "Bonus", "S-11");
    TProvisionsGlobalInfo info;
    info.Open(conn);
    TProvisionsGlobalInfoResult r;
    // Article 11 has an entry, but without the second table the lookup answers nothing at all.
    EXPECT_FALSE(info.GetItem("11", 0, "", r, 0, {}, {}, 3));
    EXPECT_TRUE(r.Value.IsZero());
}

TEST_F(Commission, BadTablesReportAndCountAsNothing)
{
    // Lacking fields: the seek works, reading VALUE fails.
    db::TableDef bare = suitetables::ProvItemsGlobalDef();
    bare.fields.removeIf([](const db::FieldDef& f) { return f.name == "VALUE"; });
    conn.CreateTable(bare);
    conn.CreateTable(suitetables::ProvItemsGlobal2Def());
    {
        // Written by hand, as AddEntry would need the VALUE field that was just removed.
        db::SqlTable t(&conn, "PROVITEMSGLOBAL");
        t.Open();
        t.Append();
        t.FieldByName("ART_ID")->SetAsInteger(11);
        t.FieldByName("TYPE")->SetAsInteger(1);
        t.Post();
    }
    // The largest double times the quantity 10 below leaves the range. The entry still counts as
    // found and keeps its text, with a value of zero.
    AddGroupEntry(2, 1, std::numeric_limits<double>::max(), "<b>Riesig</b>");
    TProvisionsGlobalInfo info;
    info.Open(conn);
    TProvisionsGlobalInfoResult r;
    EXPECT_FALSE(info.GetItem("11", 0, "", r, 0, {}, {}, 3));
    EXPECT_TRUE(r.Value.IsZero());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("<B>Provisionstabellen(Global) können nicht geöffnet werden:<br></B>"))
        << messages[0].toStdString();
    // VALUE 1e308 overflows to no number: counts as nothing.
    EXPECT_TRUE(info.GetItem("12", 2, "", r, 0, {}, {}, 10));
    EXPECT_TRUE(r.Value.IsZero());
    EXPECT_EQ(r.Text, "<b>Riesig</b>");
}

TEST_F(Commission, TableThatCannotOpenIsReported)
{
    // An index the table lacks cannot be opened.
    db::TableDef def = suitetables::ProvItemsGlobalDef();
    // Without its indexes the table exists but fails on opening, which Open reports in a message
    // box and does not throw.
    def.indexes.clear();
    conn.CreateTable(def);
    TProvisionsGlobalInfo info;
    info.Open(conn);
    EXPECT_FALSE(info.ArticleTableOpen());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(
        "Provisionstabellen[PROVITEMSGLOBAL.*  PROVITEMSGLOBAL2.*] können nicht geöffnet werden:<br><B>"))
        << messages[0].toStdString();
}

TEST_F(Commission, ArticleCommissionsSumWithTheirLines)
{
    CreateTables();
    AddArticleEntry(11, 1, 2, "Bonus", "S-11");
    AddArticleEntry(14, 1, 2, "Alt", "X-14", -1);
    AddGroupEntry(3, 1, 4, "Gruppe", 1);
    TProvisionsCalcOrder calc(&conn, false, &pattern);
    // The constructor has already asked the host, using the representative's id from the pattern.
    EXPECT_EQ(TTestProvisionsGet::askedId, 7);
    ASSERT_TRUE(calc.GlobalInfo);
    calc.AddArticle(11, 0, "Schraube", 19, {}, {}, 3);
    // Equal lines are listed once but both amounts count. With 6 + 6 for article 11, 0 for the
    // expired 14 and 1.5 times 4 for group 3, the sum is 18.
    calc.AddArticle(11, 0, "Schraube", 19, {}, {}, 3);   // the same line once
    calc.AddArticle(14, 3, "Alt", 19, {}, {}, 3);
    calc.AddArticle(20, 3, "Winkel", 19, {}, {}, 1.5);
    // Article id 0 gets no commission, not even through its group; otherwise 40 would be added.
    calc.AddArticle(0, 3, "ohne Artikel", 19, {}, {}, 10);
    calc.ProfitBase = X(500);
    calc.Finish();
    EXPECT_EQ(calc.FixedArticleSum, X(18));
    EXPECT_EQ(calc.Total, X(18));   // prvm_no ignores the profit base
    // The expired article still leaves a line; its text is empty, which explains the two blanks
    // before the equals sign.
    EXPECT_EQ(pattern.AdressExInfo.ProvisionsInfo,
              QStringList({"Feste Provision für Artikel Bonus - S-11 = 6,00",
                           "Feste Provision für Artikel  = 0,00", "Feste Provision für Artikel Gruppe = 6,00"}));
    EXPECT_EQ(calc.GetExplanation(),
              "<B>Die Provision wurde nach folgender Methode ermittelt:<BR></B>"
              "Nur Provision auf bestimmte Artikel möglich.<BR>"
              "Es sind feste Provisionen für Artikel enthalten.<BR>"
              "</B><BR>Details:<BR> Feste Provision für Artikel Bonus - S-11 = 6,00"
              "<BR> Feste Provision für Artikel  = 0,00<BR> Feste Provision für Artikel Gruppe = 6,00");
}

TEST_F(Commission, MethodsOfTheAddress)
{
    using M = TProvisionsMethode;
    struct Case { M methode; double provision; int kind; double factor; double expected; const char* line; };
    // With a profit base of 200 and a net amount of 1000: 10 % of profit is 20, and document kind
    // 5 turns it into -20. 5 % of sales is 50. The fixed 25 stays as it is or becomes 50 with
    // factor 2. The last two methods ignore the 25 and write no line.
    const Case cases[] = {
        {M::prvm_fromProfit, 10, 0, 0, 20, "Provision in % auf Gewinn. Prozentangabe: 10,00"},
        {M::prvm_fromProfit, 10, 5, 0, -20, "Provision in % auf Gewinn. Prozentangabe: 10,00"},
        {M::prvm_fromSales, 5, 0, 0, 50, "Provision in % auf Umsatz. Prozentangabe: 5,00"},
        {M::prvm_fix, 25, 0, 0, 25, "Feste Provision in aktueller Währung. Wert: 25,00"},
        {M::prvm_fix, 25, 0, 2, 50, "Feste Provision in aktueller Währung. Wert: 50,00"},
        {M::prvm_no, 25, 0, 0, 0, nullptr},
        {M::prvm_inactiv, 25, 0, 0, 0, nullptr},
    };
    CreateTables();
    for (const Case& c : cases) {
        // Has to be set before the calculation is constructed, because the constructor fetches the
        // answer.
        TTestProvisionsGet::methode = c.methode;
        TTestProvisionsGet::provision = c.provision;
        TMPattern p;
        p.AdressExInfo.VertreterID = 3;
        p.DocumentKind = std::uint8_t(c.kind);
        p.NetAmount = 1000;
        p.SecondCurrency = c.factor != 0;
        // Set in each pass, as the global factor would otherwise carry over to the next case.
        KVCurrencySetup().AlterCurrency.Factor = c.factor;
        TProvisionsCalcOrder calc(&conn, false, &p);
        // Only the inactive method does without the global entries; prvm_no still needs them.
        EXPECT_EQ(bool(calc.GlobalInfo), c.methode != M::prvm_inactiv);
        calc.ProfitBase = X(200);
        calc.Finish();
        EXPECT_EQ(calc.Total, X(c.expected)) << int(c.methode);
        EXPECT_EQ(p.AdressExInfo.ProvisionsInfo, c.line ? QStringList{c.line} : QStringList()) << int(c.methode);
    }
}

TEST_F(Commission, SecondCurrencyConvertsOnlyFixedAmountsOnce)
{
    CreateTables();
    AddArticleEntry(11, 1, 2, "Bonus", "S-11");
    AddArticleEntry(12, 0, 5, "Umsatz", "W-12");
    KVCurrencySetup().AlterCurrency.Factor = 2;
    pattern.SecondCurrency = true;
    TProvisionsCalcOrder calc(&conn, false, &pattern);
    calc.AddArticle(11, 0, "", 19, {}, {}, 3);    // 6 main currency -> 12
    calc.AddArticle(12, 0, "", 19, {}, X(80), 2);   // 5 % of 160 in the document's currency -> 8
    // 12 + 8. Converting the percentage entry as well would give 28.
    EXPECT_EQ(calc.FixedArticleSum, X(20));
    EXPECT_EQ(pattern.AdressExInfo.ProvisionsInfo[0], "Feste Provision für Artikel Bonus - S-11 = 12,00");
}

TEST_F(Commission, DirectCommissionAndNoRepresentative)
{
    CreateTables();
    // A commission agreed for the order replaces all other ways: the host is not asked, and the
    // profit base of 1000 has no effect on the 30.
    pattern.AdressExInfo.Vertreter_DirectProvsion = 30;
    {
        TProvisionsCalcOrder calc(&conn, false, &pattern);
        EXPECT_EQ(TTestProvisionsGet::calls, 0);
        EXPECT_FALSE(calc.AddressInfo);
        calc.ProfitBase = X(1000);
        calc.Finish();
        EXPECT_EQ(calc.Total, X(30));
        EXPECT_EQ(pattern.AdressExInfo.ProvisionsInfo, QStringList{"Nur feste Provision: 30,00"});
        EXPECT_EQ(calc.GetExplanation(), "<B>Es wurde eine feste Provision für diesen Auftrag vergeben.<BR>"
                                         "</B><BR>Details:<BR> Nur feste Provision: 30,00");
    }
    {
        // In document mode the amount goes into the pattern, already in the constructor, and Total
        // stays zero.
        TProvisionsCalcOrder calc(&conn, true, &pattern);
        EXPECT_DOUBLE_EQ(pattern.AdressExInfo.Vertreter_Provision, 30);
        EXPECT_EQ(calc.Total, X(0));
    }
    TMPattern none;   // no representative
    TProvisionsCalcOrder calc(&conn, false, &none);
    calc.ProfitBase = X(1000);
    calc.Finish();
    EXPECT_TRUE(calc.Total.IsZero());
    EXPECT_EQ(calc.GetExplanation(), "");
}

TEST_F(Commission, WithoutHostClassInactive)
{
    CreateTables();
    AddArticleEntry(11, 1, 2, "Bonus", "S-11");
    // Must come before the calculation is constructed. Without an answer the method counts as
    // inactive, so neither the entry for article 11 nor the profit base yields anything.
    UnregisterClass(&TTestProvisionsGet::staticMetaObject);
    TProvisionsCalcOrder calc(&conn, false, &pattern);
    EXPECT_FALSE(calc.GlobalInfo);
    calc.AddArticle(11, 0, "", 19, {}, {}, 3);
    calc.ProfitBase = X(200);
    calc.Finish();
    EXPECT_TRUE(calc.Total.IsZero());
}

TEST_F(Commission, ClosedDocumentKeepsItsInfoAndDocumentModeStores)
{
    CreateTables();
    AddArticleEntry(11, 1, 2, "<Bonus>", "S-11");
    TTestProvisionsGet::methode = TProvisionsMethode::prvm_fromProfit;
    TTestProvisionsGet::provision = 10;
    // State 2 marks the document as closed: outside document mode nothing is fetched, and the info
    // lines stored earlier stay untouched.
    pattern.DocumentState = 2;
    pattern.AdressExInfo.ProvisionsInfo = QStringList{"A"};
    {
        TProvisionsCalcOrder calc(&conn, false, &pattern);
        EXPECT_FALSE(calc.AddressInfo);
        EXPECT_EQ(pattern.AdressExInfo.ProvisionsInfo, QStringList{"A"});
    }
    pattern.AdressExInfo.Vertreter_Provision = 99;
    pattern.AdressExInfo.Vertreter_Provision_IsClose = true;
    // Document mode does recalculate, even in this state. The constructor clears the old amount
    // and the close flag, so the 99 cannot mix with the new result.
    TProvisionsCalcOrder calc(&conn, true, &pattern);
    EXPECT_EQ(pattern.AdressExInfo.Vertreter_Provision, 0);
    EXPECT_FALSE(pattern.AdressExInfo.Vertreter_Provision_IsClose);
    calc.AddArticle(11, 0, "", 19, {}, {}, 3);
    calc.ProfitBase = X(200);
    calc.Finish();
    // 6 for the article plus 10 % of 200, stored in the pattern while Total remains zero.
    EXPECT_DOUBLE_EQ(pattern.AdressExInfo.Vertreter_Provision, 26);
    EXPECT_TRUE(calc.Total.IsZero());
    // Texts from the table are escaped in the HTML explanation, so markup in an entry shows as
    // characters.
    EXPECT_TRUE(calc.GetExplanation().contains("<BR> Feste Provision für Artikel &lt;Bonus&gt; - S-11 = 6,00"));
}

TEST_F(Commission, RoundCommission)
{
    // Swiss mode rounds to steps of 0.05, so 12.34 becomes 12.35.
    CurrencyGlobals().SwissMode = true;
    EXPECT_DOUBLE_EQ(TProvisionsCalcOrder::RoundCommission(false, 1, 12.34), 12.35);
    EXPECT_DOUBLE_EQ(TProvisionsCalcOrder::RoundCommission(true, 1, 12.34), -12.35);
    // For a credit note the sign is made negative, not flipped: an amount that is already negative
    // stays so.
    EXPECT_DOUBLE_EQ(TProvisionsCalcOrder::RoundCommission(true, 1, -12.34), -12.35);
    CurrencyGlobals().SwissMode = false;
    EXPECT_DOUBLE_EQ(TProvisionsCalcOrder::RoundCommission(false, 1, 12.344), 12.34);
    // Infinity cannot be rounded to an amount and counts as 0.
    EXPECT_EQ(TProvisionsCalcOrder::RoundCommission(false, 1, std::numeric_limits<double>::infinity()), 0);
    // exactly: half a cent of a large commission goes up, a credit note's stays negative
    const auto exact = [](const char* text) { return TExactAmount::Parse(QString::fromLatin1(text)); };
    // Parsed from text, because a double cannot hold 10000.005 exactly and the half cent might
    // then round the other way.
    EXPECT_EQ(TProvisionsCalcOrder::RoundCommission(false, 1, exact("10000,005")), exact("10000,01"));
    EXPECT_EQ(TProvisionsCalcOrder::RoundCommission(true, 1, exact("10000,005")), exact("-10000,01"));
    // Less than half a cent rounds to plain zero, also for a negative amount on a credit note.
    EXPECT_EQ(TProvisionsCalcOrder::RoundCommission(true, 1, exact("-0,004")), exact("0"));
}

} // namespace

#include "test_commission.moc"
