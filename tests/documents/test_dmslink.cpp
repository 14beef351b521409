// Tests of the document program link: provider files, its start, customer and order folders.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <sys/stat.h>

#include "documents/links/dmslink.h"
#include "foundation/fileutils.h"
#include "foundation/messagebox.h"
#include "foundation/strutils.h"
#include "foundation/usermode.h"
#include "platform/programdir.h"
#include "platform/seams.h"
#include "support/testsupport.h"

namespace {

// Puts a copy of the probe program at the target. The old file goes first because QFile::copy does
// not overwrite. The default mode 0x7500 holds owner and user bits alone, so group and others get
// nothing, which the provider lookup accepts.
QString Install(const QString& target, QFileDevice::Permissions mode = QFileDevice::Permissions(0x7500))
{
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::remove(target);
    QFile::copy(testsupport::HelperProgram("procprobe"), target);
    QFile::setPermissions(target, mode);
    return target;
}

// The name is appended with no separator, so the code relies on ExternProviderFolder() ending in
// one.
QString Ini(const QString& name, const QByteArray& body)
{
    return testsupport::WriteFile(ExternProviderFolder() + name, body);
}

// The probe's arguments once it has written them; empty when it did not run.
QStringList ProbeArguments(const QString& out, int waitMs = 10000)
{
    // The file holds a count line, then one line per argument with one extra character on either
    // side. Count 2 thus needs 3 lines; until then the file counts as half written and is polled
    // again. The wrapping keeps an empty argument from being dropped by SkipEmptyParts. A count of
    // 0 gives the same empty list as a program that never ran.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < waitMs) {
        const QStringList lines = QString::fromUtf8(testsupport::ReadFile(out)).split('\n', Qt::SkipEmptyParts);
        if (!lines.isEmpty() && lines.size() == lines.first().toInt() + 1) {
            QStringList args;
            for (int i = 1; i < lines.size(); ++i)
                args << lines[i].mid(1, lines[i].size() - 2);
            return args;
        }
        QThread::msleep(10);
    }
    return {};
}

class DmsLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        prog_ = ProgramDir();
        out_ = tmp_.file("probe");
        // The started program inherits the environment, so this must be set before any start; it
        // tells the probe where to write.
        qputenv("PROBE_OUT", out_.toLocal8Bit());
        // The trailing slash matters: the expected folders are built by appending straight to
        // data_.
        data_ = tmp_.path() + "/Daten/";
        QDir().mkpath(data_);
        savedBox_ = MessageBoxHook();
        // Keeps the text of a message and answers at once with a default answer, so no box waits
        // for a user.
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            boxes_ << r.text;
            return TMessageBoxAnswer();
        });
    }
    void TearDown() override
    {
        SetMessageBoxHook(savedBox_);
        qunsetenv("PROBE_OUT");
    }
    // The DMS program as the provider folder's "WQD2.EXE".
    QString InstallDms()
    {
        // The Windows folder in DLL does not exist here. The program is still found, through its
        // file name in the provider folder.
        Ini("a.INI", "[GLOBAL]\nCaption=Dokumente\nDLL=C:\\Programme\\WQD2.EXE\nParameters=p\n");
        return Install(ExternProviderFolder() + "WQD2.EXE");
    }
    QString FormatDir()
    {
        // The default is empty, so a non-empty result proves that the format was really stored.
        return UserModeReadString("Adress.Plugin.DirLnk.FormatDir", "", prog_ + "/Adress.Plugin.DirLnk");
    }

    testsupport::TempFolder tmp_;
    QString prog_, out_, data_;
    TMessageBoxHook savedBox_;
    QStringList boxes_;
};

