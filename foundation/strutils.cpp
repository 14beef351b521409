#include "foundation/strutils.h"

#include <array>

namespace {

struct CaseTables {
    std::array<char16_t, 256> upper{};
    std::array<char16_t, 256> flip{};
    CaseTables()
    {
        for (int i = 0; i < 256; ++i)
            upper[i] = flip[i] = char16_t(i);
        for (int c = 'a'; c <= 'z'; ++c) {
            upper[c] = char16_t(c - 32);
            flip[c] = char16_t(c - 32);
            flip[c - 32] = char16_t(c);
        }
        for (int c = 0xE0; c <= 0xFE; ++c) {
            if (c == 0xF7)
                continue;
            upper[c] = char16_t(c - 32);
            flip[c] = char16_t(c - 32);
            flip[c - 32] = char16_t(c);
        }
        upper[0xFF] = flip[0xFF] = 0x0178;   // ÿ -> Ÿ
    }
};

const CaseTables& Tables()
{
    static const CaseTables t;
    return t;
}

} // namespace

char16_t UpperChar(char16_t c)
{
    if (c < 256)
        return Tables().upper[c];
    switch (c) {
    case 0x0161: return 0x0160;   // š
    case 0x0153: return 0x0152;   // œ
    case 0x017E: return 0x017D;   // ž
    default: return c;
    }
}

char16_t FlipCaseChar(char16_t c)
{
    if (c < 256)
        return Tables().flip[c];
    switch (c) {
    case 0x0161: return 0x0160;
    case 0x0160: return 0x0161;
    case 0x0153: return 0x0152;
    case 0x0152: return 0x0153;
    case 0x017E: return 0x017D;
    case 0x017D: return 0x017E;
    case 0x0178: return 0x00FF;
    default: return c;
    }
}
