// What long-text editors show and never store: hidden cell grid lines and the hovered link.
#include "longtext/actions/itemviews.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>

#include "longtext/actions/docitems.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/actions/rvaformats.h"
#include "longtext/actions/tableactions.h"
#include "longtext/editor/longtextedit.h"
#include "longtext/editor/rvcontroller.h"

namespace {

// Marks our extra selection among the editor's others.
constexpr int kHoverMark = QTextFormat::UserProperty + 0x4840;

// One instance for the whole program, so a single link at most is recorded as hovered across the
// editors. TRVItemViews::Hover is the writer, and RVHoverState hands the same object out as const.
TRVHoverState& Hover()
{
    static TRVHoverState state;
    return state;
}

// The parent of a text edit's viewport is the text edit itself, so one step up is enough. The
// result is null when the object is no widget or its parent is another kind of widget.
TLongTextEdit* EditorOfViewport(QObject* o)
{
    auto* w = qobject_cast<QWidget*>(o);
    return w ? qobject_cast<TLongTextEdit*>(w->parentWidget()) : nullptr;
}

// Takes the editor's current list, drops only entries carrying kHoverMark and adds at most one new
// one, so selections set by others survive. A null range or link therefore just clears the
// highlight.
void SetHoverSelection(TLongTextEdit* editor, const QTextCursor* range, const QTextCharFormat* link)
{
    QList<QTextEdit::ExtraSelection> list = editor->extraSelections();
    list.removeIf([](const QTextEdit::ExtraSelection& s) { return s.format.hasProperty(kHoverMark); });
    if (range && link) {
        QTextEdit::ExtraSelection sel;
        sel.cursor = *range;
        sel.format.setProperty(kHoverMark, true);
        const TColor normal = CharColor(*link);
        TColor hover = LinkHoverColor(*link);
        if (hover == normal) {
            // Equal colours: links under the pointer as the controller draws them.
            const TFRVController* c = RVControllerIfAny();
            // For a link whose normal and hover colours are both clBlue, a valid controller
            // HoverColor is used, otherwise it stays clBlue.
            hover = c && c->HoverColor.isValid() ? FromQColor(c->HoverColor) : normal;
        }
        sel.format.setForeground(ToQColor(hover));
        const TColor hoverBack = CharHoverBackColor(*link);
        if (hoverBack != tcolor::clNone && hoverBack != CharBackColor(*link))
            sel.format.setBackground(ToQColor(hoverBack));
        list << sel;
    }
    editor->setExtraSelections(list);
}

} // namespace

const TRVHoverState& RVHoverState()
{
    return Hover();
}

// Works out the document range of the link under the point, compares it with the shared state and
// moves the highlight if it changed. Without a link, from and to stay 0, which stands for an empty
// range.
void TRVItemViews::Hover(TLongTextEdit* editor, const QPoint& pos)
{
    TRVHoverState& state = ::Hover();
    const QTextCursor at = editor->cursorForPosition(pos);
    const QString anchor = editor->anchorAt(pos);
    int from = 0, to = 0;
    QTextCharFormat link;
    if (!anchor.isEmpty()) {
        // The fragments of the block around the point that carry the same link.
        const QTextBlock block = at.block();
        const int p = at.position();
        QList<QTextFragment> frags;
        for (auto it = block.begin(); !it.atEnd(); ++it)
            frags << it.fragment();
        int hit = -1;
        // Both ends count as inside: a fragment at 10 with length 5 accepts 10 to 15. At a border
        // two fragments match, so comparing the anchor picks the one that carries the link.
        for (int i = 0; i < frags.size(); ++i)
            if (frags[i].position() <= p && p <= frags[i].position() + frags[i].length() &&
                frags[i].charFormat().isAnchor() && frags[i].charFormat().anchorHref() == anchor) {
                hit = i;
                break;
            }
        if (hit >= 0) {
            int a = hit, b = hit;
            // A link with mixed formatting is split into several fragments. With neighbours 10–15
            // and 15–18 of the same target, the range grows to 10–18.
            while (a > 0 && frags[a - 1].charFormat().anchorHref() == anchor && frags[a - 1].charFormat().isAnchor())
                --a;
            while (b + 1 < frags.size() && frags[b + 1].charFormat().anchorHref() == anchor &&
                   frags[b + 1].charFormat().isAnchor())
                ++b;
            from = frags[a].position();
            to = frags[b].position() + frags[b].length();
            link = frags[hit].charFormat();
        }
    }
    if (state.Editor == editor && state.From == from && state.To == to)
        return;
    // The highlight moved in from another editor, whose own extra selection must be removed before
    // the state forgets it.
    if (state.Editor && state.Editor != editor)
        SetHoverSelection(state.Editor, nullptr, nullptr);
    state.Editor = from < to ? editor : nullptr;
    state.From = from;
    state.To = to;
    if (from < to) {
        QTextCursor range(editor->document());
        range.setPosition(from);
        range.setPosition(to, QTextCursor::KeepAnchor);
        SetHoverSelection(editor, &range, &link);
    } else {
        SetHoverSelection(editor, nullptr, nullptr);
    }
}

bool TRVItemViews::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // The filter sits on the application and sees the events of every object, so the cheap type
    // test comes before the casts.
    if (type != QEvent::Paint && type != QEvent::MouseMove && type != QEvent::Leave)
        return false;
    TLongTextEdit* editor = EditorOfViewport(watched);
    if (!editor || editor->viewport() != watched)
        return false;
    if (type == QEvent::MouseMove) {
        Hover(editor, static_cast<QMouseEvent*>(event)->position().toPoint());
        return false;
    }
    if (type == QEvent::Leave) {
        // A point far outside the text finds no link, so the normal path clears the highlight.
        if (::Hover().Editor == editor)
            Hover(editor, QPoint(-100000, -100000));
        return false;
    }
    // The sendEvent below passes through this filter again. The flag lets that nested paint event
    // reach the editor instead of recursing.
    if (painting_ || TableGridLineStyle() == Qt::NoPen)
        return false;
    // The editor paints first, the grid lines go on top.
    painting_ = true;
    QApplication::sendEvent(watched, event);
    painting_ = false;
    QPainter painter(editor->viewport());
    PaintTableGrid(editor, painter);
    // The editor has already painted in the nested call. Passing the event on would paint it a
    // second time, over the grid lines.
    return true;
}

void InstallDocItemViews()
{
    // The object belongs to qApp and dies with it. QPointer then turns null, so a later
    // application can install the views again, while a repeated call does nothing.
    static QPointer<TRVItemViews> views;
    if (views || !qApp)
        return;
    views = new TRVItemViews(qApp);
    qApp->installEventFilter(views);
}
