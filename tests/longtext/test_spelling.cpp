// Spelling in the long-text editors: the controller's checker, live marks,
// the context menu's spelling block, the spell command with its dialog,
// auto-correct while typing and the option and dictionary dialogs.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QElapsedTimer>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <functional>
#include <unistd.h>
#include <memory>

#include "foundation/fastinifile.h"
#include "foundation/modaldialog.h"
#include "foundation/shelljobs.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/actions/rvaction.h"
#include "longtext/actions/spellaction.h"
#include "longtext/editor/defaulteditor.h"
#include "longtext/editor/livespell.h"
#include "longtext/editor/longtextedit.h"
#include "longtext/editor/rvapopupmenu.h"
#include "longtext/editor/rvcontroller.h"
#include "longtext/editor/spellchecker.h"
#include "longtext/editor/spelldialogs.h"
#include "longtext/editor/rvtoolbar.h"
#include "l2files.h"
#include "rvatestkit.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"
#include "support/waits.h"
#include "uikit/flatbutton.h"
#include "uikit/flatcontrols.h"
#include "uikit/menuhtml.h"
#include "uikit/oxmenu.h"
#include "editcontrols/textbox.h"

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// A fresh controller bound to this test's user folder (the test main gives
// every test its own XDG_DATA_HOME).
struct SpellFixture : ::testing::Test {
    void SetUp() override
    {
        FreeRVController();
        InitRVActions();
        controller = GetRVController();
        spell = controller->RVSpell1;
        ASSERT_TRUE(spell);
    }
    void TearDown() override
    {
        window.reset();
        FreeRVController();
        SetMessageBeepHook({});
    }
    QString AppDir() const { return QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/Tramvik/"; }
    // A window with one registered editor; a tool bar when options are given.
    TLongTextEdit* Editor(quint16 options = 300, bool toolbar = false)
    {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        auto* host = new QWidget(window.get());
        layout->addWidget(host);
        auto* e = new TLongTextEdit(window.get());
        layout->addWidget(e);
        RegisterRVEditors({e}, {host}, {options}, {}, {}, toolbar ? host : nullptr, window.get(), {}, nullptr);
        widgetkit::ShowOffscreen(window.get(), QSize(600, 300));
        window->move(0, 0);
        window->activateWindow();
        e->setFocus();
        ActivateRVEditor(e);
        widgetkit::ProcessEvents();
        return e;
    }
    static QStringList Marked(TLongTextEdit* e)
    {
        widgetkit::ProcessEvents();   // marks follow an edit once it has finished
        QStringList words;
        for (const QTextEdit::ExtraSelection& s : e->extraSelections())
            words << s.cursor.selectedText();
        return words;
    }
    // The spell command as the tool bar and the menu run it.
    void RunCheck(TLongTextEdit* e)
    {
        auto* a = qobject_cast<TrvAction*>(controller->Action("rvActionSpellCheck1"));
        ASSERT_TRUE(a);
        a->RefreshState(e);
        ASSERT_TRUE(a->isEnabled());
        a->trigger();
    }
    static void Caret(TLongTextEdit* e, int position)
    {
        QTextCursor c = e->textCursor();
        c.setPosition(position);
        e->setTextCursor(c);
    }
    TFRVController* controller = nullptr;
    TSpellChecker* spell = nullptr;
    std::unique_ptr<QWidget> window;
};

using ControllerSpelling = SpellFixture;

} // namespace

TEST_F(ControllerSpelling, FirstEditorSetsUpTheCheckerAndItsCommand)
{
    EXPECT_TRUE(QDir(AppDir() + "DIC").exists());
    TFastIniFile ini(AppDir() + "Spell.cfg");
    EXPECT_EQ(ini.ReadString("Torvel", "Folder.1", QString()), AppDir() + "DIC/");
    EXPECT_FALSE(ini.ValueExists("Torvel", "Folder.2"));
    EXPECT_EQ(RVASettings().RVAddictSpell3, spell);
    EXPECT_EQ(controller->RVAddictSpell31, spell);
    EXPECT_EQ(spell->objectName(), "RVSpell1");

    TrvCustomAction* command = controller->Action("rvActionSpellCheck1");
    ASSERT_TRUE(command);
    EXPECT_EQ(command->ActionClass(), "TrvActionSpellCheck");
    EXPECT_EQ(command->text(), "Recht&schreibprüfung");
    EXPECT_EQ(command->statusTip(), "Prüft die Rechtschreibung");

    TLongTextEdit* e = Editor();
    auto* action = qobject_cast<TrvAction*>(command);
    ASSERT_TRUE(action);
    action->RefreshState(e);
    EXPECT_TRUE(action->isEnabled());
    // No checker on the panel: disabled.
    controller->RVAControlPanel->SetRVAddictSpell3(nullptr);
    action->RefreshState(e);
    EXPECT_FALSE(action->isEnabled());
    controller->RVAControlPanel->SetRVAddictSpell3(spell);

    // The dictionaries go when the last editor goes and come back at the next use.
    UnregisterRVEditor(e);
    EXPECT_TRUE(RVEditorRegistrations().isEmpty());
    EXPECT_TRUE(spell->WordAccepted("Schraube"));
}

TEST_F(ControllerSpelling, LiveMarksAreDisplayOnlyAndFollowTheRegistration)
{
    TLongTextEdit* e = Editor();
    QTest::keyClicks(e, "Die Schrube dreht.");
    widgetkit::ProcessEvents();
    EXPECT_EQ(Marked(e), QStringList{"Schrube"});
    TLongTextEdit plain;
    plain.setHtml(e->toHtml());
    EXPECT_EQ(e->toHtml(), plain.toHtml());
    EXPECT_TRUE(plain.extraSelections().isEmpty());

    // Option skips apply to the marks: capitals, digits, addresses.
    e->setPlainText("XQZT M8 www.xqzt.de Schrube");
    EXPECT_EQ(Marked(e), QStringList{"Schrube"});

    // A list change checks the live editors again.
    spell->IgnoreAll("Schrube");
    EXPECT_TRUE(Marked(e).isEmpty());
    spell->Unignore("Schrube");
    EXPECT_EQ(Marked(e), QStringList{"Schrube"});

    // Read-only text: none; live spelling switched off: none until the command starts it.
    e->setReadOnly(true);
    e->CheckSpelling();
    EXPECT_TRUE(Marked(e).isEmpty());
    e->setReadOnly(false);
    spell->SetOption(soLiveSpelling, false);
    EXPECT_TRUE(Marked(e).isEmpty());
    StartLiveSpelling(e);
    EXPECT_EQ(Marked(e), QStringList{"Schrube"});
    spell->SetOption(soLiveSpelling, true);
    WaitForManualSpelling(e, true);
    EXPECT_TRUE(Marked(e).isEmpty());

    WaitForManualSpelling(e, false);
    EXPECT_EQ(Marked(e), QStringList{"Schrube"});
    UnregisterRVEditor(e);
    EXPECT_TRUE(Marked(e).isEmpty());
}

