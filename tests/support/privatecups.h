// Test support: a private cupsd in a temporary folder whose default queue writes PDF to a file.
#pragma once
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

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

} // namespace testsupport
