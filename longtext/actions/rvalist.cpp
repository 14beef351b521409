// Bullets and numbering of long-text paragraphs: list styles, levels and their commands.
#include "longtext/actions/rvalist.h"

#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <algorithm>
#include <cmath>

#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/actions/rvaformats.h"
#include "longtext/actions/rvalistgallery.h"
#include "longtext/actions/rvapara.h"

namespace {

// A list paragraph's own number and level (its list follows them).
constexpr int kParaListNumber = QTextFormat::UserProperty + 16;
// The number and level on the block format are what a command writes; RebuildLists then derives
// the QTextList from them. A command that changes lists therefore edits these properties and
// leaves the moving between lists to the rebuild.
constexpr int kParaListLevel = QTextFormat::UserProperty + 17;

// Holds a level in 0..kListLevels - 1, so that it can index the per-level arrays below. A
// paragraph without the level property reads as 0, the first level.
int Level(int level)
{
    return qBound(0, level, kListLevels - 1);
}

// Goes by the first character alone. An empty marker gives a null QChar, which matches no case and
// ends as a disc, as does the dot QChar(183) of the default bullets.
QTextListFormat::Style BulletStyle(const QString& marker)
{
    const QChar m = marker.isEmpty() ? QChar() : marker.at(0);
    if (m == QLatin1Char('o') || m == QChar(0x25CB) || m == QChar(0x25E6))
        return QTextListFormat::ListCircle;
    if (m == QChar(167) || m == QChar(0x25AA) || m == QChar(0x25A0))
        return QTextListFormat::ListSquare;
    return QTextListFormat::ListDisc;
}

// intProperty returns 0 for a property that is not set, so without the hasProperty test a list
// from elsewhere would pass for level 0 of sheet style 0.
bool SameList(const QTextList* list, int number, int level)
{
    const QTextListFormat f = list->format();
    return f.intProperty(kListNumberProperty) == number && f.hasProperty(kListNumberProperty)
           && f.intProperty(kListLevelProperty) == level;
}

void LeaveList(const QTextBlock& b, QTextCursor& edit)
{
    // The list is left before the format is read: a format read earlier would still name the list
    // and setBlockFormat would put the paragraph back into it. Qt also adds the list's indent to a
    // paragraph on leaving, which is why BlockIndent is cleared below.
    if (QTextList* l = b.textList())
        l->remove(b);
    QTextBlockFormat f = b.blockFormat();
    f.clearProperty(QTextFormat::BlockIndent);
    f.clearProperty(kParaListNumber);
    f.clearProperty(kParaListLevel);
    f.clearProperty(rvfpListRestart);
    RestoreParaIndents(f);
    edit.setPosition(b.position());
    edit.setBlockFormat(f);
}

// Puts every paragraph of a sheet list into its QTextList: the paragraphs of
// one number and level count on through the document, a deeper level starts
// again after an item of a shallower one, a restart starts a new list.
void RebuildLists(QTextDocument* doc, QTextCursor& edit)
{
    const TRVListStyleSheet* sheet = ListStyleSheet(doc);
    // Without a sheet the count is 0, so each paragraph takes the branch for unknown numbers and
    // the sheet is not dereferenced further down.
    const int styles = sheet ? int(sheet->Styles.size()) : 0;
    // For each style number, the list now open at each level; a null entry means that the next
    // paragraph of that level starts a list.
    QHash<int, QList<QTextList*>> current;
    // Lists already claimed in this pass. It stops a list from being taken up again after a
    // restart, and lets each list's format be checked just once.
    QSet<QTextList*> used;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat bf = b.blockFormat();
        // The property is tested first because a missing one would read as 0, a valid style
        // number.
        const int number = bf.hasProperty(kParaListNumber) ? bf.intProperty(kParaListNumber) : -1;
        QTextList* own = b.textList();
        if (number < 0 || number >= styles) {
            // Only a list made from the sheet is dissolved here. One without the number property,
            // such as a list just read and not yet adopted, stays as it is.
            if (own && own->format().hasProperty(kListNumberProperty))
                LeaveList(b, edit);
            continue;
        }
        const int level = Level(bf.intProperty(kParaListLevel));
        QList<QTextList*>& lists = current[number];
        if (lists.isEmpty())
            lists.resize(kListLevels);
        QTextList*& slot = lists[level];
        // Clearing the slot does not force a new list: a paragraph that already heads its own list
        // gets it back below, so repeated rebuilds leave a restarted list alone.
        if (bf.boolProperty(rvfpListRestart))
            slot = nullptr;
        // With levels 0, 1, 0, 1 the second 0 clears the slot of level 1, so the last paragraph
        // opens a new list and counts from the start instead of going on as the second item.
        for (int deeper = level + 1; deeper < kListLevels; ++deeper)
            lists[deeper] = nullptr;
        const QTextListFormat wanted = ListFormatFor(sheet->Styles.at(number), number, level);
        // Keeps the paragraph's present list where possible, so an unchanged document gets no new
        // lists. If A, B and C share a list and C gains a restart, A has already claimed that
        // list, so C fails the used test and gets one of its own.
        if (!slot && own && !used.contains(own) && SameList(own, number, level))
            slot = own;
        if (!slot) {
            edit.setPosition(b.position());
            // createList makes the paragraph under the cursor the first item, so no add is needed
            // on this path.
            slot = edit.createList(wanted);
        } else if (own != slot) {
            if (own) {
                // Qt adds the list's indent to a paragraph that leaves it: it keeps its own
                const int indent = bf.indent();
                // The format is read again after this call: bf still names the old list, and
                // writing it back would undo the removal.
                own->remove(b);
                if (b.blockFormat().indent() != indent) {
                    QTextBlockFormat f = b.blockFormat();
                    f.setIndent(indent);
                    edit.setPosition(b.position());
                    edit.setBlockFormat(f);
                }
            }
            slot->add(b);
        }
        if (!used.contains(slot)) {
            used.insert(slot);
            // Compared first, so that a list already in its wanted format causes no change to the
            // document.
            if (slot->format() != wanted)
                slot->setFormat(wanted);
        }
    }
}

