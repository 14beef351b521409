// Form look: monitors and work areas, placing and centring forms, the skin call.
#include "uikit/formlook.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <memory>

#include "foundation/classregistry.h"
#include "foundation/formsetup.h"
#include "uikit/formbase.h"

namespace {
// Makes an instance of the class registered under the name and calls its
// method with the arguments; answers whether the class was there.
template <class... Args>
bool CallRegistered(const char* className, const char* method, Args... args)
{
    const QMetaObject* cls = FindClass(QString::fromLatin1(className));
    if (!cls)
        return false;
    try {
        std::unique_ptr<QObject> instance(cls->newInstance());
        if (instance)
            QMetaObject::invokeMethod(instance.get(), method, Qt::DirectConnection, args...);
    } catch (const std::exception&) {
        // a skin class only colours: its errors leave the form's own look
    }
    return true;
}

int RightOf(const QRect& r) { return r.x() + r.width(); }
int BottomOf(const QRect& r) { return r.y() + r.height(); }

QRect BoundsOf(const QWidget* w) { return QRect(w->x(), w->y(), w->width(), w->height()); }

bool IsBorderless(const QWidget* w)
{
    if (auto* f = qobject_cast<const TForm*>(w))
        return f->BorderStyle() == bsNone;
    return w->windowFlags().testFlag(Qt::FramelessWindowHint);
}

bool ContainsPoint(const QRect& r, const QPoint& p)
{
    return p.x() >= r.x() && p.x() < RightOf(r) && p.y() >= r.y() && p.y() < BottomOf(r);
}

// The monitor a window lies on: the one with the largest share of it, else the nearest.
int MonitorOfWidget(const QWidget* w)
{
    const QRect b = BoundsOf(w);
    int best = -1;
    qint64 bestArea = 0;
    for (int i = 0; i < MonitorCount(); ++i) {
        const QRect is = MonitorBounds(i).intersected(b);
        const qint64 area = qint64(is.width()) * is.height();
        if (!is.isEmpty() && area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    return best >= 0 ? best : MonitorNearestPoint(b.center());
}

QList<QWidget*> ScreenForms()
{
    QList<QWidget*> forms;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TForm*>(w))
            forms << w;
    return forms;
}

// Always an explicit move, also to the same place: a dialog that was never
// moved would otherwise be centred anew by Qt when it is shown.
void SetLeftTop(QWidget* w, int left, int top)
{
    w->move(left, top);
}
}

void InitFormLook()
{
    SetFormSetupHook(&ApplyFormLook);
}

void FinalizeFormLook() { ClearFormSetupHook(); }

void ApplyFormLook(QWidget* form, bool place)
{
    if (!form)
        return;
    if (CallRegistered("TLookAndFeelWrapper", "FormSetup", Q_ARG(QWidget*, form), Q_ARG(bool, place)))
        return;
    if (auto* f = qobject_cast<TForm*>(form))
        f->SetHelpContext(1);
    if (place && form->isWindow() && !IsBorderless(form))
        PlaceFormOnMonitor(form, false);
    CallRegistered("TColorWrapper", "SetProperties", Q_ARG(QWidget*, form));
}

int MonitorCount() { return int(QGuiApplication::screens().size()); }

QRect MonitorBounds(int index)
{
    const auto screens = QGuiApplication::screens();
    return index >= 0 && index < screens.size() ? screens.at(index)->geometry() : QRect();
}

QRect MonitorWorkArea(int index)
{
    const auto screens = QGuiApplication::screens();
    return index >= 0 && index < screens.size() ? screens.at(index)->availableGeometry() : QRect();
}

QRect PrimaryWorkArea()
{
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect();
}

int MonitorNearestPoint(const QPoint& p)
{
    int best = -1;
    qint64 bestDist = 0;
    for (int i = 0; i < MonitorCount(); ++i) {
        const QRect r = MonitorBounds(i);
        if (ContainsPoint(r, p))
            return i;
        const qint64 dx = p.x() < r.x() ? r.x() - p.x() : (p.x() >= RightOf(r) ? p.x() - RightOf(r) + 1 : 0);
        const qint64 dy = p.y() < r.y() ? r.y() - p.y() : (p.y() >= BottomOf(r) ? p.y() - BottomOf(r) + 1 : 0);
        const qint64 dist = dx * dx + dy * dy;
        if (best < 0 || dist < bestDist) {
            best = i;
            bestDist = dist;
        }
    }
    return best;
}

bool MonitorHoldsMostOf(const QRect& monitor, const QRect& form)
{
    const QRect is = monitor.intersected(form);
    if (is.isEmpty())
        return false;
    return is.width() > std::abs(form.width()) / 2 && is.height() > std::abs(form.height()) / 2;
}

int GetTargetMonitor()
{
    QWidget* active = QApplication::activeWindow();
    QWidget* ref = active ? active : ApplicationMainForm();
    if (ref) {
        const QRect b = BoundsOf(ref);
        for (int i = 0; i < MonitorCount(); ++i)
            if (MonitorHoldsMostOf(MonitorBounds(i), b))
                return i;
    }
    if (active)
        return MonitorOfWidget(active);
    return MonitorCount() > 0 ? 0 : -1;
}

int GetFormMonitorIndex(const QWidget* form)
{
    if (!form)
        return 0;
    const QRect b = BoundsOf(form);
    for (int i = 0; i < MonitorCount(); ++i)
        if (MonitorHoldsMostOf(MonitorBounds(i), b))
            return i;
    return 0;
}

int ToMonitorRelative(const QWidget* form, int value, bool horizontal)
{
    if (!form)
        return value;
    const QRect b = BoundsOf(form);
    for (int i = 1; i < MonitorCount(); ++i) {
        const QRect m = MonitorBounds(i);
        if (MonitorHoldsMostOf(m, b))
            return value - (horizontal ? m.x() : m.y());
    }
    return value;
}

void PlaceFormOnMonitor(QWidget* form, bool force)
{
    if (!form || (!force && IsBorderless(form)))
        return;
    auto* f = qobject_cast<TForm*>(form);
    const bool center = f && f->Position() == poScreenCenter;
    int m = GetTargetMonitor();
    if (m < 0)
        m = MonitorOfWidget(form);
    if (center)
        f->SetPosition(poDesigned);
    MoveToMonitor(form, m, center);
}

void PlaceWindowOnMonitor(QWindow* window)
{
    if (!window)
        return;
    for (QWidget* w : ScreenForms()) {
        if (w->windowHandle() == window) {
            int m = GetTargetMonitor();
            if (m < 0)
                m = MonitorOfWidget(w);
            MoveToMonitor(w, m, false);
            return;
        }
    }
}

namespace {
// The outer rectangle: for a window with what a window manager draws round it, once it is known.
QRect FrameOf(const QWidget* w) { return w->isWindow() ? w->frameGeometry() : BoundsOf(w); }

// A window larger than the area shrinks to it, never below its minimum size.
void ShrinkInto(QWidget* w, const QRect& area)
{
    const QRect frame = FrameOf(w);
    if (frame.width() <= area.width() && frame.height() <= area.height())
        return;
    const QSize margins = frame.size() - w->size();
    w->resize(qMax(w->minimumWidth(), qMin(w->width(), area.width() - margins.width())),
              qMax(w->minimumHeight(), qMin(w->height(), area.height() - margins.height())));
}

// Shrinks the window into the area and moves it wholly inside, frame included; one that
// cannot shrink enough keeps its left and top edges on the area's.
void FitInto(QWidget* w, const QRect& area)
{
    ShrinkInto(w, area);
    const QRect frame = FrameOf(w);
    const int left = qMax(area.x(), qMin(frame.x(), RightOf(area) - frame.width()));
    const int top = qMax(area.y(), qMin(frame.y(), BottomOf(area) - frame.height()));
    if (left != frame.x() || top != frame.y())
        SetLeftTop(w, w->x() + left - frame.x(), w->y() + top - frame.y());
}

// Centres within the area; a window larger than the area shrinks to it first.
void CenterIn(QWidget* w, const QRect& area)
{
    if (area.isEmpty()) {
        const QRect p = PrimaryWorkArea();
        SetLeftTop(w, p.x() + 100, p.y() + 100);
        return;
    }
    ShrinkInto(w, area);
    const QRect frame = FrameOf(w);
    const int left = qMax(area.x(), area.x() + (area.width() - frame.width()) / 2);
    const int top = qMax(area.y(), area.y() + (area.height() - frame.height()) / 2);
    SetLeftTop(w, w->x() + left - frame.x(), w->y() + top - frame.y());
}

// Fits a window into the work area of the screen that holds the most of it; a maximised
// or full-screen window is the window system's to size.
void FitOnItsScreen(QWidget* w)
{
    if (w->isMaximized() || w->isFullScreen())
        return;
    const QRect area = MonitorWorkArea(MonitorOfWidget(w));
    if (!area.isEmpty())
        FitInto(w, area);
}

// Keeps a placed window on its screen when it opens: when it is shown (its layout has had
// its say on the size by then) and once more after its first paint (a window manager has
// framed it by then). Placing arms it; the first paint ends it.
class TOpeningFit : public QObject {
public:
    explicit TOpeningFit(QWidget* window) : QObject(window), window_(window)
    {
        setObjectName(QLatin1String(kName));
        window->installEventFilter(this);
    }
    static constexpr const char* kName = "OpeningFit";

