// The send dialog: where an output job goes, its format, subject, text and attachments.
#pragma once
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

#include "documents/links/wqd2parameter.h"
#include "documents/sending/accounts.h"
#include "documents/sending/sendwidgets.h"
#include "documents/spooler/senddestination.h"
#include "uikit/formbase.h"
#include "foundation/glyphs.h"

class QLabel;
class QTimer;
class TDCChoiceEdit;
class TDCComboBox;
class TFlatButton;
class TFlatPanel;
class TFlatSpeedButton;
class TMailTextConnectPath;
class TMenuItem;
class TPopupListBase;
class TRichEditWithLinks;
class TSplitterX;
class TSuggestListBox;
class TTextoxPopupMenu;
class ToxPopupMenu;
class TsCheckBox;
struct TSpoolDocument;
namespace UKVEmailAccountDraw2 {
class TDCChoiceEdit;
class TEmailParser;
}

// The list box of the send dialog: the wheel becomes Down (towards the user) or Up.
class TSendListBox : public THintListBox {
    Q_OBJECT
public:
    explicit TSendListBox(QWidget* parent = nullptr);
    // Owner drawing of one line; none: the default drawing.
    std::function<void(QPainter& p, const QRect& rect, int index, bool selected)> OnDrawItem;

protected:
    void wheelEvent(QWheelEvent* event) override;
};

// The subject given to the last dialog; kept across dialogs.
QString& DefaultSubject();
// The built-in text of PDF mails (CR LF between the lines).
QString SendDlgBuiltInPdfBody();
// The plain text of a document's RTF text (page marks removed, CR LF); "" on any error.
QString SendDocumentPlainText(const QByteArray& rtf);

// The send dialog: where one output job goes (fax number, mail address with Cc, Bcc
// and account, or a send plug-in), its format, subject, text, attachments, read
// receipt and priority.
class TSendDlg : public TForm {
    Q_OBJECT
public:
    explicit TSendDlg(QWidget* parent = nullptr);
    ~TSendDlg() override;

    // Components.
    QWidget* PL = nullptr;
    QWidget* FlatPanelR_ = nullptr;
    QWidget* Pmailtype = nullptr;
    QWidget* Pmain = nullptr;
    QWidget* PButtons = nullptr;
    TSplitterX* SplitterLeft = nullptr;    // attachments above the destination list
    TSplitterX* SplitterMain = nullptr;    // left panel beside the right one
    TSendListBox* LBAttach0091 = nullptr;
    TSendListBox* FlatListBox_FaxNedit = nullptr;
    TFlatPanel* fpnoattachemts1 = nullptr;
    UKVEmailAccountDraw2::TDCChoiceEdit* FlatEdit_faxnumber_ = nullptr;
    TDCComboBox* secondsenderlst = nullptr;
    UKVEmailAccountDraw2::TDCChoiceEdit* DCCC = nullptr;
    UKVEmailAccountDraw2::TDCChoiceEdit* DCBCC = nullptr;
    QLabel* LabelCC = nullptr;
    QLabel* LabelBCC = nullptr;
    TFlatSpeedButton* FBCCHIDESHOW = nullptr;
    QLabel* LabelAC = nullptr;
    TDCComboBox* DCAC = nullptr;
    QLabel* LabelSubject = nullptr;
    ::TDCChoiceEdit* edsubject = nullptr;
    QLabel* LabelBody = nullptr;
    TRichEditWithLinks* subbody = nullptr;
    QLabel* LabelFormat = nullptr;
    TsCheckBox* sctxt = nullptr;
    TsCheckBox* schtml = nullptr;
    TsCheckBox* scpdf = nullptr;
    TFlatButton* FlatButtonAttach = nullptr;
    TFlatPanel* BlinkInt = nullptr;
    TFlatSpeedButton* fsbrfan = nullptr;
    TFlatSpeedButton* FPop = nullptr;
    TsCheckBox* SC_ReadReceiptTo = nullptr;
    TFlatSpeedButton* FPRIO = nullptr;
    TFlatButton* FlatButtonbreak = nullptr;
    TFlatButton* FlatButton_change_faxnumber = nullptr;
    ToxPopupMenu* oxPopupMenu1 = nullptr;
    TMenuItem* Einfuegen1 = nullptr;
    TMenuItem* Entfernen1 = nullptr;
    TMenuItem* Kopieren1 = nullptr;
    TMenuItem* ZuletztPDF1 = nullptr;
    TMenuItem* AnhaengeFenster1 = nullptr;
    TMenuItem* DokumenteAuftrag1 = nullptr;
    TMenuItem* DokumenteAdresse1 = nullptr;
    ToxPopupMenu* oxPopupMenuPRIO = nullptr;
    TMenuItem* PrioNormal = nullptr;
    TMenuItem* PrioNiedrig = nullptr;
    TMenuItem* PrioHoch = nullptr;
    ToxPopupMenu* PopupMenu_sendbodyHis = nullptr;
    TMenuItem* OberenText1 = nullptr;
    TMenuItem* OberenUnterenText1 = nullptr;
    ToxPopupMenu* NamesMenu = nullptr;
    TTextoxPopupMenu* SubjectMenu = nullptr;
    TTextoxPopupMenu* SendPopupMenu = nullptr;
    TSuggestListBox* SuggestDestination = nullptr;
    TSuggestListBox* SuggestCC = nullptr;
    TSuggestListBox* SuggestBCC = nullptr;
    TImageList PngImageCollection1;
    TImageList ImageListAC;
    QTimer* TimerBlink = nullptr;

