// The article search's term box: earlier terms suggested as one types, and its context menu.
#include "manager/suggestcombobox.h"

#include "foundation/apperrors.h"
#include "editcontrols/onelinetext.h"
#include "editcontrols/popupwindow.h"
#include "platform/colors.h"
#include "foundation/glyphs.h"
#include "uikit/menuhtml.h"
#include "uikit/oxmenu.h"
#include "editcontrols/suggestlistbox.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace {
// Offers earlier search terms in a drop-down while the user types and stores them in a history
// file chosen by HistoryNumber. The terms live in a binary tree that LoadHistory fills and
// SaveHistory writes back; Rebuild walks it through g_visitor and keeps those starting with
// typedText_. A key press sets flags and opens the list, the base class then changes the text, and
// TextChange uses the flags up and rebuilds the rows. moving_ and resetting_ mark text changes
// that come from choosing a row or from a reset and must not filter again.
constexpr int kMaxListWidth = 800;
constexpr TColor kDisabledColor = 0xE2E7E9;
constexpr TColor kGrey = 0x808080;

// The walk of the term tree calls this for each item in order.
std::function<void(const QString&)>* g_visitor = nullptr;

// Installs a callback for a tree walk and puts the previous one back at the end, so walks can
// nest. g_visitor points at the member f, so the object has to stay in place until Walk has
// returned.
struct VisitScope {
    std::function<void(const QString&)> f;
    std::function<void(const QString&)>* saved;
    explicit VisitScope(std::function<void(const QString&)> fn) : f(std::move(fn)), saved(g_visitor)
    {
        g_visitor = &f;
    }
    ~VisitScope() { g_visitor = saved; }
};

QFont BoldOf(const QFont& font)
{
    QFont f = font;
    f.setBold(true);
    return f;
}

QString Escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

// Case-insensitive text order, as the platform compares.
bool LessIgnoringCase(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

// Puts each distinct word of the tail in turn at position pos and recurses for the rest; a
// complete order is joined with blanks and appended to out. The tail has to be sorted on entry,
// because repeats are recognised only by comparing with the last word tried.
void Permute(QStringList& words, int pos, QStringList& out)
{
    if (pos >= words.size() - 1) {
        out << words.join(QLatin1Char(' '));
        return;
    }
    QString tried;
    bool any = false;
    for (int i = pos; i < words.size(); ++i) {
        // The remaining tail stays sorted: bring word i to the front of it.
        QStringList next = words;
        const QString w = next.takeAt(i);
        // Equal words are neighbours in the sorted tail, so a word not greater than the last one
        // tried is a repeat. The words x, x, y give three lines instead of six. Words differing
        // only in case count as equal.
        if (any && !LessIgnoringCase(tried, w))
            continue;
        tried = w;
        any = true;
        next.insert(pos, w);
        Permute(next, pos + 1, out);
    }
}
} // namespace

// ---- tree item ----

TCacheTreeItem::TCacheTreeItem(const QString& term) : Term(term)
{
    SetOrderKey(TextOrderKey(Term));
}

