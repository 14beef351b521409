// Tests of the article search on both servers: full text, lookups, scans, cancels, best match.
#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/suitetables.h"
#include "manager/articlesearch.h"
#include "manager/fulltextfilter.h"
#include "platform/db/dbconnection.h"
#include "platform/db/memtable.h"
#include "platform/db/sqltable.h"
#include "support/testdatabase.h"

using namespace db;

namespace {

// Searches a table of 504 known articles and checks which records the view then shows, where the
// cursor stands and whether filter and controls are left in order. Articles() builds the rows and
// Fill() posts them; the server fixture does this for one table with a full-text index and one
// without, so the same search can be followed through index, key lookup and record scan. Many
// expected numbers rest on the order of appending: IDs 1 to 4 are the named articles, 5 to 304 the
// "Winkel" and 305 to 504 the "Blech". The expression and text-case tests need no database, and
// best match runs on a table in memory.
struct Article {
    QString artn, bstn, ean, match0, bzk, bzl, mem;
};

// The article table's definition; without its full-text index under another name.
TableDef ArticleDef(bool fullText)
{
    // Both variants come from the one definition, so they differ in name and index only. The
    // second name lets the two tables stand side by side in one database.
    TableDef def = suitetables::ArtikelMainDef();
    if (!fullText) {
        def.name = "ArtikelPlain";
        def.indexes.erase(std::remove_if(def.indexes.begin(), def.indexes.end(),
                                         [](const IndexDef& ix) { return ix.has(ixFullText); }),
                          def.indexes.end());
    }
    return def;
}

// Takes the DataSet base, so it fills server tables and memory tables alike. ID is not set here;
// tests that name IDs rely on the rows being posted in the order of the vector.
void Fill(DataSet& t, const std::vector<Article>& rows)
{
    for (const Article& a : rows) {
        t.Append();
        t.FieldByName("ARTN")->SetAsString(a.artn);
        t.FieldByName("BSTN")->SetAsString(a.bstn);
        t.FieldByName("EAN")->SetAsString(a.ean);
        t.FieldByName("MATCH0")->SetAsString(a.match0);
        t.FieldByName("BZK")->SetAsString(a.bzk);
        t.FieldByName("BZL")->SetAsString(a.bzl);
        t.FieldByName("MEM")->SetAsString(a.mem);
        t.Post();
    }
}

// The fixture's articles: a few named ones first, then 300 "Winkel", then 200 "Blech".
std::vector<Article> Articles()
{
    // The two "ROHR" articles are a pair on purpose: they share MATCH0, so a lookup has to settle
    // for the first, and they differ in BZK only by the "O'", so a search for "O'Neil" must tell
    // them apart.
    std::vector<Article> rows = {
        {"A-004711", "B-1", "4006381333931", "SCHRAUBE", "Sechskantschraube M6", "verzinkt", ""},
        {"A-004712", "B-2", "4006381333948", "MUTTER", "Mutter M6", "", "passt zur Zugfeder"},
        {"A-004713", "B-3", "", "ROHR", "O'Neil Rohr", "", ""},
        {"A-004714", "B-4", "", "ROHR", "Neil Rohr", "", ""},
    };
    // The number is padded to four digits, so i = 100 gives "W-0100". With four articles before
    // it, that record has ID 105 and is the 101st "Winkel".
    for (int i = 0; i < 300; ++i)
        rows.push_back({QString("W-%1").arg(i, 4, 10, QChar('0')), "", "", "WINKELEISEN", "Winkel " + QString::number(i), "", ""});
    for (int i = 0; i < 200; ++i)
        rows.push_back({QString("X-%1").arg(i, 4, 10, QChar('0')), "", "", "BLECHTAFEL", "Blech " + QString::number(i), "", ""});
    return rows;
}

// Counts what the table's views are told.
class CountingLink : public DataLink {
public:
    void DataSetChanged() override { ++changed; }
    int changed = 0;
};

} // namespace

// ---- expressions ----

