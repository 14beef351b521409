// The overlay that dims the main form while a dialog or an external module runs.
#pragma once
#include <QList>
#include <QPointer>
#include <QRect>

#include "uikit/formbase.h"

// The overlay that dims the main form while a dialog or an external module has
// the user's attention: a frameless window over the main form's frame with a
// panel HP (kind 0 none, 1 black, 2 red), faded in and out.
class TDimmedForm : public TForm {
    Q_OBJECT
public:
    explicit TDimmedForm(QWidget* mainForm);
    QWidget* HP = nullptr;
    void SetKind(int kind);
    // Lies over the main form's frame, also after the main form was moved or resized.
    void FollowMainForm();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> mainForm_;
};

// Dimming runs on the GUI thread only and is off when the program is used
// remotely (over SSH). No overlay is shown where the window system cannot show
// it half-transparent (X without a compositor); the calls still nest.
bool DimmingAllowed();
// Nested: the first call with a main form makes the overlay and fades it in.
void ShowDimmedForm(int kind);
// The last matching call fades the overlay out and releases it.
void HideDimmedForm();
// Shows the form modally over a temporary overlay when no dimming is active;
// the overlay goes in every case, also when the dialog throws.
int ShowModalDimmed(TForm* form, int kind);
int DimmedCount();
TDimmedForm* DimmedForm();

// Disables a window while a step runs that must take none of its commands (a
// download's loop); on release the window is enabled again, when it was, and the
// widget that had its focus gets it back.
class TDisabledWindow {
public:
    explicit TDisabledWindow(QWidget* window);
    // Disables only `controls` of `window` (a cancel button stays usable); on release those that
    // were enabled are enabled again and the focus goes back as above.
    TDisabledWindow(QWidget* window, const QList<QWidget*>& controls);
    TDisabledWindow(const TDisabledWindow&) = delete;
    TDisabledWindow& operator=(const TDisabledWindow&) = delete;
    ~TDisabledWindow() { Release(); }
    // Ends the disabling now (once).
    void Release();

private:
    QPointer<QWidget> window_;
    QPointer<QWidget> focus_;
    QList<QPointer<QWidget>> controls_;   // disabled here; empty: the window itself
    bool wasEnabled_ = false;
};

// Parks the program's visible stay-on-top windows while an external module
// runs: hides them keeping their geometry, and brings them back on release
// without running their show handlers.
class TFormRestore {
public:
    TFormRestore();
    TFormRestore(const TFormRestore&) = delete;
    TFormRestore& operator=(const TFormRestore&) = delete;
    ~TFormRestore();

private:
    struct TParked {
        QPointer<QWidget> Form;
        QRect Geometry;
    };
    QPointer<QWidget> active_;
    QList<TParked> parked_;
};
