// Shared file access: locked streams, replacing writes and operations that retry.
#include "foundation/fileutils.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/strutils.h"
#include "platform/programdir.h"
#include "platform/seams.h"
#include "platform/textcodec.h"

namespace {

// Each message has one %1 for the file name. The texts are UTF-8 with umlauts, so they go through
// QString::fromUtf8 before arg() fills them in.
const char* kCreateText = "Datei %1 kann nicht erstellt werden";
const char* kOpenText = "Datei %1 kann nicht geöffnet werden";
const char* kWriteText = "Fehler beim Schreiben der Datei %1";
enum { ErrFileNotFound = 2, ErrAccessDenied = 5 };

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

[[noreturn]] void Raise(const char* text, const QString& fileName, int code)
{
    throw EFileError(QString::fromUtf8(text).arg(QDir::toNativeSeparators(fileName)), code);
}

// Errors that mean no such name can be there. Anything else, such as EACCES, leaves the question
// open, and FileExistsShared and FolderExistsEx then decide it in their own ways.
bool IsMissingError(int err)
{
    return err == ENOENT || err == ENOTDIR || err == ENAMETOOLONG || err == EINVAL;
}

// Runs `attempt` up to 100 times, pausing after each attempt that raised; the
// 100th failure raises its error.
template <class F>
void WithRetry(F attempt)
{
    // i counts from 1 and is passed on, since SaveStreamToFreeName builds its file name from it.
    // With 100 attempts there are 99 pauses of 100 ms, so a lasting failure reaches the caller
    // after about 9.9 seconds plus the attempts themselves.
    for (int i = 1;; ++i) {
        try {
            attempt(i);
            return;
        } catch (const EFileError&) {
            // The error code is not looked at, so a missing file is retried just like a lock
            // conflict. Exceptions of other types leave the loop at once.
            if (i >= kFileRetryCount)
                throw;
            SleepMs(kFileRetryPauseMs);
        }
    }
}

// The last component of a path.
QString FileNamePart(const QString& fileName)
{
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole name.
    return fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
}

// Lines as a string list reads them: CR LF, LF or CR end a line; a final line
// break gives no empty last line.
QStringList SplitTextLines(const QString& text)
{
    // For "a\r\nb\n" the CR at 1 closes "a" and the LF after it is skipped, so start becomes 3;
    // the LF at 4 closes "b" and start becomes 5, the length, so no third line is added.
    QStringList lines;
    const int n = text.size();
    int start = 0;
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start));
            // CR LF counts as one break. Without this step the LF would add an empty line after
            // each line of such a file.
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    // Text after the last break still counts as a line, so a file without a final line break loses
    // nothing.
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

// The last line gets its CR LF too, so SplitTextLines gives back the same list, empty lines
// included. An entry that itself contains a line break comes back as several.
QByteArray JoinTextLines(const QStringList& list)
{
    QString text;
    for (const QString& line : list) {
        text += line;
        text += QLatin1String("\r\n");
    }
    return text.toUtf8();
}

// Reads the whole file through a stream opened with a shared lock; a conflict raises from the
// constructor.
QByteArray ReadLocked(const QString& fileName)
{
    TFileStream stream(fileName, TFileStream::fmOpenRead);
    QByteArray data = stream.readAll();
    // readAll has no error result of its own, so without this check a failed read would pass for a
    // short or empty file.
    if (stream.error() != QFileDevice::NoError)
        Raise(kOpenText, fileName, ErrAccessDenied);
    return data;
}

// Guards the two variables below. GetSpecialFolder tests and sets g_reported under it, so two
// threads cannot both report.
std::mutex g_reportMutex;
std::function<void(const QString&)> g_reporter;
bool g_reported = false;

