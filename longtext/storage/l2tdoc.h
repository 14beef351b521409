#pragma once
#include <QByteArray>

class QTextDocument;

// The lossless record of a document's text, formats, lists, tables and frames
// (the body's "TDOC" chunk). Pictures appear as U+FFFC with an image format
// naming their resource; the resources themselves travel separately.
QByteArray TDocBytes(const QTextDocument* doc);
// Rebuilds the document from the record; false (document left empty) when the
// bytes are damaged: an index or count beyond what is present, an unknown
// element, nesting deeper than 16 frames.
bool ReadTDoc(const QByteArray& bytes, QTextDocument* doc);
