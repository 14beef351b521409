// Long-text paragraph commands: alignment, direction, indents, wrap, spacing, border, colour.
#include "longtext/actions/rvapara.h"
#include "longtext/actions/rvahelpers.h"

#include <QHash>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/actions/rvalist.h"
#include "longtext/actions/rvaparadialog.h"

// ---- conversion ----

QList<QTextBlock> SelectedBlocks(TLongTextEdit* editor)
{
    QList<QTextBlock> blocks;
    if (!editor)
        return blocks;
    QTextDocument* doc = editor->document();
    const QTextCursor c = editor->textCursor();
    QTextTable* table = c.currentTable();
    // Takes the block holding `from` and each following one that starts at or before `to`. With
    // blocks starting at 0, 10 and 20, a selection from 5 to 20 gives all three, because the end
    // position already lies in the third.
    auto addRange = [&](int from, int to) {
        for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() <= to; b = b.next())
            blocks << b;
    };
    // A rectangle of cells is not one run of text positions: the range from its start to its end
    // would also run through cells beside the rectangle. So the cells are collected one by one,
    // row by row.
    if (c.hasComplexSelection() && table) {
        int row = 0, rows = 0, col = 0, cols = 0;
        c.selectedTableCells(&row, &rows, &col, &cols);
        for (int r = row; r < row + rows; ++r)
            for (int k = col; k < col + cols; ++k) {
                const QTextTableCell cell = table->cellAt(r, k);
                // A merged cell is returned for each grid position it covers. It counts only at
                // its own row and column, so a cell spanning 2 by 2 adds its paragraphs once and
                // not four times.
                if (cell.row() == r && cell.column() == k)
                    addRange(cell.firstPosition(), cell.lastPosition());
            }
    } else {
        // Without a selection both ends are the caret position, which leaves just the caret's
        // paragraph.
        addRange(c.selectionStart(), c.selectionEnd());
    }
    return blocks;
}

void ConvertParaStyles(TrvAction* action, TLongTextEdit* editor, const TRVParaChange& change)
{
    if (!editor || !editor->CanChange())
        return;
    QTextDocument* doc = editor->document();
    // The document's format list only grows, so the formats that the edit adds are those from this
    // index on. It has to be read before the first change.
    const int before = int(doc->allFormats().size());
    const QList<QTextBlock> blocks = SelectedBlocks(editor);
    // Keyed by the index of the old format: a hundred paragraphs sharing one format call `change`
    // and the event once, and then all receive the same result.
    QHash<int, QTextBlockFormat> converted;
    // Gives the replacement for one old format. A protected format comes back as it is, and the
    // comparison in the loop below then skips its paragraphs.
    auto convert = [&](int styleNo, const QTextBlockFormat& f) {
        if (ParaOptions(f) & rvpaoStyleProtect)
            return f;
        // The change works on a full copy, so properties it does not touch carry over, including
        // the object index by which Qt ties a paragraph to its list.
        QTextBlockFormat copy = f;
        change(copy, styleNo);
        const int named = RVAEvents().DoStyleNeeded(action, copy);
        if (named >= 0) {
            // The list is read after the event, so an index added during that call is in range
            // too. A negative or too large index, or one that is not a block format, falls through
            // to the converted copy.
            const QList<QTextFormat> all = doc->allFormats();
            if (named < all.size() && all.at(named).isBlockFormat())
                return all.at(named).toBlockFormat();
        }
        return copy;
    };
    // The size passed is the number of characters from the start of the first paragraph to the end
    // of the last: first at 10, last at 50 with length 20, gives 60. Without paragraphs it is 0,
    // because first() and last() need a list that is not empty.
    TLargeEdit large(doc, blocks.isEmpty() ? 0
                                            : blocks.last().position() + blocks.last().length()
                                                  - blocks.first().position());
    QTextCursor edit = editor->StepCursor();
    edit.beginEditBlock();
    try {
        for (const QTextBlock& b : blocks) {
            const int index = b.blockFormatIndex();
            auto it = converted.constFind(index);
            if (it == converted.constEnd())
                it = converted.insert(index, convert(index, b.blockFormat()));
            // A paragraph whose format would not change is not written, so it adds nothing to the
            // undo step.
            if (*it == b.blockFormat())
                continue;
            // Setting a block format alters no text, so the positions of the paragraphs still to
            // come stay valid.
            edit.setPosition(b.position());
            edit.setBlockFormat(*it);
        }
    } catch (...) {
        // The edit block has to be closed on this path as well, or the document would stay inside
        // an open edit. Paragraphs converted before the exception keep their new format, and the
        // new formats are not reported.
        edit.endEditBlock();
        throw;
    }
    edit.endEditBlock();
    // Reporting waits until the edit block is closed. The list holds character, list and other
    // formats as well, so only block formats are passed on.
    const QList<QTextFormat> all = doc->allFormats();
    for (int i = before; i < all.size(); ++i)
        if (all.at(i).isBlockFormat())
            RVAEvents().DoAddStyle(action, all.at(i));
}

