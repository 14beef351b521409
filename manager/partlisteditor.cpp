// The part-list editor: start-up, totals, articles from the search, keys, clipboard, storing.
#include "manager/partlisteditor.h"
#include "manager/partsfinder.h"

#include <QApplication>
#include <QSet>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <optional>

#include "editcontrols/dcedit.h"
#include "editcontrols/listcombobox.h"
#include "editcontrols/messagebubble.h"
#include "foundation/apperrors.h"
#include "foundation/busycursor.h"
#include "foundation/formsetup.h"
#include "foundation/htmllabel.h"
#include "foundation/messagebox.h"
#include "foundation/orderhelpers.h"
#include "foundation/settings.h"
#include "foundation/strutils.h"
#include "foundation/usermode.h"
#include "manager/orderprofit.h"
#include "partlines/article.h"
#include "partlines/cellnumber.h"
#include "partlines/columnlayout.h"
#include "foundation/currency.h"
#include "partlines/datagrid.h"
#include "partlines/datagridmodel.h"
#include "manager/linecopy.h"
#include "manager/linepaste.h"
#include "partlines/datagridlines.h"
#include "partlines/linetotals.h"
#include "partlines/ownarticle.h"
#include "partlines/partlistbridge.h"
#include "partlines/partlistconverter.h"
#include "partlines/partlistdocument.h"
#include "partlines/partlistengine.h"
#include "partlines/partlisttable.h"
#include "partlines/pattern.h"
#include "foundation/quantityformat.h"
#include "partlines/stepprices.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "platform/numfmt.h"
#include "platform/programdir.h"
#include "tablegrids/rowdrag.h"
#include "uikit/flatbutton.h"
#include "uikit/formlook.h"
#include "uikit/placement.h"
#include "uikit/progress.h"
#include "editcontrols/textbox.h"