// Runs the edit as one undo step, then puts the lists in order.
template <class F>
void ListEdit(TLongTextEdit* editor, F&& change)
{
    // A missing or read-only editor is passed over without a word, so the commands built on this
    // need no check of their own for safety of the edit.
    if (!editor || !editor->CanChange())
        return;
    QTextDocument* doc = editor->document();
    QTextCursor edit = editor->StepCursor();
    edit.beginEditBlock();
    // The edit block must be closed on an exception too, or the document would stay inside an
    // unfinished edit. The exception then goes on to the caller.
    try {
        change(doc, edit);
        // Runs inside the same edit block, so one undo takes back both the paragraph properties
        // and the lists derived from them.
        RebuildLists(doc, edit);
    } catch (...) {
        edit.endEditBlock();
        throw;
    }
    edit.endEditBlock();
}

// Takes any number, -1 included, and answers null when the sheet has no such style, so callers can
// pass BlockListNumber's result straight in. The pointer leads into the sheet's own list: use it
// before styles are added.
const TRVListStyle* StyleOf(const QTextDocument* doc, int number)
{
    const TRVListStyleSheet* sheet = ListStyleSheet(doc);
    return sheet && number >= 0 && number < sheet->Styles.size() ? &sheet->Styles.at(number) : nullptr;
}

// The number the panel names for the style, or -1.
int NamedStyle(TrvAction* action, const QTextDocument* doc, const TRVListStyle& style)
{
    const TRVListStyleSheet* sheet = ListStyleSheet(doc);
    // The style is offered with number -1, as it has no place in the sheet yet. The answer counts
    // only if it is a valid index of the sheet.
    const int n = RVAEvents().DoStyleNeeded(action, ListFormatFor(style, -1, 0));
    return sheet && n >= 0 && n < sheet->Styles.size() ? n : -1;
}

// Takes the style by value, so clearing Standard does not touch the caller's. The panel is told
// after the style has been added, when its number is known.
int AppendStyle(TrvAction* action, QTextDocument* doc, TRVListStyle style)
{
    style.Standard = false;
    const int n = EnsureListStyleSheet(doc)->Add(style);
    RVAEvents().DoAddStyle(action, ListFormatFor(style, n, 0));
    return n;
}

// The first style with these levels, or -1.
int EqualStyle(const QTextDocument* doc, const QList<TRVListLevel>& levels)
{
    const TRVListStyleSheet* sheet = ListStyleSheet(doc);
    return sheet ? sheet->Find(levels) : -1;
}

// The first style with these levels that no paragraph uses, or -1.
int UnusedStyle(const QTextDocument* doc, const QList<TRVListLevel>& levels)
{
    const TRVListStyleSheet* sheet = ListStyleSheet(doc);
    if (!sheet)
        return -1;
    // Paragraphs of one number count on through the document, so a new numbered list needs a style
    // nobody uses; with a used one it would continue the other list.
    QList<int> used = UsedListNumbers(doc);
    for (int i = 0; i < sheet->Styles.size(); ++i)
        if (!used.contains(i) && sheet->Styles.at(i).Levels == levels)
            return i;
    return -1;
}

