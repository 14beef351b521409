// Taking articles from the search window, from calculation results and by the
// direct insert into the grid of the window that asked.
#include <QApplication>
#include <QClipboard>
#include <QDateTime>

#include "editcontrols/dcedit.h"
#include "foundation/apperrors.h"
#include "foundation/messagebox.h"
#include "foundation/settings.h"
#include "foundation/strutils.h"
#include "manager/articlechooser.h"
#include "manager/articlesearch.h"
#include "partlines/partliststore.h"
#include "manager/finderadapter.h"
#include "manager/fulltextfilter.h"
#include "manager/partlinks.h"
#include "manager/partlisteditor.h"
#include "manager/partsfinder.h"
#include "manager/suggestcombobox.h"
#include "partlines/article.h"
#include "partlines/articlefromgrid.h"
#include "foundation/currency.h"
#include "partlines/datagrid.h"
#include "partlines/datagridmodel.h"
#include "partlines/partlisttext.h"
#include "partlines/pattern.h"
#include "platform/db/dataset.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "platform/numfmt.h"
#include "tablegrids/dbgrid.h"
#include "uikit/flatcontrols.h"
#include "uikit/oxmenu.h"
#include "uikit/wavesound.h"

namespace {

// Moves articles from the search table into the grid of the window that asked, on three ways: the
// rows chosen in the search window, the result lines of a calculation, and a direct insert without
// that window. The first two meet in InsertCurrentArticle, which also adds linked articles and has
// PutArticleIntoRow fill each row; the direct insert follows similar steps through callbacks. The
// article is mostly passed on as the current record of the table, so the cursor must stand on it
// before an insert. FirstPut and RequestRow choose the row, while ImportState and ImportQuantity
// tell where the quantity comes from.
const QString kStueck = QStringLiteral("Stueck");
const QString kWarnMissingLinks =
    QStringLiteral("<b>Warnung:</b><br> Ein oder mehrere verbundene Artikel wurden nicht gefunden.");

double RowQuantity(TDataGridModel& grid, int row) { return SafeStrToFloat(grid.FieldCell(kStueck, row)); }

// A row for the next article: after the current row (appended when it is the
// last) in insert mode, else appended at the end; the new row is current.
int NextRow(TDataGridModel& grid, bool insertMode)
{
    // With rows 0 to 4 and row 2 current, the new line becomes row 3; with row 4 current it is
    // appended as row 5. As the new row becomes current, repeated calls put articles below one
    // another in their order.
    const int current = grid.Row();
    if (insertMode && current >= 1 && current < grid.RowCount() - 1) {
        grid.InsertLine(current + 1, true);
        grid.SetRow(current + 1);
        return current + 1;
    }
    grid.AppendLine();
    const int last = grid.RowCount() - 1;
    grid.SetRow(last);
    return last;
}

} // namespace

// ---- the search window ----

bool TPartsFinder::InsertModeOn() const { return MNU_INSERTMODE && MNU_INSERTMODE->Checked(); }

int TPartsFinder::MakeNextRow()
{
    // Without a target grid there is no row, which -1 says; callers check for the grid first.
    TDataGridModel* grid = TargetModel();
    return grid ? NextRow(*grid, InsertModeOn()) : -1;
}

namespace {
QString NotTakenLeadIn() { return SBErrorPrefix() + QStringLiteral("<b>Die Artikel wurden nicht übernommen.</b><BR>"); }

// A command taking articles runs: the filter's own errors pass on to it.
struct TTakingArticles {
    // A counter instead of a flag allows nested commands, and the destructor lowers it on every
    // way out, exceptions included. Copying is forbidden because each copy would lower it once
    // more.
    explicit TTakingArticles(int& depth) : depth_(depth) { ++depth_; }
    ~TTakingArticles() { --depth_; }
    TTakingArticles(const TTakingArticles&) = delete;
    TTakingArticles& operator=(const TTakingArticles&) = delete;
    int& depth_;
};
} // namespace

