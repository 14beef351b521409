// The long-text context menu, filled from the editor's state with spelling suggestions.
#include "longtext/editor/rvapopupmenu.h"

#include <QApplication>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextTable>

#include "foundation/apperrors.h"
#include "longtext/actions/picturecommands.h"
#include "longtext/actions/rvaction.h"
#include "longtext/actions/rvactionsresource.h"
#include "longtext/actions/rvamessages.h"
#include "longtext/editor/longtextedit.h"
#include "editcontrols/textbox.h"

namespace {

// Item kinds of the current item.
constexpr int kBreakOrLine = -1;
constexpr int kPicture = -3;
// A picture that is also a link. FillMenu offers it the item properties but not the rotate, resize
// and split commands.
constexpr int kHotPicture = -10;
constexpr int kNoItem = 0;

// The single selected character, else the one after the caret (before it at a block end).
int CurrentItemKind(TLongTextEdit* e)
{
    const QTextCursor c = e->textCursor();
    int pos = c.position();
    if (c.hasSelection()) {
        // Several selected characters have no single kind, even when a picture is among them.
        if (c.selectionEnd() - c.selectionStart() != 1)
            return kNoItem;
        pos = c.selectionStart();
    } else if (c.atBlockEnd() && !c.atBlockStart()) {
        // At the end of a block the character before the caret counts. In an empty block start and
        // end coincide, so the position stays where it is.
        pos -= 1;
    }
    const QTextBlock block = e->document()->findBlock(pos);
    // A ruler is a property of the block and not a character, so it has to be checked before the
    // fragments are searched.
    if (block.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth))
        return kBreakOrLine;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (!f.contains(pos))
            continue;
        const QTextCharFormat fmt = f.charFormat();
        if (fmt.isImageFormat())
            return fmt.isAnchor() ? kHotPicture : kPicture;
        return kNoItem;
    }
    return kNoItem;
}

// A suggestion as a menu caption: "&" doubled, markup characters as entities.
QString SuggestionCaption(QString s)
{
    s.remove(QChar(0));
    // Has to come first: the entities added below contain "&" themselves and would be doubled too.
    // "a&b<c" becomes "a&&b&lt;c".
    s.replace(QLatin1Char('&'), QStringLiteral("&&"));
    s.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    s.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    s.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    return s;
}

} // namespace

// The item is a copy of the action's state at this moment; later changes of the action do not
// reach it, which is why the menu is filled anew for each popup.
TMenuItem* MakeActionItem(QAction* action, QObject* owner, const QString& caption)
{
    // Done before text, icon and state are copied, so the item shows what the refresh has set.
    if (auto* rv = qobject_cast<TrvAction*>(action))
        rv->Refresh();
    auto* item = new TMenuItem(owner);
    item->SetCaption(caption.isEmpty() ? action->text() : caption);
    item->setIcon(action->icon());
    item->SetShortCut(action->shortcut());
    item->SetHint(action->statusTip());
    if (auto* rv = qobject_cast<TrvCustomAction*>(action))
        item->setToolTip(rv->OffReason());
    item->setEnabled(action->isEnabled());
    item->setVisible(action->isVisible());
    if (action->isCheckable())
        item->SetChecked(action->isChecked());
    item->setData(QVariant::fromValue<QObject*>(action));
    // The action may be destroyed while the item still exists; the click then does nothing.
    QPointer<QAction> guard(action);
    item->OnClick = [guard](TMenuItem*) {
        if (guard)
            RunGuarded([&] { guard->trigger(); });
    };
    return item;
}

// Shared by all menus as the fallback for suggestions, ignoring and adding words when a menu has
// no event handler of its own.
TRVPopupSpellChecker& RVPopupSpellChecker()
{
    static TRVPopupSpellChecker c;
    return c;
}

// ---- filler ----

TLongTextEdit* TRVAPopupMenuHelper::Editor() const
{
    // Null when the menu was opened for something other than a long-text editor; callers have to
    // check.
    return qobject_cast<TLongTextEdit*>(menu_->GetPopupComponent());
}

TrvCustomAction* TRVAPopupMenuHelper::FindAction(const QString& actionClass) const
{
    TrvCustomAction* found = nullptr;
    // The loop runs to the end, so the last action of a class wins if the list holds several.
    for (TrvCustomAction* a : ActionsOf(ActionList))
        if (a->ActionClass() == actionClass)
            found = a;
    return found;
}

