// The text box forms: find, printing and the large text window; beep and print hooks.
#include "editcontrols/textbox.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QSizeGrip>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include "editcontrols/dcedit.h"
#include "editcontrols/textblockparam.h"
#include "editcontrols/editdraw.h"
#include "foundation/apperrors.h"
#include "foundation/classregistry.h"
#include "foundation/filelinks.h"
#include "foundation/messagebox.h"
#include "platform/db/dataset.h"
#include "platform/numfmt.h"
#include "platform/textcodec.h"
#include "uikit/editpopup.h"
#include "uikit/flatbutton.h"
#include "uikit/flatcontrols.h"
#include "uikit/datamodule.h"
#include "uikit/formlook.h"
#include "foundation/glyphs.h"
#include "uikit/placement.h"
#include "uikit/channels.h"
#include "uikit/richeditlinks.h"

namespace {

// Runs a memo window with text search, printing, spell checking and text-block insertion.
// ShowFullMemo creates the form by class name, hands it the parameters and shows it modally;
// FormShow fills the editor from them, and FertigClick writes the lines back if the text is
// editable and short enough. The base class searches and prints through virtual accessors, so the
// derived constructor must build its controls before it calls FormCreate. Text blocks come from a
// second window that gets the editor as its target. Process-wide hooks can replace the beep, the
// print dialogs and the spell checker lookup.
std::function<void(int)> gBeepHook;
std::function<bool(QPrinter&)> gPrintHook;
std::function<TAutoLiveSpell*()> gSpellFinder;

const char kFormClass[] = "TFMemoAdrFullform";
const char kInsertTextBlockClass[] = "TInsertTextBlockClass";
const char kSimpleTextBlocksClass[] = "TGetSimpleTextBlocks";
const char kDefaultPlacement[] = "StandardMemo.Frm";
// Height kept below the hint label when the form has to grow: the button row takes 35 of it, which
// leaves 115 for the editor.
constexpr int kLabelExtraHeight = 150;
constexpr int kTabStop = 53;

TFlatButton* MakeButton(QWidget* parent, const QString& name, const QString& caption)
{
    auto* b = new TFlatButton(parent);
    b->setObjectName(name);
    b->SetCaption(caption);
    return b;
}

} // namespace

// Only a hook gets to see the type; the Qt beep has no such argument, so the value is dropped
// there.
void MessageBeep(int type)
{
    if (gBeepHook) {
        gBeepHook(type);
        return;
    }
    QApplication::beep();
}

void SetMessageBeepHook(std::function<void(int)> hook) { gBeepHook = std::move(hook); }

