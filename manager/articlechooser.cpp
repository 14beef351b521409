// The window in which the user picks the article of a new part list.
#include "manager/articlechooser.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/apperrors.h"
#include "foundation/messagebox.h"
#include "foundation/settings.h"
#include "editcontrols/dccombobox.h"
#include "manager/articletable.h"
#include "manager/findinterface.h"
#include "partlines/article.h"
#include "tablegrids/articledrawing.h"
#include "platform/db/sqltable.h"
#include "tablegrids/dbgrid.h"
#include "tablegrids/gridcolumns.h"
#include "uikit/flatbutton.h"
#include "uikit/placement.h"

namespace {

// FormCreate loads the window's placement under this key and FormClose saves it under the same
// one. A changed key leaves the placements already saved unread.
const char* const kPlacement = "TFFinder.PartList.Setup";
// The key of the grid's saved column layout, handed over in FormShow.
const char* const kLayoutKey = "13D2ABD4-48D9-4BF9-843C-FEC76DD6DB71";

} // namespace

// Returns a reference, so the article editor fills the entry by assigning to the result. The
// static is made at the first call, which lets a registration that runs during program start find
// it ready, whatever the order of initialisation.
TEditArticleEntry& EditArticleEntry()
{
    static TEditArticleEntry entry;
    return entry;
}

// Builds the controls first and calls FormCreate last, because that needs Panel6 with its layout,
// the grid and the buttons in place. The data source holds a plain pointer to the table; the table
// is declared before it and so is destroyed after it.
TFFinder::TFFinder(QWidget* parent)
    : TForm(parent, QStringLiteral("FFinder")),
      AdsTableParts(std::make_unique<db::SqlTable>()),
      DataSource_ARTMAIN_finder(std::make_unique<db::DataSource>(AdsTableParts.get()))
{
    AdsTableParts->SetTableName(QStringLiteral("Artikelmain"));
    SetCaption(QStringLiteral("Artikel wählen"));
    SetPosition(poScreenCenter);
    setMinimumSize(520, 400);
    resize(720, 520);

    lblHeader = new QLabel(QStringLiteral("<b>Ausgangsartikel wählen</b>"), this);
    lblHeader->setObjectName(QStringLiteral("lblHeader"));
    PartsGrid = new TI_DBGrid(this);
    PartsGrid->setObjectName(QStringLiteral("PartsGrid"));
    PartsGrid->SetReadOnly(true);
    // a title click sorts by its column; the press alone starts no column move
    PartsGrid->SetOptions(PartsGrid->Options() | Opt(dgTitleClicked));
    PartsGrid->AutoSearch = true;
    PartsGrid->SetDataSource(DataSource_ARTMAIN_finder.get());
    // Columns until a saved layout says otherwise: number and name first.
    const std::pair<const char*, const char*> columns[] = {
        { "ARTN", "Artikelnummer" }, { "BZK", "Bezeichnung" }, { "EINH", "Einheit" },
        { "VKEU", "VK netto" }, { "BSTN", "Bestellnummer" }, { "MATCH0", "Suchbegriff" } };
    // Matched to the columns above by index, so ARTN gets 110 and BZK 260. The loop counts by the
    // columns alone: a column added there needs its width here, or the read runs past the end of
    // this array.
    const int widths[] = { 110, 260, 60, 80, 110, 100 };
    for (size_t i = 0; i < std::size(columns); ++i) {
        dbgrids::TColumn* c = PartsGrid->Columns()->Add();
        c->SetFieldName(QString::fromLatin1(columns[i].first));
        c->Title()->SetCaption(QString::fromUtf8(columns[i].second));
        c->SetWidth(widths[i]);
    }

    Panel6 = new QWidget(this);
    Panel6->setObjectName(QStringLiteral("Panel6"));
    FlatButtonFilterOff = MakeNamedButton(Panel6, "FlatButtonFilterOff", QStringLiteral("Alle Artikel zeigen"), 130);
    FlatButtonFilterOff->SetGroupIndex(6);
    FlatButtonFilterOff->SetAllowAllUp(true);
    FlatButtonFilterOff->setEnabled(false);
    FlatButton1 = MakeNamedButton(this, "FlatButton1", QStringLiteral("&Übernehmen"), 110);
    // Every way of choosing a listed article runs through this button: a double click and Enter in
    // the grid call its Click.
    FlatButton1->SetModalResult(mrOk);
    FlatButton_cancel = MakeNamedButton(this, "FlatButton_cancel", QStringLiteral("&Schliessen"), 110);
    FlatButton_cancel->SetModalResult(mrCancel);
    fsinglepart = MakeNamedButton(this, "fsinglepart", QStringLiteral("&Neuen Artikel anlegen"), 160);
    // Read once, while the window is built: an entry filled later does not bring the button into a
    // window that already exists.
    fsinglepart->setVisible(bool(EditArticleEntry()));

    auto* panelRow = new QHBoxLayout(Panel6);
    panelRow->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(fsinglepart);
    buttons->addStretch(1);
    buttons->addWidget(FlatButton1);
    buttons->addWidget(FlatButton_cancel);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->addWidget(lblHeader);
    column->addWidget(PartsGrid, 1);
    column->addWidget(Panel6);
    column->addLayout(buttons);

    FormCreate();
}

