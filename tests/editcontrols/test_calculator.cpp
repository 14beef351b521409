// Tests of the calculator engine: key sequences and the display, memory, errors, bad text.
#include "editcontrols/calcengine.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// Presses a key sequence: numbers digit by digit, operators and names of the other keys.
void PressKeys(TCalcEngine& calc, const QString& keys)
{
    static const QList<QPair<QString, int>> names = {
        {"/", CalcKey::Div}, {"sqrt", CalcKey::Sqrt}, {"*", CalcKey::Mul}, {"%", CalcKey::Perc},
        {"-", CalcKey::Sub}, {"inv", CalcKey::Inv}, {"neg", CalcKey::Neg}, {",", CalcKey::Sep},
        {"+", CalcKey::Add}, {"=", CalcKey::Res}, {"bks", CalcKey::Bks}, {"ce", CalcKey::Del},
        {"c", CalcKey::C}, {"mc", CalcKey::MC}, {"mr", CalcKey::MR}, {"ms", CalcKey::MS}, {"m+", CalcKey::MPlus}};
    for (const QString& token : keys.split(u' ', Qt::SkipEmptyParts)) {
        bool found = false;
        for (const auto& [name, code] : names)
            if (name == token) {
                calc.Press(code);
                found = true;
            }
        if (!found)
            for (QChar ch : token)
                calc.Press(ch.digitValue());
    }
}

QString RunKeys(const QString& start, const QString& keys)
{
    TCalcEngine calc;
    if (!start.isEmpty()) {
        calc.SetDisplay(start);
        calc.ParseDisplay();
    }
    PressKeys(calc, keys);
    return calc.Display();
}

} // namespace

TEST(CalculatorEngine, KeySequencesGiveTheDisplay)
{
    const QString zeros200(200, u'0');
    struct Case { const char* start; QString keys; const char* display; };
    const Case cases[] = {
        {"12,5", "3", "3"},
        {"12,5", "+ 2 =", "14,5"},
        {"", "7 / 0 =", "Gleitkommadivision durch Null"},
        {"", "7 / 0 = 5", "Gleitkommadivision durch Null"},
        {"", "7 / 0 = , bks ce ms sqrt =", "Gleitkommadivision durch Null"},
        {"", "7 / 0 = c", "0"},
        {"", "7 / 0 = c 4 + 1 =", "5"},
        {"", "0 / 0 =", "Ungültige Gleitkommaoperation"},
        {"", "4 neg sqrt", "Ungültige Gleitkommaoperation"},
        {"", "0 inv", "Gleitkommadivision durch Null"},
        {"", "1" + zeros200 + " * =", "Gleitkommaüberlauf"},
        {"1E-200", "* =", "0"},   // underflow
        {"", "200 + 10 %", "20"},
        {"", "200 + 10 % =", "220"},
        {"", "2 + 3 * 4 =", "12"},   // a different operator replaces the pending one unevaluated
        {"", "5 + 3 * 3 =", "9"},
        {"", "5 + * 3 =", "15"},
        {"", "5 + 3 +", "8"},
        {"", "12 + , 5 =", "24,5"},   // the separator continues the number shown
        {"", "12 + ,", "12,"},
        {"", "2 , 5 = , 1", "1"},
        {"", "1 , 5 , 2", "1,52"},
        {"", "1 0 0", "100"},
        {"", "0", "0"},
        {"", "0 0 7", "7"},
        {"", "7 bks", "0"},
        {"", "7 bks 3", "3"},
        {"", "123 bks", "12"},
        {"", "5 + bks", "5"},
        {"", "5 neg bks", "-5"},
        {"", "4 ms c 3 m+ mr", "7"},
        {"", "9 ms 5 mr 1", "91"},   // MR keeps the flag as it is
        {"", "9 inv", "0,111111111111111"},
        {"", "2 neg neg", "2"},
        {"", "2 = =", "2"},
        {"", "6 - 8 =", "-2"},
        {"", "7 ce", "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunKeys(QString::fromUtf8(c.start), c.keys), QString::fromUtf8(c.display)) << c.start << " | "
                                                                                           << c.keys.left(60).toStdString();
}

// What OK, Enter or leaving the cell take: an operation with its second number finished as
// "=" would; an operator without one leaves the result so far.
TEST(CalculatorEngine, FinishingAnOperationBeforeTheValueIsTaken)
{
    struct Case { const char* keys; const char* taken; };
    const Case cases[] = {
        {"2 , 5 * 3", "7,5"},
        {"3 * 3", "9"},
        {"30 / 4", "7,5"},
        {"12 + , 5", "24,5"},   // the separator continued the 12
        {"200 + 10 %", "220"},
        {"5 + 3 +", "8"},       // no second number yet: the running result
        {"5 +", "5"},
        {"5 + 2 bks", "5"},
        {"5 + ce", "5"},
        {"5 + mr", "5"},        // memory 0 recalled as the second number
        {"9 ms 1 + mr", "10"},
        {"5 + 3 ms", "8"},
        {"5 / 3 c", "0"},       // C clears the entry and the first number
        {"7 / 0", "Gleitkommadivision durch Null"},
        {"7 / 0 = 5", "Gleitkommadivision durch Null"},
        {"2 , 5 * 3 =", "7,5"},
        {"4 , 5", "4,5"},
    };
    for (const Case& c : cases) {
        TCalcEngine calc;
        PressKeys(calc, QString::fromLatin1(c.keys));
        calc.FinishOperation();
        EXPECT_EQ(calc.Display(), QString::fromUtf8(c.taken)) << c.keys;
    }
}

TEST(CalculatorEngine, MemoryIndicatorAndErrorFlag)
{
    TCalcEngine calc;
    PressKeys(calc, "9 ms");
    EXPECT_NE(calc.Memory(), 0);
    PressKeys(calc, "mc");
    EXPECT_EQ(calc.Memory(), 0);
    PressKeys(calc, "1 / 0 =");
    EXPECT_TRUE(calc.Error());
    PressKeys(calc, "mr");   // MR still shows the memory in the error state
    EXPECT_EQ(calc.Display(), "0");
    PressKeys(calc, "c");
    EXPECT_FALSE(calc.Error());
}

TEST(CalculatorEngine, BadDisplayTextKeepsTheValue)
{
    TCalcEngine calc;
    PressKeys(calc, "42 +");
    for (const QString& text : {QString(1000, u'9'), QString("-"), QString("E"), QString("--1"), QString(","),
                                QString("1E400")}) {
        calc.SetDisplay(text);
        calc.ParseDisplay();
        EXPECT_EQ(calc.Value(), 42) << text.left(20).toStdString();
    }
    // Every operation ends in a number or one of the error texts.
    calc.SetDisplay(QString(1000, u'9'));
    PressKeys(calc, "=");
    EXPECT_EQ(calc.Display(), "84");
}
