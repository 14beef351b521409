// Tests of the choice edit: Enter through the tab order, checks on leaving, balloons, masks, drags.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "editcontrols/dccombobox.h"
#include "editcontrols/dcedit.h"
#include "editcontrols/editbuttons.h"
#include "editcontrols/messagewindow.h"
#include "foundation/messagebox.h"
#include "support/widgetkit.h"
#include "support/waits.h"
#include "uikit/flatbutton.h"
#include "uikit/formbase.h"
#include "foundation/glyphs.h"

using namespace widgetkit;

namespace {

// A dialog: edit A, a disabled edit, a flat button without tab stop, a
// read-only choice edit, edit B, a last edit C and "Abbrechen".
class Dialog : public TForm {
public:
    // The constructor's order of creation is the tab order, so a new control must be created at
    // the place where Enter and Tab should reach it.
    TDCChoiceEdit* a;
    TDCChoiceEdit* disabled;
    TFlatButton* flat;
    TDCChoiceEdit* readOnly;
    TDCChoiceEdit* b;
    QLineEdit* c;
    QPushButton* cancel;
    // Handed back by LeaveInvalid: with 0 an invalid edit keeps the focus, with 1 it may be left.
    int leaveAnswer = 0;
    // Collects the keys reported through DialogKey, so a test can count them.
    QList<int> dialogKeys;

    // A caller may supply its own widget for the last edit; without one a choice edit is created.
    explicit Dialog(QLineEdit* last = nullptr) : TForm(nullptr, QStringLiteral("FTest"))
    {
        auto* layout = new QVBoxLayout(this);
        a = new TDCChoiceEdit(this);
        disabled = new TDCChoiceEdit(this);
        disabled->setEnabled(false);
        flat = new TFlatButton(this);
        flat->SetTabStop(false);
        readOnly = new TDCChoiceEdit(this);
        readOnly->SetReadOnly(true);
        b = new TDCChoiceEdit(this);
        c = last ? last : new TDCChoiceEdit(this);
        // A supplied widget comes without a parent. Taking it in here makes the dialog its owner,
        // and doing so before "Abbrechen" is created puts it ahead of that button in the tab
        // order.
        c->setParent(this);
        cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
        connect(cancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
        // The element type is spelled out because the members have different pointer types, from
        // which no common list type could be deduced.
        for (QWidget* w : std::initializer_list<QWidget*>{a, disabled, flat, readOnly, b, c, cancel})
            layout->addWidget(w);
        setGeometry(200, 200, 260, 300);
    }
    // Handlers and flags that must be in force for the first focus change are set before this
    // call, since it puts the focus into a.
    void Open()
    {
        setModal(true);   // shown without blocking; a modal result closes it
        ShowOffscreen(this);
        // The window is activated before the focus is set because QApplication::focusWidget() only
        // reports a widget of the active window.
        activateWindow();
        a->setFocus(Qt::OtherFocusReason);
        ProcessEvents();
    }
    int LeaveInvalid(QWidget*) override { return leaveAnswer; }
    void DialogKey(int key) override { dialogKeys << key; }
};

// Called where a result may arrive through posted events or short timers, such as the focus
// returning to an invalid edit. The second ProcessEvents handles whatever the wait has put into
// the queue.
void Settle()
{
    ProcessEvents();
    WaitTimersDue(10);
    ProcessEvents();
}

} // namespace

TEST(DCChoiceEdit, EnterWalksTheTabOrder)
{
    // The combo box becomes c and belongs to the dialog, so Enter is also tried from an edit of
    // another class.
    Dialog form(new TDCComboBox);
    form.Open();
    ASSERT_EQ(QApplication::focusWidget(), form.a);
    // Enter passes over the disabled edit, the flat button without tab stop and the read-only
    // edit, so the next stop after a is b.
    KeyClick(form.a, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), form.b);
    KeyClick(form.b, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), form.c);
    KeyClick(form.c, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), form.cancel);
    form.a->setFocus(Qt::OtherFocusReason);
    // Shift reverses the walk. From a, the first stop, it wraps round to "Abbrechen", the last.
    KeyClick(form.a, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), form.cancel);
    // The key goes straight to b although "Abbrechen" has the focus; the walk starts at the edit
    // that receives the key and again skips the three controls in between.
    KeyClick(form.b, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), form.a);
    // Five Returns have been sent so far, two of them with Shift, and each one must have reached
    // DialogKey.
    EXPECT_EQ(form.dialogKeys.size(), 5);

    // OnSelectNext may refuse or redirect the move.
    form.a->OnSelectNext = [](QWidget*&, QWidget*&, quint16, bool& accept) { accept = false; };
    KeyClick(form.a, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), form.a);
    // The destination is passed by reference, so writing to it replaces b, the stop Enter would
    // have chosen, with c.
    form.a->OnSelectNext = [&](QWidget*&, QWidget*& dest, quint16, bool&) { dest = form.c; };
    KeyClick(form.a, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), form.c);
    // Other keys report no destination; a destination set by the handler takes the focus.
    form.a->setFocus();
    QList<quint16> codes;
    // For Q the handler leaves the destination alone and the focus stays; for X it names b and the
    // focus moves there.
    form.a->OnSelectNext = [&](QWidget*&, QWidget*& dest, quint16 code, bool&) {
        codes << code;
        if (code == 'X')
            dest = form.b;
    };
    KeyClick(form.a, Qt::Key_Q);
    EXPECT_EQ(QApplication::focusWidget(), form.a);
    KeyClick(form.a, Qt::Key_X);
    EXPECT_EQ(QApplication::focusWidget(), form.b);
    // The handler receives key codes, not characters: the keys were sent without Shift and still
    // arrive as capitals.
    EXPECT_EQ(codes, (QList<quint16>{'Q', 'X'}));

    // A multi-line edit swallows Enter.
    form.b->MultiLine = true;
    KeyClick(form.b, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), form.b);
}

