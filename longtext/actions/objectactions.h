// Long-text commands on special characters, colours, page breaks, item properties, background.
#pragma once
#include <QList>

#include "longtext/actions/rvatext.h"

// Shows or hides tabs, blanks and paragraph marks (a view option, never saved).
class TrvActionShowSpecialCharacters : public TrvAction {
    Q_OBJECT
public:
    explicit TrvActionShowSpecialCharacters(QObject* parent);
    void RefreshState(QWidget* target) override;
    void ExecuteOn(QWidget* target) override;
};
bool ShowsSpecialCharacters(TLongTextEdit* editor);

// The document background colour. An editor that saves its background with
// the document carries the dynamic property "SaveBackground" = true.
class TrvActionColor : public TrvActionCustomColor {
    Q_OBJECT
public:
    explicit TrvActionColor(QObject* parent);
    TColor GetCurrentColor(TLongTextEdit* editor) override;
    void ApplyColor(TLongTextEdit* editor, int userData) override;
};
// The editor's background colour (clNone: none set).
TColor EditorBackColor(TLongTextEdit* editor);
void SetEditorBackColor(TLongTextEdit* editor, TColor color);

enum TRVAFillColorApplyTo { rvafcaText = 1, rvafcaParagraph = 2, rvafcaCell = 4, rvafcaTable = 8 };

class TrvActionFillColor : public TrvAction {
    Q_OBJECT
public:
    explicit TrvActionFillColor(QObject* parent);
    int AllowApplyingTo = rvafcaText | rvafcaParagraph | rvafcaCell | rvafcaTable;
    void ExecuteOn(QWidget* target) override;

    // What the last execution found (tests read it).
    TColor TextColor = tcolor::clNone;
    TColor ParaColor = tcolor::clNone;
    bool TextColorFound = false, ParaColorFound = false, TextColorsDiffer = false, ParaColorsDiffer = false;
    QList<int> Padding;
    QList<bool> PaddingSides;

protected:
    void ProcessItem(const TRVItem& item, TLongTextEdit* editor, TRVWalkState& state) override;
};

class TrvActionInsertPageBreak : public TrvAction {
    Q_OBJECT
public:
    explicit TrvActionInsertPageBreak(QObject* parent);
    void RefreshState(QWidget* target) override;
    void ExecuteOn(QWidget* target) override;
};

class TrvActionRemovePageBreak : public TrvAction {
    Q_OBJECT
public:
    explicit TrvActionRemovePageBreak(QObject* parent);
    void RefreshState(QWidget* target) override;
    void ExecuteOn(QWidget* target) override;
};

class TrvActionItemProperties : public TrvAction {
    Q_OBJECT
public:
    explicit TrvActionItemProperties(QObject* parent);
    QString GraphicFilter;
    QString BackgroundGraphicFilter;
    void RefreshState(QWidget* target) override;
    void ExecuteOn(QWidget* target) override;
};

class TrvActionBackground : public TrvAction {
    Q_OBJECT
public:
    explicit TrvActionBackground(QObject* parent);
    void ExecuteOn(QWidget* target) override;
};
