// The pop-up windows and lists of both edit families and where they go.
#pragma once
#include <QCoreApplication>
#include <QListView>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/colors.h"

class TI_EditButtons;
class TPopupListModel;

// The two twin families of the edit controls: the grid family ("I_" pictures)
// and the form family ("DC_" pictures).
enum class TEditFamily { Grid, Form };
QString FamilyResource(TEditFamily family, const QString& name);

// ---- Placement ---------------------------------------------------------------

// Where a pop-up goes, as a pure function of its position code (0 the anchor
// as given, 1 below left-aligned, 2 below right-aligned, 3 a point in the
// owner's client coordinates, 4 right of the owner). Rectangles are in screen
// coordinates; `desktop` is the union of the screens, `primary` the primary
// screen. Returns the placement flags (1 moved above, 2 moved left) or -1 for
// code 0 and without owner.
struct TPopupGeometry {
    int Code = 0;
    QRect Anchor;            // its size is the pop-up's size
    bool HasOwner = false;
    QRect OwnerClient;
    QRect OwnerOuter;
    QRect Desktop;
    QRect Primary;
    bool Clamp = true;
    TEditFamily Family = TEditFamily::Form;
};
int CalcPopupPosition(const TPopupGeometry& geometry, QPoint& pos);
// Places `window` (a top-level widget) at its owner, shows it without
// activation and raises it. Returns the flags or -1.
int PlacePopup(QWidget* window, int code, const QRect& anchorRect, QWidget* owner, bool clamp,
               TEditFamily family = TEditFamily::Form);
// The union of all screens, as KeepOnDesktop sees it.
QRect DesktopRect();
// The widget belongs to a pop-up window or pop-up list.
bool IsPopupWidget(const QWidget* widget);
// An activation change of `receiver` that a pop-up caused: a platform that
// activated a pop-up anyway and the activation going back to its form.
bool PopupActivationChange(const QWidget* receiver);
// Starts noting right-button presses anywhere in the application (once).
void WatchRightClicks();
// A right-button press was noted since the last call, with no other button
// pressed or key typed after it, and the button is no longer held (the grid
// family then ignores pop-up requests). Clears the note.
bool RightClickSinceLastAsked();

// Where a pop-up goes: the owner it is placed at, the anchor rectangle (its
// size is the pop-up's size; its position in screen coordinates, or in the
// owner's client coordinates for code 3) and the position code.
struct TPopupAnchor {
    QPointer<QWidget> Owner;
    QRect AnchorRect;
    quint8 PopupAlign = 0;
    bool ClampToDesktop = true;
    bool Shown = false;
};

// ---- Pop-up window -------------------------------------------------------------

// A top-most window that never takes the activation or the focus. Owned by
// its owner (deleted with it), hidden at creation.
class TPopupWindowBase : public QWidget, public TPopupAnchor {
    Q_OBJECT
public:
    TPopupWindowBase(QWidget* owner, TEditFamily family);
    ~TPopupWindowBase() override;

    TEditFamily Family() const { return family_; }
    int PlacementFlags = 0;

    virtual void Placed(int flags);
    virtual void Popup();
    virtual void CloseUp();
    // Bounds in screen coordinates; they become the anchor rectangle.
    void SetBounds(int left, int top, int width, int height);
    void SetPopupAlign(int code);

protected:
    // Re-shows the pop-up at the anchor when it is shown.
    void SetPopupRectImpl(int left, int top, int width, int height);
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    TEditFamily family_;
    bool placing_ = false;
};

class TI_PopupWindow : public TPopupWindowBase {
    Q_OBJECT
public:
    explicit TI_PopupWindow(QWidget* owner) : TPopupWindowBase(owner, TEditFamily::Grid) {}
    void SetPopupRect(int left, int top, int width, int height) { SetPopupRectImpl(left, top, width, height); }
};

class TDCPopupWindow : public TPopupWindowBase {
    Q_OBJECT
public:
    explicit TDCPopupWindow(QWidget* owner) : TPopupWindowBase(owner, TEditFamily::Form) {}
};

// ---- Pop-up list ---------------------------------------------------------------

enum : int { odSelected = 1, odFocused = 2 };

// An owner-drawn list of variable row heights in a pop-up window, without
// focus; the selection follows the mouse.
class TPopupListBase : public QListView, public TPopupAnchor {
    Q_OBJECT
public:
    TPopupListBase(QWidget* owner, TEditFamily family);
    ~TPopupListBase() override;

    TEditFamily Family() const { return family_; }
    int RowCount = 8;

    const QStringList& Items() const;
    void SetItems(const QStringList& items);
    int Count() const;
    int ItemIndex() const;
    void SetItemIndex(int index);
    int TopIndex() const;
    void SetTopIndex(int index);
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int height);
    quint8 FrameStyle() const { return frameStyle_; }
    void SetFrameStyle(quint8 style);
    int BorderWidth() const { return frameStyle_; }
    // The rectangle of an item in viewport coordinates.
    QRect ItemRect(int index) const;
    int ItemAtPos(QPoint viewportPos) const;

    void AdjustHeight(int extra);
    virtual void Popup();
    virtual void CloseUp();
    void SetPopupAlign(int code);
    void SetBounds(int left, int top, int width, int height);

    // Draws one item; `state` holds odSelected for the selected item.
    virtual void DrawItem(QPainter& painter, int index, const QRect& rect, int state);
    // Replace the drawing and the row height of an item.
    std::function<void(TPopupListBase* sender, QPainter& painter, int index, const QRect& rect, int state)> OnDrawItem;
    std::function<void(TPopupListBase* sender, int index, int& height)> OnMeasureItem;
    // A left release over an item.
    std::function<void(TPopupListBase* sender, int index)> OnItemClick;

    // Paints an item as the list does (selection colours, then DrawItem).
    void PaintItem(QPainter& painter, int index, const QRect& rect, bool selected);

