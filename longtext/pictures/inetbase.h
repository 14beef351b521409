// Shared bases of the internet components: host, log-in and the download file stream.
#pragma once
#include <QObject>
#include <QPointer>
#include <QString>

#include "foundation/fileutils.h"

class QWidget;

// Shared bases of the internet components: an owned settings object, a
// component with a host, one with a log-in held in memory only, and the file
// stream the downloads write through.

// A settings object that remembers the component owning it.
class TacPersistent {
public:
    explicit TacPersistent(QObject* owner = nullptr) : owner_(owner) {}
    virtual ~TacPersistent() = default;
    QObject* Owner() const { return owner_; }
    // No form designer here: never designing.
    virtual bool IsDesigning() const { return false; }

private:
    QPointer<QObject> owner_;
};

class TacComponent : public QObject {
    Q_OBJECT
public:
    explicit TacComponent(QObject* owner = nullptr);
    ~TacComponent() override;

    // Shown in a designer only; never stored.
    QString About() const;
    void SetAbout(const QString&) {}

    void SetHost(QObject* host);
    void SetHostComponent(QObject* host) { SetHost(host); }
    QObject* Host() const { return host_; }

private:
    QPointer<QObject> host_;
};

// A component with a server log-in. User name and password live in memory only:
// they are never written into a component stream ("LInfo" is neither written nor read).
class TacLoginComponent : public TacComponent {
    Q_OBJECT
public:
    using TacComponent::TacComponent;
    QString Username;
    QString Password;
};

// The download file stream: mode 0 opens or creates, mode 1 always creates;
// failure raises EFileError "Datei %1 kann nicht erstellt werden".
class TacFileStream : public TBetterFileStream {
public:
    enum { OpenAlways = 0, CreateAlways = 1 };
    TacFileStream(const QString& fileName, bool clearProtection, int mode)
        : TBetterFileStream(fileName, clearProtection, mode)
    {
    }
};
