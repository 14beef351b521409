// Tests of the revision list: newest first, chosen files opened, copied, dragged and printed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QPointer>
#include <QThread>
#include <mutex>

#include "documents/printing/revisionlist.h"
#include "foundation/shellopen.h"
#include "platform/seams.h"
#include "support/widgetkit.h"
#include "uikit/flatbutton.h"
#include <QUrl>

namespace {

// What the desktop opener received, in order of arrival.
struct Opened {
    // Guards `targets`, since the opens run through ShellOpenPool and may reach the hook outside
    // the test's thread.
    std::mutex mutex;
    QStringList targets;
    Opened()
    {
        SetDesktopOpenHook([this](const QString& t) {
            std::lock_guard<std::mutex> lock(mutex);
            targets << t;
            return true;
        });
    }
    ~Opened() { SetDesktopOpenHook({}); }
    // Waits up to 500 times 5 ms for the expected number of targets, then hands over what has come
    // and empties the list. The result is sorted, because the order of arrival is not fixed. After
    // a timeout the shorter list makes the caller's comparison fail.
    QStringList Take(int expected)
    {
        for (int i = 0; i < 500; ++i) {
            QCoreApplication::processEvents();
            {
                std::lock_guard<std::mutex> lock(mutex);
                // The pool must be idle as well, so that an open too many shows up in this result
                // and not in the next.
                if (targets.size() >= expected && ShellOpenPool().BusyCount() == 0
                    && ShellOpenPool().QueuedCount() == 0)
                    break;
            }
            QThread::msleep(5);
        }
        std::lock_guard<std::mutex> lock(mutex);
        QStringList t = targets;
        targets.clear();
        t.sort();
        return t;
    }
};

// A revision window over real files in a temporary folder, each file one hour newer than the one
// before it in `names`.
struct RevisionList {
    QTemporaryDir dir;
    // The window can free itself on Esc. The pointer then turns null and the destructor deletes
    // nothing.
    QPointer<TOrdersRevsions> window = new TOrdersRevsions;
    QStringList files;
    explicit RevisionList(const QStringList& names)
    {
        int hour = 10;
        QMap<QString, TDateTime> stamps;
        for (const QString& n : names) {
            const QString path = dir.filePath(n);
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("%PDF-1.4\n");
            files << path;
            // A TDateTime counts days, so an hour is 1/24: the first file gets 10:00, the second
            // 11:00, the third 12:00.
            stamps[path] = EncodeDate(2024, 3, 5) + hour++ / 24.0;
        }
        // Set before LoadFiles, which sorts by these times. The map is copied into the function,
        // as it has to outlive the constructor.
        window->FileStamp = [stamps](const QString& file) { return stamps.value(file); };
        window->LoadFiles(files, dir.path());
        window->show();
        widgetkit::ProcessEvents();
    }
    ~RevisionList() { delete window.data(); }
    QString Value(const QString& field) { return window->KM.FieldByName(field)->AsString(); }
    // Takes a data row counted from 0 and skips the title row if the grid has one.
    QPoint Row(int i) { return window->Grid->CellRect(1, i + window->Grid->TitleOffset()).center(); }
    void CtrlClick(int i)
    {
        widgetkit::MousePress(window->Grid->viewport(), Row(i), Qt::LeftButton, Qt::ControlModifier);
        widgetkit::MouseRelease(window->Grid->viewport(), Row(i), Qt::LeftButton, Qt::ControlModifier);
    }
};

} // namespace

TEST(RevisionList, NewestFirstNumberedFromTheOldest)
{
    // The third name contains markup. "Text" keeps it as it is, while "Printer" mixes it with real
    // markup and so must escape it.
    RevisionList l({"a.pdf", "b.pdf", "<b>x.pdf"});
    ASSERT_EQ(l.window->KM.RecordCount(), 3);
    l.window->KM.First();
    EXPECT_EQ(l.Value("Caption"), "<b>3.</b> Revision am <b>5.März(24)-12.00.00</b>");
    EXPECT_EQ(l.Value("Text"), "<b>x.pdf");
    EXPECT_EQ(l.Value("Printer"), "<b>3.</b> Revision am <b>5.März(24)-12.00.00</b> &lt;b&gt;x.pdf");
    l.window->KM.Next();
    EXPECT_EQ(l.Value("Caption"), "<b>2.</b> Revision am <b>5.März(24)-11.00.00</b>");
    l.window->KM.Next();
    EXPECT_EQ(l.Value("Caption"), "<b>1.</b> Revision am <b>5.März(24)-10.00.00</b>");
    EXPECT_EQ(l.Value("Org"), l.files[0]);
    EXPECT_EQ(l.window->Caption(), "Revisionen");

    // loading again keeps the sorted order
    l.window->LoadFiles(QStringList{l.files[1], l.files[0]}, l.dir.path());
    l.window->KM.First();
    EXPECT_EQ(l.Value("Org"), l.files[1]);
    EXPECT_EQ(l.Value("Caption"), "<b>2.</b> Revision am <b>5.März(24)-11.00.00</b>");
}

