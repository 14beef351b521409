// Reading and writing the workstation preferences in "UserMode.INI".
#include "foundation/usermode.h"

#include "foundation/fastinifile.h"
#include "platform/programdir.h"

namespace {

const QString kSection = QStringLiteral("MODE");

QString UserModeFileName(const QString& folder)
{
    if (folder.isEmpty())
        return ProgramFile(QStringLiteral("UserMode.INI"));
    QString dir = folder;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + QStringLiteral("UserMode.INI");
}

// Writes one value holding the file for the whole read-change-write, so that
// programs writing at the same time lose nothing.
void WriteValue(const QString& key, const QString& value, const QString& folder)
{
    if (key.isEmpty())
        return;
    try {
        auto ini = OpenUserModeFile(folder);
        ini->LockForUpdate();
        ini->WriteString(kSection, key, value);
        ini->UpdateFile();
    } catch (const std::exception&) {
        // a preference (a size, a choice) never stops the program; it is written again at the next change
    }
}

QString QuoteValue(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The text of a value in double quotes: up to the matching closing quote, doubled quotes made single.
QString UnquoteValue(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('"')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                out += QLatin1Char('"');
                ++i;
                continue;
            }
            break;
        }
        out += text[i];
    }
    return out;
}

} // namespace

std::unique_ptr<TFastIniFile> OpenUserModeFile(const QString& folder)
{
    return std::make_unique<TFastIniFile>(UserModeFileName(folder));
}

void UserModeWriteBool(const QString& key, bool value, const QString& folder)
{
    WriteValue(key, value ? QStringLiteral("1") : QStringLiteral("0"), folder);
}

void UserModeWriteInteger(const QString& key, int value, const QString& folder)
{
    WriteValue(key, QString::number(value), folder);
}

void UserModeWriteString(const QString& key, const QString& text, const QString& folder)
{
    WriteValue(key, QuoteValue(text), folder);
}

namespace {
// Reads a number-like value; the default on an empty key or any error; write-back stores the result.
template <class T, class Read, class Write>
T ReadTyped(const QString& key, T def, const QString& folder, bool writeBack, Read read, Write write)
{
    if (key.isEmpty())
        return def;
    T value = def;
    try {
        value = read(*OpenUserModeFile(folder));
    } catch (const std::exception&) {
        value = def;   // a preference that cannot be read takes its default
    }
    if (writeBack)
        write(key, value, folder);
    return value;
}
}

bool UserModeReadBool(const QString& key, bool def, const QString& folder, bool writeBack)
{
    return ReadTyped(key, def, folder, writeBack,
                     [&](TFastIniFile& ini) { return ini.ReadBool(kSection, key, def); }, UserModeWriteBool);
}

int UserModeReadInteger(const QString& key, int def, const QString& folder, bool writeBack)
{
    return ReadTyped(key, def, folder, writeBack,
                     [&](TFastIniFile& ini) { return ini.ReadInteger(kSection, key, def); }, UserModeWriteInteger);
}

int UserModeReadInt(const QString& key, const QString& folder, bool writeBack)
{
    return UserModeReadInteger(key, 0, folder, writeBack);
}

QString UserModeReadString(const QString& key, const QString& def, const QString& folder, bool writeBack)
{
    if (key.isEmpty())
        return QString();
    QString value = def;
    try {
        auto ini = OpenUserModeFile(folder);
        ini->StripQuotes = false;
        value = ini->ReadString(kSection, key, def);
    } catch (const std::exception&) {
        value = def;   // a preference that cannot be read takes its default
    }
    if (value.startsWith(QLatin1Char('"')))
        value = UnquoteValue(value);
    if (writeBack)
        UserModeWriteString(key, value, folder);
    return value;
}

void UserModeReadString(const QString& key, const QString& def, const QString& folder, QString& value,
                        bool writeBack)
{
    value = UserModeReadString(key, def, folder, writeBack);
}
