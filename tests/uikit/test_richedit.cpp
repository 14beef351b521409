// Tests of the rich edit with links and of the large text window: keys, paste, search, blocks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>

#include "editcontrols/textblockparam.h"
#include "foundation/classregistry.h"
#include "foundation/messagebox.h"
#include "foundation/shelljobs.h"
#include "foundation/usermode.h"
#include "platform/db/memtable.h"
#include "platform/seams.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"
#include "editcontrols/dcedit.h"
#include "uikit/editpopup.h"
#include "uikit/flatbutton.h"
#include "uikit/flatcontrols.h"
#include "uikit/richeditlinks.h"
#include "editcontrols/textbox.h"

namespace {

// Gives the viewport point of a character, for mouse events. The cursor rectangle lies on the left
// edge of the character, so one pixel is added to land inside it. The separate cursor leaves the
// caret and selection of the edit alone. The position has to be scrolled into view, or the point
// falls outside the viewport.
QPoint PointOf(TRichEditWithLinks& edit, int pos)
{
    QTextCursor c(edit.document());
    c.setPosition(pos);
    return edit.cursorRect(c).center() + QPoint(1, 0);
}

class FullMemo : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterFullMemoClasses();
        // The hooks capture the fixture or locals of a test, so they have to be cleared before
        // those go away.
        SetMessageBeepHook([this](int) { ++beeps; });
    }
    void TearDown() override
    {
        SetModalFormHook({});
        SetMessageBeepHook({});
        SetPrintDialogHook({});
    }
    // Runs the window; `drive` works it and answers the modal result it left.
    int Run(QStringList& lines, const QString& caption, bool readOnly, int caretPos, int maxBytes,
            std::function<void(TFMemoAdrFullform&)> drive, const QString& key = QString(),
            db::DataSet* textBlocks = nullptr, quint8 textBlockKind = 0)
    {
        // Stands in for the modal loop: the window is shown without blocking, `drive` runs
        // straight through, and the result it left goes back to ShowFullMemo. If `drive` sets no
        // result, mrNone is returned.
        SetModalFormHook([drive](TForm* f) -> std::optional<int> {
            // EXPECT_NE only reports the wrong form; the return after it keeps the null pointer
            // from being used.
            auto* memo = qobject_cast<TFMemoAdrFullform*>(f);
            EXPECT_NE(memo, nullptr);
            if (!memo)
                return mrCancel;
            memo->show();
            widgetkit::ProcessEvents();
            drive(*memo);
            const int result = memo->ModalResult();
            // A test that merely sets the modal result leaves the window open, so it is closed
            // here as a modal loop would do.
            if (result != mrNone && memo->isVisible())
                memo->done(result);
            return result;
        });
        return ShowFullMemo(1, caretPos, readOnly, lines, caption, maxBytes, textBlocks, textBlockKind, key, true);
    }
    int beeps = 0;
};

// The text-block window of the tests: keeps what it was handed and inserts
// "Block <id>" into the target when asked.
class TestTextBlockWindow : public TFTorvelChannel {
    Q_OBJECT
public:
    // Invokable, so that an instance can be made from the meta-object registered under a class
    // name. The tests never construct one themselves and reach it through `last`.
    Q_INVOKABLE explicit TestTextBlockWindow(QWidget* owner = nullptr) : TFTorvelChannel(owner) { last = this; }
    // Becomes null by itself when the window is deleted. The other static fields outlive the
    // window, so a test can read them afterwards and has to reset the counter itself.
    static inline QPointer<TestTextBlockWindow> last;
    static inline TTextBlockParam given;
    static inline db::DataSet* dataset = nullptr;
    static inline QPoint shownAt;
    static inline int shown = 0;

protected:
    void showEvent(QShowEvent* e) override
    {
        // The channel data is read when the window appears, not in the constructor, where it
        // cannot have been set yet.
        Take();
        shownAt = pos();
        ++shown;
        TFTorvelChannel::showEvent(e);
    }
    bool event(QEvent* e) override
    {
        // Events of other types have to reach the base class, or the window would no longer paint
        // or react.
        if (e->type() != TTextBlockEvent::kType)
            return TFTorvelChannel::event(e);
        // A block can be requested without the window ever being shown, so the channel data is
        // read here as well. With no target nothing is inserted, yet the event still counts as
        // handled.
        Take();
        if (given.Target)
            given.Target->textCursor().insertText(
                QStringLiteral("Block %1").arg(static_cast<TTextBlockEvent*>(e)->Id));
        return true;
    }

private:
    void Take()
    {
        // The parameters are copied, so they do not depend on how long the caller's object lives.
        // Without a parameter block the previous copy stays; the dataset pointer is replaced
        // either way.
        if (TTextBlockParam* p = ChannelPointer<TTextBlockParam>(ChannelData))
            given = *p;
        dataset = ChannelPointer<db::DataSet>(ChannelData2);
    }
};

