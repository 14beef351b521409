// The editors' spell checker: main and custom dictionaries, options, the interactive check.
#include "longtext/editor/spellchecker.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QRegularExpression>
#include <algorithm>
#include <hunspell/hunspell.hxx>

#include "foundation/apperrors.h"
#include "foundation/busycursor.h"
#include "foundation/docnames.h"
#include "foundation/fastinifile.h"
#include "foundation/fileutils.h"
#include "platform/textcodec.h"
#include "editcontrols/textbox.h"

namespace {

// Limits on what is read and checked. A word of more than 100 characters is left out by
// SpellWords, and one beyond 101 is passed by WordAccepted without a lookup.
constexpr int kMaxWordLength = 100;
// ReadLines stops after this many usable lines; blank, over-long and skipped lines do not count
// towards it.
constexpr int kMaxEntries = 200000;
// Both sides keep to this limit: ReadLines drops longer lines, and AddToCustom refuses longer
// words because their line would be gone at the next load.
constexpr int kMaxLineLength = 1000;
const char* const kSystemDictionaryFolder = "/usr/share/hunspell/";

// Entry i names bit i of Options, and loading and saving both depend on that, so the order has to
// follow the enum. The names are compared exactly, case included, so a changed spelling here would
// make existing configuration files lose that option.
const char* const kOptionNames[kSpellOptionCount] = {
    "soLiveSpelling", "soLiveCorrect", "soUpcase",  "soNumbers",  "soHTML", "soInternet", "soQuoted",
    "soAbbreviations", "soRepeated",   "soDUalCaps", "soUser1",   "soUser2", "soUser3",   "soUser4",
};

bool IsWordChar(QChar c) { return c.isLetterOrNumber(); }
// A join counts as part of a word only between two word characters; SpellWords checks the
// neighbours, so "don't" is one word while a closing quote after a word stays outside it.
bool IsInnerJoin(QChar c) { return c == u'\'' || c == u'-' || c == QChar(0x2019); }

QString Capitalised(const QString& word)
{
    return word.isEmpty() ? word : word.left(1).toUpper() + word.mid(1);
}

// True when there is at least one letter and no lower-case one: "NASA" and "A4" pass, "123" fails
// for want of a letter, "DVDs" fails on its "s".
bool AllCaps(const QString& word)
{
    bool letter = false;
    for (QChar c : word) {
        if (c.isLower())
            return false;
        letter = letter || c.isLetter();
    }
    return letter;
}

// The stretches of a paragraph left out by the options (HTML tags, addresses).
QVector<TSpellWord> SkippedStretches(const QString& text, TSpellOptions options)
{
    QVector<TSpellWord> skipped;
    if (options & SpellOptionBit(soHTML)) {
        // Each tag runs from "<" to the next ">" and the search resumes after it. In "a <b>c" the
        // tag starts at 2 and ends at 4, which gives the stretch {2, 3}. A "<" that is never
        // closed ends the search, so the text after it is still checked.
        for (qsizetype i = text.indexOf(u'<'); i >= 0; i = text.indexOf(u'<', i + 1)) {
            const qsizetype end = text.indexOf(u'>', i + 1);
            if (end < 0)
                break;
            skipped.push_back({int(i), int(end - i + 1)});
            i = end;
        }
    }
    if (options & SpellOptionBit(soInternet)) {
        // Addresses are judged by whole runs between white space, so punctuation that touches an
        // address is skipped along with it.
        qsizetype i = 0;
        while (i < text.size()) {
            while (i < text.size() && text.at(i).isSpace())
                ++i;
            qsizetype end = i;
            while (end < text.size() && !text.at(end).isSpace())
                ++end;
            const QStringView run = QStringView(text).mid(i, end - i);
            // An "@" counts as mail only with something before it and a point somewhere after it;
            // a run that begins with "@" is therefore still checked.
            const qsizetype at = run.indexOf(u'@');
            if (run.contains(u"://") || run.startsWith(u"www.", Qt::CaseInsensitive)
                || (at > 0 && run.indexOf(u'.', at) > at))
                skipped.push_back({int(i), int(end - i)});
            i = end;
        }
    }
    return skipped;
}

bool InStretch(const QVector<TSpellWord>& stretches, int pos)
{
    return std::any_of(stretches.begin(), stretches.end(),
                       [pos](const TSpellWord& s) { return pos >= s.Start && pos < s.Start + s.Length; });
}

// Hands each usable line to the callback, without its line end. When ReadTextFile reports failure
// nothing is handed over, so the caller simply ends up with an empty list.
void ReadLines(const QString& fileName, const std::function<void(const QString&)>& take)
{
    QString text;
    if (!ReadTextFile(fileName, text))
        return;
    int entries = 0;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        // A line holding a null character is dropped as well, which keeps most of a binary file
        // opened by mistake out of the lists.
        if (line.isEmpty() || line.size() > kMaxLineLength || line.contains(QChar(0)))
            continue;
        if (++entries > kMaxEntries)
            break;
        take(line.toString());
    }
}

// Failures do not leave this function as exceptions: the user sees the message here and the caller
// gets false, so callers need not report the error again.
bool WriteLines(const QString& fileName, const QStringList& lines)
{
    try {
        QByteArray data;
        for (const QString& line : lines)
            data += line.toUtf8() + '\n';
        EnsureFileFolder(fileName);
        WriteFileReplacing(fileName, data);
        return true;
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
        return false;
    }
}

// The section of the configuration file is named after ConfigID, so ConfigID has to be set before
// the configuration is loaded or saved.
QString Section(const TSpellChecker& s) { return s.ConfigID.isEmpty() ? QStringLiteral("Torvel") : s.ConfigID; }

// Reads key.1, key.2 and so on up to the first empty or absent value. A gap ends the list: with
// Main.1 and Main.3 present, only Main.1 is returned.
QStringList ReadNumbered(TFastIniFile& ini, const QString& section, const QString& key)
{
    QStringList list;
    for (int n = 1;; ++n) {
        const QString value = ini.ReadString(section, key + u'.' + QString::number(n), QString());
        if (value.isEmpty())
            return list;
        list << value;
    }
}

} // namespace

