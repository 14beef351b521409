// Writing a document as RTF: texts, formats, tables and pictures.
#include "foundation/rtfwriter.h"

#include <QColor>
#include <QHash>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QList>
#include <algorithm>
#include <array>
#include <cmath>

#include "foundation/listlevels.h"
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

// The fonts and colours of a document's tables, numbered from 0 in the order met.
template <typename Key, typename Value>
struct TNumbered {
    QList<Value> Values;
    QHash<Key, int> Numbers;

    int Of(const Key& key, const Value& value)
    {
        const auto it = Numbers.constFind(key);
        if (it != Numbers.constEnd())
            return *it;
        Values << value;
        return *Numbers.insert(key, int(Values.size()) - 1);
    }
};

struct TFontTable : TNumbered<QString, QString> {
    int Of(const QString& family) { return TNumbered::Of(family, family); }
};

// RTF gives a colour's red, green and blue.
struct TColourTable : TNumbered<QRgb, QColor> {
    int Of(const QColor& c) { return TNumbered::Of(c.rgb(), c); }
};

QByteArray FontTable(const QList<QString>& fonts)
{
    QByteArray out = "{\\fonttbl";
    for (int i = 0; i < fonts.size(); ++i) {
        out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 ";
        AppendText(out, fonts[i]);
        out += ";}";
    }
    return out + '}';
}

QByteArray ColourTable(const QList<QColor>& colours)
{
    QByteArray out = "{\\colortbl;";
    for (const QColor& c : colours)
        out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue" +
               QByteArray::number(c.blue()) + ';';
    return out + '}';
}

} // namespace

QByteArray DocumentToRtf(const QTextDocument& document)
{
    TFontTable fonts;
    TColourTable colors;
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
            // what the format leaves open shows in the document's font
            const QFont font = format.font().resolve(document.defaultFont());
            QString family = font.family();
            if (const QStringList families = format.fontFamilies().toStringList(); !families.isEmpty())
                family = families.first();
            body += "\\plain\\f" + QByteArray::number(fonts.Of(family));
            const double points = format.fontPointSize() > 0 ? format.fontPointSize() : font.pointSizeF();
            if (points > 0)
                body += "\\fs" + QByteArray::number(int(std::lround(points * 2)));
            if (format.foreground().style() != Qt::NoBrush) {
                body += "\\cf" + QByteArray::number(colors.Of(format.foreground().color()) + 1);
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
    if (fonts.Values.isEmpty())
        fonts.Of(document.defaultFont().family());
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0" + FontTable(fonts.Values) + ColourTable(colors.Values) + "\n" + body + "}";
}

// ---- the whole document ----

#include <QBuffer>
#include <QImage>
#include <QIODevice>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include "platform/imagereading.h"

namespace {

// The page RTF is written for: A4 with the long text's print margins of 20 mm,
// in twips; tables without fixed widths fill its text width.
constexpr int kRtfPaperWidth = 11906, kRtfPaperHeight = 16838, kRtfMargin = 1134;
constexpr int kRtfTextWidth = kRtfPaperWidth - 2 * kRtfMargin;

// Pixels of the document (96 per inch) in twips.
int Twips(qreal pixels)
{
    return int(std::lround(pixels * 15.0));
}

// Heading levels that go out as paragraph styles word processors know ("heading 1" ...).
constexpr int kHeadingLevels = 6;

struct TRtfDocWriter {
    const QTextDocument& Doc;
    TFontTable Fonts {};
    TColourTable Colors {};
    QByteArray Body {};
    bool Headings[kHeadingLevels] {};   // the levels met

    // The style sheet: the normal style and the heading levels met, so that
    // word processors show those paragraphs as headings of their outline.
    QByteArray StyleSheet() const
    {
        if (std::none_of(std::begin(Headings), std::end(Headings), [](bool h) { return h; }))
            return {};
        QByteArray out = "{\\stylesheet{\\s0\\snext0 Normal;}";
        for (int level = 1; level <= kHeadingLevels; ++level)
            if (Headings[level - 1])
                out += "{\\s" + QByteArray::number(level) + "\\outlinelevel" + QByteArray::number(level - 1) +
                       "\\sbasedon0\\snext0 heading " + QByteArray::number(level) + ";}";
        return out + "}\n";
    }

