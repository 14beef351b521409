// Bullets and numbering of long-text paragraphs: list styles, levels and their commands.
#include "longtext/actions/rvalist.h"

#include <QHash>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <cmath>

#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/actions/rvaformats.h"
#include "longtext/actions/rvalistgallery.h"
#include "longtext/actions/rvapara.h"

namespace {

// A list paragraph's own number and level (its list follows them).
constexpr int kParaListNumber = QTextFormat::UserProperty + 16;
constexpr int kParaListLevel = QTextFormat::UserProperty + 17;
constexpr double kListIndentWidth = 24;

int Level(int level)
{
    return qBound(0, level, kListLevels - 1);
}

QTextListFormat::Style BulletStyle(const QString& marker)
{
    const QChar m = marker.isEmpty() ? QChar() : marker.at(0);
    if (m == QLatin1Char('o') || m == QChar(0x25CB) || m == QChar(0x25E6))
        return QTextListFormat::ListCircle;
    if (m == QChar(167) || m == QChar(0x25AA) || m == QChar(0x25A0))
        return QTextListFormat::ListSquare;
    return QTextListFormat::ListDisc;
}

bool SameList(const QTextList* list, int number, int level)
{
    const QTextListFormat f = list->format();
    return f.intProperty(kListNumberProperty) == number && f.hasProperty(kListNumberProperty)
           && f.intProperty(kListLevelProperty) == level;
}

void LeaveList(const QTextBlock& b, QTextCursor& edit)
{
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
    const int styles = sheet ? int(sheet->Styles.size()) : 0;
    QHash<int, QList<QTextList*>> current;
    QSet<QTextList*> used;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat bf = b.blockFormat();
        const int number = bf.hasProperty(kParaListNumber) ? bf.intProperty(kParaListNumber) : -1;
        QTextList* own = b.textList();
        if (number < 0 || number >= styles) {
            if (own && own->format().hasProperty(kListNumberProperty))
                LeaveList(b, edit);
            continue;
        }
        const int level = Level(bf.intProperty(kParaListLevel));
        QList<QTextList*>& lists = current[number];
        if (lists.isEmpty())
            lists.resize(kListLevels);
        QTextList*& slot = lists[level];
        if (bf.boolProperty(rvfpListRestart))
            slot = nullptr;
        for (int deeper = level + 1; deeper < kListLevels; ++deeper)
            lists[deeper] = nullptr;
        const QTextListFormat wanted = ListFormatFor(sheet->Styles.at(number), number, level);
        if (!slot && own && !used.contains(own) && SameList(own, number, level))
            slot = own;
        if (!slot) {
            edit.setPosition(b.position());
            slot = edit.createList(wanted);
        } else if (own != slot) {
            if (own) {
                // Qt adds the list's indent to a paragraph that leaves it: it keeps its own
                const int indent = bf.indent();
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
            if (slot->format() != wanted)
                slot->setFormat(wanted);
        }
    }
}

// Runs the edit as one undo step, then puts the lists in order.
template <class F>
void ListEdit(TLongTextEdit* editor, F&& change)
{
    if (!editor || !editor->CanChange())
        return;
    QTextDocument* doc = editor->document();
    QTextCursor edit = editor->StepCursor();
    edit.beginEditBlock();
    try {
        change(doc, edit);
        RebuildLists(doc, edit);
    } catch (...) {
        edit.endEditBlock();
        throw;
    }
    edit.endEditBlock();
}

const TRVListStyle* StyleOf(const QTextDocument* doc, int number)
{
    const TRVListStyleSheet* sheet = ListStyleSheet(doc);
    return sheet && number >= 0 && number < sheet->Styles.size() ? &sheet->Styles.at(number) : nullptr;
}

// The number the panel names for the style, or -1.
int NamedStyle(TrvAction* action, const QTextDocument* doc, const TRVListStyle& style)
{
    const TRVListStyleSheet* sheet = ListStyleSheet(doc);
    const int n = RVAEvents().DoStyleNeeded(action, ListFormatFor(style, -1, 0));
    return sheet && n >= 0 && n < sheet->Styles.size() ? n : -1;
}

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
    const QList<int> used = UsedListNumbers(doc);
    for (int i = 0; i < sheet->Styles.size(); ++i)
        if (!used.contains(i) && sheet->Styles.at(i).Levels == levels)
            return i;
    return -1;
}

} // namespace