TEST(DCChoiceEdit, InvalidExitKeepsTheFocusButCancelCloses)
{
    Dialog form;
    // The edit starts out empty, so this alone makes it invalid on leaving.
    form.a->CanEmpty = false;
    int exits = 0;
    form.a->OnExit = [&](QObject*) { ++exits; };
    form.Open();
    // The focus does leave a at first; the check that brings it back is only complete after
    // Settle, and OnExit must not have run by then.
    form.cancel->setFocus(Qt::MouseFocusReason);
    Settle();
    EXPECT_EQ(QApplication::focusWidget(), form.a);
    EXPECT_EQ(exits, 0);
    EXPECT_EQ(form.a->ErrorCode, 0xED01);
    EXPECT_TRUE(form.a->ErrorShown);
    EXPECT_EQ(TEditBalloon::Balloon(TEditFamily::Form), nullptr);   // no hint, no balloon

    // A click on "Abbrechen" still closes the form.
    MouseClick(form.cancel, QPoint(10, 5));
    Settle();
    EXPECT_EQ(form.ModalResult(), mrCancel);
    EXPECT_FALSE(form.isVisible());
}

TEST(DCChoiceEdit, ValidationAndTheErrorBalloon)
{
    Dialog form;
    form.a->CanEmpty = false;
    int exits = 0;
    form.a->OnExit = [&](QObject*) { ++exits; };
    // The hint decides whether a balloon appears: the same error without this handler sets
    // ErrorCode and ErrorShown but shows none.
    form.a->OnGetErrorHint = [](QObject*, int code, QString& hint) {
        if (code == 0xED01)
            hint = QStringLiteral("Bitte Namen eingeben");
    };
    form.Open();
    KeyClick(form.a, Qt::Key_Tab);
    Settle();
    EXPECT_EQ(QApplication::focusWidget(), form.a);
    EXPECT_EQ(exits, 0);
    TMessageWindowBase* balloon = TEditBalloon::Balloon(TEditFamily::Form);
    ASSERT_NE(balloon, nullptr);
    EXPECT_EQ(balloon->Text(), "Bitte Namen eingeben");
    EXPECT_TRUE(balloon->isVisible());
    EXPECT_EQ(balloon->parent(), form.a);
    EXPECT_EQ(balloon->Shape(), 2);
    EXPECT_EQ(balloon->MessageKind(), 1);
    EXPECT_EQ(balloon->HideDelay(), 2500);
    EXPECT_EQ(balloon->PopupAlign, 3);
    // The anchor is in the edit's own coordinates, 5 from the left and 9 above the lower edge, for
    // example (5, 13) at a height of 22. The next check maps the same point to the screen, where
    // the balloon's corner must be.
    EXPECT_EQ(balloon->AnchorRect.topLeft(), QPoint(5, form.a->height() - 9));
    EXPECT_EQ(balloon->pos(), form.a->mapToGlobal(QPoint(5, form.a->height() - 9)));

    // A second failed exit with the same text keeps the running balloon.
    QTest::qWait(30);
    // Taken after the 30 ms wait, so less than the full 2500 ms is left. If the second failed exit
    // restarted the timer, the later reading would be higher than this one. Without a timer child
    // the value is -1 and the comparison is skipped.
    const int remaining = balloon->findChild<QTimer*>() ? balloon->findChild<QTimer*>()->remainingTime() : -1;
    KeyClick(form.a, Qt::Key_Tab);
    Settle();
    EXPECT_EQ(TEditBalloon::Balloon(TEditFamily::Form), balloon);
    if (remaining >= 0)
        EXPECT_LE(balloon->findChild<QTimer*>()->remainingTime(), remaining);

    // A typed character hides it.
    KeyClick(form.a, Qt::Key_M);
    Settle();
    EXPECT_EQ(TEditBalloon::Balloon(TEditFamily::Form), nullptr);
    EXPECT_FALSE(form.a->ErrorShown);

    // A valid exit: caret at 1, nothing selected, OnExit runs.
    form.a->setText("Meier");
    // Selecting everything puts the caret at 5 with a selection, so the checks below show that the
    // exit itself resets both.
    form.a->selectAll();
    KeyClick(form.a, Qt::Key_Tab);
    Settle();
    EXPECT_NE(QApplication::focusWidget(), form.a);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(form.a->cursorPosition(), 1);
    EXPECT_FALSE(form.a->hasSelectedText());

    // The form may let an invalid edit go.
    form.a->setFocus(Qt::OtherFocusReason);
    form.a->clear();
    // The edit is empty again and so invalid, but this time the form agrees to the exit, and
    // OnExit counts it as a regular one.
    form.leaveAnswer = 1;
    KeyClick(form.a, Qt::Key_Tab);
    Settle();
    EXPECT_NE(QApplication::focusWidget(), form.a);
    EXPECT_EQ(exits, 2);

    // OnKillFocus has the last word.
    form.leaveAnswer = 0;
    form.a->setFocus(Qt::OtherFocusReason);
    // The form's answer is back to 0 and would keep the focus; clearing the flag in the handler
    // overrides it.
    form.a->OnKillFocus = [](QObject*, bool& stay) { stay = false; };
    KeyClick(form.a, Qt::Key_Tab);
    Settle();
    EXPECT_NE(QApplication::focusWidget(), form.a);

    // A read-only edit without an enabled button is never invalid by the built-in checks.
    form.readOnly->CanEmpty = false;
    form.readOnly->SetButtonExist(false);
    EXPECT_FALSE(form.readOnly->CanModify());
    // CheckExit is called directly, without moving the focus. The edit is empty and CanEmpty is
    // false, yet it passes because CanModify is false.
    EXPECT_TRUE(form.readOnly->CheckExit());
}

