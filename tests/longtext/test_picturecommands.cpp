// Tests of the picture commands: set-up, rotating, resizing, splitting, shrinking all pictures.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSlider>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextTable>

#include "app/formoverlap.h"
#include "editcontrols/floatedit.h"
#include "editcontrols/messageboxform.h"
#include "foundation/fileutils.h"
#include "foundation/messagebox.h"
#include "foundation/usermode.h"
#include "l2files.h"
#include "longtext/actions/picturecommands.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/editor/longtextedit.h"
#include "longtext/editor/pictureresizer.h"
#include "longtext/editor/setupdlg.h"
#include "longtext/pictures/docpictures.h"
#include "longtext/pictures/ipicture.h"
#include "longtext/pictures/picturedialogs.h"
#include "longtext/pictures/resample.h"
#include "picturetestkit.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"
#include "support/waits.h"
#include "uikit/flatbutton.h"
#include "uikit/flatcontrols.h"
#include "uikit/oxmenu.h"
#include "uikit/transparentcheckbox.h"

using namespace widgetkit;
using namespace picturetestkit;

namespace {

// Drives the picture dialogs and commands by keys, clicks and menu items, then reads back the
// document, the stored settings and the files on disk. The usual path is a PictureEditor holding
// "a" and one picture, an answer set with AnswerForm, and then the command, which shows its dialog
// and has the answer act on it. The answer must be in place before the command runs, since the
// command waits for the dialog to close. Settings written by one step are seen by the next within
// a test, so the order of the steps matters. kPrefix is also the prefix under which the default
// editor window keeps its settings.
const QString kPrefix = QStringLiteral("TDefaultLongTextEditor.");

} // namespace

TEST(SetupDialog, DefaultsTypedConfirmedAndCancelled)
{
    HookReset reset;
    // Missing keys are written on first read.
    int x = 0, y = 0;
    ReadPictureLimits(kPrefix, 200, 200, x, y);
    // The fallback of -1 tells a key that was written from one that is missing.
    EXPECT_EQ(UserModeReadInteger(kPrefix + QStringLiteral("TSetupDlg.LetterEditor.Pictures.Dim.X"), -1), 200);
    EXPECT_TRUE(ReadPictureSharpen(kPrefix));
    EXPECT_EQ(ReadTableColWidth(kPrefix), 300);
    EXPECT_FALSE(ReadTablesBorderless(kPrefix));
    EXPECT_EQ(UserModeReadInteger(kPrefix + QStringLiteral("TSetupDlg.LetterEditor.Tables.DefaultColWidth"), -1), 300);
    // The fallback is the opposite of the expected value, so a missing key would fail here.
    EXPECT_FALSE(UserModeReadBool(kPrefix + QStringLiteral("TSetupDlg.LetterEditor.Tables.Borderless"), true));

    struct Row {
        int y, stored, reads;
    };
    // The stored column width is the second limit plus a tenth, with halves going to the even
    // number: 5 gives 5.5 and is stored as 6, 15 gives 16.5 and is stored as 16. Reading then
    // clamps to 50 to 500, so 6 reads as 50 and 1100 as 500.
    for (const Row& r : {Row{200, 220, 220}, Row{5, 6, 50}, Row{15, 16, 50}, Row{1000, 1100, 500}}) {
        WritePictureLimits(100, r.y, kPrefix);
        EXPECT_EQ(UserModeReadInteger(kPrefix + QStringLiteral("TSetupDlg.LetterEditor.Tables.DefaultColWidth"), -1),
                  r.stored);
        EXPECT_EQ(ReadTableColWidth(kPrefix), r.reads);
    }
    // The default passed by the caller wins over text, and the dialog opened below shows that same
    // 200.
    UserModeWriteString(kPrefix + QStringLiteral("TSetupDlg.LetterEditor.Pictures.Dim.X"), QStringLiteral("junk"));
    ReadPictureLimits(kPrefix, 200, 200, x, y);
    EXPECT_EQ(x, 200);

    // Typed 1500 and -5, F3: 1000 and 0.
    AnswerForm<TSetupDlg>([](TSetupDlg* d) {
        EXPECT_EQ(d->Caption(), "Vorgaben");
        EXPECT_EQ(d->DCFloatEditX->Value(), 200);
        d->DCFloatEditX->SetValue(1500);
        d->DCFloatEditY->SetValue(-5);
        d->sCheckBoxSharpen->SetChecked(false);
        d->sCheckBoxTablesBorderLess->SetChecked(true);
        KeyClick(d, Qt::Key_F3);
    });
    EXPECT_TRUE(ShowSetupDlg(kPrefix, 200, 200));
    ReadPictureLimits(kPrefix, 200, 200, x, y);
    EXPECT_EQ(x, 1000);
    EXPECT_EQ(y, 0);
    EXPECT_FALSE(ReadPictureSharpen(kPrefix));
    EXPECT_TRUE(ReadTablesBorderless(kPrefix));

    // "&Abbruch" and Esc write nothing.
    for (bool esc : {false, true}) {
        // Both ways out change a number and a check box first. That X still reads 1000 and
        // sharpening false afterwards shows that the entries were dropped.
        AnswerForm<TSetupDlg>([esc](TSetupDlg* d) {
            d->DCFloatEditX->SetValue(300);
            d->sCheckBoxSharpen->SetChecked(true);
            if (esc)
                KeyClick(d, Qt::Key_Escape);
            else
                d->FCancel->Click();
        });
        EXPECT_FALSE(ShowSetupDlg(kPrefix, 200, 200));
        ReadPictureLimits(kPrefix, 200, 200, x, y);
        EXPECT_EQ(x, 1000);
        EXPECT_FALSE(ReadPictureSharpen(kPrefix));
    }
}

