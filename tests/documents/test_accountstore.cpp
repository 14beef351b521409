// Tests of where accounts come from: older settings, user lists, rights, instructions, mail texts.
#include "documents/sending/accountstore.h"
#include "documents/sending/addresslines.h"
#include "documents/spooler/mailtextpaths.h"
#include "foundation/fileutils.h"
#include "foundation/itemlists.h"
#include "platform/numfmt.h"
#include "platform/seams.h"
#include "platform/textcodec.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Builds the bytes of an account file through TAccounts itself, so the store tests do not depend
// on the column layout. An empty caption is allowed, and the account is then shown and sorted by
// its name.
QByteArray AccountFile(const QList<std::tuple<QString, QString, int>>& accounts)
{
    TAccounts list;
    for (const auto& [name, caption, kind] : accounts) {
        TACC& a = list.Add();
        a.Name = name;
        a.Caption = caption;
        a.Kind = kind;
    }
    return list.SaveToBytes();
}

QStringList Captions(const TAccountLines& lines)
{
    QStringList out;
    for (const TAccountLine& l : lines)
        out << l.Caption;
    return out;
}

// Permission entries of the current user for the length of a test.
class Rights {
public:
    // The permission list is global, and having entries in it changes how FillUserAccounts treats
    // users without accounts. The destructor clears the whole list, not just these names, so that
    // later tests start without rights.
    explicit Rights(const QStringList& names)
    {
        for (const QString& n : names)
            GetPermList().Add(n, new TPermItem{0, n, {}});
    }
    ~Rights() { GetPermList().Clear(); }
};

// A data folder with its account folder.
class StoreFixture : public ::testing::Test {
protected:
    QString AccountFolder() const { return data.path() + "/EmailAccounts/"; }
    void WriteAccounts(const QByteArray& bytes) { testsupport::WriteFile(AccountFolder() + "all_accounts_kv.txt", bytes); }
    void WriteUsers(const QString& name, const QString& text)
    {
        testsupport::WriteFile(AccountFolder() + name, text.toUtf8());
    }
    testsupport::TempFolder data;
    TAccountsEx store;
};

} // namespace

TEST_F(StoreFixture, WithoutFilesTheOlderSettingsGiveOneAccount)
{
    // Load returns true when the accounts came from the older settings or their defaults, and
    // false when an account file was read. It also creates the account folder if there is none.
    EXPECT_TRUE(store.Load(data.path()));
    EXPECT_TRUE(QFileInfo(AccountFolder()).isDir());
    ASSERT_EQ(store.Accounts.Count(), 1);
    const TACC& a = store.Accounts.Items(0);
    EXPECT_EQ(a.Name, "Standard");
    EXPECT_EQ(a.PopPort, "110");
    EXPECT_EQ(a.SmtpPort, "25");
    EXPECT_TRUE(a.Flag10);
    EXPECT_EQ(a.Kind, 0);
    // in memory only
    EXPECT_FALSE(QFileInfo::exists(AccountFolder() + "all_accounts_kv.txt"));
}

