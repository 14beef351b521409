// The main() of every benchmark program: the start of app/main.cpp (heap setting,
// application, message box, error reporting, units), then the benchmarks.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "app/startup.h"
#include "bench/qtbenchmain.h"
#include "editcontrols/messageboxform.h"
#include "foundation/apperrors.h"
#include "foundation/application.h"
#include "foundation/messagebox.h"
#include "manager/partlistmanager.h"
#include "platform/heap.h"

TBenchSteps& BenchSteps()
{
    static TBenchSteps steps;
    return steps;
}

int main(int argc, char** argv)
{
    KeepFreedMemoryForReuse();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A program folder of its own, so that no run leaves files beside the benchmarks.
    QTemporaryDir programDir;
    if (qEnvironmentVariableIsEmpty("TRAMVIK_PROGRAM_DIR"))
        qputenv("TRAMVIK_PROGRAM_DIR", QDir::toNativeSeparators(programDir.path()).toLocal8Bit());
    TApplication app(argc, argv);
    InstallMessageBoxForm();
    InstallErrorReporting();
    ProgramUnits().Initialize();
    QApplication::setApplicationName(ApplicationTitle());
    InstallPaintProbeMessages();
    int result = BenchSteps().Prepare ? BenchSteps().Prepare() : -1;
    if (result < 0) {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        result = 0;
    }
    if (BenchSteps().Finish)
        BenchSteps().Finish();
    ProgramUnits().Finalize();
    return result;
}
