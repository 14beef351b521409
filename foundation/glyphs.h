// The program's pictures by resource name, and the image list.
#pragma once
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

#include "platform/colors.h"

class QIcon;

// The program's pictures, looked up by their resource names ("I_BTNCOMBO",
// "DC_BTNELLIPSIS", "I_DBGARROW", ...). Every picture is painted by us on
// first use and cached. Pictures have a transparent background (alpha 0);
// their corner pixels are always transparent, so routines that take the
// transparent colour from a corner pixel see the background.

// The picture registered under `name` (case-insensitive); a null image when unknown.
QImage LoadGlyph(const QString& name);
bool HasGlyph(const QString& name);
// Every registered name, in upper case.
QStringList GlyphNames();

// The desktop icon theme's picture for the first of `names` (freedesktop names such as
// "edit-undo") the theme has; a null icon when it has none. Where the platform names no
// theme, an installed "breeze" (else "Adwaita") theme is taken.
QIcon ThemeIcon(const QStringList& names);

// Adds or replaces a picture; `paint` is called once, on first use.
using GlyphFactory = std::function<QImage()>;
void RegisterGlyph(const QString& name, GlyphFactory paint);

// A list of equally sized pictures, addressed by index.
class TImageList {
public:
    TImageList() = default;
    TImageList(int width, int height) : width_(width), height_(height) {}

    // Appends the picture at the list's size (the first picture sets the size
    // of an empty list). Pixels of `maskColor` become transparent; clNone keeps
    // the picture as it is. Returns the index.
    int Add(const QImage& picture, TColor maskColor = tcolor::clNone);
    int Count() const { return int(images_.size()); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // A null image for an index outside the list.
    QImage Image(int index) const;
    void Clear() { images_.clear(); }

private:
    int width_ = 0, height_ = 0;
    QVector<QImage> images_;
};

// A copy of `picture` in ARGB32 whose pixels equal `key` (opaque, RGB compared) are transparent.
QImage MaskedOnColor(const QImage& picture, QRgb key);
