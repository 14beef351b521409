// Copying grid rows and articles as transfer lines, to the clipboard or a stream.
#include "manager/linecopy.h"

#include "foundation/apperrors.h"
#include "foundation/messagebox.h"
#include "foundation/settings.h"
#include "foundation/currency.h"
#include "partlines/datagrid.h"
#include "partlines/datagridmodel.h"
#include "partlines/article.h"
#include "partlines/partlistbridge.h"
#include "longtext/storage/l2data.h"
#include "platform/db/dataset.h"
#include "platform/numfmt.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>

namespace {

// Lines whose type code stands for no price keep the amount as typed; running it through the
// amount format could change a text that is no amount.
QString AmountText(const TDataGridLine& line, const QString& value)
{
    if (IsNoPriceCode(CodeWithoutPadding(line.TypeLine)))
        return value;
    return FormatNumberTextKeepingDecimals(GetAmountFormat(), value);
}

// The index is not checked and must lie within the caption list. The fallback serves fields
// without a caption of their own.
QString Label(int index, const char* fallback)
{
    const QString caption = ArticleFieldCaptionGlobals()[size_t(index)];
    return caption.isEmpty() ? QString::fromLatin1(fallback) : caption;
}

}   // namespace

// Builds the readable form of the lines: one "name=value" per row, with a row of 20 dashes closing
// each line. Fields without a value are mostly written with nothing after the "=", so the blocks
// keep the same order.
QString TExDataGridLines::GetText() const
{
    const QString crlf = QStringLiteral("\r\n");
    QString out;
    for (const TDataGridLine& l : items_) {
        auto item = [&](const QString& name, const QString& value) { out += name + QLatin1Char('=') + value + crlf; };
        item(QStringLiteral("Position"), l.Pos);
        item(QStringLiteral("Menge"), l.Stueck);
        item(QStringLiteral("Einheit"), l.Einheit);
        // These three names follow the captions set for the article fields, so whoever reads the
        // text back cannot rely on the fallback names.
        item(Label(0, "Bezeichnung1"), l.Bezeichnung1);
        item(Label(1, "Bezeichnung2"), l.Bezeichnung2);
        item(Label(2, "Bestellnummer"), l.BestellNummer);
        item(QStringLiteral("Seriennummer"), l.Seriennummer);
        item(QStringLiteral("Artikelnummer"), l.Artikelnummer);
        item(QStringLiteral("Einzelbetrag"), AmountText(l, l.Einzelbetrag));
        item(QStringLiteral("Steuer"), l.Steuer);
        item(QStringLiteral("Rabatt"), l.Rabatt);
        item(QStringLiteral("Summebetrag"), AmountText(l, l.SummeBetrag));
        item(QStringLiteral("Beschreibung"), l.Second);
        // Character 8 is the separator GetWorkersText puts in, so an article gives six "Extra"
        // rows. Splitting an empty text would still give one piece, hence the test.
        if (!l.ExtraData.isEmpty())
            for (const QString& part : l.ExtraData.split(QChar(8)))
                item(QStringLiteral("Extra"), part);
        bool ok = false;
        const int vpe = TDataGridModel::GetTextValue(l.User, QStringLiteral("VPE")).toInt(&ok);
        // A count of 10 with the unit "Stk" gives "VPE=10 Stk"; without a unit the outer trim
        // leaves "VPE=10". Zero, negative or unreadable counts write no row.
        if (ok && vpe > 0)
            item(QStringLiteral("VPE"),
                 (QString::number(vpe) + QLatin1Char(' ') +
                  TDataGridModel::GetTextValue(l.User, QStringLiteral("VPEU")).trimmed())
                     .trimmed());
        item(QStringLiteral("EAN"), TDataGridModel::GetTextValue(l.User, QStringLiteral("EAN")));
        bool isInt = false;
        // A whole number other than 0, such as "17", gets no remark; any other content that is not
        // empty does.
        const qint64 intern = l.intern.trimmed().toLongLong(&isInt);
        if (!l.intern.isEmpty() && !(isInt && intern != 0))
            out += QStringLiteral("Stückliste ist vorhanden") + crlf;
        out += QString(20, QLatin1Char('-')) + crlf;
    }
    return out;
}