// Everything is on except soRepeated and soDUalCaps, which the user has to switch on.
TSpellOptions DefaultSpellOptions()
{
    TSpellOptions o = 0;
    for (TSpellOption x : {soLiveSpelling, soLiveCorrect, soUpcase, soNumbers, soHTML, soInternet, soQuoted,
                           soAbbreviations, soUser1, soUser2, soUser3, soUser4})
        o |= SpellOptionBit(x);
    return o;
}

// Sorts one line into its set by its form: "#" is a comment, "!word" an excluded word,
// "wrong=right" an automatic correction, and anything else an added word. Order keeps each line as
// written, comments included, because Save writes Order and not the sets. A change to a set
// therefore has to be made in Order too.
void TCustomDictionary::AddEntry(const QString& line)
{
    if (line.startsWith(u'#')) {
        Order << line;
        return;
    }
    if (line.startsWith(u'!')) {
        if (line.size() > 1)
            Excluded.insert(line.mid(1));
    } else if (const qsizetype eq = line.indexOf(u'='); eq > 0) {
        AutoCorrect.insert(line.left(eq), line.mid(eq + 1));
    } else {
        Added.insert(line);
    }
    Order << line;
}

// The sets are emptied first, so loading twice does not mix old entries with the file's present
// content.
void TCustomDictionary::Load()
{
    Added.clear();
    Excluded.clear();
    AutoCorrect.clear();
    Order.clear();
    ReadLines(FileName, [this](const QString& line) { AddEntry(line); });
}

bool TCustomDictionary::Save() const
{
    return WriteLines(FileName, Order);
}

// No dictionary is opened here; ensureLoaded does that at the first lookup, so the paths and lists
// can still be set after construction.
TSpellChecker::TSpellChecker(QObject* parent) : TRVAddictSpell3(parent) {}

TSpellChecker::~TSpellChecker() = default;

void TSpellChecker::SetOption(TSpellOption o, bool on)
{
    const TSpellOptions before = Options;
    Options = on ? Options | SpellOptionBit(o) : Options & ~SpellOptionBit(o);
    // Options decide which words are looked up and how, so cached verdicts are dropped, but only
    // when a bit really changed.
    if (Options != before)
        listsChanged();
}

// DictionaryFolders, the file paths and the ignored words are left alone.
// ConfigDefaultActiveCustom has to be set beforehand, since it becomes both the only listed and
// the active custom dictionary.
void TSpellChecker::ResetDefaults()
{
    Options = DefaultSpellOptions();
    MainDictionaries = {QStringLiteral("de_DE")};
    CustomDictionaries = {ConfigDefaultActiveCustom};
    ActiveCustom = ConfigDefaultActiveCustom;
    WordLists.clear();
    ActiveWordLists.clear();
    Release();
    listsChanged();
}

// Starts from the defaults and lays the file's values over them. An absent file or section is no
// error: the defaults stand and the result is true.
bool TSpellChecker::LoadConfiguration()
{
    ResetDefaults();
    if (ConfigFilename.isEmpty() || !QFileInfo::exists(ConfigFilename))
        return true;
    try {
        TFastIniFile ini(ConfigFilename);
        ini.StripComments = false;
        const QString section = Section(*this);
        if (!ini.SectionExists(section))
            return true;
        const QString names = ini.ReadString(section, QStringLiteral("Options"), QString());
        if (!names.isNull() && ini.ValueExists(section, QStringLiteral("Options"))) {
            // A stored option list replaces the defaults instead of adding to them, so an option
            // missing from it is off. Names that are not in kOptionNames are ignored.
            Options = 0;
            for (const QString& name : names.split(u',', Qt::SkipEmptyParts))
                for (int i = 0; i < kSpellOptionCount; ++i)
                    if (name.trimmed() == QLatin1String(kOptionNames[i]))
                        Options |= 1u << i;
        }
        const QStringList mains = ReadNumbered(ini, section, QStringLiteral("Main"));
        // An empty main list keeps the default dictionary, whereas the lists below are taken as
        // they are, even when empty.
        if (!mains.isEmpty())
            MainDictionaries = mains;
        CustomDictionaries = ReadNumbered(ini, section, QStringLiteral("Custom"));
        ActiveCustom = ini.ReadString(section, QStringLiteral("ActiveCustom"), QString());
        WordLists = ReadNumbered(ini, section, QStringLiteral("WordList"));
        ActiveWordLists = ReadNumbered(ini, section, QStringLiteral("ActiveWordList"));
        DictionaryFolders = ReadNumbered(ini, section, QStringLiteral("Folder"));
        return true;
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
        return false;
    }
}

bool TSpellChecker::SaveConfiguration() const
{
    try {
        EnsureFileFolder(ConfigFilename);
        TFastIniFile ini(ConfigFilename);
        ini.StripComments = false;
        const QString section = Section(*this);
        // Without erasing the section, a list that has become shorter would leave its old tail
        // behind: after going from three custom dictionaries to two, Custom.3 would still be read
        // back.
        ini.EraseSection(section);
        QStringList names;
        for (int i = 0; i < kSpellOptionCount; ++i)
            if (Options & (1u << i))
                names << QLatin1String(kOptionNames[i]);
        ini.WriteString(section, QStringLiteral("Options"), names.join(u','));
        const auto numbered = [&](const QString& key, const QStringList& list) {
            // Numbering starts at 1 because ReadNumbered begins there.
            for (int n = 0; n < list.size(); ++n)
                ini.WriteString(section, key + u'.' + QString::number(n + 1), list.at(n));
        };
        numbered(QStringLiteral("Main"), MainDictionaries);
        numbered(QStringLiteral("Custom"), CustomDictionaries);
        ini.WriteString(section, QStringLiteral("ActiveCustom"), ActiveCustom);
        numbered(QStringLiteral("WordList"), WordLists);
        numbered(QStringLiteral("ActiveWordList"), ActiveWordLists);
        numbered(QStringLiteral("Folder"), DictionaryFolders);
        ini.UpdateFile();
        return true;
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
        return false;
    }
}