TEST_F(DmsLinkTest, ProviderFilesNameTheProgram)
{
    EXPECT_FALSE(IsDmsAvailable());
    EXPECT_TRUE(QFileInfo(ExternProviderFolder()).isDir());

    const QString a = InstallDms();
    // Finds the copy in the program folder and not the provider folder's "WQD2.EXE", so the file
    // name is matched with its case.
    Ini("b.INI", "[GLOBAL]\nCaption=Zweites\nDLL=wqd2.exe\n");
    const QString b = Install(prog_ + "/wqd2.exe");
    Ini("c.INI", "[GLOBAL]\nDLL=" + QFile::encodeName(prog_) + "/tools/other\n");
    const QString c = Install(prog_ + "/tools/other");
    // From here on come entries that yield nothing: a missing file, a relative path without a
    // program, a path without a file name, junk and, last, a folder in place of a file. Between
    // them "h.ini" is valid and shows that a lower-case suffix is read too.
    Ini("d.INI", "[GLOBAL]\nDLL=fehlt.exe\n");
    Ini("e.INI", "[GLOBAL]\nDLL=relativ/other\n");
    Ini("f.INI", "[GLOBAL]\nDLL=C:\\\n");
    // The explicit length 15 carries the bytes past the embedded zero; without it the array would
    // end after the first byte.
    Ini("g.INI", QByteArray("\xff\x00[GLOBAL\nDLL=\x01\n", 15));
    Ini("h.ini", "[GLOBAL]\nCaption=Klein\nDLL=wqd2.exe\n");
    QDir().mkpath(prog_ + "/ordner");
    Ini("i.INI", "[GLOBAL]\nDLL=ordner\n");
    TExternProviders list;
    LoadExternProviders(list);
    // The files a, b, c and h remain, in name order. The program b appears twice because two files
    // name it; duplicates are kept.
    EXPECT_EQ(list.Paths, (QStringList{a, b, c, b}));
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Items[0].Caption, "Dokumente");
    EXPECT_EQ(list.Items[0].Parameters, "p");
    // "c.INI" has no Caption, and "-" stands in for it.
    EXPECT_EQ(list.Items[2].Caption, "-");
    EXPECT_EQ(list.Items[3].Caption, "Klein");
    EXPECT_EQ(FindDmsProgram(), a);
    EXPECT_TRUE(IsDmsAvailable());

    // Built anew on each use: an untrusted one no longer counts.
    ::chmod(QFile::encodeName(a).constData(), 0775);
    // Mode 0775 lets the group write to the first program, so the search moves on to the next one
    // of that name.
    EXPECT_EQ(FindDmsProgram(), b);
    ::chmod(QFile::encodeName(b).constData(), 0664);
    // Mode 0664 also takes away the execute bit. "tools/other" is still installed, yet it does not
    // count as the document program because its name differs.
    EXPECT_FALSE(IsDmsAvailable());
}

TEST_F(DmsLinkTest, LockedAndLargeProviderFilesAreSkippedOrRead)
{
    InstallDms();
    // 10 MB of junk before the section.
    Ini("0.INI", QByteArray(10 << 20, 'x') + "\n[GLOBAL]\nDLL=WQD2.EXE\nCaption=Gross\n");
    // The section is found behind 10 << 20 = 10485760 bytes of junk, so both files give an entry.
    TExternProviders list;
    LoadExternProviders(list);
    EXPECT_EQ(list.Count(), 2);

    // A file another program holds: skipped once the wait is over (the clock is ours).
    const QString locked = Ini("00.INI", "[GLOBAL]\nDLL=WQD2.EXE\n");
    QProcess locker;
    locker.start(testsupport::HelperProgram("inilocker"), {locked, "20000"});
    // The first output of the helper is the sign that it holds the file; loading earlier would
    // race with it.
    ASSERT_TRUE(locker.waitForReadyRead(10000));
    // Sleeping moves this clock forward instead of waiting, so the time limit for the held file
    // passes without real delay. Both hooks refer to the local variable and must be removed before
    // it goes out of scope.
    qint64 now = 1000;
    SetTickHook([&] { return now; });
    SetSleepHook([&](int ms) { now += ms; });
    LoadExternProviders(list);
    SetTickHook(nullptr);
    SetSleepHook(nullptr);
    locker.kill();
    locker.waitForFinished();
    // Still 2 after a second load into the same list: the list is refilled, not extended, and the
    // held file adds nothing.
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items[0].Caption, "Gross");
}

