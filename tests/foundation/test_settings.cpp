// Tests of loading the settings table: defaults, rows, second currency, failures, tax rates.
#include <gtest/gtest.h>

#include "foundation/adressextrasetup.h"
#include "foundation/adressexobject.h"
#include "foundation/autoactions.h"
#include "foundation/blobfields.h"
#include "foundation/htmlblock.h"
#include "foundation/infofields.h"
#include "foundation/messagebox.h"
#include "foundation/settings.h"
#include "foundation/chargelines.h"
#include "foundation/currency.h"
#include "foundation/drawingsetup.h"
#include "foundation/quantityformat.h"
#include "platform/db/memtable.h"
#include "platform/numfmt.h"
#include "support/settingsdb.h"
#include "support/widgetkit.h"
#include "filetestenv.h"

#include <QBuffer>
#include <QImage>

namespace {

// A settings object loaded from a fresh data folder; messages are collected.
class Settings : public ::testing::Test {
protected:
    // Runs before each test, because the currency settings are globals that outlive a test: a tax
    // rate stored by one test would otherwise still be there in the next.
    void SetUp() override
    {
        ResetCurrencySettings();
        // The text of each request is kept and a default answer returned, so a test can check both
        // how many messages a load raised and how they are worded.
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            messages << r.text;
            return TMessageBoxAnswer{};
        });
    }

    // Rows must be in db before this call, as the table is read right here. A second call builds a
    // new object and then destroys the previous one, so references returned earlier become
    // invalid.
    TSettings& Load()
    {
        settings = std::make_unique<TSettings>();
        settings->LoadFromTable(*db.table);
        return *settings;
    }

    // The member order matters: homeScope needs the path of home, and destruction runs in reverse.
    // So settings goes before db, whose table it points to, and the scope ends before the folder
    // is removed.
    testsupport::TempFolder home;
    HomeScope homeScope{home.path()};
    SettingsDb db;
    std::unique_ptr<TSettings> settings;
    QStringList messages;
};

} // namespace

TEST_F(Settings, AnEmptyTableGivesTheDefaults)
{
    // Both globals start away from their defaults to tell apart what a load resets from what it
    // leaves. The quantity mode must go from 3 to 0, while PriceDecimalsMode must still be 4
    // afterwards.
    CurrencyGlobals().PriceDecimalsMode = 4;
    SetQuantityFormatMode(3);
    TSettings& s = Load();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    EXPECT_EQ(s.QuantityFormat, 0);
    EXPECT_EQ(QuantityFormatMode(), 0);
    EXPECT_EQ(s.TaxRate1, 0);
    EXPECT_EQ(s.TaxRate2, 0);
    EXPECT_EQ(KVCurrencySetup().TaxRate1, 0);
    EXPECT_EQ(KVCurrencySetup().TaxRate2, 0);
    EXPECT_EQ(s.AddressGroups, QStringList({"Interessenten", "Kunden"}));
    EXPECT_EQ(s.DiscountTexts.size(), 5);
    EXPECT_EQ(s.PaymentTexts.size(), 69);
    EXPECT_EQ(s.PaymentTexts.first(), "Der Betrag ist bis zum ");
    EXPECT_EQ(s.DiscountRates, QStringList({"5", "10", "15", "20", "25", "30"}));
    EXPECT_EQ(s.Priorities, QStringList({"Normal", "Wichtig", "Sehr Wichtig"}));
    ASSERT_EQ(s.AutoActions->Count(), 14);
    for (int i = 0; i < 14; ++i)
        EXPECT_TRUE(s.AutoActions->GetItem(i)->IsOff());
    EXPECT_EQ(s.DocumentKinds, QStringList({"Nicht ändern", "LIEFERSCHEIN", "AUFTRAGSBESTÄTIGUNG"}));
    EXPECT_TRUE(s.DefaultTaxRateSwitch);
    EXPECT_EQ(AddressExTextIndex(), 21);
    EXPECT_EQ(CurrencyGlobals().PriceDecimalsMode, 4);
    EXPECT_EQ(KVCurrencySetup().Flag10000, 0);
    EXPECT_EQ(s.InfoList, QStringList({"lieferbar", "nicht lieferbar"}));
    EXPECT_EQ(s.Salutations, QStringList({"Sehr geehrte Frau,", "Sehr geehrter Herr,"}));
    EXPECT_EQ(s.List1510.size(), 81);
    EXPECT_EQ(s.FreeTypes[4], "FREIER TYP 5");
    // Loading an empty table and merely constructing the object give different captions: here the
    // colon follows the percent sign, while the unloaded object below has it straight after
    // "Steuer".
    EXPECT_EQ(s.TotalsCaptions[0][2], "+Steuer [ST1]%:");
    // The rate is changed after the load and before the next construction. If the constructor
    // wrote its own default rate to the global, the 16 would be lost and the check below would
    // fail.
    KVCurrencySetup().TaxRate1 = 16;
    const TSettings fresh;
    EXPECT_EQ(fresh.TotalsCaptions[0][2], "+Steuer: [ST1]%");
    EXPECT_EQ(fresh.PaymentTexts.size(), 69);
    EXPECT_EQ(fresh.AutoActions->Count(), 14);
    EXPECT_EQ(fresh.AddressGroups.size(), 2);
    EXPECT_EQ(KVCurrencySetup().TaxRate1, 16);   // creating the object changes no global
    EXPECT_EQ(s.HeaderCaptions[2], "Kundennummer ");
    EXPECT_EQ(s.Row15001, "000001");
    EXPECT_EQ(s.Row4997, "Erinnerung an den Zahlungsstatus");
    EXPECT_EQ(s.Row13031, 3);
    EXPECT_EQ(s.ChargeLines->Table().RecordCount(), 0);
    EXPECT_EQ(s.ChargeLines->Table().FieldCount(), 6);
    EXPECT_EQ(ArticleFieldCaptionGlobals()[2], "Bestellnummer");
    // The start value 9 differs from the three expected results, so an output argument that is
    // left unwritten makes the test fail.
    std::uint8_t a = 9, b = 9, c = 9;
    GetAdressInsertOptions(a, b, c);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(UserFieldsOrder().Modes[4], 1);
    EXPECT_EQ(UserFieldsOrder().Modes[5], 0);
}

