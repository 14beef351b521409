// The spool tables SPOOL and DET, and the workstation mark of a job row.
#pragma once
#include "platform/db/dbtypes.h"

#include <QString>
#include <QStringList>

namespace db { class DataSet; }

// The two tables the output programs work off: job headers SPOOL and printed lines DET.
db::TableDef DetTableDef();
db::TableDef SpoolTableDef();
// The 123 document fields of a job row, in the order of the report field table.
QList<db::FieldDef> SpoolDocumentFields();

// Creates the table in the folder's database; without force an existing table is kept,
// with force it is dropped first. Errors reach the caller.
void CreateDetTable(const QString& folder, bool force);
void CreateSpoolTable(const QString& folder, bool force);
void CreateSpoolTables(const QString& folder, bool force);

// The workstation mark: user + "-" + computer, each without blank \ / : ? * < > , | ' and ".
QString MakeComputerMark(const QString& user, const QString& computer);
// The mark of this workstation, built once.
QString ComputerMark();
// Writes the mark into `COMPUTER` of a row in edit or insert state, when the mark
// is not empty and the table has the field.
void WriteComputerField(db::DataSet& table);

namespace db { class DbConnection; }

// A job the output program gave up: its PRIO is the negated priority (the output programs
// take only rows above 0), the reason is in `ADDTEXTS`, which list jobs leave empty.
struct TFailedJob {
    int Id = 0;
    QString PrintName;
    QString Printer;
    QString Reason;
};
// Marks a released job failed with the reason; a job no longer released is left alone.
void MarkJobFailed(db::DbConnection& conn, int id, const QString& reason);
// The failed jobs of a workstation mark, oldest first.
QList<TFailedJob> FailedJobs(db::DbConnection& conn, const QString& computer);
// Whether the workstation still has released jobs the output programs have not done.
bool HasReleasedJobs(db::DbConnection& conn, const QString& computer);
// Releases a failed job again with its priority and without the reason.
void RetryFailedJob(db::DbConnection& conn, int id);
// Deletes a job with its lines in one transaction.
void DeleteSpoolJob(db::DbConnection& conn, int id);

// A PDF the output program wrote but could not open for the user ("PDF im Anschluss öffnen"):
// the output program shows no window of its own, it leaves a note for the workstation that
// wrote the job, whose program tells its user over the window the user works in.
struct TUnopenedFile {
    QString Note;   // the note's file in the spooler folder
    QString Path;   // the written file
};
// Leaves the note (written whole, then renamed into place). Errors reach the caller.
void NoteUnopenedFile(const QString& computer, const QString& path);
// The notes of a workstation mark, oldest first.
QList<TUnopenedFile> UnopenedFiles(const QString& computer);
