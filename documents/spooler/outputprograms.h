// The suite's output programs: finding, starting and ending them.
#pragma once
#include <QString>
#include <QStringList>

class TclThreadPool;

// One output program of the suite: its window class (kept for reference) and file name.
struct TSpoolerItem {
    QString ClassName;
    QString FileName;
};
const TSpoolerItem& PrintOutputProgram();   // "TF_WQP", "WQP2.EXE"
const TSpoolerItem& MailOutputProgram();    // "TF_WQM8", "WQM2.EXE"
const TSpoolerItem& FaxOutputProgram();     // "TF_WQE", "WQE2.EXE"

// The file of that name in the program folder, found without regard to case; empty when missing.
QString FindOutputProgram(const QString& fileName);
// The executables of the running processes of this user (unreadable ones skipped).
QStringList ListProcessPaths();
// Whether a process of this user runs the file (canonical paths, case ignored).
bool IsProgramRunning(const QString& path);
// Starts the output program when it exists and does not run; a missing one is not started
// and nothing is said (the release tells the user, see MissingOutputProgramText).
void StartOutputProgram(const TSpoolerItem& item);
// The user's message when the output program that carries out a job is missing from the
// program folder: the job stays queued.
QString MissingOutputProgramText(const QString& fileName);
// Queues StartOutputProgram on the pool.
void QueueSpoolerRun(TclThreadPool& pool, const TSpoolerItem& item);
// Ends our output programs (this program folder, this user): five rounds of SIGTERM
// one second apart, then SIGKILL for those left.
void CloseOutputPrograms();
// SIGKILL and wait (polled) until the process is gone; a zombie counts as ended.
bool TerminateProcessAndWait(qint64 pid, int timeoutMs = 5000);
