// The combo box: items, drop-down list, completion, stepping and painting.
#include "editcontrols/dccombobox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

#include "editcontrols/editbuttons.h"
#include "editcontrols/popupwindow.h"
#include "foundation/strutils.h"

namespace {
bool IsEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }
}

TDCCustomComboBox::TDCCustomComboBox(QWidget* parent, TEditFamily family) : TDCCustomChoiceEdit(parent, family)
{
    // A virtual call from a constructor stays in this class, so an InitButton overridden further
    // down is not reached here.
    InitButton();
}

TDCCustomComboBox::~TDCCustomComboBox()
{
    WatchOutsidePress(false);
    // Popup(false) empties list_, so there is something to delete here only when the box dies with
    // its list still open.
    delete list_.data();
}

// Replaces the items but leaves the text and itemIndex_ alone. The index may then lie past the end
// or mean another item, which is why the users of itemIndex_ check its range before they read
// items_.
void TDCCustomComboBox::SetItems(const QStringList& items)
{
    items_ = items;
    if (list_)
        list_->SetItems(items_);
}

void TDCCustomComboBox::SetStyle(TComboBoxStyle style)
{
    if (style == style_)
        return;
    style_ = style;
    switch (style) {
    case csSimple:
        SetButtonExist(false);
        break;
    case csDropDownList:
        SetButtonExist(true);
        clear();
        break;
    default:
        SetButtonExist(true);
        break;
    }
    if (ListStyle()) {
        setCursor(Qt::ArrowCursor);
        setAttribute(Qt::WA_InputMethodEnabled, false);
    } else {
        unsetCursor();
        setAttribute(Qt::WA_InputMethodEnabled, true);
    }
    // Must follow SetButtonExist: InitButton returns at once without a button, and a newly made
    // one still needs its combo look.
    InitButton();
    UpdateEditRect();
    update();
}

void TDCCustomComboBox::InitButton()
{
    if (!Button())
        return;
    SetButtonChoiceStyle(btsCombo);
    SetButtonStyle(esDropDown);
}

// An index outside the items is stored as given and empties the text: with three items, 7 leaves
// itemIndex_ at 7 and the text blank. The early return needs both index and text to match, so
// choosing the current index again restores an edited text and fires OnIndexChange.
void TDCCustomComboBox::SetItemIndex(int index)
{
    const QString newText = index >= 0 && index < items_.size() ? items_[index] : QString();
    if (index == itemIndex_ && text() == newText)
        return;
    itemIndex_ = index;
    setText(newText);
    FireEvent(OnIndexChange, this);
    update();
}

// Sets text, index and selection together. selStart -1 selects nothing, 0 with selEnd -1 selects
// everything, otherwise both ends are clamped to the text and a negative selEnd means its end.
// "Berlin" with 3 and 6 selects "lin". When text and index already match, the selection stays
// untouched too.
void TDCCustomComboBox::SetTextAndIndex(const QString& text, int index, int selStart, int selEnd)
{
    if (text == this->text() && index == itemIndex_)
        return;
    SetItemIndex(index);
    // Comes after SetItemIndex, which writes the item's own text, or a blank for -1; the caller's
    // text may differ from both.
    setText(text);
    const int len = int(text.size());
    if (selStart == -1)
        deselect();
    else if (selStart == 0 && selEnd == -1)
        selectAll();
    else {
        const int start = std::clamp(selStart, 0, len);
        const int end = selEnd < 0 ? len : std::clamp(selEnd, start, len);
        setSelection(start, end - start);
    }
    if (ListStyle())
        Change();
}

// Compares without regard to case and returns the first match, or -1. As a prefix "ber" finds
// "Berlin"; as a whole text it does not, since the lengths differ. An empty prefix matches the
// first item.
int TDCCustomComboBox::FindItemByText(const QString& text, bool prefix) const
{
    const qsizetype n = text.size();
    QString folded(n, QChar());
    for (qsizetype i = 0; i < n; ++i)
        folded[i] = QChar(UpperChar(text[i].unicode()));
    for (int k = 0; k < items_.size(); ++k) {
        const QString& item = items_[k];
        // The length test also keeps item[i] below within the item.
        if (item.size() < n || (!prefix && item.size() != n))
            continue;
        qsizetype i = 0;
        while (i < n && UpperChar(item[i].unicode()) == folded[i].unicode())
            ++i;
        if (i == n)
            return k;
    }
    return -1;
}

void TDCCustomComboBox::Clear()
{
    items_.clear();
    itemIndex_ = -1;
    if (list_)
        list_->SetItems(items_);
}

void TDCCustomComboBox::DoDropDown()
{
    FireEvent(OnDropDown, this);
}