void TPartsFinder::Accept(int action)
{
    TTakingArticles taking(takingArticles_);
    try {
        if (action == 1) {
            FindBox->BeginAddTerms();
            // Closes the bracket opened by BeginAddTerms even when an insert throws.
            struct End {
                TSuggestComboBox* box;
                ~End() { box->EndAddTerms(); }
            } end{FindBox};
            db::DataSet* t = TPartsFinderBase::ArticleTable();
            TBookmarkList* marks = DBARTMAINEXARTF->SelectedRows();
            if (t && t->Active() && marks->Count() > 0) {
                // Marked rows can lie outside the current filter, so it goes off before the
                // bookmarks are visited. A bookmark that no longer leads to a record is passed
                // over without a message.
                SetFilterActive(false);
                for (int i = 0; i < marks->Count(); ++i)
                    if (t->GotoBookmark(marks->Items(i)))
                        InsertCurrentArticle();
            } else if (t && t->Active() && !t->IsEmpty()) {
                InsertCurrentArticle();
            }
        } else if (action == 6) {
            // a cancelled editor made nothing: the window stays as it was
            if (!NewArticleFromTargetRow())
                return;
        }
    } catch (const std::exception& e) {
        if (action == 1) {
            // nothing closes over it: the window stays for another try
            TellCommandFailed(e, NotTakenLeadIn());
            return;
        }
        // For other actions the error is shown and the window still closes, with the result for
        // cancel.
        ShowExceptionMessage(e);
    }
    // Set before closing. A visible modal window is left to end through this result; only the
    // other cases need the explicit close.
    SetModalResult(action == 1 ? mrOk : mrCancel);
    if (!isVisible() || !isModal())
        close();
}

void TPartsFinder::InsertSelected(bool withSound)
{
    if (withSound)
        PlayEventSound(3, false);
    db::DataSet* t = TPartsFinderBase::ArticleTable();
    if (!t || !t->Active() || t->IsEmpty())
        return;
    // The terms of all articles taken here are collected in one bracket; the matching EndAddTerms
    // stands behind the catch, so it is reached after a reported error as well.
    FindBox->BeginAddTerms();
    TTakingArticles taking(takingArticles_);
    try {
        TBookmarkList* marks = DBARTMAINEXARTF->SelectedRows();
        if (marks->Count() > 0) {
            // Has to come before the filter goes off, as the rows on screen change with it.
            DBARTMAINEXARTF->SaveRowPosition();
            SetFilterActive(false);
            for (int i = 0; i < marks->Count(); ++i)
                if (t->GotoBookmark(marks->Items(i)))
                    InsertCurrentArticle();
            // back to the row under the hand, where it was on screen before the filter went off
            DBARTMAINEXARTF->RestoreRowPosition();
            // Without this the next insert would take the same rows again. An error skips the
            // line.
            marks->Clear();
            DBARTMAINEXARTF->viewport()->update();
        } else {
            InsertCurrentArticle();
        }
    } catch (const std::exception& e) {
        TellCommandFailed(e, NotTakenLeadIn());
    }
    FindBox->EndAddTerms();
}

