#include <QLabel>
#include <QMainWindow>

#include "editcontrols/editbuttons.h"
#include "documents/printing/printercache.h"
#include "documents/spooler/extspooler.h"
#include "foundation/apperrors.h"
#include "foundation/application.h"
#include "foundation/busycursor.h"
#include "foundation/calcmodules.h"
#include "foundation/channels.h"
#include "foundation/docnames.h"
#include "foundation/shellopen.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/editor/defaulteditor.h"
#include "longtext/storage/l2data.h"
#include "manager/orderprofit.h"
#include "manager/partlisteditor.h"
#include "manager/startsettings.h"
#include "partlines/adressexinfo.h"
#include "partlines/currency.h"
#include "partlines/gridreaders.h"
#include "partlines/journaltables.h"
#include "partlines/partlistbridge.h"
#include "partlines/partlisttable.h"
#include "tablegrids/gridfinders.h"
#include "platform/db/dbconnection.h"
#include "tablegrids/colselector.h"
#include "uikit/formlook.h"
#include "uikit/menuhtml.h"
#include "uikit/textbox.h"
#include "uikit/skins.h"

// Start-up: the units' initialisation in their order, then the main window.
// Until the part-list manager window exists, the main window is an empty
// window titled with the application title and the data folder.
int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    QApplication::setApplicationName(ApplicationTitle());
    InstallErrorReporting();

    // Each step runs guarded: an error is reported and the main window still opens.
    RunGuarded([] {
        InitCurrencySettings();    // "ALTEURO.INI" and the number format
        UseFourDigitShortDateFormat();
    });
    RunGuarded([] {
        RegisterChannelClasses();  // classes found by name, in start order
        RegisterPartListFunction();
        RegisterAdressExInfoClasses();
        RegisterPartListTable();
        RegisterGridReaders();
        RegisterPartListClasses();
        RegisterJournalTables();
        RegisterPartListReader();
        RegisterOrderProfit();       // "TFOrderProfit"
        RegisterPartListEditor();    // "TFPartListController"
        RegisterFullMemoClasses();   // "TFMemoAdrFullform"
        RegisterLongTextEditors();   // "TDefaultLongTextEditor"
        RegisterGridFinders();       // the grids' column search dialogs
        RegisterColumnChooser();     // "TFColSelectFrm"
        InstallPartListBridge();
    });
    RunGuarded([] { InitShellOpen(); });  // the pool of open jobs, right Ctrl watch
    RunGuarded([] { InitFormLook(); });   // placement and look of every form
    RunGuarded([] { InitSkins(); });      // skin file beside the program
    RunGuarded([] { InstallMenuHtml(); });   // HTML captions of the menus
    RunGuarded([] { RegisterCalcStrings(); });   // the context class of calculation modules
    RunGuarded([] { InitRVActions(); });         // the long-text commands' process-wide values

    // The data folder and the settings; an error is reported and the window still opens.
    TStartData start;
    const QStringList args = QApplication::arguments();
    RunGuarded([&] { ConnectAndLoadSettings(args, start); });

    QMainWindow window;
    const QString dataFolder = args.size() > 1 ? args.at(1) : QString();
    const int serverTypes = db::DbConnection::ServerTypesFromArgument(args.value(2));
    window.setWindowTitle(QStringLiteral("Stücklisten-Modul"));
    auto* label = new QLabel(dataFolder.isEmpty()
                                 ? QStringLiteral("Kein Datenverzeichnis angegeben.")
                                 : QStringLiteral("Datenverzeichnis: %1 (%2)")
                                       .arg(dataFolder.toHtmlEscaped(),
                                            serverTypes & db::stLocal ? QStringLiteral("lokaler Server")
                                                                      : QStringLiteral("Datenbankserver")));
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(900, 600);
    window.show();
    const int result = app.exec();
    FinalizeRVActions();
    FinalizeExtSpooler();     // unreleased jobs go; the output programs finish the released ones
    FinalizePrinterCache();
    FinalizeShellOpen();
    FinalizePartListBridge();
    FinalizeBusyCursor();
    FinalizeL2TempFolder();   // working copies of long texts never outlive the program
    return result;
}
