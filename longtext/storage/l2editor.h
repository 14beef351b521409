// Base of the long-text editor windows and how a row's long text is saved from one.
#pragma once
#include <QByteArray>
#include <functional>
#include <memory>

#include "longtext/storage/l2data.h"
#include "uikit/formbase.h"

class QIODevice;

// Receives the first picture of a saved text (its bytes) with the question to ask;
// false when the user backed out of it (Esc): the save stops.
using TFirstPictureEvent = std::function<bool(const QByteArray& picture, const QString& question)>;

// What a launcher asks of every long-text editor.
class IL2Interface {
public:
    virtual ~IL2Interface() = default;
    virtual bool IsEmpty() = 0;
    virtual void Save() = 0;
    virtual void StoreHeader() = 0;
    // Writes the document at the stream's position.
    virtual bool SaveContent(QIODevice* stream) = 0;
    virtual void ApplyState(bool readOnly) = 0;
    virtual bool LoadFromStream(QIODevice* stream) = 0;
};

// Saves an editor's document into the row's working file and reads the header.
class TL2InterfaceHelper {
public:
    explicit TL2InterfaceHelper(IL2Interface* editor) : Editor(editor), Header(CreateAddMessage()) {}

    bool HadWorkFile = false;
    TOrderL2Data* Data = nullptr;   // the row's long text, not owned
    IL2Interface* Editor;
    TAddMessage Header;

    // An empty document marks the text deleted; otherwise header and document
    // replace the working file as a whole and the state becomes 2. A failure
    // raises (EFileError) and leaves the old file and the state as they were.
    void Save();
    bool ReadHeader(QIODevice* stream);
    // Forgets a working file name made for an edit that was not saved.
    void DropUnsavedWorkFile();
};

// Base of every long-text editor window.
class TCustomLongText2Editor : public TForm, public IL2Interface {
    Q_OBJECT
public:
    explicit TCustomLongText2Editor(QWidget* parent = nullptr);
    ~TCustomLongText2Editor() override;

    std::unique_ptr<TL2InterfaceHelper> Bridge;
    int Row = -1;
    QObject* Host = nullptr;
    // The text was stored while the window stayed open: that text is the window's
    // result also when it is left without saving again.
    bool StoredWhileOpen = false;

    // The window's text is the row's or article's long text, never a file's: the text
    // menu's "Speichern" (and "Ja" when "Neu" or "Öffnen" ask) stores it here and the
    // window stays open; false when it was not stored. The base stores nothing.
    virtual bool StoreText() { return false; }

    void Save() override;
    bool LoadFromStream(QIODevice* stream) override;

protected:
    // Creation, destruction and show; descendants extend them and call the base.
    virtual void FormCreate();
    virtual void FormDestroy();
    void FormShow() override;
};

// The calling order of every launcher: load the file when it exists, apply the
// state, show modally; a result other than 1 forgets an unsaved working file.
int RunLongTextEditor(TCustomLongText2Editor* editor, const QString& fileName, bool readOnly);