namespace {

// Edits the part list of an article record or of an order line, and can also run without a caller.
// The caller fills the channel fields; WMUserInit reads them once, derives the mode bits and loads
// the list text through a converter into the grid. Grid events recompute line amounts and the
// total while the user works. A snapshot taken after loading tells an edited list from an
// untouched one. fokClick writes the list back to the order line, or to the database if the record
// is still as it was loaded.
const QString kPlacement = QStringLiteral("TFPartListController");
const QString kTaxModeKey = QStringLiteral("PartListController.TaxMode.Manual");
const QString kLongEditorKey = QStringLiteral("PartListController.Long.Editor");
const QString kStepInputKey = QStringLiteral("TFPartsFinder.NoStepPriceStockInput.Checked");
const QString kLongOptionKey = QStringLiteral("TFPartsFinder.fclongstrings.Checked");
// Serves twice: as the limit given to the long-text window and as the cut applied to the joined
// text it returns.
constexpr int kLongTextLimit = 20000;

QString LayoutFile() { return ProgramFile(QStringLiteral("PLUGINS/P0908.COL")); }

// The order of the table below matters. SetupColumns reaches the quantity as index 2 and the name
// as index 4, so a row put in before them would give their settings to other columns. Most other
// code finds a column by its field name.
struct TColumnSpec {
    const char* field;
    const char* title;
    int width;
    TColumnFormat format;
    Qt::Alignment align;
    bool readOnly;
};

// The editor's twelve columns; width -1 hides a column.
const TColumnSpec kColumns[] = {
    {"TColumn-1", "", 10, cfString, Qt::AlignLeft, false},
    {"Pos.", "Pos.", 40, cfString, Qt::AlignLeft, false},
    {"Stueck", "Menge", 60, cfNumber, Qt::AlignRight, false},
    {"Einheit", "Einheit", 60, cfcombo, Qt::AlignLeft, false},
    {"Bezeichnung1", "Bezeichnung1", 240, cfdblocate, Qt::AlignLeft, false},
    {"Artikelnummer", "Artikelnummer", 100, cfdblocate, Qt::AlignLeft, false},
    {"Seriennummer", "Seriennummer", 90, cfString, Qt::AlignLeft, false},
    {"Einzelbetrag", "Preis", 80, cfNumber, Qt::AlignRight, false},
    {"SummeBetrag", "Summe", 90, cfNumber, Qt::AlignRight, true},
    {"ID_Artikel", "ID_Artikel", -1, cfString, Qt::AlignLeft, false},
    {"intern", "intern", -1, cfString, Qt::AlignLeft, false},
    {"Steuer", "Steuer", -1, cfString, Qt::AlignLeft, false},
};

TFlatButton* MakeButton(QWidget* parent, const QString& name, const QString& caption, const QString& hint = {})
{
    auto* b = new TFlatButton(parent);
    b->setObjectName(name);
    b->SetCaption(caption);
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

// Empty text gives no lines at all, not one empty line. Pairs are replaced before single returns:
// in the other order one Windows break would become two and put an empty line between the
// neighbours.
QStringList MemoLines(const QString& text)
{
    if (text.isEmpty())
        return {};
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t.split(QLatin1Char('\n'));
}

// Counterpart of MemoLines. A text that has passed through both has uniform breaks, whatever mix
// it came in with.
QString MemoText(const QStringList& lines) { return lines.join(QStringLiteral("\r\n")); }

} // namespace

// ---- Form ---------------------------------------------------------------------------------

TFPartListController::TFPartListController(QWidget* owner)
    : TFTorvelChannel(owner), grid_(std::make_unique<TDataGridModel>()), pattern_(std::make_unique<TMPattern>())
{
    SetName(QStringLiteral("TFPartListController"));
    SetCaption(QStringLiteral("Stückliste"));
    // Comes first, because the steps below set up widgets that are created here.
    BuildForm();
    // FormCreate
    new TKVDragDropHandler(this);   // a drop target for rows, without events of its own
    Discount = TExactAmount();
    ArticleId = 0;
    mode_ = 0;
    DoFormSetup(this, true);
    // No checked option reads as what it means, not as "[]".
    dprintable->OnSetText = [](QObject*, QString& value) {
        if (value.isEmpty())
            value = QStringLiteral("Nicht drucken");
    };
    dprintable->SetItems({QStringLiteral("Drucken"), QStringLiteral("Preise drucken")});
    grid_->UpdateSecondLineSpan();
    resize(820, 520);
    LoadFormPlacement(this, QString(), kPlacement, -1, pmCenter);
    // The filter sits on the application because keys go to child widgets, such as an open cell
    // editor, and not to the form. eventFilter sorts out the keys meant for other windows.
    qApp->installEventFilter(this);
}

// The child widgets are deleted by the base class, after the members of this class are gone. The
// grid view is therefore taken off its model first, and the converter, which works on the same
// model, is dropped while the model still exists.
TFPartListController::~TFPartListController()
{
    if (qApp)
        qApp->removeEventFilter(this);
    if (grid_)
        grid_->EditorDataSet = nullptr;
    if (DG)
        DG->SetGridModel(nullptr);
    converter_.reset();
}

void TFPartListController::BuildForm()
{
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(4, 4, 4, 4);
    main->setSpacing(3);
    HL = new TSBHTM(this);
    HL->setObjectName(QStringLiteral("HL"));
    HL->setMinimumHeight(20);
    main->addWidget(HL);

    ptop1 = new QWidget(this);
    ptop1->setObjectName(QStringLiteral("ptop1"));
    auto* top = new QHBoxLayout(ptop1);
    top->setContentsMargins(0, 0, 0, 0);
    fdel = MakeButton(ptop1, QStringLiteral("fdel"), QStringLiteral("L&ös."));
    fcut = MakeButton(ptop1, QStringLiteral("fcut"), QStringLiteral("[F&6]"));
    fcopy = MakeButton(ptop1, QStringLiteral("fcopy"), QStringLiteral("[F&7]"));
    fcopyall = MakeButton(ptop1, QStringLiteral("fcopyall"), QStringLiteral("[F&8]"));
    fpaste = MakeButton(ptop1, QStringLiteral("fpaste"), QStringLiteral("[F&9]"));
    fsrns = MakeButton(ptop1, QStringLiteral("fsrns"), QStringLiteral("SR&N"), QStringLiteral("Seriennummern wählen"));
    FL2 = MakeButton(ptop1, QStringLiteral("FL2"), QStringLiteral("Te&xt"));
    flong = MakeButton(ptop1, QStringLiteral("flong"), QStringLiteral("Te&xt"),
                       QStringLiteral("Einzel-Langtexte kombinieren"));
    for (TFlatButton* b : {fdel, fcut, fcopy, fcopyall, fpaste, fsrns, FL2, flong}) {
        b->setMinimumSize(44, 22);
        top->addWidget(b);
    }
    dprintable = new TDCListComboBox(ptop1);
    dprintable->setObjectName(QStringLiteral("dprintable"));
    dprintable->setToolTip(QStringLiteral("Ausgabe"));
    dprintable->setMinimumWidth(160);
    top->addWidget(dprintable);
    top->addStretch();
    main->addWidget(ptop1);

    DG = new TDataGrid(this);
    DG->setObjectName(QStringLiteral("DG"));
    SetupColumns();
    DG->SetGridModel(grid_.get());
    main->addWidget(DG, 1);

    auto* bottom = new QHBoxLayout;
    FlatButtonOBProfit = MakeButton(this, QStringLiteral("FlatButtonOBProfit"), QStringLiteral("&Gewinn"));
    fdelcpmplete = MakeButton(this, QStringLiteral("fdelcpmplete"), QStringLiteral("Alles Lösc&hen"));
    fmove = MakeButton(this, QStringLiteral("fmove"), QStringLiteral("&Verschieben"),
                       QStringLiteral("Stückliste in Einzelartikel überführen"));
    for (TFlatButton* b : {FlatButtonOBProfit, fdelcpmplete, fmove}) {
        b->setMinimumSize(80, 24);
        bottom->addWidget(b);
    }
    bottom->addStretch();
    PS_WW = new QLabel(this);
    PS_WW->setObjectName(QStringLiteral("PS_WW"));
    PS_RB_VALUE = new QLabel(this);
    PS_RB_VALUE->setObjectName(QStringLiteral("PS_RB_VALUE"));
    PS_RB_VALUE->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont bold = PS_RB_VALUE->font();
    bold.setBold(true);
    PS_RB_VALUE->setFont(bold);
    bottom->addWidget(PS_WW);
    bottom->addWidget(PS_RB_VALUE);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* panel = new QHBoxLayout(Panel1);
    panel->setContentsMargins(0, 0, 0, 0);
    fbreak = MakeButton(Panel1, QStringLiteral("fbreak"), QStringLiteral("&Schliessen"));
    fok = MakeButton(Panel1, QStringLiteral("fok"), QStringLiteral("&Übernehmen"));
    for (TFlatButton* b : {fbreak, fok}) {
        b->setMinimumSize(90, 24);
        panel->addWidget(b);
    }
    bottom->addWidget(Panel1);
    main->addLayout(bottom);

    fdel->OnClick = [this](QObject*) { fdelClick(); };
    fcut->OnClick = [this](QObject*) { fcutClick(); };
    fcopy->OnClick = [this](QObject*) { fcopyClick(); };
    fcopyall->OnClick = [this](QObject*) { fcopyallClick(); };
    fpaste->OnClick = [this](QObject*) { fpasteClick(); };
    fsrns->OnClick = [this](QObject*) { fsrnsClick(); };
    FL2->OnClick = [this](QObject*) { FL2Click(); };
    flong->OnClick = [this](QObject*) { flongClick(); };
    FlatButtonOBProfit->OnClick = [this](QObject*) { FlatButtonOBProfitClick(); };
    fdelcpmplete->OnClick = [this](QObject*) { fdelcpmpleteClick(); };
    fmove->OnClick = [this](QObject*) { fmoveClick(); };
    fbreak->OnClick = [this](QObject*) { fbreakClick(); };
    fok->OnClick = [this](QObject*) { fokClick(); };

    // Hooked up after SetupColumns, so building the columns runs none of these handlers.
    TDataGridModel& g = *grid_;
    g.OnAfterCellEdit = [this](TStringGridModel*, int, int row, const QString& fieldName, bool) {
        DGAfterCellEdit(fieldName, row);
    };
    g.OnAfterCellWrite = [this](TStringGridModel*, int col, int row, const QString& fieldName) {
        DGAfterCellWrite(col, fieldName, row);
    };
    // The text arrives by reference, before it is stored, so the handler can replace what the cell
    // will hold.
    g.OnBeforeSetcell = [this](TDataGridModel*, int col, int, QString& value, const QString&) {
        DGBeforeSetcell(col, value);
    };
    // prices show formatted on every line, also on lines without a price of their own
    g.OnForceFormatThisCell = [this](int col, int, bool& force) {
        const QString name = grid_->ColumnFieldName(col);
        force = name == u"Einzelbetrag" || name == u"SummeBetrag";
    };
    g.OnExternalDBGridEditor = [this](const QString& text, const QString& fieldName, int col, int row,
                                      QPoint point, auto, db::DataSet*) {
        DGExternalDBGridEditor(text, fieldName, col, row, point);
    };
}

void TFPartListController::SetupColumns()
{
    TDataGridModel& g = *grid_;
    g.Columns().Clear();
    for (const TColumnSpec& s : kColumns) {
        TColumn* c = g.Columns().Add();
        c->SetFieldName(QString::fromLatin1(s.field));
        c->SetFormat(s.format);
        c->SetAlignment(s.align);
        c->SetReadOnly(s.readOnly);
        c->Title().SetCaption(QString::fromUtf8(s.title));
        // A negative width in the table marks a column that carries data for the program, such as
        // the article id or the tax rate.
        c->Intern = s.width < 0;
    }
    TColumn* qty = g.Columns()[2];
    qty->DisplayMask = QStringLiteral("0.###");
    qty->NumericKind = deFloat;
    QFont f = g.Columns()[4]->Font();
    f.setBold(true);
    g.Columns()[4]->SetFont(f);
    g.SetDefaultRowHeight(20);
    // Row 0 is the title row and lines start at 1. A list without lines thus still has one empty
    // row, which is why other methods here take a row count of 2 as the smallest.
    g.SetRowCount(2);
    for (int i = 0; i < int(std::size(kColumns)); ++i)
        g.Columns()[i]->SetWidth(kColumns[i].width);
    g.DataGridOptions = dgoAppendRow | dgoInsertRow | dgoDeleteRow;
    // The second line under a row holds the article's long text. It is read and written as column
    // -2.
    g.SetSecondLine(true);
    g.SetMaxSecondHeight(80);
    // Tab moves from cell to cell and line to line, as Enter does; past the last cell it leaves the grid
    g.SetOptions(g.Options() | goEditing | goColSizing | goTabs);
}

// Qt hides a widget when its parent changes, so show() has to follow. A panel that already has a
// layout keeps it, and the editor is added to that one.
void TFPartListController::EmbedInto(QWidget* panel)
{
    SetBorderStyle(bsNone);
    setParent(panel, Qt::Widget);
    if (!panel->layout()) {
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    panel->layout()->addWidget(this);
    show();
}

// Line amounts, the total and the rounding of a typed price take their mode from here, so they
// agree with one another: 0 for the second currency, 1 for the main one.
int TFPartListController::RoundMode() const { return pattern_->SecondCurrency ? 0 : 1; }

// Null when no order grid was handed over, as for an article's own list, so callers test it before
// use.
TDataGridModel* TFPartListController::OrderModel() const { return orderGrid_ ? orderGrid_->GridModel() : nullptr; }

// Relies on the item order given in the constructor: item 0 is printing the list, item 1 printing
// the prices. SetPrintOptions is the reverse and needs the same order.
quint8 TFPartListController::PrintOptions() const
{
    return quint8((dprintable->GetChecked(0) ? kPrintPartList : 0) | (dprintable->GetChecked(1) ? kPrintPrices : 0));
}

void TFPartListController::SetPrintOptions(quint8 flags)
{
    dprintable->SetChecked(0, flags & kPrintPartList);
    dprintable->SetChecked(1, flags & kPrintPrices);
}

void TFPartListController::SetChannelText(const QString& text) { SetHeader(text); }

// Has to run before the window is shown, since start-up reads these fields once. The article and
// the reloaded flag are passed on as pointers and are used again when storing, so the caller keeps
// both alive until the window has closed.
void TFPartListController::TakeArticlePartList(const TArticlePartListEdit& edit)
{
    ChannelText = QStringLiteral("parts");
    ChannelData = edit.Connection;
    ChannelData2 = edit.Article;
    ChannelGrid = nullptr;
    ChannelNumber = edit.ArticleId;
    ChannelListText = edit.ListText;
    SetChannelText(edit.Caption);
    reloaded_ = edit.Reloaded;
}

// The caption is inserted into markup, so it is escaped; a name containing a less-than sign would
// otherwise be read as a tag.
void TFPartListController::SetHeader(const QString& text)
{
    HL->SetHTMLText({QStringLiteral("Stückliste für Artikel:<b> ") + HtmlEscape(text)});
}

// Start-up is posted rather than called, so it runs once the show event has been dealt with. The
// flag keeps a window that is shown again from loading its list a second time over the user's
// edits.
void TFPartListController::FormShow()
{
    if (initPosted_)
        return;
    initPosted_ = true;
    QMetaObject::invokeMethod(this, [this] { WMUserInit(); }, Qt::QueuedConnection);
}

// ---- Start-up -----------------------------------------------------------------------------

void TFPartListController::WMUserInit()
{
    if (started_)
        return;
    // Set before the work begins. A second call returns at once, and eventFilter takes the flag as
    // the sign that the window may handle keys.
    started_ = true;
    ShowBusyCursor();
    setUpdatesEnabled(false);
    TSettings& settings = GetTorvelSettings();
    TPartClass* article = nullptr;
    TMPattern* callerPattern = nullptr;
    // Declared outside the try block so that the scope lasts until start-up ends, reading the list
    // included.
    std::optional<db::DbConnection::SchemaScope> schemas;
    try {
        // 2. mode by context
        if (ChannelText == QLatin1String("parts")) {
            mode_ = pmParts | pmEditable;
            article = ChannelPointer<TPartClass>(ChannelData2);
            if (!article)
                throw std::runtime_error("Kein Artikel übergeben.");
            pattern_->SecondCurrency = article->InSecondCurrency;
            pattern_->NetPrices = article->NetPrices;
            pattern_->TaxRate1 = settings.TaxRate2;
            pattern_->TaxRate2 = settings.TaxRate1;
            ListTaxRate = article->MWST;
        } else if (ChannelText == QLatin1String("order")) {
            orderGrid_ = ChannelGrid;
            callerPattern = ChannelPointer<TMPattern>(ChannelData2);
            TDataGridModel* om = OrderModel();
            // Row 0 holds the titles, so a usable order line lies between 1 and the row count less
            // one.
            if (!om || !callerPattern || OrderRow() < 1 || OrderRow() >= om->RowCount())
                throw std::runtime_error("Keine Auftragszeile übergeben.");
            // A read-only order grid gives the order mode without the editable bit. The list can
            // then be looked at, and fbreakClick may still write changed print options.
            mode_ = om->ReadOnly() ? pmOrder : pmOrder | pmEditable;
            // Copied value by value, so the editor works with a pattern of its own and leaves the
            // caller's as it is.
            pattern_->SecondCurrency = callerPattern->SecondCurrency;
            pattern_->NetPrices = callerPattern->NetPrices;
            pattern_->TaxRate1 = callerPattern->TaxRate1;
            pattern_->TaxRate2 = callerPattern->TaxRate2;
            ListTaxRate = SafeStrToFloat(om->FieldCell(QStringLiteral("Steuer"), OrderRow()));
        } else if (ChannelText.isEmpty()) {
            mode_ = pmStandAlone;
            pattern_->SecondCurrency = false;
            pattern_->NetPrices = true;
            pattern_->TaxRate1 = settings.TaxRate2;
            pattern_->TaxRate2 = settings.TaxRate1;
            ListTaxRate = 0;
        } else {
            // An unknown request. With no mode bit set, the list step below posts the closing of
            // the window.
            mode_ = 0;
        }
        // 3. flags, connection, article table
        NoNew = ChannelFlagText == QLatin1String("1");
        connection_ = ChannelPointer<db::DbConnection>(ChannelData);
        if (connection_)
            schemas.emplace(*connection_);   // each table's definition read once
        // The window opens without a connection too. The article table is then null, and storing
        // an article's list or choosing serial numbers returns early.
        if (connection_) {
            partsDataSet_ = std::make_unique<db::SqlTable>(connection_, QStringLiteral("ArtikelMain"), QStringLiteral("ID"));
            partsDataSet_->Open();
            store_.SetArticles(partsDataSet_.get());
        }
        pattern_->DocumentKind = 0;
        // 4. what the mode allows
        const bool editable = mode_ & pmEditable;
        FL2->setEnabled(orderGrid_ != nullptr);
        // Key handling asks these buttons whether they are enabled before it runs a command, so
        // switching them off here blocks the function keys as well.
        for (TFlatButton* b : {fsrns, fok, fcut, fpaste, fdel, flong})
            b->setEnabled(editable);
        grid_->SetReadOnly(!editable);
        // Deleting the stored list belongs to an article, and moving the lines out belongs to an
        // editable order line, so each button shows according to the mode.
        fdelcpmplete->setVisible(!(mode_ & pmOrder));
        fmove->setVisible((mode_ & pmOrder) && editable);
        flong->setVisible(!(mode_ & pmStandAlone));
        // 5. total mask
        totalMask_ = QStringLiteral(",") + GetAmountFormat() +
                     (pattern_->SecondCurrency ? settings.AlterCurrency.GetSuffix() : GetMainCurrencyText());
        // 6. columns
        grid_->BeginUpdate();
        try {
            // A window without a caller, or with an unknown request, keeps the columns from
            // SetupColumns and does not read the stored layout.
            if (!(mode_ & pmStandAlone) && mode_ != 0) {
                QFile file(LayoutFile());
                if (file.exists() && file.open(QIODevice::ReadOnly)) {
                    try {
                        LoadColumnsFromStream(*grid_, file.readAll());
                    } catch (const std::exception&) {
                        // a damaged layout file: the default columns stay, and closing writes a sound one
                    }
                }
                // Set even when there was no file or it could not be read. SaveLayout goes by this
                // flag, so closing then writes a new layout.
                layoutLoaded_ = true;
            }
            FitColumnWidths();
            DG->SetUserLayout(true);
            // Columns are looked up by name after the layout has been read, and the settings made
            // from here on hold whatever the layout brought along.
            if (TColumn* unit = DG->Column(grid_->IndexOfFieldName(u"Einheit"))) {
                unit->PickList() = settings.Units;
                // any unit may be typed; the list offers the usual ones
                unit->LimitToList = false;
            }
            if (TColumn* name = DG->Column(grid_->IndexOfFieldName(u"Bezeichnung1"))) {
                QFont f = name->Font();
                f.setBold(true);
                name->SetFont(f);
            }
            if (TColumn* serial = DG->Column(grid_->IndexOfFieldName(u"Seriennummer"))) {
                serial->NumericKind = deInteger;
            }
            if (TColumn* qty = DG->Column(grid_->IndexOfFieldName(u"Stueck"))) {
                const QString mask = GetQuantityDisplayMask();
                if (qty->DisplayMask != mask)
                    qty->DisplayMask = mask;
            }
        } catch (...) {
            // The bracket has to be closed on a failure too. DGAfterCellEdit and DGAfterCellWrite
            // do nothing while the grid is updating, so a bracket left open would stop the totals
            // for good.
            grid_->EndUpdate();
            throw;
        }
        grid_->EndUpdate();
        // 7. the list
        if (mode_ & pmOrder) {
            TDataGridModel* om = OrderModel();
            const int row = OrderRow();
            grid_->BeginUpdate();
            // The order line's own long text is kept apart from those of the parts. flongClick can
            // add to it, and fokClick writes it back.
            MainMemo = MemoLines(om->Cells(-2, row));
            Discount = TExactAmount::Parse(om->FieldCell(QStringLiteral("Rabatt"), row));
            // The list is loaded against the price after discount: with a price of 100 and a
            // discount of 10 that is 90. fokClick goes the opposite way before it writes the price
            // to the order line.
            const TExactAmount setPrice =
                SubtractPercent(RoundMode(), TExactAmount::Parse(om->FieldCell(QStringLiteral("Einzelbetrag"), row)),
                                Discount);
            grid_->EndUpdate();
            LoadText(om->FieldCell(QStringLiteral("intern"), row), ListTaxRate, setPrice);
            RecalculateEditorTotals();
        } else if (mode_ & pmParts) {
            MainMemo = article->Memo;
            ArticleId = article->ID;
            // Arms the checks that keep an article out of its own list. They ask for an id above
            // 0.
            OwnArticleId = article->ID;
            // what is stored now; a save goes in only while it is still so
            if (partsDataSet_) {
                // This record is the baseline for a later save or delete. If the database already
                // holds another text than the one the caller passed, the baseline takes the
                // caller's text, so that the save meets a difference instead of overwriting a
                // newer list unnoticed.
                loaded_ = store_.Read(article->ID);
                if (PartListTextFromBytes(loaded_.data) != ChannelListText)
                    loaded_.data = PartListTextToBytes(ChannelListText);   // changed since the caller read it
            }
            LoadText(ChannelListText, article->MWST,
                     StoredToDisplayAmount(pattern_->SecondCurrency, pattern_->NetPrices, article->MWST,
                                           StoredAmount(article->VKEU)));
            RecalculateEditorTotals();
        } else if (mode_ & pmStandAlone) {
            converter_ = std::make_unique<TVisualDataTableClass>(grid_.get());
            RecalculateEditorTotals();
        } else {
            // Posted, so that the rest of start-up still runs and the cursor and painting are
            // restored before the window closes.
            QMetaObject::invokeMethod(this, [this] { SetModalResult(mrCancel); close(); }, Qt::QueuedConnection);
        }
    } catch (const std::exception& e) {
        if (mode_ & (pmParts | pmOrder))
            SBShowMessage(SBErrorPrefix() + HtmlEscape(ExceptionText(e)));
        // A failure before LoadText leaves no converter behind. One without text is put in its
        // place.
        if (!converter_)
            converter_ = std::make_unique<TVisualDataTableClass>(grid_.get());
        // A failed start closes a window that has a caller; one running by itself stays open.
        if (!(mode_ & pmStandAlone))
            QMetaObject::invokeMethod(this, [this] { SetModalResult(mrCancel); }, Qt::QueuedConnection);
    } catch (...) {
        HandleUnknownException();
        if (!converter_)
            converter_ = std::make_unique<TVisualDataTableClass>(grid_.get());
    }
    // Taken after the totals, since the snapshot includes calculated cells. Prices that loading
    // itself has scaled are therefore no change by the user.
    loadedSnapshot_ = EditSnapshot();
    // 9. always
    setUpdatesEnabled(true);
    update();
    ResetScreenCursor();
    // Embedded in a panel the editor is no window of its own and has nothing to bring forward.
    if (isWindow())
        BringFormToFront(this);
    DoChannelCallback(QString(), 0, 0);
    DG->setFocus(Qt::OtherFocusReason);
}

// Starts from a fresh converter, so a reload after a conflict carries nothing over from the list
// before. The price given is already in the list's currency and tax mode, matching the other
// arguments.
void TFPartListController::LoadText(const QString& text, double vatRate, const TExactAmount& displayPrice)
{
    converter_ = std::make_unique<TVisualDataTableClass>(grid_.get());
    converter_->SetText(text, pattern_->SecondCurrency, pattern_->NetPrices, vatRate, displayPrice);
    if (converter_->Oversized()) {
        // An oversized list can be looked at but not stored. The flag stops fokClick, the question
        // on leaving and the saving of the layout; the read-only grid and the disabled buttons
        // stop the edits.
        oversized_ = true;
        SBShowMessage(PartListSizeMessage(converter_->StoredText().size()));
        grid_->SetReadOnly(true);
        fok->setEnabled(false);
        for (TFlatButton* b : {fcut, fpaste, fdel, flong, fsrns, fdelcpmplete, fmove})
            b->setEnabled(false);
    }
    // lines not in the format are named before the list can be saved over
    const QList<int> damaged = DamagedPartListTextLines(text);
    if (!damaged.isEmpty())
        SBShowMessage(DamagedPartListMessage(damaged, QString()));
}

// ---- Totals -------------------------------------------------------------------------------

void TFPartListController::RecalculateEditorTotals()
{
    PS_WW->setText(pattern_->NetPrices ? QStringLiteral("Summe/Netto:") : QStringLiteral("Summe/Brutto:"));
    // Line amounts come first, because the total below is taken from them.
    for (int row = 1; row < grid_->RowCount(); ++row)
        DGAfterCellEdit(QStringLiteral("Einzelbetrag"), row);
    // Row -1 stands for no particular line. The handler then marks no article line and works out
    // just the total.
    DGAfterCellWrite(grid_->IndexOfFieldName(u"Einzelbetrag"), QStringLiteral("Einzelbetrag"), -1);
    FitColumnWidths();
    const int name = grid_->IndexOfFieldName(u"Bezeichnung1");
    if (name >= 0)
        grid_->SetCol(name);
    if (converter_)
        SetPrintOptions(converter_->Flags());
}

// Joins the print options and the cells into one text to compare. Control characters stand between
// cells and between lines, so the neighbours 1 and 23 do not look like 12 and 3. Row numbers are
// not included, which together with the skipping of empty lines means that adding an empty line
// changes nothing.
QString TFPartListController::EditSnapshot() const
{
    QString s = QString::number(PrintOptions()) + QChar(29);
    const TDataGridModel& m = *grid_;
    for (int row = 1; row < m.RowCount(); ++row) {
        // an empty line is never stored (RemoveEmptyLines), so it is no change either
        if (IsEmptyPartListRow(m, row))
            continue;
        // -2: the second line, which its own editor changes
        for (int col = -2; col < m.ColCount(); ++col)
            if (col != -1)
                s += m.Cells(col, row) + QChar(31);
        s += QChar(30);
    }
    return s;
}

// The smallest possible value stands for nothing shown. The next total then differs from it and is
// written to the label, even when it equals the one shown before.
void TFPartListController::ClearShownTotal()
{
    shownTotal_ = TCurrency::FromUnits(std::numeric_limits<std::int64_t>::min());
    PS_RB_VALUE->clear();
}

// Silent while the grid is updating. Code that changes cells inside an update bracket has to call
// this itself once the bracket is closed, as InsertArticleIntoRow does.
void TFPartListController::DGAfterCellEdit(const QString& fieldName, int row)
{
    if (grid_->Updating() || row < 1)
        return;
    CalcLineAmount(*grid_, fieldName, row, RoundMode());
}

// Runs after a cell is written and brings the total up to date. Callers that need just the total
// pass row -1 together with the price column. Like DGAfterCellEdit it does nothing inside an
// update bracket.
void TFPartListController::DGAfterCellWrite(int col, const QString& fieldName, int row)
{
    if (grid_->Updating())
        return;
    if (row > 0)
        grid_->MarkArticleLine(fieldName, row);
    const TTotalsResult totals = CalcTotals(*grid_, col, row, fieldName, RoundMode(), pattern_->NetPrices,
                                            pattern_->TaxRate1, pattern_->TaxRate2);
    // Without a new result the total shown stays as it was.
    if (!totals.computed)
        return;
    listTotal_ = totals.net;
    // The label is set when the amount has changed, and left alone otherwise, since this handler
    // runs after many single writes.
    if (listTotal_ != shownTotal_) {
        shownTotal_ = listTotal_;
        PS_RB_VALUE->setText(QStringLiteral("  ") + listTotal_.Format(totalMask_) + QStringLiteral("  "));
    }
}

// Rounds a price before it reaches the cell, so the line amount is calculated from the same figure
// that the user sees stored.
void TFPartListController::DGBeforeSetcell(int col, QString& text)
{
    if (grid_->ColumnFieldName(col) == QLatin1String("Einzelbetrag"))
        RoundPriceText(text, true, RoundMode());
}

// ---- Articles from the search -------------------------------------------------------------

void TFPartListController::InsertArticleIntoRow(int, int row, bool noPrice, bool withMemo, db::DataSet* articles)
{
    try {
        // A row that is gone by now, or the title row, is passed over without a message.
        if (!articles || row < 1 || row >= grid_->RowCount())
            return;
        const auto text = [&](const char* name) { return articles->FieldByName(QString::fromLatin1(name))->AsString(); };
        const int id = articles->FieldByName(QStringLiteral("ID"))->AsInteger();
        TPartListResult own;
        // Besides refusing, the call reads the article's own part list into the local, and the
        // question below is based on that same read.
        if (RefusesArticle(articles, &own))
            return;
        if (!own.Text.isEmpty() &&
            !SBAskYesNo(QStringLiteral("<b>Warnung: </b>Artikel [") + HtmlEscape(text("BZK")) +
                            QStringLiteral("] enthält Stückliste, trotzdem einfügen?"),
                        QStringLiteral("Die enthaltene Stückliste wird nicht berücksichtigt."))) {
            // When the user declines, the empty line meant for the article is taken away again. A
            // row count above 2 means that another line remains; the last one has to stay.
            if (IsEmptyPartListRow(*grid_, row) && grid_->RowCount() > 2)
                grid_->DeleteLine(row, true);
            return;
        }
        // The bracket keeps the events of the single writes from calculating with a half-filled
        // line. The line amount and the total are worked out once it is closed.
        grid_->BeginUpdate();
        grid_->SetFieldCell(QStringLiteral("Bezeichnung1"), row, text("BZK"));
        grid_->SetFieldCell(QStringLiteral("Artikelnummer"), row, text("ARTN"));
        grid_->SetFieldCell(QStringLiteral("Einheit"), row, text("EINH"));
        // The row may have held another article before, and that article's serial number does not
        // belong to the new one.
        grid_->SetFieldCell(QStringLiteral("Seriennummer"), row, QString());
        grid_->SetCells(-2, row, withMemo ? text("MEM") : QString());
        // Stays empty when no price is wanted, which also clears a price left in the row.
        QString price;
        if (!noPrice) {
            // the stored price as its four decimals, then exactly into the list's currency and tax
            TExactAmount value = StoredAmount(articles->FieldByName(QStringLiteral("VKEU"))->AsFloat());
            if (pattern_->SecondCurrency)
                value = MultiplyByCurrencyFactor(value);
            // In a gross list the article's own tax is added to the stored price: 100 with a rate
            // of 19 becomes 119. The currency conversion has been done by then, so the tax is
            // taken on the converted amount.
            if (!pattern_->NetPrices)
                value = AddPercent(RoundMode(), value,
                                   TExactAmount::FromDouble(articles->FieldByName(QStringLiteral("MWST"))->AsFloat()));
            // the number alone: the display mask's currency text would make the cell unreadable
            price = value.Format(QStringLiteral("0.00##"));
        }
        grid_->SetFieldCell(QStringLiteral("Einzelbetrag"), row, price);
        // Placed before the line amount is calculated, so a new line counts with a quantity of 1
        // rather than 0.
        EnsureLineQuantity(*grid_, row);
        grid_->EndUpdate();
        DGAfterCellEdit(QStringLiteral("Einzelbetrag"), row);
        // outside the bracket: this write's after-write event marks the article line
        grid_->SetFieldCell(QStringLiteral("ID_Artikel"), row, QString::number(id));
        // A position already in the line is kept, so putting another article into an existing line
        // does not renumber it.
        if (grid_->FieldCell(QStringLiteral("Pos."), row).trimmed().isEmpty())
            NumberNewLines(row, row);
        // the total takes the new line's amount
        DGAfterCellWrite(grid_->IndexOfFieldName(u"Einzelbetrag"), QStringLiteral("Einzelbetrag"), -1);
        DG->HideEditor();
        const int name = grid_->IndexOfFieldName(u"Bezeichnung1");
        if (name >= 0)
            grid_->SetCol(name);
        // The search window's adapter copies this after an insert to know the line it last filled.
        InsertRow = row;
    } catch (const std::exception& e) {
        ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Der Artikel konnte nicht eingefügt werden.<BR>"));
    }
}

// True means refused, with the message already shown. Two cases are caught: the article is the one
// whose list is being edited, or its stored list names that one. While the list of article 7 is
// edited, article 9 is refused if the list of 9 contains 7. Without an own article id, as for an
// order line, both checks let the article pass.
bool TFPartListController::RefusesArticle(db::DataSet* articles, TPartListResult* list)
{
    const int id = articles->FieldByName(QStringLiteral("ID"))->AsInteger();
    const QString name = HtmlEscape(articles->FieldByName(QStringLiteral("BZK"))->AsString());
    if (OwnArticleId > 0 && id == OwnArticleId) {
        SBShowMessage(OwnArticleInsertText(name));
        return true;
    }
    TPartListResult stored;
    GetArticlePartListText(articles, id, false, stored);
    // a cycle of two: deeper ones are left to the save of each list
    if (OwnArticleId > 0 && PartListTextNamesArticle(stored.Text, OwnArticleId)) {
        SBShowMessage(OwnArticleCycleText(name));
        return true;
    }
    // Filled just for an accepted article, so a caller that gets true must not read the list.
    if (list)
        *list = std::move(stored);
    return false;
}

void TFPartListController::DGExternalDBGridEditor(const QString& text, const QString& fieldName, int col, int row,
                                                  QPoint screenPoint)
{
    TFinderRequest request;
    request.SecondCurrency = pattern_->SecondCurrency;
    request.Net = pattern_->NetPrices;
    request.Column = col;
    request.Row = row;
    request.ScreenPoint = screenPoint;
    request.FieldName = fieldName;
    request.CellText = text;
    // Set before the adapter is built, because its constructor copies the value as the last row.
    InsertRow = row;
    {
        // The adapter lives for this one search. It calls back into the editor through a plain
        // pointer, so it must not outlast it.
        TPartsFinderPartListEditorInterface adapter(this);
        adapter.ShowFinder(request);
    }
    // the search window is gone: this window takes the keys again
    DG->activateWindow();
    DG->setFocus(Qt::OtherFocusReason);
    ResetArticleTable();
}

// The article table is shared with the search, which may leave a filter or another sort index on
// it. Later work here looks articles up by id, so the table is put back to unfiltered and indexed
// by ID. A table that is missing or closed needs nothing.
void TFPartListController::ResetArticleTable()
{
    if (!partsDataSet_ || !partsDataSet_->Active())
        return;
    try {
        if (partsDataSet_->Filtered())
            partsDataSet_->SetFiltered(false);
        if (partsDataSet_->IndexName() != QLatin1String("ID"))
            partsDataSet_->SetIndexName(QStringLiteral("ID"));
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
}

// Hands the search window what it needs from the editor: target grid, pattern, connection and
// article table. The callbacks lead back into the editor's own methods, so an article chosen in
// the search goes through the same refusal check and the same insert as one found with F3.
TPartsFinderPartListEditorInterface::TPartsFinderPartListEditorInterface(TFPartListController* editor)
    : editor_(editor)
{
    TargetGrid = editor->DG;
    Pattern = editor->Pattern();
    OnInsertArticle = [editor](int col, int row, bool noPrice, int, int, bool withLongText, db::DataSet* articles) {
        editor->InsertArticleIntoRow(col, row, noPrice, withLongText, articles);
    };
    OnRefuseArticle = [editor](db::DataSet* articles) { return editor->RefusesArticle(articles); };
    ArticleTable = editor->PartsDataSet();
    LastRow = editor->InsertRow;
    Connection = editor->Connection();
    NoNewArticles = editor->NoNew;
    OnGridEdited = [editor](const QString& fieldName, int row) { editor->DGAfterCellEdit(fieldName, row); };
}

void TPartsFinderPartListEditorInterface::InsertArticle(int column, int row, bool noPrice, int v1, int v2,
                                                        bool withLongText, db::DataSet* articles)
{
    // The base call comes first, since the editor's InsertRow changes in the course of the insert
    // and is read right after it.
    TPartsFinderCustomInterface::InsertArticle(column, row, noPrice, v1, v2, withLongText, articles);
    LastRow = editor_->InsertRow;
}

// ---- Keys ---------------------------------------------------------------------------------

bool TFPartListController::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees the events of the whole application, so anything but a key press on a widget
    // is let through at once.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    // Keys for other windows pass untouched; this window and the widgets inside it are handled.
    if (w != this && !isAncestorOf(w))
        return false;
    if (!isVisible() || !started_)
        return false;
    auto* ke = static_cast<QKeyEvent*>(event);
    // A held Esc counts once. Otherwise one long press could first restore the cell and then go on
    // to close the window.
    if (ke->isAutoRepeat() && ke->key() == Qt::Key_Escape)
        return false;
    // Esc in a changed cell gives it its value back; the next Esc is the window's.
    if (ke->key() == Qt::Key_Escape && DG->EscapeInEditor(w))
        return true;
    int key = ke->key();
    const int before = key;
    // The keypad flag is removed so that later comparisons with an exact modifier, such as
    // Shift+Delete, also fit the keypad's keys.
    const Qt::KeyboardModifiers mods = ke->modifiers() & ~Qt::KeypadModifier;
    // Ctrl+F2 in a cell editor: the long-text window
    if (key == Qt::Key_F2 && (mods & Qt::ControlModifier) && DG->EditorMode() && DG->isAncestorOf(w)) {
        // The window is opened through the event queue, as it closes the very cell editor that is
        // receiving this key. The flag keeps further presses from queueing a second window.
        if (!longTextPosted_) {
            longTextPosted_ = true;
            QMetaObject::invokeMethod(this, [this] { WMEditLongText(); }, Qt::QueuedConnection);
        }
        return true;
    }
    // Ctrl+V on the grid with no cell open pastes nothing: said, with the keys that do paste
    if (ke->matches(QKeySequence::Paste) && (w == DG || DG->isAncestorOf(w)) && !DG->EditorMode() &&
        !grid_->ReadOnly()) {
        SBShowMessage(ClipboardHasDataGridLines()
                          ? QStringLiteral("<b>Strg+V fügt in der Liste keine Zeilen ein;</b> die Zeilen in der "
                                           "Zwischenablage fügen Sie mit [F9] ein.")
                          : QStringLiteral("<b>Die Zwischenablage enthält keine Stücklistenzeilen;</b> es wurde "
                                           "nichts eingefügt.<br>Text fügen Sie in eine Zelle ein: die Zelle "
                                           "anklicken, dann Strg+V. Zeilen einer Stückliste kopieren Sie mit [F7] "
                                           "und fügen sie mit [F9] ein."));
        return true;
    }
    // KeyGoesToGrid needs the widget that received the key. It is known just for the length of
    // this call and is cleared straight afterwards.
    keyTarget_ = w;
    FormKeyDown(key, mods);
    keyTarget_ = nullptr;
    // FormKeyDown reports a key as handled by setting it to 0. F6, for example, comes back as 0
    // and is stopped here, while a key left unchanged goes on to its widget. Esc in a window
    // without a caller is let through in either case.
    return key == 0 && before != 0 && (before != Qt::Key_Escape || !(mode_ & pmStandAlone));
}

// The window's own keys. A key set to 0 is used up and does not reach the widget, and that holds
// for most commands even when their button is disabled.
void TFPartListController::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    IgnoreKeyWhenDroppedDown(key, false);
    if (FilterGridEscapeKey(key))
        key = 0;
    switch (key) {
    case Qt::Key_Escape:
        // Left unchanged, so that the key reaches the open drop-down list, or whatever surrounds a
        // window that runs by itself.
        if ((mode_ & pmStandAlone) || dprintable->IsDroppedDown())
            return;
        key = 0;
        // If the user chooses to save, fokClick sets its own result and LeaveUnsaved answers
        // false, so the cancel result does not replace it.
        if (LeaveUnsaved())
            SetModalResult(mrCancel);
        break;
    case Qt::Key_Delete:
        // Shift has to be the sole modifier. Delete alone stays with the cell, where it removes
        // text.
        if (shift == Qt::ShiftModifier) {
            key = 0;
            if (fdel->isEnabled())
                fdelClick();
        }
        break;
    case Qt::Key_F6:
        key = 0;
        if (fcut->isEnabled())
            fcutClick();
        break;
    case Qt::Key_F7:
        key = 0;
        if (fcopy->isEnabled())
            fcopyClick();
        break;
    case Qt::Key_F8:
        // With the focus on the grid itself F8 is left to the grid; from elsewhere in the window,
        // a cell editor included, it copies the whole list.
        if (QApplication::focusWidget() != DG) {
            key = 0;
            if (fcopyall->isEnabled())
                fcopyallClick();
        }
        break;
    case Qt::Key_F9:
        key = 0;
        if (fpaste->isEnabled())
            fpasteClick();
        break;
    case Qt::Key_F3:
        // the direct insert by the cell's text; without a hit the search window opens
        if (shift == Qt::NoModifier && grid_->ReadOnly() == false && KeyGoesToGrid()) {
            key = 0;
            if (RefuseF3Here())
                break;
            // The open cell is closed before the lookup, because the insert writes into this same
            // row.
            if (DG->EditorMode())
                DG->HideEditor();
            {
                // The lookup runs within the constructor of the local object, as nothing is called
                // on it afterwards. The callback applies the same refusal as the search window
                // does.
                TDirectPartsFinder::TCallbacks callbacks;
                callbacks.Refuse = [this](db::DataSet* articles) { return RefusesArticle(articles); };
                TDirectPartsFinder direct(pattern_.get(), 0,
                                          [this](int col, int row, bool noPrice, int, int, bool withLongText,
                                                 db::DataSet* articles) {
                                              InsertArticleIntoRow(col, row, noPrice, withLongText, articles);
                                          },
                                          partsDataSet_.get(), DG, callbacks);
            }
            // The lookup uses the same shared table as the search, so that table is put back here
            // as well.
            ResetArticleTable();
        }
        break;
    default:
        break;
    }
}

// False lets the lookup go on. It does so when the cursor is in a column that can be searched by
// and the cell has text; otherwise a bubble at the cell names the columns that work, and true
// stops the key.
bool TFPartListController::RefuseF3Here()
{
    const int row = grid_->Row();
    const int col = grid_->Col();
    if (row < 1 || row >= grid_->RowCount())
        return false;   // the direct insert does nothing there, as the grid has no line
    // Text typed below the line is long text. The column it is in says nothing about a search
    // then, so this case is kept apart.
    const bool secondLine = DG->EditorMode() && DG->EditorOnSecondLine();
    if (!secondLine && !DirectLookupField(grid_->ColumnFieldName(col)).isEmpty()
        && !grid_->Cells(col, row).trimmed().isEmpty())
        return false;
    // the open cell (and a text typed below the line) stays as it is
    ShowMessageBubble(QStringLiteral("F3 sucht den Artikel zum Text in Bezeichnung1, Artikelnummer oder "
                                     "Bestellnummer der Zeile."),
                      DG->viewport(), DG->CellRect(col, row));
    return true;
}

bool TFPartListController::KeyGoesToGrid() const
{
    // the key's receiver: a window that is not active (after a modal window) still gets keys
    QWidget* target = keyTarget_ ? keyTarget_.data() : QApplication::focusWidget();
    // A cell editor is a child of the grid, so keys typed there count as the grid's too.
    return target && (target == DG || DG->isAncestorOf(target));
}

// Runs from the event queue. The flag is cleared first so that the next key press can post again,
// and the cell and the row are checked anew, because either may have gone in the meantime.
void TFPartListController::WMEditLongText()
{
    longTextPosted_ = false;
    if (!DG->EditorMode())
        return;
    const int row = grid_->Row();
    if (row < 1 || row >= grid_->RowCount())
        return;
    // Closed before the text is read, since the open editor may be working on this very second
    // line.
    DG->HideEditor();
    QStringList lines = MemoLines(grid_->Cells(-2, row));
    const bool readOnly = grid_->ReadOnly();
    const int answer = ShowFullMemo(0, 0, readOnly, lines, QStringLiteral("Artikelbeschreibung bearbeiten"),
                                    kLongTextLimit, nullptr, 0, kLongEditorKey, false);
    // The row is checked again, because the grid may have become shorter while the long-text
    // window was open.
    if (answer == 1 && !readOnly && row < grid_->RowCount()) {
        // A break counts as two characters once the lines are joined, so the limit is applied
        // again to the joined text.
        grid_->SetCells(-2, row, MemoText(lines).left(kLongTextLimit));
        DG->InvalidateRow(row);
    }
    DG->setFocus(Qt::OtherFocusReason);
}

// ---- Clipboard ----------------------------------------------------------------------------

void TFPartListController::WithListRate(const std::function<void()>& copy)
{
    // Copied lines should carry the tax rate of this list. The rate is put into the tax column for
    // the length of the copy, and the former values come back afterwards. Without such a column
    // the copy runs as it is.
    const int col = grid_->IndexOfFieldName(u"Steuer");
    if (col < 0) {
        copy();
        return;
    }
    QStringList old;
    // The bracket keeps the temporary rates from setting off calculations, and it stays open until
    // the old values are back.
    grid_->BeginUpdate();
    for (int row = 1; row < grid_->RowCount(); ++row) {
        old << grid_->Cells(col, row);
        grid_->SetCells(col, row, FloatToStr(ListTaxRate));
    }
    try {
        copy();
    } catch (...) {
        // Restored on failure too, before the error goes on. The old value of row 3 is entry 2 of
        // the list. Both ends are checked, in case the copy has changed the number of rows.
        for (int row = 1; row < grid_->RowCount() && row - 1 < old.size(); ++row)
            grid_->SetCells(col, row, old[row - 1]);
        grid_->EndUpdate();
        throw;
    }
    for (int row = 1; row < grid_->RowCount() && row - 1 < old.size(); ++row)
        grid_->SetCells(col, row, old[row - 1]);
    grid_->EndUpdate();
}

void TFPartListController::fcutClick()
{
    RunGuarded([&] {
        CutCurrentLine(*grid_, pattern_->NetPrices, pattern_->SecondCurrency);
        RecalculateEditorTotals();
    });
}

void TFPartListController::fcopyClick()
{
    RunGuarded([&] {
        WithListRate([&] { CopyCurrentLine(*grid_, pattern_->NetPrices, pattern_->SecondCurrency, QString()); });
    });
}

void TFPartListController::fcopyallClick()
{
    RunGuarded([&] {
        WithListRate([&] { CopyDataGridLines(*grid_, {}, pattern_->NetPrices, pattern_->SecondCurrency, false); });
    });
}

void TFPartListController::fpasteClick()
{
    // plain text (spreadsheet lines and the like) is no part-list line: said, nothing pasted
    if (!ClipboardHasDataGridLines()) {
        SBShowMessage(QStringLiteral("<b>Die Zwischenablage enthält keine Stücklistenzeilen;</b> es wurde nichts "
                                     "eingefügt.<br>Zeilen einer Stückliste kopieren Sie mit [F7]."));
        return;
    }
    QApplication::processEvents();
    setUpdatesEnabled(false);
    RunGuarded([&] {
        // Without a current line the paste takes place at the last row.
        if (grid_->Row() < 1 || grid_->Row() >= grid_->RowCount())
            grid_->SetRow(grid_->RowCount() - 1);
        const int rowsBefore = grid_->RowCount();
        // An empty list has the title row and one empty line, hence 2 rows. Pasting may fill that
        // line instead of adding one, which the row count alone does not show.
        const bool firstWasEmpty = rowsBefore == 2 && IsEmptyPartListRow(*grid_, 1);
        TDataGridLinesCallBack progress;
        TPasteOptions options;
        options.TargetNet = pattern_->NetPrices;
        options.TargetSecondCurrency = pattern_->SecondCurrency;
        options.OnProgress = [&progress](int row, int, int count) {
            if (row > 0)
                progress.LineCallback(0, row, std::max(count, row));
        };
        const int last = PasteDataGridLines(*grid_, options);
        const int added = grid_->RowCount() - rowsBefore;
        // Works back from the last pasted row. With 5 rows before and 8 after, 3 lines were added;
        // if the last one is row 4, the first is 4 - 3 + 1 = 2.
        int first = last - added + 1;
        // Three lines pasted into an empty list end at row 3 but add just 2 rows, which would make
        // row 2 the first. As the formerly empty row 1 now holds a line, the range begins there.
        if (firstWasEmpty && !IsEmptyPartListRow(*grid_, 1))
            first = 1;
        // A single line pasted into an empty list adds no row, so the second condition is needed
        // to have it checked and numbered as well.
        if (added > 0 || (firstWasEmpty && first == 1)) {
            std::optional<QString> ownName;
            const int dropped =
                DropRowsWithPartLists(std::max(1, first), std::min(last, grid_->RowCount() - 1), &ownName);
            // Numbering follows the check, so refused lines use up no positions. The range ends
            // earlier by the number of dropped lines, since those below have moved up.
            NumberNewLines(std::max(1, first), std::min(last - dropped, grid_->RowCount() - 1));
            if (dropped > 0)
                SBShowMessage(QStringLiteral("<b>%1</b> eingefügte Zeile(n) ohne eigenen Preis oder mit eigener "
                                             "Stückliste wurden nicht übernommen.")
                                  .arg(dropped) +
                              (ownName ? QStringLiteral("<br>") + OwnArticleInsertText(HtmlEscape(*ownName)) : QString()));
        }
    });
    setUpdatesEnabled(true);
    DG->setFocus(Qt::OtherFocusReason);
}

// Checks pasted lines by the rules that hold for articles from the search, and removes those that
// break them. Answers how many went. If one of them was the article being edited, its name is
// handed back for the message.
int TFPartListController::DropRowsWithPartLists(int first, int last, std::optional<QString>* ownName)
{
    int dropped = 0;
    DG->setEnabled(false);
    DG->HideEditor();
    grid_->BeginUpdate();
    try {
        // Runs from the bottom up, so removing a row does not shift the rows still to be checked.
        for (int row = std::min(last, grid_->RowCount() - 1); row >= std::max(1, first); --row) {
            grid_->ClearLineFlags(row, true);
            // without its flags the code is what a typed line holds, unpadded ("*", not "*  ")
            grid_->SetCells(0, row, CodeWithoutPadding(grid_->Cells(0, row)));
            bool drop = grid_->IsUnpricedLine(row) || grid_->GetLineKind(row) == 2;
            if (!drop) {
                bool isNumber = false;
                // A line without a numeric id, such as a typed one, belongs to no article record
                // and passes this part of the check.
                const int id = grid_->FieldCell(QStringLiteral("ID_Artikel"), row).trimmed().toInt(&isNumber);
                if (isNumber && OwnArticleId > 0 && id == OwnArticleId) {
                    drop = true;
                    if (ownName)
                        *ownName = grid_->FieldCell(QStringLiteral("Bezeichnung1"), row);
                } else if (isNumber && id != 0 && partsDataSet_) {
                    // A part list inside a part list is not wanted here, so an article that has a
                    // list of its own is dropped.
                    TPartListResult own;
                    GetArticlePartListText(partsDataSet_.get(), id, false, own);
                    drop = !own.Text.isEmpty();
                }
            }
            if (drop) {
                // The grid keeps at least one line under the title. The last remaining one is
                // emptied instead of removed, and it counts as dropped all the same.
                if (grid_->RowCount() > 2)
                    grid_->RemoveLine(row, false);
                else
                    grid_->ClearLines();
                ++dropped;
            }
        }
    } catch (const std::exception& e) {
        ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Die eingefügten Zeilen konnten nicht geprüft "
                                                                 "werden.<BR>"));
    }
    grid_->EndUpdate();
    DG->setEnabled(true);
    // Called after the bracket is closed, because the totals are not worked out while the grid is
    // updating.
    RecalculateEditorTotals();
    return dropped;
}

