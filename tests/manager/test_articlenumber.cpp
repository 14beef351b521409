// Tests of article numbers from templates, of the EAN check, and of relocating after a refresh.
#include <gtest/gtest.h>

#include "foundation/messagebox.h"
#include "foundation/settings.h"
#include "manager/articlenumber.h"
#include "manager/articlewindows.h"
#include "platform/db/memtable.h"
#include "support/settingsdb.h"

namespace {

// The article table of a fresh data folder with some numbers taken.
class ArticleNumbers : public ::testing::Test {
protected:
    // Two tables over the same data: one adds and edits articles, the other searches for free
    // numbers, so searching doesn't move the record being edited.
    void SetUp() override
    {
        articles = std::make_unique<db::SqlTable>(&db.conn, suitetables::kArticleTable);
        articles->Open();
        lookup = std::make_unique<db::SqlTable>(&db.conn, suitetables::kArticleTable);
        lookup->Open();
    }
    void TearDown() override
    {
        // The settings are shared by the whole process, so a template left here would reach later
        // tests.
        GetTorvelSettings().ArticleNumberTemplate.clear();
        GetTorvelSettings().CaseSettings.Case1 = 0;
    }
    // Leaves the new article as the current record, which AssignmentEditsTheNewRecord relies on.
    void Take(const QString& number)
    {
        articles->Append();
        articles->FieldByName("ARTN")->SetAsString(number);
        articles->Post();
    }
    QString Free(const QString& tmpl, int id, const QString& group, int caseMode = 0)
    {
        GetTorvelSettings().ArticleNumberTemplate = tmpl;
        GetTorvelSettings().CaseSettings.Case1 = std::uint8_t(caseMode);
        // The search table must see the numbers that Take has added through the other table.
        lookup->Refresh();
        return FindFreeArticleNumber(*lookup, id, group);
    }

    SettingsDb db;
    std::unique_ptr<db::SqlTable> articles, lookup;
};

// Answers every box and keeps its text.
struct Boxes {
    Boxes()
    {
        // The hook captures this object, so a Boxes has to outlive the calls it listens to; its
        // destructor takes the hook out again.
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            texts << r.text;
            return TMessageBoxAnswer{true, {}, {}};
        });
    }
    ~Boxes() { SetMessageBoxHook({}); }
    QStringList texts;
};

} // namespace

