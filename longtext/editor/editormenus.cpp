// Menus of "Text bearbeiten": templates, the context menu and the window's own commands.
#include "longtext/editor/editormenus.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QSaveFile>
#include <QTextCursor>

#include "foundation/fileutils.h"
#include "foundation/apperrors.h"
#include "foundation/folders.h"
#include "foundation/messagebox.h"
#include "foundation/strutils.h"
#include "foundation/workstation.h"
#include "longtext/actions/rvaction.h"
#include "longtext/actions/rvatext.h"
#include "longtext/actions/tableactions.h"
#include "longtext/editor/defaulteditor.h"
#include "longtext/editor/longtextedit.h"
#include "longtext/editor/pictureresizer.h"
#include "longtext/editor/rvapopupmenu.h"
#include "longtext/editor/rvcontroller.h"
#include "longtext/editor/setupdlg.h"
#include "documents/opensavedialogs.h"
#include "longtext/storage/l2body.h"
#include "uikit/oxmenu.h"
#include "uikit/symboldlg.h"

#include "longtext/capture/capturedlg.h"

// Set by the build once the spreadsheet readers are part of it.
#ifdef PARTLIST_HAVE_SHEETIMPORT
#include "longtext/sheetimport/sheetimport.h"
#else
namespace {
// Without the spreadsheet readers every file is refused.
bool InsertSpreadsheetFile(TLongTextEdit*, const QString& fileName)
{
    // The message text is HTML, so the file name is escaped first; a name holding "&" or an angle
    // bracket would otherwise be read as markup.
    SBShowMessage(QStringLiteral("Die Datei <b>%1</b> kann nicht als Excel-Datei gelesen werden.")
                      .arg(HtmlEscape(QFileInfo(fileName).fileName())));
    // The user has been told by now, so SheetImportClick can drop this result.
    return false;
}
} // namespace
#endif

namespace {

const QString kDialogName = QStringLiteral("TDefaultLongTextEditor");
const QString kTemplateFilter = QStringLiteral("Vorlage|*.RVF");
const QString kTemplateExt = QStringLiteral("RVF");
// Every type the spreadsheet import reads (the open dialog matches without regard to case).
const QString kSheetImportFilter = QStringLiteral(
    "Excel- oder CSV-Dateien|*.xls;*.xlsx;*.csv|Excel-Dateien|*.xls;*.xlsx|CSV-Dateien|*.csv");
// Counts the characters of the raw name, before escaping and without the three dots, so a cut name
// shows as 83 characters behind the prefix.
constexpr int kMaxCaptionName = 80;

TMenuItem* NewItem(QObject* owner, const QString& caption, const char* name = nullptr)
{
    auto* item = new TMenuItem(owner);
    item->SetCaption(caption);
    if (name)
        item->setObjectName(QLatin1String(name));
    return item;
}

TMenuItem* NewSeparator(QObject* owner)
{
    return NewItem(owner, QStringLiteral("-"));
}

// A TRVAPopupMenu gets the separator through its own AddSeparator. In another menu it is added
// only behind an item that is no separator itself, so the menu neither starts with a line nor
// shows two in a row.
void AddSeparatorTo(ToxPopupMenu* menu)
{
    if (auto* popup = qobject_cast<TRVAPopupMenu*>(menu)) {
        popup->AddSeparator();
        return;
    }
    if (menu->Count() > 0 && !menu->Items(menu->Count() - 1)->IsSeparator())
        menu->Add(NewSeparator(menu));
}

// A menu item mirroring a command: caption, hint, icon and state follow it; a caption
// given here stays instead of the command's.
TMenuItem* CommandItem(TrvCustomAction* a, QObject* owner, const QString& caption = {})
{
    TMenuItem* item = MakeActionItem(a, owner, caption);
    // The item is the context object of the connection, so the link ends when the item is
    // destroyed, while the command lives on. The caption is captured by value; an empty one means
    // that the command's text is taken again at each change.
    QObject::connect(a, &QAction::changed, item, [a, item, caption] {
        item->SetCaption(caption.isEmpty() ? a->text() : caption);
        item->SetHint(a->statusTip());
        item->setToolTip(a->OffReason());
        item->setIcon(a->icon());
        item->setEnabled(a->isEnabled());
        item->setVisible(a->isVisible());
        if (a->isCheckable())
            item->SetChecked(a->isChecked());
    });
    return item;
}

QString TemplateError(const QString& fileName, const char* what)
{
    // One arg call fills both placeholders in a single pass, so a file named "100%2.RVF" keeps its
    // "%2"; with two chained calls the second would write into the name. The second value is the
    // participle that ends the sentence, "gelesen" or "gespeichert".
    return QStringLiteral("Die Vorlage <b>%1</b> kann nicht %2 werden.")
        .arg(HtmlEscape(QFileInfo(fileName).fileName()), QLatin1String(what));
}

} // namespace

