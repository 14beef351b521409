// One end of the line clipboard between two programs on a real X display. What
// happens is written to standard output, a line at a time; a program that puts
// something on the clipboard holds it until it is ended (at most a minute).
//   clipboardpeer copy IDENT        copies three grid lines with the database identity
//   clipboardpeer paths IDENT ROOT  puts lines whose long texts name files outside the folders
//   clipboardpeer garbage|short     puts a block that is no stream / only 3 bytes
//   clipboardpeer paste IDENT [FOLDER]  pastes into an empty grid and prints its cells
#include <cstdio>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QTimer>

#include "foundation/settings.h"
#include "longtext/storage/l2data.h"
#include "partlines/datagridmodel.h"
#include "manager/linepaste.h"

#include "../partlines/linegrid.h"

namespace {

void Say(const QString& line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

const QStringList kFields = {"Pos.", "Stueck", "Einheit", "Bezeichnung1", "Artikelnummer", "Einzelbetrag",
                             "Steuer", "SummeBetrag", "ID_Artikel", "intern", "benutzer"};

std::unique_ptr<TDataGridModel> MakeGrid(int rows)
{
    auto grid = MakeLineGrid(kFields, rows);
    grid->DataGridOptions = dgoAppendRow | dgoInsertRow | dgoDeleteRow;
    grid->SetL2DataClass([] { return std::unique_ptr<TCustomL2Data>(std::make_unique<TOrderL2Data>()); });
    return grid;
}

void SetRow(TDataGridModel& grid, int row, const QString& code, const QStringList& values)
{
    grid.SetCells(0, row, code);
    for (int i = 0; i < values.size() && i < kFields.size(); ++i)
        grid.SetFieldCell(kFields[i], row, values[i]);
}

void Copy()
{
    auto grid = MakeGrid(3);
    SetRow(*grid, 1, QStringLiteral("*"),
           {"1", "2", "Stk", "Schraube M8", "4711", "1,50", "19", "3,00", "17", "", "EAN=400"});
    SetRow(*grid, 2, QStringLiteral("t"), {"", "", "", "Zwischensumme", "", "3,00", "", "3,00"});
    SetRow(*grid, 3, QString(), {"2", "1,5", "m", QStringLiteral("Maß \u03a9\u20ac"), "", "10,00", "7", "15,00", "18"});
    CopyDataGridLines(*grid, {}, true, false, false);
}

// Long texts named by a peer: climbing out of the folder, outside both folders, and one
// that exists only under the folder by its last two parts.
void Paths(const QString& root)
{
    TExDataGridLines lines;
    const QStringList names = {QStringLiteral("..\\..\\x.RVF"), root + QStringLiteral("/aussen/y.RVF"),
                               QStringLiteral("C:\\Daten\\sub\\ok.RVF")};
    for (const QString& name : names) {
        TDataGridLine& l = lines.Add();
        l.Bezeichnung1 = name;
        l.L2 = name;
    }
    lines.SaveToClipboard(GlobalDataIdent());
}

void PutBlock(const QByteArray& block)
{
    auto* mime = new QMimeData;
    mime->setData(kDataGridLinesMimeType, block);
    mime->setText(QStringLiteral("Fremd"));
    QGuiApplication::clipboard()->setMimeData(mime);
}

QString LongTextOf(TDataGridModel& grid, int row)
{
    auto* text = dynamic_cast<TLongTextObject2*>(grid.Objects(0, row));
    if (!text || !text->Data() || !text->Data()->HasData())
        return {};
    QFile f(text->Data()->GetFileName());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Waits for the peer's lines, pastes them into an empty grid and tells its cells.
int Paste(const QString& folder)
{
    QElapsedTimer timer;
    timer.start();
    while (!ClipboardHasDataGridLines()) {
        if (timer.elapsed() > 15000) {
            Say(QStringLiteral("no lines"));
            return 1;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    }
    auto grid = MakeGrid(1);
    grid->Columns()[grid->IndexOfFieldName(u"Steuer")]->PickList() = QStringList{"19,00", "7,00"};
    TPasteOptions options;
    options.TargetNet = true;
    options.LongTextFolder = folder;
    PasteDataGridLines(*grid, options);
    Say(QStringLiteral("rows %1").arg(grid->RowCount() - 1));
    for (int row = 1; row < grid->RowCount(); ++row) {
        QStringList cells{QStringLiteral("code=") + grid->Cells(0, row)};
        for (const QString& f : kFields)
            cells << f + QLatin1Char('=') + grid->FieldCell(f, row);
        cells << QStringLiteral("l2=") + LongTextOf(*grid, row);
        Say(QStringLiteral("row %1 ").arg(row) + cells.join(QLatin1Char('|')));
    }
    Say(QStringLiteral("text ") + QGuiApplication::clipboard()->text().replace(QStringLiteral("\r\n"), QStringLiteral("|")));
    Say(QStringLiteral("done"));
    return 0;
}

}   // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);
    GetTorvelSettings().SetDataIdent(args.value(1));
    if (mode == QLatin1String("paste"))
        return Paste(args.value(2));
    if (mode == QLatin1String("copy"))
        Copy();
    else if (mode == QLatin1String("paths"))
        Paths(args.value(2));
    else if (mode == QLatin1String("garbage"))
        PutBlock(CountedBlock("kein Datenstrom"));
    else if (mode == QLatin1String("short"))
        PutBlock(QByteArray("\x01\x02\x03", 3));
    else
        return 2;
    Say(QStringLiteral("copied"));
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    return app.exec();
}
