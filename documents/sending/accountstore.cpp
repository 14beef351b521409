// A data folder's mail accounts, the users' accounts, and the account exports of mail jobs.
#include "documents/sending/accountstore.h"

#include "documents/sending/addresslines.h"
#include "foundation/fastinifile.h"
#include "foundation/fileutils.h"
#include "foundation/folders.h"
#include "foundation/itemlists.h"
#include "platform/programdir.h"
#include "platform/seams.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

// Holds a data folder's mail accounts in memory and turns one of them into an account file for a
// mail job. Load comes first: it fills UserAccounts and Accounts, which FillUserAccounts joins by
// account name, and ExportUserAccount picks or checks a name against that result. Where no stored
// account is found, importOlderSettings supplies a single one, so Load does not leave the account
// list empty. The store is one shared object made on first use. The two delete functions at the
// end work on the temporary folder alone and do not need a loaded store.
const QString kAccountFolder = QStringLiteral("EmailAccounts");
const QString kLocalUsers = QStringLiteral("local_accounts_kv.txt");
const QString kSharedUsers = QStringLiteral("accounts_kv.txt");
const QString kAllAccounts = QStringLiteral("all_accounts_kv.txt");

bool SameName(const QString& a, const QString& b)
{
    return AnsiUpperCaseText(a) == AnsiUpperCaseText(b);
}

// The value of the user's line, the name compared without regard to case.
QString UserValue(const TStringListEx& lines, const QString& user)
{
    // The first matching line wins, even with an empty value, and lines without "=" are skipped.
    // For "anna=Work,Home" eq is 4, so the value starts at position 5.
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && SameName(line.left(eq), user))
            return line.mid(eq + 1);
    }
    return QString();
}

std::unique_ptr<TAccountsEx>& Instance()
{
    // A function-local static, so GetAccountsEx and FreeAccountsEx work on the same pointer; it
    // starts out null.
    static std::unique_ptr<TAccountsEx> instance;
    return instance;
}

} // namespace

TAccountsEx::TAccountsEx() : ProgramFolder(IncludeBackslash(GetProgramFolder())) {}

TAccountsEx::~TAccountsEx() = default;

QString TAccountsEx::GetAccountFolder(const QString& dataFolder) const
{
    if (dataFolder.isEmpty())
        return QString();   // never a folder below the working directory
    const QString folder = AddTrailingBackslash(FindPathNoCase(dataFolder, kAccountFolder));
    ForceDirectoryPath(folder);
    return folder;
}

bool TAccountsEx::Load(const QString& dataFolder)
{
    const QString folder = GetAccountFolder(dataFolder);
    // Reset before the early return below, which would otherwise keep the result of a previous
    // load.
    AccountsFromFile = false;
    if (folder.isEmpty()) {
        Accounts.Clear();
        importOlderSettings(dataFolder);
        return true;
    }
    // The local user list replaces the shared one; the two are not merged.
    QString users = FindPathNoCase(folder, kLocalUsers);
    const bool local = QFileInfo::exists(users);
    if (!local)
        users = FindPathNoCase(folder, kSharedUsers);
    // Tells only whether a file exists: a user list that is present but empty still gives false.
    const bool none = !local && !QFileInfo::exists(users);
    LoadListWithRetry(UserAccounts, users);

    QByteArray data;
    LoadStreamWithRetry(data, FindPathNoCase(folder, kAllAccounts));
    Accounts.LoadFromBytes(data);
    Accounts.SortByCaption();
    // Must be set before the import below, which adds an account and would make the count look
    // like a stored one.
    AccountsFromFile = Accounts.Count() > 0;
    if (Accounts.Count() == 0)
        importOlderSettings(dataFolder);
    return none;
}

