// Mail accounts and the suite's account file they are read from and written to.
#include "documents/sending/accounts.h"

#include "foundation/apperrors.h"
#include "foundation/cipher.h"
#include "foundation/csvreader.h"
#include "foundation/fastinifile.h"
#include "foundation/fileutils.h"
#include "foundation/strutils.h"
#include "foundation/workstation.h"
#include "platform/textcodec.h"

#include <QBuffer>
#include <QFileInfo>
#include <algorithm>
#include <stdexcept>

namespace {

// Turns mail accounts into lines of quoted, comma-separated Windows-1252 values and back, with the
// passwords enciphered. Loading goes from LoadFromBytes through ReadLine to one TACC per line,
// saving from SaveToBytes through AppendLine; both must agree on the column numbers and on
// CipherKey. When SourceFolder is set, the file named by an account is copied along: into the
// program's temp folder on loading, back to SourceFolder on saving. ExportAccountFile builds on
// the same save path to write the list to a file with a chosen account in front.
constexpr int kColumns = 37;
const QString kDefaultKey = QStringLiteral("k4mw2t7qe");

// The file name without folder ("\" and "/" both separate).
QString BareFileName(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return cut < 0 ? path : path.mid(cut + 1);
}

// A name that may be joined to a folder: not empty, not "." or "..".
bool IsPlainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..");
}

// Only an exact "1" is true; an empty column or other text reads as false.
bool ReadFlag(const QString& text) { return text == QLatin1String("1"); }

TColor ReadColour(const QString& text)
{
    TColor c = tcolor::clNone;
    if (!TryStringToColor(text, c))
        c = tcolor::clNone;
    // 0 stands for no colour, and AppendLine treats it the same way when writing.
    return c == 0 ? tcolor::clNone : c;
}

int ReadKind(const QString& text)
{
    bool ok = false;
    const int kind = text.toInt(&ok);
    // Only 0, 1 and 10 are accepted: "10" gives 10, while "2", "abc" or an empty column give 0.
    return ok && (kind == 0 || kind == 1 || kind == 10) ? kind : 0;
}

// File text (Windows-1252 characters) of an enciphered column to the plain password.
QString ReadPassword(const QString& field, const TCipherKey& key)
{
    // Escaping was applied to the enciphered bytes, so it has to be undone before decrypting. The
    // conversion to Windows-1252 then turns the characters the reader made back into those bytes.
    // An empty column means no password and is not decrypted.
    const QString escaped = UnescapeCsvField(field);
    if (escaped.isEmpty())
        return QString();
    return FromWin1252(key.Decrypt(ToWin1252(escaped)));
}

QByteArray UsableKey(const QByteArray& key)
{
    return key.isEmpty() ? ToWin1252(kDefaultKey) : key;
}

// One value as the file holds it: escaped ("%|" for quotes too with qEscape), enclosed
// in double quotes (inner ones doubled), Windows-1252, followed by ",".
void AppendValue(QByteArray& out, const QString& value, bool qEscape = false)
{
    // The text 50% "A" becomes "50%% ""A""", in the file, and "50%% %|A%|", with qEscape. The
    // comma follows the last value of a line as well.
    out += '"';
    for (const QChar ch : value) {
        const char16_t c = ch.unicode();
        switch (c) {
        case 0: out += "%0"; break;
        case '\n': out += "%n"; break;
        case '\r': out += "%c"; break;
        case '%': out += "%%"; break;
        case '"': out += qEscape ? "%|" : "\"\""; break;
        default:
            if (c < 0x80) {
                out += char(c);
            } else {
                // A character without a Windows-1252 code is written as "?", so it is lost on the
                // next load.
                const int b = UnicodeToWin1252(c);
                out += b < 0 ? '?' : char(b);
            }
        }
    }
    out += "\",";
}

