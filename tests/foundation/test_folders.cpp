// Tests of folder and path helpers, file dates and sizes, and running processes.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/fileutils.h"
#include "foundation/folders.h"
#include "platform/numfmt.h"
#include "support/testsupport.h"

using namespace testsupport;

namespace {

// Returns void because ASSERT_EQ may only stand in a function without a result. A failure ends
// this helper alone, and the calling test runs on.
void MakeLink(const QString& target, const QString& link)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

void SetMode(const QString& path, unsigned mode)
{
    ::chmod(QFile::encodeName(path).constData(), mode);
}

// Runs the probe program with its output file and exit code set.
struct Probe {
    // Must stay before out, whose initialiser calls dir.file(): members are built in the order of
    // their declaration.
    TempFolder dir;
    QString out = dir.file("args.txt");
    Probe(int exitCode = 0, int sleepMs = 0)
    {
        // A child process inherits the environment, so a Probe has to exist before RunProcess is
        // called. The variables belong to the whole test process, and each new Probe overwrites
        // the values of the one before.
        qputenv("PROBE_OUT", QFile::encodeName(out));
        qputenv("PROBE_EXIT", QByteArray::number(exitCode));
        qputenv("PROBE_SLEEP", QByteArray::number(sleepMs));
    }
    QString program() const { return HelperProgram(QStringLiteral("procprobe")); }
    QByteArray output() const { return ReadFile(out); }
};

} // namespace

