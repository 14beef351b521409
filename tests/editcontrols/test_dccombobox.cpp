// Tests of the combo box: completion, stepping, its list opened and closed, leaving, skins.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "editcontrols/dccombobox.h"
#include "editcontrols/editbuttons.h"
#include "editcontrols/messagewindow.h"
#include "editcontrols/popupwindow.h"
#include "support/widgetkit.h"
#include "platform/programdir.h"
#include "support/testsupport.h"
#include "uikit/formbase.h"
#include "uikit/skins.h"

using namespace widgetkit;

namespace {

// The tests use the positions 0 to 3 and the three names with B, which partial typing has to tell
// apart.
const QStringList kCities{"Berlin", "Bonn", "Bremen", "Hamburg"};

// The combo stands between two choice edits so that Tab and Enter can be followed into and out of
// it. The form owns the three controls.
struct ComboForm {
    TForm form;
    TDCChoiceEdit* before;
    TDCComboBox* combo;
    TDCChoiceEdit* after;
    int indexChanges = 0;
    ComboForm()
    {
        auto* layout = new QVBoxLayout(&form);
        before = new TDCChoiceEdit(&form);
        combo = new TDCComboBox(&form);
        after = new TDCChoiceEdit(&form);
        layout->addWidget(before);
        layout->addWidget(combo);
        layout->addWidget(after);
        combo->SetItems(kCities);
        // Hooked up after the items are set, so filling the list is not counted.
        combo->OnIndexChange = [this](QObject*) { ++indexChanges; };
        form.setGeometry(200, 200, 240, 140);
        ShowOffscreen(&form);
        form.activateWindow();
        combo->setFocus(Qt::TabFocusReason);
        ProcessEvents();
    }
};

// Runs pending events, waits 10 ms for short timers and runs events again, so that closing lists
// and focus changes are finished before a check.
void Settle()
{
    ProcessEvents();
    QTest::qWait(10);
    ProcessEvents();
}

} // namespace

