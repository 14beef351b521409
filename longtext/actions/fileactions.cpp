// Long-text editor's file commands: new, open, save, save as, export and insert file.
#include "longtext/actions/fileactions.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTextCursor>
#include <QTextFrame>
#include <stdexcept>

#include "foundation/busycursor.h"
#include "foundation/messagebox.h"
#include "foundation/rtfwriter.h"
#include "foundation/strutils.h"
#include "longtext/actions/fileformats.h"
#include "longtext/actions/rvaeditactions.h"
#include "longtext/actions/rvahelpers.h"
#include "longtext/actions/rvamessages.h"
#include "documents/opensavedialogs.h"
#include "longtext/editor/textconvert.h"
#include "longtext/storage/l2body.h"
#include "longtext/storage/l2data.h"
#include "longtext/storage/l2editor.h"
#include "longtext/storage/l2tdoc.h"
#include "platform/textcodec.h"

namespace {

// Carries the result of RunOpenDialog to LoadFile or InsertFile. CustomIndex belongs to the custom
// format and is filled together with Format by OpenFilterFormat.
struct TOpenChoice {
    QString FileName;
    TrvFileOpenFilter Format{};
    int CustomIndex = 0;
};

// The open dialog of the reading commands: the formats of the filter set, the title of the
// message unless one is given; the chosen type is kept in filterIndex. False when cancelled.
bool RunOpenDialog(TLongTextEdit* editor, unsigned filters, const QString& customFilter, const QString& title,
                   int titleMessage, const QString& initialDir, const QString& fileName, int& filterIndex,
                   TOpenChoice& choice)
{
    // formats is filled alongside filter by BuildOpenFilter and later translates the dialog's
    // entry number back into a reader, so both must come from the same call.
    QList<int> formats;
    QString filter;
    BuildOpenFilter(filters, formats, filter, customFilter);
    TDDOpenDialog dialog(editor->window());
    dialog.DefaultExt = RVASettings().DefaultExt;
    dialog.Filter = filter;
    dialog.MustExist = true;
    dialog.InitialDir = initialDir;
    dialog.Title = title.isEmpty() ? DialogTitleFromCaption(RVAMessage(titleMessage)) : title;
    dialog.FilterIndex = filterIndex;
    dialog.FileName = fileName;
    if (!dialog.Execute())
        return false;
    // Written after Execute succeeds, so a cancelled dialog leaves the caller's remembered type as
    // it was. The dialog counts its entries from 1 and OpenFilterFormat from 0: entry 3 is looked
    // up as 2.
    filterIndex = dialog.FilterIndex;
    int format = 0;
    OpenFilterFormat(formats, dialog.FilterIndex - 1, format, choice.CustomIndex);
    choice.Format = TrvFileOpenFilter(format);
    choice.FileName = dialog.FileName;
    return true;
}

// The folders of this session's last chosen files: [0] read, [1] written.
QString g_lastFolders[2];

// The folders are shared by the open, insert, save-as and export commands of every editor. The
// callers note the file as soon as the dialog is accepted, so the folder is remembered even when
// reading or writing it fails later. An empty name changes nothing.
void NoteChosenFile(const QString& fileName, bool written)
{
    if (!fileName.isEmpty())
        g_lastFolders[written ? 1 : 0] = QFileInfo(fileName).absolutePath();
}

// Where a dialog without a file of its own starts: the last folder of its kind, the folder
// of the file the document was opened from, the other kind's last folder, the action's own.
QString StartFolder(TrvActionSave* save, TLongTextEdit* editor, bool written, const QString& initialDir)
{
    // The first folder that qualifies wins. After reading from /a and never writing, a save dialog
    // starts in the folder of the editor's own named file if there is one, otherwise in /a, and in
    // initialDir only when nothing was read either.
    if (const QString& own = g_lastFolders[written ? 1 : 0]; !own.isEmpty())
        return own;
    if (save) {
        // FindDocument may give -1 and Document answers that with null, so an editor without a
        // record falls through to the next choice. A relative name is passed over, because
        // absolutePath would resolve it against the process's working directory.
        const TrvaDocumentInfo* info = save->Document(save->FindDocument(editor));
        if (info && info->Named && QFileInfo(info->FileName).isAbsolute())
            return QFileInfo(info->FileName).absolutePath();
    }
    if (const QString& other = g_lastFolders[written ? 0 : 1]; !other.isEmpty())
        return other;
    return initialDir;
}

QString FileNameOnly(const QString& fileName)
{
    return QFileInfo(fileName).fileName();
}

// The name without its extension (the folder kept).
QString WithoutExtension(const QString& fileName)
{
    const QFileInfo info(fileName);
    if (info.suffix().isEmpty())
        return fileName;
    // Cuts the last suffix and its dot: "a/b.txt" has 7 characters, 7 - 3 - 1 = 3, leaving "a/b".
    // Only the last suffix goes, so "x.tar.gz" becomes "x.tar".
    return fileName.left(fileName.size() - info.suffix().size() - 1);
}

// The innermost editor holds a selection over several table cells.
bool HasMultiCellSelection(TLongTextEdit* editor)
{
    return editor && editor->textCursor().hasComplexSelection();
}

// repaint() draws at once instead of queueing an update, so the area the closed dialog covered is
// redrawn before a long read or write keeps the event loop waiting.
void RepaintActiveForm()
{
    if (QWidget* w = QApplication::activeWindow())
        w->repaint();
}

// The long-text window whose text the editor holds (a row's or an article's long text,
// not a file's), or none.
TCustomLongText2Editor* OwnWindow(const TLongTextEdit* editor)
{
    // Both the bridge and its data must be set, otherwise the editor counts as a file editor. The
    // answer changes what the commands do: saving goes to the window's StoreText, save as only
    // writes a copy, and opening leaves the file record alone.
    auto* window = editor ? qobject_cast<TCustomLongText2Editor*>(editor->window()) : nullptr;
    return window && window->Bridge && window->Bridge->Data ? window : nullptr;
}

// Turns a missing partner action into an exception. The getters that call it therefore never
// return null, and their callers use the result unchecked.
[[noreturn]] void RaiseMissing(const char* text)
{
    throw std::runtime_error(text);
}

} // namespace

