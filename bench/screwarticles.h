// Screw articles appended to an article table, with a part-list line naming each.
#pragma once

#include "foundation/suitetables.h"
#include "partlines/partlistengine.h"
#include "partlines/partlisttext.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"

#include <QString>
#include <memory>

// Every fifth line gets a second line when secondLines is set.
inline TLineList AppendScrewArticles(db::SqlTable& articles, int count, bool secondLines)
{
    TLineList lines;
    for (int i = 0; i < count; ++i) {
        articles.Append();
        articles.FieldByName("BZK")->SetAsString(QStringLiteral("Schraube M%1 vz").arg(i % 20));
        articles.FieldByName("ARTN")->SetAsString(QStringLiteral("A-%1").arg(10000 + i));
        articles.FieldByName("VKEU")->SetAsFloat(1.25 + i % 90);
        articles.Post();
        TLine line;
        line[plfUnUsed] = QStringLiteral("*");
        line[plfStueck] = QString::number(i % 7 + 1);
        line[plfEinheit] = QStringLiteral("Stk");
        line[plfBezeichnung1] = articles.FieldByName("BZK")->AsString();
        line[plfArtikelnummer] = articles.FieldByName("ARTN")->AsString();
        line[plfEinzelbetrag] = QStringLiteral("%1,25").arg(i % 90 + 1);
        line[plfIDArtikel] = QString::number(articles.FieldByName("ID")->AsInteger());
        line[plfPos] = QString::number(i + 1);
        if (secondLines && i % 5 == 0)
            line[plfSecond] = QStringLiteral("DIN 933, Packung zu 100");
        lines.append(line);
    }
    return lines;
}

// An article table on `conn` with `count` screws and the set "Schraubensortiment" (VKEU 25,000;
// number `artn` when given) whose stored part list names every screw. The set stays the current
// record.
struct TScrewSet {
    int id = 0;
    QString text;   // its part-list text
};
inline TScrewSet MakeScrewSet(db::DbConnection& conn, std::unique_ptr<db::SqlTable>& articles, int count,
                            bool secondLines, const QString& artn = {})
{
    conn.CreateTable(suitetables::ArtikelMainDef());
    articles = std::make_unique<db::SqlTable>(&conn, "ArtikelMain", "ID");
    articles->Open();
    TLineList lines;
    conn.RunInTransaction([&] {
        lines = AppendScrewArticles(*articles, count, secondLines);
        articles->Append();
        articles->FieldByName("BZK")->SetAsString(QStringLiteral("Schraubensortiment"));
        if (!artn.isEmpty())
            articles->FieldByName("ARTN")->SetAsString(artn);
        articles->FieldByName("VKEU")->SetAsFloat(25000);
        articles->Post();
    });
    const TScrewSet set{articles->FieldByName("ID")->AsInteger(), WritePartListText(kPrintPartList, lines)};
    TPutPartList().SavePartListText(articles.get(), set.id, set.text);
    return set;
}