// Gives positions to the lines from first to last without touching the others. If the others have
// 1, 2 and 5, a new line without a position gets 6, and so does one that brings a 2 along. A new
// line with an unused 9 keeps it, and the next free number is then 10.
void TFPartListController::NumberNewLines(int first, int last)
{
    const int col = grid_->IndexOfFieldName(u"Pos.");
    if (col < 0 || first > last)
        return;
    QSet<QString> taken;
    int highest = 0;
    // A position such as 3a is remembered as taken but does not raise the highest number, since it
    // is no integer.
    const auto take = [&](const QString& pos) {
        taken.insert(pos);
        bool isNumber = false;
        const int n = pos.toInt(&isNumber);
        if (isNumber)
            highest = std::max(highest, n);
    };
    // Tells a new list from one whose lines were left without positions. In the second case new
    // lines without a position stay without one too.
    bool otherLines = false;
    for (int row = 1; row < grid_->RowCount(); ++row) {
        if (row >= first && row <= last)
            continue;
        const QString pos = grid_->Cells(col, row).trimmed();
        if (!pos.isEmpty())
            take(pos);
        otherLines = otherLines || !IsEmptyPartListRow(*grid_, row);
    }
    // a list without other lines (a new one) is numbered from its first line on
    const bool numbered = !taken.isEmpty() || !otherLines;
    for (int row = first; row <= last; ++row) {
        if (IsEmptyPartListRow(*grid_, row))
            continue;
        QString pos = grid_->Cells(col, row).trimmed();
        // An empty position is filled if the list is numbered at all; one that is present is
        // replaced just when another line already has it.
        if (pos.isEmpty() ? numbered : taken.contains(pos)) {
            pos = QString::number(highest + 1);
            grid_->SetFieldCell(QStringLiteral("Pos."), row, pos);
        }
        // Recorded at once, so that two pasted lines with the same position do not both keep it.
        if (!pos.isEmpty())
            take(pos);
    }
}

