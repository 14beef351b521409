// Tests of the spell checker: set-up, options, dictionaries, user words, suggestions, live marks.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QtTest/QTest>

#include "foundation/fastinifile.h"
#include "longtext/editor/livespell.h"
#include "longtext/editor/spellchecker.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"
#include "uikit/datamodule.h"
#include "uikit/editpopup.h"
#include "uikit/formbase.h"
#include "uikit/oxmenu.h"
#include "uikit/richeditlinks.h"
#include "editcontrols/textbox.h"

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Each test gets its own user data folder, so "Tramvik/" is fresh.
class Spelling : public ::testing::Test {
protected:
    // The folder variable is process-wide, so it must be set before a checker is built:
    // UpdateSpellChecker derives its paths from it. The empty finder keeps one set by an earlier
    // test in the same process from carrying over.
    void SetUp() override
    {
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
        SetAutoLiveSpellFinder({});
    }
    void TearDown() override { qunsetenv("XDG_DATA_HOME"); }
    QString AppDir() const { return home.path() + "/Tramvik/"; }
    QStringList Folders() const
    {
        // Opens the file anew on each call, so a test sees what is on disk and not what a checker
        // holds in memory.
        TFastIniFile ini(AppDir() + "Spell.cfg");
        QStringList folders;
        // Counts up from 1 and stops at the first missing number: Folder.1 and Folder.3 without
        // Folder.2 would give one entry.
        for (int n = 1; ini.ValueExists("Torvel", "Folder." + QString::number(n)); ++n)
            folders << ini.ReadString("Torvel", "Folder." + QString::number(n), QString());
        return folders;
    }
    // Test fixtures are built anew for each test, and this member lives past TearDown, so the
    // folder outlasts the checkers a test keeps on its stack.
    testsupport::TempFolder home;
};

// The marked stretches of an edit's text, as "start+length" per block.
QStringList Marks(QTextEdit& edit)
{
    // Returns the marked words themselves, in text order. They are read from the layouts, where
    // display-only formats live, and not from the document's own character formats.
    QStringList marks;
    for (QTextBlock b = edit.document()->begin(); b.isValid(); b = b.next())
        for (const QTextLayout::FormatRange& r : b.layout()->formats())
            if (r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
                marks << b.text().mid(r.start, r.length);
    return marks;
}

class TestDataModule : public TDataModule {
public:
    // Must stay above live, whose initialiser passes the address of this member on; members are
    // built in the order they are declared.
    TSpellChecker checker;
    TLiveSpell* live = new TLiveSpell(&checker, this);
};

} // namespace

TEST_F(Spelling, SetUpMakesTheFolderAndListsItOnce)
{
    TSpellChecker spell;
    UpdateSpellChecker(spell);
    EXPECT_TRUE(QDir(AppDir() + "DIC").exists());
    // All bits for group and others. Masking the folder's permissions with them must leave
    // nothing, so just the owner can get in.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(AppDir()) & others, QFile::Permissions());
    EXPECT_EQ(spell.ConfigID, "Torvel");
    EXPECT_EQ(spell.SuggestionsLearningDict, AppDir() + "Torvel_sp.adl");
    EXPECT_EQ(spell.ConfigDefaultActiveCustom, "Torvel.adu");
    EXPECT_EQ(spell.InternalDictFile, AppDir() + "DIC/IG_EX.DIC");
    EXPECT_EQ(spell.ActiveCustom, "Torvel.adu");
    EXPECT_EQ(spell.MainDictionaries, QStringList{"de_DE"});
    EXPECT_EQ(Folders(), QStringList{AppDir() + "DIC/"});

    // A second start on the same folder must find its entry and not append a Folder.2.
    TSpellChecker again;
    UpdateSpellChecker(again);
    EXPECT_EQ(Folders(), QStringList{AppDir() + "DIC/"});

    // A stored entry in other case and without the trailing separator counts as the folder.
    const QString other = (AppDir() + "dic").toUpper();
    {
        TFastIniFile ini(AppDir() + "Spell.cfg");
        ini.WriteString("Torvel", "Folder.1", other);
        // Writes the changed entry to disk before the third checker reads the file.
        ini.UpdateFile();
    }
    TSpellChecker third;
    UpdateSpellChecker(third);
    // The stored spelling is kept as it stands: it is neither rewritten to the usual form nor
    // joined by a second entry for the same folder.
    EXPECT_EQ(Folders(), QStringList{other});
}

