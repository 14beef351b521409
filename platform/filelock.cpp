// Advisory file locks with flock, checked against a file replaced while waiting.
#include "platform/filelock.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Ties a non-blocking flock to one open descriptor, held from a successful tryLock until unlock or
// destruction. Each attempt first drops the lock held before, so a failed one leaves the object
// unlocked. The query for other holders makes a real attempt with a temporary object.
FileLock::~FileLock()
{
    unlock();
}

bool FileLock::tryLock(const QString& path, Mode mode, bool create, bool* conflict)
{
    unlock();
    if (conflict)
        *conflict = false;
    const QByteArray native = QFile::encodeName(path);
    int flags = O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
    flags |= O_RDONLY;
    int fd = ::open(native.constData(), flags, 0666);
    if (fd < 0)
        return false;
    const int op = (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    if (::flock(fd, op) != 0) {
        // errno is read before close, which may overwrite it.
        if (conflict)
            *conflict = errno == EWOULDBLOCK;
        ::close(fd);
        return false;
    }
    // The path may have been replaced while we locked the old file.
    struct stat byFd{}, byPath{};
    // Inode and device together identify a file; a path that has vanished also counts as a
    // conflict.
    if (::fstat(fd, &byFd) != 0 || ::stat(native.constData(), &byPath) != 0
        || byFd.st_ino != byPath.st_ino || byFd.st_dev != byPath.st_dev) {
        if (conflict)
            *conflict = true;
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void FileLock::unlock()
{
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        fd_ = -1;
    }
}

bool FileLock::isLockedByOther(const QString& path, Mode mode)
{
    FileLock probe;
    bool conflict = false;
    // flock belongs to the open file description, so a lock held by another FileLock in this same
    // process conflicts too; a missing file gives false.
    probe.tryLock(path, mode, false, &conflict);
    return conflict;
}
