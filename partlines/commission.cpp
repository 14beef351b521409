// Commission entries per article and group, and a document's commission line by line.
#include "partlines/commission.h"

#include "foundation/apperrors.h"
#include "foundation/busycursor.h"
#include "uikit/channels.h"
#include "foundation/messagebox.h"
#include "foundation/strutils.h"
#include "foundation/suitetables.h"
#include "foundation/currency.h"
#include "partlines/pattern.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "platform/numfmt.h"
#include "platform/seams.h"

#include <cmath>

namespace {

QString Amount(double value) { return FormatLongDouble(GetAmountFormat(), value); }
QString Amount(const TExactAmount& value) { return value.Format(GetAmountFormat()); }

TExactAmount Hundred() { return TExactAmount::FromInt(100); }

// TODATE 0 has no end; otherwise the entry applies until the end of that day.
bool EntryApplies(db::DataSet& table)
{
    // Dates count in days, so adding 1 moves the limit to the following midnight: with TODATE
    // 45000 the entry still applies at 45000.99 and no longer at 45001.
    const double toDate = table.FieldByName("TODATE")->AsDateTime();
    return toDate == 0 || FromQDateTime(CurrentDateTime()) < toDate + 1;
}

// Type 0 is a percentage of the price, type 1 an amount per unit, type 2 a percentage of the
// profit. A value of 5 with quantity 2 and price 100 gives 10 for type 0 and also 10 for type 1.
// Other types give zero. `type` is set before the calculation, so the caller has it even when an
// amount is out of range.
TExactAmount EntryValue(db::DataSet& table, const TExactAmount& profitPerUnit, const TExactAmount& price,
                        double quantity, int& type)
{
    type = table.FieldByName("TYPE")->AsInteger();
    try {
        const TExactAmount value = TExactAmount::FromDouble(table.FieldByName("VALUE")->AsFloat());
        const TExactAmount qty = TExactAmount::FromDouble(quantity);
        switch (type) {
        case 0: return value * qty * price / Hundred();
        case 1: return value * qty;
        case 2: return value * qty * profitPerUnit / Hundred();
        default: break;
        }
    } catch (const ECurrencyRangeError&) {
        // an entry beyond any amount (a value or quantity of 1e30) adds nothing, as no line can pay it
    }
    return {};
}

// A missing table is no error: the null pointer makes GetItem return false without a message.
std::unique_ptr<db::SqlTable> OpenIfPresent(db::DbConnection& connection, const char* name, const char* index)
{
    if (!connection.TableExists(QLatin1String(name)))
        return nullptr;
    auto table = std::make_unique<db::SqlTable>(&connection, QLatin1String(name), QLatin1String(index));
    table->Open();
    return table;
}

} // namespace

QString ProvisionsMethodeText(TProvisionsMethode methode)
{
    switch (methode) {
    case TProvisionsMethode::prvm_inactiv: return QStringLiteral("Inaktiv.");
    case TProvisionsMethode::prvm_no: return QStringLiteral("Nur Provision auf bestimmte Artikel möglich.");
    case TProvisionsMethode::prvm_fromSales: return QStringLiteral("Provision in % auf Umsatz.");
    case TProvisionsMethode::prvm_fromProfit: return QStringLiteral("Provision in % auf Gewinn.");
    case TProvisionsMethode::prvm_fix: return QStringLiteral("Feste Provision in aktueller Währung.");
    }
    return QString();
}

QString ProvisionsMethodeCaption(TProvisionsMethode methode)
{
    switch (methode) {
    case TProvisionsMethode::prvm_fromSales:
    case TProvisionsMethode::prvm_fromProfit: return QStringLiteral("In %:");
    case TProvisionsMethode::prvm_fix: return QStringLiteral("Fester Wert:");
    default: return QString();
    }
}

// ---- TProvisionsGlobalInfo ----

TProvisionsGlobalInfo::TProvisionsGlobalInfo() = default;
TProvisionsGlobalInfo::~TProvisionsGlobalInfo() = default;

// A table that was not created and one that was closed both count as not open.
bool TProvisionsGlobalInfo::ArticleTableOpen() const { return articleTable_ && articleTable_->Active(); }
bool TProvisionsGlobalInfo::GroupTableOpen() const { return groupTable_ && groupTable_->Active(); }

