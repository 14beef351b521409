// Offscreen showing and rendering, mouse and key input through widget or window, pixel readers.
#include "support/widgetkit.h"

#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QBuffer>
#include <QDropEvent>
#include <QEnterEvent>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <QWidget>

#include "support/testsupport.h"
#include "support/waits.h"

namespace widgetkit {
namespace {
// Drives widgets as a user would and reads back what they paint. The Mouse functions send events
// straight to the given widget and keep the held buttons in g_held, which outlives a single call,
// so a press needs its release. The Pointer functions and SendKey go through the native window,
// where Qt picks the receiver itself. Helpers for menus and modal windows start a polling timer
// before the call that may block, and the timer acts from inside that nested event loop. Render
// and Shown deliver the images for the pixel readers.
Qt::MouseButtons g_held;

// g_held becomes the event's buttons(), so callers must update it before they call.
void SendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::KeyboardModifiers modifiers)
{
    const QPointF local(pos);
    const QPointF global(widget->mapToGlobal(pos));
    QMouseEvent event(type, local, local, global, button, g_held, modifiers);
    QApplication::sendEvent(widget, &event);
}
}

void ShowOffscreen(QWidget* widget, QSize size)
{
    // A default QSize is invalid and leaves the widget's size alone.
    if (size.isValid())
        widget->resize(size);
    widget->show();
    (void)QTest::qWaitForWindowExposed(widget->window(), widgetkit::kStateWaitMs);
    ProcessEvents();
}