TEST(PictureDialogs, RotateStepsPreviewAndCommand)
{
    HookReset reset;
    TRotateDlg dlg;
    dlg.SetPicture(Solid(1000, 500, Qt::blue));
    QList<int> angles;
    for (int i = 0; i < 5; ++i) {
        KeyClick(&dlg, Qt::Key_D);
        angles << dlg.Angle;
    }
    // The fourth turn stands at 360, not at 0, and the fifth goes from there to 90, not to 450.
    EXPECT_EQ(angles, (QList<int>{90, 180, 270, 360, 90}));
    // A quarter turn makes the picture 500 wide and 1000 high while the preview stays 1000 x 500,
    // so the height decides the scale. The expected value divides by 999, not by 1000.
    EXPECT_NEAR(TRotateDlg::PreviewScale({1000, 500}, 90), 500.0 / 999, 1e-9);
    const QImage preview = dlg.DrawPreview(90);
    ASSERT_EQ(preview.size(), QSize(1000, 500));
    EXPECT_EQ(QColor(preview.pixel(500, 250)).blue(), 255);
    const QColor side = QColor::fromRgba(preview.pixel(100, 250));
    // Beside the turned picture the preview is half transparent, which is how the test tells the
    // surroundings from the picture.
    EXPECT_EQ(side.alpha(), 127);
    // The turned picture is about 250 wide and 500 high.
    EXPECT_EQ(QColor(preview.pixel(380, 250)).blue(), 255);
    // A width of 250 around the middle at 500 reaches from about 375 to 625, so 380 is still
    // picture and 360 is already outside it.
    EXPECT_EQ(QColor::fromRgba(preview.pixel(360, 250)).alpha(), 127);
    EXPECT_EQ(TRotateDlg::ClientSizeFor({1000, 500}, {1280, 800}, 35), QSize(1180, 540));
    // A tiny picture does not pull the window below 300 x 200.
    EXPECT_EQ(TRotateDlg::ClientSizeFor({10, 10}, {1280, 800}, 35), QSize(300, 200));

    // The command: Enter replaces the picture by 500 x 1000, keeps title, link, alignment; one undo.
    const QByteArray original = EncodedPicture(1000, 500, "PNG", Qt::blue);
    PictureEditor pe(original);
    AnswerForm<TRotateDlg>([](TRotateDlg* d) {
        KeyClick(d, Qt::Key_D);
        KeyClick(d, Qt::Key_Return);
    });
    PictureRotateClick(PictureRotateCommand());
    EXPECT_EQ(pe.Size(), QSize(500, 1000));
    const TPictureItem item = pe.Item();
    EXPECT_EQ(PictureItemName(item.Format), "Bild1");
    EXPECT_EQ(item.Format.anchorHref(), "https://example.org/x");
    EXPECT_EQ(PictureVAlign(item.Format), rvvaMiddle);
    EXPECT_EQ(item.Format.verticalAlignment(), QTextCharFormat::AlignMiddle);
    pe.editor.undo();
    // Comparing the bytes and not the size shows that undo restores the very original, not a copy
    // turned back.
    EXPECT_EQ(PictureItemBytes(pe.editor.document(), pe.Item()), original);
    // Esc changes nothing; a caret away from a picture opens nothing.
    AnswerForm<TRotateDlg>([](TRotateDlg* d) {
        KeyClick(d, Qt::Key_D);
        KeyClick(d, Qt::Key_Escape);
    });
    PictureRotateClick();
    EXPECT_EQ(PictureItemBytes(pe.editor.document(), pe.Item()), original);
    // A new cursor stands at the start of the document, before the "a", and so does not touch the
    // picture.
    QTextCursor c(pe.editor.document());
    pe.editor.setTextCursor(c);
    bool opened = false;
    SetModalFormHook([&](TForm*) -> std::optional<int> {
        opened = true;
        return mrCancel;
    });
    PictureRotateClick();
    PictureResizeClick();
    PictureSplitClick();
    EXPECT_FALSE(opened);
}

// The picture dialogs as a user meets them: the focus on one of their buttons
// (where Enter moves the focus on), Enter or F3 is "Fertig".
TEST(PictureDialogs, EnterOrF3FinishesWhereAButtonHasTheFocus)
{
    PrivateTempFolder temp;
    HookReset reset;
    // The start is 40 x 20. One turn swaps the sides, a scale of 50 halves them, and a split into
    // one part keeps them, so the size tells which action was carried out.
    const struct {
        const char* dialog;
        Qt::Key key;
        QSize expected;
    } cases[] = {
        {"rotate", Qt::Key_Return, {20, 40}}, {"rotate", Qt::Key_Enter, {20, 40}}, {"rotate", Qt::Key_F3, {20, 40}},
        {"resize", Qt::Key_Return, {20, 10}}, {"resize", Qt::Key_F3, {20, 10}},
        {"split", Qt::Key_Return, {40, 20}},  {"split", Qt::Key_F3, {40, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.dialog) + " " + QKeySequence(c.key).toString().toStdString());
        const QByteArray original = EncodedPicture(40, 20, "PNG", Qt::blue);
        PictureEditor pe(original);
        bool onButton = false;
        // The common base class lets one answer serve the three dialogs; qobject_cast then picks
        // out the steps that belong to one of them.
        AnswerForm<TPictureDialog>([&](TPictureDialog* d) {
            d->activateWindow();
            (void)QTest::qWaitForWindowActive(d, widgetkit::kStateWaitMs);
            if (auto* resize = qobject_cast<TResizeDlg*>(d))
                resize->sbScale->setValue(50);
            // Keys are sent to the window, not to a widget, so Qt delivers them to whichever
            // control has the focus. That needs an active window, hence the wait before.
            QWindow* window = d->windowHandle();
            // Tab from where the dialog opens onto "Abbruch", as a user moves there.
            for (int i = 0; i < 10 && d->focusWidget() != d->FCancel; ++i) {
                QTest::keyClick(window, Qt::Key_Tab);
                ProcessEvents();
            }
            // The loop gives up after 10 tabs, so a dialog whose cancel button cannot be reached
            // fails on this flag and does not hang.
            onButton = d->focusWidget() == d->FCancel;
            // The turn comes after the tabs, so D also has to work while the button has the focus.
            if (qobject_cast<TRotateDlg*>(d))
                QTest::keyClick(window, Qt::Key_D);
            QTest::keyClick(window, c.key);
            ProcessEvents();
        });
        if (QLatin1String(c.dialog) == QLatin1String("rotate"))
            PictureRotateClick(PictureRotateCommand());
        else if (QLatin1String(c.dialog) == QLatin1String("resize"))
            PictureResizeClick(PictureSingleResizeCommand());
        else
            PictureSplitClick(PictureSchredderCommand());
        EXPECT_TRUE(onButton);
        EXPECT_EQ(pe.Size(), c.expected);
        // Splitting into one part stores the picture as JPEG: "Fertig" ran.
        EXPECT_NE(PictureItemBytes(pe.editor.document(), pe.Item()), original);
    }
}

