// Tests of running a suite module over the pipe: arguments, keeping alive, answers, time-outs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

#include "uikit/suitepipe.h"
#include "platform/seams.h"
#include "uikit/formbase.h"
#include "uikit/formlook.h"
#include "pipetestenv.h"

using pipetest::PipeEnv;
using pipetest::WaitUntil;

namespace {

// A main form, and ticks running four times faster than real time (a module
// that starts within 2.5 s of real time is in time under load).
class SuiteLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        main_.resize(300, 200);
        main_.show();
        // The exchange passes the handle and monitor of the main form to the module, so a form
        // must be shown and registered before any exchange starts.
        SetApplicationMainForm(&main_);
        clock_.start();
        // At four ticks per real millisecond, a limit of 10000 ticks passes in 2.5 s.
        SetTickHook([this] { return clock_.elapsed() * kSpeed; });
    }
    void TearDown() override
    {
        // Removes the hook first: it refers to the clock of this fixture or, in one test, to local
        // variables that no longer exist.
        SetTickHook({});
        SetSuiteLinkEnabled(false);
        SetApplicationMainForm(nullptr);
    }
    QString DataText() const { return "C:\\Daten\\Firma 1"; }
    QWidget main_;
    QElapsedTimer clock_;
    static constexpr int kSpeed = 4;
};

QStringList Lines(const QString& file)
{
    // Empty parts are skipped, so the line end that closes the file does not count as a further
    // line.
    return QString::fromUtf8(testsupport::ReadFile(file)).split('\n', Qt::SkipEmptyParts);
}

} // namespace

TEST_F(SuiteLinkTest, WithoutLinkProgramGetsArgumentsAndTimesOut)
{
    PipeEnv env;
    const QString program = testsupport::ProgramFolder() + "/PIPETEST";
    ASSERT_TRUE(QFile::copy(testsupport::HelperProgram("procprobe"), program));
    qputenv("PROBE_OUT", env.File("probe").toLocal8Bit());
    QLineEdit edit;
    edit.show();
    // This key waits in the queue when the exchange starts. Input that arrives while a module runs
    // must be thrown away and not typed into the edit afterwards.
    QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    bool runningSeen = false;
    // The constructor below blocks until the exchange is over, so the running flag can only be
    // observed from within, at each tick query. The speed must be the same as in the fixture.
    SetTickHook([&] {
        runningSeen = runningSeen || ExternalModuleRunning();
        return clock_.elapsed() * kSpeed;
    });
    QStringList list{"eins"};
    QElapsedTimer timer;
    timer.start();
    TExPipeExChange exchange(nullptr, 2, &list, DataText(), program);
    // The probe never answers, so the exchange runs into its limit of 10000 ticks. The list must
    // then be unchanged, although the program did start.
    EXPECT_GE(timer.elapsed() * kSpeed, 10000);
    EXPECT_TRUE(exchange.Started());
    EXPECT_FALSE(exchange.Changed());
    EXPECT_EQ(list, QStringList{"eins"});
    EXPECT_TRUE(runningSeen);
    EXPECT_FALSE(ExternalModuleRunning());
    // Handles whatever is still queued, so a key that was merely delayed would show up in the edit
    // now.
    QCoreApplication::processEvents();
    EXPECT_TRUE(edit.text().isEmpty());
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(env.File("probe")); }));
    const QStringList args = Lines(env.File("probe"));
    // The probe writes the number of arguments and then each one in brackets: window handle,
    // module number, data folder and monitor index.
    EXPECT_EQ(args, (QStringList{"4", QString("[%1]").arg(main_.winId()), "[2]", "[C:\\Daten\\Firma 1]",
                                 QString("[%1]").arg(GetFormMonitorIndex(&main_))}));
    // With the link switched off there is no connection, and sending reports failure.
    EXPECT_EQ(SuiteConnection(), nullptr);
    EXPECT_FALSE(SuiteSend(6066, 0, 0, 0, 1, "x", 0));
}

TEST_F(SuiteLinkTest, MissingProgramEndsAtOnce)
{
    QStringList list{"eins"};
    // A program that cannot be started must end the exchange without waiting, and the running flag
    // must be cleared on this path too.
    TPipeExChange exchange(nullptr, 1, &list, DataText(), testsupport::ProgramFolder() + "/fehlt");
    EXPECT_FALSE(exchange.Started());
    EXPECT_FALSE(exchange.Changed());
    EXPECT_FALSE(ExternalModuleRunning());
}

