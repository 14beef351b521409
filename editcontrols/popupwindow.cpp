// Pop-up placement, activation, the pop-up windows, lists and clip pop-ups.
#include "editcontrols/popupwindow.h"

#include <QAbstractItemDelegate>
#include <QAbstractListModel>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

#include "editcontrols/dcedit.h"
#include "editcontrols/editbuttons.h"
#include "editcontrols/editdraw.h"
#include "foundation/apperrors.h"
#include "foundation/strutils.h"
#include "foundation/glyphs.h"

// Places and runs the pop-ups of both edit families: windows, lists and clip pop-ups that open
// without taking the focus from the edit. Popup passes the anchor rectangle, align code and owner
// to PlacePopup, which collects the screen geometry, lets CalcPopupPosition choose the spot and
// shows the window; for pop-up windows the resulting flags go on to Placed. AnchorRect is shared
// state, holding the wanted place and, after a resize, the current size. Dragging runs in a nested
// event loop with an application-wide filter, and a second filter closes an edit's drop-down on a
// press elsewhere.
QString FamilyResource(TEditFamily family, const QString& name)
{
    return (family == TEditFamily::Grid ? QStringLiteral("I_") : QStringLiteral("DC_")) + name;
}

// ---- Placement -------------------------------------------------------------------

QRect DesktopRect()
{
    // Uniting with a null rectangle yields the other one, so without screens the result stays
    // null; CalcPopupPosition tests for that before its final clamp.
    QRect desk;
    for (QScreen* screen : QGuiApplication::screens())
        desk |= screen->geometry();
    return desk;
}

// Calculates from the given geometry alone and touches no window. The answer is -1 when the place
// does not depend on an owner (none given, or an unknown code). For codes 1, 2 and 4 the value 1
// says that the vertical place was changed to fit the desktop and 2 that the horizontal one was.
int CalcPopupPosition(const TPopupGeometry& g, QPoint& pos)
{
    const int w = g.Anchor.width(), h = g.Anchor.height();
    const QRect& desk = g.Desktop;
    // left + width is one past the last pixel, unlike QRect::right(), so a pop-up that ends
    // exactly at the edge still fits.
    const int deskRight = desk.left() + desk.width(), deskBottom = desk.top() + desk.height();
    if (!g.HasOwner) {
        pos = g.Anchor.topLeft();
        if (g.Family == TEditFamily::Grid) {
            if (pos.y() + h > g.Primary.height())
                pos.setY(g.Primary.height() - h);
        } else if (!g.Primary.isNull()) {
            const QRect& s = g.Primary;
            // The lower bound is applied after the upper one, so a pop-up larger than the screen
            // keeps its upper left corner visible. On a screen 1920 wide starting at 0, a 300-wide
            // pop-up wanted at 1800 goes to 1620.
            pos.setX(std::max(0, std::min(pos.x(), s.left() + s.width() - w)));
            pos.setY(std::max(0, std::min(pos.y(), s.top() + s.height() - h)));
            pos.setX(std::max(pos.x(), s.left()));
            pos.setY(std::max(pos.y(), s.top()));
        }
        return -1;
    }
    const QRect& outer = g.OwnerOuter;
    const QRect& client = g.OwnerClient;
    int flags = 0;
    switch (g.Code) {
    case 1:
    case 2:
        // bottom() and right() name the last pixel inside, hence the + 1. An owner at left 100 and
        // 200 wide has right() 299, so with code 2 a 150-wide pop-up starts at 150 and ends flush
        // with the owner.
        pos = g.Code == 1 ? QPoint(outer.left(), outer.bottom() + 1) : QPoint(outer.right() + 1 - w, outer.bottom() + 1);
        if (g.Clamp) {
            if (pos.y() + h > deskBottom) {
                // Flips above the owner instead of sliding up over it. With the desktop ending at
                // 1080, an owner from 1040 to 1059 and a 200-high pop-up, y 1060 becomes 840.
                pos.setY(outer.top() - h);
                flags |= 1;
            }
            if (pos.x() + w > deskRight) {
                pos.setX(deskRight - w);
                flags |= 2;
            }
        }
        break;
    case 3:
        // Here the anchor rectangle is relative to the owner's client area; without an owner, or
        // with an unknown code, it is a screen position.
        pos = client.topLeft() + g.Anchor.topLeft();
        if (g.Clamp)
            flags = KeepInRect(pos, w, h, QPoint(), desk);
        return flags;
    case 4:
        pos = QPoint(client.right() + 1, outer.top());
        if (g.Clamp) {
            if (pos.x() + w > deskRight) {
                // Beside the owner the roles are reversed: too little room on the right flips the
                // pop-up to the left side, while too little room below just slides it up, which
                // does not cover the owner.
                pos.setX(outer.left() - w);
                flags |= 2;
            }
            if (pos.y() + h > deskBottom) {
                pos.setY(deskBottom - h);
                flags |= 1;
            }
        }
        break;
    default:
        pos = g.Anchor.topLeft();
        return -1;
    }
    // Comes last so that the upper left corner wins when both edges cannot be met. A flip above an
    // owner near the top can give a negative y, which is corrected here.
    if (g.Clamp && !desk.isNull()) {
        pos.setX(std::max(pos.x(), desk.left()));
        pos.setY(std::max(pos.y(), desk.top()));
    }
    return flags;
}

