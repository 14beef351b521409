// Opening a grid row's long text, or a single file, in its editor window.
#pragma once
#include <QString>

#include "longtext/storage/l2editor.h"
#include "partlines/gridcells.h"

class QWidget;

// Opens the editor form chosen for a grid row and brings its result back. The
// construction performs the whole edit.
class TExternalEditor : public TExternalCustomEditor {
public:
    TExternalEditor(QObject* host, const QString& editorClassName, bool readOnly, TLongTextObject2* holder, int row,
                    TStringGridModel* grid);
};
// The editor class a grid installs: the editor parameter may hold the host (QObject*).
TExternalEditorClass ExternalEditorClass();

// Edits a single long-text file in the default editor. 0 when not saved, else
// the state (2 saved, 3 emptied, 1 unchanged) and FileName is the working file.
int EditLongTextFile(QString& fileName, QWidget* ownerForm, const TFirstPictureEvent& onFirstPicture = {});

// The row's editor class: "LineClass" of the name=value lines of its "benutzer" cell.
QString GetRowEditorClass(TStringGridModel* grid, int row);
void SetRowEditorClass(TStringGridModel* grid, int row, const QString& className);
