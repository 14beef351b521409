// Tests of the long-text preview: the panel icon, the hover's rendering and its dismissal.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleHints>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include "foundation/strutils.h"
#include "longtext/storage/l2body.h"
#include "longtext/storage/l2data.h"
#include "longtext/storage/l2order.h"
#include "longtext/storage/l2preview.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"
#include "l2files.h"

namespace {

// The single header value is the not-printed mark, "1" for a text that is left out in print.
QString WriteText(const QString& path, const QString& text, bool notPrinted = false)
{
    return WriteLongText(path, text, {notPrinted ? QStringLiteral("1") : QStringLiteral("0")});
}

// Renders without opening a window, so the pictures can be checked without focus, mouse or timers.
std::unique_ptr<TRVPartLongModalHover> Rendered(const QString& file)
{
    auto hover = std::make_unique<TRVPartLongModalHover>(nullptr, 500, file);
    hover->Render();
    return hover;
}

// An exact match, so blended pixels at the edges of letters do not count. The test therefore asks
// for more than 20 pixels and not for a fixed number.
bool IsGrey(QColor c) { return c.red() == 128 && c.green() == 128 && c.blue() == 128; }

// Shows the hover for `file` beside `anchor`; `during` runs once it is fully open.
// Returns whether the hover had closed by itself when `during` was done.
bool RunHover(const QString& file, const QRect& anchor, const std::function<void(TCustomModalHover*)>& during)
{
    bool closedByItself = false;
    // ShowLongTextHover does not return before the hover has closed, so everything done to the
    // open hover must come from a timer that fires meanwhile.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
        TCustomModalHover* h = OpenHover();
        // The hover may not exist yet or may still be opening; the next tick looks again.
        if (!h || !h->Showing)
            return;
        // Must come before `during`: the events processed below could otherwise fire the timer
        // again and run `during` twice.
        poll->stop();
        during(h);
        widgetkit::ProcessEvents();
        // Read before RequestClose below, which would make a hover that stayed open look as if it
        // had closed by itself.
        closedByItself = !OpenHover() || OpenHover()->CloseRequested;
        // Ends a hover that `during` left open, or ShowLongTextHover would keep waiting.
        if (TCustomModalHover* still = OpenHover())
            still->RequestClose();
    });
    poll->start(5);
    ShowLongTextHover(file, anchor);
    delete poll;
    return closedByItself;
}

void MoveTo(QWidget* target, QPoint global)
{
    // The event carries the wanted global position while the real cursor stays put, so each
    // distance is measured from the same starting point.
    QMouseEvent move(QEvent::MouseMove, target->mapFromGlobal(global), global, Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(target, &move);
}

} // namespace

TEST(L2Preview, PanelIconFollowsTheFile)
{
    testsupport::TempFolder tmp;
    QWidget parent;
    auto* panel = new TL2Preview(&parent);
    panel->setGeometry(0, 0, 27, 27);
    EXPECT_EQ(panel->width(), 27);
    widgetkit::ShowOffscreen(&parent, QSize(100, 40));
    // The name of a file that does not exist is not kept, which leaves the panel blank and without
    // a hover.
    panel->SetFileName(tmp.file(QStringLiteral("none.RVF")));
    EXPECT_TRUE(panel->FileName().isEmpty());
    // Picks out the strongly blue pixels, which the panel shows with a file and lacks without one.
    const auto textLines = [](QColor c) { return c.blue() > 120 && c.red() < 100; };
    EXPECT_EQ(widgetkit::CountPixels(widgetkit::Render(panel), QRect(0, 0, 27, 27), textLines), 0);
    // Without a file no hover opens.
    widgetkit::MouseMove(panel, QPoint(5, 5));
    // Waits 100 ms beyond the style's tooltip delay, by when a hover would have been due.
    WaitWithMessages(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay) + 100);
    EXPECT_EQ(OpenHover(), nullptr);
    EXPECT_FALSE(panel->HoverShowing);

    panel->SetFileName(WriteText(tmp.file(QStringLiteral("a.RVF")), QStringLiteral("Hallo")));
    EXPECT_GT(widgetkit::CountPixels(widgetkit::Render(panel), QRect(0, 0, 27, 27), textLines), 10);

    // With a file a resting mouse opens the hover beside the panel.
    bool opened = false;
    QTimer poll;
    // The poll inspects the hover and also closes it; otherwise it would stay open and
    // HoverShowing would still be true at the end.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (TCustomModalHover* h = OpenHover(); h && h->Showing) {
            opened = true;
            EXPECT_TRUE(panel->HoverShowing);
            EXPECT_EQ(h->x(), panel->mapToGlobal(QPoint(0, 0)).x() + panel->width());
            h->RequestClose();
        }
    });
    poll.start(5);
    // One pixel away from the first position, so that this is a real movement of the mouse.
    widgetkit::MouseMove(panel, QPoint(6, 6));
    WaitWithMessages(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay) + 300);
    EXPECT_TRUE(opened);
    EXPECT_FALSE(panel->HoverShowing);
}

