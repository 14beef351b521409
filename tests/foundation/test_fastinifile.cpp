// Tests of the settings file: layout kept on rewrite, comments, duplicates, encodings, locks.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <map>
#include <set>
#include <sys/stat.h>

#include "foundation/fastinifile.h"
#include "platform/filelock.h"
#include "platform/formatsettings.h"
#include "platform/seams.h"
#include "support/testsupport.h"

using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

// Short form for the literals with letters outside ASCII.
QString S(const char* utf8) { return QString::fromUtf8(utf8); }

// An unchanged inode shows that a file was not replaced by a new one. A failing stat gives 0.
ino_t Inode(const QString& path)
{
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Replaces the retry clock: every sleep moves the fake tick count on.
struct FakeClock {
    qint64 now = 1000;
    qint64 slept = 0;
    FakeClock()
    {
        // Sleeping moves the time on instead of waiting, so a retry loop of ten seconds ends at
        // once and slept holds its total.
        SetTickHook([this] { return now; });
        SetSleepHook([this](int ms) { now += ms; slept += ms; });
    }
};

// Starts a second program that holds the file exclusively for `ms` milliseconds.
void StartLocker(QProcess& locker, const QString& path, int ms)
{
    locker.start(testsupport::HelperProgram("inilocker"), {path, QString::number(ms)});
    // The helper's first output is the signal to go on. A failed ASSERT leaves only this function,
    // not the calling test, and needs a void return type.
    ASSERT_TRUE(locker.waitForReadyRead(10000));
}

QString Copy(const TempFolder& dir, const QString& fixture)
{
    // Tests write to this copy, so the fixture itself stays as it is.
    const QString path = dir.file(QStringLiteral("settings.ini"));
    WriteFile(path, ReadFile(testsupport::FixturePath(fixture)));
    return path;
}

} // namespace

