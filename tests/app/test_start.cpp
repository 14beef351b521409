// Tests of starting the real program: first paint, layouts written, remote schema, failed start.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "foundation/usermode.h"
#include "support/testdatabase.h"
#include "programrun.h"
#include "support/testsupport.h"

using namespace testsupport;

namespace {

struct ProbeRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// The real program with the paint probe: it prints "painted" once its window stands, then closes.
ProbeRun RunProbe(const QStringList& args, QProcessEnvironment env = ProbeEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TEST_BINARY_DIR) + "/app/partlist", args);
    ProbeRun r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "the program did not end";
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

QString LayoutFile() { return ProgramFolder() + "/PLUGINS/PS.COL"; }

} // namespace

TEST(Start, DemoFolderPaintsAndClosesWritingItsLayouts)
{
    TempFolder dir;
    const QString folder = dir.file("demo");
    QProcess demo;
    demo.start(QStringLiteral(TEST_BINARY_DIR) + "/tools/demodata", {folder, "--articles", "300", "--partlists", "40"});
    ASSERT_TRUE(demo.waitForFinished(120000));
    ASSERT_EQ(demo.exitCode(), 0);
    // the loader names every library it opens
    QProcessEnvironment env = ProbeEnvironment();
    env.insert("LD_DEBUG", "files");
    const ProbeRun r = RunProbe({folder, "1"}, env);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "painted\n");
    EXPECT_EQ(UserModeReadInteger("TFExternalPartlistController.PL.Width", 0, ProgramFolder()), 200);
    EXPECT_TRUE(QFile::exists(LayoutFile()));
    // the server, print, spreadsheet and sound libraries wait for their first use
    ASSERT_TRUE(r.err.contains("libQt6Widgets")) << "the loader's names are missing";
    for (const char* later : {"libpq.so", "libcups.so", "libgsf-1.so", "libasound.so"})
        EXPECT_FALSE(r.err.contains(QLatin1String(later))) << later << " is loaded to start";
}

// The same on a schema of the PostgreSQL server: no second argument is the remote server.
TEST(Start, RemoteSchemaWithoutServerArgument)
{
    TestDatabase remote(DbBackend::PostgreSQL);
    ASSERT_TRUE(remote.error().isEmpty()) << remote.error().toStdString();
    QProcess demo;
    demo.start(QStringLiteral(TEST_BINARY_DIR) + "/tools/demodata",
               {remote.folder(), "--remote", "--articles", "300", "--partlists", "40"});
    ASSERT_TRUE(demo.waitForFinished(120000));
    ASSERT_EQ(demo.exitCode(), 0) << demo.readAllStandardError().toStdString();
    const ProbeRun r = RunProbe({remote.folder()});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "painted\n");
    EXPECT_TRUE(QFile::exists(LayoutFile()));
}

// "install" in lower case is a data folder that is not there: reported, painted, no layout written.
TEST(Start, FailedStartReportsAndWritesNoLayout)
{
    const ProbeRun r = RunProbe({"install", "1"});
    EXPECT_EQ(r.exitCode, 0);
    const QStringList lines = r.out.split('\n');
    ASSERT_GE(lines.size(), 2) << r.out.toStdString();
    EXPECT_TRUE(lines.contains("painted")) << r.out.toStdString();
    EXPECT_FALSE(lines.first().isEmpty());
    EXPECT_FALSE(QFile::exists(LayoutFile()));
}