// Empties both entries, after which StartFolder falls back to the document's own folder or the
// action's initial one.
void ForgetFileDialogFolders()
{
    for (QString& folder : g_lastFolders)
        folder.clear();
}

// ---- boxes ----

TRVAAnswer RVAAskYesNoCancel(const QString& text, const QString& caption)
{
    // The program's box ("&Ja", "&Nein", "&Abbrechen"; Esc cancels); the keys go back where they were.
    TRVAFocusKeeper keeper;
    // Any answer other than yes or no leaves the switch and ends as Cancel, the answer on which
    // CanCloseDocument keeps the text open.
    switch (SBAskYesNoCancel(text, QString(), caption)) {
    case TBoxAnswer::Yes: return TRVAAnswer::Yes;
    case TBoxAnswer::No: return TRVAAnswer::No;
    case TBoxAnswer::Cancel: break;
    }
    return TRVAAnswer::Cancel;
}

bool RVAAskYesNo(const QString& text, const QString& caption)
{
    return SBAskYesNo(text, QString(), caption);
}

namespace {

// The largest file a reader of the format takes; 0: no limit of ours.
qint64 FileSizeLimit(TrvFileOpenFilter format)
{
    // The limits follow the reader that will really be used, not the type picked in the dialog,
    // which is why ReaderFor has to run first. Custom formats fall to the default and are not
    // limited here.
    switch (format) {
    case ffiRVF: return kMaxBodySize;
    case ffiRTF: return kMaxRtfFileSize;
    case ffiTextANSI:
    case ffiTextUnicode:
    case ffiTextAuto: return kMaxTextFileSize;
    case ffiHTML: return kMaxHtmlFileSize;
    default: return 0;
    }
}

// A file over the reader's limit: the user is told so with the limit, and
// nothing is read. False when the file may be read.
bool RefusedAsTooLarge(const QString& fileName, TrvFileOpenFilter format, bool insert)
{
    const qint64 limit = FileSizeLimit(format);
    const QFileInfo info(fileName);
    // A missing path or a folder is not refused here. It goes on to the reader, whose failure then
    // produces the ordinary read error. A file of exactly the limit is still accepted.
    if (limit <= 0 || !info.isFile() || info.size() <= limit)
        return false;
    // The limit is shown in whole megabytes by integer division: 20971520 bytes gives 20. The file
    // name is escaped because the box text is HTML.
    const QString text = QStringLiteral("<b>Die Datei ist zu groß.</b><br>%1<br>In diesem Format können Dateien bis "
                                        "%2 MB %3 werden.")
                             .arg(HtmlEscape(info.fileName()), QString::number(limit / (1024 * 1024)),
                                  insert ? QStringLiteral("eingefügt") : QStringLiteral("geöffnet"));
    RVAShowBox(text, RVAMessage(222), TRVABoxIcon::Error);
    return true;
}

// An HTML page by its start: "<!DOCTYPE html" or "<html", after a byte order mark and blanks.
bool StartsAsHtml(const QByteArray& head)
{
    // The three bytes of the UTF-8 mark come off before trimming, since they are not blanks.
    // Fourteen characters are enough because "<!doctype html" is exactly that long, and lower case
    // makes the test ignore the spelling of the tag. A page that begins with a comment is not
    // recognised and depends on its file suffix.
    QByteArray start = head.startsWith("\xEF\xBB\xBF") ? head.mid(3) : head;
    start = start.trimmed().left(14).toLower();
    return start.startsWith("<!doctype html") || start.startsWith("<html");
}

// The reader a file needs by what it holds: a long text (a body, also behind
// the long-text file header) or RTF whatever type the dialog was set to. The
// long-text type, the dialog's first, reads nothing else: there an HTML page
// (by its start or its name) is read as HTML and a ".txt" file as text. Other
// files are read as the type chosen.
TrvFileOpenFilter ReaderFor(const QString& fileName, TrvFileOpenFilter chosen)
{
    // A custom format is left to its event handler, so its content is not examined at all.
    if (chosen == ffiCustom)
        return chosen;
    QFile f(fileName);
    // An unreadable file keeps the chosen type, and the reader that tries it next reports the
    // failure.
    if (!f.open(QIODevice::ReadOnly))
        return chosen;
    if (TOrderL2Data::HasSignature(&f))
        return ffiRVF;
    // The signature test works on the same open file, so the position is put back before the start
    // is read for the content tests.
    f.seek(0);
    const QByteArray head = f.read(4096);
    switch (StoredTextKind(head)) {
    case TStoredText::Body: return ffiRVF;
    case TStoredText::Rtf: return ffiRTF;
    case TStoredText::Text: break;
    }
    // From here on only the long-text type is left. An explicit choice such as ANSI text stands
    // even for a file named ".html", which then shows its tags as text.
    if (chosen != ffiRVF)
        return chosen;
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (StartsAsHtml(head) || suffix == QLatin1String("htm") || suffix == QLatin1String("html"))
        return ffiHTML;
    if (suffix == QLatin1String("txt"))
        return ffiTextAuto;
    return chosen;
}

// Puts a text saved as body bytes back into the editor.
void RestoreBody(TLongTextEdit* editor, QByteArray body)
{
    // Expects bytes made by BodyBytes. Undo is switched off while the text is rebuilt, so the
    // rebuilding cannot be undone step by step, and the earlier setting is put back at the end.
    // Switching it off also empties the undo history. The modified flag is not restored here;
    // LoadFile does that afterwards.
    QTextDocument* doc = editor->document();
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    doc->clear();
    QBuffer buf(&body);
    buf.open(QIODevice::ReadOnly);
    ReadBody(&buf, doc);
    doc->setUndoRedoEnabled(undo);
}

// The characters of the text as its Windows-1252 export writes it that have no byte there,
// each once, in their order.
QString CharactersWithoutWin1252Byte(const QTextDocument* doc)
{
    QString lost;
    const QString text = DocumentFileText(doc, true);
    // Goes by whole code points, so a character stored as a surrogate pair is tested and listed
    // once instead of as two halves.
    for (const char32_t code : text.toUcs4()) {
        const QString ch = QString::fromUcs4(&code, 1);
        // The range test must come before the cast to 16 bits. Without it the code 0x10041 would
        // shrink to 0x0041, the letter A, and pass as a character that has a byte.
        const bool hasByte = code <= 0xFFFF && UnicodeToWin1252(char16_t(code)) >= 0;
        if (!hasByte && !lost.contains(ch))
            lost += ch;
    }
    return lost;
}

// A text written in Windows-1252 writes the characters it has no byte for as "?": the user
// is asked first, naming them. True to write.
bool Win1252LossAccepted(const QTextDocument* doc)
{
    QString lost = CharactersWithoutWin1252Byte(doc);
    if (lost.isEmpty())
        return true;
    const QList<uint> codes = lost.toUcs4();
    // Shortens the list by code points, so no surrogate pair is cut in half: of 25 different
    // characters the first 20 are shown, followed by the ellipsis.
    if (codes.size() > 20)
        lost = QString::fromUcs4(reinterpret_cast<const char32_t*>(codes.constData()), 20) + QStringLiteral(" …");
    return RVAAskYesNo(QStringLiteral("Der Text enthält Zeichen, die es in Windows-1252 nicht gibt: <b>%1</b><br>"
                                      "„Text Dateien (*.txt)“ schreibt sie als „?“; „Text Dateien - Unicode (*.txt)“ "
                                      "behält sie.<br><b>Trotzdem so schreiben?</b>")
                           .arg(HtmlEscape(lost)),
                       RVAMessage(219));
}

} // namespace

