// Capturing a rectangle of the frozen desktop, dragged with a moving dashed outline.
#include "longtext/capture/capturerect.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/messagebox.h"
#include "longtext/capture/grabsource.h"
#include "platform/seams.h"

namespace {

// Lets the user drag a rectangle on a frozen picture of the desktop and returns the pixels inside
// it. CaptureScreenRect sets the order: minimise the program, wait, build the form, whose
// constructor grabs the desktop, and run it modally. The mouse handlers keep the start and end
// points, while a timer redraws the dashed outline between them. A valid release cuts the result
// out of the frozen picture and closes the form. The dash state and the pointer to the shown form
// are shared by the whole unit, and each new form resets the phase and the pixel count, so this is
// meant for one form at a time.
constexpr QRgb kPenColor = 0xFFFF0000;     // red
constexpr QRgb kBrushColor = 0xFFFFFFFF;   // white

quint8 g_dashPhase = 128;
quint8 g_dashMask = 0;
qint64 g_pixelCount = 0;
TCaptureRectForm* g_shownForm = nullptr;

// The next dash pixel: the mask moves one bit left (0 becomes 1); the top three bits are red.
inline QRgb NextDash()
{
    // The cast drops the bit shifted out of the 8 bits, so 128 becomes 0 and restarts at 1.
    // Starting from 128 the masks are 1, 2, 4, 8, 16 (white) and 32, 64, 128 (red): five white
    // pixels, then three red ones.
    g_dashMask = quint8(g_dashMask << 1);
    if (g_dashMask == 0)
        g_dashMask = 1;
    ++g_pixelCount;
    return g_dashMask >= 32 ? kPenColor : kBrushColor;
}

// The frame band of a rectangle: one pixel either side of its edge.
QRegion Band(const QRect& r)
{
    // For 10 by 10 this is 12 by 12 less 8 by 8. Below three pixels in width or height the inner
    // part is empty and the whole outer rectangle remains.
    return QRegion(r.adjusted(-1, -1, 1, 1)) - QRegion(r.adjusted(1, 1, -1, -1));
}

// The program's visible windows, minimised while it lives and restored when it goes.
class TMinimizedProgram {
public:
    explicit TMinimizedProgram(bool active)
    {
        if (!active)
            return;
        // Remembered first, as minimising takes the activation away.
        active_ = QApplication::activeWindow();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || w->isMinimized())
                continue;
            const Qt::WindowType type = w->windowType();
            if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop)
                continue;
            // Collected completely before any state changes. Windows already minimised were
            // skipped and so stay minimised afterwards. QPointer notices a window that is deleted
            // in the meantime.
            windows_.emplace_back(QPointer<QWidget>(w), w->windowState());
        }
        for (auto& [w, state] : windows_)
            w->setWindowState((state & ~Qt::WindowActive) | Qt::WindowMinimized);
        QApplication::processEvents();
    }
    ~TMinimizedProgram()
    {
        for (auto& [w, state] : windows_)
            if (w)
                w->setWindowState(state & ~Qt::WindowActive);
        if (active_)
            active_->activateWindow();
        if (!windows_.empty())
            QApplication::processEvents();
    }
    // A copy would restore the windows a second time.
    TMinimizedProgram(const TMinimizedProgram&) = delete;
    TMinimizedProgram& operator=(const TMinimizedProgram&) = delete;

private:
    std::vector<std::pair<QPointer<QWidget>, Qt::WindowStates>> windows_;
    QPointer<QWidget> active_;
};

void Wait(int ms)
{
    // Handles pending events such as state changes and repaints before the thread sleeps, because
    // nothing is handled during the sleep; the second call takes what arrived meanwhile.
    QApplication::processEvents();
    if (ms > 0)
        SleepMs(ms);
    QApplication::processEvents();
}

} // namespace

quint8 DashPhase() { return g_dashPhase; }
qint64 DashPixelCount() { return g_pixelCount; }
TCaptureRectForm* ShownCaptureForm() { return g_shownForm; }

QString CaptureNotPossibleText()
{
    return QStringLiteral("<b>Ein Bildschirmfoto ist hier nicht möglich.</b><br>"
                          "Die Arbeitsumgebung gibt den Bildschirminhalt nicht frei.");
}

// ---- TCaptureRectForm ----

