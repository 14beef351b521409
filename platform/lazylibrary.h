// System libraries opened on first use, with their functions in a table.
#pragma once
#include <QString>
#include <initializer_list>

// A system library opened on its first use rather than at the program's start:
// the libraries of the database server, the print system, the spreadsheet
// containers and the sound device bring dozens of libraries of their own, each
// of which the loader would map and relocate before the first window.
//
// A library's table lists its functions as members named like them:
//     #define MY_FUNCTIONS(X) X(foo_open) X(foo_close)
//     struct TFoo { MY_FUNCTIONS(PARTLIST_LAZY_MEMBER) };
// and LoadLazyTable fills one table once.
#define PARTLIST_LAZY_MEMBER(name) decltype(&::name) name = nullptr;
#define PARTLIST_LAZY_RESOLVE(name) library.Resolve(#name, table.name);

class TLazyLibrary {
public:
    // Opens the first of `fileNames` that loads; the library stays loaded.
    explicit TLazyLibrary(std::initializer_list<const char*> fileNames);
    bool Loaded() const { return handle_ && error_.isEmpty(); }
    // Why the library or one of its functions is missing, in German; empty when loaded.
    const QString& ErrorText() const { return error_; }

    template <class F>
    void Resolve(const char* name, F& function) { function = reinterpret_cast<F>(Symbol(name)); }

private:
    void* Symbol(const char* name);

    void* handle_ = nullptr;
    QString fileName_;
    QString error_;
};

// The table of `Table` filled from the library once (thread-safe): `resolve(library, table)`
// resolves every member. Null, with `error` set when given, when the library or a function is missing.
template <class Table, class Resolver>
const Table* LoadLazyTable(std::initializer_list<const char*> fileNames, Resolver resolve, QString* error)
{
    struct TLoaded {
        TLazyLibrary library;
        Table table;
        TLoaded(std::initializer_list<const char*> names, Resolver& r) : library(names)
        {
            if (library.Loaded())
                r(library, table);
        }
    };
    static const TLoaded loaded(fileNames, resolve);
    if (loaded.library.Loaded())
        return &loaded.table;
    if (error)
        *error = loaded.library.ErrorText();
    return nullptr;
}
