// The check-list pop-up and the list combo box that shows the checked items.
#include "editcontrols/listcombobox.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

#include "editcontrols/editbuttons.h"
#include "editcontrols/editdraw.h"
#include "foundation/glyphs.h"

namespace {
// Pixels, except kMinRows, which counts item rows. UpdateMargins reserves kCaptionBar above and
// kFooterStrip below the list, and kCloseWidth is the least width LayoutFooter gives the "#Close"
// button.
constexpr int kCaptionBar = 14;
constexpr int kFooterStrip = 17;
constexpr int kMinRows = 5;
constexpr int kMinWidth = 80;
constexpr int kCloseWidth = 55;

bool IsEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }
}

// ---- Check-list pop-up -----------------------------------------------------------------

TDCPopupCheckListBox::TDCPopupCheckListBox(TDCCustomListComboBox* owner)
    : TDCPopupListBox(owner), combo_(owner), buttons_(std::make_unique<TI_EditButtons>(this))
{
    buttons_->DefaultAnchoring = 2;
    buttons_->SetDefaultColor(tcolor::clBtnFace);
    // Tag decides what FooterClick does: 1 closes, 2 checks the items, 3 unchecks them, and -1
    // matches no action. The position 0, 0 is provisional, as LayoutFooter places the buttons
    // later.
    const auto addButton = [this](const QString& name, int width, int tag) {
        TI_EditButton* b = buttons_->Add();
        b->Name = name;
        b->Tag = tag;
        b->Anchoring = 2;
        b->SetFont(font());
        b->SetBounds(0, 0, width, 16);
        return b;
    };
    const auto clickable = [this](TI_EditButton* b) {
        b->SetStyle(3);
        b->SetLayout(2);
        b->OnClick = [this](TI_EditButton* sender) { FooterClick(sender); };
    };
    // Hovering a button wired this way copies its HintText into the "#Comment" field, and leaving
    // it empties the field again.
    const auto commented = [this](TI_EditButton* b) {
        b->OnMouseEnterLeave = [this](TI_EditButton* sender, int leaving) { ShowComment(sender, leaving); };
    };
    TI_EditButton* close = addButton(QStringLiteral("#Close"), kCloseWidth, 1);
    close->SetCaption(QStringLiteral("Schließen"));
    clickable(close);
    commented(close);
    TI_EditButton* sep = addButton(QStringLiteral("#Sep_1"), 8, -1);
    sep->SetStyle(6);
    sep->SetLayout(3);
    sep->SetGlyph(LoadGlyph(QStringLiteral("DC_DELIMITER")));
    commented(sep);
    TI_EditButton* all = addButton(QStringLiteral("#SelectAll"), 18, 2);
    all->HintText = QStringLiteral("Alles markieren");
    all->SetGlyph(LoadGlyph(QStringLiteral("DC_SELECTALL")));
    clickable(all);
    commented(all);
    TI_EditButton* none = addButton(QStringLiteral("#deSelectAll"), 18, 3);
    none->HintText = QStringLiteral("Alles demarkieren");
    none->SetGlyph(LoadGlyph(QStringLiteral("DC_DESELECTALL")));
    clickable(none);
    commented(none);
    // Serves as a text field, not as a button: it is disabled, has no click handler and starts
    // with width 0. LayoutFooter gives it what the buttons before it leave free, so a button added
    // after it would find no room.
    TI_EditButton* comment = addButton(QStringLiteral("#Comment"), 0, -1);
    comment->SetStyle(6);
    comment->SetLayout(0);
    comment->Anchoring = 5;
    comment->DisabledStyle = 1;
    comment->SetEnabled(false);

    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(tcolor::clBtnFace));
    setPalette(pal);
    // Needs the buttons to exist already, since it walks through them and lays them out.
    UpdateMargins();
    hide();
}

TDCPopupCheckListBox::~TDCPopupCheckListBox()
{
    buttons_.reset();
}

// Keeps checks_ exactly as long as the item list. Earlier check states are lost, even for texts
// that occur in both lists, so a caller that wants to keep them must set them again.
void TDCPopupCheckListBox::SetItems(const QStringList& items)
{
    TDCPopupListBox::SetItems(items);
    checks_.assign(size_t(items.size()), Qt::Unchecked);
}

// An index outside the list, such as -1 for no current item, reads as unchecked, so callers need
// no check of their own.
Qt::CheckState TDCPopupCheckListBox::State(int index) const
{
    return index >= 0 && size_t(index) < checks_.size() ? checks_[size_t(index)] : Qt::Unchecked;
}