TEST_F(DmsLinkTest, AddressStartsTheProgramOnTheCustomerFolder)
{
    const QString dms = InstallDms();
    StartDmsForAddress(data_, 17, "4711", 17, "Muster", "Firma\u00b6Nord", "Stuttgart", "70173");
    // The display name is the company, a blank and the name, with the "¶" turned into a blank. The
    // folder is the eleventh argument and ends in a slash.
    EXPECT_EQ(ProbeArguments(out_), (QStringList{data_, "1", "12287", " ", "17", "Firma Nord Muster", "0", "0", "4711",
                                                 "17", data_ + "Dokumente/4711/", "-1"}));
    EXPECT_TRUE(QFileInfo(data_ + "Dokumente/4711").isDir());
    // Nothing had set a format, so the start stored the default. Its backslash becomes a slash in
    // the folder: "[KNR]" with 4711 gives "Dokumente/4711/".
    EXPECT_EQ(FormatDir(), "[FULLDBPATH]Dokumente\\[KNR]");
    EXPECT_TRUE(boxes_.isEmpty());

    // Unsigned key, display name with "¬", a quote stays one argument.
    QFile::remove(out_);
    StartDmsForAddress(data_, 5, "K\"1", -1, "Name", "\u00acA\"B", "", "");
    const QStringList args = ProbeArguments(out_);
    ASSERT_EQ(args.size(), 12);
    EXPECT_EQ(args[5], " A\"B Name");   // trimmed before the marks become blanks
    EXPECT_EQ(args[8], "K\"1");
    // The key -1 is passed as an unsigned 32-bit number, 2^32 - 1.
    EXPECT_EQ(args[9], "4294967295");
    EXPECT_EQ(args[10], data_ + "Dokumente/K\"1/");
}

TEST_F(DmsLinkTest, CustomerNumbersAndFormats)
{
    InstallDms();
    struct Case {
        QString knr;
        QString folder;   // empty: the message, nothing started
    };
    // Separators and control characters vanish, and so does a ".." that stands alone between
    // separators: "../x" leaves "x". Three dots are an ordinary name. If nothing is left, there is
    // no folder.
    const Case cases[] = {
        {"", ""},
        {"..", ""},
        {"/", ""},
        {QString(1, QChar(0)), ""},
        {"../x", data_ + "Dokumente/x/"},
        {"a\\..\\b", data_ + "Dokumente/ab/"},
        {"a\nb", data_ + "Dokumente/ab/"},
        {"...", data_ + "Dokumente/.../"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.knr.toStdString());
        boxes_.clear();
        QFile::remove(out_);
        EXPECT_EQ(AddressDmsFolder(data_, c.knr, "N", "A", "O", "P"), c.folder);
        EXPECT_EQ(boxes_, c.folder.isEmpty() ? QStringList{"Ohne Kundennummer Verzeichnis nicht möglich."} : QStringList());
    }
    boxes_.clear();
    StartDmsForAddress(data_, 1, "", 1, "", "", "", "");
    EXPECT_EQ(boxes_, QStringList{"Ohne Kundennummer Verzeichnis nicht möglich."});
    // No output is expected, so the full wait always elapses; 300 ms keeps it short.
    EXPECT_TRUE(ProbeArguments(out_, 300).isEmpty());

    // Every placeholder, any case; values lose their separators.
    UserModeWriteString("Adress.Plugin.DirLnk.FormatDir", "[fullDBpath]Kunden/[plz] [ORT]\\[Firma]-[NAME]/[knr]",
                        prog_ + "/Adress.Plugin.DirLnk");
    // The slash in "Mus/ter" and the backslash in "Fir\ma" are dropped, so a value cannot add a
    // folder level. The ".." inside "Stutt..gart" stays, as it is not a whole path part.
    EXPECT_EQ(AddressDmsFolder(data_, "4711", "Mus/ter", "Fir\\ma", "Stutt..gart", "70173"),
              data_ + "Kunden/70173 Stutt..gart/Firma-Muster/4711/");

    // DBPATH: the data folder without separators, relative to the current folder.
    UserModeWriteString("Adress.Plugin.DirLnk.FormatDir", "[DBPATH]\\[KNR]", prog_ + "/Adress.Plugin.DirLnk");
    QString dbPath = data_;
    // A data folder "/tmp/x/Daten/" becomes "tmpxDaten", which has no leading slash and is
    // therefore relative.
    dbPath.remove('/');
    EXPECT_EQ(AddressDmsFolder(data_, "4711", "", "", "", ""), dbPath + "/4711/");
    const QString saved = QDir::currentPath();
    // The start creates the relative folder below the current one, so that is moved into the
    // temporary folder. It applies to the whole process and is set back afterwards.
    QDir::setCurrent(tmp_.path());
    QFile::remove(out_);
    StartDmsForAddress(data_, 1, "4711", 1, "", "", "", "");
    EXPECT_EQ(ProbeArguments(out_).value(10), dbPath + "/4711/");
    EXPECT_TRUE(QFileInfo(tmp_.path() + "/" + dbPath + "/4711").isDir());
    QDir::setCurrent(saved);

    // Junk formats: no crash, a folder or nothing.
    UserModeWriteString("Adress.Plugin.DirLnk.FormatDir", "", prog_ + "/Adress.Plugin.DirLnk");
    // A format stored as empty is not replaced by the default; the result is empty and no message
    // appears.
    EXPECT_EQ(AddressDmsFolder(data_, "4711", "", "", "", ""), "");
    UserModeWriteString("Adress.Plugin.DirLnk.FormatDir", QString(1 << 20, 'f'), prog_ + "/Adress.Plugin.DirLnk");
    EXPECT_EQ(AddressDmsFolder(data_, "4711", "", "", "", "").size(), (1 << 20) + 1);
    QFile::remove(out_);
    StartDmsForAddress(data_, 1, QString(300, 'k'), 1, QString(300, 'n'), "", "", "");
    // The one message is from the empty customer number above. The overlong format and names add
    // none.
    EXPECT_EQ(boxes_.size(), 1);
}

