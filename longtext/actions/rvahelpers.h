// Aids of the long-text commands: colour names, boxes, file filters, cell selections, HTML insert.
#pragma once
#include <QList>
#include <QPointer>
#include <QString>

#include "foundation/lazylayout.h"
#include "longtext/actions/rvaction.h"
#include "platform/colors.h"

class QPainter;
class QRect;
class QTextTable;
class QWidget;

// The name of a colour for hints: "Transparent", "Auto", one of the forty
// table names, else "RGB(r,g,b)".
QString ColorName(TColor color);
// The forty colours of the colour table, in order.
const QList<TColor>& RVAColorTable();

// The window and the control that have the keys now take them again when the
// keeper goes (after a box or dialog), as long as they are still shown.
class TRVAFocusKeeper {
public:
    TRVAFocusKeeper();
    ~TRVAFocusKeeper();
    TRVAFocusKeeper(const TRVAFocusKeeper&) = delete;
    TRVAFocusKeeper& operator=(const TRVAFocusKeeper&) = delete;

private:
    QPointer<QWidget> window_, focus_;
};

// A message of the editor's commands with the symbol the command names; the
// keys go back to where they were. Through the message-box seam when a test
// installed one.
enum class TRVABoxIcon { Information, Warning, Error };
void RVAShowBox(const QString& text, const QString& caption, TRVABoxIcon icon);

// An integer dialog; true and the new value when confirmed with OK.
bool AskInteger(const QString& caption, const QString& labelText, int& value);

// The editor's cell selection in the table has a cell spanning rows (columns).
bool SelectionHasRowSpan(TLongTextEdit* editor, QTextTable* table);
bool SelectionHasColSpan(TLongTextEdit* editor, QTextTable* table);

int CountChar(QChar ch, const QString& text);

// Filters of the file dialogs: "description|mask" lines joined by "|"; the
// formats receive one entry per line (custom lines -1, -2, ...).
// `filters` is a set of (1 << TrvFileOpenFilter) / (1 << TrvFileSaveFilter).
void BuildOpenFilter(unsigned filters, QList<int>& formats, QString& filterText, const QString& customFilter);
// The format of the chosen line (index from 0) and the custom index.
void OpenFilterFormat(const QList<int>& formats, int index, int& format, int& customIndex);
void BuildSaveFilter(unsigned filters, QList<int>& formats, QString& filterText, const QString& customFilter);
void SaveFilterFormat(const QList<int>& formats, int index, int& format, int& customIndex);

// Without "&" and without a trailing "..." (when longer than two characters).
QString DialogTitleFromCaption(const QString& caption);

// The items the editor's selection really covers (in the list of its level:
// the caret's table cell, else the document).
void GetSelectedItemRange(TLongTextEdit* editor, QList<TRVItem>& items, int& firstItemNo, int& lastItemNo);
// The one item the selection covers; false when it covers more or none.
bool GetSingleSelectedItem(TLongTextEdit* editor, TRVItem& item);

// The common background colour of the selected cells (the caret's cell
// without a cell selection); false at the first difference.
bool GetCommonCellColor(TLongTextEdit* editor, QTextTable* table, TColor& color);
// Sets it for every selected cell and the caret's cell, as one undo step.
void SetSelectedCellsColor(TLongTextEdit* editor, QTextTable* table, TColor color);

// A large edit of a document (at least half of its text changes) while the
// object lives: laid out lazily afterwards, and so are its undo and redo
// through UndoLazilyWhenLarge.
class TLargeEdit {
public:
    TLargeEdit(QTextDocument* doc, qsizetype changed);
    ~TLargeEdit();
    TLargeEdit(const TLargeEdit&) = delete;
    TLargeEdit& operator=(const TLargeEdit&) = delete;

private:
    TLazyLayout lazy_;
    QPointer<QTextDocument> doc_;
    int before_ = 0;
};
// The editor's undo (redo with `redo`); the step of a large edit is laid out lazily.
void UndoLazilyWhenLarge(TLongTextEdit* editor, bool redo);

// Repaints every long-text editor inside the control / in the application.
void InvalidateRichViews(QWidget* control);
void InvalidateAllRichViews();

// Owner drawing of one item of a line-width or border-width list.
void DrawLineWidthItem(QPainter& canvas, const QRect& rect, int widthIndex, bool selected, TColor color);
void DrawFrameWidthItem(QPainter& canvas, const QRect& rect, int widthIndex, bool selected, TColor darkColor,
                        TColor lightColor);

// The largest HTML text InsertHTML reads.
inline constexpr int kMaxInsertedHtml = 16 * 1024 * 1024;
// Pictures one HTML reading asks for; the rest are left out.
inline constexpr int kMaxHtmlReadPictures = 200;
// The HTML without the picture tags beyond the limit (taken out before parsing).
QString LimitPictureTags(const QString& html, int limit);
// Inserts the HTML (empty: the clipboard's "text/html") at the caret through
// the panel's HTML importer, as one undo step; pictures only through the
// editor's picture-import handler. Nothing without an importer, on a
// read-only editor, or on any error. Lengths and sizes go in within the body
// reader's bounds; HTML whose tables would nest deeper than a long text holds
// (counted from the caret) or that holds too many or too large tables is
// refused: nothing goes in, and a message says why.
void InsertHTML(TLongTextEdit* editor, const QString& htmlText);
enum class THtmlInsert { Inserted, Nothing, Refused };
// The same without the message.
THtmlInsert InsertHtmlChecked(TLongTextEdit* editor, const QString& htmlText);
