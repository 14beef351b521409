// The modal hook for dialogs that are no forms.
#include "foundation/modaldialog.h"

#include <QDialog>

#include "foundation/keysback.h"

namespace {
// Offers a dialog to one process-wide hook first and runs the dialog's own loop when the hook is
// unset or gives no answer.
TModalDialogHook g_modalDialogHook;
}

void SetModalDialogHook(TModalDialogHook hook)
{
    g_modalDialogHook = std::move(hook);
}

int ExecPlainDialog(QDialog* dialog)
{
    if (!dialog)
        return QDialog::Rejected;
    if (g_modalDialogHook) {
        // Called through a copy, so a hook that replaces itself meanwhile stays alive.
        const TModalDialogHook hook = g_modalDialogHook;
        if (const std::optional<int> answer = hook(dialog))
            return *answer;
    }
    TKeysBack keys(dialog);
    const int result = dialog->exec();
    keys.Restore();
    return result;
}
