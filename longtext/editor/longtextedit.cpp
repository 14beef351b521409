// The long-text rich edit: clipboard and drops, pictures, spelling marks, lazy layout.
#include "longtext/editor/longtextedit.h"
#include "longtext/editor/pastetext.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QAction>
#include <QScrollBar>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <utility>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextImageFormat>
#include <QTextOption>
#include <QTextTable>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <limits>
#include <vector>

#include "foundation/lazylayout.h"
#include "foundation/clipformats.h"
#include "foundation/messagebox.h"
#include "foundation/rtfreader.h"
#include "foundation/rtfwriter.h"
#include "longtext/actions/fileformats.h"
#include "longtext/actions/rvalist.h"
#include "longtext/actions/tableactions.h"
#include "longtext/pictures/docpictures.h"
#include "longtext/pictures/ipicture.h"
#include "longtext/storage/l2body.h"
#include "longtext/storage/l2tdoc.h"
#include "platform/jpegcodec.h"

namespace {

// A text of more characters is long: it is laid out and spell-checked from
// the part in view, the rest while the editor is idle.
constexpr int kLongText = 50000;
// A range of at most this many characters is spell-checked at once.
constexpr int kSpellAtOnce = 20000;
// Work per idle slice (milliseconds) and the characters of one step in it.
constexpr int kSliceMs = 8;
constexpr int kSliceStep = 4000;
// Marks our spelling selections among the editor's extra selections.
constexpr int kSpellMarkProperty = QTextFormat::UserProperty + 0x4850;

// A cursor from `anchor` to `position` that does not ask the layout where
// it stands (a cursor set outside an edit lays the text out up to its place).
QTextCursor CursorAt(QTextDocument* doc, int anchor, int position)
{
    QTextCursor c(doc);
    c.beginEditBlock();
    c.setPosition(anchor);
    if (position != anchor)
        c.setPosition(position, QTextCursor::KeepAnchor);
    c.endEditBlock();
    return c;
}

// Gives every picture of the document the name the mapping answers.
void RenamePictures(QTextDocument* doc, const std::function<QString(const QString&)>& rename)
{
    QList<QPair<int, QTextImageFormat>> changes;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.charFormat().isImageFormat())
                continue;
            QTextImageFormat img = f.charFormat().toImageFormat();
            img.setName(rename(img.name()));
            for (int i = 0; i < f.length(); ++i)
                changes.append({f.position() + i, img});
        }
    }
    QTextCursor c(doc);
    for (const auto& [pos, img] : changes) {
        c.setPosition(pos);
        c.setPosition(pos + 1, QTextCursor::KeepAnchor);
        c.setCharFormat(img);
    }
}

QStringList PictureNames(const QTextDocument* doc)
{
    QStringList names;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) {
                const QString name = it.fragment().charFormat().toImageFormat().name();
                if (!names.contains(name))
                    names << name;
            }
    return names;
}

// Picture bytes within the editor's bounds, checked from the header only.
bool PictureFits(const QByteArray& bytes)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    const QSize size = reader.size();
    return reader.canRead() && size.isValid() && size.width() <= kMaxPastedPictureSide &&
           size.height() <= kMaxPastedPictureSide && qint64(size.width()) * size.height() <= kMaxPastedPictureArea;
}

using TPictureMap = QHash<QString, QByteArray>;

// The pictures of the document between the positions, with their bytes.
TPictureMap PicturesOf(const QTextDocument* doc, int from, int to)
{
    TPictureMap pictures;
    for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() < to; b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) {
                const QString name = it.fragment().charFormat().toImageFormat().name();
                if (!pictures.contains(name))
                    pictures.insert(name, PictureBytes(doc, name));
            }
    return pictures;
}

// The fragment in a document of its own, with its pictures' bytes.
void FillWithFragment(TL2Document& copy, const QTextDocumentFragment& fragment, const TPictureMap& pictures)
{
    QTextCursor(&copy).insertFragment(fragment);
    for (const QString& name : PictureNames(&copy)) {
        const QByteArray bytes = pictures.value(name);
        if (!bytes.isEmpty())
            copy.addResource(QTextDocument::ImageResource, QUrl(name), bytes);
    }
}

// The long-text body of a fragment and its pictures.
QByteArray BodyOf(const QTextDocumentFragment& fragment, const TPictureMap& pictures)
{
    TL2Document copy{TL2Document::Unlaid()};
    FillWithFragment(copy, fragment, pictures);
    return BodyBytes(&copy);
}

// The fragment as RTF with its pictures and tables, in the font it shows in, its
// lists' indents in the steps they show in; empty when it cannot be written.
QByteArray RtfOf(const QTextDocumentFragment& fragment, const TPictureMap& pictures, const QFont& shownIn,
                 qreal indentWidth)
{
    TL2Document copy{TL2Document::Unlaid()};
    copy.setDefaultFont(shownIn);
    copy.setIndentWidth(indentWidth);
    FillWithFragment(copy, fragment, pictures);
    QByteArray rtf;
    QBuffer out(&rtf);
    out.open(QIODevice::WriteOnly);
    return WriteRtf(copy, &out, false) ? rtf : QByteArray();
}

std::atomic<int> pngEncodes{0};
std::atomic<int> pngEncodesOnWindowThread{0};

bool IsPngBytes(const QByteArray& bytes)
{
    return bytes.startsWith("\x89PNG\r\n\x1a\n");
}

// Picture bytes as PNG (as they are when they are PNG); empty when they do not decode.
QByteArray PngOf(const QByteArray& bytes)
{
    if (IsPngBytes(bytes))
        return bytes;
    ++pngEncodes;
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        ++pngEncodesOnWindowThread;
    try {
        return PictureImageBytes(DecodePictureBytes(bytes), false);
    } catch (const EPictureError&) {
        // a picture that does not decode goes out as nothing, as it shows as nothing
        return {};
    }
}