TEST(FastIniFile, ReadsLayoutFixture)
{
    TempFolder dir;
    TFastIniFile ini(Copy(dir, "ini/layout.ini"));
    // The value comes without the blanks round it and without the comment behind it; section and
    // key names match in any case.
    EXPECT_EQ(ini.ReadString("General", "Name", "-"), S("Stückliste"));
    EXPECT_EQ(ini.ReadString("general", "COUNT", "-"), "3");
    // " [X]" is no header: its lines belong to the section before it.
    EXPECT_EQ(ini.ReadString("General", "hidden", "-"), "yes");
    EXPECT_EQ(ini.ReadString("X", "hidden", "-"), "-");
    // Lines before the first header cannot be read.
    EXPECT_EQ(ini.ReadString("", "orphan", "-"), "-");
    EXPECT_EQ(ini.ReadString("Colors", "Back", "-"), "clWhite");
    EXPECT_EQ(ini.ReadString("Colors", "Missing", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadString("Nowhere", "Back", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadString("Colors", "", "dflt"), "dflt");
    QStringList list;
    ini.ReadSections(list);
    EXPECT_EQ(list, QStringList({"General", "Colors", "Empty"}));
    // The list still holds the section names at this point; the comparison shows that it is
    // emptied before it is filled.
    ini.ReadSectionValues("Colors", list);
    EXPECT_EQ(list, QStringList({"Back=clWhite", "Front=clBlack"}));
    EXPECT_TRUE(ini.SectionExists("colors"));
    EXPECT_FALSE(ini.SectionExists("Empty"));   // a header without keys
    EXPECT_TRUE(ini.ValueExists("Colors", "FRONT"));
    EXPECT_FALSE(ini.ValueExists("Colors", "Side"));
    EXPECT_FALSE(ini.Modified());
}

TEST(FastIniFile, RewriteKeepsLayout)
{
    TempFolder dir;
    const QString path = Copy(dir, "ini/layout.ini");
    {
        TFastIniFile ini(path);
        // Only this one line may change. Orphan lines, odd spacing, comments and the empty section
        // must come back byte for byte.
        ini.WriteString("Colors", "Front", "clRed");
        ini.UpdateFile();
    }
    const QByteArray expected = S("; program settings\r\norphan=1\r\n\r\n[General]\r\n"
                                  "  Name = Stückliste   ; Anzeigename\r\nCount=3\r\n; trailing comment\r\n\r\n"
                                  " [X]\r\nhidden=yes\r\n[Colors]\r\nBack = clWhite ; note\r\nFront=clRed\r\n"
                                  "[Empty]\r\n").toUtf8();
    EXPECT_EQ(ReadFile(path), expected);

    // Writing what is stored changes nothing and does not touch the file.
    const ino_t before = Inode(path);
    {
        TFastIniFile ini(path);
        ini.WriteString("colors", "FRONT", "clRed");
        // The value is compared with the stored one, with names matched regardless of case, so the
        // destructor finds nothing to write.
        EXPECT_FALSE(ini.Modified());
    }
    EXPECT_EQ(Inode(path), before);
    EXPECT_EQ(ReadFile(path), expected);
}

TEST(FastIniFile, OverwriteKeepsComment)
{
    TempFolder dir;
    const QString path = Copy(dir, "ini/layout.ini");
    TFastIniFile ini(path);
    // A rewritten line loses the blanks round its key: "  Name = " becomes "Name=". "Stückliste"
    // and three blanks fill 13 characters, so "Neu" gets ten blanks and the ";" stays the 14th.
    ini.WriteString("General", "Name", "Neu");
    EXPECT_EQ(ini.ReadString("General", "Name", "-"), "Neu");
    // 21 characters do not fit into the 8 that "clWhite" and its blank took up, so the comment
    // moves right.
    ini.WriteString("Colors", "Back", "eine sehr lange Farbe");
    ini.UpdateFile();
    const QString text = QString::fromUtf8(ReadFile(path));
    // The ";" stays in its column (position 14 of the stored value) ...
    EXPECT_TRUE(text.contains(S("Name=Neu          ; Anzeigename\r\n"))) << text.toStdString();
    // ... or gets a single blank when the new value is too long.
    EXPECT_TRUE(text.contains(S("Back=eine sehr lange Farbe ; note\r\n"))) << text.toStdString();

    // A long note is kept whole.
    const QByteArray note = "; " + QByteArray(400, 'n');
    const QString longPath = WriteFile(dir.file("long.ini"), "[S]\nk=alt " + note + "\n");
    {
        // There is no UpdateFile here: the destructor writes the pending change. The file also
        // shows that "\n" line ends become "\r\n".
        TFastIniFile other(longPath);
        other.WriteString("S", "k", "neu");
    }
    EXPECT_EQ(ReadFile(longPath), "[S]\r\nk=neu " + note + "\r\n");
}

TEST(FastIniFile, CommentsAndQuotes)
{
    TempFolder dir;
    const QString path = WriteFile(dir.file("q.ini"),
                                   "[S]\n ;k=v\nq=\"a;b\" ; note\ns='x'\nc=1;2\nempty=\n");
    TFastIniFile ini(path);
    EXPECT_EQ(ini.ReadString("S", ";k", "-"), "v");   // a ";" after a blank starts no comment line
    // A ";" inside quotes belongs to the value, the one after them starts the comment. The quotes
    // stay as long as StripQuotes is off.
    EXPECT_EQ(ini.ReadString("S", "q", "-"), "\"a;b\"");
    // Without quotes the first ";" cuts the value, even with no blank before it.
    EXPECT_EQ(ini.ReadString("S", "c", "-"), "1");
    EXPECT_EQ(ini.ReadString("S", "empty", "-"), "");  // an empty value is no default
    ini.WriteString("S", "padded", "  x  ");
    EXPECT_EQ(ini.ReadString("S", "padded", "-"), "x");   // as it will read from the file
    // Both switches act when a value is read, so they can be changed after the file is loaded.
    ini.StripQuotes = true;
    EXPECT_EQ(ini.ReadString("S", "q", "-"), "a;b");
    EXPECT_EQ(ini.ReadString("S", "s", "-"), "x");
    ini.StripComments = false;
    EXPECT_EQ(ini.ReadString("S", "c", "-"), "1;2");

    // With neither comments nor quotes stripped, everything behind the "=" comes back.
    TFastIniFile raw(path);
    raw.StripComments = false;
    EXPECT_EQ(raw.ReadString("S", "q", "-"), "\"a;b\" ; note");
}

TEST(FastIniFile, DuplicateSections)
{
    TempFolder dir;
    const QString path = WriteFile(dir.file("d.ini"),
                                   "[A]\nk=1\nk=2\n[B]\nx=1\n[a]\nk=3\nk=4\n; about C\n[C]\nc=1\n");
    TFastIniFile ini(path);
    // The later header wins; within a section the first of two equal keys.
    EXPECT_EQ(ini.ReadString("A", "k", "-"), "3");
    QStringList list;
    ini.ReadSection("A", list);
    EXPECT_EQ(list, QStringList({"k", "k"}));
    ini.ReadSectionValues("A", list);
    // Both lines are listed, but the value is looked up by key, and that finds the first one each
    // time; the 4 never shows.
    EXPECT_EQ(list, QStringList({"k=3", "k=3"}));
    ini.ReadSections(list);
    // Duplicate headers are listed separately and in the spelling of the file.
    EXPECT_EQ(list, QStringList({"A", "B", "a", "C"}));

    // The write changes the line that a read finds: the first k below the later header.
    ini.WriteString("A", "k", "33");
    EXPECT_EQ(ini.ReadString("A", "k", "-"), "33");
    // Only the section that a read finds is erased, here [a]; the one at the top stays and takes
    // over.
    ini.EraseSection("A");
    // The first header is found again; the comment before [C] stays with it.
    EXPECT_EQ(ini.ReadString("A", "k", "-"), "1");
    // Deletes one line, not every k, so the second one becomes visible.
    ini.DeleteKey("A", "k");
    EXPECT_EQ(ini.ReadString("A", "k", "-"), "2");
    ini.UpdateFile();
    EXPECT_EQ(ReadFile(path), QByteArray("[A]\r\nk=2\r\n[B]\r\nx=1\r\n; about C\r\n[C]\r\nc=1\r\n"));
}

TEST(FastIniFile, DuplicateKeysWithKeyTables)
{
    // 250 or more unsplit lines per section turn per-section key tables on:
    // then the last of two equal keys is read.
    TempFolder dir;
    QByteArray big = "[Big]\ndup=first\n";
    for (int i = 0; i < 300; ++i)
        big += "key" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\n";
    big += "DUP=last\n";
    const QString path = WriteFile(dir.file("big.ini"), big);
    TFastIniFile ini(path);
    EXPECT_EQ(ini.ReadString("Big", "dup", "-"), "last");
    EXPECT_EQ(ini.ReadString("Big", "key299", "-"), "299");
    QStringList keys;
    ini.ReadSection("Big", keys);
    // 300 numbered keys plus "dup" and "DUP", which are the same key for a lookup but two lines in
    // the list.
    EXPECT_EQ(keys.size(), 302);
    EXPECT_EQ(keys.first(), "dup");
    EXPECT_EQ(keys.last(), "DUP");
    // DeleteKey removes the first line with the key.
    ini.DeleteKey("Big", "dup");
    ini.ReadSection("Big", keys);
    EXPECT_EQ(keys.first(), "key0");
    // Deleting the first line must not drop the key from the table, since the later line still
    // holds it.
    EXPECT_EQ(ini.ReadString("Big", "dup", "-"), "last");
    // A new key goes behind the last key line and is found at once.
    ini.WriteString("Big", "neu", "1");
    EXPECT_EQ(ini.ReadString("Big", "NEU", "-"), "1");
    ini.ReadSection("Big", keys);
    EXPECT_EQ(keys.last(), "neu");
}

TEST(FastIniFile, EraseSectionKeepsCommentsOfNextSection)
{
    // If a comment stands directly above the next header, everything from the first comment line
    // on stays, blank lines in between included. If a blank line comes before the header, the
    // comments go with the erased section. So "; old", blank, "; about B" stays whole, while ";
    // old" followed by two blanks vanishes. Blank lines before the first comment go in both cases.
    struct Case {
        const char* file;
        const char* after;
    } cases[] = {
        {"[A]\nk=1\n[B]\nb=1\n", "[B]\r\nb=1\r\n"},
        {"[A]\nk=1\n\n[B]\n", "[B]\r\n"},
        {"[A]\nk=1\n; about B\n[B]\n", "; about B\r\n[B]\r\n"},
        {"[A]\nk=1\n\n; about B\n[B]\n", "; about B\r\n[B]\r\n"},
        {"[A]\nk=1\n; old\n\n\n[B]\n", "[B]\r\n"},
        {"[A]\nk=1\n; old\n\n; about B\n[B]\n", "; old\r\n\r\n; about B\r\n[B]\r\n"},
        {"x=0\n[A]\nk=1\n", "x=0\r\n"},
        {"[A]\n[B]\nb=1\n", "[B]\r\nb=1\r\n"},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        const QString path = WriteFile(dir.file("e.ini"), c.file);
        {
            // The inner block ends before the file is read, because the destructor does the
            // writing.
            TFastIniFile ini(path);
            ini.EraseSection("a");
        }
        EXPECT_EQ(ReadFile(path), QByteArray(c.after)) << c.file;
    }
}

TEST(FastIniFile, WritesNewSectionsAndKeys)
{
    TempFolder dir;
    const QString path = WriteFile(dir.file("n.ini"), "[A]\na=1\n\n; end of A\n[B]\nb=1");
    {
        TFastIniFile ini(path);
        ini.WriteString("A", " neu ", "2");     // the key goes before the blank and the comment
        ini.WriteString("C", "c", "3");         // a new section after a blank line
        ini.WriteString("C", "empty", "");      // in memory only, not yet a change
        EXPECT_EQ(ini.ReadString("A", "neu", "-"), "2");
    }
    // "empty=" is in the file because the other writes caused a rewrite. The last line of [B],
    // which had no line end, gets one too.
    EXPECT_EQ(ReadFile(path), QByteArray("[A]\r\na=1\r\nneu=2\r\n\r\n; end of A\r\n[B]\r\nb=1\r\n\r\n[C]\r\nc=3\r\nempty=\r\n"));

    // An empty key with an empty value erases the section.
    {
        TFastIniFile ini(path);
        ini.WriteString("C", "", "");
        // Only an empty key together with an empty value erases; with a value the call does
        // nothing, and [B] is kept.
        ini.WriteString("B", "", "ignored");
    }
    // The blank line put in front of [C] stays when the section is erased.
    EXPECT_EQ(ReadFile(path), QByteArray("[A]\r\na=1\r\nneu=2\r\n\r\n; end of A\r\n[B]\r\nb=1\r\n\r\n"));

    // A value with line breaks stays on its line.
    {
        TFastIniFile ini(path);
        // Each line break character and the NUL turn into one blank, so "\r\n" leaves two and "\n"
        // one. Otherwise "zwei" would start a line of its own and the NUL would end the file's
        // text.
        ini.WriteString("B", "multi", QString("eins\r\nzwei\nd") + QChar(0) + QString("rei"));
    }
    TFastIniFile ini(path);
    EXPECT_EQ(ini.ReadString("B", "multi", "-"), "eins  zwei d rei");
    EXPECT_EQ(ini.ReadString("B", "b", "-"), "1");
}

TEST(FastIniFile, EmptyValueAloneIsNoChange)
{
    TempFolder dir;
    const QString path = dir.file("none.ini");
    {
        TFastIniFile ini(path);
        ini.WriteString("S", "k", "");
        // The empty value can be read back from memory but does not count as a change, so the
        // destructor creates no file.
        EXPECT_FALSE(ini.Modified());
        EXPECT_EQ(ini.ReadString("S", "k", "-"), "");
        ini.WriteString("", "k", "v");         // an empty section name is not written
        EXPECT_FALSE(ini.Modified());
    }
    EXPECT_FALSE(QFile::exists(path));
}

TEST(FastIniFile, LineEnds)
{
    TempFolder dir;
    // "\r", "\n" and "\r\n" each end one line, but "\n\r" ends two, which is why a blank line
    // appears between a and b below. The NUL is added as a character because it would end the
    // literal.
    const QString path = WriteFile(dir.file("le.ini"), QByteArray("[S]\ra=1\n\rb=2\r\n\r\nc=3") + '\0' + "[T]\nd=4");
    TFastIniFile ini(path);
    EXPECT_EQ(ini.ReadString("S", "a", "-"), "1");
    EXPECT_EQ(ini.ReadString("S", "b", "-"), "2");
    EXPECT_EQ(ini.ReadString("S", "c", "-"), "3");
    EXPECT_EQ(ini.ReadString("T", "d", "-"), "-");   // a NUL ends the text
    ini.WriteString("S", "a", "9");
    ini.UpdateFile();
    // What stood behind the NUL is not part of the text and so is not written back.
    EXPECT_EQ(ReadFile(path), QByteArray("[S]\r\na=9\r\n\r\nb=2\r\n\r\nc=3\r\n"));
}

TEST(FastIniFile, CaseFoldingOfWin1252Letters)
{
    TempFolder dir;
    const QString path = WriteFile(dir.file("c.ini"), S("[GÉNÉRAL]\närger=1\nŠÿ=2\nstraße=3\n").toUtf8());
    TFastIniFile ini(path);
    // Names are folded letter by letter, and that has to work outside ASCII as well, including
    // pairs such as "ÿ" and "Ÿ".
    EXPECT_EQ(ini.ReadString(S("général"), S("ÄRGER"), "-"), "1");
    EXPECT_EQ(ini.ReadString(S("Général"), S("šŸ"), "-"), "2");
    // "ß" is one letter and is not expanded to "SS", so this key is another one; the spelling with
    // "ß" matches.
    EXPECT_EQ(ini.ReadString(S("GÉNÉRAL"), S("STRASSE"), "-"), "-");
    EXPECT_EQ(ini.ReadString(S("GÉNÉRAL"), S("STRAßE"), "-"), "3");
}

TEST(FastIniFile, KeepsWin1252Files)
{
    TempFolder dir;
    const QString path = Copy(dir, "ini/win1252.ini");
    const QByteArray original = ReadFile(path);
    {
        TFastIniFile ini(path);
        EXPECT_EQ(ini.ReadString("Firma", "Name", "-"), S("Müller & Söhne"));
        EXPECT_EQ(ini.ReadString("Firma", "Ort", "-"), S("Köln"));
        EXPECT_EQ(ini.ReadString(S("WÄHRUNG"), "Zeichen", "-"), S("€"));
        ini.WriteString("Firma", "Ort", S("Düsseldorf"));
    }
    // Untouched parts keep their Windows-1252 bytes.
    QByteArray expected = original;
    // Everything except the one value has to equal the original bytes, so a rewrite must not
    // convert the file to UTF-8 on the way.
    expected.replace(QByteArray("K\xf6ln ; Sitz"), QByteArray("D\xfcsseldorf ; Sitz"));
    EXPECT_EQ(ReadFile(path), expected);
    // A character Windows-1252 cannot hold turns the file into UTF-8 rather than losing it.
    {
        TFastIniFile ini(path);
        ini.WriteString("Firma", "Name", S("Łódź"));
    }
    TFastIniFile ini(path);
    EXPECT_EQ(ini.ReadString("Firma", "Name", "-"), S("Łódź"));
    // The bytes of the other values change with the encoding, but they must read the same.
    EXPECT_EQ(ini.ReadString("Firma", "Ort", "-"), S("Düsseldorf"));
}

TEST(FastIniFile, TypedValues)
{
    TempFolder dir;
    const QString path = WriteFile(dir.file("t.ini"),
                                   "[T]\nhex=0x1F\nhex2=0X\nneg=-7\nbad=12a\nbool=ja\nbool2=2\n"
                                   "f=12,5\nfdot=12.5\nd=24.12.2026\n");
    TFastIniFile ini(path);
    // 0x1F is 31. A prefix without digits and a number with trailing letters both give the
    // default; "12a" is not read as 12.
    EXPECT_EQ(ini.ReadInteger("T", "hex", 0), 31);
    EXPECT_EQ(ini.ReadInteger("T", "hex2", 5), 5);
    EXPECT_EQ(ini.ReadInteger("T", "neg", 0), -7);
    EXPECT_EQ(ini.ReadInteger("T", "bad", 4), 4);
    // "ja" is no number, so the answer is whatever default is passed in, shown for both. Any text
    // that is a number counts as true if it is not 0, as 2 does.
    EXPECT_TRUE(ini.ReadBool("T", "bool", true));
    EXPECT_FALSE(ini.ReadBool("T", "bool", false));
    EXPECT_TRUE(ini.ReadBool("T", "bool2", false));
    EXPECT_DOUBLE_EQ(ini.ReadFloat("T", "f", 0), 12.5);
    // With a decimal comma set, "12.5" is no number and gives the default; it is not read as 12 or
    // 125.
    EXPECT_DOUBLE_EQ(ini.ReadFloat("T", "fdot", -1), -1);
    EXPECT_DOUBLE_EQ(ini.ReadDate("T", "d", 0), EncodeDate(2026, 12, 24));
    // "12,5" is no date, so the default comes back.
    EXPECT_DOUBLE_EQ(ini.ReadDate("T", "f", -1), -1);

    ini.WriteBool("T", "wb", true);
    ini.WriteFloat("T", "wf", 0.25);
    ini.WriteDate("T", "wd", EncodeDate(2024, 2, 1));
    ini.WriteInteger("T", "wi", -12);
    EXPECT_EQ(ini.ReadString("T", "wb", ""), "1");
    EXPECT_EQ(ini.ReadString("T", "wf", ""), "0,25");
    EXPECT_EQ(ini.ReadString("T", "wd", ""), "01.02.2024");
    EXPECT_EQ(ini.ReadString("T", "wi", ""), "-12");

    // The process-wide format decides, not the system locale.
    GlobalFormat().decimalSeparator = QLatin1Char('.');
    // The same loaded text now reads as a number: the format is applied at the moment of reading,
    // not when the file is loaded.
    EXPECT_DOUBLE_EQ(ini.ReadFloat("T", "fdot", -1), 12.5);
    ini.WriteFloat("T", "wf", 1.5);
    EXPECT_EQ(ini.ReadString("T", "wf", ""), "1.5");
}

TEST(FastIniFile, CompareLists)
{
    // No file is needed, as the comparison works on its arguments alone.
    TFastIniFile ini(QString{});
    EXPECT_EQ(ini.CompareLists({"a", "b"}, {"a"}), 1);
    EXPECT_EQ(ini.CompareLists({"a"}, {"a", "b"}), -1);
    // Upper and lower case differ here, unlike in key names: "B" sorts before "b". If one list is
    // the start of the other, the longer one is greater.
    EXPECT_EQ(ini.CompareLists({"a", "B"}, {"a", "b"}), -1);
    EXPECT_EQ(ini.CompareLists({"a", "c"}, {"a", "b"}), 1);
    EXPECT_EQ(ini.CompareLists({"a", "b"}, {"a", "b"}), 0);
}

TEST(FastIniFile, ClearContentReadsAgain)
{
    TempFolder dir;
    const QString path = WriteFile(dir.file("r.ini"), "[S]\nk=1\n");
    TFastIniFile ini(path);
    EXPECT_EQ(ini.ReadString("S", "k", "-"), "1");
    WriteFile(path, "[S]\nk=2\n");
    // The file is loaded once, on first access; later changes from outside stay unseen until
    // ClearContent.
    EXPECT_EQ(ini.ReadString("S", "k", "-"), "1");
    ini.ClearContent();
    EXPECT_FALSE(ini.Loaded());
    EXPECT_EQ(ini.ReadString("S", "k", "-"), "2");
}

TEST(FastIniFile, KeepsFileMode)
{
    TempFolder dir;
    const QString path = WriteFile(dir.file("m.ini"), "[S]\nk=1\n");
    // The rewrite must carry over the mode set here instead of leaving that of a newly created
    // file.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    {
        TFastIniFile ini(path);
        ini.WriteString("S", "k", "2");
    }
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask removes the file type, which stat returns in the same field.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Hidden files are counted too, since a name with a leading dot would otherwise go unnoticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);   // no temporary file left
}