// On a page that scrolls under the wheel, a closed box the pointer passes on the way keeps its
// value and leaves the wheel to the page; the box the user is in steps.
TEST(DCComboBox, TheWheelOverABoxTheUserIsNotInScrollsItsPage)
{
    TForm form;
    auto* layout = new QVBoxLayout(&form);
    auto* area = new QScrollArea(&form);
    layout->addWidget(area);
    auto* page = new QWidget;
    // Much taller than the form, so the page really has something to scroll.
    page->setFixedSize(200, 900);
    auto* edit = new TDCChoiceEdit(page);
    edit->setGeometry(8, 8, 150, 22);
    auto* combo = new TDCComboBox(page);
    combo->setGeometry(8, 40, 150, 22);
    combo->SetItems(kCities);
    combo->SetItemIndex(1);
    area->setWidget(page);
    form.setGeometry(200, 200, 240, 200);
    ShowOffscreen(&form);
    form.activateWindow();
    // The user is in the other edit; the combo under the pointer has no focus.
    edit->setFocus(Qt::TabFocusReason);
    ProcessEvents();
    ASSERT_TRUE(edit->hasFocus());

    // left to the page: the window system hands an ignored wheel on to the widgets that hold it
    const QPointF at(20, 10);
    // Built by hand because the test has to read afterwards whether the combo accepted the event.
    QWheelEvent turn(at, combo->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(combo, &turn);
    // An ignored wheel event is what lets the page scroll, so an unchanged index alone would not
    // be enough.
    EXPECT_FALSE(turn.isAccepted());
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(combo->text(), "Bonn");

    PointerClick(combo, QPoint(20, 10));
    ProcessEvents();
    ASSERT_TRUE(combo->hasFocus());
    Wheel(combo, -120);
    // The same turn now steps from Bonn to Bremen, because the click gave the combo the focus.
    EXPECT_EQ(combo->ItemIndex(), 2);
    EXPECT_EQ(combo->text(), "Bremen");
}

TEST(DCComboBox, CompletionAndStepping)
{
    ComboForm f;
    TDCComboBox* c = f.combo;
    ASSERT_NE(c->Button(), nullptr);
    EXPECT_EQ(c->ButtonChoiceStyle(), btsCombo);
    EXPECT_EQ(c->ButtonStyle(), esDropDown);
    // Berlin is the only item with "Be", yet two letters complete nothing here; the third one
    // does.
    TypeText(c, "Be");
    EXPECT_EQ(c->text(), "Be");
    EXPECT_EQ(c->ItemIndex(), -1);
    TypeText(c, "r");
    EXPECT_EQ(c->text(), "Berlin");
    // The added part is selected, so the next typed letter replaces it.
    EXPECT_EQ(c->selectedText(), "lin");
    EXPECT_EQ(c->ItemIndex(), 0);
    // With true the start of an item is enough, with false the whole text must match; case is
    // ignored either way.
    EXPECT_EQ(c->FindItemByText("BREM", true), 2);
    EXPECT_EQ(c->FindItemByText("brem", false), -1);
    EXPECT_EQ(c->FindItemByText("bonn", false), 1);

    KeyClick(c, Qt::Key_Down);
    EXPECT_EQ(c->text(), "Bonn");
    EXPECT_EQ(c->ItemIndex(), 1);
    KeyClick(c, Qt::Key_Up);
    // The first Up reaches item 0 and the second one stays there instead of wrapping to the end.
    KeyClick(c, Qt::Key_Up);
    EXPECT_EQ(c->ItemIndex(), 0);
    for (int i = 0; i < 6; ++i)
        KeyClick(c, Qt::Key_Down);
    // Six steps from item 0 stop at the last item.
    EXPECT_EQ(c->ItemIndex(), 3);
    EXPECT_EQ(c->text(), "Hamburg");

    c->SetItemIndex(0);
    Wheel(c, -120);
    EXPECT_EQ(c->ItemIndex(), 1);
    // 12000 is a hundred notches in one event. Stepping once per notch would stop at item 3 and
    // then at item 0; ending at 1 shows that the size of the turn does not multiply the steps.
    Wheel(c, -12000);
    Wheel(c, 12000);
    EXPECT_EQ(c->ItemIndex(), 1);

    // An index out of range is kept; the text is empty and nothing breaks.
    c->SetItemIndex(7);
    EXPECT_EQ(c->ItemIndex(), 7);
    EXPECT_EQ(c->text(), "");
    // Stepping and painting from index 7 must not read past the four items.
    KeyClick(c, Qt::Key_Down);
    KeyClick(c, Qt::Key_Up);
    (void)Render(c);
    c->Popup(true);
    EXPECT_TRUE(c->IsOpen());
    // The list marks no row for an index it does not have.
    EXPECT_EQ(c->List()->ItemIndex(), -1);
    c->Popup(false);
    c->SetItemIndex(-5);
    EXPECT_EQ(c->text(), "");

    // Clear keeps the text.
    c->SetItemIndex(2);
    c->Clear();
    EXPECT_EQ(c->text(), "Bremen");
    EXPECT_EQ(c->ItemIndex(), -1);
    EXPECT_TRUE(c->Items().isEmpty());
}

TEST(DCComboBox, TheListOpensAcceptsAndCancels)
{
    ComboForm f;
    TDCComboBox* c = f.combo;
    c->SetItemIndex(0);
    // SetItemIndex above may have counted, so the count starts again here.
    f.indexChanges = 0;
    c->setFocus(Qt::TabFocusReason);
    int drops = 0;
    c->OnDropDown = [&](QObject*) { ++drops; };
    KeyClick(c, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(c->IsOpen());
    EXPECT_EQ(drops, 1);
    TDCPopupListBox* list = c->List();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->width(), c->width());
    EXPECT_EQ(list->BorderWidth(), 1);
    EXPECT_EQ(list->pos(), c->mapToGlobal(QPoint(0, c->height())));
    EXPECT_EQ(list->ItemIndex(), 0);
    EXPECT_EQ(QApplication::focusWidget(), c);
    int key = Qt::Key_Escape;
    // While a list is open the helper sets the key to 0, so that a caller does not act on it too;
    // after closing, further down, the key comes back unchanged.
    IgnoreKeyWhenDroppedDown(key, false);
    EXPECT_EQ(key, 0);

    KeyClick(c, Qt::Key_Down);
    // Stepping in the open list changes the text at once and the list's mark follows.
    EXPECT_EQ(c->text(), "Bonn");
    EXPECT_EQ(list->ItemIndex(), 1);
    KeyClick(c, Qt::Key_Return);
    EXPECT_FALSE(c->IsOpen());
    EXPECT_EQ(c->ItemIndex(), 1);
    // The step and the Enter that accepts it report one change between them.
    EXPECT_EQ(f.indexChanges, 1);
    EXPECT_EQ(QApplication::focusWidget(), c);   // Enter in the open list moves nothing
    key = Qt::Key_Escape;
    IgnoreKeyWhenDroppedDown(key, false);
    EXPECT_EQ(key, Qt::Key_Escape);

    // Esc closes the open list; with the list closed it restores the entry's text and index.
    MouseClick(c, c->Button()->BoundsRect().center());
    EXPECT_TRUE(c->IsOpen());
    KeyClick(c, Qt::Key_Escape);
    EXPECT_FALSE(c->IsOpen());
    // Esc was used up by the list and did not close the form.
    EXPECT_TRUE(f.form.isVisible());
    KeyClick(c, Qt::Key_Down);
    EXPECT_EQ(c->text(), "Bremen");
    KeyClick(c, Qt::Key_Escape);
    // Bonn is what Enter accepted before, so Esc returns there and not to the Berlin of the start.
    EXPECT_EQ(c->text(), "Bonn");
    EXPECT_EQ(c->ItemIndex(), 1);

    // A click into the list accepts the item; a press elsewhere cancels.
    c->Popup(true);
    // Fetched again after reopening; the pointer from the first opening is not relied on.
    list = c->List();
    // Item rectangles are in viewport coordinates, so the click goes to the viewport and not to
    // the list's frame.
    MouseClick(list->viewport(), list->ItemRect(3).center());
    Settle();
    EXPECT_FALSE(c->IsOpen());
    EXPECT_EQ(c->text(), "Hamburg");
    c->Popup(true);
    MouseClick(f.after, QPoint(5, 5));
    Settle();
    EXPECT_FALSE(c->IsOpen());
}

TEST(DCComboBox, LeavingResolvesTheIndex)
{
    ComboForm f;
    TDCComboBox* c = f.combo;
    c->setText("bonn");
    // Setting a text does not look up its item; that happens on leaving, and there case is
    // ignored.
    EXPECT_EQ(c->ItemIndex(), -1);
    KeyClick(c, Qt::Key_Tab);
    Settle();
    EXPECT_EQ(c->ItemIndex(), 1);
    EXPECT_EQ(QApplication::focusWidget(), f.after);
    // Enter walks on through the combo.
    f.before->setFocus(Qt::OtherFocusReason);
    // Enter moves the focus like Tab as long as the list is closed.
    KeyClick(f.before, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), c);
    KeyClick(c, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), f.after);
}