// One menu item per record: caption NAME, tag NR.
class TestSimpleTextBlocks : public TSimpleTextBlocks {
    Q_OBJECT
public:
    // An invokable constructor is matched by its argument types, so the eight qint32 values belong
    // to the contract with whoever creates the object.
    Q_INVOKABLE TestSimpleTextBlocks(qint32 v1, qint32 v2, qint32 v3, qint32 v4, qint32 v5, qint32 v6, qint32 v7,
                                     qint32 v8)
        : TSimpleTextBlocks(v1, v2, v3, v4, v5, v6, v7, v8)
    {
    }
    static inline QString kind;
    void AddTextBlocks(db::DataSet* blocks, ToxPopupMenu* menu, std::function<void(TMenuItem*)> click,
                       const QString& k, const QString&) override
    {
        kind = k;
        // Starts at the first record because the dataset may stand anywhere, for example on the
        // record appended last.
        for (blocks->First(); !blocks->Eof(); blocks->Next()) {
            auto* item = new TMenuItem(menu);
            item->SetCaption(blocks->FieldByName("NAME")->AsString());
            // All items share one click handler, so the tag is what tells them apart. It comes
            // back as the id of the block event: the record with NR 9 ends up as "Block 9".
            item->SetTag(blocks->FieldByName("NR")->AsInteger());
            item->OnClick = click;
            menu->Add(item);
        }
    }
};

// Live spelling of the tests: records the calls.
struct TestLiveSpell : TAutoLiveSpell {
    // Entries consist of the action, the object name of the editor and, for a check, its type, as
    // in "check Editor 2".
    QStringList calls;
    void AddEditor(QWidget* editor) override { calls << "add " + editor->objectName(); }
    void RemoveEditor(QWidget* editor) override { calls << "remove " + editor->objectName(); }
    void CheckEditor(QWidget* editor, int checkType) override
    {
        calls << QStringLiteral("check %1 %2").arg(editor->objectName()).arg(checkType);
    }
};

// Looks through the top level of the menu for the exact caption and returns the first hit, or null
// if there is none.
TMenuItem* ItemCalled(ToxPopupMenu* menu, const QString& caption)
{
    for (int i = 0; i < menu->Count(); ++i)
        if (menu->Items(i)->Caption() == caption)
            return menu->Items(i);
    return nullptr;
}

} // namespace

TEST(RichEdit, LinkClickFiresOnceAndNotAfterADrag)
{
    TRichEditWithLinks edit;
    edit.setPlainText(QStringLiteral("Siehe https://example.org/a hier"));
    widgetkit::ShowOffscreen(&edit, QSize(400, 100));
    int fired = 0, lo = -1, hi = -1;
    QString text;
    edit.OnHyperlinkClicked = [&](QObject*, int a, int b, const QString& t) {
        ++fired;
        lo = a;
        hi = b;
        text = t;
    };
    // The link starts after "Siehe " at 6 and is 21 characters long, so the reported range is 6 to
    // 27 with the end exclusive. Position 12 lies inside it.
    widgetkit::MouseClick(edit.viewport(), PointOf(edit, 12));
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(lo, 6);
    EXPECT_EQ(hi, 27);
    EXPECT_EQ(text, QStringLiteral("https://example.org/a"));
    // Pressed on plain text and released over the link: this is a selection, so the count stays at
    // 1.
    widgetkit::MousePress(edit.viewport(), PointOf(edit, 1));
    widgetkit::MouseMove(edit.viewport(), PointOf(edit, 8));
    widgetkit::MouseRelease(edit.viewport(), PointOf(edit, 12));
    EXPECT_EQ(fired, 1);
    widgetkit::MouseClick(edit.viewport(), PointOf(edit, 2));
    EXPECT_EQ(fired, 1);

    int cpMin, cpMax;
    QString url;
    edit.setPlainText(QStringLiteral("mailto:a@b.de, www.example.org. news:x ftp://h/f file:///tmp/a"));
    // One position inside each of the five links: mailto, www, news, ftp and file.
    for (int pos : {3, 17, 33, 40, 50}) {
        EXPECT_TRUE(edit.UrlAt(pos, cpMin, cpMax, url)) << pos;
    }
    EXPECT_TRUE(edit.UrlAt(17, cpMin, cpMax, url));
    // The full stop after the address is not part of the link, and the text is returned as
    // written, without an added scheme.
    EXPECT_EQ(url, QStringLiteral("www.example.org"));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("mailto:a@b.de, www.example.org. news:x ftp://h/f file:///tmp/a"));
}

