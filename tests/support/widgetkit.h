// Test support: widgets shown offscreen and rendered, mouse and key input, pixel readers.
#pragma once
#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <Qt>
#include <functional>

class QListWidget;
class QMenu;
class QWidget;

// Widget tests: show a widget offscreen, render it to an image, send mouse
// and keyboard input and read back pixels.
namespace widgetkit {

// Resizes (when a size is given), shows and waits until the window is exposed.
void ShowOffscreen(QWidget* widget, QSize size = QSize());

// The widget as it paints now (children included), in ARGB32 at 1:1 scale.
QImage Render(QWidget* widget);

// What the window system holds of the widget now (its window's backing store),
// without painting anything again; null when the window was never shown.
QImage Shown(QWidget* widget);

// Mouse input in the widget's coordinates. `buttons` are the buttons held
// after the event; the kit keeps track of them between calls.
void MousePress(QWidget* widget, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
                Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void MouseRelease(QWidget* widget, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void MouseMove(QWidget* widget, QPoint pos);
void MouseClick(QWidget* widget, QPoint pos, Qt::MouseButton button = Qt::LeftButton);
void MouseDoubleClick(QWidget* widget, QPoint pos, Qt::MouseButton button = Qt::LeftButton);
// A left click on the check box of the list's entry `row`, where the list's style draws it.
void ClickItemCheck(QListWidget* list, int row);
// One wheel turn of `delta` (120 a notch; negative turns down) at (5, 5).
void Wheel(QWidget* widget, int delta);
// Enter/leave notifications as a real pointer would cause them.
void MouseEnter(QWidget* widget, QPoint pos);
void MouseLeave(QWidget* widget);

// Mouse input as the window system delivers it: through the widget's window,
// so the pressed button's implicit grab and any mouse grab decide which widget
// gets it, as for a real pointer. `holdMs` waits between press and release.
void PointerPress(QWidget* widget, QPoint pos, Qt::MouseButton button = Qt::LeftButton);
void PointerRelease(QWidget* widget, QPoint pos, Qt::MouseButton button = Qt::LeftButton);
void PointerMove(QWidget* widget, QPoint pos);
void PointerClick(QWidget* widget, QPoint pos, Qt::MouseButton button = Qt::LeftButton, int holdMs = 0);
// Runs `open`, then `onMenu` on the pop-up menu it opened, also from inside the menu's own loop;
// a menu still open after `onMenu` is closed. False when no menu came.
bool WithPopupMenu(const std::function<void()>& open, const std::function<void(QMenu*)>& onMenu);
// A right click at `pos` of the widget, then a click on the enabled item `caption` (ampersands
// ignored) of the pop-up menu it opens, also from inside the menu's own loop; false when no menu
// or no such item came.
bool ClickContextMenuItem(QWidget* widget, QPoint pos, const QString& caption);

// Text dragged from another program over the widget's window to `pos` of the widget, as the
// window system delivers a drag: through the window, which hands it to the widget there that
// takes drops. Answers the action the drag was answered with over the point (IgnoreAction:
// refused). A source drops only where it was answered: then `dropped` gets the drop's action.
Qt::DropAction DragTextOver(QWidget* widget, QPoint pos, const QString& text,
                            Qt::DropAction* dropped = nullptr,
                            Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction);

// Keyboard input through QTest.
void KeyClick(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void KeyPress(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void KeyRelease(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void TypeText(QWidget* widget, const QString& text);

// A key as a keyboard brings it: the key, the text it carries and the modifiers held.
struct TypedKey {
    const char* what;
    Qt::Key key;
    QString text;
    Qt::KeyboardModifiers mods;
};
// Keys with Alt or Ctrl that are no shortcut of a text edit: letters, digits and signs with the
// text they carry (the letter itself).
QList<TypedKey> CommandKeys();
// The characters of a German keyboard's AltGr: as X11 brings them (no modifier, or the group
// switch) and as Windows does (Ctrl+Alt with the key of the printed character).
QList<TypedKey> GermanAltGrKeys();
// The key through the widget's window (null: the focus widget's) to its focused widget, as the
// window system delivers it: shortcuts and mnemonics come first.
void SendKey(QWidget* widget, const TypedKey& key);

// Once the next modal window is shown and active, notes the object name of its focus widget
// in `focused` (when given) and sends it `key` as a keyboard does; a modal window that does
// not appear within two minutes fails the test.
void KeyIntoNextModal(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QString* focused = nullptr);

// Runs pending events (paints, posted events, zero timers).
void ProcessEvents();

// Pixel readers.
QColor PixelAt(const QImage& image, QPoint pos);
int CountPixels(const QImage& image, const QRect& area, const std::function<bool(QColor)>& match);
int CountColor(const QImage& image, const QRect& area, QColor color);
// True when some pixel of the area differs from `background`.
bool HasInk(const QImage& image, const QRect& area, QColor background);
// The smallest rectangle holding every pixel that differs from `background`; null when none does.
QRect InkBounds(const QImage& image, QColor background);

// The PNG bytes of a picture of `size` filled with `color`.
QByteArray FilledPng(QSize size, QColor color);

// Writes the image as <test output folder>/<name>.png and returns the path.
QString SaveScreenshot(const QImage& image, const QString& name);

// Sees every event of the application before it is delivered (a window system's doing can be
// played into it), while it lives.
class TEventWatch : public QObject {
public:
    explicit TEventWatch(std::function<void(QObject*, QEvent*)> seen);
    ~TEventWatch() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(QObject*, QEvent*)> seen_;
};

} // namespace widgetkit
