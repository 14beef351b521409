// Stand-in for the suite's print and PDF output program "WQP2.EXE": takes the
// complete list jobs of the spool tables, writes them as PDF or prints them,
// and removes each done job with its lines in one transaction.
#include "documents/printing/printerlist.h"
#include "documents/spooler/jobrender.h"
#include "foundation/docnames.h"
#include "foundation/workstation.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "platform/filelock.h"
#include "platform/seams.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cups/cups.h>
#include <csignal>
#include <cstdio>

namespace {

std::atomic<bool> g_stop{false};
constexpr int kPollMs = 500;
constexpr int kIdleLimitMs = 10 * 60 * 1000;

QVariantMap RowOf(db::DataSet& t)
{
    QVariantMap m;
    for (int i = 0; i < t.FieldCount(); ++i)
        m.insert(t.Fields(i)->FieldName(), t.Fields(i)->Value());
    return m;
}

QString SidesOf(int duplex)
{
    switch (duplex) {
    case 1: return QStringLiteral("two-sided-short-edge");
    case 2: return QStringLiteral("two-sided-long-edge");
    default: return QStringLiteral("one-sided");
    }
}

QString Unquoted(QString s)
{
    if (s.size() >= 2 && s.startsWith('"') && s.endsWith('"'))
        s = s.mid(1, s.size() - 2);
    return s;
}

class Worker {
public:
    // Works off what is there; answers whether a job was done.
    bool Poll()
    {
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
            bool did = false;
            for (const QVariantMap& job : std::as_const(todo))
                did |= Work(job);
            return did;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "WQP2: %s\n", e.what());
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
        try {
            if (row.value("DEST").toString() == QLatin1String("Print"))
                Print(job);
            else
                Pdf(job);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "WQP2: job %d: %s\n", id, e.what());
            return false;
        }
        conn_.RunInTransaction([&] {
            db::SqlTable lines(&conn_, "DET", "IDMAIN");
            lines.Open();
            while (lines.FindKey({id}))
                lines.Delete();
            db::SqlTable jobs(&conn_, "SPOOL", "ID");
            jobs.Open();
            if (jobs.FindKey({id}))
                jobs.Delete();
        });
        return true;
    }

    void Pdf(const TListJob& job)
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
        if (job.Job.value("MAILTYPE").toString() == QLatin1String("autopdf"))
            DesktopOpen(path);
    }

    // A print goes to CUPS as a PDF with copies, sides and the bin's media-source;
    // with TRAMVIK_PRINT_CAPTURE the PDF and the options go to that folder instead.
    void Print(const TListJob& job)
    {
        QString printer = job.Job.value("PRINTERNAME").toString();
        if (printer.isEmpty())
            printer = QStringLiteral("Default");
        const QList<std::pair<QString, QString>> options = PrintOptions(job, printer);
        const QByteArray capture = qgetenv("TRAMVIK_PRINT_CAPTURE");
        if (!capture.isEmpty()) {
            const QString folder = QString::fromLocal8Bit(capture);
            const QString base = QDir(folder).filePath(QStringLiteral("job-%1").arg(job.Job.value("ID").toInt()));
            WriteListJobPdf(job, base + QStringLiteral(".pdf"));
            QJsonObject o{{"printer", printer}};
            for (const auto& [key, value] : options)
                o.insert(key, key == QLatin1String("copies") ? QJsonValue(value.toInt()) : QJsonValue(value));
            QFile f(base + QStringLiteral(".json"));
            if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(o).toJson()) < 0)
                throw std::runtime_error("Die Druckaufzeichnung kann nicht geschrieben werden.");
            return;
        }
        QTemporaryDir dir;
        if (!dir.isValid())
            throw std::runtime_error("Der Druck kann nicht vorbereitet werden.");
        const QString file = dir.filePath(QStringLiteral("job.pdf"));
        WriteListJobPdf(job, file);
        SendToCups(printer, file, job.Job.value("PrintName").toString(), options);
    }

    static QList<std::pair<QString, QString>> PrintOptions(const TListJob& job, const QString& printer)
    {
        QList<std::pair<QString, QString>> options{
            {QStringLiteral("copies"), QString::number(std::clamp(job.Job.value("COPIES").toInt(), 1, 999))},
            {QStringLiteral("sides"), SidesOf(job.Job.value("RTPID").toInt())}};
        const QString bin = Unquoted(job.Job.value("PRINTERBIN1").toString());
        if (!bin.isEmpty() && bin.compare(QLatin1String("Default"), Qt::CaseInsensitive) != 0)
            options.append({QStringLiteral("media-source"), MediaSource(printer, bin)});
        return options;
    }

    // The CUPS keyword of a bin shown by its name; the name itself when unknown.
    static QString MediaSource(const QString& printer, const QString& bin)
    {
        QStringList keywords, names;
        try {
            const QString target = printer == QLatin1String("Default") ? GetDefaultPrinterName() : printer;
            if (!target.isEmpty() && PrinterSystem().Bins(target, keywords, names)) {
                const int i = int(names.indexOf(bin));
                if (i >= 0 && i < keywords.size())
                    return keywords[i];
            }
        } catch (...) {
        }
        return bin;
    }

    static void SendToCups(const QString& printer, const QString& file, const QString& title,
                           const QList<std::pair<QString, QString>>& options)
    {
        const QByteArray name = printer.toUtf8();
        cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT,
                                             printer == QLatin1String("Default") ? nullptr : name.constData(), nullptr);
        if (!dest)
            throw std::runtime_error("Der Drucker ist nicht verfügbar.");
        int count = 0;
        cups_option_t* opts = nullptr;
        for (int i = 0; i < dest->num_options; ++i)
            count = cupsAddOption(dest->options[i].name, dest->options[i].value, count, &opts);
        for (const auto& [key, value] : options)
            count = cupsAddOption(key.toUtf8().constData(), value.toUtf8().constData(), count, &opts);
        const int id = cupsPrintFile(dest->name, QFile::encodeName(file).constData(), title.toUtf8().constData(),
                                     count, opts);
        cupsFreeOptions(count, opts);
        cupsFreeDests(1, dest);
        if (id == 0)
            throw std::runtime_error(std::string("Der Druckauftrag wurde nicht angenommen: ") + cupsLastErrorString());
    }

    db::DbConnection conn_;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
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
