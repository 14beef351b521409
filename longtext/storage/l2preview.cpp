// Hover windows that show a long text as a picture, and the panel that opens one.
#include "longtext/storage/l2preview.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QStyleHints>
#include <QTextFrame>
#include <QTimer>

#include "foundation/busycursor.h"
#include "foundation/fileutils.h"
#include "foundation/strutils.h"
#include "longtext/storage/l2body.h"
#include "longtext/storage/l2data.h"
#include "longtext/storage/l2order.h"
#include "uikit/placement.h"

namespace {

// Shows a rendered long text in a small window beside an anchor and keeps control in a local event
// loop until the user dismisses it. A mouse move over the panel starts a timer, whose timeout
// calls ShowLongTextHover, which passes a factory to ShowModalHover; there the window is built,
// rendered, zoomed open, watched, zoomed closed and deleted. The shared hover state links the
// window, which registers itself there, with the event filter, which reads and clears it.
// Rendering goes through virtual hooks: content is loaded first, then drawn, then overlaid,
// because loading also decides whether the overlay appears.
constexpr int kZoomSteps = 10;
constexpr int kZoomStepMs = 5;
const QColor kBandColor(239, 233, 224);

struct HoverState {
    // Set by the hover's constructor and emptied as soon as a dismissal is requested, so it can be
    // null while the window still exists and zooms closed.
    QPointer<TCustomModalHover> open;
    // Cursor position from which moves are measured; (0, 0) means that none has been taken yet,
    // and moves are then ignored.
    QPoint reference;
};
HoverState& State()
{
    static HoverState s;
    return s;
}

QFont Verdana9()
{
    QFont f(QStringLiteral("Verdana"));
    f.setPointSize(9);
    return f;
}

// Dismisses the open hover: a move beyond the drag distance (passed on), a
// left press or release, the wheel or a key (swallowed). Other input to other
// windows is swallowed while the hover is open. A new top-level window moves
// the hover out of sight (the helper's part).
class THelper : public QObject {
public:
    // Installed on the application object, so that input to other widgets passes through here as
    // well. The destructor takes the filter off again, which ties the watching to the helper's
    // scope in ShowModalHover.
    explicit THelper(TCustomModalHover* hover) : hover_(hover) { qApp->installEventFilter(this); }
    ~THelper() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        HoverState& s = State();
        switch (e->type()) {
        case QEvent::MouseMove: {
            if (!s.open || s.reference == QPoint(0, 0))
                return false;
            const QPoint at = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
            const int limit = QGuiApplication::styleHints()->startDragDistance();
            // Each axis is compared on its own. With a limit of 10 and a reference of (100, 100),
            // a move to (110, 110) keeps the hover, and one to (111, 100) dismisses it.
            if (qAbs(at.x() - s.reference.x()) > limit || qAbs(at.y() - s.reference.y()) > limit)
                Dismiss();
            return false;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::Wheel: {
            if (!s.open)
                return false;
            // The wheel is tested first because a wheel event is not a QMouseEvent; the cast must
            // not be reached for it.
            const bool left = e->type() == QEvent::Wheel ||
                              static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton;
            if (left && e->type() != QEvent::MouseButtonDblClick)
                Dismiss();
            return true;
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            if (!s.open)
                return false;
            if (e->type() == QEvent::KeyPress)
                Dismiss();
            return true;
        case QEvent::Show:
            if (s.open && !moved_ && watched != hover_ && watched->isWidgetType() &&
                static_cast<QWidget*>(watched)->isWindow()) {
                // The flag lets this happen once per helper; later windows do not move the hover
                // again.
                moved_ = true;
                hover_->move(-30000, -30000);
            }
            return false;
        default:
            return false;
        }
    }

private:
    void Dismiss()
    {
        HoverState& s = State();
        // The request is queued, so the window closes from the event loop and not inside the
        // filter that is still handling the event. Clearing the state right after it keeps a
        // second event from requesting the close again.
        if (s.open)
            QMetaObject::invokeMethod(s.open.data(), &TCustomModalHover::RequestClose, Qt::QueuedConnection);
        s.open = nullptr;
    }
    QPointer<TCustomModalHover> hover_;
    bool moved_ = false;
};

} // namespace

// ---- the hover window ----

TCustomModalHover::TCustomModalHover(QWidget* owner, int maxSize, const QString& text)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      HoverText(text), MaxSize(maxSize)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    // ShowModalHover still uses the window after the close request and deletes it itself, so
    // closing must not delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);   // the one-pixel frame
    setPalette(pal);
    Image321 = new QLabel(this);
    Image321->setObjectName(QStringLiteral("Image321"));
    Image321->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image321->setAutoFillBackground(true);
    Image321->setPalette(QPalette(Qt::white));
    resize(292, 171);
    State().open = this;
}

