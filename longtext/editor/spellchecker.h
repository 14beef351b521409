// The editors' spell checker: main and custom dictionaries, options, the interactive check.
#pragma once
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

#include "longtext/actions/rvacomponents.h"

class Hunspell;
class QDialog;
class QTextEdit;
class QWidget;
class TSpellChecker;

// The options of the spell checker, numbered as stored.
enum TSpellOption {
    soLiveSpelling,
    soLiveCorrect,
    soUpcase,
    soNumbers,
    soHTML,
    soInternet,
    soQuoted,
    soAbbreviations,
    soRepeated,
    soDUalCaps,
    soUser1,
    soUser2,
    soUser3,
    soUser4,
};
constexpr int kSpellOptionCount = 14;
using TSpellOptions = unsigned;
constexpr TSpellOptions SpellOptionBit(TSpellOption o) { return 1u << o; }
TSpellOptions DefaultSpellOptions();

// A word in a text: its start and length.
struct TSpellWord {
    int Start = 0;
    int Length = 0;
    bool operator==(const TSpellWord&) const = default;
};

// A dictionary file of ours: a line per entry, a word (added), "!" + word
// (excluded), word "=" replacement (auto-correct pair), "#" comment.
struct TCustomDictionary {
    QString FileName;
    QSet<QString> Added;
    QSet<QString> Excluded;
    QHash<QString, QString> AutoCorrect;
    QStringList Order;   // entries in file order, as written back

    void Load();
    bool Save() const;
    void AddEntry(const QString& line);
};

// A main dictionary found on the system or in a configured folder.
struct TMainDictionary {
    QString Name;    // the locale, "de_DE"
    QString Title;   // "Deutsch (Deutschland)", or "???" without its ".aff"
    QString AffPath;
    QString DicPath;
};

// What the spelling dialog is to the check: it shows a prompted word and
// answers through the run's operations.
class TSpellCheckRun;
class TSpellPrompt {
public:
    virtual ~TSpellPrompt() = default;
    virtual void PromptWord(TSpellCheckRun* run, const QString& word, bool repeated) = 0;
};

// One interactive check of a text edit: finds the next word the checker does
// not accept (or a repetition), prompts it and carries out the answer.
class TSpellCheckRun : public QObject {
    Q_OBJECT
public:
    TSpellCheckRun(TSpellChecker* checker, QTextEdit* edit);
    ~TSpellCheckRun() override;

    TSpellChecker* Checker() const { return checker_; }
    QTextEdit* Edit() const { return edit_; }
    QString Word() const { return word_; }
    bool Repeated() const { return repeated_; }
    bool CanUndo() const { return !undo_.isEmpty(); }
    bool HasCustomDictionary() const;
    bool Cancelled() const { return cancelled_; }
    int Prompts() const { return prompts_; }

    // The answers of the spelling dialog.
    void IgnoreOnce();
    void IgnoreAll();
    void Change(const QString& replacement);
    void ChangeAll(const QString& replacement);
    void Add();
    void AutoCorrect(const QString& replacement);
    void Undo();
    void Cancel();
    // The options dialog; the current word is looked at again afterwards.
    void ShowOptions(QWidget* owner);

    // Runs the check with the prompt until the text ends or it is cancelled.
    void Run(TSpellPrompt* prompt, QDialog* dialog);

Q_SIGNALS:
    void Prompted();

private:
    struct TUndo {
        int Start = 0;
        QString Before, After;
        QString Listed;   // the word put on a list (ignore all, add, auto-correct)
        int Kind = 0;
    };
    bool findNext();
    // The prompted word still stands where it was found.
    bool stillThere() const;
    void replace(int start, int length, const QString& text);
    void answered(int nextPosition);
    void placeDialog();
    TSpellChecker* checker_;
    QTextEdit* edit_;
    QDialog* dialog_ = nullptr;
    TSpellPrompt* prompt_ = nullptr;
    QHash<QString, QString> changeAll_;
    QList<TUndo> undo_;
    QString word_;
    int start_ = 0, removeFrom_ = 0;
    int position_ = 0;
    bool repeated_ = false;
    bool waiting_ = false;
    bool cancelled_ = false;
    int prompts_ = 0;
};

// The spell checker of the editors: hunspell for the main dictionaries, our
// files for the user's words. Main thread only.
class TSpellChecker : public TRVAddictSpell3 {
    Q_OBJECT
public:
    explicit TSpellChecker(QObject* parent = nullptr);
    ~TSpellChecker() override;

    // Set by UpdateSpellChecker.
    QString ConfigID;
    QString SuggestionsLearningDict;
    QString ConfigDefaultActiveCustom;
    QString ConfigFilename;
    QString DicFolder;
    QString InternalDictFile;
    QString MappingDictionaryName;
    bool SuggestionsAutoReplace = false;
    QString QuoteChars = QStringLiteral(">");
    // Kept without effect here (hunspell does its own suggestions).
    bool PhoneticSuggestions = true;
    int PhoneticMaxDistance = 4, PhoneticDivisor = 2, PhoneticDepth = 2;
    QString InterfaceFontName = QStringLiteral("Tahoma");
    int InterfaceFontSize = 8;
    int CodePage = 0;

