// Tests of the article search window: its request, keys, details, taking articles, drags.
#include <gtest/gtest.h>
#include <functional>
#include <utility>

#include <QApplication>
#include <QElapsedTimer>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "uikit/channels.h"
#include "foundation/messagebox.h"
#include "longtext/editor/defaulteditor.h"
#include "foundation/orderhelpers.h"
#include "foundation/pricegroups.h"
#include "foundation/settings.h"
#include "longtext/storage/l2preview.h"
#include "uikit/richeditlinks.h"
#include "uikit/rowdrop.h"
#include "foundation/strutils.h"
#include "foundation/suitetables.h"
#include "platform/textcodec.h"
#include "tablegrids/rowdrag.h"
#include "editcontrols/floatedit.h"
#include "editcontrols/messagewindow.h"
#include "editcontrols/messagebubble.h"
#include "editcontrols/messageboxform.h"
#include "foundation/usermode.h"
#include "manager/articlechooser.h"
#include "manager/articleeditor.h"
#include "manager/articlehistory.h"
#include "manager/finderadapter.h"
#include "manager/partlisteditor.h"
#include "manager/partsfinder.h"
#include "manager/startsettings.h"
#include "manager/suggestcombobox.h"
#include "partlines/article.h"
#include "foundation/currency.h"
#include "partlines/datagrid.h"
#include "partlines/datagridmodel.h"
#include "manager/linecopy.h"
#include "manager/linepaste.h"
#include "partlines/partlistbridge.h"
#include "partlines/partlistengine.h"
#include "partlines/partlisttable.h"
#include "partlines/pattern.h"
#include "platform/db/dbconnection.h"
#include "platform/db/query.h"
#include "platform/db/sqltable.h"
#include "platform/numfmt.h"
#include "columnchooser.h"
#include "support/serveraway.h"
#include "support/testdatabase.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"
#include "support/waits.h"
#include "tablegrids/dbgrid.h"
#include "tablegrids/griddatalink.h"
#include "tablegrids/gridcolumns.h"
#include "uikit/flatbutton.h"
#include "uikit/flatcontrols.h"
#include "uikit/formbase.h"
#include "uikit/oxmenu.h"

using namespace widgetkit;

namespace {

QString MakeDemoData(const QString& folder, int articles, int lists)
{
    QProcess p;
    p.start(QStringLiteral(TEST_BINARY_DIR) + "/tools/demodata",
            {folder, "--articles", QString::number(articles), "--partlists", QString::number(lists)});
    if (!p.waitForFinished(120000))
        return "demodata did not finish";
    return p.exitCode() == 0 ? QString() : QString::fromUtf8(p.readAllStandardError());
}

bool WaitStarted(TFPartListController* editor)
{
    for (int i = 0; i < 4000 && !editor->Started(); ++i)
        QTest::qWait(5);
    ProcessEvents();
    return editor->Started();
}

QString Cell(TFPartListController* e, const char* field, int row)
{
    return e->Grid()->FieldCell(QString::fromLatin1(field), row);
}

// The demo folder, the editor of a set article and the search window opened
// from one of its cells, each inside its real modal loop.
class PartsFinderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetCurrencySettings();
        RegisterChannelClasses();
        RegisterPartListTable();
        RegisterPartListClasses();
        RegisterPartListEditor();
        RegisterPartsFinder();
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            messages << r.text;
            requests << r;
            TMessageBoxAnswer a;
            if (!answers.isEmpty())
                a = answers.takeFirst();
            else if (r.kind == TMessageBoxKind::Input)
                a = {true, r.defaultText, {}};
            return a;
        });
    }
    void TearDown() override
    {
        SetModalFormHook({});
        SetMessageBoxHook({});
        ReleasePartListAccess();
    }
    void OpenDemo(int articlesCount = 200, int lists = 6)
    {
        ASSERT_EQ(MakeDemoData(folder.path(), articlesCount, lists), "");
        ASSERT_TRUE(ConnectAndLoadSettings({"partlist", folder.path(), "1"}, start));
        articles = std::make_unique<db::SqlTable>(start.Connection.get(), "ArtikelMain", "ID");
        articles->Open();
    }
    QString DataFolder() const
    {
        QString f = start.Connection->Path();
        return f.endsWith('/') ? f : f + '/';
    }
    // The editor of the first set article with `body`; finder bodies run when the search opens.
    void EditSet(const std::function<void(TFPartListController*)>& body)
    {
        ASSERT_TRUE(articles->Locate("ARTN", "SET-00001"));
        TPartClass set;
        LoadPartFromDataSet(set, *articles, false, true);
        bool ran = false;
        SetModalFormHook([&](TForm* form) -> std::optional<int> {
            if (auto* finder = qobject_cast<TPartsFinder*>(form)) {
                QTimer::singleShot(0, finder, [this, finder] {
                    ProcessEvents();
                    const auto body = finderBody;
                    if (body)
                        body(finder);
                    if (finder->isVisible())
                        finder->Accept(2);
                });
                return std::nullopt;
            }
            auto* editor = qobject_cast<TFPartListController*>(form);
            if (!editor) {
                if (otherFormBody)
                    QTimer::singleShot(0, form, [this, form] { otherFormBody(form); });
                return std::nullopt;
            }
            QTimer::singleShot(0, editor, [&, editor] {
                ran = WaitStarted(editor);
                body(editor);
                if (editor->isVisible())
                    editor->SetModalResult(mrCancel);
            });
            return std::nullopt;
        });
        EditArticlePartList(articles.get(), start.Connection.get(), &set);
        SetModalFormHook({});
        EXPECT_TRUE(ran);
    }
    // Opens the search from a cell of the editor; `body` runs inside its modal loop.
    void OpenFinder(TFPartListController* e, int row, const char* field, const QString& text,
                    const std::function<void(TPartsFinder*)>& body)
    {
        finderBody = body;
        e->DGExternalDBGridEditor(text, QString::fromLatin1(field), e->Grid()->IndexOfFieldName(QString::fromLatin1(field)),
                                  row, QPoint(20, 20));
        finderBody = nullptr;
    }
    // A new empty row at the end of the editor's grid.
    static int EmptyRow(TFPartListController* e)
    {
        e->Grid()->AppendLine();
        return e->Grid()->RowCount() - 1;
    }
    qint32 IdOf(const QString& artn)
    {
        return articles->Locate("ARTN", artn) ? articles->FieldByName("ID")->AsInteger() : -1;
    }
    // The first plain articles of the demo (ARTN), in table order.
    QStringList PlainArticles(int count)
    {
        QStringList list;
        for (articles->First(); !articles->Eof() && list.size() < count; articles->Next())
            if (!articles->FieldByName("ARTN")->AsString().startsWith("SET-")
                && articles->FieldByName("THUMBNAIL")->AsBytes().isEmpty())   // no tier question
                list << articles->FieldByName("ARTN")->AsString();
        return list;
    }
    // Each of the articles (ARTN) changed by `change` (its index; the table stands at it) and posted.
    void ChangeArticles(const QStringList& artns, const std::function<void(int)>& change)
    {
        for (int i = 0; i < artns.size(); ++i) {
            ASSERT_TRUE(articles->Locate("ARTN", artns[i]));
            articles->Edit();
            change(i);
            articles->Post();
        }
    }
    // The grid column (counted with the indicator) of the field; -1 when it has none.
    static int GridColumn(TI_DBGrid* grid, const QString& field)
    {
        for (int i = 0; i < grid->Columns()->Count(); ++i)
            if (grid->Columns()->Items(i)->FieldName() == field)
                return grid->IndicatorOffset() + i;
        return -1;
    }
    // The column of `field` in a grid that shows at least `rows` data rows, -1 when it has none.
    static int ShownColumn(TI_DBGrid* grid, const QString& field, int rows)
    {
        const int col = GridColumn(grid, field);
        if (col >= 0)
            (void)QTest::qWaitFor([&] { return grid->CellRect(col, grid->TitleOffset() + rows).height() > 0; },
                                  widgetkit::kStateWaitMs);
        return col;
    }
    // What hovering a data row's cell shows; empty when its text fits.
    static QString HintAt(TI_DBGrid* grid, int col, int row)
    {
        return grid->CellHint(grid->CellRect(col, grid->TitleOffset() + row).center());
    }
    // The first article of the demo with price tiers (ARTN); empty when there is none.
    QString TierArticle()
    {
        for (articles->First(); !articles->Eof(); articles->Next())
            if (!articles->FieldByName("THUMBNAIL")->AsBytes().isEmpty())
                return articles->FieldByName("ARTN")->AsString();
        return {};
    }

    // Opens the "Extra" menu by its button and clicks the item `caption`, as a user does.
    static void ClickExtraItem(TPartsFinder& finder, const char* caption)
    {
        MouseClick(finder.FlatSpeedButton3, finder.FlatSpeedButton3->rect().center());
        ProcessEvents();
        ToxPopupMenu* menu = finder.oc_popup_print_send;
        ASSERT_TRUE(menu->isVisible());
        QAction* item = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == QString::fromUtf8(caption))
                item = a;
        ASSERT_NE(item, nullptr) << caption;
        MouseClick(menu, menu->actionGeometry(item).center());
        ProcessEvents();
    }

    testsupport::TempFolder folder;
    TStartData start;
    std::unique_ptr<db::SqlTable> articles;
    QStringList messages;
    QList<TMessageBoxRequest> requests;
    QList<TMessageBoxAnswer> answers;
    std::function<void(TPartsFinder*)> finderBody;
    // Runs inside the modal loop of any other window the editor or the search opens.
    std::function<void(TForm*)> otherFormBody;
};

// A search window with its request, without a modal loop.
struct LooseFinder {
    explicit LooseFinder(db::SqlTable* table, TMPattern* pattern = nullptr)
    {
        adapter.ArticleTable = table;
        adapter.Pattern = pattern;
        adapter.Connection = table ? table->Connection() : nullptr;
    }
    void Request(const QString& field, bool net = true, QPoint at = QPoint(20, 20), const QString& text = {})
    {
        finder.ChannelData = static_cast<TPartsFinderCustomInterface*>(&adapter);
        finder.SetRequest(TPartsFinderCustomInterface::BuildRequest(false, net, text, field, at, 1, -1));
    }
    // Shown at 700 × 420 and active, so keys and clicks reach it as a user's do.
    bool ShowActive()
    {
        finder.resize(700, 420);
        widgetkit::ShowOffscreen(&finder);
        finder.activateWindow();
        return QTest::qWaitForWindowActive(&finder, widgetkit::kStateWaitMs);
    }
    // The text typed into the search box and Enter, as a user searches.
    void Search(const QString& text)
    {
        finder.FindBox->setFocus();
        finder.FindBox->SetText(QString());
        widgetkit::TypeText(finder.FindBox, text);
        widgetkit::KeyClick(finder.FindBox, Qt::Key_Return);
        widgetkit::ProcessEvents();
    }
    // Asked from "Bezeichnung1" (net or gross prices) and shown active.
    bool Shown(bool net = true)
    {
        Request("Bezeichnung1", net);
        return ShowActive();
    }
    // Asked from "Bezeichnung1" (net or gross prices), shown and searched for `text`: the grid of
    // what it found, null when the window could not be shown active.
    TI_DBGrid* Searched(const QString& text, bool net = true)
    {
        if (!Shown(net))
            return nullptr;
        Search(text);
        return finder.DBARTMAINEXARTF;
    }
    dbgrids::TColumn* Column(const QString& field)
    {
        for (int i = 0; i < finder.DBARTMAINEXARTF->Columns()->Count(); ++i)
            if (finder.DBARTMAINEXARTF->Columns()->Items(i)->FieldName() == field)
                return finder.DBARTMAINEXARTF->Columns()->Items(i);
        return nullptr;
    }
    TPartsFinderCustomInterface adapter;
    TPartsFinder finder;
};

} // namespace

// ---- request and columns ----

TEST_F(PartsFinderTest, RequestSelectsColumnsCaptionsAndPlace)
{
    OpenDemo(60, 2);
    const struct {
        const char* field;
        bool net;
        int kind;      // the pattern's document kind
        int row903;
        const char* selected;
    } cases[] = {
        {"Artikelnummer", true, 0, 0, "ARTN"},
        {"Bezeichnung1", true, 0, 0, "BZK"},
        {"Bezeichnung2", true, 0, 0, "BZL"},
        {"Stueck", true, 0, 0, "BST"},
        {"BestellNummer", true, 0, 0, "BSTN"},
        {"Einzelbetrag", true, 0, 0, "VKEU"},
        {"Einzelbetrag", true, 3, 0, "VKEU"},
        {"Einzelbetrag", false, 3, 1, "EKEU"},
        {"Steuer", true, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " kind " + std::to_string(c.kind));
        TMPattern pattern;
        pattern.DocumentKind = std::uint8_t(c.kind);
        GetTorvelSettings().Row903 = c.row903;
        LooseFinder f(articles.get(), &pattern);
        f.Request(c.field, c.net);
        EXPECT_EQ(f.finder.SelectColumnField, c.selected);
        ASSERT_TRUE(f.Column("VKEU"));
        EXPECT_EQ(f.Column("VKEU")->Title()->Caption(), c.net ? "VK/Netto" : "VK/Brutto");
        EXPECT_EQ(f.Column("EKEU")->Title()->Caption(), c.net ? "EK/Netto" : "EK/Brutto");
        EXPECT_EQ(f.Column("MiddEK")->Title()->Caption(), c.net ? "Liste/EK(Netto)" : "Liste/EK(Brutto)");
        EXPECT_EQ(f.Column("VKEU")->DisplayFormat(), "%g");
    }
    GetTorvelSettings().Row903 = 0;

    LooseFinder f(articles.get());
    f.Request("Artikelnummer");
    EXPECT_EQ(f.finder.DBARTMAINEXARTF->Columns()->Count(), 25);
    for (const char* hidden : {"MATRIX", "Worker1", "Worker2", "Worker3", "Worker4", "Worker5", "WEIGHT",
                               "PACKUNIT", "EAN"}) {
        ASSERT_TRUE(f.Column(hidden)) << hidden;
        EXPECT_FALSE(f.Column(hidden)->Visible()) << hidden;
    }
    EXPECT_TRUE(f.Column("LAART")->Visible());
    EXPECT_EQ(f.Column("LAART")->Title()->Color(), TColor(0xFF8080));
    EXPECT_EQ(f.Column("BZK")->Title()->Caption(), "Bezeichnung1");
    EXPECT_GE(f.Column("GRUP")->RawWidth(), 100);
    EXPECT_LE(f.Column("GRUP")->RawWidth(), 200);
    EXPECT_EQ(f.finder.Caption(), "Artikelauswahl:  F8 übernimmt, F5 übernimmt und schließt");
    EXPECT_GE(f.finder.minimumWidth(), 610);
    EXPECT_EQ(f.finder.minimumHeight(), 350);
    {
        // at its smallest no two buttons of the bottom row overlap
        f.finder.resize(f.finder.minimumSize());
        f.finder.show();
        QCoreApplication::processEvents();
        const QWidget* row[] = {f.finder.flappend, f.finder.flOk, f.finder.FlatButtonFilterOff, f.finder.CentrePanel,
                                f.finder.fclose};
        for (size_t i = 0; i < std::size(row); ++i)
            for (size_t j = i + 1; j < std::size(row); ++j) {
                const QRect a(row[i]->mapTo(&f.finder, QPoint(0, 0)), row[i]->size());
                const QRect b(row[j]->mapTo(&f.finder, QPoint(0, 0)), row[j]->size());
                EXPECT_FALSE(a.intersects(b)) << row[i]->objectName().toStdString() << " / "
                                              << row[j]->objectName().toStdString();
            }
        f.finder.hide();
    }
    // no article editor: no new article, no change
    EXPECT_FALSE(f.finder.flappend->isEnabled());
    EXPECT_FALSE(f.finder.MNU_EDITPART->Enabled());

    // not fixed: a point near the bottom of the work area opens it above the cell
    UserModeWriteBool("FextArtFinder.ffixpos", false);
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    LooseFinder low(articles.get());
    const QPoint point(work.left() + 50, work.bottom() - 20);
    low.Request("Bezeichnung1", true, point);
    EXPECT_FALSE(low.finder.ffixpos->Down());
    EXPECT_EQ(low.finder.y() + low.finder.height(), point.y() - 40);
    LooseFinder high(articles.get());
    high.Request("Bezeichnung1", true, QPoint(work.left() + 30, work.top() + 30));
    EXPECT_EQ(high.finder.pos(), QPoint(work.left() + 30, work.top() + 30));
}

