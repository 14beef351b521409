// The Pascal-syntax script engine: lexer, parser, values, built-ins and interpreter.
#include "partlines/scriptengine.h"

#include "foundation/variantstream.h"
#include "platform/formatsettings.h"
#include "platform/numfmt.h"
#include "platform/seams.h"

#include <QDateTime>
#include <QHash>
#include <cmath>
#include <deque>
#include <memory>
#include <utility>

namespace {

// A name as a hash key: FNV-1a over the characters, cheaper than qHash for short names.
struct Name {
    QString text;
    Name(const QString& t) : text(t) {}   // NOLINT: converts on lookup
    bool operator==(const Name& o) const { return text == o.text; }
};

// QHash finds this overload through the namespace of Name. It must agree with operator==, and both
// work on the exact characters, so "Pos" and "pos" are two different keys. Case-insensitive names
// come about only because the callers lower-case the text before they insert or look up.
size_t qHash(const Name& name, size_t seed = 0) noexcept
{
    size_t h = 1469598103934665603ull ^ seed;
    for (const QChar c : name.text) {
        h ^= c.unicode();
        h *= 1099511628211ull;
    }
    return h;
}

// ---------------------------------------------------------------- values

enum class VK : std::uint8_t { Unassigned, Null, Bool, Int, Float, Str };
// Declared types: every integer type is Int, every float and date type Float.
enum class VT : std::uint8_t { Variant, Int, Float, Str, Char, Bool };

// A tagged value: k tells which union member may be read, and s holds the text when k is Str.
// QString has a constructor and destructor, so it sits beside the union rather than in it. For the
// other kinds s stays empty, which Compare and the "+" operator use to treat Unassigned as an
// empty text.
struct Value {
    VK k = VK::Unassigned;
    union {
        bool b;
        std::int64_t i;
        double f;
    };
    QString s;
    Value() : i(0) {}
    static Value Int(std::int64_t v) { Value r; r.k = VK::Int; r.i = v; return r; }
    static Value Float(double v) { Value r; r.k = VK::Float; r.f = v; return r; }
    // The whole union is cleared through i before b is set, because b covers just one byte and the
    // other bytes would otherwise depend on what was there before.
    static Value Bool(bool v) { Value r; r.k = VK::Bool; r.i = 0; r.b = v; return r; }
    static Value Str(QString v) { Value r; r.k = VK::Str; r.s = std::move(v); return r; }
    static Value Null() { Value r; r.k = VK::Null; return r; }
};

// Node, Routine and Value refer to one another, so the tree types are announced before they are
// defined. ScriptFault carries a plain line and column instead of a Node, which keeps it usable
// for lexer errors that occur before a node exists.
struct Node;

// A run-time or compile error; `limit` ends the run past every except block.
struct ScriptFault {
    QString message;
    int line = 0;
    int col = 0;
    bool limit = false;
    // Selects the prefix that ErrorLine puts before the message: a compile error shows just the
    // position, a run-time error is announced as one.
    bool compile = false;
};

// ---------------------------------------------------------------- syntax tree

enum class NK : std::uint8_t {
    // expressions
    Lit, GVar, LVar, RVar, Index, Unary, Binary, And, Or, In, Call, Builtin, SetCtor, Range,
    // statements
    Assign, IndexAssign, CallStmt, Block, If, Case, For, While, Repeat, Break, Continue, Exit, TryExcept,
    TryFinally,
};

// The order matters: Binary recognises the relations by the range from Eq to Ge, so those six must
// stay next to one another, and a new operator belongs outside that range.
enum class Op : std::uint8_t {
    Add, Sub, Mul, Div, IntDiv, Mod, Xor, Shl, Shr, Eq, Ne, Lt, Gt, Le, Ge, Neg, Pos, Not, BitAnd, BitOr,
};

struct Routine;

// One node type serves expressions and statements, and kind decides which fields carry meaning.
// Nodes are created by Parser::Make inside Program::nodes, which owns them. The raw pointers
// between nodes are plain links and must not be deleted.
struct Node {
    NK kind;
    Op op = Op::Add;
    VT type = VT::Variant;     // declared type of a variable target
    bool down = false;         // for ... downto
    bool readOnly = false;
    int line = 0;
    int col = 0;
    // For a case label this holds the index of its branch in the case node's list, so several
    // labels can share one branch.
    int slot = 0;              // variable slot or built-in id
    // Height of the expression tree below this node, kept up by Parser::Deepen. A literal or a
    // variable counts 1, so "1 + 2 + 3" has height 3. It limits how deep Eval recurses, which the
    // parser's own recursion depth would not show for a long operator chain.
    int depth = 1;
    Value lit;
    // Use by kind: If has condition, then-part and else-part in a, b, c. For has variable, start,
    // end and body in a, b, c, d. Case has the selector in a and the else block in b. IndexAssign
    // has variable, index and new character in a, b, c. A null statement pointer stands for an
    // empty statement.
    Node* a = nullptr;
    Node* b = nullptr;
    Node* c = nullptr;
    Node* d = nullptr;
    Routine* routine = nullptr;
    // Holds the statements of a block, the arguments of a call, the elements of a set or the
    // branches of a case. Case nodes keep their labels in list2, try nodes keep the except or
    // finally part there.
    std::vector<Node*> list;
    std::vector<Node*> list2;
};

// A routine's slots are numbered in one row: parameters first, then the result of a function, then
// the locals. For "function F(a, b: Integer)" with one local c the slots are a=0, b=1, Result=2,
// c=3. Because parameters come first, a parameter's slot is also its index in byRef and in
// Frame::refs.
struct Routine {
    QString name;
    bool isFunction = false;
    VT resultType = VT::Variant;
    std::vector<VT> slotTypes;      // params, result, locals
    std::vector<bool> byRef;        // per parameter
    int paramCount = 0;
    int resultSlot = -1;
    Node* body = nullptr;
};

// The compiled script. Nodes and routines live in deques because emplace_back on a deque leaves
// pointers to existing elements valid, while a growing vector would move them and break the links
// in the tree. The Program must outlive the Runner, which keeps a reference to it.
struct Program {
    std::deque<Node> nodes;
    std::deque<Routine> routines;
    std::vector<VT> globalTypes;
    std::vector<int> handedSlots;   // slot of each handed-in value, -1 when not declared
    // Slot of the handed-in value called Result, or -1 when there is none. Without it a successful
    // run leaves the caller's result variant empty.
    int resultSlot = -1;
    Node* body = nullptr;
};

// ---------------------------------------------------------------- built-ins

enum BI : int {
    bLength, bCopy, bPos, bInsert, bDelete, bTrim, bTrimLeft, bTrimRight, bUpperCase, bLowerCase, bAnsiUpperCase,
    bAnsiLowerCase, bStringReplace, bStringOfChar, bChr, bOrd, bQuotedStr, bCompareText, bCompareStr, bSameText,
    bIntToStr, bStrToInt, bStrToIntDef, bFloatToStr, bStrToFloat, bStrToFloatDef, bFormatFloat, bFormat, bVarToStr,
    bVarIsNull, bVarIsEmpty, bAbs, bRound, bTrunc, bInt, bFrac, bSqr, bSqrt, bPower, bExp, bLn, bMin, bMax, bOdd,
    bInc, bDec, bNow, bDate, bTime, bDateToStr, bTimeToStr, bDateTimeToStr, bStrToDate, bFormatDateTime,
    bEncodeDate, bDecodeDate, bDayOfWeek, bExceptionMessage,
};

// Describes how a built-in may be called. The parser checks calls against it, so Runner::Builtin
// can index its arguments without testing the count, apart from the optional last ones.
struct BuiltinInfo {
    const char* name;
    int id;
    int minArgs;
    int maxArgs;
    unsigned varArgs;   // bit i: argument i is a variable
    unsigned setArgs;   // bit i: argument i is a set constructor
};

// The masks count arguments from bit 0. Insert has 2, so its second argument must be a variable.
// DecodeDate has 14 (binary 1110), so arguments two to four receive year, month and day.
// StringReplace has set mask 8, which makes its fourth argument the flag set. The row order need
// not follow the BI enum, since each row carries its own id.
const BuiltinInfo kBuiltins[] = {
    {"Length", bLength, 1, 1, 0, 0}, {"Copy", bCopy, 2, 3, 0, 0}, {"Pos", bPos, 2, 2, 0, 0},
    {"Insert", bInsert, 3, 3, 2, 0}, {"Delete", bDelete, 3, 3, 1, 0}, {"Trim", bTrim, 1, 1, 0, 0},
    {"TrimLeft", bTrimLeft, 1, 1, 0, 0}, {"TrimRight", bTrimRight, 1, 1, 0, 0},
    {"UpperCase", bUpperCase, 1, 1, 0, 0}, {"LowerCase", bLowerCase, 1, 1, 0, 0},
    {"AnsiUpperCase", bAnsiUpperCase, 1, 1, 0, 0}, {"AnsiLowerCase", bAnsiLowerCase, 1, 1, 0, 0},
    {"StringReplace", bStringReplace, 4, 4, 0, 8}, {"StringOfChar", bStringOfChar, 2, 2, 0, 0},
    {"Chr", bChr, 1, 1, 0, 0}, {"Ord", bOrd, 1, 1, 0, 0}, {"QuotedStr", bQuotedStr, 1, 1, 0, 0},
    {"CompareText", bCompareText, 2, 2, 0, 0}, {"CompareStr", bCompareStr, 2, 2, 0, 0},
    {"SameText", bSameText, 2, 2, 0, 0}, {"IntToStr", bIntToStr, 1, 1, 0, 0}, {"StrToInt", bStrToInt, 1, 1, 0, 0},
    {"StrToIntDef", bStrToIntDef, 2, 2, 0, 0}, {"FloatToStr", bFloatToStr, 1, 1, 0, 0},
    {"StrToFloat", bStrToFloat, 1, 1, 0, 0}, {"StrToFloatDef", bStrToFloatDef, 2, 2, 0, 0},
    {"FormatFloat", bFormatFloat, 2, 2, 0, 0}, {"Format", bFormat, 2, 2, 0, 2},
    {"VarToStr", bVarToStr, 1, 1, 0, 0}, {"VarIsNull", bVarIsNull, 1, 1, 0, 0},
    {"VarIsEmpty", bVarIsEmpty, 1, 1, 0, 0}, {"Abs", bAbs, 1, 1, 0, 0}, {"Round", bRound, 1, 1, 0, 0},
    {"Trunc", bTrunc, 1, 1, 0, 0}, {"Int", bInt, 1, 1, 0, 0}, {"Frac", bFrac, 1, 1, 0, 0}, {"Sqr", bSqr, 1, 1, 0, 0},
    {"Sqrt", bSqrt, 1, 1, 0, 0}, {"Power", bPower, 2, 2, 0, 0}, {"Exp", bExp, 1, 1, 0, 0}, {"Ln", bLn, 1, 1, 0, 0},
    {"Min", bMin, 2, 2, 0, 0}, {"Max", bMax, 2, 2, 0, 0}, {"Odd", bOdd, 1, 1, 0, 0}, {"Inc", bInc, 1, 2, 1, 0},
    {"Dec", bDec, 1, 2, 1, 0}, {"Now", bNow, 0, 0, 0, 0}, {"Date", bDate, 0, 0, 0, 0}, {"Time", bTime, 0, 0, 0, 0},
    {"DateToStr", bDateToStr, 1, 1, 0, 0}, {"TimeToStr", bTimeToStr, 1, 1, 0, 0},
    {"DateTimeToStr", bDateTimeToStr, 1, 1, 0, 0}, {"StrToDate", bStrToDate, 1, 1, 0, 0},
    {"FormatDateTime", bFormatDateTime, 2, 2, 0, 0}, {"EncodeDate", bEncodeDate, 3, 3, 0, 0},
    {"DecodeDate", bDecodeDate, 4, 4, 14, 0}, {"DayOfWeek", bDayOfWeek, 1, 1, 0, 0},
    {"ExceptionMessage", bExceptionMessage, 0, 0, 0, 0},
};

// Maps the lower-case name to the row in kBuiltins, not to the BI id. The table is built on the
// first call and shared by later scripts.
const QHash<Name, int>& BuiltinIndex()
{
    static const QHash<Name, int> index = [] {
        QHash<Name, int> h;
        for (int i = 0; i < int(std::size(kBuiltins)); ++i)
            h.insert(QString::fromLatin1(kBuiltins[i].name).toLower(), i);
        return h;
    }();
    return index;
}

// Leaves out untouched and returns false for an unknown name. These names are not reserved words,
// so a script may declare its own "pi": the parser asks its symbol tables first. The two rf values
// are separate bits, because StringReplace combines its flags with a bitwise or.
bool BuiltinConstant(const QString& lower, Value& out)
{
    static const QHash<Name, Value> constants = {
        {QStringLiteral("true"), Value::Bool(true)}, {QStringLiteral("false"), Value::Bool(false)},
        {QStringLiteral("null"), Value::Null()}, {QStringLiteral("unassigned"), Value()},
        {QStringLiteral("pi"), Value::Float(M_PI)}, {QStringLiteral("rfreplaceall"), Value::Int(1)},
        {QStringLiteral("rfignorecase"), Value::Int(2)},
    };
    auto it = constants.constFind(lower);
    if (it == constants.constEnd())
        return false;
    out = *it;
    return true;
}

// Reduces the Pascal type names to the few kinds the engine stores. The width of an integer type
// is not kept, so a Byte variable holds 300 without being cut. An unknown name returns false and
// leaves out alone, which DeclareHanded uses to fall back to Variant.
bool TypeByName(const QString& lower, VT& out)
{
    static const QHash<Name, VT> types = {
        {QStringLiteral("integer"), VT::Int}, {QStringLiteral("int64"), VT::Int},
        {QStringLiteral("longint"), VT::Int}, {QStringLiteral("cardinal"), VT::Int},
        {QStringLiteral("word"), VT::Int}, {QStringLiteral("byte"), VT::Int},
        {QStringLiteral("smallint"), VT::Int}, {QStringLiteral("shortint"), VT::Int},
        {QStringLiteral("double"), VT::Float}, {QStringLiteral("extended"), VT::Float},
        {QStringLiteral("real"), VT::Float}, {QStringLiteral("single"), VT::Float},
        {QStringLiteral("currency"), VT::Float}, {QStringLiteral("tdatetime"), VT::Float},
        {QStringLiteral("tdate"), VT::Float}, {QStringLiteral("ttime"), VT::Float},
        {QStringLiteral("string"), VT::Str}, {QStringLiteral("ansistring"), VT::Str},
        {QStringLiteral("widestring"), VT::Str}, {QStringLiteral("unicodestring"), VT::Str},
        {QStringLiteral("char"), VT::Char}, {QStringLiteral("boolean"), VT::Bool},
        {QStringLiteral("variant"), VT::Variant},
    };
    auto it = types.constFind(lower);
    if (it == types.constEnd())
        return false;
    out = *it;
    return true;
}

// 1: a reserved word of the language, 2: a word of Pascal that scripts do not support.
int WordClass(const QString& lower)
{
    // Words in neither list give 0, the default of QHash::value. The second group is kept apart so
    // that the parser can report such a word as unsupported instead of as an unknown identifier.
    // Both groups are barred as names for variables and handed-in values.
    static const QHash<Name, int> words = [] {
        QHash<Name, int> h;
        for (const char* w : {"begin", "end", "if", "then", "else", "case", "of", "for", "to", "downto", "do", "while",
                              "repeat", "until", "try", "except", "finally", "var", "const", "procedure", "function",
                              "program", "div", "mod", "and", "or", "xor", "not", "shl", "shr", "in", "break",
                              "continue", "exit"})
            h.insert(QString::fromLatin1(w), 1);
        for (const char* w : {"uses", "type", "class", "record", "array", "object", "with", "goto", "label", "asm",
                              "external", "raise", "interface", "implementation", "unit", "inherited", "constructor",
                              "destructor", "forward", "packed", "threadvar", "resourcestring", "initialization",
                              "finalization", "library", "exports", "dispinterface"})
            h.insert(QString::fromLatin1(w), 2);
        return h;
    }();
    return words.value(lower);
}

bool Reserved(const QString& lower) { return WordClass(lower) != 0; }

// Binary operators by level: 0 relations, 1 adding, 2 multiplying.
struct OpInfo {
    const char* text;
    int level;
    NK kind;
    Op op;
};

// A higher level binds tighter, as in Pascal, where "and" ranks with "*" and "or" with "+". So "a
// = 1 and b = 2" groups as "(a = (1 and b)) = 2", and scripts need parentheses around the
// comparisons. "in" goes by its node kind, its op is not used by the evaluation.
const OpInfo kOperators[] = {
    {"=", 0, NK::Binary, Op::Eq}, {"<>", 0, NK::Binary, Op::Ne}, {"<", 0, NK::Binary, Op::Lt},
    {">", 0, NK::Binary, Op::Gt}, {"<=", 0, NK::Binary, Op::Le}, {">=", 0, NK::Binary, Op::Ge},
    {"in", 0, NK::In, Op::Eq}, {"+", 1, NK::Binary, Op::Add}, {"-", 1, NK::Binary, Op::Sub},
    {"or", 1, NK::Or, Op::BitOr}, {"xor", 1, NK::Binary, Op::Xor}, {"*", 2, NK::Binary, Op::Mul},
    {"/", 2, NK::Binary, Op::Div}, {"div", 2, NK::Binary, Op::IntDiv}, {"mod", 2, NK::Binary, Op::Mod},
    {"and", 2, NK::And, Op::BitAnd}, {"shl", 2, NK::Binary, Op::Shl}, {"shr", 2, NK::Binary, Op::Shr},
};

// Returns -1 for a text that is no binary operator. The lexer stores the result in each symbol or
// reserved word token, so ParseLevel can test for an operator without another lookup.
int OperatorIndex(const QString& text)
{
    static const QHash<Name, int> index = [] {
        QHash<Name, int> h;
        for (int i = 0; i < int(std::size(kOperators)); ++i)
            h.insert(QString::fromLatin1(kOperators[i].text), i);
        return h;
    }();
    return index.value(text, -1);
}

// ---------------------------------------------------------------- lexer

enum class Tok : std::uint8_t { End, Ident, Int, Float, Str, Sym };

// String tokens put their value into text, the same field that holds keywords and symbols. Code
// that compares text must therefore check t or word first, otherwise the literal 'begin' would
// pass for the keyword.
struct Token {
    Tok t = Tok::End;
    QString text;    // identifier in lower case, symbol, or string value
    QString raw;     // as written (shortened)
    std::int64_t i = 0;
    double f = 0;
    int line = 1;
    int col = 1;
    int word = 0;    // WordClass of an identifier
    int op = -1;     // index in kOperators
};

// Turns the source into tokens on demand, one per call of Next. It keeps a reference to the
// source, so that string must outlive the lexer. Errors leave as a ScriptFault marked as a compile
// error.
class Lexer {
public:
    explicit Lexer(const QString& src) : s_(src) {}

