// Suggestion history files, the entry store, batched appends and live reloads.
#include "uikit/suggesthistory.h"

#include "foundation/apperrors.h"
#include "foundation/fileutils.h"
#include "foundation/strutils.h"
#include "platform/programdir.h"
#include "platform/textcodec.h"

#include <QFile>
#include <QFileInfo>
#include <QRecursiveMutex>
#include <typeinfo>

namespace {
// Holds the suggestions of each box and ties them to numbered text files. A change runs as
// BeginHistoryUpdate, which loads, then AppendToHistory, then EndHistoryUpdate, which saves and
// calls LoadHistory on the other live boxes. Each box enters itself in a process-wide list under a
// lock, and this is how the boxes reach one another. The folder and the prefix are also
// process-wide and go into each file name, so they should be set before the first box loads.
QString g_folder;
QString g_prefix;

QRecursiveMutex& LiveLock()
{
    // Recursive because ForEachLive runs its callback while holding the lock, and the callback may
    // create or destroy a box on the same thread.
    static QRecursiveMutex lock;
    return lock;
}

QList<TSuggestHistory*>& LiveList()
{
    static QList<TSuggestHistory*> list;
    return list;
}
} // namespace

void SetSuggestHistoryFolder(const QString& folder)
{
    g_folder = folder;
}

void SetSuggestHistoryPrefix(const QString& prefix)
{
    g_prefix = prefix;
}

QString SuggestHistoryPrefix()
{
    return g_prefix;
}

QString GetHistoryFileName(int n)
{
    const QString root = g_folder.isEmpty() ? ProgramDir() : g_folder;
    const QString folder = AddTrailingBackslash(root) + QStringLiteral("SuggestFind/");
    // Asking for the name also creates the folder. Number 5 gives "SFH5.TXT", or "AB.SFH5.TXT"
    // with the prefix "AB".
    ForceDirectoryPath(folder);
    const QString number = QString::number(n) + QStringLiteral(".TXT");
    if (!g_prefix.isEmpty())
        return folder + g_prefix + QStringLiteral(".SFH") + number;
    return folder + QStringLiteral("SFH") + number;
}

QStringList SplitHistoryText(const QString& text, bool nulBreaks)
{
    // Each CR, LF or CRLF ends one line, and a break at the very end adds no empty line:
    // "a\r\n\nb\n" gives "a", "" and "b".
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || (nulBreaks && c.unicode() == 0)) {
            lines << text.mid(start, i - start);
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = ++i;
            continue;
        }
        ++i;
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
}

bool ReadHistoryLines(const QString& fileName, QStringList& lines, bool nulBreaks)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Reached only once the file is open; on failure the caller's list stays as it was.
    lines = SplitHistoryText(DecodeSuiteText(f.readAll()), nulBreaks);
    return true;
}

bool WriteHistoryLines(const QString& fileName, const QStringList& lines, bool* tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    try {
        QString text;
        for (const QString& line : lines)
            text += line + QStringLiteral("\r\n");
        WriteFileReplacing(fileName, EncodeSuiteText(text));
        // The size is measured on the finished file, which is removed again when it exceeds the
        // limit. The flag lets SaveHistory tell this case from a failed write.
        if (QFileInfo(fileName).size() > kMaxHistoryFileSize) {
            QFile::remove(fileName);
            if (tooLarge)
                *tooLarge = true;
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Die Suchbegriffe konnten nicht gespeichert werden.<BR>"));
        return false;
    }
}

// ---- entries ----

int TSuggestEntries::IndexOf(const QString& text) const
{
    return index_.value(Key(text), -1);
}

void TSuggestEntries::Add(const QString& text, int tag)
{
    const QString key = Key(text);
    // A repeated text is still stored, but the index keeps the position of the first one, and that
    // is what IndexOf answers.
    if (!index_.contains(key))
        index_.insert(key, Count());
    texts_ << text;
    tags_ << tag;
}

void TSuggestEntries::Assign(const QStringList& texts)
{
    Clear();
    texts_.reserve(texts.size());
    for (const QString& t : texts)
        Add(t, 0);
}

void TSuggestEntries::Clear()
{
    texts_.clear();
    tags_.clear();
    index_.clear();
}

void TStringsEx::SetText(const QString& text)
{
    // Breaks at spaces as well as at line ends. One CR, one LF and one space are skipped together
    // after a word, so "a  b" with two spaces gives "a", "" and "b".
    clear();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype start = i;
        while (i < n && text.at(i) != QLatin1Char('\r') && text.at(i) != QLatin1Char('\n') &&
               text.at(i) != QLatin1Char(' '))
            ++i;
        append(text.mid(start, i - start));
        if (i < n && text.at(i) == QLatin1Char('\r'))
            ++i;
        if (i < n && text.at(i) == QLatin1Char('\n'))
            ++i;
        if (i < n && text.at(i) == QLatin1Char(' '))
            ++i;
    }
}