TEST(FullTextExpressions, BuiltFromTheTypedText)
{
    struct Case { int mode; const char* text; const char* expression; };
    // Mode 1 makes each word a prefix term and joins them with AND; mode 2 puts stars on both
    // sides unless the word brings its own, as "schr*" does; mode 0 adds no star. A lone stop word
    // still gives an expression, with an empty term, while empty text gives none.
    const Case cases[] = {
        {1, "bolt nut", "CONTAINS (*,'bolt*') AND CONTAINS (*,'nut*')"},
        {2, "bolt", "CONTAINS (*,'*bolt*')"},
        {0, "bolt OR nut", "CONTAINS (*,'bolt OR nut')"},
        {0, "m6 bolt", "CONTAINS (*,'bolt')"},
        {1, "and", "CONTAINS (*,'')"},
        {2, "schr*", "CONTAINS (*,'schr*')"},
        {1, "theme", "CONTAINS (*,'theme*')"},
        {1, "(bolt)", "CONTAINS (*,'bolt*')"},
        {0, "\"bolt\" and nut", "CONTAINS (*,'bolt') AND CONTAINS (*,'nut')"},
        {1, "", ""},
    };
    for (const Case& c : cases) {
        // Without a dataset the expression can still be built from the text alone, but applying it
        // has to report false, even where the expression is valid.
        TPartsAdsFTSFilter f(nullptr, QString::fromUtf8(c.text), "*");
        f.Mode = c.mode;
        f.Build();
        EXPECT_EQ(f.Expression(), QString::fromUtf8(c.expression)) << c.mode << " " << c.text;
        EXPECT_FALSE(f.BuildAndApply()) << "no dataset";
    }
}

