#pragma once
#include <QByteArray>

class QImage;

// JPEG encoding through libjpeg-turbo: the image as 24-bit RGB at the quality
// (1 to 100); empty for a null image or when the library reports an error.
QByteArray EncodeJpeg(const QImage& image, int quality);