protected:
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void UpdateItemHeight();
    TEditFamily family_;
    TPopupListModel* model_;
    int itemHeight_ = 16;
    quint8 frameStyle_ = 0;
};

class TI_PopupListBox : public TPopupListBase {
    Q_OBJECT
public:
    explicit TI_PopupListBox(QWidget* owner) : TPopupListBase(owner, TEditFamily::Grid) {}
};

class TDCPopupListBox : public TPopupListBase {
    Q_OBJECT
public:
    explicit TDCPopupListBox(QWidget* owner) : TPopupListBase(owner, TEditFamily::Form) {}
};

// ---- Clip pop-up -----------------------------------------------------------------

enum : quint8 { cpoCaptionBar = 1, cpoSizeGrip = 2 };

// A pop-up window with drawn buttons, a frame, an optional caption bar by
// which the user moves it and an optional size grip. Frame and margins are
// reserved as contents margins and painted by the pop-up.
class TClipPopupBase : public TPopupWindowBase {
    Q_OBJECT
public:
    TClipPopupBase(QWidget* owner, TEditFamily family);
    ~TClipPopupBase() override;

    TI_EditButtons* Buttons() const { return buttons_.get(); }
    quint8 FrameStyle() const { return frameStyle_; }
    void SetFrameStyle(quint8 style);
    int BorderWidth() const { return borderWidth_; }
    quint8 Options() const { return options_; }
    void SetOptions(quint8 flags);
    // Non-client widths: top 14 with the caption bar, bottom 17 with the grip (frame style 2).
    QMargins Margins() const { return margins_; }
    // Result of the last hit test: 0 grip corner, 1 caption bar, 2 frame,
    // 3 client area, 4 a button, 5 grip strip.
    quint8 HitZone = 3;
    quint8 HitTest(QPoint pos);

    void Popup() override;
    void CloseUp() override;

    virtual void DrawFrame(QPainter& painter);
    virtual void DrawCaptionBar(QPainter& painter);
    virtual void DrawSizeGrip(QPainter& painter);
    virtual void UpdateMargins();
    virtual void ContentChanged() {}

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Paints the client area (inside frame and margins).
    virtual void PaintClient(QPainter&) {}

private:
    std::unique_ptr<TI_EditButtons> buttons_;
    quint8 frameStyle_ = 0;
    int borderWidth_ = 0;
    quint8 options_ = 0;
    QMargins margins_;
};

class TI_ClipPopup : public TClipPopupBase {
    Q_OBJECT
public:
    explicit TI_ClipPopup(QWidget* owner) : TClipPopupBase(owner, TEditFamily::Grid) {}
    void SetPopupRect(int left, int top, int width, int height) { SetPopupRectImpl(left, top, width, height); }
};

class TDCClipPopup : public TClipPopupBase {
    Q_OBJECT
public:
    explicit TDCClipPopup(QWidget* owner) : TClipPopupBase(owner, TEditFamily::Form) {}
};

// ---- Move-and-size loop --------------------------------------------------------------

// Tracks the pop-up's rectangle with the mouse grabbed until the left button
// is released (accept: position code 0, the rectangle becomes the bounds) or
// Esc or a left press cancels. Mode 0 sizes (height in whole Steps), 1 moves.
// (x, y) is the pointer's screen position at the start. Returns whether accepted.
bool TrackPopup(TPopupWindowBase* popup, int x, int y, int mode, int step);
// The same loop for any top-level pop-up; `result` is the tracked rectangle.
bool TrackPopupRect(QWidget* popup, TEditFamily family, int x, int y, int mode, int step, QRect& result);
// True while TrackPopup runs for a pop-up of the family.
bool PopupTracking(TEditFamily family);
// Delivers waiting paint requests.
void FlushPaintMessages();

// Closes the open pop-up of a choice edit when the mouse goes down outside
// the edit and the pop-up (IsFocusInPopup), also where the focus stays.
class TDCCustomChoiceEdit;
class TPopupCancelFilter : public QObject {
public:
    explicit TPopupCancelFilter(TDCCustomChoiceEdit* edit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TDCCustomChoiceEdit* edit_;
};

// The application event filter an edit keeps while its pop-up is open.
template <class Filter, class Owner>
void InstallPopupFilter(Filter*& slot, Owner* owner)
{
    if (!slot) {
        slot = new Filter(owner);
        QCoreApplication::instance()->installEventFilter(slot);
    }
}
template <class Filter>
void RemovePopupFilter(Filter*& slot)
{
    if (slot) {
        QCoreApplication::instance()->removeEventFilter(slot);
        slot->deleteLater();
        slot = nullptr;
    }
}
