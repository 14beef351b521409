// The editors' shared controller: registered editors, the active one, and its components.
#include "longtext/editor/rvcontroller.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWindow>

#include "foundation/apperrors.h"
#include "foundation/busycursor.h"
#include "foundation/keysback.h"
#include "foundation/filelinks.h"
#include "foundation/formsetup.h"
#include "foundation/messagebox.h"
#include "foundation/shellopen.h"
#include "longtext/actions/fileactions.h"
#include "longtext/actions/rvacomponents.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/actions/rvaction.h"
#include "longtext/actions/rvactionsresource.h"
#include "longtext/actions/rvahelpers.h"
#include "longtext/editor/longtextedit.h"
#include "longtext/editor/rvapopupmenu.h"
#include "longtext/editor/livespell.h"
#include "longtext/editor/rvtoolbar.h"
#include "longtext/editor/spellhost.h"
#include "uikit/flatcontrols.h"
#include "uikit/oxmenu.h"

namespace {

// Null until GetRVController has finished building the controller, so the constructor and
// FormCreate run while the functions below still see none. FormDestroy clears it again, whichever
// way the controller is deleted.
TFRVController* gController = nullptr;

// The editor's spelling question, answered while the controller lives.
auto SpellingCheckOf(const QPointer<TFRVController>& c)
{
    // The weak pointer is captured by value because this handler is stored in an editor that can
    // outlive the controller. Once the controller is gone, m keeps the value the editor passed in.
    return [c](TLongTextEdit* s, const QString& w, int n, bool& m) {
        if (c)
            c->EditorSpellingCheck(s, w, n, m);
    };
}

// Tool bar of the editor activated last; ActivateRVEditor sets it and EditorCurTextStyleChanged
// writes the caret's font into it. It is null when that editor was registered without a tool bar
// or the bar has been deleted.
QPointer<TFToolbar> gCurrentToolbar;
// 14 is 2 + 4 + 8, so bits 1 to 3 are on: live spelling (bit 2) is wanted, while plain-text paste
// (bit 9) is not.
constexpr quint16 kDefaultOptions = 14;

// A registration with the window whose shortcuts the commands serve.
struct TRegistration : TRVED {
    // Weak, because the window may go before its editor's registration does; users of it test for
    // null first.
    QPointer<QWidget> Owner;
};

QList<TRegistration*>& Registrations()
{
    // The list owns its entries. They are deleted in DropDead, UnregisterRVEditor and
    // FreeRVController, and whoever removes one must also delete it.
    static QList<TRegistration*> list;
    return list;
}

void DropDead()
{
    // An entry is dead once its Editor reads null. Deleting it here invalidates any pointer to it
    // that RVEditorRegistrations handed out earlier.
    Registrations().removeIf([](TRegistration* r) {
        if (r->Editor)
            return false;
        delete r;
        return true;
    });
}

// ActionsEnabled off for the scope, on again on every exit.
struct TActionsOff {
    // Weak, so the destructor does nothing if the panel is deleted inside the scope. The earlier
    // state is not remembered: leaving the scope always asks for enabled.
    QPointer<TRVAControlPanel> panel;
    explicit TActionsOff(TFRVController* c) : panel(c ? c->RVAControlPanel : nullptr)
    {
        if (panel)
            panel->SetActionsEnabled(false);
    }
    ~TActionsOff()
    {
        if (panel)
            panel->SetActionsEnabled(true);
    }
};

// Climbs from the widget itself through its parents, so focus on an inner part of an editor still
// finds the editor. The climb ends at the first window: a dialog's field does not lead to an
// editor in the window that owns the dialog.
TLongTextEdit* EditorOf(QWidget* w)
{
    for (; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (auto* e = qobject_cast<TLongTextEdit*>(w))
            return e;
    return nullptr;
}

void AddModuleActions(QWidget* owner)
{
    if (!owner || !gController || !gController->ActionModule)
        return;
    // Several editors can share one window, so commands it already has are skipped. Commands the
    // module makes later arrive through the ActionAdded handler in FormCreate.
    const QList<QAction*> present = owner->actions();
    for (TrvCustomAction* a : ActionsOf(gController->ActionModule->ActionList1))
        if (!present.contains(a))
            owner->addAction(a);
}

// The module's addition to a command's caption (the two font commands tell themselves apart by it).
void MarkCaption(TrvCustomAction* a)
{
    // The suffix is appended to whatever text the command has at the time, so a second call
    // without a fresh caption appends it twice. Call it after the texts are set, as FormCreate
    // does.
    if (const TRVActionRecord* r = FindRVAction(a->objectName()); r && *r->CaptionSuffix)
        a->setText(a->text() + QLatin1String(r->CaptionSuffix));
}

// The tool bar above the editor: in the host panel, else over the editor in its parent.
void PlaceToolbar(TFToolbar* bar, TLongTextEdit* editor, QWidget* host)
{
    if (host) {
        // Reparenting hides a widget in Qt, so it is done only when the host really changes; the
        // setVisible at the end shows the bar again.
        if (bar->parentWidget() != host)
            bar->setParent(host);
        auto* layout = host->layout();
        if (!layout) {
            layout = new QVBoxLayout(host);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        if (layout->indexOf(bar) < 0)
            layout->addWidget(bar);
        host->setVisible(true);
    } else if (QWidget* parent = bar->parentWidget()) {
        // The position goes by way of the window because the bar's parent need not be an ancestor
        // of the editor, which mapTo requires. Both must lie in the same window. With the editor
        // at (10, 40) in the parent and a bar 26 high, the bar lands at (10, 14), its lower edge
        // touching the editor.
        const QPoint topLeft = editor->mapTo(parent->window(), QPoint(0, 0));
        const QPoint inParent = parent->mapFrom(parent->window(), topLeft);
        const int h = bar->ComputedHeight > 0 ? bar->ComputedHeight : bar->sizeHint().height();
        bar->setGeometry(inParent.x(), inParent.y() - h, editor->width(), h);
    }
    bar->setEnabled(true);
    bar->setVisible(true);
}

} // namespace

TRulerPair MakeRulerPair(QWidget* horz, QWidget* vert)
{
    return {horz, vert};
}

TRVSpellDialogFactory& RVSpellDialogFactory()
{
    // One set of dialog makers for the whole program, filled through the returned reference. A
    // maker left empty means that its dialog does not open.
    static TRVSpellDialogFactory f;
    return f;
}

TRVEditorSeams& RVEditorSeams()
{
    // The hooks are empty until someone sets them, and each use tests for that. WordAcceptable is
    // also read when an editor is registered or activated, so setting it later gives an editor its
    // spelling handler only at the next activation with a tool bar.
    static TRVEditorSeams s;
    return s;
}

// ---- controller ----

TFRVController::TFRVController(QObject* owner) : TForm(qobject_cast<QWidget*>(owner))
{
    SetName(QStringLiteral("FRVController"));
    // Qt keeps a widget with this attribute off the screen even when it is shown; the form only
    // carries the shared components.
    setAttribute(Qt::WA_DontShowOnScreen);
    StyleFont = QFont(QStringLiteral("Tahoma"), 10);
    StyleFont.setStyleHint(QFont::SansSerif, QFont::PreferMatch);
    HoverColor = Qt::red;
    RVAControlPanel = new TRVAControlPanel(this);
    RVAControlPanel->setObjectName(QStringLiteral("RVAControlPanel"));
    RVAddictSpell31 = nullptr;   // made in FormCreate
    RVPrint1 = new TRVPrint(this);
    RVPrint1->setObjectName(QStringLiteral("RVPrint1"));
    ColorDialog1 = new QColorDialog(this);
    ColorDialog1->setObjectName(QStringLiteral("ColorDialog1"));
    static const QRgb greys[16] = {0xFFFFFF, 0xF0F0F0, 0xE4E4E4, 0xD6D6D6, 0xC8C8C8, 0xBBBBBB, 0xAEAEAE, 0xA0A0A0,
                                   0x939393, 0x868686, 0x787878, 0x6B6B6B, 0x5D5D5D, 0x505050, 0x282828, 0x000000};
    // Custom colours belong to the whole process, not to ColorDialog1, so every QColorDialog
    // offers these greys. The second bound keeps the index within the slots Qt has.
    for (int i = 0; i < 16 && i < QColorDialog::customCount(); ++i)
        QColorDialog::setCustomColor(i, QColor(greys[i]));
    RvHtmlImporter1 = new TRvHtmlImporter(this);
    RvHtmlImporter1->setObjectName(QStringLiteral("RvHtmlImporter1"));
    RvHtmlImporter1->DefaultFontName = QStringLiteral("Tahoma");
    RvHtmlImporter1->DefaultFontSize = 10;

    RVAControlPanel->SetDialogFontName(QStringLiteral("Tahoma"));
    RVAControlPanel->SetColorDialog(ColorDialog1);
    RVAControlPanel->SetTableGridStyle(Qt::SolidLine);
    RVAControlPanel->SetRVFFilter(QStringLiteral("Langtext-Dateien (*.rvf)|*.rvf"));
    RVAControlPanel->SetDefaultExt(QStringLiteral("rvf"));
    RVAControlPanel->SetRVFormatTitle(QStringLiteral("Langtext-Format"));
    RVAControlPanel->SetDefaultFileName(QStringLiteral("Untitled.rvf"));
    RVAControlPanel->SetDefaultFileFormat(ffeCustom);
    RVAControlPanel->SetRVHTMLImporter(RvHtmlImporter1);
    RVAControlPanel->SetRVPrint(RVPrint1);
    RVAControlPanel->SetShowSoftPageBreaks(true);
    RVAControlPanel->SetLanguage(QStringLiteral("German"));
    RVAControlPanel->Loaded();
    FormCreate();
}

TFRVController::~TFRVController()
{
    // Must run here, while the child components still exist; the base class deletes them after
    // this body.
    FormDestroy();
}

// The action module comes first because the menu, the ActionAdded connection and the captions all
// read from it.
void TFRVController::FormCreate()
{
    // 1 the action module (the owner's; here the controller's own child)
    ActionModule = new TrvActionsResource(this);
    // 2 the context menu
    PopupMenu = new TRVAPopupMenu(this);
    PopupMenu->setObjectName(QStringLiteral("RVAPopupMenu"));
    PopupMenu->SetActionList(ActionModule->ActionList1);
    // One menu serves all editors; its event is passed on to ActivePopupEvent, which
    // ActivateRVEditor exchanges for the active editor's own.
    PopupMenu->OnPopup = [this](QObject* sender) { RVAPopupMenuPopup(sender); };
    // 3 focus and active window
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { FocusChanged(now); });
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { ActiveWindowChanged(); });
    // 4 the save command's file report (once the file commands exist)
    connect(ActionModule, &TrvActionsResource::ActionAdded, this, [this](TrvCustomAction* a) {
        if (auto* save = qobject_cast<TrvActionSave*>(a))
            connect(save, &TrvActionSave::DocumentFileChanged, this, &TFRVController::ForwardDocumentFileChange);
        MarkCaption(a);
        // Windows registered earlier received only the commands that existed then, so a new one is
        // handed to each of them here.
        for (TRegistration* r : std::as_const(Registrations()))
            if (r->Owner && !r->Owner->actions().contains(a))
                r->Owner->addAction(a);
    });
    // 5 the spell checker's set-up
    RVSpell1 = InstallControllerSpelling(this);
    // 6 texts
    UpdateActionTexts(this);
    UpdateActionTexts(ActionModule->ActionList1);
    for (TrvCustomAction* a : ActionsOf(ActionModule->ActionList1))
        MarkCaption(a);
    // 7
    Stopping = false;
    // 8
    DoFormSetup(this, true);
}

