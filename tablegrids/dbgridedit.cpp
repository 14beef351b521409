// The in-place editor of the data-aware grid, its pick list and the grid's side of editing.
#include "tablegrids/dbgridedit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>

#include "editcontrols/editdraw.h"
#include "platform/db/dataset.h"
#include "platform/seams.h"
#include "tablegrids/dbgrid.h"
#include "tablegrids/griddatalink.h"
#include "tablegrids/inputstep.h"

using dbgrids::TColumn;

namespace {

// Field types whose cells are edited only through a set-text handler (which
// the fields here do not have).
bool NeedsTextHandler(const db::Field* f)
{
    using db::FieldType;
    // CanEditModify refuses the fields for which this is true. Blob fields are caught by the
    // default branch.
    switch (f->DataType()) {
    case FieldType::Bytes: case FieldType::VarBytes: case FieldType::Cursor: case FieldType::ADT:
    case FieldType::Array: case FieldType::Reference: case FieldType::DataSet:
        return true;
    default:
        return f->IsBlob();
    }
}

// The characters a field's text can hold.
bool FieldAcceptsChar(const db::Field* f, QChar ch)
{
    // Judges a single typed character, not its position in the text. Both comma and point pass for
    // float fields, so either decimal separator can be typed.
    const db::FieldType t = f->DataType();
    if (db::IsIntegerType(t))
        return ch.isDigit() || ch == u'+' || ch == u'-';
    if (db::IsFloatType(t))
        return ch.isDigit() || ch == u'+' || ch == u'-' || ch == u',' || ch == u'.' || ch == u'e' || ch == u'E';
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Pick list

TPopupListbox::TPopupListbox(QWidget* owner) : TI_PopupListBox(owner)
{
    SetFrameStyle(2);
    SetItemHeight(kItemHeight);
}

// Adds incremental search to the list: typed characters collect in searchText_ and select the
// first entry starting with them. Backspace and Escape drop the collected text. Keys without
// printable text, such as the arrows, go to the base list.
void TPopupListbox::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Escape) {
        searchText_.clear();
        return;
    }
    const QString text = event->text();
    if (text.isEmpty() || text.at(0) < QChar(u' ')) {
        TI_PopupListBox::keyPressEvent(event);
        return;
    }
    const qint64 now = TickCountMs();
    // A pause longer than kSearchRestartMs starts a new search word instead of extending the old
    // one.
    if (now - lastKey_ > kSearchRestartMs)
        searchText_.clear();
    lastKey_ = now;
    if (searchText_.size() < kMaxSearch)
        searchText_ += text.at(0);
    const QStringList& items = Items();
    // With Berlin, Bern and Bonn, typing b, e, r stays on Berlin and the following n moves to
    // Bern. If nothing matches, the selection stays where it was.
    for (int i = 0; i < items.size(); ++i)
        if (items[i].startsWith(searchText_, Qt::CaseInsensitive)) {
            SetItemIndex(i);
            break;
        }
}

// ---------------------------------------------------------------------------
// Editor

TDBGridInplaceEdit::TDBGridInplaceEdit(TI_CustomDBGrid* grid)
    : QLineEdit(grid->viewport()), grid_(grid),
      buttonWidth_(grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid))
{
    setFrame(false);
    setMouseTracking(true);
    hide();
    // Keeps the grid's copy of the text current while the user types. textEdited is not sent for
    // setText, and loading_ also shuts out changes made while UpdateContents fills the editor.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!loading_)
            grid_->SetEditText(text);
    });
}

TDBGridInplaceEdit::~TDBGridInplaceEdit()
{
    // The list is created on first need, so this may be null, which delete accepts.
    delete pickList_.data();
}

QRect TDBGridInplaceEdit::ButtonRect() const
{
    // An empty rectangle contains no point, so the mouse handlers can test against it without
    // asking for the style first. In an editor 100 wide with a button of 17, the button covers x
    // 83 to 99, or 0 to 16 in a right-to-left layout.
    if (editStyle_ == TEditStyle::esSimple)
        return {};
    if (layoutDirection() == Qt::RightToLeft)
        return QRect(0, 0, buttonWidth_, height());
    return QRect(width() - buttonWidth_, 0, buttonWidth_, height());
}

