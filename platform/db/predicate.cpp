// Structured filters: building, text form, and parsing filter and full-text texts.
#include "platform/db/predicate.h"

#include "platform/db/dbtypes.h"

namespace db {

// Leaf constructor that StartsWith and the filter parser also build on. The arguments are stored
// as given, so a null test passes an empty QVariant and leaves its meaning to op.
Predicate Predicate::Compare(const QString& field, Op op, const QVariant& value, bool caseInsensitive)
{
    Predicate p;
    p.kind_ = Kind::Compare;
    p.field_ = field;
    p.op_ = op;
    p.value_ = value;
    p.caseInsensitive_ = caseInsensitive;
    return p;
}

Predicate Predicate::StartsWith(const QString& field, const QString& prefix, bool caseInsensitive)
{
    return Compare(field, Op::StartsWith, prefix, caseInsensitive);
}

// Joins the parts that carry a condition and keeps the tree as small as it can. With one usable
// part left, that part is returned itself without an And node around it; with none left, the
// result is a default Predicate.
Predicate Predicate::And(std::vector<Predicate> parts)
{
    Predicate p;
    p.kind_ = Kind::And;
    for (auto& q : parts)
        if (!q.isEmpty())
            p.parts_.push_back(std::move(q));
    if (p.parts_.size() == 1)
        return p.parts_.front();
    if (p.parts_.empty())
        return Predicate();
    return p;
}

Predicate Predicate::Or(std::vector<Predicate> parts)
{
    Predicate p = And(std::move(parts));
    if (p.kind_ == Kind::And)
        p.kind_ = Kind::Or;
    return p;
}

// Negating an empty predicate stays empty, so a Not node built here holds exactly one child.
// ToText depends on that when it reads parts_.front().
Predicate Predicate::Not(Predicate part)
{
    Predicate p;
    if (part.isEmpty())
        return p;
    p.kind_ = Kind::Not;
    p.parts_.push_back(std::move(part));
    return p;
}

Predicate Predicate::InSet(const QString& field, const QVariantList& values)
{
    Predicate p;
    p.kind_ = Kind::InSet;
    p.field_ = field;
    p.values_ = values;
    return p;
}

Predicate Predicate::Contains(const QStringList& fields, const QString& text)
{
    Predicate p;
    p.kind_ = Kind::Contains;
    // Blank names and "*" are dropped, so an empty fields_ stands for a search without field
    // restriction. ToText turns it back into "*", and the filter parser passes an empty list for
    // the same form.
    for (const QString& f : fields)
        if (f.trimmed() != "*" && !f.trimmed().isEmpty())
            p.fields_ << f.trimmed();
    p.text_ = text;
    return p;
}

// Collects names depth first: the node's own field, then the fields of a Contains node, then the
// children. Duplicates stay in, so A=1 OR A=2 yields A twice, and a Contains over "*" adds
// nothing.
QStringList Predicate::FieldNames() const
{
    QStringList out;
    if (!field_.isEmpty())
        out << field_;
    out << fields_;
    for (const auto& p : parts_)
        out << p.FieldNames();
    return out;
}

bool Predicate::HasContains() const
{
    if (kind_ == Kind::Contains)
        return true;
    for (const auto& p : parts_)
        if (p.HasContains())
            return true;
    return false;
}

namespace {

// Strings get double quotes so that the filter parser reads them back as text and not as field
// names or numbers. A bool becomes 1 or 0, which parses back as a number.
QString ValueText(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString)
        return "\"" + v.toString() + "\"";
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? "1" : "0";
    return v.toString();
}

} // namespace