void TProvisionsGlobalInfo::Open(db::DbConnection& connection)
{
    try {
        // The last argument names the index that FindKey in GetItem searches: article number here,
        // group number for the second table.
        articleTable_ = OpenIfPresent(connection, suitetables::kProvItemsGlobalTable, "ART_ID");
        groupTable_ = OpenIfPresent(connection, suitetables::kProvItemsGlobal2Table, "GRUP");
    } catch (const std::exception& e) {
        // Both tables are dropped even if the first opened, so no half-open pair remains after a
        // failure.
        articleTable_.reset();
        groupTable_.reset();
        SBShowMessage(QStringLiteral("Provisionstabellen[PROVITEMSGLOBAL.*  PROVITEMSGLOBAL2.*] können nicht "
                                     "geöffnet werden:<BR><B>") +
                      HtmlEscape(ExceptionText(e)));
    }
}

// An entry for the article takes precedence over one for its group. True means an entry was found,
// not that it pays something: an expired one returns true with a zero value.
bool TProvisionsGlobalInfo::GetItem(const QString& articleIdText, int groupId, const QString& text,
                                    TProvisionsGlobalInfoResult& result, double taxRate,
                                    const TExactAmount& profitPerUnit, const TExactAmount& price, double quantity)
{
    (void)taxRate;
    // Cleared first, so a caller reusing `result` cannot see figures from the previous article.
    result = TProvisionsGlobalInfoResult();
    // Both tables are required, even though an article entry alone could answer the request.
    if (!ArticleTableOpen() || !GroupTableOpen())
        return false;
    try {
        bool ok = false;
        const qint64 articleId = articleIdText.trimmed().toLongLong(&ok);
        if (ok && articleTable_->FindKey({articleId})) {
            // An expired article entry still ends the search: value and text stay empty and the
            // group is not asked.
            if (EntryApplies(*articleTable_)) {
                result.Value = EntryValue(*articleTable_, profitPerUnit, price, quantity, result.Type);
                result.Text = articleTable_->FieldByName("BZ")->AsString() + QStringLiteral(" - ") +
                              articleTable_->FieldByName("ARTN")->AsString();
            }
            return true;
        }
        if (!groupTable_->FindKey({groupId}))
            return false;
        // An expired group entry keeps its value at zero but, unlike an article entry, still
        // supplies a text.
        if (EntryApplies(*groupTable_))
            result.Value = EntryValue(*groupTable_, profitPerUnit, price, quantity, result.Type);
        const QString bz = groupTable_->FieldByName("BZ")->AsString();
        // For an entry with an end date the group's own text stands alone; without one the article
        // text goes before it, trimmed in case either is empty.
        result.Text = groupTable_->FieldByName("TODATE")->AsDateTime() != 0
                          ? bz
                          : (text + QLatin1Char(' ') + bz).trimmed();
        return true;
    } catch (const std::exception& e) {
        // Whatever was filled in before the exception is discarded, so no partial value reaches
        // the sum.
        result = TProvisionsGlobalInfoResult();
        SBShowMessage(QStringLiteral("<B>Provisionstabellen(Global) können nicht geöffnet werden:<BR></B>") +
                      HtmlEscape(ExceptionText(e)));
        return false;
    }
}

// ---- TProvisionsCalcOrder ----

namespace {

// The address settings through the host class; absent: left inactive.
void FetchAddressSettings(db::DbConnection* connection, TProvisionsAdressInfo& info)
{
    TClass cls = nullptr;
    // Without a registered class of the expected base, `info` keeps its initial state and no
    // message appears.
    if (!FindChannelClass(QLatin1String(kProvisionsGetClass), cls) ||
        !InheritsClass(cls, &TFTorvelSimpleChannel::staticMetaObject))
        return;
    TBusyCursorScope busy;
    // The object exists just for its constructor call and is deleted at once, so `info` has to be
    // filled by the time newInstance returns. Qt matches the arguments against an invokable
    // constructor by type, so a changed type here yields a null object rather than a compile
    // error.
    std::unique_ptr<QObject> made(cls->newInstance(Q_ARG(db::DbConnection*, connection),
                                                   Q_ARG(QString, QStringLiteral("Get")),
                                                   Q_ARG(TProvisionsAdressInfo*, &info)));
}

} // namespace