void RVAShowError(int messageNumber)
{
    RVAShowBox(RVAMessage(messageNumber), RVAMessage(222), TRVABoxIcon::Error);
}

// Works out a likely cause after the write has failed by looking at the file system as it is now;
// the error of the write itself is not passed in. The folder is tested before the file, since a
// file cannot be judged when its folder is missing, and the first match is the one shown.
void RVAShowSaveError(const QString& fileName)
{
    const QFileInfo file(fileName);
    const QFileInfo folder(file.absolutePath());
    // Quotes a path for the box, with the platform's separators and escaped, because the message
    // is HTML and a name may contain "&" or "<".
    const auto named = [](const QString& path) {
        return QStringLiteral("\u201E%1\u201C").arg(HtmlEscape(QDir::toNativeSeparators(path)));
    };
    QString cause;
    if (!folder.exists())
        cause = QStringLiteral("Den Ordner %1 gibt es nicht.").arg(named(folder.filePath()));
    else if (!folder.isDir())
        cause = QStringLiteral("%1 ist kein Ordner.").arg(named(folder.filePath()));
    else if (file.isDir())
        cause = QStringLiteral("%1 ist ein Ordner.").arg(named(file.filePath()));
    else if (file.exists() && !file.isWritable())
        cause = QStringLiteral("Die Datei %1 ist schreibgeschützt.").arg(named(file.filePath()));
    else if (!file.exists() && !folder.isWritable())
        cause = QStringLiteral("In den Ordner %1 darf nicht geschrieben werden.").arg(named(folder.filePath()));
    // None of the tests explains the failure, as with a full disk or a text that could not be
    // converted, so the general message is shown.
    if (cause.isEmpty()) {
        RVAShowError(225);
        return;
    }
    RVAShowBox(QStringLiteral("Die Datei %1 konnte nicht gespeichert werden.<br>").arg(named(file.filePath())) + cause,
               RVAMessage(222), TRVABoxIcon::Error);
}

// ---- writing ----

bool WriteDocumentFile(TrvAction* action, TLongTextEdit* editor, const QString& fileName, TrvFileSaveFilter format,
                       int customIndex)
{
    // Shared by save, save as and export. It only writes: the modified flag, the record and the
    // error message are left to the callers, which go by the returned bool.
    if (!editor)
        return false;
    TBusyCursorScope busy;
    const QTextDocument* doc = editor->document();
    switch (format) {
    case ffeRVF:
        // The table check comes first, so a document outside the bounds TableLoad tests returns
        // false before the existing file is touched.
        return TableLoad(doc).Within() && WriteWholeFile(fileName, BodyBytes(doc));
    case ffeRTF: {
        // The RTF is built in memory first. If the conversion fails, WriteWholeFile is not reached
        // and an existing file keeps its content.
        QByteArray rtf;
        QBuffer buf(&rtf);
        buf.open(QIODevice::WriteOnly);
        return WriteRtf(*doc, &buf) && WriteWholeFile(fileName, rtf);
    }
    case ffeTextANSI:
        return WriteWholeFile(fileName, DocumentTextBytes(doc, false));
    case ffeTextUnicode:
        return WriteWholeFile(fileName, DocumentTextBytes(doc, true));
    case ffeCustom: {
        TrvFileSaveFilter f = format;
        int index = customIndex;
        // The number after the file name tells the handler which command is calling: 0 in
        // LoadFile, 1 here, 2 in ExportFile and 3 in InsertFile.
        return RVAEvents().DoCustomFileOperation(action, editor, fileName, 1, f, index);
    }
    // The HTML formats end here and fail, because they need the title and picture folder that only
    // ExportFile prepares.
    default:
        return false;
    }
}

