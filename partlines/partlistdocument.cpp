// Opening, saving and stamping an article's part list, and renewing part-list prices.
#include "partlines/partlistdocument.h"

#include "foundation/messagebox.h"
#include "foundation/strutils.h"
#include "foundation/currency.h"
#include "partlines/partliststore.h"
#include "partlines/pricerenewal.h"
#include "platform/numfmt.h"

namespace {

int& RenewBatch()
{
    static int lists = 250;
    return lists;
}

// The string answer of a save: empty when stored, else the German message.
QString SaveAnswer(const TSaveResult& result, TPartListConflict* conflict, bool* confirmed)
{
    if (conflict)
        *conflict = result.conflict;
    if (confirmed)
        *confirmed = result.outcome == TSaveOutcome::StoredReadBack;
    return result.Stored() ? QString() : result.message;
}

} // namespace

TOpenedPartList OpenArticlePartList(db::DataSet* articles, int idOrgPart, TDataGridModel& grid, double taxRate1,
                                    double taxRate2)
{
    return TPartListStore(articles).Load(idOrgPart, grid, taxRate1, taxRate2);
}

QString SaveArticlePartList(db::DataSet* articles, int idOrgPart, TDataGridModel& grid, std::uint8_t flags,
                            TPartListStamp* loaded, TPartListConflict* conflict, bool* confirmed)
{
    return SaveAnswer(TPartListStore(articles).Save(idOrgPart, loaded, grid, flags), conflict, confirmed);
}

QString StoreArticlePartListText(db::DataSet* articles, int idOrgPart, const QString& text, TPartListStamp* loaded,
                                 TPartListConflict* conflict, bool* confirmed)
{
    return SaveAnswer(TPartListStore(articles).SaveText(idOrgPart, loaded, text), conflict, confirmed);
}

TPartListStamp ReadPartListStamp(db::DataSet* articles, int idOrgPart) { return TPartListStore(articles).Read(idOrgPart); }

TPartListConflict ComparePartListStamps(const TPartListStamp& loaded, const TPartListStamp& now)
{
    TPartListConflict c;
    if (now.listId < 0 && loaded.listId >= 0)
        c.listGone = true;
    else if (now.listId != loaded.listId || now.data != loaded.data)
        c.listChanged = true;
    if (now.articleId < 0 && loaded.articleId >= 0) {
        c.articleGone = true;
    } else if (now.articleId >= 0 && loaded.articleId < 0) {
        c.articleBack = true;
    } else if (now.articleId >= 0 && loaded.articleId >= 0 && now.VKEU != loaded.VKEU) {
        c.priceChanged = true;
        c.oldVKEU = loaded.VKEU;
        c.newVKEU = now.VKEU;
    }
    return c;
}

QString PartListConflictText(const TPartListConflict& conflict, const QString& name)
{
    using Earlier = TPartListConflict::EarlierSave;
    const QString named = name.trimmed().isEmpty() ? QString()
                                                    : QStringLiteral(" [") + name.trimmed().toHtmlEscaped() + QLatin1Char(']');
    // the lead names what changed: the list, or only its article (a new VKEU, a deleted article)
    const bool listItself = conflict.listGone || conflict.listChanged;
    QString text;
    if (conflict.earlierSave == Earlier::Stored) {
        text = QStringLiteral("<b>Ihr früheres Speichern der Stückliste") + named +
               QStringLiteral(" ist gespeichert; danach wurde ") +
               (listItself ? QStringLiteral("sie") : QStringLiteral("ihr Artikel")) +
               QStringLiteral(" in einem anderen Fenster oder an einem anderen Arbeitsplatz geändert.</b><br>");
        if (!listItself)
            text += QStringLiteral("Die Zeilen der Stückliste sind die Ihres früheren Speicherns.<br>");
    } else {
        text = (listItself ? QStringLiteral("<b>Die Stückliste") : QStringLiteral("<b>Der Artikel der Stückliste")) + named +
               QStringLiteral(" wurde inzwischen in einem anderen Fenster oder an einem anderen Arbeitsplatz "
                              "geändert.</b><br>");
        if (conflict.earlierSave == Earlier::NotKnown)
            text += QStringLiteral("Ob Ihr früheres Speichern, auf das die Antwort des Datenbankservers ausblieb, "
                                   "gespeichert wurde, lässt sich nicht sagen: Die Stückliste hält es nicht mehr.<br>");
        if (!listItself)
            text += QStringLiteral("Die Zeilen der Stückliste sind unverändert.<br>");
    }
    if (conflict.listGone)
        text += QStringLiteral("Die Stückliste wurde gelöscht.<br>");
    if (conflict.listChanged)
        text += QStringLiteral("Die Zeilen der Stückliste wurden geändert.<br>");
    if (conflict.articleGone)
        text += QStringLiteral("Der Artikel wurde gelöscht.<br>");
    if (conflict.priceChanged)
        text += QStringLiteral("Der Verkaufspreis (VKEU) des Artikels wurde von ") +
                conflict.oldVKEU.Format(GetThousandsFormatFlag() + GetAmountFormat()) + QStringLiteral(" auf ") +
                conflict.newVKEU.Format(GetThousandsFormatFlag() + GetAmountFormat()) +
                QStringLiteral(" geändert.<br>");
    text += conflict.earlierSave == Earlier::Stored ? QStringLiteral("Ihre Änderungen seither wurden <b>nicht</b> gespeichert.")
                                                    : QStringLiteral("Ihre Änderungen wurden <b>nicht</b> gespeichert.");
    return text;
}

