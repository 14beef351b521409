// Settings files held in memory by lines, read under a lock and rewritten crash-safe.
#include "foundation/fastinifile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "foundation/strutils.h"
#include "platform/filelock.h"
#include "platform/seams.h"
#include "platform/textcodec.h"

// ---------------------------------------------------------------------------
// Names

quint32 IniNameHash(const QString& name)
{
    // FNV-1a over the folded characters: names that differ in a few digits spread well.
    quint32 h = 2166136261u;
    // Both bytes of the folded character enter the hash, the high one only when it is set, so
    // Latin-1 text takes one round per character. Folding with UpperChar here has to match
    // IniSameName: names that compare equal must land in the same bucket.
    for (const QChar ch : name) {
        const char16_t c = UpperChar(ch.unicode());
        h = (h ^ (c & 0xFF)) * 16777619u;
        if (c > 0xFF)
            h = (h ^ (c >> 8)) * 16777619u;
    }
    return h;
}

// Compares without regard to case, through UpperChar. Empty names are not equal to anything, not
// even to each other, so a "[]" section is listed but cannot be looked up.
bool IniSameName(const QString& a, const QString& b)
{
    const qsizetype n = a.size();
    if (n == 0 || n != b.size())
        return false;
    const QChar* pa = a.constData();
    const QChar* pb = b.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = pa[i].unicode(), y = pb[i].unicode();
        if (x != y && UpperChar(x) != UpperChar(y))
            return false;
    }
    return true;
}

namespace {

bool IsBlankChar(QChar c)
{
    return c.unicode() >= 1 && c.unicode() <= 32;
}

QString TrimBlanks(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlankChar(s[b]))
        ++b;
    while (e > b && IsBlankChar(s[e - 1]))
        --e;
    return (b == 0 && e == s.size()) ? s : s.mid(b, e - b);
}

// Index of the first ";" outside double quotes, or -1.
qsizetype CommentPos(const QString& value)
{
    // Only double quotes count, and a quote left open hides each ";" after it. In the value "a;b"
    // ; c, quotes included, the first ";" lies inside the quotes, so the result is 6.
    bool inside = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = value[i].unicode();
        if (c == '"')
            inside = !inside;
        else if (c == ';' && !inside)
            return i;
    }
    return -1;
}

// A line break or NUL inside a name or value would break the file apart.
QString SingleLine(const QString& s)
{
    QString out = s;
    for (QChar& c : out)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0)
            c = QLatin1Char(' ');
    return out;
}

constexpr qint64 kRetryTimeoutMs = 10000;
constexpr int kRetryStepMs = 10;

QString OpenErrorText(const QString& file)
{
    return QStringLiteral("Datei %1 kann nicht geöffnet werden").arg(file);
}

QString CreateErrorText(const QString& file)
{
    return QStringLiteral("Datei %1 kann nicht erstellt werden").arg(file);
}

// The file a settings path stands for: a symbolic link is followed so that a
// rewrite replaces the target, not the link.
QString TargetPath(const QString& fileName)
{
    const QFileInfo fi(fileName);
    if (fi.isSymLink())
        return fi.symLinkTarget();
    return fileName;
}

bool IsFolder(const QString& path)
{
    return QFileInfo(path).isDir();
}

bool IsFile(const QString& path)
{
    const QFileInfo fi(path);
    return fi.exists() && !fi.isDir();
}

// Missing means that no file stands at the path after a failed try; LoadFile reads that as an
// empty file, while Failed and TimedOut make it throw.
enum class LockResult { Locked, Missing, Failed, TimedOut };

// Takes the lock, waiting every 10 ms for up to 10 s while another holder conflicts.
LockResult WaitForLock(FileLock& lock, const QString& path, FileLock::Mode mode, bool create)
{
    // The clock starts with the first conflict, so a lock that is free at once does not read it.
    qint64 start = -1;
    for (;;) {
        bool conflict = false;
        if (lock.tryLock(path, mode, create, &conflict))
            return LockResult::Locked;
        if (!conflict)
            return IsFile(path) ? LockResult::Failed : LockResult::Missing;
        if (start < 0)
            start = TickCountMs();
        else if (TickCountMs() - start > kRetryTimeoutMs)
            return LockResult::TimedOut;
        SleepMs(kRetryStepMs);
    }
}