TEST(FastIniFile, RewriteFollowsSymbolicLink)
{
    TempFolder dir;
    const QString target = WriteFile(dir.file("shared/real.ini"), "[S]\nk=1\n");
    const QString link = dir.file("link.ini");
    ASSERT_TRUE(QFile::link(target, link));
    {
        TFastIniFile ini(link);
        ini.WriteString("S", "k", "2");
    }
    // The link must survive and its target must change. Replacing the path itself would turn the
    // link into a file and leave the shared one at k=1.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadFile(target), QByteArray("[S]\r\nk=2\r\n"));
}

TEST(FastIniFile, BadInput)
{
    TempFolder dir;
    // Binary junk: read as far as the rules reach, no crash.
    QByteArray junk;
    // A fixed seed gives the same junk on every run.
    QRandomGenerator rngStore(0x5eed); auto* rng = &rngStore;
    // The range is 1 to 255: a NUL would end the text and hide the rest of the junk from the
    // reader.
    for (int i = 0; i < 100000; ++i)
        junk += char(rng->bounded(1, 256));
    const QString junkPath = WriteFile(dir.file("junk.ini"), "[S]\nk=v\n" + junk + "\n[T]\nt=1\n");
    {
        TFastIniFile ini(junkPath);
        EXPECT_EQ(ini.ReadString("S", "k", "-"), "v");
        QStringList list;
        // The results are not checked, because the junk may contain lines that look like headers
        // or keys; the calls only have to come back.
        ini.ReadSections(list);
        ini.ReadSection("S", list);
        ini.WriteString("S", "k", "w");
        ini.UpdateFile();
        TFastIniFile again(junkPath);
        EXPECT_EQ(again.ReadString("S", "k", "-"), "w");
    }
    // A line of 1 MB.
    const QByteArray longValue(1 << 20, 'x');
    // The short key behind the long line shows that reading goes on after it; it also has no line
    // end.
    const QString longPath = WriteFile(dir.file("long.ini"), "[S]\nlong=" + longValue + "\nk=1");
    {
        TFastIniFile ini(longPath);
        EXPECT_EQ(ini.ReadString("S", "long", "").size(), longValue.size());
        EXPECT_EQ(ini.ReadString("S", "k", "-"), "1");
    }
    // A file that is a folder reads as empty; writing reports the error.
    const QString folder = dir.file("folder.ini");
    QDir().mkpath(folder);
    TFastIniFile ini(folder);
    EXPECT_EQ(ini.ReadString("S", "k", "dflt"), "dflt");
    ini.WriteString("S", "k", "v");
    try {
        ini.UpdateFile();
        // Reached only if UpdateFile did not throw.
        ADD_FAILURE() << "no error";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.message(), S("Datei %1 kann nicht erstellt werden").arg(folder));
    }
    // The object is destroyed with this change still pending, so the destructor also has to cope
    // with a path it cannot write, without throwing.
    EXPECT_TRUE(ini.Modified());   // the change stays in memory
}