TEST(RichEdit, KeysTabsAndBlockKeys)
{
    QWidget form;
    auto* edit = new TRichEditWithLinks(&form);
    auto* other = new QLineEdit(&form);
    edit->setGeometry(0, 0, 200, 80);
    other->setGeometry(0, 90, 200, 20);
    widgetkit::ShowOffscreen(&form, QSize(220, 120));
    edit->setFocus();
    int blocks = 0;
    edit->OnBlockKeyDown = [&](QObject*, QKeyEvent*) { ++blocks; };
    // Ctrl+Tab inserts a tab even while plain Tab still moves the focus.
    widgetkit::KeyClick(edit, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("\t"));
    for (Qt::Key k : {Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Home})
        widgetkit::KeyClick(edit, k);
    // Four keys are pressed but three calls arrive, so one of them does not count as a block key.
    EXPECT_EQ(blocks, 3);
    // Without WantTabs the key leaves the text alone and moves the focus to the line edit, which
    // is why the focus is set back before the next part.
    widgetkit::KeyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("\t"));
    EXPECT_TRUE(other->hasFocus());
    edit->SetWantTabs(true);
    edit->setFocus();
    widgetkit::KeyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("\t\t"));

    edit->SetBorderWidth(1);
    const QImage shot = widgetkit::Render(edit);
    EXPECT_EQ(widgetkit::PixelAt(shot, QPoint(0, 0)), ToQColor(0xA6CAF0));
    edit->SetLines({"eins", "zwei"});
    EXPECT_EQ(edit->Lines(), (QStringList{"eins", "zwei"}));
    edit->Clear();
    // An emptied edit gives an empty list, not a list with one empty line, and does not count as
    // modified.
    EXPECT_TRUE(edit->Lines().isEmpty());
    EXPECT_FALSE(edit->document()->isModified());
}

TEST(RichEdit, PasteTakesTextOnly)
{
    testsupport::TempFolder dir;
    const QString png = dir.file(QStringLiteral("bild.png"));
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(png));
    TRichEditWithLinks edit;
    // Rich text is allowed here, so the missing image below comes from the paste rules and not
    // from a plain-text mode.
    edit.SetPlainText(false);
    widgetkit::ShowOffscreen(&edit, QSize(200, 80));
    auto paste = [&](QMimeData* data) {
        // The clipboard takes ownership of the data, so the QMimeData objects below are not
        // deleted by the test.
        QApplication::clipboard()->setMimeData(data);
        edit.paste();
        widgetkit::ProcessEvents();
    };
    auto* imageOnly = new QMimeData;
    imageOnly->setImageData(img);
    paste(imageOnly);
    auto* unknown = new QMimeData;
    unknown->setData(QStringLiteral("application/x-unbekannt"), "xyz");
    paste(unknown);
    EXPECT_TRUE(edit.toPlainText().isEmpty());
    auto* html = new QMimeData;
    // The image file really exists. With a broken path the image could be missing for the wrong
    // reason.
    html->setHtml(QStringLiteral("<p>x<img src=\"file://%1\">y<b>z</b></p>").arg(png));
    paste(html);
    widgetkit::Render(&edit);
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("xyz"));
    // Qt keeps an embedded image as this placeholder character, so its absence shows that no image
    // got into the document.
    EXPECT_FALSE(edit.toPlainText().contains(QChar::ObjectReplacementCharacter));

}

