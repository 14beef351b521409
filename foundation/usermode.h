// Per-workstation preferences in "UserMode.INI".
#pragma once
#include <QString>
#include <memory>

class TFastIniFile;

// Per-workstation preferences in section "MODE" of "UserMode.INI", in the given
// folder or, when the folder is empty, in the program folder. Every call reads the
// file afresh; every error is swallowed (readers give their default, writers drop
// the value). With write-back a reader stores the value it returns, so each
// preference the program asks for stands in the file.
//
// Strings are stored in double quotes with inner double quotes doubled. An empty key
// does nothing: writers return, Bool/Integer readers give their default,
// UserModeReadInt 0 and UserModeReadString the empty text.

// A settings-file object on "UserMode.INI" in the folder (program folder when empty).
std::unique_ptr<TFastIniFile> OpenUserModeFile(const QString& folder = QString());

void UserModeWriteBool(const QString& key, bool value, const QString& folder = QString());
void UserModeWriteInteger(const QString& key, int value, const QString& folder = QString());
void UserModeWriteString(const QString& key, const QString& text, const QString& folder = QString());

bool UserModeReadBool(const QString& key, bool def, const QString& folder = QString(), bool writeBack = false);
int UserModeReadInteger(const QString& key, int def, const QString& folder = QString(), bool writeBack = false);
int UserModeReadInt(const QString& key, const QString& folder = QString(), bool writeBack = false);
QString UserModeReadString(const QString& key, const QString& def, const QString& folder = QString(),
                           bool writeBack = false);
// The same with the result in a variable.
void UserModeReadString(const QString& key, const QString& def, const QString& folder, QString& value,
                        bool writeBack);
