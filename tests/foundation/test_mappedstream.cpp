// Tests of mapped streams on shared memory and files: growth, seeks, locks, reading back.
#include <gtest/gtest.h>

#include <QFile>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "foundation/mappedstream.h"
#include "support/testsupport.h"

namespace {

// The process id keeps runs in parallel apart and the tag keeps the tests of one run apart:
// process 812 with tag "grow" gets "812-grow-MAPTEST".
QString UniqueName(const char* tag)
{
    return QString("%1-%2-MAPTEST").arg(::getpid()).arg(tag);
}

// Linux lists shared memory objects as files in /dev/shm, so the check needs no mapping of its
// own.
bool ShmExists(const QString& name)
{
    return QFile::exists("/dev/shm/" + name);
}

// An empty result means that f threw no EMappedStreamError; exceptions of other types pass through
// and fail the test.
QString ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EMappedStreamError& e) {
        return e.Text();
    }
    return QString();
}

} // namespace

TEST(MappedStream, GrowsSeeksAndResizesOnSharedMemory)
{
    const QString name = UniqueName("grow");
    {
        TMemoryMappedFileStream s(QString(), -1, name);
        EXPECT_EQ(s.Capacity(), 65535);
        EXPECT_EQ(s.size(), 65535);
        EXPECT_EQ(s.pos(), 0);
        ASSERT_TRUE(s.seek(65530));
        // Position 65530 plus 100 bytes ends at 65630, past the capacity of 65535, so this write
        // has to enlarge the mapping while keeping what it holds.
        ASSERT_EQ(s.write(QByteArray(100, 'x')), 100);
        EXPECT_EQ(s.size(), 65630);
        EXPECT_EQ(s.Capacity(), 65630 + 65535);
        EXPECT_EQ(s.pos(), 65630);
        EXPECT_EQ(s.Seek(-10, TMemoryMappedFileStream::soFromEnd), 65620);
        EXPECT_EQ(s.read(20), QByteArray(10, 'x'));
        EXPECT_EQ(s.Seek(-30, TMemoryMappedFileStream::soFromCurrent), 65600);
        EXPECT_EQ(s.Seek(0, TMemoryMappedFileStream::soFromBeginning), 0);
        s.write("abc");
        // The position is 3 before this call and 0 after it, so readAll below starts at "abc" and
        // goes on with seven zero bytes.
        s.SetSize(10);
        EXPECT_EQ(s.size(), 10);
        EXPECT_EQ(s.Capacity(), 10 + 65535);
        EXPECT_EQ(s.pos(), 0);
        EXPECT_EQ(s.readAll(), QByteArray("abc") + QByteArray(7, '\0'));
        s.SetSize(0);
        EXPECT_EQ(s.size(), 0);
        EXPECT_EQ(s.Capacity(), 0);
        // ReadBack still finds the text although size and capacity are 0, so its result does not
        // depend on the stream's own size.
        EXPECT_EQ(s.ReadBack(100), QByteArray("abc"));
        EXPECT_TRUE(ShmExists(name));
        // The name is taken while the object exists.
        EXPECT_EQ(ErrorOf([&] { TMemoryMappedFileStream again(QString(), -1, name); }),
                  "Error creating file mapping object " + name + "\r\nCode 17");
    }
    // The object outlives its stream and has to be unlinked by name, or it would stay behind after
    // the test.
    EXPECT_TRUE(ShmExists(name));
    TMemoryMappedFileStream::UnlinkMapping(name);
    EXPECT_FALSE(ShmExists(name));
}

TEST(MappedStream, FileStorageReopensLocksAndRefusesLinks)
{
    testsupport::TempFolder dir;
    const QString file = dir.file("data.bin");
    {
        TMemoryMappedFileStream s(file, -1);
        s.write("hallo");
        s.SetSize(5);
        // The mask covers the group and other bits of Qt's permission flags.
        EXPECT_EQ(QFile(file).permissions() & 0x0077, 0);
        // Held exclusively while open.
        EXPECT_TRUE(ErrorOf([&] { TMemoryMappedFileStream other(file, 0); }).startsWith("Error opening " + file + "\r\nCode "));
    }
    {
        TMemoryMappedFileStream reader(file, 0x20);
        TMemoryMappedFileStream second(file, 0x20);   // shared reading
        // The file keeps the spare capacity after closing, so a reader sees 65540 bytes and not 5.
        EXPECT_EQ(reader.size(), 5 + 65535);
        EXPECT_EQ(reader.read(5), "hallo");
        EXPECT_EQ(reader.write("x"), -1);
    }
    ASSERT_TRUE(QFile::link(file, dir.file("link.bin")));
    EXPECT_TRUE(ErrorOf([&] { TMemoryMappedFileStream s(dir.file("link.bin"), 0); }).startsWith("Error opening"));
    EXPECT_EQ(ErrorOf([&] { TMemoryMappedFileStream s(dir.file("fehlt.bin"), 0); }),
              "Error opening " + dir.file("fehlt.bin") + "\r\nCode 2");
}

TEST(MappedStream, ReadBackStopsAtNulAndAtAShrunkEnd)
{
    const QString name = UniqueName("back");
    TMemoryMappedFileStream s(QString(), -1, name);
    s.SetSize(1000);
    s.write(QByteArray(1000, 'a'));
    EXPECT_EQ(s.ReadBack(600).size(), 600);
    EXPECT_EQ(s.ReadBack(2000), QByteArray(1000, 'a'));
    const int fd = ::shm_open(("/" + name).toLocal8Bit().constData(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    // The object shrinks behind the stream's back; reading must end at its present length, since
    // touching mapped pages wholly past the end raises SIGBUS.
    ASSERT_EQ(::ftruncate(fd, 10), 0);
    ::close(fd);
    EXPECT_EQ(s.ReadBack(1000000), QByteArray(10, 'a'));
    TMemoryMappedFileStream::UnlinkMapping(name);
}
