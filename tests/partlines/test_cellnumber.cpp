// What a number cell of the line grid takes, from any writer.
#include "linegrid.h"
#include "partlines/cellnumber.h"
#include "partlines/datagridmodel.h"

#include <gtest/gtest.h>

TEST(CellNumber, TextsAsTheProgramWritesThemAreTakenOthersRefused)
{
    const struct Case {
        const char* text;
        TEditDataType_ kind;
        bool taken;
        const char* result;
    } cases[] = {
        {"7\n", deFloat, true, "7"},
        {"12\r\n", deFloat, true, "12"},
        {" \t-3,25 ", deFloat, true, "-3,25"},
        {"1.234,56", deCurrency, true, "1234,56"},
        {"-1.234.567,5", deCurrency, true, "-1234567,5"},
        {"1.000", deFloat, true, "1000"},
        {"1.000", deInteger, true, "1000"},
        {"1,5E3", deFloat, true, "1,5E3"},
        {"", deFloat, true, ""},
        {"\r\n", deFloat, true, ""},
        {"1.5", deFloat, false, ""},
        {"12.50", deCurrency, false, ""},
        {"1.2345", deFloat, false, ""},
        {".123", deFloat, false, ""},
        {"1234.567", deFloat, false, ""},
        {"1,234.56", deCurrency, false, ""},
        {"1.234,5.6", deCurrency, false, ""},
        {"7\n8", deFloat, false, ""},
        {"1 234", deFloat, false, ""},
        {"3,50 €", deCurrency, false, ""},
        {"-", deFloat, false, ""},
        {"1E", deFloat, false, ""},
        {"2,5", deInteger, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf8(c.text).toHtmlEscaped().toStdString() + " kind " + std::to_string(c.kind));
        QString result = QStringLiteral("unchanged");
        EXPECT_EQ(CellNumberText(QString::fromUtf8(c.text), c.kind, result), c.taken);
        if (c.taken)
            EXPECT_EQ(result, QString::fromUtf8(c.result));
    }
}

// Code that writes a cell passes the same check as an edit: a number cell of an ordinary
// line refuses text that is no number and keeps its value; lines of own text and the
// program's bulk writes (loading a list) keep what they bring.
TEST(CellNumber, EveryWriteOfANumberCellIsChecked)
{
    auto grid = MakeLineGrid({"Stueck", "Bezeichnung1", "Einzelbetrag"}, 2);
    grid->Columns()[1]->SetFormat(cfNumber);
    grid->Columns()[1]->NumericKind = deFloat;
    grid->Columns()[1]->Title().SetCaption(QStringLiteral("Menge"));
    grid->Columns()[3]->SetFormat(cfNumber);
    grid->SetFieldCell(QStringLiteral("Stueck"), 1, QStringLiteral("4"));
    grid->SetFieldCell(QStringLiteral("Stueck"), 1, QStringLiteral("1.000\r\n"));
    EXPECT_EQ(grid->FieldCell(QStringLiteral("Stueck"), 1), QStringLiteral("1000"));
    try {
        grid->SetFieldCell(QStringLiteral("Stueck"), 1, QStringLiteral("1.5"));
        ADD_FAILURE() << "1.5 taken";
    } catch (const ECellNumberError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Menge: „1.5“ ist keine gültige Zahl"))) << e.what();
    }
    EXPECT_EQ(grid->FieldCell(QStringLiteral("Stueck"), 1), QStringLiteral("1000"));
    EXPECT_THROW(grid->SetFieldCell(QStringLiteral("Einzelbetrag"), 1, QStringLiteral("abc")), ECellNumberError);
    grid->SetFieldCell(QStringLiteral("Bezeichnung1"), 1, QStringLiteral("1.5"));   // no number cell
    EXPECT_EQ(grid->FieldCell(QStringLiteral("Bezeichnung1"), 1), QStringLiteral("1.5"));

    grid->SetCells(0, 2, QStringLiteral("-"));   // a text line
    grid->SetFieldCell(QStringLiteral("Stueck"), 2, QStringLiteral("ca. 3"));
    EXPECT_EQ(grid->FieldCell(QStringLiteral("Stueck"), 2), QStringLiteral("ca. 3"));
    grid->SetCells(0, 2, QString());
    grid->BeginUpdate();
    grid->SetFieldCell(QStringLiteral("Stueck"), 2, QStringLiteral("x"));
    grid->EndUpdate();
    EXPECT_EQ(grid->FieldCell(QStringLiteral("Stueck"), 2), QStringLiteral("x"));
}
