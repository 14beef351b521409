// Base of the article search window: the full search, positioning, keys; the wildcard mode.
#include "manager/partsfinderbase.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QProgressBar>
#include <optional>

#include "foundation/adressextrasetup.h"
#include "editcontrols/dcedit.h"
#include "editcontrols/onelinetext.h"
#include "foundation/busycursor.h"
#include "foundation/droptarget.h"
#include "foundation/apperrors.h"
#include "foundation/messagebox.h"
#include "foundation/usermode.h"
#include "manager/articlesearch.h"
#include "manager/articletable.h"
#include "manager/suggestcombobox.h"
#include "partlines/datagrid.h"
#include "partlines/datagridmodel.h"
#include "platform/db/dataset.h"
#include "tablegrids/dbgrid.h"
#include "tablegrids/gridtexthelpers.h"
#include "uikit/dimming.h"
#include "uikit/flatbutton.h"
#include "editcontrols/messagebubble.h"
#include "uikit/oxmenu.h"
#include "uikit/wavesound.h"

namespace {

// Runs an article window's search over the table behind DataSourceFinder and keeps controls,
// cursor and keyboard in step with it. BindSearchControls comes first; FullSearch then scans the
// table or takes given ids, and LocateAfterSearch or LocateTargetArticle place the cursor. The
// running search, the cancel button and the close query share searching_ and CancelRequested, so a
// search can be stopped from outside but neither started twice nor closed over. The hits of a scan
// are remembered, so that a changed article can leave them later without a new search. The
// wildcard mode is a separate object that keeps its choice in the user settings.
const QString kAsterixKey = QStringLiteral("TFPartsFinderBase.Asterix.Mode");
const QString kFirstFocusKey = QStringLiteral("TFPartsFinderBase.Input.FirstFocus");

// The fields the right-Shift walk looks in.
const QStringList kWalkFields = {"BZK", "BZL", "ARTN", "BSTN", "MATCH0", "EAN"};

} // namespace

// ---- wildcard mode ----

TAsterixSetup::TAsterixSetup(QWidget* owner, const QString& prefix, TFlatButton* button)
    : QObject(owner), prefix_(prefix.trimmed()), button_(button)
{
    // The blank belongs to the prefix, so a prefix "Suche" gives "Suche abc*" while an empty one
    // gives "abc*" without a leading blank.
    if (!prefix_.isEmpty())
        prefix_ += ' ';
    menu_ = new ToxPopupMenu(owner);
    SetYellowMenuLook(menu_, QStringLiteral("Suche"));
    auto make = [this](const QString& caption) {
        auto* item = new TMenuItem(menu_);
        item->SetCaption(caption);
        item->SetChecked(false);
        // the menu has checked the item already as it triggered it: the click toggles it once
        item->OnClick = [this](TMenuItem* sender) {
            // Takes back the check the menu has set, because ItemClick toggles by itself and
            // expects the state before the click. An unchecked item goes checked (menu), unchecked
            // (here), checked (ItemClick); without this line a click would end where it began.
            sender->SetChecked(!sender->Checked());
            ItemClick(sender);
        };
        menu_->Add(item);
        return item;
    };
    end_ = make(QStringLiteral("Asterix(*) am Ende\r\nanhängen"));
    both_ = make(QStringLiteral("Asterix(*) am Anfang\r\nund am Ende anhängen"));
    if (button_)
        button_->SetPopupMenu(menu_);
    mode_ = UserModeReadInteger(kAsterixKey, 2);
    // ShowMode uses the mode as index into an array of three texts, so a stored value outside 0 to
    // 2 has to be replaced before it gets there; a stored 7 becomes 0.
    if (mode_ < 0 || mode_ > 2)
        mode_ = 0;
    ShowMode();
}