// An installed hook replaces the dialog entirely: it may set up the printer itself, and its result
// counts as the user's answer. False means cancelled.
bool ExecPrintDialog(QPrinter& printer, QWidget* parent)
{
    if (gPrintHook)
        return gPrintHook(printer);
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

void SetPrintDialogHook(std::function<bool(QPrinter&)> hook) { gPrintHook = std::move(hook); }

namespace {
std::function<bool(const TPrintDialogRequest&, TPrintDialogChoice&)> gPrintChoiceHook;
}

// Translates a request into printer settings, lets the user change them and reads the result back
// into choice. On cancel choice stays untouched. The choice hook bypasses all of this, while the
// plain print hook replaces only the dialog, so the settings before it and the translation after
// it still run.
bool ExecPrintDialogChoice(const TPrintDialogRequest& request, TPrintDialogChoice& choice, QWidget* parent)
{
    if (gPrintChoiceHook)
        return gPrintChoiceHook(request, choice);
    QPrinter printer(QPrinter::HighResolution);
    // "Default" is a placeholder and not a printer name, so it must not reach setPrinterName; the
    // printer then keeps the one Qt picked. The way back below turns an empty name into "Default"
    // again.
    if (!request.Printer.isEmpty() && request.Printer != QLatin1String("Default"))
        printer.setPrinterName(request.Printer);
    // At least one copy is asked for, so a request of 0 becomes 1.
    printer.setCopyCount(std::max(1, request.Copies));
    printer.setCollateCopies(request.Collate);
    printer.setFromTo(request.FromPage, request.ToPage);
    bool ok = false;
    if (gPrintHook) {
        ok = gPrintHook(printer);
    } else {
        QPrintDialog dialog(&printer, parent);
        dialog.setMinMax(request.MinPage, request.MaxPage);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
        dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
        ok = dialog.exec() == QDialog::Accepted;
    }
    if (!ok)
        return false;
    // A file name is passed on only for PDF output; an empty OutputFile therefore means a real
    // printer was chosen.
    choice.OutputFile = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
    choice.Printer = printer.printerName().isEmpty() ? QStringLiteral("Default") : printer.printerName();
    choice.Copies = std::max(1, printer.copyCount());
    choice.Collate = printer.collateCopies();
    // Automatic duplex is reported like long side (2), short side is 1, and everything else counts
    // as single-sided (0).
    switch (printer.duplex()) {
    case QPrinter::DuplexShortSide: choice.Duplex = 1; break;
    case QPrinter::DuplexLongSide:
    case QPrinter::DuplexAuto: choice.Duplex = 2; break;
    default: choice.Duplex = 0; break;
    }
    switch (printer.printRange()) {
    case QPrinter::PageRange: choice.Range = TPrintDialogChoice::PageRange; break;
    case QPrinter::Selection: choice.Range = TPrintDialogChoice::Selection; break;
    default: choice.Range = TPrintDialogChoice::AllPages; break;
    }
    choice.From = printer.fromPage();
    choice.To = printer.toPage();
    return true;
}

void SetPrintDialogChoiceHook(std::function<bool(const TPrintDialogRequest&, TPrintDialogChoice&)> hook)
{
    gPrintChoiceHook = std::move(hook);
}

// If a finder is installed its answer is final, even when it is null. Otherwise only the direct
// children of the first data module are searched, and the first match wins. Callers must cope with
// null.
TAutoLiveSpell* FindAutoLiveSpell()
{
    if (gSpellFinder)
        return gSpellFinder();
    const QList<TDataModule*>& modules = TDataModule::DataModules();
    if (modules.isEmpty())
        return nullptr;
    for (QObject* child : modules.first()->children())
        if (auto* spell = dynamic_cast<TAutoLiveSpell*>(child))
            return spell;
    return nullptr;
}
void SetAutoLiveSpellFinder(std::function<TAutoLiveSpell*()> finder) { gSpellFinder = std::move(finder); }

// ---- TBaseTextBox ----

TBaseTextBox::TBaseTextBox(QWidget* owner) : TFTorvelChannel(owner) {}

TBaseTextBox::~TBaseTextBox() = default;

// Has to be called from the derived constructor: from the base constructor the virtual
// InitControls would not reach the derived class, and the controls it connects would not exist
// yet.
void TBaseTextBox::FormCreate()
{
    matches_.clear();
    InitControls();
}

void TBaseTextBox::keyPressEvent(QKeyEvent* e)
{
    FormKeyDown(e);
    if (!e->isAccepted())
        TFTorvelChannel::keyPressEvent(e);
}

// Searches while the user types. The search leaves lastSearched_ equal to the typed text, so a
// following Enter or Down moves to the second match instead of starting over.
void TBaseTextBox::FindEditChange()
{
    TFlatButtonBase* prev = FindPreviousButton();
    TFlatButtonBase* next = FindNextButton();
    const QString text = FindEdit() ? FindEdit()->text() : QString();
    if (prev)
        prev->setEnabled(false);
    if (next)
        next->setEnabled(!text.isEmpty());
    // A change signal that brings the same text again must not search, because FindButtonClick
    // would take it for a step to the next match.
    if (text != lastTyped_) {
        lastTyped_ = text;
        FindButtonClick(next);
    }
}

// Accepts the event only for the keys it handles; eventFilter relies on this to decide whether the
// search field still gets the key.
void TBaseTextBox::FindEditKeyDown(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Down) {
        FindButtonClick(FindNextButton());
        e->accept();
    } else if (e->key() == Qt::Key_Up) {
        FindButtonClick(FindPreviousButton());
        e->accept();
    }
}

