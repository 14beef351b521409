// CSV export of a grid's rows, with the separator, quoting and line helpers.
#include "documents/csvexport.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <exception>

#include "foundation/apperrors.h"
#include "foundation/filedialogs.h"
#include "foundation/fileutils.h"
#include "foundation/messagebox.h"
#include "foundation/settings.h"
#include "foundation/shellopen.h"
#include "foundation/currency.h"
#include "platform/db/dataset.h"
#include "platform/textcodec.h"
#include "tablegrids/dbgrid.h"
#include "tablegrids/gridcolumns.h"
#include "tablegrids/gridtextlayout.h"

// The comparison is exact, so "tab" in small letters gives an empty text too. A caller has to
// handle that case, as joining with an empty separator runs the fields together.
QString CsvSeparator(const QString& setting)
{
    if (setting == QLatin1String(";") || setting == QLatin1String(","))
        return setting;
    if (setting == QLatin1String("TAB"))
        return QStringLiteral("\t");
    return QString();
}

// With a double quote, the text 5" Rohr becomes "5"" Rohr". An empty quote text switches quoting
// off. The inner characters must be doubled before the outer ones are added.
QString CsvQuote(const QString& text, const QString& quote)
{
    if (quote.isEmpty())
        return text;
    const QString q = quote.left(1);
    QString inner = text;
    inner.replace(q, q + q);
    return q + inner + q;
}

QString CsvJoinLine(QStringList& list, const QString& separator, const QString& quote)
{
    QStringList quoted;
    quoted.reserve(list.size());
    for (const QString& item : list)
        quoted << CsvQuote(item, quote);
    // Emptying the list lets buildLines collect the next line in the same one. An empty item still
    // gives a pair of quotes, so the columns keep their places.
    list.clear();
    return quoted.join(separator);
}

namespace {

// Disables the dataset's controls for the walk and puts the cursor back in every case.
class WalkGuard {
public:
    // The bookmark is taken before the walk moves the cursor. Each guard pairs one DisableControls
    // with one EnableControls.
    explicit WalkGuard(db::DataSet& ds) : ds_(ds), mark_(ds.GetBookmark()) { ds_.DisableControls(); }
    ~WalkGuard()
    {
        try {
            ds_.GotoBookmark(mark_);
        } catch (const std::exception&) {
            // a destructor never throws; the cursor then stays where the walk ended
        }
        // Comes after the cursor is back, so the controls do not wake up at the end of the walk,
        // and also runs when going back failed.
        ds_.EnableControls();
    }
    // A copy would enable the controls a second time.
    WalkGuard(const WalkGuard&) = delete;
    WalkGuard& operator=(const WalkGuard&) = delete;

private:
    db::DataSet& ds_;
    db::Bookmark mark_;
};

QStringList ProviderList(const TGridTextProvider& provider, db::DataSet* ds, bool header)
{
    QString text;
    provider(ds, header, text);
    // Splitting an empty text would give a list with one empty item, and so an extra column; the
    // check gives none. Since commas separate the entries, a single value cannot contain one.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char(','));
}

QString RemoveInsensitive(QString text, const QString& what)
{
    return text.remove(what, Qt::CaseInsensitive);
}

} // namespace

// The "/b" mark counts at the start or after a blank, so "km/box" keeps its text; once a mark is
// found, every "/b" in the title goes. Plus signs are removed wherever they stand. " /bWarnung"
// becomes " Warnung" and then "Warnung".
QString TExportCSVTableClassA::CleanTitle(const QString& caption)
{
    QString title = caption;
    if (title.startsWith(QLatin1String("/b"), Qt::CaseInsensitive) ||
        title.contains(QLatin1String(" /b"), Qt::CaseInsensitive))
        title = RemoveInsensitive(title, QStringLiteral("/b"));
    title = RemoveInsensitive(title, QStringLiteral("+"));
    // no blank in front of a title (" /bWarnung" of the profit window)
    qsizetype lead = 0;
    while (lead < title.size() && title.at(lead) == QLatin1Char(' '))
        ++lead;
    return title.mid(lead);
}

QString TExportCSVTableClassA::CleanCellText(const QString& text)
{
    QString out = text;
    // Replaced first, so a CR LF pair becomes one blank instead of two.
    out.replace(QLatin1String("\r\n"), QLatin1String(" "));
    out.replace(QLatin1Char('\r'), QLatin1Char(' '));
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // An amount in German notation: optional minus, digits with dots, decimals after a comma.
    // "1.234,50" fits, "1,234.50" does not.
    static const QRegularExpression amount(QStringLiteral("^\\s*-?[0-9.]*[0-9](,[0-9]+)?\\s*$"));
    for (const QString& currency : {GetMainCurrencyText(), GetTorvelSettings().AlterCurrency.GetSuffix()}) {
        const QString mark = currency.trimmed();
        // An empty mark has to be skipped, because every text ends with an empty one.
        if (mark.isEmpty() || !out.trimmed().endsWith(mark))
            continue;
        const QString rest = out.trimmed().chopped(mark.size());
        // The currency goes only when an amount is left: with EUR as the mark, "12,50 EUR" becomes
        // "12,50", while "Preis in EUR" stays whole.
        if (amount.match(rest).hasMatch())
            return rest.trimmed();
    }
    return out;
}

