// Base classes of the long-text commands, their state refresh and the walk over document items.
#pragma once
#include <QAction>
#include <QList>
#include <QPointer>
#include <QTextCharFormat>

#include "longtext/editor/longtextedit.h"

class QTextDocument;
class QTextTable;

// Base of every editor command: caption and hint from the message table.
class TrvCustomAction : public QAction {
    Q_OBJECT
public:
    explicit TrvCustomAction(QObject* parent, int messageNumber = 0);
    ~TrvCustomAction() override;

    int MessageNumber() const { return messageNumber_; }
    // Never enabled while set.
    bool Disabled() const { return disabled_; }
    void SetDisabled(bool v);

    // Caption N and hint N+1 (tool tip the short part, status tip the long
    // one); number 0 keeps the texts.
    virtual void UpdateTexts();
    // The exact class name (menus and tool bars look commands up by it).
    virtual QString ActionClass() const { return QString::fromLatin1(metaObject()->className()); }
    // Why the command is off where the window does not show it (empty: nothing to tell);
    // while set it is the command's tool tip and status tip.
    QString OffReason() const { return offReason_; }
    void SetOffReason(const QString& reason);

private:
    int messageNumber_;
    bool disabled_ = false;
    QString offReason_;
};

// Runs UpdateTexts of every command among the owner's children.
void UpdateActionTexts(QObject* owner);

// One item of a document: a text fragment, a picture or a table.
enum class TRVItemKind { Text, Picture, Table };
struct TRVItem {
    TRVItemKind Kind = TRVItemKind::Text;
    int Position = 0;   // first character (a table: its first cell's)
    int Length = 0;     // characters covered (a table: up to its end)
    QTextCharFormat Format;
    QTextTable* Table = nullptr;
};
// The items of a document's top level or of one table cell, in order.
QList<TRVItem> DocumentItems(QTextDocument* doc);
// The items of the document's paragraphs that hold positions `from` to `to`
// (a table among them is one item), in the order of DocumentItems.
QList<TRVItem> DocumentItemsBetween(QTextDocument* doc, int from, int to);
QList<TRVItem> CellItems(QTextTable* table, int row, int column);

// What a walk over items collects; commands extend it.
struct TRVWalkState {
    virtual ~TRVWalkState() = default;
};

// A command that works on a long-text editor.
class TrvAction : public TrvCustomAction {
    Q_OBJECT
public:
    explicit TrvAction(QObject* parent, int messageNumber = 0);

    // The editor this command always works on; none: the panel's default
    // control or the focused widget.
    TLongTextEdit* Control() const { return control_; }
    void SetControl(TLongTextEdit* edit);

    // The candidate: Control, else DefaultControl, else the target.
    QWidget* Candidate(QWidget* target) const;
    virtual bool AcceptsTarget(QWidget* target) const;
    // The editor the command works on, or none.
    TLongTextEdit* GetEditor(QWidget* target) const;
    // Enabled := ActionsEnabled and not Disabled; disabled without an editor.
    virtual void RefreshState(QWidget* target);
    virtual void ExecuteOn(QWidget* target);

    // The walk over items (formatting commands read a selection's state).
    virtual void ProcessItem(const TRVItem& item, TLongTextEdit* editor, TRVWalkState& state);
    virtual bool ContinueItems(TRVWalkState& state);
    // Items first..last of the list; a table after its cells; a multi-cell
    // selection in a table of the list walks the selected cells instead.
    void ForEachItem(const QList<TRVItem>& items, TLongTextEdit* editor, int first, int last, TRVWalkState& state);

    // The update step: RefreshState for the focused widget.
    void Refresh();

protected:
    // ActionsEnabled and not Disabled.
    bool BaseEnabled() const;

private:
    void WalkCell(QTextTable* table, int row, int column, TLongTextEdit* editor, TRVWalkState& state);
    QPointer<TLongTextEdit> control_;
};

// Base of cut, copy, paste, paste special and undo: also serves a plain edit
// box or an editable combo box that has the focus.
class TrvCustomEditAction : public TrvAction {
    Q_OBJECT
public:
    using TrvAction::TrvAction;
    bool AcceptsTarget(QWidget* target) const override;
    // The plain edit the target is, or none.
    QWidget* PlainEdit(QWidget* target) const;
    // Enabled while the edit or the editor has a selection (cut and copy).
    void RefreshState(QWidget* target) override;
};

// The first child of the owner that inherits the class.
template <class T>
T* FindOwnedComponent(QObject* owner)
{
    if (!owner)
        return nullptr;
    for (QObject* child : owner->children())
        if (auto* t = qobject_cast<T*>(child))
            return t;
    return nullptr;
}

// The linked partner command, else the first command of its class among the owner's children.
template <class T>
T* PartnerAction(const QPointer<T>& link, QObject* owner)
{
    return link ? link.data() : FindOwnedComponent<T>(owner);
}

// Refreshes every live command now (the zero-delay timer does it otherwise).
void RefreshAllActions();
