// Tests of the default long-text editor: saving, refused texts, closing, pictures, tables.
#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextTable>
#include <QTest>
#include <QTimer>

#include "foundation/fileutils.h"
#include "rvatestkit.h"
#include "foundation/messagebox.h"
#include "foundation/usermode.h"
#include "platform/colors.h"
#include "longtext/editor/defaulteditor.h"
#include "longtext/storage/l2launch.h"
#include "support/testsupport.h"
#include "l2files.h"
#include "support/widgetkit.h"
#include "support/waits.h"
#include "uikit/flatcontrols.h"
#include "uikit/oxmenu.h"
#include "uikit/transparentcheckbox.h"

using testsupport::ReadFile;
using testsupport::TempFolder;

namespace {

using Loaded = TLongTextContent;

QByteArray Picture(int height)
{
    return EncodedPicture(4, height, "PNG", Qt::red);
}

struct Asked {
    QStringList texts;
    QList<bool> answers;
    void Install()
    {
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            texts << r.text;
            TMessageBoxAnswer a;
            a.accepted = answers.isEmpty() ? false : answers.takeFirst();
            return a;
        });
    }
};

class DefaultEditor : public ::testing::Test {
protected:
    void SetUp() override { RegisterLongTextEditors(); }
    TempFolder tmp;
};

} // namespace

TEST_F(DefaultEditor, NewTextIsSavedWithHeaderAndReopens)
{
    QString name = tmp.file(QStringLiteral("new.RVF"));
    const int result = EditFile(name, [](TDefaultLongTextEditor* e) {
        EXPECT_EQ(e->windowTitle(), QStringLiteral("Text bearbeiten"));
        EXPECT_GE(e->width(), 670);
        widgetkit::TypeText(e->RV, QStringLiteral("Hallo"));
        widgetkit::SaveScreenshot(e->grab().toImage(), QStringLiteral("longtext-default-editor"));
        widgetkit::MouseClick(e->FOK, QPoint(10, 10));
    });
    EXPECT_EQ(result, 2);
    const Loaded l = ReadLongText(name);
    EXPECT_EQ(ReadFile(name).left(20), L2Signature());
    EXPECT_EQ(l.header.Text(0), QStringLiteral("0"));
    EXPECT_EQ(l.header.Text(1), QString(QChar(0)));
    EXPECT_EQ(l.body, TBodyRead::Ok);
    EXPECT_EQ(l.text, QStringLiteral("Hallo"));

    QString again = name;
    EditFile(again, [](TDefaultLongTextEditor* e) { EXPECT_EQ(e->RV->toPlainText(), QStringLiteral("Hallo")); });
    EXPECT_EQ(again, name);   // cancelled: the name stays
}