int TCacheTreeItem::Compare(const TBinTreeItem* node) const
{
    // The node's term is the left operand, so the result is -1 when the node sorts before this
    // item. Case counts here: "Abc" and "abc" are two terms, although the suggestions match
    // either.
    const int c = QString::compare(static_cast<const TCacheTreeItem*>(node)->Term, Term, Qt::CaseSensitive);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

void TCacheTreeItem::Copy(TBinTreeItem* target) const
{
    static_cast<TCacheTreeItem*>(target)->Term = Term;
}

void TCacheTreeItem::Visit()
{
    if (g_visitor && *g_visitor)
        (*g_visitor)(Term);
}

// ---- the box ----

TSuggestComboBox::TSuggestComboBox(QWidget* parent) : TDCCustomChoiceEdit(parent), tree_(std::make_unique<TBinTree>())
{
    NulBreaks = true;
    SetButtonExist(true);
    menu_ = new TSuggestPopupMenu(this);
    // Taken once here; changeEvent goes back to this colour when the box is enabled again.
    savedBase_ = palette().color(QPalette::Base);
    connect(this, &QLineEdit::textChanged, this, [this] { TextChange(); });
}

TSuggestComboBox::~TSuggestComboBox()
{
    // The list's callbacks capture this box, so an open list is deleted while the members they use
    // still exist. With no list open this deletes null, which does nothing.
    delete list_.data();
}

QStringList TSuggestComboBox::Terms() const
{
    QStringList terms;
    terms.reserve(TermCount());
    VisitScope scope([&terms](const QString& t) { terms << t; });
    tree_->Walk();
    return terms;
}

void TSuggestComboBox::SetHistoryNumber(int n)
{
    if (n == HistoryNumber)
        return;
    HistoryNumber = n;
    // The tree still holds the terms of the former number; clearing this mark makes the next
    // LoadHistory replace them.
    loaded_ = false;
    clear();
    ClearRows();
}

void TSuggestComboBox::SetEmptyHintOff(bool value)
{
    emptyHintOff_ = value;
    update();
}

void TSuggestComboBox::ClearRows()
{
    if (list_)
        list_->SetItems({});
    lastFiltered_.clear();
}

void TSuggestComboBox::ResetHistory(bool emptyText)
{
    // While this is set TextChange returns at once, so the clear() below neither touches
    // typedText_ nor closes the list.
    resetting_ = true;
    tree_ = std::make_unique<TBinTree>();
    ClearRows();
    countAtLoad_ = 0;
    if (emptyText)
        clear();
    loaded_ = false;
    resetting_ = false;
}

void TSuggestComboBox::ClearHistory()
{
    ResetHistory(false);
}

void TSuggestComboBox::LoadHistory()
{
    QString fileName;
    try {
        if (HistoryNumber >= 0)
            fileName = GetHistoryFileName(HistoryNumber);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
    if (fileName.isEmpty() || !QFileInfo::exists(fileName)) {
        ResetHistory(false);
        return;
    }
    // The count serves as the change mark: a loaded, non-empty tree is kept only while its count
    // equals the one last noted. With 50 terms noted and 51 in the tree, the file is read again
    // and replaces the tree.
    if (!(loaded_ && tree_->Count() > 0 && tree_->Count() == countAtLoad_)) {
        QStringList lines;
        // Filled aside and swapped in afterwards. If the read fails, an empty tree takes over, and
        // since an empty tree never passes the test above, the next call tries the file again.
        auto tree = std::make_unique<TBinTree>();
        if (ReadHistoryLines(fileName, lines, true))
            for (const QString& line : std::as_const(lines))
                tree->Add(new TCacheTreeItem(line));
        tree_ = std::move(tree);
    }
    loaded_ = true;
    countAtLoad_ = tree_->Count();
}

void TSuggestComboBox::SaveHistory()
{
    if (HistoryNumber < 0)
        return;
    // Terms are only ever added singly or dropped all together, so an equal count means there is
    // nothing new to write. An empty tree still goes on to the write, which DeleteSuggestions
    // relies on after its reset has set both counts to 0.
    if (tree_->Count() == countAtLoad_ && tree_->Count() >= 1)
        return;
    try {
        bool tooLarge = false;
        const bool written = WriteHistoryLines(GetHistoryFileName(HistoryNumber), Terms(), &tooLarge);
        if (tooLarge)
            tree_ = std::make_unique<TBinTree>();
        else if (written && loaded_)
            countAtLoad_ = tree_->Count();   // the file holds the tree now: no need to read it back
    } catch (const std::exception& e) {
        ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Die Suchbegriffe konnten nicht gespeichert werden.<BR>"));
    }
}

void TSuggestComboBox::DeleteSuggestions()
{
    ResetHistory(true);
    SaveHistory();
}

void TSuggestComboBox::AddTerms(int n, bool inBatch, TCallBackHelperFunc& holder)
{
    if (n != HistoryNumber)
        return;
    // The caller's wish for a batch counts only after BeginAddTerms. Otherwise each call loads,
    // saves and refreshes the other boxes by itself.
    const bool batch = inBatch && batch_;
    if (!batch)
        LoadHistory();
    for (const QString& term : std::as_const(holder.Lines())) {
        if (HistoryNumber == 3 && term.size() < 3)
            continue;
        const QString t = term.trimmed();
        // A temporary item serves as the search key, so a heap item is made only for a term the
        // tree doesn't hold yet.
        TCacheTreeItem probe(t);
        if (!tree_->Search(&probe))
            tree_->Add(new TCacheTreeItem(t));
    }
    if (!batch) {
        SaveHistory();
        ReloadOtherSuggestBoxes(this);
    }
}

// Loads the history once for a run of AddTerms calls, which then only fill the tree; EndAddTerms
// saves and refreshes the other boxes once. Batches don't nest: a second begin does nothing, and
// the first end closes the batch.
void TSuggestComboBox::BeginAddTerms()
{
    if (batch_)
        return;
    try {
        LoadHistory();
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
    batch_ = true;
}

void TSuggestComboBox::EndAddTerms()
{
    if (!batch_)
        return;
    SaveHistory();
    ReloadOtherSuggestBoxes(this);
    batch_ = false;
}

void TSuggestComboBox::AddWordPermutations(const QString& text, QStringList& list, int limit)
{
    static const QRegularExpression blanks(QStringLiteral(" +"));
    QString t = text;
    t.replace(blanks, QStringLiteral(" "));
    QStringList words;
    for (const QString& w : t.split(QLatin1Char(' '))) {
        if (w.size() <= 5)
            continue;
        // Checked before the word is added, so limit 3 admits four words. The number of lines
        // grows factorially: four different words already give 24.
        if (words.size() > limit)
            break;
        words << w;
    }
    // A single word has no second order, so nothing is added.
    if (words.size() < 2)
        return;
    // Permute needs sorted words to leave out repeats.
    std::sort(words.begin(), words.end(), LessIgnoringCase);
    Permute(words, 0, list);
}

void TSuggestComboBox::AddIfNotEmpty(const QString& text, QStringList& list)
{
    if (!text.isEmpty())
        list << text;
}

QString TSuggestComboBox::NormalizeSearchText(const QString& text)
{
    static const QRegularExpression blanks(QStringLiteral(" {2,}"));
    QString t = text.trimmed();
    // Line breaks turn into blanks before runs of blanks are collapsed, so "a \r\n b" first
    // becomes "a", three blanks, "b" and then "a b".
    t.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    t.replace(blanks, QStringLiteral(" "));
    return t.trimmed();
}

// ---- typing and the list ----

void TSuggestComboBox::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const QString ch = event->text();
    const bool printable = ch.size() == 1 && ch.at(0).unicode() >= 32 && ch.at(0).unicode() <= 122 &&
                           !(event->modifiers() & Qt::ControlModifier);
    const bool erasing = !text().isEmpty() && (key == Qt::Key_Backspace || key == Qt::Key_Delete);
    if (!isReadOnly() && (printable || erasing)) {
        // Used up by the next TextChange, which then takes the new text as the prefix to filter
        // by.
        typedByKey_ = true;
        // Noted before the base class handles the key, because afterwards the selection is gone.
        // OpenList reads wholeDeleted_ and then doesn't bring back the former rows.
        wholeReplaced_ = !text().isEmpty() && selectedText() == text();
        wholeDeleted_ = wholeReplaced_ && erasing;
        // The list opens before the character is inserted, so the text change that follows finds
        // dropped_ set and filters the rows.
        if (!dropped_)
            OpenList();
    }
    if (dropped_) {
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            if (list_ && list_->Count() > 0) {
                const int last = list_->Count() - 1;
                const int i = list_->ItemIndex();
                int next = 0;
                // With no row chosen yet, any of the four keys goes to row 0. Otherwise the arrows
                // move by one and the page keys by MaxRows, stopping at the first and last row.
                if (i >= 0) {
                    const int step = key == Qt::Key_Up || key == Qt::Key_Down ? 1 : MaxRows;
                    next = std::clamp(key == Qt::Key_Up || key == Qt::Key_PageUp ? i - step : i + step, 0, last);
                }
                list_->SetItemIndex(next);
                // Keeps TextChange from treating the row's text as typed; it would shrink the list
                // to that one term's matches while the user is still moving through it.
                moving_ = true;
                setText(list_->Items().at(next));
                moving_ = false;
                deselect();
                setCursorPosition(int(text().size()));
            }
            event->accept();
            return;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            CloseList(key != Qt::Key_Escape);
            // Escape ends here in any case. Enter goes on to the base class only when
            // PassPopupKeys is set; otherwise it just takes the row.
            if (!PassPopupKeys || key == Qt::Key_Escape) {
                event->accept();
                return;
            }
        }
    }
    if (event->matches(QKeySequence::Paste)) {
        PasteSearchText();
        event->accept();
        return;
    }
    TDCCustomChoiceEdit::keyPressEvent(event);
}

void TSuggestComboBox::TextChange()
{
    if (moving_ || resetting_)
        return;
    const bool deleted = wholeDeleted_;
    wholeDeleted_ = false;
    wholeReplaced_ = false;
    // Only typed, pasted or emptied text becomes the prefix. Text set by other code leaves
    // typedText_ as it was.
    if (typedByKey_ || text().isEmpty()) {
        typedText_ = text();
        typedByKey_ = false;
    }
    // An empty prefix would match every term, so the list closes instead.
    if (text().isEmpty()) {
        if (dropped_)
            CloseList(false);
        return;
    }
    Q_UNUSED(deleted);
    if (dropped_)
        Rebuild();
}

void TSuggestComboBox::Rebuild()
{
    if (!list_)
        return;
    QStringList items;
    const QFontMetrics bold(BoldOf(list_->font()));
    neededWidth_ = width();
    const QString typed = typedText_;
    VisitScope scope([&](const QString& term) {
        // The walk can't be stopped from here, so once kMaxItems is reached the remaining terms
        // are just passed over.
        if (items.size() >= kMaxItems || !term.startsWith(typed, Qt::CaseInsensitive))
            return;
        items << term;
        // Measured in bold because RowHtml sets the untyped part of a term in bold.
        neededWidth_ = std::min(kMaxListWidth, std::max(neededWidth_, bold.horizontalAdvance(term) + 20));
    });
    tree_->Walk();
    list_->SetItems(items);
    // No row is preselected, so Enter keeps the typed text unless the user has moved to a row.
    list_->SetItemIndex(-1);
    lastFiltered_ = items;
    SizeList();
    list_->Popup();
    list_->viewport()->update();
}

void TSuggestComboBox::SizeList()
{
    if (!list_)
        return;
    const int frames = 2 * list_->BorderWidth();
    const int n = list_->Count();
    // An empty list keeps the height of one row, a short one gets room for at least three, and
    // above MaxRows the height stops growing.
    const int rows = n == 0 ? 1 : n > MaxRows ? MaxRows : std::max(3, n);
    const int height = rows * itemHeight_ + frames;
    // The cap applies to the width the terms need, not to the box: with no DropDownWidth, a box
    // 900 wide gets a list 900 wide, though the terms' share ends at 800.
    const int width = std::max(DropDownWidth > 0 ? DropDownWidth : this->width(), std::min(neededWidth_, kMaxListWidth));
    list_->RowCount = std::max(rows, 1);
    list_->AnchorRect = QRect(list_->AnchorRect.topLeft(), QSize(width, height));
    list_->resize(width, height);
    if (OnDropDownBounds)
        OnDropDownBounds(list_->geometry());
}

void TSuggestComboBox::OpenList()
{
    if (resetting_ || dropped_)
        return;
    typedText_ = text();
    auto* list = new TDCPopupListBox(this);
    list->PopupAlign = 1;
    list->RowCount = MaxRows;
    list->SetFrameStyle(DrawStyle() == fsFlat || DrawStyle() == fsSingle ? 2 : 1);
    list->setFont(font());
    // Row height is the bold font's height plus 30 percent, rounded down: 15 gives 19.
    itemHeight_ = int(std::floor(QFontMetrics(BoldOf(list->font())).height() * 1.3));
    list->SetItemHeight(itemHeight_);
    neededWidth_ = width();
    list->AnchorRect = QRect(0, 0, DropDownWidth > 0 ? DropDownWidth : width(), itemHeight_);
    list->OnDrawItem = [this](TPopupListBase*, QPainter& p, int index, const QRect& rect, int state) {
        DrawRow(p, index, rect, state);
    };
    list->OnItemClick = [this](TPopupListBase* sender, int) {
        const bool had = sender->Count() > 0;
        CloseList(true);
        if (had)
            SendEnter();
    };
    list_ = list;
    if (!loaded_)
        LoadHistory();
    // A new list starts without rows. It shows the last filtered ones until a text change calls
    // Rebuild, but not when the key just pressed erases the whole text.
    if (list->Count() == 0 && !text().isEmpty() && !wholeDeleted_)
        list->SetItems(lastFiltered_);
    SizeList();
    list->Popup();
    dropped_ = true;
}

void TSuggestComboBox::CloseList(bool withChoice)
{
    if (resetting_ || !dropped_)
        return;
    // Cleared first, so a further call set off by the steps below, such as a focus change, returns
    // at once.
    dropped_ = false;
    QString chosen = text();
    if (list_ && list_->ItemIndex() >= 0 && list_->ItemIndex() < list_->Count())
        chosen = list_->Items().at(list_->ItemIndex());
    if (TDCPopupListBox* list = list_) {
        list_ = nullptr;
        list->OnDrawItem = nullptr;
        list->OnItemClick = nullptr;
        list->CloseUp();
        // The call can come from the list's own click handler, so the object has to live until
        // control is back in the event loop.
        list->deleteLater();
    }
    // The empty rectangle tells the handler that the list is gone.
    if (OnDropDownBounds)
        OnDropDownBounds(QRect());
    if (withChoice) {
        if (chosen != text()) {
            moving_ = true;
            setText(chosen);
            moving_ = false;
        }
        deselect();
        setCursorPosition(int(text().size()));
    } else if (hasSelectedText()) {
        setCursorPosition(selectionStart());
    }
}

void TSuggestComboBox::ButtonClick(TI_EditButton*)
{
    if (dropped_)
        CloseList(false);
    else
        OpenList();
}

QString TSuggestComboBox::RowHtml(const QString& item) const
{
    if (!item.startsWith(typedText_, Qt::CaseInsensitive))
        return Escaped(item);
    // The text is split before it is escaped, because escaping changes lengths ("&" becomes
    // "&amp;"). With "sch" typed, "Schraube" becomes "Sch<b>raube</b>", in the term's own
    // spelling.
    return Escaped(item.left(typedText_.size())) + QStringLiteral("<b>") + Escaped(item.mid(typedText_.size())) +
           QStringLiteral("</b>");
}

void TSuggestComboBox::DrawRow(QPainter& p, int index, const QRect& rect, int state)
{
    if (!list_ || index < 0 || index >= list_->Count())
        return;
    const bool selected = state & odSelected;
    p.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), ToQColor(kGrey));
    const QRect body = rect.adjusted(2, 0, 0, 0);
    p.fillRect(body, selected ? ToQColor(tcolor::clHighlight) : list_->palette().color(QPalette::Base));
    p.setPen(selected ? ToQColor(tcolor::clHighlightText) : list_->palette().color(QPalette::Text));
    DrawHtmlText(p, true, RowHtml(list_->Items().at(index)), body.adjusted(2, 0, 0, 0), selected);
}

