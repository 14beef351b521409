#pragma once
#include <QString>
#include <QStringList>
#include <optional>

#include "support/widgetkit.h"
#include "uikit/flatbutton.h"
#include "uikit/formbase.h"
#include "uikit/richeditlinks.h"
#include "editcontrols/textbox.h"

namespace sendtestkit {

// Answers the large text window: shows it, keeps the text it showed, then "&Fertig" with
// `answer` as the new text, or "&Abbrechen" without one. Nothing for other forms.
inline std::optional<int> AnswerFullMemo(TForm* form, const std::optional<QString>& answer, QStringList& shown)
{
    auto* memo = qobject_cast<TFMemoAdrFullform*>(form);
    if (!memo)
        return std::nullopt;
    memo->show();
    widgetkit::ProcessEvents();
    shown << memo->Editor()->toPlainText();
    if (!answer) {
        memo->FlatButton1->Click();
        return mrCancel;
    }
    memo->Editor()->setPlainText(*answer);
    memo->FlatButton2->Click();
    return memo->ModalResult();
}

} // namespace sendtestkit