// ---- new ----

TrvActionNew::TrvActionNew(QObject* parent, int messageNumber) : TrvAction(parent, messageNumber) {}

TrvActionSave* TrvActionNew::GetSaveAction()
{
    TrvActionSave* save = PartnerAction(ActionSave, parent());
    if (!save)
        RaiseMissing("TrvActionSave object is not assigned!");
    return save;
}

// Used for a new text and also by LoadFile before reading, so OnNew runs on opening a file too. It
// comes last, which lets its handler change the page colour and margins just set.
void TrvActionNew::ResetProperties(TLongTextEdit* editor)
{
    QTextDocument* doc = editor->document();
    QTextFrameFormat f = doc->rootFrame()->frameFormat();
    const TColor color = RVASettings().DefaultColor;
    // These two colours stand for no colour of the page's own: the brush is removed instead of
    // storing a fixed colour, and the background behind the page stays visible.
    if (color == tcolor::clWindow || color == tcolor::clNone)
        f.clearBackground();
    else
        f.setBackground(ToQColor(color));
    f.clearProperty(QTextFormat::BackgroundImageUrl);
    doc->rootFrame()->setFrameFormat(f);
    SetPageMargins(doc, RVASettings().DefaultMargin);
    if (OnNew)
        OnNew(this);
}

void TrvActionNew::ReportStyles(TLongTextEdit* editor)
{
    if (editor->OnCurTextStyleChanged)
        editor->OnCurTextStyleChanged(editor);
}

void TrvActionNew::ExecuteOn(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    if (!editor)
        return;
    // Nothing is cleared until CanCloseDocument agrees. A cancelled question or a failed save
    // leaves text, formats and record unchanged.
    TrvActionSave* save = GetSaveAction();
    save->EnsureDocument(editor);
    if (!save->CanCloseDocument(editor))
        return;
    editor->document()->clear();
    editor->setCurrentCharFormat(QTextCharFormat());
    ResetProperties(editor);
    RVAEvents().DoMarginsChanged(this, editor);
    // Registers the text as unnamed under the default file name, so its first save goes through
    // the save-as dialog.
    save->SetDocument(editor, RVASettings().DefaultFileName, false, false, false, 0, RVASettings().DefaultFileFormat);
    // the page set up for the new text is no step of it to undo
    editor->document()->clearUndoRedoStacks();
    // Comes after the page setup, which itself changes the document and would otherwise make an
    // empty new text ask to be saved.
    editor->document()->setModified(false);
    ReportStyles(editor);
}

// ---- open ----

TrvActionOpen::TrvActionOpen(QObject* parent) : TrvActionNew(parent, 20) {}

void TrvActionOpen::ExecuteOn(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    if (!editor)
        return;
    TrvActionSave* save = GetSaveAction();
    save->EnsureDocument(editor);
    // The question about the old text comes before the file dialog. Answering yes saves it even if
    // the dialog is then cancelled, and in that case the text stays open.
    if (!save->CanCloseDocument(editor))
        return;
    TOpenChoice choice;
    if (!RunOpenDialog(editor, Filter, CustomFilter, DialogTitle, 20, StartFolder(save, editor, false, InitialDir),
                       QString(), FilterIndex, choice))
        return;
    NoteChosenFile(choice.FileName, false);
    RepaintActiveForm();
    LoadFile(editor, choice.FileName, choice.Format, choice.CustomIndex);
}