// Works in two modes. A text that differs from lastSearched_ collects all match positions from the
// start of the document and shows the first one; the same text only moves index_ by one, backwards
// if the sender is the previous button and forwards for any other sender.
void TBaseTextBox::FindButtonClick(QObject* sender)
{
    TRichEditWithLinks* editor = Editor();
    if (!editor || !FindEdit())
        return;
    const QString text = FindEdit()->text();
    if (text != lastSearched_) {
        QTextCursor caret = editor->textCursor();
        caret.setPosition(0);
        editor->setTextCursor(caret);
        lastSearched_ = text;
        matches_.clear();
        index_ = 0;
        QTextDocument* doc = editor->document();
        int pos = 0;
        // An empty text skips the loop and ends up without matches. Each search resumes at the end
        // of the last hit, so matches never overlap: "aa" in "aaaa" is found at 0 and 2.
        while (!text.isEmpty()) {
            const QTextCursor hit = doc->find(text, pos);
            if (hit.isNull())
                break;
            matches_.append(hit.selectionStart());
            pos = hit.selectionEnd();
        }
        if (matches_.isEmpty()) {
            MessageBeep(0);
        } else {
            ShowMatch();
            // ShowMatch has just enabled both buttons, but there is nothing before the first
            // match.
            if (FindPreviousButton())
                FindPreviousButton()->setEnabled(false);
        }
        return;
    }
    // index_ may leave the valid range here, to -1 or to the number of matches; ShowMatch brings
    // it back.
    index_ += sender == FindPreviousButton() ? -1 : 1;
    ShowMatch();
}

// Selects the match at index_, or notices that a step went too far. With three matches, a step
// from index 2 gives 3: index_ returns to 2, the selection stays where it was and the next button
// is disabled. A button thus goes grey on the step past the end, not on reaching the last match.
void TBaseTextBox::ShowMatch()
{
    TFlatButtonBase* prev = FindPreviousButton();
    TFlatButtonBase* next = FindNextButton();
    if (prev)
        prev->setEnabled(true);
    if (next)
        next->setEnabled(true);
    const int n = int(matches_.size());
    if (index_ >= 0 && index_ < n) {
        QTextCursor c = Editor()->textCursor();
        c.setPosition(matches_[index_]);
        // The anchor stays at the start of the match and the caret goes behind it, so "Tel" found
        // at 10 selects 10 to 13.
        c.setPosition(matches_[index_] + int(lastSearched_.size()), QTextCursor::KeepAnchor);
        Editor()->setTextCursor(c);
        Editor()->ensureCursorVisible();
    } else if (index_ >= n) {
        // qMax keeps the index at 0 when there are no matches at all, where n - 1 would be -1.
        index_ = qMax(0, n - 1);
        if (next)
            next->setEnabled(false);
    } else {
        index_ = 0;
        if (prev)
            prev->setEnabled(false);
    }
}

void TBaseTextBox::PrintText()
{
    TRichEditWithLinks* editor = Editor();
    if (!editor)
        return;
    QPrinter printer(QPrinter::HighResolution);
    if (!ExecPrintDialog(printer, this))
        return;
    RunGuarded([&] { editor->document()->print(&printer); });
}

// ---- TFMemoAdrFullform ----