bool AskDeletePartList()
{
    return SBAskYesNo(QStringLiteral("<b>Stückliste löschen?"), QStringLiteral("Es wird nur die Stückliste gelöscht."),
                      QString(), TBoxDefault::No);
}

QString PartListArticleGoneText()
{
    return QStringLiteral("<b>Der Artikel dieser Stückliste wurde gelöscht.</b><br>Ohne ihn hat die Stückliste keine "
                          "Preise; sie wird nicht gespeichert, damit ihre gespeicherten Preise erhalten bleiben.");
}

QString PartListReloadQuestion(const TPartListConflict& conflict, const QString& name)
{
    return PartListConflictText(conflict, name) + QStringLiteral("<br><br><b>Stückliste neu laden?</b>");
}

QString PartListReloadHelp()
{
    return QStringLiteral("Ja: Die gespeicherte Stückliste wird geladen; Ihre Zeilen liegen in der Zwischenablage und "
                          "lassen sich mit [F9] einfügen. Nein: Sie bearbeiten Ihre Zeilen weiter; es wurde nichts "
                          "gespeichert.");
}

void SetRenewBatchSize(int lists) { RenewBatch() = qMax(1, lists); }

TRenewResult RenewPartListPrices(db::DataSet* articles, bool withTexts, const TRenewProgress& progress,
                                 const std::function<void(const QString&)>& onArticle,
                                 const std::function<bool()>& cancelled)
{
    return TPriceRenewal(articles, withTexts, RenewBatch(), progress, onArticle, cancelled).Run();
}

namespace {
// A count as the summary shows it, with thousands points: "10.000".
QString Count(qint64 n) { return FormatFloat(QStringLiteral(",0"), double(n)); }

// "1 Stückliste", "10.000 Stücklisten".
QString ListCount(qsizetype n)
{
    return Count(n) + (n == 1 ? QStringLiteral(" Stückliste") : QStringLiteral(" Stücklisten"));
}

// The first five of `lists`, as the summary names them.
QString FirstNames(const QStringList& lists)
{
    QStringList names;
    for (qsizetype i = 0; i < lists.size() && i < 5; ++i)
        names << lists[i].toHtmlEscaped();
    return names.join(QStringLiteral("; ")) + (lists.size() > 5 ? QStringLiteral("; …") : QString());
}
} // namespace

