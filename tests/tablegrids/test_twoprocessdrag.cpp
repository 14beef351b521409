// Drags between two programs on an X server of the test's own (Xvfb), the
// pointer moved by xdotool. Skipped where either program is missing.
#include <gtest/gtest.h>

#include <QDir>
#include <QPoint>
#include <QProcess>
#include <QStandardPaths>

#include "support/testsupport.h"
#include "support/xdisplay.h"

namespace {

// Limit in milliseconds for one xdotool run, its own sleeps included. The six moves in Drag sleep
// 0.6 s together, far below it.
constexpr int kWaitMs = 15000;

using testsupport::DisplayEnvironment;
using testsupport::Peer;
using testsupport::XServer;

// Source windows stand at (50, 100), targets at (400, 100), both 200 x 200.
const QPoint kSource(50, 100), kTarget(400, 100);

// The X server and the xdotool path are static and shared by the tests of the suite, while each
// test starts its own pair of programs and ends them when its pointers go out of scope.
class TwoProgramDrag : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // findExecutable returns an empty string when the program is not on the path, and SetUp
        // turns that into a skip.
        xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        server = new XServer;
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        // A skip raised in SetUp keeps the test body from running, so the bodies can use the
        // server without checking it again.
        if (!server || server->display.isEmpty() || xdotool.isEmpty())
            GTEST_SKIP() << "Xvfb and xdotool are needed for drags between two programs";
    }

    // Passes the mode and the window position as arguments, then any extra ones. Waiting for
    // "ready" ensures the window is up before the pointer goes there. A missing "ready" fails the
    // test but still returns the peer, so callers can dereference the result.
    std::unique_ptr<Peer> Start(const QString& mode, QPoint at, const QStringList& extra = {})
    {
        auto peer = std::make_unique<Peer>(server->display, QStringLiteral("dndpeer"),
                                           QStringList{mode, QString::number(at.x()), QString::number(at.y())} + extra);
        EXPECT_FALSE(peer->WaitFor(QStringLiteral("ready")).isEmpty())
            << mode.toStdString() << " did not show: " << peer->Lines().join(u'\n').toStdString();
        return peer;
    }

    // Runs xdotool with the commands; false when it fails or does not end.
    bool XDoTool(const QStringList& commands)
    {
        // This local process hides the static path of the same name, which is why the path is
        // written with its class below.
        QProcess xdotool;
        xdotool.setProcessEnvironment(DisplayEnvironment(server->display));
        xdotool.start(TwoProgramDrag::xdotool, commands);
        return xdotool.waitForFinished(kWaitMs) && xdotool.exitCode() == 0;
    }

    // Presses in the source window; once its drag runs, moves in steps to the
    // point and releases there after the target saw the drag come in.
    void Drag(Peer& source, Peer& target, QPoint to)
    {
        // (50, 100) + (100, 150) gives (150, 250), a point inside the 200 x 200 source window.
        const QPoint from = kSource + QPoint(100, 150);
        auto move = [](QPoint p) { return QStringList{"mousemove", QString::number(p.x()), QString::number(p.y())}; };
        // Move, pause and press go out in one xdotool run. A failed ASSERT leaves only Drag; the
        // calling test goes on to its own checks.
        ASSERT_TRUE(XDoTool(move(from) + QStringList{"sleep", "0.2", "mousedown", "1"}));
        ASSERT_FALSE(source.WaitFor(QStringLiteral("dragging")).isEmpty()) << "the drag did not start";
        QStringList steps;
        for (int step = 1; step <= 6; ++step)
            steps += move(from + (to - from) * step / 6) + QStringList{"sleep", "0.1"};
        EXPECT_TRUE(XDoTool(steps));
        EXPECT_FALSE(target.WaitFor(QStringLiteral("enter")).isEmpty()) << "the drag did not reach the target";
        // The release waits for "enter", and the one pixel further gives the target another motion
        // before the button goes up.
        EXPECT_TRUE(XDoTool(move(to + QPoint(1, 1)) + QStringList{"sleep", "0.2", "mouseup", "1"}));
    }

    static inline XServer* server = nullptr;
    static inline QString xdotool;
};

// Resolves to (500, 250), inside the target window.
const QPoint kOnTargetForm = kTarget + QPoint(100, 150);

} // namespace

