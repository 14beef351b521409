// The profit window over a line grid: profit per line, totals, commission, discount simulation.
#include "manager/orderprofit.h"

#include "editcontrols/floatedit.h"
#include "editcontrols/numbertext.h"
#include "foundation/apperrors.h"
#include "foundation/busycursor.h"
#include "foundation/classregistry.h"
#include "foundation/docnames.h"
#include "foundation/htmllabel.h"
#include "foundation/md5digest.h"
#include "foundation/messagebox.h"
#include "foundation/settings.h"
#include "foundation/strutils.h"
#include "tablegrids/articledrawing.h"
#include "partlines/bookitems.h"
#include "partlines/commission.h"
#include "foundation/currency.h"
#include "partlines/datagrid.h"
#include "partlines/datagridlines.h"
#include "partlines/linetotals.h"
#include "manager/linecopy.h"
#include "partlines/partlistbridge.h"
#include "partlines/pattern.h"
#include "foundation/pricegroups.h"
#include "platform/db/memtable.h"
#include "platform/db/sqltable.h"
#include "platform/numfmt.h"
#include "tablegrids/dbgrid.h"
#include "documents/gridprinter.h"
#include "tablegrids/gridtextlayout.h"
#include "tablegrids/rowdrag.h"
#include "uikit/flatbutton.h"
#include "foundation/glyphs.h"
#include "uikit/placement.h"
#include "uikit/rowdrop.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using db::FieldDef;
using db::FieldType;

// Shows what the lines of an order earn, lets their selling prices be edited and plays through a
// different payment. TakeOrder stores the order's pointers; Prepare reads them and fills an
// in-memory table in which equal grid lines form one record. An edited price goes through
// postRecord, which changes only that record, until ApplyChanges writes the prices to the source
// grid and works out totals and commission anew. prices_ and sums_, keyed by the first source row,
// hold the exact amounts behind the float fields. While filling_ is set, the table's handlers take
// changes as the program's own.
constexpr TColor kGray = 0x808080;
constexpr TColor kRed = 255;
const char* kPlacementName = "TFOrderProfit";
// Window name and key of the saved placement in one; under a new name the placements stored so far
// would not be found.
const char* kPaymentMask = "#######.00";
const char* kHeaderAmountMask = ",#######.00";
const char* kContextChangeClosed = "to_changeclosedOrder";
const char* kPurchaseHistoryClass = "TFEKverlaufClass";

// The longest number, -922.337.203.685.477,5807, takes 25 characters, which leaves 35 for the
// currency text.
constexpr int kAmountTextSize = 60;

// Row is the first source row of a record and the key into prices_ and sums_; Rows lists each
// source row merged into it. vk and mek are selling and purchase price per unit as shown (with tax
// in a gross order), me is the quantity, p the profit of the whole line and gr the price group.
// The amount texts beside them are for showing; calculations read the floats, which exactPrice
// replaces by the exact amounts where it can.
QList<FieldDef> ProfitFields()
{
    auto F = [](const char* name, FieldType type, int size = 0) { return FieldDef{name, type, size, false}; };
    return {
        F("ID", FieldType::Integer),        F("Bezeichnung1", FieldType::String, 100),
        // amount texts whole: "-922.337.203.685.477,5807" and the currency text
        F("Verkauf", FieldType::String, kAmountTextSize), F("Einkauf", FieldType::String, kAmountTextSize),
        F("Profit", FieldType::String, kAmountTextSize), F("vk", FieldType::Float),
        F("me", FieldType::Float),          F("p", FieldType::Float),
        F("Pr", FieldType::Boolean),        F("mek", FieldType::Float),
        F("Row", FieldType::Integer),       F("steuer", FieldType::Float),
        F("printp", FieldType::String, 30), F("eklist", FieldType::String, kAmountTextSize),
        F("gr", FieldType::Integer),        F("form", FieldType::String, 30),
        F("Rows", FieldType::Memo),         F("Hash", FieldType::String, 255),
        F("Intern", FieldType::Memo),       F("Rabatt", FieldType::Float),
        F("Partno", FieldType::String, 50), F("StockOrg", FieldType::Float),
        F("StockMust", FieldType::Float),   F("Stock", FieldType::Float),
        F("eklist_Stock", FieldType::String, kAmountTextSize),
    };
}

struct ColumnDef { const char* field; const char* title; int width; };
// Each field name must exist in ProfitFields. The order here is the column order, and
// setColumnTitles later replaces the titles of Verkauf, Einkauf and eklist. Only Verkauf can be
// edited.
const ColumnDef kColumns[] = {
    {"Stock", "Menge", 50},           {"Bezeichnung1", "Bezeichnung", 200}, {"Partno", "Artikelnummer", 100},
    {"Verkauf", "Verkauf/netto", 90}, {"Einkauf", "Einkauf/netto", 90},      {"eklist_Stock", "EK*Menge", 90},
    {"eklist", "Liste/Einkauf", 90},  {"Profit", "Gewinn/netto", 90},       {"printp", " /bWarnung", 80},
    {"form", "Methode", 90},          {"StockOrg", "Bestand", 60},          {"StockMust", "Bestellen", 60},
};

// A number of a grid cell; anything that does not read as a finite number is 0.
double CellNumber(const QString& text)
{
    double v = 0;
    // Text above 64 characters is not even tried. A cell with words in it counts as 0 in the
    // calculation instead of stopping it.
    if (text.size() > 64 || !TryStrToFloat(text.trimmed(), v) || !std::isfinite(v))
        return 0;
    return v;
}

QString GeneralText(double value) { return FloatToStr(value); }

// A number of a grid cell exactly, as the cell's text reads; anything else as CellNumber reads it.
TExactAmount CellAmount(const QString& text)
{
    TExactAmount v;
    // What the exact parser refuses goes through the float reading, and turning that into an
    // amount can raise the range error which NumberCellText catches.
    if (text.size() <= 64 && TExactAmount::TryParse(text.trimmed(), v))
        return v;
    return TExactAmount::FromDouble(CellNumber(text));
}

// A number cell as plain text with every digit it holds ("10,50" and "10,5" read alike).
QString NumberCellText(const QString& text)
{
    try {
        return CellAmount(text).ToText();
    } catch (const ECurrencyRangeError&) {
        // beyond the exact currency range: the float form, as before exact amounts
        return GeneralText(CellNumber(text));
    }
}

// The selling price before the line's discount, exact where it has at most four decimals.
QString GrossedUpPriceText(int mode, const TExactAmount& price, double discount)
{
    // With 10 % discount a price of 90 gives 100. The discount must be below 100: at 100 % no
    // price before the discount leads to the price after it, so the callers leave such lines out.
    const long double approx = GrossUpPercent(mode, price.ToLongDouble(), discount);
    try {
        return PriceText(GrossUpPercent(mode, price, TExactAmount::FromDouble(discount)), approx);
    } catch (const ECurrencyRangeError&) {
        // beyond the exact currency range: the float form, as before exact amounts
        return GeneralText(double(approx));
    }
}

double FieldFloat(db::DataSet& ds, const char* name)
{
    // A missing field, a null and an infinite value all read as 0, so an article table without one
    // of the columns can still be used; the caller cannot tell these cases from a real 0.
    db::Field* f = ds.FindField(QLatin1String(name));
    if (!f || f->IsNull())
        return 0;
    const double v = f->AsFloat();
    return std::isfinite(v) ? v : 0;
}

// Amounts of the window are exact; the float fields only store them.
TExactAmount Exact(double value) { return TExactAmount::FromDouble(value); }

TExactAmount ExactLong(long double value) { return TExactAmount::FromLongDouble(value); }

// A value in the second currency, by its factor.
TExactAmount ToSecondCurrency(const TExactAmount& value)
{
    return value * Exact(KVCurrencySetup().AlterCurrency.Factor);
}

// Decimals of the amount mask: a line's profit is the amount it shows, so the total is the
// sum of what the column shows.
constexpr int kAmountDecimals = 2;

// Rounds once, on the whole line: 1,2345 per unit times 3 is 3,7035 and counts as 3,70, where
// rounding the unit first would give 3,69.
TExactAmount LineProfit(const TExactAmount& perUnit, double qty)
{
    return (perUnit * Exact(qty)).RoundedTo(kAmountDecimals);
}

TPartsGroup& PriceGroups()
{
    TSettings& settings = GetTorvelSettings();
    // The groups belong to the program's settings and are created at first need, so whoever else
    // uses the settings shares the same ones.
    if (!settings.PriceGroups)
        settings.PriceGroups = std::make_unique<TPartsGroup>();
    return *settings.PriceGroups;
}

} // namespace

// One merged line of the source grid.
struct TFOrderProfit::Line {
    // row is the first source row, rows holds it and the rows merged into it, and qty is their
    // summed quantity. The texts are those of the first row; a merged row had the same ones, with
    // numbers compared by value and not by their zeros.
    int row = 0;
    QStringList rows;
    double qty = 0;
    QString articleId, partNo, name1, name2, orderNo, price, tax, intern, discount, user;
};

