// Takes a real screen picture on an X display: a window painting a
// checkerboard stands at (100, 80), 160 x 120; the capture form is shown over
// the desktop and the pointer (xdotool, else posted mouse events) drags
// exactly over the window. Writes OUT/capture-xcb-grab.png (what was taken)
// and OUT/capture-xcb-window.png (the window as it paints itself), then says
// "taken W H" or "nothing". Ends by itself after 30 seconds.
//   capturepeer OUT
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "longtext/capture/capturerect.h"

namespace {

const QRect kWindow(100, 80, 160, 120);
QProcess* g_pointer = nullptr;

void Say(const QString& line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

class Checkerboard : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        for (int y = 0; y < height(); y += 8)
            for (int x = 0; x < width(); x += 8)
                p.fillRect(x, y, 8, 8, ((x + y) / 8) % 2 ? QColor(0x20, 0x40, 0x80) : QColor(0xF0, 0xC0, 0x10));
        p.fillRect(0, 0, width(), 2, QColor(0x00, 0xA0, 0x00));   // a top edge that must not shift
    }
};

void Pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

// Drags over the window on the shown capture form.
void Drag()
{
    TCaptureRectForm* form = ShownCaptureForm();
    if (!form || !form->windowHandle() || !form->windowHandle()->isExposed()) {
        QTimer::singleShot(50, Drag);
        return;
    }
    const QPoint from = kWindow.topLeft(), to = kWindow.topLeft() + QPoint(kWindow.width(), kWindow.height());
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (!xdotool.isEmpty()) {
        Say(QStringLiteral("pointer xdotool"));
        g_pointer = new QProcess(qApp);
        g_pointer->start(xdotool, {"mousemove", QString::number(from.x()), QString::number(from.y()), "sleep", "0.2",
                             "mousedown", "1", "sleep", "0.1", "mousemove", QString::number(from.x() + 60),
                             QString::number(from.y() + 50), "sleep", "0.1", "mousemove", QString::number(to.x()),
                             QString::number(to.y()), "sleep", "0.2", "mouseup", "1"});
        return;
    }
    Say(QStringLiteral("pointer posted"));
    const QPoint local = form->mapFromGlobal(from), end = form->mapFromGlobal(to);
    QMouseEvent press(QEvent::MouseButtonPress, local, form->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(form, &press);
    QMouseEvent move(QEvent::MouseMove, end, form->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, end, form->mapToGlobal(end), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(form, &release);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    QTimer::singleShot(30000, [] { std::_Exit(3); });

    Checkerboard window;
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setGeometry(kWindow);
    window.show();
    QElapsedTimer wait;
    wait.start();
    while ((!window.windowHandle() || !window.windowHandle()->isExposed()) && wait.elapsed() < 5000)
        Pump(20);
    Pump(300);
    QApplication::sync();
    Say(QStringLiteral("shown %1 %2").arg(window.geometry().x()).arg(window.geometry().y()));
    window.grab().toImage().save(out + QStringLiteral("/capture-xcb-window.png"), "PNG");

    QTimer::singleShot(0, Drag);
    const QImage taken = CaptureScreenRect(false, false, 0);
    if (g_pointer)
        g_pointer->waitForFinished(5000);
    if (taken.isNull()) {
        Say(QStringLiteral("nothing"));
        return 1;
    }
    taken.save(out + QStringLiteral("/capture-xcb-grab.png"), "PNG");
    Say(QStringLiteral("taken %1 %2").arg(taken.width()).arg(taken.height()));
    return 0;
}