TEST_F(ControllerSpelling, ToolbarWithoutTheSpellingBitShowsNoMarks)
{
    TLongTextEdit* e = Editor(8, true);
    QTest::keyClicks(e, "Die Schrube");
    widgetkit::ProcessEvents();
    EXPECT_FALSE(e->OnSpellingCheck);
    EXPECT_TRUE(Marked(e).isEmpty());
}

TEST_F(ControllerSpelling, ContextMenuSuggestsIgnoresAndAdds)
{
    TLongTextEdit* e = Editor();
    e->setPlainText("Eine Schrube, noch eine Schrube.");
    ASSERT_EQ(Marked(e), QStringList({"Schrube", "Schrube"}));
    TRVAPopupMenu* menu = controller->PopupMenu;
    menu->SetPopupComponent(e);
    Caret(e, 7);
    menu->Prepare();
    const QStringList caps = menu->Captions();
    const int sep = int(caps.indexOf("-"));
    ASSERT_GT(sep, 0);
    EXPECT_EQ(HtmlDrawText(caps.first(), true), "Schraube");
    EXPECT_TRUE(menu->Items(0)->Default());
    EXPECT_EQ(caps.mid(sep, 5),
              QStringList({"-", "&Alle ignorieren", "&Zum Wörterbuch hinzufügen", "Recht&schreibprüfung", "-"}));

    // Choosing replaces as one undo step and is learned.
    menu->Items(0)->trigger();
    EXPECT_EQ(e->toPlainText(), "Eine Schraube, noch eine Schrube.");
    EXPECT_EQ(ReadFile(AppDir() + "Torvel_sp.adl"), "Schrube\tSchraube\t1\n");
    e->undo();
    EXPECT_EQ(e->toPlainText(), "Eine Schrube, noch eine Schrube.");

    // Ignore all unmarks every occurrence.
    e->CheckSpelling();
    Caret(e, 7);
    menu->Prepare();
    menu->Items(int(menu->Captions().indexOf("&Alle ignorieren")))->trigger();
    EXPECT_TRUE(Marked(e).isEmpty());

    // Adding writes the active custom dictionary and lasts past a restart.
    e->setPlainText("Ein Kasimo hier");
    ASSERT_EQ(Marked(e), QStringList{"Kasimo"});
    Caret(e, 6);
    menu->Prepare();
    menu->Items(int(menu->Captions().indexOf("&Zum Wörterbuch hinzufügen")))->trigger();
    EXPECT_TRUE(Marked(e).isEmpty());
    EXPECT_EQ(ReadFile(AppDir() + "Torvel.adu"), "Kasimo\n");
    window.reset();
    FreeRVController();
    controller = GetRVController();
    EXPECT_TRUE(controller->RVSpell1->WordAccepted("Kasimo"));

    // Without a custom dictionary: a beep, the mark stays.
    spell = controller->RVSpell1;
    spell->SetActiveCustom(QString());
    spell->SetCustomActive("Torvel.adu", false);
    e = Editor();
    e->setPlainText("Ein Kuvoxa hier");
    ASSERT_EQ(Marked(e), QStringList{"Kuvoxa"});
    int beeps = 0;
    SetMessageBeepHook([&](int) { ++beeps; });
    Caret(e, 6);
    controller->PopupMenu->SetPopupComponent(e);
    controller->PopupMenu->Prepare();
    const QStringList again = controller->PopupMenu->Captions();
    controller->PopupMenu->Items(int(again.indexOf("&Zum Wörterbuch hinzufügen")))->trigger();
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(Marked(e), QStringList{"Kuvoxa"});
}

// A right click on a marked word, with the caret elsewhere, moves the caret into
// it and the menu opens with the word's suggestions.
TEST_F(ControllerSpelling, RightClickOnAMarkedWordShowsItsSuggestions)
{
    TLongTextEdit* e = Editor();
    e->setPlainText("Eine Schrube hier und dort.");
    ASSERT_EQ(Marked(e), QStringList{"Schrube"});
    struct Case {
        const char* name;
        int caretFrom, caretTo;   // the selection before the click
        int clickAt;              // a position inside the word clicked
        bool suggested;
        int caretAfter;           // -1: the selection stays
    };
    const QList<Case> cases{
        {"caret at the start", 0, 0, 7, true, 7},
        {"caret in another word", 17, 17, 9, true, 9},
        {"selection elsewhere", 13, 17, 7, true, 7},
        {"click inside the selection", 13, 17, 15, false, -1},
        {"unmarked word", 0, 0, 15, false, 15},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QTextCursor c(e->document());
        c.setPosition(k.caretFrom);
        c.setPosition(k.caretTo, QTextCursor::KeepAnchor);
        e->setTextCursor(c);
        QTextCursor at(e->document());
        at.setPosition(k.clickAt);
        const QRect r = e->cursorRect(at);
        const QPoint inWindow = e->viewport()->mapTo(window.get(), QPoint(r.center().x() + 1, r.center().y()));
        QStringList captions;
        QTimer::singleShot(0, e, [&] {
            if (auto* menu = qobject_cast<ToxPopupMenu*>(QApplication::activePopupWidget())) {
                for (int i = 0; i < menu->Count(); ++i)
                    captions << HtmlDrawText(menu->Items(i)->Caption(), true);
                menu->close();
            }
        });
        QTest::mouseClick(window->windowHandle(), Qt::RightButton, Qt::NoModifier, inWindow);
        widgetkit::ProcessEvents();
        ASSERT_FALSE(captions.isEmpty()) << "no menu";
        EXPECT_EQ(captions.first() == "Schraube", k.suggested) << captions.join('|').toStdString();
        if (k.caretAfter < 0) {
            EXPECT_EQ(e->textCursor().selectionStart(), k.caretFrom);
            EXPECT_EQ(e->textCursor().selectionEnd(), k.caretTo);
        } else {
            EXPECT_FALSE(e->textCursor().hasSelection());
            EXPECT_NEAR(e->textCursor().position(), k.caretAfter, 1);
        }
    }
}

