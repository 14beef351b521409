// Tests of the number edit: checks and normal forms on leaving, masks, its calculator by keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "editcontrols/calculator.h"
#include "editcontrols/editbuttons.h"
#include "editcontrols/editvalidation.h"
#include "editcontrols/floatedit.h"
#include "editcontrols/messagewindow.h"
#include "support/widgetkit.h"
#include "uikit/formbase.h"

using namespace widgetkit;

namespace {

// A form with the float edit and a second edit to leave it for.
class FloatForm : public TForm {
public:
    TDCFloatEdit* edit;
    QLineEdit* other;
    FloatForm() : TForm(nullptr, QStringLiteral("FFloat"))
    {
        auto* layout = new QVBoxLayout(this);
        edit = new TDCFloatEdit(this);
        other = new QLineEdit(this);
        layout->addWidget(edit);
        layout->addWidget(other);
        setGeometry(300, 300, 220, 120);
    }
    void Open()
    {
        ShowOffscreen(this);
        activateWindow();
        edit->setFocus(Qt::OtherFocusReason);
        Settle();
    }
    // Leaves the edit by a focus change; true when it let the focus go.
    bool Leave()
    {
        other->setFocus(Qt::TabFocusReason);
        Settle();
        const bool left = QApplication::focusWidget() == other;
        edit->setFocus(Qt::OtherFocusReason);
        Settle();
        return left;
    }
    static void Settle()
    {
        ProcessEvents();
        QTest::qWait(5);
        ProcessEvents();
    }
};

// Waits until the edit's calculator is shown and the form has the activation back (a platform
// that activates the pop-up gives it back at once).
void WaitActivationBack(TDCFloatEdit* edit, QWidget* form)
{
    ASSERT_NE(edit->Calculator(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(edit->Calculator()));
    QTRY_COMPARE(QApplication::activeWindow(), form);
}

} // namespace

TEST(DCFloatEdit, ExitCheckAndNormalisationByKind)
{
    FloatForm form;
    form.Open();
    TDCFloatEdit* e = form.edit;
    EXPECT_EQ(e->Alignment(), taRightJustify);

    // a refused text gives way to the one taken before (here empty) and is named in the hint
    struct Case { TEditDataType_ kind; int precision, digits; const char* text; bool leaves; int code; const char* after; double value; const char* hint; };
    const char* noNumber = "“ ist keine gültige Zahl (geschrieben wie 1.234,56 oder 1234,56). Der bisherige Wert bleibt stehen.";
    const Case cases[] = {
        {deInteger, 0, 1, "12", false, 0xED08, "", 0, "“ ist zu lang: Das Feld nimmt höchstens 1 Ziffern. Der bisherige Wert bleibt stehen."},
        {deInteger, 0, -1, "12", true, 0, "12", 12, ""},
        {deInteger, 0, -1, "-1.000", true, 0, "-1000", -1000, ""},
        {deInteger, 0, -1, "1,5", false, 0xED08, "", 0, "“ ist keine ganze Zahl (geschrieben wie 1.234 oder 1234). Der bisherige Wert bleibt stehen."},
        {deFloat, 2, -1, "3", true, 0, "3,00", 3, ""},
        {deFloat, 2, -1, "3,14", true, 0, "3,14", 3.14, ""},
        {deFloat, 2, -1, "1.234,56", true, 0, "1234,56", 1234.56, ""},
        {deFloat, 2, -1, "12.345.678", true, 0, "12345678,00", 12345678, ""},
        {deFloat, 2, -1, "1.23,56", false, 0xED10, "", 0, noNumber},
        {deFloat, 2, -1, "1234.56", false, 0xED10, "", 0, noNumber},
        {deFloat, 1, -1, "3,1", true, 0, "3,1", 3.1, ""},
        {deFloat, 2, -1, "abc", false, 0xED10, "", 0, noNumber},
        // only a number as a number cell of the line grid takes it: no exponent, no plus
        {deFloat, -1, -1, "1E5", false, 0xED10, "", 0, noNumber},
        {deFloat, 2, -1, "1e3", false, 0xED10, "", 0, noNumber},
        {deFloat, 2, -1, "1,5e2", false, 0xED10, "", 0, noNumber},
        {deFloat, 2, -1, "+5", false, 0xED10, "", 0, noNumber},
        {deFloat, 2, -1, "5,", false, 0xED10, "", 0, noNumber},
        {deCurrency, 0, -1, "2E3", false, 0xED09, "", 0, noNumber},
        {deInteger, 0, -1, "1e3", false, 0xED08, "", 0, "“ ist keine ganze Zahl (geschrieben wie 1.234 oder 1234). Der bisherige Wert bleibt stehen."},
        {deFloat, 2, -1, ",86", true, 0, ",86", 0.86, ""},
        {deFloat, 2, -1, "-0,5", true, 0, "-0,50", -0.5, ""},
        {deCurrency, 0, -1, "5", true, 0, "5,00", 5, ""},
        {deCurrency, 0, -1, "-", false, 0xED09, "", 0, noNumber},
        {deFloat, 2, -1, "--1", false, 0xED10, "", 0, noNumber},
        {deFloat, 2, -1, ",", false, 0xED10, "", 0, noNumber},
        // a whole number beyond the field's range says so, never that it is none
        {deInteger, 0, -1, "99999999999", false, 0xED17, "", 0,
         "“ ist zu groß: Das Feld nimmt ganze Zahlen von -2.147.483.647 bis 2.147.483.647. Der bisherige Wert bleibt stehen."},
        {deInteger, 0, -1, "-2.147.483.648", false, 0xED17, "", 0,
         "“ ist zu klein: Das Feld nimmt ganze Zahlen von -2.147.483.647 bis 2.147.483.647. Der bisherige Wert bleibt stehen."},
        {deInteger, 0, -1, "123456789012345678901234567890", false, 0xED17, "", 0,
         "“ ist zu groß: Das Feld nimmt ganze Zahlen von -2.147.483.647 bis 2.147.483.647. Der bisherige Wert bleibt stehen."},
        {deInteger, 0, -1, "-2.147.483.647", true, 0, "-2147483647", -2147483647, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        e->DataType()->SetKind(c.kind);
        e->DataType()->SetPrecision(c.precision);
        e->DataType()->SetDigits(c.digits);
        e->setText(QString());
        ASSERT_TRUE(form.Leave());   // empty taken
        e->setText(QString::fromUtf8(c.text));
        e->ErrorCode = 0;
        EXPECT_EQ(form.Leave(), c.leaves);
        EXPECT_EQ(e->text(), QString::fromUtf8(c.after));
        if (!c.leaves) {
            EXPECT_EQ(e->ErrorCode, c.code);
            e->GetErrorHint();
            EXPECT_EQ(e->ErrorHint, QStringLiteral("„") + QString::fromUtf8(c.text) + QString::fromUtf8(c.hint));
        }
        EXPECT_DOUBLE_EQ(e->Value(), c.value);
        e->ErrorCode = 0;
        e->setText(QString());   // lets the next case go
        form.Settle();
    }
    EXPECT_FALSE(e->Masked);   // the cases above ran without the mask
}

// A typed number with more decimals than the edit holds is never cut: taken by Tab, Enter
// or a click elsewhere, it is refused with a message naming it, the value from before
// stands and the edit keeps the focus.
TEST(DCFloatEdit, MoreDecimalsThanHeldAreRefusedNeverCut)
{
    FloatForm form;
    form.Open();
    TDCFloatEdit* e = form.edit;
    enum How { Tab, Enter, Click };
    struct Case { TEditDataType_ kind; int precision; const char* before; const char* typed; How how; const char* limit; };
    const Case cases[] = {
        {deFloat, 2, "2,50", "3,14159", Tab, "höchstens 2 Nachkommastellen"},
        {deFloat, 2, "2,50", "-0,005", Enter, "höchstens 2 Nachkommastellen"},
        {deFloat, 1, "7,0", "3,14", Click, "höchstens 1 Nachkommastelle"},
        {deFloat, 0, "7", "1,5", Tab, "keine Nachkommastellen"},
        {deCurrency, 0, "5,00", "5,123", Enter, "höchstens 2 Nachkommastellen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        e->DataType()->SetKind(c.kind);
        e->DataType()->SetPrecision(c.precision);
        e->setText(QString::fromUtf8(c.before));
        ASSERT_TRUE(form.Leave());   // taken, and entered again
        KeyClick(e, Qt::Key_A, Qt::ControlModifier);
        TypeText(e, QString::fromUtf8(c.typed));
        ASSERT_EQ(e->text(), QString::fromUtf8(c.typed));   // typing filters nothing
        switch (c.how) {
        case Tab: KeyClick(e, Qt::Key_Tab); break;
        case Enter: KeyClick(e, Qt::Key_Return); break;
        case Click: QTest::mouseClick(form.other, Qt::LeftButton); break;
        }
        FloatForm::Settle();
        EXPECT_EQ(QApplication::focusWidget(), e);
        EXPECT_EQ(e->text(), QString::fromUtf8(c.before));
        EXPECT_EQ(e->ErrorCode, EditErrorCodes::TooManyDecimals);
        TMessageWindowBase* balloon = TEditBalloon::Balloon(TEditFamily::Form);
        ASSERT_NE(balloon, nullptr);
        EXPECT_EQ(balloon->Text(), QStringLiteral("„") + QString::fromUtf8(c.typed) + QStringLiteral("“: Das Feld nimmt ") +
                                       QString::fromUtf8(c.limit) + QStringLiteral(". Der bisherige Wert bleibt stehen."));
        TEditBalloon::Hide(TEditFamily::Form);
    }

    // As many decimals as held are taken (and padded); a value the program wrote with more
    // decimals goes through untouched.
    e->DataType()->SetKind(deFloat);
    e->DataType()->SetPrecision(2);
    KeyClick(e, Qt::Key_A, Qt::ControlModifier);
    TypeText(e, QStringLiteral("3,1"));
    KeyClick(e, Qt::Key_Tab);
    FloatForm::Settle();
    EXPECT_EQ(QApplication::focusWidget(), form.other);
    EXPECT_EQ(e->text(), "3,10");
    e->setText(QStringLiteral("1,23456"));
    e->setFocus(Qt::TabFocusReason);
    FloatForm::Settle();
    KeyClick(e, Qt::Key_Tab);
    FloatForm::Settle();
    EXPECT_EQ(QApplication::focusWidget(), form.other);
    EXPECT_EQ(e->text(), "1,23456");
}

// A whole number of any size the currency range holds is taken with the decimal separator
// and the field's zeros, and Tab away and back leaves it as it is; beyond the range it is
// refused, naming it.
TEST(DCFloatEdit, LargeWholeNumbersKeepTheirDecimalsThroughTabs)
{
    FloatForm form;
    form.Open();
    TDCFloatEdit* e = form.edit;
    e->DataType()->SetCurrencyRange(true);
    struct Case { TEditDataType_ kind; int precision; const char* typed; const char* taken; };
    const Case cases[] = {
        {deFloat, 2, "2147483647", "2147483647,00"},
        {deFloat, 2, "2147483648", "2147483648,00"},
        {deFloat, 2, "-2147483649", "-2147483649,00"},
        {deFloat, 2, "9999999999", "9999999999,00"},
        {deFloat, 2, "9.999.999.999.999", "9999999999999,00"},
        {deFloat, 2, "922337203685477", "922337203685477,00"},
        {deFloat, 3, "2147483648", "2147483648,000"},
        {deFloat, 4, "3000000000", "3000000000,0000"},
        {deCurrency, 0, "2147483648", "2147483648,00"},
        {deFloat, 2, "922337203685477,59", nullptr},
        {deFloat, 2, "922337203685478", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        e->DataType()->SetKind(c.kind);
        e->DataType()->SetPrecision(c.precision);
        e->setText(QStringLiteral("1"));
        ASSERT_TRUE(form.Leave());
        const QString before = e->text();
        KeyClick(e, Qt::Key_A, Qt::ControlModifier);
        TypeText(e, QString::fromUtf8(c.typed));
        for (int round = 0; round < 3; ++round) {
            KeyClick(e, Qt::Key_Tab);
            FloatForm::Settle();
            if (!c.taken) {
                EXPECT_EQ(QApplication::focusWidget(), e);
                EXPECT_EQ(e->text(), before);
                EXPECT_EQ(e->ErrorCode, EditErrorCodes::OutOfRange);
                TEditBalloon::Hide(TEditFamily::Form);
                break;
            }
            EXPECT_EQ(QApplication::focusWidget(), form.other) << round;
            EXPECT_EQ(e->text(), QString::fromUtf8(c.taken)) << round;
            e->setFocus(Qt::BacktabFocusReason);
            FloatForm::Settle();
        }
        e->ErrorCode = 0;
    }
}

TEST(DCFloatEdit, ValueMaskAndDataType)
{
    FloatForm form;
    form.Open();
    TDCFloatEdit* e = form.edit;
    e->DataType()->SetPrecision(2);
    e->SetValue(3);
    EXPECT_EQ(e->text(), "3,00");
    e->SetValue(2.0 / 3.0);
    EXPECT_EQ(e->text(), "0,66");   // cut, as typed decimals are

    e->DataType()->SetPrecision(4);
    e->DataType()->SetKind(deCurrency);
    EXPECT_EQ(e->DataType()->Precision(), 0);

    TFloatDataType type;
    type.SetKind(deFloat);
    type.SetPrecision(2);
    type.SetDigits(8);
    EXPECT_EQ(type.Mask(), "9{6}!(.,,),9{2}");
    e->SetDataType(type);
    EXPECT_EQ(e->EditMask(), "9{6}!(.,,),9{2}");
    EXPECT_EQ(e->DataType()->Precision(), 2);
    EXPECT_FALSE(e->IsMasked());
    e->Masked = true;
    EXPECT_TRUE(e->IsMasked());
    type.SetKind(deInteger);
    type.SetDigits(3);
    EXPECT_EQ(type.Mask(), "9{3}");
    type.SetDigits(-1);
    EXPECT_EQ(type.Mask(), "");

    // An empty text leaves freely with CanEmpty; without it the empty check holds it.
    e->Masked = false;
    e->setText(QString());
    EXPECT_TRUE(form.Leave());
    EXPECT_EQ(e->text(), "");
    e->CanEmpty = false;
    EXPECT_FALSE(form.Leave());
    EXPECT_EQ(e->ErrorCode, 0xED01);
}

TEST(DCFloatEdit, CalculatorWithRealKeys)
{
    FloatForm form;
    form.Open();
    TDCFloatEdit* e = form.edit;
    e->DataType()->SetPrecision(2);
    e->setText(QStringLiteral("12,5"));
    ASSERT_NE(e->Button(), nullptr);

    KeyClick(e, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(e->IsDroppedDown());
    TCalculatorPopup* calc = e->Calculator();
    ASSERT_NE(calc, nullptr);
    EXPECT_EQ(calc->DisplayText(), "12,5");
    // Below the edit, right edges aligned, sized by the formula.
    const QRect editRect(e->mapToGlobal(QPoint(0, 0)), e->size());
    EXPECT_EQ(calc->geometry().top(), editRect.bottom() + 1);
    EXPECT_EQ(calc->geometry().right(), editRect.right());
    const QMargins m = calc->Margins();
    EXPECT_EQ(calc->width(), m.left() + m.right() + 6 * calc->KeyWidth() + 2 * calc->BorderWidth() + 8);
    EXPECT_EQ(calc->height(), m.top() + m.bottom() + 5 * calc->KeyHeight() + 2 * calc->BorderWidth() +
                                  calc->DisplayHeight() + calc->OkRowHeight() + 15);

    TypeText(e, QStringLiteral("+3="));
    EXPECT_EQ(calc->DisplayText(), "15,5");
    KeyClick(e, Qt::Key_A);   // letters change nothing
    EXPECT_EQ(calc->DisplayText(), "15,5");
    KeyClick(e, Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(calc->MemoryShown());
    KeyClick(e, Qt::Key_L, Qt::ControlModifier);
    EXPECT_FALSE(calc->MemoryShown());
    KeyClick(e, Qt::Key_Return);
    FloatForm::Settle();
    EXPECT_FALSE(e->IsDroppedDown());
    EXPECT_EQ(e->text(), "15,50");
    EXPECT_EQ(e->selectedText(), "15,50");

    // Esc keeps the text; F9 inverts; Alt+O accepts.
    e->DropDown(2);
    TypeText(e, QStringLiteral("7"));
    KeyClick(e, Qt::Key_Escape);
    FloatForm::Settle();
    EXPECT_EQ(e->text(), "15,50");
    e->DropDown(2);
    TypeText(e, QStringLiteral("4"));
    KeyClick(e, Qt::Key_F9);
    EXPECT_EQ(e->Calculator()->DisplayText(), "0,25");
    KeyClick(e, Qt::Key_O, Qt::AltModifier);
    FloatForm::Settle();
    EXPECT_EQ(e->text(), "0,25");

    // An error display hands nothing over.
    e->DropDown(2);
    TypeText(e, QStringLiteral("7/0="));
    EXPECT_TRUE(e->Calculator()->IsError());
    KeyClick(e, Qt::Key_Return);
    FloatForm::Settle();
    EXPECT_EQ(e->text(), "0,25");

    // The button opens and closes; clicking a key keeps the focus in the edit.
    e->ButtonClick(e->Button());
    ASSERT_TRUE(e->IsDroppedDown());
    calc = e->Calculator();
    TI_EditButton* five = calc->Key(QStringLiteral("$bt_5"));
    ASSERT_NE(five, nullptr);
    MouseClick(calc, five->BoundsRect().center());
    FloatForm::Settle();
    EXPECT_EQ(calc->DisplayText(), "5");
    EXPECT_EQ(QApplication::focusWidget(), e);
    EXPECT_TRUE(e->IsDroppedDown());
    e->ButtonClick(e->Button());
    FloatForm::Settle();
    EXPECT_FALSE(e->IsDroppedDown());

    // A focus change closes it.
    e->DropDown(2);
    ASSERT_TRUE(e->IsDroppedDown());
    form.other->setFocus(Qt::TabFocusReason);
    FloatForm::Settle();
    EXPECT_FALSE(e->IsDroppedDown());
}

TEST(Calculator, KeysGlyphsAndNamesOfBothFamilies)
{
    QWidget owner;
    TDCCustomCalculator form(&owner);
    TI_CustomCalculator grid(&owner);
    for (TCalculatorPopup* calc : {static_cast<TCalculatorPopup*>(&form), static_cast<TCalculatorPopup*>(&grid)}) {
        EXPECT_EQ(calc->Buttons()->Count(), 29);
        for (int code = 0; code <= 28; ++code) {
            bool found = false;
            for (int i = 0; i < calc->Buttons()->Count(); ++i)
                found = found || calc->Buttons()->Items(i)->Tag == code;
            EXPECT_TRUE(found) << code;
        }
        EXPECT_EQ(calc->Key("$BT_INV")->Caption(), "1|x");
        EXPECT_EQ(calc->Key("$BT_NEG")->Caption(), "+|-");
        EXPECT_EQ(calc->Key("$BT_SEP")->Caption(), ",");
        EXPECT_EQ(calc->Key("$BT_BKS")->Caption(), "Backspase");
        EXPECT_EQ(calc->Key("$BT_BKS")->Width(), 3 * calc->KeyWidth());
        EXPECT_EQ(calc->Key("$BT_OK")->Width(), 5 * calc->KeyWidth() + 4);
        // The block keys touch each other.
        EXPECT_EQ(calc->Key("$BT_8")->Left(), calc->Key("$BT_7")->Left() + calc->KeyWidth());
        EXPECT_EQ(calc->Key("$BT_4")->Top(), calc->Key("$BT_7")->Top() + calc->KeyHeight());
        EXPECT_FALSE(calc->Key("$BT_Cancel")->Glyph().isNull());
        // The key routine runs through the keys.
        calc->KeyClick(calc->Key("$BT_9"));
        calc->KeyClick(calc->Key("$BT_SQRT"));
        EXPECT_EQ(calc->DisplayText(), "3");
    }
    EXPECT_EQ(form.Family(), TEditFamily::Form);
    EXPECT_EQ(grid.Family(), TEditFamily::Grid);
}

// A calculator result with more decimals than the field holds, taken by Enter: a whole-number
// field gets its whole part ("10/3" gives 3, as a decimal field's result is cut to its decimals),
// never 0, and keeps it when left; a result the field cannot hold leaves the value from before
// and says why in the field's balloon, as a typed one does.
TEST(DCFloatEdit, CalculatorResultRoundedToTheFieldsDecimals)
{
    const char* range = "„9,9999999998999E24“: Der Betrag liegt außerhalb des möglichen Bereichs";
    struct Case {
        TEditDataType_ kind; int precision; int digits; qint64 min; const char* before; const char* typed; const char* taken;
        const char* said;   // the start of the balloon's text, none when taken
    };
    const Case cases[] = {
        {deInteger, 0, -1, -2147483647, "15", "10/3=", "3", nullptr},
        {deInteger, 0, -1, -2147483647, "15", "29/3=", "10", nullptr},
        {deInteger, 0, -1, -2147483647, "15", "1/3=", "0", nullptr},
        {deCurrency, 0, -1, -2147483647, "12,50", "100/3=", "33,33", nullptr},
        {deCurrency, 0, -1, -2147483647, "12,50", "2/3=", "0,67", nullptr},
        {deFloat, 2, -1, -2147483647, "12,50", "100/3=", "33,33", nullptr},
        {deInteger, 0, 3, -2147483647, "15", "99999/3=", "15", "„33333“ ist zu lang: Das Feld nimmt höchstens 3 Ziffern."},
        {deFloat, 2, -1, -2147483647, "12,50", "99999999999*99999999999999=", "12,50", range},
        {deInteger, 0, -1, -2147483647, "15", "99999*99999=", "15",
         "„9999800001“ ist zu groß: Das Feld nimmt ganze Zahlen von -2.147.483.647 bis 2.147.483.647."},
        {deInteger, 0, -1, -2147483647, "15", "99999999999*99999999999999=", "15", "„"},
        {deInteger, 0, -1, 0, "15", "8-15=", "15", "„-7“ ist negativ: Das Feld nimmt ganze Zahlen von 0 bis 2.147.483.647."},
        {deInteger, 0, -1, 0, "15", "15-15=", "0", nullptr},
    };
    FloatForm form;
    form.Open();
    TDCFloatEdit* e = form.edit;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        e->DataType()->SetKind(c.kind);
        e->DataType()->SetPrecision(c.precision);
        e->DataType()->SetDigits(c.digits);
        e->DataType()->SetIntegerRange(c.min, 2147483647);
        e->setText(QString::fromLatin1(c.before));
        ASSERT_TRUE(form.Leave());
        TEditBalloon::Hide(TEditFamily::Form);
        KeyClick(e, Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(e->IsDroppedDown());
        TypeText(e, QString::fromLatin1(c.typed));
        WaitActivationBack(e, &form);
        KeyClick(e, Qt::Key_Return);
        FloatForm::Settle();
        EXPECT_FALSE(e->IsDroppedDown());
        EXPECT_EQ(e->text(), QString::fromLatin1(c.taken));
        TMessageWindowBase* balloon = TEditBalloon::Balloon(TEditFamily::Form);
        if (c.said) {
            ASSERT_NE(balloon, nullptr);
            EXPECT_TRUE(balloon->Text().startsWith(QString::fromUtf8(c.said))) << balloon->Text().toStdString();
            EXPECT_TRUE(balloon->Text().endsWith("Der bisherige Wert bleibt stehen.")) << balloon->Text().toStdString();
        } else {
            EXPECT_EQ(balloon, nullptr);
        }
        form.activateWindow();   // back from the pop-up, as a window manager hands it
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        EXPECT_TRUE(form.Leave());
        EXPECT_EQ(e->text(), QString::fromLatin1(c.taken));
    }
}

// Leaving the field while its calculator shows a result the field refuses (a click elsewhere):
// the field keeps the focus and its value from before, and its balloon says why.
TEST(DCFloatEdit, LeavingWithARefusedCalculatorResultStays)
{
    FloatForm form;
    form.Open();
    TDCFloatEdit* e = form.edit;
    e->DataType()->SetKind(deInteger);
    e->DataType()->SetIntegerRange(0, 2147483647);
    e->setText(QStringLiteral("15"));
    ASSERT_TRUE(form.Leave());
    KeyClick(e, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(e->IsDroppedDown());
    TypeText(e, QStringLiteral("3-10"));
    WaitActivationBack(e, &form);
    QTest::mouseClick(form.other, Qt::LeftButton, {}, QPoint(5, 5));
    FloatForm::Settle();
    EXPECT_FALSE(e->IsDroppedDown());
    EXPECT_EQ(QApplication::focusWidget(), e);
    EXPECT_EQ(e->text(), "15");
    TMessageWindowBase* balloon = TEditBalloon::Balloon(TEditFamily::Form);
    ASSERT_NE(balloon, nullptr);
    EXPECT_EQ(balloon->Text(), "„-7“ ist negativ: Das Feld nimmt ganze Zahlen von 0 bis 2.147.483.647. "
                               "Der bisherige Wert bleibt stehen.");
    // the value from before is taken as it stands
    EXPECT_TRUE(form.Leave());
    EXPECT_EQ(e->text(), "15");
}
