// Loading and saving form placement, the work area and the screen scale.
#include "uikit/placement.h"

#include <QApplication>
#include <QScreen>
#include <algorithm>
#include <QFile>
#include <QWidget>

#include "foundation/usermode.h"
#include "platform/programdir.h"
#include "platform/textcodec.h"
#include "uikit/formlook.h"

namespace {
// Keeps the size, position and one extra number of a form in the user settings, and answers the
// program's screen scale. LoadFormPlacement and SaveFormPlacement meet in the same keys, built by
// KeyPrefix. Loading settles the size first, then the position, and hands the form to PlaceForm
// last. CenterOverWindow and BringWindowToForeground work on live windows and store nothing. The
// scale is held in g_screenScale, which ScreenScalePercent fills on first use.
constexpr int kMinStoredSize = 50;
// The edge width and height the system adds round a maximised window.
constexpr int kEdge = 2;

// A negative value means that the scale has not been read yet.
int g_screenScale = -1;

// Forms that share an object name and pass no prefix also share their stored values within a
// folder.
QString KeyPrefix(const QWidget* form, const QString& prefix)
{
    return prefix.isEmpty() ? form->objectName() : prefix;
}

int ReadInt(const QString& key, int def, const QString& folder)
{
    return UserModeReadInteger(key, def, folder, false);
}

// The limits apply after the fallback to the designed size, so that size is bounded too: stored
// 30, designed 400 and minimum 450 give 450. A limit of 0 means no limit.
int ConstrainedSize(int stored, int designed, int minimum, int maximum)
{
    if (stored < kMinStoredSize)
        stored = designed;
    if (minimum != 0 && stored < minimum)
        return minimum;
    if (maximum != 0 && stored > maximum)
        return maximum;
    return stored;
}
}

void GetWorkArea(QRect& rect) { rect = PrimaryWorkArea(); }

void PlaceForm(QWidget* form) { PlaceFormOnMonitor(form, false); }

int LoadFormPlacement(QWidget* form, const QString& folder, const QString& prefix, int defaultExtra, int mode)
{
    if (!form)
        return defaultExtra;
    const QString p = KeyPrefix(form, prefix);
    QRect wa;
    GetWorkArea(wa);
    // QWIDGETSIZE_MAX is Qt's value for a widget without a maximum; it becomes 0, which
    // ConstrainedSize takes as no limit.
    const int maxW = form->maximumWidth() >= QWIDGETSIZE_MAX ? 0 : form->maximumWidth();
    const int maxH = form->maximumHeight() >= QWIDGETSIZE_MAX ? 0 : form->maximumHeight();
    const int w = ConstrainedSize(ReadInt(p + QStringLiteral(".Width"), form->width(), folder), form->width(),
                                  form->minimumWidth(), maxW);
    const int h = ConstrainedSize(ReadInt(p + QStringLiteral(".Height"), form->height(), folder), form->height(),
                                  form->minimumHeight(), maxH);
    form->resize(w, h);
    // Default positions use the size the form has now.
    int left = 0, top = 0;
    // In a work area at x 0 and 1920 wide, a form 800 wide gets left 560 when centred and 1120 at
    // the right edge.
    switch (mode) {
    case pmCenter:
        left = wa.x() + (wa.width() - form->width()) / 2;
        top = wa.y() + (wa.height() - form->height()) / 2;
        break;
    case pmTopLeft: left = wa.x(); top = wa.y(); break;
    case pmTopRight: left = wa.x() + wa.width() - form->width(); top = wa.y(); break;
    case pmBottomRight:
        left = wa.x() + wa.width() - form->width();
        top = wa.y() + wa.height() - form->height();
        break;
    default: break;
    }
    // pmKeepPosition passes over stored positions as well, not just the defaults.
    if (mode != pmKeepPosition)
        form->move(ReadInt(p + QStringLiteral(".Left"), left, folder), ReadInt(p + QStringLiteral(".Top"), top, folder));
    const int extra = ReadInt(p + QStringLiteral(".Add0"), defaultExtra, folder);
    PlaceForm(form);
    return extra;
}

void SaveFormPlacement(QWidget* form, const QString& folder, const QString& prefix, int extra, int offset)
{
    if (!form)
        return;
    const QString p = KeyPrefix(form, prefix);
    const bool maximised = form->isMaximized();
    // Takes 8 pixels off a maximised form, so 1928 is stored as 1920.
    const int w = maximised ? form->width() - 4 * kEdge : form->width();
    const int h = maximised ? form->height() - 4 * kEdge : form->height();
    UserModeWriteInteger(p + QStringLiteral(".Width"), w, folder);
    UserModeWriteInteger(p + QStringLiteral(".Height"), h, folder);
    int left = 0, top = 0;
    // Offset 1 counts for a maximised form too; without it, a maximised form stores 0 for both
    // coordinates.
    if (offset == 1) {
        left = ToMonitorRelative(form, form->x() + 50, true);
        top = ToMonitorRelative(form, form->y() + 50, false);
    } else if (!maximised) {
        left = ToMonitorRelative(form, form->x(), true);
        top = ToMonitorRelative(form, form->y(), false);
    }
    UserModeWriteInteger(p + QStringLiteral(".Left"), left, folder);
    UserModeWriteInteger(p + QStringLiteral(".Top"), top, folder);
    // Skipping -1 leaves an Add0 value from an earlier save in place.
    if (extra != -1)
        UserModeWriteInteger(p + QStringLiteral(".Add0"), extra, folder);
}

void CenterOverWindow(QWidget* form, const QWidget* over)
{
    const QWidget* window = over ? over->window() : QApplication::activeWindow();
    if (!form || !window || window == form || !window->isVisible())
        return;
    const QScreen* screen = window->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const QSize size = form->frameGeometry().size();
    QPoint at = window->frameGeometry().center() - QPoint(size.width() / 2, size.height() / 2);
    if (area.isValid()) {
        // QRect::right() is the last pixel inside, hence the + 1. With an area from 0 to 1919 and
        // a form 800 wide, x ends at 1120 at most. The inner max keeps the upper bound from
        // falling below the lower one, which std::clamp forbids; a form wider than the area
        // therefore starts at its left edge.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    }
    form->move(at);
}

bool BringWindowToForeground(QWidget* window)
{
    if (!window)
        return false;
    QWidget* top = window->window();
    top->raise();
    top->activateWindow();
    // The window system may refuse or delay activation, so false can also mean not yet.
    return QApplication::activeWindow() == top;
}

int ReloadScreenScale()
{
    // Set before the file is tried, so a missing or unreadable file or a bad number gives 100 and
    // not the earlier value.
    g_screenScale = 100;
    QString text;
    if (!QFile::exists(ProgramFile(QStringLiteral("SCA.INI"))) || !ReadTextFile(ProgramFile(QStringLiteral("SCA.INI")), text))
        return g_screenScale;
    const QString first = text.section(QLatin1Char('\n'), 0, 0).remove(QLatin1Char('\r')).trimmed();
    bool ok = false;
    // The whole trimmed line must be a number: "125" is taken, "125 %" is not.
    const int v = first.toInt(&ok);
    if (ok)
        g_screenScale = v;
    return g_screenScale;
}

int ScreenScalePercent()
{
    if (g_screenScale < 0)
        ReloadScreenScale();
    return g_screenScale;
}
