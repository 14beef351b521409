// An auto-complete drop-down for line and text edits, fed from the suggestion history.
#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "uikit/suggesthistory.h"

class QFontMetrics;
class QKeyEvent;
class QMenu;
class QPainter;
class QRect;
class QWidget;
class TDCPopupListBox;
class TImageList;

// Holds the pictures shared by the suggestion boxes (made on first use).
class TSuggestPopupDataModul {
public:
    TSuggestPopupDataModul();
    ~TSuggestPopupDataModul();
    // 0 a magnifier, 1 a grey magnifier (the empty hint).
    TImageList* ImageListEmptyFind = nullptr;
};
TSuggestPopupDataModul* GetSuggestPopupDataModul();

// Gives a QLineEdit, QPlainTextEdit or QTextEdit an auto-complete drop-down:
// while the user types, the entries that begin with the word before the caret
// are listed; Enter or a click replaces the word by the chosen entry.
class TSuggestListBox : public QObject, public TSuggestHistory {
    Q_OBJECT
public:
    explicit TSuggestListBox(QObject* owner = nullptr);
    ~TSuggestListBox() override;

    // Options.
    int MinWordLength = 0;          // below 1 means 3
    bool WholeText = false;         // complete the whole text
    bool DblClickTrigger = false;   // a double click lists suggestions for the selection or text
    bool F2Trigger = false;         // F2 does the same while the list is closed
    bool ShowAllWhenEmpty = false;  // the double-click trigger on an empty text too

    void SetEdit(QWidget* edit);
    QWidget* Edit() const { return edit_; }
    // The list is shown, or an Enter that chose an entry was not released yet.
    bool IsActive() const;
    bool Shown() const { return shown_; }
    TDCPopupListBox* List() const { return list_; }
    TImageList* Images() const { return images_; }
    QString SearchText() const { return searchText_; }
    int WordStart() const { return wordStart_; }
    int WordLength() const { return wordLength_; }
    int ListWidth() const { return listWidth_; }
    int ItemHeight() const { return itemHeight_; }
    int Tag(int row) const { return tags_.value(row); }

    // The nine operations a subclass may change, in order.
    virtual bool MeasureSuggestion(int& width, const QFontMetrics& metrics, int tag, const QString& text);
    virtual void AddSuggestion(const QString& text, int tag);
    virtual void SuggestionsShown(TDCPopupListBox* list);
    void LoadHistory() override;
    void SaveHistory() override;
    void ClearHistory() override;
    virtual void InsertSuggestion(QWidget* edit, const QString& text, int tag);
    virtual void SplitSuggestion(QString& head, QString& tail, int tag);
    virtual bool DrawSuggestion(QPainter& painter, bool enabled, const QString& text, const QRect& rect,
                                bool selected, int tag);

    // The typing trigger (the edit's change).
    void TextChanged();
    // The double-click and F2 trigger.
    void DoubleClickTrigger();
    // Inserts the selected row (the first when none) in place of the word.
    void Accept();
    void CloseList();
    // The edit's context menu with the two suggestion items (only with an editor).
    QMenu* CreateContextMenu();

    // The maximum of listed matches.
    static constexpr int kMaxMatches = 1000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void ClearRows() override;
    bool RowsShown() const override { return shown_; }

private:
    bool HandleKey(QKeyEvent* event);
    void Fill();
    void EnsureList();
    void ShowList(bool caretAtEnd);
    void DrawRow(QPainter& painter, int index, const QRect& rect, int state);
    bool ReadOnly() const;
    void Detach();

    QPointer<QWidget> edit_;
    QPointer<TDCPopupListBox> list_;
    QList<int> tags_;
    QStringList rows_;
    bool shown_ = false;
    bool enterConsumed_ = false;
    bool dblClicked_ = false;
    int wordStart_ = 0;
    int wordLength_ = 0;
    QString searchText_;
    int itemHeight_ = 0;
    int listWidth_ = 0;
    int matches_ = 0;
    TImageList* images_ = nullptr;
};

// Characters that end a word for the list box.
bool IsSuggestSeparator(QChar ch);
// The filter test: the entry, with only A-Z, Ä, Ö and Ü lowered, begins with the text lowered whole.
bool SuggestPrefixMatches(const QString& entry, const QString& text);
