// Pieces that several benchmarks share: the part-list grid, and the time a started
// program takes to its first paint.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <sys/resource.h>
#include <time.h>

#include "partlines/datagridmodel.h"

// The CPU time of the calling thread so far.
inline double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A time of getrusage in milliseconds.
inline double RusageMs(const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; }

// The calling thread's usage so far: its CPU in user and kernel mode, its page faults, waits
// (switches it asked for) and preemptions.
struct ThreadUsage {
    double userMs = 0, systemMs = 0, faults = 0, waits = 0, preemptions = 0;
};

inline ThreadUsage ReadThreadUsage()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return {RusageMs(u.ru_utime), RusageMs(u.ru_stime), double(u.ru_minflt + u.ru_majflt), double(u.ru_nvcsw),
            double(u.ru_nivcsw)};
}

// The part-list editor's columns, two rows.
inline std::unique_ptr<TDataGridModel> MakeGrid()
{
    auto grid = std::make_unique<TDataGridModel>();
    grid->Columns().Clear();
    grid->Columns().Add()->SetFieldName(QStringLiteral("TColumn-1"));
    for (const char* f : {"Pos.", "Stueck", "Einheit", "Bezeichnung1", "Artikelnummer", "Seriennummer",
                          "Einzelbetrag", "SummeBetrag", "ID_Artikel", "intern", "Steuer", "Rabatt"})
        grid->Columns().Add()->SetFieldName(QString::fromLatin1(f));
    grid->SetRowCount(2);
    return grid;
}

// A started program's times in milliseconds: from process start to the line "painted"
// and to the process's end (-1 when it never painted or never ended); the rows it said it
// painted ("painted 27"; -1 when it named none), its peak memory ("peak 41234 kB"; -1 when it
// named none) and its exit code (-1 after a crash or a kill).
struct TStartTimes {
    double painted = -1;
    double ended = -1;
    int rows = -1;
    qint64 peakKb = -1;
    int exitCode = -1;
    // Painted rows and ended with exit code 0.
    bool Started() const { return painted >= 0 && ended >= 0 && rows > 0 && exitCode == 0; }
};

inline TStartTimes TimeStart(const QString& program, const QStringList& args, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    const auto start = std::chrono::steady_clock::now();
    const auto since = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    p.start(program, args);
    QByteArray out;
    TStartTimes t;
    while (p.waitForReadyRead(60000)) {
        out += p.readAllStandardOutput();
        if (out.startsWith("painted ") || out.contains("\npainted ")) {
            t.painted = since();
            break;
        }
    }
    if (p.waitForFinished(60000)) {
        if (p.exitStatus() == QProcess::NormalExit) {
            t.ended = since();
            t.exitCode = p.exitCode();
        }
    } else {
        p.kill(), p.waitForFinished();
    }
    out += p.readAllStandardOutput();
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> words = line.trimmed().split(' ');
        bool ok = false;
        if (words.size() == 2 && words[0] == "painted") {
            const int rows = words[1].toInt(&ok);
            t.rows = ok ? rows : -1;
        } else if (words.size() == 3 && words[0] == "peak" && words[2] == "kB") {
            const qint64 kb = words[1].toLongLong(&ok);
            t.peakKb = ok ? kb : -1;
        }
    }
    return t;
}

// Milliseconds from process start to the line "painted"; -1 when it never came, the start
// painted no rows or failed.
inline double TimeToPainted(const QString& program, const QStringList& args, const QProcessEnvironment& env)
{
    const TStartTimes t = TimeStart(program, args, env);
    return t.Started() ? t.painted : -1;
}
