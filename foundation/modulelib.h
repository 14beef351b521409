// Loading code from trusted shared libraries by absolute path.
#pragma once
#include <QString>

// Loading code from shared libraries: only absolute paths, all symbols bound at
// load, nothing exported to later loads.
class TModuleLibrary {
public:
    TModuleLibrary() = default;
    explicit TModuleLibrary(const QString& path) { Load(path); }
    ~TModuleLibrary();
    TModuleLibrary(const TModuleLibrary&) = delete;
    TModuleLibrary& operator=(const TModuleLibrary&) = delete;

    // False for a relative path or a library that does not load.
    bool Load(const QString& path);
    void Unload();
    bool Loaded() const { return handle_ != nullptr; }
    void* Resolve(const char* symbol) const;
    QString ErrorText() const { return error_; }
private:
    void* handle_ = nullptr;
    QString error_;
};

// A file that may run as our code: after links a regular file, and it and its
// folder owned by root or by us and not writable by group or others.
bool IsTrustedModuleFile(const QString& path);

// The module file for a name from settings or data: "\" read as "/", ".dll" sought
// as ".so". Looked for in turn: the name below the program folder (relative without
// "..", or absolute inside it), then its file name in the provider folder, in
// "CalcINI" and in "AdressPlugin" of the program folder; the first trusted file
// wins. Untrusted files count as missing (and are logged). Without one: the name,
// `found` false.
QString ResolveModuleFile(const QString& name, bool* found = nullptr);
// The provider folder of the line calculator, with a trailing "/".
QString LineCalculatorProviderFolder();
