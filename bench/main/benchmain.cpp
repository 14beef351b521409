// The main() of every benchmark program: the start of app/main.cpp (heap setting,
// application, message box, error reporting, units), then the benchmarks. A message
// box is logged and answered as cancelled instead of waiting for a user.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>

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

namespace {

int& UnseenBoxes()
{
    static int count = 0;
    return count;
}

// A run has nobody to answer a box: its text goes to the log and it answers as
// cancelled, so a benchmark that meets one is seen, not left waiting.
TMessageBoxAnswer LogBox(const TMessageBoxRequest& request)
{
    ++UnseenBoxes();
    std::fprintf(stderr, "message box during a benchmark: %s\n", qPrintable(request.text));
    return TMessageBoxAnswer{};
}

} // namespace

int main(int argc, char** argv)
{
    KeepFreedMemoryForReuse();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A program folder of its own, so that no run leaves files beside the benchmarks.
    QTemporaryDir programDir;
    if (qEnvironmentVariableIsEmpty("TRAMVIK_PROGRAM_DIR"))
        qputenv("TRAMVIK_PROGRAM_DIR", QDir::toNativeSeparators(programDir.path()).toLocal8Bit());
    // The program's modules lie beside the built program.
    if (qEnvironmentVariableIsEmpty("TRAMVIK_MODULE_DIR"))
        qputenv("TRAMVIK_MODULE_DIR", PARTLIST_MODULE_DIR);
    TApplication app(argc, argv);
    InstallMessageBoxForm();
    SetMessageBoxRunner(LogBox);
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
    if (UnseenBoxes() > 0)
        std::fprintf(stderr, "%d message boxes were answered unseen\n", UnseenBoxes());
    ProgramUnits().Finalize();
    return result;
}