void TPartsFinder::InsertCurrentArticle()
{
    db::DataSet* t = TPartsFinderBase::ArticleTable();
    TDataGridModel* grid = TargetModel();
    if (!t || !grid || !Adapter || t->IsEmpty())
        return;
    if (Adapter->RefusesArticle(t))
        return;
    // Read now, because looking up the linked articles moves the table away from this record.
    const qint32 mainId = t->FieldByName(QStringLiteral("ID"))->AsInteger();
    TPartLinkStack links;
    if (!DataFolder.isEmpty()) {
        TDIPartLink file(DataFolder);
        file.GetLinks(mainId, links);
    }
    // Both values are changed for linked articles and put back on the normal way as well as in the
    // catch.
    const bool oldStock = stockdirect->Checked();
    const quint8 oldRestrictions = Adapter->Restrictions;
    int missing = 0;
    try {
        // The question depends on the menu option; with it off the linked articles are inserted
        // unasked. A no drops the links only, the main article still goes in.
        if (links.Count() > 0 && MNU_PARTLINKWARN->Checked()
            && !SBAskYesNo(QStringLiteral("<B>") + QString::number(links.Count())
                           + QStringLiteral(" verbundene</B> Artikel zusätzlich einfügen?")))
            links.Clear();
        // Makes PutArticleIntoRow ask for the main article's quantity, since the quantities of the
        // linked ones are worked out from it.
        if (links.Count() > 0)
            stockdirect->SetChecked(true);
        // The first article goes into the row the request came from, later ones into a new row.
        int row = FirstPut ? RequestRow : MakeNextRow();
        // If the requested row does not exist, the first article takes the current row but never
        // row 0: a request for -1 with row 0 current ends in row 1.
        if (row < 1 || row >= grid->RowCount())
            row = FirstPut ? std::max(1, grid->Row()) : row;
        PutArticleIntoRow(row);
        Adapter->Changed(1);
        // Cleared only after PutArticleIntoRow, which reads it to decide on the default quantity
        // and the row to use for it.
        FirstPut = false;
        if (links.Count() > 0) {
            // From here on PutArticleIntoRow asks for no quantity. The flag must not be set
            // earlier, or the main article's question would be lost as well.
            Adapter->Restrictions |= TPartsFinderCustomInterface::LinkedInsertRunning;
            const double mainQuantity = RowQuantity(*grid, row);
            // Linked articles need not be among the search hits, so the table has to be unfiltered
            // before Locate.
            SetFilterActive(false);
            if (t->Filtered())
                t->SetFiltered(false);
            for (int i = 0; i < links.Count(); ++i) {
                const TPartLink* link = links.Items(i);
                bool ok = false;
                const int id = link->LinkedId.trimmed().toInt(&ok);
                // An id that is no whole number, such as "12a", is counted as missing just like
                // one the table does not have. Refused articles are passed over without being
                // counted.
                if (!ok || !t->Locate(QStringLiteral("ID"), id)) {
                    ++missing;
                    continue;
                }
                if (Adapter->RefusesArticle(t))
                    continue;
                const int linkRow = MakeNextRow();
                PutArticleIntoRow(linkRow);
                const int qRow = linkRow;
                // Written after the article has filled the row, because the quantity then standing
                // there is one of the inputs.
                grid->SetFieldCell(kStueck, qRow, LinkQuantityText(*link, mainQuantity, grid->FieldCell(kStueck, qRow)));
                if (Adapter->OnGridEdited)
                    Adapter->OnGridEdited(kStueck, qRow);
                Adapter->Changed(1);
            }
        }
    } catch (...) {
        // The settings are restored before the message and before the error goes on, so whoever
        // handles it finds the window as it was. Linked articles missed up to then are still
        // reported.
        stockdirect->SetChecked(oldStock);
        Adapter->Restrictions = oldRestrictions;
        if (missing > 0)
            SBShowMessage(kWarnMissingLinks);
        throw;
    }
    stockdirect->SetChecked(oldStock);
    Adapter->Restrictions = oldRestrictions;
    if (missing > 0)
        SBShowMessage(kWarnMissingLinks);
}