// pread with its own offset leaves the file position of the lock's descriptor alone, so a reload
// can read the same descriptor again from the start. The size from fstat only reserves memory;
// reading goes on until 0 bytes come back.
bool ReadAll(int fd, QByteArray& out)
{
    out.clear();
    struct stat st{};
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        out.reserve(qsizetype(st.st_size));
    char buf[65536];
    off_t pos = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, pos);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        out.append(buf, n);
        pos += n;
    }
}

bool WriteAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// Writes bytes to a new file beside `path` and renames it over `path`, keeping `mode`.
bool ReplaceFileContents(const QString& path, const QByteArray& bytes, mode_t mode)
{
    // The order makes the rewrite crash-safe: the new file is written and synced first, then
    // renamed over the old one, so that a reader finds either the old or the complete new
    // contents. The temporary file stands in the same folder because a rename is atomic only
    // within one file system.
    const QFileInfo fi(path);
    const QString dir = fi.absolutePath();
    QByteArray tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmp = QFile::encodeName(dir + QStringLiteral("/.") + fi.fileName() + QLatin1Char('.')
                                + QString::number(QRandomGenerator::global()->generate(), 36)
                                + QStringLiteral(".tmp"));
        // O_EXCL refuses a name already in use; only that error draws another random name, up to
        // 100 times.
        fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    (void)::fchmod(fd, mode & 07777);   // keeping the mode is best effort
    bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = ::rename(tmp.constData(), QFile::encodeName(path).constData()) == 0;
    if (!ok) {
        ::unlink(tmp.constData());
        return false;
    }
    // Syncing the folder makes the rename itself durable. Its result is ignored, since the
    // contents are already in place.
    const int dfd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Typed access of the abstract settings file

int TCustomIniFile::ReadInteger(const QString& section, const QString& key, int def)
{
    // A prefix "0x" is turned into "$" before the conversion: "0x1F" goes on as "$1F". "0x" alone
    // is too short and goes on unchanged.
    QString text = ReadString(section, key, QString());
    if (text.size() > 2 && text[0] == QLatin1Char('0')
        && (text[1] == QLatin1Char('x') || text[1] == QLatin1Char('X')))
        text = QLatin1Char('$') + text.mid(2);
    return StrToIntDef(text, def);
}

void TCustomIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

bool TCustomIniFile::ReadBool(const QString& section, const QString& key, bool def)
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

namespace {
template <class T, class Parse>
T ReadParsed(TCustomIniFile& ini, const QString& section, const QString& key, T def, Parse parse)
{
    // Parsed into a local value, so a parser that fails halfway cannot spoil the default.
    T v{};
    return parse(ini.ReadString(section, key, QString()), v) ? v : def;
}
}

TDateTime TCustomIniFile::ReadDate(const QString& section, const QString& key, TDateTime def)
{
    return ReadParsed(*this, section, key, def, [](const QString& t, TDateTime& v) { return TryStrToDate(t, v); });
}

TDateTime TCustomIniFile::ReadDateTime(const QString& section, const QString& key, TDateTime def)
{
    return ReadParsed(*this, section, key, def, [](const QString& t, TDateTime& v) { return TryStrToDateTime(t, v); });
}

double TCustomIniFile::ReadFloat(const QString& section, const QString& key, double def)
{
    return ReadParsed(*this, section, key, def, [](const QString& t, double& v) { return TryStrToFloat(t, v); });
}

TDateTime TCustomIniFile::ReadTime(const QString& section, const QString& key, TDateTime def)
{
    return ReadParsed(*this, section, key, def, [](const QString& t, TDateTime& v) { return TryStrToTime(t, v); });
}

void TCustomIniFile::WriteDate(const QString& section, const QString& key, TDateTime value)
{
    WriteString(section, key, DateToStr(value));
}

void TCustomIniFile::WriteDateTime(const QString& section, const QString& key, TDateTime value)
{
    WriteString(section, key, DateTimeToStr(value));
}

void TCustomIniFile::WriteFloat(const QString& section, const QString& key, double value)
{
    WriteString(section, key, FloatToStr(value));
}

void TCustomIniFile::WriteTime(const QString& section, const QString& key, TDateTime value)
{
    WriteString(section, key, TimeToStr(value));
}

bool TCustomIniFile::SectionExists(const QString& section)
{
    QStringList keys;
    ReadSection(section, keys);
    return !keys.isEmpty();
}

bool TCustomIniFile::ValueExists(const QString& section, const QString& key)
{
    QStringList keys;
    ReadSection(section, keys);
    for (const QString& k : keys)
        if (IniSameName(k, key))
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Line store

namespace {

// parse gives each line one of the first four kinds. split later turns Unsplit into Key, or into
// Text when there is no "=". Comment and Header need their mark in the first column, so an
// indented ";" or "[" does not count.
enum class LineKind : quint8 { Blank, Comment, Header, Unsplit, Key, Text };

// Held through unique_ptr, so its address stays the same while lines are inserted or erased around
// it; the key tables rely on that.
struct IniLine {
    LineKind kind = LineKind::Blank;
    quint32 hash = 0;
    QString text;    // the whole line; the key of a key line
    QString value;   // key lines only
    QString raw;     // a key line as read, written back while its value is untouched
};

struct IniSection {
    QString name;    // between the brackets, not trimmed
    quint32 hash = 0;
    qsizetype start = 0;   // index of the first line after the header
    bool indexed = false;
    // Key lines of the section by name hash, in file order.
    std::unordered_map<quint32, std::vector<IniLine*>> keys;
};

enum class FileEncoding { Utf8, Win1252 };

} // namespace

// Holds the whole file as lines and finds its way through them by position: a section knows only
// where it starts, and its end follows from the next one. A line inserted or removed inside the
// file must therefore be followed by shiftSections, and the sections vector must stay in file
// order. The tables hold bare pointers to objects that lines and sections own.
class TIniItems {
public:
    std::vector<std::unique_ptr<IniLine>> lines;
    std::vector<std::unique_ptr<IniSection>> sections;                  // by position in the file
    std::unordered_map<quint32, std::vector<IniSection*>> sectionTable; // later entries win
    // The section found last, so that a run of reads in one section skips the table; eraseSection
    // must reset it.
    IniSection* cached = nullptr;
    int blankLines = 0, commentLines = 0, unsplitLines = 0, headerLines = 0;
    bool keyTables = false;   // per-section key tables: of equal keys the last one wins
    FileEncoding encoding = FileEncoding::Utf8;
    bool byteOrderMark = false;   // written back when the file began with one
    bool loaded = false;
    bool modified = false;

    void clear()
    {
        lines.clear();
        sections.clear();
        sectionTable.clear();
        cached = nullptr;
        blankLines = commentLines = unsplitLines = headerLines = 0;
        keyTables = false;
        encoding = FileEncoding::Utf8;
        byteOrderMark = false;
        loaded = false;
        modified = false;
    }

    void parse(const QByteArray& raw);
    QByteArray serialize() const;

    IniSection* findSection(const QString& name);
    IniSection* addSection(const QString& name);
    void indexSection(IniSection& s);
    std::vector<std::unique_ptr<IniSection>>::const_iterator position(const IniSection& s) const;
    qsizetype sectionEnd(const IniSection& s) const;
    IniLine* findKey(IniSection& s, const QString& key, bool first);
    IniLine* addKey(IniSection& s, const QString& key);
    bool eraseSection(const QString& name);
    bool deleteKey(const QString& section, const QString& key);

private:
    IniSection* enterSection(const QString& name, qsizetype start);
    void shiftSections(qsizetype after, qsizetype delta);
    static void split(IniLine& line);
};

void TIniItems::parse(const QByteArray& raw)
{
    clear();
    QByteArray bytes = raw;
    // Bytes from the first NUL on are dropped and do not come back with a rewrite.
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);

    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        byteOrderMark = true;
        bytes.remove(0, 3);
    }
    {
        // a second byte-order mark is text of the first line, as in Windows-1252
        QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        text = dec.decode(bytes);
        // One invalid UTF-8 sequence is enough to read the whole file as Windows-1252; plain ASCII
        // stays Utf8.
        if (dec.hasError()) {
            text = FromWin1252(bytes);
            encoding = FileEncoding::Win1252;
        }
    }

    lines.reserve(size_t(raw.size() / 16));
    const QChar* p = text.constData();
    const qsizetype n = text.size();
    qsizetype i = 0;
    // CRLF, a lone LF and a lone CR each end a line. "a=1", CRLF, CRLF, "b=2" gives three lines,
    // the middle one blank; a break at the very end adds no further line.
    while (i < n) {
        qsizetype e = i;
        while (e < n && p[e] != QLatin1Char('\r') && p[e] != QLatin1Char('\n'))
            ++e;
        auto line = std::make_unique<IniLine>();
        const qsizetype len = e - i;
        if (len == 0) {
            line->kind = LineKind::Blank;
            ++blankLines;
        } else {
            line->text = QString(p + i, len);
            if (p[i] == QLatin1Char(';')) {
                line->kind = LineKind::Comment;
                ++commentLines;
            } else if (p[i] == QLatin1Char('[') && p[e - 1] == QLatin1Char(']')) {
                // Two different brackets are needed, so the length is at least 2 and "len - 2"
                // below cannot go negative; "[]" gives an empty name.
                line->kind = LineKind::Header;
                ++headerLines;
            } else {
                line->kind = LineKind::Unsplit;
                ++unsplitLines;
            }
        }
        // Kept aside because the line is moved away next. The section is entered after the push,
        // so that its start is the index behind the header.
        const bool header = line->kind == LineKind::Header;
        lines.push_back(std::move(line));
        if (header)
            enterSection(QString(p + i + 1, len - 2), qsizetype(lines.size()));
        if (e < n && p[e] == QLatin1Char('\r'))
            ++e;
        if (e < n && p[e] == QLatin1Char('\n'))
            ++e;
        i = e;
    }
    lines.shrink_to_fit();
    // Integer division: 300 unsplit lines under one header give 300 and switch to last-wins; under
    // two headers they give 150 and the first of equal keys wins.
    keyTables = headerLines > 0 && unsplitLines / headerLines >= 250;
    loaded = true;
}