// ---- Storing ------------------------------------------------------------------------------

void TFPartListController::ChooseListTaxRate()
{
    TDataGridModel* om = OrderModel();
    if (!om)
        return;
    // The pattern belongs to the order window and is asked for one setting here: with Auto0Tax on,
    // the line gets rate 0 and no question follows.
    auto* callerPattern = ChannelPointer<TMPattern>(ChannelData2);
    const int row = OrderRow();
    if (callerPattern && callerPattern->AdressExInfo.Auto0Tax) {
        om->SetFieldCell(QStringLiteral("Steuer"), row, QStringLiteral("0"));
        return;
    }
    if (UserModeReadBool(kTaxModeKey, false, QString(), true)) {
        const QStringList items{FormatFloat(QStringLiteral("0.00 %"), pattern_->TaxRate2),
                                FormatFloat(QStringLiteral("0.00 %"), pattern_->TaxRate1),
                                QStringLiteral("Keine Steuer")};
        // The answer is the index of an entry as text. Entry 1 is offered when the present rate
        // equals TaxRate1 to within 0.001, entry 0 in the remaining cases, a present rate of 0
        // included.
        const QString preset = std::abs(ListTaxRate - pattern_->TaxRate1) > 0.001 ? QStringLiteral("0")
                                                                                  : QStringLiteral("1");
        const QString answer = SBInput(preset, QStringLiteral("Legen Sie den <b>Steuersatz</b> für diese Zeile fest:"),
                                       false, true, &items);
        // An answer other than these three indexes leaves both the present rate and the order
        // line's tax cell as they are.
        if (answer == QLatin1String("0"))
            ListTaxRate = pattern_->TaxRate2;
        else if (answer == QLatin1String("1"))
            ListTaxRate = pattern_->TaxRate1;
        else if (answer == QLatin1String("2"))
            ListTaxRate = 0;
        else
            return;
    } else {
        ListTaxRate = GetDominantTaxRate(*om, pattern_->TaxRate1, pattern_->TaxRate2);
    }
    om->SetFieldCell(QStringLiteral("Steuer"), row, FloatToStr(ListTaxRate));
}

