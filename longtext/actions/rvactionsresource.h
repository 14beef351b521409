// The long-text action module: its commands made from the action table, their icons.
#pragma once
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

#include "foundation/glyphs.h"
#include "longtext/actions/rvactiontable.h"

class QAction;
class TrvCustomAction;

// Makes one command owned by the action list.
using TRVActionFactory = std::function<TrvCustomAction*(QObject* owner)>;

// Command classes known by their exact name. A class registered while action
// modules exist joins them at once.
void RegisterRVActionClass(const QString& className, TRVActionFactory factory);
template <class T>
void RegisterRVActionClass()
{
    RegisterRVActionClass(QString::fromLatin1(T::staticMetaObject.className()),
                          [](QObject* owner) -> TrvCustomAction* { return new T(owner); });
}
void UnregisterRVActionClass(const QString& className);

// The module's command names in order.
const QStringList& RVActionNames();
// "T" + the name without its trailing digit (the undo command's class is TrvActionUndo).
QString RVActionClassName(const QString& actionName);
// Gives a command made outside a module (a test, a benchmark) the table's key of its class;
// the table is the one place of every command's key.
void ApplyRVActionKey(QAction* command);

// The action module: one command of each registered class under its name; a
// name whose class is not known stays empty. ActionList1's children are the
// commands, the list every menu and tool bar binds to.
class TrvActionsResource : public QObject {
    Q_OBJECT
public:
    explicit TrvActionsResource(QObject* owner = nullptr);
    ~TrvActionsResource() override;

    QObject* ActionList1 = nullptr;
    TImageList ilNormal16{16, 16};
    TImageList ilDisabled16{16, 16};
    TImageList ilHot16{16, 16};

    // The command, none while its class is not known.
    TrvCustomAction* Action(TRVActionId id) const;
    TrvCustomAction* Action(const QString& name) const;
    // Image index of a command name (-1 unknown).
    int ImageIndex(const QString& name) const;
    // Makes the commands of classes registered since.
    void Fill();

Q_SIGNALS:
    void ActionAdded(TrvCustomAction* action);

private:
    void Make(const TRVActionRecord& r);
    std::array<QPointer<TrvCustomAction>, kRVActionCount> actions_;
};

// The commands of an action list in order.
QList<TrvCustomAction*> ActionsOf(QObject* actionList);
