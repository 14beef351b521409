// Tests of starting the output programs once and ending only our own, zombies included.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <csignal>

#include "documents/spooler/outputprograms.h"
#include "platform/programdir.h"
#include "platform/seams.h"
#include "support/testsupport.h"

namespace {

// Puts the probe program into a folder under a name and keeps it asleep while running.
QString InstallProbe(const QString& folder, const QString& name)
{
    const QString target = QDir(folder).filePath(name);
    QFile::remove(target);
    EXPECT_TRUE(QFile::copy(testsupport::HelperProgram("procprobe"), target));
    QFile::setPermissions(target, QFile::permissions(target) | QFile::ExeOwner);
    return target;
}

int CountRunning(const QString& path)
{
    const QString canon = QFileInfo(path).canonicalFilePath();
    int n = 0;
    for (const QString& p : ListProcessPaths())
        n += p == canon;
    return n;
}

bool WaitFor(const std::function<bool()>& done, int ms = 5000)
{
    for (int waited = 0; waited < ms; waited += 20) {
        if (done())
            return true;
        QThread::msleep(20);
    }
    return done();
}

struct ProbeEnv {
    ProbeEnv()
    {
        qputenv("PROBE_SLEEP", "30000");
        SetSleepHook([](int) { QThread::msleep(50); });
    }
    ~ProbeEnv()
    {
        qunsetenv("PROBE_SLEEP");
        qunsetenv("PROBE_IGNORE_TERM");
        SetSleepHook({});
    }
};

} // namespace

TEST(OutputPrograms, StartedOnceAndOnlyOursAreClosed)
{
    ProbeEnv env;
    const QString print = InstallProbe(ProgramDir(), "WQP2.EXE");
    EXPECT_EQ(FindOutputProgram("wqp2.exe"), print);
    EXPECT_TRUE(FindOutputProgram("WQE2.EXE").isEmpty());
    StartOutputProgram(FaxOutputProgram());   // missing: nothing happens

    StartOutputProgram(PrintOutputProgram());
    ASSERT_TRUE(WaitFor([&] { return IsProgramRunning(print); }));
    StartOutputProgram(PrintOutputProgram());
    QThread::msleep(200);
    EXPECT_EQ(CountRunning(print), 1);

    // a same-named program of another folder is not ours
    testsupport::TempFolder other;
    const QString foreign = InstallProbe(other.path(), "WQP2.EXE");
    QProcess stranger;
    stranger.start(foreign, {});
    ASSERT_TRUE(stranger.waitForStarted());

    // the mail program ignores SIGTERM and is ended by SIGKILL
    qputenv("PROBE_IGNORE_TERM", "1");
    const QString mail = InstallProbe(ProgramDir(), "WQM2.EXE");
    StartOutputProgram(MailOutputProgram());
    ASSERT_TRUE(WaitFor([&] { return IsProgramRunning(mail); }));

    CloseOutputPrograms();
    EXPECT_TRUE(WaitFor([&] { return !IsProgramRunning(print) && !IsProgramRunning(mail); }));
    EXPECT_EQ(stranger.state(), QProcess::Running);
    stranger.kill();
    stranger.waitForFinished();
}

TEST(OutputPrograms, TerminateCountsAZombieAsEnded)
{
    QProcess child;
    qputenv("PROBE_SLEEP", "30000");
    child.start(testsupport::HelperProgram("procprobe"), {});
    qunsetenv("PROBE_SLEEP");
    ASSERT_TRUE(child.waitForStarted());
    // the child is not reaped while we wait: it stays a zombie
    EXPECT_TRUE(TerminateProcessAndWait(child.processId(), 5000));
    child.waitForFinished();
    EXPECT_FALSE(TerminateProcessAndWait(0));
}