TFOrderProfit::TFOrderProfit(QWidget* owner) : TFTorvelChannel(owner)
{
    SetName(QLatin1String(kPlacementName));
    SetCaption(QStringLiteral("Gewinn des Auftrages:"));
    // The table comes first, because buildControls binds the grid to source_.
    buildTable();
    buildControls();
}

TFOrderProfit::~TFOrderProfit()
{
    // source_ and table_ are members and are destroyed before the child widgets, which the base
    // class deletes; the grid must let go of the source while it still exists.
    DBGrid->SetDataSource(nullptr);
}

void TFOrderProfit::TakeOrder(TMPattern* pattern, TDataGrid* grid, db::DataSet* articles, bool hidePayment,
                              const QString& context)
{
    // Only pointers are stored: order, grid and article table stay the caller's and must outlive
    // the window's use of them. Prepare reads them back from these channel fields, so this has to
    // run before it. ChannelNumber 1 stands for a window without the payment part.
    ChannelData = pattern;
    ChannelData2 = grid;
    ChannelData3 = articles;
    ChannelNumber = hidePayment ? 1 : 0;
    ChannelText = context;
}

void TFOrderProfit::SetChannelText(const QString& text)
{
    SetCaption(text);
}

void TFOrderProfit::buildTable()
{
    table_ = std::make_unique<db::MemTable>(ProfitFields(), QStringLiteral("Profit"));
    source_ = std::make_unique<db::DataSource>(table_.get());
    // Cancels a record the user tries to add in the grid; only FillTable, under filling_, may
    // append.
    table_->AfterInsert = [this](db::DataSet& ds) {
        if (!filling_)
            ds.Cancel();
    };
    // The payment simulation rests on totalProfit_, which takes in an edited price only in
    // ApplyChanges; until then its fields are shut.
    table_->AfterEdit = [this](db::DataSet&) {
        if (filling_)
            return;
        PanelChanged->show();
        setPaymentEnabled(false);
    };
    table_->BeforePost = [this](db::DataSet&) {
        if (filling_)
            return;
        postRecord();
        // a price typed as it stood (or refused) leaves nothing to write back
        if (editedRows_.isEmpty()) {
            PanelChanged->hide();
            setPaymentEnabled(true);
        }
    };
}

void TFOrderProfit::buildControls()
{
    resize(980, 560);
    auto* layout = new QVBoxLayout(this);
    LabelHelp = new TSBHTM(this);
    LabelHelp->setMinimumSize(200, 48);

    DBGrid = new TI_DBGrid(this);
    // its name keys the list print's layouts of this grid
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    DBGrid->SetOptions(kDefaultDBGridOptions | Opt(dgMultiSelect) | Opt(dgAlwaysShowSelection));
    DBGrid->SetDataSource(source_.get());
    layout->addWidget(DBGrid, 1);

    PanelChanged = new QWidget(this);
    auto* panelLayout = new QHBoxLayout(PanelChanged);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(new QLabel(
        QStringLiteral("Die Verkaufspreise wurden geändert. Klicken Sie hier, um die Änderungen zu übernehmen:"),
        PanelChanged));
    ButtonApply = new TFlatButton(PanelChanged);
    ButtonApply->SetCaption(QStringLiteral("Änderungen &eintragen"));
    ButtonApply->setToolTip(QStringLiteral("F3"));
    ButtonApply->setMinimumSize(150, 24);
    ButtonApply->OnClick = [this](QObject*) { ApplyChanges(); };
    panelLayout->addWidget(ButtonApply);
    panelLayout->addStretch();
    PanelChanged->hide();
    layout->addWidget(PanelChanged);

    auto* payment = new QHBoxLayout;
    CheckBoxNetto = new QCheckBox(QStringLiteral("Zahlbetrag ist &Netto"), this);
    LabelProvisionCaption = new QLabel(QStringLiteral("Provision:"), this);
    LabelProvision = new QLabel(this);
    ButtonInfo = new TFlatButton(this);
    ButtonInfo->SetCaption(QStringLiteral("&Info"));
    ButtonInfo->setMinimumSize(50, 22);
    ButtonInfo->hide();
    ButtonInfo->OnClick = [this](QObject*) { ShowCommissionInfo(); };
    LabelOriginal = new QLabel(QStringLiteral("Originalbetrag:"), this);
    EditOriginal = new TDCFloatEdit(this);
    EditOriginal->SetReadOnly(true);
    LabelDiscount = new QLabel(QStringLiteral("   Rabatt      oder Zahlbetrag Kunde:"), this);
    EditPercent = new TDCFloatEdit(this);
    EditPayment = new TDCFloatEdit(this);
    for (QWidget* w : std::initializer_list<QWidget*>{CheckBoxNetto, LabelProvisionCaption, LabelProvision, ButtonInfo,
                                                      LabelOriginal, EditOriginal, LabelDiscount, EditPercent,
                                                      EditPayment})
        payment->addWidget(w);
    payment->addStretch();
    layout->addLayout(payment);
    connect(CheckBoxNetto, &QCheckBox::toggled, this, [this] { nettoToggled(); });
    // Percent and payment drive each other: percentChanged writes the payment, whose handler
    // writes the percent back. paymentRunning_ breaks the circle.
    EditPercent->OnChange = [this](QObject*) { percentChanged(); };
    EditPercent->OnExit = [this](QObject*) { percentTaken(); };
    EditPayment->OnChange = [this](QObject*) { paymentChanged(); };

    auto* profits = new QHBoxLayout;
    // the profit before and after the payment simulation, each behind its caption
    LabelOldCaption = new QLabel(QStringLiteral("Alt:"), this);
    LabelNewCaption = new QLabel(QStringLiteral("Neu:"), this);
    LabelOld = new QLabel(this);
    LabelNew = new QLabel(this);
    profits->addWidget(LabelOldCaption);
    profits->addWidget(LabelOld);
    profits->addSpacing(30);
    profits->addWidget(LabelNewCaption);
    profits->addWidget(LabelNew);
    profits->addStretch();
    profits->addWidget(LabelHelp);
    layout->addLayout(profits);

    LabelBottom = new QLabel(this);
    layout->addWidget(LabelBottom);

    auto* buttons = new QHBoxLayout;
    auto button = [this, buttons](const QString& caption, const std::function<void()>& click) {
        auto* b = new TFlatButton(this);
        b->SetCaption(caption);
        b->setMinimumSize(caption.isEmpty() ? 28 : 90, 26);
        b->OnClick = [click](QObject*) { click(); };
        buttons->addWidget(b);
        return b;
    };
    ButtonCopy = button(QStringLiteral("&Kopieren"), [this] { CopyLines(); });
    ButtonShortages = button(QStringLiteral("&Fehlmengen"), [this] { CopyShortages(); });
    ButtonShortages->setToolTip(QStringLiteral("Kopiert Artikel mit Fehlmengen"));
    ButtonShortages->SetGlyph(LoadGlyph(QStringLiteral("UICOPYTEXT0")));
    ButtonShortages->SetLayout(blGlyphLeft);
    ButtonShortages->setMinimumWidth(110);
    ButtonPrint = button(QStringLiteral("&Drucken"), [this] { PrintList(); });
    ButtonPurchases = button(QStringLiteral("Einkä&ufe"), [this] { ShowPurchases(); });
    buttons->addStretch();
    ButtonClose = button(QStringLiteral("&Schließen"), [this] { SetModalResult(mrCancel); });
    layout->addLayout(buttons);

    DBGrid->OnKeyDown = [this](QObject*, int& key, Qt::KeyboardModifiers) { gridKeyDown(key); };
    // Leaving the column posts the record, so a typed price is checked and its profit worked out
    // at once, not only when the row changes.
    DBGrid->OnColExit = [this](QObject*) {
        if (table_->State() == db::DataSetState::Edit)
            RunGuarded([this] { table_->Post(); });
    };
    DBGrid->OnGetDragText = [this](QString& text) {
        if (!table_->IsEmpty())
            text = table_->FieldByName(QStringLiteral("Bezeichnung1"))->AsString();
    };
    DBGrid->OnGetBookMarkString = DBGrid->OnGetDragText;
    DBGrid->OnBeforeHint = [this](db::Field* field, QString& text) {
        if (!field)
            return;
        if (field->FieldName() == QLatin1String("printp"))
            text = QStringLiteral("zeigt Verluste rot, Gewinne grün an");
        else if (field->FieldName() == QLatin1String("Verkauf") && grid_ && !grid_->ReadOnly())
            text = QStringLiteral("Verändern Sie den Verkaufspreis, um den Gewinn/Verlust zu ändern");
    };
    DBGrid->OnDrawColumn = [this](db::DataSet* ds, TGridCanvas& canvas, dbgrids::TColumn* column) {
        if (ds->IsEmpty())
            return;
        const QString name = column->FieldName();
        // Grey marks records without an article. A line break in Rows means that several source
        // lines, say 3 and 7, were merged; their summed quantity is then drawn bold and red.
        if (ds->FieldByName(QStringLiteral("ID"))->AsInteger() <= 0)
            canvas.FontColor = kGray;
        if (name == QLatin1String("Stock")) {
            if (ds->FieldByName(QStringLiteral("Rows"))->AsString().contains(QLatin1Char('\n'))) {
                canvas.Font.setBold(true);
                canvas.FontColor = kRed;
            }
        } else if (name == QLatin1String("StockOrg")) {
            if (FieldFloat(*ds, "Stock") > FieldFloat(*ds, "StockOrg"))
                canvas.FontColor = kRed;
        }
    };
    // The field holds the bare number, which the cell editor offers for typing; the currency is
    // added only for drawing.
    DBGrid->OnDrawTextFormat = [this](db::Field* field, QString& text) {
        if (field && field->FieldName() == QLatin1String("Verkauf") && !table_->IsEmpty())
            text = priceText(exactPrice(*table_, true));
    };
    // Price marks in Einkauf and the margin bar in Warnung take the cell's text drawing.
    DBGrid->OnDrawRichText = [this](TGridCanvas& canvas, db::Field* field, const QRect& rect, QString& text,
                                    bool& drawn, TGridDrawState state) {
        if (!field || table_->IsEmpty())
            return;
        db::DataSet& ds = *table_;
        const QString name = field->FieldName();
        if (name == QLatin1String("Einkauf")) {
            const int bits = ComparePriceValues(ds.FieldByName(QStringLiteral("mek")), QStringLiteral("mek"), 3,
                                                FieldFloat(ds, "vk"), FieldFloat(ds, "mek"));
            QRect r = rect;
            // Where marks were drawn, the text has to be drawn here too, as drawn tells the grid
            // to leave the cell alone; without marks the grid draws it as usual.
            if (DrawPriceMarks(canvas, unsigned(state), r, bits)) {
                canvas.Painter->setFont(canvas.Font);
                canvas.Painter->setPen(ToQColor(canvas.FontColor));
                canvas.Painter->drawText(r.adjusted(0, 0, -2, 0), Qt::AlignRight | Qt::AlignVCenter, text);
                drawn = true;
            }
        } else if (name == QLatin1String("printp") && FieldFloat(ds, "mek") != 0) {
            const double mek = FieldFloat(ds, "mek"), vk = FieldFloat(ds, "vk"), me = FieldFloat(ds, "me");
            const double tax = FieldFloat(ds, "steuer");
            const bool gross = pattern_ && !pattern_->NetPrices;
            const double ekNet = gross ? double(RemovePercent(currencyMode(), mek, tax)) : mek;
            const double vkNet = gross ? double(RemovePercent(currencyMode(), vk, tax)) : vk;
            // For a purchase price of 60, a selling price of 100 and a profit of 80 on 2 units: 40
            // per unit, markup 40 * 100 / 60 = 66,7 and margin 100 - 60 / 100 * 100 = 40. In a
            // gross order the tax is taken out of both prices first, since the profit is a net
            // amount. A zero price or quantity gives 0 instead of a division by zero.
            const double perUnit = me != 0 ? FieldFloat(ds, "p") / me : 0;
            const double markup = ekNet > 0 ? perUnit * 100 / ekNet : 0;
            const double margin = vkNet > 0 ? 100 - ekNet / vkNet * 100 : 0;
            canvas.Painter->fillRect(rect, ToQColor(canvas.BrushColor));
            DrawMarginBar(canvas, rect, false, false, canvas.BrushColor, markup, margin, false);
            drawn = true;
        }
    };
    // The viewport, not the grid itself, receives the mouse events that eventFilter turns into a
    // drag.
    DBGrid->viewport()->installEventFilter(this);
    dragHandler_ = std::make_unique<TKVDragDropHandler>(DBGrid);
    dragHandler_->OnGetDragText = DBGrid->OnGetDragText;
    dragHandler_->OnDrop = [](QObject*, Qt::DropAction, bool& proceed) { proceed = true; };
    dragHandler_->OnBuildDropData = [this](QMimeData* data) {
        BuildGridDropData(data, NextGridDropNumber(), QString::number(GridDropCode), gdMoveToArticle,
                          GlobalDataIdent(), DBGrid);
    };

    auto* columns = DBGrid->Columns();
    for (const ColumnDef& c : kColumns) {
        dbgrids::TColumn* column = columns->Add();
        column->SetFieldName(QLatin1String(c.field));
        column->Title()->SetCaption(QString::fromUtf8(c.title));
        column->SetWidth(c.width);
        column->SetReadOnly(QLatin1String(c.field) != QLatin1String("Verkauf"));
    }
}