TEST(FastIniFile, LockedFileGivesUpAfterTenSeconds)
{
    TempFolder dir;
    const QString path = WriteFile(dir.file("l.ini"), "[S]\nk=1\n");
    // Must exist before the first read, which would otherwise spend ten real seconds on the lock.
    FakeClock clock;
    FileLock other;
    ASSERT_TRUE(other.tryLock(path, FileLock::Mode::Exclusive));

    TFastIniFile ini(path);
    try {
        ini.ReadString("S", "k", "-");
        ADD_FAILURE() << "no error";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.message(), S("Datei %1 kann nicht geöffnet werden").arg(path));
    }
    // The loop gives up at the first sleep that takes the total past 10000 ms, and may overshoot
    // by 20 ms at most.
    EXPECT_GT(clock.slept, 10000);
    EXPECT_LE(clock.slept, 10020);
    // A failed load must not leave an empty content behind that counts as loaded; the next read
    // would then return defaults instead of trying again.
    EXPECT_FALSE(ini.Loaded());
    other.unlock();
    EXPECT_EQ(ini.ReadString("S", "k", "-"), "1");   // the next access tries again

    // A reader holding the file keeps a writer out.
    ini.WriteString("S", "k", "2");
    // The content is already in memory, so only the write meets this lock. Writing needs the file
    // exclusively, and a shared lock is enough to stop it.
    ASSERT_TRUE(other.tryLock(path, FileLock::Mode::Shared));
    EXPECT_THROW(ini.UpdateFile(), EFCreateError);
    // The failed write keeps the change, so the same UpdateFile succeeds once the lock is gone.
    EXPECT_TRUE(ini.Modified());
    other.unlock();
    ini.UpdateFile();
    EXPECT_FALSE(ini.Modified());
    EXPECT_EQ(ReadFile(path), QByteArray("[S]\r\nk=2\r\n"));
}

