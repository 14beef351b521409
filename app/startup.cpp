// The start-up table's runs and the program's units in their start order.
#include "app/startup.h"

#include "documents/links/salutations.h"
#include "documents/sending/mailslots.h"
#include "documents/sending/senddlg.h"
#include "documents/sending/sendplugins.h"
#include "editcontrols/editbuttons.h"
#include "foundation/apperrors.h"
#include "foundation/busycursor.h"
#include "partlines/calcmodules.h"
#include "uikit/channels.h"
#include "foundation/docnames.h"
#include "foundation/shellopen.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/editor/defaulteditor.h"
#include "longtext/editor/rvcontroller.h"
#include "longtext/storage/l2data.h"
#include "manager/articlechooser.h"
#include "manager/articleeditor.h"
#include "manager/findinterface.h"
#include "manager/orderprofit.h"
#include "manager/partlisteditor.h"
#include "manager/partsfinder.h"
#include "partlines/adressexinfo.h"
#include "foundation/currency.h"
#include "partlines/gridreaders.h"
#include "partlines/journaltables.h"
#include "partlines/partlistbridge.h"
#include "partlines/partlistengine.h"
#include "partlines/partlisttable.h"
#include "tablegrids/colselector.h"
#include "tablegrids/gridfinders.h"
#include "uikit/formlook.h"
#include "uikit/menuhtml.h"
#include "uikit/skins.h"
#include "editcontrols/textbox.h"

// Keeps a table of start-up units and runs it forwards at the start and backwards at the end. Add
// builds two lists: the distinct units, and the entries in order as indexes into them, so one unit
// may stand in several entries. Initialize and Finalize walk the same order and share each unit's
// count, which lets only the first initialisation and the last finalisation do work. ProgramUnits
// fills the table that main uses; main initialises it before the window is built and finalises it
// after the window is destroyed.
void TUnitTable::Add(const QString& name, TUnitStep init, TUnitStep finalize)
{
    // A known name only gains another entry: the steps passed this time are ignored and those of
    // the first Add stay. Adding A, B, A gives two units and the order 0, 1, 0.
    for (size_t i = 0; i < units_.size(); ++i)
        if (units_[i].Name == name) {
            order_.push_back(int(i));
            return;
        }
    units_.push_back({ name, init, finalize, 0 });
    order_.push_back(int(units_.size() - 1));
}

void TUnitTable::Initialize()
{
    for (const int i : order_) {
        TUnit& unit = units_[size_t(i)];
        // The count rises even for a unit without Init, because Finalize skips units whose count
        // is 0. It also rises before the step runs, so a unit whose Init fails is still finalised.
        if (unit.Count++ == 0 && unit.Init)
            RunGuarded(unit.Init);
    }
}

void TUnitTable::Finalize()
{
    // With the order A, B, A and the counts 2 and 1, the first step only lowers A to 1, then B
    // finalises, then A reaches 0 and finalises. A thus outlives B, just as it started before it.
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
        TUnit& unit = units_[size_t(*it)];
        // The first test keeps the count from going below 0 when Finalize runs without an
        // Initialize. The count is lowered before the missing step is checked, so a unit without
        // Finalize also returns to 0.
        if (unit.Count <= 0 || --unit.Count > 0 || !unit.Finalize)
            continue;
        try {
            unit.Finalize();
        } catch (...) {
            // at the program's end, after the windows are gone: the other units still finish
        }
    }
}

int TUnitTable::InitCount(const QString& name) const
{
    for (const TUnit& unit : units_)
        if (unit.Name == name)
            return unit.Count;
    // A known unit also gives 0 before its start and after its last finalisation.
    return 0;
}

namespace {

// The article editor's entry for "&Neuen Artikel anlegen" of the chooser and the
// article search. "Artikel bearbeiten" comes from the search after the record
// could be put into edit state: lock state 1.
void InstallArticleEditorEntry()
{
    EditArticleEntry() = [](TPartClass& article, db::DataSet* articles, const QString& caption) {
        // The caption alone selects the mode, by an exact comparison: "Artikel bearbeiten" gives
        // type 2 with lock state 1, any other text gives type 0 with lock state 0.
        const int type = caption == QLatin1String("Artikel bearbeiten") ? 2 : 0;
        return EditArticle(false, &article, articles, false, 0, {}, type == 2 ? 1 : 0, type);
    };
}

void RemoveArticleEditorEntry() { EditArticleEntry() = nullptr; }

} // namespace