// As the resize dialog's hint says: + and - of the main keys and of the
// keypad scale by one step, whichever control has the focus; Enter takes the size.
TEST(PictureDialogs, PlusAndMinusScaleWhereverTheFocusIs)
{
    HookReset reset;
    PictureEditor pe(EncodedPicture(200, 100, "PNG", Qt::blue));
    int scale = 0;
    QStringList visited;
    AnswerForm<TResizeDlg>([&](TResizeDlg* d) {
        d->activateWindow();
        (void)QTest::qWaitForWindowActive(d, widgetkit::kStateWaitMs);
        QWindow* window = d->windowHandle();
        // A round presses plus three times (main key, keypad, with Shift) and minus twice, so it
        // leaves the scale one higher. Eight rounds go from 100 to 108, and 200 x 100 becomes 216
        // x 108.
        for (int i = 0; i < 8; ++i) {
            QWidget* focus = d->focusWidget();
            // Class and object name together tell controls of the same class apart in the list and
            // in a failure message.
            const QString name = focus ? QString::fromLatin1(focus->metaObject()->className()) + QLatin1Char(' ') +
                                             focus->objectName()
                                       : QStringLiteral("none");
            visited << name;
            SCOPED_TRACE(name.toStdString());
            const int before = d->sbScale->value();
            QTest::keyClick(window, Qt::Key_Plus);
            ProcessEvents();
            EXPECT_EQ(d->sbScale->value(), before + 1);
            QTest::keyClick(window, Qt::Key_Plus, Qt::KeypadModifier);
            // On keyboard layouts where plus is a shifted key, the event arrives with the Shift
            // modifier, which must not stop it from scaling.
            QTest::keyClick(window, Qt::Key_Plus, Qt::ShiftModifier);
            ProcessEvents();
            EXPECT_EQ(d->sbScale->value(), before + 3);
            QTest::keyClick(window, Qt::Key_Minus);
            QTest::keyClick(window, Qt::Key_Minus, Qt::KeypadModifier);
            ProcessEvents();
            EXPECT_EQ(d->sbScale->value(), before + 1);
            QTest::keyClick(window, Qt::Key_Tab);
            ProcessEvents();
        }
        scale = d->sbScale->value();
        QTest::keyClick(window, Qt::Key_Return);
        ProcessEvents();
    });
    PictureResizeClick(PictureSingleResizeCommand());
    // Tab comes back to controls already visited, so doubles are dropped first. Three different
    // ones must remain, or the keys would have been tried in too few places.
    visited.removeDuplicates();
    EXPECT_GE(visited.size(), 3) << visited.join(", ").toStdString();
    EXPECT_EQ(scale, 108);
    EXPECT_EQ(pe.Size(), QSize(216, 108));
}

// A tiny picture shown larger than its pixels: one "+" makes it larger, in its pixels and
// as shown, and "-" smaller.
TEST(PictureDialogs, PlusAndMinusChangeATinyPicture)
{
    HookReset reset;
    const struct {
        Qt::Key key;
        bool larger;
    } cases[] = {{Qt::Key_Plus, true}, {Qt::Key_Minus, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.larger ? "+" : "-");
        // At 101 % a width of 3 pixels would be 3.03 and round back to 3. The checks below
        // therefore ask that the pixels change and the scale leaves 100, not that it moves by
        // exactly one.
        PictureEditor pe(EncodedPicture(3, 4, "PNG", Qt::blue));
        pe.ShowAt({46, 46});
        int scale = 0;
        AnswerForm<TResizeDlg>([&](TResizeDlg* d) {
            d->activateWindow();
            (void)QTest::qWaitForWindowActive(d, widgetkit::kStateWaitMs);
            QTest::keyClick(d->windowHandle(), c.key);
            ProcessEvents();
            scale = d->sbScale->value();
            QTest::keyClick(d->windowHandle(), Qt::Key_Return);
            ProcessEvents();
        });
        PictureResizeClick(PictureSingleResizeCommand());
        const QSize pixels = pe.Size();
        // The format holds the size shown in the text, apart from the pixels in the bytes. Both
        // have to move the same way, or the picture would change its data but not its look.
        const QTextImageFormat now = pe.Item().Format;
        if (c.larger) {
            EXPECT_GT(scale, 100);
            EXPECT_GT(pixels.width(), 3);
            EXPECT_GT(pixels.height(), 4);
            EXPECT_GT(now.width(), 46);
        } else {
            EXPECT_LT(scale, 100);
            EXPECT_LT(pixels.width(), 3);
            EXPECT_LT(pixels.height(), 4);
            EXPECT_LT(now.width(), 46);
        }
    }
}

