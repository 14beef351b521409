// The article search window, its highlight memo and the receiver of calculation results.
#pragma once
#include <QPlainTextEdit>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <memory>

#include "partlines/calcmodules.h"
#include "uikit/oxmenu.h"   // before the history menu, which keeps a guarded menu
#include "manager/articlehistorymenu.h"
#include "manager/finderadapter.h"
#include "manager/partsfinderbase.h"

class QLabel;
class QToolButton;
class QSizeGrip;
class TArticleHistoryMenu;
class TDataGridModel;
class TFlatCheckBox;
class TFlatPanel;
class TFlatSpeedButton;
class TGridDropReceiver;
class TKVDragDropHandler;
struct TKVDragDropRecord;
class TL2Preview;
class TPartsFinderCustomInterface;
class TRichEditWithLinks;
class TStepPrices;
class TSuggestComboBox;
class TVisualPartAlias;
struct TGridCanvas;
struct TIntegerStack;
namespace dbgrids { class TColumn; }
namespace db { class Field; class DataSet; class DbConnection; }
class TDataGrid;
class TMPattern;

// A read-only memo that paints its lines itself: words holding one of the
// search words in bold white on red, other words black.
class THighLigthMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit THighLigthMemo(QWidget* parent = nullptr);
    const QStringList* SearchWords = nullptr;
    // The word runs of a line as drawn: text and whether it is highlighted.
    static QList<QPair<QString, bool>> Runs(const QString& line, const QStringList& words);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TPartsFinder;

// Receives the result lines of a calculation module ("number, quantity") and
// takes the articles found into the target grid.
class TCalcStringsA : public TCalcStrings {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TCalcStringsA(QObject* owner = nullptr);
    TPartsFinder* Finder = nullptr;
    void InsertCalcResults() override;
};

// The article search window: searches the article table of the adapter and
// takes articles into the window that asked (F5 takes and closes, F8 takes).
class TPartsFinder : public TPartsFinderBase, public IArticleHistoryHost {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TPartsFinder(QWidget* owner = nullptr);
    ~TPartsFinder() override;

    // ---- controls ----
    QToolButton *FPARTGLOBALL, *FPARTADRESS, *FPARTMANUALHIT;
    TFlatButton* FlatButton1;
    TFlatButton *FlatSpeedButton3, *ffixpos;
    TI_DBGrid* DBARTMAINEXARTF;
    QWidget* Panel5;
    THighLigthMemo* longtext;
    TL2Preview* Preview;
    TRichEditWithLinks* Notes;
    TFlatPanel* PicCont;
    QLabel* Partimage;
    TFlatButton *flappend, *flOk, *FlatButtonFilterOff, *SpEKs;
    TFlatCheckBox* fclongstrings;
    TSuggestComboBox* FindBox;
    QProgressBar* pgfulls;
    TFlatButton* FAsterix;
    QToolButton *FAlias, *FcalcModule;
    TFlatButton *fca, *flfinder, *fclose;
    TFlatCheckBox *scanner, *stockdirect;
    QSizeGrip* SizeGrip;
    QWidget* CentrePanel;

    // ---- menus ----
    ToxPopupMenu* oc_popup_print_send;
    TMenuItem *MNU_PICTURE, *MNU_DOCUMENTS, *MNU_COPY, *MNU_GOTO, *MNU_MARKALL, *MNU_FULLSTOCKPUT, *MNU_EDITPART;
    TMenuItem *MNU_WARNINGS, *MNU_SAMEVKEK, *MNU_EK0, *MNU_PICTUREPREVIEW, *MNU_PARTLINKWARN;
    TMenuItem *SPriceDirectView, *MNU_NOSTEPINPUT, *MNU_ADDALIAS;
    TMenuItem *MNU_CUT, *MNU_COPYTEXT, *MNU_PASTE, *MNU_SELECTALL, *MNU_OPTIONS;
    TMenuItem *MNU_SCANUPPER, *MNU_SCANMATCH, *MNU_SCANPRICEWARN, *MNU_INSERTMODE;
    TMenuItem* MNU_EXTPRINTER;
    ToxPopupMenu* NotesMenu;

    // ---- state ----
    QString SearchIndexName;
    QList<int> TargetIds;
    int RequestColumn = -1;
    int RequestRow = 1;
    QPoint RequestPoint;
    QString SelectColumnField;
    QString RequestText;
    QString RequestFieldName;
    TPartsFinderCustomInterface* Adapter = nullptr;
    std::unique_ptr<TStepPrices> Tiers;
    TVisualPartAlias* AliasButton = nullptr;
    TArticleHistoryMenu* History = nullptr;
    TKVDragDropHandler* DragHandler = nullptr;
    TGridDropReceiver* DropReceiver = nullptr;
    // The row drag: the BZK and the line stream the record carries; the drag itself
    // runs through OnExecuteDrag when set (checks), else through the drag handler.
    QString LastDragText;
    QByteArray LastDragRecord;
    std::function<void(const QString& text, const TKVDragDropRecord& record)> OnExecuteDrag;

