// Handing a PDF to CUPS with its options; duplex and bin keywords.
#include "documents/printing/cupsprint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include "documents/printing/libcups.h"
#include "documents/printing/printerlist.h"

QString CupsSides(int duplex)
{
    switch (duplex) {
    case 1: return QStringLiteral("two-sided-short-edge");
    case 2: return QStringLiteral("two-sided-long-edge");
    default: return QStringLiteral("one-sided");
    }
}

QString CupsMediaSource(const QString& printer, const QString& bin)
{
    QStringList keywords, names;
    try {
        const QString target = printer == QLatin1String("Default") ? GetDefaultPrinterName() : printer;
        if (!target.isEmpty() && PrinterSystem().Bins(target, keywords, names)) {
            const int i = int(names.indexOf(bin));
            if (i >= 0 && i < keywords.size())
                return keywords[i];
        }
    } catch (const std::exception&) {
        // the bin's own name is passed on when the printer system cannot translate it; CUPS names a bin it does not know
    }
    return bin;
}

namespace {

void Capture(const QString& folder, QString name, const QString& printer, const QString& pdfFile,
             const QString& title, const TCupsOptions& options)
{
    const QDir dir(folder);
    if (name.isEmpty()) {
        for (int n = 1;; ++n) {
            name = QStringLiteral("print-%1").arg(n);
            if (!QFile::exists(dir.filePath(name + QStringLiteral(".pdf")))
                && !QFile::exists(dir.filePath(name + QStringLiteral(".json"))))
                break;
        }
    }
    const QString base = dir.filePath(name);
    QFile::remove(base + QStringLiteral(".pdf"));
    if (!QFile::copy(pdfFile, base + QStringLiteral(".pdf")))
        throw EPrintError(QStringLiteral("Die Druckaufzeichnung kann nicht geschrieben werden."));
    QJsonObject o{{"printer", printer}, {"title", title}};
    for (const auto& [key, value] : options)
        o.insert(key, key == QLatin1String("copies") ? QJsonValue(value.toInt()) : QJsonValue(value));
    QFile f(base + QStringLiteral(".json"));
    if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(o).toJson()) < 0)
        throw EPrintError(QStringLiteral("Die Druckaufzeichnung kann nicht geschrieben werden."));
}

} // namespace

QString PrintFileOnCups(const QString& dest, const QString& file, const QString& title,
                        const TCupsOptions& options)
{
    QString missing;
    const TLibCups* cups = LibCups(&missing);
    if (!cups)
        return missing;
    const QByteArray name = dest.toUtf8();
    int count = 0;
    cups_option_t* opts = nullptr;
    for (const auto& [key, value] : options)
        count = cups->cupsAddOption(key.toUtf8().constData(), value.toUtf8().constData(), count, &opts);
    const int id = cups->cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), title.toUtf8().constData(), count, opts);
    cups->cupsFreeOptions(count, opts);
    if (id == 0)
        return QString::fromUtf8(cups->cupsLastErrorString());
    // The document goes with its length announced, not in chunks as cupsPrintFile sends it:
    // cupsd takes a chunk whose bytes come more than a second after its size line for
    // the end of the document, and a busy client stalls that long.
    char uri[HTTP_MAX_URI];
    cups->httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", cups->ippPort(),
                           "/printers/%s", name.constData());
    ipp_t* request = cups->ippNewRequest(IPP_OP_SEND_DOCUMENT);
    cups->ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    cups->ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
    cups->ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cups->cupsUser());
    cups->ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "document-name", nullptr,
                       QFileInfo(file).fileName().toUtf8().constData());
    cups->ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, CUPS_FORMAT_AUTO);
    cups->ippAddBoolean(request, IPP_TAG_OPERATION, "last-document", 1);
    // takes the request; the file's length is its size
    cups->ippDelete(cups->cupsDoFileRequest(CUPS_HTTP_DEFAULT, request, ("/printers/" + name).constData(),
                                            QFile::encodeName(file).constData()));
    if (cups->cupsLastError() <= IPP_STATUS_OK_CONFLICTING)
        return QString();
    const QString refused = QString::fromUtf8(cups->cupsLastErrorString());
    // a job without its document would wait for it until cupsd gives up on it
    cups->cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), id, 0);
    return refused;
}

void HandPdfToCups(const QString& printer, const QString& pdfFile, const QString& title,
                   const TCupsOptions& options, const QString& captureName)
{
    const QByteArray capture = qgetenv("TRAMVIK_PRINT_CAPTURE");
    if (!capture.isEmpty()) {
        Capture(QString::fromLocal8Bit(capture), captureName, printer, pdfFile, title, options);
        return;
    }
    QString missing;
    const TLibCups* cups = LibCups(&missing);
    if (!cups)
        throw EPrintError(missing);
    const QByteArray name = printer.toUtf8();
    cups_dest_t* dest = cups->cupsGetNamedDest(CUPS_HTTP_DEFAULT,
                                         printer == QLatin1String("Default") ? nullptr : name.constData(), nullptr);
    if (!dest)
        throw EPrintError(QStringLiteral("Der Drucker „%1“ ist nicht verfügbar.").arg(printer));
    // the destination's own defaults first, the given options after them
    TCupsOptions all;
    for (int i = 0; i < dest->num_options; ++i)
        all.append({QString::fromUtf8(dest->options[i].name), QString::fromUtf8(dest->options[i].value)});
    all += options;
    const QString destName = QString::fromUtf8(dest->name);
    cups->cupsFreeDests(1, dest);
    const QString refused = PrintFileOnCups(destName, pdfFile, title, all);
    if (!refused.isEmpty())
        throw EPrintError(QStringLiteral("Der Druckauftrag wurde nicht angenommen: ") + refused);
}
