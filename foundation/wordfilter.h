// Search word filters and wildcard masks.
#pragma once
#include <QString>
#include <QStringList>

// The words of a typed search text; a text matches when every word occurs in it.
struct TSearchFilter {
    QStringList Patterns;           // "*word*" per word
    bool HasBlankOrStar = false;    // the typed text held a blank or a '*'
};

void ParseSearchFilter(const QString& text, TSearchFilter& filter);
// '*' any run, '?' one character, letters without regard to case; an empty filter matches nothing.
bool MatchSearchFilter(const QString& text, const TSearchFilter& filter);
// One wildcard pattern against the whole text, without regard to case.
bool MatchesMask(const QString& text, const QString& mask);