    struct State {
        qsizetype pos;
        int line;
        qsizetype lineStart;
    };
    // Save and Restore let the parser look one token further and return. The line data is part of
    // the state, because a step back over a line break would otherwise shift the positions in
    // later error messages.
    State Save() const { return {pos_, line_, lineStart_}; }
    void Restore(const State& st) { pos_ = st.pos; line_ = st.line; lineStart_ = st.lineStart; }

    Token Next()
    {
        SkipBlanks();
        Token t;
        t.line = line_;
        t.col = int(pos_ - lineStart_) + 1;
        // The end of the source gives an End token, and further calls give it again, so the parser
        // may keep asking without a check of its own.
        if (pos_ >= s_.size())
            return t;
        const qsizetype start = pos_;
        const QChar c = s_[pos_];
        const ushort u = c.unicode();
        if (IsIdentStart(u)) {
            while (pos_ < s_.size() && IsIdentPart(s_[pos_].unicode()))
                ++pos_;
            t.t = Tok::Ident;
            t.raw = s_.mid(start, pos_ - start);
            t.text = t.raw.toLower();
            t.word = WordClass(t.text);
            // Only supported reserved words can be operators such as "div" or "in", so ordinary
            // identifiers skip this second lookup and keep op at -1.
            if (t.word == 1)
                t.op = OperatorIndex(t.text);
            return t;
        }
        if (u >= '0' && u <= '9')
            return Number(t);
        if (u == '$') {
            ++pos_;
            std::uint64_t v = 0;
            int n = 0;
            while (pos_ < s_.size() && IsHex(s_[pos_].unicode())) {
                // Tests the top four bits before the next digit shifts them out. Sixteen digits
                // therefore fit: $FFFFFFFFFFFFFFFF is accepted and becomes -1 in the signed field,
                // while one more digit behind it is an overflow.
                if (v >> 60)
                    Fail(t, QStringLiteral("Ganzzahlüberlauf"));
                v = v * 16 + HexVal(s_[pos_].unicode());
                ++pos_;
                ++n;
            }
            if (n == 0)
                Fail(t, QStringLiteral("Ungültiges Zeichen '$'"));
            t.t = Tok::Int;
            t.i = std::int64_t(v);
            t.raw = s_.mid(start, pos_ - start);
            return t;
        }
        if (u == '\'' || u == '#')
            return String(t);
        pos_++;
        // Takes the second character of a two-character symbol if it is there. Trying the longer
        // form first is what makes "<=" one token rather than "<" followed by "=".
        auto two = [&](char next) {
            if (pos_ < s_.size() && s_[pos_] == QLatin1Char(next)) {
                ++pos_;
                return true;
            }
            return false;
        };
        QString sym(c);
        switch (u) {
        case ':': if (two('=')) sym = QStringLiteral(":="); break;
        case '<': if (two('=')) sym = QStringLiteral("<="); else if (two('>')) sym = QStringLiteral("<>"); break;
        case '>': if (two('=')) sym = QStringLiteral(">="); break;
        case '.': if (two('.')) sym = QStringLiteral(".."); break;
        case '(': case ')': case '[': case ']': case ',': case ';': case '+': case '-': case '*': case '/':
        case '=':
            break;
        case '^': case '@':
            Fail(t, QStringLiteral("'%1' wird in Skripten nicht unterstützt").arg(c));
        default:
            Fail(t, QStringLiteral("Ungültiges Zeichen '%1'").arg(Printable(c)));
        }
        t.t = Tok::Sym;
        t.text = sym;
        t.raw = sym;
        t.op = OperatorIndex(sym);
        return t;
    }

