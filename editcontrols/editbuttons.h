// Buttons drawn into a host widget rather than being windows, and their collection.
#pragma once
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "platform/colors.h"

class QPainter;
class TImageList;
class TI_EditButtons;
class TEditButtonLayer;
class TEditButtonHook;

// A button that is not a window: it is drawn into a host widget (on a
// transparent layer above the host's own painting) and follows the host's
// mouse through its collection or through calls of MouseEvent by the host.
class TI_EditButton {
public:
    explicit TI_EditButton(QWidget* host);
    virtual ~TI_EditButton();
    TI_EditButton(const TI_EditButton&) = delete;
    TI_EditButton& operator=(const TI_EditButton&) = delete;

    // Free fields.
    QString Name = QStringLiteral("Button");
    quint8 Kind = 0;             // 0 push button, 1 drop-down button (stays down until clicked again)
    bool Pressed = false;        // the left button went down on this button
    TColor Color = 0;            // face colour
    TColor FontColor = tcolor::clBtnText;
    quint8 DisabledStyle = 1;    // 0 embossed, 1 greyed, 2 unchanged, 3 faded
    bool ShowCaption = true;
    bool TaggedCaption = true;   // caption drawn by the tagged-text renderer
    bool Gradient = false;
    bool Buffered = true;
    bool WindowCoordinates = false;
    quint8 Anchoring = 0;        // 0-10, see TI_EditButtons
    int Tag = 0;
    QString InfoText;
    QString HintText;
    int Index = 0;
    std::function<void(TI_EditButton* sender)> OnClick;
    std::function<void(TI_EditButton* sender, int leaving)> OnMouseEnterLeave;
    std::function<void(TI_EditButton* sender, int x, int y, bool& inside)> OnHitTest;

    // Fields with writers.
    int Left() const { return left_; }
    int Top() const { return top_; }
    // The saved width while hidden.
    int Width() const { return visible_ ? width_ : savedWidth_; }
    // The width the layout uses: 0 while hidden.
    int LayoutWidth() const { return width_; }
    int Height() const { return height_; }
    int SavedWidth() const { return savedWidth_; }
    QRect BoundsRect() const { return QRect(left_, top_, width_, height_); }
    void SetBounds(int left, int top, int width, int height);
    void SetLeft(int v) { SetBounds(v, top_, Width(), height_); }
    void SetTop(int v) { SetBounds(left_, v, Width(), height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, Width(), v); }

    quint8 Style() const { return style_; }
    void SetStyle(quint8 style) { style_ = style; }
    quint8 State() const { return state_; }
    void SetState(quint8 state) { state_ = state; }
    quint8 Layout() const { return layout_; }
    void SetLayout(quint8 layout) { layout_ = layout; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    const QImage& Glyph() const { return glyph_; }
    void SetGlyph(const QImage& glyph);
    const TImageList* Images() const { return images_; }
    void SetImages(const TImageList* images);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int index);
    const QString& Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    QSize CaptionSize() const { return captionSize_; }
    const QFont& Font() const { return font_; }
    void SetFont(const QFont& font);
    bool AlwaysFramed() const { return alwaysFramed_; }
    void SetAlwaysFramed(bool framed);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool transparent);

    QWidget* Host() const { return host_.data(); }
    TI_EditButtons* Buttons() const { return buttons_; }

    int GlyphWidth() const;
    int GlyphHeight() const;
    // Visible, enabled and the point inside; OnHitTest may change the answer.
    bool HitTest(int x, int y);
    // The state machine; x, y in the button's coordinate system. Returns whether it repainted.
    bool MouseEvent(int x, int y, bool isMove, bool mouseDown);
    // Hot when the cursor is over the button, else up; Pressed cleared; repaint.
    void ResetState();
    void Click();
    // Repaints the button now.
    void Invalidate();
    // Asks for a repaint of the button's area (within `region` when given).
    virtual void Paint(const QRegion& region = QRegion());

    // Glyph and caption rectangles for a button of the given size.
    void CalcLayout(QSize size, QRect& glyphRect, QRect& captionRect) const;

    // Virtual operations.
    virtual bool ClickWithoutPress() const { return false; }
    virtual void MeasureCaption(QSize& size);
    virtual void DrawCaptionBackground(QPainter&, const QRect&) {}
    virtual void DrawButton(QPainter& painter, const QRect& rect);
    virtual void DrawFrame(QPainter& painter, const QRect& rect);
    virtual void GetGlyphOffset(QPoint& offset) const;
    virtual void GetCaptionOffset(QPoint& offset) const;

    // Draws the button at its place; called by the layer while the host paints.
    void PaintTo(QPainter& painter);

