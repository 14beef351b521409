// Base of the article search window: the full search, positioning, keys; the wildcard mode.
#pragma once
#include <QStringList>
#include <QVariantList>
#include <optional>

#include "uikit/channels.h"
#include "foundation/strutils.h"

class QProgressBar;
class TCalcStrings;
class TDataGrid;
class TDCCustomChoiceEdit;
class TDMTextTarget;
class TFlatButton;
class TI_DBGrid;
class TMenuItem;
class TPopupCalc;
class ToxPopupMenu;
namespace db { class DataSet; class DataSource; }

// The wildcard mode of the article search (0 "abc", 1 "abc*", 2 "*ab*"), shown
// on a button whose menu "Suche" switches it; kept in the user settings.
class TAsterixSetup : public QObject {
public:
    TAsterixSetup(QWidget* owner, const QString& prefix, TFlatButton* button);

    int Mode() const { return mode_; }
    ToxPopupMenu* Menu() const { return menu_; }
    TMenuItem* EndItem() const { return end_; }
    TMenuItem* BothItem() const { return both_; }
    // Toggles the item, unchecks the other one, stores and shows the new mode.
    void ItemClick(TMenuItem* item);

private:
    void ShowMode();

    QString prefix_;
    TFlatButton* button_;
    ToxPopupMenu* menu_;
    TMenuItem* end_;
    TMenuItem* both_;
    int mode_ = 0;
};

// Base form of the article search window: the full search over the article
// table of DataSourceFinder with its controls, the positioning afterwards and
// the keys of the search box. The window binds its controls in its FormCreate.
class TPartsFinderBase : public TFTorvelChannel {
    Q_OBJECT
public:
    explicit TPartsFinderBase(QWidget* owner = nullptr);
    ~TPartsFinderBase() override;

    db::DataSource* DataSourceFinder = nullptr;
    ToxPopupMenu* PopupMenuextprinter = nullptr;
    ToxPopupMenu* PopupFindField = nullptr;
    TMenuItem* FirstFocusItem = nullptr;      // "Eingabefeld immer zuerst aktivieren"

    QStringList SearchWords;
    int RecordTotal = 1000;
    TCalcStrings* CalcStrings = nullptr;      // made by the search window
    QWidget* CalcButton = nullptr;
    QProgressBar* Progress = nullptr;
    bool RequestBusy = false;
    TDCCustomChoiceEdit* SearchBox = nullptr;
    TI_DBGrid* ArticleGrid = nullptr;
    TFlatButton* SearchButton = nullptr;
    TFlatButton* CancelButton = nullptr;
    TPopupCalc* CalcPopup = nullptr;          // made by the search window
    bool CancelRequested = false;
    bool FirstPut = true;
    bool SecondCurrency = false;
    bool NetPrices = false;
    quint8 ImportState = 0;
    bool DetailsEnabled = false;
    QString DataFolder;
    TAsterixSetup* WildcardSetup = nullptr;

    // The operations the window fills, in order.
    virtual void FormCreate();
    virtual void FormDestroy();
    // False while a search runs (the search is asked to stop).
    virtual void FormCloseQuery(bool& canClose);
    virtual void ShowArticleDetails() {}
    virtual void RefreshDetails() { ShowArticleDetails(); }
    virtual void InsertSelected(bool withSound) { (void)withSound; }
    virtual void SetFilterActive(bool on) { (void)on; }
    virtual bool IsFiltered();

    db::DataSet* ArticleTable() const;
    void BindSearchControls(TDCCustomChoiceEdit* searchBox, TI_DBGrid* articleGrid, QWidget* calcButton,
                            QProgressBar* progress, TFlatButton* cancelButton, TFlatButton* searchButton);
    // Counts the article table (natural order) into RecordTotal; scales the grid's fonts.
    void CountArticles();
    // The full search of the box text; with an id list its ids are the hits.
    // False when an error stopped it (said in a message and in the bubble).
    bool FullSearch(const TIntegerList* idList, const QString& indexName, int mode);
    bool Searching() const { return searching_; }
    // Where the table shows the hits of a record scan, the current record (the article just
    // changed) leaves them when the scan's text no longer finds it. True when it left.
    bool DropCurrentFromScanHits();
    void LocateAfterSearch(bool scannerOn, bool warnWithoutPrice);
    void LocateTargetArticle(TDataGrid* targetGrid, const QString& text);
    void SetScannerMode(bool on);
    QString GetDragText() const;
    QString GetBookmarkText() const;
    // Text dropped onto the search box from another program becomes its text, its lines joined
    // by blanks; a text of several cells (tabs) is refused with a message and the box keeps its text
    // (false: not taken).
    bool DropSearchText(const QString& text);
    // A key of the search box (the window forwards all but Enter).
    void SearchBoxKeyDown(int& key, Qt::KeyboardModifiers shift);
    // The right Shift key is held (marked by the box's key events).
    bool RightShiftHeld() const { return rightShift_; }

protected:
    // A command of this window has told the user the database server cannot be reached.
    bool ServerAwayTold() const { return serverAwayTold_; }
    // Shows the error of a command under its lead-in and notes when it told that the server is away.
    void TellCommandFailed(const std::exception& e, const QString& leadIn);
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowBubble(const QString& text);
    void WalkToSearchWord(int page);

    TDMTextTarget* textTarget_ = nullptr;
    bool searching_ = false;
    // the text and field count of the scan whose hits the table is filtered to
    struct TScanHits {
        QString text;
        int fieldCount = 5;
        QVariantList ids;
    };
    std::optional<TScanHits> scanHits_;
    bool searchFailed_ = false;   // the last search was stopped by an error
    bool serverAwayTold_ = false; // a command told the user the database server is away
    bool rightShift_ = false;
};
