#pragma once
#include <QByteArray>

class QTextDocument;

// The document as RTF that StreamRtfIntoRichEdit reads back: font and colour
// tables, bold, italic, underline, size, colour and paragraphs; characters outside
// ASCII as \'hh (Windows-1252) or \uN?.
QByteArray DocumentToRtf(const QTextDocument& document);