// Opening builds a new list each time and closing discards it, so settings such as DropDownCount
// or the font take effect at the next opening. The right-click test for the grid stands before the
// split and refuses opening and closing alike.
void TDCCustomComboBox::Popup(bool open)
{
    if (Family() == TEditFamily::Grid && RightClickSinceLastAsked())
        return;   // a request that follows a right click
    if (open) {
        if (open_)
            return;
        update();
        savedToolTip_ = toolTip();
        setToolTip(QString());
        // The OnDropDown handler may delete the box; the guard then ends the method before any
        // member is used. The same holds after PrepareList.
        QPointer<TDCCustomComboBox> guard(this);
        DoDropDown();
        if (!guard)
            return;
        auto* list = new TDCPopupListBox(this);
        list->PopupAlign = 1;
        list->RowCount = std::max(1, DropDownCount);
        list->SetFrameStyle(DrawStyle() == fsFlat || DrawStyle() == fsSingle ? 2 : 1);
        list->setFont(font());
        const int w = DropDownWidth > 0 ? DropDownWidth : width();
        list->AnchorRect = QRect(0, 0, w, 0);
        list->resize(w, list->height());
        list->OnMeasureItem = OnMeasureItem;
        if (ItemHeight > 0)
            list->SetItemHeight(ItemHeight);
        // In a grid the height of the text line wins over ItemHeight, as it is set last.
        if (Family() == TEditFamily::Grid)
            list->SetItemHeight(GetTextHeight(font(), QStringLiteral("WQ"), nullptr));
        PrepareList(list);
        if (!guard)
            return;
        list->SetItems(items_);
        list->OnDrawItem = OnDrawItem;
        list->OnItemClick = [this](TPopupListBase*, int) { CloseUp(1, true); };
        list_ = list;
        // Looks the current item up again by its text, which settles on the first of several equal
        // items: with "A", "B", "A" and index 2 the list opens on 0.
        if (itemIndex_ >= 0 && itemIndex_ < items_.size() &&
            QString::compare(items_[itemIndex_], text(), Qt::CaseInsensitive) == 0)
            itemIndex_ = FindItemByText(text(), false);
        list->SetItemIndex(itemIndex_);
        if (!ListStyle())
            selectAll();
        ShowPopup();
        open_ = true;
        WatchOutsidePress(true);
        return;
    }
    if (!open_)
        return;
    // open_ and list_ are reset before the list closes, so a further Popup(false) raised by the
    // closing returns at once and does not handle the list twice.
    open_ = false;
    WatchOutsidePress(false);
    if (TDCPopupListBox* list = list_) {
        list_ = nullptr;
        list->CloseUp();
        list->deleteLater();   // the list may be inside its own mouse handling
    }
    setToolTip(savedToolTip_);
    update();
}

void TDCCustomComboBox::ShowPopup()
{
    if (list_)
        list_->Popup();
}

void TDCCustomComboBox::ButtonClick(TI_EditButton* sender)
{
    TogglePopupOnButton(sender, [this](bool open) { Popup(open); });
}

// State 0 cancels: the text stays and a selection collapses to its start. Any other state accepts
// the list's current item; without one, the text is kept and goes with index -1.
void TDCCustomComboBox::CloseUp(quint8 state, bool perform)
{
    if (state == 0) {
        if (hasSelectedText() && !ListStyle())
            setCursorPosition(selectionStart());
        TDCCustomChoiceEdit::CloseUp(state, perform);
        return;
    }
    QString t = text();
    int index = -1;
    // Read before the inherited CloseUp, because closing through Popup(false) empties list_.
    if (open_ && list_ && list_->ItemIndex() >= 0 && list_->ItemIndex() < items_.size()) {
        index = list_->ItemIndex();
        t = items_[index];
    }
    TDCCustomChoiceEdit::CloseUp(state, perform);
    if (WritesSelection())
        SetTextAndIndex(t, index, -1, 0);
    // The accepted value becomes the one that Escape in the closed box returns to.
    savedText_ = text();
    savedIndex_ = itemIndex_;
}

void TDCCustomComboBox::CheckClick(QObject* sender)
{
    TDCCustomChoiceEdit::CheckClick(sender);
}

int TDCCustomComboBox::GetMinWidth() const
{
    return ListStyle() ? 2 : TDCCustomChoiceEdit::GetMinWidth();
}

void TDCCustomComboBox::GetErrorHint()
{
    ErrorHint.clear();   // the built-in text of 0xED02 is empty; other codes start empty as well
    TDCCustomChoiceEdit::GetErrorHint();
}