    int ColorIndex(const QColor& c) { return Colors.Of(c) + 1; }

    // JPEG and PNG bytes go out as they are, their size read from the header
    // without decoding them; other pictures as PNG.
    void Picture(const QTextImageFormat& img)
    {
        const QVariant v = Doc.resource(QTextDocument::ImageResource, QUrl(img.name()));
        QByteArray bytes = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
        QSize own = ImageHeaderSize(bytes);
        const bool jpeg = bytes.startsWith("\xFF\xD8\xFF");
        if (!jpeg && !bytes.startsWith("\x89PNG")) {
            QImage image;
            if (!bytes.isEmpty()) {
                UseImageReaderLimit();
                image.loadFromData(bytes);
            } else if (v.canConvert<QImage>()) {
                image = v.value<QImage>();
            }
            bytes.clear();
            QBuffer buf(&bytes);
            buf.open(QIODevice::WriteOnly);
            if (!image.isNull())
                image.save(&buf, "PNG");
            own = image.size();
        }
        if (bytes.isEmpty() || own.isEmpty())
            return;
        const QByteArray kind = jpeg ? "\\jpegblip" : "\\pngblip";
        const int w = img.width() > 0 ? int(img.width()) : own.width();
        const int h = img.height() > 0 ? int(img.height()) : own.height();
        const auto* frame = qobject_cast<const QTextFrame*>(Doc.objectForFormat(img));
        const QTextFrameFormat::Position side = frame ? frame->frameFormat().position() : QTextFrameFormat::InFlow;
        const bool floating = side == QTextFrameFormat::FloatLeft || side == QTextFrameFormat::FloatRight;
        if (floating) {
            // A shape at the column's side from the paragraph's top, the text wrapped on its other side.
            const bool right = side == QTextFrameFormat::FloatRight;
            const int left = right ? std::max(0, kRtfTextWidth - Twips(w)) : 0;
            Body += "{\\shp{\\*\\shpinst\\shpleft" + QByteArray::number(left) + "\\shptop0\\shpright" +
                    QByteArray::number(left + Twips(w)) + "\\shpbottom" + QByteArray::number(Twips(h)) +
                    "\\shpbxcolumn\\shpbypara\\shpwr2\\shpwrk" + (right ? "1" : "2") +
                    "\\shpz0{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn posh}{\\sv " + (right ? "3" : "1") +
                    "}}{\\sp{\\sn posrelh}{\\sv 2}}{\\sp{\\sn posrelv}{\\sv 2}}{\\sp{\\sn pib}{\\sv ";
        }
        Body += "{\\pict";
        // The place in the line as character: top, centre or bottom; on the baseline unsaid.
        if (!floating) {
            const QTextCharFormat::VerticalAlignment v = img.verticalAlignment();
            const char* posv = v == QTextCharFormat::AlignTop      ? "1"
                               : v == QTextCharFormat::AlignMiddle ? "2"
                               : v == QTextCharFormat::AlignBottom ? "3"
                                                                   : nullptr;
            if (posv)
                Body += QByteArray("{\\*\\picprop{\\sp{\\sn posv}{\\sv ") + posv +
                        "}}{\\sp{\\sn posrelv}{\\sv 3}}}";
        }
        Body += kind + "\\picw" + QByteArray::number(own.width()) + "\\pich" + QByteArray::number(own.height()) +
                "\\picwgoal" + QByteArray::number(Twips(w)) + "\\pichgoal" + QByteArray::number(Twips(h)) + "\n";
        const QByteArray hex = bytes.toHex();
        for (qsizetype i = 0; i < hex.size(); i += 128)
            Body += hex.mid(i, 128) + '\n';
        Body += '}';
        if (floating)
            Body += "}}}}";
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
        const QFont font = format.font().resolve(Doc.defaultFont());
        QString family = font.family();
        if (const QStringList families = format.fontFamilies().toStringList(); !families.isEmpty())
            family = families.first();
        QByteArray run = "{\\plain\\f" + QByteArray::number(Fonts.Of(family));
        const double points = format.fontPointSize() > 0 ? format.fontPointSize() : font.pointSizeF();
        if (points > 0)
            run += "\\fs" + QByteArray::number(int(std::lround(points * 2)));
        if (format.foreground().style() != Qt::NoBrush)
            run += "\\cf" + QByteArray::number(ColorIndex(format.foreground().color()));
        if (format.background().style() != Qt::NoBrush)
            run += "\\highlight" + QByteArray::number(ColorIndex(format.background().color()));
        if (format.fontWeight() >= QFont::Bold)
            run += "\\b";
        if (format.fontItalic())
            run += "\\i";
        if (format.fontUnderline())
            run += "\\ul";
        if (format.fontStrikeOut())
            run += "\\strike";
        if (format.verticalAlignment() == QTextCharFormat::AlignSubScript)
            run += "\\sub";
        else if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
            run += "\\super";
        // Runs that differ only in what RTF does not carry go out as one, as they read back.
        const bool goesOn = href.isEmpty() && Body.size() == lastRunEnd_ && run == lastRun_;
        if (goesOn) {
            Body.chop(1);
        } else {
            Body += run + ' ';
        }
        AppendText(Body, fragment.text());
        Body += '}';
        if (!href.isEmpty())
            Body += "}}";
        lastRun_ = href.isEmpty() ? run : QByteArray();
        lastRunEnd_ = Body.size();
    }

