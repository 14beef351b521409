// File access shared with the suite's programs: locked streams, retrying file operations.
#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>

#include "platform/filelock.h"

// File access shared with the suite's other programs: existence tests that
// count a locked file as present, streams that take advisory locks in place of
// sharing modes, and load/save/open/delete/copy operations that retry instead
// of failing at the first conflict. Every pause goes through SleepMs.

// A file or folder operation that failed; the message is the German text a
// message box shows.
class EFileError : public std::exception {
public:
    enum Code {
        PathNotFound = 3,        // folder cannot be made (as an I/O error 3)
        SharingViolation = 32,   // another program holds a conflicting lock
    };
    EFileError(const QString& message, int code);
    QString message() const { return message_; }
    int errorCode() const { return code_; }
    bool isSharingViolation() const { return code_ == SharingViolation; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    int code_;
    QByteArray utf8_;
};

// A file stream on the platform's file: locks taken without waiting (shared
// for reading, exclusive for writing); a conflict raises EFileError with the
// sharing-violation code.
class TFileStream : public QFile {
public:
    enum Mode {
        fmOpenRead,        // existing file, reading, shared lock
        fmOpenReadWrite,   // existing file, reading and writing, exclusive lock
        fmCreate,          // created or emptied, reading and writing, exclusive lock
    };
    TFileStream(const QString& fileName, Mode mode);
    ~TFileStream() override;

protected:
    TFileStream() = default;
    // Locks and opens; raises EFileError with `failText` (placeholder %1 = file name).
    void openLocked(const QString& fileName, QIODevice::OpenMode openMode, FileLock::Mode lockMode,
                    const QString& failText);

private:
    FileLock lock_;
};

// The stream for settings and history files: mode 0 opens or creates, mode 1
// creates or empties. With `clearAttributes` a read-only file gets its owner
// write bit for the life of the stream; the old mode is restored afterwards.
class TBetterFileStream : public TFileStream {
public:
    enum { OpenAlways = 0, CreateAlways = 1 };
    TBetterFileStream(const QString& fileName, bool clearAttributes, int mode);
    ~TBetterFileStream() override;

private:
    QString name_;
    unsigned restoreMode_ = 0;
    bool restore_ = false;
};

// Retry constants.
inline constexpr int kFileRetryCount = 100;
inline constexpr int kFileRetryPauseMs = 100;
inline constexpr int kCopyAttempts = 10;
inline constexpr int kCopyBlockSize = 61440;

// Existence and paths.
bool FileExistsShared(const QString& fileName);
bool IsExistingFolder(const QString& path);
bool FolderExistsEx(const QString& path);
QString GetExeFolder();
// Empty stays empty; otherwise the path ends in "/". Paths here have no drive
// letters, so a single letter is a folder name like any other ("c" gives "c/").
QString AddTrailingBackslash(const QString& path);
QString StripTrailingBackslash(const QString& path);
// The folder part of a file name, with its trailing separator ("" when there is none).
QString ExtractFilePath(const QString& fileName);
void EnsureFileFolder(const QString& fileName);
// `base` joined with `relative`, each part of `relative` found as spelled, else by a
// case-blind match among the entries of its folder, else kept as spelled (files of
// the suite written on systems whose names ignore case).
QString FindPathNoCase(const QString& base, const QString& relative);
// Creates the folder with its parents; an empty path raises
// "Verzeichnis kann nicht erstellt werden" with code 3.
bool ForceDirectoryPath(const QString& path);

// Folders of the desktop by the shell's folder ids (these are the ones the program asks for).
enum SpecialFolderId {
    CSIDL_DESKTOP = 0,
    CSIDL_PERSONAL = 5,
    CSIDL_APPDATA = 26,
    CSIDL_LOCAL_APPDATA = 28,
    CSIDL_COMMON_APPDATA = 35,
    CSIDL_COMMON_DOCUMENTS = 46,
};
// The folder without a trailing separator; empty when the id is unknown.
QString LookupSpecialFolder(int id);
// As LookupSpecialFolder; a folder that cannot be found falls back to the program
// folder and is reported once ("Systemfehler:" + CR LF + reason) through the reporter.
QString GetSpecialFolder(int id);
void SetSystemErrorReporter(std::function<void(const QString&)> reporter);   // empty: qWarning
QString GetClientRootFolder();

// Files with retries: up to 100 attempts, 100 ms after an attempt that raised,
// then the last EFileError is raised.
void SaveListWithRetry(const QStringList& list, const QString& fileName);
void LoadListWithRetry(QStringList& list, const QString& fileName);
bool SaveStreamWithRetry(const QByteArray& data, const QString& fileName);
void LoadStreamWithRetry(QByteArray& data, const QString& fileName);
// After the n-th failure the next attempt writes "[n]" + name beside the wanted file.
// With `exclusive` a file is only ever created new (never an existing file or link).
void SaveStreamToFreeName(const QByteArray& data, const QString& fileName, QString& savedName,
                          bool exclusive = false);
int OpenFileStreamWithRetry(const QString& fileName, std::unique_ptr<TFileStream>& stream,
                            TFileStream::Mode mode);
bool DeleteFileWithRetry(const QString& fileName);
bool DeleteFileIfExists(const QString& fileName);
// 10 attempts to write the target with pauses of 100, 200, ... 1000 ms; false when all fail.
bool CopyFileWithRetry(const QString& source, const QString& target);
bool CopyFileOnce(const QString& source, const QString& target);

// A file written as a whole: the data go to a new temporary file beside the
// target, which commit() renames over the target (the old file's mode stays).
// A failure or a missing commit leaves the old file as it was. An existing
// target is locked exclusively first; a conflict raises a sharing violation.
// With `refuseReadOnly` a target without the owner's write bit is not replaced.
class TReplacingFile {
public:
    explicit TReplacingFile(const QString& fileName, bool refuseReadOnly = false);
    ~TReplacingFile();
    TReplacingFile(const TReplacingFile&) = delete;
    TReplacingFile& operator=(const TReplacingFile&) = delete;
    void write(const char* data, qint64 size);
    void commit();

private:
    void discard() noexcept;
    QString target_;
    QString temp_;
    int fd_ = -1;
    FileLock lock_;
    bool hadTarget_ = false;
    unsigned mode_ = 0;
};
void WriteFileReplacing(const QString& fileName, const QByteArray& data);
// The mode a new file of the user gets: 0666 less the process's umask.
unsigned NewFileMode();
// Renames a finished file (written under another name) over `target`, first giving it
// the mode `target` has, or NewFileMode() for a new target. False when the rename fails.
bool RenameSavedFile(const QString& written, const QString& target);
// Copies the whole source (from its start) into a replaced target in blocks of at
// most 61,440 bytes; `perBlock` (may be empty) is called before each block with its number.
void CopyStreamToFile(QFile& source, const QString& target, const std::function<void(qint64)>& perBlock,
                      bool refuseReadOnly);

// Temporary files. The folder "KVTempDir" is private to the user (mode 0700, owned by us).
QString GetProgramTempFolder(const QString& name = QString());
quint32 ElfHashString(const QString& text);
quint32 GuidNumber();
QString GetUniqueTempName();
// Creates a new file exclusively (no existing file, no link followed) with mode 0600.
void CreateFileExclusive(const QString& fileName, const QByteArray& data);