// ---- the history of one box ----

TSuggestHistory::TSuggestHistory()
{
    QMutexLocker lock(&LiveLock());
    LiveList().append(this);
}

TSuggestHistory::~TSuggestHistory()
{
    // Taking the lock makes the destructor wait for a ForEachLive that is running on another
    // thread.
    QMutexLocker lock(&LiveLock());
    LiveList().removeAll(this);
}

void TSuggestHistory::ForEachLive(const std::function<void(TSuggestHistory*)>& f)
{
    QMutexLocker lock(&LiveLock());
    // Walks a copy so that the callback may create or destroy boxes; the check against the real
    // list skips those that have gone since.
    const QList<TSuggestHistory*> boxes = LiveList();
    for (TSuggestHistory* box : boxes)
        if (LiveList().contains(box))
            f(box);
}

void TSuggestHistory::ReloadOtherSuggestBoxes(TSuggestHistory* box)
{
    ForEachLive([box](TSuggestHistory* other) {
        if (other != box)
            other->LoadHistory();
    });
}

void TSuggestHistory::ReadHistoryFile(const QString& fileName)
{
    QStringList lines;
    if (ReadHistoryLines(fileName, lines, NulBreaks))
        Entries.Assign(lines);
    else
        Entries.Clear();
}

void TSuggestHistory::LoadHistory()
{
    if (HistoryNumber < 0) {
        // No file: the entries are what the owner put in.
        loaded_ = true;
        countAtLoad_ = Entries.Count();
        return;
    }
    QString fileName;
    try {
        fileName = GetHistoryFileName(HistoryNumber);
    } catch (const std::exception&) {
        // no history file can be named: the box starts empty, and saving names the error
        ClearHistory();
        return;
    }
    // The old file is taken over only while a prefix is set and the new file does not exist yet.
    // This comes before the existence check below, so a fresh copy is loaded at once.
    if (!OldHistoryFile.isEmpty() && !SuggestHistoryPrefix().isEmpty() && !QFileInfo::exists(fileName) &&
        QFileInfo::exists(OldHistoryFile)) {
        try {
            CopyFileWithRetry(OldHistoryFile, fileName);
        } catch (const std::exception&) {
            // the old history file stays where it is and is copied at the next start
        }
    }
    if (!QFileInfo::exists(fileName)) {
        ClearHistory();
        return;
    }
    if (!loaded_ || Entries.Count() != countAtLoad_ || Entries.Count() == 0)
        ReadHistoryFile(fileName);
    loaded_ = true;
    countAtLoad_ = Entries.Count();
}