// Refuses to let the focus go by setting stay, with ErrorCode as the reason. A blank text is
// tested first and the second test excludes it, so a blank field is never reported as NotInList.
// That code is for a list-style box whose text matches no item.
void TDCCustomComboBox::DoKillFocus(bool& stay)
{
    const bool blank = text().trimmed().isEmpty();
    if (CanModify() && !stay && !CanEmpty && blank) {
        stay = true;
        ErrorCode = EditErrorCodes::Empty;
    }
    if (CanModify() && !stay && ListStyle() && itemIndex_ == -1 && !blank) {
        stay = true;
        ErrorCode = EditErrorCodes::NotInList;
    }
    TDCCustomChoiceEdit::DoKillFocus(stay);
}

bool TDCCustomComboBox::IsFocusInPopup(QWidget* widget) const
{
    QWidget* list = list_;
    return widget && list && (widget == list || list->isAncestorOf(widget));
}

// A handler replaces the built-in completion entirely. Otherwise it starts at three characters:
// "Be" stays as it is, "ber" becomes "Berlin" with "lin" selected, so that the next key typed
// overwrites the proposal.
void TDCCustomComboBox::AutoComplete()
{
    if (OnAutoComplete) {
        FireEvent(OnAutoComplete, this);
        return;
    }
    const QString typed = text();
    if (typed.size() <= 2 || isReadOnly())
        return;
    const int index = FindItemByText(typed, true);
    if (index < 0)
        return;
    SetTextAndIndex(items_[index], index, int(typed.size()), int(items_[index].size()));
    update();
}

bool TDCCustomComboBox::SelectByFirstChar(QChar ch)
{
    if (isReadOnly())
        return false;
    const char16_t wanted = UpperChar(ch.unicode());
    const int n = int(items_.size());
    // The search starts behind the current item and wraps around, so repeating a letter walks
    // through its items. With "Anna", "Bernd", "Anton" and index 2, "a" starts at (3 + 0) % 3 = 0
    // and finds "Anna". The current item is skipped; if it is the only match, the result is false.
    const int from = itemIndex_ >= 0 && itemIndex_ < n ? itemIndex_ + 1 : 0;
    for (int step = 0; step < n; ++step) {
        const int i = (from + step) % n;
        if (i == itemIndex_)
            continue;
        if (!items_[i].isEmpty() && UpperChar(items_[i][0].unicode()) == wanted) {
            SetTextAndIndex(items_[i], i, 0, 0);
            if (open_ && list_)
                list_->SetItemIndex(i);
            return true;
        }
    }
    if (Family() == TEditFamily::Grid && !open_)
        Popup(true);
    return false;
}

void TDCCustomComboBox::DrawItemBitmap(int index)
{
    if (!OnDrawBitmap || CheckGlyph().isNull())
        return;
    QImage glyph = CheckGlyph();
    const QSize before = glyph.size();
    glyph.fill(palette().color(QPalette::Base));
    if (!FireEvent(OnDrawBitmap, this, glyph.rect(), index, glyph))
        return;
    if (glyph.size() != before)
        SetCheckGlyph(glyph);
}

// Moves the mark in the open list and, if WritesSelection() allows, the text with it. With no
// current item every key goes to the first one.
void TDCCustomComboBox::StepList(int key)
{
    if (!list_)
        return;
    const int count = list_->Count();
    if (count == 0)
        return;
    int index = list_->ItemIndex();
    if (index < 0) {
        index = 0;
    } else {
        // One row less than the list shows, so a row of the old page stays in view. With RowCount
        // 8 a page is 7: from index 3 of 9 items, Page Down reaches 10 and is clamped to 8.
        const int page = std::max(1, list_->RowCount - 1);
        switch (key) {
        case Qt::Key_Up: --index; break;
        case Qt::Key_Down: ++index; break;
        case Qt::Key_PageUp: index -= page; break;
        default: index += page; break;
        }
        index = std::clamp(index, 0, count - 1);
    }
    list_->SetItemIndex(index);
    if (index >= 0 && index < items_.size() && WritesSelection())
        SetTextAndIndex(items_[index], index, -1, 0);
}