    QByteArray lastRun_ {};    // the last run written, to go on with when the next looks the same
    qsizetype lastRunEnd_ = -1;

    // The lists of the list table in the order met, each with its \ls number: the
    // levels of one list style are one list; another list is one of its own.
    struct TListLevels {
        std::array<const QTextList*, 9> Levels {};
    };
    TNumbered<qint64, TListLevels> Lists {};

    // A list style's list: its level; another: its indent's.
    static int LevelOf(const QTextList* list)
    {
        const QTextListFormat f = list->format();
        if (f.hasProperty(kListNumberProperty))
            return std::clamp(f.intProperty(kListLevelProperty), 0, 8);
        return std::clamp(f.indent() - 1, 0, 8);
    }

    QHash<const QTextList*, int> ListOf {};   // the list of the table each list is in
    QHash<qint64, int> LastLevel {};          // of the item written last of each list

    // The \ls number of the paragraph's list. A list style's lists are one, but where a
    // list of a level starts again with no item of a shallower level before it: then a
    // list of its own begins.
    int ListNumber(const QTextList* list)
    {
        if (const auto known = ListOf.constFind(list); known != ListOf.cend())
            return *known + 1;
        const QTextListFormat f = list->format();
        const int level = LevelOf(list);
        qint64 key = f.hasProperty(kListNumberProperty) && f.intProperty(kListNumberProperty) >= 0
                         ? -1 - qint64(f.intProperty(kListNumberProperty))
                         : qint64(reinterpret_cast<quintptr>(list));
        int n = Lists.Of(key, TListLevels());
        if (Lists.Values[n].Levels[size_t(level)] && LastLevel.value(key, -1) >= level) {
            Lists.Numbers.remove(key);
            n = Lists.Of(key, TListLevels());
        }
        Lists.Values[n].Levels[size_t(level)] = list;
        ListOf.insert(list, n);
        return n + 1;
    }

    void ItemWritten(const QTextList* list)
    {
        const QTextListFormat f = list->format();
        if (f.hasProperty(kListNumberProperty))
            LastLevel.insert(-1 - qint64(f.intProperty(kListNumberProperty)), LevelOf(list));
    }

    static QByteArray Hex(int byte) { return "\\'" + QByteArray::number(byte, 16).rightJustified(2, '0'); }

    static bool IsBullet(QTextListFormat::Style style)
    {
        return style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle ||
               style == QTextListFormat::ListSquare;
    }

