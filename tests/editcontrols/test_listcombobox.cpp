// Tests of the check-list combo box: text of checked items, its list, footer buttons, sizes.
#include <gtest/gtest.h>

#include <QFontMetrics>

#include <QTest>
#include <QVBoxLayout>

#include "editcontrols/editbuttons.h"
#include "editcontrols/listcombobox.h"
#include "support/widgetkit.h"
#include "uikit/formbase.h"

using namespace widgetkit;

namespace {

// Puts one combo into a form that is shown, active and focused, and records what the combo
// reports: each string passed to OnSetText goes into setTexts, each OnChange call adds one to
// changes. The handlers capture this, so a copied fixture would still report to the first one.
struct ListComboForm {
    TForm form;
    // Owned by form through its Qt parent, so it is never deleted here.
    TDCListComboBox* combo;
    QStringList setTexts;
    int changes = 0;
    explicit ListComboForm(const QStringList& items = {"A", "B", "C"})
    {
        auto* layout = new QVBoxLayout(&form);
        combo = new TDCListComboBox(&form);
        layout->addWidget(combo);
        layout->addStretch();
        combo->SetItems(items);
        // Attached after SetItems, so whatever filling the list reports is not recorded.
        combo->OnSetText = [this](QObject*, const QString& v) { setTexts << v; };
        combo->OnChange = [this](QObject*) { ++changes; };
        form.setGeometry(200, 200, 240, 140);
        ShowOffscreen(&form);
        form.activateWindow();
        // The window is activated first, because Qt gives a widget the focus only within the
        // active window.
        combo->setFocus(Qt::TabFocusReason);
        ProcessEvents();
    }
    TDCPopupCheckListBox* List() const { return combo->List(); }
    TI_EditButton* Footer(const char* name) const { return List()->FooterButtons()->FindByName(name); }
};

} // namespace

TEST(ListComboBox, TextOfCheckedItems)
{
    ListComboForm f;
    EXPECT_EQ(f.combo->text(), "[]");
    EXPECT_TRUE(f.combo->isReadOnly());
    f.combo->SetChecked(0, true);
    f.combo->SetChecked(2, true);
    EXPECT_EQ(f.combo->text(), "[A, C]");
    // OnSetText gets the joined items without the brackets that text() puts around them.
    EXPECT_EQ(f.setTexts.last(), "A, C");
    EXPECT_TRUE(f.combo->GetChecked(2));
    EXPECT_FALSE(f.combo->GetChecked(1));
    EXPECT_FALSE(f.combo->GetChecked(7));   // out of range: unchecked, no crash
    // Compared with a snapshot, so the check does not depend on how many notifications the two
    // SetChecked calls caused.
    const int before = f.changes;
    f.combo->UpdateText(-1, 0);   // same text: no change notification
    EXPECT_EQ(f.changes, before);
    f.combo->setReadOnly(false);   // the combo stays read-only
    EXPECT_TRUE(f.combo->isReadOnly());
    TypeText(f.combo, "x");
    EXPECT_EQ(f.combo->text(), "[A, C]");
}