TUnitTable& ProgramUnits()
{
    // Built on the first call; later calls return the same object, so the counts raised by
    // Initialize are the ones Finalize lowers.
    static TUnitTable table = [] {
        TUnitTable t;
        // There is no start step here. As the first entry, its finalisation runs last of all.
        t.Add(QStringLiteral("BusyCursor"), nullptr, FinalizeBusyCursor);
        t.Add(QStringLiteral("ShellOpen"), InitShellOpen, FinalizeShellOpen);   // the pool of open jobs
        t.Add(QStringLiteral("MenuHtml"), InstallMenuHtml);
        t.Add(QStringLiteral("CalcModules"), RegisterCalcStrings);
        t.Add(QStringLiteral("FormLook"), InitFormLook, FinalizeFormLook);
        t.Add(QStringLiteral("Currency"), InitCurrencySettings);                // "ALTEURO.INI", number format
        t.Add(QStringLiteral("DateEdits"), UseFourDigitShortDateFormat);
        // Classes found by name, in unit order.
        t.Add(QStringLiteral("Channels"), RegisterChannelClasses);
        t.Add(QStringLiteral("DocNames"), RegisterPartListFunction);
        t.Add(QStringLiteral("AdressExInfo"), RegisterAdressExInfoClasses);
        t.Add(QStringLiteral("PartListTable"), RegisterPartListTable);
        t.Add(QStringLiteral("GridReaders"), RegisterGridReaders);
        t.Add(QStringLiteral("PartListClasses"), RegisterPartListClasses);
        t.Add(QStringLiteral("PartListBridge"), InstallPartListBridge, FinalizePartListBridge);  // text hook
        t.Add(QStringLiteral("JournalTables"), RegisterJournalTables);
        t.Add(QStringLiteral("FindInterface"), RegisterFindInterface);
        t.Add(QStringLiteral("PartListController"), RegisterPartListEditor);   // "TFPartListController", the article part-list editor
        t.Add(QStringLiteral("PartsFinder"), RegisterPartsFinder);             // "TPartsFinder", "TBitmap", "TJPEGImage"
        t.Add(QStringLiteral("PartListReader"), RegisterPartListReader);
        t.Add(QStringLiteral("PartListEngine"), RegisterPartListEngine);
        t.Add(QStringLiteral("OrderProfit"), RegisterOrderProfit);   // "TFOrderProfit"
        t.Add(QStringLiteral("Ghosting"), DisableWindowGhosting);
        t.Add(QStringLiteral("FullMemo"), RegisterFullMemoClasses);
        t.Add(QStringLiteral("LongTextEditors"), RegisterLongTextEditors);
        t.Add(QStringLiteral("LongTextFolder"), nullptr, FinalizeL2TempFolder);
        t.Add(QStringLiteral("GridFinders"), RegisterGridFinders);
        t.Add(QStringLiteral("ColumnChooser"), RegisterColumnChooser);
        t.Add(QStringLiteral("Skins"), InitSkins);
        t.Add(QStringLiteral("ArticleEditor"), InstallArticleEditorEntry, RemoveArticleEditorEntry);
        t.Add(QStringLiteral("RVActions"), InitRVActions, FinalizeRVActions);   // long-text commands' values
        t.Add(QStringLiteral("Salutations"), InstallSalutationHooks, FinalizeSalutations);   // send dialog hooks
        t.Add(QStringLiteral("MailAccounts"), InstallMailSlots, RemoveMailSlots);   // accounts, signatures, subjects
        t.Add(QStringLiteral("SendDialog"), InstallSendDialogSlot, RemoveSendDialogSlot);   // the send dialog
        t.Add(QStringLiteral("SendPlugins"), InstallSendPlugins, RemoveSendPlugins);   // send providers (none registered)
        // The last entry finalises first, so the shared controller is freed before the long-text
        // units above run their finalisations.
        t.Add(QStringLiteral("RVController"), nullptr, FreeRVController);       // the editors' shared controller
        return t;
    }();
    return table;
}

int GetWindowsVersionCode() { return 0; }

void DisableWindowGhosting()
{
    // The version code is fixed at 0, which is below 3, so the "Ghosting" unit is counted as
    // started but changes nothing.
    if (GetWindowsVersionCode() < 3)
        return;
}