// Stores the list and closes the window with a result that tells the caller what changed. A step
// that fails leaves without setting a result, so the window stays open with the user's lines in
// it. LeaveUnsaved counts on this when the user chooses to save.
void TFPartListController::fokClick()
{
    if (!fok->isEnabled() || oversized_ || !converter_)
        return;
    try {
        // 1. size
        if (!converter_->CheckSize())
            return;
        // 2. the list text
        converter_->SetFlags(PrintOptions());
        // Done before the text is built, so that empty lines do not get into the stored list.
        RemoveEmptyLines(*grid_, true);
        // The grid needs its title row and one line, even when the list has become empty.
        if (grid_->RowCount() < 2)
            grid_->SetRowCount(2);
        const QString text = converter_->SaveToText();
        ChannelListText = text;
        if (mode_ & pmOrder) {
            TDataGridModel* om = OrderModel();
            const int row = OrderRow();
            // The order line is checked again, because the order grid may have changed since the
            // window was opened.
            if (!om || row < 1 || row >= om->RowCount())
                return;
            QApplication::processEvents();
            ChooseListTaxRate();
            const QString setTotal = StoredToDisplayPriceText(converter_->GetTotal().ToText(), pattern_->SecondCurrency,
                                                              pattern_->NetPrices, converter_->VatRate());
            if (orderGrid_)
                orderGrid_->HideEditor();
            om->BeginUpdate();
            // Undoes the discount taken off at start-up. A list total of 90 under a discount of 10
            // is written as a price of 100, from which the order line takes its discount again.
            const TExactAmount setPrice =
                GrossUpPercent(RoundMode(), TExactAmount::Parse(setTotal), Discount);
            om->SetFieldCell(QStringLiteral("Einzelbetrag"), row,
                             PriceText(setPrice, GrossUpPercent(RoundMode(), SafeStrToFloat(setTotal), Discount.ToLongDouble())));
            // MainMemo is held as lines. It is joined first and compared with the cell, so an
            // unchanged long text is not written again.
            const QString memo = MemoText(MainMemo);
            if (om->Cells(-2, row) != memo)
                om->SetCells(-2, row, memo);
            om->SetFieldCell(QStringLiteral("intern"), row, text);
            // A quantity of 0 would leave the order line without an amount, whatever the price.
            if (std::abs(SafeStrToFloat(om->FieldCell(QStringLiteral("Stueck"), row))) == 0)
                om->SetFieldCell(QStringLiteral("Stueck"), row, QStringLiteral("1"));
            om->EndUpdate();
            const int name = om->IndexOfFieldName(u"Bezeichnung1");
            if (name >= 0)
                om->FocusCell(name, row);
            if (orderGrid_)
                orderGrid_->update();
            SetModalResult(mrOk);
        } else if (mode_ & pmParts) {
            auto* article = ChannelPointer<TPartClass>(ChannelData2);
            if (!article || !partsDataSet_)
                return;
            // nothing the user changed (prices scaled on loading are the program's): nothing is written
            if (EditSnapshot() == loadedSnapshot_ && article->Memo == MainMemo) {
                // Cancel tells the caller that nothing has happened, neither in the database nor
                // in the article.
                SetModalResult(mrCancel);
                return;
            }
            // the list and its total as the article's price are stored together, and only while
            // nobody else changed them since they were loaded; only then do memo, price and result
            // change. A list without lines has no total: the article keeps its price.
            const TCurrency price = LinesAmountTotal(converter_->Lines()).ToCurrency();
            const bool priced = !converter_->Lines().isEmpty();
            // A null price means that the stored price is to stay. The loaded record goes along as
            // the baseline, and a difference from it comes back as a conflict instead of being
            // overwritten.
            const TSaveResult saved = store_.SaveTextAndPrice(ChannelNumber, &loaded_, text, priced ? &price : nullptr);
            if (saved.Conflict()) {
                ResolveConflict(saved.conflict);
                return;
            }
            SayPartListSave(saved, QStringLiteral("Übernehmen"));
            // The message has been shown by now. The window stays open so that the user can try
            // again.
            if (!saved.Stored())
                return;
            if (reloaded_)
                *reloaded_ = false;   // the list stored now is this user's
            // The result speaks of the article object, not of the list, which is stored by this
            // point. It stays at cancel if neither memo nor price changed; a changed memo gives
            // yes, and a changed price gives yes to all, also when both have changed.
            int result = mrCancel;
            if (article->Memo != MainMemo) {
                article->Memo = MainMemo;
                result = mrYes;
            }
            // the total as the window shows it, stored with the list
            if (priced && price != TCurrency::FromDouble(article->VKEU)) {
                // The object is set after the database has accepted the price, so the two do not
                // drift apart when a save fails.
                article->VKEU = StoredValue(price.Exact());
                result = mrYesToAll;
            }
            SetModalResult(result);
        }
    } catch (const std::exception& e) {
        SBShowMessage(QStringLiteral("Fehler<br>") + HtmlEscape(ExceptionText(e)));
    } catch (...) {
        SBShowMessage(QStringLiteral("Fehler<br>"));
    }
}