void TFRVController::FormDestroy()
{
    // The test keeps a second controller's end from clearing the pointer to the shared one.
    if (gController == this)
        gController = nullptr;
    if (RVAControlPanel)
        RVAControlPanel->SetDefaultControl(nullptr);
}

TrvCustomAction* TFRVController::Action(TRVActionId id) const
{
    return ActionModule ? ActionModule->Action(id) : nullptr;
}

TrvCustomAction* TFRVController::Action(const QString& name) const
{
    return ActionModule ? ActionModule->Action(name) : nullptr;
}

void TFRVController::FocusChanged(QWidget* now)
{
    // Focus on nothing, or on a widget outside any editor, leaves the last editor active, so a
    // command used from a tool bar still has its target.
    if (QCoreApplication::closingDown() || !now)
        return;
    if (EditorOf(now))
        ActivateRVEditor(now);
}

void TFRVController::ActiveWindowChanged()
{
    if (QCoreApplication::closingDown())
        return;
    QWidget* form = QApplication::activeWindow();
    // When the window's focus already lies in an editor, FocusChanged deals with it. Otherwise the
    // first usable editor of the window becomes the active one, without moving the focus.
    if (!form || EditorOf(form->focusWidget()))
        return;
    if (TLongTextEdit* e = FindFocusableRVEditor(form))
        ActivateRVEditor(e);
}