// The enciphered bytes of a password, escaped and quoted alike.
void AppendBytes(QByteArray& out, const QByteArray& bytes)
{
    out += '"';
    // Works on bytes rather than on text, so enciphered values from 0x80 up go out unchanged.
    // Escaping CR and LF keeps an account on one line.
    for (const char b : bytes) {
        switch (b) {
        case 0: out += "%0"; break;
        case '\n': out += "%n"; break;
        case '\r': out += "%c"; break;
        case '%': out += "%%"; break;
        case '"': out += "\"\""; break;
        default: out += b;
        }
    }
    out += "\",";
}

void AppendPassword(QByteArray& out, const QString& plain, const TCipherKey& key)
{
    // An empty password is written as an empty column, which ReadPassword recognises without
    // decrypting.
    AppendBytes(out, plain.isEmpty() ? QByteArray() : key.Encrypt(ToWin1252(plain)));
}

// The order of these calls is the file format: ReadLine fetches the values by the numbers noted at
// the right, so a value inserted in the middle shifts the ones after it. New columns belong at the
// end, in both functions.
void AppendLine(QByteArray& out, const TACC& a, const TCipherKey& key, const QString& template1,
                const QString& template2)
{
    const auto flag = [&out](bool b) { out += b ? "\"1\"," : "\"0\","; };
    const auto colour = [&out](TColor c) { AppendValue(out, ColorToString(c == 0 ? tcolor::clNone : c)); };
    // Only the bare name is stored, since the folder is supplied again by FetchAccountFile;
    // OmitFile leaves the column empty.
    const QString fileName = a.OmitFile ? QString() : BareFileName(a.FileName);
    flag(a.Flag0);                                   // 0
    AppendValue(out, a.PopPort);                     // 1
    AppendValue(out, a.PopUser);                     // 2
    AppendValue(out, a.PopServer);                   // 3
    AppendPassword(out, a.PopPassword, key);         // 4
    flag(a.Flag5);                                   // 5
    AppendValue(out, a.SmtpServer);                  // 6
    AppendValue(out, a.SmtpUser);                    // 7
    AppendValue(out, a.SmtpPort);                    // 8
    AppendPassword(out, a.SmtpPassword, key);        // 9
    flag(a.Flag10);                                  // 10
    AppendValue(out, fileName);                      // 11
    colour(a.Colour1);                               // 12
    colour(a.Colour2);                               // 13
    // Template 2 comes before template 1 in the file, and ReadLine reads them in the same order.
    // An account without a template of its own gets the list's. Both use the "%|" form for quotes,
    // which calls for UnescapeCsvFieldQ on reading.
    AppendValue(out, a.CardTemplate2.isEmpty() ? template2 : a.CardTemplate2, true);   // 14
    AppendValue(out, a.CardTemplate1.isEmpty() ? template1 : a.CardTemplate1, true);   // 15
    AppendValue(out, QString::number(a.Kind));       // 16
    flag(a.UsePop);                                  // 17
    AppendValue(out, a.Name);                        // 18
    flag(a.Flag19);                                  // 19
    flag(a.Flag20);                                  // 20
    flag(a.Flag21);                                  // 21
    AppendValue(out, a.BccAddresses);                // 22
    AppendValue(out, a.SenderAddress);               // 23
    AppendValue(out, a.SenderName);                  // 24
    AppendValue(out, a.Imap.ImapText25);             // 25
    AppendValue(out, a.Imap.ImapText26);             // 26
    AppendPassword(out, a.Imap.ImapPassword, key);   // 27
    AppendValue(out, a.Imap.ImapText28);             // 28
    flag(a.Imap.ImapFlag29);                         // 29
    flag(a.Imap.ImapFlag30);                         // 30
    AppendValue(out, a.Imap.ImapText31);             // 31
    AppendValue(out, a.Text32);                      // 32
    AppendValue(out, a.Text33);                      // 33
    AppendValue(out, a.Caption);                     // 34
    AppendValue(out, a.Text35);                      // 35
    AppendValue(out, a.Text36);                      // 36
    out += "\r\n";
}