TEST_F(SuiteLinkTest, ModuleAsksKeepsAliveAndAnswers)
{
    // The first round uses TPipeExChange, which writes the answer into the list. The second uses
    // TExPipeExChange, which reports the change but leaves the list as it was.
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        PipeEnv env;
        ASSERT_TRUE(env.StartPeer("hub"));
        SetSuiteLinkEnabled(true);
        qputenv("PIPEMODULE_LOG", env.File("module").toLocal8Bit());
        // The answer contains "<>", which also separates the fields of a message, and it must
        // still arrive as one text.
        qputenv("PIPEMODULE_RESULT", "neu<>wert");
        qputenv("PIPEMODULE_MODE", "answer");
        qputenv("PIPEMODULE_ID", "6067");
        // 4000 ms are 16000 ticks, well past the 10000 at which an exchange without any sign of
        // life ends.
        qputenv("PIPEMODULE_ANSWER_MS", "4000");   // only alive reports keep the exchange that long
        QStringList list{"a<>b", "zwei"};
        bool changed = false;
        if (variant == 0)
            changed = TPipeExChange(nullptr, 1, &list, DataText(), testsupport::HelperProgram("pipemodule")).Changed();
        else
            changed = TExPipeExChange(nullptr, 2, &list, DataText(), testsupport::HelperProgram("pipemodule")).Changed();
        EXPECT_TRUE(changed);
        EXPECT_EQ(list, variant == 0 ? QStringList{"neu<>wert"} : (QStringList{"a<>b", "zwei"}));
        const QStringList got = Lines(env.File("module"));
        const QString handle = QString::number(main_.winId());
        // Stops here if the module logged too little, as the next line reads the second entry.
        ASSERT_GE(got.size(), 2);
        // A "<>" inside an entry travels as the character 0x08, so it cannot be taken for a field
        // separator. Each entry ends with a line break, and the data folder arrives in capitals
        // with a backslash at its end. The literal is split after \x08 because "b" would otherwise
        // be read as another hex digit.
        EXPECT_EQ(got[1], "got 6066<>0<>0<>0<>a\x08" "b\\r\\nzwei\\r\\n<>C:\\DATEN\\FIRMA 1\\<>" + handle);
        ASSERT_NE(SuiteConnection(), nullptr);
        // The connection outlives the exchange, but its handler must be gone, since it would refer
        // to an exchange that no longer exists.
        EXPECT_FALSE(SuiteConnection()->OnSuiteMessage);
        SetSuiteLinkEnabled(false);
    }
}

TEST_F(SuiteLinkTest, AnswersNotForUsTimeOutAndFinishWithoutChange)
{
    struct Case {
        const char* mode;
        const char* id;
        bool timesOut;
    };
    // An answer that differs in handle, user or key is ignored, so the exchange goes on until its
    // limit. The last case is addressed correctly but carries another message number: it ends the
    // wait early and changes nothing.
    const Case cases[] = {
        {"other-handle", "6067", true},
        {"other-user", "6067", true},
        {"other-key", "6067", true},
        {"answer", "6070", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        PipeEnv env;
        ASSERT_TRUE(env.StartPeer("hub"));
        SetSuiteLinkEnabled(true);
        qputenv("PIPEMODULE_MODE", c.mode);
        qputenv("PIPEMODULE_ID", c.id);
        qputenv("PIPEMODULE_RESULT", "neu");
        // 300 ms are 1200 ticks, so a matching answer comes long before the limit.
        qputenv("PIPEMODULE_ANSWER_MS", "300");
        QStringList list{"alt"};
        QElapsedTimer timer;
        timer.start();
        TPipeExChange exchange(nullptr, 1, &list, DataText(), testsupport::HelperProgram("pipemodule"));
        EXPECT_FALSE(exchange.Changed());
        EXPECT_EQ(list, QStringList{"alt"});
        // Checks both directions: ignored answers must use up the full time, and the accepted one
        // must not.
        EXPECT_EQ(timer.elapsed() * kSpeed >= 10000, c.timesOut) << timer.elapsed();
        SetSuiteLinkEnabled(false);
    }
}

TEST(WaitForFlag, QuitEndsTheWaitAndIsPassedOn)
{
    bool flag = false;
    int quits = 0;
    struct QuitCounter : QObject {
        int* count;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Quit) {
                ++*count;
                // The event is swallowed here, so the count rises without the test program really
                // quitting.
                return true;
            }
            return false;
        }
    } counter;
    counter.count = &quits;
    int ticks = 0;
    // The flag is never set and 0 sets no time limit, so only the quit event can end this wait.
    WaitForFlag(flag, 0, {}, [&] {
        // Posts exactly once, in the third round; with ">=" further quit events could follow and
        // spoil the count below.
        if (++ticks == 3)
            QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
    });
    EXPECT_GE(ticks, 3);
    // Installed only after the wait, so it counts just the quit event that the wait passed on and
    // not the one that ended it.
    qApp->installEventFilter(&counter);
    QCoreApplication::processEvents();
    // The filter is a local object and must not stay registered beyond this test.
    qApp->removeEventFilter(&counter);
    EXPECT_EQ(quits, 1);
}

TEST(ExternalModuleScope, InnerRunLeavesOuterFlagSet)
{
    EXPECT_FALSE(ExternalModuleRunning());
    {
        TExternalModuleScope outer;
        {
            TExternalModuleScope inner;
            EXPECT_TRUE(ExternalModuleRunning());
        }
        // The end of the inner scope must not clear the flag while the outer module is still
        // running.
        EXPECT_TRUE(ExternalModuleRunning());
    }
    EXPECT_FALSE(ExternalModuleRunning());
}
