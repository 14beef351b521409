// Numbers in the part-list editor's grid as a user brings them: typed past the cell's length,
// pasted lines with huge numbers, hovered when the column is too narrow; the list saved and
// read back as another program reads it.
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolTip>

#include "demowindowtest.h"
#include "editcontrols/editvalidation.h"
#include "editcontrols/messagewindow.h"
#include "foundation/currency.h"
#include "foundation/settings.h"
#include "foundation/strutils.h"
#include "partlines/cellnumber.h"
#include "partlines/datagridlines.h"
#include "partlines/partlisttable.h"
#include "partlines/partlisttext.h"
#include "uikit/flatbutton.h"
#include "support/waits.h"

using namespace widgetkit;

namespace {

class GridNumbers : public DemoWindowTest {
protected:
    void Edit()
    {
        Start();
        Click(window->fedit, window->fedit->rect().center());
        ASSERT_EQ(window->fedit->Caption(), "&Speichern");
    }
    void Save()
    {
        Click(window->fedit, window->fedit->rect().center());
        ASSERT_EQ(window->fedit->Caption(), "&Bearbeiten");
    }
    // Into the cell, its text replaced by `text`, taken with Enter.
    void Enter(const char* field, int row, const QString& text)
    {
        ClickCell(field, row);
        Key(Qt::Key_A, Qt::ControlModifier);
        Type(text);
        Key(Qt::Key_Return);
    }
    TLineList Stored() { return ReadPartListText(PartListTextFromBytes(StoredBytes())).lines; }
    QString EditorText() const
    {
        auto* line = qobject_cast<QLineEdit*>(Grid()->Editor());
        return line ? line->text() : QString();
    }
};

} // namespace

// Menge: 13 characters typed, then a 14th: the cell keeps the 13 and a balloon names them; Enter
// and "Speichern" store the 13 digits.
TEST_F(GridNumbers, ACharacterPastTheCellLengthIsNamedInABalloon)
{
    Edit();
    Enter("Einzelbetrag", 1, QStringLiteral("1"));
    ClickCell("Stueck", 1);
    Key(Qt::Key_A, Qt::ControlModifier);
    Type(QStringLiteral("1234567890123"));
    EXPECT_EQ(TEditBalloon::Balloon(TEditFamily::Grid), nullptr);
    Type(QStringLiteral("4"));
    EXPECT_EQ(EditorText(), "1234567890123");
    TMessageWindowBase* balloon = TEditBalloon::Balloon(TEditFamily::Grid);
    ASSERT_NE(balloon, nullptr);
    EXPECT_EQ(balloon->Text(), "„1234567890123“: Die Eingabe ist zu lang. Das Feld nimmt höchstens 13 Zeichen; "
                               "weitere werden nicht angenommen.");
    // a 15th: the balloon stays
    Type(QStringLiteral("5"));
    EXPECT_EQ(EditorText(), "1234567890123");
    ASSERT_NE(TEditBalloon::Balloon(TEditFamily::Grid), nullptr);
    EXPECT_TRUE(TEditBalloon::Balloon(TEditFamily::Grid)->Text().contains("zu lang"));
    Key(Qt::Key_Return);
    EXPECT_EQ(Model().FieldCell("Stueck", 1), "1234567890123");
    Save();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    const TLineList stored = Stored();
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_EQ(stored[0][plfStueck], "1234567890123");
}

