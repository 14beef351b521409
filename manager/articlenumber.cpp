// Article numbers made from the settings' template, and the EAN check.
#include "manager/articlenumber.h"

#include "foundation/messagebox.h"
#include "foundation/settings.h"
#include "foundation/strutils.h"
#include "platform/db/dataset.h"

#include <algorithm>

// Makes article numbers by filling a template from the settings, and tests whether a text looks
// like an EAN. AssignArticleNumber has FindFreeArticleNumber call BuildArticleNumber with a rising
// counter until the lookup table doesn't know the result, then writes it to the current article.
// MakeTemplateTokens gives the two spellings searched for in the template, for example "[g:3]" and
// "[G:3]" for g and 3.
void MakeTemplateTokens(QChar letter, int n, QString& lower, QString& upper)
{
    const QString tail = QStringLiteral(":") + QString::number(n) + QStringLiteral("]");
    lower = QStringLiteral("[") + letter.toLower() + tail;
    upper = QStringLiteral("[") + letter.toUpper() + tail;
}

void ApplyArticleNumberCase(QString& number)
{
    switch (GetTorvelSettings().CaseSettings.Case1) {
    case 1: number = AnsiUpperCaseText(number); break;
    case 2: number = AnsiLowerCaseText(number); break;
    default: break;
    }
}

// With the template "[G:3]-[z:5]", group Schrauben, id 42, counter 0 and no case change the result
// is SCH-00042; counter 1 gives SCH-00043. For each letter the search stops at the first length
// found, so tokens of another length stay as text.
void BuildArticleNumber(int counter, int id, const QString& groupName, QString& number, const QString& previous)
{
    const QString stored = GetTorvelSettings().ArticleNumberTemplate;
    QString t = stored;
    QString lower, upper;
    for (int n = 1; n <= 5; ++n) {
        MakeTemplateTokens(QLatin1Char('g'), n, lower, upper);
        if (t.contains(lower)) {
            ReplaceAllInText(t, lower, AnsiLowerCaseText(groupName.left(n)));
            break;
        }
        if (t.contains(upper)) {
            ReplaceAllInText(t, upper, AnsiUpperCaseText(groupName.left(n)));
            break;
        }
    }
    const qint64 running = qint64(counter) + id;
    for (int n = 3; n <= 30; ++n) {
        MakeTemplateTokens(QLatin1Char('z'), n, lower, upper);
        if (t.contains(lower) || t.contains(upper)) {
            // The width is a minimum: 123456 with width 3 stays whole. The sign goes before the
            // zeros, so -7 becomes -007.
            const QString digits = QString::number(qAbs(running)).rightJustified(n, QLatin1Char('0'));
            ReplaceAllInText(t, lower, running < 0 ? QStringLiteral("-") + digits : digits);
            break;
        }
    }
    number = t;
    ApplyArticleNumberCase(number);
    // A template without tokens, such as ART, would give the same number for every article; the
    // running number in front makes it 42ART, then 43ART.
    if (t == stored || (!previous.isEmpty() && previous == number))
        number = QString::number(running) + stored;
}

QString FindFreeArticleNumber(db::DataSet& lookup, int id, const QString& groupName)
{
    if (lookup.IndexName().compare(QLatin1String("ARTN"), Qt::CaseInsensitive) != 0)
        lookup.SetIndexName(QStringLiteral("ARTN"));
    QString number;
    BuildArticleNumber(0, id, groupName, number, QString());
    // Each pass tests the number built before it, so the last one built is not tested. An empty
    // result means that all tries were taken.
    for (int counter = 1; counter <= MaxArticleNumberTries; ++counter) {
        if (!lookup.FindKey({number}))
            return number;
        const QString tried = number;
        BuildArticleNumber(counter, id, groupName, number, tried);
    }
    return QString();
}

bool AssignArticleNumber(db::DataSet& articles, db::DataSet& lookup, int id, const QString& groupName)
{
    if (GetTorvelSettings().ArticleNumberTemplate.isEmpty())
        return false;
    try {
        if (!lookup.Active())
            lookup.Open();
        const QString number = FindFreeArticleNumber(lookup, id, groupName);
        if (number.isEmpty())
            return false;
        // articles must stand on the row to be numbered; the searches move only lookup.
        articles.Edit();
        articles.FieldByName(QStringLiteral("ARTN"))->SetAsString(number);
        articles.Post();
        return true;
    } catch (...) {
        try {
            if (articles.State() == db::DataSetState::Edit)
                articles.Cancel();
        } catch (const std::exception&) {
            // the error that brought us here is passed on; a cancel only drops the unsaved number
        }
        throw;
    }
}

// Tests length and digits only and doesn't compute the check digit; 7 and 12 are the lengths
// without it. Empty text fails without a message, even with showInvalid.
bool CheckEANCode(const QString& text, bool showValid, bool showInvalid)
{
    if (text.isEmpty())
        return false;
    QString error;
    const qsizetype n = text.size();
    if (n != 7 && n != 8 && n != 12 && n != 13)
        error = QStringLiteral("<b>EAN-13 muss 12 oder 13 Zeichen lang sein.<br><b>EAN-8 muss 7 oder 8 Zeichen lang sein.");
    else if (std::any_of(text.begin(), text.end(), [](QChar c) { return c < QLatin1Char('0') || c > QLatin1Char('9'); }))
        error = QStringLiteral("<b>EAN-8 oder EAN-13 kann nur Zahlen enthalten.");
    if (!error.isEmpty()) {
        if (showInvalid)
            SBShowMessage(error);
        return false;
    }
    if (showValid)
        SBShowMessage(QStringLiteral("<b>Ihre Eingabe ist wahrscheinlich ein Barcode!"));
    return true;
}
