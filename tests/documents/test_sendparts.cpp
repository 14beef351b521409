// Tests of the send dialog's parts: the address chip edit and the attachments form.
#include "documents/sending/attachmentsform.h"
#include "documents/sending/chipedit.h"
#include "foundation/filedialogs.h"
#include "foundation/filelinks.h"
#include "foundation/settings.h"
#include "foundation/workstation.h"
#include "platform/seams.h"
#include "uikit/flatbutton.h"
#include "uikit/flatcontrols.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

using namespace widgetkit;
using UKVEmailAccountDraw2::TEmailParser;
using ChipEdit = UKVEmailAccountDraw2::TDCChoiceEdit;

namespace {

// The tests compare pixels with these exact colours: red for the edges of the chips, blue for the
// frame at the ends of the edit.
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);

// A chip edit with its painter on a shown panel.
class ChipEditTest : public ::testing::Test {
protected:
    // The painter needs the finished edit, so it is made after it and then attached. The panel is
    // shown and the edit focused before the tests draw or send keys.
    void SetUp() override
    {
        panel.resize(400, 40);
        edit = new ChipEdit(&panel);
        edit->SetButtonExist(false);
        edit->setGeometry(5, 5, 380, 24);
        painter = std::make_unique<TEmailParser>(&panel, edit);
        edit->Painter = painter.get();
        ShowOffscreen(&panel);
        edit->setFocus();
        ProcessEvents();
    }
    // The painter is destroyed before the panel, which owns the edit. Without this line the edit
    // would keep a pointer to a deleted painter while the panel is being torn down.
    void TearDown() override { edit->Painter = nullptr; }
    int RedPixels() { return CountColor(Render(edit), edit->rect(), kRed); }

    QWidget panel;
    ChipEdit* edit = nullptr;
    std::unique_ptr<TEmailParser> painter;
};

} // namespace

// Segments are given as start and end, the end not included. Text without an address forms no
// segment, neither alone nor after the last address.
TEST(ChipSegments, EndAtTheBlankAfterAnAddress)
{
    struct Case {
        QString text;
        QList<QPair<int, int>> segments;
    };
    const QList<Case> cases = {
        {"", {}},
        {"Hans Muster", {}},
        {"a@b.de", {{0, 6}}},
        {"Hans a@b.de, Eva c@d.de", {{0, 12}, {13, 23}}},
        {"a@b.de rest ohne Adresse", {{0, 6}}},
        {"a@b.de  c@d.de", {{0, 6}, {7, 14}}},
    };
    for (const Case& c : cases) {
        QList<QPair<int, int>> got;
        for (const auto& s : UKVEmailAccountDraw2::FindChipSegments(c.text))
            got.append({s.First, s.End});
        EXPECT_EQ(got, c.segments) << c.text.toStdString();
    }
    // A huge text: segments beyond the limit are not looked at.
    QString big;
    // 5000 addresses are offered and 1000 segments come back, which is the limit.
    for (int i = 0; i < 5000; ++i)
        big += QStringLiteral("x%1@y.de ").arg(i);
    EXPECT_EQ(UKVEmailAccountDraw2::FindChipSegments(big).size(), 1000);
}

// A single address gets no frame; two get one each. Positions are compared with the painter's own
// CharX, so the test does not depend on the font.
TEST_F(ChipEditTest, ChipsAndFrames)
{
    edit->setText("a@b.de");
    ProcessEvents();
    EXPECT_EQ(RedPixels(), 0);
    EXPECT_EQ(CountColor(Render(edit), edit->rect(), kBlue), 0);

    const QString two = "Hans a@b.de, Eva c@d.de";
    edit->setText(two);
    ProcessEvents();
    const auto& pos = painter->Positions();
    ASSERT_EQ(pos.size(), 2);
    // A chip starts at the x of its first character and ends 2 pixels behind its end: characters 0
    // and 12 for the first, 13 and 23 for the second.
    EXPECT_EQ(pos[0].first, painter->CharX(0, two));
    EXPECT_EQ(pos[0].second, painter->CharX(12, two) + 2);
    EXPECT_EQ(pos[1].first, painter->CharX(13, two));
    EXPECT_EQ(pos[1].second, painter->CharX(23, two) + 2);
    // Neighbouring chips may overlap, but by less than 4 pixels.
    EXPECT_LT(pos[0].second, pos[1].first + 4);
    // The background carries the red edges between the chips.
    const QImage& bitmap = painter->Bitmap;
    // The edges are sampled at half height: one pixel inside each chip's end and two pixels left
    // of the second chip's start. The middle of a chip must not be red.
    const int y = bitmap.height() / 2;
    EXPECT_EQ(bitmap.pixelColor(pos[0].second - 1, y), kRed);
    EXPECT_EQ(bitmap.pixelColor(pos[1].first - 2, y), kRed);
    EXPECT_EQ(bitmap.pixelColor(pos[1].second - 1, y), kRed);
    EXPECT_NE(bitmap.pixelColor((pos[0].first + pos[0].second) / 2, y), kRed);
    // More red pixels than the edit is high means that more than one full-height line was drawn.
    EXPECT_GT(RedPixels(), edit->height());

    edit->setText("");
    ProcessEvents();
    const QImage empty = Render(edit);
    // An empty edit shows the blue frame at its outermost left and right pixels.
    EXPECT_EQ(PixelAt(empty, QPoint(0, edit->height() / 2)), kBlue);
    EXPECT_EQ(PixelAt(empty, QPoint(edit->width() - 1, edit->height() / 2)), kBlue);
}

