// Channel windows and simple channels: registration, creation by name and running.
#include "uikit/channels.h"

#include <QMetaObject>

// Finds classes in the registry by name and creates channel windows and simple channels through
// Qt's meta-object constructors. CreateChannelForm and CreateSimpleChannel both go through
// FindChannelClass, then narrow the answer to their own base class; RunChannelForm adds the fill,
// show and read steps around a window. The base classes do nearly nothing themselves, so a
// descendant supplies the behaviour by overriding the virtual methods.
TFTorvelChannel::TFTorvelChannel(QWidget* owner) : TForm(owner) {}

void TFTorvelChannel::SetChannelText(const QString&) {}

void TFTorvelChannel::DoChannelCallback(const QString& text, qint32 a, qint32 b)
{
    // Calling an empty std::function would throw std::bad_function_call, so a window without a
    // callback stays silent.
    if (OnChannelCallback)
        OnChannelCallback(text, a, b);
}

TFTorvelSimpleChannel::TFTorvelSimpleChannel(qint32, qint32, qint32, qint32, qint32, qint32, qint32, qint32) {}

void TFTorvelSimpleChannel::Initialize(qint32, qint32, qint32, qint32, qint32, qint32, qint32, qint32) {}

TFTorvelSimpleFunction::TFTorvelSimpleFunction() = default;
TFTorvelSimpleFunction::TFTorvelSimpleFunction(QObject*) {}
TFTorvelSimpleFunction::TFTorvelSimpleFunction(QObject*, QObject*) {}
void TFTorvelSimpleFunction::Execute(QObject*, QObject*, QObject*, QObject*, QObject*) {}
void TFTorvelSimpleFunction::Execute(QObject*, QObject*, QObject*, QObject*, QObject*, QObject*, QObject*,
                                     QObject*) {}
void TFTorvelSimpleFunction::Execute() {}
void TFTorvelSimpleFunction::Execute(const QString&, const QString&, QString&, const QString&, const QString&) {}

void RegisterChannelClasses()
{
    // The initializer of a local static runs once, which keeps repeated calls from registering the
    // classes again.
    static const bool once = [] {
        RegisterClass<TFTorvelChannel>();
        RegisterClass<TFTorvelSimpleChannel>();
        RegisterClass<TFTorvelSimpleFunction>();
        return true;
    }();
    (void)once;
}

bool FindChannelClass(const QString& name, TClass& cls)
{
    cls = FindClass(name);
    return InheritsClass(cls, &TFTorvelChannel::staticMetaObject)
        || InheritsClass(cls, &TFTorvelSimpleFunction::staticMetaObject)
        || InheritsClass(cls, &TFTorvelSimpleChannel::staticMetaObject);
}

std::unique_ptr<TFTorvelChannel> CreateChannelForm(const QString& name)
{
    TClass cls = nullptr;
    // FindChannelClass also accepts the simple channels and functions, hence the second test for a
    // window class.
    if (!FindChannelClass(name, cls) || !InheritsClass(cls, &TFTorvelChannel::staticMetaObject))
        return nullptr;
    // newInstance answers null unless an invokable constructor matches the argument types, so the
    // form taking a QWidget* is tried first and the one without arguments second.
    QObject* made = cls->newInstance(Q_ARG(QWidget*, nullptr));
    if (!made)
        made = cls->newInstance();
    auto* form = qobject_cast<TFTorvelChannel*>(made);
    // An object of another type would have no owner from here on, so it is deleted; deleting null
    // does nothing.
    if (!form)
        delete made;
    return std::unique_ptr<TFTorvelChannel>(form);
}

std::optional<int> RunChannelForm(const QString& name, const std::function<void(TFTorvelChannel&)>& fill,
                                  const std::function<void(TFTorvelChannel&)>& read)
{
    // The unique_ptr frees the window on every way out, also when a callback or the dialog throws.
    std::unique_ptr<TFTorvelChannel> form = CreateChannelForm(name);
    if (!form)
        return std::nullopt;
    if (fill)
        fill(*form);
    // `read` runs whatever the modal result is and is not told it; a caller that must tell a
    // cancel apart looks at the returned value.
    const int result = form->ShowModal();
    if (read)
        read(*form);
    return result;
}

std::unique_ptr<TFTorvelSimpleChannel> CreateSimpleChannel(const QString& name, qint32 v1, qint32 v2, qint32 v3,
                                                           qint32 v4, qint32 v5, qint32 v6, qint32 v7,
                                                           qint32 v8)
{
    TClass cls = nullptr;
    if (!FindChannelClass(name, cls) || !InheritsClass(cls, &TFTorvelSimpleChannel::staticMetaObject))
        return nullptr;
    QObject* made = cls->newInstance(Q_ARG(qint32, v1), Q_ARG(qint32, v2), Q_ARG(qint32, v3), Q_ARG(qint32, v4),
                                     Q_ARG(qint32, v5), Q_ARG(qint32, v6), Q_ARG(qint32, v7), Q_ARG(qint32, v8));
    auto* channel = qobject_cast<TFTorvelSimpleChannel*>(made);
    if (!channel) {
        delete made;
        return nullptr;
    }
    // Comes after construction because a virtual call from the base constructor would not reach a
    // descendant's override.
    channel->Initialize(v1, v2, v3, v4, v5, v6, v7, v8);
    return std::unique_ptr<TFTorvelSimpleChannel>(channel);
}