TPopupListBase* TDBGridInplaceEdit::ActiveList() const
{
    // Null for every style but the pick list, even if a list was created earlier for another
    // column. DropDown uses this to refuse opening.
    return editStyle_ == TEditStyle::esPickList ? pickList_.data() : nullptr;
}

void TDBGridInplaceEdit::SetEditStyle(TEditStyle style)
{
    // The list is built once and then kept for later columns; DropDown fills it anew at each
    // opening. A click on an entry closes it and takes the value.
    if (style == TEditStyle::esPickList && !pickList_) {
        pickList_ = new TPopupListbox(this);
        pickList_->OnItemClick = [this](TPopupListBase*, int) { CloseUp(true); };
    }
    editStyle_ = style;
    BoundsChanged();
    update();
}

// Loads style, limits, text and font of the selected column into the editor. An open list is
// closed first without taking its value, since it belongs to the previous contents.
void TDBGridInplaceEdit::UpdateContents()
{
    CloseUp(false);
    TColumn* column = grid_->SelectedIndex() >= 0 ? grid_->Columns()->Items(grid_->SelectedIndex()) : nullptr;
    TEditStyle style = TEditStyle::esSimple;
    if (column) {
        switch (column->ButtonStyle()) {
        case dbgrids::cbsEllipsis: style = TEditStyle::esEllipsis; break;
        case dbgrids::cbsNone: break;
        case dbgrids::cbsAuto:
            // lookup fields have no data list here: they edit as simple cells
            if (column->Field() && column->Field()->Kind() != db::FieldKind::Lookup && column->HasPickList()
                && !column->PickList().isEmpty() && !column->ReadOnly())
                style = TEditStyle::esPickList;
            break;
        }
    }
    SetEditStyle(style);
    setReadOnly(column && column->ReadOnly());
    // The length limit has to be set before the text, because QLineEdit cuts text to the limit in
    // force. A limit of 0 from GetEditLimit means none and becomes 32767. Selecting everything
    // afterwards lets the first typed character replace the old value.
    loading_ = true;
    setMaxLength(grid_->GetEditLimit() > 0 ? grid_->GetEditLimit() : 32767);
    setText(grid_->GetEditText());
    loading_ = false;
    if (column)
        setFont(column->Font().Font);
    selectAll();
}

void TDBGridInplaceEdit::BoundsChanged()
{
    // Keeps the text clear of the button. With a button of 17, the right margin is 19 and the left
    // 2; right to left, the left margin is 2 + 15 = 17.
    const int bw = editStyle_ == TEditStyle::esSimple ? 0 : buttonWidth_;
    if (layoutDirection() == Qt::RightToLeft)
        setTextMargins(2 + std::max(0, bw - 2), 2, 2, 0);
    else
        setTextMargins(2, 2, 2 + bw, 0);
}

void TDBGridInplaceEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    BoundsChanged();
}

// Fills the list from the selected column, sizes it, places it and shows it. Does nothing when a
// list is already open, the style has no list or no column is selected.
void TDBGridInplaceEdit::DropDown()
{
    TPopupListBase* list = ActiveList();
    const int index = grid_->SelectedIndex();
    if (listVisible_ || !list || index < 0)
        return;
    TColumn* column = grid_->Columns()->Items(index);
    QPalette pal = list->palette();
    pal.setColor(QPalette::Base, ToQColor(column->Color()));
    list->setPalette(pal);
    list->setFont(column->Font().Font);
    list->SetItemHeight(TPopupListbox::kItemHeight);
    list->SetItems(column->PickList());
    list->RowCount = column->DropDownRows();
    db::Field* field = column->Field();
    // A null field, or a value missing from the pick list, opens the list with nothing selected.
    list->SetItemIndex(field && !field->IsNull() ? column->PickList().indexOf(field->Text()) : -1);

    // as wide as the editor, wider for the widest entry
    const QFontMetrics fm(list->font());
    int widest = 0;
    for (const QString& s : column->PickList())
        widest = std::max(widest, fm.horizontalAdvance(s));
    // Scroll bar room is added only when there are more entries than rows. An editor 80 wide with
    // a widest entry of 120, borders of 1 and a scroll bar of 17 gives 120 + 4 + 2 + 17 = 143.
    int width = std::max(this->width(), widest + 4 + 2 * list->BorderWidth()
                             + (list->Count() > list->RowCount ? buttonWidth_ : 0));
    list->AnchorRect = QRect(0, 0, width, 0);
    // The height is read back from AnchorRect after this call, so items, row count and item height
    // must be set before it.
    list->AdjustHeight(0);
    const int height = list->AnchorRect.height();
    const QPoint below = mapToGlobal(QPoint(0, this->height()));
    QPoint pos = below;
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // Opens upwards when there is no room below. On a screen ending at 1080, a list 150 high under
    // an editor whose lower edge is at 1000 would reach 1150, so it is placed above the editor's
    // top edge.
    if (screen && below.y() + height > screen->geometry().bottom() + 1)
        pos.setY(mapToGlobal(QPoint(0, 0)).y() - height);
    list->AnchorRect = QRect(pos, QSize(width, height));
    list->PopupAlign = 0;
    list->ClampToDesktop = false;
    list->Popup();
    listVisible_ = true;
    update();
}