TEST(ListComboBox, CheckInOpenListThenEscKeepsIt)
{
    ListComboForm f;
    // Keys go to the combo even while the list is open. The combo steers the list, so ItemIndex
    // moves although the list gets no key itself.
    KeyClick(f.combo, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(f.combo->IsDroppedDown());
    EXPECT_TRUE(f.List()->isVisible());
    EXPECT_EQ(f.List()->ItemIndex(), -1);
    KeyClick(f.combo, Qt::Key_Down);   // no current item: the first becomes current
    EXPECT_EQ(f.List()->ItemIndex(), 0);
    KeyClick(f.combo, Qt::Key_Down);
    EXPECT_EQ(f.List()->ItemIndex(), 1);
    KeyClick(f.combo, Qt::Key_Space);
    EXPECT_TRUE(f.List()->Checked(1));
    EXPECT_EQ(f.combo->text(), "[]");   // text rebuilt only when the list closes
    // Esc closes the list but does not take back the check: B stays checked and shows up in the
    // text now.
    KeyClick(f.combo, Qt::Key_Escape);
    EXPECT_FALSE(f.combo->IsDroppedDown());
    EXPECT_FALSE(f.List()->isVisible());
    EXPECT_TRUE(f.combo->GetChecked(1));
    EXPECT_EQ(f.combo->text(), "[B]");
    // F2 opens, Enter closes accepting
    KeyClick(f.combo, Qt::Key_F2);
    ASSERT_TRUE(f.combo->IsDroppedDown());
    KeyClick(f.combo, Qt::Key_Return);
    EXPECT_FALSE(f.combo->IsDroppedDown());
}

TEST(ListComboBox, FooterButtons)
{
    ListComboForm f;
    f.combo->DropDownWidth = 200;
    f.combo->Button()->Click();
    ASSERT_TRUE(f.combo->IsDroppedDown());
    TDCPopupCheckListBox* list = f.List();
    TI_EditButton* close = f.Footer("#Close");
    TI_EditButton* all = f.Footer("#SelectAll");
    TI_EditButton* none = f.Footer("#deSelectAll");
    TI_EditButton* comment = f.Footer("#Comment");
    // Stops the test on a missing button, because the pointers are dereferenced from here on.
    ASSERT_TRUE(close && all && none && comment && f.Footer("#Sep_1"));
    EXPECT_EQ(close->Caption(), "Schließen");
    EXPECT_EQ(all->HintText, "Alles markieren");
    EXPECT_EQ(none->HintText, "Alles demarkieren");
    // The list's bottom margin is 19, so buttons that start 18 above the lower edge lie one pixel
    // inside the footer strip.
    EXPECT_EQ(close->Top(), list->height() - 18);
    EXPECT_EQ(close->Left(), 4);
    // "Schließen" at least 55 wide and as wide as its caption needs
    EXPECT_GE(close->Width(), 55);
    EXPECT_GE(close->Width(), QFontMetrics(close->Font()).horizontalAdvance(close->Caption()) + 6);
    // An 8 pixel gap follows the close button: at its minimum width of 55 the next one starts at 4
    // + 55 + 8 = 67.
    EXPECT_EQ(all->Left(), 4 + close->Width() + 8);
    EXPECT_FALSE(comment->Enabled());

    // the comment shows the hint of the button under the mouse
    all->OnMouseEnterLeave(all, 0);
    EXPECT_EQ(comment->Caption(), "Alles markieren");
    // The second argument tells the direction: 0 is the mouse entering and fills the comment, 1 is
    // it leaving and empties it.
    all->OnMouseEnterLeave(all, 1);
    EXPECT_EQ(comment->Caption(), "");

    all->Click();
    EXPECT_TRUE(f.combo->IsDroppedDown());
    EXPECT_TRUE(list->Checked(0) && list->Checked(1) && list->Checked(2));
    EXPECT_EQ(f.combo->text(), "[]");
    none->Click();
    EXPECT_FALSE(list->Checked(0) || list->Checked(1) || list->Checked(2));
    // Everything is checked again before closing, since with no checks the text would be "[]" both
    // before and after.
    all->Click();
    close->Click();
    EXPECT_FALSE(f.combo->IsDroppedDown());
    EXPECT_EQ(f.combo->text(), "[A, B, C]");
}

TEST(ListComboBox, ListSizesAndFooterFit)
{
    ListComboForm f({"Drucken"});
    f.combo->Button()->Click();
    ProcessEvents();
    TDCPopupCheckListBox* list = f.List();
    const int ih = list->ItemHeight();
    // A font 15 pixels high gives items of 18, and the list below is then 90 high.
    EXPECT_EQ(ih, QFontMetrics(list->font()).height() + 3);
    EXPECT_EQ(list->height(), 5 * ih);   // one item: 5 item heights in all
    // Top and bottom leave room for the caption bar and the footer, which is why the point at y =
    // 5 below hits the caption bar.
    EXPECT_EQ(list->Margins(), QMargins(4, 18, 4, 19));

    // hit zones: caption bar, list, footer strip, grip
    EXPECT_EQ(list->HitTest(QPoint(20, 5)), 1);
    EXPECT_EQ(list->HitTest(list->viewport()->geometry().center()), 3);
    EXPECT_EQ(list->HitTest(QPoint(list->width() - 5, list->height() - 5)), 0);

    // Visible() adds 0 or 1 per button. The separator and the comment count too, so 5 matches the
    // five names looked up in the footer test.
    const auto visibleButtons = [list] {
        int n = 0;
        for (int i = 0; i < list->FooterButtons()->Count(); ++i)
            n += list->FooterButtons()->Items(i)->Visible();
        return n;
    };
    // Too narrow for the footer: the buttons are hidden, not cut off or squeezed.
    list->SetBounds(list->x(), list->y(), 80, list->height());
    EXPECT_EQ(list->width(), 80);
    EXPECT_EQ(visibleButtons(), 0);
    list->SetBounds(list->x(), list->y(), 157, 1);   // height kept at 5 item heights
    EXPECT_EQ(list->height(), 5 * ih);
    EXPECT_EQ(visibleButtons(), 5);
    list->SetBounds(list->x(), list->y(), 125, list->height());   // "Alles demarkieren" no longer fits
    EXPECT_EQ(visibleButtons(), 3);
    f.combo->CloseUp(0, true);
    EXPECT_FALSE(list->isVisible());
}

TEST(ListComboBox, ListStyleAndClear)
{
    ListComboForm f;
    f.combo->SetChecked(1, true);
    f.combo->SetStyle(csDropDownList);
    EXPECT_EQ(f.combo->text(), "[B]");
    EXPECT_EQ(f.combo->GetMinWidth(), 2);
    // a click into the field opens the list once
    MouseClick(f.combo, QPoint(10, f.combo->height() / 2));
    // If press and release each toggled the list, it would be closed again here.
    EXPECT_TRUE(f.combo->IsDroppedDown());
    KeyClick(f.combo, Qt::Key_Escape);
    f.combo->SetStyle(csSimple);
    // The simple style has neither a button nor a drop-down, so Alt+Down has nothing to open
    // either.
    EXPECT_FALSE(f.combo->ButtonExist());
    KeyClick(f.combo, Qt::Key_Down, Qt::AltModifier);
    EXPECT_FALSE(f.combo->IsDroppedDown());
    // Removes the items themselves, not just the check on B.
    f.combo->Clear();
    EXPECT_EQ(f.combo->Items().size(), 0);
    EXPECT_EQ(f.combo->text(), "[]");
    // Alt+Down cleared by OnKeyDown does not open
    f.combo->SetStyle(csDropDown);
    f.combo->SetItems({"X"});
    // The key comes by reference, and setting it to 0 swallows it. Style and items would allow
    // opening at this point, so only the handler can keep the list closed.
    f.combo->OnKeyDown = [](QObject*, int& key, Qt::KeyboardModifiers) { key = 0; };
    KeyClick(f.combo, Qt::Key_Down, Qt::AltModifier);
    EXPECT_FALSE(f.combo->IsDroppedDown());
}

TEST(ListComboBox, ClickOnCheckBoxTogglesAndGrayed)
{
    ListComboForm f;
    f.combo->SetAllowGrayed(true);
    f.combo->Button()->Click();
    TDCPopupCheckListBox* list = f.List();
    ProcessEvents();
    // The box is in viewport coordinates, so the click has to go to the viewport and not to the
    // list.
    const QRect box = list->CheckRect(list->ItemRect(2));
    MouseClick(list->viewport(), box.center());
    EXPECT_EQ(list->State(2), Qt::Checked);
    // With grayed allowed a toggle runs through three states: unchecked, checked, partially
    // checked, and back to unchecked. The click above was the first step.
    list->Toggle(2);
    EXPECT_EQ(list->State(2), Qt::PartiallyChecked);
    list->Toggle(2);
    EXPECT_EQ(list->State(2), Qt::Unchecked);
    // a click on the text only selects
    MouseClick(list->viewport(), QPoint(list->viewport()->width() - 5, box.center().y()));
    // The click was in the same row but 5 pixels from the right edge. A toggle would have made the
    // state Checked.
    EXPECT_EQ(list->State(2), Qt::Unchecked);
    EXPECT_EQ(list->ItemIndex(), 2);
}