TCaptureRectForm::TCaptureRectForm(QWidget* parent) : TForm(parent)
{
    SetName(QStringLiteral("CaptureRectForm"));
    SetSetupKind(TFormSetupKind::None);
    SetBorderStyle(bsNone);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setCursor(Qt::CrossCursor);
    // paintEvent covers each requested pixel itself, so Qt need not clear the background first,
    // which would flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);

    // Grabbed while the form is still hidden, so that it does not appear in its own picture.
    TDesktopPicture desktop = GrabDesktop();
    desktopPicture_ = std::move(desktop.Picture);
    ratio_ = desktop.Ratio;
    desktop_ = desktop.Desktop;
    if (!desktop_.isEmpty())
        setGeometry(desktop_);

    g_dashPhase = 128;
    g_pixelCount = 0;
    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer1_->setInterval(100);
    connect(timer1_, &QTimer::timeout, this, &TCaptureRectForm::Timer1Timer);
    // Runs before the form is shown too; DrawOutline then only prepares its data, since it
    // repaints only when visible.
    timer1_->start();
}

TCaptureRectForm::~TCaptureRectForm()
{
    if (g_shownForm == this)
        g_shownForm = nullptr;
}

QRect TCaptureRectForm::OutlineRect() const
{
    // Both corner points belong to the outline: from (10,10) to (14,12) it is 5 by 3. A drag to
    // the left or upwards is turned round so that it can be drawn.
    return QRect(QPoint(startX_, startY_), QPoint(endX_, endY_)).normalized();
}

void TCaptureRectForm::Timer1Timer()
{
    // Moves the single bit two places down, which shifts the pattern two pixels along the walk:
    // red sits at pixels 5 to 7 for phase 128 and at 7 to 9 for phase 32. After 2 the division
    // gives 0 and the cycle restarts at 128.
    g_dashPhase = quint8(g_dashPhase / 4);
    if (g_dashPhase == 0)
        g_dashPhase = 128;
    DrawOutline();
}

void TCaptureRectForm::DrawOutline()
{
    const QRect r = OutlineRect();
    const int w = r.width(), h = r.height();
    for (int i = 0; i < 4; ++i) {
        const QSize size = (i % 2 == 0) ? QSize(w, 1) : QSize(1, h);
        // New images only when the size changes, as most timer steps redraw the same rectangle.
        if (edges_[i].size() != size)
            edges_[i] = QImage(size, QImage::Format_RGB32);
    }
    // The corners count once for each edge they belong to: 5 by 3 gives 16 entries.
    outlineColors_.resize(2 * (w + h));
    QRgb* out = outlineColors_.data();
    // Each walk starts from the phase, and the mask then runs on round the corners without a
    // break.
    g_dashMask = g_dashPhase;
    auto* top = reinterpret_cast<QRgb*>(edges_[0].bits());
    auto* bottom = reinterpret_cast<QRgb*>(edges_[2].bits());
    // Steps between rows counted in pixels, as the side images are one pixel wide and h rows high.
    const qsizetype rightStride = edges_[1].bytesPerLine() / 4, leftStride = edges_[3].bytesPerLine() / 4;
    auto* right = reinterpret_cast<QRgb*>(edges_[1].bits());
    auto* left = reinterpret_cast<QRgb*>(edges_[3].bits());
    for (int x = 0; x < w; ++x)
        *out++ = top[x] = NextDash();
    for (int y = 0; y < h; ++y)
        *out++ = right[y * rightStride] = NextDash();
    for (int x = w - 1; x >= 0; --x)
        *out++ = bottom[x] = NextDash();
    for (int y = h - 1; y >= 0; --y)
        *out++ = left[y * leftStride] = NextDash();
    // Set before repaint, which runs paintEvent at once and reads both values.
    outlineRect_ = r;
    outlineShown_ = true;
    if (isVisible())
        repaint(Band(r) & QRegion(r));
}

void TCaptureRectForm::EraseOutline()
{
    const QRect r = outlineShown_ ? outlineRect_ : OutlineRect();
    // Cleared before repaint, or paintEvent would draw the outline again instead of the bare
    // desktop.
    outlineShown_ = false;
    if (isVisible())
        repaint(Band(r));
}

