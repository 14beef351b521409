// The spooler: output requests made spool jobs, the destination choice and list prints.
#pragma once
#include "documents/links/wqd2parameter.h"
#include "documents/sending/addresslines.h"
#include "documents/spooler/mailtextpaths.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TI_DBGrid;
class TExtSpooler;
class TWorkerThreadPool;
class QTimer;
class QWidget;
namespace db { class DataSet; class DbConnection; class Field; class SqlTable; }

// The calling document of a job (empty for a list print).
struct TSpoolDocument {
    int Kind = 0;
    int SubKind = 0;
    int Number = 0;
    int AddressNumber = 0;
    double Amount = 0;
    QStringList Info;          // ten info fields
    QString Name;
    QString Text;
    QStringList Destinations;  // filled by the send branch
    QString Internal;          // file links of the internal documents
    QString FurtherText;       // handed to signature scripts as SL
    QByteArray UpperText;      // RTF of the document's upper and lower text; empty: none
    QByteArray LowerText;
};

// What the destination choice is given and gives back.
struct TDestinationRequest {
    bool AskPrinter = false;
    bool Send = false;
    int KindIndex = 0;
    int Formats = 0;
    int Mode = 0;              // in: a PDF may be asked for; out: 1 an additional PDF
    int Copies = 1;            // in: preset; out: at least 1
    const TSpoolDocument* Document = nullptr;
    QStringList Attachments;
    QString MailFormat;
    QString Subject;
    QString ChosenDestination;
    QString ProviderDestination;
    db::DataSet* AddressTable = nullptr;   // positioned by the document's address number
    QStringList Body;                      // the mail text when the send dialog changed it
    std::function<void(int)> OnCancel;     // called with 0 when the send dialog is cancelled
};

// A signature for a mail job: its text, its image folder and its attachments.
struct TSignature {
    QString Text;
    QString ImageFolder;
    QStringList Attachments;
};

struct TStandardTableSpoolResult {
    enum class Outcome { Done, Cancelled, Failed, NotOpened };
    int Copies = 0;
    QString PdfFileName;
    Outcome Result = Outcome::NotOpened;
    // Done, but the output program that carries out the job is missing (its file name): the
    // job stays queued. The window that printed tells the user (MissingOutputProgramText).
    QString MissingProgram;
};

// The arguments of a list print.
struct TSpoolGridListArgs {
    TI_DBGrid* Grid = nullptr;
    int LeftStartSecond = 0;
    int RightEndSecond = 0;
    std::function<void(db::DataSet&, bool header, QString& text)> ExtraTextProvider;
    std::function<void(TExtSpooler&)> HeaderCallback;
    bool Landscape = false;
    std::function<void(db::DataSet&, bool afterRow)> RowCallback;
    std::function<void(bool& cancel)> CancelQuery;
    int Mode = 0;              // 0 print, 1 PDF, 2 PDF marked "autopdf"; updated
    int DetailMode = 0;        // 0 writes DET rows, 1 none
    int Priority = 0;
    bool CurrentRowOnly = false;
    int Copies = -1;
    QString PrintName;
    std::function<void(db::DataSet&, db::Field*, QString& text)> CellTextProvider;
    std::function<bool(db::DataSet&)> RowFilter;   // false skips the row
};

// Turns output requests into spool jobs and starts the output programs.
class TExtSpooler {
public:
    TExtSpooler();
    ~TExtSpooler();
    TExtSpooler(const TExtSpooler&) = delete;
    TExtSpooler& operator=(const TExtSpooler&) = delete;

    TSDObject Destination;
    QString AccountDataFolder;
    bool AfterMessage = false;
    QStringList MailExtras;
    QString CarriedSubject;
    bool Opened = false;
    QString PrinterName, BinName, DocumentCaption;
    int DuplexIndex = 0;
    QString SubFolder;
    std::function<QString()> MailSettingsProvider;
    bool ReadReceipt = false;
    int MessagePriority = 0;
    bool SendProviders = false;
    TWQD2Parameter LinkParameters;
    TMailTextConnectPath MailTextPaths;
    QString ProtectionText;    // one-shot text for the next job's X6