// Works in two modes. With ForDocument the commission is built up in the pattern's
// Vertreter_Provision; otherwise it goes into Total and the pattern's stored commission is
// untouched. The expected order is construction, AddArticle for each line, then Finish.
TProvisionsCalcOrder::TProvisionsCalcOrder(db::DbConnection* connection, bool forDocument, TMPattern* pattern)
    : ForDocument(forDocument), Pattern(pattern)
{
    TAdressExInfo& ex = Pattern->AdressExInfo;
    try {
        // Document mode starts from zero even for a closed document. In the other mode a closed
        // document keeps its stored detail lines, and nothing is calculated anew.
        if (ForDocument) {
            ex.ProvisionsInfo.clear();
            ex.Vertreter_Provision = 0;
            ex.Vertreter_Provision_IsClose = false;
        } else if (!IsClosedDocument()) {
            ProfitBase = TExactAmount();
            ex.ProvisionsInfo.clear();
        }
        if (ForDocument || !IsClosedDocument()) {
            // AddressInfo exists just when no direct amount is set, and GlobalInfo just when the
            // method is active as well. In the other cases methodActive is false, which turns
            // AddArticle and Finish into no-ops.
            if (ex.VertreterID >= 1 && ex.Vertreter_DirectProvsion == 0) {
                AddressInfo = std::make_unique<TProvisionsAdressInfo>();
                AddressInfo->Adress_ID = ex.VertreterID;
                FetchAddressSettings(connection, *AddressInfo);
                if (methodActive() && connection) {
                    GlobalInfo = std::make_unique<TProvisionsGlobalInfo>();
                    GlobalInfo->Open(*connection);
                }
            } else if (ex.VertreterID >= 1 && ex.Vertreter_DirectProvsion > 0) {
                // A direct amount settles the whole commission: neither the representative's
                // method nor article entries are added to it.
                const TExactAmount fixed = round(TExactAmount::FromDouble(ex.Vertreter_DirectProvsion));
                if (ForDocument)
                    ex.Vertreter_Provision = fixed.ToDouble();
                else
                    Total = fixed;
            }
        }
    } catch (const std::exception& e) {
        ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Die Provision konnte nicht berechnet werden.<BR>"));
    }
    // Runs for closed documents too, whose stored lines were not cleared; addInfoLine prevents the
    // line from appearing twice.
    if (ex.VertreterID >= 1 && ex.Vertreter_DirectProvsion > 0)
        addInfoLine(QStringLiteral("Nur feste Provision: ") + Amount(ex.Vertreter_DirectProvsion));
}

TProvisionsCalcOrder::~TProvisionsCalcOrder() = default;

bool TProvisionsCalcOrder::IsClosedDocument() const
{
    return Pattern->DocumentState == 2 || Pattern->DocumentState == 4;
}

bool TProvisionsCalcOrder::methodActive() const
{
    return AddressInfo && AddressInfo->ProvisionsMethode != TProvisionsMethode::prvm_inactiv;
}

// NaN and infinity give 0, as they cannot be turned into an amount. With `negative` the result is
// forced below zero whatever the sign of the value.
double TProvisionsCalcOrder::RoundCommission(bool negative, int mode, double value)
{
    if (!std::isfinite(value))
        return 0;
    const double rounded = double(RoundTo2Decimals(RoundedCopy05(mode, value)));
    return negative ? -std::fabs(rounded) : rounded;
}

TExactAmount TProvisionsCalcOrder::RoundCommission(bool negative, int mode, const TExactAmount& value)
{
    const TExactAmount rounded = RoundedCopy05(mode, value).RoundedTo(2);
    // With `negative`, 12.34 becomes -12.34, and -12.34 stays as it is instead of turning
    // positive.
    return negative && !rounded.IsNegative() ? -rounded : rounded;
}

TExactAmount TProvisionsCalcOrder::round(const TExactAmount& value) const
{
    // Document kind 5 takes the commission away, so its result is never above zero.
    return RoundCommission(Pattern->DocumentKind == 5, Pattern->SecondCurrency ? 0 : 1, value);
}

// Conversion happens just for a document in the second currency, and just for amounts held in the
// main currency; percentages of the document's own prices would otherwise be converted twice.
TExactAmount TProvisionsCalcOrder::currencyAmount(const TExactAmount& value, bool convert) const
{
    if (Pattern->SecondCurrency)
        return RoundedCopy05(0, convert ? MultiplyByCurrencyFactor(value) : value);
    return RoundedCopy05(1, value);
}

void TProvisionsCalcOrder::addInfoLine(const QString& line)
{
    QStringList& info = Pattern->AdressExInfo.ProvisionsInfo;
    // Equal lines are listed once. Two identical article lines thus show one detail, though both
    // amounts are in the sum.
    if (!info.contains(line))
        info << line;
}

