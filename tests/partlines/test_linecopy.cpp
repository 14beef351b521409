// Tests of copying grid lines: the text form, limits, negating, article lines, long texts.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <gtest/gtest.h>

#include "foundation/messagebox.h"
#include "linegrid.h"
#include "manager/linecopy.h"

namespace {

const QStringList& CopyFields()
{
    static const QStringList fields = {"Pos.", "Stueck", "Einheit", "Bezeichnung1", "Artikelnummer", "Einzelbetrag",
                                       "Steuer", "SummeBetrag", "ID_Artikel", "intern", "benutzer"};
    return fields;
}

TEST(LineCopy, TextFormOfALine)
{
    auto grid = MakeLineGrid(CopyFields(), 1);
    SetLine(*grid, 1,
            {{"Pos.", "1"}, {"Stueck", "2"}, {"Einheit", "Stk"}, {"Bezeichnung1", "Schraube"},
             {"Artikelnummer", "4711"}, {"Einzelbetrag", "1,5"}, {"Steuer", "19"}, {"SummeBetrag", "3"}});
    TExDataGridLines lines;
    lines.Add() = GridRowToLine(*grid, 1, true, false, false);
    // Names the grid has no column for, such as EAN, are listed with nothing behind them. Amounts
    // get two decimals (1,5 becomes 1,50) while the quantity stays as typed, and twenty dashes
    // close the line.
    EXPECT_EQ(lines.GetText(),
              QStringLiteral("Position=1\r\nMenge=2\r\nEinheit=Stk\r\nBezeichnung1=Schraube\r\nBezeichnung2=\r\n"
                             "Bestellnummer=\r\nSeriennummer=\r\nArtikelnummer=4711\r\nEinzelbetrag=1,50\r\n"
                             "Steuer=19\r\nRabatt=\r\nSummebetrag=3,00\r\nBeschreibung=\r\nEAN=\r\n") +
                  QString(20, QLatin1Char('-')) + QStringLiteral("\r\n"));

    // The note on a part list depends on intern: 0 or a text brings it, 5 or nothing does not.
    struct Case {
        const char* intern;
        bool marked;
    } cases[] = {{"5", false}, {"0", true}, {"", false}, {"Stückliste", true}};
    for (const Case& c : cases) {
        lines.Items(0).intern = QString::fromUtf8(c.intern);
        EXPECT_EQ(lines.GetText().contains(QStringLiteral("Stückliste ist vorhanden")), c.marked) << c.intern;
    }
    // A line of type "-" passes its price text on untouched; with type "t" the price is formatted
    // as an amount, and "abc" turns into 0,00.
    lines.Items(0).TypeLine = QStringLiteral("-");
    lines.Items(0).Einzelbetrag = QStringLiteral("abc");
    EXPECT_TRUE(lines.GetText().contains(QStringLiteral("Einzelbetrag=abc\r\n")));
    lines.Items(0).TypeLine = QStringLiteral("t");
    EXPECT_TRUE(lines.GetText().contains(QStringLiteral("Einzelbetrag=0,00\r\n")));
    // User holds name=value lines. VPE and VPEU are joined into one line, "12 Karton", and
    // ExtraData is split at character 8 into one Extra line per part.
    lines.Items(0).User = QStringLiteral("VPE=12\r\nVPEU=Karton\r\nEAN=400");
    lines.Items(0).ExtraData = QStringLiteral("w1\x08w2");
    const QString text = lines.GetText();
    EXPECT_TRUE(text.contains(QStringLiteral("Extra=w1\r\nExtra=w2\r\nVPE=12 Karton\r\nEAN=400\r\n")));
}

TEST(LineCopy, CopyLimitNegateAndCut)
{
    auto grid = MakeLineGrid(CopyFields(), 2500);
    for (int r = 1; r <= 2500; ++r)
        grid->SetFieldCell(QStringLiteral("Stueck"), r, QStringLiteral("3"));
    QStringList shown;
    SetMessageBoxHook([&](const TMessageBoxRequest& r) {
        shown << r.text;
        return TMessageBoxAnswer{};
    });
    QByteArray stream;
    // An empty row list stands for the whole grid. Of its 2500 rows 2000 are copied, and a box
    // names the 2500. The fifth argument negates quantities: 3 comes back as -3.
    EXPECT_EQ(CopyDataGridLines(*grid, {}, true, false, true, &stream), 2000);
    // The hook writes to the local list shown, so it is removed before that goes out of scope.
    SetMessageBoxHook({});
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("2500")));
    TDataGridLines back;
    back.LoadFromClipboard(QString(), &stream);
    ASSERT_EQ(back.Count(), 2000);
    EXPECT_EQ(back.Items(0).Stueck, QStringLiteral("-3"));
    EXPECT_TRUE(back.Items(0).Isnetto);

    auto one = MakeLineGrid(CopyFields(), 1);
    one->DataGridOptions = dgoAppendRow | dgoInsertRow | dgoDeleteRow;
    SetLine(*one, 1, {{"Bezeichnung1", "Schraube"}});
    one->FocusCell(1, 1);
    CutCurrentLine(*one, true, false);
    // Row 0 is the title row, so 2 means one line is left: cutting the sole line leaves an empty
    // one in its place.
    EXPECT_EQ(one->RowCount(), 2);
    EXPECT_TRUE(one->FieldCell(QStringLiteral("Bezeichnung1"), 1).isEmpty());
    TDataGridLines cut;
    // With no stream passed the lines come from the clipboard, which CutCurrentLine filled; it
    // holds the readable text beside them.
    cut.LoadFromClipboard(QString());
    ASSERT_EQ(cut.Count(), 1);
    EXPECT_EQ(cut.Items(0).Bezeichnung1, QStringLiteral("Schraube"));
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->text().contains(QStringLiteral("=Schraube")));
}

}   // namespace