TEST_F(StoreFixture, OlderSettingsOfTheDataFolderNameWin)
{
    testsupport::TempFolder parent;
    // The settings file is looked up by the short name of the data folder, so "Firma 1" leads to
    // "Firma_1.INI". SMTPOLD.INI holds a different server, which shows which of the two files was
    // used.
    const QString folder = parent.path() + "/Firma 1/";
    QDir().mkpath(folder);
    const QString plugins = testsupport::ProgramFolder() + "/PLUGINS/";
    testsupport::WriteFile(plugins + "SMTPOLD.INI", "[Last]\r\nserver=alt.de\r\n");
    testsupport::WriteFile(plugins + "Firma_1.INI",
                           "[Last]\r\nserver=smtp.firma.de\r\nfrom=info@firma.de\r\nfromname=Firma\r\n"
                           "[smtp]\r\nuser=u\r\npass=geheim\r\nport=587\r\n[pop]\r\nuese=1\r\nuser=p\r\n"
                           "[BCC]\r\nadresses=ablage@firma.de\r\n");
    EXPECT_TRUE(store.Load(folder));
    ASSERT_EQ(store.Accounts.Count(), 1);
    const TACC& a = store.Accounts.Items(0);
    EXPECT_EQ(a.SmtpServer, "smtp.firma.de");
    EXPECT_EQ(a.SmtpPort, "587");
    EXPECT_EQ(a.SmtpPassword, "geheim");
    // The [pop] section names no port, so the default 110 stays while the user and the switch are
    // taken over. Missing keys are filled one by one, not by dropping the file.
    EXPECT_EQ(a.PopPort, "110");
    EXPECT_EQ(a.PopUser, "p");
    EXPECT_TRUE(a.UsePop);
    EXPECT_EQ(a.SenderName, "Firma");
    EXPECT_EQ(a.BccAddresses, "ablage@firma.de");
    EXPECT_EQ(a.Name, "Standard");

    // another data folder takes "SMTPOLD.INI"; a junk file gives the defaults
    TAccountsEx other;
    other.Load(data.path());
    EXPECT_EQ(other.Accounts.Items(0).SmtpServer, "alt.de");
    // The length is given because the junk contains a NUL in second place and would otherwise end
    // there. A new store then loads it, so no value can be left over from the load before.
    testsupport::WriteFile(plugins + "SMTPOLD.INI", QByteArray("\xff\x00[[[\r\n=x=\r\n[Last\r\n", 18));
    TAccountsEx junk;
    junk.Load(data.path());
    ASSERT_EQ(junk.Accounts.Count(), 1);
    EXPECT_EQ(junk.Accounts.Items(0).SmtpPort, "25");
}

TEST(AccountStore, WithoutADataFolderNothingIsCreated)
{
    testsupport::TempFolder work;
    const QString old = QDir::currentPath();
    // The current folder is moved to an empty one, because an empty data folder joined with a
    // relative name would create files right there. The check that this folder is still empty
    // would catch that.
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    TAccountsEx store;
    EXPECT_TRUE(store.Load(QString()));
    EXPECT_EQ(store.Accounts.Count(), 1);
    EXPECT_TRUE(store.GetAccountFolder(QString()).isEmpty());
    EXPECT_TRUE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    QDir::setCurrent(old);
}

// The short name is the last folder of the path, with either kind of slash and with or without one
// at the end. Whatever is not an ASCII letter or digit becomes one underscore each, so " & " gives
// three, and the result is cut to 30 characters.
TEST(AccountStore, ShortNames)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"/daten/Firma 1", "Firma_1"},
        {"/daten/Firma 1/", "Firma_1"},
        {"C:\\daten\\Müller & Söhne (alt).v2", "M_ller___S_hne__alt__v2"},
        {"/daten/" + QString(40, 'x'), QString(30, 'x')},
        {"/a/b?#+*~!\"§$[]{}:;,=<>|", "b" + QString(20, '_')},
    };
    for (const auto& [folder, name] : cases)
        EXPECT_EQ(TAccountsEx::ShortName(folder), name) << folder.toStdString();
}

TEST_F(StoreFixture, LockedOlderSettingsGiveTheDefaults)
{
    const QString ini = testsupport::WriteFile(testsupport::ProgramFolder() + "/PLUGINS/SMTPOLD.INI",
                                               "[Last]\r\nserver=alt.de\r\n");
    QProcess locker;
    locker.start(testsupport::HelperProgram("filelocker"), {ini, "exclusive", "60000"});
    ASSERT_TRUE(locker.waitForReadyRead(10000));
    // The helper reports "locked" once it holds the file. Loading before that could still read the
    // settings and make the test pass or fail by chance.
    ASSERT_EQ(locker.readLine().trimmed(), "locked");
    // the settings file's wait runs on a clock that the sleeps move
    qint64 now = 0;
    // Each sleep moves the clock forward by its own length, so the wait for the lock runs out
    // without real time passing. Both hooks hold a reference to the local variable and have to be
    // removed before the test ends.
    SetTickHook([&now] { return now; });
    SetSleepHook([&now](int ms) { now += ms; });
    EXPECT_TRUE(store.Load(data.path()));
    ASSERT_EQ(store.Accounts.Count(), 1);
    // The file names a server, so an empty one proves that the locked file was not read and that
    // Load went on with the defaults.
    EXPECT_TRUE(store.Accounts.Items(0).SmtpServer.isEmpty());
    EXPECT_EQ(store.Accounts.Items(0).SmtpPort, "25");
    SetSleepHook({});
    SetTickHook({});
    locker.kill();
    locker.waitForFinished();
}