namespace {

// Drives the spelling dialognamespace {

// Drives the spelling dialog: each prompt runs the next step (queued, as a user would).
struct DialogScript {
    QList<std::function<void(TSpellingForm&)>> Steps;
    QPointer<TSpellingForm> Form;
    int Done = 0;
    DialogScript()
    {
        auto original = RVSpellDialogFactory().SpellDialog;
        RVSpellDialogFactory().SpellDialog = [this, original](QWidget* owner) -> QDialog* {
            QDialog* d = original(owner);
            Form = qobject_cast<TSpellingForm*>(d);
            QObject::connect(Form, &TSpellingForm::Prompted, Form, [this] {
                QTimer::singleShot(0, Form, [this] {
                    if (Done < Steps.size())
                        Steps.at(Done++)(*Form);
                    else
                        Form->CancelButton->Click();
                });
            });
            return d;
        };
    }
};

bool Enabled(QWidget* w) { return w->isEnabled(); }

} // namespace

TEST_F(ControllerSpelling, SpellCommandPromptsChangesUndoesAndEnds)
{
    rvatest::Boxes boxes;
    spell->SetOption(soRepeated, true);
    TLongTextEdit* e = Editor();
    e->setPlainText("Das ist ein Schrube und und xqzt.");
    Caret(e, 3);
    DialogScript script;
    QRect dialogAtFirst, wordAtFirst;
    script.Steps = {
        [&](TSpellingForm& f) {
            EXPECT_EQ(f.NotFoundEdit->text(), "Schrube");
            EXPECT_EQ(f.ReplaceWithEdit->text(), "Schraube");
            EXPECT_TRUE(f.isVisible());
            EXPECT_EQ(e->textCursor().selectedText(), "Schrube");
            const QRect r = e->cursorRect();
            wordAtFirst = QRect(e->viewport()->mapToGlobal(r.topLeft()), r.size());
            dialogAtFirst = f.frameGeometry();
            widgetkit::SaveScreenshot(widgetkit::Render(&f), "spelling-dialog");
            f.ChangeButton->Click();
        },
        [&](TSpellingForm& f) {
            EXPECT_EQ(f.NotFoundLabel->text(), "Wortwiederholung:");
            EXPECT_EQ(f.NotFoundEdit->text(), "und");
            EXPECT_EQ(f.ReplaceWithEdit->text(), "u");
            for (QWidget* w : std::initializer_list<QWidget*>{f.IgnoreButton, f.ChangeButton, f.OptionsButton})
                EXPECT_TRUE(Enabled(w));
            for (QWidget* w : std::initializer_list<QWidget*>{f.IgnoreAllButton, f.ChangeAllButton, f.AddButton,
                                                              f.AutoCorrectButton, f.ReplaceWithEdit,
                                                              f.SuggestionsListbox})
                EXPECT_FALSE(Enabled(w));
            f.ChangeButton->Click();
        },
        [&](TSpellingForm& f) {
            EXPECT_EQ(e->toPlainText(), "Das ist ein Schraube und xqzt.");
            EXPECT_EQ(f.NotFoundLabel->text(), "Nicht gefunden:");
            EXPECT_EQ(f.NotFoundEdit->text(), "xqzt");
            ASSERT_EQ(f.SuggestionsListbox->count(), 1);
            EXPECT_EQ(f.SuggestionsListbox->item(0)->text(), "(keine Vorschläge)");
            EXPECT_FALSE(f.SuggestionsListbox->isEnabled());
            EXPECT_FALSE(f.ChangeButton->isEnabled());
            EXPECT_FALSE(f.ChangeAllButton->isEnabled());
            // Active again after another window: still nothing to change to.
            f.EnableSpellControls(false);
            f.EnableSpellControls(true);
            EXPECT_FALSE(f.ChangeButton->isEnabled());
            EXPECT_FALSE(f.SuggestionsListbox->isEnabled());
            EXPECT_TRUE(f.IgnoreAllButton->isEnabled());
            QTest::keyClicks(f.ReplaceWithEdit, "x");
            EXPECT_TRUE(f.ChangeButton->isEnabled());
            EXPECT_TRUE(f.UndoButton->isEnabled());
            f.UndoButton->Click();
        },
        [&](TSpellingForm& f) {
            // The repetition is back and prompted again.
            EXPECT_EQ(e->toPlainText(), "Das ist ein Schraube und und xqzt.");
            EXPECT_EQ(f.NotFoundEdit->text(), "und");
            f.IgnoreButton->Click();
        },
        [&](TSpellingForm& f) {
            EXPECT_EQ(f.NotFoundEdit->text(), "xqzt");
            f.IgnoreButton->Click();
        },
    };
    RunCheck(e);
    EXPECT_EQ(script.Done, 5);
    EXPECT_EQ(e->toPlainText(), "Das ist ein Schraube und und xqzt.");
    EXPECT_EQ(boxes.Texts(), QStringList{"Die Rechtschreibprüfung ist <B>beendet</B>."});
    EXPECT_EQ(e->textCursor().position(), 3);
    EXPECT_FALSE(e->textCursor().hasSelection());
    EXPECT_FALSE(dialogAtFirst.intersects(wordAtFirst));
    EXPECT_FALSE(script.Form);   // freed after the check

    // Cancelled: no end message, the caret back.
    boxes.Asked.clear();
    script.Done = 0;
    script.Steps = {[](TSpellingForm& f) { f.CancelButton->Click(); }};
    Caret(e, 5);
    RunCheck(e);
    EXPECT_EQ(script.Done, 1);
    EXPECT_TRUE(boxes.Asked.isEmpty());
    EXPECT_EQ(e->textCursor().position(), 5);

    // Change all replaces the later occurrences without asking.
    e->setPlainText("Schrube und Schrube");
    script.Done = 0;
    script.Steps = {[](TSpellingForm& f) { f.ChangeAllButton->Click(); }};
    RunCheck(e);
    EXPECT_EQ(script.Done, 1);
    EXPECT_EQ(e->toPlainText(), "Schraube und Schraube");
}