void TRVAPopupMenuHelper::AddAction(TRVActionId id, const QString& caption)
{
    // A command missing from the list simply gets no item, so different action lists can share the
    // same menu layout.
    if (TrvCustomAction* a = FindAction(RVActionClassName(RVActionName(id))))
        menu_->AddActionItem(a, caption);
}

QStringList TRVAPopupMenuHelper::GetSuggestions(const QString& word, int styleNo)
{
    QStringList list;
    // A handler on the menu replaces the shared function entirely, even if it returns no
    // suggestions.
    if (menu_->HasLiveSpellGetSuggestions())
        menu_->DoLiveSpellGetSuggestions(Editor(), word, styleNo, list);
    else if (RVPopupSpellChecker().Suggestions)
        list = RVPopupSpellChecker().Suggestions(word);
    // A limit of 0 means no limit.
    if (MaxSuggestionsCount > 0 && list.size() > MaxSuggestionsCount)
        list.resize(MaxSuggestionsCount);
    return list;
}

// Rebuilds the menu from the editor's present state: spelling, clipboard, item at the caret,
// table, hyperlink. Without an action list it stays empty. Blocks add separators freely, as
// AddSeparator drops leading and repeated ones.
void TRVAPopupMenuHelper::FillMenu()
{
    using Id = TRVActionId;
    menu_->ClearItems();
    if (!ActionList)
        return;
    TLongTextEdit* e = Editor();
    const bool editable = e && !e->isReadOnly();
    // Spelling block.
    QString word;
    int styleNo = 0;
    if (e && e->MisspelledWordAtCaret(false, &word, &styleNo)) {
        // Kept for the click handlers, which run after this method has returned.
        MisspelledStyleNo = styleNo;
        const QStringList suggestions = GetSuggestions(word, styleNo);
        // The raw word travels as item data because the caption is escaped. Marking the item as
        // default also keeps GiveFreeAltLetters from putting an Alt letter into the word.
        for (const QString& s : suggestions)
            menu_->AddClickItem(SuggestionCaption(s), true, [this](TMenuItem* i) { SuggestionClick(i); }, s);
        if (!suggestions.isEmpty())
            menu_->AddSeparator();
        // Offered only when the menu's event or the shared function can carry it out.
        if (menu_->HasLiveSpellIgnoreAll() || RVPopupSpellChecker().IgnoreAll)
            menu_->AddClickItem(RVAMessage(630), false, [this](TMenuItem* i) { IgnoreAllClick(i); }, {});
        if (menu_->HasLiveSpellAdd() || RVPopupSpellChecker().AddToDictionary)
            menu_->AddClickItem(RVAMessage(631), false, [this](TMenuItem* i) { AddToDictionaryClick(i); }, {});
        AddAction(Id::SpellCheck);
        menu_->AddSeparator();
    }
    // Clipboard block.
    if (editable)
        AddAction(Id::Cut);
    // Copying works in read-only texts too, unlike cutting and pasting.
    AddAction(Id::Copy);
    if (editable)
        AddAction(Id::Paste);
    menu_->AddSeparator();
    AddAction(Id::SelectAll);
    if (e && editable) {
        const int kind = CurrentItemKind(e);
        if (kind == kPicture) {
            menu_->AddSeparator();
            // The picture commands act on the active editor's picture at the caret.
            menu_->AddClickItem(QStringLiteral("Bild drehen.."), false,
                                [](TMenuItem*) { PictureRotateClick(PictureRotateCommand()); }, {});
            menu_->AddClickItem(QStringLiteral("Bildgröße ändern.."), false,
                                [](TMenuItem*) { PictureResizeClick(PictureSingleResizeCommand()); }, {});
            menu_->AddClickItem(QStringLiteral("Bild schreddern.."), false,
                                [](TMenuItem*) { PictureSplitClick(PictureSchredderCommand()); }, {});
        }
        if (kind == kBreakOrLine || kind == kPicture || kind == kHotPicture) {
            // A plain picture has already opened its block above; its properties belong to the
            // same group.
            if (kind != kPicture)
                menu_->AddSeparator();
            AddAction(Id::ItemProperties);
        }
        const QTextCursor c = e->textCursor();
        if (QTextTable* t = c.currentTable()) {
            menu_->AddSeparator();
            int firstRow = 0, rows = 0, firstCol = 0, cols = 0;
            bool bounds = false, editedInPlace = false;
            // Several cells are selected, and the cursor reports their rectangle directly.
            if (c.hasComplexSelection()) {
                c.selectedTableCells(&firstRow, &rows, &firstCol, &cols);
                bounds = rows > 0 && cols > 0;
            } else if (t->cellAt(c.anchor()).isValid() && t->cellAt(c.position()).isValid()) {
                // The caret or a selection within the text counts as one cell. A merged cell spans
                // more: one covering two rows gives rows = 2.
                const QTextTableCell cell = t->cellAt(c.position());
                firstRow = cell.row();
                firstCol = cell.column();
                rows = cell.rowSpan();
                cols = cell.columnSpan();
                bounds = editedInPlace = true;
            }
            if (bounds) {
                AddAction(Id::TableInsertRowsAbove);
                AddAction(Id::TableInsertRowsBelow);
                menu_->AddSeparator();
                AddAction(Id::TableInsertColLeft);
                AddAction(Id::TableInsertColRight);
                // Columns can be deleted when the selection covers the full height, rows when it
                // covers the full width. In a table of 4 rows and 3 columns, a selection of 4 × 1
                // offers deleting the column but not the rows. In a table with a single row the
                // caret alone is enough for the column command.
                if (rows == t->rows())
                    AddAction(Id::TableDeleteCols);
                if (cols == t->columns())
                    AddAction(Id::TableDeleteRows);
                menu_->AddSeparator();
                // With the caret merely inside a cell no colour command is offered; it needs
                // selected cells or a selection whose bounds are unknown.
                if (!editedInPlace)
                    AddAction(Id::FillColor);
            } else {
                AddAction(Id::FillColor);
            }
            // Merging needs at least two cells: 2 × 1 gives 2 and qualifies. Otherwise the same
            // place in the menu holds the split command.
            const bool mergeable = c.hasComplexSelection() && rows * cols > 1;
            AddAction(mergeable ? Id::TableMergeCells : Id::TableSplitCells);
            AddAction(Id::TableProperties);
        }
    }
    menu_->AddSeparator();
    AddAction(Id::InsertHyperlink);
    // The hyperlink action may be absent from the list, which would leave a separator at the
    // bottom.
    menu_->DeleteTrailingSeparator();
}

