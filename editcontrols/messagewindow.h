// The balloon pop-up of both edit families: tagged text, icon, buttons, shapes.
#pragma once
#include <QImage>
#include <QMargins>
#include <QRegion>
#include <QString>

#include "editcontrols/popupwindow.h"

class QTimer;

// The balloon: a pop-up window that sizes itself to its tagged text, shows an
// error icon or an own glyph and drawn buttons, takes one of three shapes
// (0 rectangle, 1 rounded, 2 rounded with a pointer toward its anchor), lets
// the mouse pass through when it has no buttons and can hide itself after a
// delay (asking its owner when that is a TErrorHintTarget).
class TMessageWindowBase : public TPopupWindowBase {
    Q_OBJECT
public:
    TMessageWindowBase(QWidget* owner, TEditFamily family);
    ~TMessageWindowBase() override;

    const QString& Text() const { return text_; }
    void SetText(const QString& text);
    // 0 plain, 1 error (error icon), 2 own glyph.
    int MessageKind() const { return kind_; }
    void SetMessageKind(int kind);
    const QImage& Glyph() const { return glyph_; }
    void SetGlyph(const QImage& glyph);
    bool ShowGlyph() const { return showGlyph_; }
    void SetShowGlyph(bool show);
    bool AutoHide() const { return autoHide_; }
    void SetAutoHide(bool value) { autoHide_ = value; }
    int HideDelay() const { return hideDelay_; }
    void SetHideDelay(int ms) { hideDelay_ = ms; }
    int Shape() const { return shape_; }
    void SetShape(int shape);
    TColor Color() const { return color_; }
    TI_EditButtons* Buttons() const { return buttons_.get(); }
    bool HideTimerActive() const;

    QMargins TextMargins{4, 2, 2, 2};
    int CornerRadius = 7;
    int PointerHeight = 8;
    int GlyphGap = 6;

    void Popup() override;
    void CloseUp() override;
    void Placed(int flags) override;
    // Measures the text and sizes the window.
    void Layout();
    // The window's shape for its size and placement flags.
    QRegion ShapeRegion() const;
    // Paints the whole balloon into the work image and answers it.
    const QImage& PaintBalloon();
    // The font the text is drawn in.
    QFont TextFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void StartHideTimer(int delay);
    void HideTimerEnded();
    void ApplyRegion();
    void UpdateInputTransparency();

    QString text_;
    QString shown_;   // the text with the line breaks of a long one
    int kind_ = 0;
    QImage glyph_;
    bool showGlyph_ = true;
    bool autoHide_ = false;
    int hideDelay_ = 2000;
    int shape_ = 0;
    TColor color_ = 0xEFFFFF;
    std::unique_ptr<TI_EditButtons> buttons_;
    QTimer* timer_;
    QImage work_;
};

class TI_MessageWindow : public TMessageWindowBase {
    Q_OBJECT
public:
    explicit TI_MessageWindow(QWidget* owner) : TMessageWindowBase(owner, TEditFamily::Grid) {}
    void SetPopupRect(int left, int top, int width, int height) { SetPopupRectImpl(left, top, width, height); }
};

class TDCMessageWindow : public TMessageWindowBase {
    Q_OBJECT
public:
    explicit TDCMessageWindow(QWidget* owner) : TMessageWindowBase(owner, TEditFamily::Form) {}
};
