// "Text bearbeiten": the default long-text editor window.
#pragma once
#include <QByteArray>
#include <functional>

#include "longtext/editor/longtextedit.h"
#include "longtext/storage/l2body.h"
#include "longtext/storage/l2editor.h"

class QLabel;
class QTextEdit;
class QWidget;
class TFlatButton;
class TFlatSpeedButton;
class TCreatePDF;
class TMenuItem;
class ToxMenu;
class ToxPopupMenu;
class TsCheckBox;
class THTMLOleDrop;
class TrvAction;

// The window "Text bearbeiten": the default long-text editor.
class TDefaultLongTextEditor : public TCustomLongText2Editor {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TDefaultLongTextEditor(QWidget* parent = nullptr);
    ~TDefaultLongTextEditor() override;

    // ---- controls ----
    ToxMenu* MainMenu = nullptr;
    TMenuItem* MNU_FILE = nullptr;
    TMenuItem* MNU_RVEDIT = nullptr;
    TMenuItem* MNU_TEMPLATES = nullptr;
    // Items whose state the window switches.
    TMenuItem* MNU_NOSHRINK = nullptr;      // "Bilder nicht automatisch zuschneiden"
    TMenuItem* MNU_SYMBOL = nullptr;        // "Symbol einfügen"
    TMenuItem* MNU_SHRINKALL = nullptr;     // "Alle Bilder zuschneiden"
    TMenuItem* MNU_CAPTURE = nullptr;       // "Bild vom Bildschirm holen"
    TMenuItem* MNU_STANDARDFONT = nullptr;  // "Alles auf Standardschrift"
    TMenuItem* MNU_SETUP = nullptr;         // "Vorgaben"
    TMenuItem* MNU_SHEETIMPORT = nullptr;   // "Excel- oder CSV-Datei einfügen"
    TMenuItem* MNU_TEMPLATELOAD = nullptr;  // "Aus Vorlage laden"
    TMenuItem* MNU_TEMPLATEINSERT = nullptr;// "Aus Vorlage einfügen"
    TMenuItem* MNU_TEMPLATESAVE = nullptr;  // "Als Vorlage speichern"
    QWidget* PT = nullptr;
    QLabel* Notice = nullptr;
    QWidget* RVRulerHorz = nullptr;
    QWidget* RVRulerVert = nullptr;
    TLongTextEdit* RV = nullptr;
    QWidget* Panel1 = nullptr;
    QWidget* Panel2 = nullptr;
    QWidget* Panel4 = nullptr;
    TsCheckBox* SC_PRINT = nullptr;
    QLabel* HTMLabel1 = nullptr;
    TFlatSpeedButton* F_FullColSpan = nullptr;
    TFlatSpeedButton* F_LowColSpan = nullptr;
    TFlatSpeedButton* F_NoColSpan = nullptr;
    TsCheckBox* SC_SAVESPAN = nullptr;
    TFlatButton* FPREVIEW = nullptr;
    TFlatButton* FOK = nullptr;
    TFlatButton* FCLOSE = nullptr;
    TCreatePDF* PdfExport = nullptr;   // the PDF export of the command set's export command

    // ---- state ----
    QByteArray PreviewSnapshot;   // empty: none
    QChar InitialSpan = QChar(0);
    bool InitialNotPrinted = false;
    bool PreviewUsed = false;
    TFirstPictureEvent OnFirstPicture;
    bool Saved = false;
    THTMLOleDrop* OleDrop = nullptr;
    // The control panel's OnDownload before this window replaced it.
    std::function<void(TrvAction*, const QString&)> SavedOnDownload;
    // How the body read: a foreign or damaged body is shown read-only and never written.
    TBodyRead BodyState = TBodyRead::Ok;

    // ---- contract ----
    bool IsEmpty() override;
    void Save() override;
    void StoreHeader() override;
    bool SaveContent(QIODevice* stream) override;
    void ApplyState(bool readOnly) override;
    bool LoadFromStream(QIODevice* stream) override;

    virtual QString SettingsKey() const;
    // Items of this window appended to the context menu each time it opens.
    virtual void BuildContextMenu(ToxPopupMenu* menu);
    // The command items of "Datei" and "Bearbeiten" and the window's own items.
    virtual void BuildMenus();
    // "Vorlagen", the spreadsheet item and the picture switch, added after the controller knows the editor.
    void AddMenuItems();
    // Switches the window's own items for a locked or editable text.
    void UpdateMenuState(bool locked);
    virtual bool IsModified() const;
    // The column-span letter of the width buttons (character 0: "Wie Langtext").
    QChar CurrentSpan() const;
    void SetSpan(QChar span);

    // Asks when pictures are taller than the limit; false when the user refuses.
    bool ImageHeightCheck();
    // The save button: true when the text was saved.
    bool FOKClick();
    // The text is stored as the save button stores it, and the window stays open.
    bool StoreText() override;
    // After a question that keeps the window open: the focus back in the text, at its caret.
    void BackToText();
    void FPREVIEWClick();
    void FCLOSEClick();

    // ---- commands of the menus ----
    // Reads a template (a plain body) into the document: at the caret or replacing it.
    // False (message shown, document unchanged) when the file does not read.
    bool LoadTemplateFile(const QString& fileName, bool insert);
    void TemplateLoadClick();
    void TemplateInsertClick();
    void TemplateSaveClick();
    void SheetImportClick();
    void SymbolClick();
    void ShrinkAllClick();
    void CaptureClick();
    // Pastes from the clipboard with pictures kept at their size.
    void PasteCapturedPicture();
    void StandardFontClick();
    void SetupClick();
    void NoShrinkClick();

protected:
    void FormCreate() override;
    void FormDestroy() override;
    void FormShow() override;
    void FormClose(TCloseAction& action) override;
    virtual void FormKeyDown(QKeyEvent* event);
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool Locked() const;
    // Save with its error shown; false when it did not complete.
    bool TrySave();
    // The save button's checks and save, without ending the window.
    bool CheckAndSave();
    TL2BodyExtras extras_;
    bool readOnlyWish_ = false;
};

// The editor classes known by name from program start.
void RegisterLongTextEditors();
