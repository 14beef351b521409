// File links in texts: making, resolving against the roots, opening and the clipboard.
#include "foundation/filelinks.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMimeData>
#include <sys/stat.h>

#include "foundation/apperrors.h"
#include "foundation/busycursor.h"
#include "foundation/clipformats.h"
#include "foundation/fileutils.h"
#include "foundation/messagebox.h"
#include "foundation/shellopen.h"
#include "foundation/strutils.h"
#include "platform/programdir.h"

namespace {

// Turns file paths into links with root placeholders, and links back into existing files or
// folders, using two roots read from a setup file whenever a TInternalRootClass is built. MakeLink
// swaps a root for its placeholder; Resolve tries the reverse and lets Accept check its candidates
// against the disk. Functions that handle many links build the roots once and pass them along.
// Dropped files run through AddDropped, and folders also through WalkFolder, to AddLink, which
// skips duplicates and stops at the limit.
const QString kRootsFile = QStringLiteral("_InternalRootsSetupFile.TXT");
const QString kFileScheme = QStringLiteral("file://");

// Shows the busy cursor while it lives, unless one is shown already.
class BusyScope {
public:
    BusyScope() : reset_(CurrentScreenCursor() == crDefault)
    {
        if (reset_)
            ShowBusyCursor();
    }
    ~BusyScope()
    {
        if (reset_)
            ResetScreenCursor();
    }
private:
    // True only when this object switched the cursor on, so a nested scope that ends early leaves
    // the outer one's cursor alone.
    bool reset_;
};

QString WithoutScheme(const QString& link)
{
    QString t = link;
    if (t.startsWith(kFileScheme, Qt::CaseInsensitive))
        t = t.mid(kFileScheme.size());
    return t;
}

// The link text with "file://" cut off and blanks restored.
QString LinkText(const QString& link)
{
    QString t = WithoutScheme(link.trimmed());
    t.replace(QLatin1Char('*'), QLatin1Char(' '));
    return t;
}

enum class Kind { File, Folder };

bool IsKind(const QString& path, Kind kind)
{
    struct stat st {};
    // stat follows links, so a link counts as what it points to; a dangling link, a pipe or a
    // device is neither kind.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return kind == Kind::File ? S_ISREG(st.st_mode) : S_ISDIR(st.st_mode);
}

// The candidate as a path when it names the wanted kind; one built from a
// root must stay inside that root.
QString Accept(QString candidate, const QString& root, Kind kind)
{
    candidate.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (candidate.isEmpty() || candidate.contains(QChar(0)) || !QDir::isAbsolutePath(candidate))
        return {};
    if (!IsKind(candidate, kind))
        return {};
    if (!root.isEmpty()) {
        // Canonical paths have links and ".." resolved, so real locations are compared. The added
        // slash keeps "/srv/docs2/a.pdf" from counting as inside "/srv/docs". The root itself is
        // refused too, and the path returned is the candidate, not its canonical form.
        const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
        const QString canonical = QFileInfo(candidate).canonicalFilePath();
        if (canonicalRoot.isEmpty() || !(canonical + QLatin1Char('/')).startsWith(canonicalRoot + QLatin1Char('/'))
            || canonical == canonicalRoot)
            return {};
    }
    return candidate;
}

QString Resolve(const TInternalRootClass& roots, const QString& link, bool noUrl, Kind kind)
{
    const QString text = LinkText(link);
    if (text.isEmpty() || text.size() > kMaxLinkLength || text.contains(QChar(0)))
        return {};
    if (IsShellUrl(text))
        return noUrl ? QString() : text;
    bool placeholder = false;
    // Each root whose placeholder occurs is tried in turn, and the first hit wins. With root 0 at
    // "/srv/docs/", the link "[SERVER]a*b.pdf" has by now become "[SERVER]a b.pdf" and gives the
    // candidate "/srv/docs/a b.pdf".
    for (int j = 0; j < 2; ++j) {
        const QString ph = TInternalRootClass::Placeholder(j);
        if (!text.contains(ph, Qt::CaseInsensitive))
            continue;
        placeholder = true;
        if (roots.Root(j).isEmpty())
            continue;
        QString candidate = text;
        candidate.replace(ph, roots.Root(j), Qt::CaseInsensitive);
        const QString found = Accept(candidate, roots.Root(j), kind);
        if (!found.isEmpty())
            return found;
    }
    if (!placeholder) {
        const QString found = Accept(text, QString(), kind);
        if (!found.isEmpty())
            return found;
    }
    // Last attempt: a double backslash stands for the root. With root 0 at "/srv/docs/",
    // "\\Briefe\a.pdf" becomes "/srv/docs/Briefe\a.pdf", and Accept turns the remaining backslash
    // into a slash.
    for (int j = 0; j < 2; ++j) {
        if (roots.Root(j).isEmpty() || !text.contains(QLatin1String("\\\\")))
            continue;
        QString candidate = text;
        candidate.replace(QLatin1String("\\\\"), roots.Root(j));
        const QString found = Accept(candidate, roots.Root(j), kind);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

QString MakeLink(const TInternalRootClass& roots, const QString& path, int flags, int rootIndex)
{
    QString t = path;
    const QString root = roots.Root(rootIndex);
    if (!root.isEmpty() && !t.contains(TInternalRootClass::Placeholder(0), Qt::CaseInsensitive)
        && !t.contains(TInternalRootClass::Placeholder(1), Qt::CaseInsensitive))
        t.replace(root, TInternalRootClass::Placeholder(rootIndex), Qt::CaseInsensitive);
    if (flags & 2) {
        t.replace(QLatin1Char(' '), QLatin1Char('*'));
        t.prepend(kFileScheme);
    }
    if (flags & 1)
        t += QStringLiteral("\r\n");
    return t;
}

void AddLink(const TInternalRootClass& roots, const QString& path, QStringList& list, int rootIndex)
{
    if (list.size() >= kMaxLinkedFiles)
        return;
    const QString link = MakeLink(roots, path, 0, rootIndex);
    // The list may hold an entry in link form or as the plain path, so both spellings are looked
    // up, case ignored.
    if (!list.contains(link, Qt::CaseInsensitive) && !list.contains(path, Qt::CaseInsensitive))
        list << link;
}

// Adds the files of a folder and its subfolders, subfolders first. The counter is shared by the
// whole recursion and counts files met rather than added, so the walk stays bounded even when the
// files are already in the list. Depth starts at 0, which allows the starting folder and 32 levels
// below it.
void WalkFolder(const TInternalRootClass& roots, const QString& folder, QStringList& list, int depth, int& files)
{
    if (depth > kMaxFolderDepth)
        return;
    const QDir dir(folder);
    const QFileInfoList subfolders = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo& sub : subfolders) {
        if (files >= kMaxLinkedFiles)
            return;
        if (!sub.isSymLink())
            WalkFolder(roots, sub.filePath(), list, depth + 1, files);
    }
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& file : entries) {
        if (++files > kMaxLinkedFiles)
            return;
        if (IsKind(file.filePath(), Kind::File))
            AddLink(roots, file.filePath(), list, 0);
    }
}

void AddDropped(const TInternalRootClass& roots, const QStringList& paths, QStringList& list)
{
    for (const QString& path : paths) {
        if (IsKind(path, Kind::File)) {
            AddLink(roots, path, list, 0);
        } else if (IsKind(path, Kind::Folder)) {
            // Lets pending repaints run before a folder that may take long, but holds back mouse
            // and keyboard input so the user cannot start something else meanwhile.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            int files = 0;
            WalkFolder(roots, path, list, 0, files);
        }
    }
}

} // namespace