// Text typed on into tables nested ten deep, beyond what the reader takes: "Übernehmen" says
// why it does not store the text and leaves the window open with the text; the stored file stays
// as it was, and once the inner text is shorter the text is stored and opens again.
TEST_F(DefaultEditor, TextTheReaderWouldRefuseIsNotStored)
{
    QString name = tmp.file(QStringLiteral("tief.RVF"));
    EditFile(name, [](TDefaultLongTextEditor* e) {
        widgetkit::TypeText(e->RV, QStringLiteral("Anfang"));
        widgetkit::MouseClick(e->FOK, QPoint(10, 10));
    });
    const QByteArray before = ReadFile(name);
    ASSERT_FALSE(before.isEmpty());
    Asked asked;
    asked.Install();
    QString again = name;
    const int result = EditFile(again, [&](TDefaultLongTextEditor* e) {
        QTextCursor c(e->RV->document());
        c.movePosition(QTextCursor::End);
        for (int depth = 0; depth < 10; ++depth)
            c.insertTable(1, 1);
        // the text typed so far set down at once (each typed key lays out the ten tables again),
        // the last keys typed
        c.insertText(QString(690, QLatin1Char('x')));
        e->RV->setTextCursor(c);
        widgetkit::TypeText(e->RV, QString(10, QLatin1Char('x')));
        widgetkit::MouseClick(e->FOK, QPoint(10, 10));
        ASSERT_EQ(asked.texts.size(), 1) << asked.texts.join("|").toStdString();
        EXPECT_TRUE(asked.texts[0].contains(QStringLiteral("nicht gespeichert"))) << asked.texts[0].toStdString();
        EXPECT_TRUE(e->isVisible());
        EXPECT_TRUE(e->RV->toPlainText().contains(QString(700, QLatin1Char('x'))));
        EXPECT_EQ(ReadFile(name), before);
        // the long word taken out, a shorter one pasted instead
        e->RV->setFocus();
        widgetkit::KeyClick(e->RV, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
        widgetkit::KeyClick(e->RV, Qt::Key_Backspace);
        ASSERT_FALSE(e->RV->toPlainText().contains(QLatin1Char('x')));
        QApplication::clipboard()->setText(QString(100, QLatin1Char('x')));
        widgetkit::KeyClick(e->RV, Qt::Key_V, Qt::ControlModifier);
        widgetkit::MouseClick(e->FOK, QPoint(10, 10));
    });
    SetMessageBoxHook({});
    EXPECT_EQ(result, 2);
    EXPECT_EQ(asked.texts.size(), 1);
    const Loaded l = ReadLongText(again);
    EXPECT_EQ(l.body, TBodyRead::Ok);
    EXPECT_TRUE(l.text.startsWith(QStringLiteral("Anfang")));
    EXPECT_TRUE(l.text.contains(QString(100, QLatin1Char('x'))));
}

// "Diesen Text drucken" and "Merken" show their box and state as the window first
// appears, and a click on the box changes what the user sees.
TEST_F(DefaultEditor, CheckBoxesShowTheirBoxAtFirstPaint)
{
    UserModeWriteString(QStringLiteral("TDefaultLongTextEditorKey.ColSpan"), QStringLiteral("C"));
    QString name = WriteLongText(tmp.file(QStringLiteral("print.RVF")), QStringLiteral("Text"), {"0", "C"});
    EditFile(name, [](TDefaultLongTextEditor* e) {
        widgetkit::ProcessEvents();
        const QColor frame = ToQColor(tcolor::clBtnShadow);
        for (TsCheckBox* box : {e->SC_PRINT, e->SC_SAVESPAN}) {
            SCOPED_TRACE(box->Caption().toStdString());
            const QImage shown = widgetkit::Shown(box);
            ASSERT_FALSE(shown.isNull());
            const QRect r = box->BoxRect();
            EXPECT_GE(widgetkit::CountColor(shown, r, frame), 10) << "no box";
            const int mark = widgetkit::CountColor(shown, r.adjusted(2, 2, -2, -2), QColor(Qt::black));
            EXPECT_EQ(mark > 0, box->Checked());
        }
        EXPECT_TRUE(e->SC_PRINT->Checked());
        // A click on the box unticks it, as the box showed it ticked.
        QTest::mouseClick(e->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          e->SC_PRINT->mapTo(e, e->SC_PRINT->BoxRect().center()));
        widgetkit::ProcessEvents();
        EXPECT_FALSE(e->SC_PRINT->Checked());
        const QImage after = widgetkit::Shown(e->SC_PRINT);
        EXPECT_EQ(widgetkit::CountColor(after, e->SC_PRINT->BoxRect().adjusted(2, 2, -2, -2), QColor(Qt::black)), 0);
        QTest::mouseClick(e->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          e->SC_PRINT->mapTo(e, e->SC_PRINT->BoxRect().center()));
        EXPECT_TRUE(e->SC_PRINT->Checked());
    });
}

TEST_F(DefaultEditor, ReadOnlyHeaderLocksTheWindowAndKeepsUnknownValues)
{
    std::vector<QString> header(25);
    header[2] = QStringLiteral("1");
    header[24] = QStringLiteral("fremd");
    QString name = WriteLongText(tmp.file(QStringLiteral("ro.RVF")), QStringLiteral("Nur lesen"), header);
    EditFile(name, [](TDefaultLongTextEditor* e) {
        EXPECT_TRUE(e->RV->isReadOnly());
        for (QWidget* w : std::initializer_list<QWidget*>{e->FOK, e->SC_PRINT, e->F_FullColSpan, e->F_LowColSpan,
                                                          e->SC_SAVESPAN})
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        EXPECT_TRUE(e->FCLOSE->isEnabled());
    });

    // Index 2 and a 25-value header survive a load and save.
    header[2] = QStringLiteral("0");
    header[3] = QStringLiteral("drei");
    QString other = WriteLongText(tmp.file(QStringLiteral("keep.RVF")), QStringLiteral("x"), header);
    EditFile(other, [](TDefaultLongTextEditor* e) {
        widgetkit::TypeText(e->RV, QStringLiteral("y"));
        EXPECT_TRUE(e->FOKClick());
    });
    const Loaded l = ReadLongText(other);
    EXPECT_EQ(l.header.Values.size(), 25u);
    EXPECT_EQ(l.header.Text(2), QStringLiteral("0"));
    EXPECT_EQ(l.header.Text(3), QStringLiteral("drei"));
    EXPECT_EQ(l.header.Text(24), QStringLiteral("fremd"));
}

TEST_F(DefaultEditor, WidthFromRememberedLetterAndHost)
{
    UserModeWriteString(QStringLiteral("TDefaultLongTextEditorKey.ColSpan"), QStringLiteral("C"));
    QString name = WriteLongText(tmp.file(QStringLiteral("plain.RVF")), QStringLiteral("Text"));
    TOrderL2Data data;
    data.Init(name, false);
    {
        TDefaultLongTextEditor e;
        QObject host;
        host.setProperty("CurrentDataGridTitleMode", 1);
        e.Host = &host;
        e.Bridge->Data = &data;
        e.ApplyState(false);
        EXPECT_TRUE(e.F_LowColSpan->Down());
    }
    {
        TDefaultLongTextEditor e;
        e.Bridge->Data = &data;
        e.ApplyState(false);
        EXPECT_TRUE(e.F_FullColSpan->Down());
        // "Merken" with "Maximal" stores "C"; with "Elegant" "B".
        UserModeWriteString(QStringLiteral("TDefaultLongTextEditorKey.ColSpan"), QString());
        e.SC_SAVESPAN->SetChecked(true);
        widgetkit::ShowOffscreen(&e);
        widgetkit::MouseClick(e.F_FullColSpan, QPoint(5, 5));
        e.StoreHeader();
        EXPECT_EQ(UserModeReadString(QStringLiteral("TDefaultLongTextEditorKey.ColSpan"), QString()), QStringLiteral("C"));
        EXPECT_EQ(e.Bridge->Header.Text(1), QStringLiteral("C"));
        e.hide();
    }
}

TEST_F(DefaultEditor, ClosingAsksAndNeverDropsEdits)
{
    // Only the print switch toggled, Esc: the question comes.
    QString name = WriteLongText(tmp.file(QStringLiteral("q.RVF")), QStringLiteral("Text"));
    Asked asked;
    asked.answers = {false};
    asked.Install();
    int result = EditFile(name, [](TDefaultLongTextEditor* e) {
        widgetkit::MouseClick(e->SC_PRINT, QPoint(5, 5));
        widgetkit::KeyClick(e->RV, Qt::Key_Escape);
        EXPECT_FALSE(e->isVisible());
    });
    EXPECT_EQ(result, 0);
    ASSERT_EQ(asked.texts.size(), 1);
    EXPECT_TRUE(asked.texts[0].contains(QStringLiteral("Das Dokument wurde geändert.")));

    // "Ja", then "Nein" to the picture question: the window stays open.
    Asked pic;
    pic.answers = {true, false};
    pic.Install();
    result = EditFile(name, [](TDefaultLongTextEditor* e) {
        QTextCursor c(e->RV->document());
        QTextImageFormat f;
        f.setName(AddPictureResource(e->RV->document(), Picture(757)));
        c.insertImage(f);
        widgetkit::KeyClick(e->RV, Qt::Key_Escape);
        EXPECT_TRUE(e->isVisible());
        EXPECT_FALSE(e->Saved);
    });
    EXPECT_EQ(result, 0);
    ASSERT_EQ(pic.texts.size(), 3);   // the test's own close at the end asks once more
    EXPECT_TRUE(pic.texts[1].startsWith(QStringLiteral("Ein Bild ist ")));
    EXPECT_EQ(ReadLongText(name).text, QStringLiteral("Text"));

    // "Ja" and a complete save: closed with result 1.
    Asked yes;
    yes.answers = {true};
    yes.Install();
    result = EditFile(name, [](TDefaultLongTextEditor* e) {
        widgetkit::TypeText(e->RV, QStringLiteral("Neu "));
        e->FCLOSEClick();
        widgetkit::ProcessEvents();
        EXPECT_FALSE(e->isVisible());
    });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(ReadLongText(name).text, QStringLiteral("Neu Text"));   // the caret opens at the start
}

TEST_F(DefaultEditor, PictureHeightLimitAndFirstPicture)
{
    QString name = tmp.file(QStringLiteral("p.RVF"));
    Asked asked;
    asked.Install();
    const QByteArray small = Picture(756);
    QByteArray offered;
    const int result = EditFile(name, [&](TDefaultLongTextEditor* e) {
        ASSERT_EQ(e->logicalDpiY(), 96);
        QTextCursor c(e->RV->document());
        QTextImageFormat f;
        f.setName(AddPictureResource(e->RV->document(), small));
        c.insertImage(f);
        EXPECT_TRUE(e->FOKClick());
    }, [&](const QByteArray& picture, const QString& question) {
        offered = picture;
        EXPECT_TRUE(question.contains(QStringLiteral("<b>als Artikelbild hinterlegt</b>")));
        return true;
    });
    EXPECT_EQ(result, 2);
    EXPECT_TRUE(asked.texts.isEmpty());
    EXPECT_EQ(offered, small);
    EXPECT_EQ(UserModeReadInteger(QStringLiteral("TDefaultLongTextEditor.ImageHeigthCheck"), 0), 20);
}

// The warning about a picture too high for printing names only menu items this window has.
TEST_F(DefaultEditor, PictureHeightWarningPointsToThisWindowsMenu)
{
    QString name = tmp.file(QStringLiteral("hoch.RVF"));
    Asked asked;
    asked.Install();
    QStringList missing;
    EditFile(name, [&](TDefaultLongTextEditor* e) {
        QTextCursor c(e->RV->document());
        QTextImageFormat f;
        f.setName(AddPictureResource(e->RV->document(), Picture(900)));
        c.insertImage(f);
        widgetkit::MouseClick(e->FOK, e->FOK->rect().center());
        ASSERT_EQ(asked.texts.size(), 1);
        EXPECT_TRUE(asked.texts[0].contains(QStringLiteral("wahrscheinlich zu hoch")));
        // every "menu" --> "item" pointer of the text is a menu of the window with that item
        static const QRegularExpression path(QStringLiteral("\"([^\"]+)\"\\s*--(?:>|&gt;)\\s*\"([^\"]+)\""));
        auto it = path.globalMatch(asked.texts[0]);
        int pointers = 0;
        while (it.hasNext()) {
            const auto m = it.next();
            ++pointers;
            bool found = false;
            for (int i = 0; i < e->MainMenu->Count(); ++i) {
                TMenuItem* menu = e->MainMenu->Items(i);
                if (menu->Caption().remove(QLatin1Char('&')) != m.captured(1))
                    continue;
                for (int j = 0; j < menu->Count(); ++j)
                    found = found || menu->Items(j)->Caption().remove(QLatin1Char('&')) == m.captured(2);
            }
            if (!found)
                missing << m.captured(1) + QStringLiteral(" --> ") + m.captured(2);
        }
        EXPECT_GE(pointers, 1) << asked.texts[0].toStdString();
    });
    EXPECT_TRUE(missing.isEmpty()) << missing.join('|').toStdString();
}

TEST_F(DefaultEditor, EmptiedTextIsMarkedDeleted)
{
    QString name = WriteLongText(tmp.file(QStringLiteral("e.RVF")), QStringLiteral("weg"));
    const int result = EditFile(name, [](TDefaultLongTextEditor* e) {
        e->RV->selectAll();
        widgetkit::KeyClick(e->RV, Qt::Key_Delete);
        EXPECT_TRUE(e->FOKClick());
    });
    EXPECT_EQ(result, 3);
    EXPECT_FALSE(QFileInfo::exists(name));   // the working file
    EXPECT_TRUE(QFileInfo::exists(tmp.file(QStringLiteral("e.RVF"))));   // the stored file stays for the caller
}

TEST_F(DefaultEditor, PreviewHostAndRestoreOnNo)
{
    QString name = WriteLongText(tmp.file(QStringLiteral("pv.RVF")), QStringLiteral("Vorher"));
    TOrderL2Data data;
    data.Init(name, false);
    QObject host;
    host.setProperty("Preview", 0);
    Asked asked;
    asked.answers = {false};
    asked.Install();
    TDefaultLongTextEditor e;
    e.Host = &host;
    e.Bridge->Data = &data;
    {
        TFileStream in(name, TFileStream::fmOpenRead);
        e.LoadFromStream(&in);
    }
    e.ApplyState(false);
    widgetkit::ShowOffscreen(&e);
    QTextCursor c(e.RV->document());
    c.movePosition(QTextCursor::End);
    c.insertText(QStringLiteral(" Nachher"));
    e.FPREVIEWClick();
    EXPECT_EQ(host.property("Preview").toInt(), 1);
    EXPECT_EQ(ReadLongText(data.WorkFile).text, QStringLiteral("Vorher Nachher"));
    e.close();
    EXPECT_EQ(asked.texts.size(), 1);
    EXPECT_EQ(ReadLongText(data.WorkFile).text, QStringLiteral("Vorher"));
}

TEST_F(DefaultEditor, ForeignBodyOpensReadOnlyAndStaysUntouched)
{
    const QByteArray foreign = QByteArray("-8 1 3\r\nalt\0\x01\x02", 14);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadWrite);
    TAddMessage m = CreateAddMessage();
    m.SetText(0, QStringLiteral("1"));
    TOrderL2Data::WriteHeader(&buf, m);
    buf.write(foreign);
    QString name = testsupport::WriteFile(tmp.file(QStringLiteral("alt.RVF")), bytes);
    const QString stored = name;
    const int result = EditFile(name, [](TDefaultLongTextEditor* e) {
        EXPECT_TRUE(e->Notice->isVisible());
        EXPECT_TRUE(e->Notice->text().contains(QStringLiteral("älteren Format")));
        EXPECT_TRUE(e->RV->isReadOnly());
        EXPECT_FALSE(e->FOK->isEnabled());
        EXPECT_FALSE(e->SC_PRINT->Checked());
        EXPECT_FALSE(e->FOKClick());
        widgetkit::KeyClick(e->RV, Qt::Key_Escape);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFile(stored), bytes);
}

namespace {

// A click into the text at `position`, as the window system delivers it.
void ClickAtPosition(TDefaultLongTextEditor* e, int position)
{
    QTextCursor c(e->RV->document());
    c.setPosition(position);
    const QRect r = e->RV->cursorRect(c);
    QTest::mouseClick(e->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      e->RV->viewport()->mapTo(e, QPoint(r.left() + 1, r.center().y())));
    widgetkit::ProcessEvents();
}

void WindowKey(TDefaultLongTextEditor* e, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(e->windowHandle(), key, modifiers);
}

void WindowType(TDefaultLongTextEditor* e, const QString& text)
{
    for (const QChar ch : text)
        QTest::keyClick(e->windowHandle(), ch.toLatin1());
}

// The rows of the image whose dark pixels span most of its width.
QList<int> LinesAcross(const QImage& image)
{
    QList<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        int dark = 0;
        for (int x = 0; x < image.width(); ++x)
            dark += image.pixelColor(x, y).lightness() < 200 ? 1 : 0;
        if (dark > image.width() * 8 / 10)
            rows << y;
    }
    return rows;
}

} // namespace

