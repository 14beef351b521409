// An X server of a test's own (Xvfb) and peer programs shown on it.
#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

// The environment of a program on `display` through the xcb platform.
QProcessEnvironment DisplayEnvironment(const QString& display);

// Xvfb on a free display, which it names itself; `display` stays empty when Xvfb is
// missing or does not start.
class XServer {
public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    QString display;

private:
    QProcess server_;
};

// A helper program (tests/helpers) on a display; its output is read a line at a time.
class Peer {
public:
    Peer(const QString& display, const QString& program, const QStringList& args, const QString& workingDir = {});
    ~Peer();
    // The first line starting with the prefix, waiting at most ms; empty when none came.
    QString WaitFor(const QString& prefix, int ms = 15000);
    // Every line starting with the prefix that came until the program ended (at most ms).
    QStringList LinesUntilEnd(const QString& prefix, int ms = 15000);
    // Everything said so far.
    QStringList Lines();

private:
    void ReadLines();
    QProcess process_;
    QStringList lines_;
    bool ended_ = false;
};

}   // namespace testsupport
