// A list job rendered as the output program does, as pages or a PDF file.
#include "documents/spooler/jobrender.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <cmath>
#include <stdexcept>

#include "foundation/fileutils.h"
#include "foundation/rtfreader.h"

namespace {

// Codes other than 1 and 2, a missing value read as 0 among them, align left.
Qt::Alignment AlignmentOf(int n)
{
    switch (n) {
    case 1: return Qt::AlignRight;
    case 2: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
    }
}

// A blob field may arrive as raw bytes or already as a string; bytes are read as UTF-8.
QString BlobText(const QVariant& v)
{
    return v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : v.toString();
}

// Fields count from d1, so callers holding a zero-based column add 1. A lone carriage return
// stands for an empty cell.
QString CellText(const QVariantMap& line, int col)
{
    const QString t = line.value(QStringLiteral("d%1").arg(col)).toString();
    return t == QLatin1String("\r") ? QString() : t;
}

} // namespace

// The order matters: trimming comes after the removal because a removed character can leave a
// space at the end ("Liste 4 ?" becomes "Liste 4"), and the dot check comes last because ".?."
// turns into ".." only then. An empty result means the part names no folder.
QString CleanPdfPathPart(const QString& part)
{
    static const QString bad = QStringLiteral("?|><:/*\"");
    QString s = part;
    s.removeIf([](QChar c) { return c.unicode() < 32 || c.unicode() == 127 || bad.contains(c); });
    s = s.trimmed();
    return (s == QLatin1String(".") || s == QLatin1String("..")) ? QString() : s;
}

// Builds folder/identity/sub-folders/name. Each part is cleaned on its own, so a ".." in the sub
// path is dropped instead of climbing out of the folder before it.
QString JobPdfPath(const QString& pdfFolder, const QString& mark, const QString& subPath, const QString& name)
{
    const auto clean = CleanPdfPathPart;
    QString folder = pdfFolder;
    // The first three characters of a job mark are the padded sub-kind (1) and kind (2); the
    // database identity follows and names the first sub-folder.
    QStringList parts{clean(mark.mid(3, 50))};
    for (const QString& p : subPath.split('\\'))
        parts << clean(p);
    for (const QString& p : std::as_const(parts))
        if (!p.isEmpty())
            folder = QDir(folder).filePath(p);
    return QDir(folder).filePath(clean(name));
}

// Returns the font and the text to draw together, since either may change. The font must be set in
// points: pointSizeF() gives -1 for one sized in pixels. Widths are measured on the device, so
// room has to be in its pixels.
TFittedText FitTextToWidth(const QFont& font, QPaintDevice& device, const QString& text, int room)
{
    // the sizes tried are top - k/2 for k = 1 .. last, the last the first at 6 points or less
    const qreal top = font.pointSizeF();
    // For 9 points this gives 6 steps, 8.5 down to 6; for 8.6 points also 6, ending at 5.6. The
    // tiny subtraction keeps a rounding error from adding a step. A font already at 6 points or
    // less gets no steps.
    const int last = top > 6 ? int(std::ceil((top - 6) * 2 - 1e-9)) : 0;
    QFont f = font;
    const auto widthAt = [&](int k) {
        f.setPointSizeF(top - k * 0.5);
        return QFontMetrics(f, &device).horizontalAdvance(text);
    };
    int k = 0;
    int width = widthAt(0);
    // Example: 9 points, width 200, room 150. The scaled size is 6.75, 2.25 points less, so k
    // starts at ceil(4.5) = 5, which is 6.5 points.
    if (last > 0 && width > room) {
        // the width grows with the size: start at the size it scales to, then step
        k = std::clamp(int(std::ceil((top - top * room / width) * 2)), 1, last);
        width = widthAt(k);
        if (width <= room) {
            // The estimate may be too small because glyph widths don't scale exactly: go back up
            // while the next larger size still fits.
            for (int up; k > 1 && (up = widthAt(k - 1)) <= room; --k)
                width = up;
        } else {
            while (k < last && width > room)
                width = widthAt(++k);
        }
        // widthAt leaves the font at the size it tried last, which after the upward loop can be
        // one that didn't fit.
        f.setPointSizeF(top - k * 0.5);
    }
    // Reached with the text still too wide at the smallest step. The loop begins at the
    // proportional size and takes off a quarter point at a time; the text comes back whole even if
    // the loop runs out.
    if (width > room && IsAmountText(text)) {
        // an amount is never cut: as small as it must be to fit whole
        for (qreal size = f.pointSizeF() * room / width; size > 0.5 && width > room; size -= 0.25) {
            f.setPointSizeF(size);
            width = QFontMetrics(f, &device).horizontalAdvance(text);
        }
        return {f, text};
    }
    return {f, width > room ? QFontMetrics(f, &device).elidedText(text, Qt::ElideRight, room) : text};
}

