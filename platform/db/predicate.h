// Structured dataset filters (compare, sets, AND/OR/NOT, CONTAINS) and their parsers.
#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

// Structured filters of datasets: field, operator and value, combined with AND,
// OR and NOT; sets of values (kept in their order); the full-text CONTAINS term.
// Values always reach SQL as bound parameters; field names are checked against
// the dataset's fields before a filter is applied.
namespace db {

// One node of a parsed full-text expression (words, AND, OR, NOT, phrases).
struct FullTextNode {
    enum class Kind { Term, And, Or, Not };
    Kind kind = Kind::Term;
    QString text;            // Term: the word or phrase without its "*"
    bool prefix = false;     // Term: "word*" (words beginning with text)
    bool infix = false;      // Term: "*word*" or "*word" (text anywhere in a word)
    std::vector<FullTextNode> children;
};

// Parses a CONTAINS text: words separated by blanks (all must occur), AND, OR,
// NOT, parentheses, "quoted phrases", word* and *word*. An empty text gives no node.
// Throws DbError (InvalidValue) on unbalanced parentheses or a dangling operator.
std::unique_ptr<FullTextNode> ParseFullTextQuery(const QString& text);

class Predicate {
public:
    enum class Kind { None, Compare, And, Or, Not, InSet, Contains };
    enum class Op { Eq, Ne, Lt, Le, Gt, Ge, StartsWith, IsNull, NotNull };

    Predicate() = default;

    static Predicate Compare(const QString& field, Op op, const QVariant& value,
                             bool caseInsensitive = false);
    static Predicate Equal(const QString& field, const QVariant& value) { return Compare(field, Op::Eq, value); }
    // Text fields beginning with `prefix` (filter text FIELD="abc*").
    static Predicate StartsWith(const QString& field, const QString& prefix, bool caseInsensitive = false);
    static Predicate And(std::vector<Predicate> parts);
    static Predicate Or(std::vector<Predicate> parts);
    static Predicate Not(Predicate part);
    // Records whose field holds one of the values; the values keep their order,
    // which an unindexed table shows its records in.
    static Predicate InSet(const QString& field, const QVariantList& values);
    // CONTAINS over the full-text index: `fields` empty or "*" means every indexed field.
    static Predicate Contains(const QStringList& fields, const QString& text);

    Kind kind() const { return kind_; }
    bool isEmpty() const { return kind_ == Kind::None; }
    const QString& field() const { return field_; }
    Op op() const { return op_; }
    const QVariant& value() const { return value_; }
    bool caseInsensitive() const { return caseInsensitive_; }
    const std::vector<Predicate>& parts() const { return parts_; }
    const QVariantList& values() const { return values_; }
    const QStringList& fields() const { return fields_; }
    const QString& text() const { return text_; }

    // Every field name the predicate uses (for checking them against a schema).
    QStringList FieldNames() const;
    bool HasContains() const;
    // Readable form in the filter syntax, e.g. ID=12 OR ID=7 OR ID=40.
    QString ToText() const;

private:
    Kind kind_ = Kind::None;
    QString field_;
    Op op_ = Op::Eq;
    QVariant value_;
    bool caseInsensitive_ = false;
    std::vector<Predicate> parts_;
    QVariantList values_;
    QStringList fields_;
    QString text_;
};

// Parses the program's filter texts: FIELD=value, FIELD<>value, <, >, <=, >=,
// values as numbers, 'text' or "text" (a "*" before the closing quote makes a prefix
// match), AND/OR/NOT in any letter case, parentheses and CONTAINS (fields,'text').
// Field names are not checked here (the dataset checks them when the filter is set).
// Throws DbError (InvalidValue) with a German message on a syntax error.
Predicate ParseFilterText(const QString& text);

} // namespace db
