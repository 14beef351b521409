// Long texts read from and written to files: body format, RTF, text and HTML.
#include "longtext/actions/fileformats.h"

#include <algorithm>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <memory>
#include <utility>
#include <sys/stat.h>

#include "foundation/fileutils.h"
#include "foundation/lazylayout.h"
#include "foundation/listlevels.h"
#include "foundation/rtfwriter.h"
#include "longtext/actions/importimage.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/actions/rvahelpers.h"
#include "longtext/editor/longtextedit.h"
#include "longtext/storage/l2body.h"
#include "longtext/storage/l2data.h"
#include "longtext/storage/l2tdoc.h"
#include "platform/textcodec.h"

namespace {

// A regular file (no device, pipe or folder) of at most `limit` bytes.
bool RegularFileWithin(const QString& fileName, qint64 limit)
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(fileName);
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return st.st_size <= limit;
}

// The editor's document emptied for an open.
void EmptyDocument(TLongTextEdit* editor)
{
    editor->document()->clear();
}

// An opened file starts a new document: while it goes in, no undo step back to
// the empty one is recorded (an inserted file stays one undo step).
class TNewDocumentFill {
public:
    TNewDocumentFill(QTextDocument* doc, bool opened) : doc_(opened ? doc : nullptr)
    {
        if (doc_) {
            undo_ = doc_->isUndoRedoEnabled();
            doc_->setUndoRedoEnabled(false);
        }
    }
    ~TNewDocumentFill()
    {
        if (doc_)
            doc_->setUndoRedoEnabled(undo_);
    }
    TNewDocumentFill(const TNewDocumentFill&) = delete;
    TNewDocumentFill& operator=(const TNewDocumentFill&) = delete;

private:
    QTextDocument* doc_;
    bool undo_ = true;
};

// Control characters other than TAB and the line ends have no place in a
// document (the text itself when it has none).
QString WithoutControls(QString text)
{
    const auto kept = [](QChar c) {
        return c.unicode() >= 0x20 || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
    };
    qsizetype i = 0;
    while (i < text.size() && kept(text.at(i)))
        ++i;
    if (i == text.size())
        return text;
    QChar* d = text.data() + i;
    for (; i < text.size(); ++i)
        if (kept(text.at(i)))
            *d++ = text.at(i);
    text.truncate(d - text.constData());
    return text;
}

QString HtmlText(const QString& text)
{
    return text.toHtmlEscaped();
}

// The text of one cell, its blocks and nested tables on one line.
QString CellText(const QTextTableCell& cell, bool ansi);

void AppendFrameText(QTextFrame* frame, QStringList& lines, bool oneLine, QString* line, bool ansi);

// The list mark as text; for Windows-1252 (`ansi`) the marks it cannot hold as the letters the
// editor's RTF draws them with, not as "?".
QString TextListMark(const QTextBlock& block, bool ansi)
{
    QString mark = ListMark(block);
    if (ansi && mark == QStringLiteral("\u25E6"))
        return QStringLiteral("o");
    if (ansi && mark == QStringLiteral("\u25AA"))
        return QStringLiteral("-");
    return mark;
}

QString BlockText(const QTextBlock& block, bool ansi)
{
    if (block.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth) && block.text().isEmpty())
        return QString(80, QLatin1Char('-'));
    QString text = TextListMark(block, ansi);
    if (!text.isEmpty())
        text += QLatin1Char(' ');
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (!f.isValid() || f.charFormat().isImageFormat())
            continue;
        QString t = f.text();
        t.remove(QChar::ObjectReplacementCharacter);
        t.replace(QChar::LineSeparator, QLatin1String("\r\n"));
        text += t;
    }
    return text;
}

QString CellText(const QTextTableCell& cell, bool ansi)
{
    QStringList parts;
    for (auto it = cell.begin(); !it.atEnd(); ++it) {
        if (QTextFrame* f = it.currentFrame()) {
            QString line;
            AppendFrameText(f, parts, true, &line, ansi);
            parts << line;
        } else {
            parts << BlockText(it.currentBlock(), ansi);
        }
    }
    return parts.join(QLatin1Char(' '));
}

void AppendTableText(QTextTable* table, QStringList& lines, bool oneLine, QString* line, bool ansi)
{
    for (int r = 0; r < table->rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            // A cell covered by a merged one stays an empty column, as in a spreadsheet.
            cells << (cell.row() == r && cell.column() == c ? CellText(cell, ansi) : QString());
        }
        if (oneLine)
            *line += (line->isEmpty() ? QString() : QStringLiteral(" ")) + cells.join(QLatin1Char('\t'));
        else
            lines << cells.join(QLatin1Char('\t'));
    }
}

void AppendFrameText(QTextFrame* frame, QStringList& lines, bool oneLine, QString* line, bool ansi)
{
    if (auto* table = qobject_cast<QTextTable*>(frame)) {
        AppendTableText(table, lines, oneLine, line, ansi);
        return;
    }
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (QTextFrame* child = it.currentFrame())
            AppendFrameText(child, lines, oneLine, line, ansi);
        else if (oneLine)
            *line += (line->isEmpty() ? QString() : QStringLiteral(" ")) + BlockText(it.currentBlock(), ansi);
        else
            lines << BlockText(it.currentBlock(), ansi);
    }
}

// ---- plain HTML ----

QString FontSizeNumber(qreal points)
{
    if (points <= 8)
        return QStringLiteral("1");
    if (points <= 10)
        return QStringLiteral("2");
    if (points <= 12)
        return QStringLiteral("3");
    if (points <= 14)
        return QStringLiteral("4");
    if (points <= 18)
        return QStringLiteral("5");
    if (points <= 24)
        return QStringLiteral("6");
    return QStringLiteral("7");
}

// A cell without an alignment of its own, which the editor shows at the top: the top for
// other readers, and a name for the editor to read it back as it was.
constexpr char kDefaultCellAlign[] = " valign=\"top\" data-valign=\"default\"";

// Lists written inside each other for a list's indent at most.
constexpr int kMaxListNesting = 32;

struct THtmlWriter {
    const QTextDocument* Doc;
    std::function<QString(const QString&)> PictureAddress;
    QString Out;

