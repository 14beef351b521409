// Tests of the splitter bar: the grip's length and colours, drags stopping at the least size.
#include <gtest/gtest.h>

#include <QLabel>
#include <QSplitterHandle>

#include "documents/splitterx.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"

using namespace widgetkit;

namespace {

// One bar height and the full grip length expected for it, both in pixels.
struct GripCase {
    int longSide;
    int grip;
};

class SplitterGrip : public ::testing::TestWithParam<GripCase> {};

// The grip is 2 x min(50, long side div 5) long, grey on the bar's light colour.
TEST_P(SplitterGrip, GripLengthAndColours)
{
    const GripCase c = GetParam();
    TSplitterX splitter(Qt::Horizontal);
    splitter.addWidget(new QLabel("links"));
    splitter.addWidget(new QLabel("rechts"));
    ShowOffscreen(&splitter, QSize(400, c.longSide));
    // QSplitter hides handle 0; handle 1 is the bar between the first and the second widget.
    QSplitterHandle* handle = splitter.handle(1);
    ASSERT_EQ(handle->width(), 5);
    ASSERT_EQ(handle->height(), c.longSide);
    const QImage image = Render(handle);
    const QColor grip(128, 128, 128), bar(254, 245, 188);
    EXPECT_EQ(CountColor(image, QRect(3, 0, 1, c.longSide), grip), c.grip - 2);   // outline rows excluded
    EXPECT_EQ(PixelAt(image, QPoint(3, 1)), bar);
    EXPECT_EQ(PixelAt(image, QPoint(0, 1)), QColor(248, 248, 248));
    EXPECT_EQ(PixelAt(image, QPoint(1, 1)), QColor(240, 240, 240));
    EXPECT_EQ(TSplitterX::GripHalfLength(c.longSide) * 2, c.grip);
    SaveScreenshot(image, QString("splitterx-%1").arg(c.longSide));
}

// 200 div 5 is 40, under the cap, so the grip is 80 long; 1000 div 5 is 200, capped at 50, so it
// is 100.
INSTANTIATE_TEST_SUITE_P(, SplitterGrip, ::testing::Values(GripCase{200, 80}, GripCase{1000, 100}));

// A drag below MinSize stops at MinSize, on either side.
TEST(SplitterX, DragStopsAtMinSize)
{
    TSplitterX splitter(Qt::Horizontal);
    auto* left = new QLabel("links");
    auto* right = new QLabel("rechts");
    splitter.addWidget(left);
    splitter.addWidget(right);
    splitter.SetMinSize(150);
    ShowOffscreen(&splitter, QSize(800, 300));
    // 300 and 495 plus the 5 pixel bar fill the 800 exactly, so the drag starts from a bar at x
    // 300.
    splitter.setSizes({300, 495});
    ProcessEvents();
    QSplitterHandle* handle = splitter.handle(1);
    const QPoint grab(2, 150);
    MousePress(handle, grab);
    // Mouse positions are relative to the handle. Subtracting handle->x() - 100 aims the bar at x
    // 100, which is 50 less than the left side may shrink to. The release reads handle->x() again
    // because the bar may have moved since.
    MouseMove(handle, grab - QPoint(handle->x() - 100, 0));
    MouseRelease(handle, grab - QPoint(handle->x() - 100, 0));
    ProcessEvents();
    EXPECT_EQ(left->width(), 150);
    const QPoint again(2, 150);
    MousePress(handle, again);
    // From a bar at 150 the offset is 800 - 150 - 20 = 630. The bar is aimed at 780, which would
    // leave the right side only 15 pixels.
    MouseMove(handle, again + QPoint(800 - handle->x() - 20, 0));
    MouseRelease(handle, again + QPoint(800 - handle->x() - 20, 0));
    ProcessEvents();
    EXPECT_EQ(right->width(), 150);
    EXPECT_EQ(splitter.ClampedSize(100), 150);
    EXPECT_EQ(splitter.ClampedSize(200), 200);
}

} // namespace
