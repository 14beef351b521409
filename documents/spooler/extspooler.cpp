// The spooler: its tables, the destination choice, job release and list prints.
#include "documents/spooler/extspooler.h"

#include "documents/printing/printerselect.h"
#include "documents/sending/accountstore.h"
#include "documents/spooler/jobrender.h"
#include "documents/spooler/outputprograms.h"
#include "documents/spooler/senddestination.h"
#include "documents/spooler/spooltables.h"
#include "foundation/apperrors.h"
#include "foundation/autoactions.h"
#include "foundation/blobfields.h"
#include "foundation/classregistry.h"
#include "foundation/htmlblock.h"
#include "foundation/busycursor.h"
#include "foundation/docnames.h"
#include "foundation/messagebox.h"
#include "foundation/settings.h"
#include "foundation/shellopen.h"
#include "foundation/strutils.h"
#include "foundation/usermode.h"
#include "foundation/workerpool.h"
#include "foundation/workstation.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "platform/programdir.h"
#include "platform/seams.h"
#include "platform/textcodec.h"
#include "tablegrids/dbgrid.h"
#include "tablegrids/gridcolumns.h"
#include "editcontrols/dccombobox.h"
#include "uikit/dimming.h"
#include "uikit/flatspinedit.h"
#include "uikit/transparentcheckbox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QTimer>

namespace {

// Size in bytes above which tryOpen compacts the spool database, provided no second instance of
// this program runs.
constexpr qint64 kMaxSpoolSize = 10000000;
// Shared by writeColumns and writeRows: both stop after 15 visible columns, so the headings h1 to
// h15 and the cells d1 to d15 stay paired.
constexpr int kMaxColumns = 15;

// Filled by GetExtSpooler on first use and emptied by FinalizeExtSpooler, so the spooler can end
// while the application still exists.
std::unique_ptr<TExtSpooler>& Instance()
{
    static std::unique_ptr<TExtSpooler> spooler;
    return spooler;
}

// While true, the program argument INSTALL makes tryOpen fail once. OpenSpool answers that failure
// by moving the database aside and opening again; by then the flag is false, so the second try
// goes through.
bool& InstallFlag()
{
    static bool flag = true;
    return flag;
}

// The parts of a backslash-separated sub-folder that remain.
QStringList CleanSubFolder(const QString& text)
{
    QStringList parts;
    for (const QString& p : text.split('\\')) {
        const QString c = CleanPdfPathPart(p);
        // Parts that clean to nothing are dropped, so joining the rest with backslashes in
        // MakePdfFilePath leaves no empty folder level.
        if (!c.isEmpty())
            parts << c;
    }
    return parts;
}

// The spool tables store alignment as 1 for right, 2 for centred and 0 for everything else,
// including left and no horizontal flag.
int AlignmentNumber(Qt::Alignment a)
{
    if (a & Qt::AlignRight)
        return 1;
    if (a & Qt::AlignHCenter)
        return 2;
    return 0;
}

QString Quoted(const QString& s)
{
    return '"' + s + '"';
}

// Whether the stored table has the fields of the definition (names, types, sizes, order).
bool SchemaMatches(db::DbConnection& conn, const db::TableDef& def)
{
    // Compared by position, so the same fields in another order count as a mismatch. The sizes are
    // compared first, which also keeps at(i) within both lists.
    const db::TableDef stored = conn.TableSchema(def.name);
    if (stored.fields.size() != def.fields.size())
        return false;
    for (qsizetype i = 0; i < def.fields.size(); ++i) {
        const db::FieldDef& a = stored.fields.at(i);
        const db::FieldDef& b = def.fields.at(i);
        if (a.name != b.name || a.type != b.type || a.size != b.size)
            return false;
    }
    return true;
}

// Counts the running process too, so 1 means that no other instance is open. Canonical paths are
// compared, so a start through a symbolic link counts as the same program.
int InstancesOfThisProgram()
{
    const QString self = QCoreApplication::applicationFilePath();
    int n = 0;
    for (const QString& p : ListProcessPaths())
        if (QFileInfo(p).canonicalFilePath().compare(QFileInfo(self).canonicalFilePath(), Qt::CaseInsensitive) == 0)
            ++n;
    return n;
}

QString ReinitMessage()
{
    return QStringLiteral("<B>Die Ausgabemodule müssen neu initalisiert werden.<BR></b>Ein Neustart aller "
                          "geöffneten Module wird den Vorgang erfolgreich abschließen.");
}

} // namespace

TExtSpooler::TExtSpooler()
    : pool_(std::make_unique<TWorkerThreadPool>(1, 5)), conn_(std::make_unique<db::DbConnection>())
{
    ClearInstruction(Destination);
}

TExtSpooler::~TExtSpooler()
{
    try {
        closeTables();
    } catch (...) {
        // a destructor never throws; closing only lets go of the spool tables
    }
}

// The tables work on the connection's raw pointer, so they go before it is closed. The connection
// object itself stays and is opened again by the next tryOpen.
void TExtSpooler::closeTables()
{
    spool_.reset();
    det_.reset();
    conn_->Close();
    Opened = false;
}

