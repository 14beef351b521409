// Long texts joined into one document and previewed, printed or written out; print settings.
#pragma once
#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "longtext/storage/l2append.h"
#include "platform/stream/valuestream.h"

class QIODevice;
class QPainter;
class QRect;
class QTextDocument;
class TRVPrint;
class TfrmRVPreview;
class QAction;

// A caller's print settings: margins, whether to ask for the printer, and the
// printer choice it keeps (what it does with a choice is its business).
class TRVPrintSettings {
public:
    virtual ~TRVPrintSettings() = default;
    int LeftMargin = 20, RightMargin = 20, TopMargin = 20, BottomMargin = 20;   // millimetres
    bool AskPrinter = true;
    int DuplexIndex = 0;
    int Copies = 1;
    QString PaperBin;
    QString PrinterName;
    virtual void ApplyPrinterChoice(int duplexIndex, int copies, const QString& printerName, const QString& paperBin);
};

// Page margins in millimetres and an optional settings object.
struct TRVMarginRecord {
    qint32 Left = 20, Top = 20, Right = 20, Bottom = 20;
    TRVPrintSettings* Settings = nullptr;
};
// All four margins 0 with NoMargins, else 20; no settings object.
TRVMarginRecord DefaultPrintMargins(bool noMargins);

enum TPrintJobKind : quint8 {
    pjkPreviewPrint = 0,   // preview, then print
    pjkDialogPrint = 1,    // print with the printer selection
    pjkQuickPrint = 2,
    pjkRVF = 3,            // the joined document as a body into Output
    pjkRTF = 4,
    pjkPlainText = 5,
};

// Copies of the last print with the printer selection (1 at start).
int& LastPrintCopies();
// True while a print through the printer selection or a settings object runs.
bool RVPrinterPrinting();

class TRVCustomPrinter {
public:
    virtual ~TRVCustomPrinter() = default;
    TRVMarginRecord Margins;
    TRVPrintSettings* Settings = nullptr;
};

// Joins the source bodies into one hidden document and previews, prints or
// writes it, all during construction. Sources are read as bodies: CopyMode 0
// each from its start, 1 from its position. An unreadable source raises a
// German error before anything is written. Errors of printing pass on.
class TRVPrinter : public TRVCustomPrinter {
public:
    TRVPrinter(const TRVMarginRecord& margins, int copyMode, bool noMargins, bool pageBreaks, QIODevice* output,
               TPrintJobKind kind, const QList<QIODevice*>& sources);
    ~TRVPrinter() override;

    void PreparePrint(QObject* owner);
    void RestorePrint();
    void PreviewAndPrint(int mode);
    void PrintDocument(int mode);
    // The page handler of the job: header and footer of the page set-up.
    void DrawHeaderFooter(TRVPrint* sender, int page, QPainter* painter, const QRect& textRect);
    // The plain text of the document into Output from position 0 (exactly it), rewound.
    void ExportPlainText(QIODevice* output);

private:
    std::unique_ptr<QTextDocument> doc_;
    QPointer<TRVPrint> print_;
    bool ownPrint_ = false;
    TfrmRVPreview* preview_ = nullptr;
    QPointer<QAction> printCommand_;
    int counter_ = 0;
    std::function<void(TRVPrint*, int, QPainter*, bool, const QRect&, const QRect&)> saved_;
};

// The bodies joined into one document: each adds its paragraphs, with their
// formats and lists, right after the previous one's (an empty body adds
// nothing); with pageBreaks a later body that adds content starts on a new page.
// The first body gives the page and the font; the later ones' pictures are
// renamed and their list styles added. False when a body does not read (doc then
// holds what was joined before); `failure` then tells why (TooLarge: each reads,
// joined they are too large).
bool JoinBodies(const QList<QByteArray>& bodies, bool pageBreaks, QTextDocument* doc, TAppendRead* failure = nullptr);
// Long texts that each read but are too large joined; its text says so.
class ELongTextsTooLarge : public EReadError {
public:
    ELongTextsTooLarge();
};
// The document's plain text: paragraphs start with CR LF (none before the first),
// table cells are joined by TAB and rows by CR LF, pictures give nothing.
QString DocumentPlainText(const QTextDocument* doc);
