// Long-text edit commands: undo, redo, cut, copy, paste, paste special, select all, case.
#include "longtext/actions/rvaeditactions.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>

#include "foundation/clipformats.h"
#include "longtext/actions/importimage.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/actions/rvahelpers.h"
#include "longtext/actions/rvamessages.h"
#include "longtext/editor/pastetext.h"
#include "longtext/editor/rvdialogs.h"

namespace {

// The clipboard owns the result and may replace it when its content changes, so it is fetched anew
// for each use and not stored. It can be null, which the callers test.
const QMimeData* Clipboard()
{
    return QApplication::clipboard()->mimeData();
}

// One format can be offered under several type names, so any one of the readable ones counts. The
// data must not be null.
bool HasRtf(const QMimeData* data)
{
    for (const QString& type : ClipFormatReadTypes(RegisterClipFormat(QStringLiteral("Rich Text Format"))))
        if (data->hasFormat(type))
            return true;
    return false;
}

bool HasPicture(const QMimeData* data)
{
    return data->hasImage() || data->hasFormat(QStringLiteral("image/png"));
}

// The clipboard holds a format the editor reads itself.
bool HasOwnFormat(const QMimeData* data)
{
    return !LocalFilesOf(data, 1).isEmpty() || data->hasFormat(QStringLiteral("text/plain")) || HasPicture(data) ||
           data->hasFormat(QLatin1String(kLongTextMimeType)) || HasRtf(data);
}

// True when HTML is the only thing on offer that can be used. A browser's copy usually brings
// text/plain along, so it gives false and takes the editor's own paste. The null test must stay
// first, because HasOwnFormat reads the data.
bool HtmlOnly(const QMimeData* data)
{
    return data && !HasOwnFormat(data) && RVASettings().RVHTMLImporter && data->hasHtml() &&
           !data->data(QStringLiteral("text/html")).isEmpty();
}

} // namespace

void WithImageImport(TrvAction* action, TLongTextEdit* editor, const std::function<void()>& paste)
{
    // The bracket needs a name: an unnamed temporary would end on this line, before the paste. As
    // a local it lasts until paste() has returned, or has thrown.
    TImageImportBracket bracket(action, editor);
    paste();
}

// ---- undo, redo ----

TrvActionUndo::TrvActionUndo(QObject* parent) : TrvCustomEditAction(parent, 46)
{
}

void TrvActionUndo::RefreshState(QWidget* target)
{
    if (QWidget* plain = PlainEdit(target)) {
        // Plain edit fields go through RVAEditControlHandler, with one code for the state and
        // another for the act: 3 here and 7 in ExecuteOn.
        setEnabled(BaseEnabled() && RVAEditControlHandler(plain, 3));
        return;
    }
    TLongTextEdit* editor = GetEditor(target);
    setEnabled(BaseEnabled() && editor && editor->document()->isUndoAvailable());
}

void TrvActionUndo::ExecuteOn(QWidget* target)
{
    if (QWidget* plain = PlainEdit(target))
        RVAEditControlHandler(plain, 7);
    else if (TLongTextEdit* editor = GetEditor(target))
        UndoLazilyWhenLarge(editor, false);
}

TrvActionRedo::TrvActionRedo(QObject* parent) : TrvAction(parent, 48)
{
}

// Unlike undo, redo has no branch for plain edit fields; without a long-text editor it is
// disabled.
void TrvActionRedo::RefreshState(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    setEnabled(BaseEnabled() && editor && editor->document()->isRedoAvailable());
}

void TrvActionRedo::ExecuteOn(QWidget* target)
{
    if (TLongTextEdit* editor = GetEditor(target))
        UndoLazilyWhenLarge(editor, true);
}

// ---- cut, copy ----

TrvActionCut::TrvActionCut(QObject* parent) : TrvCustomEditAction(parent, 36)
{
}

void TrvActionCut::ExecuteOn(QWidget* target)
{
    if (QWidget* plain = PlainEdit(target))
        RVAEditControlHandler(plain, 5);
    else if (TLongTextEdit* editor = GetEditor(target)) {
        // Text that may not be changed is still copied, so the clipboard gets the selection either
        // way.
        if (editor->CanChange())
            editor->cut();
        else
            editor->copy();
    }
}

