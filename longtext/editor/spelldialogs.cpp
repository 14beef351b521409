// Spelling dialogs: the check, the options, custom dictionaries and their editor.
#include "longtext/editor/spelldialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <utility>

#include "foundation/busycursor.h"
#include "foundation/formsetup.h"
#include "foundation/messagebox.h"
#include "foundation/shellopen.h"
#include "foundation/usermode.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/editor/rvcontroller.h"
#include "longtext/editor/rvdialogs.h"
#include "uikit/altletters.h"
#include "uikit/flatbutton.h"
#include "uikit/flatcontrols.h"
#include "uikit/formlook.h"
#include "uikit/placement.h"

namespace {

// Indexed by option number: entry 0 is soLiveSpelling and entry 9 is soDUalCaps, so the order here
// has to follow TSpellOption. The source text is UTF-8 and is converted with QString::fromUtf8
// where it is shown. The options soUser1 to soUser4 have no caption.
const char* const kOptionTexts[10] = {
    "Rechtschreibung während der Eingabe prüfen", "Während der Eingabe automatisch korrigieren",
    "Wörter in GROSSBUCHSTABEN ignorieren",       "Wörter mit Zahlen ignorieren",
    "HTML-Tags ignorieren",                       "Internet- und E-Mail-Adressen ignorieren",
    "Zitierten Text ignorieren",                  "Abkürzungen mit Punkt erkennen",
    "Wortwiederholungen melden",                  "ZWei GRoßbuchstaben korrigieren",
};
// The only row of the suggestion list when there is nothing to suggest. EnableSpellControls
// compares the first row with this text to tell the placeholder from a real suggestion, so both
// places must use the same constant.
const char* const kNoSuggestions = "(keine Vorschläge)";
// Prefix of the stored window position: the constructor of TSpellingForm looks for ".Left" and
// ".Top" under it, and the destructor saves under the same key.
const char* const kPlacementKey = "TSpellingForm";

// Makes a button whose width fits its caption. The handler takes no argument; the wrapper around
// it swallows the QObject that OnClick passes.
TFlatButton* MakeButton(const QString& caption, QWidget* parent, std::function<void()> click)
{
    auto* b = new TFlatButton(parent);
    b->SetCaption(caption);
    // Wide enough for its caption in the dialog font.
    QString shown = caption;
    // The "&" only marks the Alt letter and is not drawn, so it must not count in the width.
    shown.remove(QLatin1Char('&'));
    // Measured in the dialog font and in the parent's present font, and the wider one counts, so
    // the caption fits whichever of the two is used.
    const int text = std::max(QFontMetrics(RVADialogFont()).horizontalAdvance(shown),
                              QFontMetrics(parent->font()).horizontalAdvance(shown));
    // 24 pixels go to the margins, and 120 is the least width: a caption of 80 pixels gives 104
    // and so stays at 120, one of 150 gives 174.
    b->setMinimumSize(std::max(120, text + 24), 25);
    b->OnClick = [click = std::move(click)](QObject*) { click(); };
    return b;
}

// Qt reports the main key as Key_Return and the one on the number pad as Key_Enter.
bool IsEnter(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

} // namespace

// ---- spelling dialog ----

TSpellingForm::TSpellingForm(QWidget* owner) : TForm(owner)
{
    SetName(QStringLiteral("SpellingForm"));
    SetCaption(QStringLiteral("Rechtschreibung"));
    SetBorderStyle(bsDialog);
    // Stays on top but is not modal, so the user can go to another window while a word waits;
    // changeEvent then disables the controls.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setModal(false);
    SetSetupKind(TFormSetupKind::None);

    auto* grid = new QGridLayout(this);
    NotFoundLabel = new QLabel(QStringLiteral("Nicht im Wörterbuch:"), this);
    NotFoundEdit = new TFlatEdit(this);
    NotFoundEdit->setObjectName(QStringLiteral("NotFoundEdit"));
    NotFoundEdit->setReadOnly(true);
    ReplaceLabel = new QLabel(QStringLiteral("Ersetzen durch:"), this);
    ReplaceWithEdit = new TFlatEdit(this);
    ReplaceWithEdit->setObjectName(QStringLiteral("ReplaceWithEdit"));
    SuggestionsLabel = new QLabel(QStringLiteral("Vorschäge:"), this);
    SuggestionsListbox = new QListWidget(this);
    SuggestionsListbox->setObjectName(QStringLiteral("SuggestionsListbox"));
    // Wraps an operation so that run_ is looked up at the click and not now: there is no run until
    // the first PromptWord, and a click without one does nothing.
    const auto withRun = [this](auto op) {
        return [this, op] {
            if (run_)
                op(run_.data());
        };
    };
    IgnoreButton = MakeButton(QStringLiteral("&Einmal ignorieren"), this, withRun([](TSpellCheckRun* r) { r->IgnoreOnce(); }));
    IgnoreAllButton = MakeButton(QStringLiteral("Alle &ignorieren"), this, withRun([](TSpellCheckRun* r) { r->IgnoreAll(); }));
    // The replacement is read at the click, so what the user typed last is what counts.
    ChangeButton = MakeButton(QStringLiteral("Ä&ndern"), this, withRun([this](TSpellCheckRun* r) {
        r->Change(ReplaceWithEdit->text());
    }));
    ChangeAllButton = MakeButton(QStringLiteral("A&lle ändern"), this, withRun([this](TSpellCheckRun* r) {
        r->ChangeAll(ReplaceWithEdit->text());
    }));
    AddButton = MakeButton(QStringLiteral("&zum Wörterbuch hinzufügen"), this, withRun([](TSpellCheckRun* r) { r->Add(); }));
    AutoCorrectButton = MakeButton(QStringLiteral("&Autokorrektur"), this, withRun([this](TSpellCheckRun* r) {
        r->AutoCorrect(ReplaceWithEdit->text());
    }));
    UndoButton = MakeButton(QStringLiteral("&Rückgängig"), this, withRun([](TSpellCheckRun* r) { r->Undo(); }));
    OptionsButton = MakeButton(QStringLiteral("Einstellungen"), this, withRun([this](TSpellCheckRun* r) {
        r->ShowOptions(this);
    }));
    CancelButton = MakeButton(QStringLiteral("Abbrechen"), this, withRun([](TSpellCheckRun* r) { r->Cancel(); }));

    grid->addWidget(NotFoundLabel, 0, 0);
    grid->addWidget(NotFoundEdit, 1, 0);
    grid->addWidget(ReplaceLabel, 2, 0);
    grid->addWidget(ReplaceWithEdit, 3, 0);
    grid->addWidget(SuggestionsLabel, 4, 0);
    // Spans the six rows 5 to 10, while the nine buttons take rows 0 to 8 of the second column.
    grid->addWidget(SuggestionsListbox, 5, 0, 6, 1);
    int row = 0;
    for (TFlatButton* b : {IgnoreButton, IgnoreAllButton, ChangeButton, ChangeAllButton, AddButton, AutoCorrectButton,
                           UndoButton, OptionsButton, CancelButton})
        grid->addWidget(b, row++, 1);
    grid->setColumnStretch(0, 1);

    // textEdited reports typing only, not setText, so PromptWord calls ReplaceChanged itself after
    // it has filled the field.
    connect(ReplaceWithEdit, &QLineEdit::textEdited, this, [this] { ReplaceChanged(); });
    // Needed beside currentItemChanged: a click on the row that is already current changes no
    // current item, yet it has to bring the suggestion back after the user typed something else.
    connect(SuggestionsListbox, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (item && (item->flags() & Qt::ItemIsEnabled))
            ReplaceWithEdit->setText(item->text());
    });
    // Covers moves with the arrow keys. The item is null when no row is current any more, and a
    // disabled list holds the placeholder or belongs to a waiting prompt, so it must not write
    // into the field.
    connect(SuggestionsListbox, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item && (item->flags() & Qt::ItemIsEnabled) && SuggestionsListbox->isEnabled())
            ReplaceWithEdit->setText(item->text());
    });
    // Answers the prompt at once with the text of the row, whatever stands in the replacement
    // field.
    connect(SuggestionsListbox, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (item && run_ && SuggestionsListbox->isEnabled())
            run_->Change(item->text());
    });
    GiveFreeAltLetters(this);
    resize(430, 300);
    // The form look with placement, then the user's last position.
    ApplyFormLook(this, true);
    const QString key = QString::fromLatin1(kPlacementKey);
    // INT_MIN as the default marks a missing entry. Both values have to be stored: with a Left of
    // 200 and no Top the form counts as not placed, and FormShow centres it.
    placed_ = UserModeReadInteger(key + QStringLiteral(".Left"), INT_MIN) != INT_MIN &&
              UserModeReadInteger(key + QStringLiteral(".Top"), INT_MIN) != INT_MIN;
    LoadFormPlacement(this, QString(), key, -1, placed_ ? pmCenter : pmKeepPosition);
}