// Called when the stored record is no longer what was loaded. If the user agrees, the edited lines
// are rescued first, then the record is read again and shown. If the user declines, the baseline
// stays as it was and the next attempt to save meets the same conflict.
void TFPartListController::ResolveConflict(const TPartListConflict& conflict)
{
    auto* article = ChannelPointer<TPartClass>(ChannelData2);
    if (!article || !partsDataSet_)
        return;
    if (!SBAskYesNo(PartListReloadQuestion(conflict, article->BZK + QLatin1Char(' ') + article->ARTN),
                    PartListReloadHelp()))
        return;
    bool rescued = false;
    // The rescued lines carry the list's tax rate, as copied lines do. The grid is emptied further
    // down, so nothing below may run unless this has worked.
    WithListRate([&] { rescued = RescueDataGridLines(*DG, pattern_->NetPrices, pattern_->SecondCurrency); });
    if (!rescued)
        return;   // the lines stay in the grid
    try {
        loaded_ = store_.Read(ArticleId);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
        return;   // the lines stay in the grid
    }
    // A negative id means that no record came back. The price is then taken from the article
    // object in memory.
    const TExactAmount vkeu = loaded_.articleId >= 0 ? loaded_.VKEU.Exact() : StoredAmount(article->VKEU);
    DG->HideEditor();
    grid_->BeginUpdate();
    grid_->ClearLines();
    grid_->EndUpdate();
    LoadText(PartListTextFromBytes(loaded_.data), article->MWST,
             StoredToDisplayAmount(pattern_->SecondCurrency, pattern_->NetPrices, article->MWST, vkeu));
    RecalculateEditorTotals();
    // The list just read is the new starting point, so leaving the window without further edits
    // asks no question.
    loadedSnapshot_ = EditSnapshot();
    // Tells the caller that the list shown is now another user's. fokClick sets it back to false
    // once this user has stored a list.
    if (reloaded_)
        *reloaded_ = true;
    DG->setFocus(Qt::OtherFocusReason);
}