// A list read from outside, on its way into the sheet.
struct TReadGroup {
    struct Item {
        QTextBlock Block;
        int Level = -1;     // -1: by its list's indent among the group's
        int QtIndent = 0;
        qreal Total = -1;   // its text's distance from the margin, -1 not given
        qreal Margin = 0;   // its own margin
    };
    QList<Item> Items;
    // Sized in advance so that a level can index it directly. An entry means something only once
    // its Given is set.
    QList<TReadListLevel> Levels = QList<TReadListLevel>(kReadListLevels);
};

// The sheet's level for a level read, its indent (px) given.
TRVListLevel SheetLevel(const TReadListLevel& read, int level, int left, int first)
{
    // Both indents are in pixels, and first is relative to left: left 48 with first -24 puts the
    // marker at 24. Bullet styles return from the switch with a fixed font and character; numbered
    // ones go on to build their format string.
    TRVListLevel l;
    l.LeftIndent = left;
    l.MarkerIndent = std::max(0, left + first);
    switch (read.Style) {
    case QTextListFormat::ListCircle:
        l.FontName = QStringLiteral("Courier New");
        l.FormatString = QStringLiteral("o");
        l.FontSize = 12;
        return l;
    case QTextListFormat::ListSquare:
        l.FontName = QStringLiteral("Wingdings");
        l.Charset = 2;
        l.FormatString = QString(QChar(167));
        l.FontSize = 12;
        return l;
    case QTextListFormat::ListUpperRoman: l.ListType = rvlstUpperRoman; break;
    case QTextListFormat::ListLowerRoman: l.ListType = rvlstLowerRoman; break;
    case QTextListFormat::ListUpperAlpha: l.ListType = rvlstUpperAlpha; break;
    case QTextListFormat::ListLowerAlpha: l.ListType = rvlstLowerAlpha; break;
    case QTextListFormat::ListDecimal: l.ListType = rvlstDecimal; break;
    default:
        l.FontName = QStringLiteral("Symbol");
        l.Charset = 2;
        l.FormatString = QString(QChar(183));
        l.FontSize = 12;
        return l;
    }
    // Only "%1" is replaced, the percent sign before it stays: level 2 with prefix "(" and suffix
    // ")" becomes "(%2:s)". ListFormatFor looks for the same placeholder to split the string
    // again.
    l.FormatString = read.Prefix + QStringLiteral("%%1:s").arg(level) + read.Suffix;
    return l;
}

// The sheet's levels for the group: each level read with its marks and indent (in
// whole list steps, the rest the items' margin), one not read as the nearest level read above (else below) it,
// a step of the editor's lists further in for each level between.
QList<TRVListLevel> SheetLevels(const TReadGroup& group)
{
    constexpr int step = int(kListIndentWidth);
    const auto left = [&](const TReadListLevel& l, int level) {
        // No indent was read: the text stands one step in at the first level and two more for each
        // deeper one, so level 2 stands at five steps.
        if (l.LeftTwips < 0)
            return step + 2 * step * level;
        // 15 twips make a pixel at 96 dpi. The indent is rounded down to whole steps, at least
        // one; the small addition keeps a value that is a whole number of steps from falling to
        // the step below through floating-point error.
        return step * std::max(1, int(std::floor(l.LeftTwips / 15.0 / step + 1e-6)));
    };
    QList<TRVListLevel> levels;
    for (int level = 0; level < kListLevels; ++level) {
        // If only level 1 was read, levels 2 and deeper find it on the way down and level 0 finds
        // it on the way up. The upward search stops at the last level even if nothing was given.
        int from = level;
        while (from >= 0 && !group.Levels.at(from).Given)
            --from;
        if (from < 0)
            for (from = level; from < kListLevels - 1 && !group.Levels.at(from).Given;)
                ++from;
        const TReadListLevel& read = group.Levels.at(from);
        // A borrowed level is shifted by two steps per level of distance, in either direction:
        // with level 1 read at three steps, level 0 gets one and level 3 gets seven. The max below
        // keeps at least one step.
        const int own = from == level || read.LeftTwips < 0 ? left(read, level)
                                                            : left(read, from) + 2 * step * (level - from);
        // Without an indent read, the marker stands one step left of the text. A positive
        // first-line indent is cut to 0 below, so the marker never stands to the right of the
        // text.
        const int first = read.Given && read.LeftTwips >= 0 ? int(std::lround(read.FirstTwips / 15.0)) : -step;
        levels << SheetLevel(read, level, std::max(step, own), std::min(0, first));
    }
    return levels;
}

} // namespace

