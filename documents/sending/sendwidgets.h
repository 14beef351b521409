// Lists and menu items shared by the send dialog and the attachments window.
#pragma once
#include <QListWidget>
#include <QStringList>
#include <QStyledItemDelegate>
#include <functional>

class ToxPopupMenu;
class TMenuItem;

// The lists of the send dialog and the attachments window: the hint is the text OnHint
// gives for the line under the mouse (-1: none); an empty text shows no hint.
class THintListBox : public QListWidget {
    Q_OBJECT
public:
    explicit THintListBox(QWidget* parent = nullptr) : QListWidget(parent) {}
    std::function<QString(int index)> OnHint;

protected:
    bool viewportEvent(QEvent* event) override;
};

// Lines as high as their text times 1.2, truncated.
class TSendLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
int SendLineHeight(const QFont& font);

// The texts of a list's lines; with `keep`, only of the lines it keeps.
QStringList ListLines(const QListWidget* list, const std::function<bool(const QListWidgetItem*)>& keep = {});
// Replaces a list's lines.
void SetListLines(QListWidget* list, const QStringList& lines);

// Adds an item with caption, tag and click to the menu, or below `parent` when given.
TMenuItem* AddSendMenuItem(ToxPopupMenu* menu, const QString& caption, std::function<void(TMenuItem*)> click,
                           int tag = 0, TMenuItem* parent = nullptr);