void TAsterixSetup::ItemClick(TMenuItem* item)
{
    // A click on the item already checked clears it, and the other one is cleared in any case, so
    // both can be off (mode 0) but never both on.
    item->SetChecked(!item->Checked());
    (item == end_ ? both_ : end_)->SetChecked(false);
    mode_ = both_->Checked() ? 2 : end_->Checked() ? 1 : 0;
    UserModeWriteInteger(kAsterixKey, mode_);
    ShowMode();
}

void TAsterixSetup::ShowMode()
{
    // Sets the checks from mode_ instead of trusting the items, so the constructor and a click end
    // in the same picture of menu and button.
    end_->SetChecked(mode_ == 1);
    both_->SetChecked(mode_ == 2);
    static const char* texts[] = {"abc", "abc*", "*ab*"};
    if (button_)
        button_->SetCaption(prefix_ + QLatin1String(texts[mode_]));
}

// ---- the form base ----

TPartsFinderBase::TPartsFinderBase(QWidget* owner) : TFTorvelChannel(owner)
{
    SetName(QStringLiteral("PartsFinderBase"));
    // Made without a parent, so no QObject tree deletes it; the destructor does.
    DataSourceFinder = new db::DataSource(nullptr);
    PopupMenuextprinter = new ToxPopupMenu(this);
    PopupFindField = new ToxPopupMenu(this);
    FirstFocusItem = new TMenuItem(PopupFindField);
    FirstFocusItem->SetCaption(QStringLiteral("Eingabefeld immer zuerst aktivieren"));
    FirstFocusItem->SetChecked(UserModeReadBool(kFirstFocusKey, true));
    FirstFocusItem->OnClick = [](TMenuItem* item) {
        item->SetChecked(!item->Checked());
        UserModeWriteBool(kFirstFocusKey, item->Checked());
    };
    PopupFindField->Add(FirstFocusItem);
}

TPartsFinderBase::~TPartsFinderBase()
{
    try {
        // Reaches this class's FormDestroy even when a window overrides it, since the derived part
        // is already gone when a base destructor runs.
        FormDestroy();
    } catch (...) {
        // a destructor never throws; the base's own FormDestroy holds nothing that can fail
    }
    delete DataSourceFinder;
}

void TPartsFinderBase::FormCreate() {}

void TPartsFinderBase::FormDestroy() {}

void TPartsFinderBase::FormCloseQuery(bool& canClose)
{
    // The refused close is not repeated once the search has ended: this call only asks the search
    // to stop, and the window has to be closed again.
    if (searching_) {
        CancelRequested = true;   // the search ends first; the window stays
        canClose = false;
    }
}

bool TPartsFinderBase::IsFiltered()
{
    // A closed table counts as unfiltered, whatever its filter flag says.
    db::DataSet* t = ArticleTable();
    return t && t->Active() && t->Filtered();
}

db::DataSet* TPartsFinderBase::ArticleTable() const
{
    // Asked from the data source on each call instead of being kept, so a table changed there is
    // seen at once. Callers must expect null.
    return DataSourceFinder ? DataSourceFinder->dataSet() : nullptr;
}

