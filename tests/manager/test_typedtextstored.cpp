// Text typed into the part-list editor, saved, and read by a window started anew:
// the row shows what was typed, whatever its characters look like as bytes.
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "foundation/currency.h"
#include "editcontrols/calculator.h"
#include "editcontrols/dcedit.h"
#include "editcontrols/floatedit.h"
#include "foundation/messagebox.h"
#include "manager/articlechooser.h"
#include "manager/partlisteditor.h"
#include "manager/partlistmanager.h"
#include "manager/partlistpane.h"
#include "partlines/datagrid.h"
#include "partlines/datagridmodel.h"
#include "partlines/partlisttable.h"
#include "partlines/partlisttext.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "platform/textcodec.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"
#include "support/waits.h"
#include "demowindowtest.h"
#include "tablegrids/dbgrid.h"
#include "uikit/formbase.h"
#include "uikit/flatbutton.h"

using namespace widgetkit;

namespace {

class TypedText : public DemoWindowTest {
protected:
    // "Bearbeiten", then a double click into the first line's number cell `field`, which opens
    // its calculator; the cell's edit, null when that failed.
    TDCCustomFloatEdit* EditAndOpenCalculator(const char* field)
    {
        Click(window->fedit, window->fedit->rect().center());
        if (window->fedit->Caption() != "&Speichern")
            return nullptr;
        const QRect r = Grid()->CellRect(Model().IndexOfFieldName(QString::fromLatin1(field)), 1);
        const QPoint at = Grid()->viewport()->mapTo(window.get(), QPoint(r.center().x(), r.top() + Model().DefaultRowHeight() / 2));
        QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        ProcessEvents();
        auto* edit = qobject_cast<TDCCustomFloatEdit*>(Grid()->Editor());
        return edit && edit->IsDroppedDown() ? edit : nullptr;
    }
    // The open calculator's value taken by a click on its "OK" key, Enter or Tab, or dropped by
    // Esc; then the cell left by Tab.
    void TakeCalculatorAndLeave(TDCCustomFloatEdit* edit, const QByteArray& how)
    {
        if (how == "OK") {
            TCalculatorPopup* calc = edit->Calculator();
            Click(calc, calc->Key(QStringLiteral("$BT_OK"))->BoundsRect().center());
        } else {
            KeyClick(KeyTarget(), how == "Enter" ? Qt::Key_Return : how == "Tab" ? Qt::Key_Tab : Qt::Key_Escape);
        }
        ProcessEvents();
        EXPECT_FALSE(edit->IsDroppedDown());
        if (how != "Tab")   // the cell takes it when it is left
            KeyClick(KeyTarget(), Qt::Key_Tab);
        ProcessEvents();
    }
};

} // namespace

// "Neu" on an article without a list ("Artikel wählen" takes it with Enter), a click
// into the first line's Bezeichnung1, the text typed, Enter, "Speichern"; then the
// program is started again and the list selected: the line shows the typed text. The
// list holds no other special character, so nothing else tells its bytes' encoding. A
// list that fits Windows-1252 is stored in it for the suite's other programs.
TEST_F(TypedText, SavedDescriptionShowsAsTypedAfterARestart)
{
    const QString typed[] = {
        QString::fromUtf8("Rohr Ø¼ Zoll"),
        QString::fromUtf8("Ø½"),
        QString::fromUtf8("Â°"),
        QString::fromUtf8("MÃ¼ller"),
        QString::fromUtf8("ï»¿alias"),
        QString::fromUtf8("Kantholz Lärche 21 mm"),
        QString::fromUtf8("Łożysko Ø¾"),
    };
    int article = 0;
    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        auto* chooser = qobject_cast<TFFinder*>(form);
        if (!chooser)
            return std::nullopt;
        ShowOffscreen(chooser);
        // the first articles have no list (the lists' articles come last)
        chooser->AdsTableParts->SetFiltered(false);
        chooser->AdsTableParts->SetIndexName("");
        chooser->AdsTableParts->First();
        chooser->AdsTableParts->MoveBy(article);
        KeyClick(chooser->PartsGrid, Qt::Key_Return);
        return chooser->ModalResult();
    });
    for (const QString& text : typed) {
        SCOPED_TRACE(text.toStdString());
        Start();
        Click(window->fnew, window->fnew->rect().center());
        ASSERT_EQ(window->fedit->Caption(), "&Speichern");
        const int org = window->PartListTable->FieldByName("IdOrgPart")->AsInteger();
        window->activateWindow();   // back from the chooser
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), widgetkit::kStateWaitMs));
        ClickCell("Bezeichnung1", 1);
        ASSERT_TRUE(Grid()->EditorMode() && Grid()->Editor());
        for (const QChar ch : text)   // one key each, its character as a keyboard layout gives it
            QTest::sendKeyEvent(QTest::Click, KeyTarget(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
        KeyClick(KeyTarget(), Qt::Key_Return);
        ProcessEvents();
        ASSERT_EQ(Model().FieldCell("Bezeichnung1", 1), text);
        Click(window->fedit, window->fedit->rect().center());
        ASSERT_EQ(window->fedit->Caption(), "&Bearbeiten");
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
        const QByteArray bytes = StoredBytes();
        const bool fits = FromWin1252(ToWin1252(text)) == text;   // every character has a byte
        EXPECT_EQ(HasUtf8Mark(bytes), !fits) << bytes.left(8).toHex().toStdString();
        if (fits)
            EXPECT_TRUE(bytes.contains(ToWin1252(text)));

        Start();
        ASSERT_TRUE(window->PartListTable->Locate("IdOrgPart", QVariantList{org}));
        ProcessEvents();
        EXPECT_EQ(Model().FieldCell("Bezeichnung1", 1), text);
        ++article;
    }
}

