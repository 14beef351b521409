// Tests of evaluating arithmetic expressions: a table of texts, long texts, bad input, nesting.
#include "foundation/expression.h"
#include "platform/formatsettings.h"

#include <gtest/gtest.h>

#include <QThread>

TEST(EvaluateExpression, TableOfTexts)
{
    struct Case { const char* text; double value; };
    const Case cases[] = {
        {"", 0},
        {"2+3*4", 14},
        {"(2+3)*4", 20},
        {"2^3^2", 512},
        {"3*-2", -6},
        {"-3+5", 2},
        {",5*2", 1},
        {"1/0+5", 1},      // the fault in the first product ends the sum
        {"5+1/0", 6},      // a fault after the first operand is not tested
        {"1/0*3", 3},      // the product goes on with its left operand
        {"(1+2", 3},
        {"7%3", 1},
        {"-7%3", -1},
        {"7%-3", 1},
        {"7%0", 7},
        {"7%0,5", 7},      // remainder by an integer zero keeps the left operand
        {"7,9%2,5", 1},
        {"12 kg * 2", 24},
        {"12kg", 0},
        {"kg", 0},
        {"(-2)^2", -4},    // the base keeps its sign
        {"0^0", 1},
        {"0^3", 0},
        {"2^-1", 0.5},
        {"2 ^ 3 + 1", 9},
        {"10-2-3", 5},
        {"100/4/5", 5},
        {"2*(3+4)*5", 70},
        {"  1 + 1  ", 2},
        {"1e3+1", 1001},
        {"1,5,5+1", 1},    // not a number: 0
        {"2=3", 2},
        {"3+", 3},         // trailing operator
        {"3*", 3},
        {"(1+2 3)+4", 3},
        {"2+*3", 2},       // an operand that reads nothing keeps its variable's value: 2 + 0*3
        {"2*3+4+*5", 30},  // 6 + 4 + 4*5
        {"2*3+*4", 6},
        {"--1", -1},
        {"+5", 5},
        {"VKEK", 0},
        {"100,00*1,19+2", 121},
        {"(100,00-)/2", 50},
        {"1E308*10", 0},   // not finite: 0
    };
    for (const Case& c : cases)
        EXPECT_NEAR(EvaluateExpression(QString::fromUtf8(c.text)), c.value, 1e-9) << c.text;
}

TEST(EvaluateExpression, LongTextsAreReadToTheEnd)
{
    // 100 times "+3": 300 characters.
    QString text;
    for (int i = 0; i < 100; ++i)
        text += QStringLiteral("+3");
    ASSERT_EQ(text.size(), 200);
    text = QStringLiteral("(") + text + QStringLiteral(")*2") + QString(96, QLatin1Char(' '));
    ASSERT_EQ(text.size(), 300);
    EXPECT_DOUBLE_EQ(EvaluateExpression(text), 600);
}

TEST(EvaluateExpression, BadInputNeverCrashes)
{
    // 10,000 nested brackets stop at the nesting limit with nothing computed.
    const QString deep = QString(10000, QLatin1Char('(')) + QStringLiteral("1") + QString(10000, QLatin1Char(')'));
    EXPECT_DOUBLE_EQ(EvaluateExpression(deep), 0);
    EXPECT_DOUBLE_EQ(EvaluateExpression(QStringLiteral("5+") + deep), 5);
    // Moderate nesting evaluates.
    const QString fifty = QString(50, QLatin1Char('(')) + QStringLiteral("1+1") + QString(50, QLatin1Char(')'));
    EXPECT_DOUBLE_EQ(EvaluateExpression(fifty), 2);
    // A chain of 50,000 powers.
    QString powers = QStringLiteral("1");
    for (int i = 0; i < 50000; ++i)
        powers += QStringLiteral("^1");
    EXPECT_DOUBLE_EQ(EvaluateExpression(powers), 1);   // the base, nothing more
    // 100,000 characters of sums.
    QString sums;
    for (int i = 0; i < 50000; ++i)
        sums += QStringLiteral("+1");
    EXPECT_DOUBLE_EQ(EvaluateExpression(sums), 50000);
    // NUL characters start nothing.
    EXPECT_DOUBLE_EQ(EvaluateExpression(QString(QChar(0)) + QStringLiteral("1+2")), 0);
    EXPECT_DOUBLE_EQ(EvaluateExpression(QStringLiteral("1+2") + QChar(0) + QStringLiteral("+5")), 6);   // "2\0" is no number
    EXPECT_DOUBLE_EQ(EvaluateExpression(QString(100000, QLatin1Char('9'))), 0);
    EXPECT_DOUBLE_EQ(EvaluateExpression(QStringLiteral("9223372036854775807000%3")), 1);   // saturated integer part
}

TEST(EvaluateExpression, DecimalPointInTheSwissFormat)
{
    GlobalFormat().decimalSeparator = QLatin1Char('.');
    EXPECT_DOUBLE_EQ(EvaluateExpression(".5*2"), 1);
    EXPECT_DOUBLE_EQ(EvaluateExpression("1,5*2"), 0);   // ',' is no number character here
}

TEST(EvaluateExpression, DeepNestingFitsASmallThreadStack)
{
    // Worker threads may have small stacks: the nesting limit keeps the evaluator well inside 256 KB.
    double deepResult = -1, limitResult = -1;
    QThread* worker = QThread::create([&] {
        deepResult = EvaluateExpression(QString(10000, QLatin1Char('(')) + QStringLiteral("1+1"));
        limitResult = EvaluateExpression(QString(250, QLatin1Char('(')) + QStringLiteral("2^2^2"));
    });
    worker->setStackSize(256 * 1024);
    worker->start();
    ASSERT_TRUE(worker->wait(10000));
    delete worker;
    EXPECT_DOUBLE_EQ(deepResult, 0);
    EXPECT_DOUBLE_EQ(limitResult, 16);   // just inside the limit: evaluated
}