#include "foundation/suitetables.h"
#include "partlines/article.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "support/testsupport.h"

namespace {

TEST(LineCopy, ArticleLineFromARealTable)
{
    testsupport::TempFolder dir;
    db::DbConnection conn;
    conn.Open(dir.path());
    suitetables::CreateSuiteTables(conn);
    db::SqlTable t(&conn, suitetables::kArticleTable);
    t.Open();
    t.Append();
    t.FieldByName("BZK")->SetAsString("Schraube");
    t.FieldByName("ARTN")->SetAsString("4711");
    t.FieldByName("EINH")->SetAsString("Stk");
    t.FieldByName("PACKUNIT")->SetAsString("12 Karton");
    t.FieldByName("EAN")->SetAsString("400");
    t.FieldByName("Worker1")->SetAsString("w1");
    t.Post();
    QByteArray stream;
    // Works on the current record, the one just posted. The 4 and the "d" are not taken from the
    // article; they travel along and come back as Row and Data.
    CopyArticleToClipboard(t, 4, &stream, QStringLiteral("d"));
    TExDataGridLines back;
    back.LoadFromClipboard(QString(), &stream);
    ASSERT_EQ(back.Count(), 1);
    const TDataGridLine& l = back.Items(0);
    EXPECT_EQ(back.Row, 4);
    EXPECT_EQ(back.Data, QStringLiteral("d"));
    EXPECT_EQ(l.Bezeichnung1, QStringLiteral("Schraube"));
    EXPECT_EQ(l.TypeLine, QStringLiteral("*"));
    EXPECT_EQ(l.Stueck, QStringLiteral("1"));
    // PACKUNIT "12 Karton" is split into the number VPE and the unit VPEU; EINH becomes VPEOU.
    EXPECT_EQ(TDataGridModel::GetTextValue(l.User, QStringLiteral("VPEOU")), QStringLiteral("Stk"));
    EXPECT_EQ(TDataGridModel::GetTextValue(l.User, QStringLiteral("VPE")), QStringLiteral("12"));
    EXPECT_EQ(TDataGridModel::GetTextValue(l.User, QStringLiteral("VPEU")), QStringLiteral("Karton"));
    // Five separators make six places, of which Worker1 fills the first. Empty places keep their
    // separator, so a value's position stays fixed.
    EXPECT_EQ(l.ExtraData, QStringLiteral("w1\x08\x08\x08\x08\x08"));
    EXPECT_TRUE(back.GetText().contains(QStringLiteral("VPE=12 Karton\r\nEAN=400\r\n")));
}

}   // namespace

#include "longtext/storage/l2data.h"
#include "partlines/partlistbridge.h"
#include "partlines/partlistengine.h"
#include "partlistfolder.h"
#include "foundation/classregistry.h"

#include <QFileInfo>

