// Tests of starting the real program: first paint, layouts written, remote schema, failed and empty starts.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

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

// The rows the probe's "painted" line names (the lists the grid drew); -1 without that line.
int PaintedRows(const QString& out)
{
    const QRegularExpressionMatch m =
        QRegularExpression("^painted (\\d+)$", QRegularExpression::MultilineOption).match(out);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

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
    // the lists the grid drew: as many as fit it, of 40
    EXPECT_GT(PaintedRows(r.out), 0) << r.out.toStdString();
    EXPECT_LE(PaintedRows(r.out), 40) << r.out.toStdString();
    EXPECT_EQ(UserModeReadInteger("TFExternalPartlistController.PL.Width", 0, ProgramFolder()), 200);
    EXPECT_TRUE(QFile::exists(LayoutFile()));
    // the server, print, spreadsheet, sound and network libraries wait for their first use
    ASSERT_TRUE(r.err.contains("libQt6Widgets")) << "the loader's names are missing";
    for (const char* later : {"libpq.so", "libcups.so", "libgsf-1.so", "libasound.so", "libQt6Network.so"})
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
    EXPECT_GT(PaintedRows(r.out), 0) << r.out.toStdString();
    EXPECT_TRUE(QFile::exists(LayoutFile()));
}

// A start that fails is told and is no start: no "painted", exit code 1, no layout written.
// "install" in lower case is a data folder that is not there; so is a path that does not exist.
TEST(Start, FailedStartReportsPaintsNothingAndEndsWithAnError)
{
    TempFolder dir;
    for (const QString& folder : {QStringLiteral("install"), QStringLiteral("/nonexistent"), dir.file("leer")}) {
        SCOPED_TRACE(folder.toStdString());
        const ProbeRun r = RunProbe({folder, "1"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(PaintedRows(r.out), -1) << r.out.toStdString();
        const QString told = r.out.split('\n').first();
        EXPECT_FALSE(told.isEmpty()) << "the error is not told";
        EXPECT_FALSE(told.contains(QRegularExpression("&\\w+;|<\\w+"))) << "not plain text: " << told.toStdString();
        EXPECT_TRUE(r.out.contains(QRegularExpression("^peak \\d+ kB$", QRegularExpression::MultilineOption)))
            << r.out.toStdString();
        EXPECT_FALSE(QFile::exists(LayoutFile()));
    }
}

// A start on an empty list table is a start: it paints no list rows and ends well.
TEST(Start, EmptyListTablePaintsNoRows)
{
    TempFolder dir;
    const QString folder = dir.file("demo");
    QProcess demo;
    demo.start(QStringLiteral(TEST_BINARY_DIR) + "/tools/demodata", {folder, "--articles", "30", "--partlists", "0"});
    ASSERT_TRUE(demo.waitForFinished(120000));
    ASSERT_EQ(demo.exitCode(), 0) << demo.readAllStandardError().toStdString();
    const ProbeRun r = RunProbe({folder, "1"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(PaintedRows(r.out), 0) << r.out.toStdString();
}