TEST_F(ControllerSpelling, EmptyAndKnownTextsEndAtOnce)
{
    rvatest::Boxes boxes;
    TLongTextEdit* e = Editor();
    DialogScript script;
    RunCheck(e);
    e->setPlainText("Die Schraube hält.");
    RunCheck(e);
    EXPECT_EQ(script.Done, 0);
    EXPECT_EQ(boxes.Texts().size(), 2);
}

TEST_F(ControllerSpelling, AutoCorrectWhileTyping)
{
    WriteFile(spell->InternalDictFile, "Scrhaube=Schraube\n");
    spell->Reload();
    TLongTextEdit* e = Editor();
    struct Case {
        const char* typed;
        const char* result;
        TSpellOptions options;
        bool symbol;
    } const cases[] = {
        {"Scrhaube,", "Schraube,", DefaultSpellOptions(), false},
        {"scrhaube;", "scrhaube;", DefaultSpellOptions(), false},
        {"Scrhaube ", "Scrhaube ", DefaultSpellOptions(), false},
        {"Scrhaube,", "Scrhaube,", DefaultSpellOptions(), true},
        {"Scrhaube,", "Scrhaube,", DefaultSpellOptions() & ~SpellOptionBit(soLiveCorrect), false},
        {"ZWei,", "ZWei,", DefaultSpellOptions(), false},
        {"ZWei,", "Zwei,", DefaultSpellOptions() | SpellOptionBit(soDUalCaps), false},
        {"ZWEI,", "ZWEI,", DefaultSpellOptions() | SpellOptionBit(soDUalCaps), false},
    };
    for (const Case& c : cases) {
        spell->Options = c.options;
        e->clear();
        if (c.symbol) {
            QTextCharFormat f;
            f.setFontFamilies({QStringLiteral("Symbol")});
            e->setCurrentCharFormat(f);
        }
        QTest::keyClicks(e, QString::fromUtf8(c.typed));
        EXPECT_EQ(e->toPlainText(), QString::fromUtf8(c.result)) << c.typed;
        e->setCurrentCharFormat(QTextCharFormat());
    }
    // A small first letter finds the pair; the result is capitalised.
    WriteFile(spell->InternalDictFile, "scrhaube=schraube\n");
    spell->Options = DefaultSpellOptions();
    spell->Reload();
    e->clear();
    QTest::keyClicks(e, "Scrhaube.");
    EXPECT_EQ(e->toPlainText(), "Schraube.");
    e->undo();   // the correction goes back in one step (Qt joins the typed point to it)
    EXPECT_TRUE(e->toPlainText().startsWith("Scrhaube")) << e->toPlainText().toStdString();

    // The caret at the paragraph start: nothing.
    e->setPlainText("Scrhaube");
    Caret(e, 0);
    EXPECT_FALSE(RVAutoCorrectWord(e));
    Caret(e, 8);
    EXPECT_TRUE(RVAutoCorrectWord(e));
    EXPECT_EQ(e->toPlainText(), "Schraube");
}

TEST_F(ControllerSpelling, OptionsDialogListsWritesAndResets)
{
    rvatest::Boxes boxes;
    WriteFile(spell->DicFolder + "xx_XX.dic", "1\nwort\n");
    TFSpellCheckConfigDialog dialog(spell);
    QHash<QString, QString> rows;
    for (int i = 0; i < dialog.MainList->topLevelItemCount(); ++i)
        rows.insert(dialog.MainList->topLevelItem(i)->text(1), dialog.MainList->topLevelItem(i)->text(0));
    EXPECT_EQ(rows.value("de_DE.dic"), "Deutsch (Deutschland)");
    EXPECT_EQ(rows.value("xx_XX.dic"), "???");
    QTreeWidgetItem* last = dialog.MainList->topLevelItem(dialog.MainList->topLevelItemCount() - 1);
    EXPECT_EQ(last->text(0), "Weitere Wörterbücher suchen...");
    EXPECT_EQ(last->checkState(0), Qt::Unchecked);

    widgetkit::SaveScreenshot(widgetkit::Render(&dialog), "spelling-options");
    ASSERT_EQ(dialog.OptionBoxes.size(), 10);
    EXPECT_EQ(dialog.OptionBoxes.at(0)->text(), "Rechtschreibung während der Eingabe prüfen");
    EXPECT_EQ(dialog.OptionBoxes.at(9)->text(), "ZWei GRoßbuchstaben korrigieren");
    EXPECT_FALSE(dialog.OptionBoxes.at(8)->isChecked());
    dialog.OptionBoxes.at(8)->setChecked(true);
    EXPECT_TRUE(spell->HasOption(soRepeated));
    EXPECT_TRUE(ReadFile(AppDir() + "Spell.cfg").contains("soRepeated"));

    // The browse row adds a folder and stays unchecked.
    const QString extra = QDir::tempPath() + "/";
    dialog.BrowseFolder = [&](QWidget*) { return extra; };
    last->setCheckState(0, Qt::Checked);
    widgetkit::ProcessEvents();
    EXPECT_TRUE(spell->DictionaryFolders.contains(extra));
    EXPECT_EQ(dialog.MainList->topLevelItem(dialog.MainList->topLevelItemCount() - 1)->checkState(0), Qt::Unchecked);

    // Unchecking de_DE takes it out of the configuration.
    for (int i = 0; i < dialog.MainList->topLevelItemCount(); ++i)
        if (dialog.MainList->topLevelItem(i)->text(1) == "de_DE.dic")
            dialog.MainList->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(spell->MainDictionaries.contains("de_DE"));
    EXPECT_FALSE(spell->WordAccepted("Schraube"));   // no main dictionary: nothing is known
    EXPECT_TRUE(ReadFile(AppDir() + "Spell.cfg").contains("Main.1=xx_XX") == false);

    boxes.Answers = {false, true};
    dialog.ResetButton->Click();
    EXPECT_TRUE(spell->HasOption(soRepeated));
    dialog.ResetButton->Click();
    EXPECT_EQ(boxes.Asked.last().text, "<B>Alle Einstellungen zurücksetzen?");
    EXPECT_FALSE(spell->HasOption(soRepeated));
    EXPECT_FALSE(dialog.OptionBoxes.at(8)->isChecked());
    EXPECT_EQ(spell->MainDictionaries, QStringList{"de_DE"});
    EXPECT_FALSE(spell->WordAccepted("Schrube"));

    // Asked again while it is open: nothing.
    int made = 0;
    auto original = RVSpellDialogFactory().ConfigDialog;
    RVSpellDialogFactory().ConfigDialog = [&](QWidget* owner) {
        ++made;
        return original(owner);
    };
    SetModalFormHook([&](TForm*) -> std::optional<int> {
        spell->OnShowConfigDialog(nullptr);
        return mrOk;
    });
    spell->OnShowConfigDialog(nullptr);
    SetModalFormHook({});
    EXPECT_EQ(made, 1);
}