TEST_F(Spelling, OptionsAndListsSurviveARestart)
{
    {
        // The inner scope destroys this checker before the next one starts, so the options can
        // come back from the file alone.
        TSpellChecker spell;
        UpdateSpellChecker(spell);
        spell.Options = SpellOptionBit(soRepeated) | SpellOptionBit(soUser3);
        ASSERT_TRUE(spell.SaveConfiguration());
    }
    // Options are stored by name, separated by commas, and not as a number.
    EXPECT_TRUE(ReadFile(AppDir() + "Spell.cfg").contains("Options=soRepeated,soUser3"));
    TSpellChecker spell;
    UpdateSpellChecker(spell);
    EXPECT_EQ(spell.Options, SpellOptionBit(soRepeated) | SpellOptionBit(soUser3));
    spell.ResetDefaults();
    EXPECT_TRUE(spell.HasOption(soLiveSpelling));
    EXPECT_FALSE(spell.HasOption(soRepeated));
}

TEST_F(Spelling, AcceptanceFollowsTheDictionaryAndTheOptions)
{
    TSpellChecker spell;
    UpdateSpellChecker(spell);
    // One row per rule. Rows that repeat a text with options 0 show that the default options
    // caused the skip: "XQZT M8" gives nothing by default, but both words once the options are
    // off.
    struct Case {
        const char* text;
        TSpellOptions options;
        QStringList wrong;
    } const cases[] = {
        {"Schraube SCHRAUBE hält", DefaultSpellOptions(), {}},
        {"Die Schrube", DefaultSpellOptions(), {"Schrube"}},
        {"tisch", DefaultSpellOptions(), {"tisch"}},
        {"XQZT M8", DefaultSpellOptions(), {}},
        {"XQZT M8", 0, {"XQZT", "M8"}},
        {"z. B. bzw. so", DefaultSpellOptions(), {}},
        {"bzw. so", 0, {"bzw"}},
        {"Siehe www.example.de und https://xqzt.example/a b@xqzt.de", DefaultSpellOptions(), {}},
        {"Siehe www.example.de", 0, {"www", "example"}},
        {"<b>fett</b>", DefaultSpellOptions(), {}},
        {"> zitat xqzt", DefaultSpellOptions(), {}},
        {"> zitat xqzt", 0, {"zitat", "xqzt"}},
        {"Schrauben-Mutter -Mutter Mutter- xqz'", DefaultSpellOptions(), {"xqz"}},
    };
    for (const Case& c : cases) {
        // Assigned directly, without a Reload: the options have to take effect at the next check.
        spell.Options = c.options;
        QStringList wrong;
        const QString text = QString::fromUtf8(c.text);
        // Misspellings reports positions, not words. In "Die Schrube" the entry has start 4 and
        // length 7, which cuts out "Schrube".
        for (const TSpellWord& w : spell.Misspellings(text))
            wrong << text.mid(w.Start, w.Length);
        EXPECT_EQ(wrong, c.wrong) << c.text;
    }
    // Words over 100 characters are skipped.
    EXPECT_TRUE(spell.Misspellings(QString(10000, u'x')).isEmpty());
    EXPECT_TRUE(spell.Misspellings(QString()).isEmpty());
}

