// The controller's spell checker and what it switches on; freeing it when idle.
#include "longtext/editor/spellhost.h"

#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/actions/spellaction.h"
#include "longtext/editor/livespell.h"
#include "longtext/editor/longtextedit.h"
#include "longtext/editor/rvapopupmenu.h"
#include "longtext/editor/rvcontroller.h"
#include "longtext/editor/spellchecker.h"
#include "longtext/editor/spelldialogs.h"
#include "editcontrols/textbox.h"

namespace {

// Looks the checker up anew at every call, so the hooks installed below hold no pointer to it. The
// result is null without a controller or while its RVSpell1 is unset, and each caller has to
// handle that.
TSpellChecker* ControllerSpell()
{
    TFRVController* c = RVControllerIfAny();
    return c ? c->RVSpell1 : nullptr;
}

} // namespace

// Sets RVAddictSpell31 and returns the checker, while the hooks read RVSpell1: as long as that
// field is null, they act as if there were no checker.
TSpellChecker* InstallControllerSpelling(TFRVController* c)
{
    auto* spell = new TSpellChecker(c);
    spell->setObjectName(QStringLiteral("RVSpell1"));
    UpdateSpellChecker(*spell);
    c->RVAddictSpell31 = spell;
    c->RVAControlPanel->SetRVAddictSpell3(spell);

    // These handlers capture the bare controller pointer, so the controller must still exist
    // whenever one of them is called.
    spell->OnCreateSpellDialog = [c](bool create, QDialog* dialog, QWidget* owner) {
        return c->SpellCreateSpellDialog(create, dialog, owner);
    };
    spell->OnShowConfigDialog = [c](QWidget* owner) { c->SpellShowConfigDialog(owner); };
    spell->OnShowCustomDictionariesDialog = [c](QWidget* owner) { c->SpellShowCustomDictionariesDialog(owner); };
    spell->OnShowEditCustomDictionaryDialog = [c](QWidget* owner, const QString& name) {
        c->SpellShowEditCustomDictionaryDialog(owner, name);
    };
    spell->OnShowEndMessage = [c] { c->SpellShowEndMessage(); };
    InstallSpellDialogs(spell);

    // A list or option change checks every live editor again.
    QObject::connect(spell, &TSpellChecker::ListsChanged, c, [] {
        // Registrations without an editor and editors without an OnSpellingCheck handler are
        // passed over. With c as the context object, Qt drops the connection when the controller
        // is destroyed.
        for (const TRVED* r : RVEditorRegistrations())
            if (TLongTextEdit* e = r->Editor; e && e->OnSpellingCheck)
                e->CheckSpelling();
    });

    TRVEditorSeams& seams = RVEditorSeams();
    seams.WordAcceptable = [](const QString& word) {
        TSpellChecker* s = ControllerSpell();
        // Without a checker every word counts as acceptable.
        return !s || s->WordAccepted(word);
    };
    seams.AutoCorrectWord = [](TLongTextEdit* editor) { RVAutoCorrectWord(editor); };
    seams.ReRankDictionaries = [] {
        if (TSpellChecker* s = ControllerSpell())
            s->ReRank();
    };
    seams.ReloadDictionaries = [] {
        if (TSpellChecker* s = ControllerSpell())
            s->Reload();
    };
    LongTextEditHooks().SpellWords = [](const QString& paragraph) {
        QList<QPair<int, int>> words;
        if (TSpellChecker* s = ControllerSpell())
            for (const TSpellWord& w : s->SpellWords(paragraph)) {
                // An abbreviation's point: accepted with it, else the word is marked without it.
                if (w.Length > 1 && paragraph.at(w.Start + w.Length - 1) == u'.') {
                    // For "see approx. now" the word has Start 4 and Length 7, and the character
                    // at 4 + 7 - 1 = 10 is the point. If "approx." is not accepted, {4, 6} is
                    // reported. The test for Length > 1 keeps a lone point from giving a range of
                    // length 0.
                    if (!s->WordAccepted(paragraph.mid(w.Start, w.Length)))
                        words.append({w.Start, w.Length - 1});
                    continue;
                }
                // Words without a final point are passed on as SpellWords delivers them, with no
                // WordAccepted call here.
                words.append({w.Start, w.Length});
            }
        return words;
    };

    TRVPopupSpellChecker& popup = RVPopupSpellChecker();
    popup.Suggestions = [](const QString& word) {
        TSpellChecker* s = ControllerSpell();
        return s ? s->Suggestions(word) : QStringList();
    };
    popup.IgnoreAll = [](const QString& word) {
        if (TSpellChecker* s = ControllerSpell())
            s->IgnoreAll(word);
    };
    popup.AddToDictionary = [](const QString& word) {
        TSpellChecker* s = ControllerSpell();
        // False also when there is no checker to add the word to.
        return s && s->AddToCustom(word);
    };
    popup.Learn = [](const QString& word, const QString& correction) {
        if (TSpellChecker* s = ControllerSpell())
            s->LearnChoice(word, correction);
    };
    RegisterSpellAction();
    return spell;
}

void ReleaseSpellingWhenIdle(TFRVController* c)
{
    // Call this after the closing editor has left the registrations; while one remains, nothing is
    // released. RVSpell1 itself stays set.
    if (c && c->RVSpell1 && RVEditorRegistrations().isEmpty())
        c->RVSpell1->Release();
}
