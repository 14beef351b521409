// Column layouts of the data-aware grid: the ".COL" column stream and the ".COX" options.
#include "tablegrids/columnlayout.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "foundation/fileutils.h"
#include "foundation/strutils.h"
#include "platform/colors.h"
#include "platform/db/dataset.h"
#include "platform/programdir.h"
#include "platform/stream/componentstream.h"
#include "tablegrids/dbgrid.h"
#include "tablegrids/gridcolumns.h"

namespace dbgrids {

namespace {

// WriteLayoutStream puts this name on the stream's root object and ReadLayoutStream refuses a
// stream whose root has another one, so changing it makes the layouts already on disk unreadable.
constexpr char kWrapperClass[] = "TColumnsWrapper_";
// A column stream larger than this is no layout.
constexpr qint64 kMaxLayoutBytes = 16 * 1024 * 1024;
// Bytes of a ".COX" read at most (four short lines).
constexpr qint64 kMaxOptionBytes = 64 * 1024;

// Tests single flags, so a vertical flag in the same value does no harm: AlignRight | AlignVCenter
// still gives "taRightJustify". Whatever has neither the right nor the centre flag is written as
// left.
QString AlignmentIdent(Qt::Alignment a)
{
    if (a & Qt::AlignRight)
        return QStringLiteral("taRightJustify");
    if (a & Qt::AlignHCenter)
        return QStringLiteral("taCenter");
    return QStringLiteral("taLeftJustify");
}

// The way back from AlignmentIdent. An unknown identifier falls through to left, so callers that
// must tell "left" from "not stored" look for the property with Find first.
Qt::Alignment AlignmentOf(const TStreamProperties& p, const QString& name)
{
    const QString ident = p.Text(name);
    if (ident == QLatin1String("taRightJustify"))
        return Qt::AlignRight;
    if (ident == QLatin1String("taCenter"))
        return Qt::AlignHCenter;
    return Qt::AlignLeft;
}

void AddFont(TStreamProperties& p, const QString& prefix, const TGridFont& font)
{
    const QFont& f = font.Font;
    p.Add(prefix + QStringLiteral("Color"), TStreamValue::Ident(ColorToString(font.Color)));
    // A QFont sized in points reports a pixel size of -1, so the pixels are then worked out at 96
    // dpi: 9 points give 9 * 96 / 72 = 12, which is stored as -12. The height goes out negated in
    // both cases.
    const int pixels = f.pixelSize() > 0 ? f.pixelSize() : qRound(f.pointSizeF() * 96.0 / 72.0);
    p.Add(prefix + QStringLiteral("Height"), TStreamValue::Integer(-pixels));
    p.Add(prefix + QStringLiteral("Name"), TStreamValue::String(f.family()));
    QStringList style;
    if (f.bold())
        style << QStringLiteral("fsBold");
    if (f.italic())
        style << QStringLiteral("fsItalic");
    if (f.underline())
        style << QStringLiteral("fsUnderline");
    if (f.strikeOut())
        style << QStringLiteral("fsStrikeOut");
    p.Add(prefix + QStringLiteral("Style"), TStreamValue::SetOf(style));
}

// The stored values of one column, in the order of the column's properties.
TStreamProperties ColumnProperties(TColumn* c)
{
    TStreamProperties p;
    if (c->IsAlignmentAssigned())
        p.Add(QStringLiteral("Alignment"), TStreamValue::Ident(AlignmentIdent(c->Alignment())));
    if (c->ButtonStyle() != cbsAuto)
        p.Add(QStringLiteral("ButtonStyle"),
              TStreamValue::Ident(c->ButtonStyle() == cbsEllipsis ? QStringLiteral("cbsEllipsis")
                                                                   : QStringLiteral("cbsNone")));
    // Being assigned is not enough here: a colour set to the same value as the default is left out
    // too.
    if (c->IsColorAssigned() && c->Color() != c->DefaultColor())
        p.Add(QStringLiteral("Color"), TStreamValue::Ident(ColorToString(c->Color())));
    if (c->DropDownRows() != 7)
        p.Add(QStringLiteral("DropDownRows"), TStreamValue::Integer(c->DropDownRows()));
    if (c->Expanded())
        p.Add(QStringLiteral("Expanded"), TStreamValue::Boolean(true));
    if (!c->FieldName().isEmpty())
        p.Add(QStringLiteral("FieldName"), TStreamValue::String(c->FieldName()));
    if (c->IsFontAssigned())
        AddFont(p, QStringLiteral("Font."), c->Font());
    if (c->HasPickList() && !c->PickList().isEmpty()) {
        std::vector<TStreamValue> lines;
        for (const QString& s : c->PickList())
            lines.push_back(TStreamValue::String(s));
        p.Add(QStringLiteral("PickList.Strings"), TStreamValue::ListOf(std::move(lines)));
    }
    if (c->IsReadOnlyAssigned() && c->ReadOnly() != c->DefaultReadOnly())
        p.Add(QStringLiteral("ReadOnly"), TStreamValue::Boolean(c->ReadOnly()));
    TColumnTitle* t = c->Title();
    // A title aligned left is left out even when that was assigned, as the flag test lets just
    // right and centre through.
    if (t->IsAlignmentAssigned() && (t->Alignment() & (Qt::AlignRight | Qt::AlignHCenter)))
        p.Add(QStringLiteral("Title.Alignment"), TStreamValue::Ident(AlignmentIdent(t->Alignment())));
    if (t->IsCaptionAssigned() && t->Caption() != t->DefaultCaption())
        p.Add(QStringLiteral("Title.Caption"), TStreamValue::String(t->Caption()));
    if (t->IsColorAssigned() && t->Color() != t->DefaultColor())
        p.Add(QStringLiteral("Title.Color"), TStreamValue::Ident(ColorToString(t->Color())));
    if (t->IsFontAssigned())
        AddFont(p, QStringLiteral("Title.Font."), t->Font());
    // Written without a condition, as is WordBreak at the end, so even a column with nothing but
    // defaults has properties in the stream.
    p.Add(QStringLiteral("FocusWidth"), TStreamValue::Integer(c->FocusWidth()));
    // the stored width, also of a hidden column
    if (c->IsWidthAssigned() && c->RawWidth() != c->DefaultWidth())
        p.Add(QStringLiteral("Width"), TStreamValue::Integer(c->RawWidth()));
    // Just the hidden state is stored; the reader takes a missing "Visible" as true, and the two
    // must stay in step.
    if (!c->Visible())
        p.Add(QStringLiteral("Visible"), TStreamValue::Boolean(false));
    if (c->IndexStyle() != idxNone)
        p.Add(QStringLiteral("IndexStyle"),
              TStreamValue::Ident(c->IndexStyle() == idxAscending ? QStringLiteral("idxAscending")
                                                                   : QStringLiteral("idxDescending")));
    if (c->Indexed())
        p.Add(QStringLiteral("Indexed"), TStreamValue::Boolean(true));
    if (c->ItemIndex() != -1)
        p.Add(QStringLiteral("ItemIndex"), TStreamValue::Integer(c->ItemIndex()));
    if (!c->DisplayFormat().isEmpty())
        p.Add(QStringLiteral("DisplayFormat"), TStreamValue::String(c->DisplayFormat()));
    if (c->Tag() != 0)
        p.Add(QStringLiteral("Tag"), TStreamValue::Integer(c->Tag()));
    if (!c->Resize())
        p.Add(QStringLiteral("Resize"), TStreamValue::Boolean(false));
    if (!c->Comment().isEmpty())
        p.Add(QStringLiteral("Comment"), TStreamValue::String(c->Comment()));
    p.Add(QStringLiteral("WordBreak"), TStreamValue::Boolean(c->WordBreak()));
    return p;
}

QString ExecutableName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

// True for a line that exists and reads as the number 1. A missing line, an empty one, "0" or text
// gives false, so a short options file switches the missing options off.
bool LineSet(const QStringList& lines, int index)
{
    bool ok = false;
    return index < lines.size() && lines[index].toInt(&ok) == 1 && ok;
}

} // namespace

// ---------------------------------------------------------------------------
// File names

QString GetLayoutFolder()
{
    return ProgramFile(QStringLiteral("USERDEFCOLUMNS")) + QLatin1Char('/');
}

QString LayoutOptionsFileName(const QString& colFileName)
{
    QString name = colFileName;
    // Swaps the ending whatever its case: "a.COL" and "a.col" both become "a.COX". A name with
    // another ending keeps it and gets ".COX" added.
    if (name.endsWith(QLatin1String(".COL"), Qt::CaseInsensitive))
        name.chop(4);
    return name + QStringLiteral(".COX");
}

// Moves a layout and its options file from the place ProgramFile gives for the bare name into the
// layout folder. Once moved, the old files are gone, so later calls find nothing to do and the
// files in the folder stay as they are.
void ResolveLayoutFile(const QString& FileName)
{
    try {
        ForceDirectoryPath(GetLayoutFolder());
        const QString base = QFileInfo(FileName).fileName();
        for (const QString& name : {base, LayoutOptionsFileName(base)}) {
            const QString old = ProgramFile(name);
            if (!QFileInfo(old).isFile())
                continue;
            const QString target = GetLayoutFolder() + name;
            // QFile::rename does not overwrite an existing file, so the target has to go first;
            // the file from the old place thereby wins over one already in the folder.
            QFile::remove(target);
            QFile::rename(old, target);
        }
    } catch (const EFileError&) {
        // a layout folder that cannot be made leaves the files where they are; reading and writing them say their own errors
    }
}

QString GetLayoutFileName(TI_CustomDBGrid* Grid, bool ForReading)
{
    (void)ForReading;
    if (!Grid)
        return {};
    const QString key = Grid->LayoutKey;
    // An absolute key is the full path without its ending: it is used as it stands, with no move
    // from the old place and no check of the name.
    if (!key.isEmpty() && QDir::isAbsolutePath(key))
        return key + QStringLiteral(".COL");
    // Program, grid and key are joined without separators: "app.exe", "Grid1" and "Orders" give
    // "app.exeGrid1Orders.COL". Renaming the program or the grid object therefore leads to a
    // different layout file.
    const QString base = ExecutableName() + Grid->objectName() + key + QStringLiteral(".COL");
    // no name leaves the layout folder
    if (base.contains(QLatin1Char('/')) || base.contains(QLatin1Char('\\')) || base.contains(QChar(0)))
        return {};
    ResolveLayoutFile(base);
    return GetLayoutFolder() + base;
}

// Writes four lines: column lines, row lines, the selected field's name, auto-size. LoadLayout
// reads them by position, so their order is the file format. Without a selected field the third
// line stays empty but is still written, which keeps auto-size in the fourth.
void SaveLayoutOptions(TI_CustomDBGrid* Grid, const QString& FileName)
{
    const TDBGridOptions o = Grid->Options();
    db::Field* f = Grid->GetSelectedField();
    const QString text = QString::fromLatin1(HasOpt(o, dgColLines) ? "1" : "0") + QStringLiteral("\r\n")
        + QString::fromLatin1(HasOpt(o, dgRowLines) ? "1" : "0") + QStringLiteral("\r\n")
        + (f ? f->FieldName() : QString()) + QStringLiteral("\r\n")
        + QString::fromLatin1(HasOpt(o, dgAutoSize) ? "1" : "0") + QStringLiteral("\r\n");
    WriteFileReplacing(FileName, text.toUtf8());
}

// ---------------------------------------------------------------------------
// Streams

void TDBGridColumns::WriteLayoutStream(QIODevice* Stream)
{
    TStreamObject wrapper;
    wrapper.ClassName = QString::fromLatin1(kWrapperClass);
    std::vector<TStreamCollectionItem> items;
    for (int i = 0; i < Count(); ++i) {
        TStreamCollectionItem item;
        item.Properties = ColumnProperties(Items(i));
        items.push_back(std::move(item));
    }
    wrapper.Properties.Add(QStringLiteral("Columns"), TStreamValue::Collection(std::move(items)));
    // The whole stream is built in memory and handed over in one write, so a count shorter than
    // its size means failure and is thrown as an error.
    const QByteArray bytes = WriteComponentStream(wrapper);
    if (Stream->write(bytes) != bytes.size())
        throw std::runtime_error(QStringLiteral("Fehler beim Schreiben der Spaltendatei: %1")
                                     .arg(Stream->errorString()).toStdString());
}

void TDBGridColumns::SaveLayoutToFile(const QString& FileName)
{
    // The stream goes into a buffer first, so an exception while it is being built comes before
    // the file is touched.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteLayoutStream(&buffer);
    WriteFileReplacing(FileName, buffer.data());
}

// Merges a stored layout into the columns the grid already has: entries are matched by field name,
// their width, visibility and alignments are applied, and the columns are swapped into the stored
// order. No column is created for good or removed. True means the stream was a valid layout, even
// if no entry matched.
bool TDBGridColumns::ReadLayoutStream(QIODevice* Stream)
{
    TI_CustomDBGrid* grid = grid_;
    if (!grid)
        return false;
    // Auto-size is off while the stored widths are set and comes back at the end, so the options
    // leave this method as they entered it.
    const bool autoSize = HasOpt(grid->Options(), dgAutoSize);
    if (autoSize)
        grid->SetOptions(grid->Options() & ~Opt(dgAutoSize));
    grid->BeginUpdate();
    // Taken before the helper column is added. The helper sits behind this count, so neither the
    // search nor the swaps below can pick it.
    const int count = Count();
    TColumn* temp = nullptr;
    BeginUpdate();
    bool result = false;
    try {
        TStreamObject wrapper;
        if (ReadComponentStream(Stream, wrapper) && wrapper.ClassName == QLatin1String(kWrapperClass)) {
            const TStreamValue* columns = wrapper.Properties.Find(QStringLiteral("Columns"));
            if (columns && columns->Type == TValueType::vaCollection) {
                temp = Add();
                temp->SetStored(false);
                for (int i = 0; i < int(columns->Items.size()); ++i) {
                    const TStreamProperties& p = columns->Items[size_t(i)].Properties;
                    const QString name = p.Text(QStringLiteral("FieldName"));
                    int j = 0;
                    while (j < count && Items(j)->FieldName() != name)
                        ++j;
                    // The layout names a field the grid does not have: the entry is skipped and
                    // the remaining ones are still applied.
                    if (j >= count)
                        continue;
                    TColumn* c = Items(j);
                    const std::int64_t width = p.Integer(QStringLiteral("Width"), 0);
                    // A missing width reads as 0 and fails this test, so the column keeps its
                    // present width, as it does for negative values and those above 100000.
                    if (width > 0 && width <= 100000)
                        c->SetWidth(int(width));
                    c->SetVisible(p.Boolean(QStringLiteral("Visible"), true));
                    // only what the layout holds: an alignment set here would be written
                    // by the next save, and the layout would change on every cycle
                    if (p.Find(QStringLiteral("Alignment")))
                        c->SetAlignment(AlignmentOf(p, QStringLiteral("Alignment")));
                    if (p.Find(QStringLiteral("Title.Alignment")))
                        c->Title()->SetAlignment(AlignmentOf(p, QStringLiteral("Title.Alignment")));
                    // Brings the column found at j to place i by a swap through the helper column.
                    // With columns A, B, C and a layout C, A, B: i = 0 swaps 0 and 2 (C, B, A), i
                    // = 1 swaps 1 and 2 (C, A, B), and i = 2 is already in place. Entries beyond
                    // the grid's column count have no place to go and just get their values set.
                    if (j != i && i < count) {
                        temp->Assign(*Items(i));
                        Items(i)->Assign(*Items(j));
                        Items(j)->Assign(*temp);
                    }
                }
                // Runs after the merge, as the stored visibility could have shown a slide column
                // again.
                if (grid->OnDrawSlideText)
                    for (int k = 0; k < count; ++k)
                        if (grid->IsSlideColumn(Items(k), false))
                            Items(k)->SetVisible(false);
                grid->FitImageColumn();
                result = true;
            }
        }
    } catch (const std::exception&) {
        // a damaged layout file: false, and the grid keeps the columns it has
        result = false;
    }
    // From here on the steps run after success and failure alike: the helper column goes before
    // the updates are released, and each BeginUpdate gets its EndUpdate, the inner one first.
    if (temp)
        Delete(IndexOf(temp));
    EndUpdate();
    grid->EndUpdate();
    if (autoSize)
        grid->SetOptions(grid->Options() | Opt(dgAutoSize));
    grid->UpdateScrollBar();
    return result;
}

// Loads the options file first and the columns second, so that ReadLayoutStream sees and restores
// the auto-size setting from the file. Either file may be missing; the other is still applied.
void TDBGridColumns::LoadLayout(bool Force)
{
    TI_CustomDBGrid* grid = grid_;
    if (!grid || (LayoutLoaded && !Force))
        return;
    // Set before anything is read, so a missing or damaged layout is not tried again on later
    // calls unless Force is given.
    LayoutLoaded = true;
    DisableRedraw(grid);
    QString currentField;
    const QString colFile = GetLayoutFileName(grid, true);
    if (!colFile.isEmpty()) {
        QFile cox(LayoutOptionsFileName(colFile));
        if (cox.open(QIODevice::ReadOnly)) {
            // Splitting at the line feed leaves a carriage return on each line, which the loop
            // below takes off; otherwise the field name in the third line would not match any
            // field.
            QStringList lines = QString::fromUtf8(cox.read(kMaxOptionBytes)).split(QLatin1Char('\n'));
            for (QString& l : lines)
                if (l.endsWith(QLatin1Char('\r')))
                    l.chop(1);
            TDBGridOptions o = grid->Options();
            const auto setOpt = [&o](TDBGridOption opt, bool on) { o = on ? (o | Opt(opt)) : (o & ~Opt(opt)); };
            // A grid with a slide text handler gets no column lines, whatever the file says.
            setOpt(dgColLines, LineSet(lines, 0) && !grid->OnDrawSlideText);
            setOpt(dgRowLines, LineSet(lines, 1));
            setOpt(dgAutoSize, LineSet(lines, 3));
            grid->SetOptions(o);
            if (lines.size() > 2)
                currentField = lines[2];
        }
        QFile col(colFile);
        if (col.open(QIODevice::ReadOnly)) {
            bool ok = false;
            if (col.size() <= kMaxLayoutBytes)
                ok = ReadLayoutStream(&col);
            col.close();
            // A column file that is too large or cannot be read as a layout is deleted, so the
            // next load finds none. It is closed first, and the options file stays.
            if (!ok)
                QFile::remove(colFile);
        }
    }
    // the current column after the merge, so that it is the named field's
    if (!currentField.isEmpty())
        for (int i = 0; i < Count(); ++i)
            if (db::Field* f = Items(i)->Field(); f && f->FieldName() == currentField) {
                // The cell index counts the indicator column as well, hence the offset added to
                // the column's index; the row stays the current one.
                grid->FocusCell(i + grid->IndicatorOffset(), grid->Row());
                break;
            }
    EnableRedraw(grid);
    grid->LayoutChanged();
    grid->update();
}

} // namespace dbgrids