// Gathers the live geometry for CalcPopupPosition, then moves and shows the window. Showing a
// hidden window delivers its show event inside this call, which is why the pop-up windows hold
// placing_ true around it.
int PlacePopup(QWidget* window, int code, const QRect& anchorRect, QWidget* owner, bool clamp, TEditFamily family)
{
    if (!window)
        return -1;
    TPopupGeometry g;
    g.Code = code;
    g.Anchor = anchorRect;
    // An anchor without a usable size takes the window's own, so a caller can give just a
    // position.
    if (g.Anchor.width() <= 0 || g.Anchor.height() <= 0)
        g.Anchor.setSize(window->size());
    g.HasOwner = owner != nullptr;
    if (owner) {
        g.OwnerClient = QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size());
        // Only a top-level owner has a title bar and borders to add; for a child control both
        // rectangles are the same.
        g.OwnerOuter = owner->isWindow() ? owner->frameGeometry() : g.OwnerClient;
    }
    g.Desktop = DesktopRect();
    if (QScreen* primary = QGuiApplication::primaryScreen())
        g.Primary = primary->geometry();
    g.Clamp = clamp;
    g.Family = family;
    QPoint pos;
    const int flags = CalcPopupPosition(g, pos);
    // Moved before it is shown, so that it does not appear at its former place first.
    window->move(pos);
    window->show();
    window->raise();
    return flags;
}

namespace {
// When a pop-up last gave the activation back to its form.
QElapsedTimer g_activationReturned;
}

bool IsPopupWidget(const QWidget* widget)
{
    // Goes by the top-level window, so a control inside a pop-up counts as well. A null widget
    // gives false, because qobject_cast passes null through.
    const QWidget* w = widget ? widget->window() : nullptr;
    return qobject_cast<const TPopupWindowBase*>(w) || qobject_cast<const TPopupListBase*>(w);
}

// Tells an activation change caused by a pop-up from one the user made. After ReturnActivation has
// handed the activation back, neither window need be a pop-up any more, so a short time span
// stands in for that test.
bool PopupActivationChange(const QWidget* receiver)
{
    if (IsPopupWidget(receiver) || IsPopupWidget(QApplication::activeWindow()))
        return true;
    // isValid comes first, because elapsed() is undefined on a timer that was not started.
    return g_activationReturned.isValid() && g_activationReturned.elapsed() < 250;
}

namespace {
// Set or cleared by TRightClickWatch on a press, read and cleared by RightClickSinceLastAsked.
bool g_rightPressed = false;

// Installed on the application object, it sees events before their receivers do; it answers false
// so that they still arrive.
class TRightClickWatch : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // a later click of another button supersedes the right click
            g_rightPressed = static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
            break;
        case QEvent::KeyPress:
            g_rightPressed = false;   // a request from the keyboard
            break;
        default:
            break;
        }
        return false;
    }
};
} // namespace

// Installs the watch once; later calls find it and return. Before the application object exists it
// does nothing and has to be called again afterwards.
void WatchRightClicks()
{
    // The watch is a child of the application and is deleted with it. The QPointer then reads
    // null, so a new application object would get a new watch.
    static QPointer<TRightClickWatch> watch;
    if (watch || !qApp)
        return;
    watch = new TRightClickWatch;
    watch->setParent(qApp);
    qApp->installEventFilter(watch);
}

bool RightClickSinceLastAsked()
{
    // Reading clears the flag even when the answer is false because the right button is still
    // down, so one click is reported once at most.
    const bool pressed = g_rightPressed;
    g_rightPressed = false;
    return pressed && !(QGuiApplication::mouseButtons() & Qt::RightButton);
}

// ---- Pop-up window -----------------------------------------------------------------

namespace {
// With Qt::Tool the pop-up is a window of its own although it has a parent, and it is still
// deleted together with that owner.
constexpr Qt::WindowFlags kPopupFlags =
    Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;

// A platform that activates the pop-up anyway: the owner's window gets the
// activation back at once (and with it its focused control).
void ReturnActivation(QWidget* popup, QWidget* owner)
{
    QWidget* form = owner ? owner->window() : nullptr;
    if (form && form != popup && form->isVisible()) {
        // Started before the activation is requested, so that PopupActivationChange already
        // recognises the events that follow from it.
        g_activationReturned.start();
        form->activateWindow();
    }
}

// Shared by windows and lists. The attribute covers the moment of showing and NoFocus covers later
// clicks and tabs, so typing stays with the edit.
void MakePopupWindow(QWidget* w)
{
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    w->setFocusPolicy(Qt::NoFocus);
    w->hide();
}
}

TPopupWindowBase::TPopupWindowBase(QWidget* owner, TEditFamily family)
    : QWidget(owner, kPopupFlags), family_(family)
{
    Owner = owner;
    MakePopupWindow(this);
}

