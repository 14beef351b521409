// The installation run: the program's entry in the host suite's menu of additional programs.
#pragma once
#include <QString>
#include <QStringList>

class QWidget;

// The installation run: the program enters itself into the host suite's menu of
// additional programs ("ZS.MNU" beside the program file) and ends.

// Caption of the program's menu entry and the lowest host release accepted.
QString InstallMenuCaption();
constexpr int kInstallMinRelease = 12340;

// Copies the chosen colour scheme "COLORSHEMA_<name>.DAT" to the skin file;
// empty folders mean the program folder. Errors are swallowed.
void CopyColorSchemeToSkin(const QString& schemeFolder, const QString& skinFolder);
// Left := the text before the first separator, Right := at most 200 characters
// after it, trimmed. Without the separator both stay as they were.
void SplitMenuLine(const QString& line, QChar separator, QString& left, QString& right);
// Enters the program file (exeName is not used) under `caption` into "ZS.MNU";
// answers true when the file was written. Otherwise shows the host check's message,
// or the file error, and posts the form a close. `arguments` are the program's,
// the program itself first.
bool InstallIntoHostMenu(const QString& caption, const QString& exeName, const QString& subFolder, int minRelease,
                         QWidget* form, const QStringList& arguments);
bool InstallIntoHostMenu(const QString& caption, const QString& exeName, const QString& subFolder, int minRelease,
                         QWidget* form);
// The whole run of argument 1 "INSTALL": skin copy, the provider's program name,
// the menu entry; the form is closed in every case.
void RunInstallation(QWidget* form, const QStringList& arguments);