    // Static, so the parser can also report an error at a place for which it builds a token by
    // hand from a node's line and column.
    [[noreturn]] static void Fail(const Token& at, const QString& message)
    {
        throw ScriptFault{message, at.line, at.col, false, true};
    }

private:
    static bool IsIdentStart(ushort u) { return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_'; }
    static bool IsIdentPart(ushort u) { return IsIdentStart(u) || (u >= '0' && u <= '9'); }
    static bool IsHex(ushort u) { return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F'); }
    static int HexVal(ushort u) { return u <= '9' ? u - '0' : (u | 0x20) - 'a' + 10; }
    static QString Printable(QChar c) { return c.unicode() < 32 ? QStringLiteral("#%1").arg(c.unicode()) : QString(c); }

    // Must run after the whole line break has been consumed, because the column is counted from
    // this position. With the first character of a line at lineStart_, its column is 1.
    void NewLine(qsizetype after)
    {
        ++line_;
        lineStart_ = after;
    }

    // Skips blanks and comments in any mix, since a comment may be followed by more blanks or
    // another comment. CR LF counts as one line break, and so does a CR or an LF alone, so the
    // reported line is right for each of these line endings.
    void SkipBlanks()
    {
        while (pos_ < s_.size()) {
            const ushort u = s_[pos_].unicode();
            if (u == '\r') {
                ++pos_;
                if (pos_ < s_.size() && s_[pos_] == QLatin1Char('\n'))
                    ++pos_;
                NewLine(pos_);
            } else if (u == '\n') {
                ++pos_;
                NewLine(pos_);
            } else if (u == ' ' || u == '\t' || u == '\f' || u == '\v') {
                ++pos_;
            } else if (u == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == QLatin1Char('/')) {
                while (pos_ < s_.size() && s_[pos_] != QLatin1Char('\r') && s_[pos_] != QLatin1Char('\n'))
                    ++pos_;
            } else if (u == '{') {
                Comment(1, QStringLiteral("}"));
            } else if (u == '(' && pos_ + 1 < s_.size() && s_[pos_ + 1] == QLatin1Char('*')) {
                Comment(2, QStringLiteral("*)"));
            } else {
                return;
            }
        }
    }

    // Comments do not nest: the first closing mark ends the comment, so "{ a { b }" is complete
    // after b. A closing mark of the other style is ordinary text. The start position is kept for
    // the error, because an unclosed comment is noticed only at the end of the source.
    void Comment(int openLen, const QString& close)
    {
        Token at;
        at.line = line_;
        at.col = int(pos_ - lineStart_) + 1;
        pos_ += openLen;
        while (pos_ < s_.size()) {
            if (QStringView(s_).mid(pos_).startsWith(close)) {
                pos_ += close.size();
                return;
            }
            const ushort u = s_[pos_].unicode();
            ++pos_;
            if (u == '\r') {
                if (pos_ < s_.size() && s_[pos_] == QLatin1Char('\n'))
                    ++pos_;
                NewLine(pos_);
            } else if (u == '\n') {
                NewLine(pos_);
            }
        }
        Fail(at, QStringLiteral("Kommentar nicht abgeschlossen"));
    }

    Token Number(Token& t)
    {
        const qsizetype start = pos_;
        auto digits = [&] {
            while (pos_ < s_.size() && s_[pos_].unicode() >= '0' && s_[pos_].unicode() <= '9')
                ++pos_;
        };
        digits();
        bool isFloat = false;
        // A point belongs to the number only if a digit follows. In "1..5" the point is left
        // alone, so the lexer gives 1, ".." and 5, as a case label or set range needs. "1." gives
        // the integer 1 and a separate point.
        if (pos_ + 1 < s_.size() && s_[pos_] == QLatin1Char('.') && s_[pos_ + 1].unicode() >= '0' &&
            s_[pos_ + 1].unicode() <= '9') {
            ++pos_;
            digits();
            isFloat = true;
        }
        // The exponent is tried with a second position and taken over only when a digit is found.
        // "2e-3" becomes one float, while for "2em" the number ends at 2 and "em" is read as an
        // identifier.
        if (pos_ < s_.size() && (s_[pos_] == QLatin1Char('e') || s_[pos_] == QLatin1Char('E'))) {
            qsizetype p = pos_ + 1;
            if (p < s_.size() && (s_[p] == QLatin1Char('+') || s_[p] == QLatin1Char('-')))
                ++p;
            if (p < s_.size() && s_[p].unicode() >= '0' && s_[p].unicode() <= '9') {
                pos_ = p;
                digits();
                isFloat = true;
            }
        }
        t.raw = s_.mid(start, pos_ - start);
        bool ok = false;
        // A whole number too large for 64 bits falls through to the floating-point conversion:
        // 9223372036854775807 stays Int, 9223372036854775808 becomes a Float.
        if (!isFloat) {
            t.i = t.raw.toLongLong(&ok);
            if (ok) {
                t.t = Tok::Int;
                return t;
            }
        }
        t.f = t.raw.toDouble(&ok);
        if (!ok)
            Fail(t, QStringLiteral("'%1' ist kein gültiger Gleitkommawert").arg(t.raw.left(40)));
        t.t = Tok::Float;
        return t;
    }

    // Joins quoted parts and character codes that touch each other into one value: 'a'#13#10'b' is
    // a single four-character string. A blank between two parts ends the token. Inside quotes a
    // doubled quote stands for one quote, and a line break before the closing quote is an error.
    Token String(Token& t)
    {
        const qsizetype start = pos_;
        QString v;
        while (pos_ < s_.size()) {
            const ushort u = s_[pos_].unicode();
            if (u == '\'') {
                ++pos_;
                for (;;) {
                    if (pos_ >= s_.size() || s_[pos_] == QLatin1Char('\r') || s_[pos_] == QLatin1Char('\n'))
                        Fail(t, QStringLiteral("Zeichenkette nicht abgeschlossen"));
                    if (s_[pos_] == QLatin1Char('\'')) {
                        if (pos_ + 1 < s_.size() && s_[pos_ + 1] == QLatin1Char('\'')) {
                            v += QLatin1Char('\'');
                            pos_ += 2;
                            continue;
                        }
                        ++pos_;
                        break;
                    }
                    v += s_[pos_++];
                }
            } else if (u == '#') {
                // A copy of the token with its own column, so that an invalid code in the middle
                // of a long string is reported where it stands and not at the start of the string.
                Token at = t;
                at.col = int(pos_ - lineStart_) + 1;
                ++pos_;
                std::uint32_t code = 0;
                int n = 0;
                const bool hex = pos_ < s_.size() && s_[pos_] == QLatin1Char('$');
                if (hex)
                    ++pos_;
                while (pos_ < s_.size() && (hex ? IsHex(s_[pos_].unicode())
                                                : (s_[pos_].unicode() >= '0' && s_[pos_].unicode() <= '9'))) {
                    code = code * (hex ? 16 : 10) + std::uint32_t(HexVal(s_[pos_].unicode()));
                    ++pos_;
                    // The check after each digit keeps the value small enough for the 32-bit
                    // variable. Codes up to 65535 are accepted, written in decimal (#65) or in hex
                    // (#$41), with at most six digits counting leading zeros.
                    if (++n > 6 || code > 0xFFFF)
                        Fail(at, QStringLiteral("Ungültiges Zeichen '#'"));
                }
                if (n == 0)
                    Fail(at, QStringLiteral("Ungültiges Zeichen '#'"));
                v += QChar(char16_t(code));
            } else {
                break;
            }
        }
        t.t = Tok::Str;
        t.text = v;
        t.raw = s_.mid(start, qMin<qsizetype>(pos_ - start, 40));
        return t;
    }

    const QString& s_;
    qsizetype pos_ = 0;
    int line_ = 1;
    qsizetype lineStart_ = 0;
};

// ---------------------------------------------------------------- conversions

[[noreturn]] void Fault(const Node* at, const QString& message, bool limit = false)
{
    throw ScriptFault{message, at ? at->line : 1, at ? at->col : 1, limit, false};
}

QString VariantText(const char* from, const char* to)
{
    return QStringLiteral("Variante des Typs (%1) konnte nicht in Typ (%2) konvertiert werden")
        .arg(QLatin1String(from), QLatin1String(to));
}

std::int64_t FloatToInt(double v, const Node* at)
{
    // Rounds to the nearest whole number with ties to even: 2.5 gives 2 and 3.5 gives 4. This
    // applies wherever a fraction meets an integer, including assignments, string indexes and loop
    // bounds.
    const double r = std::nearbyint(v);   // half to even in the default rounding mode
    // Written as a negated test so that NaN, which fails every comparison, also ends in the error.
    // The upper bound is 2 to the power of 63 and is excluded, as the largest 64-bit integer is
    // one less.
    if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18))
        Fault(at, QStringLiteral("Ganzzahlüberlauf"));
    return std::int64_t(r);
}

// Number of a text: an integer text stays Integer.
Value TextNumber(const QString& s, const FormatSettings& fs, const Node* at)
{
    qint64 iv = 0;
    bool ok = false;
    const QString t = s.trimmed();
    // Integer reading is tried for texts of up to 19 characters after trimming, enough for
    // 9223372036854775807. Longer texts, and those with a fraction, go to the locale-aware float
    // reading. The result keeps its kind: '12' + 1 is Int 13, not a float.
    if (!t.isEmpty() && t.size() < 20) {
        iv = t.toLongLong(&ok);
        if (ok)
            return Value::Int(iv);
    }
    double d = 0;
    if (TryTextToFloat(QStringView(s), d, fs))
        return Value::Float(d);
    Fault(at, VariantText("String", "Double"));
}

// A number value (Int or Float) of any value but Null.
Value ToNumber(const Value& v, const FormatSettings& fs, const Node* at)
{
    switch (v.k) {
    case VK::Int:
    case VK::Float:
        return v;
    case VK::Bool:
        // True counts as -1 in arithmetic, the value of True in COM variants, so True + 1 gives 0
        // and the comparison True = 1 is False. Ord takes a different path and gives 1.
        return Value::Int(v.b ? -1 : 0);
    case VK::Unassigned:
        return Value::Int(0);
    case VK::Str:
        return TextNumber(v.s, fs, at);
    case VK::Null:
        break;
    }
    // Null has no number here. Callers that want another outcome must deal with Null first: Binary
    // passes it on, Compare answers False, and ConvertTo puts in the zero of the type.
    Fault(at, VariantText("Null", "Double"));
}

double ToFloat(const Value& v, const FormatSettings& fs, const Node* at)
{
    if (v.k == VK::Float)
        return v.f;
    if (v.k == VK::Int)
        return double(v.i);
    const Value n = ToNumber(v, fs, at);
    return n.k == VK::Int ? double(n.i) : n.f;
}

// Text and floats are rounded by FloatToInt, so '2.5' with a point as decimal separator gives 2.
// An Int returns at once without passing through double, which could not hold large 64-bit values
// exactly.
std::int64_t ToInt(const Value& v, const FormatSettings& fs, const Node* at)
{
    if (v.k == VK::Int)
        return v.i;
    const Value n = ToNumber(v, fs, at);
    return n.k == VK::Int ? n.i : FloatToInt(n.f, at);
}

// Cannot raise a script error: Null and Unassigned give an empty text. Floats use the decimal
// separator of the format settings, so the text of a number can differ between locales.
QString ToText(const Value& v, const FormatSettings& fs)
{
    switch (v.k) {
    case VK::Str: return v.s;
    case VK::Int: return QString::number(v.i);
    case VK::Float: return FloatToStr(v.f, fs);
    case VK::Bool: return v.b ? QStringLiteral("True") : QStringLiteral("False");
    default: return QString();
    }
}

// Text is accepted as true or false in any case, or as a number where nonzero means true. Other
// text is an error, and so is Null. Conditions go through Runner::Truth instead, which takes Null
// as False.
bool ToBool(const Value& v, const FormatSettings& fs, const Node* at)
{
    switch (v.k) {
    case VK::Bool: return v.b;
    case VK::Int: return v.i != 0;
    case VK::Float: return v.f != 0;
    case VK::Unassigned: return false;
    case VK::Str: {
        const QString t = v.s.trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        double d = 0;
        if (TryTextToFloat(QStringView(t), d, fs))
            return d != 0;
        Fault(at, VariantText("String", "Boolean"));
    }
    case VK::Null: break;
    }
    Fault(at, VariantText("Null", "Boolean"));
}

// Brings a value to the declared type of its target, in place. Null becomes 0, an empty text or
// False here, whereas a Variant target keeps it as Null. A value that already has the right kind
// is left untouched. If the conversion fails, the fault leaves v as it was.
void ConvertTo(VT type, Value& v, const FormatSettings& fs, const Node* at)
{
    switch (type) {
    case VT::Variant:
        return;
    case VT::Int:
        if (v.k != VK::Int)
            v = Value::Int(v.k == VK::Null ? 0 : ToInt(v, fs, at));
        return;
    case VT::Float:
        if (v.k != VK::Float)
            v = Value::Float(v.k == VK::Null ? 0.0 : ToFloat(v, fs, at));
        return;
    case VT::Str:
        if (v.k != VK::Str)
            v = Value::Str(ToText(v, fs));
        return;
    case VT::Char:
        // A Char is stored as a text of at most one character, so 'abc' is cut to 'a' and an empty
        // text stays empty.
        if (v.k != VK::Str || v.s.size() > 1)
            v = Value::Str(ToText(v, fs).left(1));
        return;
    case VT::Bool:
        if (v.k != VK::Bool)
            v = Value::Bool(v.k == VK::Null ? false : ToBool(v, fs, at));
        return;
    }
}

Value DefaultOf(VT type)
{
    switch (type) {
    case VT::Int: return Value::Int(0);
    case VT::Float: return Value::Float(0);
    case VT::Str: case VT::Char: return Value::Str(QString());
    case VT::Bool: return Value::Bool(false);
    case VT::Variant: break;
    }
    return Value();
}

// Maps the caller's variant to the engine's kinds. Dates and currency become plain floats. An
// unsigned 64-bit value also becomes Float, since it may exceed the signed range. Variant types
// not listed arrive as Unassigned.
Value FromVariant(const TVariant& v)
{
    switch (v.VType()) {
    case varEmpty: return Value();
    case varNull: return Value::Null();
    case varBoolean: return Value::Bool(v.AsBoolean());
    case varSingle: case varDouble: case varCurrency: case varDate: return Value::Float(v.AsFloat());
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
    case varInt64:
        return Value::Int(v.AsInt64());
    case varUInt64:
        return Value::Float(v.AsFloat());
    case varString: case varOleStr: case varUString:
        return Value::Str(v.AsString());
    default:
        return Value();
    }
}

// Whole numbers leave as a 32-bit Integer when they fit and as Int64 otherwise. The engine has no
// date kind, so a date that came in returns as a Double.
TVariant ToVariant(const Value& v)
{
    switch (v.k) {
    case VK::Null: return TVariant::Null();
    case VK::Bool: return TVariant::Boolean(v.b);
    case VK::Int:
        return v.i >= INT32_MIN && v.i <= INT32_MAX ? TVariant::Integer(std::int32_t(v.i)) : TVariant::Int64(v.i);
    case VK::Float: return TVariant::Double(v.f);
    case VK::Str: return TVariant::UString(v.s);
    case VK::Unassigned: break;
    }
    return TVariant();
}

// ---------------------------------------------------------------- parser

struct Sym {
    enum Kind { Global, Local, Const, Func } kind = Global;
    int slot = 0;
    VT type = VT::Variant;
    bool byRef = false;
    bool readOnly = false;
    Value value;               // constant
    Routine* routine = nullptr;
};

// Recursive descent parser that builds the tree directly into the Program. The calls must come in
// order: the constructor reads the first token, DeclareHanded makes the caller's names known, then
// ParseProgram runs once. An error leaves as ScriptFault, after which the parser and its
// half-built Program are of no further use.
class Parser {
public:
    Parser(const QString& src, Program& prog, const TScriptLimits& limits, const FormatSettings& fs)
        : lex_(src), prog_(prog), limits_(limits), fs_(fs)
    {
        Advance();
    }

    void DeclareHanded(const std::vector<TScriptValue>& values)
    {
        // Keeps one entry per handed-in value, in the caller's order. Runner::Init walks the same
        // vector by index, so it must be given the same values in the same order. Names that are
        // no usable identifier keep -1 and are skipped.
        prog_.handedSlots.assign(values.size(), -1);
        for (size_t i = 0; i < values.size(); ++i) {
            const QString& name = values[i].Name;
            if (!IsIdentifier(name))
                continue;
            const QString lower = name.toLower();
            VT type = VT::Variant;
            TypeByName(values[i].TypeName.trimmed().toLower(), type);
            // Names differing only in case share one slot. For the values X, Y, x the slots become
            // -1, 1, 0: the last x takes over slot 0 and its type, and the first X is no longer
            // loaded.
            auto it = handed_.find(lower);
            if (it == handed_.end()) {
                Sym s;
                s.slot = int(prog_.globalTypes.size());
                prog_.globalTypes.push_back(type);
                it = handed_.insert(lower, s);
            }
            it->type = type;
            prog_.globalTypes[size_t(it->slot)] = type;
            prog_.handedSlots[i] = it->slot;
            for (size_t j = 0; j < i; ++j)   // the later value of a repeated name wins
                if (prog_.handedSlots[j] == it->slot)
                    prog_.handedSlots[j] = -1;
            if (lower == QLatin1String("result"))
                prog_.resultSlot = it->slot;
        }
    }

    void ParseProgram()
    {
        if (IsWord("program")) {
            Advance();
            ExpectIdent();
            Expect(";");
        }
        ParseDeclarations(false);
        prog_.body = ParseBlock();
        if (IsSym("."))
            Advance();
        if (tok_.t != Tok::End)
            ExpectedFound(QStringLiteral("Ende des Skripts"));
    }

    // Accepts exactly the names that the lexer would return as a free identifier: ASCII letters,
    // digits and underscore, no digit in front, no reserved word. Another name could not be
    // written in a script anyway.
    static bool IsIdentifier(const QString& name)
    {
        if (name.isEmpty() || name.size() > 255)
            return false;
        for (qsizetype i = 0; i < name.size(); ++i) {
            const ushort u = name[i].unicode();
            const bool letter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_';
            if (!letter && !(i > 0 && u >= '0' && u <= '9'))
                return false;
        }
        return !Reserved(name.toLower());
    }

private:
    // --- tokens
    void Advance() { tok_ = lex_.Next(); }
    template <size_t N>
    bool IsWord(const char (&w)[N]) const
    {
        return tok_.word == 1 && tok_.text == QLatin1StringView(w, N - 1);
    }
    template <size_t N>
    bool IsSym(const char (&w)[N]) const
    {
        return tok_.t == Tok::Sym && tok_.text == QLatin1StringView(w, N - 1);
    }
    QString Found() const { return tok_.t == Tok::End ? QStringLiteral("Ende des Skripts") : tok_.raw; }
    [[noreturn]] void Error(const QString& message) const { Lexer::Fail(tok_, message); }
    [[noreturn]] void ExpectedFound(const QString& what) const
    {
        Error(QStringLiteral("'%1' erwartet, '%2' gefunden").arg(what, Found()));
    }
    template <size_t N>
    void Expect(const char (&w)[N])
    {
        const QLatin1StringView s(w, N - 1);
        if (!((tok_.t == Tok::Sym || tok_.word == 1) && tok_.text == s))
            ExpectedFound(s);
        Advance();
    }
    void CheckUnsupported() const
    {
        if (tok_.word == 2)
            Error(QStringLiteral("'%1' wird in Skripten nicht unterstützt").arg(tok_.raw));
    }
    Token ExpectIdent()
    {
        CheckUnsupported();
        if (tok_.t != Tok::Ident || tok_.word)
            ExpectedFound(QStringLiteral("Bezeichner"));
        Token t = tok_;
        Advance();
        return t;
    }

    // Counts nested parser calls through its lifetime, so the count falls again on each way out of
    // a scope. The limit protects the stack of the recursive parser. One pair of parentheses costs
    // two levels, one for ParseExpr and one for ParseFactor.
    struct Depth {
        Parser& p;
        explicit Depth(Parser& parser) : p(parser)
        {
            // On this error the destructor does not run, as the object was never completed, and
            // the count stays raised. That has no effect, because the error ends the whole parse.
            if (++p.depth_ > p.limits_.Nesting)
                p.Error(QStringLiteral("Verschachtelung zu tief"));
        }
        ~Depth() { --p.depth_; }
    };

