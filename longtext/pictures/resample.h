// Resampling an image to a new size with one of five kernels.
#pragma once
#include <QImage>

// The five resampling kernels of the picture tools, in the order of the resize dialog.
enum TStretchFilter { sfNearest = 0, sfLinear = 1, sfSpline = 2, sfLanczos = 3, sfMitchell = 4 };

// The whole image resampled to the size (each side at least 1) on premultiplied
// ARGB32, one pass per axis; the result is premultiplied ARGB32 (opaque images stay opaque).
QImage ResampleImage(const QImage& source, int width, int height, TStretchFilter filter);