// Purchase prices too long for their column show "#" across the cell, never a number cut
// short (two different long prices look the same); a price that fits shows whole.
TEST_F(PartsFinderTest, PricesTooLongForTheirColumnShowHashesNotACutNumber)
{
    OpenDemo(60, 2);
    const QStringList plain = PlainArticles(4);
    ASSERT_EQ(plain.size(), 4);
    // in the order the search shows them; the first is the current row, drawn in its own colours
    const double prices[] = {2.5, 12345678.91, 98765432.19, 1.5};
    ChangeArticles(plain, [&](int i) {
        articles->FieldByName("BZK")->SetAsString(QStringLiteral("Langpreis %1").arg(i));
        articles->FieldByName("EKEU")->SetAsFloat(prices[i]);
        articles->FieldByName("VKEU")->SetAsFloat(200000000.0);
        articles->FieldByName("LAART")->SetAsBoolean(false);
        articles->FieldByName("BST")->SetAsFloat(5);
    });
    LooseFinder f(articles.get());
    TI_DBGrid* grid = f.Searched("Langpreis");
    ASSERT_TRUE(grid);
    const int col = ShownColumn(grid, "EKEU", 3);
    ASSERT_GE(col, 0);
    // hovered, a long price shows whole; one that fits needs no hint
    const auto hint = [&](int i) { return HintAt(grid, col, i); };
    EXPECT_TRUE(hint(1).startsWith("12.345.678,91")) << hint(1).toStdString();
    EXPECT_TRUE(hint(2).startsWith("98.765.432,19")) << hint(2).toStdString();
    EXPECT_EQ(hint(3), "");
    const QImage shown = Render(grid->viewport());
    const auto cell = [&](int i) { return shown.copy(grid->CellRect(col, grid->TitleOffset() + i)); };
    const QColor background = cell(3).pixelColor(1, 1);
    EXPECT_TRUE(HasInk(cell(1), cell(1).rect().adjusted(1, 1, -1, -1), background));
    EXPECT_EQ(cell(1), cell(2)) << "a long price shows digits";
    EXPECT_NE(cell(1), cell(3)) << "a price that fits shows no digits";
}

// Prices of part-list articles (five places, gross, the sales price bold) show whole in the
// price columns as the window first opens: two different prices draw differently. Also a
// sales price the same as its EK, drawn after its mark, and stocks of up to four places (a
// short negative one with its mark) in "Bestand".
TEST_F(PartsFinderTest, PricesOfFivePlacesShowWholeInTheirColumns)
{
    const std::pair<const char*, double> cases[] = {{"EK half of VK", 0.5}, {"EK equal to VK, marked", 1.0}};
    OpenDemo(60, 2);
    const QStringList plain = PlainArticles(4);
    ASSERT_EQ(plain.size(), 4);
    const double vk[] = {16540.51, 19876.54, 17653.62, 18765.43};
    const double stock[] = {-12, 9876.5, 1234.25, 12};
    for (const auto& [name, ekShare] : cases) {
        SCOPED_TRACE(name);
        ChangeArticles(plain, [&](int i) {
            articles->FieldByName("BZK")->SetAsString(QStringLiteral("Bausatz %1").arg(i));
            articles->FieldByName("VKEU")->SetAsFloat(vk[i]);
            articles->FieldByName("EKEU")->SetAsFloat(vk[i] * ekShare);
            articles->FieldByName("MiddEK")->SetAsFloat(vk[i] * ekShare);
            articles->FieldByName("MWST")->SetAsFloat(19);
            articles->FieldByName("LAART")->SetAsBoolean(true);
            articles->FieldByName("BST")->SetAsFloat(stock[i]);
        });
        LooseFinder f(articles.get());
        TI_DBGrid* grid = f.Searched(QStringLiteral("Bausatz"), false);
        ASSERT_TRUE(grid);
        QTRY_VERIFY(grid->CellRect(grid->IndicatorOffset(), grid->TitleOffset() + 3).height() > 0);
        const int stocks = GridColumn(grid, "BST");
        ASSERT_GE(stocks, 0);
        {
            const QImage shown = Render(grid->viewport());
            const auto cell = [&](int i) { return shown.copy(grid->CellRect(stocks, grid->TitleOffset() + i)); };
            EXPECT_NE(cell(2), cell(3)) << "the stocks show as hashes";
            for (int i = 1; i <= 3; ++i)
                EXPECT_EQ(grid->CellHint(grid->CellRect(stocks, grid->TitleOffset() + i).center()), "") << "stock " << i;
        }
        // scrolled to the price columns, as the window is too narrow to show them all
        grid->SetLeftCol(GridColumn(grid, "EKEU"));
        QTRY_VERIFY(grid->viewport()->rect().contains(grid->CellRect(GridColumn(grid, "VKEU"), grid->TitleOffset() + 3)));
        for (const char* field : {"EKEU", "MiddEK", "VKEU"}) {
            SCOPED_TRACE(field);
            const int col = GridColumn(grid, QString::fromLatin1(field));
            ASSERT_GE(col, 0);
            const QImage shown = Render(grid->viewport());
            // rows 2 and 3 are drawn alike but for their prices
            const QImage a = shown.copy(grid->CellRect(col, grid->TitleOffset() + 2));
            const QImage b = shown.copy(grid->CellRect(col, grid->TitleOffset() + 3));
            EXPECT_NE(a, b) << "the prices show as hashes";
            EXPECT_EQ(grid->CellHint(grid->CellRect(col, grid->TitleOffset() + 2).center()), "");
        }
    }
}

// "Bestand" shows every stock of six places whole, also a negative one with its mark ("-12.345,00
// !!"), in the widest digits of the grid's font: two such stocks of the same sign draw differently
// (as hashes they would draw alike) and need no hint; a larger stock shows its whole number in the
// hint.
TEST_F(PartsFinderTest, StocksOfSixPlacesShowWholeInTheirColumn)
{
    OpenDemo(60, 2);
    const QStringList plain = PlainArticles(6);
    ASSERT_EQ(plain.size(), 6);
    // in the order the search shows them; the first is the current row, drawn in its own colours
    const double stock[] = {1, -12345, -54321, 123456.78, 654321.12, -1234567.89};
    ChangeArticles(plain, [&](int i) {
        articles->FieldByName("BZK")->SetAsString(QStringLiteral("Lagerposten %1").arg(i));
        articles->FieldByName("LAART")->SetAsBoolean(true);
        articles->FieldByName("FLAGA")->SetAsInteger(10);
        articles->FieldByName("BST")->SetAsFloat(stock[i]);
    });
    LooseFinder f(articles.get());
    TI_DBGrid* grid = f.Searched("Lagerposten");
    ASSERT_TRUE(grid);
    const int col = ShownColumn(grid, "BST", 5);
    ASSERT_GE(col, 0);
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(HintAt(grid, col, i), "") << "stock " << stock[i];
    EXPECT_EQ(HintAt(grid, col, 5), "-1.234.567,89 !!");
    const QImage shown = Render(grid->viewport());
    const auto cell = [&](int i) { return shown.copy(grid->CellRect(col, grid->TitleOffset() + i)); };
    EXPECT_NE(cell(1), cell(2)) << "negative stocks show as hashes";
    EXPECT_NE(cell(3), cell(4)) << "stocks of six places show as hashes";
}

// A "Bezeichnung1" longer than its column stays on one line of the 17-pixel row, after a search
// (its found word bold) as before one: the first line reaches the cell's right edge (the rest
// elided) instead of breaking after the first word into a second line the row cuts.
TEST_F(PartsFinderTest, ALongNameStaysOnOneLineOfItsRow)
{
    OpenDemo(60, 2);
    const QStringList plain = PlainArticles(3);
    ASSERT_EQ(plain.size(), 3);
    ChangeArticles(plain, [&](int i) {
        articles->FieldByName("BZK")->SetAsString(
            QStringLiteral("Zeile%1 Sechskantschraubenverpackungseinheitenbeschriftungsetikett").arg(i));
    });
    LooseFinder f(articles.get());
    TI_DBGrid* grid = f.Searched(QStringLiteral("Zeile"));
    ASSERT_TRUE(grid);
    for (const char* search : {"Zeile", "Sechskantschraubenverpackungseinheitenbeschriftungsetikett"}) {
        SCOPED_TRACE(search);
        f.Search(QString::fromLatin1(search));
        const int col = ShownColumn(grid, "BZK", 2);
        ASSERT_GE(col, 0);
        const QImage shown = Render(grid->viewport());
        const QImage cell = shown.copy(grid->CellRect(col, grid->TitleOffset() + 2));
        const QColor background = cell.pixelColor(cell.width() - 1, cell.height() / 2);
        // ink in the right quarter of the cell: the one line runs on to the edge
        EXPECT_TRUE(HasInk(cell, QRect(cell.width() * 3 / 4, 2, cell.width() / 4 - 3, cell.height() - 4), background))
            << "the name broke after its first word";
    }
}

// The empty search box shows one hint, its own empty text, also while another control has the
// focus (as after a calculation module ran): drawn the same as while the box has the focus, where
// no second hint ("Suchbegriff [F3]" with its picture) is drawn over it.
TEST_F(PartsFinderTest, TheEmptySearchBoxShowsOneHint)
{
    OpenDemo(60, 2);
    LooseFinder f(articles.get());
    ASSERT_TRUE(f.Shown());
    TSuggestComboBox* box = f.finder.FindBox;
    box->SetText(QString());
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    const QImage focused = Render(box);
    f.finder.DBARTMAINEXARTF->setFocus();
    QTRY_VERIFY(!box->hasFocus());
    const QImage left = Render(box);
    ASSERT_EQ(focused.size(), left.size());
    // inside the frame, right of the caret and left of the button
    const QRect inner = QRect(QPoint(0, 0), box->size()).adjusted(6, 3, -box->ChoiceButtonWidth() - 3, -3);
    EXPECT_EQ(focused.copy(inner), left.copy(inner));
    EXPECT_TRUE(HasInk(left, inner, left.pixelColor(inner.right(), inner.bottom()))) << "the empty text is drawn";
}

// "Gruppe" switched off in the chooser and the layout saved: the next request of the same
// window and a window built anew over the same program folder (a restart) show it hidden,
// with and without a layout name of the adapter.
TEST_F(PartsFinderTest, ASavedColumnLayoutComesBackOnTheNextRequestAndStart)
{
    OpenDemo(60, 2);
    for (const char* name : {"", "Bestellung"}) {
        SCOPED_TRACE(std::string("layout name '") + name + "'");
        {
            LooseFinder f(articles.get());
            f.adapter.LayoutName = QString::fromLatin1(name);
            f.Request("Artikelnummer");
            ShowOffscreen(&f.finder);
            ASSERT_TRUE(f.Column("GRUP")->Visible());
            const int width = f.Column("BZK")->Width();
            const bool opened = DriveColumnChooser(f.finder.DBARTMAINEXARTF, [&](TFColSelectFrm* c) {
                const int group = ChooserEntry(c, "Gruppe");
                ASSERT_GE(group, 0);
                ClickItemCheck(c->Lb, group);
                EXPECT_EQ(c->Lb->item(group)->checkState(), Qt::Unchecked);
                // Bezeichnung1 two pixels wider by its buttons
                SelectEntry(c, ChooserEntry(c, "Bezeichnung1"));
                ClickButton(c->finc);
                ClickButton(c->finc);
                ClickButton(c->bsave);
            });
            ASSERT_TRUE(opened);
            EXPECT_FALSE(f.Column("GRUP")->Visible());
            f.Request("Bezeichnung1");
            EXPECT_FALSE(f.Column("GRUP")->Visible());
            EXPECT_EQ(f.Column("BZK")->Width(), width + 2);
            f.finder.hide();
        }
        LooseFinder restarted(articles.get());
        restarted.adapter.LayoutName = QString::fromLatin1(name);
        restarted.Request("Artikelnummer");
        ShowOffscreen(&restarted.finder);
        EXPECT_FALSE(restarted.Column("GRUP")->Visible());
        EXPECT_TRUE(restarted.Column("LAART")->Visible());
        EXPECT_TRUE(restarted.Column("BZK")->Visible());
        restarted.finder.hide();
        // a fresh program folder for the next round
        QDir(testsupport::ProgramFolder() + "/USERDEFCOLUMNS").removeRecursively();
    }
}