    Node* Make(NK kind, const Token& at)
    {
        Node& n = prog_.nodes.emplace_back();
        n.kind = kind;
        n.line = at.line;
        n.col = at.col;
        return &n;
    }
    // Raises a node's height above its children and returns the node. The parser builds "a + b + c
    // + ..." in a loop, so Depth does not grow, yet Eval has to recurse down the left side once
    // per operator. This check refuses such a chain at compile time.
    Node* Deepen(Node* n, std::initializer_list<const Node*> children)
    {
        for (const Node* c : children)
            if (c && c->depth + 1 > n->depth)
                n->depth = c->depth + 1;
        if (n->depth > limits_.Nesting * 4)
            Lexer::Fail(Token{Tok::End, {}, {}, 0, 0, n->line, n->col}, QStringLiteral("Verschachtelung zu tief"));
        return n;
    }

    // --- declarations
    VT ParseType()
    {
        CheckUnsupported();
        if (tok_.t != Tok::Ident)
            ExpectedFound(QStringLiteral("Typ"));
        VT type;
        if (!TypeByName(tok_.text, type))
            Error(QStringLiteral("Unbekannter Typ '%1'").arg(tok_.raw));
        Advance();
        return type;
    }

    QHash<Name, Sym>& Scope(bool local) { return local ? locals_ : globals_; }

    // Refuses a second declaration in the same scope only. A local may hide a global, and a
    // script's own global may hide a handed-in value or a built-in, since those live in other
    // tables.
    void Declare(bool local, const Token& name, Sym sym)
    {
        auto& scope = Scope(local);
        if (scope.contains(name.text))
            Lexer::Fail(name, QStringLiteral("Bezeichner '%1' ist bereits deklariert").arg(name.raw));
        scope.insert(name.text, std::move(sym));
    }

    // A slot is simply the next position in the type list of the routine or program, so the order
    // of the calls fixes the slot layout. Slots are not reused.
    int NewSlot(bool local, VT type)
    {
        if (local) {
            routine_->slotTypes.push_back(type);
            return int(routine_->slotTypes.size()) - 1;
        }
        prog_.globalTypes.push_back(type);
        return int(prog_.globalTypes.size()) - 1;
    }

    // const, var and (at the top only) routines, up to the "begin" of the block.
    void ParseDeclarations(bool local)
    {
        for (;;) {
            if (IsWord("var")) {
                Advance();
                ParseVars(local);
            } else if (IsWord("const")) {
                Advance();
                ParseConsts(local);
            } else if (IsWord("procedure") || IsWord("function")) {
                ParseRoutine();   // refuses a nested one
            } else {
                break;
            }
        }
        CheckUnsupported();
        if (!IsWord("begin"))
            ExpectedFound(QStringLiteral("begin"));
    }

    // "a, b: Type": the names, and their type in `type`.
    std::vector<Token> ParseNames(VT& type)
    {
        std::vector<Token> names{ExpectIdent()};
        while (IsSym(",")) {
            Advance();
            names.push_back(ExpectIdent());
        }
        Expect(":");
        type = ParseType();
        return names;
    }

    // One "var" can introduce several groups: after each semicolon the loop goes on while a free
    // identifier follows. A reserved word such as "begin" or "const" ends it.
    void ParseVars(bool local)
    {
        do {
            VT type;
            for (const Token& n : ParseNames(type)) {
                Sym s;
                s.kind = local ? Sym::Local : Sym::Global;
                s.type = type;
                s.slot = NewSlot(local, type);
                Declare(local, n, s);
            }
            Expect(";");
        } while (tok_.t == Tok::Ident && !tok_.word);
    }

    void ParseConsts(bool local)
    {
        do {
            const Token name = ExpectIdent();
            VT type = VT::Variant;
            if (IsSym(":")) {
                Advance();
                type = ParseType();
            }
            Expect("=");
            Sym s;
            s.kind = Sym::Const;
            // The value is computed during parsing, converted to the declared type and later
            // copied into the tree as a literal by ParseFactor. A constant may build on earlier
            // ones, because they are already declared by then.
            s.value = ConstValue();
            ConvertTo(type, s.value, fs_, nullptr);
            Declare(local, name, s);
            Expect(";");
        } while (tok_.t == Tok::Ident && !tok_.word);
    }

    Value ConstValue();

    void ParseRoutine()
    {
        if (routine_)
            Error(QStringLiteral("'%1' wird in Skripten nicht unterstützt").arg(tok_.raw));
        const bool isFunction = IsWord("function");
        Advance();
        const Token name = ExpectIdent();
        // The reference remains valid while further routines are added, and is kept in routine_,
        // in the symbol table and in Call nodes. While routine_ is set, new slots go to this
        // routine and a nested routine is refused.
        Routine& r = prog_.routines.emplace_back();
        r.name = name.raw;
        r.isFunction = isFunction;
        routine_ = &r;
        locals_.clear();
        if (IsSym("(")) {
            Advance();
            if (!IsSym(")")) {
                for (;;) {
                    bool byRef = false, isConst = false;
                    if (IsWord("var")) { byRef = true; Advance(); }
                    else if (IsWord("const")) { isConst = true; Advance(); }
                    VT type;
                    for (const Token& n : ParseNames(type)) {
                        Sym s;
                        s.kind = Sym::Local;
                        s.type = type;
                        s.byRef = byRef;
                        s.readOnly = isConst;
                        s.slot = NewSlot(true, type);
                        r.byRef.push_back(byRef);
                        Declare(true, n, s);
                    }
                    if (!IsSym(";"))
                        break;
                    Advance();
                }
            }
            Expect(")");
        }
        // Must be taken before the result slot is added, because at this moment the slot list
        // contains the parameters and nothing else.
        r.paramCount = int(r.slotTypes.size());
        if (isFunction) {
            Expect(":");
            r.resultType = ParseType();
            r.resultSlot = NewSlot(true, r.resultType);
            Sym res;
            res.kind = Sym::Local;
            res.type = r.resultType;
            res.slot = r.resultSlot;
            // Result behaves as a local variable of the function. Exit(value), the function's own
            // name as an assignment target and the name Result itself all lead to this one slot.
            locals_.insert(QStringLiteral("result"), res);
        }
        Expect(";");
        Sym fs;
        fs.kind = Sym::Func;
        fs.routine = &r;
        Declare(false, name, fs);   // before the body: recursion
        // The body can call the routine itself and routines declared above it. A call to one
        // further down fails as an unknown identifier, since names are entered in source order and
        // there is no forward declaration.
        ParseDeclarations(true);
        r.body = ParseBlock();
        Expect(";");
        routine_ = nullptr;
        locals_.clear();
    }

    // --- statements
    Node* ParseBlock()
    {
        Depth guard(*this);
        Node* n = Make(NK::Block, tok_);
        Expect("begin");
        ParseStatements(n->list);
        Expect("end");
        return n;
    }

    // The words that close a statement list. They are not consumed here, because the construct
    // that opened the list checks for its own closing word: "repeat ... end" is thus reported by
    // the missing "until".
    bool AtListEnd() const
    {
        return tok_.t == Tok::End || IsWord("end") || IsWord("until") || IsWord("except") || IsWord("finally");
    }

    // Semicolons separate statements, so an empty statement between or after them is allowed and
    // leaves no node. After a statement there must be either a semicolon or a closing word.
    void ParseStatements(std::vector<Node*>& out)
    {
        for (;;) {
            if (Node* s = ParseStatement())
                out.push_back(s);
            if (IsSym(";")) {
                Advance();
                continue;
            }
            if (!AtListEnd())
                ExpectedFound(QStringLiteral(";"));
            return;
        }
    }

    Node* ParseStatement()
    {
        Depth guard(*this);
        CheckUnsupported();
        const Token at = tok_;
        // An empty statement returns null and consumes nothing. It makes forms such as "if a then
        // else b" and "while a do ;" possible. Exec accepts the null pointer as a statement that
        // does nothing.
        if (IsSym(";") || AtListEnd() || IsWord("else"))
            return nullptr;
        if (IsWord("begin"))
            return ParseBlock();
        if (IsWord("if")) {
            Advance();
            Node* n = Make(NK::If, at);
            n->a = ParseExpr();
            Expect("then");
            n->b = ParseStatement();
            // An else goes to the nearest open if, because the inner ParseStatement sees it first.
            // In "if a then if b then x else y" the y belongs to b.
            if (IsWord("else")) {
                Advance();
                n->c = ParseStatement();
            }
            return n;
        }
        if (IsWord("while")) {
            Advance();
            Node* n = Make(NK::While, at);
            n->a = ParseExpr();
            Expect("do");
            n->b = ParseStatement();
            return n;
        }
        if (IsWord("repeat")) {
            Advance();
            Node* n = Make(NK::Repeat, at);
            ParseStatements(n->list);
            Expect("until");
            n->a = ParseExpr();
            return n;
        }
        if (IsWord("for"))
            return ParseFor(at);
        if (IsWord("case"))
            return ParseCase(at);
        if (IsWord("try")) {
            Advance();
            // The body is collected in a local vector, because the kind of node is unknown until
            // "except" or "finally" has been read.
            std::vector<Node*> body;
            ParseStatements(body);
            Node* n = nullptr;
            if (IsWord("except")) {
                Advance();
                n = Make(NK::TryExcept, at);
                CheckUnsupported();
                ParseStatements(n->list2);
            } else if (IsWord("finally")) {
                Advance();
                n = Make(NK::TryFinally, at);
                ParseStatements(n->list2);
            } else {
                ExpectedFound(QStringLiteral("except"));
            }
            n->list = std::move(body);
            Expect("end");
            return n;
        }
        if (IsWord("break") || IsWord("continue")) {
            Advance();
            return Make(at.text == QLatin1String("break") ? NK::Break : NK::Continue, at);
        }
        if (IsWord("exit")) {
            Advance();
            Node* n = Make(NK::Exit, at);
            if (IsSym("(")) {
                Advance();
                n->a = ParseExpr();
                Expect(")");
                // Exit(value) stores into the Result in force before it leaves. Inside a function
                // that is the function's own result. In the main block or a procedure the name
                // Result is looked up, so it works there only if such a name is known.
                if (!routine_ || !routine_->isFunction) {
                    const Sym* res = Lookup(QStringLiteral("result"));
                    if (!res)
                        Lexer::Fail(at, QStringLiteral("Unbekannter Bezeichner 'Result'"));
                    n->b = VarNode(*res, at);
                } else {
                    n->b = VarNode(locals_.value(QStringLiteral("result")), at);
                }
            }
            return n;
        }
        if (tok_.t != Tok::Ident || tok_.word)
            ExpectedFound(QStringLiteral("Anweisung"));
        return ParseIdentStatement();
    }

    // The loop variable passes through Target, so a constant, a routine or a const parameter is
    // refused at compile time. A function may use its own name as the loop variable and then
    // counts in its result.
    Node* ParseFor(const Token& at)
    {
        Advance();
        const Token var = ExpectIdent();
        Node* n = Make(NK::For, at);
        n->a = Target(var);
        Expect(":=");
        n->b = ParseExpr();
        if (IsWord("downto")) n->down = true;
        else if (!IsWord("to")) ExpectedFound(QStringLiteral("to"));
        Advance();
        n->c = ParseExpr();
        Expect("do");
        n->d = ParseStatement();
        return n;
    }

    Node* ParseCase(const Token& at)
    {
        Advance();
        Node* n = Make(NK::Case, at);
        n->a = ParseExpr();
        Expect("of");
        while (!IsWord("else") && !IsWord("end")) {
            for (;;) {
                // Labels are constant expressions computed while parsing. For "1, 3..5: A; 7: B"
                // list2 receives 1 and 3..5 with slot 0 and 7 with slot 1, while list receives A
                // and B.
                const Token lt = tok_;
                Node* lab = Make(NK::Lit, lt);
                lab->lit = ConstValue();
                if (IsSym("..")) {
                    Advance();
                    Node* r = Make(NK::Range, lt);
                    r->a = lab;
                    r->b = Make(NK::Lit, tok_);
                    r->b->lit = ConstValue();
                    lab = r;
                }
                lab->slot = int(n->list.size());   // the branch
                n->list2.push_back(lab);
                if (!IsSym(","))
                    break;
                Advance();
            }
            Expect(":");
            // An empty branch is stored as a null pointer rather than left out, because the labels
            // refer to branches by position.
            n->list.push_back(ParseStatement());
            if (!IsSym(";"))
                break;
            Advance();
        }
        if (IsWord("else")) {
            Advance();
            Node* els = Make(NK::Block, tok_);
            ParseStatements(els->list);
            n->b = els;
        }
        Expect("end");
        return n;
    }

    // Searches locals, then the script's globals, then the handed-in values, so the inner name
    // hides the outer one. Built-ins come after all three and are tried by the callers. The
    // pointer leads into a hash table and must be used before something is inserted there.
    const Sym* Lookup(const QString& lower) const
    {
        if (routine_) {
            auto it = locals_.constFind(lower);
            if (it != locals_.constEnd())
                return &*it;
        }
        auto it = globals_.constFind(lower);
        if (it != globals_.constEnd())
            return &*it;
        it = handed_.constFind(lower);
        if (it != handed_.constEnd())
            return &*it;
        return nullptr;
    }

    // Chooses how the Runner reaches the variable: GVar through the globals, LVar through the
    // values of the current frame, RVar through its references. The declared type travels with the
    // node, so an assignment can convert without going back to the symbol table.
    Node* VarNode(const Sym& s, const Token& at)
    {
        Node* n = Make(s.kind == Sym::Global ? NK::GVar : (s.byRef ? NK::RVar : NK::LVar), at);
        n->slot = s.slot;
        n->type = s.type;
        n->readOnly = s.readOnly;
        if (s.readOnly)
            n->lit = Value::Str(at.raw);   // named by the error of a write
        return n;
    }

    // The variable a name assigns to; a function's own name inside it is its result.
    Node* Target(const Token& name)
    {
        // Only as an assignment target does the function's name mean its result. On the right side
        // the same name is a call, so in "F := F + 1" the second F calls the function again.
        // Result is the name to use for reading the value back.
        const Sym* s = Lookup(name.text);
        if (s && s->kind == Sym::Func && routine_ && s->routine == routine_ && routine_->isFunction)
            s = &locals_[QStringLiteral("result")];
        if (!s) {
            if (BuiltinIndex().contains(name.text) || BuiltinConstant(name.text, dummy_))
                Lexer::Fail(name, QStringLiteral("Zuweisung an '%1' nicht möglich").arg(name.raw));
            Lexer::Fail(name, QStringLiteral("Unbekannter Bezeichner '%1'").arg(name.raw));
        }
        if (s->kind == Sym::Const || s->kind == Sym::Func || s->readOnly)
            Lexer::Fail(name, QStringLiteral("Zuweisung an '%1' nicht möglich").arg(name.raw));
        return VarNode(*s, name);
    }

