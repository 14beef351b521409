// XML of a workbook part read piece by piece over its bytes.
#include "longtext/sheetimport/partxml.h"

#include <cstring>

#include "longtext/sheetimport/sheetbook.h"

namespace {

[[noreturn]] void Fail()
{
    throw ESheetImport(TSheetError::NotReadable);
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A control character XML does not allow (NUL and the like).
bool IsControl(char c)
{
    return uchar(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// Ends a name: space, "/", ">", "=" or a quote; "<" and "&" stand in none.
bool EndsName(char c)
{
    return IsSpace(c) || c == '/' || c == '>' || c == '=' || c == '"' || c == '\'';
}

void AppendUtf8(QByteArray& out, char32_t code)
{
    const char32_t one[1] = {code};
    out += QString::fromUcs4(one, 1).toUtf8();
}

// The reference at p ("&amp;", "&#x41;") appended to out; the bytes it took, 0 when
// more bytes are needed to tell. An unknown entity or a character XML has not is an error.
qsizetype DecodeReference(const char* p, qsizetype n, QByteArray& out)
{
    constexpr qsizetype kLongest = 32;   // "&#x" with leading zeros
    const void* semi = std::memchr(p, ';', size_t(qMin(n, kLongest)));
    if (!semi)
        return n < kLongest ? 0 : (Fail(), 0);
    const qsizetype len = static_cast<const char*>(semi) - p + 1;
    const QByteArrayView name(p + 1, len - 2);
    if (name == "lt")
        out += '<';
    else if (name == "gt")
        out += '>';
    else if (name == "amp")
        out += '&';
    else if (name == "apos")
        out += '\'';
    else if (name == "quot")
        out += '"';
    else if (name.size() > 1 && name.front() == '#') {
        const bool hex = name.at(1) == 'x';
        const QByteArrayView digits = name.sliced(hex ? 2 : 1);
        if (digits.isEmpty())
            Fail();
        char32_t code = 0;
        for (char c : digits) {
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                Fail();
            code = code * (hex ? 16 : 10) + char32_t(d);
            if (code > 0x10FFFF)
                Fail();
        }
        const bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                             (code >= 0xE000 && code <= 0xFFFD) || code >= 0x10000;
        if (!allowed)
            Fail();
        AppendUtf8(out, code);
    } else {
        Fail();
    }
    return len;
}

} // namespace

TPartXml::TPartXml(std::function<bool(QByteArray&)> read) : read_(std::move(read))
{
    while (buf_.size() < 4 && !ended_)
        ReadPiece();
    const auto starts = [this](const char* mark, qsizetype n) { return buf_.startsWith(QByteArrayView(mark, n)); };
    if (starts("\xEF\xBB\xBF", 3)) {
        pos_ = 3;
    } else if (starts("\xFF\xFE", 2) || starts("<\0?\0", 4)) {
        utf16_ = QStringDecoder(QStringDecoder::Utf16LE);
    } else if (starts("\xFE\xFF", 2) || starts("\0<\0?", 4)) {
        utf16_ = QStringDecoder(QStringDecoder::Utf16BE);
    }
    if (utf16_.isValid()) {
        coding_ = Coding::Utf16;
        const QString text = utf16_(buf_);
        if (utf16_.hasError())
            Fail();
        buf_ = text.toUtf8();
    }
}

void TPartXml::ReadPiece()
{
    if (coding_ == Coding::Utf8) {
        if (!read_(buf_))
            ended_ = true;
        return;
    }
    raw_.clear();
    if (!read_(raw_)) {
        ended_ = true;
        return;
    }
    if (coding_ == Coding::Latin1) {
        buf_ += QString::fromLatin1(raw_).toUtf8();
        return;
    }
    const QString text = utf16_(raw_);
    if (utf16_.hasError())
        Fail();
    buf_ += text.toUtf8();
}

// More bytes after those held; the bytes before pos_ are dropped. False at the part's end.
bool TPartXml::More()
{
    if (pos_ > 0) {
        buf_.remove(0, pos_);
        pos_ = 0;
    }
    const qsizetype before = buf_.size();
    while (!ended_ && buf_.size() == before)
        ReadPiece();
    return buf_.size() > before;
}

bool TPartXml::Ensure(qsizetype n)
{
    while (buf_.size() - pos_ < n) {
        if (!More())
            return false;
    }
    return true;
}

bool TPartXml::Next()
{
    if (emptyElement_) {
        emptyElement_ = false;
        open_.truncate(openStarts_.back());
        openStarts_.pop_back();
        rootClosed_ = openStarts_.empty();
        kind_ = Kind::End;
        return true;
    }
    for (;;) {
        ReadText();
        if (pos_ >= buf_.size() && !More()) {
            if (!openStarts_.empty() || !rootClosed_)
                Fail();
            kind_ = Kind::Done;
            return false;
        }
        if (!Ensure(2))
            Fail();
        const char c = buf_.at(pos_ + 1);
        if (c == '/') {
            EndTag();
            return true;
        }
        if (c == '?') {
            Instruction();
        } else if (c == '!') {
            Markup();
        } else {
            StartTag();
            return true;
        }
    }
}

// Character data up to the next "<" (or the part's end), kept when its depth is asked for.
void TPartXml::ReadText()
{
    const bool keep = collect_ >= 0 && qsizetype(collect_) == qsizetype(openStarts_.size());
    for (;;) {
        if (pos_ >= buf_.size() && !More())
            return;
        const char* b = buf_.constData() + pos_;
        const qsizetype n = buf_.size() - pos_;
        if (!keep) {
            const void* lt = std::memchr(b, '<', size_t(n));
            const qsizetype run = lt ? static_cast<const char*>(lt) - b : n;
            for (qsizetype i = 0; i < run; ++i) {
                if (IsControl(b[i]))
                    Fail();
            }
            pos_ += run;
            if (lt)
                return;
            continue;
        }
        qsizetype i = 0;
        while (i < n && b[i] != '<' && b[i] != '&') {
            if (IsControl(b[i]))
                Fail();
            ++i;
        }
        AppendText(b, i);
        pos_ += i;
        if (text_.size() > kMaxXmlTextBytes)
            throw ESheetImport(TSheetError::TooLarge);
        if (i == n)
            continue;
        if (b[i] == '<')
            return;
        qsizetype used = DecodeReference(buf_.constData() + pos_, buf_.size() - pos_, text_);
        if (used == 0) {
            // the reference runs past the piece held
            if (!More())
                Fail();
            continue;
        }
        afterCr_ = false;
        pos_ += used;
    }
}

// Text appended with line ends as XML gives them: CR LF and a lone CR become LF.
void TPartXml::AppendText(const char* p, qsizetype n)
{
    if (n == 0)
        return;
    if (afterCr_ && p[0] == '\n') {
        ++p;
        --n;
    }
    afterCr_ = false;
    while (n > 0) {
        const void* cr = std::memchr(p, '\r', size_t(n));
        if (!cr) {
            text_.append(p, n);
            return;
        }
        const qsizetype run = static_cast<const char*>(cr) - p;
        text_.append(p, run);
        text_ += '\n';
        p += run + 1;
        n -= run + 1;
        if (n == 0)
            afterCr_ = true;
        else if (p[0] == '\n') {
            ++p;
            --n;
        }
    }
}

// Past the next `end`, consuming as it goes; the bytes before it kept as text when `keep`.
void TPartXml::SkipPast(QByteArrayView end, bool keep)
{
    for (;;) {
        const qsizetype at = buf_.indexOf(end, pos_);
        if (at >= 0) {
            if (keep)
                AppendText(buf_.constData() + pos_, at - pos_);
            pos_ = at + end.size();
            return;
        }
        const qsizetype upto = qMax(pos_, buf_.size() - (end.size() - 1));
        if (keep)
            AppendText(buf_.constData() + pos_, upto - pos_);
        pos_ = upto;
        if (text_.size() > kMaxXmlTextBytes)
            throw ESheetImport(TSheetError::TooLarge);
        if (!More())
            Fail();
    }
}

void TPartXml::StartTag()
{
    if (rootClosed_)
        Fail();
    qsizetype k = 1;
    char quote = 0;
    for (;;) {
        if (pos_ + k >= buf_.size()) {
            if (k > kMaxXmlTagBytes || !More())
                Fail();
            continue;
        }
        const char c = buf_.at(pos_ + k);
        if (c == '<')
            Fail();
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            break;
        }
        ++k;
    }
    if (k > kMaxXmlTagBytes)
        Fail();
    tag_.resize(k - 1);
    std::memcpy(tag_.data(), buf_.constData() + pos_ + 1, size_t(k - 1));
    pos_ += k + 1;
    atStart_ = false;
    emptyElement_ = tag_.endsWith('/');
    if (emptyElement_)
        tag_.chop(1);
    const char* t = tag_.constData();
    const qsizetype n = tag_.size();
    qsizetype i = 0;
    while (i < n && !EndsName(t[i]))
        ++i;
    if (i == 0 || i > kMaxXmlNameBytes)
        Fail();
    const QByteArrayView name(t, i);
    SetLocal(name);
    attrs_.clear();
    for (;;) {
        const qsizetype gap = i;
        while (i < n && IsSpace(t[i]))
            ++i;
        if (i == n)
            break;
        if (i == gap)
            Fail();   // attributes stand apart
        const qsizetype from = i;
        while (i < n && !EndsName(t[i]))
            ++i;
        const qsizetype nameLength = i - from;
        while (i < n && IsSpace(t[i]))
            ++i;
        if (nameLength == 0 || i == n || t[i] != '=')
            Fail();
        ++i;
        while (i < n && IsSpace(t[i]))
            ++i;
        if (i == n || (t[i] != '"' && t[i] != '\''))
            Fail();
        const char q = t[i++];
        const qsizetype value = i;
        while (i < n && t[i] != q)
            ++i;
        if (i == n)
            Fail();
        attrs_.push_back(Attribute {from, nameLength, value, i - value});
        ++i;
    }
    if (openStarts_.size() >= size_t(kMaxXmlDepth))
        Fail();
    openStarts_.push_back(open_.size());
    open_.append(name);
    kind_ = Kind::Start;
}

void TPartXml::EndTag()
{
    const void* gt = nullptr;
    for (;;) {
        const qsizetype from = pos_ + 2;
        gt = from < buf_.size() ? std::memchr(buf_.constData() + from, '>', size_t(buf_.size() - from)) : nullptr;
        if (gt)
            break;
        if (buf_.size() - pos_ > kMaxXmlNameBytes + 64 || !More())
            Fail();
    }
    const qsizetype k = static_cast<const char*>(gt) - (buf_.constData() + pos_);
    QByteArrayView name = QByteArrayView(buf_).sliced(pos_ + 2, k - 2);
    while (!name.isEmpty() && IsSpace(name.back()))
        name.chop(1);
    if (openStarts_.empty() || name != QByteArrayView(open_).sliced(openStarts_.back()))
        Fail();
    SetLocal(name);
    open_.truncate(openStarts_.back());
    openStarts_.pop_back();
    rootClosed_ = openStarts_.empty();
    pos_ += k + 1;
    kind_ = Kind::End;
}

void TPartXml::SetLocal(QByteArrayView name)
{
    const qsizetype colon = name.lastIndexOf(':');
    const QByteArrayView local = colon >= 0 ? name.sliced(colon + 1) : name;
    local_.resize(local.size());
    std::memcpy(local_.data(), local.data(), size_t(local.size()));
}

// "<?...?>": the XML declaration at the start names the coding; others are skipped.
void TPartXml::Instruction()
{
    if (!atStart_) {
        SkipPast("?>", false);
        return;
    }
    atStart_ = false;
    qsizetype at = -1;
    while ((at = buf_.indexOf("?>", pos_)) < 0) {
        if (buf_.size() - pos_ > kMaxXmlNameBytes || !More())
            Fail();
    }
    const QByteArray decl = buf_.mid(pos_, at - pos_);
    pos_ = at + 2;
    if (!decl.startsWith("<?xml") || (decl.size() > 5 && !IsSpace(decl.at(5))))
        return;
    const qsizetype e = decl.indexOf("encoding");
    if (e < 0)
        return;
    qsizetype i = e + 8;
    while (i < decl.size() && (IsSpace(decl.at(i)) || decl.at(i) == '='))
        ++i;
    if (i >= decl.size() || (decl.at(i) != '"' && decl.at(i) != '\''))
        Fail();
    const qsizetype end = decl.indexOf(decl.at(i), i + 1);
    if (end < 0)
        Fail();
    const QByteArray coding = decl.mid(i + 1, end - i - 1).toLower();
    if (coding_ == Coding::Utf16)
        return;   // the byte-order mark said it
    if (coding == "utf-8" || coding == "utf8" || coding == "us-ascii" || coding == "ascii")
        return;
    if (coding == "iso-8859-1" || coding == "latin1" || coding == "iso_8859-1" || coding == "l1") {
        coding_ = Coding::Latin1;
        buf_ = buf_.left(pos_) + QString::fromLatin1(QByteArrayView(buf_).sliced(pos_)).toUtf8();
        return;
    }
    Fail();
}

// "<!--...-->" skipped, "<![CDATA[...]]>" as text; a DTD or anything else refused.
void TPartXml::Markup()
{
    atStart_ = false;
    if (Ensure(4) && QByteArrayView(buf_).sliced(pos_, 4) == "<!--") {
        pos_ += 4;
        SkipPast("-->", false);
        return;
    }
    if (Ensure(9) && QByteArrayView(buf_).sliced(pos_, 9) == "<![CDATA[") {
        if (openStarts_.empty())
            Fail();
        pos_ += 9;
        SkipPast("]]>", collect_ >= 0 && qsizetype(collect_) == qsizetype(openStarts_.size()));
        return;
    }
    Fail();
}

bool TPartXml::Start(QLatin1StringView localName) const
{
    return kind_ == Kind::Start && QLatin1StringView(local_) == localName;
}

bool TPartXml::End(QLatin1StringView localName) const
{
    return kind_ == Kind::End && QLatin1StringView(local_) == localName;
}

QString TPartXml::Attr(QLatin1StringView name) const
{
    if (kind_ != Kind::Start)
        return QString();
    for (const Attribute& a : attrs_) {
        if (QLatin1StringView(tag_.constData() + a.name, a.nameLength) == name)
            return Decoded(QByteArrayView(tag_).sliced(a.value, a.valueLength));
    }
    return QString();
}

QString TPartXml::PrefixedAttr(QLatin1StringView localName) const
{
    if (kind_ != Kind::Start)
        return QString();
    for (const Attribute& a : attrs_) {
        const QByteArrayView name(tag_.constData() + a.name, a.nameLength);
        const qsizetype colon = name.lastIndexOf(':');
        if (colon <= 0 || name.first(colon) == "xmlns")
            continue;
        if (QLatin1StringView(name.sliced(colon + 1)) == localName)
            return Decoded(QByteArrayView(tag_).sliced(a.value, a.valueLength));
    }
    return QString();
}

// An attribute value with its references resolved and its white space made spaces.
QString TPartXml::Decoded(QByteArrayView raw) const
{
    bool plain = true;   // ASCII without references or white space to change
    for (char c : raw)
        plain = plain && uchar(c) < 0x80 && c != '&' && c != '\t' && c != '\n' && c != '\r';
    if (plain)
        return QString::fromLatin1(raw);
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size();) {
        const char c = raw.at(i);
        if (c == '&') {
            const qsizetype used = DecodeReference(raw.data() + i, raw.size() - i, out);
            if (used == 0)
                Fail();
            i += used;
        } else if (c == '\r' && i + 1 < raw.size() && raw.at(i + 1) == '\n') {
            out += ' ';
            i += 2;
        } else {
            out += IsSpace(c) ? ' ' : c;
            ++i;
        }
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(out);
    if (utf8.hasError())
        Fail();
    return text;
}

QString TPartXml::Text()
{
    if (kind_ != Kind::Start)
        return QString();
    if (emptyElement_) {
        Next();
        return QString();
    }
    const size_t depth = openStarts_.size();
    collect_ = int(depth);
    text_.clear();
    afterCr_ = false;
    while (Next()) {
        if (text_.size() > kMaxXmlTextBytes)
            throw ESheetImport(TSheetError::TooLarge);
        if (kind_ == Kind::End && openStarts_.size() < depth)
            break;
    }
    collect_ = -1;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(text_);
    text_.clear();
    if (utf8.hasError())
        Fail();
    return text;
}