// Returns false when the spool needs a fresh database (install start, differing fields) and throws
// on database errors. In both cases the connection may be left open; OpenSpool closes it.
bool TExtSpooler::tryOpen()
{
    const QString folder = GetSpoolerFolder();
    conn_->Open(folder, db::stLocal);
    if (InstallFlag() && QCoreApplication::arguments().value(1) == QLatin1String("INSTALL")) {
        InstallFlag() = false;
        return false;
    }
    if (!conn_->TableExists(QStringLiteral("DET")) || !conn_->TableExists(QStringLiteral("SPOOL")))
        CreateSpoolTables(folder, false);
    // Checked after the creation above, so new tables pass the same test as old ones. A mismatch
    // is not converted here: OpenSpool replaces the whole database.
    if (!SchemaMatches(*conn_, DetTableDef()) || !SchemaMatches(*conn_, SpoolTableDef()))
        return false;
    // VACUUM rewrites the whole file and cannot run beside another connection's transaction, hence
    // the instance count. It also comes before the two tables are opened, so none of their
    // statements is active.
    if (QFileInfo(conn_->DatabaseFile()).size() > kMaxSpoolSize && InstancesOfThisProgram() <= 1) {
        try {
            conn_->Exec(QStringLiteral("VACUUM"));
        } catch (const db::DbError&) {
            // compacting is tidying only: the spool works at its size, and the next start tries again
        }
    }
    spool_ = std::make_unique<db::SqlTable>(conn_.get(), QStringLiteral("SPOOL"), QStringLiteral("ID"));
    // Keyed by the job number instead of a number of its own, so FindKey with a job's ID finds the
    // detail rows of that job.
    det_ = std::make_unique<db::SqlTable>(conn_.get(), QStringLiteral("DET"), QStringLiteral("IDMAIN"));
    spool_->Open();
    det_->Open();
    Opened = conn_->IsConnected() && spool_->Active() && det_->Active();
    return Opened;
}

// Renames the database instead of deleting it, so the old jobs stay on disk but are no longer
// offered. The connection must be closed first. A missing database is no error: there is nothing
// to move.
void TExtSpooler::moveDatabaseAside()
{
    const QString folder = GetSpoolerFolder();
    const QString base = QDir(folder).filePath(db::DbConnection::DatabaseFileName());
    if (!QFileInfo::exists(base))
        return;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString target = QDir(folder).filePath(QStringLiteral("tramvik-%1.db").arg(stamp));
    // Two moves within the same second would share the name; the second one gets the ending -2,
    // the next -3 and so on.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = QDir(folder).filePath(QStringLiteral("tramvik-%1-%2.db").arg(stamp).arg(n));
    // SQLite finds the -wal and -shm files by the database's name. They must move along under the
    // new name: the log can hold committed data of the old file, and it must not lie beside the
    // new one.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (QFileInfo::exists(base + suffix) && !QFile::rename(base + suffix, target + suffix))
            throw db::DbError(db::ErrorKind::NotWritable,
                              QStringLiteral("Die Spool-Datenbank kann nicht verschoben werden: %1").arg(base + suffix));
    }
}

// Opens the spool if needed, in at most two tries, the second on a fresh database. The work below
// the tries is done on every call, also when the spool was already open. False means that the user
// has been told and no job can be written.
bool TExtSpooler::OpenSpool(bool forMail)
{
    if (!Opened) {
        bool ok = false;
        try {
            ok = tryOpen();
        } catch (const db::DbError& e) {
            // Only a damaged file or a missing field is cured by a new database. Other errors,
            // such as a folder without write access, are shown, and the database with its waiting
            // jobs stays where it is.
            if (e.kind() != db::ErrorKind::Damaged && e.kind() != db::ErrorKind::NoSuchField) {
                closeTables();
                ShowExceptionMessage(e);
                return false;
            }
        }
        if (!ok) {
            try {
                closeTables();
                // The output programs go before the move, because Windows refuses to rename a file
                // that another program holds open.
                CloseOutputPrograms();
                moveDatabaseAside();
                ok = tryOpen();
            } catch (const std::exception&) {
                // the fresh spool could not be opened either: the message below says so
                ok = false;
            }
            if (!ok) {
                closeTables();
                SBShowMessage(ReinitMessage(), QStringLiteral("Nicht gesendete Emails gehen bei diesem Vorgang verloren."));
                return false;
            }
        }
    }
    ClosePreviewWindow();
    deleteStaleAccountExports();
    // Jobs the user left lying with "Abbrechen" are offered again at each new print. This has to
    // happen before ReportFailedJobs, which skips the kept ones.
    kept_.clear();
    try {
        // A failure here is only shown: old jobs that cannot be read do not stop the new print,
        // and the spool counts as open.
        ReportFailedJobs();
    } catch (const db::DbError& e) {
        ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Liegen gebliebene Druckaufträge können nicht "
                                                                 "gelesen werden.<BR>"));
    }
    // jobs left from before wait for their program; the release after this print's job tells a missing one
    (void)ReleaseJobs(forMail);
    return true;
}

// Collects the account exports that released jobs (PRIO above 0) still name and hands them over as
// the ones to keep. An export of a job still being written is not in the set, so this runs before
// a job is begun or at the end.
void TExtSpooler::deleteStaleAccountExports()
{
    if (!conn_ || !conn_->IsConnected())
        return;
    try {
        QSet<QString> named;
        const auto query = conn_->Prepare(QStringLiteral("SELECT SMTP_S_INI FROM SPOOL WHERE PRIO > 0"));
        query->Reset();
        while (query->Step())
            if (!query->ColumnIsNull(0))
                named.insert(query->ColumnText(0));
        // Ends the read on the spool table before the file work starts.
        query->Reset();
        DeleteStaleAccountExports(named);
    } catch (const std::exception&) {
        // tidying only: exports left over are tried again at the next start
    }
}

// Reading also resets the value, so a requested read receipt applies to one job and does not leak
// into the next.
bool TExtSpooler::TakeReadReceipt()
{
    const bool v = ReadReceipt;
    ReadReceipt = false;
    return v;
}

// One-shot like TakeReadReceipt; 0 is the value for jobs that set no priority.
int TExtSpooler::TakeMessagePriority()
{
    const int v = MessagePriority;
    MessagePriority = 0;
    return v;
}