// ---- TrvActionParaStyles ----

TrvActionParaStyles::TrvActionParaStyles(QObject* parent, int messageNumber) : TrvAction(parent, messageNumber) {}

void TrvActionParaStyles::ParaStyleConversion(TLongTextEdit* editor, int userData)
{
    // ApplyToParaStyle is the part each command supplies. It runs once per distinct format, not
    // once per paragraph, so an override must derive its result from the format and the action's
    // own values and must not count calls.
    ConvertParaStyles(this, editor, [&](QTextBlockFormat& style, int styleNo) {
        ApplyToParaStyle(editor, style, userData, styleNo);
    });
}

void TrvActionParaStyles::ExecuteOn(QWidget* target)
{
    // The editor may be null here; ConvertParaStyles returns at once in that case.
    ParaStyleConversion(GetEditor(target), 0);
}

void TrvActionParaStyles::RefreshChecked(QWidget* target, const std::function<bool(const QTextBlockFormat&)>& test,
                                         bool any)
{
    // Qt ignores setChecked on an action that is not checkable, so this comes before the state is
    // set below.
    setCheckable(true);
    TLongTextEdit* editor = GetEditor(target);
    bool enabled = BaseEnabled() && editor;
    bool checked = false;
    if (enabled) {
        try {
            const QTextCursor c = editor->textCursor();
            if (c.hasComplexSelection()) {
                // One loop serves both readings. With `any` false the answer starts as true and
                // the first failing paragraph turns it to false; with `any` true it starts as
                // false and the first passing one turns it to true. Either way the search stops
                // there.
                checked = !any;
                for (const QTextBlock& b : SelectedBlocks(editor))
                    if (test(b.blockFormat()) == any) {
                        checked = any;
                        break;
                    }
            } else {
                // An ordinary selection over several paragraphs is also judged by the caret's
                // paragraph alone.
                checked = test(c.blockFormat());
            }
        } catch (const std::exception&) {
            // asked at every idle step, where no box may open: a document it cannot read disables the action
            enabled = false;
        }
    }
    setEnabled(enabled);
    // A disabled action is shown unchecked, whatever the test gave before an exception.
    setChecked(enabled && checked);
}

// ---- paragraph dialog ----

TrvActionParagraph::TrvActionParagraph(QObject* parent) : TrvActionParaStyles(parent, 84) {}

