// A mail job's destination instruction: reading it, and splitting and formatting address lists.
#include "documents/sending/addresslines.h"

#include <QRegularExpression>

// Reads the destination text of a mail job into its address fields and writes such fields out as a
// block of key lines. ReadInstruction lets TEmailParser sort the words by keyword, then looks up
// the account by its caption; BuildAddressBlock passes each address list through
// FormatAddressList. TEmailLineParser keeps the words of its latest split in words_, and its other
// splitting methods overwrite them, so Words() has to be read before the next call. A cleared
// instruction has priority 1, whereas one read without a priority word has 0.
void ClearInstruction(TSDObject& instruction)
{
    instruction = TSDObject{};
    instruction.Priority = 1;
}

// An empty list still gives its line, such as "cc=" with nothing after it. AccountName is written
// unchanged, as it is a name and no address list.
QString BuildAddressBlock(const TSDObject& instruction)
{
    TEmailLineParser p;
    const QString crlf = QStringLiteral("\r\n");
    return "to=" + p.FormatAddressList(instruction.ToAddresses) + crlf
         + "cc=" + p.FormatAddressList(instruction.CcAddresses) + crlf
         + "bcc=" + p.FormatAddressList(instruction.BccAddresses) + crlf
         + "ac=" + instruction.AccountName + crlf
         + "autobcc=" + p.FormatAddressList(instruction.AutoBcc) + crlf;
}

QString TEmailLineParser::Normalize(const QString& text)
{
    QString s = text;
    // A comma turns into a blank instead of vanishing, so that two addresses separated by just a
    // comma remain two words.
    s.replace(',', ' ');
    s.removeIf([](QChar c) { return c == '<' || c == '>' || c == '"'; });
    return s;
}

void TEmailLineParser::SplitWords(const QString& text)
{
    words_.clear();
    int start = 0;
    while (start < text.size()) {
        int blank = text.indexOf(' ', start);
        // A double blank yields an empty word, but a blank at the end yields none: "a  b " gives
        // "a", "" and "b". Callers have to cope with the empty words.
        if (blank < 0)
            blank = int(text.size());
        words_ << text.mid(start, blank - start);
        start = blank + 1;
    }
}

int TEmailLineParser::FirstInvalid(const QStringList& values, int last)
{
    for (int i = 0; i <= last && i < values.size(); ++i) {
        const QString v = Normalize(values.at(i));
        SplitWords(v);
        // An empty value has no words and passes. A single blank or comma splits into one empty
        // word and therefore counts as invalid.
        if (!v.contains('@')) {
            if (!words_.isEmpty())
                return i;
            continue;
        }
        // Containing "@" is not enough: an "@" standing alone between blanks makes the value
        // invalid.
        for (const QString& w : std::as_const(words_))
            if (w == QLatin1String("@"))
                return i;
    }
    return -1;
}

// Each address word is put in brackets and closes an entry with a comma. "Ann x@y,Bob z@w rest"
// builds " Ann <x@y>, Bob <z@w>, rest", and cutting just before the last entry's comma leaves "Ann
// <x@y>, Bob <z@w>". Text already in this form comes out the same, since Normalize strips the
// brackets first.
QString TEmailLineParser::FormatAddressList(const QString& text)
{
    SplitWords(Normalize(text));
    QString out;
    qsizetype afterLast = -1;
    for (const QString& w : std::as_const(words_)) {
        if (w.contains('@')) {
            out += " <" + w + ">,";
            afterLast = out.size();
        } else if (!w.isEmpty()) {
            out += ' ' + w;
        }
    }
    // Normalize removed the commas of the input, so one at the end can only come from an address.
    // With no address at all afterLast stays -1 and the plain words are returned.
    if (out.endsWith(','))
        out.chop(1);
    else if (afterLast > 0)
        out.truncate(afterLast - 1);
    static const QRegularExpression blanks(QStringLiteral(" {2,}"));
    return out.trimmed().replace(blanks, QStringLiteral(" "));
}

// A piece runs up to and including its address, so "Ann x@y Bob z@w" gives "Ann x@y" and "Bob
// z@w". Words after the last address are dropped, and without an address both results are empty.
// The text is not read after the split, so one string may serve as both text and rest.
void TEmailLineParser::SplitFirstAddress(const QString& text, QString& first, QString& rest)
{
    SplitWords(Normalize(text));
    QStringList pieces;
    QString piece;
    for (const QString& w : std::as_const(words_)) {
        piece += piece.isEmpty() ? w : ' ' + w;
        if (w.contains('@')) {
            pieces << piece.trimmed();
            piece.clear();
        }
    }
    first = pieces.value(0);
    rest = pieces.mid(1).join(' ');
}