void TSpellingForm::FormShow()
{
    TForm::FormShow();
    // exchange returns the old value and sets the flag, so the form is centred at its first show
    // at most, and only without a stored position. Later shows leave it where the user moved it.
    if (!std::exchange(placed_, true))
        CenterOverWindow(this, parentWidget());
}

TSpellingForm::~TSpellingForm()
{
    // The position is written when the form is freed; hiding it stores nothing here.
    SaveFormPlacement(this, QString(), QString::fromLatin1(kPlacementKey));
}

// Switches between the prompt for an unknown word (true) and the one for a repetition (false). A
// repetition can only be ignored once or changed, so the suggestions, the replacement field and
// whatever works on lists or on all occurrences are off.
void TSpellingForm::SetNormalControls(bool enable)
{
    for (QWidget* w : std::initializer_list<QWidget*>{ReplaceWithEdit, SuggestionsListbox, IgnoreAllButton,
                                                      ChangeAllButton, AddButton, AutoCorrectButton})
        w->setEnabled(enable);
    // On in both kinds of prompt. ChangeButton has to be set here because ReplaceChanged may have
    // turned it off for an empty field, and it does nothing for a repetition.
    for (QWidget* w : std::initializer_list<QWidget*>{OptionsButton, IgnoreButton, ChangeButton})
        w->setEnabled(true);
}

// Works in two passes: first all controls get the same state, then, when enabling, those the
// present prompt does not allow are turned off again. CancelButton is left out, so the check can
// be ended from a waiting prompt too.
void TSpellingForm::EnableSpellControls(bool enable)
{
    // Adding a word and adding an auto-correct pair both write to a custom dictionary, so they
    // need one.
    const bool custom = run_ && run_->HasCustomDictionary();
    UndoButton->setEnabled(enable && run_ && run_->CanUndo());
    for (QWidget* w : std::initializer_list<QWidget*>{OptionsButton, ReplaceWithEdit, SuggestionsListbox,
                                                      IgnoreAllButton, IgnoreButton, ChangeAllButton, ChangeButton})
        w->setEnabled(enable);
    AddButton->setEnabled(enable && custom);
    AutoCorrectButton->setEnabled(enable && custom);
    if (!enable)
        return;
    // Back to what the prompt allows.
    if (repeated_) {
        // The first pass has just turned on the field, the list and the buttons for all
        // occurrences, which a repetition does not offer.
        SetNormalControls(false);
        return;
    }
    // Null for an empty list. Neither an empty list nor the placeholder row may be picked from.
    const QListWidgetItem* first = SuggestionsListbox->item(0);
    SuggestionsListbox->setEnabled(first && first->text() != QString::fromUtf8(kNoSuggestions));
    // Turns the change buttons off again when the replacement field is empty.
    ReplaceChanged();
}

// Shows a word of the run and returns without waiting. The answer comes later, when a button calls
// an operation of run_, and that may lead to the next call of this method.
void TSpellingForm::PromptWord(TSpellCheckRun* run, const QString& word, bool repeated)
{
    // Set before anything else, since ReplaceChanged and the button handlers work through run_.
    run_ = run;
    NotFoundEdit->setText(word);
    SuggestionsListbox->clear();
    // Only a change between word and repetition touches the label and the group of controls.
    // Between two prompts of the same kind they stay, and the code below sets what depends on the
    // single word.
    if (repeated != repeated_) {
        repeated_ = repeated;
        SetNormalControls(!repeated);
        NotFoundLabel->setText(repeated ? QStringLiteral("Wortwiederholung:") : QStringLiteral("Nicht gefunden:"));
    }
    UndoButton->setEnabled(run->CanUndo());
    if (repeated) {
        // Half the length cuts off the second word and the space: "der der" has 7 characters, 7 /
        // 2 is 3, which leaves "der" as the replacement.
        ReplaceWithEdit->setText(word.left(word.size() / 2));
        Q_EMIT Prompted();
        return;
    }
    // Asked again for each word, as the user can activate or drop a custom dictionary between two
    // prompts.
    const bool custom = run->HasCustomDictionary();
    AddButton->setEnabled(custom);
    AutoCorrectButton->setEnabled(custom);
    const QStringList suggestions = run->Checker()->Suggestions(word);
    if (!suggestions.isEmpty()) {
        // The word before may have left the list disabled, and the currentItemChanged handler
        // ignores a disabled list.
        SuggestionsListbox->setEnabled(true);
        SuggestionsListbox->addItems(suggestions);
        // The best guess is filled in at once, so the change buttons work without a selection.
        ReplaceWithEdit->setText(suggestions.first());
        SuggestionsListbox->setCurrentRow(0);
        ReplaceChanged();
    } else {
        // With the field empty, ReplaceChanged turns off changing and auto-correct until the user
        // types a replacement.
        ReplaceWithEdit->clear();
        ReplaceChanged();
        SuggestionsListbox->addItem(QString::fromUtf8(kNoSuggestions));
        // Disabled so that the placeholder text cannot be chosen as a replacement.
        SuggestionsListbox->setEnabled(false);
    }
    Q_EMIT Prompted();
}