// Returns 0 to go on, 1 when no job is to be written and 2 when the dialog was left with its
// PDF-only button. For printing, 0 and 2 leave a pending SPOOL record with the destination fields
// filled. Copies and Mode of the request are changed to the user's choice.
int TExtSpooler::ChooseDestination(TDestinationRequest& request)
{
    ClearInstruction(Destination);
    if (request.Send) {
        // An error of the send branch (a closed address table) is shown; no job is written.
        try {
            return ChooseSendDestination(*this, request);
        } catch (const std::exception& e) {
            ClearWQD2Parameter(LinkParameters);
            CancelPendingJob();
            ShowExceptionMessage(e);
            return 1;
        }
    }
    TUserPrinterDef& def = *GetTorvelSettings().PrinterDef;
    PrinterName = def.DefaultPrinter.isEmpty() ? QStringLiteral("Default") : def.DefaultPrinter;
    BinName = def.DbIn.isEmpty() ? QStringLiteral("Default") : def.DbIn;
    DuplexIndex = def.DuplexType;
    int result = 0;
    // The dialog needs the caller's consent and either the shift state 1 or the user's setting.
    // Without it the defaults above apply and Mode becomes 0, so a PDF asked for by the caller is
    // dropped.
    if (request.AskPrinter && (GetKeyboardShiftState() == 1 || def.UsePrinterDialog)) {
        std::unique_ptr<TFPrinterselect> form;
        ShowDimmedForm(1);
        int modal = mrCancel;
        try {
            form.reset(CreateForm<TFPrinterselect>());
            try {
                // Both PDF boxes are offered only when the caller asked for a PDF.
                const bool pdf = request.Mode != 0;
                form->scaddpdffile->setVisible(pdf);
                form->scaddpdffileonly->setVisible(pdf);
                form->PresetPrinterName = PrinterName;
                form->PresetBinName = BinName;
                form->edtCopies->setValue(request.Copies);
                form->dcduplex->SetItemIndex(DuplexIndex);
                form->dcduplex->setVisible(true);
                form->lbi768HZ->setVisible(true);
            } catch (const std::exception& e) {
                ShowExceptionMessage(e);
            }
            modal = form->ShowModal();
            if (modal == mrOk) {
                PrinterName = form->cbxPrinterNames->Text();
                // Without a selected bin the default from above stays.
                if (QListWidgetItem* bin = form->lbxBinNames->currentItem())
                    BinName = bin->text();
                request.Copies = std::max(1, form->edtCopies->value());
                DuplexIndex = form->dcduplex->ItemIndex();
                // isVisibleTo asks whether the box would show if the form did. The form is already
                // closed here, so isVisible would be false and the tick would be lost.
                request.Mode = form->scaddpdffile->Checked() && form->scaddpdffile->isVisibleTo(form.get()) ? 1 : 0;
            } else if (modal == mrYes) {
                // Only the mode is taken from the form in this case; printer, bin, duplex and
                // copies keep the values from before the dialog.
                request.Mode = 1;
                result = 2;
            }
        } catch (...) {
            // The form goes before the dimming is lifted, as on the normal path below. Without
            // this branch an error would leave the main window dimmed.
            form.reset();
            HideDimmedForm();
            throw;
        }
        form.reset();
        HideDimmedForm();
        if (modal != mrOk && modal != mrYes)
            return 1;
    } else {
        request.Mode = 0;
    }
    // Reached only after a confirmed choice, so a cancelled dialog appends no record.
    WriteDestinationFields(request, false, false);
    return result;
}

