// Test support: a private cupsd in a temporary folder whose default queue writes PDF to a file.
#pragma once
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

namespace testsupport {

// Points this process's CUPS at `server` (empty: its default). CUPS keeps the server it first
// used per thread, so the calling thread is told to read the setting again.
void UseCupsServer(const QByteArray& server);

// A private cupsd as CUPS's own tests run it: configuration, spool and socket in a
// temporary folder, file devices allowed, the default queue "TramvikTest" writing into
// `device` through a small PDF description (a raw queue writes nothing to a file).
// Clients reach it with CUPS_SERVER set to `socket` (Use() sets it, the destructor clears it).
class PrivateCups {
public:
    PrivateCups();
    ~PrivateCups();
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    bool ok() const { return ok_; }
    // Why no cupsd runs (to skip with).
    QString why() const { return why_; }
    QString folder() const { return dir_.path(); }
    QString socket() const { return socket_; }
    QString device() const { return device_; }
    // The tail of cupsd's error log, for failure messages.
    QString ErrorLog() const;
    void Use() const;
    // True once the device holds a complete PDF (waits up to `ms`, events processed).
    bool WaitForDevice(int ms = 60000) const;

private:
    QTemporaryDir dir_;
    QProcess cupsd_;
    QString socket_, device_, why_;
    bool ok_ = false;
};

// A relay in front of a private cupsd on a socket of its own. It passes every byte both
// ways, but holds the client's bytes for `holdMs` right before each place where `marker`
// begins, as a busy client stalls between two writes. Use() points the clients at it.
class StallingRelay {
public:
    StallingRelay(const PrivateCups& cups, const QByteArray& marker, int holdMs);
    ~StallingRelay();
    StallingRelay(const StallingRelay&) = delete;
    StallingRelay& operator=(const StallingRelay&) = delete;

    bool ok() const { return listener_ >= 0; }
    void Use() const;
    // How often the client's bytes were held.
    int holds() const { return holds_; }

private:
    void Run();

    QByteArray server_, socket_, marker_;
    int holdMs_;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> holds_{0};
    std::thread thread_;
};

} // namespace testsupport