void TProvisionsCalcOrder::AddArticle(int articleId, int groupId, const QString& text, double taxRate,
                                      const TExactAmount& profitPerUnit, const TExactAmount& netPrice, double quantity)
{
    // Besides an inactive method this also covers a missing connection, where the method is active
    // but GlobalInfo was not created.
    if (!methodActive() || articleId <= 0 || !GlobalInfo)
        return;
    TProvisionsGlobalInfoResult item;
    TExactAmount value;
    if (GlobalInfo->GetItem(QString::number(articleId), groupId, text, item, taxRate, profitPerUnit, netPrice,
                            quantity)) {
        // Fixed amounts per unit are in the main currency; percentages of the line already
        // are in the document's currency.
        value = currencyAmount(item.Value, item.Type == 1);
        addInfoLine(QStringLiteral("Feste Provision für Artikel ") + item.Text + QStringLiteral(" = ") +
                    Amount(value));
    }
    if (ForDocument) {
        // The pattern keeps a double, so each addition is done on exact amounts and converted
        // back, which keeps binary rounding errors from piling up over many lines.
        double& stored = Pattern->AdressExInfo.Vertreter_Provision;
        stored = (TExactAmount::FromDouble(stored) + value).ToDouble();
    } else {
        FixedArticleSum += value;
    }
}

// Has to run once, after the last line. For prvm_fromProfit, ProfitBase comes in as the document's
// profit and leaves as the commission, so a second call would take the percentage of the
// commission.
void TProvisionsCalcOrder::Finish()
{
    if (!methodActive())
        return;
    const TProvisionsMethode methode = AddressInfo->ProvisionsMethode;
    const TExactAmount provision = TExactAmount::FromDouble(AddressInfo->Provision);
    switch (methode) {
    case TProvisionsMethode::prvm_no: ProfitBase = TExactAmount(); break;
    case TProvisionsMethode::prvm_fromSales:
        // A net amount of 1000 at 5 percent gives 50.
        ProfitBase = TExactAmount::FromDouble(Pattern->NetAmount) * provision / Hundred();
        break;
    case TProvisionsMethode::prvm_fromProfit: ProfitBase = provision * ProfitBase / Hundred(); break;
    case TProvisionsMethode::prvm_fix: ProfitBase = currencyAmount(provision, true); break;
    default: break;
    }
    if (methode == TProvisionsMethode::prvm_fromSales || methode == TProvisionsMethode::prvm_fromProfit)
        addInfoLine(ProvisionsMethodeText(methode) + QStringLiteral(" Prozentangabe: ") + Amount(provision));
    else if (methode == TProvisionsMethode::prvm_fix)
        addInfoLine(ProvisionsMethodeText(methode) + QStringLiteral(" Wert: ") + Amount(ProfitBase));
    // In document mode AddArticle has already put the article amounts into the stored value; in
    // the other mode they wait in FixedArticleSum and join here. Rounding comes last, over the
    // whole sum, and also sets the sign for document kind 5.
    if (ForDocument)
        Pattern->AdressExInfo.Vertreter_Provision =
            round(TExactAmount::FromDouble(Pattern->AdressExInfo.Vertreter_Provision) + ProfitBase).ToDouble();
    else
        Total = round(Total + ProfitBase + FixedArticleSum);
}

QString TProvisionsCalcOrder::GetExplanation() const
{
    const TAdressExInfo& ex = Pattern->AdressExInfo;
    QString html;
    if (AddressInfo)
        html += QStringLiteral("<B>Die Provision wurde nach folgender Methode ermittelt:<BR></B>") +
                ProvisionsMethodeText(AddressInfo->ProvisionsMethode) + QStringLiteral("<BR>");
    if (!FixedArticleSum.IsZero())
        html += QStringLiteral("Es sind feste Provisionen für Artikel enthalten.<BR>");
    if (ex.Vertreter_DirectProvsion != 0)
        html += QStringLiteral("<B>Es wurde eine feste Provision für diesen Auftrag vergeben.<BR>");
    if (!ex.ProvisionsInfo.isEmpty()) {
        html += QStringLiteral("</B><BR>Details:");
        for (const QString& line : ex.ProvisionsInfo)
            html += QStringLiteral("<BR> ") + HtmlEscape(line);
    }
    return html;
}
