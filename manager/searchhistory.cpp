// The last texts of a search box and its on/off switch, kept in the program folder.
#include "manager/searchhistory.h"

#include "foundation/apperrors.h"
#include "editcontrols/dccombobox.h"
#include "foundation/fastinifile.h"
#include "foundation/fileutils.h"
#include "platform/programdir.h"
#include "platform/textcodec.h"

#include <QFile>

namespace {
// Keeps a combo box's recent texts in a text file and its on/off switch in an INI file shared by
// the boxes, one entry per flag key. Loading sets the switch first and the items second; adding an
// entry changes the box's own list and rewrites the whole file from it. That list is the working
// copy, so LoadSearchHistory has to run before the first AddSearchHistoryEntry, or the lines
// already in the file are lost.
constexpr int kKeptBeforeNew = 20;

QString FlagFile()
{
    return ProgramFile(QStringLiteral("SearchAutoHistory.INI"));
}
} // namespace

bool LoadSearchAutoFlag(const QString& flagKey)
{
    try {
        TFastIniFile ini(FlagFile());
        return ini.ReadBool(QStringLiteral("AUTO"), flagKey, true);
    } catch (const EFileStreamError&) {
        // an unreadable flag file leaves the default (on); the next toggle says if it cannot be written
        return true;
    }
}

void SaveSearchAutoFlag(const QString& flagKey, bool value)
{
    try {
        TFastIniFile ini(FlagFile());
        ini.WriteBool(QStringLiteral("AUTO"), flagKey, value);
        ini.UpdateFile();
    } catch (const std::exception& e) {
        ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Die Einstellung des Suchverlaufs konnte nicht gespeichert werden.<BR>"));
    }
}

void LoadSearchHistory(TDCCustomComboBox& box, const QString& fileName, const QString& key)
{
    box.AutoHistory = LoadSearchAutoFlag(key);
    try {
        QString text;
        // A missing name or a failed read leaves the box's items as they are; the switch is
        // already set by then.
        if (fileName.isEmpty() || !ReadSuiteTextFile(ProgramFile(fileName), text))
            return;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        QStringList lines = text.split(QLatin1Char('\n'));
        // A closing line break yields one empty piece too many: "a\r\nb\r\n" splits into "a", "b"
        // and "". Only that last piece goes.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        box.SetItems(lines);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Der Suchverlauf konnte nicht gelesen werden.<BR>"));
    }
}

void AddSearchHistoryEntry(TDCCustomComboBox& box, const QString& fileName, bool skip)
{
    if (skip || fileName.isEmpty())
        return;
    const QString text = box.Text();
    QStringList items = box.Items();
    // A text already listed, compared with case, keeps its place and nothing is written.
    if (items.contains(text))
        return;
    // Trimming comes before the prepend: 21 old items shrink to 20, and the new one makes 21
    // again.
    while (items.size() > kKeptBeforeNew)
        items.removeLast();
    items.prepend(text);
    box.SetItems(items);
    try {
        QString data;
        for (const QString& item : items)
            data += item + QStringLiteral("\r\n");
        WriteFileReplacing(ProgramFile(fileName), EncodeSuiteText(data));
    } catch (const std::exception& e) {
        ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Der Suchverlauf konnte nicht gespeichert werden.<BR>"));
    }
}

void ToggleSearchAutoHistory(TDCCustomComboBox& box, int& key, Qt::KeyboardModifiers shift, const QString& flagKey)
{
    const Qt::KeyboardModifiers mods = shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (key != Qt::Key_Space || mods != (Qt::ControlModifier | Qt::AltModifier))
        return;
    key = 0;
    box.AutoHistory = !box.AutoHistory;
    SaveSearchAutoFlag(flagKey, box.AutoHistory);
}