int BlockListNumber(const QTextBlock& block)
{
    const QTextBlockFormat f = block.blockFormat();
    return f.hasProperty(kParaListNumber) && block.textList() ? f.intProperty(kParaListNumber) : -1;
}

bool ListItemFormat(const QTextBlockFormat& format)
{
    return format.hasProperty(kParaListNumber) && format.intProperty(kParaListNumber) >= 0;
}

int BlockListLevel(const QTextBlock& block)
{
    return Level(block.blockFormat().intProperty(kParaListLevel));
}

QTextListFormat ListFormatFor(const TRVListStyle& style, int number, int level)
{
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
    f.setIndent(qMax(1, int(std::lround(lv.LeftIndent / kListIndentWidth))));
    if (lv.ListType != rvlstBullet) {
        const QString own = QStringLiteral("%%1:s").arg(level);
        const int at = lv.FormatString.indexOf(own);
        f.setNumberPrefix(at < 0 ? QString() : lv.FormatString.left(at));
        f.setNumberSuffix(at < 0 ? lv.FormatString : lv.FormatString.mid(at + own.size()));
    }
    f.setProperty(kListNumberProperty, number);
    f.setProperty(kListLevelProperty, level);
    return f;
}

void ApplyListStyle(TLongTextEdit* editor, int number, int level, int startFrom, bool useStart)
{
    Q_UNUSED(startFrom);   // Qt's lists count from 1
    ListEdit(editor, [&](QTextDocument* doc, QTextCursor& edit) {
        if (doc->indentWidth() != kListIndentWidth)
            doc->setIndentWidth(kListIndentWidth);
        bool first = true;
        for (const QTextBlock& b : SelectedBlocks(editor)) {
            QTextBlockFormat f = b.blockFormat();
            const int own = BlockListNumber(b) >= 0 ? BlockListLevel(b) : 0;
            ParkParaIndents(f);
            f.setProperty(kParaListNumber, number);
            f.setProperty(kParaListLevel, level < 0 ? own : Level(level));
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
        for (const QTextBlock& b : SelectedBlocks(editor))
            if (b.textList())
                LeaveList(b, edit);
    });
}

void ChangeListLevels(TrvAction* action, TLongTextEdit* editor, int delta)
{
    Q_UNUSED(action);
    const QList<QTextBlock> blocks = SelectedBlocks(editor);
    if (std::none_of(blocks.begin(), blocks.end(), [](const QTextBlock& b) { return BlockListNumber(b) >= 0; }))
        return;
    ListEdit(editor, [&](QTextDocument*, QTextCursor& edit) {
        for (const QTextBlock& b : blocks) {
            if (BlockListNumber(b) < 0)
                continue;
            QTextBlockFormat f = b.blockFormat();
            f.setProperty(kParaListLevel, Level(BlockListLevel(b) + delta));
            edit.setPosition(b.position());
            edit.setBlockFormat(f);
        }
    });
}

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
    const QList<TRVListLevel> levels = StyleOf(doc, n) ? StyleOf(doc, n)->Levels : style->Levels;
    auto teach = [&](auto* linked, auto* sample) {
        using T = std::remove_pointer_t<decltype(sample)>;
        if (linked)
            linked->ListLevels = levels;
        if (SyncSwitchers && parent())
            for (QObject* o : parent()->children())
                if (auto* s = qobject_cast<T*>(o))
                    s->ListLevels = levels;
    };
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
    for (const QTextBlock& b : std::as_const(range)) {
        const int number = BlockListNumber(b);
        const TRVListStyle* style = StyleOf(doc, number);
        if (style && style->Levels == ListLevels) {
            n = number;
            break;
        }
    }
    if (n < 0)
        n = UnusedStyle(doc, ListLevels);
    if (n < 0)
        n = NamedStyle(this, doc, NewStyle());
    return n < 0 ? AddStyle(editor, NewStyle()) : n;
}
