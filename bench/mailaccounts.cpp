// Mail accounts: the account file codec and export, destination instructions and
// signature hints.
#include "qtbenchmain.h"
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include "documents/sending/accounts.h"
#include "documents/sending/addresslines.h"
#include "documents/sending/signatures.h"
#include "foundation/fileutils.h"

namespace {

// 1,000 accounts with three passwords each.
void FillAccounts(TAccounts& list)
{
    for (int i = 0; i < 1000; ++i) {
        TACC& a = list.Add();
        a.Name = QStringLiteral("Konto %1").arg(i);
        // Captions count down while names count up: i = 500 makes Konto 500 with Büro 499. As i
        // never equals 999 - i, no account has the same number in both.
        a.Caption = QStringLiteral("Büro %1").arg(999 - i);
        a.SmtpServer = QStringLiteral("smtp%1.firma.de").arg(i);
        a.SmtpUser = QStringLiteral("user%1@firma.de").arg(i);
        a.SmtpPort = QStringLiteral("587");
        a.SmtpPassword = QStringLiteral("geheim-%1-Passwort!").arg(i);
        a.PopPassword = QStringLiteral("pop-%1-Passwort").arg(i);
        a.Imap.ImapPassword = QStringLiteral("imap-%1-Passwort").arg(i);
        a.SenderAddress = QStringLiteral("info%1@firma.de").arg(i);
        a.SenderName = QStringLiteral("Firma %1").arg(i);
    }
}

void BM_AccountsLoadFromStream(benchmark::State& state)
{
    TAccounts list;
    FillAccounts(list);
    QBuffer buffer;
    list.SaveToStream(buffer);
    for (auto _ : state) {
        // Puts the position back to the start, so that a pass does not depend on where the save or
        // the previous load stopped.
        buffer.seek(0);
        // A new list for every pass, so that accounts do not pile up; creating and destroying it
        // is part of the measured time.
        TAccounts back;
        back.LoadFromStream(buffer);
        benchmark::DoNotOptimize(back.Count());
    }
}
BENCHMARK(BM_AccountsLoadFromStream)->Unit(benchmark::kMillisecond);

void BM_AccountsSaveToStream(benchmark::State& state)
{
    TAccounts list;
    FillAccounts(list);
    QBuffer buffer;
    for (auto _ : state) {
        list.SaveToStream(buffer);
        benchmark::DoNotOptimize(buffer.size());
    }
}
BENCHMARK(BM_AccountsSaveToStream)->Unit(benchmark::kMillisecond);

void BM_ExportAccountFile(benchmark::State& state)
{
    QTemporaryDir temp;
    // On Unix Qt takes its temporary folder from TMPDIR, so this is set before the first export.
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    TAccounts list;
    FillAccounts(list);
    for (auto _ : state) {
        const QString path = list.ExportAccountFile(QStringLiteral("Konto 500"), false);
        // Deleting is not timed, and the next export starts without the file of this one.
        state.PauseTiming();
        QFile::remove(path);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ExportAccountFile)->Unit(benchmark::kMillisecond);

// 10,000 instruction lines.
void BM_ReadInstruction(benchmark::State& state)
{
    QStringList lines;
    for (int i = 0; i < 10000; ++i)
        lines << QStringLiteral("Rechnung %1 [ kunde%1@firma.de cc: chef@firma.de ablage@firma.de ac: Büro "
                                "lesebestätigung: Ja priority: Wichtig ]")
                     .arg(i);
    TAccountLines accounts;
    TACC a;
    a.Name = QStringLiteral("Buero");
    a.Caption = QStringLiteral("Büro");
    // The key is the caption, the same text the lines carry after "ac:", not the name Buero.
    accounts.append({a.Caption, a});
    for (auto _ : state) {
        // One object takes all 10,000 lines of a pass, so 20 ms a pass means 2 µs a line.
        TSDObject o;
        for (const QString& line : lines)
            ReadInstruction(o, line, &accounts);
        benchmark::DoNotOptimize(o.Destination);
    }
}
BENCHMARK(BM_ReadInstruction)->Unit(benchmark::kMillisecond);

// A signature with 1,000 attachment lines, all present.
void BM_SignatureHint(benchmark::State& state)
{
    QTemporaryDir base;
    TSignBase sign(1, 2, base.path());
    const QString folder = sign.GetAttachFolder();
    QByteArray list;
    for (int i = 0; i < 1000; ++i) {
        const QString name = QStringLiteral("anhang%1.pdf").arg(i);
        // The name is appended without a separator, so the folder path has to end in one. Opening
        // for writing is enough to create the empty attachment.
        QFile f(folder + name);
        f.open(QIODevice::WriteOnly);
        list += name.toUtf8() + "\r\n";
    }
    QFile l(sign.GetSigningFolder() + QStringLiteral("1-3.TXT"));
    l.open(QIODevice::WriteOnly);
    l.write(list);
    // QFile buffers its writes and l lives until the function ends, so without this close GetHint
    // could find an incomplete list.
    l.close();
    for (auto _ : state) {
        TSignHint hint;
        sign.GetHint(hint);
        benchmark::DoNotOptimize(hint.Text);
    }
}
BENCHMARK(BM_SignatureHint)->Unit(benchmark::kMillisecond);

} // namespace
