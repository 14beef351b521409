// The long-text rich edit: clipboard and drops, pictures, spelling marks, lazy layout.
#pragma once
#include <QByteArray>
#include <QHash>
#include <QTextCursor>
#include <QTextFormat>
#include <QTextEdit>
#include <utility>
#include <functional>

#include "platform/imagereading.h"

class QTextDocument;
class QTimer;
class QTextBlock;
class QTextDocumentFragment;

// The clipboard type of the long-text format: the body bytes of a document.
inline constexpr char kLongTextMimeType[] = "application/x-tramvik-longtext";

// Picture import while HTML is read: the picture's source address and the
// tag's width and height (0 when not given); answers the picture's bytes or
// nothing to leave the picture out.
using TImportPictureEvent = std::function<QByteArray(const QString& source, int width, int height)>;

// The rich-text editor of long texts, the one control the editor commands
// work on. Its document is a TL2Document (pictures only from byte resources).
class TLongTextEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit TLongTextEdit(QWidget* parent = nullptr);

    // What the file commands call the text while it has no file name
    // (empty: the command set's default file name).
    QString DocumentTitle;

    // Not read-only: the commands may change the document.
    bool CanChange() const { return !isReadOnly(); }
    // A cursor at the caret to begin an edit step with: undoing the step puts the caret back there.
    QTextCursor StepCursor() const;
    // The page margin the body keeps (pixels).
    qreal PageMargin() const;
    void SetPageMargin(qreal margin);
    Qt::LayoutDirection DefaultDirection() const;

    // Picture import of HTML reading; unset: pictures of HTML are left out.
    TImportPictureEvent OnImportPicture;
    // Set when a reading met a picture it could not have (the placeholder went in).
    bool BadPicture = false;
    // Asked first on every drop; clearing doDefault ends the drop. While set,
    // "text/html" drags are accepted too.
    std::function<void(TLongTextEdit* sender, QDropEvent* event, bool& doDefault)> OnOleDrop;

    // Inserts a document at the caret (replacing the selection) with its
    // formats and pictures, as one undo step.
    void InsertDocument(const QTextDocument* source);
    // The same for a fragment whose pictures are given by name.
    void InsertFragment(const QTextDocumentFragment& fragment, const QHash<QString, QByteArray>& pictures);
    // Inserts long-text body bytes; false (nothing changed) when they do not read.
    bool InsertLongTextBytes(const QByteArray& body);
    // Inserts the picture bytes at the caret; false when they are no picture
    // or larger than the bounds below.
    bool InsertPictureBytes(const QByteArray& bytes);

    // Inserts RTF at the caret as one undo step: its pictures as the editor's
    // own, lengths within the body reader's bounds. Refused (nothing goes in)
    // when its tables would nest too deep or weigh too much where they go.
    // Pictures it leaves out (not PNG or JPEG, too large) are named in a message.
    // Refused: for its tables' bounds at the caret; Told: refused, the reason already shown
    enum class TRtfInsert { Inserted, NotRead, Refused, Told };
    // `opened`: the RTF is a file opened into the emptied editor, read in from its top.
    TRtfInsert InsertRtfBytes(const QByteArray& rtf, bool opened = false);

    // One clipboard format each; false when the data has it not or it does not read.
    bool PasteLongText(const QMimeData* source);
    bool PasteRtf(const QMimeData* source);
    bool PastePicture(const QMimeData* source);

    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;

    // Characters that end a word.
    QString Delimiters = QStringLiteral(" .;,:(){}[]<>\"/\\!?");
    // Mime types a drop may carry; "*" any, empty: nothing is dropped.
    QStringList AcceptDragDropFormats{QStringLiteral("*")};

    // A typed character before it is inserted (Enter as CR, Tab as TAB).
    std::function<void(TLongTextEdit* sender, QChar& key)> OnKeyPress;
    // First in every paste; clearing doDefault suppresses the paste.
    std::function<void(TLongTextEdit* sender, bool& doDefault)> OnPaste;
    // A link was clicked (read-only editor) or Ctrl+clicked: its target.
    std::function<void(TLongTextEdit* sender, const QString& target)> OnJump;
    // Answers whether a word is misspelled.
    std::function<void(TLongTextEdit* sender, const QString& word, int styleNo, bool& misspelled)> OnSpellingCheck;
    std::function<void(TLongTextEdit* sender)> OnCurTextStyleChanged;
    // A link target read into the document; may change it.
    std::function<void(TLongTextEdit* sender, QString& target)> OnReadHyperlink;

    // Live spelling of this editor: as the spell checker's options say, started, or off while the
    // manual check runs.
    enum class TLiveSpelling { ByOptions, Started, Waiting };
    TLiveSpelling LiveSpelling = TLiveSpelling::ByOptions;

    // Misspelling marks (red wavy underline; display only, never in the document).
    // Checks the whole document through OnSpellingCheck.
    void CheckSpelling();
    void MarkMisspelled(int position, int length);
    // The marked word at or before the caret; with select it becomes the selection.
    bool MisspelledWordAtCaret(bool select, QString* word = nullptr, int* styleNo = nullptr);
    // Asks OnSpellingCheck again for every occurrence of the word; answered marks go.
    void RecheckWord(const QString& word);
    void ClearMisspellings();
    int MisspellingCount() const { return int(marks_.size()); }
    // Spelling or layout still to be done while the editor is idle.
    bool IdleWorkPending() const;

    // Document positions where printed pages start: a dashed grey line above
    // each, dropped at the next change of the document.
    void SetSoftPageBreaks(const QList<int>& positions);
    QList<int> SoftPageBreaks() const { return pageBreaks_; }

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool MoveToNeighbourCell(bool forward);
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    // The text changed since the last check of the marks.
    int pendingFrom_ = -1, pendingTo_ = -1;
    void CheckPending();
    void AddMark(int position, int length);

    bool AcceptsDrop(const QMimeData* data) const;
    bool HookOnlyDrop(const QMimeData* data) const;
    // Checks the paragraphs from `from` to `to`; answers where the last one ends.
    int CheckRange(int from, int to, bool show = true);
    // A long range: the part in view now, the rest in slices while idle.
    void CheckRangeLater(int from, int to);
    void CheckSlice();
    void CheckInView();
    void ViewMoved();
    // Document positions in view (empty while hidden); marks show there only
    // in long texts, so that far marks do not lay the whole text out.
    std::pair<int, int> InView() const;
    // The paragraph at a height of the view.
    QTextBlock BlockAt(int y) const;
    bool Long() const;
    void ShowMarks();
    // Marks as document ranges, moved along by every change: thousands of
    // live cursors would make each edit of the document go through all of them.
    struct TMark {
        int Start = 0, Length = 0;
        int End() const { return Start + Length; }
    };
    QList<TMark> marks_;
    void MoveMarks(int from, int removed, int added);
    QString MarkText(const TMark& m) const;
    // Not yet checked: from spellNext_ to spellEnd_ (both null when none).
    QTextCursor spellNext_, spellEnd_;
    QTimer* spellSlices_ = nullptr;
    bool viewMoved_ = false;
    // A long text shown with its caret far down keeps the caret at the top,
    // unseen, while the layout runs on in slices; at the end of the layout,
    // or at the user's first key or command, the caret goes where it was.
    QTimer* caretWait_ = nullptr;
    QTextCursor caretPending_;
    int caretLaidOut_ = 0;
    int caretWidth_ = 1;
    bool userScrolled_ = false;
    bool placingCaret_ = false;
    bool idleAfterPaint_ = false;
    void PauseIdleWork();
    void ResumeIdleWork();
    void LayOutTowardsCaret();
    // A long text is laid out to its end in slices while the editor is idle,
    // so that far places (and their marks) show at once when the user goes there.
    QTimer* restLayout_ = nullptr;
    int restLaidOut_ = 0;
    void LayOutRest();
    int editedFrom_ = -1;   // the first place edited while Qt still laid the text out
    void LayOutAfterEdit(int from);
    static bool LaidOut(const QTextBlock& b);
    void PlaceCaret();
    void DropPendingCaret();
    bool eventFilter(QObject* watched, QEvent* e) override;
    QString pressedAnchor_;
    QList<int> pageBreaks_;
};