void TFRVController::EditorSpellingCheck(TLongTextEdit* sender, const QString& word, int, bool& misspelled)
{
    const auto& acceptable = RVEditorSeams().WordAcceptable;
    // Without a word test, or while live spelling does not run for this editor, the answer is
    // false and nothing gets marked.
    misspelled = acceptable && LiveSpellingRuns(sender, RVSpell1) && !acceptable(word);
}

void TFRVController::EditorCurTextStyleChanged(TLongTextEdit* sender)
{
    if (Stopping || QCoreApplication::closingDown())
        return;
    TLongTextEdit* active = GetActiveRVEditor();
    // Only the active editor may fill the font boxes, and only while the focus is in an editor; a
    // change made from elsewhere, such as the tool bar, is not echoed back.
    if (!active || !EditorOf(QApplication::focusWidget()) || sender != active)
        return;
    Updating = true;
    const QTextCharFormat f = active->currentCharFormat();
    const QFont def = active->document()->defaultFont();
    // A format without its own family or size falls back to the document's default font. A size of
    // 10.5 shows as 11; an unset one reads 0 and takes the default's, or 10 if that font is sized
    // in pixels and reports -1.
    QString family = f.fontFamilies().toStringList().value(0);
    if (family.isEmpty())
        family = def.family();
    int size = qRound(f.fontPointSize());
    if (size <= 0)
        size = def.pointSize() > 0 ? def.pointSize() : 10;
    if (TFToolbar* bar = gCurrentToolbar)
        bar->ShowFont(family, size);
    Updating = false;
}

