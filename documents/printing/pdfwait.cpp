// Waiting for the output program's PDF: the wait window and the announcement of the file.
#include "documents/printing/pdfwait.h"

#include "foundation/busycursor.h"
#include "foundation/clipformats.h"
#include "foundation/docnames.h"
#include "foundation/messagebox.h"
#include "foundation/strutils.h"
#include "platform/seams.h"
#include "uikit/flatbutton.h"
#include "uikit/placement.h"
#include "uikit/progress.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// What a window frame's title bar takes besides the title: its symbol and three buttons.
constexpr int kTitleButtonsRoom = 120;

// The file of that name in the folder, found without regard to case; empty when missing.
QString FindNoCase(const QString& folder, const QString& name)
{
    // The exact name is tried first, which saves listing the folder. The listing then finds
    // "plan.pdf" for a wanted "plan.PDF", the spelling PdfNameOf produces.
    const QString exact = QDir(folder).filePath(name);
    if (QFileInfo(exact).isFile())
        return exact;
    for (const QString& e : QDir(folder).entryList(QDir::Files))
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return QDir(folder).filePath(e);
    return {};
}

bool EndsWithEof(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() == 0)
        return false;
    // A PDF ends with "%%EOF", often followed by a line break, so the last 32 bytes are enough: of
    // 1000 bytes, reading starts at 968. A file shorter than 32 bytes is read from its start.
    f.seek(std::max<qint64>(0, f.size() - 32));
    return f.readAll().trimmed().endsWith("%%EOF");
}

} // namespace

QString PdfNameOf(const QString& fileName)
{
    const QFileInfo fi(fileName);
    // Only the part after the last dot is replaced: "Plan.v2.dwg" becomes "Plan.v2.PDF", "a.pdf"
    // becomes "a.PDF", and "Plan" becomes "Plan.PDF".
    const QString suffix = fi.suffix();
    QString base = fileName;
    if (!suffix.isEmpty())
        base.chop(suffix.size() + 1);
    return base + QStringLiteral(".PDF");
}

TFPDFWait::TFPDFWait(QWidget* parent) : TForm(parent, QStringLiteral("FPDFWait"))
{
    SetCaption(QStringLiteral("Warten auf PDF.."));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("PDF-Datei wird erzeugt.."), this);
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Progress = new TFlatProgressBar(this);
    Progress->SetRange(0, 100);
    Progress->setMinimumHeight(16);
    fbreak = new TFlatButton(this);
    fbreak->setObjectName(QStringLiteral("fbreak"));
    fbreak->SetCaption(QStringLiteral("Nicht mehr warten"));
    fbreak->setMinimumSize(140, 25);
    layout->addWidget(Label1);
    layout->addWidget(Progress);
    layout->addWidget(fbreak, 0, Qt::AlignHCenter);
    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    fbreak->OnClick = [this](QObject*) { fbreakClick(); };
    // Comes last because it uses Progress and Timer1. The timer starts here, but no tick arrives
    // before an event loop runs, which leaves WaitForPDFFile time to set PdfFileName.
    FormCreate();
}

void TFPDFWait::FormShow()
{
    // In the font of the form set-up: as wide as the title needs beside the frame's symbol
    // and buttons, then centred over the window the user works in, else on its screen.
    QFont title = font();
    title.setBold(true);
    const QSize content = layout()->sizeHint();
    // The size is fixed before the window is moved, since centring depends on it. With a content
    // width of 180 and a title of 150, the title's 150 + 120 = 270 decides.
    setFixedSize(std::max(content.width(), QFontMetrics(title).horizontalAdvance(Caption()) + kTitleButtonsRoom),
                 content.height());
    if (parentWidget() && parentWidget()->window()->isVisible()) {
        CenterOverWindow(this, parentWidget());
    } else if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    }
}

void TFPDFWait::FormCreate()
{
    BreakFlag = false;
    // The time limit counts from the construction of the window, not from its first display.
    StartTick = TickCountMs();
    Progress->SetPosition(1);
    Timer1->start();
}

// The marker is a file in the spool folder with the same name as the PDF; pdfReady does not look
// at the PDF before it exists. The exact name is tested on each call, the costlier listing is
// cached.
QString TFPDFWait::findMarker()
{
    const QString folder = GetPdfSpoolFolder();
    const QString name = QFileInfo(PdfFileName).fileName();
    const QString exact = QDir(folder).filePath(name);
    if (QFileInfo(exact).isFile())
        return exact;
    const QDateTime stamp = QFileInfo(folder).lastModified();
    // The counter only rises while the folder's time stamp is unchanged. At 100 ms a tick, the
    // forced search comes about every 3 seconds and catches a change the time stamp did not show.
    if (stamp != markerStamp_ || ++scanAge_ >= 30) {
        markerStamp_ = stamp;
        scanAge_ = 0;
        // An empty result is remembered as well, so a missing marker does not cause a listing on
        // each tick.
        markerHit_ = FindNoCase(folder, name);
    } else if (!markerHit_.isEmpty() && !QFileInfo(markerHit_).isFile()) {
        markerHit_.clear();
    }
    return markerHit_;
}