    static QString BulletOf(QTextListFormat::Style style)
    {
        if (style == QTextListFormat::ListCircle)
            return QString(QChar(0x25E6));
        if (style == QTextListFormat::ListSquare)
            return QString(QChar(0x25AA));
        return QString(QChar(0x2022));
    }

    // The list as \list of the list table: each level with the marks and indent of
    // its list, a level without one as the nearest level above (else below) it, a
    // step further in for each level between.
    QByteArray ListDefinition(const TListLevels& lists, int number) const
    {
        QByteArray out = "{\\list\\listtemplateid" + QByteArray::number(number) + "\\listsimple0";
        for (int level = 0; level < 9; ++level) {
            int from = level;
            while (from >= 0 && !lists.Levels[size_t(from)])
                --from;
            if (from < 0)
                for (from = level; from < 8 && !lists.Levels[size_t(from)];)
                    ++from;
            const QTextList* list = lists.Levels[size_t(from)];
            if (!list)
                continue;
            const QTextListFormat f = list->format();
            QByteArray nfc = "23";
            switch (f.style()) {
            case QTextListFormat::ListDecimal: nfc = "0"; break;
            case QTextListFormat::ListUpperRoman: nfc = "1"; break;
            case QTextListFormat::ListLowerRoman: nfc = "2"; break;
            case QTextListFormat::ListUpperAlpha: nfc = "3"; break;
            case QTextListFormat::ListLowerAlpha: nfc = "4"; break;
            default: break;
            }
            const bool bullet = IsBullet(f.style());
            out += "{\\listlevel\\levelnfc" + nfc + "\\levelnfcn" + nfc + "\\leveljc0\\levelfollow0\\levelstartat1";
            QByteArray text;
            int length = 0;
            if (bullet) {
                AppendText(text, BulletOf(f.style()));
                length = 1;
            } else {
                const QString prefix = f.numberPrefix();
                const QString suffix = f.hasProperty(QTextFormat::ListNumberSuffix) ? f.numberSuffix()
                                                                                     : QStringLiteral(".");
                AppendText(text, prefix);
                text += Hex(level);
                AppendText(text, suffix);
                length = int(prefix.size() + 1 + suffix.size());
            }
            const int left = Twips(std::max(1, f.indent()) * Doc.indentWidth()) + 720 * (level - from);
            // The length first; \levelnumbers: where the number stands.
            out += "{\\leveltext" + Hex(std::min(length, 255)) + text + ";}{\\levelnumbers" +
                   (bullet ? QByteArray() : Hex(int(f.numberPrefix().size()) + 1)) + ";}\\fi-360\\li" +
                   QByteArray::number(std::max(360, left)) + "}";
        }
        out += "{\\listname ;}\\listid" + QByteArray::number(number) + "}\n";
        return out;
    }

    QByteArray ListTables() const
    {
        if (Lists.Values.isEmpty())
            return {};
        QByteArray out = "{\\*\\listtable\n";
        for (int i = 0; i < Lists.Values.size(); ++i)
            out += ListDefinition(Lists.Values[i], i + 1);
        out += "}{\\*\\listoverridetable";
        for (int i = 0; i < Lists.Values.size(); ++i)
            out += "{\\listoverride\\listid" + QByteArray::number(i + 1) + "\\listoverridecount0\\ls" +
                   QByteArray::number(i + 1) + "}";
        out += "}\n";
        return out;
    }

    bool Formatted = false;   // the last paragraph written has a format of its own

