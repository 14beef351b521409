// Part lists whose stored text is cut off or not in the part-list format: the main window
// names their lines as soon as it shows them, shows every price formatted, and the price
// renewal leaves them as stored and names them.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QTest>
#include <QTextItem>
#include <QTimer>

#include "foundation/currency.h"
#include "foundation/messagebox.h"
#include "foundation/settings.h"
#include "foundation/strutils.h"
#include "manager/partlisteditor.h"
#include "manager/partlistmanager.h"
#include "manager/partlistpane.h"
#include "manager/startsettings.h"
#include "managerwindow.h"
#include "partlines/article.h"
#include "partlines/datagrid.h"
#include "partlines/datagridmodel.h"
#include "partlines/partlistbridge.h"
#include "partlines/partlistengine.h"
#include "partlines/partlisttable.h"
#include "partlines/partlisttext.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "platform/numfmt.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"
#include "tablegrids/dbgrid.h"
#include "uikit/channels.h"
#include "uikit/flatbutton.h"
#include "uikit/formbase.h"

using namespace widgetkit;

namespace {

// A paint device that keeps the texts painted on it.
class TextRecorder : public QPaintDevice {
public:
    QStringList texts;
    QPaintEngine* paintEngine() const override { return &engine_; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return 2000;
        case PdmHeight: return 1000;
        case PdmWidthMM: return 529;
        case PdmHeightMM: return 265;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmNumColors: return 0x7fffffff;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(QStringList& texts) : QPaintEngine(AllFeatures), texts_(texts) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override { texts_ << item.text(); }
        Type type() const override { return User; }

    private:
        QStringList& texts_;
    };
    mutable Engine engine_{texts};
};

QStringList PaintedTexts(QWidget* widget)
{
    TextRecorder recorder;
    widget->render(&recorder);
    return recorder.texts;
}

class DamagedLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = dir.file("demo");
        ASSERT_TRUE(MakeDemoFolder(folder, 60, 6));
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            boxes << r.text;
            TMessageBoxAnswer a;
            a.accepted = !answers.isEmpty() && answers.takeFirst();
            return a;
        });
        connection.Open(folder, db::stLocal);
        alterCurrency = GetTorvelSettings().AlterCurrency;
    }
    void TearDown() override
    {
        window.reset();
        SetMessageBoxHook({});
        // the demo's settings loaded at start give way to the defaults other tests expect
        GetTorvelSettings().AlterCurrency = alterCurrency;
        ResetCurrencySettings();
    }
    void Open()
    {
        window = StartManagerWindow(folder);
        ASSERT_TRUE(window->Ready()) << boxes.join("|").toStdString();
    }
    // The list shown first (by name): its stored text, replaced by what `change` makes of it;
    // its article's name and number.
    QStringList ChangeFirstList(const std::function<QString(const QString&)>& change)
    {
        db::SqlTable lists(&connection, "PARTLIST", "BZK");
        lists.Open();
        lists.First();
        const QString text = PartListTextFromBytes(lists.FieldByName("DATA")->AsBytes());
        lists.Edit();
        lists.FieldByName("DATA")->SetAsBytes(PartListTextToBytes(change(text)));
        lists.Post();
        return {lists.FieldByName("BZK")->AsString(), lists.FieldByName("ARTN")->AsString()};
    }
    QByteArray StoredFirstList()
    {
        db::SqlTable lists(&connection, "PARTLIST", "BZK");
        lists.Open();
        lists.First();
        return lists.FieldByName("DATA")->AsBytes();
    }

    testsupport::TempFolder dir;
    QString folder;
    db::DbConnection connection;
    std::unique_ptr<TFExternalPartlistController> window;
    decltype(TSettings::AlterCurrency) alterCurrency;
    QStringList boxes;
    QList<bool> answers;
};