TEST(DCComboBox, ListStyle)
{
    ComboForm f;
    TDCComboBox* c = f.combo;
    c->setText("xyz");
    c->SetStyle(csDropDownList);
    // In list style the text must be an item, so switching over drops xyz.
    EXPECT_EQ(c->text(), "");
    EXPECT_NE(c->Button(), nullptr);
    EXPECT_EQ(c->GetMinWidth(), 2);
    c->setFocus(Qt::TabFocusReason);
    // A letter goes to the next item that starts with it and wraps after the last one: Berlin,
    // Bonn, Bremen and Berlin again.
    TypeText(c, "b");
    EXPECT_EQ(c->text(), "Berlin");
    TypeText(c, "b");
    EXPECT_EQ(c->text(), "Bonn");
    TypeText(c, "b");
    EXPECT_EQ(c->text(), "Bremen");
    TypeText(c, "b");
    EXPECT_EQ(c->text(), "Berlin");
    EXPECT_EQ(c->ItemIndex(), 0);
    TypeText(c, "h");
    EXPECT_EQ(c->ItemIndex(), 3);
    const QImage image = Render(c);
    // The focused list-style box paints its field in the highlight colour.
    EXPECT_GT(CountColor(image, c->rect(), ToQColor(tcolor::clHighlight)), 0);

    // A click anywhere opens the list.
    MouseClick(c, QPoint(10, c->height() / 2));
    EXPECT_TRUE(c->IsOpen());
    KeyClick(c, Qt::Key_Escape);
    EXPECT_FALSE(c->IsOpen());

    // A text set by code that is no item fails with 0xED02; a blank one passes.
    c->OnGetErrorHint = [](QObject*, int code, QString& hint) {
        // The hint text is supplied for this one code, and the balloon must show it unchanged.
        if (code == 0xED02)
            hint = QStringLiteral("Bitte einen Eintrag der Liste wählen");
    };
    c->setText("Paris");
    KeyClick(c, Qt::Key_Tab);
    Settle();
    EXPECT_EQ(QApplication::focusWidget(), c);
    EXPECT_EQ(c->ErrorCode, 0xED02);
    // ASSERT, because the next line uses the balloon.
    ASSERT_NE(TEditBalloon::Balloon(TEditFamily::Form), nullptr);
    EXPECT_EQ(TEditBalloon::Balloon(TEditFamily::Form)->Text(), "Bitte einen Eintrag der Liste wählen");
    c->setText("");
    KeyClick(c, Qt::Key_Tab);
    Settle();
    EXPECT_EQ(QApplication::focusWidget(), f.after);
}