void ReadLine(const TCSVReader& r, TACC& a, const TCipherKey& key)
{
    const auto text = [&r](int col) { return UnescapeCsvField(r.GetField(col)); };
    a.Flag0 = ReadFlag(r.GetField(0));
    a.PopPort = text(1);
    a.PopUser = text(2);
    a.PopServer = text(3);
    a.PopPassword = ReadPassword(r.GetField(4), key);
    a.Flag5 = ReadFlag(r.GetField(5));
    a.SmtpServer = text(6);
    a.SmtpUser = text(7);
    a.SmtpPort = text(8);
    a.SmtpPassword = ReadPassword(r.GetField(9), key);
    a.Flag10 = ReadFlag(r.GetField(10));
    a.FileName = text(11);
    a.Colour1 = ReadColour(r.GetField(12));
    a.Colour2 = ReadColour(r.GetField(13));
    a.CardTemplate2 = UnescapeCsvFieldQ(r.GetField(14));
    a.CardTemplate1 = UnescapeCsvFieldQ(r.GetField(15));
    a.Kind = ReadKind(r.GetField(16));
    a.UsePop = ReadFlag(r.GetField(17));
    a.Name = text(18);
    a.Flag19 = ReadFlag(r.GetField(19));
    a.Flag20 = ReadFlag(r.GetField(20));
    a.Flag21 = ReadFlag(r.GetField(21));
    a.BccAddresses = text(22);
    // A text without "@" cannot be an address and is dropped.
    if (!a.BccAddresses.contains(QLatin1Char('@')))
        a.BccAddresses.clear();
    a.SenderAddress = text(23);
    a.SenderName = text(24);
    a.Imap.ImapText25 = text(25);
    a.Imap.ImapText26 = text(26);
    a.Imap.ImapPassword = ReadPassword(r.GetField(27), key);
    a.Imap.ImapText28 = text(28);
    a.Imap.ImapFlag29 = ReadFlag(r.GetField(29));
    a.Imap.ImapFlag30 = ReadFlag(r.GetField(30));
    a.Imap.ImapText31 = text(31);
    a.Text32 = text(32);
    a.Text33 = text(33);
    a.Caption = text(34);
    a.Text35 = text(35);
    a.Text36 = text(36);
    // OmitFile has no column, so a loaded account starts with its file included.
    a.OmitFile = false;
}

} // namespace

QString ShownCaption(const TACC& account)
{
    return account.Caption.isEmpty() ? account.Name : account.Caption;
}

QByteArray AccountCipherKey()
{
    QString key = kDefaultKey;
    // A failure to read the file is shown to the user and the default key is used, so constructing
    // a list does not fail because of it.
    try {
        TFastIniFile ini(TUserPrinterDef::FileName());
        key = ini.ReadString(QStringLiteral("MAIL"), QStringLiteral("AccountCipherKey"), kDefaultKey);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
        key = kDefaultKey;
    }
    // An entry that is present but empty also falls back to the default.
    if (key.isEmpty())
        key = kDefaultKey;
    return ToWin1252(key);
}

QString DefaultCardTemplate1()
{
    return QStringLiteral("<FONT  color=\"#000099FF\" size=\"20\" face=\"Tahoma\"><B>[NAME]</FONT><BR></B>"
                          "<FONT  color=\"#000099FF\" size=\"10\" face=\"Tahoma\"><IND x=\"20\"><b>[CALLFROM]</b>");
}

QString DefaultCardTemplate2()
{
    return QStringLiteral("<FONT  color=\"#000099FF\" size=\"14\" face=\"Tahoma\"><B>[NAME]</FONT><BR></B>"
                          "<IMG src=\"idx:2\" align=\"middle\"><FONT  color=\"#000099FF\" size=\"10\" face=\"Tahoma\">"
                          "<IND x=\"22\"><b>[CALLFROM]</b><BR><IND x=\"20\">Account:[CALLTO]");
}

