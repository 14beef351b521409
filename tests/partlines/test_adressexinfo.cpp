// Tests of an address's extra info: saved and loaded, delivery address, commission settings.
#include "foundation/blobfields.h"
#include "foundation/classregistry.h"
#include "partlines/adressexinfo.h"
#include "foundation/currency.h"
#include "platform/db/memtable.h"

#include <gtest/gtest.h>

#include <QBuffer>

// A hook as another module would register it.
class TTestCalcProvider : public TCustomExtraCalcProvider {
    Q_OBJECT
public:
    // Q_INVOKABLE lets the meta-object call this constructor, which a class needs to be created
    // from its registration alone.
    Q_INVOKABLE explicit TTestCalcProvider(QObject* parent = nullptr) : TCustomExtraCalcProvider(parent) {}
    // Leaves a visible mark instead of an empty text, so HookClassFoundByName can tell that this
    // override ran.
    void Clear() override { Text = QStringLiteral("leer"); }
};

namespace {

// The currency settings are global, so they are reset before and after each test. The factor set
// here is the value that ClearingAndAssigning expects in CurrencyInfo_2EURO of a new or cleared
// object.
class AdressExInfo : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetCurrencySettings();
        KVCurrencySetup().AlterCurrency.Factor = 1.95583;
    }
    void TearDown() override { ResetCurrencySettings(); }
};

// Returns the bytes that SaveToStream writes. With clearFirst false, typed items already held by
// the object are kept, which KeptItemsOfUnknownCodesTravelOn relies on.
QByteArray Save(TAdressExInfo& info, bool clearFirst = true)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    info.SaveToStream(b, clearFirst);
    return b.data();
}

// The bytes come by value because QBuffer works on a non-const array that must outlive it.
void Load(TAdressExInfo& info, QByteArray bytes)
{
    QBuffer b(&bytes);
    b.open(QIODevice::ReadOnly);
    info.LoadFromStream(b);
}

// Builds a stream directly from typed items, so a test can feed codes and texts that saving a
// filled object would not produce. The wrapper takes a pointer, hence the local copy.
QByteArray ItemStream(TAdressExInfoDatas items)
{
    return TAdressExInfoDatasWrapper(&items).WriteStream();
}

// Every field as a line, so two objects compare field by field.
QStringList Fields(const TAdressExInfo& i)
{
    // The address lines come first, so entries 0 to 9 of the result match Lines[0] to Lines[9].
    // Tests that patch expected[8] depend on this order.
    QStringList f;
    for (const QString& line : i.Lieferanschrift.Lines)
        f << "Lieferanschrift=" + line;
    // 17 significant digits are enough to tell any two different doubles apart, so comparing the
    // texts is as strict as comparing the values.
    f << QString("Flag=%1").arg(i.Lieferanschrift.Flag) << QString("SkontoProz=%1").arg(i.SkontoProz, 0, 'g', 17)
      << QString("SkontoDay=%1").arg(i.SkontoDay) << QString("ZZDays=%1").arg(i.ZZDays)
      << "Default_Worker=" + i.Default_Worker << "SuperLayoutname=" + i.SuperLayoutname << "Vertreter=" + i.Vertreter
      << QString("VertreterID=%1").arg(i.VertreterID)
      << QString("DirectProvsion=%1").arg(i.Vertreter_DirectProvsion, 0, 'g', 17)
      << QString("Print=%1").arg(i.Vertreter_Print) << QString("Provision=%1").arg(i.Vertreter_Provision, 0, 'g', 17)
      << QString("IsClose=%1").arg(i.Vertreter_Provision_IsClose) << "PayInfo=" + i.ProvisionsPayInfo
      << "PartsDiscount=" + i.PartsDiscount.join('|') << "ProvisionsInfo=" + i.ProvisionsInfo.join('|')
      << QString("CurrentGewinn=%1").arg(i.CurrentGewinn, 0, 'g', 17) << "CareOf=" + i.AdressExInfoCareOfAdress.Name
      << QString("CareOfID=%1").arg(i.AdressExInfoCareOfAdress.ID) << QString("ZCondition=%1").arg(i.ZConditionIndex)
      << "FirstDoc=" + i.FirstDoc << "EndDoc=" + i.EndDoc << "FirstLayout=" + i.FirstDoc_SuperLayoutName
      << "EndLayout=" + i.EndDoc_SuperLayoutName << "Expression=" + i.Expression.Text()
      << QString("2EURO=%1").arg(i.CurrencyInfo_2EURO, 0, 'g', 17) << "Hook=" + i.ExtraCalcProvider().Text
      << "Warnings=" + i.Warnings << "Crypted=" + i.CryptedData << QString("Auto0Tax=%1").arg(i.Auto0Tax)
      << QString("Konto=%1").arg(i.AdressBookKonto) << "Macro=" + i.LongTextMacro << "LUID=" + i.LUID
      << "LINKUID=" + i.LINKUID;
    return f;
}

