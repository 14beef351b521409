// Page header and footer of printed long texts: page codes and drawing.
#include "longtext/printing/headerfooter.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>

#include "longtext/actions/rvacontrolpanel.h"
#include "platform/formatsettings.h"
#include "platform/numfmt.h"
#include "platform/seams.h"

// Turns page codes into text and draws header and footer lines outside the text area of a page.
// DrawHeaderFooterOnPage hands each info to DrawHeaderFooterLine, which expands the codes for that
// page and places one line. The painter's state is restored after each line.
QString ExpandHeaderFooterCodes(const QString& text, int page, int pageCount)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('&') || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        switch (text.at(i + 1).unicode()) {
        case '&': out += QLatin1Char('&'); break;
        case 'P': out += QString::number(pageCount); break;
        // Page 3 with a first page number of 5 prints as 7; the count printed by "&P" is not
        // shifted.
        case 'p': out += QString::number(page + RVAFirstPageNumber() - 1); break;
        case 'd': out += FormatDateTime(GlobalFormat().shortDateFormat, FromQDateTime(CurrentDateTime())); break;
        case 't': out += FormatDateTime(GlobalFormat().shortTimeFormat, FromQDateTime(CurrentDateTime())); break;
        // This continue belongs to the for loop and skips the ++i below, so the character after
        // "&" is handled on its own next.
        default: out += c; continue;
        }
        ++i;
    }
    return out;
}

void DrawHeaderFooterLine(QPainter* painter, const THFInfo& info, bool header, int page, int pageCount,
                          const QRect& textRect)
{
    if (!painter || info.Text.isEmpty() || (page == 1 && !info.PrintOnFirstPage))
        return;
    const QString text = ExpandHeaderFooterCodes(info.Text, page, pageCount);
    QPaintDevice* device = painter->device();
    const int ppi = device ? device->logicalDpiY() : 96;
    QFont font = info.Font;
    // Qt rejects sizes of zero or less, so such a font gets the smallest whole point size.
    if (font.pointSizeF() <= 0 && font.pixelSize() <= 0)
        font.setPointSize(1);
    painter->save();
    painter->setFont(font);
    const int height = QFontMetrics(painter->font(), device).height();
    const int gap = ppi / 20;
    // QRect's bottom() is the last row inside, hence the + 1. The gap is a twentieth of an inch,
    // 30 dots at 600 dpi.
    const int top = header ? textRect.top() - height - gap : textRect.bottom() + 1 + gap;
    int flags = Qt::TextSingleLine | Qt::TextDontClip | Qt::AlignTop;
    flags |= info.Alignment == 1 ? Qt::AlignRight : info.Alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
    painter->setPen(Qt::black);
    painter->drawText(QRect(textRect.left(), top, textRect.width(), height), flags, text);
    painter->restore();
}

void DrawHeaderFooterOnPage(QPainter* painter, int page, int pageCount, const QRect& textRect)
{
    DrawHeaderFooterLine(painter, GetHeaderInfo(), true, page, pageCount, textRect);
    DrawHeaderFooterLine(painter, GetFooterInfo(), false, page, pageCount, textRect);
}