// An index outside the list is ignored. The grey state is stored only while AllowGrayed is on;
// otherwise it becomes Checked.
void TDCPopupCheckListBox::SetState(int index, Qt::CheckState state)
{
    if (index < 0 || size_t(index) >= checks_.size())
        return;
    if (state == Qt::PartiallyChecked && !AllowGrayed)
        state = Qt::Checked;
    checks_[size_t(index)] = state;
    viewport()->update();
}

// Cycles unchecked, checked, grey and back to unchecked with AllowGrayed, and swaps the first two
// without it. A grey item left from before AllowGrayed was switched off goes to unchecked. Index
// -1 does nothing, because SetState refuses it.
void TDCPopupCheckListBox::Toggle(int index)
{
    switch (State(index)) {
    case Qt::Unchecked: SetState(index, Qt::Checked); break;
    case Qt::Checked: SetState(index, AllowGrayed ? Qt::PartiallyChecked : Qt::Unchecked); break;
    default: SetState(index, Qt::Unchecked); break;
    }
}

void TDCPopupCheckListBox::CheckAll(bool value)
{
    for (int i = 0; i < int(checks_.size()); ++i)
        SetChecked(i, value);
}

void TDCPopupCheckListBox::SetFooter(bool on)
{
    footer_ = on;
    UpdateMargins();
}

void TDCPopupCheckListBox::SetFrameStyle(quint8 style)
{
    TDCPopupListBox::SetFrameStyle(style);
    UpdateMargins();
}

// Works out the room around the viewport and must run again whenever the footer flag or the frame
// style changes. Caption and footer get room only in frame style 2: the top margin is then 4 + 14
// = 18 and the bottom one 2 + 17 = 19, each with the border width added.
void TDCPopupCheckListBox::UpdateMargins()
{
    margins_ = QMargins(4, 4, 4, 2);
    if (footer_ && FrameStyle() == 2) {
        margins_.setTop(margins_.top() + kCaptionBar);
        margins_.setBottom(margins_.bottom() + kFooterStrip);
    }
    const int b = BorderWidth();
    setViewportMargins(b + margins_.left(), b + margins_.top(), b + margins_.right(), b + margins_.bottom());
    // This can only hide buttons, namely when the footer is off. Showing those that fit is left to
    // LayoutFooter.
    for (int i = 0; i < buttons_->Count(); ++i)
        buttons_->Items(i)->SetVisible(footer_ && buttons_->Items(i)->Visible());
    LayoutFooter();
    update();
}

// Places the buttons from left to right and hides those that no longer fit. left also grows past a
// hidden button, so once one does not fit, none after it does.
void TDCPopupCheckListBox::LayoutFooter()
{
    if (!buttons_)
        return;
    const int y = height() - 18;
    int left = 4;
    bool changed = false;
    for (int i = 0; i < buttons_->Count(); ++i) {
        TI_EditButton* b = buttons_->Items(i);
        int w = b->Width();
        if (b->Name == QLatin1String("#Close"))   // at least as wide as its caption
            w = std::max(kCloseWidth, QFontMetrics(b->Font()).horizontalAdvance(b->Caption()) + 10);
        // Takes the rest of the row. For a width of 200 with border 2 and "#Close" at 55, the
        // buttons before it end at 4 + 55 + 8 + 18 + 18 = 103, so it gets 200 - 4 - 103 - 4 - 15 =
        // 74. It then ends at 177, which is just the limit tested below (200 - 2 - 4 - 17).
        if (b->Name == QLatin1String("#Comment"))
            w = std::max(0, width() - margins_.right() - left - 2 * BorderWidth() - 15);
        b->SetBounds(left, y, w, 16);
        left += w;
        const bool fits = footer_ && left <= width() - BorderWidth() - 4 - 17;
        if (b->Visible() != fits) {
            b->SetVisible(fits);
            changed = true;
        }
    }
    // The paint handler calls this method too, so a repaint is requested only when a button's
    // visibility changed. Requesting one each time would make every paint cause the next.
    if (changed)
        update();
}

