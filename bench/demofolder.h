// The demo folder of 100,000 articles that the table benchmarks share: made once by
// tools/demodata in the bench build folder as bench-data-100k (or PARTLIST_BENCH_DATA),
// and made again when it comes from a demodata that wrote no price tiers yet.
#pragma once
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>
#include <functional>

#include "foundation/suitetables.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "bench/qtbenchmain.h"

// The folder of 100,000 articles (or `articles`: bench-data-10k for 10,000); empty
// when it could not be made.
inline QString MakeDemoFolder(int articles = 100000)
{
    const QString build = QFileInfo(QCoreApplication::applicationDirPath()).absolutePath();
    const QString folder = articles == 100000
        ? qEnvironmentVariable("PARTLIST_BENCH_DATA", build + "/bench-data-100k")
        : build + QStringLiteral("/bench-data-%1k").arg(articles / 1000);
    bool current = false;
    if (QFileInfo::exists(folder + "/tramvik.db")) {
        db::DbConnection conn;
        conn.Open(folder);
        db::SqlTable t(&conn, suitetables::kArticleTable);
        t.Open();
        current = !t.FieldByName("THUMBNAIL")->AsBytes().isEmpty();   // the first article has tiers
    }
    if (!current) {
        QDir(folder).removeRecursively();
        std::printf("making the demo folder %s (%d articles)...\n", qPrintable(folder), articles);
        if (QProcess::execute(build + "/tools/demodata",
                              {folder, "--articles", QString::number(articles), "--partlists", "200"}) != 0) {
            std::fprintf(stderr, "demodata failed\n");
            return QString();
        }
    }
    return folder;
}

// Makes the demo data in the server's schema when it is missing; false when that failed.
inline bool EnsureRemoteData(const QString& schema)
{
    try {
        db::DbConnection conn;
        conn.Open(schema, db::stRemote);
        if (conn.TableExists(suitetables::kArticleTable))
            return true;
    } catch (const db::DbError&) {
    }
    std::printf("making the demo data in the schema %s (100,000 articles)...\n", qPrintable(schema));
    const QString tool = QFileInfo(QCoreApplication::applicationDirPath()).absolutePath() + "/tools/demodata";
    if (QProcess::execute(tool, {schema, "--remote", "--articles", "100000", "--partlists", "200"}) != 0) {
        std::fprintf(stderr, "demodata failed\n");
        return false;
    }
    // measured on a settled server: the new rows vacuumed, their statistics taken
    try {
        db::DbConnection conn;
        conn.Open(schema, db::stRemote);
        conn.Exec("VACUUM ANALYZE");
    } catch (const db::DbError& e) {
        std::fprintf(stderr, "VACUUM ANALYZE failed: %s\n", qPrintable(e.message()));
        return false;
    }
    return true;
}

// True when the environment names a PostgreSQL server (scripts/bench starts one).
inline bool HasRemoteServer()
{
    return !qEnvironmentVariableIsEmpty("PGHOST") || !qEnvironmentVariableIsEmpty("PGSERVICE");
}

// The folder the running benchmark uses.
inline QString& DemoFolder()
{
    static QString folder;
    return folder;
}

// A connection to it, opened on first use.
inline db::DbConnection& DemoConnection()
{
    static db::DbConnection conn;
    if (!conn.IsConnected())
        conn.Open(DemoFolder());
    return conn;
}

// The steps of a benchmark program on the demo folder (see qtbenchmain.h):
// `prepare` runs first (with the application made); false ends the program.
inline bool RunOnDemoFolder(const std::function<bool()>& prepare = {})
{
    return SetBenchSteps([prepare] {
        if (prepare && !prepare())
            return 1;
        DemoFolder() = MakeDemoFolder();
        return DemoFolder().isEmpty() ? 1 : -1;
    });
}