// Gives the fields values that differ from those of a cleared object, so a field lost in saving,
// loading or assigning shows up. Vertreter_Print is false for that reason, as its default is true.
// A new field belongs both here and in Fields.
void Fill(TAdressExInfo& i)
{
    for (int n = 0; n < 10; ++n)
        i.Lieferanschrift.Lines[size_t(n)] = QString("Zeile %1").arg(n + 1);
    i.Lieferanschrift.Flag = true;
    i.SkontoProz = 2.25;
    i.SkontoDay = 10;
    i.ZZDays = 30;
    i.Default_Worker = "Meier";
    i.SuperLayoutname = "Layout A";
    i.Vertreter = "Vertreter Süd";
    i.VertreterID = 42;
    i.Vertreter_DirectProvsion = 12.5;
    i.Vertreter_Print = false;
    i.Vertreter_Provision = 99.125;
    i.Vertreter_Provision_IsClose = true;
    i.ProvisionsPayInfo = "ausgezahlt";
    // The empty entry in the middle must survive, since the position of a discount in the list
    // would otherwise shift.
    i.PartsDiscount = {"5", "7,5", "", "10"};
    i.ProvisionsInfo = {"Provision 10 %", "von 1.000,00"};
    i.CurrentGewinn = 1234.56;
    i.AdressExInfoCareOfAdress = {"c/o Müller", 77};
    i.ZConditionIndex = 9;
    i.FirstDoc = "ANGEBOT";
    i.EndDoc = "RECHNUNG";
    i.FirstDoc_SuperLayoutName = "L1";
    i.EndDoc_SuperLayoutName = "L2";
    i.Expression = {"a+b", "Summe", "0.00", "#"};
    i.CurrencyInfo_2EURO = 1.5;
    i.ExtraCalcProvider().Text = "Rechner";
    // The line break inside the text checks that a multi-line value stays one item.
    i.Warnings = "Achtung\r\nzweite Zeile";
    i.CryptedData = "geheim";
    i.Auto0Tax = true;
    i.AdressBookKonto = 8400;
    i.LongTextMacro = "{MAKRO}";
    i.LUID = "luid-1";
    i.LINKUID = "link-2";
}

// Round trip through the stream: the loaded object must match field by field, and saving it again
// must give the same bytes.
TEST_F(AdressExInfo, SaveAndLoadKeepEveryFieldButDeliveryLine9)
{
    TAdressExInfo2 a;
    Fill(a);
    a.MoreData = {"info@firma.de", "zweite@firma.de"};
    const QByteArray bytes = Save(a);

    TAdressExInfo2 b;
    Load(b, bytes);
    QStringList expected = Fields(a);
    // Lines[8], the ninth address line, is not carried through the stream and comes back empty,
    // although Fill sets it to "Zeile 9".
    expected[8] = "Lieferanschrift=";
    EXPECT_EQ(Fields(b), expected);
    EXPECT_EQ(b.MoreData, a.MoreData);
    EXPECT_EQ(Save(b), bytes);

    // Codes in the order of saving, the extra lines first.
    QList<int> codes;
    // Fixes the stored order, which does not follow the numbers: 4 comes before 3, and 16 before
    // 15. Both MoreData lines travel in the single item of code 100.
    for (const TAdressExInfoData& d : b.Items)
        codes << d.DataType;
    EXPECT_EQ(codes, QList<int>({100, 1, 2, 4, 3, 5, 6, 12, 8, 20, 271, 272, 27, 270, 9, 14, 16, 15, 17, 18, 19,
                                 21, 24, 28, 30, 110, 120, 140, 141, 145, 146, 142, 150, 152}));
    // Numbers are stored as text with a decimal comma, so 2.25 becomes "2,25". The indexes follow
    // the code list above: position 2 holds code 2, position 16 code 16 and position 17 code 15.
    EXPECT_EQ(b.Items[2].SimpleData, "2,25");
    EXPECT_EQ(b.Items[16].SimpleData, "99,125");
    EXPECT_EQ(b.Items[17].SimpleData, "0");     // Vertreter_Print

    // A plain object reads the same fields and no extra lines.
    TAdressExInfo c;
    // The item of code 100 means nothing to the plain class and must not disturb the other fields.
    Load(c, bytes);
    EXPECT_EQ(Fields(c), expected);
}

