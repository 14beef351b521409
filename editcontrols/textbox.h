// Text box forms with find and printing, the large text window, beep and print seams.
#pragma once
#include <QStringList>
#include <QVector>
#include <functional>

#include "uikit/channels.h"

class QLabel;
class QLineEdit;
class QPrinter;
class QSizeGrip;
class TDCChoiceEdit;
class TFlatButton;
class TFlatButtonBase;
class TFlatPanel;
class TFlatSpeedButton;
class TRichEditWithLinks;
class TRTFoxPopupMenu;
class ToxPopupMenu;
namespace db { class DataSet; }

// A short system sound; a test hook receives the type instead.
void MessageBeep(int type);
void SetMessageBeepHook(std::function<void(int)> hook);

// The print dialog: answers whether the user confirmed; a test hook may set
// the printer up (to a PDF file) and answer instead.
bool ExecPrintDialog(QPrinter& printer, QWidget* parent);
void SetPrintDialogHook(std::function<bool(QPrinter&)> hook);

// The print dialog of a paged print: the pages it offers and the user's choice.
struct TPrintDialogRequest {
    int MinPage = 1, MaxPage = 1, FromPage = 1, ToPage = 1;
    int Copies = 1;
    bool Collate = false;
    QString Printer;   // empty or "Default": the default printer
};
struct TPrintDialogChoice {
    enum TRange { AllPages, PageRange, Selection };
    QString Printer;      // the chosen printer ("Default" when the dialog names none)
    int Copies = 1;
    bool Collate = false;
    int Duplex = 0;       // 0 one-sided, 1 short edge, 2 long edge
    TRange Range = AllPages;
    int From = 0, To = 0;
    QString OutputFile;   // set: print into this PDF file
};
// Answers whether the user confirmed; the choice is filled then. A choice hook
// answers instead; without one, a printer hook (above) answers on a QPrinter.
bool ExecPrintDialogChoice(const TPrintDialogRequest& request, TPrintDialogChoice& choice, QWidget* parent);
void SetPrintDialogChoiceHook(std::function<bool(const TPrintDialogRequest&, TPrintDialogChoice&)> hook);

// Live spelling for an editor (none until a spell-checker is set up).
class TAutoLiveSpell {
public:
    virtual ~TAutoLiveSpell() = default;
    virtual void AddEditor(QWidget* editor) = 0;
    virtual void RemoveEditor(QWidget* editor) = 0;
    virtual void CheckEditor(QWidget* editor, int checkType) = 0;
};
// The live spell-check component of the program: the first such child of the first
// data module (a test finder answers instead when set); none when there is none.
TAutoLiveSpell* FindAutoLiveSpell();
void SetAutoLiveSpellFinder(std::function<TAutoLiveSpell*()> finder);

// A form with a rich edit and find with previous and next, printing and text blocks.
class TBaseTextBox : public TFTorvelChannel {
    Q_OBJECT
public:
    explicit TBaseTextBox(QWidget* owner = nullptr);
    ~TBaseTextBox() override;

    virtual void FormCreate();
    virtual void FormDestroy() {}
    virtual void FormKeyDown(QKeyEvent* e) { (void)e; }
    virtual TRichEditWithLinks* Editor() = 0;
    virtual QLineEdit* FindEdit() = 0;
    virtual TFlatButtonBase* FindPreviousButton() = 0;
    virtual TFlatButtonBase* FindNextButton() = 0;
    virtual void InitControls() = 0;

    // Search field handling.
    void FindEditChange();
    void FindEditKeyDown(QKeyEvent* e);
    // Previous or next clicked (sender: the button).
    void FindButtonClick(QObject* sender);
    // Prints the editor's text page by page after the print dialog.
    void PrintText();

    const QVector<int>& Matches() const { return matches_; }
    int MatchIndex() const { return index_; }

protected:
    void ShowMatch();
    void keyPressEvent(QKeyEvent* e) override;

private:
    QVector<int> matches_;
    QString lastTyped_, lastSearched_;
    int index_ = 0;
};

// The caller's parameters of the large text window.
struct TFullMemoInterface {
    quint8 TextBlockFlag = 1;
    int CaretPos = 0;
    bool ReadOnly = false;
    QStringList* Lines = nullptr;
    QString Caption;
    int MaxBytes = 0;
    db::DataSet* Dataset = nullptr;
    quint8 TextBlockKind = 0;
    QString PlacementKey;
    bool SpellCheck = false;
};

// The large text window.
class TFMemoAdrFullform : public TBaseTextBox {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TFMemoAdrFullform(QWidget* owner = nullptr);
    ~TFMemoAdrFullform() override;

    std::unique_ptr<TFullMemoInterface> Params;

    TFlatPanel* Panel2 = nullptr;
    TFlatPanel* Panel3 = nullptr;
    TFlatSpeedButton* FstextBlock = nullptr;
    TDCChoiceEdit* DFIND = nullptr;
    TFlatButton* FFINDPRE = nullptr;
    TFlatButton* FFINDNEXT = nullptr;
    TFlatButton* FlatButton1 = nullptr;   // "&Abbrechen"
    TFlatButton* FlatButton2 = nullptr;   // "&Fertig"
    QSizeGrip* SizeGrip = nullptr;
    QLabel* HtmlLabel = nullptr;
    TRTFoxPopupMenu* PopupMenu = nullptr;

    TRichEditWithLinks* Editor() override { return editor_; }
    QLineEdit* FindEdit() override;
    TFlatButtonBase* FindPreviousButton() override;
    TFlatButtonBase* FindNextButton() override;
    void InitControls() override;
    void FormKeyDown(QKeyEvent* e) override;

    // The pop-up builder: standard items, spelling, printing, text blocks.
    void BuildPopup(ToxPopupMenu* sender);
    void TextBlockClick();
    // Has the "TInsertTextBlockClass" window insert the block of the id (a text-block item's Tag).
    void InsertTextBlock(qint32 id);
    void InsertLabelLink(const QString& target);
    // "&Fertig": refused with a beep while the text is at or above MaxBytes.
    void FertigClick();
    // Windows-1252 bytes of the lines with a line break each.
    static qint64 LinesByteSize(const QStringList& lines);

protected:
    void FormShow() override;
    void FormClose(TCloseAction& action) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QString placementKey() const;
    // Editable, with an open text-block dataset.
    bool TextBlocksOffered() const;
    // The "TInsertTextBlockClass" window with its text-block parameters; none when not registered.
    std::unique_ptr<TFTorvelChannel> CreateTextBlockWindow();
    TRichEditWithLinks* editor_ = nullptr;
    TAutoLiveSpell* spell_ = nullptr;
    bool closing_ = false;
};

// Runs the large text window registered as "TFMemoAdrFullform"; answers its
// modal result (1 = "&Fertig"), 0 when the class is missing or anything fails.
int ShowFullMemo(quint8 textBlockFlag, int caretPos, bool readOnly, QStringList& lines, const QString& caption,
                 int maxBytes, db::DataSet* dataset, quint8 textBlockKind, const QString& placementKey,
                 bool spellCheck, TChannelCallback callback = {});
// Registers the window by name (start-up).
void RegisterFullMemoClasses();