TRVParaInfo TrvActionParagraph::SelectionParaInfo(TLongTextEdit* editor)
{
    TRVParaInfo info;
    // Starts with each property marked as common. The first paragraph supplies the values, and
    // each later one can only clear bits where it differs.
    info.ValidProperties = kAllParaInfo;
    bool seen = false;
    int lastIndex = -1;
    for (const QTextBlock& b : SelectedBlocks(editor)) {
        // Neighbours with the same format index add nothing new. Only the previous index is
        // remembered: formats A, A, B, A are read three times, and the repeated A merely compares
        // again.
        if (b.blockFormatIndex() == lastIndex)
            continue;
        lastIndex = b.blockFormatIndex();
        const QTextBlockFormat f = b.blockFormat();
        int spacing = 100;
        TRVLineSpacingType type = rvlsPercent;
        ParaLineSpacing(f, spacing, type);
        bool spacingKnown = true;
        // The dialog knows line spacing only as a percentage. Zero extra space between lines
        // equals 100 percent; another non-percent setting has no such value and is marked unknown.
        if (type == rvlsSpaceBetween && spacing == 0)
            spacing = 100;
        else if (type != rvlsPercent)
            spacingKnown = false;
        const int options = ParaOptions(f);
        if (!seen) {
            seen = true;
            info.Alignment = ParaAlignment(f);
            info.LeftIndent = ParaLeftIndent(f);
            info.RightIndent = ParaRightIndent(f);
            info.FirstIndent = ParaFirstIndent(f);
            info.SpaceBefore = ParaSpaceBefore(f);
            info.SpaceAfter = ParaSpaceAfter(f);
            info.LineSpacing = spacing;
            if (!spacingKnown)
                info.ValidProperties &= ~rvpimLineSpacing;
            info.KeepLinesTogether = options & rvpaoKeepLinesTogether;
            info.KeepWithNext = options & rvpaoKeepWithNext;
            info.Tabs = ParaTabs(f);
            continue;
        }
        // Compares with the values of the first paragraph. Left indents of 10, 10 and 20 clear the
        // bit at the third paragraph, and no later one sets it again.
        auto narrow = [&](int bit, bool same) {
            if (!same)
                info.ValidProperties &= ~bit;
        };
        narrow(rvpimAlignment, info.Alignment == ParaAlignment(f));
        narrow(rvpimLeftIndent, info.LeftIndent == ParaLeftIndent(f));
        narrow(rvpimRightIndent, info.RightIndent == ParaRightIndent(f));
        narrow(rvpimFirstIndent, info.FirstIndent == ParaFirstIndent(f));
        narrow(rvpimSpaceBefore, info.SpaceBefore == ParaSpaceBefore(f));
        narrow(rvpimSpaceAfter, info.SpaceAfter == ParaSpaceAfter(f));
        // The number alone is not enough: a spacing of another type could hold the same figure as
        // the first paragraph's percentage.
        narrow(rvpimLineSpacing, spacingKnown && info.LineSpacing == spacing);
        narrow(rvpimKeepLinesTogether, info.KeepLinesTogether == bool(options & rvpaoKeepLinesTogether));
        narrow(rvpimKeepWithNext, info.KeepWithNext == bool(options & rvpaoKeepWithNext));
        // Tabs are intersected instead of being marked as different: the list shrinks to what all
        // paragraphs have, and rvpimTabs stays set even when it ends up empty.
        const QList<TRVTab> own = ParaTabs(f);
        QList<TRVTab> common;
        for (const TRVTab& t : std::as_const(info.Tabs))
            if (own.contains(t))
                common << t;
        info.Tabs = common;
    }
    return info;
}

void TrvActionParagraph::ExecuteOn(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    if (!editor)
        return;
    // With the dialog, Info is replaced only on OK, so Cancel leaves both Info and the document as
    // they were. Without it, the values the caller put into Info are applied.
    if (UserInterface) {
        TRVParaInfo info = SelectionParaInfo(editor);
        if (!ExecuteParagraphDialog(info, editor))
            return;
        Info = info;
    }
    ParaStyleConversion(editor, 0);
}

