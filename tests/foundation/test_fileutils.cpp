// Tests of file saving, loading, copying and deleting while other programs hold locks.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "foundation/fileutils.h"
#include "platform/programdir.h"
#include "platform/seams.h"
#include "filetestenv.h"
#include "support/testsupport.h"

using namespace testsupport;

namespace {

// Another process holding an advisory lock on a file until it is released.
class LockHolder {
public:
    // Returns only when the helper has reported "locked", or after ten seconds without any output.
    // A failed start leaves locked_ false, so tests assert locked() first; without the lock their
    // results would prove nothing.
    LockHolder(const QString& path, const QString& mode = QStringLiteral("exclusive"), int ms = 60000)
    {
        process_.start(HelperProgram(QStringLiteral("filelocker")), {path, mode, QString::number(ms)});
        if (process_.waitForReadyRead(10000))
            locked_ = process_.readLine().trimmed() == "locked";
    }
    ~LockHolder() { release(); }
    bool locked() const { return locked_; }
    void release()
    {
        // May be called by a test and again by the destructor; the second call finds the process
        // ended and does nothing.
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            // The system drops the lock when the process ends. Waiting for that means the next
            // attempt of the code under test already finds the file free.
            process_.waitForFinished(5000);
        }
    }

private:
    QProcess process_;
    bool locked_ = false;
};

// Records the pauses of retry loops instead of sleeping.
struct PauseLog {
    std::vector<int> pauses;
    std::function<void(int)> onPause;
    PauseLog()
    {
        // The hook keeps a pointer to this object, so the log has to live as long as code that may
        // pause.
        SetSleepHook([this](int ms) {
            pauses.push_back(ms);
            // Called after the pause is recorded, so the count starts at 1. A test can release a
            // lock here, exactly between two attempts of a retry loop.
            if (onPause)
                onPause(static_cast<int>(pauses.size()));
        });
    }
};

// A file in a folder of its own, held by another process, with the pauses recorded.
struct LockedFile {
    // The order of the members matters: the folder must exist before the file is written, and the
    // file before it is locked. They are destroyed in reverse, so the lock is gone before the
    // folder is.
    TempFolder dir;
    QString file;
    LockHolder holder;
    PauseLog log;
    LockedFile(const char* name, const QByteArray& content, const QString& mode = QStringLiteral("exclusive"))
        : file(WriteFile(dir.file(name), content)), holder(file, mode)
    {
    }
};