// ---------------------------------------------------------------------------
// Showing and filling

void TFOrderProfit::FormShow()
{
    LoadFormPlacement(this, QString(), QLatin1String(kPlacementName));
    // ShowOrderProfit has already called Prepare and comes here with prepared_ set; a window
    // opened in another way is filled only now. After a failure the closing is queued, so that the
    // showing ends before the window goes.
    if (!prepared_ && !Prepare()) {
        // the message said what failed; an empty window would only hide it
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (IsShownModal())
                    SetModalResult(mrCancel);
                else
                    close();
            },
            Qt::QueuedConnection);
        return;
    }
    BringWindowToForeground(this);
}

bool TFOrderProfit::Prepare()
{
    // Set before the work, so that FormShow does not fill a second time; FormClose takes it back.
    prepared_ = true;
    pattern_ = ChannelPointer<TMPattern>(ChannelData);
    grid_ = ChannelPointer<TDataGrid>(ChannelData2);
    articles_ = ChannelPointer<db::DataSet>(ChannelData3);
    // A second lookup under the SqlTable type, for a channel in which the DataSet lookup finds
    // nothing.
    if (!articles_)
        articles_ = ChannelPointer<db::SqlTable>(ChannelData3);
    // A closed order shows the profit and commission stored with it and calculates no new
    // commission. The one context word lifts this.
    closed_ = pattern_ && (pattern_->DocumentState == 2 || pattern_->DocumentState == 4) &&
              ChannelText != QLatin1String(kContextChangeClosed);
    if (ChannelNumber == 1) {
        for (QWidget* w : std::initializer_list<QWidget*>{CheckBoxNetto, LabelProvision, ButtonInfo,
                                                          LabelProvisionCaption, EditOriginal, EditPayment,
                                                          EditPercent, LabelOriginal, LabelDiscount,
                                                          // without the simulation "Neu:" always says what "Alt:" says
                                                          LabelOldCaption, LabelNewCaption, LabelNew})
            w->hide();
    }
    // Without a source grid, or with one that is read-only, prices cannot be edited; in that case
    // the Delete key may take records out instead.
    const bool readOnly = !grid_ || grid_->ReadOnly();
    DBGrid->SetReadOnly(readOnly);
    if (!FillTable())
        return false;
    // These steps need the filled table: the purchases button asks the current record, and
    // resetPayment copies the profit label that FillTable has set.
    setColumnTitles();
    updatePurchasesButton();
    resetPayment();
    LabelHelp->SetHTMLText(
        {readOnly ? QStringLiteral("<B>Entf</B> löscht einen Artikel<br><B>Kopieren </B>kopiert markierte<br>oder "
                                   "alle Artikel")
                  : QStringLiteral("<B>Kopieren </B>kopiert markierte<br>oder alle Artikel")});
    return true;
}

void TFOrderProfit::FormClose(TCloseAction& action)
{
    // caNone keeps the window open: the user cancelled the question about prices not yet applied.
    if (!leaveChanges()) {
        action = caNone;
        return;
    }
    prepared_ = false;   // a next showing fills again
    SaveFormPlacement(this, QString(), QLatin1String(kPlacementName));
}

bool TFOrderProfit::leaveChanges()
{
    // A price still in the cell editor must be posted first, or it would be lost without a
    // question. Answering no leaves the source grid as it is.
    postEdit();
    if (editedRows_.isEmpty())
        return true;
    switch (SBAskYesNoCancel(
        QStringLiteral("Die Verkaufspreise wurden geändert.<br><b>Änderungen eintragen</b>?"))) {
    case TBoxAnswer::Yes:
        ApplyChanges();
        return true;
    case TBoxAnswer::No:
        return true;
    case TBoxAnswer::Cancel:
        break;
    }
    return false;
}

void TFOrderProfit::postEdit()
{
    if (!editing())
        return;
    RunGuarded([this] {
        // an editor opened again after Enter holds nothing typed while the record is not edited
        const bool typed = table_->State() != db::DataSetState::Browse;
        if (DBGrid->EditorMode()) {
            // The editor's text goes into the record, then the editor closes, then Post runs
            // postRecord on it. typed is taken before these steps because they can change the
            // table's state.
            if (typed)
                DBGrid->UpdateData();
            DBGrid->HideEditor();
        }
        if (typed)
            table_->Post();
    });
}