void TrvActionParagraph::ApplyToParaStyle(TLongTextEdit*, QTextBlockFormat& style, int, int)
{
    // Only properties whose bit is set are written. A field left empty because the paragraphs
    // differed thus keeps each paragraph's own value.
    const int m = Info.ValidProperties;
    if (m & rvpimFirstIndent)
        SetParaFirstIndent(style, Info.FirstIndent);
    if (m & rvpimLeftIndent)
        SetParaLeftIndent(style, Info.LeftIndent);
    if (m & rvpimRightIndent)
        SetParaRightIndent(style, Info.RightIndent);
    if (m & rvpimSpaceBefore)
        SetParaSpaceBefore(style, Info.SpaceBefore);
    if (m & rvpimSpaceAfter)
        SetParaSpaceAfter(style, Info.SpaceAfter);
    if (m & rvpimAlignment)
        SetParaAlignment(style, Info.Alignment);
    if (m & rvpimLineSpacing)
        SetParaLineSpacing(style, Info.LineSpacing, rvlsPercent);
    // The option flags share one integer. It is read, changed bit by bit and written back, so
    // flags the dialog does not offer, such as rvpaoNoWrap, survive.
    int options = ParaOptions(style);
    if (m & rvpimKeepLinesTogether)
        options = Info.KeepLinesTogether ? options | rvpaoKeepLinesTogether : options & ~rvpaoKeepLinesTogether;
    if (m & rvpimKeepWithNext)
        options = Info.KeepWithNext ? options | rvpaoKeepWithNext : options & ~rvpaoKeepWithNext;
    SetParaOptions(style, options);
    if (m & rvpimTabs) {
        // Deleting comes before setting, so a position found in both lists ends up with the new
        // tab. Own tabs at 40 and 80, 40 deleted, and 80 and 120 set, give the new 80 and 120.
        QList<TRVTab> tabs;
        if (!Info.DeleteAllTabs)
            for (const TRVTab& t : ParaTabs(style))
                if (!Info.TabsToDelete.contains(t.Position))
                    tabs << t;
        for (const TRVTab& t : Info.Tabs) {
            // Each position holds one tab: a new one replaces the tab already there instead of
            // joining it.
            auto same = std::find_if(tabs.begin(), tabs.end(), [&](const TRVTab& o) { return o.Position == t.Position; });
            if (same != tabs.end())
                *same = t;
            else
                tabs << t;
        }
        std::sort(tabs.begin(), tabs.end(), [](const TRVTab& a, const TRVTab& b) { return a.Position < b.Position; });
        SetParaTabs(style, tabs);
    }
}

// ---- alignment ----

TrvActionAlignment::TrvActionAlignment(QObject* parent, int messageNumber, TRVAlignment alignment)
    : TrvActionParaStyles(parent, messageNumber), alignment_(alignment)
{
    setCheckable(true);
}

void TrvActionAlignment::RefreshState(QWidget* target)
{
    RefreshChecked(target, [this](const QTextBlockFormat& f) { return ParaAlignment(f) == alignment_; });
}

void TrvActionAlignment::ApplyToParaStyle(TLongTextEdit*, QTextBlockFormat& style, int, int)
{
    SetParaAlignment(style, alignment_);
}

TrvActionAlignLeft::TrvActionAlignLeft(QObject* parent) : TrvActionAlignment(parent, 92, rvaLeft) {}
TrvActionAlignRight::TrvActionAlignRight(QObject* parent) : TrvActionAlignment(parent, 94, rvaRight) {}
TrvActionAlignCenter::TrvActionAlignCenter(QObject* parent) : TrvActionAlignment(parent, 96, rvaCenter) {}
TrvActionAlignJustify::TrvActionAlignJustify(QObject* parent) : TrvActionAlignment(parent, 98, rvaJustify) {}

// ---- direction ----

TrvActionParaBiDi::TrvActionParaBiDi(QObject* parent, int messageNumber, TRVBiDiMode direction)
    : TrvActionParaStyles(parent, messageNumber), direction_(direction)
{
    setCheckable(true);
}

void TrvActionParaBiDi::RefreshState(QWidget* target)
{
    RefreshChecked(target, [this](const QTextBlockFormat& f) { return ParaBiDiMode(f) == direction_; });
}

void TrvActionParaBiDi::ApplyToParaStyle(TLongTextEdit*, QTextBlockFormat& style, int, int)
{
    // Returning early keeps a repeated command from swapping the alignment back.
    if (ParaBiDiMode(style) == direction_)
        return;
    SetParaBiDiMode(style, direction_);
    // Only left and right have a mirror image; centred and justified paragraphs keep their
    // alignment.
    const TRVAlignment a = ParaAlignment(style);
    if (a == rvaLeft)
        SetParaAlignment(style, rvaRight);
    else if (a == rvaRight)
        SetParaAlignment(style, rvaLeft);
}