TEST_F(ControllerSpelling, CustomDictionariesDialogAndEditor)
{
    rvatest::Boxes boxes;
    TFCustomDictionariesDialog dialog(spell);
    const auto captions = [&] {
        QStringList c;
        for (int i = 0; i < dialog.List->count(); ++i)
            c << dialog.List->item(i)->text();
        return c;
    };
    EXPECT_EQ(captions(), QStringList{"Torvel.adu"});
    EXPECT_FALSE(captions().contains("German.txt"));
    WriteFile(dialog.GermanWordListPath(), "Kuvoxa\n");
    dialog.FillList();
    EXPECT_EQ(captions(), QStringList({"Torvel.adu", "German.txt"}));
    widgetkit::SaveScreenshot(widgetkit::Render(&dialog), "spelling-dictionaries");

    // German.txt: checked means active; never deletable; edit goes to the opener.
    dialog.List->setCurrentRow(1);
    EXPECT_TRUE(dialog.EditButton->isEnabled());
    EXPECT_FALSE(dialog.DeleteButton->isEnabled());
    EXPECT_FALSE(spell->WordAccepted("Kuvoxa"));
    dialog.List->item(1)->setCheckState(Qt::Checked);
    EXPECT_TRUE(spell->WordAccepted("Kuvoxa"));
    EXPECT_TRUE(ReadFile(AppDir() + "Spell.cfg").contains("German.txt"));
    {
        OpenedTargets opened;
        dialog.EditButton->Click();
        EXPECT_EQ(opened.Take(), QStringList{dialog.GermanWordListPath()});
    }

    // New names: the bare file name with ".adu", once.
    int asked = 0;
    SetModalFormHook([&](TForm* f) -> std::optional<int> {
        auto* prompt = qobject_cast<TFNewCustomDictionary*>(f);
        if (!prompt)
            return mrCancel;
        prompt->NameEdit->setText(asked++ == 0 ? "abc.txt" : "x/abc");
        return mrOk;
    });
    dialog.NewButton->Click();
    dialog.NewButton->Click();
    SetModalFormHook({});
    EXPECT_EQ(captions().count("abc.adu"), 1);
    EXPECT_TRUE(QFile::exists(AppDir() + "abc.adu"));
    EXPECT_EQ(dialog.List->currentItem()->text(), "abc.adu");

    // Renamed in place; a name taken already goes back.
    QListWidgetItem* abc = dialog.List->currentItem();
    abc->setText("def");
    EXPECT_TRUE(QFile::exists(AppDir() + "def.adu"));
    EXPECT_FALSE(QFile::exists(AppDir() + "abc.adu"));
    dialog.FillList();
    QListWidgetItem* def = dialog.List->findItems("def.adu", Qt::MatchExactly).value(0);
    ASSERT_TRUE(def);
    def->setText("Torvel.adu");
    EXPECT_EQ(def->text(), "def.adu");

    // Delete asks first.
    dialog.List->setCurrentItem(def);
    boxes.Answers = {true};
    dialog.DeleteButton->Click();
    EXPECT_EQ(boxes.Asked.last().text, "Soll das Wörterbuch <b>def.adu</b> gelöscht werden?");
    EXPECT_FALSE(QFile::exists(AppDir() + "def.adu"));
    EXPECT_FALSE(captions().contains("def.adu"));

    // The editor: Enter adds; an excluded word is marked in a live editor.
    TLongTextEdit* e = Editor();
    e->setPlainText("Das Haus steht.");
    EXPECT_TRUE(Marked(e).isEmpty());
    {
        TFCustomDictionaryEditDialog editor(spell, "Torvel.adu");
        EXPECT_EQ(editor.windowTitle(), "Torvel.adu");
        EXPECT_TRUE(editor.Pages->isTabVisible(2));
        editor.Pages->setCurrentIndex(2);
        editor.ExcludedEdit->setText("Haus");
        QTest::keyClick(&editor, Qt::Key_Return);
        EXPECT_EQ(editor.ExcludedList->count(), 1);
        // Typing a listed word selects it; only delete then.
        editor.ExcludedEdit->setText("Haus");
        EXPECT_FALSE(editor.ExcludedAdd->isEnabled());
        EXPECT_TRUE(editor.ExcludedDelete->isEnabled());
        // A word excluded cannot be added as well.
        editor.Pages->setCurrentIndex(0);
        editor.AddedEdit->setText("Haus");
        EXPECT_FALSE(editor.AddedAdd->isEnabled());
        editor.AddedEdit->setText("Kuvo");
        EXPECT_TRUE(editor.AddedAdd->isEnabled());
        QTest::keyClick(&editor, Qt::Key_Return);
        // Pairs.
        editor.Pages->setCurrentIndex(1);
        editor.ReplaceEdit->setText("teh");
        QTest::keyClicks(editor.WithEdit, "the");
        EXPECT_TRUE(editor.PairAdd->isEnabled());
        editor.PairAdd->Click();
        EXPECT_EQ(editor.PairList->topLevelItemCount(), 1);
    }
    EXPECT_EQ(ReadFile(AppDir() + "Torvel.adu"), "!Haus\nKuvo\nteh=the\n");
    EXPECT_EQ(Marked(e), QStringList{"Haus"});
    EXPECT_EQ(spell->AutoCorrection("teh"), "the");

    // The internal list has no excluded page and its own title.
    TFCustomDictionaryEditDialog internal(spell, QString());
    EXPECT_EQ(internal.windowTitle(), "Internes Wörterbuch");
    EXPECT_FALSE(internal.Pages->isTabVisible(2));
}

TEST_F(ControllerSpelling, NamePromptKeys)
{
    TFNewCustomDictionary prompt;
    prompt.NameEdit->setText("   ");
    QTest::keyClick(&prompt, Qt::Key_Return);
    EXPECT_EQ(prompt.ModalResult(), int(mrCancel));
    prompt.SetModalResult(mrNone);
    prompt.NameEdit->setText("Neu");
    QTest::keyClick(&prompt, Qt::Key_Return);
    EXPECT_EQ(prompt.ModalResult(), int(mrOk));
}