void AdoptReadLists(QTextDocument* doc, int from, int to)
{
    if (!doc)
        return;
    // Works in two passes: the first only sorts the paragraphs into groups, one per list read; the
    // second finds or adds a sheet style for each group and marks its paragraphs. RebuildLists
    // then does the move into sheet lists.
    QList<TReadGroup> groups;
    QHash<int, int> byList;   // a list read by its key: its group
    int run = -1;             // the group of the list items just before, read without a key
    int runIndent = 0;        // the least indent of its lists
    QHash<const QTextList*, int> groupOf;   // of the lists read without a key
    for (QTextBlock b = doc->findBlock(std::max(0, from)); b.isValid() && b.position() <= to; b = b.next()) {
        const QTextList* list = b.textList();
        // A plain paragraph or one already in a sheet list ends the run, so a later list without a
        // key cannot count as nested in the lists before it.
        if (!list || list->format().hasProperty(kListNumberProperty)) {
            run = -1;
            continue;
        }
        const QTextListFormat lf = list->format();
        const int key = lf.intProperty(kReadListProperty);
        // without a key: a list goes on in its group; another joins the lists just before
        // when nested in them, else it is a list of its own
        int g = key > 0 ? byList.value(key, -1) : groupOf.value(list, -1);
        // After a list of indent 1, a new list of indent 2 joins the group as a deeper level,
        // while another new list of indent 1 does not exceed runIndent and opens its own group.
        if (key <= 0 && g < 0 && run >= 0 && lf.indent() > runIndent)
            g = run;
        if (g < 0) {
            groups << TReadGroup();
            g = int(groups.size()) - 1;
            if (key > 0)
                byList.insert(key, g);
        }
        if (key <= 0) {
            if (run != g)
                runIndent = lf.indent();
            run = g;
            runIndent = std::min(runIndent, lf.indent());
            groupOf.insert(list, g);
        }
        TReadGroup& group = groups[g];
        TReadGroup::Item item;
        item.Block = b;
        item.QtIndent = lf.indent();
        item.Level = lf.hasProperty(kListLevelProperty) ? Level(lf.intProperty(kListLevelProperty)) : -1;
        // where its text stands as the file gives it; else its margin is its own, beyond its level
        const QTextBlockFormat bf = b.blockFormat();
        // (a list of no indent stands where its margin puts it)
        item.Total = bf.hasProperty(kReadListLeftProperty) ? bf.intProperty(kReadListLeftProperty) / 15.0
                     : lf.indent() <= 0                     ? std::max<qreal>(0, bf.leftMargin())
                                                            : -1;
        item.Margin = std::max<qreal>(0, bf.leftMargin());
        group.Items << item;
        const QList<TReadListLevel> read = ReadListLevelsOf(lf);
        // The first list that gives a level decides it; later lists of the group only fill the
        // gaps.
        for (int i = 0; i < kListLevels; ++i)
            if (!group.Levels.at(i).Given && read.at(i).Given)
                group.Levels[i] = read.at(i);
    }
    if (groups.isEmpty())
        return;
    QTextCursor edit(doc);
    edit.beginEditBlock();
    // Closes the edit block on every way out, exceptions included, and after the final
    // RebuildLists, so that the whole adoption is one undo step.
    const auto end = qScopeGuard([&] { edit.endEditBlock(); });
    QList<int> used = UsedListNumbers(doc);
    TRVListStyleSheet* sheet = EnsureListStyleSheet(doc);
    for (TReadGroup& group : groups) {
        // Lists read without their levels: by their indents, the least the first level.
        QList<int> indents;
        for (const TReadGroup::Item& item : std::as_const(group.Items))
            if (item.Level < 0 && !indents.contains(item.QtIndent))
                indents << item.QtIndent;
        // The position in the sorted list becomes the level: indents 1, 3 and 4 give levels 0, 1
        // and 2. Indents beyond the last level are held at it.
        std::sort(indents.begin(), indents.end());
        for (TReadGroup::Item& item : group.Items) {
            if (item.Level < 0)
                item.Level = Level(int(indents.indexOf(item.QtIndent)));
            TReadListLevel& level = group.Levels[item.Level];
            if (level.Given)
                continue;
            const QTextListFormat lf = item.Block.textList()->format();
            level.Style = lf.style();
            level.Prefix = lf.numberPrefix();
            // Qt shows "." after the number when no suffix is set, but numberSuffix() then returns
            // an empty string, so the point has to be supplied here.
            level.Suffix = lf.hasProperty(QTextFormat::ListNumberSuffix) ? lf.numberSuffix() : QStringLiteral(".");
            if (lf.boolProperty(kReadListIndentGivenProperty) && lf.indent() > 0) {
                // where it was written: its indent in the editor's steps, the mark a step left of the text
                level.LeftTwips = int(lf.indent() * kListIndentWidth * 15);
                level.FirstTwips = int(-kListIndentWidth * 15);
            }
            level.Given = true;
        }
        TRVListStyle style;
        style.StyleName = QString::number(sheet->Styles.size() + 1);
        style.Standard = false;
        style.Levels = SheetLevels(group);
        int number = sheet->Find(style.Levels);
        // The style is already used in the document or by an earlier group, so the first paragraph
        // must restart or it would count on from there.
        const bool restart = number >= 0 && used.contains(number);
        if (number < 0)
            number = sheet->Add(style);
        // a list of its own: the next one read with the same levels starts again
        used << number;
        bool first = true;
        // a list read that follows another of its level with no item of a shallower one
        // between starts again, as it did where it was read
        QHash<int, const QTextList*> seen;
        int last = -1;
        for (const TReadGroup::Item& item : std::as_const(group.Items)) {
            const QTextList* own = item.Block.textList();
            // For a level not seen yet the default is the list itself, so its first item never
            // counts as again. A list at level 0 directly followed by another at level 0 does.
            // After a shallower item no mark is needed, since RebuildLists starts deeper levels
            // anew.
            const bool again = seen.value(item.Level, own) != own && last >= item.Level;
            seen.insert(item.Level, own);
            last = item.Level;
            QTextBlockFormat f = item.Block.blockFormat();
            // What the text stands in beyond its level stays its margin.
            const int extra =
                std::max(0, int(std::lround(item.Total < 0 ? item.Margin
                                                           : item.Total - sheet->Styles.at(number).Levels.at(item.Level).LeftIndent)));
            // The margins read are cleared before ParkParaIndents sees the format, as the level
            // and the extra now express them. The extra is set only afterwards, so it is not
            // parked.
            f.clearProperty(QTextFormat::BlockLeftMargin);
            f.clearProperty(QTextFormat::TextIndent);
            f.clearProperty(kReadListLeftProperty);
            ParkParaIndents(f);
            if (extra > 0) {
                f.setProperty(rvfpListLeftIndent, extra);
                f.setLeftMargin(extra);
            }
            f.setProperty(kParaListNumber, number);
            f.setProperty(kParaListLevel, item.Level);
            if ((restart && first) || again)
                f.setProperty(rvfpListRestart, true);
            else
                f.clearProperty(rvfpListRestart);
            edit.setPosition(item.Block.position());
            edit.setBlockFormat(f);
            first = false;
        }
    }
    UseListIndentWidth(doc);
    RebuildLists(doc, edit);
}

