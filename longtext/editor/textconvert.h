// Stored texts turned into long-text bodies; the editor presets and default font.
#pragma once
#include <QByteArray>
#include <QList>

#include "foundation/workstation.h"
#include "longtext/editor/rvcontroller.h"

class QBuffer;
class QFont;
class QTextEdit;
class TLongTextEdit;

// Turns a stored text into a long-text body in place: all work is done by the
// constructor. The stream is read from position 0 and afterwards holds the
// body, rewound. A body stays a body; "{\rtf" (after blanks) reads as RTF;
// anything else as text (UTF-16 with BOM, UTF-8 when valid, else
// Windows-1252) in the font. NoMargins sets all page margins to 0.
class TRVTextRVFConverter {
public:
    TRVTextRVFConverter(QBuffer* stream, bool noMargins, const QFont* font);
};

// What stored bytes hold by their first bytes: a long-text body, RTF ("{\rtf"
// after blanks) or else text.
enum class TStoredText { Body, Rtf, Text };
TStoredText StoredTextKind(const QByteArray& bytes);

// The same on bytes.
QByteArray ConvertTextToBody(const QByteArray& bytes, bool noMargins, const QFont* font);

// The editor settings of the long-text windows: the drop formats (own type,
// RTF, text, pictures, file lists) and document properties kept.
void PresetLongTextEditor(TLongTextEdit* editor);

// Each editor's document gets the one default font (name, size, style) and
// text colour; formats of the text stay. Returns the font of the first.
TFontInfo ResetStyleSheets(const QList<QTextEdit*>& styles, const TDefaultFont& defaultFont);
