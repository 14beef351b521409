// Classes known by name, found and made through their Qt meta-objects.
#pragma once
#include <QString>

struct QMetaObject;

// Classes known by name. Qt meta-objects stand for class references: a
// registrable class is a QObject; the Q_INVOKABLE constructors of a class are
// its virtual constructors (QMetaObject::newInstance).
using TClass = const QMetaObject*;

// Enters the class and its ancestors up to the first Qt class; a class that
// is known already is left as it is.
void RegisterClass(TClass cls);
template <class T>
void RegisterClass()
{
    RegisterClass(&T::staticMetaObject);
}
// Enters the class under a further name.
void RegisterClassAlias(TClass cls, const QString& alias);
// Removes every name under which the class is known.
void UnregisterClass(TClass cls);

// The class registered under the name (ASCII letters without regard to case); none when unknown.
TClass FindClass(const QString& name);
// The class is the base or descends from it.
bool InheritsClass(TClass cls, TClass base);
