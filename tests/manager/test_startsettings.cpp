// Tests of starting on a data folder: settings loaded from a demo folder, install, missing folder.
#include <gtest/gtest.h>

#include "foundation/adressextrasetup.h"
#include "foundation/adressexobject.h"
#include "foundation/autoactions.h"
#include "foundation/htmlblock.h"
#include "foundation/pricegroups.h"
#include "foundation/infofields.h"
#include "foundation/settings.h"
#include "manager/startsettings.h"
#include "foundation/chargelines.h"
#include "foundation/currency.h"
#include "foundation/quantityformat.h"
#include "platform/db/dbtypes.h"
#include "platform/db/memtable.h"
#include "support/testsupport.h"
#include "../foundation/filetestenv.h"

#include <QImage>
#include <QProcess>

// Checks starting on a data folder: the arguments go to ConnectAndLoadSettings, which fills shared
// settings that the test then reads through global accessors. The first test lets a separate
// demodata process build the folder, so that process has to end before loading begins, and
// compares the loaded values with the expected demo data. The second covers the two ways a start
// can end without settings: a plain false and an exception.
TEST(StartSettings, ADemoFolderStartsWithRealSettings)
{
    testsupport::TempFolder dir;
    HomeScope home(dir.path());
    const QString folder = dir.file("demo");
    QProcess demo;
    demo.start(QStringLiteral(TEST_BINARY_DIR) + "/tools/demodata", {folder, "--articles", "20", "--partlists", "2"});
    // Waits up to 120000 ms, two minutes. It also returns false when the tool could not be
    // started, and the test stops here because nothing below works without the folder.
    ASSERT_TRUE(demo.waitForFinished(120000));
    ASSERT_EQ(demo.exitCode(), 0) << demo.readAllStandardError().toStdString();

    TStartData start;
    ASSERT_TRUE(ConnectAndLoadSettings({"partlist", folder, "1"}, start));
    TSettings& s = GetTorvelSettings();
    EXPECT_EQ(s.DataIdent, "TRAMVIK-DEMO-0001");
    EXPECT_EQ(GlobalDataIdent(), "TRAMVIK-DEMO-0001");
    EXPECT_EQ(s.TaxRate1, 19);
    EXPECT_EQ(s.TaxRate2, 7);
    // The tax rate can be reached by two routes, and both must give the same value after loading.
    EXPECT_EQ(KVCurrencySetup().TaxRate1, 19);
    EXPECT_EQ(s.Units.first(), "Stk");
    EXPECT_EQ(s.UnitCodes.first(), "1");
    EXPECT_TRUE(s.AlterCurrency.Active);
    // 0.965 has no exact binary form, so the comparison allows a tiny rounding difference.
    EXPECT_DOUBLE_EQ(s.AlterCurrency.GetFactor(), 0.965);
    EXPECT_EQ(s.AlterCurrency.GetSuffix(), " CHF");
    EXPECT_EQ(KVCurrencySetup().AlterCurrency.Flag1, 1);
    EXPECT_EQ(s.AlterCurrency.TotalsCaptions[0][0], "Warenwert CHF:");
    EXPECT_EQ(s.TotalsCaptions[0][0], "Nettobetrag:");
    EXPECT_EQ(s.HeaderCaptions[0], "Beleg-Nr.:");
    EXPECT_EQ(QuantityFormatMode(), 1);

    const TAdressExtraSetup& columns = GetAdressExtraSetup();
    // Stops the test on a wrong count, because the columns are read by index next.
    ASSERT_EQ(columns.Count(), 6);
    EXPECT_EQ(columns.GetColumn(3).Caption, "Mobil");
    EXPECT_EQ(columns.GetColumn(1).Style, 1);
    EXPECT_EQ(columns.NameFields, QStringList({"Name"}));
    EXPECT_EQ(columns.ShortMode, 1);

    EXPECT_EQ(s.ChargeLines->Table().RecordCount(), 3);
    // Items 0, 2 and 3 are dereferenced below, so a wrong count must end the test first.
    ASSERT_EQ(s.AutoActions->Count(), 14);
    EXPECT_EQ(s.AutoActions->GetItem(0)->BCC, "buchhaltung@firma-muster.de");
    EXPECT_EQ(s.AutoActions->GetItem(0)->PDFFileAfterSave, TAutoActionMode::aa_auto);
    EXPECT_TRUE(s.AutoActions->GetItem(2)->SendAfterPrintClose);
    EXPECT_TRUE(s.AutoActions->GetItem(3)->IsOff());
    QImage logo;
    EXPECT_TRUE(s.LoadLogo(8101, logo));
    EXPECT_EQ(logo.size(), QSize(48, 16));
    EXPECT_FALSE(s.Logos[0].isEmpty());

    EXPECT_EQ(s.DocumentKinds.size(), 5);
    EXPECT_EQ(s.FreeTypes[0], "MUSTER");
    // The number in the text is the index plus one: index 2 gives 3.
    EXPECT_EQ(s.FreeTypes[2], "FREIER TYP 3");
    EXPECT_EQ(s.Salutations.first(), "Hallo,");
    EXPECT_EQ(s.AddressGroups.size(), 4);
    EXPECT_EQ(s.PaymentTexts.size(), 69);
    EXPECT_EQ(s.PaymentTexts[4], "30");
    EXPECT_EQ(s.Priorities.size(), 4);
    EXPECT_EQ(s.CaseSettings.Case1, 1);
    EXPECT_TRUE(s.CaseSettings.Flag);
    EXPECT_EQ(AddressExTextIndex(), 1);
    EXPECT_EQ(s.ExtraAddressFields[2].Caption, "Umsatzsteuer-ID");
    EXPECT_EQ(UserFieldsOrder().Captions[1], "Werkstoff");
    EXPECT_EQ(FreeFieldCaptions()[2], "Gewicht");
    EXPECT_GT(s.PriceGroups->Count(), 1);
    // 2.5 is exact in binary, so a plain comparison is enough here.
    EXPECT_EQ(s.HtmlBlock->Value1, 2.5);
    EXPECT_EQ(GetKVHelperSetup().TextBlocks[0].Left, 25);
}

TEST(StartSettings, InstallAndAMissingFolder)
{
    TStartData start;
    // The word INSTALL in the folder's place gives false without throwing, and no connection is
    // left in start.
    EXPECT_FALSE(ConnectAndLoadSettings({"partlist", "INSTALL", "1"}, start));
    EXPECT_FALSE(start.Connection);
    testsupport::TempFolder dir;
    // The path lies in a fresh temporary folder and was never created. This failure arrives as an
    // exception, not as false, so a caller has to handle both.
    EXPECT_THROW(ConnectAndLoadSettings({"partlist", dir.file("fehlt"), "1"}, start), db::DbError);
}
