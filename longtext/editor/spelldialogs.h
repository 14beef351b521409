// Spelling dialogs: the check, the options, custom dictionaries and their editor.
#pragma once
#include <QList>
#include <QPointer>
#include <QString>
#include <vector>

#include "longtext/editor/spellchecker.h"
#include "uikit/formbase.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TFlatButton;
class TFlatEdit;

// The spelling dialog of the interactive check: not modal, on top.
class TSpellingForm : public TForm, public TSpellPrompt {
    Q_OBJECT
public:
    explicit TSpellingForm(QWidget* owner = nullptr);
    ~TSpellingForm() override;

    void PromptWord(TSpellCheckRun* run, const QString& word, bool repeated) override;
    // The controls a prompt switches (activation enables them all).
    void EnableSpellControls(bool enable);

    QLabel* NotFoundLabel = nullptr;
    TFlatEdit* NotFoundEdit = nullptr;
    QLabel* ReplaceLabel = nullptr;
    TFlatEdit* ReplaceWithEdit = nullptr;
    QLabel* SuggestionsLabel = nullptr;
    QListWidget* SuggestionsListbox = nullptr;
    TFlatButton* IgnoreButton = nullptr;
    TFlatButton* IgnoreAllButton = nullptr;
    TFlatButton* ChangeButton = nullptr;
    TFlatButton* ChangeAllButton = nullptr;
    TFlatButton* AddButton = nullptr;
    TFlatButton* AutoCorrectButton = nullptr;
    TFlatButton* UndoButton = nullptr;
    TFlatButton* OptionsButton = nullptr;
    TFlatButton* CancelButton = nullptr;

Q_SIGNALS:
    // A word is shown and waits for an answer.
    void Prompted();

protected:
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void FormShow() override;

private:
    void ReplaceChanged();
    // A position of the user's is stored: the dialog opens there, else over the editor.
    bool placed_ = false;
    void SetNormalControls(bool enable);
    QPointer<TSpellCheckRun> run_;
    bool repeated_ = false;
};

// "Einstellungen / Rechtschreibung": options, main dictionaries, the custom dictionary.
class TFSpellCheckConfigDialog : public TForm {
    Q_OBJECT
public:
    TFSpellCheckConfigDialog(TSpellChecker* spell, QWidget* owner = nullptr);

    void FillMainDictionaries();
    void FillCustomCombo();
    void FillOptionBoxes();
    // Fits the second column of the main list (a scroll bar counted beyond 4 rows).
    void FitColumns();
    // Picks a further dictionary folder; unset: the folder dialog.
    std::function<QString(QWidget* owner)> BrowseFolder;

    QGroupBox* OptionsGroup = nullptr;
    QGroupBox* DictionariesGroup = nullptr;
    QList<QCheckBox*> OptionBoxes;   // ten
    QLabel* MainLabel = nullptr;
    QTreeWidget* MainList = nullptr;
    QLabel* CustomLabel = nullptr;
    QComboBox* CustomCombo = nullptr;
    TFlatButton* DictionariesButton = nullptr;
    TFlatButton* ResetButton = nullptr;
    TFlatButton* CloseButton = nullptr;

protected:
    void FormShow() override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void MainItemChanged(QTreeWidgetItem* item);
    QPointer<TSpellChecker> spell_;
    bool filling_ = false;
};

// One row of the custom dictionaries list.
struct TListEntry {
    bool Checked = true;
    bool Internal = false;
    bool ExtraList = false;
    bool Renameable = false;
    QString FullName;
};

// "Benutzerwörterbücher": the custom dictionaries and word lists.
class TFCustomDictionariesDialog : public TForm {
    Q_OBJECT
public:
    TFCustomDictionariesDialog(TSpellChecker* spell, QWidget* owner = nullptr);

    void FillList();
    // DicFolder + "German.txt".
    QString GermanWordListPath() const;
    const TListEntry* Entry(int row) const;

    QListWidget* List = nullptr;
    TFlatButton* NewButton = nullptr;
    TFlatButton* EditButton = nullptr;
    TFlatButton* DeleteButton = nullptr;
    TFlatButton* CloseButton = nullptr;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void SelectionChanged();
    void ItemChanged(QListWidgetItem* item);
    void NewClick();
    void DeleteClick();
    void EditClick();
    QPointer<TSpellChecker> spell_;
    std::vector<TListEntry> entries_;
    bool filling_ = false;
};

// "Neues Benutzerwörterbuch": the name of a new custom dictionary.
class TFNewCustomDictionary : public TForm {
    Q_OBJECT
public:
    explicit TFNewCustomDictionary(QWidget* owner = nullptr);
    TFlatEdit* NameEdit = nullptr;
    TFlatButton* OkButton = nullptr;
    TFlatButton* CancelButton = nullptr;

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

// The editor of one custom dictionary (or the internal list): added words,
// auto-correct pairs and excluded words.
class TFCustomDictionaryEditDialog : public TForm {
    Q_OBJECT
public:
    // An empty name edits the internal list.
    TFCustomDictionaryEditDialog(TSpellChecker* spell, const QString& dictionary, QWidget* owner = nullptr);

    QTabWidget* Pages = nullptr;
    QWidget* AddedPage = nullptr;
    QWidget* AutoCorrectPage = nullptr;
    QWidget* ExcludedPage = nullptr;
    TFlatEdit* AddedEdit = nullptr;
    QListWidget* AddedList = nullptr;
    TFlatButton* AddedAdd = nullptr;
    TFlatButton* AddedDelete = nullptr;
    TFlatEdit* ReplaceEdit = nullptr;
    TFlatEdit* WithEdit = nullptr;
    QTreeWidget* PairList = nullptr;
    TFlatButton* PairAdd = nullptr;
    TFlatButton* PairDelete = nullptr;
    TFlatEdit* ExcludedEdit = nullptr;
    QListWidget* ExcludedList = nullptr;
    TFlatButton* ExcludedAdd = nullptr;
    TFlatButton* ExcludedDelete = nullptr;
    TFlatButton* CloseButton = nullptr;
    QTimer* PairTimer = nullptr;

    const TCustomDictionary& Dictionary() const { return dict_; }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void PageShown(int index);
    void WordTyped(bool excluded);
    void AddWord(bool excluded);
    void DeleteWord(bool excluded);
    void PairTyped();
    void PairSelected();
    void AddPair();
    void DeletePair();
    void FitPairColumns();
    void Store();
    QPointer<TSpellChecker> spell_;
    TCustomDictionary dict_;
    QList<bool> filled_{false, false, false};
    bool updating_ = false;
};

// Puts the dialogs above into the controller's dialog factory for the checker.
void InstallSpellDialogs(TSpellChecker* spell);