unsigned ModeOf(const QString& path)
{
    // Zeroed, so a path that cannot be read yields mode 0. The stat call follows links and reports
    // the mode of their target.
    struct stat st{};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

int OpenDescriptorCount()
{
    // The system shows one entry here per open descriptor. Many lead to pipes or sockets, which
    // QDir lists only with the System filter. The descriptor used for the listing itself is
    // counted on every call, so two counts remain comparable.
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// Names left in a folder besides the expected ones (temporary files included).
QStringList EntriesOf(const QString& folder)
{
    // Hidden and System entries are included, otherwise a leftover with a leading dot or a dead
    // link would escape the comparison.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Points the system temporary path at a folder of the test for its lifetime.
class TempPathScope {
public:
    // The old value is read in the initialiser list, before the body overwrites it.
    explicit TempPathScope(const QString& path) : old_(qgetenv("TMPDIR")) { qputenv("TMPDIR", QFile::encodeName(path)); }
    ~TempPathScope() { qputenv("TMPDIR", old_); }

private:
    QByteArray old_;
};

} // namespace

TEST(FileUtils, SaveListOverReadOnlyFileKeepsItReadOnly)
{
    TempFolder dir;
    const QString file = WriteFile(dir.file("liste.txt"), "alt\r\n");
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);

    // The list can be saved although the mode forbids writing, and the mode must be the same
    // afterwards.
    SaveListWithRetry({QStringLiteral("eins"), QStringLiteral("zwei ä")}, file);

    EXPECT_EQ(ReadFile(file), QByteArray("eins\r\nzwei \xc3\xa4\r\n"));
    EXPECT_EQ(ModeOf(file), 0444u);
    EXPECT_EQ(EntriesOf(dir.path()), QStringList{"liste.txt"});   // no temporary file left
}

TEST(FileUtils, LoadListReadsLinesAndKeepsListForMissingFile)
{
    TempFolder dir;
    QStringList list{QStringLiteral("bleibt")};
    LoadListWithRetry(list, dir.file("fehlt.txt"));
    EXPECT_EQ(list, QStringList{"bleibt"});

    // CR LF, LF and CR end lines; a last line break gives no empty line; 1252 bytes still load.
    WriteFile(dir.file("a.txt"), "eins\r\nzwei\ndrei\rStra\xdf" "e\r\n");
    // Byte DF followed by "e" is no valid UTF-8, so the text is read as 1252, where it is ß. The
    // literal is split because "e" is a hex digit and would otherwise join the escape.
    LoadListWithRetry(list, dir.file("a.txt"));
    EXPECT_EQ(list, (QStringList{"eins", "zwei", "drei", QStringLiteral("Straße")}));

    // A folder is no file: the list stays.
    QDir().mkpath(dir.file("ordner"));
    LoadListWithRetry(list, dir.file("ordner"));
    // Still the four lines of a.txt.
    EXPECT_EQ(list.size(), 4);
}

TEST(FileUtils, SaveListMakesMissingFolders)
{
    TempFolder dir;
    const QString file = dir.file("a/b/c/liste.txt");
    SaveListWithRetry({QStringLiteral("x")}, file);
    EXPECT_EQ(ReadFile(file), QByteArray("x\r\n"));
}

TEST(FileUtils, LockedFileCountsAsExisting)
{
    TempFolder dir;
    const QString file = WriteFile(dir.file("gesperrt.dat"), "x");
    LockHolder holder(file);
    ASSERT_TRUE(holder.locked());
    // The lock forbids use of the content, but the question is only whether the file is there.
    EXPECT_TRUE(FileExistsShared(file));
    EXPECT_FALSE(FileExistsShared(dir.file("fehlt.dat")));
    EXPECT_FALSE(FileExistsShared(dir.path()));
    EXPECT_FALSE(FileExistsShared(QString()));
    // The name is longer than file systems allow, so the system reports an error; that counts as
    // not existing.
    EXPECT_FALSE(FileExistsShared(dir.file(QString(4000, QLatin1Char('a')))));
}

TEST(FileUtils, FolderTests)
{
    TempFolder dir;
    const QString file = WriteFile(dir.file("f.txt"), "x");
    QDir().mkpath(dir.file("sub"));
    ASSERT_EQ(::symlink(QFile::encodeName(dir.file("sub")).constData(), QFile::encodeName(dir.file("link")).constData()), 0);
    ASSERT_EQ(::symlink("/nowhere/at/all", QFile::encodeName(dir.file("dangling")).constData()), 0);

    EXPECT_TRUE(IsExistingFolder(dir.path()));
    EXPECT_FALSE(IsExistingFolder(file));
    EXPECT_TRUE(FolderExistsEx(dir.file("sub")));
    EXPECT_TRUE(FolderExistsEx(dir.file("link")));        // a linked folder that opens
    EXPECT_FALSE(FolderExistsEx(dir.file("dangling")));   // a link that leads nowhere
    EXPECT_FALSE(FolderExistsEx(file));
    EXPECT_FALSE(FolderExistsEx(dir.file("fehlt")));
    EXPECT_FALSE(FolderExistsEx(QString()));
}

TEST(FileUtils, TrailingSeparators)
{
    // An empty path stays empty when a separator is added, since "/" would turn "no path" into the
    // root. Stripping the root gives an empty string for the same simple reason: its only
    // character is the separator.
    const struct { const char* in; const char* add; const char* strip; } cases[] = {
        {"", "", ""},
        {"c", "c/", "c"},
        {"/daten", "/daten/", "/daten"},
        {"/daten/", "/daten/", "/daten"},
        {"/", "/", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AddTrailingBackslash(c.in), QString(c.add)) << c.in;
        EXPECT_EQ(StripTrailingBackslash(c.in), QString(c.strip)) << c.in;
    }
    // The separator stays at the end, so a file name can be appended directly. A name without a
    // folder gives an empty string, not "./".
    EXPECT_EQ(ExtractFilePath("/a/b.txt"), QString("/a/"));
    EXPECT_EQ(ExtractFilePath("b.txt"), QString());
    EXPECT_EQ(GetExeFolder(), ProgramDir() + "/");
}

TEST(FileUtils, ForceDirectoryPath)
{
    try {
        ForceDirectoryPath(QString());
        // FAIL leaves the test function, so this is reached only when nothing was thrown.
        FAIL() << "no error for an empty path";
    } catch (const EFileError& e) {
        EXPECT_EQ(e.message(), QString("Verzeichnis kann nicht erstellt werden"));
        EXPECT_EQ(e.errorCode(), 3);
    }
    EXPECT_TRUE(ForceDirectoryPath("/"));   // the root, nothing made
    TempFolder dir;
    // All three levels are made in one call, and the trailing slash adds no fourth one.
    EXPECT_TRUE(ForceDirectoryPath(dir.file("x/y/z/")));
    EXPECT_TRUE(IsExistingFolder(dir.file("x/y/z")));
    // A file in the way, and a name too long for the system: false, no crash.
    WriteFile(dir.file("datei"), "x");
    EXPECT_FALSE(ForceDirectoryPath(dir.file("datei/unter")));
    EXPECT_FALSE(ForceDirectoryPath(dir.file(QString(4000, QLatin1Char('n')))));
    // Only the part before the file name is made into folders; datei.txt itself must not become
    // one.
    EnsureFileFolder(dir.file("p/q/datei.txt"));
    EXPECT_TRUE(IsExistingFolder(dir.file("p/q")));
}

TEST(FileUtils, SaveStreamFallsBackToNumberedNameWhileLocked)
{
    LockedFile f("cursor.ani", "alt");
    ASSERT_TRUE(f.holder.locked());

    QString saved;
    // The name really used comes back in saved, and callers must go on with that one, not with the
    // name they asked for.
    SaveStreamToFreeName("neu", f.file, saved);

    EXPECT_EQ(saved, f.dir.file("[1]cursor.ani"));
    EXPECT_EQ(ReadFile(saved), QByteArray("neu"));
    EXPECT_EQ(ReadFile(f.file), QByteArray("alt"));
    // A single pause comes before the change of name; this call does not wait through the hundred
    // attempts of the plain save.
    EXPECT_EQ(f.log.pauses, std::vector<int>{100});

    // With "[1]" taken as well (exclusive creation), the next free number is used.
    QString saved2;
    // "[1]cursor.ani" is not locked, only present. Exclusive creation refuses it all the same, so
    // its content stays "neu".
    SaveStreamToFreeName("neu2", f.file, saved2, true);
    EXPECT_EQ(saved2, f.dir.file("[2]cursor.ani"));
    EXPECT_EQ(ReadFile(saved), QByteArray("neu"));
}

TEST(FileUtils, SaveRetriesUntilTheLockGoes)
{
    LockedFile f("setup.ini", "alt");
    ASSERT_TRUE(f.holder.locked());
    // The lock goes during the third pause, so the fourth attempt succeeds and three pauses are
    // recorded.
    f.log.onPause = [&](int count) {
        if (count == 3)
            f.holder.release();
    };
    EXPECT_TRUE(SaveStreamWithRetry("neu", f.file));
    EXPECT_EQ(f.log.pauses, (std::vector<int>{100, 100, 100}));
    EXPECT_EQ(ReadFile(f.file), QByteArray("neu"));
}

TEST(FileUtils, SaveGivesUpAfterHundredAttemptsWithTheLastError)
{
    LockedFile f("setup.ini", "alt");
    ASSERT_TRUE(f.holder.locked());
    try {
        SaveListWithRetry({QStringLiteral("neu")}, f.file);
        FAIL() << "saved over a locked file";
    } catch (const EFileError& e) {
        // The error raised is that of the last attempt, so the caller can still tell a lock from
        // other causes.
        EXPECT_TRUE(e.isSharingViolation());
        EXPECT_EQ(e.message(), QString("Datei %1 kann nicht erstellt werden").arg(f.file));
    }
    // Pauses lie only between attempts: 100 attempts make 99, with none after the last.
    EXPECT_EQ(f.log.pauses.size(), 99u);
    EXPECT_EQ(ReadFile(f.file), QByteArray("alt"));
    // The failed attempts must not leave temporary files beside the old one.
    EXPECT_EQ(EntriesOf(f.dir.path()), QStringList{"setup.ini"});
}

TEST(FileUtils, LoadWaitsForAWriterButSharesWithReaders)
{
    TempFolder dir;
    const QString file = WriteFile(dir.file("his.txt"), "a\r\nb\r\n");
    {
        // A shared lock lets other readers in, so the load succeeds at the first attempt. The
        // block ends the lock before the writer below asks for an exclusive one.
        LockHolder reader(file, QStringLiteral("shared"));
        ASSERT_TRUE(reader.locked());
        PauseLog log;
        QStringList list;
        LoadListWithRetry(list, file);
        EXPECT_EQ(list, (QStringList{"a", "b"}));
        EXPECT_TRUE(log.pauses.empty());
    }
    LockHolder writer(file);
    ASSERT_TRUE(writer.locked());
    PauseLog log;
    // Released in the second pause, so the third attempt reads the file.
    log.onPause = [&](int count) {
        if (count == 2)
            writer.release();
    };
    QByteArray data;
    LoadStreamWithRetry(data, file);
    EXPECT_EQ(data, QByteArray("a\r\nb\r\n"));
    EXPECT_EQ(log.pauses.size(), 2u);
}

TEST(FileUtils, CopyGivesUpAfterTenAttemptsWithGrowingPauses)
{
    TempFolder dir;
    const QString source = WriteFile(dir.file("quelle.dat"), "daten");
    const QString target = WriteFile(dir.file("ziel.dat"), "alt");
    LockHolder holder(target);
    ASSERT_TRUE(holder.locked());
    PauseLog log;
    // Taken after the helper process was started, so its pipes are in both counts and only
    // descriptors left open by the copy would make a difference.
    const int fdsBefore = OpenDescriptorCount();

    // A locked target is reported by the return value, whereas saving to a locked file raises an
    // error.
    EXPECT_FALSE(CopyFileWithRetry(source, target));

    // The pause grows by 100 ms per attempt, 5.5 seconds in all. There are as many pauses as
    // attempts, so the last failure is followed by one too, unlike in the save loop.
    EXPECT_EQ(log.pauses, (std::vector<int>{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}));
    EXPECT_EQ(ReadFile(target), QByteArray("alt"));
    EXPECT_EQ(OpenDescriptorCount(), fdsBefore);   // the source is closed again
    EXPECT_EQ(EntriesOf(dir.path()), (QStringList{"quelle.dat", "ziel.dat"}));
}

TEST(FileUtils, CopyMovesAllBlocks)
{
    TempFolder dir;
    QByteArray big(200000, Qt::Uninitialized);
    // Byte i is i * 7 cut to eight bits: 0, 7, 14 and so on, with 259 becoming 3 at i = 37. The
    // pattern repeats only after 256 bytes, so a shift by fewer shows up in the comparison.
    for (int i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    // The edges of a block loop: no data at all, exactly one block, where nothing is left for a
    // second round, and a larger file of uneven content.
    const struct { const char* name; QByteArray data; } cases[] = {
        {"leer.dat", QByteArray()},
        {"genau.dat", QByteArray(kCopyBlockSize, 'x')},
        {"gross.dat", big},
    };
    for (const auto& c : cases) {
        const QString source = WriteFile(dir.file(c.name), c.data);
        // The folder "kopie" does not exist at first; the retrying copy has to make it. The single
        // copy below then finds it in place.
        const QString target = dir.file(QStringLiteral("kopie/") + c.name);
        EXPECT_TRUE(CopyFileWithRetry(source, target)) << c.name;
        EXPECT_EQ(ReadFile(target), c.data) << c.name;
        EXPECT_TRUE(CopyFileOnce(source, target + ".2")) << c.name;
        EXPECT_EQ(ReadFile(target + ".2"), c.data) << c.name;
    }
}

TEST(FileUtils, CopyFailsOnReadOnlyTargetAndMissingSource)
{
    TempFolder dir;
    const QString source = WriteFile(dir.file("quelle.dat"), "daten");
    const QString target = WriteFile(dir.file("ziel.dat"), "alt");
    ::chmod(QFile::encodeName(target).constData(), 0444);
    PauseLog log;
    // Copying respects a read-only target, while saving a list replaces one and restores its mode.
    EXPECT_FALSE(CopyFileWithRetry(source, target));
    EXPECT_EQ(ReadFile(target), QByteArray("alt"));
    EXPECT_EQ(log.pauses.size(), 10u);

    // A folder in place of the target.
    QDir().mkpath(dir.file("ordner"));
    // The single attempt reports failure by its result too, and must not remove the folder to make
    // room.
    EXPECT_FALSE(CopyFileOnce(source, dir.file("ordner")));
    EXPECT_TRUE(IsExistingFolder(dir.file("ordner")));

    // A missing source raises: once, or after its 100 attempts.
    EXPECT_THROW(CopyFileOnce(dir.file("fehlt"), dir.file("z")), EFileError);
    // Drops the ten pauses of the read-only target, so the count below belongs to the missing
    // source alone.
    log.pauses.clear();
    EXPECT_THROW(CopyFileWithRetry(dir.file("fehlt"), dir.file("z")), EFileError);
    // Opening the source has its own loop of 100 attempts with 99 pauses, separate from the ten
    // attempts on the target.
    EXPECT_EQ(log.pauses.size(), 99u);
}

TEST(FileUtils, DeleteFile)
{
    TempFolder dir;
    PauseLog log;
    // The aim is that the file is gone, so a missing one counts as success.
    EXPECT_TRUE(DeleteFileWithRetry(dir.file("fehlt")));
    EXPECT_TRUE(DeleteFileIfExists(dir.file("fehlt")));

    const QString file = WriteFile(dir.file("weg.txt"), "x");
    EXPECT_TRUE(DeleteFileWithRetry(file));
    EXPECT_FALSE(QFileInfo::exists(file));

    // A folder in place of the file: deleting simply fails, repeated at once.
    QDir().mkpath(dir.file("ordner"));
    EXPECT_FALSE(DeleteFileWithRetry(dir.file("ordner")));
    EXPECT_FALSE(DeleteFileIfExists(dir.file("ordner")));
    // Only a lock is worth waiting for. The folder was refused without a single pause.
    EXPECT_TRUE(log.pauses.empty());

    // Held by another program: one attempt fails; the retrying delete waits for the lock.
    const QString locked = WriteFile(dir.file("offen.txt"), "x");
    // Even a shared lock, which would let readers in, keeps the file from being deleted.
    LockHolder holder(locked, QStringLiteral("shared"));
    ASSERT_TRUE(holder.locked());
    EXPECT_FALSE(DeleteFileIfExists(locked));
    log.onPause = [&](int count) {
        if (count == 4)
            holder.release();
    };
    EXPECT_TRUE(DeleteFileWithRetry(locked));
    // The log was empty until here, the single attempt having made no pause. The lock went in the
    // fourth, and the fifth attempt deleted the file.
    EXPECT_EQ(log.pauses.size(), 4u);
    EXPECT_FALSE(QFileInfo::exists(locked));
}

TEST(FileUtils, DeleteOfAFileHeldToTheEndRaises)
{
    LockedFile f("offen.txt", "x");
    ASSERT_TRUE(f.holder.locked());
    // A lock that never goes ends in an error, not in the false returned for a folder, so callers
    // have to expect both.
    EXPECT_THROW(DeleteFileWithRetry(f.file), EFileError);
    EXPECT_EQ(f.log.pauses.size(), 99u);
    EXPECT_TRUE(QFileInfo::exists(f.file));
}

TEST(FileUtils, BetterFileStreamRestoresReadOnlyMode)
{
    TempFolder dir;
    const QString file = WriteFile(dir.file("nur.txt"), "abc");
    ::chmod(QFile::encodeName(file).constData(), 0444);
    {
        // The second argument allows the read-only mode to be lifted while the stream is open. It
        // is restored when the stream is destroyed, which is why the block ends before the mode is
        // checked.
        TBetterFileStream stream(file, true, TBetterFileStream::OpenAlways);
        EXPECT_EQ(stream.readAll(), QByteArray("abc"));
        // Reading everything has moved the position to the end, so "def" lands behind "abc".
        stream.write("def");
    }
    EXPECT_EQ(ReadFile(file), QByteArray("abcdef"));
    EXPECT_EQ(ModeOf(file), 0444u);
    {
        // CreateAlways empties the file first, so only "x" remains; OpenAlways above kept the
        // content.
        TBetterFileStream stream(file, true, TBetterFileStream::CreateAlways);
        stream.write("x");
    }
    EXPECT_EQ(ReadFile(file), QByteArray("x"));
    EXPECT_EQ(ModeOf(file), 0444u);

    // Without clearing, the read-only file cannot be written (the superuser may).
    if (::geteuid() != 0)
        EXPECT_THROW(TBetterFileStream(file, false, TBetterFileStream::CreateAlways), EFileError);

    // Locked by another program: the creation error with the file name, and the mode stays.
    LockHolder holder(file);
    ASSERT_TRUE(holder.locked());
    try {
        TBetterFileStream stream(file, true, TBetterFileStream::OpenAlways);
        FAIL() << "opened a locked file";
    } catch (const EFileError& e) {
        EXPECT_EQ(e.message(), QString("Datei %1 kann nicht erstellt werden").arg(file));
        EXPECT_TRUE(e.isSharingViolation());
    }
    // The failed open must not leave the file writable, since no stream exists that could restore
    // the mode later.
    EXPECT_EQ(ModeOf(file), 0444u);
}

TEST(FileUtils, OpenFileStreamWithRetry)
{
    TempFolder dir;
    PauseLog log;
    std::unique_ptr<TFileStream> stream;
    // Returns 0 on success and hands the stream over through the pointer. Creating also makes the
    // missing folder "neu".
    EXPECT_EQ(OpenFileStreamWithRetry(dir.file("neu/datei.bin"), stream, TFileStream::fmCreate), 0);
    ASSERT_TRUE(stream);
    stream->write("123");
    // Closes the file before its content is read by name.
    stream.reset();
    EXPECT_EQ(ReadFile(dir.file("neu/datei.bin")), QByteArray("123"));

    EXPECT_EQ(OpenFileStreamWithRetry(dir.file("neu/datei.bin"), stream, TFileStream::fmOpenRead), 0);
    EXPECT_EQ(stream->readAll(), QByteArray("123"));
    EXPECT_TRUE(log.pauses.empty());
}

TEST(FileUtils, BadTargetsRaiseAndLeaveNothingBehind)
{
    TempFolder dir;
    PauseLog log;
    // A folder where the file should be.
    QDir().mkpath(dir.file("liste.txt"));
    // The folder cannot be replaced by a file, so the save ends in an error, and the folder has to
    // survive all attempts.
    EXPECT_THROW(SaveListWithRetry({QStringLiteral("x")}, dir.file("liste.txt")), EFileError);
    EXPECT_TRUE(IsExistingFolder(dir.file("liste.txt")));
    // A read-only folder.
    QDir().mkpath(dir.file("nurlesen"));
    ::chmod(QFile::encodeName(dir.file("nurlesen")).constData(), 0555);
    // Asks for the actual right to write, because the mode bits do not bind the superuser and the
    // save would then succeed.
    if (::access(QFile::encodeName(dir.file("nurlesen")).constData(), W_OK) != 0) {   // not as root
        EXPECT_THROW(SaveStreamWithRetry("x", dir.file("nurlesen/a.dat")), EFileError);
        EXPECT_TRUE(EntriesOf(dir.file("nurlesen")).isEmpty());
    }
    ::chmod(QFile::encodeName(dir.file("nurlesen")).constData(), 0755);
    // A path of 4,000 characters, and a name with control characters.
    EXPECT_THROW(SaveStreamWithRetry("x", dir.file(QString(4000, QLatin1Char('p')))), EFileError);
    // Linux allows every byte but the slash and the null character in a name, so saving and
    // loading must both pass this one through unchanged.
    const QString odd = dir.file(QStringLiteral("a\tb\x01.txt"));
    SaveListWithRetry({QStringLiteral("x")}, odd);
    QStringList back;
    LoadListWithRetry(back, odd);
    EXPECT_EQ(back, QStringList{"x"});
}

TEST(FileUtils, FullDiskLeavesTheOldFile)
{
    // A file size limit makes writes fail as on a full disk.
    TempFolder dir;
    const QString target = WriteFile(dir.file("ziel.dat"), "alt");
    PauseLog log;
    struct rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // A write beyond the limit sends this signal, which ends the process by default. When it is
    // ignored, the write returns an error that the code under test can handle.
    auto oldSignal = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old;
    // Only the soft limit is lowered; an ordinary user could not raise the hard limit again.
    limited.rlim_cur = 1000;
    ::setrlimit(RLIMIT_FSIZE, &limited);
    // Results are kept in variables and checked after the limit is lifted: a failing assertion
    // could leave the function early and the limit would then hold for later tests.
    bool raised = false;
    try {
        // 5000 bytes against a limit of 1000, so the failure comes while writing, not while
        // creating the file.
        SaveStreamWithRetry(QByteArray(5000, 'x'), target);
    } catch (const EFileError& e) {
        raised = true;
        EXPECT_EQ(e.message(), QString("Fehler beim Schreiben der Datei %1").arg(target));
    }
    const QByteArray afterFailedSave = ReadFile(target);
    // An empty source writes no bytes and so stays within the limit. The old content "alt" is
    // replaced by nothing.
    const bool copied = CopyFileWithRetry(WriteFile(dir.file("q.dat"), "") , target);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldSignal);
    EXPECT_TRUE(raised);
    EXPECT_EQ(afterFailedSave, QByteArray("alt"));
    EXPECT_TRUE(copied);   // an empty copy still fits
    EXPECT_EQ(ReadFile(target), QByteArray());
    EXPECT_EQ(EntriesOf(dir.path()), (QStringList{"q.dat", "ziel.dat"}));
}

TEST(FileUtils, TheOldFileStaysUntilCommit)
{
    TempFolder dir;
    const QString target = WriteFile(dir.file("ziel.dat"), "alt");
    {
        // What is written goes to a temporary file first. Without a commit the destructor throws
        // it away, so the block ends with the target unchanged and nothing left in the folder.
        TReplacingFile replacing(target);
        replacing.write("neu", 3);
        EXPECT_EQ(ReadFile(target), QByteArray("alt"));
    }
    EXPECT_EQ(ReadFile(target), QByteArray("alt"));
    EXPECT_EQ(EntriesOf(dir.path()), QStringList{"ziel.dat"});
}

TEST(FileUtils, ProgramTempFolderIsPrivate)
{
    TempFolder tmp;
    // Has to be in place before the first call below, which takes the temporary path from the
    // environment.
    TempPathScope scope(tmp.path());
    const QString folder = GetProgramTempFolder();
    EXPECT_EQ(folder, tmp.path() + "/KVTempDir/");
    EXPECT_EQ(ModeOf(folder), 0700u);

    // A folder opened to others is closed again.
    ::chmod(QFile::encodeName(folder).constData(), 0777);
    // Asking for a subfolder checks the parent as well: its mode goes from 0777 back to 0700, and
    // the new folder gets 0700 too.
    const QString cursors = GetProgramTempFolder(QStringLiteral("XCURSOR"));
    EXPECT_EQ(cursors, tmp.path() + "/KVTempDir/XCURSOR/");
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(ModeOf(cursors), 0700u);

    const QString name = GetUniqueTempName();
    EXPECT_TRUE(name.startsWith(folder));
    bool numeric = false;
    // What follows the folder in the name must be a plain number; toUInt would reject any other
    // character.
    name.mid(folder.size()).toUInt(&numeric);
    EXPECT_TRUE(numeric) << name.toStdString();
}

TEST(FileUtils, ProgramTempFolderRefusesAPlantedLink)
{
    TempFolder tmp;
    TempFolder elsewhere;
    TempPathScope scope(tmp.path());
    // The expected folder name is already taken by a link to a foreign folder, which would pass
    // for a folder if it were followed.
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere.path()).constData(),
                        QFile::encodeName(tmp.file("KVTempDir")).constData()), 0);
    const QString folder = GetProgramTempFolder();
    // A second name with the user's number is used instead, so nothing is written through the
    // link.
    EXPECT_EQ(folder, tmp.path() + "/KVTempDir-" + QString::number(::geteuid()) + "/");
    EXPECT_EQ(ModeOf(folder), 0700u);
}