// ---- templates ----

QString TemplateItemPrefix()
{
    // The bold and font tags at the end stay open, so the text appended to the prefix shows in
    // their blue. That text has to be escaped by whoever appends it.
    return QStringLiteral("</b><FONT color=\"#808080\">Einfügen: </Font><b><FONT color=\"#0000FF\">");
}

// Does more than build a path: it also makes the folder, so merely opening the context menu can
// create it on disk. The roots "X:/data" and "X:/data/" both give
// "X:/data/L2ROOT_GLOBALTEMPLATES/".
QString TemplateFolder()
{
    QString root = GetKVHelperSetup().TemplateRoot;
    if (root.isEmpty())
        return {};
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    const QString folder = root + QStringLiteral("L2ROOT_GLOBALTEMPLATES/");
    try {
        ForceFolder(folder);
    } catch (const EFileError&) {
        // a folder that cannot be made lists no templates; saving one there names its own error
    }
    return folder;
}

QStringList TemplateFiles(const QString& folder)
{
    QStringList files;
    // With an empty folder only the bare mask "*RVF" would be left, which names no template folder
    // at all; the list stays empty instead.
    if (!folder.isEmpty())
        ListFilesByMask(folder + QStringLiteral("*RVF"), files, false, folder);
    return files;
}

QString TemplateItemCaption(const QString& fileName)
{
    QString name = QFileInfo(fileName).fileName();
    // Only the last extension goes: "Angebot.2.RVF" becomes "Angebot.2".
    if (const qsizetype dot = name.lastIndexOf(QLatin1Char('.')); dot >= 0)
        name.truncate(dot);
    for (QChar& c : name)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    // The cut comes before the escaping, as a later one could split an entity in the middle. A
    // name of 80 characters stays whole, one of 81 keeps its first 80 and gets the dots.
    if (name.size() > kMaxCaptionName)
        name = name.left(kMaxCaptionName) + QStringLiteral("...");
    QString shown;
    shown.reserve(name.size() + 8);
    for (const QChar c : name) {
        // A single "&" in a menu caption marks the Alt letter, so it is doubled to show as itself.
        // The brackets and the quote become entities because the prefix makes the caption HTML.
        switch (c.unicode()) {
        case '&': shown += QLatin1String("&&"); break;
        case '<': shown += QLatin1String("&lt;"); break;
        case '>': shown += QLatin1String("&gt;"); break;
        case '"': shown += QLatin1String("&quot;"); break;
        default: shown += c; break;
        }
    }
    return TemplateItemPrefix() + shown;
}

QString TemplateSaveName(const QString& chosen)
{
    // The dot counts only behind the last slash: "alt.2/Brief" has no extension and becomes
    // "alt.2/Brief.rvf". "Brief.txt" becomes "Brief.txt.rvf", while "Brief.RVF" stays as it is. A
    // name with neither dot nor slash gives -1 twice, which also means no extension.
    const qsizetype dot = chosen.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = chosen.lastIndexOf(QLatin1Char('/'));
    const QString ext = dot > slash ? chosen.mid(dot).toLower() : QString();
    return ext == QLatin1String(".rvf") ? chosen : chosen + QStringLiteral(".rvf");
}

// ---- menus ----

