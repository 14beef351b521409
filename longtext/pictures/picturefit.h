// Fitting a picture into a box, and sharpening it.
#pragma once
#include <QImage>
#include <QSize>
#include <QString>

// The size a W x H picture gets in a MaxWidth x MaxHeight box: the side with
// the larger ratio fills the box; the other is truncated when the picture
// shrinks, else rounded half to even; no side below 1. Invalid for an empty picture or box.
QSize FitSize(int width, int height, int maxWidth, int maxHeight);

// The image fitted into the box with the Lanczos kernel, then sharpened when
// asked (`sharpened` tells whether it was). A null image for an empty picture or box.
QImage FitPictureToBox(const QImage& image, int maxWidth, int maxHeight, bool sharpen, bool* sharpened = nullptr);

// 3 x 3 sharpening (-1 -1 -1 / -1 16 -1 / -1 -1 -1, sum div 8 towards zero,
// clamped to 0..255); border pixels kept; inner pixels get alpha 255. Images
// below 3 x 3 come back unchanged.
QImage Sharpen(const QImage& image);

// Sharpens a picture file in place (written back in its own format).
class TG32Sharper {
public:
    // False when the file does not load or cannot be written.
    bool SharpenFile(const QString& fileName);
};