// Four lines pasted with F9, the second with a quantity no cell holds: every line lands, that
// quantity's cell stays empty, one message names it and the fourth line's "x"; the list is
// stored with all four lines.
TEST_F(GridNumbers, AHugeNumberInAPastedLineLeavesItsCellEmptyAndThePasteGoesOn)
{
    const struct Case {
        const char* what;
        QString quantity;
    } cases[] = {
        {"40 digits", QString(40, u'9')},
        {"an exponent", QStringLiteral("1e40")},
        {"a line amount beyond the currency", QStringLiteral("100000000000000000000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        Edit();
        const int rows = Model().RowCount();
        const int storedBefore = int(Stored().size());
        TDataGridLines lines;
        const char* names[] = {"Zeile eins", "Zeile zwei", "Zeile drei", "Zeile vier"};
        const QString quantities[] = {QStringLiteral("2"), c.quantity, QStringLiteral("3"), QStringLiteral("x")};
        for (int i = 0; i < 4; ++i) {
            TDataGridLine& l = lines.Add();
            l.TypeLine = QStringLiteral("*");
            l.Bezeichnung1 = QString::fromLatin1(names[i]);
            l.Stueck = quantities[i];
            l.Einzelbetrag = QStringLiteral("1,50");
            l.Isnetto = true;
        }
        lines.SaveToClipboard(GlobalDataIdent());
        ClickCell("Bezeichnung1", 1);
        Key(Qt::Key_F9);
        ASSERT_EQ(Model().RowCount(), rows + 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Model().FieldCell("Bezeichnung1", 2 + i), QString::fromLatin1(names[i]));
        EXPECT_EQ(Model().FieldCell("Stueck", 2), "2");
        EXPECT_EQ(Model().FieldCell("Stueck", 3), "");
        EXPECT_EQ(Model().FieldCell("Stueck", 4), "3");
        EXPECT_EQ(Model().FieldCell("Stueck", 5), "");
        ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
        EXPECT_TRUE(boxes[0].contains(QStringLiteral("Menge „") + ShownCellValue(c.quantity) + "“"))
            << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains(QStringLiteral("Menge „x“"))) << boxes[0].toStdString();
        boxes.clear();
        Save();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
        const TLineList stored = Stored();
        ASSERT_EQ(int(stored.size()), storedBefore + 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(stored[1 + i][plfBezeichnung1], QString::fromLatin1(names[i]));
        EXPECT_EQ(stored[2][plfStueck], "");
        EXPECT_EQ(stored[3][plfStueck], "3");
    }
}

// Gross lines pasted with F9 into the net list: each price converted and rounded exactly, half
// away from zero (1,005 is 1,01, where its binary float would give 1,00); the total sums what
// the cells show; "Speichern" stores those prices and a restart shows them again.
TEST_F(GridNumbers, PastedPricesAreConvertedExactly)
{
    const struct Case {
        const char* pasted;
        const char* cell;
    } cases[] = {
        {"1,005", "1,01"},
        {"2,675", "2,68"},
        {"1234567890123,565", "1234567890123,57"},
        {"0,125", "0,13"},
        {"10", "10,00"},
    };
    Edit();
    const int rows = Model().RowCount();
    TDataGridLines lines;
    for (const Case& c : cases) {
        TDataGridLine& l = lines.Add();
        l.TypeLine = QStringLiteral("*");
        l.Bezeichnung1 = QStringLiteral("Brutto ") + QString::fromLatin1(c.pasted);
        l.Stueck = QStringLiteral("1");
        l.Einzelbetrag = QString::fromLatin1(c.pasted);
        l.Isnetto = false;
    }
    lines.SaveToClipboard(GlobalDataIdent());
    ClickCell("Bezeichnung1", rows - 1);
    Key(Qt::Key_F9);
    ASSERT_EQ(Model().RowCount(), rows + int(std::size(cases)));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    TExactAmount sum;
    for (int row = 1; row < Model().RowCount(); ++row)
        sum += TExactAmount::Parse(Model().FieldCell("SummeBetrag", row));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Model().FieldCell("Einzelbetrag", rows + int(i)), cases[i].cell) << cases[i].pasted;
    QString shown = window->Editor()->PS_RB_VALUE->text();
    shown.remove(QLatin1Char('.'));
    EXPECT_TRUE(shown.contains(sum.Format(GetAmountFormat()))) << shown.toStdString() << " / " << sum.ToText().toStdString();
    Save();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    const TLineList stored = Stored();
    ASSERT_GE(stored.size(), qsizetype(std::size(cases)));
    // stored and shown again as the same amount ("10" for "10,00")
    const auto same = [](const QString& text, const char* cell) {
        return TExactAmount::Parse(text) == TExactAmount::Parse(QString::fromLatin1(cell)) ? QString() : text;
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(same(stored[stored.size() - qsizetype(std::size(cases)) + qsizetype(i)][plfEinzelbetrag], cases[i].cell),
                  QString()) << cases[i].pasted;
    Start();
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(same(Model().FieldCell("Einzelbetrag", rows + int(i)), cases[i].cell), QString()) << cases[i].pasted;
}

// A Summe too wide for its column: the mouse resting on the cell shows the whole amount.
TEST_F(GridNumbers, AnAmountCutInItsCellShowsWholeInAHint)
{
    Edit();
    Enter("Einzelbetrag", 1, QStringLiteral("3000000000"));
    Enter("Stueck", 1, QStringLiteral("100"));
    const QString sum = Model().FieldCell("SummeBetrag", 1);
    ASSERT_EQ(TExactAmount::Parse(sum), TExactAmount::Parse(u"300000000000"));
    const int col = Model().IndexOfFieldName(u"SummeBetrag");
    Grid()->SetColWidth(col, 40);
    ProcessEvents();
    const QRect cell = Grid()->CellRect(col, 1);
    const QPoint at(cell.center().x(), cell.top() + Model().DefaultRowHeight() / 2);
    QHelpEvent hover(QEvent::ToolTip, at, Grid()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(Grid()->viewport(), &hover);
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("300.000.000.000,00"))) << QToolTip::text().toStdString();
    // a cell that shows its text whole shows no hint
    QToolTip::hideText();
    ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, widgetkit::kStateWaitMs));
    const QRect name = Grid()->CellRect(Model().IndexOfFieldName(u"Einheit"), 1);
    QHelpEvent plain(QEvent::ToolTip, name.center(), Grid()->viewport()->mapToGlobal(name.center()));
    QApplication::sendEvent(Grid()->viewport(), &plain);
    widgetkit::WaitTimersDue(100);
    EXPECT_FALSE(QToolTip::isVisible());
}