void TFRVController::EditorJump(TLongTextEdit*, const QString& target)
{
    const QString link = target.trimmed();
    if (link.isEmpty())
        return;
    // Links never run programs.
    const QString resolved = ResolveFileLink(link, true);
    // Both the link as written and the file it resolves to are tested, since only the resolved
    // name may show that it is a program. This comes before the OpenLink hook, so the hook does
    // not get such links either.
    if (IsProgramFile(link) || (!resolved.isEmpty() && IsProgramFile(resolved)))
        return;
    if (RVEditorSeams().OpenLink)
        RVEditorSeams().OpenLink(link);
    else
        OpenFileLink(link);
}

void TFRVController::EditorReadHyperlink(TLongTextEdit*, QString& target)
{
    // The hook replaces the built-in step entirely. Without it only line breaks are removed, so a
    // target wrapped as "ab", break, "cd" becomes "abcd".
    if (RVEditorSeams().NormalizeTarget) {
        target = RVEditorSeams().NormalizeTarget(target);
        return;
    }
    target.remove(QLatin1Char('\r'));
    target.remove(QLatin1Char('\n'));
}

void TFRVController::EditorKeyPress(TLongTextEdit* sender, QChar& key)
{
    const TRVEditorSeams& s = RVEditorSeams();
    // An apostrophe triggers correction even when it is not among the editor's delimiters, a space
    // never does. The second test is separate: a comma that is a delimiter first corrects the word
    // and then looks for a URL, while a space does only the latter.
    if (key == QLatin1Char('\'') || (key != QLatin1Char(' ') && sender->Delimiters.contains(key))) {
        if (s.AutoCorrectWord)
            s.AutoCorrectWord(sender);
    }
    if (key == QLatin1Char('\t') || key == QLatin1Char('\r') || key == QLatin1Char(' ') ||
        key == QLatin1Char(',') || key == QLatin1Char(';')) {
        if (s.DetectURL)
            s.DetectURL(sender);
        if (s.TerminateHyperlink)
            s.TerminateHyperlink(sender);
    }
}

