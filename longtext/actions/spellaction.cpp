// The long-text spell command and auto-correct while typing.
#include "longtext/actions/spellaction.h"

#include <QFontDatabase>
#include <QTextBlock>
#include <QTextCursor>

#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/actions/rvactionsresource.h"
#include "longtext/editor/livespell.h"
#include "longtext/editor/spellchecker.h"

namespace {

// A face whose characters are pictures, not letters.
bool IsSymbolFont(const QTextCharFormat& format)
{
    // The first family listed in the format decides. When the format lists none, the family its
    // font resolves to is used instead.
    const QStringList families = format.fontFamilies().toStringList();
    const QString family = families.isEmpty() ? format.font().family() : families.first();
    if (family.compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0
        || family.startsWith(QLatin1String("Wingdings"), Qt::CaseInsensitive)
        || family.startsWith(QLatin1String("Webdings"), Qt::CaseInsensitive))
        return true;
    // Other faces count as picture fonts only when the font database lists symbols for them and no
    // Latin, so a text face that also has symbols is still corrected.
    return !family.isEmpty() && QFontDatabase::writingSystems(family).contains(QFontDatabase::Symbol)
           && !QFontDatabase::writingSystems(family).contains(QFontDatabase::Latin);
}

} // namespace

TSpellChecker* PanelSpellChecker()
{
    // Gives null both when the panel holds nothing and when the held object is of another class;
    // the callers below test for that before they use the checker.
    return qobject_cast<TSpellChecker*>(RVASettings().RVAddictSpell3.data());
}

TrvActionSpellCheck::TrvActionSpellCheck(QObject* parent) : TrvAction(parent, 188)
{
    setText(QStringLiteral("Rechtschreibung"));
    setToolTip(QStringLiteral("Rechtschreibung"));
    setStatusTip(QStringLiteral("Rechtschreibung"));
}

void TrvActionSpellCheck::RefreshState(QWidget* target)
{
    TLongTextEdit* e = GetEditor(target);
    setEnabled(BaseEnabled() && e && PanelSpellChecker() && !e->textCursor().hasComplexSelection());
}

void TrvActionSpellCheck::ExecuteOn(QWidget* target)
{
    TLongTextEdit* e = GetEditor(target);
    TSpellChecker* spell = PanelSpellChecker();
    if (!e || !spell)
        return;
    spell->CheckEditor(e, 3);
    StartLiveSpelling(e);
}

bool RVAutoCorrectWord(TLongTextEdit* editor)
{
    TSpellChecker* spell = PanelSpellChecker();
    if (!spell || !editor || !spell->HasOption(soLiveCorrect))
        return false;
    QTextCursor caret = editor->textCursor();
    if (caret.hasSelection())
        return false;
    const QTextBlock block = caret.block();
    const int offset = caret.position() - block.position();   // characters before the caret in the paragraph
    if (offset < 1)
        return false;
    // The text item at the caret: the fragment that holds the character before it.
    QTextFragment item;
    // Looking up the character before the caret, not the one after it, picks the left fragment
    // when the caret stands between two formats, which is where the typed word ends.
    for (auto it = block.begin(); !it.atEnd(); ++it)
        if (it.fragment().contains(caret.position() - 1)) {
            item = it.fragment();
            break;
        }
    if (!item.isValid() || item.charFormat().isImageFormat() || IsSymbolFont(item.charFormat()))
        return false;
    const int itemStart = item.position() - block.position();
    if (offset - itemStart < 1)
        return false;
    const QString text = block.text();
    int start = offset;
    // The walk back stops at a delimiter, a space, an embedded object or the start of the
    // fragment. With "te" in bold and "h" in plain text, only "h" is looked up, so a replacement
    // never reaches into text of another format.
    while (start > itemStart && !editor->Delimiters.contains(text.at(start - 1)) && !text.at(start - 1).isSpace()
           && text.at(start - 1) != QChar::ObjectReplacementCharacter)
        --start;
    const QString word = text.mid(start, offset - start);
    const QString replacement = spell->AutoReplacement(word);
    if (replacement.isEmpty() || replacement == word)
        return false;
    // Positions in the block are relative, so the block's position is added to both ends. The
    // selected word is replaced within one edit block, which makes the correction a single undo
    // step, and the caret ends up behind the replacement.
    QTextCursor c = editor->textCursor();
    c.setPosition(block.position() + start);
    c.setPosition(block.position() + offset, QTextCursor::KeepAnchor);
    c.beginEditBlock();
    c.insertText(replacement);
    c.endEditBlock();
    editor->setTextCursor(c);
    return true;
}

void RegisterSpellAction()
{
    RegisterRVActionClass<TrvActionSpellCheck>();
}
