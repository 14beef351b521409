// An Xvfb server on a free display and helper programs run on it, read a line at a time.
#include "support/xdisplay.h"

#include <QElapsedTimer>
#include <QStandardPaths>

#include "support/testsupport.h"

namespace testsupport {

// Copies the test's own environment and overrides only what picks the display, so search paths and
// the like still reach the program.
QProcessEnvironment DisplayEnvironment(const QString& display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Left set, it could draw a program that prefers Wayland away from the Xvfb display.
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

XServer::XServer()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return;
    server_.start(xvfb, {"-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp", "-noreset"});
    if (!server_.waitForStarted(5000))
        return;
    QElapsedTimer timer;
    timer.start();
    // The number arrives once the server is ready, so this waits in slices of 100 ms for a whole
    // line. If the server ends or ten seconds pass, the line read below is empty and `display`
    // stays unset.
    while (!server_.canReadLine() && timer.elapsed() < 10000 && server_.state() == QProcess::Running)
        server_.waitForReadyRead(100);
    const QByteArray number = server_.readLine().trimmed();
    if (!number.isEmpty())
        display = QStringLiteral(":") + QString::fromLatin1(number);
}

XServer::~XServer()
{
    // Asked to end first, Xvfb can remove its lock file and socket; only one that hangs for three
    // seconds is killed.
    server_.terminate();
    if (!server_.waitForFinished(3000))
        server_.kill();
    server_.waitForFinished(1000);
}

Peer::Peer(const QString& display, const QString& program, const QStringList& args, const QString& workingDir)
{
    process_.setProcessEnvironment(DisplayEnvironment(display));
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!workingDir.isEmpty())
        process_.setWorkingDirectory(workingDir);
    process_.start(HelperProgram(program), args);
    process_.waitForStarted(5000);
}

Peer::~Peer()
{
    process_.kill();
    process_.waitForFinished(2000);
}

void Peer::ReadLines()
{
    while (process_.canReadLine())
        lines_ << QString::fromUtf8(process_.readLine()).trimmed();
}

// Lines are kept, not used up: each call searches from the first line, so one that came earlier
// answers at once.
QString Peer::WaitFor(const QString& prefix, int ms)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        ReadLines();
        for (const QString& line : lines_)
            if (line.startsWith(prefix))
                return line;
        // At the end the last output is read, then "ended <exit code> <error text>" is added once,
        // and the search runs again over both.
        if (process_.state() == QProcess::NotRunning && !ended_) {
            ended_ = true;
            ReadLines();
            lines_ << QStringLiteral("ended %1 %2").arg(process_.exitCode()).arg(process_.errorString());
            continue;
        }
        if (timer.elapsed() >= ms || ended_)
            return {};
        process_.waitForReadyRead(50);
    }
}

QStringList Peer::LinesUntilEnd(const QString& prefix, int ms)
{
    process_.waitForFinished(ms);
    WaitFor(QStringLiteral("\n"), 0);   // reads the rest and notes the end
    QStringList found;
    for (const QString& line : lines_)
        if (line.startsWith(prefix))
            found << line;
    return found;
}

QStringList Peer::Lines()
{
    ReadLines();
    return lines_;
}

}   // namespace testsupport