bool TrvActionOpen::LoadFile(TLongTextEdit* editor, const QString& fileName, TrvFileOpenFilter format,
                             int customIndex)
{
    TrvActionSave* save = GetSaveAction();
    // Chosen by content before anything is cleared. The size limit, the reading and the format
    // kept in the record all follow this reader, while OnOpenFile still receives the type that was
    // asked for.
    const TrvFileOpenFilter reader = ReaderFor(fileName, format);
    // Too large: the document open before stays as it was.
    if (RefusedAsTooLarge(fileName, reader, false))
        return false;
    bool ok = false;
    bool told = false;   // a message said why the file was not read
    TrvFileSaveFilter readFormat = ffeRVF;
    // The text open before, put back when the file does not read.
    const QByteArray before = BodyBytes(editor->document());
    const bool wasModified = editor->document()->isModified();
    {
        TBusyCursorScope busy;
        // clear() would lose the formats at the caret, so they are taken before it and set again
        // on the empty document, where text without formatting of its own can use them. The page
        // break is left out so that the new text does not begin with one.
        const QTextCharFormat charFormat = editor->currentCharFormat();
        const QTextBlockFormat blockFormat = WithoutPageBreak(editor->textCursor().blockFormat());
        editor->document()->clear();
        ResetProperties(editor);
        QTextCursor c = editor->textCursor();
        c.setBlockFormat(blockFormat);
        editor->setTextCursor(c);
        editor->setCurrentCharFormat(charFormat);
        WithImageImport(this, editor, [&] {
            switch (reader) {
            case ffiRVF:
                readFormat = ffeRVF;
                ok = ReadBodyFile(editor, fileName, false);
                break;
            case ffiRTF:
                readFormat = ffeRTF;
                ok = ReadRtfFile(editor, fileName, false, &told);
                break;
            case ffiTextANSI:
                readFormat = ffeTextANSI;
                ok = ReadTextFileInto(editor, fileName, TTextFileKind::Ansi, false);
                break;
            case ffiTextUnicode:
                readFormat = ffeTextUnicode;
                ok = ReadTextFileInto(editor, fileName, TTextFileKind::Unicode, false);
                break;
            case ffiTextAuto: {
                // Looks at the first 4096 bytes only to decide which format a later save will use.
                // A file with a UTF-8 mark is recorded as Unicode text, one without signs of
                // Unicode as ANSI. The reader is given the Auto kind and opens the file itself.
                QByteArray head;
                QFile f(fileName);
                if (f.open(QIODevice::ReadOnly))
                    head = f.read(4096);
                const bool unicode = LooksLikeUnicodeText(head) || head.startsWith("\xEF\xBB\xBF");
                readFormat = unicode ? ffeTextUnicode : ffeTextANSI;
                ok = ReadTextFileInto(editor, fileName, TTextFileKind::Auto, false);
                break;
            }
            case ffiCustom: {
                readFormat = ffeCustom;
                ok = RVAEvents().DoCustomFileOperation(this, editor, fileName, 0, readFormat, customIndex);
                break;
            }
            case ffiHTML:
                readFormat = ffeHTMLCSS;
                editor->document()->clear();
                ok = InsertHtmlFile(editor, fileName);
                break;
            default:
                ok = false;
            }
        });
        // The old text is put back while the busy cursor is still on, before any message box
        // appears.
        if (!ok)
            RestoreBody(editor, before);
    }
    if (!ok) {
        if (!told)
            RVAShowError(223);
        // Clearing and restoring changed the flag, so it goes back to its earlier value: an
        // unchanged text does not ask to be saved because a file failed to open. The margins and
        // styles are reported as well, since ResetProperties had altered the page in between.
        editor->document()->setModified(wasModified);
        RVAEvents().DoMarginsChanged(this, editor);
        ReportStyles(editor);
        return false;
    }
    if (OwnWindow(editor)) {
        // The file's content is now the window's text, changed; the file itself is not its.
        editor->document()->setModified(true);
    } else {
        // The record takes the format actually read, so a file picked as text but holding RTF is
        // saved as RTF next time. It is marked as named, which lets a save write straight to it.
        save->SetDocument(editor, fileName, false, false, true, customIndex, readFormat);
        editor->document()->setModified(false);
    }
    RVAEvents().DoMarginsChanged(this, editor);
    if (OnOpenFile)
        OnOpenFile(this, editor, fileName, format, customIndex);
    ReportStyles(editor);
    return ok;
}

// ---- save ----

TrvActionSave::TrvActionSave(QObject* parent) : TrvAction(parent, 22) {}

// The list holds plain pointers, and the records belong to this action.
TrvActionSave::~TrvActionSave()
{
    if (documents_)
        qDeleteAll(*documents_);
}

// Creates the list on first use. The const lookups test documents_ themselves and treat a missing
// list as an empty one.
QList<TrvaDocumentInfo*>& TrvActionSave::Documents()
{
    if (!documents_)
        documents_ = std::make_unique<QList<TrvaDocumentInfo*>>();
    return *documents_;
}

// Any index outside the list gives null, so the -1 of FindDocument can be passed in directly. The
// pointer is good only until the record is removed, which can happen whenever events run.
TrvaDocumentInfo* TrvActionSave::Document(int index) const
{
    return documents_ && index >= 0 && index < documents_->size() ? documents_->at(index) : nullptr;
}

TrvActionSaveAs* TrvActionSave::GetSaveAsAction()
{
    TrvActionSaveAs* saveAs = PartnerAction(ActionSaveAs, parent());
    if (!saveAs)
        RaiseMissing("TrvActionSaveAs object is not assigned!");
    return saveAs;
}

int TrvActionSave::FindDocument(TLongTextEdit* editor) const
{
    if (!documents_ || !editor)
        return -1;
    for (int i = 0; i < documents_->size(); ++i)
        if (documents_->at(i)->Editor == editor)
            return i;
    return -1;
}

void TrvActionSave::RemoveDocument(TLongTextEdit* editor)
{
    if (!documents_)
        return;
    // Runs backwards so that removing an entry does not shift one that is still to be visited.
    // Records whose Editor has already become null go too, whichever editor was asked for, which
    // matters when the call comes from an editor being destroyed.
    for (int i = int(documents_->size()) - 1; i >= 0; --i) {
        TrvaDocumentInfo* info = documents_->at(i);
        if (!info->Editor || info->Editor.data() == editor) {
            documents_->removeAt(i);
            delete info;
        }
    }
}

