// The calculator of a part-list line's number cell: a result with more decimals than it shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "editcontrols/calculator.h"
#include "editcontrols/floatedit.h"
#include "foundation/currency.h"
#include "demowindowtest.h"

using namespace widgetkit;

namespace {

class CellCalculator : public DemoWindowTest {
protected:
    // "Bearbeiten", then a double click into the first line's cell `field`, which opens its
    // calculator; the cell's edit, null when that failed.
    TDCCustomFloatEdit* EditAndOpenCalculator(const char* field)
    {
        Click(window->fedit, window->fedit->rect().center());
        if (window->fedit->Caption() != "&Speichern")
            return nullptr;
        const QRect r = Grid()->CellRect(Model().IndexOfFieldName(QString::fromLatin1(field)), 1);
        const QPoint at =
            Grid()->viewport()->mapTo(window.get(), QPoint(r.center().x(), r.top() + Model().DefaultRowHeight() / 2));
        QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        ProcessEvents();
        auto* edit = qobject_cast<TDCCustomFloatEdit*>(Grid()->Editor());
        return edit && edit->IsDroppedDown() ? edit : nullptr;
    }
};

} // namespace

// An operation whose result has more decimals than a cell takes ("1/3" shows
// 0,333333333333333), taken by Enter, by OK or by Tab: the cell gets the result to the
// currency's four decimals, and the line's sum is its quantity times its price to the cent,
// never a price of 0 or none.
TEST_F(CellCalculator, ResultWithManyDecimalsIsTheCellsValue)
{
    struct Case { const char* field; const char* how; const char* typed; const char* taken; };
    const Case cases[] = {{"Einzelbetrag", "Enter", "1/3=", "0,3333"},
                          {"Einzelbetrag", "Tab", "100/3", "33,3333"},
                          {"Einzelbetrag", "OK", "2/3=", "0,6667"},
                          {"Stueck", "Enter", "10/3=", "3,3333"},
                          {"Einzelbetrag", "Enter", "1/8=", "0,125"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.how + " " + c.typed);
        Start();
        TDCCustomFloatEdit* edit = EditAndOpenCalculator(c.field);
        ASSERT_NE(edit, nullptr);
        TypeText(KeyTarget(), QString::fromLatin1(c.typed));
        ProcessEvents();
        const QByteArray how(c.how);
        if (how == "OK") {
            TCalculatorPopup* calc = edit->Calculator();
            Click(calc, calc->Key(QStringLiteral("$BT_OK"))->BoundsRect().center());
        } else {
            KeyClick(KeyTarget(), how == "Enter" ? Qt::Key_Return : Qt::Key_Tab);
        }
        ProcessEvents();
        EXPECT_FALSE(edit->IsDroppedDown());
        if (how != "Tab")   // the cell takes it when it is left
            KeyClick(KeyTarget(), Qt::Key_Tab);
        ProcessEvents();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
        EXPECT_EQ(TExactAmount::Parse(Model().FieldCell(c.field, 1)), TExactAmount::Parse(QString::fromLatin1(c.taken)))
            << Model().FieldCell(c.field, 1).toStdString();
        const TExactAmount quantity = TExactAmount::Parse(Model().FieldCell("Stueck", 1));
        const TExactAmount price = TExactAmount::Parse(Model().FieldCell("Einzelbetrag", 1));
        ASSERT_FALSE(price.IsZero());
        EXPECT_EQ(TExactAmount::Parse(Model().FieldCell("SummeBetrag", 1)), (quantity * price).RoundedTo(2))
            << Model().FieldCell("SummeBetrag", 1).toStdString();
    }
}

// A result beyond what a line's amount can hold ("99999999999*99999999" shows
// 9,9999998999E18), taken by Enter and the cell left by Tab: the cell refuses it with a message
// on the range, and price and sum stay as they were; a number longer than the cell's edit
// ("12345678901,25") is taken whole, never cut to the edit's length.
TEST_F(CellCalculator, ResultBeyondTheCellIsRefusedOrTakenWhole)
{
    struct Case { const char* typed; const char* taken; };
    const Case cases[] = {{"99999999999*99999999=", nullptr}, {"12345678901,25", "12345678901,25"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Start();
        boxes.clear();
        const QString price = Model().FieldCell("Einzelbetrag", 1);
        const QString sum = Model().FieldCell("SummeBetrag", 1);
        TDCCustomFloatEdit* edit = EditAndOpenCalculator("Einzelbetrag");
        ASSERT_NE(edit, nullptr);
        TypeText(KeyTarget(), QString::fromLatin1(c.typed));
        KeyClick(KeyTarget(), Qt::Key_Return);
        ProcessEvents();
        KeyClick(KeyTarget(), Qt::Key_Tab);
        ProcessEvents();
        if (!c.taken) {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_TRUE(boxes[0].contains(QStringLiteral("außerhalb des möglichen Bereichs"))) << boxes[0].toStdString();
            EXPECT_EQ(Model().FieldCell("Einzelbetrag", 1), price);
            EXPECT_EQ(Model().FieldCell("SummeBetrag", 1), sum);
        } else {
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
            EXPECT_EQ(TExactAmount::Parse(Model().FieldCell("Einzelbetrag", 1)), TExactAmount::Parse(QString::fromLatin1(c.taken)))
                << Model().FieldCell("Einzelbetrag", 1).toStdString();
        }
    }
}