// Loads small hand-made item lists into a new object and checks one field by its name in Fields.
// This pins down how odd, repeated and out-of-range values are read.
TEST_F(AdressExInfo, ItemRules)
{
    struct Case {
        TAdressExInfoDatas items;
        const char* field;
        QString value;
    };
    // For code 24, 3 and 8 are kept, but 5 gives -1, as do 12 (the name list ends at 11) and text.
    // Of two items with code 6 the last wins. Flags differ by code: "x" for 15 and "2" for 17
    // count as true, while "true" for 145 counts as false. Numbers that are unreadable or too
    // large, such as 1e999 or 99999999999, give 0. The unknown code 999 is skipped. Expression
    // lines are trimmed, and missing ones are filled up as empty.
    const Case cases[] = {
        {{{"5", 24}}, "ZCondition", "-1"},
        {{{"8", 24}}, "ZCondition", "8"},
        {{{"3", 24}}, "ZCondition", "3"},
        {{{"12", 24}}, "ZCondition", "-1"},
        {{{"abc", 24}}, "ZCondition", "-1"},
        {{{"A", 6}, {"B", 6}}, "Vertreter", "B"},
        {{{"x", 15}}, "Print", "1"},
        {{{"0", 15}}, "Print", "0"},
        {{{"2", 17}}, "IsClose", "1"},
        {{{"true", 145}}, "Auto0Tax", "0"},
        {{{"1", 145}}, "Auto0Tax", "1"},
        {{{"1e999", 9}}, "CurrentGewinn", "0"},
        {{{"abc", 2}}, "SkontoProz", "0"},
        {{{"99999999999", 12}}, "VertreterID", "0"},
        {{{"Wert", 999}, {"Ma", 5}}, "Default_Worker", "Ma"},
        {{{"a\r\nb", 8}}, "PartsDiscount", "a|b"},
        {{{" x \r\ny", 28}}, "Expression", "x\r\ny\r\n\r\n"},
    };
    for (const Case& c : cases) {
        TAdressExInfo info;
        Load(info, ItemStream(c.items));
        // The equals sign is part of the prefix so that "Vertreter" does not also match the
        // VertreterID line.
        const QString prefix = QString::fromLatin1(c.field) + "=";
        // This text stays if no line has the prefix, so a mistyped field name in the table fails
        // instead of passing.
        QString got = "(fehlt)";
        for (const QString& f : Fields(info))
            if (f.startsWith(prefix))
                got = f.mid(prefix.size());
        EXPECT_EQ(got, c.value) << c.field << " " << c.items.front().SimpleData.toStdString();
    }
}

TEST_F(AdressExInfo, DeliveryAddressTextForm)
{
    TLieferAnschrift l;
    l.SetText("Firma\r\n\r\n\r\n\r\nHauptstr. 1\r\n8000\r\nZürich\r\nz.Hd.\r\nCH-\r\nbeliebig\r\n1");
    EXPECT_EQ(l.Lines[9], "SCHWEIZ");
    EXPECT_EQ(l.Lines[8], "");
    EXPECT_TRUE(l.Flag);
    EXPECT_TRUE(l.IsComplete());
    // The lookup is case-sensitive: "ch-" is no known code, yet it still takes the place of "zehn"
    // unchanged. Without an eleventh line Flag goes back to false.
    l.SetText("a\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nch-\r\nzehn");
    EXPECT_EQ(l.Lines[9], "ch-");
    EXPECT_FALSE(l.Flag);
    EXPECT_FALSE(l.IsComplete());
    l.SetText("a\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nzehn");
    EXPECT_EQ(l.Lines[9], "zehn");
    l.Lines[8] = "neun";
    EXPECT_EQ(l.Text(), "a\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nzehn\r\n\r\n");

    // Each known code works with or without the dash. The last three, "de", "F" and "ATT", are not
    // in the table and come back as they are.
    const QStringList countries = {"DE", "DE-", "D", "D-", "AT", "AT-", "A-", "A", "CH", "CH-",
                                   "IT-", "IT", "I-", "I", "LU", "LU-", "LI", "LI-", "de", "F", "ATT"};
    QStringList names;
    for (const QString& c : countries)
        names << TLieferAnschrift::CountryName(c);
    EXPECT_EQ(names, QStringList({"DEUTSCHLAND", "DEUTSCHLAND", "DEUTSCHLAND", "DEUTSCHLAND", "ÖSTERREICH",
                                  "ÖSTERREICH", "ÖSTERREICH", "ÖSTERREICH", "SCHWEIZ", "SCHWEIZ", "ITALIEN",
                                  "ITALIEN", "ITALIEN", "ITALIEN", "LUXEMBURG", "LUXEMBURG", "LIECHTENSTEIN",
                                  "LIECHTENSTEIN", "de", "F", "ATT"}));

    TLieferAnschrift complete;
    // Lines[4] to Lines[7] decide completeness. Three of them are not enough, while the remaining
    // six lines may stay empty.
    complete.Lines[5] = complete.Lines[6] = complete.Lines[7] = "x";
    EXPECT_FALSE(complete.IsComplete());
    complete.Lines[4] = "Name";
    EXPECT_TRUE(complete.IsComplete());
}

