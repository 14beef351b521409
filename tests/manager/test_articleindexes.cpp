// The article search on a demo folder of 5,000 articles: each statement it runs
// searches an index; none reads the whole article table.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <utility>

#include "foundation/suitetables.h"
#include "manager/articlesearch.h"
#include "platform/db/dbconnection.h"
#include "platform/db/predicate.h"
#include "platform/db/sqltable.h"
#include "support/testdatabase.h"

using namespace db;

namespace {

// The parameters are kept with the text, because the plan is asked for later with the same values.
struct StatementRun {
    QString sql;
    QVariantList params;
};

// Each test runs once for each kind of server. The observer collects the statements on the article
// table, and Plans turns them into query plans afterwards.
class ArticleIndexes : public testsupport::BothServers {
protected:
    void SetUp() override
    {
        BothServers::SetUp();
        // The demo data comes from a separate program, which must have finished before the
        // connection opens. The wait allows 300,000 ms, that is five minutes.
        QStringList args{db->folder(), "--articles", "5000", "--partlists", "2"};
        if (db->remote())
            args << "--remote";
        QProcess demo;
        demo.start(QStringLiteral(TEST_BINARY_DIR) + "/tools/demodata", args);
        ASSERT_TRUE(demo.waitForFinished(300000));
        ASSERT_EQ(demo.exitCode(), 0) << demo.readAllStandardError().toStdString();
        open(conn);
        // PostgreSQL may prefer a sequential scan even where an index fits. Discouraging it for
        // this session means that a scan still seen in a plan points to a missing or unusable
        // index.
        if (db->remote())
            conn.Exec("SET enable_seqscan = off");
        t = std::make_unique<SqlTable>(&conn, suitetables::kArticleTable);
        t->Open();
        // Set after the table is open, so the statements of opening it are not collected.
        // Savepoints can carry the table's name but have no plan worth checking.
        conn.SetStatementObserver([this](const QString& sql, const QVariantList& params) {
            if (sql.contains("\"ArtikelMain\"") && !sql.startsWith("SAVEPOINT"))
                runs.push_back({sql, params});
        });
    }
    void TearDown() override
    {
        // The observer captures this object, so it goes first. The table goes before the
        // connection it works on.
        conn.SetStatementObserver(nullptr);
        t.reset();
        conn.Close();
        BothServers::TearDown();
    }
    // The plans of the statements seen since the last call.
    std::vector<QStringList> Plans()
    {
        std::vector<QStringList> plans;
        // Takes the list and leaves an empty one behind, so anything observed while plans are
        // fetched can't grow the list being walked.
        const std::vector<StatementRun> seen = std::exchange(runs, {});
        for (const StatementRun& r : seen)
            plans.push_back(conn.ExplainPlan(r.sql, r.params));
        return plans;
    }
    // A plan line reading the whole article table.
    bool ScansTable(const QStringList& plan) const
    {
        // The first pattern is SQLite's wording, the second PostgreSQL's. A space or the line's
        // end must follow the name, which keeps ArtikelMain$FTS from matching. A full walk through
        // an index, "SCAN ArtikelMain USING ...", does count as a scan.
        for (const QString& line : plan)
            if (line.contains(QRegularExpression(R"(^\s*(->\s*)?SCAN "?ArtikelMain"?( |$))"))
                || line.contains(QRegularExpression(R"(Seq Scan on "?ArtikelMain"?( |$))")))
                return true;
        return false;
    }
    QString Value(int id, const char* field)
    {
        return t->Lookup("ID", {id}, field).toString();
    }

    DbConnection conn;
    std::unique_ptr<SqlTable> t;
    std::vector<StatementRun> runs;
};
INSTANTIATE_ON_BOTH_SERVERS(ArticleIndexes);

} // namespace

TEST_P(ArticleIndexes, LookupsSearchAnIndex)
{
    // One text that no article has, and three real values from records far apart, each from a
    // different field.
    const QString texts[] = {"Nirgends-4711", Value(3456, "ARTN"), Value(4321, "EAN"), Value(777, "MATCH0")};
    for (const QString& text : texts) {
        ASSERT_FALSE(text.isEmpty());
        runs.clear();
        t->First();
        // Cleared once more because First can run statements of its own, which would spoil the
        // count below.
        runs.clear();
        const bool found = LookUpArticle(*t, text);
        EXPECT_EQ(found, text != "Nirgends-4711") << text.toStdString();
        if (text == "Nirgends-4711")
            EXPECT_EQ(runs.size(), 15u);
        for (const QStringList& plan : Plans())
            EXPECT_FALSE(ScansTable(plan)) << text.toStdString() << ": " << plan.join(" | ").toStdString();
    }
}

TEST_P(ArticleIndexes, FullTextAndHitFiltersSeek)
{
    // a word in three records
    for (int id : {150, 2500, 4500}) {
        ASSERT_TRUE(t->Locate("ID", id));
        t->Edit();
        t->FieldByName("BZL")->SetAsString("Quarzgrau lackiert");
        t->Post();
    }
    // Leaves out the statements of locating and changing the three records.
    runs.clear();
    t->SetFilter(Predicate::Contains({"*"}, "quarzgrau"));
    t->SetFiltered(true);
    EXPECT_EQ(t->RecordCount(), 3);
    EXPECT_EQ(t->ReadFieldValues("ID", 201), (QVariantList{qint64(150), qint64(2500), qint64(4500)}));
    auto plans = Plans();
    ASSERT_FALSE(plans.empty());
    for (const QStringList& plan : plans) {
        const QString text = plan.join(" | ");
        EXPECT_FALSE(ScansTable(plan)) << text.toStdString();
        // The index must also be named in the plan: SQLite shows the full-text index as a virtual
        // table, PostgreSQL by name.
        EXPECT_TRUE(text.contains(db->remote() ? "ArtikelMain$FTS" : "ArtikelMain$FTS VIRTUAL TABLE"))
            << text.toStdString();
    }

    TIntegerList hits;
    // Deliberately not in ascending order: the filter must return the records as 12, 7, 40, in the
    // order of the hits and not of their ids.
    hits << 12 << 7 << 40;
    t->SetFilter(HitFilter(hits));
    EXPECT_EQ(t->ReadFieldValues("ID", 201), (QVariantList{qint64(12), qint64(7), qint64(40)}));
    plans = Plans();
    ASSERT_FALSE(plans.empty());
    for (const QStringList& plan : plans) {
        const QString text = plan.join(" | ");
        EXPECT_FALSE(ScansTable(plan)) << text.toStdString();
        // the primary key or the unique index on ID
        EXPECT_TRUE(text.contains(QRegularExpression(db->remote() ? R"re(Index.*Scan (using|on) "ArtikelMain(\$ID|_pkey)")re"
                                                                  : R"(SEARCH ArtikelMain USING .*(INTEGER PRIMARY KEY|ArtikelMain\$ID))")))
            << text.toStdString();
    }
}
