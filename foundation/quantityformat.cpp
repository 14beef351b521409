// The shared quantity format mode and its masks.
#include "foundation/quantityformat.h"

#include <atomic>

namespace {
std::atomic<int> g_mode{0};
}

void SetQuantityFormatMode(int mode) { g_mode = mode; }

int QuantityFormatMode() { return g_mode; }

QString GetQuantityMask()
{
    switch (g_mode.load()) {
    case 0: return QStringLiteral("0.###");
    case 1: return QStringLiteral("0.0##");
    case 2: return QStringLiteral("0.00#");
    case 3: return QStringLiteral("0.000");
    default: return QStringLiteral("######.###");
    }
}

QString GetQuantityDisplayMask() { return GetQuantityMask() + QStringLiteral("##"); }