TPopupWindowBase::~TPopupWindowBase() = default;

// The callers here leave it out for -1, so PlacementFlags then keeps the value of the last
// placement that had one.
void TPopupWindowBase::Placed(int flags)
{
    PlacementFlags = flags;
}

void TPopupWindowBase::Popup()
{
    // While this is set, the show event sent from inside PlacePopup does not place the window a
    // second time.
    placing_ = true;
    int flags = -1;
    if (family_ == TEditFamily::Form) {
        try {
            flags = PlacePopup(this, PopupAlign, AnchorRect, Owner, ClampToDesktop, family_);
        } catch (const std::exception&) {
            flags = -1;   // a pop-up that cannot be placed by its anchor opens at the default place
        }
    } else {
        flags = PlacePopup(this, PopupAlign, AnchorRect, Owner, ClampToDesktop, family_);
    }
    placing_ = false;
    if (flags != -1)
        Placed(flags);
    Shown = true;
}

void TPopupWindowBase::CloseUp()
{
    hide();
    Shown = false;
}

namespace {
// The platform bounds, then the anchor rectangle takes them.
void SetPopupBounds(QWidget* popup, TPopupAnchor& anchor, int left, int top, int width, int height)
{
    const QRect r(left, top, std::max(0, width), std::max(0, height));
    // Can deliver a resize event at once, in which event() writes the anchor's size. The
    // assignment afterwards settles place and size together.
    popup->setGeometry(r);
    anchor.AnchorRect = r;
}
}

void TPopupWindowBase::SetBounds(int left, int top, int width, int height)
{
    SetPopupBounds(this, *this, left, top, width, height);
}

// A hidden pop-up just stores the code for its next opening; a visible one moves at once.
void TPopupWindowBase::SetPopupAlign(int code)
{
    PopupAlign = quint8(code);
    if (isVisible()) {
        placing_ = true;
        const int flags = PlacePopup(this, PopupAlign, AnchorRect, Owner, ClampToDesktop, family_);
        placing_ = false;
        if (flags != -1)
            Placed(flags);
    }
}

void TPopupWindowBase::SetPopupRectImpl(int left, int top, int width, int height)
{
    AnchorRect = QRect(left, top, std::max(0, width), std::max(0, height));
    resize(AnchorRect.size());
    // Set a second time because resize can deliver its event at once, and event() then replaces
    // the anchor's size with the one the window got.
    AnchorRect = QRect(left, top, std::max(0, width), std::max(0, height));
    // An open pop-up moves to the new rectangle; a closed one stays closed.
    if (Shown)
        Popup();
}

void TPopupWindowBase::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window opened by a plain show() instead of Popup gets its place here. The flag keeps this
    // placement from nesting.
    if (!placing_) {
        placing_ = true;
        const int flags = PlacePopup(this, PopupAlign, AnchorRect, Owner, ClampToDesktop, family_);
        placing_ = false;
        if (flags != -1)
            Placed(flags);
    }
}

bool TPopupWindowBase::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        ReturnActivation(this, Owner);
    // Keeps the anchor's size in step with the window, whoever resized it, so that the next
    // placement calculates with the real size. The anchor's position is left alone.
    if (event->type() == QEvent::Resize)
        AnchorRect.setSize(static_cast<QResizeEvent*>(event)->size());
    return QWidget::event(event);
}

// ---- Pop-up list ---------------------------------------------------------------------

class TPopupListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    // Items() hands out a reference to this list. Changes go through Reset, or the view would not
    // hear of them.
    QStringList items;

    // A flat list has no child rows, so a valid parent gives 0.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(items.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole && index.row() >= 0 && index.row() < items.size())
            return items[index.row()];
        return {};
    }
    void Reset(const QStringList& list)
    {
        // A model reset makes the view drop its current row and selection, so ItemIndex is -1
        // after SetItems.
        beginResetModel();
        items = list;
        endResetModel();
    }
};

namespace {
// Passes painting and measuring back to the list, so that PaintItem and the list's handlers decide
// how a row looks.
class TPopupListDelegate : public QAbstractItemDelegate {
public:
    explicit TPopupListDelegate(TPopupListBase* list) : QAbstractItemDelegate(list), list_(list) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        list_->PaintItem(*painter, index.row(), option.rect, option.state & QStyle::State_Selected);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Starts from the common height, so a row that the handler leaves alone keeps it.
        int h = list_->ItemHeight();
        if (list_->OnMeasureItem)
            RunGuarded([&] { list_->OnMeasureItem(list_, index.row(), h); });
        return QSize(std::max(option.rect.width(), 1), std::max(h, 1));
    }

private:
    TPopupListBase* list_;
};
}