TEST(Folders, StripFileExt)
{
    // Only the last dot after the last slash starts an extension. The dot in the folder a.b is
    // therefore left alone, and archiv.tar.gz loses just .gz.
    const struct { const char* in; const char* out; } cases[] = {
        {"liste.txt", "liste"},
        {"/daten/a.b/liste.txt", "/daten/a.b/liste"},
        {"/daten/a.b/liste", "/daten/a.b/liste"},
        {"archiv.tar.gz", "archiv.tar"},
        {"ohne", "ohne"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StripFileExt(c.in), QString(c.out)) << c.in;
}

TEST(Folders, ListFilesByMask)
{
    TempFolder dir;
    for (const char* name : {"b.txt", "A.TXT", "c.Txt", "d.dat", ".versteckt.txt", "ohne"})
        WriteFile(dir.file(name), "x");
    QDir().mkpath(dir.file("ordner.txt"));
    MakeLink(dir.file("b.txt"), dir.file("link.txt"));      // a link to a file counts as the file
    // A link to a folder is treated like the folder itself, so neither ordner.txt nor dirlink.txt
    // appears in the expected lists although both match *.txt.
    MakeLink(dir.file("ordner.txt"), dir.file("dirlink.txt"));

    // The upper flag covers the prefix as well as the name: "calc/" and "b.txt" give "CALC/B.TXT".
    // The mask *.* also finds "ohne", which has no dot, while the dot file matches no mask. The
    // order ignores case, so A.TXT stands before b.txt.
    const struct {
        QString mask;
        bool upper;
        QString prefix;
        QStringList expected;
    } cases[] = {
        {dir.file("*.txt"), false, "", {"A.TXT", "b.txt", "c.Txt", "link.txt"}},
        {dir.file("*.txt"), true, "calc/", {"CALC/A.TXT", "CALC/B.TXT", "CALC/C.TXT", "CALC/LINK.TXT"}},
        {dir.file("*.*"), false, "", {"A.TXT", "b.txt", "c.Txt", "d.dat", "link.txt", "ohne"}},
        {dir.file("?.dat"), false, "p_", {"p_d.dat"}},
        {dir.file("*.xyz"), false, "", {}},
        {dir.file("fehlt/*.txt"), false, "", {}},
        {dir.file(""), false, "", {}},
        {dir.file(QString(4000, QLatin1Char('m')) + "/*.txt"), false, "", {}},
    };
    for (const auto& c : cases) {
        // The old entry shows that the list is replaced and not extended. It has to go even when
        // the folder is missing, the mask ends in the bare folder or the path is far too long.
        QStringList list{QStringLiteral("alt")};
        ListFilesByMask(c.mask, list, c.upper, c.prefix);
        EXPECT_EQ(list, c.expected) << c.mask.toStdString();
    }
}

TEST(Folders, PathHelpersAndProgramFolders)
{
    EXPECT_EQ(GetProgramFolder(), ProgramFolder() + "/");
    EXPECT_EQ(IncludeBackslash("x"), QString("x/"));
    EXPECT_TRUE(FolderExists(ProgramFolder()));
    EXPECT_EQ(GetTempFolder(), QDir::tempPath() + "/");

    // The call itself makes sure that the folder is there, so a caller can write into it at once.
    const QString plugins = GetPluginTempFolder();
    EXPECT_EQ(plugins, ProgramFolder() + "/PLUGINS/TMP/");
    EXPECT_TRUE(FolderExists(plugins));

    try {
        // An empty path is the case that throws. FAIL() is reached only when no exception came,
        // and an exception of another type would leave the test as an error.
        ForceFolder(QString());
        FAIL() << "no error for an empty path";
    } catch (const EFileError& e) {
        EXPECT_EQ(e.message(), QString("Das Verzeichnis kann nicht erstellt werden"));
    }
    TempFolder dir;
    ForceFolder(dir.file("a/b/c/"));
    EXPECT_TRUE(FolderExists(dir.file("a/b/c")));
    WriteFile(dir.file("datei"), "x");
    // "datei" is a plain file, so no folder can be made below it. As the call returns normally all
    // the same, a caller that depends on the folder has to check it with FolderExists.
    EXPECT_NO_THROW(ForceFolder(dir.file("datei/unter")));   // failures are not reported
    EXPECT_NO_THROW(ForceFolder(dir.file(QString(4000, QLatin1Char('n')))));
}

TEST(Folders, DeleteFolderTree)
{
    struct Case {
        const char* what;
        bool removeFolders;
        bool withDotFile;
        bool expected;
        bool folderGone;
    };
    // With removeFolders the result tells whether the root is gone, so a remaining dot file gives
    // false. Without it the same dot file stays as well, yet the result is true.
    const Case cases[] = {
        {"everything, folders too", true, false, true, true},
        {"contents only", false, false, true, false},
        {"a dot file stays, so the folder cannot go", true, true, false, false},
        {"a dot file stays, contents only", false, true, true, false},
    };
    for (const Case& c : cases) {
        // A separate temporary folder, so that the file in it can only be lost by following the
        // link out of the tree.
        TempFolder outside;
        const QString keep = WriteFile(outside.file("wichtig.txt"), "x");
        TempFolder dir;
        const QString root = dir.file("baum");
        WriteFile(root + "/a.txt", "x");
        WriteFile(root + "/sub/b.txt", "x");
        const QString readOnly = WriteFile(root + "/sub/tief/nurlesen.txt", "x");
        SetMode(readOnly, 0444);
        // Removing an entry needs write permission on its folder, not on the file, so
        // DeleteFolderTree has to deal with this mode first. The file must be written before this
        // line, since a folder with mode 0555 takes no new entries from an ordinary user.
        SetMode(root + "/sub/tief", 0555);
        MakeLink(outside.path(), root + "/sub/link");   // removed, never followed
        if (c.withDotFile)
            WriteFile(root + "/sub/.hidden", "x");

        EXPECT_EQ(DeleteFolderTree(root, c.removeFolders), c.expected) << c.what;
        EXPECT_EQ(!QFileInfo::exists(root), c.folderGone) << c.what;
        EXPECT_FALSE(QFileInfo::exists(readOnly)) << c.what;
        EXPECT_FALSE(QFileInfo::exists(root + "/a.txt")) << c.what;
        // Asks for the link itself. Its target still exists, which the next check needs.
        EXPECT_FALSE(QFileInfo(root + "/sub/link").isSymLink()) << c.what;
        EXPECT_TRUE(QFileInfo::exists(keep)) << c.what;
        EXPECT_EQ(QFileInfo::exists(root + "/sub/.hidden"), c.withDotFile) << c.what;
        if (!c.removeFolders)
            EXPECT_TRUE(FolderExists(root + "/sub/tief")) << c.what;
        // Gives write permission back so that what is left of the tree can be cleaned up. Where
        // the tree is already gone, chmod fails and its result is ignored.
        SetMode(root + "/sub/tief", 0755);
    }
    // An empty name, a missing folder, a plain file and an over-long path all return false without
    // throwing.
    EXPECT_FALSE(DeleteFolderTree(QString(), true));
    TempFolder dir;
    EXPECT_FALSE(DeleteFolderTree(dir.file("fehlt"), true));
    EXPECT_FALSE(DeleteFolderTree(WriteFile(dir.file("datei"), "x"), true));
    EXPECT_FALSE(DeleteFolderTree(dir.file(QString(4000, QLatin1Char('d'))), true));
}

TEST(Folders, FileSizesAndDates)
{
    TempFolder dir;
    const QString file = WriteFile(dir.file("d.bin"), QByteArray(1234, 'x'));
    EXPECT_EQ(GetFileSizeByName(file), 1234);
    // A folder has no size here: it gives -1 just like a missing file, an empty name or a name
    // that is too long.
    EXPECT_EQ(GetFileSizeByName(dir.path()), -1);
    EXPECT_EQ(GetFileSizeByName(dir.file("fehlt")), -1);
    EXPECT_EQ(GetFileSizeByName(QString()), -1);
    EXPECT_EQ(GetFileSizeByName(dir.file(QString(4000, QLatin1Char('s')))), -1);

    QFile f(file);
    // Qt sets a file time only on an open file, hence the open and close around setFileTime. The
    // file is closed before its date is read by name.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // An odd second with a fraction, since an even whole second would pass even if nothing were
    // rounded.
    const QDateTime stamp(QDate(2024, 3, 5), QTime(14, 30, 17, 500));
    ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    f.close();
    // Two-second file date: 17.5 s becomes 16 s.
    EXPECT_DOUBLE_EQ(GetFileWriteTime(file), FromQDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 16))));
    // Zero means "no date" for both functions, whether the path is a folder or does not exist.
    EXPECT_EQ(GetFileWriteTime(dir.path()), 0);
    EXPECT_EQ(GetFileWriteTime(dir.file("fehlt")), 0);
    EXPECT_EQ(GetFileCreationTime(dir.file("fehlt")), 0);
    EXPECT_EQ(GetFileCreationTime(dir.path()), 0);
    // A date value counts in days, so the tolerance of 1.0 / 24 below is one hour.
    const TDateTime created = GetFileCreationTime(file);
    if (created != 0)   // where the file system keeps a creation time
        EXPECT_NEAR(created, FromQDateTime(QDateTime::currentDateTime()), 1.0 / 24);

    // A time before 1980 has no file date.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime(QDate(1975, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime));
    f.close();
    EXPECT_EQ(GetFileWriteTime(file), 0);
}