// Wherever the request or the stored place puts it, the window opens whole on the work area
// of its screen: no window manager moves it there (the offscreen screen has none).
TEST_F(PartsFinderTest, OpensWhollyOnTheScreen)
{
    OpenDemo(60, 2);
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char* what;
        bool fixed;
        QPoint stored;   // fixed place
        QPoint at;       // the cell's point
        QSize size;      // stored size, none when empty
    } cases[] = {
        {"a cell at the top right", false, {}, {work.right() - 5, work.top() + 5}, {}},
        {"a cell at the bottom right", false, {}, {work.right() - 5, work.bottom() - 5}, {}},
        {"a cell in the middle, a window taller than the rest below", false, {}, {work.center()}, {600, 500}},
        {"a stored place beyond the bottom right", true, {work.right() - 20, work.bottom() - 20}, {20, 20}, {}},
        {"a stored place left of and above the screen", true, {work.left() - 400, work.top() - 300}, {20, 20}, {}},
        {"a stored size larger than the screen", true, {work.left(), work.top()}, {20, 20},
         {work.width() + 300, work.height() + 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UserModeWriteBool("FextArtFinder.ffixpos", c.fixed);
        UserModeWriteInteger("FextArtFinder.Left", c.stored.x());
        UserModeWriteInteger("FextArtFinder.Top", c.stored.y());
        UserModeWriteInteger("FextArtFinderW", c.size.isEmpty() ? 0 : c.size.width());
        UserModeWriteInteger("FextArtFinderH", c.size.isEmpty() ? 0 : c.size.height());
        LooseFinder f(articles.get());
        f.Request("Bezeichnung1", true, c.at);
        f.finder.show();
        ProcessEvents();
        const QRect frame = f.finder.frameGeometry();
        EXPECT_TRUE(work.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                          << frame.height() << " in " << work.width() << "x" << work.height();
        f.finder.hide();
    }
}

TEST_F(PartsFinderTest, EditorRequestSearchesByTheCellsColumn)
{
    OpenDemo(60, 2);
    EditArticleEntry() = nullptr;
    EditSet([&](TFPartListController* e) {
        const int row = EmptyRow(e);
        OpenFinder(e, row, "Artikelnummer", QString(), [&](TPartsFinder* f) {
            EXPECT_EQ(f->SearchIndexName, "ARTN");
            EXPECT_EQ(f->SelectColumnField, "ARTN");
            EXPECT_EQ(f->RequestRow, row);
            EXPECT_EQ(f->Adapter->TargetGrid, e->DG);
        });
        OpenFinder(e, row, "Bezeichnung1", QString(), [&](TPartsFinder* f) {
            EXPECT_EQ(f->SearchIndexName, "BZK");
            // the ids already in the list
            QList<int> ids;
            for (int r = 1; r < e->Grid()->RowCount(); ++r)
                if (e->Grid()->HasArticle(r))
                    ids << e->Grid()->GetArticleID(r);
            EXPECT_EQ(f->TargetIds, ids);
        });
    });
}

// ---- wildcard modes ----

// A word that stands only inside compound words ("Sechskantmutter", "Kombizange"): "abc*",
// chosen in the menu F6 opens, finds nothing; "*ab*" finds exactly the articles holding it.
// The search's bubble points at the search box and stays there when the window is placed after
// it showed, as a window manager puts its frame round a window it maps: the bubble moves with
// the box, at the same place beside it.
TEST_F(PartsFinderTest, TheSearchBubbleFollowsTheBoxWhenTheWindowIsPlacedAfterIt)
{
    OpenDemo(400, 2);
    articles->First();
    const QString word = articles->FieldByName("BZK")->AsString().section(QLatin1Char(' '), 0, 0);
    ASSERT_FALSE(word.isEmpty());
    LooseFinder f(articles.get());
    f.Request("Bezeichnung1");
    ASSERT_TRUE(f.ShowActive());
    f.Search(word);
    TI_MessageWindow* bubble = MessageBubble();
    ASSERT_NE(bubble, nullptr);
    ASSERT_TRUE(bubble->isVisible());
    ASSERT_NE(bubble->Text(), "Nichts gefunden.");
    const auto besideBox = [&] { return bubble->pos() - f.finder.FindBox->mapToGlobal(QPoint(0, 0)); };
    const QPoint beside = besideBox();
    EXPECT_LE(std::abs(beside.y()), f.finder.FindBox->height() + bubble->height());
    for (const QPoint by : {QPoint(0, 22), QPoint(4, 0), QPoint(-4, -22)}) {
        f.finder.move(f.finder.pos() + by);
        ProcessEvents();
        EXPECT_EQ(besideBox(), beside) << by.x() << " " << by.y();
    }
    HideMessageBubble();
}

TEST_F(PartsFinderTest, AWordInsideACompoundIsFoundInTheModeThatAsksForIt)
{
    OpenDemo(400, 2);
    UserModeWriteInteger("TFPartsFinderBase.Asterix.Mode", 0);
    LooseFinder f(articles.get());
    f.Request("Bezeichnung1");
    f.finder.show();
    ProcessEvents();
    // F6, then the menu's item by the arrow keys and Enter
    const auto chooseMode = [&](TMenuItem* item, const char* caption) {
        KeyClick(f.finder.FindBox, Qt::Key_F6);
        ProcessEvents();
        ToxPopupMenu* menu = f.finder.WildcardSetup->Menu();
        ASSERT_TRUE(menu->isVisible());
        for (int i = 0; i <= menu->actions().indexOf(item); ++i)
            KeyClick(menu, Qt::Key_Down);
        ASSERT_EQ(menu->activeAction(), item);
        KeyClick(menu, Qt::Key_Return);
        ProcessEvents();
        ASSERT_EQ(f.finder.FAsterix->Caption(), caption);
    };
    const auto bubble = [] { return MessageBubble() ? MessageBubble()->Text() : QString(); };
    for (const QString word : {QStringLiteral("mutter"), QStringLiteral("zange")}) {
        SCOPED_TRACE(word.toStdString());
        // the articles holding the word in a field of the full-text index, and none beginning a word with it
        QSet<qint32> holding;
        for (articles->First(); !articles->Eof(); articles->Next()) {
            QString fields;
            for (const char* field : {"ARTN", "BSTN", "EAN", "MATCH0", "BZK", "BZL", "MEM"})
                fields += articles->FieldByName(QString::fromLatin1(field))->AsString() + ' ';
            ASSERT_FALSE(fields.contains(QRegularExpression("\\b" + word, QRegularExpression::CaseInsensitiveOption)));
            if (fields.contains(word, Qt::CaseInsensitive))
                holding.insert(articles->FieldByName("ID")->AsInteger());
        }
        ASSERT_FALSE(holding.isEmpty()) << "the demo has no compound with the word";

        chooseMode(f.finder.WildcardSetup->EndItem(), "abc*");
        f.Search(word);
        EXPECT_EQ(bubble(), "Nichts gefunden.");
        EXPECT_FALSE(f.finder.IsFiltered());

        chooseMode(f.finder.WildcardSetup->BothItem(), "*ab*");
        f.Search(word);
        EXPECT_EQ(bubble(), "Artikel wurden gefunden.");
        ASSERT_TRUE(f.finder.IsFiltered());
        db::DataSet* shown = f.finder.ArticleTable();
        QSet<qint32> found;
        for (shown->First(); !shown->Eof(); shown->Next())
            found.insert(shown->FieldByName("ID")->AsInteger());
        EXPECT_EQ(found, holding);
        KeyClick(f.finder.FindBox, Qt::Key_Escape);   // all articles again
        ProcessEvents();
    }
}

// F4 (and a click on its button) opens the "Plugin" menu with the calculation modules found as it
// opens; without a module the menu says that none is installed rather than staying shut.
TEST_F(PartsFinderTest, F4OpensThePluginMenuWithTheModulesFound)
{
    OpenDemo(120, 2);
    const QString folder = testsupport::ProgramFolder() + "/CalcINI";
    QDir().mkpath(folder);
    const auto removeModules = [&] {
        for (const char* name : {"AUSERCALC.INI", "BUSERCALC.INI", "calc.so"})
            QFile::remove(folder + "/" + QString::fromLatin1(name));
    };
    removeModules();
    LooseFinder f(articles.get());
    f.Request("Bezeichnung1");
    ASSERT_TRUE(f.ShowActive());
    const auto menuCaptions = [&](const std::function<void()>& open) {
        QStringList captions;
        const bool came = WithPopupMenu(open, [&](QMenu* menu) {
            auto* ox = qobject_cast<ToxPopupMenu*>(menu);
            ASSERT_TRUE(ox);
            for (int i = 0; i < ox->Count(); ++i)
                captions << ox->Items(i)->Caption();
            KeyClick(menu, Qt::Key_Escape);
        });
        EXPECT_TRUE(came);
        return captions;
    };
    const auto f4 = [&] { KeyClick(f.finder.DBARTMAINEXARTF, Qt::Key_F4); };
    EXPECT_EQ(menuCaptions(f4), QStringList{"Ext-Druckmodul ist nicht installiert"});

    testsupport::WriteFile(folder + "/calc.so", QByteArray("stand-in"));
    testsupport::WriteFile(folder + "/BUSERCALC.INI", "[GLOBAL]\r\nCaption=Stueckzahlen\r\nDLL=calc.so\r\n");
    testsupport::WriteFile(folder + "/AUSERCALC.INI", "[GLOBAL]\r\nCaption=Aufmass\r\nDLL=calc.so\r\n");
    EXPECT_EQ(menuCaptions(f4), (QStringList{"Aufmass", "Stueckzahlen"}));
    EXPECT_EQ(menuCaptions([&] { MouseClick(f.finder.FcalcModule, f.finder.FcalcModule->rect().center()); }),
              (QStringList{"Aufmass", "Stueckzahlen"}));
    EXPECT_TRUE(f.finder.isVisible());

    // one module runs at once, each time, and leaves no empty menu holding the next key or click
    QFile::remove(folder + "/BUSERCALC.INI");
    QFile::remove(folder + "/calc.so");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TEST_BINARY_DIR) + "/tests/modules/testcalcmodule.so", folder + "/calc.so"));
    testsupport::TempFolder record;
    qputenv("CALCMODULE_RECORD", record.file("runs").toLocal8Bit());
    qputenv("CALCMODULE_MODE", "");
    const auto runs = [&] { return testsupport::ReadFile(record.file("runs")).count("name "); };
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        bool menuCame = false;
        QTimer guard;
        QObject::connect(&guard, &QTimer::timeout, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                menuCame = true;
                popup->close();
            }
        });
        guard.start(10);
        f4();
        ProcessEvents();
        guard.stop();
        EXPECT_FALSE(menuCame);
        EXPECT_EQ(runs(), run);
    }
    qunsetenv("CALCMODULE_RECORD");
    removeModules();
    EXPECT_EQ(menuCaptions(f4), QStringList{"Ext-Druckmodul ist nicht installiert"});
}

// ---- text from other programs in the search box ----

// Text put into the search box by Ctrl+V, Shift+Insert, the box menu's "Einfügen" or a drag, then
// Enter as a user searches: the lines of a text become one search text, a copied cell loses its
// final line break; rows copied from a table (cells split by tabs) are refused with a message (a
// drag already while it is dragged, so a source that moves them keeps them), the box keeps its
// text and the search runs on that, never on the table's text.
TEST_F(PartsFinderTest, TableRowsPastedIntoTheSearchBoxAreRefused)
{
    OpenDemo(120, 2);
    LooseFinder f(articles.get());
    ASSERT_TRUE(f.Shown());
    TSuggestComboBox* box = f.finder.FindBox;
    articles->First();
    const QString before = articles->FieldByName("BZK")->AsString().section(' ', 0, 0);   // found
    enum class Way { CtrlV, ShiftInsert, Menu, Drop };
    struct Clip { QString text; QString taken; };   // taken empty: refused
    const Clip clips[] = {{"Sechskantschraube M8\tDEMO-1\t2,50\r\nHutmutter M6\tDEMO-2\t0,40\r\n", {}},
                          {"Sechskantschraube M8\tDEMO-1\n", {}},
                          {"Hutmutter\r\n", "Hutmutter"},
                          {"Sechskantschraube\r\nM8", "Sechskantschraube M8"}};
    const auto bubble = [] { return MessageBubble() ? MessageBubble()->Text() : QString(); };
    for (const Way way : {Way::CtrlV, Way::ShiftInsert, Way::Menu, Way::Drop})
        for (const Clip& clip : clips) {
            SCOPED_TRACE(std::to_string(int(way)) + " "
                         + QString(clip.text).replace('\t', "\\t").replace('\n', "\\n").replace('\r', "\\r").toStdString());
            f.Search(before);
            ASSERT_EQ(bubble(), "Artikel wurden gefunden.");
            box->setFocus();
            ProcessEvents();
            box->selectAll();
            HideMessageBubble();
            messages.clear();
            QApplication::clipboard()->setText(clip.text);
            if (way == Way::CtrlV) {
                KeyClick(box, Qt::Key_V, Qt::ControlModifier);
            } else if (way == Way::ShiftInsert) {
                KeyClick(box, Qt::Key_Insert, Qt::ShiftModifier);
            } else if (way == Way::Menu) {
                ASSERT_TRUE(ClickContextMenuItem(box, box->rect().center(), QStringLiteral("Einfügen")));
            } else {
                // refused while it is dragged: a source that moves its data keeps it
                Qt::DropAction dropped = Qt::IgnoreAction;
                const Qt::DropAction answered =
                    DragTextOver(box, box->rect().center(), clip.text, &dropped, Qt::MoveAction);
                EXPECT_EQ(answered == Qt::IgnoreAction, clip.taken.isEmpty());
                EXPECT_EQ(dropped == Qt::IgnoreAction, clip.taken.isEmpty());
            }
            if (clip.taken.isEmpty()) {
                if (way == Way::Drop) {
                    WaitTimersDue(1);
                    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
                } else {
                    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, kStateWaitMs));
                    ASSERT_EQ(messages.size(), 1) << messages.join('|').toStdString();
                    EXPECT_TRUE(messages[0].contains("nur eine Zeile Text")) << messages[0].toStdString();
                }
                EXPECT_EQ(box->text(), before);
                box->setFocus();
                KeyClick(box, Qt::Key_Return);
                ProcessEvents();
                EXPECT_EQ(bubble(), "Artikel wurden gefunden.");
                EXPECT_TRUE(f.finder.IsFiltered());
            } else {
                WaitTimersDue(1);
                EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
                EXPECT_EQ(box->text(), clip.taken);
            }
        }
}

// ---- keys ----

