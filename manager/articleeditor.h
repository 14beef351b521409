// The article editor: creating or editing one article, its prices and its side windows.
#pragma once
#include "foundation/currency.h"
#include "uikit/editpopup.h"
#include "uikit/formbase.h"

#include <QByteArray>
#include <QHash>
#include <QSize>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class QCheckBox;
class QImage;
class QLabel;
class QScrollArea;
class TDCChoiceEdit;
class TDCComboBox;
class TDCCustomEdit;
class TDCFloatEdit;
class TFlatButton;
class TPartClass;
class TPriceMatrixSetup;
class TRichEditWithLinks;
class TSBHTM;
struct TArticleSaveResult;
namespace db { class DataSet; class SqlTable; }

// The pop-up menu of the article editor's edits: the text items and "Artikel einfügen".
class TPartoxPopupMenu : public TTextoxPopupMenu {
    Q_OBJECT
public:
    explicit TPartoxPopupMenu(QWidget* owner, std::function<void()> pasteArticle);
    void UpdateItems(ToxPopupMenu* sender) override;
    // Float edits copy their value as plain number text and paste the clipboard read as a number.
    void ItemClick(TMenuItem* sender) override;
    TMenuItem* PasteArticleItem() const { return pasteArticle_; }
private:
    TMenuItem* pasteArticle_ = nullptr;
};

// The article editor: creates (types 0, 1, 3) or edits (type 2) one article of the
// article table and writes it in one insert or edit.
class TFArtAppend : public TForm {
    Q_OBJECT
public:
    TFArtAppend(TPartClass* article, db::DataSet* dataSet, std::function<void(bool)> onRefresh, int lockState,
                int dialogType);
    ~TFArtAppend() override;

    // Fills every control from the article.
    void LoadArticle();
    // Red labels and the list of what is missing; OK only when nothing is.
    bool CheckRequiredFields();
    // The change handler of every edit: required fields, then the prices follow.
    void s1Change(QObject* sender);
    void s1IndexChange(QObject* sender);
    void DAutoCalcTypeIndexChange(QObject* sender);
    void ShowSellingPrices();
    void ShowSellingPrices(const TExactAmount& vk);
    // The factor text, or the matrix row's text when the group's matrix holds EK.
    QString ShowCalcFactor(bool withBubble);
    void Label18_ARTClick();
    void ShowGrossPurchase();
    void ReadFields();
    void FokClick();
    void FlatButton_cancelClick();
    // True when the article number may be used (asks when it is taken).
    bool CheckDuplicateNumber();
    // The saved record's ID, -1 on failure.
    int SaveArticle();
    void EditLongText();
    void EditMemo();
    void FlBimgClick();
    void fbprospektClick();
    void FltBStepPClick();
    void fspricesClick();
    void FPartLinkClick();
    void FmatrixClick();
    void fpartlistClick();
    void ImproveUnitText();
    // The long-text editor offers a picture: a bitmap up to 99,999 bytes, else a JPEG below 100,000.
    bool TakePicture(const QByteArray& picture, const QString& question);
    static QByteArray PictureStreamFor(const QImage& image, int& kind);
    void PasteArticle();
    // The editable text control under a point of the form, or null.
    QWidget* ControlUnderCursor(QPoint formPos) const;
    // A text dropped at a point of the form; false when no edit took it.
    bool DropText(const QString& text, QPoint formPos);
    // The edit that takes a text dropped at a point of the form, with the text it takes; null
    // when none does (`refused`: the text has several lines or cells).
    TDCCustomEdit* DropTarget(const QString& text, QPoint formPos, QString& taken, bool& refused) const;
    QString ArticleTitle() const;
    void ApplyDialogType(int dialogType);

    int Result() const { return result_; }
    int DialogType() const { return dialogType_; }
    QString PendingQuestion;
    QStringList ScannedDocuments;
    QString LongTextFile;           // the long-text working copy
    int LongTextState = 0;
    int LongTextID = 0;
    bool AutoPaste = false;
    bool AutoLongText = false;

