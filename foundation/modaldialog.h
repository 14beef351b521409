// The modal seam for dialogs that are no forms.
#pragma once
#include <functional>
#include <optional>

class QDialog;

// The modal seam for dialogs that are no forms (the platform's file dialog):
// the hook answers the dialog's result, or none to run the real loop.
using TModalDialogHook = std::function<std::optional<int>(QDialog* dialog)>;
void SetModalDialogHook(TModalDialogHook hook);
// A dialog that is no form: through the hook, else its own loop.
int ExecPlainDialog(QDialog* dialog);