QString RenewSummaryText(const TRenewResult& result)
{
    // Above the changed lists, so the box never cuts it off: why the walk stopped, and what it left.
    QString text;
    if (!result.error.isEmpty()) {
        // the lists counted are stored; an error stops the walk before the next batch. Lists
        // whose write went unanswered may be renewed: the rest is certainly not. A list whose
        // article is gone is named below with its reason, so the rest leaves it out
        const qsizetype rest = qMax(qsizetype(0), result.total - result.done - result.current - result.notKnown.size() -
                                                      result.articleGone.size());
        const QString verb = rest == 1 ? QStringLiteral("ist") : QStringLiteral("sind");
        if (result.done == 0 && result.notKnown.isEmpty()) {
            text = QStringLiteral("<b>Es wurde kein Preis erneuert.</b><br>");
        } else if (result.done == 0) {
            // none is known renewed: what is certain is the lists not renewed
            text = QStringLiteral("<b>Die Preiserneuerung brach ab.</b>");
            if (rest > 0)
                text += QStringLiteral(" Nicht erneuert %1 <b>%2</b> von %3 Stücklisten.").arg(verb, Count(rest), Count(result.total));
            if (result.current > 0)
                text += QStringLiteral(" <b>%1</b> %2 schon aktuell.")
                            .arg(Count(result.current), result.current == 1 ? QStringLiteral("war") : QStringLiteral("waren"));
            text += QStringLiteral("<br>");
        } else {
            const QString left = rest == 0   ? QString()
                                 : rest == 1 ? QStringLiteral("; eine wurde nicht erneuert")
                                             : QStringLiteral("; die übrigen %1 wurden nicht erneuert").arg(Count(rest));
            // the lists of a batch whose answer was lost that needed no write count with those renewed
            const int known = result.done + result.current;
            text = QStringLiteral("<b>Die Preiserneuerung brach ab.</b> Erneuert %1 <b>%2</b> von %3 Stücklisten%4%5.<br>")
                       .arg(known == 1 ? QStringLiteral("ist") : QStringLiteral("sind"), Count(known),
                            Count(result.total),
                            result.skipped.isEmpty() && result.damaged.isEmpty() && result.tooLarge.isEmpty() &&
                                    result.ownArticle.isEmpty() ? QString()
                                                                                 : QStringLiteral(" (außer den unten genannten)"),
                            left);
        }
        text += result.error.toHtmlEscaped() + QStringLiteral("<br>");
    } else if (result.cancelled) {
        // the lists walked: those whose article is gone count too, as in the total
        text += QStringLiteral("Abgebrochen nach <b>%1</b> von %2 Stücklisten.<br>")
                    .arg(Count(result.done + result.articleGone.size()), Count(result.total));
    }
    // a count, why, and the first names
    const auto notRenewed = [&text](const QStringList& lists, const QString& why) {
        const qsizetype n = lists.size();
        if (n == 0)
            return;
        text += QStringLiteral("<b>Nicht erneuert: %1</b> (%2): ").arg(ListCount(n), why) +
                FirstNames(lists) + QStringLiteral("<br>");
    };
    notRenewed(result.skipped, QStringLiteral("an einem anderen Arbeitsplatz gesperrt oder inzwischen geändert"));
    notRenewed(result.damaged, QStringLiteral("beschädigt: Zeilen nicht im Format einer Stückliste; öffnen Sie die "
                                              "Stückliste und prüfen Sie sie"));
    notRenewed(result.articleGone, QStringLiteral("ihr Artikel ist gelöscht"));
    notRenewed(result.tooLarge, QStringLiteral("ihre Summe wäre der Preis des Artikels; ein Preis wird mit höchstens %1 "
                                               "Stellen genau gespeichert, bis 9.999.999.999.999,99")
                                    .arg(kFloatColumnDigits));
    notRenewed(result.ownArticle, QStringLiteral("sie enthält ihren eigenen Artikel, dessen Preis ihre Summe ist; "
                                                 "entfernen Sie die Zeile in der Stückliste"));
    if (!result.notKnown.isEmpty()) {
        // "weitere" beside the lists counted as renewed above
        const qsizetype n = result.notKnown.size();
        const QString lists = result.done == 0 ? ListCount(n)
                                               : Count(n) + (n == 1 ? QStringLiteral(" weitere Stückliste")
                                                                    : QStringLiteral(" weitere Stücklisten"));
        text += QStringLiteral("<b>Ob %1 erneuert %2, ist nicht bekannt</b>: der Datenbankserver antwortete "
                               "nicht mehr. Die nächste Preiserneuerung liest es nach und nennt sie.<br>")
                    .arg(lists, n == 1 ? QStringLiteral("wurde") : QStringLiteral("wurden"));
    }
    // an earlier renewal's lists, read back: what it stored, what it certainly did not store, and
    // what is not to be told any more
    if (!result.earlierStored.isEmpty())
        text += QStringLiteral("<b>Die abgebrochene Preiserneuerung hatte %1 erneuert</b> (Preise geändert um %2): ")
                    .arg(ListCount(result.earlierStored.size()),
                         result.earlierSum.Format(GetThousandsFormatFlag() + GetAmountFormat())) +
                FirstNames(result.earlierStored) + QStringLiteral("<br>");
    if (!result.earlierNotStored.isEmpty())
        text += QStringLiteral("<b>Die abgebrochene Preiserneuerung hatte %1 nicht erneuert</b> (nicht gespeichert; "
                               "nachgelesen, unverändert): ")
                    .arg(ListCount(result.earlierNotStored.size())) +
                FirstNames(result.earlierNotStored) + QStringLiteral("<br>");
    if (!result.earlierNotFound.isEmpty())
        text += QStringLiteral("<b>Ob die abgebrochene Preiserneuerung %1 erneuert hatte, ist nicht mehr festzustellen</b> "
                               "(inzwischen geändert oder nicht gespeichert): ")
                    .arg(ListCount(result.earlierNotFound.size())) +
                FirstNames(result.earlierNotFound) + QStringLiteral("<br>");
    // what the renewal changed: the price sentence, then the lists whose price changed, and last
    // the lists written at an unchanged price (their texts, or without texts their line prices).
    // A renewal stopped before any list is known renewed changed nothing it could sum: its head
    // line says so, and no sum of 0,00 reads as if it ran
    const bool stoppedBeforeAny = result.done == 0 && (result.cancelled || !result.error.isEmpty());
    if (!stoppedBeforeAny)
        text += QStringLiteral("Preise geändert um <b>") +
                result.changeSum.Format(GetThousandsFormatFlag() + GetAmountFormat()) + QStringLiteral("<br></b>");
    const QString texts =
        result.textsRenewed > 0
            ? QStringLiteral("Texte erneuert in <b>%1</b> Stückliste(n) mit gleichem Preis.").arg(Count(result.textsRenewed))
        : result.linesRenewed > 0
            ? QStringLiteral("Zeilenpreise erneuert in <b>%1</b> Stückliste(n) mit gleichem Preis.").arg(Count(result.linesRenewed))
            : QString();
    // the changed lists below, as many as the box shows (21 lines): the last ones, ".." and the count
    const int above = int(text.count(QStringLiteral("<br>"), Qt::CaseInsensitive)) + (texts.isEmpty() ? 0 : 1);
    const int room = qMax(3, 21 - above);
    // beyond the room: the last room - 2 of them, ".." and the count (only those shown are escaped)
    const qsizetype all = result.changed.size();
    const qsizetype shown = all > room ? room - 2 : all;
    QStringList changed;
    changed.reserve(shown + 3);
    for (qsizetype i = all - shown; i < all; ++i)
        changed << result.changed[i].toHtmlEscaped();
    if (shown < all)
        changed << QStringLiteral("..") << QStringLiteral("<b>%1</b> gesamt.").arg(Count(all));
    if (!texts.isEmpty())
        changed << texts;
    // no line end after the last line: an empty last line would make the box cut the text with a dotted line
    if (changed.isEmpty() && text.endsWith(QLatin1String("<br>")))
        text.chop(4);
    return text + changed.join(QStringLiteral("\r\n"));
}

