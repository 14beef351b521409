// The program's entry: start the units, run the part-list manager window, finalise.
#include "app/startup.h"
#include "editcontrols/messageboxform.h"
#include "foundation/apperrors.h"
#include "foundation/application.h"
#include "foundation/messagebox.h"
#include "manager/partlistmanager.h"
#include "platform/heap.h"
#include "uikit/formbase.h"

#include <QFile>
#include <cstdio>
#include <cstring>

namespace {

// With the paint probe: the process's peak resident memory ("peak 41234 kB"), for the start's benchmark.
void PrintProbePeakMemory()
{
    if (!qEnvironmentVariableIsSet("TRAMVIK_PAINT_PROBE"))
        return;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return;   // no such file off Linux: the benchmark then names the peak as missing
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) {
            std::printf("peak %lld kB\n", line.mid(6).trimmed().split(' ').value(0).toLongLong());
            std::fflush(stdout);
        }
}

// "--help" or "-h" as the only argument: how to start the program, without a display or a server.
bool PrintUsage(int argc, char** argv)
{
    if (argc != 2 || (std::strcmp(argv[1], "--help") != 0 && std::strcmp(argv[1], "-h") != 0))
        return false;
    std::fputs("Aufruf: partlist DATENORDNER [SERVER]\n"
               "  DATENORDNER  der Ordner der Daten; beim PostgreSQL-Server nennt sein letzter Name das Schema\n"
               "  SERVER       \"1\": der lokale Server (SQLite-Dateien im Datenordner);\n"
               "               anderer Wert oder keiner: der PostgreSQL-Server (gefunden über PGHOST, PGPORT,\n"
               "               PGDATABASE, PGUSER, PGSERVICE und die Passwortdatei)\n"
               "  partlist INSTALL  trägt das Programm in das Menü \"ZS.MNU\" der Hauptanwendung ein und endet.\n",
               stdout);
    return true;
}

} // namespace

// The units start in their table order, then the part-list manager window runs
// until it closes; the units finalise in reverse order.
int main(int argc, char** argv)
{
    if (PrintUsage(argc, argv))
        return 0;
    KeepFreedMemoryForReuse();
    TApplication app(argc, argv);
    InstallMessageBoxForm();
    InstallErrorReporting();
    ProgramUnits().Initialize();
    QApplication::setApplicationName(ApplicationTitle());
    InstallPaintProbeMessages();
    int result = 0;
    {
        TFExternalPartlistController window(QApplication::arguments());
        SetApplicationMainForm(&window);
        window.show();
        result = app.exec();
        SetApplicationMainForm(nullptr);
        // a start that failed ends as a failure, however its window was closed
        if (window.StartFailed() && result == 0)
            result = 1;
    }
    PrintProbePeakMemory();
    ProgramUnits().Finalize();
    return result;
}
