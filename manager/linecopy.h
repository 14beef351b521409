// Copying grid rows and articles as transfer lines, to the clipboard or a stream.
#pragma once
#include "partlines/datagridlines.h"

#include <QList>

class TDataGrid;
class TDataGridModel;

// Lines with the plain-text form other programs receive.
class TExDataGridLines : public TDataGridLines {
public:
    QString GetText() const override;
};

// At most this many grid rows are copied in one operation.
constexpr int kMaxCopiedLines = 2000;

// One transfer line from a grid row (missing columns give empty values). The row's long text
// is copied into `longTextFolder` when given, else with copyLongText to a new working file;
// L2 takes the copy's name.
TDataGridLine GridRowToLine(const TDataGridModel& grid, int row, bool isNetto, bool dm, bool negate,
                            bool copyLongText = false, const QString& longTextFolder = {});
// Rows 1 .. min(2000, RowCount - 1), each when `selection` is empty or lists it; into `stream`
// when given, else onto the clipboard. Lines left out by the limit are reported in a message.
// Long texts go into `longTextFolder` when given, else without a stream to working files.
// Answers the number of lines copied.
int CopyDataGridLines(TDataGridModel& grid, const QList<int>& selection, bool isNetto, bool dm, bool negate,
                      QByteArray* stream = nullptr, const QString& longTextFolder = {});
// Every line of the grid onto the clipboard before the lines make way (a save that met another
// workstation's change): [F9] pastes them, other programs get them as the grid shows them
// (one line each, tab-separated columns). Noted as rescued until the program ends; false, with
// a message, when they could not be copied (they stay in the grid then).
bool RescueDataGridLines(TDataGrid& view, bool isNetto, bool dm);
// Whether the clipboard still holds the lines last rescued (nothing replaced them since).
bool RescuedLinesHeld();
// Whether the program may end: while the clipboard still holds the lines last rescued, asks
// first ("Nein", the default, keeps the program and the lines).
bool LeaveRescuedLines();
// The current data row with Row and Data; nothing outside the data rows.
void CopyCurrentLine(TDataGridModel& grid, bool isNetto, bool dm, const QString& data, QByteArray* stream = nullptr);
// The current row onto the clipboard, then removed from the grid.
void CutCurrentLine(TDataGridModel& grid, bool isNetto, bool dm);

namespace db {
class DataSet;
}

// "Worker1" to "Worker5" and "INTERN" joined by character 8.
QString GetWorkersText(db::DataSet& dataSet);
// The article's "PACKUNIT" as VPEOU (its "EINH"), VPE and VPEU in the line's user text.
void PutVPEIntoUserText(TDataGridLine& line, db::DataSet& dataSet);
// Adds the article line of the dataset's current record: intern is its part-list text through
// the installed part-list hook (else empty); with `longTextFolder`, L2 a working copy of the
// article's "<ID>.RVF" there when it exists.
void ArticleToDataGridLine(db::DataSet& dataSet, TDataGridLines& lines, const QString& longTextFolder = {});
// Nothing when the dataset is not open.
void CopyArticleToClipboard(db::DataSet& dataSet, int row, QByteArray* stream = nullptr, const QString& data = {},
                            const QString& longTextFolder = {});