void TFOrderProfit::setColumnTitles()
{
    const bool net = !pattern_ || pattern_->NetPrices;
    const QHash<QString, QString> titles =
        net ? QHash<QString, QString>{{"Verkauf", "VK/Netto"}, {"Einkauf", "EK/Netto"}, {"eklist", "Liste/EK(Netto)"}}
            : QHash<QString, QString>{
                  {"Verkauf", "VK/Brutto"}, {"Einkauf", "EK/Brutto"}, {"eklist", "Liste/EK/(Brutto)"}};
    auto* columns = DBGrid->Columns();
    for (int i = 0; i < columns->Count(); ++i) {
        dbgrids::TColumn* column = columns->Items(i);
        const auto it = titles.find(column->FieldName());
        if (it != titles.end())
            column->Title()->SetCaption(*it);
    }
}

TExactAmount TFOrderProfit::exactPrice(db::DataSet& ds, bool selling) const
{
    const double stored = FieldFloat(ds, selling ? "vk" : "mek");
    const auto it = prices_.constFind(ds.FieldByName(QStringLiteral("Row"))->AsInteger());
    // The exact amount counts only while its float form equals the stored field. If an edit
    // changed prices_ but the record was cancelled afterwards, the two differ and the field, the
    // value the table really holds, wins.
    if (it != prices_.cend()) {
        const TExactAmount& exact = selling ? it->selling : it->purchase;
        if (exact.ToDouble() == stored)
            return exact;
    }
    return Exact(stored);
}

int TFOrderProfit::currencyMode() const
{
    // The percent functions take 0 for the second currency and 1 for the main one; without an
    // order the main one holds.
    return pattern_ && pattern_->SecondCurrency ? 0 : 1;
}

QString TFOrderProfit::amountText(const TExactAmount& value) const
{
    return value.Format(amountMask_) + currency_;
}

QString TFOrderProfit::priceText(const TExactAmount& value) const
{
    return value.Format(priceMask_) + currency_;
}

db::DbConnection* TFOrderProfit::connection() const
{
    auto* table = dynamic_cast<db::SqlTable*>(articles_);
    return table ? table->Connection() : nullptr;
}

TDataGridModel* TFOrderProfit::sourceModel() const
{
    return grid_ ? grid_->GridModel() : nullptr;
}

// Two sources of profit. A line with part-list text is calculated from its parts: that works in
// the main currency, so the net price is divided by the factor going in, and profit and cost are
// multiplied coming out. ek and found are changed then, so the caller goes on with the parts' cost
// and treats the line as one with a known purchase price. If there is no part list, or its
// calculation fails, the price group's formula decides. netPrice must already be without tax and
// discount.
TExactAmount TFOrderProfit::profitPerUnit(const QString& intern, double qty, int group, bool& found,
                                          const TExactAmount& netPrice, TExactAmount& ek, QString* form) const
{
    const bool second = pattern_->SecondCurrency;
    TExactAmount profit, cost;
    if (!intern.trimmed().isEmpty() && articles_ &&
        CalcPartListCost(articles_, intern, profit, cost, second ? DivideByCurrencyFactor(netPrice) : netPrice,
                         PartsGroupProfit(PriceGroups()))) {
        ek = second ? ToSecondCurrency(cost) : cost;
        found = true;
        if (form)
            *form = QStringLiteral("Stückliste");
        return second ? MultiplyByCurrencyFactor(profit) : profit;
    }
    if (form)
        *form = PriceGroups().GetFormulaCaption(found, group);
    // the price groups' formula works in floats: its result is taken once, exactly as it reads
    const long double perUnit = PriceGroups().GetProfit(qty, group, found, netPrice.ToDouble(), ek.ToDouble());
    // A formula without a finite result counts as no profit, which keeps the totals usable.
    return std::isfinite(double(perUnit)) ? ExactLong(perUnit) : TExactAmount();
}

namespace {

QString ZoneText(const TExactAmount& lineProfit, const TExactAmount& ek)
{
    const TExactAmount zero;
    // With neither profit nor purchase price nothing is known; a profit of 0 with a purchase price
    // above 0 is a line that earns nothing. The callers pass the rounded line profit, so 0,004 for
    // a whole line has become 0 before it gets here.
    if (lineProfit.IsZero() && !(ek > zero))
        return QStringLiteral("Unbekannt");
    if (lineProfit > zero)
        return QStringLiteral("Gewinnzone");
    return lineProfit.IsZero() ? QStringLiteral("Kein Gewinn") : QStringLiteral("Verlustzone");
}

// An identity of the grid: -1 unless a number that fits.
int IdentityOf(const QString& text)
{
    bool ok = false;
    // Read as 64 bits, so that 3000000000 is seen as too large and gives -1 instead of wrapping to
    // another number.
    const qint64 id = text.trimmed().toLongLong(&ok);
    return ok && id >= 0 && id <= std::numeric_limits<qint32>::max() ? int(id) : -1;
}

} // namespace

