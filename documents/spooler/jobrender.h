// A list job rendered as the output program does, as pages or a PDF file.
#pragma once
#include <QFont>
#include <QList>
#include <QString>
#include <QVariantMap>

class QPaintDevice;
class QPagedPaintDevice;

// A list job as the output program reads it: the SPOOL row and its DET rows.
struct TListJob {
    QVariantMap Job;
    QList<QVariantMap> Lines;   // by descending id
};

// Renders a list job: head text, captions with widths and alignments on every
// page, the lines, the foot text.
void RenderListJob(const TListJob& job, QPagedPaintDevice& device);
// Writes the job as a PDF file (temporary name, then renamed). Throws std::runtime_error.
void WriteListJobPdf(const TListJob& job, const QString& path);
// A path part without ? | > < : / * ", the double quote and control characters;
// "." and ".." become empty.
QString CleanPdfPathPart(const QString& part);
// The PDF path of a job row: PDF folder / identity from X5 / SubPath parts / name.
QString JobPdfPath(const QString& pdfFolder, const QString& mark, const QString& subPath, const QString& name);

// A cell text wider than `room` on `device`: the font half a point smaller step by step
// until the text fits or the size is 6 points or less, where the text is cut with an
// ellipsis; an amount is never cut, but set as small as it must be to fit whole.
struct TFittedText {
    QFont font;
    QString text;
};
TFittedText FitTextToWidth(const QFont& font, QPaintDevice& device, const QString& text, int room);
// A number as amounts are written ("-123.456,78"), with at most a currency text after it.
bool IsAmountText(const QString& text);
