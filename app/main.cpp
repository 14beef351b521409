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

} // namespace

// The units start in their table order, then the part-list manager window runs
// until it closes; the units finalise in reverse order.
int main(int argc, char** argv)
{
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