    Node* ParseIdentStatement()
    {
        const Token name = tok_;
        // Whether the statement is an assignment or a call shows only in the token after the name.
        // The lexer state is saved before that token is read. For a call both the state and the
        // name token are put back, so ParseFactor can start at the name.
        const Lexer::State st = lex_.Save();
        Advance();
        if (IsSym(":=") || IsSym("[")) {
            Node* target = Target(name);
            if (IsSym("[")) {
                Advance();
                Node* n = Make(NK::IndexAssign, name);
                n->a = target;
                n->b = ParseExpr();
                Expect("]");
                Expect(":=");
                n->c = ParseExpr();
                return n;
            }
            const Token as = tok_;
            Advance();
            Node* n = Make(NK::Assign, as);
            n->a = target;
            n->b = ParseExpr();
            return n;
        }
        lex_.Restore(st);
        tok_ = name;
        callStatement_ = true;
        Node* call = ParseFactor();
        callStatement_ = false;
        // ParseFactor also accepts a plain variable or literal. For "x + 1;" it returns the
        // variable x, and the error names ":=" as expected and "+" as found.
        if (call->kind != NK::Call && call->kind != NK::Builtin)
            ExpectedFound(QStringLiteral(":="));
        Node* n = Make(NK::CallStmt, name);
        n->a = call;
        return n;
    }

    // --- expressions
    Node* ParseExpr()
    {
        Depth guard(*this);
        return ParseLevel(0);
    }

    const OpInfo* OperatorHere() const { return tok_.op >= 0 ? &kOperators[tok_.op] : nullptr; }

    // Steps to the next tighter level, and from level 2 to the factors. In "1 + 2 * 3" the right
    // operand of "+" is read at level 2 and takes "2 * 3" as a whole.
    Node* Operand(int level) { return level < 2 ? ParseLevel(level + 1) : ParseFactor(); }

    Node* ParseLevel(int level)
    {
        // The loop makes operators of one level group from the left: "10 - 4 - 3" becomes (10 - 4)
        // - 3. An operator of another level ends the loop and is left to the caller.
        Node* left = Operand(level);
        for (;;) {
            const OpInfo* info = OperatorHere();
            if (!info || info->level != level)
                return left;
            Node* n = Make(info->kind, tok_);
            n->op = info->op;
            n->a = left;
            Advance();
            if (info->kind == NK::In) {
                if (!IsSym("["))
                    ExpectedFound(QStringLiteral("["));
                // Opens the way for a set constructor in the next factor. ParseFactor clears the
                // flag at once, so it does not reach into the elements, and the reset below covers
                // the way back.
                allowSet_ = true;
            }
            n->b = Operand(level);
            allowSet_ = false;
            if (info->kind == NK::In && n->b->kind != NK::SetCtor)
                ExpectedFound(QStringLiteral("]"));
            left = Deepen(n, {n->a, n->b});
        }
    }

    Node* Literal(const Token& at, Value v)
    {
        Node* n = Make(NK::Lit, at);
        n->lit = std::move(v);
        return n;
    }

    Node* ParseFactor()
    {
        Depth guard(*this);
        // Both flags speak about this factor alone. They are read and cleared before anything
        // nested is parsed, so neither a set nor a procedure without result is accepted inside an
        // argument list because the outer factor allowed it.
        const bool allowSet = allowSet_;
        allowSet_ = false;
        const bool callStatement = std::exchange(callStatement_, false);
        const Token at = tok_;
        switch (tok_.t) {
        case Tok::End:
            Error(QStringLiteral("Ausdruck erwartet, '%1' gefunden").arg(Found()));
        case Tok::Int: Advance(); return Literal(at, Value::Int(at.i));
        case Tok::Float: Advance(); return Literal(at, Value::Float(at.f));
        case Tok::Str: Advance(); return Literal(at, Value::Str(at.text));
        case Tok::Sym:
            if (IsSym("(")) {
                Advance();
                Node* e = ParseExpr();
                Expect(")");
                return e;
            }
            if (IsSym("-") || IsSym("+")) {
                Advance();
                Node* n = Make(NK::Unary, at);
                n->op = at.text == QLatin1String("-") ? Op::Neg : Op::Pos;
                // The operand is a factor, so a sign binds tighter than the operators beside it:
                // "-2 * 3" is (-2) * 3, and "2 * -3" is valid. The same holds for "not", which
                // makes "not a and b" mean "(not a) and b".
                n->a = ParseFactor();
                return Deepen(n, {n->a});
            }
            if (IsSym("[") && allowSet) {
                Advance();
                Node* n = Make(NK::SetCtor, at);
                if (!IsSym("]")) {
                    for (;;) {
                        Node* e = ParseExpr();
                        if (IsSym("..")) {
                            const Token rt = tok_;
                            Advance();
                            Node* r = Make(NK::Range, rt);
                            r->a = e;
                            r->b = ParseExpr();
                            e = Deepen(r, {r->a, r->b});
                        }
                        n->list.push_back(e);
                        Deepen(n, {e});
                        if (!IsSym(","))
                            break;
                        Advance();
                    }
                }
                Expect("]");
                return n;
            }
            Error(QStringLiteral("Ausdruck erwartet, '%1' gefunden").arg(Found()));
        case Tok::Ident:
            break;
        }
        if (IsWord("not")) {
            Advance();
            Node* n = Make(NK::Unary, at);
            n->op = Op::Not;
            n->a = ParseFactor();
            return Deepen(n, {n->a});
        }
        CheckUnsupported();
        if (tok_.word)
            Error(QStringLiteral("Ausdruck erwartet, '%1' gefunden").arg(Found()));
        Advance();
        if (const Sym* s = Lookup(at.text)) {
            // In a constant expression only constants may be named among the declared names.
            // Built-in functions remain available, so "const N = Length('abc') * 2;" is valid and
            // gives 6.
            if (inConst_ && s->kind != Sym::Const)
                Lexer::Fail(at, QStringLiteral("Konstanter Ausdruck erwartet, '%1' gefunden").arg(at.raw));
            switch (s->kind) {
            case Sym::Const:
                return Literal(at, s->value);
            case Sym::Func:
                if (!s->routine->isFunction && !callStatement)
                    Lexer::Fail(at, QStringLiteral("Ausdruck erwartet, '%1' gefunden").arg(at.raw));
                return ParseCall(at, s->routine);
            case Sym::Global:
            case Sym::Local: {
                Node* v = VarNode(*s, at);
                if (IsSym("[")) {
                    const Token br = tok_;
                    Advance();
                    Node* n = Make(NK::Index, br);
                    n->a = v;
                    n->b = ParseExpr();
                    Expect("]");
                    return Deepen(n, {n->a, n->b});
                }
                return v;
            }
            }
        }
        Value constant;
        if (BuiltinConstant(at.text, constant))
            return Literal(at, constant);
        auto bi = BuiltinIndex().constFind(at.text);
        if (bi == BuiltinIndex().constEnd())
            Lexer::Fail(at, QStringLiteral("Unbekannter Bezeichner '%1'").arg(at.raw));
        return ParseBuiltin(at, kBuiltins[*bi]);
    }

    std::vector<Node*> ParseArgs(const Token& at, unsigned setArgs)
    {
        std::vector<Node*> args;
        // Parentheses may be left out when there are no arguments, so "Now" and "Now()" mean the
        // same.
        if (!IsSym("("))
            return args;
        Advance();
        if (IsSym(")")) {
            Advance();
            return args;
        }
        for (;;) {
            allowSet_ = (setArgs >> args.size()) & 1u;
            args.push_back(ParseExpr());
            allowSet_ = false;
            if (!IsSym(","))
                break;
            Advance();
            if (args.size() > 64)
                Lexer::Fail(at, QStringLiteral("Falsche Anzahl von Parametern für '%1'").arg(at.raw));
        }
        Expect(")");
        return args;
    }

    // Accepts whole variables for a var parameter. A single character such as s[1] is refused,
    // because there is no stored Value behind it that a reference could point to. RefOf relies on
    // this check.
    void CheckVarArg(Node* arg)
    {
        if (arg->kind != NK::GVar && arg->kind != NK::LVar && arg->kind != NK::RVar)
            Lexer::Fail(Token{Tok::End, {}, {}, 0, 0, arg->line, arg->col},
                        QStringLiteral("Zuweisung an '%1' nicht möglich").arg(arg->kind == NK::Lit ? QStringLiteral("Konstante") : QStringLiteral("Ausdruck")));
        if (arg->readOnly)
            Lexer::Fail(Token{Tok::End, {}, {}, 0, 0, arg->line, arg->col},
                        QStringLiteral("Zuweisung an '%1' nicht möglich").arg(arg->lit.s));
    }

    Node* ParseCall(const Token& at, Routine* r)
    {
        Node* n = Make(NK::Call, at);
        n->routine = r;
        n->list = ParseArgs(at, 0);
        if (int(n->list.size()) != r->paramCount)
            Lexer::Fail(at, QStringLiteral("Falsche Anzahl von Parametern für '%1'").arg(at.raw));
        // The count has been compared first, so r->byRef can be indexed by argument. Raising the
        // height here lets nested calls such as F(F(F(1))) count toward the depth limit.
        for (size_t i = 0; i < n->list.size(); ++i) {
            if (r->byRef[i])
                CheckVarArg(n->list[i]);
            Deepen(n, {n->list[i]});
        }
        return n;
    }

    // The set test matters in both directions: ParseArgs merely permits a set in the marked
    // places, and this check demands it. The Runner can therefore read the elements of that
    // argument without looking at its kind.
    Node* ParseBuiltin(const Token& at, const BuiltinInfo& info)
    {
        Node* n = Make(NK::Builtin, at);
        n->slot = info.id;
        n->list = ParseArgs(at, info.setArgs);
        const int count = int(n->list.size());
        if (count < info.minArgs || count > info.maxArgs)
            Lexer::Fail(at, QStringLiteral("Falsche Anzahl von Parametern für '%1'").arg(at.raw));
        for (int i = 0; i < count; ++i) {
            if ((info.varArgs >> i) & 1u)
                CheckVarArg(n->list[size_t(i)]);
            if (((info.setArgs >> i) & 1u) && n->list[size_t(i)]->kind != NK::SetCtor)
                Lexer::Fail(at, QStringLiteral("Falsche Anzahl von Parametern für '%1'").arg(at.raw));
            Deepen(n, {n->list[size_t(i)]});
        }
        return n;
    }

    Lexer lex_;
    Token tok_;
    Program& prog_;
    const TScriptLimits& limits_;
    const FormatSettings& fs_;
    QHash<Name, Sym> handed_;
    QHash<Name, Sym> globals_;
    QHash<Name, Sym> locals_;
    Routine* routine_ = nullptr;
    int depth_ = 0;
    bool allowSet_ = false;
    bool inConst_ = false;
    bool callStatement_ = false;   // the factor being parsed is a call statement
    Value dummy_;
};

// ---------------------------------------------------------------- interpreter

enum class Flow : std::uint8_t { Normal, Break, Continue, Exit };

// A reference to a variable together with the variable's own declared type. Text written through a
// var parameter into an Integer variable is thus converted to an integer, whatever type the
// parameter was declared with.
struct Ref {
    Value* p = nullptr;
    VT type = VT::Variant;
};

// The variables of one running call. vals has an entry for each slot, refs one for each parameter,
// of which just the var parameters are filled. Neither vector may change its size during the call,
// since references point into vals.
struct Frame {
    std::vector<Value> vals;
    std::vector<Ref> refs;
};

class Runner {
public:
    Runner(const Program& prog, const FormatSettings& fs, const TScriptLimits& limits)
        : prog_(prog), fs_(fs), limits_(limits)
    {
        // The address of a local variable marks where the stack stood at the start. Call measures
        // its distance from here, which takes a stack that grows toward lower addresses. The time
        // limit also counts from construction.
        char probe;
        stackBase_ = &probe;
        startTick_ = TickCountMs();
    }

    std::vector<Value> globals;

    void Init(const std::vector<TScriptValue>& values)
    {
        // The globals receive their final size here. References from var parameters point into
        // this vector, so it must not grow once the script runs.
        globals.resize(prog_.globalTypes.size());
        for (size_t i = 0; i < globals.size(); ++i)
            globals[i] = DefaultOf(prog_.globalTypes[i]);
        for (size_t i = 0; i < values.size(); ++i) {
            const int slot = prog_.handedSlots[i];
            if (slot < 0 || !values[i].Value)
                continue;
            Value v = FromVariant(*values[i].Value);
            if (v.k == VK::Str && v.s.size() > limits_.MaxString)
                Fault(nullptr, QStringLiteral("Speichergrenze des Skripts überschritten"), true);
            // Stored as Variant, a handed-in value keeps its own kind even if its declared type
            // differs. Conversion to the declared type happens when the script assigns to the
            // variable.
            Store(globals[size_t(slot)], VT::Variant, std::move(v), nullptr);
        }
        // Result starts Unassigned whatever the caller handed in, so a script that does not set it
        // returns an empty variant instead of the old value.
        if (prog_.resultSlot >= 0)
            globals[size_t(prog_.resultSlot)] = Value();
    }

    void Run() { Exec(prog_.body); }

    Value Eval(const Node* n)
    {
        Value v;
        Eval(n, v);
        return v;
    }

private:
    // Charged for statements, loop passes and calls, so that an endless loop with an empty body
    // still comes to an end. The clock is read on one step in 1024 to keep the check cheap. Both
    // errors are marked as limit, which no try block of the script can hold back.
    void Step(const Node* at)
    {
        if (++steps_ > limits_.Steps)
            Fault(at, QStringLiteral("Schrittgrenze von %1 Schritten erreicht").arg(limits_.Steps), true);
        if ((steps_ & 1023) == 0 && TickCountMs() - startTick_ > limits_.TimeMs)
            Fault(at, QStringLiteral("Zeitgrenze von %1 ms erreicht").arg(limits_.TimeMs), true);
    }

    void CheckLen(qint64 len, const Node* at) const
    {
        if (len > limits_.MaxString)
            Fault(at, QStringLiteral("Speichergrenze des Skripts überschritten"), true);
    }