// Looks in the system folder first and then in DictionaryFolders. A name found twice is listed
// once, from the first folder that has it.
std::vector<TMainDictionary> TSpellChecker::AvailableMainDictionaries() const
{
    std::vector<TMainDictionary> found;
    QStringList folders{QString::fromLatin1(kSystemDictionaryFolder)};
    for (const QString& f : DictionaryFolders)
        folders << AddTrailingBackslash(f);
    QSet<QString> seen;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QFileInfo& dic : dir.entryInfoList({QStringLiteral("*.dic"), QStringLiteral("*.DIC")}, QDir::Files)) {
            const QString name = dic.completeBaseName();
            // IG_EX.DIC is the file UpdateSpellChecker sets as InternalDictFile. It lies in one of
            // the searched folders but holds custom entries, not a Hunspell word list.
            if (seen.contains(name) || dic.fileName().compare(QLatin1String("IG_EX.DIC"), Qt::CaseInsensitive) == 0)
                continue;
            seen.insert(name);
            TMainDictionary d;
            d.Name = name;
            d.DicPath = dic.filePath();
            d.AffPath = dir.filePath(name + QStringLiteral(".aff"));
            const QLocale locale(name);
            if (!QFileInfo::exists(d.AffPath))
                d.Title = QStringLiteral("???");
            else if (locale.language() == QLocale::C)
                d.Title = name;
            else
                d.Title = QStringLiteral("%1 (%2)").arg(locale.nativeLanguageName(), locale.nativeTerritoryName());
            found.push_back(d);
        }
    }
    return found;
}

// Puts the checker back to the unloaded state, and the next lookup loads everything again. The
// ignored words are not touched, so they outlive a change of dictionaries. Learned choices can be
// dropped because LearnChoice writes them out as they are made.
void TSpellChecker::Release()
{
    hunspells_.clear();
    hits_.clear();
    custom_.clear();
    learned_.clear();
    cache_.clear();
    loaded_ = false;
}

// Loads before it signals, so whoever reacts to ListsChanged already finds the new dictionaries in
// place.
void TSpellChecker::Reload()
{
    Release();
    ensureLoaded();
    listsChanged();
}

// Loads on demand, once until the next Release. custom_ gets the internal dictionary first, then
// the custom dictionaries, then the active word lists; active() relies on the internal one being
// at index 0.
void TSpellChecker::ensureLoaded()
{
    if (loaded_)
        return;
    loaded_ = true;
    for (const TMainDictionary& d : AvailableMainDictionaries()) {
        if (!MainDictionaries.contains(d.Name) || d.Title == QLatin1String("???"))
            continue;
        QFile dic(d.DicPath);
        if (!dic.open(QIODevice::ReadOnly) || dic.read(64).trimmed().isEmpty())
            continue;   // hunspell wants a count line first
        hunspells_.push_back(
            std::make_unique<Hunspell>(QFile::encodeName(d.AffPath).constData(), QFile::encodeName(d.DicPath).constData()));
        // hits_ runs parallel to hunspells_: the same index means the same dictionary, so the two
        // must grow and be reordered together.
        hits_.push_back(0);
    }
    TCustomDictionary internal;
    internal.FileName = InternalDictFile;
    internal.Load();
    custom_.push_back(std::move(internal));
    QStringList names = CustomDictionaries;
    // The active dictionary is loaded even when it is not in the list, since new words are written
    // to it.
    if (!ActiveCustom.isEmpty() && !names.contains(ActiveCustom))
        names << ActiveCustom;
    for (const QString& name : names) {
        TCustomDictionary d;
        d.FileName = CustomPath(name);
        if (d.FileName.isEmpty() || d.FileName == internal.FileName)
            continue;
        d.Load();
        custom_.push_back(std::move(d));
    }
    for (const QString& path : ActiveWordLists) {
        TCustomDictionary list;
        list.FileName = path;
        // In a word list each line is a plain word: "#", "!" and "=" have no special meaning here,
        // and Order stays empty.
        ReadLines(path, [&list](const QString& line) { list.Added.insert(line.trimmed()); });
        custom_.push_back(std::move(list));
    }
    loadLearning();
}

// Call this after each change to words, lists or options. The cache holds finished verdicts, and a
// stale one would keep marking or passing a word under the old rules.
void TSpellChecker::listsChanged()
{
    cache_.clear();
    Q_EMIT ListsChanged();
}

// Custom dictionaries live next to the configuration file, or in the application folder while no
// configuration file is set.
QString TSpellChecker::CustomPath(const QString& name) const
{
    const QString folder = ConfigFilename.isEmpty() ? SpellAppDir() : ExtractFilePath(ConfigFilename);
    return folder + CustomFileName(name);
}

// Turns a typed name or a path into a bare file name ending in ".adu"; "lists/my.words.txt"
// becomes "my.words.adu". Both kinds of slash are cut, so a name cannot point to another folder. A
// finished name comes out unchanged, because its ".adu" is removed and put back, so callers may
// pass either form. An empty result means the name is unusable.
QString TSpellChecker::CustomFileName(const QString& text)
{
    QString name = text;
    name.remove(QChar(0));
    name = name.mid(name.lastIndexOf(u'/') + 1);
    name = name.mid(name.lastIndexOf(u'\\') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A point in first place is not an extension; the loop below removes it instead.
    if (dot > 0)
        name.truncate(dot);
    name = MakeValidFileName(name, 0).trimmed();
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    return name.isEmpty() ? QString() : name + QStringLiteral(".adu");
}

QVector<TSpellWord> TSpellChecker::SpellWords(const QString& text) const
{
    QVector<TSpellWord> words;
    // A paragraph whose first visible character is a quote character is left out as a whole.
    if (Options & SpellOptionBit(soQuoted)) {
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty() && QuoteChars.contains(trimmed.at(0)))
            return words;
    }
    const QVector<TSpellWord> skipped = SkippedStretches(text, Options);
    const int n = int(text.size());
    int i = 0;
    while (i < n) {
        if (!IsWordChar(text.at(i))) {
            ++i;
            continue;
        }
        const int start = i;
        // i > start keeps a join from opening a word, and the look at i + 1 keeps it from closing
        // one. i always ends on the first character after the word, so the "continue" lines below
        // cannot stall the loop.
        while (i < n && (IsWordChar(text.at(i))
                         || (IsInnerJoin(text.at(i)) && i + 1 < n && IsWordChar(text.at(i + 1)) && i > start)))
            ++i;
        int length = i - start;
        const QString word = text.mid(start, length);
        // Only the start of the word is tested against the skipped stretches.
        if (length > kMaxWordLength || InStretch(skipped, start))
            continue;
        if ((Options & SpellOptionBit(soUpcase)) && AllCaps(word))
            continue;
        if ((Options & SpellOptionBit(soNumbers)) && std::any_of(word.begin(), word.end(), [](QChar c) { return c.isDigit(); }))
            continue;
        // The point is counted in so that the dictionary can see "etc." as written: the word has
        // length 4 instead of 3. i itself stays on the point, which the next round passes over as
        // a non-word character.
        if ((Options & SpellOptionBit(soAbbreviations)) && i < n && text.at(i) == u'.')
            ++length;
        words.push_back({start, length});
    }
    return words;
}