TEST(RevisionList, ChosenFilesOpenCopyExploreAndPrint)
{
    Opened opened;
    RevisionList l({"a.pdf", "b.pdf", "c.pdf"});
    // rows: c (0), b (1), a (2); Ctrl+click the third, then the first
    l.CtrlClick(2);
    l.CtrlClick(0);
    // a.pdf comes before c.pdf, although c.pdf stands higher in the grid.
    EXPECT_EQ(l.window->ChosenFiles(), (QStringList{l.files[0], l.files[2]}));
    l.window->fview->Click();
    EXPECT_EQ(opened.Take(2), (QStringList{l.files[0], l.files[2]}));

    // "Drucken" hands all chosen files, all ticked, with their display texts
    QStringList printed, texts;
    QList<int> ticked;
    l.window->OnPrint = [&](const QStringList& f, const QList<int>& p, const QStringList& t) {
        printed = f;
        ticked = p;
        texts = t;
    };
    l.window->FPrint->Click();
    EXPECT_EQ(printed, (QStringList{l.files[0], l.files[2]}));
    // The ticks are indexes into the list handed over, not row numbers of the grid.
    EXPECT_EQ(ticked, (QList<int>{0, 1}));
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0].startsWith("<b>1.</b> Revision am"));
    EXPECT_TRUE(texts[0].endsWith(" a.pdf"));

    // "Kopieren" puts the files on the clipboard
    l.window->fcopy->Click();
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime);
    EXPECT_TRUE(mime->hasUrls());
    EXPECT_EQ(mime->urls().size(), 2);

    // a drag of the two files
    QList<QUrl> dragged;
    // Stands in for running the drag, which would otherwise wait for a drop.
    l.window->RunDrag = [&](QDrag* d) { dragged = d->mimeData()->urls(); };
    l.window->StartFileDrag();
    EXPECT_EQ(dragged, (QList<QUrl>{QUrl::fromLocalFile(l.files[0]), QUrl::fromLocalFile(l.files[2])}));
    EXPECT_EQ(l.window->DragCaption, "2 Dateien kopieren");

    // "Explorer" opens the folder
    l.window->FExplorer->Click();
    EXPECT_EQ(opened.Take(1), QStringList{l.dir.path()});

    // Esc closes and frees the window
    widgetkit::KeyClick(l.window->Grid, Qt::Key_Escape);
    // The window is freed by a deferred delete, which is carried out here so that the pointer can
    // be checked at once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(l.window.isNull());
}

TEST(RevisionList, EnterOpensTheCurrentFileAndOneFileDragsOut)
{
    Opened opened;
    RevisionList l({"only.pdf"});
    l.window->Grid->setFocus();
    // Nothing is selected here, so Enter falls back to the current row.
    widgetkit::KeyClick(l.window->Grid, Qt::Key_Return);
    EXPECT_EQ(opened.Take(1), QStringList{l.files[0]});

    QList<QUrl> dragged;
    l.window->RunDrag = [&](QDrag* d) { dragged = d->mimeData()->urls(); };
    QWidget* vp = l.window->Grid->viewport();
    widgetkit::MousePress(vp, l.Row(0));
    // The mouse must travel farther than the start distance, or the press and release would count
    // as a click.
    widgetkit::MouseMove(vp, l.Row(0) + QPoint(QApplication::startDragDistance() + 4, 0));
    widgetkit::MouseRelease(vp, l.Row(0) + QPoint(QApplication::startDragDistance() + 4, 0));
    EXPECT_EQ(dragged, QList<QUrl>{QUrl::fromLocalFile(l.files[0])});
    EXPECT_EQ(l.window->DragCaption, "Eine Datei kopieren");
    EXPECT_EQ(l.window->RubberHandler->DragFirstFile, l.files[0]);
}