private:
    friend class TI_EditButtons;
    void Repaint();
    QImage GlyphPicture() const;

    QPointer<QWidget> host_;
    QPointer<TEditButtonLayer> layer_;
    TI_EditButtons* buttons_ = nullptr;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0, savedWidth_ = 0;
    quint8 style_ = 0, state_ = 0, layout_ = 2;
    bool enabled_ = true, visible_ = true, alwaysFramed_ = false, transparent_ = false;
    QImage glyph_;
    const TImageList* images_ = nullptr;
    int imageIndex_ = -1;
    QString caption_;
    QSize captionSize_;
    QFont font_;
};

// The buttons of one host: mouse tracking, hit tests, anchoring on host
// resizes and look-ups by name and accelerator. Owns its buttons.
//
// Anchoring on a host size change by (dx, dy): 0 none, 1 Left+dx, 2 Top+dy,
// 3 Left+dx and Top+dy, 4 Width+dx, 5 Top+dy and Width+dx, 6 Height+dy,
// 7 Left+dx and Height+dy, 8 Width+dx and Height+dy, 9 Left+dx div 2,
// 10 Left+dx and Top+dy div 2.
//
// Clicks run inside the host's mouse handling: a click handler that closes
// the host deletes it with deleteLater(), never directly.
class TI_EditButtons {
public:
    explicit TI_EditButtons(QWidget* host);
    virtual ~TI_EditButtons();
    TI_EditButtons(const TI_EditButtons&) = delete;
    TI_EditButtons& operator=(const TI_EditButtons&) = delete;

    QWidget* Host() const { return host_.data(); }
    bool MouseDown = false;
    TI_EditButton* HotButton = nullptr;
    quint8 DefaultAnchoring = 0;
    bool DefaultWindowCoordinates = true;
    const TImageList* Images = nullptr;
    bool PaintActive = true;
    // A region in host coordinates to which button painting is clipped.
    std::function<void(TI_EditButtons* sender, QRegion& region, bool& clip)> OnGetClipRegion;

    TColor DefaultColor() const { return defaultColor_; }
    void SetDefaultColor(TColor color);

    // Creates, appends and names a button ("Button" + index).
    template <class T = TI_EditButton>
    T* Add()
    {
        auto* button = new T(host_.data());
        Adopt(button);
        return button;
    }
    void Clear();
    int Count() const { return int(items_.size()); }
    TI_EditButton* Items(int index) const;
    TI_EditButton* FindByName(const QString& name) const;
    bool FindAccelerator(QChar ch, TI_EditButton*& button) const;

    // The first button hit at a screen point.
    bool HitTest(QPoint screenPos, TI_EditButton*& button);
    // Mouse dispatch at a screen point; true when the last button changed its
    // look and a button lies under the cursor.
    bool Dispatch(QPoint screenPos, bool isMove);
    void ResetAll();
    void PaintAll(const QRegion& region = QRegion());
    void InvalidateAll() { PaintAll(); }
    // `region` less the visible, non-transparent buttons.
    void ExcludeButtons(QRegion& region) const;
    QRect BoundsRect() const;

    // Follows the host's mouse and size while hooked (done by the constructor).
    void Hook();
    void Unhook();
    bool Hooked() const { return !hook_.isNull(); }

    // The button's point for a screen point.
    QPoint ToButtonCoordinates(const TI_EditButton* button, QPoint screenPos) const;
    // Moves the buttons after a host size change.
    void ApplyAnchoring(int dx, int dy);
    // Host events seen by the hook; returns true when the event was handled.
    bool HostEvent(QEvent* event);

private:
    void Adopt(TI_EditButton* button);

    QPointer<QWidget> host_;
    QPointer<TEditButtonHook> hook_;
    std::vector<std::unique_ptr<TI_EditButton>> items_;
    TColor defaultColor_ = tcolor::clBtnFace;
    bool previousTracking_ = false;
};

// Sets the global short date format to day, month and four-digit year joined
// by the current date separator (done once when the program starts).
void UseFourDigitShortDateFormat();