void TRVAPopupMenuHelper::SuggestionClick(TMenuItem* sender)
{
    TLongTextEdit* e = Editor();
    QString word;
    // Looked up again at click time, since the caret or the text may have changed since the menu
    // was filled.
    if (!e || !sender || !e->MisspelledWordAtCaret(true, &word))
        return;
    const QString correction = sender->data().toString();
    // The event and the learning function are told before the text changes, while the misspelled
    // word is still in place.
    menu_->DoLiveSpellWordReplace(e, word, correction, MisspelledStyleNo);
    if (RVPopupSpellChecker().Learn)
        RVPopupSpellChecker().Learn(word, correction);
    if (!e->CanChange())
        return;
    // Fetched after the lookup with true, so that insertText acts on the selection that call
    // leaves in the editor.
    QTextCursor c = e->textCursor();
    // The edit block makes the replacement a single undo step.
    c.beginEditBlock();
    c.insertText(correction);
    c.endEditBlock();
    // textCursor returned a copy; setting it back puts the caret behind the inserted word.
    e->setTextCursor(c);
}

void TRVAPopupMenuHelper::IgnoreAllClick(TMenuItem*)
{
    TLongTextEdit* e = Editor();
    QString word;
    if (!e || !e->MisspelledWordAtCaret(false, &word))
        return;
    if (menu_->HasLiveSpellIgnoreAll())
        menu_->DoLiveSpellIgnoreAll(e, word, MisspelledStyleNo);
    else if (RVPopupSpellChecker().IgnoreAll)
        RVPopupSpellChecker().IgnoreAll(word);
    // Comes after the word has been passed on, so that the new check can already take it into
    // account.
    e->RecheckWord(word);
}