// Covers three things: the defaults of a new object, which fields ClearOrderpart touches, and that
// Assign makes an independent copy.
TEST_F(AdressExInfo, ClearingAndAssigning)
{
    TAdressExInfo a;
    EXPECT_TRUE(a.Vertreter_Print);
    EXPECT_EQ(a.ZConditionIndex, -1);
    EXPECT_EQ(a.CurrencyInfo_2EURO, 1.95583);

    Fill(a);
    // With false, the document and layout names stay while profit, commission lines and expression
    // are cleared and the print flag returns to true. Address-related values such as Vertreter and
    // ZConditionIndex are untouched. Passing true also clears the document names.
    a.ClearOrderpart(false);
    EXPECT_EQ(a.FirstDoc, "ANGEBOT");
    EXPECT_EQ(a.EndDoc_SuperLayoutName, "L2");
    EXPECT_EQ(a.CurrentGewinn, 0);
    EXPECT_TRUE(a.Vertreter_Print);
    EXPECT_TRUE(a.ProvisionsInfo.isEmpty());
    // An empty expression is still four lines, hence three line breaks.
    EXPECT_TRUE(a.Expression.Text() == "\r\n\r\n\r\n");
    EXPECT_EQ(a.CurrencyInfo_2EURO, 1.95583);
    EXPECT_EQ(a.Vertreter, "Vertreter Süd");
    EXPECT_EQ(a.ZConditionIndex, 9);
    EXPECT_EQ(a.LongTextMacro, "{MAKRO}");
    a.ClearOrderpart(true);
    EXPECT_EQ(a.FirstDoc, "");
    EXPECT_EQ(a.FirstDoc_SuperLayoutName, "");

    TAdressExInfo2 source;
    Fill(source);
    source.MoreData = {"x"};
    Save(source);
    TAdressExInfo2 copy;
    copy.Assign(source);
    EXPECT_EQ(Fields(copy), Fields(source));
    EXPECT_EQ(copy.MoreData, source.MoreData);
    EXPECT_TRUE(copy.Items.empty());         // the typed items are not copied
    // Changes made to the source after Assign must not reach the copy. The list keeps its four
    // entries, and each object has its own hook, whose text is copied rather than shared.
    source.PartsDiscount << "neu";
    source.ExtraCalcProvider().Text = "anders";
    EXPECT_EQ(copy.PartsDiscount.size(), 4);
    EXPECT_EQ(copy.ExtraCalcProvider().Text, "Rechner");

    TAdressExInfo plain;
    // Assigning an extended object to a plain one takes over the shared fields, here in the state
    // after the changes above.
    plain.Assign(source);
    EXPECT_EQ(Fields(plain), Fields(source));
}