// "Größe ändern" as a user reads it: a hint in words, the picture's size in pixels as + and -
// change it (the size "Fertig" makes), and Alt+F ("Fertig") or Alt+B ("Abbruch") from the keys.
TEST(PictureDialogs, ResizeShowsTheSizeAndTakesAltLetters)
{
    HookReset reset;
    const struct {
        // Plus, plus, minus leaves 101 %, so 200 x 100 becomes 202 x 101 when F takes it. B has to
        // leave the old size although the dialog already showed the new one.
        Qt::Key letter;
        QSize expected;
    } cases[] = {{Qt::Key_F, {202, 101}}, {Qt::Key_B, {200, 100}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(c.letter).toString().toStdString());
        PictureEditor pe(EncodedPicture(200, 100, "PNG", Qt::blue));
        QStringList shown;
        QString hint;
        AnswerForm<TResizeDlg>([&](TResizeDlg* d) {
            d->activateWindow();
            (void)QTest::qWaitForWindowActive(d, widgetkit::kStateWaitMs);
            hint = d->LabelKeys->text();
            // Finds the size label by its text and visibility, as no name is used for it. When
            // none matches it returns an empty string, which fails the checks for the size below.
            const auto sizeShown = [d] {
                for (QLabel* l : d->findChildren<QLabel*>())
                    if (l->isVisible() && l->text().contains(QStringLiteral(" Pixel")))
                        return l->text();
                return QString();
            };
            shown << sizeShown();
            QTest::keyClick(d->windowHandle(), Qt::Key_Plus);
            QTest::keyClick(d->windowHandle(), Qt::Key_Plus);
            QTest::keyClick(d->windowHandle(), Qt::Key_Minus);
            ProcessEvents();
            shown << sizeShown();
            QTest::keyClick(d->windowHandle(), c.letter, Qt::AltModifier);
            ProcessEvents();
        });
        PictureResizeClick(PictureSingleResizeCommand());
        EXPECT_FALSE(hint.contains(QStringLiteral(".."))) << hint.toStdString();
        EXPECT_TRUE(hint.contains(QStringLiteral("Enter"))) << hint.toStdString();
        // One reading from before the keys and one from after. The ASSERT also keeps shown[0] and
        // shown[1] in range if the answer did not run.
        ASSERT_EQ(shown.size(), 2);
        EXPECT_TRUE(shown[0].startsWith(QStringLiteral("200 × 100 Pixel"))) << shown[0].toStdString();
        EXPECT_TRUE(shown[1].startsWith(QStringLiteral("202 × 101 Pixel"))) << shown[1].toStdString();
        EXPECT_EQ(pe.Size(), c.expected);
    }
}

// Every button of the picture dialogs has its own Alt letter, and the letter presses it.
TEST(PictureDialogs, AltLettersPressTheButtons)
{
    PrivateTempFolder temp;
    HookReset reset;
    const struct {
        const char* dialog;
        QList<Qt::Key> letters;
        QSize expected;
    } cases[] = {
        {"rotate", {Qt::Key_D, Qt::Key_F}, {20, 40}},
        {"rotate", {Qt::Key_D, Qt::Key_D, Qt::Key_B}, {40, 20}},
        {"split", {Qt::Key_V, Qt::Key_M, Qt::Key_F}, {40, 20}},
        {"split", {Qt::Key_B}, {40, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.dialog) + " " + std::to_string(c.letters.size()));
        const QByteArray original = EncodedPicture(40, 20, "PNG", Qt::blue);
        PictureEditor pe(original);
        QStringList letters;
        QList<int> pieces;
        AnswerForm<TPictureDialog>([&](TPictureDialog* d) {
            d->activateWindow();
            (void)QTest::qWaitForWindowActive(d, widgetkit::kStateWaitMs);
            for (QWidget* w : d->findChildren<QWidget*>()) {
                // Buttons without a caption can have no letter and are passed over. For a caption
                // without "&" mnemonic gives an empty sequence, so such a button puts an empty
                // string into the list, which the check for QString() catches.
                auto* b = qobject_cast<TFlatButtonBase*>(w);
                if (b && !b->Caption().isEmpty())
                    letters << QKeySequence::mnemonic(b->Caption()).toString();
            }
            for (Qt::Key letter : c.letters) {
                QTest::keyClick(d->windowHandle(), letter, Qt::AltModifier);
                ProcessEvents();
                // Read after each letter, so the list shows what V, M and F did one after the
                // other.
                if (auto* split = qobject_cast<TPictureSchredderDlg*>(d))
                    pieces << split->Count;
            }
        });
        if (QLatin1String(c.dialog) == QLatin1String("rotate"))
            PictureRotateClick(PictureRotateCommand());
        else
            PictureSplitClick(PictureSchredderCommand());
        EXPECT_FALSE(letters.contains(QString())) << letters.join(", ").toStdString();
        // The set drops doubles, so fewer entries than letters means that two buttons share one.
        const QStringList unique(QSet<QString>(letters.begin(), letters.end()).values());
        EXPECT_EQ(unique.size(), letters.size()) << letters.join(", ").toStdString();
        // V raises the count to 3 and M sets it back to 1, which is why F then ends with a single
        // part. The entry noted after F is not compared.
        if (QLatin1String(c.dialog) == QLatin1String("split") && c.letters.size() == 3)
            EXPECT_EQ(pieces.mid(0, 2), (QList<int>{3, 1}));
        EXPECT_EQ(pe.Size(), c.expected);
        // "Fertig" of the split stores the picture as JPEG; "Abbruch" leaves it as it was.
        EXPECT_EQ(PictureItemBytes(pe.editor.document(), pe.Item()) == original, c.letters.last() == Qt::Key_B);
    }
}

