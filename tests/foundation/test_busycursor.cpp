// Tests of the busy cursor: no nesting, a missing picture, other threads, resets after errors.
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QThread>

#include "foundation/busycursor.h"
#include "foundation/fileutils.h"
#include "foundation/folders.h"
#include "support/testsupport.h"
#include "foundation/glyphs.h"

namespace {
// Measures the override stack by emptying it, since Qt offers no call for its depth, and then
// rebuilds it, so a test can call this between two checks without changing what it measures.
int OverrideDepth()
{
    int depth = 0;
    QList<QCursor> taken;
    while (QGuiApplication::overrideCursor()) {
        taken << *QGuiApplication::overrideCursor();
        QGuiApplication::restoreOverrideCursor();
        ++depth;
    }
    // The cursors were taken from the top down, so they go back in reverse: taken as C, B, A, they
    // are set as A, B, C, and C is on top again.
    for (auto it = taken.crbegin(); it != taken.crend(); ++it)
        QGuiApplication::setOverrideCursor(*it);
    return depth;
}

struct BusyCursor : ::testing::Test {
    // The cursor state belongs to the whole process, so it is cleared after each test, also when a
    // check failed halfway.
    void TearDown() override { FinalizeBusyCursor(); }
};
}

TEST_F(BusyCursor, CallsDoNotNest)
{
    // Two calls leave one override cursor, so the single reset below is enough to get back to the
    // default.
    ShowBusyCursor();
    ShowBusyCursor();
    EXPECT_EQ(OverrideDepth(), 1);
    EXPECT_EQ(CurrentScreenCursor(), crAjax03);
    ResetScreenCursor();
    EXPECT_EQ(OverrideDepth(), 0);
    EXPECT_EQ(CurrentScreenCursor(), crDefault);

    SetAjaxCursor01();
    EXPECT_EQ(CurrentScreenCursor(), -4997);
    // A different busy cursor replaces the one shown instead of going on top of it: the number
    // changes from -4997 to -4995 and the depth stays 1.
    ShowBusyCursor();
    EXPECT_EQ(OverrideDepth(), 1);
    EXPECT_EQ(CurrentScreenCursor(), -4995);
    SetAjaxCursor04();
    EXPECT_EQ(CurrentScreenCursor(), -4994);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BitmapCursor);
    ResetScreenCursor();
    // A reset with no busy cursor showing must do nothing.
    ResetScreenCursor();
    EXPECT_EQ(OverrideDepth(), 0);
}

TEST_F(BusyCursor, AMissingPictureLeavesTheDefaultCursor)
{
    FinalizeBusyCursor();
    // The real picture is kept because the registration below replaces it under the same name, and
    // the last line of the test puts it back for later tests.
    const QImage kept = LoadGlyph(QStringLiteral("crCursor_ajax03"));
    RegisterGlyph(QStringLiteral("crCursor_ajax03"), [] { return QImage(); });
    ShowBusyCursor();
    // An override cursor is still set here, otherwise the pointer would be null; just its shape
    // falls back to the arrow.
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    SetAjaxCursor01();
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BitmapCursor);
    RegisterGlyph(QStringLiteral("crCursor_ajax03"), [kept] { return kept; });
}

TEST_F(BusyCursor, OtherThreadsChangeNothing)
{
    QThread* worker = QThread::create([] { ShowBusyCursor(); });
    worker->start();
    // The call must have ended before the depth is read, and a QThread must not be deleted while
    // it still runs.
    worker->wait();
    delete worker;
    EXPECT_EQ(OverrideDepth(), 0);
    EXPECT_EQ(CurrentScreenCursor(), crDefault);
}

TEST_F(BusyCursor, CopyWithCursorResetsAlsoAfterAnError)
{
    testsupport::TempFolder dir;
    EXPECT_THROW(CopyFileWithCursor(dir.file("fehlt.txt"), dir.file("ziel/kopie.txt")), EFileError);
    EXPECT_EQ(OverrideDepth(), 0);
    testsupport::WriteFile(dir.file("da.txt"), "Inhalt");
    // The test never makes the folder "ziel" itself, so the copy has to create it.
    CopyFileWithCursor(dir.file("da.txt"), dir.file("ziel/kopie.txt"));
    EXPECT_EQ(testsupport::ReadFile(dir.file("ziel/kopie.txt")), "Inhalt");
    EXPECT_EQ(OverrideDepth(), 0);
}