// Reads the info from the EXTB field of a dataset, in good and bad forms. Bad data must end in a
// cleared object, not in a partly filled one.
TEST_F(AdressExInfo, ExtbStoredCompressedPlainOrDamaged)
{
    TAdressExInfo2 a;
    Fill(a);
    a.MoreData = {"info@firma.de"};
    const QByteArray bytes = Save(a);
    QStringList expected = Fields(a);
    expected[8] = "Lieferanschrift=";

    db::MemTable t(QList<db::FieldDef>{{"ID", db::FieldType::Integer}, {"EXTB", db::FieldType::Blob}});
    t.Open();
    // Stores the bytes in a new row and loads from it. The target is filled with old values first,
    // so anything a failed load leaves behind appears in the returned text. MoreData stands before
    // the "#", the other fields after it.
    auto loadWith = [&](const QByteArray& stored) {
        t.Append();
        t.FieldByName("EXTB")->SetAsBytes(stored);
        t.Post();
        TAdressExInfo2 info;
        Fill(info);
        info.MoreData = {"alt"};
        LoadAdressExInfo(t, info);
        return info.MoreData.join('|') + "#" + Fields(info).join('|');
    };
    const QString wanted = "info@firma.de#" + expected.join('|');
    EXPECT_EQ(loadWith(bytes), wanted);
    // The stored bytes may be compressed or plain, and the loader has to recognise both without
    // being told.
    EXPECT_EQ(loadWith(ZCompressBytes(bytes)), wanted);

    TAdressExInfo2 cleared;
    const QString empty = "#" + Fields(cleared).join('|');
    QByteArray otherRoot = bytes;
    // The replacement has the same length, so the stream keeps its structure and differs only in
    // the name of its root class.
    otherRoot.replace("TAdressExInfoDatasWrapper", "TAdressExInfoDatasWrappez");
    // The half stream matters most: its beginning is valid, but none of the items read before the
    // break may remain.
    const QByteArray junk[] = {QByteArray(), "junk", bytes.left(bytes.size() / 2), otherRoot,
                               ZCompressBytes("junk"), QByteArray(100000, '\0')};
    for (const QByteArray& j : junk)
        EXPECT_EQ(loadWith(j), empty) << j.left(40).toHex().toStdString();

    // Huge stream: 100,000 items and a text of 10 MB.
    TAdressExInfoDatas many;
    // All these items have code 6, so the last one, "99999", must win.
    for (int i = 0; i < 100000; ++i)
        many.push_back({QString::number(i), 6});
    many.push_back({QString(10 * 1024 * 1024, QLatin1Char('w')), 140});
    TAdressExInfo big;
    Load(big, ItemStream(many));
    EXPECT_EQ(big.Vertreter, "99999");
    EXPECT_EQ(big.Warnings.size(), 10 * 1024 * 1024);

    // A dataset without EXTB or a closed one leaves a cleared object.
    db::MemTable none(QList<db::FieldDef>{{"ID", db::FieldType::Integer}});
    none.Open();
    TAdressExInfo2 info;
    Fill(info);
    LoadAdressExInfo(none, info);
    EXPECT_EQ("#" + Fields(info).join('|'), empty);
    t.Close();
    // Filled again because the load before has just cleared the object. Otherwise the check on the
    // closed dataset would prove nothing.
    Fill(info);
    LoadAdressExInfo(t, info);
    EXPECT_EQ("#" + Fields(info).join('|'), empty);
}

// An item whose code this class does not know stays in Items and is written out again when saving
// with clearFirst false. The old item "alt" is kept in the same way at loading, but it must not
// win over the field's new value "neu".
TEST_F(AdressExInfo, KeptItemsOfUnknownCodesTravelOn)
{
    TAdressExInfo a;
    Load(a, ItemStream({{"fremd", 999}, {"alt", 6}}));
    a.Vertreter = "neu";
    const QByteArray bytes = Save(a, false);
    TAdressExInfo b;
    Load(b, bytes);
    EXPECT_EQ(b.Vertreter, "neu");
    ASSERT_FALSE(b.Items.empty());
    EXPECT_EQ(b.Items.front(), (TAdressExInfoData{"fremd", 999}));
}