// Passes a chosen row on as if Enter had been pressed in the box. It is called after CloseList, so
// dropped_ is false and the key reaches the base class instead of being used up by the list.
void TSuggestComboBox::SendEnter()
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(this, &press);
}

bool TSuggestComboBox::PasteSearchText()
{
    if (isReadOnly())
        return false;
    bool refused = false;
    const QString clip = OneLineText(QApplication::clipboard()->text(), refused, true);
    // Refused text leaves the field unchanged. The false result also keeps the menu's
    // paste-and-search entry from starting a search.
    if (refused) {
        TellRefusedText(this, OneLineFieldRefusal());
        return false;
    }
    wholeReplaced_ = false;
    typedByKey_ = true;
    insert(clip);
    // The whole text is normalised, not just the clipboard part, because the insertion can put
    // blanks next to blanks already there.
    const QString normal = NormalizeSearchText(text());
    if (normal != text()) {
        // insert() has already used the flag up through TextChange, so it is set again for each
        // further change.
        typedByKey_ = true;
        setText(normal);
    }
    if (!dropped_)
        OpenList();
    // If the list was closed during the insertion, no rows were filtered then; this direct call
    // does it now that the list is open.
    typedByKey_ = true;
    TextChange();
    return true;
}

// ---- other events ----

void TSuggestComboBox::paintEvent(QPaintEvent* event)
{
    TDCCustomChoiceEdit::paintEvent(event);
    if (emptyHintOff_ || hasFocus() || !text().isEmpty())
        return;
    QPainter p(this);
    QFont f(QStringLiteral("Tahoma"));
    // 80 percent of the box's font size, rounded down and at least 8: 12 gives 9, and 9 gives 8.
    f.setPointSizeF(std::max(8.0, std::floor(0.8 * font().pointSizeF())));
    p.setFont(f);
    p.setPen(ToQColor(kGrey));
    const QString hint = EmptyHintText.isEmpty() ? QStringLiteral("Suchbegriff [F3]") : EmptyHintText;
    const QFontMetrics fm(f);
    const int y = (height() - fm.height()) / 2 - 3;
    TImageList* images = GetSuggestPopupDataModul()->ImageListEmptyFind;
    QImage img = images->Image(1);
    if (!isEnabled())
        img = img.convertToFormat(QImage::Format_Grayscale8);
    const QRect client = contentsRect();
    p.drawImage(QPoint(client.left() + 2, (height() - img.height()) / 2), img);
    const int left = client.left() + images->Width() + 10;
    const int right = client.right() - (ButtonExist() ? ChoiceButtonWidth() : 0);
    const QString shown = fm.elidedText(hint, Qt::ElideRight, std::max(0, right - left));
    p.drawText(QRect(left, std::max(0, y), std::max(0, right - left), fm.height() + 6), Qt::AlignLeft | Qt::AlignTop,
               shown);
}

