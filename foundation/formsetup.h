// The one global form set-up hook that forms call when created.
#pragma once

class QWidget;

// The one global form set-up hook. Forms call DoFormSetup when they are
// created; the form-look unit installs its procedure at program start.
using TFormSetupProc = void (*)(QWidget* form, bool place);

// Stores the procedure unless the set-up lock is on.
void SetFormSetupHook(TFormSetupProc proc);
void ClearFormSetupHook();
// The set-up lock; off at start and turned on by nothing in the program.
bool IsFormSetupDisabled();
void SetFormSetupDisabled(bool disabled);
// Calls the installed procedure, if any.
void DoFormSetup(QWidget* form, bool place);
