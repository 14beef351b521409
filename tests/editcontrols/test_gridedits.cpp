// Tests of the grid family of edits against the form family: number, choice, combo, calculator.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QStyleHints>
#include <QTest>
#include <QVBoxLayout>

#include "editcontrols/calculator.h"
#include "editcontrols/editbuttons.h"
#include "editcontrols/gridedits.h"
#include "editcontrols/messagewindow.h"
#include "editcontrols/popupwindow.h"
#include "support/widgetkit.h"
#include "uikit/formbase.h"
#include "foundation/glyphs.h"

using namespace widgetkit;

namespace {

// The edit and a neighbour to leave to sit on one form because the edit checks its text when it
// loses the focus. Call Open() before typing. Leave() then triggers the check, and both return
// with the focus change already handled. The two edits are children of the form and die with it.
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
    // Events are delivered twice with a short wait between, so that work which the first round
    // posts or puts on a very short timer is also done before the test looks at the result.
    // Static, so that tests using another form can call it too.
    static void Settle()
    {
        ProcessEvents();
        QTest::qWait(5);
        ProcessEvents();
    }
};

} // namespace

// Typed characters stay as typed, in the order typed: the value is checked when it is taken
// (no key is dropped, so "1,2,3" never becomes 1,23 and "7x" never 7).
TEST(IFloatEdit, TypedTextStaysAsTyped)
{
    GridForm form;
    TI_FloatEdit* e = form.edit;
    e->DataType()->SetKind(deCurrency);
    e->DataType()->SetDigits(2);
    form.Open();
    // Set by code before typing: reformatted.
    e->setText(QStringLiteral("3"));
    // Setting the text from code runs the format: with two digits "3" becomes "3,00". The cases
    // below show that typing skips this step, so the two ways in must stay apart.
    EXPECT_EQ(e->text(), "3,00");

    // A mix of texts that are no number ("--1", "7x") and texts that a format would change, such
    // as "12,345" with two digits set. If typing filtered or formatted, the comparison with the
    // typed text would fail.
    const struct Case {
        TEditDataType_ kind;
        const char* typed;
    } cases[] = {
        {deCurrency, "12,345"}, {deCurrency, "1,2,3"}, {deCurrency, "7x"},   {deCurrency, "--1"},
        {deCurrency, "1-"},     {deCurrency, "e"},     {deCurrency, "1.000"}, {deInteger, "4a2"},
        {deInteger, "2,5"},     {deFloat, "1 000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        e->DataType()->SetKind(c.kind);
        // The selection makes the new text replace that of the previous case. Without it "1,2,3"
        // would be appended to "12,345" and the comparison would fail.
        e->selectAll();
        TypeText(e, QString::fromUtf8(c.typed));
        EXPECT_EQ(e->text(), QString::fromUtf8(c.typed));
    }
    // Backspace and Ctrl+A, Delete still edit.
    e->setText(QStringLiteral("12"));
    // The caret goes to the end without a selection, so Backspace takes just the "2". The last
    // case left the kind at deFloat, where "12" set from code is not padded to "12,00".
    e->end(false);
    KeyClick(e, Qt::Key_Backspace);
    EXPECT_EQ(e->text(), "1");
    KeyClick(e, Qt::Key_A, Qt::ControlModifier);
    KeyClick(e, Qt::Key_Delete);
    EXPECT_EQ(e->text(), "");

    // The number pad's decimal key types the decimal separator.
    e->DataType()->SetKind(deCurrency);
    TypeText(e, QStringLiteral("2"));
    // The key sent is a period, and the keypad modifier alone makes it a comma. The edit was
    // emptied above, so "2", this key and "5" give "2,5".
    KeyClick(e, Qt::Key_Period, Qt::KeypadModifier);
    TypeText(e, QStringLiteral("5"));
    EXPECT_EQ(e->text(), "2,5");

    e->setText(QStringLiteral("12,34"));
    EXPECT_DOUBLE_EQ(e->Value(), 12.34);
    EXPECT_DOUBLE_EQ(e->GetFloatValue(), 12.34);
    e->DataType()->SetKind(deInteger);
    // The kind is set before the text because setText() formats by the kind in force at that
    // moment.
    e->setText(QStringLiteral("42"));
    EXPECT_DOUBLE_EQ(e->Value(), 42);
}

// Two different outcomes of leaving the edit: a number above Max is reported but kept, while a
// text that is no number is reported and replaced by the last valid value. The steps build on each
// other, since the 150 accepted first is what the later refusals return to.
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
    // 150 is above Max = 100, so OnLimitMax fires once. The number still counts as valid and is
    // formatted to "150,00".
    EXPECT_EQ(limitMax, 1);
    EXPECT_TRUE(e->OutOfLimits());
    EXPECT_EQ(e->text(), "150,00");   // never clamped

    // A text that is no number, typed and left: refused, the last valid value stands.
    for (const char* bad : {"E", "1E", "1E400", "-", "--1", ",", "1,2,3", "7x"}) {
        e->setFocus();
        form.Settle();
        e->selectAll();
        TypeText(e, QString::fromUtf8(bad));
        // The bad text must stand unchanged before the edit is left. This proves that the refusal
        // happens on leaving and not key by key.
        ASSERT_EQ(e->text(), QString::fromUtf8(bad));
        // Counted after typing, so the difference of one belongs to leaving the edit alone.
        // "1E400" is among the texts because it looks like a number but exceeds the range of a
        // double.
        const int before = invalid;
        form.Leave();
        EXPECT_EQ(invalid, before + 1) << bad;
        EXPECT_EQ(e->text(), "150,00") << bad;
        EXPECT_EQ(e->GetFloatValue(), 150) << bad;
    }

    e->setFocus();
    form.Settle();
    QApplication::clipboard()->setText(QStringLiteral("abc"));
    KeyClick(e, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(e->text(), "abc");
    // The pasted text replaces "150,00" and stays selected, so the next paste replaces it in turn
    // instead of being added to it.
    EXPECT_EQ(e->selectedText(), "abc");
    QString huge(100000, u'7');
    // A null character near the start of an oversized text: the paste must be cut at maxLength()
    // and must not end at the null. The long run of sevens is then refused on leaving like other
    // invalid text.
    huge[5] = QChar(0);
    QApplication::clipboard()->setText(huge);
    KeyClick(e, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(e->text().size(), e->maxLength());
    const int before = invalid;
    form.Leave();
    EXPECT_EQ(invalid, before + 1);
    EXPECT_EQ(e->text(), "150,00");
}

// A character typed past the length the cell takes is not taken, and the user is told so with
// what was typed; below the length and over a selection typing goes on.
TEST(IFloatEdit, TypingPastTheLengthIsNamed)
{
    GridForm form;
    TI_FloatEdit* e = form.edit;
    e->DataType()->SetKind(deFloat);
    e->setMaxLength(13);
    form.Open();
    // This text has exactly 13 characters, the full length, so no balloon may appear yet. The next
    // "9" would be the 14th and is the first one refused.
    TypeText(e, QStringLiteral("999.999.999.9"));
    EXPECT_EQ(TEditBalloon::Balloon(TEditFamily::Grid), nullptr);
    TypeText(e, QStringLiteral("9"));
    EXPECT_EQ(e->text(), "999.999.999.9");   // the limit stands
    TMessageWindowBase* balloon = TEditBalloon::Balloon(TEditFamily::Grid);
    ASSERT_NE(balloon, nullptr);
    EXPECT_EQ(balloon->Text(), "„999.999.999.9“: Die Eingabe ist zu lang. Das Feld nimmt höchstens 13 Zeichen; "
                               "weitere werden nicht angenommen.");
    // Hidden before typing goes on, so that the later check for no balloon proves that no new one
    // was raised. Backspace leaves 12 characters, and "8" then fills the 13th place without
    // complaint.
    TEditBalloon::Hide(TEditFamily::Grid);
    KeyClick(e, Qt::Key_Backspace);
    TypeText(e, QStringLiteral("8"));
    EXPECT_EQ(e->text(), "999.999.999.8");
    EXPECT_EQ(TEditBalloon::Balloon(TEditFamily::Grid), nullptr);
    KeyClick(e, Qt::Key_A, Qt::ControlModifier);
    // The edit is full again, but the whole text is selected. The typed "5" replaces it, so the
    // length has to be judged after removing the selection.
    TypeText(e, QStringLiteral("5"));
    EXPECT_EQ(e->text(), "5");
}

// First the formatting of numbers set from code, on an edit that is never shown, then a
// calculation carried from the edit through the calculator and back.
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
    // As an integer 2.5 becomes "3", so a half is not rounded to the even neighbour, and the two
    // digits set before add no decimals.
    EXPECT_EQ(e.text(), "3");
    e.DataType()->SetKind(deFloat);
    // With -1 no fixed number of decimals applies, so 0.125 keeps all three of them.
    e.DataType()->SetDigits(-1);
    e.SetFloatText(0.125);
    EXPECT_EQ(e.text(), "0,125");

    GridForm form;
    form.Open();
    form.edit->setText(QStringLiteral("2"));
    // Shift+F2 opens the calculator with the edit's number in it. The keys "*4=" therefore compute
    // 2 * 4, and Enter puts 8 into the edit.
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
    // Read-only choice and SetButtonEnabled() are two separate ways to disable the button. The
    // first is taken back before the second is tried, so each check sees the effect of one alone.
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
    // Moving the caret to the end also drops the selection. Position 3 is behind the last
    // character of "abc".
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
    // Both families share the button and calculator code but load different pictures. The grid and
    // form variants are compared side by side, so a glyph name swapped between them shows up.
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

namespace {

// A form with one edit of each family and a plain line edit to leave to.
class FamilyForm : public TForm {
public:
    QVBoxLayout* layout;
    QLineEdit* other;
    FamilyForm() : TForm(nullptr, QStringLiteral("FFamilies"))
    {
        layout = new QVBoxLayout(this);
        other = new QLineEdit(this);
        layout->addWidget(other);
        setGeometry(300, 300, 260, 200);
    }
    // The form becomes the parent and owns the edit. Tests keep the raw pointer, which is valid
    // until the form dies or the test deletes the edit itself.
    template <class Edit>
    Edit* Add()
    {
        auto* edit = new Edit(this);
        layout->addWidget(edit);
        return edit;
    }
    // Unlike GridForm, no edit is given the focus here. With several edits on the form, the tests
    // focus the one they need.
    void Open()
    {
        ShowOffscreen(this);
        activateWindow();
        GridForm::Settle();
    }
};

// A combo whose closing of its list fails after the list is closed.
template <class Base>
class CloseFails : public Base {
public:
    using Base::Base;
    void ClosePopup() override
    {
        // The real closing comes first, so the list is gone when the error is thrown. The test can
        // then expect IsOpen() to be false for both families, whether or not the error reaches the
        // caller.
        Base::ClosePopup();
        throw std::runtime_error("Schließen fehlgeschlagen");
    }
};

// The tests run with a steady caret; while one of these lives, a newly focused editor's
// caret blinks.
class BlinkingCaret {
public:
    BlinkingCaret() : saved_(QGuiApplication::styleHints()->cursorFlashTime())
    {
        // The flash time covers one full cycle, so the caret changes about every 500 ms. The
        // waiting times passed to Blinks() depend on this: 700 ms is long enough to include a
        // change.
        QGuiApplication::styleHints()->setCursorFlashTime(1000);
    }
    ~BlinkingCaret() { QGuiApplication::styleHints()->setCursorFlashTime(saved_); }
    // A copy would restore the flash time when it dies, while the first object still needs the
    // blinking.
    BlinkingCaret(const BlinkingCaret&) = delete;
    BlinkingCaret& operator=(const BlinkingCaret&) = delete;

private:
    int saved_;
};

// Whether the widget's picture changes within `ms` (a blinking caret does).
bool Blinks(QWidget* widget, int ms)
{
    // The first picture is the reference, and the loop ends at the first difference. Anything else
    // that repaints the widget counts as blinking too, so callers must keep its text and focus
    // steady meanwhile.
    const QImage first = Render(widget);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QTest::qWait(40);
        if (Render(widget) != first)
            return true;
    }
    return false;
}

} // namespace

// The same steps run on one edit of each family, and the case table holds what differs: the text
// after Enter, and whether a click gives the focus to an edit whose policy refuses it.
TEST(GridEdits, ChoiceEditDiffersFromTheFormFamily)
{
    FamilyForm form;
    auto* formEdit = form.Add<TDCChoiceEdit>();
    auto* gridEdit = form.Add<TI_ChoiceEdit>();
    form.Open();
    struct Case { TDCCustomChoiceEdit* edit; const char* afterEnter; bool focusedByClick; };
    // Enter adds nothing to the form edit's text, so "ab" and "c" join to "abc". The grid edit
    // inserts a line break of two characters, \r\n.
    const Case cases[] = {{formEdit, "abc", true}, {gridEdit, "ab\r\nc", false}};
    for (const Case& c : cases) {
        const char* family = c.edit == gridEdit ? "grid" : "form";
        // Enter in a multi-line edit
        c.edit->MultiLine = true;
        c.edit->setFocus(Qt::OtherFocusReason);
        GridForm::Settle();
        TypeText(c.edit, QStringLiteral("ab"));
        KeyClick(c.edit, Qt::Key_Return);
        TypeText(c.edit, QStringLiteral("c"));
        EXPECT_EQ(c.edit->text(), QString::fromUtf8(c.afterEnter)) << family;

        // a click on the check glyph of an edit that takes no focus
        form.other->setFocus(Qt::OtherFocusReason);
        GridForm::Settle();
        // The focus was moved to the other edit first, so having it afterwards can come from the
        // click alone. The form edit takes it in spite of the policy and reports the check click.
        // The grid edit does neither.
        c.edit->setFocusPolicy(Qt::NoFocus);
        QImage glyph(12, 12, QImage::Format_ARGB32);
        glyph.fill(Qt::red);
        c.edit->SetCheckGlyph(glyph);
        ASSERT_TRUE(c.edit->HasCheckGlyph()) << family;
        int checks = 0;
        c.edit->OnCheckClick = [&](QObject*) { ++checks; };
        // The point lies 3 pixels from the left edge, within the 12 pixel wide check glyph.
        MouseClick(c.edit, QPoint(3, c.edit->height() / 2));
        GridForm::Settle();
        EXPECT_EQ(c.edit->hasFocus(), c.focusedByClick) << family;
        EXPECT_EQ(checks, c.focusedByClick ? 1 : 0) << family;
    }

    // An error while the pop-up closes: the grid family goes on, the form family passes it on.
    auto* gridCombo = form.Add<CloseFails<TI_CustomComboBox>>();
    auto* formCombo = form.Add<CloseFails<TDCComboBox>>();
    for (TDCCustomComboBox* combo : std::initializer_list<TDCCustomComboBox*>{gridCombo, formCombo}) {
        combo->SetItems({QStringLiteral("Stk"), QStringLiteral("m")});
        combo->Popup(true);
        ASSERT_TRUE(combo->IsOpen());
    }
    EXPECT_NO_THROW(gridCombo->CloseUp(0, true));
    EXPECT_THROW(formCombo->CloseUp(0, true), std::runtime_error);
    EXPECT_FALSE(gridCombo->IsOpen());
    EXPECT_FALSE(formCombo->IsOpen());
}

// Follows the lifetime of the two balloons, which are shared within a family and not owned by one
// edit. The order matters: each reparenting is checked against the balloons that the earlier steps
// left standing.
TEST(GridEdits, BalloonsOfBothFamilies)
{
    FamilyForm form;
    auto* formEdit = form.Add<TDCChoiceEdit>();
    auto* gridEdit = form.Add<TI_ChoiceEdit>();
    auto* formSpare = form.Add<TDCChoiceEdit>();
    auto* gridSpare = form.Add<TI_ChoiceEdit>();
    // Declared after the form and therefore destroyed before it, which takes it off the form's
    // list of children. Otherwise the form would delete an object on the stack. Edits moved here
    // die with this widget.
    QWidget elsewhere(&form);
    for (TDCCustomChoiceEdit* e : {static_cast<TDCCustomChoiceEdit*>(formEdit), static_cast<TDCCustomChoiceEdit*>(gridEdit)}) {
        e->CanEmpty = false;
        e->OnGetErrorHint = [](QObject*, int, QString& hint) { hint = QStringLiteral("Bitte ausfüllen"); };
    }
    form.Open();

    // One balloon per family, both at once.
    formEdit->ErrorHintRequest(1, 0xED01);
    gridEdit->ErrorHintRequest(1, 0xED01);
    TMessageWindowBase* formBalloon = TEditBalloon::Balloon(TEditFamily::Form);
    TMessageWindowBase* gridBalloon = TEditBalloon::Balloon(TEditFamily::Grid);
    ASSERT_NE(formBalloon, nullptr);
    ASSERT_NE(gridBalloon, nullptr);
    EXPECT_NE(formBalloon, gridBalloon);
    EXPECT_TRUE(formBalloon->isVisible());
    EXPECT_TRUE(gridBalloon->isVisible());
    EXPECT_NE(dynamic_cast<TI_MessageWindow*>(gridBalloon), nullptr);
    EXPECT_EQ(TEditBalloon::CurrentEdit(TEditFamily::Form), formEdit);
    EXPECT_EQ(TEditBalloon::CurrentEdit(TEditFamily::Grid), gridEdit);

    // A grid edit's window made anew leaves both; a form edit's frees the form family's.
    gridSpare->setParent(&elsewhere);
    EXPECT_EQ(TEditBalloon::Balloon(TEditFamily::Grid), gridBalloon);
    EXPECT_EQ(TEditBalloon::Balloon(TEditFamily::Form), formBalloon);
    // The moved edit is not the one the balloon was shown for, yet the form family's balloon goes
    // away. The grid balloon survives even the move of its own edit below.
    formSpare->setParent(&elsewhere);
    EXPECT_EQ(TEditBalloon::Balloon(TEditFamily::Form), nullptr);
    EXPECT_EQ(TEditBalloon::Balloon(TEditFamily::Grid), gridBalloon);
    // Only the destruction of its edit frees the grid family's.
    gridEdit->setParent(&elsewhere);
    EXPECT_EQ(TEditBalloon::Balloon(TEditFamily::Grid), gridBalloon);
    delete gridEdit;
    EXPECT_EQ(TEditBalloon::Balloon(TEditFamily::Grid), nullptr);

    // An invalid edit that cannot take the focus back: only the grid family still asks for its balloon.
    auto* gridBlank = form.Add<TI_ChoiceEdit>();
    gridBlank->CanEmpty = false;
    gridBlank->OnGetErrorHint = [](QObject*, int, QString& hint) { hint = QStringLiteral("Bitte ausfüllen"); };
    struct Case { TDCCustomChoiceEdit* edit; TEditFamily family; bool balloon; };
    // The edits can take the focus only in the active window, and the assertion on hasFocus()
    // below depends on that.
    form.activateWindow();
    for (const Case& c : {Case{formEdit, TEditFamily::Form, false}, Case{gridBlank, TEditFamily::Grid, true}}) {
        c.edit->setFocus(Qt::OtherFocusReason);
        GridForm::Settle();
        ASSERT_TRUE(c.edit->hasFocus());
        c.edit->setEnabled(false);   // the focus moves on
        GridForm::Settle();
        EXPECT_FALSE(c.edit->hasFocus());
        // Both edits are empty although CanEmpty is false, so losing the focus marks both as
        // wrong. The difference lies in the balloon alone.
        EXPECT_TRUE(c.edit->ErrorShown);
        EXPECT_EQ(TEditBalloon::Balloon(c.family) != nullptr, c.balloon);
        TEditBalloon::Hide(c.family);
    }
}

// The sections share the same two combos, so each puts back what the next one needs: lists are
// closed and read-only is switched off again.
TEST(GridEdits, ComboDiffersFromTheFormFamily)
{
    FamilyForm form;
    auto* grid = form.Add<TI_CustomComboBox>();
    auto* formCombo = form.Add<TDCComboBox>();
    auto* calcEdit = form.Add<TI_FloatEdit>();
    QLabel* label = new QLabel(QStringLiteral("Menge"), &form);
    form.layout->addWidget(label);
    const QStringList items = {QStringLiteral("Stk"), QStringLiteral("m"), QStringLiteral("kg")};
    for (TDCCustomComboBox* c : std::initializer_list<TDCCustomComboBox*>{grid, formCombo}) {
        c->SetItems(items);
        // Set on both combos, but the grid combo ignores it and measures its own font, so 40 may
        // appear in the form combo's list alone.
        c->ItemHeight = 40;
        c->SetTextAndIndex(QStringLiteral("Stk"), 0, -1, 0);
    }
    form.Open();

    // List item height: the grid family's is the height of "WQ".
    for (TDCCustomComboBox* c : std::initializer_list<TDCCustomComboBox*>{grid, formCombo}) {
        c->Popup(true);
        ASSERT_NE(c->List(), nullptr);
        EXPECT_EQ(c->List()->ItemHeight(),
                  c == grid ? GetTextHeight(grid->font(), QStringLiteral("WQ"), nullptr) : 40);
        c->CloseUp(0, true);
    }

    // A read-only grid combo keeps its text when the list is accepted or stepped.
    for (TDCCustomComboBox* c : std::initializer_list<TDCCustomComboBox*>{grid, formCombo}) {
        c->SetReadOnly(true);
        c->Popup(true);
        c->setFocus(Qt::OtherFocusReason);
        KeyClick(c, Qt::Key_Down);
        EXPECT_EQ(c->List()->ItemIndex(), 1);
        c->List()->SetItemIndex(2);
        // A first argument of 1 accepts the list's item, while 0 closes without taking it. Item 2
        // turns the form combo from "Stk" into "kg". The grid combo keeps "Stk" and index 0,
        // although its list did move.
        c->CloseUp(1, true);
        const bool keeps = c == grid;
        EXPECT_EQ(c->text(), keeps ? QStringLiteral("Stk") : QStringLiteral("kg"));
        EXPECT_EQ(c->ItemIndex(), keeps ? 0 : 2);
        c->SetReadOnly(false);
    }

    // The first character: found or not; without a match the grid family opens the list.
    for (TDCCustomComboBox* c : std::initializer_list<TDCCustomComboBox*>{grid, formCombo}) {
        EXPECT_TRUE(c->SelectByFirstChar(QLatin1Char('m')));
        EXPECT_EQ(c->text(), "m");
        EXPECT_FALSE(c->IsOpen());
        EXPECT_FALSE(c->SelectByFirstChar(QLatin1Char('x')));
        EXPECT_EQ(c->IsOpen(), c == grid);
        c->CloseUp(0, true);
    }

    // A pop-up request right after a right click is ignored once, by the combo and the
    // calculator; a later left click or key is no right-click request.
    label->setContextMenuPolicy(Qt::NoContextMenu);
    const auto rightClick = [&] { MouseClick(label, QPoint(3, 3), Qt::RightButton); };
    // Returns whether the request opened the pop-up and closes it again, so the next request
    // starts from a closed one. Generic, because combo and calculator edit have different types.
    const auto opens = [](auto* edit) {
        edit->Popup(true);
        const bool open = edit->IsDroppedDown();
        if (open)
            edit->CloseUp(0, true);
        return open;
    };
    rightClick();
    // The refused request uses up the right click, so the same call succeeds directly afterwards.
    // That is why a new right click precedes each further check.
    EXPECT_FALSE(opens(grid));
    EXPECT_TRUE(opens(grid));
    rightClick();
    MouseClick(label, QPoint(3, 3));
    EXPECT_TRUE(opens(grid));
    rightClick();
    // Shift types nothing, so the text and item stay as they are. The key press alone ends the
    // effect of the right click.
    KeyClick(grid, Qt::Key_Shift);
    EXPECT_TRUE(opens(grid));
    rightClick();
    EXPECT_TRUE(opens(formCombo));
    rightClick();
    EXPECT_FALSE(opens(calcEdit));
    EXPECT_TRUE(opens(calcEdit));
}

TEST(GridEdits, ComboPreparesItsListBeforeTheItems)
{
    class Prepared : public TI_CustomComboBox {
    public:
        using TI_CustomComboBox::TI_CustomComboBox;
        // Starts at -1, a count no list can have, so a hook that was never called is told apart
        // from one called with an empty list.
        int countWhenPrepared = -1;
        void PrepareList(TDCPopupListBox* list) override { countWhenPrepared = list->Count(); }
    };
    FamilyForm form;
    auto* combo = form.Add<Prepared>();
    combo->SetItems({QStringLiteral("Stk"), QStringLiteral("m")});
    form.Open();
    combo->Popup(true);
    EXPECT_EQ(combo->countWhenPrepared, 0);
    EXPECT_EQ(combo->List()->Count(), 2);
}

TEST(GridEdits, CalculatorHidesTheCaretAndPassesKeysOnRequest)
{
    // Created before the form, so the flash time is already in force when the editors gain the
    // focus, and is restored after they are gone.
    BlinkingCaret blinking;
    FamilyForm form;
    auto* formFloat = form.Add<TDCFloatEdit>();
    auto* gridFloat = form.Add<TI_FloatEdit>();
    form.Open();

    // The caret blinks, not while the calculator is open, and again after it closed.
    formFloat->setText(QStringLiteral("12,5"));
    formFloat->setFocus(Qt::OtherFocusReason);
    GridForm::Settle();
    formFloat->deselect();
    // Proves first that the caret can be seen blinking here. Without this the expectation of no
    // blinking below would also pass if the caret were never drawn.
    ASSERT_TRUE(Blinks(formFloat, 1500));
    KeyClick(formFloat, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(formFloat->IsDroppedDown());
    EXPECT_FALSE(Blinks(formFloat, 700));
    KeyClick(formFloat, Qt::Key_Escape);
    GridForm::Settle();
    ASSERT_FALSE(formFloat->IsDroppedDown());
    EXPECT_EQ(formFloat->text(), "12,5");
    EXPECT_TRUE(Blinks(formFloat, 1500));

    // Typed characters reach the calculator, and the edit only with pass-popup-keys.
    for (bool pass : {false, true}) {
        gridFloat->PassPopupKeys = pass;
        gridFloat->setFocus(Qt::OtherFocusReason);
        GridForm::Settle();
        gridFloat->setText(QStringLiteral("2"));
        // Behind the "2", so that keys passed on to the edit are appended and give "25x". The
        // calculator starts a new number with the "5" and ignores the "x".
        gridFloat->MoveCaretToEnd();
        KeyClick(gridFloat, Qt::Key_F2, Qt::ShiftModifier);
        ASSERT_TRUE(gridFloat->IsDroppedDown());
        TypeText(gridFloat, QStringLiteral("5x"));
        EXPECT_EQ(gridFloat->Calculator()->DisplayText(), "5") << pass;
        // passed on, the keys stay as typed (checked when the value is taken)
        EXPECT_EQ(gridFloat->text(), pass ? QStringLiteral("25x") : QStringLiteral("2")) << pass;
        gridFloat->CloseUp(0, true);
        GridForm::Settle();
    }
}

// Typed on the edit of either family: a different operator replaces the pending one
// unevaluated, and the separator after an operator continues the number shown.
TEST(GridEdits, CalculatorOperatorAndSeparatorKeysOfBothFamilies)
{
    FamilyForm form;
    auto* formFloat = form.Add<TDCFloatEdit>();
    auto* gridFloat = form.Add<TI_FloatEdit>();
    form.Open();
    struct Case { const char* keys; const char* display; };
    // In "2+3*4=" the "*" replaces the "+" and the 2 is dropped, leaving 3 * 4 = 12, not 20 or 14.
    // In "12+,5=" the comma continues the shown 12 to 12,5, and 12 + 12,5 gives 24,5. Repeating
    // the same operator does evaluate: "5+3+" shows 8.
    const Case cases[] = {{"2+3*4=", "12"}, {"5+3*3=", "9"}, {"12+,5=", "24,5"}, {"5+3+", "8"}};
    for (TDCCustomFloatEdit* e : {static_cast<TDCCustomFloatEdit*>(formFloat), static_cast<TDCCustomFloatEdit*>(gridFloat)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.keys);
            e->setFocus(Qt::OtherFocusReason);
            GridForm::Settle();
            // Emptied, so the calculator does not begin with the result that the previous case
            // left in the edit.
            e->setText(QString());
            KeyClick(e, Qt::Key_Down, Qt::AltModifier);
            TCalculatorPopup* calc = e->Calculator();
            ASSERT_NE(calc, nullptr);
            TypeText(e, QString::fromLatin1(c.keys));
            EXPECT_EQ(calc->DisplayText(), QString::fromLatin1(c.display));
            KeyClick(e, Qt::Key_Return);
            GridForm::Settle();
            EXPECT_FALSE(e->IsDroppedDown());
            // Compares the beginning only, because the edit's own format may add decimals to the
            // number shown.
            EXPECT_TRUE(e->text().startsWith(QString::fromLatin1(c.display))) << e->text().toStdString();
        }
    }
}

// An operation typed into the calculator of either family and taken by Enter, a click on OK
// or Alt+O: finished as "=" would, the edit gets its result; Esc takes nothing.
TEST(GridEdits, CalculatorTakesAFinishedOperationHoweverItIsTaken)
{
    FamilyForm form;
    auto* formFloat = form.Add<TDCFloatEdit>();
    auto* gridFloat = form.Add<TI_FloatEdit>();
    formFloat->DataType()->SetPrecision(2);
    gridFloat->DataType()->SetPrecision(2);
    form.Open();
    enum How { Enter, OkClick, AltO, Esc };
    struct Case { const char* keys; How how; const char* taken; };
    // None of the keys end in "=", so the way of taking must finish the operation: 2,5 * 3 = 7,5
    // and 30 / 4 = 7,5. A trailing operator without a second number adds nothing, so "5+3+" gives
    // 8. With Esc the edit keeps its starting "1".
    const Case cases[] = {
        {"2,5*3", Enter, "7,5"}, {"2,5*3", OkClick, "7,5"}, {"3*3", OkClick, "9"}, {"30/4", AltO, "7,5"},
        {"5+3+", Enter, "8"},    {"5+3+", OkClick, "8"},    {"2,5*3", Esc, "1"},
    };
    for (TDCCustomFloatEdit* e : {static_cast<TDCCustomFloatEdit*>(formFloat), static_cast<TDCCustomFloatEdit*>(gridFloat)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(e == gridFloat ? "grid " : "form ") + c.keys + " " + std::to_string(c.how));
            e->setFocus(Qt::OtherFocusReason);
            GridForm::Settle();
            e->setText(QStringLiteral("1"));
            KeyClick(e, Qt::Key_Down, Qt::AltModifier);
            TCalculatorPopup* calc = e->Calculator();
            ASSERT_NE(calc, nullptr);
            TypeText(e, QString::fromLatin1(c.keys));
            switch (c.how) {
            case Enter: KeyClick(e, Qt::Key_Return); break;
            // The keys are areas painted within the calculator, not widgets of their own, so the
            // click goes to the calculator at the centre of the key's rectangle.
            case OkClick: MouseClick(calc, calc->Key(QStringLiteral("$BT_OK"))->BoundsRect().center()); break;
            case AltO: KeyClick(e, Qt::Key_O, Qt::AltModifier); break;
            case Esc: KeyClick(e, Qt::Key_Escape); break;
            }
            GridForm::Settle();
            EXPECT_FALSE(e->IsDroppedDown());
            EXPECT_DOUBLE_EQ(e->Value(), QString::fromLatin1(c.taken).replace(u',', u'.').toDouble()) << e->text().toStdString();
        }
    }
}
