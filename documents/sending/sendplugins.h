// Send providers: their registry, their icons in lists and running one as a module.
#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/strutils.h"
#include "foundation/glyphs.h"

class QPainter;
class QRect;

// Send providers: named modules that take a document's data in place of a spool
// job. An external provider is a program started with the name of a data file,
// answering in "<data file>.jsonresult"; an internal one runs through the
// calculation-module exchange. This program registers none; hosts add them.

struct TProviderData {
    // The program file of an external provider, the module name of an internal one.
    // "\" + a file name: searched for below the program folder.
    QString Module;
    QString Name;           // compared exactly
    int IconIndex = -1;     // -1 reads as 0
    TIntegerList Kinds;     // document kinds offered for; empty: all
    TIntegerList SubKinds;  // empty: all
    bool External = false;
    // A relative data-file name is taken as relative to this folder.
    QString WorkingFolder;
    qint32 TimeOut = 0;     // milliseconds; below 0 waits without limit
    QString Argument;
};

// The providers in registration order.
class TSendProviders {
public:
    int Count() const { return int(items_.size()); }
    TProviderData* Items(int index) const;
    TProviderData* Add(const TProviderData& data);
    void Clear() { items_.clear(); }
    // By exact name; none when unknown.
    TProviderData* Find(const QString& name) const;

private:
    std::vector<std::unique_ptr<TProviderData>> items_;
};

// The internal runner: mode and module name to a provider code (3 success).
using TSendInternalRunner = std::function<int(int mode, const QString& module)>;
// The name of an external provider's data file, written by the host.
using TSendDataFileMethod = std::function<QString(const TProviderData& provider)>;

// The one exchange of the program, made in the start list; owns the providers.
class TSendPluginExChange : public QObject {
    Q_OBJECT
public:
    explicit TSendPluginExChange(QObject* owner = nullptr);
    ~TSendPluginExChange() override;
    TSendProviders& Providers() { return providers_; }
    // Both empty here.
    TSendInternalRunner InternalRunner;
    TSendDataFileMethod DataFileMethod;

private:
    TSendProviders providers_;
};
// None before the start list made it.
TSendPluginExChange* SendPluginExChange();

// The exchange window of a host; the exchange text goes to every external module.
// Empty here; handle and message number are not used.
struct TExChangeServerHandle {
    qintptr Handle = 0;
    int MessageNumber = 0;
    QString ExchangeText;
};
TExChangeServerHandle& ExChangeServerHandle();

// The provider icons, made on first use.
class TSendPluginDataDataModule {
public:
    TImageList ImageList;
};
TSendPluginDataDataModule& SendPluginDataDataModule();

// Defined with the send branch of the spooler: through its slot, which the start
// list points at the registry.
bool IsSendProvider(const QString& name);
// Inserts each provider allowed for the kind and sub-kind at the top of the list.
void AddSendProvidersToList(QStringList& list, int kind, int subKind);
// A text that is a provider's name, or holds one from its 5th or 6th character
// on: the provider's icon at the rectangle's top-left + (1, 1), then the text in
// bold from 4 pixels past the icon, cut with "…". Whether it drew.
bool DrawSendProvider(const QString& text, const QRect& rect, QPainter& painter);
// Runs the provider by name: true on success, else false after a message (none
// for an unknown name).
bool RunSendProvider(const QString& name);
// The message text of a provider code 0-5.
QString SendProviderCodeText(int code);

enum : int { SendModuleSuccess = 0, SendModuleTimeOut = 1, SendModuleFailed = 2 };

// One run of an external module: started without a shell in the module's folder
// with the arguments [data file, time-out, exchange text, argument], its end
// awaited in a local wait that keeps windows painting. The module is never killed.
class TSendQuerySync {
public:
    QString ModulePath;
    QString DataFile;
    QString ExchangeText;
    QString Argument;
    qint32 TimeOut = 0;
    // 0 success, 1 time-out (files left to the module), 2 failure (a module that did
    // not start leaves the data file).
    int Execute();
    qint64 ProcessId() const { return pid_; }

private:
    qint64 pid_ = 0;
};

// "<data file>" with its extension replaced by ".jsonresult" ("x" gives "x.jsonresult").
QString SendResultFileName(const QString& dataFile);
// Runs an external module and waits for it: 0 success, 1 time-out, 2 failure.
// A relative data-file name counts from `baseFolder` (the current folder when empty).
int RunSendModule(const QString& argument, const QString& modulePath, qint32 timeOut,
                  const std::function<QString()>& dataFileMethod, const QString& baseFolder = QString());

// The start list's entry: makes the exchange and points the send branch's slots at it.
void InstallSendPlugins();
void RemoveSendPlugins();
