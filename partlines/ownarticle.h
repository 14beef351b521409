// A part list never holds its own article: its total, stored as that article's price, would
// take the price in again at every save and price renewal.
#pragma once
#include "partlines/partlisttext.h"

#include <QString>

// Why the article `name` does not go into this list: it is the list's own article.
QString OwnArticleInsertText(const QString& name);
// Why the article `name` does not go into this list: its own list holds this list's article.
QString OwnArticleCycleText(const QString& name);
// The index of the first of `lines` naming `article` in its ID_Artikel; -1 for none.
qsizetype LineOfArticle(const TLineList& lines, qint64 article);
// Whether a line of the stored list `text` (not the lists within its lines) names `article`.
bool PartListTextNamesArticle(const QString& text, qint64 article);
// Why the list `text` of `article` is not stored (a line holds that article); empty when it may be.
QString OwnArticleSaveText(const QString& text, qint64 article);