void TPartsFinder::PutArticleIntoRow(int row)
{
    db::DataSet* t = TPartsFinderBase::ArticleTable();
    TDataGridModel* grid = TargetModel();
    if (!t || !grid || !Adapter)
        return;
    const bool longText = fclongstrings->Checked();
    bool tiers = false;
    bool asked = false;
    // Purchases know neither the special price nor the tier question here; they get only the
    // default quantity.
    if (PurchaseMode()) {
        Adapter->InsertArticle(0, row, false, 0, 0, longText, t);
        if (FirstPut && row < grid->RowCount() && IsNearZero(RowQuantity(*grid, row)))
            grid->SetFieldCell(kStueck, row, QStringLiteral("1"));
    } else {
        const long double special = Adapter->GetSpecialPrice(t);
        // Tiers are offered only where the customer side returns no special price and a pattern is
        // there to supply currency and price kind.
        if (special == 0 && Adapter->Pattern) {
            asked = true;
            // a calculation module's quantity is the one the tier question offers, and stays when
            // the question is not asked
            if (ImportState == 2 && row >= 1 && row < grid->RowCount())
                grid->SetFieldCell(kStueck, row, ImportedQuantityText());
            tiers = AskStepPriceQuantity(row, Adapter->Pattern->SecondCurrency, Adapter->Pattern->NetPrices,
                                         Adapter->GetTierInput(t) != 0, *t, *grid);
        }
        Adapter->InsertArticle(0, row, false, 0, 0, longText, t);
        // A quantity chosen with the tiers is kept; otherwise an empty or zero quantity of the
        // first article becomes 1. Later articles get no default at this point.
        if ((!tiers || !asked) && FirstPut && row < grid->RowCount() && IsNearZero(RowQuantity(*grid, row)))
            grid->SetFieldCell(kStueck, row, QStringLiteral("1"));
    }
    // suggestions and history
    try {
        TCallBackHelperFunc terms;
        const auto cell = [&](const char* name) { return grid->FieldCell(QString::fromLatin1(name), row); };
        TSuggestComboBox::AddIfNotEmpty(cell("Bezeichnung1"), terms.Lines());
        TSuggestComboBox::AddIfNotEmpty(cell("Artikelnummer"), terms.Lines());
        TSuggestComboBox::AddIfNotEmpty(cell("BestellNummer"), terms.Lines());
        TSuggestComboBox::AddWordPermutations(cell("Bezeichnung1"), terms.Lines(), 20);
        FindBox->AddTerms(3, true, terms);
    } catch (const std::exception&) {
        // the search box's suggestions are a convenience; the article stands in the row all the same
    }
    const qint32 id = t->FieldByName(QStringLiteral("ID"))->AsInteger();
    // A failed history entry is reported but does not undo the insert, and the steps below still
    // run.
    try {
        if (History && History->Store.Active)
            History->Store.Touch(t->FieldByName(QStringLiteral("BZK"))->AsString(),
                                 t->FieldByName(QStringLiteral("ARTN"))->AsString(), false, 0, AddressId(), id);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Der Artikelverlauf konnte nicht geschrieben werden.<BR>"));
    }
    TargetIds.append(id);
    // The first article stands in the row given; for later ones the adapter's LastRow names the
    // line the quantity belongs to.
    const int quantityRow = FirstPut ? row : Adapter->LastRow;
    // Writing the whole stock as quantity takes precedence over the question below, but not over
    // an import, which brings its own quantity.
    if (ImportState == 0 && MNU_FULLSTOCKPUT->Visible() && MNU_FULLSTOCKPUT->Checked()) {
        if (quantityRow >= 1 && quantityRow < grid->RowCount())
            grid->SetFieldCell(kStueck, quantityRow,
                               FormatFloat(GetAmountFormat(), t->FieldByName(QStringLiteral("BST"))->AsFloat()));
        return;
    }
    // Nothing is asked when the tiers have settled the quantity or while linked articles run. An
    // import always gets here: state 2 writes its quantity, state 1 has none that can be used and
    // asks for it.
    if (!tiers && (ImportState != 0 || stockdirect->Checked())
        && !(Adapter->Restrictions & TPartsFinderCustomInterface::LinkedInsertRunning))
        PutStockQuantity(quantityRow);
    Adapter->AfterInsert(row, 0);
    FindBox->selectAll();
    if (TDataGrid* g = TargetGrid())
        g->update();
}