bool TFOrderProfit::FillTable()
{
    bool filled = true;
    TBusyCursorScope busy;
    // From here on the table's handlers stand aside; otherwise AfterInsert would cancel each
    // record appended below.
    filling_ = true;
    table_->DisableControls();
    try {
        table_->Close();
        table_->Open();
        editedRows_.clear();
        if (!pattern_) {
            // An empty order of the window's own lets the later steps use pattern_ without a null
            // test.
            fallbackPattern_ = std::make_unique<TMPattern>();
            pattern_ = fallbackPattern_.get();
        }
        TAdressExInfo& ex = pattern_->AdressExInfo;
        // 1. title and 2. masks
        printTitle_ = QStringLiteral("Theoretischer Gewinn Auftrag: ") + pattern_->DocumentName +
                      (pattern_->DocumentNumber < 1
                           ? QStringLiteral(" NEU ")
                           : QLatin1Char(' ') + QString::number(pattern_->DocumentNumber) + QLatin1Char(' ')) +
                      pattern_->DocumentTitle;
        amountMask_ = GetThousandsFormatFlag() + GetAmountFormat();
        priceMask_ = GetThousandsFormatFlag() + GetPriceFormat();
        currency_ = pattern_->SecondCurrency
                        ? (KVCurrencySetup().NoCurrencyText == 1 ? QString()
                                                                 : GetTorvelSettings().AlterCurrency.GetSuffix())
                        : GetCurrencyPart(false);
        totalProfit_ = TExactAmount();
        sums_.clear();
        prices_.clear();
        TProvisionsCalcOrder calc(connection(), false, pattern_);
        if (articles_) {
            try {
                articles_->SetIndexName(QStringLiteral("ID"));
            } catch (const db::DbError& e) {
                // a table without that index is sought in its own order: the lookups find the same records
                if (e.kind() != db::ErrorKind::NoSuchIndex)
                    throw;
            }
        }
        // 3. merge the lines
        std::vector<Line> lines;
        if (TDataGridModel* m = sourceModel()) {
            // Maps a line's digest to its index in lines. An index stays valid when the vector
            // grows, a pointer into it would not.
            QHash<QString, size_t> seen;
            for (int row = 1; row < m->RowCount(); ++row) {
                if (m->IsDetailLine(row) || m->IsUnpricedLine(row))
                    continue;
                Line l;
                l.articleId = m->FieldCell(QStringLiteral("ID_Artikel"), row);
                l.partNo = m->FieldCell(QStringLiteral("Artikelnummer"), row);
                l.name1 = m->FieldCell(QStringLiteral("Bezeichnung1"), row);
                l.name2 = m->FieldCell(QStringLiteral("Bezeichnung2"), row);
                l.orderNo = m->FieldCell(QStringLiteral("BestellNummer"), row);
                l.price = NumberCellText(m->FieldCell(QStringLiteral("Einzelbetrag"), row));
                l.tax = NumberCellText(m->FieldCell(QStringLiteral("Steuer"), row));
                l.intern = m->FieldCell(QStringLiteral("intern"), row);
                l.discount = NumberCellText(m->FieldCell(QStringLiteral("Rabatt"), row));
                l.user = m->FieldCell(QStringLiteral("benutzer"), row);
                const QString second = m->Cells(-2, row);
                // Lines become one record when all these texts agree. The quantity is not among
                // them, so it is summed: rows 3 and 7 with 2 and 5 pieces give one record of 7. A
                // different price or discount keeps lines apart, which matters because an edited
                // price is written to the rows of a record together.
                const QString digest =
                    GetMD5Hex(l.articleId + l.partNo + m->GetLineType(row) + l.name1 + l.name2 + l.orderNo + l.price +
                              l.tax + l.intern + l.discount + second + l.user)
                        .toUpper();
                const double qty = CellNumber(m->FieldCell(QStringLiteral("Stueck"), row));
                const auto it = seen.constFind(digest);
                if (it != seen.cend()) {
                    Line& first = lines[*it];
                    first.qty += qty;
                    first.rows << QString::number(row);
                    continue;
                }
                l.row = row;
                l.rows << QString::number(row);
                l.qty = qty;
                seen.insert(digest, lines.size());
                lines.push_back(std::move(l));
            }
        }
        // 4. one record per line
        const TExactAmount zero;
        for (Line& l : lines) {
            const int mode = currencyMode();
            double qty = l.qty;
            // the price as the cell reads, unless the stock unit's conversion worked it out
            TExactAmount unitPrice = CellAmount(l.price);
            TBookItem item;
            item.Quantity = qty;
            item.UnitPrice = CellNumber(l.price);
            item.StockUnitQuantity = CellNumber(TDataGridModel::GetTextValue(l.user, QStringLiteral("STOCKOP")));
            // When the item is converted to the stock unit, quantity and price must both come from
            // it, so that their product and the comparison with the stock below use the same unit.
            if (ConvertBookItemToStockUnit(item)) {
                unitPrice = Exact(CellNumber(GeneralText(double(item.UnitPrice))));
                qty = item.Quantity;
            }
            const TExactAmount qtyX = Exact(qty);
            const double tax = CellNumber(l.tax);
            const TExactAmount taxX = Exact(tax);
            const double discount = CellNumber(l.discount);
            TExactAmount price = SubtractPercent(mode, unitPrice, Exact(discount));
            const int articleId = IdentityOf(l.articleId);
            // An empty or unreadable identity is -1 and is not looked up; such a line goes on
            // without article, with group -1 and at first a purchase price of 0.
            bool found = articleId >= 0 && articles_ && articles_->FindKey({articleId});
            TExactAmount ek;
            int group = -1;
            if (found) {
                ek = Exact(FieldFloat(*articles_, "EKEU"));
                if (pattern_->SecondCurrency)
                    ek = ToSecondCurrency(ek);
                group = articles_->FindField(QStringLiteral("GRUP")) ? articles_->FieldByName("GRUP")->AsInteger() : 0;
            }
            const bool gross = !pattern_->NetPrices;
            // Profit is worked out on net amounts, and the tax goes back on afterwards for
            // showing. At 19 % a gross price of 119 is calculated as 100, and a purchase price of
            // 60 next to it is shown as 71,40.
            if (gross)
                price = RemovePercent(mode, price, taxX);
            const TExactAmount netPrice = price;
            const QString name = !l.name1.isEmpty()   ? l.name1
                                 : !l.name2.isEmpty() ? l.name2
                                 : !l.partNo.isEmpty() ? l.partNo
                                                       : l.orderNo;
            table_->Append();
            auto set = [this](const char* field, const QVariant& value) {
                table_->FieldByName(QLatin1String(field))->SetValue(value);
            };
            set("Partno", l.partNo.left(50));
            double stockMust = 0;
            if (found) {
                const double stock = FieldFloat(*articles_, "BST");
                set("StockOrg", stock);
                // With 3 in stock and 5 needed, 2 are to be ordered; at zero or negative stock it
                // is the full 5, the deficit itself not being added.
                if (stock < qty)
                    stockMust = stock > 0 ? qty - stock : qty;
            }
            set("StockMust", stockMust);
            set("Rabatt", discount);
            set("steuer", tax);
            set("Stock", qty);
            set("Bezeichnung1", name.left(100));
            set("gr", group);
            set("Intern", l.intern);
            // 7. profit per unit
            QString form;
            TExactAmount middle = found ? Exact(FieldFloat(*articles_, "MiddEK")) : TExactAmount();
            // This call may replace ek and set found for a part list, so the purchase amounts and
            // sums below must come after it.
            const TExactAmount perUnit = profitPerUnit(l.intern, qty, group, found, netPrice, ek, &form);
            const TExactAmount lineProfit = LineProfit(perUnit, qty);
            if (pattern_->SecondCurrency)
                middle = ToSecondCurrency(middle);
            set("eklist", middle > zero ? priceText(middle) : QStringLiteral("Leer"));
            set("form", form.left(30));
            if (gross) {
                ek = AddPercent(mode, ek, taxX);
                price = AddPercent(mode, price, taxX);
            }
            // the purchase of the line as its column shows it; the sum adds what is shown
            const TExactAmount purchase = (ek * qtyX).RoundedTo(GetPriceDecimals());
            set("eklist_Stock", ek > zero ? priceText(purchase) : QStringLiteral("Leer"));
            set("mek", ek.ToDouble());
            set("vk", price.ToDouble());
            // Must hold the same values as vk and mek just set, or exactPrice falls back to the
            // floats.
            prices_[l.row] = {price, ek};
            set("me", qty);
            set("p", lineProfit.ToDouble());
            set("Row", l.row);
            set("Rows", l.rows.join(QStringLiteral("\r\n")));
            set("Verkauf", price.Format(GetPriceFormat()));
            set("Einkauf", priceText(ek));
            set("Profit", amountText(lineProfit));
            set("ID", l.articleId.trimmed().isEmpty() ? -1 : IdentityOf(l.articleId));
            set("printp", ZoneText(lineProfit, ek));
            // Each line adds to one of two sums. With an article or part list it is the purchase
            // amount; otherwise the cost is what the profit leaves of the net sales: 2 pieces at
            // 100 with a profit of 50 leave 150 as manually calculated.
            Sums& sums = sums_[l.row];
            sums.profit = lineProfit;
            if (found)
                sums.purchase = purchase;
            else
                sums.manual = netPrice * qtyX - lineProfit;
            if (!closed_) {
                // Only lines with a purchase price add to ProfitBase; AddArticle gets the others
                // too.
                if (ek > zero)
                    calc.ProfitBase += lineProfit;
                calc.AddArticle(articleId, group, name, tax, perUnit, netPrice, qty);
            }
            table_->Post();
            totalProfit_ += lineProfit;
        }
        if (!closed_) {
            finishCommission(&calc);
        } else {
            commission_ = Exact(ex.Vertreter_Provision);
            commissionInfo_.clear();
            if (!commission_.IsZero() && !ex.ProvisionsInfo.isEmpty()) {
                commissionInfo_ = QStringLiteral("<B>Provisions-Info:</B>");
                for (const QString& line : ex.ProvisionsInfo)
                    commissionInfo_ += QStringLiteral("<BR> ") + HtmlEscape(line);
            }
            setProfitLabels();
        }
        table_->First();
        setPurchaseLabel();
    } catch (const std::exception& e) {
        // A record left half filled by the exception is dropped, so that the table is back in
        // browse state. The false result makes the callers close the window or not show it at all.
        if (table_->State() != db::DataSetState::Browse)
            table_->Cancel();
        filled = false;
        ShowExceptionMessage(e, QStringLiteral("<b>Der Gewinn kann nicht berechnet werden:</b><br>"));
    }
    filling_ = false;
    table_->EnableControls();
    return filled;
}

void TFOrderProfit::finishCommission(TProvisionsCalcOrder* calc)
{
    // Total and explanation are read after Finish. commission_ must be set before the labels are,
    // since they subtract it.
    calc->Finish();
    commission_ = calc->Total;
    commissionInfo_ = !commission_.IsZero() ? calc->GetExplanation() : QString();
    setProfitLabels();
}

void TFOrderProfit::setProfitLabels()
{
    // With a total profit of 40 and a commission of 5 an open order shows 35; a closed one
    // subtracts its stored commission from its stored profit in the same way. Both labels start
    // alike, until a simulated payment changes the new one.
    const QString profit =
        closed_ ? QStringLiteral("Gewinn/Netto(bei Abschluss): ") +
                      amountText(Exact(pattern_->AdressExInfo.CurrentGewinn) -
                                 Exact(pattern_->AdressExInfo.Vertreter_Provision))
                : QStringLiteral("Gewinn/Netto: ") + amountText(totalProfit_ - commission_);
    LabelOld->setText(profit);
    LabelNew->setText(profit);
    LabelProvision->setText(!commission_.IsZero() ? amountText(commission_) : QStringLiteral("Keine Provisionen"));
    ButtonInfo->setVisible(ChannelNumber != 1 && !commissionInfo_.isEmpty());
}

void TFOrderProfit::setPurchaseLabel()
{
    TExactAmount purchases, manual;
    for (const Sums& s : std::as_const(sums_)) {
        purchases += s.purchase;
        manual += s.manual;
    }
    LabelBottom->setText(QStringLiteral(" Einkaufspreise= %1  + Manuell oder fix kalkuliert= %2 Gesamt= %3")
                             .arg(priceText(purchases), priceText(manual), priceText(purchases + manual)));
}

void TFOrderProfit::deleteRecord()
{
    const int row = table_->FieldByName(QStringLiteral("Row"))->AsInteger();
    table_->Delete();
    // take removes the line's sums and hands back its profit; its key was read while the record
    // still existed. The total has to be lowered before recalcCommission, which writes the labels
    // from it. The source grid keeps the line.
    totalProfit_ -= sums_.take(row).profit;
    setPurchaseLabel();
    recalcCommission();
    // a simulated payment is worked out again on the profit left
    if (ChannelNumber != 1 && EditPayment->isEnabled())
        paymentChanged();
}

void TFOrderProfit::updatePurchasesButton()
{
    // without the host's history window the button would do nothing
    TClass history = nullptr;
    ButtonPurchases->setVisible(FindChannelClass(QLatin1String(kPurchaseHistoryClass), history) && !table_->IsEmpty() &&
                                table_->FieldByName(QStringLiteral("ID"))->AsInteger() > 0);
}