// The folder exists as a real folder owned by us and is closed to others.
bool EnsurePrivateFolder(const QString& path)
{
    const QByteArray native = Native(path);
    // An existing entry is no failure yet: the checks below decide whether it can be used.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st{};
    // lstat does not follow links, so a symbolic link with this name is refused even when it
    // points to a folder of the user.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // An own folder that is too open is closed rather than refused: 0755 & 077 leaves 055, so the
    // mode is set to 0700.
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

// The source is opened once, outside the attempts, so its failure raises to the caller, while a
// failed attempt at the copy ends in false. `retryOpen` chooses between up to 100 tries to open it
// and a single one.
bool CopyFileImpl(const QString& source, const QString& target, bool retryOpen)
{
    const QString folder = ExtractFilePath(target);
    if (!folder.isEmpty())
        ForceDirectoryPath(folder);
    std::unique_ptr<TFileStream> src;
    if (retryOpen)
        OpenFileStreamWithRetry(source, src, TFileStream::fmOpenRead);
    else
        src = std::make_unique<TFileStream>(source, TFileStream::fmOpenRead);
    int pause = 0;
    // Each attempt starts from the beginning: CopyStreamToFile seeks the source to 0 and writes a
    // new temporary file. The stream keeps its shared lock through the pauses.
    for (int attempt = 0; attempt < kCopyAttempts; ++attempt) {
        try {
            CopyStreamToFile(*src, target, {}, true);
            return true;
        } catch (const EFileError&) {
            // another program may hold the target a moment: tried again, and false after the last attempt
            pause += 100;
            // The pause also follows the last attempt, so a copy that fails ten times waits 100 +
            // 200 + ... + 1000 = 5500 ms before it returns false.
            SleepMs(pause);
        }
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------------------

EFileError::EFileError(const QString& message, int code)
    : message_(message), code_(code), utf8_(message.toUtf8())
{
}

TFileStream::TFileStream(const QString& fileName, Mode mode)
{
    switch (mode) {
    case fmOpenRead:
        openLocked(fileName, QIODevice::ReadOnly, FileLock::Mode::Shared, QString::fromUtf8(kOpenText));
        break;
    case fmOpenReadWrite:
        // QFile creates a missing file when it opens for reading and writing, so the rule that the
        // file must exist has to be checked here first.
        if (!QFileInfo::exists(fileName))
            Raise(kOpenText, fileName, ErrFileNotFound);
        openLocked(fileName, QIODevice::ReadWrite, FileLock::Mode::Exclusive, QString::fromUtf8(kOpenText));
        break;
    case fmCreate:
        openLocked(fileName, QIODevice::ReadWrite | QIODevice::Truncate, FileLock::Mode::Exclusive,
                   QString::fromUtf8(kCreateText));
        break;
    }
}

TFileStream::~TFileStream()
{
    // The member lock_ is destroyed before the QFile base. Closing here writes out buffered data
    // while the lock object still exists.
    close();
}

// The lock comes before the open because a truncating open empties the file at once; this way a
// file that another program holds keeps its content.
void TFileStream::openLocked(const QString& fileName, QIODevice::OpenMode openMode, FileLock::Mode lockMode,
                             const QString& failText)
{
    const QString shown = QDir::toNativeSeparators(fileName);
    if (fileName.isEmpty() || QFileInfo(fileName).isDir())
        throw EFileError(failText.arg(shown), ErrAccessDenied);
    // ReadWrite contains the WriteOnly bit, so this is true for both writing modes and false for
    // plain reading.
    const bool create = openMode & QIODevice::WriteOnly;
    bool conflict = false;
    // A lock that cannot be taken for another reason (a link, a missing file)
    // leaves the decision to the open itself.
    if (!lock_.tryLock(fileName, lockMode, create, &conflict) && conflict)
        throw EFileError(failText.arg(shown), EFileError::SharingViolation);
    setFileName(fileName);
    if (!open(openMode)) {
        // The object may be given up by an exception or live on, so the lock is released by hand
        // before raising. The code then tells a missing file from one that refuses to open.
        lock_.unlock();
        throw EFileError(failText.arg(shown), QFileInfo::exists(fileName) ? ErrAccessDenied : ErrFileNotFound);
    }
}

// Any mode other than CreateAlways keeps the content and creates a missing file. The write bit
// must be set before openLocked, which opens for writing.
TBetterFileStream::TBetterFileStream(const QString& fileName, bool clearAttributes, int mode) : name_(fileName)
{
    if (clearAttributes) {
        struct stat st{};
        const QByteArray native = Native(fileName);
        if (::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)
            && ::chmod(native.constData(), (st.st_mode & 07777) | S_IWUSR) == 0) {
            // Noted only after chmod has succeeded, so the mode is put back only where it was
            // changed. A file with 0444 becomes 0644 here and 0444 again at the end.
            restoreMode_ = st.st_mode & 07777;
            restore_ = true;
        }
    }
    QIODevice::OpenMode openMode = QIODevice::ReadWrite;
    if (mode == CreateAlways)
        openMode |= QIODevice::Truncate;
    try {
        openLocked(fileName, openMode, FileLock::Mode::Exclusive, QString::fromUtf8(kCreateText));
    } catch (...) {
        // The destructor does not run when a constructor throws, so the mode has to be restored
        // here as well.
        if (restore_)
            ::chmod(Native(fileName).constData(), restoreMode_);
        throw;
    }
}

TBetterFileStream::~TBetterFileStream()
{
    // Closed first, so buffered data are written before the file becomes read-only again.
    close();
    if (restore_)
        ::chmod(Native(name_).constData(), restoreMode_);
}

// ---------------------------------------------------------------------------

TReplacingFile::TReplacingFile(const QString& fileName, bool refuseReadOnly)
{
    target_ = fileName;
    const QFileInfo info(fileName);
    // rename() would replace the link itself, so the file behind it becomes the target and the
    // link stays. A link whose target is missing is not followed and is itself replaced.
    if (info.isSymLink() && info.exists())
        target_ = info.symLinkTarget();
    if (fileName.isEmpty() || QFileInfo(target_).isDir())
        Raise(kCreateText, fileName, ErrAccessDenied);
    struct stat st{};
    const QByteArray native = Native(target_);
    // A target that cannot be found by stat counts as new: it gets no lock, and commit() leaves
    // the temporary file's mode as it is.
    hadTarget_ = ::stat(native.constData(), &st) == 0;
    if (hadTarget_) {
        mode_ = st.st_mode & 07777;
        if (refuseReadOnly && !(mode_ & S_IWUSR))
            Raise(kCreateText, fileName, ErrAccessDenied);
        bool conflict = false;
        // Only a real conflict stops the replacement. A lock that fails for another reason lets
        // the work go on without it.
        if (!lock_.tryLock(target_, FileLock::Mode::Exclusive, false, &conflict) && conflict)
            Raise(kCreateText, fileName, EFileError::SharingViolation);
    }
    // The temporary file lies in the target's folder because rename() does not work across file
    // systems. For "dir/a.txt" the names begin with "dir/.a.txt.~", followed by a random number in
    // base 36.
    const QString prefix = ExtractFilePath(target_) + QLatin1Char('.') + FileNamePart(target_) + QLatin1String(".~");
    for (int tries = 0; tries < 100 && fd_ < 0; ++tries) {
        temp_ = prefix + QString::number(QRandomGenerator::global()->generate(), 36);
        // O_EXCL refuses a name that is taken, so no existing file is written to; in that case the
        // loop draws another number. The process's umask reduces 0666 to the usual mode of a new
        // file.
        fd_ = ::open(Native(temp_).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        // No file was created under this name, so it must not be kept as one to remove.
        temp_.clear();
        Raise(kCreateText, fileName, ErrAccessDenied);
    }
}

TReplacingFile::~TReplacingFile()
{
    discard();
}

// Can be called repeatedly: fd_ and temp_ are reset, so a second call does nothing. After a
// successful commit both are already cleared, and the destructor leaves the new file alone.
void TReplacingFile::discard() noexcept
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temp_.isEmpty())
        ::unlink(Native(temp_).constData());
    temp_.clear();
}

void TReplacingFile::write(const char* data, qint64 size)
{
    // write() may take fewer bytes than asked, so the rest is offered again, and an interrupted
    // call is repeated. With size 0 nothing happens, and a commit then gives an empty file.
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, static_cast<size_t>(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The temporary file is gone after this, so the object cannot be used further. The
            // target has not been touched.
            discard();
            Raise(kWriteText, target_, ErrAccessDenied);
        }
        data += n;
        size -= n;
    }
}

