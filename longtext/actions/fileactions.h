// Long-text editor's file commands: new, open, save, save as, export and insert file.
#pragma once
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/actions/rvaction.h"

class TrvActionSave;
class TrvActionSaveAs;

// The file commands of the long-text editor: new, open, save, save as,
// export and insert file.

// Sets of formats: bit (1 << format); bit 7 the document converters.
using TrvFileOpenFilterSet = unsigned;
using TrvFileSaveFilterSet = unsigned;
using TrvFileExportFilterSet = unsigned;
using TrvFileImportFilterSet = unsigned;
inline constexpr unsigned kAllFileFormats = 0xFF;

using TRVOpenFileEvent = std::function<void(TrvAction* sender, TLongTextEdit* editor, const QString& fileName,
                                            TrvFileOpenFilter fileFormat, int customFilterIndex)>;
using TRVFileChangeEvent = std::function<void(TrvAction* sender, TLongTextEdit* editor, const QString& fileName,
                                              TrvFileSaveFilter fileFormat, bool isNew)>;

// One open document of the save command.
class TrvaDocumentInfo {
public:
    QPointer<TLongTextEdit> Editor;
    QString FileName;
    TrvFileSaveFilter FileFormat = ffeRVF;
    int CustomFilterIndex = 0;
    bool Named = false;   // loaded from or saved to a file of its own
};

// The command set's boxes: Ja, Nein, Abbrechen over the message-box hook.
enum class TRVAAnswer { Yes, No, Cancel };
TRVAAnswer RVAAskYesNoCancel(const QString& text, const QString& caption);
bool RVAAskYesNo(const QString& text, const QString& caption);
// An error box captioned message 222 "Fehler".
void RVAShowError(int messageNumber);
// A file that could not be written: its cause when the file system shows one, else message 225.
void RVAShowSaveError(const QString& fileName);

// The folders of the files last chosen this session in the file dialogs: read (open, insert)
// and written (save as, export). A dialog starts in the one of its kind, else in the folder of
// the file the document was opened from, else in the other one. Forgotten when the session ends.
void ForgetFileDialogFolders();

class TrvActionNew : public TrvAction {
    Q_OBJECT
public:
    explicit TrvActionNew(QObject* parent, int messageNumber = 18);
    QPointer<TrvActionSave> ActionSave;
    std::function<void(TrvAction* sender)> OnNew;

    void ExecuteOn(QWidget* target) override;
    // The partner save command; raises when there is none.
    TrvActionSave* GetSaveAction();

protected:
    // Background, margins, no background picture; then OnNew.
    void ResetProperties(TLongTextEdit* editor);
    // The style events after a new or opened document.
    void ReportStyles(TLongTextEdit* editor);
};

class TrvActionOpen : public TrvActionNew {
    Q_OBJECT
    Q_PROPERTY(QString DialogTitle MEMBER DialogTitle)
    Q_PROPERTY(QString InitialDir MEMBER InitialDir)
    Q_PROPERTY(QString CustomFilter MEMBER CustomFilter)
public:
    explicit TrvActionOpen(QObject* parent);
    QString DialogTitle;
    TrvFileOpenFilterSet Filter = (1u << ffiRVF) | (1u << ffiRTF) | (1u << ffiTextANSI) | (1u << ffiTextUnicode) |
                                  (1u << ffiTextAuto) | (1u << ffiCustom);
    int FilterIndex = 1;
    QString InitialDir;
    QString CustomFilter;
    TRVOpenFileEvent OnOpenFile;

    void ExecuteOn(QWidget* target) override;
    // Opens the file in the format (the record follows); false when it did not read.
    bool LoadFile(TLongTextEdit* editor, const QString& fileName, TrvFileOpenFilter format, int customIndex);
};

class TrvActionSave : public TrvAction {
    Q_OBJECT
public:
    explicit TrvActionSave(QObject* parent);
    ~TrvActionSave() override;
    QPointer<TrvActionSaveAs> ActionSaveAs;
    TRVFileChangeEvent OnDocumentFileChange;
    TrvFileSaveFilterSet LostFormatWarning =
        (1u << ffeRTF) | (1u << ffeTextANSI) | (1u << ffeTextUnicode) | (1u << ffeCustom);

    void ExecuteOn(QWidget* target) override;

