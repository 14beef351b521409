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

#include "partlines/datagridmodel.h"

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
// and to the process's end (-1 when it never painted or never ended).
struct TStartTimes {
    double painted = -1;
    double ended = -1;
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
        if (out.contains("painted\n")) {
            t.painted = since();
            break;
        }
    }
    if (p.waitForFinished(60000))
        t.ended = p.exitStatus() == QProcess::NormalExit ? since() : -1;
    else
        p.kill(), p.waitForFinished();
    return t;
}

// Milliseconds from process start to the line "painted"; -1 when it never came.
inline double TimeToPainted(const QString& program, const QStringList& args, const QProcessEnvironment& env)
{
    return TimeStart(program, args, env).painted;
}
