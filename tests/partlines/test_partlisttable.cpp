// Tests of the part-list table: made when allowed, writes, oversized and foreign texts.
#include "partlistfolder.h"
#include "partlines/partlisttable.h"
#include "platform/db/dbconnection.h"
#include "platform/textcodec.h"
#include "support/storedtexts.h"

namespace {

// Checks how part-list texts are kept in the PARTLIST table, found by article id. Tests write
// through the table class and look at the raw bytes through a second table object on the same
// connection, or put raw bytes in and read them through the class. The messages collected by the
// fixture count as a result too: they must stay empty unless a test provokes a failure.
class PartListTable : public PartListFolder {};

QByteArray StoredData(db::DbConnection& conn, int id)
{
    db::SqlTable t(&conn, "PARTLIST", "IDORGPART");
    t.Open();
    return t.FindKey({id}) ? t.FieldByName("DATA")->AsBytes() : QByteArray("<none>");
}

int RecordCount(db::DbConnection& conn)
{
    db::SqlTable t(&conn, "PARTLIST");
    t.Open();
    return t.RecordCount();
}

} // namespace

TEST_F(PartListTable, OpenCreatesTheTableOnlyWhenAllowed)
{
    TLinkTableClass closed(&conn, false);
    EXPECT_FALSE(closed.Active());
    EXPECT_FALSE(conn.TableExists("PARTLIST"));
    // Reading from a table that is not open gives an empty text and no message.
    EXPECT_EQ(closed.ReadPartListText(1), "");

    TLinkTableClass table(&conn, true);
    ASSERT_TRUE(table.Active());
    EXPECT_EQ(table.GetTable()->IndexName(), "IDORGPART");
    const db::TableDef def = conn.TableSchema("PARTLIST");
    QStringList fields, indexes;
    for (const auto& f : def.fields)
        fields << f.name;
    for (const auto& i : def.indexes)
        indexes << i.name;
    EXPECT_EQ(fields, QStringList({"ID", "IdOrgPart", "Flags", "GR", "INFO", "DATA", "BZK", "ARTN"}));
    // Field order is checked as it stands, but indexes are sorted first, so their order does not
    // matter.
    indexes.sort(Qt::CaseInsensitive);
    EXPECT_EQ(indexes, QStringList({"BZK", "Flags", "ID", "IDORGPART"}));
    EXPECT_TRUE(table.CreateTable(folder.path(), db::stLocal));   // exists: nothing to do
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(PartListTable, WriteInsertsOnceThenEditsAndKeepsCharacters)
{
    TLinkTableClass table(&conn, true);
    const QString screw = WritePartListText(0, {Line("2", "Schraube Ø 8", "1,5")});
    // An empty answer means the text was written.
    EXPECT_EQ(table.WritePartListText(screw, 7), "");
    EXPECT_EQ(StoredData(conn, 7), PartListTextToBytes(screw));
    EXPECT_TRUE(StoredData(conn, 7).contains("Schraube \xd8 8"));   // Windows-1252 byte of Ø
    EXPECT_EQ(table.ReadPartListText(7), screw);

    // Ł and ż have no byte in Windows-1252, so this text has to be stored as UTF-8.
    const QString bearing = WritePartListText(0, {Line("1", "Łożysko", "3")});
    EXPECT_EQ(table.WritePartListText(bearing, 7), "");
    // The second write for the same article changed its record instead of adding one.
    EXPECT_EQ(RecordCount(conn), 1);
    EXPECT_TRUE(StoredData(conn, 7).contains("Łożysko"));   // UTF-8
    EXPECT_EQ(table.ReadPartListText(7), bearing);
    EXPECT_EQ(table.ReadPartListText(8), "");
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(PartListTable, OversizedTextIsRefusedAndTheOldOneStays)
{
    TLinkTableClass table(&conn, true);
    const QString small = WritePartListText(0, {Line("1", "A", "1")});
    ASSERT_EQ(table.WritePartListText(small, 3), "");
    // 100000 characters is the first length refused, 99999 still fits; so the message gives an
    // excess of 0 %.
    const QString answer = table.WritePartListText(QString(100000, 'x'), 3);
    EXPECT_TRUE(answer.contains("[0 %]")) << answer.toStdString();
    EXPECT_EQ(table.ReadPartListText(3), small);
    // The refusal is shown once as well as returned.
    ASSERT_EQ(messages.size(), 1);
}

TEST_F(PartListTable, RandomOrHugeDataReadsWithoutHarm)
{
    TLinkTableClass table(&conn, true);
    db::SqlTable raw(&conn, "PARTLIST");
    raw.Open();
    QByteArray noise;
    // 7919 is odd, so each run of 256 steps gives every byte value once, including those that
    // Windows-1252 leaves undefined.
    for (int i = 0; i < 4096; ++i)
        noise += char((i * 7919) % 256);
    // Written past the table class, whose size check would refuse the second text.
    raw.Append();
    raw.FieldByName("IdOrgPart")->SetAsInteger(1);
    raw.FieldByName("DATA")->SetAsBytes(noise);
    raw.Post();
    raw.Append();
    raw.FieldByName("IdOrgPart")->SetAsInteger(2);
    raw.FieldByName("DATA")->SetAsBytes(QByteArray(10 * 1024 * 1024, 'a'));
    raw.Post();
    // Each byte becomes one character, so none is dropped or merged.
    EXPECT_EQ(table.ReadPartListText(1).size(), 4096);
    // The table class still returns this text; it is the format's reader that marks it oversized.
    const QString huge = table.ReadPartListText(2);
    EXPECT_TRUE(ReadPartListText(huge).oversized);
}

TEST_F(PartListTable, FolderThatCannotBeOpenedShowsTheLeadIn)
{
    db::DbConnection broken;   // never connected
    TLinkTableClass table(&broken, true);
    EXPECT_FALSE(table.Active());
    ASSERT_EQ(messages.size(), 1);
    // Only the lead-in is compared; the reason after it is left open.
    EXPECT_TRUE(messages[0].startsWith("<B>PARTLIST kann nicht geöffnet werden:")) << messages[0].toStdString();
}

// Each text is written, then read by a table opened anew: exactly what was written
// comes back. Text that fits Windows-1252 is stored in it (as the suite's other
// programs read it); other text carries the mark and keeps the print flags visible to them.
TEST_F(PartListTable, StoredTextReadsBackExactly)
{
    for (const testsupport::StoredTextCase& c : testsupport::kStoredTexts) {
        SCOPED_TRACE(c.name);
        // Flags 3 sets both print flags, so the header has two lines to find again.
        const QString text = WritePartListText(3, {Line("2", c.text, "3,5")});
        {
            // The inner block ends the writing table before the text is read, so nothing can come
            // from its memory. Each case replaces the record of the one before.
            TLinkTableClass table(&conn, true);
            ASSERT_EQ(table.WritePartListText(text, 11), "");
        }
        const QByteArray bytes = StoredData(conn, 11);
        if (WrittenAsWin1252(text))
            EXPECT_EQ(bytes, ToWin1252(text));
        else
            EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF\r\nPrintable_pn_print=1\r\n")) << bytes.left(40).toHex().toStdString();
        // The mark stands on a line of its own; directly before the first flag it would become
        // part of that flag's name, and a Windows-1252 reader would miss it.
        EXPECT_EQ(ReadPartListText(FromWin1252(bytes)).flags, 3);   // as a Windows-1252 reader sees it

        // Creation is not allowed here, so the table must already exist.
        TLinkTableClass reopened(&conn, false);
        const QString back = reopened.ReadPartListText(11);
        EXPECT_EQ(back, text);
        EXPECT_EQ(ReadPartListText(back).lines.value(0)[plfBezeichnung1], c.text);
    }
    EXPECT_TRUE(messages.isEmpty());
}

// Lists written by the suite's other programs: Windows-1252 bytes without a mark.
TEST_F(PartListTable, UnmarkedWindows1252ListsReadAsBefore)
{
    // The last three hold bytes that would also make sense as UTF-8, or as the mark, but inside a
    // field. Without a mark at the start of the text they must be read as Windows-1252. Some
    // literals are split because a following "e" or "a" would count as part of the hex escape.
    const struct {
        QByteArray stored;
        QString description;
    } cases[] = {
        {"Gr\xfc\xdf" "e \x80 5\xb0", QString::fromUtf8("Grüße € 5°")},
        {"Rohr \xd8\xbc Zoll", QString::fromUtf8("Rohr Ø¼ Zoll")},
        {"\xef\xbb\xbf" "alias", QString::fromUtf8("ï»¿alias")},
        {"M\xc3\xbcller", QString::fromUtf8("MÃ¼ller")},
    };
    TLinkTableClass table(&conn, true);
    db::SqlTable raw(&conn, "PARTLIST");
    raw.Open();
    int id = 20;
    for (const auto& c : cases) {
        raw.Append();
        raw.FieldByName("IdOrgPart")->SetAsInteger(++id);
        // A full line of twelve fields, with quantity 1, the description and price 2, after a
        // header that sets only the first print flag.
        raw.FieldByName("DATA")->SetAsBytes("Printable_pn_print=1\r\n\x08;\"1\";;\"" + c.stored + "\";;;\"2\";;;;;\r\n");
        raw.Post();
        const TPartListContent read = ReadPartListText(table.ReadPartListText(id));
        EXPECT_EQ(read.flags, 1);
        EXPECT_EQ(read.lines.value(0)[plfBezeichnung1], c.description) << c.stored.toHex().toStdString();
    }
}
