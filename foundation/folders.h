// Path helpers, file lists by mask, file sizes and dates, folder trees, external programs.
#pragma once
#include <QString>
#include <QStringList>

#include "platform/numfmt.h"

// Path helpers, file lists by mask, file sizes and dates, folder trees and
// starting external programs.

// The name without its extension (from the last point of the last component on).
QString StripFileExt(const QString& fileName);
// Clears `list` and adds prefix + name for every plain file (no folders, no hidden
// files) that matches the mask ("folder/*.txt"; "*" and "?", case ignored), in name
// order; upper-cased (prefix included) when `upperCase` is set. Errors end the search.
void ListFilesByMask(const QString& mask, QStringList& list, bool upperCase, const QString& prefix = QString());

QString GetProgramFolder();
bool FolderExists(const QString& path);
QString IncludeBackslash(const QString& path);
// Creates the folder and its missing parents; an empty path raises
// "Das Verzeichnis kann nicht erstellt werden"; failures to create are not reported.
void ForceFolder(const QString& path);
QString GetPluginTempFolder();
QString GetTempFolder();

// Starts a program with its arguments (never through a shell). With `wait` the
// call returns when the program has ended, keeping the event loop turning
// without user input; `exitCode` then receives its exit code (-1 after a crash).
// Returns the process id, 0 when the program could not be started. A working
// folder, when given, is the program's current folder.
qint64 RunProcess(const QString& program, const QStringList& arguments, bool wait, int* exitCode = nullptr,
                  const QString& workingFolder = QString());
// One argument text: passed as a single argument, none when empty.
qint64 RunProcess(const QString& program, const QString& argument, bool wait, int* exitCode = nullptr);

// Deletes the contents of a folder (and with `removeFolders` the folders too).
// Names beginning with "." stay; links are removed, never followed.
bool DeleteFolderTree(const QString& folder, bool removeFolders);

// -1 for a missing name or a folder.
qint64 GetFileSizeByName(const QString& fileName);
// Local time to two seconds; 0 for a missing name, a folder or a time without a file date.
TDateTime GetFileCreationTime(const QString& fileName);
TDateTime GetFileWriteTime(const QString& fileName);

// Copies with the busy cursor shown, dispatching paint work before the first and
// after every 1,000 blocks. Errors (EFileError) pass to the caller.
void CopyFileWithCursor(const QString& source, const QString& target);