TEST_F(PartsFinderTest, KeysOfTheWindow)
{
    OpenDemo(120, 2);
    const QStringList plain = PlainArticles(3);
    EditSet([&](TFPartListController* e) {
        const int row = EmptyRow(e);
        const int rows = e->Grid()->RowCount();
        // Enter in the box searches; Esc on the filtered result shows all; Esc again closes, nothing taken
        bool closedByEsc = false;
        OpenFinder(e, row, "Bezeichnung1", QString(), [&](TPartsFinder* f) {
            f->FindBox->setFocus();
            TypeText(f->FindBox, "Schraube");
            EXPECT_TRUE(f->flfinder->isEnabled());
            KeyClick(f->FindBox, Qt::Key_Return);
            ProcessEvents();
            EXPECT_TRUE(f->IsFiltered());
            EXPECT_TRUE(f->isVisible());
            KeyClick(f->FindBox, Qt::Key_Escape);
            EXPECT_FALSE(f->IsFiltered());
            EXPECT_TRUE(f->isVisible());
            KeyClick(f->FindBox, Qt::Key_Escape);
            closedByEsc = !f->isVisible();
        });
        EXPECT_TRUE(closedByEsc);
        EXPECT_EQ(e->Grid()->RowCount(), rows);
        EXPECT_EQ(Cell(e, "Artikelnummer", row), "");

        // Esc where the cursor stands after a click into the box: it closes the window as from the
        // grid; a searched (filtered) result shows all articles first, and the next Esc closes.
        for (const char* searched : {"", "Schraube"}) {
            SCOPED_TRACE(searched);
            bool closed = false;
            OpenFinder(e, row, "Bezeichnung1", QString(), [&](TPartsFinder* f) {
                MouseClick(f->FindBox, f->FindBox->rect().center());
                ProcessEvents();
                QWidget* focused = QApplication::focusWidget();
                ASSERT_TRUE(focused == f->FindBox || f->FindBox->isAncestorOf(focused));
                if (*searched) {
                    TypeText(focused, QString::fromLatin1(searched));
                    KeyClick(focused, Qt::Key_Return);
                    ProcessEvents();
                    ASSERT_TRUE(f->IsFiltered());
                    KeyClick(QApplication::focusWidget(), Qt::Key_Escape);
                    ProcessEvents();
                    EXPECT_FALSE(f->IsFiltered());
                    ASSERT_TRUE(f->isVisible());
                }
                KeyClick(QApplication::focusWidget(), Qt::Key_Escape);
                ProcessEvents();
                closed = !f->isVisible();
            });
            EXPECT_TRUE(closed);
            EXPECT_EQ(e->Grid()->RowCount(), rows);
            EXPECT_EQ(Cell(e, "Artikelnummer", row), "");
        }

        // F7 toggles "M.", F9 "Scanner" and the box's empty text
        OpenFinder(e, row, "Bezeichnung1", QString(), [&](TPartsFinder* f) {
            const bool m = f->stockdirect->Checked();
            KeyClick(f->DBARTMAINEXARTF, Qt::Key_F7);
            EXPECT_NE(f->stockdirect->Checked(), m);
            KeyClick(f->DBARTMAINEXARTF, Qt::Key_F7);
            const bool s = f->scanner->Checked();
            KeyClick(f->DBARTMAINEXARTF, Qt::Key_F9);
            EXPECT_NE(f->scanner->Checked(), s);
            EXPECT_EQ(f->FindBox->EmptyText(), f->scanner->Checked() ? "Artikelnummer, EAN, Suchbegriff.."
                                                                     : "Suchbegriff eingeben/wählen");
            KeyClick(f->DBARTMAINEXARTF, Qt::Key_F9);
            EXPECT_EQ(f->scanner->Checked(), s);
        });

        // Enter in the grid takes the current article and closes
        bool closedByEnter = false;
        OpenFinder(e, row, "Bezeichnung1", QString(), [&](TPartsFinder* f) {
            ASSERT_TRUE(f->ArticleTable()->Locate("ARTN", plain[0]));
            f->DBARTMAINEXARTF->setFocus();
            KeyClick(f->DBARTMAINEXARTF, Qt::Key_Return);
            closedByEnter = !f->isVisible();
        });
        EXPECT_TRUE(closedByEnter);
        EXPECT_EQ(Cell(e, "Artikelnummer", row), plain[0]);

        // F8 takes without closing; a double click afterwards does nothing
        const int row2 = EmptyRow(e);
        bool openAfter = false;
        OpenFinder(e, row2, "Bezeichnung1", QString(), [&](TPartsFinder* f) {
            ASSERT_TRUE(f->ArticleTable()->Locate("ARTN", plain[1]));
            KeyClick(f->DBARTMAINEXARTF, Qt::Key_F8);
            EXPECT_FALSE(f->FirstPut);
            if (f->DBARTMAINEXARTF->OnDblClick)
                f->DBARTMAINEXARTF->OnDblClick(f->DBARTMAINEXARTF);
            openAfter = f->isVisible();
        });
        EXPECT_TRUE(openAfter);
        EXPECT_EQ(Cell(e, "Artikelnummer", row2), plain[1]);
    });
}

// One click on a column title (held 150 ms) sorts by that column and leaves the
// window working: the clicked row is the one F5 takes, and it alone.
TEST_F(PartsFinderTest, TitleClickSortsAndTheClickedRowIsTaken)
{
    OpenDemo(120, 2);
    EditSet([&](TFPartListController* e) {
        const int row = EmptyRow(e);
        const int rows = e->Grid()->RowCount();
        QString clicked, sortedThird, index;
        OpenFinder(e, row, "Bezeichnung1", QString(), [&](TPartsFinder* f) {
            TI_DBGrid* g = f->DBARTMAINEXARTF;
            QPoint title;
            for (int i = 0; i < g->Columns()->Count(); ++i)
                if (g->Columns()->Items(i)->FieldName() == "ARTN")
                    title = g->CellRect(i + g->IndicatorOffset(), 0).center();
            ASSERT_FALSE(title.isNull());
            PointerClick(g->viewport(), title, Qt::LeftButton, 150);
            EXPECT_EQ(g->CurrentDragState(), TI_CustomGrid::DragState::None);
            index = f->SearchIndexName;
            db::DataSet* t = f->ArticleTable();
            t->First();
            t->Next();
            t->Next();
            sortedThird = t->FieldByName("ARTN")->AsString();
            t->First();
            ProcessEvents();
            PointerClick(g->viewport(), g->CellRect(g->IndicatorOffset() + 1, g->TitleOffset() + 2).center());
            clicked = t->FieldByName("ARTN")->AsString();
            KeyClick(g, Qt::Key_F5);
        });
        EXPECT_EQ(index, "ARTN");
        EXPECT_EQ(clicked, sortedThird);
        EXPECT_EQ(e->Grid()->RowCount(), rows);
        EXPECT_EQ(Cell(e, "Artikelnummer", row), clicked);
    });
}

// ---- details ----

TEST_F(PartsFinderTest, DetailsShowTextsPictureAndPreview)
{
    OpenDemo(120, 2);
    // the demo's first article has a JPEG, the 26th a bitmap
    articles->First();
    const QString jpegArtn = articles->FieldByName("ARTN")->AsString();
    ASSERT_EQ(articles->FieldByName("GCLASS")->AsInteger(), 2);
    articles->MoveBy(25);
    const QString bmpArtn = articles->FieldByName("ARTN")->AsString();
    ASSERT_EQ(articles->FieldByName("GCLASS")->AsInteger(), 1);
    articles->Next();
    const QString noPictureArtn = articles->FieldByName("ARTN")->AsString();
    articles->Edit();
    articles->FieldByName("INTERN")->SetAsString("Notiz eins\r\nNotiz zwei");
    articles->Post();

    UserModeWriteBool("TFPartsFinder.PicturePreview", true);
    LooseFinder f(articles.get());
    f.Request("Bezeichnung1");
    f.finder.resize(700, 400);
    ShowOffscreen(&f.finder);
    ProcessEvents();
    db::DataSet* t = f.finder.ArticleTable();
    ASSERT_TRUE(t->Locate("ARTN", jpegArtn));
    EXPECT_EQ(f.finder.PicCont->Caption(), "");
    EXPECT_FALSE(f.finder.Partimage->pixmap().isNull());
    const int id = t->FieldByName("ID")->AsInteger();
    EXPECT_TRUE(f.finder.Preview->FileName().endsWith("/" + QString::number(id) + ".RVF"))
        << f.finder.Preview->FileName().toStdString();
    EXPECT_TRUE(f.finder.Preview->FileName().startsWith(GetPartsRootFolder(start.Connection->Path())))
        << f.finder.Preview->FileName().toStdString();
    EXPECT_EQ(f.finder.longtext->toPlainText(), t->FieldByName("MEM")->AsString().replace("\r\n", " "));
    ASSERT_TRUE(t->Locate("ARTN", bmpArtn));
    EXPECT_EQ(f.finder.PicCont->Caption(), "");
    EXPECT_FALSE(f.finder.Partimage->pixmap().isNull());
    ASSERT_TRUE(t->Locate("ARTN", noPictureArtn));
    EXPECT_EQ(f.finder.PicCont->Caption(), "Kein Bild");
    EXPECT_TRUE(f.finder.Partimage->pixmap().isNull());
    EXPECT_EQ(f.finder.Notes->toPlainText(), "Notiz eins\nNotiz zwei");

    // "Bildvorschau" off hides the picture and writes its key
    f.finder.MNU_PICTUREPREVIEW->OnClick(f.finder.MNU_PICTUREPREVIEW);
    EXPECT_FALSE(f.finder.PicCont->isVisible());
    EXPECT_FALSE(UserModeReadBool("TFPartsFinder.PicturePreview", true));
    f.finder.MNU_PICTUREPREVIEW->OnClick(f.finder.MNU_PICTUREPREVIEW);
    EXPECT_TRUE(f.finder.PicCont->isVisible());

    // search words: the memo's words with a hit are marked
    f.finder.FindBox->SetText("Schraube");
    EXPECT_EQ(f.finder.SearchWords, QStringList{"Schraube"});
    const auto runs = THighLigthMemo::Runs("Holzschraube 4x30\tverzinkt", f.finder.SearchWords);
    ASSERT_EQ(runs.size(), 5);
    EXPECT_EQ(runs[0], qMakePair(QString("Holzschraube"), true));
    EXPECT_EQ(runs[2], qMakePair(QString("4x30"), false));
    EXPECT_EQ(runs[3], qMakePair(QString(" "), false));
    SaveScreenshot(f.finder.grab().toImage(), "article-search-details");
}

// ---- taking ----

TEST_F(PartsFinderTest, LinkedArticlesAndTheirQuantities)
{
    OpenDemo(120, 2);
    const QStringList plain = PlainArticles(4);
    const qint32 main = IdOf(plain[0]), fixed = IdOf(plain[1]), unfixed = IdOf(plain[2]), empty = IdOf(plain[3]);
    testsupport::WriteFile(DataFolder() + "Partlinks/PLINK.TXT",
                           QString("%1=%2;%3;%4=2;3;=1;;\r\n%5=999999=1=\r\n")
                               .arg(main).arg(fixed).arg(unfixed).arg(empty).arg(fixed)
                               .toUtf8());
    EditSet([&](TFPartListController* e) {
        const int row = EmptyRow(e);
        answers << TMessageBoxAnswer{true, "4", {}};   // the main quantity
        OpenFinder(e, row, "Bezeichnung1", QString(), [&](TPartsFinder* f) {
            f->stockdirect->SetChecked(false);
            ASSERT_TRUE(f->ArticleTable()->Locate("ARTN", plain[0]));
            f->InsertSelected(false);
            EXPECT_FALSE(f->stockdirect->Checked());   // restored
        });
        EXPECT_EQ(Cell(e, "Artikelnummer", row), plain[0]);
        EXPECT_EQ(SafeStrToFloat(Cell(e, "Stueck", row)), 4);
        EXPECT_EQ(Cell(e, "Artikelnummer", row + 1), plain[1]);
        EXPECT_EQ(Cell(e, "Stueck", row + 1), "2");
        EXPECT_EQ(Cell(e, "Artikelnummer", row + 2), plain[2]);
        EXPECT_EQ(Cell(e, "Stueck", row + 2), "12");
        EXPECT_EQ(Cell(e, "Artikelnummer", row + 3), plain[3]);
        EXPECT_EQ(Cell(e, "Stueck", row + 3), "1");   // no link quantity: as the insert left it
        EXPECT_TRUE(messages.filter("verbundene Artikel wurden nicht gefunden").isEmpty());

        // a link to a missing article warns once; the question "Nein" drops the links
        messages.clear();
        const int row2 = EmptyRow(e);
        OpenFinder(e, row2, "Bezeichnung1", QString(), [&](TPartsFinder* f) {
            f->stockdirect->SetChecked(false);
            ASSERT_TRUE(f->ArticleTable()->Locate("ARTN", plain[1]));
            answers << TMessageBoxAnswer{true, "1", {}};
            f->InsertSelected(false);
        });
        EXPECT_EQ(messages.filter("Ein oder mehrere verbundene Artikel wurden nicht gefunden.").size(), 1);
        const int rows = e->Grid()->RowCount();
        UserModeWriteBool("PartsFinder.PARTLINKWARN.Checked", true);
        messages.clear();
        const int row3 = EmptyRow(e);
        OpenFinder(e, row3, "Bezeichnung1", QString(), [&](TPartsFinder* f) {
            ASSERT_TRUE(f->ArticleTable()->Locate("ARTN", plain[0]));
            answers << TMessageBoxAnswer{false, {}, {}};
            f->InsertSelected(false);
        });
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_EQ(messages[0], "<B>3 verbundene</B> Artikel zusätzlich einfügen?");
        EXPECT_EQ(e->Grid()->RowCount(), rows + 1);
        UserModeWriteBool("PartsFinder.PARTLINKWARN.Checked", false);
    });
}

TEST_F(PartsFinderTest, InsertModeFullStockAndMarks)
{
    OpenDemo(120, 2);
    const QStringList plain = PlainArticles(6);
    EditSet([&](TFPartListController* e) {
        TDataGridModel* g = e->Grid();
        // insert mode off: F8 three times appends at the end
        const int row = EmptyRow(e);
        OpenFinder(e, row, "Bezeichnung1", QString(), [&](TPartsFinder* f) {
            f->stockdirect->SetChecked(false);
            ASSERT_FALSE(f->MNU_INSERTMODE->Checked());
            for (int i = 0; i < 3; ++i) {
                ASSERT_TRUE(f->ArticleTable()->Locate("ARTN", plain[i]));
                KeyClick(f->DBARTMAINEXARTF, Qt::Key_F8);
            }
        });
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Cell(e, "Artikelnummer", row + i), plain[i]) << i;

        // insert mode on: each follows the current row
        UserModeWriteBool("TFPartsFinderBase.Put.InsertMode", true);
        const int first = 1;
        const QString after = Cell(e, "Artikelnummer", first + 1);
        OpenFinder(e, first, "Bezeichnung1", QString(), [&](TPartsFinder* f) {
            f->stockdirect->SetChecked(false);
            ASSERT_TRUE(f->MNU_INSERTMODE->Checked());
            f->FirstPut = false;   // later articles
            g->SetRow(first);
            for (int i = 3; i < 5; ++i) {
                ASSERT_TRUE(f->ArticleTable()->Locate("ARTN", plain[i]));
                KeyClick(f->DBARTMAINEXARTF, Qt::Key_F8);
            }
        });
        EXPECT_EQ(Cell(e, "Artikelnummer", first + 1), plain[3]);
        EXPECT_EQ(Cell(e, "Artikelnummer", first + 2), plain[4]);
        EXPECT_EQ(Cell(e, "Artikelnummer", first + 3), after);
        UserModeWriteBool("TFPartsFinderBase.Put.InsertMode", false);

        // the full stock
        UserModeWriteBool("PartsFinder.PutAutoFullStock.Used", true);
        UserModeWriteBool("PartsFinder.PutAutoFullStock.Checked", true);
        const int row2 = EmptyRow(e);
        double stock = -1;
        OpenFinder(e, row2, "Bezeichnung1", QString(), [&](TPartsFinder* f) {
            ASSERT_TRUE(f->MNU_FULLSTOCKPUT->Visible());
            ASSERT_TRUE(f->ArticleTable()->Locate("ARTN", plain[5]));
            stock = f->ArticleTable()->FieldByName("BST")->AsFloat();
            f->InsertSelected(false);
        });
        EXPECT_EQ(SafeStrToFloat(Cell(e, "Stueck", row2)), stock);
        UserModeWriteBool("PartsFinder.PutAutoFullStock.Used", false);

        // marks: three articles with the quantity asked each ("M.")
        const int row3 = EmptyRow(e);
        answers << TMessageBoxAnswer{true, "2", {}} << TMessageBoxAnswer{true, "3", {}}
                << TMessageBoxAnswer{true, "4", {}};
        OpenFinder(e, row3, "Bezeichnung1", QString(), [&](TPartsFinder* f) {
            f->stockdirect->SetChecked(true);
            for (int i = 0; i < 3; ++i) {
                ASSERT_TRUE(f->ArticleTable()->Locate("ARTN", plain[i]));
                f->DBARTMAINEXARTF->SelectedRows()->SetCurrentRowSelected(true);
            }
            f->Accept(1);
        });
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Cell(e, "Artikelnummer", row3 + i), plain[i]) << i;
            EXPECT_EQ(SafeStrToFloat(Cell(e, "Stueck", row3 + i)), 2 + i) << i;
        }
    });
}

