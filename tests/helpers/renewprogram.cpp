// A second workstation renewing the part-list prices of a data folder, for the renewal's tests.
//   renewprogram <folder> <types> <lists per batch>
//       opens the folder, prints "READY", waits for a line on stdin, renews every list's prices and
//       prints "DONE <lists walked> <changed> <skipped>", then each skipped list's name, then
//       "ERROR <text>" when the walk stopped on one
#include "foundation/currency.h"
#include "foundation/messagebox.h"
#include "partlines/partlistbridge.h"
#include "partlines/partlistdocument.h"
#include "partlines/partlistengine.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: renewprogram folder types lists-per-batch\n");
        return 2;
    }
    SetMessageBoxHook([](const TMessageBoxRequest& r) {
        std::fprintf(stderr, "box: %s\n", qPrintable(r.text));
        return TMessageBoxAnswer{};
    });
    try {
        ResetCurrencySettings();
        RegisterPartListClasses();
        db::DbConnection conn;
        conn.Open(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]).toInt());
        db::SqlTable articles(&conn, "ArtikelMain", "ID");
        articles.Open();
        SetRenewBatchSize(QString::fromLocal8Bit(argv[3]).toInt());
        std::printf("READY\n");
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
        const TRenewResult r = RenewPartListPrices(&articles, false);
        std::printf("DONE %d %d %d\n", r.done, int(r.changed.size()), int(r.skipped.size()));
        for (const QString& name : r.skipped)
            std::printf("%s\n", qPrintable(name));
        if (!r.error.isEmpty())
            std::printf("ERROR %s\n", qPrintable(r.error));
        ReleasePartListAccess();
    } catch (const std::exception& e) {
        std::printf("ERROR %s\n", e.what());
        return 1;
    }
    return 0;
}
