// Path helpers, file lists, sizes and dates, folder trees and external programs.
#include "foundation/folders.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/busycursor.h"
#include "foundation/fileutils.h"
#include "foundation/strutils.h"
#include "platform/programdir.h"

namespace {

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// Paint and other pending work, no keyboard or mouse input.
void ProcessPendingWithoutInput()
{
    // Input events are held back, not lost: Qt delivers them at the next pass that allows them.
    // Without an application object there is nothing to dispatch, so the call does nothing.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The file date of the system: local time to two seconds, years 1980 to 2107.
TDateTime ToFileDate(const QDateTime& stamp)
{
    if (!stamp.isValid())
        return 0;
    const QDateTime local = stamp.toLocalTime();
    const QDate date = local.date();
    // 0 stands for "no file date", here for a local year outside the range and above for an
    // invalid time stamp.
    if (date.year() < 1980 || date.year() > 2107)
        return 0;
    const QTime time = local.time();
    // Clearing the lowest bit rounds the seconds down to an even number, so 12:30:37 becomes
    // 12:30:36. Milliseconds are dropped.
    return FromQDateTime(QDateTime(date, QTime(time.hour(), time.minute(), time.second() & ~1)));
}

bool IsPlainFile(const QString& path)
{
    struct stat st{};
    // stat follows links, so a link to a regular file counts as plain, while a dangling link does
    // not.
    return ::stat(Native(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

QString StripFileExt(const QString& fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A point before the last slash belongs to a folder name: in "v1.2/readme" the point is at 2
    // and the slash at 4, so the name comes back unchanged.
    if (dot < 0 || dot < fileName.lastIndexOf(QLatin1Char('/')))
        return fileName;
    return fileName.left(dot);
}

void ListFilesByMask(const QString& mask, QStringList& list, bool upperCase, const QString& prefix)
{
    list.clear();
    const int slash = mask.lastIndexOf(QLatin1Char('/'));
    // Without a slash the current folder is searched; a slash at position 0 means the root, where
    // mask.left(0) would give an empty name.
    const QString folder = slash < 0 ? QStringLiteral(".") : (slash == 0 ? QStringLiteral("/") : mask.left(slash));
    QByteArray pattern = Native(mask.mid(slash + 1));
    if (pattern.isEmpty())
        return;
    if (pattern == "*.*")
        pattern = "*";   // every file, with or without an extension
    DIR* dir = ::opendir(Native(folder).constData());
    if (!dir)
        return;
    const QString base = AddTrailingBackslash(folder);
    QStringList names;
    while (dirent* entry = ::readdir(dir)) {
        // The test for a leading point also drops "." and "..".
        if (entry->d_name[0] == '.' || ::fnmatch(pattern.constData(), entry->d_name, FNM_CASEFOLD) != 0)
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        // The entry type saves a stat call for regular files. Links, and entries whose file system
        // reports no type, are checked by IsPlainFile.
        if (entry->d_type == DT_REG || ((entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK)
                                        && IsPlainFile(base + name)))
            names.append(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        // Names that differ only in case are ordered by a case-sensitive comparison, so their
        // order does not depend on how the folder is read: "A.txt" comes before "a.txt".
        return c != 0 ? c < 0 : a < b;
    });
    list.reserve(names.size());
    for (const QString& name : std::as_const(names))
        list.append(upperCase ? (prefix + name).toUpper() : prefix + name);
}

QString GetProgramFolder()
{
    return GetExeFolder();
}

bool FolderExists(const QString& path)
{
    return IsExistingFolder(path);
}

QString IncludeBackslash(const QString& path)
{
    return AddTrailingBackslash(path);
}

void ForceFolder(const QString& path)
{
    if (path.isEmpty())
        throw EFileError(QStringLiteral("Das Verzeichnis kann nicht erstellt werden"), EFileError::PathNotFound);
    const QString p = StripTrailingBackslash(path);
    if (p.isEmpty() || IsExistingFolder(p))
        return;
    const int slash = p.lastIndexOf(QLatin1Char('/'));
    // Parents come first because mkdir creates one level only. For "/a/b/c" the calls go down to
    // "/a", where the slash is at 0 and the recursion stops; the folders are then made from the
    // outside in. An existing parent ends it earlier.
    if (slash > 0)
        ForceFolder(p.left(slash));
    ::mkdir(Native(p).constData(), 0777);
}

QString GetPluginTempFolder()
{
    // The name is appended without a separator, so this relies on the program folder ending in a
    // slash.
    const QString folder = GetProgramFolder() + QStringLiteral("PLUGINS/TMP");
    ForceFolder(folder);
    return IncludeBackslash(folder);
}

QString GetTempFolder()
{
    return IncludeBackslash(QDir::tempPath());
}

qint64 RunProcess(const QString& program, const QStringList& arguments, bool wait, int* exitCode,
                  const QString& workingFolder)
{
    // Preset so that a failed start, and a call that does not wait, leave -1.
    if (exitCode)
        *exitCode = -1;
    if (program.isEmpty())
        return 0;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // A program that reads its standard input sees the end of input at once and does not wait for
    // a terminal.
    process.setStandardInputFile(QProcess::nullDevice());
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    if (!wait) {
        qint64 pid = 0;
        // A detached program outlives the local QProcess object, whose destructor would kill a
        // program started with start().
        return process.startDetached(&pid) ? pid : 0;
    }
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    if (!process.waitForStarted(-1))
        return 0;
    // The id must be read now, because QProcess reports 0 once the program has ended.
    const qint64 pid = process.processId();
    while (process.state() != QProcess::NotRunning) {
        // Waits in slices of at most 100 ms, so pending paint work is handled between them however
        // long the program runs.
        process.waitForFinished(100);
        ProcessPendingWithoutInput();
    }
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return pid;
}

qint64 RunProcess(const QString& program, const QString& argument, bool wait, int* exitCode)
{
    return RunProcess(program, argument.isEmpty() ? QStringList() : QStringList{argument}, wait, exitCode);
}

bool DeleteFolderTree(const QString& folder, bool removeFolders)
{
    if (folder.isEmpty() || !IsExistingFolder(folder))
        return false;
    const QString path = StripTrailingBackslash(folder);
    DIR* dir = ::opendir(Native(folder).constData());
    if (!dir)
        return false;
    bool result = true;
    while (dirent* entry = ::readdir(dir)) {
        // This also skips "." and "..", which would otherwise send the recursion round in circles
        // or up into the parent. A folder that keeps such a hidden name is not empty, so its rmdir
        // fails and the result is false.
        if (entry->d_name[0] == '.')
            continue;
        const QString full = path + QLatin1Char('/') + QFile::decodeName(entry->d_name);
        const QByteArray native = Native(full);
        struct stat st{};
        // lstat describes a link itself, so a link to a folder goes to the unlink branch and its
        // target is not entered.
        if (::lstat(native.constData(), &st) != 0) {
            result = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // A read-only folder does not protect its contents (as on the suite's home system).
            if ((st.st_mode & (S_IWUSR | S_IXUSR)) != (S_IWUSR | S_IXUSR))
                ::chmod(native.constData(), (st.st_mode & 07777) | S_IRWXU);
            // The call stands before "&& result", so an earlier failure does not keep the
            // remaining entries from being deleted.
            result = DeleteFolderTree(full, removeFolders) && result;
        } else {
            if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR))
                ::chmod(native.constData(), (st.st_mode & 07777) | S_IWUSR);
            result = ::unlink(native.constData()) == 0 && result;
        }
    }
    ::closedir(dir);
    // Never the root itself.
    if (removeFolders && result && !path.isEmpty())
        result = ::rmdir(Native(path).constData()) == 0;
    return result;
}

qint64 GetFileSizeByName(const QString& fileName)
{
    struct stat st{};
    if (fileName.isEmpty() || ::stat(Native(fileName).constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return -1;
    return st.st_size;
}

TDateTime GetFileCreationTime(const QString& fileName)
{
    const QFileInfo info(fileName);
    // A link is judged by its target, as QFileInfo follows it.
    if (fileName.isEmpty() || !info.exists() || info.isDir())
        return 0;
    // Where the file system records no creation time, birthTime() is invalid and ToFileDate turns
    // it into 0.
    return ToFileDate(info.birthTime());
}

TDateTime GetFileWriteTime(const QString& fileName)
{
    const QFileInfo info(fileName);
    if (fileName.isEmpty() || !info.exists() || info.isDir())
        return 0;
    return ToFileDate(info.lastModified());
}

void CopyFileWithCursor(const QString& source, const QString& target)
{
    ShowBusyCursor();
    try {
        const QString folder = ExtractFilePath(target);
        // The folder is made before the source is opened, so it can remain behind when opening the
        // source fails. A bare file name has no folder part and skips this step.
        if (!folder.isEmpty())
            ForceFolder(folder);
        TFileStream in(source, TFileStream::fmOpenRead);
        CopyStreamToFile(in, target, [](qint64 block) {
            if (block % 1000 == 0)
                ProcessPaintMessages();
        }, true);
    } catch (...) {
        // Each ShowBusyCursor needs its reset on the error path too, before the exception moves
        // on.
        ResetScreenCursor();
        throw;
    }
    ResetScreenCursor();
}