    // The account file exported for a mail job (account data folder, account name);
    // set by the account store.
    static std::function<QString(const QString&, const QString&)>& AccountExportSlot();
    // The signature of a kind (index, HTML form, document, data folder, the attachments
    // so far) with its placeholders filled; set by the signatures.
    static std::function<TSignature(int, bool, const TSpoolDocument*, const QString&, const QStringList&)>&
    SignatureSlot();

    bool OpenSpool(bool forMail);
    void SpoolGridList(TSpoolGridListArgs& args, TStandardTableSpoolResult& result);
    int ChooseDestination(TDestinationRequest& request);
    // The destination fields of the job row (public for the send destination).
    void WriteDestinationFields(const TDestinationRequest& request, bool isMail, bool isFax);
    // Queues the output programs and watches this workstation's jobs until they are done; the
    // file names of those missing from the program folder, which nothing starts.
    QStringList ReleaseJobs(bool withMail);
    // Asks about each job of this workstation that the output program gave up: "Ja" releases
    // it again, "Nein" deletes it, "Abbrechen" keeps it until the spool is opened next.
    void ReportFailedJobs();
    // Tells of each PDF the output program wrote for this workstation but could not open.
    void ReportUnopenedFiles();
    void DeleteUnreleasedJobs();
    void CancelPendingJob();
    void WriteProtectionField();
    void LoadJobLayout(int kind, const QString& layoutName);
    void MakePdfFilePath(const QString& printName, QString& path);
    void ClosePreviewWindow() {}
    void Shutdown();
    // Asks the protection of the next PDF (with Ctrl or when forced) through the form
    // registered as "TPDFProtectionSetup" (a TForm with the properties "CaptionText" and
    // "ProtectionText"); false when the user cancelled it.
    bool AskPdfProtection(bool force, const QString& caption = QString());
    bool TakeReadReceipt();
    int TakeMessagePriority();

    db::SqlTable* JobTable() const { return spool_.get(); }
    db::SqlTable* DetailTable() const { return det_.get(); }
    db::DbConnection& Connection() const { return *conn_; }
    TWorkerThreadPool& Pool() const { return *pool_; }

private:
    bool tryOpen();
    void closeTables();
    // Deletes the stale account exports no released job names.
    void deleteStaleAccountExports();
    void moveDatabaseAside();
    void writeColumns(TSpoolGridListArgs& args);
    void writeRows(TSpoolGridListArgs& args, int jobId);
    void watchJobs();
    // No dialog opened after the release stands over the windows the user worked in then:
    // what the watch has to say waits until such a dialog (a save dialog) is closed.
    bool userWindowOnTop() const;

    std::unique_ptr<QTimer> watch_;
    QList<QPointer<QWidget>> releasedUnder_;   // the modal windows shown at the release
    qint64 watchUntil_ = 0;
    QSet<int> kept_;          // failed jobs the user keeps for now
    bool reporting_ = false;

    std::unique_ptr<TWorkerThreadPool> pool_;
    std::unique_ptr<db::DbConnection> conn_;
    std::unique_ptr<db::SqlTable> spool_;
    std::unique_ptr<db::SqlTable> det_;
};

TExtSpooler& GetExtSpooler();
// Runs the spooler's end-of-program cleanup and frees it (nothing when never made).
void FinalizeExtSpooler();
// Forgets the install argument for this process (tests start over).
void ResetSpoolerInstallFlag();

// Removes the first `count` characters for document kinds 1 and 5; true when it cut.
bool CutDocumentNumber(QString& text, int kind, const QString& count);
// Trimmed, without line breaks.
QString CleanSubjectLine(const QString& text);
// X5 of a job: sub-kind padded to 1, kind padded to 2, then the database identity.
QString MakeJobMark(const TSpoolDocument* document);
// The file-name form of a print name (at most 100 characters).
QString MakeMacroPdfName(const QString& text);
void WriteJobIdentity(db::DataSet& table, const QString& first, const QString& last);
// Loads "<name>_SUPERLAYOUT.DA1" into the stream and ".DA2" into the list; with the
// fallback "Brief" is tried too.
bool LoadDocumentLayoutFiles(const QString& folder, const QString& name, bool fallback, QByteArray& stream,
                             QStringList& list);
