#pragma once
#include <QColor>
#include <QFont>
#include <QString>

class QIODevice;

// The font of list texts (header and footer): the user setting
// "TFGridPrinterClass.Text.Default.Font", "name,size,colour,bold".
struct TGridListFont {
    QFont Font;
    QColor Color = Qt::black;
};
TGridListFont ParseListFont(const QString& setting);
TGridListFont ReadListFont();

// The text (plain, or RTF when it starts "{\rtf") as RTF in the list font; also
// written into the stream, which is rewound. "" for text that cannot be read.
QString PlainTextToRtf(const QString& Text, QIODevice* Stream = nullptr);
