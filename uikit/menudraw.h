// Measuring and painting of owner-drawn menu items.
#pragma once
#include <QRect>
#include <QSize>
#include <QString>

#include "uikit/oxmenu.h"

class QFontMetrics;
class QPainter;
class QStyle;

// Measuring and painting of owner-drawn menu items.

// The style the owner-drawn menus paint with (shared, lives with the application).
QStyle* MenuStyle();
// Empties the banner and background caches.
void InvalidateMenuCaches();
// How often a banner or background was rendered into a cache so far.
int MenuCacheRenderCount();
// Width and height of the check glyph column.
QSize MenuCheckSize();

// The size of an item in the menu window that shows it.
QSize MeasureMenuItem(ToxMenuData& data, TMenuItem* item, QWidget* menuWindow);
// Paints an item into its rectangle of the menu window.
void DrawMenuItem(ToxMenuData& data, TMenuItem* item, QPainter& canvas, QRect rect, bool selected, bool grayed,
                  QWidget* menuWindow);

// Draws the text with its top-left corner at (x, y) in the pen colour with an effect;
// a maximum width above 0 shortens it first.
void DrawText3D(QPainter& canvas, int x, int y, const QString& text, int maxWidth, T3DEffect effect);
// The text shortened with "..." to the width ("..." alone when even that does not fit).
QString ShortenText(const QFontMetrics& fm, const QString& text, int maxWidth);
// Fills an area the way a background style says.
void PaintMenuBack(QPainter& canvas, const QRect& area, ToxmBackStyle style, TGradient& gradient,
                   const QImage& picture, TColor color);
