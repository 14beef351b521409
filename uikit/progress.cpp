// The progress window, its label and bar, and updates posted from any thread.
#include "uikit/progress.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPointer>
#include <QTextDocument>
#include <QThread>
#include <atomic>
#include <mutex>

#include "foundation/strutils.h"
#include "platform/seams.h"
#include "uikit/formlook.h"

// Draws a small progress window and keeps it in step with a wanted state that worker threads may
// change as well. ShowProgress, StepProgress and CloseProgress edit g_wanted through Change, under
// g_lock. On the GUI thread Apply follows at once; from another thread a single event goes to the
// applier, which calls Apply on the GUI thread. Apply copies the state and creates, updates or
// removes the window to match. Without an application object, Change drops the call.
TProgressLabel::TProgressLabel(QWidget* parent) : QWidget(parent) {}

void TProgressLabel::SetHTMLText(const QString& html)
{
    if (html == text_)
        return;
    text_ = html;
    update();
}

// Lays the HTML out anew at each paint, measures it and clips it when it is too wide. In a label
// 301 wide with dots 9 wide, the text gets 292 pixels.
void TProgressLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QTextDocument doc;
    doc.setDefaultFont(font());
    doc.setDocumentMargin(0);
    // One line: breaks become spaces, the layout is not wrapped.
    QString html = text_;
    html.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    doc.setHtml(html);
    QTextOption option = doc.defaultTextOption();
    // Without wrapping, idealWidth() is the width of the whole line, which the test for the dots
    // relies on.
    option.setWrapMode(QTextOption::NoWrap);
    doc.setDefaultTextOption(option);
    const QFontMetrics fm(font());
    const int dots = fm.horizontalAdvance(QStringLiteral("..."));
    const bool tooWide = doc.idealWidth() > width();
    // The text is centred vertically; text taller than the label starts at the top.
    const int y = qMax(0, (height() - int(doc.size().height())) / 2);
    p.save();
    p.translate(0, y);
    p.setClipRect(QRect(0, 0, tooWide ? width() - dots : width(), height()));
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette.setColor(QPalette::Text, Qt::black);
    doc.documentLayout()->draw(&p, ctx);
    // Ends the clip and the shift, which would otherwise cut off and displace the dots.
    p.restore();
    if (tooWide) {
        p.setPen(Qt::black);
        p.drawText(QRect(width() - dots, 0, dots, height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("..."));
    }
}

TFlatProgressBar::TFlatProgressBar(QWidget* parent) : QWidget(parent) {}

void TFlatProgressBar::SetRange(int minimum, int maximum)
{
    min_ = minimum;
    max_ = maximum;
    update();
}

void TFlatProgressBar::SetPosition(int position)
{
    position_ = position;
    update();
}

void TFlatProgressBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // A one-pixel outline reaches one pixel beyond its rectangle at the right and bottom, so the
    // rectangle is made smaller by one.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    p.fillRect(rect(), Qt::white);
    // 64-bit arithmetic keeps the difference and the later product from overflowing. An empty or
    // reversed range leaves the bar white.
    const qint64 span = qint64(max_) - min_;
    if (span > 0) {
        // The position is bounded here, since SetPosition takes any number. In a bar 300 wide with
        // range 1 to 100, position 50 gives done 49 of 99 and fills 298 * 49 / 99 = 147 pixels.
        const qint64 done = qBound<qint64>(0, qint64(position_) - min_, span);
        p.fillRect(QRect(1, 1, int((r.width() - 1) * done / span), r.height() - 1), ToQColor(color_));
    }
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawRect(r);
}

TFPercenter::TFPercenter(QWidget* parent) : TForm(parent, QStringLiteral("FPercenter"))
{
    SetSetupKind(TFormSetupKind::None);
    SetBorderStyle(bsNone);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::Tool);
    // Showing the window must not take the keyboard focus from the one the user works in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    SetCaption(QStringLiteral("Fortschritt.."));
    SetColor(0xFF8080);
    SetPosition(poScreenCenter);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    // The extra 6 pixels leave 3 on each side of Client, where the form's own colour shows as the
    // frame.
    setFixedSize(317 + 6, 53 + 6);
    Client = new QWidget(this);
    Client->setGeometry(3, 3, 317, 53);
    // A plain child widget paints its palette background only with this set.
    Client->setAutoFillBackground(true);
    QPalette pal = Client->palette();
    pal.setColor(QPalette::Window, Qt::white);
    Client->setPalette(pal);
    HTMLabel1 = new TProgressLabel(Client);
    HTMLabel1->setGeometry(8, 4, 301, 17);
    HTMLabel1->SetHTMLText(QStringLiteral("-"));
    FlatProgressBar = new TFlatProgressBar(Client);
    FlatProgressBar->setGeometry(8, 26, 300, 21);
    FlatProgressBar->SetColor(0xCAFFFF);
    FlatProgressBar->SetRange(0, 100);
    PlaceFormOnMonitor(this, true);
}

