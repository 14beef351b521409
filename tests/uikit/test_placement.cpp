// Tests of storing and restoring form placement, and of the screen scale file.
#include <gtest/gtest.h>

#include <QTest>

#include "foundation/usermode.h"
#include "platform/programdir.h"
#include "support/testsupport.h"
#include "support/waits.h"
#include "uikit/formbase.h"
#include "uikit/formlook.h"
#include "uikit/placement.h"

namespace {
// The form has no parent, so the returned pointer is its sole owner. Its name matters: when a test
// passes no key of its own, the stored values are looked up under that name, as in "FSize.Width".
std::unique_ptr<TForm> PlainForm(const QString& name, QSize size)
{
    auto f = std::make_unique<TForm>(nullptr, name);
    f->SetSetupKind(TFormSetupKind::None);
    f->resize(size);
    return f;
}
}

TEST(Placement, StoredSizesRespectConstraintsAndTinyValuesAreIgnored)
{
    UserModeWriteInteger(QStringLiteral("FSize.Width"), 100);
    UserModeWriteInteger(QStringLiteral("FSize.Height"), 30);   // below 50: designed height kept
    auto f = PlainForm(QStringLiteral("FSize"), QSize(400, 250));
    // Constraints have to be in place before the load, because the restored size is held against
    // them: the stored width 100 comes out as the minimum 300, and further down the stored 900 is
    // cut to the maximum 500.
    f->SetConstraints(300, 0, 0, 0);
    LoadFormPlacement(f.get());
    EXPECT_EQ(f->width(), 300);
    EXPECT_EQ(f->height(), 250);

    UserModeWriteInteger(QStringLiteral("FMax.Width"), 900);
    auto g = PlainForm(QStringLiteral("FMax"), QSize(400, 250));
    g->SetConstraints(0, 0, 500, 0);
    LoadFormPlacement(g.get());
    EXPECT_EQ(g->width(), 500);
}

TEST(Placement, ModeFourKeepsTheCallersPositionAndRestoresOnlyTheSize)
{
    UserModeWriteInteger(QStringLiteral("FKeep.Left"), 300);
    UserModeWriteInteger(QStringLiteral("FKeep.Top"), 200);
    UserModeWriteInteger(QStringLiteral("FKeep.Width"), 220);
    auto f = PlainForm(QStringLiteral("FKeep"), QSize(200, 100));
    f->move(40, 30);
    // Left and Top are stored too, so the unchanged position shows that this mode ignores them
    // rather than finding nothing.
    LoadFormPlacement(f.get(), QString(), QString(), -1, pmKeepPosition);
    EXPECT_EQ(f->pos(), QPoint(40, 30));
    EXPECT_EQ(f->width(), 220);
}

TEST(Placement, DefaultPositionsOfTheModes)
{
    QRect wa;
    GetWorkArea(wa);
    struct Case { int mode; QPoint pos; };
    const QSize s(200, 100);
    // Nothing is stored for these forms, so the mode alone decides. On a work area of 1920 x 1080
    // at the origin, centring gives x = (1920 - 200) / 2 = 860 and y = (1080 - 100) / 2 = 490.
    // Mode 7 has no corner of its own and ends at 0,0.
    const Case cases[] = {
        { pmCenter, QPoint(wa.x() + (wa.width() - 200) / 2, wa.y() + (wa.height() - 100) / 2) },
        { pmTopLeft, wa.topLeft() },
        { pmTopRight, QPoint(wa.x() + wa.width() - 200, wa.y()) },
        { pmBottomRight, QPoint(wa.x() + wa.width() - 200, wa.y() + wa.height() - 100) },
        { 7, QPoint(0, 0) },
    };
    for (const Case& c : cases) {
        auto f = PlainForm(QStringLiteral("FMode%1").arg(c.mode), s);
        LoadFormPlacement(f.get(), QString(), QString(), -1, c.mode);
        EXPECT_EQ(f->pos(), c.pos) << "mode " << c.mode;
    }
}

