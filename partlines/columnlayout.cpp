// The line grid's column layout: alignments, colours and fonts in the column stream.
#include "partlines/columnlayout.h"

#include "partlines/datagridmodel.h"
#include "platform/stream/componentstream.h"

#include <QFontInfo>
#include <QStringList>
#include <cmath>
#include <exception>
#include <QMenu>

namespace {

// Saving writes this name as the root's class and loading insists on it, so a changed name makes
// layouts already stored unreadable.
const QString kWrapperClass = QStringLiteral("TColumnsWrapper");
const QString kColumnsProperty = QStringLiteral("Columns");

// AlignmentIdent and AlignmentOf address these names by position: left, right, centre.
const QStringList kAlignments = {QStringLiteral("taLeftJustify"), QStringLiteral("taRightJustify"),
                                 QStringLiteral("taCenter")};
// Here and in the next two lists the position is the enum's value: ColumnItem indexes with the
// enum and ReadColumn casts the index back. A new enum value needs its name at the same place, or
// saving reads past the list or writes a wrong name.
const QStringList kButtonStyles = {QStringLiteral("cbsAuto"), QStringLiteral("cbsEllipsis"), QStringLiteral("cbsNone")};
const QStringList kFormats = {QStringLiteral("cfString"), QStringLiteral("cfNumber"),   QStringLiteral("cfDate"),
                              QStringLiteral("cfdblocate"), QStringLiteral("cfcombo"), QStringLiteral("cfcheck")};
const QStringList kKinds = {QStringLiteral("deInteger"), QStringLiteral("deFloat"), QStringLiteral("deCurrency")};
// StyleNames and ApplyStyles use the same positions, so reordering must be done in both.
const QStringList kStyles = {QStringLiteral("fsBold"), QStringLiteral("fsItalic"), QStringLiteral("fsUnderline"),
                             QStringLiteral("fsStrikeOut")};

// Tests single bits, so vertical flags in the same value do not matter. Whatever is neither right
// nor centred, such as justified text, is written as left.
QString AlignmentIdent(Qt::Alignment a)
{
    if (a & Qt::AlignRight)
        return kAlignments[1];
    if (a & Qt::AlignHCenter)
        return kAlignments[2];
    return kAlignments[0];
}

// An unknown name gives index -1 and so falls to left, like the name for left itself.
Qt::Alignment AlignmentOf(const QString& ident)
{
    const int i = kAlignments.indexOf(ident);
    return i == 1 ? Qt::AlignRight : i == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
}

// The item holds an alignment other than left under `name`.
bool HoldsAlignment(const TStreamProperties& p, const QString& name)
{
    const TStreamValue* v = p.Find(name);
    return v && AlignmentOf(v->AsText()) != Qt::AlignLeft;
}

// A missing property and an unknown name both give the fallback. The callers pass the current
// value, so their enum casts never see -1.
int IndexOfIdent(const QStringList& names, const TStreamValue* v, int fallback)
{
    if (!v)
        return fallback;
    const int i = names.indexOf(v->AsText());
    return i < 0 ? fallback : i;
}

// A colour with a "cl" name travels as an identifier, any other as its number. ColorOf reads both
// forms and keeps the fallback for a name it cannot resolve.
TStreamValue ColorValue(TColor c)
{
    const QString text = ColorToString(c);
    return text.startsWith(QLatin1String("cl")) ? TStreamValue::Ident(text) : TStreamValue::Integer(c);
}

TColor ColorOf(const TStreamValue& v, TColor fallback)
{
    if (v.IsInteger())
        return TColor(v.AsInteger());
    return StringToColorDef(v.AsText(), fallback);
}

QStringList StyleNames(const QFont& f)
{
    QStringList s;
    if (f.bold())
        s << kStyles[0];
    if (f.italic())
        s << kStyles[1];
    if (f.underline())
        s << kStyles[2];
    if (f.strikeOut())
        s << kStyles[3];
    return s;
}

// Sets all four styles, so one that is not in the list is switched off: a bold font given just
// "fsItalic" ends up italic and not bold.
void ApplyStyles(QFont& f, const QStringList& s)
{
    f.setBold(s.contains(kStyles[0]));
    f.setItalic(s.contains(kStyles[1]));
    f.setUnderline(s.contains(kStyles[2]));
    f.setStrikeOut(s.contains(kStyles[3]));
}

// Font sub-properties: Charset, Color, Height (pixels at 96 dpi, negative), Name, Style.
void AddFont(TStreamProperties& p, const QString& prefix, const QFont& f, TColor color)
{
    // The value is fixed and does not come from the font; ReadFont looks at no more than its
    // presence.
    p.Add(prefix + QStringLiteral(".Charset"), TStreamValue::Ident(QStringLiteral("DEFAULT_CHARSET")));
    p.Add(prefix + QStringLiteral(".Color"), ColorValue(color));
    // Qt reports a point size of -1 for a font sized in pixels, hence the second branch. A 10 pt
    // font gives 13.33 and is stored as -13; ReadFont turns that into 9.75 pt, which is stored as
    // -13 again, so repeated cycles do not drift.
    const double points = f.pointSizeF() > 0 ? f.pointSizeF() : f.pixelSize() * 72.0 / 96.0;
    p.Add(prefix + QStringLiteral(".Height"), TStreamValue::Integer(-std::lround(points * 96.0 / 72.0)));
    p.Add(prefix + QStringLiteral(".Name"), TStreamValue::String(f.family()));
    p.Add(prefix + QStringLiteral(".Style"), TStreamValue::SetOf(StyleNames(f)));
}

// Changes just the parts the stream carries; `f` and `color` must therefore come in with the
// current values. The result tells whether any part was present, so that callers leave the font
// unassigned otherwise.
bool ReadFont(const TStreamProperties& p, const QString& prefix, QFont& f, TColor& color)
{
    bool any = false;
    if (const TStreamValue* v = p.Find(prefix + QStringLiteral(".Name"))) {
        f.setFamily(v->AsText());
        any = true;
    }
    if (const TStreamValue* v = p.Find(prefix + QStringLiteral(".Height"))) {
        const qint64 h = v->AsInteger();
        // The sign is dropped. A height of 0 or from 1000 up leaves the size alone but still
        // counts as a font found.
        if (h != 0 && std::llabs(h) < 1000)
            f.setPointSizeF(std::llabs(h) * 72.0 / 96.0);
        any = true;
    }
    if (const TStreamValue* v = p.Find(prefix + QStringLiteral(".Style"))) {
        ApplyStyles(f, v->Set);
        any = true;
    }
    if (const TStreamValue* v = p.Find(prefix + QStringLiteral(".Color"))) {
        color = ColorOf(*v, color);
        any = true;
    }
    // A font that carries nothing but its character set also counts as present.
    return any || p.Find(prefix + QStringLiteral(".Charset"));
}

// Properties behind `stored` or IsStored are written when the column holds a value of its own; the
// others go out every time. MergeColumns relies on this: a missing alignment or caption tells it
// to leave the program's setting in place.
TStreamCollectionItem ColumnItem(const TColumn& c)
{
    TStreamCollectionItem item;
    TStreamProperties& p = item.Properties;
    auto stored = [&](TColumnProperty k) { return c.IsStored(k); };
    if (stored(TColumnProperty::EditMask))
        p.Add(QStringLiteral("EditMask"), TStreamValue::String(c.EditMask));
    if (stored(TColumnProperty::MaxLength))
        p.Add(QStringLiteral("MaxLength"), TStreamValue::Integer(c.MaxLength));
    p.Add(QStringLiteral("LimitToList"), TStreamValue::Boolean(c.LimitToList));
    if (stored(TColumnProperty::Alignment))
        p.Add(QStringLiteral("Alignment"), TStreamValue::Ident(AlignmentIdent(c.Alignment())));
    if (stored(TColumnProperty::ButtonStyle))
        p.Add(QStringLiteral("ButtonStyle"), TStreamValue::Ident(kButtonStyles[c.ButtonStyle]));
    if (stored(TColumnProperty::Format))
        p.Add(QStringLiteral("Format"), TStreamValue::Ident(kFormats[c.Format()]));
    if (stored(TColumnProperty::Color))
        p.Add(QStringLiteral("Color"), ColorValue(c.Color()));
    if (stored(TColumnProperty::DropDownRows))
        p.Add(QStringLiteral("DropDownRows"), TStreamValue::Integer(c.DropDownRows));
    // The colour is a constant, as the column's own colour travels under "Color". ReadColumn
    // accordingly drops the colour it reads with this font.
    if (stored(TColumnProperty::Font))
        AddFont(p, QStringLiteral("Font"), c.Font(), tcolor::clWindowText);
    if (stored(TColumnProperty::PickList)) {
        std::vector<TStreamValue> list;
        for (const QString& s : c.PickList())
            list.push_back(TStreamValue::String(s));
        p.Add(QStringLiteral("PickList.Strings"), TStreamValue::ListOf(std::move(list)));
    }
    // A menu cannot travel itself, so its object name stands for it; a column without a menu
    // writes nothing.
    if (stored(TColumnProperty::PopupMenu) && c.PopupMenu)
        p.Add(QStringLiteral("PopupMenu"), TStreamValue::Ident(c.PopupMenu->objectName()));
    if (stored(TColumnProperty::ReadOnly))
        p.Add(QStringLiteral("ReadOnly"), TStreamValue::Boolean(c.ReadOnly()));
    if (c.Title().IsStored(TTitleProperty::Alignment))
        p.Add(QStringLiteral("Title.Alignment"), TStreamValue::Ident(AlignmentIdent(c.Title().Alignment())));
    if (c.Title().IsStored(TTitleProperty::Caption))
        p.Add(QStringLiteral("Title.Caption"), TStreamValue::String(c.Title().Caption()));
    if (c.Title().IsStored(TTitleProperty::Font))
        AddFont(p, QStringLiteral("Title.Font"), c.Title().Font(), c.Title().FontColor());
    if (stored(TColumnProperty::DisplayMask))
        p.Add(QStringLiteral("DisplayMask"), TStreamValue::String(c.DisplayMask));
    // From here on nothing is conditional: Width and FieldName are what MergeColumns needs to find
    // and size each column.
    p.Add(QStringLiteral("Width"), TStreamValue::Integer(c.Width()));
    p.Add(QStringLiteral("FieldName"), TStreamValue::String(c.FieldName()));
    p.Add(QStringLiteral("CheckField"), TStreamValue::Boolean(c.CheckField));
    p.Add(QStringLiteral("NumericDigits"), TStreamValue::Integer(c.NumericDigits));
    p.Add(QStringLiteral("NumericKind"), TStreamValue::Ident(kKinds[c.NumericKind]));
    p.Add(QStringLiteral("NumericPrecision"), TStreamValue::Integer(c.NumericPrecision));
    p.Add(QStringLiteral("ButtonExists"), TStreamValue::Boolean(c.ButtonExists));
    p.Add(QStringLiteral("Intern"), TStreamValue::Boolean(c.Intern));
    p.Add(QStringLiteral("Streaming"), TStreamValue::Boolean(c.Streaming));
    return item;
}

// Assigns what an item carries; unknown properties are ignored.
void ReadColumn(TColumn& c, const TStreamProperties& p)
{
    // Setters run just for properties found in the stream, because MergeColumns later asks the
    // read column IsStored and FontAssigned to learn what the layout holds.
    if (const TStreamValue* v = p.Find(QStringLiteral("EditMask")))
        c.EditMask = v->AsText();
    if (const TStreamValue* v = p.Find(QStringLiteral("MaxLength")))
        c.MaxLength = int(v->AsInteger());
    if (const TStreamValue* v = p.Find(QStringLiteral("LimitToList")))
        c.LimitToList = v->AsBoolean(true);
    if (const TStreamValue* v = p.Find(QStringLiteral("Alignment")))
        c.SetAlignment(AlignmentOf(v->AsText()));
    c.ButtonStyle = TColumnButtonStyle(IndexOfIdent(kButtonStyles, p.Find(QStringLiteral("ButtonStyle")), c.ButtonStyle));
    // The extra test keeps SetFormat from being called with the column's own current format when
    // the stream has none.
    if (p.Find(QStringLiteral("Format")))
        c.SetFormat(TColumnFormat(IndexOfIdent(kFormats, p.Find(QStringLiteral("Format")), c.Format())));
    if (const TStreamValue* v = p.Find(QStringLiteral("Color")))
        c.SetColor(ColorOf(*v, c.Color()));
    // Raised to 0 before the cast, as -1 would otherwise become 4294967295 rows.
    if (const TStreamValue* v = p.Find(QStringLiteral("DropDownRows")))
        c.DropDownRows = unsigned(std::max<qint64>(0, v->AsInteger(7)));
    // Starts from the column's current font, so a stream with a style alone keeps family and size.
    QFont f = c.Font();
    TColor ignored = tcolor::clWindowText;
    if (ReadFont(p, QStringLiteral("Font"), f, ignored))
        c.SetFont(f);
    if (const TStreamValue* v = p.Find(QStringLiteral("PickList.Strings"))) {
        QStringList list;
        for (const TStreamValue& s : v->List)
            list << s.AsText();
        c.PickList() = list;
    }
    if (const TStreamValue* v = p.Find(QStringLiteral("ReadOnly")))
        c.SetReadOnly(v->AsBoolean());
    if (const TStreamValue* v = p.Find(QStringLiteral("Title.Alignment")))
        c.Title().SetAlignment(AlignmentOf(v->AsText()));
    if (const TStreamValue* v = p.Find(QStringLiteral("Title.Caption")))
        c.Title().SetCaption(v->AsText());
    // Unlike the cell font, the title font carries a real colour, and both are assigned together.
    QFont tf = c.Title().Font();
    TColor tc = c.Title().FontColor();
    if (ReadFont(p, QStringLiteral("Title.Font"), tf, tc)) {
        c.Title().SetFont(tf);
        c.Title().SetFontColor(tc);
    }
    if (const TStreamValue* v = p.Find(QStringLiteral("DisplayMask")))
        c.DisplayMask = v->AsText();
    // Clamped as a 64-bit number before it is narrowed to int, so a huge value cannot wrap around.
    // The lower limit is -1 because that width marks a hidden column.
    if (const TStreamValue* v = p.Find(QStringLiteral("Width")))
        c.SetWidth(int(std::clamp<qint64>(v->AsInteger(), -1, 100000)));
    if (const TStreamValue* v = p.Find(QStringLiteral("FieldName")))
        c.SetFieldName(v->AsText());
    if (const TStreamValue* v = p.Find(QStringLiteral("CheckField")))
        c.CheckField = v->AsBoolean();
    if (const TStreamValue* v = p.Find(QStringLiteral("NumericDigits")))
        c.NumericDigits = int(v->AsInteger(c.NumericDigits));
    c.NumericKind = TEditDataType_(IndexOfIdent(kKinds, p.Find(QStringLiteral("NumericKind")), c.NumericKind));
    if (const TStreamValue* v = p.Find(QStringLiteral("NumericPrecision")))
        c.NumericPrecision = int(v->AsInteger(c.NumericPrecision));
    if (const TStreamValue* v = p.Find(QStringLiteral("ButtonExists")))
        c.ButtonExists = v->AsBoolean(true);
    if (const TStreamValue* v = p.Find(QStringLiteral("Intern")))
        c.Intern = v->AsBoolean();
    if (const TStreamValue* v = p.Find(QStringLiteral("Streaming")))
        c.Streaming = v->AsBoolean();
}

// Clears the flags, fits ColCount, applies the stored widths.
void FinishLoad(TDataGridModel& grid, TDataGridColumns& columns, int updateCount)
{
    // The handler runs before the widths are collected, so widths it changes are the ones that get
    // applied below.
    if (grid.OnChangeColumnsLayout)
        grid.OnChangeColumnsLayout(&grid, columns);
    std::vector<int> widths;
    for (int i = 0; i < columns.Count(); ++i)
        widths.push_back(columns[i]->Width());
    // Both flags go back before the column count is fitted and the widths are set, so these last
    // steps run as ordinary changes. The count is the value from before the load, not a decrement.
    grid.ColumnUpdateCount = updateCount;
    grid.UseStoredWidths = false;
    if (grid.ColCount() != columns.Count())
        grid.SetColCount(columns.Count());
    // the grid keeps at least two columns: one it adds has no stored width
    for (int i = 0; i < columns.Count() && i < grid.ColCount() && size_t(i) < widths.size(); ++i)
        columns[i]->SetWidth(widths[size_t(i)]);
    if (grid.View())
        grid.View()->InvalidateGrid();
}


// Hides all but column 0, takes the user's settings of each stored namesake and
// exchanges columns (cells included) so that the order follows the stream.
// `items`: what the stream holds for each read column.
void MergeColumns(TDataGridModel& grid, const TDataGridColumns& read, const std::vector<TStreamCollectionItem>& items)
{
    // Columns missing from the stream stay at the -1 set here. The loop starts at 1, so column 0
    // keeps its width even if the stream does not mention it.
    TDataGridColumns& columns = grid.Columns();
    for (int i = 1; i < columns.Count(); ++i)
        columns[i]->SetWidth(-1);
    for (int i = 0; i < read.Count(); ++i) {
        const TColumn& r = *read[i];
        int j = -1;
        // The first column with exactly this name is taken. A stored column without a namesake is
        // skipped, so a layout can neither add nor remove columns in this mode.
        for (int k = 0; k < columns.Count() && j < 0; ++k)
            if (columns[k]->FieldName() == r.FieldName())
                j = k;
        if (j < 0)
            continue;
        TColumn& c = *columns[j];
        // An internal column takes part in the ordering below but accepts no settings. Its width
        // is not restored either, so it stays hidden unless it was column 0 at the start.
        if (!c.Intern) {
            // only what the layout holds as a save writes it: a default (or a left alignment,
            // which no save writes) taken here would replace the program's, the next save would
            // write that, and the layout would change on every cycle
            const TStreamProperties& p = items[size_t(i)].Properties;
            if (HoldsAlignment(p, QStringLiteral("Alignment")))
                c.SetAlignment(r.Alignment());
            if (HoldsAlignment(p, QStringLiteral("Title.Alignment")))
                c.Title().SetAlignment(r.Title().Alignment());
            if (p.Find(QStringLiteral("Title.Caption")))
                c.Title().SetCaption(r.Title().Caption());
            // Just bold, italic, underline and strikeout are taken over; family, size and colour
            // remain those of the program. The cell font below is handled the same way.
            if (r.Title().IsStored(TTitleProperty::Font)) {
                QFont tf = c.Title().Font();
                ApplyStyles(tf, StyleNames(r.Title().Font()));
                c.Title().SetFont(tf);
            }
            if (r.FontAssigned()) {
                QFont f = c.Font();
                ApplyStyles(f, StyleNames(r.Font()));
                c.SetFont(f);
            }
            // Pick list and width are taken without asking what the stream holds, so a stream
            // lacking a pick list replaces the program's with that of the freshly read column.
            c.PickList() = r.PickList();
            c.SetWidth(r.Width());
        }
        // Two moves make one exchange. With A B C D, i = 1 and j = 3, the first move gives A D B C
        // and the second, from 2 to 3, gives A D C B. Neighbours are exchanged by the first move
        // alone. `i` counts unmatched stream columns too, so it can exceed the grid's last index,
        // and then nothing moves.
        if (j != i && i < columns.Count()) {
            const int a = std::min(i, j), b = std::max(i, j);
            grid.MoveColumn(b, a);
            if (b > a + 1)
                grid.MoveColumn(a + 1, b);
        }
    }
    // the quantity's five digits also where the layout lacks it: else they would come
    // with the next load of the layout this one saves
    for (int k = 0; k < columns.Count(); ++k)
        if (!columns[k]->Intern && columns[k]->FieldName() == QLatin1String("Stueck"))
            columns[k]->NumericDigits = 5;
}

}   // namespace