TEST_F(PartsFinderTest, CalculationResultsAndNewArticleFromARow)
{
    OpenDemo(120, 2);
    const QStringList plain = PlainArticles(2);
    int edited = 0;
    TPartClass seen;
    EditArticleEntry() = [&](TPartClass& article, db::DataSet*, const QString& caption) {
        ++edited;
        seen = article;
        EXPECT_EQ(caption, "Artikel anlegen");
        return -1;
    };
    EditSet([&](TFPartListController* e) {
        const int row = EmptyRow(e);
        OpenFinder(e, row, "Bezeichnung1", QString(), [&](TPartsFinder* f) {
            f->stockdirect->SetChecked(false);
            auto* calc = qobject_cast<TCalcStringsA*>(f->CalcStrings);
            ASSERT_TRUE(calc);
            calc->Helper.clear();
            calc->InsertCalcResults();
            ASSERT_FALSE(messages.isEmpty());
            EXPECT_EQ(messages.last(), "<B>Keine Daten ermittelt.");
            messages.clear();
            calc->Helper = QStringList{plain[0] + ", 5", plain[1], "9999, 1"};
            answers << TMessageBoxAnswer{true, "7", {}};   // the quantity of the line without one
            calc->InsertCalcResults();
            EXPECT_EQ(f->ImportState, 0);
            EXPECT_FALSE(f->IsFiltered());
        });
        EXPECT_EQ(Cell(e, "Artikelnummer", row), plain[0]);
        EXPECT_EQ(SafeStrToFloat(Cell(e, "Stueck", row)), 5);
        EXPECT_EQ(Cell(e, "Artikelnummer", row + 1), plain[1]);
        EXPECT_EQ(SafeStrToFloat(Cell(e, "Stueck", row + 1)), 7);
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_TRUE(messages.last().startsWith("<b>2 Artikel gefunden.<br>Folgende Artikel wurden nicht gefunden:</b><br>1 9999"))
            << messages.last().toStdString();
        EXPECT_EQ(QApplication::clipboard()->text(), "1 9999");

        // a quantity with a decimal comma, after the number's comma or quoted as comma text
        for (const QString& line : {plain[0] + ",2,5", "\"" + plain[1] + "\",\"1,5\""}) {
            SCOPED_TRACE(line.toStdString());
            const int at = EmptyRow(e);
            OpenFinder(e, at, "Bezeichnung1", QString(), [&](TPartsFinder* f) {
                auto* calc = qobject_cast<TCalcStringsA*>(f->CalcStrings);
                calc->Helper = QStringList{line};
                calc->InsertCalcResults();
            });
            EXPECT_EQ(Cell(e, "Artikelnummer", at), line.startsWith('"') ? plain[1] : plain[0]);
            EXPECT_EQ(SafeStrToFloat(Cell(e, "Stueck", at)), line.startsWith('"') ? 1.5 : 2.5);
        }

        // junk: a line of 1 MB, names with HTML, a line without comma; the list is cut at 500 characters
        messages.clear();
        OpenFinder(e, EmptyRow(e), "Bezeichnung1", QString(), [&](TPartsFinder* f) {
            auto* calc = qobject_cast<TCalcStringsA*>(f->CalcStrings);
            calc->Helper = QStringList{"<b>fett</b>, 2", "ohne Komma", QString(1 << 20, 'x')};
            calc->InsertCalcResults();
        });
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_TRUE(messages.last().startsWith("<b>0 Artikel gefunden.")) << messages.last().left(200).toStdString();
        EXPECT_TRUE(messages.last().endsWith("<br><b>und mehr..")) << messages.last().right(100).toStdString();
        EXPECT_FALSE(messages.last().contains("<b>fett"));
        EXPECT_TRUE(messages.last().contains("2 &lt;b&gt;fett&lt;/b&gt;<br>ohne Komma<br>xxx")) << messages.last().left(300).toStdString();

        // a new article from a row of 119,00 gross at 19 %
        e->Pattern()->NetPrices = false;
        const int row2 = EmptyRow(e);
        e->Grid()->SetFieldCell("Bezeichnung1", row2, "Neuer Artikel");
        e->Grid()->SetFieldCell("Einzelbetrag", row2, "119,00");
        e->Grid()->SetFieldCell("Steuer", row2, "19");
        OpenFinder(e, row2, "Bezeichnung1", QString(), [&](TPartsFinder* f) {
            EXPECT_TRUE(f->flappend->isEnabled());
            f->flappend->Click();
        });
        e->Pattern()->NetPrices = true;
    });
    EXPECT_EQ(edited, 1);
    EXPECT_NEAR(seen.VKEU, 100, 0.001);
    EXPECT_EQ(seen.BZK, "Neuer Artikel");
    EXPECT_EQ(seen.EKEU, 0);
    EditArticleEntry() = nullptr;
}

// A new article made from a row takes the price the row shows to the cent: the net price of a
// gross row is stored with the four decimals of the currency, as the article editor stores a
// typed one, not as the float quotient.
TEST_F(PartsFinderTest, NewArticleFromARowStoresTheShownPriceExactly)
{
    OpenDemo(120, 2);
    EditArticleEntry() = [](TPartClass& article, db::DataSet* table, const QString&) {
        return EditArticle(false, &article, table, false, 0, {}, 0, 0);
    };
    struct Case { const char* number; const char* price; const char* tax; const char* stored; };
    const Case cases[] = {
        {"NEU-19", "100,00", "19", "84,0336"},
        {"NEU-7", "9,99", "7", "9,3364"},
        {"NEU-0", "12345678901,23", "0", "12345678901,23"},
    };
    QStringList editors;
    otherFormBody = [&](TForm* form) {
        auto* f = qobject_cast<TFArtAppend*>(form);
        if (!f)
            return;
        editors << f->windowTitle();
        QTRY_VERIFY(f->isVisible() && f->Fok->isEnabled());
        MouseClick(f->Fok, f->Fok->rect().center());   // "&Anlegen"
    };
    EditSet([&](TFPartListController* e) {
        e->Pattern()->NetPrices = false;
        for (const Case& c : cases) {
            const int row = EmptyRow(e);
            e->Grid()->SetFieldCell("Bezeichnung1", row, "Neuer Artikel");
            e->Grid()->SetFieldCell("Artikelnummer", row, c.number);
            e->Grid()->SetFieldCell("Einzelbetrag", row, c.price);
            e->Grid()->SetFieldCell("Steuer", row, c.tax);
            OpenFinder(e, row, "Bezeichnung1", QString(), [&](TPartsFinder* f) {
                ASSERT_TRUE(f->flappend->isEnabled());
                MouseClick(f->flappend, f->flappend->rect().center());
            });
        }
        e->Pattern()->NetPrices = true;
    });
    otherFormBody = nullptr;
    EditArticleEntry() = nullptr;
    EXPECT_EQ(editors.size(), int(std::size(cases))) << editors.join("|").toStdString();
    articles->Refresh();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        ASSERT_TRUE(articles->Locate("ARTN", c.number));
        EXPECT_EQ(TExactAmount::FromDouble(articles->FieldByName("VKEU")->AsFloat()).ToText().toStdString(), c.stored);
    }
}

// "Artikel anlegen" on a row that holds an article makes a new article for a line after it: it
// starts as a new article does, in the list's net prices with the first group's factor, so the
// purchase price typed is stored as typed, and the selling price as shown.
TEST_F(PartsFinderTest, NewArticleAfterARowWithAnArticleStartsInTheListsPrices)
{
    OpenDemo(120, 2);
    EditArticleEntry() = [](TPartClass& article, db::DataSet* table, const QString&) {
        return EditArticle(false, &article, table, false, 0, {}, 0, 0);
    };
    const QString factor = GetTorvelSettings().PriceGroups->GetCalcFactor(0).Factor;
    ASSERT_FALSE(factor.isEmpty());
    QString ekLabel, factorShown, netShown;
    otherFormBody = [&](TForm* form) {
        auto* f = qobject_cast<TFArtAppend*>(form);
        if (!f)
            return;
        QTRY_VERIFY(f->isVisible());
        f->activateWindow();
        (void)QTest::qWaitForWindowActive(f, kStateWaitMs);
        ekLabel = f->LabelEK->text();
        factorShown = f->s9->text();
        const std::pair<QLineEdit*, QString> typed[] = {
            {f->s3, "Nach der Zeile"}, {f->s5, "NEU-NACH"}, {f->s8, "10,00"}};
        for (const auto& [edit, text] : typed) {
            edit->setFocus();
            ProcessEvents();
            edit->selectAll();
            QTest::keyClicks(edit, text);
            KeyClick(edit, Qt::Key_Tab);
            ProcessEvents();
        }
        netShown = f->s10->text();
        QTRY_VERIFY(f->Fok->isEnabled());
        MouseClick(f->Fok, f->Fok->rect().center());   // "&Anlegen"
    };
    EditSet([&](TFPartListController* e) {
        ASSERT_TRUE(e->Pattern()->NetPrices);
        const int row = 1;
        ASSERT_GT(Cell(e, "ID_Artikel", row).toInt(), 0);
        const QString rowArticle = Cell(e, "Artikelnummer", row);
        OpenFinder(e, row, "Bezeichnung1", QString(), [&](TPartsFinder* f) {
            ASSERT_TRUE(f->flappend->isEnabled());
            MouseClick(f->flappend, f->flappend->rect().center());
        });
        EXPECT_EQ(Cell(e, "Artikelnummer", row), rowArticle);
        EXPECT_EQ(Cell(e, "Artikelnummer", row + 1), "NEU-NACH");
    });
    otherFormBody = nullptr;
    EditArticleEntry() = nullptr;
    EXPECT_EQ(ekLabel, "Einkauf/Netto");
    // the first group's factor, in the form the field shows
    EXPECT_EQ(EncodeFactor(factorShown), EncodeFactor(factor)) << factorShown.toStdString();
    articles->Refresh();
    ASSERT_TRUE(articles->Locate("ARTN", "NEU-NACH"));
    EXPECT_EQ(articles->FieldByName("BZK")->AsString(), "Nach der Zeile");
    EXPECT_DOUBLE_EQ(articles->FieldByName("EKEU")->AsFloat(), 10);
    EXPECT_DOUBLE_EQ(articles->FieldByName("VKEU")->AsFloat(), SafeStrToFloat(netShown));
}

// ---- direct insert (F3) ----

TEST_F(PartsFinderTest, DirectInsertByTheCellsText)
{
    OpenDemo(120, 2);
    articles->Append();
    articles->FieldByName("ARTN")->SetAsString("AB");
    articles->FieldByName("BZK")->SetAsString("Kurznummer");
    articles->FieldByName("VKEU")->SetAsFloat(3);
    articles->Post();
    articles->Append();
    articles->FieldByName("ARTN")->SetAsString("ZZ-1");
    articles->FieldByName("BZK")->SetAsString("Quetschverbinder");
    articles->FieldByName("VKEU")->SetAsFloat(4);
    articles->Post();
    EditSet([&](TFPartListController* e) {
        TDataGridModel* g = e->Grid();
        const int col = g->IndexOfFieldName(u"Bezeichnung1");
        const int row = EmptyRow(e);
        g->SetFieldCell("Bezeichnung1", row, "ab");
        g->FocusCell(col, row);
        e->DG->setFocus();
        KeyClick(e->DG, Qt::Key_F3);
        ProcessEvents();
        EXPECT_EQ(Cell(e, "Artikelnummer", row), "AB");
        EXPECT_EQ(Cell(e, "Stueck", row), "1");
        EXPECT_FALSE(e->PartsDataSet()->Filtered());

        // one full-text hit inserts
        const int row2 = EmptyRow(e);
        g->SetFieldCell("Bezeichnung1", row2, "Quetschverbinder");
        g->FocusCell(col, row2);
        KeyClick(e->DG, Qt::Key_F3);
        ProcessEvents();
        EXPECT_EQ(Cell(e, "Artikelnummer", row2), "ZZ-1");
        EXPECT_FALSE(e->PartsDataSet()->Filtered());

        // several hits: the search opens with the text
        const int row3 = EmptyRow(e);
        g->SetFieldCell("Bezeichnung1", row3, "Schraube");
        g->FocusCell(col, row3);
        QString opened;
        finderBody = [&](TPartsFinder* f) { opened = f->RequestText; };
        KeyClick(e->DG, Qt::Key_F3);
        for (int i = 0; i < 3000 && opened.isEmpty(); ++i)
            QTest::qWait(10);
        finderBody = nullptr;
        EXPECT_EQ(opened, "Schraube");
        EXPECT_EQ(Cell(e, "Artikelnummer", row3), "");
        EXPECT_FALSE(e->PartsDataSet()->Filtered());
    });
}

// ---- marks, drops and messages ----

TEST_F(PartsFinderTest, MarkAllAsksEveryHundredAndStopsAboveTwoThousand)
{
    OpenDemo(2600, 2);
    for (int i = 0; i < 40; ++i)
        answers << TMessageBoxAnswer{true, {}, {}};
    LooseFinder f(articles.get());
    f.Request("Bezeichnung1");
    f.finder.MarkAllClick();
    EXPECT_EQ(f.finder.DBARTMAINEXARTF->SelectedRows()->Count(), 2100);
    EXPECT_EQ(messages.size(), 20);
    EXPECT_EQ(messages.first(), "<b>Fortsetzen</b> mit markieren?<br>[100 bisher markiert]");
    // "Nein" stops at once
    messages.clear();
    answers.clear();
    answers << TMessageBoxAnswer{false, {}, {}};
    f.finder.MarkAllClick();
    EXPECT_EQ(f.finder.DBARTMAINEXARTF->SelectedRows()->Count(), 100);
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(PartsFinderTest, EditFunctionsAndRowDrops)
{
    OpenDemo(60, 2);
    LooseFinder f(articles.get());
    f.adapter.Restrictions = TPartsFinderCustomInterface::NoEditFunctions;
    f.Request("Bezeichnung1");
    f.finder.MNU_EDITPART->OnClick(f.finder.MNU_EDITPART);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], "Diese Funktion ist <b>hier nicht möglich</b>.");
    messages.clear();
    f.finder.Accept(6);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], "Diese Funktion ist <b>hier nicht möglich</b>.");

    // a row drop from another database; kind 3 goes to the clipboard's article
    messages.clear();
    f.finder.RowDropReceived(gdOtherDatabase, 0, 1);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], "Daten können nur zwischen <b>gleichen Datenbanken</b> getauscht werden.");
    const QStringList plain = PlainArticles(8);
    ASSERT_TRUE(articles->Locate("ARTN", plain[7]));
    f.finder.CopyArticleClick();
    EXPECT_EQ(PrepareGotoArticleItem(nullptr), IdOf(plain[7])) << GlobalDataIdent().toStdString();
    ASSERT_TRUE(articles->Locate("ARTN", plain[7]));
    CopyArticleToClipboard(*articles, 1);
    EXPECT_EQ(PrepareGotoArticleItem(nullptr), IdOf(plain[7])) << "direct";
    ASSERT_TRUE(articles->Locate("ARTN", plain[0]));
    f.finder.RowDropReceived(gdMoveToArticle, 0, 1);
    EXPECT_EQ(articles->FieldByName("ARTN")->AsString(), plain[7]);
}

