// MD5 digests of texts, and the registry of send plug-in providers.
#pragma once
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

// MD5 digest of a text as 32 upper-case hexadecimal characters. The text's
// Windows-1252 bytes are digested (the stored keys of the suite), or its UTF-8
// bytes when it holds characters that Windows-1252 lacks.
QString GetMD5Hex(const QString& text);

// One send plug-in provider.
struct TIPCProvider {
    QString Module;              // program file, or the name of an internal module
    QString Name;                // display and lookup name, compared exactly
    int IconIndex = -1;
    std::vector<int> DocKinds;   // empty: every kind
    std::vector<int> DocSubKinds;
    bool External = true;
    QString WorkingFolder;
    int TimeOutMs = 0;
    QString Argument;
};

// The providers by name; owns its records.
class TIPCProviders {
public:
    void Add(const QString& name, std::unique_ptr<TIPCProvider> provider);
    int Count() const { return int(items_.size()); }
    const TIPCProvider* Find(const QString& name) const;
    const std::pair<QString, std::unique_ptr<TIPCProvider>>& Item(int index) const { return items_.at(size_t(index)); }
    void Clear() { items_.clear(); }

private:
    std::vector<std::pair<QString, std::unique_ptr<TIPCProvider>>> items_;
};

// Program-wide registry of send plug-in providers; nothing registers one in this program.
class TIPCPluginExChange {
public:
    TIPCProviders& Providers() { return providers_; }

private:
    TIPCProviders providers_;
};

TIPCPluginExChange& GetIPCPluginExChange();