void TFRVController::EditorPastePlainText(TLongTextEdit* sender, bool& doDefault)
{
    // Set before any test, so the editor's own paste stays off even when the clipboard has no text
    // or the editor may not be changed.
    doDefault = false;
    const QString text = QApplication::clipboard()->text();
    // textCursor() returns a copy, but inserting through it edits the document: the text replaces
    // the selection and takes the format at the caret.
    if (!text.isEmpty() && sender->CanChange())
        sender->textCursor().insertText(text);
}

void TFRVController::RVAPopupMenuPopup(QObject* sender)
{
    if (ActivePopupEvent)
        ActivePopupEvent(sender);
}

void TFRVController::ForwardDocumentFileChange(QObject* editor, const QString& fileName, int fileFormat, bool isNew)
{
    // sender() is the save command that emitted the signal, which holds only while this runs as a
    // directly connected slot. The editor arrives as a plain object and becomes null if it is not
    // a long-text editor.
    if (OnDocumentFileChange)
        OnDocumentFileChange(sender(), qobject_cast<TLongTextEdit*>(editor), fileName, fileFormat, isNew);
}

// ---- spelling dialogs ----

// The window a spelling dialog serves: the owner's window, else the active editor's.
// Never this hidden form: a modal editor would block a dialog it owned.
QWidget* TFRVController::SpellDialogOwner(QWidget* owner) const
{
    if (owner)
        return owner->window();
    if (TLongTextEdit* e = RVAControlPanel ? RVAControlPanel->DefaultControl() : nullptr)
        return e->window();
    // Without an owner or an active editor the dialog goes above the current modal window, else
    // the active window; the result can still be null.
    return QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
}

QDialog* TFRVController::SpellCreateSpellDialog(bool create, QDialog* dialog, QWidget* owner)
{
    // Two jobs in one call: with create false the given dialog is deleted, otherwise a new one is
    // made and the given one is ignored.
    if (!create) {
        delete dialog;
        return nullptr;
    }
    const auto& make = RVSpellDialogFactory().SpellDialog;
    return make ? make(SpellDialogOwner(owner)) : nullptr;
}