    // State.
    int Priority = 0;
    bool BccShown = true;
    struct TBccLayout {
        int LabelTop = 0, EditTop = 0, AccountLabelTop = 0, AccountTop = 0, MainHeight = 0;
    } BccShownLayout, BccHiddenLayout;
    const TSpoolDocument* Document = nullptr;
    TWQD2Parameter LinkParameters;
    bool MapiMode = false;
    QString DataFolder;
    QString AddressText;
    QStringList SalutationList;
    QString Salutation;
    QString InternalDocuments;
    std::unique_ptr<TMailTextConnectPath> MailTextPaths;
    QString PdfDefaultBody;
    QString InitialBody;
    QStringList BodyHistory;
    bool BodyChanged = false;
    bool ProgramChange = false;
    TAttachments Destinations;
    int DocumentDestinationCount = 0;
    // The accounts behind the lines of DCAC.
    QList<TACC> AccountsOfList;
    std::unique_ptr<UKVEmailAccountDraw2::TEmailParser> PainterDestination, PainterCC, PainterBCC;
    // The window's tag: the address identity of the document.
    int Tag = 0;
    // Which glyph of "&Weiter" is shown (0 fax, 1 mail, 2 plug-in, 3 empty).
    int WeiterGlyph = -1;
    bool BlinkRed = false;

    // Operations.
    void SetSalutation(const QString& text) { Salutation = text; }
    void SetSubject(const QString& text);
    int GetPriority() const { return Priority; }
    void SetPriority(int n);
    int CheckInput();
    void sctxtClick(TsCheckBox* box);
    // The check box of a format.
    TsCheckBox* FormatCheckBox(TSendFormatBox box) const;

    // Mail mode: the destination holds "@".
    bool MailMode() const;
    // The destination list's lines and the attachment list's lines.
    void SetDestinationLines(const QStringList& lines);
    QStringList DestinationLines() const;
    void SetAttachmentLines(const QStringList& lines);
    QStringList AttachmentLines() const;
    // The account behind the selected line of DCAC; none when nothing is selected.
    const TACC* SelectedAccount() const;
    // The shown caption of a destination line (own lines numbered and labelled).
    QString DestinationCaption(int index) const;

    // Handlers.
    void FormCreate();
    void FormShow() override;
    void FormClose(TCloseAction& action) override;
    bool FormCloseQuery();
    void FormResize();
    void FlatListBox_FaxNeditClick();
    void FlatEdit_faxnumber_Change();
    void FBCCHIDESHOWClick();
    void FPRIOClick();
    void PrioItemClick(TMenuItem* item);
    void TimerBlinkTimer();
    void ColorAttachButton();
    void MoveDestination(int delta);
    void PmailtypeResize();
    // The PDF default text with "[BRIEFANREDE]" as the salutation.
    QString PdfBodyWithSalutation() const;