QVector<TSpellWord> TSpellChecker::Misspellings(const QString& text)
{
    QVector<TSpellWord> wrong;
    for (const TSpellWord& w : SpellWords(text))
        if (!WordAccepted(text.mid(w.Start, w.Length)))
            wrong.push_back(w);
    return wrong;
}

// Asks the dictionaries in order and stops at the first that knows the word, so a hit is credited
// to that one alone. Words answered from the cache do not get here and are not counted.
bool TSpellChecker::mainAccepts(const QString& word)
{
    const std::string utf8 = word.toStdString();
    for (size_t i = 0; i < hunspells_.size(); ++i)
        if (hunspells_[i]->spell(utf8)) {
            ++hits_[i];
            return true;
        }
    return false;
}

// Moves the dictionaries with the most hits to the front, so mainAccepts finds common words
// sooner. With hits of 2, 9 and 2 the second comes first and the other two keep their order, as
// the sort is stable. The verdicts do not depend on the order, so the cache can stay.
void TSpellChecker::ReRank()
{
    if (hunspells_.size() < 2)
        return;
    std::vector<size_t> order(hunspells_.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) { return hits_[a] > hits_[b]; });
    std::vector<std::unique_ptr<Hunspell>> ranked;
    std::vector<int> hits;
    for (size_t i : order) {
        ranked.push_back(std::move(hunspells_[i]));
        hits.push_back(hits_[i]);
    }
    hunspells_ = std::move(ranked);
    hits_ = std::move(hits);
}

// Decides in a fixed order: ignored words, then exclusions, then added words, then the main
// dictionaries. An exclusion in one custom dictionary therefore beats an addition in another, and
// also beats the main dictionaries.
bool TSpellChecker::WordAccepted(const QString& word)
{
    // The extra character leaves room for the point that SpellWords may have added to a word of
    // full length.
    if (word.isEmpty() || word.size() > kMaxWordLength + 1)
        return true;
    if (const auto hit = cache_.constFind(word); hit != cache_.constEnd())
        return hit.value();
    ensureLoaded();
    QString bare = word;
    // The custom lists and the ignored words are compared without the point, so "Abt" in a list
    // also covers "Abt." in the text.
    if (bare.endsWith(u'.') && bare.size() > 1)
        bare.chop(1);
    // cmInitialCapsOrUpcase: an entry counts as written, capitalised or in capitals.
    const auto listed = [&](const QSet<QString>& set, const QString& w) {
        if (set.contains(w))
            return true;
        // The direct lookup above fails for other spellings of case, so the set is walked: an
        // entry "torvel" accepts "Torvel" and "TORVEL", but an entry "Torvel" does not accept
        // "torvel".
        for (const QString& e : set)
            if (e.size() == w.size() && (Capitalised(e) == w || e.toUpper() == w))
                return true;
        return false;
    };
    bool accepted;
    if (ignored_.contains(word) || ignored_.contains(bare))
        accepted = true;
    else if (std::any_of(custom_.begin(), custom_.end(),
                         [&](const TCustomDictionary& d) { return listed(d.Excluded, bare); }))
        accepted = false;
    else if (std::any_of(custom_.begin(), custom_.end(),
                         [&](const TCustomDictionary& d) { return listed(d.Added, bare); }))
        accepted = true;
    else
        accepted = mainAccepts(word) || (word != bare && !(Options & SpellOptionBit(soAbbreviations)) && mainAccepts(bare));
    cache_.insert(word, accepted);
    return accepted;
}

// Corrections the user chose earlier for this word come first, the most frequent at the top,
// followed by Hunspell's proposals without repeats.
QStringList TSpellChecker::Suggestions(const QString& word)
{
    TBusyCursorScope busy;
    ensureLoaded();
    QStringList result;
    const QHash<QString, int> learned = learned_.value(word);
    QList<QString> keys = learned.keys();
    // The order of a hash's keys is not fixed, so equal counts are settled by the alphabet;
    // otherwise the proposals could change places between calls.
    std::stable_sort(keys.begin(), keys.end(), [&](const QString& a, const QString& b) {
        return learned.value(a) > learned.value(b) || (learned.value(a) == learned.value(b) && a < b);
    });
    result << keys;
    const std::string utf8 = word.toStdString();
    for (const auto& h : hunspells_)
        for (const std::string& s : h->suggest(utf8)) {
            const QString q = QString::fromStdString(s);
            if (!result.contains(q))
                result << q;
        }
    return result;
}

// The first dictionary in custom_ that has the word wins, so the internal one goes before the
// user's own. The match is exact; AutoReplacement deals with capitals.
QString TSpellChecker::AutoCorrection(const QString& word)
{
    ensureLoaded();
    for (const TCustomDictionary& d : custom_)
        if (const auto hit = d.AutoCorrect.constFind(word); hit != d.AutoCorrect.constEnd())
            return hit.value();
    return QString();
}

// Tries the word as written, then with a small first letter, then the repair of two leading
// capitals. An empty result means that nothing is to be replaced.
QString TSpellChecker::AutoReplacement(const QString& word)
{
    if (word.isEmpty() || word.size() > kMaxWordLength)
        return QString();
    QString r = AutoCorrection(word);
    if (!r.isEmpty())
        return r;
    // At the start of a sentence "Teh" still finds an entry "teh=the", and the result gets its
    // capital back: "The".
    if (word.at(0).isUpper()) {
        r = AutoCorrection(word.at(0).toLower() + word.mid(1));
        if (!r.isEmpty())
            return Capitalised(r);
    }
    // Exactly two capitals followed by small letters are repaired: "THe" becomes "The", while
    // "THE" fails on its third letter and "THeM" on its last. The length test also keeps begin() +
    // 3 within the word.
    if (HasOption(soDUalCaps) && word.size() >= 3 && word.at(0).isUpper() && word.at(1).isUpper()
        && word.at(2).isLower() && std::none_of(word.begin() + 3, word.end(), [](QChar c) { return c.isUpper(); }))
        return word.left(1) + word.at(1).toLower() + word.mid(2);
    return QString();
}

