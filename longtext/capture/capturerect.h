// Capturing a rectangle of the frozen desktop, dragged with a moving dashed outline.
#pragma once
#include <QImage>
#include <QRect>
#include <QVector>

#include "uikit/formbase.h"

class QTimer;

// The frozen desktop on a borderless form over the whole virtual desktop: the
// user drags a rectangle (drawn as a moving dashed outline) from upper left to
// lower right; its pixels become the result. Esc gives up.
class TCaptureRectForm : public TForm {
    Q_OBJECT
public:
    explicit TCaptureRectForm(QWidget* parent = nullptr);
    ~TCaptureRectForm() override;

    const QImage& DesktopPicture() const { return desktopPicture_; }
    // The virtual desktop the form covers (logical pixels).
    QRect Desktop() const { return desktop_; }
    const QImage& ResultPicture() const { return resultPicture_; }
    // The last released drag in client coordinates, and where it stood on the screen.
    QRect DragRect() const { return dragRect_; }
    QRect ScreenRect() const { return dragRect_.translated(desktop_.topLeft()); }
    int StartX() const { return startX_; }
    int StartY() const { return startY_; }
    int EndX() const { return endX_; }
    int EndY() const { return endY_; }
    QTimer* Timer1() const { return timer1_; }

    // Timer step: the dash phase moves on (128, 32, 8, 2, 128, ...) and the outline is drawn.
    void Timer1Timer();
    // The outline of start to end in the current dash phase, drawn at once.
    void DrawOutline();
    // Repaints the frame band of the outline from the desktop picture.
    void EraseOutline();
    // Whether the outline shows, and its pixel colours in the order of the walk
    // (top edge left to right, right edge down, bottom edge back, left edge up).
    bool OutlineShown() const { return outlineShown_; }
    const QVector<QRgb>& OutlineColors() const { return outlineColors_; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    QRect OutlineRect() const;

    QImage desktopPicture_;
    qreal ratio_ = 1.0;
    QRect desktop_;
    QRect dragRect_;
    int startX_ = 0, startY_ = 0, endX_ = 0, endY_ = 0;
    QImage resultPicture_;
    QTimer* timer1_ = nullptr;

    bool outlineShown_ = false;
    QRect outlineRect_;
    QVector<QRgb> outlineColors_;
    QImage edges_[4];   // top, right, bottom, left
};

// The dash state shared by the unit: phase and mask (8 bits each) and the
// count of outline pixels drawn so far.
quint8 DashPhase();
qint64 DashPixelCount();

// The capture form being shown, none otherwise.
TCaptureRectForm* ShownCaptureForm();

// Freezes the desktop, lets the user drag a rectangle and answers its picture
// (null when nothing was taken). With minimizeProgram the program's windows
// are minimised for the time (and restored also after an error); delayMs is
// waited before the grab and after the drag. With toClipboard the picture
// also goes to the clipboard. Where the platform gives no screen picture the
// user is told so.
QImage CaptureScreenRect(bool minimizeProgram, bool toClipboard, int delayMs);

// The message shown when the screen cannot be read.
QString CaptureNotPossibleText();
