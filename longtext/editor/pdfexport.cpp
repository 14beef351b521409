// A long text exported as an A4 PDF with link annotations.
#include "longtext/editor/pdfexport.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <cmath>

#include "foundation/busycursor.h"
#include "foundation/fileutils.h"
#include "foundation/shellopen.h"
#include "foundation/usermode.h"
#include "longtext/editor/longtextedit.h"
#include "longtext/storage/l2body.h"

// Turns a long text into an A4 PDF and hooks that export into the command set. ExportDocument
// copies the source through a body file into a private document, rewrites its links there, draws
// it page by page into a temporary PDF, appends the document information and renames the result to
// the wanted name. The hook is a handler object that Install stores in the shared event and
// Uninstall recognises by its type. Margins and the current page are kept as fields of the
// exporter, so one instance describes one export at a time.
Q_GUI_EXPORT int qt_defaultDpiY();

namespace {

// An A4 page in points.
constexpr int kPageWidthPt = 595;
// 595 × 842 points is A4 rounded to whole points; both sides are scaled by ppi / 72 for drawing.
constexpr int kPageHeightPt = 842;
// Used for all four sides; at 96 ppi it becomes 76 pixels.
constexpr int kMarginMM = 20;

// The author, keywords and description here repeat what AddDocumentInfo writes into the
// information dictionary; change both together, or viewers show different values depending on
// which of the two they read.
QByteArray XmpPacket()
{
    // The three escaped bytes are the UTF-8 byte order mark, so the literal has to stay a byte
    // array and must not pass through a Latin-1 conversion.
    return QByteArrayLiteral(
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Tramvik</rdf:li></rdf:Alt></dc:title>\n"
        "<dc:creator><rdf:Seq><rdf:li>Windows User</rdf:li></rdf:Seq></dc:creator>\n"
        "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">Tramvik</rdf:li></rdf:Alt></dc:description>\n"
        "<pdf:Keywords>Tramvik</pdf:Keywords>\n"
        "<xmp:CreatorTool>Tramvik</xmp:CreatorTool>\n"
        "</rdf:Description>\n"
        "</rdf:RDF>\n"
        "</x:xmpmeta>\n"
        "<?xpacket end=\"w\"?>");
}

// Qt's writer has no author entry: an update appended to the file gives its
// document information dictionary the author, keywords and subject.
bool AddDocumentInfo(QFile& file)
{
    // The writer leaves the position at the end of the file, so reading has to start over from the
    // beginning.
    if (!file.seek(0))
        return false;
    const QByteArray pdf = file.readAll();
    // Anchored to the end of the file: the captured number is the offset of the cross-reference
    // table now in force, needed below for /Prev.
    static const QRegularExpression startRe(QStringLiteral("startxref\\s+(\\d+)\\s+%%EOF\\s*$"));
    const qsizetype trailerAt = pdf.lastIndexOf("trailer");
    const auto start = startRe.match(QString::fromLatin1(pdf.right(64)));
    if (trailerAt < 0 || !start.hasMatch())
        return false;
    // Latin-1 maps each byte to one character, so binary bytes cannot spoil the conversion.
    const QString trailer = QString::fromLatin1(pdf.mid(trailerAt, pdf.size() - trailerAt));
    static const QRegularExpression sizeRe(QStringLiteral("/Size\\s+(\\d+)"));
    static const QRegularExpression rootRe(QStringLiteral("/Root\\s+(\\d+)\\s+0\\s+R"));
    static const QRegularExpression infoRe(QStringLiteral("/Info\\s+(\\d+)\\s+0\\s+R"));
    const auto size = sizeRe.match(trailer), root = rootRe.match(trailer), info = infoRe.match(trailer);
    // Without an object count and a catalogue reference no valid second trailer can be written. A
    // missing /Info is acceptable, as a new object is then made.
    if (!size.hasMatch() || !root.hasMatch())
        return false;
    // The entries Qt wrote (title, creator, producer, date) stay.
    QByteArray entries;
    if (info.hasMatch()) {
        // The leading line break keeps "5 0 obj" from matching inside "15 0 obj".
        const QByteArray head = "\n" + info.captured(1).toLatin1() + " 0 obj";
        const qsizetype at = pdf.lastIndexOf(head);
        const qsizetype open = at < 0 ? -1 : pdf.indexOf("<<", at);
        // Searching for the closing brackets together with endobj keeps a ">>" inside a title from
        // ending the dictionary early.
        const qsizetype close = open < 0 ? -1 : pdf.indexOf(">>\nendobj", open);
        if (close < 0)
            return false;
        entries = pdf.mid(open + 2, close - open - 2);
    }
    // An existing dictionary is replaced under its own number. Without one, /Size supplies the
    // first free number, as it is one above the highest in use: /Size 12 gives object 12 and a new
    // /Size of 13.
    const int object = info.hasMatch() ? info.captured(1).toInt() : size.captured(1).toInt();
    const int objects = std::max(size.captured(1).toInt(), object + 1);
    QByteArray update = "\n";
    // Offsets count from the start of the whole file. With 5000 bytes present, the line break
    // takes offset 5000 and the object starts at 5001.
    const qint64 at = pdf.size() + update.size();
    update += QByteArray::number(object) + " 0 obj\n<<\n/Author (Windows User)\n/Keywords (Tramvik)\n"
              "/Subject (Tramvik)" + entries + ">>\nendobj\n";
    const qint64 xref = pdf.size() + update.size();
    // A cross-reference entry must be exactly 20 bytes: ten digits, a space, five digits, a space,
    // "n", then a space and a line break. The blank before the line break is therefore required.
    update += "xref\n" + QByteArray::number(object) + " 1\n" +
              QByteArray::number(at).rightJustified(10, '0') + " 00000 n \n";
    // /Prev leads readers to the earlier table, where they still find the objects this update does
    // not list.
    update += "trailer\n<<\n/Size " + QByteArray::number(objects) + "\n/Root " + root.captured(1).toLatin1() +
              " 0 R\n/Info " + QByteArray::number(object) + " 0 R\n/Prev " + start.captured(1).toLatin1() +
              "\n>>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return file.seek(pdf.size()) && file.write(update) == update.size();
}

} // namespace