TEST(FastIniFile, WaitsForAnotherProgram)
{
    TempFolder dir;
    const QString path = WriteFile(dir.file("p.ini"), "[S]\nk=1\n");
    QProcess locker;
    // Real time and a real second process here, without the fake clock.
    StartLocker(locker, path, 3000);
    QElapsedTimer t;
    t.start();
    TFastIniFile ini(path);
    EXPECT_EQ(ini.ReadString("S", "k", "-"), "1");
    // Less than the 3000 ms of the lock, because part of them may pass before the timer starts.
    // The upper bound stays well below the ten seconds after which a read gives up.
    EXPECT_GT(t.elapsed(), 2500);
    EXPECT_LT(t.elapsed(), 6000);
    locker.waitForFinished();
}

TEST(FastIniFile, GivesUpOnAnotherProgramAfterTenSeconds)
{
    TempFolder dir;
    const QString path = WriteFile(dir.file("p.ini"), "[S]\nk=1\n");
    QProcess locker;
    // The lock has to outlast the ten seconds of retries, or the read would succeed.
    StartLocker(locker, path, 12000);
    QElapsedTimer t;
    t.start();
    TFastIniFile ini(path);
    EXPECT_THROW(ini.ReadString("S", "k", "-"), EFOpenError);
    EXPECT_GT(t.elapsed(), 9900);
    // Below the 12000 ms of the lock, so the error comes from giving up and not from the lock's
    // end.
    EXPECT_LT(t.elapsed(), 11900);
    ASSERT_TRUE(locker.waitForFinished(10000));
    EXPECT_EQ(ini.ReadString("S", "k", "-"), "1");
}

