// Opening a grid row's long text, or a single file, in its editor window.
#include "longtext/storage/l2launch.h"

#include <QFileInfo>
#include <QRegularExpression>

#include "foundation/classregistry.h"
#include "longtext/editor/defaulteditor.h"
#include "partlines/datagridmodel.h"

namespace {

// Finds a registered editor form by class name, hands it the long text's data through its Bridge,
// runs it modally with RunLongTextEditor and disposes of it. TExternalEditor does this for a grid
// row and EditLongTextFile for a single file, the latter in the default editor only. A row can
// remember its editor class as a line of its user cell, read before the edit and written back
// after an accepted one.
const QString kDefaultEditor = QStringLiteral("TDefaultLongTextEditor");
const QString kLineClass = QStringLiteral("LineClass");
const QString kUserField = QStringLiteral("benutzer");

// A registered editor class by name, created without owner; none when unknown or of another kind.
TCustomLongText2Editor* CreateEditor(const QString& name, QWidget* owner)
{
    TClass cls = FindClass(name);
    if (!cls || !InheritsClass(cls, &TCustomLongText2Editor::staticMetaObject))
        return nullptr;
    QObject* obj = cls->newInstance(Q_ARG(QWidget*, owner));
    auto* editor = qobject_cast<TCustomLongText2Editor*>(obj);
    if (!editor)
        delete obj;
    return editor;
}

// col comes back as -1 for a null grid, another grid type or a missing field. It can be valid
// while the list is empty, so SetRowEditorClass tests col and not the lines.
QStringList UserLines(TStringGridModel* grid, int row, int& col)
{
    auto* lines = dynamic_cast<TDataGridModel*>(grid);
    col = lines ? lines->IndexOfFieldName(kUserField) : -1;
    if (col < 0 || row < 0 || row >= grid->RowCount())
        return {};
    return grid->Cells(col, row).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts);
}

} // namespace

QString GetRowEditorClass(TStringGridModel* grid, int row)
{
    int col = -1;
    for (const QString& line : UserLines(grid, row, col))
        if (line.section(QLatin1Char('='), 0, 0).trimmed().compare(kLineClass, Qt::CaseInsensitive) == 0)
            return line.section(QLatin1Char('='), 1).trimmed();
    return {};
}

void SetRowEditorClass(TStringGridModel* grid, int row, const QString& className)
{
    int col = -1;
    QStringList lines = UserLines(grid, row, col);
    if (col < 0)
        return;
    const QString entry = kLineClass + QLatin1Char('=') + className;
    bool found = false;
    for (QString& line : lines)
        if (line.section(QLatin1Char('='), 0, 0).trimmed().compare(kLineClass, Qt::CaseInsensitive) == 0) {
            // The loop runs on, so repeated entries all get the same class; the other lines keep
            // their place.
            line = entry;
            found = true;
        }
    if (!found)
        lines << entry;
    grid->SetCells(col, row, lines.join(QStringLiteral("\r\n")));
}

TExternalEditor::TExternalEditor(QObject* host, const QString& editorClassName, bool readOnly,
                                 TLongTextObject2* holder, int row, TStringGridModel* grid)
{
    auto* data = holder ? dynamic_cast<TOrderL2Data*>(holder->Data()) : nullptr;
    if (!data)
        return;
    QString name = editorClassName;
    const bool lineGrid = dynamic_cast<TDataGridModel*>(grid) != nullptr;
    // The class passed in wins, then the row's own, then the grid's, then the default. The grid is
    // asked only when the row names none.
    if (lineGrid && row > 0) {
        if (name.isEmpty())
            name = GetRowEditorClass(grid, row);
        if (name.isEmpty())
            name = grid->TakeLongTextEditorClass();
    }
    if (name.isEmpty())
        name = kDefaultEditor;
    TCustomLongText2Editor* editor = CreateEditor(name, nullptr);
    if (!editor)
        return;
    editor->Host = host;
    editor->Row = row;
    editor->Bridge->Data = data;
    const QString work = data->GetWorkFile();
    GetL2TempFolder();
    const int result = RunLongTextEditor(editor, work, readOnly);
    // The default class is not written to the row, since an empty entry leads to it anyway.
    if (result == mrOk && lineGrid && name != kDefaultEditor)
        SetRowEditorClass(grid, row, name);
    editor->deleteLater();
}

TExternalEditorClass ExternalEditorClass()
{
    return [](const std::any& param, const QString& editorClassName, bool readOnly, TLongTextObject2* rowText,
              int row, TStringGridModel* grid) -> std::unique_ptr<TExternalCustomEditor> {
        QObject* host = nullptr;
        // The pointer form of any_cast gives null for another content instead of throwing, so host
        // stays null.
        if (const auto* h = std::any_cast<QObject*>(&param))
            host = *h;
        return std::make_unique<TExternalEditor>(host, editorClassName, readOnly, rowText, row, grid);
    };
}

int EditLongTextFile(QString& fileName, QWidget* ownerForm, const TFirstPictureEvent& onFirstPicture)
{
    auto* editor = qobject_cast<TDefaultLongTextEditor*>(CreateEditor(kDefaultEditor, ownerForm));
    if (!editor)
        return 0;
    TOrderL2Data data;
    data.Init(fileName, false);
    editor->Bridge->Data = &data;
    editor->OnFirstPicture = onFirstPicture;
    const int modal = RunLongTextEditor(editor, fileName, false);
    int result = 0;
    if (modal == mrOk) {
        result = data.State;
        fileName = data.GetWorkFile();
    }
    // data ends with this function while deleteLater keeps the editor until the event loop runs,
    // so the bridge must let go of it first.
    editor->Bridge->Data = nullptr;
    editor->deleteLater();
    return result;
}