namespace {

TEST(LineCopy, LongTextsGoIntoTheGivenFolder)
{
    testsupport::TempFolder dir;
    const QString source = testsupport::WriteFile(dir.file(QStringLiteral("quelle.RVF")), "langer Text");
    const QString target = dir.file(QStringLiteral("ziel"));
    auto grid = MakeLineGrid(CopyFields(), 2);
    // The factory is set before row 2's long text is asked for, since it makes the data object the
    // file is loaded into.
    grid->SetL2DataClass([] { return std::unique_ptr<TCustomL2Data>(std::make_unique<TOrderL2Data>()); });
    grid->GetRowLongText(2)->Data()->LoadFromFile(source);

    // Without a folder both lines are still copied, but L2 stays empty.
    struct Case {
        QString folder;
        bool copied;
        QString under;
    } cases[] = {{target, true, target}, {{}, false, {}}};
    for (const Case& c : cases) {
        QByteArray stream;
        ASSERT_EQ(CopyDataGridLines(*grid, {}, true, false, false, &stream, c.folder), 2);
        TDataGridLines back;
        back.LoadFromClipboard(QString(), &stream);
        ASSERT_EQ(back.Count(), 2);
        EXPECT_TRUE(back.Items(0).L2.isEmpty()) << "a row without long text";
        const QString l2 = back.Items(1).L2;
        EXPECT_EQ(!l2.isEmpty(), c.copied) << l2.toStdString();
        if (!c.copied)
            continue;
        EXPECT_EQ(QFileInfo(l2).absolutePath(), QFileInfo(c.under).absoluteFilePath());
        EXPECT_TRUE(l2.endsWith(QStringLiteral(".RVF")));
        EXPECT_EQ(testsupport::ReadFile(l2), QByteArray("langer Text"));
    }
    // A second copy makes a second file beside the first.
    QByteArray stream;
    CopyDataGridLines(*grid, {2}, true, false, false, &stream, target);
    // The loop left one file in the folder and this copy adds another under a new name, so the
    // earlier one is not overwritten.
    EXPECT_EQ(QDir(target).entryList(QDir::Files).size(), 2);
}

// Set-up builds the folder first and the bridge on top of it. Tear-down goes the other way round,
// so the bridge and the part list access are released before the folder is taken down.
class ArticleLine : public PartListFolder {
protected:
    void SetUp() override
    {
        PartListFolder::SetUp();
        RegisterPartListClasses();
        RegisterClass<TPutPartList>();
        InstallPartListBridge();
    }
    void TearDown() override
    {
        FinalizePartListBridge();
        ReleasePartListAccess();
        PartListFolder::TearDown();
    }
    TDataGridLine Copied(const QString& longTextFolder = {})
    {
        TExDataGridLines lines;
        ArticleToDataGridLine(*articles, lines, longTextFolder);
        // An empty line stands for "not exactly one line", so Items(0) is not read from an empty
        // list.
        return lines.Count() == 1 ? lines.Items(0) : TDataGridLine();
    }
};

TEST_F(ArticleLine, PartListTextFromTheEngineAndLongTextFromTheFolder)
{
    const int set = AddArticle("Regal", 100);
    const QString text = WritePartListText(0, {Line("2", "Brett", "10")});
    ASSERT_EQ(TPutPartList().SavePartListText(articles.get(), set, text), "");
    const int plain = AddArticle("Schraube", 1);
    testsupport::TempFolder texts;
    // The long text is found by its file name, the article's ID with .RVF.
    testsupport::WriteFile(texts.file(QString::number(set) + QStringLiteral(".RVF")), "Regaltext");

    ASSERT_TRUE(articles->Locate("ID", set));
    TDataGridLine l = Copied(texts.path());
    EXPECT_FALSE(l.intern.isEmpty());
    TPartListResult stored;
    GetArticlePartListText(articles.get(), set, false, stored);
    EXPECT_EQ(l.intern, stored.Text);
    ASSERT_FALSE(l.L2.isEmpty());
    // The line names a copy in the temporary folder, not the article's own file.
    EXPECT_TRUE(l.L2.startsWith(GetL2TempFolder())) << l.L2.toStdString();
    EXPECT_EQ(testsupport::ReadFile(l.L2), QByteArray("Regaltext"));
    TExDataGridLines lines;
    lines.Add() = l;
    EXPECT_TRUE(lines.GetText().contains(QStringLiteral("Stückliste ist vorhanden")));
    EXPECT_TRUE(Copied().L2.isEmpty()) << "no folder given";

    ASSERT_TRUE(articles->Locate("ID", plain));
    l = Copied(texts.path());
    EXPECT_TRUE(l.intern.isEmpty());
    EXPECT_TRUE(l.L2.isEmpty()) << "no file of its own";

    // Ends the bridge early to show that the part list text comes through it. TearDown calls this
    // again, so a second call must do no harm.
    FinalizePartListBridge();
    ASSERT_TRUE(articles->Locate("ID", set));
    EXPECT_TRUE(Copied().intern.isEmpty()) << "without the installed hook";
}

}   // namespace
