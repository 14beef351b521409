// The suite's output programs: finding, starting and ending them.
#include "documents/spooler/outputprograms.h"

#include "foundation/folders.h"
#include "foundation/strutils.h"
#include "foundation/workerpool.h"
#include "platform/programdir.h"
#include "platform/seams.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Finds the print, mail and fax output programs in the program folder, starts them when they are
// not running, and ends them on request. What is running is read from /proc as pairs of process id
// and executable, limited to the current user, and compared with the program files by path.
// Starting can happen directly or as a job on a thread pool. Closing asks politely with SIGTERM
// first and kills what remains.
struct ProcEntry {
    qint64 pid;
    QString exe;
};

// Processes of this user with their executables.
QList<ProcEntry> OwnProcesses()
{
    QList<ProcEntry> out;
    const uid_t me = getuid();
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : pids) {
        bool ok = false;
        const qint64 pid = name.toLongLong(&ok);
        // /proc also holds directories that are not processes, such as "sys"; only purely numeric
        // names are process ids.
        if (!ok)
            continue;
        const QString dir = QStringLiteral("/proc/") + name;
        struct stat st {};
        // A process can end between the listing and this call; stat then fails and the entry is
        // skipped like another user's.
        if (::stat(QFile::encodeName(dir).constData(), &st) != 0 || st.st_uid != me)
            continue;
        const QString exe = QFileInfo(dir + QStringLiteral("/exe")).symLinkTarget();
        if (!exe.isEmpty())
            out.push_back({pid, exe});
    }
    return out;
}

QString Canonical(const QString& path)
{
    const QString c = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath() is empty for a file that does not exist, so the absolute path stands in
    // and two different missing files do not compare as equal.
    return c.isEmpty() ? QFileInfo(path).absoluteFilePath() : c;
}

bool SamePath(const QString& a, const QString& b)
{
    return Canonical(a).compare(Canonical(b), Qt::CaseInsensitive) == 0;
}

// Our output programs that run now.
QList<qint64> RunningOutputPrograms()
{
    QStringList ours;
    for (const TSpoolerItem* item : {&PrintOutputProgram(), &MailOutputProgram(), &FaxOutputProgram()}) {
        const QString path = FindOutputProgram(item->FileName);
        // A program that is not installed adds no path, so nothing can match it below.
        if (!path.isEmpty())
            ours << path;
    }
    QList<qint64> pids;
    for (const ProcEntry& p : OwnProcesses())
        for (const QString& path : std::as_const(ours))
            if (SamePath(p.exe, path))
                pids << p.pid;
    return pids;
}

bool ProcessGone(qint64 pid)
{
    // The line reads "pid (name) state ...". The name may itself hold spaces or ")", so the last
    // ")" is the one that ends it and the state letter stands two characters further: in "12 (a)
    // b) Z 1" that is "Z". A zombie keeps its /proc entry until its parent collects it, and
    // without this check a wait for it would run into the timeout.
    QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = status.readAll();
    const int close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 2, 1) == "Z";
}

class TSpoolerRun : public TWorkerThreadJob {
public:
    // The job owns its copy of the item, because it may run after the caller's item is gone.
    explicit TSpoolerRun(TSpoolerItem item) : item_(std::move(item)) {}
    void Execute() override { StartOutputProgram(item_); }
private:
    TSpoolerItem item_;
};

} // namespace

const TSpoolerItem& PrintOutputProgram()
{
    // The static object lives until the program ends, so RunningOutputPrograms can keep its
    // address in a list.
    static const TSpoolerItem item{QStringLiteral("TF_WQP"), QStringLiteral("WQP2.EXE")};
    return item;
}

const TSpoolerItem& MailOutputProgram()
{
    static const TSpoolerItem item{QStringLiteral("TF_WQM8"), QStringLiteral("WQM2.EXE")};
    return item;
}

const TSpoolerItem& FaxOutputProgram()
{
    static const TSpoolerItem item{QStringLiteral("TF_WQE"), QStringLiteral("WQE2.EXE")};
    return item;
}

QString FindOutputProgram(const QString& fileName)
{
    const QDir dir(ProgramDir());
    // The name on disk may be spelled in another case, so the folder is searched instead of the
    // path being put together; the result carries the spelling on disk.
    for (const QString& entry : dir.entryList(QDir::Files))
        if (entry.compare(fileName, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return {};
}

QStringList ListProcessPaths()
{
    QStringList out;
    for (const ProcEntry& p : OwnProcesses())
        out << p.exe;
    return out;
}

bool IsProgramRunning(const QString& path)
{
    for (const ProcEntry& p : OwnProcesses())
        if (SamePath(p.exe, path))
            return true;
    return false;
}

void StartOutputProgram(const TSpoolerItem& item)
{
    const QString path = FindOutputProgram(item.FileName);
    if (path.isEmpty() || IsProgramRunning(path))
        return;
    RunProcess(path, QStringList{}, false);
}

QString MissingOutputProgramText(const QString& fileName)
{
    return QStringLiteral("<B>Das Ausgabeprogramm „%1“ fehlt im Programmordner.</B><BR>Es wird hier erwartet: "
                          "%2<BR><BR>Der Auftrag bleibt gespeichert und wird ausgegeben, sobald das Programm "
                          "dort liegt und der nächste Druck es startet.")
        .arg(HtmlEscape(fileName), HtmlEscape(QDir(ProgramDir()).filePath(fileName)));
}

void QueueSpoolerRun(TclThreadPool& pool, const TSpoolerItem& item)
{
    pool.AddJob(std::make_unique<TSpoolerRun>(item));
}

void CloseOutputPrograms()
{
    for (int round = 0; round < 5; ++round) {
        // The list is read anew in each round: programs that have ended drop out, and one started
        // meanwhile is signalled too.
        const QList<qint64> pids = RunningOutputPrograms();
        if (pids.isEmpty())
            return;
        for (qint64 pid : pids)
            ::kill(pid_t(pid), SIGTERM);
        SleepMs(1000);
    }
    // Read once more after the last pause, so that only survivors are killed; each of them can
    // take up to the default timeout.
    for (qint64 pid : RunningOutputPrograms())
        TerminateProcessAndWait(pid);
}

bool TerminateProcessAndWait(qint64 pid, int timeoutMs)
{
    // kill() gives 0 and negative ids a wider meaning: 0 signals the caller's whole process group
    // and -1 every process it may signal.
    if (pid <= 0)
        return false;
    ::kill(pid_t(pid), SIGKILL);
    const qint64 end = TickCountMs() + timeoutMs;
    // The processes need not be children of this one, so waitpid() is no option and /proc is
    // polled. The state is checked before the time, so even a timeout of 0 looks once.
    while (!ProcessGone(pid)) {
        if (TickCountMs() > end)
            return false;
        SleepMs(20);
    }
    return true;
}
