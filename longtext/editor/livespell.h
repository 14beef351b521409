// Live spelling: red marks under unknown words in rich edits and long-text editors.
#pragma once
#include <QHash>
#include <QObject>
#include <QPointer>

#include "editcontrols/textbox.h"

class QTextEdit;
class TLongTextEdit;
class TSpellChecker;
class TSpellHighlighter;

// Live spelling of plain rich edits on a spell checker: red marks under the
// words it does not accept. The marks are display only, never in the text.
class TLiveSpell : public QObject, public TAutoLiveSpell {
    Q_OBJECT
public:
    explicit TLiveSpell(TSpellChecker* checker, QObject* parent = nullptr);
    ~TLiveSpell() override;

    TSpellChecker* Checker() const { return checker_; }
    void AddRichEdit(QTextEdit* edit);
    void RemoveRichEdit(QTextEdit* edit);
    // AddEditor/RemoveEditor take rich edits; other controls are left alone.
    void AddEditor(QWidget* editor) override;
    void RemoveEditor(QWidget* editor) override;
    // Marks the control's words now, also while live spelling is switched off.
    void CheckEditor(QWidget* editor, int checkType) override;
    void CheckWinControl(QWidget* control, int checkType) { CheckEditor(control, checkType); }
    bool IsRegistered(QWidget* editor) const { return highlighters_.contains(editor); }

private:
    void recheckAll();
    TSpellChecker* checker_;
    QHash<QWidget*, QPointer<TSpellHighlighter>> highlighters_;
};

// Live spelling of the long-text editors on the controller's checker: it runs
// while the checker's soLiveSpelling is on and the text is editable, unless the
// editor waits for a manual start; the spell command starts it by hand.
bool LiveSpellingRuns(const TLongTextEdit* editor, const TSpellChecker* spell);
// The manual start: marks from now on, whatever the options say.
void StartLiveSpelling(TLongTextEdit* editor);
// Locked texts wait for the manual start (marks removed); false: live spelling
// follows the options again (and the text is checked now).
void WaitForManualSpelling(TLongTextEdit* editor, bool wait);
