// The article search engine on the demo folder of 100,000 articles (tools/demodata,
// kept in the build folder as bench-data-100k): full-text searches of words with and
// without hits in the search window's wildcard modes, the first 201 ids read and compared one
// by one, against the bare FTS5 statement (a bare LIKE for "*word*") through the sqlite3 C API; a lookup that
// misses (15 locates) and one that hits an article number; a scan of every record
// without a hit; an infix search of an absent word; the best match on 1,000 records.
#include <benchmark/benchmark.h>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <vector>

#include "bench/demofolder.h"
#include "manager/articlesearch.h"
#include "platform/db/sqltable.h"

namespace {

// The words of the full-text search in the search window's wildcard mode: three that begin
// words of the demo articles, searched as "word*" (mode 1); two that stand only inside compound
// words ("Sechskantmutter", "Kombizange"), which "word*" does not find (the index's lookup
// finds nothing and the search ends there, with nothing shown), and which "*word*" (mode 2)
// finds inside the words. Mode 2 reads every article: its rows run fewer times.
struct SearchWord {
    QString text;
    int mode;
    bool hits;
    int runs;
};
const SearchWord kWords[] = {
    {QStringLiteral("schraub"), 1, true, 200}, {QStringLiteral("kabel"), 1, true, 200},
    {QStringLiteral("edelstahl"), 1, true, 200}, {QStringLiteral("mutter"), 1, false, 200},
    {QStringLiteral("zange"), 1, false, 200}, {QStringLiteral("mutter"), 2, true, 20},
    {QStringLiteral("zange"), 2, true, 20},
};

// The word as the counters name it: "*mutter*" in mode 2.
std::string CounterName(const SearchWord& word)
{
    return (word.mode == 2 ? "*" + word.text + "*" : word.text).toStdString();
}

// The columns of the article table's full-text index, which "*word*" searches one by one.
const char* const kIndexedColumns[] = {"ARTN", "BSTN", "EAN", "MATCH0", "BZK", "BZL", "MEM"};

std::unique_ptr<db::SqlTable> OpenArticles()
{
    auto t = std::make_unique<db::SqlTable>(&DemoConnection(), suitetables::kArticleTable);
    t->Open();
    return t;
}

const QString kRemoteSchema = QStringLiteral("bench_100k");

double Median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// FindArticles (each word's mode, no index) with the ids of its first 201 hits as the search's grid
// takes them (from the window the search read), and a bare statement answering the same
// (prepared once), alternating 200 times each for every word (20 in mode 2); the counters are the medians
// in milliseconds and their ratio for each word, and apart from them the time of reading the
// ids once more by ReadFieldValues, which first asks whether any connection committed since
// the search. It refuses to report when the ids differ from the bare statement's in any place,
// or a word that should hit found nothing.
void RunAgainstBare(benchmark::State& state, db::SqlTable& t,
                    const std::function<std::vector<qint64>(const SearchWord&)>& bare)
{
    std::string label;
    const int idField = t.FieldIndex("ID");
    for (auto _ : state) {
        for (const SearchWord& word : kWords) {
            std::vector<double> engine, plain, reread;
            std::vector<qint64> ids, bareIds;
            for (int i = 0; i < word.runs; ++i) {
                const auto a = std::chrono::steady_clock::now();
                TFullPartsFind find(&t, 6);
                find.Prepare(word.text);
                // without a hit of the index the search looks further (article numbers, a scan):
                // the index found no ids then
                const bool found = FindArticles(t, find, word.text, word.mode, QString(), 1000);
                // the hits as the search's grid takes them: from the window the search read
                const std::vector<db::RecordPtr> hits = found ? t.PeekRecords(0, 201) : std::vector<db::RecordPtr>();
                ids.clear();
                for (const db::RecordPtr& r : hits)
                    ids.push_back(t.RecordValue(r, idField).toLongLong());
                const auto b = std::chrono::steady_clock::now();
                bareIds = bare(word);
                const auto c = std::chrono::steady_clock::now();
                engine.push_back(std::chrono::duration<double, std::milli>(b - a).count());
                plain.push_back(std::chrono::duration<double, std::milli>(c - b).count());
                const QVariantList again = found ? t.ReadFieldValues("ID", 201) : QVariantList();
                reread.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - c).count());
                if (int(again.size()) != int(ids.size())) {
                    state.SkipWithError("the ids read again are not those of the search");
                    return;
                }
            }
            if (ids != bareIds || (word.hits && ids.empty())) {
                const std::string refusal = "\"" + CounterName(word) + "\": " + std::to_string(ids.size()) +
                                            " ids, the bare statement " + std::to_string(bareIds.size()) +
                                            (ids.empty() ? ", nothing found" : ", not the same ids");
                state.SkipWithError(refusal.c_str());
                return;
            }
            const std::string w = CounterName(word);
            state.counters[w + "_ms"] = Median(engine);
            state.counters[w + "_bare_ms"] = Median(plain);
            state.counters[w + "_ratio"] = Median(engine) / Median(plain);
            state.counters[w + "_reread_ms"] = Median(reread);
            label += (label.empty() ? "" : ", ") + w + " " + std::to_string(ids.size());
        }
    }
    state.SetLabel(label + " ids");
}