QByteArray SaveColumnsToStream(TDataGridModel& grid)
{
    TStreamObject root;
    root.ClassName = kWrapperClass;
    std::vector<TStreamCollectionItem> items;
    // Raised while the columns are read and lowered on both ways out; a count left too high would
    // keep the grid in its updating state.
    ++grid.ColumnUpdateCount;
    try {
        const TDataGridColumns& columns = grid.Columns();
        for (int i = 0; i < columns.Count(); ++i)
            items.push_back(ColumnItem(*columns[i]));
    } catch (...) {
        --grid.ColumnUpdateCount;
        throw;
    }
    --grid.ColumnUpdateCount;
    root.Properties.Add(kColumnsProperty, TStreamValue::Collection(std::move(items)));
    return WriteComponentStream(root);
}

void LoadColumnsFromStream(TDataGridModel& grid, const QByteArray& bytes)
{
    TStreamObject root;
    QString error;
    // Parsing and the check of the root come before any change to the grid. A stream that parses
    // but has another root class, or no column collection, is treated like one that does not
    // parse.
    bool ok = ReadComponentStream(bytes, root, &error);
    const TStreamValue* items = ok ? root.Properties.Find(kColumnsProperty) : nullptr;
    if (ok && (root.ClassName != kWrapperClass || !items || items->Type != TValueType::vaCollection)) {
        ok = false;
        error = QStringLiteral("Ungültiges Spaltenlayout");
    }
    TDataGridColumns& columns = grid.Columns();
    // The widths are remembered before UseStoredWidths is switched on and written back right
    // after, so the load starts from the widths the columns had before the switch.
    std::vector<int> current;
    for (int i = 0; i < columns.Count(); ++i)
        current.push_back(columns[i]->Width());
    // The old count is kept as a value, and FinishLoad puts exactly that back, whatever happens in
    // between.
    const int updateCount = grid.ColumnUpdateCount;
    grid.ColumnUpdateCount = updateCount + 1;
    grid.UseStoredWidths = true;
    for (int i = 0; i < columns.Count(); ++i)
        columns[i]->SetWidth(current[size_t(i)]);
    // An exception is held back until FinishLoad has restored the flags and widths, then thrown on
    // to the caller.
    std::exception_ptr failure;
    if (ok) {
        try {
            // Items are first read into a separate collection, so one that throws midway leaves
            // the grid's own columns unmerged. Each item adds one column, which is why
            // MergeColumns may pair read[i] with items[i].
            TDataGridColumns read(&grid);
            for (const TStreamCollectionItem& item : items->Items)
                ReadColumn(*read.Add(), item.Properties);
            // A full layout replaces the whole collection, formats and field names included;
            // otherwise existing columns take over selected settings.
            if (grid.FullColumnsStreaming)
                columns.Assign(read);
            else
                MergeColumns(grid, read, items->Items);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    FinishLoad(grid, columns, updateCount);
    if (failure)
        std::rethrow_exception(failure);
    // Reported last, as the caller may catch it and go on with a grid that is already in order
    // again.
    if (!ok)
        throw EReadError(error);
}

QByteArray SaveWidthsToStream(const TDataGridModel& grid)
{
    QStringList names;
    QList<int> widths;
    const TDataGridColumns& columns = grid.Columns();
    for (int i = 0; i < columns.Count(); ++i) {
        const QString name = columns[i]->FieldName();
        const int w = columns[i]->Width();
        // A repeated name keeps its first position but gets the last width: A=50, B=60, A=70 is
        // written as A=70, B=60.
        const int at = names.indexOf(name);
        if (at >= 0) {
            widths[at] = w;
        } else {
            names << name;
            widths << w;
        }
    }
    QStringList lines;
    for (int i = 0; i < names.size(); ++i)
        lines << names[i] + QLatin1Char('=') + QString::number(widths[i]);
    return lines.join(QStringLiteral("\r\n")).toUtf8();
}

void LoadWidthsFromStream(TDataGridModel& grid, const QByteArray& bytes, bool keepHidden)
{
    // An update already running belongs to the caller, so this function neither begins nor ends
    // one then.
    const bool own = !grid.Updating();
    if (own)
        grid.BeginUpdate();
    try {
        // Splitting at LF and dropping a trailing CR reads both CR LF and plain LF lines.
        const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
        for (QString line : lines) {
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            // The first "=" divides name and width; lines without one, such as an empty last line,
            // are skipped.
            const int eq = line.indexOf(QLatin1Char('='));
            if (eq < 0)
                continue;
            const int col = grid.IndexOfFieldName(line.left(eq));
            // Column 0 is left out along with unknown names, so its width cannot be changed this
            // way.
            if (col <= 0 || col >= grid.ColCount())
                continue;
            TColumn* c = grid.Columns()[col];
            bool isNumber = false;
            int width = line.mid(eq + 1).trimmed().toInt(&isNumber);
            if (!isNumber)
                width = 20;
            // With keepHidden a column now at -1 stays hidden whatever the line says; without it,
            // a stored width shows the column again.
            if (!(keepHidden && c->Width() == -1))
                c->SetWidth(width);
            // Narrow widths are raised: "5" becomes 10, while "-1" passes as hidden.
            if (c->Width() != -1 && c->Width() < 10)
                c->SetWidth(10);
        }
    } catch (...) {
        if (own)
            grid.EndUpdate();
        throw;
    }
    if (own)
        grid.EndUpdate();
}