TPopupListBase::TPopupListBase(QWidget* owner, TEditFamily family)
    : QListView(owner), family_(family), model_(new TPopupListModel(this))
{
    Owner = owner;
    // QListView's constructor takes no window flags, so the list starts as a child of the owner
    // and becomes a top-level window here.
    setWindowFlags(kPopupFlags);
    MakePopupWindow(this);
    // The viewport is a widget of its own that receives the clicks and moves, so focus policy and
    // mouse tracking are set on it as well as on the list.
    viewport()->setFocusPolicy(Qt::NoFocus);
    setModel(model_);
    setItemDelegate(new TPopupListDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Makes the scroll bar count rows instead of pixels. TopIndex, SetTopIndex and the wheel
    // handling depend on that.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    UpdateItemHeight();
}

TPopupListBase::~TPopupListBase() = default;

const QStringList& TPopupListBase::Items() const { return model_->items; }

void TPopupListBase::SetItems(const QStringList& items)
{
    // With uniform sizes the view measures one row and uses it for the rest, which would be wrong
    // once a handler gives rows their own heights.
    setUniformItemSizes(!OnMeasureItem);
    model_->Reset(items);
}

int TPopupListBase::Count() const { return int(model_->items.size()); }

int TPopupListBase::ItemIndex() const
{
    const QModelIndex i = currentIndex();
    // The view can have a current row that is not selected; that counts as no choice.
    return i.isValid() && selectionModel()->isSelected(i) ? i.row() : -1;
}

void TPopupListBase::SetItemIndex(int index)
{
    // An index out of range, such as -1, removes both the selection and the current row.
    if (index < 0 || index >= Count()) {
        selectionModel()->clear();
        return;
    }
    const QModelIndex i = model_->index(index);
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
    scrollTo(i);
}

int TPopupListBase::TopIndex() const { return verticalScrollBar()->value(); }

void TPopupListBase::SetTopIndex(int index)
{
    verticalScrollBar()->setValue(std::max(0, index));
}

// Holds until the font changes: UpdateItemHeight then replaces it with a height taken from the new
// font.
void TPopupListBase::SetItemHeight(int height)
{
    itemHeight_ = std::max(1, height);
    doItemsLayout();
}

void TPopupListBase::UpdateItemHeight()
{
    itemHeight_ = QFontMetrics(font()).height() + 3;
    doItemsLayout();
}

void TPopupListBase::SetFrameStyle(quint8 style)
{
    frameStyle_ = std::min<quint8>(style, 2);
    const int b = BorderWidth();
    // The frame is drawn on the list itself, around the viewport, so the viewport has to give way
    // by the border's width.
    setViewportMargins(b, b, b, b);
    update();
}

QRect TPopupListBase::ItemRect(int index) const
{
    // Without such an item this is the first line's area, the same one that paintEvent fills for
    // an empty list.
    if (index < 0 || index >= Count())
        return QRect(0, 0, viewport()->width(), itemHeight_);
    return visualRect(model_->index(index));
}

int TPopupListBase::ItemAtPos(QPoint viewportPos) const
{
    const QModelIndex i = indexAt(viewportPos);
    return i.isValid() ? i.row() : -1;
}

void TPopupListBase::AdjustHeight(int extra)
{
    const int count = Count();
    // The extra rows count only while the list is not full. With RowCount 8 and rows of 16 pixels,
    // 3 items and extra 1 give 64; 7 items and extra 3 make 10 rows, cut to 8, so 128; an empty
    // list with extra 0 still gets one row, 16. The border comes on top.
    const int rows = count < RowCount ? count + extra : count;
    int height = rows < 1 ? itemHeight_ : rows > RowCount ? itemHeight_ * RowCount : rows * itemHeight_;
    height += 2 * BorderWidth();
    if (family_ == TEditFamily::Form) {
        const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
        // The Form family takes at most half of the screen's height, however large RowCount is.
        if (s)
            height = std::min(height, s->geometry().height() / 2);
    }
    // The anchor's width wins, so a list can be made as wide as its edit; without one the list
    // keeps its own.
    const int width = AnchorRect.width() > 0 ? AnchorRect.width() : this->width();
    AnchorRect = QRect(AnchorRect.left(), AnchorRect.top(), width, height);
    resize(width, height);
}

void TPopupListBase::Popup()
{
    // Asked again here, since the handler may have been set after SetItems.
    setUniformItemSizes(!OnMeasureItem);
    // The height has to be settled before placing, because it decides whether the list fits below
    // its owner or flips above it.
    AdjustHeight(0);
    PlacePopup(this, PopupAlign, AnchorRect, Owner, ClampToDesktop, family_);
    Shown = true;
}

void TPopupListBase::CloseUp()
{
    hide();
    Shown = false;
}

void TPopupListBase::SetPopupAlign(int code)
{
    PopupAlign = quint8(code);
    if (isVisible())
        PlacePopup(this, PopupAlign, AnchorRect, Owner, ClampToDesktop, family_);
}

void TPopupListBase::SetBounds(int left, int top, int width, int height)
{
    SetPopupBounds(this, *this, left, top, width, height);
}

void TPopupListBase::DrawItem(QPainter& painter, int index, const QRect& rect, int)
{
    if (index < 0 || index >= Count())
        return;
    QRect r = rect.adjusted(2, 0, -2, 0);
    painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, model_->items[index]);
}

