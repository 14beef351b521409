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