TEST(L2Preview, RenderedHeightsBandAndNotPrintedMark)
{
    testsupport::TempFolder tmp;
    QStringList lines;
    // 80 lines need far more than 500 pixels, so the picture has to be cut off.
    for (int i = 0; i < 80; ++i)
        lines << QStringLiteral("Zeile %1 eines langen Textes").arg(i);
    auto tall = Rendered(WriteText(tmp.file(QStringLiteral("t.RVF")), lines.join(QLatin1Char('\n'))));
    EXPECT_EQ(tall->Picture().height(), 500);
    // The window is two pixels higher than its picture, here 500 + 2. The short text below keeps
    // the same difference.
    EXPECT_EQ(tall->height(), 502);
    // A text that is cut off gets a coloured band at its foot. Row 495 lies in it, and the next
    // check finds lettering in rows 482 to 497.
    EXPECT_EQ(widgetkit::PixelAt(tall->Picture(), QPoint(300, 495)), QColor(239, 233, 224));
    EXPECT_TRUE(widgetkit::HasInk(tall->Picture(), QRect(2, 482, 80, 16), QColor(239, 233, 224)));
    widgetkit::SaveScreenshot(tall->Picture(), QStringLiteral("longtext-hover-tall"));

    auto shortOne = Rendered(WriteText(tmp.file(QStringLiteral("s.RVF")), QStringLiteral("Kurz")));
    EXPECT_LT(shortOne->height(), 60);
    EXPECT_EQ(shortOne->height(), shortOne->Picture().height() + 2);
    // Three pixels above the lower edge of a text that fits there must be no band.
    EXPECT_NE(widgetkit::PixelAt(shortOne->Picture(), QPoint(300, shortOne->Picture().height() - 3)),
              QColor(239, 233, 224));

    auto hidden = Rendered(WriteText(tmp.file(QStringLiteral("n.RVF")), QStringLiteral("Kurz"), true));
    EXPECT_TRUE(hidden->NotPrinted);
    const QImage pic = hidden->Picture();
    // A strip of 196 pixels that starts 200 from the right and so leaves out the last four
    // columns. The same strip of the unmarked picture, made from the same text, must have no grey
    // at all.
    const QRect bottomRight(pic.width() - 200, 0, 196, pic.height());
    EXPECT_GT(widgetkit::CountPixels(pic, bottomRight, IsGrey), 20);
    EXPECT_EQ(widgetkit::CountPixels(shortOne->Picture(), bottomRight, IsGrey), 0);
    widgetkit::SaveScreenshot(pic, QStringLiteral("longtext-hover-not-printed"));

    // A foreign or missing file gives an empty picture.
    QByteArray foreign = testsupport::ReadFile(tmp.file(QStringLiteral("s.RVF")));
    // Keeps the first 200 bytes and replaces the rest by a body of the old editor, which the
    // preview does not draw.
    foreign.truncate(200);
    foreign += "-8 1 3 alt";
    auto old = Rendered(testsupport::WriteFile(tmp.file(QStringLiteral("f.RVF")), foreign));
    EXPECT_FALSE(widgetkit::HasInk(old->Picture(), old->Picture().rect(), Qt::white));
}

TEST(L2Preview, DismissalByMoveKeyAndClick)
{
    testsupport::TempFolder tmp;
    const QString file = WriteText(tmp.file(QStringLiteral("h.RVF")), QStringLiteral("Hover"));
    QWidget window;
    auto* edit = new QLineEdit(&window);
    auto* button = new QPushButton(QStringLiteral("B"), &window);
    button->move(0, 40);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    widgetkit::ShowOffscreen(&window, QSize(200, 100));
    edit->setFocus();
    const QPoint ref(100, 100);
    QCursor::setPos(ref);
    // ASSERT, because on a platform that cannot place the cursor the distances below would mean
    // nothing.
    ASSERT_EQ(QCursor::pos(), ref);
    const int d = QGuiApplication::styleHints()->startDragDistance();

    // A move of the drag distance keeps it; one pixel more closes it.
    EXPECT_TRUE(RunHover(file, QRect(10, 10, 27, 27), [&](TCustomModalHover* h) {
        widgetkit::SaveScreenshot(h->grab().toImage(), QStringLiteral("longtext-hover-window"));
        // With a drag distance of 10, for example, the move to x = 110 is still tolerated, and the
        // later one to y = 111 is the first that closes the hover.
        MoveTo(&window, ref + QPoint(d, 0));
        widgetkit::ProcessEvents();
        EXPECT_FALSE(h->CloseRequested);
        MoveTo(&window, ref + QPoint(0, d + 1));
    }));

    // A key closes it and never reaches the focused edit.
    EXPECT_TRUE(RunHover(file, QRect(10, 10, 27, 27), [&](TCustomModalHover*) {
        QTest::keyClick(edit, Qt::Key_A);
    }));
    EXPECT_EQ(edit->text(), QString());

    // A left press closes it and is swallowed.
    EXPECT_TRUE(RunHover(file, QRect(10, 10, 27, 27), [&](TCustomModalHover*) {
        QTest::mouseClick(button, Qt::LeftButton);
    }));
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(OpenHover(), nullptr);
}

TEST(L2Preview, AnchoredAtTheRightEdgeEndsThere)
{
    testsupport::TempFolder tmp;
    const QString file = WriteText(tmp.file(QStringLiteral("r.RVF")), QStringLiteral("Rand"));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCursor::setPos(screen.center());
    // The anchor starts 30 pixels left of the last column and is 27 wide, so a hover beside it
    // would not fit. It is moved to end on the last column, while its top stays level with the
    // anchor at 100.
    RunHover(file, QRect(screen.right() - 30, 100, 27, 27), [&](TCustomModalHover* h) {
        EXPECT_EQ(h->geometry().right(), screen.right());
        EXPECT_EQ(h->y(), 100);
    });
}