TEST_F(StoreFixture, UserAccountsWithoutRights)
{
    WriteAccounts(AccountFile({{"C", "", 0}, {"Büro Nord", "", 1}, {"D", "", 10}}));
    WriteUsers("accounts_kv.txt", "Standardbenutzer=\"Büro Nord\",C\r\n");
    EXPECT_FALSE(store.Load(data.path()));
    TAccountLines named;
    // "max" has no line of his own and gets the accounts of Standardbenutzer. The last argument
    // asks for sorting, but the first entry keeps its place, so "Büro Nord" stays ahead of "C".
    store.FillUserAccounts("max", named, true);
    EXPECT_EQ(Captions(named), QStringList({"Büro Nord", "C"}));
    EXPECT_EQ(named[0].Account.Kind, 1);

    // The account called "Büro Nord" is now named BN and has that text as its caption. The user
    // list still says "Büro Nord", which no longer matches, so that entry is skipped and C is
    // left.
    WriteAccounts(AccountFile({{"C", "", 0}, {"BN", "Büro Nord", 1}, {"D", "", 10}, {"A", "", 1}}));
    WriteUsers("accounts_kv.txt", "Standardbenutzer=\"Büro Nord\",C\r\nmax=A\r\n");
    EXPECT_FALSE(store.Load(data.path()));
    // sorted by caption: A, Büro Nord, C, D
    EXPECT_EQ(store.Accounts.Items(0).Name, "A");
    TAccountLines lines;
    // the user list names captions, not names: "Büro Nord" is no account name
    store.FillUserAccounts("wer auch immer", lines, true);
    EXPECT_EQ(Captions(lines), QStringList({"C"}));

    // The key is found whatever its case, and both commas and spaces separate the entries. D is of
    // kind 10 and is still listed, because it is named here. Without sorting the accounts keep the
    // order of the user list.
    WriteUsers("accounts_kv.txt", "standardBENUTZER=BN,\"C\" D\r\n");
    store.Load(data.path());
    store.FillUserAccounts("", lines, false);
    EXPECT_EQ(Captions(lines), QStringList({"Büro Nord", "C", "D"}));
    EXPECT_EQ(lines[0].Account.Name, "BN");
    WriteUsers("accounts_kv.txt", "Standardbenutzer=D,C,A,BN\r\n");
    store.Load(data.path());
    store.FillUserAccounts("", lines, true);   // line 0 stays, the rest sorted
    EXPECT_EQ(Captions(lines), QStringList({"D", "A", "Büro Nord", "C"}));

    // no user list: every account of kind 0 or 1 in the order after sorting
    WriteUsers("accounts_kv.txt", "Standardbenutzer=fehlt\r\n");
    // The one name in the list does not exist, so no account is left and the fallback applies. D,
    // being of kind 10, is not part of it.
    store.Load(data.path());
    store.FillUserAccounts("", lines, true);
    EXPECT_EQ(Captions(lines), QStringList({"A", "Büro Nord", "C"}));

    // the workstation's list wins over the shared one
    WriteUsers("local_accounts_kv.txt", "Standardbenutzer=D\r\n");
    // The shared list is still there and names an unknown account, so getting D alone shows that
    // the local file was used in its place.
    EXPECT_FALSE(store.Load(data.path()));
    store.FillUserAccounts("", lines, true);
    EXPECT_EQ(Captions(lines), QStringList({"D"}));
}

