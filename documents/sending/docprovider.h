// Choosing files for a mail, by the open dialog or the document provider; links into edits.
#pragma once
#include <QString>
#include <QStringList>

class QWidget;

// Choosing files for a mail: the program's open dialog, or with Ctrl held the
// suite's document provider (a class registered as "TDocumentProvider",
// descending from TFTorvelSimpleFunction). The last folder is kept per purpose.

// The remembered folder of a purpose (user setting "DIRS_" + purpose); empty when none.
QString ReadRememberedFolder(const QString& purpose);
void RememberFolder(const QString& purpose, const QString& folder);
// Ctrl is down at this moment.
bool IsCtrlDown();

// An edit that may receive inserted links (QLineEdit, QTextEdit, QPlainTextEdit):
// the decimal id a handle text carries for it. The id reads nothing once the edit is gone.
QString RegisterInsertTarget(QWidget* edit);
// The edit behind a handle text; none for "0", junk or a freed edit.
QWidget* InsertTargetOf(const QString& handleText);
// The link text of the files replaces the selection of the edit behind the handle text.
void InsertFileLinksIntoEdit(const QString& handleText, const QStringList& files);

// Lets the user choose files. With a handle text the chosen files go into that
// edit as links, otherwise into `result`, one per line. Errors of the provider
// pass to the caller.
void InsertFiles(const QString& handleText, const QString& listText, const QString& purpose, QString& result,
                 bool multiSelect, int addressNumber, const QString& filter);
// Chosen files added to the list (as links with asLinks), each only once. Whether
// at least one was chosen.
bool AddFilesToList(const QString& purpose, const QString& filter, QStringList& list, bool asLinks);