TCustomModalHover::~TCustomModalHover()
{
    // The state is cleared only if it still names this window; a hover created later may have
    // taken the place.
    if (State().open == this)
        State().open = nullptr;
}

void TCustomModalHover::Render()
{
    // Rendering starts on a square of the maximum size, and RenderTo may replace the image by a
    // shorter or taller one. This cannot run in the constructor, since RenderTo is pure virtual
    // there.
    QImage bitmap(MaxSize, MaxSize, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::white);
    if (!RenderTo(bitmap, HoverText))
        return;
    picture_ = bitmap;
    Image321->setPixmap(QPixmap::fromImage(bitmap));
    // Two pixels are added for the frame, one on each side. A picture of 500 by 120 gives a window
    // of 502 by 122 with the label at (1, 1), so the black background shows as the border.
    const int w = qMax(200, bitmap.width() + 2);
    const int h = bitmap.height() + 2;
    resize(w, h);
    Image321->setGeometry(1, 1, w - 2, h - 2);
}

void TCustomModalHover::RequestClose()
{
    close();
}

void TCustomModalHover::closeEvent(QCloseEvent* e)
{
    // Until CanCloseNow is set, closing only leaves a request that the loop in ShowModalHover
    // picks up; the window stays visible so that it can still zoom closed.
    CloseRequested = true;
    if (CanCloseNow)
        e->accept();
    else
        e->ignore();
}

bool TRVCustomModalHover::RenderTo(QImage& bitmap, const QString& text)
{
    try {
        QString face = QApplication::font("QMenu").family();
        if (face.isEmpty())
            face = QStringLiteral("Verdana");
        TL2Document report;
        QFont font(face);
        font.setPointSize(9);
        report.setDefaultFont(font);
        LoadContent(&report, text);
        const int width = bitmap.width() - 4;
        report.setTextWidth(width);
        // The text is laid out at the picture's width less 2 pixels on each side, so its height is
        // known before drawing. With a maximum of 500, a content height of 120 crops the picture
        // to 120, while 700 leaves it at 500 and leads to the band below.
        const int content = int(report.size().height()) + 10;
        if (content < MaxSize)
            bitmap = bitmap.copy(0, 0, bitmap.width(), content);
        {
            // The inner block ends this painter before another one is opened on the same image or
            // the image is replaced by the overlay.
            QPainter p(&bitmap);
            p.translate(2, 2);
            const QRectF clip(0, 0, width, bitmap.height() - 4);
            report.drawContents(&p, clip);
        }
        if (content > bitmap.height()) {
            QPainter p(&bitmap);
            // The band covers the lowest 20 rows, 480 to 499 in a picture 500 high, and is painted
            // over the text already drawn there.
            const QRect band(0, bitmap.height() - 20, bitmap.width(), 20);
            p.fillRect(band, kBandColor);
            p.setFont(Verdana9());
            p.setPen(Qt::black);
            p.drawText(band, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral(" und mehr.."));
        }
        DrawOverlay(bitmap);
    } catch (const std::exception&) {
        // a preview drawn while hovering, where no box may open: what is drawn so far is shown
    }
    return true;
}