void TFRVController::ShowSpellDialog(QPointer<QDialog>& open, const std::function<QDialog*()>& make, bool turnLoop)
{
    // The caller's member doubles as a lock: while its dialog is open, a second request from the
    // nested event loop returns at once.
    if (open || !make)
        return;
    ShowBusyCursor();
    // Runs on every way out, also when no dialog was made: it deletes the dialog, frees the slot
    // for the next call and undoes the busy cursor.
    struct TCleanup {
        QPointer<QDialog>& open;
        ~TCleanup()
        {
            delete open.data();
            open = nullptr;
            ResetScreenCursor();
        }
    } cleanup{open};
    if (turnLoop)
        QCoreApplication::processEvents();
    open = make();
    if (!open)
        return;
    if (turnLoop) {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    if (auto* form = qobject_cast<TForm*>(open.data())) {
        form->ShowModal();
    } else {
        TKeysBack keys(open.data());
        open->exec();
        keys.Restore();
    }
}

void TFRVController::SpellShowConfigDialog(QWidget* owner)
{
    const auto& f = RVSpellDialogFactory().ConfigDialog;
    // The lambda captures by reference, which holds because ShowSpellDialog calls it before
    // returning. The re-ranking below follows even if no dialog was opened.
    ShowSpellDialog(ConfigDialog, f ? std::function<QDialog*()>([&] { return f(SpellDialogOwner(owner)); }) : nullptr,
                    false);
    if (RVEditorSeams().ReRankDictionaries)
        RVEditorSeams().ReRankDictionaries();
}

void TFRVController::SpellShowCustomDictionariesDialog(QWidget* owner)
{
    const auto& f = RVSpellDialogFactory().CustomDictionariesDialog;
    ShowSpellDialog(CustomDictionariesDialog,
                    f ? std::function<QDialog*()>([&] { return f(SpellDialogOwner(owner)); }) : nullptr,
                    true);
    if (RVEditorSeams().ReRankDictionaries)
        RVEditorSeams().ReRankDictionaries();
}

void TFRVController::SpellShowEditCustomDictionaryDialog(QWidget* owner, const QString& customDictionary)
{
    const auto& f = RVSpellDialogFactory().EditCustomDictionaryDialog;
    ShowSpellDialog(EditCustomDictionaryDialog,
                    f ? std::function<QDialog*()>([&] { return f(SpellDialogOwner(owner), customDictionary); }) : nullptr,
                    false);
    if (RVEditorSeams().ReloadDictionaries)
        RVEditorSeams().ReloadDictionaries();
}

void TFRVController::SpellShowEndMessage()
{
    RVAShowBox(QStringLiteral("Die Rechtschreibprüfung ist <B>beendet</B>."), QString(), TRVABoxIcon::Information);
}

// ---- unit operations ----

bool IsHostedModule()
{
    return false;
}

QObject* GetProviderApplication()
{
    QObject* app = QCoreApplication::instance();
    if (!app)
        qWarning("ProviderApplication <b>nicht</b> gesetzt!");
    return app;
}

TFRVController* GetRVController()
{
    if (!gController) {
        // Called only for its warning when there is no application object; the result is not used.
        GetProviderApplication();
        // It has no parent, so it lives until FreeRVController deletes it.
        gController = new TFRVController(nullptr);
    }
    return gController;
}

TFRVController* RVControllerIfAny()
{
    return gController;
}

void FreeRVController()
{
    // The controller goes first. Editors that live on keep their handlers, which find their weak
    // pointer null and do nothing; only then are the registrations deleted.
    delete gController;
    gController = nullptr;
    ForgetFileDialogFolders();   // the session's folders go with its commands
    qDeleteAll(Registrations());
    Registrations().clear();
}

TLongTextEdit* GetActiveRVEditor()
{
    return gController ? gController->RVAControlPanel->DefaultControl() : nullptr;
}

TFToolbar* CurrentRVToolbar()
{
    return gCurrentToolbar;
}

QList<const TRVED*> RVEditorRegistrations()
{
    // Clears out dead entries so that each returned record has an editor. The records still belong
    // to the list, so use them at once and do not keep them.
    DropDead();
    QList<const TRVED*> list;
    for (const TRegistration* r : std::as_const(Registrations()))
        list << r;
    return list;
}

void RegisterRVEditors(const QList<TLongTextEdit*>& editors, const QList<QWidget*>& toolbarHosts,
                       const QList<quint16>& options, const QList<TRVNotifyEvent>& popupEvents,
                       const TRulerPair& rulers, QWidget* toolbarParent, QWidget* owner,
                       const TRVTextBlockEvent& textBlockEvent, const TFontInfo* fontInfo)
{
    // Creates the controller on first use. The lists run parallel by index and may be shorter than
    // the editors: with editors A and B and options {6}, A gets 6 and B the default 14.
    TFRVController* c = GetRVController();
    TActionsOff off(c);
    if (!c)
        return;
    c->ActiveHorzRuler = nullptr;
    c->ActiveVertRuler = nullptr;
    DropDead();
    TFToolbar* bar = nullptr;
    for (int k = 0; k < editors.size(); ++k) {
        TLongTextEdit* editor = editors.at(k);
        const quint16 opts = k < options.size() ? options.at(k) : kDefaultOptions;
        // One tool bar is made per call, with the first entry's options, and is shared by all its
        // editors. It is made even when that first editor is null.
        if (k == 0 && toolbarParent) {
            bar = new TFToolbar(owner);
            bar->Init(c, fontInfo);
            bar->setParent(toolbarParent);
            bar->ApplyOptions(opts);
            bar->show();
        }
        if (!editor)
            continue;
        if (RVEditorSeams().DuringRegistration)
            RVEditorSeams().DuringRegistration();
        auto* r = new TRegistration;
        r->Style = editor->document();
        r->Editor = editor;
        r->Options = opts;
        r->OnPopup = k < popupEvents.size() ? popupEvents.at(k) : TRVNotifyEvent();
        r->ToolbarHost = k < toolbarHosts.size() ? toolbarHosts.at(k) : nullptr;
        r->HorzRuler = rulers.Horz;
        r->VertRuler = rulers.Vert;
        r->Toolbar = bar;
        r->OnTextBlock = textBlockEvent;
        r->Owner = owner ? owner : editor->window();
        if (bar) {
            bar->OnTextBlock = textBlockEvent;
            bar->fsTextBlock->setVisible(bool(textBlockEvent));
        }
        Registrations().append(r);
        // Queued, so the clean-up runs from the event loop and not in the middle of a walk through
        // the list that happens to destroy an editor. With the controller as context, the
        // connection ends when it does.
        QObject::connect(editor, &QObject::destroyed, c, [] { DropDead(); }, Qt::QueuedConnection);
        // Each pass replaces the one before, so the last editor that is not null ends up as the
        // default control.
        c->RVAControlPanel->SetDefaultControl(editor);
        // Handlers.
        // The handlers stay with the editor after it is let go of (a deferred delete may wait
        // behind its queued spelling check): they hold the controller weakly.
        const QPointer<TFRVController> weak(c);
        if (RVEditorSeams().WordAcceptable)
            editor->OnSpellingCheck = SpellingCheckOf(weak);
        // Also true for a handler the editor had before. Option bit 2 is not consulted here;
        // ActivateRVEditor applies it for editors with a tool bar.
        if (editor->OnSpellingCheck)
            editor->CheckSpelling();
        editor->OnCurTextStyleChanged = [weak](TLongTextEdit* s) {
            if (weak)
                weak->EditorCurTextStyleChanged(s);
        };
        editor->OnJump = [weak](TLongTextEdit* s, const QString& t) {
            if (weak)
                weak->EditorJump(s, t);
        };
        editor->OnReadHyperlink = [weak](TLongTextEdit* s, QString& t) {
            if (weak)
                weak->EditorReadHyperlink(s, t);
        };
        editor->OnKeyPress = [weak](TLongTextEdit* s, QChar& key) {
            if (weak)
                weak->EditorKeyPress(s, key);
        };
        // Bit 9 has the value 512, so 526 (512 + 14) adds plain-text paste to the defaults.
        // Clearing the drop formats goes with it.
        if (opts & (1 << 9)) {
            editor->OnPaste = [weak](TLongTextEdit* s, bool& d) {
                if (weak)
                    weak->EditorPastePlainText(s, d);
            };
            editor->AcceptDragDropFormats.clear();
        }
        AddModuleActions(r->Owner);
    }
}

void ActivateRVEditor(QWidget* control)
{
    if (QCoreApplication::closingDown())
        return;
    TFRVController* c = gController;
    TActionsOff off(c);
    if (c && control) {
        DropDead();
        for (TRegistration* r : std::as_const(Registrations())) {
            TLongTextEdit* editor = r->Editor;
            // The control may be the editor or its direct child, such as the viewport that reports
            // the focus; deeper children do not match. The first matching registration wins if an
            // editor was registered twice.
            if (!editor || (editor != control && editor != control->parentWidget()))
                continue;
            c->RVAControlPanel->SetDefaultControl(editor);
            c->PopupMenu->SetActionList(c->ActionModule->ActionList1);
            SetPopupMenu(editor, c->PopupMenu);
            c->ActiveStyle = r->Style;
            c->ActiveHorzRuler = r->HorzRuler;
            c->ActiveVertRuler = r->VertRuler;
            c->ActivePopupEvent = r->OnPopup;
            for (QWidget* ruler : {c->ActiveHorzRuler.data(), c->ActiveVertRuler.data()}) {
                // A ruler can be shared by several editors, so the property records whom it serves
                // now. It is rebound only on a change and is disabled while that happens.
                if (!ruler || ruler->property("RVEditor").value<QObject*>() == editor)
                    continue;
                ruler->setEnabled(false);
                ruler->setProperty("RVEditor", QVariant::fromValue<QObject*>(editor));
                ruler->update();
                ruler->setEnabled(true);
            }
            gCurrentToolbar = r->Toolbar;
            if (TFToolbar* bar = r->Toolbar) {
                bar->setEnabled(true);
                bar->ApplyOptions(r->Options);
                // Remembers whether checking was on, so the whole text is checked only when it is
                // switched on, not at each return of the focus. Options 14 have bit 2 (14 & 4 = 4)
                // and check; options 10 do not, and existing marks are cleared.
                const bool had = bool(editor->OnSpellingCheck);
                if ((r->Options & (1 << 2)) && RVEditorSeams().WordAcceptable) {
                    editor->OnSpellingCheck = SpellingCheckOf(c);
                    if (!had)
                        editor->CheckSpelling();
                } else {
                    editor->OnSpellingCheck = nullptr;
                    if (had)
                        editor->ClearMisspellings();
                }
                PlaceToolbar(bar, editor, r->ToolbarHost);
                // The font boxes show the caret's font of the editor that now has the keys.
                c->EditorCurTextStyleChanged(editor);
            }
            break;
        }
    }
    // Runs even if no registration matched; the current tool bar is then unchanged and stays
    // enabled while the others are disabled.
    for (TRegistration* r : std::as_const(Registrations()))
        if (r->Toolbar && r->Toolbar != gCurrentToolbar)
            r->Toolbar->setEnabled(false);
}

void UnregisterRVEditor(TLongTextEdit* editor)
{
    // The marks are cleared before the registration is deleted, while the editor is still known.
    StopLiveSpelling(editor);
    TFRVController* c = gController;
    TActionsOff off(c);
    for (int i = 0; i < Registrations().size(); ++i) {
        // A null editor must not match: a dead entry's Editor is null too, and those are left to
        // DropDead below.
        if (Registrations().at(i)->Editor != editor || !editor)
            continue;
        delete Registrations().takeAt(i);
        // ActiveStyle may refer to this editor's document, so it is dropped; the next activation
        // sets it again.
        if (c)
            c->ActiveStyle = nullptr;
        break;
    }
    DropDead();
    ReleaseSpellingWhenIdle(c);
}

void StopLiveSpelling(TLongTextEdit* editor)
{
    if (!editor)
        return;
    // Only the marks go. OnSpellingCheck stays in place, so a later check by the editor can still
    // ask the controller.
    editor->ClearMisspellings();
}

TLongTextEdit* FindFocusableRVEditor(QWidget* root)
{
    if (!root)
        return nullptr;
    // Depth first in child order: an editor nested in the first child is found before one that is
    // itself the second child. The root itself is not tested.
    for (QObject* child : root->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w)
            continue;
        if (auto* e = qobject_cast<TLongTextEdit*>(w); e && e->isEnabled() && e->isVisible() &&
                                                       e->focusPolicy() != Qt::NoFocus)
            return e;
        if (TLongTextEdit* e = FindFocusableRVEditor(w))
            return e;
    }
    return nullptr;
}