// Closes the list and, with Accept, writes the chosen entry to the field. The entry is read before
// the list closes, and an empty one is not written.
void TDBGridInplaceEdit::CloseUp(bool Accept)
{
    if (!listVisible_)
        return;
    StopTracking();
    QString value;
    if (pickList_ && pickList_->ItemIndex() >= 0)
        value = pickList_->Items().at(pickList_->ItemIndex());
    if (TPopupListBase* list = ActiveList())
        list->CloseUp();
    // Must be cleared before the value is written: UpdateContents below calls CloseUp again, and
    // that call then returns at once.
    listVisible_ = false;
    update();
    if (!Accept || value.isEmpty())
        return;
    InputStep([&] {
        if (!grid_->CanEditModify())
            return;
        if (db::Field* f = grid_->GetSelectedField()) {
            // The write comes after CanEditModify, which puts the dataset into edit mode. The
            // editor is then reloaded, so it shows the text as the field returns it.
            f->SetText(value);
            UpdateContents();
        }
    });
}

void TDBGridInplaceEdit::StopTracking()
{
    if (!tracking_)
        return;
    tracking_ = false;
    pressed_ = false;
    update();
}

// Handles the keys that open and close the list and returns true when the key is used up. Alt with
// Up or Down toggles it; Return takes the selection and Escape drops it, but only while the list
// is open, so otherwise both reach the grid.
bool TDBGridInplaceEdit::DropDownKey(QKeyEvent* event)
{
    if (editStyle_ != TEditStyle::esPickList && editStyle_ != TEditStyle::esDataList)
        return false;
    const int key = event->key();
    const bool alt = event->modifiers() & Qt::AltModifier;
    if (alt && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        if (listVisible_)
            CloseUp(true);
        else
            DropDown();
        return true;
    }
    if (!alt && listVisible_ && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)) {
        CloseUp(key != Qt::Key_Escape);
        return true;
    }
    return false;
}

// True for keys that would change the text. Control combinations are excluded apart from paste and
// cut, so copying does not put the dataset into edit mode.
bool TDBGridInplaceEdit::ModifyingKey(const QKeyEvent* event) const
{
    if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut))
        return true;
    const int key = event->key();
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete)
        return true;
    const QString text = event->text();
    return !text.isEmpty() && text.at(0) >= QChar(u' ') && !(event->modifiers() & Qt::ControlModifier);
}