// Tab in a table cell goes to the next cell, Shift+Tab back; Tab in the last cell adds a row.
TEST_F(DefaultEditor, TabMovesBetweenTableCells)
{
    TL2Document doc;
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("Vor"));
    c.insertTable(2, 2);
    QString name = testsupport::WriteFile(tmp.file(QStringLiteral("table.RVF")), LongTextFileBytes(nullptr, &doc));
    EditFile(name, [](TDefaultLongTextEditor* e) {
        QTextTable* table = nullptr;
        for (QTextFrame* f : e->RV->document()->rootFrame()->childFrames())
            table = table ? table : qobject_cast<QTextTable*>(f);
        ASSERT_TRUE(table);
        ClickAtPosition(e, table->cellAt(0, 0).firstPosition());
        ASSERT_EQ(e->RV->textCursor().currentTable(), table);
        WindowType(e, QStringLiteral("a"));
        WindowKey(e, Qt::Key_Tab);
        WindowType(e, QStringLiteral("b"));
        WindowKey(e, Qt::Key_Tab);
        WindowType(e, QStringLiteral("c"));
        WindowKey(e, Qt::Key_Tab);
        WindowType(e, QStringLiteral("d"));
        WindowKey(e, Qt::Key_Tab);   // the last cell: a new row
        WindowType(e, QStringLiteral("e"));
        WindowKey(e, Qt::Key_Backtab, Qt::ShiftModifier);
        WindowKey(e, Qt::Key_Backtab, Qt::ShiftModifier);
        WindowType(e, QStringLiteral("X"));
        EXPECT_EQ(rvatest::CellRows(table), (QStringList{"a|b", "Xc|d", "e|"}));
        EXPECT_FALSE(e->RV->toPlainText().contains(u'\t'));
        // Shift+Tab in the first cell stays there; outside a table Tab is a tab.
        ClickAtPosition(e, table->cellAt(0, 0).firstPosition());
        WindowKey(e, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(table->cellAt(e->RV->textCursor()).row(), 0);
        EXPECT_EQ(table->cellAt(e->RV->textCursor()).column(), 0);
        ClickAtPosition(e, 1);
        WindowKey(e, Qt::Key_Tab);
        EXPECT_TRUE(e->RV->toPlainText().startsWith(QStringLiteral("V\tor")));
        e->RV->document()->setModified(false);
    });
}