    // The tags of a text's font: its face, size and colour, bold and italic.
    static void FontTags(const QTextCharFormat& cf, QString& open, QString& close)
    {
        QString fontAttrs;
        const QStringList families = cf.fontFamilies().toStringList();
        if (!families.isEmpty())
            fontAttrs += QStringLiteral(" face=\"") + HtmlText(families.first()) + QLatin1Char('"');
        if (cf.fontPointSize() > 0)
            fontAttrs += QStringLiteral(" size=\"") + FontSizeNumber(cf.fontPointSize()) + QLatin1Char('"');
        if (cf.foreground().style() != Qt::NoBrush)
            fontAttrs += QStringLiteral(" color=\"") + cf.foreground().color().name() + QLatin1Char('"');
        if (!fontAttrs.isEmpty()) {
            open += QStringLiteral("<font") + fontAttrs + QLatin1Char('>');
            close.prepend(QStringLiteral("</font>"));
        }
        if (cf.fontWeight() >= QFont::Bold) {
            open += QStringLiteral("<b>");
            close.prepend(QStringLiteral("</b>"));
        }
        if (cf.fontItalic()) {
            open += QStringLiteral("<i>");
            close.prepend(QStringLiteral("</i>"));
        }
    }

    // A list item's mark written as text, in the font the editor draws it in: that of the
    // item's first character.
    static QString MarkText(const QTextBlock& block, const QTextList* list)
    {
        QTextCharFormat cf = block.charFormat();
        if (const auto it = block.begin(); !it.atEnd() && it.fragment().isValid())
            cf = it.fragment().charFormat();
        QString open, close;
        if (!cf.isImageFormat())
            FontTags(cf, open, close);
        return open + HtmlText(list->itemText(block)) + close;
    }

    // The same in a style attribute, for "HTML".
    static QString MarkTextCss(const QTextBlock& block, const QTextList* list)
    {
        const QString text = HtmlText(list->itemText(block));
        const auto it = block.begin();
        if (it.atEnd() || !it.fragment().isValid() || it.fragment().charFormat().isImageFormat())
            return text;
        const QTextCharFormat cf = it.fragment().charFormat();
        QStringList css;
        static const QRegularExpression unsafe(QStringLiteral("['\"\\\\;<>&]"));
        const QString family = cf.fontFamilies().toStringList().value(0).remove(unsafe).trimmed();
        if (!family.isEmpty())
            css << QStringLiteral("font-family:'%1'").arg(family);
        if (cf.fontPointSize() > 0)
            css << QStringLiteral("font-size:%1pt").arg(QString::number(cf.fontPointSize()));
        if (cf.hasProperty(QTextFormat::FontWeight))
            css << QStringLiteral("font-weight:%1").arg(cf.fontWeight());
        if (cf.fontItalic())
            css << QStringLiteral("font-style:italic");
        if (cf.foreground().style() != Qt::NoBrush)
            css << QStringLiteral("color:") + cf.foreground().color().name();
        if (css.isEmpty())
            return text;
        return QStringLiteral("<span style=\"") + css.join(QLatin1String("; ")) + QStringLiteral("\">") + text +
               QStringLiteral("</span>");
    }

    void Fragment(const QTextFragment& f)
    {
        const QTextCharFormat cf = f.charFormat();
        if (cf.isImageFormat()) {
            const QTextImageFormat img = cf.toImageFormat();
            const QString src = PictureAddress ? PictureAddress(img.name()) : QString();
            for (int i = 0; i < f.length(); ++i) {
                if (src.isEmpty())
                    continue;
                Out += QStringLiteral("<img src=\"") + HtmlText(src) + QLatin1Char('"');
                if (img.width() > 0)
                    Out += QStringLiteral(" width=\"%1\"").arg(qRound(img.width()));
                if (img.height() > 0)
                    Out += QStringLiteral(" height=\"%1\"").arg(qRound(img.height()));
                // a picture the text flows beside, or its place in the line
                const int side = img.intProperty(QTextFormat::CssFloat);
                const QTextCharFormat::VerticalAlignment v = img.verticalAlignment();
                if (side == QTextFrameFormat::FloatLeft || side == QTextFrameFormat::FloatRight)
                    Out += side == QTextFrameFormat::FloatLeft ? QStringLiteral(" align=\"left\"")
                                                               : QStringLiteral(" align=\"right\"");
                else if (v == QTextCharFormat::AlignTop || v == QTextCharFormat::AlignMiddle)
                    Out += v == QTextCharFormat::AlignTop ? QStringLiteral(" align=\"top\"")
                                                          : QStringLiteral(" align=\"middle\"");
                Out += QLatin1Char('>');
            }
            return;
        }
        QString open, close;
        const QString href = cf.isAnchor() ? cf.anchorHref() : QString();
        if (!href.isEmpty()) {
            open += QStringLiteral("<a href=\"") + HtmlText(href) + QStringLiteral("\">");
            close.prepend(QStringLiteral("</a>"));
        }
        FontTags(cf, open, close);
        const auto tag = [&](bool on, const char* name) {
            if (!on)
                return;
            open += QStringLiteral("<%1>").arg(QLatin1String(name));
            close.prepend(QStringLiteral("</%1>").arg(QLatin1String(name)));
        };
        tag(cf.fontUnderline(), "u");
        tag(cf.fontStrikeOut(), "s");
        tag(cf.verticalAlignment() == QTextCharFormat::AlignSubScript, "sub");
        tag(cf.verticalAlignment() == QTextCharFormat::AlignSuperScript, "sup");
        if (cf.background().style() != Qt::NoBrush) {
            open += QStringLiteral("<span style=\"background-color:") + cf.background().color().name() +
                    QStringLiteral("\">");
            close.prepend(QStringLiteral("</span>"));
        }
        QString text = HtmlText(f.text());
        text.remove(QChar::ObjectReplacementCharacter);
        text.replace(QChar::LineSeparator, QLatin1String("<br>"));
        text.replace(QLatin1Char('\t'), QLatin1String("&#9;"));
        Out += open + text + close;
    }