void TFPartListController::fbreakClick()
{
    // In a read-only order the lines cannot be changed, but the print options can. Just the header
    // of the stored list text is replaced, and the lines behind it stay as they are.
    if ((mode_ & pmOrder) && !(mode_ & pmEditable) && converter_) {
        const quint8 flags = PrintOptions();
        if (flags != converter_->Flags()) {
            converter_->SetFlags(flags);
            if (TDataGridModel* om = OrderModel()) {
                const int row = OrderRow();
                if (row >= 1 && row < om->RowCount())
                    om->SetFieldCell(QStringLiteral("intern"), row,
                                     ::ReplaceHeader(flags, om->FieldCell(QStringLiteral("intern"), row)));
            }
        }
    }
    // For a read-only list LeaveUnsaved answers true at once, so the window closes without a
    // question.
    if (LeaveUnsaved())
        SetModalResult(mrCancel);
}

// Deletes the current line. The totals are worked out afterwards from the lines that remain, also
// when there was no line to delete.
void TFPartListController::fdelClick()
{
    const int row = grid_->Row();
    if (row >= 1 && row < grid_->RowCount())
        grid_->DeleteLine(row, true);
    RecalculateEditorTotals();
}

// Replaces the order line by the lines of its part list. The order of steps matters: choose the
// tax rate, scale the quantities, copy, delete the order line, paste. The lines are lost to the
// order if the copy does not come before the deletion.
void TFPartListController::fmoveClick()
{
    TDataGridModel* om = OrderModel();
    if (!om || !(mode_ & pmEditable))
        return;
    RunGuarded([&] {
        const int orderRow = OrderRow();
        ChooseListTaxRate();
        // A part's quantity applies to one piece of the order line. With 3 pieces ordered and 2 of
        // a part in each, the separate line gets 6.
        const double factor = SafeStrToFloat(om->FieldCell(QStringLiteral("Stueck"), orderRow));
        grid_->BeginUpdate();
        for (int row = 1; row < grid_->RowCount(); ++row) {
            grid_->SetFieldCell(QStringLiteral("Steuer"), row, FloatToStr(ListTaxRate));
            const double qty = SafeStrToFloat(grid_->FieldCell(QStringLiteral("Stueck"), row));
            grid_->SetFieldCell(QStringLiteral("Stueck"), row, FloatToStr(qty * factor));
        }
        grid_->EndUpdate();
        // The lines travel through the same copy and paste as with F8 and F9, which replaces what
        // the clipboard held.
        CopyDataGridLines(*grid_, {}, pattern_->NetPrices, pattern_->SecondCurrency, false);
        if (orderGrid_)
            orderGrid_->HideEditor();
        om->DeleteLine(orderRow, false);
        om->FocusCell(om->Col(), std::clamp(orderRow - 1, 1, std::max(1, om->RowCount() - 1)));
        TPasteOptions options;
        options.TargetNet = pattern_->NetPrices;
        options.TargetSecondCurrency = pattern_->SecondCurrency;
        PasteDataGridLines(*om, options);
        SetModalResult(mrYes);
    });
}

// Moves the long texts of the parts into that of the main article. The result is held in MainMemo
// and reaches the order line or the article when fokClick stores it.
void TFPartListController::flongClick()
{
    if (!SBAskYesNo(QStringLiteral("Möchten Sie die <b>Langtexte der Unterartikel</b> in den <b>Langtext des "
                                   "Hauptartikels</b> verschieben?")))
        return;
    QString memo = MemoText(MainMemo);
    grid_->BeginUpdate();
    for (int row = 1; row < grid_->RowCount(); ++row) {
        // Trimming after each step removes the break that a line without long text would leave, so
        // no blank lines pile up between the texts.
        memo = (memo + QStringLiteral("\r\n") + grid_->Cells(-2, row)).trimmed();
        grid_->SetCells(-2, row, QString());
    }
    grid_->EndUpdate();
    MainMemo = MemoLines(memo);
    DG->update();
}

// Offers the serial numbers stored with the article of the current line. It needs the article
// table, so without a connection nothing happens.
void TFPartListController::fsrnsClick()
{
    const int row = grid_->Row();
    if (row < 1 || row >= grid_->RowCount() || !partsDataSet_)
        return;
    RunGuarded([&] {
        bool isNumber = false;
        const int id = grid_->FieldCell(QStringLiteral("ID_Artikel"), row).trimmed().toInt(&isNumber);
        // An id that is missing or 0 marks a line without an article record, which has no serial
        // numbers to offer. FindKey also places the table on the record that is read next.
        if (!isNumber || id == 0 || !partsDataSet_->FindKey({id}))
            return;
        const QStringList serials = MemoLines(partsDataSet_->FieldByName(QStringLiteral("SRNS"))->AsString());
        QString chosen;
        const auto result = RunChannelForm(
            QStringLiteral("TFsrns"), [&](TFTorvelChannel& form) { form.ChannelData = serials; },
            [&](TFTorvelChannel& form) { chosen = form.ChannelText; });
        // The cell changes just when the window was confirmed; otherwise the former serial number
        // stays.
        if (result && *result == mrOk)
            grid_->SetFieldCell(QStringLiteral("Seriennummer"), row, chosen);
    });
}

void TFPartListController::FL2Click()
{
    // the long-text editor of the order grid's line opens once it exists
}