void TSuggestHistory::SaveHistory()
{
    if (HistoryNumber < 0)
        return;
    // An unchanged count skips the write, but an empty list is always written; ReplaceHistory
    // depends on that to empty the file.
    if (Entries.Count() == countAtLoad_ && Entries.Count() != 0)
        return;
    try {
        bool tooLarge = false;
        WriteHistoryLines(GetHistoryFileName(HistoryNumber), Entries.Texts(), &tooLarge);
        if (tooLarge) {
            // The file has been removed, so the entries go too, and the next LoadHistory starts
            // afresh.
            Entries.Clear();
            loaded_ = false;
        }
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
}

// Empties only the memory and leaves the file alone. With loaded_ off, the next LoadHistory reads
// the file again.
void TSuggestHistory::ClearHistory()
{
    clearing_ = true;
    Entries.Clear();
    ClearRows();
    clearing_ = false;
    countAtLoad_ = 0;
    loaded_ = false;
}

void TSuggestHistory::BeginHistoryUpdate()
{
    // Updates do not nest: a second call does nothing, and the first EndHistoryUpdate closes the
    // whole update.
    if (updating_)
        return;
    LoadHistory();
    updating_ = true;
}

void TSuggestHistory::EndHistoryUpdate()
{
    if (!updating_)
        return;
    // Saving comes first because the other boxes load from the file.
    SaveHistory();
    ReloadOtherSuggestBoxes(this);
    updating_ = false;
}

void TSuggestHistory::AppendToHistory(int n, bool inUpdate, TAppendCacheHelper& cache)
{
    if (n != HistoryNumber)
        return;
    // Inside an open update, loading and saving are left to BeginHistoryUpdate and
    // EndHistoryUpdate, so many lines cost one write.
    const bool batch = inUpdate && updating_;
    if (!batch)
        LoadHistory();
    for (const QString& line : cache.Lines()) {
        if (line.size() <= 2)
            continue;
        const QString t = line.trimmed();
        if (Entries.IndexOf(t) < 0)
            Entries.Add(t, 0);
    }
    if (!batch) {
        SaveHistory();
        ReloadOtherSuggestBoxes(this);
    }
}

// The two modes use the limit differently: with minLength 4 a whole line "ABCD" is kept, while a
// single word must have at least 5 characters. Quotes are removed before measuring.
void CollectLines(const QStringList& source, TAppendCacheHelper& cache, bool wholeLines, int minLength)
{
    for (const QString& line : source) {
        if (wholeLines) {
            QString t = line.trimmed();
            ReplaceAllInText(t, QStringLiteral("\""), QString());
            if (t.size() >= minLength)
                cache.Lines() << t;
            continue;
        }
        TStringsEx words;
        words.SetText(line);
        for (const QString& w : std::as_const(words)) {
            QString t = w.trimmed();
            ReplaceAllInText(t, QStringLiteral("\""), QString());
            ReplaceAllInText(t, QStringLiteral("<br>"), QString());
            if (t.size() > minLength)
                cache.Lines() << t;
        }
    }
}

void ReplaceHistory(TSuggestHistory& box, const QStringList& lines, bool clearFirst, int minLength, bool wholeLines)
{
    // Nothing is changed while the box shows its rows.
    if (box.RowsShown())
        return;
    if (clearFirst) {
        box.ClearHistory();
        box.SaveHistory();
    }
    if (lines.isEmpty())
        return;
    box.BeginHistoryUpdate();
    // Errors are caught here so that EndHistoryUpdate runs in any case and the box does not stay
    // in its update state.
    try {
        TAppendCacheHelper cache;
        CollectLines(lines, cache, wholeLines, minLength);
        box.AppendToHistory(box.HistoryNumber, true, cache);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
    box.EndHistoryUpdate();
}

void AddTextToHistory(TSuggestHistory& box, const QString& text)
{
    const QStringList lines = SplitHistoryText(text, false);
    if (lines.isEmpty())
        return;
    box.BeginHistoryUpdate();
    try {
        TAppendCacheHelper cache;
        CollectLines(lines, cache, true, 4);
        box.AppendToHistory(box.HistoryNumber, true, cache);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
    box.EndHistoryUpdate();
}

void AddSelectionToHistory(TSuggestHistory& box, const QString& selection)
{
    QString t = selection.trimmed();
    // The pairs go first, or a CR would be left before each "<br>". The breaks become markup so
    // that a selection of several paragraphs is stored as one entry.
    ReplaceAllInText(t, QStringLiteral("\r\n"), QStringLiteral("<br>"));
    t.replace(QChar(0x2029), QStringLiteral("<br>"));   // a Qt text edit's paragraph break
    t.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    if (!t.isEmpty())
        AddTextToHistory(box, t);
}

bool EditSuggestionsManually(TSuggestHistory& box, int minWordLength)
{
    if (!box.Editor)
        return false;
    // The editor should offer what the file holds, even if the box has not been used yet.
    if (!box.HistoryLoaded())
        box.LoadHistory();
    QStringList lines = box.Entries.Texts();
    int mode = box.EditorMode;
    if (!box.Editor->EditSuggestions(box, lines, box.EditorFlag1, box.EditorFlag2, mode))
        return false;
    box.EditorMode = mode;
    TSuggestHistory::ForEachLive([&box, mode](TSuggestHistory* other) {
        // Only boxes of exactly the same class take over the mode; a derived class does not count.
        if (other != &box && typeid(*other) == typeid(box))
            other->EditorMode = mode;
    });
    const int minLength = minWordLength < 1 ? 3 : minWordLength;
    // Clearing first lets removed or changed lines take effect even when the count stays the same.
    // A minWordLength of 0 becomes 3 and is passed as 4, so lines of 4 or more characters stay.
    ReplaceHistory(box, lines, true, minLength + 1, true);
    return true;
}