    void BlockContent(const QTextBlock& block)
    {
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().isValid())
                Fragment(it.fragment());
    }

    QString AlignAttr(const QTextBlock& block)
    {
        const Qt::Alignment a = block.blockFormat().alignment();
        if (a & Qt::AlignHCenter)
            return QStringLiteral(" align=\"center\"");
        if (a & Qt::AlignJustify)
            return QStringLiteral(" align=\"justify\"");
        if (a & Qt::AlignRight)
            return QStringLiteral(" align=\"right\"");
        return {};
    }

    static bool IsBulletList(const QTextList* list)
    {
        const QTextListFormat::Style s = list->format().style();
        return s == QTextListFormat::ListDisc || s == QTextListFormat::ListCircle || s == QTextListFormat::ListSquare;
    }

    // The marks of a list as browsers and word processors read them; a bullet
    // list names its mark too (a list in a list would show the next one).
    static QString ListTypeAttr(const QTextList* list)
    {
        switch (list->format().style()) {
        case QTextListFormat::ListDisc: return QStringLiteral(" type=\"disc\"");
        case QTextListFormat::ListCircle: return QStringLiteral(" type=\"circle\"");
        case QTextListFormat::ListSquare: return QStringLiteral(" type=\"square\"");
        case QTextListFormat::ListLowerAlpha: return QStringLiteral(" type=\"a\"");
        case QTextListFormat::ListUpperAlpha: return QStringLiteral(" type=\"A\"");
        case QTextListFormat::ListLowerRoman: return QStringLiteral(" type=\"i\"");
        case QTextListFormat::ListUpperRoman: return QStringLiteral(" type=\"I\"");
        default: return {};
        }
    }

    // A numbered list whose marks read otherwise than "1." (as "a)"): browsers and word
    // processors number a list only with a dot behind, so such a list goes out as an
    // indented list of paragraphs that start with their marks, and names its numbering
    // for the editor to read back.
    static bool OwnMarks(const QTextList* list)
    {
        const QTextListFormat f = list->format();
        return !IsBulletList(list) && (!f.numberPrefix().isEmpty() || f.numberSuffix() != QLatin1String("."));
    }

    static QString OwnMarksAttrs(const QTextList* list, int start)
    {
        const QTextListFormat f = list->format();
        QString type = ListTypeAttr(list).remove(QStringLiteral(" type=\"")).remove(QLatin1Char('"'));
        QString attrs = QStringLiteral(" data-list-type=\"%1\"").arg(type.isEmpty() ? QStringLiteral("1") : type);
        if (!f.numberPrefix().isEmpty())
            attrs += QStringLiteral(" data-list-prefix=\"") + HtmlText(f.numberPrefix()) + QLatin1Char('"');
        attrs += QStringLiteral(" data-list-suffix=\"") + HtmlText(f.numberSuffix()) + QLatin1Char('"');
        if (start > 1)
            attrs += QStringLiteral(" data-list-start=\"%1\"").arg(start);
        return attrs;
    }

    // A heading's page break, and the font of its text where the text has none of its own:
    // readers show a heading's text bold and larger unless told.
    QString HeadingStyleAttr(const QTextBlock& block) const
    {
        bool plain = false, unsized = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat cf = it.fragment().charFormat();
            if (!it.fragment().isValid() || cf.isImageFormat())
                continue;
            plain = plain || cf.fontWeight() < QFont::Bold;
            unsized = unsized || cf.fontPointSize() <= 0;
        }
        QStringList css;
        if (block.blockFormat().intProperty(QTextFormat::PageBreakPolicy) & QTextFormat::PageBreak_AlwaysBefore)
            css << QStringLiteral("page-break-before:always");
        if (plain)
            css << QStringLiteral("font-weight:normal");
        if (unsized && Doc->defaultFont().pointSizeF() > 0)
            css << QStringLiteral("font-size:%1pt").arg(QString::number(Doc->defaultFont().pointSizeF()));
        return css.isEmpty() ? QString() : QStringLiteral(" style=\"") + css.join(QLatin1String("; ")) + QLatin1Char('"');
    }

    // The list's level in the editor (counted from 1), for the editor to read it back at that
    // level; empty for a list of no level.
    static QString LevelAttr(const QTextList* list)
    {
        const QTextListFormat f = list->format();
        if (!f.hasProperty(kListLevelProperty))
            return {};
        return QStringLiteral(" data-list-level=\"%1\"").arg(std::clamp(f.intProperty(kListLevelProperty), 0, 8) + 1);
    }

    // A page break before a paragraph or table, as a style attribute.
    static QString BreakAttr(const QTextFormat& f)
    {
        return (f.intProperty(QTextFormat::PageBreakPolicy) & QTextFormat::PageBreak_AlwaysBefore)
                   ? QStringLiteral(" style=\"page-break-before:always\"")
                   : QString();
    }

    // A length as an HTML width: pixels (with their fraction) or a percentage; empty when variable.
    static QString WidthAttr(const QTextLength& length)
    {
        switch (length.type()) {
        case QTextLength::FixedLength: return QStringLiteral(" width=\"%1\"").arg(QString::number(length.rawValue()));
        case QTextLength::PercentageLength:
            return QStringLiteral(" width=\"%1%\"").arg(QString::number(length.rawValue()));
        default: return {};
        }
    }

    // The lists open, outermost first: each inside an item of the one before, or
    // (where no item of a list above holds it) inside a bare <ul>, a level that
    // browsers and word processors count as the editor does.
    struct TOpenList {
        const QTextList* List;   // null: a level without an item of its own
        int Depth;
        bool ItemOpen;
        bool Own;   // marks written as text (OwnMarks)
    };
    std::vector<TOpenList> Open {};
    QHash<const QTextList*, bool> Written {};   // lists met before: where they go on, their number goes on

    void CloseTop()
    {
        const TOpenList top = Open.back();
        Open.pop_back();
        if (top.ItemOpen)
            Out += top.Own ? QStringLiteral("</dd>\n") : QStringLiteral("</li>\n");
        if (!top.List)
            Out += QStringLiteral("</ul>\n");
        else if (top.Own)
            Out += QStringLiteral("</dl>\n");
        else
            Out += IsBulletList(top.List) ? QStringLiteral("</ul>\n") : QStringLiteral("</ol>\n");
    }

    void CloseLists(int depth)
    {
        while (!Open.empty() && Open.back().Depth > depth)
            CloseTop();
    }

    void CloseListsTo(size_t open)
    {
        while (Open.size() > open)
            CloseTop();
    }

    // No white space after the last item of a list (or the last paragraph) of a
    // cell or the text: a reader takes it for a blank of that item.
    void TrimEnd()
    {
        qsizetype n = Out.size();
        while (n > 0 && Out.at(n - 1).isSpace())
            --n;
        Out.truncate(n);
    }

    // Opens the block's list where its indent puts it and starts its item.
    void ListItem(const QTextBlock& block, QTextList* list)
    {
        const int depth = std::clamp(list->format().indent(), 1, kMaxListNesting);
        // Lists at this depth or deeper end, unless it is this list going on.
        while (!Open.empty() && (Open.back().Depth > depth || (Open.back().Depth == depth && Open.back().List != list)))
            CloseTop();
        if (Open.empty() || Open.back().List != list) {
            // Levels without an item of their own were opened for a list before this one: a
            // list of its own around this one, as a word processor takes lists in one such
            // level for one list of the first one's kind.
            while (!Open.empty() && !Open.back().List)
                CloseTop();
            while ((Open.empty() ? 0 : Open.back().Depth) < depth - 1) {
                // A level without an item of its own above this list.
                const int level = Open.empty() ? 1 : Open.back().Depth + 1;
                Out += QStringLiteral("<ul>\n");
                Open.push_back({nullptr, level, false, false});
            }
            const int number = list->itemNumber(block) + 1;
            const int start = Written.contains(list) && number > 1 ? number : 1;
            const bool own = OwnMarks(list);
            if (own) {
                Out += QStringLiteral("<dl") + OwnMarksAttrs(list, start) + LevelAttr(list) + QStringLiteral(">\n");
            } else {
                QString tag = (IsBulletList(list) ? QStringLiteral("<ul") : QStringLiteral("<ol")) + ListTypeAttr(list);
                if (!IsBulletList(list) && start > 1)
                    tag += QStringLiteral(" start=\"%1\"").arg(start);
                Out += tag + LevelAttr(list) + QStringLiteral(">\n");
            }
            Open.push_back({list, depth, false, own});
            Written.insert(list, true);
        }
        TOpenList& top = Open.back();
        if (top.ItemOpen)
            Out += top.Own ? QStringLiteral("</dd>\n") : QStringLiteral("</li>\n");
        if (top.Own)
            Out += QStringLiteral("<dd") + BreakAttr(block.blockFormat()) + QStringLiteral("><span data-list-mark>") +
                   MarkText(block, list) + QStringLiteral("</span>&nbsp;");
        else
            Out += QStringLiteral("<li") + BreakAttr(block.blockFormat()) + QLatin1Char('>');
        BlockContent(block);
        top.ItemOpen = true;   // a list deeper goes inside it
    }

    void Frame(QTextFrame* frame)
    {
        const size_t outer = Open.size();
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            if (QTextFrame* child = it.currentFrame()) {
                CloseLists(0);
                if (auto* table = qobject_cast<QTextTable*>(child))
                    Table(table);
                else
                    Frame(child);
                continue;
            }
            const QTextBlock block = it.currentBlock();
            if (QTextList* list = block.textList()) {
                ListItem(block, list);
                continue;
            }
            CloseLists(0);
            if (block.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth) &&
                block.text().isEmpty()) {
                Out += QStringLiteral("<hr>\n");
                continue;
            }
            // a heading as a heading of its level, for outlines and tables of contents
            const int heading = block.blockFormat().headingLevel();
            const bool isHeading = heading >= 1 && heading <= 6;
            const QString tag = isHeading ? QStringLiteral("h%1").arg(heading) : QStringLiteral("p");
            Out += QLatin1Char('<') + tag + AlignAttr(block) +
                   (isHeading ? HeadingStyleAttr(block) : BreakAttr(block.blockFormat())) + QLatin1Char('>');
            if (block.length() <= 1)
                Out += QStringLiteral("<br>");
            BlockContent(block);
            Out += QStringLiteral("</") + tag + QStringLiteral(">\n");
        }
        while (Open.size() > outer)
            CloseTop();
    }

    // A cell's text at the top, middle or bottom as the editor shows it; browsers and word
    // processors centre a cell's text unless told.
    static QString CellAlignAttr(const QTextTableCell& cell)
    {
        switch (cell.format().verticalAlignment()) {
        case QTextCharFormat::AlignTop: return QStringLiteral(" valign=\"top\"");
        case QTextCharFormat::AlignMiddle: return QStringLiteral(" valign=\"middle\"");
        case QTextCharFormat::AlignBottom: return QStringLiteral(" valign=\"bottom\"");
        default: return QString::fromLatin1(kDefaultCellAlign);
        }
    }

    // A table's or cell's filled background as the colour HTML gives it.
    static QString BackgroundAttr(const QTextFormat& f)
    {
        const QBrush b = f.background();
        if (b.style() == Qt::NoBrush || b.color().alpha() == 0)
            return {};
        return QStringLiteral(" bgcolor=\"%1\"").arg(b.color().name());
    }

    // The lines a table shows, as one border width: the table's own, else the widest
    // side its cells draw (a side with a style and no width Qt draws 3 pixels wide).
    static int ShownBorder(const QTextTable* table)
    {
        const QTextTableFormat tf = table->format();
        if (qRound(tf.border()) > 0)
            return qRound(tf.border());
        static constexpr QTextFormat::Property kSides[][2] = {
            {QTextFormat::TableCellTopBorderStyle, QTextFormat::TableCellTopBorder},
            {QTextFormat::TableCellLeftBorderStyle, QTextFormat::TableCellLeftBorder},
            {QTextFormat::TableCellBottomBorderStyle, QTextFormat::TableCellBottomBorder},
            {QTextFormat::TableCellRightBorderStyle, QTextFormat::TableCellRightBorder}};
        qreal widest = 0;
        for (int r = 0; r < table->rows(); ++r)
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (cell.row() != r || cell.column() != c)
                    continue;
                const QTextFormat f = cell.format();
                for (const auto& side : kSides)
                    if (f.hasProperty(side[0]) && f.intProperty(side[0]) != QTextFrameFormat::BorderStyle_None)
                        widest = std::max(widest, f.hasProperty(side[1]) ? f.doubleProperty(side[1]) : 3.0);
            }
        return widest > 0 ? std::max(1, qRound(widest)) : 0;
    }

    void Table(QTextTable* table)
    {
        const QTextTableFormat tf = table->format();
        const QList<QTextLength> widths = tf.columnWidthConstraints();
        Out += QStringLiteral("<table border=\"%1\"").arg(ShownBorder(table));
        if (tf.cellPadding() > 0)
            Out += QStringLiteral(" cellpadding=\"%1\"").arg(qRound(tf.cellPadding()));
        // lines drawn once between cells, as the editor draws them
        Out += QStringLiteral(" cellspacing=\"%1\"").arg(tf.borderCollapse() ? 0 : qRound(tf.cellSpacing()));
        Out += BackgroundAttr(tf);
        Out += WidthAttr(tf.width()) + BreakAttr(tf) + QStringLiteral(">\n");
        for (int r = 0; r < table->rows(); ++r) {
            Out += QStringLiteral("<tr>");
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (cell.row() != r || cell.column() != c)
                    continue;
                Out += QStringLiteral("<td");
                if (cell.rowSpan() > 1)
                    Out += QStringLiteral(" rowspan=\"%1\"").arg(cell.rowSpan());
                if (cell.columnSpan() > 1)
                    Out += QStringLiteral(" colspan=\"%1\"").arg(cell.columnSpan());
                else if (c < widths.size())
                    Out += WidthAttr(widths.at(c));
                Out += CellAlignAttr(cell);
                Out += BackgroundAttr(cell.format());
                Out += QLatin1Char('>');
                const size_t outer = Open.size();
                bool first = true;
                for (auto it = cell.begin(); !it.atEnd(); ++it) {
                    if (QTextFrame* f = it.currentFrame()) {
                        CloseListsTo(outer);
                        if (auto* inner = qobject_cast<QTextTable*>(f))
                            Table(inner);
                        else
                            Frame(f);
                        continue;
                    }
                    if (QTextList* list = it.currentBlock().textList()) {
                        ListItem(it.currentBlock(), list);
                        first = true;   // a list ends its lines
                        continue;
                    }
                    CloseListsTo(outer);
                    // An aligned paragraph is a block of its own.
                    const QString align = AlignAttr(it.currentBlock());
                    if (!align.isEmpty()) {
                        Out += QStringLiteral("<div") + align + QLatin1Char('>');
                        BlockContent(it.currentBlock());
                        Out += QStringLiteral("</div>");
                        first = true;
                        continue;
                    }
                    if (!first)
                        Out += QStringLiteral("<br>");
                    first = false;
                    BlockContent(it.currentBlock());
                }
                CloseListsTo(outer);
                TrimEnd();
                Out += QStringLiteral("</td>");
            }
            Out += QStringLiteral("</tr>\n");
        }
        Out += QStringLiteral("</table>\n");
    }
};

