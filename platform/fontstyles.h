// Font styles as a set of bits.
#pragma once

// Font styles as a set of bits (bold, italic, underline, strike-out).
enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;
