// Full-text filters of the article table built from a typed search text.
#pragma once
#include <QString>
#include <QStringList>
#include <functional>

namespace db { class DataSet; }

// Full-text filters of the article table: a typed search text becomes CONTAINS
// terms over the table's full-text index, set as the table's filter. The
// expression text is kept for display; the filter is built from the same terms.
class TAdsFTSFilter {
public:
    TAdsFTSFilter(db::DataSet* dataSet, const QString& searchText, const QString& fieldSpec);
    virtual ~TAdsFTSFilter() = default;

    db::DataSet* DataSet = nullptr;
    QString FieldSpec;
    QString SearchText;

    virtual bool UseWildcards() const { return true; }
    virtual QString WildcardPrefix() const { return QString(); }
    // Sets the filter built from the terms of `expression` (controls disabled); true when set.
    virtual bool Apply(const QString& expression);

    // Builds the expression and applies it; false when it cannot be evaluated or applying failed.
    bool BuildAndApply();
    // The expression of the last build, e.g. CONTAINS (*,'bolt*') AND CONTAINS (*,'nut*').
    QString Expression() const { return expression_; }
    QStringList Terms() const { return terms_; }

    // Builds expression and terms without applying them.
    void Build();

private:
    QString expression_;
    QStringList terms_;
};

class TPartsAdsFTSFilter : public TAdsFTSFilter {
public:
    using TAdsFTSFilter::TAdsFTSFilter;
    int Mode = 1;                                      // 0 as typed, 1 word*, 2 *word*
    std::function<void(int)> OnBeforeApply;

    bool UseWildcards() const override { return Mode != 0; }
    QString WildcardPrefix() const override { return Mode == 2 ? QStringLiteral("*") : QString(); }
    bool Apply(const QString& expression) override;
};

bool ApplyArticleFullTextFilter(db::DataSet* dataSet, const QString& text, int mode, const QString& fieldSpec,
                                const std::function<void(int)>& onBeforeApply = {});

// One word without its outer punctuation, quotes, "+" and stop words.
QString CleanWord(const QString& word);
// The words of a text worth searching, joined by one blank.
QString NormalizeTerms(const QString& text);
// A typed search text made safe: cut to 1,000 characters, control characters as blanks.
QString PlainSearchText(const QString& text);
// The 95 stop words, one blank between them.
const QString& StopWordText();