// The extension a picture file gets by its bytes.
QString PictureExtension(const QByteArray& bytes)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    QByteArray format = QImageReader::imageFormat(&buf).toLower();
    if (format == "jpeg")
        format = "jpg";
    if (format.isEmpty())
        format = "png";
    return QString::fromLatin1(format);
}

// The pictures of a document, by name, in document order.
QStringList PictureNames(const QTextDocument* doc)
{
    QStringList names;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.isValid() && f.charFormat().isImageFormat()) {
                const QString n = f.charFormat().toImageFormat().name();
                if (!names.contains(n))
                    names << n;
            }
        }
    return names;
}

} // namespace

bool ReadCappedFile(const QString& fileName, qint64 limit, QByteArray& bytes)
{
    bytes.clear();
    if (!RegularFileWithin(fileName, limit))
        return false;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // A buffer of the file's size and one byte more: a file that grew meanwhile
    // is read on up to the limit.
    const qint64 size = qMin(limit, f.size());
    bytes = f.read(size + 1);
    if (bytes.size() > size && bytes.size() <= limit && f.error() == QFile::NoError)
        bytes += f.read(limit + 1 - bytes.size());
    return bytes.size() <= limit && f.error() == QFile::NoError;
}

bool WriteWholeFile(const QString& fileName, const QByteArray& bytes)
{
    try {
        TReplacingFile out(fileName, true);
        out.write(bytes.constData(), bytes.size());
        out.commit();
        return true;
    } catch (const std::exception&) {
        // false: the caller says that the file could not be written
        return false;
    }
}