// ---------------------------------------------------------------------------
// Editing a selling price and writing the changes back

namespace {

QList<int> RowsOf(db::DataSet& ds)
{
    QList<int> rows;
    // Rows is written with CR and LF: splitting at LF leaves the CR, which trimmed removes. An
    // empty list falls back to the first source row.
    for (const QString& t : ds.FieldByName(QStringLiteral("Rows"))->AsString().split(QLatin1Char('\n'))) {
        bool ok = false;
        const int r = t.trimmed().toInt(&ok);
        if (ok)
            rows << r;
    }
    if (rows.isEmpty())
        rows << ds.FieldByName(QStringLiteral("Row"))->AsInteger();
    return rows;
}

} // namespace

// Runs before an edited record is posted. A price that is no number, lies beyond a million million
// either way or would take a line's amount out of range is reported and replaced by the one
// before, so the post itself goes through and the user is not stuck in the cell. Price, profit and
// zone of the record then follow; totals and source grid wait for ApplyChanges.
void TFOrderProfit::postRecord()
{
    db::DataSet& ds = *table_;
    const int mode = currencyMode();
    const QString typed = ds.FieldByName(QStringLiteral("Verkauf"))->AsString();
    const TExactAmount limit = TExactAmount::FromInt(1'000'000'000'000);
    TExactAmount v;
    QString number;
    if (CheckNumberText(typed, false, number) != TNumberTextCheck::Taken || number.isEmpty() ||
        !TExactAmount::TryParse(number, v) || v > limit || -v > limit) {
        SBShowMessage(QStringLiteral("<B>") + HtmlEscape(typed.left(40)) +
                      QStringLiteral("</B> ist kein gültiger Verkaufspreis."));
        v = exactPrice(ds, true);
    }
    if (KVCurrencySetup().UnitPriceException == 0)
        v = RoundedCopy05(mode, v);
    // a price whose line amount the list cannot hold is refused here, before it is written back
    if (TDataGridModel* m = sourceModel()) {
        try {
            // Merged source rows may differ in quantity, so each is checked with the price
            // ApplyChanges would write there. Rows with 100 % discount are left out here as they
            // are there.
            for (int r : RowsOf(ds)) {
                if (r < 1 || r >= m->RowCount())
                    continue;
                const double discount = CellNumber(m->FieldCell(QStringLiteral("Rabatt"), r));
                if (discount < 100)
                    CheckLineAmountRange(*m, r, QStringLiteral("Einzelbetrag"), GrossedUpPriceText(mode, v, discount));
            }
        } catch (const ECurrencyRangeError& e) {
            SBShowMessage(QStringLiteral("<B>") + HtmlEscape(typed.left(40)) + QStringLiteral("</B> als Verkaufspreis: ") +
                          HtmlEscape(e.Text()) + QStringLiteral(" Der bisherige Verkaufspreis bleibt stehen."));
            v = exactPrice(ds, true);
        }
    }
    // Has to be compared before vk and prices_ take the new price, since exactPrice reads both.
    const bool changed = v != exactPrice(ds, true);
    ds.FieldByName(QStringLiteral("Verkauf"))->SetAsString(v.Format(GetPriceFormat()));
    ds.FieldByName(QStringLiteral("vk"))->SetAsFloat(v.ToDouble());
    // Set together with vk: exactPrice trusts the exact amount only when the two agree.
    prices_[ds.FieldByName(QStringLiteral("Row"))->AsInteger()].selling = v;
    TExactAmount ek = exactPrice(ds, false);
    const TExactAmount tax = Exact(FieldFloat(ds, "steuer"));
    if (!pattern_->NetPrices) {
        v = RemovePercent(mode, v, tax);
        ek = RemovePercent(mode, ek, tax);
    }
    const double me = FieldFloat(ds, "me");
    bool found = ds.FieldByName(QStringLiteral("ID"))->AsInteger() > 0;
    const TExactAmount p =
        LineProfit(profitPerUnit(ds.FieldByName(QStringLiteral("Intern"))->AsString(), me,
                                 ds.FieldByName(QStringLiteral("gr"))->AsInteger(), found, v, ek, nullptr),
                   me);
    ds.FieldByName(QStringLiteral("p"))->SetAsFloat(p.ToDouble());
    ds.FieldByName(QStringLiteral("Profit"))->SetAsString(amountText(p));
    ds.FieldByName(QStringLiteral("printp"))->SetAsString(ZoneText(p, ek));
    // Only a real change marks the record for ApplyChanges, which would otherwise rewrite grid
    // prices that nobody altered.
    if (changed)
        editedRows_.insert(ds.FieldByName(QStringLiteral("Row"))->AsInteger());
}

void TFOrderProfit::ApplyChanges()
{
    bool kept = false;
    postEdit();
    try {
        const int mode = currencyMode();
        TDataGridModel* m = sourceModel();
        // Walking the table moves its current record, so the position is kept. filling_ and the
        // disabled controls keep handlers and grid out of the walk.
        const db::Bookmark at = table_->GetBookmark();
        filling_ = true;
        table_->DisableControls();
        if (m)
            m->BeginUpdate();
        // Total and profits are built anew from each record, edited or not; only the edited ones
        // reach the source grid.
        totalProfit_ = TExactAmount();
        try {
            for (table_->First(); !table_->Eof(); table_->Next()) {
                const TExactAmount vk = exactPrice(*table_, true);
                if (m && editedRows_.contains(table_->FieldByName(QStringLiteral("Row"))->AsInteger())) {
                    for (int r : RowsOf(*table_)) {
                        if (r < 1 || r >= m->RowCount())
                            continue;
                        const double discount = CellNumber(m->FieldCell(QStringLiteral("Rabatt"), r));
                        // After 100 % off the price is 0 whatever stood before, so no price can be
                        // worked back; the row keeps its own and the user is told at the end.
                        if (discount >= 100) {
                            kept = true;
                            continue;
                        }
                        // The cell holds the price before discount: an edited 90 on a line with 10
                        // % goes in as 100.
                        m->SetFieldCell(QStringLiteral("Einzelbetrag"), r, GrossedUpPriceText(mode, vk, discount));
                        written_ = true;
                    }
                }
                const TExactAmount tax = Exact(FieldFloat(*table_, "steuer"));
                const double me = FieldFloat(*table_, "me");
                TExactAmount ek = exactPrice(*table_, false);
                TExactAmount v = vk;
                if (!pattern_->NetPrices) {
                    v = RemovePercent(mode, v, tax);
                    ek = RemovePercent(mode, ek, tax);
                }
                bool found = table_->FieldByName(QStringLiteral("ID"))->AsInteger() > 0;
                const TExactAmount profit =
                    LineProfit(profitPerUnit(table_->FieldByName(QStringLiteral("Intern"))->AsString(), me,
                                             table_->FieldByName(QStringLiteral("gr"))->AsInteger(), found, v, ek,
                                             nullptr),
                               me);
                sums_[table_->FieldByName(QStringLiteral("Row"))->AsInteger()].profit = profit;
                totalProfit_ += profit;
            }
        } catch (const std::exception& e) {
            // Caught here, so that the steps below still end the update, return to the record and
            // free the controls; prices written before the error stay written.
            ShowExceptionMessage(e);
        }
        if (m)
            m->EndUpdate();
        table_->GotoBookmark(at);
        filling_ = false;
        table_->EnableControls();
        recalcCommission();
    } catch (const std::exception& e) {
        filling_ = false;
        ShowExceptionMessage(e);
    }
    editedRows_.clear();
    resetPayment();
    PanelChanged->hide();
    setPaymentEnabled(true);
    // Tells the host that prices in the grid changed; written_ is set as soon as one cell was
    // written, even if a later one failed.
    if (written_)
        DoChannelCallback(QStringLiteral("Gewinn"), 1, 0);
    if (kept)
        SBShowMessage(QStringLiteral("Der Verkaufspreis von Zeilen mit <b>100 % Rabatt</b> bleibt unverändert."));
}

void TFOrderProfit::recalcCommission()
{
    if (closed_) {
        setProfitLabels();
        return;
    }
    // The calculator starts from nothing and gets the records as they now stand, under the same
    // conditions as in FillTable. sums_ must be up to date before this call; deleteRecord and
    // ApplyChanges see to that.
    TProvisionsCalcOrder calc(connection(), false, pattern_);
    const db::Bookmark at = table_->GetBookmark();
    table_->DisableControls();
    const int mode = currencyMode();
    for (table_->First(); !table_->Eof(); table_->Next()) {
        // the line's profit as the totals hold it, exactly
        const TExactAmount p = sums_.value(table_->FieldByName(QStringLiteral("Row"))->AsInteger()).profit;
        const double me = FieldFloat(*table_, "me"), tax = FieldFloat(*table_, "steuer");
        if (FieldFloat(*table_, "mek") > 0)
            calc.ProfitBase += p;
        TExactAmount vk = exactPrice(*table_, true);
        if (!pattern_->NetPrices)
            vk = RemovePercent(mode, vk, Exact(tax));
        // AddArticle gets the profit per unit, while sums_ holds that of the whole line; with a
        // quantity of 0 it gets 0.
        calc.AddArticle(table_->FieldByName(QStringLiteral("ID"))->AsInteger(),
                        table_->FieldByName(QStringLiteral("gr"))->AsInteger(),
                        table_->FieldByName(QStringLiteral("Bezeichnung1"))->AsString(), tax,
                        me != 0 ? p / Exact(me) : TExactAmount(), vk, me);
    }
    table_->GotoBookmark(at);
    table_->EnableControls();
    finishCommission(&calc);
}