TFMemoAdrFullform::TFMemoAdrFullform(QWidget* owner) : TBaseTextBox(owner)
{
    setObjectName(QStringLiteral("FMemoAdrFullform"));
    SetCaption(QStringLiteral("Text"));
    resize(412, 242);
    setMinimumWidth(412);
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(MenuFontOf(QStringLiteral("Tahoma"), 11));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    HtmlLabel = new QLabel(this);
    HtmlLabel->setObjectName(QStringLiteral("HtmlLabel"));
    HtmlLabel->setTextFormat(Qt::RichText);
    HtmlLabel->setWordWrap(true);
    // Links must not be opened by the label itself: a click arrives as linkActivated, and
    // InsertLabelLink writes the target into the text.
    HtmlLabel->setOpenExternalLinks(false);
    HtmlLabel->setMargin(6);
    HtmlLabel->hide();
    connect(HtmlLabel, &QLabel::linkActivated, this, [this](const QString& link) { InsertLabelLink(link); });
    layout->addWidget(HtmlLabel);

    editor_ = new TRichEditWithLinks(this);
    editor_->setObjectName(QStringLiteral("Editor"));
    QFont ef(QStringLiteral("Tahoma"));
    ef.setPixelSize(13);
    editor_->setFont(ef);
    editor_->SetPlainText(true);
    editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    editor_->OnHyperlinkClicked = [](QObject*, int, int, const QString& text) { OpenFileLink(text); };
    // The channel callback gets every key code as text before the form reacts, so it hears of
    // Escape before the window is cancelled.
    editor_->OnKeyDown = [this](QObject*, QKeyEvent* e) {
        DoChannelCallback(QString::number(e->key()), 0, 0);
        FormKeyDown(e);
    };
    layout->addWidget(editor_, 1);

    Panel2 = new TFlatPanel(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(35);
    layout->addWidget(Panel2);
    auto* bottom = new QHBoxLayout(Panel2);
    bottom->setContentsMargins(4, 5, 0, 5);
    bottom->setSpacing(4);
    FstextBlock = new TFlatSpeedButton(Panel2);
    FstextBlock->setObjectName(QStringLiteral("FstextBlock"));
    FstextBlock->SetCaption(QStringLiteral("Text [F8]"));
    FstextBlock->setToolTip(QStringLiteral("Textblock einfügen"));
    FstextBlock->SetLayout(blGlyphRight);
    FstextBlock->setFixedWidth(80);
    FstextBlock->OnClick = [this](QObject*) { TextBlockClick(); };
    bottom->addWidget(FstextBlock);
    DFIND = new TDCChoiceEdit(Panel2);
    DFIND->setObjectName(QStringLiteral("DFIND"));
    DFIND->SetEmptyText(QStringLiteral("Suchen"));
    DFIND->SetDrawStyle(fsFlat);
    DFIND->SetButtonExist(false);
    DFIND->DataDraggingEnabled = false;
    DFIND->setFixedWidth(120);
    // Sends the field's key presses through eventFilter, where Enter, Up and Down become search
    // steps.
    DFIND->installEventFilter(this);
    bottom->addWidget(DFIND);
    FFINDPRE = MakeButton(Panel2, QStringLiteral("FFINDPRE"), QStringLiteral("<"));
    FFINDNEXT = MakeButton(Panel2, QStringLiteral("FFINDNEXT"), QStringLiteral(">"));
    for (TFlatButton* b : {FFINDPRE, FFINDNEXT}) {
        b->setFixedSize(25, 25);
        b->setEnabled(false);
        bottom->addWidget(b);
    }
    bottom->addStretch(1);
    Panel3 = new TFlatPanel(Panel2);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    bottom->addWidget(Panel3);
    auto* right = new QHBoxLayout(Panel3);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(4);
    FlatButton1 = MakeButton(Panel3, QStringLiteral("FlatButton1"), QStringLiteral("&Abbrechen"));
    FlatButton1->setToolTip(QStringLiteral("ESC bricht ab"));
    FlatButton1->SetModalResult(mrCancel);
    FlatButton1->OnClick = [this](QObject*) { SetModalResult(mrCancel); };
    FlatButton2 = MakeButton(Panel3, QStringLiteral("FlatButton2"), QStringLiteral("&Fertig"));
    FlatButton2->OnClick = [this](QObject*) { FertigClick(); };
    for (TFlatButton* b : {FlatButton1, FlatButton2}) {
        b->setFixedSize(80, 25);
        // Escape (27) cancels and Enter (13) clicks the button that has the focus. Clearing accept
        // in both cases stops the focus from moving on to another control.
        b->OnSelectNext = [this, b](QWidget*&, QWidget*&, quint16 code, bool& accept) {
            if (code == 27) {
                accept = false;
                SetModalResult(mrCancel);
            } else if (code == 13) {
                accept = false;
                b->Click();
            }
        };
        right->addWidget(b);
    }
    SizeGrip = new QSizeGrip(Panel3);
    right->addWidget(SizeGrip, 0, Qt::AlignBottom | Qt::AlignRight);

    PopupMenu = new TRTFoxPopupMenu(this);
    PopupMenu->OnPopup = [this](ToxPopupMenu* sender) { BuildPopup(sender); };
    SetPopupMenu(editor_, PopupMenu);
    // Must stay last, since InitControls connects the search field and the two find buttons
    // created above.
    FormCreate();
}

TFMemoAdrFullform::~TFMemoAdrFullform()
{
    // Covers a form destroyed without FormClose having run. The editor is a child widget and is
    // still alive at this point.
    if (spell_)
        spell_->RemoveEditor(editor_);
}

QLineEdit* TFMemoAdrFullform::FindEdit() { return DFIND; }
TFlatButtonBase* TFMemoAdrFullform::FindPreviousButton() { return FFINDPRE; }
TFlatButtonBase* TFMemoAdrFullform::FindNextButton() { return FFINDNEXT; }

void TFMemoAdrFullform::InitControls()
{
    connect(DFIND, &QLineEdit::textChanged, this, [this] { FindEditChange(); });
    // Enter stays in the search field.
    DFIND->OnSelectNext = [](QWidget*&, QWidget*&, quint16, bool& accept) { accept = false; };
    FFINDPRE->OnClick = [this](QObject* sender) { FindButtonClick(sender); };
    FFINDNEXT->OnClick = [this](QObject* sender) { FindButtonClick(sender); };
}

// Loading in FormShow and saving in FormClose both use this key, so Params must not change its key
// in between or the placement ends up under another name.
QString TFMemoAdrFullform::placementKey() const
{
    return Params && !Params->PlacementKey.isEmpty() ? Params->PlacementKey : QString::fromLatin1(kDefaultPlacement);
}

// Counts the Windows-1252 bytes of each line plus two for its line break, the last line included.
// "ab" and "c" give 4 + 3 = 7; an empty list gives 0.
qint64 TFMemoAdrFullform::LinesByteSize(const QStringList& lines)
{
    qint64 size = 0;
    for (const QString& line : lines)
        size += ToWin1252(line).size() + 2;
    return size;
}

void TFMemoAdrFullform::FormShow()
{
    // Opened without parameters, the form works with default ones, so the code below can use
    // Params without a check.
    if (!Params)
        Params = std::make_unique<TFullMemoInterface>();
    const TFullMemoInterface& p = *Params;
    if (p.SpellCheck) {
        spell_ = FindAutoLiveSpell();
        if (spell_)
            spell_->AddEditor(editor_);
    }
    // The stored placement comes first because the label below may need more height than was
    // saved.
    LoadFormPlacement(this, QString(), placementKey());
    QString title = p.Caption;
    // A caption may carry a hint after the first bar: "Notiz|Bitte kurz" gives the title "Notiz"
    // and the label text "Bitte kurz". Further bars stay in the label text.
    const qsizetype bar = p.Caption.indexOf(u'|');
    if (bar >= 0) {
        title = p.Caption.left(bar);
        HtmlLabel->setText(p.Caption.mid(bar + 1) + QStringLiteral("<br>"));
        HtmlLabel->show();
        // The label wraps, so its height depends on the form's width. If it needs 60, the form
        // must be at least 210 high; a higher form keeps its size.
        const int labelHeight = HtmlLabel->heightForWidth(width());
        if (height() < labelHeight + kLabelExtraHeight)
            resize(width(), labelHeight + kLabelExtraHeight);
        PlaceForm(this);
    }
    SetCaption(title);
    const bool editable = !p.ReadOnly;
    FlatButton1->setVisible(editable);
    editor_->SetLines(p.Lines ? *p.Lines : QStringList());
    editor_->SetReadOnly(p.ReadOnly);
    editor_->SetSelStart(p.CaretPos);
    TClass blockClass = nullptr;
    // The button needs both an active dataset on editable text and a registered window class. F8
    // checks its visibility and so follows the same condition.
    FstextBlock->setVisible(TextBlocksOffered()
                            && FindChannelClass(QLatin1String(kInsertTextBlockClass), blockClass));
    QFont f = editor_->font();
    // Setting a point size replaces the pixel size given in the constructor.
    f.setPointSize(9);
    editor_->setFont(f);
    editor_->setTabStopDistance(kTabStop);
    editor_->SetSelStart(p.CaretPos);
    // A caret position of -1 asks for the focus on the finish button instead of the editor.
    if (p.CaretPos == -1)
        FlatButton2->setFocus();
    else
        editor_->setFocus();
    BringFormToFront(this);
}

void TFMemoAdrFullform::InsertLabelLink(const QString& target)
{
    // Inserting through a text cursor ignores the editor's read-only state, so it has to be
    // checked here.
    if (editor_->isReadOnly())
        return;
    QString text = target;
    // The link target is the text to insert, with [enter] in any case standing for a line break:
    // "A[Enter]B" becomes two lines. A selection in the editor is replaced.
    text.replace(QStringLiteral("[enter]"), QStringLiteral("\n"), Qt::CaseInsensitive);
    editor_->textCursor().insertText(text);
}

void TFMemoAdrFullform::BuildPopup(ToxPopupMenu* sender)
{
    (void)sender;
    PopupMenu->DoUpdateItems();
    // The menu object is reused, so everything behind the standard items is left over from the
    // last opening. Removing from the end keeps the remaining indexes valid; without this the
    // entries would pile up.
    while (PopupMenu->Count() > PopupMenu->StandardItemCount())
        FreeMenuItem(PopupMenu, PopupMenu->Count() - 1);
    const bool editable = Params && !Params->ReadOnly;
    PopupMenu->AddItem(QStringLiteral("-"), 0, nullptr, {});
    const QImage spell = LoadGlyph(QStringLiteral("UISPELL0"));
    TMenuItem* spelling = PopupMenu->AddItem(QStringLiteral("Rechtschreibung"), 0, &spell, [this](TMenuItem*) {
        if (spell_)
            spell_->CheckEditor(editor_, 2);
    });
    spelling->SetEnabled(spell_ && editable);
    PopupMenu->AddItem(QStringLiteral("Drucken"), 0, nullptr, [this](TMenuItem*) { PrintText(); });
    // This check also guarantees that Params and its dataset are not null for the call inside.
    if (TextBlocksOffered())
        RunGuarded([this] {
            // The entry object lives only until the end of this block. The click handler therefore
            // captures the form, which outlasts the menu, and not the entry.
            std::unique_ptr<TFTorvelSimpleChannel> entry =
                CreateSimpleChannel(QLatin1String(kSimpleTextBlocksClass), 0, 0, 0, 0, 0, 0, 0, 0);
            if (auto* blocks = qobject_cast<TSimpleTextBlocks*>(entry.get()))
                blocks->AddTextBlocks(Params->Dataset, PopupMenu,
                                      [this](TMenuItem* item) { InsertTextBlock(item ? item->Tag() : 0); },
                                      QString::number(Params->TextBlockKind), QStringLiteral("0"));
        });
    DoChannelCallback(QString(), 0, 0);
}

bool TFMemoAdrFullform::TextBlocksOffered() const
{
    return Params && !Params->ReadOnly && Params->Dataset && Params->Dataset->Active();
}

// Builds the window without showing it, for both ways of inserting: TextBlockClick lets the user
// choose, InsertTextBlock sends it a block id. Null means that no window could be created.
std::unique_ptr<TFTorvelChannel> TFMemoAdrFullform::CreateTextBlockWindow()
{
    std::unique_ptr<TFTorvelChannel> window = CreateChannelForm(QLatin1String(kInsertTextBlockClass));
    if (!window)
        return nullptr;
    // The window owns its parameters; the dataset travels beside them.
    auto* param = new TTextBlockParam({editor_}, editor_, 0, 0, 0, Params ? Params->TextBlockFlag : 0, 0, 0,
                                      Params ? Params->TextBlockKind : 0);
    // The destroyed signal comes from the QObject destructor, after the window's own destructor
    // has run, so the window can still read its parameters there.
    connect(window.get(), &QObject::destroyed, [param] { delete param; });
    window->ChannelData = param;
    window->ChannelData2 = Params ? Params->Dataset : nullptr;
    return window;
}

void TFMemoAdrFullform::TextBlockClick()
{
    RunGuarded([this] {
        std::unique_ptr<TFTorvelChannel> window = CreateTextBlockWindow();
        if (!window)
            return;
        // Places the window over the right part of the form, 70 percent across plus 2: with left
        // 100 and width 412 it starts at 100 + 288 + 2 = 390.
        window->move(Left() + qRound(Width() * 0.7) + 2, Top());
        // Once release() gives up the pointer nobody else owns the window, so closing must delete
        // it, and its parameters go with it.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window.release()->show();
    });
}

void TFMemoAdrFullform::InsertTextBlock(qint32 id)
{
    RunGuarded([this, id] {
        std::unique_ptr<TFTorvelChannel> window = CreateTextBlockWindow();
        if (!window)
            return;
        // sendEvent returns only after the window has handled the event, so the event may live on
        // the stack and the hidden window may be destroyed right after it.
        TTextBlockEvent request(id);
        QCoreApplication::sendEvent(window.get(), &request);
    });
}

bool TFMemoAdrFullform::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == DFIND && e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        // Key events arrive accepted. Clearing the flag first makes it show whether
        // FindEditKeyDown used the key; if not, it is set again below so that the field gets the
        // event as usual.
        key->ignore();
        FindEditKeyDown(key);
        if (key->isAccepted())
            return true;
        key->accept();
    }
    return TBaseTextBox::eventFilter(watched, e);
}