TEST_F(StoreFixture, UserAccountsWithRights)
{
    WriteAccounts(AccountFile({{"A", "", 0}, {"B", "", 0}}));
    WriteUsers("accounts_kv.txt", "max=A\r\nanna=fehlt,\"auch fehlt\"\r\n");
    store.Load(data.path());
    // With permission entries present there is no fallback. A user whose accounts are all unknown,
    // or who has no line, gets an empty list, where the test without rights gave the accounts of
    // kind 0 or 1.
    Rights rights({"max"});
    TAccountLines lines;
    store.FillUserAccounts("MAX", lines, true);
    EXPECT_EQ(Captions(lines), QStringList({"A"}));
    store.FillUserAccounts("anna", lines, true);
    EXPECT_TRUE(lines.isEmpty());
    store.FillUserAccounts("Standardbenutzer", lines, true);
    EXPECT_TRUE(lines.isEmpty());

    testsupport::TempFolder temp;
    const QByteArray old = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    store.UserName = "max";
    // B exists in the account file but is not in max's list, so it counts as not found: an empty
    // path with false, an exception with true. An empty name picks the user's first account, and
    // anna, who has none, gets an empty path.
    EXPECT_TRUE(store.ExportUserAccount("B", false).isEmpty());   // not max's account
    EXPECT_THROW(store.ExportUserAccount("B", true), std::exception);
    const QString own = store.ExportUserAccount("", false);       // max's first
    EXPECT_FALSE(own.isEmpty());
    EXPECT_FALSE(store.ExportUserAccount("a", false).isEmpty());
    store.UserName = "anna";
    EXPECT_TRUE(store.ExportUserAccount("", false).isEmpty());
    qputenv("TMPDIR", old);
}

TEST_F(StoreFixture, SuiteFilesFoundWhateverTheirCase)
{
    testsupport::WriteFile(data.path() + "/EMAILACCOUNTS/ALL_ACCOUNTS_KV.TXT", AccountFile({{"Z", "", 0}}));
    testsupport::WriteFile(data.path() + "/EMAILACCOUNTS/Accounts_KV.txt", "Standardbenutzer=Z\r\n");
    // The result false shows that the account file was found under its upper-case name. The
    // existing folder is used as it is, and no second one in the usual spelling is created beside
    // it.
    EXPECT_FALSE(store.Load(data.path()));
    EXPECT_EQ(store.Accounts.Items(0).Name, "Z");
    EXPECT_EQ(store.GetAccountFolder(data.path()), data.path() + "/EMAILACCOUNTS/");
    EXPECT_FALSE(QFileInfo::exists(data.path() + "/EmailAccounts"));
}

TEST_F(StoreFixture, LargeAndBrokenUserLists)
{
    WriteAccounts(AccountFile({{"A,B", "", 0}, {"Q\"uote", "", 0}, {"C", "", 0}}));
    // A comma inside quotes belongs to the name, and a doubled quote stands for one, so the
    // entries read A,B and Q"uote. The line that matters comes first, ahead of 10 million
    // characters of other users. Their keys differ because the growing size is part of them.
    QString big = "Standardbenutzer=\"A,B\",\"Q\"\"uote\",C\r\n";
    while (big.size() < 10 * 1024 * 1024)
        big += "nutzer" + QString::number(big.size()) + "=" + QString(200, 'x') + "\r\n";
    WriteUsers("accounts_kv.txt", big);
    store.Load(data.path());
    TAccountLines lines;
    store.FillUserAccounts("", lines, false);
    EXPECT_EQ(Captions(lines), QStringList({"A,B", "Q\"uote", "C"}));
}