TEST(FileUtils, ExclusiveCreationNeverFollowsOrReplaces)
{
    TempFolder dir;
    CreateFileExclusive(dir.file("neu.ani"), "abc");
    EXPECT_EQ(ReadFile(dir.file("neu.ani")), QByteArray("abc"));
    // Readable and writable for the owner alone.
    EXPECT_EQ(ModeOf(dir.file("neu.ani")), 0600u);
    // The second attempt fails because the name is taken, and the first content stays.
    EXPECT_THROW(CreateFileExclusive(dir.file("neu.ani"), "x"), EFileError);
    EXPECT_EQ(ReadFile(dir.file("neu.ani")), QByteArray("abc"));

    const QString victim = WriteFile(dir.file("opfer.txt"), "heil");
    ::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(dir.file("falle.ani")).constData());
    // A link at the name counts as taken, so its target is neither opened nor emptied.
    EXPECT_THROW(CreateFileExclusive(dir.file("falle.ani"), "x"), EFileError);
    EXPECT_EQ(ReadFile(victim), QByteArray("heil"));
}

TEST(FileUtils, ElfHash)
{
    // h = h*16 + byte, top four bits folded into bits 4..7 and cleared.
    EXPECT_EQ(ElfHashString(QString()), 0u);
    // 0x41, then 0x41 * 16 + 0x42 = 0x452, then 0x4520 + 0x43 = 0x4563. Nothing reaches the top
    // four bits yet.
    EXPECT_EQ(ElfHashString(QStringLiteral("ABC")), 0x4563u);
    // The first fold comes at "G": 0x456789A7 has 4 on top, so A7 becomes E7 by exclusive or with
    // 0x40 and the value is 0x056789E7. "H", "I" and "J" fold in the same way.
    EXPECT_EQ(ElfHashString(QStringLiteral("ABCDEFGHIJ")), 0x089EEAAAu);   // top bits folded
    // In 1252 the ü is one byte, in UTF-8 two, so hashing the UTF-8 form would run one step more
    // and give another value.
    EXPECT_EQ(ElfHashString(QStringLiteral("Stückliste")), 0x0A28BE85u);   // over the 1252 bytes
    // The top four bits are cleared after every step, so even a long text stays below 2^28.
    EXPECT_LT(ElfHashString(QStringLiteral("zzzzzzzzzzzzzzzzzzzzzzzz")), 1u << 28);
    EXPECT_NE(GuidNumber(), GuidNumber());
}

TEST(FileUtils, SpecialFolderFallsBackOnceToProgramFolder)
{
    QStringList reports;
    // The reporter refers to the local list, so it is removed at the end of the test, before the
    // list goes.
    SetSystemErrorReporter([&](const QString& text) { reports << text; });
    EXPECT_EQ(GetSpecialFolder(9999), ProgramDir());
    EXPECT_EQ(GetSpecialFolder(9998), ProgramDir());
    // Two different unknown folders give one report only: the fallback is announced once, then
    // used silently.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports.first().startsWith("Systemfehler:\r\n"));
    SetSystemErrorReporter({});
}

TEST(FileUtils, ClientRootFolderBelowTheDocuments)
{
    TempFolder home;
    QString documents, root;
    {
        // The home folder is redirected only inside this block. Both paths are carried out of it
        // in strings, and the folder made there remains because home outlives the block.
        HomeScope scope(home.path());
        documents = HomeScope::Documents();
        root = GetClientRootFolder();
    }
    EXPECT_EQ(root, documents + "/KV-ClientRoot/default/");
    EXPECT_TRUE(IsExistingFolder(root));
    // Shows that the redirected home was used and not the real one of the user running the tests.
    EXPECT_TRUE(root.startsWith(home.path()));
}