void TSuggestComboBox::focusInEvent(QFocusEvent* event)
{
    TDCCustomChoiceEdit::focusInEvent(event);
    update();
}

void TSuggestComboBox::focusOutEvent(QFocusEvent* event)
{
    // Opening a popup can itself take the focus; without this exception that would close the list
    // again.
    if (dropped_ && event->reason() != Qt::PopupFocusReason)
        CloseList(false);
    TDCCustomChoiceEdit::focusOutEvent(event);
    update();
}

void TSuggestComboBox::mousePressEvent(QMouseEvent* event)
{
    const bool hadFocus = hasFocus();
    TDCCustomChoiceEdit::mousePressEvent(event);
    if (!hadFocus && event->button() == Qt::LeftButton)
        selectAll();
}

void TSuggestComboBox::wheelEvent(QWheelEvent* event)
{
    // An open list gets the wheel, although the pointer is over the box.
    if (dropped_ && list_) {
        QApplication::sendEvent(list_->viewport(), event);
        return;
    }
    TDCCustomChoiceEdit::wheelEvent(event);
}

void TSuggestComboBox::contextMenuEvent(QContextMenuEvent* event)
{
    if (dropped_ || !menu_) {
        event->accept();
        return;
    }
    menu_->SetPopupComponent(this);
    menu_->UpdateMenu();
    menu_->Popup(event->globalPos().x(), event->globalPos().y());
}