// A key line whose value is untouched since the load goes out exactly as read; a changed or new
// one is built from key, "=" and value. Each line ends in CRLF, whatever the file had before, the
// last one included.
QByteArray TIniItems::serialize() const
{
    qsizetype size = 0;
    for (const auto& l : lines)
        size += l->text.size() + l->value.size() + 3;
    QString out;
    out.reserve(size);
    for (const auto& l : lines) {
        if (l->kind != LineKind::Key) {
            out += l->text;
        } else if (!l->raw.isNull()) {
            out += l->raw;
        } else {
            // a key that would read back as a comment or a header keeps a blank before it
            if (l->text.startsWith(QLatin1Char(';')) || l->text.startsWith(QLatin1Char('[')))
                out += QLatin1Char(' ');
            out += l->text;
            out += QLatin1Char('=');
            out += l->value;
        }
        out += QLatin1String("\r\n");
    }
    if (encoding == FileEncoding::Win1252) {
        bool fits = true;
        // One character outside Windows-1252 moves the whole file to UTF-8, as a mix of both could
        // not be read back.
        for (const QChar c : out)
            if (UnicodeToWin1252(c.unicode()) < 0) {
                fits = false;
                break;
            }
        if (fits)
            return byteOrderMark ? "\xEF\xBB\xBF" + ToWin1252(out) : ToWin1252(out);
    }
    QByteArray bytes = out.toUtf8();
    if (byteOrderMark)
        bytes.prepend("\xEF\xBB\xBF");
    return bytes;
}