TDataGridLine GridRowToLine(const TDataGridModel& grid, int row, bool isNetto, bool dm, bool negate,
                            bool copyLongText, const QString& longTextFolder)
{
    TLineColumnIndexes c;
    GetLineColumnIndexes(grid, c);
    // Columns the grid does not have carry a negative index and give an empty text, so callers
    // need not check which columns exist.
    auto cell = [&](int col) { return col >= 0 ? grid.Cells(col, row) : QString(); };
    TDataGridLine l;
    l.DM = dm;
    l.Isnetto = isNetto;
    l.Stueck = cell(c.Stueck);
    // Only a quantity that reads as a number changes sign, 3 becoming -3; anything else is copied
    // as it stands.
    if (negate && c.Stueck >= 0) {
        double v = 0;
        if (TryStrToFloat(l.Stueck, v))
            l.Stueck = FloatToStr(-v);
    }
    l.Einheit = cell(c.Einheit);
    l.Bezeichnung1 = cell(c.Bezeichnung1);
    l.Bezeichnung2 = cell(c.Bezeichnung2);
    l.BestellNummer = cell(c.BestellNummer);
    l.Seriennummer = cell(c.Seriennummer);
    l.Artikelnummer = cell(c.Artikelnummer);
    l.Einzelbetrag = cell(c.Einzelbetrag);
    l.Steuer = cell(c.Steuer);
    l.SummeBetrag = cell(c.SummeBetrag);
    l.intern = cell(c.intern);
    l.ID_Artikel = cell(c.ID_Artikel);
    l.Rabatt = cell(c.Rabatt);
    l.User = cell(c.benutzer);
    l.Pos = cell(c.Pos);
    // Read directly, as the helper above would answer an empty text for the negative column -2.
    l.Second = grid.Cells(-2, row);
    l.TypeLine = grid.Cells(0, row);
    // The cast gives null for a row without an object or with one of another type, and such a row
    // simply has no long text.
    auto* text = dynamic_cast<TLongTextObject2*>(grid.Objects(0, row));
    if (text && text->Data() && text->Data()->HasData()) {
        // A named folder takes precedence over the temporary file. Without a folder and without
        // copyLongText the long text is left out and L2 stays empty.
        if (!longTextFolder.isEmpty())
            l.L2 = text->Data()->CopyToFile(QDir(longTextFolder).absolutePath() + QLatin1Char('/'));
        else if (copyLongText)
            l.L2 = text->Data()->CopyToTempFile();
    }
    return l;
}