void TRVPartLongModalHover::LoadContent(QTextDocument* report, const QString& fileName)
{
    try {
        if (!QFileInfo(fileName).isFile())
            return;
        TFileStream in(fileName, TFileStream::fmOpenRead);
        TAddMessage header;
        // The header precedes the body in the stream and must be read first. NotPrinted is set
        // before the body is read, so the mark still appears when reading the body throws.
        TOrderL2Data::ReadHeader(&in, header);
        NotPrinted = header.Text(0) == QLatin1String("1");
        ReadBody(&in, report);
    } catch (const std::exception&) {
        // a long text that cannot be read shows an empty preview; opening it names the error
    }
}

void TRVPartLongModalHover::DrawOverlay(QImage& bitmap)
{
    if (!NotPrinted)
        return;
    // A short text's picture grows so that the mark is inside it.
    if (bitmap.height() < 100) {
        QImage taller(bitmap.width(), 100, bitmap.format());
        taller.fill(Qt::white);
        // The temporary painter ends with this statement, before the image is assigned to the
        // bitmap.
        QPainter(&taller).drawImage(0, 0, bitmap);
        bitmap = taller;
    }
    QPainter p(&bitmap);
    QFont f = Verdana9();
    f.setUnderline(true);
    p.setFont(f);
    const QString text = QStringLiteral("Wird nicht gedruckt");
    const QFontMetrics fm(f);
    // The mark's lower edge lies 4 pixels above the bottom; in a picture raised to 100 that is row
    // 96.
    const int bottom = qMax(bitmap.height(), 100) - 4;
    const QRect r(bitmap.width() - 4 - fm.horizontalAdvance(text), bottom - fm.height(), fm.horizontalAdvance(text),
                  fm.height());
    p.fillRect(r, Qt::white);
    p.setPen(QColor(128, 128, 128));
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, text);
}

// ---- showing ----

TCustomModalHover* OpenHover()
{
    return State().open;
}

void ShowModalHover(const THoverFactory& create, const QRect& anchorRect, const QString& text, int maxSize)
{
    HoverState& s = State();
    // Resetting the reference keeps a position from an earlier hover from being compared with
    // moves during this one.
    s.reference = QPoint(0, 0);
    SetAjaxCursor04();
    TCustomModalHover* hover = create(maxSize, text);
    // QRect::right() is the last column inside the rectangle, so one is added to stand beside the
    // anchor without covering it.
    hover->move(anchorRect.right() + 1, anchorRect.top());
    hover->Render();
    const int w = hover->width(), h = hover->height();
    int left = hover->x(), top = hover->y();
    QScreen* screen = QGuiApplication::screenAt(anchorRect.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1 << 20, 1 << 20);
    // The window is pushed back inside the screen. On a screen whose last column is 1919, a hover
    // 502 wide at 1500 would end at 2002 and is moved to 1418.
    if (left + w > area.right() + 1)
        left = area.right() + 1 - w;
    if (top + h > area.bottom() + 1)
        top = area.bottom() + 1 - h;
    hover->setGeometry(left, top, 0, 0);
    hover->show();
    hover->AfterShow();
    s.reference = QCursor::pos();

    // Zoom open.
    const int dw = qMax(1, w / kZoomSteps), dh = qMax(1, h / kZoomSteps);
    // Sizes grow by a tenth per step, at least one pixel. For 502 by 122 the steps are 50 and 12
    // and end at 500 by 120, so the resize after the loop is needed to reach the exact size.
    for (int i = 1, cw = dw, ch = dh; i <= kZoomSteps; ++i, cw += dw, ch += dh) {
        hover->resize(qMin(w, cw), qMin(h, ch));
        QCoreApplication::processEvents();
        if (cw >= w && ch >= h)
            break;
        WaitWithMessages(kZoomStepMs);
    }
    hover->resize(w, h);
    // Taken again after the zoom, so that movement made while it was opening does not count
    // towards the drag distance.
    s.reference = QCursor::pos();
    ResetScreenCursor();
    hover->raise();

    {
        THelper helper(hover);
        QPointer<TCustomModalHover> alive(hover);
        // From here the helper filters input. Events handled in the loop may destroy the hover, so
        // the guarded pointer is tested before each access and again after the loop.
        hover->Showing = true;
        while (alive && !alive->CloseRequested && !QCoreApplication::closingDown())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents, 50);
        if (!alive)
            return;
    }
    // The helper is gone by now and further closes are accepted, since the rest of this function
    // takes the window down itself.
    hover->CanCloseNow = true;
    // Zoom closed.
    for (int i = 0, cw = w, ch = h; i < kZoomSteps && cw > 0 && ch > 0; ++i, cw -= dw, ch -= dh) {
        hover->resize(cw, ch);
        QCoreApplication::processEvents();
        WaitWithMessages(kZoomStepMs);
    }
    hover->BeforeClose();
    hover->hide();
    if (s.open == hover)
        s.open = nullptr;
    // Deletion waits for the event loop, so events still being delivered to the window do not meet
    // a destroyed object.
    hover->deleteLater();
}

