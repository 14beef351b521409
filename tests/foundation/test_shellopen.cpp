// Tests of opening files and links on the desktop: the program table, the opener, the chooser.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include "foundation/filedialogs.h"
#include "foundation/fileutils.h"
#include "foundation/messagebox.h"
#include "foundation/shellopen.h"
#include "platform/programdir.h"
#include "shelljobs.h"
#include "support/testsupport.h"

using namespace testsupport;

namespace {

// The probe program writes its arguments to a file after a short pause.
struct ShellOpen : ::testing::Test {
    // The out field below is initialised from dir, so dir must stay declared before it.
    TempFolder dir;
    QString out = dir.file("args.txt");
    QString probe = HelperProgram(QStringLiteral("procprobe"));
    // Take() is compared with the targets of the calls just made and is called again after each
    // step, so every check sees only its own targets.
    OpenedTargets opened;
    QStringList messages;

    void SetUp() override
    {
        // The probe is a child process and inherits these variables, so they must be set before a
        // test starts it. The 200 ms pause lets a test look while the probe is running but has not
        // yet written anything.
        qputenv("PROBE_OUT", QFile::encodeName(out));
        qputenv("PROBE_SLEEP", "200");
        // Keeps the text and answers at once with a default answer, so a test never stops at a box
        // that nobody closes.
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            messages << r.text;
            return TMessageBoxAnswer {};
        });
        InitShellOpen();
    }
    void TearDown() override
    {
        // The chooser test's hook refers to local variables of the test body, which are gone by
        // now, so it is dropped before the rest is shut down.
        SetFileDialogHook({});
        FinalizeShellOpen();
    }
    QString Table() const { return ProgramFile("PLUGINS/OpenFileEx.txt"); }
    // Takes raw bytes, so a test fixes the line ends and the encoding of the program path itself.
    void WriteTable(const QByteArray& text) { WriteFile(Table(), text); }
    // The probe's output, waiting for it up to three seconds.
    QByteArray ProbeOutput()
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 3000) {
            const QByteArray bytes = ReadFile(out);
            // The first line holds the number of arguments and each argument follows on its own
            // line, so complete output has more line ends than that number. "1\n" has one line
            // end, which is not more than 1, and the wait goes on; "1\n[a]\n" has two and is
            // returned. An empty file fails at endsWith, so the count is not read from it.
            if (bytes.endsWith('\n') && bytes.count('\n') > bytes.left(bytes.indexOf('\n')).toInt())
                return bytes;
            QThread::msleep(20);
        }
        // After the time-out the caller gets whatever is there, so the failed comparison shows how
        // far the probe came.
        return ReadFile(out);
    }
    void RightCtrl(bool down)
    {
        // Qt reports both Ctrl keys as Qt::Key_Control, so only the native codes in the event can
        // tell the right one from the left. The widget serves merely as a receiver; sendEvent
        // delivers the event before it returns.
        QWidget w;
        QKeyEvent e(down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier, 0x69, 0xFFE4, 0);
        QApplication::sendEvent(&w, &e);
        // The application's modifier state follows the window system's events:
        // release the key there too, so no later test finds Ctrl held.
        if (!down) {
            // Asking for the window id creates the native window; without it windowHandle() would
            // be null in the next line.
            w.winId();
            QTest::keyRelease(w.windowHandle(), Qt::Key_Control, Qt::NoModifier);
        }
    }
};

} // namespace

TEST_F(ShellOpen, TableProgramGetsTheFileAsItsOneArgument)
{
    // The ending is looked up without regard to case and the first match wins: ".PDF=" serves the
    // file "….pdf", and the later ".pdf=/bin/false" is not reached.
    WriteTable(QByteArray(".doc=/bin/false\r\n.PDF=") + QFile::encodeName(probe) + "\r\n.pdf=/bin/false\r\n");
    // The name holds quotes and a space of its own. Only the outer pair added in the call below
    // may be removed, and the rest must arrive as one argument.
    const QString file = WriteFile(dir.file("Liste \"x\".pdf"), "%PDF");
    ASSERT_TRUE(ShellOpenFile("open", '"' + file + '"', false));
    // The call must not wait for the program: the probe writes only after its 200 ms pause, so the
    // file cannot exist yet if the call returned at once.
    EXPECT_FALSE(QFile::exists(out)) << "started before the call returned";
    EXPECT_EQ(ProbeOutput(), "1\n[" + QFile::encodeName(file) + "]\n");
    EXPECT_TRUE(opened.Take().isEmpty());
}

TEST_F(ShellOpen, LinksGoToTheOpenerOnAPoolThreadWithoutTheTable)
{
    WriteTable(".org=" + QFile::encodeName(probe) + "\r\n.pdf=" + QFile::encodeName(probe) + "\r\n");
    const struct {
        QString target;
        QString opened;
    } cases[] = {
        { "www.example.org", "http://www.example.org" },
        { "max@example.org", "mailto:max@example.org" },
        { "\"ftp.example.org\"", "ftp://ftp.example.org" },
        { "HTTPS://example.org/a.pdf", "HTTPS://example.org/a.pdf" },
        { "news:de.comp", "news:de.comp" },
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(ShellOpenFile("open", c.target, true)) << c.target.toStdString();
        EXPECT_EQ(opened.Take(), QStringList { c.opened }) << c.target.toStdString();
    }
    EXPECT_TRUE(opened.offMainThread);
    // These schemes are refused in either case of letters: the call returns false and the opener
    // gets nothing.
    for (const QString& closed : { "telnet:h", "gopher:x", "WAIS:y", "prospero:z" }) {
        EXPECT_FALSE(ShellOpenFile("open", closed, true)) << closed.toStdString();
        EXPECT_TRUE(opened.Take().isEmpty());
    }
    // Longer than the probe's 200 ms pause, so a probe started by mistake would have had time to
    // write its file.
    QThread::msleep(300);
    EXPECT_FALSE(QFile::exists(out));
}