// ---------------------------------------------------------------------------
// Payment simulation

double TFOrderProfit::baseAmount() const
{
    if (!pattern_)
        return 0;
    // The checkbox decides which order amount the simulation starts from, and paymentChanged reads
    // the typed payment as net or gross by the same box.
    return CheckBoxNetto->isChecked() ? pattern_->NetAmount : pattern_->GrossAmount;
}

void TFOrderProfit::resetPayment()
{
    const QString amount = FormatLongDouble(QLatin1String(kPaymentMask), baseAmount());
    EditPercent->SetText(QStringLiteral("0"));
    lastPercent_ = EditPercent->Text();
    EditOriginal->SetText(amount);
    EditPayment->SetText(amount);
    // Comes last, because setting the fields above can run paymentChanged, which writes this
    // label.
    LabelNew->setText(LabelOld->text());
}

void TFOrderProfit::nettoToggled()
{
    const QString amount = FormatLongDouble(QLatin1String(kPaymentMask), baseAmount());
    EditPercent->SetText(QStringLiteral("0"));
    lastPercent_ = EditPercent->Text();
    EditOriginal->SetText(amount);
    EditPayment->SetText(amount);
}

void TFOrderProfit::percentChanged()
{
    const double percent = EditPercent->Value();
    // a percent above 100 is refused when taken (percentTaken), never while it is typed
    if (!std::isfinite(percent) || percent > 100)
        return;
    if (paymentRunning_ || !pattern_)
        return;
    RunGuarded([&] {
        const TExactAmount hundred = TExactAmount::FromInt(100);
        // A base of 200 with 5 % gives 190; a negative percent is a surcharge, so -5 % gives 210.
        // The new payment in turn leads to paymentChanged, which works out the profit.
        EditPayment->SetText(
            (Exact(baseAmount()) * (hundred - Exact(percent)) / hundred).Format(QLatin1String(kPaymentMask)));
    });
}

void TFOrderProfit::percentTaken()
{
    const double percent = EditPercent->Value();
    if (std::isfinite(percent) && percent <= 100) {
        lastPercent_ = EditPercent->Text();
        return;
    }
    const QString typed = EditPercent->Text();
    // lastPercent_ holds only a percent accepted here or written by the program, so there is a
    // valid one to go back to.
    EditPercent->SetText(lastPercent_);
    SBShowMessage(QStringLiteral("<B>") + HtmlEscape(typed.left(40)) +
                  QStringLiteral("</B> ist kein gültiger Rabatt: höchstens 100 %."));
}

void TFOrderProfit::paymentChanged()
{
    if (paymentRunning_ || !pattern_)
        return;
    paymentRunning_ = true;
    RunGuarded([this] {
        const TExactAmount zero, hundred = TExactAmount::FromInt(100);
        const TExactAmount payment = Exact(EditPayment->Value());
        const TExactAmount gross = Exact(pattern_->GrossAmount), net = Exact(pattern_->NetAmount);
        const TExactAmount netPayment =
            CheckBoxNetto->isChecked() ? payment : (gross.IsZero() ? zero : payment * net / gross);
        // With gross 119, net 100, a commission of 5 and a profit of 40, a payment of 107,10 is 90
        // net. The loss is 100 - 90 + 5 = 15 and the new profit 40 - 15 = 25. The commission is
        // part of the loss because base is the profit before commission, whereas the old label
        // already shows 35.
        const TExactAmount loss = net - netPayment + commission_;
        const TExactAmount base = closed_ ? Exact(pattern_->AdressExInfo.CurrentGewinn) : totalProfit_;
        LabelNew->setText(amountText(base - loss));
        const TExactAmount amount = Exact(baseAmount());
        if (amount > zero) {
            // The same payment reads back as (119 - 107,10) * 100 / 119 = 10 %. The field is
            // written only when its value differs, which leaves an equal percent just as the user
            // typed it.
            const TExactAmount percent = ((amount - payment) * hundred / amount).RoundedTo(4);
            if (Exact(EditPercent->Value()) != percent) {
                EditPercent->SetText(percent.ToText());
                lastPercent_ = EditPercent->Text();
            }
        }
    });
    paymentRunning_ = false;
}

void TFOrderProfit::setPaymentEnabled(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{CheckBoxNetto, EditPercent, EditPayment})
        w->setEnabled(on);
}

// ---------------------------------------------------------------------------
// Clipboard, drag, print, purchases

