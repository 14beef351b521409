// Search words in the manager's grids: matching, bold drawing, memo summaries.
#include "tablegrids/gridtexthelpers.h"

#include <QRegularExpression>

#include "platform/db/dataset.h"
#include "tablegrids/gridcolumns.h"
#include "uikit/menuhtml.h"

// Splits search texts, matches and draws fields by the resulting words, condenses memos to a
// summary and adds styled grid columns. The word list from SplitSearchWords is what the matching
// and the drawing function take, and both hand the work on to shared grid functions. The memo
// summary and the column helper stand apart from it, and no state is shared between calls.
void SplitSearchWords(QStringList& list, const QString& text, const std::function<QString(const QString&)>& converter)
{
    ExtractSearchWords(list, text, 0, converter);
}

bool RecordMatchesSearchWords(const QStringList& list, const std::vector<db::Field*>& fields)
{
    return FieldsContainSearchWord(list, fields);
}

void DrawFieldWithSearchWords(const QStringList& list, QPainter& canvas, const db::Field* field, bool colored,
                              int flags, bool& drawn, const QRect& rect)
{
    DrawHighlightedField(list, canvas, field, colored, flags, drawn, rect);
}

// A null field gives an empty text even in the short form, where an empty memo gives "Keine".
void GetMemoFieldSummary(const db::Field* field, bool shortForm, QString& text)
{
    text.clear();
    if (!field)
        return;
    // CR LF stands first in the pattern so that it counts as one break, not two.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    const QStringList lines = field->AsString().split(breaks);
    if (shortForm) {
        // Only empty lines at the end are dropped: "A" with a trailing CR LF gives "A", "A" and
        // "B" on two lines give "A..", and an empty first line before "B" gives just "..".
        QStringList present = lines;
        while (!present.isEmpty() && present.last().isEmpty())
            present.removeLast();
        if (present.isEmpty() || (present.size() == 1 && present.first().isEmpty()))
            text = QStringLiteral("Keine");
        else if (present.size() == 1)
            text = present.first();
        else
            text = present.first() + QStringLiteral("..");
        return;
    }
    for (const QString& line : lines)
        if (!line.isEmpty())
            text += line + QStringLiteral("\r\n");
}

dbgrids::TColumn* AddStyledGridColumn(bool batch, dbgrids::TDBGridColumns& columns, const QString& fieldName,
                                      const QString& caption, int width, bool visible, bool indexed)
{
    if (batch)
        columns.BeginUpdate();
    dbgrids::TColumn* column = nullptr;
    try {
        column = columns.Add();
        column->SetFieldName(fieldName);
        column->Title()->SetCaption(caption);
        column->Title()->SetColor(0xFF8080);
        // Font is a copy; the new colour reaches the title only through SetFont.
        dbgrids::TGridFont font = column->Title()->Font();
        font.Color = tcolor::clWhite;
        column->Title()->SetFont(font);
        column->SetWidth(width);
        column->SetVisible(visible);
        column->SetIndexed(indexed);
    } catch (...) {
        // Closes the BeginUpdate above before the error goes on, so the columns are not left in
        // update mode.
        if (batch)
            columns.EndUpdate();
        throw;
    }
    if (batch)
        columns.EndUpdate();
    return column;
}