void TRVAPopupMenuHelper::AddToDictionaryClick(TMenuItem*)
{
    TLongTextEdit* e = Editor();
    QString word;
    if (!e || !e->MisspelledWordAtCaret(false, &word))
        return;
    // The menu's event reports no result, so the beep for a refused word exists only on the shared
    // path.
    if (menu_->HasLiveSpellAdd())
        menu_->DoLiveSpellAdd(e, word, MisspelledStyleNo);
    else if (RVPopupSpellChecker().AddToDictionary && !RVPopupSpellChecker().AddToDictionary(word))
        MessageBeep(0);
    e->RecheckWord(word);
}

// ---- menu ----

TRVAPopupMenu::TRVAPopupMenu(QWidget* owner) : ToxPopupMenu(owner)
{
    SetOwnerDraw(false);
    SetFont({MenuFontOf(QStringLiteral("Tahoma"), 11), tcolor::clWindowText});
    SetOptions(OxmSet(oxmCustomFont) | OxmSet(oxmBanner) | OxmSet(oxmBackground) | OxmSet(oxmMultiLine));
    SetColor(TColor(0xFFFF));
    Banner().SetFont({MenuFontOf(QStringLiteral("Tahoma"), 11), TColor(0xFFFFFF)});
    Banner().SetColor(TColor(0x808080));
    Banner().SetGradient(TColor(0xFFFFFF));
    Banner().SetFont3D(ox3Normal);
    Banner().SetVertical(true);
    SetCaption(QStringLiteral("Text bearbeiten"));
    SetFont3D(ox3Normal);
    Background().SetStyle(oxmHorzGradient);
    Background().SetGradient(TColor(0xFFFBF0));
    SetSelectionStyle(oxmNormSel);
    helper_ = std::make_unique<TRVAPopupMenuHelper>(this);
    // No limit unless the owner sets one.
    helper_->MaxSuggestionsCount = 0;
}

TRVAPopupMenu::~TRVAPopupMenu()
{
    // Suggestion and dictionary items hold callbacks into the helper, so they go before it does.
    ClearItems();
    helper_.reset();
}

void TRVAPopupMenu::SetActionList(QObject* list)
{
    if (list == actionList_)
        return;
    actionList_ = list;
    // The helper fills the menu from its own pointer, so both have to change together.
    helper_->ActionList = list;
}

namespace {

// The letter a caption marks with "&" ("&&" is a plain "&"), lower case; null when none.
QChar MarkedLetter(const QString& caption)
{
    // Stops before the last character, as a "&" at the very end marks nothing. In "A && &B" the
    // pair is skipped and the result is "b".
    for (int i = 0; i + 1 < caption.size(); ++i)
        if (caption.at(i) == QLatin1Char('&')) {
            if (caption.at(i + 1) != QLatin1Char('&'))
                return caption.at(i + 1).toLower();
            ++i;
        }
    return {};
}

// The caption without its Alt marker ("&&" stays a plain "&").
QString WithoutMarker(const QString& caption)
{
    for (int i = 0; i + 1 < caption.size(); ++i)
        if (caption.at(i) == QLatin1Char('&')) {
            // Removes the first marker only: "&Copy" becomes "Copy", while a doubled "&" stays
            // doubled.
            if (caption.at(i + 1) != QLatin1Char('&'))
                return caption.left(i) + caption.mid(i + 1);
            ++i;
        }
    return caption;
}

// Every item gets an Alt letter of its own: an item keeps its letter unless an earlier item
// has it; items without one (or whose letter was taken) take their caption's first free letter.
void GiveFreeAltLetters(TRVAPopupMenu& menu)
{
    // Holds lower-case letters, because Alt letters do not distinguish case.
    QSet<QChar> taken;
    QList<TMenuItem*> open;
    for (int i = 0; i < menu.Count(); ++i) {
        TMenuItem* item = menu.Items(i);
        // a suggestion is the word itself and a caption with tags is HTML: no letter goes into them
        if (item->Caption() == QLatin1String("-") || item->Default() || item->Caption().contains(u'<'))
            continue;
        const QChar c = MarkedLetter(item->Caption());
        // First pass: letters already marked are reserved in menu order before any new one is
        // given out, so an item without a letter cannot take one that a later item brings along.
        if (!c.isNull() && !taken.contains(c))
            taken.insert(c);
        else
            open << item;
    }
    for (TMenuItem* item : std::as_const(open)) {
        // Second pass: after "&Kopieren", an item "&Kleben" loses its marker, finds "k" taken and
        // becomes "K&leben". If no letter is free, the caption stays unchanged, its old marker
        // included.
        const QString caption = WithoutMarker(item->Caption());
        for (int k = 0; k < caption.size(); ++k) {
            if (caption.at(k) == QLatin1Char('&')) {
                ++k;   // a plain "&"
                continue;
            }
            if (caption.at(k).isLetterOrNumber() && !taken.contains(caption.at(k).toLower())) {
                taken.insert(caption.at(k).toLower());
                item->SetCaption(caption.left(k) + QLatin1Char('&') + caption.mid(k));
                break;
            }
        }
    }
}

} // namespace

