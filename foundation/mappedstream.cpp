// The stream on a memory mapping of a file or shared-memory object.
#include "foundation/mappedstream.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const QString& format, const QString& name)
{
    // Read before anything else, because the string work below may change errno.
    const int code = errno;
    QString text = format;
    if (text.contains(QLatin1String("%s")))
        text.replace(QLatin1String("%s"), name);
    text.replace(QLatin1String("%d"), QString::number(code));
    throw EMappedStreamError(text);
}

QByteArray ShmName(const QString& mappingName)
{
    // POSIX shared-memory names start with a slash. Opening and unlinking both build the name
    // here, so they mean the same object.
    return "/" + QFile::encodeName(mappingName);
}

} // namespace

TMemoryMappedFileStream::TMemoryMappedFileStream(const QString& fileName, int mode, const QString& mappingName)
    : fileName_(fileName), mappingName_(mappingName)
{
    const bool create = mode == -1;
    // The low two bits ask for write access. Mode 0x20 is read-only with a shared lock, 0x22 is
    // writable with a shared lock, and 2 is writable with an exclusive one.
    writable_ = create || (mode & 0x3) != 0;
    shared_ = !create && (mode & 0x20) && !(mode & 0x10);
    openStorage(create);
    try {
        if (create) {
            capacity_ = size_ = Reserve;
            // New storage has length 0, and touching a mapping past the end of its storage raises
            // SIGBUS, so it is lengthened before it is mapped.
            if (::ftruncate(fd_, capacity_) != 0)
                Fail(QStringLiteral("Error creating file mapping object %s\r\nCode %d"), name());
        } else {
            struct stat st{};
            if (::fstat(fd_, &st) != 0)
                Fail(QStringLiteral("Error opening %s\r\nCode %d"), name());
            capacity_ = size_ = st.st_size;
        }
        // The destructor does not run when a constructor throws, so the handler below closes the
        // descriptor itself and removes a shared-memory object made here.
        map();
    } catch (...) {
        ::close(fd_);
        if (create && !mappingName_.isEmpty())
            UnlinkMapping(mappingName_);
        throw;
    }
    // Unbuffered, so that QIODevice keeps no copy of bytes that may change in the mapping; each
    // read goes to the view.
    QIODevice::open((writable_ ? QIODevice::ReadWrite : QIODevice::ReadOnly) | QIODevice::Unbuffered);
}

TMemoryMappedFileStream::~TMemoryMappedFileStream()
{
    try {
        unmap();
    } catch (...) {
        // a destructor never throws; the mapping goes with the process
    }
    // Closed after the unmapping has flushed, because closing also gives up the lock.
    if (fd_ >= 0)
        ::close(fd_);
}

QString TMemoryMappedFileStream::name() const
{
    return mappingName_.isEmpty() ? fileName_ : mappingName_;
}

