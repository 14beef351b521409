// The dimming overlay: fading in and out, nesting and modal forms shown dimmed.
#include "uikit/dimming.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>

#include "platform/seams.h"
#include "platform/windowsystem.h"

namespace {
// Dimming is wanted by the program.
constexpr bool DimmingOn = true;
// Counts the ShowDimmedForm calls still open, including those that put up no overlay, so that each
// HideDimmedForm has its partner.
int g_count = 0;
QPointer<TDimmedForm> g_overlay;

void SetAlpha(QWidget* w, int alpha) { w->setWindowOpacity(alpha / 255.0); }

// Each step follows a 5-ms wait that dispatches nothing.
void FadeIn(QWidget* w)
{
    // Runs through 10, 20 and so on to 130 in 13 steps, which takes at least 65 ms and ends at
    // about half opacity.
    int alpha = 0;
    while (alpha < 128) {
        SleepMs(5);
        alpha += 10;
        SetAlpha(w, alpha);
    }
}

void FadeOut(QWidget* w)
{
    // Goes from 128 down to 8 in 12 steps; the faint rest disappears when ReleaseOverlay hides the
    // window.
    int alpha = 128;
    while (alpha >= 18) {
        SleepMs(5);
        alpha -= 10;
        SetAlpha(w, alpha);
    }
}

TDimmedForm* NewOverlay(QWidget* mainForm, int kind)
{
    auto* overlay = new TDimmedForm(mainForm);
    overlay->SetKind(kind);
    overlay->FollowMainForm();
    // The constructor sets 128, so the opacity goes to 0 before show(); otherwise the overlay
    // would flash up before fading in.
    SetAlpha(overlay, 0);
    overlay->show();
    return overlay;
}

void ReleaseOverlay(TDimmedForm* overlay)
{
    FadeOut(overlay);
    overlay->hide();
    delete overlay;
}
} // namespace

TDimmedForm::TDimmedForm(QWidget* mainForm) : TForm(mainForm, QStringLiteral("DimmedForm"))
{
    SetSetupKind(TFormSetupKind::None);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    // Keeps the overlay from taking the activation when it is shown.
    setAttribute(Qt::WA_ShowWithoutActivating);
    SetAlpha(this, 128);
    HP = new QWidget(this);
    HP->setObjectName(QStringLiteral("HP"));
    HP->setAutoFillBackground(true);
    // the window manager moves and resizes the main form also while a dialog holds the input
    mainForm_ = mainForm;
    if (mainForm)
        mainForm->installEventFilter(this);
}

void TDimmedForm::FollowMainForm()
{
    // frameGeometry includes the title bar and borders, so these are dimmed too.
    if (mainForm_)
        setGeometry(mainForm_->frameGeometry());
    HP->setGeometry(rect());
}

bool TDimmedForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mainForm_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        FollowMainForm();
    return TForm::eventFilter(watched, event);
}

void TDimmedForm::SetKind(int kind)
{
    QPalette pal = HP->palette();
    pal.setColor(QPalette::Window, kind == 2 ? Qt::red : Qt::black);
    HP->setPalette(pal);
    HP->setVisible(kind != 0);
}

bool DimmingAllowed() { return DimmingOn && qEnvironmentVariableIsEmpty("SSH_CONNECTION"); }

void ShowDimmedForm(int kind)
{
    if (!DimmingAllowed())
        return;
    // Counted before the checks below, because the matching HideDimmedForm counts down without
    // knowing whether an overlay came up. A nested call keeps the existing overlay, and its `kind`
    // has no effect.
    ++g_count;
    QWidget* mainForm = ApplicationMainForm();
    // Without a compositor the half-transparent overlay would black the main form out.
    if (g_overlay || !mainForm || !TranslucentWindowsShown())
        return;
    g_overlay = NewOverlay(mainForm, kind);
    FadeIn(g_overlay);
}

void HideDimmedForm()
{
    if (!DimmingAllowed())
        return;
    // Surplus calls stop at 0. After two ShowDimmedForm calls the first hide leaves 1 and the
    // overlay stays; the second reaches 0 and fades it out.
    g_count = qMax(0, g_count - 1);
    if (g_count > 0 || !g_overlay || !ApplicationMainForm())
        return;
    TDimmedForm* overlay = g_overlay;
    g_overlay = nullptr;
    ReleaseOverlay(overlay);
}