// Strg+Return sets a page break before the paragraph, shown as a line across the page.
TEST_F(DefaultEditor, PageBreakIsALineAcrossThePage)
{
    QString name = WriteLongText(tmp.file(QStringLiteral("break.RVF")), QStringLiteral("Eins\nZwei\nDrei"));
    EditFile(name, [](TDefaultLongTextEditor* e) {
        widgetkit::ProcessEvents();
        EXPECT_TRUE(LinesAcross(widgetkit::Shown(e->RV->viewport())).isEmpty());
        const QTextBlock second = e->RV->document()->findBlockByNumber(1);
        ClickAtPosition(e, second.position() + 2);
        WindowKey(e, Qt::Key_Return, Qt::ControlModifier);
        widgetkit::ProcessEvents();
        ASSERT_TRUE(second.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
        EXPECT_EQ(e->RV->toPlainText(), QStringLiteral("Eins\nZwei\nDrei"));
        const QImage shown = widgetkit::Shown(e->RV->viewport());
        widgetkit::SaveScreenshot(shown, QStringLiteral("longtext-page-break"));
        const QList<int> lines = LinesAcross(shown);
        ASSERT_FALSE(lines.isEmpty());
        const int y = lines.first();
        const auto top = [e](int block) {
            QTextCursor c(e->RV->document());
            c.setPosition(e->RV->document()->findBlockByNumber(block).position());
            return e->RV->cursorRect(c);
        };
        EXPECT_EQ(lines.size(), 1);
        EXPECT_GE(y, top(0).bottom() - 1);
        EXPECT_LE(y, top(1).top() + 1);
        e->RV->document()->setModified(false);
    });
}

namespace {

// Boxes answered in order by the texts "Ja", "Nein" or "Abbrechen" (none left: "Abbrechen").
struct Answered {
    QStringList texts;
    QStringList answers;
    Answered()
    {
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            texts << r.text;
            TMessageBoxAnswer a;
            a.text = answers.isEmpty() ? QStringLiteral("Abbrechen") : answers.takeFirst();
            a.accepted = a.text == QLatin1String("Ja");
            return a;
        });
    }
    ~Answered() { SetMessageBoxHook({}); }
};