// Redraws counts the recomputations, so the test compares it before and after each action instead
// of expecting fixed numbers.
TEST_F(ChipEditTest, InputRecomputesSameTextDoesNot)
{
    edit->setText("Hans a@b.de, Eva c@d.de");
    ProcessEvents();
    int redraws = painter->Redraws;
    // A caret move recomputes.
    KeyClick(edit, Qt::Key_Home);
    EXPECT_GT(painter->Redraws, redraws);
    // Delete with the caret in place deletes one character and recomputes.
    redraws = painter->Redraws;
    // Home has put the caret before the "H", so Delete turns "Hans" into "ans".
    KeyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(edit->text(), "ans a@b.de, Eva c@d.de");
    EXPECT_GT(painter->Redraws, redraws);
    // The same text again, and a focus change with the same layout: no redraw.
    redraws = painter->Redraws;
    // Neither setting the present text nor asking for an update may count as a redraw while the
    // layout is unchanged.
    edit->setText(edit->text());
    painter->Update(0);
    EXPECT_EQ(painter->Redraws, redraws);
    // A 1 MB text does not hang the edit.
    edit->setText(QString(1024 * 1024, QLatin1Char('a')) + "@b.de");
    ProcessEvents();
    // No chip or one are both accepted, because the point is that the call comes back with so long
    // a text.
    EXPECT_LE(painter->Positions().size(), 1);
}

// ---------------------------------------------------------------------------

namespace {

// The attachments form with three real folders. File dialogs and the Shift key are answered by
// hooks, so no dialog opens and the test decides what was "chosen".
class AttachmentsFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(attach.path() + "/standard");
        QDir().mkpath(attach.path() + "/pdf");
        QDir().mkpath(attach.path() + "/other");
        // The folders are entered in the settings before the form is built, since its button hints
        // show them.
        def().AttachFolder = attach.path() + "/standard";
        def().PdfFolder = attach.path() + "/pdf";
        // Notes the folder in which each dialog would have opened. An empty `answer` gives back no
        // files, which stands for a cancelled dialog.
        SetFileDialogAnswerHook([this](const TFileDialogRequest& r) {
            folders << QDir::cleanPath(r.folder);
            TFileDialogAnswer a;
            if (!answer.isEmpty())
                a.files = {answer};
            return a;
        });
        // The hook reads the member at each call, so a test can press or release Shift halfway
        // through.
        SetKeyboardShiftHook([this] { return shift; });
        form = new TFAttachmentsForm;
        form->AfterConstruction();
    }
    // The form goes first, while its hooks still work. Both hooks hold `this` and have to be
    // cleared before the fixture ends, and the global folders are emptied for the next test.
    void TearDown() override
    {
        delete form;
        SetFileDialogAnswerHook({});
        SetKeyboardShiftHook({});
        def().AttachFolder.clear();
        def().PdfFolder.clear();
    }
    static TUserPrinterDef& def() { return *GetTorvelSettings().PrinterDef; }
    // Writes a small file below the temporary folder and gives back its full path; the name may
    // contain a subfolder, as in "other/eins.txt".
    QString File(const QString& name)
    {
        const QString path = attach.path() + "/" + name;
        testsupport::WriteFile(path, "x");
        return path;
    }

    testsupport::TempFolder attach;
    TFAttachmentsForm* form = nullptr;
    QStringList folders;
    QString answer;
    int shift = 0;
};

} // namespace