// A price typed with more decimals than the column's mask ("19,999") shows with them, as it is
// summed (12 of it: 239,99) and stored; a price of the mask's decimals shows as before.
TEST_F(GridNumbers, APriceShowsTheDecimalsItIsSummedAndStoredWith)
{
    Edit();
    Enter("Einzelbetrag", 1, QStringLiteral("19,999"));
    Enter("Stueck", 1, QStringLiteral("12"));
    Enter("Einzelbetrag", 2, QStringLiteral("2,5"));
    Enter("Stueck", 2, QStringLiteral("2"));
    const QStringList shown = Grid()->ShownLinesText().split(QStringLiteral("\r\n"));
    ASSERT_GE(shown.size(), 2);
    const QStringList first = shown[0].split(QLatin1Char('\t')), second = shown[1].split(QLatin1Char('\t'));
    const auto has = [](const QStringList& cells, const QString& text) {
        return std::any_of(cells.begin(), cells.end(), [&](const QString& c) { return c.startsWith(text); });
    };
    EXPECT_TRUE(has(first, QStringLiteral("19,999"))) << shown[0].toStdString();
    EXPECT_FALSE(has(first, QStringLiteral("20,00"))) << shown[0].toStdString();
    EXPECT_TRUE(has(first, QStringLiteral("239,99"))) << shown[0].toStdString();
    EXPECT_TRUE(has(second, QStringLiteral("2,50"))) << shown[1].toStdString();
    EXPECT_TRUE(has(second, QStringLiteral("5,00"))) << shown[1].toStdString();
    Save();
    EXPECT_EQ(TExactAmount::Parse(Stored().at(0)[plfEinzelbetrag]), TExactAmount::Parse(u"19,999"));
}