    void Paragraph(const QTextBlock& block, int level)
    {
        const QTextBlockFormat bf = block.blockFormat();
        const qsizetype start = Body.size();
        Body += "\\pard";
        if (level > 0)
            Body += "\\intbl\\itap" + QByteArray::number(level);
        else if (bf.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
            Body += "\\pagebb";
        if (const int heading = std::clamp(bf.headingLevel(), 0, kHeadingLevels); heading > 0) {
            Body += "\\s" + QByteArray::number(heading) + "\\outlinelevel" + QByteArray::number(heading - 1);
            Headings[heading - 1] = true;
        }
        const Qt::Alignment align = bf.alignment();
        if (align & Qt::AlignHCenter)
            Body += "\\qc";
        else if (align & Qt::AlignJustify)
            Body += "\\qj";
        else if (align & Qt::AlignRight)
            Body += "\\qr";
        QTextList* list = block.textList();
        if (list) {
            const int number = ListNumber(list);
            const int ilvl = LevelOf(list);
            ItemWritten(list);
            const qreal indent = list->format().indent() * Doc.indentWidth() + std::max<qreal>(0, bf.leftMargin());
            Body += "\\ls" + QByteArray::number(number) + "\\ilvl" + QByteArray::number(ilvl) + "\\li" +
                    QByteArray::number(Twips(indent)) + "\\fi-360";
        } else {
            if (bf.leftMargin() > 0)
                Body += "\\li" + QByteArray::number(Twips(bf.leftMargin()));
            if (bf.textIndent() != 0)
                Body += "\\fi" + QByteArray::number(Twips(bf.textIndent()));
        }
        if (bf.rightMargin() > 0)
            Body += "\\ri" + QByteArray::number(Twips(bf.rightMargin()));
        if (bf.topMargin() > 0)
            Body += "\\sb" + QByteArray::number(Twips(bf.topMargin()));
        if (bf.bottomMargin() > 0)
            Body += "\\sa" + QByteArray::number(Twips(bf.bottomMargin()));
        Body += LineSpacing(bf);
        Body += ' ';
        Formatted = Body.size() - start > qsizetype(qstrlen("\\pard "));
        if (list) {
            // The marker as text for readers without lists.
            Body += "{\\pntext ";
            const QString marker = IsBullet(list->format().style()) ? BulletOf(list->format().style())
                                                                     : list->itemText(block);
            AppendText(Body, marker);
            Body += "\\tab}";
        }
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().isValid())
                Run(it.fragment());
    }

    // \sl with \slmult: a multiple of a single line, at least or exactly a height.
    static QByteArray LineSpacing(const QTextBlockFormat& bf)
    {
        const qreal h = bf.lineHeight();
        switch (bf.lineHeightType()) {
        case QTextBlockFormat::ProportionalHeight:
            if (h > 0 && std::lround(h) != 100)
                return "\\sl" + QByteArray::number(std::lround(h * 240 / 100)) + "\\slmult1";
            return {};
        case QTextBlockFormat::MinimumHeight:
            return h > 0 ? "\\sl" + QByteArray::number(Twips(h)) + "\\slmult0" : QByteArray();
        case QTextBlockFormat::FixedHeight:
            return h > 0 ? "\\sl-" + QByteArray::number(Twips(h)) + "\\slmult0" : QByteArray();
        default:
            return {};
        }
    }

    // The cells' backgrounds in the colour table before the rows refer to them.
    void NoteShading(const QTextTable* table)
    {
        for (int r = 0; r < table->rows(); ++r)
            for (int c = 0; c < table->columns(); ++c)
                if (const QBrush b = table->cellAt(r, c).format().background(); b.style() != Qt::NoBrush)
                    Colors.Of(b.color());
    }

    // \clcbpat of a cell with a background noted before.
    QByteArray Shading(const QTextTableCell& cell) const
    {
        const QBrush b = cell.format().background();
        if (b.style() == Qt::NoBrush || !Colors.Numbers.contains(b.color().rgb()))
            return {};
        return "\\clcbpat" + QByteArray::number(Colors.Numbers.value(b.color().rgb()) + 1);
    }