TrvActionParaLTR::TrvActionParaLTR(QObject* parent) : TrvActionParaBiDi(parent, 192, rvbdLeftToRight) {}
TrvActionParaRTL::TrvActionParaRTL(QObject* parent) : TrvActionParaBiDi(parent, 194, rvbdRightToLeft) {}

// ---- indents ----

bool TrvActionIndent::RightToLeft(TLongTextEdit* editor, const QTextBlockFormat& style)
{
    const TRVBiDiMode mode = ParaBiDiMode(style);
    if (mode != rvbdUnspecified)
        return mode == rvbdRightToLeft;
    return editor->DefaultDirection() == Qt::RightToLeft;
}

void TrvActionIndent::ExecuteOn(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    if (!editor || !editor->CanChange())
        return;
    // one undo step: the indents, then the list items' levels (whose indents are their levels')
    QTextCursor step = editor->StepCursor();
    // ConvertParaStyles opens an edit block of its own. Qt counts nested blocks and finishes the
    // undo step with the outermost one, so the indents and the list levels are undone together.
    // The guard closes it on an exception too.
    step.beginEditBlock();
    const auto end = qScopeGuard([&] { step.endEditBlock(); });
    ParaStyleConversion(editor, 0);
    ChangeListLevels(this, editor, LevelStep());
}

TrvActionIndentInc::TrvActionIndentInc(QObject* parent) : TrvActionIndent(parent, 86) {}
TrvActionIndentDec::TrvActionIndentDec(QObject* parent) : TrvActionIndent(parent, 88) {}

void TrvActionIndentInc::ApplyToParaStyle(TLongTextEdit* editor, QTextBlockFormat& style, int, int)
{
    // List items move by level through ChangeListLevels in ExecuteOn; indenting them here as well
    // would shift them twice.
    if (ListItemFormat(style))
        return;
    // The indent grows on the side where the line begins. With the default step and limit, 100
    // becomes 124 and 190 stops at 200.
    if (RightToLeft(editor, style))
        SetParaRightIndent(style, qMin(ParaRightIndent(style) + IndentStep, IndentMax));
    else
        SetParaLeftIndent(style, qMin(ParaLeftIndent(style) + IndentStep, IndentMax));
}

void TrvActionIndentDec::ApplyToParaStyle(TLongTextEdit* editor, QTextBlockFormat& style, int, int)
{
    if (ListItemFormat(style))
        return;
    const int margin = int(editor->PageMargin());
    const bool rtl = RightToLeft(editor, style);
    // The indent never goes below zero: with a step of 24, 30 becomes 6 and then 0.
    const int indent = qMax(0, (rtl ? ParaRightIndent(style) : ParaLeftIndent(style)) - IndentStep);
    if (rtl)
        SetParaRightIndent(style, indent);
    else
        SetParaLeftIndent(style, indent);
    // A hanging first line must not start left of the page edge (right of it for right-to-left
    // text). With margin 20, indent 50 reduced to 26 and first line -60, the sum is -14, so the
    // first line is cut to -46.
    if (margin + indent + ParaFirstIndent(style) < 0)
        SetParaFirstIndent(style, -(margin + indent));
}

// ---- word wrap ----

TrvActionWordWrap::TrvActionWordWrap(QObject* parent) : TrvActionParaStyles(parent, 90)
{
    setCheckable(true);
}

void TrvActionWordWrap::RefreshState(QWidget* target)
{
    RefreshChecked(target, [](const QTextBlockFormat& f) { return !(ParaOptions(f) & rvpaoNoWrap); }, true);
}

void TrvActionWordWrap::ExecuteOn(QWidget* target)
{
    // Qt flips a checkable action's state before it emits triggered, so the state is read from the
    // document again. ApplyToParaStyle relies on it to know how the text stood before the command.
    RefreshState(target);
    TrvActionParaStyles::ExecuteOn(target);
}

