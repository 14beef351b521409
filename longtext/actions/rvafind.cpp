// Long-text find, find next and replace: the commands and their dialogs.
#include "longtext/actions/rvafind.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QTextTable>
#include <QVBoxLayout>
#include <optional>
#include <stdexcept>

#include "foundation/apperrors.h"
#include "foundation/busycursor.h"
#include "foundation/keysback.h"
#include "foundation/messagebox.h"
#include "foundation/strutils.h"
#include "longtext/actions/rvahelpers.h"
#include "longtext/actions/rvamessages.h"

// ---- dialogs ----

TrvaSearchDialog::TrvaSearchDialog(bool replace, QWidget* parent) : TfrmRVBase(parent)
{
    setModal(false);
    auto* layout = new QHBoxLayout(this);
    auto* left = new QGridLayout;
    auto* findLabel = new QLabel(QStringLiteral("Suchen &nach:"), this);
    FindEdit = new QLineEdit(this);
    FindEdit->setMaxLength(kMaxFindText);
    findLabel->setBuddy(FindEdit);
    left->addWidget(findLabel, 0, 0);
    left->addWidget(FindEdit, 0, 1);
    // In the find dialog ReplaceEdit, ReplaceButton and ReplaceAllButton stay null, so code shared
    // by both dialogs has to test them before use.
    if (replace) {
        auto* replaceLabel = new QLabel(QStringLiteral("Ersetzen &durch:"), this);
        ReplaceEdit = new QLineEdit(this);
        ReplaceEdit->setMaxLength(kMaxFindText);
        replaceLabel->setBuddy(ReplaceEdit);
        left->addWidget(replaceLabel, 1, 0);
        left->addWidget(ReplaceEdit, 1, 1);
    }
    WholeWordBox = new QCheckBox(QStringLiteral("Nur &ganzes Wort suchen"), this);
    MatchCaseBox = new QCheckBox(QStringLiteral("Groß-/&Kleinschreibung beachten"), this);
    auto* direction = new QGroupBox(QStringLiteral("Richtung"), this);
    auto* dirLayout = new QHBoxLayout(direction);
    UpButton = new QRadioButton(QStringLiteral("Nach &oben"), direction);
    DownButton = new QRadioButton(QStringLiteral("Nach &unten"), direction);
    // Both radio buttons share the group box as parent, which makes them exclusive: checking one
    // clears the other.
    DownButton->setChecked(true);
    dirLayout->addWidget(UpButton);
    dirLayout->addWidget(DownButton);
    left->addWidget(WholeWordBox, 2, 0, 1, 2);
    left->addWidget(MatchCaseBox, 3, 0, 1, 2);
    left->addWidget(direction, 4, 0, 1, 2);
    layout->addLayout(left, 1);

    auto* buttons = new QVBoxLayout;
    FindNextButton = new QPushButton(QStringLiteral("&Weitersuchen"), this);
    FindNextButton->setDefault(true);
    // The find field starts empty and textChanged fires only on a change, so the disabled state
    // has to be set by hand here.
    FindNextButton->setEnabled(false);
    buttons->addWidget(FindNextButton);
    if (replace) {
        ReplaceButton = new QPushButton(QStringLiteral("&Ersetzen"), this);
        ReplaceAllButton = new QPushButton(QStringLiteral("&Alle ersetzen"), this);
        ReplaceButton->setEnabled(false);
        ReplaceAllButton->setEnabled(false);
        buttons->addWidget(ReplaceButton);
        buttons->addWidget(ReplaceAllButton);
    }
    CancelButton = new QPushButton(QStringLiteral("Abbrechen"), this);
    buttons->addWidget(CancelButton);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    // textChanged also fires for setText, so SetFindText enables or disables the buttons just as
    // typing does.
    connect(FindEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        for (QPushButton* b : {FindNextButton, ReplaceButton, ReplaceAllButton})
            if (b)
                b->setEnabled(!text.isEmpty());
    });
    // OnFind is looked up at the click, not at construction: the action can set it later, and
    // clear it when it is destroyed.
    connect(FindNextButton, &QPushButton::clicked, this, [this] {
        if (OnFind && !FindText().isEmpty())
            RunGuarded(OnFind);
    });
    if (replace) {
        connect(ReplaceButton, &QPushButton::clicked, this, [this] {
            if (OnReplace && !FindText().isEmpty())
                RunGuarded([this] { OnReplace(false); });
        });
        connect(ReplaceAllButton, &QPushButton::clicked, this, [this] {
            if (OnReplace && !FindText().isEmpty())
                RunGuarded([this] { OnReplace(true); });
        });
    }
    // Hiding keeps the dialog with its texts and options, so a later find next can still use them.
    connect(CancelButton, &QPushButton::clicked, this, [this] { hide(); });
}