void TPopupListBase::PaintItem(QPainter& painter, int index, const QRect& rect, bool selected)
{
    // Save and restore keep the font and pen of one row, or what a handler sets, from reaching the
    // next.
    painter.save();
    painter.setFont(font());
    const QColor back = selected ? ToQColor(tcolor::clHighlight) : palette().color(QPalette::Base);
    painter.fillRect(rect, back);
    painter.setPen(selected ? ToQColor(tcolor::clHighlightText) : palette().color(QPalette::Text));
    // The background is already filled at this point, so an empty list shows one blank line and
    // OnDrawItem is not called for row -1.
    if (Count() > 0) {
        const int state = selected ? odSelected : 0;
        if (OnDrawItem)
            RunGuarded([&] { OnDrawItem(this, painter, index, rect, state); });
        else
            DrawItem(painter, index, rect, state);
    }
    painter.restore();
}

bool TPopupListBase::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        ReturnActivation(this, Owner);
    const bool result = QListView::event(event);
    // Drawn after the base class has handled the event, and here instead of in paintEvent: in a
    // scroll area that method paints the viewport, which ends inside the frame.
    if (event->type() == QEvent::Paint && frameStyle_ > 0) {
        QPainter p(this);
        const QRect r = rect();
        if (frameStyle_ == 1) {
            p.setPen(Qt::black);
            p.drawRect(r.adjusted(0, 0, -1, -1));
        } else {
            DrawEdge(p, r, BDR_RAISEDOUTER, BF_RECT);
            DrawEdge(p, r.adjusted(1, 1, -1, -1), BDR_RAISEDINNER, BF_RECT);
        }
    }
    return result;
}

void TPopupListBase::paintEvent(QPaintEvent* event)
{
    // Without rows the view does not call the delegate, so the blank line is painted directly.
    if (Count() == 0) {
        QPainter p(viewport());
        PaintItem(p, -1, QRect(0, 0, viewport()->width(), itemHeight_), false);
        return;
    }
    QListView::paintEvent(event);
}

void TPopupListBase::mouseMoveEvent(QMouseEvent* event)
{
    const int index = ItemAtPos(event->position().toPoint());
    // The selection follows the mouse with no button held. The comparison saves work for moves
    // within one row, and off the rows the last choice stays.
    if (index >= 0 && index != ItemIndex())
        SetItemIndex(index);
    event->accept();
}

void TPopupListBase::mousePressEvent(QMouseEvent* event)
{
    const int index = ItemAtPos(event->position().toPoint());
    if (index >= 0)
        SetItemIndex(index);
    event->accept();
}

void TPopupListBase::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

// The release makes the choice, while the press merely selects. Pressing on one row and letting go
// on another reports the second; letting go off the rows reports nothing.
void TPopupListBase::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const int index = ItemAtPos(event->position().toPoint());
    if (index >= 0 && OnItemClick)
        RunGuarded([&] { OnItemClick(this, index); });
}

void TPopupListBase::wheelEvent(QWheelEvent* event)
{
    // Accepted in every case, so that a wheel turn at the list's end is not passed on to the
    // owner.
    event->accept();
    const int delta = event->angleDelta().y();
    // One wheel notch is 120 units and moves one row: turned away from the user at top row 5, it
    // gives 5 - 1 = 4.
    const int top = TopIndex() - delta / 120;
    if (top < 0 || top == TopIndex())
        return;
    // Stops at the last full page: with 20 items and RowCount 8 the highest top row is 12.
    if (top + RowCount <= Count())
        SetTopIndex(top);
}

void TPopupListBase::changeEvent(QEvent* event)
{
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        UpdateItemHeight();
}

// ---- Clip pop-up ---------------------------------------------------------------------

TClipPopupBase::TClipPopupBase(QWidget* owner, TEditFamily family)
    : TPopupWindowBase(owner, family), buttons_(std::make_unique<TI_EditButtons>(this))
{
    buttons_->DefaultAnchoring = 0;
    buttons_->SetDefaultColor(tcolor::clBtnFace);
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    // The automatic background fill uses the Window colour, so button face shows wherever
    // PaintClient and DrawFrame paint nothing.
    pal.setColor(QPalette::Window, ToQColor(tcolor::clBtnFace));
    setPalette(pal);
    UpdateMargins();
}

TClipPopupBase::~TClipPopupBase()
{
    // The buttons were created with a pointer to this window, so they go first, while its other
    // members still exist.
    buttons_.reset();
}

void TClipPopupBase::SetFrameStyle(quint8 style)
{
    frameStyle_ = std::min<quint8>(style, 2);
    UpdateMargins();
    update();
}

void TClipPopupBase::SetOptions(quint8 flags)
{
    options_ = flags;
    UpdateMargins();
    update();
}