QString Predicate::ToText() const
{
    switch (kind_) {
    case Kind::None:
        return QString();
    case Kind::Compare: {
        // Indexed by the numeric value of Op, so the entries must follow the declaration order of
        // that enum. Reordering or adding an operator there needs the same change here.
        static const char* ops[] = { "=", "<>", "<", "<=", ">", ">=", "=", "=", "<>" };
        if (op_ == Op::StartsWith)
            return field_ + "=\"" + value_.toString() + "*\"";
        // A null test is written as the operator with nothing behind it, such as NAME= or NAME<>.
        // The filter parser turns exactly this form back into IsNull or NotNull.
        if (op_ == Op::IsNull || op_ == Op::NotNull)
            return field_ + ops[int(op_)];
        return field_ + ops[int(op_)] + ValueText(value_);
    }
    case Kind::And:
    case Kind::Or: {
        QStringList texts;
        for (const auto& p : parts_) {
            // AND binds tighter than OR, so an Or child needs brackets, as in (A=1 OR B=2) AND
            // C=3. An And child is bracketed only inside an Or; within another And the grouping
            // makes no difference.
            const bool wrap = p.kind_ == Kind::Or || (p.kind_ == Kind::And && kind_ == Kind::Or);
            texts << (wrap ? "(" + p.ToText() + ")" : p.ToText());
        }
        return texts.join(kind_ == Kind::And ? " AND " : " OR ");
    }
    case Kind::Not:
        return "NOT (" + parts_.front().ToText() + ")";
    case Kind::InSet: {
        QStringList texts;
        for (const auto& v : values_)
            texts << field_ + "=" + ValueText(v);
        return texts.join(" OR ");
    }
    case Kind::Contains:
        return "CONTAINS (" + (fields_.isEmpty() ? QString("*") : fields_.join(",")) + ",'" + text_ + "')";
    }
    return QString();
}

// ---------------------------------------------------------------------------
// Full-text expressions

namespace {

struct FtToken {
    enum Type { Word, Phrase, LParen, RParen, And, Or, Not, End } type = End;
    QString text;
};

// Splits a search text into tokens and closes the list with End, which lets the parser peek
// without a bounds check.
std::vector<FtToken> LexFullText(const QString& s)
{
    std::vector<FtToken> out;
    int i = 0;
    const int n = s.size();
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) { ++i; continue; }
        if (c == '(') { out.push_back({FtToken::LParen, {}}); ++i; continue; }
        if (c == ')') { out.push_back({FtToken::RParen, {}}); ++i; continue; }
        if (c == '"') {
            int j = s.indexOf('"', i + 1);
            // A missing closing quote is tolerated: the phrase runs to the end of the text, and i
            // then becomes n + 1, which ends the loop.
            if (j < 0) j = n;
            out.push_back({FtToken::Phrase, s.mid(i + 1, j - i - 1)});
            i = j + 1;
            continue;
        }
        int j = i;
        while (j < n && !s[j].isSpace() && s[j] != '(' && s[j] != ')' && s[j] != '"')
            ++j;
        const QString w = s.mid(i, j - i);
        // Operators count only as whole, upper-case words. A lower-case "and" is searched for as a
        // word, and a&b without spaces stays one word.
        if (w == "AND" || w == "&") out.push_back({FtToken::And, {}});
        else if (w == "OR" || w == "|") out.push_back({FtToken::Or, {}});
        else if (w == "NOT" || w == "!") out.push_back({FtToken::Not, {}});
        else out.push_back({FtToken::Word, w});
        i = j;
    }
    out.push_back({FtToken::End, {}});
    return out;
}

