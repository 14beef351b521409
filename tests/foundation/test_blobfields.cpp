// Tests of compressed blob fields and zlib streams: written and read back, caps, bad data.
#include <gtest/gtest.h>

#include "foundation/blobfields.h"
#include "platform/db/dbconnection.h"
#include "platform/db/memtable.h"
#include "platform/db/sqltable.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <zlib.h>

using namespace db;

namespace {

QByteArray Deflate(const QByteArray& data, int windowBits)
{
    // The zeroed structure selects zlib's own allocator. The sign and size of windowBits choose
    // the wrapping: 15 writes a zlib stream, 31 (15 + 16) gzip and -15 raw deflate without header
    // or checksum.
    z_stream zs{};
    deflateInit2(&zs, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // Room for the largest possible result plus a reserve, so that a single call with Z_FINISH
    // completes the stream. The buffer is cut to the bytes really written afterwards.
    QByteArray out(int(deflateBound(&zs, uLong(data.size())) + 32), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(int(zs.total_out));
    deflateEnd(&zs);
    return out;
}

// Counts what is written without keeping it.
class CountingDevice : public QIODevice {
public:
    qint64 count = 0;
    CountingDevice() { open(QIODevice::WriteOnly); }
protected:
    qint64 readData(char*, qint64) override { return -1; }
    // Reporting the full length tells QIODevice that everything was taken.
    qint64 writeData(const char*, qint64 len) override { count += len; return len; }
};

class BlobTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        conn.Open(dir.path());
        conn.CreateTable({"setup", {{"Ident", FieldType::Integer, 0, false}, {"MemoItem", FieldType::Memo, 0, false},
                                    {"Logo", FieldType::Blob, 0, false}}, {{"Ident", {"Ident"}, 0}}});
        table = std::make_unique<SqlTable>(&conn, "setup");
        table->Open();
    }
    QByteArray RoundTrip(const QByteArray& stored, const char* field = "Logo")
    {
        table->Append();
        table->FieldByName(field)->SetAsBytes(stored);
        table->Post();
        // Filled beforehand so that the loader has to replace old content; for an empty field the
        // result must be empty, not "vorher".
        QByteArray out("vorher");
        LoadBlobDecompressed(*table, field, out);
        return out;
    }
    // Members are destroyed in reverse order: the table goes before its connection, and the
    // connection before the folder that holds its files.
    testsupport::TempFolder dir;
    DbConnection conn;
    std::unique_ptr<SqlTable> table;
};

} // namespace

TEST_F(BlobTable, WrittenCompressedAndReadBack)
{
    QByteArray data;
    for (int i = 0; i < 5000; ++i)
        data += "Zeile " + QByteArray::number(i) + " mit Umlauten \xc3\xa4\xc3\xb6\r\n";
    table->Append();
    SaveStreamToBlobCompressed(*table, data, "Logo");
    SaveStreamToBlobCompressed(*table, data, "MemoItem");
    table->Post();
    const QByteArray stored = table->FieldByName("Logo")->AsBytes();
    ASSERT_FALSE(stored.isEmpty());
    // The first byte of a zlib stream made with deflate and a 32 KB window.
    EXPECT_EQ(uchar(stored[0]), 0x78);
    EXPECT_LT(stored.size(), data.size() / 3);
    QByteArray back;
    LoadBlobDecompressed(*table, "Logo", back);
    EXPECT_EQ(back, data);
    LoadBlobDecompressed(*table, "MemoItem", back);
    EXPECT_EQ(back, data);
    // The second reader must give the same bytes from the memo field as LoadBlobDecompressed.
    LoadAdsMemoInflated(*table, "MemoItem", back);
    EXPECT_EQ(back, data);
}

