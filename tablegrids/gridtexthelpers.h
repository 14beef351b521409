// Helpers of the manager's grids for search words.
#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace db { class Field; }

// Helpers of the manager's grids for search words.

// The words of a search text (every length kept), for highlighting and for
// RecordMatchesSearchWords.
void SplitSearchWords(QStringList& list, const QString& text,
                      const std::function<QString(const QString&)>& converter = {});
// True when a string or memo field of the list contains one of the words.
bool RecordMatchesSearchWords(const QStringList& list, const std::vector<db::Field*>& fields);

class QPainter;
class QRect;
namespace dbgrids { class TColumn; class TDBGridColumns; }

// Draws a string or memo field with the found words in bold; drawn := true when a word was found.
void DrawFieldWithSearchWords(const QStringList& list, QPainter& canvas, const db::Field* field, bool colored,
                              int flags, bool& drawn, const QRect& rect);
// Short: the memo's only line, "Keine" when empty, or its first line and "..";
// else every non-empty line followed by CR LF.
void GetMemoFieldSummary(const db::Field* field, bool shortForm, QString& text);
// A column with the blue title ($FF8080) and white title font; inside
// BeginUpdate/EndUpdate when batch is true.
dbgrids::TColumn* AddStyledGridColumn(bool batch, dbgrids::TDBGridColumns& columns, const QString& fieldName,
                                      const QString& caption, int width, bool visible, bool indexed);