TEST(Folders, RunProcessWaitsAndReportsTheExitCode)
{
    // The probe writes the number of its arguments, then each one in brackets. The second case
    // comes back as three unchanged arguments, so no shell splits, expands or runs any part of
    // them.
    const struct {
        QStringList arguments;
        int exitCode;
        QByteArray expected;
    } cases[] = {
        {{}, 0, "0\n"},
        {{"a b", "$(touch x); rm -rf y", "\"q\""}, 3, "3\n[a b]\n[$(touch x); rm -rf y]\n[\"q\"]\n"},
        {{""}, 7, "1\n[]\n"},   // an empty argument in the list is passed as such
    };
    for (const auto& c : cases) {
        Probe probe(c.exitCode, 150);
        // A value that no case expects, so a result that was never written shows up.
        int exitCode = -99;
        const qint64 pid = RunProcess(probe.program(), c.arguments, true, &exitCode);
        EXPECT_GT(pid, 0);
        EXPECT_EQ(exitCode, c.exitCode);
        EXPECT_EQ(probe.output(), c.expected);   // written before the end, so the call waited
    }
}

TEST(Folders, RunProcessWithOneArgumentText)
{
    // This overload takes the whole text as one argument: "/tmp/map name" arrives with its blank
    // as a single entry. An empty text means no argument at all, unlike an empty entry in a list,
    // which counts as one.
    const struct { const char* argument; QByteArray expected; } cases[] = {
        {"", "0\n"},   // no blank, no empty argument added
        {"/tmp/map name", "1\n[/tmp/map name]\n"},
    };
    for (const auto& c : cases) {
        Probe probe;
        int exitCode = -1;
        EXPECT_GT(RunProcess(probe.program(), QString::fromUtf8(c.argument), true, &exitCode), 0);
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(probe.output(), c.expected) << c.argument;
    }
}

