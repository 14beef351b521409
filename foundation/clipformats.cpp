// Clipboard format numbers and names, their MIME types and dropped-file data.
#include "foundation/clipformats.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMimeData>
#include <QUrl>
#include <mutex>

namespace {

// Numbers clipboard formats by name, translates them to MIME types, and writes and reads lists of
// files. RegisterClipFormat fills two tables, name to number and back, and ClipFormatReadTypes
// uses the second to recognize registered formats. This mutex guards both tables, which must
// change together. The two builders share JoinFolderNames, and LocalFilesOf turns such data back
// into paths.
std::mutex g_mutex;
QHash<QString, int>& Registered()   // upper-case name → number
{
    static QHash<QString, int> names;
    return names;
}
QHash<int, QString>& Names()
{
    static QHash<int, QString> names;
    return names;
}

constexpr int kFirstRegistered = 0xC000;
// Limits how much of a copied-files entry LocalFilesOf splits into lines.
constexpr int kMaxCopiedBytes = 1 << 20;

// Bytes of one list entry of x-special/gnome-copied-files and text/uri-list.
QByteArray FileUrl(const QString& path)
{
    return QUrl::fromLocalFile(path).toEncoded();
}

} // namespace

int RegisterClipFormat(const QString& name)
{
    if (name.isEmpty())
        return 0;
    bool ok = false;
    const int number = name.toInt(&ok);
    // Only the plain spelling counts as a number: "8" gives 8, while "08" and "17" are registered
    // as names.
    if (ok && number >= 1 && number <= 16 && QString::number(number) == name)
        return number;
    std::lock_guard<std::mutex> lock(g_mutex);
    const QString key = name.toUpper();
    auto it = Registered().constFind(key);
    if (it != Registered().constEnd())
        return it.value();
    // Entries are never removed, so the table's size gives the next free number: 0xC000, then
    // 0xC001.
    const int format = kFirstRegistered + static_cast<int>(Registered().size());
    Registered().insert(key, format);
    // Keeps the spelling of the first registration; later ones that differ only in case get the
    // same number.
    Names().insert(format, name);
    return format;
}

QString ClipFormatName(int format)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return Names().value(format);
}

QStringList ClipFormatReadTypes(int format)
{
    // Handled before the name lookup, because these formats have no entry in Names.
    switch (format) {
    case CF_TEXT:
    case CF_OEMTEXT:
    case CF_UNICODETEXT: return { QStringLiteral("text/plain") };
    case CF_HDROP: return { QStringLiteral("text/uri-list") };
    default: break;
    }
    const QString name = ClipFormatName(format);
    if (name.isEmpty())
        return {};
    // The order of types matters: ClipFormatMimeType takes the first one.
    if (name.compare(QLatin1String("Rich Text Format"), Qt::CaseInsensitive) == 0)
        return { QStringLiteral("text/rtf"), QStringLiteral("application/rtf") };
    if (name.compare(QLatin1String("HTML Format"), Qt::CaseInsensitive) == 0)
        return { QStringLiteral("text/html") };
    if (name.compare(QLatin1String("UniformResourceLocator"), Qt::CaseInsensitive) == 0)
        return { QStringLiteral("text/x-moz-url"), QStringLiteral("text/uri-list") };
    if (name.compare(QLatin1String("Shell IDList Array"), Qt::CaseInsensitive) == 0)
        return { QStringLiteral("x-special/gnome-copied-files") };
    QString bare = name;
    // For example, "CF_Sample" becomes "application/x-cf-sample".
    if (bare.startsWith(QLatin1String("CF_"), Qt::CaseInsensitive))
        bare = bare.mid(3);
    return { QStringLiteral("application/x-cf-") + bare.toLower() };
}

QString ClipFormatMimeType(int format)
{
    // An unknown format has no types and gives an empty string.
    return ClipFormatReadTypes(format).value(0);
}

QStringList JoinFolderNames(const QString& folder, const QStringList& names)
{
    QStringList paths;
    for (const QString& name : names) {
        // Without a folder the names pass unchanged and can be full paths.
        if (folder.isEmpty())
            paths << name;
        else if (folder.endsWith(QLatin1Char('/')))
            paths << folder + name;
        else
            paths << folder + QLatin1Char('/') + name;
    }
    return paths;
}

QByteArray MakeDropFilesData(const QString& folder, const QStringList& names)
{
    QByteArray bytes;
    // Every entry ends with CR LF, the last one included.
    for (const QString& path : JoinFolderNames(folder, names))
        bytes += FileUrl(path) + "\r\n";
    return bytes;
}

QByteArray MakeShellIdListData(const QString& folder, const QStringList& names)
{
    // An empty folder skips this test; a folder that is no existing directory gives no data.
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        return {};
    QByteArray bytes = "copy";
    for (const QString& path : JoinFolderNames(folder, names))
        bytes += '\n' + FileUrl(path);
    return bytes;
}

QStringList LocalFilesOf(const QMimeData* data, int limit)
{
    QStringList files;
    if (!data)
        return files;
    auto add = [&](const QUrl& url) {
        // The limit counts accepted files only. Web addresses and paths with a NUL character are
        // passed over.
        if (files.size() < limit && url.isValid() && url.isLocalFile() && !url.toLocalFile().contains(QChar(0)))
            files << url.toLocalFile();
    };
    // URLs take precedence: when there are some, the copied-files entry is not read, even if none
    // of them is a local file.
    if (data->hasUrls()) {
        for (const QUrl& url : data->urls())
            add(url);
        return files;
    }
    const QByteArray copied = data->data(QStringLiteral("x-special/gnome-copied-files"));
    const QList<QByteArray> lines = copied.left(kMaxCopiedBytes).split('\n');
    // Starts at 1 because the first line holds the action, not a file.
    for (int i = 1; i < lines.size(); ++i)
        add(QUrl::fromEncoded(lines.at(i).trimmed()));
    return files;
}
