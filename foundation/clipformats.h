// Clipboard and drop formats: Windows format numbers mapped to MIME types.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

class QMimeData;

// Clipboard and drop formats. Windows format numbers map to MIME types: the
// predefined text formats to "text/plain", dropped files to "text/uri-list",
// named formats to their counterparts or "application/x-cf-" + the name.
inline constexpr int CF_TEXT = 1;
inline constexpr int CF_OEMTEXT = 7;
inline constexpr int CF_UNICODETEXT = 13;
inline constexpr int CF_HDROP = 15;

// 0 for an empty name; "1" to "16" their own number; any other name is
// registered (without regard to case) with a number from 0xC000 on.
int RegisterClipFormat(const QString& name);
QString ClipFormatName(int format);
// The MIME type a format is written as (and first read as).
QString ClipFormatMimeType(int format);
// The types a format is read from, the written one first.
QStringList ClipFormatReadTypes(int format);

// Paths: the folder, "/" unless it ends in one (nothing with an empty folder), the name.
QStringList JoinFolderNames(const QString& folder, const QStringList& names);
// "text/uri-list" bytes: a file URL and CR LF per name.
QByteArray MakeDropFilesData(const QString& folder, const QStringList& names);
// The file manager's copied files: "copy" and one URL per line; empty for a missing folder.
QByteArray MakeShellIdListData(const QString& folder, const QStringList& names);

// Local paths of the file URLs in the data (dropped or copied files), at most
// `limit`; malformed and non-file URLs are skipped.
QStringList LocalFilesOf(const QMimeData* data, int limit = 10000);