    // Controls (names as the form has them).
    TDCComboBox *s1, *s2, *s7, *s14, *DAutoCalcType, *VPE;
    TDCChoiceEdit *s3, *s4, *s5, *s6, *s9, *s13, *EAN;
    TDCFloatEdit *s8, *s10, *s11, *s15, *MinStock, *Weight;
    QCheckBox *s12, *NoDiscount;
    TDCChoiceEdit* Info[5];
    TRichEditWithLinks* Note;
    QLabel *LNtrue10, *LBtrue11, *lbekbrutto, *Label18_ART, *UnitLink;
    QLabel *LabelGroup, *LabelName1, *LabelNumber, *LabelOrder, *LabelEK, *LabelCurrencyEK, *LabelCurrencyVK;
    TSBHTM* MissingText;
    TFlatButton *Fok, *FlatButton_cancel, *FlbMemo, *FPartL2, *FlBimg, *fbprospekt, *FltBStepP, *fsprices,
        *fpartlist, *FPartLink, *Fmatrix;
    TPartoxPopupMenu* PopupMenu;
    // The page of every field and button, scrolled on a screen lower than the form.
    QScrollArea* Fields;

protected:
    void FormShow() override;
    void FormClose(TCloseAction& action) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void FormCreate();
    void FormKeyDown(QKeyEvent* event, QWidget* target, bool& handled);
    // Keys of the group, unit and tax combos; true when taken here. Letters and digits open a
    // closed list; a list style combo changes its value only when the user takes an item (Enter,
    // a click); Esc closes the list and puts back the value from before it opened.
    bool comboKey(QKeyEvent* event, QWidget* target);
    void propagate(QObject* sender);
    void priceEdit(TDCFloatEdit* edit, QLabel* label, int x, int y, const QString& caption);
    void setGross(const TExactAmount& gross);
    // ReadFields; false, with a message, when a price lies beyond the currency range.
    bool readFields();
    // Why the value just typed into a price field cannot be taken, empty when it can: every price
    // it led to, as shown and as stored, must be one the price columns keep exactly.
    QString priceRefusal(const TDCFloatEdit* field, const QString& text) const;
    // A grey label beside a selling price: the exact number in brackets.
    void showExact(QLabel* label, const QString& number);
    // The number a grey label shows, whole (as showExact was given it).
    static QString exactShown(const QLabel* label);
    void purchaseBack(const TExactAmount& net);
    TExactAmount value(const TDCCustomEdit* edit) const;
    TExactAmount taxRate() const;
    int calcMode() const;
    int percentMode() const;
    bool purchaseEditable() const;
    QString connectionPath() const;
    db::SqlTable* lookupTable();
    void cancelDataSet();
    void removeWorkingCopy();
    // The article's stored long-text file.
    QString storedLongTextFile() const;
    // Before saving: whether the long text is written back. A stored long text that another
    // workstation changed since the working copy was taken from it stays when this one was not
    // changed here, else the user chooses; false (the user cancelled, or it could not be read):
    // nothing is stored.
    bool decideLongText();
    void moveFocus(QWidget* from, bool forward);
    // Within the available area of the form's screen, frame included: a lower or narrower
    // screen shrinks the form, whose page scrolls; else the form has its full size. The form is
    // moved into the area when it is placed, or when it had to shrink.
    void fitScreen(bool place);
    QList<QWidget*> focusChain() const;
    void copyScannedDocuments(int id);
    // What the editor loaded: the article and, when editing one of an article table, its record.
    void takeLoaded();
    // Edit (type 2) of a table's article: writes only what the user changed, and only while the
    // stored article still holds it as loaded; false when nothing was stored (the user is told).
    bool writeChanges(db::SqlTable& table);
    // Another workstation changed what the user changed: names it and asks whether the fields
    // take the stored values (nothing is stored either way).
    void askStoredValues(db::SqlTable& table, const TArticleSaveResult& refused);
    // The article's price as stored now: where it changed since loading, what counts as loaded
    // follows it, and so do the price fields while they show the loaded price (with `evenTyped`
    // always: a price the part-list window stored). Errors pass to the caller.
    void followStoredPrice(bool evenTyped);
    // A new article whose insert's commit went out and was not answered: the next "Anlegen" first
    // reads the ID the server gave it.
    enum class LostInsertState { NotStored, Stored, NotKnown };
    LostInsertState settleLostInsert();
    void showLostInsert(const QString& error);
    // The lost insert went in: what was typed since is written as a change of that article; false
    // when that failed (the window edits the article from then on).
    bool writeOverLostInsert(db::SqlTable& table);

    TPartClass* article_;
    db::DataSet* dataSet_;
    std::function<void(bool)> onRefresh_;
    int lockState_;
    int dialogType_;
    int result_ = -1;
    bool filling_ = false;
    // The stored long text the working copy was taken from (a digest of its bytes, empty when there
    // was none); unknown for a working copy from elsewhere (another article's text, a pasted file).
    bool longTextBaseKnown_ = false;
    QByteArray longTextBase_;
    bool writeLongText_ = true;
    bool closing_ = false;
    bool scaled_ = false;
    QSize fullSize_;   // the form's size with no scrolling
    QObject* active_ = nullptr;
    // A group, unit or tax combo's value when its list opened, for Esc.
    struct OpenedCombo {
        TDCComboBox* combo = nullptr;
        QString text;
        int index = -1;
    } comboOpened_;
    TExactAmount exactNet_;
    TExactAmount exactGross_;
    // Both prices, EK and the factor as they stood when VK/Netto or VK/Brutto was entered: a
    // refusal that puts the field's text back puts them back.
    struct PriceEntry {
        QObject* field = nullptr;
        QString net, gross, netLabel, grossLabel;   // the labels' numbers, whole
        TExactAmount exactNet, exactGross;
        QString ek, factor;   // the purchase price and the factor then
    } entry_;
    // The factor as it stood when its field was entered, and the text refused last.
    QString factorEntered_, factorRefused_;
    // The price fields as they stood when one of them was entered: what its take changed.
    struct PriceTexts {
        QString ek, net, gross, list;
    } priceEntered_;
    // What the price fields showed after loading, so untouched prices keep their stored value.
    QString loadedEK_, loadedNet_, loadedGross_, loadedList_, loadedTax_;
    std::unique_ptr<TPartClass> loadedArticle_;   // the article as loaded
    QHash<QString, QVariant> loadedRecord_;       // its record as stored then (type 2 of a table)
    // a save whose outcome was not known: what it wrote, and the article it wrote; read back first
    QHash<QString, QVariant> lostSave_;
    std::unique_ptr<TPartClass> lostSaveArticle_;
    std::unique_ptr<TPriceMatrixSetup> matrix_;
    std::unique_ptr<db::SqlTable> artTest_;
    struct LostInsert;
    std::unique_ptr<LostInsert> lostInsert_;
};

// Shows the editor modally; the saved record's ID after OK, else -1.
// Types: 0 new, 1 new with a lock check, 2 edit, 3 a copied article into the caller's insert.
int EditArticle(bool autoPaste, TPartClass* article, db::DataSet* dataSet, bool autoLongText, int longTextID,
                std::function<void(bool)> onRefresh, int lockState, int dialogType);
