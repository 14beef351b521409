// A stream on a memory mapping of a file or a POSIX shared-memory object.
#pragma once
#include <QIODevice>
#include <QString>
#include <stdexcept>

class EMappedStreamError : public std::runtime_error {
public:
    explicit EMappedStreamError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    QString Text() const { return text_; }
private:
    QString text_;
};

// A stream on a memory mapping. With a mapping name the storage is the POSIX
// shared-memory object "/" + name (mode 0600; creating an existing name fails),
// else the file itself. Mode -1 creates (capacity and size 65,535), any other
// opens the existing storage; bit 0 or 1 give read-write access. The storage is
// locked without waiting: shared for reading when bit 5 is set and bit 4 is not,
// else exclusively. Errors raise EMappedStreamError with the system's errno.
class TMemoryMappedFileStream : public QIODevice {
public:
    static constexpr int Reserve = 65535;
    enum TSeekOrigin { soFromBeginning = 0, soFromCurrent = 1, soFromEnd = 2 };

    TMemoryMappedFileStream(const QString& fileName, int mode, const QString& mappingName = QString());
    ~TMemoryMappedFileStream() override;

    qint64 Capacity() const { return capacity_; }
    qint64 size() const override { return size_; }
    bool isSequential() const override { return false; }
    bool seek(qint64 pos) override;
    qint64 Seek(qint64 offset, int origin);
    // Smaller: remapped to the size plus the reserve; larger: remapped when the
    // capacity is too small. The position is 0 after such a remap. 0 only flushes.
    void SetSize(qint64 newSize);
    void Flush();
    // The storage from offset 0 as it is now (never past its current end, so a
    // storage shrunk by someone else reads short), up to the first NUL, at most max bytes.
    QByteArray ReadBack(qint64 max) const;

    // Removes the shared-memory object of a mapping name; errors are ignored.
    static void UnlinkMapping(const QString& mappingName);

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 len) override;

private:
    void openStorage(bool create);
    void map();
    void unmap();
    void remap(qint64 capacity);
    QString name() const;

    QString fileName_;
    QString mappingName_;
    int fd_ = -1;
    char* view_ = nullptr;
    qint64 mapped_ = 0;
    qint64 capacity_ = 0;
    qint64 size_ = 0;
    bool writable_ = false;
    bool shared_ = false;
};