TInternalRootClass::TInternalRootClass()
{
    const QString fileName = RootsFileName();
    const QString old = ProgramFile(kRootsFile);
    QStringList lines;
    try {
        if (QFileInfo::exists(old) && !QFileInfo::exists(fileName)) {
            EnsureFileFolder(fileName);
            CopyFileOnce(old, fileName);
        }
        // The old file goes only once the new one stands.
        if (QFileInfo::exists(old) && QFileInfo::exists(fileName))
            DeleteFileIfExists(old);
        // Until the move succeeds the old file is read.
        const QString source = QFileInfo::exists(fileName) ? fileName : old;
        if (QFileInfo(source).isFile() && QFileInfo(source).size() <= 64 * 1024)
            LoadListWithRetry(lines, source);
    } catch (const std::exception& e) {
        lines.clear();
        ShowExceptionMessage(e);
    }
    for (int i = 0; i < 2; ++i) {
        // A missing line reads as empty. Slashes are unified because MakeLink searches for the
        // root as text within the path.
        QString line = lines.value(i).trimmed();
        line.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (line.size() > kMaxLinkLength || line.contains(QChar(0)))
            line.clear();
        roots_[i] = AddTrailingBackslash(line);
    }
    const QStringList wanted { roots_[0], roots_[1] };
    // Rewrites the file when trimming, slash conversion or the number of lines made a difference.
    // While the old file is still there nothing is written: a new file would block the copy at the
    // next load and let the old one be deleted uncopied.
    if (lines != wanted && !QFileInfo::exists(old)) {
        try {
            SaveListWithRetry(wanted, fileName);
        } catch (const std::exception& e) {
            ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Die Ordner der Dateiverknüpfungen konnten nicht gespeichert werden.<BR>"));
        }
    }
}

