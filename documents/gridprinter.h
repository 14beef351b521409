// List print and export of a grid: its flags and result, the list font, list texts as RTF.
#pragma once
#include <QColor>
#include <QFont>
#include <QString>
#include <functional>
#include <vector>

#include "documents/csvexport.h"

class QIODevice;
class TI_DBGrid;
class TGridTextLayoutMethode;
namespace db { class DataSet; }

// The font of list texts (header and footer): the user setting
// "TFGridPrinterClass.Text.Default.Font", "name,size,colour,bold".
struct TGridListFont {
    QFont Font;
    QColor Color = Qt::black;
};
TGridListFont ParseListFont(const QString& setting);
TGridListFont ReadListFont();

// The text (plain, or RTF when it starts "{\rtf") as RTF in the list font; also
// written into the stream, which is rewound. "" for text that cannot be read.
// Pictures left out (the RTF holds none), and RTF refused for its tables, are named
// in a message; with `notRead` given, why the text cannot be read goes there
// instead, with `leftOut` given, the pictures left out.
QString PlainTextToRtf(const QString& Text, QIODevice* Stream = nullptr, QString* notRead = nullptr,
                       QString* leftOut = nullptr);

// ---- list print and export of a grid

// The outcome of a list print: Code -300 (no data, no dialog), -200 (outputs ran,
// nothing spooled for print), -1 (dialog cancelled), -500 (an output failed), else
// the spooled print's copies. Flags: the flag word that ran. FileName: the PDF.
struct TReportGridResult {
    int Code = -200;
    int Flags = 0;
    QString FileName;
};

// The flag word of PrintGridList: bits of the caller and of the outputs.
constexpr int gplHideLayouts = 0x0001;    // caller: no layout list
constexpr int gplPrint = 0x0002;          // print
constexpr int gplPdf = 0x0004;            // PDF
constexpr int gplOpenPdf = 0x0008;        // the output program opens the PDF
constexpr int gplPrinterDialog = 0x0010;  // printer dialog for the print
constexpr int gplWaitPdf = 0x0020;        // wait for the PDF and tell where it is
constexpr int gplShowDialog = 0x0040;     // caller: show the dialog
constexpr int gplKeepColumns = 0x0080;    // caller: the grid keeps the chosen columns
constexpr int gplNeverWait = 0x0100;      // caller: never wait for the PDF
constexpr int gplNoSecondLine = 0x0200;   // caller: no second text line per row
constexpr int gplCsv = 0x0400;            // CSV export
constexpr int gplOpenCsv = 0x0800;        // open the CSV file afterwards
constexpr int gplHidePrint = 0x1000;      // caller: hide "Drucken"
constexpr int gplHidePdf = 0x2000;        // caller: hide the PDF boxes
constexpr int gplHideCsv = 0x4000;        // caller: hide the CSV boxes
constexpr int gplHideText = 0x8000;       // caller: hide "Text"

// Called with phase 0 before the rows, 1 after each row (stream null) and 2 by the
// header writer, which takes the footer text written into the stream.
using TGridRowCallback = std::function<void(db::DataSet& DataSet, int Phase, QIODevice* Stream)>;

// Prints, writes as PDF or exports as CSV the rows of the grid's dataset with its
// visible columns; with gplShowDialog through "Liste drucken/exportieren".
// Providers: the first gives each row's second line, all add CSV columns.
TReportGridResult PrintGridList(const QString& Title, const QString& HeaderText, const QString& FooterText,
                                const QString& PdfNamePrefix, db::DataSet* DataSet, TI_DBGrid* Grid,
                                TGridTextLayoutMethode* CellText, const std::vector<TGridTextProvider>& Providers,
                                const TGridRowCallback& RowCallback, int Flags, bool CurrentOnly = false,
                                const QString& CsvFileName = QString());