// Recursive descent with one method per precedence level: parseOr calls parseAnd, which calls
// parseUnary. The End token is never consumed, because each step forward first checks for another
// type, so pos_ stays inside t_.
class FtParser {
public:
    explicit FtParser(std::vector<FtToken> t) : t_(std::move(t)) {}
    FullTextNode parseOr()
    {
        FullTextNode left = parseAnd();
        while (peek().type == FtToken::Or) {
            ++pos_;
            // The tree grows to the left: a OR b OR c becomes Or(Or(a, b), c).
            FullTextNode node{FullTextNode::Kind::Or, {}, false, false, {}};
            node.children.push_back(std::move(left));
            node.children.push_back(parseAnd());
            left = std::move(node);
        }
        return left;
    }
    const FtToken& peek() const { return t_[pos_]; }
private:
    FullTextNode parseAnd()
    {
        FullTextNode left = parseUnary();
        for (;;) {
            const auto type = peek().type;
            if (type == FtToken::And) {
                // The AND word is optional. Any token that can start an operand continues the
                // chain, so "a b" equals "a AND b", and "a NOT b" becomes And(a, Not(b)). OR, a
                // closing bracket and End stop it.
                ++pos_;
            } else if (type != FtToken::Word && type != FtToken::Phrase && type != FtToken::LParen
                       && type != FtToken::Not) {
                break;
            }
            FullTextNode node{FullTextNode::Kind::And, {}, false, false, {}};
            node.children.push_back(std::move(left));
            node.children.push_back(parseUnary());
            left = std::move(node);
        }
        return left;
    }
    FullTextNode parseUnary()
    {
        const FtToken tok = peek();
        switch (tok.type) {
        case FtToken::Not: {
            ++pos_;
            FullTextNode node{FullTextNode::Kind::Not, {}, false, false, {}};
            // The recursion binds NOT to the next operand only: NOT a b means (NOT a) AND b.
            node.children.push_back(parseUnary());
            return node;
        }
        case FtToken::LParen: {
            ++pos_;
            FullTextNode inner = parseOr();
            if (peek().type != FtToken::RParen)
                Fail();
            ++pos_;
            return inner;
        }
        case FtToken::Word: {
            ++pos_;
            FullTextNode node;
            QString w = tok.text;
            // A leading star sets infix and a trailing one sets prefix, so *foo* sets both with
            // the text foo. Stars in the middle are removed, which makes a*b the word ab. A lone *
            // ends up with empty text and is pruned later.
            if (w.startsWith('*')) { node.infix = true; w.remove(0, 1); }
            if (w.endsWith('*')) { node.prefix = true; w.chop(1); }
            w.remove('*');
            node.text = w;
            return node;
        }
        case FtToken::Phrase: {
            ++pos_;
            FullTextNode node;
            // Stars inside quotes are not treated as wildcards; they remain in the text and
            // neither flag is set.
            node.text = tok.text.trimmed();
            return node;
        }
        default:
            Fail();
        }
    }
    [[noreturn]] void Fail()
    {
        throw DbError(ErrorKind::InvalidValue, "Der Suchausdruck ist ungültig.");
    }
    std::vector<FtToken> t_;
    size_t pos_ = 0;
};

// Drops terms without text and word terms without a letter or digit (no indexed
// word can match "'" or ":"); an operator left with nothing disappears as well.
bool Prune(FullTextNode& n)
{
    if (n.kind == FullTextNode::Kind::Term) {
        // An infix term is kept for any visible text, even pure punctuation; the letter or digit
        // test below applies to the other terms.
        if (n.infix)
            return !n.text.trimmed().isEmpty();
        for (QChar c : n.text)
            if (c.isLetterOrNumber())
                return true;
        return false;
    }
    std::vector<FullTextNode> kept;
    for (auto& c : n.children)
        if (Prune(c))
            kept.push_back(std::move(c));
    n.children = std::move(kept);
    if (n.children.empty())
        return false;
    // An And or Or with one surviving child is replaced by that child: "a AND :" shrinks to a. A
    // Not is exempt, since its single child is its normal shape and removing the node would invert
    // the meaning.
    if (n.kind != FullTextNode::Kind::Not && n.children.size() == 1) {
        // The child lives inside n.children, so it is first moved out to a local; assigning it to
        // n directly would overwrite the vector that owns it.
        FullTextNode only = std::move(n.children.front());
        n = std::move(only);
    }
    return true;
}

} // namespace

// Returns null when there is nothing to search for, either because the text is blank or because
// pruning removed every term. Callers must handle null apart from the DbError thrown for bad
// syntax.
std::unique_ptr<FullTextNode> ParseFullTextQuery(const QString& text)
{
    FtParser parser(LexFullText(text));
    if (parser.peek().type == FtToken::End)
        return nullptr;
    FullTextNode root = parser.parseOr();
    // parseOr stops at a closing bracket it did not open, so "a )" ends here with a token left
    // over.
    if (parser.peek().type != FtToken::End)
        throw DbError(ErrorKind::InvalidValue, "Der Suchausdruck ist ungültig.");
    if (!Prune(root))
        return nullptr;
    return std::make_unique<FullTextNode>(std::move(root));
}

// ---------------------------------------------------------------------------
// Filter texts