// Qt draws a list's indent as a count times the document's indent width. ListFormatFor works out
// that count with kListIndentWidth, so the document has to use the same width.
void UseListIndentWidth(QTextDocument* doc)
{
    if (doc->indentWidth() != kListIndentWidth)
        doc->setIndentWidth(kListIndentWidth);
}

// Needs both the property and a real list. A paragraph that was just marked but not yet rebuilt
// can therefore still answer -1.
int BlockListNumber(const QTextBlock& block)
{
    const QTextBlockFormat f = block.blockFormat();
    return f.hasProperty(kParaListNumber) && block.textList() ? f.intProperty(kParaListNumber) : -1;
}

bool ListItemFormat(const QTextBlockFormat& format)
{
    return format.hasProperty(kParaListNumber) && format.intProperty(kParaListNumber) >= 0;
}

// Answers 0 for a paragraph outside a list too; ask BlockListNumber first where the difference
// matters.
int BlockListLevel(const QTextBlock& block)
{
    return Level(block.blockFormat().intProperty(kParaListLevel));
}

QTextListFormat ListFormatFor(const TRVListStyle& style, int number, int level)
{
    // A level beyond those the style has uses its last one, and a style with no levels a
    // default-made level, so the caller need not check the count.
    const TRVListLevel lv = style.Levels.isEmpty() ? TRVListLevel() : style.Levels.value(level, style.Levels.last());
    QTextListFormat f;
    switch (lv.ListType) {
    case rvlstBullet: f.setStyle(BulletStyle(lv.FormatString)); break;
    case rvlstDecimal: f.setStyle(QTextListFormat::ListDecimal); break;
    case rvlstLowerAlpha: f.setStyle(QTextListFormat::ListLowerAlpha); break;
    case rvlstUpperAlpha: f.setStyle(QTextListFormat::ListUpperAlpha); break;
    case rvlstLowerRoman: f.setStyle(QTextListFormat::ListLowerRoman); break;
    case rvlstUpperRoman: f.setStyle(QTextListFormat::ListUpperRoman); break;
    }
    // Rounded to whole indent steps and at least one, so small indents do not lose their step
    // altogether.
    f.setIndent(qMax(1, int(std::lround(lv.LeftIndent / kListIndentWidth))));
    if (lv.ListType != rvlstBullet) {
        const QString own = QStringLiteral("%%1:s").arg(level);
        const int at = lv.FormatString.indexOf(own);
        // At level 0, "(%0:s)" splits into prefix "(" and suffix ")". Without a placeholder for
        // this level the whole string becomes the suffix.
        f.setNumberPrefix(at < 0 ? QString() : lv.FormatString.left(at));
        f.setNumberSuffix(at < 0 ? lv.FormatString : lv.FormatString.mid(at + own.size()));
    }
    // These two let SameList recognise the list in a later rebuild. Callers pass -1 as number for
    // a style that has no place in the sheet.
    f.setProperty(kListNumberProperty, number);
    f.setProperty(kListLevelProperty, level);
    return f;
}

