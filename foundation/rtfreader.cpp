#include "foundation/rtfreader.h"

#include <QColor>
#include <QHash>
#include <QIODevice>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include "foundation/lazylayout.h"
#include "platform/textcodec.h"

namespace {

constexpr qint64 kMaxRtfBytes = 16 * 1024 * 1024;
constexpr int kMaxDepth = 256;

struct RtfState {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int halfPoints = 0;   // 0: the edit's size
    int font = -1;
    int colour = 0;
    int skipAfterUnicode = 1;
    Qt::Alignment align = Qt::AlignLeft;
    enum Dest { Text, Skip, FontTable, ColourTable } dest = Text;
};

struct Run {
    QString text;        // empty with `paragraph`
    RtfState state;
    bool paragraph = false;
};

class RtfParser {
public:
    explicit RtfParser(const QByteArray& bytes) : in_(bytes) {}
    bool Parse();
    std::vector<Run> runs;
    QHash<int, QString> fonts;
    QList<QColor> colours;

private:
    void Emit(const QString& text);
    void Paragraph();
    bool ControlWord(const QByteArray& word, bool hasParam, int param);
    void FontTableText(char c);

    const QByteArray& in_;
    qsizetype pos_ = 0;
    std::vector<RtfState> stack_;
    RtfState st_;
    int pendingSkip_ = 0;        // characters still skipped after \u
    char16_t highSurrogate_ = 0; // the first half of a character beyond U+FFFF
    bool ignorableNext_ = false; // \* seen: the group is skipped unless known
    bool groupStart_ = false;
    int fontNumber_ = -1;
    QByteArray fontName_;
    int red_ = 0, green_ = 0, blue_ = 0;
    bool colourSet_ = false;
};

// Control characters other than the tab are no text; the writers leave them out too.
QString WithoutControls(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && (text.at(i).unicode() >= 0x20 || text.at(i) == u'\t'))
        ++i;
    if (i == text.size())
        return text;
    QString kept = text.left(i);
    for (; i < text.size(); ++i)
        if (text.at(i).unicode() >= 0x20 || text.at(i) == u'\t')
            kept += text.at(i);
    return kept;
}

void RtfParser::Emit(const QString& raw)
{
    if (st_.dest != RtfState::Text || raw.isEmpty())
        return;
    highSurrogate_ = 0;
    const QString text = WithoutControls(raw);
    if (text.isEmpty())
        return;
    if (!runs.empty() && !runs.back().paragraph) {
        const RtfState& last = runs.back().state;
        if (last.bold == st_.bold && last.italic == st_.italic && last.underline == st_.underline
            && last.strike == st_.strike && last.halfPoints == st_.halfPoints && last.font == st_.font
            && last.colour == st_.colour) {
            runs.back().text += text;
            return;
        }
    }
    runs.push_back(Run { text, st_, false });
}