// A price below one opens in the cell's editor with its zero ("0,16", never ",16") and is taken
// back as it was: the cell, the total and the stored list keep it.
TEST_F(GridNumbers, APriceBelowOneOpensWithItsZeroAndIsTakenBackAsItWas)
{
    const struct Case {
        const char* typed;
        const char* editor;   // the editor opened on the cell
    } cases[] = {
        {"0,16", "0,16"}, {"0,05", "0,05"}, {"-0,16", "-0,16"}, {",5", "0,50"}, {"12,5", "12,50"}, {"0,125", "0,125"},
    };
    Edit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Enter("Einzelbetrag", 1, QString::fromLatin1(c.typed));
        const QString cell = Model().FieldCell("Einzelbetrag", 1);
        const QString sum = Model().FieldCell("SummeBetrag", 1);
        ClickCell("Einzelbetrag", 1);
        EXPECT_EQ(EditorText(), QString::fromLatin1(c.editor));
        Key(Qt::Key_Return);
        EXPECT_EQ(Model().FieldCell("Einzelbetrag", 1), cell);
        EXPECT_EQ(Model().FieldCell("SummeBetrag", 1), sum);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    }
    Enter("Einzelbetrag", 1, QStringLiteral("0,16"));
    ClickCell("Einzelbetrag", 1);
    Key(Qt::Key_Return);
    Save();
    EXPECT_EQ(TExactAmount::Parse(Stored().at(0)[plfEinzelbetrag]), TExactAmount::Parse(u"0,16"));
}

// Seriennummer as a number column (kind integer, as the editor gives it): what is no number as
// the program writes it ("0x1F", "$1F", "-$10", "12" NUL "abc") is refused when taken, typed or
// pasted into the cell or pasted with a line, and named; a number is taken and stored.
TEST_F(GridNumbers, AnIntegerCellTakesOnlyANumberAsTheProgramWritesIt)
{
    Edit();
    TColumn* serial = Grid()->Column(Model().IndexOfFieldName(u"Seriennummer"));
    ASSERT_NE(serial, nullptr);
    ASSERT_EQ(serial->NumericKind, deInteger);
    serial->SetFormat(cfNumber);
    serial->Title().SetCaption(QStringLiteral("Seriennummer"));
    Enter("Seriennummer", 1, QStringLiteral("42"));
    ASSERT_EQ(Model().FieldCell("Seriennummer", 1), "42");
    const QString nul = QString::fromUtf8("12\0abc", 6);
    for (const QString& typed : {QStringLiteral("0x1F"), QStringLiteral("$1F"), QStringLiteral("-$10")}) {
        SCOPED_TRACE(typed.toStdString());
        boxes.clear();
        Enter("Seriennummer", 1, typed);
        ProcessEvents();
        ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
        EXPECT_TRUE(boxes[0].contains(HtmlEscape(QStringLiteral("„") + typed + "“ ist keine gültige Zahl")))
            << boxes[0].toStdString();
        EXPECT_EQ(Model().FieldCell("Seriennummer", 1), "42");
    }
    // Ctrl+V of text holding a NUL
    boxes.clear();
    ClickCell("Seriennummer", 1);
    QGuiApplication::clipboard()->setText(nul);
    Key(Qt::Key_V, Qt::ControlModifier);
    Key(Qt::Key_Return);
    ProcessEvents();
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[0].contains("keine gültige Zahl")) << boxes[0].toStdString();
    EXPECT_EQ(Model().FieldCell("Seriennummer", 1), "42");
    // a pasted line holding it
    boxes.clear();
    TDataGridLines lines;
    TDataGridLine& l = lines.Add();
    l.TypeLine = QStringLiteral("*");
    l.Bezeichnung1 = QStringLiteral("Zeile mit NUL");
    l.Stueck = QStringLiteral("1");
    l.Seriennummer = nul;
    l.Isnetto = true;
    lines.SaveToClipboard(GlobalDataIdent());
    ClickCell("Bezeichnung1", 1);
    Key(Qt::Key_F9);
    ASSERT_EQ(Model().FieldCell("Bezeichnung1", 2), "Zeile mit NUL");
    EXPECT_EQ(Model().FieldCell("Seriennummer", 2), "");
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[0].contains("Seriennummer „12")) << boxes[0].toStdString();
    boxes.clear();
    Save();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    const TLineList stored = Stored();
    ASSERT_GE(stored.size(), 2);
    EXPECT_EQ(stored[0][plfSeriennummer], "42");
    EXPECT_EQ(stored[1][plfSeriennummer], "");
    EXPECT_FALSE(StoredBytes().contains('\0'));
}