QByteArray BodyBehindHeader(QByteArray bytes)
{
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    qint64 length = 0;
    TAddMessage header;
    TOrderL2Data::ReadHeaderEx(&buf, length, header);
    buf.close();
    return length > 0 ? bytes.mid(length) : bytes;
}

bool ReadBodyFile(TLongTextEdit* editor, const QString& fileName, bool insert)
{
    QByteArray bytes;
    const bool read = ReadCappedFile(fileName, kMaxBodySize, bytes);
    if (read)
        bytes = BodyBehindHeader(std::move(bytes));
    if (!insert) {
        EmptyDocument(editor);
        if (!read)
            return false;
        QBuffer buf(&bytes);
        buf.open(QIODevice::ReadOnly);
        const bool ok = ReadBody(&buf, editor->document()) == TBodyRead::Ok;
        if (!ok)
            EmptyDocument(editor);
        return ok;
    }
    if (!read)
        return false;
    // Its tables must fit where it goes in.
    TL2Document doc{TL2Document::Unlaid()};
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    if (ReadBody(&buf, &doc) != TBodyRead::Ok || !TablesFitAt(editor->textCursor(), &doc))
        return false;
    buf.close();
    return editor->InsertLongTextBytes(bytes);
}

bool ReadRtfFile(TLongTextEdit* editor, const QString& fileName, bool insert, bool* told)
{
    QByteArray bytes;
    const bool read = ReadCappedFile(fileName, kMaxRtfFileSize, bytes);
    if (!insert)
        EmptyDocument(editor);
    if (!read)
        return false;
    TNewDocumentFill fresh(editor->document(), !insert);
    switch (editor->InsertRtfBytes(bytes, !insert)) {
    case TLongTextEdit::TRtfInsert::Inserted: return true;
    // Said why: no second message. An opened file refused is not the editor's text: the
    // caller puts back the text before, and a save does not write the empty one over the file.
    case TLongTextEdit::TRtfInsert::Refused:
        ShowTablesRefused();
        if (told)
            *told = true;
        return insert;
    case TLongTextEdit::TRtfInsert::Told:
        if (told)
            *told = true;
        return insert;
    case TLongTextEdit::TRtfInsert::NotRead: return false;
    }
    return false;
}

bool LooksLikeUnicodeText(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return true;
    const qsizetype n = qMin<qsizetype>(bytes.size(), 4096);
    if (n < 2)
        return false;
    qsizetype odd = 0, zeros = 0;
    for (qsizetype i = 1; i < n; i += 2) {
        ++odd;
        if (bytes.at(i) == 0)
            ++zeros;
    }
    return zeros * 2 >= odd;
}

QString DecodeTextFile(const QByteArray& bytes, TTextFileKind kind)
{
    const auto utf16 = [](const QByteArray& b, bool bigEndian) {
        QString s;
        const qsizetype n = b.size() / 2;   // an odd last byte is dropped
        s.reserve(n);
        for (qsizetype i = 0; i < n; ++i) {
            const uchar lo = uchar(b.at(2 * i)), hi = uchar(b.at(2 * i + 1));
            s += QChar(bigEndian ? char16_t((lo << 8) | hi) : char16_t((hi << 8) | lo));
        }
        return s;
    };
    if (kind == TTextFileKind::Ansi)
        return DecodeText(bytes);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE"))
        return utf16(bytes.mid(2), false);
    if (bytes.startsWith("\xFE\xFF"))
        return utf16(bytes.mid(2), true);
    if (kind == TTextFileKind::Unicode || LooksLikeUnicodeText(bytes))
        return utf16(bytes, false);
    return DecodeText(bytes);
}

