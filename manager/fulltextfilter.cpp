// Full-text filters of the article table built from a typed search text.
#include "manager/fulltextfilter.h"

#include "foundation/strutils.h"
#include "platform/db/dataset.h"

#include <bitset>
#include <string>
#include <string_view>

namespace {

const QString kPunctuation = QStringLiteral(",.?!;:@#$%^&()-_");
// The list is split once and then shared. Splitting at one blank gives whole words only as long as
// StopWordText keeps exactly one blank between them.
QStringList StopWords()
{
    static const QStringList words = StopWordText().split(QLatin1Char(' '));
    return words;
}

// Whether the text, in ASCII lower case, occurs in the stop-word text (ASCII lower
// case and blanks only).
bool InStopWordText(QStringView text)
{
    // One byte per character is enough because the stop words are plain ASCII. A text longer than
    // all of them together cannot occur in them and is turned away at once.
    static const std::string stops = StopWordText().toStdString();
    if (size_t(text.size()) > stops.size())
        return false;
    // Texts of up to 64 characters are lowered on the stack; longer ones need the string below,
    // which must live until the final search has read it.
    char buffer[64];
    std::string long_;
    char* ascii = buffer;
    if (text.size() > qsizetype(sizeof buffer)) {
        long_.resize(size_t(text.size()));
        ascii = long_.data();
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Apart from ruling the text out, this keeps both characters of a pair below 128, so the
        // highest index, 127 * 128 + 127 = 16383, still lies inside the bitset.
        if (c >= 0x80)
            return false;
        ascii[i] = c >= u'A' && c <= u'Z' ? char(c + 32) : char(c);
    }
    // a text with two neighbours that stand side by side nowhere in the stop words
    // cannot occur there; most words are told apart so without a search
    static const std::bitset<128 * 128> pairs = [] {
        std::bitset<128 * 128> b;
        for (size_t i = 0; i + 1 < stops.size(); ++i)
            b.set(size_t(stops[i]) * 128 + size_t(stops[i + 1]));
        return b;
    }();
    // "nut" fails here because "nu" stands nowhere in the stop words. "mut" passes, with "mu" from
    // "much" and "ut" from "but", and is refused by the search below. A text of one character or
    // none has no pair and goes straight to that search.
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (!pairs.test(size_t(ascii[i]) * 128 + size_t(ascii[i + 1])))
            return false;
    return std::string_view(stops).find(std::string_view(ascii, size_t(text.size()))) != std::string_view::npos;
}

QString ContainsTerm(const QString& fieldSpec, const QString& text)
{
    return "CONTAINS (" + fieldSpec + ",'" + text + "')";
}

} // namespace

QString PlainSearchText(const QString& text)
{
    // Control characters become blanks instead of vanishing, so a tab between two words still
    // separates them: "bolt", tab, "nut" turns into "bolt nut".
    QString t = text.left(1000);   // no article field holds more
    for (QChar& c : t)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    return t;
}

const QString& StopWordText()
{
    static const QString text = QStringLiteral(
        "about after all also and another any are because been before being between both but came can come "
        "could did does each else for from get got had has have her here him himself his how into its just "
        "like make many might more most much must never now only other our out over said same see should "
        "since some still such take than that the their them then there these they this those through too "
        "under use very want was way well were what when where which while who will with would you your");
    return text;
}

// At most one punctuation mark goes from either end: "(bolt)," becomes "bolt)". Build passes the
// whole search text through here first and single words later, so the result must stay usable for
// both. "*" is not in the punctuation list, which lets wildcards survive repeated calls.
QString CleanWord(const QString& word)
{
    QString w = word;
    if (!w.isEmpty() && kPunctuation.contains(w.front()))
        w.remove(0, 1);
    if (!w.isEmpty() && kPunctuation.contains(w.back()))
        w.chop(1);
    // Quotes go from anywhere in the text, not just its ends. A text that is nothing but one quote
    // or one "+" is left as it is by the length tests.
    if (w.size() > 1 && w.contains(QLatin1Char('"')))
        w.remove(QLatin1Char('"'));
    if (w.size() > 1 && w.contains(QLatin1Char('+')))
        w.remove(QLatin1Char('+'));
    // ASCII lower case only, as the stop words are ASCII
    if (InStopWordText(w))
        for (const QString& stop : StopWords())
            ReplaceAllInText(w, stop, QString());
    return w;
}

QString NormalizeTerms(const QString& text)
{
    // Words are kept in their order. Runs of blanks give empty pieces, which meet none of the
    // conditions below and so disappear.
    QStringList kept;
    for (const QString& piece : text.split(QLatin1Char(' '))) {
        const QString w = CleanWord(piece).trimmed();
        // Three characters besides wildcards are needed: "M8*" counts 2 and is dropped, "M10*"
        // counts 3 and stays. "or" is excepted from the length rule because Build looks for it as
        // an operator.
        const qsizetype bare = w.size() - w.count(QLatin1Char('*'));   // without its wildcards
        if (w.startsWith(QLatin1Char('"')) || w.startsWith(QLatin1Char('(')) || w.startsWith(QLatin1Char(')'))
            || bare > 2 || w.compare("or", Qt::CaseInsensitive) == 0
            || w.compare("and", Qt::CaseInsensitive) == 0)
            kept << w;
    }
    // Taking out "()" can leave two blanks side by side; Build therefore skips empty pieces when
    // it splits this result.
    QString out = kept.join(QLatin1Char(' ')).trimmed();
    if (out.contains(QLatin1Char('(')))
        out.remove(QStringLiteral("()"));
    if (out.contains(QLatin1Char('"')))
        out.remove(QStringLiteral("\"\""));
    return out;
}

