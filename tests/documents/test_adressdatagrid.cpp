// Tests of the address grid: extra columns from the setup, contact tables, fax and mail entries.
#include "documents/adressdatagrid.h"
#include "foundation/adressextrasetup.h"
#include "foundation/phone.h"
#include "partlines/datagridmodel.h"

#include <gtest/gtest.h>

namespace {

// Each test starts and ends with the default extra columns.
class AdressDataGrid : public ::testing::Test {
protected:
    void SetUp() override { GetAdressExtraSetup().LoadFromStream(QByteArray(), QString()); }
    // The last test below puts a setup with value lists into the shared object, so without this
    // reload later tests in the same program would see its columns.
    void TearDown() override { GetAdressExtraSetup().LoadFromStream(QByteArray(), QString()); }
};

// Keeps the entries in the order of the callbacks, so a comparison with the returned list checks
// number, order and text at once.
QStringList Entries(const QString& table)
{
    QStringList out;
    ForEachFaxOrMail(table, [&](const QString& entry) { out << entry; });
    return out;
}

} // namespace

TEST_F(AdressDataGrid, ColumnsFromTheSetup)
{
    TAdressDataGrid grid;
    grid.SetupColumns(400);
    TDataGridModel& model = grid.Grid();
    ASSERT_EQ(grid.ColCount(), 5);
    EXPECT_EQ(model.Columns()[0]->FieldName(), QStringLiteral("0"));
    EXPECT_EQ(model.Columns()[0]->Width(), 15);
    EXPECT_TRUE(model.Columns()[0]->Title().Caption().isEmpty());
    // The first caption is a filler: the loop starts at 1, so that the index into this array
    // equals the column number.
    const char* captions[] = {"", "Name", "Telefon", "Fax", "Email"};
    for (int k = 1; k < 5; ++k) {
        const TColumn* c = model.Columns()[k];
        EXPECT_EQ(c->FieldName(), QString::number(k));
        EXPECT_EQ(c->Title().Caption(), QLatin1String(captions[k]));
        EXPECT_EQ(c->Width(), 80);
        EXPECT_EQ(c->Font().family(), QStringLiteral("Tahoma"));
        EXPECT_EQ(c->Font().bold(), k == 1);
        EXPECT_EQ(c->NumericKind, deInteger);
        EXPECT_FALSE(c->ButtonExists);
        EXPECT_TRUE(c->LimitToList);
    }
}

TEST_F(AdressDataGrid, LoadsContactTables)
{
    // A table comes in one of two notations. In the first, "@|@" parts the fields, so "@|@@|@" is
    // two separators with an empty field between them. The second is quoted CSV, where "%%" stands
    // for one "%". In both, a row with too few fields is filled up with empty cells.
    struct Case { const char* name; QString table; QList<QStringList> rows; };
    const Case cases[] = {
        {"separated", "Hans \"Hansi\" Müller@|@0711 123@|@@|@hans@example.de\r\nEva@|@1",
         {{"Hans \"Hansi\" Müller", "0711 123", "", "hans@example.de"}, {"Eva", "1", "", ""}}},
        {"csv", "\"Hans\",\"0711 1\",,\"h%%x@example.de\"\r\n\"Eva\"\r\n",
         {{"Hans", "0711 1", "", "h%x@example.de"}, {"Eva", "", "", ""}}},
        {"more fields than columns", "a@|@b@|@c@|@d@|@e@|@f", {{"a", "b", "c", "d"}}},
        {"empty", "", {}},
    };
    TAdressDataGrid grid;
    grid.SetupColumns();
    for (const Case& c : cases) {
        grid.Load(c.table);
        // Contacts start at Cells(1, 1), hence the + 1 on both indexes. One grid serves all cases,
        // so Load must also drop old rows: "empty" expects nothing where the case before it left
        // "a".
        for (int r = 0; r < c.rows.size(); ++r)
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(grid.Cells(k + 1, r + 1), c.rows[r][k]) << c.name << " " << r << "," << k;
        if (c.rows.isEmpty())
            EXPECT_EQ(grid.Cells(1, 1), QString()) << c.name;
    }
    // A column past the last one reads as empty text.
    EXPECT_EQ(grid.Cells(9, 1), QString());
}

TEST_F(AdressDataGrid, FaxAndMailEntries)
{
    // With the default columns the phone number in the second field yields no entry; the empty fax
    // field yields none either, which leaves the mail address.
    EXPECT_EQ(Entries("Hans Müller@|@0711 123@|@@|@hans@example.de"),
              QStringList{"Hans Müller, hans@example.de"});

    // The expected number is computed with the same conversion, and the check for empty text keeps
    // the comparison from passing with no number in it. This name already holds a comma and is
    // followed by a space, while "Eva" below gets ", " before her number. The remark in brackets
    // stays behind the number.
    const QString canonical = MakeCanonicalPhoneNumber(QStringLiteral("0711-4711"), 0);
    ASSERT_FALSE(canonical.isEmpty());
    EXPECT_EQ(Entries("Firma, Zentrale@|@@|@0711-4711 (Zentrale)"),
              QStringList{"Firma, Zentrale " + canonical + " (Zentrale)"});
    // Not a number at all: nothing; no name: the entry alone.
    EXPECT_TRUE(Entries("Eva@|@@|@(keine)").isEmpty());
    EXPECT_EQ(Entries("@|@@|@@|@info@example.de"), QStringList{"info@example.de"});

    // With value lists, the row labels pick the cells.
    GetAdressExtraSetup().LoadFromStream(
        "\"\",\"0\",\"0\",\"\",\"0\"\r\n"
        "\"Ansprechpartner\",\"100\",\"1\",\"\",\"1\"\r\n"
        "\"Kontakt\",\"100\",\"0\",\"%nTelefon%nFax%nE-Mail\",\"2\"\r\n",
        QStringLiteral("0<br><br>0"));
    ASSERT_TRUE(GetAdressExtraSetup().AnyValueList);
    // The list "%nTelefon%nFax%nE-Mail" labels the rows of one contact in turn. Row 1 is Telefon
    // and gives no entry, row 2 is Fax and row 3 is E-Mail. In "0711 2" the two parts are
    // converted separately and joined by a space.
    EXPECT_EQ(Entries("Eva@|@0711 1\r\nEva@|@0711 2\r\nEva@|@eva@example.de"),
              (QStringList{"Eva, " + MakeCanonicalPhoneNumber(QStringLiteral("0711"), 0) + " " +
                               MakeCanonicalPhoneNumber(QStringLiteral("2"), 0),
                           "Eva, eva@example.de"}));
}
