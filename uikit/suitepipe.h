// The suite link: the connection carrying the suite's messages and external-module runs.
#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include "foundation/pipeclient.h"

#include <QStringList>

// True while an external module or provider runs (nested runs count).
bool ExternalModuleRunning();
// Sets the flag for its lifetime; an inner run leaves the outer one set.
class TExternalModuleScope {
public:
    TExternalModuleScope();
    ~TExternalModuleScope();
    TExternalModuleScope(const TExternalModuleScope&) = delete;
    TExternalModuleScope& operator=(const TExternalModuleScope&) = delete;
};

// The suite link: off unless a test turns it on.
void SetSuiteLinkEnabled(bool on);

using TSuiteMessageEvent = std::function<void(int id, int value, int extra, qint64 window, const QString& data,
                                              int number3, int number2)>;
using TSuiteMessageTextEvent = std::function<void(int id, const QString& value, int extra, qint64 window,
                                                  const QString& data, int number3, int number2)>;
using TSuiteNotifyEvent = std::function<void(int id, const QString& data, const QString& key)>;

// The program-wide connection carrying the suite's text messages: seven fields
// joined by "<>" in parameter 3 of a message of code 5000.
class TTorvelPipeClientConnect : public TPipeClientConnect {
public:
    // The key is dataText with a trailing "\", upper-cased.
    TTorvelPipeClientConnect(QObject* owner, const QString& dataText);
    QString Key() const { return key_; }

    TSuiteMessageEvent OnSuiteMessage;
    TClientMessageHandler OnRawMessage;
    TSuiteMessageTextEvent OnSuiteMessageText;
    TSuiteNotifyEvent OnSuiteNotify;
    std::function<void()> OnAfterMessage;

private:
    void handle(const TFrameHeader& header, const TClientBackData* backData, const QString& text20,
                const QString& text19, QIODevice* stream);
    QString key_;
};

// The program-wide instance; null while the link is off or not connected.
TTorvelPipeClientConnect* SuiteConnection();
// Creates it (link on only) with the key of dataText; freed again when it cannot connect.
TTorvelPipeClientConnect* EnsureSuiteConnection(const QString& dataText);
void FreeSuiteConnection();

// False without the program-wide connection.
bool SuiteSend(int id, int value, int number2, int requestNumber, qint64 window, const QString& data, int number3);

// The decimal handle the suite's programs address this program by: the main
// form's native window id, 0 without a main form.
qint64 MainWindowHandle();

// Waits until `flag` is set, the time-out (ms, 0: none) has passed since the start
// or the last alive report, or the application is asked to quit (the quit is
// passed on). Events are processed meanwhile; keyboard, mouse, wheel and
// context-menu input is dropped.
void WaitForFlag(const bool& flag, int timeOut, const std::function<bool()>& aliveCheck = {},
                 const std::function<void()>& onTick = {});

// Starts a program that talks back through the suite link and waits for its answer.
// Arguments: main window handle, number, data text, monitor of the main form.
class TPipeExChange : public QObject {
public:
    TPipeExChange(QObject* owner, int number, QStringList* dataList, const QString& dataText,
                  const QString& programFile)
        : TPipeExChange(owner, number, dataList, dataText, programFile, false)
    {
    }
    ~TPipeExChange() override;
    bool Changed() const { return changed_; }
    // False when the program could not be started.
    bool Started() const { return started_; }

protected:
    // keepList: a 6067 leaves the list alone and only a non-empty answer counts.
    TPipeExChange(QObject* owner, int number, QStringList* dataList, const QString& dataText,
                  const QString& programFile, bool keepList);

private:
    void message(int id, int value, int extra, qint64 window, const QString& data, int number3, int number2);
    void removeHandler();
    QStringList* list_;
    bool keepList_;
    bool changed_ = false;
    bool finished_ = false;
    bool alive_ = true;
    bool started_ = false;
    qint64 handle_ = 0;
    bool handlerSet_ = false;
};

// The variant for calculation modules.
class TExPipeExChange : public TPipeExChange {
public:
    TExPipeExChange(QObject* owner, int number, QStringList* dataList, const QString& dataText,
                    const QString& programFile)
        : TPipeExChange(owner, number, dataList, dataText, programFile, true)
    {
    }
};