// Reached both from the form's own key presses and from the editor's OnKeyDown, so Escape and F8
// work in either place.
void TFMemoAdrFullform::FormKeyDown(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        SetModalResult(mrCancel);
        e->accept();
    } else if (e->key() == Qt::Key_F8 && FstextBlock->isVisible()) {
        TextBlockClick();
        e->accept();
    }
}

// Closes with mrOk, but writes to the caller's list only if the text is editable. When the text is
// too long it returns early, and the window stays open with the input intact.
void TFMemoAdrFullform::FertigClick()
{
    const bool editable = Params && !Params->ReadOnly;
    if (editable && Params->MaxBytes >= 1) {
        const qint64 size = LinesByteSize(editor_->Lines());
        // The limit itself is already too much. With MaxBytes 100, a text of 100 bytes is refused,
        // 99 are allowed and the message asks to cut at least 1. A MaxBytes below 1 means no
        // limit.
        if (size >= Params->MaxBytes) {
            MessageBeep(0);
            const auto bytes = [](qint64 n) {
                return FormatFloat(QStringLiteral("#,##0"), double(n)) + (n == 1 ? QStringLiteral(" Byte") : QStringLiteral(" Bytes"));
            };
            const qint64 allowed = Params->MaxBytes - 1;
            SBShowMessage(QStringLiteral("Der Text ist zu lang und kann so nicht übernommen werden.<BR><BR>"
                                         "Er hat <B>%1</B>, erlaubt sind höchstens <B>%2</B>.<BR>"
                                         "Bitte kürzen Sie ihn um mindestens <B>%3</B>.")
                              .arg(bytes(size), bytes(allowed), bytes(size - allowed)),
                          QStringLiteral("Jedes Zeichen zählt ein Byte, jeder Zeilenumbruch zwei."));
            return;
        }
    }
    // The caller's list is changed only here, so cancelling leaves it as it was.
    if (editable && Params->Lines)
        *Params->Lines = editor_->Lines();
    SetModalResult(mrOk);
}

