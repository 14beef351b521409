// The controller's spell checker and what it switches on; freeing it when idle.
#pragma once

class TFRVController;
class TSpellChecker;

// Makes the controller's spell checker RVSpell1, binds it to the user's files
// and switches on what works through it: the live marks of the registered
// editors, auto-correct while typing, the context menu's spelling block, the
// spell command and the spelling dialogs.
TSpellChecker* InstallControllerSpelling(TFRVController* controller);
// Frees the dictionaries once no editor is registered (they load again at the next use).
void ReleaseSpellingWhenIdle(TFRVController* controller);