// Three clicks are traced by their start folders: the standard folder first, then "other", where
// the last file was chosen, and with Shift the standard folder again.
TEST_F(AttachmentsFormTest, FolderButtonsRememberTheirFolders)
{
    EXPECT_TRUE(form->fatt1->toolTip().endsWith("\r\n+Shift wählt Standardverzeichnis"));
    EXPECT_TRUE(form->fatt1->toolTip().startsWith(def().AttachFolder));
    answer = File("other/eins.txt");
    form->fatt1Click();
    ASSERT_EQ(form->Lines().size(), 1);
    // A line holds a link and not necessarily the plain path, so it is tested through the link
    // function.
    EXPECT_TRUE(FileLinkExists(form->Lines()[0]));
    form->fatt1Click();   // the same file again: nothing added
    EXPECT_EQ(form->Lines().size(), 1);
    shift = 1;
    answer.clear();
    form->fatt1Click();
    ASSERT_EQ(folders.size(), 3);
    EXPECT_EQ(folders[0], QDir::cleanPath(def().AttachFolder));
    EXPECT_EQ(folders[1], QDir::cleanPath(attach.path() + "/other"));
    EXPECT_EQ(folders[2], QDir::cleanPath(def().AttachFolder));
    // The use counter rises with each click, including the one that added a duplicate and the one
    // that was cancelled.
    EXPECT_EQ(form->Used1, 3);
}

TEST_F(AttachmentsFormTest, KeysCommandsAndDrops)
{
    ShowOffscreen(form);
    form->SetLines({"a", "b", "c", "d"});
    form->attachlist->setFocus();
    // The selection has a gap on purpose: deleting 0, 1 and 3 has to leave "c", which goes wrong
    // if indexes shift while lines are being removed.
    for (int i : {0, 1, 3})
        form->attachlist->item(i)->setSelected(true);
    KeyClick(form->attachlist, Qt::Key_Delete);
    EXPECT_EQ(form->Lines(), QStringList{"c"});

    // Insert alone: the PDF folder's button.
    KeyClick(form->attachlist, Qt::Key_Insert);
    // `answer` is empty here, so the key presses are seen by the folder asked for, and the list
    // stays at one line.
    ASSERT_EQ(folders.size(), 1);
    EXPECT_EQ(folders[0], QDir::cleanPath(def().PdfFolder));
    KeyClick(form->attachlist, Qt::Key_Insert, Qt::ControlModifier);
    ASSERT_EQ(folders.size(), 2);
    EXPECT_EQ(folders[1], QDir::cleanPath(def().AttachFolder));

    // Ctrl+V and a drop add links.
    const QString pasted = File("pasted.pdf");
    CopyFilesToClipboard({pasted});
    KeyClick(form->attachlist, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(form->Lines().size(), 2);
    // Index 1, because "c" is still the first line.
    EXPECT_EQ(ResolveFileLink(form->Lines()[1], true), pasted);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(File("dropped.pdf"))});
    // The source offers both copying and linking, and the form has to settle on copying. The mime
    // data has to outlive both events, which do not own it.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::LinkAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction | Qt::LinkAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form, &drop);
    EXPECT_EQ(form->Lines().size(), 3);
    // The focused list takes the info colour.
    EXPECT_EQ(form->attachlist->palette().color(QPalette::Base),
              QApplication::palette().color(QPalette::ToolTipBase));
}

TEST_F(AttachmentsFormTest, InternalDocumentsAndEnter)
{
    // Without internal documents their panel stays hidden.
    form->SetInternalDocuments(QString());
    ShowOffscreen(form);
    EXPECT_FALSE(form->PITATT->isVisible());
    form->hide();
    // The second half starts with a fresh form. It is stored in the same member, so TearDown
    // deletes it.
    delete form;
    form = new TFAttachmentsForm;
    form->AfterConstruction();
    // Three links are given, but "fehlt.txt" does not exist, so two entries are expected in the
    // list.
    const QString text = "file://" + File("i1.txt") + "\r\nfile://" + attach.path() + "/fehlt.txt\r\nfile://" +
        File("i2.txt") + "\r\n";
    form->SetInternalDocuments(text);
    EXPECT_EQ(form->IntAtt->count(), 2);
    form->CheckAllClick();
    EXPECT_EQ(form->CheckedInternal().size(), 2);
    // ShowModal blocks, so the checks and the key press are queued first. The key goes to the
    // focused control, or to the form when none has the focus.
    QTimer::singleShot(0, [this] {
        EXPECT_TRUE(form->PITATT->isVisible());
        EXPECT_TRUE(form->CheckAll->isVisible());
        KeyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form, Qt::Key_Return);
    });
    // Enter closes the form with the accepting result 1.
    EXPECT_EQ(form->ShowModal(), 1);
}
