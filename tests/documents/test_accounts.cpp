// Tests of the mail account file: passwords and texts kept, columns, keys, exports, bad files.
#include "documents/sending/accounts.h"
#include "foundation/cipher.h"
#include "foundation/csvreader.h"
#include "foundation/fileutils.h"
#include "platform/textcodec.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// A private temporary folder for the test's ".sac" exports.
class PrivateTemp {
public:
    // The old TMPDIR is read before the body replaces it. The destructor body runs before the
    // members are destroyed, so TMPDIR no longer points at dir_ by the time dir_ goes away.
    PrivateTemp() : old_(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(dir_.path()));
    }
    ~PrivateTemp() { qputenv("TMPDIR", old_); }
    QString path() const { return dir_.path(); }

private:
    testsupport::TempFolder dir_;
    QByteArray old_;
};

// The values of the file lines, split by a plain reading of the format.
QList<QStringList> Lines(const QByteArray& bytes)
{
    QList<QStringList> out;
    // The encoding is given outright because cipher bytes can look like UTF-8. The values come
    // back still escaped, so tests compare them with "%|" or call UnescapeCsvField themselves. The
    // comma after the last value adds one empty field at the end.
    TCSVReader r(bytes, ',', TCSVReader::Encoding::Win1252);
    for (r.First(); !r.Eof(); r.Next()) {
        QStringList values;
        for (int i = 0; i < r.FieldCount(); ++i)
            values << r.GetField(i);
        out << values;
    }
    return out;
}

// The returned reference points at the list's own record, so fields set through it afterwards are
// saved too. The callers finish with one record before they add the next. The name also feeds the
// server, user and password, so "A" gets "smtp.a.de", "A-user" and "A-geheim".
TACC& AddAccount(TAccounts& list, const QString& name, const QString& caption = QString())
{
    TACC& a = list.Add();
    a.Name = name;
    a.Caption = caption;
    a.SmtpServer = "smtp." + name.toLower() + ".de";
    a.SmtpUser = name + "-user";
    a.SmtpPassword = name + "-geheim";
    return a;
}

// The bytes run 1, 8, 15 and so on, wrapping from 253 (i = 36) to 5 (i = 37). Zero cannot occur,
// and as 7 and 255 share no factor, any 255 bytes in a row hold each value from 1 to 255 once. A
// run of 300 therefore covers every character a password can hold except NUL.
QString Win1252Run(int n)
{
    QByteArray bytes;
    for (int i = 0; i < n; ++i)
        bytes.append(char(1 + (i * 7) % 255));
    return FromWin1252(bytes);
}

// A password whose cipher bytes under the default key are valid UTF-8 with a
// two-byte sequence (C3 A4): the detecting reader would turn them into one character.
QString PasswordWithUtf8Cipher(const QByteArray& key)
{
    // Tries up to 255 * 255 = 65,025 two-byte passwords, leaving out NUL. An empty result means
    // that no pair fits the key, and the caller has to check for it, or the UTF-8 case would
    // silently turn into a second empty password.
    for (int a = 1; a < 256; ++a)
        for (int b = 1; b < 256; ++b) {
            const QByteArray plain = QByteArray(1, char(a)) + char(b);
            const QByteArray cipher = EncryptBytes(plain, key);
            if (quint8(cipher[0]) == 0xC3 && quint8(cipher[1]) == 0xA4)
                return FromWin1252(plain);
        }
    return {};
}

} // namespace