// Blank or invalid input gives an empty string, which PrepareLinks takes as the order to remove
// the link.
QString PdfLinkTarget(const QString& target)
{
    const QString trimmed = target.trimmed();
    if (trimmed.isEmpty())
        return {};
    // "www.…" without a scheme is a web page (a viewer would open it as a file).
    const bool bare = trimmed.startsWith(QLatin1String("www."), Qt::CaseInsensitive);
    const QUrl url(bare ? QStringLiteral("http://") + trimmed : trimmed, QUrl::TolerantMode);
    if (!url.isValid())
        return {};
    // Percent-encoded UTF-8 with the host in its ASCII (Punycode) form.
    return QString::fromLatin1(url.toEncoded(QUrl::FullyEncoded));
}

namespace {

// Link targets become valid URIs; links without one (or with none that can be
// written) are drawn as plain text (no annotation).
void PrepareLinks(QTextDocument* doc)
{
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // The PDF writer annotates every fragment that carries a target, anchor or not.
            if (!f.isValid() || !f.charFormat().hasProperty(QTextFormat::AnchorHref))
                continue;
            const QString href = f.charFormat().anchorHref();
            const QString uri = PdfLinkTarget(href);
            // A target already in its final form needs no change, which spares the document a
            // format operation.
            if (!uri.isEmpty() && uri == href && f.charFormat().isAnchor())
                continue;
            QTextCursor c(doc);
            c.setPosition(f.position());
            c.setPosition(f.position() + f.length(), QTextCursor::KeepAnchor);
            // setCharFormat replaces the whole format, so the change starts from the fragment's
            // own one to keep its font and colours.
            QTextCharFormat changed = f.charFormat();
            // The flag and the target both have to go, since the target alone is enough for an
            // annotation.
            if (uri.isEmpty()) {
                changed.setAnchor(false);
                changed.clearProperty(QTextFormat::AnchorHref);
            } else {
                changed.setAnchorHref(uri);
            }
            c.setCharFormat(changed);
        }
}

} // namespace