namespace {

enum class TWordMode { Plain, To, Cc, Bcc, Account, Receipt, Priority };

// Expects lower-case input and compares whole words, so "to:" with a value attached is no keyword.
// Without a match mode stays unchanged.
bool KeywordMode(const QString& lower, TWordMode& mode)
{
    static const struct {
        const char16_t* word;
        TWordMode mode;
    } keywords[] = {{u"to:", TWordMode::To},           {u"cc:", TWordMode::Cc},
                    {u"bcc:", TWordMode::Bcc},         {u"ac:", TWordMode::Account},
                    {u"lesebestätigung:", TWordMode::Receipt}, {u"priority:", TWordMode::Priority}};
    for (const auto& k : keywords)
        if (lower == QStringView(k.word)) {
            mode = k.mode;
            return true;
        }
    return false;
}

void AppendWord(QString& text, const QString& word)
{
    const QString value = word.trimmed();
    // Empty words from double blanks end here, so they add no extra blank to a field.
    if (value.isEmpty())
        return;
    if (!text.isEmpty())
        text += QLatin1Char(' ');
    text += value;
}

} // namespace

void TEmailParser::Parse(const QString& text)
{
    TEmailLineParser splitter;
    splitter.SplitWords(text);
    Words = splitter.Words();
    Plain.clear();
    To.clear();
    Cc.clear();
    Bcc.clear();
    AccountCaption.clear();
    ReadReceipt = false;
    Priority = 0;

    TWordMode mode = TWordMode::Plain;
    const auto add = [&](const QString& word) {
        switch (mode) {
        case TWordMode::Plain: AppendWord(Plain, word); break;
        case TWordMode::To: AppendWord(To, word); break;
        case TWordMode::Cc: AppendWord(Cc, word); break;
        case TWordMode::Bcc: AppendWord(Bcc, word); break;
        case TWordMode::Account: AppendWord(AccountCaption, word); break;
        // Receipt and priority are set anew by each word in their mode, so the last one decides:
        // "Wichtig" followed by another word falls back to 0.
        case TWordMode::Receipt: ReadReceipt = word == QLatin1String("Ja"); break;
        case TWordMode::Priority:
            Priority = word == QLatin1String("Niedrig") ? 1 : word == QLatin1String("Wichtig") ? 2 : 0;
            break;
        }
    };
    const qsizetype n = Words.size();
    bool started = false;
    qsizetype i = 0;
    while (i < n) {
        const QString& word = Words.at(i);
        // Everything before the first "[" is skipped, and the bracket has to be a word of its own.
        if (!started && word != QLatin1String("[")) {
            ++i;
            continue;
        }
        if (word == QLatin1String("]"))
            break;
        TWordMode keyword = mode;
        const bool opens = word == QLatin1String("[");
        // "[" keeps the current mode, which is Plain at the start. In "[ Office to: x@y ]" the
        // bracket takes "Office" into Plain, then "to:" switches the mode and takes the address.
        if (opens || KeywordMode(word.toLower(), keyword)) {
            started = true;
            mode = keyword;
            // the next word is a value whatever it says; "]" still ends the walk
            if (i + 1 >= n || Words.at(i + 1) == QLatin1String("]"))
                break;
            // Taking the value unchecked lets a caption look like a keyword: "ac: to: x" gives the
            // caption "to: x". The mode stays, so later words join the same field.
            add(Words.at(i + 1));
            i += 2;
            continue;
        }
        add(word);
        ++i;
    }
}

void ReadInstruction(TSDObject& instruction, const QString& text, const TAccountLines* accountList)
{
    TEmailParser parser;
    parser.Parse(text);
    instruction.ToAddresses = parser.To;
    instruction.CcAddresses = parser.Cc;
    instruction.BccAddresses = parser.Bcc;
    instruction.AccountCaption = parser.AccountCaption;
    instruction.Destination = parser.Plain;
    instruction.ReadReceipt = parser.ReadReceipt;
    instruction.Priority = parser.Priority;
    // Cleared first so that an unknown caption leaves no account name from an earlier read.
    // AutoBcc is not touched here and keeps its value.
    instruction.AccountName.clear();
    if (accountList && !parser.AccountCaption.isEmpty())
        for (const TAccountLine& line : *accountList)
            if (ShownCaption(line.Account) == parser.AccountCaption) {
                instruction.AccountName = line.Account.Name;
                break;
            }
}