// True for an optional sign, then digits with dots or commas, then at most five characters free of
// digits: "-1.234,50 EUR" passes, "AB12" and "1/2" don't. A date such as "01.02.2024" passes too
// and so is shrunk, not cut.
bool IsAmountText(const QString& text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        ++i;
    bool digit = false;
    for (; i < t.size() && (t[i].isDigit() || t[i] == u'.' || t[i] == u','); ++i)
        digit = digit || t[i].isDigit();
    // then at most a currency text: a few characters without digits
    const QString rest = t.mid(i).trimmed();
    if (!digit || rest.size() > 5)
        return false;
    for (const QChar c : rest)
        if (c.isDigit())
            return false;
    return true;
}

// Draws header text, captions, rows and footer text from top to bottom. The lambdas share y, the
// next free position, and whatever is drawn in the body asks room() for its height first, as that
// may start a page and move y.
void RenderListJob(const TListJob& job, QPagedPaintDevice& device)
{
    // Must precede begin(): once painting has started, a new orientation wouldn't apply to the
    // first page.
    device.setPageOrientation(job.Job.value("LANDSCAPE").toBool() ? QPageLayout::Landscape : QPageLayout::Portrait);
    QPainter p;
    if (!p.begin(&device))
        throw std::runtime_error("Die Ausgabe kann nicht begonnen werden.");
    const QRect page = p.viewport();
    const int margin = page.width() / 20;
    const QRect area = page.adjusted(margin, margin, -margin, -margin);
    QFont font(QStringLiteral("DejaVu Sans"), 9);
    p.setFont(font);
    const int lineH = QFontMetrics(font, &device).height() + 4;

    // columns: widths scaled to the area
    struct Col { int x, w; Qt::Alignment head, cell; QString caption; };
    QList<Col> cols;
    int total = 0;
    for (int i = 1; i <= 15; ++i)
        total += std::max(0, job.Job.value(QStringLiteral("hw%1").arg(i)).toInt());
    int x = area.left();
    for (int i = 1; i <= 15 && total > 0; ++i) {
        const int w = job.Job.value(QStringLiteral("hw%1").arg(i)).toInt();
        if (w <= 0)
            continue;
        // Stored widths are only proportions: 100, 200 and 100 on an area of 4000 give 1000, 2000
        // and 1000. The product is taken in 64 bits against overflow, and rounding down keeps the
        // sum within the area.
        const int pw = int(qint64(w) * area.width() / total);
        cols.push_back({x, pw, AlignmentOf(job.Job.value(QStringLiteral("aligh%1").arg(i)).toInt()),
                        AlignmentOf(job.Job.value(QStringLiteral("aligd%1").arg(i)).toInt()),
                        job.Job.value(QStringLiteral("h%1").arg(i)).toString()});
        x += pw;
    }
    const int secondFrom = job.Job.value("LeftStartSecond").toInt();
    const int secondTo = job.Job.value("RightEndSecond").toInt();

    // Each title fits its column: word-wrapped, in a smaller font where one of its words is wider.
    QFont bold = font;
    bold.setBold(true);
    QList<QFont> headFonts;
    int headH = lineH;
    for (const Col& c : cols) {
        QFont f = bold;
        const int room = std::max(1, c.w - 4);
        const QStringList words = c.caption.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Wrapping breaks between words only, so the widest single word decides whether a title
        // fits.
        const auto widest = [&](const QFont& font) {
            int w = 0;
            for (const QString& word : words)
                w = std::max(w, QFontMetrics(font, &device).horizontalAdvance(word));
            return w;
        };
        while (f.pointSizeF() > 4 && widest(f) > room)
            f.setPointSizeF(f.pointSizeF() - 0.5);
        headFonts << f;
        const QRect r = QFontMetrics(f, &device).boundingRect(QRect(0, 0, room, 100000), Qt::TextWordWrap, c.caption);
        // One height serves all captions, that of the tallest, so the rule below them clears every
        // title.
        headH = std::max(headH, r.height() + 4);
    }
    int y = area.top();
    auto captions = [&] {
        for (int c = 0; c < cols.size(); ++c) {
            p.setFont(headFonts[c]);
            p.drawText(QRect(cols[c].x + 2, y, cols[c].w - 4, headH), cols[c].head | Qt::AlignVCenter | Qt::TextWordWrap,
                       cols[c].caption);
        }
        // The rows and plain texts that follow count on the body font being set.
        p.setFont(font);
        y += headH;
        p.drawLine(area.left(), y, area.right(), y);
        y += 2;
    };
    auto room = [&](int h) {
        // A new page repeats the captions before anything else, so y is then below them, not at
        // the top.
        if (y + h > area.bottom()) {
            device.newPage();
            y = area.top();
            captions();
        }
    };
    auto block = [&](const QString& text) {
        if (text.trimmed().isEmpty())
            return;
        if (text.startsWith(QLatin1String("{\\rtf"))) {
            // header and footer texts in RTF keep their fonts
            QTextDocument doc;
            QByteArray bytes = text.toLatin1();
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            // The layout needs the device before the text is laid out, or its height would be in
            // screen units.
            doc.documentLayout()->setPaintDevice(&device);
            doc.setDocumentMargin(0);
            // If the RTF can't be read, the text falls through to the plain drawing below.
            if (StreamRtfIntoDocument(&doc, &buffer)) {
                doc.setTextWidth(area.width());
                const int h = int(std::ceil(doc.size().height()));
                room(h);
                p.save();
                // The document draws from its own origin, so the painter is moved to y and then
                // restored.
                p.translate(area.left(), y);
                doc.drawContents(&p);
                p.restore();
                y += h + lineH / 2;
                return;
            }
        }
        const QRect r = p.boundingRect(area, Qt::TextWordWrap, text);
        room(r.height());
        p.drawText(QRect(area.left(), y, area.width(), r.height()), Qt::TextWordWrap, text);
        y += r.height() + lineH / 2;
    };
    block(BlobText(job.Job.value("HTEXT")));
    captions();
    const QFontMetrics cellMetrics(font, &device);
    for (const QVariantMap& line : job.Lines) {
        room(lineH);
        // a text wider than its column is set smaller, and cut with an ellipsis only below 6 points,
        // never running into the next column
        for (int c = 0; c < cols.size(); ++c) {
            const int room = std::max(1, cols[c].w - 4);
            const QString text = CellText(line, c + 1);
            const QRect cell(cols[c].x + 2, y, cols[c].w - 4, lineH);
            const int flags = cols[c].cell | Qt::AlignVCenter | Qt::TextSingleLine;
            if (cellMetrics.horizontalAdvance(text) <= room) {
                p.drawText(cell, flags, text);
                continue;
            }
            const TFittedText fitted = FitTextToWidth(font, device, text, room);
            p.setFont(fitted.font);
            p.drawText(cell, flags, fitted.text);
            p.setFont(font);
        }
        y += lineH;
        const QString second = BlobText(line.value("ds"));
        if (!second.isEmpty() && !cols.isEmpty()) {
            // The span is given in columns counted from 1 and clamped to those present; an end of
            // 0 or less means the last column. With six columns, 2 and 0 give indexes 1 to 5. As
            // from is already zero-based, from + 1 keeps the end from falling before the start.
            const int from = std::clamp(secondFrom, 1, int(cols.size())) - 1;
            const int to = std::clamp(secondTo <= 0 ? int(cols.size()) : secondTo, from + 1, int(cols.size())) - 1;
            const QRect span(cols[from].x + 2, 0, cols[to].x + cols[to].w - cols[from].x - 4, 0);
            const QRect r = p.boundingRect(QRect(span.x(), 0, span.width(), 100000), Qt::TextWordWrap, second);
            room(r.height());
            p.drawText(QRect(span.x(), y, span.width(), r.height()), Qt::TextWordWrap, second);
            y += r.height();
        }
    }
    y += lineH / 2;
    block(BlobText(job.Job.value("FTEXT")));
    p.end();
}

// Writes beside the target under a ".part" name and renames at the end, so a half-written file
// never bears the final name.
void WriteListJobPdf(const TListJob& job, const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    const QString temp = path + QStringLiteral(".part");
    {
        // The inner scope destroys the writer, which lets go of the file before it is renamed.
        // Page size and resolution are set before rendering, since all measures there derive from
        // them.
        QPdfWriter writer(temp);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(300);
        writer.setTitle(job.Job.value("PrintName").toString());
        RenderListJob(job, writer);
    }
    if (!RenameSavedFile(temp, path)) {
        QFile::remove(temp);
        throw std::runtime_error("Die PDF-Datei kann nicht geschrieben werden.");
    }
}
