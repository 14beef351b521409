// A long text's list style sheet, its levels and its stored bytes.
#include "longtext/storage/l2liststyles.h"

#include <QTextDocument>

#include "longtext/storage/l2bytes.h"

using l2bytes::In;
using l2bytes::Out;

namespace {

// Keeps a document's list styles in a sheet that is a QObject child of the document, and turns
// them into bytes and back. ListStyleSheet only looks the sheet up, while EnsureListStyleSheet
// also creates it. ListStyleSheetBytes and ReadListStyleSheet go through the same fields in the
// same order, so a change to one needs the same change in the other.
bool Numbered(const TRVListLevel& l)
{
    return l.ListType != rvlstBullet;
}

} // namespace

bool TRVListStyle::HasNumberedLevel() const
{
    return std::any_of(Levels.begin(), Levels.end(), Numbered);
}

bool TRVListStyle::AllLevelsNumbered() const
{
    // all_of is true for an empty list, so a style without levels is ruled out first.
    return !Levels.isEmpty() && std::all_of(Levels.begin(), Levels.end(), Numbered);
}

TRVListStyleSheet::TRVListStyleSheet(QTextDocument* doc) : QObject(doc)
{
    setObjectName(QStringLiteral("rvListStyles"));
}

// Compares the levels only; name and flags may differ. To find the next match, pass the last
// result plus 1.
int TRVListStyleSheet::Find(const QList<TRVListLevel>& levels, int from) const
{
    for (int i = qMax(0, from); i < Styles.size(); ++i)
        if (Styles.at(i).Levels == levels)
            return i;
    return -1;
}

int TRVListStyleSheet::Add(const TRVListStyle& style)
{
    Styles << style;
    return int(Styles.size()) - 1;
}

TRVListStyleSheet* ListStyleSheet(const QTextDocument* doc)
{
    // Searches by type, as the null name matches any object name. Only direct children count.
    return doc ? doc->findChild<TRVListStyleSheet*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

TRVListStyleSheet* EnsureListStyleSheet(QTextDocument* doc)
{
    TRVListStyleSheet* sheet = ListStyleSheet(doc);
    return sheet ? sheet : new TRVListStyleSheet(doc);
}

QByteArray ListStyleSheetBytes(const QTextDocument* doc)
{
    const TRVListStyleSheet* sheet = ListStyleSheet(doc);
    // No sheet and an empty sheet both give no bytes, which ReadListStyleSheet accepts as no
    // styles.
    if (!sheet || sheet->Styles.isEmpty())
        return {};
    Out o;
    o.U32(quint32(sheet->Styles.size()));
    for (const TRVListStyle& s : sheet->Styles) {
        o.Text(s.StyleName);
        o.U8(s.OneLevelPreview ? 1 : 0);
        o.U8(s.Standard ? 1 : 0);
        o.U32(quint32(s.Levels.size()));
        for (const TRVListLevel& l : s.Levels) {
            // The enum's position is what gets stored, so reordering TRVListType would change the
            // meaning of saved texts.
            o.U8(quint8(l.ListType));
            o.Text(l.FormatString);
            o.I32(l.LeftIndent);
            o.I32(l.FirstIndent);
            o.I32(l.MarkerIndent);
            o.Text(l.FontName);
            o.I32(l.FontSize);
            o.I32(l.Charset);
            o.I32(l.StartFrom);
        }
    }
    return o.bytes;
}

bool ReadListStyleSheet(const QByteArray& bytes, QList<TRVListStyle>& styles)
{
    // After a false result the list may still hold the styles read before the damage; callers must
    // not use it.
    styles.clear();
    if (bytes.isEmpty())
        return true;
    In in(bytes);
    quint32 count = 0;
    // A style takes at least 10 bytes, a level 33.
    if (!in.Count(count, 10))
        return false;
    for (quint32 k = 0; k < count; ++k) {
        TRVListStyle s;
        quint8 preview = 0, standard = 0;
        quint32 levels = 0;
        if (!in.Text(s.StyleName) || !in.U8(preview) || !in.U8(standard) || !in.Count(levels, 33)
            || levels > quint32(kListLevels))
            return false;
        s.OneLevelPreview = preview != 0;
        s.Standard = standard != 0;
        for (quint32 i = 0; i < levels; ++i) {
            TRVListLevel l;
            quint8 type = 0;
            qint32 left = 0, first = 0, marker = 0, size = 0, charset = 0, start = 0;
            // The type is checked before the cast below, so no value outside the enum gets into a
            // level.
            if (!in.U8(type) || type > rvlstUpperRoman || !in.Text(l.FormatString) || !in.I32(left)
                || !in.I32(first) || !in.I32(marker) || !in.Text(l.FontName) || !in.I32(size) || !in.I32(charset)
                || !in.I32(start))
                return false;
            l.ListType = TRVListType(type);
            l.LeftIndent = left;
            l.FirstIndent = first;
            l.MarkerIndent = marker;
            l.FontSize = size;
            l.Charset = charset;
            l.StartFrom = start;
            s.Levels << l;
        }
        styles << s;
    }
    // Bytes left over count as damage too.
    return in.Left() == 0;
}
