// Tests of the PDF history window: index lines newest first, inserting attachments, bad lines.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "documents/printing/pdfhistory.h"
#include "foundation/filelinks.h"
#include "foundation/messagebox.h"
#include "support/widgetkit.h"
#include "support/waits.h"
#include "uikit/flatbutton.h"

namespace {

// Answers every message box and keeps its text.
struct Messages {
    QStringList texts;
    Messages()
    {
        // The hook captures this object, so the destructor must take it out again; left in place
        // it would write to a destroyed list at the next message box.
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            texts << r.text;
            return TMessageBoxAnswer{};
        });
    }
    ~Messages() { SetMessageBoxHook({}); }
};

// A temporary folder with stub PDFs and their index files, plus the attachment list and change
// counter that the history window works on.
struct History {
    QTemporaryDir dir;
    QStringList attachments;
    int changed = 0;
    QString File(const QString& name, const QDateTime& written = {})
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n");
        // The bytes must be on disk before the time is set: a buffered write at closing would set
        // the modification time to now again.
        f.flush();
        if (written.isValid())
            f.setFileTime(written, QFileDevice::FileModificationTime);
        return path;
    }
    // Writes the index of one number, replacing an earlier one. A failed ASSERT only leaves this
    // function, and the test goes on.
    void Index(int number, const QByteArray& text)
    {
        QDir().mkpath(dir.filePath("PDFHistory"));
        QFile f(dir.filePath(QStringLiteral("PDFHistory/PDFHistory-%1.txt").arg(number)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    void Show(int number) { ShowPDFHistory(number, dir.path(), &attachments, nullptr, [this] { ++changed; }); }
    // The window was given a pointer to the attachments and a callback using this object, so it is
    // closed before the members are destroyed.
    ~History() { ClosePDFHistory(); }
};

// Collects one field of all records in the window's order. The walk moves the current record,
// which is also the one an insert without a selection takes.
QStringList Column(TOrdersPDFHistory* w, const QString& field)
{
    QStringList values;
    w->KM.First();
    for (; !w->KM.Eof(); w->KM.Next())
        values << w->KM.FieldByName(field)->AsString();
    // Back on the first record, so that the later click on the insert button takes the newest
    // file.
    w->KM.First();
    return values;
}

} // namespace

TEST(PDFHistory, IndexLinesNewestFirstAndTheInsertButton)
{
    Messages messages;
    History h;
    const QString a = h.File("a.pdf");
    const QString b = h.File("b.pdf", QDateTime(QDate(2024, 5, 1), QTime(9, 30)));
    const QString cd = h.File("c=d.pdf");
    // Four cases: a day number with a decimal comma (45356,5 is 5 March 2024, 12:00), an empty
    // date, a file that does not exist, and a path that itself contains "=", so the date follows
    // the last one.
    h.Index(4711, (a + "=45356,5\r\n" + b + "=\r\n" + h.dir.filePath("gone.pdf") + "=45400\r\n" + cd + "=45357\r\n")
                      .toUtf8());
    EXPECT_EQ(PDFHistoryIndexFile(4711, h.dir.path()), h.dir.filePath("PDFHistory/PDFHistory-4711.txt"));
    h.Show(4711);
    QPointer<TOrdersPDFHistory> w = PDFHistoryWindow();
    ASSERT_TRUE(w);
    EXPECT_TRUE(messages.texts.isEmpty());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->Caption(), "Zuletzt erstellt");
    // The missing file is left out and the rest is sorted by date, not by index position: 1 May, 6
    // March, 5 March.
    EXPECT_EQ(Column(w, "Org"), (QStringList{b, cd, a}));
    const QStringList captions = Column(w, "Caption");
    // The index gives no date for b.pdf, so the caption shows the file's modification time set
    // above.
    EXPECT_EQ(captions[0], "Erstellt am <b>1.Mai(24)-09.30.00</b>");
    EXPECT_EQ(captions[1], "Erstellt am <b>6.März(24)-00.00.00</b>");
    EXPECT_EQ(captions[2], "Erstellt am <b>5.März(24)-12.00.00</b>");

    // the insert button spans the two hidden ones
    EXPECT_FALSE(w->FPrint->isVisibleTo(w));
    EXPECT_FALSE(w->FExplorer->isVisibleTo(w));
    EXPECT_EQ(w->fcopy->x(), w->FPrint->x());
    EXPECT_EQ(w->fcopy->geometry().right(), w->FExplorer->geometry().right());
    EXPECT_EQ(w->fcopy->Caption(), "Markierte Dateien einfügen und schließen");

    // a second call brings back the same window
    h.Show(4711);
    EXPECT_EQ(PDFHistoryWindow(), w.data());

    // the caption flashes three times, then the timer stops
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->Timer1->isActive(); }, widgetkit::kStateWaitMs));
    EXPECT_EQ(w->Flashes(), 3);

    // nothing selected: the current file goes into the attachments once, the clipboard stays
    QApplication::clipboard()->setText("Hallo");
    h.attachments.clear();
    w->fcopy->Click();
    // No event loop runs here that would carry out the window's deferred deletion; without this
    // call the pointer would still be set below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(h.attachments.size(), 1);
    EXPECT_TRUE(h.attachments[0].contains("b.pdf"));
    EXPECT_EQ(h.changed, 1);
    EXPECT_EQ(QApplication::clipboard()->text(), "Hallo");
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(PDFHistoryWindow(), nullptr);

    // again: no duplicate
    h.Show(4711);
    ASSERT_TRUE(PDFHistoryWindow());
    PDFHistoryWindow()->fcopy->Click();
    EXPECT_EQ(h.attachments.size(), 1);
}