// The editor active, a key to it as the window system delivers it.
void KeyTo(TDefaultLongTextEditor* e, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    if (QApplication::activeWindow() != e) {
        e->activateWindow();
        (void)QTest::qWaitForWindowActive(e, widgetkit::kStateWaitMs);
    }
    QTest::keyClick(e->windowHandle(), key, modifiers);
    widgetkit::ProcessEvents();
}

// "Öffnen" answered with `file`.
struct OpenAnswers {
    explicit OpenAnswers(const QString& file)
    {
        SetFileDialogAnswerHook([file](const TFileDialogRequest& r) {
            TFileDialogAnswer a;
            if (r.kind != TFileDialogKind::Save)
                a.files << file;
            return a;
        });
    }
    ~OpenAnswers() { SetFileDialogAnswerHook({}); }
};

} // namespace

// A file opened in a long text (here another article's stored long text) is that text's
// new content: "Speichern" and "Ja" when "Neu" asks store it as this text, and the opened
// file is never written.
TEST_F(DefaultEditor, AnOpenedFileIsStoredAsThisTextNeverIntoThatFile)
{
    const QString other = WriteLongText(tmp.file(QStringLiteral("2001.RVF")), QStringLiteral("Anderer Text"),
                                        {"0", "", "0"});
    const QByteArray otherBytes = testsupport::ReadFile(other);
    QString name = WriteLongText(tmp.file(QStringLiteral("own.RVF")), QStringLiteral("Eigener Text"), {"0", "", "0"});
    Answered boxes;
    OpenAnswers open(other);
    QString saved, beforeNew;
    bool openAfterSave = false;
    const int result = EditFile(name, [&](TDefaultLongTextEditor* e) {
        KeyTo(e, Qt::Key_O, Qt::ControlModifier);
        ASSERT_EQ(e->RV->toPlainText(), QStringLiteral("Anderer Text"));
        KeyTo(e, Qt::Key_N);
        KeyTo(e, Qt::Key_S, Qt::ControlModifier);   // "Speichern" of the "Datei" menu
        openAfterSave = e->isVisible();
        saved = ReadLongText(e->Bridge->Data->GetWorkFile()).text;
        KeyTo(e, Qt::Key_Z);
        beforeNew = e->RV->toPlainText();
        boxes.answers = {QStringLiteral("Ja")};
        KeyTo(e, Qt::Key_N, Qt::ControlModifier);
        EXPECT_TRUE(e->RV->toPlainText().isEmpty());
        KeyTo(e, Qt::Key_Escape);   // the new, unchanged text: no question
    });
    EXPECT_EQ(testsupport::ReadFile(other), otherBytes);
    EXPECT_TRUE(openAfterSave);
    EXPECT_EQ(saved, QStringLiteral("Anderer Textn"));
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("Änderungen in Langtext speichern?")});
    EXPECT_EQ(result, 2);
    EXPECT_EQ(beforeNew, QStringLiteral("Anderer Textnz"));
    EXPECT_EQ(ReadLongText(name).text, beforeNew);
}