TEST(Folders, RunProcessKeepsEventsTurningWhileWaiting)
{
    Probe probe(0, 400);
    bool fired = false;
    // The timer is due after 50 ms and the probe sleeps 400 ms. The flag can only be set if
    // RunProcess handles events while it waits, because nothing else in this test runs an event
    // loop.
    QTimer::singleShot(50, [&] { fired = true; });
    EXPECT_GT(RunProcess(probe.program(), QStringList(), true), 0);
    EXPECT_TRUE(fired);
}

TEST(Folders, RunProcessWithoutWaitingAndFailures)
{
    Probe probe(0, 300);
    const qint64 pid = RunProcess(probe.program(), QStringList{"x"}, false);
    EXPECT_GT(pid, 0);
    // The probe writes after its sleep of 300 ms, so an empty output right after the call shows
    // that RunProcess did not wait.
    EXPECT_TRUE(probe.output().isEmpty());   // still running
    // Polls up to 500 times with 10 ms between, about five seconds in all, and stops at the first
    // output.
    for (int i = 0; i < 500 && probe.output().isEmpty(); ++i)
        QThread::msleep(10);
    EXPECT_EQ(probe.output(), QByteArray("1\n[x]\n"));

    TempFolder dir;
    // Starts at 0, which would look like success, so that the -1 of a failed start is seen to be
    // written. The returned process id is 0 in that case, with or without waiting.
    int exitCode = 0;
    EXPECT_EQ(RunProcess(dir.file("fehlt"), QStringList(), true, &exitCode), 0);
    EXPECT_EQ(exitCode, -1);
    EXPECT_EQ(RunProcess(dir.file("fehlt"), QStringList(), false), 0);
    EXPECT_EQ(RunProcess(QString(), QStringList(), true), 0);
    EXPECT_EQ(RunProcess(dir.path(), QStringList(), true), 0);   // a folder is no program
}

TEST(Folders, CopyFileWithCursor)
{
    TempFolder dir;
    QByteArray data(150000, Qt::Uninitialized);
    // 251 is a prime, so the pattern does not repeat in step with block sizes that are powers of
    // two: byte 251 is 0 again, but byte 256 is 5. A lost or swapped block would change the
    // result.
    for (int i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i % 251);
    const QString source = WriteFile(dir.file("q.bin"), data);
    // The folder "neu" does not exist yet, so the copy has to create it.
    CopyFileWithCursor(source, dir.file("neu/z.bin"));
    EXPECT_EQ(ReadFile(dir.file("neu/z.bin")), data);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);   // the cursor is back

    // With a missing source the copy throws, but it must still restore the cursor and leave no
    // empty target behind.
    EXPECT_THROW(CopyFileWithCursor(dir.file("fehlt"), dir.file("z2.bin")), EFileError);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(dir.file("z2.bin")));
}
