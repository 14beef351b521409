// "Zuletzt erstellt": a number's recently made PDFs and their index file.
#include "documents/printing/pdfhistory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include "foundation/filelinks.h"
#include "foundation/folders.h"
#include "foundation/messagebox.h"
#include "foundation/strutils.h"
#include "uikit/flatbutton.h"

namespace {

// At most one window exists at a time. ShowPDFHistory sets this pointer, OnClosed clears it, and a
// QPointer also turns null by itself when the window is deleted.
QPointer<TOrdersPDFHistory> g_window;

constexpr int kMaxIndexLines = 10000;
constexpr qint64 kMaxIndexBytes = 4 * 1024 * 1024;
// 1.1.10000: later stamps are no dates.
constexpr double kLastDate = 2958466.0;

const QString kEmptyMessage = QStringLiteral(
    "Aktivieren Sie unter \"Automatische Aktionen\" die automatische PDF-Erstellung, damit erscheinen alle ab "
    "jetzt erstellten PDF-Dokumente hier.<br>Sie können auch einmalig einen Wiederholdruck, nur PDF, anstoßen, "
    "danach erscheinen alle Dokumente.");

// Name and value of an index line, split at the last "=".
bool SplitLine(const QString& line, QString& path, QString& value)
{
    // The last "=" divides the line because a path may contain one itself: "/a/x=1.pdf=45000.5"
    // gives the path "/a/x=1.pdf" and the value "45000.5". A line without "=" or starting with it
    // is rejected.
    const int eq = line.lastIndexOf(QLatin1Char('='));
    if (eq <= 0)
        return false;
    path = line.left(eq).trimmed();
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    value = line.mid(eq + 1).trimmed();
    return !path.isEmpty();
}

bool IsRegularFile(const QString& path)
{
    if (path.contains(QChar(0)))
        return false;
    const QFileInfo info(path);
    // isFile() follows a symbolic link to its target, so links need their own test to be kept out.
    return info.exists() && info.isFile() && !info.isSymLink();
}

} // namespace

QString PDFHistoryIndexFile(int Number, const QString& Folder)
{
    QString base = Folder.isEmpty() ? GetTempFolder() : Folder;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    const QString folder = base + QStringLiteral("PDFHistory");
    // The folder is made even when the index is only going to be read. ShowPDFHistory catches the
    // exception of a failure here.
    ForceFolder(folder);
    return folder + QStringLiteral("/PDFHistory-%1.txt").arg(Number);
}