TEST_F(ControllerSpelling, BadNamesAndAnUnwritableFolder)
{
    for (const char* name : {"..", "", "/"})
        EXPECT_FALSE(spell->CreateCustom(QString::fromUtf8(name))) << name;
    EXPECT_TRUE(spell->CreateCustom(QString::fromUtf8("a\0b", 3)));
    EXPECT_TRUE(QFile::exists(AppDir() + "ab.adu"));
    EXPECT_FALSE(spell->RenameCustom("ab.adu", ".."));

    // A folder that cannot be written: adding reports the failure, nothing crashes.
    QFile::setPermissions(AppDir(), QFile::ReadOwner | QFile::ExeOwner);
    const bool added = spell->AddToCustom("Kasimo");
    QFile::setPermissions(AppDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (::geteuid() != 0)
        EXPECT_FALSE(added);
    EXPECT_TRUE(spell->Misspellings(QString(10000, u'x')).isEmpty());
}

TEST(LiveSpellCheck, PlainRichEditsAreGoneThroughWithTheDialog)
{
    TSpellChecker checker;
    UpdateSpellChecker(checker);
    TLiveSpell live(&checker);
    int ends = 0;
    checker.OnShowEndMessage = [&] { ++ends; };
    checker.OnCreateSpellDialog = [](bool create, QDialog* dialog, QWidget*) -> QDialog* {
        if (!create) {
            delete dialog;
            return nullptr;
        }
        auto* form = new TSpellingForm;
        QObject::connect(form, &TSpellingForm::Prompted, form, [form] {
            QTimer::singleShot(0, form, [form] { form->ChangeButton->Click(); });
        });
        return form;
    };
    QTextEdit edit;
    edit.setPlainText("Die Schrube hier");
    live.CheckWinControl(&edit, 2);
    EXPECT_EQ(edit.toPlainText(), "Die Schraube hier");
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(live.IsRegistered(&edit));

    // Read-only text: marks only.
    edit.setPlainText("Die Schrube hier");
    edit.setReadOnly(true);
    live.CheckWinControl(&edit, 2);
    EXPECT_EQ(edit.toPlainText(), "Die Schrube hier");
    EXPECT_EQ(ends, 1);
}

TEST_F(ControllerSpelling, TextEditedWhileAWordWaitsIsLookedAtAgain)
{
    rvatest::Boxes boxes;
    TLongTextEdit* e = Editor();
    e->setPlainText("Ein Schrube");
    DialogScript script;
    script.Steps = {
        [&](TSpellingForm& f) {
            QTextCursor c(e->document());
            c.insertText("Noch ");   // the user typed in front of the word
            f.ChangeButton->Click();
        },
        [&](TSpellingForm& f) {
            EXPECT_EQ(f.NotFoundEdit->text(), "Schrube");
            f.ChangeButton->Click();
        },
    };
    RunCheck(e);
    EXPECT_EQ(script.Done, 2);
    EXPECT_EQ(e->toPlainText(), "Noch Ein Schraube");
}

// An editor let go of (the modal editor waiting for its deferred delete) outlives the
// controller that served it: an edit after that asks the freed controller nothing and
// leaves no marks, also when a new controller has come in the meantime.
TEST_F(ControllerSpelling, AnEditorLetGoOfOutlivesItsController)
{
    TLongTextEdit* e = Editor();
    e->setPlainText("Eine Schrube");
    ASSERT_EQ(Marked(e), QStringList{"Schrube"});
    UnregisterRVEditor(e);
    FreeRVController();
    controller = GetRVController();
    e->setPlainText("Ein Fehlr");
    EXPECT_EQ(Marked(e), QStringList());
}

// Two edits before the editor looked at the first (Ctrl+Z twice in quick succession)
// are checked again over the range they span, not over the whole long text; a word
// either edit brought back is marked, the marks elsewhere stay.
TEST_F(ControllerSpelling, QuickEditsInALongTextRecheckOnlyWhatTheyChanged)
{
    TLongTextEdit* e = Editor();
    QStringList lines{QStringLiteral("Die Schrube dreht.")};
    for (int i = 0; i < 4000; ++i)
        lines << QStringLiteral("Die Schraube dreht, die Schraube dreht, die Schraube dreht.");
    lines << QStringLiteral("Am Ende ein Fehlr.");
    e->setPlainText(lines.join(QLatin1Char('\n')));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !e->IdleWorkPending(); }, widgetkit::kStateWaitMs));
    ASSERT_EQ(e->MisspellingCount(), 2);
    // "Schrube" corrected, then a word typed at the end of the first line: two undo steps
    Caret(e, 4);
    QTest::keyClick(e, Qt::Key_A);
    QTest::keyClick(e, Qt::Key_End);
    widgetkit::TypeText(e, QStringLiteral(" Tst"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !e->IdleWorkPending(); }, widgetkit::kStateWaitMs));
    ASSERT_TRUE(e->toPlainText().startsWith(QStringLiteral("Die aSchrube dreht. Tst\n")));
    int asked = 0;
    auto check = e->OnSpellingCheck;
    e->OnSpellingCheck = [&asked, check](TLongTextEdit* s, const QString& w, int style, bool& bad) {
        ++asked;
        check(s, w, style, bad);
    };
    QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !e->IdleWorkPending(); }, widgetkit::kStateWaitMs));
    EXPECT_TRUE(e->toPlainText().startsWith(QStringLiteral("Die Schrube dreht.\n")));
    EXPECT_LT(asked, 100);   // the text holds 36,000 words
    EXPECT_EQ(e->MisspellingCount(), 2);
    EXPECT_EQ(Marked(e), QStringList{"Schrube"});
    e->OnSpellingCheck = check;
}

namespace {

// A click as the window system delivers it (a window blocked by a modal one gets none).
void WindowClick(QWidget* w, QPoint at = QPoint(-1, -1))
{
    if (at.x() < 0)
        at = w->rect().center();
    QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier, w->mapTo(w->window(), at));
}

void WindowKey(QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(w->window()->windowHandle(), key, modifiers);
}

} // namespace

