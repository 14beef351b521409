// Stand-in for the suite's print and PDF output program "WQP2.EXE": takes the
// complete list jobs of the spool tables, writes them as PDF or prints them,
// and removes each done job with its lines in one transaction. A job that fails is
// tried again after 1, 2, 4 and 8 seconds and then marked failed for the user.
// It shows no window: what the user must know goes to the program that wrote the job.
#include "documents/printing/cupsprint.h"
#include "documents/spooler/jobrender.h"
#include "documents/spooler/spooltables.h"
#include "foundation/docnames.h"
#include "foundation/workstation.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "platform/filelock.h"
#include "platform/seams.h"

#include <QDir>
#include <QFile>
#include <QApplication>
#include <QHash>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <string>
#include <cstdio>

namespace {

std::atomic<bool> g_stop{false};
constexpr int kPollMs = 500;
constexpr int kIdleLimitMs = 10 * 60 * 1000;
constexpr int kAttempts = 5;          // the last one 15 s after the first
constexpr int kFirstRetryMs = 1000;   // doubled after each failure

QVariantMap RowOf(db::DataSet& t)
{
    QVariantMap m;
    for (int i = 0; i < t.FieldCount(); ++i)
        m.insert(t.Fields(i)->FieldName(), t.Fields(i)->Value());
    return m;
}

QString Unquoted(QString s)
{
    if (s.size() >= 2 && s.startsWith('"') && s.endsWith('"'))
        s = s.mid(1, s.size() - 2);
    return s;
}

class Worker {
public:
    // Works off what is there; answers whether a job was done. A message box of a
    // job runs the event loop: the polls meanwhile wait for it.
    bool Poll()
    {
        if (busy_)
            return false;
        busy_ = true;
        const auto done = qScopeGuard([this] { busy_ = false; });
        try {
            if (!conn_.IsConnected())
                conn_.Open(GetSpoolerFolder(), db::stLocal);
            if (!conn_.TableExists("SPOOL") || !conn_.TableExists("DET"))
                return false;
            db::SqlTable jobs(&conn_, "SPOOL", "ID");
            jobs.Open();
            QList<QVariantMap> todo;
            for (jobs.First(); !jobs.Eof(); jobs.Next()) {
                const QVariantMap m = RowOf(jobs);
                const QString dest = m.value("DEST").toString();
                if (m.value("PRIO").toInt() > 0 && m.value("DataGrid").toBool()
                    && (dest == QLatin1String("Print") || (dest.isEmpty() && m.value("ISMAIL").toBool())))
                    todo << m;
            }
            jobs.Close();
            lastError_.clear();
            bool did = false;
            const qint64 now = TickCountMs();
            for (const QVariantMap& job : std::as_const(todo)) {
                const auto failing = failing_.constFind(job.value("ID").toInt());
                if (failing == failing_.cend() || now >= failing->nextAt)
                    did |= Work(job);
            }
            return did;
        } catch (const std::exception& e) {
            if (lastError_ != e.what())   // once while the same error lasts
                std::fprintf(stderr, "WQP2: %s\n", e.what());
            lastError_ = e.what();
            conn_.Close();
            return false;
        }
    }

private:
    bool Work(const QVariantMap& row)
    {
        const int id = row.value("ID").toInt();
        TListJob job;
        job.Job = row;
        db::SqlTable det(&conn_, "DET", "IDMAIN");
        det.Open();
        det.SetRange({id}, {id});
        for (det.First(); !det.Eof(); det.Next())
            job.Lines << RowOf(det);
        det.Close();
        std::sort(job.Lines.begin(), job.Lines.end(),
                  [](const QVariantMap& a, const QVariantMap& b) { return a.value("id").toInt() > b.value("id").toInt(); });
        QString toOpen;
        try {
            if (row.value("DEST").toString() == QLatin1String("Print"))
                Print(job);
            else
                toOpen = Pdf(job);
        } catch (const std::exception& e) {
            Failed(id, QString::fromUtf8(e.what()));
            return false;
        }
        failing_.remove(id);
        if (!toOpen.isEmpty())
            OpenOrNote(toOpen, row.value("COMPUTER").toString());
        DeleteSpoolJob(conn_, id);
        return true;
    }

    // Opens the written PDF; when nothing opens it, the program of the job's workstation tells
    // its user (over its own window, after any dialog of its): no window of ours comes up over
    // that program's dialogs or takes its keys. Noted before the job goes, while it still watches.
    static void OpenOrNote(const QString& path, const QString& computer)
    {
        const QString file = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
        if (DesktopOpen(file))
            return;
        std::fprintf(stderr, "WQP2: Die Datei wurde gespeichert, konnte aber nicht geöffnet werden: %s\n",
                     file.toUtf8().constData());
        try {
            NoteUnopenedFile(computer, file);
        } catch (const std::exception& e) {
            // the PDF is written and the line above names it; only the user's message is lost
            std::fprintf(stderr, "WQP2: %s\n", e.what());
        }
    }

