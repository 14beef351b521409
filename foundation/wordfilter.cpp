// Word filters and wildcard masks matched without regard to case.
#include "foundation/wordfilter.h"

namespace {

// Turns a typed search text into one "*word*" mask per blank-separated word and tests a text
// against all of them. The search filter and the single mask share one matcher, which compares
// characters through a folding step with a short arithmetic path for ASCII and Qt's case folding
// beyond it. Parsing comes first; matching only reads the filter, so one filter can serve many
// texts.
inline QChar Fold(QChar c)
{
    return c.unicode() < 0x80 ? QChar(c.unicode() >= 'A' && c.unicode() <= 'Z' ? c.unicode() + 32 : c.unicode())
                              : c.toCaseFolded();
}

// Greedy wildcard match with one backtrack point per '*': linear in practice, never exponential.
bool Match(const QChar* t, qsizetype tn, const QChar* m, qsizetype mn)
{
    qsizetype ti = 0, mi = 0, starM = -1, starT = 0;
    while (ti < tn) {
        if (mi < mn && m[mi] == QLatin1Char('*')) {
            starM = mi++;
            starT = ti;
        } else if (mi < mn && (m[mi] == QLatin1Char('?') || Fold(m[mi]) == Fold(t[ti]))) {
            ++mi;
            ++ti;
        } else if (starM >= 0) {
            // The last star takes one more character and the match resumes behind it: for "aab"
            // against "*ab" the 'b' fails at the second 'a', starT goes from 0 to 1, and "ab" then
            // fits.
            mi = starM + 1;
            ti = ++starT;
        } else {
            return false;
        }
    }
    while (mi < mn && m[mi] == QLatin1Char('*'))
        ++mi;
    return mi == mn;
}

} // namespace

void ParseSearchFilter(const QString& text, TSearchFilter& filter)
{
    filter.Patterns.clear();
    const QStringList pieces = text.split(QLatin1Char(' '));
    for (const QString& piece : pieces) {
        QString p = piece.trimmed();
        if (p.isEmpty())
            continue;
        // A star typed at one end is kept, so "ab*" becomes "*ab*" and not "*ab**".
        if (!p.startsWith(QLatin1Char('*')))
            p.prepend(QLatin1Char('*'));
        if (!p.endsWith(QLatin1Char('*')))
            p.append(QLatin1Char('*'));
        filter.Patterns.append(p);
    }
    filter.HasBlankOrStar = text.trimmed().contains(QLatin1Char(' ')) || text.contains(QLatin1Char('*'));
}

bool MatchesMask(const QString& text, const QString& mask)
{
    return Match(text.constData(), text.size(), mask.constData(), mask.size());
}

bool MatchSearchFilter(const QString& text, const TSearchFilter& filter)
{
    // Without this test the loop below would run zero times and accept any text.
    if (filter.Patterns.isEmpty())
        return false;
    for (const QString& p : filter.Patterns)
        if (!MatchesMask(text, p))
            return false;
    return true;
}