namespace {

// What the last call wants the window to show.
struct TWantedProgress {
    // Lasts from ShowProgress to CloseProgress, whereas show is used up by the next Apply.
    bool shown = false;
    QString text;
    int minimum = 1, maximum = 100, position = 1;
    bool pending = false;   // an update is posted to the GUI thread
    bool show = false;      // the next update shows the window anew
};

// Guards g_wanted only; g_window belongs to the GUI thread.
std::mutex g_lock;
TWantedProgress g_wanted;
std::atomic<int> g_applied{0};
// Turns null by itself when the window is deleted elsewhere, and Apply then creates a new one.
QPointer<TFPercenter> g_window;

const QEvent::Type ApplyEvent = QEvent::Type(QEvent::registerEventType());

bool OnGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// repaint() draws immediately instead of queueing, so progress shows even while a long loop holds
// the GUI thread.
void DispatchPaint(TFPercenter* w)
{
    w->HTMLabel1->repaint();
    w->FlatProgressBar->repaint();
    ProcessPaintMessages();
}

void Apply()
{
    TWantedProgress s;
    {
        // The lock covers only the copy. Widget work may lead back into Change, which would lock
        // this non-recursive mutex again.
        std::lock_guard<std::mutex> guard(g_lock);
        s = g_wanted;
        g_wanted.show = false;
    }
    if (!s.shown) {
        if (g_window) {
            g_window->hide();
            // Deferred, because code of the window may still be on the call stack;
            // ProgressWindow() answers null from here on regardless.
            g_window->deleteLater();
        }
        g_window = nullptr;
        return;
    }
    if (!g_window)
        g_window = new TFPercenter();
    TFPercenter* w = g_window;
    if (!s.text.isNull())
        w->HTMLabel1->SetHTMLText(s.text);
    w->FlatProgressBar->SetRange(s.minimum, s.maximum);
    w->FlatProgressBar->SetPosition(s.position);
    // Also true for a window just created or hidden in the meantime.
    if (s.show || !w->isVisible()) {
        w->setWindowOpacity(230 / 255.0);
        w->show();
    }
    DispatchPaint(w);
}

// Receives the updates posted by other threads; lives on the GUI thread.
class TProgressApplier : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() != ApplyEvent)
            return QObject::event(e);
        {
            std::lock_guard<std::mutex> guard(g_lock);
            // Cleared before Apply copies the state: a change made after the copy then posts its
            // own event and is not lost.
            g_wanted.pending = false;
        }
        ++g_applied;
        Apply();
        return true;
    }
};

TProgressApplier* Applier()
{
    static TProgressApplier* applier = [] {
        auto* a = new TProgressApplier;
        // The first call may come from a worker thread, but the events have to be delivered on the
        // GUI thread.
        a->moveToThread(QCoreApplication::instance()->thread());
        return a;
    }();
    return applier;
}

// Records the change under the lock; applies it here or posts one update.
template <class F>
void Change(F change)
{
    if (!QCoreApplication::instance())
        return;
    const bool gui = OnGuiThread();
    bool post = false;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        // A change that answers false causes neither an update nor an event.
        if (!change(g_wanted))
            return;
        // One queued event is enough, since Apply reads the latest state: a hundred steps made
        // before the GUI thread gets to it show as the last one.
        if (!gui && !g_wanted.pending)
            post = g_wanted.pending = true;
    }
    // Runs after the guard's scope has ended, because Apply takes the lock itself.
    if (gui)
        Apply();
    else if (post)
        QCoreApplication::postEvent(Applier(), new QEvent(ApplyEvent));
}

} // namespace

void ShowProgress(const QString& html, int minimum, int maximum, int position)
{
    Change([&](TWantedProgress& s) {
        s.shown = true;
        s.show = true;
        // Null becomes an empty text, which Apply does set, so the label is cleared.
        s.text = html.isNull() ? QStringLiteral("") : html;
        s.minimum = qMax(1, minimum);
        s.maximum = qMax(1, maximum);
        s.position = qMax(1, position);
        return true;
    });
}

void StepProgress(const QString& html, int position)
{
    Change([&](TWantedProgress& s) {
        // A step that arrives late, after CloseProgress, must not bring the window back.
        if (!s.shown)
            return false;
        if (!html.isEmpty())
            s.text = html;
        s.position = qMax(1, position);
        return true;
    });
}

void CloseProgress()
{
    Change([](TWantedProgress& s) {
        s.shown = false;
        s.text = QString();
        return true;
    });
}

TFPercenter* ProgressWindow() { return g_window.data(); }

bool ProgressUpdatePending()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_wanted.pending;
}

int ProgressUpdatesApplied() { return g_applied; }

// Covers an insertion that stops before the last line.
TDataGridLinesCallBack::~TDataGridLinesCallBack() { CloseProgress(); }

// For 10 lines, n = 0 opens the window, odd lines only repaint, even lines from 2 to 8 update text
// and bar, and 10 closes it. With a total of 0, the first call goes straight to closing.
void TDataGridLinesCallBack::LineCallback(int flag, int n, int total)
{
    if (flag > 0)
        return;
    if (n % 50 == 0)
        SleepMs(10);
    if (n > 0 && n < total) {
        if (n % 2 != 0) {
            if (TFPercenter* w = ProgressWindow())
                DispatchPaint(w);
            else
                ProcessPaintMessages();
        } else {
            StepProgress(QStringLiteral("Zeile <b>%1</b> von <b>%2 </b> einfügen..").arg(n).arg(total), n);
        }
    }
    if (n <= 0 && n < total)
        ShowProgress(QString(), 0, total, 0);
    if (n >= total)
        CloseProgress();
}