void ApplyListStyle(TLongTextEdit* editor, int number, int level, int startFrom, bool useStart)
{
    Q_UNUSED(startFrom);   // Qt's lists count from 1
    ListEdit(editor, [&](QTextDocument* doc, QTextCursor& edit) {
        UseListIndentWidth(doc);
        bool first = true;
        for (const QTextBlock& b : SelectedBlocks(editor)) {
            QTextBlockFormat f = b.blockFormat();
            const int own = BlockListNumber(b) >= 0 ? BlockListLevel(b) : 0;
            ParkParaIndents(f);
            f.setProperty(kParaListNumber, number);
            // A negative level keeps the level of a paragraph already in a sheet list and gives
            // others the first. The format still names the old list; the rebuild at the end of
            // ListEdit moves the paragraph.
            f.setProperty(kParaListLevel, level < 0 ? own : Level(level));
            // Only the first paragraph restarts. The mark is cleared on the rest, or an old one
            // would split the selection into several lists.
            if (useStart && first)
                f.setProperty(rvfpListRestart, true);
            else
                f.clearProperty(rvfpListRestart);
            edit.setPosition(b.position());
            edit.setBlockFormat(f);
            first = false;
        }
    });
}

void RemoveLists(TLongTextEdit* editor)
{
    ListEdit(editor, [&](QTextDocument*, QTextCursor& edit) {
        // Tests for any list rather than a sheet number, so lists that were never adopted are
        // removed too.
        for (const QTextBlock& b : SelectedBlocks(editor))
            if (b.textList())
                LeaveList(b, edit);
    });
}

void ChangeListLevels(TrvAction* action, TLongTextEdit* editor, int delta)
{
    Q_UNUSED(action);
    const QList<QTextBlock> blocks = SelectedBlocks(editor);
    // Checked before ListEdit, so that a selection without sheet lists makes no edit at all.
    if (std::none_of(blocks.begin(), blocks.end(), [](const QTextBlock& b) { return BlockListNumber(b) >= 0; }))
        return;
    ListEdit(editor, [&](QTextDocument*, QTextCursor& edit) {
        for (const QTextBlock& b : blocks) {
            if (BlockListNumber(b) < 0)
                continue;
            QTextBlockFormat f = b.blockFormat();
            // The clamp holds the ends: level 0 with delta -1 stays 0, and the paragraph stays in
            // its list.
            f.setProperty(kParaListLevel, Level(BlockListLevel(b) + delta));
            edit.setPosition(b.position());
            edit.setBlockFormat(f);
        }
    });
}

// Lists the numbers in the order of their first paragraph, without repeats. Sheet styles no
// paragraph uses do not appear.
QList<int> UsedListNumbers(const QTextDocument* doc)
{
    QList<int> used;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const int n = BlockListNumber(b);
        if (n >= 0 && !used.contains(n))
            used << n;
    }
    return used;
}