// Must run after a change of frame style or options. Caption bar and size grip take room just with
// frame style 2, and their drawing methods paint nothing where the margin is 0.
void TClipPopupBase::UpdateMargins()
{
    borderWidth_ = frameStyle_ ? 2 : 0;
    margins_ = QMargins();
    if (frameStyle_ == 2) {
        if (options_ & cpoCaptionBar)
            margins_.setTop(14);
        if (options_ & cpoSizeGrip)
            margins_.setBottom(17);
    }
    const int b = borderWidth_;
    // These margins define contentsRect, to which painting is clipped and against which HitTest
    // compares. Style 2 with both options gives 2 left and right, 2 + 14 = 16 above and 2 + 17 =
    // 19 below.
    setContentsMargins(b + margins_.left(), b + margins_.top(), b + margins_.right(), b + margins_.bottom());
}

// Answers the zone under a point in the window and keeps it in HitZone: 0 the sizing corner, 1 the
// caption bar, 3 the contents, 4 a button, 5 the rest of the bottom strip, 2 anything else.
// Buttons are asked first, so one lying over another zone wins.
quint8 TClipPopupBase::HitTest(QPoint pos)
{
    const QRect inner = rect().adjusted(borderWidth_, borderWidth_, -borderWidth_, -borderWidth_);
    quint8 zone = 2;
    TI_EditButton* button = nullptr;
    if (buttons_->HitTest(mapToGlobal(pos), button))
        zone = 4;
    else if (contentsRect().contains(pos))
        zone = 3;
    else if (margins_.top() > 0 && QRect(inner.left(), inner.top(), inner.width(), margins_.top()).contains(pos))
        zone = 1;
    else if (options_ & cpoSizeGrip) {
        const QRect strip(inner.left(), inner.bottom() - 12, inner.width(), 13);
        // The corner is the last 14 pixels of the strip: with inner.right() at 197, x from 184 to
        // 197 gives 0 and smaller values give 5.
        if (strip.contains(pos))
            zone = pos.x() > inner.right() - 14 ? 0 : 5;
    }
    HitZone = zone;
    return zone;
}

void TClipPopupBase::Popup()
{
    buttons_->ResetAll();
    TPopupWindowBase::Popup();
}

void TClipPopupBase::CloseUp()
{
    TPopupWindowBase::CloseUp();
}

void TClipPopupBase::DrawFrame(QPainter& painter)
{
    const QRect r = rect();
    if (frameStyle_ == 1) {
        painter.setPen(Qt::black);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r.adjusted(0, 0, -1, -1));
    } else if (frameStyle_ == 2) {
        DrawEdge(painter, r, BDR_RAISEDOUTER, BF_BOTTOMRIGHT);
        DrawEdge(painter, r, BDR_SUNKENOUTER, BF_TOPLEFT);
        DrawEdge(painter, r.adjusted(1, 1, -1, -1), BDR_RAISEDINNER, BF_RECT);
    }
    DrawCaptionBar(painter);
    DrawSizeGrip(painter);
}

void TClipPopupBase::DrawCaptionBar(QPainter& painter)
{
    if (!(options_ & cpoCaptionBar) || margins_.top() <= 0)
        return;
    const int b = borderWidth_;
    const QRect strip(b, b, width() - 2 * b, margins_.top());
    painter.fillRect(strip, ToQColor(tcolor::clBtnFace));
    // One pixel lower than the strip, which leaves a line of button face between the gradient and
    // the contents.
    const QRect bar = strip.adjusted(0, 0, 0, -1);
    QLinearGradient gradient(bar.topLeft(), bar.topRight());
    gradient.setColorAt(0, ToQColor(tcolor::clActiveCaption));
    gradient.setColorAt(1, ToQColor(tcolor::clGradientActiveCaption));
    painter.fillRect(bar, gradient);
    QFont f = font();
    f.setBold(true);
    // The title follows the bar's height: a top margin of 14 gives a bar of 13 and a font of 10
    // pixels.
    f.setPixelSize(std::max(8, bar.height() - 3));
    painter.setFont(f);
    painter.setPen(ToQColor(tcolor::clCaptionText));
    painter.drawText(bar.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(windowTitle(), Qt::ElideRight, bar.width() - 6));
}

void TClipPopupBase::DrawSizeGrip(QPainter& painter)
{
    if (!(options_ & cpoSizeGrip) || margins_.bottom() <= 0)
        return;
    const int b = borderWidth_;
    const QRect strip(b, height() - b - margins_.bottom(), width() - 2 * b, margins_.bottom());
    painter.fillRect(strip, ToQColor(tcolor::clBtnFace));
    const QImage grip = LoadGlyph(FamilyResource(Family(), QStringLiteral("BTNSIZE")));
    if (!grip.isNull()) {
        // Right-aligned at the bottom, 2 pixels inside the border.
        const QRect target(width() - b - 2 - grip.width(), height() - b - 2 - grip.height(), grip.width(),
                           grip.height());
        DrawTransparentBitmap(painter, grip, target, 0xFFFFFF, false);
    }
}

void TClipPopupBase::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.save();
    // Keeps a derived class's PaintClient inside the contents. The clip is lifted before
    // DrawFrame, which paints outside them.
    painter.setClipRect(contentsRect());
    PaintClient(painter);
    painter.restore();
    DrawFrame(painter);
    // Ended explicitly, so that ContentChanged runs with no painter open on this window.
    painter.end();
    ContentChanged();
}