// After "Fertig" (clicked, Enter or F3) the caret stands right after the new picture with
// nothing selected: the letter typed next goes behind the picture and does not replace it.
TEST(PictureDialogs, KeysTypedAfterAPictureDialogGoBehindThePicture)
{
    HookReset reset;
    const struct {
        const char* dialog;
        const char* finish;
    } cases[] = {{"rotate", "Return"}, {"rotate", "F3"}, {"rotate", "Fertig"},
                 {"resize", "Return"}, {"resize", "F3"}, {"resize", "Fertig"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.dialog) + " " + c.finish);
        PictureEditor pe(EncodedPicture(40, 20, "PNG", Qt::blue));
        // The editor has to be visible, active and focused before the dialog opens, as it would be
        // for someone typing in it.
        ShowOffscreen(&pe.editor);
        pe.editor.activateWindow();
        (void)QTest::qWaitForWindowActive(&pe.editor, widgetkit::kStateWaitMs);
        pe.editor.setFocus();
        const QString finish = QString::fromLatin1(c.finish);
        AnswerForm<TPictureDialog>([&](TPictureDialog* d) {
            d->activateWindow();
            (void)QTest::qWaitForWindowActive(d, widgetkit::kStateWaitMs);
            // Both branches make a real change, 50 % or a quarter turn, so that finishing the
            // dialog replaces the picture.
            if (auto* resize = qobject_cast<TResizeDlg*>(d))
                resize->sbScale->setValue(50);
            else
                QTest::keyClick(d->windowHandle(), Qt::Key_D);
            // The third way out is a mouse click in the middle of the button, which may move the
            // focus differently from a key.
            if (finish == QLatin1String("Fertig"))
                MouseClick(d->FOK, d->FOK->rect().center());
            else
                QTest::keyClick(d->windowHandle(), finish == QLatin1String("F3") ? Qt::Key_F3 : Qt::Key_Return);
            ProcessEvents();
        });
        if (QLatin1String(c.dialog) == QLatin1String("rotate"))
            PictureRotateClick(PictureRotateCommand());
        else
            PictureResizeClick(PictureSingleResizeCommand());
        // The dialog took the activation, and the editor's window needs it back before a key can
        // be typed into it.
        pe.editor.activateWindow();
        (void)QTest::qWaitForWindowActive(&pe.editor, widgetkit::kStateWaitMs);
        // If the new picture were still selected, the x typed next would replace it and the text
        // would end as "ax".
        EXPECT_FALSE(pe.editor.textCursor().hasSelection());
        QTest::keyClick(&pe.editor, Qt::Key_X);
        ProcessEvents();
        // Checked before the size is read, since a picture overwritten by the letter would leave
        // no item to measure.
        ASSERT_TRUE(pe.Item().IsValid());
        EXPECT_EQ(pe.Size(), QLatin1String(c.dialog) == QLatin1String("rotate") ? QSize(20, 40) : QSize(20, 10));
        EXPECT_EQ(pe.editor.toPlainText(), QStringLiteral("a") + QChar(QChar::ObjectReplacementCharacter) + "x");
    }
}

// A picture shown larger than its pixels (as a word processor's RTF places a small one) keeps
// its shown size when turned, width and height swapped; one shown at its own size stays so.
TEST(PictureDialogs, ATurnedPictureKeepsTheSizeItWasShownAt)
{
    HookReset reset;
    for (const bool scaled : {true, false}) {
        SCOPED_TRACE(scaled ? "shown at 40 x 30" : "shown at its pixels");
        // 4 x 3 pixels become 3 x 4 when turned. In the first pass the picture is shown ten times
        // as large, at 40 x 30, and has to end at 30 x 40.
        PictureEditor pe(EncodedPicture(4, 3, "PNG", Qt::red));
        if (scaled)
            pe.ShowAt({40, 30});
        ShowOffscreen(&pe.editor);
        AnswerForm<TPictureDialog>([](TPictureDialog* d) {
            d->activateWindow();
            (void)QTest::qWaitForWindowActive(d, widgetkit::kStateWaitMs);
            QTest::keyClick(d->windowHandle(), Qt::Key_D);
            QTest::keyClick(d->windowHandle(), Qt::Key_Return);
            ProcessEvents();
        });
        PictureRotateClick(PictureRotateCommand());
        ASSERT_TRUE(pe.Item().IsValid());
        EXPECT_EQ(pe.Size(), QSize(3, 4));
        const QTextImageFormat shown = pe.Item().Format;
        if (scaled) {
            EXPECT_EQ(shown.width(), 30);
            EXPECT_EQ(shown.height(), 40);
        } else {
            // The properties must be absent, not just hold 3 and 4: without them the picture is
            // drawn at its own size, with them it would count as scaled.
            EXPECT_FALSE(shown.hasProperty(QTextFormat::ImageWidth));
            EXPECT_FALSE(shown.hasProperty(QTextFormat::ImageHeight));
        }
    }
}