// Keeps one record per editor, creating it on the first call and overwriting it on later ones.
// With saveNow the write happens inside this call, and passing true for askLostFormat makes
// SaveDocument skip the lost-format question.
int TrvActionSave::SetDocument(TLongTextEdit* editor, const QString& fileName, bool saveNow, bool askLostFormat,
                               bool named, int customIndex, TrvFileSaveFilter format)
{
    int index = FindDocument(editor);
    if (index < 0) {
        auto* info = new TrvaDocumentInfo;
        info->Editor = editor;
        Documents().append(info);
        index = int(Documents().size()) - 1;
        // A destroyed editor's record goes.
        connect(editor, &QObject::destroyed, this, [this, editor] { RemoveDocument(editor); });
    }
    TrvaDocumentInfo* info = Documents().at(index);
    info->FileName = fileName;
    info->FileFormat = format;
    info->CustomFilterIndex = customIndex;
    info->Named = named;
    if (saveNow)
        SaveDocument(index, askLostFormat);
    else
        ReportDocumentChange(index);
    // Searched again instead of returning index, because saving may show boxes and run events that
    // remove records and shift positions. The result is -1 if this editor's record is gone.
    return FindDocument(editor);
}

int TrvActionSave::EnsureDocument(TLongTextEdit* editor)
{
    const int index = FindDocument(editor);
    if (index >= 0)
        return index;
    return SetDocument(editor, RVASettings().DefaultFileName, false, false, false, 0, RVASettings().DefaultFileFormat);
}

// Tells the callback first and the signal second. The last value of both is true while the text
// has no file of its own. An index of -1, as after a record has vanished, is ignored.
void TrvActionSave::ReportDocumentChange(int index)
{
    TrvaDocumentInfo* info = Document(index);
    if (!info)
        return;
    if (OnDocumentFileChange)
        OnDocumentFileChange(this, info->Editor, info->FileName, info->FileFormat, !info->Named);
    Q_EMIT DocumentFileChanged(info->Editor, info->FileName, int(info->FileFormat), !info->Named);
}

// True means the caller may throw the text away: it is unchanged, the user chose no, or it was
// saved. After yes the result of the save decides, so cancelling the save-as dialog also keeps the
// text open.
bool TrvActionSave::CanCloseDocument(TLongTextEdit* editor)
{
    const int index = EnsureDocument(editor);
    if (!editor->document()->isModified())
        return true;
    const TrvaDocumentInfo* info = Document(index);
    // A text without a file: the name its window gives it, else the default file name.
    const QString name =
        !info->Named && !editor->DocumentTitle.isEmpty() ? editor->DocumentTitle : FileNameOnly(info->FileName);
    const QString text = RVAMessage(218).replace(QLatin1String("%s"), HtmlEscape(name));
    switch (RVAAskYesNoCancel(text, RVAMessage(219))) {
    case TRVAAnswer::Yes:
        return SaveDocument(index, false);
    case TRVAAnswer::No:
        return true;
    case TRVAAnswer::Cancel:
        break;
    }
    return false;
}

// Writes the text to wherever it belongs: its own window, a file chosen now, or the named file.
// True is returned only when that succeeded.
bool TrvActionSave::SaveDocument(int index, bool skipLostFormatQuestion)
{
    TrvaDocumentInfo* info = Document(index);
    if (!info || !info->Editor)
        return false;
    TLongTextEdit* editor = info->Editor;
    if (TCustomLongText2Editor* window = OwnWindow(editor))
        return window->StoreText();
    if (!info->Named) {
        GetSaveAsAction()->ExecuteOn(editor);
        // Save as sets Named and calls back into this method to write, and a failed write clears
        // Named again. The flag therefore tells whether the text reached a file; after a cancelled
        // dialog it is still false. Having a name on that second call also ends the recursion.
        const int now = FindDocument(editor);
        return now >= 0 && Document(now)->Named;
    }
    // LostFormatWarning holds one bit per format, at the position of the format's value: a format
    // of value 2 is tested with 1 << 2 = 4.
    if (!skipLostFormatQuestion && (LostFormatWarning & (1u << info->FileFormat))) {
        const QString text = RVAMessage(220).replace(QLatin1String("%s"), HtmlEscape(FileNameOnly(info->FileName)));
        if (!RVAAskYesNo(text, RVAMessage(219)))
            return false;
    }
    // Copied because the record may be deleted while the file is being written, and the error
    // message below still needs the name.
    const QString fileName = info->FileName;
    const bool ok = WriteDocumentFile(this, editor, fileName, info->FileFormat, info->CustomFilterIndex);
    // The box may have run events: the record is looked up again.
    info = Document(FindDocument(editor));
    if (ok) {
        editor->document()->setModified(false);
    } else {
        // Dropping the name sends the next save to the save-as dialog instead of failing at the
        // same place again.
        if (info)
            info->Named = false;
        RVAShowSaveError(fileName);
    }
    ReportDocumentChange(FindDocument(editor));
    return ok;
}

void TrvActionSave::ExecuteOn(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    if (!editor)
        return;
    // A text owned by a window gets a record if it has none, because SaveDocument needs one before
    // it can hand over to the window. For other editors a missing record means no file is known,
    // so the user is asked for one.
    const int index = OwnWindow(editor) ? EnsureDocument(editor) : FindDocument(editor);
    if (index >= 0)
        SaveDocument(index, false);
    else
        GetSaveAsAction()->ExecuteOn(editor);
}

// ---- save as ----

TrvActionSaveAs::TrvActionSaveAs(QObject* parent) : TrvActionCustomFileIO(parent, 24) {}

TrvActionSave* TrvActionSaveAs::GetSaveAction()
{
    TrvActionSave* save = PartnerAction(ActionSave, parent());
    if (!save)
        RaiseMissing("TrvActionSave object is not assigned!");
    return save;
}