// A picture from outside (RTF) added to the document as the editor keeps its
// own: its resource name, empty when it exceeds the bounds of pasted pictures,
// does not fit what is left of the reading's budget or does not decode.
QString AddOutsidePicture(QTextDocument* doc, const QByteArray& bytes, TPictureReadingBudget& budget);
// Names the pictures a reading left out (those of the budget and `leftOut` in all)
// in a message, as the editor does after opening or pasting; nothing when none was.
void ShowPicturesLeftOut(int leftOut, const TPictureReadingBudget& budget, int beyondCount = 0);

// The pictures encoded as PNG for the clipboard since the start, and how many of
// them on the window's thread.
struct TPictureEncodes {
    int All = 0;
    int OnWindowThread = 0;
};
TPictureEncodes ClipboardPictureEncodes();

// The paragraph format without its page break before (a page break belongs
// to the one paragraph it was set on, never to those made from it).
QTextBlockFormat WithoutPageBreak(QTextBlockFormat f);

// Process-wide hooks of every long-text editor: StateChanged runs when an
// editor's cursor, selection, format, text, undo or redo state changes;
// BeforeShortcut before the editor decides whether a key is a command's.
struct TLongTextEditHooks {
    std::function<void()> StateChanged;
    std::function<void()> BeforeShortcut;
    // The words of a paragraph that live spelling asks about, as (start, length);
    // unset: the runs between the editor's Delimiters.
    std::function<QList<QPair<int, int>>(const QString& paragraph)> SpellWords;
};
TLongTextEditHooks& LongTextEditHooks();

// The largest picture the editor takes from the clipboard (pixels per side).
inline constexpr int kMaxPastedPictureSide = 16384;
// The largest picture area the editor takes from the clipboard (pixels).
inline constexpr qint64 kMaxPastedPictureArea = 64LL * 1024 * 1024;