void TClipPopupBase::resizeEvent(QResizeEvent* event)
{
    TPopupWindowBase::resizeEvent(event);
    ContentChanged();
}

void TClipPopupBase::mouseMoveEvent(QMouseEvent* event)
{
    // HitTest also refreshes HitZone, so with mouse tracking on it follows the pointer without a
    // button held.
    switch (HitTest(event->position().toPoint())) {
    case 0:
        setCursor(Qt::SizeFDiagCursor);
        break;
    case 3:
        unsetCursor();
        break;
    default:
        setCursor(Qt::ArrowCursor);
        break;
    }
    TPopupWindowBase::mouseMoveEvent(event);
}

void TClipPopupBase::mousePressEvent(QMouseEvent* event)
{
    const quint8 zone = HitTest(event->position().toPoint());
    if (event->button() == Qt::LeftButton && (zone == 0 || zone == 1)) {
        event->accept();
        const QPoint g = event->globalPosition().toPoint();
        // Returns after the drag has ended, and the pop-up may have been destroyed by then. The
        // event is therefore accepted beforehand and nothing of this object is used afterwards.
        TrackPopup(this, g.x(), g.y(), zone == 0 ? 0 : 1, 1);
        return;
    }
    TPopupWindowBase::mousePressEvent(event);
}

void TClipPopupBase::keyPressEvent(QKeyEvent* event)
{
    if ((options_ & cpoCaptionBar) && (event->modifiers() & Qt::ControlModifier)) {
        QPoint d;
        switch (event->key()) {
        case Qt::Key_Left: d = QPoint(-10, 0); break;
        case Qt::Key_Right: d = QPoint(10, 0); break;
        case Qt::Key_Up: d = QPoint(0, -10); break;
        case Qt::Key_Down: d = QPoint(0, 10); break;
        default: break;
        }
        // Stays null for other keys, which then go to the base class.
        if (!d.isNull()) {
            const QRect g = geometry().translated(d);
            // SetBounds instead of move, so that AnchorRect follows and a later placement starts
            // from the new spot.
            SetBounds(g.x(), g.y(), g.width(), g.height());
            event->accept();
            return;
        }
    }
    TPopupWindowBase::keyPressEvent(event);
}

// ---- Move-and-size loop ----------------------------------------------------------------

namespace {
// One flag per family, Grid at 0 and Form at 1: a running drag blocks a second one in its own
// family but not in the other.
bool g_tracking[2] = {false, false};

// Takes the mouse and key input of the application's widgets while the loop runs. It changes its
// own copy of the rectangle and shows it with the rubber band; the pop-up itself stays put until
// the caller applies the result.
class TTrackFilter : public QObject {
public:
    TTrackFilter(QEventLoop* loop, QRect rect, QPoint start, int mode, int step, QRubberBand* band)
        : loop_(loop), rect_(rect), last_(start), mode_(mode), step_(std::max(1, step)), band_(band)
    {
    }
    bool accepted = false;
    QRect Rect() const { return rect_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt sends input to the native window's object before the widget, and an application
        // filter sees both. Going by widgets alone handles it at one level.
        if (!watched->isWidgetType())
            return false;
        if (done_)   // the loop is ending: swallow what is still queued for it
            return IsInput(event->type());
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                Finish(false);
            return true;
        case QEvent::MouseMove:
            Track(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // A drag begins with the left button already down, so a fresh left press cancels it.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                Finish(false);
            return true;
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::LeftButton) {
                // The release can lie beyond the last move, so its position is counted before the
                // loop ends.
                Track(me->globalPosition().toPoint());
                Finish(true);
            }
            return true;
        }
        case QEvent::Wheel:
            return true;
        default:
            return false;
        }
    }

private:
    static bool IsInput(QEvent::Type t)
    {
        switch (t) {
        case QEvent::KeyPress: case QEvent::KeyRelease: case QEvent::ShortcutOverride: case QEvent::MouseMove:
        case QEvent::MouseButtonPress: case QEvent::MouseButtonDblClick: case QEvent::MouseButtonRelease:
        case QEvent::Wheel:
            return true;
        default:
            return false;
        }
    }
    void Finish(bool accept)
    {
        // quit() just asks the loop to end; until exec returns, further input can arrive, and this
        // flag keeps it from changing the result.
        done_ = true;
        accepted = accept;
        loop_->quit();
    }
    // Mode 1 moves the whole rectangle. Otherwise the width follows the mouse pixel by pixel,
    // while the height changes in whole steps, so that it can fit rows.
    void Track(QPoint pos)
    {

        const QPoint d = pos - last_;
        const QRect old = rect_;
        if (mode_ == 1) {
            rect_.translate(d);
            last_ = pos;
        } else {
            rect_.setRight(rect_.right() + d.x());
            last_.setX(pos.x());
            collected_ += d.y();
            last_.setY(pos.y());
            // Half a step is enough to change the height. With step 20, a travel of 9 is kept for
            // later, 10 would divide to 0 and is raised to one step of 20, and 47 gives 40; upward
            // travel works alike with a minus.
            if (2 * std::abs(collected_) >= step_) {
                int move = collected_ / step_ * step_;
                if (move == 0)
                    move = collected_ > 0 ? step_ : -step_;
                rect_.setBottom(rect_.bottom() + move);
                collected_ = 0;
                // The cursor is put on the new lower edge, and last_ takes the same y, so the move
                // event this causes counts as no vertical travel.
                last_.setY(rect_.bottom());
                QCursor::setPos(pos.x(), rect_.bottom());
            }
        }
        // Dragging past the left or top edge gives a negative size, which normalized() turns into
        // a proper rectangle for the band.
        if (rect_ != old && band_)
            band_->setGeometry(rect_.normalized());
    }

    QEventLoop* loop_;
    QRect rect_;
    QPoint last_;
    int mode_;
    // At least 1, because Track divides by it.
    int step_;
    // Vertical travel that has not yet made up a step.
    int collected_ = 0;
    bool done_ = false;
    QRubberBand* band_;
};