TEST_F(ArticleNumbers, TemplatesGiveTheFirstFreeNumber)
{
    // A z token gives the number padded with zeros; g and G give the start of the group in lower
    // or upper case. [z:2] and [g:6] are not taken as tokens and stay as text. A group shorter
    // than asked is used whole, "äb" giving "ÄB", and a second group token repeats the first one's
    // text, so "ka/ka". Case mode 1 puts the result in capitals.
    struct Case { const char* tmpl; int id; const char* group; int caseMode; const char* number; };
    const Case cases[] = {
        {"ART-[z:5]", 41, "", 0, "ART-00041"},
        {"[G:3]-[z:4]", 7, "Schrauben", 0, "SCH-0007"},
        {"[g:3]", 12, "Kabel", 0, "kab"},
        {"[z:2]", 5, "", 0, "5[z:2]"},
        {"[g:2]/[G:2]", 1, "Kabel", 0, "ka/ka"},
        {"art-[z:3]", 5, "", 1, "ART-005"},
        {"[Z:30]", 1, "", 0, "000000000000000000000000000001"},
        {"[g:6]-[z:3]", 9, "Kabel", 0, "[g:6]-009"},
        {"[G:5]", 3, "äb", 0, "ÄB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Free(QString::fromUtf8(c.tmpl), c.id, QString::fromUtf8(c.group), c.caseMode), QString::fromUtf8(c.number))
            << c.tmpl;

    Take("ART-00041");
    Take("ART-00042");
    // 41 and 42 are taken, so the number counts up to 43.
    EXPECT_EQ(Free("ART-[z:5]", 41, ""), "ART-00043");
    Take("kab");
    // "kab" has no number that could count up. Once it is taken, the next number, 13, goes in
    // front of the template as it was typed.
    EXPECT_EQ(Free("[g:3]", 12, "Kabel"), "13[g:3]");
}

TEST_F(ArticleNumbers, AssignmentEditsTheNewRecord)
{
    GetTorvelSettings().ArticleNumberTemplate = "ART-[z:5]";
    Take("ART-00002");
    // The second article has an empty number, gets id 2 and stays current. The search starts at
    // its id, finds ART-00002 taken and moves on to ART-00003.
    Take("");
    const int id = articles->FieldByName("ID")->AsInteger();
    ASSERT_EQ(id, 2);
    ASSERT_TRUE(AssignArticleNumber(*articles, *lookup, id, ""));
    EXPECT_EQ(articles->FieldByName("ARTN")->AsString(), "ART-00003");
    // The assignment has posted its change, so the caller is not left in edit mode.
    EXPECT_EQ(articles->State(), db::DataSetState::Browse);

    GetTorvelSettings().ArticleNumberTemplate.clear();
    EXPECT_FALSE(AssignArticleNumber(*articles, *lookup, id, ""));
}

TEST_F(ArticleNumbers, LongTemplates)
{
    const QString tmpl = QString(10000, 'x') + "[z:5]";
    // The result is not cut off: 10,000 characters and five digits.
    EXPECT_EQ(Free(tmpl, 1, ""), QString(10000, 'x') + "00001");
    // without a token the running number goes in front
    EXPECT_EQ(Free(QString(10000, 'y'), 1, ""), "1" + QString(10000, 'y'));
}

TEST(EanCheck, TextsAndMessages)
{
    // A null message means that no box may appear.
    struct Case { const char* text; bool valid; const char* message; };
    const char* length = "<b>EAN-13 muss 12 oder 13 Zeichen lang sein.<br><b>EAN-8 muss 7 oder 8 Zeichen lang sein.";
    // 9638507 shows that the check digit may be missing. 4006381333932 has a wrong one and still
    // passes, so only length and digits count. "1234567A" has a fitting length and fails on its
    // letter, and an empty text is refused without a box.
    const Case cases[] = {
        {"4006381333931", true, "<b>Ihre Eingabe ist wahrscheinlich ein Barcode!"},
        {"96385074", true, "<b>Ihre Eingabe ist wahrscheinlich ein Barcode!"},
        {"9638507", true, "<b>Ihre Eingabe ist wahrscheinlich ein Barcode!"},
        {"4006381333932", true, "<b>Ihre Eingabe ist wahrscheinlich ein Barcode!"},
        {"40063813339", false, length},
        {"1234567A", false, "<b>EAN-8 oder EAN-13 kann nur Zahlen enthalten."},
        {"", false, nullptr},
    };
    for (const Case& c : cases) {
        Boxes boxes;
        EXPECT_EQ(CheckEANCode(c.text, true, true), c.valid) << c.text;
        if (c.message)
            EXPECT_EQ(boxes.texts, QStringList{PrepareBoxText(QString::fromUtf8(c.message))}) << c.text;
        else
            EXPECT_TRUE(boxes.texts.isEmpty());
        boxes.texts.clear();
        CheckEANCode(c.text, false, false);
        EXPECT_TRUE(boxes.texts.isEmpty());
    }
    Boxes boxes;
    // With the first flag off and the second on, errors raise a box but a valid code doesn't, so
    // the count stays at 1 below.
    EXPECT_FALSE(CheckEANCode("12AB", false, true));
    EXPECT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(CheckEANCode("1234567", false, true));
    EXPECT_EQ(boxes.texts.size(), 1);
}

TEST(RefreshAndRelocate, SameIdDoesNothingAndZeroGoesToTheLast)
{
    db::MemTable t({{"NR", db::FieldType::Integer}, {"NAME", db::FieldType::String, 20}});
    t.Open();
    for (int i = 1; i <= 5; ++i) {
        t.Append();
        t.FieldByName("NR")->SetAsInteger(i);
        t.FieldByName("NAME")->SetAsString(i % 2 ? "odd" : "even");
        t.Post();
    }
    // The filter leaves 1, 3 and 5, and the table stands on 1. Id 0 asks for the last record, so
    // the filter must go and the table must end on 5.
    t.SetFilterText("NAME = 'odd'");
    t.SetFiltered(true);
    t.First();
    QList<bool> calls;
    EXPECT_TRUE(RefreshAndRelocate(t, 0, [&](bool b) { calls << b; }));
    // The callback runs once, with false.
    EXPECT_EQ(calls, QList<bool>{false});
    EXPECT_FALSE(t.Filtered());
    EXPECT_EQ(t.FieldByName("NR")->AsInteger(), 5);
    EXPECT_FALSE(t.ControlsDisabled());

    db::MemTable withId({{"ID", db::FieldType::Integer}});
    withId.Open();
    for (int i = 1; i <= 3; ++i) {
        withId.Append();
        withId.FieldByName("ID")->SetAsInteger(i);
        withId.Post();
    }
    withId.First();
    calls.clear();
    // The table already stands on id 1, so nothing is refreshed, the callback stays silent and the
    // result is false.
    EXPECT_FALSE(RefreshAndRelocate(withId, 1, [&](bool b) { calls << b; }));
    EXPECT_TRUE(calls.isEmpty());
    // An empty callback is allowed even when the table does move.
    EXPECT_TRUE(RefreshAndRelocate(withId, 2, {}));
    EXPECT_EQ(withId.FieldByName("ID")->AsInteger(), 2);
}
