// Tests of the article history store: the file's lines, limits, damaged lines, two programs.
#include <gtest/gtest.h>

#include "manager/articlehistory.h"
#include "platform/textcodec.h"
#include "support/storedtexts.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>

namespace {
QByteArray FileBytes(const QString& path)
{
    return testsupport::ReadFile(path);
}

// Each test gets its own temporary folder and a store bound to it. Active must be on, because a
// store with it off leaves no file behind on Save, as InactiveStoreWritesNothing shows.
struct StoreFixture : ::testing::Test {
    testsupport::TempFolder data;
    TBaseStore store;
    void SetUp() override
    {
        store.Active = true;
        store.SetFolder(data.path());
    }
};
} // namespace

TEST_F(StoreFixture, FolderAndFileName)
{
    EXPECT_EQ(store.FileName, data.path() + "/partshis/his001.txt");
    EXPECT_TRUE(QDir(data.path() + "/partshis").exists());
}

TEST_F(StoreFixture, TouchMergesAddressesAndWritesTheLineExactly)
{
    // Name, number, manual flag and article id agree in both calls, so they meet in one entry.
    // Address 9 joins 7, and LastUse moves from 45000.5 to 45001.25.
    store.Touch("Schraube \"M8\", verzinkt", "4711", false, 45000.5, 7, 12);
    TST* e = store.Touch("Schraube \"M8\", verzinkt", "4711", false, 45001.25, 9, 12);
    ASSERT_EQ(store.Count(), 1);
    EXPECT_EQ(e->Addresses, QStringList({"7", "9"}));
    EXPECT_DOUBLE_EQ(e->LastUse, 45001.25);
    // An earlier time does not move LastUse back; a known address is not added twice.
    store.Touch("Schraube \"M8\", verzinkt", "4711", false, 45000.0, 7, 12);
    EXPECT_DOUBLE_EQ(e->LastUse, 45001.25);
    EXPECT_EQ(e->Addresses.size(), 2);
    // The line format that other readers of the file depend on: every field is quoted, quotes
    // inside a field are doubled, the time has a decimal comma, each address is followed by %c%n,
    // and a comma and CRLF close the line.
    EXPECT_EQ(TBaseStore::EntryLine(*e),
              QString("\"Schraube \"\"M8\"\", verzinkt\",\"4711\",\"12\",\"45001,25\",\"7%c%n9%c%n\",\"0\",\r\n"));

    // The article id is 12 again, yet a second entry appears, so the id alone does not identify an
    // entry. Address 0 stands for no address and leaves that field empty in the file.
    store.Touch("Schraube", "4711", true, 45002, 0, 12);
    EXPECT_EQ(store.Count(), 2);
    store.Save();
    const QByteArray bytes = FileBytes(store.FileName);
    // The entry used last is written first: 45002 comes before 45001,25.
    EXPECT_TRUE(bytes.startsWith("\"Schraube\",\"4711\",\"12\",\"45002\",\"\",\"1\",\r\n")) << bytes.constData();
    EXPECT_TRUE(bytes.endsWith("\"7%c%n9%c%n\",\"0\",\r\n"));

    // A second store has nothing in memory, so what it returns must come from the file. Get(1) is
    // the older of the two entries.
    TBaseStore again;
    again.Active = true;
    again.SetFolder(data.path());
    again.EnsureLoaded();
    ASSERT_EQ(again.Count(), 2);
    const TST* back = again.Get(1);
    EXPECT_EQ(back->Name, "Schraube \"M8\", verzinkt");
    EXPECT_EQ(back->Addresses, QStringList({"7", "9"}));
    EXPECT_FALSE(back->Manual);
    EXPECT_TRUE(again.Get(0)->Manual);
}

TEST_F(StoreFixture, ZeroTimeMeansNow)
{
    // The clock's value can't be predicted, so a lower bound is enough to tell the current time
    // from the zero passed in.
    const TST* e = store.Touch("a", "b", false, 0, 0, 1);
    EXPECT_GT(e->LastUse, 40000.0);
}

TEST_F(StoreFixture, KeepsTheNewest2002)
{
    store.EnsureLoaded();
    for (int i = 0; i < 2500; ++i)
        store.Touch(QString("A%1").arg(i), "N", false, 40000 + i, 0, i);
    store.Save();
    const QList<QByteArray> lines = FileBytes(store.FileName).split('\n');
    ASSERT_EQ(lines.size(), 2003);   // the last break leaves an empty piece
    EXPECT_TRUE(lines.first().startsWith("\"A2499\""));
    EXPECT_TRUE(lines.at(2001).startsWith("\"A498\""));
}

TEST_F(StoreFixture, DamagedLinesAndBadBytes)
{
    const struct {
        QByteArray bytes;
        // The expected number of entries, or -1 where any number will do and the load merely has
        // to come through.
        int count;
    } cases[] = {
        {"\"x\",\"y\",\"abc\",\"zz\",\"\",\"1\",\r\n", 1},
        {"\"\",\"y\",\"1\",\"2\",\"\",\"1\",\r\n", 0},   // no name: skipped
        {QByteArray("\xff\xfe\x00\x01\"\r\n\"\"\"", 12), -1},
        {QByteArray(1 << 20, 'q'), 1},
    };
    for (const auto& c : cases) {
        TBaseStore s;
        s.LoadFromStream(c.bytes, true);
        if (c.count >= 0)
            EXPECT_EQ(s.Count(), c.count);
    }
    // Damage in one field does not cost the whole line. The unreadable id "abc" becomes -1, the
    // unreadable time "zz" becomes 0, and the manual flag after them is still read.
    TBaseStore s;
    s.LoadFromStream(cases[0].bytes, true);
    EXPECT_EQ(s.Get(0)->ArticleId, -1);
    EXPECT_EQ(s.Get(0)->LastUse, 0);
    EXPECT_TRUE(s.Get(0)->Manual);
}

