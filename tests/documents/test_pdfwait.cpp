// Tests of waiting for a PDF: file names, the PDF and its marker ending the wait, Esc, time limit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "documents/printing/pdfwait.h"
#include "foundation/clipformats.h"
#include "foundation/docnames.h"
#include "foundation/messagebox.h"
#include "platform/seams.h"
#include "support/testsupport.h"
#include "support/waits.h"
#include "support/widgetkit.h"

namespace {

// Runs the wait with a fake clock; `tick` is called before each timer tick.
struct WaitRun {
    // Fake time in milliseconds. It moves only in the loop below, 100 per tick, so a wait of
    // minutes runs without real waiting.
    qint64 now = 1000;
    QStringList boxes;
    std::function<void(TFPDFWait&, int)> tick;
    // Ticks worked off when the wait ended. The count goes up before the result is checked, so a
    // wait ended in tick n leaves n + 1.
    int ticks = 0;
    WaitRun()
    {
        SetTickHook([this] { return now; });
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            boxes << r.text;
            return TMessageBoxAnswer{true, {}, {}};
        });
        // Stands in for the modal loop of the wait window and drives its timer by hand; other
        // forms get no result from here.
        SetModalFormHook([this](TForm* form) -> std::optional<int> {
            auto* w = qobject_cast<TFPDFWait*>(form);
            if (!w)
                return std::nullopt;
            // The 5000 ticks are 500 seconds of fake time, well past the three-minute limit, so a
            // wait that never ends fails the test instead of hanging it.
            for (ticks = 0; ticks < 5000 && w->ModalResult() == mrNone; ++ticks) {
                // Called before the timer, so a file written or a key pressed in tick n is already
                // seen by the timer call of the same tick.
                if (tick)
                    tick(*w, ticks);
                now += 100;
                w->Timer1Timer();
            }
            return w->ModalResult();
        });
    }
    // All three hooks use this object and are global, so they must be gone before the next run
    // sets its own.
    ~WaitRun()
    {
        SetTickHook({});
        SetMessageBoxHook({});
        SetModalFormHook({});
    }
};

// Returns the path of a marker and makes sure its folder exists; the marker itself is written by
// the caller.
QString Marker(const QString& name)
{
    QDir().mkpath(GetPdfSpoolFolder());
    return QDir(GetPdfSpoolFolder()).filePath(name);
}

} // namespace