// The text of an opened file counts as a change: leaving asks, Esc in the question goes
// back to the text, "Nein" leaves the stored text as it was.
TEST_F(DefaultEditor, AnOpenedFileIsAChangeOfTheText)
{
    const QString file = WriteLongText(tmp.file(QStringLiteral("Vorlage.RVF")), QStringLiteral("Geladen"));
    QString name = WriteLongText(tmp.file(QStringLiteral("own.RVF")), QStringLiteral("Eigener Text"), {"0", "", "0"});
    const QByteArray ownBytes = testsupport::ReadFile(name);
    Answered boxes;
    OpenAnswers open(file);
    bool openAfterEsc = false;
    const int result = EditFile(name, [&](TDefaultLongTextEditor* e) {
        KeyTo(e, Qt::Key_O, Qt::ControlModifier);
        ASSERT_EQ(e->RV->toPlainText(), QStringLiteral("Geladen"));
        KeyTo(e, Qt::Key_Escape);   // "Abbrechen"
        openAfterEsc = e->isVisible();
        boxes.answers = {QStringLiteral("Nein")};
        KeyTo(e, Qt::Key_Escape);
        EXPECT_FALSE(e->isVisible());
    });
    ASSERT_EQ(boxes.texts.size(), 2);
    EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral("Das Dokument wurde geändert."))) << boxes.texts[0].toStdString();
    EXPECT_TRUE(openAfterEsc);
    EXPECT_NE(result, 2);
    EXPECT_EQ(testsupport::ReadFile(name), ownBytes);
}

