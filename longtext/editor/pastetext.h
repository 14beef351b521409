// Pasting text into a long text unless the tables around the caret would grow too large.
#pragma once
#include <QString>

class TLongTextEdit;

// Text at the editor's caret in place of the selection; false, with the message of
// ShowTablesRefused and nothing changed, when the tables around the caret would
// then hold more than a saved text may.
bool PasteTextChecked(TLongTextEdit* editor, const QString& text);