// Fills the destination part of the pending job but does not post it. The one-shot values (read
// receipt, priority, AfterMessage) are used up here, so a second call for the same job would write
// their defaults.
void TExtSpooler::WriteDestinationFields(const TDestinationRequest& request, bool isMail, bool isFax)
{
    db::SqlTable& t = *spool_;
    // A record already being inserted is reused, so fields written earlier for this job survive.
    if (t.State() != db::DataSetState::Insert)
        t.Append();
    // The settings provider, when set, wins for every kind of job. The account export is made for
    // mail only, and its result is what CancelPendingJob later deletes if the job is dropped.
    if (MailSettingsProvider)
        t.FieldByName("SMTP_S_INI")->SetAsString(MailSettingsProvider());
    else if (isMail && AccountExportSlot())
        t.FieldByName("SMTP_S_INI")->SetAsString(AccountExportSlot()(
            AccountDataFolder.isEmpty() ? MailTextPaths.DataFolder : AccountDataFolder, Destination.AccountName));
    t.FieldByName("ReadReceiptTo")->SetAsBoolean(TakeReadReceipt());
    t.FieldByName("MessagePriority")->SetAsInteger(TakeMessagePriority());
    t.FieldByName("AFTERMSG")->SetAsBoolean(AfterMessage);
    AfterMessage = false;
    t.FieldByName("DESTINFO")->SetAsString(isMail ? QStringLiteral("Email") : QStringLiteral("Printer"));
    TUserPrinterDef& def = *GetTorvelSettings().PrinterDef;
    if (!isFax) {
        t.FieldByName("PRINTERNAME")->SetAsString(PrinterName);
        t.FieldByName("PRINTERBIN1")->SetAsString(Quoted(BinName));
        t.FieldByName("PRINTERBIN2")->SetAsString(def.BinName2);
        t.FieldByName("BinFirstPrinterPage2_Name")->SetAsString(Quoted(def.BinFirstPage2));
        t.FieldByName("BinSecondPrinterPage2_Name")->SetAsString(Quoted(def.BinSecondPage2));
        const auto& captions = GetKVHelperSetup().CopyCaptions;
        // A negative KindIndex becomes a huge number here, so the one range check below covers
        // both ends and yields an empty caption.
        const size_t kind = size_t(request.KindIndex);
        t.FieldByName("Caption")->SetAsString(kind < captions.size() ? captions[kind] : QString());
        t.FieldByName("RTPID")->SetAsString(QString::number(DuplexIndex));
    } else {
        t.FieldByName("PRINTERNAME")->SetAsString(def.FaxPrinter);
        t.FieldByName("PRINTERBIN1")->SetAsString(QString());
    }
    t.FieldByName("MAILTYPE")->SetAsString(request.MailFormat.isEmpty() ? QStringLiteral("html") : request.MailFormat);
    const QString dest = request.ChosenDestination;
    // Fax numbers and other texts without "@" are taken as they are, as is everything under MAPI.
    // Otherwise the line is parsed and rewritten as an address list.
    if (def.MapiMail || !dest.contains('@'))
        t.FieldByName("Faxnumber")->SetAsString(dest.trimmed());
    else
        t.FieldByName("Faxnumber")->SetAsString(TEmailLineParser().FormatAddressList(dest));
    Destination.AutoBcc.clear();
    // The automatic BCC is set for the sub-kinds 1, 2 and 4 only. It must be in Destination before
    // BuildAddressBlock reads it below; clearing it first keeps the previous job's addresses out.
    if (const TSpoolDocument* doc = request.Document; doc && (doc->SubKind == 1 || doc->SubKind == 2 || doc->SubKind == 4)) {
        if (const TAutoActionItem* action = GetTorvelSettings().AutoActions->GetItem(request.KindIndex)) {
            QString bcc = action->BCC;
            // The pair is replaced before the single characters, so a Windows line end gives one
            // comma and not two: "a", CR LF, "b" becomes "a,b".
            bcc.replace(QStringLiteral("\r\n"), QStringLiteral(",")).replace('\n', ',').replace('\r', ',');
            Destination.AutoBcc = bcc;
        }
    }
    t.FieldByName("DESTADRESS")->SetAsString(BuildAddressBlock(Destination));
    t.FieldByName("DEST")->SetAsString(isMail ? QStringLiteral("Mail") : isFax ? QStringLiteral("Fax") : QStringLiteral("Print"));
    t.FieldByName("ISMAIL")->SetAsBoolean(isMail);
    // The fourth part is left empty on purpose but keeps its place, so the field still has four
    // parts.
    if (def.MapiMail)   // the profile password never goes into the shared table
        t.FieldByName("X4")->SetAsString(QStringList{def.MapiIndex, QString::number(def.MapiKind), def.MapiProfile,
                                                     QString()}.join(QStringLiteral("\r\n")));
    // Provisional: SpoolGridList sets PRIO back to 0 before its first post and writes the final
    // value when the rows are complete.
    t.FieldByName("PRIO")->SetAsInteger(request.Send ? 5 : 2);
    if (!request.Attachments.isEmpty())
        t.FieldByName("ATTACH")->SetAsString(request.Attachments.join(QStringLiteral("\r\n")));
    if (!MailExtras.isEmpty()) {
        t.FieldByName("MAILADDINFOS")->SetAsString(MailExtras.join(QStringLiteral("\r\n")));
        t.FieldByName("X3")->SetAsString(request.Subject);
    }
    if (!isMail)
        return;
    if (SignatureSlot()) {
        // Read back from the field, not from the request, because an empty format was turned into
        // "html" above.
        const bool html = t.FieldByName("MAILTYPE")->AsString() == QLatin1String("html");
        TSignature sign =
            SignatureSlot()(request.KindIndex, html, request.Document, MailTextPaths.DataFolder, request.Attachments);
        if (!sign.Text.isEmpty() || !sign.Attachments.isEmpty()) {
            // The image folder travels inside the signature text as a last line,
            // SignImageDir="...". The text is stored as Windows-1252 bytes, so characters outside
            // that code page do not survive.
            t.FieldByName("Sign")->SetAsBytes(
                ToWin1252(sign.Text + QStringLiteral("\r\nSignImageDir=") + Quoted(sign.ImageFolder)));
            // Overwrites the ATTACH value from above with the request's files first and the
            // signature's after them.
            QStringList attach = request.Attachments;
            attach += sign.Attachments;
            if (!attach.isEmpty())
                t.FieldByName("ATTACH")->SetAsString(attach.join(QStringLiteral("\r\n")));
        }
    }
    if (const THTML* block = GetTorvelSettings().HtmlBlock.get()) {
        t.FieldByName("HTML_TextPart")->SetAsString(block->Text);
        t.FieldByName("HTML_OtherPart")->SetAsString(block->ValuesText());
    }
}

// A function-local static exists at the first call, so other modules can fill the slot during
// start-up whatever the order of initialisation. It is empty until then and has to be tested
// before a call.
std::function<QString(const QString&, const QString&)>& TExtSpooler::AccountExportSlot()
{
    static std::function<QString(const QString&, const QString&)> slot;
    return slot;
}

std::function<TSignature(int, bool, const TSpoolDocument*, const QString&, const QStringList&)>&
TExtSpooler::SignatureSlot()
{
    static std::function<TSignature(int, bool, const TSpoolDocument*, const QString&, const QStringList&)> slot;
    return slot;
}

// Removes as many leading characters as the count says, for the kinds 1 and 5. With kind 1 and
// count " 3 ", "RE-4711" becomes "4711". A count that is no number, zero or negative leaves the
// text alone and gives false; one beyond the length empties the text.
bool CutDocumentNumber(QString& text, int kind, const QString& count)
{
    if (kind != 1 && kind != 5)
        return false;
    bool ok = false;
    const int n = count.trimmed().toInt(&ok);
    if (!ok || n <= 0)
        return false;
    text.remove(0, n);
    return true;
}

// Line breaks inside the text are removed without a space in their place: "A", CR LF, "B" becomes
// "AB". The result is one line, as a mail header needs.
QString CleanSubjectLine(const QString& text)
{
    QString s = text.trimmed();
    s.remove('\r');
    s.remove('\n');
    return s;
}

// False only when the dialog was shown and not confirmed. True with an empty ProtectionText means
// no choice was made for this document; WriteProtectionField then takes the user's stored setting.
bool TExtSpooler::AskPdfProtection(bool force, const QString& caption)
{
    ProtectionText.clear();
    if (!force && !(GetKeyboardShiftState() & 4))
        return true;
    // The dialog is found by its class name at run time and used through Qt properties, so the
    // spooler does not depend on its header. A program without that class goes on as if nothing
    // had been asked.
    const TClass cls = FindClass(QStringLiteral("TPDFProtectionSetup"));
    if (!cls)
        return true;
    std::unique_ptr<QObject> object(cls->newInstance());
    auto* form = qobject_cast<TForm*>(object.get());
    if (!form)
        return true;
    form->setProperty("CaptionText", caption.isEmpty() ? QStringLiteral("Schutz dieses PDF-Dokumentes:") : caption);
    const int modal = form->ShowModal();
    if (modal == mrOk)
        ProtectionText = form->property("ProtectionText").toString();
    return modal == mrOk;
}