// The spelling dialog of the modal "Text bearbeiten" window belongs to it and takes
// clicks and keys; "Abbrechen" and Esc end the check, closing the editor ends it too.
TEST_F(ControllerSpelling, DialogServesTheModalEditorWindow)
{
    rvatest::Boxes boxes;
    RegisterLongTextEditors();
    testsupport::TempFolder tmp;
    QString name = WriteLongText(tmp.file("s.RVF"), "Eine Schrube und ein Fehlr hier.");
    bool stuck = false;
    QPointer<TSpellingForm> lastForm;
    QString textAfterClose;
    EditFile(name, [&](TDefaultLongTextEditor* e) {
        ASSERT_TRUE(QApplication::activeModalWidget() == e);
        e->activateWindow();
        (void)QTest::qWaitForWindowActive(e, widgetkit::kStateWaitMs);
        e->RV->setFocus();
        widgetkit::ProcessEvents();
        TFToolbar* bar = CurrentRVToolbar();
        ASSERT_TRUE(bar);
        QToolButton* button = bar->Button("rvActionSpellCheck1");
        ASSERT_TRUE(button);
        RVAScheduleUpdate();
        RefreshAllActions();
        ASSERT_TRUE(button->isEnabled());
        DialogScript script;
        // A dialog that takes no input (its steps stand still) is closed after a minute, so the
        // test ends; a slow machine only delays the steps.
        QTimer rescue;
        rescue.setInterval(1000);
        QPointer<TSpellingForm> seenForm;
        int seenDone = -1;
        QElapsedTimer still;
        still.start();
        QObject::connect(&rescue, &QTimer::timeout, [&] {
            if (!script.Form || !script.Form->isVisible() || script.Form != seenForm || script.Done != seenDone) {
                seenForm = script.Form;
                seenDone = script.Done;
                still.restart();
            } else if (still.elapsed() > 60000) {
                stuck = true;
                script.Form->close();
            }
        });
        rescue.start();
        const auto run = [&](QList<std::function<void(TSpellingForm&)>> steps) {
            script.Steps = std::move(steps);
            script.Done = 0;
            WindowClick(button);
            widgetkit::ProcessEvents();
        };

        // Ignore once, then a replacement typed into the dialog.
        run({
            [&](TSpellingForm& f) {
                EXPECT_EQ(f.parentWidget(), e);
                EXPECT_EQ(f.NotFoundEdit->text(), "Schrube");
                WindowClick(f.IgnoreButton);
            },
            [&](TSpellingForm& f) {
                EXPECT_EQ(f.NotFoundEdit->text(), "Fehlr");
                WindowClick(f.ReplaceWithEdit);
                WindowKey(f.ReplaceWithEdit, Qt::Key_A, Qt::ControlModifier);
                for (const char ch : QByteArray("Irrtum"))
                    QTest::keyClick(f.windowHandle(), ch);
                EXPECT_EQ(f.ReplaceWithEdit->text(), "Irrtum");
                WindowClick(f.ChangeButton);
            },
        });
        EXPECT_EQ(script.Done, 2);
        EXPECT_EQ(e->RV->toPlainText(), "Eine Schrube und ein Irrtum hier.");
        EXPECT_EQ(boxes.Texts(), QStringList{"Die Rechtschreibprüfung ist <B>beendet</B>."});

        // "Abbrechen" and Esc end the check at once, without the closing message.
        run({[&](TSpellingForm& f) { WindowClick(f.CancelButton); }});
        EXPECT_EQ(script.Done, 1);
        run({[&](TSpellingForm& f) { WindowKey(f.ReplaceWithEdit, Qt::Key_Escape); }});
        EXPECT_EQ(script.Done, 1);
        EXPECT_EQ(boxes.Texts().size(), 1);
        EXPECT_FALSE(script.Form);
        EXPECT_EQ(e->RV->toPlainText(), "Eine Schrube und ein Irrtum hier.");

        // Closing the editor while a word waits ends the check and the dialog.
        run({[&](TSpellingForm& f) {
            lastForm = &f;
            e->RV->document()->setModified(false);
            WindowClick(e->FCLOSE);
            widgetkit::ProcessEvents();
        }});
        textAfterClose = e->RV->toPlainText();
        EXPECT_FALSE(e->isVisible());
    });
    EXPECT_FALSE(stuck) << "the dialog took no input";
    EXPECT_FALSE(lastForm) << "the dialog stayed after the editor closed";
    EXPECT_EQ(textAfterClose, "Eine Schrube und ein Irrtum hier.");
}

TEST_F(ControllerSpelling, DefaultEditorToolbarRunsTheSpellCommand)
{
    rvatest::Boxes boxes;
    auto editor = std::make_unique<TDefaultLongTextEditor>();
    widgetkit::ShowOffscreen(editor.get());
    editor->activateWindow();
    (void)QTest::qWaitForWindowActive(editor.get(), widgetkit::kStateWaitMs);
    editor->RV->setFocus();
    widgetkit::ProcessEvents();
    QTest::keyClicks(editor->RV, "Eine Schrube");
    EXPECT_EQ(Marked(editor->RV), QStringList{"Schrube"});
    TFToolbar* bar = CurrentRVToolbar();
    ASSERT_TRUE(bar);
    QToolButton* button = bar->Button("rvActionSpellCheck1");
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isHidden());
    DialogScript script;
    script.Steps = {[](TSpellingForm& f) { f.ChangeButton->Click(); }};
    RVAScheduleUpdate();
    RefreshAllActions();
    ASSERT_TRUE(button->isEnabled());
    button->click();
    EXPECT_EQ(script.Done, 1);
    EXPECT_EQ(editor->RV->toPlainText(), "Eine Schraube");
    EXPECT_EQ(boxes.Texts(), QStringList{"Die Rechtschreibprüfung ist <B>beendet</B>."});
    editor->RV->document()->setModified(false);
    editor->close();
    widgetkit::ProcessEvents();
}

