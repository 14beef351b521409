// The form look every form gets when set up: monitor placement, help context, skin.
#pragma once
#include <QRect>

class QWidget;
class QWindow;

// The form look every form gets when it is set up: placement on the monitor
// the user works on, help context and the skin.

// Installs ApplyFormLook into the form set-up hook (the form-look unit's
// start); FinalizeFormLook clears the hook again.
void InitFormLook();
void FinalizeFormLook();

// Placement, help context and the skin. The skin comes from the class
// registered as "TColorWrapper" (an instance's "SetProperties"(form));
// without it forms get no skin. A class registered as "TLookAndFeelWrapper"
// takes over the whole treatment: an instance's "FormSetup"(form, place) runs
// instead (it must not call back into this one).
void ApplyFormLook(QWidget* form, bool place);

// Monitors are the application's screens in their order (the primary first).
int MonitorCount();
// Full rectangle and work area of a monitor; empty rectangles for a bad index.
QRect MonitorBounds(int index);
QRect MonitorWorkArea(int index);
// The work area of the primary monitor.
QRect PrimaryWorkArea();
// The monitor that holds the point, else the nearest one; -1 without monitors.
int MonitorNearestPoint(const QPoint& p);

// True when the intersection is wider and higher than half the form.
bool MonitorHoldsMostOf(const QRect& monitor, const QRect& form);

// The monitor on which new windows appear; -1 when none can be told.
int GetTargetMonitor();
int GetFormMonitorIndex(const QWidget* form);
int ToMonitorRelative(const QWidget* form, int value, bool horizontal);

void PlaceFormOnMonitor(QWidget* form, bool force);
void PlaceWindowOnMonitor(QWindow* window);
void CenterFormInWorkArea(QWidget* form);
// Centres the control in the monitor's work area or clamps it into it. A window placed
// before it is shown is fitted once more when it opens: into the work area of the screen
// that holds the most of it, frame included, shrunk (not below its minimum) when larger.
void MoveToMonitor(QWidget* control, int monitor, bool center);
// Moves the control by the offset between the work area it lies in and the target, then
// fits it wholly into the work area nearest to it (shrunk when larger).
void ClampIntoWorkArea(QWidget* control, const QRect& target);

// The owner a dialog gets while another modal window is open: sets the
// form's transient parent and answers the owner chosen (or none).
QWidget* SetModalOwnerWndParent(QWidget* form);
QWidget* FindActiveModalForm(const QWidget* created);
// Shows the form on top and makes it the active window.
void BringFormToFront(QWidget* form);