// Starts the output programs for the waiting jobs and returns the file names of those not found.
// Call it after the job is committed, since the programs read it from the database. Each call also
// renews the watch's time limit.
QStringList TExtSpooler::ReleaseJobs(bool withMail)
{
    QStringList missing;
    for (const TSpoolerItem* item : {&PrintOutputProgram(), &MailOutputProgram()}) {
        // Compares addresses, which works because both program items are handed out by reference.
        if (item == &MailOutputProgram() && !withMail)
            continue;
        if (FindOutputProgram(item->FileName).isEmpty())
            missing << item->FileName;
        else
            QueueSpoolerRun(*pool_, *item);
    }
    if (!watch_) {
        watch_ = std::make_unique<QTimer>();
        watch_->setInterval(1000);
        QObject::connect(watch_.get(), &QTimer::timeout, [this] { watchJobs(); });
    }
    watchUntil_ = TickCountMs() + 15 * 60 * 1000;   // an output program that never runs is not watched for ever
    // A print can be started from inside a modal dialog. The dialogs open now are remembered, so
    // that they do not count as later ones and hold back the failure messages.
    releasedUnder_.clear();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isModal())
            releasedUnder_ << w;
    watch_->start();
    return missing;
}

// True with no modal window, or with one that was already open at the last release.
bool TExtSpooler::userWindowOnTop() const
{
    QWidget* modal = QApplication::activeModalWidget();
    return !modal || releasedUnder_.contains(modal);
}

void TExtSpooler::watchJobs()
{
    // A message box runs its own event loop, so this timer goes on ticking while a question is
    // shown; reporting_ stops a second round of the same questions.
    if (reporting_ || (spool_ && spool_->State() != db::DataSetState::Browse) || !userWindowOnTop())
        return;   // asked at the next tick once no job is being written and no later dialog is open
    try {
        ReportFailedJobs();
        ReportUnopenedFiles();
        // The watch ends when the connection is closed, the time is up, or this workstation has
        // neither released jobs nor notes about unopened files left.
        if (!conn_->IsConnected() || TickCountMs() > watchUntil_
            || (!HasReleasedJobs(*conn_, ComputerMark()) && UnopenedFiles(ComputerMark()).isEmpty()))
            watch_->stop();
    } catch (const db::DbError& e) {
        // Stopped before the message is shown, otherwise the next tick would raise the same error
        // every second.
        watch_->stop();
        ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Der Stand der Druckaufträge kann nicht gelesen werden.<BR>"));
    }
}

// Asks about each failed job of this workstation: retry, delete or keep. It does nothing while a
// job is being written, because the refresh at the end needs both tables free of a pending record.
void TExtSpooler::ReportFailedJobs()
{
    if (reporting_ || !conn_ || !conn_->IsConnected() || !spool_ || spool_->State() != db::DataSetState::Browse)
        return;
    reporting_ = true;
    try {
        bool retried = false;
        for (const TFailedJob& job : FailedJobs(*conn_, ComputerMark())) {
            if (kept_.contains(job.Id))
                continue;
            const QString reason = job.Reason.isEmpty()
                ? QStringLiteral("Der Drucker „%1“ hat den Auftrag nicht angenommen.").arg(job.Printer)
                : job.Reason;
            // The message is HTML, so the print name and the reason are escaped; a "<" in a
            // document name would otherwise be read as a tag.
            const TBoxAnswer answer = SBAskYesNoCancel(
                QStringLiteral("<B>Der Druckauftrag „%1“ wurde nicht ausgeführt.</B><BR>%2<BR><BR>"
                               "Soll er noch einmal versucht werden?")
                    .arg(HtmlEscape(job.PrintName), HtmlEscape(reason)),
                QStringLiteral("„Ja“ gibt den Auftrag noch einmal an das Ausgabeprogramm, „Nein“ löscht ihn. "
                               "Mit „Abbrechen“ bleibt er liegen und wird beim nächsten Druck wieder angeboten."));
            if (answer == TBoxAnswer::Yes) {
                RetryFailedJob(*conn_, job.Id);
                retried = true;
            } else if (answer == TBoxAnswer::No) {
                DeleteSpoolJob(*conn_, job.Id);
            } else {
                kept_.insert(job.Id);
            }
        }
        // One run of the print program serves all retried jobs, so it is queued once after the
        // loop.
        if (retried) {
            if (FindOutputProgram(PrintOutputProgram().FileName).isEmpty())
                SBShowMessage(MissingOutputProgramText(PrintOutputProgram().FileName));
            else
                QueueSpoolerRun(*pool_, PrintOutputProgram());
        }
        // Retry and delete go through the connection and bypass the open tables, which have to
        // read the changes anew.
        spool_->Refresh();
        det_->Refresh();
    } catch (...) {
        // Reset on the error path as well; left set, it would silence all later reports.
        reporting_ = false;
        throw;
    }
    reporting_ = false;
}

void TExtSpooler::ReportUnopenedFiles()
{
    // Removing the note is the claim to it: of several programs on this workstation only the one
    // whose remove succeeds shows the message.
    for (const TUnopenedFile& note : UnopenedFiles(ComputerMark())) {
        // taken first: a second watch tick while the message is shown does not tell it again
        if (!QFile::remove(note.Note))
            continue;   // another program of this workstation took it and tells it
        ShowUnopenedFileMessage(note.Path);
    }
}

void TExtSpooler::CancelPendingJob()
{
    try {
        if (spool_ && spool_->State() == db::DataSetState::Insert) {
            // the account export of a job that is not written goes with it
            const QString exported = spool_->FieldByName("SMTP_S_INI")->AsString();
            spool_->Cancel();
            DeleteAccountExport(exported);
        }
    } catch (const std::exception&) {
        // only after a job that failed, whose error is shown; an export left over goes at the next start
    }
}