TEST(PdfWait, NamesGetThePdfExtension)
{
    // Only the last extension is replaced, so "a.b.txt" keeps its "a.b"; a name without one gets
    // it added.
    const std::pair<const char*, const char*> cases[] = {
        {"/x/Liste.pdf", "/x/Liste.PDF"}, {"/x/Liste", "/x/Liste.PDF"}, {"/x/a.b.txt", "/x/a.b.PDF"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(PdfNameOf(in), out);
}

TEST(PdfWait, CompletePdfAndMarkerEndTheWait)
{
    testsupport::TempFolder out;
    const QString pdf = out.file("X.PDF");
    WaitRun run;
    run.tick = [&](TFPDFWait&, int n) {
        // The marker is there from tick 2 on, but the PDF still lacks its closing "%%EOF".
        if (n == 2) {
            testsupport::WriteFile(pdf, "%PDF-1.4\nhalb");
            testsupport::WriteFile(Marker("X.PDF"), "");
        }
        if (n == 20)
            testsupport::WriteFile(pdf, "%PDF-1.4\nganz\n%%EOF\n");
    };
    // Asked for as "X.pdf" while the file is "X.PDF": the wait looks for the name with the
    // extension in capitals.
    WaitForPDFFile(out.file("X.pdf"), false);
    EXPECT_GT(run.ticks, 20);   // the half-written file kept the wait going
    ASSERT_EQ(run.boxes.size(), 1);
    EXPECT_EQ(run.boxes[0].count("Klicken Sie hier"), 2);
    EXPECT_TRUE(run.boxes[0].contains("file://" + pdf));
    // The marker is used up by the wait, so it cannot count for a later PDF of the same name.
    EXPECT_FALSE(QFile::exists(Marker("X.PDF")));

    const QMimeData* clip = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(clip);
    // The clipboard offers the file in three forms: as text, as a URL and in the shell's own
    // format.
    EXPECT_EQ(clip->text(), "file://" + pdf);
    EXPECT_EQ(clip->urls().size(), 1);
    EXPECT_TRUE(clip->hasFormat(ClipFormatMimeType(RegisterClipFormat("Shell IDList Array"))));
}

TEST(PdfWait, EscapeAndTimeLimit)
{
    testsupport::TempFolder out;
    {
        WaitRun run;
        // A marker without its PDF does not end the wait; it is still removed when the user gives
        // up.
        testsupport::WriteFile(Marker("Y.PDF"), "");
        run.tick = [](TFPDFWait& w, int n) {
            if (n == 3)
                w.FormKeyDown(Qt::Key_Escape);
        };
        WaitForPDFFile(out.file("Y"), false);
        // Esc comes in tick 3 and the timer call of that tick closes the window, which makes four
        // ticks.
        EXPECT_EQ(run.ticks, 4);
        EXPECT_TRUE(run.boxes.isEmpty());
        EXPECT_FALSE(QFile::exists(Marker("Y.PDF")));
    }
    {
        WaitRun run;
        WaitForPDFFile(out.file("Z.PDF"), false);
        // Neither PDF nor marker ever appears. At 100 ms a tick, the limit is reached after
        // TimeLimitMs / 100 ticks.
        EXPECT_EQ(run.ticks, int(TFPDFWait::TimeLimitMs / 100));
        ASSERT_EQ(run.boxes.size(), 1);
        EXPECT_EQ(run.boxes[0], "Die PDF-Datei wurde innerhalb des <B>Zeitlimits (3 Min)</B> nicht erzeugt.");
    }
    {
        WaitRun run;   // without waiting only the clipboard is filled
        // "W.PDF" is never written: its name goes to the clipboard without a check that the file
        // exists.
        WaitForPDFFile(out.file("W"), true);
        EXPECT_EQ(run.ticks, 0);
        EXPECT_EQ(QApplication::clipboard()->mimeData()->text(), "file://" + out.file("W.PDF"));
    }
}

// "Warten auf PDF.." opens centred over the window the user works in (on the screen when there is
// none), as wide as its title needs beside a frame's symbol and buttons; Esc ends it at the next tick.
TEST(PdfWait, TheWaitWindowIsCentredOverItsWindowAndShowsItsWholeTitle)
{
    testsupport::TempFolder out;
    for (const bool withWindow : {true, false}) {
        SCOPED_TRACE(withWindow ? "over a window" : "no window");
        TForm main;
        if (withWindow) {
            main.setGeometry(30, 40, 500, 300);   // away from the screen's centre
            widgetkit::ShowOffscreen(&main);
            // The wait window is placed over the active window, so this one must really be active
            // before the wait starts.
            main.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&main, widgetkit::kStateWaitMs));
        }
        QStringList boxes;
        // WaitRun is not used here, as its hook would replace the real modal window whose position
        // is measured.
        SetMessageBoxHook([&](const TMessageBoxRequest& r) {
            boxes << r.text;
            return TMessageBoxAnswer{true, {}, {}};
        });
        QRect shown;
        QFont font;
        QString title;
        QTimer look;
        // WaitForPDFFile blocks, so this timer looks in from the modal event loop. It measures the
        // visible window once, then sends Esc; a valid rectangle stops further passes.
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* w = qobject_cast<TFPDFWait*>(QApplication::activeModalWidget());
            if (!w || !w->isVisible() || shown.isValid())
                return;
            shown = w->frameGeometry();
            font = w->font();
            title = w->windowTitle();
            QTest::keyClick(w, Qt::Key_Escape);
        });
        look.start(10);
        WaitForPDFFile(out.file("Liste"), false);
        // Taken out before the first ASSERT, which could leave the test while the hook still
        // refers to the local list.
        SetMessageBoxHook({});
        ASSERT_TRUE(shown.isValid());
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
        EXPECT_EQ(title, "Warten auf PDF..");
        const QRect around = withWindow ? main.frameGeometry() : QGuiApplication::primaryScreen()->availableGeometry();
        // Two pixels are allowed for the rounding of odd widths and heights.
        EXPECT_LE((shown.center() - around.center()).manhattanLength(), 2)
            << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
        // Measured in bold, the wider case for a title bar, with 100 pixels added for the symbol
        // and buttons.
        font.setBold(true);
        EXPECT_GE(shown.width(), QFontMetrics(font).horizontalAdvance(title) + 100);
    }
}
