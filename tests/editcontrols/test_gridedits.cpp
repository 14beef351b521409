#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "editcontrols/calculator.h"
#include "editcontrols/editbuttons.h"
#include "editcontrols/gridedits.h"
#include "support/widgetkit.h"
#include "uikit/formbase.h"
#include "uikit/glyphs.h"

using namespace widgetkit;

namespace {

class GridForm : public TForm {
public:
    TI_FloatEdit* edit;
    QLineEdit* other;
    GridForm() : TForm(nullptr, QStringLiteral("FGrid"))
    {
        auto* layout = new QVBoxLayout(this);
        edit = new TI_FloatEdit(this);
        other = new QLineEdit(this);
        layout->addWidget(edit);
        layout->addWidget(other);
        setGeometry(320, 320, 220, 120);
    }
    void Open()
    {
        ShowOffscreen(this);
        activateWindow();
        edit->setFocus(Qt::OtherFocusReason);
        Settle();
    }
    void Leave()
    {
        other->setFocus(Qt::TabFocusReason);
        Settle();
    }
    static void Settle()
    {
        ProcessEvents();
        QTest::qWait(5);
        ProcessEvents();
    }
};

} // namespace

TEST(IFloatEdit, KeyFilterOfTheCurrencyKind)
{
    GridForm form;
    TI_FloatEdit* e = form.edit;
    e->DataType()->SetKind(deCurrency);
    e->DataType()->SetDigits(2);
    form.Open();
    // Set by code before typing: reformatted.
    e->setText(QStringLiteral("3"));
    EXPECT_EQ(e->text(), "3,00");

    e->selectAll();
    TypeText(e, QStringLiteral("12,34"));   // the first key stops the reformatting
    EXPECT_EQ(e->text(), "12,34");
    TypeText(e, QStringLiteral("5"));   // a third decimal
    EXPECT_EQ(e->text(), "12,34");
    e->setText(QStringLiteral("7"));    // typed: no longer reformatted
    EXPECT_EQ(e->text(), "7");
    TypeText(e, QStringLiteral(","));
    TypeText(e, QStringLiteral(","));   // a second separator
    EXPECT_EQ(e->text(), "7,");
    TypeText(e, QStringLiteral("e"));
    EXPECT_EQ(e->text(), "7,E");
    e->setCursorPosition(1);
    TypeText(e, QStringLiteral("-"));   // a minus in the middle
    EXPECT_EQ(e->text(), "7,E");
    e->selectAll();
    TypeText(e, QStringLiteral("-"));   // replaces the selected text
    EXPECT_EQ(e->text(), "-");
    TypeText(e, QStringLiteral("x"));
    EXPECT_EQ(e->text(), "-");

    e->setText(QStringLiteral("12,34"));
    EXPECT_DOUBLE_EQ(e->Value(), 12.34);
    EXPECT_DOUBLE_EQ(e->GetFloatValue(), 12.34);

    e->DataType()->SetKind(deInteger);
    e->clear();
    TypeText(e, QStringLiteral("4a2"));
    EXPECT_EQ(e->text(), "42");
    EXPECT_DOUBLE_EQ(e->Value(), 42);
}