void TDefaultLongTextEditor::BuildMenus()
{
    // Without a controller only the command items are left out. The window's own items further
    // down are made in either case, and BuildContextMenu relies on that: it reads MNU_CAPTURE and
    // MNU_STANDARDFONT without a null check.
    if (TFRVController* c = RVControllerIfAny()) {
        using Id = TRVActionId;
        // A command the controller does not have gets no item, so the lists below may name one
        // that is absent. Their order is the order in the menu.
        auto add = [&](TMenuItem* parent, Id id, const QString& caption = {}) {
            if (TrvCustomAction* a = c->Action(id))
                parent->Add(CommandItem(a, this, caption));
        };
        // Each item has an Alt letter of its own in its menu: where two commands' captions
        // mark the same letter (or none), the item here marks another one.
        const struct {
            Id id;
            const char* caption;
        } editItems[] = {
            {Id::InsertPageBreak, "Seiten&umbruch einfügen"}, {Id::RemovePageBreak, "Seitenumbruch l&öschen"},
            {Id::ItemProperties, "&Objekt Einstellungen..."}, {Id::SelectAll, nullptr}, {Id::Find, nullptr},
            {Id::FindNext, nullptr}, {Id::Replace, nullptr}, {Id::CharCase, "Groß-/&Kleinschreibung"},
            {Id::InsertFile, nullptr}, {Id::InsertPicture, nullptr}, {Id::InsertHLine, nullptr},
            {Id::InsertHyperlink, nullptr}, {Id::PasteSpecial, "E&infügen als..."},
        };
        // A null caption turns into an empty string, with which CommandItem follows the command's
        // own text. The others hold umlauts and are therefore read as UTF-8.
        for (const auto& item : editItems)
            add(MNU_RVEDIT, item.id, item.caption ? QString::fromUtf8(item.caption) : QString());
        for (const Id id : {Id::New, Id::Open, Id::Save, Id::SaveAs, Id::Export, Id::PrintPreview, Id::Print})
            add(MNU_FILE, id);
        // The open command once more at the end, beside the table import: a caption of its
        // own with an Alt letter of its own and no shortcut, so that the two are told apart,
        // "Ö" picks the first and Ctrl+O is shown at the first only.
        if (TrvCustomAction* open = c->Action(Id::Open)) {
            TMenuItem* again = CommandItem(open, this, QStringLiteral("Dokument von der &Festplatte öffnen..."));
            // The change handler in CommandItem copies no shortcut, so it does not bring the
            // cleared one back.
            again->SetShortCut(QKeySequence());
            MNU_FILE->Add(again);
        }
        // The cast also covers a missing action, as a null pointer gives null again.
        if (auto* insertTable = qobject_cast<TrvActionInsertTable*>(c->Action(Id::InsertTable)))
            insertTable->SettingsPrefix = QStringLiteral("TDefaultLongTextEditor.");
    }

    MNU_SYMBOL = NewItem(this, QStringLiteral("S&ymbol einfügen"), "MNU_SYMBOL");
    MNU_SYMBOL->OnClick = [this](TMenuItem*) { SymbolClick(); };
    MNU_SHRINKALL = NewItem(this, QStringLiteral("Alle Bilder &zuschneiden"), "MNU_SHRINKALL");
    MNU_SHRINKALL->OnClick = [this](TMenuItem*) { ShrinkAllClick(); };
    MNU_CAPTURE = NewItem(this, QStringLiteral("Bild vom Bildschi&rm holen"), "MNU_CAPTURE");
    MNU_CAPTURE->OnClick = [this](TMenuItem*) { CaptureClick(); };
    MNU_STANDARDFONT = NewItem(this, QStringLiteral("Alles auf S&tandardschrift"), "MNU_STANDARDFONT");
    MNU_STANDARDFONT->OnClick = [this](TMenuItem*) { StandardFontClick(); };
    MNU_SETUP = NewItem(this, QStringLiteral("&Vorgaben"), "MNU_SETUP");
    MNU_SETUP->OnClick = [this](TMenuItem*) { SetupClick(); };
    for (TMenuItem* item : {MNU_SYMBOL, MNU_SHRINKALL, MNU_CAPTURE, MNU_STANDARDFONT, NewSeparator(this), MNU_SETUP})
        MNU_RVEDIT->Add(item);
}