    // Configuration ("Spell.cfg").
    TSpellOptions Options = DefaultSpellOptions();
    QStringList MainDictionaries{QStringLiteral("de_DE")};
    QStringList CustomDictionaries;   // the active ".adu" files (bare names in the folder of the configuration)
    QString ActiveCustom;             // the one words are added to, or empty
    QStringList WordLists;            // word lists (paths), one word a line, read only
    QStringList ActiveWordLists;
    QStringList DictionaryFolders;
    bool HasOption(TSpellOption o) const { return Options & SpellOptionBit(o); }
    void SetOption(TSpellOption o, bool on);
    // Reads "Spell.cfg" (defaults without a stored section); false when unreadable.
    bool LoadConfiguration();
    bool SaveConfiguration() const;
    void ResetDefaults();

    // The main dictionaries of the system's hunspell folder and the configured folders.
    std::vector<TMainDictionary> AvailableMainDictionaries() const;
    // Reloads the main and user dictionaries (also after the configuration changed).
    void Reload();
    // Frees the loaded dictionaries (they load again at the next use).
    void Release();

    // The words of a paragraph to check, the option skips applied.
    QVector<TSpellWord> SpellWords(const QString& text) const;
    // The words of a paragraph the checker does not accept.
    QVector<TSpellWord> Misspellings(const QString& text);
    bool WordAccepted(const QString& word);
    QStringList Suggestions(const QString& word);
    // The replacement of an auto-correct pair, or empty.
    QString AutoCorrection(const QString& word);
    // Auto-correct while typing: a pair for the word, else for it with a small
    // first letter (the result capitalised), else "ZWei" -> "Zwei" with soDUalCaps.
    QString AutoReplacement(const QString& word);

    void IgnoreAll(const QString& word);
    // False without an active custom dictionary or when it cannot be written.
    bool AddToCustom(const QString& word);
    bool ExcludeWord(const QString& word);
    bool AddAutoCorrect(const QString& wrong, const QString& right);
    // A chosen suggestion counts in the learning dictionary.
    void LearnChoice(const QString& wrong, const QString& right);
    // Takes a word off the ignore list or the active custom dictionary again (undo).
    void Unignore(const QString& word);
    bool RemoveFromCustom(const QString& word);
    bool RemoveAutoCorrect(const QString& wrong);
    // The custom dictionary files of the folder (bare names, sorted).
    QStringList CustomDictionaryFiles() const;
    bool CreateCustom(const QString& name);
    bool RenameCustom(const QString& from, const QString& to);
    bool DeleteCustom(const QString& name);
    void SetCustomActive(const QString& name, bool active);
    void SetActiveCustom(const QString& name);
    void SetWordListActive(const QString& path, bool active);
    void SetMainDictionary(const QString& name, bool on);
    // The internal list or a custom dictionary as read now (for the editor dialog).
    TCustomDictionary Dictionary(const QString& name) const;
    bool SaveDictionary(const TCustomDictionary& d);
    bool IsInternal(const QString& name) const { return name.isEmpty() || name == InternalDictFile; }
    // Main dictionary order: the one that accepted most words first.
    void ReRank();
    // Checks the edit interactively (mode 3: the whole text, from its start);
    // false when no spelling dialog could be made.
    bool CheckEditor(QWidget* editor, int mode);
    QString CustomPath(const QString& name) const;
    // A bare ".adu" name of a user's text ("x/abc", "abc.txt" -> "abc.adu"); empty when none is left.
    static QString CustomFileName(const QString& text);

    // The host's dialogs (the controller's events); unset: none.
    // Creates the spelling dialog for the window `owner` serves (create) or frees `dialog`.
    std::function<QDialog*(bool create, QDialog* dialog, QWidget* owner)> OnCreateSpellDialog;
    std::function<void(QWidget* owner)> OnShowConfigDialog;
    std::function<void(QWidget* owner)> OnShowCustomDictionariesDialog;
    std::function<void(QWidget* owner, const QString& customDictionary)> OnShowEditCustomDictionaryDialog;
    std::function<void()> OnShowEndMessage;

Q_SIGNALS:
    // A list or the options changed: live editors check again.
    void ListsChanged();

private:
    void ensureLoaded();
    void listsChanged();
    bool writeToActive(const std::function<void(TCustomDictionary&)>& change);
    bool mainAccepts(const QString& word);
    void loadLearning();
    bool saveLearning() const;

    TCustomDictionary* active();
    std::vector<std::unique_ptr<Hunspell>> hunspells_;
    std::vector<int> hits_;                   // words each main dictionary accepted
    std::vector<TCustomDictionary> custom_;   // the internal list first, then the active ones and word lists
    QSet<QString> ignored_;
    QHash<QString, QHash<QString, int>> learned_;
    QHash<QString, bool> cache_;
    bool loaded_ = false;
};

// The program's folder for spelling files: the user's data folder + "Tramvik/".
QString SpellAppDir();
// Binds the checker to the program's files and the dictionary folder.
void UpdateSpellChecker(TSpellChecker& spell);