    // Takes the asking window's adapter and its request: places the window and
    // prepares the grid, the details and the search index. Throws when the server does not
    // answer (the window is not to be shown then).
    void SetRequest(TPartsFinderCustomInterface* adapter, const TFinderRequest& request);
    // The request as text (TPartsFinderCustomInterface::BuildRequest) with the adapter
    // from the channel data; says itself what failed.
    void SetRequest(const QString& request);
    void BuildColumns();
    // Document kind 3 of the pattern with a non-zero settings row 903.
    bool PurchaseMode() const;
    TDataGrid* TargetGrid() const;
    TDataGridModel* TargetModel() const;

    // ---- base operations ----
    void FormCreate() override;
    void FormDestroy() override;
    void FormCloseQuery(bool& canClose) override;
    void ShowArticleDetails() override;
    void InsertSelected(bool withSound) override;
    void SetFilterActive(bool on) override;
    virtual void Accept(int action);
    void ShowArticleIds(const TIntegerStack& ids) override;

    // ---- grid hooks ----
    void GetCellText(db::Field* field, QString& text, bool forHint);
    void DBARTMAINEXARTFDrawColumn(db::DataSet* dataSet, TGridCanvas& canvas, dbgrids::TColumn* column);
    void DBARTMAINEXARTFDrawTextFormat(db::Field* field, QString& text);
    void DBARTMAINEXARTFDrawRichText(TGridCanvas& canvas, db::Field* field, const QRect& rect, QString& text,
                                     bool& draw, unsigned state);

    // ---- actions ----
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift);
    void SearchClick();
    void FindBoxChange();
    void MarkAllClick();
    void EditArticleClick();
    void CopyArticleClick();
    void GotoArticleClick();
    void ExtrasPopup();
    void PluginPopup();
    void AddPluginPlaceholder();
    void StartRowDrag();
    // A drop of the window's own row drag: over the target grid the article is taken.
    void DragDropped(const QPoint& globalPos, bool& proceed);
    void RowDropReceived(int kind, int code, int number);
    void FocusSearchBox();

    // ---- taking (see partsfinderput.cpp) ----
    void InsertCurrentArticle();
    void PutArticleIntoRow(int row);
    void PutStockQuantity(int row);
    // The quantity of the calculation line being inserted, as a "Stueck" cell shows it.
    QString ImportedQuantityText() const;
    // "Artikel anlegen" from the target row's text; true when the editor made the article.
    bool NewArticleFromTargetRow();
    // A new row for a later article: after the current row in insert mode, else at the end.
    int MakeNextRow();
    bool InsertModeOn() const;

    // ---- IArticleHistoryHost ----
    db::DataSet* ArticleTable() override { return TPartsFinderBase::ArticleTable(); }
    bool TargetHasId(qint32 id) override { return TargetIds.contains(id); }
    qint32 AddressId() override;
    bool NoHistories() override;
    db::DbConnection* Connection() override;
    bool ShowHistoryArticle(qint32 id) override;

    // Editing is possible here: the adapter allows it and an article editor is installed.
    bool EditingPossible() const;
    QString ImportQuantity;   // the quantity of the calculation line being inserted

protected:
    void FormShow() override;
    void FormClose(TCloseAction& action) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildForm();
    void BuildMenus();
    void LayoutCentre();
    void ReadSettings();
    void ApplyPicturePreview();
    void ColumnSearch(db::DataSet* dataSet, const QString& fieldName, const QVariant& value, bool& locate,
                      QString& caption);
    QString SpecialPriceText(long double price) const;
    bool closeQueried_ = false;
    int takingArticles_ = 0;   // a command taking articles runs: it says what stopped it
    QString requestIndex_;   // the table's index when the request came
    bool formCreated_ = false;
    QPoint pressPos_;
    bool pressed_ = false;
};

// The direct insert of the part-list editor (F3 in the line grid): finds the
// article by the cell's text and writes it into the row, else opens the search.
class TDirectPartsFinder {
public:
    struct TCallbacks {
        std::function<long double(db::DataSet*)> SpecialPrice;
        std::function<int(db::DataSet*)> TierInput;
        std::function<void(int row, int value)> AfterInsert;
        // whether the article found may not go into the row (said to the user): the row stays
        std::function<bool(db::DataSet*)> Refuse;
    };
    TDirectPartsFinder(TMPattern* pattern, int articleId, const TPartsFinderCustomInterface::TInsertArticleEvent& insert,
                       db::DataSet* table, TDataGrid* grid, const TCallbacks& callbacks = {});
    bool Inserted = false;
};

// The article field the direct insert looks a cell of this grid column up in: ARTN for
// Bezeichnung1 and Artikelnummer, BSTN for BestellNummer, empty for every other column.
QString DirectLookupField(const QString& columnField);

// Looks a text up in the table: up to 2 characters in the named field's index
// (case-insensitive), longer through the full-text filter and the best match.
bool DirectLookup(db::DataSet& table, const QString& fieldName, const QString& text);

// Registers "TPartsFinder" and the picture classes (start-up).
void RegisterPartsFinder();