TEST_F(AdressExInfo, CommissionSettings)
{
    // Save and Load above take a TAdressExInfo, so this class needs its own pair.
    auto save = [](TProvisionsAdressInfo& p) {
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        p.SaveToStream(b, true);
        return b.data();
    };
    auto load = [](TProvisionsAdressInfo& p, QByteArray bytes) {
        QBuffer b(&bytes);
        b.open(QIODevice::ReadOnly);
        p.LoadFromStream(b);
    };
    TProvisionsAdressInfo a;
    EXPECT_EQ(a.ProvisionsMethode, TProvisionsMethode::prvm_inactiv);
    EXPECT_EQ(a.VorsteuerIndex, TSteuerIndex::st_none);
    a.ProvisionsMethode = TProvisionsMethode::prvm_fromProfit;
    a.VorsteuerIndex = TSteuerIndex::st_low;
    a.Adress_ID = 4711;
    a.Provision = 7.5;
    const QByteArray bytes = save(a);
    TProvisionsAdressInfo b;
    load(b, bytes);
    EXPECT_EQ(b.ProvisionsMethode, TProvisionsMethode::prvm_fromProfit);
    EXPECT_EQ(b.VorsteuerIndex, TSteuerIndex::st_low);
    EXPECT_EQ(b.Adress_ID, 4711);
    EXPECT_EQ(b.Provision, 7.5);
    EXPECT_EQ(b.Items.size(), 4u);
    EXPECT_EQ(b.Items[3], (TAdressExInfoData{"7,5", 103}));

    // Loaded over real values, so the defaults seen below come from reading the bad texts. Text or
    // a number outside the enumeration gives the neutral choice, and "abc" gives 0, but -1 is
    // accepted as an address ID.
    load(b, ItemStream({{"x", 101}, {"9", 100}, {"-1", 102}, {"abc", 103}}));
    EXPECT_EQ(b.VorsteuerIndex, TSteuerIndex::st_none);
    EXPECT_EQ(b.ProvisionsMethode, TProvisionsMethode::prvm_inactiv);
    EXPECT_EQ(b.Adress_ID, -1);
    EXPECT_EQ(b.Provision, 0);
    // An unreadable stream clears the object: the address ID goes from -1 to 0 and no items
    // remain.
    load(b, "junk");
    EXPECT_EQ(b.Adress_ID, 0);
    EXPECT_TRUE(b.Items.empty());

    // The extra values are set by hand, and Assign has to copy them too.
    b.ExtraNumber = 3;
    b.ExtraFlag = 1;
    b.ExtraText = "t";
    TProvisionsAdressInfo c;
    c.Assign(b);
    EXPECT_EQ(c.ExtraNumber, 3);
    EXPECT_EQ(c.ExtraFlag, 1);
    EXPECT_EQ(c.ExtraText, "t");
}

// The class registry is global, so the order of registering and unregistering matters here, and
// the test has to undo what it registers.
TEST_F(AdressExInfo, HookClassFoundByName)
{
    RegisterAdressExInfoClasses();
    EXPECT_EQ(FindClass("TCustomExtraCalcProvider"), &TCustomExtraCalcProvider::staticMetaObject);
    // Class names are found regardless of upper and lower case.
    EXPECT_EQ(FindClass("tftorvelmathfunction"), &TFTorvelMathFunction::staticMetaObject);

    // With nothing registered as "TExtraCalcProvider", the base class itself is created.
    EXPECT_EQ(CreateExtraCalcProvider()->metaObject(), &TCustomExtraCalcProvider::staticMetaObject);
    // A class under the name that is no hook is not taken.
    RegisterClassAlias(&TFTorvelMathFunction::staticMetaObject, "TExtraCalcProvider");
    EXPECT_EQ(CreateExtraCalcProvider()->metaObject(), &TCustomExtraCalcProvider::staticMetaObject);
    // Unregistering takes the class out of the registry, so it is registered again under its own
    // name for later lookups.
    UnregisterClass(&TFTorvelMathFunction::staticMetaObject);
    RegisterClass<TFTorvelMathFunction>();

    RegisterClass<TTestCalcProvider>();
    RegisterClassAlias(&TTestCalcProvider::staticMetaObject, "TExtraCalcProvider");
    {
        // The inner block ends the life of info, and with it the hook object, before its class is
        // unregistered.
        TAdressExInfo info;
        EXPECT_EQ(info.ExtraCalcProvider().metaObject(), &TTestCalcProvider::staticMetaObject);
        EXPECT_EQ(info.ExtraCalcProvider().Text, "leer");     // cleared through the registered class
        // The item of code 120 goes to the hook's Text and replaces "leer".
        Load(info, ItemStream({{"Rechner", 120}}));
        EXPECT_EQ(info.ExtraCalcProvider().Text, "Rechner");
    }
    UnregisterClass(&TTestCalcProvider::staticMetaObject);
    EXPECT_EQ(CreateExtraCalcProvider()->metaObject(), &TCustomExtraCalcProvider::staticMetaObject);
}

// ZConditionIndex selects from this list. Its 12 names give the valid indexes 0 to 11, which is
// why ItemRules expects -1 for "12".
TEST(PaymentConditions, Names)
{
    const QStringList& n = PaymentConditionNames();
    ASSERT_EQ(n.size(), 12);
    EXPECT_EQ(n.first(), "-");
    EXPECT_EQ(n[8], "Vorkasse/Überweisung");
    EXPECT_EQ(n.last(), "Standardtext");
}

} // namespace

#include "test_adressexinfo.moc"