bool ReadTextFileInto(TLongTextEdit* editor, const QString& fileName, TTextFileKind kind, bool insert)
{
    QByteArray bytes;
    const bool read = ReadCappedFile(fileName, kMaxTextFileSize, bytes);
    const QTextCharFormat charFormat = editor->textCursor().charFormat();
    const QTextBlockFormat blockFormat = editor->textCursor().blockFormat();
    if (!insert)
        EmptyDocument(editor);
    if (!read)
        return false;
    const QString text = WithoutControls(DecodeTextFile(bytes, kind));
    bytes.clear();
    TLazyLayout lazy(editor->document(), text.size());
    TNewDocumentFill fresh(editor->document(), !insert);
    QTextCursor c = editor->textCursor();
    c.beginEditBlock();
    if (!insert)
        c.setBlockCharFormat(charFormat);
    // One insertion: CR LF, CR and LF become paragraphs of the caret's format;
    // a page break stays above the caret's paragraph alone.
    const int first = c.block().position();
    c.setBlockFormat(WithoutPageBreak(blockFormat));
    c.insertText(text, charFormat);
    if (insert && blockFormat != WithoutPageBreak(blockFormat)) {
        QTextCursor at(editor->document());
        at.setPosition(first);
        at.setBlockFormat(blockFormat);
    }
    c.endEditBlock();
    editor->setTextCursor(c);
    return true;
}

bool InsertHtmlFile(TLongTextEdit* editor, const QString& fileName)
{
    QByteArray bytes;
    if (!ReadCappedFile(fileName, kMaxHtmlFileSize, bytes))
        return false;
    if (!RVASettings().RVHTMLImporter || !editor->CanChange())
        return false;
    const QString html = LimitPictureTags(DecodeText(bytes), kMaxHtmlReadPictures);
    // Local pictures from the file's folder tree, web pictures once each.
    TImageImportFolderScope folder(QFileInfo(fileName).absolutePath());
    TImageImportBracket bracket(RVAEvents().CurrentAction, editor);
    try {
        return InsertHtmlChecked(editor, html) != THtmlInsert::Refused;
    } catch (const std::exception&) {
        // false: the caller says that the file could not be read
        return false;
    }
}

QString ListMark(const QTextBlock& block)
{
    QTextList* list = block.textList();
    if (!list)
        return {};
    switch (list->format().style()) {
    case QTextListFormat::ListCircle: return QStringLiteral("\u25E6");
    case QTextListFormat::ListSquare: return QStringLiteral("\u25AA");
    case QTextListFormat::ListDisc: return QStringLiteral("\u2022");
    default: break;
    }
    const QString number = list->itemText(block);
    return number.isEmpty() ? QStringLiteral("\u2022") : number;
}

QString DocumentFileText(const QTextDocument* doc, bool ansi)
{
    QStringList lines;
    AppendFrameText(doc->rootFrame(), lines, false, nullptr, ansi);
    return lines.join(QLatin1String("\r\n"));
}

QByteArray DocumentTextBytes(const QTextDocument* doc, bool unicode)
{
    const QString text = DocumentFileText(doc, !unicode);
    if (!unicode)
        return ToWin1252(text);
    QByteArray out("\xFF\xFE", 2);
    out.reserve(2 + text.size() * 2);
    for (QChar c : text) {
        out += char(c.unicode() & 0xFF);
        out += char(c.unicode() >> 8);
    }
    return out;
}

namespace {

// A cell's drawn sides each in one declaration, "border-top:3px double #ff0000": word
// processors read a side's width, style and colour only so.
void JoinCellSides(QStringList& declarations)
{
    const auto valueOf = [&](const QString& name) -> qsizetype {
        for (qsizetype i = 0; i < declarations.size(); ++i) {
            const QString& d = declarations.at(i);
            const qsizetype colon = d.indexOf(QLatin1Char(':'));
            if (colon > 0 && d.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    };
    const auto value = [&](qsizetype i) {
        const QString& d = declarations.at(i);
        return d.mid(d.indexOf(QLatin1Char(':')) + 1).trimmed();
    };
    for (const char* side : {"top", "right", "bottom", "left"}) {
        const QString name = QStringLiteral("border-") + QLatin1String(side);
        const qsizetype width = valueOf(name);
        const qsizetype style = valueOf(name + QLatin1String("-style"));
        if (width < 0 || style < 0 || value(style).compare(QLatin1String("none"), Qt::CaseInsensitive) == 0 ||
            value(width).contains(QLatin1Char(' ')))
            continue;
        const qsizetype colour = valueOf(name + QLatin1String("-color"));
        QString joined = name + QLatin1Char(':') + value(width) + QLatin1Char(' ') + value(style);
        if (colour >= 0)
            joined += QLatin1Char(' ') + value(colour);
        declarations[width] = joined;
        // the later index first: the earlier one stays where it is
        for (qsizetype gone : {std::max(style, colour), std::min(style, colour)})
            if (gone >= 0)
                declarations.removeAt(gone);
    }
}

// A style attribute's declarations with the standard ones first and the
// editor's own ("-qt-...") behind them: word processors drop what follows one
// they do not know. A list's margin of 0 is left out, and with a list of marks as
// text its other margin and its items' indents of 0 (a word processor indents such an
// item only without them): readers then indent a list in a list by their own step (the
// editor reads none as 0).
QString StandardDeclarationsFirst(const QString& tag, const QString& style)
{
    const bool marked = tag.compare(QLatin1String("dl"), Qt::CaseInsensitive) == 0 ||
                        tag.compare(QLatin1String("dd"), Qt::CaseInsensitive) == 0;
    const bool list = tag.compare(QLatin1String("ol"), Qt::CaseInsensitive) == 0 ||
                      tag.compare(QLatin1String("ul"), Qt::CaseInsensitive) == 0 || marked;
    QStringList standard, own;
    const auto take = [&](const QString& declaration) {
        const QString d = declaration.trimmed();
        const qsizetype colon = d.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            return;
        const QString name = d.left(colon).trimmed().toLower();
        const bool zero = d.mid(colon + 1).trimmed().remove(QLatin1String("px")) == QLatin1String("0");
        if (list && zero && name == QLatin1String("margin-left"))
            return;
        if (marked && zero &&
            (name == QLatin1String("margin-right") || name == QLatin1String("text-indent") ||
             name == QLatin1String("-qt-block-indent")))
            return;
        (name.startsWith(QLatin1String("-qt-")) ? own : standard) << d;
    };
    QString part;
    QChar quote;
    for (const QChar c : style) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            take(part);
            part.clear();
            continue;
        }
        part += c;
    }
    take(part);
    if (tag.compare(QLatin1String("td"), Qt::CaseInsensitive) == 0 ||
        tag.compare(QLatin1String("th"), Qt::CaseInsensitive) == 0)
        JoinCellSides(standard);
    standard += own;
    return standard.isEmpty() ? QString() : standard.join(QLatin1String("; ")) + QLatin1Char(';');
}

// Browsers and word processors draw a double line only 3 pixels wide or more (each
// line and the gap a pixel): narrower double sides of the frame's tables go out so.
void WidenDoubleLines(QTextFrame* frame)
{
    static constexpr qreal kDoubleMin = 3;
    static constexpr std::pair<QTextFormat::Property, QTextFormat::Property> kSides[] = {
        {QTextFormat::TableCellTopBorderStyle, QTextFormat::TableCellTopBorder},
        {QTextFormat::TableCellLeftBorderStyle, QTextFormat::TableCellLeftBorder},
        {QTextFormat::TableCellBottomBorderStyle, QTextFormat::TableCellBottomBorder},
        {QTextFormat::TableCellRightBorderStyle, QTextFormat::TableCellRightBorder}};
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child)) {
            QTextTableFormat tf = table->format();
            if (tf.borderStyle() == QTextFrameFormat::BorderStyle_Double && tf.border() > 0 && tf.border() < kDoubleMin) {
                tf.setBorder(kDoubleMin);
                table->setFormat(tf);
            }
            for (int r = 0; r < table->rows(); ++r)
                for (int c = 0; c < table->columns(); ++c) {
                    QTextTableCell cell = table->cellAt(r, c);
                    if (cell.row() != r || cell.column() != c)
                        continue;
                    QTextTableCellFormat f = cell.format().toTableCellFormat();
                    bool widened = false;
                    for (const auto& [style, width] : kSides)
                        if (f.hasProperty(style) && f.intProperty(style) == QTextFrameFormat::BorderStyle_Double &&
                            f.doubleProperty(width) > 0 && f.doubleProperty(width) < kDoubleMin) {
                            f.setProperty(width, kDoubleMin);
                            widened = true;
                        }
                    if (widened)
                        cell.setFormat(f);
                }
        }
        WidenDoubleLines(child);
    }
}