TEST(DCChoiceEdit, ActivatingAnotherWindowIsNoExit)
{
    Dialog form;
    form.a->CanEmpty = false;
    int checks = 0;
    // Counts the exit checks without touching the flag. As the edit is empty and may not be, a
    // check run by mistake would also show up as an error.
    form.a->OnKillFocus = [&](QObject*, bool&) { ++checks; };
    form.Open();
    QWidget other;
    other.setGeometry(600, 200, 100, 100);
    ShowOffscreen(&other);
    other.activateWindow();
    Settle();
    EXPECT_EQ(checks, 0);
    form.activateWindow();
    Settle();
    EXPECT_EQ(QApplication::focusWidget(), form.a);
    EXPECT_EQ(checks, 0);
}

TEST(DCChoiceEdit, MaskTypingAndTheMaskBalloon)
{
    Dialog form;
    form.a->SetEditMask("00!.00");
    form.Open();
    TypeText(form.a, "123");
    // The third digit finds the literal dot at position 2, so the dot is put in and the 3 lands
    // behind it.
    EXPECT_EQ(form.a->text(), "12.3");
    KeyClick(form.a, Qt::Key_Tab);
    Settle();
    EXPECT_EQ(QApplication::focusWidget(), form.a);
    // One digit of the mask is still missing, which gives a different code from the one for an
    // empty edit.
    EXPECT_EQ(form.a->ErrorCode, 0xED15);
    TMessageWindowBase* balloon = TEditBalloon::Balloon(TEditFamily::Form);
    ASSERT_NE(balloon, nullptr);
    // No hint handler is set here, so the balloon shows the mask itself, after a blank, and stays
    // for 4000 ms instead of 2500.
    EXPECT_EQ(balloon->Text(), " 00!.00");
    EXPECT_EQ(balloon->HideDelay(), 4000);

    // Backspace and Del edit through the mask.
    form.a->setText("12.3");
    form.a->setCursorPosition(4);
    KeyClick(form.a, Qt::Key_Backspace);
    EXPECT_EQ(form.a->text(), "12.");
    form.a->setText("12.34");
    // The caret stands before the 3; deleting it pulls the 4 forward over no literal, so the dot
    // keeps its place.
    form.a->setCursorPosition(3);
    KeyClick(form.a, Qt::Key_Delete);
    EXPECT_EQ(TEditBalloon::Balloon(TEditFamily::Form), nullptr);   // Del hides the balloon first
    EXPECT_EQ(form.a->text(), "12.4");
    EXPECT_EQ(form.a->cursorPosition(), 3);
    form.a->SetEditMask("99!-99");
    form.a->setText("12-");
    form.a->setCursorPosition(3);
    // The caret is behind the literal dash. Backspace takes the dash and the digit before it in
    // one go, so "12-" becomes "1" and not "12".
    KeyClick(form.a, Qt::Key_Backspace);
    EXPECT_EQ(form.a->text(), "1");
    EXPECT_EQ(form.a->cursorPosition(), 1);

    // Pasting keeps the fitting prefix; a megabyte as well.
    form.a->SetEditMask("00!.00");
    form.a->clear();
    QApplication::clipboard()->setText("1234567");
    KeyClick(form.a, Qt::Key_V, Qt::ControlModifier);
    // Four digits fit and the rest is dropped; unlike typing, the paste puts no dot between them.
    EXPECT_EQ(form.a->text(), "1234");
    form.a->clear();
    QApplication::clipboard()->setText(QString(1 << 20, u'9'));
    KeyClick(form.a, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(form.a->text(), "9999");
    // Characters outside Windows-1252 are refused by digit positions.
    form.a->clear();
    // The event is built by hand with key 0, because this character has no key code and exists
    // only as the event's text. The digit typed afterwards shows that the refusal leaves the edit
    // usable.
    QKeyEvent han(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("\u4e2d"));
    QApplication::sendEvent(form.a, &han);
    TypeText(form.a, "1");
    EXPECT_EQ(form.a->text(), "1");
}

TEST(DCChoiceEdit, ButtonGlyphAndEmptyText)
{
    Dialog form;
    TDCChoiceEdit* e = form.b;
    form.Open();
    ASSERT_NE(e->Button(), nullptr);
    EXPECT_EQ(e->Button()->Width(), 16);
    // The button keeps 2 pixels to the right edge: in an edit 150 wide it starts at 132.
    EXPECT_EQ(e->Button()->Left(), e->width() - 16 - 2);
    // Setting a width of one's own also switches the choice style to btsCustom.
    e->SetChoiceButtonWidth(20);
    EXPECT_EQ(e->ButtonChoiceStyle(), btsCustom);
    EXPECT_EQ(e->Button()->Width(), 20);

    // ButtonStyle written without a button is lost.
    e->SetButtonExist(false);
    e->SetButtonStyle(esDropDown);
    EXPECT_EQ(e->ButtonStyle(), esNormal);
    e->SetButtonExist(true);
    EXPECT_EQ(e->ButtonStyle(), esNormal);

    // A click on the button fires OnButtonClick once.
    int clicks = 0;
    e->OnButtonClick = [&](QObject*) { ++clicks; };
    const QPoint inButton = e->Button()->BoundsRect().center();
    MouseClick(e, inButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(QApplication::focusWidget(), e);

    // F2 opens a drop-down edit, Shift+F2 does not; a double click opens too.
    e->SetButtonStyle(esDropDown);
    KeyClick(e, Qt::Key_F2);
    EXPECT_EQ(clicks, 2);
    KeyClick(e, Qt::Key_F2, Qt::ShiftModifier);
    EXPECT_EQ(clicks, 2);
    e->setText("Hallo Welt");
    e->deselect();
    // In a plain QLineEdit a double click selects the word under it; here it opens instead, so no
    // selection may remain.
    MouseDoubleClick(e, QPoint(8, e->height() / 2));
    EXPECT_EQ(clicks, 3);
    EXPECT_FALSE(e->hasSelectedText());

    // The check glyph only while the width allows it.
    QImage glyph(12, 12, QImage::Format_ARGB32);
    glyph.fill(Qt::red);
    e->SetCheckGlyph(glyph);
    // The width needed without the glyph: the widest character, the button and 7 pixels. With a
    // widest character of 15 and a button of 20 that is 42, so the glyph of 12 shows at 54 and is
    // gone at 53.
    const int needed = QFontMetrics(e->font()).maxWidth() + e->Button()->Width() + 7;
    e->resize(needed + 12, e->height());
    EXPECT_TRUE(e->HasCheckGlyph());
    EXPECT_EQ(e->GetMinWidth(), needed);
    e->resize(needed + 11, e->height());
    EXPECT_FALSE(e->HasCheckGlyph());

    // Narrower than its button: the button goes, the edit keeps working.
    e->resize(10, e->height());
    // The button object goes away and comes back with the width, so callers must ask Button()
    // again after a resize and allow for null.
    EXPECT_EQ(e->Button(), nullptr);
    e->setText("abc");
    EXPECT_EQ(e->text(), "abc");
    e->resize(150, e->height());
    EXPECT_NE(e->Button(), nullptr);

    // Esc undoes the last edit.
    e->setFocus();
    e->setText("abc");
    // Moves the caret to the end without selecting, so the x is appended and there is exactly one
    // edit to undo.
    e->end(false);
    TypeText(e, "x");
    EXPECT_EQ(e->text(), "abcx");
    KeyClick(e, Qt::Key_Escape);
    EXPECT_EQ(e->text(), "abc");
    // The undo uses up this Esc; it must not close the dialog as well.
    EXPECT_TRUE(form.isVisible());

    // The empty text's size.
    EXPECT_EQ(TDCCustomChoiceEdit::EmptyTextPointSize(96), 8);
    EXPECT_EQ(TDCCustomChoiceEdit::EmptyTextPointSize(120), 7);
    e->clear();
    e->SetEmptyText("Eingabe");
    const QImage image = Render(e);
    // Only the presence of the exact grey is checked, since the number of such pixels depends on
    // the font.
    EXPECT_GT(CountColor(image, e->rect(), QColor(128, 128, 128)), 0);
}

TEST(DCChoiceEdit, DataDragging)
{
    Dialog form;
    form.a->DataDraggingEnabled = true;
    form.b->DataDraggingEnabled = true;
    form.readOnly->DataDraggingEnabled = true;
    form.Open();
    form.a->setText("Hallo Welt");
    form.a->setSelection(6, 4);
    const QPoint start(20, form.a->height() / 2);
    // During a drag the source edit receives the mouse events, so the centre of a target is
    // translated into the coordinates of a.
    auto toA = [&](QWidget* w) { return form.a->mapFromGlobal(w->mapToGlobal(w->rect().center())); };

    int cancels = 0;
    bool draggingSeen = false;
    MousePress(form.a, start);
    // The press alone starts nothing; it takes the move by 20 pixels.
    EXPECT_FALSE(AnyControlDragging());
    MouseMove(form.a, start + QPoint(20, 0));
    EXPECT_TRUE(form.a->Dragging());
    draggingSeen = AnyControlDragging();
    MouseMove(form.a, toA(form.readOnly));
    EXPECT_EQ(form.a->cursor().shape(), Qt::ArrowCursor);
    MouseMove(form.a, toA(form.b));
    EXPECT_EQ(form.a->cursor().shape(), Qt::PointingHandCursor);
    MouseRelease(form.a, toA(form.b));
    EXPECT_TRUE(draggingSeen);
    EXPECT_FALSE(AnyControlDragging());
    EXPECT_EQ(form.b->text(), "Welt");
    // The drag copies the selected "Welt"; the source keeps its text.
    EXPECT_EQ(form.a->text(), "Hallo Welt");

    // A read-only edit is no target; a refusal fires OnDragOverCancel.
    form.a->setSelection(0, 5);
    form.a->OnDragOverData = [](bool& accept, QWidget*&, QString&, QPoint) { accept = false; };
    form.a->OnDragOverCancel = [&](QWidget*&) { ++cancels; };
    MousePress(form.a, start);
    MouseMove(form.a, start + QPoint(20, 0));
    MouseMove(form.a, toA(form.readOnly));
    // At least one, because the number of refusals depends on how many moves are delivered.
    EXPECT_GE(cancels, 1);
    MouseRelease(form.a, toA(form.readOnly));
    EXPECT_EQ(form.readOnly->text(), "");
    EXPECT_FALSE(form.a->Dragging());
}

TEST(DCChoiceEdit, UpdateBlocksFireChangeOnce)
{
    TDCChoiceEdit e;
    int changes = 0;
    e.OnChange = [&](QObject*) { ++changes; };
    e.setText("a");
    EXPECT_EQ(changes, 1);
    e.BeginUpdate(true);
    e.setText("b");
    e.setText("c");
    EXPECT_EQ(changes, 1);
    e.EndUpdate();
    EXPECT_EQ(changes, 2);
    // With false the changes inside the block are dropped for good: no OnChange follows at
    // EndUpdate.
    e.BeginUpdate(false);
    e.setText("d");
    e.EndUpdate();
    EXPECT_EQ(changes, 2);
    e.EndUpdate();   // at count 0: nothing
    EXPECT_EQ(e.UpdateCount(), 0);
}

TEST(DCChoiceEdit, ARaisingHandlerIsReportedAndGoesNoFurther)
{
    QStringList shown;
    SetMessageBoxHook([&](const TMessageBoxRequest& r) {
        shown << r.text;
        return TMessageBoxAnswer{};
    });
    Dialog form;
    form.Open();
    form.b->OnButtonClick = [](QObject*) { throw std::runtime_error("Knopf kaputt"); };
    MouseClick(form.b, form.b->Button()->BoundsRect().center());
    form.b->OnSelectNext = [](QWidget*&, QWidget*&, quint16, bool&) { throw std::runtime_error("Weiter kaputt"); };
    KeyClick(form.b, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), form.b);   // a raising handler refuses the move
    // The hook refers to the local list, so it is removed before the ASSERT below can leave the
    // test early.
    SetMessageBoxHook({});
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].contains("Knopf kaputt"));
    EXPECT_TRUE(shown[1].contains("Weiter kaputt"));
}