void ShowLongTextHover(const QString& fileName, const QRect& screenRect)
{
    ShowModalHover([](int maxSize, const QString& text) { return new TRVPartLongModalHover(nullptr, maxSize, text); },
                   screenRect, fileName, 500);
}

// ---- the panel ----

TL2Preview::TL2Preview(QWidget* parent)
    : QWidget(parent), iconDraw_(std::make_unique<TExternalOrderLongDraw>()), hoverTimer_(new QTimer(this))
{
    // Without tracking, Qt reports moves only while a button is held, and the hover timer would
    // not start from plain pointing.
    setMouseTracking(true);
    setFixedWidth(iconDraw_->IconWidth());
    hoverTimer_->setSingleShot(true);
    connect(hoverTimer_, &QTimer::timeout, this, &TL2Preview::HoverNow);
}

TL2Preview::~TL2Preview() = default;

void TL2Preview::SetFileName(const QString& fileName)
{
    // The existence test runs only here; a file that disappears later is caught when the hover
    // loads its content.
    fileName_ = QFileInfo(fileName).isFile() ? fileName : QString();
    update();
}

void TL2Preview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    iconDraw_->DrawIconOnCanvas(&p, fileName_.isEmpty() ? 3 : 1, !isEnabled(), contentsRect());
}

void TL2Preview::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::ParentChange)
        setFixedWidth(iconDraw_->IconWidth());
    QWidget::changeEvent(e);
}

void TL2Preview::mouseMoveEvent(QMouseEvent* e)
{
    setCursor(!fileName_.isEmpty() || OnClick ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
    // A running timer is not restarted, so the delay counts from the first move. Shift or a held
    // button prevents the start, and leaving the panel stops the timer.
    if (e->buttons() == Qt::NoButton && !(e->modifiers() & Qt::ShiftModifier) && !HoverShowing &&
        !fileName_.isEmpty() && !hoverTimer_->isActive())
        hoverTimer_->start(qMax(1, style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, this)));
    QWidget::mouseMoveEvent(e);
}

void TL2Preview::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && OnClick && rect().contains(e->position().toPoint()))
        OnClick();
    QWidget::mouseReleaseEvent(e);
}

void TL2Preview::leaveEvent(QEvent* e)
{
    hoverTimer_->stop();
    QWidget::leaveEvent(e);
}

void TL2Preview::HoverNow()
{
    if (fileName_.isEmpty() || HoverShowing)
        return;
    const QRect bounds(mapToGlobal(QPoint(0, 0)), size());
    HoverShowing = true;
    // The call below returns only after the hover is dismissed, and the panel may be destroyed in
    // the meantime; the flag is reset only if it still exists.
    QPointer<TL2Preview> self(this);
    ShowLongTextHover(fileName_, bounds);
    if (self)
        HoverShowing = false;
}