TEST(PictureDialogs, ResizeFiltersKeysAndCap)
{
    HookReset reset;
    // 77 is no filter, so the dialog must open on Lanczos and not take the stored number as it is.
    UserModeWriteInteger(QStringLiteral("ResizeDlg.StretchFilter"), 77);
    {
        TResizeDlg dlg;
        EXPECT_EQ(dlg.FilterIndex(), sfLanczos);
    }
    // Esc stores the filter.
    AnswerForm<TResizeDlg>([](TResizeDlg* d) {
        d->SetFilterIndex(sfLinear);
        KeyClick(d, Qt::Key_Escape);
    });
    {
        TResizeDlg dlg;
        // Shown without a document, because the filter is stored by the dialog and not by the
        // resize command.
        dlg.SetPicture(Solid(40, 30));
        EXPECT_EQ(dlg.ShowModal(), mrCancel);
    }
    EXPECT_EQ(UserModeReadInteger(QStringLiteral("ResizeDlg.StretchFilter"), -1), sfLinear);

    // Keypad + at 1000 changes nothing; - moves one step.
    TResizeDlg keys;
    // 1000 is the upper end of the scale, so plus has nowhere to go, and a single minus must give
    // 999 at once.
    keys.sbScale->setValue(1000);
    KeyClick(&keys, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(keys.sbScale->value(), 1000);
    KeyClick(&keys, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(keys.sbScale->value(), 999);

    // 50 % of 400 x 300 with every filter: 200 x 150.
    for (int f = sfNearest; f <= sfMitchell; ++f) {
        PictureEditor pe(EncodedPicture(400, 300, "PNG", Qt::green));
        AnswerForm<TResizeDlg>([f](TResizeDlg* d) {
            d->SetFilterIndex(f);
            d->sbScale->setValue(50);
            KeyClick(d, Qt::Key_F3);
        });
        PictureResizeClick(PictureSingleResizeCommand());
        EXPECT_EQ(pe.Size(), QSize(200, 150)) << f;
        EXPECT_EQ(PictureItemName(pe.Item().Format), "Bild1");
    }

    // 1000 % of 10,000 x 10,000: the message, the dialog stays open.
    std::unique_ptr<QStringList> messages(CollectMessages());
    TResizeDlg big;
    big.SetPicture(Solid(10000, 10000));
    // 1000 % would ask for 100,000 x 100,000 pixels. FOKClick is called directly, and mrNone
    // afterwards shows that it refused and did not end the dialog.
    big.sbScale->setValue(1000);
    big.FOKClick();
    EXPECT_EQ(big.ModalResult(), mrNone);
    ASSERT_EQ(messages->size(), 1);
    EXPECT_TRUE(messages->first().contains(QStringLiteral("Das Bild wird in dieser Größe zu groß.")));
}

TEST(PictureDialogs, SplitCountsStripsAndCommand)
{
    PrivateTempFolder temp;
    HookReset reset;
    {
        TPictureSchredderDlg dlg;
        dlg.SetPicture(Solid(10, 2600));
        // 2600 rows give two parts by default, and the buttons below multiply this base count.
        EXPECT_EQ(dlg.BaseCount, 2);
        EXPECT_EQ(dlg.Count, 2);
        dlg.FMany->Click();
        EXPECT_EQ(dlg.Count, 6);
        dlg.FMore->Click();
        // The factor applies to the base count and not to the current one: after 6, doubling gives
        // 4 and not 12.
        EXPECT_EQ(dlg.Count, 4);
        EXPECT_TRUE(dlg.FMore->Down());
        EXPECT_FALSE(dlg.FMin->Down());
        // The preview keeps the aspect within 368 x 385; red cut lines.
        EXPECT_EQ(dlg.Preview().height(), 385);
    }
    {
        TPictureSchredderDlg dlg;
        // 1001 rows still make one part by default, and FMany then gives three.
        dlg.SetPicture(Solid(8, 1001));
        EXPECT_EQ(dlg.Count, 1);
        dlg.FMany->Click();
        ASSERT_EQ(dlg.Count, 3);
        dlg.FOKClick();
        EXPECT_EQ(dlg.ModalResult(), mrOk);
        // A third of 1001 is 333.67, so the cuts fall at the rounded thirds 334 and 667. The
        // heights are 334, 333 and 334, which add up to 1001 with no row lost or doubled.
        EXPECT_EQ(dlg.PartSizes, (QList<QSize>{{8, 334}, {8, 333}, {8, 334}}));
        ASSERT_EQ(dlg.Files.size(), 3);
        // File numbers start at 1 and list positions at 0, so entry 1 is tmp_2.
        EXPECT_EQ(QFileInfo(dlg.Files.at(1)).fileName(), "tmp_2.jpg");
        EXPECT_EQ(PictureBytesSize(testsupport::ReadFile(dlg.Files.at(2))), QSize(8, 334));
        // The parts live in a private folder of their own.
        EXPECT_EQ(SplitFolders().size(), 1);
    }
    // The folder lives as long as the dialog: one was there inside the block, and none may remain
    // once dlg has been destroyed.
    EXPECT_TRUE(SplitFolders().isEmpty());
    // A folder named without its trailing separator: the pieces go into it, not beside it.
    for (const QString& end : {QString(), QStringLiteral("/")}) {
        testsupport::TempFolder into;
        const QString folder = into.file(QStringLiteral("teile")) + end;
        ASSERT_TRUE(QDir().mkpath(folder));
        TPictureSchredderDlg dlg;
        ASSERT_TRUE(dlg.Split(Solid(8, 100), 2, 90, folder, QStringLiteral("tmp")));
        ASSERT_EQ(dlg.Files.size(), 2);
        // Simply joining folder and name would give "teiletmp_1.jpg" next to the folder. The
        // parent is compared as an absolute path, so the trailing "/" makes no difference.
        for (const QString& f : dlg.Files)
            EXPECT_EQ(QFileInfo(f).absolutePath(), QFileInfo(into.file(QStringLiteral("teile"))).absoluteFilePath())
                << f.toStdString();
        EXPECT_EQ(QDir(into.file(QStringLiteral("teile"))).entryList(QDir::Files).size(), 2);
    }

    // Three parts in "a[picture]": part 1 in place, two new paragraphs and an empty one.
    {
        PictureEditor pe(EncodedPicture(30, 2400, "PNG", Qt::blue));
        // With the resizer on and a limit of 200 x 200, the split has to keep it away from its own
        // parts: they must stay 30 x 800 and not be shrunk on insertion.
        RegisterPictureResizer();
        SetPictureResizerDefaults(kPrefix, 200, 200);
        AnswerForm<TPictureSchredderDlg>([](TPictureSchredderDlg* d) {
            EXPECT_EQ(d->Count, 2);
            d->SetFactor(2);
            EXPECT_EQ(d->Count, 4);
            d->SetFactor(1);
            // Set by hand because the base count is 2 and whole factors cannot give 3. OK has to
            // use Count as it stands.
            d->Count = 3;
            KeyClick(d, Qt::Key_Return);
        });
        PictureSplitClick(PictureSchredderCommand());
        QTextDocument* doc = pe.editor.document();
        ASSERT_EQ(doc->blockCount(), 4);
        QList<QSize> sizes;
        ForEachPictureItem(doc, [&](const TPictureItem& item) {
            sizes << PictureBytesSize(PictureItemBytes(doc, item));
            return true;
        });
        // 2400 rows in three parts give 800 each, far above the limit of 200, so this also shows
        // that the parts were not shrunk.
        EXPECT_EQ(sizes, (QList<QSize>{{30, 800}, {30, 800}, {30, 800}}));
        EXPECT_EQ(doc->begin().text().left(1), "a");
        EXPECT_EQ(PictureItemName(pe.Item().Format), "Bild1");
        EXPECT_TRUE(doc->lastBlock().text().isEmpty());
        EXPECT_TRUE(SplitFolders().isEmpty());
        // One undo step takes the whole split back.
        pe.editor.undo();
        EXPECT_EQ(doc->blockCount(), 1);
        // Brings the parts back, so the insert below meets the document as it is after a split.
        pe.editor.redo();
        // Afterwards an inserted 1200 x 600 picture is shrunk again.
        QTextCursor c(doc);
        c.movePosition(QTextCursor::End);
        const QString name = InsertDocumentPicture(c, EncodedPicture(1200, 600, "PNG", Qt::red));
        // 1200 x 600 fits into 200 x 200 at one sixth, 200 x 100. The resizer must be working
        // again once the split is done.
        EXPECT_EQ(PictureBytesSize(PictureBytes(doc, name)), QSize(200, 100));
        // Registration and defaults are not tied to this block, so they are taken back here;
        // otherwise pictures inserted later would be shrunk too.
        UnregisterPictureResizer();
        SetPictureResizerDefaults(QString(), 0, 0);
    }
    // One part replaces the picture and adds no paragraph.
    {
        PictureEditor pe(EncodedPicture(30, 600, "PNG", Qt::blue));
        AnswerForm<TPictureSchredderDlg>([](TPictureSchredderDlg* d) { KeyClick(d, Qt::Key_F3); });
        PictureSplitClick();
        EXPECT_EQ(pe.editor.document()->blockCount(), 1);
        EXPECT_TRUE(IsJpegBytes(PictureItemBytes(pe.editor.document(), pe.Item())));
        EXPECT_EQ(pe.Size(), QSize(30, 600));
    }
    // 70,000 x 2: the message, nothing inserted, no file.
    {
        std::unique_ptr<QStringList> messages(CollectMessages());
        // A JPEG can hold at most 65535 pixels a side. The split cuts across the height and keeps
        // the width, so no number of parts would help a picture 70,000 wide.
        const QByteArray wide = EncodedPicture(70000, 2, "PNG", Qt::blue);
        PictureEditor pe(wide);
        AnswerForm<TPictureSchredderDlg>([](TPictureSchredderDlg* d) {
            KeyClick(d, Qt::Key_Return);
            // Still visible after Return: the message does not end the dialog, and no half-written
            // part is listed.
            EXPECT_TRUE(d->isVisible());
            EXPECT_TRUE(d->Files.isEmpty());
        });
        PictureSplitClick();
        ASSERT_EQ(messages->size(), 1);
        EXPECT_TRUE(messages->first().contains(QStringLiteral("Dieses Bild ist zu groß zum konvertieren.")));
        // The original bytes show that the picture was not stored again, which would have turned
        // the PNG into something else.
        EXPECT_EQ(PictureItemBytes(pe.editor.document(), pe.Item()), wide);
        EXPECT_EQ(pe.editor.document()->blockCount(), 1);
        EXPECT_TRUE(SplitFolders().isEmpty());
    }
}

TEST(PictureDialogs, RoundTripThroughTheBody)
{
    HookReset reset;
    PictureEditor pe(EncodedPicture(200, 100, "PNG", Qt::blue));
    QTextDocument* doc = pe.editor.document();
    // Rotated PNG in place of the first picture.
    AnswerForm<TRotateDlg>([](TRotateDlg* d) {
        d->RotateClick();
        d->FOKClick();
    });
    PictureRotateClick();
    QTextCursor c(doc);
    c.movePosition(QTextCursor::End);
    InsertDocumentPicture(c, EncodedPicture(60, 40, "JPG", Qt::red), rvvaAbsBottom, QStringLiteral("J"));
    QTextTable* t = c.insertTable(2, 2);
    // Second row, first column. A picture inside a table cell has to be found by the walk and
    // survive writing and reading like one in the running text.
    QTextCursor cell = t->cellAt(1, 0).firstCursorPosition();
    InsertDocumentPicture(cell, EncodedPicture(7, 9, "BMP", Qt::green), rvvaAbsTop, QStringLiteral("T"));

    // The properties that writing and reading must keep. The defaulted comparison lets two whole
    // lists be checked at once, order included.
    struct Seen {
        QSize size;
        QString title, link;
        int align;
        bool operator==(const Seen&) const = default;
    };
    auto collect = [](const QTextDocument* d) {
        QList<Seen> list;
        ForEachPictureItem(d, [&](const TPictureItem& item) {
            list << Seen{PictureBytesSize(PictureItemBytes(d, item)), PictureItemName(item.Format),
                         item.Format.anchorHref(), PictureVAlign(item.Format)};
            return true;
        });
        return list;
    };
    const QList<Seen> before = collect(doc);
    // The turned picture, the JPEG at the end and the one in the table. The count is asserted
    // first because at(0) follows.
    ASSERT_EQ(before.size(), 3);
    // The picture started as 200 x 100, so the swapped sides show that the turned one is written
    // and not the original.
    EXPECT_EQ(before.at(0).size, QSize(100, 200));
    const QByteArray body = BodyBytes(doc);
    TL2Document back;
    QBuffer buf;
    buf.setData(body);
    buf.open(QIODevice::ReadOnly);
    ASSERT_EQ(ReadBody(&buf, &back), TBodyRead::Ok);
    EXPECT_EQ(collect(&back), before);
    // The replaced picture's bytes are not written: three pictures, three IMAG chunks.
    EXPECT_EQ(body.count("IMAG"), 3);
}

// "Alle Bilder zuschneiden" in the real box: each number field has its caption beside it,
// no caption is cut, and a value typed into "Höhe:" is the one taken.
TEST(PictureDialogs, ShrinkAllBoxShowsWidthAndHeightBesideTheirFields)
{
    HookReset reset;
    RegisterLongTextEditors();
    testsupport::TempFolder tmp;
    QString name = tmp.file(QStringLiteral("p.RVF"));
    EditFile(name, [](TDefaultLongTextEditor* e) {
        QTextDocument* doc = e->RV->document();
        QTextCursor c(doc);
        InsertDocumentPicture(c, EncodedPicture(1200, 600, "PNG", Qt::red));
        SetMessageBoxHook({});
        QStringList seen;
        AnswerForm<TFSB_BOX>([&](TFSB_BOX* box) {
            const QList<TBoxComboBox*> fields = box->Fields();
            // An ASSERT inside the answer leaves just the answer, not the test; it is here so that
            // fields[0] and fields[1] exist.
            ASSERT_EQ(fields.size(), 2);
            for (int i = 0; i < 2; ++i) {
                QLabel* label = box->FieldLabel(i);
                ASSERT_NE(label, nullptr);
                EXPECT_TRUE(label->isVisible());
                EXPECT_TRUE(fields[i]->isVisible());
                // Left of its own field, on its line.
                EXPECT_LT(label->geometry().right(), fields[i]->x());
                EXPECT_EQ(label->y(), fields[i]->y());
                // Caption and preset value are joined in field order, so the check after the box
                // also notices swapped captions.
                seen << label->text() + fields[i]->Text();
            }
            EXPECT_GT(fields[1]->x(), fields[0]->geometry().right());
            const QStringList cut = CutCaptions(box);
            EXPECT_TRUE(cut.isEmpty()) << cut.join('\n').toStdString();
            const QStringList overlaps = OverlappingSiblings(box);
            EXPECT_TRUE(overlaps.isEmpty()) << overlaps.join('\n').toStdString();
            MouseClick(fields[1], QPoint(5, 5));
            // Selects the preset 100 first; otherwise the digits would be added to it and not
            // replace it.
            KeyClick(fields[1], Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(fields[1], QStringLiteral("60"));
            KeyClick(fields[1], Qt::Key_Return);
        });
        e->MNU_SHRINKALL->trigger();
        SetModalFormHook({});
        EXPECT_EQ(seen, (QStringList{QStringLiteral("Breite:100"), QStringLiteral("Höhe:100")}));
        // The shown size cannot tell whether the 60 was taken, because a limit of 100 x 100 gives
        // 100 x 50 as well. The stored setting can.
        EXPECT_EQ(UserModeReadInteger(QStringLiteral("TDefaultLongTextEditor.PictureShrink.h"), 0), 60);
        QList<QSize> shown;
        ForEachPictureItem(doc, [&](const TPictureItem& p) {
            shown << QSize(int(p.Format.width()), int(p.Format.height()));
            return true;
        });
        // The picture is twice as wide as high, so the width of 100 is the limit that counts and
        // the height of 50 stays under the typed 60.
        EXPECT_EQ(shown, (QList<QSize>{{100, 50}}));
        // With the flag cleared the document no longer counts as changed when the editor closes.
        doc->setModified(false);
    });
    // Objects passed to deleteLater go when their DeferredDelete event is delivered. Sending these
    // events now makes sure the check below sees the state after the editor is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(PictureResizerRegistered());
}

TEST(PictureDialogs, DefaultEditorMenuItems)
{
    HookReset reset;
    RegisterLongTextEditors();
    testsupport::TempFolder tmp;
    QString name = tmp.file(QStringLiteral("p.RVF"));
    EditFile(name, [](TDefaultLongTextEditor* e) {
        // Compares captions with the "&" taken out, so the test does not depend on which letter is
        // marked. The nullptr for an unknown caption is caught by the ASSERT on both items.
        auto item = [e](const QString& caption) -> TMenuItem* {
            for (int i = 0; i < e->MNU_RVEDIT->Count(); ++i)
                if (QString(e->MNU_RVEDIT->Items(i)->Caption()).remove(u'&') == caption)
                    return e->MNU_RVEDIT->Items(i);
            return nullptr;
        };
        TMenuItem* off = e->MNU_RVEDIT->Items(0);
        ASSERT_EQ(off->Caption(), "&Bilder nicht automatisch zuschneiden");
        EXPECT_FALSE(off->Checked());
        TMenuItem* shrink = item(QStringLiteral("Alle Bilder zuschneiden"));
        TMenuItem* defaults = item(QStringLiteral("Vorgaben"));
        ASSERT_TRUE(shrink && defaults);
        // Looks at the entry just before "Vorgaben", which has to set it apart from the commands
        // above it.
        EXPECT_TRUE(e->MNU_RVEDIT->Items(defaults->MenuIndex() - 1)->IsSeparator());

        // The window shrinks inserted pictures to 200 x 200; the switch turns that off and on.
        QTextDocument* doc = e->RV->document();
        QTextCursor c(doc);
        const QByteArray big = EncodedPicture(1200, 600, "PNG", Qt::red);
        EXPECT_EQ(PictureBytesSize(PictureBytes(doc, InsertDocumentPicture(c, big))), QSize(200, 100));
        off->trigger();
        EXPECT_TRUE(off->Checked());
        EXPECT_TRUE(PictureResizerOff());
        // With the switch on, the very bytes passed in are stored, so the picture is neither
        // scaled nor encoded again.
        EXPECT_EQ(PictureBytes(doc, InsertDocumentPicture(c, big)), big);
        // Switched back here, so later steps and the closing window work with the resizer in its
        // usual state.
        off->trigger();
        EXPECT_FALSE(PictureResizerOff());

        // "Alle Bilder zuschneiden" asks and shrinks every picture shown.
        SetMessageBoxHook([](const TMessageBoxRequest&) {
            // The fields are answered in the order of the box, width first and height second, and
            // accepted has to be set for the command to act.
            TMessageBoxAnswer a;
            a.accepted = true;
            a.fields = QStringList{QStringLiteral("100"), QStringLiteral("100")};
            return a;
        });
        shrink->trigger();
        QList<QSize> shown;
        ForEachPictureItem(doc, [&](const TPictureItem& p) {
            shown << QSize(int(p.Format.width()), int(p.Format.height()));
            return true;
        });
        // The document holds one picture stored at 200 x 100 and one at 1200 x 600. Both are twice
        // as wide as high, so both end at 100 x 50.
        EXPECT_EQ(shown, (QList<QSize>{{100, 50}, {100, 50}}));
        EXPECT_EQ(UserModeReadInteger(QStringLiteral("TDefaultLongTextEditor.PictureShrink.w"), 0), 100);

        // "Vorgaben" stores the limits under the window's prefix.
        AnswerForm<TSetupDlg>([](TSetupDlg* d) {
            // Still 200: shrinking the pictures stored its numbers under its own PictureShrink
            // keys and left the limits for inserted pictures alone.
            EXPECT_EQ(d->DCFloatEditX->Value(), 200);
            d->DCFloatEditX->SetValue(300);
            KeyClick(d, Qt::Key_F3);
        });
        defaults->trigger();
        EXPECT_EQ(UserModeReadInteger(kPrefix + QStringLiteral("TSetupDlg.LetterEditor.Pictures.Dim.X"), 0), 300);
        SetModalFormHook({});
        // A box raised while the window closes gets an empty answer, so nothing waits for a user.
        SetMessageBoxHook([](const TMessageBoxRequest&) { return TMessageBoxAnswer{}; });
    });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(PictureResizerRegistered());
}