void TPartsFinderBase::BindSearchControls(TDCCustomChoiceEdit* searchBox, TI_DBGrid* articleGrid, QWidget* calcButton,
                                          QProgressBar* progress, TFlatButton* cancelButton, TFlatButton* searchButton)
{
    // Only the pointers are kept; any of them may be null, and the code using them checks for
    // that. The controls have to exist before this call.
    SearchBox = searchBox;
    ArticleGrid = articleGrid;
    CalcButton = calcButton;
    Progress = progress;
    CancelButton = cancelButton;
    SearchButton = searchButton;
    if (ArticleGrid)
        ArticleGrid->SetDataSource(DataSourceFinder);
    // Just raises the flag. The search reads it through its callback, so it ends at its next poll
    // and not within the click.
    if (CancelButton)
        CancelButton->OnClick = [this](QObject*) { CancelRequested = true; };
    if (SearchBox) {
        SearchBox->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(SearchBox, &QWidget::customContextMenuRequested, this,
                [this](const QPoint& p) { PopupFindField->popup(SearchBox->mapToGlobal(p)); });
        textTarget_ = new TDMTextTarget(this);
        textTarget_->SetAcceptedFormats(TDMTextTarget::fmUrl | TDMTextTarget::fmText);
        textTarget_->SetAcceptorControl(SearchBox);
        textTarget_->OnCustomDrop = [this](const QString& text, int, const QPoint&) { return DropSearchText(text); };
        // Makes the same one-line test as DropSearchText, so for the same text the answer during
        // the drag agrees with the one at the drop.
        textTarget_->OnCanTake = [](const QMimeData* data) {
            bool refused = false;
            OneLineText(data->text(), refused, true);
            return !refused;
        };
        // Lets eventFilter see the box's keys before the box does; the mark for the right Shift
        // key depends on it.
        SearchBox->installEventFilter(this);
    }
    if (Progress)
        Progress->hide();
}

bool TPartsFinderBase::DropSearchText(const QString& text)
{
    if (!SearchBox || SearchBox->isReadOnly())
        return false;
    bool refused = false;
    const QString line = OneLineText(text, refused, true);
    // Checked before the box is touched, so a refused text leaves the old one standing.
    if (refused) {
        TellRefusedText(SearchBox, OneLineFieldRefusal());
        return false;
    }
    SearchBox->SetText(TSuggestComboBox::NormalizeSearchText(line));
    SearchBox->setFocus();
    return true;
}

void TPartsFinderBase::CountArticles()
{
    db::DataSet* t = ArticleTable();
    if (t && t->Active()) {
        // The index is remembered and put back, so the count does not change the order the user
        // sees. While the table is closed RecordTotal keeps its last value, 1000 at first, and
        // FullSearch passes that on to FindArticles.
        const QString index = t->IndexName();
        t->SetIndexName(QString());
        RecordTotal = t->RecordCount();
        t->SetIndexName(index);
    }
    if (ArticleGrid)
        ScaleFinderGridFonts({ArticleGrid}, 8);
}

void TPartsFinderBase::TellCommandFailed(const std::exception& e, const QString& leadIn)
{
    ShowExceptionMessage(e, leadIn);
    // Once set the flag stays set: a later error of another kind does not clear it.
    serverAwayTold_ = serverAwayTold_ || ServerUnreachable(e);
}

void TPartsFinderBase::ShowBubble(const QString& text)
{
    if (SearchBox)
        ShowMessageBubble(text, SearchBox, SearchBox->rect());
}

