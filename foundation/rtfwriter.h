// A document written as RTF.
#pragma once
#include <QByteArray>

class QTextDocument;

// The document as RTF that StreamRtfIntoRichEdit reads back: font and colour
// tables, bold, italic, underline, size, colour and paragraphs; characters outside
// ASCII as \'hh (Windows-1252) or \uN?.
QByteArray DocumentToRtf(const QTextDocument& document);

class QIODevice;
// The whole document as RTF into the device: font and colour tables,
// alignment, indents, spacing, line spacing, page breaks (\pagebb), headings
// (paragraph styles "heading 1" ... of a style sheet), lists (list table, the
// bullets as Unicode level texts), bold, italic, underline, strike, sub- and
// superscript, size, font, colours, line breaks, tabs, tables (\trowd ... \row,
// cell padding, sides and shading; the paragraphs between tables, so that two
// tables stay two), pictures (\pngblip, JPEG bytes kept as \jpegblip) and links
// as HYPERLINK fields, for an A4 page with margins of 20 mm: tables without a
// fixed width share its text width as they share the page in the editor. Every
// paragraph but the last ends with \par; the last too when `wholeText` and it is
// the text's only one, with a format of its own. False when the device refuses bytes.
bool WriteRtf(const QTextDocument& document, QIODevice* device, bool wholeText = true);

// A whole text read from RTF that ends with a paragraph mark ends with the paragraph
// that mark closes: the empty one the reader puts after it goes (not the one after a
// table).
void DropParagraphAfterFinalMark(QTextDocument* document, const QByteArray& rtf);
