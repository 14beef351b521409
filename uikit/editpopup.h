// The pop-up menu of every text field, and its rich-text variant.
#pragma once
#include <QImage>

#include "uikit/oxmenu.h"

// The pop-up menu of every text field: cut, copy, paste, select all and
// "Symbol einfügen", yellow with the grey banner "Text bearbeiten".
class TTextoxPopupMenu : public ToxPopupMenu {
    Q_OBJECT
public:
    explicit TTextoxPopupMenu(QWidget* owner = nullptr);

    // Opens the symbol dialog; a chosen symbol goes to InsertText.
    virtual void ShowSymbolDialog();
    // Inserts the text at the pop-up component's selection as a paste would
    // (the clipboard is left as it is).
    virtual void InsertText(const QString& text);
    // Enables the standard items for the pop-up component and focuses it.
    virtual void UpdateItems(ToxPopupMenu* sender);
    virtual void ItemClick(TMenuItem* sender);
    virtual void SetStandardItemsVisible(bool visible);
    virtual void SetBannerCaption(const QString& text) { Banner().SetCaption(text); }
    virtual TMenuItem* AddItem(const QString& caption, int tag, const QImage* bitmap,
                               std::function<void(TMenuItem*)> click);
    virtual void ClearItems() { ClearMenuItems(this); }

    // Frees every item and builds the six standard items again.
    void CreateItems();
    void ResetItems() { CreateItems(); }
    TMenuItem* InsertItem(int index, const QString& caption, const QImage* bitmap, int tag,
                          std::function<void(TMenuItem*)> click);
    // The selection length of the pop-up component; 0 without one.
    int GetSelLength() const;
    void DoUpdateItems() { UpdateItems(nullptr); }
    int StandardItemCount() const { return standardCount_; }

    TMenuItem* CutItem() const { return cut_; }
    TMenuItem* CopyItem() const { return copy_; }
    TMenuItem* PasteItem() const { return paste_; }
    TMenuItem* SelectAllItem() const { return selectAll_; }
    TMenuItem* SymbolItem() const { return symbol_; }

protected:
    // Runs a standard edit command on the component.
    static void Invoke(QWidget* component, const char* slot);

private:
    QPointer<TMenuItem> cut_, copy_, paste_, separator_, selectAll_, symbol_;
    int standardCount_ = 0;
};

// The pop-up menu of rich edits.
class TRTFoxPopupMenu : public TTextoxPopupMenu {
    Q_OBJECT
public:
    explicit TRTFoxPopupMenu(QWidget* owner = nullptr) : TTextoxPopupMenu(owner) {}
    void ItemClick(TMenuItem* sender) override;
};

// The component publishes no "readOnly" property or it is true.
bool ComponentIsReadOnly(const QWidget* component);
