// Screw articles appended to an article table, with a part-list line naming each.
#pragma once

#include "partlines/partlisttext.h"
#include "platform/db/sqltable.h"

#include <QString>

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