// The picture's bytes as a data address that other programs read; empty when they do not decode.
QString PictureDataUrl(const QByteArray& bytes)
{
    if (IsJpegBytes(bytes))
        return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(bytes.toBase64());
    const QByteArray png = PngOf(bytes);
    return png.isEmpty() ? QString() : QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

// The fragment as HTML whose pictures (and table backgrounds) carry their bytes
// as data addresses instead of the names they have in this program.
QString HtmlWithPictures(const QTextDocumentFragment& fragment, const TPictureMap& pictures)
{
    TL2Document copy{TL2Document::Unlaid()};
    QTextCursor(&copy).insertFragment(fragment);
    if (pictures.isEmpty())
        return DocumentCssHtml(&copy, true);
    QHash<QString, QString> urls;
    const auto url = [&](const QString& name) {
        auto it = urls.constFind(name);
        if (it == urls.cend()) {
            const QByteArray bytes = pictures.contains(name) ? pictures.value(name) : PictureBytes(&copy, name);
            const QString data = bytes.isEmpty() ? QString() : PictureDataUrl(bytes);
            it = urls.insert(name, data.isEmpty() ? name : data);
        }
        return *it;
    };
    RenamePictures(&copy, url);
    std::function<void(QTextFrame*)> backgrounds = [&](QTextFrame* frame) {
        for (QTextFrame* child : frame->childFrames()) {
            QTextFrameFormat f = child->frameFormat();
            const QString name = f.stringProperty(QTextFormat::BackgroundImageUrl);
            if (!name.isEmpty() && pictures.contains(name)) {
                f.setProperty(QTextFormat::BackgroundImageUrl, url(name));
                child->setFrameFormat(f);
            }
            backgrounds(child);
        }
    };
    backgrounds(copy.rootFrame());
    return DocumentCssHtml(&copy, true);
}

// The name of the picture when the fragment is that one picture alone, else empty.
QString PictureAlone(const QTextDocumentFragment& fragment)
{
    if (fragment.toRawText() != QString(QChar::ObjectReplacementCharacter))
        return {};
    TL2Document copy{TL2Document::Unlaid()};
    QTextCursor(&copy).insertFragment(fragment);
    const QStringList names = PictureNames(&copy);
    return names.size() == 1 ? names.first() : QString();
}

// The marks the list items that start in the selection show in the editor, in order.
QStringList ListMarksOf(const QTextCursor& selection)
{
    QStringList marks;
    const int from = selection.selectionStart(), to = selection.selectionEnd();
    for (QTextBlock b = selection.document()->findBlock(from); b.isValid() && b.position() < to; b = b.next())
        if (b.textList() && b.position() >= from)
            marks << ListMark(b);
    return marks;
}

// The fragment as text the way the editor shows it: list items with their
// numbers or bullets, table cells split by tabs, pictures left out.
QString PlainTextOf(const QTextDocumentFragment& fragment, const QStringList& marks, bool fromBreak)
{
    TL2Document copy{TL2Document::Unlaid()};
    QTextCursor(&copy).insertFragment(fragment);
    QList<QTextBlock> items;
    for (QTextBlock b = copy.begin(); b.isValid(); b = b.next())
        if (b.textList())
            items << b;
    // Each item gets the mark it shows in the editor as text (from the last, so
    // that the numbers of those before stay); the copy's own where they do not pair.
    const bool paired = items.size() == marks.size();
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        QTextBlock b = items.at(i);
        const QString mark = paired ? marks.at(i) : ListMark(b);
        b.textList()->remove(b);
        QTextCursor(b).insertText(mark + QLatin1Char(' '));
    }
    QString text = DocumentFileText(&copy).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // A selection from a list item's start brings the paragraph break before it along.
    if (!fromBreak && text.startsWith(QLatin1Char('\n')))
        text.remove(0, 1);
    return text;
}

// A selection on the clipboard: the long-text body, RTF, HTML and text are made
// when a reader asks; an editor of this process takes the fragment itself.
// Pictures go out as data: a picture alone also as an image.
class TLongTextMimeData : public QMimeData {
public:
    explicit TLongTextMimeData(const QTextCursor& selection)
        : Fragment(selection.selection()),
          Pictures(PicturesOf(selection.document(), selection.selectionStart(), selection.selectionEnd())),
          font_(selection.document()->defaultFont()), indentWidth_(selection.document()->indentWidth()),
          alone_(PictureAlone(Fragment)), listMarks_(ListMarksOf(selection)),
          fromBreak_(selection.document()->characterAt(selection.selectionStart()) == QChar::ParagraphSeparator)
    {
        // A picture alone goes out as PNG too: one of another kind is encoded by a worker
        // from now on, so that neither the copy nor a reader's request waits for all of it.
        const QByteArray bytes = alone_.isEmpty() ? QByteArray() : Pictures.value(alone_);
        if (!bytes.isEmpty() && !IsPngBytes(bytes)) {
            auto job = std::make_shared<std::packaged_task<QByteArray()>>([bytes] { return PngOf(bytes); });
            png_ = job->get_future().share();
            QThreadPool::globalInstance()->start([job] { (*job)(); });
        }
    }
    const QTextDocumentFragment Fragment;
    const TPictureMap Pictures;

    QStringList formats() const override
    {
        // Our own format first: a paste into an editor of ours stays exact.
        QStringList list{QLatin1String(kLongTextMimeType)};
        if (!alone_.isEmpty() && !Pictures.value(alone_).isEmpty())
            list << QStringLiteral("image/png") << QStringLiteral("application/x-qt-image");
        list << QStringLiteral("text/rtf") << QStringLiteral("application/rtf") << QStringLiteral("text/html")
             << QStringLiteral("text/plain");
        return list;
    }
    bool hasFormat(const QString& mimeType) const override { return formats().contains(mimeType); }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        Q_UNUSED(type);
        if (mimeType == QLatin1String(kLongTextMimeType)) {
            if (body_.isNull())
                body_ = BodyOf(Fragment, Pictures);
            return body_;
        }
        if (mimeType == QLatin1String("text/rtf") || mimeType == QLatin1String("application/rtf")) {
            if (rtf_.isNull())
                rtf_ = RtfOf(Fragment, Pictures, font_, indentWidth_);
            return rtf_;
        }
        if (mimeType == QLatin1String("text/html"))
            return HtmlWithPictures(Fragment, Pictures);
        if (mimeType == QLatin1String("text/plain"))
            return PlainTextOf(Fragment, listMarks_, fromBreak_);
        if (alone_.isEmpty() || !hasFormat(mimeType))
            return {};
        const QByteArray png = png_.valid() ? png_.get() : PngOf(Pictures.value(alone_));
        if (mimeType == QLatin1String("image/png"))
            return png;
        return QImage::fromData(png, "PNG");
    }

private:
    std::shared_future<QByteArray> png_;   // of a picture alone that is no PNG
    mutable QByteArray body_;
    mutable QByteArray rtf_;
    const QFont font_;
    const qreal indentWidth_;
    const QString alone_;
    const QStringList listMarks_;
    const bool fromBreak_;
};

} // namespace

TPictureEncodes ClipboardPictureEncodes()
{
    return {pngEncodes.load(), pngEncodesOnWindowThread.load()};
}

namespace {

QByteArray RtfBytes(const QMimeData* source)
{
    for (const QString& type : ClipFormatReadTypes(RegisterClipFormat(QStringLiteral("Rich Text Format"))))
        if (source->hasFormat(type))
            return source->data(type);
    return {};
}

} // namespace

QTextBlockFormat WithoutPageBreak(QTextBlockFormat f)
{
    const auto policy = f.pageBreakPolicy() & ~QTextFormat::PageBreak_AlwaysBefore;
    if (policy == QTextFormat::PageBreak_Auto)
        f.clearProperty(QTextFormat::PageBreakPolicy);
    else
        f.setPageBreakPolicy(policy);
    return f;
}