// Removes the jobs with PRIO 0, which were never handed to an output program, together with their
// detail rows and account exports.
void TExtSpooler::DeleteUnreleasedJobs()
{
    if (!spool_ || !spool_->Active())
        return;
    QStringList exports;
    try {
        // Job and detail rows go in one transaction, so an error leaves no job without its rows.
        // The list is cleared inside, so each run of the block starts afresh.
        conn_->RunInTransaction([this, &exports] {
            exports.clear();
            spool_->First();
            while (!spool_->Eof()) {
                // Next is called only for jobs that stay. After a Delete the loop relies on the
                // cursor standing on the following record; a Next there would skip one.
                if (spool_->FieldByName("PRIO")->AsInteger() != 0) {
                    spool_->Next();
                    continue;
                }
                exports << spool_->FieldByName("SMTP_S_INI")->AsString();
                const int id = spool_->FieldByName("ID")->AsInteger();
                // A job has many detail rows under one key, so the search is repeated until it
                // finds none.
                while (det_->FindKey({id}))
                    det_->Delete();
                spool_->Delete();
            }
        });
        // The files go only after the transaction succeeded. Deleted earlier, they would be
        // missing for jobs that a rollback brings back.
        for (const QString& file : std::as_const(exports))
            DeleteAccountExport(file);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Nicht freigegebene Druckaufträge konnten nicht "
                                                                 "gelöscht werden.<BR>"));
    }
    try {
        spool_->Refresh();
        det_->Refresh();
    } catch (const std::exception&) {
        // the tables are read afresh when the spool is opened next
    }
}

