// Tests of document names: PDF and valid file names, fixed texts, output and PDF folders.
#include <gtest/gtest.h>

#include <QFile>
#include <QStandardPaths>

#include "foundation/docnames.h"
#include "foundation/fileutils.h"
#include "filetestenv.h"
#include "support/testsupport.h"

using namespace testsupport;

// Characters a file name cannot hold become "_", control characters vanish without a substitute,
// and the number goes straight behind the text if it is above zero.
TEST(DocNames, PdfAndValidFileNames)
{
    // "Angebot: 12/2024" with 7 turns ":" and "/" into "_" and gets the 7 without a separator,
    // hence "20247"; 0 and -3 add nothing. An empty text still gives the bare extension.
    const struct {
        QString text;
        int number;
        QString pdf;
    } cases[] = {
        {QStringLiteral("Angebot: 12/2024"), 7, QStringLiteral("Angebot_ 12_20247.PDF")},
        {QStringLiteral("Angebot: 12/2024"), 0, QStringLiteral("Angebot_ 12_2024.PDF")},
        {QStringLiteral("Angebot: 12/2024"), -3, QStringLiteral("Angebot_ 12_2024.PDF")},
        {QStringLiteral("a\\b?c|d>e<f:g/h*i\"j"), 1, QStringLiteral("a_b_c_d_e_f_g_h_i_j1.PDF")},
        {QStringLiteral("Zeile1\r\nZeile2"), 0, QStringLiteral("Zeile1Zeile2.PDF")},
        {QStringLiteral("Tab\tNUL") + QChar(0) + QStringLiteral("\x01\x1f\x7f") + QChar(0x81) + QStringLiteral("Ende"),
         12, QStringLiteral("TabNULEnde12.PDF")},
        {QStringLiteral("../../etc/passwd"), 0, QStringLiteral(".._.._etc_passwd.PDF")},
        {QStringLiteral("Rechnung Müller & Söhne"), 2024, QStringLiteral("Rechnung Müller & Söhne2024.PDF")},
        {QString(), 0, QStringLiteral(".PDF")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakePdfFileName(c.text, c.number), c.pdf) << c.text.toStdString();

    // A maxLength of 0 means no limit. "Stückliste: Bohrer" cut to 5 characters ends before the
    // colon, and a text shorter than the limit is not padded.
    const struct {
        QString text;
        int maxLength;
        QString expected;
    } valid[] = {
        {QStringLiteral("Stückliste: Bohrer"), 5, QStringLiteral("Stück")},
        {QStringLiteral("Stückliste"), 0, QStringLiteral("Stückliste")},
        {QStringLiteral("ab"), 5, QStringLiteral("ab")},
        {QStringLiteral("erste\nzweite\rdritte"), 0, QStringLiteral("erstezweitedritte")},
        {QString(4000, QLatin1Char('x')), 255, QString(255, QLatin1Char('x'))},
    };
    // The failure message shows 40 characters at most, because one case is 4000 long.
    for (const auto& c : valid)
        EXPECT_EQ(MakeValidFileName(c.text, c.maxLength), c.expected) << c.text.left(40).toStdString();
}

TEST(DocNames, FixedTexts)
{
    const QStringList kinds = DocumentKindNames();
    // An assertion that stops the test, as first() on an empty list is undefined.
    ASSERT_EQ(kinds.size(), 13);
    EXPECT_EQ(kinds.first(), QString("RECHNUNG"));
    EXPECT_EQ(DocumentKindName(7), QStringLiteral("AUFTRAGSBESTÄTIGUNG"));
    EXPECT_EQ(DocumentKindName(8), QString("FREIER TYP1"));
    EXPECT_EQ(DocumentKindName(13), QString("MULTI"));
    // There are 13 names and the last kind is 13, so 0 and 14 are the nearest numbers outside the
    // range; they give an empty text instead of failing.
    EXPECT_EQ(DocumentKindName(0), QString());
    EXPECT_EQ(DocumentKindName(14), QString());

    EXPECT_EQ(DunningLevelTexts[0], u"--");
    EXPECT_EQ(DunningLevelTexts[4], u"3.wiederholt");
    for (int i = 5; i < 10; ++i)
        EXPECT_EQ(DunningLevelTexts[i], u"Nicht Mahnen");
    EXPECT_EQ(AccessLevelTexts[1],
              u"Adressen bearbeiten/hinzufügen,  leere Auftragsdatenbank, keine Artikeldatenbank");
    EXPECT_EQ(AccessStepTexts[3], u"Stufe4, alle Aufträge/Adressen,  Artikel");
}

TEST(DocNames, OutputFolders)
{
    const QString program = ProgramFolder() + "/";
    EXPECT_EQ(GetProgramFolderPath(), program);
    EXPECT_EQ(GetSpoolerFolder(), program + "SPOOLER/");
    EXPECT_EQ(GetPdfSpoolFolder(), program + "SPOOLER/PDFX/");
    // Asking for the path is not enough: the folder must exist on disk afterwards.
    EXPECT_TRUE(IsExistingFolder(program + "SPOOLER/PDFX"));
    // Without a system folder for the id, the program folder itself.
    EXPECT_EQ(GetCommonFolder(4711, QStringLiteral("PDF-Dateien")), program);
}

TEST(DocNames, PdfCommonFolderBelowTheDocuments)
{
    // Declared outside the block so that it outlives the HomeScope; the folder check after the
    // block still needs it.
    TempFolder home;
    QString documents, pdf;
    {
        HomeScope scope(home.path());
        documents = HomeScope::Documents();
        pdf = GetPdfCommonFolder();
    }
    EXPECT_EQ(pdf, documents + "/PDF-Dateien/");
    EXPECT_TRUE(pdf.startsWith(home.path()));
    EXPECT_TRUE(IsExistingFolder(pdf));
}

TEST(DocNames, NewBookItemIsEmpty)
{
    const auto item = NewBookItem();
    // -1 marks "no article", while the other numbers start at 0.
    EXPECT_EQ(item->ArticleId, -1);
    EXPECT_EQ(item->Quantity, 0);
    EXPECT_TRUE(item->Caption.isEmpty());
    EXPECT_EQ(item->IsSet, 0);
    EXPECT_EQ(item->Row, 0);
    EXPECT_EQ(item->LineSum, 0);
    EXPECT_EQ(item->StockUnitDone, 0);
}
