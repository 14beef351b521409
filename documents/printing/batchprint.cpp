// Printing a set of files in a chosen order on a thread, and its window.
#include "documents/printing/batchprint.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMutex>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QSizeGrip>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextDocument>
#include <QTimer>
#include <cmath>

#include "documents/printing/cupsprint.h"
#include "documents/printing/libcups.h"
#include "editcontrols/floatedit.h"
#include "foundation/filelinks.h"
#include "foundation/htmllabel.h"
#include "foundation/messagebox.h"
#include "foundation/strutils.h"
#include "foundation/usermode.h"
#include "platform/seams.h"
#include "uikit/flatbutton.h"
#include "uikit/formlook.h"
#include "uikit/placement.h"
#include "uikit/progress.h"
#include "editcontrols/textbox.h"

namespace {

// Prints a list of files one after another on a worker thread and offers the window where the user
// ticks, orders and starts them. ShowBatchPrint fills the window; its start button passes the
// ticked files, printer and copy count to a TPrintProcess. The thread sends each file through
// RunPrintJob and reports with Mark, which queues PrintMark on the main thread, so widgets are
// touched only there. The window hides while printing and closes itself on the final mark. One
// weak pointer tracks the current window, and a list of weak pointers lets FinalizeBatchPrint stop
// the threads at exit.
const QString kPlacement = QStringLiteral("TFBatchPrintSetup");
const QString kSleepKey = QStringLiteral("BatchPrinter.Job.Sleep.Sec");

// Guards g_printHook, which the print thread reads while another thread may replace it.
QMutex g_hookMutex;
TPrintJobFunction g_printHook;
QPointer<TFBatchPrintSetup> g_window;
// Weak pointers: a finished thread deletes itself and its entry turns null, so check each one
// before use.
QList<QPointer<TPrintProcess>> g_processes;

// Cells of the "Datei" column drawn as HTML.
class THtmlDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Draws in two passes: the style paints the cell with its text cleared, leaving background and
    // selection, then a QTextDocument paints the markup on top. No text width is set, so long
    // names don't wrap but are cut at the cell edge. The text is centred vertically: a document 18
    // pixels high in a 24 pixel row starts 3 pixels down.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString html = opt.text;
        opt.text.clear();
        opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        QTextDocument doc;
        doc.setDefaultFont(opt.font);
        doc.setHtml(html);
        painter->save();
        painter->translate(opt.rect.left() + 2, opt.rect.top() + (opt.rect.height() - doc.size().height()) / 2);
        doc.drawContents(painter, QRectF(0, 0, opt.rect.width() - 4, opt.rect.height()));
        painter->restore();
    }
};

} // namespace

// Returns an empty string on success, otherwise a message for the user. A hook, when set, replaces
// the whole job, including the check that the file exists.
QString RunPrintJob(const QString& Printer, const QString& FileName)
{
    TPrintJobFunction hook;
    {
        // The hook is copied under the lock and called after its release, so a slow hook doesn't
        // block SetPrintJobHook and may even call it.
        QMutexLocker lock(&g_hookMutex);
        hook = g_printHook;
    }
    if (hook)
        return hook(Printer, FileName);
    if (!QFileInfo(FileName).isFile())
        return QStringLiteral("Die Datei existiert nicht.");
    QString missing;
    const TLibCups* cups = LibCups(&missing);
    if (!cups)
        return missing;
    // An empty printer name means the CUPS default. cupsGetDefault may return null, which gives an
    // empty QByteArray and so ends in the message below.
    QByteArray printer = Printer.toUtf8();
    if (printer.isEmpty())
        printer = QByteArray(cups->cupsGetDefault());
    if (printer.isEmpty())
        return QStringLiteral("Kein Drucker ausgewählt.");
    return PrintFileOnCups(QString::fromUtf8(printer), FileName, QFileInfo(FileName).fileName(), {});
}

// An empty function brings back printing through CUPS. A job that has already copied the old hook
// still finishes with it.
void SetPrintJobHook(TPrintJobFunction hook)
{
    QMutexLocker lock(&g_hookMutex);
    g_printHook = std::move(hook);
}

// ---------------------------------------------------------------------------
// TPrintProcess