// Passes a key through stages, and the order matters: list keys, an open list, Ctrl+Enter for the
// ellipsis button, keys for the grid, then the check that editing is allowed. Only what is left
// reaches the line edit.
void TDBGridInplaceEdit::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    if (DropDownKey(event))
        return;
    if (listVisible_) {
        if (TPopupListBase* list = ActiveList())
            QApplication::sendEvent(list, event);
        return;
    }
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    if (ctrl && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        if (editStyle_ == TEditStyle::esEllipsis)
            grid_->EditButtonClick();
        return;
    }
    // Left and Home move on to the grid only with the caret at the start and nothing selected,
    // Right and End only with it at the end. In abc with the caret after c, Right goes to the
    // grid; with the caret after a, it moves inside the text.
    const bool noSelection = !hasSelectedText();
    const bool leftSide = noSelection && cursorPosition() == 0;
    const bool rightSide = noSelection && cursorPosition() == text().size();
    bool toGrid = false;
    switch (key) {
    case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Escape:
    case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_F2:
        toGrid = true;
        break;
    case Qt::Key_Tab: case Qt::Key_Backtab: toGrid = !(mods & Qt::AltModifier); break;
    case Qt::Key_Insert: toGrid = !(mods & Qt::ShiftModifier); break;
    case Qt::Key_Left: case Qt::Key_Home: toGrid = ctrl || leftSide; break;
    case Qt::Key_Right: case Qt::Key_End: toGrid = ctrl || rightSide; break;
    case Qt::Key_Delete: toGrid = ctrl; break;
    default: break;
    }
    if (toGrid) {
        QApplication::sendEvent(grid_, event);
        return;
    }
    if (ModifyingKey(event)) {
        // Asking here starts the edit at the first changing key, not when the editor is shown. If
        // the dataset does not enter edit mode, the key is dropped and the text stays as it was.
        if (isReadOnly() || !grid_->CanEditModify())
            return;
        const QString t = event->text();
        if (!t.isEmpty() && t.at(0) >= QChar(u' ') && !grid_->CanEditAcceptKey(t.at(0)))
            return;
    }
    QLineEdit::keyPressEvent(event);
}

void TDBGridInplaceEdit::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton && ButtonRect().contains(p)) {
        // A second press on the button closes the list without taking a value. Otherwise tracking
        // starts, so the mouse can be dragged from the button straight into the list.
        if (listVisible_) {
            CloseUp(false);
        } else {
            tracking_ = true;
            pressed_ = true;
            update();
            DropDown();
        }
        event->accept();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void TDBGridInplaceEdit::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (!ButtonRect().isEmpty())
        setCursor(ButtonRect().contains(p) ? Qt::ArrowCursor : Qt::IBeamCursor);
    if (tracking_) {
        TPopupListBase* list = ActiveList();
        // Once the drag reaches the list, the button is let go and the entry under the mouse is
        // selected. Global coordinates are needed because the list is a window of its own.
        if (listVisible_ && list && list->geometry().contains(event->globalPosition().toPoint())) {
            StopTracking();
            list->SetItemIndex(list->ItemAtPos(list->viewport()->mapFromGlobal(event->globalPosition().toPoint())));
            return;
        }
        const bool on = ButtonRect().contains(p);
        if (on != pressed_) {
            pressed_ = on;
            update();
        }
        return;
    }
    QLineEdit::mouseMoveEvent(event);
}