// Sizes the list from AnchorRect's width and its rows, then places and shows it. With 8 rows of 16
// pixels, border 2 and the footer, the height is 128 + 4 + 18 + 19 = 169. With 2 rows it would be
// 73 and is raised to 5 * 16 = 80, so an empty list still opens at a usable size.
void TDCPopupCheckListBox::Popup()
{
    UpdateMargins();
    const int rows = std::min(Count(), RowCount);
    const int h = rows * ItemHeight() + 2 * BorderWidth() + margins_.top() + margins_.bottom();
    const int w = AnchorRect.width() > 0 ? AnchorRect.width() : width();
    const QSize size(std::max(w, kMinWidth), std::max(h, kMinRows * ItemHeight()));
    AnchorRect = QRect(AnchorRect.topLeft(), size);
    resize(size);
    LayoutFooter();
    PlacePopup(this, PopupAlign, AnchorRect, Owner, ClampToDesktop, Family());
    Shown = true;
}

// Applies the same minimum size as Popup, keeping the top left corner. AnchorRect follows the
// geometry, since Popup takes its width from there.
void TDCPopupCheckListBox::SetBounds(int left, int top, int width, int height)
{
    const QRect r(left, top, std::max(width, kMinWidth), std::max(height, kMinRows * ItemHeight()));
    setGeometry(r);
    AnchorRect = r;
}

// Zones: 0 size grip, 1 caption bar, 2 border or margin, 3 list, 4 footer button, 5 rest of the
// footer strip. Without the footer the answer is 3 everywhere. Buttons are tested before the
// strip, because they lie inside it and would otherwise be reported as 5.
quint8 TDCPopupCheckListBox::HitTest(QPoint pos)
{
    quint8 zone = 3;
    if (footer_) {
        const int b = BorderWidth();
        const QRect inner = rect().adjusted(b, b, -b, -b);
        TI_EditButton* button = nullptr;
        if (!inner.contains(pos))
            zone = 2;
        else if (buttons_->HitTest(mapToGlobal(pos), button))
            zone = 4;
        else if (pos.y() < inner.top() + margins_.top())
            zone = 1;
        else if (pos.y() > inner.bottom() - 13)
            zone = pos.x() > inner.right() - 14 ? 0 : 5;
        else if (viewport()->geometry().contains(pos))
            zone = 3;
        else
            zone = 2;
    }
    HitZone = zone;
    return zone;
}

// The check box square, used both for drawing and for the mouse, so that the two agree. Its side
// is the row height less 2, held within 6 to 13: a row of 20 gives 13 with 3 pixels above, a row
// of 12 gives 10 with 1 above.
QRect TDCPopupCheckListBox::CheckRect(const QRect& itemRect) const
{
    const int side = std::clamp(itemRect.height() - 2, 6, 13);
    const int top = itemRect.top() + (itemRect.height() - side) / 2;
    // QRect::right() is the last column inside the rectangle, so this leaves the same 2 free
    // pixels at the right edge as the other layout does at the left.
    if (layoutDirection() == Qt::RightToLeft)
        return QRect(itemRect.right() - 1 - side, top, side, side);
    return QRect(itemRect.left() + 2, top, side, side);
}

void TDCPopupCheckListBox::DrawItem(QPainter& painter, int index, const QRect& rect, int state)
{
    if (index < 0 || index >= Count())
        return;
    const QRect check = CheckRect(rect);
    QRect text = rect;
    if (layoutDirection() == Qt::RightToLeft)
        text.setRight(check.left() - 3);
    else
        text.setLeft(check.right() + 3);
    // The strip under the check box runs up to the text without a gap and is filled with the base
    // colour, so the highlight of the selected row covers the text part only.
    const QRect checkArea = layoutDirection() == Qt::RightToLeft ? QRect(text.right() + 1, rect.top(), rect.right() - text.right(), rect.height())
                                                                  : QRect(rect.left(), rect.top(), text.left() - rect.left(), rect.height());
    painter.fillRect(checkArea, palette().color(QPalette::Base));
    QStyleOptionButton option;
    option.initFrom(this);
    option.rect = check;
    option.state = QStyle::State_Enabled;
    switch (State(index)) {
    case Qt::Checked: option.state |= QStyle::State_On; break;
    case Qt::PartiallyChecked: option.state |= QStyle::State_NoChange; break;
    default: option.state |= QStyle::State_Off; break;
    }
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, this);
    // The owner's drawing gets the text rectangle, not the whole row; the check box has been
    // painted by then.
    if (combo_ && combo_->OnDrawItem) {
        FireEvent(combo_->OnDrawItem, this, painter, index, text, state);
        return;
    }
    painter.fillRect(text, state & odSelected ? ToQColor(tcolor::clHighlight) : palette().color(QPalette::Base));
    painter.drawText(text.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Items()[index]);
}

