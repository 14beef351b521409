// The global form set-up hook and its lock.
#include "foundation/formsetup.h"

namespace {
TFormSetupProc g_proc = nullptr;
bool g_disabled = false;
}

void SetFormSetupHook(TFormSetupProc proc)
{
    // While the lock is on, a new procedure is dropped, not kept for later. Clearing the hook and
    // calling the installed procedure ignore the lock.
    if (!g_disabled)
        g_proc = proc;
}

void ClearFormSetupHook() { g_proc = nullptr; }

bool IsFormSetupDisabled() { return g_disabled; }

void SetFormSetupDisabled(bool disabled) { g_disabled = disabled; }

void DoFormSetup(QWidget* form, bool place)
{
    if (g_proc)
        g_proc(form, place);
}