void TCaptureRectForm::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    for (const QRect& rect : e->region()) {
        if (desktopPicture_.isNull()) {
            p.fillRect(rect, Qt::black);
            continue;
        }
        // The form counts in logical pixels, the picture in its own. At ratio 2 the area at
        // (10,10) of 5 by 3 comes from (20,20) of 10 by 6.
        if (ratio_ == 1.0)
            p.drawImage(rect.topLeft(), desktopPicture_, rect);
        else
            p.drawImage(QRectF(rect), desktopPicture_,
                        QRectF(QPointF(rect.topLeft()) * ratio_, QSizeF(rect.size()) * ratio_));
    }
    if (!outlineShown_)
        return;
    const QRect& r = outlineRect_;
    // In the order of the walk, so that each corner shows its later pixel.
    p.drawImage(r.topLeft(), edges_[0]);
    p.drawImage(QPoint(r.right(), r.top()), edges_[1]);
    p.drawImage(QPoint(r.left(), r.bottom()), edges_[2]);
    p.drawImage(r.topLeft(), edges_[3]);
}

void TCaptureRectForm::mousePressEvent(QMouseEvent* e)
{
    EraseOutline();
    const QPoint pos = e->position().toPoint();
    // Start and end coincide until the mouse moves, so the timer meanwhile shows a single pixel
    // here.
    startX_ = endX_ = pos.x();
    startY_ = endY_ = pos.y();
}

void TCaptureRectForm::mouseMoveEvent(QMouseEvent* e)
{
    if (!(e->buttons() & Qt::LeftButton))
        return;
    // Needed before the new end point is drawn: DrawOutline repaints only the new band and would
    // leave the old one standing.
    EraseOutline();
    const QPoint pos = e->position().toPoint();
    endX_ = pos.x();
    endY_ = pos.y();
    DrawOutline();
}

void TCaptureRectForm::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // Here the end point is left out, unlike in the outline: from 10 to 14 is 4 wide, pixels 10 to
    // 13. The value is kept even if the drag is refused below.
    dragRect_ = QRect(startX_, startY_, endX_ - startX_, endY_ - startY_);
    // Only a drag to the lower right with some area counts; otherwise the form stays open for
    // another try.
    if (startX_ >= endX_ || startY_ >= endY_)
        return;
    EraseOutline();
    // The frozen picture holds the same pixels the screen showed, never this form.
    const QRect source = ratio_ == 1.0 ? dragRect_
                                       : QRectF(QPointF(dragRect_.topLeft()) * ratio_,
                                                QSizeF(dragRect_.size()) * ratio_).toAlignedRect();
    // At other ratios the area is rounded outwards: 10 to 14 at 1.25 is 12.5 to 17.5, so columns
    // 12 to 17 are copied.
    resultPicture_ = desktopPicture_.copy(source);
    SetModalResult(mrOk);
}

void TCaptureRectForm::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        SetModalResult(mrCancel);
        return;
    }
    TForm::keyPressEvent(e);
}

void TCaptureRectForm::showEvent(QShowEvent* e)
{
    TForm::showEvent(e);
    // Set once more in case showing the form changed its place; client positions match the picture
    // only if it lies exactly over the desktop.
    if (!desktop_.isEmpty())
        setGeometry(desktop_);
    raise();
    activateWindow();
    setFocus();
}

// ---- CaptureScreenRect ----

QImage CaptureScreenRect(bool minimizeProgram, bool toClipboard, int delayMs)
{
    QImage result;
    bool notPossible = false;
    {
        // Declared before the form, so it goes after it: the windows return once the capture form
        // is gone, on every way out of this block.
        TMinimizedProgram minimized(minimizeProgram);
        Wait(delayMs);
        std::unique_ptr<TCaptureRectForm> form(CreateForm<TCaptureRectForm>());
        // No screen area at all: a null picture and no message.
        if (form->Desktop().isEmpty())
            return result;
        if (form->DesktopPicture().isNull()) {
            notPossible = true;
        } else {
            // Clears the pointer even if ShowModal throws, and before the form is deleted.
            struct Shown {
                explicit Shown(TCaptureRectForm* f) { g_shownForm = f; }
                ~Shown() { g_shownForm = nullptr; }
            } shown(form.get());
            if (form->ShowModal() == mrOk) {
                Wait(delayMs);
                result = form->ResultPicture();
                if (toClipboard && !result.isNull())
                    QApplication::clipboard()->setImage(result);
            }
        }
    }
    // Told only after the block, when the program's windows are back.
    if (notPossible)
        SBShowMessage(CaptureNotPossibleText());
    return result;
}