// Appends at the back, so start must lie behind the starts of the existing sections; parse and
// addSection both pass the current number of lines.
IniSection* TIniItems::enterSection(const QString& name, qsizetype start)
{
    auto s = std::make_unique<IniSection>();
    s->name = name;
    s->hash = IniNameHash(name);
    s->start = start;
    IniSection* raw = s.get();
    sections.push_back(std::move(s));
    sectionTable[raw->hash].push_back(raw);
    return raw;
}

IniSection* TIniItems::findSection(const QString& name)
{
    if (name.isEmpty())
        return nullptr;
    if (cached && IniSameName(cached->name, name))
        return cached;
    const auto it = sectionTable.find(IniNameHash(name));
    if (it == sectionTable.end())
        return nullptr;
    // Searched from the back: of equally named sections the one furthest down the file answers,
    // and the earlier ones are reached only after it is erased. The name test is needed because
    // different names can share a hash.
    for (auto s = it->second.rbegin(); s != it->second.rend(); ++s)
        if (IniSameName((*s)->name, name)) {
            cached = *s;
            return cached;
        }
    return nullptr;
}

// Appends the header at the end of the file, with a blank line before it unless the last line is
// blank already or the file is empty.
IniSection* TIniItems::addSection(const QString& name)
{
    if (!lines.empty() && lines.back()->kind != LineKind::Blank) {
        lines.push_back(std::make_unique<IniLine>());
        ++blankLines;
    }
    auto header = std::make_unique<IniLine>();
    header->kind = LineKind::Header;
    header->text = QLatin1Char('[') + name + QLatin1Char(']');
    lines.push_back(std::move(header));
    ++headerLines;
    IniSection* s = enterSection(name, qsizetype(lines.size()));
    s->indexed = true;
    cached = s;
    return s;
}