TAccounts::TAccounts() : CipherKey(AccountCipherKey()) {}

TAccounts::~TAccounts() = default;

void TAccounts::StoreAccountFile(TACC& account)
{
    // Taking the bare name first means that a path such as "mail/.." ends as ".." and is refused
    // by IsPlainName, so the copy stays inside the two folders.
    const QString name = BareFileName(account.FileName);
    if (SourceFolder.isEmpty() || !IsPlainName(name))
        return;
    const QString local = GetProgramTempFolder() + name;
    // Without a local copy nothing is written, and the file in SourceFolder stays as it is.
    if (QFileInfo::exists(local))
        CopyFileWithRetry(local, AddTrailingBackslash(SourceFolder) + name);
}

// The reverse of StoreAccountFile: brings the account's file from SourceFolder to the temp folder.
// An empty folder or name, or a missing source file, leaves the temp folder alone.
void TAccounts::FetchAccountFile(TACC& account)
{
    const QString name = BareFileName(account.FileName);
    if (SourceFolder.isEmpty() || !IsPlainName(name))
        return;
    const QString source = AddTrailingBackslash(SourceFolder) + name;
    if (QFileInfo::exists(source))
        CopyFileWithRetry(source, GetProgramTempFolder() + name);
}

QString TAccounts::GetCardTemplate1() const
{
    // The result is not empty, so saving puts a template into column 15 even when neither account
    // nor list has one.
    return CardTemplate1.isEmpty() ? DefaultCardTemplate1() : CardTemplate1;
}

QString TAccounts::GetCardTemplate2() const
{
    return CardTemplate2.isEmpty() ? DefaultCardTemplate2() : CardTemplate2;
}

std::unique_ptr<TAccounts> TAccounts::Create() const
{
    // The constructor reads its own key, which is then replaced by this list's, so bytes saved by
    // one list can be loaded by the other. Accounts, SourceFolder and templates are not taken
    // over.
    auto list = std::make_unique<TAccounts>();
    list->CipherKey = CipherKey;
    return list;
}

// Compares without regard to case and returns the first match or null. The account still belongs
// to the list, so the pointer ends with Clear or the next load.
TACC* TAccounts::FindByName(const QString& name) const
{
    const QString wanted = AnsiUpperCaseText(name);
    for (const auto& item : items_)
        if (AnsiUpperCaseText(item->Name) == wanted)
            return item.get();
    return nullptr;
}

TACC& TAccounts::Add()
{
    // Each account is allocated on its own, so references returned earlier stay valid when the
    // vector grows.
    items_.push_back(std::make_unique<TACC>());
    return *items_.back();
}

void TAccounts::Clear()
{
    items_.clear();
}

void TAccounts::LoadFromStream(QIODevice& stream)
{
    LoadFromBytes(stream.readAll());
}

void TAccounts::LoadFromBytes(const QByteArray& data)
{
    // Loading replaces the list instead of adding to it.
    Clear();
    const TCipherKey key(UsableKey(CipherKey));
    TCSVReader reader(data, ',', TCSVReader::Encoding::Win1252);
    for (reader.First(); !reader.Eof(); reader.Next()) {
        TACC& a = Add();
        ReadLine(reader, a, key);
        // An empty template column is filled from the list's template, or the built-in one. Set
        // CardTemplate1 and CardTemplate2 before loading if they are to apply.
        if (a.CardTemplate1.isEmpty())
            a.CardTemplate1 = GetCardTemplate1();
        if (a.CardTemplate2.isEmpty())
            a.CardTemplate2 = GetCardTemplate2();
        // Server, user and port texts lose surrounding blanks. Passwords are left out because a
        // blank may belong to them.
        for (QString* s : {&a.PopPort, &a.PopUser, &a.PopServer, &a.SmtpServer, &a.SmtpUser, &a.SmtpPort,
                           &a.Imap.ImapText25, &a.Imap.ImapText26})
            *s = s->trimmed();
        a.FileName = BareFileName(a.FileName);
        FetchAccountFile(a);
    }
}

