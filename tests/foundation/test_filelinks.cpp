// Tests of file links: document roots, links across roots, opening, clipboard, dropped folders.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <sys/stat.h>
#include <unistd.h>

#include "filetestenv.h"
#include "foundation/clipformats.h"
#include "foundation/filelinks.h"
#include "foundation/messagebox.h"
#include "platform/programdir.h"
#include "platform/seams.h"
#include "shelljobs.h"
#include "support/testsupport.h"

using namespace testsupport;

namespace {

// Two document roots F and G in a home of their own.
struct FileLinks : ::testing::Test {
    TempFolder home;
    HomeScope scope { home.path() };
    TempFolder f, g;
    // The trailing slash lets tests append relative names directly. F and G are built from f and
    // g, which therefore have to be declared first.
    QString F = f.path() + "/";
    QString G = g.path() + "/";
    QStringList messages;

    void SetUp() override
    {
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            messages << r.text;
            return TMessageBoxAnswer {};
        });
    }
    void TearDown() override { FinalizeShellOpen(); }
    // One root per line, the line number being the root's index; without root1 the second line is
    // empty. A test may call it again to change the roots midway, and later link calls then use
    // the new ones.
    void SetRoots(const QString& root0, const QString& root1 = QString())
    {
        WriteFile(TInternalRootClass::RootsFileName(), (root0 + "\r\n" + root1 + "\r\n").toUtf8());
    }
};

} // namespace

TEST_F(FileLinks, RootsMoveFromTheProgramFolderAndAreWrittenWhenChanged)
{
    const QString old = ProgramFile("_InternalRootsSetupFile.TXT");
    // The path is written without a closing slash, while the roots read from it are expected with
    // one.
    WriteFile(old, (f.path() + "\r\n").toUtf8());
    TInternalRootClass roots;
    EXPECT_EQ(roots.Root(0), F);
    EXPECT_EQ(roots.Root(1), "");
    // The old file goes once its content is in the new place.
    EXPECT_FALSE(QFile::exists(old));
    // The new file holds the root in its completed form, with the slash, and an empty line for the
    // unset second root.
    EXPECT_EQ(ReadFile(TInternalRootClass::RootsFileName()), (F + "\r\n\r\n").toUtf8());
    // Unchanged: not written again.
    const QString name = TInternalRootClass::RootsFileName();
    // Two days back, so a rewrite would show clearly even when times are compared in whole
    // seconds.
    const QDateTime past = QDateTime::currentDateTime().addDays(-2);
    {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The time can only be set on an open file; the block closes it before the roots are read
        // again.
        ASSERT_TRUE(file.setFileTime(past, QFileDevice::FileModificationTime));
    }
    TInternalRootClass again;
    EXPECT_EQ(again.Root(0), F);
    EXPECT_EQ(QFileInfo(name).lastModified().toSecsSinceEpoch(), past.toSecsSinceEpoch());
}

TEST_F(FileLinks, UnwritableNewFolderKeepsTheOldRootsFile)
{
    const QString old = ProgramFile("_InternalRootsSetupFile.TXT");
    WriteFile(old, (f.path() + "\r\n").toUtf8());
    // A file where the new folder belongs: neither root nor user can create it.
    const QString folder = QFileInfo(TInternalRootClass::RootsFileName()).absolutePath();
    WriteFile(folder, "kein Ordner");
    // Retries must not cost real time here.
    SetSleepHook([](int) {});
    TInternalRootClass roots;
    // The old file is the only copy of the roots while the new one cannot be written, so it has to
    // stay byte for byte and still supply the root.
    EXPECT_TRUE(QFile::exists(old));
    EXPECT_EQ(ReadFile(old), (f.path() + "\r\n").toUtf8());
    EXPECT_EQ(roots.Root(0), F);
}