QStringList ReadPDFHistoryIndex(const QString& FileName)
{
    QStringList lines;
    QFile file(FileName);
    // A missing or unreadable index counts as an empty one, which ShowPDFHistory answers with its
    // hint text.
    if (!QFileInfo(FileName).isFile() || !file.open(QIODevice::ReadOnly))
        return lines;
    const QByteArray data = file.read(kMaxIndexBytes);
    const QStringList all = QString::fromUtf8(data).split(QLatin1Char('\n'));
    // Rejected lines count towards the limit too, so it bounds the file checks and not just the
    // length of the result.
    for (int i = 0; i < all.size() && i < kMaxIndexLines; ++i) {
        QString line = all[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        QString path, value;
        if (SplitLine(line, path, value) && IsRegularFile(path))
            lines << path + QLatin1Char('=') + value;
    }
    return lines;
}

TOrdersPDFHistory::TOrdersPDFHistory(QWidget* owner) : TOrdersRevsions(owner)
{
    setObjectName(QStringLiteral("OrdersPDFHistory"));
    setWindowFlags(Qt::Window);
    SetCaption(QStringLiteral("Zuletzt erstellt"));
    FPrint->hide();
    FExplorer->hide();
    fcopy->SetCaption(QStringLiteral("Markierte Dateien einfügen und schließen"));
    fcopy->setToolTip(QStringLiteral("Fügt Dateien in den Anhang ein und schließt"));
    // The button takes over the room of the two hidden ones. QRect::right() is x + width - 1,
    // hence the + 1: from x 10 to a right edge of 209 the width is 200.
    fcopy->setGeometry(FPrint->x(), fcopy->y(), FExplorer->geometry().right() - FPrint->x() + 1, fcopy->height());
    OnClosed = [this] {
        if (g_window == this)
            g_window = nullptr;
    };
}

void TOrdersPDFHistory::LoadFiles(const QStringList& Lines, const QString& AFolder)
{
    Folder = AFolder;
    ClearWithStampIndex();
    std::vector<TListedFile> files;
    for (const QString& line : Lines) {
        QString path, value;
        // The lines are checked again here, since a file can vanish after the index was read.
        if (!SplitLine(line, path, value) || !IsRegularFile(path))
            continue;
        double stamp = SafeStrToFloat(value);
        // The condition is negated as a whole so that NaN, which fails both comparisons, also ends
        // up as 0. A stamp of 0 means "unknown" and is replaced by the file's write time below.
        if (!(stamp > 0 && stamp < kLastDate))
            stamp = 0;
        if (stamp == 0)
            stamp = GetFileWriteTime(path);
        files.push_back({path, stamp});
    }
    AppendFiles(std::move(files), [](int, TDateTime stamp) {
        return QStringLiteral("Erstellt am <b>") + FormatDateTime(QStringLiteral("d.mmmm(yy)-hh.nn.ss"), stamp)
            + QStringLiteral("</b>");
    }, false);
}

void TOrdersPDFHistory::fcopyClick()
{
    // No file is copied here: the button goes straight to adding links to the attachment list.
    AfterCopy();
}

void TOrdersPDFHistory::AfterCopy()
{
    const QStringList files = ChosenFiles();
    // Target is a bare pointer to the owner's list, which must outlive the window. OnTargetChanged
    // runs once after all links, even when no file was chosen; without a Target the window just
    // closes.
    if (Target) {
        for (const QString& f : files)
            AddFileLink(f, *Target);
        if (OnTargetChanged)
            OnTargetChanged();
    }
    close();
}

void TOrdersPDFHistory::StartFileDrag()
{
    TOrdersRevsions::StartFileDrag();
    ForceForegroundWindow(this);
}

TOrdersPDFHistory* PDFHistoryWindow()
{
    return g_window.data();
}

void ShowPDFHistory(int Number, const QString& Folder, QStringList* Target, QWidget* Owner,
                    std::function<void()> OnTargetChanged)
{
    // An open window is only brought forward. It keeps its files, Target and callback, and the
    // arguments of this call are not used.
    if (g_window) {
        g_window->show();
        g_window->raise();
        g_window->activateWindow();
        return;
    }
    QString index;
    try {
        index = PDFHistoryIndexFile(Number, Folder);
    } catch (const std::exception&) {
        SBShowMessage(QStringLiteral("Das Verzeichnis kann nicht erstellt werden"));
        return;
    }
    const QStringList lines = ReadPDFHistoryIndex(index);
    if (lines.isEmpty()) {
        SBShowMessage(kEmptyMessage);
        return;
    }
    auto* window = new TOrdersPDFHistory(Owner);
    window->LoadFiles(lines, Folder);
    // Target and callback are set before the window is shown, so that a click on the button finds
    // them.
    window->Target = Target;
    window->OnTargetChanged = std::move(OnTargetChanged);
    g_window = window;
    window->show();
    window->Timer1->start();
}

void ClosePDFHistory()
{
    if (!g_window)
        return;
    // A second pointer watches the window, because OnClosed may clear g_window during close()
    // while the object still exists.
    QPointer<TOrdersPDFHistory> window = g_window;
    window->close();
    for (int i = 0; i < 100 && window; ++i) {
        // processEvents() alone does not carry out a deleteLater() issued at this loop level, so
        // deferred deletions are sent explicitly. The 100 rounds keep a window that stays alive
        // from blocking the caller forever.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    g_window = nullptr;
}
