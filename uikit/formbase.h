// Base of every form of the program: position, bounds, modal result and set-up.
#pragma once
#include <QDialog>
#include <functional>
#include <optional>
#include <utility>

#include "foundation/modaldialog.h"
#include "platform/colors.h"

// Where a form goes when it is shown (the designed position unless centred).
enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter,
    poDesktopCenter, poMainFormCenter, poOwnerFormCenter };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TModalResultValue : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4,
    mrIgnore = 5, mrYes = 6, mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10 };
// What happens to a form that is being closed; caNone keeps it open.
enum TCloseAction { caNone, caHide, caFree, caMinimize };
// What a form runs when its construction is finished.
enum class TFormSetupKind { Hook, FormLook, None };

// Base of every form of the program. A form is built in its constructor; the
// form set-up runs once afterwards: from CreateForm, or at the latest just
// before the form is first shown.
class TForm : public QDialog {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr, const QString& name = QString());
    ~TForm() override;

    QString Name() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }
    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }

    TPosition Position() const { return position_; }
    void SetPosition(TPosition p) { position_ = p; }
    TFormBorderStyle BorderStyle() const { return border_; }
    void SetBorderStyle(TFormBorderStyle b);

    // Outer position and size in screen pixels.
    int Left() const { return x(); }
    int Top() const { return y(); }
    int Width() const { return width(); }
    int Height() const { return height(); }
    void SetLeft(int v) { move(v, y()); }
    void SetTop(int v) { move(x(), v); }
    void SetWidth(int v) { resize(v, height()); }
    void SetHeight(int v) { resize(width(), v); }
    void SetBounds(int l, int t, int w, int h);

    // Size constraints; 0 means no constraint.
    int MinWidth() const { return minimumWidth(); }
    int MinHeight() const { return minimumHeight(); }
    int MaxWidth() const;
    int MaxHeight() const;
    void SetConstraints(int minW, int minH, int maxW, int maxH);

    TColor Color() const { return color_; }
    void SetColor(TColor c);
    int HelpContext() const { return helpContext_; }
    void SetHelpContext(int h) { helpContext_ = h; }

    // Setting a result other than mrNone closes a modal form with that result.
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int mr);
    // Shows the form modally; answers its modal result. With a modal-form
    // hook installed the hook answers first (see SetModalFormHook).
    int ShowModal();
    // The form is shown modally at the moment.
    bool IsShownModal() const { return isVisible() && isModal(); }

    // Forms that the application owns keep their default owner window.
    bool OwnerIsApplication() const { return ownedByApp_; }
    void SetOwnerIsApplication(bool v) { ownedByApp_ = v; }

    // How the form is set up at the end of its construction (default: the hook).
    TFormSetupKind SetupKind() const { return setupKind_; }
    void SetSetupKind(TFormSetupKind k) { setupKind_ = k; }
    // Runs the form set-up once; later calls do nothing.
    void AfterConstruction();
    bool SetupDone() const { return setupDone_; }

    // An Enter or Esc that a control of the form did not want; does nothing
    // unless a form overrides it.
    virtual void DialogKey(int key) { Q_UNUSED(key); }
    // Asked when an invalid edit is left: a non-zero answer lets it go.
    virtual int LeaveInvalid(QWidget* edit)
    {
        Q_UNUSED(edit);
        return 0;
    }
    // A parked form comes back without running its show handler.
    bool Parked() const { return parked_; }
    void SetParked(bool parked) { parked_ = parked; }

    void setVisible(bool visible) override;
    void done(int r) override;
    void reject() override;
    void accept() override;

protected:
    // Show and close handlers; an exception there is reported and goes no further.
    virtual void FormShow() {}
    // Runs when a modal result closes the form; caNone keeps it open.
    virtual void FormClose(TCloseAction& action) { (void)action; }
    void showEvent(QShowEvent* e) override;
    // Esc does not close the form by itself, unless the form treats it as "Abbrechen".
    void keyPressEvent(QKeyEvent* event) override;
    // Esc closes the form with mrCancel.
    void SetEscapeCancels(bool on) { escapeCancels_ = on; }

private:
    TPosition position_ = poDesigned;
    TFormBorderStyle border_ = bsSizeable;
    TColor color_ = tcolor::clBtnFace;
    int helpContext_ = 0;
    int modalResult_ = mrNone;
    bool ownedByApp_ = false;
    bool setupDone_ = false;
    bool inDone_ = false;
    bool escapeCancels_ = false;
    bool parked_ = false;
    TFormSetupKind setupKind_ = TFormSetupKind::Hook;
};

// Creates a form and runs its set-up at the end of its construction.
template <class T, class... Args>
T* CreateForm(Args&&... args)
{
    T* form = new T(std::forward<Args>(args)...);
    form->AfterConstruction();
    return form;
}

// The modal-form seam: a hook receives every form that ShowModal is about to
// show (set up) and answers its modal result, or none to run the real loop.
using TModalFormHook = std::function<std::optional<int>(TForm* form)>;
void SetModalFormHook(TModalFormHook hook);
// The same seam for dialogs that are no forms is SetModalDialogHook (foundation/modaldialog.h).
// A form through ShowModal; any other dialog through the dialog hook, else its own loop.
int ExecModalDialog(QDialog* dialog);

// The application's main form (none until the main window registers itself).
QWidget* ApplicationMainForm();
void SetApplicationMainForm(QWidget* form);
