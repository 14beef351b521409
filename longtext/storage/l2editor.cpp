// Base of the long-text editor windows and how a row's long text is saved from one.
#include "longtext/storage/l2editor.h"

#include <QBuffer>
#include <QFileInfo>

#include "foundation/fileutils.h"
#include "uikit/formlook.h"

// Saves an editor's text into the row's working file and runs the editor as a modal dialog.
// RunLongTextEditor loads an existing file, applies the read-only state and shows the form; saving
// goes through the bridge, which holds the header and the row's data. An empty text marks the row
// as deleted. Otherwise header and content are built in memory before the working file is
// rewritten, and an exception puts the row's file name, state and header back before it is passed
// on.
void TL2InterfaceHelper::Save()
{
    if (Editor->IsEmpty()) {
        Data->MarkDeleted();
        return;
    }
    const QString oldWork = Data->WorkFile;
    const auto oldState = Data->State;
    const TAddMessage oldHeader = Header;
    try {
        const QString name = Data->GetWorkFile();
        Editor->StoreHeader();
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::ReadWrite);
        if (!TOrderL2Data::WriteHeader(&buf, Header) || !Editor->SaveContent(&buf))
            throw EFileError(QStringLiteral("Der Langtext konnte nicht geschrieben werden: %1").arg(name), 0);
        TReplacingFile out(name);
        out.write(bytes.constData(), bytes.size());
        out.commit();
    } catch (...) {
        Data->WorkFile = oldWork;
        Data->State = oldState;
        Header = oldHeader;
        throw;
    }
    // The working file now holds the text, also for a row that was only loaded.
    Data->State = 2;
}

bool TL2InterfaceHelper::ReadHeader(QIODevice* stream)
{
    TOrderL2Data::ReadHeader(stream, Header);
    // Remembered at loading, because GetWorkFile may give the row a name while the editor is open.
    HadWorkFile = Data && !Data->WorkFile.isEmpty();
    return HadWorkFile;
}

// Forgets only the name; the file itself is not deleted here.
void TL2InterfaceHelper::DropUnsavedWorkFile()
{
    if (!HadWorkFile && Data)
        Data->WorkFile.clear();
}

TCustomLongText2Editor::TCustomLongText2Editor(QWidget* parent) : TForm(parent)
{
    // Named with its class because a virtual call from a constructor would not reach a derived
    // editor anyway.
    TCustomLongText2Editor::FormCreate();
}

TCustomLongText2Editor::~TCustomLongText2Editor()
{
    TCustomLongText2Editor::FormDestroy();
}

void TCustomLongText2Editor::FormCreate()
{
    if (!Bridge)
        Bridge = std::make_unique<TL2InterfaceHelper>(this);
    SetModalOwnerWndParent(this);
}

void TCustomLongText2Editor::FormDestroy()
{
    Bridge.reset();
}

void TCustomLongText2Editor::FormShow()
{
    BringFormToFront(this);
}

void TCustomLongText2Editor::Save()
{
    Bridge->Save();
}

bool TCustomLongText2Editor::LoadFromStream(QIODevice* stream)
{
    return Bridge->ReadHeader(stream);
}

int RunLongTextEditor(TCustomLongText2Editor* editor, const QString& fileName, bool readOnly)
{
    if (!fileName.isEmpty() && QFileInfo(fileName).isFile()) {
        // The stream lives only in this block, so the file is closed before the dialog opens and
        // can be replaced by a save.
        TFileStream in(fileName, TFileStream::fmOpenRead);
        editor->LoadFromStream(&in);
    }
    editor->ApplyState(readOnly);
    int result = editor->ShowModal();
    // A save made while the dialog was open counts as success even if it is then cancelled, which
    // keeps the new working file's name.
    if (result != mrOk && editor->StoredWhileOpen)
        result = mrOk;
    if (result != mrOk)
        editor->Bridge->DropUnsavedWorkFile();
    return result;
}