void TrvActionWordWrap::ApplyToParaStyle(TLongTextEdit*, QTextBlockFormat& style, int, int)
{
    const int options = ParaOptions(style);
    // Checked means that text wraps now, so the command turns wrapping off. All formats follow
    // this one answer, so a mixed cell selection ends up uniform.
    SetParaOptions(style, isChecked() ? options | rvpaoNoWrap : options & ~rvpaoNoWrap);
}

// ---- line spacing ----

TrvActionLineSpacing::TrvActionLineSpacing(QObject* parent, int messageNumber, int percent)
    : TrvActionParaStyles(parent, messageNumber), percent_(percent)
{
    setCheckable(true);
}

void TrvActionLineSpacing::RefreshState(QWidget* target)
{
    RefreshChecked(target, [this](const QTextBlockFormat& f) {
        int value = 0;
        TRVLineSpacingType type = rvlsPercent;
        ParaLineSpacing(f, value, type);
        // The type is tested as well, so a spacing of another kind that happens to hold the value
        // 150 does not check the 150 percent command.
        return type == rvlsPercent && value == percent_;
    });
}

void TrvActionLineSpacing::ApplyToParaStyle(TLongTextEdit*, QTextBlockFormat& style, int, int)
{
    SetParaLineSpacing(style, percent_, rvlsPercent);
}

TrvActionLineSpacing100::TrvActionLineSpacing100(QObject* parent) : TrvActionLineSpacing(parent, 102, 100) {}
TrvActionLineSpacing150::TrvActionLineSpacing150(QObject* parent) : TrvActionLineSpacing(parent, 104, 150) {}
TrvActionLineSpacing200::TrvActionLineSpacing200(QObject* parent) : TrvActionLineSpacing(parent, 106, 200) {}

// ---- border ----

TrvActionParaBorder::TrvActionParaBorder(QObject* parent) : TrvActionParaStyles(parent, 108) {}

void TrvActionParaBorder::ExecuteOn(QWidget* target)
{
    Q_UNUSED(target);
}

void TrvActionParaBorder::ApplyToParaStyle(TLongTextEdit*, QTextBlockFormat&, int, int) {}

// ---- colour ----

TColor TrvActionParaCustomColor::GetCurrentColor(TLongTextEdit* editor)
{
    return ParaBackColor(editor->textCursor().blockFormat());
}

void TrvActionParaCustomColor::ApplyColor(TLongTextEdit* editor, int)
{
    // This class does not descend from TrvActionParaStyles, so it calls the shared conversion
    // directly and gets the same rules for protection, undo and reporting. The virtual call lets a
    // derived action add more than the colour.
    ConvertParaStyles(this, editor, [&](QTextBlockFormat& style, int) { ApplyColorToParaStyle(editor, style); });
}

void TrvActionParaCustomColor::ApplyColorToParaStyle(TLongTextEdit*, QTextBlockFormat& style)
{
    SetParaBackColor(style, Color());
}

TrvActionParaColor::TrvActionParaColor(QObject* parent) : TrvActionParaCustomColor(parent, 100) {}

void TrvActionParaColorAndPadding::ApplyColorToParaStyle(TLongTextEdit* editor, QTextBlockFormat& style)
{
    TrvActionParaColor::ApplyColorToParaStyle(editor, style);
    // Starting from the present padding keeps the sides that are not chosen. The loop writes by
    // index, so it relies on four entries here; Sides and Padding may be shorter, since value()
    // then gives false and 0.
    QList<int> padding = ParaPadding(style);
    for (int side = 0; side < 4; ++side) {
        if (!Sides.value(side))
            continue;
        const int p = Padding.value(side);
        padding[side] = p;
        switch (side) {
        // The indent is raised to the padding but never lowered: with padding 15, an indent of 10
        // becomes 15 and one of 30 stays.
        case 0: SetParaLeftIndent(style, qMax(ParaLeftIndent(style), p)); break;
        case 1: SetParaSpaceBefore(style, qMax(ParaSpaceBefore(style), p)); break;
        case 2: SetParaRightIndent(style, qMax(ParaRightIndent(style), p)); break;
        default: SetParaSpaceAfter(style, qMax(ParaSpaceAfter(style), p)); break;
        }
    }
    SetParaPadding(style, padding);
}
