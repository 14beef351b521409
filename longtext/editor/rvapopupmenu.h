// The long-text context menu, filled from the editor's state with spelling suggestions.
#pragma once
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

#include "longtext/actions/rvactiontable.h"
#include "uikit/oxmenu.h"

class QAction;
class TLongTextEdit;
class TRVAPopupMenu;
class TrvCustomAction;

using TRVALiveSpellGetSuggestionsEvent = std::function<void(TRVAPopupMenu* sender, TLongTextEdit* edit,
                                                            const QString& word, int styleNo, QStringList& suggestions)>;
using TRVALiveSpellWordEvent =
    std::function<void(TRVAPopupMenu* sender, TLongTextEdit* edit, const QString& word, int styleNo)>;
using TRVALiveSpellReplaceEvent = std::function<void(TRVAPopupMenu* sender, TLongTextEdit* edit, const QString& word,
                                                     const QString& correction, int styleNo)>;

// A menu item that mirrors a command: caption, icon, shortcut, enabled and
// checked state taken when it is made (the command refreshed first); a click runs it.
TMenuItem* MakeActionItem(QAction* action, QObject* owner, const QString& caption = QString());

// What the filler needs of its menu.
class IRVAPopupMenu {
public:
    virtual ~IRVAPopupMenu() = default;
    virtual QWidget* GetPopupComponent() const = 0;
    virtual QObject* GetActionList() const = 0;
    virtual void SetActionList(QObject* list) = 0;
    virtual int GetMaxSuggestionsCount() const = 0;
    virtual void SetMaxSuggestionsCount(int n) = 0;
    virtual void ClearItems() = 0;
    virtual void AddActionItem(QAction* action, const QString& caption) = 0;
    virtual void AddSeparator() = 0;
    virtual void DeleteTrailingSeparator() = 0;
    virtual QString GetItemCaption(QObject* sender) const = 0;
    virtual TMenuItem* AddClickItem(const QString& caption, bool isDefault, std::function<void(TMenuItem*)> handler,
                                    const QVariant& data) = 0;
    virtual bool HasLiveSpellGetSuggestions() const = 0;
    virtual void DoLiveSpellGetSuggestions(TLongTextEdit* edit, const QString& word, int styleNo,
                                           QStringList& suggestions) = 0;
    virtual void DoLiveSpellWordReplace(TLongTextEdit* edit, const QString& word, const QString& correction,
                                        int styleNo) = 0;
    virtual bool HasLiveSpellIgnoreAll() const = 0;
    virtual void DoLiveSpellIgnoreAll(TLongTextEdit* edit, const QString& word, int styleNo) = 0;
    virtual bool HasLiveSpellAdd() const = 0;
    virtual void DoLiveSpellAdd(TLongTextEdit* edit, const QString& word, int styleNo) = 0;
};

// Spell checker the filler asks when the menu has no events (none yet).
struct TRVPopupSpellChecker {
    std::function<QStringList(const QString& word)> Suggestions;
    std::function<void(const QString& word)> IgnoreAll;
    std::function<bool(const QString& word)> AddToDictionary;   // false: no active dictionary
    std::function<void(const QString& word, const QString& correction)> Learn;   // a chosen suggestion
};
TRVPopupSpellChecker& RVPopupSpellChecker();

// Fills the context menu from the editor's state each time it opens.
class TRVAPopupMenuHelper {
public:
    explicit TRVAPopupMenuHelper(IRVAPopupMenu* menu) : menu_(menu) {}

    IRVAPopupMenu* Menu() const { return menu_; }
    QPointer<QObject> ActionList;
    int MisspelledStyleNo = 0;
    int MaxSuggestionsCount = 0;

    // The last command of the list whose class is exactly the name.
    TrvCustomAction* FindAction(const QString& actionClass) const;
    // The item of the list's command of the class the module makes for the id (nothing when it is missing).
    void AddAction(TRVActionId id, const QString& caption = QString());
    QStringList GetSuggestions(const QString& word, int styleNo);
    void FillMenu();
    void SuggestionClick(TMenuItem* sender);
    void IgnoreAllClick(TMenuItem* sender);
    void AddToDictionaryClick(TMenuItem* sender);

private:
    TLongTextEdit* Editor() const;
    IRVAPopupMenu* menu_;
};

// The context menu of the long-text editors.
class TRVAPopupMenu : public ToxPopupMenu, public IRVAPopupMenu {
    Q_OBJECT
public:
    explicit TRVAPopupMenu(QWidget* owner = nullptr);
    ~TRVAPopupMenu() override;

    TRVAPopupMenuHelper* Helper() const { return helper_.get(); }
    TRVALiveSpellGetSuggestionsEvent OnLiveSpellGetSuggestions;
    TRVALiveSpellWordEvent OnLiveSpellAdd;
    TRVALiveSpellWordEvent OnLiveSpellIgnoreAll;
    TRVALiveSpellReplaceEvent OnLiveSpellWordReplace;

    QObject* ActionList() const { return actionList_; }
    void SetActionList(QObject* list) override;
    int MaxSuggestionsCount() const { return helper_->MaxSuggestionsCount; }

    // Prepares the items, then opens the menu.
    void Popup(int x, int y) override;
    // The fill, OnPopup and the Alt letters without opening (what Popup shows).
    void Prepare();

    // IRVAPopupMenu
    QWidget* GetPopupComponent() const override { return PopupComponent(); }
    QObject* GetActionList() const override { return actionList_; }
    int GetMaxSuggestionsCount() const override { return helper_->MaxSuggestionsCount; }
    void SetMaxSuggestionsCount(int n) override { helper_->MaxSuggestionsCount = n; }
    void ClearItems() override;
    void AddActionItem(QAction* action, const QString& caption) override;
    void AddSeparator() override;
    void DeleteTrailingSeparator() override;
    QString GetItemCaption(QObject* sender) const override;
    TMenuItem* AddClickItem(const QString& caption, bool isDefault, std::function<void(TMenuItem*)> handler,
                            const QVariant& data) override;
    bool HasLiveSpellGetSuggestions() const override { return bool(OnLiveSpellGetSuggestions); }
    void DoLiveSpellGetSuggestions(TLongTextEdit* edit, const QString& word, int styleNo,
                                   QStringList& suggestions) override;
    void DoLiveSpellWordReplace(TLongTextEdit* edit, const QString& word, const QString& correction,
                                int styleNo) override;
    bool HasLiveSpellIgnoreAll() const override { return bool(OnLiveSpellIgnoreAll); }
    void DoLiveSpellIgnoreAll(TLongTextEdit* edit, const QString& word, int styleNo) override;
    bool HasLiveSpellAdd() const override { return bool(OnLiveSpellAdd); }
    void DoLiveSpellAdd(TLongTextEdit* edit, const QString& word, int styleNo) override;

    // The items' captions in order (separators as "-").
    QStringList Captions() const;

private:
    std::unique_ptr<TRVAPopupMenuHelper> helper_;
    QPointer<QObject> actionList_;
};