TEST(PDFHistory, NothingListedShowsTheMessage)
{
    Messages messages;
    History h;
    h.Show(1);     // no index
    EXPECT_EQ(PDFHistoryWindow(), nullptr);
    // An index whose only file is gone is handled like a missing index: a message and no window.
    h.Index(2, (h.dir.filePath("gone.pdf") + "=45400\n").toUtf8());
    h.Show(2);
    EXPECT_EQ(PDFHistoryWindow(), nullptr);
    ASSERT_EQ(messages.texts.size(), 2);
    EXPECT_TRUE(messages.texts[0].contains("Automatische Aktionen"));
    EXPECT_TRUE(QFileInfo(h.dir.filePath("PDFHistory")).isDir());
}

TEST(PDFHistory, BadIndexLines)
{
    Messages messages;
    History h;
    const QString a = h.File("a.pdf");
    QDir().mkpath(h.dir.filePath("folder.pdf"));
    // The link itself exists but its target does not.
    QFile::link(h.dir.filePath("nowhere.pdf"), h.dir.filePath("dangling.pdf"));
    // The explicit length keeps the null byte, which would otherwise end the string and leave an
    // ordinary valid line.
    const QByteArray junk = QByteArray("\x01\x02\xff", 3) + "\n" + QByteArray("no equals sign\n")
        + (a + "=x\n").toUtf8() + (a + "=1e308\n").toUtf8() + QByteArray("\0", 1) + (a + "=45000\n").toUtf8()
        + (h.dir.filePath("folder.pdf") + "=45000\n").toUtf8() + (h.dir.filePath("dangling.pdf") + "=45000\n").toUtf8()
        + (QString(a).replace('/', '\\') + "=45001\n").toUtf8();
    h.Index(3, junk);
    const QStringList lines = ReadPDFHistoryIndex(h.dir.filePath("PDFHistory/PDFHistory-3.txt"));
    // An unreadable or far too large date does not drop a line; a missing "=", a null byte in the
    // path, a folder or a dangling link does. The three kept lines all mean a.pdf, so repeated
    // files are not merged.
    EXPECT_EQ(lines.size(), 3);     // "x", "1e308" and the backslash form of a.pdf
    h.Show(3);
    ASSERT_TRUE(PDFHistoryWindow());
    EXPECT_EQ(PDFHistoryWindow()->KM.RecordCount(), 3);
    ClosePDFHistory();
    EXPECT_EQ(PDFHistoryWindow(), nullptr);

    // at most 10,000 lines are read
    QByteArray many;
    // Each line names an existing file with a valid date, so only the limit can shorten the list,
    // here by 100 lines.
    for (int i = 0; i < 10100; ++i)
        many += (a + "=45000\n").toUtf8();
    h.Index(5, many);
    EXPECT_EQ(ReadPDFHistoryIndex(h.dir.filePath("PDFHistory/PDFHistory-5.txt")).size(), 10000);
}
