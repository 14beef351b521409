// Tests of the suggestion history files: names, lines, loading and saving, size, old files.
#include <gtest/gtest.h>

#include "platform/programdir.h"
#include "support/testsupport.h"
#include "uikit/suggesthistory.h"

#include <QFile>
#include <QFileInfo>

namespace {
// Folder and prefix are settings of the whole program; each test puts them back.
struct HistoryFixture : ::testing::Test {
    // GoogleTest calls this even after a failed ASSERT, so a test that stops early cannot pass its
    // folder or prefix on to the next.
    void TearDown() override
    {
        SetSuggestHistoryFolder(QString());
        SetSuggestHistoryPrefix(QString());
    }
};

// Plays a user who confirms the dialog: it replaces the lines with a prepared answer, reports mode
// 2 and returns true. The answer must be set before the editor is called.
struct FakeEditor : TSuggestionEditor {
    QStringList answer;
    bool EditSuggestions(TSuggestHistory&, QStringList& lines, int, int, int& mode) override
    {
        lines = answer;
        mode = 2;
        return true;
    }
};
} // namespace

TEST_F(HistoryFixture, FileNames)
{
    // Asking for the name also creates the SuggestFind folder, which the next check relies on.
    // With a prefix set, the prefix and a full stop go in front: number 12 becomes
    // "Kunde.SFH12.TXT".
    EXPECT_EQ(GetHistoryFileName(3), ProgramDir() + "/SuggestFind/SFH3.TXT");
    EXPECT_TRUE(QFileInfo(ProgramDir() + "/SuggestFind").isDir());
    testsupport::TempFolder other;
    SetSuggestHistoryFolder(other.path());
    SetSuggestHistoryPrefix("Kunde");
    EXPECT_EQ(GetHistoryFileName(12), other.path() + "/SuggestFind/Kunde.SFH12.TXT");
}