    void Store(Value& dst, VT type, Value&& v, const Node* at)
    {
        // Conversion and both limit checks come before the first change, so a failed assignment
        // leaves the variable and the running total as they were. The total counts characters held
        // in variables: replacing a text of 10 characters by one of 4 lowers it by 6.
        ConvertTo(type, v, fs_, at);
        const qint64 now = v.k == VK::Str ? v.s.size() : 0;
        const qint64 before = dst.k == VK::Str ? dst.s.size() : 0;
        CheckLen(now, at);
        if (total_ + now - before > limits_.MaxTotal)
            Fault(at, QStringLiteral("Speichergrenze des Skripts überschritten"), true);
        total_ += now - before;
        dst = std::move(v);
    }

    Ref RefOf(const Node* n)
    {
        switch (n->kind) {
        case NK::GVar: return {&globals[size_t(n->slot)], n->type};
        case NK::LVar: return {&frame_->vals[size_t(n->slot)], n->type};
        // The remaining kind is a var parameter. Its reference is passed on as it is, so a
        // variable handed through several calls is still reached directly and no chain of
        // references builds up.
        default: return frame_->refs[size_t(n->slot)];
        }
    }

    Value Str(QString s, const Node* at) const
    {
        CheckLen(s.size(), at);
        return Value::Str(std::move(s));
    }

    // --- expressions
    void Eval(const Node* n, Value& out)
    {
        switch (n->kind) {
        case NK::Lit: out = n->lit; return;
        case NK::GVar: out = globals[size_t(n->slot)]; return;
        case NK::LVar: out = frame_->vals[size_t(n->slot)]; return;
        case NK::RVar: out = *frame_->refs[size_t(n->slot)].p; return;
        case NK::Index: {
            Value s, i;
            Eval(n->a, s);
            Eval(n->b, i);
            // A number can be indexed as well, through its text: with x = 123, x[1] is '1'.
            // Indexes run from 1 to the length, so an empty text has no valid index.
            const QString text = ToText(s, fs_);
            const std::int64_t idx = ToInt(i, fs_, n);
            if (idx < 1 || idx > text.size())
                Fault(n, QStringLiteral("Index %1 außerhalb des gültigen Bereichs").arg(idx));
            out = Value::Str(QString(text[qsizetype(idx - 1)]));
            return;
        }
        case NK::Unary: Unary(n, out); return;
        case NK::Binary: {
            Value b;
            // The left operand is evaluated straight into out and Binary then works on it in
            // place. In a long concatenation the text on the left is extended instead of being
            // copied for each "+".
            Eval(n->a, out);
            Eval(n->b, b);
            Binary(n, n->op, out, b);
            return;
        }
        case NK::And:
        case NK::Or: {
            Eval(n->a, out);
            const bool isAnd = n->kind == NK::And;
            // Stops early only for a Boolean that settles the result: False for "and", True for
            // "or". With other kinds both sides are evaluated, because the operator is then
            // bitwise: 6 and 3 gives 2.
            if (out.k == VK::Bool && out.b != isAnd)
                return;   // short-circuit
            Value b;
            Eval(n->b, b);
            Binary(n, n->op, out, b);
            return;
        }
        case NK::In: {
            Value v;
            Eval(n->a, v);
            bool found = false;
            // Elements are evaluated one at a time until one matches, so later ones may not run.
            // Ranges include both ends. Null is found in no set, as its comparisons are False, and
            // the empty set gives False.
            for (const Node* e : n->b->list) {
                if (e->kind == NK::Range) {
                    Value lo, hi;
                    Eval(e->a, lo);
                    Eval(e->b, hi);
                    if (Compare(v, lo, Op::Ge, e) && Compare(v, hi, Op::Le, e)) {
                        found = true;
                        break;
                    }
                } else {
                    Value x;
                    Eval(e, x);
                    if (Compare(v, x, Op::Eq, e)) {
                        found = true;
                        break;
                    }
                }
            }
            out = Value::Bool(found);
            return;
        }
        case NK::Call: Call(n, out); return;
        case NK::Builtin: Builtin(n, out); return;
        default: out = Value(); return;
        }
    }

    void Unary(const Node* n, Value& out)
    {
        Eval(n->a, out);
        if (out.k == VK::Null)
            return;
        if (n->op == Op::Not) {
            if (out.k == VK::Bool) {
                out.b = !out.b;
                return;
            }
            // The texts true and false are negated as Booleans. Everything else is inverted bit by
            // bit as an integer, so not 0 gives -1 and not 5 gives -6.
            if (out.k == VK::Str && (out.s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                                     out.s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)) {
                out = Value::Bool(!ToBool(out, fs_, n));
                return;
            }
            out = Value::Int(~ToInt(out, fs_, n));
            return;
        }
        Value v = ToNumber(out, fs_, n);
        if (n->op == Op::Neg) {
            if (v.k == VK::Int) {
                // The smallest 64-bit integer has no positive counterpart, and negating it in C++
                // would be undefined.
                if (v.i == INT64_MIN)
                    Fault(n, QStringLiteral("Ganzzahlüberlauf"));
                v.i = -v.i;
            } else {
                v.f = -v.f;
            }
        }
        out = std::move(v);
    }

    // Two texts compare by character code, case-sensitive, so '10' < '9' holds. As soon as one
    // side is a number or Boolean, both are compared as numbers and '10' > 9 holds. Unassigned
    // acts as an empty text beside text and as 0 beside a number. A text that is no number is then
    // an error.
    bool Compare(const Value& a, const Value& b, Op op, const Node* at)
    {
        // A comparison with Null is False for each operator, "<>" included. Scripts need VarIsNull
        // to detect it.
        if (a.k == VK::Null || b.k == VK::Null)
            return false;
        int c;
        const bool textA = a.k == VK::Str || a.k == VK::Unassigned;
        const bool textB = b.k == VK::Str || b.k == VK::Unassigned;
        if (textA && textB) {
            c = a.s.compare(b.s);
        } else if (a.k == VK::Int && b.k == VK::Int) {
            // Integers are compared directly, not through double, where neighbours beyond 2 to the
            // power of 53 could fall together.
            c = a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
        } else {
            const Value x = ToNumber(a, fs_, at), y = ToNumber(b, fs_, at);
            if (x.k == VK::Int && y.k == VK::Int) {
                c = x.i < y.i ? -1 : (x.i > y.i ? 1 : 0);
            } else {
                const double p = x.k == VK::Int ? double(x.i) : x.f, q = y.k == VK::Int ? double(y.i) : y.f;
                // NaN is unequal to everything, itself included, so "<>" is the one relation that
                // holds.
                if (std::isnan(p) || std::isnan(q))
                    return op == Op::Ne;
                c = p < q ? -1 : (p > q ? 1 : 0);
            }
        }
        switch (op) {
        case Op::Eq: return c == 0;
        case Op::Ne: return c != 0;
        case Op::Lt: return c < 0;
        case Op::Gt: return c > 0;
        case Op::Le: return c <= 0;
        default: return c >= 0;
        }
    }

    void Binary(const Node* at, Op op, Value& a, const Value& b)
    {
        // Relations come before the Null rule: comparing with Null gives False, while the
        // remaining operators below pass Null on as their result.
        if (op >= Op::Eq && op <= Op::Ge) {
            a = Value::Bool(Compare(a, b, op, at));
            return;
        }
        if (a.k == VK::Null || b.k == VK::Null) {
            a = Value::Null();
            return;
        }
        // "+" joins two texts, or a text and an Unassigned value, which counts as empty. Text plus
        // number falls through to arithmetic: '3' + 4 gives 7, and 'a' + 1 ends in a conversion
        // error. The length is checked before the join so that the oversized text is not built.
        if (op == Op::Add) {
            const bool textA = a.k == VK::Str, textB = b.k == VK::Str;
            if ((textA && (textB || b.k == VK::Unassigned)) || (textB && a.k == VK::Unassigned)) {
                CheckLen(qint64(a.s.size()) + b.s.size(), at);
                a.k = VK::Str;
                a.s += b.s;
                return;
            }
        }
        if (op == Op::BitAnd || op == Op::BitOr || op == Op::Xor) {
            if (a.k == VK::Bool && b.k == VK::Bool) {
                a.b = op == Op::BitAnd ? (a.b && b.b) : op == Op::BitOr ? (a.b || b.b) : (a.b != b.b);
                return;
            }
            const std::int64_t x = ToInt(a, fs_, at), y = ToInt(b, fs_, at);
            a = Value::Int(op == Op::BitAnd ? (x & y) : op == Op::BitOr ? (x | y) : (x ^ y));
            return;
        }
        if (op == Op::IntDiv || op == Op::Mod || op == Op::Shl || op == Op::Shr) {
            const std::int64_t x = ToInt(a, fs_, at), y = ToInt(b, fs_, at);
            if (op == Op::Shl || op == Op::Shr) {
                // A shift by a negative count or by 64 and more is undefined in C++ and is defined
                // here as 0. The detour through the unsigned type makes shr fill with zeros: -1
                // shr 63 gives 1.
                a = Value::Int(y < 0 || y >= 64 ? 0
                                                : op == Op::Shl ? std::int64_t(std::uint64_t(x) << y)
                                                                : std::int64_t(std::uint64_t(x) >> y));
                return;
            }
            if (y == 0)
                Fault(at, QStringLiteral("Division durch Null"));
            // The quotient would be one larger than the largest integer, and the C++ division
            // itself is undefined for this pair, even for the remainder. Mod therefore answers 0
            // directly and div reports the overflow.
            if (x == INT64_MIN && y == -1) {
                if (op == Op::Mod)
                    a = Value::Int(0);
                else
                    Fault(at, QStringLiteral("Ganzzahlüberlauf"));
                return;
            }
            // Rounds toward zero, and the remainder takes the sign of the left operand: -7 div 2
            // is -3 and -7 mod 2 is -1.
            a = Value::Int(op == Op::IntDiv ? x / y : x % y);
            return;
        }
        const Value x = (a.k == VK::Int || a.k == VK::Float) ? a : ToNumber(a, fs_, at);
        const Value y = (b.k == VK::Int || b.k == VK::Float) ? b : ToNumber(b, fs_, at);
        // Integers stay integers, and an overflow is an error rather than a silent change to
        // Float. "/" is left out because it gives a Float even for whole results: 6 / 2 is 3.0.
        if (x.k == VK::Int && y.k == VK::Int && op != Op::Div) {
            std::int64_t r;
            const bool over = op == Op::Add ? __builtin_add_overflow(x.i, y.i, &r)
                              : op == Op::Sub ? __builtin_sub_overflow(x.i, y.i, &r)
                                              : __builtin_mul_overflow(x.i, y.i, &r);
            if (over)
                Fault(at, QStringLiteral("Ganzzahlüberlauf"));
            a = Value::Int(r);
            return;
        }
        const double p = x.k == VK::Int ? double(x.i) : x.f, q = y.k == VK::Int ? double(y.i) : y.f;
        double r;
        switch (op) {
        case Op::Add: r = p + q; break;
        case Op::Sub: r = p - q; break;
        case Op::Mul: r = p * q; break;
        default:
            if (q == 0)
                Fault(at, QStringLiteral("Division durch Null"));
            r = p / q;
        }
        a = Value::Float(r);
    }

    // Runs a routine in a frame of its own. The arguments are evaluated while frame_ still points
    // to the caller, since they name the caller's variables. The new frame becomes current after
    // that. A function leaves its result in out, a procedure leaves Unassigned.
    void Call(const Node* n, Value& out)
    {
        const Routine& r = *n->routine;
        Step(n);
        // The number of nested calls alone does not say how much native stack was used, as one
        // call may contain deeply nested statements and expressions. Hence the second check on the
        // real distance. Both are limit errors that a script cannot catch.
        if (depth_ >= limits_.CallDepth)
            Fault(n, QStringLiteral("Rekursion zu tief"), true);
        char probe;
        if (stackBase_ - &probe > 3 * 1024 * 1024)
            Fault(n, QStringLiteral("Rekursion zu tief"), true);
        Frame f;
        f.vals.resize(r.slotTypes.size());
        f.refs.resize(size_t(r.paramCount));
        for (size_t i = 0; i < r.slotTypes.size(); ++i)
            if (int(i) >= r.paramCount)
                f.vals[i] = DefaultOf(r.slotTypes[i]);
        for (int i = 0; i < r.paramCount; ++i) {
            const Node* arg = n->list[size_t(i)];
            // A var parameter gets just a reference, and its entry in vals stays unused. A value
            // parameter is converted to the declared type and copied, so changes to it stay within
            // the call.
            if (r.byRef[size_t(i)]) {
                f.refs[size_t(i)] = RefOf(arg);
            } else {
                Value v;
                Eval(arg, v);
                Store(f.vals[size_t(i)], r.slotTypes[size_t(i)], std::move(v), arg);
            }
        }
        Frame* saved = frame_;
        frame_ = &f;
        ++depth_;
        // Undoes the call on the normal way out and also when a fault passes through, so an except
        // block in the caller finds its own frame and depth again. It also takes the texts of the
        // ending frame off the total. It is declared after f and so is destroyed first, while the
        // frame still exists.
        struct Restore {
            Runner& r;
            Frame* saved;
            Frame& f;
            ~Restore()
            {
                for (const Value& v : f.vals)
                    if (v.k == VK::Str)
                        r.total_ -= v.s.size();
                r.frame_ = saved;
                --r.depth_;
            }
        } restore{*this, saved, f};
        // The returned Flow is dropped on purpose of the language rules: Exit ends this routine
        // and must not reach the caller's statements.
        Exec(r.body);
        if (r.resultSlot >= 0)
            out = f.vals[size_t(r.resultSlot)];
        else
            out = Value();
    }

    // --- statements
    void AssignTo(const Node* target, const Node* expr, const Node* at)
    {
        Value v;
        Eval(expr, v);
        const Ref r = RefOf(target);
        Store(*r.p, r.type, std::move(v), at);
    }

    Flow ExecList(const std::vector<Node*>& list)
    {
        for (const Node* s : list) {
            const Flow f = Exec(s);
            if (f != Flow::Normal)
                return f;
        }
        return Flow::Normal;
    }