// ---- drag out, drops and the lock ----

TEST_F(PartsFinderTest, RowDragCarriesTheArticleAndDropsTakeIt)
{
    OpenDemo(120, 2);
    const QStringList plain = PlainArticles(2);
    EditSet([&](TFPartListController* e) {
        const int row = EmptyRow(e);
        OpenFinder(e, row, "Bezeichnung1", QString(), [&](TPartsFinder* f) {
            QString dragged;
            TKVDragDropRecord record;
            f->OnExecuteDrag = [&](const QString& text, const TKVDragDropRecord& r) {
                dragged = text;
                record = r;
            };
            ASSERT_TRUE(f->ArticleTable()->Locate("ARTN", plain[0]));
            const QString bzk = f->ArticleTable()->FieldByName("BZK")->AsString();
            f->resize(700, 420);
            ProcessEvents();
            QWidget* vp = f->DBARTMAINEXARTF->viewport();
            const QRect cell = f->DBARTMAINEXARTF->GetCellRect(3, f->DBARTMAINEXARTF->Row());
            QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, cell.center());
            QTest::mouseMove(vp, cell.center() + QPoint(30, 0));
            QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, cell.center() + QPoint(30, 0));
            EXPECT_EQ(dragged, bzk);
            EXPECT_EQ(record.TypeName(), "TExDataGridLines");
            TExDataGridLines lines;
            const QByteArray content = record.Content();
            QByteArray stream = f->LastDragRecord;
            lines.LoadFromClipboard(GlobalDataIdent(), &stream);
            ASSERT_EQ(lines.Count(), 1);
            EXPECT_EQ(lines.Items(0).Bezeichnung1, bzk);
            EXPECT_EQ(lines.Items(0).ID_Artikel.toInt(), IdOf(plain[0]));
            EXPECT_FALSE(content.isEmpty());

            // dropped inside the window: refused; over the target grid: taken, the window stays
            bool proceed = true;
            f->DragDropped(f->mapToGlobal(f->rect().center()), proceed);
            EXPECT_FALSE(proceed);
            EXPECT_EQ(Cell(e, "Artikelnummer", row), "");
            e->DG->show();
            const QPoint overTarget = e->DG->mapToGlobal(e->DG->rect().center());
            if (!f->frameGeometry().contains(overTarget)) {
                f->DragDropped(overTarget, proceed);
                EXPECT_TRUE(proceed);
                EXPECT_EQ(Cell(e, "Artikelnummer", row), plain[0]);
                EXPECT_TRUE(f->isVisible());
            }
        });
    });
}

TEST_F(PartsFinderTest, ChangingALockedArticleShowsTheLockMessage)
{
    OpenDemo(60, 2);
    const QStringList plain = PlainArticles(1);
    const qint32 id = IdOf(plain[0]);
    int edited = 0;
    EditArticleEntry() = [&](TPartClass&, db::DataSet*, const QString&) {
        ++edited;
        return -1;
    };
    QProcess holder;
    holder.start(testsupport::HelperProgram("dbhelper"),
                 {"hold", folder.path(), "1", "ARTIKELMAIN", QString::number(id), "BZL", "x"});
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    while (!out.contains("LOCKED") && timer.elapsed() < 15000) {
        holder.waitForReadyRead(200);
        out += holder.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("LOCKED")) << out.constData();
    {
        LooseFinder f(articles.get());
        f.Request("Bezeichnung1");
        ASSERT_TRUE(articles->Locate("ARTN", plain[0]));
        const QString bzl = articles->FieldByName("BZL")->AsString();
        f.finder.EditArticleClick();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains("Der Zugriff auf die angegebenen Daten ist im Augenblick gesperrt."))
            << messages[0].toStdString();
        EXPECT_EQ(edited, 0);
        EXPECT_EQ(articles->State(), db::DataSetState::Browse);
        holder.write("\n");
        holder.waitForFinished(10000);
        articles->Refresh();
        // free again: the editor runs
        messages.clear();
        ASSERT_TRUE(articles->Locate("ARTN", plain[0]));
        f.finder.EditArticleClick();
        EXPECT_TRUE(messages.isEmpty());
        EXPECT_EQ(edited, 1);
        (void)bzl;
    }
    EditArticleEntry() = nullptr;
}

// "Artikel kopieren" that fails says what failed: here on an article table of an older suite
// that lacks a column the article's copy reads. The clipboard keeps what it held.
TEST_F(PartsFinderTest, CopyingAnArticleThatFailsSaysWhy)
{
    ASSERT_EQ(MakeDemoData(folder.path(), 60, 2), "");
    {
        db::DbConnection older;
        older.Open(folder.path(), 1);
        older.Exec("DROP INDEX \"ArtikelMain$Worker5\"");
        older.Exec("ALTER TABLE ArtikelMain DROP COLUMN Worker5");
    }
    ASSERT_TRUE(ConnectAndLoadSettings({"partlist", folder.path(), "1"}, start));
    db::SqlTable table(start.Connection.get(), "ArtikelMain", "ID");
    table.Open();
    LooseFinder f(&table);
    f.Request("Bezeichnung1");
    f.finder.resize(700, 420);
    ShowOffscreen(&f.finder);
    ASSERT_TRUE(f.finder.ArticleTable()->Locate("ARTN", "SET-00001"));
    QApplication::clipboard()->setText("vorher");
    ASSERT_NO_FATAL_FAILURE(ClickExtraItem(f.finder, "Artikel kopieren"));
    ASSERT_EQ(messages.size(), 1) << messages.join("|").toStdString();
    EXPECT_TRUE(messages[0].contains("Der Artikel konnte nicht kopiert werden.")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("Worker5", Qt::CaseInsensitive)) << messages[0].toStdString();
    EXPECT_EQ(QApplication::clipboard()->text(), "vorher");
}

// Demo articles in a throw-away PostgreSQL schema: the program's connection, its article table
// and a second connection that can send the server away.
struct RemoteArticles {
    testsupport::TestDatabase db{testsupport::DbBackend::PostgreSQL};
    TStartData data;
    std::unique_ptr<db::SqlTable> table;
    db::DbConnection other;

    void Make(int articles)
    {
        ASSERT_EQ(db.error(), "");
        QProcess demo;
        demo.start(QStringLiteral(TEST_BINARY_DIR) + "/tools/demodata",
                   {db.folder(), "--remote", "--articles", QString::number(articles), "--partlists", "2"});
        ASSERT_TRUE(demo.waitForFinished(120000) && demo.exitCode() == 0) << demo.readAllStandardError().constData();
        ASSERT_TRUE(ConnectAndLoadSettings({"partlist", db.folder(), db.serverTypesText()}, data));
        table = std::make_unique<db::SqlTable>(data.Connection.get(), "ArtikelMain", "ID");
        table->Open();
        db.open(other);
    }
};

// "Artikel ändern" while the server is away names the lost server, not a lock held elsewhere;
// once the server answers again the article is edited.
TEST_F(PartsFinderTest, ChangingAnArticleWhileTheServerIsAwayNamesTheServer)
{
    RemoteArticles remote;
    ASSERT_NO_FATAL_FAILURE(remote.Make(60));
    TStartData& data = remote.data;
    db::SqlTable& table = *remote.table;
    db::DbConnection& other = remote.other;
    int edited = 0;
    EditArticleEntry() = [&](TPartClass&, db::DataSet*, const QString&) {
        ++edited;
        return -1;
    };
    {
        LooseFinder f(&table);
        f.Request("Bezeichnung1");
        f.finder.resize(700, 420);
        ShowOffscreen(&f.finder);
        ASSERT_TRUE(f.finder.ArticleTable()->Locate("ARTN", "SET-00001"));
        {
            testsupport::ServerAway away(other, {data.Connection.get()});
            ASSERT_NO_FATAL_FAILURE(ClickExtraItem(f.finder, "Artikel ändern"));
            ASSERT_EQ(messages.size(), 1) << messages.join("|").toStdString();
            EXPECT_TRUE(messages[0].contains("Der Artikel kann nicht geändert werden.")) << messages[0].toStdString();
            EXPECT_TRUE(messages[0].contains("Datenbankserver")) << messages[0].toStdString();
            EXPECT_FALSE(messages[0].contains("gesperrt")) << messages[0].toStdString();
            EXPECT_EQ(edited, 0);
        }
        messages.clear();
        ASSERT_NO_FATAL_FAILURE(ClickExtraItem(f.finder, "Artikel ändern"));
        EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
        EXPECT_EQ(edited, 1);
    }
    EditArticleEntry() = nullptr;
    ReleasePartListAccess();
}

// The server goes away under the article search window. A search says once what failed, and
// the bubble says the search failed, not that it was cancelled; the window opened for a cell's
// text says once that it could not read the articles and keeps the text in the box. Once the
// server answers, the same search finds.
TEST_F(PartsFinderTest, SearchingWhileTheServerIsAwaySaysItOnce)
{
    RemoteArticles remote;
    ASSERT_NO_FATAL_FAILURE(remote.Make(120));
    TStartData& data = remote.data;
    db::SqlTable& table = *remote.table;
    db::DbConnection& other = remote.other;
    const QString failed = "Suche fehlgeschlagen: Datenbankserver nicht erreichbar.";
    const auto bubble = [] { return MessageBubble() && MessageBubble()->isVisible() ? MessageBubble()->Text() : QString(); };
    {
        LooseFinder f(&table);
        f.Request("Bezeichnung1");
        f.finder.resize(700, 420);
        ShowOffscreen(&f.finder);
        const auto search = [&](const QString& text) { f.Search(text); };
        search("Schraube");   // the list is filtered to the hits
        ASSERT_TRUE(f.finder.IsFiltered());
        ASSERT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
        {
            testsupport::ServerAway away(other, {data.Connection.get()});
            search("Mutter");
            ASSERT_EQ(messages.size(), 1) << messages.join("|").toStdString();
            EXPECT_TRUE(messages[0].contains("Die Suche konnte nicht ausgeführt werden.")) << messages[0].toStdString();
            EXPECT_TRUE(messages[0].contains("Der Datenbankserver ist nicht erreichbar")) << messages[0].toStdString();
            EXPECT_TRUE(bubble().startsWith(failed)) << bubble().toStdString();
            EXPECT_TRUE(f.finder.isVisible());
            EXPECT_TRUE(f.finder.FindBox->isEnabled());
        }
        messages.clear();
        search("Mutter");
        EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
        EXPECT_TRUE(bubble().endsWith("gefunden.")) << bubble().toStdString();
        EXPECT_TRUE(f.finder.IsFiltered());
    }
    {
        // asked for a cell's text while the server is away: one message, no window; once the
        // server answers the window opens on the text's hits
        LooseFinder f(&table);
        int shown = 0;
        bool filtered = false;
        SetModalFormHook([&](TForm* form) -> std::optional<int> {
            auto* finder = qobject_cast<TPartsFinder*>(form);
            if (!finder)
                return std::nullopt;
            ++shown;
            ShowOffscreen(finder);
            ProcessEvents();
            filtered = finder->IsFiltered();
            return mrCancel;
        });
        const QString request = TPartsFinderCustomInterface::BuildRequest(false, true, "Mutter", "Bezeichnung1",
                                                                         QPoint(20, 20), 1, -1);
        {
            testsupport::ServerAway away(other, {data.Connection.get()});
            messages.clear();
            f.adapter.ShowFinder(request);
            ProcessEvents();
            ASSERT_EQ(messages.size(), 1) << messages.join("|").toStdString();
            EXPECT_TRUE(messages[0].contains("Die Artikelsuche kann nicht geöffnet werden.")) << messages[0].toStdString();
            EXPECT_TRUE(messages[0].contains("Der Datenbankserver ist nicht erreichbar")) << messages[0].toStdString();
            EXPECT_EQ(shown, 0);
        }
        messages.clear();
        f.adapter.ShowFinder(request);
        EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
        EXPECT_EQ(shown, 1);
        EXPECT_TRUE(filtered);
        SetModalFormHook({});
    }
    ReleasePartListAccess();
}

// Marks the first two hits with Ctrl+click.
static void MarkTwoHits(LooseFinder& f)
{
    TI_DBGrid* grid = f.finder.DBARTMAINEXARTF;
    for (int row : {0, 1}) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          grid->CellRect(grid->IndicatorOffset() + 1, grid->TitleOffset() + row).center());
        ProcessEvents();
    }
    ASSERT_EQ(grid->SelectedRows()->Count(), 2);
}

// The server goes away while the hits of a search are shown and two of them are marked:
// "Artikel übernehmen" says once that the articles were not taken, and "Alle zeigen" says once
// that not all articles could be shown; the window stays with the hits and the marks. Once the
// server answers, "Alle zeigen" shows all articles.
TEST_F(PartsFinderTest, TakingOrShowingAllWhileTheServerIsAwaySaysItOnce)
{
    RemoteArticles remote;
    ASSERT_NO_FATAL_FAILURE(remote.Make(120));
    LooseFinder f(remote.table.get());
    f.Request("Bezeichnung1");
    f.finder.resize(700, 420);
    ShowOffscreen(&f.finder);
    f.Search("Schraube");
    ASSERT_TRUE(f.finder.IsFiltered());
    ASSERT_NO_FATAL_FAILURE(MarkTwoHits(f));
    messages.clear();
    {
        testsupport::ServerAway away(remote.other, {remote.data.Connection.get()});
        const struct {
            const char* name;
            QWidget* button;
            const char* message;
        } cases[] = {
            {"Artikel übernehmen", f.finder.FlatButton1, "Die Artikel wurden nicht übernommen."},
            {"Alle zeigen", f.finder.FlatButtonFilterOff, "Die Artikel konnten nicht alle gezeigt werden."},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            messages.clear();
            MouseClick(c.button, c.button->rect().center());
            ProcessEvents();
            ASSERT_EQ(messages.size(), 1) << messages.join("|").toStdString();
            EXPECT_TRUE(messages[0].contains(QString::fromUtf8(c.message))) << messages[0].toStdString();
            EXPECT_TRUE(messages[0].contains("Der Datenbankserver ist nicht erreichbar")) << messages[0].toStdString();
            EXPECT_TRUE(f.finder.isVisible());
            EXPECT_TRUE(f.finder.IsFiltered());
            EXPECT_EQ(f.finder.FindBox->Text(), "Schraube");
        }
    }
    messages.clear();
    MouseClick(f.finder.FlatButtonFilterOff, f.finder.FlatButtonFilterOff->rect().center());
    ProcessEvents();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    EXPECT_FALSE(f.finder.IsFiltered());
    ReleasePartListAccess();
}