// Qt writes each list as "<ol>" or "<ul>" and each of its paragraphs as one "<li>", in the
// document's order. A list whose marks read otherwise than "1." (as "a)") goes out as
// "HTML - Einfach" writes it: a "<dl>" of items with their marks as text, named
// for the editor to read back as the list it was. Each list names its level in the editor.
// HTML that does not hold one "<li>" per list paragraph stays as Qt wrote it.
QString ListsWithOwnMarksAndLevels(const QTextDocument* doc, const QString& html)
{
    QList<QTextBlock> items;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        if (b.textList())
            items << b;
    if (items.isEmpty())
        return html;
    static const QRegularExpression tag(QStringLiteral("<(/?)(ol|ul|li)\\b([^<>]*)>"));
    static const QRegularExpression style(QStringLiteral("\\sstyle=\"([^\"]*)\""));
    qsizetype written = 0;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        written += m.captured(1).isEmpty() && m.captured(2) == QLatin1String("li") ? 1 : 0;
    }
    if (written != items.size())
        return html;
    std::vector<bool> lists, open;   // the open lists and items: true where written with marks
    qsizetype next = 0;
    QString out;
    out.reserve(html.size() + 64 * items.size());
    qsizetype from = 0;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(html).mid(from, m.capturedStart() - from);
        from = m.capturedEnd();
        const bool closing = !m.captured(1).isEmpty();
        if (m.captured(2) != QLatin1String("li")) {
            if (closing) {
                const bool marked = !lists.empty() && lists.back();
                if (!lists.empty())
                    lists.pop_back();
                out += marked ? QStringLiteral("</dl>") : m.captured();
                continue;
            }
            // Qt opens a list right before its first item.
            const QTextList* list = next < items.size() ? items.at(next).textList() : nullptr;
            const bool marked = list && THtmlWriter::OwnMarks(list);
            lists.push_back(marked);
            const QString level = list ? THtmlWriter::LevelAttr(list) : QString();
            if (!marked) {
                out += QLatin1Char('<') + m.captured(2) + level + m.captured(3) + QLatin1Char('>');
                continue;
            }
            // its style as Qt wrote it: the list's indent for the editor
            out += QStringLiteral("<dl") + THtmlWriter::OwnMarksAttrs(list, 1) + level +
                   style.match(m.captured(3)).captured() + QLatin1Char('>');
        } else if (closing) {
            const bool marked = !open.empty() && open.back();
            if (!open.empty())
                open.pop_back();
            out += marked ? QStringLiteral("</dd>") : m.captured();
        } else {
            const QTextBlock item = items.at(next++);
            const bool marked = THtmlWriter::OwnMarks(item.textList());
            open.push_back(marked);
            out += marked ? QStringLiteral("<dd") + m.captured(3) + QStringLiteral("><span data-list-mark>") +
                                THtmlWriter::MarkTextCss(item, item.textList()) + QStringLiteral("</span>&nbsp;")
                          : m.captured();
        }
    }
    out += QStringView(html).mid(from);
    return out;
}

