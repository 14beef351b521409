// The main window over a list whose line prices the load scales to its article's price, which
// another workstation set: the total shown, a save without a change, a save after one, the prices shown.
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QToolTip>

#include "foundation/currency.h"
#include "foundation/messagebox.h"
#include "manager/partlisteditor.h"
#include "manager/partlistmanager.h"
#include "manager/partlistpane.h"
#include "partlines/datagrid.h"
#include "partlines/datagridmodel.h"
#include "partlines/partlistengine.h"
#include "partlines/partlisttable.h"
#include "partlines/partlisttext.h"
#include "platform/db/dbconnection.h"
#include "platform/db/query.h"
#include "platform/db/sqltable.h"
#include "managerwindow.h"
#include "support/testdatabase.h"
#include "support/testsupport.h"
#include "support/waits.h"
#include "support/widgetkit.h"
#include "uikit/flatbutton.h"

using namespace widgetkit;

namespace {

class ScaledPricesOn : public testsupport::BothServers {
protected:
    void SetUp() override
    {
        BothServers::SetUp();
        ASSERT_EQ(testsupport::MakeDemoFolder(db->folder(), 100, 3, db->remote()), "");
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            boxes << r.text;
            return TMessageBoxAnswer{};
        });
        open(other);
    }
    void TearDown() override
    {
        window.reset();
        QApplication::clipboard()->clear();
        ReleasePartListAccess();
        other.Close();
        SetMessageBoxHook({});
        BothServers::TearDown();
    }
    // The window as a user starts it, its first list shown.
    void Open()
    {
        window.reset();
        window = std::make_unique<TFExternalPartlistController>(
            QStringList{"partlist", db->folder(), db->serverTypesText()});
        ShowOffscreen(window.get(), QSize(1100, 650));
        ASSERT_TRUE(QTest::qWaitFor([&] { return (window->Ready() && window->NamesChecked()) || window->StartFailed(); },
                                    kStateWaitMs));
        ASSERT_TRUE(window->Ready()) << boxes.join("|").toStdString();
        window->PartListTable->First();
        org = window->PartListTable->FieldByName("IdOrgPart")->AsInteger();
    }
    // Another workstation: the list of `org` becomes `lines` (quantity, price) and its article's
    // price `vkeu`, then the window starts again.
    void StoreElsewhereAndReopen(std::initializer_list<std::pair<const char*, const char*>> lines, double vkeu)
    {
        TLineList list;
        int n = 0;
        for (const auto& [qty, price] : lines) {
            TLine line;
            line[plfStueck] = QString::fromLatin1(qty);
            line[plfEinzelbetrag] = QString::fromLatin1(price);
            line[plfBezeichnung1] = QStringLiteral("Teil %1").arg(++n);
            list.append(line);
        }
        db::Query(other, "UPDATE " + Table("PARTLIST") + " SET \"DATA\" = ? WHERE \"IdOrgPart\" = ?")
            .Bind(PartListTextToBytes(WritePartListText(0, list)))
            .Bind(org)
            .Exec();
        db::Query(other, "UPDATE " + Table("Artikelmain") + " SET \"VKEU\" = ? WHERE \"ID\" = ?").Bind(vkeu).Bind(org).Exec();
        Open();
    }
    QString Table(const QString& name) { return db::QuoteIdentifier(other.TableSchema(name).name); }
    QByteArray StoredList()
    {
        return db::Query(other, "SELECT \"DATA\" FROM " + Table("PARTLIST") + " WHERE \"IdOrgPart\" = ?")
            .Bind(org)
            .Scalar()
            .toByteArray();
    }
    TExactAmount StoredPrice()
    {
        return TExactAmount::FromDouble(
            db::Query(other, "SELECT \"VKEU\" FROM " + Table("Artikelmain") + " WHERE \"ID\" = ?").Bind(org).Scalar().toDouble());
    }
    // The version of the list's record (PostgreSQL): a rewrite of the same bytes changes it too.
    QString ListVersion()
    {
        if (!db->remote())
            return {};
        return db::Query(other, "SELECT xmin::text FROM " + Table("PARTLIST") + " WHERE \"IdOrgPart\" = ?")
            .Bind(org)
            .Scalar()
            .toString();
    }
    TExactAmount ShownTotal()
    {
        QString shown = window->Editor()->PS_RB_VALUE->text();
        shown.remove(QRegularExpression("[^0-9,-]"));
        return TExactAmount::Parse(shown);
    }
    void Click(QWidget* button)
    {
        MouseClick(button, button->rect().center());
        ProcessEvents();
    }
    void TypeIntoCell(const char* field, int row, const QString& text) { TypeIntoEditorCell(window->Editor(), field, row, text); }
    // The cells of line `row` (1 the first) as the grid shows them.
    QStringList ShownLine(int row)
    {
        const QStringList lines = window->Editor()->Grid()->ShownLinesText().split(QStringLiteral("\r\n"));
        return row - 1 < lines.size() ? lines[row - 1].split(QLatin1Char('\t')) : QStringList();
    }
    static bool Has(const QStringList& cells, const QString& text)
    {
        return std::any_of(cells.begin(), cells.end(), [&](const QString& c) { return c.startsWith(text); });
    }
    // The hint over the price cell of line `row`.
    QString PriceHint(int row)
    {
        TDataGrid* dg = window->Editor()->Grid();
        const QRect r = dg->CellRect(window->Editor()->Model().IndexOfFieldName(u"Einzelbetrag"), row);
        const QPoint at(r.center().x(), r.top() + window->Editor()->Model().DefaultRowHeight() / 2);
        QHelpEvent help(QEvent::ToolTip, at, dg->viewport()->mapToGlobal(at));
        QApplication::sendEvent(dg->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }

    db::DbConnection other;
    std::unique_ptr<TFExternalPartlistController> window;
    int org = 0;
    QStringList boxes;
};

} // namespace

