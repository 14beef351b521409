// Every open and save dialog of the program, answerable by tests.
#pragma once
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

class QFileDialog;
class QWidget;

// Every open and save dialog of the program goes through RunFileDialog, so a
// test can answer it. Filters come in the form "Name|pattern;pattern|Name|pattern".
// The filter name "Ausführbare Dateien" lists only files with the executable bit.
enum class TFileDialogKind { Open, Save, OpenPicture };

struct TFileDialogRequest {
    TFileDialogKind kind = TFileDialogKind::Open;
    QString caption;
    QString folder;
    QString name;
    QString filters;
    // The richer request of RunFileDialogEx.
    int filterIndex = 1;         // 1-based entry of the filters
    QString defaultExt;          // without dot
    bool multiSelect = false;
    bool overwritePrompt = false;
    bool mustExist = false;
    bool pathMustExist = false;  // save: a name in a folder that is not there is refused in the dialog
    bool details = false;        // the file list in the details view
    QSize size;                  // the window's size; empty: the platform's
    QWidget* owner = nullptr;    // centred on it when given
    // Called with the real dialog before it is shown (extra panels).
    std::function<void(QFileDialog*)> prepare;
};

// What the user chose: the files (none when cancelled), the entry last
// chosen and the window's size at closing.
struct TFileDialogAnswer {
    QStringList files;
    int filterIndex = 1;
    QSize size;
    bool accepted() const { return !files.isEmpty(); }
};

// The chosen path, empty when cancelled.
QString RunFileDialog(TFileDialogKind kind, const QString& caption, const QString& folder,
                      const QString& name, const QString& filters);
// An empty function restores the real dialog.
void SetFileDialogHook(std::function<QString(const TFileDialogRequest&)> hook);

// The filter entries of "Name|pattern|Name|pattern": ("|" count + 1) div 2.
int FilterEntryCount(const QString& filters);
// The patterns of entry `index` (1-based), split at ";".
QStringList FilterEntryPatterns(const QString& filters, int index);
// The entry (1-based) of the type a file's extension names ("*.html"): `chosen` when
// its own patterns name it, else the first entry that does; `chosen` when none does
// or the name has no extension.
int FilterEntryForFile(const QString& filters, int chosen, const QString& fileName);

// The richer dialog: without a hook a non-native QFileDialog shown through
// ExecPlainDialog. A typed name without extension (save) gets the chosen
// entry's one "*.ext", else the default extension; a typed known extension
// decides the answered entry (FilterEntryForFile).
TFileDialogAnswer RunFileDialogEx(const TFileDialogRequest& request);
// Answers RunFileDialogEx (and RunFileDialog) in place of the dialog; empty restores it.
void SetFileDialogAnswerHook(std::function<TFileDialogAnswer(const TFileDialogRequest&)> hook);
