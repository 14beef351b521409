#include "foundation/rtfwriter.h"

#include <QColor>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QList>
#include <cmath>

#include "platform/textcodec.h"

namespace {

void AppendText(QByteArray& out, const QString& text)
{
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'\\' || c == u'{' || c == u'}') {
            out += '\\';
            out += char(c);
        } else if (c == u'\t') {
            out += "\\tab ";
        } else if (c == 0x2028 || c == u'\n') {
            out += "\\line ";
        } else if (c >= 0x20 && c < 0x80) {
            out += char(c);
        } else if (c < 0x20) {
            continue;   // other control characters have no place in the text
        } else if (const int b = UnicodeToWin1252(c); b >= 0x80) {
            out += QByteArrayLiteral("\\'") + QByteArray::number(b, 16).rightJustified(2, '0');
        } else {
            out += "\\u" + QByteArray::number(int(qint16(c))) + '?';
        }
    }
}

int IndexOf(QList<QString>& list, const QString& value)
{
    int i = list.indexOf(value);
    if (i < 0) {
        list << value;
        i = int(list.size()) - 1;
    }
    return i;
}

} // namespace

QByteArray DocumentToRtf(const QTextDocument& document)
{
    QList<QString> fonts;
    QList<QColor> colors;
    QByteArray body;
    bool firstBlock = true;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!firstBlock)
            body += "\\par\n";
        firstBlock = false;
        body += "\\pard";
        const Qt::Alignment align = block.blockFormat().alignment();
        if (align & Qt::AlignHCenter)
            body += "\\qc";
        else if (align & Qt::AlignRight)
            body += "\\qr";
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            const QFont font = format.font();
            QString family = font.family();
            if (const QStringList families = format.fontFamilies().toStringList(); !families.isEmpty())
                family = families.first();
            body += "\\plain\\f" + QByteArray::number(IndexOf(fonts, family));
            const double points = format.fontPointSize() > 0 ? format.fontPointSize() : font.pointSizeF();
            if (points > 0)
                body += "\\fs" + QByteArray::number(int(std::lround(points * 2)));
            if (format.foreground().style() != Qt::NoBrush) {
                const QColor color = format.foreground().color();
                int index = int(colors.indexOf(color));
                if (index < 0) {
                    colors << color;
                    index = int(colors.size()) - 1;
                }
                body += "\\cf" + QByteArray::number(index + 1);
            }
            if (font.bold() || format.fontWeight() >= QFont::Bold)
                body += "\\b";
            if (format.fontItalic())
                body += "\\i";
            if (format.fontUnderline())
                body += "\\ul";
            body += ' ';
            AppendText(body, fragment.text());
        }
    }
    if (fonts.isEmpty())
        fonts << document.defaultFont().family();

    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl";
    for (int i = 0; i < fonts.size(); ++i) {
        out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 ";
        AppendText(out, fonts[i]);
        out += ";}";
    }
    out += "}{\\colortbl;";
    for (const QColor& c : colors)
        out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue" +
               QByteArray::number(c.blue()) + ';';
    out += "}\n" + body + "}";
    return out;
}