namespace {

// The first stored line of the shown list.
QString FirstStoredLine(const QByteArray& bytes)
{
    return FromWin1252(bytes).section(QLatin1Char('\n'), 0, 0);
}

} // namespace

// "Bearbeiten", a double click into the first line's Preis (its calculator opens), a number
// typed, then the cell left by a click into another cell, by Tab or by "Speichern" straight
// away: the typed number, every decimal, is stored.
TEST_F(TypedText, NumberTypedIntoThePriceCalculatorIsStoredWhenTheCellIsLeft)
{
    // an operation typed without "=" is finished as "=" would finish it
    struct Case { const char* leave; const char* typed; const char* taken; };
    const Case cases[] = {{"click", "12,345", "12,345"}, {"Tab", "23,456", "23,456"}, {"Speichern", "34,567", "34,567"},
                          {"Tab", "30/4", "7,5"}, {"click", "30/4", "7,5"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leave);
        Start();
        TDCCustomFloatEdit* edit = EditAndOpenCalculator("Einzelbetrag");
        ASSERT_NE(edit, nullptr);
        TypeText(KeyTarget(), QString::fromLatin1(c.typed));
        ProcessEvents();
        if (QByteArray(c.leave) != "Speichern") {
            if (QByteArray(c.leave) == "click")
                ClickCell("Bezeichnung1", 2);
            else
                KeyClick(KeyTarget(), Qt::Key_Tab);
            ProcessEvents();
            EXPECT_FALSE(edit->IsDroppedDown());
            EXPECT_EQ(TExactAmount::Parse(Model().FieldCell("Einzelbetrag", 1)), TExactAmount::Parse(QString::fromLatin1(c.taken)));
        }
        Click(window->fedit, window->fedit->rect().center());
        ASSERT_EQ(window->fedit->Caption(), "&Bearbeiten");
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
        // the price as stored: the value taken, with or without a trailing 0 ("7,5" or "7,50")
        EXPECT_TRUE(FirstStoredLine(StoredBytes()).contains(QRegularExpression(
            QStringLiteral(";\"%10?\";").arg(QRegularExpression::escape(QString::fromLatin1(c.taken))))))
            << FirstStoredLine(StoredBytes()).toStdString();
    }
}

// A price the cell refuses, then "Speichern": the message names it and nothing is stored;
// the list stays in editing with its last value.
TEST_F(TypedText, RefusedPriceStopsSpeichern)
{
    Start();
    const QByteArray before = StoredBytes();
    Click(window->fedit, window->fedit->rect().center());
    ASSERT_EQ(window->fedit->Caption(), "&Speichern");
    const QRect r = Grid()->CellRect(Model().IndexOfFieldName(QStringLiteral("Einzelbetrag")), 1);
    Click(Grid()->viewport(), QPoint(r.center().x(), r.top() + Model().DefaultRowHeight() / 2));
    ASSERT_TRUE(Grid()->EditorMode() && Grid()->Editor());
    TypeText(KeyTarget(), QStringLiteral("12,3,4"));
    Click(window->fedit, window->fedit->rect().center());
    ProcessEvents();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("„12,3,4“ ist keine gültige Zahl"))) << boxes[0].toStdString();
    EXPECT_EQ(window->fedit->Caption(), "&Speichern");
    EXPECT_EQ(StoredBytes(), before);
}

// "Bearbeiten", a double click into the first line's Menge (its calculator opens), an
// operation typed without "=", then the value taken by Enter, a click on OK, Tab, or dropped
// by Esc: each way that takes it gives the operation's result, as stored by "Speichern".
TEST_F(TypedText, OperationTypedIntoTheQuantityCalculatorGivesItsResultHoweverTaken)
{
    struct Case { const char* how; const char* typed; const char* taken; };
    const Case cases[] = {{"Enter", "2,5*3", "7,5"}, {"OK", "2,5*3", "7,5"}, {"OK", "3*3", "9"},
                          {"Tab", "2,5*3", "7,5"},   {"Enter", "5+3+", "8"},  {"Tab", "5+3+", "8"},
                          {"Esc", "2,5*3", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.how) + " " + c.typed);
        Start();
        const QString before = Model().FieldCell("Stueck", 1);
        TDCCustomFloatEdit* edit = EditAndOpenCalculator("Stueck");
        ASSERT_NE(edit, nullptr);
        TypeText(KeyTarget(), QString::fromLatin1(c.typed));
        ProcessEvents();
        TakeCalculatorAndLeave(edit, QByteArray(c.how));
        const QString taken = c.taken ? QString::fromLatin1(c.taken) : before;
        EXPECT_EQ(TExactAmount::Parse(Model().FieldCell("Stueck", 1)), TExactAmount::Parse(taken))
            << Model().FieldCell("Stueck", 1).toStdString();
        Click(window->fedit, window->fedit->rect().center());
        ASSERT_EQ(window->fedit->Caption(), "&Bearbeiten");
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
        const QString line = FirstStoredLine(StoredBytes());
        EXPECT_EQ(line.section(QLatin1Char(';'), 1, 1), QStringLiteral("\"%1\"").arg(taken)) << line.toStdString();
    }
}

// An operation whose result has more decimals than a cell takes ("1/3" shows
// 0,333333333333333), taken by Enter, by OK or by Tab: the cell gets the result to the
// currency's four decimals, and the line's sum is its quantity times its price to the cent,
// never a price of 0 or none.
TEST_F(TypedText, CalculatorResultWithManyDecimalsIsTheCellsValue)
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
        TakeCalculatorAndLeave(edit, QByteArray(c.how));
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
TEST_F(TypedText, CalculatorResultBeyondTheCellIsRefusedOrTakenWhole)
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
        TakeCalculatorAndLeave(edit, "Enter");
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
