#pragma once
#include <QList>

class QTextEdit;
class QWidget;

// The rich-text editors registered with the editor controller; until the
// controller exists the registration is only recorded.
struct TRVEditorRegistration {
    QTextEdit* Editor = nullptr;
    QWidget* ToolBarPlace = nullptr;
    unsigned short OptionsWord = 14;
};
void RegisterRVEditors(QTextEdit* editor, QWidget* toolBarPlace, unsigned short optionsWord);
void UnregisterRVEditor(QTextEdit* editor);
QList<TRVEditorRegistration> RegisteredRVEditors();