// Needs the tables still open, so FinalizeExtSpooler calls it before destroying the spooler. The
// exports are tidied last, when the unreleased jobs are gone.
void TExtSpooler::Shutdown()
{
    TBusyCursorScope busy;
    try {
        DeleteUnreleasedJobs();
        ClosePreviewWindow();
        deleteStaleAccountExports();
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
}

// The text is used for one job and cleared at once. An empty text means that nothing was chosen
// for this document, and the user's stored setting takes its place.
void TExtSpooler::WriteProtectionField()
{
    QString text = ProtectionText;
    ProtectionText.clear();
    if (text.isEmpty())
        text = UserModeReadString(QStringLiteral("PDFProtection"), QString());
    spool_->FieldByName("X6")->SetAsString(text);
}

void TExtSpooler::LoadJobLayout(int kind, const QString& layoutName)
{
    (void)layoutName;
    // The suite's settings table is never connected here: every kind gets the empty layout.
    QByteArray stream;
    QStringList list;
    if (spool_->State() != db::DataSetState::Insert)
        spool_->Append();
    SaveStreamToBlobCompressed(*spool_, stream, QStringLiteral("RPT"));
    QStringList copy = list;
    (void)kind;
    // The grid data is padded to 31 lines, each ended by CR LF. With the empty list here that
    // makes 31 line ends, or 62 bytes.
    while (copy.size() < 31)
        copy << QString();
    QString text;
    for (const QString& line : std::as_const(copy))
        text += line + QStringLiteral("\r\n");
    spool_->FieldByName("DATAGRIDDATA")->SetAsBytes(text.toUtf8());
}

// Builds the PDF's full path from fields of the pending record, so PrintName and X5 must be set
// before the call. SubFolder is used up, so it applies to this one job.
void TExtSpooler::MakePdfFilePath(const QString& printName, QString& path)
{
    const QStringList sub = CleanSubFolder(SubFolder);
    SubFolder.clear();
    db::SqlTable& t = *spool_;
    // With the parts "A" and "B" the field holds "A\B\"; without parts it is empty, not a lone
    // backslash.
    t.FieldByName("SubPath")->SetAsString(sub.isEmpty() ? QString() : sub.join('\\') + '\\');
    QString name = MakePdfFileName(t.FieldByName("PrintName")->AsString(), t.FieldByName("ID_ORDER")->AsInteger());
    // A given print name replaces the standard file name and is stored in the job as well.
    if (!printName.isEmpty()) {
        name = MakeMacroPdfName(printName) + QStringLiteral(".PDF");
        t.FieldByName("MACROPDFFILENAME")->SetAsString(name);
    }
    path = JobPdfPath(GetTorvelSettings().PrinterDef->GetPdfFolder(), t.FieldByName("X5")->AsString(),
                      t.FieldByName("SubPath")->AsString(), name);
    QDir().mkpath(QFileInfo(path).path());
    // A file of the same name left in the PDF spool folder is removed; if there is none, the call
    // fails without effect.
    QFile::remove(QDir(GetPdfSpoolFolder()).filePath(name));
}

// Writes heading, width and alignments of the visible columns. Hidden ones are skipped without a
// gap: with the widths 80, 0 and 50 the third column becomes h2. writeRows must choose its columns
// by the same rule.
void TExtSpooler::writeColumns(TSpoolGridListArgs& args)
{
    db::SqlTable& t = *spool_;
    dbgrids::TDBGridColumns* cols = args.Grid->Columns();
    int n = 0;
    for (int i = 0; i < cols->Count() && n < kMaxColumns; ++i) {
        dbgrids::TColumn* c = cols->Items(i);
        if (c->Width() <= 0)
            continue;
        ++n;
        QString caption = c->Title()->Caption();
        // Removed wherever it stands in the caption and in either case, so "/BName" becomes
        // "Name".
        caption.remove(QStringLiteral("/b"), Qt::CaseInsensitive);
        t.FieldByName(QStringLiteral("h%1").arg(n))->SetAsString(caption);
        t.FieldByName(QStringLiteral("hw%1").arg(n))->SetAsInteger(c->Width());
        t.FieldByName(QStringLiteral("aligh%1").arg(n))->SetAsInteger(AlignmentNumber(c->Title()->Alignment()));
        t.FieldByName(QStringLiteral("aligd%1").arg(n))->SetAsInteger(AlignmentNumber(c->Alignment()));
    }
}

// Walks the grid's data set from the last row to the first and writes one DET row for each
// accepted row. With a DetailMode other than 0 only the callbacks run and nothing is stored.
void TExtSpooler::writeRows(TSpoolGridListArgs& args, int jobId)
{
    db::DataSet& ds = *args.Grid->DataSource()->dataSet();
    dbgrids::TDBGridColumns* cols = args.Grid->Columns();
    std::vector<dbgrids::TColumn*> shown;
    for (int i = 0; i < cols->Count() && int(shown.size()) < kMaxColumns; ++i)
        if (cols->Items(i)->Width() > 0)
            shown.push_back(cols->Items(i));
    // Called once with false before the walk; later calls, one after each accepted row, pass true.
    if (args.RowCallback)
        args.RowCallback(ds, false);
    const db::Bookmark mark = ds.GetBookmark();
    ds.DisableControls();
    // The destructor restores the user's row and the grid's display on every way out, also when a
    // callback throws.
    struct Restore {
        db::DataSet& ds;
        db::Bookmark mark;
        ~Restore()
        {
            try {
                ds.EnableControls();
                if (mark.isValid())
                    ds.GotoBookmark(mark);
            } catch (...) {
                // a destructor never throws; the cursor then stays where the walk ended
            }
        }
    } restore{ds, mark};
    if (!args.CurrentRowOnly)
        ds.Last();
    while (!ds.IsEmpty()) {
        if (!args.RowFilter || args.RowFilter(ds)) {
            if (args.DetailMode == 0)
                det_->Append();
            int n = 0;
            for (dbgrids::TColumn* c : shown) {
                ++n;
                try {
                    QString text;
                    // A column without a field name gives a null field. CellTextProvider is still
                    // called, so it can fill such a column, but it must expect the null.
                    db::Field* f = c->FieldName().isEmpty() ? nullptr : c->Field();
                    if (f)
                        text = f->DisplayText();
                    if (args.CellTextProvider)
                        args.CellTextProvider(ds, f, text);
                    // An empty cell is stored as a single CR, so the field is not empty.
                    if (text.isEmpty())
                        text = QStringLiteral("\r");
                    if (args.DetailMode == 0) {
                        det_->FieldByName(QStringLiteral("d%1").arg(n))->SetAsString(text);
                        det_->FieldByName(QStringLiteral("idmain"))->SetAsInteger(jobId);
                    }
                } catch (const db::DbError&) {
                    // a detail table with fewer columns than the grid takes the columns it has
                }
            }
            if (args.DetailMode == 0) {
                // Set again for the whole row, because the cell loop does not reach its own
                // assignment when a column fails or none is visible. Without the number the row
                // would belong to no job.
                det_->FieldByName(QStringLiteral("idmain"))->SetAsInteger(jobId);
                if (args.ExtraTextProvider) {
                    QString extra;
                    args.ExtraTextProvider(ds, false, extra);
                    det_->FieldByName(QStringLiteral("ds"))->SetAsBytes(extra.toUtf8());
                }
                det_->Post();
            }
            if (args.RowCallback)
                args.RowCallback(ds, true);
            if (args.CurrentRowOnly)
                break;
            bool cancel = false;
            // Stopping here ends the walk but does not discard the job: the rows written so far
            // stay and are printed.
            if (args.CancelQuery)
                args.CancelQuery(cancel);
            if (cancel)
                break;
        } else if (args.CurrentRowOnly) {
            break;
        }
        if (ds.Bof())
            break;
        ds.Prior();
        // Prior on the first row leaves the cursor there and sets Bof. Without this test the first
        // row would be written twice.
        if (ds.Bof())
            break;
    }
}

// Spools a grid as a list: open the spool, ask for the destination, fill the job, post it with its
// rows, then release it. The outcome is returned in result, which keeps its initial value when the
// spool cannot be opened; errors are shown here and not passed on.
void TExtSpooler::SpoolGridList(TSpoolGridListArgs& args, TStandardTableSpoolResult& result)
{
    result = TStandardTableSpoolResult{};
    bool opened = false;
    {
        // The busy cursor ends with this block, so the printer dialog below appears with the
        // normal one.
        TBusyCursorScope busy;
        opened = OpenSpool(args.Mode != 0);
    }
    if (!opened)
        return;
    int copies = args.Copies == -1 ? GetTorvelSettings().PrinterDef->ListCopies : args.Copies;
    // Kept because Mode is narrowed to 0 or 1 and may be changed by the dialog, while the MAILTYPE
    // choice below has to tell 2 from 1.
    const int callerMode = args.Mode;
    if (args.Mode != 0)
        args.Mode = 1;
    db::SqlTable& t = *spool_;
    try {
        // A positive Priority comes from a caller that has already decided: no dialog is shown and
        // WriteDestinationFields is not run.
        if (args.Priority <= 0) {
            TDestinationRequest request;
            request.AskPrinter = true;
            request.Mode = args.Mode;
            request.Copies = copies;
            const int choice = ChooseDestination(request);
            if (choice == 1) {
                CancelPendingJob();
                result.Result = TStandardTableSpoolResult::Outcome::Cancelled;
                return;
            }
            copies = request.Copies;
            args.Mode = request.Mode;
        }
        if (t.State() != db::DataSetState::Insert)
            t.Append();
        if (args.Priority > 0)
            t.FieldByName("ISMAIL")->SetAsBoolean(true);
        TBusyCursorScope busy;
        LoadJobLayout(2, QString());
        t.FieldByName("LANDSCAPE")->SetAsBoolean(args.Landscape);
        if (args.Landscape)
            t.FieldByName("SECONDPAGE")->SetAsInteger(0);
        t.FieldByName("datagrid")->SetAsBoolean(true);
        for (const char* f : {"Title", "DocHeader", "Summe", "InfoSumme", "Endt", "ZZ", "USESK"})
            t.FieldByName(QLatin1String(f))->SetAsBoolean(false);
        writeColumns(args);
        t.FieldByName("RightEndSecond")->SetAsInteger(args.RightEndSecond);
        t.FieldByName("LeftStartSecond")->SetAsInteger(args.LeftStartSecond);
        t.FieldByName("COPIES")->SetAsInteger(copies);
        t.FieldByName("PrintName")->SetAsString(args.PrintName.isEmpty() ? QStringLiteral("Listendruck") : args.PrintName);
        t.FieldByName("X5")->SetAsString(MakeJobMark(nullptr));
        QString pdfPath;
        // PrintName is never empty here, so the file name comes from it and not from the order
        // number.
        MakePdfFilePath(t.FieldByName("PrintName")->AsString(), pdfPath);
        if (args.Mode != 0)
            result.PdfFileName = pdfPath;
        const int priority = args.Priority > 0 ? args.Priority : 2;
        // Overrides the value from WriteDestinationFields. PRIO 0 marks the job as unreleased
        // while its rows are being written.
        t.FieldByName("PRIO")->SetAsInteger(0);
        // The first Post gives the job its ID, which the detail rows need; the record is then
        // edited again and gets its real PRIO last. Through the transaction other programs see the
        // finished job or none. The programs are started only after it is committed.
        conn_->RunInTransaction([&] {
            t.Post();
            const int jobId = t.FieldByName("ID")->AsInteger();
            writeRows(args, jobId);
            t.Edit();
            if (args.HeaderCallback) {
                // The callback can fill header and footer fields through the spooler, since the
                // record is in edit state here.
                args.HeaderCallback(*this);
            } else {
                t.FieldByName("Header")->SetAsBoolean(false);
                t.FieldByName("Footer")->SetAsBoolean(false);
            }
            if (priority == 560 && callerMode == 2)
                t.FieldByName("MAILTYPE")->SetAsString(QStringLiteral("autopdf"));
            t.FieldByName("PRIO")->SetAsInteger(priority);
            WriteProtectionField();
            WriteComputerField(t);
            WriteJobIdentity(t, QString(), QString());   // the sender identity is empty here
            t.Post();
        });
        // a list job, printed or as PDF, is the print program's
        if (ReleaseJobs(args.Mode != 0).contains(PrintOutputProgram().FileName))
            result.MissingProgram = PrintOutputProgram().FileName;
        result.Copies = copies;
        result.Result = TStandardTableSpoolResult::Outcome::Done;
    } catch (const std::exception& e) {
        CancelPendingJob();
        try {
            // An error in the middle of a detail row leaves that row pending; it is dropped before
            // both tables are read again.
            if (det_->State() != db::DataSetState::Browse)
                det_->Cancel();
            t.Refresh();
            det_->Refresh();
        } catch (const std::exception&) {
            // the job's own error is shown below; a refresh that fails too shares its cause
        }
        // Clears a PDF file name already entered, so a failed job does not point to a file that is
        // not made.
        result = TStandardTableSpoolResult{};
        result.Result = TStandardTableSpoolResult::Outcome::Failed;
        ShowExceptionMessage(e);
    }
}

TExtSpooler& GetExtSpooler()
{
    auto& s = Instance();
    if (!s)
        s = std::make_unique<TExtSpooler>();
    return *s;
}

void FinalizeExtSpooler()
{
    auto& s = Instance();
    if (!s)
        return;
    // Shutdown comes first because it still needs the open tables, which the destructor closes.
    s->Shutdown();
    s.reset();
}

void ResetSpoolerInstallFlag()
{
    InstallFlag() = true;
}

QString MakeJobMark(const TSpoolDocument* document)
{
    const QString sub = document ? QString::number(document->SubKind) : QString();
    const QString kind = QString::number(document ? document->Kind : 0);
    // With SubKind 2 and Kind 5 the mark starts "25 ", without a document " 0 ", followed by
    // DataIdent. The padding keeps DataIdent at the fourth character as long as SubKind has one
    // digit and Kind at most two. The whole is cut to 50 characters.
    return (sub.leftJustified(1) + kind.leftJustified(2) + GetTorvelSettings().DataIdent).left(50);
}

// Turns a print name into a file name without extension: "Liste: A/B   neu" becomes
// "Liste-AB-neu". A text of nothing but dropped characters gives an empty name.
QString MakeMacroPdfName(const QString& text)
{
    QString s = text;
    s.removeIf([](QChar c) { return c.unicode() >= 1 && c.unicode() <= 31; });
    // Each replacement passes once over the text: three or four spaces end as one, while five
    // still leave two and so give two hyphens.
    s.replace(QStringLiteral("   "), QStringLiteral(" "));
    s.replace(QStringLiteral("  "), QStringLiteral(" "));
    // The characters that Windows does not allow in file names.
    static const QString drop = QStringLiteral("\\?|><:/*\"");
    QString out;
    for (QChar c : std::as_const(s)) {
        if (c == ' ')
            out += '-';
        else if (!drop.contains(c) && c.unicode() != 0)
            out += c;
    }
    // The cut comes before the caller adds ".PDF", so the extension is never lost.
    return out.left(100);
}

// FindField gives null for a field the table lacks, so tables without the identity fields are
// accepted and left as they are.
void WriteJobIdentity(db::DataSet& table, const QString& first, const QString& last)
{
    if (db::Field* f = table.FindField(QStringLiteral("FIdentity")))
        f->SetAsString(first);
    if (db::Field* f = table.FindField(QStringLiteral("LIdentity")))
        f->SetAsString(last);
}

// Loads the pair of layout files for a name and, if wanted, the "Brief" layout instead. When false
// is returned, stream and list still hold what the caller put in.
bool LoadDocumentLayoutFiles(const QString& folder, const QString& name, bool fallback, QByteArray& stream,
                             QStringList& list)
{
    auto tryName = [&](const QString& n) {
        if (n.isEmpty())
            return false;
        QFile a(QDir(folder).filePath(n + QStringLiteral("_SUPERLAYOUT.DA1")));
        QFile b(QDir(folder).filePath(n + QStringLiteral("_SUPERLAYOUT.DA2")));
        // Both files must be there and open before anything is read, so a half pair never mixes
        // with the caller's values.
        if (!a.exists() || !b.exists() || !a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
            return false;
        stream = a.readAll();
        // An empty file still gives a list with one empty line, so an empty list does not occur
        // after success.
        list = QString::fromUtf8(b.readAll()).split(QStringLiteral("\r\n"));
        return true;
    };
    if (tryName(name))
        return true;
    return fallback && tryName(QStringLiteral("Brief"));
}