    // The widths of the table's columns in pixels: fixed ones as they are,
    // percentages of the table, the rest sharing what is left. A table without a
    // fixed width is as wide as its part of the page's text width.
    QList<qreal> ColumnWidths(const QTextTable* table) const
    {
        const int columns = table->columns();
        const qreal page = kRtfTextWidth / 15.0;
        const QTextLength width = table->format().width();
        const qreal whole = width.type() == QTextLength::FixedLength        ? width.rawValue()
                            : width.type() == QTextLength::PercentageLength ? page * std::clamp<qreal>(width.rawValue(), 1, 100) / 100
                                                                            : page;
        const QList<QTextLength> constraints = table->format().columnWidthConstraints();
        QList<qreal> widths(columns, 0);
        qreal used = 0;
        int free = 0;
        for (int c = 0; c < columns; ++c) {
            const QTextLength l = c < constraints.size() ? constraints[c] : QTextLength();
            if (l.type() == QTextLength::FixedLength)
                widths[c] = l.rawValue();
            else if (l.type() == QTextLength::PercentageLength)
                widths[c] = whole * l.rawValue() / 100;
            else
                ++free;
            used += widths[c];
        }
        for (int c = 0; c < columns; ++c)
            if (widths[c] <= 0)
                widths[c] = std::max<qreal>(20, free > 0 ? (whole - used) / free : 20);
        return widths;
    }

    // The RTF word of a border style.
    static QByteArray StyleWord(int style)
    {
        switch (style) {
        case QTextFrameFormat::BorderStyle_None: return "\\brdrnone";
        case QTextFrameFormat::BorderStyle_Double: return "\\brdrdb";
        case QTextFrameFormat::BorderStyle_Dotted: return "\\brdrdot";
        case QTextFrameFormat::BorderStyle_Dashed: return "\\brdrdash";
        case QTextFrameFormat::BorderStyle_DotDash: return "\\brdrdashd";
        case QTextFrameFormat::BorderStyle_DotDotDash: return "\\brdrdashdd";
        case QTextFrameFormat::BorderStyle_Groove: return "\\brdrengrave";
        case QTextFrameFormat::BorderStyle_Ridge: return "\\brdremboss";
        case QTextFrameFormat::BorderStyle_Inset: return "\\brdrinset";
        case QTextFrameFormat::BorderStyle_Outset: return "\\brdroutset";
        default: return "\\brdrs";
        }
    }

    // The sides of a cell as the editor draws them: a side with a style of its
    // own as the cell has it (hidden ones too, with their width and colour), the
    // others in the lines of the table's border.
    QByteArray CellBorders(const QTextTable* table, const QTextTableCell& cell)
    {
        struct Side {
            const char* word;
            int width, style, brush;
            bool outer;
        };
        const QTextTableFormat tf = table->format();
        const QTextTableCellFormat cf = cell.format().toTableCellFormat();
        const Side sides[] = {
            {"\\clbrdrt", QTextFormat::TableCellTopBorder, QTextFormat::TableCellTopBorderStyle,
             QTextFormat::TableCellTopBorderBrush, cell.row() == 0},
            {"\\clbrdrl", QTextFormat::TableCellLeftBorder, QTextFormat::TableCellLeftBorderStyle,
             QTextFormat::TableCellLeftBorderBrush, cell.column() == 0},
            {"\\clbrdrb", QTextFormat::TableCellBottomBorder, QTextFormat::TableCellBottomBorderStyle,
             QTextFormat::TableCellBottomBorderBrush, cell.row() + cell.rowSpan() >= table->rows()},
            {"\\clbrdrr", QTextFormat::TableCellRightBorder, QTextFormat::TableCellRightBorderStyle,
             QTextFormat::TableCellRightBorderBrush, cell.column() + cell.columnSpan() >= table->columns()},
        };
        QByteArray out;
        for (const Side& side : sides) {
            qreal width = 0;
            int style = QTextFrameFormat::BorderStyle_None;
            QBrush brush;
            if (cf.hasProperty(side.style)) {
                // a style without a width Qt draws 3 pixels wide
                width = cf.hasProperty(side.width) ? cf.doubleProperty(side.width) : 3;
                style = cf.intProperty(side.style);
                brush = cf.brushProperty(side.brush);
            } else if (!tf.borderCollapse()) {
                width = tf.border();
                style = tf.borderStyle();
                brush = tf.borderBrush();
            } else if (tf.border() >= 1) {
                // a grid of single lines, the table's border round it
                width = side.outer && tf.border() > 1 ? tf.border() : 1;
                style = QTextFrameFormat::BorderStyle_Solid;
                brush = tf.borderBrush();
            }
            const bool drawn = width > 0 && style != QTextFrameFormat::BorderStyle_None;
            // a side neither drawn nor taking room is no side: nothing to write
            if (!drawn && (!cf.hasProperty(side.style) || width <= 0))
                continue;
            out += side.word + StyleWord(drawn ? style : QTextFrameFormat::BorderStyle_None);
            // \brdrw of a double line is each of its lines and the gap: a third of its width
            if (width > 0)
                out += "\\brdrw" +
                       QByteArray::number(Twips(drawn && style == QTextFrameFormat::BorderStyle_Double ? width / 3 : width));
            if (brush.style() != Qt::NoBrush)
                out += "\\brdrcf" + QByteArray::number(ColorIndex(brush.color()));
        }
        return out;
    }