// Callers learn the outcome from Failed() and Cancelled(), since errors inside the try block are
// shown here and not passed on.
TExportCSVTableClassA::TExportCSVTableClassA(TI_DBGrid* Grid, const QString& FileName, const TCancelQuery& CancelQuery,
                                             bool OpenAfter, const std::vector<TGridTextProvider>& Providers,
                                             TGridTextLayoutMethode* CellTextProvider)
    : fileName_(FileName), cancelQuery_(CancelQuery), providers_(Providers), cellText_(CellTextProvider)
{
    try {
        // buildLines relies on this check and follows the same chain from the grid to the dataset
        // without testing it again.
        if (!Grid || !Grid->DataSource() || !Grid->DataSource()->dataSet() || !Grid->DataSource()->dataSet()->Active())
            throw std::runtime_error("Die Liste hat keine geöffneten Daten.");
        if (!chooseFile())
            return;
        // All lines are built in memory before the file is touched, so a cancelled or failed walk
        // leaves a file of that name as it was.
        const QByteArray bytes = buildLines(*Grid);
        if (cancelled_)
            return;
        TReplacingFile file(fileName_);
        file.write(bytes.constData(), bytes.size());
        file.commit();
    } catch (const std::exception& e) {
        failed_ = true;
        SBShowMessage(ExceptionText(e));
        return;
    }
    if (OpenAfter)
        OpenWrittenFile(fileName_);   // when nothing opens it, the user is told where the file is
}

// Asks only when there is no name or its folder does not exist. A closed dialog counts as
// cancelled, not as failed, so no message appears.
bool TExportCSVTableClassA::chooseFile()
{
    const QFileInfo info(fileName_);
    if (!fileName_.isEmpty() && info.absoluteDir().exists())
        return true;
    QString chosen = RunFileDialog(TFileDialogKind::Save, QStringLiteral("Als CSV exportieren"),
                                   info.absoluteDir().exists() ? info.absolutePath() : QString(), info.fileName(),
                                   QStringLiteral("CSV Dateien|*.csv|Text Dateien|*.txt"));
    if (chosen.isEmpty()) {
        cancelled_ = true;
        return false;
    }
    // "liste" becomes "liste.csv"; a name with an extension, such as "liste.txt", is kept.
    if (QFileInfo(chosen).suffix().isEmpty())
        chosen += QStringLiteral(".csv");
    fileName_ = chosen;
    return true;
}

QByteArray TExportCSVTableClassA::buildLines(TI_DBGrid& grid)
{
    db::DataSet& ds = *grid.DataSource()->dataSet();
    dbgrids::TDBGridColumns& columns = *grid.Columns();
    // Columns of width 0 are left out. Header and rows both run over this one list, so their
    // fields stay aligned.
    std::vector<dbgrids::TColumn*> shown;
    for (int i = 0; i < columns.Count(); ++i)
        if (columns[i]->Width() > 0)
            shown.push_back(columns[i]);

    const QString lineEnd = QStringLiteral("\r\n");
    QString out;
    QStringList items;
    for (dbgrids::TColumn* column : shown)
        items << CleanTitle(column->Title()->Caption());
    for (const TGridTextProvider& provider : providers_)
        if (provider)
            items << ProviderList(provider, nullptr, true);
    out += CsvJoinLine(items) + lineEnd;

    // Puts the cursor back on every way out of the walk: at its end, on cancelling and on an
    // exception.
    WalkGuard guard(ds);
    for (ds.First(); !ds.Eof(); ds.Next()) {
        for (dbgrids::TColumn* column : shown) {
            QString text;
            try {
                // A column without a field name still adds an empty item, so the fields behind it
                // do not move to the left.
                if (!column->FieldName().isEmpty()) {
                    db::Field* field = ds.FieldByName(column->FieldName());
                    text = field->DisplayText();
                    if (cellText_)
                        cellText_->CellText(&ds, field, text);
                }
                text = CleanCellText(text);
            } catch (const std::exception&) {
                text.clear();   // the field stays in its place, empty
            }
            items << text;
        }
        for (const TGridTextProvider& provider : providers_) {
            if (!provider)
                continue;
            // The titles fix how many fields a provider adds to each line: with three titles and
            // two values the third field is empty, and surplus values are dropped.
            const QStringList titles = ProviderList(provider, nullptr, true);
            if (titles.isEmpty())
                continue;
            QStringList values;
            try {
                values = ProviderList(provider, &ds, false);
            } catch (const std::exception&) {
                // a provider that fails for a record gives no values: its columns stay empty in that line
                values.clear();
            }
            for (int i = 0; i < titles.size(); ++i) {
                QString value = i < values.size() ? values[i].trimmed() : QString();
                // A title repeated inside its value is removed: "Gewicht 12" under the title
                // "Gewicht" becomes "12".
                items << value.remove(titles[i]).trimmed();
            }
        }
        bool cancel = false;
        if (cancelQuery_)
            cancelQuery_(cancel);
        if (cancel) {
            // The constructor tests this flag before writing; the empty result alone would not
            // tell it to stop.
            cancelled_ = true;
            return QByteArray();
        }
        out += CsvJoinLine(items) + lineEnd;
    }
    // as the program's other files: nothing is lost for a character outside Windows-1252
    return EncodeSuiteText(out);
}
