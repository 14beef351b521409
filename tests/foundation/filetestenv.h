// Test support: the home folder, and with it the documents folder, pointed at a test folder.
#pragma once
#include <QByteArray>
#include <QFile>
#include <QStandardPaths>
#include <QString>

// Points the home folder (and with it the documents folder) at a folder of the
// test for the object's lifetime.
class HomeScope {
public:
    explicit HomeScope(const QString& home)
        : oldHome_(qgetenv("HOME")), oldConfig_(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + "/.config"));
    }
    ~HomeScope()
    {
        qputenv("HOME", oldHome_);
        qputenv("XDG_CONFIG_HOME", oldConfig_);
    }
    static QString Documents() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }

private:
    QByteArray oldHome_;
    QByteArray oldConfig_;
};