    int FindDocument(TLongTextEdit* editor) const;
    int SetDocument(TLongTextEdit* editor, const QString& fileName, bool saveNow, bool askLostFormat, bool named,
                    int customIndex, TrvFileSaveFilter format);
    bool SaveDocument(int index, bool skipLostFormatQuestion);
    bool CanCloseDocument(TLongTextEdit* editor);
    void ReportDocumentChange(int index);
    void RemoveDocument(TLongTextEdit* editor);
    TrvActionSaveAs* GetSaveAsAction();
    // The editor's record, made with the panel's defaults when missing.
    int EnsureDocument(TLongTextEdit* editor);
    int DocumentCount() const { return documents_ ? int(documents_->size()) : 0; }
    TrvaDocumentInfo* Document(int index) const;

Q_SIGNALS:
    // The controller's forwarder listens (editor, file name, format, new).
    void DocumentFileChanged(QObject* editor, const QString& fileName, int fileFormat, bool isNew);

private:
    QList<TrvaDocumentInfo*>& Documents();
    std::unique_ptr<QList<TrvaDocumentInfo*>> documents_;
};

class TrvActionCustomIO : public TrvAction {
    Q_OBJECT
    Q_PROPERTY(QString DialogTitle MEMBER DialogTitle)
    Q_PROPERTY(QString InitialDir MEMBER InitialDir)
    Q_PROPERTY(bool AutoUpdateFileName MEMBER AutoUpdateFileName)
public:
    using TrvAction::TrvAction;
    QString DialogTitle;
    int FilterIndex = 1;
    QString LastFileName;
    bool AutoUpdateFileName = true;
    QString InitialDir;
};

class TrvActionCustomFileIO : public TrvActionCustomIO {
    Q_OBJECT
public:
    using TrvActionCustomIO::TrvActionCustomIO;
};

class TrvActionSaveAs : public TrvActionCustomFileIO {
    Q_OBJECT
    Q_PROPERTY(QString CustomFilter MEMBER CustomFilter)
public:
    explicit TrvActionSaveAs(QObject* parent);
    QString CustomFilter;
    QPointer<TrvActionSave> ActionSave;
    TrvFileSaveFilterSet Filter =
        (1u << ffeRVF) | (1u << ffeRTF) | (1u << ffeTextANSI) | (1u << ffeTextUnicode) | (1u << ffeCustom);

    void ExecuteOn(QWidget* target) override;
    TrvActionSave* GetSaveAction();
};

class TrvActionExport : public TrvActionCustomFileIO {
    Q_OBJECT
    Q_PROPERTY(QString CustomFilter MEMBER CustomFilter)
    Q_PROPERTY(QString FileTitle MEMBER FileTitle)
    Q_PROPERTY(QString ImagePrefix MEMBER ImagePrefix)
    Q_PROPERTY(QStringList SaveOptions MEMBER SaveOptions)
    Q_PROPERTY(bool CreateDirectoryForHTMLImages MEMBER CreateDirectoryForHTMLImages)
public:
    explicit TrvActionExport(QObject* parent);
    QString CustomFilter;
    TrvFileExportFilterSet Filter = kAllFileFormats;
    QString FileTitle;
    QString ImagePrefix = QStringLiteral("img");
    QStringList SaveOptions;
    bool CreateDirectoryForHTMLImages = true;

    void ExecuteOn(QWidget* target) override;
    // Writes the editor's document in the format; false (with message 225) on failure.
    bool ExportFile(TLongTextEdit* editor, const QString& fileName, TrvFileSaveFilter format, int customIndex);
};

class TrvActionInsertFile : public TrvActionCustomFileIO {
    Q_OBJECT
    Q_PROPERTY(QString CustomFilter MEMBER CustomFilter)
public:
    explicit TrvActionInsertFile(QObject* parent);
    QString CustomFilter;
    TrvFileImportFilterSet Filter = kAllFileFormats;

    // Also disabled while the innermost editor holds a multi-cell selection.
    void RefreshState(QWidget* target) override;
    void ExecuteOn(QWidget* target) override;
    bool InsertFile(TLongTextEdit* editor, const QString& fileName, TrvFileOpenFilter format, int customIndex);
};

// Writes the document in a save format (no questions); false on failure.
bool WriteDocumentFile(TrvAction* action, TLongTextEdit* editor, const QString& fileName, TrvFileSaveFilter format,
                       int customIndex);