bool TPartsFinderBase::FullSearch(const TIntegerList* idList, const QString& indexName, int mode)
{
    db::DataSet* table = ArticleTable();
    // The search processes events while it runs, so a second start can arrive here in the middle
    // of the first; it is turned away. False then means that nothing ran, and searchFailed_ keeps
    // its value.
    if (!table || searching_)
        return false;
    const QString text = SearchBox ? SearchBox->Text() : QString();
    // The mode decides how many fields are compared: 5 for mode 0, otherwise 6. The count is kept
    // with the hits so that a single record can be tested again on equal terms.
    TFullPartsFind find(table, mode != 0 ? 6 : 5);
    find.Prepare(text);
    searching_ = true;
    // the cancel button stays usable; the focus comes back afterwards
    TDisabledWindow disabled(window(), {SearchButton, SearchBox, ArticleGrid});
    ShowBusyCursor();
    if (Progress)
        Progress->show();
    if (CancelButton) {
        CancelButton->setEnabled(true);
        CancelButton->show();
        CancelButton->raise();
    }
    ShowBubble(QStringLiteral("Suche läuft..\r\nESC bricht ab."));
    bool found = false;
    // A request left over from before would end the new search at its first poll.
    CancelRequested = false;
    ArticleSearchCallbacks cb;
    cb.ProgressStart = [this](int maximum) {
        if (Progress) {
            // A maximum of 0 would turn the QProgressBar into its endless busy display, so an
            // empty run still gets 1.
            Progress->setMaximum(std::max(1, maximum));
            Progress->setValue(0);
        }
    };
    cb.Progress = [this](int position) {
        if (Progress)
            Progress->setValue(std::min(position, Progress->maximum()));
    };
    cb.ShowSearchWait = [this] {
        if (Progress)
            Progress->setValue(Progress->maximum() / 2);
        ShowBubble(QStringLiteral("Suche läuft..\r\nBitte warten."));
    };
    // Without this the click on the cancel button or a close request would not be handled before
    // the search is over, and CancelRequested could not change in time.
    cb.ProcessEvents = [] { QCoreApplication::processEvents(); };
    cb.CancelRequested = [this] { return CancelRequested; };
    cb.SetFilterActive = [this](bool on) { SetFilterActive(on); };
    std::optional<QString> failure;   // the bubble's text for an error that stopped the search
    try {
        // With an id list there is no scan and found stays false, which is why the focus decision
        // further down looks at find.Hits as well.
        if (idList)
            find.Hits = *idList;
        else
            found = FindArticles(*table, find, text, mode, indexName, RecordTotal, cb);
        const ArticleSearchOutcome outcome = ApplySearchOutcome(*table, find, found, cb);
        // The earlier scan is forgotten first. Only a scan that ended in hits is remembered: an id
        // list has no text a record could be tested against. The ids are read back from the
        // table's filter, the same place DropCurrentFromScanHits compares them with.
        scanHits_.reset();
        if (!idList && outcome.result == ArticleSearchOutcome::Result::Hits)
            scanHits_ = TScanHits{text, find.FieldCount, table->Filter().values()};
        ShowBubble(outcome.Message());
    } catch (const std::exception& e) {
        failure = SearchFailedText(e);
        TellCommandFailed(e, SearchFailedLeadIn());
    }
    // Done after an error too, so the walk with the right Shift key uses the words of the text
    // last searched.
    SplitSearchWords(SearchWords, text);
    CancelRequested = false;
    searching_ = false;
    if (Progress)
        Progress->hide();
    ResetScreenCursor();
    // Released before the buttons are set and the grid gets the focus, since a disabled widget
    // does not take the focus.
    disabled.Release();
    if (SearchButton)
        SearchButton->setEnabled(!text.trimmed().isEmpty());
    if (CancelButton) {
        CancelButton->setEnabled(false);
        CancelButton->hide();   // the search button stands in its place
    }
    if (ArticleGrid) {
        ArticleGrid->update();
        if (found || !find.Hits.isEmpty())
            ArticleGrid->setFocus();
    }
    // LocateTargetArticle starts the search by clicking the button and gets no return value; it
    // learns of a failure from this field.
    searchFailed_ = failure.has_value();
    if (failure)
        ShowBubble(*failure);   // after the message box, which would take it down
    return !failure;
}

bool TPartsFinderBase::DropCurrentFromScanHits()
{
    db::DataSet* table = ArticleTable();
    if (!scanHits_ || !table || !table->Filtered() || table->IsEmpty())
        return false;
    const db::Predicate& filter = table->Filter();
    // The ids must equal the remembered ones, order included; any other filter means the table no
    // longer shows this scan's result.
    if (filter.kind() != db::Predicate::Kind::InSet || filter.values() != scanHits_->ids)
        return false;   // filtered otherwise since
    TFullPartsFind find(table, scanHits_->fieldCount);
    find.Prepare(scanHits_->text);
    // Repeats the scan's test for the current record alone: a match puts an entry into Hits, an
    // empty list means the text no longer finds the article.
    find.MatchRecord();
    if (!find.ID || !find.Hits.isEmpty())
        return false;   // still found
    scanHits_->ids.removeAll(QVariant(find.ID->AsInteger()));
    // With the last hit gone the filter is switched off, as an empty id set would leave an empty
    // table.
    if (scanHits_->ids.isEmpty()) {
        scanHits_.reset();
        table->SetFiltered(false);
        SetFilterActive(false);
        return true;
    }
    // Filter and remembered ids are shortened alike, {4, 7, 9} to {4, 9} when 7 leaves, so the
    // comparison above holds again at the next call.
    table->SetFilter(db::Predicate::InSet(QStringLiteral("ID"), scanHits_->ids));
    return true;
}