void TMemoryMappedFileStream::openStorage(bool create)
{
    const int access = writable_ ? O_RDWR : O_RDONLY;
    if (!mappingName_.isEmpty()) {
        // O_EXCL makes creation fail when the name exists, while creating a plain file below
        // empties an existing one.
        fd_ = ::shm_open(ShmName(mappingName_).constData(), access | (create ? O_CREAT | O_EXCL : 0) | O_CLOEXEC,
                         0600);
        if (fd_ < 0)
            Fail(create ? QStringLiteral("Error creating file mapping object %s\r\nCode %d")
                        : QStringLiteral("Error opening %s\r\nCode %d"),
                 name());
    } else {
        fd_ = ::open(QFile::encodeName(fileName_).constData(),
                     access | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT | O_TRUNC : 0), 0600);
        if (fd_ < 0)
            Fail(create ? QStringLiteral("Error creating %s\r\nCode %d") : QStringLiteral("Error opening %s\r\nCode %d"),
                 name());
    }
    // LOCK_NB makes a conflicting lock fail at once instead of waiting. Several shared holders can
    // coexist, an exclusive one stands alone.
    if (::flock(fd_, (shared_ ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        // close may overwrite errno, so the code of the failed lock is kept for the message.
        const int code = errno;
        ::close(fd_);
        fd_ = -1;
        errno = code;
        Fail(QStringLiteral("Error opening %s\r\nCode %d"), name());
    }
}

void TMemoryMappedFileStream::map()
{
    // mmap refuses a length of 0, so empty storage has a null view, which the reading methods test
    // for.
    if (capacity_ <= 0) {
        view_ = nullptr;
        mapped_ = 0;
        return;
    }
    // MAP_SHARED carries writes through to the storage and to other processes that map it.
    void* view = ::mmap(nullptr, size_t(capacity_), PROT_READ | (writable_ ? PROT_WRITE : 0), MAP_SHARED, fd_, 0);
    if (view == MAP_FAILED)
        Fail(QStringLiteral("Error mapping file %s\r\nCode %d"), name());
    view_ = static_cast<char*>(view);
    mapped_ = capacity_;
}

void TMemoryMappedFileStream::Flush()
{
    if (view_ && writable_ && ::msync(view_, size_t(mapped_), MS_SYNC) != 0)
        Fail(QStringLiteral("Error flushing\r\nCode %d"), name());
}

void TMemoryMappedFileStream::unmap()
{
    if (!view_)
        return;
    Flush();
    char* view = view_;
    // Cleared before munmap, so that after a failure the destructor does not try to unmap the same
    // view again.
    view_ = nullptr;
    if (::munmap(view, size_t(mapped_)) != 0)
        Fail(QStringLiteral("Error unmapping view\r\nCode %d"), name());
    mapped_ = 0;
}

void TMemoryMappedFileStream::remap(qint64 capacity)
{
    if (!writable_) {
        errno = EBADF;
        Fail(QStringLiteral("Cannot change size of an open mapping object %s"), name());
    }
    // The old view goes before the length changes, and the new one may lie at another address, so
    // no pointer into the view may be kept across this call.
    unmap();
    if (::ftruncate(fd_, capacity) != 0)
        Fail(QStringLiteral("Error opening %s\r\nCode %d"), name());
    capacity_ = capacity;
    map();
}

bool TMemoryMappedFileStream::seek(qint64 pos)
{
    return pos >= 0 && QIODevice::seek(pos);
}

qint64 TMemoryMappedFileStream::Seek(qint64 offset, int origin)
{
    qint64 target = offset;
    if (origin == soFromCurrent)
        target = pos() + offset;
    else if (origin == soFromEnd)
        target = size_ + offset;
    // A target before the start becomes 0: from position 10, an offset of -25 gives -15 and lands
    // at 0. An unknown origin counts from the beginning.
    seek(qMax<qint64>(0, target));
    return pos();
}

void TMemoryMappedFileStream::SetSize(qint64 newSize)
{
    if (newSize < 0)
        return;
    // The storage keeps its length and stays mapped; only the stream's counts become 0, so the
    // next write of at least one byte remaps.
    if (newSize == 0) {
        Flush();
        capacity_ = size_ = 0;
        seek(0);
        return;
    }
    // From size and capacity 65,535, a new size of 1,000 remaps to 66,535. Going on to 60,000 then
    // fits, so only the size changes and the position stays.
    if (newSize < size_ || newSize > capacity_) {
        remap(newSize + Reserve);
        size_ = newSize;
        seek(0);
        return;
    }
    size_ = newSize;
}

qint64 TMemoryMappedFileStream::readData(char* data, qint64 maxSize)
{
    const qint64 at = pos();
    // At position 90 of 100 a request for 50 bytes gets 10; at or past the end it gets 0.
    const qint64 n = qMin(maxSize, size_ - at);
    if (n <= 0 || !view_)
        return 0;
    std::memcpy(data, view_ + at, size_t(n));
    return n;
}

qint64 TMemoryMappedFileStream::writeData(const char* data, qint64 len)
{
    if (!writable_ || len < 0)
        return -1;
    const qint64 at = pos();
    const qint64 end = at + len;
    // Grown before the copy, because remapping replaces the view. Writing 10 bytes at 65,530 with
    // a capacity of 65,535 ends at 65,540 and makes the capacity 131,075.
    if (end > capacity_)
        remap(end + Reserve);
    if (len > 0)
        std::memcpy(view_ + at, data, size_t(len));
    if (end > size_)
        size_ = end;
    return len;
}

QByteArray TMemoryMappedFileStream::ReadBack(qint64 max) const
{
    struct stat st{};
    if (!view_ || ::fstat(fd_, &st) != 0)
        return QByteArray();
    // The length is asked for anew, since reading pages past the end of shrunken storage raises
    // SIGBUS. The mapped length is the other limit, for storage that has grown.
    const qint64 n = qMin(qMin<qint64>(st.st_size, mapped_), max);
    if (n <= 0)
        return QByteArray();
    const void* nul = std::memchr(view_, 0, size_t(n));
    return QByteArray(view_, nul ? qint64(static_cast<const char*>(nul) - view_) : n);
}

void TMemoryMappedFileStream::UnlinkMapping(const QString& mappingName)
{
    // Only the name goes; existing mappings stay usable until they are unmapped.
    if (!mappingName.isEmpty())
        ::shm_unlink(ShmName(mappingName).constData());
}