void TIniItems::split(IniLine& line)
{
    if (line.kind != LineKind::Unsplit)
        return;
    const QString& t = line.text;
    qsizetype b = 0;
    while (b < t.size() && IsBlankChar(t[b]))
        ++b;
    // The first "=" separates: "a=b=c" gives the key "a" and the value "b=c".
    const qsizetype eq = t.indexOf(QLatin1Char('='), b);
    if (eq < 0) {
        line.kind = LineKind::Text;   // kept whole: " [X]" must not come back as a header
        return;
    }
    // t refers to line.text, so raw and value are taken before line.text is overwritten.
    line.raw = t;
    line.value = TrimBlanks(t.mid(eq + 1));
    line.text = TrimBlanks(t.mid(b, eq - b));
    line.hash = IniNameHash(line.text);
    line.kind = LineKind::Key;
}

// Sections are held in file order, so their start indexes ascend.
std::vector<std::unique_ptr<IniSection>>::const_iterator TIniItems::position(const IniSection& s) const
{
    // Each section has a header line of its own, so the starts differ and the search lands exactly
    // on s.
    return std::lower_bound(sections.begin(), sections.end(), s.start,
                            [](const std::unique_ptr<IniSection>& e, qsizetype start) { return e->start < start; });
}

qsizetype TIniItems::sectionEnd(const IniSection& s) const
{
    const auto next = position(s) + 1;
    return next == sections.end() ? qsizetype(lines.size()) : (*next)->start - 1;
}

void TIniItems::indexSection(IniSection& s)
{
    if (s.indexed)
        return;
    s.keys.clear();
    const qsizetype end = sectionEnd(s);
    for (qsizetype i = s.start; i < end; ++i) {
        IniLine& l = *lines[size_t(i)];
        split(l);
        if (l.kind == LineKind::Key)
            s.keys[l.hash].push_back(&l);
    }
    s.indexed = true;
}

// The caller passes the key trimmed. first picks the earliest of equal keys, otherwise the latest
// is taken; buckets are in file order, and the name test sorts out other names with the same hash.
IniLine* TIniItems::findKey(IniSection& s, const QString& key, bool first)
{
    if (key.isEmpty())
        return nullptr;
    indexSection(s);
    const auto it = s.keys.find(IniNameHash(key));
    if (it == s.keys.end())
        return nullptr;
    const auto& bucket = it->second;
    if (first) {
        for (IniLine* l : bucket)
            if (IniSameName(l->text, key))
                return l;
    } else {
        for (auto l = bucket.rbegin(); l != bucket.rend(); ++l)
            if (IniSameName((*l)->text, key))
                return *l;
    }
    return nullptr;
}

void TIniItems::shiftSections(qsizetype after, qsizetype delta)
{
    auto it = std::upper_bound(sections.begin(), sections.end(), after,
                               [](qsizetype a, const std::unique_ptr<IniSection>& e) { return a < e->start; });
    for (; it != sections.end(); ++it)
        (*it)->start += delta;
}

IniLine* TIniItems::addKey(IniSection& s, const QString& key)
{
    // Must come before the insertion: indexing afterwards would enter the new line a second time.
    indexSection(s);
    // Behind the last key or text line: before the blank lines and comments that end the section.
    qsizetype pos = sectionEnd(s);
    while (pos > s.start && (lines[size_t(pos - 1)]->kind == LineKind::Blank
                             || lines[size_t(pos - 1)]->kind == LineKind::Comment))
        --pos;
    auto line = std::make_unique<IniLine>();
    line->kind = LineKind::Key;
    line->text = TrimBlanks(key);
    line->hash = IniNameHash(line->text);
    IniLine* raw = line.get();
    lines.insert(lines.begin() + pos, std::move(line));
    shiftSections(pos, 1);
    s.keys[raw->hash].push_back(raw);
    return raw;
}

