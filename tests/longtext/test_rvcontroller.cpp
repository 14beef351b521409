// The editors' shared controller: registration, focus following, tool bar,
// key hooks, font boxes, context menu and spelling block.
#include <gtest/gtest.h>

#include <QSet>

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QDragEnterEvent>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextTable>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "foundation/busycursor.h"
#include "foundation/messagebox.h"
#include "foundation/strutils.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/actions/rvaction.h"
#include "longtext/actions/rvactionsresource.h"
#include "longtext/editor/defaulteditor.h"
#include "longtext/editor/longtextedit.h"
#include "longtext/editor/rvapopupmenu.h"
#include "longtext/editor/rvcontroller.h"
#include "longtext/editor/rvtoolbar.h"
#include "longtext/rvatestkit.h"
#include "support/widgetkit.h"
#include "support/waits.h"
#include "uikit/flatbutton.h"
#include "uikit/flatcontrols.h"
#include "uikit/menuhtml.h"
#include "editcontrols/textbox.h"

namespace {

// A command of a class not built yet: reports that class's name.
class TFakeAction : public TrvAction {
    Q_OBJECT
public:
    TFakeAction(QObject* owner, const QString& cls, const QString& caption) : TrvAction(owner), cls_(cls)
    {
        setText(caption);
    }
    // Overriding this lets one C++ class stand for many commands, since the menus and the module
    // look commands up by class name rather than by C++ type.
    QString ActionClass() const override { return cls_; }
    void ExecuteOn(QWidget*) override { ++Runs; }
    int Runs = 0;

private:
    QString cls_;
};

// One list serves both registration in SetUp and removal in TearDown, so the two cannot drift
// apart. The captions matter too: the context menu test expects them word for word, apart from the
// Alt marks.
const QList<QPair<QString, QString>>& FakeClasses()
{
    static const QList<QPair<QString, QString>> list = {
        {"TrvActionInsertHyperlink", "Hyperlink"},         {"TrvActionInsertPicture", "Bild"},
        {"TrvActionItemProperties", "Eigenschaften"},      {"TrvActionTableInsertRowsAbove", "Zeile oben"},
        {"TrvActionTableInsertRowsBelow", "Zeile unten"},  {"TrvActionTableInsertColLeft", "Spalte links"},
        {"TrvActionTableInsertColRight", "Spalte rechts"}, {"TrvActionTableDeleteRows", "Zeilen löschen"},
        {"TrvActionTableDeleteCols", "Spalten löschen"},   {"TrvActionFillColor", "Füllfarbe"},
        {"TrvActionTableMergeCells", "Verbinden"},         {"TrvActionTableSplitCells", "Teilen"},
        {"TrvActionTableProperties", "Tabelle"},           {"TrvActionSpellCheck", "Rechtschreibung"},
    };
    return list;
}

// Later commands stand in by their class names, before and after the module exists.
void RegisterFakes()
{
    // The lambda copies cls and caption because the factory is kept in the registry and runs
    // later, when a module asks for the command.
    for (const auto& [cls, caption] : FakeClasses())
        RegisterRVActionClass(cls, [cls, caption](QObject* o) -> TrvCustomAction* {
            return new TFakeAction(o, cls, caption);
        });
}

// A window with a tool-bar host above its editors.
struct Window {
    // Form owns the host, the editors and the layout through Qt parenting, so the raw pointers
    // below are valid while Form lives. It must stay declared before Host, whose initialiser
    // already uses it.
    std::unique_ptr<QWidget> Form = std::make_unique<QWidget>();
    QWidget* Host = new QWidget(Form.get());
    QList<TLongTextEdit*> Edits;
    explicit Window(int editors = 1)
    {
        auto* layout = new QVBoxLayout(Form.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // 80 differs from the heights the tests expect later, 56 and 27, so those values can come
        // only from the tool bar resizing its host.
        Host->setFixedHeight(80);
        layout->addWidget(Host);
        for (int i = 0; i < editors; ++i) {
            Edits << new TLongTextEdit(Form.get());
            Edits.back()->setObjectName(QStringLiteral("edit%1").arg(i));
            layout->addWidget(Edits.back());
        }
    }
    // The address 1 means "no parent given" and is compared, not dereferenced. A plain nullptr
    // default would not do, because a caller could then not ask for a registration without a
    // tool-bar parent.
    void Register(const QList<quint16>& options, QWidget* parent = reinterpret_cast<QWidget*>(1),
                  const TRVTextBlockEvent& textBlock = {})
    {
        QWidget* toolbarParent = parent == reinterpret_cast<QWidget*>(1) ? Host : parent;
        // All editors of the window go through one call, which is what makes them share a single
        // tool bar. The options match the editors by index, so a short list leaves the later
        // editors with the default.
        RegisterRVEditors(Edits, {Host}, options, {}, {}, toolbarParent, Form.get(), textBlock, nullptr);
    }
    void Show()
    {
        widgetkit::ShowOffscreen(Form.get(), QSize(700, 400));
        Activate();
    }
    // The result of the wait is dropped on purpose: a platform that does not report activation
    // delays the test but does not fail it here. Events are then processed so that focus handlers
    // have run before the caller checks anything.
    void Activate()
    {
        Form->activateWindow();
        (void)QTest::qWaitForWindowActive(Form.get(), widgetkit::kStateWaitMs);
        widgetkit::ProcessEvents();
    }
    // The mouse click alone might not move the focus on an offscreen platform, so the focus is
    // also set by hand. The window is activated first, because a widget in an inactive window does
    // not become the application's focus widget.
    void Click(int i)
    {
        Activate();
        widgetkit::MouseClick(Edits[i]->viewport(), QPoint(10, 10));
        Edits[i]->setFocus(Qt::MouseFocusReason);
        widgetkit::ProcessEvents();
    }
    // Looking at the first editor is enough, since the editors registered together share the bar.
    // It gives null when that editor is not registered, and needs a window with at least one
    // editor.
    TFToolbar* Bar() const
    {
        for (const TRVED* r : RVEditorRegistrations())
            if (r->Editor == Edits.front())
                return r->Toolbar;
        return nullptr;
    }
};

struct Fixture : ::testing::Test {
    // A controller of its own, made with the stand-in commands, and gone again
    // afterwards with them, so that other tests meet the real commands.
    void SetUp() override
    {
        FreeRVController();
        InitRVActions();
        RegisterFakes();
        GetRVController();
        RVEditorSeams() = TRVEditorSeams();
    }
    void TearDown() override
    {
        // The hooks may hold lambdas that captured locals of the test body by reference, and those
        // locals are gone by now. They are therefore cleared before the controller is freed, so
        // that nothing on that path can call them.
        RVEditorSeams() = TRVEditorSeams();
        RVPopupSpellChecker() = TRVPopupSpellChecker();
        // The controller goes before its classes are unregistered, so it does not outlive the
        // factories its commands came from.
        FreeRVController();
        for (const auto& fake : FakeClasses())
            UnregisterRVActionClass(fake.first);
    }
};

using RVController = Fixture;

// ---- options ----

TEST_F(RVController, OptionsPlaceRowsButtonsAndHostHeight)
{
    Window w;
    // 300 is 256 + 32 + 8 + 4. Going by the table further down, 2 would show the menu panel, 8
    // shows the table bar, 32 hides the hyperlink button and 256 sets Tag to 1, which is what the
    // next checks expect.
    w.Register({300});
    w.Show();
    TFToolbar* bar = w.Bar();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->PMainMenu->isHidden());
    EXPECT_FALSE(bar->TBToolbarTables->isHidden());
    EXPECT_EQ(bar->PFont->parentWidget(), bar->PtopC);
    ASSERT_TRUE(bar->Button("rvActionUndo1"));
    ASSERT_TRUE(bar->Button("rvActionInsertHyperlink1"));
    EXPECT_TRUE(bar->Button("rvActionInsertHyperlink1")->isHidden());
    EXPECT_EQ(w.Host->height(), 56);
    EXPECT_EQ(bar->Tag, 1);
    EXPECT_EQ(bar->parentWidget(), w.Host);
    ASSERT_TRUE(bar->Button("rvActionFontBold1"));
    EXPECT_FALSE(bar->Button("rvActionFontBold1")->isHidden());
    // A command not built yet has no button.
    if (!GetRVController()->Action("rvActionTableCellNoBorders1")) {
        // Button gives null for a missing command although the widget itself exists under its
        // object name; that widget must stay hidden, or an empty button would show.
        EXPECT_FALSE(bar->Button("rvActionTableCellNoBorders1"));
        EXPECT_TRUE(bar->findChild<QToolButton*>("f_rvActionTableCellNoBorders1")->isHidden());
    }