// Call this once, after the last write. The steps must keep their order: mode, close, rename, and
// only then the unlock.
void TReplacingFile::commit()
{
    // Set before the rename, so the target does not appear under its name with a different mode.
    if (hadTarget_)
        ::fchmod(fd_, mode_);
    // close() can report a write error that came late, so it is checked before the old file is
    // replaced.
    const bool closed = ::close(fd_) == 0;
    // Reset before discard(), which would otherwise close the same descriptor number a second
    // time.
    fd_ = -1;
    if (!closed) {
        discard();
        Raise(kWriteText, target_, ErrAccessDenied);
    }
    // The rename swaps the files in one step: whoever opens the target by name gets the complete
    // old file or the complete new one.
    if (::rename(Native(temp_).constData(), Native(target_).constData()) != 0) {
        discard();
        Raise(kCreateText, target_, ErrAccessDenied);
    }
    // The temporary name no longer exists, so the destructor must find nothing to remove.
    temp_.clear();
    lock_.unlock();
}

void WriteFileReplacing(const QString& fileName, const QByteArray& data)
{
    // If write or commit raises, the destructor removes the temporary file and the old file stays.
    TReplacingFile file(fileName);
    file.write(data.constData(), data.size());
    file.commit();
}

unsigned NewFileMode()
{
    // The umask is read from the process status: setting it to read it would race other threads.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:")) {
                bool ok = false;
                // The value is octal: "Umask:" followed by a tab and "0022" gives 022, and 0666
                // less 022 is 0644.
                const unsigned mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return 0666u & ~mask;
            }
    }
    // Reached when the status file cannot be read or has no usable line. umask() returns the old
    // value only by setting a new one, so the old one is put back at once.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666u & ~unsigned(mask);
}