    // Logs a reason once, waits longer after each failure and gives the job up after the last.
    void Failed(int id, const QString& reason)
    {
        Attempts& a = failing_[id];
        ++a.count;
        if (reason != a.reason)
            std::fprintf(stderr, "WQP2: job %d: %s\n", id, reason.toUtf8().constData());
        a.reason = reason;
        if (a.count < kAttempts) {
            a.nextAt = TickCountMs() + (qint64(kFirstRetryMs) << (a.count - 1));
            return;
        }
        MarkJobFailed(conn_, id, reason);
        failing_.remove(id);
        std::fprintf(stderr, "WQP2: job %d: nach %d Versuchen als fehlgeschlagen markiert\n", id, kAttempts);
    }

    // Writes the PDF and its marker; answers the file to open afterwards, if any.
    QString Pdf(const TListJob& job)
    {
        TUserPrinterDef def;
        def.ReadWorkstationSettings();
        QString name = job.Job.value("MACROPDFFILENAME").toString();
        if (name.isEmpty())
            name = MakePdfFileName(job.Job.value("PrintName").toString(), job.Job.value("ID_ORDER").toInt());
        const QString path = JobPdfPath(def.GetPdfFolder(), job.Job.value("X5").toString(),
                                        job.Job.value("SubPath").toString(), name);
        WriteListJobPdf(job, path);
        QDir().mkpath(GetPdfSpoolFolder());
        QFile marker(QDir(GetPdfSpoolFolder()).filePath(QFileInfo(path).fileName()));
        if (!marker.open(QIODevice::WriteOnly))
            throw std::runtime_error("Die Markierung kann nicht geschrieben werden.");
        marker.close();
        return job.Job.value("MAILTYPE").toString() == QLatin1String("autopdf") ? path : QString();
    }

    // A print goes to CUPS as a PDF with copies, sides and the bin's media-source
    // (TRAMVIK_PRINT_CAPTURE: into that folder, see HandPdfToCups).
    void Print(const TListJob& job)
    {
        QString printer = job.Job.value("PRINTERNAME").toString();
        if (printer.isEmpty())
            printer = QStringLiteral("Default");
        QTemporaryDir dir;
        if (!dir.isValid())
            throw std::runtime_error("Der Druck kann nicht vorbereitet werden.");
        const QString file = dir.filePath(QStringLiteral("job.pdf"));
        WriteListJobPdf(job, file);
        HandPdfToCups(printer, file, job.Job.value("PrintName").toString(), PrintOptions(job, printer),
                      QStringLiteral("job-%1").arg(job.Job.value("ID").toInt()));
    }

    static TCupsOptions PrintOptions(const TListJob& job, const QString& printer)
    {
        TCupsOptions options{
            {QStringLiteral("copies"), QString::number(std::clamp(job.Job.value("COPIES").toInt(), 1, 999))},
            {QStringLiteral("sides"), CupsSides(job.Job.value("RTPID").toInt())}};
        const QString bin = Unquoted(job.Job.value("PRINTERBIN1").toString());
        if (!bin.isEmpty() && bin.compare(QLatin1String("Default"), Qt::CaseInsensitive) != 0)
            options.append({QStringLiteral("media-source"), CupsMediaSource(printer, bin)});
        return options;
    }

    struct Attempts {
        int count = 0;
        qint64 nextAt = 0;
        QString reason;
    };
    db::DbConnection conn_;
    QHash<int, Attempts> failing_;   // by job ID
    std::string lastError_;
    bool busy_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // no window ends the work; a message goes to the log (no message box form is installed)
    app.setQuitOnLastWindowClosed(false);
    QDir().mkpath(GetSpoolerFolder());
    FileLock lock;
    if (!lock.tryLock(QDir(GetSpoolerFolder()).filePath("WQP2.lock"), FileLock::Mode::Exclusive, true))
        return 0;   // another instance works this folder
    std::signal(SIGTERM, [](int) { g_stop = true; });
    Worker worker;
    qint64 lastWork = TickCountMs();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (g_stop) {
            app.quit();
            return;
        }
        if (worker.Poll())
            lastWork = TickCountMs();
        else if (TickCountMs() - lastWork > kIdleLimitMs)
            app.quit();
    });
    poll.start(kPollMs);
    QTimer::singleShot(0, [&] { worker.Poll(); });
    return app.exec();
}