TEST(FastIniFile, KilledWriterLeavesWholeFile)
{
    TempFolder dir;
    const QString path = dir.file("k.ini");
    constexpr int kKeys = 3000;
    QRandomGenerator rngStore(0x5eed); auto* rng = &rngStore;
    int lastSeen = 0;
    for (int round = 0; round < 6; ++round) {
        QProcess writer;
        // The helper goes on rewriting the same file until it is killed, so the kill can come in
        // the middle of a write.
        writer.start(testsupport::HelperProgram("iniwriter"), {"rewrite", path, QString::number(kKeys)});
        ASSERT_TRUE(writer.waitForReadyRead(10000));   // one whole generation is written
        // 1 to 119 ms, so that the rounds stop the writer at different points.
        SleepMs(int(rng->bounded(1, 120)));
        writer.kill();
        writer.waitForFinished();

        const QByteArray bytes = ReadFile(path);
        ASSERT_TRUE(bytes.endsWith("\r\n"));
        TFastIniFile ini(path);
        const int gen = ini.ReadInteger("Head", "gen", 0);
        // Each round writes at least one whole generation before the kill, so the number must have
        // grown since the last round. An empty or missing file would give 0 and fail here.
        EXPECT_GT(gen, lastSeen);
        lastSeen = gen;
        QStringList keys;
        ini.ReadSection("Data", keys);
        ASSERT_EQ(keys.size(), kKeys);
        // The first and the last of the 3000 keys must carry the generation named in [Head]; a
        // file mixed from two generations would differ in one of them.
        const QString value = QStringLiteral("generation %1 ").arg(gen).repeated(4).trimmed();
        EXPECT_EQ(ini.ReadString("Data", "k0", ""), value);
        EXPECT_EQ(ini.ReadString("Data", QStringLiteral("k%1").arg(kKeys - 1), ""), value);
    }
}

