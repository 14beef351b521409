#pragma once
#include <QString>
#include <QStringList>
#include <array>

// Where the remembered mail texts of a kind of document lie, and the values of the
// current document a subject template may use.
class TMailTextConnectPath {
public:
    TMailTextConnectPath();

    QString Folder;        // with a trailing "/"
    QString DataFolder;
    QString Prefix;        // the document's name in file-name form
    QString DocType;       // "[TYP]"
    QString Number;        // "[NUMMER]"
    QString CustomerNumber;
    double Date = 0;
    QString Reference;
    std::array<QString, 10> Info;

    // Folder followed by Prefix and "-" when a prefix is set.
    QString GetPath() const;
    void ClearDocument();
    void Assign(const TMailTextConnectPath& source) { *this = source; }
};