// Filling comes first because it clears the menu; items that OnPopup adds earlier would be lost.
void TRVAPopupMenu::Prepare()
{
    helper_->FillMenu();
    if (OnPopup)
        OnPopup(this);
    // after the window's own items: they take part in the letters too
    GiveFreeAltLetters(*this);
}

void TRVAPopupMenu::Popup(int x, int y)
{
    Prepare();
    ShowItems(x, y);
}

void TRVAPopupMenu::ClearItems()
{
    ClearMenuItems(this);
}

// The item belongs to the menu, the action does not. An empty caption means the action's own text.
void TRVAPopupMenu::AddActionItem(QAction* action, const QString& caption)
{
    if (action)
        Add(MakeActionItem(action, this, caption));
}

void TRVAPopupMenu::AddSeparator()
{
    // No separator at the top and no two in a row, so callers need not know whether the block
    // before them produced any items.
    if (Count() == 0 || Items(Count() - 1)->IsSeparator())
        return;
    auto* item = new TMenuItem(this);
    item->SetCaption(QStringLiteral("-"));
    Add(item);
}

void TRVAPopupMenu::DeleteTrailingSeparator()
{
    if (Count() > 0 && Items(Count() - 1)->IsSeparator())
        delete Items(Count() - 1);
}

QString TRVAPopupMenu::GetItemCaption(QObject* sender) const
{
    auto* item = qobject_cast<TMenuItem*>(sender);
    return item ? item->Caption() : QString();
}

TMenuItem* TRVAPopupMenu::AddClickItem(const QString& caption, bool isDefault, std::function<void(TMenuItem*)> handler,
                                       const QVariant& data)
{
    auto* item = new TMenuItem(this);
    item->SetCaption(caption);
    item->SetDefault(isDefault);
    item->setData(data);
    // The item owns the handler and passes itself in, which lets a handler read the item's data.
    // An empty handler is allowed.
    item->OnClick = [h = std::move(handler)](TMenuItem* sender) {
        if (h)
            RunGuarded([&] { h(sender); });
    };
    Add(item);
    return item;
}

void TRVAPopupMenu::DoLiveSpellGetSuggestions(TLongTextEdit* edit, const QString& word, int styleNo,
                                              QStringList& suggestions)
{
    // Without a handler the list stays as passed in; GetSuggestions asks
    // HasLiveSpellGetSuggestions first to choose the shared function instead.
    if (OnLiveSpellGetSuggestions)
        OnLiveSpellGetSuggestions(this, edit, word, styleNo, suggestions);
}

void TRVAPopupMenu::DoLiveSpellWordReplace(TLongTextEdit* edit, const QString& word, const QString& correction,
                                           int styleNo)
{
    // SuggestionClick calls this without asking for a handler first, so the test here is required:
    // calling an empty std::function throws.
    if (OnLiveSpellWordReplace)
        OnLiveSpellWordReplace(this, edit, word, correction, styleNo);
}

void TRVAPopupMenu::DoLiveSpellIgnoreAll(TLongTextEdit* edit, const QString& word, int styleNo)
{
    if (OnLiveSpellIgnoreAll)
        OnLiveSpellIgnoreAll(this, edit, word, styleNo);
}

void TRVAPopupMenu::DoLiveSpellAdd(TLongTextEdit* edit, const QString& word, int styleNo)
{
    if (OnLiveSpellAdd)
        OnLiveSpellAdd(this, edit, word, styleNo);
}

// Captions in menu order as they stand, with Alt markers, escaped characters and "-" for
// separators.
QStringList TRVAPopupMenu::Captions() const
{
    QStringList list;
    for (int i = 0; i < Count(); ++i)
        list << Items(i)->Caption();
    return list;
}