void TPartsFinder::PutStockQuantity(int row)
{
    TDataGridModel* grid = TargetModel();
    // Row 0 is refused too, as lines for articles start at 1.
    if (!grid || row == -1 || row < 1 || row >= grid->RowCount())
        return;
    if (ImportState == 2)
        grid->SetFieldCell(kStueck, row, ImportedQuantityText());
    else
        AskLineQuantity(*grid, row, QString());
    // Sent by hand after the cell has been written, so the owner of the grid learns of the new
    // quantity.
    if (Adapter && Adapter->OnGridEdited)
        Adapter->OnGridEdited(kStueck, row);
    FindBox->selectAll();
}

QString TPartsFinder::ImportedQuantityText() const
{
    // Goes through a number so that the imported text appears in the grid's own quantity format.
    return FormatFloat(GetAmountFormat(), SafeStrToFloat(ImportQuantity));
}

bool TPartsFinder::NewArticleFromTargetRow()
{
    if (!EditingPossible()) {
        SBShowMessage(QStringLiteral("Diese Funktion ist <b>hier nicht möglich</b>."));
        return false;
    }
    if (!Adapter || (Adapter->Options & TPartsFinderCustomInterface::NoNewFromRow))
        return false;
    TDataGridModel* grid = TargetModel();
    db::DataSet* t = TPartsFinderBase::ArticleTable();
    if (!grid || !t || RequestRow < 1 || RequestRow >= grid->RowCount())
        return false;
    TPartClass article;
    bool ok = false;
    int b = grid->FieldCell(QStringLiteral("ID_Artikel"), RequestRow).trimmed().toInt(&ok);
    // An empty or unreadable id counts as a row without an article.
    if (!ok)
        b = 0;
    const bool second = Adapter->Pattern && Adapter->Pattern->SecondCurrency;
    // Without a pattern the main currency and net prices apply.
    const bool net = !Adapter->Pattern || Adapter->Pattern->NetPrices;
    // A row without an article supplies the data for the new one and is linked to it afterwards. A
    // row that has one stays untouched, and the new article gets a line of its own.
    if (b <= 0) {
        PartFromGridRow(article, *grid, second, RequestRow, 0, net);
        article.BZL = grid->FieldCell(QStringLiteral("Bezeichnung2"), RequestRow);
        article.EKEU = 0;
        // the price as the row shows it, exactly, stored as the article's net main-currency price
        // with the four decimals the currency keeps
        const QString shown = grid->FieldCell(QStringLiteral("Einzelbetrag"), RequestRow).trimmed();
        const double tax = SafeStrToFloat(grid->FieldCell(QStringLiteral("Steuer"), RequestRow));
        article.VKEU = 0;
        try {
            TExactAmount price;
            // Text that is no amount leaves the price at 0 without a message; only an amount
            // beyond the range is reported.
            if (TExactAmount::TryParse(shown, price))
                article.VKEU = StoredValue(DisplayToStoredAmount(second, net, tax, price));
        } catch (const ECurrencyRangeError&) {
            // the editor opens with no price, and the user is told why
            SBShowMessage(QStringLiteral("Der Einzelbetrag <b>") + HtmlEscape(shown.left(40)) +
                          QStringLiteral("</b> ist zu groß für einen Preis und wird nicht übernommen."));
        }
        article.MiddEK = 0;
    } else {
        // a new article after the row's one starts empty, in the list's prices, with the factor
        // of the first group
        article.Reset(*GetTorvelSettings().PriceGroups, second, net);
    }
    const int newId = EditArticleEntry()(article, t, QStringLiteral("Artikel anlegen"));
    // Up to here the grid is unchanged, so a cancelled editor needs nothing undone.
    if (newId < 0)
        return false;
    if (b > 0) {
        // Moves the request to the line after the article's row. In a grid of five rows, a request
        // in row 3 inserts a new row 4, while one in row 4 appends row 5.
        ++RequestRow;
        if (RequestRow < grid->RowCount())
            grid->InsertLine(RequestRow, true);
        else
            grid->AppendLine();
    }
    // Written before the lookup, so the row is tied to the new article even if Locate does not
    // find it.
    grid->SetFieldCell(QStringLiteral("ID_Artikel"), RequestRow, QString::number(newId));
    if (t->Locate(QStringLiteral("ID"), newId))
        Adapter->InsertArticle(RequestColumn, RequestRow, false, 0, 0, true, t);
    return true;
}