TLongTextEditHooks& LongTextEditHooks()
{
    static TLongTextEditHooks hooks;
    return hooks;
}

TLongTextEdit::TLongTextEdit(QWidget* parent) : QTextEdit(parent)
{
    auto* doc = new TL2Document(this);
    setDocument(doc);
    // Laid out once the editor has its width, as Qt holds back the layout of a text edit's own
    // document: a text put in before would be laid out twice, first at the width of the hidden
    // widget, and its layout would lie scattered in memory, which every later edit walks.
    doc->setPageSize(QSizeF(0, 0));
    doc->InstallPictureHandler();
    setAcceptRichText(true);
    auto changed = [] {
        if (LongTextEditHooks().StateChanged)
            LongTextEditHooks().StateChanged();
    };
    connect(this, &QTextEdit::cursorPositionChanged, this, changed);
    connect(this, &QTextEdit::selectionChanged, this, changed);
    connect(this, &QTextEdit::currentCharFormatChanged, this, changed);
    connect(this, &QTextEdit::textChanged, this, changed);
    connect(this, &QTextEdit::undoAvailable, this, changed);
    connect(this, &QTextEdit::redoAvailable, this, changed);
    connect(this, &QTextEdit::currentCharFormatChanged, this, [this] {
        if (OnCurTextStyleChanged)
            OnCurTextStyleChanged(this);
    });
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (!pageBreaks_.isEmpty()) {
            pageBreaks_.clear();
            viewport()->update();
        }
    });
    spellSlices_ = new QTimer(this);
    spellSlices_->setSingleShot(true);
    spellSlices_->setInterval(0);
    connect(spellSlices_, &QTimer::timeout, this, &TLongTextEdit::CheckSlice);
    caretWait_ = new QTimer(this);
    caretWait_->setInterval(0);
    connect(caretWait_, &QTimer::timeout, this, &TLongTextEdit::LayOutTowardsCaret);
    restLayout_ = new QTimer(this);
    restLayout_->setInterval(0);
    connect(restLayout_, &QTimer::timeout, this, &TLongTextEdit::LayOutRest);
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
        // The caret set by a command while one waits: that one goes.
        if (!placingCaret_ && !caretPending_.isNull())
            DropPendingCaret();
    });
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { userScrolled_ = true; });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TLongTextEdit::ViewMoved);
    connect(doc, &QTextDocument::contentsChanged, this, [this] {
        if (editedFrom_ >= 0)
            LayOutAfterEdit(std::exchange(editedFrom_, -1));
    });
    connect(doc, &QTextDocument::contentsChange, this, [this](int from, int removed, int added) {
        // Qt lays the edit out after this signal; the rest is looked at after that.
        if (Long() && !LaidOut(document()->lastBlock()))
            editedFrom_ = editedFrom_ < 0 ? from : std::min(editedFrom_, from);
        MoveMarks(from, removed, added);
        PauseIdleWork();
        if (!OnSpellingCheck && marks_.isEmpty())
            return;
        if (pendingFrom_ < 0) {
            pendingFrom_ = from;
            pendingTo_ = from + added;
            QTimer::singleShot(0, this, [this] { CheckPending(); });
        } else {
            // several edits (an undo of many steps): the range over all of them, its end
            // moved along by this one
            if (pendingTo_ >= from + removed)
                pendingTo_ += added - removed;
            pendingTo_ = std::max(pendingTo_, from + added);
            pendingFrom_ = std::min(pendingFrom_, from);
        }
    });
}

void TLongTextEdit::SetSoftPageBreaks(const QList<int>& positions)
{
    pageBreaks_ = positions;
    std::sort(pageBreaks_.begin(), pageBreaks_.end());
    viewport()->update();
}

void TLongTextEdit::paintEvent(QPaintEvent* e)
{
    QTextEdit::paintEvent(e);
    ResumeIdleWork();
    // Page breaks the user set: a solid line across the page above their paragraph.
    QPainter p(viewport());
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    const int dx = horizontalScrollBar()->value(), dy = verticalScrollBar()->value();
    // From the first paragraph in view to the last: text further down is not laid out for this.
    QTextBlock b = BlockAt(e->rect().top());
    if (b.isValid() && b.previous().isValid())
        b = b.previous();
    for (; b.isValid(); b = b.next()) {
        if (!b.layout() || b.layout()->lineCount() == 0)
            break;   // not laid out yet: below the view
        const QRectF r = layout->blockBoundingRect(b);
        const int y = int(r.top()) - dy;
        if (y > e->rect().bottom() + 1)
            break;
        if (!(b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) || y < e->rect().top() - 1)
            continue;
        p.setPen(QPen(QColor(96, 96, 96), 1, Qt::SolidLine));
        p.drawLine(-dx, y, viewport()->width(), y);
    }
    if (pageBreaks_.isEmpty())
        return;
    // The page ends from the paragraph above the painted part down to its bottom
    // only: a repaint of the caret costs the same with a thousand pages.
    p.setPen(QPen(QColor(128, 128, 128), 1, Qt::DashLine));
    const int last = std::max(0, document()->characterCount() - 1);
    QTextBlock first = BlockAt(e->rect().top());
    if (first.isValid() && first.previous().isValid())
        first = first.previous();
    const int from = first.isValid() ? first.position() : 0;
    for (auto it = std::lower_bound(pageBreaks_.cbegin(), pageBreaks_.cend(), from); it != pageBreaks_.cend(); ++it) {
        QTextCursor c(document());
        c.setPosition(std::clamp(*it, 0, last));
        const int y = cursorRect(c).top() - 1;
        if (y > e->rect().bottom() + 1)
            break;
        p.drawLine(0, y, viewport()->width(), y);
    }
}

QTextCursor TLongTextEdit::StepCursor() const
{
    // Qt takes the caret of an undone step from the cursor that began its edit block.
    QTextCursor c = textCursor();
    c.clearSelection();
    return c;
}

qreal TLongTextEdit::PageMargin() const
{
    return document()->rootFrame()->frameFormat().leftMargin();
}

void TLongTextEdit::SetPageMargin(qreal margin)
{
    SetPageMargins(document(), margin);
}

Qt::LayoutDirection TLongTextEdit::DefaultDirection() const
{
    const Qt::LayoutDirection d = document()->defaultTextOption().textDirection();
    return d == Qt::LayoutDirectionAuto ? layoutDirection() : d;
}