    QByteArray RowDefinition(const QTextTable* table, int row, const QList<qreal>& widths)
    {
        const QTextTableFormat tf = table->format();
        // the padding as the half gap, and on each side for readers that take the sides
        const QByteArray padding = QByteArray::number(Twips(tf.cellPadding()));
        QByteArray out = "\\trowd\\trgaph" + padding + "\\trleft0";
        // a table of a part of the text's width says so, in fiftieths of a percent; one of no
        // width of its own and no fixed column is laid out across the text
        bool fixedColumn = false;
        for (const QTextLength& l : tf.columnWidthConstraints())
            fixedColumn = fixedColumn || l.type() == QTextLength::FixedLength;
        if (const QTextLength w = tf.width(); w.type() == QTextLength::PercentageLength)
            out += "\\trftsWidth2\\trwWidth" + QByteArray::number(qRound(std::clamp<qreal>(w.rawValue(), 1, 100) * 50));
        else if (w.type() == QTextLength::VariableLength && !fixedColumn)
            out += "\\trftsWidth2\\trwWidth5000";
        for (const char* side : {"l", "t", "b", "r"})
            out += QByteArray("\\trpadd") + side + padding + "\\trpaddf" + side + "3";
        qreal right = 0;
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(row, c);
            out += Shading(cell);
            if (cell.columnSpan() > 1)
                out += c == cell.column() ? "\\clmgf" : "\\clmrg";
            if (cell.rowSpan() > 1)
                out += row == cell.row() ? "\\clvmgf" : "\\clvmrg";
            switch (cell.format().verticalAlignment()) {
            case QTextCharFormat::AlignMiddle: out += "\\clvertalc"; break;
            case QTextCharFormat::AlignBottom: out += "\\clvertalb"; break;
            default: break;
            }
            right += widths[c];
            out += CellBorders(table, cell) + "\\cellx" + QByteArray::number(Twips(right));
        }
        return out + '\n';
    }

    // The cell's paragraphs and tables at the nesting `level`.
    void CellContent(const QTextTableCell& cell, int level)
    {
        bool first = true;
        for (auto it = cell.begin(); !it.atEnd(); ++it) {
            if (auto* nested = qobject_cast<QTextTable*>(it.currentFrame())) {
                if (!first)
                    Body += "\\par\n";
                Table(nested, level + 1);
                first = true;
                continue;
            }
            if (it.currentFrame())
                continue;
            if (!first)
                Body += "\\par\n";
            Paragraph(it.currentBlock(), level);
            first = false;
        }
    }

    // A table at the nesting `level` (1 outermost): its rows defined before
    // their cells, nested ones after them as word processors write them.
    void Table(QTextTable* table, int level)
    {
        const int columns = table->columns();
        const QList<qreal> widths = ColumnWidths(table);
        NoteShading(table);
        const QByteArray cellEnd = level == 1 ? "\\cell\n" : "\\nestcell\n";
        for (int r = 0; r < table->rows(); ++r) {
            const QByteArray def = RowDefinition(table, r, widths);
            if (level == 1)
                Body += def;
            for (int c = 0; c < columns; ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (cell.row() == r && cell.column() == c)
                    CellContent(cell, level);
                else
                    Body += "\\pard\\intbl\\itap" + QByteArray::number(level) + ' ';
                Body += cellEnd;
            }
            if (level == 1)
                Body += "\\row\n";
            else
                Body += "{\\*\\nesttableprops" + def + "\\nestrow}{\\nonesttables\\par}\n";
        }
    }

