// Article aliases: named article lists in the data folder, and the search window's alias button.
#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <Qt>
#include <functional>
#include <vector>

#include "foundation/strutils.h"

class QAbstractButton;
namespace db {
class DbConnection;
}

// Article ids handed from an alias to the search window.
struct TIntegerStack {
    TIntegerList Ids;
    bool MarkAll = false;
};

// Named article lists in "PartAlias/PAL.TXT" of the data folder: name (lower
// case) "=" ids "," separated "=" description "=" flag.
class TDIPartAlias {
public:
    struct TAlias {
        QString Name;
        QString Ids;
        QString Description;
        bool Flag = false;
    };

    explicit TDIPartAlias(const QString& dataFolder);

    QString GetFileName() const;
    void Load();
    void Save();
    // Ids := the alias's ids (not a number counts as 0); position -1 when not found.
    bool FindAlias(const QString& name, TIntegerList& ids, int* position = nullptr) const;
    // The new alias, or none when it existed or the name is empty.
    const TAlias* AddAlias(const QString& name, const QString& description, bool saveNow, bool flag,
                           qint32 articleId);
    QStringList GetNames() const;
    int Count() const { return int(aliases_.size()); }
    const TAlias& Get(int index) const { return aliases_[size_t(index)]; }

    static QString NormalizeName(const QString& name);

    QString DataFolder;

private:
    void ParseText(const QString& text);
    QByteArray FileText() const;
    int Find(const QString& normalized) const;   // position, or -(insertion point) - 1
    // Changes one alias; answers the new record or none.
    const TAlias* Apply(const QString& name, const QString& description, bool flag, qint32 articleId);

    std::vector<TAlias> aliases_;
};

// The alias button of the search window: opens the alias picker, or the
// alias editor with Alt held, both windows looked up by class name.
class TVisualPartAlias : public QObject {
public:
    explicit TVisualPartAlias(QAbstractButton* button);
    ~TVisualPartAlias() override;

    std::function<void(const TIntegerStack&)> OnSelect;
    std::function<void(bool)> OnBusy;
    db::DbConnection* Connection = nullptr;
    QString AliasName;
    QPointer<QAbstractButton> Button;
    // 1 asks the next click for the editor.
    int Tag = 0;

    void SetVisible(bool value);
    // Ctrl+F3 (picker) or Ctrl+Alt+F3 (editor) with a connection and a usable button.
    bool HandleKey(int key, Qt::KeyboardModifiers shift);
    void ShowAliasController(Qt::KeyboardModifiers shift);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Qt::KeyboardModifiers clickModifiers_ = Qt::NoModifier;
};

// "Artikel zu einem Alias hinzufügen": asks for an existing alias and adds the article.
void AddArticleToAlias(const QString& dataFolder, qint32 articleId);
