// Long-text edit commands: undo, redo, cut, copy, paste, paste special, select all, case.
#pragma once
#include "longtext/actions/rvaction.h"

class TrvActionUndo : public TrvCustomEditAction {
    Q_OBJECT
public:
    explicit TrvActionUndo(QObject* parent);
    void RefreshState(QWidget* target) override;
    void ExecuteOn(QWidget* target) override;
};

class TrvActionRedo : public TrvAction {
    Q_OBJECT
public:
    explicit TrvActionRedo(QObject* parent);
    void RefreshState(QWidget* target) override;
    void ExecuteOn(QWidget* target) override;
};

class TrvActionCut : public TrvCustomEditAction {
    Q_OBJECT
public:
    explicit TrvActionCut(QObject* parent);
    void ExecuteOn(QWidget* target) override;
};

class TrvActionCopy : public TrvCustomEditAction {
    Q_OBJECT
public:
    explicit TrvActionCopy(QObject* parent);
    void ExecuteOn(QWidget* target) override;
};

class TrvActionPaste : public TrvCustomEditAction {
    Q_OBJECT
public:
    explicit TrvActionPaste(QObject* parent, int messageNumber = 40);
    void RefreshState(QWidget* target) override;
    void ExecuteOn(QWidget* target) override;
};

// The clipboard's formats to choose from (codes: 1 long-text format, 2 RTF,
// 7 HTML, 3 text, 4 Unicode text, 5 picture).
class TrvActionPasteSpecial : public TrvActionPaste {
    Q_OBJECT
public:
    explicit TrvActionPasteSpecial(QObject* parent);
    void ExecuteOn(QWidget* target) override;
};

class TrvActionSelectAll : public TrvAction {
    Q_OBJECT
public:
    explicit TrvActionSelectAll(QObject* parent);
    void ExecuteOn(QWidget* target) override;
};

// Steps the selection's case: all lower → all upper → words capitalised → all lower.
class TrvActionCharCase : public TrvAction {
    Q_OBJECT
public:
    explicit TrvActionCharCase(QObject* parent);
    void RefreshState(QWidget* target) override;
    void ExecuteOn(QWidget* target) override;
};

// Runs the paste inside the picture-import bracket unless the editor has its
// own picture-import handler.
void WithImageImport(TrvAction* action, TLongTextEdit* editor, const std::function<void()>& paste);
