// Colours as $00BBGGRR integers with system colours, Qt conversion and text forms.
#pragma once
#include <QColor>
#include <QString>
#include <cstdint>

// Colours are stored as $00BBGGRR integers (`TColor`). System colours carry
// the high byte 0xFF (or 0x80) and a system colour index in the low byte.
using TColor = std::int32_t;

namespace tcolor {
constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000,
    clOlive = 0x008080, clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000,
    clGray = 0x808080, clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00,
    clYellow = 0x00FFFF, clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00,
    clWhite = 0xFFFFFF, clMoneyGreen = 0xC0DCC0, clSkyBlue = 0xF0CAA6,
    clCream = 0xF0FBFF, clMedGray = 0xA4A0A0, clNone = 0x1FFFFFFF, clDefault = 0x20000000;
constexpr TColor kSystem = TColor(0xFF000000u);
constexpr TColor clScrollBar = kSystem | 0, clBackground = kSystem | 1,
    clActiveCaption = kSystem | 2, clInactiveCaption = kSystem | 3, clMenu = kSystem | 4,
    clWindow = kSystem | 5, clWindowFrame = kSystem | 6, clMenuText = kSystem | 7,
    clWindowText = kSystem | 8, clCaptionText = kSystem | 9, clActiveBorder = kSystem | 10,
    clInactiveBorder = kSystem | 11, clAppWorkSpace = kSystem | 12, clHighlight = kSystem | 13,
    clHighlightText = kSystem | 14, clBtnFace = kSystem | 15, clBtnShadow = kSystem | 16,
    clGrayText = kSystem | 17, clBtnText = kSystem | 18, clInactiveCaptionText = kSystem | 19,
    clBtnHighlight = kSystem | 20, cl3DDkShadow = kSystem | 21, cl3DLight = kSystem | 22,
    clInfoText = kSystem | 23, clInfoBk = kSystem | 24, clHotLight = kSystem | 26,
    clGradientActiveCaption = kSystem | 27, clGradientInactiveCaption = kSystem | 28,
    clMenuHighlight = kSystem | 29, clMenuBar = kSystem | 30;
}

// A system colour resolves to fixed Windows defaults, so drawing is the same everywhere.
TColor ColorToRGB(TColor c);
QColor ToQColor(TColor c);
TColor FromQColor(const QColor& c);
inline TColor RGBToTColor(int r, int g, int b) { return TColor((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16)); }
inline int TColorRed(TColor c) { return c & 0xFF; }
inline int TColorGreen(TColor c) { return (c >> 8) & 0xFF; }
inline int TColorBlue(TColor c) { return (c >> 16) & 0xFF; }

// "clRed", "$0000FF", "255", "-16777201": identifiers (any case) or integers.
bool TryStringToColor(const QString& text, TColor& out);
TColor StringToColorDef(const QString& text, TColor fallback);
// An identifier when the value has one, else "$00BBGGRR".
QString ColorToString(TColor c);
