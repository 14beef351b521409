// HTML captions drawn and measured with Qt rich text, and search-word highlighting.
#include "uikit/menuhtml.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QCoreApplication>
#include <QPointer>
#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QtMath>
#include <algorithm>

#include "foundation/strutils.h"
#include "platform/colors.h"
#include "platform/db/dataset.h"
#include "foundation/glyphs.h"

namespace {

// Measures and draws captions with HTML tags through Qt rich text, and marks search words in
// database fields. A caption is limited by EngineSafe, gets its accelerator markers turned into
// underlines when it is drawn, has its own tags translated, and is then laid out in one of two
// shared documents. Menus reach this through the hook, which is null until InstallMenuHtml or
// SetMenuHtmlHook sets it; until then they use plain text. The search half splits a query into
// words, finds them in text fields regardless of case and draws the text with the hits in bold
// tags.
TAbstractMenuHtml* gHook = nullptr;

// Widest layout the engine is asked for.
constexpr int kDefaultWidthLimit = 2000;
// Larger texts, or texts with more tags, go to the engine as escaped plain text
// (its parser slows down badly on very long or deeply nested input).
constexpr qsizetype kMaxEngineText = 4096;
constexpr qsizetype kMaxEngineTags = 256;

QString EngineSafe(const QString& text)
{
    // Beyond either limit the tags are removed, the rest is cut, and only then escaped. Cutting
    // after the escaping could split an entity such as &amp; in two.
    if (text.size() <= kMaxEngineText && text.count(u'<') <= kMaxEngineTags)
        return text;
    return HtmlEscape(StripHtmlTags(text).left(kMaxEngineText));
}

const QRegularExpression& EntityPattern()
{
    // \G ties the match to the offset given, so HtmlDrawText learns whether an entity begins at
    // this very "&" and not somewhere later. "&lt;" matches; "&Open" does not, for want of a
    // semicolon.
    static const QRegularExpression re(QStringLiteral("\\G&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[A-Za-z][A-Za-z0-9]{0,31});"));
    return re;
}

// The text with every match of the pattern replaced by what `replace` makes of it.
QString ReplaceEach(const QString& text, const QRegularExpression& pattern,
                    const std::function<QString(const QRegularExpressionMatch&)>& replace)
{
    QString out;
    qsizetype last = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        // The search runs over the original text, so tags inside a replacement are not replaced
        // again.
        out += text.mid(last, m.capturedStart() - last) + replace(m);
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}

// Our own tags of list captions: a picture of the image list (dropped without
// one or outside it; only its vertical alignment is kept) and an indent.
QString TranslateOwnTags(const QString& text, const QFont& font, const TImageList* images)
{
    if (!text.contains(u'<'))
        return text;
    static const QRegularExpression img(QStringLiteral("<IMG\\s+src\\s*=\\s*\"idx:(\\d{1,6})\"([^>]*)>"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression align(QStringLiteral("align\\s*=\\s*\"(top|middle|bottom)\""),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression ind(QStringLiteral("<IND\\s+x\\s*=\\s*\"(\\d{1,4})\"\\s*>"),
                                        QRegularExpression::CaseInsensitiveOption);
    QString s = text;
    // The quick search for the tag's start saves most captions the slower pattern match.
    if (s.contains(QLatin1String("<IMG"), Qt::CaseInsensitive))
        s = ReplaceEach(s, img, [images](const QRegularExpressionMatch& m) {
            // The pattern allows six digits at most, so the number always fits an int.
            const int index = m.captured(1).toInt();
            if (!images || index >= images->Count())
                return QString();
            const auto a = align.match(m.captured(2));
            // The tag is built anew from index and alignment, which drops its other attributes.
            // TCaptionDocument::loadResource resolves the idx address later.
            return QStringLiteral("<img src=\"idx:%1\"%2>")
                .arg(index)
                .arg(a.hasMatch() ? QStringLiteral(" align=\"%1\"").arg(a.captured(1).toLower()) : QString());
        });
    if (!s.contains(QLatin1String("<IND"), Qt::CaseInsensitive))
        return s;
    // Non-breaking blanks as the engine lays them out (fractional widths).
    const qreal space = qMax<qreal>(1, QFontMetricsF(font).horizontalAdvance(QChar(0xA0)));
    return ReplaceEach(s, ind, [space](const QRegularExpressionMatch& m) {
        // An indent of 20 with blanks 4 pixels wide becomes five of them.
        return QStringLiteral("&nbsp;").repeated(qRound(m.captured(1).toInt() / space));
    });
}

// The engine's document: pictures come from the caption's image list only,
// never from files or the network.
class TCaptionDocument : public QTextDocument {
public:
    // Not owned. Layout sets it for each caption before the text goes in, because the engine asks
    // loadResource for pictures from then on.
    const TImageList* Images = nullptr;

    TCaptionDocument()
    {
        // Without the margin, the size of the document is the size of the text, which
        // MeasureHtmlText relies on.
        setDocumentMargin(0);
        setUndoRedoEnabled(false);
    }
    // Lays the text out at the width. The link colour's style sheet is parsed
    // with every text, so it is set only for texts that have links.
    void SetCaption(const QString& html, int width, bool wrap)
    {
        const bool links = html.contains(QLatin1String("<a"), Qt::CaseInsensitive);
        // Equal values mean that the style sheet does not suit the text: links but no sheet, or a
        // sheet but no links. Only then is it changed.
        if (links == defaultStyleSheet().isEmpty())
            setDefaultStyleSheet(links ? QStringLiteral("a { color: %1; }").arg(ToQColor(tcolor::clBlue).name())
                                       : QString());
        // Set only on a change, since a new width makes the document lay out the text it still
        // holds from the caption before.
        if (textWidth() != width)
            setTextWidth(width);
        const QTextOption::WrapMode mode = wrap ? QTextOption::WordWrap : QTextOption::NoWrap;
        if (defaultTextOption().wrapMode() != mode) {
            QTextOption option = defaultTextOption();
            option.setWrapMode(mode);
            setDefaultTextOption(option);
        }
        // Comes last, because the default style sheet only affects HTML that is parsed after it
        // was set.
        setHtml(html);
    }

protected:
    QVariant loadResource(int type, const QUrl& name) override
    {
        // Other addresses end here with an empty result. The base class is left out on purpose of
        // this rule, as it would read local files.
        if (type != QTextDocument::ImageResource || !Images || name.scheme() != QLatin1String("idx"))
            return QVariant();
        bool ok = false;
        // From "idx:3" the path is "3". A path that is not a number, or an index that yields a
        // null image, gives no picture.
        const int index = name.path().toInt(&ok);
        const QImage picture = ok ? Images->Image(index) : QImage();
        return picture.isNull() ? QVariant() : QVariant(picture);
    }
};

enum class TLayoutUse { Measure, Draw };

// A rectangle (a grid row) with room for one line of the font only, below its 2-pixel top.
bool OneLineRect(const QFontMetrics& metrics, const QRect& rect) { return rect.height() - 2 < 2 * metrics.height(); }

// One document measures and one draws every caption (main thread only), so
// each keeps its width; they go with the application.
QTextDocument& Layout(TLayoutUse use, const QPainter& canvas, const QString& text, int width,
                      const TImageList* images, bool wrap = true)
{
    static QPointer<TCaptionDocument> docs[2];
    // Measuring uses slot 0 and drawing slot 1. Captions are mostly measured and drawn at
    // different widths, and one document for both would be laid out again at each change.
    QPointer<TCaptionDocument>& doc = docs[use == TLayoutUse::Draw];
    if (!doc) {
        doc = new TCaptionDocument;
        doc->setParent(QCoreApplication::instance());
    }
    if (doc->defaultFont() != canvas.font())
        doc->setDefaultFont(canvas.font());
    // Must come before SetCaption, which may already load pictures. The returned document is
    // overwritten by the next call for the same use, so the caller has to finish with it first.
    doc->Images = images;
    doc->SetCaption(TranslateOwnTags(text, canvas.font(), images), width, wrap);
    return *doc;
}

// Lays the caption out at the width of the rectangle and paints it with the pen's colour, cut off
// at the rectangle's edges.
bool Draw(QPainter& canvas, bool enabled, const QString& text, const QRect& rect, const TImageList* images,
          bool wrap = true)
{
    // The width is at least 1, since a negative text width means "no width set" to QTextDocument.
    QTextDocument& doc =
        Layout(TLayoutUse::Draw, canvas, HtmlDrawText(text, enabled), qMax(1, rect.width()), images, wrap);
    QAbstractTextDocumentLayout::PaintContext ctx;
    // Text without a colour of its own follows the caller's pen, which is how a selected menu item
    // gets its highlight colour.
    ctx.palette.setColor(QPalette::Text, canvas.pen().color());
    ctx.palette.setColor(QPalette::Link, ToQColor(tcolor::clBlue));
    ctx.clip = QRectF(0, 0, rect.width(), rect.height());
    canvas.save();
    // Moving the origin first lets the clip be given in the document's coordinates, starting at
    // (0, 0). Intersecting keeps a clip that the caller has already set.
    canvas.translate(rect.topLeft());
    canvas.setClipRect(ctx.clip, Qt::IntersectClip);
    doc.documentLayout()->draw(&canvas, ctx);
    canvas.restore();
    // Tells DrawMenuItem that the caption is done, so it does not draw the plain text over it.
    return true;
}

} // namespace

TAbstractMenuHtml* MenuHtmlHook() { return gHook; }
// The hook is borrowed: it has to live as long as it is set. Null sends the menus back to plain
// text.
void SetMenuHtmlHook(TAbstractMenuHtml* hook) { gHook = hook; }

void InstallMenuHtml()
{
    // A static object lasts until the program ends, so the stored pointer stays valid, and calling
    // this again sets the same engine.
    static TMenuHtml engine;
    SetMenuHtmlHook(&engine);
}

bool TMenuHtml::Draw(const QAction* item, QPainter& canvas, QRect& rect, const QString& text, bool selected)
{
    // Without an item the caption counts as enabled.
    return DrawHtmlText(canvas, item ? item->isEnabled() : true, text, rect, selected);
}

bool TMenuHtml::Measure(const QAction* item, QPainter& canvas, int widthLimit, const QString& text, QRect& rect)
{
    (void)widthLimit;
    // The limit of 0 selects the default width, so a menu caption is not wrapped at the narrower
    // limit the menu passes.
    return MeasureHtmlText(canvas, item ? item->isEnabled() : true, text, 0, rect);
}

QString HtmlMeasureText(const QString& text, bool enabled)
{
    if (enabled)
        return EngineSafe(text);
    // The gray tag goes around the limited text, so it neither counts towards the limits nor gets
    // escaped with it.
    return QStringLiteral("<FONT color=\"#808080\">") + EngineSafe(text) + QStringLiteral("</Font>");
}

QString HtmlDrawText(const QString& text, bool enabled)
{
    const QString s = HtmlMeasureText(text, enabled);
    const qsizetype p = s.indexOf(u'&');
    if (p < 0 || s.size() <= p + 2 || s.at(p + 1) == u' ')
        return s;
    QString out;
    out.reserve(s.size());
    // Handles each "&" in a fixed order: a doubled one becomes a literal ampersand, an entity is
    // copied unchanged, and any other is an accelerator marker. "&File && more" becomes
    // "<u>F</u>ile &amp; more".
    for (qsizetype i = 0; i < s.size();) {
        if (s.at(i) != u'&') {
            out += s.at(i++);
            continue;
        }
        if (i + 1 < s.size() && s.at(i + 1) == u'&') {
            out += QStringLiteral("&amp;");
            i += 2;
            continue;
        }
        const auto m = EntityPattern().match(s, i, QRegularExpression::NormalMatch,
                                             QRegularExpression::AnchorAtOffsetMatchOption);
        if (m.hasMatch()) {
            out += m.captured(0);
            i = m.capturedEnd();
            continue;
        }
        // An accelerator marker: its letter is underlined.
        ++i;
        // A marker before a tag, before a blank or at the end is dropped without underlining
        // anything.
        if (i < s.size() && s.at(i) != u'<' && !s.at(i).isSpace()) {
            out += QStringLiteral("<u>") + s.at(i) + QStringLiteral("</u>");
            ++i;
        }
    }
    return out;
}

bool DrawHtmlText(QPainter& canvas, bool enabled, const QString& text, const QRect& rect, bool selected,
                  const TImageList* images)
{
    (void)selected;
    // The selection does not alter the drawing itself; the caller shows it through the pen and the
    // fill behind the text.
    return Draw(canvas, enabled, text, rect, images);
}

bool DrawHtmlCaption(QPainter& canvas, bool enabled, const QString& text, const QRect& rect, bool selected,
                  const TImageList* images)
{
    (void)selected;
    return Draw(canvas, enabled, text, rect, images);
}

bool DrawHtmlItem(QPainter& canvas, bool enabled, const QString& text, const QRect& rect, bool selected,
                  const TImageList* images)
{
    (void)selected;
    return Draw(canvas, enabled, text, rect, images);
}

bool MeasureHtmlText(QPainter& canvas, bool enabled, const QString& text, int widthLimit, QRect& rect,
                     const TImageList* images)
{
    // A limit of 0 or less stands for the default of 2000, which leaves ordinary captions on one
    // line.
    QTextDocument& doc = Layout(TLayoutUse::Measure, canvas, HtmlMeasureText(text, enabled),
                                widthLimit <= 0 ? kDefaultWidthLimit : widthLimit, images);
    // Keeps the top left corner and sets only the size, rounded up so that no part of a pixel is
    // cut. An ideal width of 57.2 from left 0 gives right = 57, and rect.width() is then 58.
    rect.setRight(rect.left() + qCeil(doc.idealWidth()) - 1);
    rect.setBottom(rect.top() + qCeil(doc.size().height()) - 1);
    return true;
}

bool MeasureHtmlCaption(QPainter& canvas, bool enabled, const QString& text, int widthLimit, QRect& rect,
                        const TImageList* images)
{
    return MeasureHtmlText(canvas, enabled, text, widthLimit, rect, images);
}

bool MeasureHtmlItem(QPainter& canvas, bool enabled, const QString& text, int widthLimit, QRect& rect,
                        const TImageList* images)
{
    return MeasureHtmlText(canvas, enabled, text, widthLimit, rect, images);
}

QString StripHtmlTags(const QString& text)
{
    // Reads the text one character at a time, and only characters met in the Text state are kept.
    // Quotes count inside tags only, so a ">" in an attribute does not end the tag: a<b
    // title="x>y">c gives "ac". A tag that is never closed drops the rest of the text.
    enum { Text, Tag, Quoted, Escape, Comment } state = Text;
    QChar quote;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        switch (state) {
        case Text:
            if (c == u'<')
                state = Tag;
            else
                out += c;
            ++i;
            break;
        case Tag:
            if (c == u'>') {
                state = Text;
                ++i;
            } else if (i >= 1 && QStringView(text).mid(i - 1, 4) == QLatin1String("<!--")) {
                state = Comment;
                i += 3;
            } else {
                if (c == u'"' || c == u'\'') {
                    quote = c;
                    state = Quoted;
                }
                ++i;
            }
            break;
        case Quoted:
            if (c == quote)
                state = Tag;
            else if (c == u'\\')
                state = Escape;
            ++i;
            break;
        case Escape:
            i += 2;
            state = Quoted;
            break;
        case Comment:
            if (QStringView(text).mid(i, 3) == QLatin1String("-->")) {
                state = Text;
                i += 3;
            } else {
                ++i;
            }
            break;
        }
    }
    return out;
}

void ExtractSearchWords(QStringList& list, const QString& text, int minLength,
                        const std::function<QString(const QString&)>& converter)
{
    list = SplitCommaText(converter ? converter(text) : text);
    // Tests whole entries before the operators split them. The result can therefore hold shorter
    // pieces and empty strings, and the functions that search for the words skip the empty ones.
    if (minLength > 0)
        list.removeIf([minLength](const QString& s) { return s.size() < minLength; });
    static const QString operators[] = {QStringLiteral("*"), QStringLiteral("?"), QStringLiteral("AND "),
                                        QStringLiteral("NOT "), QStringLiteral("OR "), QStringLiteral("("),
                                        QStringLiteral(")")};
    // Each operator turns into a line break, and joining and splitting the list afterwards makes
    // every piece an entry of its own: "wind*mill" ends up as "wind" and "mill".
    for (QString& entry : list)
        for (const QString& op : operators)
            ReplaceAllInText(entry, op, QStringLiteral("\n"));
    list = list.join(u'\n').split(u'\n');
}

namespace {

// Converts one character at a time, so the length never changes. HighlightedFieldHtml needs this,
// because it uses positions found in the upper-case text to cut the original; QString::toUpper can
// make a text longer.
QString UpperText(const QString& s)
{
    QString out(s);
    for (QChar& c : out)
        c = QChar(UpperChar(c.unicode()));
    return out;
}

bool IsTextField(const db::Field* field)
{
    // A null field counts as no text field, so callers may pass one.
    return field && (db::IsTextType(field->DataType()) || db::IsMemoType(field->DataType()));
}

} // namespace

bool FieldsContainSearchWord(const QStringList& words, const std::vector<db::Field*>& fields)
{
    for (const db::Field* field : fields) {
        if (!IsTextField(field))
            continue;
        const QString text = UpperText(field->AsString());
        // An empty word has to be skipped, because contains() finds it in any text.
        for (const QString& word : words)
            if (!word.isEmpty() && text.contains(UpperText(word)))
                return true;
    }
    return false;
}

// Gives the escaped text with the hits in bold tags, or an empty string if no word occurs, which
// DrawHighlightedField takes as nothing to draw.
QString HighlightedFieldHtml(const QStringList& words, const QString& text)
{
    const QString upper = UpperText(text);
    // One flag per character shows what an earlier hit has taken. Where words overlap, the one
    // that comes first in the list wins, and the ranges never overlap.
    std::vector<bool> marked(size_t(text.size()), false);
    std::vector<std::pair<qsizetype, qsizetype>> ranges;
    auto free = [&](qsizetype at, qsizetype len) {
        for (qsizetype k = at; k < at + len; ++k)
            if (marked[size_t(k)])
                return false;
        return true;
    };
    for (const QString& word : words) {
        if (word.isEmpty())
            continue;
        const QString w = UpperText(word);
        if (!upper.contains(w))
            continue;
        for (qsizetype at = upper.indexOf(w); at >= 0; at = upper.indexOf(w, at + 1)) {
            if (!free(at, w.size()))
                continue;
            for (qsizetype k = at; k < at + w.size(); ++k)
                marked[size_t(k)] = true;
            ranges.emplace_back(at, w.size());
            // Moves to the last character of the hit, so the search goes on right after it: "ana"
            // is found in "banana" once, at position 1.
            at += w.size() - 1;
        }
    }
    if (ranges.empty())
        return QString();
    // The hits were collected word by word, but the output is built from left to right.
    std::sort(ranges.begin(), ranges.end());
    QString out = QStringLiteral("</b>");
    qsizetype last = 0;
    for (const auto& [at, len] : ranges) {
        // The pieces are escaped one by one, because the positions refer to the raw text and
        // escaping it first would shift them. The word "an" in "Jan" gives "</b>J<b>an</b>".
        out += HtmlEscape(text.mid(last, at - last));
        out += QStringLiteral("<b>") + HtmlEscape(text.mid(at, len)) + QStringLiteral("</b>");
        last = at + len;
    }
    out += HtmlEscape(text.mid(last));
    return out;
}

void DrawHighlightedField(const QStringList& words, QPainter& canvas, const db::Field* field, bool colored,
                          int flags, bool& drawn, const QRect& rect)
{
    if (!IsTextField(field))
        return;
    QString text = field->AsString();
    QString html = HighlightedFieldHtml(words, text);
    if (html.isEmpty())
        return;
    // Set only when a word was found. In the other cases the caller's value stays as it was and
    // nothing is painted.
    drawn = true;
    QFont bold = canvas.font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    // With a font height of 15, a row of up to 31 pixels counts as one line: 31 - 2 = 29 is less
    // than 30.
    if (OneLineRect(fm, rect)) {
        // the text on the row's one line, cut with an ellipsis where it is longer (measured bold,
        // so the partly bold line fits); a found word the cut leaves out is no longer marked
        text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        text = fm.elidedText(text, Qt::ElideRight, std::max(0, rect.width()));
        // The markup is built again from the shortened text, since cutting the finished HTML could
        // split a tag or an entity.
        html = HighlightedFieldHtml(words, text);
        if (html.isEmpty())
            html = QStringLiteral("</b>") + HtmlEscape(text);
    }
    DrawBoldCaption(canvas, html, rect, flags, true, colored);
}

// Fills the rectangle and writes the text over it in bold, as HTML or as plain text. Font, pen and
// clip are back to the caller's values at the end.
void DrawBoldCaption(QPainter& canvas, const QString& text, const QRect& rect, int flags, bool asHtml, bool colored)
{
    canvas.save();
    QBrush brush = canvas.brush();
    // With colored set, the lowest bit of flags chooses green over red, and the text turns white
    // further down; otherwise the canvas's own brush and pen are used.
    if (colored)
        brush = QBrush(ToQColor((flags & 1) ? tcolor::clGreen : tcolor::clRed));
    // A brush without a pattern would fill nothing, so it becomes solid in the colour it already
    // has.
    if (brush.style() == Qt::NoBrush)
        brush.setStyle(Qt::SolidPattern);
    canvas.fillRect(rect, brush);
    QFont f = canvas.font();
    f.setBold(true);
    f.setItalic(false);
    f.setUnderline(false);
    f.setStrikeOut(false);
    canvas.setFont(f);
    if (colored)
        canvas.setPen(ToQColor(tcolor::clWhite));
    // The same 2 pixels at the top that OneLineRect subtracts, which is why that function is given
    // rect and not r.
    const QRect r = rect.adjusted(0, 2, 0, 0);
    if (asHtml) {
        // a row of one line never breaks the text into a second line it would cut
        Draw(canvas, true, text, r, nullptr, !OneLineRect(QFontMetrics(f), rect));
    } else {
        const QFontMetrics fm(f);
        const QRect need = fm.boundingRect(r, Qt::TextWordWrap, text);
        // Plain text is wrapped only if all its lines fit the height; otherwise it goes on a
        // single line, cut with an ellipsis.
        if (need.height() <= r.height())
            canvas.drawText(r, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
        else
            canvas.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                            fm.elidedText(text, Qt::ElideRight, r.width()));
    }
    canvas.restore();
}