TEST_F(FullMemo, ReadOnlyAndMissingClass)
{
    QStringList lines{"eins", "zwei"};
    // In read-only mode the cancel button FlatButton1 is hidden and FlatButton2 closes the window.
    int result = Run(lines, QStringLiteral("Notizen"), true, 0, 20000, [](TFMemoAdrFullform& m) {
        EXPECT_FALSE(m.FlatButton1->isVisible());
        EXPECT_FALSE(m.FstextBlock->isVisible());
        EXPECT_FALSE(m.HtmlLabel->isVisible());
        EXPECT_EQ(m.windowTitle(), QStringLiteral("Notizen"));
        m.BuildPopup(nullptr);
        bool found = false;
        for (int i = 0; i < m.PopupMenu->Count(); ++i)
            if (m.PopupMenu->Items(i)->Caption() == QLatin1String("Rechtschreibung")) {
                found = true;
                EXPECT_FALSE(m.PopupMenu->Items(i)->isEnabled());
            }
        EXPECT_TRUE(found);
        // Changing the text from code works in a read-only edit too. The result is 1, yet the
        // caller's lines stay as they were, so nothing is written back in this mode.
        m.Editor()->setPlainText(QStringLiteral("geändert"));
        widgetkit::MouseClick(m.FlatButton2, QPoint(5, 5));
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(lines, (QStringList{"eins", "zwei"}));
    // Closing stores the window size, here under the standard key because Run was given none.
    EXPECT_GT(UserModeReadInt(QStringLiteral("StandardMemo.Frm.Width")), 0);

    // The window is created through the class registry. Without its class ShowFullMemo returns 0,
    // which differs from both 1 for accepting and 2 for cancelling. The class is registered again
    // right after.
    UnregisterClass(&TFMemoAdrFullform::staticMetaObject);
    EXPECT_EQ(ShowFullMemo(1, 0, false, lines, QStringLiteral("x"), 0, nullptr, 0, QString(), false), 0);
    RegisterFullMemoClasses();
}

TEST_F(FullMemo, SearchPreviousAndNext)
{
    QStringList lines{"Stahl eins", "Welle aus Stahl", "stahl drei"};
    Run(lines, QStringLiteral("Text"), false, 0, 0, [](TFMemoAdrFullform& m) {
        // The search runs while typing, with no key to confirm it. It ignores case, so "stahl" in
        // the third line is the third match, and the first match is selected at once.
        widgetkit::TypeText(m.DFIND, QStringLiteral("Stahl"));
        ASSERT_EQ(m.Matches().size(), 3);
        EXPECT_EQ(m.Editor()->textCursor().selectionStart(), 0);
        EXPECT_FALSE(m.FFINDPRE->isEnabled());
        EXPECT_TRUE(m.FFINDNEXT->isEnabled());
        m.FFINDNEXT->Click();
        m.FFINDNEXT->Click();
        EXPECT_EQ(m.MatchIndex(), 2);
        EXPECT_EQ(m.Editor()->textCursor().selectedText(), QStringLiteral("stahl"));
        // At the last match the search does not wrap round: the index stays at 2 and so does the
        // selection.
        m.FFINDNEXT->Click();
        EXPECT_FALSE(m.FFINDNEXT->isEnabled());
        EXPECT_EQ(m.MatchIndex(), 2);
        EXPECT_EQ(m.Editor()->textCursor().selectedText(), QStringLiteral("stahl"));
        m.FFINDPRE->Click();
        EXPECT_EQ(m.MatchIndex(), 1);
        m.SetModalResult(mrCancel);
    });
}

// About 95 kB pasted: "Fertig" (Alt+F, then a click) refuses the text and says how long it
// is, the limit and by how much to shorten it; the text stays in the box until "Abbrechen".
TEST_F(FullMemo, OverlongTextIsRefusedWithItsSizeAndTheLimit)
{
    QStringList texts;
    SetMessageBoxHook([&](const TMessageBoxRequest& r) {
        texts << r.text;
        return TMessageBoxAnswer{};
    });
    QStringList lines{"alt"};
    // Each line counts its characters, one byte each even for the umlaut, plus two for the line
    // end: 47500 + 2 + 47498 + 2 = 95002. The largest accepted size is 20000 - 1 = 19999, so 95002
    // - 19999 = 75003 bytes have to go.
    const QString pasted = QString(47500, u'x') + QStringLiteral("\n") + QString(47498, u'\u00e4');   // 95,002 bytes
    QString kept;
    int refusals = 0;
    const int result = Run(lines, QStringLiteral("Artikelbeschreibung bearbeiten"), false, 0, 20000,
                           [&](TFMemoAdrFullform& m) {
        QApplication::clipboard()->setText(pasted);
        // Selects the old text first, so that the paste replaces it.
        widgetkit::KeyClick(m.Editor(), Qt::Key_A, Qt::ControlModifier);
        widgetkit::KeyClick(m.Editor(), Qt::Key_V, Qt::ControlModifier);
        widgetkit::KeyClick(m.Editor(), Qt::Key_F, Qt::AltModifier);
        EXPECT_EQ(m.ModalResult(), mrNone);
        // Taken between the key and the click. One message here and two at the end show that Alt+F
        // and the button each refuse exactly once.
        refusals = int(texts.size());
        widgetkit::MouseClick(m.FlatButton2, m.FlatButton2->rect().center());
        EXPECT_EQ(m.ModalResult(), mrNone);
        kept = m.Editor()->toPlainText();
        widgetkit::MouseClick(m.FlatButton1, m.FlatButton1->rect().center());
    });
    // The hook refers to `texts` in this function, so it must not outlive it.
    SetMessageBoxHook({});
    EXPECT_EQ(result, mrCancel);
    EXPECT_EQ(refusals, 1);
    ASSERT_EQ(texts.size(), 2);
    for (const QString& text : texts) {
        EXPECT_TRUE(text.contains(QStringLiteral("zu lang"))) << text.toStdString();
        // Numbers appear in the message with a dot as the thousands separator.
        EXPECT_TRUE(text.contains(QStringLiteral("95.002"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("19.999"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("75.003"))) << text.toStdString();
    }
    EXPECT_EQ(kept, pasted);
    EXPECT_EQ(lines, QStringList{"alt"});
}

TEST_F(FullMemo, ByteLimitEnterOnCancelAndCaret)
{
    // The longest line that passes: 19997 characters and two bytes for the line end make 19999,
    // one below the limit of 20000.
    QStringList lines{QString(19997, u'x')};
    EXPECT_EQ(Run(lines, QStringLiteral("Text"), false, 0, 20000, [](TFMemoAdrFullform& m) { m.FertigClick(); }), 1);
    // One character more gives exactly 20000, which is refused; the message therefore asks for at
    // least 1 byte less.
    lines = QStringList{QString(19998, u'x')};
    QStringList texts;
    SetMessageBoxHook([&](const TMessageBoxRequest& r) {
        texts << r.text;
        return TMessageBoxAnswer{};
    });
    const int result = Run(lines, QStringLiteral("Text"), false, 0, 20000, [](TFMemoAdrFullform& m) {
        // The new text has the same length but other letters, so the check of `lines` below would
        // notice if it had been written back.
        m.Editor()->setPlainText(QString(19998, u'y'));
        m.FertigClick();
    });
    SetMessageBoxHook({});
    // The refused click leaves no modal result, so the run ends with 0 while the message box and
    // one beep report the refusal.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(beeps, 1);
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts.first().contains(QStringLiteral("<B>20.000 Bytes</B>"))) << texts.first().toStdString();
    EXPECT_TRUE(texts.first().contains(QStringLiteral("um mindestens <B>1 Byte</B>"))) << texts.first().toStdString();
    EXPECT_EQ(lines, QStringList{QString(19998, u'x')});

    lines = QStringList{"bleibt"};
    EXPECT_EQ(Run(lines, QStringLiteral("Text"), false, 0, 20000, [](TFMemoAdrFullform& m) {
        m.Editor()->setPlainText(QStringLiteral("anders"));
        m.FlatButton1->setFocus();
        // Return presses the button that has the focus. On the cancel button it yields 2 and drops
        // the change, while on FlatButton2 it yields 1 and writes the text back.
        widgetkit::KeyClick(m.FlatButton1, Qt::Key_Return);
    }), 2);
    EXPECT_EQ(lines, QStringList{"bleibt"});
    EXPECT_EQ(Run(lines, QStringLiteral("Text"), false, 0, 20000, [](TFMemoAdrFullform& m) {
        m.Editor()->setPlainText(QStringLiteral("neu"));
        m.FlatButton2->setFocus();
        widgetkit::KeyClick(m.FlatButton2, Qt::Key_Return);
    }), 1);
    EXPECT_EQ(lines, QStringList{"neu"});
    // A caret position of -1 puts the focus on FlatButton2. The window size goes to the key passed
    // as the last argument instead of the standard one.
    Run(lines, QStringLiteral("Text"), false, -1, 0, [](TFMemoAdrFullform& m) {
        EXPECT_EQ(m.focusWidget(), m.FlatButton2);
        m.SetModalResult(mrCancel);
    }, QStringLiteral("Eigen.Frm"));
    EXPECT_GT(UserModeReadInt(QStringLiteral("Eigen.Frm.Width")), 0);
}

TEST_F(FullMemo, HtmlCaptionAndPrinting)
{
    QStringList lines{"a"};
    // The part before the bar becomes the window title and the rest the text of the label above
    // the editor.
    Run(lines, QStringLiteral("Notizen|<a href=\"[enter]X\">X</a>"), false, 1, 0, [](TFMemoAdrFullform& m) {
        EXPECT_EQ(m.windowTitle(), QStringLiteral("Notizen"));
        EXPECT_TRUE(m.HtmlLabel->isVisible());
        EXPECT_GE(m.height(), m.HtmlLabel->height() + 150);
        // The signal is raised directly, so the test does not depend on where the link is drawn.
        // "[enter]" stands for a line break, and the text goes in at caret position 1, right after
        // "a".
        Q_EMIT m.HtmlLabel->linkActivated(QStringLiteral("[enter]X"));
        EXPECT_EQ(m.Editor()->toPlainText(), QStringLiteral("a\nX"));
        m.FertigClick();
    });
    EXPECT_EQ(lines, (QStringList{"a", "X"}));

    testsupport::TempFolder dir;
    const QString pdf = dir.file(QStringLiteral("text.pdf"));
    // Takes the place of the print dialog: it sends the output to a PDF file, and returning true
    // accepts the dialog.
    SetPrintDialogHook([pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    lines.clear();
    for (int i = 0; i < 300; ++i)
        lines << QStringLiteral("Zeile %1").arg(i);
    Run(lines, QStringLiteral("Text"), true, 0, 0, [](TFMemoAdrFullform& m) {
        m.PrintText();
        m.SetModalResult(mrOk);
    });
    const QByteArray bytes = testsupport::ReadFile(pdf);
    // Counts the page objects. The class at the end of the pattern keeps out "/Type /Pages", the
    // node that groups them. Latin-1 maps every byte to one character, so binary data in the file
    // cannot upset the conversion.
    const qsizetype pages = QString::fromLatin1(bytes).count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]")));
    EXPECT_GE(pages, 2);
}

TEST_F(FullMemo, LargeTextsAndNoLimit)
{
    QStringList lines;
    for (int i = 0; i < 20000; ++i)
        lines << QString(50, QChar(u'a' + i % 26));
    // A negative limit switches the size check off: 20000 lines of 50 characters make a million
    // characters, far beyond the limit of the other tests, and are accepted without a beep.
    EXPECT_EQ(Run(lines, QStringLiteral("Text"), false, 0, -5, [](TFMemoAdrFullform& m) {
        m.Editor()->textCursor().insertText(QStringLiteral("neu "));
        m.FertigClick();
    }), 1);
    EXPECT_EQ(lines.size(), 20000);
    EXPECT_TRUE(lines.first().startsWith(QLatin1String("neu ")));
    EXPECT_EQ(beeps, 0);

    TRichEditWithLinks edit;
    edit.SetPlainText(false);
    auto* html = new QMimeData;
    QString big = QStringLiteral("<p>");
    // Builds more than 5 million characters of HTML with image tags. The clipboard offers plain
    // text beside it, and the paste takes that.
    while (big.size() < 5 * 1024 * 1024)
        big += QStringLiteral("<b>Stahl</b> <img src=\"x.png\"> ");
    html->setHtml(big);
    html->setText(QStringLiteral("nur Text"));
    QApplication::clipboard()->setMimeData(html);
    edit.paste();
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("nur Text"));
}

TEST_F(FullMemo, LinksCopyAndPasteCarryFileLinks)
{
    testsupport::TempFolder dir;
    const QString a = testsupport::WriteFile(dir.file(QStringLiteral("a.pdf")), "A");
    const QString b = testsupport::WriteFile(dir.file(QStringLiteral("b c.pdf")), "B");
    // A space would end the link, so in the text it is written as an asterisk: "b c.pdf" becomes
    // "b*c.pdf".
    const QString bLink = "file://" + QString(b).replace(u' ', u'*');
    QStringList messages;
    SetMessageBoxHook([&](const TMessageBoxRequest& r) {
        messages << r.text;
        return TMessageBoxAnswer {};
    });
    OpenedTargets opened;
    QStringList lines{"Siehe www.example.org", "file://" + a + " und " + bLink, "file:///gibt/es/nicht.pdf"};
    Run(lines, QStringLiteral("Text"), false, 0, 0, [&](TFMemoAdrFullform& m) {
        TRichEditWithLinks* e = m.Editor();
        widgetkit::MouseClick(e->viewport(), PointOf(*e, 9));
        EXPECT_EQ(opened.Take(), QStringList{"http://www.example.org"});
        const int missing = int(e->toPlainText().indexOf(QStringLiteral("file:///gibt")));
        widgetkit::MouseClick(e->viewport(), PointOf(*e, missing + 12));
        // The click on a file link is finished by a shell job, so the message can be checked only
        // after waiting.
        WaitForShellJobs();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages.first().contains(QStringLiteral("nicht vorhanden."))) << messages.first().toStdString();
        EXPECT_TRUE(opened.Take().isEmpty());

        // Copy with two linked files puts both on the clipboard; paste makes them links again.
        m.PopupMenu->SetPopupComponent(e);
        m.PopupMenu->ItemClick(m.PopupMenu->CopyItem());
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        ASSERT_TRUE(data && data->hasUrls());
        // Of the four links in the text only the two to existing files become URLs; the web link
        // and the missing file are left out.
        EXPECT_EQ(data->urls().size(), 2);
        e->clear();
        m.PopupMenu->ItemClick(m.PopupMenu->PasteItem());
        // Each file comes back on a line of its own with a line end after it, and the space is
        // turned into an asterisk again.
        EXPECT_EQ(e->toPlainText(), "file://" + a + "\n" + bLink + "\n");
        m.SetModalResult(mrCancel);
    });
    SetDesktopOpenHook({});
    SetMessageBoxHook({});
}

TEST_F(FullMemo, LiveSpellingThroughTheFinder)
{
    TestLiveSpell spell;
    SetAutoLiveSpellFinder([&spell] { return &spell; });
    QStringList lines{"Txet"};
    // The editor is registered with the spell checker in both modes, and removed again on closing.
    // Only the menu item depends on the mode: it is disabled for read-only text.
    for (bool readOnly : {false, true}) {
        spell.calls.clear();
        Run(lines, QStringLiteral("Text"), readOnly, 0, 0, [&](TFMemoAdrFullform& m) {
            EXPECT_EQ(spell.calls, QStringList{"add Editor"});
            m.BuildPopup(nullptr);
            TMenuItem* item = ItemCalled(m.PopupMenu, QStringLiteral("Rechtschreibung"));
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->isEnabled(), !readOnly);
            if (!readOnly) {
                item->trigger();
                EXPECT_EQ(spell.calls.last(), QStringLiteral("check Editor 2"));
            }
            m.SetModalResult(mrCancel);
        });
        EXPECT_EQ(spell.calls.last(), QStringLiteral("remove Editor"));
    }
    // The finder returns the address of a local, so it is cleared here. Without a finder the menu
    // item still exists but is disabled, and the checker gets no calls.
    SetAutoLiveSpellFinder({});
    spell.calls.clear();
    Run(lines, QStringLiteral("Text"), false, 0, 0, [](TFMemoAdrFullform& m) {
        m.BuildPopup(nullptr);
        EXPECT_FALSE(ItemCalled(m.PopupMenu, QStringLiteral("Rechtschreibung"))->isEnabled());
        m.SetModalResult(mrCancel);
    });
    EXPECT_TRUE(spell.calls.isEmpty());
}

TEST_F(FullMemo, TextBlocksByClassName)
{
    db::MemTable blocks({{"NR", db::FieldType::Integer, 0, false}, {"NAME", db::FieldType::String, 40, false}});
    blocks.Open();
    for (auto [nr, name] : {std::pair{7, "Gruß"}, std::pair{9, "Zahlung"}}) {
        blocks.Append();
        blocks.FieldByName("NR")->SetAsInteger(nr);
        blocks.FieldByName("NAME")->SetAsString(name);
        blocks.Post();
    }
    QStringList lines{"Text: "};
    // Not registered: no button and no text-block items.
    auto noBlocks = [](TFMemoAdrFullform& m) {
        EXPECT_FALSE(m.FstextBlock->isVisible());
        m.BuildPopup(nullptr);
        EXPECT_EQ(m.PopupMenu->Count(), m.PopupMenu->StandardItemCount() + 3);
        m.SetModalResult(mrCancel);
    };
    Run(lines, QStringLiteral("Text"), false, 0, 0, noBlocks, QString(), &blocks, 4);

    // The window finds both classes by these alias names, so the same call that offered nothing
    // before now shows the button and the items.
    RegisterClassAlias(&TestTextBlockWindow::staticMetaObject, QStringLiteral("TInsertTextBlockClass"));
    RegisterClassAlias(&TestSimpleTextBlocks::staticMetaObject, QStringLiteral("TGetSimpleTextBlocks"));
    // The counter is static and may still hold the value of an earlier run.
    TestTextBlockWindow::shown = 0;
    Run(lines, QStringLiteral("Text"), false, 0, 0, [&](TFMemoAdrFullform& m) {
        EXPECT_TRUE(m.FstextBlock->isVisible());
        widgetkit::KeyClick(m.Editor(), Qt::Key_F8);
        EXPECT_EQ(TestTextBlockWindow::shown, 1);
        // The block window opens 2 pixels past 70 percent of the width, level with the top. A
        // window 600 wide at Left 100 would give 100 + 420 + 2 = 522.
        EXPECT_EQ(TestTextBlockWindow::shownAt, QPoint(m.Left() + qRound(m.Width() * 0.7) + 2, m.Top()));
        const TTextBlockParam& p = TestTextBlockWindow::given;
        EXPECT_EQ(p.Target, m.Editor());
        EXPECT_EQ(p.Editors, QVector<TRichEditWithLinks*>{m.Editor()});
        EXPECT_EQ(p.Flag1, 1);
        EXPECT_EQ(p.Flag2, 4);
        // The combined value is 0 only if each of the five is 0.
        EXPECT_EQ(p.Value1 | p.Value2 | p.Value3 | p.Value4 | p.Value5, 0);
        EXPECT_EQ(TestTextBlockWindow::dataset, &blocks);
        // Removes the window opened by F8, so the menu item below has to work without it.
        delete TestTextBlockWindow::last;

        m.BuildPopup(nullptr);
        // The block kind passed as the number 4 arrives as text.
        EXPECT_EQ(TestSimpleTextBlocks::kind, QStringLiteral("4"));
        TMenuItem* item = ItemCalled(m.PopupMenu, QStringLiteral("Zahlung"));
        ASSERT_NE(item, nullptr);
        // The block is inserted at the caret, so it is moved behind "Text: " first.
        m.Editor()->moveCursor(QTextCursor::End);
        item->trigger();
        EXPECT_EQ(m.Editor()->toPlainText(), QStringLiteral("Text: Block 9"));
        // Still 1: the menu item inserts the block through an event, without showing a window.
        EXPECT_EQ(TestTextBlockWindow::shown, 1);
        m.FertigClick();
    }, QString(), &blocks, 4);
    EXPECT_EQ(lines, QStringList{"Text: Block 9"});

    // Read-only or a closed dataset: none offered.
    Run(lines, QStringLiteral("Text"), true, 0, 0, noBlocks, QString(), &blocks, 4);
    blocks.Close();
    Run(lines, QStringLiteral("Text"), false, 0, 0, noBlocks, QString(), &blocks, 4);
    // Taken out again because the registry outlives this test, and other windows would otherwise
    // find these classes.
    UnregisterClass(&TestTextBlockWindow::staticMetaObject);
    UnregisterClass(&TestSimpleTextBlocks::staticMetaObject);
}

#include "test_richedit.moc"
