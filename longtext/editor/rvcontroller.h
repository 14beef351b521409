// The editors' shared controller: registered editors, the active one, and its components.
#pragma once
#include <QFont>
#include <QList>
#include <QPointer>
#include <functional>

#include "longtext/actions/rvactiontable.h"
#include "uikit/formbase.h"

class QColorDialog;
class QDialog;
class QTextDocument;
class TFToolbar;
class TLongTextEdit;
class TRVAControlPanel;
class TRVAPopupMenu;
class TRVAddictSpell3;
class TRVPrint;
class TRvHtmlImporter;
class TSpellChecker;
class TrvActionsResource;
class TrvCustomAction;

using TRVNotifyEvent = std::function<void(QObject* sender)>;
// The host window's text blocks: the "Text" button, the screen point below it, 0.
using TRVTextBlockEvent = std::function<void(QObject* sender, const QPoint& at, int kind)>;
// The save command's report of a new document file.
using TRVDocumentFileChangeEvent =
    std::function<void(QObject* sender, TLongTextEdit* editor, const QString& fileName, int fileFormat, bool isNew)>;

// A horizontal and a vertical ruler (either may be none).
struct TRulerPair {
    QPointer<QWidget> Horz, Vert;
};
TRulerPair MakeRulerPair(QWidget* horz, QWidget* vert);

// The default font of a tool bar's font boxes.
struct TFontInfo {
    QString Name;
    int Size = 10;
    TColor Color = 0;   // black
    int Style = 0;      // bit 0 bold, 1 italic, 2 underline, 3 strikeout
};

// One registration of one editor; it owns none of what it names.
class TRVED {
public:
    QPointer<QTextDocument> Style;
    QPointer<TLongTextEdit> Editor;
    quint16 Options = 14;
    TRVNotifyEvent OnPopup;
    QPointer<QWidget> ToolbarHost;
    QPointer<QWidget> HorzRuler, VertRuler;
    QPointer<TFToolbar> Toolbar;
    TRVTextBlockEvent OnTextBlock;
};

// Makes the spelling dialogs; unset until the spelling dialogs exist.
struct TRVSpellDialogFactory {
    std::function<QDialog*(QWidget* owner)> SpellDialog;
    std::function<QDialog*(QWidget* owner)> ConfigDialog;
    std::function<QDialog*(QWidget* owner)> CustomDictionariesDialog;
    std::function<QDialog*(QWidget* owner, const QString& customDictionary)> EditCustomDictionaryDialog;
};
TRVSpellDialogFactory& RVSpellDialogFactory();

// Seams of later commands, each unset until its command exists: the
// auto-correct of the word before the caret, link detection and ending,
// link targets read, and the opener of clicked links (OpenFileLink).
struct TRVEditorSeams {
    std::function<void(TLongTextEdit* editor)> AutoCorrectWord;
    std::function<void(TLongTextEdit* editor)> DetectURL;
    std::function<void(TLongTextEdit* editor)> TerminateHyperlink;
    std::function<QString(const QString& target)> NormalizeTarget;
    std::function<void(const QString& target)> OpenLink;
    // The spell checker's answer for a word; unset: no spell checker, no marks.
    std::function<bool(const QString& word)> WordAcceptable;
    std::function<void()> ReRankDictionaries;
    std::function<void()> ReloadDictionaries;
    // Runs inside every registration (tests let it fail).
    std::function<void()> DuringRegistration;
};
TRVEditorSeams& RVEditorSeams();

// The hidden form that holds the components every rich-text editor shares
// and points them at the active registered editor.
class TFRVController : public TForm {
    Q_OBJECT
public:
    explicit TFRVController(QObject* owner);
    ~TFRVController() override;

