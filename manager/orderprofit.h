// The profit window over a line grid: profit per line, totals, commission, discount simulation.
#pragma once
#include "foundation/currency.h"
#include "uikit/channels.h"

#include <QHash>
#include <QSet>
#include <memory>

class QCheckBox;
class QLabel;
class QMimeData;
class QWidget;
class TDataGrid;
class TDataGridModel;
class TDCFloatEdit;
class TFlatButton;
class TI_DBGrid;
class TKVDragDropHandler;
class TMPattern;
class TSBHTM;
namespace db {
class DataSet;
class DataSource;
class DbConnection;
class MemTable;
}

// The profit of the lines of a line grid: one row per distinct line with selling and
// purchase price, profit, warning, method, stock and quantity to order; the purchase
// totals, the net profit, the representative's commission and a simulation of a
// customer's discount or payment. Selling prices changed here are written back into
// the grid. Fields set by the caller: ChannelData the pattern (TMPattern*), ChannelData2
// the grid (TDataGrid*), ChannelData3 the article table (db::DataSet*), ChannelNumber 1
// hides payment and commission, ChannelText the context.
class TFOrderProfit : public TFTorvelChannel {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TFOrderProfit(QWidget* owner = nullptr);
    ~TFOrderProfit() override;

    void SetChannelText(const QString& text) override;
    // The order to show, into the channel fields the window reads when shown (as a
    // caller by name fills them); `hidePayment` hides payment and commission.
    void TakeOrder(TMPattern* pattern, TDataGrid* grid, db::DataSet* articles, bool hidePayment,
                   const QString& context);

    // ---- controls
    TI_DBGrid* DBGrid;
    QCheckBox* CheckBoxNetto;            // "Zahlbetrag ist Netto"
    QLabel* LabelProvisionCaption;       // "Provision:"
    QLabel* LabelProvision;              // the commission
    TFlatButton* ButtonInfo;             // "Info"
    QLabel* LabelOriginal;               // "Originalbetrag:"
    TDCFloatEdit* EditOriginal;          // read-only base amount
    QLabel* LabelDiscount;               // "   Rabatt      oder Zahlbetrag Kunde:"
    TDCFloatEdit* EditPercent;
    TDCFloatEdit* EditPayment;
    QLabel* LabelOldCaption;             // "Alt:"
    QLabel* LabelOld;                    // the profit
    QLabel* LabelNewCaption;             // "Neu:"
    QLabel* LabelNew;                    // the profit after the payment simulation
    QWidget* PanelChanged;
    TFlatButton* ButtonApply;            // "Änderungen eintragen" (F3)
    TSBHTM* LabelHelp;
    QLabel* LabelBottom;
    TFlatButton* ButtonCopy;             // "Kopieren"
    TFlatButton* ButtonShortages;        // copies the articles short in stock
    TFlatButton* ButtonPrint;            // "Drucken"
    TFlatButton* ButtonPurchases;        // "Einkäufe"
    TFlatButton* ButtonClose;            // "Schließen"

    db::MemTable& Table() const { return *table_; }
    bool ClosedMode() const { return closed_; }
    TExactAmount TotalProfit() const { return totalProfit_; }
    TExactAmount Commission() const { return commission_; }
    QString CommissionInfo() const { return commissionInfo_; }
    QString PrintTitle() const { return printTitle_; }
    // Prices were written back into the grid.
    bool PricesWritten() const { return written_; }

    // Takes the channel fields and fills the table, as showing does; false (the user was told
    // what failed) when the lines could not be priced. Showing after it fills no second time.
    bool Prepare();