// Ready means three things together: the marker exists, the PDF ends with "%%EOF", and its size
// has stopped changing.
bool TFPDFWait::pdfReady()
{
    const QString name = QFileInfo(PdfFileName).fileName();
    if (findMarker().isEmpty())
        return false;
    const QString pdf = FindNoCase(QFileInfo(PdfFileName).path(), name);
    if (pdf.isEmpty() || !EndsWithEof(pdf)) {
        // An incomplete file starts the count again, and -1 matches no real size.
        stableTicks_ = 0;
        lastSize_ = -1;
        return false;
    }
    const qint64 size = QFileInfo(pdf).size();
    // With a constant 5000 bytes the count goes 0, 1, 2, so the third tick in a row reports ready.
    // A changed size sets it back to 0.
    stableTicks_ = size == lastSize_ ? stableTicks_ + 1 : 0;
    lastSize_ = size;
    return stableTicks_ >= 2;
}

void TFPDFWait::Timer1Timer()
{
    // Once a result is set, a late tick must not replace it.
    if (ModalResult() != mrNone)
        return;
    ShowBusyCursor();
    // The bar shows activity, not real progress: with a maximum of 100 it runs up to 99 and starts
    // again at 1.
    Progress->SetPosition(Progress->Position() + 1 >= Progress->Max() ? 1 : Progress->Position() + 1);
    // The file is tested first, so a PDF that is ready on the last tick wins over the time limit
    // and over a break. Results: 1 ready, 2 no longer waiting, 3 time limit reached.
    if (pdfReady()) {
        closeWith(1);
        return;
    }
    if (TickCountMs() - StartTick >= TimeLimitMs) {
        closeWith(3);
        return;
    }
    if (BreakFlag)
        closeWith(2);
}

void TFPDFWait::fbreakClick()
{
    BreakFlag = true;
    closeWith(2);
}

void TFPDFWait::FormKeyDown(int key)
{
    // Escape only sets the flag; the next timer tick closes the window with result 2.
    BreakFlag = key == Qt::Key_Escape;
}

// Stops the timer and removes the marker, and never refuses the closing. It can run twice for one
// closing, from closeWith and from closeEvent; the second run finds nothing left to do.
bool TFPDFWait::FormCloseQuery()
{
    Timer1->stop();
    const QString marker = FindNoCase(GetPdfSpoolFolder(), QFileInfo(PdfFileName).fileName());
    // A marker left behind would make the next wait for the same name believe that its PDF was
    // announced already.
    if (!marker.isEmpty())   // a missing marker is no error
        QFile::remove(marker);
    return true;
}

void TFPDFWait::closeWith(int result)
{
    // Cleaning up comes before the result, which ends ShowModal and lets WaitForPDFFile go on.
    FormCloseQuery();
    SetModalResult(result);
}

void TFPDFWait::keyPressEvent(QKeyEvent* event)
{
    FormKeyDown(event->key());
    // Each key is accepted here without calling the base class, so Escape takes effect through the
    // flag alone.
    event->accept();
}

void TFPDFWait::closeEvent(QCloseEvent* event)
{
    FormCloseQuery();
    TForm::closeEvent(event);
}

void WaitForPDFFile(const QString& fileName, bool dontWait)
{
    const QString name = PdfNameOf(fileName);
    const QFileInfo fi(name);
    auto* mime = new QMimeData;
    mime->setText(QStringLiteral("file://") + name);
    mime->setData(ClipFormatMimeType(CF_HDROP), MakeDropFilesData(fi.path(), {fi.fileName()}));
    mime->setData(ClipFormatMimeType(RegisterClipFormat(QStringLiteral("Shell IDList Array"))),
                  MakeShellIdListData(fi.path(), {fi.fileName()}));
    // The clipboard takes ownership of the data. It is filled before any waiting, so the name is
    // there with dontWait and after a break too.
    QApplication::clipboard()->setMimeData(mime);
    if (dontWait)
        return;
    int result = 0;
    {
        // The block ends the busy cursor and destroys the window before a message opens.
        TBusyCursorScope busy;
        // over the window the user works in
        std::unique_ptr<TFPDFWait> form(CreateForm<TFPDFWait>(QApplication::activeWindow()));
        // Must be set before ShowModal, whose event loop delivers the first tick.
        form->PdfFileName = name;
        result = form->ShowModal();
    }
    if (result == 1) {
        const QString folder = fi.path();
        // The text is HTML, so "&" or "<" in a name has to be escaped. Result 2 gets no message,
        // as the user ended the wait.
        SBShowMessage(QStringLiteral("<B>Eine PDF-Datei wird unter folgenden Namen erzeugt:<BR></B>") + folder.toHtmlEscaped()
                          + QStringLiteral("<BR>") + fi.fileName().toHtmlEscaped() + QStringLiteral("<BR><BR>")
                          + MakeHtmlLink(QStringLiteral("Klicken Sie hier"), QStringLiteral("file://") + folder)
                          + QStringLiteral(", um den entsprechenden <B>Ordner</B> zu öffnen.<BR><BR>")
                          + MakeHtmlLink(QStringLiteral("Klicken Sie hier"), QStringLiteral("file://") + name)
                          + QStringLiteral(", um die <B>Datei</B> zu öffnen."),
                      QStringLiteral("Bei einer grösseren Datenmenge kann es unter Umständen einige Zeit dauern, bis die "
                                     "Datei erzeugt wurde.<BR>Der Dateiname befindet sich jetzt in der "
                                     "Zwischenablage.<BR>"));
    } else if (result == 3) {
        SBShowMessage(QStringLiteral("Die PDF-Datei wurde innerhalb des <B>Zeitlimits (3 Min)</B> nicht erzeugt."));
    }
}