    // Texts (filled in with the text tools).
    void LoadBodyTexts();
    void ApplyFormatToBody();
    void subbodyChange();
    void subbodyEnter();
    void subbodyExit();
    void subbodyHyperlinkClick(const QString& link);
    void PopupMenu_sendbodyHisPopup();
    void BodyHistoryItemClick(TMenuItem* item);
    void OberenText1Click();
    void OberenUndUnterenText1Click();
    void fsbrfanClick();
    void NamesMenuPopup();
    void NamesMenuItemClick(TMenuItem* item);
    void FPopClick();
    void FlatButton_change_faxnumberMouseEnter();
    // The body with CR LF line breaks; setting it and inserting at the caret.
    QString BodyText() const;
    void SetBodyText(const QString& text);
    void InsertIntoBody(const QString& text);
    // The remembered texts: saved (or the file deleted when empty), one edited in the
    // large text window (-1: a new one), the shown body remembered on top.
    void SaveBodyHistory();
    void EditBodyHistoryLine(int index);
    void RememberBody();
    void EditSubjectTemplate();

    // Addresses and attachments (filled in with the address aids).
    void LoadFurtherRecipients();
    void secondsenderlstChange();
    void EditAddressesInBigWindow(::TDCChoiceEdit* field);
    void SendPopupMenuPopup();
    void LoadSuggestions(TSuggestListBox* list);
    void DropTextOnField(QWidget* field, const QString& text);
    void DropFilesOnAttachments(const QStringList& files);
    void oxPopupMenu1Popup();
    void Einfuegen1Click();
    void Entfernen1Click();
    void Kopieren1Click();
    void ZuletztPDF1Click();
    void DokumenteAuftrag1Click();
    void DokumenteAdresse1Click();
    void FlatButtonAttachClick();
    void BlinkIntClick();
    void fpnoattachemts1Click();
    void LBAttach0091KeyDown(QKeyEvent* event);
    void LBAttach0091DblClick();
    void PasteAttachments();
    // Drop targets of the address fields and the attachment list, suggestion options.
    void InstallAddressAids();
    // Files may be dropped on the attachment list: mail mode, no attachments window open.
    bool CanDropAttachments() const;
    // "ADDMAILADRESSES.TXT" in the mail text folder; empty without one.
    QString FurtherRecipientsFile() const;
    // The destination list's addresses a field's menu offers (mail mode, sorted, at most eleven).
    QStringList OfferedAddresses(const QString& fieldText) const;
    QStringList SelectedAttachments() const;

    // The painted glyph of "&Weiter" by role.
    static QImage WeiterGlyphImage(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildComponents();
    // Widths from the texts: the read receipt box and the address labels before their fields.
    void FitTextsToTheirRoom();
    void ApplyBccLayout(bool shown);
    void SetMailLook(bool mail);
    void SetWeiterGlyph(int index);
    bool HandleFormKey(QObject* watched, QKeyEvent* event);
    bool SuggestionActive() const;
    void ReportMissingAttachments(const QStringList& missing);
    bool closing_ = false;
    bool sizesWritten_ = false;
    // Per address suggestion list: its entry count after LoadSuggestions filled it.
    QHash<const TSuggestListBox*, int> suggestionsFilled_;
    QPointer<QWidget> weiterHint_;   // "WeiterHint": made when first shown
};

// The send dialog as the send branch sees it; the dialog is released with the port.
class TSendDlgPort : public TSendDialogPort {
public:
    TSendDlgPort();
    ~TSendDlgPort() override;
    TSendDlg* Dialog() const { return dialog_; }

    void SetInternalDocuments(const QString& text) override;
    void SetMailTextPaths(const TMailTextConnectPath& paths) override;
    void SetDocument(int tag, const TSpoolDocument* document) override;
    void SetFormat(TSendFormatBox checked, bool textEnabled, bool pdfEnabled) override;
    void SetSalutation(const QString& text) override;
    void SetMapiMode(bool on) override;
    void SetAddressText(const QString& text) override;
    void SetSalutationList(const QStringList& forms) override;
    void SetLinkParameters(const TWQD2Parameter& parameters) override;
    void SetDocumentDestinationCount(int count) override;
    void SetDestinationAttachments(TAttachments attachments) override;
    void SetSubject(const QString& subject) override;
    void SetDestinationList(const QStringList& lines) override;
    void AddFormatHint(TSendFormatBox box, const QString& hint) override;
    void SetAttachments(const QStringList& files) override;
    void SetDataFolder(const QString& folder) override;
    int ShowModal() override;
    TSendDialogResult Result() const override;

private:
    TSendDlg* dialog_ = nullptr;
};

// The send branch's dialog factory slot (the start list fills and empties it).
void InstallSendDialogSlot();
void RemoveSendDialogSlot();