QList<TRVListLevel> DefaultBulletLevels()
{
    QList<TRVListLevel> levels;
    for (int i = 0; i < kListLevels; ++i) {
        TRVListLevel l;
        // Text stands at 24, 72, 120 and so on, with the marker 24 to its left. The three markers
        // repeat every three levels, and BulletStyle turns them into disc, circle and square.
        l.LeftIndent = 24 + 48 * i;
        l.MarkerIndent = 48 * i;
        l.FontSize = 12;
        switch (i % 3) {
        case 0: l.FontName = QStringLiteral("Symbol"); l.Charset = 2; l.FormatString = QString(QChar(183)); break;
        case 1: l.FontName = QStringLiteral("Courier New"); l.FormatString = QStringLiteral("o"); break;
        default: l.FontName = QStringLiteral("Wingdings"); l.Charset = 2; l.FormatString = QString(QChar(167)); break;
        }
        levels << l;
    }
    return levels;
}

QList<TRVListLevel> DefaultNumberingLevels()
{
    QList<TRVListLevel> levels;
    for (int i = 0; i < kListLevels; ++i) {
        TRVListLevel l;
        l.ListType = rvlstDecimal;
        // Gives "%0:s." for the first level and "%1:s." for the second, so a level shows its own
        // number and not those above it.
        l.FormatString = QStringLiteral("%%1:s.").arg(i);
        l.LeftIndent = 24 + 48 * i;
        l.MarkerIndent = 48 * i;
        l.FontSize = 10;
        levels << l;
    }
    return levels;
}

// ---- TrvActionParaList ----

TrvActionParaList::TrvActionParaList(QObject* parent) : TrvAction(parent, 66) {}

void TrvActionParaList::ExecuteOn(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    if (!editor || !editor->CanChange())
        return;
    TRVListGalleryChoice choice;
    if (!ExecuteListGallery(editor, choice))
        return;
    // A choice without a style arrives as null, which ApplyChoice takes as the wish to remove the
    // lists.
    ApplyChoice(editor, choice.HasStyle ? &choice.Style : nullptr, choice.StyleIndex, choice.UseStart,
                choice.StartFrom);
}

void TrvActionParaList::ApplyChoice(TLongTextEdit* editor, const TRVListStyle* style, int styleIndex, bool useStart,
                                    int startFrom)
{
    if (!style) {
        RemoveLists(editor);
        return;
    }
    QTextDocument* doc = editor->document();
    int n = styleIndex;
    const bool numbered = style->HasNumberedLevel();
    // Bullets do not count, so sharing a style does no harm: the panel's style comes first, then
    // an equal one. Numbering looks for an unused style first, so that the new list does not
    // continue another. A style index from the gallery skips both searches.
    if (n < 0 && !numbered) {
        n = NamedStyle(this, doc, *style);
        if (n < 0)
            n = EqualStyle(doc, style->Levels);
    } else if (n < 0) {
        n = UnusedStyle(doc, style->Levels);
        if (n < 0)
            n = NamedStyle(this, doc, *style);
    }
    if (n < 0)
        n = AppendStyle(this, doc, *style);
    if (numbered)
        ApplyListStyle(editor, n, -1, startFrom, useStart);
    else
        ApplyListStyle(editor, n, -1, 1, false);
    // Read back from the sheet, as the style used may be the panel's rather than the one chosen.
    // It is a copy, so what the switches learn does not depend on the sheet afterwards.
    const QList<TRVListLevel> levels = StyleOf(doc, n) ? StyleOf(doc, n)->Levels : style->Levels;
    // Hands the levels to the linked switch and, with SyncSwitchers, to sibling actions of the
    // same type. The sample is a null pointer that only carries the type and is never
    // dereferenced.
    auto teach = [&](auto* linked, auto* sample) {
        using T = std::remove_pointer_t<decltype(sample)>;
        if (linked)
            linked->ListLevels = levels;
        if (SyncSwitchers && parent())
            for (QObject* o : parent()->children())
                if (auto* s = qobject_cast<T*>(o))
                    s->ListLevels = levels;
    };
    // A style that mixes bullets and numbers teaches neither switch, as it fits neither.
    if (!numbered)
        teach(LinkedBullets.data(), static_cast<TrvActionParaBullets*>(nullptr));
    else if (style->AllLevelsNumbered())
        teach(LinkedNumbering.data(), static_cast<TrvActionParaNumbering*>(nullptr));
}

// ---- switches ----

TrvActionCustomParaListSwitcher::TrvActionCustomParaListSwitcher(QObject* parent, int messageNumber)
    : TrvAction(parent, messageNumber)
{
    setCheckable(true);
}