// Needs MNU_FILE, MNU_RVEDIT and MainMenu to exist and adds to what they already hold. It has to
// run before a context menu is built with a template root set, because BuildContextMenu takes the
// caption and state of MNU_TEMPLATEINSERT from here.
void TDefaultLongTextEditor::AddMenuItems()
{
    MNU_SHEETIMPORT = NewItem(this, QStringLiteral("Excel- oder &CSV-Datei einfügen"), "MNU_SHEETIMPORT");
    MNU_SHEETIMPORT->OnClick = [this](TMenuItem*) { SheetImportClick(); };
    MNU_FILE->Add(NewSeparator(this));
    MNU_FILE->Add(MNU_SHEETIMPORT);

    auto* templates = new ToxMenuItem(this);
    // "L": Alt+V belongs to the window's "&Vorschau".
    templates->SetCaption(QStringLiteral("Vor&lagen"));
    templates->setObjectName(QStringLiteral("MNU_TEMPLATES"));
    MNU_TEMPLATES = templates;
    MainMenu->Add(MNU_TEMPLATES);   // in the menu before its items
    // Its three items leave too little height for the banner's text: the strip stays, without text.
    templates->SubMenuBanner().Assign(MainMenu->Banner());
    templates->SubMenuBanner().SetCaption(QStringLiteral(" "));
    MNU_TEMPLATELOAD = NewItem(this, QStringLiteral("Aus Vorlage &laden"), "MNU_TEMPLATELOAD");
    MNU_TEMPLATELOAD->OnClick = [this](TMenuItem*) { TemplateLoadClick(); };
    MNU_TEMPLATEINSERT = NewItem(this, QStringLiteral("Aus Vorlage &einfügen"), "MNU_TEMPLATEINSERT");
    MNU_TEMPLATEINSERT->OnClick = [this](TMenuItem*) { TemplateInsertClick(); };
    MNU_TEMPLATESAVE = NewItem(this, QStringLiteral("Als Vorlage &speichern"), "MNU_TEMPLATESAVE");
    MNU_TEMPLATESAVE->OnClick = [this](TMenuItem*) { TemplateSaveClick(); };
    for (TMenuItem* item : {MNU_TEMPLATELOAD, MNU_TEMPLATEINSERT, NewSeparator(this), MNU_TEMPLATESAVE})
        MNU_TEMPLATES->Add(item);

    MNU_NOSHRINK = NewItem(this, QStringLiteral("&Bilder nicht automatisch zuschneiden"), "MNU_NOSHRINK");
    MNU_NOSHRINK->SetChecked(false);
    MNU_NOSHRINK->OnClick = [this](TMenuItem*) { NoShrinkClick(); };
    // Index 0 puts the switch above the items the menu already has.
    MNU_RVEDIT->Insert(0, MNU_NOSHRINK);

    for (TMenuItem* item : {MNU_FILE, MNU_RVEDIT, MNU_TEMPLATES})
        item->SetVisible(true);
    MainMenu->setVisible(true);
    // Comes last, when the items it switches are made; items that are still null would be skipped
    // and keep their initial state.
    UpdateMenuState(RV->isReadOnly());
}

// Switches the window's own items only. Those that mirror a command follow that command through
// CommandItem and must not be set here as well.
void TDefaultLongTextEditor::UpdateMenuState(bool locked)
{
    for (TMenuItem* item : {MNU_SHEETIMPORT, MNU_SYMBOL, MNU_SHRINKALL, MNU_CAPTURE, MNU_STANDARDFONT})
        if (item)
            item->setEnabled(!locked);
    // Templates only below a root: without one nothing would load them again.
    const bool templates = !locked && !GetKVHelperSetup().TemplateRoot.isEmpty();
    for (TMenuItem* item : {MNU_TEMPLATELOAD, MNU_TEMPLATEINSERT, MNU_TEMPLATESAVE})
        if (item)
            item->setEnabled(templates);
}