// Menge typed in a form the program never writes (an exponent, a plus, a comma with no digit
// after it) is refused and named, the cell keeping its value; a number with 400 zeros in front,
// pasted whole, is its value: taken as typed, counted and stored.
TEST_F(GridNumbers, AQuantityInAFormTheProgramDoesNotWriteIsRefused)
{
    Edit();
    Enter("Einzelbetrag", 1, QStringLiteral("2"));
    Enter("Stueck", 1, QStringLiteral("3"));
    for (const char* typed : {"1e3", "61E-404", "+5", "5,", "-5,"}) {
        SCOPED_TRACE(typed);
        boxes.clear();
        Enter("Stueck", 1, QString::fromLatin1(typed));
        ProcessEvents();
        ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
        EXPECT_TRUE(boxes[0].contains(HtmlEscape(QStringLiteral("„") + QString::fromLatin1(typed) + "“ ist keine gültige Zahl")))
            << boxes[0].toStdString();
        EXPECT_EQ(Model().FieldCell("Stueck", 1), "3");
    }
    const QString zeros = QString(400, u'0') + u'1';
    boxes.clear();
    ClickCell("Stueck", 1);
    Key(Qt::Key_A, Qt::ControlModifier);
    QGuiApplication::clipboard()->setText(zeros);
    Key(Qt::Key_V, Qt::ControlModifier);
    Key(Qt::Key_Return);
    ProcessEvents();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    EXPECT_EQ(Model().FieldCell("Stueck", 1), zeros);
    EXPECT_EQ(TExactAmount::Parse(Model().FieldCell("SummeBetrag", 1)), TExactAmount::FromInt(2));
    Save();
    const TLineList stored = Stored();
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_EQ(stored[0][plfStueck], zeros);
}

// The quantity question of a line ("Menge für … eingeben:") answered with a number no cell holds,
// or one that takes the line's amount out of the range: the quantity stays, one message says why.
TEST_F(GridNumbers, TheQuantityQuestionNamesANumberBeyondTheRange)
{
    Edit();
    Enter("Einzelbetrag", 1, QStringLiteral("2"));
    Enter("Stueck", 1, QStringLiteral("3"));
    const struct Case {
        QString answer;
        const char* said;
    } cases[] = {
        {QString(40, u'9'), "liegt außerhalb des Bereichs"},
        {QStringLiteral("1e40"), "keine gültige Zahl"},
        {QStringLiteral("100000000000000000000"), "außerhalb des möglichen Bereichs"},
        {QStringLiteral("0x1F"), "keine gültige Zahl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        QStringList said;
        SetMessageBoxHook([&](const TMessageBoxRequest& r) {
            TMessageBoxAnswer a;
            if (r.kind == TMessageBoxKind::Input) {
                a.accepted = true;
                a.text = c.answer;
            } else {
                said << r.text;
            }
            return a;
        });
        EXPECT_NO_THROW(AskLineQuantity(Model(), 1, QString()));
        ASSERT_EQ(said.size(), 1) << said.join("|").toStdString();
        EXPECT_TRUE(said[0].contains(QString::fromUtf8(c.said))) << said[0].toStdString();
        EXPECT_EQ(Model().FieldCell("Stueck", 1), "3");
    }
    SetMessageBoxHook({});
}
