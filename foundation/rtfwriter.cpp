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
        } else if (c < 0x20 || c == 0xFFFC) {
            continue;   // other control characters and object marks have no place in the text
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

// ---- the whole document ----

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QIODevice>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextTable>
#include <QUrl>

namespace {

// Pixels of the document (96 per inch) in twips.
int Twips(qreal pixels)
{
    return int(std::lround(pixels * 15.0));
}

struct TRtfDocWriter {
    const QTextDocument& Doc;
    QList<QString> Fonts;
    QList<QColor> Colors;
    QByteArray Body;

    int ColorIndex(const QColor& c)
    {
        int i = int(Colors.indexOf(c));
        if (i < 0) {
            Colors << c;
            i = int(Colors.size()) - 1;
        }
        return i + 1;
    }

    void Picture(const QTextImageFormat& img)
    {
        const QVariant v = Doc.resource(QTextDocument::ImageResource, QUrl(img.name()));
        QByteArray bytes;
        QImage image;
        if (v.typeId() == QMetaType::QByteArray) {
            bytes = v.toByteArray();
            image.loadFromData(bytes);
        } else if (v.canConvert<QImage>()) {
            image = v.value<QImage>();
        }
        if (image.isNull())
            return;
        QByteArray kind = "\\pngblip";
        if (bytes.startsWith("\xFF\xD8\xFF")) {
            kind = "\\jpegblip";
        } else if (!bytes.startsWith("\x89PNG")) {
            bytes.clear();
            QBuffer buf(&bytes);
            buf.open(QIODevice::WriteOnly);
            image.save(&buf, "PNG");
        }
        const int w = img.width() > 0 ? int(img.width()) : image.width();
        const int h = img.height() > 0 ? int(img.height()) : image.height();
        Body += "{\\pict" + kind + "\\picw" + QByteArray::number(image.width()) + "\\pich" +
                QByteArray::number(image.height()) + "\\picwgoal" + QByteArray::number(Twips(w)) + "\\pichgoal" +
                QByteArray::number(Twips(h)) + "\n";
        const QByteArray hex = bytes.toHex();
        for (qsizetype i = 0; i < hex.size(); i += 128)
            Body += hex.mid(i, 128) + '\n';
        Body += '}';
    }

    void Run(const QTextFragment& fragment)
    {
        const QTextCharFormat format = fragment.charFormat();
        if (format.isImageFormat()) {
            for (int i = 0; i < fragment.length(); ++i)
                Picture(format.toImageFormat());
            return;
        }
        const QString href = format.isAnchor() ? format.anchorHref() : QString();
        if (!href.isEmpty()) {
            Body += "{\\field{\\*\\fldinst HYPERLINK \"";
            AppendText(Body, QString(href).remove(QLatin1Char('"')));
            Body += "\"}{\\fldrslt ";
        }
        const QFont font = format.font();
        QString family = font.family();
        if (const QStringList families = format.fontFamilies().toStringList(); !families.isEmpty())
            family = families.first();
        Body += "{\\plain\\f" + QByteArray::number(IndexOf(Fonts, family));
        const double points = format.fontPointSize() > 0 ? format.fontPointSize() : font.pointSizeF();
        if (points > 0)
            Body += "\\fs" + QByteArray::number(int(std::lround(points * 2)));
        if (format.foreground().style() != Qt::NoBrush)
            Body += "\\cf" + QByteArray::number(ColorIndex(format.foreground().color()));
        if (format.background().style() != Qt::NoBrush)
            Body += "\\highlight" + QByteArray::number(ColorIndex(format.background().color()));
        if (format.fontWeight() >= QFont::Bold)
            Body += "\\b";
        if (format.fontItalic())
            Body += "\\i";
        if (format.fontUnderline())
            Body += "\\ul";
        if (format.fontStrikeOut())
            Body += "\\strike";
        Body += ' ';
        AppendText(Body, fragment.text());
        Body += '}';
        if (!href.isEmpty())
            Body += "}}";
    }

    void Paragraph(const QTextBlock& block, bool inTable)
    {
        const QTextBlockFormat bf = block.blockFormat();
        Body += "\\pard";
        if (inTable)
            Body += "\\intbl";
        const Qt::Alignment align = bf.alignment();
        if (align & Qt::AlignHCenter)
            Body += "\\qc";
        else if (align & Qt::AlignJustify)
            Body += "\\qj";
        else if (align & Qt::AlignRight)
            Body += "\\qr";
        if (bf.leftMargin() > 0)
            Body += "\\li" + QByteArray::number(Twips(bf.leftMargin()));
        if (bf.rightMargin() > 0)
            Body += "\\ri" + QByteArray::number(Twips(bf.rightMargin()));
        if (bf.textIndent() != 0)
            Body += "\\fi" + QByteArray::number(Twips(bf.textIndent()));
        if (bf.topMargin() > 0)
            Body += "\\sb" + QByteArray::number(Twips(bf.topMargin()));
        if (bf.bottomMargin() > 0)
            Body += "\\sa" + QByteArray::number(Twips(bf.bottomMargin()));
        Body += ' ';
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().isValid())
                Run(it.fragment());
    }

    void Table(QTextTable* table)
    {
        const int columns = table->columns();
        const qreal width = Doc.pageSize().width() > 0 ? Doc.pageSize().width() : 600;
        for (int r = 0; r < table->rows(); ++r) {
            Body += "\\trowd\\trgaph60";
            for (int c = 1; c <= columns; ++c)
                Body += "\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx" +
                        QByteArray::number(Twips(width * c / columns));
            Body += '\n';
            for (int c = 0; c < columns; ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (cell.row() == r && cell.column() == c) {
                    bool first = true;
                    for (auto it = cell.begin(); !it.atEnd(); ++it) {
                        if (QTextFrame* f = it.currentFrame()) {
                            // A nested table's cells become tab-separated text.
                            for (QTextBlock b = f->firstCursorPosition().block();
                                 b.isValid() && b.position() < f->lastPosition(); b = b.next()) {
                                if (!first)
                                    Body += "\\tab ";
                                Paragraph(b, true);
                                first = false;
                            }
                            continue;
                        }
                        if (!first)
                            Body += "\\par\n";
                        Paragraph(it.currentBlock(), true);
                        first = false;
                    }
                } else {
                    Body += "\\pard\\intbl ";
                }
                Body += "\\cell\n";
            }
            Body += "\\row\n";
        }
    }

    void Frame(QTextFrame* frame)
    {
        bool first = true;
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            if (QTextFrame* child = it.currentFrame()) {
                if (auto* table = qobject_cast<QTextTable*>(child)) {
                    if (!first)
                        Body += "\\par\n";
                    Table(table);
                    first = true;
                } else {
                    Frame(child);
                }
                continue;
            }
            if (!first)
                Body += "\\par\n";
            Paragraph(it.currentBlock(), false);
            first = false;
        }
    }
};

} // namespace

bool WriteRtf(const QTextDocument& document, QIODevice* device)
{
    TRtfDocWriter w{document, {}, {}, {}};
    w.Frame(document.rootFrame());
    if (w.Fonts.isEmpty())
        w.Fonts << document.defaultFont().family();
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl";
    for (int i = 0; i < w.Fonts.size(); ++i) {
        out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 ";
        AppendText(out, w.Fonts[i]);
        out += ";}";
    }
    out += "}{\\colortbl;";
    for (const QColor& c : std::as_const(w.Colors))
        out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue" +
               QByteArray::number(c.blue()) + ';';
    out += "}\n" + w.Body + "}";
    return device && device->write(out) == out.size();
}