TEST(Instructions, ReadInstruction)
{
    // The caption and the name differ for the first account, so a test can tell which of the two
    // was looked up and which was returned.
    TAccountLines accounts;
    TACC buero;
    buero.Name = "buero-konto";
    buero.Caption = "Büro";
    TACC lager;
    lager.Name = "Lager";
    accounts.append({"Büro", buero});
    accounts.append({"Lager", lager});

    struct Case {
        QString text;
        QString destination, to, cc, caption, account;
        bool receipt;
        int priority;
    };
    // The text between the brackets starts with the destination, up to the first keyword; a
    // keyword in first place is itself taken as the destination. Text outside the brackets is
    // ignored, and a missing closing bracket is tolerated. Keywords ignore case, but values do
    // not: "ja" sets no receipt and "büro" finds no account, though its caption is kept. Niedrig
    // gives priority 1, Wichtig 2, and no priority 0. Double spaces shrink to one.
    const std::vector<Case> cases = {
        {"[ 0711 123 ]", "0711 123", "", "", "", "", false, 0},
        {"[ a@b.de cc: c@d.de e@f.de ac: Büro lesebestätigung: Ja priority: Niedrig ]", "a@b.de", "",
         "c@d.de e@f.de", "Büro", "buero-konto", true, 1},
        {"[ priority: Wichtig ]", "priority: Wichtig", "", "", "", "", false, 0},
        {"x [ a@b.de to: b@c.de ]", "a@b.de", "b@c.de", "", "", "", false, 0},
        {"[ a@b.de cc: ]", "a@b.de", "", "", "", "", false, 0},
        {"[ a@b.de ac: Lager ]", "a@b.de", "", "", "Lager", "Lager", false, 0},
        {"[ a@b.de ac: büro ]", "a@b.de", "", "", "büro", "", false, 0},
        {"[ a  b ]", "a b", "", "", "", "", false, 0},
        {"[ a@b.de lesebestätigung: ja ]", "a@b.de", "", "", "", "", false, 0},
        {"[ a@b.de LESEBESTÄTIGUNG: Ja PRIORITY: Wichtig ]", "a@b.de", "", "", "", "", true, 2},
        {"a@b.de to: x@y.de", "", "", "", "", "", false, 0},
        {"[", "", "", "", "", "", false, 0},
        {"]", "", "", "", "", "", false, 0},
        {"[ ] a", "", "", "", "", "", false, 0},
        {"[ a to:", "a", "", "", "", "", false, 0},
        {"[ a ] to: b", "a", "", "", "", "", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        TSDObject o;
        // Set beforehand to show that ReadInstruction leaves a field alone that the instruction
        // has no keyword for.
        o.AutoBcc = "bleibt";
        ReadInstruction(o, c.text, &accounts);
        EXPECT_EQ(o.Destination, c.destination);
        EXPECT_EQ(o.ToAddresses, c.to);
        EXPECT_EQ(o.CcAddresses, c.cc);
        EXPECT_EQ(o.AccountCaption, c.caption);
        EXPECT_EQ(o.AccountName, c.account);
        EXPECT_EQ(o.ReadReceipt, c.receipt);
        EXPECT_EQ(o.Priority, c.priority);
        EXPECT_EQ(o.AutoBcc, "bleibt");
    }
    // without a list the account stays empty
    TSDObject o;
    ReadInstruction(o, "[ a@b.de ac: Lager ]");
    EXPECT_EQ(o.AccountCaption, "Lager");
    EXPECT_TRUE(o.AccountName.isEmpty());
    // a 1 MB instruction
    QString big = "[ ";
    while (big.size() < 1024 * 1024)
        big += "a@b.de cc: c@d.de ";
    ReadInstruction(o, big + "]");
    EXPECT_EQ(o.Destination, "a@b.de");
    EXPECT_GT(o.CcAddresses.size(), 500000);
}

TEST(MailTexts, PathsAndSubjects)
{
    testsupport::TempFolder folder;
    TMailTextConnectPath paths;
    EXPECT_TRUE(paths.Folder.endsWith('/'));
    paths.Folder = folder.path();
    // GetPath returns the start of a file name and not just a folder. It adds the slash that the
    // folder lacks here and, once a prefix is set, the prefix with a hyphen.
    EXPECT_EQ(paths.GetPath() + kSmallBodyFile, folder.path() + "/SMALLBODY.TXT");
    paths.Prefix = "Rechnung";
    EXPECT_EQ(paths.GetPath() + kSmallBodyFile, folder.path() + "/Rechnung-SMALLBODY.TXT");

    paths.DocType = "Rechnung";
    paths.Number = "4711";
    paths.CustomerNumber = "K1";
    paths.Reference = "Ref";
    paths.Date = EncodeDate(2026, 3, 4);
    // The array counts from 0 but the placeholders from 1: Info[1] holds "i2" and answers to
    // [info2], Info[9] answers to [INFO10].
    for (int i = 0; i < 10; ++i)
        paths.Info[size_t(i)] = QStringLiteral("i%1").arg(i + 1);

    // no template: the default without line breaks
    EXPECT_EQ(paths.BuildSubject("Ihre\r\nRechnung"), "IhreRechnung");
    testsupport::WriteFile(folder.path() + "/Rechnung-SUBJECTUSERTEXT.TXT",
                           "  [typ] Nr. [nummer] vom [Date] [info2] [INFO10] [KNR]/[ref]\r\n\r\n");
    // The date is formatted with the same DateToStr, so the test does not depend on the date
    // format in force. Placeholders match in any case, and the blanks and empty lines around the
    // template are dropped.
    const QString want = "Rechnung Nr. 4711 vom " + DateToStr(paths.Date) + " i2 i10 K1/Ref";
    EXPECT_EQ(paths.BuildSubject("x"), want);
    EXPECT_EQ(paths.LoadSubjectTemplate(), "[typ] Nr. [nummer] vom [Date] [info2] [INFO10] [KNR]/[ref]");
    TMailTextConnectPath copy;
    // Assign has to carry over the folder and the prefix as well as the document values, or the
    // copy would not find the template.
    copy.Assign(paths);
    EXPECT_EQ(copy.BuildSubject("x"), want);

    // 101 characters: 98 and ".."
    testsupport::WriteFile(folder.path() + "/Rechnung-SUBJECTUSERTEXT.TXT", QByteArray(101, 'a'));
    // A subject may have 100 characters. A longer one is cut to 98 and gets two dots, which makes
    // 100 again.
    EXPECT_EQ(paths.BuildSubject("x"), QString(98, 'a') + "..");
    // two lines: joined without the break
    testsupport::WriteFile(folder.path() + "/Rechnung-SUBJECTUSERTEXT.TXT", "a\r\nb");
    EXPECT_EQ(paths.BuildSubject("x"), "ab");

    // save and delete the template; the lists
    QStringList list{"", "  Neu [NUMMER] ", ""};
    // The caller's list is tidied too: empty lines are removed and the rest trimmed. If nothing
    // remains, as with the blank list below, the template file is deleted and BuildSubject returns
    // to the default it is given.
    paths.SaveSubjectTemplate(list);
    EXPECT_EQ(list, QStringList({"Neu [NUMMER]"}));
    EXPECT_EQ(paths.BuildSubject("x"), "Neu 4711");
    QStringList blank{" ", ""};
    paths.SaveSubjectTemplate(blank);
    EXPECT_FALSE(QFileInfo::exists(folder.path() + "/Rechnung-SUBJECTUSERTEXT.TXT"));
    EXPECT_EQ(paths.BuildSubject("Vorgabe"), "Vorgabe");

    paths.SaveList({"eins", "zwei"}, kSmallBodyFile);
    QStringList back;
    paths.LoadList(back, kSmallBodyFile);
    EXPECT_EQ(back, QStringList({"eins", "zwei"}));
    paths.DeleteFile(kSmallBodyFile);
    EXPECT_FALSE(QFileInfo::exists(folder.path() + "/Rechnung-SMALLBODY.TXT"));
    paths.DeleteFile(kSmallBodyFile);   // missing: nothing
    QStringList untouched{"bleibt"};
    // Loading a missing file leaves the list as it was and does not empty it, so a caller can fill
    // in defaults beforehand.
    paths.LoadList(untouched, kSmallBodyFile);
    EXPECT_EQ(untouched, QStringList({"bleibt"}));

    // a suite file in other case is found
    testsupport::WriteFile(folder.path() + "/rechnung-subjectusertext.txt", "[Nummer]");
    // The file in the usual spelling was deleted above, so the lower-case one is the only template
    // that can have been read.
    EXPECT_EQ(paths.BuildSubject("x"), "4711");

    // Clears the values of the document but keeps the folder and the prefix.
    paths.ClearDocument();
    EXPECT_TRUE(paths.Number.isEmpty());
    EXPECT_TRUE(paths.Info[9].isEmpty());
    EXPECT_EQ(paths.Date, 0.0);
    EXPECT_EQ(kAddMailAddressesFile, "ADDMAILADRESSES.TXT");
    EXPECT_EQ(kSmallBodyPdfDefaultFile, "SMALLBODYPDFDEFAULT.TXT");

    // a 1 MB template
    testsupport::WriteFile(folder.path() + "/rechnung-subjectusertext.txt", QByteArray(1024 * 1024, 'x'));
    // A length of 100 shows two things: the large template is cut like any other, and it was still
    // found after ClearDocument. The default "x" would have given a length of 1.
    EXPECT_EQ(paths.BuildSubject("x").size(), 100);
}