TEST_F(FileLinks, LinksMadeOnOneRootResolveOnAnother)
{
    SetRoots(f.path());
    EXPECT_EQ(MakeFileLink(F + "a b/x.pdf", 3, 0), "file://[SERVER]a*b/x.pdf\r\n");
    EXPECT_EQ(MakeFileLink(F + "a b/x.pdf", 0, 0), "[SERVER]a b/x.pdf");
    // A path that already starts with a placeholder is kept as it is.
    EXPECT_EQ(MakeFileLink("[INTERN]y.pdf", 2, 0), "file://[INTERN]y.pdf");
    EXPECT_EQ(MakeFileLinks({ F + "a", F + "b c" }, 3), "file://[SERVER]a\r\nfile://[SERVER]b*c\r\n");

    // The same link now points below G, where the file does not exist yet, so the first attempt
    // gives an empty string.
    SetRoots(g.path());
    const QString link = "file://[SERVER]a*b/x.pdf\r\n";
    EXPECT_EQ(ResolveFileLink(link, true), "");
    const QString x = WriteFile(G + "a b/x.pdf", "x");
    EXPECT_EQ(ResolveFileLink(link, true), x);
    EXPECT_TRUE(FileLinkExists(link));
    const QString kunde = WriteFile(G + "Angebote/Kunde A/x.pdf", "x");
    // Backslashes count as separators. In the next line a leading double backslash stands for the
    // first root just as [SERVER] does.
    EXPECT_EQ(ResolveFileLink("file://[SERVER]Angebote\\Kunde*A\\x.pdf", true), kunde);
    EXPECT_EQ(ResolveFileLink("file://\\\\Angebote\\Kunde*A\\x.pdf", true), kunde);
    EXPECT_EQ(ResolveFileLink("FILE://" + kunde, true), kunde);
    EXPECT_EQ(ResolveFolderLink("file://[SERVER]Angebote\\"), G + "Angebote/");
    // Without the demand for an existing file a web address comes back unchanged; with it, in the
    // list below, the same address gives nothing.
    EXPECT_EQ(ResolveFileLink("www.example.org", false), "www.example.org");

    // When both temporary folders share a parent, the second entry below climbs from G to this
    // existing file. The empty result then comes from refusing the climb and not from a missing
    // file.
    WriteFile(F + "etc/passwd", "x");
    // A pipe exists but is no regular file, and opening one for reading can block until a writer
    // comes.
    ASSERT_EQ(::mkfifo(QFile::encodeName(G + "fifo").constData(), 0600), 0);
    // The last entry has a null character behind the name of an existing file: if the text were
    // cut there, the file would be found. [INTERN] fails because no second root is set.
    for (const QString& bad : { QString("[SERVER]../../etc/passwd"), QString("[SERVER]..\\") + f.path().section('/', -1) + "\\etc\\passwd",
                                QString("rel/x.pdf"), QString("[SERVER]fifo"), G + "fifo", QString("[SERVER]Angebote"),
                                QString("[INTERN]a*b/x.pdf"), QString("www.example.org"), QString("max@example.org"),
                                "[SERVER]" + QString(100000, 'a'), QString("[SERVER]a b/x.pdf") + QChar(0) })
        EXPECT_EQ(ResolveFileLink(bad, true), "") << bad.left(80).toStdString();
}

TEST_F(FileLinks, AddFileLinkKeepsOneEntryPerFile)
{
    SetRoots(f.path());
    QStringList list;
    AddFileLink(F + "a.pdf", list);
    // Differs from the first entry only in case, as does the placeholder in the next line, so
    // neither adds an entry.
    AddFileLink(F + "A.PDF", list);
    AddFileLink("[server]a.pdf", list);
    // A path below no root is kept absolute.
    AddFileLink("/elsewhere/b.pdf", list);
    EXPECT_EQ(list, (QStringList { "[SERVER]a.pdf", "/elsewhere/b.pdf" }));
    QStringList lines { "[SERVER]a.pdf", "\\\\b.pdf", "[INTERN]c" };
    // "\\b.pdf" is taken as lying below the first root. [INTERN] has no root here, so its line
    // stays untouched.
    ResolveRootsInList(lines, 3);
    EXPECT_EQ(lines, (QStringList { F + "a.pdf", F + "b.pdf", "[INTERN]c" }));
}

TEST_F(FileLinks, ExtractFindsTheExistingLinkedFiles)
{
    SetRoots(f.path());
    WriteFile(F + "Plan A.pdf", "x");
    const QString b = WriteFile(G + "b.PDF", "x");
    WriteFile(F + "c.txt", "x");
    const QString text = "Siehe file://[SERVER]Plan*A.pdf\r\nund FILE://" + b
        + " sowie file://[SERVER]fehlt.pdf, file://[SERVER]c.txt\nfile://";
    QStringList all;
    ExtractLinkedFiles(text, all);
    // The order is that of the text. Placeholders stay unresolved, with '*' turned back into a
    // blank, and b stays absolute because G is no root in this test.
    EXPECT_EQ(all, (QStringList { "[SERVER]Plan A.pdf", b, "[SERVER]c.txt" }));
    QStringList pdf;
    // The filter is a run of extensions compared without regard to case: "Plan A.pdf" and "b.PDF"
    // both match ".PDF", while "c.txt" drops out.
    ExtractLinkedFiles(text, pdf, ".PDF.DOC");
    EXPECT_EQ(pdf, (QStringList { "[SERVER]Plan A.pdf", b }));
}