QString TAccountsEx::ShortName(const QString& dataFolder)
{
    QString path = dataFolder;
    while (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    // Without any separator both searches give -1, so the name starts at position 0. For
    // "C:/Data/Büro & Post/" the loop above drops the last "/", the cut falls after "Data/", and
    // the result is "B_ro___Post".
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    QString name = path.mid(cut + 1).left(30);
    static const QString unsafe = QStringLiteral("?äüö#+*~!\"§$&()[]{}:;,=<> |\\./");
    for (QChar& c : name)
        if (unsafe.contains(c))
            c = QLatin1Char('_');
    return name;
}

void TAccountsEx::importOlderSettings(const QString& dataFolder)
{
    // The defaults go into the list before any file is looked for, so each early exit below still
    // leaves one usable record named "Standard".
    TACC& a = Accounts.Add();
    a.PopPort = QStringLiteral("110");
    a.SmtpPort = QStringLiteral("25");
    a.Name = QStringLiteral("Standard");
    a.Flag10 = true;
    a.Kind = 0;
    // The settings file of this data folder's short name, else "SMTPOLD.INI".
    const QString plugins = FindPathNoCase(ProgramFolder, QStringLiteral("PLUGINS"));
    QString file;
    if (const QString shortName = ShortName(dataFolder); !shortName.isEmpty()) {
        const QString own = FindPathNoCase(plugins, shortName + QStringLiteral(".INI"));
        if (QFileInfo(own).isFile())
            file = own;
    }
    if (file.isEmpty())
        file = FindPathNoCase(plugins, QStringLiteral("SMTPOLD.INI"));
    if (!QFileInfo(file).isFile())
        return;
    try {
        TFastIniFile ini(file);
        // Values are gathered in a copy and assigned back only after the last read, so an
        // exception halfway leaves the plain defaults and no mixture. The copy also carries over
        // Name, Flag10 and Kind, which are not read from the file.
        TACC read = a;
        read.PopPort = ini.ReadString(QStringLiteral("pop"), QStringLiteral("port"), QStringLiteral("110"));
        read.PopUser = ini.ReadString(QStringLiteral("pop"), QStringLiteral("user"), QString());
        read.PopServer = ini.ReadString(QStringLiteral("pop"), QStringLiteral("popserver"), QString());
        read.PopPassword = ini.ReadString(QStringLiteral("pop"), QStringLiteral("pass"), QString());
        read.UsePop = ini.ReadBool(QStringLiteral("pop"), QStringLiteral("uese"), false);
        read.SmtpServer = ini.ReadString(QStringLiteral("Last"), QStringLiteral("server"), QString());
        read.SmtpUser = ini.ReadString(QStringLiteral("smtp"), QStringLiteral("user"), QString());
        read.SmtpPort = ini.ReadString(QStringLiteral("smtp"), QStringLiteral("port"), QStringLiteral("25"));
        read.SmtpPassword = ini.ReadString(QStringLiteral("smtp"), QStringLiteral("pass"), QString());
        read.SenderAddress = ini.ReadString(QStringLiteral("Last"), QStringLiteral("from"), QString());
        read.SenderName = ini.ReadString(QStringLiteral("Last"), QStringLiteral("fromname"), QString());
        read.BccAddresses = ini.ReadString(QStringLiteral("BCC"), QStringLiteral("adresses"), QString());
        a = read;
    } catch (const std::exception&) {
        // an unreadable file leaves the defaults
    }
}

void TAccountsEx::FillUserAccounts(const QString& userName, TAccountLines& list, bool sortRest) const
{
    list.clear();
    // User rights count as in use once the permission list has an entry. Without them userName is
    // ignored and the line of "Standardbenutzer" applies.
    const bool rights = GetPermList().Count() > 0;
    const QString user = rights ? userName : QStringLiteral("Standardbenutzer");
    for (const QString& name : SplitCommaText(UserValue(UserAccounts, user))) {
        if (name.isEmpty())
            continue;
        // Names without a matching account are skipped, and the order of the user's line is kept.
        // The list holds copies, so it stays valid when Accounts is loaded again.
        if (const TACC* account = Accounts.FindByName(name))
            list.append({ShownCaption(*account), *account});
    }
    // Offering all accounts of kind 0 or 1 is limited to running without user rights. With rights
    // in use, a user without assigned accounts gets an empty list, which ExportUserAccount relies
    // on to refuse the export.
    if (list.isEmpty() && !rights)
        for (int i = 0; i < Accounts.Count(); ++i) {
            const TACC& account = Accounts.Items(i);
            if (account.Kind == 0 || account.Kind == 1)
                list.append({ShownCaption(account), account});
        }
    // Sorting starts at index 1 because index 0 is the default account: "Work", "Zoo", "Beta"
    // becomes "Work", "Beta", "Zoo".
    if (sortRest && list.size() > 1)
        SortStrings(list, 1, int(list.size()) - 1);
}

void TAccountsEx::SortStrings(TAccountLines& list, int first, int last)
{
    // Both bounds are inclusive and are clamped to the list. An empty list gives last = -1 and
    // returns before any iterator is formed.
    first = std::max(first, 0);
    last = std::min(last, int(list.size()) - 1);
    if (first >= last)
        return;
    std::stable_sort(list.begin() + first, list.begin() + last + 1, [](const TAccountLine& a, const TAccountLine& b) {
        return AnsiCompareText(a.Caption, b.Caption) < 0;
    });
}

QString TAccountsEx::ExportUserAccount(const QString& name, bool raiseIfMissing)
{
    QString wanted = name;
    const bool rights = GetPermList().Count() > 0;
    // A given name without user rights skips this block and goes straight to the export. Otherwise
    // the user's list is needed, either to choose its first account or to check the name.
    if (wanted.isEmpty() || rights) {
        TAccountLines mine;
        FillUserAccounts(UserName, mine, false);
        if (wanted.isEmpty()) {
            wanted = mine.isEmpty() ? QString() : mine.first().Account.Name;
        } else {
            // with user rights in use only the user's own accounts are exported
            const bool allowed = std::any_of(mine.cbegin(), mine.cend(),
                                             [&](const TAccountLine& l) { return SameName(l.Account.Name, wanted); });
            if (!allowed) {
                if (raiseIfMissing)
                    throw std::runtime_error(QStringLiteral("Account \"%1\" not found").arg(wanted).toStdString());
                return QString();
            }
        }
    }
    if (wanted.isEmpty())
        return QString();
    return Accounts.ExportAccountFile(wanted, raiseIfMissing);
}

QString TAccountsEx::BuildAddressBlock(const TSDObject& instruction) const
{
    return ::BuildAddressBlock(instruction);
}

TAccountsEx& GetAccountsEx()
{
    std::unique_ptr<TAccountsEx>& instance = Instance();
    if (!instance)
        instance = std::make_unique<TAccountsEx>();
    return *instance;
}

// References obtained from GetAccountsEx dangle after this call. The next GetAccountsEx creates an
// empty store that has to be loaded again.
void FreeAccountsEx()
{
    Instance().reset();
}

namespace {

// A ".sac" directly in the private temporary folder.
bool IsOwnExport(const QString& path, const QString& folder)
{
    const QFileInfo info(path);
    // The file's parent must be the folder itself, so an export in a subfolder is refused. Both
    // sides are cleaned so that a trailing "/" or a ".." makes no difference.
    return info.suffix().compare(QLatin1String("sac"), Qt::CaseInsensitive) == 0
        && QDir::cleanPath(info.absolutePath()) == QDir::cleanPath(folder);
}

} // namespace

void DeleteStaleAccountExports(const QSet<QString>& inUse)
{
    QString folder;
    try {
        folder = GetProgramTempFolder();
    } catch (const std::exception&) {
        return;   // no temp folder: no exports of ours to tidy
    }
    QSet<QString> named;
    // Cleaned in the same way as the paths compared below; a differently written path would not
    // protect its file.
    for (const QString& path : inUse)
        named.insert(QDir::cleanPath(path));
    // At 12:00 the limit is 11:00: a file changed at 11:30 stays even if no job names it, while
    // one changed at 11:00 or earlier goes unless it is named.
    const QDateTime limit = CurrentDateTime().addSecs(-3600);
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.sac")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& file : files) {
        if (file.lastModified() > limit || named.contains(QDir::cleanPath(file.absoluteFilePath())))
            continue;
        QFile::remove(file.absoluteFilePath());
    }
}

void DeleteAccountExport(const QString& path)
{
    if (path.isEmpty())
        return;
    try {
        if (IsOwnExport(path, GetProgramTempFolder()))
            QFile::remove(path);
    } catch (const std::exception&) {
        // no temp folder: the export cannot be ours, and is left alone
    }
}