TEST_F(Spelling, UserWordsExclusionsAndIgnoreList)
{
    TSpellChecker spell;
    UpdateSpellChecker(spell);
    int changes = 0;
    QObject::connect(&spell, &TSpellChecker::ListsChanged, [&] { ++changes; });
    EXPECT_FALSE(spell.WordAccepted("Kasimo"));
    ASSERT_TRUE(spell.AddToCustom("Kasimo"));
    ASSERT_TRUE(spell.AddToCustom("kuvo"));
    ASSERT_TRUE(spell.ExcludeWord("Haus"));
    // At least one signal per successful change; a checker that signals more often still passes.
    EXPECT_GE(changes, 3);
    // The stored case matters. "Kasimo" covers itself and all capitals but not "kasimo", while the
    // small "kuvo" also covers "Kuvo" and "KUVO". An exclusion covers the all-capitals form too.
    for (auto [word, known] : {std::pair{"Kasimo", true}, {"KASIMO", true}, {"kasimo", false}, {"kuvo", true},
                               {"Kuvo", true}, {"KUVO", true}, {"Haus", false}, {"HAUS", false}})
        EXPECT_EQ(spell.WordAccepted(word), known) << word;
    // One entry per line in the order added, with "!" in front of an excluded word.
    EXPECT_EQ(ReadFile(AppDir() + "Torvel.adu"), "Kasimo\nkuvo\n!Haus\n");

    spell.IgnoreAll("Xqzt");
    EXPECT_TRUE(spell.WordAccepted("Xqzt"));

    TSpellChecker restarted;
    UpdateSpellChecker(restarted);
    EXPECT_TRUE(restarted.WordAccepted("Kasimo"));
    EXPECT_FALSE(restarted.WordAccepted("Haus"));
    EXPECT_FALSE(restarted.WordAccepted("Xqzt"));   // the ignore list lasts for the run only

    // With no active and no listed custom dictionary, adding has no target and must return false.
    // "Kasimo" is lost after the Reload because it came from Torvel.adu.
    restarted.ActiveCustom.clear();
    restarted.CustomDictionaries.clear();
    restarted.Reload();
    EXPECT_FALSE(restarted.AddToCustom("Neuwort"));
    EXPECT_FALSE(restarted.WordAccepted("Kasimo"));
}

TEST_F(Spelling, SuggestionsPutLearnedChoicesFirst)
{
    TSpellChecker spell;
    UpdateSpellChecker(spell);
    QStringList s = spell.Suggestions("Schrube");
    ASSERT_FALSE(s.isEmpty());
    EXPECT_EQ(s.first(), "Schraube");
    spell.LearnChoice("Schrube", "Schrubber");
    s = spell.Suggestions("Schrube");
    EXPECT_EQ(s.first(), "Schrubber");
    // "Schrubber" must appear once even if the learned choice is also among the ordinary
    // suggestions.
    EXPECT_EQ(s.count("Schrubber"), 1);
    EXPECT_EQ(ReadFile(AppDir() + "Torvel_sp.adl"), "Schrube\tSchrubber\t1\n");
    TSpellChecker restarted;
    UpdateSpellChecker(restarted);
    // The new checker never saw LearnChoice, so the order can come only from the .adl file.
    EXPECT_EQ(restarted.Suggestions("Schrube").first(), "Schrubber");
}

TEST_F(Spelling, AutoCorrectPairsFromTheInternalList)
{
    TSpellChecker spell;
    UpdateSpellChecker(spell);
    // Written after UpdateSpellChecker, which sets the path and makes the folder, and followed by
    // a Reload to be read. A line with "=" is a correction pair, a bare word is a known word.
    WriteFile(spell.InternalDictFile, "# Paare\nScrhaube=Schraube\nInternwort\n");
    spell.Reload();
    EXPECT_EQ(spell.AutoCorrection("Scrhaube"), "Schraube");
    EXPECT_EQ(spell.AutoCorrection("Schraube"), QString());
    EXPECT_TRUE(spell.WordAccepted("Internwort"));
    ASSERT_TRUE(spell.AddAutoCorrect("teh", "the"));
    EXPECT_EQ(spell.AutoCorrection("teh"), "the");
    // "=" separates the two halves in the file, so a word that contains it could not be read back
    // as the same pair and is refused.
    EXPECT_FALSE(spell.AddAutoCorrect("a=b", "c"));
}

TEST_F(Spelling, MainDictionariesAreListedByLocale)
{
    TSpellChecker spell;
    UpdateSpellChecker(spell);
    WriteFile(spell.DicFolder + "xx_broken.dic", "1\nwort\n");
    WriteFile(spell.DicFolder + "de_AT.dic", "");
    WriteFile(spell.DicFolder + "de_AT.aff", "SET UTF-8\n");
    QHash<QString, QString> titles;
    for (const TMainDictionary& d : spell.AvailableMainDictionaries())
        titles.insert(d.Name, d.Title);
    EXPECT_EQ(titles.value("de_DE"), "Deutsch (Deutschland)");
    EXPECT_EQ(titles.value("xx_broken"), "???");
    // Broken or empty dictionaries chosen as main ones load without a crash.
    spell.MainDictionaries = {"de_DE", "xx_broken", "de_AT"};
    // Assigning MainDictionaries loads nothing by itself. After the Reload de_DE must still
    // decide, whatever the two others contribute.
    spell.Reload();
    EXPECT_TRUE(spell.WordAccepted("Schraube"));
    EXPECT_FALSE(spell.WordAccepted("Schrube"));
}

