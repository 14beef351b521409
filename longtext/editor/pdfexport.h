// A long text exported as an A4 PDF with link annotations.
#pragma once
#include <QObject>
#include <QPointer>
#include <QString>

#include "longtext/actions/rvacontrolpanel.h"

class QTextDocument;
class TLongTextEdit;
class TrvAction;

// Exports a long-text editor's document as a PDF file: A4 portrait pages with
// margins of 20 mm, links as link annotations; the finished file is opened.
class TCreatePDF : public QObject {
    Q_OBJECT
public:
    explicit TCreatePDF(QObject* owner = nullptr);

    int LeftMargin = 0;    // screen pixels
    int TopMargin = 0;
    int CurrentPage = 0;   // the page being drawn

    // The custom file operation of the command set: operation 2 (export)
    // writes FileName and sets Success; open, save and insert answer false.
    void Export(TrvAction* sender, TLongTextEdit* edit, const QString& fileName, int operation,
                TrvFileSaveFilter& saveFormat, int& customFilterIndex, bool& success);
    // Writes the document as PDF; false (nothing written) on any failure.
    bool ExportDocument(const QTextDocument* doc, const QString& fileName);

    // Millimetres as pixels: mm × ppi × 5 / 127, rounded.
    static int MmToPixels(int mm, int pixelsPerInch);

    // Becomes the command set's custom file operation, keeping the one it replaces.
    void Install();
    // Gives the kept handler back while the current one is this component's.
    void Uninstall();
    TRVCustomFileOperationEvent Previous;
};

// A link target as a PDF link annotation holds it: a valid URI (percent-encoded
// UTF-8, the host name in its ASCII form); empty when none can be made.
QString PdfLinkTarget(const QString& target);

// The handler that PdfExport puts into the command set's events (found again
// by its type when the editor goes).
struct TPdfExportHandler {
    QPointer<TCreatePDF> Pdf;
    void operator()(TrvAction* sender, TLongTextEdit* edit, const QString& fileName, int operation,
                    TrvFileSaveFilter& saveFormat, int& customFilterIndex, bool& success) const;
};