TEST(Accounts, PasswordsAndTextsSurviveSaveAndLoad)
{
    const QByteArray key = AccountCipherKey();
    const QString utf8Cipher = PasswordWithUtf8Cipher(key);
    ASSERT_FALSE(utf8Cipher.isEmpty());
    // Each password aims at a different layer: nothing at all, plain text, characters that the
    // escaping or the line format uses itself, every byte value, and cipher bytes that look like
    // UTF-8.
    const QStringList passwords = {"", "geheim", "a%b\"c\r\nd", Win1252Run(300), utf8Cipher};
    for (const QString& password : passwords) {
        SCOPED_TRACE(password.left(20).toStdString());
        TAccounts list;
        TACC& a = AddAccount(list, "Büro");
        a.PopPassword = password;
        a.SmtpPassword = password;
        a.Imap.ImapPassword = password;
        const QByteArray bytes = list.SaveToBytes();

        const QList<QStringList> lines = Lines(bytes);
        // One line must come out even for the password that contains CR LF, since a raw break
        // inside a value could split the record.
        ASSERT_EQ(lines.size(), 1);
        ASSERT_EQ(lines[0].size(), 38);   // 37 values, each followed by ","
        // column 9 unescaped and deciphered gives the password back
        EXPECT_EQ(FromWin1252(DecryptBytes(ToWin1252(UnescapeCsvField(lines[0][9])), key)), password);
        // An empty password has nothing to encipher, so its column may equal it. For the others
        // the column must differ from the plain text.
        if (!password.isEmpty())
            EXPECT_NE(lines[0][9], password);

        TAccounts back;
        back.LoadFromBytes(bytes);
        ASSERT_EQ(back.Count(), 1);
        EXPECT_EQ(back.Items(0).PopPassword, password);
        EXPECT_EQ(back.Items(0).SmtpPassword, password);
        EXPECT_EQ(back.Items(0).Imap.ImapPassword, password);
        EXPECT_EQ(back.Items(0).Name, "Büro");
    }
}

TEST(Accounts, FileBytes)
{
    TAccounts empty;
    EXPECT_TRUE(empty.SaveToBytes().isEmpty());
    QBuffer buffer;
    // The buffer starts with old content and its position at the end. Saving an empty list must
    // leave size 0, which shows that SaveToStream replaces what is there and does not append.
    buffer.setData("alt");
    buffer.open(QIODevice::ReadWrite);
    buffer.seek(3);
    empty.SaveToStream(buffer);
    EXPECT_EQ(buffer.size(), 0);

    TAccounts list;
    TACC& a = AddAccount(list, "Büro");
    a.CardTemplate1 = "<B a=\"1\">";
    a.Kind = 10;
    a.Flag0 = true;
    AddAccount(list, "Lager");
    list.SaveToStream(buffer);
    // The stream is left at its start, so a caller can read the saved bytes without seeking first.
    EXPECT_EQ(buffer.pos(), 0);
    const QByteArray bytes = buffer.data();
    EXPECT_TRUE(bytes.endsWith(",\r\n"));
    EXPECT_EQ(bytes.count("\r\n"), 2);
    // The leading "1" is Flag0, which was set above and goes into column 0.
    EXPECT_TRUE(bytes.startsWith("\"1\",\""));
    // In Windows-1252 the ü is the single byte FC, where UTF-8 would have written C3 BC.
    EXPECT_TRUE(bytes.contains(QByteArray("\"B\xFCro\"")));   // Windows-1252
    EXPECT_TRUE(bytes.contains("\"<B a=%|1%|>\""));             // quote escape of the templates
    const QList<QStringList> lines = Lines(bytes);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0][16], "10");
    EXPECT_EQ(lines[0][18], "Büro");
    EXPECT_EQ(lines[1][18], "Lager");
    EXPECT_EQ(lines[1][15], DefaultCardTemplate1().replace('"', "%|"));   // no template: the built-in one
    // The two templates are stored in reverse: number 2 in column 14, number 1 in column 15. The
    // defaults are compared in escaped form because Lines does not undo "%|".
    EXPECT_EQ(lines[1][14], DefaultCardTemplate2().replace('"', "%|"));
    EXPECT_TRUE(DefaultCardTemplate1().startsWith("<FONT  color=\"#000099FF\" size=\"20\""));
    // every value quoted: a line ends with a quote, a comma, CR LF
    for (const QByteArray& line : bytes.split('\n'))
        if (!line.isEmpty())
            EXPECT_TRUE(line.endsWith("\",\r"));
}

