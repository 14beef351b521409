// "Zuletzt erstellt": a number's recently made PDFs and their index file.
#pragma once
#include <QStringList>
#include <functional>

#include "documents/printing/revisionlist.h"

// "Zuletzt erstellt": the recently made PDFs of a number, newest first; the
// chosen ones go into the owner's attachment list.
class TOrdersPDFHistory : public TOrdersRevsions {
    Q_OBJECT
public:
    explicit TOrdersPDFHistory(QWidget* owner = nullptr);

    // The owner's attachment list (not owned) and what runs after files were added to it.
    QStringList* Target = nullptr;
    std::function<void()> OnTargetChanged;

    // Lines of the index: "path=days since 30.12.1899".
    void LoadFiles(const QStringList& Lines, const QString& AFolder) override;
    void fcopyClick() override;
    void AfterCopy() override;
    void StartFileDrag() override;
};

// The index file of a number: <Folder, else the temporary folder>/PDFHistory/PDFHistory-<Number>.txt;
// the folder "PDFHistory" is made when missing.
QString PDFHistoryIndexFile(int Number, const QString& Folder);
// The lines of an index naming existing regular files (at most 10,000 lines and 4 MB read).
QStringList ReadPDFHistoryIndex(const QString& FileName);
// Shows the open window, or a new one for the index of Number; a message when it lists nothing.
void ShowPDFHistory(int Number, const QString& Folder, QStringList* Target, QWidget* Owner,
                    std::function<void()> OnTargetChanged = {});
// Closes an open window and waits until it is gone.
void ClosePDFHistory();
TOrdersPDFHistory* PDFHistoryWindow();