// Lets the three buttons that need a replacement follow the field: none of them works with an
// empty text, and the auto-correct pair also needs a custom dictionary.
void TSpellingForm::ReplaceChanged()
{
    // For a repetition SetNormalControls has set the buttons, and they do not depend on the field.
    if (repeated_)
        return;
    const bool filled = !ReplaceWithEdit->text().isEmpty();
    ChangeButton->setEnabled(filled);
    ChangeAllButton->setEnabled(filled);
    AutoCorrectButton->setEnabled(filled && run_ && run_->HasCustomDictionary());
}

void TSpellingForm::changeEvent(QEvent* e)
{
    TForm::changeEvent(e);
    // Gaining and losing the activation both arrive as this event. When another program comes to
    // the front, activeWindow() is null and neither branch below runs, so the controls keep their
    // state.
    if (e->type() != QEvent::ActivationChange || !run_)
        return;
    // Another window of the program active: the prompt waits disabled.
    if (isActiveWindow())
        EnableSpellControls(true);
    else if (QApplication::activeWindow())
        EnableSpellControls(false);
}

void TSpellingForm::closeEvent(QCloseEvent* e)
{
    // Closing the window must end the check too, since the run goes on until the text ends or it
    // is cancelled.
    if (run_)
        run_->Cancel();
    TForm::closeEvent(e);
}

void TSpellingForm::keyPressEvent(QKeyEvent* e)
{
    // Escape means Cancel and is not passed on to TForm; without a run it has no effect.
    if (e->key() == Qt::Key_Escape) {
        if (run_)
            run_->Cancel();
        return;
    }
    TForm::keyPressEvent(e);
}

// ---- options dialog ----

