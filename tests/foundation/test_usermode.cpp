// Tests of the user mode file: quoted strings, numbers, write-back, errors, two writers at once.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <sys/stat.h>

#include "foundation/fastinifile.h"
#include "foundation/usermode.h"
#include "platform/filelock.h"
#include "platform/seams.h"
#include "support/testsupport.h"

using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

QString S(const char* utf8) { return QString::fromUtf8(utf8); }

// The file used when a call gives no folder; OtherFolder checks that OpenUserModeFile picks the
// same path.
QString ProgramUserMode()
{
    return testsupport::ProgramFolder() + "/UserMode.INI";
}

// Reads a value past the user mode functions, so that quotes and notes show as they stand in the
// file. The default "<missing>" keeps an absent key apart from one stored empty.
QString Stored(const QString& key, const QString& folder = QString())
{
    TFastIniFile ini(folder.isEmpty() ? ProgramUserMode() : folder + "/UserMode.INI");
    // With stripping on, the text from a semicolon onwards could be lost, and the tests on kept
    // notes need it.
    ini.StripComments = false;
    return ini.ReadString("MODE", key, "<missing>");
}

// Tells whether a file was replaced: a new file put in its place has another inode number, so an
// equal number before and after means no such write took place. Gives 0 when the file cannot be
// examined.
ino_t Inode(const QString& path)
{
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

// Needs to start without a user mode file, because the whole content is compared after the first
// call.
TEST(UserMode, StringsAreQuoted)
{
    // The key is absent, so the default is returned, and the last argument asks for it to be
    // stored as well.
    EXPECT_EQ(UserModeReadString("TFFont.Main", "TAHOMA,10,clblack,bold", QString(), true),
              "TAHOMA,10,clblack,bold");
    EXPECT_EQ(ReadFile(ProgramUserMode()), QByteArray("[MODE]\r\nTFFont.Main=\"TAHOMA,10,clblack,bold\"\r\n"));

    UserModeWriteString("Pfad", S("C:\\Daten \"alt\";neu"));
    // Quotes inside the text are doubled and the whole is wrapped in quotes: "alt" becomes
    // ""alt"". The semicolon is then part of the text and starts no note.
    EXPECT_EQ(Stored("Pfad"), S("\"C:\\Daten \"\"alt\"\";neu\""));
    // The key was written as Pfad, so the lookup must ignore case.
    EXPECT_EQ(UserModeReadString("pfad", "x"), S("C:\\Daten \"alt\";neu"));
    UserModeWriteString("Leer", "");
    // An empty text is stored as two quotes. That keeps it apart from a missing key, and the read
    // below gives the empty text and not its default x.
    EXPECT_EQ(Stored("Leer"), "\"\"");
    EXPECT_EQ(UserModeReadString("Leer", "x"), "");

    QString value;
    // This form hands the value back through a reference and must undo the quoting in the same
    // way.
    UserModeReadString("TFFont.Main", "", QString(), value, false);
    EXPECT_EQ(value, "TAHOMA,10,clblack,bold");
}

TEST(UserMode, SemicolonsInsideAndOutsideQuotes)
{
    // Written directly, with plain line feeds and an unquoted value, to show that files not made
    // by the writer are read too.
    WriteFile(ProgramUserMode(), "[MODE]\nquoted=\"a;b\"\nplain=a;b\nnote=\"x\" ; Notiz\n");
    const ino_t before = Inode(ProgramUserMode());
    EXPECT_EQ(UserModeReadString("quoted", ""), "a;b");
    // Outside quotes the semicolon ends the value, so a;b reads as a, while the quoted form above
    // keeps both letters.
    EXPECT_EQ(UserModeReadString("plain", ""), "a");
    EXPECT_EQ(UserModeReadString("note", ""), "x");
    // The three reads did not ask for write-back, so the file must still be the same one.
    EXPECT_EQ(Inode(ProgramUserMode()), before);
    // Write-back turns an unquoted text into its quoted form and keeps the note.
    EXPECT_EQ(UserModeReadString("plain", "", QString(), true), "a");
    // The value a gets its quotes, and ;b stays behind it as a note, set off by a blank.
    EXPECT_EQ(Stored("plain"), "\"a\" ;b");
    EXPECT_EQ(UserModeReadString("plain", ""), "a");
}

TEST(UserMode, BoolsAndIntegers)
{
    WriteFile(ProgramUserMode(), "[MODE]\nflag=ja\nzahl=12\nhex=0x10\nwort=zwoelf\nan=5\n");
    // The word ja is not taken as a truth value, so the result follows the default. Asking with
    // both defaults proves that.
    EXPECT_TRUE(UserModeReadBool("flag", true));
    EXPECT_FALSE(UserModeReadBool("flag", false));
    EXPECT_TRUE(UserModeReadBool("flag", true, QString(), true));
    // Write-back stores the value that was returned, here the default true as 1, and so replaces
    // the unreadable word.
    EXPECT_EQ(Stored("flag"), "1");
    // A number other than 0 counts as true: 5 wins over the default false.
    EXPECT_TRUE(UserModeReadBool("an", false));
    EXPECT_EQ(UserModeReadInteger("zahl", 0), 12);
    // The prefix 0x is understood, so 0x10 gives 16; text that is no number falls back to the
    // default in the next line.
    EXPECT_EQ(UserModeReadInteger("hex", 0), 16);
    EXPECT_EQ(UserModeReadInteger("wort", 7), 7);
    EXPECT_EQ(UserModeReadInt("zahl"), 12);
    // This reader takes no default and gives 0 for a missing key.
    EXPECT_EQ(UserModeReadInt("fehlt"), 0);
    EXPECT_EQ(UserModeReadInteger("Dlg.w", 640, QString(), true), 640);
    EXPECT_EQ(Stored("Dlg.w"), "640");

    UserModeWriteBool("an", false);
    EXPECT_EQ(Stored("an"), "0");
    UserModeWriteInteger("zahl", -3);
    EXPECT_EQ(UserModeReadInteger("ZAHL", 0), -3);
}

// The defaults passed here differ from the stored values, so a reader that returned or stored its
// default would be noticed.
TEST(UserMode, WriteBackOfStoredValueLeavesFileAlone)
{
    UserModeWriteInteger("x", 5);
    UserModeWriteString("s", "t");
    UserModeWriteBool("b", true);
    // Taken after the three writes, because those may replace the file themselves.
    const ino_t before = Inode(ProgramUserMode());
    EXPECT_EQ(UserModeReadInteger("x", 1, QString(), true), 5);
    EXPECT_EQ(UserModeReadString("s", "", QString(), true), "t");
    EXPECT_TRUE(UserModeReadBool("b", false, QString(), true));
    EXPECT_EQ(Inode(ProgramUserMode()), before);
}

// An empty key must never reach the file, neither through the writers nor through a reader's
// write-back.
TEST(UserMode, EmptyKeyDoesNothing)
{
    UserModeWriteString("", "x");
    UserModeWriteBool("", true);
    UserModeWriteInteger("", 1);
    EXPECT_EQ(UserModeReadInteger("", 9, QString(), true), 9);
    EXPECT_TRUE(UserModeReadBool("", true, QString(), true));
    EXPECT_EQ(UserModeReadInt("", QString(), true), 0);
    // Unlike the integer and bool readers above, the string reader gives an empty text here and
    // not its default.
    EXPECT_EQ(UserModeReadString("", "dflt", QString(), true), "");
    EXPECT_FALSE(QFile::exists(ProgramUserMode()));
}

TEST(UserMode, OtherFolder)
{
    TempFolder dir;
    UserModeWriteString("k", "v", dir.path());
    // The same folder with a trailing slash must lead to the same file, so k2 joins k there.
    UserModeWriteString("k2", "v2", dir.path() + "/");
    EXPECT_TRUE(QFile::exists(dir.file("UserMode.INI")));
    EXPECT_FALSE(QFile::exists(ProgramUserMode()));
    EXPECT_EQ(UserModeReadString("k2", "", dir.path()), "v2");
    // The path is joined with exactly one slash.
    EXPECT_EQ(OpenUserModeFile(dir.path())->FileName(), dir.path() + "/UserMode.INI");
    EXPECT_EQ(OpenUserModeFile()->FileName(), ProgramUserMode());
}

TEST(UserMode, ErrorsAreSwallowed)
{
    // A missing folder: readers give their default, writers drop the value.
    const QString missing = testsupport::ProgramFolder() + "/fehlt/tiefer";
    UserModeWriteString("k", "v", missing);
    EXPECT_EQ(UserModeReadString("k", "dflt", missing, true), "dflt");
    EXPECT_EQ(UserModeReadInteger("i", 3, missing, true), 3);

    // A file held by another program for longer than the retry time.
    struct Fake {
        // A clock in milliseconds that moves only when the code under test sleeps.
        qint64 now = 0;
    } fake;
    // The two hooks work as a pair: each sleep adds its time to the clock, so the retry loop
    // reaches its limit at once and without real waiting. With the tick hook alone the clock would
    // stand still.
    SetTickHook([&] { return fake.now; });
    SetSleepHook([&](int ms) { fake.now += ms; });
    // Stored before the lock is taken, so that the last check has a known value to find.
    UserModeWriteInteger("i", 1);
    FileLock other;
    // This lock object plays the other program. It has to be held, or the next two calls would
    // simply succeed.
    ASSERT_TRUE(other.tryLock(ProgramUserMode(), FileLock::Mode::Exclusive));
    // The stored 1 cannot be reached, so the default 7 comes back and no exception leaves the
    // call.
    EXPECT_EQ(UserModeReadInteger("i", 7, QString(), true), 7);
    UserModeWriteInteger("i", 2);
    other.unlock();
    // Still 1: neither the write-back of 7 nor the written 2 got through or was kept for later.
    EXPECT_EQ(UserModeReadInteger("i", 7), 1);
}

// Two processes each add 200 keys of their own to one file. If one read the file, the other wrote
// it, and the first then wrote its older copy back, keys would vanish and the count would fall
// below 400.
TEST(UserMode, TwoProgramsWritingAtOnceLoseNothing)
{
    TempFolder dir;
    QProcess a, b;
    a.start(testsupport::HelperProgram("iniwriter"), {"usermode", dir.path(), "A.key", "200"});
    b.start(testsupport::HelperProgram("iniwriter"), {"usermode", dir.path(), "B.key", "200"});
    // Both programs must have ended before the file is read, or the count would be taken halfway.
    ASSERT_TRUE(a.waitForFinished(60000));
    ASSERT_TRUE(b.waitForFinished(60000));
    EXPECT_EQ(a.exitCode(), 0);
    EXPECT_EQ(b.exitCode(), 0);
    TFastIniFile ini(dir.file("UserMode.INI"));
    QStringList keys;
    ini.ReadSection("MODE", keys);
    EXPECT_EQ(keys.size(), 400);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(UserModeReadString(QStringLiteral("A.key%1").arg(i), "", dir.path()), QStringLiteral("Wert %1").arg(i));
        EXPECT_EQ(UserModeReadString(QStringLiteral("B.key%1").arg(i), "", dir.path()), QStringLiteral("Wert %1").arg(i));
    }
}