void TDCPopupCheckListBox::PaintNonClient()
{
    QPainter p(this);
    const int b = BorderWidth();
    const QRect inner = rect().adjusted(b, b, -b, -b);
    const QColor face = ToQColor(tcolor::clBtnFace);
    // The region between border and viewport. Clipping to it keeps the face colour off the list
    // itself.
    QRegion margin(inner);
    margin -= viewport()->geometry();
    p.setClipRegion(margin);
    p.fillRect(inner, face);
    p.setClipping(false);
    if (FrameStyle() == 1) {
        p.setPen(Qt::black);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    } else if (FrameStyle() == 2) {
        DrawEdge(p, rect(), BDR_RAISEDOUTER, BF_RECT);
        DrawEdge(p, rect().adjusted(1, 1, -1, -1), BDR_RAISEDINNER, BF_RECT);
        // This edge reaches 2 pixels beyond the viewport on each side, so the margins set in
        // UpdateMargins must not go below 2; the bottom one without the footer is exactly that.
        DrawEdge(p, viewport()->geometry().adjusted(-2, -2, 2, 2), EDGE_SUNKEN, BF_RECT);
        if (footer_) {
            const QRect bar(inner.left(), inner.top(), inner.width(), kCaptionBar);
            QLinearGradient gradient(bar.topLeft(), bar.topRight());
            gradient.setColorAt(0, ToQColor(tcolor::clActiveCaption));
            gradient.setColorAt(1, ToQColor(tcolor::clGradientActiveCaption));
            p.fillRect(bar, gradient);
            QFont f = font();
            f.setBold(true);
            f.setPixelSize(std::max(8, bar.height() - 3));
            p.setFont(f);
            p.setPen(ToQColor(tcolor::clCaptionText));
            p.drawText(bar.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       p.fontMetrics().elidedText(windowTitle(), Qt::ElideRight, bar.width() - 6));
            const QImage grip = LoadGlyph(QStringLiteral("DC_BTNSIZE"));
            if (!grip.isNull()) {
                const QRect target(inner.right() - grip.width(), inner.bottom() - grip.height(), grip.width(),
                                   grip.height());
                DrawTransparentBitmap(p, grip, target, 0xFFFFFF, false);
            }
        }
    }
}

bool TDCPopupCheckListBox::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Paint: {
        // Calls QListView directly, past TDCPopupListBox::event, and then draws the frame, caption
        // and grip on top. LayoutFooter comes last to catch a changed size or font.
        const bool r = QListView::event(event);
        PaintNonClient();
        LayoutFooter();
        return r;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        switch (HitTest(me->position().toPoint())) {
        case 0: setCursor(Qt::SizeFDiagCursor); break;
        case 3: unsetCursor(); break;
        default: setCursor(Qt::ArrowCursor); break;
        }
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(event);
        const quint8 zone = HitTest(me->position().toPoint());
        // The grip (zone 0) resizes and the caption (zone 1) moves the pop-up. The guard is tested
        // after the tracking call, because the pop-up may be destroyed before that returns. The
        // result lasts until the combo opens the list again, as its Popup sets alignment and
        // AnchorRect anew.
        if (me->button() == Qt::LeftButton && (zone == 0 || zone == 1)) {
            const QPoint g = me->globalPosition().toPoint();
            QPointer<TDCPopupCheckListBox> guard(this);
            QRect r;
            if (TrackPopupRect(this, Family(), g.x(), g.y(), zone == 0 ? 0 : 1, ItemHeight(), r) && guard) {
                PopupAlign = 0;
                SetBounds(r.x(), r.y(), r.width(), r.height());
            }
        }
        return true;
    }
    default:
        return TDCPopupListBox::event(event);
    }
}

void TDCPopupCheckListBox::resizeEvent(QResizeEvent* event)
{
    TDCPopupListBox::resizeEvent(event);
    LayoutFooter();
}

void TDCPopupCheckListBox::mousePressEvent(QMouseEvent* event)
{
    // The item is looked up before the base class handles the press. A left press on the check box
    // toggles it in addition to that handling; a press elsewhere in the row leaves the check as it
    // is.
    const QPoint pos = event->position().toPoint();
    const int index = ItemAtPos(pos);
    TDCPopupListBox::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && index >= 0 && CheckRect(ItemRect(index)).contains(pos))
        Toggle(index);
}