TEST(DCChoiceEdit, BadInputDoesNoHarm)
{
    Dialog form;
    form.Open();
    // A linked control freed meanwhile reads as none.
    auto* linked = new QWidget(&form);
    form.a->SetLinkControl(linked);
    delete linked;
    EXPECT_EQ(form.a->LinkControl(), nullptr);

    // A megabyte set into an edit: kept up to MaxLength.
    form.a->setText(QString(1 << 20, u'x'));
    EXPECT_EQ(form.a->text().size(), form.a->maxLength());

    // An edit freed while its balloon shows, with a hint of 100,000 characters.
    auto* doomed = new TDCChoiceEdit(&form);
    doomed->CanEmpty = false;
    doomed->OnGetErrorHint = [](QObject*, int, QString& hint) { hint = QString(100000, u'h'); };
    doomed->show();
    // Raises the error directly, so the balloon appears without the focus having to leave the
    // edit.
    doomed->ErrorHintRequest(1, 0xED01);
    ASSERT_NE(TEditBalloon::Balloon(TEditFamily::Form), nullptr);
    EXPECT_LE(TEditBalloon::Balloon(TEditFamily::Form)->width(), DesktopRect().width());
    // The balloon may not outlive its edit. Its pointer is not kept over this line; the family is
    // asked again afterwards.
    delete doomed;
    Settle();
    EXPECT_EQ(TEditBalloon::Balloon(TEditFamily::Form), nullptr);

    // An edit freed during a data drag releases the mouse.
    auto* source = new TDCChoiceEdit(&form);
    source->DataDraggingEnabled = true;
    source->setGeometry(10, 10, 120, 22);
    source->show();
    source->setText("Hallo Welt");
    source->setSelection(0, 5);
    MousePress(source, QPoint(20, 10));
    MouseMove(source, QPoint(60, 10));
    EXPECT_TRUE(source->Dragging());
    delete source;
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_FALSE(AnyControlDragging());
    // The release belonging to the freed edit's press arrives at another edit, which has no drag
    // of its own and must cope with it.
    MouseRelease(form.a, QPoint(5, 5));
}