TAdsFTSFilter::TAdsFTSFilter(db::DataSet* dataSet, const QString& searchText, const QString& fieldSpec)
    : DataSet(dataSet), FieldSpec(fieldSpec), SearchText(searchText)
{
}

// Both results are emptied first, so an empty search text leaves no terms and BuildAndApply
// answers false instead of reusing the previous ones.
void TAdsFTSFilter::Build()
{
    expression_.clear();
    terms_.clear();
    if (SearchText.isEmpty())
        return;
    const QString cleaned = CleanWord(PlainSearchText(SearchText));
    QString text;
    // A "*" typed anywhere means the user sets the wildcards, and none are added. Otherwise "bolt
    // nut" becomes "bolt* nut*" in mode 1 and "*bolt* *nut*" in mode 2.
    if (UseWildcards() && !cleaned.contains(QLatin1Char('*'))) {
        QStringList pieces;
        for (const QString& piece : NormalizeTerms(cleaned).split(QLatin1Char(' '))) {
            const QString w = CleanWord(piece);
            if (!w.trimmed().isEmpty())
                pieces << WildcardPrefix() + w + "* ";
        }
        text = pieces.join(QString()).trimmed();
    } else {
        text = NormalizeTerms(cleaned.trimmed());
    }
    expression_ = ContainsTerm(FieldSpec, text);
    terms_ = QStringList{text};
    // Several words become one term apiece, joined by AND. A text with OR or NOT between blanks
    // stays a single term, since splitting it would lose the operator: "bolt or nut" in mode 0
    // remains whole.
    if (text.contains(QLatin1Char(' ')) && !expression_.contains(" OR ", Qt::CaseInsensitive)
        && !expression_.contains(" NOT ", Qt::CaseInsensitive)) {
        QStringList parts;
        terms_.clear();
        for (const QString& piece : text.split(QLatin1Char(' '))) {
            // A typed "and" adds nothing, as the parts are joined by AND anyway.
            if (piece.isEmpty() || piece.toUpper() == "AND")
                continue;
            terms_ << CleanWord(piece);
            parts << ContainsTerm(FieldSpec, terms_.back());
        }
        expression_ = parts.join(" AND ");
    }
}

// Terms come from the last Build, so that must have run before; another expression passed in does
// not change the filter.
bool TAdsFTSFilter::Apply(const QString& expression)
{
    (void)expression;   // the filter comes from the terms the expression was made of
    std::vector<db::Predicate> parts;
    for (const QString& term : terms_)
        parts.push_back(db::Predicate::Contains({FieldSpec}, term));
    const db::Predicate filter = parts.size() == 1 ? parts.front() : db::Predicate::And(std::move(parts));
    // Controls are enabled again on both ways out, so a filter the dataset refuses does not leave
    // them disabled while the error travels on to BuildAndApply.
    DataSet->DisableControls();
    try {
        DataSet->SetFilter(filter);
        DataSet->SetFiltered(true);
    } catch (...) {
        DataSet->EnableControls();
        throw;
    }
    DataSet->EnableControls();
    return true;
}

bool TAdsFTSFilter::BuildAndApply()
{
    try {
        Build();
        if (!DataSet || terms_.isEmpty())
            return false;
        // An empty term or one the parser refuses cannot be evaluated.
        for (const QString& term : terms_)
            if (term.trimmed().isEmpty() || !db::ParseFullTextQuery(term))
                return false;
        // The call is virtual: for TPartsAdsFTSFilter it runs OnBeforeApply first. That hook is
        // thus reached only after the terms have passed the checks above.
        return Apply(expression_);
    } catch (const db::DbError& e) {
        // a table without a full-text index, or a text the full-text syntax refuses, is searched
        // another way by the caller
        if (e.kind() != db::ErrorKind::NoFullTextIndex && e.kind() != db::ErrorKind::InvalidValue)
            throw;
        // Expression and terms of the failed attempt stay readable after this answer.
        return false;
    }
}

bool TPartsAdsFTSFilter::Apply(const QString& expression)
{
    if (OnBeforeApply)
        OnBeforeApply(0);
    return TAdsFTSFilter::Apply(expression);
}

bool ApplyArticleFullTextFilter(db::DataSet* dataSet, const QString& text, int mode, const QString& fieldSpec,
                                const std::function<void(int)>& onBeforeApply)
{
    TPartsAdsFTSFilter filter(dataSet, text, fieldSpec);
    filter.Mode = mode;
    filter.OnBeforeApply = onBeforeApply;
    return filter.BuildAndApply();
}
