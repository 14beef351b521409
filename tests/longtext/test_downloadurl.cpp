// Tests of downloading a picture over HTTP: temporary files, failures, progress, bad addresses.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#include "foundation/fileutils.h"
#include "foundation/messagebox.h"
#include "httpstubkit.h"
#include "longtext/pictures/downloadurl.h"
#include "longtext/pictures/webhttp.h"

using namespace httpstubkit;

namespace {

struct Recorder : TOnHTTPDownload {
    QStringList texts;
    void ShowStatus(const QString& text) override { texts << text; }
};

const char* kRoutes =
    "/bild.png type=image/png size=20000\n"
    "/fehlt status=404 body=weg\n"
    "/kurz type=image/png length=1000 size=1000 close=600\n"
    "/still silence\n";

class DownloadURL : public ::testing::Test {
protected:
    ShortLimits limits_;
    Stub stub_{kRoutes};
};

TEST_F(DownloadURL, PictureLandsInAPrivateTempFileWithoutExtension)
{
    ASSERT_NE(stub_.port(), 0);
    Recorder rec;
    QString name = "alt";
    DownloadURLToTempFile(stub_.url("/bild.png"), &rec, name);
    ASSERT_FALSE(name.isEmpty());
    const QFileInfo info(name);
    EXPECT_EQ(info.size(), 20000);
    EXPECT_FALSE(info.fileName().contains('.'));
    EXPECT_EQ(info.absolutePath() + "/", QFileInfo(GetProgramTempFolder()).absoluteFilePath());
    EXPECT_TRUE(info.absolutePath().contains("KVTempDir"));
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(testsupport::ReadFile(name).left(4), QByteArray("\x89PNG"));
    ASSERT_FALSE(rec.texts.isEmpty());
    EXPECT_EQ(rec.texts.last(), "");
    EXPECT_FALSE(rec.texts.contains("Download beendet"));
    QFile::remove(name);
    // the request ran in the network module, which the program opens for its first download
    EXPECT_TRUE(testsupport::ReadFile("/proc/self/maps").contains("/libpartlist_web.so"));
}

TEST_F(DownloadURL, FailuresGiveNoFileAndTheReceiverNeverSeesTheOutcome)
{
    struct Case {
        const char* path;
        const char* outcome;
    } cases[] = {{"/fehlt", "HTTP Fehler"}, {"/kurz", "Verbindung verloren"}, {"/still", "URL nicht gefunden"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Recorder rec;
        QString name = "alt";
        DownloadURLToTempFile(stub_.url(c.path), &rec, name);
        EXPECT_TRUE(name.isEmpty());
        ASSERT_FALSE(rec.texts.isEmpty());
        EXPECT_EQ(rec.texts.last(), "");
        EXPECT_FALSE(rec.texts.contains(c.outcome));

        // The holder itself ends with the outcome's text.
        TFHTMLRequestImages form;
        form.HTTP->URL = stub_.url(c.path);
        ASSERT_TRUE(form.HTTP->Execute());
        ASSERT_TRUE(WaitFor([&] { return form.Done; }));
        EXPECT_EQ(form.StatusText, c.outcome);
        EXPECT_TRUE(form.FileName.isEmpty());
    }
}

TEST_F(DownloadURL, HolderSaysDownloadBeendetAndProgressShowsTypeAndPercent)
{
    TFHTMLRequestImages form;
    QStringList seen;
    auto progress = form.HTTP->OnProgress;
    form.HTTP->OnProgress = [&](TWebCustomHTTP* s, const QString& t, qint64 a, qint64 b, qint64 c, qint64 d,
                                quint8 p, float r, const QByteArray* st) {
        progress(s, t, a, b, c, d, p, r, st);
        seen << form.StatusText;
    };
    form.HTTP->URL = stub_.url("/bild.png");
    ASSERT_TRUE(form.HTTP->Execute());
    ASSERT_TRUE(WaitFor([&] { return form.Done; }));
    EXPECT_EQ(form.StatusText, "Download beendet");
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.last(), "image/png 100%");
    EXPECT_EQ(QFileInfo(form.FileName).size(), 20000);
    QFile::remove(form.FileName);
    // The holder asks as the picture loader.
    const QByteArray request = stub_.requests().last();
    EXPECT_TRUE(request.contains("User-Agent: Mein bester Freund Kasimo\r\n")) << request.constData();
    EXPECT_TRUE(request.contains("Accept: */*\r\n"));
}

TEST_F(DownloadURL, WithoutReceiverAndTwiceGivesTwoFiles)
{
    QString a, b;
    DownloadURLToTempFile(stub_.url("/bild.png"), nullptr, a);
    DownloadURLToTempFile(stub_.url("/bild.png"), nullptr, b);
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    EXPECT_NE(a, b);
    EXPECT_EQ(QFileInfo(a).size(), 20000);
    EXPECT_EQ(QFileInfo(b).size(), 20000);
    QFile::remove(a);
    QFile::remove(b);
}

TEST_F(DownloadURL, OtherSchemesAndBrokenAddressesFetchNothing)
{
    const QString cases[] = {"file:///etc/passwd", "ftp://127.0.0.1:" + QString::number(stub_.port()) + "/bild.png",
                             "", "http://", QString("http://127.0.0.1:%1/a\r\nX: y").arg(stub_.port()),
                             "http://127.0.0.1:" + QString::number(stub_.port()) + "/" + QString(100000, 'a'),
                             QString("http://127.0.0.1:%1/a").arg(stub_.port()) + QChar(0) + "b"};
    for (const QString& url : cases) {
        SCOPED_TRACE(url.left(60).toStdString());
        QString name = "alt";
        DownloadURLToTempFile(url, nullptr, name);
        EXPECT_TRUE(name.isEmpty());
    }
    EXPECT_TRUE(stub_.requests().isEmpty());
}

TEST_F(DownloadURL, UnwritableTempFolderEndsTheWaitWithNoFile)
{
    // A temp "folder" that is a plain file: nothing can be made in it, not even by root.
    testsupport::TempFolder root;
    const QString locked = testsupport::WriteFile(root.path() + "/zu", "kein Ordner");
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(locked));
    QString name = "alt";
    DownloadURLToTempFile(stub_.url("/bild.png"), nullptr, name);
    if (oldTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTmp);
    EXPECT_TRUE(name.isEmpty());
    EXPECT_EQ(stub_.countRequests("GET /bild.png"), 1);
}

} // namespace