QString TInternalRootClass::RootsFileName()
{
    return GetClientRootFolder() + QStringLiteral("Tramvik.Network.Alias.Docs/") + kRootsFile;
}

QString TInternalRootClass::Placeholder(int index)
{
    return index == 0 ? QStringLiteral("[SERVER]") : QStringLiteral("[INTERN]");
}

QString MakeFileLink(const QString& path, int flags, int rootIndex)
{
    return MakeLink(TInternalRootClass(), path, flags, rootIndex);
}

QString MakeFileLinks(const QStringList& list, int flags, int rootIndex)
{
    const TInternalRootClass roots;
    QString text;
    for (const QString& path : list)
        text += MakeLink(roots, path, flags, rootIndex);
    return text;
}

void AddFileLink(const QString& path, QStringList& list, int rootIndex)
{
    AddLink(TInternalRootClass(), path, list, rootIndex);
}

QString ResolveFileLink(const QString& link, bool noUrl)
{
    BusyScope busy;
    return Resolve(TInternalRootClass(), link, noUrl, Kind::File);
}

bool FileLinkExists(const QString& link)
{
    return !ResolveFileLink(link, true).isEmpty();
}

QString ResolveFolderLink(const QString& link)
{
    BusyScope busy;
    return Resolve(TInternalRootClass(), link, true, Kind::Folder);
}

void ResolveRootsInList(QStringList& list, int rootMask)
{
    BusyScope busy;
    const TInternalRootClass roots;
    for (QString& line : list) {
        for (int j = 0; j < 2; ++j) {
            // Bit j of the mask admits root j, so 1 means root 0 only, 2 root 1 only and 3 both.
            if (!(rootMask & (1 << j)) || roots.Root(j).isEmpty())
                continue;
            QString result = line;
            result.replace(TInternalRootClass::Placeholder(j), roots.Root(j), Qt::CaseInsensitive);
            // The double backslash is expanded only when the text is not yet a file inside this
            // root. The line is rewritten either way, so the result is no proof that the file
            // exists.
            if (Accept(result, roots.Root(j), Kind::File).isEmpty())
                result.replace(QLatin1String("\\\\"), roots.Root(j));
            line = result;
        }
    }
}

