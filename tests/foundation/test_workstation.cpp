// Tests of the workstation settings file: limits, stored forms, missing, held and junk files.
#include <gtest/gtest.h>

#include "foundation/workstation.h"
#include "platform/numfmt.h"
#include "platform/seams.h"
#include "support/testsupport.h"
#include "filetestenv.h"

#include <QDir>
#include <QProcess>

namespace {

// Every sleep moves the fake tick count on, so retry loops end at once.
struct FakeClock {
    // Both hooks share this one number, so a sleep of 50 turns 1000 into 1050 without real
    // waiting, and code measuring its wait in ticks sees the time as passed.
    qint64 now = 1000;
    FakeClock()
    {
        SetTickHook([this] { return now; });
        SetSleepHook([this](int ms) { now += ms; });
    }
};

// GoogleTest builds a new fixture object for each test, so the folder and `def` start fresh every
// time. What GetKVHelperSetup() returns is no member here, so a test should read the settings
// before it checks values there.
class Workstation : public ::testing::Test {
protected:
    // Writes "KORVA.INI" into the program folder.
    void Ini(const QByteArray& text) { testsupport::WriteFile(TUserPrinterDef::FileName(), text); }
    QString Stored() { return QString::fromUtf8(testsupport::ReadFile(TUserPrinterDef::FileName())); }

    // Must stay declared before `homeScope`, which takes its path while being built; members are
    // destroyed in reverse, so the scope also ends before the folder goes.
    testsupport::TempFolder home;
    HomeScope homeScope{home.path()};
    TUserPrinterDef def;
};

} // namespace