void TSpellChecker::Unignore(const QString& word)
{
    if (ignored_.remove(word))
        listsChanged();
}

// The word leaves both the set and Order; left in Order, it would be written out again and return
// at the next load.
bool TSpellChecker::RemoveFromCustom(const QString& word)
{
    return writeToActive([&](TCustomDictionary& d) {
        d.Added.remove(word);
        d.Order.removeAll(word);
    });
}

bool TSpellChecker::RemoveAutoCorrect(const QString& wrong)
{
    return writeToActive([&](TCustomDictionary& d) {
        // The line has to be rebuilt before the entry is removed, because the correction is needed
        // to find it in Order.
        const QString line = wrong + u'=' + d.AutoCorrect.value(wrong);
        d.AutoCorrect.remove(wrong);
        d.Order.removeAll(line);
    });
}

// Gathers the listed names, the active one and the files in the folder, so a listed dictionary
// whose file does not exist yet still shows up. Names are normalised before they are compared,
// which removes the duplicates.
QStringList TSpellChecker::CustomDictionaryFiles() const
{
    QStringList names = CustomDictionaries;
    if (!ActiveCustom.isEmpty())
        names << ActiveCustom;
    const QString folder = ConfigFilename.isEmpty() ? SpellAppDir() : ExtractFilePath(ConfigFilename);
    names << QDir(folder).entryList({QStringLiteral("*.adu")}, QDir::Files);
    QStringList bare;
    for (const QString& n : std::as_const(names)) {
        const QString f = CustomFileName(n);
        if (!f.isEmpty() && !bare.contains(f))
            bare << f;
    }
    std::sort(bare.begin(), bare.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return bare;
}

bool TSpellChecker::CreateCustom(const QString& name)
{
    const QString file = CustomFileName(name);
    if (file.isEmpty())
        return false;
    const QString path = CustomPath(file);
    // An existing file is adopted with its content; only a missing one is created, empty.
    if (!QFileInfo::exists(path) && !WriteLines(path, {}))
        return false;
    if (!CustomDictionaries.contains(file))
        CustomDictionaries << file;
    SaveConfiguration();
    Reload();
    return true;
}

bool TSpellChecker::RenameCustom(const QString& from, const QString& to)
{
    const QString source = CustomFileName(from), target = CustomFileName(to);
    if (source.isEmpty() || target.isEmpty())
        return false;
    if (source == target)
        return true;
    // Refuses a name that is already used by a file or merely listed, so a rename cannot merge two
    // dictionaries.
    if (QFileInfo::exists(CustomPath(target)) || CustomDictionaryFiles().contains(target))
        return false;
    // A dictionary without a file can still be renamed in the lists; a failed rename on disk stops
    // here, before the lists change.
    if (QFileInfo::exists(CustomPath(source)) && !QFile::rename(CustomPath(source), CustomPath(target)))
        return false;
    // The pattern is anchored and escaped so that only a whole entry matches. Without that,
    // renaming "a.adu" would also change the end of "data.adu".
    CustomDictionaries.replaceInStrings(QRegularExpression(u'^' + QRegularExpression::escape(source) + u'$'), target);
    if (ActiveCustom == source)
        ActiveCustom = target;
    SaveConfiguration();
    Reload();
    return true;
}

bool TSpellChecker::DeleteCustom(const QString& name)
{
    const QString file = CustomFileName(name);
    if (file.isEmpty())
        return false;
    // The lists are changed only once the file is gone or was never there.
    if (QFileInfo::exists(CustomPath(file)) && !QFile::remove(CustomPath(file)))
        return false;
    CustomDictionaries.removeAll(file);
    if (ActiveCustom == file)
        ActiveCustom.clear();
    SaveConfiguration();
    Reload();
    return true;
}

void TSpellChecker::SetCustomActive(const QString& name, bool on)
{
    const QString file = CustomFileName(name);
    // Nothing is saved or reloaded when the state is already the wanted one; this also prevents a
    // second entry for the same file.
    if (file.isEmpty() || CustomDictionaries.contains(file) == on)
        return;
    if (on)
        CustomDictionaries << file;
    else
        CustomDictionaries.removeAll(file);
    SaveConfiguration();
    Reload();
}

void TSpellChecker::SetActiveCustom(const QString& name)
{
    const QString file = name.isEmpty() ? QString() : CustomFileName(name);
    if (file == ActiveCustom)
        return;
    ActiveCustom = file;
    // The dictionary that receives new words is also listed as one in use. An empty name clears
    // the active one and leaves the list as it is.
    if (!file.isEmpty() && !CustomDictionaries.contains(file))
        CustomDictionaries << file;
    SaveConfiguration();
    Reload();
}

void TSpellChecker::SetWordListActive(const QString& path, bool on)
{
    if (path.isEmpty() || ActiveWordLists.contains(path) == on)
        return;
    // WordLists remembers each list ever used, and ActiveWordLists those in use, so a list that is
    // switched off can still be offered.
    if (!WordLists.contains(path))
        WordLists << path;
    if (on)
        ActiveWordLists << path;
    else
        ActiveWordLists.removeAll(path);
    SaveConfiguration();
    Reload();
}

void TSpellChecker::SetMainDictionary(const QString& name, bool on)
{
    if (name.isEmpty() || MainDictionaries.contains(name) == on)
        return;
    if (on)
        MainDictionaries << name;
    else
        MainDictionaries.removeAll(name);
    SaveConfiguration();
    Reload();
}

// Returns a separate copy read from disk. Changes to it take effect through SaveDictionary, which
// writes the file and reloads the checker.
TCustomDictionary TSpellChecker::Dictionary(const QString& name) const
{
    TCustomDictionary d;
    d.FileName = IsInternal(name) ? InternalDictFile : CustomPath(name);
    d.Load();
    return d;
}

bool TSpellChecker::SaveDictionary(const TCustomDictionary& d)
{
    const bool saved = d.Save();
    Reload();
    return saved;
}

// Returns false when no check could start, that is, for a widget that is no QTextEdit or without a
// usable prompt dialog. A check that the user cancels still returns true. OnCreateSpellDialog
// serves both ends: called with true it makes the dialog, with false it takes it back.
bool TSpellChecker::CheckEditor(QWidget* editor, int mode)
{
    (void)mode;   // every mode checks the whole text from its start here
    auto* edit = qobject_cast<QTextEdit*>(editor);
    if (!edit || !OnCreateSpellDialog)
        return false;
    QDialog* dialog = OnCreateSpellDialog(true, nullptr, edit->window());
    auto* prompt = dynamic_cast<TSpellPrompt*>(dialog);
    if (!prompt) {
        OnCreateSpellDialog(false, dialog, nullptr);
        return false;
    }
    // The dialog may be deleted while the check runs its event loop; the guard then turns null and
    // the dialog is not handed back a second time.
    QPointer<QDialog> guard(dialog);
    bool cancelled = false;
    {
        TSpellCheckRun run(this, edit);
        try {
            run.Run(prompt, dialog);
        } catch (...) {
            if (guard)
                OnCreateSpellDialog(false, guard, nullptr);
            throw;
        }
        cancelled = run.Cancelled();
    }
    if (guard)
        OnCreateSpellDialog(false, guard, nullptr);
    if (!cancelled && OnShowEndMessage)
        OnShowEndMessage();
    return true;
}

// ---- interactive check ----

namespace {
// Tells Undo what to take back besides the text: the list or table that the answer changed.
enum TUndoKind { ukIgnore, ukChange, ukIgnoreAll, ukAdd, ukAutoCorrect };
}

// One pass through the text. findNext stops at a word and sets word_, start_, removeFrom_ and
// repeated_; Run shows it and waits; the dialog then calls one of the answer methods, which goes
// through answered() to set position_ and let Run go on.
TSpellCheckRun::TSpellCheckRun(TSpellChecker* checker, QTextEdit* edit) : checker_(checker), edit_(edit) {}

TSpellCheckRun::~TSpellCheckRun() = default;

bool TSpellCheckRun::HasCustomDictionary() const
{
    return !checker_->ActiveCustom.isEmpty();
}

// Searches from position_ onwards and returns false at the end of the text. Each call splits the
// paragraph anew, so edits made between two prompts are taken into account.
bool TSpellCheckRun::findNext()
{
    QTextDocument* doc = edit_->document();
again:
    for (QTextBlock b = doc->findBlock(position_); b.isValid(); b = b.next()) {
        const QString text = b.text();
        const QVector<TSpellWord> words = checker_->SpellWords(text);
        for (int k = 0; k < words.size(); ++k) {
            const TSpellWord& w = words.at(k);
            const int at = b.position() + w.Start;
            // The earlier words of the paragraph are still walked past, since the first word to be
            // checked needs its predecessor for the test for repeats.
            if (at < position_)
                continue;
            const QString word = text.mid(w.Start, w.Length);
            if (checker_->HasOption(soRepeated) && k > 0) {
                const TSpellWord& p = words.at(k - 1);
                const QStringView between = QStringView(text).mid(p.Start + p.Length, w.Start - p.Start - p.Length);
                if (between.trimmed().isEmpty() && text.mid(p.Start, p.Length).compare(word, Qt::CaseInsensitive) == 0) {
                    word_ = word;
                    start_ = at;
                    // Removal starts right after the first copy, so the gap goes too. In "the the
                    // cat" removeFrom_ is 3 and start_ is 4; removing 3 to 7 leaves "the cat".
                    removeFrom_ = b.position() + p.Start + p.Length;
                    repeated_ = true;
                    return true;
                }
            }
            if (const auto hit = changeAll_.constFind(word); hit != changeAll_.constEnd()) {
                replace(at, w.Length, hit.value());
                // Continues behind the inserted text. Starting at the word again could loop for
                // ever when the replacement is itself a key of changeAll_.
                position_ = at + int(hit.value().size());
                goto again;   // the paragraph changed
            }
            if (!checker_->WordAccepted(word)) {
                // An abbreviation's point is not part of a wrong word.
                word_ = word.size() > 1 && word.endsWith(u'.') ? word.chopped(1) : word;
                // Equal values mean there is nothing to remove before the word; Run and
                // ShowOptions compare the two to find where the selection or the new search
                // begins.
                start_ = removeFrom_ = at;
                repeated_ = false;
                return true;
            }
        }
    }
    return false;
}

void TSpellCheckRun::replace(int start, int length, const QString& text)
{
    QTextCursor c(edit_->document());
    c.setPosition(start);
    c.setPosition(start + length, QTextCursor::KeepAnchor);
    // The edit block makes removal and insertion one step in the editor's own undo.
    c.beginEditBlock();
    c.insertText(text);
    c.endEditBlock();
}

// Moves the dialog only when it covers the word: 8 pixels below it, or above it when the dialog
// would reach past the lower edge of the screen.
void TSpellCheckRun::placeDialog()
{
    if (!dialog_)
        return;
    QTextCursor c(edit_->document());
    c.setPosition(start_);
    const QRect first = edit_->cursorRect(c);
    c.setPosition(start_ + int(word_.size()));
    const QRect last = edit_->cursorRect(c);
    const QRect local = first.united(last).adjusted(-2, -2, 2, 2);
    const QRect word(edit_->viewport()->mapToGlobal(local.topLeft()), local.size());
    QRect frame = dialog_->frameGeometry();
    if (!frame.intersects(word))
        return;
    const QScreen* screen = edit_->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    QPoint to(frame.left(), word.bottom() + 8);
    if (area.isValid() && to.y() + frame.height() > area.bottom())
        to.setY(word.top() - 8 - frame.height());
    // "to" is meant for the outer frame, so the dialog is shifted by the difference instead of
    // being set to that point directly.
    dialog_->move(dialog_->pos() + (to - frame.topLeft()));
}

void TSpellCheckRun::Run(TSpellPrompt* prompt, QDialog* dialog)
{
    prompt_ = prompt;
    dialog_ = dialog;
    QPointer<QTextEdit> edit(edit_);
    // This copy of the cursor is kept up to date by the document as text is changed, so at the end
    // the caret returns to the same place in the text, not to an old offset.
    QTextCursor caret = edit_->textCursor();
    caret.clearSelection();
    position_ = 0;
    QPointer<QDialog> guard(dialog);
    // The window the check serves: once it closes, the check ends with it.
    const QPointer<QWidget> served = edit_->window()->isVisible() ? edit_->window() : nullptr;
    while (edit && guard && !cancelled_ && findNext()) {
        QTextCursor sel(edit_->document());
        // For a repeated word the selection also covers the gap before it, which shows exactly
        // what a change would remove.
        sel.setPosition(removeFrom_ < start_ ? removeFrom_ : start_);
        sel.setPosition(start_ + int(word_.size()), QTextCursor::KeepAnchor);
        edit_->setTextCursor(sel);
        edit_->ensureCursorVisible();
        ++prompts_;
        // Shown at the first prompt only and then reused. It is not modal, so the text can be
        // edited while a prompt is open; this is why Change and AutoCorrect call stillThere first.
        if (!dialog->isVisible()) {
            dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
            dialog->setModal(false);
            dialog->show();
        }
        placeDialog();
        prompt->PromptWord(this, word_, repeated_);
        Q_EMIT Prompted();
        waiting_ = true;
        QEventLoop loop;
        const auto quit = [&loop] { loop.quit(); };
        QMetaObject::Connection done = connect(this, &TSpellCheckRun::destroyed, &loop, quit);
        QMetaObject::Connection gone = connect(dialog, &QObject::destroyed, &loop, quit);
        QMetaObject::Connection closed = connect(dialog, &QDialog::finished, &loop, quit);
        // Waits here until an answer clears waiting_. The other conditions end the wait when the
        // dialog is closed or deleted, or when the editor or its window goes away.
        while (waiting_ && guard && edit && guard->isVisible() && (!served || served->isVisible()))
            loop.processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
        disconnect(done);
        disconnect(gone);
        disconnect(closed);
        // waiting_ is still set, so no answer came.
        if (waiting_)   // closed or gone: cancel
            cancelled_ = true;
    }
    if (edit) {
        edit_->setTextCursor(caret);
        edit_->ensureCursorVisible();
    }
}

// Compares the text at start_ with the word that was prompted. It guards replacements against
// positions that an edit has shifted.
bool TSpellCheckRun::stillThere() const
{
    const QString text = edit_->document()->toPlainText();
    return text.mid(start_, word_.size()) == word_;
}

// Each answer ends here, except Cancel. An answer that returns without it leaves the prompt open.
void TSpellCheckRun::answered(int nextPosition)
{
    position_ = nextPosition;
    waiting_ = false;
}

void TSpellCheckRun::IgnoreOnce()
{
    undo_.append({start_, word_, word_, QString(), ukIgnore});
    answered(start_ + int(word_.size()));
}

void TSpellCheckRun::IgnoreAll()
{
    // Ignoring a word concerns its spelling and would not stop reports of repeats, so only this
    // one place is skipped.
    if (repeated_)
        return IgnoreOnce();
    checker_->IgnoreAll(word_);
    undo_.append({start_, word_, word_, word_, ukIgnoreAll});
    answered(start_ + int(word_.size()));
}

void TSpellCheckRun::Change(const QString& replacement)
{
    if (!stillThere()) {   // the text was edited meanwhile: look again from here
        answered(qMin(removeFrom_, start_));
        return;
    }
    if (repeated_) {
        // The removed text is kept with its gap, so Undo can put back " the" exactly.
        const QString removed = edit_->document()->toPlainText().mid(removeFrom_, start_ + word_.size() - removeFrom_);
        replace(removeFrom_, int(removed.size()), QString());
        undo_.append({removeFrom_, removed, QString(), QString(), ukChange});
        // The search resumes where the copy stood, so in "the the the" the next copy is found
        // against the same first word.
        answered(removeFrom_);
        return;
    }
    // Only a choice that was among the suggestions is learned; a correction typed freely is not.
    if (checker_->Suggestions(word_).contains(replacement))
        checker_->LearnChoice(word_, replacement);
    replace(start_, int(word_.size()), replacement);
    undo_.append({start_, word_, replacement, QString(), ukChange});
    answered(start_);   // replaced words are checked again
}

void TSpellCheckRun::ChangeAll(const QString& replacement)
{
    // Stored before Change moves on, so findNext replaces later occurrences without asking. An
    // empty replacement is not stored and affects this place only.
    if (!repeated_ && !replacement.isEmpty())
        changeAll_.insert(word_, replacement);
    Change(replacement);
}

void TSpellCheckRun::Add()
{
    // Without an active custom dictionary, or when saving fails, the user hears a beep and the
    // prompt stays open for another answer.
    if (repeated_ || !checker_->AddToCustom(word_)) {
        MessageBeep(0);
        return;
    }
    undo_.append({start_, word_, word_, word_, ukAdd});
    answered(start_ + int(word_.size()));
}

void TSpellCheckRun::AutoCorrect(const QString& replacement)
{
    if (!stillThere()) {
        answered(start_);
        return;
    }
    if (repeated_ || replacement.isEmpty() || !checker_->AddAutoCorrect(word_, replacement)) {
        MessageBeep(0);
        return;
    }
    const QString word = word_;
    replace(start_, int(word_.size()), replacement);
    undo_.append({start_, word, replacement, word, ukAutoCorrect});
    answered(start_);
}

// Takes back the last answer and prompts from its place again. The text is restored first, then
// the list entry. An ignored or added word has equal Before and After, so its text is not touched.
void TSpellCheckRun::Undo()
{
    if (undo_.isEmpty())
        return;
    const TUndo u = undo_.takeLast();
    if (u.Before != u.After)
        replace(u.Start, int(u.After.size()), u.Before);
    switch (u.Kind) {
    case ukIgnoreAll: checker_->Unignore(u.Listed); break;
    case ukAdd: checker_->RemoveFromCustom(u.Listed); break;
    case ukAutoCorrect: checker_->RemoveAutoCorrect(u.Listed); break;
    case ukChange: changeAll_.remove(u.Before); break;
    default: break;
    }
    answered(u.Start);
}

void TSpellCheckRun::Cancel()
{
    cancelled_ = true;
    waiting_ = false;
}

void TSpellCheckRun::ShowOptions(QWidget* owner)
{
    if (checker_->OnShowConfigDialog)
        checker_->OnShowConfigDialog(owner);
    // The dialog may have changed options or dictionaries, so the same place is judged again; the
    // word is passed over if it is now accepted.
    answered(removeFrom_ < start_ ? removeFrom_ : start_);
}

void TSpellChecker::IgnoreAll(const QString& word)
{
    ignored_.insert(word);
    listsChanged();
}

// Finds the loaded copy of the active dictionary, or null when none is set. The search starts at 1
// because index 0 is the internal dictionary. The pointer goes into custom_ and is only valid
// until the next Release.
TCustomDictionary* TSpellChecker::active()
{
    ensureLoaded();
    if (ActiveCustom.isEmpty())
        return nullptr;
    const QString path = CustomPath(ActiveCustom);
    for (size_t i = 1; i < custom_.size(); ++i)
        if (custom_[i].FileName == path)
            return &custom_[i];
    return nullptr;
}

// The common path for changes to the active dictionary: change the loaded copy, write its file,
// then drop the cached verdicts. No Reload is needed, because the loaded copy already holds the
// change. The result tells whether the file was written.
bool TSpellChecker::writeToActive(const std::function<void(TCustomDictionary&)>& change)
{
    TCustomDictionary* d = active();
    if (!d)
        return false;
    TCustomDictionary& active = *d;
    change(active);
    const bool saved = active.Save();
    // After the first successful write the dictionary is listed as one in use, and that is saved
    // too.
    if (saved && !CustomDictionaries.contains(ActiveCustom)) {
        CustomDictionaries << ActiveCustom;
        SaveConfiguration();
    }
    listsChanged();
    return saved;
}

bool TSpellChecker::AddToCustom(const QString& word)
{
    if (word.isEmpty() || word.size() > kMaxLineLength || word.contains(u'\n'))
        return false;
    return writeToActive([&](TCustomDictionary& d) {
        // An added word must lose its exclusion, since WordAccepted looks at exclusions first and
        // would go on rejecting it. ExcludeWord does the reverse.
        d.Excluded.remove(word);
        d.Order.removeAll(u'!' + word);
        d.AddEntry(word);
    });
}

bool TSpellChecker::ExcludeWord(const QString& word)
{
    if (word.isEmpty() || word.size() > kMaxLineLength || word.contains(u'\n'))
        return false;
    return writeToActive([&](TCustomDictionary& d) {
        d.Added.remove(word);
        d.Order.removeAll(word);
        d.AddEntry(u'!' + word);
    });
}

bool TSpellChecker::AddAutoCorrect(const QString& wrong, const QString& right)
{
    // The line is split at its first "=", so the wrong word must not contain one; the correction
    // may. A line break in either would make two entries.
    if (wrong.isEmpty() || wrong.contains(u'=') || (wrong + right).contains(u'\n'))
        return false;
    return writeToActive([&](TCustomDictionary& d) { d.AddEntry(wrong + u'=' + right); });
}

void TSpellChecker::loadLearning()
{
    ReadLines(SuggestionsLearningDict, [this](const QString& line) {
        const QStringList parts = line.split(u'\t');
        // Each line holds the wrong word, the correction and a count, separated by tabs; others
        // are skipped. toInt gives 0 for an unreadable count, which is raised to 1.
        if (parts.size() == 3 && !parts.at(0).isEmpty() && !parts.at(1).isEmpty())
            learned_[parts.at(0)][parts.at(1)] = std::max(1, parts.at(2).toInt());
    });
}

bool TSpellChecker::saveLearning() const
{
    QStringList lines;
    for (auto w = learned_.constBegin(); w != learned_.constEnd(); ++w)
        for (auto r = w.value().constBegin(); r != w.value().constEnd(); ++r)
            lines << w.key() + u'\t' + r.key() + u'\t' + QString::number(r.value());
    // Hashes have no fixed order; sorting gives the same file for the same content.
    lines.sort();
    return WriteLines(SuggestionsLearningDict, lines);
}

void TSpellChecker::LearnChoice(const QString& wrong, const QString& right)
{
    // A tab or line break inside a word would break the three-part line that loadLearning expects.
    if (wrong.isEmpty() || right.isEmpty() || (wrong + right).contains(u'\t') || (wrong + right).contains(u'\n'))
        return;
    // The stored choices have to be in memory before counting, because saveLearning rewrites the
    // whole file from learned_.
    ensureLoaded();
    ++learned_[wrong][right];
    saveLearning();
}

QString SpellAppDir()
{
    const QString dir = GetSpecialFolder(CSIDL_APPDATA) + QStringLiteral("/Tramvik/");
    // The folder is created if needed and opened to its owner only, on each call.
    if (QDir().mkpath(dir))
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir;
}

// Sets up the checker for the application. The names and paths have to be assigned before
// LoadConfiguration, which uses ConfigFilename, ConfigID for the section and
// ConfigDefaultActiveCustom for the defaults.
void UpdateSpellChecker(TSpellChecker& spell)
{
    const QString appDir = SpellAppDir();
    spell.ConfigID = MakeValidFileName(QStringLiteral("Torvel"), 0);
    spell.SuggestionsLearningDict = appDir + spell.ConfigID + QStringLiteral("_sp.adl");
    spell.ConfigDefaultActiveCustom = spell.ConfigID + QStringLiteral(".adu");
    spell.ConfigFilename = appDir + QStringLiteral("Spell.cfg");
    const QString dicFolder = appDir + QStringLiteral("DIC/");
    QDir().mkpath(dicFolder);
    spell.DicFolder = dicFolder;
    spell.SuggestionsAutoReplace = true;
    spell.InternalDictFile = dicFolder + QStringLiteral("IG_EX.DIC");
    spell.MappingDictionaryName = dicFolder;
    spell.LoadConfiguration();
    // The folder is added only when no stored entry matches it, with or without a closing slash
    // and regardless of case, so repeated starts do not pile up copies.
    const bool listed = std::any_of(spell.DictionaryFolders.begin(), spell.DictionaryFolders.end(), [&](const QString& f) {
        return AddTrailingBackslash(f).compare(dicFolder, Qt::CaseInsensitive) == 0;
    });
    if (!listed) {
        spell.DictionaryFolders << dicFolder;
        spell.SaveConfiguration();
        spell.LoadConfiguration();
    }
}