void TDCPopupCheckListBox::enterEvent(QEnterEvent* event)
{
    // The left button may have been pressed outside and still be held when the mouse enters, so
    // the state is read here and not taken from earlier events.
    buttons_->MouseDown = QGuiApplication::mouseButtons() & Qt::LeftButton;
    TDCPopupListBox::enterEvent(event);
}

void TDCPopupCheckListBox::leaveEvent(QEvent* event)
{
    // A position of -1, -1 lies outside every button, so none stays highlighted once the mouse has
    // left.
    for (int i = 0; i < buttons_->Count(); ++i)
        buttons_->Items(i)->MouseEvent(-1, -1, true, false);
    TDCPopupListBox::leaveEvent(event);
}

// OnButton runs before the button's own action, and the button is still read afterwards, so a
// handler must not delete it. The check actions change the list alone; the combo's text is rebuilt
// from the checks in its CloseUp.
void TDCPopupCheckListBox::FooterClick(TI_EditButton* button)
{
    if (OnButton)
        FireEvent(OnButton, button);
    switch (button->Tag) {
    case 1:
        if (combo_)
            combo_->CheckListButton(button);
        break;
    case 2: CheckAll(true); break;
    case 3: CheckAll(false); break;
    default: break;
    }
}

void TDCPopupCheckListBox::ShowComment(TI_EditButton* button, int leaving)
{
    if (TI_EditButton* comment = buttons_->FindByName(QStringLiteral("#Comment")))
        comment->SetCaption(leaving ? QString() : button->HintText);
}

// ---- List combo ---------------------------------------------------------------------------

TDCCustomListComboBox::TDCCustomListComboBox(QWidget* parent) : TDCCustomChoiceEdit(parent, TEditFamily::Form)
{
    setReadOnly(true);
    InitButton();
    // Must exist before UpdateText and before the item and check accessors, which use list_
    // without testing it.
    list_ = new TDCPopupCheckListBox(this);
    UpdateText(-1, 0);
}

TDCCustomListComboBox::~TDCCustomListComboBox()
{
    // The outside-press watch ends first, then the list is deleted here, while the combo it refers
    // to is still whole. Left to QObject's clean-up of children, it would outlive this part of the
    // combo.
    WatchOutsidePress(false);
    delete list_.data();
}

const QStringList& TDCCustomListComboBox::Items() const { return list_->Items(); }

// New items start unchecked, so the text becomes "[]" unless OnSetText has a say in it.
void TDCCustomListComboBox::SetItems(const QStringList& items)
{
    list_->SetItems(items);
    UpdateText(-1, 0);
}

int TDCCustomListComboBox::ItemIndex() const { return list_->ItemIndex(); }

bool TDCCustomListComboBox::AllowGrayed() const { return list_->AllowGrayed; }

void TDCCustomListComboBox::SetAllowGrayed(bool value) { list_->AllowGrayed = value; }

// SetButtonExist comes before InitButton, which does nothing when there is no button. The text
// emptied for a list style is written again by UpdateText at the end.
void TDCCustomListComboBox::SetStyle(TComboBoxStyle style)
{
    style_ = style;
    SetButtonExist(style != csSimple);
    if (ListStyle()) {
        clear();
        setCursor(Qt::ArrowCursor);
    } else {
        unsetCursor();
    }
    InitButton();
    UpdateEditRect();
    UpdateText(-1, 0);
    update();
}

bool TDCCustomListComboBox::GetChecked(int index) const { return list_->Checked(index); }

void TDCCustomListComboBox::SetChecked(int index, bool value)
{
    list_->SetChecked(index, value);
    UpdateText(-1, 0);
    if (ListStyle())
        update();
}

// Rebuilds the text from the checked items in list order: with A and C checked out of A, B, C it
// is "[A, C]". Note that the end of the selection comes before its start. The pair -1, 0 selects
// the whole text if the combo has the focus, a start of -1 removes the selection, and other values
// mark the range from selStart to selEnd.
void TDCCustomListComboBox::UpdateText(int selEnd, int selStart)
{
    QStringList checked;
    for (int i = 0; i < list_->Count(); ++i)
        if (list_->Checked(i))
            checked << list_->Items()[i];
    QString joined = checked.join(QStringLiteral(", "));
    // Fired with the bare list, before the brackets are added.
    FireEvent(OnSetText, this, joined);
    setText(QStringLiteral("[%1]").arg(joined));   // a different text fires OnChange
    if (ListStyle()) {
        update();
        return;
    }
    // the text marked for typing only where typing goes: marked without the focus it looks focused
    if (selStart == 0 && selEnd == -1 && hasFocus())
        selectAll();
    else if (selStart == -1 || (selStart == 0 && selEnd == -1))
        deselect();
    else
        setSelection(selStart, std::max(0, selEnd - selStart));
}