TEST(FullTextExpressions, CleanWord)
{
    // At most one opening bracket comes off, so "((bolt" keeps its second. A plus inside a word is
    // removed, while a word that is nothing but a plus stays.
    const std::pair<const char*, const char*> cases[] = {
        {"(bolt)", "bolt"}, {"((bolt", "(bolt"}, {"\"a+b\"", "ab"}, {"+", "+"}, {"and", ""},
        {"theme", "theme"}, {"AN", "AN"}, {"", ""}, {"-", ""},
        // within the stop-word text, but no stop word in it; not ASCII; a stop word among others;
        // every pair of letters in the stop words, the word itself not
        {"ere", "ere"}, {"Höhe", "Höhe"}, {"wasser", "wasser"}, {"her", ""}, {"(with)", ""}, {"thee", "thee"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(CleanWord(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
    // Splitting keeps empty parts, so a doubled blank in the word list would change the count just
    // as a lost word would.
    EXPECT_EQ(StopWordText().split(' ').size(), 95);
    // "m6" and "x" drop out as too short, but "OR" stays despite its two letters because it is an
    // operator.
    EXPECT_EQ(NormalizeTerms("m6 OR bolt ( ) x\"\""), "OR bolt");
}

TEST(TextCase, WindowsRules)
{
    // The sharp s has to stay one character, where QString's own toUpper() would make "SS" of it
    // and lengthen the text. In the next line the multiplication sign, which lies among the
    // capital letters in Latin-1, must not be shifted along with them.
    EXPECT_EQ(AnsiUpperCaseText(QString::fromUtf8("äöü straße ÿ")), QString::fromUtf8("ÄÖÜ STRAßE Ÿ"));
    EXPECT_EQ(AnsiLowerCaseText(QString::fromUtf8("ÄÖÜ STRASSE Ÿ×")), QString::fromUtf8("äöü strasse ÿ×"));
}

// ---- the engine on both servers ----

class ArticleSearchOn : public testsupport::BothServers {
protected:
    // Runs before each test on each server, so a test may edit records without disturbing the next
    // one. Each table must exist before a SqlTable opens it, and its 504 rows are posted within
    // one transaction.
    void SetUp() override
    {
        BothServers::SetUp();
        open(conn);
        for (bool fullText : {true, false}) {
            conn.CreateTable(ArticleDef(fullText));
            SqlTable t(&conn, ArticleDef(fullText).name);
            t.Open();
            conn.RunInTransaction([&] { Fill(t, Articles()); });
        }
    }
    // Each call hands out a separate, opened table object owned by the caller, with its own cursor
    // and filter. It uses the fixture's connection, which outlives the test body's locals.
    std::unique_ptr<SqlTable> Table(bool fullText)
    {
        auto t = std::make_unique<SqlTable>(&conn, ArticleDef(fullText).name);
        t->Open();
        return t;
    }
    DbConnection conn;
};
INSTANTIATE_ON_BOTH_SERVERS(ArticleSearchOn);

TEST_P(ArticleSearchOn, FullTextFilterApplied)
{
    auto t = Table(true);
    // Two records contain "Neil". A count of one shows that the apostrophe survives the quoting in
    // the expression and still counts in the search.
    EXPECT_TRUE(ApplyArticleFullTextFilter(t.get(), "O'Neil", 1, "*"));
    ASSERT_EQ(t->RecordCount(), 1);
    EXPECT_EQ(t->FieldByName("BZK")->AsString(), "O'Neil Rohr");

    EXPECT_TRUE(ApplyArticleFullTextFilter(t.get(), "winkel 12", 0, "*"));   // "12" is dropped
    EXPECT_EQ(t->RecordCount(), 300);

    // stop words only, empty terms, a text the parser refuses, short pieces
    const std::pair<int, const char*> refused[] = {
        {1, "and"}, {0, "bolt (((("}, {0, "bolt OR (((("}, {1, ""}, {1, "!!!"}, {1, "\""}, {1, "12"}};
    for (const auto& [mode, text] : refused) {
        // Switching the filter off first makes the check below meaningful: the filter left by the
        // search before would otherwise still be on and hide what the refused text did.
        t->SetFiltered(false);
        EXPECT_FALSE(ApplyArticleFullTextFilter(t.get(), QString::fromUtf8(text), mode, "*")) << text;
        EXPECT_FALSE(t->Filtered()) << text;
        EXPECT_FALSE(t->ControlsDisabled());
    }
    // without a full-text index the filter cannot apply
    auto plain = Table(false);
    EXPECT_FALSE(ApplyArticleFullTextFilter(plain.get(), "winkel", 1, "*"));
    EXPECT_FALSE(plain->Filtered());
}

TEST_P(ArticleSearchOn, FullTextFindsWithoutLookupOrScan)
{
    auto t = Table(true);
    TFullPartsFind find(t.get(), 6);
    find.Prepare("schraub");
    int waits = 0, progress = 0;
    ArticleSearchCallbacks cb;
    cb.ShowSearchWait = [&] { ++waits; };
    cb.Progress = [&](int) { ++progress; };
    // The prefix "schraub" meets MATCH0 "SCHRAUBE" of the first article. One wait notice, no
    // progress and an empty hit list together show that the index answered and no record was
    // scanned; the view is then sorted by the requested ARTN.
    EXPECT_TRUE(FindArticles(*t, find, "schraub", 1, "ARTN", 1000, cb));
    EXPECT_TRUE(t->Filtered());
    EXPECT_EQ(t->RecordCount(), 1);
    EXPECT_EQ(t->FieldByName("ARTN")->AsString(), "A-004711");
    EXPECT_EQ(t->IndexName(), "ARTN");
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(progress, 0);
    EXPECT_TRUE(find.Hits.isEmpty());
}

TEST_P(ArticleSearchOn, LookupFindsKeyFieldsUnfiltered)
{
    auto t = Table(false);
    // The cases reach a record by ARTN, by ARTN in other case, by EAN, by BSTN and by MATCH0.
    // "rohr" fits two records, and the first of them is expected.
    const std::pair<const char*, const char*> cases[] = {
        {"A-004711", "A-004711"}, {"a-004711", "A-004711"}, {"4006381333948", "A-004712"},
        {"b-3", "A-004713"}, {"rohr", "A-004713"},
    };
    for (const auto& [text, artn] : cases) {
        // Back to the start before each lookup: "b-3" and "rohr" expect the same record, so the
        // last case would otherwise pass on the cursor left by the one before.
        t->First();
        TFullPartsFind find(t.get(), 5);
        find.Prepare(text);
        EXPECT_TRUE(FindArticles(*t, find, text, 1, QString(), 1000)) << text;
        EXPECT_FALSE(t->Filtered()) << text;
        EXPECT_EQ(t->FieldByName("ARTN")->AsString(), artn) << text;
        EXPECT_TRUE(find.Hits.isEmpty());
    }
}

TEST_P(ArticleSearchOn, ScanStopsAtTheHitLimit)
{
    auto t = Table(false);
    // 300 records match, but the scan ends with its 201st hit. The filter then names these hits
    // one by one, IDs 5 to 205, and the view holds just them.
    const ArticleSearchOutcome out = SearchArticleTable(*t, "winkel", 1);
    EXPECT_EQ(out.result, ArticleSearchOutcome::Result::Hits);
    EXPECT_EQ(out.Message(), QString::fromUtf8("201 Einträge gefunden."));
    EXPECT_TRUE(t->Filtered());
    EXPECT_EQ(t->Filter().ToText().count("ID="), 201);
    EXPECT_TRUE(t->Filter().ToText().startsWith("ID=5 OR ID=6 OR ID=7")) << t->Filter().ToText().left(40).toStdString();
    EXPECT_EQ(t->RecordCount(), 201);

    TFullPartsFind find(t.get(), 5);
    find.Prepare("winkel");
    // After a scan the result is false even though there are hits: they are handed over in
    // find.Hits and no filter is set from here. SearchArticleTable() above is the call that ends
    // with the hits as a filter.
    EXPECT_FALSE(FindArticles(*t, find, "winkel", 1, QString(), 1000));
    ASSERT_EQ(find.Hits.Count(), 201);
    for (int i = 0; i < 201; ++i)
        ASSERT_EQ(find.Hits[i], 5 + i);
}

TEST_P(ArticleSearchOn, ModeDecidesWhetherTheTextIsSearched)
{
    auto t = Table(false);
    // "Zugfeder" stands only in MEM of the second article. Mode 1 reads that field, mode 0 leaves
    // it out, which is why the same word finds nothing further down.
    EXPECT_EQ(SearchArticleTable(*t, "zugfeder", 1).result, ArticleSearchOutcome::Result::Hits);
    EXPECT_EQ(t->FieldByName("ARTN")->AsString(), "A-004712");
    // the fields are joined without separators: the end of ARTN and the start of BSTN
    EXPECT_EQ(SearchArticleTable(*t, "4714B-4", 0).hitCount, 1);
    // The searches before have left their own results on the table. Finding nothing must therefore
    // also take the old filter away, so that the user sees the whole table again.
    const ArticleSearchOutcome none = SearchArticleTable(*t, "zugfeder", 0);
    EXPECT_EQ(none.result, ArticleSearchOutcome::Result::Nothing);
    EXPECT_EQ(none.Message(), "Nichts gefunden.");
    EXPECT_FALSE(t->Filtered());
}

TEST_P(ArticleSearchOn, CancelDropsTheHits)
{
    auto t = Table(false);
    // Both callbacks share this variable: Progress writes it and CancelRequested reads it. The
    // "Blech" articles begin at record 305, so there are already hits to drop when the scan is
    // stopped at 400.
    int position = 0;
    ArticleSearchCallbacks cb;
    cb.Progress = [&](int p) { position = p; };
    cb.CancelRequested = [&] { return position >= 400; };
    const ArticleSearchOutcome out = SearchArticleTable(*t, "blech", 1, cb);
    EXPECT_EQ(out.result, ArticleSearchOutcome::Result::Cancelled);
    EXPECT_EQ(out.Message(), "Suche abgebrochen.");
    EXPECT_EQ(position, 400);
    EXPECT_FALSE(t->Filtered());
}

TEST_P(ArticleSearchOn, ControlsComeBackOnEveryPath)
{
    for (bool fullText : {true, false}) {
        auto t = Table(fullText);
        // The order of declaration matters: on leaving the loop body the link goes first, then the
        // source, then the table, so neither is left pointing at something destroyed.
        DataSource source(t.get());
        CountingLink link;
        link.SetDataSource(&source);
        for (const char* text : {"schraub", "A-004711", "winkel", "nirgends", ""}) {
            // Attaching the link and the searches before may have counted already. From zero, at
            // least one notice proves that the views were told about this very search, including
            // the ones without a result.
            link.changed = 0;
            SearchArticleTable(*t, QString::fromUtf8(text), 1);
            EXPECT_FALSE(t->ControlsDisabled()) << text;
            EXPECT_GE(link.changed, 1) << text;
        }
        t->Close();   // a closed table: nothing found, nothing thrown
        EXPECT_EQ(SearchArticleTable(*t, "winkel", 1).result, ArticleSearchOutcome::Result::Nothing);
    }
}

TEST_P(ArticleSearchOn, BadSearchTexts)
{
    auto t = Table(true);
    // The explicit length keeps the NUL character inside the text; without it the string would end
    // after "a".
    const QString texts[] = {QString(10000, 'x'), QString::fromUtf8("a\0b", 3), "\x01\x02", ",.?!;:", "((bolt", "\"bolt",
                             "bolt:nut", "^bolt", "NEAR(a b)", "{ARTN}: x", "*"};
    for (const QString& text : texts) {
        for (int mode : {0, 1, 2}) {
            t->SetFiltered(false);
            // Each text runs in all three modes, 33 searches per server. Whether something is
            // found is left open; required is only that the call returns, the controls are enabled
            // and there is a message to show.
            const ArticleSearchOutcome out = SearchArticleTable(*t, text, mode);
            EXPECT_FALSE(t->ControlsDisabled());
            EXPECT_FALSE(out.Message().isEmpty());
        }
    }
}

// The full-text view in natural order runs from the index; every move, count and
// search of the table works on it as on any filter.
TEST_P(ArticleSearchOn, FullTextViewMovesLikeAnyFilter)
{
    auto t = Table(true);
    ASSERT_TRUE(ApplyArticleFullTextFilter(t.get(), "winkel", 1, "*"));
    // The backward walk prepends, so both lists end up in the same order and can be compared
    // directly. A record skipped or repeated in one direction would show as a difference.
    QVariantList forward, backward;
    for (t->First(); !t->Eof(); t->Next())
        forward << t->FieldByName("ID")->Value();
    for (t->Last(); !t->Bof(); t->Prior())
        backward.prepend(t->FieldByName("ID")->Value());
    ASSERT_EQ(forward.size(), 300);
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(forward.front().toLongLong(), 5);
    EXPECT_EQ(forward.back().toLongLong(), 304);
    EXPECT_EQ(t->RecordCount(), 300);
    // Record numbers count within the view, not the table: its first record has ID 5, so number
    // 150 has ID 154.
    t->SetRecNo(150);
    EXPECT_EQ(t->RecNo(), 150);
    EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 154);
    EXPECT_TRUE(t->Locate("ARTN", "W-0100"));
    EXPECT_EQ(t->RecNo(), 101);
    EXPECT_FALSE(t->Locate("ARTN", "X-0001"));       // outside the filter
    // Taken after the failed Locate. That the bookmark leads back to "W-0100" shows that a miss
    // leaves the cursor on its record.
    const Bookmark mark = t->GetBookmark();
    t->First();
    EXPECT_TRUE(t->GotoBookmark(mark));
    EXPECT_EQ(t->FieldByName("ARTN")->AsString(), "W-0100");
    // an edit of a record in the view is seen by it
    t->Edit();
    // "Winkel" stands in both BZK and MATCH0 of this record, so both have to change before it
    // stops matching. The cursor stays on it after Post, and after Refresh the view is down from
    // 300 to 299.
    t->FieldByName("BZK")->SetAsString("Blech W");
    t->FieldByName("MATCH0")->SetAsString("BLECH");
    t->Post();
    EXPECT_EQ(t->FieldByName("ARTN")->AsString(), "W-0100");
    t->Refresh();
    EXPECT_EQ(t->RecordCount(), 299);

    // terms joined by AND over the same fields: one query, both words must occur
    t->SetFilter(Predicate::And({Predicate::Contains({"*"}, "winkel"), Predicate::Contains({"*"}, "12")}));
    EXPECT_EQ(t->RecordCount(), 1);
    EXPECT_EQ(t->FieldByName("BZK")->AsString(), "Winkel 12");
    // An empty term matches no record, and under AND it empties the whole view instead of being
    // ignored.
    t->SetFilter(Predicate::And({Predicate::Contains({"*"}, "winkel"), Predicate::Contains({"*"}, "")}));
    EXPECT_EQ(t->RecordCount(), 0);
    // a term the index cannot answer (infix) still filters
    t->SetFilter(Predicate::Contains({"*"}, "*inke*"));
    EXPECT_EQ(t->RecordCount(), 299);
}

TEST_P(ArticleSearchOn, ReadFieldValuesLeavesTheCursor)
{
    for (bool fullText : {true, false}) {
        auto t = Table(fullText);
        const ArticleSearchOutcome out = SearchArticleTable(*t, "winkel", 1);
        ASSERT_NE(out.result, ArticleSearchOutcome::Result::Nothing);
        // A position away from both ends, so that a cursor moved to the first or last record by
        // the reading would be noticed.
        t->SetRecNo(3);
        const Bookmark mark = t->GetBookmark();
        DataSource source(t.get());
        CountingLink link;
        link.SetDataSource(&source);
        link.changed = 0;
        // The indexed table shows 300 records here and is cut at 201; the other one holds exactly
        // its 201 hits. Both begin at ID 5, so one expectation serves for both.
        const QVariantList ids = t->ReadFieldValues("ID", 201);
        EXPECT_EQ(t->GetBookmark(), mark);
        EXPECT_EQ(link.changed, 0);
        ASSERT_EQ(ids.size(), 201) << fullText;
        for (int i = 0; i < 201; ++i)
            ASSERT_EQ(ids[i].toLongLong(), 5 + i) << fullText;   // hit order and natural order agree here
        EXPECT_EQ(t->ReadFieldValues("ARTN", 2), (QVariantList{"W-0000", "W-0001"}));
        EXPECT_TRUE(t->ReadFieldValues("ID", 0).isEmpty());
        EXPECT_THROW(t->ReadFieldValues("NOFIELD", 2), DbError);
    }
    // the hit filter keeps its order
    auto t = Table(false);
    TIntegerList hits;
    // Deliberately not ascending: a result sorted by ID would start with 7 and fail.
    hits << 40 << 7 << 12;
    t->SetFilter(HitFilter(hits));
    t->SetFiltered(true);
    EXPECT_EQ(t->ReadFieldValues("ID", 10), (QVariantList{qint64(40), qint64(7), qint64(12)}));
}

// ---- best match ----

class BestMatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only the field list of the definition is taken over, so scoring is tested on records in
        // memory without any server.
        t = std::make_unique<MemTable>(suitetables::ArtikelMainDef().fields);
        t->Open();
    }
    std::unique_ptr<MemTable> t;
};

TEST_F(BestMatch, ScoresAndLimits)
{
    Fill(*t, {
        {"X4711", "", "", "", "", "", ""},
        {"", "", "", "", "4711", "", ""},
        {"4711", "", "", "", "", "", ""},
        {"4711", "", "", "", "Bolt 4711", "", ""},
        {"A", "", "", "", "", "", ""},
    });
    t->Last();
    // The result is false although the cursor moves, so success has to be read from the record
    // number. Starting on record 5 makes the move to 4 visible.
    EXPECT_FALSE(LocateBestArticle(*t, "4711"));
    // ARTN "4711" beats BZK "4711" and ARTN "X4711"; the tie goes to the higher contains score
    EXPECT_EQ(t->RecNo(), 4);
    EXPECT_FALSE(LocateBestArticle(*t, "*4711 AND 0815"));
    EXPECT_EQ(t->RecNo(), 4);
    t->First();
    EXPECT_FALSE(LocateBestArticle(*t, "x47"));            // contains only, in lower case
    EXPECT_EQ(t->RecNo(), 1);
    t->Last();
    // A lone star leaves no text to compare, and "nirgends" matches nothing; in both cases the
    // cursor stays where it was.
    EXPECT_FALSE(LocateBestArticle(*t, "*"));
    EXPECT_EQ(t->RecNo(), 5);
    EXPECT_FALSE(LocateBestArticle(*t, "nirgends"));
    EXPECT_EQ(t->RecNo(), 5);
    // equal scores: the earlier record
    EXPECT_FALSE(LocateBestMatch(*t, 10, "4711", "ARTN"));
    EXPECT_EQ(t->RecNo(), 3);
    // "A" would be an exact match on record 5, but with more records than the limit nothing is
    // searched and the cursor stays on 3.
    EXPECT_FALSE(LocateBestMatch(*t, 4, "A", "ARTN"));       // five records over four
    EXPECT_EQ(t->RecNo(), 3);

    t->SetFilter(Predicate::Equal("ARTN", "A"));
    t->SetFiltered(true);
    // The filter leaves a single record, so there is nothing to choose between. Both calls then
    // return true, even for a text that does not match and for a limit of 0.
    EXPECT_TRUE(LocateBestArticle(*t, "zzz"));
    EXPECT_TRUE(LocateBestMatch(*t, 0, "A", "ARTN"));
}

TEST_F(BestMatch, LimitOfAThousand)
{
    // One record over the limit: the first search leaves the cursor on 500. After one is deleted,
    // 1000 are left and are searched; all score the same, so the first record wins.
    std::vector<Article> rows(1001, Article{"1", "", "", "", "", "", ""});
    Fill(*t, rows);
    t->SetRecNo(500);
    EXPECT_FALSE(LocateBestArticle(*t, "1"));
    EXPECT_EQ(t->RecNo(), 500);
    t->Delete();
    t->SetRecNo(500);
    EXPECT_FALSE(LocateBestArticle(*t, "1"));
    EXPECT_EQ(t->RecNo(), 1);
}
