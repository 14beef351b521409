// Test support: what a second workstation does to a part list while the window edits it.
#pragma once
#include <gtest/gtest.h>

#include <QStringList>

#include "partlines/linegrid.h"
#include "partlines/partlistdocument.h"
#include "partlines/partlisttable.h"
#include "partlines/partlisttext.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"

// What a second workstation does to the part list of the set article `set` while the
// window under test edits it; `articles` is the article table on that workstation's
// connection.

// Loads the list into its own grid, sets a quantity and saves it with its price.
inline void SaveOnOtherWorkstation(db::SqlTable& articles, int set, int row, const QString& quantity)
{
    auto grid = MakeLineGrid(PartListFields(), 1);
    TPartListStamp stamp = OpenArticlePartList(&articles, set, *grid, 19, 7).stamp;
    grid->SetFieldCell("Stueck", row, quantity);
    TPartListConflict conflict;
    ASSERT_EQ(SaveArticlePartList(&articles, set, *grid, 0, &stamp, &conflict), "");
}

// The stored quantities, read on `connection`, separated by blanks.
inline QString StoredQuantities(db::DbConnection& connection, int set)
{
    db::SqlTable lists(&connection, "PARTLIST", "IDORGPART");
    lists.Open();
    QStringList out;
    if (lists.FindKey({set}))
        for (const TLine& l : ReadPartListText(PartListTextFromBytes(lists.FieldByName("DATA")->AsBytes())).lines)
            out << l[plfStueck];
    return out.join(" ");
}

// Raises the price of the line article `article` by 100 and renews every list.
inline void RaisePriceAndRenewOnOtherWorkstation(db::SqlTable& articles, int article)
{
    ASSERT_TRUE(articles.FindKey({article}));
    articles.Edit();
    articles.FieldByName("VKEU")->SetAsFloat(articles.FieldByName("VKEU")->AsFloat() + 100);
    articles.Post();
    const TRenewResult renewal = RenewPartListPrices(&articles, false);
    ASSERT_EQ(renewal.error, "");
}
