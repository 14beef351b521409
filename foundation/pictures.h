// Fitting a picture into a box, optionally in grey.
#pragma once
#include <QImage>

// Fits a picture into a box of maxWidth × maxHeight (optionally in grey) and
// puts the result into `picture` as a 24-bit image. A graphic that is empty or
// of width or height 0, or a box without size, changes nothing. Too large
// graphics shrink (sizes truncated); with `enlarge` small ones grow (sizes
// rounded half to even). When no grey image can be made the graphic is used.
void FitPictureGray(const QImage& graphic, QImage& picture, int maxHeight, int maxWidth, bool gray, bool enlarge);

// A grey image of 256 palette entries, grey = (77 red + 151 green + 28 blue) div 256:
// 8-bit sources through their palette, 24- and 32-bit sources per pixel; a
// null image for other depths.
QImage ToGrayImage(const QImage& source);