TEST(Accounts, ColumnsReadAndNormalised)
{
    // The index is the zero-based column and the value goes between the quotes as it stands, so a
    // row has to supply its own escapes. The column text serves just to label a failure.
    struct Case {
        const char* column;
        int index;
        QByteArray value;
        std::function<bool(const TACC&)> check;
    };
    // Reading tidies some columns and leaves others alone. A colour of 0 or junk becomes clNone, a
    // kind of 7 or "x" becomes 0, and a copy address without "@" is dropped. A file name loses its
    // folders with either kind of slash, so "C:\konten\a/b.txt" gives "b.txt". In escaped text
    // "%c" is a CR and "%%" a percent sign, which turns "a%cb%%" into a, CR, b, %.
    const std::vector<Case> cases = {
        {"colour 0", 12, "0", [](const TACC& a) { return a.Colour1 == tcolor::clNone; }},
        {"colour red", 13, "clRed", [](const TACC& a) { return a.Colour2 == tcolor::clRed; }},
        {"colour junk", 12, "junk", [](const TACC& a) { return a.Colour1 == tcolor::clNone; }},
        {"kind 10", 16, "10", [](const TACC& a) { return a.Kind == 10; }},
        {"kind 1", 16, "1", [](const TACC& a) { return a.Kind == 1; }},
        {"kind 7", 16, "7", [](const TACC& a) { return a.Kind == 0; }},
        {"kind x", 16, "x", [](const TACC& a) { return a.Kind == 0; }},
        {"bcc without @", 22, "keine", [](const TACC& a) { return a.BccAddresses.isEmpty(); }},
        {"bcc", 22, "a@b.de", [](const TACC& a) { return a.BccAddresses == "a@b.de"; }},
        {"trimmed server", 6, "  smtp.de ", [](const TACC& a) { return a.SmtpServer == "smtp.de"; }},
        {"trimmed imap", 26, " i ", [](const TACC& a) { return a.Imap.ImapText26 == "i"; }},
        {"untrimmed sender", 24, " Max ", [](const TACC& a) { return a.SenderName == " Max "; }},
        {"file name", 11, "C:\\konten\\a/b.txt", [](const TACC& a) { return a.FileName == "b.txt"; }},
        {"flag 1", 21, "1", [](const TACC& a) { return a.Flag21; }},
        {"flag other", 21, "ja", [](const TACC& a) { return !a.Flag21; }},
        {"escaped text", 35, "a%cb%%", [](const TACC& a) { return a.Text35 == "a\rb%"; }},
        {"template quote", 15, "x%|y", [](const TACC& a) { return a.CardTemplate1 == "x\"y"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        QByteArray line;
        // Builds a full line of 37 values in which the column under test and the name in column 18
        // are the ones filled, so a failed check points to that one column.
        for (int i = 0; i < 37; ++i)
            line += "\"" + (i == c.index ? c.value : QByteArray(i == 18 ? "N" : "")) + "\",";
        TAccounts list;
        list.LoadFromBytes(line + "\r\n");
        ASSERT_EQ(list.Count(), 1);
        EXPECT_TRUE(c.check(list.Items(0)));
        EXPECT_FALSE(list.Items(0).OmitFile);
    }

    // a line of 20 values: the rest empty, false, kind 0, no colour
    QByteArray shortLine;
    // The values fill columns 0 to 19, so Flag19 is read as true while Flag20, one past the end,
    // falls back to false. The missing line break at the end does not matter.
    for (int i = 0; i < 20; ++i)
        shortLine += "\"1\",";
    TAccounts list;
    list.LoadFromBytes(shortLine);
    ASSERT_EQ(list.Count(), 1);
    const TACC& a = list.Items(0);
    EXPECT_TRUE(a.Flag19);
    EXPECT_FALSE(a.Flag20);
    EXPECT_TRUE(a.Caption.isEmpty());
    EXPECT_TRUE(a.Imap.ImapPassword.isEmpty());
    EXPECT_EQ(a.Kind, 1);
    EXPECT_EQ(a.CardTemplate1, "1");
    TAccounts list2;
    // With five values the colour, kind and template columns are absent, not just empty. The
    // built-in template is filled in on loading as well as on saving.
    list2.LoadFromBytes("\"\",\"\",\"\",\"\",\"\",\r\n");
    EXPECT_EQ(list2.Items(0).Colour1, tcolor::clNone);
    EXPECT_EQ(list2.Items(0).Kind, 0);
    EXPECT_EQ(list2.Items(0).CardTemplate1, DefaultCardTemplate1());

    // black cannot be stored; OmitFile empties the file name; the record stays as it was
    TAccounts out;
    TACC& b = AddAccount(out, "B");
    // Colour 0 in a file is read as no colour, as the first case above shows, so black is written
    // as clNone. That change and the emptied file name affect the saved bytes, not the record.
    b.Colour1 = 0;
    b.FileName = "/x/y/karte.txt";
    b.OmitFile = true;
    const QList<QStringList> lines = Lines(out.SaveToBytes());
    EXPECT_EQ(lines[0][12], "clNone");
    EXPECT_EQ(lines[0][11], "");
    EXPECT_EQ(b.FileName, "/x/y/karte.txt");
    EXPECT_EQ(b.Colour1, 0);
}

TEST(Accounts, FindSortAndKeys)
{
    TAccounts list;
    AddAccount(list, "Büro").SmtpPort = "1";
    AddAccount(list, "büro").SmtpPort = "2";
    // The search ignores case for umlauts too. Both names match "BÜRO", and the one added first is
    // returned, as its port 1 shows.
    ASSERT_NE(list.FindByName("BÜRO"), nullptr);
    EXPECT_EQ(list.FindByName("BÜRO")->SmtpPort, "1");
    EXPECT_EQ(list.FindByName("nicht"), nullptr);

    TAccounts sorted;
    // Accounts without a caption are sorted by their name, and the comparison goes by Windows-1252
    // byte. The sort keys are therefore B (42), a (61), b (62) twice and Ä (C4), which puts the
    // capital B before the small a.
    AddAccount(sorted, "z", "b");
    AddAccount(sorted, "a");
    AddAccount(sorted, "Ä");           // 0xC4 after every ASCII letter
    AddAccount(sorted, "B");
    AddAccount(sorted, "b2", "b");     // equal caption: keeps its place after "z"
    sorted.SortByCaption();
    QStringList names;
    for (int i = 0; i < sorted.Count(); ++i)
        names << sorted.Items(i).Name;
    EXPECT_EQ(names, QStringList({"B", "a", "z", "b2", "Ä"}));

    // another key reads other passwords
    TAccounts list3;
    AddAccount(list3, "K").SmtpPassword = "geheim";
    const QByteArray bytes = list3.SaveToBytes();
    TAccounts other;
    // The key has to be set before loading, because the passwords are deciphered while the file is
    // read. A wrong key raises no error here; it just yields a different password.
    other.CipherKey = "anderer";
    other.LoadFromBytes(bytes);
    EXPECT_NE(other.Items(0).SmtpPassword, "geheim");
    TAccounts same;
    same.LoadFromBytes(bytes);
    EXPECT_EQ(same.Items(0).SmtpPassword, "geheim");
}

TEST(Accounts, CipherKeyFromTheWorkstationSettings)
{
    EXPECT_EQ(AccountCipherKey(), "k4mw2t7qe");
    const QString ini = testsupport::ProgramFolder() + "/KORVA.INI";
    testsupport::WriteFile(ini, "[MAIL]\r\nAccountCipherKey=andererschluessel\r\n");
    EXPECT_EQ(AccountCipherKey(), "andererschluessel");
    // A list takes its key when it is constructed, so the settings file must be in place first.
    // The call above already returned the built-in key, which shows that AccountCipherKey does not
    // hold on to its first answer.
    TAccounts list;
    EXPECT_EQ(list.CipherKey, "andererschluessel");
    const QByteArray before = testsupport::ReadFile(ini);
    { TAccounts again; AddAccount(again, "A"); again.SaveToBytes(); }
    EXPECT_EQ(testsupport::ReadFile(ini), before);   // never written back
}

TEST(Accounts, ExportPutsTheNamedAccountFirst)
{
    PrivateTemp temp;
    TAccounts list;
    AddAccount(list, "A");
    AddAccount(list, "B");
    AddAccount(list, "C");
    // The name is matched without regard to case, so "c" finds "C". The second argument chooses
    // what a missing account does: false returns an empty path, true throws.
    const QString path = list.ExportAccountFile("c", false);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(path.endsWith(".sac"));
    EXPECT_TRUE(path.startsWith(GetProgramTempFolder()));
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The export contains account passwords, so the owner alone may read and write it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const QList<QStringList> lines = Lines(testsupport::ReadFile(path));
    ASSERT_EQ(lines.size(), 3);
    // The named account swaps places with the first one: A, B, C becomes C, B, A, and not C, A, B.
    // The list in memory keeps its own order, as the checks below confirm.
    EXPECT_EQ(lines[0][18], "C");
    EXPECT_EQ(lines[1][18], "B");
    EXPECT_EQ(lines[2][18], "A");
    EXPECT_EQ(list.Items(0).Name, "A");
    EXPECT_EQ(list.Items(2).Name, "C");
    // every export is a new file
    const QString second = list.ExportAccountFile("A", false);
    EXPECT_NE(second, path);
    EXPECT_TRUE(QFileInfo::exists(path));

    EXPECT_TRUE(list.ExportAccountFile("X", false).isEmpty());
    EXPECT_TRUE(list.ExportAccountFile("", false).isEmpty());
    try {
        list.ExportAccountFile("X", true);
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Account \"X\" not found");
    }
}

TEST(Accounts, ExportIntoABadTemporaryFolderFails)
{
    TAccounts list;
    AddAccount(list, "A");
    const QByteArray old = qgetenv("TMPDIR");
    testsupport::TempFolder base;
    // a temporary "folder" that is a file
    const QString file = testsupport::WriteFile(base.file("keinordner"), "x");
    qputenv("TMPDIR", QFile::encodeName(file));
    EXPECT_THROW(list.ExportAccountFile("A", false), EFileError);
    // a temporary path over 255 characters: refused, nothing left behind
    QString deep = base.path();
    // A round adds 41 characters, so the path ends up 260 to 300 long while each folder name stays
    // at 40. The folder is then really created, so the failure comes from the length and not from
    // a missing folder.
    while (deep.size() < 260)
        deep += "/" + QString(40, 'x');
    ASSERT_TRUE(QDir().mkpath(deep));
    qputenv("TMPDIR", QFile::encodeName(deep));
    try {
        list.ExportAccountFile("A", false);
        ADD_FAILURE() << "no exception";
    } catch (const EFileError& e) {
        EXPECT_TRUE(e.message().contains("255"));
    }
    EXPECT_TRUE(QDir(deep + "/KVTempDir").entryList(QDir::Files).isEmpty());
    qputenv("TMPDIR", old);
}

TEST(Accounts, BadFiles)
{
    TAccounts list;
    // junk and NUL
    list.LoadFromBytes(QByteArray("\x01\x02\"\"\"junk,,\r\n\0\"a\",", 18));
    // The byte array above is given its length of 18, because otherwise it would stop at the NUL
    // and lose the second line. What the junk turns into is left open, as long as there are no
    // more records than lines.
    EXPECT_LE(list.Count(), 2);
    // a line of 1,000 values
    QByteArray wide;
    for (int i = 0; i < 1000; ++i)
        wide += "\"v\",";
    list.LoadFromBytes(wide);
    // Loading replaces the earlier records. Of the 1,000 values those up to column 36 are used,
    // and the rest are ignored.
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0).Text36, "v");
    // a 100,000-byte password
    TAccounts big;
    AddAccount(big, "G").SmtpPassword = Win1252Run(100000);
    TAccounts back;
    back.LoadFromBytes(big.SaveToBytes());
    EXPECT_EQ(back.Items(0).SmtpPassword, big.Items(0).SmtpPassword);
    // an unclosed quote runs to the end
    list.LoadFromBytes("\"1\",\"2");
    EXPECT_EQ(list.Count(), 1);
}