// A list cut off in its last line, with a line without a price of its own that holds a
// price: the message names the cut line when the window shows the list, before the user
// can do anything; the prices show formatted. Once seen, the list may be saved: then it
// is whole again and loads without a word.
TEST_F(DamagedLists, NamedWhenShownWithPricesFormatted)
{
    int lines = 0;
    const QString name = ChangeFirstList([&](const QString& text) {
        TPartListContent content = ReadPartListText(text);
        TLine unpriced;
        unpriced[plfUnUsed] = QStringLiteral("-");
        unpriced[plfStueck] = QStringLiteral("3");
        unpriced[plfBezeichnung1] = QStringLiteral("Montage");
        unpriced[plfEinzelbetrag] = QStringLiteral("7,1234567");
        content.lines.insert(0, unpriced);
        lines = int(content.lines.size());
        const QString whole = WritePartListText(content.flags, content.lines);
        return whole.left(whole.size() - 9);
    }).join(QLatin1Char(' '));
    Open();
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("Die Stückliste [") + name.toHtmlEscaped() + "] ist beschädigt."))
        << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("Zeile %1 ist unvollständig").arg(lines))) << boxes[0].toStdString();

    TDataGridModel& grid = window->Editor()->Model();
    ASSERT_EQ(grid.GetLineType(1), "-");
    const QString price = grid.FieldCell("Einzelbetrag", 1);
    ASSERT_EQ(price, "7,1234567");
    const QStringList painted = PaintedTexts(window->Editor()->Grid());
    ASSERT_TRUE(painted.contains("Montage")) << painted.join("|").toStdString();
    const TColumn* priceColumn = window->Editor()->Grid()->Column(grid.IndexOfFieldName(u"Einzelbetrag"));
    const QString formatted = FormatFloat(priceColumn->DisplayMask, SafeStrToFloat(price));
    EXPECT_TRUE(painted.contains(formatted)) << formatted.toStdString() << " in " << painted.join("|").toStdString();

    boxes.clear();
    window->fedit->Click();
    window->fedit->Click();
    EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
    EXPECT_TRUE(DamagedPartListTextLines(PartListTextFromBytes(StoredFirstList())).isEmpty());
    window->LoadSelectedPartList();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
}

// A stored list of 100,000 characters or more: the window says, as it shows it, that it is too
// large to be loaded and stays as stored; it shows no total and "Bearbeiten" is off. Shown again
// after another list, it is named again; nothing is written.
TEST_F(DamagedLists, TooLargeListIsNamedWhenShownAndKeptAsStored)
{
    const QString name = ChangeFirstList([](const QString& text) {
        TPartListContent content = ReadPartListText(text);
        const QList<TLine> lines = content.lines;
        while (WritePartListText(content.flags, content.lines).size() < 100000)
            content.lines += lines;
        return WritePartListText(content.flags, content.lines);
    }).join(QLatin1Char(' '));
    const QByteArray before = StoredFirstList();
    Open();
    const QString named = QStringLiteral("<b>Die Stückliste [") + name.toHtmlEscaped() +
                          "] ist zu umfangreich und kann nicht geladen werden.</b><br>Sie wird nicht angezeigt und "
                          "bleibt unverändert gespeichert";
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[0].startsWith(named)) << boxes[0].toStdString();
    EXPECT_FALSE(window->fedit->isEnabled());
    EXPECT_TRUE(window->Editor()->Header().endsWith("(zu umfangreich)</b>")) << window->Editor()->Header().toStdString();
    EXPECT_EQ(window->Editor()->Controller()->PS_RB_VALUE->text(), "");

    // the next list is shown without a word; back on the large one, it is named again
    window->DBG->setFocus(Qt::OtherFocusReason);
    KeyClick(window->DBG, Qt::Key_Down);
    ProcessEvents();
    EXPECT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(window->fedit->isEnabled());
    EXPECT_FALSE(window->Editor()->Header().contains("zu umfangreich"));
    KeyClick(window->DBG, Qt::Key_Up);
    ProcessEvents();
    ASSERT_EQ(boxes.size(), 2) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[1].startsWith(named)) << boxes[1].toStdString();
    EXPECT_FALSE(window->fedit->isEnabled());
    EXPECT_EQ(StoredFirstList(), before);
}

