// The lossless record of a long text's document, and the bounds of its nested tables.
#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

#include "foundation/tablebounds.h"

class QTextCursor;
class QTextDocument;

// Tables one HTML text may hold.
inline constexpr int kMaxHtmlTables = 5000;

// The lossless record of a document's text, formats, lists, tables and frames
// (the body's "TDOC" chunk). Pictures appear as U+FFFC with an image format
// naming their resource; the resources themselves travel separately.
QByteArray TDocBytes(const QTextDocument* doc);
// Rebuilds the document from the record; false (document left empty) when the
// bytes are damaged: an index or count beyond what is present, an unknown
// element, nesting deeper than kMaxTableNesting frames.
bool ReadTDoc(const QByteArray& bytes, QTextDocument* doc);

// A picture the text flows around carries its side (QTextFrameFormat::FloatLeft or
// FloatRight) as QTextFormat::CssFloat of its image format, beside the object Qt
// floats it by; that object does not travel in a fragment between documents.
// The floating pictures of the document made pictures of their line, their side kept;
// false when there were none.
bool UnfloatPictures(QTextDocument* doc);
// The pictures from `from` to `to` that carry a side floated by an object of their own.
void FloatPictures(QTextDocument* doc, int from, int to);

// The deepest nesting of frames and tables (0: none; counted up to one beyond
// kMaxTableNesting) and the weight of the paragraphs, as if the document stood
// `depth` frames deep.
struct TTableLoad {
    int Depth = 0;
    qint64 Weight = 0;
    bool Within() const { return Depth <= kMaxTableNesting && Weight <= kMaxTableWeight; }
};
TTableLoad TableLoad(const QTextDocument* doc, int depth = 0);
// The frames and tables around the cursor's position.
int FrameNestingAt(const QTextCursor& cursor);
// Whether the document stays within both bounds with `inserted` at the cursor,
// or with a new empty table of rows x columns there.
bool TablesFitAt(const QTextCursor& at, const QTextDocument* inserted);
// The same for a whole text read into an empty document.
bool TablesFitWhole(const QTextDocument* doc);
bool TableFitsAt(const QTextCursor& at, int rows, int columns);
// Tells the user that what was to go in stays out because of its tables.
void ShowTablesRefused();
// A quick look at HTML before it is parsed: false when its tables nest deeper than
// `depth`, there are more than kMaxHtmlTables of them, or one is wider or holds more
// cells than the record of a saved text takes, counted as Qt builds its grid
// (spans included, rows filled up). Comments and quoted attribute values are passed over.
bool HtmlTablesWithin(const QString& html, int depth = kMaxTableNesting);