TCreatePDF::TCreatePDF(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("PdfExport"));
}

int TCreatePDF::MmToPixels(int mm, int pixelsPerInch)
{
    // The factor 5 / 127 is 1 / 25.4, the inches in a millimetre. 20 mm at 96 ppi: 9600 / 127 =
    // 75.59, rounded to 76.
    return int(std::lround(mm * pixelsPerInch * 5 / 127.0));
}

// success is raised on a finished export and otherwise left as the caller passed it in.
void TCreatePDF::Export(TrvAction*, TLongTextEdit* edit, const QString& fileName, int operation,
                        TrvFileSaveFilter&, int&, bool& success)
{
    if (operation != 2 || !edit)
        return;
    if (ExportDocument(edit->document(), fileName))
        success = true;
}

bool TCreatePDF::ExportDocument(const QTextDocument* source, const QString& fileName)
{
    if (!source || fileName.isEmpty())
        return false;
    // Any value other than "1" lets the PDF engine compress pictures with loss.
    const bool lossless =
        UserModeReadString(QStringLiteral("PDF.HighQuality"), QStringLiteral("1"), QString(), true) == QLatin1String("1");
    UserModeReadInteger(QStringLiteral("PDF.JPEGQuality"), 80, QString(), true);
    TBusyCursorScope busy;
    try {
        // the document goes through a body file, as the report reads it
        const QString copyFile = QDir(GetProgramTempFolder()).filePath(QStringLiteral("00.TMP"));
        {
            // The block closes the file, and so writes out its buffer, before the next block opens
            // it for reading.
            QFile out(copyFile);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || !WriteBody(&out, source))
                return false;
        }
        TL2Document report;
        {
            QFile in(copyFile);
            if (!in.open(QIODevice::ReadOnly) || ReadBody(&in, &report) != TBodyRead::Ok)
                return false;
        }
        // Works on the copy, so the editor's own links and undo history stay untouched.
        PrepareLinks(&report);

        // The same resolution serves layout and writer, so one layout unit is one device unit and
        // the text needs no scaling.
        const int ppi = qt_defaultDpiY() > 0 ? qt_defaultDpiY() : 96;
        LeftMargin = TopMargin = MmToPixels(kMarginMM, ppi);
        const int rightMargin = LeftMargin, bottomMargin = TopMargin;
        // At 96 ppi the page is 793 × 1123 pixels, and 641 × 971 remain between the margins of 76.
        const int pageW = int(std::lround(kPageWidthPt * ppi / 72.0));
        const int pageH = int(std::lround(kPageHeightPt * ppi / 72.0));
        const QSizeF printable(std::max(50, pageW - LeftMargin - rightMargin),
                               std::max(50, pageH - TopMargin - bottomMargin));

        const QFileInfo target(fileName);
        // Placed in the target's folder so that the final rename stays on one volume.
        QTemporaryFile temp(target.absoluteDir().filePath(QStringLiteral(".pdf-XXXXXX")));
        if (!temp.open())
            return false;
        {
            // temp outlives the writer, and the painter declared further down is destroyed before
            // it; keep this order for the early returns.
            QPdfWriter writer(&temp);
            // The page has no margins of its own because the painter's shift adds them; setting
            // them here too would double them.
            writer.setPageLayout(QPageLayout(QPageSize(QSizeF(kPageWidthPt, kPageHeightPt), QPageSize::Point,
                                                       QString(), QPageSize::ExactMatch),
                                             QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point,
                                             QMarginsF(0, 0, 0, 0)));
            writer.setResolution(ppi);
            writer.setTitle(QStringLiteral("Tramvik"));
            writer.setCreator(QStringLiteral("Tramvik"));
            writer.setDocumentXmpMetadata(XmpPacket());
            // Must come before pageCount, which depends on the page size.
            report.setPageSize(printable);
            const int pages = std::max(1, report.pageCount());
            QPainter painter;
            if (!painter.begin(&writer))
                return false;
            painter.setRenderHint(QPainter::LosslessImageRendering, lossless);
            for (int n = 1; n <= pages; ++n) {
                // Lets windows repaint during a long export while clicks and keys wait, so the
                // user cannot start another command in the middle.
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                // Beginning to paint opens the first page, so a new one is requested from the
                // second on.
                if (n > 1 && !writer.newPage())
                    return false;
                CurrentPage = n;
                painter.save();
                painter.translate(LeftMargin, TopMargin);
                // The document is one tall strip cut into page heights: at 96 ppi page 2 shows the
                // part from y = 971 to 1942.
                const QRectF slice(0, (n - 1) * printable.height(), printable.width(), printable.height());
                // Set before the upward shift, while the origin is still the margin corner;
                // afterwards the clip would move along with the strip.
                painter.setClipRect(QRectF(QPointF(0, 0), printable));
                painter.translate(0, -slice.top());
                QAbstractTextDocumentLayout::PaintContext ctx;
                ctx.clip = slice;
                ctx.palette.setColor(QPalette::Text, Qt::black);
                report.documentLayout()->draw(&painter, ctx);
                painter.restore();
            }
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            // Ending the painter completes the PDF, including the trailer that AddDocumentInfo
            // looks for.
            if (!painter.end())
                return false;
        }
        // The first flush makes the size meaningful, the second pushes out the appended update
        // before the error state is checked.
        if (!temp.flush() || temp.size() <= 0 || !AddDocumentInfo(temp) || !temp.flush() ||
            temp.error() != QFileDevice::NoError)
            return false;
        temp.close();
        if (!RenameSavedFile(temp.fileName(), fileName))
            return false;
        // Switched off only once the rename has worked; until then each early return leaves the
        // deletion to the destructor.
        temp.setAutoRemove(false);
        OpenWrittenFile(fileName);
        return true;
    } catch (const std::exception&) {
        // false: the save action says that the file could not be written
        return false;
    }
}