TEST(Placement, ExtraValueAndPrefixes)
{
    testsupport::TempFolder folder;
    auto f = PlainForm(QStringLiteral("FExtra"), QSize(300, 200));
    f->move(10, 20);
    // An extra value of -1 counts as none: no Add0 key is written, and the load below hands back
    // its default 42.
    SaveFormPlacement(f.get(), folder.path(), QStringLiteral("Eigener.Name"), -1);
    const QString ini = QString::fromUtf8(testsupport::ReadFile(folder.file(QStringLiteral("UserMode.INI"))));
    EXPECT_TRUE(ini.contains(QStringLiteral("Eigener.Name.Width=300")));
    EXPECT_TRUE(ini.contains(QStringLiteral("Eigener.Name.Left=10")));
    EXPECT_FALSE(ini.contains(QStringLiteral(".Add0")));
    EXPECT_EQ(LoadFormPlacement(f.get(), folder.path(), QStringLiteral("Eigener.Name"), 42), 42);

    // The last argument 1 shifts the saved position by 50 both ways, so 10,20 is stored as 60,70.
    // The load just before left the form at 10,20.
    SaveFormPlacement(f.get(), folder.path(), QStringLiteral("Eigener.Name"), 7, 1);
    EXPECT_EQ(UserModeReadInteger(QStringLiteral("Eigener.Name.Add0"), 0, folder.path()), 7);
    EXPECT_EQ(UserModeReadInteger(QStringLiteral("Eigener.Name.Left"), 0, folder.path()), 60);
    EXPECT_EQ(UserModeReadInteger(QStringLiteral("Eigener.Name.Top"), 0, folder.path()), 70);
    EXPECT_EQ(LoadFormPlacement(f.get(), folder.path(), QStringLiteral("Eigener.Name"), 42), 7);
}

TEST(Placement, MaximisedFormSavesZeroPositionAndASmallerSize)
{
    auto f = PlainForm(QStringLiteral("FBig"), QSize(300, 200));
    f->showMaximized();
    // The window system applies the maximised state in its own time, so state and size are read
    // after the window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get(), widgetkit::kStateWaitMs));
    if (!f->isMaximized())
        GTEST_SKIP() << "the platform does not maximise";
    SaveFormPlacement(f.get());
    EXPECT_EQ(UserModeReadInteger(QStringLiteral("FBig.Width"), 0), f->width() - 8);
    EXPECT_EQ(UserModeReadInteger(QStringLiteral("FBig.Height"), 0), f->height() - 8);
    // The default -1 tells a stored 0 from a missing key.
    EXPECT_EQ(UserModeReadInteger(QStringLiteral("FBig.Left"), -1), 0);
    EXPECT_EQ(UserModeReadInteger(QStringLiteral("FBig.Top"), -1), 0);
}

TEST(Placement, ValuesOutOfEveryScreenEndOnTheScreen)
{
    // Written as raw text, since an integer writer cannot produce such entries. The width that is
    // no number and the negative height leave the designed 200 x 150, and the unreadable Add0
    // gives way to the default 3.
    testsupport::WriteFile(ProgramFile(QStringLiteral("UserMode.INI")),
                           "[MODE]\r\nFLost.Left=-99999\r\nFLost.Top=88888\r\nFLost.Width=abc\r\n"
                           "FLost.Height=-5\r\nFLost.Add0=\x01\xff\r\n");
    auto f = PlainForm(QStringLiteral("FLost"), QSize(200, 150));
    EXPECT_EQ(LoadFormPlacement(f.get(), QString(), QString(), 3), 3);
    EXPECT_EQ(f->size(), QSize(200, 150));
    EXPECT_TRUE(PrimaryWorkArea().contains(f->geometry())) << f->x() << "," << f->y();
}

TEST(ScreenScale, FirstLineOfScaIni)
{
    struct Case { const char* content; int percent; };
    // A first line that is empty, not a number or too large for a 32-bit integer gives 100. Later
    // lines do not count: "abc" followed by 144 is still 100.
    const Case cases[] = { { "144\r\n", 144 }, { "128", 128 }, { "abc\r\n144", 100 }, { "", 100 },
                           { "\r\n128", 100 }, { "99999999999999", 100 } };
    // Has to come before the loop, which creates the file.
    EXPECT_EQ(ReloadScreenScale(), 100);   // missing file
    for (const Case& c : cases) {
        testsupport::WriteFile(ProgramFile(QStringLiteral("SCA.INI")), c.content);
        EXPECT_EQ(ReloadScreenScale(), c.percent) << c.content;
    }
    EXPECT_EQ(ScreenScalePercent(), 100);
}