TrvActionCopy::TrvActionCopy(QObject* parent) : TrvCustomEditAction(parent, 38)
{
}

void TrvActionCopy::ExecuteOn(QWidget* target)
{
    if (QWidget* plain = PlainEdit(target))
        RVAEditControlHandler(plain, 4);
    else if (TLongTextEdit* editor = GetEditor(target))
        editor->copy();
}

// ---- paste ----

TrvActionPaste::TrvActionPaste(QObject* parent, int messageNumber) : TrvCustomEditAction(parent, messageNumber)
{
}

void TrvActionPaste::RefreshState(QWidget* target)
{
    if (QWidget* plain = PlainEdit(target)) {
        setEnabled(!Disabled() && RVAEditControlHandler(plain, 2));
        return;
    }
    TLongTextEdit* editor = GetEditor(target);
    const QMimeData* data = Clipboard();
    // HtmlOnly adds the case where canPaste refuses but the HTML importer can help. ExecuteOn
    // makes the same test, so both must change together.
    setEnabled(BaseEnabled() && editor && editor->CanChange() && data &&
               (editor->canPaste() || HtmlOnly(data)));
}

void TrvActionPaste::ExecuteOn(QWidget* target)
{
    if (QWidget* plain = PlainEdit(target)) {
        RVAEditControlHandler(plain, 6);
        return;
    }
    TLongTextEdit* editor = GetEditor(target);
    if (!editor || !editor->CanChange())
        return;
    // The choice is made inside the lambda so that either way of pasting runs within the image
    // import bracket.
    WithImageImport(this, editor, [&] {
        if (HtmlOnly(Clipboard()))
            InsertHTML(editor, QString());
        else
            editor->paste();
    });
    editor->ensureCursorVisible();
}

TrvActionPasteSpecial::TrvActionPasteSpecial(QObject* parent) : TrvActionPaste(parent, 42) {}

void TrvActionPasteSpecial::ExecuteOn(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    const QMimeData* data = Clipboard();
    if (!editor || !editor->CanChange() || !data)
        return;
    TRVAListDialog dialog(RVAMessage(430), RVAMessage(431), editor->window());
    if (data->hasFormat(QLatin1String(kLongTextMimeType)))
        dialog.AddEntry(RVASettings().RVFLocalizable ? RVAMessage(221) : RVASettings().RVFormatTitle, 1);
    if (HasRtf(data))
        dialog.AddEntry(RVAMessage(432), 2);
    // HTML is offered here even beside other formats, whereas the ordinary paste uses the importer
    // only when HtmlOnly holds.
    if (data->hasHtml() && RVASettings().RVHTMLImporter)
        dialog.AddEntry(RVAMessage(433), 7);
    if (data->hasFormat(QStringLiteral("text/plain"))) {
        dialog.AddEntry(RVAMessage(434), 3);
        dialog.AddEntry(RVAMessage(435), 4);
    }
    if (HasPicture(data))
        dialog.AddEntry(RVAMessage(436), 5);
    // Leaves before an empty dialog could open and before row 0 is selected.
    if (dialog.Count() == 0)
        return;
    dialog.SetSelectedIndex(0);
    dialog.AfterConstruction();
    if (dialog.ShowModal() != mrOk)
        return;
    // The dialog may have let the clipboard change.
    data = Clipboard();
    // A clipboard without data, or a target that no longer leads to an editor, ends the command
    // with the text unchanged.
    if (!data || !GetEditor(target))
        return;
    // The code belongs to the entry, not to its row: with plain text alone on the clipboard, row 0
    // carries code 3.
    switch (dialog.SelectedCode()) {
    case 1:
        editor->PasteLongText(data);
        break;
    case 2:
        WithImageImport(this, editor, [&] { editor->PasteRtf(data); });
        break;
    case 3:
    case 4:
        PasteTextChecked(editor, data->text());
        break;
    case 5:
        editor->PastePicture(data);
        break;
    case 7:
        WithImageImport(this, editor, [&] { InsertHTML(editor, QString()); });
        break;
    default:
        break;
    }
    editor->ensureCursorVisible();
}

// ---- select all ----

TrvActionSelectAll::TrvActionSelectAll(QObject* parent) : TrvAction(parent, 44)
{
}