TFFinder::~TFFinder()
{
    // The grid is a child widget and is deleted by the QWidget base, after the members of this
    // class are gone. Detached here, it does not keep a pointer to a destroyed data source until
    // then.
    PartsGrid->SetDataSource(nullptr);
}

void TFFinder::FormCreate()
{
    LoadFormPlacement(this, QString(), QString::fromLatin1(kPlacement));
    search_ = new TFFindInterfaceA(Panel6, { QStringLiteral("MATCH0"), QStringLiteral("ARTN"), QStringLiteral("BSTN"),
                                             QStringLiteral("BZL"), QStringLiteral("BZK") },
                                   false);
    search_->SetDataSet(AdsTableParts.get());
    // At least 372 wide, more where the bar asks for it: a hint of 300 gives 372, a hint of 410
    // gives 410.
    search_->setMinimumWidth(std::max(372, search_->minimumSizeHint().width()));
    // The casts rely on the QHBoxLayout the constructor gave Panel6. The bar goes to the left, the
    // stretch takes the free room, and the filter button, not in a layout until now, ends at the
    // right.
    static_cast<QHBoxLayout*>(Panel6->layout())->insertWidget(0, search_);
    static_cast<QHBoxLayout*>(Panel6->layout())->addStretch(1);
    static_cast<QHBoxLayout*>(Panel6->layout())->addWidget(FlatButtonFilterOff);
    // the search bar whole at the smallest size
    setMinimumWidth(std::max(minimumWidth(), layout()->totalMinimumSize().width()));
    search_->show();
    // The focused box gets a key before the window does, so Esc has to be caught ahead of it in
    // eventFilter.
    search_->DCCfullS->installEventFilter(this);
    // Tab runs as the window reads: the list, the search bar, then the buttons below it
    QWidget* const tabs[] = {PartsGrid, search_->DCCfullS, search_->flfinder, search_->fca, search_->fbprev,
                             search_->fbnext, FlatButtonFilterOff, fsinglepart, FlatButton1, FlatButton_cancel};
    for (size_t i = 1; i < std::size(tabs); ++i)
        QWidget::setTabOrder(tabs[i - 1], tabs[i]);

    PartsGrid->OnDrawColumn = [](db::DataSet* ds, TGridCanvas& canvas, dbgrids::TColumn* col) {
        SetArticleRowColors(ds, canvas, col ? col->Field() : nullptr);
    };
    PartsGrid->OnDrawTextFormat = [this](db::Field* field, QString& text) {
        FormatArticleFieldText(false, AdsTableParts.get(), field, false, text);
    };
    PartsGrid->OnBeforeHint = [this](db::Field* field, QString& text) {
        FormatArticleFieldText(true, AdsTableParts.get(), field, false, text);
    };
    PartsGrid->OnEditorGetConvert = [](db::DataSet*, QStringList& show, QStringList& keys, db::Field* field) {
        BuildColumnPickList(show, keys, field);
    };
    PartsGrid->OnTitleClick = [](dbgrids::TColumn* col) {
        QString name;
        ActivateIndexForColumn(col, {}, name);
    };
    PartsGrid->OnLocate = [this](db::DataSet* ds, const QString& keyFields, const QVariant& value, int,
                                 bool& locate, QString& caption) {
        PartsGridLocate(ds, keyFields, value, locate, caption);
    };
    PartsGrid->OnDblClick = [this](QObject*) { FlatButton1->Click(); };
    // Enter chooses and Esc goes the same way as in keyPressEvent and eventFilter. F3 is taken
    // only when FocusBox reports success; otherwise the key is left as it came.
    PartsGrid->OnKeyDown = [this](QObject*, int& key, Qt::KeyboardModifiers modifiers) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            key = 0;
            FlatButton1->Click();
        } else if (key == Qt::Key_Escape) {
            key = 0;
            HandleEscape();
        } else if (key == Qt::Key_F3 && modifiers == Qt::NoModifier && search_->FocusBox()) {
            key = 0;
        }
    };
    fsinglepart->OnClick = [this](QObject*) { NewArticleClick(); };
    // Acts only on a click that leaves the button down, which is why PartsGridLocate puts it up
    // when it enables it.
    FlatButtonFilterOff->OnClick = [this](QObject*) {
        if (FlatButtonFilterOff->Down())
            SwitchFilterOff();
    };
}

