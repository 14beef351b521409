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

// Milliseconds from process start to the line "painted"; -1 when it never came.
inline double TimeToPainted(const QString& program, const QStringList& args, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    const auto start = std::chrono::steady_clock::now();
    p.start(program, args);
    QByteArray out;
    double ms = -1;
    while (p.waitForReadyRead(60000)) {
        out += p.readAllStandardOutput();
        if (out.contains("painted\n")) {
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            break;
        }
    }
    if (!p.waitForFinished(60000))
        p.kill(), p.waitForFinished();
    return ms;
}
