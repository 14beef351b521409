// Where printed pages go: painted into a PDF and handed to CUPS or a file.
#include "longtext/printing/printsink.h"

#include <QFileInfo>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QScopeGuard>

#include "documents/printing/cupsprint.h"
#include "foundation/fileutils.h"

namespace {

// Paints pages into a temporary PDF and passes the finished file to a single destination. The hook
// is tried first, then the output file, and CUPS gets the job only when neither is set. The hook
// lives in a function-local static, so it holds for the whole process until it is replaced.
// OptionsOf matters only on the CUPS path, where it turns the sink into job options.
TPrintSinkHook& Hook()
{
    static TPrintSinkHook hook;
    return hook;
}

TCupsOptions OptionsOf(const TPrintSink& sink)
{
    // The copy count is clamped, so 0 is sent as 1 and 5000 as 999.
    TCupsOptions options{
        {QStringLiteral("copies"), QString::number(std::clamp(sink.Copies, 1, 999))},
        {QStringLiteral("multiple-document-handling"), sink.Collate
                                                            ? QStringLiteral("separate-documents-collated-copies")
                                                            : QStringLiteral("separate-documents-uncollated-copies")},
        {QStringLiteral("sides"), CupsSides(sink.Duplex)}};
    // The comparison ignores case, so "default" also leaves the option out.
    if (!sink.Bin.isEmpty() && sink.Bin.compare(QLatin1String("Default"), Qt::CaseInsensitive) != 0)
        options.append({QStringLiteral("media-source"), CupsMediaSource(sink.Printer, sink.Bin)});
    return options;
}

} // namespace

void SetPrintSinkHook(TPrintSinkHook hook) { Hook() = std::move(hook); }

void PrintPdfPages(const TPrintSink& sink, const QPageLayout& layout, int pageCount,
                   const std::function<void(int page, QPainter& painter)>& paint)
{
    const QString temp = GetUniqueTempName() + QStringLiteral(".pdf");
    // Declared outside the writer's block, so the PDF is already closed when the guard deletes it.
    // It runs on returns and exceptions alike; after a successful rename there is nothing left to
    // delete.
    auto removeTemp = qScopeGuard([&] { QFile::remove(temp); });
    {
        QPdfWriter writer(temp);
        writer.setResolution(300);
        writer.setCreator(QStringLiteral("Tramvik"));
        writer.setTitle(sink.Title);
        QPageLayout pageLayout = layout;
        pageLayout.setMargins(QMarginsF(0, 0, 0, 0));
        pageLayout.setMinimumMargins(QMarginsF(0, 0, 0, 0));
        writer.setPageLayout(pageLayout);
        QPainter painter;
        if (!painter.begin(&writer))
            throw EPrintError(QStringLiteral("Die Druckdatei kann nicht angelegt werden."));
        for (int page = 1; page <= pageCount; ++page) {
            // The writer starts on its first page, so a new one is needed only from page 2 on.
            if (page > 1)
                writer.newPage();
            paint(page, painter);
        }
        if (!painter.end())
            throw EPrintError(QStringLiteral("Die Druckdatei kann nicht geschrieben werden."));
    }
    if (QFileInfo(temp).size() <= 0)
        throw EPrintError(QStringLiteral("Die Druckdatei kann nicht geschrieben werden."));
    if (Hook()) {
        // The guard deletes the file once the hook returns, so the hook must copy whatever it
        // wants to keep.
        Hook()(sink, temp);
        return;
    }
    if (!sink.OutputFile.isEmpty()) {
        if (RenameSavedFile(temp, sink.OutputFile))
            return;
        // another file system: written beside the target and renamed there
        QFile in(temp);
        try {
            if (!in.open(QIODevice::ReadOnly))
                throw EFileError(QString(), 0);
            WriteFileReplacing(sink.OutputFile, in.readAll());
        } catch (const EFileError&) {
            throw EPrintError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(sink.OutputFile));
        }
        return;
    }
    HandPdfToCups(sink.Printer, temp, sink.Title, OptionsOf(sink));
}