void TFPartListController::FlatButtonOBProfitClick()
{
    try {
        // Prices written back in the profit window: the totals follow.
        if (ShowOrderProfit(pattern_.get(), DG, partsDataSet_.get(), true, QStringLiteral("Gewinn Stückliste")))
            RecalculateEditorTotals();
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
}

void TFPartListController::fdelcpmpleteClick()
{
    // The id is set for an article's list alone, so in the other modes the button has no effect.
    if (ArticleId == 0)
        return;
    if (!AskDeletePartList())
        return;
    // The loaded record goes along as the baseline, so a list that another user has changed
    // meanwhile is reported as changed and stays in the database.
    const TDeleteResult deleted = store_.Delete(loaded_);
    switch (deleted.outcome) {
    case TDeleteOutcome::DeletedReadBack:
        SBShowMessage(QStringLiteral("<b>Die Stückliste ist gelöscht.</b><br>Die Verbindung zum Datenbankserver war "
                                     "unterbrochen."));
        // The list is gone although the connection broke, so after the message this ends like an
        // ordinary deletion.
        [[fallthrough]];
    case TDeleteOutcome::Deleted:
    case TDeleteOutcome::Gone:
        // A list that somebody else had already deleted ends here too, since the result is the
        // same. The ignore result is used for this case alone, so a caller can tell a deletion
        // from a save.
        if (!(mode_ & pmStandAlone))
            SetModalResult(mrIgnore);
        return;
    // Here and in the cases below the window stays open, so the lines are still at hand.
    case TDeleteOutcome::NotKnown:
        SBShowMessage(SBErrorPrefix() + QStringLiteral("<b>Ob die Stückliste gelöscht wurde, ist nicht bekannt.</b><BR>") +
                      HtmlEscape(deleted.message));
        return;
    case TDeleteOutcome::NotDone:
        SBShowMessage(SBErrorPrefix() + QStringLiteral("<b>Die Stückliste wurde nicht gelöscht.</b><BR>") +
                      HtmlEscape(deleted.message));
        return;
    case TDeleteOutcome::Changed:
        SBShowMessage(QStringLiteral("<b>Die Stückliste wurde inzwischen in einem anderen Fenster oder an einem "
                                     "anderen Arbeitsplatz geändert.</b>"
                                     "<br>Sie wurde <b>nicht</b> gelöscht."));
        return;
    }
}

// ---- Closing ------------------------------------------------------------------------------

QString PartListChangedQuestion() { return QStringLiteral("Die Stückliste wurde geändert.<br><b>Jetzt speichern</b>?"); }

// True means that the caller may close the window. A read-only list, an oversized one and one that
// still matches its snapshot need no question.
bool TFPartListController::LeaveUnsaved()
{
    if (!(mode_ & pmEditable) || oversized_ || EditSnapshot() == loadedSnapshot_)
        return true;
    switch (SBAskYesNoCancel(PartListChangedQuestion())) {
    case TBoxAnswer::Yes:
        fokClick();   // closes with its own result once the list is stored
        // False in spite of the yes, because fokClick has already set the result if it succeeded.
        // With true the caller would replace that result with cancel, and after a failed save it
        // would close the window and lose the edits.
        return false;
    case TBoxAnswer::No:
        return true;
    case TBoxAnswer::Cancel:
        break;
    }
    return false;
}

// The window's close button.
void TFPartListController::reject()
{
    if (LeaveUnsaved())
        TFTorvelChannel::reject();
}

void TFPartListController::SaveLayout()
{
    // A window that did not get as far as its columns, or that uses the default ones, must not
    // overwrite the stored layout.
    if (!layoutLoaded_)
        return;
    try {
        const QByteArray bytes = SaveColumnsToStream(*grid_);
        QDir().mkpath(QFileInfo(LayoutFile()).absolutePath());
        // QSaveFile writes beside the target and replaces it on commit. If opening or writing
        // fails, the commit is not reached and the former layout stays.
        QSaveFile file(LayoutFile());
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
            file.commit();
    } catch (const std::exception& e) {
        ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Die Spalten der Stückliste konnten nicht "
                                                                 "gespeichert werden.<BR>"));
    }
}

void TFPartListController::FormClose(TCloseAction& action)
{
    (void)action;
    if (!(mode_ & pmStandAlone))
        SaveFormPlacement(this, QString(), kPlacement);
    if (!oversized_)
        SaveLayout();
}

void TFPartListController::resizeEvent(QResizeEvent* event)
{
    TFTorvelChannel::resizeEvent(event);
    FitColumnWidths();
}

// Does nothing while the grid is missing or hidden. Start-up, a change of size and new totals all
// call it, so it has to cope with a window that is not yet complete.
void TFPartListController::FitColumnWidths()
{
    // the layout has placed the grid already; a hidden grid is fitted when it is shown and sized
    if (!(DG && grid_ && grid_->ColCount() > 0 && DG->isVisible()))
        return;
    // The overall fit comes first. The call after it gives the two amount columns the room they
    // need, and would be undone in the opposite order.
    DG->AdjustColumnWidths(-1, true);
    // the amounts whole, the text columns narrower
    DG->ShowColumnsWhole({grid_->IndexOfFieldName(u"Einzelbetrag"), grid_->IndexOfFieldName(u"SummeBetrag")});
}

// ---- Helpers ------------------------------------------------------------------------------

void EnsureLineQuantity(TDataGridModel& grid, int row)
{
    // A quantity other than 0 is left alone, negative ones included, because the test is on the
    // absolute value.
    if (std::abs(SafeStrToFloat(grid.FieldCell(QStringLiteral("Stueck"), row))) == 0)
        grid.SetFieldCell(QStringLiteral("Stueck"), row, QStringLiteral("1"));
}

namespace {

// An answer to a quantity question written as the row's quantity: taken as a number cell takes
// it, and a refused one (no number, beyond the range) named with the quantity left as it was.
// An empty answer (or none) changes nothing. `mask` formats the taken number, never cutting it.
void TakeQuantityAnswer(TDataGridModel& grid, int row, const QString& answer, const QString& mask)
{
    QString taken;
    if (!CellNumberText(answer, deFloat, taken)) {
        SBShowMessage(HtmlEscape(ECellNumberError(QStringLiteral("Menge"), answer).message()));
        return;
    }
    if (taken.isEmpty())
        return;
    // Writing the cell sets off the grid's own checks and the calculation of the line. A quantity
    // that is a proper number can therefore still be refused here, for instance because the line
    // amount becomes too large.
    try {
        grid.SetFieldCell(QStringLiteral("Stueck"), row,
                          mask.isEmpty() ? taken : FormatNumberTextKeepingDecimals(mask, taken));
    } catch (const ECurrencyRangeError& e) {
        // the line's amount would leave the range: the quantity stays, the user is told why
        SBShowMessage(HtmlEscape(e.Text()));
    } catch (const ECellNumberError& e) {
        // the cell's own check: the quantity stays, its message says why
        SBShowMessage(HtmlEscape(e.message()));
    }
}

} // namespace

// Asks for the quantity with the present one as the preset. The name is escaped because the
// question is shown as markup.
void AskLineQuantity(TDataGridModel& grid, int row, const QString& mask)
{
    const QString answer =
        SBInput(grid.FieldCell(QStringLiteral("Stueck"), row),
                QStringLiteral("<B>Menge für<BR></B>") + HtmlEscape(grid.FieldCell(QStringLiteral("Bezeichnung1"), row)) +
                    QStringLiteral("<BR><B>eingeben:"),
                true);
    TakeQuantityAnswer(grid, row, answer, mask.isEmpty() ? QStringLiteral("########.###") : mask);
}

// Answers whether the article has step prices, not whether the user entered a quantity. False
// means that there are none or that they could not be read, and the row is then unchanged.
bool AskStepPriceQuantity(int row, bool secondCurrency, bool net, bool skip, db::DataSet& articles,
                          TDataGridModel& grid)
{
    QString answer;
    try {
        TStepPrices tiers;
        tiers.LoadFromDataSet(articles);
        if (tiers.Count() == 0)
            return false;
        // The question is left out at the caller's wish or by the user's setting, but the answer
        // still says that step prices exist.
        if (skip || GetNoStepPriceStockInput())
            return true;
        QString description;
        tiers.GetDescription(articles, secondCurrency, description, false, net);
        // Escaped first and given its breaks second. In the other order the inserted tags would
        // themselves be escaped and show up as text.
        description = HtmlEscape(description).replace(QStringLiteral("\r\n"), QStringLiteral("<BR>"));
        // the row's quantity as the cell holds it, 1 when it holds none above 0
        const QString quantity = grid.FieldCell(QStringLiteral("Stueck"), row).trimmed();
        QString preset = QStringLiteral("1");
        try {
            TExactAmount held;
            // A held quantity of 2.5 is offered as it stands in the cell. An empty cell, 0, a
            // negative number or a text that is no number leaves the preset at 1.
            if (TExactAmount::TryParse(quantity, held) && held > TExactAmount())
                preset = quantity;
        } catch (const ECurrencyRangeError&) {
            // a quantity beyond any amount: the question offers 1 instead
        }
        answer = SBInput(preset, QStringLiteral("<B>Staffelpreis vorhanden:<BR></B>Artikel:  <B>") +
                                     HtmlEscape(articles.FieldByName(QStringLiteral("BZK"))->AsString()) +
                                     QStringLiteral("<BR><BR></B>") + description +
                                     QStringLiteral("<BR><BR><B>Geben Sie eine Menge ein:"));
    } catch (const std::exception& e) {
        ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Die Staffelpreise des Artikels konnten nicht "
                                                                 "gelesen werden.<BR>"));
        return false;
    }
    // Outside the try block, so a problem with the quantity is not reported as a failure to read
    // the step prices. A refused answer still ends in true.
    TakeQuantityAnswer(grid, row, answer, QString());
    return true;
}

bool GetNoStepPriceStockInput() { return UserModeReadBool(kStepInputKey, false); }

void SetNoStepPriceStockInput(bool value) { UserModeWriteBool(kStepInputKey, value); }

// The option is stored apart for each kind of document and each suffix. With kind 0, which the
// part-list editor uses, and no suffix, the key ends in Checked0. It counts as on until the user
// has changed it. SetFinderLongTextOption has to build the same key.
bool GetFinderLongTextOption(const TMPattern& pattern, const QString& suffix)
{
    return UserModeReadBool(kLongOptionKey + suffix + QString::number(pattern.DocumentKind), true);
}

void SetFinderLongTextOption(const TMPattern& pattern, bool value, const QString& suffix)
{
    UserModeWriteBool(kLongOptionKey + suffix + QString::number(pattern.DocumentKind), value);
}

// The fields are handed over before the window is shown, because start-up reads them once. The
// return value is the modal result set by the closing method, for instance yes to all when the
// price has changed.
int EditArticlePartListModal(const TArticlePartListEdit& edit)
{
    auto editor = std::make_unique<TFPartListController>();
    editor->TakeArticlePartList(edit);
    return editor->ShowModal();
}

// Has to run before the editor can be opened. Registering makes the class known by its name, and
// the hook gives other code a way to edit an article's list without knowing this class.
void RegisterPartListEditor()
{
    RegisterClass<TFPartListController>();
    ArticlePartListEditor() = EditArticlePartListModal;
}