bool TrvActionCustomParaListSwitcher::SelectionChecked(TLongTextEdit* editor) const
{
    int number = -1;
    for (const QTextBlock& b : SelectedBlocks(editor)) {
        const int n = BlockListNumber(b);
        if (n < 0)
            return false;
        if (number < 0) {
            // The levels are compared once, for the first paragraph; the others must then have the
            // same number. Two styles with equal levels but different numbers leave the switch
            // unchecked.
            const TRVListStyle* style = StyleOf(editor->document(), n);
            if (!style || style->Levels != ListLevels)
                return false;
            number = n;
        } else if (n != number) {
            return false;
        }
    }
    return true;
}

void TrvActionCustomParaListSwitcher::RefreshState(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    bool enabled = BaseEnabled() && editor;
    bool checked = false;
    if (enabled) {
        try {
            checked = SelectionChecked(editor);
        } catch (const std::exception&) {
            // asked at every idle step, where no box may open: a document it cannot read disables the action
            enabled = false;
        }
    }
    setEnabled(enabled);
    setChecked(enabled && checked);
}

void TrvActionCustomParaListSwitcher::ExecuteOn(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    if (!editor || !editor->CanChange())
        return;
    // The same test that sets the check mark decides here, so a click on a checked switch removes
    // the lists. A partly listed selection counts as unchecked and becomes one list style
    // throughout.
    if (SelectionChecked(editor))
        RemoveLists(editor);
    else
        ApplyListStyle(editor, ListNumber(editor), -1, 1, false);
}

TRVListStyle TrvActionCustomParaListSwitcher::NewStyle() const
{
    TRVListStyle s;
    s.StyleName = QStringLiteral("2");
    s.OneLevelPreview = true;
    s.Standard = false;
    // Takes the switch's present levels, which ApplyChoice may have replaced since the defaults
    // were set.
    s.Levels = ListLevels;
    return s;
}

int TrvActionCustomParaListSwitcher::AddStyle(TLongTextEdit* editor, const TRVListStyle& style)
{
    return AppendStyle(this, editor->document(), style);
}

TrvActionParaBullets::TrvActionParaBullets(QObject* parent) : TrvActionCustomParaListSwitcher(parent, 68)
{
    GetDefaultLevels(ListLevels);
}

void TrvActionParaBullets::GetDefaultLevels(QList<TRVListLevel>& levels)
{
    levels = DefaultBulletLevels();
}

int TrvActionParaBullets::ListNumber(TLongTextEdit* editor)
{
    QTextDocument* doc = editor->document();
    const TRVListStyle style = NewStyle();
    // The panel's choice goes before an equal style already in the sheet; a new style is added
    // only when both fail.
    int n = NamedStyle(this, doc, style);
    if (n < 0)
        n = EqualStyle(doc, ListLevels);
    return n < 0 ? AddStyle(editor, style) : n;
}

TrvActionParaNumbering::TrvActionParaNumbering(QObject* parent) : TrvActionCustomParaListSwitcher(parent, 70)
{
    GetDefaultLevels(ListLevels);
}

void TrvActionParaNumbering::GetDefaultLevels(QList<TRVListLevel>& levels)
{
    levels = DefaultNumberingLevels();
}

int TrvActionParaNumbering::ListNumber(TLongTextEdit* editor)
{
    QTextDocument* doc = editor->document();
    // The list just before or after the selection continues.
    QList<QTextBlock> range = SelectedBlocks(editor);
    if (!range.isEmpty()) {
        if (range.first().previous().isValid())
            range.prepend(range.first().previous());
        if (range.last().next().isValid())
            range.append(range.last().next());
    }
    int n = -1;
    // Searched from the top, so the list above wins over one in the selection, and that over the
    // list below. Plain paragraphs have number -1, for which StyleOf answers null. Only a style
    // with exactly this switch's levels is continued.
    for (const QTextBlock& b : std::as_const(range)) {
        const int number = BlockListNumber(b);
        const TRVListStyle* style = StyleOf(doc, number);
        if (style && style->Levels == ListLevels) {
            n = number;
            break;
        }
    }
    // No neighbour fits, so a new list begins: an unused style with these levels keeps it from
    // counting on from a distant list, and only then is the panel asked.
    if (n < 0)
        n = UnusedStyle(doc, ListLevels);
    if (n < 0)
        n = NamedStyle(this, doc, NewStyle());
    return n < 0 ? AddStyle(editor, NewStyle()) : n;
}
