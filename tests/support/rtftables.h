// Test support: RTF holding more table cells than one reading takes.
#pragma once
#include <QByteArray>

#include "foundation/rtfreader.h"

namespace testsupport {

// Rows of kMaxRtfColumns cells each, until there is one row more than kMaxRtfTableCells allow.
inline QByteArray RtfOfTooManyTableCells()
{
    QByteArray cells = "{\\rtf1 ";
    for (int row = 0; row * kMaxRtfColumns <= kMaxRtfTableCells; ++row) {
        cells += "\\trowd";
        for (int col = 1; col <= kMaxRtfColumns; ++col)
            cells += "\\cellx" + QByteArray::number(col * 100);
        for (int col = 0; col < kMaxRtfColumns; ++col)
            cells += "\\pard\\intbl x\\cell";
        cells += "\\row";
    }
    return cells + "}";
}

} // namespace testsupport
