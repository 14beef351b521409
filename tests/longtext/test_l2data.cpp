// Tests of the long-text header, working folder, file copies and a grid row's long-text data.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <sys/stat.h>

#include "foundation/fileutils.h"
#include "longtext/storage/l2data.h"
#include "platform/textcodec.h"
#include "support/testsupport.h"

using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

// Spaces in the literal group the bytes into four-byte words; they are removed before decoding.
QByteArray Hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// A failed write is recorded as a test failure but doesn't stop the test, so the caller still gets
// whatever bytes reached the buffer.
QByteArray HeaderBytes(const TAddMessage& m)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadWrite);
    EXPECT_TRUE(TOrderL2Data::WriteHeader(&buf, m));
    return bytes;
}

// The -1 defaults can't be mistaken for a real length or position, both of which may be 0 for a
// file without a header.
struct ReadResult {
    TAddMessage message;
    qint64 length = -1;
    qint64 pos = -1;
};

// The position is taken straight after the read, so tests can check that the stream stands where
// the body begins as well as what length was reported.
ReadResult ReadBytes(const QByteArray& bytes)
{
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    ReadResult r;
    TOrderL2Data::ReadHeaderEx(&buf, r.length, r.message);
    r.pos = buf.pos();
    return r;
}

} // namespace

TEST(L2Header, BytesOfTheUsualHeader)
{
    const QByteArray bytes = HeaderBytes(CreateAddMessage());
    // Five signature words (20 bytes) are followed by the number of dimensions, the low bound and
    // the high bound, all little-endian. Bounds 0 to 0x14 = 20 give 21 values. Each empty value
    // takes 8 bytes, a type word and a zero length, so the whole header is 20 + 12 + 21 * 8 = 200
    // bytes.
    QByteArray expected = Hex("12B50900 D0810000 CF040000 2F2C0000 6F020000 01000000 00000000 14000000");
    for (int i = 0; i < 21; ++i)
        expected += Hex("00010000 00000000");
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(bytes.size(), 200);
    // The four extra bytes stand for a body: the read has to stop at 200 and leave them in the
    // stream.
    const ReadResult r = ReadBytes(bytes + "body");
    EXPECT_EQ(r.length, 200);
    EXPECT_EQ(r.pos, 200);
    EXPECT_EQ(r.message.Values.size(), 21u);
}

TEST(L2Header, TextsAreWindows1252)
{
    TAddMessage m = CreateAddMessage();
    m.SetText(3, QStringLiteral("Größe €"));
    const QByteArray bytes = HeaderBytes(m);
    // The length word counts encoded bytes: in Windows-1252 each of the seven characters takes one
    // byte, with the euro sign as 80. UTF-8 would need 11 bytes here.
    EXPECT_TRUE(bytes.contains(Hex("00010000 07000000 4772F6DF652080")));
    EXPECT_EQ(ReadBytes(bytes).message.Text(3), QStringLiteral("Größe €"));
}

