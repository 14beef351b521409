// Links to files in texts, the two document roots, and files on the clipboard.
#pragma once
#include <QString>
#include <QStringList>

class QMimeData;

// Links to files in texts: "file://" + path with blanks as "*". A link may
// begin with "[SERVER]" (root 0) or "[INTERN]" (root 1), the two document
// roots each workstation keeps in "_InternalRootsSetupFile.TXT".
// Everything here treats links as outside input: bounded, never run, and a
// path built from a root stays inside it.

class TInternalRootClass {
public:
    // Loads the roots (moving the file from its old place first); writes them
    // back only when the file's lines differ.
    TInternalRootClass();
    QString Root(int index) const { return index == 0 || index == 1 ? roots_[index] : QString(); }
    static QString RootsFileName();
    static QString Placeholder(int index);
private:
    QString roots_[2];
};

// Bounds of outside lists and walks.
inline constexpr int kMaxLinkLength = 4096;
inline constexpr int kMaxLinkedFiles = 10000;
inline constexpr int kMaxFolderDepth = 32;
inline constexpr int kMaxClipboardText = 1 << 20;

// Flags of the stored form: 2 "file://" with blanks as "*", 1 CR LF after it.
QString MakeFileLink(const QString& path, int flags, int rootIndex = 0);
QString MakeFileLinks(const QStringList& list, int flags, int rootIndex = 0);
void AddFileLink(const QString& path, QStringList& list, int rootIndex = 0);

// The existing regular file a link names, empty when none; a URL gives itself
// (or empty with noUrl).
QString ResolveFileLink(const QString& link, bool noUrl);
bool FileLinkExists(const QString& link);
QString ResolveFolderLink(const QString& link);
void ResolveRootsInList(QStringList& list, int rootMask);

// Adds the links of the text whose files exist, in their stored form without
// "file://" and with blanks; with extensions (".PDF.DOC") only those.
void ExtractLinkedFiles(const QString& text, QStringList& list, const QString& extensions = QString());

// Opens the linked file, folder or web link; an unresolved link is reported.
void OpenFileLink(const QString& link, const QString& verb = QString());

// The paths as text lines (CR LF), as dropped files and as the file manager's copied files.
void CopyFilesToClipboard(const QStringList& files);
// Dropped files of a data object: files added, folders walked. 0 on success, 1 without files.
int GetFilesFromDataObject(QStringList& list, const QMimeData* data);
bool GetFilesFromClipboard(QStringList& list);
