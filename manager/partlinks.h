// Linked articles taken along with a main article, read from the data folder.
#pragma once
#include <QList>
#include <QString>
#include <memory>
#include <vector>

// Linked articles: articles taken along whenever a main article is taken into a
// grid, read from "Partlinks/PLINK.TXT" of the data folder (one line per main
// article: id=linked ids=quantities=fixed flags, the lists separated by ";").

class TPartLink {
public:
    QString Quantity;
    QString Fixed;        // not empty: the quantity is fixed
    QString LinkedId;
};

// The links of one article; owns its items.
class TPartLinkStack {
public:
    void Add(std::unique_ptr<TPartLink> link) { items_.push_back(std::move(link)); }
    int Count() const { return int(items_.size()); }
    TPartLink* Items(int index) const { return items_.at(size_t(index)).get(); }
    void Clear() { items_.clear(); }
private:
    std::vector<std::unique_ptr<TPartLink>> items_;
};

class TDIPartLink {
public:
    struct Line {
        qint32 MainId = 0;
        QString Ids, Quantities, Flags;
    };

    explicit TDIPartLink(const QString& dataFolder);

    QString DataFolder;
    int LastIndex = -1;

    // "<folder>/Partlinks/PLINK.TXT"; the folder "Partlinks" is made in a local data folder.
    QString GetFileName() const;
    // Reads the file; a read error is shown, the lines read so far stay.
    void Load();
    const Line* FindLine(qint32 mainId);
    void GetLinks(qint32 mainId, TPartLinkStack& stack);
    int LineCount() const { return int(lines_.size()); }

private:
    std::vector<Line> lines_;    // sorted by MainId, the file's order kept among equal ids
};

// The row quantity a link gives: the row's own when the link's quantity is 0 or
// empty, the link's when fixed, else the link's times the main quantity ("####.###").
QString LinkQuantityText(const TPartLink& link, double mainQuantity, const QString& rowQuantity);