    TRVAControlPanel* RVAControlPanel = nullptr;
    TRVAddictSpell3* RVAddictSpell31 = nullptr;   // the spell checker's place: RVSpell1
    TSpellChecker* RVSpell1 = nullptr;
    TRVPrint* RVPrint1 = nullptr;
    QColorDialog* ColorDialog1 = nullptr;
    TRvHtmlImporter* RvHtmlImporter1 = nullptr;
    QFont StyleFont;              // "Normal" text style
    QColor HoverColor;            // links under the mouse
    qreal PrintMargins[4] = {20, 20, 20, 20};   // millimetres
    bool PrintClipMargins = true;

    TrvActionsResource* ActionModule = nullptr;
    TRVNotifyEvent ActivePopupEvent;
    QPointer<QTextDocument> ActiveStyle;
    QPointer<QWidget> ActiveHorzRuler, ActiveVertRuler;
    TRVDocumentFileChangeEvent OnDocumentFileChange;
    TRVAPopupMenu* PopupMenu = nullptr;
    bool Stopping = false;
    bool Updating = false;

    // The command (none while its class is not built).
    TrvCustomAction* Action(TRVActionId id) const;
    TrvCustomAction* Action(const QString& name) const;

    // Handlers installed on every registered editor.
    void EditorSpellingCheck(TLongTextEdit* sender, const QString& word, int styleNo, bool& misspelled);
    void EditorCurTextStyleChanged(TLongTextEdit* sender);
    void EditorJump(TLongTextEdit* sender, const QString& target);
    void EditorReadHyperlink(TLongTextEdit* sender, QString& target);
    QString EditorWriteHyperlink(const QString& target) const { return target; }
    void EditorKeyPress(TLongTextEdit* sender, QChar& key);
    void EditorPastePlainText(TLongTextEdit* sender, bool& doDefault);
    void RVAPopupMenuPopup(QObject* sender);

    // Events of the spell checker.
    QDialog* SpellCreateSpellDialog(bool create, QDialog* dialog, QWidget* owner);
    QWidget* SpellDialogOwner(QWidget* owner) const;
    void SpellShowConfigDialog(QWidget* owner);
    void SpellShowCustomDictionariesDialog(QWidget* owner);
    void SpellShowEditCustomDictionaryDialog(QWidget* owner, const QString& customDictionary);
    void SpellShowEndMessage();

    // The dialogs open now (none while closed).
    QPointer<QDialog> ConfigDialog, CustomDictionariesDialog, EditCustomDictionaryDialog;

protected:
    void FormCreate();
    void FormDestroy();

private Q_SLOTS:
    void ForwardDocumentFileChange(QObject* editor, const QString& fileName, int fileFormat, bool isNew);

private:
    void ShowSpellDialog(QPointer<QDialog>& open, const std::function<QDialog*()>& make, bool turnLoop);
    void FocusChanged(QWidget* now);
    void ActiveWindowChanged();
};

bool IsHostedModule();
// The controller's owner: the application object (none: an error message).
QObject* GetProviderApplication();
// The controller, made on the first call.
TFRVController* GetRVController();
// The controller when one exists (never makes one).
TFRVController* RVControllerIfAny();
// Frees the controller (before the application object goes).
void FreeRVController();
// The control panel's default control while a controller exists.
TLongTextEdit* GetActiveRVEditor();

// Registers editors of one window; shorter lists count as none / 14.
void RegisterRVEditors(const QList<TLongTextEdit*>& editors, const QList<QWidget*>& toolbarHosts,
                       const QList<quint16>& options, const QList<TRVNotifyEvent>& popupEvents,
                       const TRulerPair& rulers, QWidget* toolbarParent, QWidget* owner,
                       const TRVTextBlockEvent& textBlockEvent, const TFontInfo* fontInfo);
void ActivateRVEditor(QWidget* control);
void UnregisterRVEditor(TLongTextEdit* editor);
void StopLiveSpelling(TLongTextEdit* editor);
// The registrations in order (dead ones left out).
QList<const TRVED*> RVEditorRegistrations();
// The tool bar of the registration activated last.
TFToolbar* CurrentRVToolbar();
// The first focusable rich-text editor below the widget, depth-first.
TLongTextEdit* FindFocusableRVEditor(QWidget* root);