using IniModel = std::map<QString, std::map<QString, QString>>;

// Random writes, erasures and deletions against a simple model; the file written
// and read back must hold the same.
static void RandomEditsMatchModel(const QByteArray& initial, IniModel model, quint32 seed)
{
    TempFolder dir;
    const QString path = WriteFile(dir.file("model.ini"), initial);
    QRandomGenerator rng(seed);
    // Gives the prefix with a number from 0 to n - 1, in lower case about half the time, so that
    // edits also hit existing names in another spelling.
    auto name = [&](const char* prefix, int n) {
        QString s = QString::fromLatin1(prefix) + QString::number(rng.bounded(n));
        return rng.bounded(2) ? s.toLower() : s;
    };
    auto ini = std::make_unique<TFastIniFile>(path);
    for (int step = 0; step < 3000; ++step) {
        const QString section = name("S", 6), key = name("K", 12);
        // The model is keyed by upper case names, which makes it ignore case as the file does.
        // This S hides the helper function of that name.
        const QString S = section.toUpper(), K = key.toUpper();
        // Of ten draws one erases a section, one deletes a key and the other eight write, so the
        // file grows enough to have something to remove.
        switch (rng.bounded(10)) {
        case 0:
            ini->EraseSection(section);
            model.erase(S);
            break;
        case 1:
            ini->DeleteKey(section, key);
            // The check is needed because model[S] would create a missing section. Deleting the
            // last key leaves the section in the model, as its header stays in the file.
            if (model.count(S))
                model[S].erase(K);
            break;
        default: {
            // One write in eight on average stores an empty value.
            const QString value = rng.bounded(8) ? QStringLiteral("v%1").arg(step) : QString();
            ini->WriteString(section, key, value);
            model[S][K] = value;
        }
        }
        // True at steps 249, 499 and so on up to 2999, twelve times in all.
        if (step % 250 == 249) {
            // The old object must go first: in a plain assignment the new one would be built
            // before the old one had written the file.
            ini.reset();   // writes the file
            ini = std::make_unique<TFastIniFile>(path);
        }
        if (step % 50 == 0) {
            QStringList sections;
            ini->ReadSections(sections);
            std::set<QString> seen;
            // ReadSections returns the spelling in the file, which depends on the random case of
            // the write that created the section.
            for (const QString& s : sections)
                seen.insert(s.toUpper());
            std::set<QString> expected;
            for (const auto& [s, keys] : model)
                expected.insert(s);
            ASSERT_EQ(seen, expected) << "step " << step;
            for (const auto& [s, keys] : model) {
                QStringList list;
                ini->ReadSection(s, list);
                // The count catches surplus or doubled lines, which the lookups below cannot see.
                ASSERT_EQ(list.size(), qsizetype(keys.size())) << "step " << step << " section " << s.toStdString();
                // The unusual default tells a missing key from one with an empty value.
                for (const auto& [k, v] : keys)
                    ASSERT_EQ(ini->ReadString(s.toLower(), k, "<missing>"), v) << "step " << step;
            }
        }
    }
}

TEST(FastIniFile, RandomEditsMatchAModelAndSurviveReload)
{
    // The model lists S1 without keys, because a header followed only by a comment still counts as
    // a section.
    RandomEditsMatchModel("; head\n[S0]\nk0=a\n\n; note\n[S1]\n; only a comment\n\n[S2]\nk1=b\nk2=c\n",
                          {{"S0", {{"K0", "a"}}}, {"S1", {}}, {"S2", {{"K1", "b"}, {"K2", "c"}}}}, 4711);
}

TEST(FastIniFile, RandomEditsWithKeyTablesMatchAModel)
{
    // Sections of 300 lines each: per-section key tables are on from the first load.
    QByteArray file = "; head\n";
    IniModel model;
    for (int s = 0; s < 3; ++s) {
        const QString section = QStringLiteral("S%1").arg(s);
        file += "[" + section.toLatin1() + "]\n";
        auto& keys = model[section];
        for (int k = 0; k < 300; ++k) {
            // Values differ between sections, for example key f5 is 5 in S0 and 2005 in S2, so a
            // lookup in the wrong table shows. The edits use only K names, so an f line can vanish
            // only with its whole section.
            file += "f" + QByteArray::number(k) + "=" + QByteArray::number(s * 1000 + k) + "\n";
            keys[QStringLiteral("F%1").arg(k)] = QString::number(s * 1000 + k);
        }
        // S0 runs straight into the next header; S1 ends in a comment, S2 in a blank line.
        if (s == 1)
            file += "; end of S1\n";
        else if (s == 2)
            file += "\n";
    }
    RandomEditsMatchModel(file, model, 815);
}

// Every section with its values, as a reader sees them.
static std::map<QString, QStringList> ReadAllValues(TFastIniFile& ini)
{
    // The map sorts by name, so comparing two results says nothing about the order of sections,
    // but the order of values within a section does count.
    std::map<QString, QStringList> all;
    QStringList sections;
    ini.ReadSections(sections);
    for (const QString& s : sections) {
        QStringList values;
        ini.ReadSectionValues(s, values);
        all[s] = values;
    }
    return all;
}

