// A long text's structure as lines to compare: paragraphs with their list,
// page break, highlighted runs and pictures (shown size, pixel size and a
// digest of the pixels), tables with their size, column widths, border and
// each cell with its place, span and content.
#pragma once
#include <QCryptographicHash>
#include <QHash>
#include <QImage>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>

#include "longtext/storage/l2body.h"

namespace richdescribe {

// Bytes that can't be decoded give a null image, shown as 0x0 in the description. The conversion
// to ARGB32 gives Pixels four bytes per pixel whatever format the picture was stored in.
inline QImage PictureImage(const QTextDocument* doc, const QString& name)
{
    QImage image;
    image.loadFromData(PictureBytes(doc, name));
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Expects 32 bits per pixel. Rows are hashed one at a time over width * 4 bytes, so the digest
// covers pixels and no row padding. It doesn't include the shape: a 2x8 and a 4x4 picture of one
// colour have the same digest, and only the size printed beside it tells them apart.
inline QString Pixels(const QImage& image)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (int y = 0; y < image.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * 4));
    return QString::fromLatin1(hash.result().toHex().left(8));
}

inline QString ListStyle(QTextListFormat::Style style)
{
    switch (style) {
    case QTextListFormat::ListDisc: return QStringLiteral("disc");
    case QTextListFormat::ListCircle: return QStringLiteral("circle");
    case QTextListFormat::ListSquare: return QStringLiteral("square");
    case QTextListFormat::ListDecimal: return QStringLiteral("decimal");
    // Styles without a name here still stay distinct through their Qt number, e.g. "other -5" for
    // lower-case letters.
    default: return QStringLiteral("other %1").arg(int(style));
    }
}

// Walks a document in reading order and appends one line per paragraph, table and cell to Out.
// Frame starts at the top level and passes on to Block and Table; Table calls itself for nested
// tables. Lists is shared by the whole walk, so a list keeps its number wherever it is met again.
// Its keys are pointers into the document, which must not change meanwhile.
struct Describer {
    const QTextDocument* Doc;
    QStringList Out;
    QHash<const QTextList*, int> Lists;   // numbered in the order met

    void Block(const QTextBlock& b, const QString& indent)
    {
        QString line = indent + QStringLiteral("P ");
        if (b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
            line += QStringLiteral("[break] ");
        if (const QTextList* list = b.textList()) {
            if (!Lists.contains(list))
                Lists.insert(list, int(Lists.size()) + 1);
            // a bullet's item text is no marker
            const bool numbered = list->format().style() <= QTextListFormat::ListDecimal;
            // Qt's list styles are negative: bullets are -1 to -3, decimal is -4 and the other
            // numbered ones lie below, which is why the test above uses <=. A second decimal item
            // may read [list 1 decimal level 1 "2."].
            line += QStringLiteral("[list %1 %2 level %3%4] ")
                        .arg(Lists.value(list))
                        .arg(ListStyle(list->format().style()))
                        .arg(list->format().indent())
                        .arg(numbered ? QStringLiteral(" \"%1\"").arg(list->itemText(b)) : QString());
        }
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat cf = f.charFormat();
            if (cf.isImageFormat()) {
                const QTextImageFormat img = cf.toImageFormat();
                const QImage image = PictureImage(Doc, img.name());
                // Equal pictures side by side share one fragment with one character each, so the
                // fragment's length is the number of pictures.
                for (int i = 0; i < f.length(); ++i)
                    line += QStringLiteral("[picture %1x%2 of %3x%4 %5]")
                                .arg(img.width())
                                .arg(img.height())
                                .arg(image.width())
                                .arg(image.height())
                                .arg(Pixels(image));
            } else if (cf.background().style() != Qt::NoBrush) {
                // Both values go into a single arg call, so a "%1" in the document's own text is
                // not taken for a placeholder.
                line += QStringLiteral("[on %1]%2[/]").arg(cf.background().color().name(), f.text());
            } else {
                line += f.text();
            }
        }
        // An empty paragraph also gives a line, "P " alone, so blank lines count in a comparison.
        Out << line;
    }

    void Table(const QTextTable* t, const QString& indent)
    {
        const QTextTableFormat f = t->format();
        QStringList widths;
        // The raw value carries no unit: a fixed width of 50 and one of 50 percent both print as
        // 50.
        for (const QTextLength& l : f.columnWidthConstraints())
            widths << QString::number(l.rawValue());
        Out << indent + QStringLiteral("T %1x%2 widths %3 border %4")
                            .arg(t->rows())
                            .arg(t->columns())
                            .arg(widths.join(QLatin1Char(',')))
                            .arg(f.border());
        for (int r = 0; r < t->rows(); ++r)
            for (int c = 0; c < t->columns(); ++c) {
                const QTextTableCell cell = t->cellAt(r, c);
                // cellAt returns the same cell for every grid place it spans, so it is printed
                // only at its top left place. A cell at 0,0 spanning two columns comes back for
                // 0,1 with column 0 and is skipped there.
                if (cell.row() != r || cell.column() != c)
                    continue;
                Out << indent + QStringLiteral(" C %1,%2 span %3x%4").arg(r).arg(c).arg(cell.rowSpan()).arg(cell.columnSpan());
                // The iterator yields either a child frame or a block. Child frames that are no
                // tables are passed over with their content, here and in Frame.
                for (auto it = cell.begin(); !it.atEnd(); ++it) {
                    if (auto* nested = qobject_cast<QTextTable*>(it.currentFrame()))
                        Table(nested, indent + QStringLiteral("  "));
                    else if (!it.currentFrame())
                        Block(it.currentBlock(), indent + QStringLiteral("  "));
                }
            }
    }

    void Frame(const QTextFrame* frame)
    {
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            if (auto* table = qobject_cast<QTextTable*>(it.currentFrame()))
                Table(table, QString());
            else if (!it.currentFrame())
                Block(it.currentBlock(), QString());
        }
    }
};

inline QStringList Describe(const QTextDocument* doc)
{
    Describer d{doc, {}, {}};
    d.Frame(doc->rootFrame());
    return d.Out;
}

} // namespace richdescribe