TrvaSearchDialog::~TrvaSearchDialog() = default;

void TrvaSearchDialog::setVisible(bool visible)
{
    // Read before the base call changes it. The keys are recorded only on a real change from
    // hidden to shown; showing a visible dialog again must not replace the remembered window.
    const bool wasVisible = isVisible();
    if (visible && !wasVisible)
        keysBack_ = std::make_unique<TKeysBack>(this);
    TfrmRVBase::setVisible(visible);
    // Passes only a real hide of a dialog that was shown. A second hide, such as a partner action
    // closing an already hidden dialog, moves no focus.
    if (visible || !wasVisible || !keysBack_)
        return;
    // Esc, "Abbrechen", the close box, or the other dialog of the pair taking over.
    const std::unique_ptr<TKeysBack> keys = std::move(keysBack_);
    // keysBack_ has already been emptied into the local pointer, so a hide that arrives while the
    // focus is moving finds nothing to restore.
    keys->Restore();
    TLongTextEdit* editor = SearchedEditor();
    // The editor takes the focus only if it is visible and sits in the window that had the keys
    // before; otherwise the focus stays where Restore() put it.
    if (editor && editor->isVisible() && editor->window() == keys->Previous())
        editor->setFocus(Qt::OtherFocusReason);
}

QString TrvaSearchDialog::FindText() const { return FindEdit->text(); }
void TrvaSearchDialog::SetFindText(const QString& text) { FindEdit->setText(text); }
QString TrvaSearchDialog::ReplaceText() const { return ReplaceEdit ? ReplaceEdit->text() : QString(); }

void TrvaSearchDialog::SetReplaceText(const QString& text)
{
    if (ReplaceEdit)
        ReplaceEdit->setText(text);
}

bool TrvaSearchDialog::MatchCase() const { return MatchCaseBox->isChecked(); }
bool TrvaSearchDialog::WholeWord() const { return WholeWordBox->isChecked(); }
bool TrvaSearchDialog::SearchDown() const { return !UpButton->isChecked(); }

void TrvaSearchDialog::SetOptions(bool matchCase, bool wholeWord, bool down)
{
    MatchCaseBox->setChecked(matchCase);
    WholeWordBox->setChecked(wholeWord);
    (down ? DownButton : UpButton)->setChecked(true);
}

// Translates the boxes into Qt's flags. No flags means a forward search that ignores case; match
// case with "Nach oben" gives FindCaseSensitively | FindBackward.
QTextDocument::FindFlags TrvaSearchDialog::FindFlags() const
{
    QTextDocument::FindFlags flags;
    if (MatchCase())
        flags |= QTextDocument::FindCaseSensitively;
    if (WholeWord())
        flags |= QTextDocument::FindWholeWords;
    if (!SearchDown())
        flags |= QTextDocument::FindBackward;
    return flags;
}

void TrvaSearchDialog::keyPressEvent(QKeyEvent* event)
{
    // Goes through setVisible(false), so Esc hands the keys back the same way as the cancel
    // button. The base class does not see the key.
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    TfrmRVBase::keyPressEvent(event);
}

TrvaFindDialog::TrvaFindDialog(TrvActionFind* action, QWidget* parent) : TrvaSearchDialog(false, parent), Action(action)
{
    SetCaption(QStringLiteral("Suchen"));
}