namespace {

struct FTok {
    enum Type { Ident, Number, String, Op, LParen, RParen, Comma, Star, End } type = End;
    QString text;
};

// Ends lexing or parsing by exception, quoting at most the first 200 characters of the filter to
// keep the message short.
[[noreturn]] void FilterSyntax(const QString& text)
{
    throw DbError(ErrorKind::InvalidValue,
                  QString("Der Filterausdruck \"%1\" ist ungültig.").arg(text.left(200)));
}

std::vector<FTok> LexFilter(const QString& s)
{
    std::vector<FTok> out;
    int i = 0;
    const int n = s.size();
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) { ++i; continue; }
        if (c == '(') { out.push_back({FTok::LParen, "("}); ++i; continue; }
        if (c == ')') { out.push_back({FTok::RParen, ")"}); ++i; continue; }
        if (c == ',') { out.push_back({FTok::Comma, ","}); ++i; continue; }
        if (c == '*') { out.push_back({FTok::Star, "*"}); ++i; continue; }
        if (c == '\'' || c == '"') {
            QString v;
            int j = i + 1;
            bool closed = false;
            while (j < n) {
                if (s[j] == c) {
                    // A doubled quote stands for one quote character inside the string: 'it''s'
                    // gives it's. The other quote type needs no doubling.
                    if (j + 1 < n && s[j + 1] == c) { v += c; j += 2; continue; }
                    closed = true;
                    break;
                }
                v += s[j++];
            }
            if (!closed)
                FilterSyntax(s);
            out.push_back({FTok::String, v});
            i = j + 1;
            continue;
        }
        if (c == '=' || c == '<' || c == '>' || c == '!') {
            QString op(c);
            // Takes the longest operator, so <= is not read as < followed by =. A lone ! is
            // rejected just below.
            if (i + 1 < n && (s[i + 1] == '=' || (c == '<' && s[i + 1] == '>')))
                op += s[i + 1];
            if (op == "!")
                FilterSyntax(s);
            out.push_back({FTok::Op, op});
            i += op.size();
            continue;
        }
        // A sign or a dot starts a number only if a digit follows directly. Inside the number a
        // sign is accepted only after e or E, so 1e-5 is one token while 1-5 splits into 1 and -5.
        // Malformed runs such as 1.2.3 pass here and fail on conversion in parseUnary.
        if (c.isDigit() || ((c == '-' || c == '+' || c == '.') && i + 1 < n && s[i + 1].isDigit())) {
            int j = i + 1;
            while (j < n && (s[j].isDigit() || s[j] == '.' || s[j] == 'e' || s[j] == 'E'
                             || ((s[j] == '-' || s[j] == '+') && (s[j - 1] == 'e' || s[j - 1] == 'E'))))
                ++j;
            out.push_back({FTok::Number, s.mid(i, j - i)});
            i = j;
            continue;
        }
        if (c.isLetter() || c == '_') {
            int j = i + 1;
            while (j < n && (s[j].isLetterOrNumber() || s[j] == '_'))
                ++j;
            out.push_back({FTok::Ident, s.mid(i, j - i)});
            i = j;
            continue;
        }
        FilterSyntax(s);
    }
    out.push_back({FTok::End, {}});
    return out;
}

