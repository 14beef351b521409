// Test support: a temporary data folder with the article table and a message catcher.
#pragma once
#include "foundation/messagebox.h"
#include "foundation/suitetables.h"
#include "partlines/partlisttext.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <memory>

// A temporary data folder with the article table and a message catcher.
class PartListFolder : public ::testing::Test {
protected:
    // The connection has to be open and the article table created before the SqlTable can open on
    // it. The message hook captures this and stores each request's text in messages, then replies
    // with a default-constructed answer, so no dialog waits for a click.
    void SetUp() override
    {
        conn.Open(folder.path());
        conn.CreateTable(suitetables::ArtikelMainDef());
        articles = std::make_unique<db::SqlTable>(&conn, "ArtikelMain", "ID");
        articles->Open();
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            messages << r.text;
            return TMessageBoxAnswer{};
        });
    }
    // Both hooks are process-wide. The message hook refers to this fixture, so it must be gone
    // before the fixture is destroyed.
    void TearDown() override
    {
        SetMessageBoxHook({});
        db::DbConnection::SetPostHook({});
    }

    // Posts one article and returns its ID, read back after Post. Without artn, the first 10
    // characters of bzk become the article number.
    int AddArticle(const QString& bzk, double vk, double ek = 0, int grup = 0, const QString& artn = QString())
    {
        articles->Append();
        articles->FieldByName("BZK")->SetAsString(bzk);
        articles->FieldByName("ARTN")->SetAsString(artn.isEmpty() ? bzk.left(10) : artn);
        articles->FieldByName("EINH")->SetAsString("Stk");
        articles->FieldByName("VKEU")->SetAsFloat(vk);
        articles->FieldByName("EKEU")->SetAsFloat(ek);
        articles->FieldByName("GRUP")->SetAsInteger(grup);
        articles->Post();
        return articles->FieldByName("ID")->AsInteger();
    }

    // Cells not set here keep the default of TLine.
    static TLine Line(const QString& qty, const QString& name, const QString& price, const QString& articleId = {})
    {
        TLine l;
        l[plfUnUsed] = "*";
        l[plfStueck] = qty;
        l[plfBezeichnung1] = name;
        l[plfEinzelbetrag] = price;
        l[plfIDArtikel] = articleId;
        return l;
    }

    // Members are destroyed in reverse order: the table first, then its connection, then the
    // folder holding the data.
    testsupport::TempFolder folder;
    db::DbConnection conn;
    std::unique_ptr<db::SqlTable> articles;
    QStringList messages;
};