// The dialog belongs to the editor's window and can outlive its action, and the editor can go
// before the dialog; in both cases the QPointers make this null.
TLongTextEdit* TrvaFindDialog::SearchedEditor() const { return Action ? Action->Edit.data() : nullptr; }

TrvaReplaceDialog::TrvaReplaceDialog(TrvActionReplace* action, QWidget* parent)
    : TrvaSearchDialog(true, parent), Action(action)
{
    SetCaption(QStringLiteral("Ersetzen"));
}

TLongTextEdit* TrvaReplaceDialog::SearchedEditor() const { return Action ? Action->Edit.data() : nullptr; }

// ---- search ----

namespace {

// The text is fetched at the first call and kept until the program ends.
const QString& Caption()
{
    static const QString caption = RVAMessage(235);
    return caption;
}

// Compares the selection as a whole: with "Haus" sought, a selected "haus" matches when case is
// ignored, but "Haustür" does not.
bool Matches(const QString& selected, const QString& findText, bool matchCase)
{
    return !findText.isEmpty() &&
           selected.compare(findText, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

// Searches from the selection's end (down) or start (up); selects what it finds.
bool SearchOnce(TLongTextEdit* editor, const TrvaSearchDialog* dialog)
{
    const QString text = dialog->FindText();
    if (text.isEmpty() || text.size() > kMaxFindText)
        return false;
    // Starting at the far side of the current selection keeps a hit from being found twice: with
    // 10 to 14 selected, a search down goes on from 14 and one up from 10. Since the hit becomes
    // the new selection, repeated calls walk through the document.
    const QTextCursor c = editor->textCursor();
    const int from = dialog->SearchDown() ? c.selectionEnd() : c.selectionStart();
    const QTextCursor found = editor->document()->find(text, from, dialog->FindFlags());
    if (found.isNull())
        return false;
    editor->setTextCursor(found);
    return true;
}

// Wrapping is possible outside tables and when the search did not start at the
// document's start (down) or end (up).
bool CanWrap(TLongTextEdit* editor, bool down, int from)
{
    if (editor->textCursor().currentTable())
        return false;
    // characterCount() includes the final paragraph mark, so the last cursor position is one less:
    // "abc" counts 4 and ends at 3. A search that began at the edge has already covered the whole
    // document, and wrapping would find nothing new.
    return down ? from > 0 : from < editor->document()->characterCount() - 1;
}

// Gives the same start position as SearchOnce, for callers that need it after the cursor has moved
// on.
int SearchStart(TLongTextEdit* editor, bool down)
{
    const QTextCursor c = editor->textCursor();
    return down ? c.selectionEnd() : c.selectionStart();
}

// Places the caret where a wrapped search begins, at the start for down and at the end for up. The
// move also drops the selection, so SearchOnce starts exactly at that edge.
void MoveToEdge(TLongTextEdit* editor, bool down)
{
    QTextCursor c = editor->textCursor();
    c.movePosition(down ? QTextCursor::Start : QTextCursor::End);
    editor->setTextCursor(c);
}

// A question of the search; the keys go back to where they were.
bool AskInPlace(const QString& text)
{
    // Lives until the function returns, so it is released after the box has closed and the answer
    // is known.
    TRVAFocusKeeper keeper;
    return SBAskYesNo(text, QString(), Caption());
}

QString Summary(int count)
{
    // The singular message is for exactly one; zero takes the plural text, with 0 in place of %d.
    return count == 1 ? RVAMessage(237) : RVAMessage(238).replace(QLatin1String("%d"), QString::number(count));
}

QString WrapText(bool down)
{
    return RVAMessage(down ? 239 : 240);
}

// Steps 2 to 5 of a find next in the editor.
void FindNext(TLongTextEdit* editor, const TrvaSearchDialog* dialog)
{
    // Taken while the search dialog surely has them: a second box may start
    // before the window system gave them back after the first.
    TRVAFocusKeeper keeper;
    const bool down = dialog->SearchDown();
    const int from = SearchStart(editor, down);
    bool found = SearchOnce(editor, dialog);
    if (!found && CanWrap(editor, down, from)) {
        const TrvSearchScope scope = RVASettings().SearchScope;
        // Global scope wraps without asking, rvssAskUser shows the question, and any other scope
        // ends the search here.
        const bool wrap = scope == rvssGlobal || (scope == rvssAskUser && AskInPlace(WrapText(down)));
        if (wrap) {
            // The wrapped search has no stop at the old position. If the sought text occurs once
            // and is already selected, it is found again and no message appears. If nothing is
            // found, the caret and selection return to where they were.
            const QTextCursor kept = editor->textCursor();
            MoveToEdge(editor, down);
            found = SearchOnce(editor, dialog);
            if (!found)
                editor->setTextCursor(kept);
        }
    }
    // The find text is escaped so that input such as <b> appears as typed instead of acting as
    // markup.
    if (!found)
        RVAShowBox(RVAMessage(236).replace(QLatin1String("%s"), HtmlEscape(dialog->FindText())), Caption(),
                   TRVABoxIcon::Information);
}

// Creates the dialog at first use, and again after the window that owned it was destroyed, which
// empties the QPointer. An existing dialog is reused with its texts, options and original parent.
template <class D, class A>
D* DialogFor(QPointer<D>& dialog, A* action, TLongTextEdit* editor)
{
    if (!dialog)
        dialog = new D(action, editor->window());
    return dialog;
}

void ShowDialog(TrvaSearchDialog* dialog)
{
    dialog->AfterConstruction();
    // show() does nothing for a dialog that is already visible, so raise() and activateWindow()
    // are needed to bring it to the front.
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    dialog->FindEdit->setFocus();
}

} // namespace

// ---- find ----

TrvActionFind::TrvActionFind(QObject* parent) : TrvAction(parent, 50)
{
}

// The dialog can outlive the action, and its callback holds a pointer to the action. Clearing it
// turns later clicks into no-ops.
TrvActionFind::~TrvActionFind()
{
    if (FindDialog)
        FindDialog->OnFind = nullptr;
}

void TrvActionFind::RefreshState(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    setEnabled(BaseEnabled() && editor && editor->window());
}

void TrvActionFind::ExecuteOn(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    if (!editor)
        return;
    // Must come before the find dialog is shown: hiding the replace dialog returns the keys, so
    // the find dialog then remembers the window underneath and not the dialog that just closed.
    CloseReplaceDialog();
    TrvaFindDialog* dialog = DialogFor(FindDialog, this, editor);
    dialog->OnFind = [this] { FindNextInEditor(); };
    // Set before the dialog appears, since searching and handing back the focus both go through
    // Edit.
    Edit = editor;
    ShowDialog(dialog);
}

void TrvActionFind::CloseReplaceDialog()
{
    TrvActionReplace* replace = PartnerAction(ActionReplace, parent());
    if (replace && replace->ReplaceDialog)
        replace->ReplaceDialog->hide();
}

void TrvActionFind::FindNextInEditor()
{
    // Both are QPointers and become empty once the editor or the dialog is destroyed. A merely
    // hidden dialog still supplies its text and options.
    if (!Edit || !FindDialog)
        return;
    CloseReplaceDialog();
    FindNext(Edit, FindDialog);
}

TrvActionFindNext::TrvActionFindNext(QObject* parent) : TrvAction(parent, 52)
{
}

void TrvActionFindNext::ExecuteOn(QWidget* target)
{
    TrvActionFind* find = PartnerAction(ActionFind, parent());
    if (!find)
        throw std::runtime_error("TrvActionFind object is not assigned!");
    // Repeats the search in the editor remembered by the find action, which need not be the
    // target. Without a dialog, a find text or a living editor, it opens the find dialog for the
    // target instead.
    if (find->FindDialog && !find->FindDialog->FindText().isEmpty() && find->Edit)
        find->FindNextInEditor();
    else
        find->ExecuteOn(target);
}

// ---- replace ----

TrvActionReplace::TrvActionReplace(QObject* parent) : TrvAction(parent, 54)
{
}

TrvActionReplace::~TrvActionReplace()
{
    // Both callbacks hold a pointer to this action, so both are cleared in case the dialog lives
    // longer.
    if (ReplaceDialog) {
        ReplaceDialog->OnFind = nullptr;
        ReplaceDialog->OnReplace = nullptr;
    }
}

void TrvActionReplace::RefreshState(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    setEnabled(BaseEnabled() && editor && editor->window());
}

void TrvActionReplace::ExecuteOn(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    if (!editor)
        return;
    // The find dialog is hidden first so that it returns the keys before the replace dialog
    // records who has them.
    TrvActionFind* find = PartnerAction(ActionFind, parent());
    if (find && find->FindDialog)
        find->FindDialog->hide();
    TrvaReplaceDialog* dialog = DialogFor(ReplaceDialog, this, editor);
    dialog->OnFind = [this] { FindNextInEditor(); };
    dialog->OnReplace = [this](bool all) { ReplaceInEditor(all); };
    Edit = editor;
    ShowDialog(dialog);
}

void TrvActionReplace::FindNextInEditor()
{
    if (Edit && ReplaceDialog)
        FindNext(Edit, ReplaceDialog);
}

// The caller must have checked Edit and ReplaceDialog and pass a cursor whose selection is to be
// replaced. The returned length lets ReplaceAll shift its limit.
int TrvActionReplace::ReplaceSelection(QTextCursor& cursor, bool down)
{
    QString newText = ReplaceDialog->ReplaceText();
    if (OnReplacing)
        OnReplacing(this, Edit, newText);
    // Saved first, because insertText removes the selection and leaves the caret behind the new
    // text. For a search down that is the right place to go on: replacing "a" at 5 with "aa"
    // leaves the caret at 7, so the new text is not matched again.
    const int start = cursor.selectionStart();
    cursor.insertText(newText);
    if (!down) {
        // The next search upwards starts before the inserted text.
        cursor.setPosition(start + int(newText.size()));
        cursor.setPosition(start, QTextCursor::KeepAnchor);
    }
    Edit->setTextCursor(cursor);
    return int(newText.size());
}

void TrvActionReplace::ReplaceInEditor(bool all)
{
    if (!Edit || !ReplaceDialog)
        return;
    if (all) {
        ReplaceAll();
        return;
    }
    // Replaces only when the selection already is a match. Otherwise the click just finds the next
    // one, so the first click may select and the second replace. In an editor that cannot be
    // changed, it only searches.
    QTextCursor c = Edit->textCursor();
    if (Edit->CanChange() && c.hasSelection() &&
        Matches(c.selectedText(), ReplaceDialog->FindText(), ReplaceDialog->MatchCase()))
        ReplaceSelection(c, ReplaceDialog->SearchDown());
    FindNextInEditor();
}

namespace {

// One undo step, closed also on an error.
struct TEditBlock {
    // The edit block belongs to the document, so edits made through other cursors on it join the
    // same undo step. Copying is disabled because a second destructor would end the block twice.
    QTextCursor Cursor;
    explicit TEditBlock(const QTextCursor& c) : Cursor(c) { Cursor.beginEditBlock(); }
    ~TEditBlock() { Cursor.endEditBlock(); }
    TEditBlock(const TEditBlock&) = delete;
    TEditBlock& operator=(const TEditBlock&) = delete;
};

} // namespace

void TrvActionReplace::ReplaceAll()
{
    TLongTextEdit* editor = Edit;
    TrvaReplaceDialog* dialog = ReplaceDialog;
    if (!editor->CanChange())
        return;
    // The keys go back after the last box (the wrap question and the summary),
    // to where they were when the command started.
    TRVAFocusKeeper keeper;
    const bool down = dialog->SearchDown();
    const TrvSearchScope scope = RVASettings().SearchScope;
    int count = 0;
    QTextCursor remembered;   // a selection to restore when the second pass replaces nothing
    // Run after each pass, before any box opens, so that the user answers with the normal mouse
    // cursor, and also on an error.
    auto finish = [&] {
        if (OnReplaceAllEnd)
            OnReplaceAllEnd(this, editor);
        ResetScreenCursor();
        editor->viewport()->update();
    };
    if (OnReplaceAllStart)
        OnReplaceAllStart(this, editor);
    // From the edge, one pass covers the whole document, so global scope needs no question and no
    // second pass.
    if (scope == rvssGlobal)
        MoveToEdge(editor, down);
    ShowBusyCursor();
    // Where the first pass began, kept through its edits (they all lie behind
    // it searching down, before it searching up): the second pass ends there.
    QTextCursor begin(editor->document());
    const QTextCursor initial = editor->textCursor();
    begin.setPosition(down ? initial.selectionStart() : initial.selectionEnd());
    // With "abcd" selected at 5 to 9 and replaced by 7 characters, a search down must keep begin
    // at 5 although the text is inserted right there; a search up must let it move from 9 to 12,
    // behind the new text.
    begin.setKeepPositionOnInsert(down);
    const int from = SearchStart(editor, down);
    try {
        // First pass.
        {
            TEditBlock block(editor->textCursor());
            QTextCursor c = editor->textCursor();
            // The search starts beyond the selection, so a match that is already selected would be
            // skipped if it were not replaced here.
            if (c.hasSelection() && Matches(c.selectedText(), dialog->FindText(), dialog->MatchCase())) {
                ReplaceSelection(c, down);
                ++count;
            }
            while (SearchOnce(editor, dialog)) {
                QTextCursor found = editor->textCursor();
                ReplaceSelection(found, down);
                ++count;
            }
        }
        finish();
        // Asked where the first pass ended: a caret left in a table cell does not wrap.
        const bool wrapPossible = CanWrap(editor, down, from);
        // Only rvssAskUser leads to a second pass; all other cases end with the summary, if that
        // is switched on.
        if (!(wrapPossible && scope == rvssAskUser)) {
            if (ShowReplaceAllSummary)
                RVAShowBox(Summary(count), Caption(), TRVABoxIcon::Information);
            return;
        }
        // Count and question share one box. Declining therefore needs no further summary.
        const QString question =
            ShowReplaceAllSummary ? Summary(count) + QStringLiteral("<br>") + WrapText(down) : WrapText(down);
        if (!AskInPlace(question))
            return;

        // Second pass, from the other end up to where the first began.
        remembered = editor->textCursor();
        MoveToEdge(editor, down);
        if (OnReplaceAllStart)
            OnReplaceAllStart(this, editor);
        ShowBusyCursor();
        // Read after the first pass, so it already reflects that pass's edits.
        int limit = begin.position();
        {
            TEditBlock block(editor->textCursor());
            while (SearchOnce(editor, dialog)) {
                QTextCursor found = editor->textCursor();
                const int length = found.selectionEnd() - found.selectionStart();
                // A match reaching past the limit ends the pass: with limit 50, one from 48 to 52
                // is left alone. This keeps text handled by the first pass from being replaced
                // again.
                if (down ? found.selectionEnd() > limit : found.selectionStart() < limit)
                    break;
                const int inserted = ReplaceSelection(found, down);
                // With limit 50, replacing 4 characters by 7 moves it to 53. Searching up, the
                // edits lie behind the limit and it stays put.
                if (down)
                    limit += inserted - length;   // the edits lie before the limit
                ++count;
                // After a replacement there is no old selection to bring back; the caret stays
                // where the second pass leaves it.
                remembered = QTextCursor();
            }
        }
    } catch (...) {
        // Unwinding has already closed the edit block, so the handler and the screen update run
        // outside it. The error then goes on to the caller.
        finish();
        throw;
    }
    finish();
    if (!remembered.isNull())
        editor->setTextCursor(remembered);
    // The count runs on through both passes: after 3 and then 2 replacements, the question named 3
    // and this box names 5.
    if (ShowReplaceAllSummary)
        RVAShowBox(Summary(count), Caption(), TRVABoxIcon::Information);
}