// Recursive descent over the LexFilter tokens, with OR binding loosest, then AND, then NOT. The
// source text is kept only for error messages.
class FilterParser {
public:
    FilterParser(const QString& src) : src_(src), t_(LexFilter(src)) {}
    Predicate parse()
    {
        Predicate p = parseOr();
        if (peek().type != FTok::End)
            FilterSyntax(src_);
        return p;
    }
private:
    const FTok& peek() const { return t_[pos_]; }
    bool isKeyword(const char* kw) const
    {
        // Keywords match in any letter case, but only as bare identifiers; a quoted "and" is a
        // String token and remains a value.
        return peek().type == FTok::Ident && peek().text.compare(kw, Qt::CaseInsensitive) == 0;
    }
    Predicate parseOr()
    {
        std::vector<Predicate> parts{parseAnd()};
        while (isKeyword("OR")) { ++pos_; parts.push_back(parseAnd()); }
        return parts.size() == 1 ? parts.front() : Predicate::Or(std::move(parts));
    }
    Predicate parseAnd()
    {
        std::vector<Predicate> parts{parseUnary()};
        while (isKeyword("AND")) { ++pos_; parts.push_back(parseUnary()); }
        return parts.size() == 1 ? parts.front() : Predicate::And(std::move(parts));
    }
    Predicate parseUnary()
    {
        if (isKeyword("NOT")) { ++pos_; return Predicate::Not(parseUnary()); }
        if (peek().type == FTok::LParen) {
            ++pos_;
            Predicate p = parseOr();
            expect(FTok::RParen);
            return p;
        }
        // CONTAINS is special only with a bracket behind it; otherwise it is read as a field name.
        // Looking one token ahead stays in range, because the current token is an identifier and
        // End still follows.
        if (isKeyword("CONTAINS") && t_[pos_ + 1].type == FTok::LParen) {
            pos_ += 2;
            QStringList fields;
            if (peek().type == FTok::Star) {
                ++pos_;
            } else {
                fields << expect(FTok::Ident).text;
            }
            expect(FTok::Comma);
            const QString text = expect(FTok::String).text;
            expect(FTok::RParen);
            return Predicate::Contains(fields, text);
        }
        const QString field = expect(FTok::Ident).text;
        const QString op = expect(FTok::Op).text;
        // "FIELD=" with nothing behind: the field is empty
        if (peek().type == FTok::End || peek().type == FTok::RParen
            || isKeyword("AND") || isKeyword("OR")) {
            if (op == "=") return Predicate::Compare(field, Predicate::Op::IsNull, {});
            if (op == "<>" || op == "!=") return Predicate::Compare(field, Predicate::Op::NotNull, {});
            FilterSyntax(src_);
        }
        QVariant value;
        bool text = false;
        if (peek().type == FTok::String) {
            value = peek().text;
            text = true;
        } else if (peek().type == FTok::Number) {
            bool ok = false;
            // Whole numbers are tried first so that they keep 64-bit precision. Values such as
            // 1.5, 1e3 or integers too large for qint64 fall through to double.
            const qint64 i = peek().text.toLongLong(&ok);
            if (ok) {
                value = i;
            } else {
                const double d = peek().text.toDouble(&ok);
                if (!ok)
                    FilterSyntax(src_);
                value = d;
            }
        } else if (peek().type == FTok::Ident) {
            // The only bare words accepted as values are the English and German truth words; other
            // text must be quoted.
            const QString w = peek().text.toLower();
            if (w == "true" || w == "wahr") value = true;
            else if (w == "false" || w == "falsch") value = false;
            else FilterSyntax(src_);
        } else {
            FilterSyntax(src_);
        }
        ++pos_;
        using O = Predicate::Op;
        // A trailing star in a quoted value asks for a prefix match: NAME="Ab*" becomes StartsWith
        // with Ab, and <> wraps it in Not. With < or > the star stays an ordinary character of the
        // value.
        if (text && value.toString().endsWith('*') && (op == "=" || op == "<>" || op == "!=")) {
            QString prefix = value.toString();
            prefix.chop(1);
            Predicate p = Predicate::StartsWith(field, prefix, true);
            return op == "=" ? p : Predicate::Not(p);
        }
        O o = O::Eq;
        if (op == "=" || op == "==") o = O::Eq;
        else if (op == "<>" || op == "!=") o = O::Ne;
        else if (op == "<") o = O::Lt;
        else if (op == "<=") o = O::Le;
        else if (op == ">") o = O::Gt;
        else if (op == ">=") o = O::Ge;
        else FilterSyntax(src_);
        // The text flag doubles as the case option: quoted values compare without regard to case,
        // numbers and truth values do not.
        return Predicate::Compare(field, o, value, text);
    }
    // Consumes one token of the required type or throws. The returned reference stays valid
    // because t_ is not changed after construction.
    const FTok& expect(FTok::Type type)
    {
        if (peek().type != type)
            FilterSyntax(src_);
        return t_[pos_++];
    }
    QString src_;
    std::vector<FTok> t_;
    size_t pos_ = 0;
};

} // namespace

Predicate ParseFilterText(const QString& text)
{
    // Blank text means no filter and gives a default Predicate; the parser itself would reject it
    // for lack of a field name.
    if (text.trimmed().isEmpty())
        return Predicate();
    return FilterParser(text).parse();
}

} // namespace db