// "Rechtschreibung" opens over the editor the first time (not in a corner of the
// screen), and the end of the check is told with the information symbol.
TEST_F(ControllerSpelling, TheDialogOpensOverTheEditorAndTheEndIsAnInformation)
{
    auto editor = std::make_unique<TDefaultLongTextEditor>();
    widgetkit::ShowOffscreen(editor.get());
    editor->move(150, 100);
    editor->activateWindow();
    (void)QTest::qWaitForWindowActive(editor.get(), widgetkit::kStateWaitMs);
    editor->RV->setFocus();
    QTest::keyClicks(editor->RV, "Eine Schrube");
    widgetkit::ProcessEvents();
    QRect dialogAt;
    DialogScript script;
    script.Steps = {[&](TSpellingForm& f) {
        dialogAt = f.frameGeometry();
        f.ChangeButton->Click();
    }};
    auto boxes = std::make_unique<rvatest::ShownBoxes>();
    QToolButton* button = CurrentRVToolbar()->Button("rvActionSpellCheck1");
    ASSERT_TRUE(button);
    RVAScheduleUpdate();
    RefreshAllActions();
    button->click();
    const QList<QMessageBox::Icon> icons = boxes->Icons;
    const QStringList texts = boxes->Texts;
    boxes.reset();
    EXPECT_EQ(script.Done, 1);
    EXPECT_EQ(editor->RV->toPlainText(), "Eine Schraube");
    ASSERT_FALSE(dialogAt.isNull());
    EXPECT_LE((dialogAt.center() - editor->frameGeometry().center()).manhattanLength(), 2)
        << dialogAt.x() << "," << dialogAt.y();
    EXPECT_EQ(texts, QStringList{"Die Rechtschreibprüfung ist <B>beendet</B>."});
    EXPECT_EQ(icons, QList<QMessageBox::Icon>{QMessageBox::Information});
    rvatest::Boxes closing;   // the close question
    editor->RV->document()->setModified(false);
    editor->close();
    widgetkit::ProcessEvents();
}

// A long text opens in the editor window with its first page at once: the
// page is painted with its marks before the rest is laid out and checked.
// The view stays at the top with the caret at the start, where a key lands,
// also one pressed at once; the rest is laid out and checked while idle and
// its marks show when the user goes there.
TEST_F(ControllerSpelling, ALongTextShowsItsFirstPageBeforeTheRestIsLaidOut)
{
    RegisterLongTextEditors();
    testsupport::TempFolder tmp;
    QStringList lines{QStringLiteral("Die Schrube dreht.")};
    for (int i = 0; i < 4000; ++i)
        lines << QStringLiteral("Die Schraube dreht, die Schraube dreht, die Schraube dreht.");
    lines << QStringLiteral("Am Ende ein Fehlr.");
    const QString name = WriteLongText(tmp.file("lang.RVF"), lines.join(QChar::ParagraphSeparator));

    struct FirstPaint : QObject {
        bool Seen = false;
        QStringList Marks;
        int Checked = 0;
        TLongTextEdit* Edit = nullptr;
        const int* Calls = nullptr;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint && !Seen) {
                Seen = true;
                for (const QTextEdit::ExtraSelection& s : Edit->extraSelections())
                    Marks << s.cursor.selectedText();
                Checked = *Calls;
            }
            return false;
        }
    };
    for (const bool typeAtOnce : {false, true}) {
        SCOPED_TRACE(typeAtOnce ? "typed at once" : "idle");
        FirstPaint first;
        int calls = 0;
        bool ran = false, restLaidOut = true;
        SetModalFormHook([&](TForm* form) -> std::optional<int> {
            auto* editor = qobject_cast<TDefaultLongTextEditor*>(form);
            if (!editor)
                return std::nullopt;
            TLongTextEdit* rv = editor->RV;
            first.Edit = rv;
            first.Calls = &calls;
            rv->viewport()->installEventFilter(&first);
            auto check = rv->OnSpellingCheck;
            rv->OnSpellingCheck = [&calls, check](TLongTextEdit* s, const QString& w, int style, bool& bad) {
                ++calls;
                check(s, w, style, bad);
            };
            QTimer::singleShot(0, editor, [&, editor, rv, check] {
                ran = true;
                // The window is up: only its first page is laid out.
                const QTextBlock last = rv->document()->lastBlock();
                restLaidOut = last.layout() && last.layout()->lineCount() > 0;
                EXPECT_TRUE(QTest::qWaitFor([&] { return first.Seen; }, widgetkit::kStateWaitMs));
                if (typeAtOnce)
                    widgetkit::TypeText(rv, QStringLiteral("!"));
                // Idle time: the rest is checked; the view and the caret stay at the top.
                EXPECT_TRUE(QTest::qWaitFor([&] { return rv->MisspellingCount() >= 2; }, widgetkit::kStateWaitMs));
                EXPECT_EQ(rv->verticalScrollBar()->value(), 0);
                EXPECT_TRUE(rv->viewport()->rect().contains(rv->cursorRect().center()));
                EXPECT_EQ(rv->MisspellingCount(), 2);
                EXPECT_EQ(Marked(rv), QStringList{"Schrube"});
                if (!typeAtOnce)
                    widgetkit::TypeText(rv, QStringLiteral("!"));
                EXPECT_TRUE(rv->toPlainText().startsWith(QStringLiteral("!Die Schrube")));
                EXPECT_EQ(rv->textCursor().position(), 1);
                // At the end the last paragraph and its mark show once the text is laid
                // out, also after a key pressed while it was laid out.
                widgetkit::KeyClick(rv, Qt::Key_End, Qt::ControlModifier);
                EXPECT_GT(rv->verticalScrollBar()->value(), 0);
                EXPECT_TRUE(QTest::qWaitFor([&] { return Marked(rv) == QStringList{"Fehlr"}; }, widgetkit::kStateWaitMs));
                EXPECT_EQ(Marked(rv), QStringList{"Fehlr"});
                EXPECT_TRUE(rv->viewport()->rect().contains(rv->cursorRect().center()));
                int blank = 0;
                for (QTextBlock b = rv->document()->begin(); b.isValid(); b = b.next())
                    blank += b.layout()->lineCount() == 0;
                EXPECT_EQ(blank, 0);
                // Undo takes the key back and nothing else: the text is as it was opened.
                widgetkit::KeyClick(rv, Qt::Key_Z, Qt::ControlModifier);
                EXPECT_TRUE(rv->toPlainText().startsWith(QStringLiteral("Die Schrube dreht.")));
                EXPECT_TRUE(rv->toPlainText().endsWith(QStringLiteral("Am Ende ein Fehlr.")));
                EXPECT_FALSE(rv->document()->isModified());
                rv->document()->setModified(false);
                // the counting handler goes with this round's counter: the editor outlives it
                rv->OnSpellingCheck = check;
                editor->done(mrCancel);
            });
            return std::nullopt;
        });
        QString file = name;
        EditLongTextFile(file, nullptr, {});
        SetModalFormHook({});
        ASSERT_TRUE(ran);
        ASSERT_TRUE(first.Seen);
        EXPECT_FALSE(restLaidOut);
        EXPECT_EQ(first.Marks, QStringList{"Schrube"});
        EXPECT_LT(first.Checked, 4000);
    }
}