void TDBGridInplaceEdit::mouseReleaseEvent(QMouseEvent* event)
{
    // Read before StopTracking, which clears both flags.
    const bool wasPressed = pressed_ && tracking_;
    StopTracking();
    TPopupListBase* list = ActiveList();
    if (event->button() == Qt::LeftButton && listVisible_ && list
        && !ButtonRect().contains(event->position().toPoint())) {
        const QPoint global = event->globalPosition().toPoint();
        if (list->geometry().contains(global))
            list->SetItemIndex(list->ItemAtPos(list->viewport()->mapFromGlobal(global)));
        // Releasing over the list takes the entry; releasing elsewhere closes it without one.
        // Releasing on the button does neither, so a plain click leaves the list open.
        CloseUp(list->geometry().contains(global));
        return;
    }
    if (event->button() == Qt::LeftButton && wasPressed && editStyle_ == TEditStyle::esEllipsis) {
        grid_->EditButtonClick();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void TDBGridInplaceEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Without this, a quick second click on the button would select a word in the text.
    if (ButtonRect().contains(event->position().toPoint())) {
        event->accept();
        return;
    }
    QLineEdit::mouseDoubleClickEvent(event);
}

void TDBGridInplaceEdit::focusOutEvent(QFocusEvent* event)
{
    CloseUp(false);
    QLineEdit::focusOutEvent(event);
    // The highlighted row is coloured by focus, so it has to be repainted when the editor loses
    // it.
    if (HasOpt(grid_->Options(), dgHighlightRow))
        grid_->InvalidateRow(grid_->Row());
    // Moving between editor, grid and viewport stays inside the grid. Any other target counts as
    // leaving, as does having no focus widget at all, and pending input is then written.
    QWidget* next = QApplication::focusWidget();
    if (next != grid_ && next != grid_->viewport() && next != this)
        grid_->LeaveGrid();
}

void TDBGridInplaceEdit::PaintButton(QPainter& painter)
{
    const QRect r = ButtonRect();
    if (r.isEmpty())
        return;
    if (editStyle_ == TEditStyle::esEllipsis) {
        painter.fillRect(r, ToQColor(tcolor::clBtnFace));
        if (pressed_)
            DrawEdge(painter, r, BDR_SUNKENOUTER, BF_RECT);
        else
            DrawEdge(painter, r, EDGE_RAISED, BF_RECT);
        // Three squares with gaps of one square take five sides. A button 17 wide gives a side of
        // 2 and a total of 10, so the squares start 3, 7 and 11 pixels from the left.
        const int side = std::max(1, buttonWidth_ / 8);
        const int shift = pressed_ ? 1 : 0;
        int x = r.left() + (r.width() - 5 * side) / 2 + shift;
        const int y = r.top() + (r.height() - side) / 2 + shift;
        for (int i = 0; i < 3; ++i, x += 2 * side)
            painter.fillRect(QRect(x, y, side, side), Qt::black);
        return;
    }
    QStyleOptionButton button;
    button.initFrom(this);
    button.rect = r;
    button.state = QStyle::State_Raised;
    if (ActiveList())
        button.state |= QStyle::State_Enabled;
    else
        button.state &= ~QStyle::State_Enabled;
    if (pressed_)
        button.state = (button.state & ~QStyle::State_Raised) | QStyle::State_Sunken;
    style()->drawControl(QStyle::CE_PushButtonBevel, &button, &painter, this);
    QStyleOption arrow = button;
    arrow.rect = r.adjusted(3, 3, -3, -3).translated(pressed_ ? 1 : 0, pressed_ ? 1 : 0);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &painter, this);
}

void TDBGridInplaceEdit::paintEvent(QPaintEvent* event)
{
    // The line edit paints its whole area, so the button has to follow it.
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    PaintButton(painter);
}

// ---------------------------------------------------------------------------
// The grid's side of editing

bool TI_CustomDBGrid::CanEditShow() const
{
    // Tells whether an editor may be shown, not whether the value may be changed: readOnly_ is not
    // asked here, so a read-only grid can still show one for copying.
    return HasOpt(options_, dgEditing) && !HasOpt(options_, dgRowSelect) && layoutLock_ == 0
        && dataLink_->Active() && SelectedIndex() >= 0 && Row() >= titleOffset_ && isVisible();
}

bool TI_CustomDBGrid::EditorOnInput() const
{
    return CanEditShow() && !readOnly_ && !AutoSearch;
}

// Asks for permission and also acts: a browsing dataset is switched to edit mode and the data link
// is marked as modified. Call it just before a change, not as a mere query.
bool TI_CustomDBGrid::CanEditModify()
{
    if (readOnly_ || !dataLink_->Active())
        return false;
    const int index = SelectedIndex();
    if (index < 0 || columns_->Items(index)->ReadOnly())
        return false;
    db::Field* f = columns_->Items(index)->Field();
    if (!f || f->ReadOnly() || f->Calculated() || NeedsTextHandler(f))
        return false;
    db::DataSet* ds = dataLink_->dataSet();
    if (ds->State() == db::DataSetState::Browse)
        ds->Edit();
    // The state is read again after Edit(), because the call may have left the dataset as it was.
    // The modified mark makes WriteAndHideEditor write the data later.
    const bool editing = ds->State() == db::DataSetState::Edit || ds->State() == db::DataSetState::Insert;
    if (editing)
        dataLink_->Modified(true);
    return editing;
}

bool TI_CustomDBGrid::CanEditAcceptKey(QChar key)
{
    db::Field* f = dataLink_->Active() ? GetSelectedField() : nullptr;
    return f && FieldAcceptsChar(f, key);
}

int TI_CustomDBGrid::GetEditLimit()
{
    db::Field* f = GetSelectedField();
    // Only text fields have a limit; 0 stands for none.
    return f && db::IsTextType(f->DataType()) ? f->Size() : 0;
}

