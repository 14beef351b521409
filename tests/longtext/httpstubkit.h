// Starts tests/helpers/httpstub on 127.0.0.1 with a route script and reads its
// request log; makes a self-signed certificate for 127.0.0.1 with openssl.
#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

#include "longtext/pictures/webhttp.h"
#include "support/testsupport.h"

namespace httpstubkit {

// A certificate and key for 127.0.0.1 made by openssl (empty paths when it failed).
struct TlsFiles {
    QString cert;
    QString key;
    QByteArray certPem() const { return testsupport::ReadFile(cert); }
};

// Waits up to 30 seconds for openssl. The key is left without a passphrase (-nodes), so it can be
// loaded unattended, and the address stands in subjectAltName because TLS clients match an IP
// address there. A failed start, a timeout or a non-zero exit code gives empty paths.
inline TlsFiles MakeCertificate(const QString& folder)
{
    TlsFiles files{folder + "/cert.pem", folder + "/key.pem"};
    QProcess p;
    p.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                        "-keyout", files.key, "-out", files.cert, "-days", "2", "-subj", "/CN=127.0.0.1",
                        "-addext", "subjectAltName=IP:127.0.0.1"});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return files;
}

class Stub {
public:
    // Blocks until the server has reported its port, so url() can be used right after
    // construction. `tls` is read only here and need not outlive the constructor.
    explicit Stub(const QString& script, const TlsFiles* tls = nullptr)
    {
        const QString scriptPath = dir_.path() + "/routes.txt";
        testsupport::WriteFile(scriptPath, script.toUtf8());
        log_ = dir_.path() + "/requests.log";
        QStringList args{scriptPath, log_};
        if (tls)
            args << "--tls" << tls->cert << tls->key;
        process_.start(testsupport::HelperProgram("httpstub"), args);
        QByteArray out;
        QElapsedTimer t;
        t.start();
        // Output may arrive in pieces, so it is gathered until a whole line is there, the process
        // has ended or 10 seconds are over. "PORT 8123\n" gives 8123; with other output port_
        // stays 0.
        while (!out.contains('\n') && t.elapsed() < 10000 && process_.state() != QProcess::NotRunning) {
            process_.waitForReadyRead(100);
            out += process_.readAllStandardOutput();
        }
        if (out.startsWith("PORT "))
            port_ = out.mid(5).trimmed().toInt();
    }
    ~Stub()
    {
        // The process has to be gone before the members are destroyed, as its script and log lie
        // in dir_.
        process_.kill();
        process_.waitForFinished(5000);
    }
    int port() const { return port_; }
    QString url(const QString& path, const QString& scheme = "http") const
    {
        return scheme + "://127.0.0.1:" + QString::number(port_) + path;
    }
    QByteArray log() const { return testsupport::ReadFile(log_); }
    // The logged requests (head and body each).
    QList<QByteArray> requests() const
    {
        QList<QByteArray> list;
        const QByteArray all = log();
        int at = 0;
        // Each request ends with the six characters "\n----\n", hence the step of 6. A tail
        // without that mark, such as an entry still being written, is left out: "A\n----\nB" gives
        // just "A".
        while (at < all.size()) {
            const int end = all.indexOf("\n----\n", at);
            if (end < 0)
                break;
            list << all.mid(at, end - at);
            at = end + 6;
        }
        return list;
    }
    // Reads the log afresh on each call, so it can serve as a condition for WaitFor. The match is
    // by prefix: "GET /a" also counts "GET /ab".
    int countRequests(const QByteArray& requestLineStart) const
    {
        int n = 0;
        for (const QByteArray& r : requests())
            if (r.startsWith(requestLineStart))
                ++n;
        return n;
    }

private:
    QTemporaryDir dir_;
    QString log_;
    QProcess process_;
    int port_ = 0;
};

// Processes events until `done` holds or `ms` have passed.
inline bool WaitFor(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more after the loop, so a condition met by the last events still counts after the
    // time is up. `done` therefore runs repeatedly and must bear that.
    return done();
}

// Lowers the download limits for a test and puts them back afterwards.
class ShortLimits {
public:
    ShortLimits(int inactivityMs = 1000, int requestMs = 2000) : old_(WebLimits())
    {
        // Starting from the saved limits leaves the values not set here as they were.
        TWebLimits l = old_;
        l.InactivityMs = inactivityMs;
        l.RequestMs = requestMs;
        SetWebLimits(l);
    }
    ~ShortLimits() { SetWebLimits(old_); }

private:
    TWebLimits old_;
};

} // namespace httpstubkit
