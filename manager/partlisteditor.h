// The part-list editor: one part list's lines in a line grid, their totals, and storing them.
#pragma once
#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>

#include "uikit/channels.h"
#include "manager/finderadapter.h"
#include "foundation/currency.h"
#include "partlines/partliststore.h"

#include <limits>

class QLabel;
class TDataGridModel;
class TDCListComboBox;
class TFlatButton;
class TSBHTM;
class TVisualDataTableClass;
struct TArticlePartListEdit;
struct TPartListResult;
namespace db {
class DataSet;
class DbConnection;
class SqlTable;
}

// Mode flags of the part-list editor.
enum : quint8 { pmEditable = 1, pmOrder = 2, pmParts = 4, pmStandAlone = 8 };

// The part-list editor: the lines of one part list in a line grid, their sums and
// total, and storing them as a part-list text. Opened by name as a modal window for
// an article ("parts") or an order line ("order"), or embedded without border in the
// main window (empty context).
class TFPartListController : public TFTorvelChannel {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TFPartListController(QWidget* owner = nullptr);
    ~TFPartListController() override;

    // Puts the form without border into `panel`, filling it (the main window's editor).
    void EmbedInto(QWidget* panel);

    // Components.
    TSBHTM* HL = nullptr;
    TDataGrid* DG = nullptr;
    QWidget* ptop1 = nullptr;
    TFlatButton *fdel = nullptr, *fcut = nullptr, *fcopy = nullptr, *fcopyall = nullptr, *fpaste = nullptr,
                *fsrns = nullptr, *FL2 = nullptr, *flong = nullptr;
    TDCListComboBox* dprintable = nullptr;
    TFlatButton *FlatButtonOBProfit = nullptr, *fdelcpmplete = nullptr, *fmove = nullptr;
    QLabel* PS_WW = nullptr;
    QLabel* PS_RB_VALUE = nullptr;
    QWidget* Panel1 = nullptr;
    TFlatButton *fbreak = nullptr, *fok = nullptr;
    db::SqlTable* PartsDataSet() const { return partsDataSet_.get(); }

    // State.
    TDataGridModel* Grid() const { return grid_.get(); }
    TVisualDataTableClass* Converter() const { return converter_.get(); }
    TMPattern* Pattern() const { return pattern_.get(); }
    QStringList MainMemo;
    int ArticleId = 0;
    // The article whose list is shown (0: none): it never goes into its own list.
    int OwnArticleId = 0;
    quint8 Mode() const { return mode_; }
    TExactAmount Discount;
    long double ListTotal() const { return listTotal_.ToLongDouble(); }
    double ListTaxRate = 0;
    bool NoNew = false;
    db::DbConnection* Connection() const { return connection_; }
    int InsertRow = 0;
    // The loaded list was too large: read-only, never stored.
    bool Oversized() const { return oversized_; }
    const QString& TotalMask() const { return totalMask_; }
    // Price rounding mode: 0 with the second currency shown, else 1.
    int RoundMode() const;

    // Print options: flag 1 "Drucken", flag 2 "Preise drucken".
    quint8 PrintOptions() const;
    void SetPrintOptions(quint8 flags);

    void SetChannelText(const QString& text) override;
    // The "parts" mode for an article's part list: the article, its connection and
    // stored list go into the channel fields the start reads, the caption into the header.
    void TakeArticlePartList(const TArticlePartListEdit& edit);
    void SetHeader(const QString& text);
    void RecalculateEditorTotals();
    // Every line's cells and second line and the print options, to tell whether the list changed.
    QString EditSnapshot() const;
    // No total shown (nothing loaded); the next totals run shows one again.
    void ClearShownTotal();
    // Fits the visible columns to the grid's width.
    void FitColumnWidths();

    // Grid events.
    void DGAfterCellEdit(const QString& fieldName, int row);
    void DGAfterCellWrite(int col, const QString& fieldName, int row);
    void DGBeforeSetcell(int col, QString& text);
    void DGExternalDBGridEditor(const QString& text, const QString& fieldName, int col, int row, QPoint screenPoint);
    // Writes the current article of `articles` into `row`.
    void InsertArticleIntoRow(int col, int row, bool noPrice, bool withMemo, db::DataSet* articles);
    // Whether the current article of `articles` may not go into the list (said to the user): it
    // is the list's own article, or its own stored list holds that one. `list` gets its stored list.
    bool RefusesArticle(db::DataSet* articles, TPartListResult* list = nullptr);