// Both names must be on the same file system, or rename() fails. On failure the written file stays
// where it is, and the caller has to deal with it.
bool RenameSavedFile(const QString& written, const QString& target)
{
    const QByteArray from = Native(written), to = Native(target);
    struct stat st{};
    // Only a regular file passes its mode on, and 0777 leaves out the set-id and sticky bits.
    const bool existing = ::stat(to.constData(), &st) == 0 && S_ISREG(st.st_mode);
    (void)::chmod(from.constData(), existing ? (st.st_mode & 0777) : NewFileMode());   // best effort
    return ::rename(from.constData(), to.constData()) == 0;
}

void CopyStreamToFile(QFile& source, const QString& target, const std::function<void(qint64)>& perBlock,
                      bool refuseReadOnly)
{
    TReplacingFile out(target, refuseReadOnly);
    // The source may have been read before, for example by an earlier attempt of CopyFileImpl.
    if (!source.seek(0))
        Raise(kOpenText, source.fileName(), ErrAccessDenied);
    const qint64 size = source.size();
    // At least one byte, so a source that reports size 0 but still delivers data is copied too.
    // The upper bound keeps memory use small for large files.
    QByteArray buffer(static_cast<int>(qBound<qint64>(1, size, qint64(kCopyBlockSize))), Qt::Uninitialized);
    for (qint64 block = 0;; ++block) {
        // Called before the read that finds the end as well: 100,000 bytes give blocks of 61,440
        // and 38,560, and the calls get 0, 1 and 2. If it throws, `out` is destroyed without a
        // commit and the old target stays.
        if (perBlock)
            perBlock(block);
        const qint64 n = source.read(buffer.data(), buffer.size());
        if (n < 0)
            Raise(kOpenText, source.fileName(), ErrAccessDenied);
        if (n == 0)
            break;
        out.write(buffer.constData(), n);
    }
    out.commit();
}

// ---------------------------------------------------------------------------