// The bare statement through the sqlite3 C API with the program's page cache and memory map, on
// demo folders of 1,000, 10,000 and 100,000 articles (the argument).
void BM_FullTextAgainstBare(benchmark::State& state)
{
    const QString folder = MakeDemoFolder(int(state.range(0)));
    if (folder.isEmpty()) {
        state.SkipWithError("no demo folder");
        return;
    }
    db::DbConnection conn;
    conn.Open(folder);
    db::SqlTable t(&conn, suitetables::kArticleTable);
    t.Open();
    sqlite3* bareConn = nullptr;
    sqlite3_open_v2(qPrintable(folder + "/tramvik.db"), &bareConn, SQLITE_OPEN_READONLY, nullptr);
    // the page cache and memory map the program's connections have: the engine at its settings
    if (sqlite3_exec(bareConn, "PRAGMA cache_size=-32000; PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
        state.SkipWithError("the bare connection refused the program's page cache and memory map");
        sqlite3_close(bareConn);
        return;
    }
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(bareConn, "SELECT rowid FROM \"ArtikelMain$FTS\" WHERE \"ArtikelMain$FTS\" MATCH ? "
                                 "ORDER BY rowid LIMIT 201", -1, &st, nullptr);
    // "*word*": each indexed column LIKE '%word%'
    QStringList likes;
    for (const char* column : kIndexedColumns)
        likes << QStringLiteral("\"%1\" LIKE ?1").arg(QLatin1String(column));
    sqlite3_stmt* infix = nullptr;
    sqlite3_prepare_v2(bareConn, qPrintable("SELECT ID FROM ArtikelMain WHERE " + likes.join(" OR ") +
                                            " ORDER BY ID LIMIT 201"), -1, &infix, nullptr);
    RunAgainstBare(state, t, [&](const SearchWord& word) {
        sqlite3_stmt* s = word.mode == 2 ? infix : st;
        const QByteArray match = word.mode == 2 ? "%" + word.text.toUtf8() + "%" : "\"" + word.text.toUtf8() + "\"*";
        sqlite3_bind_text(s, 1, match.constData(), int(match.size()), SQLITE_TRANSIENT);
        std::vector<qint64> ids;
        while (sqlite3_step(s) == SQLITE_ROW)
            ids.push_back(sqlite3_column_int64(s, 0));
        sqlite3_reset(s);
        return ids;
    });
    sqlite3_finalize(infix);
    sqlite3_finalize(st);
    sqlite3_close(bareConn);
}
BENCHMARK(BM_FullTextAgainstBare)->Arg(1000)->Arg(10000)->Arg(100000)
    ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

db::DbConnection& RemoteConnection()
{
    static db::DbConnection conn;
    if (!conn.IsConnected())
        conn.Open(kRemoteSchema, db::stRemote);
    return conn;
}

// The bare statement through libpq: the tsvector column, configuration and tsquery
// the remote backend builds, ordered by the identity.
void BM_FullTextAgainstBareRemote(benchmark::State& state)
{
    db::SqlTable t(&RemoteConnection(), suitetables::kArticleTable);
    t.Open();
    PGconn* pg = PQconnectdb("");
    PQclear(PQexec(pg, ("SET search_path TO " + kRemoteSchema.toUtf8()).constData()));
    PQclear(PQprepare(pg, "bare", "SELECT \"ID\" FROM \"ArtikelMain\" WHERE \"$fts$FTS\" @@ "
                                  "to_tsquery('partlist_fts', CAST($1 AS text)) ORDER BY \"ID\" LIMIT 201", 1, nullptr));
    // "*word*": each indexed column, lower case, LIKE '%word%'
    QStringList likes;
    for (const char* column : kIndexedColumns)
        likes << QStringLiteral("lower(\"%1\" COLLATE \"C\") LIKE lower(CAST($1 AS text) COLLATE \"C\")")
                     .arg(QLatin1String(column));
    PQclear(PQprepare(pg, "infix", qPrintable("SELECT \"ID\" FROM \"ArtikelMain\" WHERE " + likes.join(" OR ") +
                                              " ORDER BY \"ID\" LIMIT 201"), 1, nullptr));
    RunAgainstBare(state, t, [&](const SearchWord& word) {
        const QByteArray query = word.mode == 2 ? "%" + word.text.toUtf8() + "%" : "'" + word.text.toUtf8() + "':*";
        const char* values[] = {query.constData()};
        PGresult* r = PQexecPrepared(pg, word.mode == 2 ? "infix" : "bare", 1, values, nullptr, nullptr, 0);
        const int n = PQntuples(r);
        std::vector<qint64> ids;
        ids.reserve(size_t(n));
        for (int i = 0; i < n; ++i)
            ids.push_back(std::strtoll(PQgetvalue(r, i, 0), nullptr, 10));
        PQclear(r);
        return ids;
    });
    PQfinish(pg);
}

void BM_LookupMissRemote(benchmark::State& state)
{
    db::SqlTable t(&RemoteConnection(), suitetables::kArticleTable);
    t.Open();
    for (auto _ : state)
        benchmark::DoNotOptimize(LookUpArticle(t, QStringLiteral("Nirgends-4711")));
}

void BM_LookupArticleNumberRemote(benchmark::State& state)
{
    db::SqlTable t(&RemoteConnection(), suitetables::kArticleTable);
    t.Open();
    const QString artn = t.Lookup("ID", {50000}, "ARTN").toString();
    for (auto _ : state)
        benchmark::DoNotOptimize(LookUpArticle(t, artn));
}

void BM_LookupMiss(benchmark::State& state)
{
    auto t = OpenArticles();
    for (auto _ : state)
        benchmark::DoNotOptimize(LookUpArticle(*t, QStringLiteral("Nirgends-4711")));
}
BENCHMARK(BM_LookupMiss)->Unit(benchmark::kMillisecond);

void BM_LookupArticleNumber(benchmark::State& state)
{
    auto t = OpenArticles();
    t->SetRecNo(50000);
    const QString artn = t->FieldByName("ARTN")->AsString();
    for (auto _ : state)
        benchmark::DoNotOptimize(LookUpArticle(*t, artn));
}
BENCHMARK(BM_LookupArticleNumber)->Unit(benchmark::kMillisecond);

void BM_ScanWithoutHit(benchmark::State& state)
{
    auto t = OpenArticles();
    TFullPartsFind find(t.get(), 5);
    for (auto _ : state) {
        find.Prepare(QStringLiteral("qqzzxx"));
        ScanArticles(*t, find);
    }
}
BENCHMARK(BM_ScanWithoutHit)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_InfixSearchAbsentWord(benchmark::State& state)
{
    auto t = OpenArticles();
    for (auto _ : state) {
        TFullPartsFind find(t.get(), 6);
        FindArticles(*t, find, QStringLiteral("qqzzxx"), 2, QString(), 1000);
        benchmark::DoNotOptimize(t->IsEmpty());
    }
}
BENCHMARK(BM_InfixSearchAbsentWord)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LocateBestArticle1000(benchmark::State& state)
{
    auto t = OpenArticles();
    t->SetFilter(db::Predicate::Compare("ID", db::Predicate::Op::Le, 1000));
    t->SetFiltered(true);
    t->SetRecNo(700);
    const QString artn = t->FieldByName("ARTN")->AsString();
    for (auto _ : state)
        benchmark::DoNotOptimize(LocateBestArticle(*t, artn));
}
BENCHMARK(BM_LocateBestArticle1000)->Unit(benchmark::kMillisecond);

} // namespace

// the remote server's figures where scripts/bench started one
const bool kSteps = RunOnDemoFolder([] {
    if (!HasRemoteServer())
        return true;
    if (!EnsureRemoteData(kRemoteSchema))
        return false;
    benchmark::RegisterBenchmark("BM_FullTextAgainstBareRemote", BM_FullTextAgainstBareRemote)
        ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
    benchmark::RegisterBenchmark("BM_LookupMissRemote", BM_LookupMissRemote)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_LookupArticleNumberRemote", BM_LookupArticleNumberRemote)
        ->Unit(benchmark::kMillisecond);
    return true;
});