// Asks for name and format, puts its questions, then either writes a copy for a window's text or
// makes the file the editor's document through SetDocument, which does the writing.
void TrvActionSaveAs::ExecuteOn(QWidget* target)
{
    TrvActionSave* save = GetSaveAction();
    TLongTextEdit* editor = GetEditor(target);
    if (!editor)
        return;
    const int index = save->FindDocument(editor);
    QList<int> formats;
    QString filter;
    BuildSaveFilter(Filter, formats, filter, CustomFilter);
    TDDSaveDialog dialog(editor->window());
    dialog.DefaultExt = RVASettings().DefaultExt;
    dialog.Filter = filter;
    dialog.OverwritePrompt = true;
    dialog.PathMustExist = true;
    dialog.NoReadOnlyReturn = true;
    dialog.Title = DialogTitle.isEmpty() ? DialogTitleFromCaption(RVAMessage(24)) : DialogTitle;
    dialog.FilterIndex = FilterIndex;
    if (TrvaDocumentInfo* info = save->Document(index)) {
        dialog.FileName = WithoutExtension(info->FileName);
        // Custom entries appear in the formats list as negative numbers, so custom filter 2 is
        // searched as -2. A hit at position 0 selects dialog entry 1. If the format is not
        // offered, the type used last stays selected.
        const int entry = info->FileFormat == ffeCustom ? -info->CustomFilterIndex : int(info->FileFormat);
        if (const int at = int(formats.indexOf(entry)); at >= 0)
            dialog.FilterIndex = at + 1;
    }
    // A suggested name that carries a folder already decides where the dialog starts. Only a bare
    // name or none at all needs a start folder.
    if (!dialog.FileName.contains(QLatin1Char('/')))
        dialog.InitialDir = StartFolder(save, editor, true, InitialDir);
    if (!dialog.Execute())
        return;
    NoteChosenFile(dialog.FileName, true);
    RepaintActiveForm();
    FilterIndex = dialog.FilterIndex;
    int format = 0, customIndex = 0;
    SaveFilterFormat(formats, dialog.FilterIndex - 1, format, customIndex);
    if (save->LostFormatWarning & (1u << format)) {
        const QString text =
            RVAMessage(220).replace(QLatin1String("%s"), HtmlEscape(FileNameOnly(dialog.FileName)));
        if (!RVAAskYesNo(text, RVAMessage(219)))
            return;
    }
    // Asked before anything is recorded, so a refusal leaves the document with its old name and
    // format.
    if (format == ffeTextANSI && !Win1252LossAccepted(editor->document()))
        return;
    if (OwnWindow(editor)) {
        // A copy in the named file: the text stays its window's, as changed as it was.
        if (!WriteDocumentFile(save, editor, dialog.FileName, TrvFileSaveFilter(format), customIndex))
            RVAShowSaveError(dialog.FileName);
        return;
    }
    // Save now, skip the lost-format question because it was asked above, and count as named. The
    // record must be named before the write, or SaveDocument would open this dialog again.
    save->SetDocument(editor, dialog.FileName, true, true, true, customIndex, TrvFileSaveFilter(format));
}

// ---- export ----

TrvActionExport::TrvActionExport(QObject* parent) : TrvActionCustomFileIO(parent, 26) {}

void TrvActionExport::ExecuteOn(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    if (!editor)
        return;
    QList<int> formats;
    QString filter;
    BuildSaveFilter(Filter, formats, filter, CustomFilter);
    TDDSaveDialog dialog(editor->window());
    dialog.DefaultExt = RVASettings().DefaultExt;
    dialog.Filter = filter;
    dialog.OverwritePrompt = true;
    dialog.PathMustExist = true;
    dialog.NoReadOnlyReturn = true;
    dialog.Title = DialogTitle.isEmpty() ? DialogTitleFromCaption(RVAMessage(26)) : DialogTitle;
    dialog.FilterIndex = FilterIndex;
    dialog.FileName = WithoutExtension(LastFileName);
    // After an earlier export the suggested name brings its folder along. The save action is used
    // here only to find the document's folder, and StartFolder accepts null when there is none.
    if (LastFileName.isEmpty())
        dialog.InitialDir = StartFolder(FindOwnedComponent<TrvActionSave>(parent()), editor, true, InitialDir);
    if (!dialog.Execute())
        return;
    NoteChosenFile(dialog.FileName, true);
    RepaintActiveForm();
    FilterIndex = dialog.FilterIndex;
    int format = 0, customIndex = 0;
    SaveFilterFormat(formats, dialog.FilterIndex - 1, format, customIndex);
    // The name is remembered only after a successful write, so a failed or refused export does not
    // become the next suggestion. The editor's record and modified flag are not touched by an
    // export.
    if (ExportFile(editor, dialog.FileName, TrvFileSaveFilter(format), customIndex) && AutoUpdateFileName)
        LastFileName = dialog.FileName;
}