void TCreatePDF::Install()
{
    Previous = RVAEvents().OnCustomFileOperation;
    RVAEvents().OnCustomFileOperation = TPdfExportHandler{this};
}

// Does nothing when another handler has been installed since. If exporter A installs, then B, and
// A's window goes first, A leaves the event alone; B later finds its kept handler pointing to a
// deleted exporter and leaves the event empty.
void TCreatePDF::Uninstall()
{
    const auto* current = RVAEvents().OnCustomFileOperation.target<TPdfExportHandler>();
    if (!current || current->Pdf != this)
        return;
    TRVCustomFileOperationEvent previous = std::exchange(Previous, {});
    // An exporter that went meanwhile (its window closed first) is not given back.
    if (const auto* kept = previous.target<TPdfExportHandler>(); kept && !kept->Pdf)
        previous = {};
    RVAEvents().OnCustomFileOperation = std::move(previous);
}

void TPdfExportHandler::operator()(TrvAction* sender, TLongTextEdit* edit, const QString& fileName, int operation,
                                   TrvFileSaveFilter& saveFormat, int& customFilterIndex, bool& success) const
{
    // The pointer clears itself when the exporter is destroyed, so a handler left in the event
    // then does nothing.
    if (Pdf)
        Pdf->Export(sender, edit, fileName, operation, saveFormat, customFilterIndex, success);
}
