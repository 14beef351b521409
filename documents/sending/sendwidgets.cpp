// Lists and menu items shared by the send dialog and the attachments window.
#include "documents/sending/sendwidgets.h"

#include <QHelpEvent>
#include <QToolTip>

#include "uikit/oxmenu.h"

// Small helpers for lists and menus: hints that follow the line under the mouse, a uniform line
// height, and reading, replacing or adding entries. A tooltip event is answered here when OnHint
// is set and goes no further, so tooltips of the items themselves do not show; other events take
// the normal path of the list.
bool THintListBox::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && OnHint) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString hint = OnHint(index.isValid() ? index.row() : -1);
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, this);
        return true;
    }
    return QListWidget::viewportEvent(event);
}

// The cast drops the fraction: a font height of 16 gives 19.2 and so 19.
int SendLineHeight(const QFont& font) { return int(QFontMetrics(font).height() * 1.2); }

QSize TSendLineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // Only the height is replaced; the width stays as the base class measured it.
    s.setHeight(SendLineHeight(option.font));
    return s;
}

QStringList ListLines(const QListWidget* list, const std::function<bool(const QListWidgetItem*)>& keep)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        if (!keep || keep(list->item(i)))
            out << list->item(i)->text();
    return out;
}

void SetListLines(QListWidget* list, const QStringList& lines)
{
    list->clear();
    list->addItems(lines);
}

TMenuItem* AddSendMenuItem(ToxPopupMenu* menu, const QString& caption, std::function<void(TMenuItem*)> click, int tag,
                           TMenuItem* parent)
{
    auto* item = new TMenuItem(menu);
    item->SetCaption(caption);
    item->SetTag(tag);
    item->OnClick = std::move(click);
    // An item goes into exactly one place, the submenu or the menu itself.
    if (parent)
        parent->Add(item);
    else
        menu->Add(item);
    return item;
}