TFSpellCheckConfigDialog::TFSpellCheckConfigDialog(TSpellChecker* spell, QWidget* owner) : TForm(owner), spell_(spell)
{
    SetName(QStringLiteral("FSpellCheckConfigDialog"));
    SetCaption(QStringLiteral("Einstellungen / Rechtschreibung"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    auto* layout = new QVBoxLayout(this);
    OptionsGroup = new QGroupBox(QStringLiteral("Optionen"), this);
    auto* optionsLayout = new QGridLayout(OptionsGroup);
    for (int i = 0; i < 10; ++i) {
        auto* box = new QCheckBox(OptionsGroup);
        // The boxes start hidden and without text. FillOptionBoxes gives them caption, state and
        // visibility.
        box->setVisible(false);
        // Box i is option i.
        connect(box, &QCheckBox::toggled, this, [this, i](bool on) {
            // FillOptionBoxes sets the boxes in code, which emits toggled as well; without this
            // test each filling would write the options back and save the configuration.
            if (filling_ || !spell_)
                return;
            // A change takes effect and is saved at once. The dialog therefore has nothing left to
            // store when it closes, and nothing to take back.
            spell_->SetOption(TSpellOption(i), on);
            spell_->SaveConfiguration();
        });
        // Two columns of five, filled downwards: option 7 goes to row 7 % 5 = 2 and column 7 / 5 =
        // 1.
        optionsLayout->addWidget(box, i % 5, i / 5);
        OptionBoxes << box;
    }
    layout->addWidget(OptionsGroup);

    DictionariesGroup = new QGroupBox(QStringLiteral("Wörterbücher"), this);
    auto* dictLayout = new QGridLayout(DictionariesGroup);
    MainLabel = new QLabel(QStringLiteral("Hauptwörterbücher"), DictionariesGroup);
    MainList = new QTreeWidget(DictionariesGroup);
    MainList->setObjectName(QStringLiteral("MainList"));
    MainList->setColumnCount(2);
    MainList->setHeaderHidden(true);
    MainList->setRootIsDecorated(false);
    MainList->setSelectionMode(QAbstractItemView::NoSelection);
    MainList->setFocusPolicy(Qt::StrongFocus);
    MainList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Also emitted for changes made by code, which is why MainItemChanged tests filling_ first.
    connect(MainList, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { MainItemChanged(item); });
    // A click on the box itself is toggled by Qt. Clicks in the left 20 pixels of the viewport are
    // therefore left alone, as a second toggle would undo the first.
    connect(MainList, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        // A click on the text toggles the box.
        if (item && !(MainList->viewport()->mapFromGlobal(QCursor::pos()).x() < 20))
            item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    CustomLabel = new QLabel(QStringLiteral("Benutzerwörterbuch:"), DictionariesGroup);
    CustomCombo = new QComboBox(DictionariesGroup);
    CustomCombo->setObjectName(QStringLiteral("CustomCombo"));
    // activated reports a choice of the user, not setCurrentIndex.
    connect(CustomCombo, &QComboBox::activated, this, [this](int index) {
        if (!filling_ && spell_ && index >= 0)
            spell_->SetActiveCustom(CustomCombo->itemText(index));
    });
    DictionariesButton = MakeButton(QStringLiteral("Benutzerwörterbücher..."), DictionariesGroup, [this] {
        if (spell_ && spell_->OnShowCustomDictionariesDialog)
            spell_->OnShowCustomDictionariesDialog(this);
        // Dictionaries may have been added, renamed, deleted or switched in that dialog, so the
        // names are read again.
        FillCustomCombo();
    });
    DictionariesButton->setMinimumWidth(180);
    dictLayout->addWidget(MainLabel, 0, 0, 1, 2);
    dictLayout->addWidget(MainList, 1, 0, 1, 2);
    dictLayout->addWidget(CustomLabel, 2, 0);
    dictLayout->addWidget(CustomCombo, 2, 1);
    dictLayout->addWidget(DictionariesButton, 3, 1, Qt::AlignRight);
    layout->addWidget(DictionariesGroup, 1);

    auto* buttons = new QHBoxLayout;
    // Resets only after a question that has No as its default. The controls are refilled last
    // because they show what the checker holds after the reset.
    ResetButton = MakeButton(QStringLiteral("Zurücksetzen"), this, [this] {
        if (!spell_ || !SBAskYesNo(QStringLiteral("<B>Alle Einstellungen zurücksetzen?"), QString(), QString(),
                                               TBoxDefault::No))
            return;
        spell_->ResetDefaults();
        spell_->SaveConfiguration();
        FillMainDictionaries();
        FillCustomCombo();
        FillOptionBoxes();
    });
    // The result does not matter for the settings, as they are already saved.
    CloseButton = MakeButton(QStringLiteral("Schliessen"), this, [this] { SetModalResult(mrOk); });
    buttons->addWidget(ResetButton);
    buttons->addStretch(1);
    buttons->addWidget(CloseButton);
    layout->addLayout(buttons);
    GiveFreeAltLetters(this);
    resize(720, 470);

    FillMainDictionaries();
    FillCustomCombo();
    FillOptionBoxes();
    DoFormSetup(this, true);
}

// Rebuilds the list from the dictionaries found now, with a tick for each one in use, and adds the
// row that searches for more. Rebuilding deletes the old items, so it must not run inside a signal
// that one of them caused.
void TFSpellCheckConfigDialog::FillMainDictionaries()
{
    if (!spell_)
        return;
    // Setting flags and ticks emits itemChanged; the flag keeps MainItemChanged from taking that
    // as the user's choice.
    filling_ = true;
    MainList->clear();
    for (const TMainDictionary& d : spell_->AvailableMainDictionaries()) {
        auto* item = new QTreeWidgetItem(MainList, {d.Title, QFileInfo(d.DicPath).fileName()});
        item->setData(0, Qt::UserRole, d.Name);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(0, spell_->MainDictionaries.contains(d.Name) ? Qt::Checked : Qt::Unchecked);
    }
    auto* browse = new QTreeWidgetItem(MainList, {QStringLiteral("Weitere Wörterbücher suchen..."), QString()});
    // Marks the row as a command. MainItemChanged tests this role and not the text or the
    // position.
    browse->setData(0, Qt::UserRole + 1, true);
    browse->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    browse->setCheckState(0, Qt::Unchecked);
    filling_ = false;
    FitColumns();
}

// Gives the first column the width of its contents and the second one what is left, so that no
// horizontal scrolling is needed.
void TFSpellCheckConfigDialog::FitColumns()
{
    MainList->resizeColumnToContents(0);
    // The viewport is narrower while the vertical scroll bar shows, so the width of the bar is
    // added back to get the same starting value in both cases.
    int width = MainList->viewport()->width() + (MainList->verticalScrollBar()->isVisible()
                                                     ? MainList->verticalScrollBar()->width() : 0);
    // From 5 rows on, room for a scroll bar is kept whether it shows yet or not. With 400 pixels
    // in all, a first column of 150, 6 rows and a bar of 17 the second column gets 400 - 154 - 17
    // = 229.
    width -= MainList->columnWidth(0) + 4;
    if (MainList->topLevelItemCount() > 4)
        width -= style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Long titles can use up more than the whole width; the column then gets 0 and not a negative
    // width.
    MainList->setColumnWidth(1, qMax(0, width));
}

// Handles a tick set or removed by the user: on the last row it asks for a further folder, on the
// others it switches the dictionary on or off.
void TFSpellCheckConfigDialog::MainItemChanged(QTreeWidgetItem* item)
{
    if (filling_ || !item || !spell_)
        return;
    if (item->data(0, Qt::UserRole + 1).toBool()) {
        if (item->checkState(0) != Qt::Checked)
            return;
        // The tick on this row is a command and not a state, so it is taken back before the folder
        // is asked for. filling_ stops the nested itemChanged.
        filling_ = true;
        item->setCheckState(0, Qt::Unchecked);
        filling_ = false;
        // A BrowseFolder that is set replaces Qt's folder dialog. An empty result means cancelled
        // and changes nothing.
        const QString folder = BrowseFolder ? BrowseFolder(this)
                                            : QFileDialog::getExistingDirectory(this, QStringLiteral("Wörterbücher"));
        if (!folder.isEmpty()) {
            // Stored with a closing slash, so "/usr/dict" and "/usr/dict/" count as the same
            // folder and are not added twice.
            const QString f = folder.endsWith(u'/') ? folder : folder + u'/';
            if (!spell_->DictionaryFolders.contains(f, Qt::CaseInsensitive)) {
                spell_->DictionaryFolders << f;
                spell_->SaveConfiguration();
            }
        }
        // Refilling deletes `item`, whose own change signal is still being handled here, so it
        // waits for the event loop. With `this` as the context the call is dropped if the dialog
        // is gone by then.
        QTimer::singleShot(0, this, [this] { FillMainDictionaries(); });
        return;
    }
    spell_->SetMainDictionary(item->data(0, Qt::UserRole).toString(), item->checkState(0) == Qt::Checked);
}

void TFSpellCheckConfigDialog::FillCustomCombo()
{
    if (!spell_)
        return;
    filling_ = true;
    CustomCombo->clear();
    CustomCombo->addItems(spell_->CustomDictionaries);
    // indexOf gives -1 when the active dictionary is not in the list, and the combo box then shows
    // no choice.
    CustomCombo->setCurrentIndex(int(spell_->CustomDictionaries.indexOf(spell_->ActiveCustom)));
    filling_ = false;
}

void TFSpellCheckConfigDialog::FillOptionBoxes()
{
    if (!spell_)
        return;
    // Keeps the toggled handlers from storing the options while they are being read.
    filling_ = true;
    // The user options after the boxes' count have no box.
    for (int option = 0; option < kSpellOptionCount && option < OptionBoxes.size(); ++option) {
        QCheckBox* box = OptionBoxes.at(option);
        // The loop ends at the number of boxes, which is ten like the captions, so the index stays
        // inside kOptionTexts.
        box->setText(QString::fromUtf8(kOptionTexts[option]));
        box->setChecked(spell_->HasOption(TSpellOption(option)));
        box->setVisible(true);
    }
    filling_ = false;
}

void TFSpellCheckConfigDialog::FormShow()
{
    // Fitted again because the viewport gets its real size only when the form is shown.
    FitColumns();
    BringWindowToForeground(this);
}

void TFSpellCheckConfigDialog::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        // Goes through the button, so Escape and the button end the dialog in the same way.
        CloseButton->Click();
        return;
    }
    TForm::keyPressEvent(e);
}

// ---- custom dictionaries ----

TFCustomDictionariesDialog::TFCustomDictionariesDialog(TSpellChecker* spell, QWidget* owner)
    : TForm(owner), spell_(spell)
{
    SetName(QStringLiteral("FCustomDictionariesDialog"));
    SetCaption(QStringLiteral("Benutzerwörterbücher"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    auto* layout = new QHBoxLayout(this);
    List = new QListWidget(this);
    List->setObjectName(QStringLiteral("List"));
    // A row can be renamed with the platform's edit key or by a click on the selected row. This
    // works only for rows that carry ItemIsEditable, which FillList gives to custom dictionaries.
    List->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    layout->addWidget(List, 1);
    auto* buttons = new QVBoxLayout;
    NewButton = MakeButton(QStringLiteral("Neu..."), this, [this] { NewClick(); });
    EditButton = MakeButton(QStringLiteral("Bearbeiten..."), this, [this] { EditClick(); });
    DeleteButton = MakeButton(QStringLiteral("Löschen"), this, [this] { DeleteClick(); });
    CloseButton = MakeButton(QStringLiteral("Schliessen"), this, [this] { SetModalResult(mrOk); });
    for (TFlatButton* b : {NewButton, EditButton, DeleteButton})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(CloseButton);
    layout->addLayout(buttons);
    connect(List, &QListWidget::currentRowChanged, this, [this] { SelectionChanged(); });
    connect(List, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { ItemChanged(item); });
    GiveFreeAltLetters(this);
    resize(420, 260);
    FillList();
    DoFormSetup(this, true);
}

// Path of the German word list. Folder and name are joined without a separator, so DicFolder has
// to end with one. Empty without a checker.
QString TFCustomDictionariesDialog::GermanWordListPath() const
{
    return spell_ ? spell_->DicFolder + QStringLiteral("German.txt") : QString();
}

// The entry for a row of the list, or null when no row is current (row -1) or it is out of range.
// The pointer goes stale when FillList rebuilds entries_, so callers copy what they need beyond
// that.
const TListEntry* TFCustomDictionariesDialog::Entry(int row) const
{
    return row >= 0 && row < int(entries_.size()) ? &entries_[row] : nullptr;
}

// Rebuilds the rows and entries_ together; entry i must describe row i, because the other methods
// get from one to the other by the index. The order is the internal list, the custom dictionaries,
// the word lists, then "German.txt".
void TFCustomDictionariesDialog::FillList()
{
    filling_ = true;
    List->clear();
    entries_.clear();
    // Adds a row and its entry in one step. The values passed stand for Checked, Internal,
    // ExtraList, Renameable and FullName, in this order; FullName is a bare name for a custom
    // dictionary and a path for a word list.
    const auto add = [this](const QString& caption, const TListEntry& e) {
        auto* item = new QListWidgetItem(caption, List);
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
        if (e.Renameable)
            flags |= Qt::ItemIsEditable;
        item->setFlags(flags);
        item->setCheckState(e.Checked ? Qt::Checked : Qt::Unchecked);
        entries_.push_back(e);
    };
    if (spell_) {
        // The internal list gets a row only when it holds something, and that row is always
        // ticked.
        const TCustomDictionary internal = spell_->Dictionary(QString());
        if (!internal.Added.isEmpty() || !internal.AutoCorrect.isEmpty() || !internal.Excluded.isEmpty())
            add(QStringLiteral("Internes Wörterbuch"), {true, true, false, false, spell_->InternalDictFile});
        for (const QString& name : spell_->CustomDictionaryFiles())
            add(name, {spell_->CustomDictionaries.contains(name), false, false, true, name});
        // Kept out of the loop and added after it, so the list appears once at the end: also when
        // WordLists does not name it, but only while the file exists.
        const QString german = GermanWordListPath();
        for (const QString& path : spell_->WordLists)
            if (path != german)
                add(QFileInfo(path).fileName(), {spell_->ActiveWordLists.contains(path), false, true, false, path});
        if (QFileInfo::exists(german))
            add(QStringLiteral("German.txt"), {spell_->ActiveWordLists.contains(german), false, true, false, german});
    }
    filling_ = false;
    // No row is current after the rebuild, so the buttons are set anew for that.
    SelectionChanged();
}

void TFCustomDictionariesDialog::SelectionChanged()
{
    const TListEntry* e = Entry(List->currentRow());
    EditButton->setEnabled(e);
    // Only custom dictionaries can be deleted here, not the internal list and not a word list.
    DeleteButton->setEnabled(e && !e->Internal && !e->ExtraList);
}

// Ticking and renaming arrive through the same signal. A check state that differs from the stored
// one means a tick; otherwise the text is looked at.
void TFCustomDictionariesDialog::ItemChanged(QListWidgetItem* item)
{
    if (filling_ || !item || !spell_)
        return;
    const int row = List->row(item);
    if (row < 0 || row >= int(entries_.size()))
        return;
    TListEntry& e = entries_[row];
    const bool checked = item->checkState() == Qt::Checked;
    // The internal list cannot be switched off, so its tick is put back, with filling_ set to stop
    // the signal this causes.
    if (e.Internal && !checked) {
        filling_ = true;
        item->setCheckState(Qt::Checked);
        filling_ = false;
        return;
    }
    if (checked != e.Checked) {
        // Remembered first, so that the next signal for this row is compared with the new state.
        e.Checked = checked;
        if (e.ExtraList)
            spell_->SetWordListActive(e.FullName, checked);
        else if (!e.Internal)
            spell_->SetCustomActive(e.FullName, checked);
        return;
    }
    // Renamed in place.
    if (!e.Renameable || item->text() == e.FullName)
        return;
    // The typed text is turned into a bare ".adu" name first: "abc.txt" becomes "abc.adu". Nothing
    // usable gives an empty name, which counts as a failed renaming.
    const QString target = TSpellChecker::CustomFileName(item->text());
    if (!target.isEmpty() && spell_->RenameCustom(e.FullName, target)) {
        // Must follow the file, since FullName is the old name for the next renaming and the key
        // for switching and deleting.
        e.FullName = target;
        filling_ = true;
        // Shows the name really used, which can differ from what was typed.
        item->setText(target);
        filling_ = false;
    } else {
        filling_ = true;
        // The renaming failed, so the row goes back to the name the file still has.
        item->setText(e.FullName);
        filling_ = false;
    }
}

void TFCustomDictionariesDialog::NewClick()
{
    if (!spell_)
        return;
    auto* prompt = CreateForm<TFNewCustomDictionary>(this);
    const int result = prompt->ShowModal();
    // Read before the form is freed, as the edit belongs to it.
    const QString name = prompt->NameEdit->text().trimmed();
    delete prompt;
    if (result != mrOk || name.isEmpty())
        return;
    const QString file = TSpellChecker::CustomFileName(name);
    if (file.isEmpty()) {
        SBShowMessage(QStringLiteral("Der Name <b>%1</b> taugt nicht als Wörterbuch.").arg(name.toHtmlEscaped()));
        return;
    }
    // A name that is already in the list is not created again; the existing row is just selected
    // below.
    if (List->findItems(file, Qt::MatchExactly).isEmpty() && !spell_->CreateCustom(file))
        SBShowMessage(QStringLiteral("Das Wörterbuch <b>%1</b> konnte nicht angelegt werden.").arg(file.toHtmlEscaped()));
    // Also after a failure, so the list shows what is really in the folder.
    FillList();
    const QList<QListWidgetItem*> found = List->findItems(file, Qt::MatchExactly);
    if (!found.isEmpty())
        List->setCurrentItem(found.first());
    List->setFocus();
}

void TFCustomDictionariesDialog::DeleteClick()
{
    const TListEntry* e = Entry(List->currentRow());
    // Repeats the conditions of the button, so the method holds whoever calls it.
    if (!e || e->Internal || e->ExtraList || !spell_)
        return;
    // Copied, because FillList clears the entries that `e` points into.
    const QString name = e->FullName;
    if (!SBAskYesNo(QStringLiteral("Soll das Wörterbuch <b>%1</b> gelöscht werden?").arg(name.toHtmlEscaped()), QString(),
                    QString(), TBoxDefault::No))
        return;
    if (!spell_->DeleteCustom(name))
        SBShowMessage(QStringLiteral("Das Wörterbuch <b>%1</b> konnte nicht gelöscht werden.").arg(name.toHtmlEscaped()));
    FillList();
}

void TFCustomDictionariesDialog::EditClick()
{
    const TListEntry* e = Entry(List->currentRow());
    if (!e || !spell_)
        return;
    // The checker only reads word lists, so they are opened with the program the system has for
    // them.
    if (e->ExtraList) {
        ShellOpenFile(QStringLiteral("open"), e->FullName, false);
        return;
    }
    // An empty name stands for the internal list, as IsInternal has it.
    const QString name = e->Internal ? QString() : e->FullName;
    if (spell_->OnShowEditCustomDictionaryDialog)
        spell_->OnShowEditCustomDictionaryDialog(this, name);
    // The internal list may have been emptied or filled in the editor, and that decides whether it
    // has a row.
    FillList();
}

void TFCustomDictionariesDialog::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        CloseButton->Click();
        return;
    }
    TForm::keyPressEvent(e);
}

// ---- name prompt ----

TFNewCustomDictionary::TFNewCustomDictionary(QWidget* owner) : TForm(owner)
{
    SetName(QStringLiteral("FNewCustomDictionary"));
    SetCaption(QStringLiteral("Neues Benutzerwörterbuch"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    auto* layout = new QGridLayout(this);
    auto* label = new QLabel(QStringLiteral("Name:"), this);
    NameEdit = new TFlatEdit(this);
    NameEdit->setObjectName(QStringLiteral("NameEdit"));
    label->setBuddy(NameEdit);
    // Also gives mrOk for an empty name; NewClick drops that case itself.
    OkButton = MakeButton(QStringLiteral("&Schliessen"), this, [this] { SetModalResult(mrOk); });
    CancelButton = MakeButton(QStringLiteral("Abbrechen"), this, [this] { SetModalResult(mrCancel); });
    layout->addWidget(label, 0, 0);
    layout->addWidget(NameEdit, 0, 1, 1, 2);
    layout->addWidget(OkButton, 1, 1);
    layout->addWidget(CancelButton, 1, 2);
    GiveFreeAltLetters(this);
    resize(320, 90);
    DoFormSetup(this, true);
}

void TFNewCustomDictionary::keyPressEvent(QKeyEvent* e)
{
    if (IsEnter(e)) {
        // Enter on an empty or blank name counts as Cancel, so no dictionary is made from it.
        SetModalResult(NameEdit->text().trimmed().isEmpty() ? mrCancel : mrOk);
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        SetModalResult(mrCancel);
        return;
    }
    TForm::keyPressEvent(e);
}

// ---- dictionary editor ----

namespace {

// Builds the page for the added or the excluded words, which differ only in their handlers. The
// widgets made here are handed back through the reference parameters; both buttons start disabled
// and are switched by the signals connected in the dialog.
QWidget* WordPage(QWidget* parent, TFlatEdit*& edit, QListWidget*& list, TFlatButton*& add, TFlatButton*& del,
                  std::function<void()> onAdd, std::function<void()> onDelete)
{
    auto* page = new QWidget(parent);
    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("Wort:"), page), 0, 0);
    edit = new TFlatEdit(page);
    list = new QListWidget(page);
    // A new word moves to its sorted place, so its row is not known after adding; AddWord looks it
    // up by its text.
    list->setSortingEnabled(true);
    add = MakeButton(QStringLiteral("Hinzufügen"), page, std::move(onAdd));
    del = MakeButton(QStringLiteral("Löschen"), page, std::move(onDelete));
    add->setEnabled(false);
    del->setEnabled(false);
    grid->addWidget(edit, 1, 0);
    grid->addWidget(add, 1, 1);
    grid->addWidget(list, 2, 0, 2, 1);
    grid->addWidget(del, 2, 1, Qt::AlignTop);
    return page;
}

// Selects the row that moved up after a deletion, or the last one: after row 4 of 5 is deleted 4
// rows are left, and min(4, 3) selects row 3. An empty list is left alone.
void SelectRow(QListWidget* list, int row)
{
    if (list->count() == 0)
        return;
    list->setCurrentRow(qMin(row, list->count() - 1));
}

} // namespace

TFCustomDictionaryEditDialog::TFCustomDictionaryEditDialog(TSpellChecker* spell, const QString& dictionary,
                                                           QWidget* owner)
    : TForm(owner), spell_(spell)
{
    SetName(QStringLiteral("FCustomDictionaryEditDialog"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    const bool internal = !spell || spell->IsInternal(dictionary);
    // Works on its own copy of the dictionary. Each change goes into this copy, and Store writes
    // the whole of it back.
    if (spell)
        dict_ = spell->Dictionary(dictionary);
    SetCaption(internal ? QStringLiteral("Internes Wörterbuch") : TSpellChecker::CustomFileName(dictionary));
    auto* layout = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    AddedPage = WordPage(Pages, AddedEdit, AddedList, AddedAdd, AddedDelete, [this] { AddWord(false); },
                         [this] { DeleteWord(false); });
    Pages->addTab(AddedPage, QStringLiteral("Hinzugefügte Wörter"));

    AutoCorrectPage = new QWidget(Pages);
    auto* grid = new QGridLayout(AutoCorrectPage);
    grid->addWidget(new QLabel(QStringLiteral("Ersetzen:"), AutoCorrectPage), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Durch:"), AutoCorrectPage), 0, 1);
    ReplaceEdit = new TFlatEdit(AutoCorrectPage);
    WithEdit = new TFlatEdit(AutoCorrectPage);
    PairList = new QTreeWidget(AutoCorrectPage);
    PairList->setColumnCount(2);
    PairList->setHeaderLabels({QStringLiteral("Ersetzen"), QStringLiteral("Durch")});
    PairList->setRootIsDecorated(false);
    // Like the word lists, the pairs sort themselves while they are added, here by the first
    // column.
    PairList->setSortingEnabled(true);
    PairList->sortByColumn(0, Qt::AscendingOrder);
    PairAdd = MakeButton(QStringLiteral("Hinzufügen"), AutoCorrectPage, [this] { AddPair(); });
    PairDelete = MakeButton(QStringLiteral("Löschen"), AutoCorrectPage, [this] { DeletePair(); });
    PairAdd->setEnabled(false);
    PairDelete->setEnabled(false);
    grid->addWidget(ReplaceEdit, 1, 0);
    grid->addWidget(WithEdit, 1, 1);
    grid->addWidget(PairAdd, 1, 2);
    grid->addWidget(PairList, 2, 0, 2, 2);
    grid->addWidget(PairDelete, 2, 2, Qt::AlignTop);
    Pages->addTab(AutoCorrectPage, QStringLiteral("Autokorrektur"));

    ExcludedPage = WordPage(Pages, ExcludedEdit, ExcludedList, ExcludedAdd, ExcludedDelete, [this] { AddWord(true); },
                            [this] { DeleteWord(true); });
    Pages->addTab(ExcludedPage, QStringLiteral("Ausgeschlossene Wörter"));
    // Exclusions belong to custom dictionaries, not to the internal list.
    Pages->setTabVisible(2, !internal);

    CloseButton = MakeButton(QStringLiteral("Schliessen"), this, [this] { SetModalResult(mrOk); });
    layout->addWidget(Pages, 1);
    layout->addWidget(CloseButton, 0, Qt::AlignRight);

    // Delays PairTyped by 5 ms after the selection was emptied; a new start within that time
    // begins the wait again.
    PairTimer = new QTimer(this);
    PairTimer->setSingleShot(true);
    PairTimer->setInterval(5);
    connect(PairTimer, &QTimer::timeout, this, [this] { PairTyped(); });
    // textChanged and not textEdited, so the clear() at the end of AddWord also comes through here
    // and turns the button off.
    connect(AddedEdit, &QLineEdit::textChanged, this, [this] { WordTyped(false); });
    connect(ExcludedEdit, &QLineEdit::textChanged, this, [this] { WordTyped(true); });
    connect(AddedList, &QListWidget::currentRowChanged, this, [this](int row) { AddedDelete->setEnabled(row >= 0); });
    connect(ExcludedList, &QListWidget::currentRowChanged, this,
            [this](int row) { ExcludedDelete->setEnabled(row >= 0); });
    // textEdited and not textChanged, so PairSelected can fill both fields without setting this
    // off.
    connect(ReplaceEdit, &QLineEdit::textEdited, this, [this] { PairTyped(); });
    // While the selected pair is the one in the first field, typing a replacement changes that
    // pair directly and saves it with each key. In other cases the text belongs to a new pair, and
    // only the buttons are updated.
    connect(WithEdit, &QLineEdit::textEdited, this, [this] {
        QTreeWidgetItem* item = PairList->currentItem();
        if (item && item->isSelected() && item->text(0) == ReplaceEdit->text() && !WithEdit->text().isEmpty()) {
            item->setText(1, WithEdit->text());
            // Has to come before AddEntry, as the old line is built from the value still in
            // AutoCorrect. Changing "teh=the" to "thee" removes "teh=the" from Order and then adds
            // "teh=thee".
            dict_.Order.removeAll(item->text(0) + u'=' + dict_.AutoCorrect.value(item->text(0)));
            dict_.AddEntry(item->text(0) + u'=' + WithEdit->text());
            Store();
        } else {
            PairTyped();
        }
    });
    // An emptied selection may be followed by a new one right away, so the buttons are set only
    // after the timer, when the list has settled. A selected pair is shown in the fields at once.
    connect(PairList, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (PairList->selectedItems().isEmpty())
            PairTimer->start();
        else
            PairSelected();
    });
    connect(Pages, &QTabWidget::currentChanged, this, [this](int index) { PageShown(index); });
    GiveFreeAltLetters(this);
    resize(460, 340);
    // Without a checker there is nothing to edit. The dialog closes itself, but from the event
    // loop, since it is not running yet inside its constructor.
    if (!spell)
        QTimer::singleShot(0, this, [this] { SetModalResult(mrCancel); });
    // The tabs were added before currentChanged was connected, so the first page has to be filled
    // by hand.
    PageShown(0);
    DoFormSetup(this, true);
}

// Fills a page the first time it is shown. After that the methods for adding and deleting change
// the list and dict_ together, so it is not filled again.
void TFCustomDictionaryEditDialog::PageShown(int index)
{
    // The index is -1 when there is no current tab; the upper limit keeps it within the three
    // pages.
    if (index < 0 || index > 2 || filled_[index])
        return;
    filled_[index] = true;
    TBusyCursorScope busy;
    updating_ = true;
    if (index == 0) {
        AddedList->addItems(QStringList(dict_.Added.begin(), dict_.Added.end()));
    } else if (index == 1) {
        for (auto it = dict_.AutoCorrect.constBegin(); it != dict_.AutoCorrect.constEnd(); ++it)
            new QTreeWidgetItem(PairList, {it.key(), it.value()});
        FitPairColumns();
    } else {
        ExcludedList->addItems(QStringList(dict_.Excluded.begin(), dict_.Excluded.end()));
    }
    updating_ = false;
}

// Sets the buttons of a word page from the typed text. A word that is in the list gets selected
// and can be deleted; another one can be added if the rules below allow it.
void TFCustomDictionaryEditDialog::WordTyped(bool excluded)
{
    QListWidget* list = excluded ? ExcludedList : AddedList;
    TFlatButton* add = excluded ? ExcludedAdd : AddedAdd;
    TFlatButton* del = excluded ? ExcludedDelete : AddedDelete;
    const QString word = (excluded ? ExcludedEdit : AddedEdit)->text().trimmed();
    const QList<QListWidgetItem*> found = list->findItems(word, Qt::MatchExactly);
    if (!word.isEmpty() && !found.isEmpty()) {
        list->setCurrentItem(found.first());
        add->setEnabled(false);
        del->setEnabled(true);
        return;
    }
    // Looked up in dict_ and not in the other page's list, which stays empty until that page has
    // been shown.
    const QSet<QString>& other = excluded ? dict_.Added : dict_.Excluded;
    // A word has one role only: added, excluded or replaced. "=", a leading "!" and a leading "#"
    // have a meaning in the file: an added word "!abc" would be read back as the exclusion of
    // "abc".
    add->setEnabled(!word.isEmpty() && !dict_.AutoCorrect.contains(word) && !other.contains(word)
                    && !word.contains(u'=') && !word.startsWith(u'!') && !word.startsWith(u'#'));
}

void TFCustomDictionaryEditDialog::AddWord(bool excluded)
{
    TFlatEdit* edit = excluded ? ExcludedEdit : AddedEdit;
    const QString word = edit->text().trimmed();
    // Enter calls this without the button, so the button's state is tested here to keep the rules
    // of WordTyped.
    if (!(excluded ? ExcludedAdd : AddedAdd)->isEnabled() || word.isEmpty())
        return;
    // The "!" makes it an exclusion in the file's own notation; the list shows the bare word.
    dict_.AddEntry(excluded ? u'!' + word : word);
    QListWidget* list = excluded ? ExcludedList : AddedList;
    list->addItem(word);
    list->setCurrentItem(list->findItems(word, Qt::MatchExactly).value(0));
    Store();
    // Last, since it runs WordTyped with an empty word, which turns the add button off.
    edit->clear();
}

void TFCustomDictionaryEditDialog::DeleteWord(bool excluded)
{
    QListWidget* list = excluded ? ExcludedList : AddedList;
    const int row = list->currentRow();
    if (row < 0)
        return;
    // Copied before the item is deleted.
    const QString word = list->item(row)->text();
    // The word has to leave both its set and Order: Order is what gets written back, so a line
    // left there would bring the word back with the next load. An exclusion stands there with its
    // "!".
    if (excluded) {
        dict_.Excluded.remove(word);
        dict_.Order.removeAll(u'!' + word);
    } else {
        dict_.Added.remove(word);
        dict_.Order.removeAll(word);
    }
    // takeItem hands the item over to the caller, who has to delete it.
    delete list->takeItem(row);
    SelectRow(list, row);
    Store();
}

// Sets the buttons from the typed pair. A first word that already has a pair selects that pair for
// changing or deleting instead of offering a second one.
void TFCustomDictionaryEditDialog::PairTyped()
{
    const QString wrong = ReplaceEdit->text().trimmed();
    const auto found = PairList->findItems(wrong, Qt::MatchExactly, 0);
    if (!wrong.isEmpty() && !found.isEmpty()) {
        // Makes PairSelected leave the fields alone, or selecting the row would overwrite the text
        // the user is typing.
        updating_ = true;
        PairList->setCurrentItem(found.first());
        updating_ = false;
        PairAdd->setEnabled(false);
        PairDelete->setEnabled(true);
        return;
    }
    PairDelete->setEnabled(!PairList->selectedItems().isEmpty());
    // Follows the rules of WordTyped for the first word: not added or excluded already, and
    // without the signs the file gives a meaning to. The replacement only has to be filled in.
    PairAdd->setEnabled(!wrong.isEmpty() && !WithEdit->text().isEmpty() && !dict_.Added.contains(wrong)
                        && !dict_.Excluded.contains(wrong) && !wrong.contains(u'=') && !wrong.startsWith(u'!')
                        && !wrong.startsWith(u'#'));
}

void TFCustomDictionaryEditDialog::PairSelected()
{
    QTreeWidgetItem* item = PairList->currentItem();
    // While updating_ is set the selection was made by code, and only the delete button follows
    // it.
    if (!item || updating_) {
        PairDelete->setEnabled(bool(item));
        return;
    }
    ReplaceEdit->setText(item->text(0));
    WithEdit->setText(item->text(1));
    // The pair shown exists already, so it can be deleted but not added.
    PairAdd->setEnabled(false);
    PairDelete->setEnabled(true);
}

void TFCustomDictionaryEditDialog::AddPair()
{
    // The first word is trimmed as in PairTyped; the replacement is taken as it was typed.
    const QString wrong = ReplaceEdit->text().trimmed(), right = WithEdit->text();
    if (!PairAdd->isEnabled() || wrong.isEmpty() || right.isEmpty())
        return;
    dict_.AddEntry(wrong + u'=' + right);
    auto* item = new QTreeWidgetItem(PairList, {wrong, right});
    // Selecting the new row runs PairSelected, which turns adding off and deleting on.
    PairList->setCurrentItem(item);
    FitPairColumns();
    Store();
}

void TFCustomDictionaryEditDialog::DeletePair()
{
    QTreeWidgetItem* item = PairList->currentItem();
    if (!item)
        return;
    const QString wrong = item->text(0);
    // Comes before the removal from AutoCorrect, which supplies the replacement needed to build
    // the line in Order.
    dict_.Order.removeAll(wrong + u'=' + dict_.AutoCorrect.value(wrong));
    dict_.AutoCorrect.remove(wrong);
    // Read while the item is still in the tree; the row that moves up to this place, or else the
    // last one, is selected next.
    const int row = PairList->indexOfTopLevelItem(item);
    delete item;
    if (PairList->topLevelItemCount() > 0)
        PairList->setCurrentItem(PairList->topLevelItem(qMin(row, PairList->topLevelItemCount() - 1)));
    FitPairColumns();
    Store();
}

void TFCustomDictionaryEditDialog::FitPairColumns()
{
    PairList->resizeColumnToContents(0);
    // The second column gets the remaining width but at least 40 pixels: with 300 in all, a first
    // column of 120 leaves 180, one of 280 gives 40 instead of 20.
    PairList->setColumnWidth(1, qMax(40, PairList->viewport()->width() - PairList->columnWidth(0)));
}

// Writes the whole dictionary after each change. When that fails the user is told, but dict_ keeps
// the change, so the next Store writes it along.
void TFCustomDictionaryEditDialog::Store()
{
    if (spell_ && !spell_->SaveDictionary(dict_))
        SBShowMessage(QStringLiteral("Das Wörterbuch konnte <b>nicht gespeichert</b> werden."));
}

void TFCustomDictionaryEditDialog::keyPressEvent(QKeyEvent* e)
{
    // Enter adds on the page that is shown instead of closing the dialog.
    if (IsEnter(e)) {
        QWidget* page = Pages->currentWidget();
        if (page == AddedPage)
            AddWord(false);
        else if (page == ExcludedPage)
            AddWord(true);
        else
            AddPair();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        // Takes nothing back, as each change was already stored.
        SetModalResult(mrCancel);
        return;
    }
    TForm::keyPressEvent(e);
}

// ---- the controller's factory ----

void InstallSpellDialogs(TSpellChecker* spell)
{
    // The functions below stay in the shared factory and may outlive the checker. The QPointer
    // turns null when the checker is destroyed, and they then give back no dialog.
    QPointer<TSpellChecker> s(spell);
    TRVSpellDialogFactory& f = RVSpellDialogFactory();
    // Needs no checker: the form gets its run, and through it the checker, with the first
    // PromptWord.
    f.SpellDialog = [](QWidget* owner) -> QDialog* { return new TSpellingForm(owner); };
    f.ConfigDialog = [s](QWidget* owner) -> QDialog* { return s ? new TFSpellCheckConfigDialog(s, owner) : nullptr; };
    f.CustomDictionariesDialog = [s](QWidget* owner) -> QDialog* {
        return s ? new TFCustomDictionariesDialog(s, owner) : nullptr;
    };
    f.EditCustomDictionaryDialog = [s](QWidget* owner, const QString& name) -> QDialog* {
        return s ? new TFCustomDictionaryEditDialog(s, name, owner) : nullptr;
    };
}