// Ends the loop in every case: grab released, frame removed, flag cleared.
struct TTrackEnd {
    // The pop-up can be deleted while the loop runs, so it is held by a QPointer and tested before
    // its grabs are released.
    QPointer<QWidget> popup;
    TTrackFilter* filter;
    QRubberBand* band;
    bool* flag;
    ~TTrackEnd()
    {
        qApp->removeEventFilter(filter);
        if (popup) {
            // Another widget may have taken the grab in the meantime; that one is left alone.
            if (QWidget::mouseGrabber() == popup)
                popup->releaseMouse();
            if (QWidget::keyboardGrabber() == popup)
                popup->releaseKeyboard();
        }
        band->hide();
        *flag = false;
    }
};
}

bool PopupTracking(TEditFamily family)
{
    return g_tracking[family == TEditFamily::Grid ? 0 : 1];
}

void FlushPaintMessages()
{
    ProcessPaintMessages();
}

// Blocks in its own event loop until the drag is accepted or cancelled. After a cancelled drag the
// result has been written as well, so a caller must go by the returned value.
bool TrackPopupRect(QWidget* popup, TEditFamily family, int x, int y, int mode, int step, QRect& result)
{
    if (!popup)
        return false;
    bool& flag = g_tracking[family == TEditFamily::Grid ? 0 : 1];
    if (flag)
        return false;
    FlushPaintMessages();
    QPointer<QWidget> guard(popup);
    QEventLoop loop;
    QRubberBand band(QRubberBand::Rectangle);
    band.setGeometry(popup->geometry());
    band.show();
    TTrackFilter filter(&loop, popup->geometry(), QPoint(x, y), mode, step, &band);
    bool accepted = false;
    {
        // Declared after the filter and the band, so its destructor runs while both still exist,
        // also when an exception leaves the loop.
        TTrackEnd end{guard, &filter, &band, &flag};
        flag = true;
        popup->grabMouse();
        popup->grabKeyboard();
        qApp->installEventFilter(&filter);
        // The pop-up holds the grabs, so its end has to end the loop too, as does the
        // application's quitting.
        const auto c1 = QObject::connect(popup, &QObject::destroyed, &loop, &QEventLoop::quit);
        const auto c2 = QObject::connect(qApp, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
        loop.exec();
        QObject::disconnect(c1);
        QObject::disconnect(c2);
        accepted = filter.accepted && guard;
        result = filter.Rect().normalized();
    }
    return accepted;
}

bool TrackPopup(TPopupWindowBase* popup, int x, int y, int mode, int step)
{
    if (!popup)
        return false;
    QPointer<TPopupWindowBase> guard(popup);
    QRect result;
    // The loop can outlast the pop-up, hence the guard before the pointer is used again.
    if (!TrackPopupRect(popup, popup->Family(), x, y, mode, step, result) || !guard)
        return false;
    // Code 0 makes the anchor a plain screen position, so a later placement does not pull the
    // pop-up back to its owner. It comes before SetBounds, because on a visible pop-up it places
    // at once by the old anchor.
    popup->SetPopupAlign(0);
    popup->SetBounds(result.x(), result.y(), result.width(), result.height());
    if (popup->Family() == TEditFamily::Form)
        popup->update();
    return true;
}

// ---- Closing on an outside press ----------------------------------------------------

TPopupCancelFilter::TPopupCancelFilter(TDCCustomChoiceEdit* edit) : QObject(edit), edit_(edit) {}

bool TPopupCancelFilter::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick) ||
        !watched->isWidgetType() || !edit_->IsDroppedDown())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    // A press in the edit, in one of its children or in its pop-up leaves the drop-down open.
    if (w == edit_ || edit_->isAncestorOf(w) || edit_->IsFocusInPopup(w))
        return false;
    // The edit may first take the pop-up's value as if it were left; CloseUp follows just when
    // that answers false.
    if (!edit_->AcceptPopupOnLeave())
        edit_->CloseUp(0, true);
    // The press goes on to its target, so the click that closes the pop-up also takes effect where
    // it lands.
    return false;
}