TEST_F(Workstation, ValuesAreBroughtIntoTheirLimits)
{
    struct Case {
        const char* section;
        const char* key;
        const char* value;
        // Reads the value back as an int. It takes the settings object as an argument, so the
        // table needs no captures, and a case can look at the shared helper setup instead.
        std::function<int(TUserPrinterDef&)> field;
        int expected;
    };
    // The inner lambda keeps `kind` by value because it is called long after `count` has returned;
    // it ignores its argument and reads the shared setup.
    auto count = [](int kind) { return [kind](TUserPrinterDef&) { return GetKVHelperSetup().CopyCounts[size_t(kind)]; }; };
    // Out of range does not always mean the nearest limit: 200 colours become 99 and 2 become 5,
    // but a DatagridHighWidth of 3 falls back to 1 and a UserFontSizeDatagrid of 9 to 0. Font
    // styles add up as bits, so italic and bold give 3 in either order.
    const Case cases[] = {
        {"TimeColorsCount", "Value", "200", [](TUserPrinterDef& d) { return d.TimeColorsCount; }, 99},
        {"TimeColorsCount", "Value", "2", [](TUserPrinterDef& d) { return d.TimeColorsCount; }, 5},
        {"ExAdressFinder", "sharpness", "5", [](TUserPrinterDef& d) { return d.Sharpness; }, 10},
        {"Datagrid", "DatagridHeigth", "2000", [](TUserPrinterDef& d) { return d.DatagridHeigth; }, 1200},
        {"PRINTERS", "Copies_Count_op3", "0", count(3), 1},
        {"PRINTERS", "Copies_Count_op3", "250", count(3), 99},
        {"PRINTERS", "Copies_Count_op13", "7", count(13), 7},
        {"EF", "DefaultArtikelFontcolor", "clBlack", [](TUserPrinterDef& d) { return d.ArticleFontColor; }, 128},
        {"EF", "DefaultArtikelFontcolor", "clRed", [](TUserPrinterDef& d) { return d.ArticleFontColor; }, 0xFF},
        {"EF", "DefaultArtikelLagercolor", "0", [](TUserPrinterDef& d) { return d.ArticleStockColor; }, 0xFFFAEA},
        {"DatagridHighWidth", "Value", "3", [](TUserPrinterDef& d) { return d.DatagridHighWidth; }, 1},
        {"DatagridHighWidth", "Value", "2", [](TUserPrinterDef& d) { return d.DatagridHighWidth; }, 2},
        {"Datagrid", "UserFontSizeDatagrid", "9", [](TUserPrinterDef& d) { return d.UserFontSizeDatagrid; }, 0},
        {"CanChangeCloseOrder", "Value", "-4", [](TUserPrinterDef& d) { return d.CanChangeCloseOrder; }, 0},
        {"EF", "DefaultFontRTF_style", "fsItalic fsBold", [](TUserPrinterDef& d) { return d.DefaultFont.Style; }, 3},
        {"Default_SoftReturn_Char", "Value", "1", [](TUserPrinterDef& d) { return int(d.SoftReturnChar.unicode()); }, 0xB6},
        {"SOUNDEX", "LEVEL2", "0", [](TUserPrinterDef& d) { return d.SoundexLevels; }, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        // The three texts go in with one arg() call, so a percent sign within a value would not be
        // taken for a placeholder.
        Ini(QString("[%1]\r\n%2=%3\r\n").arg(c.section, c.key, c.value).toUtf8());
        def.ReadWorkstationSettings();
        EXPECT_EQ(c.field(def), c.expected);
    }
}

TEST_F(Workstation, TextsAndTheirStoredForms)
{
    // Covers each stored form once: a bar or $$%%$$ stands for a line break, quotes are stripped,
    // an unreadable time falls back to 9:00, and the PDF folder is created and gets a closing
    // slash.
    Ini("[PRINTERS]\r\nCopies_Caption_op1=a|b\r\nDEFAULT=Laser\r\n"
        "[QuoteAnswercontact]\r\nValue=Zeile 1$$%%$$Zeile 2\r\n"
        "[V4]\r\nDBIN=\"Schacht 2\"\r\n"
        "[SchedulerDayTime]\r\nValue=kaputt\r\n"
        "[PDF]\r\nBackupDir=" + QFile::encodeName(home.path()) + "/pdf\r\n"
        "[MAIL]\r\nmailMAPI_ProfilePassword=geheim\r\n");
    def.ReadWorkstationSettings();
    EXPECT_EQ(GetKVHelperSetup().CopyCaptions[1], "a\r\nb");
    EXPECT_EQ(GetKVHelperSetup().DefaultPrinter, "Laser");
    EXPECT_EQ(def.QuoteAnswercontact, "Zeile 1\r\nZeile 2");
    EXPECT_EQ(def.DbIn, "Schacht 2");
    EXPECT_EQ(GetKVHelperSetup().DbIn, "Schacht 2");
    EXPECT_DOUBLE_EQ(def.SchedulerDayTime, EncodeTime(9, 0, 0, 0));
    EXPECT_EQ(def.PdfFolder, home.path() + "/pdf/");
    EXPECT_TRUE(QDir(home.path() + "/pdf").exists());
    EXPECT_EQ(def.MapiProfilePassword, "geheim");
    EXPECT_FALSE(def.LanguageName.isEmpty());

    // Changed only in memory: the write below includes the mail group, yet the file must keep the
    // old password.
    def.MapiProfilePassword = "anders";
    def.QuoteAnswercontact = "x\r\ny";
    def.WriteWorkstationSettings(TUserPrinterDef::wgMail | TUserPrinterDef::wgLayout);
    const QString stored = Stored();
    EXPECT_TRUE(stored.contains("Copies_Caption_op1=a|b")) << stored.toStdString();
    EXPECT_TRUE(stored.contains("mailMAPI_ProfilePassword=geheim"));
    EXPECT_FALSE(stored.contains("anders"));
    EXPECT_TRUE(stored.contains("Value=x$$%%$$y"));
    EXPECT_TRUE(stored.contains("DBIN=\"Schacht 2\""));
    EXPECT_TRUE(stored.contains("Default_SoftReturn_Char]\r\nValue=0"));
}

TEST_F(Workstation, AMissingFileGivesTheReadDefaults)
{
    def.ReadWorkstationSettings();
    EXPECT_EQ(def.QuoteAnswercontact, "");
    EXPECT_FALSE(def.QuoteAutoAnswercontact);
    EXPECT_EQ(def.QuoteAnswercontactVS, "");
    EXPECT_FALSE(def.QuoteAutoAnswercontactVS);
    EXPECT_TRUE(def.LayoutDataGridCanChange);
    EXPECT_EQ(def.UserFontSizeDatagrid, 1);
    EXPECT_EQ(def.ArticleFontColor, 128);
    EXPECT_EQ(def.CashGrayText, "Rechnung wurde bezahlt.");
    // the PDF folder became the common one and was stored
    EXPECT_TRUE(def.PdfFolder.endsWith("PDF-Dateien/")) << def.PdfFolder.toStdString();
    // No write is called in this test, so the entry can only come from the read itself.
    EXPECT_TRUE(Stored().contains("BackupDir=" + def.PdfFolder));
}

TEST_F(Workstation, AFileHeldByAnotherProgramKeepsTheResetValues)
{
    Ini("[QuoteAnswercontact]\r\nValue=aus der Datei\r\n");
    QProcess locker;
    locker.start(testsupport::HelperProgram("inilocker"), {TUserPrinterDef::FileName(), "20000"});
    // Waits for the helper's first output before reading; if none comes, the assertion ends the
    // test, as the checks below would mean nothing.
    ASSERT_TRUE(locker.waitForReadyRead(10000));
    {
        FakeClock clock;
        def.ReadWorkstationSettings();
    }
    // The helper has to be gone before Stored() opens the same file.
    locker.kill();
    locker.waitForFinished();
    // These reset texts differ from the file's text and from the empty text a missing file gives,
    // so the three outcomes can be told apart.
    EXPECT_EQ(def.QuoteAnswercontact, "------------- Ihre Nachricht ---------------");
    EXPECT_EQ(def.QuoteAnswercontactVS, "---- Antwort vom  ----");
    EXPECT_TRUE(def.QuoteAutoAnswercontact);
    EXPECT_TRUE(def.QuoteAutoAnswercontactVS);
    EXPECT_TRUE(Stored().contains("aus der Datei"));   // nothing written meanwhile
}

TEST_F(Workstation, APdfFolderThatCannotBeMadeIsReplacedByTheCommonOne)
{
    // Folders cannot be created under /proc even by root, so this fails whatever rights the tests
    // run with.
    Ini("[PDF]\r\nBackupDir=/proc/kein/ordner\r\n");
    def.ReadWorkstationSettings();
    EXPECT_TRUE(def.PdfFolder.endsWith("PDF-Dateien/")) << def.PdfFolder.toStdString();
    EXPECT_TRUE(def.PdfFolder.startsWith(home.path()));
    EXPECT_TRUE(QDir(def.PdfFolder).exists());
    EXPECT_TRUE(Stored().contains("[PDF]\r\nBackupDir=" + def.PdfFolder));
    EXPECT_EQ(GetKVHelperSetup().PdfFolder, def.PdfFolder);
}

TEST_F(Workstation, JunkOrAFolderInPlaceOfTheFile)
{
    // The length is given because the text holds zero bytes; without it the array would end after
    // the third byte.
    Ini(QByteArray("\xff\xfe[\0\0==;;\r\n[EF\r\n=x\r\n", 19));
    def.ReadWorkstationSettings();
    EXPECT_EQ(def.DatagridHeigth, 600);
    EXPECT_EQ(def.DefaultFont.Name, "ARIAL");

    QFile::remove(TUserPrinterDef::FileName());
    // A folder now bears the file's name, so it exists but cannot be read as a file; the last
    // check shows that it was left in place.
    QDir().mkpath(TUserPrinterDef::FileName());
    FakeClock clock;
    def.ReadWorkstationSettings();
    EXPECT_EQ(def.DatagridHeigth, 600);
    EXPECT_TRUE(QFileInfo(TUserPrinterDef::FileName()).isDir());
}

TEST(KVHelperSetup, TextBlocksFromTwelveLines)
{
    TKVHelperSetup h;
    // Six lines make one block, and the list stops after ten. In the first block "x" is no number,
    // so the width becomes 150, and the empty name becomes ARIAL. The second block ends at its
    // font name, so size and colour take the fallbacks 8 and 8421504.
    h.LoadFromLines({"5", "6", "x", "", "12", "255", "1", "2", "3", "Courier"});
    EXPECT_EQ(h.TextBlocks[0].Left, 5);
    EXPECT_EQ(h.TextBlocks[0].Width, 150);
    EXPECT_EQ(h.TextBlocks[0].FontName, "ARIAL");
    EXPECT_EQ(h.TextBlocks[0].Color, 255);
    EXPECT_EQ(h.TextBlocks[1].FontName, "Courier");
    EXPECT_EQ(h.TextBlocks[1].FontSize, 8);
    EXPECT_EQ(h.TextBlocks[1].Color, 8421504);
    h.Reset();
    EXPECT_EQ(h.TextBlocks[0].FontSize, 24);
}
