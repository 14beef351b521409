#pragma once

class QIODevice;
class QPlainTextEdit;
class QTextDocument;
class QTextEdit;

// Replaces the edit's selection by the RTF of the stream (read from position
// 0, at most 16 MB) in one undo step: text, paragraphs, line breaks, tabs,
// Windows-1252 and Unicode characters, bold, italic, underline, strike, size,
// font, colour, alignment, table cells as tabs and field results. Other
// destinations, pictures and objects are skipped. An edit that takes no rich
// text gets the text only. False, with nothing inserted, for input not
// starting "{\rtf", nesting over 256 levels or a \bin longer than the rest.
bool StreamRtfIntoRichEdit(QTextEdit* edit, QIODevice* stream);
bool StreamRtfIntoRichEdit(QPlainTextEdit* edit, QIODevice* stream);
// The same at the end of a document (for painting without widgets).
bool StreamRtfIntoDocument(QTextDocument* document, QIODevice* stream);
