// What a number cell of the line grid takes, from any writer.
#include "fuzz/roundtrip_cells.h"
#include "linegrid.h"
#include "foundation/currency.h"
#include "partlines/cellnumber.h"
#include "partlines/datagridmodel.h"
#include "support/testsupport.h"

#include <QDir>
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
        // a pasted currency cell is its number; an integer or another sign is none
        {"3,50 €", deCurrency, true, "3,50"},
        {"EUR 1.234,5", deCurrency, true, "1234,5"},
        {"3 €", deInteger, false, ""},
        {"3,50 $", deCurrency, false, ""},
        {"3,50 € €", deCurrency, false, ""},
        {"-", deFloat, false, ""},
        {"1E", deFloat, false, ""},
        {"2,5", deInteger, false, ""},
        // forms the program never writes: an exponent, a plus, a comma with no digits after it
        {"1e3", deFloat, false, ""},
        {"1,5E3", deFloat, false, ""},
        {"61E-404", deCurrency, false, ""},
        {"+5", deFloat, false, ""},
        {"+1.000", deCurrency, false, ""},
        {"5,", deFloat, false, ""},
        {"5,", deCurrency, false, ""},
        {"1.000,", deFloat, false, ""},
        {"0,5", deFloat, true, "0,5"},
        // as stored lists of the suite write a price below one
        {",86", deCurrency, true, ",86"},
        {"-,5", deFloat, true, "-,5"},
        {"-0,25", deCurrency, true, "-0,25"},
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

// An integer cell takes a number as the program writes it (a minus, digits, thousands points);
// hex forms and text after a NUL are refused. A number beyond what a cell holds is refused as
// such, never thrown past the check.
TEST(CellNumber, IntegersAsWrittenAndNumbersBeyondTheRange)
{
    const struct Case {
        QString text;
        TEditDataType_ kind;
        TCellNumberCheck check;
        const char* result;
    } cases[] = {
        {QStringLiteral("-12"), deInteger, TCellNumberCheck::Taken, "-12"},
        {QStringLiteral("007"), deInteger, TCellNumberCheck::Taken, "007"},
        {QStringLiteral("1.000"), deInteger, TCellNumberCheck::Taken, "1000"},
        {QStringLiteral("9223372036854775807"), deInteger, TCellNumberCheck::Taken, "9223372036854775807"},
        {QString::fromUtf8("12\0abc", 6), deInteger, TCellNumberCheck::NoNumber, ""},
        {QStringLiteral("0x1F"), deInteger, TCellNumberCheck::NoNumber, ""},
        {QStringLiteral("$1F"), deInteger, TCellNumberCheck::NoNumber, ""},
        {QStringLiteral("-$10"), deInteger, TCellNumberCheck::NoNumber, ""},
        {QStringLiteral("+5"), deInteger, TCellNumberCheck::NoNumber, ""},
        {QStringLiteral("1e3"), deInteger, TCellNumberCheck::NoNumber, ""},
        {QStringLiteral("-"), deInteger, TCellNumberCheck::NoNumber, ""},
        {QStringLiteral("9223372036854775808"), deInteger, TCellNumberCheck::OutOfRange, ""},
        {QString::fromUtf8("12\0abc", 6), deFloat, TCellNumberCheck::NoNumber, ""},
        {QString(40, u'9'), deFloat, TCellNumberCheck::OutOfRange, ""},
        {QStringLiteral("1e40"), deCurrency, TCellNumberCheck::NoNumber, ""},
        {QStringLiteral("1e400"), deFloat, TCellNumberCheck::NoNumber, ""},
        {QStringLiteral("100000000000000000000"), deFloat, TCellNumberCheck::Taken, "100000000000000000000"},
        // zeros in front are no digits of the value: "000…0001" is 1, whatever its length
        {QString(400, u'0') + u'1', deFloat, TCellNumberCheck::Taken, nullptr},
        {QString(400, u'0') + u'1', deInteger, TCellNumberCheck::Taken, nullptr},
        {u'-' + QString(500, u'0') + QStringLiteral("1,5"), deCurrency, TCellNumberCheck::Taken, nullptr},
        {QString(401, u'9'), deFloat, TCellNumberCheck::OutOfRange, ""},
        {QString(401, u'9'), deInteger, TCellNumberCheck::OutOfRange, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(c.text).replace(QChar(0), QStringLiteral("\\0")).toStdString() + " kind " + std::to_string(c.kind));
        QString result = QStringLiteral("unchanged");
        EXPECT_EQ(CheckCellNumberText(c.text, c.kind, result), c.check);
        const QString expected = !c.result ? c.text : QString::fromUtf8(c.result);   // null: as typed
        EXPECT_EQ(result, c.check == TCellNumberCheck::Taken ? expected : QStringLiteral("unchanged"));
    }
    // what a cell holds reads as its value
    EXPECT_EQ(TExactAmount::Parse(QString(400, u'0') + u'1'), TExactAmount::FromInt(1));
    EXPECT_EQ(TExactAmount::Parse(u'-' + QString(500, u'0') + QStringLiteral("1,5")),
              -TExactAmount::FromInt(3) / TExactAmount::FromInt(2));
    EXPECT_EQ(ECellNumberError(QStringLiteral("Menge"), QString(40, u'9')).message(),
              QStringLiteral("Menge: „") + QString(40, u'9') +
                  QStringLiteral("“ liegt außerhalb des Bereichs, den die Zelle aufnimmt. Der bisherige Wert bleibt stehen."));
    EXPECT_EQ(ECellNumberError(QStringLiteral("Seriennummer"), QStringLiteral("0x1F"), deInteger).message(),
              QStringLiteral("Seriennummer: „0x1F“ ist keine gültige Zahl (geschrieben wie 1.234,56 oder 1234,56). "
                             "Der bisherige Wert bleibt stehen."));
}

// The fuzz target's inputs (its seeds and what it found): the check never throws, takes what it
// takes again unchanged, and names what it refuses.
TEST(CellNumber, FuzzInputsHoldTheCheck)
{
    QStringList files;
    for (const QString& folder : {testsupport::FixturePath("fuzz/cellnum"), testsupport::FixturePath("../../fuzz/seeds/cellnum")}) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList(QDir::Files))
            files << dir.filePath(name);
    }
    EXPECT_FALSE(files.isEmpty());
    for (const QString& file : files)
        EXPECT_EQ(roundtrip::CellNumber(testsupport::ReadFile(file)).toStdString(), "") << file.toStdString();
}
