// Tests of fitting pictures into a box and of their grey values.
#include <gtest/gtest.h>

#include <QImage>

#include "foundation/pictures.h"

TEST(Pictures, FittingIntoTheBox)
{
    // The box is 100x100 and the longer side sets the scale. Shrinking cuts the other side down:
    // 400x199 gives 49.75 and so 49. Enlarging rounds it instead, with halves going to the even
    // number: 40x9 is scaled by 2.5 to 22.5 and so 22.
    const struct {
        QSize graphic;
        bool enlarge;
        QSize fitted;
    } cases[] = {
        { { 400, 200 }, false, { 100, 50 } },
        { { 400, 199 }, false, { 100, 49 } },
        { { 199, 400 }, false, { 49, 100 } },
        { { 50, 20 }, false, { 50, 20 } },
        { { 50, 20 }, true, { 100, 40 } },
        { { 40, 9 }, true, { 100, 22 } },    // 22.5 to even
        { { 40, 11 }, true, { 100, 28 } },   // 27.5 to even
        { { 100, 100 }, true, { 100, 100 } },
        { { 1, 5000 }, false, { 0, 0 } },    // nothing left: unchanged
    };
    for (const auto& c : cases) {
        QImage graphic(c.graphic, QImage::Format_RGB32);
        graphic.fill(Qt::red);
        QImage picture;
        FitPictureGray(graphic, picture, 100, 100, false, c.enlarge);
        const QString at = QStringLiteral("%1x%2").arg(c.graphic.width()).arg(c.graphic.height());
        // An empty expected size stands for no result. For 1x5000 the width would be 0.02 and is
        // cut to 0, so the picture must stay null as it was passed in.
        if (c.fitted.isEmpty()) {
            EXPECT_TRUE(picture.isNull()) << at.toStdString();
            continue;
        }
        EXPECT_EQ(picture.size(), c.fitted) << at.toStdString();
        EXPECT_EQ(picture.format(), QImage::Format_RGB888);
    }
    // The target starts with a size of its own, so an overwrite would show. A null graphic, one
    // without width and a box without width must each leave it alone.
    QImage kept(3, 3, QImage::Format_RGB888);
    FitPictureGray(QImage(), kept, 100, 100, true, true);
    FitPictureGray(QImage(0, 5, QImage::Format_RGB32), kept, 100, 100, true, true);
    FitPictureGray(QImage(5, 5, QImage::Format_RGB32), kept, 0, 100, true, true);
    EXPECT_EQ(kept.size(), QSize(3, 3));
}

TEST(Pictures, GreyValues)
{
    const QRgb colours[] = { qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255) };
    const int greys[] = { 76, 150, 27, 255 };
    QImage rgb(4, 1, QImage::Format_RGB32);
    QImage indexed(4, 1, QImage::Format_Indexed8);
    // The colour table is in reverse order and the index 3 - i undoes that, so pixel 0 is red
    // through entry 3. A conversion that took the index itself for the grey value would fail here.
    indexed.setColorTable({ colours[3], colours[2], colours[1], colours[0] });
    for (int i = 0; i < 4; ++i) {
        rgb.setPixel(i, 0, colours[i]);
        indexed.setPixel(i, 0, 3 - i);
    }
    for (const QImage& source : { rgb, rgb.convertToFormat(QImage::Format_RGB888), indexed }) {
        const QImage grey = ToGrayImage(source);
        ASSERT_EQ(grey.format(), QImage::Format_Indexed8);
        // Entry n of the table is grey n, so the pixel index compared below is the grey value
        // itself.
        ASSERT_EQ(grey.colorCount(), 256);
        EXPECT_EQ(grey.color(200), qRgb(200, 200, 200));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(grey.pixelIndex(i, 0), greys[i]) << i;
    }
    // One-bit images are not converted and give a null image, as a null source does.
    EXPECT_TRUE(ToGrayImage(QImage(4, 4, QImage::Format_Mono)).isNull());
    EXPECT_TRUE(ToGrayImage(QImage()).isNull());

    QImage picture;
    // Without enlarging, the 4x1 picture keeps its size in the 10x10 box, so its pixels can be
    // compared one to one with the greys above.
    FitPictureGray(rgb, picture, 10, 10, true, false);
    ASSERT_EQ(picture.size(), QSize(4, 1));
    EXPECT_EQ(picture.pixel(0, 0), qRgb(76, 76, 76));
    EXPECT_EQ(picture.pixel(3, 0), qRgb(255, 255, 255));
}
