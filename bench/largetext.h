// The large formatted text that several long-text benchmarks work on.
#pragma once

#include <QColor>
#include <QTextCharFormat>
#include <QTextCursor>

// At `c`: 1,000 paragraphs of 20 fragments each in 500 formats, with a 5 x 4 table after
// paragraphs 400 and 700. The caller brackets it in an edit block.
inline void InsertLargeFormattedText(QTextCursor& c)
{
    for (int p = 0; p < 1000; ++p) {
        if (p > 0)
            c.insertBlock();
        for (int f = 0; f < 20; ++f) {
            const int n = (p * 20 + f) % 500;
            QTextCharFormat format;
            format.setFontPointSize(8 + n % 5);
            format.setForeground(QColor::fromRgb(n * 2 % 256, n % 256, 128));
            c.insertText(QStringLiteral("Teil%1 ").arg(f), format);
        }
        if (p == 400 || p == 700) {
            c.insertTable(5, 4);
            c.movePosition(QTextCursor::End);
        }
    }
}