TEST_F(BlobTable, ReadingCases)
{
    const QByteArray text = "Schrauben, Muttern und Scheiben in allen Größen. ";
    QByteArray data;
    for (int i = 0; i < 50; ++i)
        data += text;
    struct Case { const char* name; QByteArray stored; QByteArray expected; };
    const QByteArray zlib = Deflate(data, 15);
    // What does not inflate completely comes back byte for byte as stored. The text beginning with
    // C is a trap: the low bits of that letter (0x43) read like the header of a final raw deflate
    // block with fixed codes. With the wrong checksum all data can be inflated and only the last
    // byte gives the damage away. The garbage states its length of 13 because it contains a zero
    // byte, at which a plain C string would end.
    const std::vector<Case> cases = {
        {"gzip", Deflate(data, 31), data},
        {"raw deflate", Deflate(data, -15), data},
        {"plain text beginning with C", "C:\\Daten\\Bild.jpg und mehr", "C:\\Daten\\Bild.jpg und mehr"},
        {"plain text", text, text},
        {"truncated zlib", zlib.left(zlib.size() / 2), zlib.left(zlib.size() / 2)},
        {"zlib with a wrong checksum", zlib.left(zlib.size() - 1) + char(zlib.back() ^ 0x55),
                                       zlib.left(zlib.size() - 1) + char(zlib.back() ^ 0x55)},
        {"raw deflate with garbage behind", Deflate(data, -15) + "xyz", Deflate(data, -15) + "xyz"},
        {"garbage", QByteArray("\x78\x9c\xff\xff\x00\x01garbage", 13), QByteArray("\x78\x9c\xff\xff\x00\x01garbage", 13)},
        {"empty", QByteArray(), QByteArray()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundTrip(c.stored), c.expected) << c.name;
    EXPECT_EQ(RoundTrip(text, "MemoItem"), text);

    // the engine reader takes what is no complete zlib stream as stored
    QByteArray out;
    table->Append();
    table->FieldByName("MemoItem")->SetAsString("Notiz ohne Kompression");
    table->Post();
    LoadAdsMemoInflated(*table, "MemoItem", out);
    EXPECT_EQ(out, "Notiz ohne Kompression");
    table->Edit();
    // Three bytes less cut into the four-byte checksum at the end: the compressed data is whole
    // but the stream is not, so the stored bytes are returned.
    table->FieldByName("MemoItem")->SetAsBytes(zlib.left(zlib.size() - 3));
    table->Post();
    LoadAdsMemoInflated(*table, "MemoItem", out);
    EXPECT_EQ(out, zlib.left(zlib.size() - 3));
}

TEST_F(BlobTable, ErrorsOfTheDataset)
{
    QByteArray out("alt");
    // LoadBlobDecompressed answers an unknown field with an empty result, and a closed table below
    // likewise. LoadAdsMemoInflated and the writer throw for an unknown field.
    LoadBlobDecompressed(*table, "GIBTESNICHT", out);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_THROW(SaveStreamToBlobCompressed(*table, "x", "Logo"), DbError);        // not editing
    // With a record being edited, the next exception can only come from the unknown field name.
    table->Append();
    EXPECT_THROW(SaveStreamToBlobCompressed(*table, "x", "GIBTESNICHT"), DbError);
    table->Cancel();
    EXPECT_THROW(LoadAdsMemoInflated(*table, "GIBTESNICHT", out), DbError);
    table->Close();
    out = "alt";
    LoadBlobDecompressed(*table, "Logo", out);
    EXPECT_TRUE(out.isEmpty());
}

TEST(ZlibStreams, LevelsTypesAndPositions)
{
    const QByteArray data = QByteArray(100000, 'a') + QByteArray("Ende");
    for (int level = 0; level < 4; ++level)
        for (int type = 0; type < 3; ++type) {
            const QByteArray packed = ZCompressBytes(data, level, type);
            QBuffer src;
            // The bytes behind the stream show where reading ends: for types 0 and 1 the source
            // must stand exactly behind the packed data, so that a caller can go on reading there.
            src.setData(packed + "REST");
            src.open(QIODevice::ReadOnly);
            QBuffer dst;
            dst.open(QIODevice::WriteOnly);
            if (type == 2) {   // raw deflate must use up its input
                EXPECT_THROW(ZDecompressStream(src, dst), EDecompressionError);
                // After the refusal the source is back at its start. The same raw data without the
                // extra bytes inflates, as the next check shows.
                EXPECT_EQ(src.pos(), 0);
                EXPECT_EQ(InflateOrStored(packed), data);
                continue;
            }
            ZDecompressStream(src, dst);
            EXPECT_EQ(dst.data(), data) << level << type;
            EXPECT_EQ(src.pos(), packed.size());
        }
    EXPECT_EQ(uchar(ZCompressBytes("x")[0]), 0x78);
    // The levels run from 0 to 3, so 4 is refused.
    EXPECT_THROW(ZCompressBytes("x", 4, 0), ECompressionError);
}

TEST(ZlibStreams, InflatingStopsAtTheCap)
{
    // a 257 MB stream of zeros: refused at the 256 MB cap without keeping the output
    QByteArray zeros(1 << 20, '\0');
    QBuffer packed;
    packed.open(QIODevice::WriteOnly);
    {
        z_stream zs{};
        deflateInit2(&zs, 1, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY);
        QByteArray out(1 << 16, '\0');
        // Feeds the same block of 1 MiB 257 times, so the big input never exists in memory. Only
        // the last round finishes the stream.
        for (int i = 0; i < 257; ++i) {
            zs.next_in = reinterpret_cast<Bytef*>(zeros.data());
            zs.avail_in = uInt(zeros.size());
            const int flush = i == 256 ? Z_FINISH : Z_NO_FLUSH;
            // A completely filled output buffer may mean that zlib holds more, so it is called
            // again until some room is left over. Stopping earlier would lose output.
            do {
                zs.next_out = reinterpret_cast<Bytef*>(out.data());
                zs.avail_out = uInt(out.size());
                deflate(&zs, flush);
                packed.write(out.constData(), out.size() - zs.avail_out);
            } while (zs.avail_out == 0);
        }
        deflateEnd(&zs);
    }
    QBuffer src;
    src.setData(packed.data());
    src.open(QIODevice::ReadOnly);
    CountingDevice sink;
    EXPECT_THROW(ZDecompressStream(src, sink), EDecompressionError);
    // The sink received nothing at all, so a refused stream leaves no partial output behind.
    EXPECT_EQ(sink.count, 0);
    EXPECT_EQ(InflateOrStored(packed.data()), packed.data());
    // below the cap it inflates
    src.seek(0);
    // The limit is a parameter: 300 MiB lets the same 257 MiB through.
    ZDecompressStream(src, sink, 300LL * 1024 * 1024);
    EXPECT_EQ(sink.count, 257LL * 1024 * 1024);
}

TEST(FastMemoryStream, GrowsByHalfItsCapacity)
{
    TFastMemoryStream s;
    s.open(QIODevice::WriteOnly);
    s.write(QByteArray(1000, 'x'));
    const qint64 first = s.buffer().capacity();
    EXPECT_GE(first, 1000);
    // This makes 1000 + first bytes, more than the buffer holds, so it must grow. If first is
    // 1000, 2000 bytes are needed and the capacity must reach at least 2500, which leaves half of
    // the old capacity spare.
    s.write(QByteArray(int(first), 'y'));
    EXPECT_GE(s.buffer().capacity(), first * 2 + first / 2);
    EXPECT_EQ(s.size(), 1000 + first);
}

TEST(BlobFieldsInMemory, SameRulesOnMemTables)
{
    MemTable m({{"DATA", FieldType::Blob, 0, false}});
    m.Open();
    m.Append();
    // The same two helpers work on a table in memory, without connection or folder.
    SaveStreamToBlobCompressed(m, "Hallo Welt", "DATA");
    m.Post();
    QByteArray out;
    LoadBlobDecompressed(m, "DATA", out);
    EXPECT_EQ(out, "Hallo Welt");
}