// The order of the tests matters: keys for the open list come first, then those that open or step
// the closed box, and only what is left reaches the line edit. Escape thus closes an open list
// first and restores the saved text only when pressed in the closed box.
void TDCCustomComboBox::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool arrow = key == Qt::Key_Up || key == Qt::Key_Down;
    if (open_ && (arrow || key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
        StepList(key);
        event->accept();
        return;
    }
    if (!open_ && (mods & Qt::AltModifier) && key == Qt::Key_Down) {
        if (style_ != csSimple)
            DropDown(2);
        event->accept();
        return;
    }
    if (!open_ && !(mods & Qt::AltModifier) && arrow) {
        if (!isReadOnly()) {
            // If neither the index nor the text names an item, from is -1 and both arrows lead to
            // the first item. Down on the last item changes nothing, as the index then fails the
            // size test.
            const int from = itemIndex_ != -1 ? itemIndex_ : FindItemByText(text(), false);
            const int index = std::max(0, from + (key == Qt::Key_Up ? -1 : 1));
            if (index < items_.size())
                SetTextAndIndex(items_[index], index, -1, 0);
        }
        event->accept();
        return;
    }
    // The edited text no longer stands for the chosen item. The key itself goes on to the line
    // edit below.
    if (key == Qt::Key_Delete && !isReadOnly() && !ListStyle())
        itemIndex_ = -1;
    if (open_ && IsEnterKey(key) && !PassPopupKeys) {
        CloseUp(1, true);
        event->accept();
        return;
    }
    if (open_ && key == Qt::Key_Escape) {
        CloseUp(0, true);
        event->accept();
        return;
    }
    if (!open_ && key == Qt::Key_Escape)
        SetTextAndIndex(savedText_, savedIndex_, 0, -1);
    const QString typed = event->text();
    const bool command = mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Backspace delivers a control character, not a printable one, so it has to be named here.
    const bool character = !typed.isEmpty() && !command && (typed[0].isPrint() || key == Qt::Key_Backspace);
    // Nothing may edit the text in list style: printable characters pick an item, while Backspace,
    // Delete, cut and paste are swallowed.
    if (ListStyle()) {
        if (character) {
            if (typed[0].isPrint())
                SelectByFirstChar(typed[0]);
            event->accept();
            return;
        }
        if (key == Qt::Key_Delete || event == QKeySequence::Paste || event == QKeySequence::Cut)
            return event->accept();
        TDCCustomChoiceEdit::keyPressEvent(event);
        return;
    }
    if (!character) {
        TDCCustomChoiceEdit::keyPressEvent(event);
        return;
    }
    itemIndex_ = -1;
    // Typing runs the change handlers, and one of them may delete the box.
    QPointer<TDCCustomComboBox> guard(this);
    TDCCustomChoiceEdit::keyPressEvent(event);
    if (!guard)
        return;
    // After Backspace a completion would bring back at once the selected tail that the key has
    // just removed.
    if (key != Qt::Key_Backspace)
        AutoComplete();
    if (open_ && list_)
        list_->SetItemIndex(itemIndex_);
}

void TDCCustomComboBox::inputMethodEvent(QInputMethodEvent* event)
{
    if (ListStyle())
        return event->ignore();
    TDCCustomChoiceEdit::inputMethodEvent(event);
}

void TDCCustomComboBox::mousePressEvent(QMouseEvent* event)
{
    ComboMousePress(event, ListStyle());
}

// Qt sends a double click in place of the second press. In list style it is passed on as a press,
// so that two quick clicks count as two; dblClickMarked_ holds only for that call.
void TDCCustomComboBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (ListStyle() && event->button() == Qt::LeftButton && !OverButton(pos) && !OverCheckGlyph(pos)) {
        dblClickMarked_ = Button() && Button()->Enabled();
        mousePressEvent(event);
        dblClickMarked_ = false;
        return;
    }
    TDCCustomChoiceEdit::mouseDoubleClickEvent(event);
}

void TDCCustomComboBox::wheelEvent(QWheelEvent* event)
{
    // a closed box the user is not in leaves the wheel to what holds it (a page that scrolls):
    // turning the wheel over it on the way must not change its value
    if (!open_ && !hasFocus()) {
        event->ignore();
        return;
    }
    event->accept();
    if (open_ && list_) {
        // The position is mapped to the list's viewport, since the event's own position refers to
        // this box.
        QWheelEvent copy(list_->viewport()->mapFromGlobal(event->globalPosition()), event->globalPosition(),
                         event->pixelDelta(), event->angleDelta(), event->buttons(), event->modifiers(), event->phase(),
                         event->inverted());
        QApplication::sendEvent(list_->viewport(), &copy);
        return;
    }
    // One notch is 120, and turning up lowers the index: from 3, a delta of -240 leads to 5.
    // Smaller deltas divide to 0 and leave the index as it is.
    const int index = itemIndex_ - event->angleDelta().y() / 120;
    if (index >= 0 && index < items_.size())
        SetItemIndex(index);
}

