// Tests of waiting for a PDF: file names, the PDF and its marker ending the wait, Esc, time limit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QUrl>

#include "documents/printing/pdfwait.h"
#include "foundation/clipformats.h"
#include "foundation/docnames.h"
#include "foundation/messagebox.h"
#include "platform/seams.h"
#include "support/testsupport.h"

namespace {

// Runs the wait with a fake clock; `tick` is called before each timer tick.
struct WaitRun {
    qint64 now = 1000;
    QStringList boxes;
    std::function<void(TFPDFWait&, int)> tick;
    int ticks = 0;
    WaitRun()
    {
        SetTickHook([this] { return now; });
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            boxes << r.text;
            return TMessageBoxAnswer{true, {}, {}};
        });
        SetModalFormHook([this](TForm* form) -> std::optional<int> {
            auto* w = qobject_cast<TFPDFWait*>(form);
            if (!w)
                return std::nullopt;
            for (ticks = 0; ticks < 5000 && w->ModalResult() == mrNone; ++ticks) {
                if (tick)
                    tick(*w, ticks);
                now += 100;
                w->Timer1Timer();
            }
            return w->ModalResult();
        });
    }
    ~WaitRun()
    {
        SetTickHook({});
        SetMessageBoxHook({});
        SetModalFormHook({});
    }
};

QString Marker(const QString& name)
{
    QDir().mkpath(GetPdfSpoolFolder());
    return QDir(GetPdfSpoolFolder()).filePath(name);
}

} // namespace

TEST(PdfWait, NamesGetThePdfExtension)
{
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
        if (n == 2) {
            testsupport::WriteFile(pdf, "%PDF-1.4\nhalb");
            testsupport::WriteFile(Marker("X.PDF"), "");
        }
        if (n == 20)
            testsupport::WriteFile(pdf, "%PDF-1.4\nganz\n%%EOF\n");
    };
    WaitForPDFFile(out.file("X.pdf"), false);
    EXPECT_GT(run.ticks, 20);   // the half-written file kept the wait going
    ASSERT_EQ(run.boxes.size(), 1);
    EXPECT_EQ(run.boxes[0].count("Klicken Sie hier"), 2);
    EXPECT_TRUE(run.boxes[0].contains("file://" + pdf));
    EXPECT_FALSE(QFile::exists(Marker("X.PDF")));

    const QMimeData* clip = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->text(), "file://" + pdf);
    EXPECT_EQ(clip->urls().size(), 1);
    EXPECT_TRUE(clip->hasFormat(ClipFormatMimeType(RegisterClipFormat("Shell IDList Array"))));
}

TEST(PdfWait, EscapeAndTimeLimit)
{
    testsupport::TempFolder out;
    {
        WaitRun run;
        testsupport::WriteFile(Marker("Y.PDF"), "");
        run.tick = [](TFPDFWait& w, int n) {
            if (n == 3)
                w.FormKeyDown(Qt::Key_Escape);
        };
        WaitForPDFFile(out.file("Y"), false);
        EXPECT_EQ(run.ticks, 4);
        EXPECT_TRUE(run.boxes.isEmpty());
        EXPECT_FALSE(QFile::exists(Marker("Y.PDF")));
    }
    {
        WaitRun run;
        WaitForPDFFile(out.file("Z.PDF"), false);
        EXPECT_EQ(run.ticks, int(TFPDFWait::TimeLimitMs / 100));
        ASSERT_EQ(run.boxes.size(), 1);
        EXPECT_EQ(run.boxes[0], "Die PDF-Datei wurde innerhalb des <B>Zeitlimits (3 Min)</B> nicht erzeugt.");
    }
    {
        WaitRun run;   // without waiting only the clipboard is filled
        WaitForPDFFile(out.file("W"), true);
        EXPECT_EQ(run.ticks, 0);
        EXPECT_EQ(QApplication::clipboard()->mimeData()->text(), "file://" + out.file("W.PDF"));
    }
}
