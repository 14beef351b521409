// Where a document kind's remembered mail texts lie; the subject template.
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
    // Every field, the ten Info values included.
    void Assign(const TMailTextConnectPath& source) { *this = source; }
    // GetPath() + file name; errors are ignored.
    void LoadList(QStringList& list, const QString& fileName) const;
    void SaveList(const QStringList& list, const QString& fileName) const;
    void DeleteFile(const QString& fileName) const;
    // The subject from the template file with the document's values filled (at most
    // 100 characters), else the default; without line breaks.
    QString BuildSubject(const QString& def) const;
    // The trimmed template, empty when missing or unreadable.
    QString LoadSubjectTemplate() const;
    // Trims the list's text back into it; saves it as the template, or deletes the
    // template when it is empty.
    void SaveSubjectTemplate(QStringList& list) const;

    // The file below GetPath(): as spelled, else one whose name differs only in case.
    QString FilePath(const QString& fileName) const;
};

// The mail text files: body history, PDF default body, subject template (all behind
// the document prefix) and further recipients (directly in the folder).
inline const QString kSmallBodyFile = QStringLiteral("SMALLBODY.TXT");
inline const QString kSmallBodyPdfDefaultFile = QStringLiteral("SMALLBODYPDFDEFAULT.TXT");
inline const QString kSubjectUserTextFile = QStringLiteral("SUBJECTUSERTEXT.TXT");
inline const QString kAddMailAddressesFile = QStringLiteral("ADDMAILADRESSES.TXT");