    // Handlers.
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift);
    void fokClick();
    void fbreakClick();
    void fdelClick();
    void fcutClick();
    void fcopyClick();
    void fcopyallClick();
    void fpasteClick();
    void flongClick();
    void fsrnsClick();
    void FL2Click();
    void FlatButtonOBProfitClick();
    void fdelcpmpleteClick();
    void fmoveClick();
    // Removes unpriced lines and lines of articles with a part list of their own
    // among rows first..last, and lines of the list's own article (`ownName` gets its name);
    // answers how many went.
    int DropRowsWithPartLists(int first, int last, std::optional<QString>* ownName = nullptr);
    // Rows first..last are new to the list: each whose "Pos." another row holds, or that has
    // none while other rows have one or no other row has a line, takes the next free number
    // (above every number there).
    void NumberNewLines(int first, int last);
    // Order mode: the order line's tax rate by the pattern, the setting or the order grid.
    void ChooseListTaxRate();

    // Start-up (run once after the form is first shown) and the long-text window.
    void WMUserInit();
    void WMEditLongText();
    bool Started() const { return started_; }

protected:
    void FormShow() override;
    void FormClose(TCloseAction& action) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void reject() override;

private:
    void BuildForm();
    void SetupColumns();
    void LoadText(const QString& text, double vatRate, const TExactAmount& displayPrice);
    void SaveLayout();
    // Whether the window may close without storing: true when nothing changed or the user
    // answers "Nein"; "Ja" stores (the window closes when that went in), "Abbrechen" stays.
    bool LeaveUnsaved();
    // Writes the list tax rate into every row's "Steuer" for `copy`, then puts the old values back.
    void WithListRate(const std::function<void()>& copy);
    // Whether the key being handled goes to the grid or its cell editor.
    bool KeyGoesToGrid() const;
    // F3 where the direct insert has nothing to look up (the line's text below its cells, a
    // column without an article field, an empty cell): true after saying where it looks.
    bool RefuseF3Here();
    TDataGridModel* OrderModel() const;
    // The article table after a search used it: unfiltered, on its "ID" index.
    void ResetArticleTable();
    // Parts mode: another workstation changed the stored list or price since it was loaded;
    // asks whether to reload it (the user's lines go to the clipboard).
    void ResolveConflict(const TPartListConflict& conflict);
    int OrderRow() const { return ChannelNumber; }

    std::unique_ptr<TDataGridModel> grid_;
    std::unique_ptr<TMPattern> pattern_;
    std::unique_ptr<TVisualDataTableClass> converter_;
    std::unique_ptr<db::SqlTable> partsDataSet_;
    db::DbConnection* connection_ = nullptr;
    QPointer<TDataGrid> orderGrid_;
    quint8 mode_ = 0;
    TCurrency listTotal_;
    TCurrency shownTotal_ = TCurrency::FromUnits(std::numeric_limits<std::int64_t>::min());   // none shown yet
    QString totalMask_;
    bool oversized_ = false;
    bool started_ = false;
    bool initPosted_ = false;
    bool layoutLoaded_ = false;
    bool longTextPosted_ = false;
    QPointer<QWidget> keyTarget_;   // receiver of the key being handled
    TPartListStore store_;           // parts mode: the list's save and delete with their outcomes
    TPartListStamp loaded_;          // parts mode: the stored list and price as loaded
    QString loadedSnapshot_;         // EditSnapshot() of the list as loaded
    bool* reloaded_ = nullptr;       // parts mode: set while the list shown was reloaded as stored elsewhere
};

// The article search's adapter for the part-list editor: wired to the editor's grid
// and article table; after each insert LastRow is the editor's insert row.
class TPartsFinderPartListEditorInterface : public TPartsFinderCustomInterface {
public:
    explicit TPartsFinderPartListEditorInterface(TFPartListController* editor);
    void InsertArticle(int column, int row, bool noPrice, int v1, int v2, bool withLongText,
                       db::DataSet* articles) override;

private:
    TFPartListController* editor_;
};

// Quantity and option helpers shared with the article search.
void EnsureLineQuantity(TDataGridModel& grid, int row);
void AskLineQuantity(TDataGridModel& grid, int row, const QString& mask);
bool AskStepPriceQuantity(int row, bool secondCurrency, bool net, bool skip, db::DataSet& articles,
                          TDataGridModel& grid);
bool GetNoStepPriceStockInput();
void SetNoStepPriceStockInput(bool value);
bool GetFinderLongTextOption(const TMPattern& pattern, const QString& suffix);
void SetFinderLongTextOption(const TMPattern& pattern, bool value, const QString& suffix);

// The question before a changed list is left without storing it.
QString PartListChangedQuestion();

// Shows the editor modally for an article's part list; the modal result.
int EditArticlePartListModal(const TArticlePartListEdit& edit);
// Registers the editor by name and installs it as the article part-list editor.
void RegisterPartListEditor();