// Files that are not what they claim give empty values, never an error.
TEST(L2Header, ShortDamagedAndForeignHeaders)
{
    const QByteArray sig = L2Signature();
    // High bound 2 gives three values: "1", an empty one and "C". Their lengths of 1, 0 and 1 make
    // the packet 20 + 12 + 9 + 8 + 9 = 58 bytes.
    const QByteArray three = sig + Hex("01000000 00000000 02000000") + Hex("00010000 01000000 31") +
                             Hex("00010000 00000000") + Hex("00010000 01000000 43");
    const QByteArray full = HeaderBytes(CreateAddMessage());
    // `count` is the number of values afterwards, 21 being the default set that replaces an
    // unusable packet. `length` is how far the reader got: 0 without a full signature, 24 after a
    // refused dimension count (20 + 4), 32 after a refused high bound (20 + 12), and 40 when the
    // first value's type and length were read but its text would run past the end.
    struct Case {
        const char* name;
        QByteArray bytes;
        size_t count;
        qint64 length;
    } cases[] = {
        {"0 bytes", {}, 21, 0},
        {"10 bytes", QByteArray(10, 'x'), 21, 0},
        {"19 bytes of signature", sig.left(19), 21, 0},
        {"signature only", sig, 21, 20},
        {"three values", three, 3, three.size()},
        {"cut packet", full.left(120), 21, 120},
        {"two dimensions", sig + Hex("02000000 00000000 00000000"), 21, 24},
        {"high bound 2^31-1", sig + Hex("01000000 00000000 FFFFFF7F"), 21, 32},
        {"length beyond the file", sig + Hex("01000000 00000000 00000000 00010000 FFFFFF00"), 21, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult r = ReadBytes(c.bytes);
        EXPECT_EQ(r.message.Values.size(), c.count);
        EXPECT_EQ(r.length, c.length);
        EXPECT_EQ(r.pos, c.length);
        // Index 5 is past the end of the three-value message, so this also checks that reading a
        // text out of range gives an empty string.
        EXPECT_EQ(r.message.Text(5), QString());
    }
    const ReadResult r3 = ReadBytes(three);
    EXPECT_EQ(r3.message.Text(0), QStringLiteral("1"));
    EXPECT_EQ(r3.message.Text(2), QStringLiteral("C"));
}

TEST(L2Header, DamagedPacketFindsTheBodyByItsTag)
{
    // High bound 5 announces six values, but the first claims 0xFFFF bytes that aren't there. The
    // packet ends at byte 40 and the tag follows the 7 bytes of "garbage", so the stream has to be
    // left at 47, on the tag and not behind it.
    const QByteArray bytes = L2Signature() + Hex("01000000 00000000 05000000 00010000 FFFF0000") + "garbageTVLTBODYrest";
    const ReadResult r = ReadBytes(bytes);
    EXPECT_EQ(r.message.Values.size(), 21u);
    EXPECT_EQ(r.pos, bytes.indexOf("TVLTBODY"));
}

TEST(L2Header, StoredValuesKeepTheirCountAndTypes)
{
    // 25 is more than the usual 21, so the count must come from the file. The integer among the
    // strings shows that the type is stored for each value.
    TAddMessage m;
    for (int i = 0; i < 25; ++i)
        m.Values.push_back(TVariant::String(QString::number(i)));
    m.Values[7] = TVariant::Integer(42);
    const ReadResult r = ReadBytes(HeaderBytes(m));
    ASSERT_EQ(r.message.Values.size(), 25u);
    EXPECT_EQ(r.message.Values[7].VType(), int(varInteger));
    EXPECT_EQ(r.message.Text(24), QStringLiteral("24"));
    // Setting index 1 of an empty message grows it to two values, and the skipped index 0 reads as
    // empty.
    TAddMessage small;
    small.SetText(1, QStringLiteral("C"));
    EXPECT_EQ(small.Values.size(), 2u);
    EXPECT_EQ(small.Text(0), QString());
}

TEST(L2Header, RandomBytesNeverCrash)
{
    QRandomGenerator random(testsupport::TestSeed());
    auto* rng = &random;
    for (int i = 0; i < 300; ++i) {
        QByteArray bytes = L2Signature();
        const int n = int(rng->bounded(200));
        for (int k = 0; k < n; ++k)
            bytes.append(char(rng->bounded(256)));
        // Writing one dimension right behind the 20-byte signature gets every third input past the
        // dimension check, so the random bytes reach the bounds and values too.
        if (i % 3 == 0)
            bytes.replace(20, 4, Hex("01000000"));
        const ReadResult r = ReadBytes(bytes);
        EXPECT_LE(r.pos, bytes.size());
    }
}

// ---- working folder and copies ----

TEST(L2WorkFolder, PrivateAndNamedForTheProcess)
{
    const QString folder = GetL2TempFolder();
    EXPECT_TRUE(folder.endsWith(QLatin1Char('/')));
    EXPECT_TRUE(folder.contains(QStringLiteral("KVTempDir")) && folder.contains(QStringLiteral("/_L2_Temp/")));
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    // The mask drops the file type bits. Access for the owner alone is part of the contract, as
    // the folder holds working copies of texts.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A second call gives the same folder, which lets other tests compare paths against it at any
    // time.
    EXPECT_EQ(GetL2TempFolder(), folder);
    const QString name = TOrderL2Data::NewTempFileName();
    EXPECT_TRUE(name.startsWith(folder) && name.endsWith(QStringLiteral(".RVF")));
    // The name is merely reserved by its uniqueness; creating the file is left to the caller.
    EXPECT_FALSE(QFileInfo::exists(name));
}

TEST(L2WorkFolder, TwoProcessesStartedTogetherGetTwoFoldersGoneAfterExit)
{
    QProcess a, b;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The helper has to stay alive after printing its folder, otherwise the folder could be gone
    // before the checks below look at it.
    env.insert(QStringLiteral("L2_WAIT_INPUT"), QStringLiteral("1"));
    a.setProcessEnvironment(env);
    b.setProcessEnvironment(env);
    // Both are started before either is waited for, so their start-ups can overlap and compete for
    // a folder name.
    a.start(testsupport::HelperProgram(QStringLiteral("l2tempfolder")), {});
    b.start(testsupport::HelperProgram(QStringLiteral("l2tempfolder")), {});
    ASSERT_TRUE(a.waitForReadyRead(10000));
    ASSERT_TRUE(b.waitForReadyRead(10000));
    const QString fa = QString::fromLocal8Bit(a.readLine()).trimmed();
    const QString fb = QString::fromLocal8Bit(b.readLine()).trimmed();
    EXPECT_NE(fa, fb);
    EXPECT_TRUE(QFileInfo(fa).isDir());
    EXPECT_TRUE(QFileInfo(fb).isDir());
    // End of input lets the helpers finish. Each must have removed its folder by the time its
    // process has ended.
    a.closeWriteChannel();
    b.closeWriteChannel();
    ASSERT_TRUE(a.waitForFinished(10000));
    ASSERT_TRUE(b.waitForFinished(10000));
    EXPECT_FALSE(QFileInfo::exists(fa));
    EXPECT_FALSE(QFileInfo::exists(fb));
}

TEST(L2Copy, SizesAndBlocks)
{
    TempFolder tmp;
    for (int size : {0, 1, 61440, 150000}) {
        SCOPED_TRACE(size);
        QByteArray data(size, '\0');
        for (int i = 0; i < size; ++i)
            data[i] = char(i * 7);
        const QString src = WriteFile(tmp.file(QStringLiteral("src.bin")), data);
        // Nothing here creates the subfolders, so the first copy has to. The later, larger sizes
        // overwrite the target of the pass before.
        const QString dst = tmp.file(QStringLiteral("deep/er/dst.RVF"));
        CopyFileChunked(src, dst);
        EXPECT_EQ(ReadFile(dst), data);
    }
}

TEST(L2Copy, MissingSourceRaisesAndLeavesNoTarget)
{
    TempFolder tmp;
    const QString dst = tmp.file(QStringLiteral("dst.RVF"));
    // The source must be opened before the target is touched: a failed copy may neither create a
    // target nor, as checked next, empty an existing one.
    EXPECT_THROW(CopyFileChunked(tmp.file(QStringLiteral("none.RVF")), dst), EFileError);
    EXPECT_FALSE(QFileInfo::exists(dst));
    WriteFile(dst, "old");
    EXPECT_THROW(CopyFileChunked(tmp.file(QStringLiteral("none.RVF")), dst), EFileError);
    EXPECT_EQ(ReadFile(dst), QByteArray("old"));
    // Onto itself: nothing is emptied.
    CopyFileChunked(dst, dst);
    EXPECT_EQ(ReadFile(dst), QByteArray("old"));
    // Unlike CopyFileChunked, these two accept a missing source without raising: the first leaves
    // the target alone, the second returns an empty name.
    TOrderL2Data::CopyFileIfExists(tmp.file(QStringLiteral("none.RVF")), dst);
    EXPECT_EQ(ReadFile(dst), QByteArray("old"));
    EXPECT_EQ(TOrderL2Data::CopyToNewTempFile(tmp.file(QStringLiteral("none.RVF"))), QString());
}

TEST(L2Names, FolderNamesAndUniqueNames)
{
    TempFolder tmp;
    EXPECT_EQ(TOrderL2Data::AppendRVFExt(QStringLiteral("a")), QStringLiteral("a.RVF"));
    EXPECT_EQ(TOrderL2Data::RVFFileNameIn(QStringLiteral("x"), QStringLiteral("12")), QStringLiteral("x/12.RVF"));
    // A trailing backslash already counts as a separator, so no slash is added.
    EXPECT_EQ(TOrderL2Data::RVFFileNameIn(QStringLiteral("x\\"), QStringLiteral("12")), QStringLiteral("x\\12.RVF"));
    WriteFile(tmp.file(QStringLiteral("12.RVF")), "x");
    EXPECT_TRUE(TOrderL2Data::RVFFileExists(tmp.path(), QStringLiteral("12")));
    EXPECT_FALSE(TOrderL2Data::RVFFileExists(tmp.path(), QStringLiteral("13")));
    const QString prefix = tmp.file(QStringLiteral("L"));
    const QString u = TOrderL2Data::UniqueFileName(prefix);
    EXPECT_TRUE(u.startsWith(prefix) && u.endsWith(QStringLiteral(".RVF")));
    const QString copy = TOrderL2Data::CopyToNewTempFile(tmp.file(QStringLiteral("12.RVF")));
    EXPECT_TRUE(copy.startsWith(GetL2TempFolder()));
    EXPECT_EQ(ReadFile(copy), QByteArray("x"));
}

// ---- row data ----

TEST(OrderL2Data, LifeOfARow)
{
    // State follows the row through the test: 0 when cleared, 1 after Init, 2 once GetWorkFile has
    // made a working copy of the stored file, 3 when marked deleted.
    TempFolder tmp;
    TOrderL2Data d;
    EXPECT_FALSE(d.HasData());
    const QString missing = tmp.file(QStringLiteral("missing.RVF"));
    // Init takes the name without checking the file. HasData therefore says yes, while GetFileName
    // returns an empty name because the file doesn't exist.
    d.Init(missing, false);
    EXPECT_EQ(d.WorkFile, missing);
    EXPECT_EQ(d.State, 1);
    EXPECT_TRUE(d.HasData());
    EXPECT_EQ(d.GetFileName(), QString());

    TOrderL2Data k;
    // With true the name is not taken over, yet State still becomes 1.
    k.Init(missing, true);
    EXPECT_EQ(k.WorkFile, QString());
    EXPECT_EQ(k.State, 1);

    const QString stored = WriteFile(tmp.file(QStringLiteral("stored.RVF")), "stored");
    TOrderL2Data r;
    r.StoredFile = stored;
    EXPECT_EQ(r.GetFileName(), stored);
    // Asking for the working file copies the stored one into the temp folder. From then on
    // GetFileName prefers the copy to StoredFile.
    const QString work = r.GetWorkFile();
    EXPECT_TRUE(work.startsWith(GetL2TempFolder()));
    EXPECT_EQ(ReadFile(work), QByteArray("stored"));
    EXPECT_EQ(r.State, 2);
    EXPECT_EQ(r.GetFileName(), work);
    EXPECT_EQ(ReadFile(r.CopyToTempFile()), QByteArray("stored"));
    EXPECT_TRUE(r.CopyToFile(tmp.file(QStringLiteral("P"))).startsWith(tmp.file(QStringLiteral("P"))));

    TOrderL2Data copy;
    // Assign takes over the file name, not a new copy of the file, so both rows now refer to one
    // working file. A source of the base class, as below, changes nothing.
    copy.Assign(&r);
    EXPECT_EQ(copy.WorkFile, work);
    EXPECT_EQ(copy.State, 2);
    TCustomL2Data base;
    copy.Assign(&base);
    EXPECT_EQ(copy.WorkFile, work);

    const QString target = tmp.file(QStringLiteral("out/target.RVF"));
    // The result is 1 when a file was copied and 0 when there was nothing to copy.
    EXPECT_EQ(r.SaveToFile(target), 1);
    EXPECT_EQ(ReadFile(target), QByteArray("stored"));

    // This deletes the working file from disk at once, so `copy` is left with the name of a file
    // that no longer exists.
    r.MarkDeleted();
    EXPECT_EQ(r.State, 3);
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_FALSE(r.HasData());
    EXPECT_EQ(r.SaveToFile(target), 0);

    r.Clear();
    EXPECT_EQ(r.State, 0);
    EXPECT_TRUE(r.WorkFile.isEmpty() && r.StoredFile.isEmpty());
}

TEST(OrderL2Data, SaveOntoItsOwnWorkingFileThroughALinkCopiesNothing)
{
    TempFolder tmp;
    TOrderL2Data d;
    d.WorkFile = WriteFile(tmp.file(QStringLiteral("work.RVF")), "content");
    const QString link = tmp.file(QStringLiteral("link.RVF"));
    ASSERT_TRUE(QFile::link(d.WorkFile, link));
    // The link has another path but leads to the same file. Comparing names alone would miss that,
    // and opening the target for writing would empty the source before it was read.
    EXPECT_EQ(d.SaveToFile(link), 0);
    EXPECT_EQ(d.SaveToFile(d.WorkFile), 0);
    EXPECT_EQ(ReadFile(d.WorkFile), QByteArray("content"));
    // Another letter case is another file here.
    EXPECT_EQ(d.SaveToFile(tmp.file(QStringLiteral("WORK.RVF"))), 1);
    EXPECT_EQ(ReadFile(d.WorkFile), QByteArray("content"));
}

TEST(OrderL2Data, LoadAndDeleteTempFile)
{
    TempFolder tmp;
    TOrderL2Data d;
    // A missing file leaves the row as it was, with no state and no name.
    d.LoadFromFile(tmp.file(QStringLiteral("none.RVF")));
    EXPECT_EQ(d.State, 0);
    EXPECT_TRUE(d.WorkFile.isEmpty());
    d.LoadFromFile(WriteFile(tmp.file(QStringLiteral("a.RVF")), "a"));
    EXPECT_EQ(d.State, 1);
    EXPECT_TRUE(d.StoredFile.isEmpty());
    const QString work = d.WorkFile;
    EXPECT_EQ(ReadFile(work), QByteArray("a"));
    // The file goes but WorkFile keeps its name, so a non-empty WorkFile doesn't prove that the
    // file exists.
    d.DeleteTempFile();
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_EQ(d.WorkFile, work);
}
