// The form base: bounds, constraints, modal runs and results, and the main form.
#include "uikit/formbase.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QShowEvent>

#include "foundation/apperrors.h"
#include "foundation/formsetup.h"
#include "foundation/keysback.h"
#include "uikit/formlook.h"

namespace {
QPointer<QWidget> g_mainForm;
TModalFormHook g_modalHook;
}

void SetModalFormHook(TModalFormHook hook) { g_modalHook = std::move(hook); }

QWidget* ApplicationMainForm() { return g_mainForm.data(); }
void SetApplicationMainForm(QWidget* form) { g_mainForm = form; }

TForm::TForm(QWidget* parent, const QString& name) : QDialog(parent)
{
    setObjectName(name);
    setWindowFlags(Qt::Window);
    SetColor(color_);
}

TForm::~TForm()
{
    // Cleared before the base destructors run, so ApplicationMainForm does not hand out a
    // half-destroyed form.
    if (g_mainForm == this)
        g_mainForm = nullptr;
}

void TForm::SetBorderStyle(TFormBorderStyle b)
{
    border_ = b;
    const bool wasVisible = isVisible();
    Qt::WindowFlags f;
    switch (b) {
    case bsNone: f = Qt::Window | Qt::FramelessWindowHint; break;
    case bsDialog: f = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint; break;
    case bsToolWindow:
    case bsSizeToolWin: f = Qt::Tool; break;
    default: f = Qt::Window; break;
    }
    setWindowFlags(f);
    // setWindowFlags hides a visible window, so a form that was showing has to be shown again.
    if (wasVisible)
        show();
}

void TForm::SetBounds(int l, int t, int w, int h)
{
    resize(w, h);
    move(l, t);
}

int TForm::MaxWidth() const { return maximumWidth() >= QWIDGETSIZE_MAX ? 0 : maximumWidth(); }
int TForm::MaxHeight() const { return maximumHeight() >= QWIDGETSIZE_MAX ? 0 : maximumHeight(); }

void TForm::SetConstraints(int minW, int minH, int maxW, int maxH)
{
    setMinimumSize(qMax(0, minW), qMax(0, minH));
    // QWIDGETSIZE_MAX is Qt's value for no upper limit; MaxWidth and MaxHeight translate it back
    // to 0.
    setMaximumSize(maxW > 0 ? maxW : QWIDGETSIZE_MAX, maxH > 0 ? maxH : QWIDGETSIZE_MAX);
}

void TForm::SetColor(TColor c)
{
    color_ = c;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(c));
    setPalette(pal);
    setAutoFillBackground(true);
}

void TForm::SetModalResult(int mr)
{
    modalResult_ = mr;
    // During done the value is only stored, so a FormClose handler that sets a result does not
    // start a second close; done then overwrites it.
    if (mr != mrNone && IsShownModal() && !inDone_)
        done(mr);
}

int TForm::ShowModal()
{
    // Set-up comes first, so the hook also receives a finished form, and the result is cleared so
    // that an earlier run's answer cannot be returned.
    AfterConstruction();
    modalResult_ = mrNone;
    TKeysBack keys(this);
    if (g_modalHook) {
        // Calling a copy keeps the running function alive if it installs another hook meanwhile.
        const TModalFormHook hook = g_modalHook;
        if (const std::optional<int> answer = hook(this)) {
            modalResult_ = *answer;
            return modalResult_;
        }
    }
    exec();
    keys.Restore();
    return modalResult_;
}

void TForm::AfterConstruction()
{
    if (setupDone_)
        return;
    // Set before the set-up runs: if that shows the form, setVisible finds the flag and does not
    // start it again.
    setupDone_ = true;
    switch (setupKind_) {
    case TFormSetupKind::Hook: DoFormSetup(this, true); break;
    case TFormSetupKind::FormLook: ApplyFormLook(this, true); break;
    case TFormSetupKind::None: break;
    }
}

void TForm::setVisible(bool visible)
{
    if (visible && !setupDone_)
        AfterConstruction();
    QDialog::setVisible(visible);
}

void TForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Spontaneous events come from the window system, such as restoring a minimised window, and do
    // not run FormShow again.
    if (!e->spontaneous() && !parked_)
        RunGuarded([this] { FormShow(); });
}

void TForm::done(int r)
{
    if (inDone_)
        return;
    inDone_ = true;
    TCloseAction action = caHide;
    RunGuarded([&] { FormClose(action); });
    // A veto clears the result and skips QDialog::done, so the form stays open and its modal loop
    // keeps running.
    if (action == caNone) {
        modalResult_ = mrNone;
        inDone_ = false;
        return;
    }
    modalResult_ = r;
    QDialog::done(r);
    inDone_ = false;
}

void TForm::reject() { done(mrCancel); }

void TForm::keyPressEvent(QKeyEvent* event)
{
    // Handled here because QDialog would answer Esc with reject, closing the form with mrCancel
    // even when escapeCancels_ is off.
    if (event->key() == Qt::Key_Escape && !(event->modifiers() & ~Qt::KeypadModifier)) {
        event->accept();
        if (escapeCancels_)
            SetModalResult(mrCancel);
        return;
    }
    QDialog::keyPressEvent(event);
}
void TForm::accept() { done(mrOk); }

int ExecModalDialog(QDialog* dialog)
{
    // Forms go through ShowModal so that their set-up and the form hook are not bypassed.
    if (auto* form = qobject_cast<TForm*>(dialog))
        return form->ShowModal();
    return ExecPlainDialog(dialog);
}