TPrintProcess::TPrintProcess(const QStringList& Files, const QString& Printer, int Copies, int PauseMs,
                             TFBatchPrintSetup* Window)
    : files_(Files), printer_(Printer), copies_(std::max(1, Copies)), pauseMs_(PauseMs), window_(Window)
{
}

// Called on the print thread. The lambda runs later in the main thread's event loop and checks the
// window there, so a mark that arrives after the window is gone is dropped.
void TPrintProcess::Mark(int n, int k, const QString& failures)
{
    QPointer<TFBatchPrintSetup> window = window_;
    QMetaObject::invokeMethod(
        qApp, [window, n, k, failures] {
            if (window)
                window->PrintMark(n, k, failures);
        },
        Qt::QueuedConnection);
}

// Copies are separate jobs, and those of one file stay together: two files with three copies give
// n = 6, in the order A A A B B B. After a stop the remaining jobs are skipped, but both closing
// marks are still sent, since the window waits for them to close.
void TPrintProcess::run()
{
    const int n = int(files_.size()) * copies_;
    QString failures;
    Mark(n, -1);
    int k = 0;
    for (const QString& file : files_) {
        for (int c = 0; c < copies_ && !stop_; ++c) {
            // Sent before the job runs, so k counts started jobs and the display reaches 100 %
            // while the last one is still printing.
            Mark(n, ++k);
            const QString error = RunPrintJob(printer_, file);
            // Name and error are escaped because PrintMark shows them as HTML. A file that fails
            // for each of three copies is listed three times.
            if (!error.isEmpty())
                failures += HtmlEscape(QFileInfo(file).fileName()) + QStringLiteral(": ") + HtmlEscape(error)
                    + QStringLiteral("<BR>");
            // The pause is slept in slices of at most 250 ms, so a stop is noticed soon: 5000 ms
            // make 20 slices.
            for (int waited = 0; waited < pauseMs_ && !stop_; waited += 250)
                SleepMs(std::min(250, pauseMs_ - waited));
        }
        if (stop_)
            break;
    }
    Mark(0, -2);
    Mark(0, 0, failures);
}

// ---------------------------------------------------------------------------
// TFBatchPrintSetup