// Paints the widget anew into an image, starting from transparent, so places that nothing paints
// keep alpha 0. Painting uses the premultiplied format; the result is converted so that the
// readers compare plain ARGB values.
QImage Render(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    widget->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Takes the pixels from the screen, where Render would paint them again, and so shows what has
// really been painted so far. The image is null while the window has no native handle.
QImage Shown(QWidget* widget)
{
    QWidget* window = widget->window();
    if (!window->windowHandle() || !widget->screen())
        return QImage();
    const QPoint at = widget->mapTo(window, QPoint(0, 0));
    return widget->screen()
        ->grabWindow(window->winId(), at.x(), at.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

void MousePress(QWidget* widget, QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    // Set before sending: the buttons() of a press include the button just pressed.
    g_held |= button;
    SendMouse(widget, QEvent::MouseButtonPress, pos, button, modifiers);
}

void MouseRelease(QWidget* widget, QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    // Cleared before sending: with left and right held, the release of left carries only right.
    g_held &= ~Qt::MouseButtons(button);
    SendMouse(widget, QEvent::MouseButtonRelease, pos, button, modifiers);
}

// A move has no button of its own, but carries the held ones, so MousePress, MouseMove and
// MouseRelease together make a drag.
void MouseMove(QWidget* widget, QPoint pos)
{
    SendMouse(widget, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoModifier);
}

void MouseClick(QWidget* widget, QPoint pos, Qt::MouseButton button)
{
    // The press may delete the widget. There is then nobody to release on, but g_held must still
    // lose the button, or later events would carry it.
    QPointer<QWidget> guard(widget);
    MousePress(widget, pos, button);
    if (guard)
        MouseRelease(widget, pos, button);
    else
        g_held &= ~Qt::MouseButtons(button);
}

// Finds the check box by asking the style, with an option filled much as an item view would fill
// it, so the click fits whatever style is active.
void ClickItemCheck(QListWidget* list, int row)
{
    QListWidgetItem* item = list->item(row);
    ASSERT_TRUE(item) << "no entry " << row;
    // Must come before visualItemRect, whose result depends on the scroll position.
    list->scrollToItem(item);
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.rect = list->visualItemRect(item);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.checkState = item->checkState();
    option.text = item->text();
    option.font = list->font();
    option.fontMetrics = QFontMetrics(option.font);
    option.widget = list;
    const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
    // The item's rectangle is in viewport coordinates, so the viewport gets the click.
    MouseClick(list->viewport(), box.center());
}

// `delta` is the vertical angle in eighths of a degree: 120 is one notch of a common wheel, and a
// negative value turns towards the user.
void Wheel(QWidget* widget, int delta)
{
    const QPointF pos(5, 5);
    QWheelEvent event(pos, widget->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

// Sends press, release, double click, release, the order in which Qt reports a real one: the
// second press arrives as the double click event. Each step may delete the widget, hence the
// guard.
void MouseDoubleClick(QWidget* widget, QPoint pos, Qt::MouseButton button)
{
    QPointer<QWidget> guard(widget);
    MouseClick(widget, pos, button);
    if (!guard)
        return;
    g_held |= button;
    SendMouse(widget, QEvent::MouseButtonDblClick, pos, button, Qt::NoModifier);
    if (guard)
        MouseRelease(widget, pos, button);
    else
        g_held &= ~Qt::MouseButtons(button);
}

void MouseEnter(QWidget* widget, QPoint pos)
{
    const QPointF local(pos);
    QEnterEvent event(local, local, QPointF(widget->mapToGlobal(pos)));
    QApplication::sendEvent(widget, &event);
}

void MouseLeave(QWidget* widget)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

namespace {
// The widget's window and the point in its coordinates; null when not shown.
QWindow* WindowPoint(QWidget* widget, QPoint pos, QPoint& at)
{
    QWindow* window = widget ? widget->window()->windowHandle() : nullptr;
    // Going through global coordinates works for a child at any depth in the window.
    if (window)
        at = window->mapFromGlobal(widget->mapToGlobal(pos));
    return window;
}
}

// Does not touch g_held, so a press made here must be ended with PointerRelease, not MouseRelease.
// Nothing is sent when the widget's window has no handle.
void PointerPress(QWidget* widget, QPoint pos, Qt::MouseButton button)
{
    QPoint at;
    if (QWindow* window = WindowPoint(widget, pos, at))
        QTest::mousePress(window, button, Qt::NoModifier, at);
}

void PointerRelease(QWidget* widget, QPoint pos, Qt::MouseButton button)
{
    QPoint at;
    if (QWindow* window = WindowPoint(widget, pos, at))
        QTest::mouseRelease(window, button, Qt::NoModifier, at);
}

void PointerMove(QWidget* widget, QPoint pos)
{
    QPoint at;
    if (QWindow* window = WindowPoint(widget, pos, at))
        QTest::mouseMove(window, at);
}

// Plays a whole drag: enter, move, then drop or leave. The return value is the answer to the move,
// and `dropped` receives the answer to the drop itself; the two can differ. With copy and move
// offered and a widget that accepts the move as copy, the result is CopyAction.
Qt::DropAction DragTextOver(QWidget* widget, QPoint pos, const QString& text, Qt::DropAction* dropped,
                            Qt::DropActions offered)
{
    if (dropped)
        *dropped = Qt::IgnoreAction;
    QPoint at;
    QWindow* window = WindowPoint(widget, pos, at);
    if (!window)
        return Qt::IgnoreAction;
    QMimeData data;
    data.setText(text);
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &move);
    const Qt::DropAction answered = move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
    // A refused drag ends with a leave, as a real one would, so the widget can clear its drag
    // state.
    if (answered == Qt::IgnoreAction) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(window, &leave);
        return answered;
    }
    QDropEvent drop(QPointF(at), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    if (dropped)
        *dropped = drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    return answered;
}

void PointerClick(QWidget* widget, QPoint pos, Qt::MouseButton button, int holdMs)
{
    QPoint at;
    QWindow* window = WindowPoint(widget, pos, at);
    if (!window)
        return;
    // The press, or an event handled during the hold, may destroy the window.
    QPointer<QWindow> wguard(window);
    QTest::mousePress(window, button, Qt::NoModifier, at);
    // qWait keeps events running, so timers started by the press fire during the hold.
    if (holdMs > 0)
        QTest::qWait(holdMs);
    if (wguard)
        QTest::mouseRelease(window, button, Qt::NoModifier, at);
}

// `open` may block in the menu's own event loop until the menu closes, so the watch has to run
// beforehand and do its work from inside that loop. The result tells whether a menu came.
bool WithPopupMenu(const std::function<void()>& open, const std::function<void(QMenu*)>& onMenu)
{
    bool came = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // Stopped before the callback, which may run events itself; a further tick would handle
        // the same menu twice.
        watch.stop();
        came = true;
        onMenu(menu);
        // A menu left open would keep a blocking `open` from returning.
        if (menu->isVisible())
            menu->close();
    });
    watch.start(10);
    // After a blocking `open` the watch has already stopped and the wait below ends at once; the
    // wait serves menus that appear later.
    open();
    // a menu that never showed leaves `came` false, which the caller checks
    (void)QTest::qWaitFor([&] { return !watch.isActive(); }, kStateWaitMs);
    watch.stop();
    return came;
}

bool ClickContextMenuItem(QWidget* widget, QPoint pos, const QString& caption)
{
    bool clicked = false;
    (void)WithPopupMenu([&] { PointerClick(widget, pos, Qt::RightButton); }, [&](QMenu* menu) {
        // Captions are compared without the mnemonic mark, so "&Copy" matches "Copy". A disabled
        // entry is passed over and the result stays false.
        for (QAction* a : menu->actions())
            if (QString(a->text()).remove(u'&') == caption && a->isEnabled()) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                clicked = true;
                break;
            }
    });
    return clicked;   // false also when no menu came
}

void KeyClick(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(widget, key, modifiers);
}

void KeyPress(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyPress(widget, key, modifiers);
}

void KeyRelease(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyRelease(widget, key, modifiers);
}

void TypeText(QWidget* widget, const QString& text)
{
    QTest::keyClicks(widget, text);
}

// Commands whose key events still carry printable text. A widget that looked at the text alone
// would take them for typing.
QList<TypedKey> CommandKeys()
{
    return {
        {"Alt+J", Qt::Key_J, QStringLiteral("j"), Qt::AltModifier},
        {"Alt+Shift+K", Qt::Key_K, QStringLiteral("K"), Qt::AltModifier | Qt::ShiftModifier},
        {"Alt+1", Qt::Key_1, QStringLiteral("1"), Qt::AltModifier},
        {"Alt+-", Qt::Key_Minus, QStringLiteral("-"), Qt::AltModifier},
        {"Alt+Ö", Qt::Key_Odiaeresis, QStringLiteral("ö"), Qt::AltModifier},
        {"Ctrl+J", Qt::Key_J, QStringLiteral("j"), Qt::ControlModifier},
        {"Ctrl+Shift+J", Qt::Key_J, QStringLiteral("J"), Qt::ControlModifier | Qt::ShiftModifier},
        {"Ctrl+Alt+J", Qt::Key_J, QStringLiteral("j"), Qt::ControlModifier | Qt::AltModifier},
    };
}

// Characters typed with AltGr, in the forms a key event can take: no modifier, the group switch,
// or Ctrl+Alt with the base key. The last has the same modifiers as Ctrl+Alt+J in CommandKeys, so
// modifiers alone cannot tell the two apart; here the text differs from the key's own character,
// as "@" on Q.
QList<TypedKey> GermanAltGrKeys()
{
    const Qt::KeyboardModifiers windows = Qt::ControlModifier | Qt::AltModifier;
    return {
        {"@", Qt::Key_At, QStringLiteral("@"), Qt::NoModifier},
        {"€", Qt::Key(0x20ac), QStringLiteral("€"), Qt::NoModifier},
        {"{", Qt::Key_BraceLeft, QStringLiteral("{"), Qt::GroupSwitchModifier},
        {"[", Qt::Key_8, QStringLiteral("["), windows},
        {"]", Qt::Key_9, QStringLiteral("]"), windows},
        {"}", Qt::Key_0, QStringLiteral("}"), windows},
        {"\\", Qt::Key_ssharp, QStringLiteral("\\"), windows},
        {"~", Qt::Key_Plus, QStringLiteral("~"), windows},
        {"|", Qt::Key_Less, QStringLiteral("|"), windows},
        {"µ", Qt::Key_M, QStringLiteral("µ"), windows},
        {"@ (Windows)", Qt::Key_Q, QStringLiteral("@"), windows},
        {"€ (Windows)", Qt::Key_E, QStringLiteral("€"), windows},
    };
}

// `widget` only selects the window; Qt then hands the key to the widget that has the focus there.
// The text is sent as given, which lets key and text differ, as with "[" on the 8 key.
void SendKey(QWidget* widget, const TypedKey& key)
{
    QWidget* target = widget ? widget : QApplication::focusWidget();
    if (target && target->window()->windowHandle())
        QTest::sendKeyEvent(QTest::Click, target->window()->windowHandle(), key.key, key.text, key.mods);
    ProcessEvents();
}

void ProcessEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

QColor PixelAt(const QImage& image, QPoint pos)
{
    // Outside the image the result is an invalid colour, which a test can tell from any painted
    // one.
    if (!image.rect().contains(pos))
        return QColor();
    return image.pixelColor(pos);
}

int CountPixels(const QImage& image, const QRect& area, const std::function<bool(QColor)>& match)
{
    // Parts of the area beyond the image are cut off: in a 10 x 10 image, an area of 5 x 5 at (8,
    // 8) leaves 2 x 2 pixels. QRect's right and bottom are inclusive, hence <=; an empty cut runs
    // no loop.
    const QRect r = area.intersected(image.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (match(image.pixelColor(x, y)))
                ++n;
    return n;
}

// Alpha counts too: a half-transparent red is not an opaque red.
int CountColor(const QImage& image, const QRect& area, QColor color)
{
    const QRgb want = color.rgba();
    return CountPixels(image, area, [want](QColor c) { return c.rgba() == want; });
}

// A transparent pixel counts as ink against an opaque background. An area wholly outside the image
// has none.
bool HasInk(const QImage& image, const QRect& area, QColor background)
{
    const QRgb bg = background.rgba();
    return CountPixels(image, area, [bg](QColor c) { return c.rgba() != bg; }) > 0;
}

// Joins the single pixels into one rectangle: ink at (3, 4) and (7, 2) gives 5 x 3 at (3, 2).
// Without ink the rectangle is null.
QRect InkBounds(const QImage& image, QColor background)
{
    const QRgb bg = background.rgba();
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != bg)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

QByteArray FilledPng(QSize size, QColor color)
{
    // This format has no alpha, so the PNG is opaque whatever the colour's alpha.
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

QString SaveScreenshot(const QImage& image, const QString& name)
{
    const QString path = testsupport::OutputFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
    image.save(path, "PNG");
    return path;
}

// Returns at once and must be called before the modal window is opened, since that call blocks;
// the timer then fires in the modal loop. `focused` is written later, so it must still exist by
// then.
void KeyIntoNextModal(Qt::Key key, Qt::KeyboardModifiers modifiers, QString* focused)
{
    auto* poll = new QTimer;
    // Shared, because the count must outlive this function and the lambda's own copies are const.
    auto waited = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && QTest::qWaitForWindowActive(modal, 1000)) {
            // Stopped before the key is sent: the key may open another modal window, which must
            // not get it as well.
            poll->stop();
            poll->deleteLater();
            ProcessEvents();
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : modal;
            // Read before the key, which may close the window and delete the target.
            if (focused)
                *focused = target->objectName();
            QTest::keyClick(target, key, modifiers);
            return;
        }
        // Counts ticks of 10 ms, not real time, so the failure comes after about two minutes or
        // later on a slow machine.
        if ((*waited += 10) > kStateWaitMs) {
            poll->stop();
            poll->deleteLater();
            ADD_FAILURE() << "no modal window appeared";
        }
    });
    poll->start(10);
}

TEventWatch::TEventWatch(std::function<void(QObject*, QEvent*)> seen) : seen_(std::move(seen))
{
    // A filter on the application sees events before their receivers do, for objects of the main
    // thread.
    qApp->installEventFilter(this);
}

TEventWatch::~TEventWatch() { qApp->removeEventFilter(this); }

bool TEventWatch::eventFilter(QObject* watched, QEvent* event)
{
    seen_(watched, event);
    // False lets the event go on to its receiver, so watching does not change what the program
    // does.
    return false;
}

} // namespace widgetkit