    Flow Exec(const Node* n)
    {
        if (!n)
            return Flow::Normal;
        switch (n->kind) {
        case NK::Block:
            return ExecList(n->list);
        case NK::Assign:
            Step(n);
            AssignTo(n->a, n->b, n);
            return Flow::Normal;
        case NK::IndexAssign: {
            Step(n);
            Value i, c;
            // Index and new character are evaluated before the variable is read, so a change made
            // by a call inside them is not lost. The text is then rebuilt as a whole and stored
            // like an assignment. Positions beyond the length are an error, so a text cannot grow
            // this way.
            Eval(n->b, i);
            Eval(n->c, c);
            const Ref r = RefOf(n->a);
            QString text = ToText(*r.p, fs_);
            const std::int64_t idx = ToInt(i, fs_, n);
            if (idx < 1 || idx > text.size())
                Fault(n, QStringLiteral("Index %1 außerhalb des gültigen Bereichs").arg(idx));
            const QString ch = ToText(c, fs_);
            text[qsizetype(idx - 1)] = ch.isEmpty() ? QChar() : ch[0];
            Store(*r.p, r.type, Value::Str(std::move(text)), n);
            return Flow::Normal;
        }
        case NK::CallStmt: {
            Step(n);
            Value ignored;
            Eval(n->a, ignored);
            return Flow::Normal;
        }
        case NK::If: {
            Step(n);
            Value c;
            Eval(n->a, c);
            return Exec(Truth(c, n->a) ? n->b : n->c);
        }
        case NK::While:
            for (;;) {
                // A step is charged per pass, ahead of the condition, so "while True do ;" runs
                // into the step limit. Continue needs no case of its own: it falls through to the
                // next test of the condition.
                Step(n);
                Value c;
                Eval(n->a, c);
                if (!Truth(c, n->a))
                    return Flow::Normal;
                const Flow f = Exec(n->b);
                if (f == Flow::Break)
                    return Flow::Normal;
                if (f == Flow::Exit)
                    return f;
            }
        case NK::Repeat:
            for (;;) {
                // The body runs before the first test. Continue inside it goes on to the until
                // condition rather than past it, so the loop can still end there.
                const Flow f = ExecList(n->list);
                if (f == Flow::Break)
                    return Flow::Normal;
                if (f == Flow::Exit)
                    return f;
                Step(n);
                Value c;
                Eval(n->a, c);
                if (Truth(c, n->a))
                    return Flow::Normal;
            }
        case NK::For: {
            Step(n);
            Value from, to;
            Eval(n->b, from);
            Eval(n->c, to);
            // Both bounds are evaluated once, before the first pass, and rounded to integers. The
            // count runs in i and not in the script's variable, so assigning to the variable in
            // the body does not change the number of passes.
            std::int64_t i = ToInt(from, fs_, n->b);
            const std::int64_t last = ToInt(to, fs_, n->c);
            const Ref r = RefOf(n->a);
            for (;;) {
                if (n->down ? i < last : i > last)
                    return Flow::Normal;
                // Written at the start of each pass. After a complete run the variable therefore
                // keeps the last value of the range, and with an empty range it is not touched.
                Store(*r.p, r.type, Value::Int(i), n);
                const Flow f = Exec(n->d);
                if (f == Flow::Break || f == Flow::Exit)
                    return f == Flow::Exit ? f : Flow::Normal;
                // Leaves before the increment. With the largest 64-bit integer as the last value,
                // i would otherwise overflow and the test at the top could not end the loop.
                if (i == last)
                    return Flow::Normal;
                i += n->down ? -1 : 1;
                Step(n);
            }
        }
        case NK::Case: {
            Step(n);
            Value sel;
            Eval(n->a, sel);
            // Labels are tried in source order and the first match wins, so overlapping ranges are
            // allowed. Text labels are case-sensitive. A Null selector matches no label and goes
            // to the else block.
            for (const Node* lab : n->list2) {   // labels, each naming its branch
                const bool hit = lab->kind == NK::Range
                                     ? Compare(sel, lab->a->lit, Op::Ge, lab) && Compare(sel, lab->b->lit, Op::Le, lab)
                                     : Compare(sel, lab->lit, Op::Eq, lab);
                if (hit)
                    return Exec(n->list[size_t(lab->slot)]);
            }
            return Exec(n->b);
        }
        case NK::Break: Step(n); return Flow::Break;
        case NK::Continue: Step(n); return Flow::Continue;
        case NK::Exit:
            Step(n);
            if (n->a)
                AssignTo(n->b, n->a, n);
            return Flow::Exit;
        case NK::TryExcept: {
            Step(n);
            Frame* frame = frame_;
            const int depth = depth_;
            try {
                return ExecList(n->list);
            } catch (const ScriptFault& f) {
                // Step, time and memory limits pass through, otherwise a script could catch them
                // in a loop and run on without end.
                if (f.limit)
                    throw;
                frame_ = frame;
                depth_ = depth;
                exceptionMessage_ = f.message;
            }
            // The handler runs after the C++ catch block has closed, so the caught fault has been
            // released by then. A new fault in the handler goes to the next enclosing try block.
            return ExecList(n->list2);
        }
        case NK::TryFinally: {
            Step(n);
            Flow flow;
            try {
                flow = ExecList(n->list);
            } catch (const ScriptFault& f) {
                // For a limit fault the finally part is skipped as well, since running more script
                // code would defeat the limit.
                if (f.limit)
                    throw;
                // The finally part runs inside the catch block because the plain throw below needs
                // the fault to be current. If that part itself leaves with Exit, Break or
                // Continue, its way out wins and the fault is dropped.
                const Flow after = ExecList(n->list2);
                if (after != Flow::Normal)
                    return after;
                throw;
            }
            const Flow after = ExecList(n->list2);
            // Without a fault the body's own Exit or Break is carried on after the finally part,
            // unless that part leaves in a way of its own.
            return after != Flow::Normal ? after : flow;
        }
        default:
            return Flow::Normal;
        }
    }

    // Used for conditions of if, while and repeat. Null counts as False here, whereas ToBool alone
    // would raise an error for it.
    bool Truth(const Value& v, const Node* at)
    {
        if (v.k == VK::Bool)
            return v.b;
        if (v.k == VK::Null)
            return false;
        return ToBool(v, fs_, at);
    }

    void Builtin(const Node* n, Value& out);
    QString Format(const Node* n, const QString& format, const std::vector<Value>& args);

    const Program& prog_;
    const FormatSettings& fs_;
    const TScriptLimits& limits_;
    Frame* frame_ = nullptr;
    char* stackBase_ = nullptr;
    std::int64_t steps_ = 0;
    qint64 startTick_ = 0;
    qint64 total_ = 0;
    int depth_ = 0;
    QString exceptionMessage_;
};

// Parses an expression and computes it at once with a temporary Runner on an empty Program. That
// is enough because inConst_ keeps variables and script routines out of the tree. Each constant
// gets its own step and time budget. A fault such as 1 div 0 is marked as a compile error, with
// the position inside the expression.
Value Parser::ConstValue()
{
    inConst_ = true;
    Node* e = ParseExpr();
    inConst_ = false;
    Program scratch;
    Runner r(scratch, fs_, limits_);
    try {
        return r.Eval(e);
    } catch (ScriptFault& f) {
        f.compile = true;
        throw;
    }
}

// Reads each placeholder as "%", an optional "-", a width, an optional "." with precision, and a
// letter. Arguments are taken in order. Too few of them or a wrong kind is an error, surplus ones
// are ignored. "%%" gives a percent sign and uses no argument.
QString Runner::Format(const Node* n, const QString& format, const std::vector<Value>& args)
{
    QString out;
    size_t next = 0;
    const auto bad = [&] {
        Fault(n, QStringLiteral("Format '%1' ungültig oder nicht kompatibel mit Argument").arg(format.left(100)));
    };
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        if (++i >= format.size())
            bad();
        if (format[i] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            continue;
        }
        bool left = false;
        if (format[i] == QLatin1Char('-')) {
            left = true;
            ++i;
        }
        auto number = [&](int& v) {
            bool any = false;
            while (i < format.size() && format[i].isDigit()) {
                // Capped at 1000 on each digit, so a long row of digits can neither overflow the
                // int nor ask for an enormous padding.
                v = qMin(v * 10 + format[i].digitValue(), 1000);
                ++i;
                any = true;
            }
            return any;
        };
        int width = 0, prec = -1;
        number(width);
        if (i < format.size() && format[i] == QLatin1Char('.')) {
            ++i;
            prec = 0;
            number(prec);
        }
        if (i >= format.size() || next >= args.size())
            bad();
        const Value& v = args[next++];
        QString piece;
        switch (format[i].toLower().unicode()) {
        case 's': piece = ToText(v, fs_); if (prec >= 0) piece = piece.left(prec); break;
        case 'd': {
            // Strict about kinds: a text such as '5' or a float is refused here, although
            // arithmetic would convert it. A Boolean passes and prints as -1 or 0.
            if (v.k != VK::Int && v.k != VK::Bool)
                bad();
            piece = QString::number(ToInt(v, fs_, n));
            // The precision is a minimum number of digits, filled with zeros behind the sign:
            // "%.3d" turns -7 into -007.
            if (prec > piece.size())
                piece = piece.startsWith(QLatin1Char('-'))
                            ? QLatin1Char('-') + piece.mid(1).rightJustified(prec, QLatin1Char('0'))
                            : piece.rightJustified(prec, QLatin1Char('0'));
            break;
        }
        case 'x': piece = QString::number(ToInt(v, fs_, n), 16).toUpper(); break;
        case 'f': case 'n': case 'm': case 'g': case 'e': {
            if (v.k != VK::Int && v.k != VK::Float)
                bad();
            const double d = ToFloat(v, fs_, n);
            const ushort t = format[i].toLower().unicode();
            if (t == 'f') {
                piece = FloatToStrF(d, ffFixed, 18, prec < 0 ? 2 : qMin(prec, 18), fs_);
            } else if (t == 'n') {
                const int digits = prec < 0 ? 2 : qMin(prec, 18);
                // Builds the pattern from the precision: 2 gives "#,##0.00" and 0 gives "#,##0"
                // without a decimal point.
                piece = FormatFloat(QStringLiteral("#,##0") + (digits ? QStringLiteral(".") + QString(digits, QLatin1Char('0')) : QString()), d, fs_);
            } else if (t == 'm') {
                piece = FloatToCurrencyText(d, fs_);
            } else if (t == 'g') {
                piece = FloatToStrF(d, ffGeneral, prec < 0 ? 15 : qBound(1, prec, 18), 0, fs_);
            } else {
                piece = QString::number(d, 'E', prec < 0 ? 14 : qBound(0, prec - 1, 17));
                // QString::number writes a point whatever the locale, so it is replaced by the
                // separator that the other float formats use.
                piece.replace(QLatin1Char('.'), fs_.decimalSeparator);
            }
            break;
        }
        default:
            bad();
        }
        // The width is a minimum. A longer piece is kept whole, a shorter one is filled with
        // blanks on the left, or on the right after "-": "%-5s" turns 'ab' into 'ab' and three
        // blanks.
        if (piece.size() < width)
            piece = left ? piece.leftJustified(width) : piece.rightJustified(width);
        CheckLen(qint64(out.size()) + piece.size(), n);
        out += piece;
    }
    return out;
}

