// Reading RTF into a rich edit or a document.
#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

#include "foundation/tablebounds.h"
#include "platform/imagereading.h"

class QIODevice;
class QPlainTextEdit;
class QTextDocument;
class QTextEdit;
class QTextTable;

// Where a picture of the RTF goes: the name of the image resource its bytes
// (PNG or JPEG) got in the document, empty to leave the picture out.
using TRtfPictureSink = std::function<QString(const QByteArray& bytes)>;

// Replaces the edit's selection by the RTF of the stream (read from position
// 0, at most 16 MB) in one undo step: text, paragraphs, line breaks, tabs,
// Windows-1252 and Unicode characters, bold, italic, underline, strike, sub-
// and superscript, size, font, colour, highlight, alignment, indents, spacing,
// line spacing (also those the paragraph's style in the style sheet gives), page
// breaks, lists (\ls with the list table, or \pn), tables (rows, cells, widths,
// merged cells, borders, shading, nested by \itap), PNG and JPEG pictures at
// their size and field results. Other destinations, pictures and objects are skipped. An edit that
// takes no rich text gets the text only (cells tab-separated). False, with
// nothing inserted, for input not starting "{\rtf", nesting over 256 levels or
// a \bin longer than the rest. Without a sink, pictures become byte resources
// of the document.
// Nothing either when the tables hold more than kMaxRtfTableCells cells;
// `refused` then gets the text saying why.
// `leftOut` gets the message naming the pictures not taken (PicturesLeftOutText),
// empty when every one came in.
bool StreamRtfIntoRichEdit(QTextEdit* edit, QIODevice* stream, QString* refused = nullptr,
                           QString* leftOut = nullptr);
bool StreamRtfIntoRichEdit(QPlainTextEdit* edit, QIODevice* stream);
// The same at the end of a document (for painting without widgets);
// `leftOut` counts the pictures not taken (of another kind than PNG and JPEG,
// beyond the limit below, or refused by the sink), `beyondCount` those of them
// beyond the limit. `pictureLineFirst` tells whether the text read begins with
// pictures that no text stands beside, on a line of their own.
bool StreamRtfIntoDocument(QTextDocument* document, QIODevice* stream, const TRtfPictureSink& pictures = {},
                           int* leftOut = nullptr, QString* refused = nullptr, int* beyondCount = nullptr,
                           bool* pictureLineFirst = nullptr);

// The message naming the pictures one reading left out, by reason: those the budget
// of the reading refused as too costly alone or past it, the `beyondCount` past
// kMaxRtfPictures, and the others of the `leftOut` (of another kind, or above
// `maxSide` pixels a side where that is given); empty when none was left out.
QString PicturesLeftOutText(int leftOut, const TPictureReadingBudget& budget, int maxSide = 0, int beyondCount = 0);

// An empty list item right before the table keeps its own line: Qt would lay it out
// inside the table's first cell, its mark there too.
void KeepListItemBeforeTableShown(QTextTable* table);

// Fonts of the font table one reading takes at most (more than a document of a
// word processor holds); text in the others takes the one nearest by number.
inline constexpr int kMaxRtfFonts = 256;
// Pictures one reading takes at most; the rest are left out.
inline constexpr int kMaxRtfPictures = 500;
// Tables nest no deeper than kMaxTableNesting in what is read, and no deeper
// than keeps their paragraphs, cells filling rows up included, within
// kMaxInsertedTableWeight (what a text takes in); deeper cells join their table.
// Columns of a table read; further cells join the last.
inline constexpr int kMaxRtfColumns = 63;
// Cells of all tables one reading takes at most, counted as laid out (rows
// times columns): a table command makes no more, and Qt takes a second or two
// to build and lay out as many.
inline constexpr qint64 kMaxRtfTableCells = 10000;
