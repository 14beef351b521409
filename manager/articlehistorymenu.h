// The article search's history menu "Liste" and its three buttons.
#pragma once
#include <QObject>
#include <QPointer>
#include <Qt>
#include <memory>

#include "manager/articlehistory.h"

class QAbstractButton;
class TImageList;
class TMenuItem;
class ToxPopupMenu;
struct TIntegerStack;
namespace db {
class DataSet;
class DbConnection;
}

// What the history menu needs of its search window.
class IArticleHistoryHost {
public:
    virtual ~IArticleHistoryHost() = default;
    // The article table (fields "ID", "BZK", "ARTN"); none when there is none.
    virtual db::DataSet* ArticleTable() = 0;
    // The article is in the target grid already.
    virtual bool TargetHasId(qint32 id) = 0;
    // The address identity of the search pattern (0 when none).
    virtual qint32 AddressId() = 0;
    virtual bool NoHistories() = 0;
    virtual db::DbConnection* Connection() = 0;
    virtual void ShowArticleIds(const TIntegerStack& ids) = 0;
    // Clears the marks, switches the filter off, locates the article and shows
    // its details; false when it is not found.
    virtual bool ShowHistoryArticle(qint32 id) = 0;
};

// The menu "Liste" of the article search with its three buttons: recently
// used, recently used for this customer, and the manual history.
class TArticleHistoryMenu : public QObject {
public:
    enum TOpener { Global, Address, Manual };

    TArticleHistoryMenu(IArticleHistoryHost& host, QWidget* owner);
    ~TArticleHistoryMenu() override;

    TBaseStore Store;
    bool HistoryEmpty = false;
    ToxPopupMenu* PopupHis() const { return popup_; }

    // The buttons "Zuletzt verwendet", "Zuletzt für diesen Kunden verwendet", "Manuelle Historie".
    void Attach(QAbstractButton* global, QAbstractButton* address, QAbstractButton* manual);
    // Enables the buttons and the store for the window being shown.
    void FormShow();
    // Alt+Z, Alt+K, Alt+M click the buttons.
    bool HandleKey(int key, Qt::KeyboardModifiers shift);
    // Fills the menu for the opening button.
    void BuildMenu(TOpener opener);
    // Builds the menu and shows it below the button.
    void Open(TOpener opener);
    void ItemClick(TMenuItem* item, Qt::KeyboardModifiers shift);
    void RebuildHistory();
    TOpener OpenedBy() const { return opener_; }

private:
    QAbstractButton* ButtonOf(TOpener opener) const;
    TMenuItem* AddItem(const QString& caption, int tag, int image, bool enabled);

    IArticleHistoryHost& host_;
    QPointer<ToxPopupMenu> popup_;
    std::unique_ptr<TImageList> images_;
    QPointer<QAbstractButton> buttons_[3];
    TOpener opener_ = Global;
};