    struct Row {
        quint16 options;
        bool menu, file, tables, ptopc;
        // A value of -1 means the position is not checked, which suits rows whose menu panel is
        // hidden. The same goes for hostHeight.
        int fileLeft, extraLeft, insertLeft;
        QWidget* fontRow;
        bool undo, link, picture;
        int tag, hostHeight;
    };
    // 14 is 8 + 4 + 2: the menu shows without the file button, so Insert sits at 1 and Extra at
    // 84. Adding 1 gives 15: the file button takes position 1 and pushes Insert to 84 and Extra to
    // 168. 6 lacks the 8, so the table bar goes and the font panel moves into PUndo_Edit_Table.
    // 512 hides the menu and both rows even when the lower bits ask for them.
    const Row rows[] = {
        {14, true, false, true, true, -1, 84, 1, bar->PtopC, true, true, true, 0, -1},
        {15, true, true, true, true, 1, 168, 84, bar->PtopC, true, true, true, 0, -1},
        {384, false, false, false, false, -1, -1, -1, bar->PtopC, true, true, true, 1, 27},
        {6, true, false, false, true, -1, 84, 1, bar->PUndo_Edit_Table, true, true, true, 0, -1},
        {16 | 8, false, false, true, true, -1, -1, -1, bar->PtopC, false, true, true, 0, -1},
        {32 | 8, false, false, true, true, -1, -1, -1, bar->PtopC, true, false, true, 0, -1},
        {64 | 8, false, false, true, true, -1, -1, -1, bar->PtopC, true, true, false, 0, -1},
        {512 | 16 | 15, false, false, false, false, -1, 84, 1, bar->PtopC, true, false, false, 0, -1},
        {0xFFFF, false, false, false, false, -1, 84, 1, bar->PtopC, true, false, false, 1, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.options);
        // The same bar takes one set of options after another, so each call must also undo what
        // the last one did. Row 384 hides PtopC, for example, and row 6 must bring it back.
        bar->ApplyOptions(r.options);
        EXPECT_EQ(!bar->PMainMenu->isHidden(), r.menu);
        EXPECT_EQ(!bar->Main_File->isHidden(), r.file);
        EXPECT_EQ(!bar->TBToolbarTables->isHidden(), r.tables);
        EXPECT_EQ(!bar->PtopC->isHidden(), r.ptopc);
        if (r.fileLeft >= 0)
            EXPECT_EQ(bar->Main_File->x(), r.fileLeft);
        if (r.extraLeft >= 0)
            EXPECT_EQ(bar->Main_Extra->x(), r.extraLeft);
        if (r.insertLeft >= 0)
            EXPECT_EQ(bar->Main_Insert->x(), r.insertLeft);
        EXPECT_EQ(bar->PFont->parentWidget(), r.fontRow);
        EXPECT_EQ(!bar->Button("rvActionUndo1")->isHidden(), r.undo);
        // Redo has no column of its own, because the bit 16 that hides Undo hides Redo with it.
        EXPECT_EQ(!bar->Button("rvActionRedo1")->isHidden(), r.undo);
        EXPECT_EQ(!bar->Button("rvActionInsertHyperlink1")->isHidden(), r.link);
        EXPECT_EQ(!bar->Button("rvActionInsertPicture1")->isHidden(), r.picture);
        EXPECT_EQ(bar->Tag, r.tag);
        if (r.hostHeight >= 0)
            EXPECT_EQ(w.Host->height(), r.hostHeight);
    }
    // The menu buttons' lists: the commands that exist, in order.
    bool clicked = true;
    // The handlers are called directly, first with the pressed button and then with the menu, so
    // the items can be read without a popup opening and blocking the test.
    bar->Main_FileBeforeClick(bar->Main_Extra, clicked);
    bar->MPOPPopup(bar->MPOP);
    QStringList captions;
    for (int i = 0; i < bar->MPOP->Count(); ++i)
        captions << bar->MPOP->Items(i)->Caption();
    // Taking three captions from the position of the first one checks order as well as presence:
    // another item in between would break the comparison.
    EXPECT_EQ(captions.mid(captions.indexOf("&Alles markieren"), 3),
              QStringList({"&Alles markieren", "&Suchen...", "&Weitersuchen"}));
    EXPECT_FALSE(captions.contains("-"));
    // Picture command's shortcut once it exists.
    EXPECT_EQ(bar->Button("rvActionInsertPicture1")->defaultAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
}

TEST_F(RVController, ModuleHoldsNamedCommandsAndTexts)
{
    TFRVController* c = GetRVController();
    EXPECT_EQ(RVActionNames().size(), 93);
    // The class name comes from the command name by changing the prefix and dropping one trailing
    // 1. A name without that digit stays whole, and LineSpacing1001 becomes LineSpacing100, so
    // stripping all digits, or every trailing 1 and 0, would be wrong.
    EXPECT_EQ(RVActionClassName("rvActionUndo1"), "TrvActionUndo");
    EXPECT_EQ(RVActionClassName("rvActionAlignCenter"), "TrvActionAlignCenter");
    EXPECT_EQ(RVActionClassName("rvActionLineSpacing1001"), "TrvActionLineSpacing100");
    TrvCustomAction* undo = c->Action("rvActionUndo1");
    ASSERT_TRUE(undo);
    EXPECT_EQ(undo->ActionClass(), "TrvActionUndo");
    EXPECT_EQ(undo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(undo->text(), "&Rückgängig");
    EXPECT_EQ(undo->property("Category").toString(), "RVE Edit");
    EXPECT_FALSE(undo->icon().isNull());
    EXPECT_EQ(c->Action("rvActionFindNext1")->shortcut(), QKeySequence(Qt::Key_F3));
    EXPECT_EQ(c->Action("rvActionCharCase1")->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F3));
    EXPECT_EQ(c->Action("rvActionFontBold1")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
    EXPECT_EQ(c->Action("rvActionInsertHyperlink1")->property("SpaceFiller").toString(), " ");
    // A class registered now joins the module under its name.
    const bool known = c->Action("rvActionShowSpecialCharacters1");
    // This happens after the controller was made, so Action must pick up classes that join late
    // and not just those found at construction.
    RegisterRVActionClass(QStringLiteral("TrvActionShowSpecialCharacters"), [](QObject* o) -> TrvCustomAction* {
        return new TFakeAction(o, "TrvActionShowSpecialCharacters", "Sonderzeichen");
    });
    ASSERT_TRUE(c->Action("rvActionShowSpecialCharacters1"));
    if (!known)
        EXPECT_EQ(c->Action("rvActionShowSpecialCharacters1")->text(), "Sonderzeichen");
    EXPECT_EQ(c->Action("rvActionShowSpecialCharacters1")->property("Category").toString(), "RVE Miscellaneous");
    EXPECT_EQ(c->Action("rvActionFontOverline1")->property("Category").toString(), "RVE Text");
    EXPECT_EQ(c->RVAControlPanel->RVFormatTitle(), "Langtext-Format");
    EXPECT_EQ(c->RVAControlPanel->DefaultFileName(), "Untitled.rvf");
    EXPECT_EQ(QColorDialog::customColor(1), QColor(0xF0, 0xF0, 0xF0));
    EXPECT_EQ(c->PopupMenu->objectName(), "RVAPopupMenu");
    EXPECT_FALSE(IsHostedModule());
}

// ---- focus ----

TEST_F(RVController, FocusMovesToolbarStateAndDefaultControl)
{
    // Registrations are global and may include entries from elsewhere, so the tests compare
    // against this count instead of expecting fixed totals.
    const int before = int(RVEditorRegistrations().size());
    Window a(2);
    Window b(1);
    a.Register({300});
    // Passing a text-block handler is what makes the fsTextBlock box appear. The handler does
    // nothing here, as its presence alone decides; window A has none and its box stays hidden.
    b.Register({300}, b.Host, [](QObject*, const QPoint&, int) {});
    EXPECT_EQ(int(RVEditorRegistrations().size()), before + 3);
    // Registrations are appended in order, so before + 0 and before + 1 are A's two editors and
    // before + 2 is B's.
    EXPECT_EQ(a.Bar(), RVEditorRegistrations()[before + 1]->Toolbar);   // one bar for both of A
    EXPECT_TRUE(a.Bar()->fsTextBlock->isHidden());
    EXPECT_FALSE(b.Bar()->fsTextBlock->isHidden());
    a.Show();
    b.Show();

    // The second editor is clicked because its options differ from the first one's. The shared bar
    // must apply the options of whichever editor has the focus: 300 hides the menu panel, while
    // the default 14 shows it.
    a.Click(1);
    EXPECT_EQ(GetActiveRVEditor(), a.Edits[1]);
    EXPECT_EQ(CurrentRVToolbar(), a.Bar());
    EXPECT_FALSE(a.Bar()->PMainMenu->isHidden());   // the second editor's options are 14
    EXPECT_EQ(PopupMenuOf(a.Edits[1]), GetRVController()->PopupMenu);
    // The module's commands serve the window's shortcuts.
    EXPECT_TRUE(a.Form->actions().contains(GetRVController()->Action("rvActionUndo1")));

    b.Click(0);
    EXPECT_EQ(GetActiveRVEditor(), b.Edits[0]);
    EXPECT_TRUE(b.Bar()->isEnabled());
    EXPECT_FALSE(a.Bar()->isEnabled());
    // The controls have different pointer types, so the list names QWidget* explicitly; otherwise
    // no common type could be deduced. Each control is checked on its own, as the bar being
    // disabled is asserted separately above.
    for (QWidget* wgt : std::initializer_list<QWidget*>{a.Bar()->FontName, a.Bar()->FontSize, a.Bar()->fsTextBlock,
                                                        a.Bar()->Main_File, a.Bar()->Main_Extra, a.Bar()->Main_Insert})
        EXPECT_FALSE(wgt->isEnabled()) << wgt->objectName().toStdString();
    EXPECT_TRUE(b.Bar()->FontName->isEnabled());

    // A failure inside registration leaves the commands enabled.
    RVEditorSeams().DuringRegistration = [] { throw std::runtime_error("Testfehler"); };
    TLongTextEdit extra;
    EXPECT_ANY_THROW(RegisterRVEditors({&extra}, {}, {}, {}, {}, nullptr, nullptr, {}, nullptr));
    // Registration switches the commands off while it works, so the switch has to be restored on
    // the exception path too; otherwise every command would stay dead after one failed call.
    EXPECT_TRUE(RVASettings().ActionsEnabled);
    // Cleared at once, because the hook would also throw in any later registration.
    RVEditorSeams().DuringRegistration = nullptr;

    // Unregistering an unknown editor only clears its marks.
    extra.setPlainText("eins zwei");
    // The arguments are start and length: 0 and 4 mark "eins".
    extra.MarkMisspelled(0, 4);
    UnregisterRVEditor(&extra);
    EXPECT_EQ(extra.MisspellingCount(), 0);
    // The failed registration of extra left no entry behind, and unregistering it removed nobody
    // else's.
    EXPECT_EQ(int(RVEditorRegistrations().size()), before + 3);

    // A registered editor deleted, then another focused: one registration fewer.
    delete a.Edits.takeAt(1);
    // Moving the focus makes the controller notice the deleted editor. It must drop that entry
    // without touching the dead object, which takes the count from before + 3 to before + 2.
    a.Click(0);
    EXPECT_EQ(int(RVEditorRegistrations().size()), before + 2);
    EXPECT_EQ(GetActiveRVEditor(), a.Edits[0]);
    EXPECT_TRUE(RVASettings().ActionsEnabled);
}

TEST_F(RVController, ActiveWindowWithoutFocusedEditorActivatesItsFirstEditor)
{
    Window other;
    other.Register({300});
    Window w(2);
    auto* line = new QLineEdit(w.Form.get());
    w.Form->layout()->addWidget(line);
    // The first editor is disabled before the window registers, so a search that stopped at the
    // first registered editor would pick the wrong one.
    w.Edits[0]->setEnabled(false);   // not focusable: the search goes on
    w.Register({300});
    other.Show();
    other.Click(0);
    EXPECT_EQ(GetActiveRVEditor(), other.Edits[0]);
    // The window is still hidden, so this just picks the widget that gets the keyboard when the
    // window is shown. Without it an editor could take the focus by itself and the test would
    // prove nothing.
    line->setFocus();
    w.Show();
    // The keyboard stays with the line edit although the second editor becomes the active one.
    // Being the active editor and having the focus are separate things, and activation must not
    // steal the user's typing position.
    EXPECT_EQ(QApplication::focusWidget(), line);
    EXPECT_EQ(GetActiveRVEditor(), w.Edits[1]);
    EXPECT_EQ(FindFocusableRVEditor(w.Form.get()), w.Edits[1]);
    // A null window is a valid question and gets a null answer.
    EXPECT_EQ(FindFocusableRVEditor(nullptr), nullptr);
}

TEST_F(RVController, BadRegistrationsAndDestroyedHosts)
{
    const int before = int(RVEditorRegistrations().size());
    RegisterRVEditors({}, {}, {}, {}, {}, nullptr, nullptr, {}, nullptr);
    // A null editor is skipped, even when the options list is longer than the editor list, so the
    // count below stays as it was.
    RegisterRVEditors({nullptr}, {nullptr}, {1, 2, 3}, {}, {}, nullptr, nullptr, {}, nullptr);
    EXPECT_EQ(int(RVEditorRegistrations().size()), before);
    Window w(3);
    // Options longer and shorter than the editors; the rest count as 14.
    RegisterRVEditors(w.Edits, {}, {0xFFFF}, {}, {}, w.Host, w.Form.get(), {}, nullptr);
    const QList<const TRVED*> regs = RVEditorRegistrations();
    ASSERT_EQ(int(regs.size()), before + 3);
    // The single options value goes to the first editor, and the third one falls back to 14.
    EXPECT_EQ(regs[before]->Options, 0xFFFF);
    EXPECT_EQ(regs[before + 2]->Options, 14);
    w.Show();
    // Deleting the host also takes it out of Form's children, so it is not deleted a second time
    // with the window. The Host pointer is dangling from here on and must not be used.
    delete w.Host;   // the tool bar goes with its parent
    // Focusing an editor normally updates its tool bar, so the controller must notice here that
    // the bar is gone. The commands must also be enabled again afterwards.
    w.Click(2);
    EXPECT_EQ(GetActiveRVEditor(), w.Edits[2]);
    EXPECT_TRUE(RVASettings().ActionsEnabled);
    // Activating no editor at all must leave the commands' switch on as well.
    ActivateRVEditor(nullptr);
    EXPECT_TRUE(RVASettings().ActionsEnabled);
}

// ---- keys ----

TEST_F(RVController, KeysRunTheirHooksBeforeTheCharacterLands)
{
    QStringList log;
    Window w;
    TLongTextEdit* e = w.Edits[0];
    // Each hook records the text it finds when called, which shows the timing: for a typed comma
    // the log holds "correct:a", not "correct:a,".
    RVEditorSeams().AutoCorrectWord = [&](TLongTextEdit* s) { log << "correct:" + s->toPlainText(); };
    RVEditorSeams().DetectURL = [&](TLongTextEdit* s) { log << "detect:" + s->toPlainText(); };
    RVEditorSeams().TerminateHyperlink = [&](TLongTextEdit*) { log << "end"; };
    w.Register({300});
    w.Show();
    w.Click(0);
    struct Case {
        QString typed;
        QStringList expected;
    };
    // Letters run no hook, so "a,b" logs just the three calls of the comma. A space detects links
    // and ends the hyperlink but does not correct the word, while an apostrophe or a full stop
    // corrects the word and leaves links alone, since both can occur inside an address.
    const Case cases[] = {
        {"a,b", {"correct:a", "detect:a", "end"}},
        {"a b", {"detect:a", "end"}},
        {"a'", {"correct:a"}},
        {"a;", {"correct:a", "detect:a", "end"}},
        {"a.", {"correct:a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // The text is emptied before the log, so anything the clearing itself might log does not
        // count towards the case.
        e->clear();
        log.clear();
        widgetkit::TypeText(e, c.typed);
        EXPECT_EQ(log, c.expected);
    }
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Tab}) {
        e->setPlainText("x");
        // setPlainText leaves the caret at the start, where there would be no word before it for
        // the hooks to look at.
        e->moveCursor(QTextCursor::End);
        log.clear();
        widgetkit::KeyClick(e, key);
        EXPECT_EQ(log, QStringList({"detect:x", "end"}));
        // One letter plus the line break or tab makes two characters, so the key still has its
        // normal effect after the hooks.
        EXPECT_EQ(e->toPlainText().size(), 2);
    }
}

TEST_F(RVController, PasteRunsTheCommandAndPlainModeRefusesDrops)
{
    Window w;
    Window plain;
    w.Register({300});
    plain.Register({512});
    w.Show();
    TrvCustomAction* paste = GetRVController()->Action("rvActionPaste1");
    int pasted = 0;
    QObject::connect(paste, &QAction::triggered, paste, [&] { ++pasted; });
    // Not deleted here, because the clipboard takes ownership of the data in setMimeData. It
    // carries both HTML and plain text, so each editor's choice between them can be seen.
    auto* data = new QMimeData;
    data->setHtml("<b>fett</b>");
    data->setText("fett");
    QApplication::clipboard()->setMimeData(data);
    w.Click(0);
    // One trigger together with the text appearing once shows that the shortcut runs the command
    // in place of the editor's own paste. If both ran, the text would read "fettfett".
    widgetkit::KeyClick(w.Edits[0], Qt::Key_V, Qt::ControlModifier);
    widgetkit::ProcessEvents();
    EXPECT_EQ(pasted, 1);
    EXPECT_EQ(w.Edits[0]->toPlainText(), "fett");

    // Plain mode: text only, nothing dropped.
    TLongTextEdit* p = plain.Edits[0];
    // Called directly rather than by key, so the plain-text rule is checked on the path that all
    // insertions of outside data share, not just on the paste command.
    p->insertFromMimeData(QApplication::clipboard()->mimeData());
    EXPECT_EQ(p->toPlainText(), "fett");
    EXPECT_FALSE(p->document()->begin().begin().fragment().charFormat().font().bold());
    EXPECT_TRUE(p->AcceptDragDropFormats.isEmpty());
    QMimeData drop;
    drop.setText("fallen");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &drop, Qt::LeftButton, Qt::NoModifier);
    // The event is marked as refused beforehand, so a viewport that accepts it would show up in
    // the check below.
    enter.setAccepted(false);
    QCoreApplication::sendEvent(p->viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    // The same kind of drag over a normal editor is accepted, which shows that the refusal above
    // comes from the plain mode and not from the data.
    QDragEnterEvent enterOther(QPoint(5, 5), Qt::CopyAction, &drop, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.Edits[0]->viewport(), &enterOther);
    EXPECT_TRUE(enterOther.isAccepted());
}

TEST_F(RVController, LinkClicksReachTheOpenerButNeverAProgram)
{
    QStringList opened;
    // The opener is replaced by a recorder, so no browser starts and the test can count what would
    // have been opened.
    RVEditorSeams().OpenLink = [&](const QString& t) { opened << t; };
    QTemporaryDir dir;
    const QString program = dir.filePath("tool.exe");
    // The file has to exist, or the refusal could be put down to a missing target. The temporary
    // QFile closes at the end of the statement.
    QFile(program).open(QIODevice::WriteOnly);
    Window w;
    w.Register({300});
    w.Show();
    TLongTextEdit* e = w.Edits[0];
    for (const QString& target : {QStringLiteral("https://example.org/a"), program}) {
        e->setHtml(QStringLiteral("<p><a href=\"%1\">verweis verweis</a></p>").arg(target.toHtmlEscaped()));
        e->setReadOnly(true);
        QTextCursor c(e->document());
        // Position 3 lies inside the first word of the link, so the point taken from it surely
        // hits the anchor.
        c.setPosition(3);
        // cursorRect works in viewport coordinates, which is why the events below go to the
        // viewport and not to the editor.
        const QPoint at = e->cursorRect(c).center();
        widgetkit::MouseClick(e->viewport(), at);
        // Editable: only Ctrl+click follows.
        e->setReadOnly(false);
        widgetkit::MouseClick(e->viewport(), at);
        widgetkit::MousePress(e->viewport(), at, Qt::LeftButton, Qt::ControlModifier);
        widgetkit::MouseRelease(e->viewport(), at, Qt::LeftButton, Qt::ControlModifier);
    }
    // Each target gets three clicks. The web address is followed twice, by the plain click when
    // read-only and by the Ctrl+click when editable; the plain click in the editable state adds
    // nothing. The program file adds no entry in any of them.
    EXPECT_EQ(opened, QStringList({"https://example.org/a", "https://example.org/a"}));
    QString t = "a\r\nb";
    // The text is passed by reference and changed in place: line breaks are removed, not replaced
    // by a space.
    GetRVController()->EditorReadHyperlink(e, t);
    EXPECT_EQ(t, "ab");
}

// ---- font boxes ----

TEST_F(RVController, FontBoxesFollowTheCaretAndApplySizes)
{
    Window w;
    w.Register({300});
    w.Show();
    TFToolbar* bar = w.Bar();
    TLongTextEdit* e = w.Edits[0];
    TrvCustomAction* fontEx = GetRVController()->Action("rvActionFontEx1");
    ASSERT_TRUE(fontEx);
    EXPECT_TRUE(fontEx->text().endsWith(" (Advanced)"));
    EXPECT_TRUE(GetRVController()->Action("rvActionFonts1")->text().endsWith(" (Standard)"));
    e->setPlainText("abc def");
    QTextCursor c(e->document());
    // Position 4 to 7 is "def", so the text now holds two different fonts and the boxes have
    // something to tell apart.
    c.setPosition(4);
    c.setPosition(7, QTextCursor::KeepAnchor);
    QTextCharFormat f;
    f.setFontFamilies({"DejaVu Serif"});
    f.setFontPointSize(14);
    c.mergeCharFormat(f);
    w.Click(0);
    // Taken after the formatting, so the count covers all intended edits. Filling the font boxes
    // must not fire their change handlers as if the user had chosen a font; that would add an undo
    // step.
    const int steps = e->document()->availableUndoSteps();
    // Without KeepAnchor the anchor moves along, so this is a bare caret inside "def" and not a
    // selection.
    c.setPosition(5);
    e->setTextCursor(c);
    widgetkit::ProcessEvents();
    EXPECT_EQ(bar->FontName->Text(), "DejaVu Serif");
    EXPECT_EQ(bar->FontSize->Text(), "14");
    EXPECT_EQ(e->document()->availableUndoSteps(), steps);   // no font command meanwhile

    // Sizes go through the font command on the selection.
    c.setPosition(0);
    c.setPosition(3, QTextCursor::KeepAnchor);
    e->setTextCursor(c);
    widgetkit::ProcessEvents();
    // Text that is no number gives 8, and numbers are held between 2 and 144: "500" becomes 144,
    // "1" and "-5" become 2. The very long text must simply count as no number. "12" comes last,
    // so the read-only check at the end has a known size to compare with.
    const QList<QPair<QString, int>> sizes = {{"abc", 8}, {"1", 2}, {"500", 144}, {"-5", 2}, {QString(10000, 'x'), 8},
                                              {"12", 12}};
    for (const auto& [text, size] : sizes) {
        bar->FontSize->SetText(text);
        QTextCursor probe(e->document());
        // A cursor reports the format of the character before it, so position 2 reads the "b" of
        // the selected "abc".
        probe.setPosition(2);
        EXPECT_EQ(qRound(probe.charFormat().fontPointSize()), size) << text.left(10).toStdString();
    }
    // A trailing null character makes the text no number, so the result is 8 and not 9.
    EXPECT_EQ(TFToolbar::FontSizeOf(QString("9") + QChar(0)), 8);
    // Letters step through the fonts with that letter, without wrapping.
    bar->FontName->SetItems({"Alpha", "Arial", "Bravo", "Charlie"});
    // The focus is set again before each key, because choosing a font applies it and the next key
    // must still reach the box. The result is the index of the chosen item.
    auto type = [&](Qt::Key key) {
        bar->FontName->setFocus();
        widgetkit::KeyClick(bar->FontName, key);
        return bar->FontName->ItemIndex();
    };
    // A picks Alpha (0), then Arial (1), and stays there since no further font starts with A. B
    // goes to Bravo (2), and a new A starts at Alpha again because the current item no longer has
    // that letter.
    EXPECT_EQ(type(Qt::Key_A), 0);
    EXPECT_EQ(type(Qt::Key_A), 1);
    EXPECT_EQ(type(Qt::Key_A), 1);
    EXPECT_EQ(type(Qt::Key_B), 2);
    EXPECT_EQ(type(Qt::Key_A), 0);
    // The last key chose Alpha, and the selected text must now carry that font, so stepping
    // through the list applies each choice and does not just show it.
    QTextCursor probe(e->document());
    probe.setPosition(2);
    EXPECT_EQ(probe.charFormat().fontFamilies().toStringList().value(0), "Alpha");
    // Read-only: nothing changes, a beep.
    int beeps = 0;
    SetMessageBeepHook([&](int) { ++beeps; });
    e->setReadOnly(true);
    // This runs the same change path as the sizes above. probe reads the live document, so the 12
    // below means the size set last is still in place.
    bar->FontSize->SetText("20");
    SetMessageBeepHook({});
    e->setReadOnly(false);
    EXPECT_EQ(qRound(probe.charFormat().fontPointSize()), 12);
}

TEST_F(RVController, FontListFilledSortedOnShow)
{
    Window w;
    w.Register({300});
    w.Show();
    TFToolbar* bar = w.Bar();
    ASSERT_TRUE(bar->FontsListed);
    const QStringList items = bar->FontName->Items();
    ASSERT_FALSE(items.isEmpty());
    // The expected list is built from the fonts of the machine with the same sort routine, so the
    // test does not depend on which fonts are installed.
    QStringList sorted = QFontDatabase::families();
    SortStringsText(sorted);
    EXPECT_EQ(items, sorted);
}

TEST_F(RVController, ToolbarWithoutControllerSaysSoAndCloses)
{
    // Collects message boxes instead of showing them, which would otherwise wait for a user.
    rvatest::Boxes boxes;
    QWidget host;
    // The bar is created directly, bypassing the registration that would tie it to the controller.
    auto* bar = new TFToolbar(&host);
    widgetkit::ShowOffscreen(&host);
    // The bar reacts to being shown while events are processed, so the message cannot be expected
    // before this.
    widgetkit::ProcessEvents();
    ASSERT_FALSE(boxes.Texts().isEmpty());
    EXPECT_EQ(boxes.Texts().first(), "RVController is nil");
    EXPECT_FALSE(bar->isVisible());
    // The font list is not filled when the bar gives up, so the check for the controller comes
    // first.
    EXPECT_FALSE(bar->FontsListed);
}

// ---- context menu ----

struct MenuCase {
    const char* name;
    // A std::function rather than a plain function pointer, because the table cases capture the
    // helper lambda.
    std::function<void(TLongTextEdit*)> setUp;
    QStringList expected;
};

TEST_F(RVController, ContextMenuItemsFollowTheEditorState)
{
    TFRVController* c = GetRVController();
    TLongTextEdit e;
    TRVAPopupMenu menu;
    menu.SetActionList(c->ActionModule->ActionList1);
    menu.SetPopupComponent(&e);
    // insertTable leaves the cursor in the first cell, so passing it back to the editor puts the
    // caret inside the table. That is the state the "cell" case needs, and the returned table lets
    // the caller extend the selection.
    auto table = [](TLongTextEdit* ed) {
        ed->clear();
        QTextCursor cur(ed->document());
        cur.insertTable(2, 2);
        ed->setTextCursor(cur);
        return cur.currentTable();
    };
    const QString cut = "Ausschnei&den", copy = "&Kopieren", paste = "E&infügen", all = "&Alles markieren";
    // The cases differ in what sits between the fixed start and the final hyperlink item.
    // Read-only drops cut and paste. A single cell offers splitting, while a selection over all
    // cells offers deleting, filling and merging in its place.
    const MenuCase cases[] = {
        {"read-only", [](TLongTextEdit* ed) { ed->setPlainText("x"); ed->setReadOnly(true); },
         {copy, "-", all, "-", "Hyperlink"}},
        {"editable", [](TLongTextEdit* ed) { ed->setPlainText("x"); }, {cut, copy, paste, "-", all, "-", "Hyperlink"}},
        {"picture",
         [](TLongTextEdit* ed) {
             ed->clear();
             QImage img(4, 4, QImage::Format_RGB32);
             img.fill(Qt::red);
             // The picture is stored in the document under the name the image format uses, so it
             // can be found without a file on disk.
             ed->document()->addResource(QTextDocument::ImageResource, QUrl("p.png"), img);
             QTextCursor cur(ed->document());
             cur.insertText("a");
             QTextImageFormat f;
             f.setName("p.png");
             cur.insertImage(f);
             // The caret goes between the "a" and the picture, so the picture is the object just
             // after it and needs no selection to count as current.
             cur.setPosition(1);
             ed->setTextCursor(cur);
         },
         {cut, copy, paste, "-", all, "-", "Bild drehen..", "Bildgröße ändern..", "Bild schreddern..", "Eigenschaften",
          "-", "Hyperlink"}},
        {"cell", [&](TLongTextEdit* ed) { table(ed); },
         {cut, copy, paste, "-", all, "-", "Zeile oben", "Zeile unten", "-", "Spalte links", "Spalte rechts", "-",
          "Teilen", "Tabelle", "-", "Hyperlink"}},
        {"whole table",
         [&](TLongTextEdit* ed) {
             QTextTable* t = table(ed);
             QTextCursor cur = t->cellAt(0, 0).firstCursorPosition();
             // From the first to the last cell of a 2 x 2 table the selection covers whole rows
             // and whole columns, which is what brings up both delete items.
             cur.setPosition(t->cellAt(1, 1).firstCursorPosition().position(), QTextCursor::KeepAnchor);
             ed->setTextCursor(cur);
         },
         {cut, copy, paste, "-", all, "-", "Zeile oben", "Zeile unten", "-", "Spalte links", "Spalte rechts",
          "Spalten löschen", "Zeilen löschen", "-", "Füllfarbe", "Verbinden", "Tabelle", "-", "Hyperlink"}},
        {"horizontal line",
         [](TLongTextEdit* ed) {
             ed->clear();
             QTextBlockFormat f;
             // A line in the text is no object but a block with this property set, so the menu has
             // to recognise it from the block format.
             f.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
             QTextCursor(ed->document()).setBlockFormat(f);
         },
         {cut, copy, paste, "-", all, "-", "Eigenschaften", "-", "Hyperlink"}},
    };
    for (const MenuCase& mc : cases) {
        SCOPED_TRACE(mc.name);
        // The read-only case leaves the editor locked, so the flag is reset before each setup;
        // after it, the reset would undo the setup.
        e.setReadOnly(false);
        mc.setUp(&e);
        // Items are built from the editor's state at this moment, so Prepare must run again after
        // every change.
        menu.Prepare();
        // every item has an Alt letter of its own; the captions as given, less the letters added
        QStringList plain, expected;
        QSet<QChar> letters;
        for (const QString& caption : menu.Captions()) {
            if (caption == QLatin1String("-")) {
                plain << caption;
                continue;
            }
            const int at = caption.indexOf(u'&');
            ASSERT_GE(at, 0) << caption.toStdString();
            // Letters are compared in lower case, as Alt+K and Alt+k are the same key. A duplicate
            // would make Windows-style menus step between the items instead of running one.
            EXPECT_FALSE(letters.contains(caption.at(at + 1).toLower())) << caption.toStdString();
            letters.insert(caption.at(at + 1).toLower());
            // Menu letters may have been added to captions that came without one, such as
            // "Hyperlink", so both sides are compared without the mark.
            plain << QString(caption).remove(u'&');
        }
        for (const QString& caption : mc.expected)
            expected << QString(caption).remove(u'&');
        EXPECT_EQ(plain, expected);
    }

    // A list without most commands: no item, no double or trailing separator.
    QObject small;
    // As a child of small it is found by the menu, so any QObject with commands as children can
    // serve as an action list.
    auto* copyOnly = new TFakeAction(&small, "TrvActionCopy", "&Kopieren");
    menu.SetActionList(&small);
    // The caret sits in a table, a state that asks for many items and several separators. None of
    // those commands are in this list, so the separators around them must vanish too.
    table(&e);
    menu.Prepare();
    EXPECT_EQ(menu.Captions(), QStringList({"&Kopieren"}));
    EXPECT_EQ(menu.Helper()->FindAction("TrvActionCopy"), copyOnly);
    // The action list deleted while set: an empty menu.
    auto* gone = new QObject;
    new TFakeAction(gone, "TrvActionCopy", "&Kopieren");
    menu.SetActionList(gone);
    // Deleting the list deletes its command as well. The menu was told of neither, so it must
    // notice by itself and not reach through an old pointer.
    delete gone;
    menu.Prepare();
    EXPECT_TRUE(menu.Captions().isEmpty());
}

TEST_F(RVController, DefaultEditorGetsToolbarAndMenu)
{
    rvatest::Boxes boxes;
    InitRVActions();
    auto editor = std::make_unique<TDefaultLongTextEditor>();
    widgetkit::ShowOffscreen(editor.get());
    editor->activateWindow();
    (void)QTest::qWaitForWindowActive(editor.get(), widgetkit::kStateWaitMs);
    // Focus is what makes an editor the active one, so it is set before the active editor and its
    // tool bar are queried.
    editor->RV->setFocus();
    widgetkit::ProcessEvents();
    EXPECT_EQ(GetActiveRVEditor(), editor->RV);
    TFToolbar* bar = CurrentRVToolbar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->parentWidget(), editor->PT);
    EXPECT_EQ(editor->PT->height(), 56);
    EXPECT_FALSE(editor->PT->isHidden());
    auto* menu = qobject_cast<TRVAPopupMenu*>(PopupMenuOf(editor->RV));
    ASSERT_TRUE(menu);
    // The component is set by hand since the menu is not really popped up here, and Prepare needs
    // to know which editor to read.
    menu->SetPopupComponent(editor->RV);
    menu->Prepare();
    EXPECT_EQ(menu->Captions().first(), "Ausschnei&den");
    // The window's own items come after the filler's.
    EXPECT_TRUE(menu->Captions().join(u'|').remove(u'&').split(u'|').contains("Hyperlink"));
    widgetkit::SaveScreenshot(widgetkit::Render(editor.get()), "longtext-editor-toolbar.png");
    editor->close();
    widgetkit::ProcessEvents();
}

// Every tool-bar button shows the desktop theme's picture, not a drawn letter code.
TEST_F(RVController, ToolbarButtonsShowTheIconThemesPictures)
{
    rvatest::Boxes boxes;
    auto editor = std::make_unique<TDefaultLongTextEditor>();
    widgetkit::ShowOffscreen(editor.get());
    editor->activateWindow();
    (void)QTest::qWaitForWindowActive(editor.get(), widgetkit::kStateWaitMs);
    editor->RV->setFocus();
    widgetkit::ProcessEvents();
    TFToolbar* bar = CurrentRVToolbar();
    ASSERT_TRUE(bar);
    QStringList drawn;
    int shown = 0;
    for (QToolButton* b : bar->findChildren<QToolButton*>()) {
        // Hidden buttons and those without a command, such as menu buttons, have no theme picture
        // to check.
        if (!b->isVisible() || !b->defaultAction())
            continue;
        ++shown;
        // An icon not taken from the theme has no name, and one the theme lacks yields no pixmap.
        // Either case is collected, so one run lists every command affected.
        if (b->icon().name().isEmpty() || b->icon().pixmap(16, 16).isNull())
            drawn << b->defaultAction()->objectName();
    }
    // A lower bound guards against an empty pass: with no visible buttons the next check would
    // succeed without looking at anything.
    EXPECT_GE(shown, 20);
    EXPECT_TRUE(drawn.isEmpty()) << drawn.join(' ').toStdString();
    const struct {
        const char* command;
        const char* icon;
    } named[] = {
        {"rvActionFontBold1", "format-text-bold"},       {"rvActionUndo1", "edit-undo"},
        {"rvActionInsertTable1", "insert-table"},        {"rvActionSpellCheck1", "tools-check-spelling"},
        {"rvActionIndentDec1", "format-indent-less"},    {"rvActionIndentInc1", "format-indent-more"},
        {"rvActionTableMergeCells1", "edit-table-cell-merge"},
    };
    // A non-null picture could still be the wrong one, so a few commands are also tied to their
    // exact theme names.
    for (const auto& n : named) {
        QToolButton* b = bar->Button(QLatin1String(n.command));
        ASSERT_TRUE(b) << n.command;
        EXPECT_EQ(b->icon().name(), QLatin1String(n.icon)) << n.command;
    }
    widgetkit::SaveScreenshot(widgetkit::Render(editor.get()), "longtext-editor-icons.png");
    editor->close();
    widgetkit::ProcessEvents();
}

// ---- spelling ----

TEST_F(RVController, SpellingBlockSuggestionsAndReplacement)
{
    TFRVController* c = GetRVController();
    TLongTextEdit e;
    e.setPlainText("Das Hauss");
    // Start 4 and length 5 cover "Hauss" in "Das Hauss", and the caret at 6 lies inside it. The
    // spelling items depend on that position.
    e.MarkMisspelled(4, 5);
    QTextCursor cur = e.textCursor();
    cur.setPosition(6);
    e.setTextCursor(cur);
    TRVAPopupMenu menu;
    menu.SetActionList(c->ActionModule->ActionList1);
    menu.SetPopupComponent(&e);

    // Nothing assigned and no spell checker: the spell item and a separator first.
    RVPopupSpellChecker() = TRVPopupSpellChecker();
    menu.Prepare();
    EXPECT_EQ(menu.Captions().mid(0, 3), QStringList({"&Rechtschreibung", "-", "Ausschnei&den"}));

    // Five words with a limit of 3 show the cut. "AT&T" and "<b>x</b>" are among the first three
    // because their characters mean something in a menu caption and must be escaped.
    QStringList offered = {"AT&T", "Haus", "<b>x</b>", "Hausse", "Hause"};
    QStringList replaced;
    // offered is captured by reference, so refilling it later changes what the same handler
    // returns.
    menu.OnLiveSpellGetSuggestions = [&](TRVAPopupMenu*, TLongTextEdit*, const QString& w, int, QStringList& s) {
        EXPECT_EQ(w, "Hauss");
        s = offered;
    };
    // These handlers do nothing; their being assigned is what makes the "ignore" and "add" items
    // appear. Without them the menu above offered just the spell item.
    menu.OnLiveSpellIgnoreAll = [](TRVAPopupMenu*, TLongTextEdit*, const QString&, int) {};
    menu.OnLiveSpellAdd = [](TRVAPopupMenu*, TLongTextEdit*, const QString&, int) {};
    menu.OnLiveSpellWordReplace = [&](TRVAPopupMenu*, TLongTextEdit*, const QString& w, const QString& corr, int) {
        replaced << w << corr;
    };
    menu.SetMaxSuggestionsCount(3);
    menu.Prepare();
    const QStringList caps = menu.Captions();
    ASSERT_GE(caps.size(), 9);
    // Three suggestions take places 0 to 2. Then come a separator, ignore, add, the spell item,
    // another separator and the first normal item, which makes the nine captions required above.
    EXPECT_EQ(caps.mid(3, 6), QStringList({"-", "&Alle ignorieren", "&Zum Wörterbuch hinzufügen", "&Rechtschreibung",
                                           "-", "Ausschnei&den"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(menu.Items(i)->Default());
    EXPECT_EQ(HtmlDrawText(caps[0], true), "AT&amp;T");
    EXPECT_EQ(caps[2], "&lt;b&gt;x&lt;/b&gt;");

    // The document and the handler must both get the raw word "AT&T", not the escaped caption. A
    // single undo then brings the old word back, so the replacement is one step.
    menu.Items(0)->trigger();
    EXPECT_EQ(e.toPlainText(), "Das AT&T");
    EXPECT_EQ(replaced, QStringList({"Hauss", "AT&T"}));
    e.undo();
    EXPECT_EQ(e.toPlainText(), "Das Hauss");

    // 10,000 suggestions, no limit.
    offered.clear();
    for (int i = 0; i < 10000; ++i)
        offered << QStringLiteral("w%1").arg(i);
    // 0 stands for no limit, not for no suggestions.
    menu.SetMaxSuggestionsCount(0);
    // The word was replaced and restored in between, so it is marked again rather than relying on
    // the old mark.
    e.MarkMisspelled(4, 5);
    e.setTextCursor(cur);
    menu.Prepare();
    EXPECT_GT(menu.Count(), 10000);
}

TEST_F(RVController, SpellingDialogsOpenOnceAndAlwaysClean)
{
    TFRVController* c = GetRVController();
    int made = 0;
    RVSpellDialogFactory().ConfigDialog = [&](QWidget*) -> QDialog* {
        ++made;
        return new TForm;
    };
    // The hook runs in place of the modal loop, so its body sees the state while the dialog is
    // open. The nested request must not create a second dialog, which is why made stays at 1, and
    // the busy cursor must still be on.
    SetModalFormHook([&](TForm*) -> std::optional<int> {
        c->SpellShowConfigDialog(nullptr);   // asked again while open
        EXPECT_EQ(CurrentScreenCursor(), int(crAjax03));
        return 2;
    });
    c->SpellShowConfigDialog(nullptr);
    SetModalFormHook({});
    EXPECT_EQ(made, 1);
    // The pointer is cleared on closing, so a later request can open a new dialog.
    EXPECT_FALSE(c->ConfigDialog);
    EXPECT_EQ(CurrentScreenCursor(), int(crDefault));

    RVSpellDialogFactory().ConfigDialog = [](QWidget*) -> QDialog* { throw std::runtime_error("kaputt"); };
    // A failing factory comes after the busy cursor was set, so the cursor and the dialog pointer
    // must be put back even when the exception leaves the method.
    EXPECT_ANY_THROW(c->SpellShowConfigDialog(nullptr));
    EXPECT_EQ(CurrentScreenCursor(), int(crDefault));
    EXPECT_FALSE(c->ConfigDialog);
    // TearDown does not reset this factory, so it is done here; otherwise later tests would meet
    // the throwing one.
    RVSpellDialogFactory() = TRVSpellDialogFactory();

    QStringList texts;
    // The hook answers at once with a default answer and keeps the text, so no box waits for a
    // user.
    SetMessageBoxHook([&](const TMessageBoxRequest& r) {
        texts << r.text;
        return TMessageBoxAnswer{};
    });
    c->SpellShowEndMessage();
    SetMessageBoxHook({});
    EXPECT_EQ(texts, QStringList({"Die Rechtschreibprüfung ist <B>beendet</B>."}));
}

} // namespace

#include "test_rvcontroller.moc"