void TLongTextEdit::InsertFragment(const QTextDocumentFragment& fragment, const QHash<QString, QByteArray>& pictures)
{
    QTextDocumentFragment insert = fragment;
    TL2Document copy{TL2Document::Unlaid()};
    bool floating = false;
    if (!pictures.isEmpty()) {
        // A copy whose pictures carry the names they get in this document, floating ones
        // without the object of the other document.
        QTextCursor(&copy).insertFragment(fragment);
        QHash<QString, QString> names;
        for (const QString& name : PictureNames(&copy)) {
            const QByteArray bytes = pictures.value(name);
            names.insert(name, bytes.isEmpty() ? QString() : AddPictureResource(document(), bytes));
        }
        RenamePictures(&copy, [&names](const QString& name) { return names.value(name); });
        floating = UnfloatPictures(&copy);
        insert = QTextDocumentFragment(&copy);
    }
    QTextCursor c = textCursor();
    const int from = c.selectionStart();
    c.beginEditBlock();
    {
        // a large insert is laid out once, lazily, not while it goes in
        TLazyLayout lazy(document(), insert.toRawText().size());
        c.insertFragment(insert);
    }
    // floated once laid out: Qt's layout of the whole meanwhile would not find their place
    if (floating)
        FloatPictures(document(), from, c.position());
    c.endEditBlock();
    setTextCursor(c);
}

void TLongTextEdit::InsertDocument(const QTextDocument* source)
{
    InsertFragment(QTextDocumentFragment(source), PicturesOf(source, 0, source->characterCount()));
}

bool TLongTextEdit::InsertLongTextBytes(const QByteArray& body)
{
    if (body.size() > kMaxBodySize)
        return false;
    QBuffer buf;
    buf.setData(body);
    buf.open(QIODevice::ReadOnly);
    TL2Document doc{TL2Document::Unlaid()};
    if (ReadBody(&buf, &doc) != TBodyRead::Ok)
        return false;
    InsertDocument(&doc);
    return true;
}

bool TLongTextEdit::InsertPictureBytes(const QByteArray& bytes)
{
    if (!PictureFits(bytes))
        return false;
    QTextCursor c = textCursor();
    try {
        InsertDocumentPicture(c, bytes);
    } catch (const EPictureError&) {
        // not a picture that can be read: refused, as the callers take an empty result
        return false;
    }
    setTextCursor(c);
    return true;
}

namespace {

// Whether the long text of the clipboard or drag keeps the tables within the
// bounds at the caret (one that does not read is refused on pasting as before).
bool LongTextFitsAtCaret(const QTextEdit* edit, const QMimeData* source)
{
    TL2Document doc{TL2Document::Unlaid()};
    if (const auto* own = dynamic_cast<const TLongTextMimeData*>(source)) {
        QTextCursor(&doc).insertFragment(own->Fragment);
    } else {
        QByteArray body = source->data(QLatin1String(kLongTextMimeType));
        QBuffer buf(&body);
        buf.open(QIODevice::ReadOnly);
        if (body.size() > kMaxBodySize || ReadBody(&buf, &doc) != TBodyRead::Ok)
            return true;
    }
    return TablesFitAt(edit->textCursor(), &doc);
}

} // namespace

bool TLongTextEdit::canInsertFromMimeData(const QMimeData* source) const
{
    return source && (source->hasFormat(QLatin1String(kLongTextMimeType)) || !RtfBytes(source).isEmpty() ||
                      source->hasImage() || source->hasText() || source->hasUrls());
}

// A long text whose tables would not fit at the caret is refused with the message:
// true, as the paste is done with.
bool TLongTextEdit::PasteLongText(const QMimeData* source)
{
    if (source->hasFormat(QLatin1String(kLongTextMimeType)) && !LongTextFitsAtCaret(this, source)) {
        ShowTablesRefused();
        return true;
    }
    if (const auto* own = dynamic_cast<const TLongTextMimeData*>(source)) {
        InsertFragment(own->Fragment, own->Pictures);
        return true;
    }
    return source->hasFormat(QLatin1String(kLongTextMimeType)) &&
           InsertLongTextBytes(source->data(QLatin1String(kLongTextMimeType)));
}

void ShowPicturesLeftOut(int leftOut, const TPictureReadingBudget& budget, int beyondCount)
{
    const QString text = PicturesLeftOutText(leftOut, budget, kMaxPastedPictureSide, beyondCount);
    if (!text.isEmpty())
        SBShowMessage(text, QString(), QStringLiteral("Hinweis"));
}

QString AddOutsidePicture(QTextDocument* doc, const QByteArray& bytes, TPictureReadingBudget& budget)
{
    if (!PictureFits(bytes) || !budget.Take(bytes))
        return {};
    try {
        return AddDocumentPicture(doc, bytes);
    } catch (const EPictureError&) {
        return {};   // a picture that does not decode is left out, as in HTML
    }
}

namespace {

// Each link read goes through the editor's hyperlink event, which may change its target.
void LinksRead(TLongTextEdit* editor, QTextDocument* doc)
{
    if (!editor->OnReadHyperlink)
        return;
    struct Changed {
        int from, to;
        QTextCharFormat format;
    };
    std::vector<Changed> changed;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat f = fragment.charFormat();
            if (!f.isAnchor() || f.anchorHref().isEmpty())
                continue;
            QString target = f.anchorHref();
            editor->OnReadHyperlink(editor, target);
            if (target == f.anchorHref())
                continue;
            f.setAnchorHref(target);
            changed.push_back({fragment.position(), fragment.position() + fragment.length(), f});
        }
    QTextCursor c(doc);
    for (const Changed& link : changed) {
        c.setPosition(link.from);
        c.setPosition(link.to, QTextCursor::KeepAnchor);
        c.setCharFormat(link.format);
    }
}

} // namespace