TEST_F(HistoryFixture, SplittingLines)
{
    // CR LF, a lone LF and a lone CR each end a line, and an end at the very end of the text opens
    // no further line: "a\n\n" gives "a" and one empty line. A zero character splits only if the
    // flag is set; otherwise it stays inside the line.
    const struct {
        QString text;
        bool nul;
        QStringList lines;
    } cases[] = {
        {"a\r\n\r\nb\r\n", false, {"a", "", "b"}},
        {"a\nb\rc", false, {"a", "b", "c"}},
        {"a\n\n", false, {"a", ""}},
        {"", false, {}},
        {QString("a") + QChar(0) + "b", true, {"a", "b"}},
        {QString("a") + QChar(0) + "b", false, {QString("a") + QChar(0) + "b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitHistoryText(c.text, c.nul), c.lines) << c.text.toStdString();

    // This splitter cuts at blanks as well as at line ends, and two blanks in a row give an empty
    // word between them.
    TStringsEx words;
    words.SetText("Max  Muster\r\nStr. 5");
    EXPECT_EQ(words, QStringList({"Max", "", "Muster", "Str.", "5"}));
}

TEST_F(HistoryFixture, LoadAppendAndSave)
{
    TSuggestHistory box;
    box.HistoryNumber = 7;
    const QString file = GetHistoryFileName(7);
    testsupport::WriteFile(file, "Mustermann\r\n\r\nM\xfcller\r\n");   // Windows-1252, as the suite writes it
    box.LoadHistory();
    ASSERT_EQ(box.Entries.Count(), 3);
    EXPECT_EQ(box.Entries.Text(1), "");

    TAppendCacheHelper cache;
    // None of the four gets in: "ab" is too short, and the others equal existing entries once
    // outer blanks and case are ignored, umlauts included.
    cache.Lines() << "ab" << " Mustermann " << "mustermann" << "MÜLLER";
    box.AppendToHistory(7, false, cache);
    EXPECT_EQ(box.Entries.Count(), 3);
    // Unchanged, non-empty: nothing written.
    testsupport::WriteFile(file, "X\r\n");
    box.SaveHistory();
    EXPECT_EQ(testsupport::ReadFile(file), "X\r\n");

    // Adding saves at once and writes the whole list, so the marker is replaced by all four
    // entries.
    AddTextToHistory(box, "Schraube");
    EXPECT_EQ(box.Entries.Count(), 4);
    EXPECT_EQ(testsupport::ReadFile(file), "Mustermann\r\n\r\nM\xfcller\r\nSchraube\r\n");   // Windows-1252

    // Outer blanks go, and the line break becomes "<br>", since an entry has to fit on one line of
    // the file.
    AddSelectionToHistory(box, "  Zeile eins\r\nZeile zwei ");
    EXPECT_EQ(box.Entries.Text(4), "Zeile eins<br>Zeile zwei");
    AddSelectionToHistory(box, "abc");
    EXPECT_EQ(box.Entries.Count(), 5);

    // Saving is skipped for an unchanged list that holds entries, but a cleared list must reach
    // the file, or the old entries would return at the next load.
    box.ClearHistory();
    box.SaveHistory();
    EXPECT_EQ(testsupport::ReadFile(file), QByteArray());
}

TEST_F(HistoryFixture, AnotherBoxReadsWhatOneSaved)
{
    TSuggestHistory first;
    first.HistoryNumber = 4;
    TSuggestHistory second;
    second.HistoryNumber = 4;
    // The second box has loaded nothing yet, so this save makes it read the file.
    AddTextToHistory(first, "Winkelverbinder");
    // The save reloaded the other live box.
    ASSERT_EQ(second.Entries.Count(), 1);
    EXPECT_EQ(second.Entries.Text(0), "Winkelverbinder");
    // A box whose count equals its count at last load does not reread.
    AddTextToHistory(first, "Dübel");
    EXPECT_EQ(second.Entries.Count(), 1);
    TSuggestHistory third;
    third.HistoryNumber = 4;
    third.LoadHistory();
    // The second entry did reach the file: a fresh box reads both, although the second box still
    // shows one.
    EXPECT_EQ(third.Entries.Count(), 2);
}

TEST_F(HistoryFixture, OversizedFileIsDeleted)
{
    TSuggestHistory box;
    box.HistoryNumber = 5;
    TAppendCacheHelper cache;
    const QString line(1 << 20, QLatin1Char('x'));
    // The number in front makes the 13 lines differ, so none is dropped as a duplicate. Together
    // they come to over 13 million characters; the file is removed, and the box ends up empty and
    // marked as not loaded.
    for (int i = 0; i < 13; ++i)
        cache.Lines() << QString::number(i) + line;
    box.AppendToHistory(5, false, cache);
    EXPECT_FALSE(QFile::exists(GetHistoryFileName(5)));
    EXPECT_EQ(box.Entries.Count(), 0);
    EXPECT_FALSE(box.HistoryLoaded());
}

TEST_F(HistoryFixture, OldFileIsCopiedWithAPrefix)
{
    testsupport::TempFolder old;
    const QString oldFile = testsupport::WriteFile(old.file("alt.txt"), "Alt\r\n");
    TSuggestHistory box;
    box.HistoryNumber = 2;
    box.OldHistoryFile = oldFile;
    box.LoadHistory();   // no prefix: no copy
    EXPECT_EQ(box.Entries.Count(), 0);
    // The old file is taken over only while a prefix is set. The first load found nothing, and the
    // second one, on the same box, brings in "Alt".
    SetSuggestHistoryPrefix("P");
    box.LoadHistory();
    ASSERT_EQ(box.Entries.Count(), 1);
    EXPECT_EQ(box.Entries.Text(0), "Alt");
}

TEST_F(HistoryFixture, EditorReplacesTheHistory)
{
    TSuggestHistory box;
    box.HistoryNumber = 9;
    // The sibling has no number or entries of its own. It is there to show that the mode chosen in
    // one box's editor reaches other live boxes.
    TSuggestHistory sibling;
    // Without an editor the call answers false and has nothing to open.
    EXPECT_FALSE(EditSuggestionsManually(box, 0));
    AddTextToHistory(box, "Vorher");
    auto* editor = new FakeEditor;
    editor->answer = {"Neu eins", "abc", "Neu zwei"};
    // The box takes ownership of the editor here, so the test must not delete it.
    box.Editor.reset(editor);
    EXPECT_TRUE(EditSuggestionsManually(box, 0));
    EXPECT_EQ(box.Entries.Texts(), QStringList({"Neu eins", "Neu zwei"}));   // min length 3 + 1
    EXPECT_EQ(sibling.EditorMode, 2);
    EXPECT_EQ(testsupport::ReadFile(GetHistoryFileName(9)), "Neu eins\r\nNeu zwei\r\n");
}

TEST_F(HistoryFixture, RandomBytesLoadWithoutHarm)
{
    TSuggestHistory box;
    box.HistoryNumber = 11;
    QByteArray junk;
    // 7919 is odd, so the remainders run through all 256 byte values, zero and both line end
    // characters included. The largest product, about 792 million, still fits an int.
    for (int i = 0; i < 100000; ++i)
        junk += char((i * 7919) % 256);
    testsupport::WriteFile(GetHistoryFileName(11), junk);
    box.LoadHistory();
    EXPECT_GT(box.Entries.Count(), 0);
}