// Runs one built-in. All arguments are evaluated first, from left to right, even where one turns
// out not to be needed, such as the default of StrToIntDef. Set constructors have no value of
// their own, so their entry in v stays Unassigned and the case concerned walks the elements.
// Procedures such as Insert leave Unassigned in out.
void Runner::Builtin(const Node* n, Value& out)
{
    Step(n);
    const auto& a = n->list;
    std::vector<Value> v(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i]->kind != NK::SetCtor)
            Eval(a[i], v[i]);
    auto text = [&](size_t i) { return ToText(v[i], fs_); };
    auto integer = [&](size_t i) { return ToInt(v[i], fs_, a[i]); };
    auto flt = [&](size_t i) { return ToFloat(v[i], fs_, a[i]); };
    auto date = [&](TDateTime d) {
        return FormatDateTime(fs_.shortDateFormat, d, fs_);
    };
    auto time = [&](TDateTime d) { return FormatDateTime(fs_.longTimeFormat, d, fs_); };
    // Variables are written through their reference and Store, never through v, which holds
    // copies. This way the declared type and the memory limits also apply to what a built-in
    // writes.
    auto setVar = [&](size_t i, Value x) {
        const Ref r = RefOf(a[i]);
        Store(*r.p, r.type, std::move(x), n);
    };
    auto clampLen = [](std::int64_t x, qsizetype max) { return qsizetype(qBound<std::int64_t>(0, x, std::int64_t(max))); };
    switch (n->slot) {
    case bLength: out = Value::Int(text(0).size()); return;
    case bCopy: {
        const QString s = text(0);
        // A start below 1 counts as 1 without shortening the count: Copy('abcdef', 0, 3) gives
        // 'abc'. A count past the end takes what is there, so Copy('abcdef', 5, 10) gives 'ef'.
        // Without the third argument the rest of the text is taken.
        const std::int64_t from = qMax<std::int64_t>(1, integer(1));
        const std::int64_t count = a.size() > 2 ? integer(2) : s.size();
        if (from > s.size() || count <= 0)
            out = Value::Str(QString());
        else
            out = Value::Str(s.mid(qsizetype(from - 1), clampLen(count, s.size())));
        return;
    }
    // indexOf counts from 0 and gives -1 for no match, so adding 1 yields Pascal positions, with 0
    // meaning not found.
    case bPos: out = Value::Int(text(1).indexOf(text(0)) + 1); return;
    case bInsert: {
        const Ref r = RefOf(a[1]);
        QString s = ToText(*r.p, fs_);
        const QString sub = text(0);
        CheckLen(qint64(s.size()) + sub.size(), n);
        const std::int64_t at = integer(2);
        // The position is moved into the text: 1 or less inserts at the front, a position past the
        // end appends.
        s.insert(clampLen(at - 1, s.size()), sub);
        Store(*r.p, r.type, Value::Str(std::move(s)), n);
        out = Value();
        return;
    }
    case bDelete: {
        const Ref r = RefOf(a[0]);
        QString s = ToText(*r.p, fs_);
        const std::int64_t at = integer(1), count = integer(2);
        // A start outside the text or a count of 0 or less deletes nothing. The text is stored
        // back even then, so a Variant that held the number 123 holds the text '123' afterwards.
        if (at >= 1 && at <= s.size() && count > 0)
            s.remove(qsizetype(at - 1), clampLen(count, s.size()));
        Store(*r.p, r.type, Value::Str(std::move(s)), n);
        out = Value();
        return;
    }
    case bTrim: out = Value::Str(text(0).trimmed()); return;
    case bTrimLeft: {
        const QString s = text(0);
        qsizetype i = 0;
        // Removes blanks and every control character below them, such as tab and line breaks, by
        // comparing the character code.
        while (i < s.size() && s[i].unicode() <= ' ')
            ++i;
        out = Value::Str(s.mid(i));
        return;
    }
    case bTrimRight: {
        const QString s = text(0);
        qsizetype i = s.size();
        while (i > 0 && s[i - 1].unicode() <= ' ')
            --i;
        out = Value::Str(s.left(i));
        return;
    }
    case bUpperCase:
    case bLowerCase: {
        QString s = text(0);
        for (QChar& c : s)
            if (c.unicode() < 128)
                c = n->slot == bUpperCase ? c.toUpper() : c.toLower();
        out = Value::Str(std::move(s));
        return;
    }
    case bAnsiUpperCase: out = Value::Str(text(0).toUpper()); return;
    case bAnsiLowerCase: out = Value::Str(text(0).toLower()); return;
    case bStringReplace: {
        std::int64_t flags = 0;
        // The flags are combined bit by bit, so [rfReplaceAll, rfIgnoreCase] gives 3 and an empty
        // set gives 0, meaning the first match, case-sensitive.
        for (const Node* e : a[3]->list) {
            Value f;
            Eval(e, f);
            flags |= ToInt(f, fs_, e);
        }
        QString s = text(0);
        const QString from = text(1), to = text(2);
        const Qt::CaseSensitivity cs = (flags & 2) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        // An empty search text leaves the input unchanged. Without this test Qt would find a match
        // between all characters.
        if (!from.isEmpty()) {
            if (flags & 1) {
                const qint64 hits = s.count(from, cs);
                // The size is estimated from the number of hits before the replacement is made:
                // replacing "." by "--" in 'a.b.c' counts 5 + 2 * (2 - 1) = 7 characters.
                CheckLen(qint64(s.size()) + hits * (qint64(to.size()) - from.size()), n);
                s.replace(from, to, cs);
            } else {
                const qsizetype at = s.indexOf(from, 0, cs);
                if (at >= 0) {
                    CheckLen(qint64(s.size()) + to.size() - from.size(), n);
                    s.replace(at, from.size(), to);
                }
            }
        }
        out = Value::Str(std::move(s));
        return;
    }
    case bStringOfChar: {
        const QString c = text(0);
        const std::int64_t count = integer(1);
        // Checked before the text is created, since a large count alone would claim the memory.
        // Only the first character of the text argument is repeated, and a count of 0 or less
        // gives an empty text.
        CheckLen(count, n);
        out = Value::Str(count > 0 && !c.isEmpty() ? QString(qsizetype(count), c[0]) : QString());
        return;
    }
    case bChr: {
        const std::int64_t code = integer(0);
        if (code < 0 || code > 0xFFFF)
            Fault(n, QStringLiteral("Index %1 außerhalb des gültigen Bereichs").arg(code));
        out = Value::Str(QString(QChar(char16_t(code))));
        return;
    }
    case bOrd:
        // For text the code of the first character counts, so Ord('5') is 53 and not 5. An empty
        // text has no first character and is an error. True gives 1 here, unlike its arithmetic
        // value of -1.
        if (v[0].k == VK::Str) {
            if (v[0].s.isEmpty())
                Fault(n, QStringLiteral("Index 1 außerhalb des gültigen Bereichs"));
            out = Value::Int(v[0].s[0].unicode());
        } else if (v[0].k == VK::Bool) {
            out = Value::Int(v[0].b ? 1 : 0);
        } else {
            out = Value::Int(integer(0));
        }
        return;
    case bQuotedStr: {
        QString s = text(0);
        // Doubles the quotes inside before adding the outer ones: it's becomes 'it''s', which the
        // lexer reads back as the same text.
        s.replace(QLatin1Char('\''), QLatin1String("''"));
        out = Str(QLatin1Char('\'') + s + QLatin1Char('\''), n);
        return;
    }
    case bCompareText: out = Value::Int(text(0).compare(text(1), Qt::CaseInsensitive)); return;
    case bCompareStr: out = Value::Int(text(0).compare(text(1))); return;
    case bSameText: out = Value::Bool(text(0).compare(text(1), Qt::CaseInsensitive) == 0); return;
    case bIntToStr: out = Value::Str(QString::number(integer(0))); return;
    case bStrToInt:
    case bStrToIntDef: {
        qint64 x = 0;
        if (TryStrToInt64(text(0), x))
            out = Value::Int(x);
        else if (n->slot == bStrToIntDef)
            out = Value::Int(integer(1));
        else
            Fault(n, QStringLiteral("'%1' ist kein gültiger Integerwert").arg(text(0).left(100)));
        return;
    }
    case bFloatToStr: out = Value::Str(FloatToStr(flt(0), fs_)); return;
    case bStrToFloat:
    case bStrToFloatDef: {
        double d = 0;
        if (TryStrToFloat(text(0), d, fs_))
            out = Value::Float(d);
        else if (n->slot == bStrToFloatDef)
            out = Value::Float(flt(1));
        else
            Fault(n, QStringLiteral("'%1' ist kein gültiger Gleitkommawert").arg(text(0).left(100)));
        return;
    }
    case bFormatFloat: out = Str(FormatFloat(text(0), flt(1), fs_), n); return;
    case bFormat: {
        std::vector<Value> args;
        for (const Node* e : a[1]->list) {
            // A range is allowed by the set syntax but has no meaning as a format argument, so it
            // is refused here at run time.
            if (e->kind == NK::Range)
                Fault(e, QStringLiteral("Ausdruck erwartet, '..' gefunden"));
            args.push_back(Eval(e));
        }
        out = Value::Str(Format(n, text(0), args));
        return;
    }
    case bVarToStr: out = Value::Str(text(0)); return;
    case bVarIsNull: out = Value::Bool(v[0].k == VK::Null); return;
    case bVarIsEmpty: out = Value::Bool(v[0].k == VK::Unassigned); return;
    case bAbs:
    case bSqr: {
        // Null passes through unchanged, in line with the arithmetic operators.
        if (v[0].k == VK::Null) {
            out = v[0];
            return;
        }
        const Value x = ToNumber(v[0], fs_, a[0]);
        if (x.k == VK::Int) {
            std::int64_t r = x.i;
            // Integers stay Int, with one overflow test per function: Abs fails for the smallest
            // 64-bit integer alone, Sqr whenever the product does not fit. Sqr(3) gives the Int 9,
            // Sqr(1.5) the Float 2.25.
            if (n->slot == bAbs ? x.i == INT64_MIN : __builtin_mul_overflow(x.i, x.i, &r))
                Fault(n, QStringLiteral("Ganzzahlüberlauf"));
            out = Value::Int(n->slot == bAbs ? (x.i < 0 ? -x.i : x.i) : r);
        } else {
            out = Value::Float(n->slot == bAbs ? std::fabs(x.f) : x.f * x.f);
        }
        return;
    }
    case bRound: out = Value::Int(FloatToInt(flt(0), n)); return;
    case bTrunc: out = Value::Int(FloatToInt(std::trunc(flt(0)), n)); return;
    case bInt: out = Value::Float(std::trunc(flt(0))); return;
    case bFrac: { const double d = flt(0); out = Value::Float(d - std::trunc(d)); return; }
    case bSqrt: out = Value::Float(std::sqrt(flt(0))); return;
    case bPower: out = Value::Float(std::pow(flt(0), flt(1))); return;
    case bExp: out = Value::Float(std::exp(flt(0))); return;
    case bLn: out = Value::Float(std::log(flt(0))); return;
    case bMin:
    case bMax: {
        const Value x = ToNumber(v[0], fs_, a[0]), y = ToNumber(v[1], fs_, a[1]);
        const bool less = Compare(x, y, Op::Lt, n);
        // The comparison picks x when "less" agrees with what is wanted. For Max(2, 3) less is
        // true but the function is not Min, so y = 3 is chosen. With one Int and one Float the
        // result is widened, so Min(2, 3.5) gives the Float 2.
        out = (n->slot == bMin) == less ? x : y;
        if (x.k != y.k)
            out = Value::Float(ToFloat(out, fs_, n));
        return;
    }
    case bOdd: out = Value::Bool((integer(0) & 1) != 0); return;
    case bInc:
    case bDec: {
        const Ref r = RefOf(a[0]);
        const std::int64_t by = a.size() > 1 ? integer(1) : 1;
        const std::int64_t cur = ToInt(*r.p, fs_, a[0]);
        std::int64_t res;
        if (n->slot == bInc ? __builtin_add_overflow(cur, by, &res) : __builtin_sub_overflow(cur, by, &res))
            Fault(n, QStringLiteral("Ganzzahlüberlauf"));
        Store(*r.p, r.type, Value::Int(res), n);
        out = Value();
        return;
    }
    case bNow: out = Value::Float(FromQDateTime(CurrentDateTime())); return;
    case bDate: out = Value::Float(std::floor(FromQDateTime(CurrentDateTime()))); return;
    case bTime: { const double d = FromQDateTime(CurrentDateTime()); out = Value::Float(d - std::floor(d)); return; }
    case bDateToStr: out = Value::Str(date(flt(0))); return;
    case bTimeToStr: out = Value::Str(time(flt(0))); return;
    case bDateTimeToStr: {
        const double d = flt(0);
        // The time is left out when the value falls exactly on midnight, so a pure date prints
        // without zeros behind it.
        out = Value::Str(d - std::floor(d) == 0 ? date(d) : date(d) + QLatin1Char(' ') + time(d));
        return;
    }
    case bStrToDate: {
        TDateTime d = 0;
        if (!TryStrToDate(text(0), d))
            Fault(n, QStringLiteral("'%1' ist kein gültiges Datum").arg(text(0).left(100)));
        out = Value::Float(d);
        return;
    }
    case bFormatDateTime: {
        const QString f = text(0);
        // The length is checked in advance on an estimate of ten characters of output for each
        // character of the pattern.
        CheckLen(qint64(f.size()) * 10, n);
        out = Value::Str(FormatDateTime(f, flt(1), fs_));
        return;
    }
    case bEncodeDate: {
        TDateTime d = 0;
        const std::int64_t y = integer(0), m = integer(1), day = integer(2);
        // The ranges are tested in 64 bits before the narrowing to int. A year of 4294967297 would
        // otherwise turn into 1. Whether the day exists in that month is left to TryEncodeDate.
        if (y < 1 || y > 9999 || m < 1 || m > 12 || day < 1 || day > 31 ||
            !TryEncodeDate(int(y), int(m), int(day), d))
            Fault(n, QStringLiteral("Ungültiges Argument für Datumskodierung"));
        out = Value::Float(d);
        return;
    }
    case bDecodeDate: {
        const double d = flt(0);
        // The negated form also catches NaN, which would pass a test for being outside the range.
        if (!(d > -693594 && d < 2958466))
            Fault(n, QStringLiteral("Ungültiges Argument für Datumskodierung"));
        int y = 0, m = 0, day = 0;
        DecodeDate(d, y, m, day);
        setVar(1, Value::Int(y));
        setVar(2, Value::Int(m));
        setVar(3, Value::Int(day));
        out = Value();
        return;
    }
    case bDayOfWeek: {
        const double d = flt(0);
        if (!(d > -693594 && d < 2958466))
            Fault(n, QStringLiteral("Ungültiges Argument für Datumskodierung"));
        // 30.12.1899 was a Saturday (7)
        const std::int64_t days = std::int64_t(std::floor(d));
        // Sunday is 1 and Saturday 7. Day 0 gives (0 + 7 + 6) % 7 + 1 = 7, day 1 gives 1. The
        // remainder of a negative day is negative in C++, and the added 7 lifts it back: day -1
        // gives (-1 + 13) % 7 + 1 = 6, a Friday.
        out = Value::Int(((days % 7) + 7 + 6) % 7 + 1);
        return;
    }
    // The message of the fault caught last by an except block. It is empty before the first one
    // and stays readable after the handler has ended.
    case bExceptionMessage: out = Value::Str(exceptionMessage_); return;
    default: out = Value(); return;
    }
}

// The message is appended after the placeholders are filled. Script text quoted in it may contain
// "%1", which a further arg call would replace.
QString ErrorLine(const ScriptFault& f)
{
    return (f.compile ? QStringLiteral("Zeile %1, Spalte %2: ") : QStringLiteral("Laufzeitfehler in Zeile %1, Spalte %2: "))
               .arg(f.line)
               .arg(f.col) +
           f.message;
}

// Parses the code into prog and reports success. On failure prog may be partly filled and must not
// be run. The length check comes first, before the lexer touches the text. Faults are rewritten as
// compile errors, so errorLine shows a plain position.
bool Compile(const QString& code, const std::vector<TScriptValue>& values, const TScriptLimits& limits,
             const FormatSettings& fs, Program& prog, QString& errorLine)
{
    try {
        if (code.size() > limits.MaxString)
            throw ScriptFault{QStringLiteral("Speichergrenze des Skripts überschritten"), 1, 1, true, true};
        Parser p(code, prog, limits, fs);
        p.DeclareHanded(values);
        p.ParseProgram();
        return true;
    } catch (const ScriptFault& f) {
        errorLine = ErrorLine(ScriptFault{f.message, f.line, f.col, f.limit, true});
        return false;
    }
}

}  // namespace

// Compiles and runs a script in one go. result and errorLine are cleared first, so after a failure
// the result is empty and errorLine tells why. prog is declared before the Runner and so outlives
// it. A result is delivered only if the caller handed in a value named Result.
bool RunPascalScript(const QString& code, const std::vector<TScriptValue>& values, const FormatSettings& fs,
                     const TScriptLimits& limits, TVariant& result, QString& errorLine)
{
    result = TVariant();
    errorLine.clear();
    Program prog;
    if (!Compile(code, values, limits, fs, prog, errorLine))
        return false;
    Runner runner(prog, fs, limits);
    try {
        runner.Init(values);
        runner.Run();
    } catch (const ScriptFault& f) {
        errorLine = ErrorLine(f);
        return false;
    }
    if (prog.resultSlot >= 0)
        result = ToVariant(runner.globals[size_t(prog.resultSlot)]);
    return true;
}

// Checks a script without running its body and returns the error line, empty when it compiles. No
// values are handed in, so names that a caller would supply at run time, Result included, are
// unknown in the main block. Constants and case labels are still computed.
QString CompilePascalScript(const QString& code, const TScriptLimits& limits)
{
    Program prog;
    QString error;
    Compile(code, {}, limits, GlobalFormat(), prog, error);
    return error;
}