TLongTextEdit::TRtfInsert TLongTextEdit::InsertRtfBytes(const QByteArray& rtf, bool opened)
{
    QBuffer buf;
    buf.setData(rtf);
    buf.open(QIODevice::ReadOnly);
    int leftOut = 0;
    int beyondCount = 0;
    QString why;   // of a reading refused for its tables' cells
    const auto notRead = [&why] {
        if (why.isEmpty())
            return TRtfInsert::NotRead;
        SBShowMessage(why, QString(), QStringLiteral("Fehler"));
        return TRtfInsert::Told;
    };
    TPictureReadingBudget budget;
    if (opened && ::IsEmpty(document())) {
        // Read straight into the empty document: the reader makes only what the body
        // keeps, so a copy aside and through the body cost twice the reading for nothing.
        QTextDocument* into = document();
        if (!StreamRtfIntoDocument(
                into, &buf, [into, &budget](const QByteArray& bytes) { return AddOutsidePicture(into, bytes, budget); },
                &leftOut, &why, &beyondCount))
            return notRead();
        DropParagraphAfterFinalMark(into, rtf);
        if (!TablesFitWhole(into)) {
            into->clear();
            return TRtfInsert::Refused;
        }
        LinksRead(this, into);
        AdoptReadLists(into, 0, into->characterCount());
        setTextCursor(QTextCursor(into));
        ShowPicturesLeftOut(leftOut, budget, beyondCount);
        return TRtfInsert::Inserted;
    }
    TL2Document doc{TL2Document::Unlaid()};
    doc.setDefaultFont(document()->defaultFont());
    bool pictureLineFirst = false;
    if (!StreamRtfIntoDocument(
            &doc, &buf, [&doc, &budget](const QByteArray& bytes) { return AddOutsidePicture(&doc, bytes, budget); },
            &leftOut, &why, &beyondCount, &pictureLineFirst))
        return notRead();
    if (!TablesFitAt(textCursor(), &doc))
        return TRtfInsert::Refused;
    LinksRead(this, &doc);
    {
        TL2Document readable{TL2Document::Unlaid()};
        if (!ReadableCopy(&doc, &readable) || !TablesFitAt(textCursor(), &readable))
            return TRtfInsert::Refused;
        if (::IsEmpty(&readable)) {
            textCursor().removeSelectedText();
        } else {
            // The rest of the caret's paragraph keeps its own format, its list too; the
            // paragraph the first pasted one ends in takes that one's format, as a word
            // processor gives it.
            UseListIndentWidth(document());
            QTextCursor step = textCursor();
            step.beginEditBlock();
            if (pictureLineFirst) {
                // Pictures on a line of their own go in there as at a paragraph's start:
                // inside a paragraph it is split at the caret, its text kept on both sides.
                step.removeSelectedText();
                if (!step.atBlockStart()) {
                    step.insertBlock(WithoutPageBreak(step.blockFormat()), step.charFormat());
                    setTextCursor(step);
                }
            }
            const QTextBlockFormat own = step.blockFormat();
            const int from = step.selectionStart();
            QTextCursor after(document());
            after.setPosition(step.selectionEnd());
            // Where nothing of the caret's paragraph follows, the last pasted paragraph
            // is all the pasted one's and keeps its format, its list too.
            const bool restOfOwn = !after.atBlockEnd() || readable.lastBlock().length() == 1;
            const QTextBlock first = readable.firstBlock();
            InsertDocument(&readable);
            QTextCursor rest = textCursor();
            if (rest.block().position() > from && restOfOwn)
                rest.setBlockFormat(WithoutPageBreak(own));
            QTextCursor into(document());
            into.setPosition(from);
            // A list item goes in as a paragraph of its own: the empty one it was
            // pasted into goes, the item takes its place.
            if (first.textList() && into.block().length() == 1 && !into.block().textList() &&
                into.block().next().textList()) {
                into.deleteChar();
                into.setPosition(from);
            }
            const QTextBlock receiving = into.block();
            // (not the paragraph Qt puts before a table)
            const bool ended = first.next().isValid() && QTextCursor(first.next()).currentFrame() == readable.rootFrame();
            if (ended && !first.textList() &&
                receiving.position() + receiving.length() - 1 == from + first.length() - 1)
                into.setBlockFormat(first.blockFormat());
            AdoptReadLists(document(), from, textCursor().position());
            step.endEditBlock();
        }
    }
    ShowPicturesLeftOut(leftOut, budget, beyondCount);
    return TRtfInsert::Inserted;
}

bool TLongTextEdit::PasteRtf(const QMimeData* source)
{
    const QByteArray rtf = RtfBytes(source);
    if (rtf.isEmpty())
        return false;
    switch (InsertRtfBytes(rtf)) {
    case TRtfInsert::Inserted: return true;
    case TRtfInsert::Refused: ShowTablesRefused(); return true;
    case TRtfInsert::Told: return true;
    case TRtfInsert::NotRead: return false;
    }
    return false;
}

bool PasteTextChecked(TLongTextEdit* editor, const QString& text)
{
    TL2Document aside{TL2Document::Unlaid()};
    QTextCursor(&aside).insertText(text);
    if (!TablesFitAt(editor->textCursor(), &aside)) {
        ShowTablesRefused();
        return false;
    }
    editor->textCursor().insertText(text);
    return true;
}

bool TLongTextEdit::PastePicture(const QMimeData* source)
{
    if (source->hasFormat(QStringLiteral("image/png")))
        return InsertPictureBytes(source->data(QStringLiteral("image/png")));
    if (!source->hasImage())
        return false;
    const QImage img = qvariant_cast<QImage>(source->imageData());
    if (img.isNull() || img.width() > kMaxPastedPictureSide || img.height() > kMaxPastedPictureSide)
        return false;
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return InsertPictureBytes(png);
}

void TLongTextEdit::insertFromMimeData(const QMimeData* source)
{
    if (!source || !CanChange())
        return;
    // Whatever the paste did, the caret is in view afterwards.
    struct ShowCaret {
        TLongTextEdit* edit;
        ~ShowCaret() { edit->ensureCursorVisible(); }
    } showCaret{this};
    if (OnPaste) {
        bool doDefault = true;
        OnPaste(this, doDefault);
        if (!doDefault)
            return;
    }
    if (source->hasFormat(QLatin1String(kLongTextMimeType))) {
        PasteLongText(source);
        return;
    }
    if (PasteRtf(source))
        return;
    if (source->hasImage() || source->hasFormat(QStringLiteral("image/png"))) {
        PastePicture(source);
        return;
    }
    // Text proper; a file list gives its local file names only.
    const QString text = source->hasFormat(QStringLiteral("text/plain"))
                             ? source->text()
                             : LocalFilesOf(source).join(QLatin1Char('\n'));
    if (!text.isEmpty())
        PasteTextChecked(this, text);
}

QMimeData* TLongTextEdit::createMimeDataFromSelection() const
{
    return new TLongTextMimeData(textCursor());
}

bool TLongTextEdit::event(QEvent* e)
{
    if (e->type() == QEvent::ShortcutOverride) {
        if (LongTextEditHooks().BeforeShortcut)
            LongTextEditHooks().BeforeShortcut();
        const QKeySequence seq(static_cast<QKeyEvent*>(e)->keyCombination());
        if (QWidget* w = window())
            for (const QAction* a : w->actions())
                if (a->isEnabled() && a->shortcuts().contains(seq)) {
                    e->ignore();
                    return true;
                }
    }
    return QTextEdit::event(e);
}

// Tab and Shift+Tab in a table cell go to the next or previous cell; Tab in the
// last cell adds a row. False when the caret is in no table.
bool TLongTextEdit::MoveToNeighbourCell(bool forward)
{
    QTextCursor c = textCursor();
    QTextTable* table = c.currentTable();
    if (!table)
        return false;
    const QTextTableCell cell = table->cellAt(c);
    if (!cell.isValid())
        return false;
    int row = cell.row(), col = cell.column() + (forward ? cell.columnSpan() : -1);
    if (forward && col >= table->columns()) {
        col = 0;
        row += cell.rowSpan();
        if (row >= table->rows()) {
            if (!CanChange())
                return true;
            // As "Zeile unterhalb einfügen": the new row takes the table's look.
            QTextCursor edit = textCursor();
            edit.beginEditBlock();
            table->insertRows(table->rows(), 1);
            RefreshTableLook(table);
            CopyRowLook(table, table->rows() - 2, table->rows() - 1, 1);
            edit.endEditBlock();
        }
    } else if (!forward && col < 0) {
        if (row == 0)
            return true;
        --row;
        col = table->columns() - 1;
    }
    const QTextTableCell next = table->cellAt(row, col);
    if (!next.isValid())
        return true;
    setTextCursor(next.firstCursorPosition());
    return true;
}