int ShowModalDimmed(TForm* form, int kind)
{
    QWidget* mainForm = ApplicationMainForm();
    // With dimming already active the dialog is shown plainly, so the main form is not darkened
    // twice. The overlay made below is kept out of g_count and g_overlay.
    if (g_count != 0 || !DimmingAllowed() || !mainForm || !mainForm->isVisible() || !TranslucentWindowsShown())
        return form->ShowModal();
    TDimmedForm* overlay = NewOverlay(mainForm, kind);
    // Becomes null if the overlay is destroyed while the dialog runs, for example along with its
    // parent; releasing it then would be a double delete.
    QPointer<TDimmedForm> guard(overlay);
    FadeIn(overlay);
    int result = mrNone;
    try {
        result = form->ShowModal();
    } catch (...) {
        if (guard)
            ReleaseOverlay(overlay);
        throw;
    }
    if (guard)
        ReleaseOverlay(overlay);
    return result;
}

TDisabledWindow::TDisabledWindow(QWidget* window) : window_(window)
{
    if (!window)
        return;
    // A window that was already disabled stays so on release.
    wasEnabled_ = window->isEnabled();
    // Disabling takes the focus away; the widget it leaves is remembered first.
    focus_ = window->focusWidget();
    window->setEnabled(false);
}

TDisabledWindow::TDisabledWindow(QWidget* window, const QList<QWidget*>& controls) : window_(window)
{
    if (!window)
        return;
    wasEnabled_ = true;
    focus_ = window->focusWidget();
    // Only controls that are enabled now are noted, so Release does not switch on one that was
    // disabled before.
    for (QWidget* w : controls)
        if (w && w->isEnabled()) {
            controls_.append(w);
            w->setEnabled(false);
        }
    if (controls_.isEmpty())
        wasEnabled_ = false;   // nothing to give back
}

void TDisabledWindow::Release()
{
    if (!window_ || !wasEnabled_)
        return;
    // Cleared first, so the destructor does nothing after an explicit Release.
    wasEnabled_ = false;
    if (controls_.isEmpty()) {
        window_->setEnabled(true);
    } else {
        for (const QPointer<QWidget>& w : controls_)
            if (w)
                w->setEnabled(true);
    }
    // Has to follow the enabling, since a disabled widget cannot take the focus. A widget that was
    // deleted, hidden or moved to another window meanwhile is passed over.
    if (focus_ && focus_->window() == window_ && focus_->isEnabled() && focus_->isVisible())
        focus_->setFocus(Qt::OtherFocusReason);
}

int DimmedCount() { return g_count; }
TDimmedForm* DimmedForm() { return g_overlay.data(); }

namespace {
// Decides whether a window is worth activating again: visible, not minimized and, for a TForm,
// with a sizeable or dialog border.
bool Remembered(QWidget* w)
{
    if (!w || !w->isVisible() || w->isMinimized())
        return false;
    if (auto* form = qobject_cast<TForm*>(w))
        return form->BorderStyle() == bsSizeable || form->BorderStyle() == bsDialog;
    return true;
}
}

TFormRestore::TFormRestore()
{
    // Read before any window is hidden, as hiding can change the active window.
    QWidget* active = QApplication::activeWindow();
    if (Remembered(active))
        active_ = active;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Pop-ups and balloons never take the focus and are no forms: they stay.
        const Qt::WindowFlags flags = w->windowFlags();
        if (!w->isVisible() || !(flags & Qt::WindowStaysOnTopHint) || (flags & Qt::WindowDoesNotAcceptFocus))
            continue;
        // The geometry is saved while the window is still visible and set again before show(), so
        // it returns to its old place.
        parked_.append({w, w->geometry()});
        w->hide();
    }
}

TFormRestore::~TFormRestore()
{
    for (const TParked& p : parked_) {
        if (!p.Form)
            continue;
        auto* form = qobject_cast<TForm*>(p.Form.data());
        // The parked state spans both setGeometry and show(), so the form can tell this return
        // from an ordinary showing.
        if (form)
            form->SetParked(true);
        p.Form->setGeometry(p.Geometry);
        p.Form->show();
        if (form)
            form->SetParked(false);
    }
    // Showing the parked windows can move the activation, so the earlier window gets it back; with
    // nothing parked the activation is left alone.
    if (!parked_.isEmpty() && active_) {
        active_->activateWindow();
        QApplication::setActiveWindow(active_);
    }
}