void TrvActionSelectAll::ExecuteOn(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    if (!editor)
        return;
    editor->selectAll();
    editor->setFocus();
    editor->viewport()->update();
}

// ---- character case ----

TrvActionCharCase::TrvActionCharCase(QObject* parent) : TrvAction(parent, 200)
{
}

void TrvActionCharCase::RefreshState(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    setEnabled(BaseEnabled() && editor && editor->textCursor().hasSelection());
}

namespace {

enum class TCaseStep { Upper, Capitalise, Lower };

// The flag wordStart is carried from call to call, so a word split by formatting stays one word:
// bold "he" and plain "llo" become "He" and "llo". Digits count as part of a word.
QString MapCase(const QString& text, TCaseStep step, bool& wordStart)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar ch = out.at(i);
        QChar mapped = step == TCaseStep::Upper ? ch.toUpper() : ch.toLower();
        if (step == TCaseStep::Capitalise && wordStart && ch.isLetterOrNumber())
            mapped = ch.toUpper();
        // Only one-to-one mappings keep lengths and formats ("ß" stays).
        out[i] = mapped;
        wordStart = !ch.isLetterOrNumber();
    }
    return out;
}

} // namespace

void TrvActionCharCase::ExecuteOn(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    if (!editor || !editor->CanChange())
        return;
    QTextCursor cursor = editor->textCursor();
    if (!cursor.hasSelection())
        return;
    const int start = cursor.selectionStart(), end = cursor.selectionEnd();
    // Kept apart from start and end so that a selection made backwards is restored with its cursor
    // at the same side.
    const int anchor = cursor.anchor(), position = cursor.position();
    bool allUpper = true, allLower = true;
    for (const QChar ch : cursor.selectedText()) {
        if (ch.isLower())
            allUpper = false;
        else if (ch.isUpper())
            allLower = false;
    }
    // Text with no cased letters, such as "123", leaves both flags true; stopping here avoids an
    // empty undo step.
    if (allUpper && allLower)
        return;
    // Repeated use cycles: "HELLO WORLD" becomes "Hello World", then "hello world", then "HELLO
    // WORLD" again. Mixed case goes to lower first.
    const TCaseStep step = allUpper ? TCaseStep::Capitalise : allLower ? TCaseStep::Upper : TCaseStep::Lower;

    QTextDocument* doc = editor->document();
    // A selection starting inside a word does not capitalise its first letter. Testing for 0 first
    // avoids reading position -1.
    bool wordStart = start == 0 || !doc->characterAt(start - 1).isLetterOrNumber();
    struct TPiece {
        int Position;
        QString Text;
        QTextCharFormat Format;
    };
    // Changes are collected first, because inserting text while walking the fragments would upset
    // the iterators. Replacements keep their length, so the stored positions stay right.
    QList<TPiece> pieces;
    for (QTextBlock b = doc->findBlock(start); b.isValid() && b.position() < end; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // Cuts the fragment to the selection: for a fragment at 10 of length 8 and a selection
            // from 12 to 15, mid(2, 3) is taken.
            const int from = qMax(start, f.position()), to = qMin(end, f.position() + f.length());
            if (from >= to || f.charFormat().isImageFormat())
                continue;
            const QString text = f.text().mid(from - f.position(), to - from);
            const QString mapped = MapCase(text, step, wordStart);
            if (mapped != text)
                pieces.append({from, mapped, f.charFormat()});
        }
        wordStart = true;   // a paragraph break starts a word
    }
    editor->setUpdatesEnabled(false);
    QTextCursor c = editor->StepCursor();
    // The edit block joins all pieces into one undo step.
    c.beginEditBlock();
    for (const TPiece& p : pieces) {
        c.setPosition(p.Position);
        c.setPosition(p.Position + int(p.Text.size()), QTextCursor::KeepAnchor);
        // Replaces the selected piece, with its own format passed along so that the neighbouring
        // text's format is not taken over.
        c.insertText(p.Text, p.Format);
    }
    c.endEditBlock();
    editor->setUpdatesEnabled(true);
    QTextCursor restored(doc);
    restored.setPosition(anchor);
    restored.setPosition(position, QTextCursor::KeepAnchor);
    editor->setTextCursor(restored);
}
