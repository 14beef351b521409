// Bullets and numbering of long-text paragraphs: list styles, levels and their commands.
#pragma once
#include <QPointer>

#include "longtext/actions/rvaction.h"
#include "longtext/storage/l2liststyles.h"

class QTextBlock;
class QTextBlockFormat;
class QTextListFormat;

// The list a paragraph belongs to: its number in the sheet (-1: none) and level.
int BlockListNumber(const QTextBlock& block);
int BlockListLevel(const QTextBlock& block);
// The format is a sheet list item's: its indent is its list level's.
bool ListItemFormat(const QTextBlockFormat& format);
// Qt's look of a sheet style's level, carrying number and level.
QTextListFormat ListFormatFor(const TRVListStyle& style, int number, int level);

// Makes the selected paragraphs items of list style `number`: level -1 keeps
// a list paragraph's level (others 0); with useStart the numbering starts
// again at the first one. One undo step; nothing on a read-only editor.
void ApplyListStyle(TLongTextEdit* editor, int number, int level, int startFrom, bool useStart);
// Takes the selected paragraphs out of their lists (their own indents come back).
void RemoveLists(TLongTextEdit* editor);
// Moves the selected list paragraphs by `delta` levels (0 to 8), one undo step.
void ChangeListLevels(TrvAction* action, TLongTextEdit* editor, int delta);
// The lists read from outside (RTF, HTML) among the paragraphs from `from` to `to` become
// lists of the sheet: each item at its level, the levels with the marks read, their
// indents in whole list steps, what an item stands in beyond its level its margin.
// One undo step, or part of the one open: call UseListIndentWidth before it opens.
void AdoptReadLists(QTextDocument* doc, int from, int to);
// The step of the editor's lists, in pixels.
inline constexpr double kListIndentWidth = 24;
// Gives the document the editor's list step. Qt lays the whole text out at once when the
// step changes, even within an open undo step, where pictures set beside the text do not
// yet have their place and the layout crashes: call it before such a step opens.
void UseListIndentWidth(QTextDocument* doc);
// The list numbers the document's paragraphs use.
QList<int> UsedListNumbers(const QTextDocument* doc);

// The levels of the switches.
QList<TRVListLevel> DefaultBulletLevels();
QList<TRVListLevel> DefaultNumberingLevels();

class TrvActionParaBullets;
class TrvActionParaNumbering;

// The bullets and numbering dialog.
class TrvActionParaList : public TrvAction {
    Q_OBJECT
public:
    explicit TrvActionParaList(QObject* parent);
    bool SyncSwitchers = true;
    QPointer<TrvActionParaBullets> LinkedBullets;
    QPointer<TrvActionParaNumbering> LinkedNumbering;
    void ExecuteOn(QWidget* target) override;
    // The dialog's answer applied (style none: lists removed).
    void ApplyChoice(TLongTextEdit* editor, const TRVListStyle* style, int styleIndex, bool useStart, int startFrom);
};

// Base of the bullets and numbering switches.
class TrvActionCustomParaListSwitcher : public TrvAction {
    Q_OBJECT
public:
    explicit TrvActionCustomParaListSwitcher(QObject* parent, int messageNumber);
    QList<TRVListLevel> ListLevels;
    virtual void GetDefaultLevels(QList<TRVListLevel>& levels) = 0;
    void RefreshState(QWidget* target) override;
    // Checked: the lists are removed; else the selection becomes a list of ListNumber's style.
    void ExecuteOn(QWidget* target) override;

protected:
    // The sheet's style for the selection (added when needed).
    virtual int ListNumber(TLongTextEdit* editor) = 0;
    // Every selected paragraph is in one list of a style with these levels.
    bool SelectionChecked(TLongTextEdit* editor) const;
    // A temporary style with these levels (name "2").
    TRVListStyle NewStyle() const;
    int AddStyle(TLongTextEdit* editor, const TRVListStyle& style);
};

class TrvActionParaBullets : public TrvActionCustomParaListSwitcher {
    Q_OBJECT
public:
    explicit TrvActionParaBullets(QObject* parent);
    void GetDefaultLevels(QList<TRVListLevel>& levels) override;

protected:
    int ListNumber(TLongTextEdit* editor) override;
};

class TrvActionParaNumbering : public TrvActionCustomParaListSwitcher {
    Q_OBJECT
public:
    explicit TrvActionParaNumbering(QObject* parent);
    void GetDefaultLevels(QList<TRVListLevel>& levels) override;

protected:
    int ListNumber(TLongTextEdit* editor) override;
};