// The template items and the two window commands take their enabled state once, while the menu is
// built, and do not follow later changes. They are owned by the menu and go with it.
void TDefaultLongTextEditor::BuildContextMenu(ToxPopupMenu* menu)
{
    if (!menu)
        return;
    if (TFRVController* c = RVControllerIfAny()) {
        AddSeparatorTo(menu);
        using Id = TRVActionId;
        for (const Id id : {Id::InsertPageBreak, Id::RemovePageBreak, Id::ParaNumbering, Id::ParaBullets, Id::ParaList})
            if (TrvCustomAction* a = c->Action(id))
                menu->Add(MakeActionItem(a, menu));
    }
    if (!GetKVHelperSetup().TemplateRoot.isEmpty()) {
        AddSeparatorTo(menu);
        // This looks into the folder anew for each menu, so templates saved meanwhile are listed
        // the next time.
        const QStringList files = TemplateFiles(TemplateFolder());
        const bool editable = !RV->isReadOnly();
        for (int i = 0; i < files.size() && i < kContextTemplates; ++i) {
            TMenuItem* item = NewItem(menu, TemplateItemCaption(files[i]));
            item->setData(files[i]);
            item->setEnabled(editable);
            // The path travels in the item's data and is read from the clicked item. A file that
            // has gone since the menu was built makes the click do nothing.
            item->OnClick = [this](TMenuItem* sender) {
                const QString file = sender->data().toString();
                if (QFileInfo(file).isFile())
                    LoadTemplateFile(file, true);
            };
            menu->Add(item);
        }
        if (files.isEmpty() || files.size() > kContextTemplates - 1) {
            // Caption and state come from the main menu's item, so both entries read the same and
            // are locked together.
            TMenuItem* more = NewItem(menu, MNU_TEMPLATEINSERT->Caption());
            more->setEnabled(MNU_TEMPLATEINSERT->isEnabled());
            more->OnClick = [this](TMenuItem*) { TemplateInsertClick(); };
            menu->Add(more);
        }
    }
    AddSeparatorTo(menu);
    for (TMenuItem* mainItem : {MNU_CAPTURE, MNU_STANDARDFONT}) {
        TMenuItem* item = NewItem(menu, mainItem->Caption());
        item->setEnabled(mainItem->isEnabled());
        // Triggering the main item keeps one handler for both menus.
        item->OnClick = [mainItem](TMenuItem*) { mainItem->trigger(); };
        menu->Add(item);
    }
}

// ---- commands ----

bool TDefaultLongTextEditor::LoadTemplateFile(const QString& fileName, bool insert)
{
    // Pictures of a template keep their size.
    TPictureResizerScope keepPictures;
    // The bytes are kept because a template that replaces the text is parsed twice: first into a
    // scratch document, then into the editor's. A file that cannot be read thus leaves the
    // document and extras_ untouched.
    QByteArray bytes;
    QFile file(fileName);
    // The size is tested before readAll, so an oversized file is refused without being loaded into
    // memory.
    bool ok = file.open(QIODevice::ReadOnly) && file.size() <= kMaxBodySize;
    if (ok)
        bytes = file.readAll();
    file.close();
    TL2Document doc;
    TL2BodyExtras extras;
    if (ok) {
        QBuffer buf(&bytes);
        buf.open(QIODevice::ReadOnly);
        ok = ReadBody(&buf, &doc, &extras) == TBodyRead::Ok;
    }
    if (!ok) {
        SBShowMessage(TemplateError(fileName, "gelesen"));
        return false;
    }
    if (insert) {
        // An insert takes over the content only; the extras read with the template are dropped and
        // extras_ keeps its values.
        RV->InsertDocument(&doc);
    } else {
        // The editor's page margin is noted before the reading and set again after it, so the
        // margin in use outlasts the change of text.
        const qreal margin = RV->PageMargin();
        QBuffer buf(&bytes);
        buf.open(QIODevice::ReadOnly);
        // The result is not looked at, as the same bytes have just been read with Ok.
        ReadBody(&buf, RV->document(), &extras_);
        RV->SetPageMargin(margin);
    }
    // Marks the text as unsaved, which is also the flag TemplateLoadClick asks about before it
    // replaces a text.
    RV->document()->setModified(true);
    return true;
}

void TDefaultLongTextEditor::TemplateLoadClick()
{
    if (RV->isReadOnly())
        return;
    // The question comes before the file dialog and only for a changed text; its default answer is
    // No, so a hasty Enter keeps the changes.
    if (RV->document()->isModified() &&
        !SBAskYesNo(QStringLiteral("Wenn Sie fortsetzen, gehen Ihre Änderungen verloren.<br><b>Weiter</b>?"), QString(),
                    QString(), TBoxDefault::No))
        return;
    QString file;
    ExecuteOpenSaveDialog(kDialogName, QString(), kTemplateFilter, file, QString(), nullptr, this, false,
                          TemplateFolder(), kTemplateExt);
    if (!file.isEmpty())
        LoadTemplateFile(file, false);
}

