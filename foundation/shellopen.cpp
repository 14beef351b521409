// Opening files and links with their programs on worker threads, by extension table.
#include "foundation/shellopen.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <atomic>
#include <memory>

#include "foundation/filedialogs.h"
#include "foundation/fileutils.h"
#include "foundation/folders.h"
#include "foundation/messagebox.h"
#include "foundation/strutils.h"
#include "platform/programdir.h"
#include "platform/seams.h"

namespace {

// Starts the program for a file, folder or link on a worker thread, once the calling thread has
// decided whether it may be opened. ShellOpenFile checks the target in a fixed order: links go to
// the desktop opener by way of ShellUrlTarget, programs are refused with a message, and other
// files get the program listed for their extension, if there is one. The decision travels in a
// TShellThreadJob to the pool, where Execute does the start. Pool and key watcher are created on
// demand and released by FinalizeShellOpen. OpenWrittenFile bypasses the pool, because it has to
// report whether the opening worked.
std::unique_ptr<TWorkerThreadPool> g_pool;
// Written by the event filter and read in ShellOpenFile, where it decides whether the program
// dialog appears.
std::atomic<bool> g_rightCtrl { false };
// The native code is compared because QKeyEvent::key() reports Qt::Key_Control for the left and
// the right key alike.
constexpr quint32 kRightControlKeySym = 0xFFE4;

// Sees every key event of the application first to know whether the right Ctrl key is down.
class RightCtrlWatch : public QObject {
public:
    using QObject::QObject;
protected:
    // Only watches: the base implementation returns false, so the event still reaches its
    // receiver.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->nativeVirtualKey() == kRightControlKeySym && !key->isAutoRepeat())
                g_rightCtrl = event->type() == QEvent::KeyPress;
            break;
        }
        case QEvent::ApplicationDeactivate:
            // Another application gets the release once this one is inactive; without the reset
            // the key would go on counting as held.
            g_rightCtrl = false;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Turns null by itself when the application object deletes its child, so no dangling pointer is
// tested or deleted later.
QPointer<RightCtrlWatch> g_watch;

void WatchRightCtrl()
{
    // Repeated calls install one watcher only. Without an application object nothing happens, and
    // the call in ShellOpenFile makes up for it.
    if (g_watch || !qApp)
        return;
    g_watch = new RightCtrlWatch(qApp);
    qApp->installEventFilter(g_watch);
}

// Removes one pair of quotes, but only around at least one character: a target of just two quotes
// comes back unchanged, and ShellOpenFile tests for it separately.
QString Unquoted(const QString& target)
{
    if (target.size() > 2 && target.startsWith(QLatin1Char('"')) && target.endsWith(QLatin1Char('"')))
        return target.mid(1, target.size() - 2);
    return target;
}

const QStringList& OpenedSchemes()
{
    static const QStringList s { QStringLiteral("http:"), QStringLiteral("https:"), QStringLiteral("ftp:"),
                                 QStringLiteral("mailto:"), QStringLiteral("news:"), QStringLiteral("nntp:") };
    return s;
}

// These count as links too, so that ShellOpenFile refuses them instead of taking them for file
// names.
const QStringList& ClosedSchemes()
{
    static const QStringList s { QStringLiteral("telnet:"), QStringLiteral("gopher:"),
                                 QStringLiteral("prospero:"), QStringLiteral("wais:") };
    return s;
}

bool StartsWithAny(const QString& text, const QStringList& prefixes)
{
    for (const QString& p : prefixes)
        if (text.startsWith(p, Qt::CaseInsensitive))
            return true;
    return false;
}

// ".pdf" of "a/b.PDF"; empty without an extension.
QString LowerExtension(const QString& path)
{
    // Folder names are cut off first, so their dots do not count. The last dot decides: "a.tar.gz"
    // gives ".gz", ".profile" gives itself, and a lone "." gives nothing.
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 || (dot == 0 && name.size() > 1) ? name.mid(dot).toLower() : QString();
}

QString TablePath()
{
    ForceFolder(ProgramFile(QStringLiteral("PLUGINS")));
    return ProgramFile(QStringLiteral("PLUGINS/OpenFileEx.txt"));
}

// Finds the first "extension=program" line for ext, which includes its dot. Lines without "=" or
// with nothing before it are skipped; -1 means no entry.
int TableLine(const QStringList& table, const QString& ext)
{
    for (int i = 0; i < table.size(); ++i) {
        const int eq = table.at(i).indexOf(QLatin1Char('='));
        if (eq > 0 && table.at(i).left(eq).trimmed().compare(ext, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString LastCharacters(const QString& text, int count)
{
    return text.size() > count ? text.right(count) : text;
}

} // namespace

void InitShellOpen()
{
    if (!g_pool)
        g_pool = std::make_unique<TWorkerThreadPool>(1, 5);
    WatchRightCtrl();
}

void FinalizeShellOpen()
{
    g_pool.reset();
    // Deleting the watcher also clears the QPointer, so a later InitShellOpen can install a new
    // one.
    delete g_watch.data();
}

TWorkerThreadPool& ShellOpenPool()
{
    if (!g_pool)
        InitShellOpen();
    return *g_pool;
}

bool IsShellUrl(const QString& target)
{
    const QString t = Unquoted(target);
    if (StartsWithAny(t, OpenedSchemes()) || StartsWithAny(t, ClosedSchemes())
        || t.startsWith(QLatin1String("www."), Qt::CaseInsensitive)
        || t.startsWith(QLatin1String("ftp."), Qt::CaseInsensitive))
        return true;
    // A text with "@" is a mail address only without slashes, so a path with "@" in a folder name
    // stays a file.
    return t.contains(QLatin1Char('@')) && !t.contains(QLatin1Char('/')) && !t.contains(QLatin1Char('\\'));
}

QString ShellUrlTarget(const QString& target)
{
    const QString t = Unquoted(target).trimmed();
    if (StartsWithAny(t, OpenedSchemes()))
        return t;
    if (StartsWithAny(t, ClosedSchemes()))
        return {};
    if (t.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        return QStringLiteral("http://") + t;
    if (t.startsWith(QLatin1String("ftp."), Qt::CaseInsensitive))
        return QStringLiteral("ftp://") + t;
    if (IsShellUrl(t))
        return QStringLiteral("mailto:") + t;
    return {};
}

bool IsProgramFile(const QString& path)
{
    static const QStringList programs { QStringLiteral(".exe"), QStringLiteral(".com"), QStringLiteral(".bat"),
                                        QStringLiteral(".cmd"), QStringLiteral(".desktop") };
    if (programs.contains(LowerExtension(path)))
        return true;
    const QFileInfo info(path);
    // Folders usually carry the executable bit as well and must not be refused as programs.
    return info.exists() && !info.isDir() && info.isExecutable();
}

bool ShellOpenFile(const QString& verb, const QString& target, bool allowChooser)
{
    WatchRightCtrl();
    const QString plain = Unquoted(target);
    if (plain.trimmed().isEmpty() || plain == QLatin1String("\"\""))
        return false;
    if (IsShellUrl(plain)) {
        const QString url = ShellUrlTarget(plain);
        if (url.isEmpty())
            return false;
        ShellOpenPool().AddJob(std::make_unique<TShellThreadJob>(verb, url, QString()));
        return true;
    }
    if (IsProgramFile(plain)) {
        SBShowMessage(QStringLiteral("\"..") + HtmlEscape(LastCharacters(plain, 50))
                      + QStringLiteral("\"<BR><B>ist ein Programm und wird nicht geöffnet.</B>"));
        return false;
    }
    QString program;
    const QString ext = LowerExtension(plain);
    const QString tablePath = TablePath();
    QStringList table;
    if (!ext.isEmpty() && FileExistsShared(tablePath)) {
        LoadListWithRetry(table, tablePath);
        const int line = TableLine(table, ext);
        // Cuts at the first "=", so a program path may itself contain that character.
        if (line >= 0)
            program = table.at(line).mid(table.at(line).indexOf(QLatin1Char('=')) + 1).trimmed();
    }
    if (allowChooser && g_rightCtrl && !ext.isEmpty()) {
        const QString chosen = RunFileDialog(
            TFileDialogKind::Open, QStringLiteral("Programm wählen"),
            program.isEmpty() ? QString() : QFileInfo(program).absolutePath(), program,
            QStringLiteral("Ausführbare Dateien|*|Alle Dateien (*)|*"));
        if (chosen.isEmpty())
            return false;
        // The table is read again after the dialog, so that entries saved while it was open are
        // not overwritten with the older copy.
        table.clear();
        if (FileExistsShared(tablePath))
            LoadListWithRetry(table, tablePath);
        const QString entry = ext + QLatin1Char('=') + chosen;
        const int line = TableLine(table, ext);
        if (line >= 0)
            table[line] = entry;
        else
            table << entry;
        SaveListWithRetry(table, tablePath);
        program = chosen;
    }
    // The target is passed on with its quotes; Execute removes them.
    ShellOpenPool().AddJob(std::make_unique<TShellThreadJob>(verb, target, program));
    return true;
}

TShellThreadJob::TShellThreadJob(const QString& verb, const QString& target, const QString& program)
    : verb_(verb), target_(target), program_(program)
{
}

void TShellThreadJob::Execute()
{
    const QString target = Unquoted(target_);
    // A listed program takes precedence over the verb, so "explore" matters only when program_ is
    // empty.
    if (!program_.isEmpty()) {
        RunProcess(program_, QStringList { target }, false);
        return;
    }
    if (verb_.compare(QLatin1String("explore"), Qt::CaseInsensitive) == 0 && !IsShellUrl(target)) {
        const QFileInfo info(target);
        DesktopOpen(info.isDir() ? target : info.absolutePath());
        return;
    }
    DesktopOpen(target);
}

bool OpenWrittenFile(const QString& fileName)
{
    const QString path = QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
    if (DesktopOpen(path))
        return true;
    ShowUnopenedFileMessage(path);
    return false;
}

void ShowUnopenedFileMessage(const QString& fileName)
{
    const QString path = QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
    // The message is HTML, so the path is escaped; otherwise an "&" or "<" in a file name would be
    // read as markup.
    SBShowMessage(QStringLiteral("Die Datei wurde gespeichert, konnte aber nicht geöffnet werden:<BR><BR><B>%1</B>")
                      .arg(path.toHtmlEscaped()),
                  QStringLiteral("Es ist kein Programm eingerichtet, das diese Datei öffnet. "
                                 "Öffnen Sie die Datei von ihrem Ordner aus."));
}