TEST(DCComboBox, LargeListsAndBadIndexes)
{
    ComboForm f;
    TDCComboBox* c = f.combo;
    QStringList many;
    for (int i = 0; i < 100000; ++i)
        many << QStringLiteral("Artikel %1").arg(i);
    c->SetItems(many);
    // Far past the 100000 items: the text is empty, as with index 7 in the small list.
    c->SetItemIndex(1000000000);
    EXPECT_EQ(c->text(), "");
    // This clear empties the text and keeps the items, the reverse of Clear.
    c->clear();
    TypeText(c, "Artikel 9999");
    // Artikel 99990 and its neighbours start the same way, but the item that equals the text comes
    // first.
    EXPECT_EQ(c->ItemIndex(), 9999);
    c->Popup(true);
    // The height is held to half the screen however long the list is.
    EXPECT_LE(c->List()->height(), c->List()->screen()->geometry().height() / 2);
    c->Popup(false);
    QTest::qWait(1);
}

TEST(DCComboBox, SkinColoursChoiceEditsAndCombos)
{
    // The entries name only TDCCustomChoiceEdit; the combo must pick them up as well.
    testsupport::WriteFile(SkinFileName(), "TDCCustomChoiceEdit_Color=$0000FF\nTDCCustomChoiceEdit_DrawStyle=1\n");
    TForm form(nullptr, QStringLiteral("FSkin"));
    form.SetSetupKind(TFormSetupKind::None);
    auto* edit = new TDCChoiceEdit(&form);
    auto* combo = new TDCComboBox(&form);
    TColorWrapper().SetProperties(&form);
    EXPECT_EQ(edit->Color(), TColor(0x0000FF));
    EXPECT_EQ(combo->Color(), TColor(0x0000FF));
    // A TColor keeps red in its lowest byte, so 0x0000FF is red and not blue.
    EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(Qt::red));
    EXPECT_EQ(combo->DrawStyle(), fsFlat);
    // Removed so that later tests do not find the skin. The checks above are EXPECTs, which do not
    // leave the test early, so a failed one does not skip this.
    QFile::remove(SkinFileName());
}
