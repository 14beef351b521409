// Opening a lazily loaded system library and resolving its symbols.
#include "platform/lazylibrary.h"

#include <QStringList>
#include <dlfcn.h>

// Tries the names in order and keeps the first that dlopen accepts, with error_ left empty. When
// none loads, error_ names them together with the loader's reason for each.
TLazyLibrary::TLazyLibrary(std::initializer_list<const char*> fileNames)
{
    QString reasons;
    for (const char* name : fileNames) {
        // RTLD_LOCAL: its symbols are reached through this table only
        handle_ = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (handle_) {
            fileName_ = QString::fromUtf8(name);
            return;
        }
        if (const char* why = dlerror())
            reasons += QStringLiteral("\n") + QString::fromLocal8Bit(why);
    }
    QStringList names;
    for (const char* name : fileNames)
        names << QString::fromUtf8(name);
    error_ = QStringLiteral("Die Systembibliothek \"%1\" ist nicht installiert oder lässt sich nicht laden.%2")
                 .arg(names.join(QStringLiteral("\" / \"")), reasons);
}

void* TLazyLibrary::Symbol(const char* name)
{
    dlerror();
    void* symbol = handle_ ? dlsym(handle_, name) : nullptr;
    // The first failure's text stays: once error_ is set, Loaded() is false and later symbols
    // change nothing. Without a handle the constructor has already set it, so no function is
    // reported missing then.
    if (!symbol && error_.isEmpty())
        error_ = QStringLiteral("Der Systembibliothek \"%1\" fehlt die Funktion \"%2\"; sie ist zu alt.")
                     .arg(fileName_, QString::fromUtf8(name));
    return symbol;
}