// A line that a lookup passed and no write touched goes back as it was read: neither a
// text line with blanks or control characters before "[" nor a key line whose key
// starts with ";" after them turns into a header or a comment on the next read.
TEST(FastIniFile, UntouchedLinesWriteBackAsRead)
{
    // The third and fourth fields of thought are simple: a line without "=" holds no key, while "
    // [K=v]" is split at the "=" into "[K" and "v]". Control characters before a key are dropped
    // like blanks, which makes "; K" a key.
    struct Case {
        const char* line;
        const char* key;     // a key the line holds, or nullptr
        const char* value;
    } cases[] = {
        {" [X]", nullptr, nullptr},
        {"\t[X]", nullptr, nullptr},
        {"\x18\x18[X]", nullptr, nullptr},
        {"\x02; K=v", "; K", "v"},
        {" [K=v]", "[K", "v]"},
        {"  Name = Wert   ; Anzeigename", "Name", "Wert"},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const QByteArray line(c.line);
        const QString path = WriteFile(dir.file("lines.ini"), "[S]\r\nk=1\r\n" + line + "\r\nz=2\r\n");
        {
            TFastIniFile ini(path);
            // z stands behind the line under test, so this lookup has to pass over that line, and
            // it must still belong to [S].
            EXPECT_EQ(ini.ReadString("S", "z", "-"), "2");
            if (c.key)
                EXPECT_EQ(ini.ReadString("S", c.key, "-"), c.value);
            // A change to another key forces the rewrite; the line under test itself is not
            // written to.
            ini.WriteString("S", "k", "3");
            ini.UpdateFile();
        }
        EXPECT_EQ(ReadFile(path), "[S]\r\nk=3\r\n" + line + "\r\nz=2\r\n");
        TFastIniFile again(path);
        QStringList sections;
        again.ReadSections(sections);
        EXPECT_EQ(sections, QStringList{"S"});
        EXPECT_EQ(again.ReadString("S", "z", "-"), "2");
        if (c.key) {
            EXPECT_EQ(again.ReadString("S", c.key, "-"), c.value);
            // a new value keeps the key a key
            again.WriteString("S", c.key, "neu");
            again.UpdateFile();
            TFastIniFile third(path);
            EXPECT_EQ(third.ReadString("S", c.key, "-"), "neu");
            third.ReadSections(sections);
            EXPECT_EQ(sections, QStringList{"S"});
        }
    }
}

// A second byte-order mark is text of the first line, in UTF-8 and in Windows-1252
// files alike: the rewrite keeps both, so "[A]" does not become a section.
TEST(FastIniFile, DoubleByteOrderMarkStaysText)
{
    TempFolder dir;
    // The byte 0x96 on its own is not valid UTF-8, so the second file is taken as Windows-1252 in
    // spite of its marks.
    for (const QByteArray tail : {QByteArray("x=1\n"), QByteArray("x=\x96\n")}) {
        const QByteArray head = "\xEF\xBB\xBF\xEF\xBB\xBF[A]\nk=v\n[B]\n";
        const QString path = WriteFile(dir.file("bom.ini"), head + tail);
        {
            TFastIniFile ini(path);
            // Only the first mark is removed. The second stands before "[", so the line is no
            // header and k lies outside any section.
            EXPECT_EQ(ini.ReadString("A", "k", "-"), "-");
            ini.WriteString("B", "y", "2");
        }
        const QByteArray written = ReadFile(path);
        EXPECT_TRUE(written.startsWith("\xEF\xBB\xBF\xEF\xBB\xBF[A]\r\nk=v\r\n[B]\r\n")) << written.toHex().toStdString();
        TFastIniFile ini(path);
        EXPECT_EQ(ini.ReadString("A", "k", "-"), "-");
        EXPECT_EQ(ini.ReadString("B", "y", "-"), "2");
    }
}

// Settings files from outside: after a write of another value, every section and
// value reads as before, and a second write cycle changes nothing else.
TEST(FastIniFile, OutsideFilesKeepTheirSettingsOnWrite)
{
    const QDir fixtures(testsupport::FixturePath("ini/outside"));
    const QStringList files = fixtures.entryList(QDir::Files);
    // With an empty folder the loop below would check nothing and still pass.
    EXPECT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        TempFolder dir;
        const QString path = Copy(dir, "ini/outside/" + name);
        std::map<QString, QStringList> before;
        {
            TFastIniFile ini(path);
            // Read before the write, in the same object, as the state to compare with.
            before = ReadAllValues(ini);
            ini.WriteString("Neu", "Wert", "1");
            ini.UpdateFile();
        }
        QByteArray first;
        {
            TFastIniFile ini(path);
            std::map<QString, QStringList> after = ReadAllValues(ini);
            EXPECT_EQ(after["Neu"], QStringList{"Wert=1"});
            // The added section is taken out again, so that what remains must equal the former
            // state exactly.
            after.erase("Neu");
            EXPECT_EQ(after, before);
            first = ReadFile(path);
            // Writing 2 and then 1 makes a change but ends at the stored value, so the file is
            // written again and must match the first result byte for byte.
            ini.WriteString("Neu", "Wert", "2");
            ini.WriteString("Neu", "Wert", "1");
            ini.UpdateFile();
        }
        EXPECT_EQ(ReadFile(path), first);
    }
}
