#include "foundation/rtfreader.h"

#include <QBuffer>
#include <QColor>
#include <QHash>
#include <QIODevice>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <string_view>
#include <vector>

#include "foundation/lazylayout.h"
#include "platform/textcodec.h"

namespace {

constexpr qint64 kMaxRtfBytes = 16 * 1024 * 1024;
constexpr int kMaxDepth = 256;

// What a run's character format is made of.
struct CharState {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int halfPoints = 0;   // 0: the edit's size
    int font = -1;
    int colour = 0;
    friend bool operator==(const CharState&, const CharState&) = default;
};

size_t qHash(const CharState& s, size_t seed = 0)
{
    const int flags = int(s.bold) | int(s.italic) << 1 | int(s.underline) << 2 | int(s.strike) << 3;
    return qHashMulti(seed, flags, s.halfPoints, s.font, s.colour);
}

struct RtfState {
    CharState chars;
    int skipAfterUnicode = 1;
    Qt::Alignment align = Qt::AlignLeft;
    enum Dest { Text, Skip, FontTable, ColourTable } dest = Text;
};

// A piece of text in one character state, or a paragraph's end (`chars` -1).
// Positions fit an int: the input has at most 16 MB.
struct Run {
    int start = 0;          // in RtfParser::text
    int length = 0;
    int chars = -1;         // index into RtfParser::charStates
    Qt::Alignment align;    // of the paragraph a paragraph's end closes
    bool Paragraph() const { return chars < 0; }
};

// The control words the reader knows.
enum class Word : unsigned char {
    Other, Bin, F, Red, Green, Blue, Destination, FieldInstruction, FieldResult, FontTable, ColourTable,
    Par, Line, Tab, EmDash, EnDash, Bullet, LQuote, RQuote, LDblQuote, RDblQuote, B, I, Ul, UlNone, Strike,
    Fs, Cf, Uc, Plain, Pard, Ql, Qr, Qc, Qj, U
};

struct KnownWord {
    std::string_view name;
    Word word;
};

// Sorted by name for the binary search; skipped destinations are Destination.
constexpr KnownWord kWords[] = {
    {"annotation", Word::Destination}, {"b", Word::B}, {"bin", Word::Bin}, {"blue", Word::Blue},
    {"bullet", Word::Bullet}, {"cell", Word::Tab}, {"cf", Word::Cf}, {"colorschememapping", Word::Destination},
    {"colortbl", Word::ColourTable}, {"datastore", Word::Destination}, {"emdash", Word::EmDash},
    {"endash", Word::EnDash}, {"f", Word::F}, {"filetbl", Word::Destination}, {"fldinst", Word::FieldInstruction},
    {"fldrslt", Word::FieldResult}, {"fonttbl", Word::FontTable}, {"footer", Word::Destination},
    {"footerl", Word::Destination}, {"footerr", Word::Destination}, {"footnote", Word::Destination},
    {"fs", Word::Fs}, {"generator", Word::Destination}, {"green", Word::Green}, {"header", Word::Destination},
    {"headerl", Word::Destination}, {"headerr", Word::Destination}, {"i", Word::I}, {"info", Word::Destination},
    {"latentstyles", Word::Destination}, {"ldblquote", Word::LDblQuote}, {"line", Word::Line},
    {"listoverridetable", Word::Destination}, {"listtable", Word::Destination}, {"lquote", Word::LQuote},
    {"nonshppict", Word::Destination}, {"object", Word::Destination}, {"page", Word::Par}, {"par", Word::Par},
    {"pard", Word::Pard}, {"pgdsctbl", Word::Destination}, {"pict", Word::Destination}, {"plain", Word::Plain},
    {"qc", Word::Qc}, {"qj", Word::Qj}, {"ql", Word::Ql}, {"qr", Word::Qr}, {"rdblquote", Word::RDblQuote},
    {"red", Word::Red}, {"revtbl", Word::Destination}, {"row", Word::Par}, {"rquote", Word::RQuote},
    {"rsidtbl", Word::Destination}, {"sect", Word::Par}, {"shp", Word::Destination}, {"strike", Word::Strike},
    {"stylesheet", Word::Destination}, {"tab", Word::Tab}, {"themedata", Word::Destination}, {"u", Word::U},
    {"uc", Word::Uc}, {"ul", Word::Ul}, {"ulnone", Word::UlNone}, {"xmlnstbl", Word::Destination},
};
static_assert(std::is_sorted(std::begin(kWords), std::end(kWords),
                             [](const KnownWord& a, const KnownWord& b) { return a.name < b.name; }));

Word LookUp(std::string_view name)
{
    const auto* it = std::lower_bound(std::begin(kWords), std::end(kWords), name,
                                      [](const KnownWord& k, std::string_view n) { return k.name < n; });
    return it != std::end(kWords) && it->name == name ? it->word : Word::Other;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Control characters other than the tab are no text; the writers leave them out too.
// U+FFFC marks an object in a document: as text it would be a picture without one.
bool IsText(char16_t c)
{
    return (c >= 0x20 && c != 0xFFFC) || c == u'\t';
}

class RtfParser {
public:
    explicit RtfParser(const QByteArray& bytes) : in_(bytes) {}
    bool Parse();
    // The runs refer to `text`; equal neighbours are one run.
    QString text;
    qsizetype length = 0;   // of `text` in use
    std::vector<Run> runs;
    std::vector<CharState> charStates;   // each distinct one once
    QHash<int, QString> fonts;
    QList<QColor> colours;
    qsizetype paragraphs = 0;

private:
    void Reserve(qsizetype n);
    void Append(char16_t c)
    {
        Reserve(1);
        out_[length++] = c;
    }
    bool StartText();
    int CharIndex(const CharState& chars);
    void EndText(qsizetype from);
    void Emit(char16_t c);
    void EmitBytes(const char* bytes, qsizetype n);
    void Paragraph();
    bool ControlWord(Word word, bool hasParam, int param);
    void FontTableText(char c);

    const QByteArray& in_;
    char16_t* out_ = nullptr;   // the characters of `text`
    qsizetype pos_ = 0;
    std::vector<RtfState> stack_;
    RtfState st_;
    QHash<CharState, int> charIndex_;   // once there are many states
    int pendingSkip_ = 0;        // characters still skipped after \u
    char16_t highSurrogate_ = 0; // the first half of a character beyond U+FFFF
    bool ignorableNext_ = false; // \* seen: the group is skipped unless known
    bool groupStart_ = false;
    int fontNumber_ = -1;
    QByteArray fontName_;
    int red_ = 0, green_ = 0, blue_ = 0;
    bool colourSet_ = false;
};

// Room for `n` more characters in `text`.
void RtfParser::Reserve(qsizetype n)
{
    if (length + n <= text.size())
        return;
    text.resize(std::max(length + n, text.size() * 2));
    out_ = reinterpret_cast<char16_t*>(text.data());
}

// The index of a character state in `charStates`, added when new.
int RtfParser::CharIndex(const CharState& chars)
{
    // Texts have few states: a look through them is quicker than hashing.
    constexpr size_t kFew = 16;
    if (charStates.size() <= kFew) {
        for (size_t i = 0; i < charStates.size(); ++i)
            if (charStates[i] == chars)
                return int(i);
        if (charStates.size() < kFew) {
            charStates.push_back(chars);
            return int(charStates.size() - 1);
        }
        for (size_t i = 0; i < charStates.size(); ++i)
            charIndex_.insert(charStates[i], int(i));
    }
    auto it = charIndex_.constFind(chars);
    if (it == charIndex_.constEnd()) {
        it = charIndex_.insert(chars, int(charStates.size()));
        charStates.push_back(chars);
    }
    return *it;
}

// Whether characters go into the text now.
bool RtfParser::StartText()
{
    if (st_.dest != RtfState::Text)
        return false;
    highSurrogate_ = 0;
    return true;
}

// The characters appended since `from` joined to the last run or a new one.
void RtfParser::EndText(qsizetype from)
{
    const qsizetype added = length - from;
    if (added == 0)
        return;
    if (!runs.empty() && !runs.back().Paragraph() && charStates[size_t(runs.back().chars)] == st_.chars) {
        runs.back().length += int(added);
        return;
    }
    runs.push_back(Run {int(from), int(added), CharIndex(st_.chars), {}});
}

void RtfParser::Emit(char16_t c)
{
    if (!StartText())
        return;
    const qsizetype from = length;
    if (IsText(c))
        Append(c);
    EndText(from);
}

void RtfParser::EmitBytes(const char* bytes, qsizetype n)
{
    static const auto table = [] {
        std::array<char16_t, 256> t {};
        for (int b = 0; b < 256; ++b)
            t[size_t(b)] = Win1252ToUnicode(uchar(b));
        return t;
    }();
    if (n == 0 || !StartText())
        return;
    const qsizetype from = length;
    Reserve(n);
    char16_t* out = out_ + length;
    char16_t* const begin = out;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = table[uchar(bytes[i])];
        if (IsText(c))
            *out++ = c;
    }
    length += out - begin;
    EndText(from);
}

void RtfParser::Paragraph()
{
    if (st_.dest == RtfState::Text) {
        runs.push_back(Run {int(length), 0, -1, st_.align});
        ++paragraphs;
    }
}

void RtfParser::FontTableText(char c)
{
    if (c == ';') {
        if (fontNumber_ >= 0)
            fonts.insert(fontNumber_, FromWin1252(fontName_).trimmed());
        fontName_.clear();
    } else if (fontName_.size() < 256) {
        fontName_ += c;
    }
}

bool RtfParser::ControlWord(Word w, bool hasParam, int param)
{
    const bool first = groupStart_;
    groupStart_ = false;
    if (first && ignorableNext_) {
        ignorableNext_ = false;
        if (w != Word::FieldInstruction && w != Word::FieldResult) {
            st_.dest = RtfState::Skip;
            return true;
        }
    }
    if (w == Word::Bin) {
        if (!hasParam || param < 0 || param > in_.size() - pos_)
            return false;
        pos_ += param;
        return true;
    }
    if (st_.dest == RtfState::Skip)
        return true;
    if (st_.dest == RtfState::FontTable) {
        if (w == Word::F && hasParam)
            fontNumber_ = param;
        return true;
    }
    if (st_.dest == RtfState::ColourTable) {
        if (w == Word::Red) red_ = param, colourSet_ = true;
        else if (w == Word::Green) green_ = param, colourSet_ = true;
        else if (w == Word::Blue) blue_ = param, colourSet_ = true;
        return true;
    }
    const bool on = !hasParam || param != 0;
    CharState& c = st_.chars;
    switch (w) {
    case Word::Destination:
    case Word::FieldInstruction: st_.dest = RtfState::Skip; break;
    case Word::FontTable: st_.dest = RtfState::FontTable; break;
    case Word::ColourTable: st_.dest = RtfState::ColourTable; colours.clear(); break;
    case Word::Par: Paragraph(); break;
    case Word::Line: Emit(QChar::LineSeparator); break;
    case Word::Tab: Emit(u'\t'); break;
    case Word::EmDash: Emit(0x2014); break;
    case Word::EnDash: Emit(0x2013); break;
    case Word::Bullet: Emit(0x2022); break;
    case Word::LQuote: Emit(0x2018); break;
    case Word::RQuote: Emit(0x2019); break;
    case Word::LDblQuote: Emit(0x201C); break;
    case Word::RDblQuote: Emit(0x201D); break;
    case Word::B: c.bold = on; break;
    case Word::I: c.italic = on; break;
    case Word::Ul: c.underline = on; break;
    case Word::UlNone: c.underline = false; break;
    case Word::Strike: c.strike = on; break;
    case Word::Fs: if (hasParam && param > 0 && param <= 3276) c.halfPoints = param; break;
    case Word::F: if (hasParam) c.font = param; break;
    case Word::Cf: if (hasParam) c.colour = param; break;
    case Word::Uc: if (hasParam && param >= 0 && param <= 16) st_.skipAfterUnicode = param; break;
    case Word::Plain: c = CharState(); break;
    case Word::Pard:
    case Word::Ql: st_.align = Qt::AlignLeft; break;
    case Word::Qr: st_.align = Qt::AlignRight; break;
    case Word::Qc: st_.align = Qt::AlignHCenter; break;
    case Word::Qj: st_.align = Qt::AlignJustify; break;
    case Word::U: {
        if (!hasParam)
            break;
        const int code = param < 0 ? param + 65536 : param;
        // a character beyond U+FFFF comes as two \u, its surrogates
        const char16_t high = highSurrogate_;
        if (code > 0 && code < 65536 && QChar::isHighSurrogate(char16_t(code))) {
            highSurrogate_ = char16_t(code);
        } else if (code > 0 && code < 65536 && QChar::isLowSurrogate(char16_t(code))) {
            if (high && StartText()) {
                const qsizetype from = length;
                Append(high);
                Append(char16_t(code));
                EndText(from);
            }
        } else if (code > 0 && code < 65536) {
            Emit(char16_t(code));
        }
        pendingSkip_ = st_.skipAfterUnicode;
        break;
    }
    default: break;
    }
    return true;
}

bool RtfParser::Parse()
{
    if (!in_.startsWith("{\\rtf"))
        return false;
    // At most one character per byte; the runs a guess.
    Reserve(in_.size());
    runs.reserve(size_t(in_.size() / 8));
    const char* const data = in_.constData();
    const qsizetype size = in_.size();
    while (pos_ < size) {
        const char c = data[pos_++];
        if (c == '{') {
            if (static_cast<int>(stack_.size()) >= kMaxDepth)
                return false;
            stack_.push_back(st_);
            groupStart_ = true;
            pendingSkip_ = 0;
            continue;
        }
        if (c == '}') {
            if (stack_.empty())
                return false;
            if (st_.dest == RtfState::ColourTable && colourSet_) {
                colours << QColor(red_ & 255, green_ & 255, blue_ & 255);
                colourSet_ = false;
            }
            st_ = stack_.back();
            stack_.pop_back();
            groupStart_ = false;
            ignorableNext_ = false;
            if (stack_.empty())
                return true;
            continue;
        }
        if (c == '\\') {
            if (pos_ >= size)
                return true;
            const char n = data[pos_];
            if ((n >= 'a' && n <= 'z') || (n >= 'A' && n <= 'Z')) {
                const qsizetype start = pos_;
                while (pos_ < size && pos_ - start < 32 && std::isalpha(static_cast<unsigned char>(data[pos_])))
                    ++pos_;
                const Word word = LookUp(std::string_view(data + start, size_t(pos_ - start)));
                bool hasParam = false;
                bool negative = false;
                long long value = 0;
                if (pos_ < size && data[pos_] == '-') {
                    negative = true;
                    ++pos_;
                }
                int digits = 0;
                while (pos_ < size && std::isdigit(static_cast<unsigned char>(data[pos_]))) {
                    if (digits++ < 10)
                        value = value * 10 + (data[pos_] - '0');
                    hasParam = true;
                    ++pos_;
                }
                if (pos_ < size && data[pos_] == ' ')
                    ++pos_;
                value = std::clamp(negative ? -value : value, -2147483647LL, 2147483647LL);
                if (word != Word::U && pendingSkip_ > 0) {
                    // Control words end the characters skipped after \u.
                    pendingSkip_ = 0;
                }
                if (!ControlWord(word, hasParam, static_cast<int>(value)))
                    return false;
                continue;
            }
            ++pos_;
            if (n == '*') {
                ignorableNext_ = true;
                continue;
            }
            if (n == '\'') {
                // Two hex digits; a cut escape gives nothing.
                int byte = 0;
                int digits = 0;
                while (digits < 2 && pos_ < size && HexDigit(data[pos_]) >= 0) {
                    byte = byte * 16 + HexDigit(data[pos_]);
                    ++pos_;
                    ++digits;
                }
                if (digits < 2)
                    byte = -1;
                if (pendingSkip_ > 0) {
                    --pendingSkip_;
                    continue;
                }
                if (byte < 0)
                    continue;
                const char b = char(byte);
                if (st_.dest == RtfState::FontTable)
                    FontTableText(b);
                else
                    EmitBytes(&b, 1);
                continue;
            }
            groupStart_ = false;
            if (n == '\n' || n == '\r') Paragraph();
            else if (n == '~') Emit(0xA0);
            else if (n == '_') Emit(0x2011);
            else if (n == '\\' || n == '{' || n == '}') {
                if (pendingSkip_ > 0) { --pendingSkip_; continue; }
                if (st_.dest == RtfState::FontTable) FontTableText(n);
                else Emit(char16_t(uchar(n)));
            }
            continue;
        }
        if (c == '\r' || c == '\n')
            continue;
        groupStart_ = false;
        if (pendingSkip_ > 0) {
            --pendingSkip_;
            continue;
        }
        if (st_.dest == RtfState::FontTable) {
            FontTableText(c);
            continue;
        }
        if (st_.dest == RtfState::ColourTable) {
            if (c == ';') {
                colours << (colourSet_ ? QColor(red_ & 255, green_ & 255, blue_ & 255) : QColor());
                red_ = green_ = blue_ = 0;
                colourSet_ = false;
            }
            continue;
        }
        // A run of plain bytes at once.
        qsizetype end = pos_;
        while (end < size && data[end] != '\\' && data[end] != '{' && data[end] != '}' && data[end] != '\r'
               && data[end] != '\n')
            ++end;
        EmitBytes(data + pos_ - 1, end - pos_ + 1);
        pos_ = end;
    }
    return true;   // an unclosed group keeps what was read
}

QTextCharFormat CharFormat(const RtfParser& p, const CharState& s)
{
    QTextCharFormat f;
    f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(s.italic);
    f.setFontUnderline(s.underline);
    f.setFontStrikeOut(s.strike);
    if (s.halfPoints > 0)
        f.setFontPointSize(s.halfPoints / 2.0);
    if (p.fonts.contains(s.font))
        f.setFontFamilies({ p.fonts.value(s.font) });
    if (s.colour > 0 && s.colour < p.colours.size() && p.colours.at(s.colour).isValid())
        f.setForeground(p.colours.at(s.colour));
    return f;
}

bool ReadRtf(QIODevice* stream, QByteArray& bytes)
{
    if (!stream || !stream->isReadable() || !stream->seek(0))
        return false;
    if (const auto* buffer = qobject_cast<const QBuffer*>(stream)) {
        // The buffer's bytes shared, not copied.
        bytes = buffer->data();
        stream->seek(std::min<qint64>(bytes.size(), kMaxRtfBytes + 1));
        return bytes.size() <= kMaxRtfBytes;
    }
    bytes = stream->read(kMaxRtfBytes + 1);
    return bytes.size() <= kMaxRtfBytes;
}

// Reads and parses the stream for an edit; the parser refers to `bytes`.
bool ParseFor(const QObject* edit, QIODevice* stream, QByteArray& bytes, std::unique_ptr<RtfParser>& parser)
{
    if (!edit || !ReadRtf(stream, bytes))
        return false;
    parser = std::make_unique<RtfParser>(bytes);
    return parser->Parse();
}

// The characters the runs put in.
qsizetype RunsLength(const RtfParser& parser)
{
    return parser.length + parser.paragraphs;
}

// The document's own copy of a format just inserted, else the format itself.
// Qt looks a format up by its hash and then compares it with the one it holds:
// at once for the same data, property by property for a copy of its own. A
// new format is the last one the document holds; only the last few are
// looked at, so that many formats cost no search through all of them.
QTextCharFormat Stored(const QTextDocument* doc, const QTextCharFormat& format)
{
    const QList<QTextFormat> all = doc->allFormats();
    for (qsizetype i = all.size() - 1; i >= 0 && i >= all.size() - 8; --i)
        if (all.at(i) == format)
            return all.at(i).toCharFormat();
    return format;
}

void InsertRuns(QTextCursor& cursor, const RtfParser& parser, bool rich)
{
    // One format object per character state, made once (Qt finds a shared
    // format by its hash, which the object keeps), and a paragraph's
    // alignment set only where it differs from the one the new paragraph
    // took over.
    std::vector<QTextCharFormat> formats;
    std::vector<bool> stored(parser.charStates.size());
    if (rich) {
        formats.reserve(parser.charStates.size());
        for (const CharState& s : parser.charStates)
            formats.push_back(CharFormat(parser, s));
    }
    bool alignKnown = false;
    Qt::Alignment align;
    // The formats a new paragraph takes over (those insertBlock() would ask
    // the cursor for): the paragraph's own and the caret's character format.
    QTextBlockFormat block = cursor.blockFormat();
    QTextCharFormat caret = cursor.charFormat();
    caret.clearProperty(QTextFormat::ObjectType);
    for (const Run& run : parser.runs) {
        if (run.Paragraph()) {
            if (rich && !(alignKnown && align == run.align)) {
                block.setAlignment(run.align);
                cursor.setBlockFormat(block);
                block = cursor.blockFormat();
                alignKnown = true;
                align = run.align;
            }
            cursor.insertBlock(block, caret);
            continue;
        }
        // Qt copies the characters: no string of the run's own.
        const QString text = QString::fromRawData(parser.text.constData() + run.start, run.length);
        if (rich) {
            QTextCharFormat& format = formats[size_t(run.chars)];
            cursor.insertText(text, format);
            if (!stored[size_t(run.chars)]) {
                format = Stored(cursor.document(), format);
                stored[size_t(run.chars)] = true;
            }
            caret = format;   // the format at the caret now
        } else {
            cursor.insertText(text);
        }
    }
}

} // namespace

