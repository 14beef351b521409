// A long text's list style sheet, its levels and its stored bytes.
#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTextFormat>

#include "foundation/listlevels.h"

class QTextDocument;

// A list's place in the list style sheet is on its QTextListFormat (kListNumberProperty, kListLevelProperty).
inline constexpr int kListLevels = 9;

enum TRVListType { rvlstBullet, rvlstDecimal, rvlstLowerAlpha, rvlstUpperAlpha, rvlstLowerRoman, rvlstUpperRoman };

// One level of a list style: a bullet's FormatString is its marker, a number's
// holds "%N:s" (N the level) for the number.
struct TRVListLevel {
    TRVListType ListType = rvlstBullet;
    QString FormatString;
    int LeftIndent = 0;
    int FirstIndent = 0;
    int MarkerIndent = 0;
    QString FontName;
    int FontSize = 10;
    int Charset = 0;
    int StartFrom = 1;
    bool operator==(const TRVListLevel&) const = default;
};

struct TRVListStyle {
    QString StyleName;
    bool OneLevelPreview = false;
    bool Standard = true;
    QList<TRVListLevel> Levels;
    // Some level shows numbers.
    bool HasNumberedLevel() const;
    bool AllLevelsNumbered() const;
};

// The list styles of a document, kept as a child of it; it never shrinks.
class TRVListStyleSheet : public QObject {
    Q_OBJECT
public:
    explicit TRVListStyleSheet(QTextDocument* doc);
    QList<TRVListStyle> Styles;
    // The first style whose levels equal these (from `from`), or -1.
    int Find(const QList<TRVListLevel>& levels, int from = 0) const;
    int Add(const TRVListStyle& style);
};
// The document's sheet; created when asked to.
TRVListStyleSheet* ListStyleSheet(const QTextDocument* doc);
TRVListStyleSheet* EnsureListStyleSheet(QTextDocument* doc);

// The sheet's bytes in the lossless record; reading answers false for bytes
// that are damaged (unknown list types, more than nine levels, counts beyond
// the bytes).
QByteArray ListStyleSheetBytes(const QTextDocument* doc);
bool ReadListStyleSheet(const QByteArray& bytes, QList<TRVListStyle>& styles);