void TLongTextEdit::keyPressEvent(QKeyEvent* e)
{
    PlaceCaret();
    // Shift+F10 opens the context menu at the caret, as the menu key does.
    if (e->key() == Qt::Key_F10 && (e->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
        const QPoint at = viewport()->mapTo(this, cursorRect().center());
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, mapToGlobal(at));
        QCoreApplication::sendEvent(this, &menu);
        e->accept();
        return;
    }
    const bool tab = e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab;
    const bool back = e->key() == Qt::Key_Backtab || (e->modifiers() & Qt::ShiftModifier);
    const Qt::KeyboardModifiers held = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (tab && !held && MoveToNeighbourCell(!back)) {
        e->accept();
        return;
    }
    // In a list item Shift+Tab takes it out a level, Tab at its start in one.
    if (tab && !held && BlockListNumber(textCursor().block()) >= 0 && (back || textCursor().atBlockStart())) {
        if (CanChange())
            ChangeListLevels(nullptr, this, back ? -1 : 1);
        e->accept();
        return;
    }
    // Shift+Tab outside a table stays in the text as Tab does (a list item moves out): passed
    // on it would move the focus to the tool bar, where the letters typed next are lost.
    if (tab && !held && back) {
        QKeyEvent backtab(QEvent::KeyPress, Qt::Key_Backtab, e->modifiers());
        QTextEdit::keyPressEvent(&backtab);
        e->accept();
        return;
    }
    // Ctrl+Tab and Ctrl+Shift+Tab leave the text for the window's other controls.
    if (tab && held == Qt::ControlModifier) {
        QWidget::focusNextPrevChild(!back);
        e->accept();
        return;
    }
    if (OnKeyPress && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        QChar key;
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            key = QLatin1Char('\r');
        else if (e->key() == Qt::Key_Tab)
            key = QLatin1Char('\t');
        else if (e->text().size() == 1 && e->text().at(0).isPrint())
            key = e->text().at(0);
        if (!key.isNull()) {
            OnKeyPress(this, key);
            if (key.isNull())
                return;
        }
    }
    const bool paragraph = (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
                           !(e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier));
    const int blocks = document()->blockCount();
    QTextEdit::keyPressEvent(e);
    // The new paragraph takes the format of the one it came from, but a page
    // break stays where the user set it.
    if (paragraph && document()->blockCount() > blocks) {
        QTextCursor c = textCursor();
        QTextBlockFormat f = c.blockFormat();
        if (f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) {
            f = WithoutPageBreak(f);
            c.joinPreviousEditBlock();
            c.setBlockFormat(f);
            c.endEditBlock();
        }
    }
}

void TLongTextEdit::mousePressEvent(QMouseEvent* e)
{
    DropPendingCaret();
    pressedAnchor_ = e->button() == Qt::LeftButton ? anchorAt(e->position().toPoint()) : QString();
    if (e->button() == Qt::RightButton) {
        // The context menu reads the word at the caret: a right click outside the
        // selection moves the caret to the clicked place first.
        const QTextCursor at = cursorForPosition(e->position().toPoint());
        const QTextCursor current = textCursor();
        if (!current.hasSelection() || at.position() < current.selectionStart() ||
            at.position() > current.selectionEnd())
            setTextCursor(at);
    }
    QTextEdit::mousePressEvent(e);
}

void TLongTextEdit::mouseReleaseEvent(QMouseEvent* e)
{
    const QString pressed = std::exchange(pressedAnchor_, QString());
    QTextEdit::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton || pressed.isEmpty() || !OnJump)
        return;
    if (anchorAt(e->position().toPoint()) != pressed)
        return;
    if (isReadOnly() || (e->modifiers() & Qt::ControlModifier))
        OnJump(this, pressed);
}

bool TLongTextEdit::AcceptsDrop(const QMimeData* data) const
{
    if (data && OnOleDrop && data->hasFormat(QStringLiteral("text/html")))
        return true;
    if (!data || AcceptDragDropFormats.isEmpty())
        return false;
    if (AcceptDragDropFormats.contains(QStringLiteral("*")))
        return true;
    for (const QString& f : AcceptDragDropFormats)
        if (data->hasFormat(f))
            return true;
    return false;
}

// HTML alone, which only the drop hook reads.
bool TLongTextEdit::HookOnlyDrop(const QMimeData* data) const
{
    return OnOleDrop && data && CanChange() && data->hasFormat(QStringLiteral("text/html")) &&
           !canInsertFromMimeData(data);
}

void TLongTextEdit::dragEnterEvent(QDragEnterEvent* e)
{
    if (!AcceptsDrop(e->mimeData())) {
        e->ignore();
        return;
    }
    if (HookOnlyDrop(e->mimeData())) {
        e->acceptProposedAction();
        return;
    }
    QTextEdit::dragEnterEvent(e);
}

void TLongTextEdit::dragMoveEvent(QDragMoveEvent* e)
{
    if (!AcceptsDrop(e->mimeData())) {
        e->ignore();
        return;
    }
    if (HookOnlyDrop(e->mimeData())) {
        setTextCursor(cursorForPosition(e->position().toPoint()));
        e->acceptProposedAction();
        return;
    }
    QTextEdit::dragMoveEvent(e);
}

void TLongTextEdit::dropEvent(QDropEvent* e)
{
    if (!AcceptsDrop(e->mimeData())) {
        e->ignore();
        return;
    }
    if (OnOleDrop) {
        bool doDefault = true;
        OnOleDrop(this, e, doDefault);
        if (!doDefault)
            return;
        if (!canInsertFromMimeData(e->mimeData())) {
            e->ignore();
            return;
        }
    }
    QTextEdit::dropEvent(e);
}

// ---- misspelling marks ----

void TLongTextEdit::CheckPending()
{
    const int from = pendingFrom_, to = pendingTo_;
    pendingFrom_ = pendingTo_ = -1;
    if (from < 0)
        return;
    const int end = document()->characterCount();
    if (OnSpellingCheck)
        CheckRangeLater(qBound(0, from, end), qBound(0, to, end));
    else
        ShowMarks();
}

void TLongTextEdit::CheckSpelling()
{
    ClearMisspellings();
    CheckRangeLater(0, document()->characterCount());
}

bool TLongTextEdit::Long() const
{
    return document()->characterCount() > kLongText;
}

QTextBlock TLongTextEdit::BlockAt(int y) const
{
    // Searched among the paragraphs laid out, which come first: Qt's hit test
    // answers far places while the text is laid out lazily.
    const QTextDocument* doc = document();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    int lo = 0, hi = doc->blockCount();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (LaidOut(doc->findBlockByNumber(mid)))
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == 0)
        return doc->begin();
    // The last of them that begins at or above the height.
    const qreal at = y + verticalScrollBar()->value();
    hi = lo - 1;
    lo = 0;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (layout->blockBoundingRect(doc->findBlockByNumber(mid)).top() <= at)
            lo = mid;
        else
            hi = mid - 1;
    }
    return doc->findBlockByNumber(lo);
}