void TDCCustomListComboBox::Clear()
{
    list_->SetItems({});
    UpdateText(-1, 0);
}

// Opens or closes the list; a call for the state it is already in returns at once. The list is set
// up anew at each opening, so changes to font, colour, DropDownCount or DropDownWidth take effect
// the next time it opens.
void TDCCustomListComboBox::Popup(bool open)
{
    if (open) {
        if (open_)
            return;
        update();
        // The tool tip is taken away while the list is open and given back on closing.
        savedToolTip_ = toolTip();
        setToolTip(QString());
        QPalette pal = list_->palette();
        pal.setColor(QPalette::Base, ToQColor(Color()));
        list_->setPalette(pal);
        list_->setFont(font());
        list_->SetPopupAlign(1);
        list_->RowCount = std::max(1, DropDownCount);
        // Frame style 2 is the one in which the list reserves room for its caption and footer.
        list_->SetFrameStyle(2);
        const int w = DropDownWidth > 0 ? DropDownWidth : width();
        // Only the width counts here; the list's Popup works out the height from its rows and has
        // the position determined from its owner.
        list_->AnchorRect = QRect(0, 0, w, 0);
        if (ItemHeight > 0)
            list_->SetItemHeight(ItemHeight);
        list_->OnMeasureItem = OnMeasureItem;
        if (!ListStyle())
            selectAll();
        list_->Popup();
        open_ = true;
        WatchOutsidePress(true);
        return;
    }
    if (!open_)
        return;
    // Cleared before anything else, so that a nested call to close finds nothing left to do.
    open_ = false;
    WatchOutsidePress(false);
    list_->CloseUp();
    if (Button())
        Button()->ResetState();
    setToolTip(savedToolTip_);
    update();
}

// The text is rebuilt for either state while the list still counts as open. Checks act at once on
// the list and are not rolled back, so closing with Escape (state 0) keeps them as well.
void TDCCustomListComboBox::CloseUp(quint8 state, bool perform)
{
    if (open_) {
        UpdateText(0, -1);
        if (state == 0 && !ListStyle())
            deselect();
    }
    TDCCustomChoiceEdit::CloseUp(state, perform);
}

int TDCCustomListComboBox::GetMinWidth() const
{
    return ListStyle() ? 2 : TDCCustomChoiceEdit::GetMinWidth();
}

void TDCCustomListComboBox::CheckClick(QObject* sender)
{
    TDCCustomChoiceEdit::CheckClick(sender);
}

void TDCCustomListComboBox::InitButton()
{
    // A combo of style csSimple has no button, and SetStyle calls this for it too.
    if (!Button())
        return;
    SetButtonChoiceStyle(btsCombo);
    SetButtonStyle(esDropDown);
}

void TDCCustomListComboBox::ButtonClick(TI_EditButton* sender)
{
    TogglePopupOnButton(sender, [this](bool open) { Popup(open); });
}

bool TDCCustomListComboBox::IsFocusInPopup(QWidget* widget) const
{
    QWidget* list = list_;
    // isAncestorOf does not count the widget itself, hence the separate comparison.
    return widget && list && (widget == list || list->isAncestorOf(widget));
}

void TDCCustomListComboBox::CheckListButton(TI_EditButton* button)
{
    if (button && button->Tag == 1)
        CloseUp(1, false);
}