void TFMemoAdrFullform::FormClose(TCloseAction& action)
{
    (void)action;
    // Closing can be signalled more than once; the callback and the saving must happen a single
    // time.
    if (closing_)
        return;
    closing_ = true;
    const int caret = editor_->textCursor().position();
    DoChannelCallback(QString::number(caret), 0, caret);
    SaveFormPlacement(this, QString(), placementKey());
    // Clearing the pointer keeps the destructor from removing the editor a second time.
    if (spell_) {
        spell_->RemoveEditor(editor_);
        spell_ = nullptr;
    }
}

// Returns the modal result, or 0 if the form could not be created or an exception was caught and
// shown.
int ShowFullMemo(quint8 textBlockFlag, int caretPos, bool readOnly, QStringList& lines, const QString& caption,
                 int maxBytes, db::DataSet* dataset, quint8 textBlockKind, const QString& placementKey,
                 bool spellCheck, TChannelCallback callback)
{
    try {
        std::unique_ptr<TFTorvelChannel> form = CreateChannelForm(QLatin1String(kFormClass));
        auto* memo = qobject_cast<TFMemoAdrFullform*>(form.get());
        if (!memo)
            return 0;
        auto params = std::make_unique<TFullMemoInterface>();
        params->TextBlockFlag = textBlockFlag;
        params->CaretPos = caretPos;
        params->ReadOnly = readOnly;
        // Only the address is kept, so the caller's list must live until ShowModal returns, which
        // it does as a reference argument.
        params->Lines = &lines;
        params->Caption = caption;
        params->MaxBytes = maxBytes;
        params->Dataset = dataset;
        params->TextBlockKind = textBlockKind;
        params->PlacementKey = placementKey;
        params->SpellCheck = spellCheck;
        // Must be set before ShowModal, because FormShow would otherwise start with default
        // parameters and an empty text.
        memo->Params = std::move(params);
        memo->OnChannelCallback = std::move(callback);
        return memo->ShowModal();
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
        return 0;
    }
}

// ShowFullMemo asks for the form by its class name and not by its type, so this has to run before
// the first memo is opened.
void RegisterFullMemoClasses()
{
    RegisterClass<TFMemoAdrFullform>();
}