TEST_F(DmsLinkTest, OrderFolderAndLinkFile)
{
    testsupport::TempFolder tmpDir;
    const QByteArray savedTmp = qgetenv("TMPDIR");
    // Has to be set before the link file is written, so that temporary files land in a folder of
    // this test. The old value is put back at the end.
    qputenv("TMPDIR", tmpDir.path().toLocal8Bit());
    const QString existing = testsupport::WriteFile(tmp_.file("doc a.pdf"), "x");
    // A blank in a linked path is written as "*". The first link must lead back to "doc a.pdf";
    // the second names a file that does not exist and must be left out.
    const QString text = "Siehe file://" + QString(existing).replace(' ', '*') + " und file://" + tmp_.path() +
                         "/fehlt.pdf\r\n";
    WriteOrderLinkFile(text, "A-12");
    const QString linkFile = OrderLinkFileName("A-12");
    EXPECT_EQ(QFileInfo(linkFile).fileName(), QString::number(HashText("A-12")) + ".INTERN");
    EXPECT_EQ(QString::fromUtf8(testsupport::ReadFile(linkFile)).split("\r\n", Qt::SkipEmptyParts),
              QStringList{existing});
    WriteOrderLinkFile(text, "");
    WriteOrderLinkFile(QString(1 << 20, 'f') + "ile://x", "B");

    const QString dms = InstallDms();
    StartDmsForOrder(data_, "A-12", "Auftrag A-12", int(ElfHashString("A-12")));
    EXPECT_EQ(ProbeArguments(out_), (QStringList{data_, "1", "12287", " ", "0", "Auftrag A-12", "0", "0", " ",
                                                 QString::number(ElfHashString("A-12")),
                                                 data_ + "Dokumente Aufträge/A-12/", "-1"}));
    // Unlike a customer folder, the order folder is not created by the start.
    EXPECT_FALSE(QFileInfo(data_ + "Dokumente Aufträge").exists());

    for (const QString& number : {QString(".."), QString("/"), QString("")}) {
        QFile::remove(out_);
        StartDmsForOrder(data_, number, "x", 1);
        EXPECT_TRUE(ProbeArguments(out_, 200).isEmpty()) << number.toStdString();
    }
    EXPECT_EQ(OrderDmsFolder(data_, "a/../b"), data_ + "Dokumente Aufträge/ab/");
    // The 20 are the 18 characters of "Dokumente Aufträge" and two slashes; the long number is not
    // cut.
    EXPECT_EQ(OrderDmsFolder(data_, QString(10000, '9')).size(), data_.size() + 20 + 10000);
    // An unusable order number is passed over silently, where an unusable customer number shows a
    // message.
    EXPECT_TRUE(boxes_.isEmpty());
    qputenv("TMPDIR", savedTmp);
}

} // namespace
