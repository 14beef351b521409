// Tests of splitting a record's search words.
#include <gtest/gtest.h>

#include "platform/db/memtable.h"
#include "tablegrids/gridtexthelpers.h"

using namespace db;

// Splits sample texts into words, then checks those words against the fields of one stored record.
// One word found in one of the fields is enough for a match.
TEST(GridTextHelpers, SearchWordsOfARecord)
{
    QStringList words;
    SplitSearchWords(words, "M6 schraub*");
    EXPECT_EQ(words.join('|'), "M6|schraub|");     // short words stay; the star is cut out
    SplitSearchWords(words, "a,b", [](const QString& s) { return s.toUpper(); });
    // The words of the first call are gone, so the list is refilled, not extended. The optional
    // function is applied to the words.
    EXPECT_EQ(words.join('|'), "A|B");

    MemTable t({{"ID", FieldType::Integer}, {"BZK", FieldType::String, 100}, {"MEM", FieldType::Memo}});
    t.Open();
    t.Append();
    t.FieldByName("ID")->SetAsInteger(4711);
    t.FieldByName("BZK")->SetAsString(QString::fromUtf8("Dübel"));
    t.FieldByName("MEM")->SetAsString("verzinkt");
    t.Post();
    const std::vector<Field*> fields{t.FieldByName("ID"), t.FieldByName("BZK"), t.FieldByName("MEM")};
    struct Case { const char* text; bool match; };
    // Case is ignored, umlauts included, and a word may sit inside a field text, as zink does in
    // verzinkt. The integer field is not searched, so 4711 fails.
    const Case cases[] = {{"DÜBEL", true}, {"zink", true}, {"4711", false}, {"mutter", false}, {"mutter zink", true}, {"", false}};
    for (const Case& c : cases) {
        SplitSearchWords(words, QString::fromUtf8(c.text));
        EXPECT_EQ(RecordMatchesSearchWords(words, fields), c.match) << c.text;
    }
}
