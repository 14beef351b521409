// Colour values: system colour defaults, Qt conversion and the colour names as text.
#include "platform/colors.h"

#include "platform/numfmt.h"

namespace {
// One entry of the name table, which TryStringToColor searches by name and ColorToString by value.
struct Named { const char* name; TColor value; };
using namespace tcolor;
// The order matters where two names share a value, because ColorToString returns the first match:
// "clLtGray" is read as 0xC0C0C0 and written back as "clSilver", which stands earlier.
const Named kNames[] = {
    {"clBlack", clBlack}, {"clMaroon", clMaroon}, {"clGreen", clGreen}, {"clOlive", clOlive},
    {"clNavy", clNavy}, {"clPurple", clPurple}, {"clTeal", clTeal}, {"clGray", clGray},
    {"clSilver", clSilver}, {"clRed", clRed}, {"clLime", clLime}, {"clYellow", clYellow},
    {"clBlue", clBlue}, {"clFuchsia", clFuchsia}, {"clAqua", clAqua}, {"clWhite", clWhite},
    {"clMoneyGreen", clMoneyGreen}, {"clSkyBlue", clSkyBlue}, {"clCream", clCream},
    {"clMedGray", clMedGray}, {"clNone", clNone}, {"clDefault", clDefault},
    {"clLtGray", clSilver}, {"clDkGray", clGray},
    {"clScrollBar", clScrollBar}, {"clBackground", clBackground},
    {"clActiveCaption", clActiveCaption}, {"clInactiveCaption", clInactiveCaption},
    {"clMenu", clMenu}, {"clWindow", clWindow}, {"clWindowFrame", clWindowFrame},
    {"clMenuText", clMenuText}, {"clWindowText", clWindowText}, {"clCaptionText", clCaptionText},
    {"clActiveBorder", clActiveBorder}, {"clInactiveBorder", clInactiveBorder},
    {"clAppWorkSpace", clAppWorkSpace}, {"clHighlight", clHighlight},
    {"clHighlightText", clHighlightText}, {"clBtnFace", clBtnFace}, {"clBtnShadow", clBtnShadow},
    {"clGrayText", clGrayText}, {"clBtnText", clBtnText},
    {"clInactiveCaptionText", clInactiveCaptionText}, {"clBtnHighlight", clBtnHighlight},
    {"cl3DDkShadow", cl3DDkShadow}, {"cl3DLight", cl3DLight}, {"clInfoText", clInfoText},
    {"clInfoBk", clInfoBk}, {"clHotLight", clHotLight},
    {"clGradientActiveCaption", clGradientActiveCaption},
    {"clGradientInactiveCaption", clGradientInactiveCaption},
    {"clMenuHighlight", clMenuHighlight}, {"clMenuBar", clMenuBar},
};

// Windows 10 default system colours as $00BBGGRR, by system colour index.
constexpr TColor kSystemRgb[31] = {
    0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xD77800, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933, 0xF0F0F0,
};
}

// Tells system colours by the high byte and looks up the low byte: clBtnFace is 0xFF00000F, so
// entry 15 gives 0xF0F0F0.
TColor ColorToRGB(TColor c)
{
    // A system colour is negative as a TColor; shifted as a signed number it would give -1 and not
    // 0xFF.
    const auto u = static_cast<std::uint32_t>(c);
    const std::uint32_t high = u >> 24;
    if (high == 0xFF || high == 0x80) {
        const std::uint32_t idx = u & 0xFF;
        // The table covers the indexes 0 to 30; a higher one gives black instead of a read past
        // the end.
        return idx < 31 ? kSystemRgb[idx] : 0;
    }
    // Without this test the mask below would make clDefault black, as its low three bytes are
    // zero.
    if (c == clNone || c == clDefault)
        return clWhite;
    return TColor(u & 0xFFFFFF);
}

// Resolves before splitting: the raw bytes of clWindow would give red 5, green 0 and blue 0.
QColor ToQColor(TColor c)
{
    const TColor rgb = ColorToRGB(c);
    return QColor(TColorRed(rgb), TColorGreen(rgb), TColorBlue(rgb));
}

// Alpha is dropped, and a system colour that went through ToQColor comes back as a plain RGB
// value.
TColor FromQColor(const QColor& c)
{
    return RGBToTColor(c.red(), c.green(), c.blue());
}

// Names are tried before numbers, and `out` is written only on success.
bool TryStringToColor(const QString& text, TColor& out)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    for (const Named& n : kNames) {
        if (t.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0) {
            out = n.value;
            return true;
        }
    }
    qint64 v = 0;
    // The range takes both the signed and the unsigned spelling of the same 32 bits: -16777201 and
    // 4278190095 both give clBtnFace.
    if (!TryStrToInt64(t, v) || v < INT32_MIN || v > qint64(UINT32_MAX))
        return false;
    out = TColor(static_cast<std::uint32_t>(v));
    return true;
}

TColor StringToColorDef(const QString& text, TColor fallback)
{
    TColor c = fallback;
    return TryStringToColor(text, c) ? c : fallback;
}

QString ColorToString(TColor c)
{
    for (const Named& n : kNames)
        if (n.value == c)
            return QString::fromLatin1(n.name);
    // The unsigned cast keeps a nameless system colour at eight digits: index 25 gives
    // "$FF000019".
    return QStringLiteral("$%1").arg(static_cast<std::uint32_t>(c), 8, 16, QLatin1Char('0')).toUpper();
}