QString TI_CustomDBGrid::GetEditText()
{
    db::Field* f = dataLink_->Active() ? GetSelectedField() : nullptr;
    // Takes the field's edit text, not its formatted display text, and keeps a copy that
    // SetEditText replaces as the user types.
    editText_ = f ? f->Text() : QString();
    return editText_;
}

void TI_CustomDBGrid::SetEditText(const QString& text) { editText_ = text; }

void TI_CustomDBGrid::EditButtonClick()
{
    if (OnEditButtonClick)
        OnEditButtonClick(this);
}

TDBGridInplaceEdit* TI_CustomDBGrid::InplaceEditor() const { return inplace_.data(); }

bool TI_CustomDBGrid::EditorVisible() const { return inplace_ && inplace_->isVisible(); }

void TI_CustomDBGrid::ShowEditor()
{
    if (!CanEditShow())
        return;
    if (!inplace_)
        inplace_ = new TDBGridInplaceEdit(this);
    // Has to be set first, since UpdateEditor does nothing outside editor mode.
    editorMode_ = true;
    UpdateEditor(true);
}

// Opens the editor and hands it the key that caused it. The contents are fully selected after
// loading, so a typed character replaces the old value.
void TI_CustomDBGrid::ShowEditorChar(QKeyEvent* event)
{
    ShowEditor();
    if (EditorVisible())
        QApplication::sendEvent(inplace_, event);
}

void TI_CustomDBGrid::HideEditor()
{
    editorMode_ = false;
    if (!EditorVisible())
        return;
    inplace_->CloseUp(false);
    // Focus goes to the grid before the editor is hidden. Otherwise Qt would pass it on to some
    // other widget, and the editor's focusOutEvent would treat that as leaving the grid.
    if (inplace_->hasFocus())
        setFocus();
    inplace_->hide();
}

void TI_CustomDBGrid::WriteAndHideEditor()
{
    // The editor is hidden whatever the result of the write.
    InputStep([&] {
        if (dataLink_->Active() && dataLink_->Modified())
            UpdateData();
    });
    HideEditor();
}

void TI_CustomDBGrid::UpdateEditor(bool reload)
{
    if (!inplace_ || !editorMode_ || destroying_)
        return;
    const QRect r = CellRect(Col(), Row());
    // A cell scrolled out of view hides the editor but keeps editor mode, so it comes back with
    // the cell. If editing is not possible at all, the mode ends too.
    if (r.isEmpty() || !CanEditShow()) {
        inplace_->CloseUp(false);
        if (inplace_->hasFocus())
            setFocus();
        inplace_->hide();
        if (!CanEditShow())
            editorMode_ = false;
        return;
    }
    // Contents are loaded for a new cell, a newly shown editor or on request. A mere move or
    // resize keeps what the user has typed so far.
    if (reload || !inplace_->isVisible() || editCell_ != QPoint(Col(), Row()))
        inplace_->UpdateContents();
    editCell_ = QPoint(Col(), Row());
    inplace_->setGeometry(r);
    if (!inplace_->isVisible()) {
        inplace_->show();
        // the grid's window may be inactive for a moment (a message box just closed): the
        // editor still becomes the window's focus, so the keys typed next reach it
        QWidget* focus = window()->focusWidget();
        if (hasFocus() || viewport()->hasFocus() || focus == this || focus == viewport())
            inplace_->setFocus(Qt::OtherFocusReason);
    }
}

void TI_CustomDBGrid::LeaveGrid()
{
    db::DataSet* ds = dataLink_->Active() ? dataLink_->dataSet() : nullptr;
    if (!ds)
        return;
    const bool ok = InputStep([&] {
        // With dgCancelOnExit, a new record that nobody has filled in is dropped. If either the
        // dataset or the data link is modified, the input is written instead.
        if (HasOpt(options_, dgCancelOnExit) && ds->State() == db::DataSetState::Insert && !ds->Modified()
            && !dataLink_->Modified())
            ds->Cancel();
        else
            dataLink_->UpdateData();
    });
    // When the step fails, focus returns to where the user was typing, so the input can be
    // corrected.
    if (!ok) {
        if (EditorVisible())
            inplace_->setFocus();
        else
            setFocus();
    }
}