// "Preise erneuern" leaves a list with lines not in the format as stored, its article's
// price too, and names it in the summary; the other lists are renewed.
TEST_F(DamagedLists, RenewalLeavesThemAndNamesThem)
{
    const QStringList name = ChangeFirstList([](const QString& text) {
        return text.left(text.indexOf(QChar(kPartListHeaderEnd)) + 1) + QStringLiteral("Hallo Welt\r\n") +
               text.mid(text.indexOf(QChar(kPartListHeaderEnd)) + 1);
    });
    const QByteArray before = StoredFirstList();
    {
        db::SqlTable art(&connection, "Artikelmain");
        art.Open();
        for (art.First(); !art.Eof(); art.Next()) {
            art.Edit();
            art.FieldByName("VKEU")->SetAsFloat(art.FieldByName("VKEU")->AsFloat() * 1.1 + 0.01);
            art.Post();
        }
    }
    Open();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("Zeile 1 ist")) << boxes[0].toStdString();
    boxes.clear();
    answers = {true};
    MouseClick(window->fupdate, window->fupdate->rect().center());
    ASSERT_GE(boxes.size(), 2) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes.first().contains("Alle Preise neu einlesen"));
    const QString summary = boxes.last();
    EXPECT_TRUE(summary.contains("Preise geändert um")) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("<b>Nicht erneuert: ")) && summary.contains(QStringLiteral("(beschädigt"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(name.join(", ").toHtmlEscaped())) << summary.toStdString();
    EXPECT_EQ(StoredFirstList(), before);
}

// The article's part list in the editor of its own: the message names the damaged lines
// while the editor starts, before the user can save.
TEST_F(DamagedLists, NamedByTheArticlesOwnEditor)
{
    RegisterChannelClasses();
    RegisterPartListTable();
    RegisterPartListClasses();
    RegisterPartListEditor();
    ChangeFirstList([](const QString& text) { return text + QStringLiteral(";\"1\";\"Stk\""); });
    int article = 0;
    {
        db::SqlTable lists(&connection, "PARTLIST", "BZK");
        lists.Open();
        lists.First();
        article = lists.FieldByName("IdOrgPart")->AsInteger();
    }
    TStartData start;
    ASSERT_TRUE(ConnectAndLoadSettings({"partlist", folder, "1"}, start));
    db::SqlTable articles(start.Connection.get(), "ArtikelMain", "ID");
    articles.Open();
    ASSERT_TRUE(articles.Locate(QStringLiteral("ID"), article));
    TPartClass part;
    LoadPartFromDataSet(part, articles, false, true);
    bool started = false;
    QStringList seenAtStart;
    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        auto* editor = qobject_cast<TFPartListController*>(form);
        if (!editor)
            return std::nullopt;
        QTimer::singleShot(0, editor, [&, editor] {
            for (int i = 0; i < 400 && !editor->Started(); ++i)
                QTest::qWait(5);
            started = editor->Started();
            seenAtStart = boxes;
            editor->SetModalResult(mrCancel);
        });
        return std::nullopt;
    });
    EditArticlePartList(&articles, start.Connection.get(), &part);
    SetModalFormHook({});
    ReleasePartListAccess();
    EXPECT_TRUE(started);
    ASSERT_FALSE(seenAtStart.isEmpty());
    const QString lastLine = QString::number(ReadPartListText(PartListTextFromBytes(StoredFirstList())).lines.size());
    EXPECT_TRUE(seenAtStart[0].contains("ist beschädigt")) << seenAtStart[0].toStdString();
    EXPECT_TRUE(seenAtStart[0].contains("Zeile " + lastLine + " ist")) << seenAtStart[0].toStdString();
}

}   // namespace