bool StreamRtfIntoRichEdit(QTextEdit* edit, QIODevice* stream)
{
    QByteArray bytes;
    std::unique_ptr<RtfParser> parsed;
    if (!ParseFor(edit, stream, bytes, parsed))
        return false;
    TLazyLayout lazy(edit->document(), RunsLength(*parsed));
    QTextCursor cursor = edit->textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    InsertRuns(cursor, *parsed, edit->acceptRichText());
    cursor.endEditBlock();
    edit->setTextCursor(cursor);
    return true;
}

bool StreamRtfIntoDocument(QTextDocument* document, QIODevice* stream)
{
    QByteArray bytes;
    std::unique_ptr<RtfParser> parsed;
    if (!ParseFor(document, stream, bytes, parsed))
        return false;
    TLazyLayout lazy(document, RunsLength(*parsed));
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    InsertRuns(cursor, *parsed, true);
    cursor.endEditBlock();
    return true;
}

bool StreamRtfIntoRichEdit(QPlainTextEdit* edit, QIODevice* stream)
{
    QByteArray bytes;
    std::unique_ptr<RtfParser> parser;
    if (!ParseFor(edit, stream, bytes, parser))
        return false;
    QString text;
    text.reserve(RunsLength(*parser));
    for (const Run& run : parser->runs) {
        if (run.Paragraph())
            text += QLatin1Char('\n');
        else
            text += QStringView(parser->text).mid(run.start, run.length);
    }
    QTextCursor cursor = edit->textCursor();
    cursor.insertText(text);
    edit->setTextCursor(cursor);
    return true;
}