TEST(IFloatEdit, LimitsInvalidTextAndPaste)
{
    GridForm form;
    TI_FloatEdit* e = form.edit;
    e->DataType()->SetKind(deCurrency);
    e->DataType()->SetDigits(2);
    e->LimitCheck = true;
    e->Max = 100;
    int limitMax = 0, invalid = 0;
    e->OnLimitMax = [&](QObject*) { ++limitMax; };
    e->OnInvalidValue = [&](QObject*) { ++invalid; };
    form.Open();
    TypeText(e, QStringLiteral("150"));
    form.Leave();
    EXPECT_EQ(limitMax, 1);
    EXPECT_TRUE(e->OutOfLimits());
    EXPECT_EQ(e->text(), "150,00");   // never clamped

    for (const char* bad : {"E", "1E", "1E400", "-", "--1", ","}) {
        e->setFocus();
        form.Settle();
        e->setText(QString::fromUtf8(bad));
        const int before = invalid;
        form.Leave();
        EXPECT_EQ(invalid, before + 1) << bad;
        EXPECT_EQ(e->text(), "0,00") << bad;
        EXPECT_EQ(e->GetFloatValue(), 0) << bad;
    }

    e->setFocus();
    form.Settle();
    QApplication::clipboard()->setText(QStringLiteral("abc"));
    KeyClick(e, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(e->text(), "abc");
    EXPECT_EQ(e->selectedText(), "abc");
    QString huge(100000, u'7');
    huge[5] = QChar(0);
    QApplication::clipboard()->setText(huge);
    KeyClick(e, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(e->text().size(), e->maxLength());
    const int before = invalid;
    form.Leave();
    EXPECT_EQ(invalid, before + 1);
    EXPECT_EQ(e->text(), "0,00");
}

TEST(IFloatEdit, FloatTextAndCalculator)
{
    TI_FloatEdit e;
    e.DataType()->SetKind(deCurrency);
    e.DataType()->SetPrecision(20);
    e.DataType()->SetDigits(2);
    e.SetFloatText(1234.5);
    EXPECT_EQ(e.text(), "1234,50");
    e.DataType()->SetKind(deInteger);
    e.SetFloatText(2.5);
    EXPECT_EQ(e.text(), "3");
    e.DataType()->SetKind(deFloat);
    e.DataType()->SetDigits(-1);
    e.SetFloatText(0.125);
    EXPECT_EQ(e.text(), "0,125");

    GridForm form;
    form.Open();
    form.edit->setText(QStringLiteral("2"));
    KeyClick(form.edit, Qt::Key_F2, Qt::ShiftModifier);
    ASSERT_TRUE(form.edit->IsDroppedDown());
    EXPECT_NE(dynamic_cast<TI_CustomCalculator*>(form.edit->Calculator()), nullptr);
    TypeText(form.edit, QStringLiteral("*4="));
    KeyClick(form.edit, Qt::Key_Return);
    GridForm::Settle();
    EXPECT_DOUBLE_EQ(form.edit->Value(), 8);
}

TEST(GridEdits, ChoiceReadOnlyAndGlyphs)
{
    QWidget parent;
    TI_ChoiceEdit choice(&parent);
    choice.resize(120, 22);
    choice.SetButtonChoiceStyle(btsForm);
    ASSERT_NE(choice.Button(), nullptr);
    EXPECT_TRUE(choice.Button()->Gradient);
    choice.SetChoiceReadOnly(true);
    EXPECT_FALSE(choice.Button()->Enabled());
    choice.SetChoiceReadOnly(false);
    EXPECT_TRUE(choice.Button()->Enabled());
    choice.SetButtonEnabled(false);
    EXPECT_FALSE(choice.Button()->Enabled());
    choice.setText(QStringLiteral("abc"));
    choice.selectAll();
    choice.MoveCaretToEnd();
    EXPECT_FALSE(choice.hasSelectedText());
    EXPECT_EQ(choice.cursorPosition(), 3);

    // The family's pictures.
    struct Case { TChoiceBtnStyle style; const char* name; };
    for (const Case& c : {Case{btsForm, "I_FLATCHOICE"}, Case{btsCombo, "I_BTNCOMBO"}, Case{btsEllipsis, "I_BTNELLIPSIS"}}) {
        choice.SetButtonChoiceStyle(c.style);
        EXPECT_EQ(choice.Button()->Glyph(), LoadGlyph(QString::fromUtf8(c.name))) << c.name;
    }
    TI_CustomComboBox combo(&parent);
    combo.resize(120, 22);
    ASSERT_NE(combo.Button(), nullptr);
    EXPECT_EQ(combo.Button()->Glyph(), LoadGlyph(QStringLiteral("I_BTNCOMBO")));
    EXPECT_EQ(combo.Family(), TEditFamily::Grid);
    TI_FloatEdit gridFloat(&parent);
    TDCFloatEdit formFloat(&parent);
    gridFloat.resize(120, 22);
    formFloat.resize(120, 22);
    ASSERT_NE(gridFloat.Button(), nullptr);
    ASSERT_NE(formFloat.Button(), nullptr);
    EXPECT_EQ(gridFloat.Button()->Glyph(), LoadGlyph(QStringLiteral("I_BTNCALC")));
    EXPECT_EQ(formFloat.Button()->Glyph(), LoadGlyph(QStringLiteral("DC_BTNCALC")));
    QWidget owner;
    TI_CustomCalculator gridCalc(&owner);
    TDCCustomCalculator formCalc(&owner);
    EXPECT_EQ(gridCalc.Key("$BT_Cancel")->Glyph(), LoadGlyph(QStringLiteral("I_BTNSHCANCEL")));
    EXPECT_EQ(formCalc.Key("$BT_Cancel")->Glyph(), LoadGlyph(QStringLiteral("DC_BTNCANCEL")));
}