TFBatchPrintSetup::TFBatchPrintSetup(QWidget* parent) : TForm(parent, QStringLiteral("FBatchPrintSetup"))
{
    SetCaption(QStringLiteral("Auswahl (Reihenfolge Drag & Drop)"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    resize(438, 218);
    setMinimumSize(350, 240);

    HTMLabel2 = new TSBHTM(this);
    HTMLabel2->setObjectName(QStringLiteral("HTMLabel2"));
    HTMLabel2->SetHTMLText({QStringLiteral("<font color=\"#808080\">Es wird mit dem im Betriebssytem verknüpften "
                                           "Programm gedruckt. Nicht alle Programme unterstützen diese Funktion.</font>")});
    HTMLabel2->setGeometry(8, 4, 422, 30);

    ED = new QTableWidget(0, 2, this);
    ED->setObjectName(QStringLiteral("ED"));
    ED->setHorizontalHeaderLabels({QStringLiteral("Druck"), QStringLiteral("Datei")});
    ED->verticalHeader()->setFixedWidth(25);
    ED->verticalHeader()->setDefaultSectionSize(24);
    ED->verticalHeader()->setSectionsMovable(true);
    ED->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ED->setColumnWidth(0, 47);
    ED->setColumnWidth(1, 221);
    ED->horizontalHeader()->setStretchLastSection(true);
    ED->setAlternatingRowColors(true);
    QPalette pal = ED->palette();
    pal.setColor(QPalette::AlternateBase, pal.color(QPalette::ToolTipBase));
    ED->setPalette(pal);
    ED->setToolTip(QStringLiteral("Reihenfolge per Drag & Drop tauschbar"));
    // The view doesn't own its delegate; ED as parent deletes it.
    ED->setItemDelegateForColumn(1, new THtmlDelegate(ED));
    // Blocks text editing only; the check boxes in column 0 still toggle.
    ED->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ED->setGeometry(8, 36, 422, 140);
    // Dragging a row header only changes the header's visual order. The handler undoes that move
    // and reorders the lists instead, so row i keeps standing for Files[i]. The undo emits
    // sectionMoved again, which moving_ filters out.
    connect(ED->verticalHeader(), &QHeaderView::sectionMoved, this, [this](int, int from, int to) {
        if (moving_)
            return;
        moving_ = true;
        ReadMarks();
        ED->verticalHeader()->moveSection(to, from);
        moving_ = false;
        MoveRow(from, to);
    });

    HTMLabel1 = new TSBHTM(this);
    HTMLabel1->SetHTMLText({QStringLiteral("Pause (Sek)")});
    HTMLabel1->setGeometry(8, 186, 70, 20);
    dpause = new TDCFloatEdit(this);
    dpause->setObjectName(QStringLiteral("dpause"));
    TFloatDataType integer;
    integer.SetKind(deInteger);
    dpause->SetDataType(integer);
    dpause->SetValue(5);
    dpause->setToolTip(QStringLiteral("Legt die Pause zwischen den Druckaufträgen fest"));
    dpause->setGeometry(80, 184, 60, 22);
    FlatButton1 = new TFlatButton(this);
    FlatButton1->setObjectName(QStringLiteral("FlatButton1"));
    FlatButton1->SetCaption(QStringLiteral("Schließen"));
    FlatButton1->setGeometry(250, 182, 82, 25);
    fclose = new TFlatButton(this);
    fclose->setObjectName(QStringLiteral("fclose"));
    fclose->SetCaption(QStringLiteral("&Weiter"));
    fclose->setToolTip(QStringLiteral("Dateien werden mit dem\r\nverknüpften Programm gedruckt"));
    fclose->setGeometry(338, 182, 82, 25);
    auto* grip = new QSizeGrip(this);
    grip->setGeometry(422, 202, 16, 16);
    FlatButton1->OnClick = [this](QObject*) { close(); };
    fclose->OnClick = [this](QObject*) { fcloseClick(); };
    installEventFilter(this);
    LoadFormPlacement(this, QString(), kPlacement, -1, pmCenter);
}

TFBatchPrintSetup::~TFBatchPrintSetup()
{
    if (g_window == this)
        g_window = nullptr;
}

// Only the letter case of plain bold tags changes: "<b>x</b>" becomes "<B>x</B>". A tag with
// attributes is left as it is.
QString TFBatchPrintSetup::CellText(const QString& text)
{
    QString t = text;
    t.replace(QRegularExpression(QStringLiteral("<b>"), QRegularExpression::CaseInsensitiveOption),
              QStringLiteral("<B>"));
    t.replace(QRegularExpression(QStringLiteral("</b>"), QRegularExpression::CaseInsensitiveOption),
              QStringLiteral("</B>"));
    return t;
}

// Rebuilds all rows from Files, Marks and Texts; ticks not yet fetched with ReadMarks are lost.
// Texts are taken as HTML, while a file name standing in for a missing text is escaped first.
void TFBatchPrintSetup::Fill()
{
    ED->setRowCount(int(Files.size()));
    for (int i = 0; i < Files.size(); ++i) {
        auto* check = new QTableWidgetItem;
        check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        check->setCheckState(Marks.value(i) ? Qt::Checked : Qt::Unchecked);
        ED->setItem(i, 0, check);
        const QString text = i < Texts.size() && !Texts[i].isEmpty() ? Texts[i] : HtmlEscape(Files[i]);
        auto* name = new QTableWidgetItem(CellText(text));
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        ED->setItem(i, 1, name);
    }
}

// Copies the ticks from the table into Marks. Before the first Fill the table has no rows, so the
// preselection stays untouched.
void TFBatchPrintSetup::ReadMarks()
{
    for (int i = 0; i < ED->rowCount() && i < Marks.size(); ++i)
        if (QTableWidgetItem* item = ED->item(i, 0))
            Marks[i] = item->checkState() == Qt::Checked;
}

// Moves the entry in all three parallel lists, so they must have equal length; Texts may be
// shorter and is padded with empty strings. Moving 0 to 2 turns A B C into B C A.
void TFBatchPrintSetup::MoveRow(int From, int To)
{
    ReadMarks();
    if (From < 0 || To < 0 || From >= Files.size() || To >= Files.size() || From == To)
        return;
    while (Texts.size() < Files.size())
        Texts << QString();
    Files.move(From, To);
    Marks.move(From, To);
    Texts.move(From, To);
    Fill();
}

void TFBatchPrintSetup::FormShow()
{
    dpause->SetValue(UserModeReadInteger(kSleepKey, 5));
    QTimer::singleShot(0, this, [this] { Fill(); });
    BringFormToFront(this);
}

void TFBatchPrintSetup::fcloseClick()
{
    ReadMarks();
    // At least five seconds: an entry of 2 becomes 5, which is also shown and stored, even if the
    // print dialog is then cancelled.
    const int pause = std::max(5, int(std::lround(dpause->Value())));
    dpause->SetValue(pause);
    UserModeWriteInteger(kSleepKey, pause);
    QStringList files;
    for (int i = 0; i < Files.size(); ++i)
        if (Marks.value(i))
            files << Files[i];
    if (files.isEmpty()) {
        close();
        return;
    }
    QPrinter printer;
    if (!ExecPrintDialog(printer, this))
        return;
    // Hidden, not closed: the window must live on to receive the marks of the thread.
    hide();
    static bool finalizer = false;
    // The exit routine is registered once, however many batches are started.
    if (!finalizer) {
        finalizer = true;
        qAddPostRoutine(FinalizeBatchPrint);
    }
    process_ = new TPrintProcess(files, printer.printerName(), printer.copyCount(), pause * 1000, this);
    g_processes << process_;
    // The thread object has no parent and is deleted in the main thread's event loop after run()
    // has ended.
    QObject::connect(process_, &QThread::finished, process_, &QObject::deleteLater);
    process_->start(QThread::IdlePriority);
}

// Reads k as a code: -1 opens the progress display, a positive k is the job number, -2 announces
// the end and 0 finishes. Job 1 of 3 shows 33 %, as the division drops the fraction.
void TFBatchPrintSetup::PrintMark(int n, int k, const QString& failures)
{
    if (k == -1) {
        ShowProgress(QStringLiteral("<b>Drucken der Dateien.."), 1, 100, 1);
    } else if (k > 0 && n > 0) {
        const int percent = k * 100 / n;
        StepProgress(QStringLiteral("<b>%1%</b> gedruckt.").arg(percent), percent);
    } else if (k == -2) {
        StepProgress(QStringLiteral("<b>Vorgang abschließen.. </b>[Auf externe Programme warten]"), 100);
    } else if (k == 0) {
        CloseProgress();
        process_ = nullptr;
        BringFormToFront(this);
        // FormClose schedules the window's deletion, so only the failures argument is used after
        // this, no member.
        close();
        if (!failures.isEmpty())
            SBShowMessage(QStringLiteral("<B>Nicht gedruckt:</B><BR>") + failures);
    }
}

void TFBatchPrintSetup::FormClose(TCloseAction& Action)
{
    SaveFormPlacement(this, QString(), kPlacement);
    CloseProgress();
    Action = caFree;
    if (g_window == this)
        g_window = nullptr;
    deleteLater();
}

// The filter sits on the window itself and also sees an Escape that a focused child left
// unhandled.
bool TFBatchPrintSetup::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return TForm::eventFilter(watched, event);
}

// Replaces a window that is still open. Preselected holds 0-based positions in Files: 0 and 2 of
// four files tick the first and third.
void ShowBatchPrint(const QStringList& Files, const QList<int>& Preselected, const QStringList& DisplayTexts)
{
    CloseBatchPrint();
    QStringList files = Files;
    ResolveRootsInList(files, -1);
    auto* window = new TFBatchPrintSetup;
    window->Files = files;
    for (int i = 0; i < files.size(); ++i)
        window->Marks << Preselected.contains(i);
    window->Texts = DisplayTexts;
    g_window = window;
    window->show();
}

// g_window is cleared first, so nobody finds the closing window. The local weak pointer tells
// whether close() already destroyed it; if not, it is deleted at once instead of waiting for the
// event loop.
void CloseBatchPrint()
{
    if (QPointer<TFBatchPrintSetup> w = g_window) {
        g_window = nullptr;
        w->close();
        if (w)
            delete w.data();
    }
}

TFBatchPrintSetup* BatchPrintWindow()
{
    return g_window.data();
}

// Stops all threads before waiting for the first, so they wind down side by side. Each wait ends
// after ten seconds at the latest, since a running job isn't interrupted by the stop.
void FinalizeBatchPrint()
{
    for (const QPointer<TPrintProcess>& p : g_processes)
        if (p)
            p->Stop();
    for (const QPointer<TPrintProcess>& p : g_processes)
        if (p)
            p->wait(10000);
    g_processes.clear();
}