// Closing the article search window after a search or a take failed for the lost server adds
// no message: the failed command said once what failed, and closing loses nothing.
TEST_F(PartsFinderTest, ClosingAfterAFailedCommandWhileTheServerIsAwaySaysNothingMore)
{
    const struct {
        const char* name;
        std::function<void(LooseFinder&)> fail;
    } cases[] = {
        {"Suche", [](LooseFinder& f) { f.Search("Mutter"); }},
        {"Artikel übernehmen",
         [](LooseFinder& f) { MouseClick(f.finder.FlatButton1, f.finder.FlatButton1->rect().center()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteArticles remote;
        ASSERT_NO_FATAL_FAILURE(remote.Make(120));
        db::SqlTable& table = *remote.table;
        {
            LooseFinder f(&table);
            f.Request("Bezeichnung1");
            f.finder.resize(700, 420);
            ShowOffscreen(&f.finder);
            f.Search("Schraube");
            ASSERT_TRUE(f.finder.IsFiltered());
            ASSERT_NO_FATAL_FAILURE(MarkTwoHits(f));  // taking them reads from the server
            ASSERT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
            testsupport::ServerAway away(remote.other, {remote.data.Connection.get()});
            c.fail(f);
            ProcessEvents();
            ASSERT_EQ(messages.size(), 1) << messages.join("|").toStdString();
            messages.clear();
            MouseClick(f.finder.fclose, f.finder.fclose->rect().center());
            ProcessEvents();
            EXPECT_FALSE(f.finder.isVisible());
            EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
        }
        EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
        messages.clear();
        ReleasePartListAccess();
    }
}

// The search box and the list are disabled while a search runs; afterwards the keys go to the
// search box, by Enter in it or by the search button clicked while the list had the focus, with
// hits and without.
TEST_F(PartsFinderTest, TheFocusComesBackAfterASearch)
{
    OpenDemo(120, 2);
    LooseFinder f(articles.get());
    f.Request("Bezeichnung1");
    ASSERT_TRUE(f.ShowActive());
    const auto focusIn = [](QWidget* w) {
        QWidget* f = QApplication::focusWidget();
        return f && (f == w || w->isAncestorOf(f));
    };
    const auto name = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none"; };
    for (const char* text : {"Kein Artikel dieser Art", "Schraube"}) {
        SCOPED_TRACE(text);
        f.Search(QString::fromUtf8(text));
        EXPECT_TRUE(focusIn(f.finder.FindBox)) << name();
    }
    TI_DBGrid* grid = f.finder.DBARTMAINEXARTF;
    for (const char* text : {"Kein Artikel dieser Art", "Mutter"}) {
        SCOPED_TRACE(text);
        f.finder.activateWindow();   // the result's bubble may have taken the activation
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f.finder, widgetkit::kStateWaitMs));
        f.finder.FindBox->SetText(QString::fromUtf8(text));   // as chosen from its history
        MouseClick(grid->viewport(), grid->CellRect(grid->IndicatorOffset() + 1, grid->TitleOffset()).center());
        ProcessEvents();
        ASSERT_TRUE(focusIn(grid)) << name();
        MouseClick(f.finder.flfinder, f.finder.flfinder->rect().center());
        ProcessEvents();
        EXPECT_TRUE(focusIn(f.finder.FindBox)) << name();
        EXPECT_TRUE(f.finder.FindBox->isEnabled() && grid->isEnabled());
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
}

// Esc in the search box's open suggestion list closes only the list: the typed word stays and
// the window stays open; the next Esc is the window's. Enter in the open list searches.
TEST_F(PartsFinderTest, EscInTheOpenSuggestionListClosesOnlyTheList)
{
    OpenDemo(120, 2);
    LooseFinder f(articles.get());
    f.Request("Bezeichnung1");
    ASSERT_TRUE(f.ShowActive());
    TSuggestComboBox* box = f.finder.FindBox;
    const auto key = [](Qt::Key k) {
        KeyClick(QApplication::focusWidget(), k);
        ProcessEvents();
    };
    MouseClick(box, box->rect().center());
    ProcessEvents();
    TypeText(QApplication::focusWidget(), "Schr");
    ASSERT_TRUE(box->Dropped());
    key(Qt::Key_Escape);
    EXPECT_TRUE(f.finder.isVisible());
    EXPECT_FALSE(box->Dropped());
    EXPECT_EQ(box->text(), "Schr");
    EXPECT_EQ(QApplication::focusWidget(), box);
    // typed on, the list opens again; Enter there searches the word
    TypeText(QApplication::focusWidget(), "aube");
    ASSERT_TRUE(box->Dropped());
    key(Qt::Key_Return);
    EXPECT_FALSE(box->Dropped());
    EXPECT_EQ(box->text(), "Schraube");
    EXPECT_TRUE(f.finder.IsFiltered());
    // Esc with the list closed: all articles again, then the window closes
    key(Qt::Key_Escape);
    EXPECT_FALSE(f.finder.IsFiltered());
    EXPECT_TRUE(f.finder.isVisible());
    key(Qt::Key_Escape);
    EXPECT_FALSE(f.finder.isVisible());
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
}

// "Artikel anlegen" from the search: Esc in the new article's editor closes only the editor.
// Without a question when nothing waits to be saved; at the question Esc goes back to the editor
// and "Nein" closes it. The search stays with its word, its filter and its row, and its own Esc
// then acts there. "Ja" makes the article, which goes into the row, and the search closes.
TEST_F(PartsFinderTest, EscInTheNewArticleEditorClosesOnlyTheEditor)
{
    OpenDemo(120, 2);
    RegisterLongTextEditors();
    EditArticleEntry() = [](TPartClass& article, db::DataSet* table, const QString&) {
        return EditArticle(false, &article, table, false, 0, {}, 0, 0);
    };
    using Key = std::pair<Qt::Key, Qt::KeyboardModifiers>;
    const Key esc{Qt::Key_Escape, Qt::NoModifier}, no{Qt::Key_N, Qt::AltModifier}, yes{Qt::Key_J, Qt::AltModifier};
    const struct Case {
        const char* what;
        const char* typedName;   // typed into the name before Esc
        bool longText;           // a long text written and saved before Esc
        int escapes;             // Esc pressed in the editor
        QList<Key> answers;      // the keys pressed in the questions, in turn
        bool made;
    } cases[] = {
        {"untouched", nullptr, false, 1, {}, false},
        {"a typed name", "Anderer Name", false, 1, {}, false},
        {"a changed long text: Esc at the question, then Nein", nullptr, true, 2, {esc, no}, false},
        {"a changed long text: Ja", nullptr, true, 1, {yes}, true},
    };
    QStringList boxes;
    QList<Key> keys;
    SetMessageBoxHook([&](const TMessageBoxRequest& r) {
        boxes << r.text;
        if (keys.isEmpty()) {
            ADD_FAILURE() << "a box not expected: " << r.text.toStdString();
            return TMessageBoxAnswer{};
        }
        const auto [key, modifiers] = keys.takeFirst();
        KeyIntoNextModal(key, modifiers);
        return RunMessageBoxForm(r);
    });
    int n = 0;
    EditSet([&](TFPartListController* e) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            boxes.clear();
            keys = c.answers;
            const QString number = QStringLiteral("NEU-ESC-%1").arg(++n);
            const int row = EmptyRow(e);
            e->Grid()->SetFieldCell("Bezeichnung1", row, "Neuer Artikel");
            e->Grid()->SetFieldCell("Artikelnummer", row, number);
            bool editorShown = false;
            bool bothOpenBetween = true;   // after each Esc but the last: the editor and the search
            bool searchActiveAfter = false;
            TPartsFinder* search = nullptr;
            otherFormBody = [&](TForm* form) {
                if (auto* text = qobject_cast<TDefaultLongTextEditor*>(form)) {
                    QTest::keyClick(text->RV, Qt::Key_A, Qt::ControlModifier);
                    TypeText(text->RV, "Langtext");
                    MouseClick(text->FOK, QPoint(10, 10));
                    ProcessEvents();
                    if (text->isVisible())
                        text->done(mrCancel);
                    return;
                }
                auto* editor = qobject_cast<TFArtAppend*>(form);
                if (!editor)
                    return;
                editorShown = QTest::qWaitForWindowActive(editor, kStateWaitMs);
                EXPECT_EQ(editor->windowTitle(), "Artikel anlegen");
                if (c.typedName) {
                    MouseClick(editor->s3, editor->s3->rect().center());
                    QTest::keyClick(editor->s3, Qt::Key_A, Qt::ControlModifier);
                    TypeText(editor->s3, QString::fromUtf8(c.typedName));
                }
                if (c.longText) {
                    MouseClick(editor->FPartL2, QPoint(10, 10));
                    ProcessEvents();
                    EXPECT_TRUE(QTest::qWaitForWindowActive(editor, kStateWaitMs));
                }
                for (int i = 0; i < c.escapes; ++i) {
                    QWidget* focused = QApplication::focusWidget();
                    KeyClick(focused && editor->isAncestorOf(focused) ? focused : editor, Qt::Key_Escape);
                    ProcessEvents();
                    if (i + 1 < c.escapes)
                        bothOpenBetween = bothOpenBetween && editor->isVisible() && search && search->isVisible();
                }
                if (editor->isVisible()) {
                    ADD_FAILURE() << "the editor stayed open";
                    editor->done(mrCancel);
                }
            };
            OpenFinder(e, row, "Bezeichnung1", QString(), [&](TPartsFinder* f) {
                search = f;
                ASSERT_TRUE(QTest::qWaitForWindowActive(f, kStateWaitMs));
                MouseClick(f->FindBox, f->FindBox->rect().center());
                TypeText(QApplication::focusWidget(), "Schraube");
                KeyClick(QApplication::focusWidget(), Qt::Key_Return);
                ProcessEvents();
                ASSERT_TRUE(f->IsFiltered());
                TI_DBGrid* grid = f->DBARTMAINEXARTF;
                MouseClick(grid->viewport(),
                           grid->CellRect(grid->IndicatorOffset() + 1, grid->TitleOffset() + 1).center());
                ProcessEvents();
                const int picked = f->ArticleTable()->FieldByName("ID")->AsInteger();
                ASSERT_TRUE(f->flappend->isEnabled());
                MouseClick(f->flappend, f->flappend->rect().center());
                ProcessEvents();
                if (c.made) {
                    EXPECT_FALSE(f->isVisible());
                    return;
                }
                ASSERT_TRUE(f->isVisible());
                searchActiveAfter = QTest::qWaitForWindowActive(f, kStateWaitMs);
                EXPECT_EQ(f->FindBox->text(), "Schraube");
                EXPECT_TRUE(f->IsFiltered());
                EXPECT_EQ(f->ArticleTable()->FieldByName("ID")->AsInteger(), picked);
                // the search's own Esc: all articles again, then it closes
                KeyClick(QApplication::focusWidget(), Qt::Key_Escape);
                ProcessEvents();
                EXPECT_FALSE(f->IsFiltered());
                ASSERT_TRUE(f->isVisible());
                KeyClick(QApplication::focusWidget(), Qt::Key_Escape);
                ProcessEvents();
                EXPECT_FALSE(f->isVisible());
            });
            otherFormBody = nullptr;
            EXPECT_TRUE(editorShown);
            EXPECT_TRUE(bothOpenBetween);
            EXPECT_TRUE(keys.isEmpty());
            EXPECT_EQ(boxes.size(), c.answers.size()) << boxes.join(u'|').toStdString();
            for (const QString& box : boxes)
                EXPECT_TRUE(box.startsWith("Der Langtext wurde geändert.")) << box.toStdString();
            if (!c.made)
                EXPECT_TRUE(searchActiveAfter);
            articles->Refresh();
            EXPECT_EQ(articles->Locate("ARTN", number), c.made);
            EXPECT_EQ(Cell(e, "ID_Artikel", row).isEmpty(), !c.made);
            EXPECT_TRUE(e->isVisible());
        }
    });
    EditArticleEntry() = nullptr;
}

// ---- end to end ----

TEST_F(PartsFinderTest, EndToEndFromTheLookupButtonIntoAStoredList)
{
    OpenDemo(2000, 4);
    EditArticleEntry() = nullptr;
    const QStringList plain = PlainArticles(1);
    ASSERT_TRUE(articles->Locate("ARTN", plain[0]));
    TPartClass article;
    LoadPartFromDataSet(article, *articles, false, true);
    QStringList taken;
    QList<double> prices;
    const auto body = [&](TFPartListController* e) {
        TDataGridModel* g = e->Grid();
        const int row = 1;
        const int col = g->IndexOfFieldName(u"Bezeichnung1");
        g->SetFieldCell("Bezeichnung1", row, "Schraube");
        g->FocusCell(col, row);
        answers << TMessageBoxAnswer{true, "2", {}} << TMessageBoxAnswer{true, "3", {}}
                << TMessageBoxAnswer{true, "4", {}};
        finderBody = [&](TPartsFinder* f) {
            f->resize(760, 460);
            ProcessEvents();
            EXPECT_TRUE(f->IsFiltered());
            EXPECT_EQ(f->FindBox->Text(), "Schraube");
            db::DataSet* t = f->ArticleTable();
            // a row with a picture first, for the screenshot
            for (t->First(); !t->Eof(); t->Next())
                if (t->FieldByName("GCLASS")->AsInteger() > 0)
                    break;
            ProcessEvents();
            SaveScreenshot(f->grab().toImage(), "article-search");
            QWidget* vp = f->DBARTMAINEXARTF->viewport();
            const int top = f->DBARTMAINEXARTF->TitleOffset();
            const auto rowCenter = [&](int i) { return f->DBARTMAINEXARTF->GetCellRect(4, top + i).center(); };
            t->First();
            ProcessEvents();
            QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, rowCenter(0));
            QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, rowCenter(1));
            QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, rowCenter(2));
            ProcessEvents();
            EXPECT_EQ(f->DBARTMAINEXARTF->SelectedRows()->Count(), 3);
            for (int i = 0; i < f->DBARTMAINEXARTF->SelectedRows()->Count(); ++i) {
                t->GotoBookmark(f->DBARTMAINEXARTF->SelectedRows()->Items(i));
                taken << t->FieldByName("ARTN")->AsString();
                prices << t->FieldByName("VKEU")->AsFloat();
            }
            f->stockdirect->SetChecked(false);
            KeyClick(f->DBARTMAINEXARTF, Qt::Key_F7);
            EXPECT_TRUE(f->stockdirect->Checked());
            KeyClick(f->DBARTMAINEXARTF, Qt::Key_F5);
        };
        e->DG->ShowExternalEditor();
        for (int i = 0; i < 3000 && taken.isEmpty(); ++i)
            QTest::qWait(10);
        ProcessEvents();
        finderBody = nullptr;
        ASSERT_EQ(taken.size(), 3);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(Cell(e, "Artikelnummer", row + i), taken[i]);
            EXPECT_EQ(SafeStrToFloat(Cell(e, "Stueck", row + i)), 2 + i);
            EXPECT_NEAR(SafeStrToFloat(Cell(e, "Einzelbetrag", row + i)), prices[i], 0.005);
            EXPECT_NEAR(SafeStrToFloat(Cell(e, "SummeBetrag", row + i)), (2 + i) * prices[i], 0.011);
        }
        SaveScreenshot(e->grab().toImage(), "article-search-taken");
        e->fokClick();
    };
    bool ran = false;
    const auto run = [&](const std::function<void(TFPartListController*)>& b) {
        SetModalFormHook([&](TForm* form) -> std::optional<int> {
            if (auto* finder = qobject_cast<TPartsFinder*>(form)) {
                QTimer::singleShot(0, finder, [this, finder] {
                    ProcessEvents();
                    if (finderBody)
                        finderBody(finder);
                    if (finder->isVisible())
                        finder->Accept(2);
                });
                return std::nullopt;
            }
            auto* editor = qobject_cast<TFPartListController*>(form);
            if (!editor)
                return std::nullopt;
            QTimer::singleShot(0, editor, [&, editor] {
                ran = WaitStarted(editor);
                b(editor);
                if (editor->isVisible())
                    editor->SetModalResult(mrCancel);
            });
            return std::nullopt;
        });
        EditArticlePartList(articles.get(), start.Connection.get(), &article);
        SetModalFormHook({});
    };
    run(body);
    ASSERT_TRUE(ran);
    EXPECT_TRUE(messages.filter("nicht mehr vorhanden").isEmpty()) << messages.join("|").toStdString();
    ASSERT_EQ(taken.size(), 3);
    double total = 0;
    for (int i = 0; i < 3; ++i)
        total += (2 + i) * prices[i];
    // reopened: the three lines and the total
    ran = false;
    run([&](TFPartListController* e) {
        ASSERT_GE(e->Grid()->RowCount(), 4);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Cell(e, "Artikelnummer", 1 + i), taken[i]);
        EXPECT_NEAR(double(e->ListTotal()), total, 0.02);
    });
    EXPECT_TRUE(ran);
    // the histories
    QString his;
    ReadTextFile(DataFolder() + "partshis/his001.txt", his);
    for (const QString& artn : taken)
        EXPECT_TRUE(his.contains(artn)) << his.toStdString();
    const QString suggest = QString::fromUtf8(testsupport::ReadFile(testsupport::ProgramFolder() + "/SuggestFind/SFH3.TXT"));
    ASSERT_TRUE(articles->Locate("ARTN", taken[0]));
    EXPECT_TRUE(suggest.contains(articles->FieldByName("BZK")->AsString())) << suggest.toStdString();
}

