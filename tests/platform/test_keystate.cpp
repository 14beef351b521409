// The keyboard state each test starts with: no modifier held over from the test before.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <QWindow>

#include "platform/seams.h"
#include "support/waits.h"

// Types Ctrl+Shift+Return into a window, as tests of editor shortcuts do.
TEST(KeyState, ATestTypesAShortcut)
{
    QWindow window;
    window.resize(100, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, widgetkit::kStateWaitMs));
    QTest::keyClick(&window, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
}

// The program reads Ctrl and Shift as held (new tables without borders, pictures kept in
// proportion): the test after the one above must find none held.
TEST(KeyState, TheNextTestFindsNoKeyHeld)
{
    EXPECT_EQ(GetKeyboardShiftState(), 0);
}

// Both in order in one process, whatever shard or order runs this one.
TEST(KeyState, NoModifierCarriesIntoTheNextTest)
{
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    // the two together, also when this run is one shard of several
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    run.setProcessEnvironment(env);
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=KeyState.ATestTypesAShortcut:KeyState.TheNextTestFindsNoKeyHeld")});
    ASSERT_TRUE(run.waitForFinished(widgetkit::kStateWaitMs));
    const QByteArray out = run.readAll();
    EXPECT_EQ(run.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 2 tests.")) << out.toStdString();
}
