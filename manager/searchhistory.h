// The last texts of a search box and its on/off switch, kept in the program folder.
#pragma once
#include <QString>
#include <Qt>

class TDCCustomComboBox;

// The last texts of a search box, in a text file of the program folder
// (newest first, at most 21), and the box's on/off switch in
// "SearchAutoHistory.INI", section "AUTO". Errors are swallowed.

void LoadSearchHistory(TDCCustomComboBox& box, const QString& fileName, const QString& key);
void AddSearchHistoryEntry(TDCCustomComboBox& box, const QString& fileName, bool skip);
// Ctrl+Alt+Space: the key is swallowed (set to 0) and the box's switch inverted and stored.
void ToggleSearchAutoHistory(TDCCustomComboBox& box, int& key, Qt::KeyboardModifiers shift, const QString& flagKey);
bool LoadSearchAutoFlag(const QString& flagKey);
void SaveSearchAutoFlag(const QString& flagKey, bool value);