// Cells and pictures placed as the editor shows them for browsers and word processors:
// a cell without an alignment of its own at the top (they centre it), a picture in one
// style attribute (Qt writes its line's place and its side in two, of which readers take
// the first) and on its side also as "align", which every reader takes.
QString CellsAndPicturesPlaced(const QString& html)
{
    static const QRegularExpression tag(QStringLiteral("<(td|img)\\b([^<>]*?)(\\s*/?)>"));
    static const QRegularExpression style(QStringLiteral("\\sstyle=\"([^\"]*)\""));
    static const QRegularExpression side(QStringLiteral("float:\\s*(left|right)"));
    QString out;
    out.reserve(html.size() + html.size() / 8);
    qsizetype from = 0;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(html).mid(from, m.capturedStart() - from);
        from = m.capturedEnd();
        QString attrs = m.captured(2);
        if (m.captured(1) == QLatin1String("td")) {
            if (!attrs.contains(QLatin1String("vertical-align")))
                attrs += QString::fromLatin1(kDefaultCellAlign);
        } else {
            QStringList declarations;
            for (auto s = style.globalMatch(attrs); s.hasNext();)
                declarations << s.next().captured(1).trimmed();
            if (declarations.size() > 1) {
                attrs.remove(style);
                attrs += QStringLiteral(" style=\"") + declarations.join(QLatin1Char(' ')) + QLatin1Char('"');
            }
            if (const QRegularExpressionMatch f = side.match(declarations.join(QLatin1Char(' '))); f.hasMatch())
                attrs += QStringLiteral(" align=\"") + f.captured(1) + QLatin1Char('"');
        }
        out += QLatin1Char('<') + m.captured(1) + attrs + m.captured(3) + QLatin1Char('>');
    }
    out += QStringView(html).mid(from);
    return out;
}

} // namespace

QString DocumentCssHtml(QTextDocument* copy, bool asFragment)
{
    // Page margins make Qt wrap the page in a table, which word processors read as one cell.
    const QTextFrameFormat page = copy->rootFrame()->frameFormat();
    QTextFrameFormat plain;
    plain.setMargin(copy->documentMargin());
    if (page.hasProperty(QTextFormat::BackgroundBrush))
        plain.setBackground(page.background());
    copy->rootFrame()->setFrameFormat(plain);
    WidenDoubleLines(copy->rootFrame());
    // An item's paragraph mark keeps only its font (that of the list mark): a highlight of it
    // would colour the whole item in other readers.
    for (QTextBlock b = copy->begin(); b.isValid(); b = b.next())
        if (b.textList() && b.length() > 1) {
            const QTextCharFormat own = b.charFormat();
            QTextCharFormat mark;
            for (const int property : {int(QTextFormat::FontFamilies), int(QTextFormat::FontStyleName),
                                       int(QTextFormat::FontPointSize), int(QTextFormat::FontWeight),
                                       int(QTextFormat::FontItalic)})
                if (own.hasProperty(property))
                    mark.setProperty(property, own.property(property));
            QTextCursor(b).setBlockCharFormat(mark);
        }
    // Qt writes an item's own style after that of its paragraph mark: one attribute.
    static const QRegularExpression twice(QStringLiteral("<li style=\"([^\"]*)\" style=\"([^\"]*)\""));
    QString html = asFragment ? QTextDocumentFragment(copy).toHtml() : copy->toHtml();
    html.replace(twice, QStringLiteral("<li style=\"\\1 \\2\""));
    html = CellsAndPicturesPlaced(ListsWithOwnMarksAndLevels(copy, html));
    // Text and attribute values are escaped: every 'style="' is an attribute.
    static const QRegularExpression styled(QStringLiteral("<([A-Za-z0-9]+)([^<>]*?) style=\"([^\"]*)\""));
    QString out;
    out.reserve(html.size());
    qsizetype from = 0;
    for (auto it = styled.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(html).mid(from, m.capturedStart(3) - from);
        out += StandardDeclarationsFirst(m.captured(1), m.captured(3));
        from = m.capturedEnd(3);
    }
    out += QStringView(html).mid(from);
    return out;
}

namespace {

// The text's default font as the body's style: text without a font of its own
// shows in it in browsers and word processors as in the editor.
QString BodyFontAttr(const QFont& font)
{
    QString family = font.family();
    static const QRegularExpression unsafe(QStringLiteral("['\"\\\\;<>&]"));
    family.remove(unsafe);
    QStringList css;
    if (!family.trimmed().isEmpty())
        css << QStringLiteral("font-family:'%1'").arg(family.trimmed());
    if (font.pointSizeF() > 0)
        css << QStringLiteral("font-size:%1pt").arg(QString::number(font.pointSizeF()));
    return css.isEmpty() ? QString() : QStringLiteral(" style=\"") + css.join(QLatin1String("; ")) + QLatin1Char('"');
}

} // namespace

QByteArray DocumentFileHtml(const QTextDocument* doc, const QString& title,
                             const std::function<QString(const QString&)>& pictureAddress)
{
    THtmlWriter w{doc, pictureAddress, {}};
    w.Out = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>") + HtmlText(title) +
            QStringLiteral("</title>\n</head>\n<body") + BodyFontAttr(doc->defaultFont()) + QStringLiteral(">\n");
    w.Frame(doc->rootFrame());
    w.TrimEnd();
    w.Out += QStringLiteral("</body>\n</html>\n");
    return w.Out.toUtf8();
}

bool ExportHtmlFile(const QTextDocument* doc, const QString& fileName, bool css, const QString& title,
                    const QString& pictureFolder, const QString& relativePrefix, const QString& filePrefix,
                    THtmlExportResult* result)
{
    // Pictures first: one file per picture name.
    QHash<QString, QString> addresses;
    int n = 0;
    for (const QString& name : PictureNames(doc)) {
        const QByteArray bytes = PictureBytes(doc, name);
        if (bytes.isEmpty())
            continue;
        ++n;
        const QString file = filePrefix + QString::number(n) + QLatin1Char('.') + PictureExtension(bytes);
        const QString path = QDir(pictureFolder).filePath(file);
        if (!WriteWholeFile(path, bytes))
            return false;
        if (result)
            result->PictureFiles << path;
        addresses.insert(name, relativePrefix + QString::number(n) + QLatin1Char('.') + PictureExtension(bytes));
    }
    QByteArray html;
    if (css) {
        std::unique_ptr<QTextDocument> copy(doc->clone());
        copy->setMetaInformation(QTextDocument::DocumentTitle, title);
        // Pictures renamed to the written files.
        QList<QPair<int, QTextImageFormat>> renamed;
        for (QTextBlock b = copy->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                if (!f.isValid() || !f.charFormat().isImageFormat())
                    continue;
                QTextImageFormat img = f.charFormat().toImageFormat();
                img.setName(addresses.value(img.name()));
                for (int i = 0; i < f.length(); ++i)
                    renamed.append({f.position() + i, img});
            }
        QTextCursor c(copy.get());
        for (const auto& [pos, img] : renamed) {
            c.setPosition(pos);
            c.setPosition(pos + 1, QTextCursor::KeepAnchor);
            c.setCharFormat(img);
        }
        html = DocumentCssHtml(copy.get()).toUtf8();
    } else {
        html = DocumentFileHtml(doc, title, [&](const QString& name) { return addresses.value(name); });
    }
    return WriteWholeFile(fileName, html);
}
