// A private runtime folder per test and the pipe stand-in "pipepeer" as a real
// second process.
#pragma once
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QtEndian>
#include <QCoreApplication>
#include <csignal>
#include <functional>

#include "support/testsupport.h"

namespace pipetest {

// Runs the event loop until `done` holds or `ms` of real time have passed (the default
// is long enough for a loaded machine; a wait that holds returns at once).
inline bool WaitUntil(const std::function<bool()>& done, int ms = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// The messages a log of the stand-in holds (each without its length).
inline QList<QByteArray> LogMessages(const QString& logFile)
{
    const QByteArray all = testsupport::ReadFile(logFile);
    QList<QByteArray> out;
    qsizetype at = 0;
    while (at + 4 <= all.size()) {
        const quint32 len = qFromLittleEndian<quint32>(all.constData() + at);
        if (at + 4 + qsizetype(len) > all.size())
            break;
        out << all.mid(at + 4, len);
        at += 4 + len;
    }
    return out;
}

inline int LineCount(const QString& file)
{
    return int(testsupport::ReadFile(file).count('\n'));
}

class PipeEnv {
public:
    PipeEnv()
    {
        savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        QFile::setPermissions(runtime_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
        qputenv("PIPEPEER_LOG", Log().toLocal8Bit());
        qputenv("PIPEPEER_STARTS", files_.file("starts").toLocal8Bit());
        qputenv("PIPEPEER_ACCEPTS", files_.file("accepts").toLocal8Bit());
        qputenv("PIPEPEER_PIDFILE", files_.file("pid").toLocal8Bit());
    }
    ~PipeEnv()
    {
        StopPeer();
        if (const qint64 pid = PeerPid())
            ::kill(pid_t(pid), SIGKILL);
        qputenv("XDG_RUNTIME_DIR", savedRuntime_);
    }
    QString Runtime() const { return runtime_.path(); }
    QString SocketPath() const { return runtime_.path() + "/TorvelPipeServer001"; }
    QString Log() const { return files_.file("log"); }
    QString File(const QString& name) const { return files_.file(name); }
    int Starts() const { return LineCount(files_.file("starts")); }
    int Accepts() const { return LineCount(files_.file("accepts")); }
    qint64 PeerPid() const { return testsupport::ReadFile(files_.file("pid")).trimmed().toLongLong(); }
    QList<QByteArray> Logged() const { return LogMessages(Log()); }

    // Starts the stand-in and waits until it listens.
    bool StartPeer(const QString& mode)
    {
        peer_.setProgram(testsupport::HelperProgram("pipepeer"));
        peer_.setArguments({mode});
        peer_.setProcessChannelMode(QProcess::ForwardedChannels);
        peer_.start();
        return peer_.waitForStarted(30000) && WaitUntil([this] { return QFile::exists(SocketPath()); }, 30000);
    }
    void StopPeer()
    {
        if (peer_.state() != QProcess::NotRunning) {
            peer_.kill();
            peer_.waitForFinished(2000);
        }
    }

private:
    testsupport::TempFolder runtime_;
    testsupport::TempFolder files_;
    QByteArray savedRuntime_;
    QProcess peer_;
};

} // namespace pipetest