TEST_F(FileLinks, OpenFileLinkOpensOrReportsTheMissingName)
{
    SetRoots(f.path());
    OpenedTargets opened;
    const QString x = WriteFile(F + "Plan A.pdf", "x");
    QDir().mkpath(F + "Ordner");
    OpenFileLink("file://[SERVER]Plan*A.pdf");
    OpenFileLink("file://[SERVER]Ordner\\");
    // A link of blanks opens nothing and reports nothing.
    OpenFileLink("  ");
    OpenFileLink("www.example.org");
    QStringList want { x, F + "Ordner/", "http://www.example.org" };
    // Sorted for the comparison, so the test does not depend on the order of opening.
    want.sort();
    EXPECT_EQ(opened.Take(), want);
    EXPECT_TRUE(messages.isEmpty());

    const QString name = QString(70, 'a') + "<b>" + QString(7, 'z') + ".pdf";   // 84 characters
    OpenFileLink("file://[SERVER]" + name);
    ASSERT_EQ(messages.size(), 1);
    // The last 50 characters of the name remain behind "..": 36 + 3 for "<b>" + 7 + 4 for ".pdf".
    // Shortening comes before escaping, otherwise "&lt;" and "&gt;" would use up part of the 50
    // and fewer letters would be left.
    EXPECT_EQ(messages.first(), "\".." + QString(36, 'a') + "&lt;b&gt;zzzzzzz.pdf\"<br><B>nicht vorhanden.</B>");
    EXPECT_TRUE(opened.Take().isEmpty());
}

TEST_F(FileLinks, FilesGoThroughTheClipboardAndBack)
{
    SetRoots(f.path());
    const QString a = WriteFile(G + "a.pdf", "x");
    const QString b = WriteFile(G + "b c.pdf", "x");
    CopyFilesToClipboard({ a, b });
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), a + "\r\n" + b);
    ASSERT_EQ(data->urls().size(), 2);
    EXPECT_EQ(data->urls().at(1).toLocalFile(), b);
    // File managers expect the action in the first line and then one encoded address per line, so
    // the blank in "b c.pdf" appears as %20.
    EXPECT_EQ(data->data("x-special/gnome-copied-files"),
              "copy\n" + QUrl::fromLocalFile(a).toEncoded() + "\n" + QUrl::fromLocalFile(b).toEncoded());
    QStringList list;
    EXPECT_TRUE(GetFilesFromClipboard(list));
    EXPECT_EQ(list, (QStringList { a, b }));

    // A file manager's text beside its list.
    auto* copied = new QMimeData;
    copied->setText("Hallo");
    copied->setData("x-special/gnome-copied-files", MakeShellIdListData(g.path(), { "a.pdf" }));
    QGuiApplication::clipboard()->setMimeData(copied);
    list.clear();
    EXPECT_TRUE(GetFilesFromClipboard(list));
    // The file comes from the list; the text "Hallo" beside it must not become an entry.
    EXPECT_EQ(list, QStringList { a });

    auto* text = new QMimeData;
    text->setText("Hallo");
    QGuiApplication::clipboard()->setMimeData(text);
    // Emptied so that the files of the call before cannot pass for a new result.
    list.clear();
    EXPECT_FALSE(GetFilesFromClipboard(list));
}

TEST_F(FileLinks, DroppedFoldersAreWalkedWithoutFollowingLinks)
{
    SetRoots(f.path());
    WriteFile(F + "d/one.pdf", "x");
    WriteFile(F + "d/sub/two.pdf", "x");
    // The link leads from d/sub back to d, so a walk that followed links would go round in
    // circles.
    ASSERT_EQ(::symlink(QFile::encodeName(F + "d").constData(), QFile::encodeName(F + "d/sub/loop").constData()), 0);
    QMimeData data;
    // Only the folder can supply files: the web address is not local, and /dev/null exists but is
    // a device.
    data.setUrls({ QUrl::fromLocalFile(F + "d"), QUrl("https://example.org/x"), QUrl::fromLocalFile("/dev/null") });
    QStringList list;
    EXPECT_EQ(GetFilesFromDataObject(list, &data), 0);
    // Files of a subfolder come before those of the folder itself.
    EXPECT_EQ(list, (QStringList { "[SERVER]d/sub/two.pdf", "[SERVER]d/one.pdf" }));
    QMimeData empty;
    // 1 means that the data holds no files; a null pointer is answered the same way.
    EXPECT_EQ(GetFilesFromDataObject(list, &empty), 1);
    EXPECT_EQ(GetFilesFromDataObject(list, nullptr), 1);
}