void TFFinder::FormShow()
{
    // Set before LoadLayout, which is given no key of its own.
    PartsGrid->LayoutKey = QString::fromLatin1(kLayoutKey);
    PartsGrid->Columns()->LoadLayout(false);
    PartsGrid->setFocus();
}

void TFFinder::FormClose(TCloseAction& action)
{
    Q_UNUSED(action);
    // Saved however the window is closed, as neither the action nor the modal result is looked at.
    SaveFormPlacement(this, QString(), QString::fromLatin1(kPlacement));
}

bool TFFinder::FilterActive() const { return AdsTableParts->Filtered() || AdsTableParts->Ranged(); }

// Lifts both the filter and the scope, the two things FilterActive tests. Used by the button, by
// Esc, after a search with an empty result, and when a new article is not found in the narrowed
// list.
void TFFinder::SwitchFilterOff()
{
    try {
        AdsTableParts->SetFiltered(false);
        SetScoped(AdsTableParts.get(), false);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
    FlatButtonFilterOff->SetDown(true);
    FlatButtonFilterOff->setEnabled(false);
    filterText_.clear();
}

void TFFinder::PartsGridLocate(db::DataSet* dataSet, const QString& fieldName, const QVariant& value, bool& locate,
                               QString& caption)
{
    TLocateResult result;
    bool handled = false;
    // The search works on a copy; the caller's caption is not changed.
    QString text = caption;
    try {
        LocateByColumnFilter(PartsGrid, false, dataSet, result, text, handled, value, fieldName);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
    // Stays false when the search threw before it reported the request as handled.
    locate = handled;
    if (FilterActive() || (result.Flags & TLocateResult::lrFiltered)) {
        FlatButtonFilterOff->setEnabled(true);
        FlatButtonFilterOff->SetDown(false);
    }
    if (result.Flags & TLocateResult::lrEmpty)
        SwitchFilterOff();
    // Set after SwitchFilterOff, which clears it, so the text of a search that came out empty is
    // still there for LastFilterText.
    filterText_ = result.Text;
}

// The editor opens above the window: a new article is taken as if chosen; a cancelled one
// leaves the window as it was.
void TFFinder::NewArticleClick()
{
    // Calling an empty std::function throws, so the entry is tested here as well as for the
    // button's visibility.
    if (!EditArticleEntry())
        return;
    TPartClass article;
    TSettings& settings = GetTorvelSettings();
    if (settings.PriceGroups)
        article.Reset(*settings.PriceGroups, false, true);
    // value(0) gives an empty unit when the list of units is empty, where an index would be out of
    // range.
    article.EINH = settings.Units.value(0);
    try {
        const int made = EditArticleEntry()(article, AdsTableParts.get(), QStringLiteral("Artikel anlegen"));
        if (made < 0)
            return;
        // the filter or scope may leave the new article out
        if (!AdsTableParts->Locate(QStringLiteral("ID"), made)) {
            // The filter is given up only if the article is not found with it: one that fits the
            // current filter is located at once and the filter stays.
            SwitchFilterOff();
            if (!AdsTableParts->Locate(QStringLiteral("ID"), made)) {
                // The article is stored by now, but the table does not stand on it. Closing with
                // mrOk would hand the caller another record, so the window stays open.
                SBShowMessage(QStringLiteral("Der neue Artikel ist gespeichert, steht aber nicht in der Liste: "
                                             "<b>es wurde keine Stückliste angelegt.</b>"));
                return;
            }
        }
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
        return;
    }
    // Reached only with the table standing on the new article, which is where the caller expects
    // the choice.
    SetModalResult(mrOk);
}

// One step for each press: with a filter active, the first Esc lifts it and a later one can close
// the window. With no filter, the window closes only while fca is disabled; otherwise the key has
// no effect here.
void TFFinder::HandleEscape()
{
    if (FilterActive())
        SwitchFilterOff();
    else if (!search_->fca->isEnabled())
        SetModalResult(mrCancel);
}

// Key preview for the search box: Esc is the window's (filter off, or close) unless the
// box's list is open.
bool TFFinder::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == search_->DCCfullS && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !search_->DCCfullS->IsOpen()) {
        HandleEscape();
        // Ends the key's way here: neither the box nor keyPressEvent gets it, so one press cannot
        // run HandleEscape twice, lifting the filter and closing the window.
        return true;
    }
    return TForm::eventFilter(watched, event);
}

void TFFinder::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        HandleEscape();
        // Esc is kept from the base class, so HandleEscape alone decides whether the window
        // closes.
        return;
    }
    if (event->key() == Qt::Key_F3 && event->modifiers() == Qt::NoModifier && search_->FocusBox())
        return;
    TForm::keyPressEvent(event);
}