void TDCCustomComboBox::focusInEvent(QFocusEvent* event)
{
    TDCCustomChoiceEdit::focusInEvent(event);
    const Qt::FocusReason r = event->reason();
    // Coming back from another window or a pop-up is no new visit, so Escape still returns to the
    // value from before.
    if (r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason) {
        savedText_ = text();
        savedIndex_ = itemIndex_;
    }
    update();
}

void TDCCustomComboBox::focusOutEvent(QFocusEvent* event)
{
    // Ties the index to the text again when the focus leaves, since typing has set it to -1. It is
    // skipped when the window merely lost activation to the box's own pop-up.
    if (!(event->reason() == Qt::ActiveWindowFocusReason && PopupActivationChange(this)))
        itemIndex_ = FindItemByText(text(), false);
    TDCCustomChoiceEdit::focusOutEvent(event);
    update();
}

void TDCCustomComboBox::contextMenuEvent(QContextMenuEvent* event)
{
    if (open_)
        return event->accept();
    TDCCustomChoiceEdit::contextMenuEvent(event);
}

void TDCCustomComboBox::paintEvent(QPaintEvent* event)
{
    // Runs before any painting, because it may replace the check glyph whose width shifts the
    // field.
    DrawItemBitmap(itemIndex_);
    if (!ListStyle()) {
        TDCCustomChoiceEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    PaintFrame(painter, true);
    PaintListStyle(painter);
}

void TDCCustomComboBox::PaintListStyle(QPainter& painter)
{
    // The field shows the selected item; a text set by code that is no item
    // stays in Text until the next selection, so that leaving can refuse it.
    const QString shown = itemIndex_ >= 0 && itemIndex_ < items_.size() ? items_[itemIndex_] : QString();
    PaintChoiceListField(*this, painter, open_, itemIndex_, shown, OnDrawText);
}

// Draws the field of a list-style box: the area left by glyph and button, then background, focus
// frame and text. Everything it needs comes in through the parameters, so other choice edits can
// use it as well.
void PaintChoiceListField(TDCCustomChoiceEdit& edit, QPainter& painter, bool open, int index, const QString& shown,
                          const TDrawFieldText& onDrawText)
{
    QRect r = edit.rect();
    if (edit.HasCheckGlyph())
        r.setLeft(r.left() + edit.CheckGlyph().width() + 2);
    if (edit.Button())
        r.setRight(r.right() - edit.Button()->Width() - (edit.DrawStyle() == fsFlat ? 1 : 0));
    switch (edit.DrawStyle()) {
    case fcsNormal:
    case fsFlat:
        r.adjust(3, 3, -3, -3);
        break;
    case fsNone:
        r.adjust(1, 1, -1, -1);
        r.translate(-1, 0);
        break;
    case fsSingle:
        r.adjust(2, 2, -2, -2);
        r.setRight(r.right() - 1);
        break;
    }
    const QPalette& pal = edit.palette();
    painter.fillRect(r.adjusted(-1, -1, 1, 1), pal.color(QPalette::Base));
    // While the list is open the field gives up the highlight colours, but the dotted frame below
    // still shows the focus.
    const bool focusColours = edit.hasFocus() && !open;
    QColor back = pal.color(QPalette::Base), fore = pal.color(QPalette::Text);
    if (focusColours) {
        back = ToQColor(tcolor::clHighlight);
        fore = ToQColor(tcolor::clHighlightText);
    }
    if (edit.DrawStyle() == fsNone)
        r.setLeft(r.left() + 1);
    painter.fillRect(r, back);
    if (edit.hasFocus()) {
        painter.save();
        QPen pen(fore, 1, Qt::DotLine);
        painter.setPen(pen);
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        painter.restore();
    }
    r.adjust(1, 1, -1, -1);
    if (edit.DrawStyle() != fsSingle)
        r.translate(0, -1);
    painter.setPen(fore);
    painter.setFont(edit.font());
    // A handler replaces only the text. Background and frame are already drawn, pen and font are
    // set, and r is the final text area.
    if (onDrawText) {
        FireEvent(onDrawText, painter, &edit, index, r, 0);
        return;
    }
    Qt::Alignment align = edit.Alignment() == taRightJustify ? Qt::AlignRight
                          : edit.Alignment() == taCenter    ? Qt::AlignHCenter
                                                            : Qt::AlignLeft;
    // Right-to-left layout swaps left and right; centred text stays centred.
    if (edit.layoutDirection() == Qt::RightToLeft && align != Qt::AlignHCenter)
        align = align == Qt::AlignLeft ? Qt::AlignRight : Qt::AlignLeft;
    painter.drawText(r, int(align | Qt::AlignVCenter | Qt::TextSingleLine),
                     painter.fontMetrics().elidedText(shown, Qt::ElideRight, r.width()));
}