std::pair<int, int> TLongTextEdit::InView() const
{
    if (!isVisible() || document()->pageSize().isNull())
        return {-1, -1};
    const QRect r = viewport()->rect();
    const QTextBlock first = BlockAt(r.top());
    const QTextBlock last = BlockAt(r.bottom());
    if (!first.isValid() || !last.isValid())
        return {-1, -1};
    return {first.position(), last.position() + last.length()};
}

void TLongTextEdit::CheckRangeLater(int from, int to)
{
    if (!Long() || to - from <= kSpellAtOnce) {
        CheckRange(from, to);
        return;
    }
    const int last = document()->characterCount() - 1;
    from = qBound(0, from, last);
    to = qBound(0, to, last);
    if (spellNext_.isNull() || spellNext_.document() != document()) {
        spellNext_ = CursorAt(document(), from, from);
        spellEnd_ = CursorAt(document(), to, to);
    } else {
        if (from < spellNext_.position())
            spellNext_ = CursorAt(document(), from, from);
        if (to > spellEnd_.position())
            spellEnd_ = CursorAt(document(), to, to);
    }
    CheckInView();
    ShowMarks();
    if (!spellNext_.isNull() && !idleAfterPaint_)
        spellSlices_->start();
}

// The unchecked part in view, checked now.
void TLongTextEdit::CheckInView()
{
    if (spellNext_.isNull())
        return;
    auto [from, to] = InView();
    from = qMax(from, spellNext_.position());
    to = qMin(to, spellEnd_.position());
    if (from < 0 || from >= to)
        return;
    const int end = CheckRange(from, to, false);
    // The view began at the unchecked part: that moves on past it.
    if (document()->findBlock(from).position() <= spellNext_.position()) {
        if (end >= spellEnd_.position())
            spellNext_ = spellEnd_ = QTextCursor();
        else
            spellNext_ = CursorAt(document(), end, end);
    }
}

void TLongTextEdit::CheckSlice()
{
    if (spellNext_.isNull())
        return;
    if (spellNext_.document() != document()) {
        spellNext_ = spellEnd_ = QTextCursor();
        return;
    }
    QElapsedTimer t;
    t.start();
    bool done = false;
    while (!done && t.elapsed() < kSliceMs) {
        const int from = spellNext_.position(), to = spellEnd_.position();
        const int end = CheckRange(from, qMin(to, from + kSliceStep), false);
        done = end >= to;
        if (!done)
            spellNext_ = CursorAt(document(), end, end);
    }
    if (done)
        spellNext_ = spellEnd_ = QTextCursor();
    else
        spellSlices_->start();
    ShowMarks();
}

void TLongTextEdit::ViewMoved()
{
    if (!Long() || (marks_.isEmpty() && spellNext_.isNull()))
        return;
    CheckInView();
    ShowMarks();
}

int TLongTextEdit::CheckRange(int from, int to, bool show)
{
    QTextDocument* doc = document();
    QTextBlock first = doc->findBlock(from);
    QTextBlock last = doc->findBlock(qMax(from, to));
    if (!first.isValid())
        first = doc->begin();
    const int start = first.position();
    const int end = last.isValid() ? last.position() + last.length() : doc->characterCount();
    marks_.removeIf([&](const TMark& m) { return m.End() > start && m.Start < end; });
    if (OnSpellingCheck) {
        for (QTextBlock b = first; b.isValid() && b.position() < end; b = b.next()) {
            const QString text = b.text();
            if (LongTextEditHooks().SpellWords) {
                for (const auto& [at, length] : LongTextEditHooks().SpellWords(text)) {
                    bool misspelled = false;
                    OnSpellingCheck(this, text.mid(at, length), 0, misspelled);
                    if (misspelled)
                        AddMark(b.position() + at, length);
                }
                continue;
            }
            int i = 0;
            while (i < text.size()) {
                const auto isWordChar = [&](QChar c) {
                    return !c.isSpace() && !Delimiters.contains(c) && c != QChar::ObjectReplacementCharacter &&
                           c != QChar::Nbsp && c != QChar(0x2028);
                };
                if (!isWordChar(text.at(i))) {
                    ++i;
                    continue;
                }
                int j = i;
                while (j < text.size() && isWordChar(text.at(j)))
                    ++j;
                bool misspelled = false;
                OnSpellingCheck(this, text.mid(i, j - i), 0, misspelled);
                if (misspelled)
                    AddMark(b.position() + i, j - i);
                i = j;
            }
        }
    }
    if (show)
        ShowMarks();
    return end;
}

void TLongTextEdit::MarkMisspelled(int position, int length)
{
    AddMark(position, length);
    ShowMarks();
}

void TLongTextEdit::AddMark(int position, int length)
{
    const int last = document()->characterCount() - 1;
    const int from = qBound(0, position, last), to = qBound(0, position + length, last);
    if (to > from)
        marks_.append({from, to - from});
}

void TLongTextEdit::MoveMarks(int from, int removed, int added)
{
    if (marks_.isEmpty())
        return;
    const int delta = added - removed, changedEnd = from + removed;
    // A mark the change touches goes (its paragraph is checked again).
    marks_.removeIf([&](const TMark& m) { return m.End() > from && m.Start < changedEnd; });
    for (TMark& m : marks_)
        if (m.Start >= changedEnd)
            m.Start += delta;
}

QString TLongTextEdit::MarkText(const TMark& m) const
{
    const int last = document()->characterCount() - 1;
    if (m.Start < 0 || m.End() > last)
        return {};
    return CursorAt(document(), m.Start, m.End()).selectedText();
}

bool TLongTextEdit::MisspelledWordAtCaret(bool select, QString* word, int* styleNo)
{
    const int p = textCursor().position();
    for (const TMark& m : std::as_const(marks_)) {
        if (p < m.Start || p > m.End())
            continue;
        if (word)
            *word = MarkText(m);
        if (styleNo) {
            const QTextBlock b = document()->findBlock(m.Start);
            *styleNo = 0;
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().contains(m.Start))
                    *styleNo = it.fragment().charFormatIndex();
        }
        if (select) {
            QTextCursor c = textCursor();
            c.setPosition(m.Start);
            c.setPosition(m.End(), QTextCursor::KeepAnchor);
            setTextCursor(c);
        }
        return true;
    }
    return false;
}

void TLongTextEdit::RecheckWord(const QString& word)
{
    marks_.removeIf([&](const TMark& m) {
        if (MarkText(m) != word)
            return false;
        bool misspelled = false;
        if (OnSpellingCheck)
            OnSpellingCheck(this, word, 0, misspelled);
        return !misspelled;
    });
    ShowMarks();
}

