// Advisory whole-file locks that stand in for Windows sharing modes.
#pragma once
#include <QString>

// Advisory whole-file locks (flock) that stand in for Windows sharing modes:
// a writer holds an exclusive lock, readers a shared one; another process that
// asks for a conflicting lock meets a conflict and may retry.
//
// The lock is taken on the file itself. When a file can be replaced by a rename
// while a lock is waited for, tryLock checks after locking that the path still
// names the locked file and otherwise reports a conflict.
class FileLock {
public:
    enum class Mode { Shared, Exclusive };

    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens (creating it when `create` is set) and locks without waiting.
    // False on a conflict or when the file cannot be opened; `conflict` tells which.
    bool tryLock(const QString& path, Mode mode, bool create = false, bool* conflict = nullptr);
    void unlock();
    bool isLocked() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // True when another holder has a lock that conflicts with `mode`.
    static bool isLockedByOther(const QString& path, Mode mode = Mode::Exclusive);

private:
    int fd_ = -1;
};