// Removes the header and the lines up to endMark, but leaves a comment block that stands right
// above the next header. For "[A]", "x=1", a blank, ";note", "[B]" the blank still goes, the
// comment sets the counter to -1, and 3 lines are removed, so ";note" stays above "[B]".
bool TIniItems::eraseSection(const QString& name)
{
    IniSection* s = findSection(name);
    if (!s)
        return false;
    const qsizetype header = s->start - 1;
    qsizetype endMark = header;
    int counter = 0;
    const qsizetype end = sectionEnd(*s);
    for (qsizetype i = s->start; i < end; ++i) {
        switch (lines[size_t(i)]->kind) {
        case LineKind::Key:
        case LineKind::Text:
        case LineKind::Unsplit:
            counter = 0;
            endMark = i;
            break;
        case LineKind::Comment:
            counter = -1;
            break;
        case LineKind::Blank:
            // After a comment the first blank only brings the counter to 0; a second one makes it
            // 1 and takes the comment along.
            if (++counter > 0)
                endMark = i;
            break;
        case LineKind::Header:
            break;
        }
    }
    const qsizetype removed = endMark - header + 1;
    lines.erase(lines.begin() + header, lines.begin() + endMark + 1);

    // The table entry and the cache go before sections.erase, which frees s. position needs the
    // old starts, so the shift comes last.
    auto& bucket = sectionTable[s->hash];
    bucket.erase(std::remove(bucket.begin(), bucket.end(), s), bucket.end());
    if (bucket.empty())
        sectionTable.erase(s->hash);
    if (cached == s)
        cached = nullptr;
    sections.erase(position(*s));
    shiftSections(header, -removed);
    return true;
}

bool TIniItems::deleteKey(const QString& section, const QString& key)
{
    IniSection* s = findSection(section);
    if (!s)
        return false;
    IniLine* line = findKey(*s, key, true);
    if (!line)
        return false;
    // The pointer has to leave its bucket before the line is erased and freed, or later lookups
    // would read freed memory.
    auto& bucket = s->keys[line->hash];
    bucket.erase(std::find(bucket.begin(), bucket.end(), line));
    const qsizetype end = sectionEnd(*s);
    for (qsizetype i = s->start; i < end; ++i)
        if (lines[size_t(i)].get() == line) {
            lines.erase(lines.begin() + i);
            shiftSections(i, -1);
            return true;
        }
    return true;
}

// ---------------------------------------------------------------------------
// TFastIniFile

struct TFastIniFile::UpdateLock {
    // Exclusive, and held from LoadFile to the flush, so that other holders of the lock cannot
    // change the file between reading and rewriting it.
    FileLock lock;
    QString path;
    bool created = false;   // the lock created the file
};

TFastIniFile::TFastIniFile(const QString& fileName)
    : TCustomIniFile(fileName), items_(std::make_unique<TIniItems>())
{
}

TFastIniFile::~TFastIniFile()
{
    try {
        FlushFile();
    } catch (...) {
        // a destructor never throws; callers that need the error call UpdateFile first
    }
    ClearContent();
    // FlushFile releases the lock only when it succeeds; after an error it is still held here.
    releaseUpdateLock();
}

bool TFastIniFile::Loaded() const { return items_->loaded; }
bool TFastIniFile::Modified() const { return items_->modified; }

void TFastIniFile::ensureLoaded()
{
    if (!items_->loaded)
        LoadFile();
}

void TFastIniFile::releaseUpdateLock()
{
    if (!updateLock_)
        return;
    // An empty file that only the lock brought into being goes again.
    if (updateLock_->created && updateLock_->lock.isLocked()) {
        struct stat st{};
        if (::fstat(updateLock_->lock.fd(), &st) == 0 && st.st_size == 0)
            ::unlink(QFile::encodeName(updateLock_->path).constData());
    }
    updateLock_.reset();
}

