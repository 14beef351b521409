// Tests of the file link menu: copying a linked file to a folder, files through the clipboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTextEdit>

#include "filetestenv.h"
#include "foundation/filedialogs.h"
#include "uikit/filelinkmenu.h"
#include "foundation/filelinks.h"
#include "foundation/messagebox.h"
#include "foundation/usermode.h"
#include "support/testsupport.h"
#include "uikit/oxmenu.h"

using namespace testsupport;

namespace {

// The hooks stand in for the user: a question is recorded in asked and answered with answerYes, a
// file dialog is recorded in dialogs and answered with dialogAnswer. A test sets these answers
// before it calls the menu function, then checks files, clipboard and recorded requests.
struct LinkMenu : ::testing::Test {
    TempFolder home;
    // Takes its path from home, so it must stay declared after it.
    HomeScope scope { home.path() };
    TempFolder docs, target;
    QStringList asked;
    bool answerYes = false;
    QString dialogAnswer;
    QList<TFileDialogRequest> dialogs;
    void SetUp() override
    {
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            asked << r.text;
            TMessageBoxAnswer a;
            a.accepted = answerYes;
            return a;
        });
        SetFileDialogHook([this](const TFileDialogRequest& r) {
            dialogs << r;
            return dialogAnswer;
        });
    }
    void TearDown() override { SetFileDialogHook({}); }
};

} // namespace

TEST_F(LinkMenu, CopyOneLinkedFileToAFolder)
{
    const QString file = WriteFile(docs.file("Plan A.pdf"), "PDF");
    QTextEdit edit;
    // A blank would end the link, so the name goes in as "Plan*A.pdf"; the dialog must be offered
    // "Plan A.pdf" again.
    edit.setPlainText("Siehe file://" + QString(file).replace(' ', '*') + " bitte");
    dialogAnswer = target.file("Kopie.pdf");
    PopupMenuCopy(&edit);
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs.first().name, "Plan A.pdf");
    EXPECT_EQ(ReadFile(target.file("Kopie.pdf")), "PDF");
    EXPECT_EQ(UserModeReadString("XCopy_InitialDir", ""), target.path());
    // Nothing was stored before the first copy, so its dialog got no start folder. The second one
    // below starts in the folder stored by the first.
    EXPECT_EQ(dialogs.first().folder, "");

    // The target exists: asked; no keeps it.
    WriteFile(target.file("Kopie.pdf"), "alt");
    // answerYes is still false, so the question is answered with no.
    PopupMenuCopy(&edit);
    EXPECT_EQ(dialogs.last().folder, target.path());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.first().startsWith("Kopie.pdf<br>existiert bereits.")) << asked.first().toStdString();
    EXPECT_EQ(ReadFile(target.file("Kopie.pdf")), "alt");

    // Cancelled: the file goes to the clipboard.
    dialogAnswer.clear();
    // An empty dialog answer stands for cancelling.
    PopupMenuCopy(&edit);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data && data->hasUrls());
    EXPECT_EQ(data->urls().first().toLocalFile(), file);
}

TEST_F(LinkMenu, TwoFilesToTheClipboardAndPastedAsLinks)
{
    const QString a = WriteFile(docs.file("a.pdf"), "x");
    const QString b = WriteFile(docs.file("b c.pdf"), "x");
    QTextEdit edit;
    edit.setPlainText("file://" + a + " und file://" + QString(b).replace(' ', '*'));
    // The menu itself holds no text; the copy finds the edit through the popup component.
    ToxPopupMenu menu;
    menu.SetPopupComponent(&edit);
    PopupMenuCopy(&menu);
    EXPECT_TRUE(dialogs.isEmpty());
    // With two linked files no target is asked for: both paths go straight to the clipboard.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), a + "\r\n" + b);

    QTextEdit into;
    PopupMenuPaste(&into);
    // Every pasted link is followed by a line break, the last one too.
    EXPECT_EQ(into.toPlainText(), "file://" + a + "\nfile://" + QString(b).replace(' ', '*') + "\n");

    // No files: the edit's own copy and paste.
    QGuiApplication::clipboard()->setText("Hallo");
    QTextEdit plain;
    PopupMenuPaste(&plain);
    EXPECT_EQ(plain.toPlainText(), "Hallo");
    plain.setPlainText("Welt");
    // QTextEdit copies only its selection, so without this the clipboard would still hold "Hallo".
    plain.selectAll();
    PopupMenuCopy(&plain);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Welt");
}
