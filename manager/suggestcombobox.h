// The article search's term box: earlier terms suggested as one types, and its context menu.
#pragma once
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <functional>
#include <memory>

#include "editcontrols/dcedit.h"
#include "foundation/bintree.h"
#include "uikit/editpopup.h"
#include "uikit/suggesthistory.h"

class TDCPopupListBox;
class TImageList;
class TSuggestComboBox;

// One search term of a suggestion combo box, ordered ordinally.
class TCacheTreeItem : public TBinTreeItem {
public:
    explicit TCacheTreeItem(const QString& term);
    int Compare(const TBinTreeItem* node) const override;
    void Copy(TBinTreeItem* target) const override;
    void Visit() override;
    QString Term;
};

// Holds the terms handed to AddTerms.
using TCallBackHelperFunc = TAppendCacheHelper;

// The context menu: the standard items, "Einfügen & suchen nach" the
// clipboard text, and "<b>Vorschläge</b> löschen".
class TSuggestPopupMenu : public TTextoxPopupMenu {
    Q_OBJECT
public:
    explicit TSuggestPopupMenu(TSuggestComboBox* box);
    // Rebuilds the items for the current clipboard and box.
    void UpdateMenu();
    // "Einfügen" pastes as the box's own paste does.
    void ItemClick(TMenuItem* sender) override;
    TMenuItem* PasteSearchItem() const { return pasteSearch_; }
    TMenuItem* ClearItem() const { return clear_; }

private:
    TSuggestComboBox* box_;
    QPointer<TMenuItem> pasteSearch_, clear_;
};

// The search-term box of the article search: a button edit that lists the
// earlier terms beginning with the typed text, the rest of each in bold.
class TSuggestComboBox : public TDCCustomChoiceEdit, public TSuggestHistory {
    Q_OBJECT
public:
    explicit TSuggestComboBox(QWidget* parent = nullptr);
    ~TSuggestComboBox() override;

    std::function<void(const QRect&)> OnDropDownBounds;
    int DropDownWidth = 0;
    int MaxRows = 15;
    QString EmptyHintText;   // empty: "Suchbegriff [F3]"
    // Enter in the open list goes on to the form after choosing.
    bool PassPopupKeys = false;

    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool value) { setReadOnly(value); }
    void SetHistoryNumber(int n);
    void SetEmptyHintOff(bool value);
    bool EmptyHintOff() const { return emptyHintOff_; }

    void LoadHistory() override;
    void SaveHistory() override;
    void ClearHistory() override;
    // Empties the history and the text, and writes an empty file ("Vorschläge löschen").
    void DeleteSuggestions();

    void AddTerms(int n, bool inBatch, TCallBackHelperFunc& holder);
    void BeginAddTerms();
    void EndAddTerms();
    static void AddWordPermutations(const QString& text, QStringList& list, int limit);
    static void AddIfNotEmpty(const QString& text, QStringList& list);
    static QString NormalizeSearchText(const QString& text);

    // The terms in order.
    QStringList Terms() const;
    int TermCount() const { return tree_ ? tree_->Count() : 0; }
    bool Dropped() const { return dropped_; }
    // The open list counts as dropped down: Esc and Enter are the list's then.
    bool IsDroppedDown() const override { return dropped_; }
    TDCPopupListBox* List() const { return list_; }
    QString TypedText() const { return typedText_; }
    const QStringList& LastFiltered() const { return lastFiltered_; }
    TSuggestPopupMenu* PopupMenu() const { return menu_; }
    // The HTML of a row as it is drawn.
    QString RowHtml(const QString& item) const;

    void OpenList();
    // With choice the selected row (or the text) becomes the text.
    void CloseList(bool withChoice);
    // Pastes the clipboard as a search text, its lines joined by blanks; a text of several cells
    // (tabs) is refused with a message (false) and the box keeps its text.
    bool PasteSearchText();

    void ButtonClick(TI_EditButton* sender) override;

    static constexpr int kMaxItems = 1000;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool RowsShown() const override { return dropped_; }
    void ClearRows() override;

private:
    void TextChange();
    void Rebuild();
    void SizeList();
    void DrawRow(QPainter& painter, int index, const QRect& rect, int state);
    void ResetHistory(bool emptyText);
    void SendEnter();

    std::unique_ptr<TBinTree> tree_;
    QPointer<TDCPopupListBox> list_;
    QPointer<TSuggestPopupMenu> menu_;
    QStringList lastFiltered_;
    QString typedText_;
    bool batch_ = false;
    int countAtLoad_ = 0;
    bool loaded_ = false;
    bool resetting_ = false;
    bool wholeReplaced_ = false;
    bool wholeDeleted_ = false;
    bool typedByKey_ = false;
    bool moving_ = false;
    bool dropped_ = false;
    bool emptyHintOff_ = false;
    int itemHeight_ = 0;
    int neededWidth_ = 0;
    QColor savedBase_;
};