QByteArray TAccounts::SaveToBytes()
{
    // Saving also copies account files to SourceFolder, so a failing copy can end it with an
    // exception before any bytes are returned.
    QByteArray out;
    const QString template1 = GetCardTemplate1();
    const QString template2 = GetCardTemplate2();
    const TCipherKey key(UsableKey(CipherKey));
    for (const auto& item : items_) {
        StoreAccountFile(*item);
        // Reserves 1 KB per account once, before the first line: 5120 bytes for five accounts. An
        // empty list gives empty bytes.
        if (out.isEmpty())
            out.reserve(qsizetype(items_.size()) * 1024);
        AppendLine(out, *item, key, template1, template2);
    }
    return out;
}

void TAccounts::SaveToStream(QBuffer& stream)
{
    const QByteArray bytes = SaveToBytes();
    const bool wasOpen = stream.isOpen();
    // QBuffer ignores setData while it is open, so it is closed first. Afterwards it is open for
    // reading and writing at position 0, whatever its state was before.
    if (wasOpen)
        stream.close();
    stream.setData(bytes);
    stream.open(QIODevice::ReadWrite);
    stream.seek(0);
}

void TAccounts::SortByCaption()
{
    std::vector<std::pair<QByteArray, std::unique_ptr<TACC>>> keyed;
    keyed.reserve(items_.size());
    // The key is computed before emplace_back moves the account out. From here until the final
    // loop items_ holds null pointers, so nothing may use the list in between.
    for (auto& item : items_)
        keyed.emplace_back(ToWin1252(ShownCaption(*item)), std::move(item));
    // Sorts by unsigned Windows-1252 bytes, not by language rules: "Z" (0x5A) comes before "a"
    // (0x61), and that before "Ä" (0xC4). With signed char "Ä" would come first. Equal captions
    // keep their order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return std::lexicographical_compare(
            a.first.begin(), a.first.end(), b.first.begin(), b.first.end(),
            [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        items_[i] = std::move(keyed[i].second);
}

QString TAccounts::ExportAccountFile(const QString& name, bool raiseIfMissing)
{
    int found = -1;
    // An empty name counts as not found, even if an account without a name exists.
    if (!name.isEmpty()) {
        const QString wanted = AnsiUpperCaseText(name);
        for (size_t i = 0; i < items_.size() && found < 0; ++i)
            if (AnsiUpperCaseText(items_[i]->Name) == wanted)
                found = int(i);
    }
    // This also covers an empty list, so items_[0] below exists whenever it is reached.
    if (found < 0) {
        if (raiseIfMissing)
            throw std::runtime_error(QStringLiteral("Account \"%1\" not found").arg(name).toStdString());
        return QString();
    }
    QByteArray data;
    // Puts the wanted account on the first line while the others are still written. With four
    // accounts and found = 3 the file holds 3, 1, 2, 0. The same swap afterwards restores the
    // order, also when saving throws.
    std::swap(items_[0], items_[size_t(found)]);
    try {
        data = SaveToBytes();
    } catch (...) {
        std::swap(items_[0], items_[size_t(found)]);
        throw;
    }
    std::swap(items_[0], items_[size_t(found)]);

    QString saved;
    // The path used comes back in saved, and the length check needs that final path rather than
    // the suggested one.
    SaveStreamToFreeName(data, GetUniqueTempName() + QStringLiteral(".sac"), saved, true);
    if (saved.size() > 255) {
        // The mail output program cannot take a longer path, and a cut one names another file.
        DeleteFileIfExists(saved);
        throw EFileError(QStringLiteral("Der Pfad der Kontodatei ist länger als 255 Zeichen: %1").arg(saved),
                         EFileError::PathNotFound);
    }
    return saved;
}