void TFastIniFile::LoadFile()
{
    items_->clear();
    // Without a name the settings live in memory only: reads and writes work, but a flush after a
    // change throws.
    if (FileName().isEmpty()) {
        items_->loaded = true;
        return;
    }
    const QString path = TargetPath(FileName());
    if (IsFolder(path)) {
        items_->loaded = true;
        return;
    }

    FileLock readLock;
    FileLock* lock = &readLock;
    if (updateLock_) {
        lock = &updateLock_->lock;
    } else {
        auto ul = lockForUpdate_ ? std::make_unique<UpdateLock>() : nullptr;
        // Asked before the lock is taken, because the update lock creates a missing file.
        const bool existed = IsFile(path);
        switch (WaitForLock(ul ? ul->lock : readLock, path,
                            ul ? FileLock::Mode::Exclusive : FileLock::Mode::Shared, ul != nullptr)) {
        case LockResult::Locked:
            break;
        case LockResult::Missing:
            // Nothing to read; a folder that cannot hold the file is reported by the flush.
            items_->loaded = true;
            return;
        case LockResult::Failed:
        case LockResult::TimedOut:
            // loaded is still false here, so the next access tries again.
            throw EFOpenError(OpenErrorText(FileName()));
        }
        if (ul) {
            ul->path = path;
            ul->created = !existed;
            updateLock_ = std::move(ul);
            lock = &updateLock_->lock;
        }
    }
    QByteArray bytes;
    if (!ReadAll(lock->fd(), bytes))
        throw EFOpenError(OpenErrorText(FileName()));
    readLock.unlock();
    items_->parse(bytes);
}

// Drops unsaved changes without writing them; the next access loads the file anew.
void TFastIniFile::ClearContent()
{
    items_->clear();
}

// Length decides first: a list with only "z" is less than one with "a" and "b". Lists of equal
// length are compared item by item, with case.
int TFastIniFile::CompareLists(const QStringList& a, const QStringList& b)
{
    if (b.size() < a.size())
        return 1;
    if (a.size() < b.size())
        return -1;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const int c = a[i].compare(b[i], Qt::CaseSensitive);
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    return 0;
}

// Rewrites the file when something changed; on an error it throws with modified still set, so the
// call can be repeated.
void TFastIniFile::FlushFile()
{
    if (!items_->modified) {
        releaseUpdateLock();
        return;
    }
    const QString path = TargetPath(FileName());
    if (FileName().isEmpty() || IsFolder(path))
        throw EFCreateError(CreateErrorText(FileName()));

    FileLock writeLock;
    FileLock* lock = &writeLock;
    bool created = false;
    if (updateLock_ && updateLock_->lock.isLocked()) {
        lock = &updateLock_->lock;
        created = updateLock_->created;
    } else {
        const bool existed = IsFile(path);
        if (WaitForLock(writeLock, path, FileLock::Mode::Exclusive, true) != LockResult::Locked)
            throw EFCreateError(CreateErrorText(FileName()));
        created = !existed;
    }
    // The mode is read from the locked file, so the replacement keeps it; 0644 is the fallback.
    struct stat st{};
    const mode_t mode = ::fstat(lock->fd(), &st) == 0 ? st.st_mode : mode_t(0644);
    if (!ReplaceFileContents(path, items_->serialize(), mode)) {
        // Takes away the empty file that only the lock created; one with contents stays.
        if (created && st.st_size == 0)
            ::unlink(QFile::encodeName(path).constData());
        if (updateLock_)
            updateLock_->created = false;
        throw EFCreateError(CreateErrorText(FileName()));
    }
    items_->modified = false;
    // Must be reset before releaseUpdateLock: the descriptor still refers to the old, empty file
    // that the rename replaced, so the size test would pass and the unlink would remove the new
    // file.
    if (updateLock_)
        updateLock_->created = false;
    releaseUpdateLock();
}

void TFastIniFile::UpdateFile()
{
    FlushFile();
}

QString TFastIniFile::ReadString(const QString& section, const QString& key, const QString& def)
{
    ensureLoaded();
    IniSection* s = items_->findSection(section);
    if (!s)
        return def;
    // WriteString picks among equal keys by the same rule, so a write changes the line that is
    // read here.
    IniLine* line = items_->findKey(*s, TrimBlanks(key), !items_->keyTables);
    if (!line)
        return def;
    // A key that is present but empty returns the empty text, not def.
    QString v = line->value;
    if (StripComments) {
        const qsizetype p = CommentPos(v);
        v = TrimBlanks(p >= 0 ? v.left(p) : v);
    }
    // Comes after the comment is cut, since the closing quote must be the last character. Only a
    // pair of the same kind is removed, and blanks inside it stay.
    if (StripQuotes && v.size() > 1 && (v[0] == QLatin1Char('"') || v[0] == QLatin1Char('\''))
        && v.back() == v[0])
        v = v.mid(1, v.size() - 2);
    return v;
}