QList<int> TFOrderProfit::sourceRows() const
{
    QList<int> rows;
    TBookmarkList* marks = DBGrid->SelectedRows();
    const db::Bookmark at = table_->GetBookmark();
    table_->DisableControls();
    // Marked records are taken, or all of them when none is marked. Visiting them moves the table,
    // hence the bookmark.
    if (marks->Count() > 0) {
        for (int i = 0; i < marks->Count(); ++i)
            if (table_->GotoBookmark(marks->Items(i)))
                rows << table_->FieldByName(QStringLiteral("Row"))->AsInteger();
    } else {
        for (table_->First(); !table_->Eof(); table_->Next())
            rows << table_->FieldByName(QStringLiteral("Row"))->AsInteger();
    }
    table_->GotoBookmark(at);
    table_->EnableControls();
    // The list can follow the marks or the table's own order; sorting brings the rows back into
    // the order of the source grid.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TFOrderProfit::CopyLines()
{
    TDataGridModel* m = sourceModel();
    if (!m || table_->IsEmpty())
        return;
    RunGuarded([&] { CopyDataGridLines(*m, sourceRows(), pattern_->NetPrices, pattern_->SecondCurrency, false); });
}

void TFOrderProfit::CopyShortages()
{
    TDataGridModel* m = sourceModel();
    if (!m)
        return;
    RunGuarded([&] {
        TDataGridLines lines;
        QHash<int, int> byId;
        const db::Bookmark at = table_->GetBookmark();
        table_->DisableControls();
        for (table_->First(); !table_->Eof(); table_->Next()) {
            const double must = FieldFloat(*table_, "StockMust");
            if (!(must > 0))
                continue;
            const int id = table_->FieldByName(QStringLiteral("ID"))->AsInteger();
            // Several records of one article become one line: shortages of 2 and 3 are copied as
            // 5. byId holds the index of the article's line in lines.
            if (const auto it = byId.constFind(id); it != byId.cend()) {
                TDataGridLine& line = lines.Items(*it);
                line.Stueck = GeneralText(CellNumber(line.Stueck) + must);
                continue;
            }
            const int r = table_->FieldByName(QStringLiteral("Row"))->AsInteger();
            byId.insert(id, lines.Count());
            TDataGridLine& line = lines.Add();
            auto cell = [m, r](const char* name) { return m->FieldCell(QLatin1String(name), r); };
            line.Einheit = cell("Einheit");
            line.Bezeichnung1 = cell("Bezeichnung1");
            line.Bezeichnung2 = cell("Bezeichnung2");
            line.BestellNummer = cell("BestellNummer");
            line.Artikelnummer = cell("Artikelnummer");
            line.Steuer = cell("Steuer");
            line.ID_Artikel = cell("ID_Artikel");
            line.TypeLine = m->GetLineType(r);
            line.Einzelbetrag = cell("Einzelbetrag");
            // With this setting the article's purchase price replaces the price from the grid,
            // converted when the order is in the second currency; if the article is not found, the
            // grid's price stays.
            if (GetTorvelSettings().Row903 != 0 && articles_ && articles_->FindKey({id})) {
                const TExactAmount ek = Exact(FieldFloat(*articles_, "EKEU"));
                line.Einzelbetrag = (pattern_->SecondCurrency ? ToSecondCurrency(ek) : ek).ToText();
            }
            // The quantity is what is missing, not what the order needs.
            line.Stueck = GeneralText(must);
            line.Isnetto = pattern_->NetPrices;
            line.DM = pattern_->SecondCurrency;
        }
        table_->GotoBookmark(at);
        table_->EnableControls();
        if (lines.Count() == 0) {
            SBShowMessage(QStringLiteral("<b>Alle Bestände</b> sind ausreichend."));
            return;
        }
        lines.SaveToClipboard(GlobalDataIdent());
    });
}

QMimeData* TFOrderProfit::MakeDragData()
{
    TDataGridModel* m = sourceModel();
    if (!m || table_->IsEmpty())
        return nullptr;
    // The line goes onto the clipboard before the drag data is made, so what the clipboard held
    // until then is replaced.
    CopyDataGridLines(*m, {table_->FieldByName(QStringLiteral("Row"))->AsInteger()}, pattern_->NetPrices,
                      pattern_->SecondCurrency, false);
    return dragHandler_->MakeData(table_->FieldByName(QStringLiteral("Bezeichnung1"))->AsString(), nullptr);
}

void TFOrderProfit::startDrag()
{
    TDataGridModel* m = sourceModel();
    if (!m || table_->IsEmpty())
        return;
    RunGuarded([&] {
        CopyDataGridLines(*m, {table_->FieldByName(QStringLiteral("Row"))->AsInteger()}, pattern_->NetPrices,
                          pattern_->SecondCurrency, false);
        dragHandler_->Execute(table_->FieldByName(QStringLiteral("Bezeichnung1"))->AsString(), nullptr);
    });
}

QString TFOrderProfit::BuildProfitPrintHeader() const
{
    const QString crlf = QStringLiteral("\r\n");
    // Profit, purchase and commission texts are read from the labels, so the printout says what
    // the window shows, a payment being simulated included. Prepare must have filled them before.
    QString text = QStringLiteral("Gewinnkalkulation  ") + DateTimeToStr(Now()) + crlf;
    if (pattern_ && pattern_->HeaderNumber >= 1)
        for (const QString& line : pattern_->HeaderLines)
            text += line + crlf;
    // A part list has no order, payment or commission: only its profit lines are printed.
    const bool partList = ChannelNumber == 1;
    if (!partList) {
        text += QStringLiteral("Auftrag:") + QString::number(pattern_ ? pattern_->DocumentNumber : 0) + crlf;
        // the box's caption says what holds only while it is checked
        if (CheckBoxNetto->isChecked())
            text += QString(CheckBoxNetto->text()).remove(QLatin1Char('&')) + crlf;
        text += QStringLiteral("gewünschter Zahlbetrag: ") +
                FormatLongDouble(QLatin1String(kHeaderAmountMask), baseAmount()) + crlf;
        text += QStringLiteral("Zahlbetrag Kunde: ") +
                FormatLongDouble(QLatin1String(kHeaderAmountMask), EditPayment->Value()) + crlf;
    }
    // one line while "Neu:" and "Alt:" say the same, else each with its caption
    if (LabelNew->text() == LabelOld->text()) {
        text += LabelNew->text() + crlf;
    } else {
        text += QStringLiteral("Neu: ") + LabelNew->text() + crlf;
        text += QStringLiteral("Alt: ") + LabelOld->text() + crlf;
    }
    // the purchase sums as the window shows them below the table
    text += LabelBottom->text().trimmed() + crlf;
    if (!partList)
        text += QStringLiteral("Provision: ") + LabelProvision->text() + crlf;
    return text;
}

QString TFOrderProfit::PdfNamePrefix() const
{
    // "GEWINN-" and the time, sortable and without characters a file name cannot hold; an
    // order's number follows it
    QString name = QStringLiteral("GEWINN-") + FormatDateTime(QStringLiteral("yyyy-mm-dd-hhnnss"), Now());
    if (pattern_ && pattern_->DocumentNumber >= 1)
        name += QLatin1Char('-') + QString::number(pattern_->DocumentNumber);
    return name;
}

void TFOrderProfit::PrintList()
{
    // A price still being typed is posted first, so that the printed list contains it.
    postEdit();
    // the selling price printed as shown, with its currency like the purchase prices
    struct TProfitCells : TSimpleGridTextLayoutMethode {
        TProfitCells(db::DataSet* ds, std::function<QString(db::DataSet&)> price)
            : TSimpleGridTextLayoutMethode(ds, 4), sellingPrice(std::move(price)) {}
        void CellText(db::DataSet* ds, db::Field* field, QString& text) override
        {
            // The base class fills in the plain field text first. Only the selling price is
            // replaced, because its field holds no currency; an empty text stays empty.
            TSimpleGridTextLayoutMethode::CellText(ds, field, text);
            if (ds && field && field->FieldName() == QLatin1String("Verkauf") && !text.trimmed().isEmpty())
                text = sellingPrice(*ds);
        }
        std::function<QString(db::DataSet&)> sellingPrice;
    } cells(table_.get(), [this](db::DataSet& ds) { return priceText(exactPrice(ds, true)); });
    PrintGridList(QStringLiteral("Gewinn"), BuildProfitPrintHeader(), QString(), PdfNamePrefix(), table_.get(),
                  DBGrid, &cells, {}, {}, gplShowDialog);
}

void TFOrderProfit::ShowPurchases()
{
    if (table_->IsEmpty())
        return;
    ShowPurchasePriceHistory(table_->FieldByName(QStringLiteral("ID"))->AsInteger(), connection(),
                             table_->FieldByName(QStringLiteral("Bezeichnung1"))->AsString());
}

void TFOrderProfit::ShowCommissionInfo()
{
    if (!commissionInfo_.isEmpty())
        SBShowMessage(commissionInfo_);
}

// ---------------------------------------------------------------------------
// Keys and mouse

bool TFOrderProfit::editing() const
{
    // The editor can be open while the record is not in edit state, after Enter for instance, so
    // both are asked.
    return table_->State() != db::DataSetState::Browse || DBGrid->EditorMode();
}

void TFOrderProfit::gridKeyDown(int& key)
{
    // Setting key to 0 marks the key as used up. Escape keeps its value while a cell is edited and
    // is left to the grid then; only outside an edit does it close the window.
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (editing()) {
            postEdit();
            key = 0;
        }
        break;
    case Qt::Key_Escape:
        if (!editing()) {
            SetModalResult(mrCancel);
            key = 0;
        }
        break;
    case Qt::Key_F3:
        if (!ButtonApply->isHidden())
            ApplyChanges();
        key = 0;
        break;
    case Qt::Key_Delete:
        // Only where prices cannot be edited does Delete take a record out of the calculation;
        // with a writable source grid it does nothing.
        if (!editing() && (!grid_ || grid_->ReadOnly()) && !table_->IsEmpty())
            RunGuarded([this] { deleteRecord(); });
        key = 0;
        break;
    default:
        break;
    }
}

void TFOrderProfit::keyPressEvent(QKeyEvent* event)
{
    int key = event->key();
    // Covers these two keys when another control than the grid has the focus, for example a
    // payment field. The event is accepted, so the base class does not handle Escape as well.
    if (key == Qt::Key_F3 || key == Qt::Key_Escape) {
        gridKeyDown(key);
        event->accept();
        return;
    }
    TFTorvelChannel::keyPressEvent(event);
}

bool TFOrderProfit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == DBGrid->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(event);
            // A plain left press arms the drag; with Shift or Ctrl the click belongs to marking
            // rows.
            dragArmed_ = me->button() == Qt::LeftButton && !(me->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
            dragStart_ = me->position().toPoint();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            dragArmed_ = false;
        } else if (event->type() == QEvent::MouseMove && dragArmed_) {
            auto* me = static_cast<QMouseEvent*>(event);
            // Dragging starts after twice the platform's distance, 20 pixels where Qt's default of
            // 10 holds, so a slightly moving click stays a click. It is disarmed before startDrag,
            // so that later moves do not start a second one.
            if ((me->buttons() & Qt::LeftButton) &&
                (me->position().toPoint() - dragStart_).manhattanLength() >= QApplication::startDragDistance() * 2 &&
                !editing()) {
                dragArmed_ = false;
                startDrag();
                return true;
            }
        }
    }
    return TFTorvelChannel::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------

void RegisterOrderProfit()
{
    // Makes the class known by name, so that the window can be created from that name.
    RegisterClass<TFOrderProfit>();
}

bool ShowOrderProfit(TMPattern* pattern, TDataGrid* grid, db::DataSet* articles, bool hidePayment,
                     const QString& caption, const QString& context)
{
    // The channel fields have to be filled before Prepare reads them. An empty caption keeps the
    // default title. The result is false when the calculation failed as well as when no price was
    // written to the grid.
    auto form = std::make_unique<TFOrderProfit>();
    form->TakeOrder(pattern, grid, articles, hidePayment, context);
    if (!caption.isEmpty())
        form->SetChannelText(caption);
    // filled before it is shown: when that fails the message is all the user sees
    if (!form->Prepare())
        return false;
    form->ShowModal();
    return form->PricesWritten();
}

void ShowPurchasePriceHistory(int articleId, db::DbConnection* connection, const QString& text)
{
    if (articleId < 1) {
        SBShowMessage(QStringLiteral("Das ist <b>kein angelegter</b> Artikel."));
        return;
    }
    try {
        // The history window is found by its class name and gets connection, article and text
        // through the channel fields; a failure to open it ends in a message, not in the caller.
        RunChannelForm(QLatin1String(kPurchaseHistoryClass), [&](TFTorvelChannel& form) {
            form.ChannelData = connection;
            form.ChannelNumber = articleId;
            form.ChannelText = text;
        });
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
}