namespace {
// The lines of CopyDataGridLines; answers how many were wanted.
int CollectDataGridLines(TDataGridModel& grid, const QList<int>& selection, bool isNetto, bool dm, bool negate,
                         bool copyLongText, const QString& longTextFolder, TExDataGridLines& lines)
{
    lines.Row = grid.Row();
    int wanted = 0;
    // Row 0 is passed over, and an empty selection stands for all rows.
    for (int row = 1; row < grid.RowCount(); ++row) {
        if (!selection.isEmpty() && !selection.contains(row))
            continue;
        // Counted before the limit is tested, and the loop goes on past the limit, so that
        // SayLeftOut can name the full number. The limit looks at the row number, not at how many
        // lines were copied.
        ++wanted;
        if (row > kMaxCopiedLines)
            continue;
        lines.Add() = GridRowToLine(grid, row, isNetto, dm, negate, copyLongText, longTextFolder);
        // Lets the window repaint during long copies. User input is held back, so no key or click
        // can change the grid while its rows are being read.
        if (row % 100 == 0)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    return wanted;
}

void SayLeftOut(const TExDataGridLines& lines, int wanted)
{
    if (wanted > lines.Count())
        SBShowMessage(QStringLiteral("Es wurden nur %1 von <b>%2</b> Zeilen kopiert.").arg(lines.Count()).arg(wanted));
}
}   // namespace

int CopyDataGridLines(TDataGridModel& grid, const QList<int>& selection, bool isNetto, bool dm, bool negate,
                      QByteArray* stream, const QString& longTextFolder)
{
    TExDataGridLines lines;
    // Without a folder, long texts are copied to temporary files only when the lines go to the
    // clipboard. With a stream they are copied only if longTextFolder is given.
    const int wanted =
        CollectDataGridLines(grid, selection, isNetto, dm, negate, stream == nullptr, longTextFolder, lines);
    lines.SaveToClipboard(GlobalDataIdent(), stream);
    SayLeftOut(lines, wanted);
    // The number copied, which is lower than the number selected when the limit was reached.
    return lines.Count();
}

namespace {
// the plain text of the lines last rescued, for as long as the program runs
QString& RescuedText()
{
    // RescueDataGridLines sets this text, RescuedLinesHeld compares it with the clipboard, and
    // LeaveRescuedLines empties it. Empty means nothing is being watched.
    static QString text;
    return text;
}
}   // namespace

bool RescueDataGridLines(TDataGrid& view, bool isNetto, bool dm)
{
    try {
        TExDataGridLines lines;
        const int wanted = CollectDataGridLines(*view.GridModel(), {}, isNetto, dm, false, true, {}, lines);
        // Passing a stream collects the program's own format as bytes, so it can be put on the
        // clipboard in one go with the plain text.
        QByteArray stream;
        lines.SaveToClipboard(GlobalDataIdent(), &stream);
        // beside the program's own lines, the grid's view for a spreadsheet or a text editor
        PutStreamsOnClipboard({stream}, {kDataGridLinesMimeType}, view.ShownLinesText());
        SayLeftOut(lines, wanted);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
        return false;
    }
    // The text is read back from the clipboard instead of kept from the grid, so that later
    // comparisons use what the clipboard really returns. After an error this line is not reached
    // and the earlier text stays.
    RescuedText() = QGuiApplication::clipboard()->text();
    return true;
}

// Something else copied since then changes the clipboard text and ends the watch without any
// notice from outside.
bool RescuedLinesHeld()
{
    const QString& rescued = RescuedText();
    return !rescued.isEmpty() && QGuiApplication::clipboard()->text() == rescued;
}

bool LeaveRescuedLines()
{
    // the clipboard ends with the program (X11): lines rescued there and still held go with it
    if (!RescuedLinesHeld())
        return true;
    if (!SBAskYesNo(QStringLiteral("<b>Ihre nicht gespeicherten Zeilen liegen noch in der Zwischenablage und gehen "
                                   "beim Beenden verloren.</b><br>Trotzdem beenden?"),
                    QStringLiteral("Ja: Das Programm endet; die Zeilen in der Zwischenablage gehen verloren. "
                                   "Nein: Das Programm bleibt offen; fügen Sie die Zeilen mit [F9] in eine "
                                   "Stückliste ein und speichern Sie sie."),
                    QString(), TBoxDefault::No))
        return false;
    // Forgotten once the user agrees, so a second call on the way out does not ask again.
    RescuedText().clear();
    return true;
}

void CopyCurrentLine(TDataGridModel& grid, bool isNetto, bool dm, const QString& data, QByteArray* stream)
{
    const int row = grid.Row();
    // A cursor in the fixed rows or beyond the last row copies nothing, and the clipboard keeps
    // its content.
    if (row < grid.FixedRows() || row >= grid.RowCount())
        return;
    TExDataGridLines lines;
    lines.Add() = GridRowToLine(grid, row, isNetto, dm, false, true);
    lines.Row = row;
    lines.Data = data;
    lines.SaveToClipboard(GlobalDataIdent(), stream);
}

void CutCurrentLine(TDataGridModel& grid, bool isNetto, bool dm)
{
    const int row = grid.Row();
    if (row < grid.FixedRows() || row >= grid.RowCount())
        return;
    TExDataGridLines lines;
    lines.Add() = GridRowToLine(grid, row, isNetto, dm, false, true);
    // Copying comes before removing: if it throws, RemoveLine is not reached and the line stays in
    // the grid.
    lines.SaveToClipboard(GlobalDataIdent());
    grid.RemoveLine(row, true);
}

// The order is fixed, Worker1 to Worker5 and then INTERN. Empty fields keep their place, so the
// five separators are there even when all six are empty.
QString GetWorkersText(db::DataSet& dataSet)
{
    QStringList parts;
    for (int i = 1; i <= 5; ++i)
        parts << dataSet.FieldByName(QStringLiteral("Worker") + QString::number(i))->AsString();
    parts << dataSet.FieldByName(QStringLiteral("INTERN"))->AsString();
    return parts.join(QChar(8));
}

void PutVPEIntoUserText(TDataGridLine& line, db::DataSet& dataSet)
{
    TPartVPE vpe;
    StrToPartVPE(dataSet.FieldByName(QStringLiteral("PACKUNIT"))->AsString(), vpe);
    // Without a positive count no entry is made, and GetText then writes no "VPE" row for this
    // line.
    if (vpe.Count <= 0)
        return;
    TDataGridModel::SetTextValue(line.User, QStringLiteral("VPEOU"), dataSet.FieldByName(QStringLiteral("EINH"))->AsString());
    TDataGridModel::SetTextValue(line.User, QStringLiteral("VPE"), QString::number(vpe.Count));
    TDataGridModel::SetTextValue(line.User, QStringLiteral("VPEU"), vpe.UnitText);
}

// Fills a line from the dataset's current record, with quantity 1 and the type "*". The record
// itself is only read here.
void ArticleToDataGridLine(db::DataSet& dataSet, TDataGridLines& lines, const QString& longTextFolder)
{
    auto field = [&](const char* name) { return dataSet.FieldByName(QString::fromLatin1(name))->AsString(); };
    TDataGridLine l;
    l.DM = false;
    l.Isnetto = true;
    l.Stueck = QStringLiteral("1");
    l.Einheit = field("EINH");
    l.Bezeichnung1 = field("BZK");
    l.Bezeichnung2 = field("BZL");
    l.BestellNummer = field("BSTN");
    l.Artikelnummer = field("ARTN");
    l.Einzelbetrag = field("VKEU");
    l.Steuer = field("MWST");
    l.ID_Artikel = field("ID");
    l.Second = field("MEM");
    l.TypeLine = QStringLiteral("*");
    l.ExtraData = GetWorkersText(dataSet);
    // Both the hook and the long text below depend on the ID being a whole number; the hook is
    // also called for 0 or less, the file needs a positive one.
    bool isId = false;
    const int id = l.ID_Artikel.toInt(&isId);
    if (isId && GlobalPartListTextHook())
        GlobalPartListTextHook()(&dataSet, id, l.intern);
    // Only a plain number names the file, so the identity cannot lead out of the folder.
    if (isId && id > 0 && !longTextFolder.isEmpty() && TOrderL2Data::RVFFileExists(longTextFolder, QString::number(id)))
        l.L2 = TOrderL2Data::CopyToNewTempFile(TOrderL2Data::RVFFileNameIn(longTextFolder, QString::number(id)));
    PutVPEIntoUserText(l, dataSet);
    const QString ean = field("EAN");
    if (!ean.isEmpty())
        TDataGridModel::SetTextValue(l.User, QStringLiteral("EAN"), ean);
    // Added only once it is complete, so an error while reading a field leaves the list without a
    // half-filled line.
    lines.Add() = l;
}

void CopyArticleToClipboard(db::DataSet& dataSet, int row, QByteArray* stream, const QString& data,
                            const QString& longTextFolder)
{
    // A closed dataset has no record to read; the clipboard and the stream stay as they were.
    if (!dataSet.Active())
        return;
    TExDataGridLines lines;
    lines.Row = row;
    ArticleToDataGridLine(dataSet, lines, longTextFolder);
    lines.Data = data;
    lines.SaveToClipboard(GlobalDataIdent(), stream);
}