// The article's price set to 10000 elsewhere over three equal lines: the window shows 10.000,00
// (not three times 3.333,33), "Bearbeiten" and "Speichern" without a key write neither the list
// nor the price, and after a real change the price stored is the total shown.
TEST_P(ScaledPricesOn, TheTotalShownIsTheStoredPriceAndOnlyAChangeIsWritten)
{
    Open();
    StoreElsewhereAndReopen({{"1", "1"}, {"1", "1"}, {"1", "1"}}, 10000);
    EXPECT_EQ(ShownTotal().ToText(), "10000");
    const QByteArray stored = StoredList();
    const QString version = ListVersion();

    Click(window->fedit);
    ASSERT_EQ(window->fedit->Caption(), "&Speichern");
    Click(window->fedit);
    ASSERT_EQ(window->fedit->Caption(), "&Bearbeiten") << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    EXPECT_EQ(StoredList().toStdString(), stored.toStdString());
    EXPECT_EQ(ListVersion(), version);
    EXPECT_EQ(StoredPrice().ToText(), "10000");

    // a quantity changed: the lines and the total as shown are stored
    Click(window->fedit);
    TypeIntoCell("Stueck", 2, "2");
    const TExactAmount shown = ShownTotal();
    EXPECT_EQ(shown.ToText(), "13333,34");
    Click(window->fedit);
    ASSERT_EQ(window->fedit->Caption(), "&Bearbeiten") << boxes.join("|").toStdString();
    EXPECT_EQ(StoredPrice().ToText(), shown.ToText());
    const TLineList lines = ReadPartListText(PartListTextFromBytes(StoredList())).lines;
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1][plfStueck], "2");
    // read again, the list shows the price it stored
    Open();
    EXPECT_EQ(ShownTotal().ToText(), shown.ToText());
}

// A scaled price shows as a price (two decimals) in view and in edit mode; its hint holds every
// decimal it is summed and stored with. A price with a cent's share of its own shows whole.
TEST_P(ScaledPricesOn, AScaledPriceShowsAsAPriceAndItsHintHoldsItWhole)
{
    Open();
    StoreElsewhereAndReopen({{"1", "1"}, {"1", "1"}, {"1", "1"}}, 10000);
    const auto check = [&] {
        const QStringList line = ShownLine(2);
        EXPECT_TRUE(Has(line, QStringLiteral("3.333,33"))) << line.join("|").toStdString();
        EXPECT_FALSE(line.join("|").contains("3333333")) << line.join("|").toStdString();
        EXPECT_TRUE(PriceHint(2).contains(QStringLiteral("3.333,33333333333"))) << PriceHint(2).toStdString();
    };
    check();
    Click(window->fedit);
    ASSERT_EQ(window->fedit->Caption(), "&Speichern");
    check();
    // typed with three decimals: shown with them
    TypeIntoCell("Einzelbetrag", 3, "19,999");
    EXPECT_TRUE(Has(ShownLine(3), QStringLiteral("19,999"))) << ShownLine(3).join("|").toStdString();
}

INSTANTIATE_ON_BOTH_SERVERS(ScaledPricesOn);
