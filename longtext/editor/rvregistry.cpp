/*
 * Keeps one process-wide list of editor registrations in order. Registering an editor again
 * replaces its entry and moves it to the end, and readers receive a copy of the list.
 */
#include "longtext/editor/rvregistry.h"

namespace {
QList<TRVEditorRegistration>& Registrations()
{
    static QList<TRVEditorRegistration> list;
    return list;
}
} // namespace

void RegisterRVEditors(QTextEdit* editor, QWidget* toolBarPlace, unsigned short optionsWord)
{
    UnregisterRVEditor(editor);
    Registrations().append({editor, toolBarPlace, optionsWord});
}

void UnregisterRVEditor(QTextEdit* editor)
{
    Registrations().removeIf([&](const TRVEditorRegistration& r) { return r.Editor == editor; });
}

QList<TRVEditorRegistration> RegisteredRVEditors()
{
    return Registrations();
}
