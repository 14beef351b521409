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

class Hunspell;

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
QString SpellOptionName(int option);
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

// The spell checker of the editors: hunspell for the main dictionaries, our
// files for the user's words. Main thread only.
class TSpellChecker : public QObject {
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
    QStringList CustomDictionaries;   // bare names of ".adu" files in the folder of the configuration
    QString ActiveCustom;             // one of them, or empty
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

    void IgnoreAll(const QString& word);
    // False without an active custom dictionary or when it cannot be written.
    bool AddToCustom(const QString& word);
    bool ExcludeWord(const QString& word);
    bool AddAutoCorrect(const QString& wrong, const QString& right);
    // A chosen suggestion counts in the learning dictionary.
    void LearnChoice(const QString& wrong, const QString& right);
    QString CustomPath(const QString& name) const;
    // A bare ".adu" name of a user's text ("x/abc", "abc.txt" -> "abc.adu"); empty when none is left.
    static QString CustomFileName(const QString& text);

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

    std::vector<std::unique_ptr<Hunspell>> hunspells_;
    std::vector<TCustomDictionary> custom_;   // the internal list first, then the active custom dictionary
    QSet<QString> ignored_;
    QHash<QString, QHash<QString, int>> learned_;
    QHash<QString, bool> cache_;
    bool loaded_ = false;
};

// The program's folder for spelling files: the user's data folder + "Tramvik/".
QString SpellAppDir();
// Binds the checker to the program's files and the dictionary folder.
void UpdateSpellChecker(TSpellChecker& spell);