TEST_F(TwoProgramDrag, RowOntoAFormCarriesItsRecord)
{
    auto target = Start(QStringLiteral("form"), kTarget);
    auto source = Start(QStringLiteral("row-accept"), kSource);
    Drag(*source, *target, kOnTargetForm);
    const QString record = source->WaitFor(QStringLiteral("record "));
    ASSERT_FALSE(record.isEmpty()) << source->Lines().join('\n').toStdString();
    // The form answers every drop with Qt::IgnoreAction; on X11 the source learns only the action
    // accepted while dragging over it (copy), never a move, so no row is ever taken away.
    const QString result = source->WaitFor(QStringLiteral("result "));
    EXPECT_TRUE(result == QLatin1String("result 0") || result == QLatin1String("result 1")) << result.toStdString();
    const QString data = target->WaitFor(QStringLiteral("data "));
    // mid(7) cuts off "record ", so the target must report the very record text the source
    // printed.
    EXPECT_EQ(data.toStdString(), QStringLiteral("data kind=3 own=0 record=%1 files=").arg(record.mid(7)).toStdString())
        << target->Lines().join('\n').toStdString();
}

TEST_F(TwoProgramDrag, RefusedOrUnansweredRowOnlyLeaves)
{
    // The peers are created inside the loop, so the windows of the first mode are gone before the
    // second mode uses the same places.
    for (const char* mode : {"row-refuse", "row-none"}) {
        SCOPED_TRACE(mode);
        auto target = Start(QStringLiteral("form"), kTarget);
        auto source = Start(QString::fromLatin1(mode), kSource);
        Drag(*source, *target, kOnTargetForm);
        EXPECT_EQ(source->WaitFor(QStringLiteral("result ")).toStdString(), "result 0");
        EXPECT_EQ(target->WaitFor(QStringLiteral("leave")).toStdString(), "leave");
        // An absence can only be checked for a limited time. The result and the leave have arrived
        // by now, so one second is waited for data that must not come.
        EXPECT_TRUE(target->WaitFor(QStringLiteral("data "), 1000).isEmpty()) << target->Lines().join('\n').toStdString();
    }
}

TEST_F(TwoProgramDrag, RowOntoAHandlerWindowIsTakenByNoEdit)
{
    auto target = Start(QStringLiteral("handler"), kTarget);
    auto source = Start(QStringLiteral("row-accept"), kSource);
    Drag(*source, *target, kTarget + QPoint(50, 22));   // over the edit
    EXPECT_EQ(source->WaitFor(QStringLiteral("result ")).toStdString(), "result 1");   // Qt::CopyAction
    EXPECT_EQ(target->WaitFor(QStringLiteral("dropped ")).toStdString(), "dropped edit=");
}

TEST_F(TwoProgramDrag, FilesAndWebLinks)
{
    // Declared before the peers and so destroyed after them: the files exist as long as the
    // programs run.
    testsupport::TempFolder dir;
    const QString a = testsupport::WriteFile(dir.file(QStringLiteral("a.pdf")), "A");
    const QString b = testsupport::WriteFile(dir.file(QStringLiteral("b c.pdf")), "B");
    {
        // The inner scope ends this pair before the next pair opens at the same positions.
        auto target = Start(QStringLiteral("form"), kTarget);
        auto source = Start(QStringLiteral("files"), kSource, {a, b});
        Drag(*source, *target, kOnTargetForm);
        EXPECT_EQ(target->WaitFor(QStringLiteral("data ")).toStdString(),
                  QStringLiteral("data kind=0 own=0 record= files=%1|%2").arg(a, b).toStdString())
            << target->Lines().join('\n').toStdString();
        EXPECT_FALSE(source->WaitFor(QStringLiteral("result ")).isEmpty());
    }
    auto target = Start(QStringLiteral("dropper"), kTarget);
    auto source = Start(QStringLiteral("link"), kSource);
    Drag(*source, *target, kTarget + QPoint(50, 22));
    // Unlike the handler window above, whose edit stays empty, the dropper's edit must end up with
    // the link's text.
    EXPECT_EQ(target->WaitFor(QStringLiteral("dropped ")).toStdString(), "dropped edit=Schraube M8")
        << target->Lines().join('\n').toStdString();
}