void TDCCustomListComboBox::SendKeyToList(int key, Qt::KeyboardModifiers mods)
{
    // Ctrl with Up or Down moves the pop-up itself by 10 pixels and leaves the current item alone.
    if ((mods & Qt::ControlModifier) && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        const QRect g = list_->geometry().translated(0, key == Qt::Key_Up ? -10 : 10);
        list_->PopupAlign = 0;
        list_->SetBounds(g.x(), g.y(), g.width(), g.height());
        return;
    }
    const int count = list_->Count();
    if (count == 0)
        return;
    // A page is one row less than is shown, so one row stays in view as a guide. With 10 items and
    // RowCount 8, PageDown from index 2 goes to 9, and a further one is held at 9 by the clamp
    // below.
    const int page = std::max(1, list_->RowCount - 1);
    int index = list_->ItemIndex();
    switch (key) {
    case Qt::Key_Up: --index; break;
    case Qt::Key_Down: ++index; break;
    case Qt::Key_PageUp: index -= page; break;
    default: index += page; break;
    }
    list_->SetItemIndex(std::clamp(index, 0, count - 1));
}

void TDCCustomListComboBox::keyPressEvent(QKeyEvent* event)
{
    int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool moving = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
    if (open_) {
        // While the list is open, every key counts as handled, so Enter or Escape does not also
        // reach the dialog around the combo.
        event->accept();
        if (moving) {
            FireEvent(OnKeyDown, this, key, mods);
            // A key of 0 after the event means the handler has used it up. The handler may also
            // have closed the list, in which case there is nothing to move in.
            if (key == 0 || !open_)
                return;
            // Without a current item, the first moving key selects the first one, whatever its
            // direction. Ctrl is let through, since moving the pop-up needs no item.
            if (list_->ItemIndex() >= 0 || (mods & Qt::ControlModifier))
                SendKeyToList(key, mods);
            else if (list_->Count() > 0)
                list_->SetItemIndex(0);
            return;
        }
        if (IsEnterKey(key)) {
            CloseUp(1, true);
            return;
        }
        if (key == Qt::Key_Escape) {
            CloseUp(0, true);
            return;
        }
        if (key == Qt::Key_Space) {
            // With no current item the index is -1, which Toggle ignores.
            list_->Toggle(list_->ItemIndex());
            return;
        }
        const QString typed = event->text();
        if (!typed.isEmpty() && typed[0].isPrint()) {
            // the list's own search by first letter, from the item after the current one
            const int n = list_->Count();
            for (int step = 1; step <= n; ++step) {
                // With 5 items and index 3, the steps try 4, 0, 1, 2 and finally 3 itself. Index
                // -1 starts at 0. For an empty list the loop does not run, so there is no division
                // by zero.
                const int i = (std::max(list_->ItemIndex(), -1) + step + n) % n;
                if (list_->Items()[i].startsWith(typed[0], Qt::CaseInsensitive)) {
                    list_->SetItemIndex(i);
                    break;
                }
            }
        }
        return;
    }
    if ((mods & Qt::AltModifier) && key == Qt::Key_Down) {
        event->accept();
        if (style_ == csSimple)
            return;
        FireEvent(OnKeyDown, this, key, mods);
        if (key != 0)
            DropDown(2);
        return;
    }
    // The text is rebuilt from the checks, then the key still goes on to the base class.
    if (key == Qt::Key_Escape)
        UpdateText(-1, 0);
    TDCCustomChoiceEdit::keyPressEvent(event);
}

void TDCCustomListComboBox::inputMethodEvent(QInputMethodEvent* event)
{
    // Composed input does not reach the line edit, as the text comes from the checks alone.
    event->ignore();
}

void TDCCustomListComboBox::mousePressEvent(QMouseEvent* event)
{
    ComboMousePress(event, ListStyle());
}

void TDCCustomListComboBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (ListStyle() && event->button() == Qt::LeftButton && !OverButton(pos) && !OverCheckGlyph(pos)) {
        event->accept();   // the press before it opened the list already
        return;
    }
    TDCCustomChoiceEdit::mouseDoubleClickEvent(event);
}

void TDCCustomListComboBox::paintEvent(QPaintEvent* event)
{
    if (!ListStyle()) {
        TDCCustomChoiceEdit::paintEvent(event);
        return;
    }
    // In a list style the line edit's own painting is left out altogether, and the field is drawn
    // from the text and the current item.
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    PaintFrame(painter, true);
    PaintChoiceListField(*this, painter, open_, ItemIndex(), text(), OnDrawText);
}

bool TDCCustomListComboBox::event(QEvent* event)
{
    if (event->type() == QEvent::ReadOnlyChange && !isReadOnly()) {
        // setReadOnly sends this same event again, now with the edit read-only, so that one passes
        // on to the base class and the nesting ends there.
        setReadOnly(true);   // the combo stays read-only
        return true;
    }
    return TDCCustomChoiceEdit::event(event);
}
