// Handing a PDF to CUPS with its options; duplex and bin keywords.
#include "documents/printing/cupsprint.h"

#include <QDir>
#include <QFile>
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
    int count = 0;
    cups_option_t* opts = nullptr;
    for (int i = 0; i < dest->num_options; ++i)
        count = cups->cupsAddOption(dest->options[i].name, dest->options[i].value, count, &opts);
    for (const auto& [key, value] : options)
        count = cups->cupsAddOption(key.toUtf8().constData(), value.toUtf8().constData(), count, &opts);
    const int id = cups->cupsPrintFile(dest->name, QFile::encodeName(pdfFile).constData(), title.toUtf8().constData(),
                                 count, opts);
    cups->cupsFreeOptions(count, opts);
    cups->cupsFreeDests(1, dest);
    if (id == 0)
        throw EPrintError(QStringLiteral("Der Druckauftrag wurde nicht angenommen: ")
                          + QString::fromUtf8(cups->cupsLastErrorString()));
}
