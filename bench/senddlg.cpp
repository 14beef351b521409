// Send dialog: showing it with 100 destination lines and 20 accounts, a keystroke in a
// chip edit of 20 addresses, and Down through lines with 20 attachments each.
#include "qtbenchmain.h"
#include <benchmark/benchmark.h>

#include <QFile>
#include <QKeyEvent>
#include <QListWidget>
#include <QTemporaryDir>

#include "documents/sending/accounts.h"
#include "documents/sending/chipedit.h"
#include "documents/sending/senddlg.h"
#include "documents/spooler/mailtextpaths.h"
#include "foundation/fileutils.h"

namespace {

// A data folder with 20 accounts that the user may send with, and 20 files.
struct TBenchFolder {
    // The account names in the second file are those stored in the first, joined as
    // "konto0,konto1,...". The subfolder is made first because QFile::open does not create missing
    // folders.
    TBenchFolder()
    {
        QDir().mkpath(dir.path() + "/EmailAccounts");
        TAccounts list;
        QStringList names;
        for (int i = 0; i < 20; ++i) {
            TACC& a = list.Add();
            a.Name = QStringLiteral("konto%1").arg(i);
            a.Caption = QStringLiteral("Konto %1").arg(i);
            names << a.Name;
        }
        WriteBytes("/EmailAccounts/all_accounts_kv.txt", list.SaveToBytes());
        WriteBytes("/EmailAccounts/accounts_kv.txt", ("Standardbenutzer=" + names.join(',') + "\r\n").toUtf8());
        // WriteBytes takes the name relative to the folder, while files keeps the full path that
        // the attachments need.
        for (int i = 0; i < 20; ++i) {
            const QString path = dir.path() + QStringLiteral("/anhang%1.pdf").arg(i);
            WriteBytes(QStringLiteral("/anhang%1.pdf").arg(i), "%PDF");
            files << path;
        }
    }
    // The name must begin with a slash, as it is appended directly to the folder path. The file is
    // closed when f goes out of scope, so its content is complete on return.
    void WriteBytes(const QString& name, const QByteArray& bytes)
    {
        QFile f(dir.path() + name);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    // Exists before the constructor body runs and removes the folder with its files on
    // destruction, so the object must outlive the dialog that uses it.
    QTemporaryDir dir;
    QStringList files;
};

QStringList Lines()
{
    QStringList lines;
    for (int i = 0; i < 100; ++i)
        lines << QStringLiteral("kunde%1@firma%1.de cc: einkauf%1@firma.de ac: Konto %2").arg(i).arg(i % 20);
    return lines;
}

void Fill(TSendDlgPort& port, TBenchFolder& folder, bool withFiles)
{
    port.SetMailTextPaths(TMailTextConnectPath());
    port.SetFormat(TSendFormatBox::Html, true, true);
    port.SetDocumentDestinationCount(10);
    TAttachments attachments;
    // One entry for each of the 100 destination lines; without withFiles the entries are there but
    // hold no files.
    for (int i = 0; i < 100; ++i) {
        TAttachment* a = attachments.Add();
        if (withFiles)
            a->Files = folder.files;
    }
    port.SetDestinationAttachments(std::move(attachments));
    port.SetSubject(QStringLiteral("Ihre Rechnung"));
    port.SetDestinationList(Lines());
    // QTemporaryDir::path() has no slash at its end, so it is added here.
    port.SetDataFolder(folder.dir.path() + "/");
}

void BM_SendDialogShown(benchmark::State& state)
{
    TBenchFolder folder;
    for (auto _ : state) {
        // The port is made, filled and destroyed within the pass, so all of this counts as showing
        // the dialog; only the folder is prepared beforehand.
        TSendDlgPort port;
        Fill(port, folder, false);
        port.Dialog()->show();
        // Lets the pending show and paint events run before the dialog is hidden again; otherwise
        // the pass could end with nothing drawn.
        QApplication::processEvents();
        port.Dialog()->hide();
    }
}
BENCHMARK(BM_SendDialogShown)->Unit(benchmark::kMillisecond);

void BM_ChipEditKeystroke(benchmark::State& state)
{
    QWidget panel;
    panel.resize(900, 40);
    auto* edit = new UKVEmailAccountDraw2::TDCChoiceEdit(&panel);
    edit->SetButtonExist(false);
    edit->setGeometry(5, 5, 880, 24);
    UKVEmailAccountDraw2::TEmailParser painter(&panel, edit);
    edit->Painter = &painter;
    QStringList addresses;
    for (int i = 0; i < 20; ++i)
        addresses << QStringLiteral("Person %1 p%1@firma.de,").arg(i);
    edit->setText(addresses.join(' '));
    ShowActiveWindow(panel);
    edit->setFocus();
    // Left and Right take turns, so the caret moves back and forth by one step instead of running
    // to an end of the text, where a key would change nothing.
    bool left = true;
    for (auto _ : state) {
        QKeyEvent key(QEvent::KeyPress, left ? Qt::Key_Left : Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(edit, &key);
        // repaint() draws at once, whereas update() would leave the drawing to a later event
        // outside the pass.
        edit->repaint();
        left = !left;
    }
    // The painter is a local declared after panel and is destroyed before it, while the edit lives
    // until panel goes. Clearing the pointer keeps the edit from holding a destroyed painter.
    edit->Painter = nullptr;
}
BENCHMARK(BM_ChipEditKeystroke)->Unit(benchmark::kMicrosecond);

void BM_DownWith20Attachments(benchmark::State& state)
{
    TBenchFolder folder;
    TSendDlgPort port;
    Fill(port, folder, true);
    TSendDlg* d = port.Dialog();
    ShowActiveWindow(*d);
    d->FlatEdit_faxnumber_->setFocus();
    QApplication::processEvents();
    int step = 1;
    for (auto _ : state) {
        // Turns round at either end of the list. With 100 rows, row 99 and step 1 give 100, so
        // step becomes -1 and Up is sent; at row 0 it turns back to Down. The key goes to the
        // address edit, while the row is read from the list.
        const int row = d->FlatListBox_FaxNedit->currentRow();
        if (row + step < 0 || row + step >= d->FlatListBox_FaxNedit->count())
            step = -step;
        QKeyEvent key(QEvent::KeyPress, step > 0 ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
        QApplication::sendEvent(d->FlatEdit_faxnumber_, &key);
        QApplication::processEvents();
    }
    // Confirms that the line reached last shows its 20 files; without them the passes would have
    // measured moving through lines with no attachments.
    if (d->AttachmentLines().size() != 20)
        state.SkipWithError("attachments not listed");
    d->hide();
}
BENCHMARK(BM_DownWith20Attachments)->Unit(benchmark::kMillisecond);

} // namespace
