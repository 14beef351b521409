// Walking a folder tree one entry at a time in name order.
#pragma once
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

// Walks a folder tree one entry at a time: depth first, each folder's entries in
// name order, a subfolder entered as soon as it is met (and, with the folder
// filter, reported before its entries). Links are reported like files and never
// entered. Files are reported as folder + name, folders as folder + name + "/".
class TDICustomFileFinder : public QObject {
    Q_OBJECT
public:
    explicit TDICustomFileFinder(QObject* owner = nullptr);
    ~TDICustomFileFinder() override;

    // Kept with a trailing "/"; setting it closes every open walk.
    QString SearchFolder() const { return searchFolder_; }
    void SetSearchFolder(const QString& folder);

    // Mask of the reported files ("*", "?", case ignored); folders are walked regardless.
    QString FileFilter = QStringLiteral("*");
    // Report folders as well.
    bool FolderFilter = false;
    bool Recurse = true;
    // Ends the walk: the next call of Next gives nothing.
    bool Stop = false;
    // After each reported entry.
    std::function<void(TDICustomFileFinder& finder, const QString& entry)> OnProgress;

    // The next accepted entry, empty when the walk has ended. The first call (or the
    // first after the end) starts at the search folder.
    QString Next();
    // Closes the open walks; the next call of Next starts afresh.
    void Close();

protected:
    virtual bool Accept(const QString& path, bool isFolder) = 0;

private:
    struct TLevel;
    std::vector<std::unique_ptr<TLevel>> stack_;
    QString searchFolder_;
    QString maskText_;
    QRegularExpression mask_;
    bool started_ = false;
};

// Accepts every entry the filters let through.
class TDIFileFinder : public TDICustomFileFinder {
    Q_OBJECT
public:
    using TDICustomFileFinder::TDICustomFileFinder;

protected:
    bool Accept(const QString&, bool) override { return true; }
};

// The first file of that name (case ignored) below the folder, in walk order;
// empty when there is none. `accept` may turn a found file down (the walk goes on).
QString FindFileBelow(const QString& folder, const QString& name,
                      const std::function<bool(const QString&)>& accept = {});
