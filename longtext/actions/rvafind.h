// Long-text find, find next and replace: the commands and their dialogs.
#pragma once
#include <QPointer>
#include <QTextDocument>
#include <functional>
#include <memory>

#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/actions/rvaction.h"
#include "longtext/editor/rvdialogs.h"

class QCheckBox;
class TKeysBack;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TrvActionFind;
class TrvActionReplace;

// The find and replace dialogs: non-modal, parented to the editor's window.
// Closed in any way, they give the keys back to the window that had them
// before, and to the searched editor's text when that is in it.
class TrvaSearchDialog : public TfrmRVBase {
    Q_OBJECT
public:
    TrvaSearchDialog(bool replace, QWidget* parent);
    ~TrvaSearchDialog() override;

    QString FindText() const;
    void SetFindText(const QString& text);
    QString ReplaceText() const;
    void SetReplaceText(const QString& text);
    bool MatchCase() const;
    bool WholeWord() const;
    bool SearchDown() const;
    void SetOptions(bool matchCase, bool wholeWord, bool down);
    QTextDocument::FindFlags FindFlags() const;

    QLineEdit* FindEdit = nullptr;
    QLineEdit* ReplaceEdit = nullptr;   // none in the find dialog
    QCheckBox* WholeWordBox = nullptr;
    QCheckBox* MatchCaseBox = nullptr;
    QRadioButton* UpButton = nullptr;
    QRadioButton* DownButton = nullptr;
    QPushButton* FindNextButton = nullptr;
    QPushButton* ReplaceButton = nullptr;
    QPushButton* ReplaceAllButton = nullptr;
    QPushButton* CancelButton = nullptr;

    // The dialog's find, replace and replace-all events.
    std::function<void()> OnFind;
    std::function<void(bool all)> OnReplace;

    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The editor the dialog searches (none before its action ran).
    virtual TLongTextEdit* SearchedEditor() const { return nullptr; }

private:
    std::unique_ptr<TKeysBack> keysBack_;   // while shown
};

class TrvaFindDialog : public TrvaSearchDialog {
    Q_OBJECT
public:
    TrvaFindDialog(TrvActionFind* action, QWidget* parent);
    QPointer<TrvActionFind> Action;

protected:
    TLongTextEdit* SearchedEditor() const override;
};

class TrvaReplaceDialog : public TrvaSearchDialog {
    Q_OBJECT
public:
    TrvaReplaceDialog(TrvActionReplace* action, QWidget* parent);
    QPointer<TrvActionReplace> Action;

protected:
    TLongTextEdit* SearchedEditor() const override;
};

class TrvActionFind : public TrvAction {
    Q_OBJECT
public:
    explicit TrvActionFind(QObject* parent);
    ~TrvActionFind() override;
    void RefreshState(QWidget* target) override;
    void ExecuteOn(QWidget* target) override;
    // Searches the remembered editor with the dialog's text and options.
    void FindNextInEditor();

    QPointer<TLongTextEdit> Edit;
    QPointer<TrvaFindDialog> FindDialog;
    QPointer<TrvActionReplace> ActionReplace;

private:
    void CloseReplaceDialog();
};

class TrvActionFindNext : public TrvAction {
    Q_OBJECT
public:
    explicit TrvActionFindNext(QObject* parent);
    void ExecuteOn(QWidget* target) override;
    QPointer<TrvActionFind> ActionFind;
};

// The replacement text may be changed by the handler.
using TRVAReplacingEvent = std::function<void(TrvAction* sender, TLongTextEdit* editor, QString& newText)>;

class TrvActionReplace : public TrvAction {
    Q_OBJECT
public:
    explicit TrvActionReplace(QObject* parent);
    ~TrvActionReplace() override;
    void RefreshState(QWidget* target) override;
    void ExecuteOn(QWidget* target) override;
    void FindNextInEditor();
    // One occurrence (the selection) or all.
    void ReplaceInEditor(bool all);

    QPointer<TLongTextEdit> Edit;
    QPointer<TrvaReplaceDialog> ReplaceDialog;
    bool ShowReplaceAllSummary = true;
    QPointer<TrvActionFind> ActionFind;
    TRVAReplacingEvent OnReplacing;
    TRVAEditEvent OnReplaceAllEnd;
    TRVAEditEvent OnReplaceAllStart;

private:
    // Replaces the selection; answers the length of the inserted text.
    int ReplaceSelection(QTextCursor& cursor, bool down);
    void ReplaceAll();
};

// The longest find text the search takes.
inline constexpr int kMaxFindText = 100000;