TEST_F(Spelling, BadFilesGiveDefaultsAndSkips)
{
    // No checker has run yet, so the folder does not exist and the files below could not be
    // written.
    QDir().mkpath(AppDir());
    // Control bytes, a single line of 1,048,576 characters, a section header that is never closed
    // and a key without a value.
    QByteArray junk = "\x01\x02 no section\n" + QByteArray(1 << 20, 'z') + "\n[Torvel\nOptions";
    WriteFile(AppDir() + "Spell.cfg", junk);
    // The length 9 is given because the literal holds a zero byte; without it the array would end
    // after "Nul". The last two lines are an exclusion without a word and a pair without a left
    // side.
    QByteArray dict = "Kasimo\n" + QByteArray(5000, 'k') + "\n" + QByteArray("Nul\0wort\n", 9)
                      + "Gr\xfc\xdf\n!\n=x\n";
    WriteFile(AppDir() + "Torvel.adu", dict);
    TSpellChecker spell;
    UpdateSpellChecker(spell);
    EXPECT_EQ(spell.Options, DefaultSpellOptions());
    EXPECT_EQ(spell.MainDictionaries, QStringList{"de_DE"});
    EXPECT_TRUE(spell.WordAccepted("Kasimo"));
    EXPECT_TRUE(spell.WordAccepted(QString::fromUtf8("Grüß")));   // Windows-1252 fallback
    // 99 letters plus "q" make 100 characters, which is not over the limit for skipped words, so
    // this one is really looked up. The line of 5000 letters must not make it known.
    EXPECT_FALSE(spell.WordAccepted(QString(1000, u'k').left(99) + "q"));

    // A large dictionary stays usable.
    QByteArray big;
    // The loop ends at 99999, so the word checked below is the last line of the file.
    for (int i = 0; i < 100000; ++i)
        big += "Wort" + QByteArray::number(i) + "x\n";
    WriteFile(AppDir() + "Torvel.adu", big);
    spell.Reload();
    EXPECT_TRUE(spell.WordAccepted("Wort99999x"));
}

TEST(SpellNames, CustomDictionaryFileNames)
{
    // Folder parts go, with either kind of slash, and the extension becomes ".adu": "../../abc"
    // gives "abc.adu". A text that leaves no name gives an empty result, not a bare extension.
    for (auto [text, name] : {std::pair{"abc", "abc.adu"}, {"abc.txt", "abc.adu"}, {"x/abc", "abc.adu"},
                              {"../../abc", "abc.adu"}, {"..", ""}, {"", ""}, {"a\\b.adu", "b.adu"}})
        EXPECT_EQ(TSpellChecker::CustomFileName(QString::fromUtf8(text)), QString::fromUtf8(name)) << text;
    // The explicit length 3 carries the zero byte into the string; it is dropped from the name and
    // the letters around it are joined.
    EXPECT_EQ(TSpellChecker::CustomFileName(QString::fromUtf8("a\0b", 3)), "ab.adu");
}