    // A table at the text's start: Qt keeps an empty paragraph before it, which
    // reads back the same whether written or not.
    bool StartsWithTable(QTextFrame::iterator it) const
    {
        const QTextBlock block = it.currentBlock();
        if (!block.isValid() || block.position() != 0 || block.length() > 1)
            return false;
        ++it;
        return !it.atEnd() && qobject_cast<QTextTable*>(it.currentFrame());
    }

    void Frame(QTextFrame* frame)
    {
        bool first = true;
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            if (frame == Doc.rootFrame() && StartsWithTable(it)) {
                // written only when it carries a format of its own
                const qsizetype before = Body.size();
                Paragraph(it.currentBlock(), 0);
                if (Formatted)
                    Body += "\\par\n";
                else
                    Body.truncate(before);
                continue;
            }
            if (QTextFrame* child = it.currentFrame()) {
                if (auto* table = qobject_cast<QTextTable*>(child)) {
                    if (!first)
                        Body += "\\par\n";
                    Table(table, 1);
                    first = true;
                } else {
                    Frame(child);
                }
                continue;
            }
            if (!first)
                Body += "\\par\n";
            Paragraph(it.currentBlock(), 0);
            first = false;
        }
    }
};

} // namespace

bool WriteRtf(const QTextDocument& document, QIODevice* device, bool wholeText)
{
    TRtfDocWriter w{document};
    w.Frame(document.rootFrame());
    // A text of one paragraph: its mark closes it, so that its format is read with it.
    if (wholeText && document.blockCount() == 1 && w.Formatted)
        w.Body += "\\par";
    if (w.Fonts.Values.isEmpty())
        w.Fonts.Of(document.defaultFont().family());
    const QByteArray page = "\\paperw" + QByteArray::number(kRtfPaperWidth) + "\\paperh" +
                            QByteArray::number(kRtfPaperHeight) + "\\margl" + QByteArray::number(kRtfMargin) +
                            "\\margr" + QByteArray::number(kRtfMargin) + "\\margt" + QByteArray::number(kRtfMargin) +
                            "\\margb" + QByteArray::number(kRtfMargin) + "\n";
    const QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0" + FontTable(w.Fonts.Values) +
                           ColourTable(w.Colors.Values) + "\n" + w.StyleSheet() + w.ListTables() + page + w.Body + "}";
    return device && device->write(out) == out.size();
}

namespace {

// Whether the RTF's text ends with a paragraph mark: \\par last before the closing braces.
bool EndsWithParagraphMark(const QByteArray& rtf)
{
    qsizetype end = rtf.size();
    while (end > 0 && (rtf[end - 1] == '}' || rtf[end - 1] == ' ' || rtf[end - 1] == '\r' || rtf[end - 1] == '\n' ||
                       rtf[end - 1] == '\0'))
        --end;
    const QByteArrayView text(rtf.constData(), end);
    if (!text.endsWith("\\par"))
        return false;
    // an escaped backslash before "par" is text
    qsizetype slashes = 0;
    for (qsizetype i = end - 4; i >= 0 && rtf[i] == '\\'; --i)
        ++slashes;
    return slashes % 2 == 1;
}

} // namespace

void DropParagraphAfterFinalMark(QTextDocument* document, const QByteArray& rtf)
{
    if (!document || document->blockCount() < 2 || !EndsWithParagraphMark(rtf))
        return;
    const QTextBlock last = document->lastBlock();
    const QTextBlock before = last.previous();
    QTextFrame* root = document->rootFrame();
    // not the paragraph Qt keeps after a table
    if (last.length() > 1 || last.textList() || QTextCursor(last).currentFrame() != root ||
        QTextCursor(before).currentFrame() != root)
        return;
    const QTextBlockFormat format = before.blockFormat();
    QTextCursor c(before);
    c.movePosition(QTextCursor::EndOfBlock);
    c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    c.setBlockFormat(format);
}