TEST(PartsFinderScan, EscDuringAScanCancelsIt)
{
    testsupport::TempFolder dir;
    db::DbConnection conn;
    conn.Open(dir.path());
    db::TableDef def = suitetables::ArtikelMainDef();
    def.indexes.erase(std::remove_if(def.indexes.begin(), def.indexes.end(),
                                     [](const db::IndexDef& ix) { return ix.has(db::ixFullText); }),
                      def.indexes.end());
    conn.CreateTable(def);
    db::SqlTable table(&conn, def.name);
    table.Open();
    conn.RunInTransaction([&] {
        for (int i = 0; i < 20000; ++i) {
            table.Append();
            table.FieldByName("ARTN")->SetAsString(QString("N-%1").arg(i));
            table.FieldByName("BZK")->SetAsString("Blech");
            table.Post();
        }
    });
    RegisterPartsFinder();
    LooseFinder f(&table);
    f.Request("Bezeichnung1");
    ShowOffscreen(&f.finder);
    f.finder.FindBox->SetText("qqzzxx");
    bool sent = false;
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!f.finder.Searching() || sent)
            return;
        sent = true;
        QTest::keyClick(&f.finder, Qt::Key_Escape);
    });
    probe.start();
    f.finder.SearchClick();
    probe.stop();
    ASSERT_TRUE(sent);
    EXPECT_EQ(MessageBubble() ? MessageBubble()->Text() : QString(), "Suche abgebrochen.");
    EXPECT_TRUE(f.finder.isVisible());
    EXPECT_FALSE(table.Filtered());
}

TEST_F(PartsFinderTest, ASpecialPriceSkipsTheTierQuestion)
{
    OpenDemo(120, 2);
    const QString tierArtn = TierArticle();
    ASSERT_FALSE(tierArtn.isEmpty());
    EditSet([&](TFPartListController* e) {
        for (const long double special : {0.0L, 5.0L}) {
            SCOPED_TRACE(double(special));
            messages.clear();
            const int row = EmptyRow(e);
            OpenFinder(e, row, "Bezeichnung1", QString(), [&](TPartsFinder* f) {
                f->stockdirect->SetChecked(false);
                f->Adapter->OnSpecialPrice = [special](db::DataSet*) { return special; };
                ASSERT_TRUE(f->ArticleTable()->Locate("ARTN", tierArtn));
                f->InsertSelected(false);
                f->Adapter->OnSpecialPrice = nullptr;
            });
            EXPECT_EQ(Cell(e, "Artikelnummer", row), tierArtn);
            EXPECT_EQ(messages.filter("Staffelpreis vorhanden").size(), special > 0 ? 0 : 1);
        }
    });
}

// F5 on an article with price tiers asks "Staffelpreis vorhanden … Geben Sie eine Menge ein:"; the
// answer is taken as a number cell takes it (thousands points too, never read as 1,0), and what a
// cell refuses is named as such, never as tiers that could not be read: the quantity the question
// offered (1) stands.
TEST_F(PartsFinderTest, TheTierQuestionTakesWhatANumberCellTakes)
{
    OpenDemo(120, 2);
    const QString tierArtn = TierArticle();
    ASSERT_FALSE(tierArtn.isEmpty());
    const struct Case {
        QString answer;
        const char* quantity;
        const char* said;   // the message, none when taken
    } cases[] = {
        {QStringLiteral("1.000"), "1000", nullptr},
        {QStringLiteral("1.500"), "1500", nullptr},
        {QStringLiteral("2,5"), "2,5", nullptr},
        {QStringLiteral("1e40"), "1", "„1e40“ ist keine gültige Zahl"},
        {QStringLiteral("12x"), "1", "„12x“ ist keine gültige Zahl"},
        {QString(40, u'9'), "1", "liegt außerhalb des Bereichs, den die Zelle aufnimmt"},
    };
    EditSet([&](TFPartListController* e) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.answer.toStdString());
            const int row = EmptyRow(e);
            messages.clear();
            answers = {{true, c.answer, {}}};
            OpenFinder(e, row, "Bezeichnung1", QString(), [&](TPartsFinder* f) {
                f->stockdirect->SetChecked(false);
                ASSERT_TRUE(f->ArticleTable()->Locate("ARTN", tierArtn));
                ProcessEvents();
                KeyClick(f->DBARTMAINEXARTF, Qt::Key_F5);
            });
            EXPECT_EQ(Cell(e, "Artikelnummer", row), tierArtn);
            ASSERT_EQ(messages.filter("Staffelpreis vorhanden").size(), 1) << messages.join("|").toStdString();
            EXPECT_EQ(Cell(e, "Stueck", row), QString::fromUtf8(c.quantity));
            EXPECT_TRUE(messages.filter("konnten nicht gelesen werden").isEmpty()) << messages.join("|").toStdString();
            if (c.said)
                EXPECT_EQ(messages.filter(HtmlEscape(QString::fromUtf8(c.said))).size(), 1) << messages.join("|").toStdString();
            else
                EXPECT_EQ(messages.size(), 1) << messages.join("|").toStdString();
        }
    });
}

// A calculation module's line for an article with price tiers: the tier question offers the
// module's quantity (not 1), and without the question (switched off by the user) the line gets
// the module's quantity all the same.
TEST_F(PartsFinderTest, AModulesQuantityIsTheOneTheTierQuestionOffers)
{
    OpenDemo(120, 2);
    const QString tierArtn = TierArticle();
    ASSERT_FALSE(tierArtn.isEmpty());
    EditSet([&](TFPartListController* e) {
        for (const bool asked : {true, false}) {
            SCOPED_TRACE(asked);
            SetNoStepPriceStockInput(!asked);
            requests.clear();
            const int row = EmptyRow(e);
            OpenFinder(e, row, "Bezeichnung1", QString(), [&](TPartsFinder* f) {
                f->stockdirect->SetChecked(false);
                auto* calc = qobject_cast<TCalcStringsA*>(f->CalcStrings);
                ASSERT_TRUE(calc);
                calc->Helper = QStringList{tierArtn + ", 5"};
                calc->InsertCalcResults();
            });
            EXPECT_EQ(Cell(e, "Artikelnummer", row), tierArtn);
            EXPECT_EQ(SafeStrToFloat(Cell(e, "Stueck", row)), 5);
            QList<TMessageBoxRequest> tierQuestions;
            for (const TMessageBoxRequest& r : std::as_const(requests))
                if (r.text.contains("Staffelpreis vorhanden"))
                    tierQuestions << r;
            ASSERT_EQ(tierQuestions.size(), asked ? 1 : 0);
            if (asked)
                EXPECT_EQ(SafeStrToFloat(tierQuestions[0].defaultText), 5) << tierQuestions[0].defaultText.toStdString();
        }
    });
    SetNoStepPriceStockInput(false);
}

namespace {

// The article numbers of the rows the search grid shows, in order; "(leer)" for a row that
// shows no article.
QStringList ShownNumbers(TPartsFinder& finder)
{
    QStringList shown;
    db::DataLink* link = finder.DBARTMAINEXARTF->DataLink();
    db::DataSet* t = finder.ArticleTable();
    for (int row = 0; row < link->RecordCount(); ++row) {
        db::ActiveRecordScope scope(link, row);
        const QString artn = t->FieldByName("ARTN")->AsString();
        shown << (artn.isEmpty() && t->FieldByName("BZK")->AsString().isEmpty() ? QStringLiteral("(leer)") : artn);
    }
    return shown;
}

} // namespace

// The article being changed by "Extra -> Artikel ändern" drops out of the search: its number
// cleared and stored (found by a scan of the number or by the full-text filter), or deleted at
// another workstation meanwhile. The search shows no row for it, no empty one in its place, and the
// cursor stands on a row still found; searching again shows the same. "Artikel ändern" on a row
// whose article another workstation deleted says so and edits no other article.
TEST_F(PartsFinderTest, AnArticleThatDropsOutOfTheSearchLeavesNoRow)
{
    OpenDemo(80, 2);
    EditArticleEntry() = [](TPartClass& article, db::DataSet* table, const QString& caption) {
        const int type = caption == QLatin1String("Artikel bearbeiten") ? 2 : 0;
        return EditArticle(false, &article, table, false, 0, {}, type == 2 ? 1 : 0, type);
    };
    const QStringList plain = PlainArticles(6);
    ASSERT_EQ(plain.size(), 6);
    const QStringList numbers = {"QXZ-1", "QXZ-2", "QXZ-3", "QXZ-4", "QXZ-5", "QXZ-6"};
    ChangeArticles(plain, [&](int i) { articles->FieldByName("ARTN")->SetAsString(numbers[i]); });
    // deletes the article from a second session, as another workstation does
    const auto deleteElsewhere = [&](const QString& artn) {
        db::DbConnection other;
        other.Open(folder.path(), db::stLocal);
        db::Query(other, "DELETE FROM ArtikelMain WHERE ARTN = ?").Bind(artn).Exec();
    };
    enum class Way { NumberCleared, DeletedWhileEdited, DeletedBefore };
    const struct Case {
        Way way;
        const char* search;   // two letters are scanned for, three go to the full-text filter
    } cases[] = {{Way::NumberCleared, "QX"}, {Way::NumberCleared, "QXZ"},
                 {Way::DeletedWhileEdited, "QX"}, {Way::DeletedBefore, "QX"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1 %2").arg(int(c.way)).arg(c.search).toStdString());
        const Way way = c.way;
        LooseFinder f(articles.get());
        f.Request("Bezeichnung1");
        ASSERT_TRUE(f.ShowActive());
        f.Search(c.search);
        QStringList found = ShownNumbers(f.finder);
        found.sort();
        ASSERT_GE(found.size(), 2) << found.join(",").toStdString();
        const QString target = found[1];
        ASSERT_TRUE(f.finder.ArticleTable()->Locate("ARTN", target));
        const qint32 targetId = f.finder.ArticleTable()->FieldByName("ID")->AsInteger();
        ProcessEvents();
        if (way == Way::DeletedBefore)
            deleteElsewhere(target);
        int edited = 0;
        SetModalFormHook([&](TForm* form) -> std::optional<int> {
            auto* editor = qobject_cast<TFArtAppend*>(form);
            if (!editor)
                return std::nullopt;
            ++edited;
            QTimer::singleShot(0, editor, [&, editor] {
                EXPECT_EQ(editor->s5->text(), target);
                if (way == Way::NumberCleared) {
                    MouseClick(editor->s5, QPoint(5, editor->s5->height() / 2));
                    KeyClick(editor->s5, Qt::Key_A, Qt::ControlModifier);
                    KeyClick(editor->s5, Qt::Key_Delete);
                    KeyClick(editor->s5, Qt::Key_Tab);
                } else {
                    deleteElsewhere(target);
                }
                MouseClick(editor->Fok, editor->Fok->rect().center());
                ProcessEvents();
                if (editor->isVisible())
                    editor->done(mrCancel);
            });
            return std::nullopt;
        });
        messages.clear();
        answers = {TMessageBoxAnswer{true, {}, {}}};   // should the editor ask about the empty number: "Ja"
        ClickExtraItem(f.finder, "Artikel ändern");
        SetModalFormHook({});
        answers.clear();
        ProcessEvents();
        for (const bool again : {false, true}) {
            SCOPED_TRACE(again ? "searched again" : "after the edit");
            if (again)
                f.Search(c.search);
            const QStringList shown = ShownNumbers(f.finder);
            EXPECT_FALSE(shown.contains("(leer)")) << shown.join(",").toStdString();
            EXPECT_FALSE(shown.contains("")) << shown.join(",").toStdString();
            EXPECT_FALSE(shown.contains(target)) << shown.join(",").toStdString();
            EXPECT_EQ(shown.size(), found.size() - 1) << shown.join(",").toStdString();
            const QString at = f.finder.ArticleTable()->FieldByName("ARTN")->AsString();
            EXPECT_TRUE(shown.contains(at)) << at.toStdString();
        }
        if (way == Way::NumberCleared) {
            // the article itself is kept, without its number; the others keep theirs
            EXPECT_EQ(edited, 1);
            db::SqlTable check(articles->Connection(), "ArtikelMain");
            check.Open();
            ASSERT_TRUE(check.Locate("ID", targetId));
            EXPECT_EQ(check.FieldByName("ARTN")->AsString(), "");
            for (const QString& n : found)
                if (n != target)
                    EXPECT_TRUE(check.Locate("ARTN", n)) << n.toStdString();
        } else if (way == Way::DeletedBefore) {
            EXPECT_EQ(edited, 0);
            ASSERT_EQ(messages.size(), 1) << messages.join("|").toStdString();
            EXPECT_TRUE(messages[0].contains("gelöscht")) << messages[0].toStdString();
        } else {
            EXPECT_EQ(edited, 1);
        }
    }
    EditArticleEntry() = nullptr;
}