void TLongTextEdit::ClearMisspellings()
{
    marks_.clear();
    spellNext_ = spellEnd_ = QTextCursor();
    spellSlices_->stop();
    ShowMarks();
}

void TLongTextEdit::ShowMarks()
{
    const int last = document()->characterCount() - 1;
    marks_.removeIf([last](const TMark& m) { return m.Length <= 0 || m.Start < 0 || m.End() > last; });
    QList<QTextEdit::ExtraSelection> list = extraSelections();
    list.removeIf([](const QTextEdit::ExtraSelection& s) { return s.format.hasProperty(kSpellMarkProperty); });
    // A long text shows the marks in view only: a mark's place needs the text
    // above it laid out.
    const bool all = !Long();
    const auto [from, to] = all ? std::pair{0, 0} : InView();
    for (const TMark& m : std::as_const(marks_)) {
        if (!all && (m.End() <= from || m.Start >= to))
            continue;
        QTextEdit::ExtraSelection sel;
        if (all) {
            // A short text is laid out: no edit step per mark (each goes through all cursors).
            sel.cursor = QTextCursor(document());
            sel.cursor.setPosition(m.Start);
            sel.cursor.setPosition(m.End(), QTextCursor::KeepAnchor);
        } else {
            sel.cursor = CursorAt(document(), m.Start, m.End());
        }
        sel.format.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
        sel.format.setUnderlineColor(Qt::red);
        sel.format.setProperty(kSpellMarkProperty, true);
        list << sel;
    }
    setExtraSelections(list);
}

void TLongTextEdit::LayOutTowardsCaret()
{
    if (caretPending_.isNull() || caretPending_.document() != document()) {
        DropPendingCaret();
        return;
    }
    if (!isVisible()) {
        PlaceCaret();
        return;
    }
    const QTextBlock target = caretPending_.block();
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < kSliceMs) {
        const QTextBlock b = document()->findBlock(caretLaidOut_);
        if (!b.isValid() || b.position() >= target.position()) {
            PlaceCaret();
            return;
        }
        layout->blockBoundingRect(b);
        caretLaidOut_ = b.position() + b.length() + kSliceStep;
    }
}

void TLongTextEdit::LayOutRest()
{
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < kSliceMs) {
        const QTextBlock b = document()->findBlock(restLaidOut_);
        if (!b.isValid() || !isVisible() || restLaidOut_ >= document()->characterCount()) {
            restLayout_->stop();
            ViewMoved();
            return;
        }
        layout->blockBoundingRect(b);
        restLaidOut_ = b.position() + b.length() + kSliceStep;
    }
}

bool TLongTextEdit::LaidOut(const QTextBlock& b)
{
    return !b.isVisible() || (b.layout() && b.layout()->lineCount() > 0);
}

// Qt moves the paragraphs after an edit made while it still lays the text out
// lazily without laying them out, and may then take the layout for finished:
// they would stay blank and out of reach of the scroll bar. The first paragraph
// after the edit that is not laid out tells: when Qt does not lay it out when
// asked, the text from there on is laid out now.
void TLongTextEdit::LayOutAfterEdit(int from)
{
    QTextDocument* doc = document();
    QTextBlock b = doc->findBlock(from);
    while (b.isValid() && LaidOut(b))
        b = b.next();
    if (!b.isValid())
        return;
    doc->documentLayout()->blockBoundingRect(b);
    if (!LaidOut(b))
        doc->markContentsDirty(b.position(), doc->characterCount() - b.position());
}

void TLongTextEdit::PlaceCaret()
{
    if (caretPending_.isNull())
        return;
    const QTextCursor c = caretPending_;
    const bool keepView = userScrolled_;
    const int view = verticalScrollBar()->value();
    DropPendingCaret();
    if (c.document() != document())
        return;
    placingCaret_ = true;
    setTextCursor(c);
    placingCaret_ = false;
    if (keepView)
        verticalScrollBar()->setValue(view);
}

void TLongTextEdit::DropPendingCaret()
{
    if (caretPending_.isNull())
        return;
    caretPending_ = QTextCursor();
    caretWait_->stop();
    qApp->removeEventFilter(this);
    setCursorWidth(caretWidth_);
}

bool TLongTextEdit::eventFilter(QObject* watched, QEvent* e)
{
    // While the caret waits: scrolling keeps it waiting, a click into the text
    // sets another, any other key or click first puts it where it was.
    if (!caretPending_.isNull() && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        switch (e->type()) {
        case QEvent::Wheel:
            if (w == viewport() || isAncestorOf(w))
                userScrolled_ = true;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (w == viewport())
                DropPendingCaret();
            else if (isAncestorOf(w))
                userScrolled_ = true;
            else if (w->window() == window())
                PlaceCaret();
            break;
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
            if (w->window() == window())
                PlaceCaret();
            break;
        default:
            break;
        }
    }
    return QTextEdit::eventFilter(watched, e);
}

void TLongTextEdit::showEvent(QShowEvent* e)
{
    // The idle work goes on once the first page is painted.
    if (!caretPending_.isNull() && !caretWait_->isActive())
        qApp->installEventFilter(this);
    caretWait_->stop();
    spellSlices_->stop();
    restLayout_->stop();
    idleAfterPaint_ = true;
    QTimer::singleShot(250, this, &TLongTextEdit::ResumeIdleWork);   // also when no paint comes
    QTextEdit::showEvent(e);
    ViewMoved();
}

// An edit goes before the idle work: that waits until the edit is painted (or a
// moment, when an edit out of view paints nothing).
void TLongTextEdit::PauseIdleWork()
{
    if (!isVisible() || (!spellSlices_->isActive() && !restLayout_->isActive()))
        return;
    spellSlices_->stop();
    restLayout_->stop();
    if (!std::exchange(idleAfterPaint_, true))
        QTimer::singleShot(250, this, &TLongTextEdit::ResumeIdleWork);
}

bool TLongTextEdit::IdleWorkPending() const
{
    return !spellNext_.isNull() || pendingFrom_ >= 0 || idleAfterPaint_ || spellSlices_->isActive() ||
           restLayout_->isActive() || caretWait_->isActive();
}

void TLongTextEdit::ResumeIdleWork()
{
    if (!std::exchange(idleAfterPaint_, false))
        return;
    const QTextBlock last = document()->lastBlock();
    if (Long() && !LaidOut(last)) {
        restLaidOut_ = 0;
        restLayout_->start();
    }
    if (!caretPending_.isNull())
        caretWait_->start();
    if (!spellNext_.isNull())
        spellSlices_->start();
}

void TLongTextEdit::resizeEvent(QResizeEvent* e)
{
    QTextEdit::resizeEvent(e);
    ViewMoved();
}

void TLongTextEdit::wheelEvent(QWheelEvent* e)
{
    userScrolled_ = true;
    QTextEdit::wheelEvent(e);
}