bool FileExistsShared(const QString& fileName)
{
    if (fileName.isEmpty())
        return false;
    const QByteArray native = Native(fileName);
    struct stat st{};
    // stat follows links, so a link to a missing file counts as missing and a link to a folder is
    // not a file.
    if (::stat(native.constData(), &st) == 0)
        return !S_ISDIR(st.st_mode);
    if (IsMissingError(errno))
        return false;
    // Any other error: look for the name in its folder.
    const QString folder = ExtractFilePath(fileName);
    const QByteArray name = Native(FileNamePart(fileName));
    // A folder may allow listing but not access to its entries; stat then fails, yet the name can
    // still be read here.
    DIR* dir = ::opendir(folder.isEmpty() ? "." : Native(folder).constData());
    if (!dir)
        return false;
    bool found = false;
    while (dirent* entry = ::readdir(dir)) {
        if (name == entry->d_name) {
            // A file system that does not report entry types gives DT_UNKNOWN, which counts as a
            // file.
            found = entry->d_type != DT_DIR;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// Stricter than FolderExistsEx: any error of stat gives false, and a link to a folder counts
// without being opened.
bool IsExistingFolder(const QString& path)
{
    struct stat st{};
    return !path.isEmpty() && ::stat(Native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FolderExistsEx(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QByteArray native = Native(path);
    struct stat st{};
    // An entry that cannot be examined, for instance for lack of rights, counts as present.
    // ForceDirectoryPath then does not try to create it.
    if (::lstat(native.constData(), &st) != 0)
        return !IsMissingError(errno);
    if (S_ISLNK(st.st_mode)) {
        // A linked folder counts only when it can be opened.
        DIR* dir = ::opendir(native.constData());
        if (!dir)
            return false;
        ::closedir(dir);
        return true;
    }
    return S_ISDIR(st.st_mode);
}

QString GetExeFolder()
{
    return AddTrailingBackslash(ProgramDir());
}

QString AddTrailingBackslash(const QString& path)
{
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

QString StripTrailingBackslash(const QString& path)
{
    // Removes a single slash, so "/" becomes empty; ForceDirectoryPath relies on this to recognise
    // the root.
    return path.endsWith(QLatin1Char('/')) ? path.chopped(1) : path;
}

QString ExtractFilePath(const QString& fileName)
{
    return fileName.left(fileName.lastIndexOf(QLatin1Char('/')) + 1);
}

void EnsureFileFolder(const QString& fileName)
{
    // The result of ForceDirectoryPath is not passed on. A folder that could not be made shows up
    // when the caller opens its file.
    const QString folder = ExtractFilePath(fileName);
    if (!folder.isEmpty() && !IsExistingFolder(folder))
        ForceDirectoryPath(folder);
}

// Works from the top down by recursion: for "/a/b/" it first calls itself with "/a", whose slash
// is at 0 and ends the recursion, then creates "/a" and after it "/a/b". An empty path raises,
// while other failures return false.
bool ForceDirectoryPath(const QString& path)
{
    if (path.isEmpty())
        throw EFileError(QStringLiteral("Verzeichnis kann nicht erstellt werden"), EFileError::PathNotFound);
    const QString p = StripTrailingBackslash(path);
    if (p.isEmpty() || FolderExistsEx(p))
        return true;   // the root, or there already
    const int slash = p.lastIndexOf(QLatin1Char('/'));
    if (slash > 0 && !ForceDirectoryPath(p.left(slash)))
        return false;
    const QByteArray native = Native(p);
    // EEXIST is fine when the entry is a folder, as when another program created it after the test
    // above.
    return ::mkdir(native.constData(), 0777) == 0 || (errno == EEXIST && IsExistingFolder(p));
}

QString LookupSpecialFolder(int id)
{
    QStandardPaths::StandardLocation location;
    switch (id) {
    case CSIDL_DESKTOP: location = QStandardPaths::DesktopLocation; break;
    case CSIDL_PERSONAL:
    case CSIDL_COMMON_DOCUMENTS: location = QStandardPaths::DocumentsLocation; break;
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
    case CSIDL_COMMON_APPDATA: location = QStandardPaths::GenericDataLocation; break;
    default: return QString();
    }
    const QString folder = QStandardPaths::writableLocation(location);
    // The folder is created when missing, so a non-empty result names a folder that exists.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return QString();
    return StripTrailingBackslash(folder);
}

void SetSystemErrorReporter(std::function<void(const QString&)> reporter)
{
    std::lock_guard<std::mutex> lock(g_reportMutex);
    g_reporter = std::move(reporter);
    // A new reporter gets its own first report, even if the previous one was already told.
    g_reported = false;
}

QString GetSpecialFolder(int id)
{
    const QString folder = LookupSpecialFolder(id);
    if (!folder.isEmpty())
        return folder;
    std::function<void(const QString&)> reporter;
    {
        std::lock_guard<std::mutex> lock(g_reportMutex);
        // The flag is shared by all ids: after one report, a failure for any other id also falls
        // back silently.
        if (g_reported)
            return StripTrailingBackslash(ProgramDir());
        g_reported = true;
        // Copied under the lock but called after its release, so a reporter that itself calls
        // GetSpecialFolder or SetSystemErrorReporter does not block on the mutex.
        reporter = g_reporter;
    }
    const QString text = QStringLiteral("Systemfehler:\r\nDer Systemordner %1 wurde nicht gefunden; "
                                        "es wird der Programmordner verwendet.")
                             .arg(id);
    if (reporter)
        reporter(text);
    else
        qWarning("%s", qUtf8Printable(text));
    return StripTrailingBackslash(ProgramDir());
}

QString GetClientRootFolder()
{
    // GetSpecialFolder returns no trailing separator, so one is added before the subfolder.
    const QString folder = AddTrailingBackslash(GetSpecialFolder(CSIDL_COMMON_DOCUMENTS))
        + QStringLiteral("KV-ClientRoot/default/");
    // The result is not checked: the path is returned even when the folder could not be created.
    ForceDirectoryPath(folder);
    return folder;
}

// ---------------------------------------------------------------------------

void SaveListWithRetry(const QStringList& list, const QString& fileName)
{
    const QByteArray data = JoinTextLines(list);
    WithRetry([&](int) {
        // Repeated in each attempt, so a folder that disappears between two attempts is made
        // again.
        EnsureFileFolder(fileName);
        WriteFileReplacing(fileName, data);
    });
}

void LoadListWithRetry(QStringList& list, const QString& fileName)
{
    WithRetry([&](int) {
        // A missing file is no error: the loop ends at once and `list` keeps its previous content,
        // so the caller can fill in defaults beforehand.
        if (FileExistsShared(fileName))
            list = SplitTextLines(DecodeText(ReadLocked(fileName)));
    });
}

bool SaveStreamWithRetry(const QByteArray& data, const QString& fileName)
{
    WithRetry([&](int) {
        EnsureFileFolder(fileName);
        WriteFileReplacing(fileName, data);
    });
    return true;
}

void LoadStreamWithRetry(QByteArray& data, const QString& fileName)
{
    WithRetry([&](int) {
        // As with lists, a missing file leaves `data` unchanged and causes no retry.
        if (FileExistsShared(fileName))
            data = ReadLocked(fileName);
    });
}

void SaveStreamToFreeName(const QByteArray& data, const QString& fileName, QString& savedName, bool exclusive)
{
    const QString folder = ExtractFilePath(fileName);
    const QString name = FileNamePart(fileName);
    WithRetry([&](int attempt) {
        // For "dir/a.txt" the second attempt writes "dir/[1]a.txt" and the hundredth
        // "dir/[99]a.txt". An empty folder stays empty, so a bare name gives "[1]a.txt".
        const QString target = attempt == 1
            ? fileName
            : AddTrailingBackslash(folder) + QLatin1Char('[') + QString::number(attempt - 1) + QLatin1Char(']') + name;
        EnsureFileFolder(target);
        // An existing file makes CreateFileExclusive raise, which moves on to the next name.
        // Without `exclusive` an existing file is replaced.
        if (exclusive)
            CreateFileExclusive(target, data);
        else
            WriteFileReplacing(target, data);
        // Set after the write has succeeded, so it does not name a file from a failed attempt.
        savedName = target;
    });
}

int OpenFileStreamWithRetry(const QString& fileName, std::unique_ptr<TFileStream>& stream, TFileStream::Mode mode)
{
    WithRetry([&](int) {
        if (mode == TFileStream::fmCreate)
            EnsureFileFolder(fileName);
        // `stream` is assigned only once the new one is open; when the attempts fail it keeps what
        // it held before.
        stream = std::make_unique<TFileStream>(fileName, mode);
    });
    // The result carries no information, since a failure arrives as an EFileError.
    return 0;
}

namespace {
// One delete: true when deleted or missing, false when deleting simply failed;
// raises when another program holds the file.
bool DeleteOnce(const QString& fileName)
{
    const QByteArray native = Native(fileName);
    struct stat st{};
    // lstat looks at the link itself, so a link to a missing file counts as present and is
    // removed. An empty name counts as already deleted.
    if (fileName.isEmpty() || (::lstat(native.constData(), &st) != 0 && IsMissingError(errno)))
        return true;
    FileLock lock;
    bool conflict = false;
    if (!lock.tryLock(fileName, FileLock::Mode::Exclusive, false, &conflict) && conflict)
        Raise(kOpenText, fileName, EFileError::SharingViolation);
    // ENOENT means another program deleted the file after the test above, which is the wanted
    // result.
    return ::unlink(native.constData()) == 0 || errno == ENOENT;
}
}

bool DeleteFileWithRetry(const QString& fileName)
{
    // Only a lock conflict pauses. When unlink simply fails, the next try follows at once, and
    // after 100 tries the result is false.
    for (int i = 1; i <= kFileRetryCount; ++i) {
        try {
            if (DeleteOnce(fileName))
                return true;
        } catch (const EFileError&) {
            if (i >= kFileRetryCount)
                throw;
            SleepMs(kFileRetryPauseMs);
        }
    }
    return false;
}

bool DeleteFileIfExists(const QString& fileName)
{
    try {
        return DeleteOnce(fileName);
    } catch (const EFileError&) {
        // false: the file stays, and the caller sees that it was not deleted
        return false;
    }
}

bool CopyFileWithRetry(const QString& source, const QString& target)
{
    // Waits for a busy source as well; CopyFileOnce raises at once if the source cannot be opened,
    // but repeats the writing just the same.
    return CopyFileImpl(source, target, true);
}

bool CopyFileOnce(const QString& source, const QString& target)
{
    return CopyFileImpl(source, target, false);
}

// ---------------------------------------------------------------------------

QString GetProgramTempFolder(const QString& name)
{
    const QString base = StripTrailingBackslash(QDir::tempPath());
    QString folder = base + QStringLiteral("/KVTempDir");
    // Someone else's "KVTempDir" is never used; we take our own beside it.
    if (!EnsurePrivateFolder(folder)) {
        // The user id keeps the names of different users apart: for id 1000 the folder is
        // "KVTempDir-1000".
        folder = base + QStringLiteral("/KVTempDir-") + QString::number(::geteuid());
        if (!EnsurePrivateFolder(folder))
            throw EFileError(QStringLiteral("Das temporäre Verzeichnis %1 kann nicht angelegt werden")
                                 .arg(QDir::toNativeSeparators(folder)),
                             ErrAccessDenied);
    }
    folder += QLatin1Char('/');
    if (!name.isEmpty()) {
        folder += name;
        // Creates one level only, so a `name` with slashes works only if its upper folders exist.
        // The subfolder must pass the same checks as the main one.
        if (!EnsurePrivateFolder(folder))
            throw EFileError(QStringLiteral("Das temporäre Verzeichnis %1 kann nicht angelegt werden")
                                 .arg(QDir::toNativeSeparators(folder)),
                             ErrAccessDenied);
        folder += QLatin1Char('/');
    }
    return folder;
}

quint32 ElfHashString(const QString& text)
{
    return HashText(text);
}

quint32 GuidNumber()
{
    return NewGuidNumber();
}

QString GetUniqueTempName()
{
    // Creates the folder but not the file, so the name is not reserved; CreateFileExclusive
    // refuses it if it has been taken meanwhile.
    return GetProgramTempFolder() + QString::number(GuidNumber());
}

void CreateFileExclusive(const QString& fileName, const QByteArray& data)
{
    const QByteArray native = Native(fileName);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // An existing name gets the sharing-violation code, so a caller can tell it from a folder that
    // does not allow writing.
    if (fd < 0)
        Raise(kCreateText, fileName, errno == EEXIST ? int(EFileError::SharingViolation) : int(ErrAccessDenied));
    const char* p = data.constData();
    qint64 left = data.size();
    bool ok = true;
    while (left > 0 && ok) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok) {
            p += n;
            left -= n;
        }
    }
    // close() stands first so that it runs even after a failed write. An incomplete file is
    // removed, so the name is free again.
    if (::close(fd) != 0 || !ok) {
        ::unlink(native.constData());
        Raise(kWriteText, fileName, ErrAccessDenied);
    }
}

// With base "/data" and relative "Img/a.PNG", where the folders hold "img" and "A.png", the result
// is "/data/img/A.png". The result may name something that does not exist.
QString FindPathNoCase(const QString& base, const QString& relative)
{
    QString path = AddTrailingBackslash(base);
    const QStringList parts = relative.split(QLatin1Char('/'));
    for (int i = 0; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        QString found = part;
        // The exact spelling wins over a match that ignores case, and the folder is listed only
        // when it is missing. Empty parts, "." and ".." are kept as they are.
        if (!part.isEmpty() && part != QLatin1String(".") && part != QLatin1String("..")
            && !QFileInfo::exists(path + part)) {
            const QStringList entries = QDir(path.isEmpty() ? QStringLiteral(".") : path)
                                            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            for (const QString& entry : entries)
                if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                    found = entry;
                    break;
                }
        }
        // Adding the name as found lets the next part be looked up in the real folder.
        path += found;
        // No separator after the last part, so a file name stays a file name.
        if (i + 1 < parts.size())
            path += QLatin1Char('/');
    }
    return path;
}
