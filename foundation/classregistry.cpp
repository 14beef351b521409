// The registry of classes by name, with aliases and the walk over ancestors.
#include "foundation/classregistry.h"

#include <QHash>
#include <QMetaObject>
#include <mutex>
#include <shared_mutex>

#include "foundation/strutils.h"

namespace {
// Maps class names to Qt meta-objects and answers questions about ancestry. Registering enters a
// class and its own ancestors, an alias adds another name, and FindClass reads the map. One
// registry serves the process: changes lock it exclusively, lookups share the lock. InheritsClass
// follows the superclass chain and does not need the registry.
struct Entry {
    QString name;
    TClass cls;
};

// Names are hashed with their ASCII letters folded and compared as AsciiCompareText does.
struct Registry {
    std::shared_mutex mutex;
    QHash<QString, Entry> byName;
};

Registry& TheRegistry()
{
    static Registry r;
    return r;
}

QString Key(const QString& name)
{
    QString key = name;
    // Folds A to Z only: "TForm" becomes "tform", while an umlaut stays as it is.
    for (QChar& c : key)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + 32);
    return key;
}

// Qt's own classes ("QObject", "QDialog", ...) end the walk over the ancestors.
bool IsQtClass(TClass cls)
{
    const char* n = cls->className();
    // The second letter must be a capital too, so a class named "Query" is not taken for one of
    // Qt's.
    return n[0] == 'Q' && n[1] >= 'A' && n[1] <= 'Z';
}

void Enter(Registry& r, const QString& name, TClass cls)
{
    const QString key = Key(name);
    // The first entry under a name wins, for aliases as well.
    if (!r.byName.contains(key))
        r.byName.insert(key, Entry { name, cls });
}
}

void RegisterClass(TClass cls)
{
    Registry& r = TheRegistry();
    std::unique_lock lock(r.mutex);
    for (TClass c = cls; c && !IsQtClass(c); c = c->superClass())
        Enter(r, QString::fromLatin1(c->className()), c);
}

void RegisterClassAlias(TClass cls, const QString& alias)
{
    if (!cls)
        return;
    // Must come before the lock below: RegisterClass takes the same mutex, which cannot be locked
    // twice by one thread.
    RegisterClass(cls);
    Registry& r = TheRegistry();
    std::unique_lock lock(r.mutex);
    Enter(r, alias, cls);
}

void UnregisterClass(TClass cls)
{
    Registry& r = TheRegistry();
    std::unique_lock lock(r.mutex);
    // Removes aliases too, since it compares the class and not the name; ancestors entered along
    // with it stay.
    for (auto it = r.byName.begin(); it != r.byName.end();)
        it = it.value().cls == cls ? r.byName.erase(it) : std::next(it);
}

TClass FindClass(const QString& name)
{
    Registry& r = TheRegistry();
    std::shared_lock lock(r.mutex);
    const auto it = r.byName.constFind(Key(name));
    if (it == r.byName.constEnd() || AsciiCompareText(it->name, name) != 0)
        return nullptr;
    return it->cls;
}

bool InheritsClass(TClass cls, TClass base)
{
    if (!cls || !base)
        return false;
    // Starts at the class itself, so a class counts as inheriting from itself. Qt classes are not
    // skipped, so QObject works as a base.
    for (TClass c = cls; c; c = c->superClass())
        if (c == base)
            return true;
    return false;
}