    // ---- operations (the handlers of the buttons)
    bool FillTable();
    void ApplyChanges();                 // "Änderungen eintragen"
    void CopyLines();                    // "Kopieren"
    void CopyShortages();
    void PrintList();                    // "Drucken"
    void ShowPurchases();                // "Einkäufe"
    void ShowCommissionInfo();           // "Info"
    // The first source row of the current record onto the line clipboard and the drag data
    // (row-drop announcement with code 1005, kind 3 and the database identity).
    QMimeData* MakeDragData();
    QString BuildProfitPrintHeader() const;
    // The PDF's name without its ending: "GEWINN-", date and time, and an order's number.
    QString PdfNamePrefix() const;

protected:
    void FormShow() override;
    void FormClose(TCloseAction& action) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Line;
    void buildControls();
    void buildTable();
    void setColumnTitles();
    void finishCommission(class TProvisionsCalcOrder* calc);
    void setProfitLabels();
    // The purchase sums below the table, of the records shown.
    void setPurchaseLabel();
    // Entf: the record goes, the totals follow the records left.
    void deleteRecord();
    void postRecord();
    void recalcCommission();
    void resetPayment();
    void paymentChanged();
    void percentChanged();
    void percentTaken();   // leaving the percent edit
    void nettoToggled();
    void setPaymentEnabled(bool on);
    void updatePurchasesButton();
    void gridKeyDown(int& key);
    bool editing() const;
    // Posts a selling price being typed.
    void postEdit();
    // Asks whether typed selling prices are written back before the window closes; false
    // (the user cancelled) keeps it open.
    bool leaveChanges();
    void startDrag();
    double baseAmount() const;
    int currencyMode() const;
    // "vk" (selling) or "mek" of the record exactly, where its float field still holds it.
    TExactAmount exactPrice(db::DataSet& ds, bool selling) const;
    QString amountText(const TExactAmount& value) const;
    QString priceText(const TExactAmount& value) const;
    // The profit per unit by the engine or the price groups; ek and found may change.
    TExactAmount profitPerUnit(const QString& intern, double qty, int group, bool& found, const TExactAmount& netPrice,
                              TExactAmount& ek, QString* form) const;
    QList<int> sourceRows() const;
    TDataGridModel* sourceModel() const;
    db::DbConnection* connection() const;

    std::unique_ptr<db::MemTable> table_;
    std::unique_ptr<db::DataSource> source_;
    std::unique_ptr<TKVDragDropHandler> dragHandler_;
    TMPattern* pattern_ = nullptr;
    std::unique_ptr<TMPattern> fallbackPattern_;   // without a pattern from the caller
    TDataGrid* grid_ = nullptr;
    db::DataSet* articles_ = nullptr;
    bool closed_ = false;
    bool prepared_ = false;
    bool filling_ = false;
    bool paymentRunning_ = false;
    bool written_ = false;
    TExactAmount totalProfit_;
    // What each record adds to the totals, by its Row.
    struct Sums {
        TExactAmount profit, purchase, manual;
    };
    QHash<int, Sums> sums_;
    // The record's selling and purchase price ("vk", "mek") exactly, by its Row; the float
    // fields hold them rounded.
    struct Prices {
        TExactAmount selling, purchase;
    };
    QHash<int, Prices> prices_;
    TExactAmount commission_;
    QString commissionInfo_;
    QString printTitle_;
    QString amountMask_, priceMask_;   // with thousands separators
    QString currency_;                 // appended to the masked numbers
    QString lastPercent_ = QStringLiteral("0");   // the percent last taken (at most 100)
    QSet<int> editedRows_;               // Row of the records whose selling price was edited
    QPoint dragStart_;
    bool dragArmed_ = false;
};

// Enters the profit window into the class registry.
void RegisterOrderProfit();

// The calling pattern of the part-list editor and the order windows: opens the window
// over the grid and answers whether selling prices were written back (the caller
// then recalculates its totals).
bool ShowOrderProfit(TMPattern* pattern, TDataGrid* grid, db::DataSet* articles, bool hidePayment,
                     const QString& caption, const QString& context = QString());

// The purchase-price history of an article through the host window "TFEKverlaufClass";
// below 1: the message that it is no article. Absent class and errors: nothing.
void ShowPurchasePriceHistory(int articleId, db::DbConnection* connection, const QString& text);
