// Windows and functions created by name, with their channel fields and callbacks.
#pragma once
#include <QObject>
#include <QString>
#include <any>
#include <functional>
#include <memory>
#include <optional>

#include "foundation/classregistry.h"
#include "uikit/formbase.h"

class QIODevice;
class TDataGrid;

// The object a channel data field holds, read as the pointer type the window
// expects; another type (or nothing) reads as none.
template <class T>
T* ChannelPointer(const std::any& data)
{
    if (const auto p = std::any_cast<T*>(&data))
        return *p;
    return nullptr;
}

using TChannelCallback = std::function<void(const QString& text, qint32 a, qint32 b)>;

// Base of every window created by name: the caller fills the channel fields,
// shows the window and reads the fields back.
class TFTorvelChannel : public TForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TFTorvelChannel(QWidget* owner = nullptr);

    std::any ChannelData;
    std::any ChannelData2;
    std::any ChannelData3;
    TDataGrid* ChannelGrid = nullptr;
    QIODevice* ChannelStream = nullptr;
    qint32 ChannelNumber = 0;
    QString ChannelText;
    QString ChannelFlagText;
    QString ChannelListText;
    TChannelCallback OnChannelCallback;

    // Takes a header or request text; empty here.
    virtual void SetChannelText(const QString& text);
    // Calls OnChannelCallback when one is set.
    virtual void DoChannelCallback(const QString& text, qint32 a, qint32 b);
};

// An entry object created by name with eight values.
class TFTorvelSimpleChannel : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE TFTorvelSimpleChannel(qint32 v1, qint32 v2, qint32 v3, qint32 v4, qint32 v5, qint32 v6,
                                      qint32 v7, qint32 v8);
    // Empty here; CreateSimpleChannel passes it the eight values.
    virtual void Initialize(qint32 v1, qint32 v2, qint32 v3, qint32 v4, qint32 v5, qint32 v6, qint32 v7,
                            qint32 v8);
};

// An entry function created by name; a descendant works in the constructor it declares.
class TFTorvelSimpleFunction : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE TFTorvelSimpleFunction();
    Q_INVOKABLE explicit TFTorvelSimpleFunction(QObject* arg1);
    Q_INVOKABLE TFTorvelSimpleFunction(QObject* arg1, QObject* arg2);
    virtual void Execute(QObject* a1, QObject* a2, QObject* a3, QObject* a4, QObject* a5);
    virtual void Execute(QObject* a1, QObject* a2, QObject* a3, QObject* a4, QObject* a5, QObject* a6,
                         QObject* a7, QObject* a8);
    virtual void Execute();
    // The text form of the five-value call (a document provider: settings text,
    // handle text, result, list text, parameter text).
    virtual void Execute(const QString& a1, const QString& a2, QString& a3, const QString& a4, const QString& a5);
};

// Registers the three channel bases (their unit's start); later calls do nothing.
void RegisterChannelClasses();

// Looks the name up; `cls` receives what was found (none when unknown), also
// when the answer is false. True when the class descends from TFTorvelChannel,
// TFTorvelSimpleFunction or TFTorvelSimpleChannel.
bool FindChannelClass(const QString& name, TClass& cls);

// The channel window of the name made through its constructor without owner;
// none when the class is unknown, no channel window or has no such constructor.
std::unique_ptr<TFTorvelChannel> CreateChannelForm(const QString& name);
// The calling pattern: creates the window by name, lets `fill` set its fields,
// shows it modally, lets `read` take the results and frees it. Answers the
// modal result; none when the window is absent (the feature is then off).
std::optional<int> RunChannelForm(const QString& name, const std::function<void(TFTorvelChannel&)>& fill,
                                  const std::function<void(TFTorvelChannel&)>& read = {});
// A simple channel of the name made with the eight values, which its
// Initialize then receives; none when absent.
std::unique_ptr<TFTorvelSimpleChannel> CreateSimpleChannel(const QString& name, qint32 v1, qint32 v2, qint32 v3,
                                                           qint32 v4, qint32 v5, qint32 v6, qint32 v7,
                                                           qint32 v8);
