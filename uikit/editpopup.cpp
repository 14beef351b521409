// The text field pop-up menu: its items, their state and the symbol insert.
#include "uikit/editpopup.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "uikit/filelinkmenu.h"
#include "foundation/glyphs.h"
#include "uikit/symboldlg.h"

namespace {

// Finds the single-line editor behind a widget: the line edit itself or the inner one of an
// editable combo box. A combo box that is not editable gives null, as do multi-line text edits,
// which callers test for separately.
QLineEdit* LineEditOf(QWidget* w)
{
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return line;
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->isEditable() ? combo->lineEdit() : nullptr;
    return nullptr;
}

} // namespace

bool ComponentIsReadOnly(const QWidget* component)
{
    if (!component)
        return true;
    // The property is read by name, so one test serves unrelated widget classes. A widget without
    // it yields an invalid QVariant and counts as read-only, which keeps the editing commands off
    // it.
    const QVariant v = component->property("readOnly");
    return !v.isValid() || v.toBool();
}

TTextoxPopupMenu::TTextoxPopupMenu(QWidget* owner) : ToxPopupMenu(owner)
{
    CreateItems();
    SetYellowMenuLook(this, QStringLiteral("Text bearbeiten"));
}

void TTextoxPopupMenu::CreateItems()
{
    // Clearing first lets ResetItems run this again without doubling the items; the pointers are
    // then set to the new ones.
    ClearMenuItems(this);
    auto make = [this](const QString& caption, const char* glyph) {
        auto* item = new TMenuItem(this);
        item->SetCaption(caption);
        if (glyph)
            item->SetBitmap(LoadGlyph(QLatin1String(glyph)));
        if (caption != QLatin1String("-"))
            item->OnClick = [this](TMenuItem* sender) { ItemClick(sender); };
        Add(item);
        return item;
    };
    cut_ = make(QStringLiteral("Ausschneiden"), "UICUTTEXT0");
    copy_ = make(QStringLiteral("Kopieren"), "UICOPYTEXT0");
    paste_ = make(QStringLiteral("Einfügen"), "UIPASTETEXT0");
    separator_ = make(QStringLiteral("-"), nullptr);
    selectAll_ = make(QStringLiteral("Alles markieren"), nullptr);
    symbol_ = make(QStringLiteral("Symbol einfügen"), nullptr);
    standardCount_ = Count();
    OnPopup = [this](ToxPopupMenu* sender) { UpdateItems(sender); };
}

int TTextoxPopupMenu::GetSelLength() const
{
    QWidget* w = PopupComponent();
    if (QLineEdit* line = LineEditOf(w))
        return int(line->selectedText().size());
    // The cursor's selectedText holds one character for a paragraph break, so "ab", Enter, "cd"
    // fully selected counts 5.
    if (auto* text = qobject_cast<QTextEdit*>(w))
        return int(text->textCursor().selectedText().size());
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        return int(plain->textCursor().selectedText().size());
    return 0;
}

// Wired to OnPopup in CreateItems, so the states follow the component the menu is opened on. For a
// read-only field with three characters selected, copy and select all are enabled while cut, paste
// and symbol are not.
void TTextoxPopupMenu::UpdateItems(ToxPopupMenu* sender)
{
    (void)sender;
    QWidget* w = PopupComponent();
    if (!w)
        return;
    const bool readOnly = ComponentIsReadOnly(w);
    const int sel = GetSelLength();
    if (symbol_)
        symbol_->SetEnabled(!readOnly);
    if (cut_)
        cut_->SetEnabled(!readOnly && sel > 0);
    if (copy_)
        copy_->SetEnabled(sel > 0);
    if (paste_)
        paste_->SetEnabled(!readOnly);
    if (selectAll_)
        selectAll_->SetEnabled(true);
    if (!w->hasFocus() && w->focusPolicy() != Qt::NoFocus)
        w->setFocus(Qt::PopupFocusReason);
}

void TTextoxPopupMenu::Invoke(QWidget* component, const char* slot)
{
    if (!component)
        return;
    // For an editable combo box the slot has to be called on the inner line edit, because
    // QComboBox has no cut or paste slot. A plain line edit fails the second test and takes the
    // general call below.
    if (QLineEdit* line = LineEditOf(component); line && line != component) {
        QMetaObject::invokeMethod(line, slot);
        return;
    }
    QMetaObject::invokeMethod(component, slot);
}

void TTextoxPopupMenu::ItemClick(TMenuItem* sender)
{
    QWidget* w = PopupComponent();
    if (!w || !sender)
        return;
    if (sender == symbol_)
        ShowSymbolDialog();
    else if (sender == cut_)
        Invoke(w, "cut");
    else if (sender == copy_)
        Invoke(w, "copy");
    else if (sender == paste_)
        Invoke(w, "paste");
    else if (sender == selectAll_)
        Invoke(w, "selectAll");
}

// The sender is tested for null before each comparison because CopyItem and PasteItem can be null
// too, and two nulls would match.
void TRTFoxPopupMenu::ItemClick(TMenuItem* sender)
{
    // Copy and paste carry linked files; the rest as in every text field.
    if (sender && sender == CopyItem())
        PopupMenuCopy(this);
    else if (sender && sender == PasteItem())
        PopupMenuPaste(PopupComponent());
    else
        TTextoxPopupMenu::ItemClick(sender);
}

void TTextoxPopupMenu::ShowSymbolDialog()
{
    // The callback holds a QPointer instead of a bare this, so a symbol chosen after the menu was
    // destroyed is dropped.
    QPointer<TTextoxPopupMenu> self(this);
    RunSymbolDialog([self](const QString& symbol, void*) {
        if (self)
            self->InsertText(symbol);
    }, nullptr);
}

void TTextoxPopupMenu::InsertText(const QString& text)
{
    // Component and read-only state are looked up again, since they may have changed while the
    // symbol dialog was open.
    QWidget* w = PopupComponent();
    if (!w || ComponentIsReadOnly(w))
        return;
    if (QLineEdit* line = LineEditOf(w))
        line->insert(text);
    else if (auto* edit = qobject_cast<QTextEdit*>(w))
        edit->insertPlainText(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        plain->insertPlainText(text);
}

void TTextoxPopupMenu::SetStandardItemsVisible(bool visible)
{
    // The symbol item is not in this list and keeps its visibility. An item that was already freed
    // reads as null and is skipped.
    for (TMenuItem* item : {cut_.data(), copy_.data(), paste_.data(), separator_.data(), selectAll_.data()})
        if (item)
            item->SetVisible(visible);
}

TMenuItem* TTextoxPopupMenu::InsertItem(int index, const QString& caption, const QImage* bitmap, int tag,
                                        std::function<void(TMenuItem*)> click)
{
    auto* item = new TMenuItem(this);
    item->SetCaption(caption);
    item->SetTag(tag);
    // The copy gives the item pixels of its own, so the caller may free or change the image
    // afterwards.
    if (bitmap)
        item->SetBitmap(bitmap->copy());
    item->OnClick = std::move(click);
    Insert(index, item);
    return item;
}

TMenuItem* TTextoxPopupMenu::AddItem(const QString& caption, int tag, const QImage* bitmap,
                                     std::function<void(TMenuItem*)> click)
{
    return InsertItem(Count(), caption, bitmap, tag, std::move(click));
}
