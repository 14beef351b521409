// Remembered form size and position, the foreground switch and the screen scale.
#pragma once
#include <QRect>
#include <QString>

class QWidget;
class QWindow;

// Remembered size and position of forms in the user settings ("UserMode.INI",
// section "MODE"), the foreground switch and the program's screen scale.

// Where a form goes when no position is stored.
enum TPlacementMode { pmCenter = 0, pmTopLeft = 1, pmTopRight = 2, pmBottomRight = 3, pmKeepPosition = 4 };

// Loads prefix.Width/.Height/.Left/.Top (prefix: the form's name when empty),
// answers prefix.Add0 (defaultExtra when none is stored) and places the form
// on the monitor where new windows appear. Stored sizes below 50 pixels are ignored.
int LoadFormPlacement(QWidget* form, const QString& folder = QString(), const QString& prefix = QString(),
                      int defaultExtra = -1, int mode = pmCenter);
// Saves size and position (monitor-relative); an extra value of -1 is not written.
// With offset 1 the position is saved 50 pixels further right and down.
void SaveFormPlacement(QWidget* form, const QString& folder = QString(), const QString& prefix = QString(),
                       int extra = -1, int offset = 0);

// The work area of the primary screen.
void GetWorkArea(QRect& rect);
// Puts the form on the monitor where new windows appear.
void PlaceForm(QWidget* form);
// Centres the form over the window of `over` (the active window when none),
// kept inside the work area of that window's screen.
void CenterOverWindow(QWidget* form, const QWidget* over);
// Raises the window and makes it active; answers whether it is the active window now.
bool BringWindowToForeground(QWidget* window);

// The screen scale in percent from the first line of "SCA.INI" (100 by default),
// read once on first use.
int ScreenScalePercent();
// Reads "SCA.INI" again (start-up and tests).
int ReloadScreenScale();