void TPartsFinderBase::LocateAfterSearch(bool scannerOn, bool warnWithoutPrice)
{
    // LocateTargetArticle is using the search for its own purpose and places the cursor itself.
    if (RequestBusy)
        return;
    db::DataSet* table = ArticleTable();
    const QString text = SearchBox ? SearchBox->Text() : QString();
    try {
        if (!scannerOn) {
            if (table)
                LocateBestArticle(*table, text);
        } else if (table && LocateBestArticle(*table, text)) {
            // With the warning on, a price of 0 or less leads to the question. A yes inserts and
            // empties the box for the next scan; a no plays the same sound as an article not found
            // and keeps the text.
            bool pass = !warnWithoutPrice || table->FieldByName("VKEU")->AsFloat() > 0;
            if (!pass)
                pass = SBAskYesNo(HtmlEscape(table->FieldByName("BZK")->AsString())
                                  + QStringLiteral("<BR>Diese Position hat <B>keinen Verkaufspreis.<BR>Trotzdem einfügen?"));
            if (pass) {
                InsertSelected(true);
                if (SearchBox)
                    SearchBox->SetText(QString());
            } else {
                PlayEventSound(2, true);
            }
        } else {
            PlayEventSound(2, true);
        }
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
    if (SearchBox && SearchBox->isEnabled() && SearchBox->isVisible())
        SearchBox->setFocus();
}

void TPartsFinderBase::LocateTargetArticle(TDataGrid* targetGrid, const QString& text)
{
    // Set before the click below, so that LocateAfterSearch stays out of the way during the
    // search; each way out has to clear it again.
    RequestBusy = !text.isEmpty();
    // Cleared beforehand because the click may not lead to a search at all, and an older failure
    // would then be taken for a new one.
    searchFailed_ = false;
    if (!text.isEmpty() && SearchBox) {
        SearchBox->SetText(text);
        if (SearchButton)
            SearchButton->Click();
    }
    if (searchFailed_) {
        // the search said what stopped it; the lookup below would fail the same way
        RequestBusy = false;
        raise();
        activateWindow();
        return;
    }
    bool onArticle = false;
    db::DataSet* table = ArticleTable();
    try {
        if (targetGrid && table && table->Active() && !table->IsEmpty()
            && targetGrid->GridModel() && targetGrid->GridModel()->HasArticle(targetGrid->Row())) {
            const int id = targetGrid->GridModel()->GetArticleID(targetGrid->Row());
            const db::Bookmark mark = table->GetBookmark();
            table->DisableControls();
            try {
                int examined = 0;
                // Looks for the row's article among the first 100 records only. One at place 101
                // counts as not there: the cursor goes back to the bookmark, and with a search
                // text LocateBestArticle chooses the record.
                for (table->First(); !table->Eof() && examined < 100; table->Next(), ++examined)
                    if (table->FieldByName("ID")->AsInteger() == id) {
                        onArticle = true;
                        break;
                    }
                if (!onArticle)
                    table->GotoBookmark(mark);
            } catch (...) {
                // The controls were disabled above and must be enabled on this way out too, or the
                // grid would stop following the table.
                table->EnableControls();
                throw;
            }
            table->EnableControls();
        }
        if (!text.isEmpty() && !onArticle && table)
            LocateBestArticle(*table, SearchBox ? SearchBox->Text() : text);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
    raise();
    activateWindow();
    RequestBusy = false;
}

void TPartsFinderBase::SetScannerMode(bool on)
{
    if (!SearchBox)
        return;
    SearchBox->SetEmptyText(on ? QStringLiteral("Artikelnummer, EAN, Suchbegriff..")
                               : QStringLiteral("Suchbegriff eingeben/wählen"));
    // The grid gets the focus only if the scanner is off, a grid is bound and the user has
    // switched off the option to go to the input first.
    if (on || !ArticleGrid || (FirstFocusItem && FirstFocusItem->Checked()))
        SearchBox->setFocus();
    else
        ArticleGrid->setFocus();
}

QString TPartsFinderBase::GetDragText() const
{
    db::DataSet* t = ArticleTable();
    if (!t || !t->Active() || t->IsEmpty())
        return QString();
    return t->FieldByName("BZK")->AsString();
}

QString TPartsFinderBase::GetBookmarkText() const
{
    db::DataSet* t = ArticleTable();
    if (!t || !t->Active() || t->IsEmpty())
        return QString();
    // Trimmed so that an article lacking one of the two texts leaves no blank at the edge.
    return (t->FieldByName("BZK")->AsString() + ' ' + t->FieldByName("ARTN")->AsString()).trimmed();
}

void TPartsFinderBase::SearchBoxKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    db::DataSet* table = ArticleTable();
    // While the list of suggestions is open the keys belong to it and must not move the table.
    if (!table || !table->Active() || (SearchBox && SearchBox->IsDroppedDown()))
        return;
    const int page = ArticleGrid ? std::max(1, ArticleGrid->VisibleRowCount()) : 10;
    // The key goes in by reference; eventFilter takes a 0 coming back as used up and keeps it from
    // the box.
    MoveDataSetByKey(table, page, key, shift);
    if (rightShift_)
        WalkToSearchWord(page);
}

void TPartsFinderBase::WalkToSearchWord(int page)
{
    db::DataSet* table = ArticleTable();
    std::vector<db::Field*> fields;
    // Fields the table does not have are passed over, so the walk also works on a table with fewer
    // columns.
    for (const QString& name : kWalkFields)
        if (db::Field* f = table->FindField(name))
            fields.push_back(f);
    if (RecordMatchesSearchWords(SearchWords, fields))
        return;
    // Starts one page back and tests up to 2 * page + 1 records: with a page of 10 these are the
    // ten before the current one, itself and the ten after. The first match wins, so one before
    // the current record is preferred to a nearer one after it.
    table->MoveBy(-page);
    for (int i = 0; i < 2 * page + 1; ++i) {
        if (RecordMatchesSearchWords(SearchWords, fields))
            return;
        table->Next();
        if (table->Eof())
            return;
    }
}

void TPartsFinderBase::closeEvent(QCloseEvent* event)
{
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    TFTorvelChannel::closeEvent(event);
}

bool TPartsFinderBase::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == SearchBox) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto* k = static_cast<QKeyEvent*>(event);
            // Qt::Key_Shift is the same for both sides, so the native key code has to tell them
            // apart.
            if (k->key() == Qt::Key_Shift && k->nativeVirtualKey() == 0xFFE2)
                rightShift_ = true;
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Shift)
                break;
            int key = k->key();
            // Exceptions must not leave a Qt event handler, so a database error is shown here.
            try {
                SearchBoxKeyDown(key, k->modifiers());
            } catch (const std::exception& e) {
                ShowExceptionMessage(e);
            }
            if (key == 0)
                return true;
            break;
        }
        case QEvent::KeyRelease:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Shift)
                rightShift_ = false;
            break;
        case QEvent::FocusOut:
            // A release after the focus has gone reaches another widget, and the mark would stay
            // set.
            rightShift_ = false;
            break;
        default:
            break;
        }
    }
    return TFTorvelChannel::eventFilter(watched, event);
}