TEST_F(StoreFixture, RemoveAndKeepManual)
{
    store.Touch("a", "1", false, 45000, 0, 1);
    store.Touch("b", "2", true, 45001, 0, 2);
    store.Touch("c", "3", true, 45002, 0, 3);
    // Drops "a", the one automatic entry. RemoveManual below does the opposite and so takes the
    // two that are left.
    store.KeepOnlyManual();
    ASSERT_EQ(store.Count(), 2);
    EXPECT_TRUE(store.Get(0)->Manual);
    // The index follows: touching a kept entry does not add one.
    store.Touch("b", "2", true, 45003, 0, 2);
    EXPECT_EQ(store.Count(), 2);
    store.RemoveManual();
    EXPECT_EQ(store.Count(), 0);
}

TEST_F(StoreFixture, InactiveStoreWritesNothing)
{
    // SetUp has already set the folder and file name, so it is the flag alone that keeps Save from
    // writing.
    store.Active = false;
    store.Touch("a", "1", false, 45000, 0, 1);
    store.Save();
    EXPECT_FALSE(QFile::exists(store.FileName));
}

TEST_F(StoreFixture, TwoProgramsLoseNothing)
{
    store.Touch("m1", "1", true, 45000, 0, 1);
    store.Touch("m2", "2", true, 45000, 0, 2);
    store.Save();

    // The order of steps is the point here: this store reads m1 and m2, the other program then
    // saves article 99, and this one saves last without having seen it.
    TBaseStore mine;   // loaded before the other program saves
    mine.Active = true;
    mine.SetFolder(data.path());
    mine.EnsureLoaded();

    TBaseStore other;
    other.Active = true;
    other.SetFolder(data.path());
    other.Touch("other", "99", false, 45010, 3, 99);
    other.Save();

    mine.Touch("mine", "12", false, 45011, 0, 12);
    mine.RemoveManual();
    // Save has to combine memory and file. Writing memory alone would lose 99, and simply adding
    // the file's entries would bring back the removed m1 and m2. Only 12 and 99 may remain.
    mine.Save();

    TBaseStore check;
    check.Active = true;
    check.SetFolder(data.path());
    check.EnsureLoaded();
    QList<qint32> ids;
    for (int i = 0; i < check.Count(); ++i)
        ids << check.Get(i)->ArticleId;
    // Sorted by id because the test asks which entries survive, not in what order.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, QList<qint32>({12, 99}));
}

TEST_F(StoreFixture, NonLatinNamesSurvive)
{
    store.Touch("Schraube Ø 8 – €", "1", false, 45000, 0, 1);
    // Cyrillic letters don't exist in Windows-1252, so a file written purely in that code page
    // would lose this name.
    store.Touch("Дюбель", "2", false, 45001, 0, 2);
    store.Save();
    TBaseStore back;
    back.Active = true;
    back.SetFolder(data.path());
    back.EnsureLoaded();
    ASSERT_EQ(back.Count(), 2);
    // Newest first again: 45001 comes before 45000.
    EXPECT_EQ(back.Get(0)->Name, "Дюбель");
    EXPECT_EQ(back.Get(1)->Name, "Schraube Ø 8 – €");
}

// Name and number as typed come back from the file through a new store.
TEST_F(StoreFixture, TextsReadBackExactly)
{
    for (const testsupport::StoredTextCase& c : testsupport::kStoredTexts) {
        SCOPED_TRACE(c.name);
        // A folder of its own for each text keeps the entries of earlier cases out of the count of
        // 1.
        testsupport::TempFolder folder;
        TBaseStore first;
        first.Active = true;
        first.SetFolder(folder.path());
        first.Touch(c.text, c.text + "-1", false, 45000, 0, 3);
        first.Save();

        TBaseStore back;
        back.Active = true;
        back.SetFolder(folder.path());
        back.EnsureLoaded();
        ASSERT_EQ(back.Count(), 1);
        EXPECT_EQ(back.Get(0)->Name, c.text);
        EXPECT_EQ(back.Get(0)->Number, c.text + "-1");
    }
}

// A file of the suite's other programs: Windows-1252 without a mark.
TEST_F(StoreFixture, UnmarkedWindows1252FileReadsAsBefore)
{
    // The first two names are also valid UTF-8: C3 BC would read as "ü". A reader that guesses the
    // encoding from valid sequences would get them wrong, so without a mark each byte must be
    // taken as Windows-1252. The split literal in the third name keeps the "e" from being read as
    // part of the hex escape.
    const struct {
        QByteArray name;
        QString text;
    } cases[] = {
        {"Rohr \xd8\xbc Zoll", QString::fromUtf8("Rohr Ø¼ Zoll")},
        {"M\xc3\xbcller \xc2\xb0", QString::fromUtf8("MÃ¼ller Â°")},
        {"Gr\xfc\xdf" "e 5\xb0", QString::fromUtf8("Grüße 5°")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toHex().toStdString());
        testsupport::TempFolder folder;
        testsupport::WriteFile(folder.path() + "/partshis/his001.txt",
                               "\"" + c.name + "\",\"7\",\"3\",\"45000\",\"\",\"0\",\r\n");
        TBaseStore back;
        back.Active = true;
        back.SetFolder(folder.path());
        back.EnsureLoaded();
        ASSERT_EQ(back.Count(), 1);
        EXPECT_EQ(back.Get(0)->Name, c.text);
    }
}