void TFastIniFile::WriteString(const QString& rawSection, const QString& rawKey, const QString& rawValue)
{
    ensureLoaded();
    const QString section = SingleLine(rawSection);
    const QString key = TrimBlanks(SingleLine(rawKey));
    const QString value = SingleLine(rawValue);
    // An empty key is a command: with an empty value it erases the section, or flushes when the
    // section is empty too; with a value it does nothing.
    if (key.isEmpty()) {
        if (!value.isEmpty())
            return;
        if (!section.isEmpty())
            EraseSection(section);
        else
            FlushFile();
        return;
    }
    if (section.isEmpty())
        return;   // such a section could never be read back
    IniSection* s = items_->findSection(section);
    if (!s)
        s = items_->addSection(section);
    IniLine* line = items_->findKey(*s, key, !items_->keyTables);
    if (!line)
        line = items_->addKey(*s, key);

    const QString& stored = line->value;
    QString oldValue = stored;
    QString comment;
    qsizetype commentAt = -1;
    if (StripComments) {
        commentAt = CommentPos(stored);
        if (commentAt >= 0) {
            // The note is kept whole, however long: cutting it would lose text on a rewrite.
            comment = stored.mid(commentAt);
            oldValue = TrimBlanks(stored.left(commentAt));
        }
    }
    // An equal value leaves raw in place, so a line that was read goes back unchanged.
    if (oldValue == value)
        return;
    if (commentAt >= 0) {
        // Keep the note, its ";" at the old column where the new value leaves room.
        QString v = value;
        // With "10 ; Rand" stored, commentAt is 3: the value "5" is padded with two blanks, which
        // puts the ";" at 3 again, while "12345" is too long and gives "12345 ; Rand".
        if (value.size() + 1 < commentAt + 1)
            v += QString(commentAt - value.size(), QLatin1Char(' '));
        else
            v += QLatin1Char(' ');
        line->value = v + comment;
    } else {
        line->value = value;
    }
    // Without this serialize would write the old line and the change would be lost.
    line->raw = QString();
    items_->modified = true;
}

void TFastIniFile::ReadSection(const QString& section, QStringList& keys)
{
    ensureLoaded();
    keys.clear();
    IniSection* s = items_->findSection(section);
    if (!s)
        return;
    items_->indexSection(*s);
    const qsizetype end = items_->sectionEnd(*s);
    for (qsizetype i = s->start; i < end; ++i) {
        const IniLine& l = *items_->lines[size_t(i)];
        if (l.kind == LineKind::Key)
            keys.append(l.text);
    }
}

void TFastIniFile::ReadSections(QStringList& sections)
{
    ensureLoaded();
    sections.clear();
    for (const auto& s : items_->sections)
        sections.append(s->name);
}

// Values come from ReadString, so StripComments and StripQuotes apply, and a key that occurs twice
// shows the same value both times.
void TFastIniFile::ReadSectionValues(const QString& section, QStringList& values)
{
    QStringList keys;
    ReadSection(section, keys);
    values.clear();
    for (const QString& k : keys)
        values.append(k + QLatin1Char('=') + ReadString(section, k, QString()));
}

void TFastIniFile::EraseSection(const QString& section)
{
    ensureLoaded();
    if (items_->eraseSection(section))
        items_->modified = true;
}

void TFastIniFile::DeleteKey(const QString& section, const QString& key)
{
    ensureLoaded();
    if (items_->deleteKey(section, TrimBlanks(key)))
        items_->modified = true;
}

bool TFastIniFile::SectionExists(const QString& section)
{
    ensureLoaded();
    IniSection* s = items_->findSection(section);
    if (!s)
        return false;
    items_->indexSection(*s);
    return !s->keys.empty();
}

bool TFastIniFile::ValueExists(const QString& section, const QString& key)
{
    ensureLoaded();
    IniSection* s = items_->findSection(section);
    return s && items_->findKey(*s, TrimBlanks(key), true);
}