// Two picture downloads with the modules looked up in `folder`; tells what came on
// stderr and ends the process.
[[noreturn]] static void DownloadTwiceAndTell(const QString& folder)
{
    qputenv("TRAMVIK_MODULE_DIR", folder.toLocal8Bit());
    QStringList boxes;
    SetMessageBoxHook([&](const TMessageBoxRequest& r) {
        boxes << r.text;
        return TMessageBoxAnswer{};
    });
    QString first = "alt", second = "alt";
    DownloadURLToTempFile("http://127.0.0.1:9/a.png", nullptr, first);
    DownloadURLToTempFile("http://127.0.0.1:9/b.png", nullptr, second);
    std::fprintf(stderr, "boxes %d, files [%s][%s]: %s\n", int(boxes.size()), qPrintable(first), qPrintable(second),
                 qPrintable(boxes.value(0)));
    std::_Exit(0);
}

// Without its network module a picture download does not start: the user is told once, in
// German, why; each picture stands as not fetched. A process of its own, so that the module
// is looked up afresh.
TEST(DownloadURLModule, MissingModuleIsToldOnceAndFetchesNothing)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testsupport::TempFolder empty;
    EXPECT_EXIT(DownloadTwiceAndTell(empty.path()), ::testing::ExitedWithCode(0),
                "boxes 1, files \\[\\]\\[\\]: .*Internet-Adressen lassen sich nicht laden.*libpartlist_web\\.so.* fehlt");
}
