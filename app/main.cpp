// The program's entry: start the units, run the part-list manager window, finalise.
#include "app/startup.h"
#include "editcontrols/messageboxform.h"
#include "foundation/apperrors.h"
#include "foundation/application.h"
#include "foundation/messagebox.h"
#include "manager/partlistmanager.h"
#include "platform/heap.h"
#include "uikit/formbase.h"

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
    }
    ProgramUnits().Finalize();
    return result;
}
