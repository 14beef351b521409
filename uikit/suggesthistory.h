// The suggestion history files shared by the suggestion boxes, and their entry store.
#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// The suggestion history files "SuggestFind/SFH<n>.TXT" (with a prefix
// "<prefix>.SFH<n>.TXT") shared by the suggestion boxes, and the entry
// store with loading, saving, batches of appends and reloading the other
// live stores after a save.

// The folder holding "SuggestFind" (empty: the program folder) and the file-name prefix.
void SetSuggestHistoryFolder(const QString& folder);
void SetSuggestHistoryPrefix(const QString& prefix);
QString SuggestHistoryPrefix();
// The file of history n; its folder is made every time.
QString GetHistoryFileName(int n);

// A file above this size is deleted after saving.
constexpr qint64 kMaxHistoryFileSize = 12582912;

// Lines split at CR LF, CR and LF (and NUL with nulBreaks); empty lines are
// kept, a final break adds none.
QStringList SplitHistoryText(const QString& text, bool nulBreaks);
// False when the file is missing or cannot be read.
bool ReadHistoryLines(const QString& fileName, QStringList& lines, bool nulBreaks);
// Writes each line with CR LF (whole file, replaced). False when it failed or
// the file grew above kMaxHistoryFileSize and was deleted (tooLarge set then).
bool WriteHistoryLines(const QString& fileName, const QStringList& lines, bool* tooLarge = nullptr);

// Entries in stored order with a case-insensitive index.
class TSuggestEntries {
public:
    int Count() const { return int(texts_.size()); }
    const QString& Text(int i) const { return texts_.at(i); }
    int Tag(int i) const { return tags_.at(i); }
    const QStringList& Texts() const { return texts_; }
    // Position of an entry equal to the text ignoring case, -1 when none.
    int IndexOf(const QString& text) const;
    void Add(const QString& text, int tag = 0);
    void Assign(const QStringList& texts);
    void Clear();

private:
    static QString Key(const QString& text) { return text.toCaseFolded(); }
    QStringList texts_;
    QList<int> tags_;
    QHash<QString, int> index_;   // first position of a folded text
};

// Lines to append, handed to AppendToHistory.
class TAppendCacheHelper {
public:
    QStringList& Lines() { return lines_; }

private:
    QStringList lines_;
};

// A string list whose text splits at CR, LF, the end and the blank: after
// each piece one CR, then one LF, then one blank are skipped.
class TStringsEx : public QStringList {
public:
    void SetText(const QString& text);
};

class TSuggestHistory;

// Optional editor of the entries; answers true when the user changed the lines.
class TSuggestionEditor {
public:
    virtual ~TSuggestionEditor() = default;
    virtual bool EditSuggestions(TSuggestHistory& box, QStringList& lines, int flag1, int flag2, int& mode) = 0;
};

// The history state of one suggestion box. Every store registers itself as live.
class TSuggestHistory {
public:
    TSuggestHistory();
    virtual ~TSuggestHistory();
    TSuggestHistory(const TSuggestHistory&) = delete;
    TSuggestHistory& operator=(const TSuggestHistory&) = delete;

    TSuggestEntries Entries;
    int HistoryNumber = -1;
    QString OldHistoryFile;
    bool HistoryLoaded() const { return loaded_; }
    int CountAtLoad() const { return countAtLoad_; }
    bool Updating() const { return updating_; }
    bool Clearing() const { return clearing_; }

    virtual void LoadHistory();
    virtual void SaveHistory();
    virtual void ClearHistory();
    // NUL breaks lines too (the combo box's files).
    bool NulBreaks = false;

    void ReadHistoryFile(const QString& fileName);
    void BeginHistoryUpdate();
    void EndHistoryUpdate();
    void AppendToHistory(int n, bool inUpdate, TAppendCacheHelper& cache);

    // Every other live store runs LoadHistory.
    static void ReloadOtherSuggestBoxes(TSuggestHistory* box);
    // Runs f on every live store under the live-list lock.
    static void ForEachLive(const std::function<void(TSuggestHistory*)>& f);

    // Suggestion editor options.
    std::unique_ptr<TSuggestionEditor> Editor;
    int EditorMode = 1;
    int EditorFlag1 = 0;
    int EditorFlag2 = 0;

protected:
    // The drop-down's rows go with the entries; a box empties them here.
    virtual void ClearRows() {}
    // A box whose list is open does not take a replaced history.
    virtual bool RowsShown() const { return false; }
    friend void ReplaceHistory(TSuggestHistory& box, const QStringList& lines, bool clearFirst, int minLength,
                               bool wholeLines);

private:
    bool loaded_ = false;
    int countAtLoad_ = 0;
    bool updating_ = false;
    bool clearing_ = false;
};

void CollectLines(const QStringList& source, TAppendCacheHelper& cache, bool wholeLines, int minLength);
void ReplaceHistory(TSuggestHistory& box, const QStringList& lines, bool clearFirst, int minLength, bool wholeLines);
void AddTextToHistory(TSuggestHistory& box, const QString& text);
// "Vorschläge manuell bearbeiten": hands every entry to the box's editor and,
// when it changed them, takes its lines as the new history. False without an editor.
bool EditSuggestionsManually(TSuggestHistory& box, int minWordLength);
// "Markierung als Vorschlag übernehmen": the trimmed selection with line breaks as "<br>".
void AddSelectionToHistory(TSuggestHistory& box, const QString& selection);