void ExtractLinkedFiles(const QString& text, QStringList& list, const QString& extensions)
{
    const TInternalRootClass roots;
    const QString upperExtensions = extensions.toUpper();
    qsizetype pos = 0;
    while (list.size() < kMaxLinkedFiles) {
        const qsizetype start = text.indexOf(kFileScheme, pos, Qt::CaseInsensitive);
        if (start < 0)
            break;
        const qsizetype from = start + kFileScheme.size();
        qsizetype end = from;
        while (end < text.size() && text.at(end) != QLatin1Char(' ') && text.at(end) != QLatin1Char('\r')
               && text.at(end) != QLatin1Char('\n'))
            ++end;
        // Set before the checks below, so a rejected link is passed over and the loop still moves
        // forward.
        pos = end;
        if (end - from > kMaxLinkLength)
            continue;
        QString link = text.mid(from, end - from);
        link.replace(QLatin1Char('*'), QLatin1Char(' '));
        link = link.trimmed();
        if (link.isEmpty() || Resolve(roots, link, true, Kind::File).isEmpty())
            continue;
        if (!extensions.isEmpty()) {
            const QString name = link.mid(link.lastIndexOf(QLatin1Char('/')) + 1);
            const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
            // The dot belongs to the compared part: "plan.pdf" gives ".PDF", which is found in
            // ".PDF.DOC". A name without a dot is left out.
            if (dot < 0 || !upperExtensions.contains(name.mid(dot).toUpper()))
                continue;
        }
        list << link;
    }
}

void OpenFileLink(const QString& link, const QString& verb)
{
    const QString trimmed = link.trimmed();
    if (trimmed.isEmpty())
        return;
    const QString text = LinkText(trimmed);
    QString resolved;
    QString useVerb = verb.isEmpty() ? QStringLiteral("open") : verb;
    // A trailing slash or backslash marks a folder link, which is opened with "explore" whatever
    // verb was given. URLs may end in a slash too and are therefore excluded.
    if (!IsShellUrl(text) && (text.endsWith(QLatin1Char('\\')) || text.endsWith(QLatin1Char('/')))) {
        resolved = ResolveFolderLink(trimmed);
        useVerb = QStringLiteral("explore");
    } else {
        resolved = ResolveFileLink(trimmed, false);
    }
    if (!resolved.isEmpty()) {
        ShellOpenFile(useVerb, resolved, true);
        return;
    }
    // Long links show just their last 50 characters, where the file name is. Escaping comes after
    // the cut, so no entity is split, and it keeps the link's text from being read as markup.
    const QString name = text.size() > 50 ? text.right(50) : text;
    SBShowMessage(QStringLiteral("\"..") + HtmlEscape(name) + QStringLiteral("\"<BR><B>nicht vorhanden.</B>"));
}

void CopyFilesToClipboard(const QStringList& files)
{
    auto* data = new QMimeData;
    data->setText(files.join(QStringLiteral("\r\n")));
    data->setData(ClipFormatMimeType(CF_HDROP), MakeDropFilesData(QString(), files));
    data->setData(QStringLiteral("x-special/gnome-copied-files"), MakeShellIdListData(QString(), files));
    QGuiApplication::clipboard()->setMimeData(data);
}

int GetFilesFromDataObject(QStringList& list, const QMimeData* data)
{
    if (!data)
        return 1;
    const QStringList paths = LocalFilesOf(data, kMaxLinkedFiles);
    if (paths.isEmpty())
        return 1;
    AddDropped(TInternalRootClass(), paths, list);
    // 0 tells that paths were present, not that anything was added: an empty folder also gives 0.
    return 0;
}

bool GetFilesFromClipboard(QStringList& list)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return false;
    const TInternalRootClass roots;
    bool found = false;
    // Text lines; an unresolved line ends the search only after files were found.
    const QString text = data->text();
    if (text.size() <= kMaxClipboardText) {
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (const QString& raw : lines) {
            const QString line = raw.trimmed();
            // A blank line counts as unresolved, so it too ends the search after a hit.
            const QString path = line.isEmpty() ? QString() : Resolve(roots, line, true, Kind::File);
            if (path.isEmpty()) {
                if (found)
                    break;
                continue;
            }
            AddLink(roots, path, list, 0);
            found = true;
        }
    }
    {
        // Runs even after the text gave files. A clipboard filled by CopyFilesToClipboard offers
        // the same files in several forms, and AddLink drops the repeats.
        const QStringList paths = LocalFilesOf(data, kMaxLinkedFiles);
        if (!paths.isEmpty()) {
            AddDropped(roots, paths, list);
            found = true;
        }
    }
    return found && !list.isEmpty();
}
