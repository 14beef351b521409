// The rich edit with links: URL marking, clicks, keys, paste and drop.
#include "uikit/richeditlinks.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QUrl>

#include "platform/colors.h"
#include "uikit/skins.h"

namespace {

// Extends QTextEdit with marked and clickable URLs, its own Tab handling and filtered pasting.
// FindUrls is the one matcher: the highlighter colours what it finds and UrlAt looks up clicks
// with it, so marking and clicking agree. Key and mouse handlers combine the base class's work
// with the form's callbacks, and the order of the two matters in each. Pasted and dropped content
// goes through insertFromMimeData. A skin adapter for the background colour is registered while
// the program's static objects are set up.
constexpr TColor kFrameColor = 0xA6CAF0;
// HTML larger than this is pasted as plain text.
constexpr qsizetype kMaxPastedHtml = 2 * 1024 * 1024;

const QRegularExpression& UrlPattern()
{
    // A match runs to the next white space, angle bracket or double quote, so it can take in
    // closing punctuation, which FindUrls trims.
    static const QRegularExpression re(
        QStringLiteral("(?:(?:https?|ftp|file)://|mailto:|news:|www\\.)[^\\s<>\"]+"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

class TUrlHighlighter : public QSyntaxHighlighter {
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    // The format is laid over the display only; the document's own character formats, and so its
    // saved HTML, stay without it.
    void highlightBlock(const QString& text) override
    {
        if (text.isEmpty())
            return;
        QTextCharFormat link;
        link.setForeground(ToQColor(tcolor::clBlue));
        link.setFontUnderline(true);
        for (const auto& [start, len] : FindUrls(text))
            setFormat(start, len, link);
    }
};

} // namespace

QList<QPair<int, int>> FindUrls(const QString& line)
{
    QList<QPair<int, int>> out;
    if (!line.contains(u':') && !line.contains(QLatin1String("www."), Qt::CaseInsensitive))
        return out;
    auto it = UrlPattern().globalMatch(line);
    while (it.hasNext()) {
        // In "(mailto:x)." the match starts at 1 with 10 characters; dropping the full stop and
        // the bracket leaves 8.
        const auto m = it.next();
        int len = int(m.capturedLength());
        // Punctuation that ends a sentence is not part of the link.
        while (len > 0 && QStringLiteral(".,;:!?)]}'").contains(line.at(m.capturedStart() + len - 1)))
            --len;
        if (len > 0)
            out.append({int(m.capturedStart()), len});
    }
    return out;
}

TRichEditWithLinks::TRichEditWithLinks(QWidget* parent) : QTextEdit(parent)
{
    // The document owns the highlighter, which is why the destructor has nothing to delete.
    highlighter_ = new TUrlHighlighter(document());
    // Lets Tab arrive in keyPressEvent, where wantTabs_ decides what it does.
    setTabChangesFocus(false);
}

TRichEditWithLinks::~TRichEditWithLinks() = default;

void TRichEditWithLinks::SetBorderWidth(int w)
{
    borderWidth_ = qMax(0, w);
    if (borderWidth_ > 0) {
        setFrameShape(QFrame::NoFrame);
        // The viewport is a child widget that would cover the frame line drawn in event(); the
        // margin keeps that pixel free. Any width above 0 gives the same thin line.
        setViewportMargins(1, 1, 1, 1);
    } else {
        setViewportMargins(0, 0, 0, 0);
    }
    update();
}

QStringList TRichEditWithLinks::Lines() const
{
    if (document()->isEmpty())
        return {};
    // a line break ends its line: "A\nB\n" is two lines, as the store writes each with its break
    QStringList lines = toPlainText().split(u'\n');
    // Only one empty piece is dropped: "A\n\n" splits into three and gives "A" and one empty line.
    if (lines.size() > 1 && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

void TRichEditWithLinks::SetLines(const QStringList& lines)
{
    // a last empty line keeps its break, so Lines() gives it back
    QString text = lines.join(u'\n');
    // A list of one empty string becomes a lone break and comes back as one empty line, while an
    // empty list leaves the document empty.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        text += u'\n';
    setPlainText(text);
}

void TRichEditWithLinks::Clear()
{
    clear();
    // Reset last, so the cleared edit counts as unmodified whatever clearing did to the flag.
    document()->setModified(false);
}

void TRichEditWithLinks::SetMargin(int m)
{
    document()->setDocumentMargin(qMax(0, m));
    viewport()->update();
}

void TRichEditWithLinks::SetSelStart(int pos)
{
    QTextCursor c = textCursor();
    // characterCount() includes the final paragraph end: "abc" counts 4, and 3 is the last valid
    // position. Setting the position also drops a selection.
    c.setPosition(qBound(0, pos, document()->characterCount() - 1));
    setTextCursor(c);
}

// Works within the one block that holds pos. For a block at 20 with a URL at 4 of length 8,
// positions 24 to 31 match, cpMin is 24 and cpMax 32, one past the end. When nothing matches, the
// output arguments stay untouched.
bool TRichEditWithLinks::UrlAt(int pos, int& cpMin, int& cpMax, QString& text) const
{
    const QTextBlock block = document()->findBlock(pos);
    if (!block.isValid())
        return false;
    const int offset = pos - block.position();
    for (const auto& [start, len] : FindUrls(block.text())) {
        if (offset >= start && offset < start + len) {
            cpMin = block.position() + start;
            cpMax = cpMin + len;
            text = block.text().mid(start, len);
            return true;
        }
    }
    return false;
}

void TRichEditWithLinks::keyPressEvent(QKeyEvent* e)
{
    if (OnKeyDown) {
        // Key events start out accepted, so the flag is cleared first; if it is set afterwards,
        // the handler took the key.
        e->ignore();
        OnKeyDown(this, e);
        if (e->isAccepted())
            return;
        // Restores the usual state for the edit's own handling.
        e->accept();
    }
    if ((e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) && !wantTabs_) {
        if (e->key() == Qt::Key_Tab && (e->modifiers() & Qt::ControlModifier)) {
            if (!isReadOnly())
                insertPlainText(QStringLiteral("\t"));
        } else {
            // Named explicitly because QTextEdit's override refuses to move the focus while an
            // editable text keeps Tab for itself. Backtab, or Tab with Shift, goes backwards.
            QWidget::focusNextPrevChild(e->key() == Qt::Key_Tab && !(e->modifiers() & Qt::ShiftModifier));
        }
        e->accept();
        return;
    }
    QTextEdit::keyPressEvent(e);
    const int k = e->key();
    // Called after the edit has handled the key, so the handler sees the new cursor position.
    if ((k == Qt::Key_PageUp || k == Qt::Key_PageDown || k == Qt::Key_End) && OnBlockKeyDown)
        OnBlockKeyDown(this, e);
}

void TRichEditWithLinks::mousePressEvent(QMouseEvent* e)
{
    // Remembers that the left button went down here, so a release that belongs to a press
    // elsewhere opens nothing.
    pressed_ = e->button() == Qt::LeftButton;
    QTextEdit::mousePressEvent(e);
}

void TRichEditWithLinks::mouseReleaseEvent(QMouseEvent* e)
{
    // The base class goes first to settle the selection; dragging over a link to select it is not
    // a click.
    QTextEdit::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton || !pressed_ || !OnHyperlinkClicked)
        return;
    pressed_ = false;
    int cpMin = 0, cpMax = 0;
    QString text;
    const int pos = cursorForPosition(e->position().toPoint()).position();
    if (UrlAt(pos, cpMin, cpMax, text) && !textCursor().hasSelection())
        OnHyperlinkClicked(this, cpMin, cpMax, text);
}

void TRichEditWithLinks::focusInEvent(QFocusEvent* e)
{
    QTextEdit::focusInEvent(e);
    if (OnEnter)
        OnEnter(this);
}

void TRichEditWithLinks::focusOutEvent(QFocusEvent* e)
{
    QTextEdit::focusOutEvent(e);
    if (OnExit)
        OnExit(this);
}

bool TRichEditWithLinks::event(QEvent* e)
{
    // The frame comes after the base class's painting, or that could cover it.
    const bool r = QTextEdit::event(e);
    if (e->type() == QEvent::Paint && borderWidth_ > 0) {
        QPainter p(this);
        p.setPen(ToQColor(kFrameColor));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    return r;
}

bool TRichEditWithLinks::canInsertFromMimeData(const QMimeData* source) const
{
    // In plain-text mode, content that offers only HTML is refused.
    return source && (source->hasText() || (acceptRichText() && source->hasHtml()));
}

void TRichEditWithLinks::insertFromMimeData(const QMimeData* source)
{
    if (!source || isReadOnly())
        return;
    if (acceptRichText() && source->hasHtml()) {
        QString html = source->html();
        // The size counts UTF-16 units, not bytes. Larger HTML falls through to the plain text
        // below, and nothing is inserted if the source has none.
        if (html.size() <= kMaxPastedHtml) {
            // Pictures and style sheet references are dropped before the text is read.
            static const QRegularExpression img(QStringLiteral("<\\s*(img|link)\\b[^>]*>"),
                                                QRegularExpression::CaseInsensitiveOption);
            static const QRegularExpression url(QStringLiteral("url\\s*\\("),
                                                QRegularExpression::CaseInsensitiveOption);
            html.remove(img);
            // Renaming the function disables the reference and keeps the brackets balanced for the
            // parser.
            html.replace(url, QStringLiteral("none("));
            // Inserting at the text cursor replaces a selection, as the plain-text branch does
            // too.
            textCursor().insertFragment(QTextDocumentFragment::fromHtml(html));
            ensureCursorVisible();
            return;
        }
    }
    if (source->hasText()) {
        textCursor().insertText(source->text());
        ensureCursorVisible();
    }
}

QVariant TRichEditWithLinks::loadResource(int type, const QUrl& name)
{
    // Pasted text never loads files or network resources.
    (void)type;
    (void)name;
    // The document asks here for pictures and style sheets it does not hold; an invalid value
    // leaves them unresolved, however the text came in.
    return QVariant();
}

namespace {

// False tells the caller that this adapter did not handle the object or the property.
bool SetRichEditSkin(QObject* obj, TSkinProperty p, int v)
{
    auto* edit = qobject_cast<TRichEditWithLinks*>(obj);
    if (!edit || p != TSkinProperty::Color)
        return false;
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, ToQColor(v));
    edit->setPalette(pal);
    return true;
}

// The variable exists for its initialiser, which runs before the file's code is otherwise used.
// RegisterSkinAdapter must therefore work during static initialisation, whose order across source
// files is not fixed.
const bool g_registered = [] {
    RegisterSkinAdapter(QStringLiteral("TRichEditWithLinks"), SetRichEditSkin);
    return true;
}();

} // namespace
