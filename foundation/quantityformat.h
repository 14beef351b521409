// The quantity format shared by every line grid.
#pragma once
#include <QString>

// The quantity format shared by every line grid: 0 "0.###", 1 "0.0##",
// 2 "0.00#", 3 "0.000", any other mode "######.###".
void SetQuantityFormatMode(int mode);
int QuantityFormatMode();
// The mask of quantities in lines and totals.
QString GetQuantityMask();
// The mask of quantity cells: the quantity mask followed by "##".
QString GetQuantityDisplayMask();
