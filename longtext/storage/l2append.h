// Adding a long text after a document, telling damaged texts from ones too large together.
#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

class QIODevice;
class QTextDocument;

// Adding a text after a document, telling a text that does not read from one the
// document cannot take: both read alone, but together they would weigh more than
// the reader takes (TooLarge). The document stays as it was unless Ok.
enum class TAppendRead { Ok, Damaged, TooLarge };
// As AppendTDoc.
TAppendRead AppendTDocWeighed(const QByteArray& bytes, QTextDocument* doc,
                              const std::function<QString(const QString&)>& rename);
// As AppendBody; a foreign body counts as damaged.
TAppendRead AppendBodyWeighed(QIODevice* stream, QTextDocument* doc);