void RtfParser::Paragraph()
{
    if (st_.dest == RtfState::Text)
        runs.push_back(Run { QString(), st_, true });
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

bool RtfParser::ControlWord(const QByteArray& w, bool hasParam, int param)
{
    const bool first = groupStart_;
    groupStart_ = false;
    if (first && ignorableNext_) {
        ignorableNext_ = false;
        if (w != "fldinst" && w != "fldrslt") {
            st_.dest = RtfState::Skip;
            return true;
        }
    }
    if (w == "bin") {
        if (!hasParam || param < 0 || param > in_.size() - pos_)
            return false;
        pos_ += param;
        return true;
    }
    if (st_.dest == RtfState::Skip)
        return true;
    if (st_.dest == RtfState::FontTable) {
        if (w == "f" && hasParam)
            fontNumber_ = param;
        return true;
    }
    if (st_.dest == RtfState::ColourTable) {
        if (w == "red") red_ = param, colourSet_ = true;
        else if (w == "green") green_ = param, colourSet_ = true;
        else if (w == "blue") blue_ = param, colourSet_ = true;
        return true;
    }
    static const QList<QByteArray> skipped { "pict", "object", "info", "stylesheet", "header", "footer", "headerl",
        "headerr", "footerl", "footerr", "fldinst", "themedata", "colorschememapping", "listtable",
        "listoverridetable", "latentstyles", "datastore", "xmlnstbl", "rsidtbl", "generator", "footnote",
        "annotation", "shp", "nonshppict", "filetbl", "revtbl", "pgdsctbl" };
    if (skipped.contains(w)) {
        st_.dest = RtfState::Skip;
        return true;
    }
    const bool on = !hasParam || param != 0;
    if (w == "fonttbl") st_.dest = RtfState::FontTable;
    else if (w == "colortbl") { st_.dest = RtfState::ColourTable; colours.clear(); }
    else if (w == "par" || w == "row" || w == "sect" || w == "page") Paragraph();
    else if (w == "line") Emit(QString(QChar::LineSeparator));
    else if (w == "tab" || w == "cell") Emit(QStringLiteral("\t"));
    else if (w == "emdash") Emit(QString(QChar(0x2014)));
    else if (w == "endash") Emit(QString(QChar(0x2013)));
    else if (w == "bullet") Emit(QString(QChar(0x2022)));
    else if (w == "lquote") Emit(QString(QChar(0x2018)));
    else if (w == "rquote") Emit(QString(QChar(0x2019)));
    else if (w == "ldblquote") Emit(QString(QChar(0x201C)));
    else if (w == "rdblquote") Emit(QString(QChar(0x201D)));
    else if (w == "b") st_.bold = on;
    else if (w == "i") st_.italic = on;
    else if (w == "ul") st_.underline = on;
    else if (w == "ulnone") st_.underline = false;
    else if (w == "strike") st_.strike = on;
    else if (w == "fs" && hasParam && param > 0 && param <= 3276) st_.halfPoints = param;
    else if (w == "f" && hasParam) st_.font = param;
    else if (w == "cf" && hasParam) st_.colour = param;
    else if (w == "uc" && hasParam && param >= 0 && param <= 16) st_.skipAfterUnicode = param;
    else if (w == "plain") {
        const RtfState keep = st_;
        st_ = RtfState();
        st_.dest = keep.dest;
        st_.align = keep.align;
        st_.skipAfterUnicode = keep.skipAfterUnicode;
    }
    else if (w == "pard") st_.align = Qt::AlignLeft;
    else if (w == "ql") st_.align = Qt::AlignLeft;
    else if (w == "qr") st_.align = Qt::AlignRight;
    else if (w == "qc") st_.align = Qt::AlignHCenter;
    else if (w == "qj") st_.align = Qt::AlignJustify;
    else if (w == "u" && hasParam) {
        const int code = param < 0 ? param + 65536 : param;
        // a character beyond U+FFFF comes as two \u, its surrogates
        const char16_t high = highSurrogate_;
        if (code > 0 && code < 65536 && QChar::isHighSurrogate(char16_t(code))) {
            highSurrogate_ = char16_t(code);
        } else if (code > 0 && code < 65536 && QChar::isLowSurrogate(char16_t(code))) {
            const QChar pair[2] = {QChar(high), QChar(char16_t(code))};
            if (high)
                Emit(QString(pair, 2));
        } else if (code > 0 && code < 65536) {
            Emit(QString(QChar(char16_t(code))));
        }
        pendingSkip_ = st_.skipAfterUnicode;
        return true;
    }
    return true;
}

bool RtfParser::Parse()
{
    if (!in_.startsWith("{\\rtf"))
        return false;
    runs.reserve(size_t(in_.size() / 64));
    while (pos_ < in_.size()) {
        const char c = in_.at(pos_++);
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
            if (pos_ >= in_.size())
                return true;
            const char n = in_.at(pos_);
            if ((n >= 'a' && n <= 'z') || (n >= 'A' && n <= 'Z')) {
                const qsizetype start = pos_;
                while (pos_ < in_.size() && pos_ - start < 32 && std::isalpha(static_cast<unsigned char>(in_.at(pos_))))
                    ++pos_;
                const QByteArray word = QByteArray::fromRawData(in_.constData() + start, pos_ - start);
                bool hasParam = false;
                bool negative = false;
                long long value = 0;
                if (pos_ < in_.size() && in_.at(pos_) == '-') {
                    negative = true;
                    ++pos_;
                }
                int digits = 0;
                while (pos_ < in_.size() && std::isdigit(static_cast<unsigned char>(in_.at(pos_)))) {
                    if (digits++ < 10)
                        value = value * 10 + (in_.at(pos_) - '0');
                    hasParam = true;
                    ++pos_;
                }
                if (pos_ < in_.size() && in_.at(pos_) == ' ')
                    ++pos_;
                value = std::clamp(negative ? -value : value, -2147483647LL, 2147483647LL);
                const bool unicode = word == "u";
                if (!unicode && pendingSkip_ > 0) {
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
                while (digits < 2 && pos_ < in_.size() && std::isxdigit(static_cast<unsigned char>(in_.at(pos_)))) {
                    byte = byte * 16 + QByteArray(1, in_.at(pos_)).toInt(nullptr, 16);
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
                if (st_.dest == RtfState::FontTable)
                    FontTableText(char(byte));
                else
                    Emit(QString(QChar(Win1252ToUnicode(static_cast<unsigned char>(byte)))));
                continue;
            }
            groupStart_ = false;
            if (n == '\n' || n == '\r') Paragraph();
            else if (n == '~') Emit(QString(QChar(0xA0)));
            else if (n == '_') Emit(QString(QChar(0x2011)));
            else if (n == '\\' || n == '{' || n == '}') {
                if (pendingSkip_ > 0) { --pendingSkip_; continue; }
                if (st_.dest == RtfState::FontTable) FontTableText(n);
                else Emit(QString(QLatin1Char(n)));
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
        while (end < in_.size() && in_.at(end) != '\\' && in_.at(end) != '{' && in_.at(end) != '}'
               && in_.at(end) != '\r' && in_.at(end) != '\n')
            ++end;
        Emit(FromWin1252(in_.mid(pos_ - 1, end - pos_ + 1)));
        pos_ = end;
    }
    return true;   // an unclosed group keeps what was read
}

QTextCharFormat CharFormat(const RtfParser& p, const RtfState& s)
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

} // namespace

namespace {

// The characters the runs put in.
qsizetype RunsLength(const RtfParser& parser)
{
    qsizetype n = 0;
    for (const Run& run : parser.runs)
        n += run.paragraph ? 1 : run.text.size();
    return n;
}

bool SameCharState(const RtfState& a, const RtfState& b)
{
    return a.bold == b.bold && a.italic == b.italic && a.underline == b.underline && a.strike == b.strike
           && a.halfPoints == b.halfPoints && a.font == b.font && a.colour == b.colour;
}

void InsertRuns(QTextCursor& cursor, const RtfParser& parser, bool rich)
{
    // One format object per character state (Qt finds a shared format by its
    // hash, which the object keeps), and a paragraph's alignment set only
    // where it differs from the one the new paragraph took over.
    QTextCharFormat format;
    const RtfState* formatState = nullptr;
    bool alignKnown = false;
    Qt::Alignment align;
    // The formats a new paragraph takes over (those insertBlock() would ask
    // the cursor for): the paragraph's own and the caret's character format.
    QTextBlockFormat block = cursor.blockFormat();
    QTextCharFormat caret = cursor.charFormat();
    caret.clearProperty(QTextFormat::ObjectType);
    for (const Run& run : parser.runs) {
        if (run.paragraph) {
            if (rich && !(alignKnown && align == run.state.align)) {
                block.setAlignment(run.state.align);
                cursor.setBlockFormat(block);
                block = cursor.blockFormat();
                alignKnown = true;
                align = run.state.align;
            }
            cursor.insertBlock(block, caret);
        } else if (rich) {
            if (!formatState || !SameCharState(*formatState, run.state)) {
                format = CharFormat(parser, run.state);
                formatState = &run.state;
            }
            cursor.insertText(run.text, format);
            caret = format;   // the format at the caret now
        } else {
            cursor.insertText(run.text);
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
    for (const Run& run : parser->runs)
        text += run.paragraph ? QStringLiteral("\n") : run.text;
    QTextCursor cursor = edit->textCursor();
    cursor.insertText(text);
    edit->setTextCursor(cursor);
    return true;
}