// The margins the window shows around the text are no step of it: right after opening a stored
// text Ctrl+Z has nothing to undo and leaves it unchanged where it stands, and after "Speichern"
// of the "Datei" menu one Ctrl+Z takes back what was typed last, the text standing where it stood; after
// "Neu" there is nothing to undo.
TEST_F(DefaultEditor, CtrlZUndoesOnlyWhatWasTyped)
{
    QString name = WriteLongText(tmp.file(QStringLiteral("undo.RVF")), QStringLiteral("Text"), {"0", "", "0"});
    Answered boxes;
    const int result = EditFile(name, [&](TDefaultLongTextEditor* e) {
        const int left = e->RV->cursorRect(QTextCursor(e->RV->document())).left();
        EXPECT_FALSE(e->RV->document()->isUndoAvailable());
        KeyTo(e, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(e->RV->toPlainText(), QStringLiteral("Text"));
        EXPECT_EQ(e->RV->cursorRect(QTextCursor(e->RV->document())).left(), left);
        EXPECT_FALSE(e->IsModified());

        KeyTo(e, Qt::Key_End);
        KeyTo(e, Qt::Key_Exclam, Qt::ShiftModifier);
        ASSERT_EQ(e->RV->toPlainText(), QStringLiteral("Text!"));
        KeyTo(e, Qt::Key_S, Qt::ControlModifier);   // "Speichern" of the "Datei" menu
        ASSERT_TRUE(e->isVisible());
        EXPECT_EQ(ReadLongText(e->Bridge->Data->GetWorkFile()).text, QStringLiteral("Text!"));
        KeyTo(e, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(e->RV->toPlainText(), QStringLiteral("Text"));
        EXPECT_EQ(e->RV->cursorRect(QTextCursor(e->RV->document())).left(), left);
        KeyTo(e, Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(e->RV->toPlainText(), QStringLiteral("Text!"));
        EXPECT_EQ(e->RV->cursorRect(QTextCursor(e->RV->document())).left(), left);

        // "Neu": an empty text with nothing to undo
        KeyTo(e, Qt::Key_N, Qt::ControlModifier);   // as stored: no question
        ASSERT_TRUE(e->RV->toPlainText().isEmpty());
        const int newLeft = e->RV->cursorRect(QTextCursor(e->RV->document())).left();
        EXPECT_FALSE(e->RV->document()->isUndoAvailable());
        KeyTo(e, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(e->RV->cursorRect(QTextCursor(e->RV->document())).left(), newLeft);
        EXPECT_FALSE(e->IsModified());
        KeyTo(e, Qt::Key_Escape);   // unchanged: no question
        EXPECT_FALSE(e->isVisible());
    });
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(result, 2);
    EXPECT_EQ(ReadLongText(name).text, QStringLiteral("Text!"));
}
