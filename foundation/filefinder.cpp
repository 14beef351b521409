// The folder-tree walk one entry at a time, and finding a file below a folder.
#include "foundation/filefinder.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace {

// Walks a folder tree lazily, handing out one path per call of Next. ReadFolder loads one folder
// completely and sorts it; the walk keeps such loaded folders on a stack, the deepest on top, and
// Next goes on from the top one. SetSearchFolder must come first, because Next gives nothing while
// the search folder is empty. FindFileBelow runs such a walk and compares names.
struct TEntry {
    QString Name;
    bool Folder = false;
};

// The entries of a folder without "." and "..", in name order (case ignored, then exact).
std::vector<TEntry> ReadFolder(const QString& folder)
{
    std::vector<TEntry> entries;
    const QByteArray path = QFile::encodeName(folder);
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        return entries;
    while (const dirent* d = ::readdir(dir)) {
        const char* n = d->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        bool isFolder = false;
        // Links are kept out of the folders here: DT_LNK leaves isFolder false, and where the file
        // system reports no type, lstat looks at the link itself. So a link back to a parent
        // cannot make the walk circle.
        if (d->d_type == DT_DIR) {
            isFolder = true;
        } else if (d->d_type == DT_UNKNOWN) {
            struct stat st{};
            const QByteArray full = path + '/' + n;
            isFolder = ::lstat(full.constData(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back({QFile::decodeName(n), isFolder});
    }
    ::closedir(dir);
    // The exact comparison settles names that differ only in case, such as "a.txt" and "A.txt", so
    // the order does not depend on readdir.
    std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) {
        const int c = QString::compare(a.Name, b.Name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.Name < b.Name;
    });
    return entries;
}

} // namespace

struct TDICustomFileFinder::TLevel {
    QString Folder;
    std::vector<TEntry> Entries;
    size_t Index = 0;
};

TDICustomFileFinder::TDICustomFileFinder(QObject* owner) : QObject(owner) {}

TDICustomFileFinder::~TDICustomFileFinder() = default;

void TDICustomFileFinder::SetSearchFolder(const QString& folder)
{
    Close();
    searchFolder_ = folder;
    if (!searchFolder_.isEmpty() && !searchFolder_.endsWith(QLatin1Char('/')))
        searchFolder_ += QLatin1Char('/');
}

void TDICustomFileFinder::Close()
{
    stack_.clear();
    started_ = false;
}

QString TDICustomFileFinder::Next()
{
    if (!started_) {
        if (Stop || searchFolder_.isEmpty())
            return QString();
        started_ = true;
        auto level = std::make_unique<TLevel>();
        level->Folder = searchFolder_;
        level->Entries = ReadFolder(searchFolder_);
        stack_.push_back(std::move(level));
    }
    const bool matchAll = FileFilter.isEmpty() || FileFilter == QLatin1String("*") || FileFilter == QLatin1String("*.*");
    // The expression is built again only when the mask text has changed since it was last built.
    if (!matchAll && maskText_ != FileFilter) {
        maskText_ = FileFilter;
        mask_ = QRegularExpression(QRegularExpression::wildcardToRegularExpression(
                                       FileFilter),
                                   QRegularExpression::CaseInsensitiveOption);
    }
    while (!Stop && !stack_.empty()) {
        TLevel& level = *stack_.back();
        if (level.Index >= level.Entries.size()) {
            stack_.pop_back();
            continue;
        }
        // Index moves on before a subfolder is pushed, so the parent resumes behind that subfolder
        // once it is popped.
        const TEntry entry = level.Entries[level.Index++];
        QString path = level.Folder + entry.Name;
        bool report = false;
        if (entry.Folder) {
            path += QLatin1Char('/');
            report = FolderFilter && Accept(path, true);
            // Descent depends on Recurse alone; a folder that Accept turns down is still entered.
            if (Recurse) {
                auto sub = std::make_unique<TLevel>();
                sub->Folder = path;
                sub->Entries = ReadFolder(path);
                stack_.push_back(std::move(sub));
            }
        } else {
            report = (matchAll || mask_.match(entry.Name).hasMatch()) && Accept(path, false);
        }
        if (report) {
            // When the callback sets Stop, this entry is still returned; the walk ends with the
            // next call.
            if (OnProgress)
                OnProgress(*this, path);
            return path;
        }
    }
    Close();
    return QString();
}

QString FindFileBelow(const QString& folder, const QString& name, const std::function<bool(const QString&)>& accept)
{
    // Entry names contain no slash, so such a name could not match and the tree is not walked.
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return QString();
    TDIFileFinder finder;
    finder.SetSearchFolder(folder);
    for (QString path = finder.Next(); !path.isEmpty(); path = finder.Next()) {
        const QString fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        if (fileName.compare(name, Qt::CaseInsensitive) == 0 && (!accept || accept(path)))
            return path;
    }
    return QString();
}
