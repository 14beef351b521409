// The refusals of a part list's own article: the texts that name it, the checks of a list's lines.
#include "partlines/ownarticle.h"

// Looks for a part list's own article among its lines by number, not by name, and words the
// refusal. LineOfArticle does the search; the two functions after it parse the stored text first,
// and OwnArticleSaveText answers an empty string when no line holds the article.
QString OwnArticleInsertText(const QString& name)
{
    return QStringLiteral("Der Artikel [%1] ist der Artikel dieser Stückliste; er kann nicht in seine eigene "
                          "Stückliste eingefügt werden.")
        .arg(name);
}

QString OwnArticleCycleText(const QString& name)
{
    return QStringLiteral("Die Stückliste des Artikels [%1] enthält den Artikel dieser Stückliste; er kann nicht in "
                          "diese Stückliste eingefügt werden.")
        .arg(name);
}

qsizetype LineOfArticle(const TLineList& lines, qint64 article)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        bool isId = false;
        // Empty or non-numeric text leaves isId false, so it never matches article 0, which
        // toLongLong also returns on failure.
        const qint64 id = QStringView(lines[i][plfIDArtikel]).trimmed().toLongLong(&isId);
        if (isId && id == article)
            return i;
    }
    return -1;
}

bool PartListTextNamesArticle(const QString& text, qint64 article)
{
    return !text.isEmpty() && LineOfArticle(ReadPartListText(text).lines, article) >= 0;
}

QString OwnArticleSaveText(const QString& text, qint64 article)
{
    const TLineList lines = ReadPartListText(text).lines;
    const qsizetype line = LineOfArticle(lines, article);
    if (line < 0)
        return {};
    return OwnArticleInsertText(lines[line][plfBezeichnung1]) +
           QStringLiteral(" Entfernen Sie die Zeile %1; Ihre Zeilen bleiben im Editor.").arg(line + 1);
}