void TDefaultLongTextEditor::TemplateInsertClick()
{
    if (RV->isReadOnly())
        return;
    QString file;
    ExecuteOpenSaveDialog(kDialogName, QString(), kTemplateFilter, file, QString(), nullptr, this, false,
                          TemplateFolder(), kTemplateExt);
    if (!file.isEmpty())
        LoadTemplateFile(file, true);
}

void TDefaultLongTextEditor::TemplateSaveClick()
{
    QString file;
    ExecuteOpenSaveDialog(kDialogName, QString(), kTemplateFilter, file, QString(), nullptr, this, true,
                          TemplateFolder(), kTemplateExt);
    if (file.isEmpty())
        return;
    file = TemplateSaveName(file);
    // QSaveFile writes aside and puts the file in place on commit only. When opening, writing or
    // committing fails, the chain stops there and an existing template of that name keeps its old
    // content.
    QSaveFile out(file);
    const bool ok =
        out.open(QIODevice::WriteOnly) && WriteBodyWithPageMargin(&out, RV->document(), extras_, 0) && out.commit();
    if (!ok)
        SBShowMessage(TemplateError(file, "gespeichert"));
}

void TDefaultLongTextEditor::SheetImportClick()
{
    if (RV->isReadOnly())
        return;
    QString file;
    ExecuteOpenSaveDialog(kDialogName, QStringLiteral("TLongText2Editor.Import"), kSheetImportFilter, file, QString(),
                          nullptr, this, false, QString(), QStringLiteral("xlsx"));
    if (!file.isEmpty())
        InsertSpreadsheetFile(RV, file);
}

void TDefaultLongTextEditor::SymbolClick()
{
    if (RV->isReadOnly())
        return;
    RunSymbolDialog(
        [this](const QString& symbol, void*) {
            // textCursor returns a copy, so the cursor has to be set back for the caret to stand
            // behind the symbol. A selection is replaced by the symbol.
            QTextCursor c = RV->textCursor();
            c.insertText(symbol);
            RV->setTextCursor(c);
        },
        nullptr);
}

void TDefaultLongTextEditor::ShrinkAllClick()
{
    ShrinkAllPictures(RV, QStringLiteral("TDefaultLongTextEditor.PictureShrink."), 100, 100);
}

void TDefaultLongTextEditor::CaptureClick()
{
    if (RV->isReadOnly())
        return;
    if (ShowCaptureDialog(this) == 1)
        PasteCapturedPicture();
}

void TDefaultLongTextEditor::PasteCapturedPicture()
{
    // The captured picture keeps its size.
    TPictureResizerScope keepPictures;
    RV->paste();
}

void TDefaultLongTextEditor::StandardFontClick()
{
    TFRVController* c = RVControllerIfAny();
    auto* font = c ? qobject_cast<TrvActionFontEx*>(c->Action(TRVActionId::FontEx)) : nullptr;
    if (!font || RV->isReadOnly())
        return;
    // Setting a font name moves no text, so the positions in this cursor still fit afterwards and
    // the user's caret and selection come back.
    const QTextCursor kept = RV->textCursor();
    RV->selectAll();
    // The action belongs to the controller and serves other callers too, so its settings are saved
    // here and lent for one run: no dialog of its own, and a mask that names the font name as the
    // only property to apply.
    const bool userInterface = font->UserInterface;
    const TRVFontInfo info = font->Info;
    font->UserInterface = false;
    font->Info = TRVFontInfo{};
    font->Info.Mask = rvfimFontName;
    font->Info.Name = GetKVHelperSetup().DefaultFont.Name;
    const bool done = RunGuarded([&] { font->ExecuteOn(RV); });
    // Put back before the result is looked at, so a failed run does not leave the borrowed
    // settings in the shared action.
    font->UserInterface = userInterface;
    font->Info = info;
    if (!done)
        return;
    RV->setTextCursor(kept);
    RV->document()->setModified(true);
}

void TDefaultLongTextEditor::SetupClick()
{
    ShowSetupDlg(QStringLiteral("TDefaultLongTextEditor."), 200, 200);
}

void TDefaultLongTextEditor::NoShrinkClick()
{
    SetPictureResizerOff(MNU_NOSHRINK->Checked());
}
