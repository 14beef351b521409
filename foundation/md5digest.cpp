// MD5 digests as hex text, and the registry of send plug-in providers.
#include "foundation/md5digest.h"

#include "platform/textcodec.h"

#include <QCryptographicHash>

QString GetMD5Hex(const QString& text)
{
    bool single = true;
    for (QChar c : text)
        if (UnicodeToWin1252(c.unicode()) < 0) {
            single = false;
            break;
        }
    // One character outside Windows-1252 switches the whole text to UTF-8: "ä" alone is hashed as
    // E4, but beside such a character as C3 A4.
    const QByteArray bytes = single ? ToWin1252(text) : text.toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

void TIPCProviders::Add(const QString& name, std::unique_ptr<TIPCProvider> provider)
{
    items_.emplace_back(name, std::move(provider));
}

// With duplicate names the first one added wins. The record stays owned by the registry, so the
// pointer is good until Clear, also while others are added.
const TIPCProvider* TIPCProviders::Find(const QString& name) const
{
    for (const auto& entry : items_)
        if (entry.first == name)
            return entry.second.get();
    return nullptr;
}

TIPCPluginExChange& GetIPCPluginExChange()
{
    static TIPCPluginExChange instance;
    return instance;
}