void TSuggestComboBox::changeEvent(QEvent* event)
{
    TDCCustomChoiceEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        QPalette pal = palette();
        pal.setColor(QPalette::Base, isEnabled() ? savedBase_ : ToQColor(kDisabledColor));
        // The call above sets the colour for all palette groups, so the disabled group has to be
        // set after it. setPalette raises a palette change, not another EnabledChange, so this
        // doesn't repeat itself.
        pal.setColor(QPalette::Disabled, QPalette::Base, ToQColor(kDisabledColor));
        setPalette(pal);
    }
}

// ---- context menu ----

TSuggestPopupMenu::TSuggestPopupMenu(TSuggestComboBox* box) : TTextoxPopupMenu(box), box_(box)
{
    SetPopupComponent(box);
    OnPopup = [this](ToxPopupMenu*) { UpdateMenu(); };
}

void TSuggestPopupMenu::ItemClick(TMenuItem* sender)
{
    // The standard paste entry takes the same way as the keyboard, so the one-line check and the
    // normalising apply here too.
    if (sender && sender == PasteItem())
        box_->PasteSearchText();
    else
        TTextoxPopupMenu::ItemClick(sender);
}

// Has to run again before each showing, because the paste entry quotes the clipboard and the
// delete entry depends on the current HistoryNumber.
void TSuggestPopupMenu::UpdateMenu()
{
    CreateItems();
    OnPopup = [this](ToxPopupMenu*) { UpdateMenu(); };
    UpdateItems(this);
    if (SymbolItem())
        SymbolItem()->SetVisible(false);
    TMenuFont f = Font();
    f.Font.setPointSize(9);
    SetFont(f);
    const QString clip = QApplication::clipboard()->text();
    if (!clip.isEmpty()) {
        // Cut first and escaped last: cutting escaped text could split an "&amp;" in the middle.
        QString shown = clip.left(40);
        if (clip.size() > 40)
            shown += QStringLiteral("..");
        shown = TSuggestComboBox::NormalizeSearchText(shown);
        pasteSearch_ = InsertItem(2,
                                  QStringLiteral("<b>Einfügen & suchen nach <br></b><font color=\"#808080\">[") +
                                      shown.toHtmlEscaped() + QLatin1Char(']'),
                                  nullptr, 0, [this](TMenuItem*) {
                                      // With everything selected, the paste replaces the old text
                                      // instead of adding to it.
                                      box_->selectAll();
                                      if (!box_->PasteSearchText())
                                          return;
                                      // The paste has opened the list, and an open list would take
                                      // the Enter sent below for itself.
                                      box_->CloseList(false);
                                      QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier,
                                                      QStringLiteral("\r"));
                                      QApplication::sendEvent(box_, &press);
                                  });
    }
    AddItem(QStringLiteral("-"), 0, nullptr, nullptr);
    clear_ = AddItem(QStringLiteral("<b>Vorschläge</b> löschen"), 1, nullptr,
                     [this](TMenuItem*) { box_->DeleteSuggestions(); });
    // -1 stands for a box without a history file, so there is nothing to delete.
    clear_->SetEnabled(box_->HistoryNumber != -1);
}
