// The long-text spell command and auto-correct while typing.
#pragma once
#include "longtext/actions/rvaction.h"

class TSpellChecker;

// The spell command: checks the editor's whole text in the spelling dialog.
class TrvActionSpellCheck : public TrvAction {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TrvActionSpellCheck(QObject* parent);
    void RefreshState(QWidget* target) override;
    void ExecuteOn(QWidget* target) override;
};

// The spell checker the control panel holds, or none.
TSpellChecker* PanelSpellChecker();

// Corrects the word that ends at the caret through the checker's auto-correct
// (only while it corrects during typing); true when it replaced the word.
bool RVAutoCorrectWord(TLongTextEdit* editor);

// Registers the spell command with the action modules.
void RegisterSpellAction();