TEST_F(Spelling, LiveMarksWhileTypingAreDisplayOnly)
{
    TSpellChecker spell;
    UpdateSpellChecker(spell);
    TLiveSpell live(&spell);
    QTextEdit edit, plain;
    widgetkit::ShowOffscreen(&edit, QSize(400, 200));
    live.AddRichEdit(&edit);
    QTest::keyClicks(&edit, "Die Schrube dreht.");
    // The second edit holds the same text without ever being registered. Equal HTML therefore
    // proves that the marks did not get into the document, from where they would be saved.
    plain.setPlainText(edit.toPlainText());
    EXPECT_EQ(Marks(edit), QStringList{"Schrube"});
    EXPECT_EQ(edit.toHtml(), plain.toHtml());

    // A list change checks every live editor again.
    spell.IgnoreAll("Schrube");
    EXPECT_TRUE(Marks(edit).isEmpty());

    QTextEdit other;
    other.setPlainText("Ein Fehlr hier");
    // Switched off before the editor is added, so that registering alone must not mark anything.
    spell.SetOption(soLiveSpelling, false);
    live.AddEditor(&other);
    EXPECT_TRUE(Marks(other).isEmpty());
    live.CheckEditor(&other, 2);   // the spell command starts it by hand
    EXPECT_EQ(Marks(other), QStringList{"Fehlr"});
    live.RemoveEditor(&other);
    EXPECT_TRUE(Marks(other).isEmpty());
    EXPECT_FALSE(live.IsRegistered(&other));
    {
        // Destroyed while still registered, without RemoveEditor: live has to drop it by itself
        // and stay usable.
        QTextEdit gone;
        live.AddEditor(&gone);
    }
    EXPECT_EQ(live.Checker(), &spell);
}

TEST_F(Spelling, FindAutoLiveSpellLooksInTheFirstDataModule)
{
    // The list of data modules belongs to the process. With one left over, the checks for "none"
    // below would mean nothing.
    if (!TDataModule::DataModules().isEmpty())
        GTEST_SKIP() << "an earlier test of this process left a data module";
    EXPECT_EQ(FindAutoLiveSpell(), nullptr);
    RegisterFullMemoClasses();
    QStringList lines{"Die Schrube hält."};
    // Opens the full memo and runs drive on it from the modal hook, so no modal loop waits for a
    // user. Other forms are cancelled at once.
    const auto openMemo = [&](std::function<void(TFMemoAdrFullform&)> drive) {
        SetModalFormHook([drive](TForm* f) -> std::optional<int> {
            auto* memo = qobject_cast<TFMemoAdrFullform*>(f);
            if (!memo)
                return mrCancel;
            memo->show();
            // Lets the events of showing run first, so that drive meets a memo that is fully set
            // up.
            widgetkit::ProcessEvents();
            drive(*memo);
            memo->done(mrCancel);
            return mrCancel;
        });
        ShowFullMemo(1, 0, false, lines, "Text", 0, nullptr, 0, QString(), true);
        // Taken out again so that later modal forms are not answered by this hook.
        SetModalFormHook({});
    };
    // The popup is built on request, so it is built first and then searched by caption; null means
    // the entry is missing.
    const auto spellItem = [](TFMemoAdrFullform& m) {
        m.BuildPopup(nullptr);
        for (int i = 0; i < m.PopupMenu->Count(); ++i)
            if (m.PopupMenu->Items(i)->Caption() == "Rechtschreibung")
                return m.PopupMenu->Items(i);
        // The cast gives this return the same type as the one above, which a lambda with a deduced
        // return type needs.
        return static_cast<TMenuItem*>(nullptr);
    };
    openMemo([&](TFMemoAdrFullform& m) {
        TMenuItem* item = spellItem(m);
        // A failed ASSERT leaves just this lambda; the hook still closes the memo afterwards.
        ASSERT_NE(item, nullptr);
        EXPECT_FALSE(item->isEnabled());
    });

    auto module = std::make_unique<TestDataModule>();
    UpdateSpellChecker(module->checker);
    EXPECT_EQ(FindAutoLiveSpell(), module->live);
    TDataModule later;   // only the first data module is asked
    EXPECT_EQ(FindAutoLiveSpell(), module->live);
    // Becomes null by itself if the editor is deleted with its memo, so the check after closing
    // never uses a dangling pointer.
    QPointer<QTextEdit> editor;
    openMemo([&](TFMemoAdrFullform& m) {
        editor = m.Editor();
        EXPECT_TRUE(module->live->IsRegistered(editor));
        EXPECT_EQ(Marks(*editor), QStringList{"Schrube"});
        TMenuItem* item = spellItem(m);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isEnabled());
    });
    EXPECT_FALSE(module->live->IsRegistered(editor));
    // Now "later" is the first data module. It has no live speller, so the search must give null
    // and not the one just destroyed.
    module.reset();
    EXPECT_EQ(FindAutoLiveSpell(), nullptr);
}