TEST_F(Settings, SingleRowsFollowTheirRules)
{
    // A case writes one row with the given text and lines into an otherwise empty table. After the
    // load, check looks at the object or at the globals the load has set.
    struct Case {
        const char* name;
        int row;
        QString text;
        QStringList lines;
        std::function<void(TSettings&)> check;
    };
    // Unusable values end in a fixed value instead of an error: 9 in row 13031 gives 3, and 5 in
    // row 16003 gives 0. Row 15001 is filled with zeros on the right, so "1" becomes "100000" and
    // not "000001", while "1234567" ends as "900000".
    const Case cases[] = {
        {"666 21", 666, "21", {}, [](TSettings& s) {
             // The text is read by position, one digit per setting: "21" gives 2 and 1, and the
             // missing third and fourth characters count as 0 and off.
             EXPECT_EQ(s.CaseSettings.Case1, 2);
             EXPECT_EQ(s.CaseSettings.Case2, 1);
             EXPECT_EQ(s.CaseSettings.Case3, 0);
             EXPECT_FALSE(s.CaseSettings.Flag);
         }},
        {"666 0001", 666, "0001", {}, [](TSettings& s) {
             EXPECT_EQ(s.CaseSettings.Case1 + s.CaseSettings.Case2 + s.CaseSettings.Case3, 0);
             EXPECT_TRUE(s.CaseSettings.Flag);
         }},
        {"15001 short", 15001, "1", {}, [](TSettings& s) { EXPECT_EQ(s.Row15001, "100000"); }},
        {"15001 large", 15001, "1234567", {}, [](TSettings& s) { EXPECT_EQ(s.Row15001, "900000"); }},
        {"202 without the first kind", 202, "", {"LIEFERSCHEIN", "RECHNUNG"}, [](TSettings& s) {
             // The stored list replaces the default list, so "AUFTRAGSBESTÄTIGUNG" is gone, but
             // "Nicht ändern" is put in front when the row lacks it.
             EXPECT_EQ(s.DocumentKinds, QStringList({"Nicht ändern", "LIEFERSCHEIN", "RECHNUNG"}));
         }},
        {"12000 text", 12000, "abc", {}, [](TSettings& s) { EXPECT_EQ(s.PurchasePriceMode, 2); }},
        {"4998 text", 4998, "x", {}, [](TSettings& s) { EXPECT_EQ(s.Row4998, 30); }},
        {"51004 text", 51004, "x", {"Default_ZZDays=30", "Default_SkontoProz=3,5"}, [](TSettings& s) {
             // The text and the lines are judged separately: "x" is no number and gives -1, yet
             // the name=value lines still count. No line sets the discount day, so it has its
             // default 5.
             EXPECT_EQ(s.Row51004, -1);
             EXPECT_EQ(s.DefaultZZDays, 30);
             EXPECT_EQ(s.DefaultSkontoDay, 5);
             EXPECT_DOUBLE_EQ(s.DefaultSkontoProz, 3.5);
         }},
        {"949 point", 949, "19.5", {}, [](TSettings& s) {
             // A decimal point and a decimal comma both give 19.5, and the rate reaches the global
             // currency setup as well as the object.
             EXPECT_DOUBLE_EQ(s.TaxRate1, 19.5);
             EXPECT_DOUBLE_EQ(KVCurrencySetup().TaxRate1, 19.5);
         }},
        {"949 comma", 949, "19,5", {}, [](TSettings& s) {
             EXPECT_DOUBLE_EQ(s.TaxRate1, 19.5);
             EXPECT_DOUBLE_EQ(s.LoadedTaxRate1, 19.5);
         }},
        {"9215 other", 9215, "7", {}, [](TSettings& s) {
             // The mode 7 is kept as read instead of falling back to 0, and the mask in force is
             // then "######.###".
             EXPECT_EQ(s.QuantityFormat, 7);
             EXPECT_EQ(GetQuantityMask(), "######.###");
         }},
        {"3003 state 2", 3003, "2", {}, [](TSettings&) { EXPECT_EQ(AddressExTextIndex(), 2); }},
        {"13031 outside", 13031, "9", {}, [](TSettings& s) { EXPECT_EQ(s.Row13031, 3); }},
        {"16003 outside", 16003, "5", {}, [](TSettings& s) { EXPECT_EQ(s.Row16003, 0); }},
        {"23001 text", 23001, "x", {}, [](TSettings& s) { EXPECT_EQ(s.Row23001, 0); }},
        {"951 zero", 951, "0", {}, [](TSettings& s) { EXPECT_FALSE(s.DefaultTaxRateSwitch); }},
        {"5024 date", 5024, "24.12.2024", {}, [](TSettings& s) { EXPECT_EQ(s.Row5024, EncodeDate(2024, 12, 24)); }},
        {"5021 text", 5021, "abc", {}, [](TSettings& s) { EXPECT_EQ(s.Row5021, 0); }},
        {"12011 one switch", 12011, "0", {}, [](TSettings& s) {
             // A text of one character decides the first switch only; the second one stays on.
             EXPECT_FALSE(s.Row12011Switch1);
             EXPECT_TRUE(s.Row12011Switch2);
         }},
        {"16009 pattern", 16009, " AB ", {"0x0y00", " S ", "123456"}, [](TSettings& s) {
             // Blanks around prefix and suffix are cut. From "0x0y00" just the zeros remain, which
             // makes "0000", and the counter "123456" is shortened to "1234", four digits like the
             // pattern.
             EXPECT_EQ(s.Row16009Prefix, "AB");
             EXPECT_EQ(s.Row16009Pattern, "0000");
             EXPECT_EQ(s.Row16009Suffix, "S");
             EXPECT_EQ(s.Row16009Counter, "1234");
         }},
        {"1512 captions", 1512, "", {"", "Lang", "", "Farbe=Lackfarbe", "", "", "", "", "", "", "", "", "",
                                     "TUserCaptionOrders.Direct=2100000000"},
         [](TSettings& s) {
             EXPECT_EQ(s.ArticleFieldCaptions[0], "Bezeichnung1");
             EXPECT_EQ(s.ArticleFieldCaptions[1], "Lang");
             EXPECT_EQ(UserFieldsOrder().Names[0], "Farbe");
             EXPECT_EQ(UserFieldsOrder().Captions[0], "Lackfarbe");
             EXPECT_EQ(UserFieldsOrder().Names[1], "INFO2");
             EXPECT_EQ(UserFieldsOrder().Modes[0], 2);
             EXPECT_EQ(UserFieldsOrder().Modes[1], 1);
             EXPECT_EQ(UserFieldsOrder().Modes[2], 0);
             EXPECT_EQ(UserFieldsOrder().Modes[4], 0);
         }},
        {"1501 sorted", 1501, "", {"b", "A", "c"}, [](TSettings& s) {
             EXPECT_EQ(s.Salutations, QStringList({"A", "b", "c"}));
         }},
        {"920 units", 920, "", {"1Stk", "2m"}, [](TSettings& s) {
             // The leading digit is split off as the code: "1Stk" becomes unit "Stk" with code
             // "1". The two lists stay parallel, so an index means the same unit in both.
             EXPECT_EQ(s.Units, QStringList({"Stk", "m"}));
             EXPECT_EQ(s.UnitCodes, QStringList({"1", "2"}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own table and object, so rows can't add up. The globals are not reset
        // between cases, which means that a check on a global relies on its own load having set
        // it.
        SettingsDb fresh;
        fresh.Row(c.row, c.text, c.lines);
        TSettings s;
        s.LoadFromTable(*fresh.table);
        c.check(s);
    }
    // Checked once after all cases: odd values in single rows are replaced silently, without a
    // message.
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
}

TEST_F(Settings, SecondCurrency)
{
    struct Case {
        const char* name;
        const char* active;   // nullptr: no row 20012
        const char* factor;
        double expectFactor;
        const char* expectSuffix;
    };
    // The stored factor counts only if the currency is active and the value is not too small:
    // 1.95583 is taken, but 0,005 gives 1.5. If inactive, a stored 2 is ignored too and the suffix
    // becomes " 2.W.". The inactive cases come after the active ones, so a leftover "EUR" in the
    // globals would show.
    const Case cases[] = {
        {"active, small factor", "1", "0,005", 1.5, "EUR"},
        {"active", "1", "1.95583", 1.95583, "EUR"},
        {"inactive", nullptr, "2", 1.5, " 2.W."},
        {"switched off", "0", "2", 1.5, " 2.W."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsDb fresh;
        if (c.active)
            fresh.Row(20012, c.active);
        fresh.Row(20010, c.factor);
        fresh.Row(200011, "EUR");
        fresh.Row(200030, "1");
        // The text is the caption for block 0 and the lines serve blocks 1 and 2. The empty first
        // line tests the fallback in between.
        fresh.Row(20004, "Warenwert EUR:", {"", "Zweite"});
        TSettings s;
        s.LoadFromTable(*fresh.table);
        EXPECT_DOUBLE_EQ(s.AlterCurrency.GetFactor(), c.expectFactor);
        EXPECT_EQ(s.AlterCurrency.GetSuffix(), c.expectSuffix);
        // The load must hand the same factor and suffix to the global currency setup and the
        // drawing setup, or they would disagree with the object.
        EXPECT_DOUBLE_EQ(KVCurrencySetup().AlterCurrency.Factor, c.expectFactor);
        EXPECT_EQ(KVCurrencySetup().AlterCurrency.Text, c.expectSuffix);
        EXPECT_EQ(PartsDataDrawingSetup().CurrencyTexts.FieldText, c.expectSuffix);
        // A missing row 20012 and a row holding "0" both mean off. The pointer is tested first
        // because nullptr marks the missing row.
        const bool on = c.active && QString(c.active) == "1";
        EXPECT_EQ(KVCurrencySetup().AlterCurrency.Flag1, on ? 1 : 0);
        EXPECT_EQ(s.AlterCurrency.TotalsCaptions[0][0], on ? "Warenwert EUR:" : "Warenwert:");
        EXPECT_EQ(s.AlterCurrency.TotalsCaptions[1][0], "Warenwert:");   // empty line keeps the main text
        EXPECT_EQ(s.AlterCurrency.TotalsCaptions[2][0], on ? "Zweite" : "Warenwert:");
    }
}

TEST_F(Settings, TheTableIsPreparedAndFailuresAreReported)
{
    db.Row(949, "16");
    db.Row(950, "7");
    // The table is closed while the second index is added and opened again before that index is
    // selected.
    db.table->Close();
    db.conn.AddIndex(suitetables::kSettingsTable, {"Text", {"StringItem"}, 0});
    db.table->Open();
    db.table->SetIndexName("Text");
    // The table is handed over in an awkward state: sorted by another index and filtered to row
    // 950. The load has to undo both, since the filter hides row 949 and TaxRate1 would otherwise
    // not become 16.
    db.table->SetFilterText("Ident = 950");
    db.table->SetFiltered(true);
    TSettings& s = Load();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    EXPECT_EQ(s.TaxRate1, 16);
    EXPECT_EQ(s.TaxRate2, 7);
    EXPECT_FALSE(db.table->Filtered());
    EXPECT_EQ(db.table->IndexName(), "Ident");
    // The object keeps a pointer to the caller's table, not a copy, and db still owns it.
    EXPECT_EQ(s.SettingsTable, db.table.get());

    // no index "Ident": the access message, the values stay
    db::MemTable noIndex({{"Ident", db::FieldType::Integer, 0, false},
                          {"StringItem", db::FieldType::String, 255, false},
                          {"MemoItem", db::FieldType::Memo, 0, false}}, "<setup>");
    // This table has the needed fields but no index. Its name contains angle brackets because the
    // message is HTML and must show them escaped.
    noIndex.Open();
    s.LoadFromTable(noIndex);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("<B>Einstellungen Zugriffsfehler.</B><br>"));
    EXPECT_TRUE(messages[0].contains("&lt;setup&gt;")) << messages[0].toStdString();
    // The load gives up before it resets anything: had the defaults been applied first, the rate
    // would be 0 and not the 16 from the earlier load.
    EXPECT_EQ(s.TaxRate1, 16);

    // a closed table likewise
    messages.clear();
    // Never opened and without fields; the messages were cleared before, so the count of one
    // belongs to this load alone.
    db::MemTable closed;
    s.LoadFromTable(closed);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("<B>Einstellungen Zugriffsfehler.</B><br>"));
    EXPECT_EQ(s.TaxRate1, 16);
}

TEST_F(Settings, AnErrorOutsideTheRowsIsReportedAndTheLoadFinishes)
{
    // With the index present the access check passes, and the error arises later, when the missing
    // MemoItem field is read. That is why another message is expected than for a table without the
    // index.
    db::MemTable noMemo({{"Ident", db::FieldType::Integer, 0, false},
                         {"StringItem", db::FieldType::String, 255, false}});
    noMemo.AddIndex({"Ident", {"Ident"}, 0});
    noMemo.Open();
    noMemo.Append();
    noMemo.FieldByName("Ident")->SetAsInteger(1530);
    noMemo.FieldByName("StringItem")->SetAsString("<x>");
    noMemo.Post();
    CurrencyGlobals().PriceDecimalsMode = 1;
    TSettings s;
    s.LoadFromTable(noMemo);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("<B>Möglicher Fehler in der Datenbank:<br></B>"));
    EXPECT_TRUE(messages[0].endsWith("<br>Führen Sie das Datenbankdienstprogramm aus."));
    EXPECT_TRUE(messages[0].contains("MemoItem"));
    // The load goes on after the error, so the lists still have their default sizes.
    EXPECT_EQ(s.PaymentTexts.size(), 69);
    EXPECT_EQ(s.AddressGroups.size(), 2);
    EXPECT_EQ(CurrencyGlobals().PriceDecimalsMode, 1);
}

TEST_F(Settings, BadContentKeepsTheDefaultsWithoutMessages)
{
    // A null character between the digits makes the text unusable as a number: the rate must be 0,
    // neither 1 nor 19.
    db.Row(949, QString("1") + QChar(0) + "9");
    db.Row(1511, "", {"TPF0 junk"});
    db.RowBytes(752, "1<br>Name", QByteArray("\"a\",\"b\"\r\n\"\xff\xfe", 14));
    db.Row(20, "", {"\"x\",\"y"});
    // Cut to 20 bytes, the compressed data can no longer be unpacked in full.
    db.RowBytes(8101, "", ZCompressBytes(QByteArray(1000, 'x')).left(20));
    db.RowBytes(8102, "", QByteArray("not a picture"), "Logo");
    // The first line should be a number and the sixth a mode. Neither can be read, so the checks
    // below expect the defaults 1.875 and 2.
    db.Row(14501, "", {"abc", "", "", "", "", "zwei"});
    // Ten megabytes without a line break must come back as a single list entry.
    db.RowBytes(16001, "", QByteArray(10 * 1024 * 1024, 'a'));
    TSettings& s = Load();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    EXPECT_EQ(s.TaxRate1, 0);
    EXPECT_EQ(s.AutoActions->Count(), 14);
    EXPECT_EQ(GetAdressExtraSetup().Count(), 5);
    EXPECT_TRUE(GetAdressExtraSetup().NamesOnly);
    // The unclosed quote in row 20 does not discard the line; it still yields one record.
    EXPECT_EQ(s.ChargeLines->Table().RecordCount(), 1);
    EXPECT_EQ(s.HtmlBlock->Value1, 1.875);
    EXPECT_EQ(s.HtmlBlock->Mode, 2);
    EXPECT_EQ(s.List16001.size(), 1);
    QImage image;
    // Three causes of failure: bytes that are no picture, broken compression and a row that does
    // not exist. The same image is passed each time and must still be null at the end.
    EXPECT_FALSE(s.LoadLogo(8102, image));
    EXPECT_FALSE(s.LoadLogo(8101, image));
    EXPECT_FALSE(s.LoadLogo(4711, image));
    EXPECT_TRUE(image.isNull());
}

TEST_F(Settings, LogosAutomaticActionsAndChargeLines)
{
    const QByteArray png = widgetkit::FilledPng(QSize(4, 3), Qt::red);
    db.RowBytes(8101, "", ZCompressBytes(png));
    // The record has to be found and put into edit mode before its Logo field can be set, and Post
    // stores the change.
    db.table->Locate("Ident", 8101);
    db.table->Edit();
    db.table->FieldByName("Logo")->SetAsBytes(ZCompressBytes(png));
    db.table->Post();

    // Three items are stored where the settings hold 14. The number in the BCC address shows that
    // the order is kept, and items 3 to 13 must be filled up as switched off.
    TAutoActionItems actions;
    for (int i = 0; i < 3; ++i) {
        TAutoActionItem& it = actions.Add();
        it.PDFFileAfterSave = TAutoActionMode::aa_auto;
        it.DefaultMailType = TAutoActionMailType::aa_pdf;
        it.BCC = QString("buero%1@firma.de").arg(i);
    }
    db.RowBytes(1511, "", actions.SaveToStream());
    // The comma in "4,95" stands inside quotes, so it does not split the field and is read as the
    // decimal sign, giving 4.95.
    db.Row(20, "", {"\"Fracht\",\"Fracht brutto\",\"Fracht netto\",\"\",\"19\",\"4,95\""});
    TSettings& s = Load();
    EXPECT_EQ(s.Logos[0], png);
    QImage image;
    EXPECT_TRUE(s.LoadLogo(8101, image));
    EXPECT_EQ(image.size(), QSize(4, 3));

    ASSERT_EQ(s.AutoActions->Count(), 14);
    EXPECT_EQ(s.AutoActions->GetItem(2)->BCC, "buero2@firma.de");
    EXPECT_EQ(s.AutoActions->GetItem(0)->PDFFileAfterSave, TAutoActionMode::aa_auto);
    EXPECT_TRUE(s.AutoActions->GetItem(3)->IsOff());
    EXPECT_TRUE(s.AutoActions->GetItem(13)->IsOff());

    db::MemTable& lines = s.ChargeLines->Table();
    ASSERT_EQ(lines.RecordCount(), 1);
    lines.First();
    EXPECT_EQ(lines.FieldByName("Steuer")->AsInteger(), 19);
    EXPECT_DOUBLE_EQ(lines.FieldByName("Value")->AsFloat(), 4.95);
    // Loading the same table again must replace the charge lines; if it appended them, the count
    // would be 2.
    s.LoadFromTable(*db.table);
    EXPECT_EQ(s.ChargeLines->Table().RecordCount(), 1);
}

TEST_F(Settings, TaxRateListAndCaptions)
{
    // The old entry shows that the list is emptied before it is filled.
    QStringList list{"alt"};
    // Rates have two digits before the comma, so 7 becomes "07,00". They keep the order of the
    // arguments, and the flag decides whether the third entry is "00,00" or empty.
    TSettings::FillTaxRateList(list, true, 19, 7);
    EXPECT_EQ(list, QStringList({"19,00", "07,00", "00,00"}));
    TSettings::FillTaxRateList(list, false, 7, 19);
    EXPECT_EQ(list, QStringList({"07,00", "19,00", ""}));
    EXPECT_EQ(TSettings::PurchasePriceModeCaptions().size(), 3);
    EXPECT_EQ(TUpperLowerPartField::CaseCaptions()[1], "Großschreibung");
    EXPECT_EQ(TUpperLowerPartField::GetCharCase(2), TUpperLowerPartField::CharCase::Lower);
    // A value outside the known cases, such as 7, counts as Normal.
    EXPECT_EQ(TUpperLowerPartField::GetCharCase(7), TUpperLowerPartField::CharCase::Normal);
    {
        // The inner block ends the life of s before the last checks. The drawing setup holds a
        // plain pointer into s, which must be null afterwards, while the data ident stays set.
        TSettings s;
        s.SetDataIdent("DB-1");
        s.PublishDrawingSetup();
        EXPECT_EQ(PartsDataDrawingSetup().PriceGroups, s.PriceGroups.get());
    }
    EXPECT_EQ(GlobalDataIdent(), "DB-1");
    EXPECT_EQ(PartsDataDrawingSetup().PriceGroups, nullptr);   // no reference into a freed object
}
