// Live spelling: red marks under unknown words in rich edits and long-text editors.
#include "longtext/editor/livespell.h"

#include <QSyntaxHighlighter>
#include <QTextEdit>

#include "longtext/editor/longtextedit.h"
#include "longtext/editor/spellchecker.h"

// Marks unknown words in rich edits by giving each registered edit a highlighter that asks the
// shared checker for the misspellings of a paragraph. TLiveSpell keeps these highlighters by edit
// and runs them again when the checker's word lists change. The free functions at the end serve
// the long-text editors instead, which hold their own marks and a state that says whether live
// spelling follows the options, waits or was started by hand.
class TSpellHighlighter : public QSyntaxHighlighter {
public:
    TSpellHighlighter(TSpellChecker* checker, QTextEdit* edit)
        : QSyntaxHighlighter(edit->document()), checker_(checker)
    {
        setParent(edit);
    }
    bool Forced = false;

protected:
    void highlightBlock(const QString& text) override
    {
        // The base class starts each block without formats, so returning here also removes the
        // marks of an earlier pass.
        if (!Forced && !checker_->HasOption(soLiveSpelling))
            return;
        QTextCharFormat mark;
        mark.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
        mark.setUnderlineColor(Qt::red);
        for (const TSpellWord& w : checker_->Misspellings(text))
            setFormat(w.Start, w.Length, mark);
    }

private:
    TSpellChecker* checker_;
};

TLiveSpell::TLiveSpell(TSpellChecker* checker, QObject* parent) : QObject(parent), checker_(checker)
{
    connect(checker_, &TSpellChecker::ListsChanged, this, &TLiveSpell::recheckAll);
}

TLiveSpell::~TLiveSpell()
{
    for (const QPointer<TSpellHighlighter>& h : std::as_const(highlighters_))
        if (h) {
            // The highlighters are children of their edits and would outlive this object with a
            // pointer to the checker. Detaching them first takes the marks off the text.
            h->setDocument(nullptr);
            delete h.data();
        }
}

void TLiveSpell::AddRichEdit(QTextEdit* edit)
{
    if (!edit || highlighters_.contains(edit))
        return;
    highlighters_.insert(edit, new TSpellHighlighter(checker_, edit));
    // The address serves only as a key here, since the edit is already being destroyed.
    connect(edit, &QObject::destroyed, this, [this, edit] { highlighters_.remove(edit); });
}

void TLiveSpell::RemoveRichEdit(QTextEdit* edit)
{
    // An edit that was not registered gives a null pointer, and nothing happens.
    const QPointer<TSpellHighlighter> h = highlighters_.take(edit);
    if (h) {
        h->setDocument(nullptr);
        delete h.data();
    }
}

void TLiveSpell::AddEditor(QWidget* editor) { AddRichEdit(qobject_cast<QTextEdit*>(editor)); }

void TLiveSpell::RemoveEditor(QWidget* editor) { RemoveRichEdit(qobject_cast<QTextEdit*>(editor)); }

void TLiveSpell::CheckEditor(QWidget* editor, int checkType)
{
    auto* edit = qobject_cast<QTextEdit*>(editor);
    if (!edit)
        return;
    AddRichEdit(edit);
    if (TSpellHighlighter* h = highlighters_.value(edit)) {
        // Stays set as long as this highlighter lives, so later typing is marked too, even with
        // the option off.
        h->Forced = true;
        h->rehighlight();
    }
    // With a spelling dialog at hand the words are also gone through one by one.
    if (checker_->OnCreateSpellDialog && !edit->isReadOnly())
        checker_->CheckEditor(edit, checkType);
}

void TLiveSpell::recheckAll()
{
    for (const QPointer<TSpellHighlighter>& h : std::as_const(highlighters_))
        if (h)
            h->rehighlight();
}

bool LiveSpellingRuns(const TLongTextEdit* editor, const TSpellChecker* spell)
{
    if (!editor)
        return false;
    // Tested before the read-only state, so a manual start also marks a locked text.
    if (editor->LiveSpelling == TLongTextEdit::TLiveSpelling::Started)
        return true;
    if (editor->LiveSpelling == TLongTextEdit::TLiveSpelling::Waiting || editor->isReadOnly())
        return false;
    return !spell || spell->HasOption(soLiveSpelling);
}

void StartLiveSpelling(TLongTextEdit* editor)
{
    if (!editor)
        return;
    editor->LiveSpelling = TLongTextEdit::TLiveSpelling::Started;
    editor->CheckSpelling();
}

void WaitForManualSpelling(TLongTextEdit* editor, bool wait)
{
    if (!editor)
        return;
    editor->LiveSpelling = wait ? TLongTextEdit::TLiveSpelling::Waiting : TLongTextEdit::TLiveSpelling::ByOptions;
    // Also drops the part of a long text still queued for checking, which would otherwise bring
    // marks back.
    if (wait)
        editor->ClearMisspellings();
    else
        editor->CheckSpelling();
}