TEST_F(ShellOpen, FilesWithoutTableEntryGoToTheOpener)
{
    // The folder name contains "@", so a path must not be taken for a mail address.
    const QString mail = WriteFile(dir.file("Mail@Work/a.pdf"), "%PDF");
    const QString bare = WriteFile(dir.file("LIESMICH"), "x");
    // Neither line names a program for these files: ".pdf" has no "=", and "=x" has an empty
    // ending, which must not match a file without an ending such as LIESMICH.
    WriteTable(".pdf\r\n=x\r\n");
    EXPECT_TRUE(ShellOpenFile("open", mail, false));
    // "explore" opens the folder that holds the file, so "Mail@Work" is expected below instead of
    // a second "a.pdf".
    EXPECT_TRUE(ShellOpenFile("explore", mail, false));
    EXPECT_TRUE(ShellOpenFile("open", bare, false));
    QStringList got = opened.Take();   // the jobs run side by side
    got.sort();
    QStringList want { mail, dir.file("Mail@Work"), bare };
    want.sort();
    EXPECT_EQ(got.join('\n').toStdString(), want.join('\n').toStdString());
}

TEST_F(ShellOpen, ProgramsAreNeverOpened)
{
    // Table entries for these endings must not get round the refusal, so the probe must not run
    // for them either.
    WriteTable(".exe=" + QFile::encodeName(probe) + "\r\n.sh=" + QFile::encodeName(probe) + "\r\n");
    const QString script = WriteFile(dir.file("tu.sh"), "#!/bin/sh\ntouch /tmp/never\n");
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
    // 60 letters and the 11 characters of "<b>.desktop" make 71, more than the message shows, and
    // the angle brackets must be escaped there.
    const QString longName = dir.file(QString(60, 'a') + "<b>.desktop");
    // Apart from the script, none of these files is created, so the name alone is enough for the
    // refusal, whatever the case of its letters.
    for (const QString& t : { QStringLiteral("setup.EXE"), script, dir.file("x.desktop"), QStringLiteral("a.Cmd"),
                              QStringLiteral("b.bat"), QStringLiteral("c.com"), longName })
        EXPECT_FALSE(ShellOpenFile("open", t, true)) << t.toStdString();
    ASSERT_EQ(messages.size(), 7);
    const QString tail = QStringLiteral("\"<br><B>ist ein Programm und wird nicht geöffnet.</B>");
    EXPECT_EQ(messages.first(), "\"..setup.EXE" + tail);
    // The message shows the last 50 characters of the name: 39 letters and the 11 of
    // "<b>.desktop". The name is cut before it is escaped, otherwise the longer "&lt;" and "&gt;"
    // would use up part of the 50.
    EXPECT_EQ(messages.last(), "\".." + QString(39, 'a') + "&lt;b&gt;.desktop" + tail);
    QThread::msleep(300);
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_TRUE(opened.Take().isEmpty());
}

TEST_F(ShellOpen, RightCtrlLetsTheUserChooseTheProgram)
{
    const QByteArray table = ".txt=/bin/cat\r\n.pdf=/bin/false\r\n.PDF=/bin/true\r\n";
    WriteTable(table);
    const QString file = WriteFile(dir.file("a.pdf"), "%PDF");
    QList<TFileDialogRequest> asked;
    QString answer;
    // The hook refers to answer, so setting that variable later changes what the chooser returns.
    // While it is empty, the chooser counts as cancelled.
    SetFileDialogHook([&](const TFileDialogRequest& r) {
        asked << r;
        return answer;
    });
    // Without the key: no chooser.
    EXPECT_TRUE(ShellOpenFile("open", file, true));
    // The call returns before its job is done; waiting here makes sure that a late question would
    // be noticed.
    WaitForShellJobs();
    EXPECT_TRUE(asked.isEmpty());

    RightCtrl(true);
    // Cancelling the chooser makes the call fail, starts nothing and leaves the table as it was,
    // byte for byte.
    EXPECT_FALSE(ShellOpenFile("open", file, true));
    ASSERT_EQ(asked.size(), 1);
    // The chooser starts at the program now in use. Both ".pdf" and ".PDF" fit the file, and the
    // first of them supplies the name and folder.
    EXPECT_EQ(asked.first().name, "/bin/false");
    EXPECT_EQ(asked.first().folder, "/bin");
    EXPECT_TRUE(asked.first().filters.startsWith("Ausführbare Dateien|"));
    EXPECT_EQ(ReadFile(Table()), table);

    // Now a program is chosen: it is started with the file and also becomes the table's entry for
    // this ending.
    answer = probe;
    EXPECT_TRUE(ShellOpenFile("open", file, true));
    EXPECT_EQ(ProbeOutput(), "1\n[" + QFile::encodeName(file) + "]\n");
    QStringList lines;
    LoadListWithRetry(lines, Table());
    // Only the first matching line gets the new program. Its place and spelling are kept, and the
    // later ".PDF" line stays untouched.
    EXPECT_EQ(lines, (QStringList { ".txt=/bin/cat", ".pdf=" + probe, ".PDF=/bin/true" }));

    // Not allowed, or the key released: no chooser.
    EXPECT_TRUE(ShellOpenFile("open", file, false));
    RightCtrl(false);
    EXPECT_TRUE(ShellOpenFile("open", file, true));
    // Still the two questions from above, the cancelled one and the answered one.
    EXPECT_EQ(asked.size(), 2);
    // The last two calls started the probe, which is now the table's program; their jobs should
    // end before the fixture is taken down.
    WaitForShellJobs();
}
