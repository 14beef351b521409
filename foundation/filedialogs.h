#pragma once
#include <QString>
#include <functional>

// Every open and save dialog of the program goes through RunFileDialog, so a
// test can answer it. Filters come in the form "Name|pattern;pattern|Name|pattern".
// The filter name "Ausführbare Dateien" lists only files with the executable bit.
enum class TFileDialogKind { Open, Save };

struct TFileDialogRequest {
    TFileDialogKind kind = TFileDialogKind::Open;
    QString caption;
    QString folder;
    QString name;
    QString filters;
};

// The chosen path, empty when cancelled.
QString RunFileDialog(TFileDialogKind kind, const QString& caption, const QString& folder,
                      const QString& name, const QString& filters);
// An empty function restores the real dialog.
void SetFileDialogHook(std::function<QString(const TFileDialogRequest&)> hook);