    static void Arm(QWidget* w)
    {
        if (w->isWindow() && !w->isVisible()
            && !w->findChild<QObject*>(QLatin1String(kName), Qt::FindDirectChildrenOnly))
            new TOpeningFit(w);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched != window_)
            return false;
        if (e->type() == QEvent::Show) {
            FitOnItsScreen(window_);
        } else if (e->type() == QEvent::Paint) {
            // not within the paint: the move comes from the event loop
            QWidget* w = window_;
            QMetaObject::invokeMethod(w, [w] { FitOnItsScreen(w); }, Qt::QueuedConnection);
            window_->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QWidget* window_;
};
}

void CenterFormInWorkArea(QWidget* form)
{
    if (form)
        CenterIn(form, PrimaryWorkArea());
}

void MoveToMonitor(QWidget* control, int monitor, bool center)
{
    if (!control)
        return;
    const QRect w = MonitorWorkArea(monitor);
    TOpeningFit::Arm(control);
    if (center) {
        CenterIn(control, w);
        return;
    }
    const bool visible = control->isVisible();
    if (visible)
        control->setUpdatesEnabled(false);
    ClampIntoWorkArea(control, w);
    if (visible) {
        control->setUpdatesEnabled(true);
        control->update();
    }
}

void ClampIntoWorkArea(QWidget* control, const QRect& t)
{
    if (!control)
        return;
    int left = control->x(), top = control->y();
    const int width = control->width(), height = control->height();
    QRect c = MonitorWorkArea(MonitorNearestPoint(QPoint(left + 1, top + 1)));
    if (!ContainsPoint(c, QPoint(left, top)))
        c = QRect(0, 0, 0, 0);
    // Moves a window from the work area it lay in by the offset to the target work area.
    if (left + width > RightOf(t))
        left = left - c.x() + t.x();
    if (left < t.x())
        left = left - c.x() + t.x();
    if (top + height > BottomOf(t))
        top = top - c.y() + t.y();
    if (top < t.y())
        top = top - c.y() + t.y();
    const QRect w = MonitorWorkArea(MonitorNearestPoint(QPoint(left + 1, top + 1)));
    if (w.width() != 0) {
        SetLeftTop(control, left, top);
        FitInto(control, w);
    } else {
        const QRect p = PrimaryWorkArea();
        SetLeftTop(control, p.x() + 100, p.y() + 100);
    }
}

QWidget* FindActiveModalForm(const QWidget* created)
{
    const auto forms = ScreenForms();
    for (int pass = 0; pass < 2; ++pass) {
        for (QWidget* w : forms) {
            if (w == created)
                continue;
            auto* f = qobject_cast<TForm*>(w);
            const bool style = f->BorderStyle() == bsSizeable || f->BorderStyle() == bsDialog;
            if (style && w->isVisible() && !w->isMinimized() && (pass == 1 || w->isModal()))
                return w;
        }
    }
    return nullptr;
}

QWidget* SetModalOwnerWndParent(QWidget* form)
{
    if (!form || IsFormSetupDisabled())
        return nullptr;
    QWidget* main = ApplicationMainForm();
    if (!main || !main->isVisible())
        return nullptr;
    auto* f = qobject_cast<TForm*>(form);
    if ((f && f->OwnerIsApplication()) || !form->isWindow())
        return nullptr;
    if (QWidget* owner = form->parentWidget())
        return owner->window();
    QWidget* modal = FindActiveModalForm(form);
    if (modal) {
        form->winId();
        modal->winId();
        if (form->windowHandle() && modal->windowHandle())
            form->windowHandle()->setTransientParent(modal->windowHandle());
    }
    return modal;
}

void BringFormToFront(QWidget* form)
{
    if (!form)
        return;
    form->show();
    form->raise();
    form->activateWindow();
}