QString LostRenewalQuestion(qsizetype lists)
{
    return QStringLiteral("<b>Ob %1 der abgebrochenen Preiserneuerung erneuert %2, ist noch nicht bekannt; nach dem "
                          "Beenden lässt es sich nicht mehr feststellen.</b><br>Trotzdem beenden?")
        .arg(ListCount(lists), lists == 1 ? QStringLiteral("wurde") : QStringLiteral("wurden"));
}

QString LostRenewalHelp()
{
    return QStringLiteral("Ja: Das Programm endet; keine Preiserneuerung nennt diese Stücklisten mehr. Nein: Das "
                          "Programm bleibt offen; sobald der Datenbankserver erreichbar ist, liest die nächste "
                          "Preiserneuerung es nach und nennt sie.");
}

QString RenewSummaryHelp(TRenewProtocolPlace place)
{
    switch (place) {
    case TRenewProtocolPlace::Clipboard:
        return QStringLiteral("Ein ausführliches Protokoll liegt jetzt in der Zwischenablage.");
    case TRenewProtocolPlace::KeptForRescuedLines:
        return QStringLiteral("Das Protokoll wurde nicht in die Zwischenablage gelegt: dort liegen noch Ihre nicht "
                              "gespeicherten Zeilen. Fügen Sie sie mit [F9] in eine Stückliste ein und speichern Sie sie.");
    case TRenewProtocolPlace::None:
        break;
    }
    return QString();
}