TEST(DCChoiceEdit, BalloonWithButtonsTakesEnterAndAccelerators)
{
    Dialog form;
    form.a->CanEmpty = false;
    int yes = 0;
    form.a->OnGetErrorHint = [](QObject*, int, QString& hint) { hint = QStringLiteral("Leer lassen?"); };
    form.a->OnShowError = [&](QObject* sender) {
        auto* balloon = static_cast<TMessageWindowBase*>(sender);
        // The handler may run again for a balloon that already has its button; without this return
        // a second "&Ja" would be added.
        if (balloon->Buttons()->Count() > 0)
            return;
        TI_EditButton* b = balloon->Buttons()->Add();
        b->SetBounds(4, 22, 50, 20);
        b->SetCaption(QStringLiteral("&Ja"));
        b->OnClick = [&](TI_EditButton*) { ++yes; };
    };
    form.Open();
    KeyClick(form.a, Qt::Key_Tab);
    Settle();
    TMessageWindowBase* balloon = TEditBalloon::Balloon(TEditFamily::Form);
    ASSERT_NE(balloon, nullptr);
    EXPECT_TRUE(TEditBalloon::ShownWithButtons(TEditFamily::Form));
    // A balloon with buttons waits for an answer and does not disappear by itself.
    EXPECT_FALSE(balloon->HideTimerActive());
    // A dialog character clicks the button with that accelerator.
    KeyClick(form.a, Qt::Key_J, Qt::AltModifier);
    EXPECT_EQ(yes, 1);
    // Enter only hides the balloon; the focus stays.
    if (TEditBalloon::Balloon(TEditFamily::Form)) {
        KeyClick(form.a, Qt::Key_Return);
        Settle();
    }
    EXPECT_EQ(TEditBalloon::Balloon(TEditFamily::Form), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), form.a);
}