// ---- calculation results ----

TCalcStringsA::TCalcStringsA(QObject* owner) : TCalcStrings(owner) {}

void TCalcStringsA::InsertCalcResults()
{
    TPartsFinder* f = Finder;
    if (!f)
        return;
    if (Helper.isEmpty()) {
        SBShowMessage(QStringLiteral("<B>Keine Daten ermittelt."));
        return;
    }
    db::DataSet* t = f->ArticleTable();
    if (!t || !t->Active())
        return;
    QStringList missing;
    // Keeps the grid from following each filter and lookup of the loop.
    t->DisableControls();
    try {
        f->SetFilterActive(false);
        if (t->Filtered())
            t->SetFiltered(false);
        for (const QString& raw : std::as_const(Helper)) {
            // Set anew for each line; otherwise a line without a quantity would inherit state 2
            // from the one before.
            f->ImportState = 1;
            // an article number, a comma and a quantity: a quoted line as comma text, else the
            // quantity is all after the first comma, so a decimal comma ("2,5") stays in it
            const QString line = raw.left(1000);
            QStringList items;
            if (line.contains(QLatin1Char('"'))) {
                items = SplitCommaText(line);
            } else {
                const qsizetype comma = line.indexOf(QLatin1Char(','));
                items = comma < 0 ? QStringList{line} : QStringList{line.left(comma), line.mid(comma + 1)};
            }
            // A line with only a number gets an empty quantity, so both items can be read below.
            while (items.size() < 2)
                items.append(QString());
            const QString number = items[0].trimmed();
            const QString quantity = items[1].trimmed();
            f->ImportQuantity = quantity;
            double q = 0;
            // Only a readable quantity other than zero counts as given; "0" and an empty one leave
            // state 1, in which the user may be asked.
            if (TryStrToFloat(quantity, q) && !IsNearZero(q))
                f->ImportState = 2;
            bool found = false;
            // The filter narrows the table first, then the best match by article number is chosen
            // among what is left. An empty number is not searched and ends up with the missing
            // ones.
            if (!number.isEmpty() && ApplyArticleFullTextFilter(t, number, 0, QStringLiteral("*")))
                found = LocateBestMatch(*t, 1000, number, QStringLiteral("ARTN"));
            if (found) {
                // The controls are switched on for the details and the insert and off again before
                // the next line. InsertSelected stays silent, as one sound follows for the whole
                // run.
                t->EnableControls();
                f->ShowArticleDetails();
                f->InsertSelected(false);
                t->DisableControls();
            } else {
                // Quantity first, then number, for instance "3 4711"; trimmed for lines without a
                // quantity.
                missing << (quantity + QLatin1Char(' ') + number).trimmed();
            }
            if (t->Filtered())
                t->SetFiltered(false);
        }
        const int foundCount = int(Helper.size()) - int(missing.size());
        if (missing.isEmpty()) {
            PlayEventSound(3, false);
        } else {
            PlayEventSound(2, false);
            // The clipboard gets the complete list, while the message shows its first 500
            // characters.
            QApplication::clipboard()->setText(missing.join(QStringLiteral("\r\n")));
            QString list = missing.join(QStringLiteral("\n"));
            const bool more = list.size() > 500;
            // Cut before escaping, so the cut cannot fall inside an HTML entity.
            list = HtmlEscape(list.left(500)).replace(QLatin1Char('\n'), QStringLiteral("<br>"));
            if (more)
                list += QStringLiteral("<br><b>und mehr..");
            SBShowMessage(QStringLiteral("<b>") + QString::number(foundCount) + QStringLiteral(" Artikel gefunden.<br>")
                              + QStringLiteral("Folgende Artikel wurden nicht gefunden:</b><br>") + list,
                          QStringLiteral("Die nicht gefundenen Artikel finden Sie jetzt in der Zwischenablage."));
        }
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
    try {
        if (t->Filtered())
            f->SetFilterActive(false);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
    // An error may have struck while the controls were on or off, so the number of calls still
    // open is not known here; the loop runs until none is left.
    while (t->ControlsDisabled())
        t->EnableControls();
    // Left set, the next article taken by hand would be treated as part of an import.
    f->ImportState = 0;
}

// ---- direct insert ----

bool DirectLookup(db::DataSet& table, const QString& fieldName, const QString& text)
{
    // Up to two characters, such as "M8", are looked up directly in the one field; from three on,
    // as with "M8x", the full-text filter narrows the table and the best article among the hits is
    // taken.
    if (text.size() <= 2) {
        // Switches to the index named like the field, if there is one and it is not active
        // already; otherwise the present order stays.
        if (table.IndexName().compare(fieldName, Qt::CaseInsensitive) != 0) {
            for (const auto& index : table.IndexDefs())
                if (index.name.compare(fieldName, Qt::CaseInsensitive) == 0) {
                    table.SetIndexName(index.name);
                    break;
                }
        }
        return table.Locate(fieldName, text, db::loCaseInsensitive);
    }
    table.SetIndexName(QString());
    // The filter is still on when this returns, whether something was found or not; the caller has
    // to take it off.
    if (!ApplyArticleFullTextFilter(&table, text, 0, QStringLiteral("*")))
        return false;
    if (table.IsEmpty())
        return false;
    return LocateBestArticle(table, text);
}

QString DirectLookupField(const QString& columnField)
{
    // The description column is looked up by article number as well, so a number typed there finds
    // its article.
    if (columnField == QLatin1String("Bezeichnung1") || columnField == QLatin1String("Artikelnummer"))
        return QStringLiteral("ARTN");
    if (columnField == QLatin1String("BestellNummer"))
        return QStringLiteral("BSTN");
    // Empty means that the column offers no lookup.
    return {};
}

TDirectPartsFinder::TDirectPartsFinder(TMPattern* pattern, int articleId,
                                       const TPartsFinderCustomInterface::TInsertArticleEvent& insert,
                                       db::DataSet* table, TDataGrid* grid, const TCallbacks& callbacks)
{
    TDataGridModel* model = grid ? grid->GridModel() : nullptr;
    // The constructor does the whole job and Inserted holds the result; it stays unset if there is
    // no grid model, no table or no valid current row. Past this point grid is not null.
    if (!model || !table || model->Row() <= 0 || model->Row() >= model->RowCount())
        return;
    bool found = false;
    bool serverAway = false;
    try {
        const int row = model->Row();
        // A known id is located directly; the cell's text matters only without one.
        if (articleId > 0) {
            found = table->Locate(QStringLiteral("ID"), articleId);
        } else {
            const QString lookup = DirectLookupField(model->ColumnFieldName(model->Col()));
            const QString text = model->Cells(model->Col(), row).trimmed().left(1000);
            // An empty cell ends the matter here, so the external editor further down does not
            // open for it.
            if (text.isEmpty())
                return;
            // In a column without lookup only a filter left on the table is taken off.
            if (lookup.isEmpty()) {
                if (table->Filtered())
                    table->SetFiltered(false);
                return;
            }
            found = DirectLookup(*table, lookup, text);
        }
        // a refused article leaves the row as it was, and no search opens
        if (found && !(callbacks.Refuse && callbacks.Refuse(table))) {
            // The tier question needs the callback, a special price of 0 and a pattern; if one is
            // missing the article goes in without it.
            if (callbacks.SpecialPrice && callbacks.SpecialPrice(table) == 0 && pattern)
                AskStepPriceQuantity(row, pattern->SecondCurrency, pattern->NetPrices,
                                     callbacks.TierInput && callbacks.TierInput(table) != 0, *table, *model);
            if (insert)
                insert(0, row, false, 0, 0, true, table);
            // Fills in 1 only where neither the tiers nor the insert left a quantity.
            if (row < model->RowCount() && IsNearZero(RowQuantity(*model, row)))
                model->SetFieldCell(kStueck, row, QStringLiteral("1"));
            if (callbacks.AfterInsert) {
                // Makes the row current again before the callback, since the insert may have moved
                // it.
                model->SetRow(row);
                callbacks.AfterInsert(row, 0);
            }
            // Set before the linked articles, so an error among them does not hide that the main
            // article is in.
            Inserted = true;
            // linked articles, always asked
            TPartLinkStack links;
            QString folder;
            // The link file lies in the folder of the table's connection; for other kinds of table
            // there is no folder and so no links.
            if (auto* sql = dynamic_cast<db::SqlTable*>(table))
                if (sql->Connection())
                    folder = sql->Connection()->Path();
            if (!folder.isEmpty()) {
                TDIPartLink file(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
                file.GetLinks(table->FieldByName(QStringLiteral("ID"))->AsInteger(), links);
            }
            if (links.Count() > 0
                && SBAskYesNo(QStringLiteral("<B>") + QString::number(links.Count())
                              + QStringLiteral(" verbundene</B> Artikel zusätzlich einfügen?"))) {
                // Read before the loop, while the main article's quantity is final; each linked
                // quantity is derived from it.
                const double mainQuantity = RowQuantity(*model, row);
                if (table->Filtered())
                    table->SetFiltered(false);
                int missing = 0;
                for (int i = 0; i < links.Count(); ++i) {
                    const TPartLink* link = links.Items(i);
                    bool ok = false;
                    const int id = link->LinkedId.trimmed().toInt(&ok);
                    if (!ok || !table->Locate(QStringLiteral("ID"), id)) {
                        ++missing;
                        continue;
                    }
                    if (callbacks.Refuse && callbacks.Refuse(table))
                        continue;
                    // Always in insert mode: after a main article in row 3 the linked ones take
                    // rows 4, 5 and so on, ahead of the lines that followed.
                    const int linkRow = NextRow(*model, true);
                    if (insert)
                        insert(0, linkRow, false, 0, 0, true, table);
                    model->SetFieldCell(kStueck, linkRow,
                                        LinkQuantityText(*link, mainQuantity, model->FieldCell(kStueck, linkRow)));
                }
                if (missing > 0)
                    SBShowMessage(kWarnMissingLinks);
            }
            grid->update();
            PlayEventSound(3, false);
            grid->setFocus();
        }
    } catch (const std::exception& e) {
        // without the server the search window would fail the same way: this one message
        serverAway = ServerUnreachable(e);
        if (serverAway)
            SBShowMessage(ServerAwayMessage(QStringLiteral("Der Artikel konnte nicht gesucht werden."), e,
                                            QStringLiteral("Drücken Sie wieder [F3]")));
        else
            ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Der Artikel konnte nicht gesucht werden.<BR>"));
    }
    // Opens the grid's external editor when the lookup failed or found nothing. A refused article
    // counts as found, and an error after the lookup leaves found set, so neither opens it.
    if (!found && !serverAway)
        grid->ShowExternalEditor();
    try {
        // Takes off the filter DirectLookup may have left, after success and failure alike.
        if (table->Filtered())
            table->SetFiltered(false);
    } catch (const std::exception& e) {
        // without the server this fails for the reason just said; the next search sets its own filter
        if (!serverAway)
            ShowExceptionMessage(e);
    }
}