// Can be called without the dialog, so it asks the Windows-1252 question itself and reports its
// own errors. A refusal there returns false without an error message.
bool TrvActionExport::ExportFile(TLongTextEdit* editor, const QString& fileName, TrvFileSaveFilter format,
                                 int customIndex)
{
    const QString title = FileTitle.isEmpty() ? FileNameOnly(fileName) : FileTitle;
    if (format == ffeTextANSI && !Win1252LossAccepted(editor->document()))
        return false;   // nothing written, as the user chose
    bool ok = false;
    {
        // The inner scope ends before the error box, so the busy cursor is gone by the time the
        // user has to answer it.
        TBusyCursorScope busy;
        switch (format) {
        case ffeRVF:
        case ffeRTF:
        case ffeTextANSI:
        case ffeTextUnicode:
            ok = WriteDocumentFile(this, editor, fileName, format, 0);
            break;
        case ffeCustom: {
            TrvFileSaveFilter f = format;
            int index = customIndex;
            ok = RVAEvents().DoCustomFileOperation(this, editor, fileName, 2, f, index);
            break;
        }
        case ffeHTMLCSS:
        case ffeHTML: {
            const QFileInfo info(fileName);
            const QDir dir = info.absoluteDir();
            // Starts as the page's own folder with an empty relative part. If no picture folder is
            // wanted, or none can be made, the pictures go beside the page.
            QString folder = dir.absolutePath();
            QString relative;
            bool created = false;
            if (CreateDirectoryForHTMLImages) {
                // Only the last suffix is replaced: "report.v2.html" gets the folder
                // "report.v2.files".
                const QString base = info.completeBaseName() + QStringLiteral(".files");
                QString name = base;
                const auto taken = [&](const QString& n) {
                    const QFileInfo f(dir.filePath(n));
                    // exists() follows a link and is false when its target is missing, so links
                    // are tested separately to count such a name as taken.
                    return f.exists() || f.isSymLink();
                };
                const QFileInfo plain(dir.filePath(name));
                // An existing real folder of this name is reused, as when the same page is
                // exported again. A file or a link in its place leads to a numbered name, counted
                // up from a random start until one is free.
                if ((plain.exists() && !plain.isDir()) || plain.isSymLink()) {
                    quint32 n = QRandomGenerator::global()->bounded(1073741823u);
                    do {
                        name = base + QString::number(n++);
                    } while (taken(name));
                }
                const QString path = dir.filePath(name);
                if (!QFileInfo(path).isDir()) {
                    // Set only when this export made the folder, so the tidying up below never
                    // removes one that was there before.
                    created = dir.mkdir(name);
                }
                // Tested again because mkdir may have failed. Only a real folder is used, and
                // links from the page then go through it by its relative name.
                if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink()) {
                    folder = path;
                    relative = name + QLatin1Char('/');
                }
            }
            const QString savedPrefix = ImagePrefix;
            // The member carries the folder during the export and gets its own value back
            // afterwards, otherwise the next export would add a second folder in front. With the
            // prefix "img" and the folder "report.files" it is "report.files/img" for the call.
            ImagePrefix = relative + savedPrefix;
            ok = ExportHtmlFile(editor->document(), fileName, format == ffeHTMLCSS, title, folder, ImagePrefix,
                                savedPrefix);
            ImagePrefix = savedPrefix;
            if (created)
                QDir().rmdir(folder);   // only when it stayed empty
            break;
        }
        default:
            ok = false;
        }
    }
    if (!ok)
        RVAShowSaveError(fileName);
    return ok;
}

// ---- insert file ----

TrvActionInsertFile::TrvActionInsertFile(QObject* parent) : TrvActionCustomFileIO(parent, 56) {}

// Inserting needs a single place for the text, which a selection across several table cells does
// not give.
void TrvActionInsertFile::RefreshState(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    setEnabled(BaseEnabled() && editor && !HasMultiCellSelection(editor));
}

void TrvActionInsertFile::ExecuteOn(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    // Tested again because the command can be run without its enabled state having just been
    // refreshed.
    if (!editor || HasMultiCellSelection(editor))
        return;
    TOpenChoice choice;
    if (!RunOpenDialog(editor, Filter, CustomFilter, DialogTitle, 56,
                       StartFolder(FindOwnedComponent<TrvActionSave>(parent()), editor, false, InitialDir), LastFileName, FilterIndex,
                       choice))
        return;
    NoteChosenFile(choice.FileName, false);
    InsertFile(editor, choice.FileName, choice.Format, choice.CustomIndex);
}

// Reads at the caret of the current text. In contrast to LoadFile nothing is cleared or backed up
// beforehand, and the record of the document's file stays as it is, since inserting does not
// change where the text is saved.
bool TrvActionInsertFile::InsertFile(TLongTextEdit* editor, const QString& fileName, TrvFileOpenFilter format,
                                     int customIndex)
{
    const TrvFileOpenFilter reader = ReaderFor(fileName, format);
    if (RefusedAsTooLarge(fileName, reader, true))
        return false;
    bool ok = false;
    {
        TBusyCursorScope busy;
        // Redraws the window after the dialog has closed, before the read keeps the program busy.
        RepaintActiveForm();
        WithImageImport(this, editor, [&] {
            switch (reader) {
            case ffiRVF:
                ok = ReadBodyFile(editor, fileName, true);
                break;
            case ffiRTF:
                ok = ReadRtfFile(editor, fileName, true);
                break;
            case ffiTextANSI:
                ok = ReadTextFileInto(editor, fileName, TTextFileKind::Ansi, true);
                break;
            case ffiTextUnicode:
                ok = ReadTextFileInto(editor, fileName, TTextFileKind::Unicode, true);
                break;
            case ffiTextAuto:
                ok = ReadTextFileInto(editor, fileName, TTextFileKind::Auto, true);
                break;
            case ffiCustom: {
                TrvFileSaveFilter f = ffeCustom;
                int index = customIndex;
                ok = RVAEvents().DoCustomFileOperation(this, editor, fileName, 3, f, index);
                break;
            }
            case ffiHTML:
                ok = InsertHtmlFile(editor, fileName);
                break;
            default:
                ok = false;
            }
        });
    }
    if (!ok) {
        // The reader may have stopped partway, so the view is scheduled for redrawing before the
        // error is shown.
        editor->viewport()->update();
        RVAShowError(223);
    } else if (AutoUpdateFileName) {
        // Kept for the next insert dialog, which suggests this name. A failed file is not
        // remembered.
        LastFileName = fileName;
    }
    return ok;
}
