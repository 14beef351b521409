// The long-text editor window as a user meets it: keys and clicks in the
// order a user gives them, the commands through the window's menus and keys.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QMenu>
#include <QMimeData>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPicture>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextLayout>
#include <QTextTable>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <functional>
#include <initializer_list>
#include <memory>

#include "documents/printing/printercache.h"
#include "documents/printing/printerlist.h"
#include "httpstubkit.h"
#include "l2files.h"
#include "editcontrols/messageboxform.h"
#include "foundation/htmllabel.h"
#include "editcontrols/floatedit.h"
#include "foundation/filedialogs.h"
#include "foundation/messagebox.h"
#include "foundation/modaldialog.h"
#include "longtext/actions/docitems.h"
#include "longtext/actions/fileformats.h"
#include "longtext/actions/importimage.h"
#include "longtext/actions/rvalist.h"
#include "longtext/actions/rvafind.h"
#include "longtext/actions/tableactions.h"
#include "longtext/actions/tabledialogs.h"
#include "foundation/rtfreader.h"
#include "longtext/editor/defaulteditor.h"
#include "longtext/pictures/docpictures.h"
#include "longtext/editor/longtextedit.h"
#include "longtext/editor/rvcontroller.h"
#include "longtext/editor/rvdialogs.h"
#include "longtext/editor/rvhyperlinkdialog.h"
#include "longtext/editor/rvtoolbar.h"
#include "longtext/editor/setupdlg.h"
#include "longtext/printing/rvpreview.h"
#include "longtext/storage/l2body.h"
#include "longtext/storage/l2data.h"
#include "longtext/storage/l2tdoc.h"
#include "pdfcheck.h"
#include "richdescribe.h"
#include "rvatestkit.h"
#include "longtext/storage/picturecache.h"
#include "platform/colors.h"
#include "platform/imagereading.h"
#include "platform/jpegcodec.h"
#include "platform/seams.h"
#include "support/progressivejpeg.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"
#include "support/waits.h"
#include "uikit/formbase.h"
#include "uikit/flatbutton.h"
#include "uikit/flatcontrols.h"
#include "uikit/transparentcheckbox.h"
#include "uikit/oxmenu.h"

namespace {

class OnePrinter : public TPrinterSystem {
public:
    QStringList PrinterNames() override { return {QStringLiteral("Erster")}; }
    QString DefaultPrinterName() override { return QStringLiteral("Erster"); }
    bool Bins(const QString&, QStringList& numbers, QStringList& binNames) override
    {
        numbers = {QStringLiteral("tray-1")};
        binNames = {QStringLiteral("Schacht 1")};
        return true;
    }
};

// A printing system without any printer.
class NoPrinter : public TPrinterSystem {
public:
    QStringList PrinterNames() override { return {}; }
    QString DefaultPrinterName() override { return {}; }
    bool Bins(const QString&, QStringList&, QStringList&) override { return false; }
};

// The editor window shown and active with the focus in its text; boxes, file
// dialogs and the desktop opener answered by the test.
struct UserWindow {
    testsupport::TempFolder temp;
    QByteArray oldTemp = qgetenv("TMPDIR");
    std::unique_ptr<TDefaultLongTextEditor> Window;
    QList<TMessageBoxRequest> Boxes;
    QStringList Answers;   // "Ja", "Nein" or "Abbrechen" for the questions in order
    QStringList Opened;
    QString Chosen;        // the file the next file dialog answers ("" cancels)
    QString ChosenFilter;  // the description of the filter line it answers
    testsupport::TempFolder exports;

    UserWindow()
    {
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        FinalizePrinterCache();
        SetPrinterSystem(std::make_shared<OnePrinter>());
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            Boxes << r;
            TMessageBoxAnswer a;
            a.text = Answers.isEmpty() ? QStringLiteral("Abbrechen") : Answers.takeFirst();
            a.accepted = r.kind == TMessageBoxKind::Question && a.text == QLatin1String("Ja");
            return a;
        });
        SetDesktopOpenHook([this](const QString& t) {
            Opened << t;
            return true;
        });
        SetFileDialogAnswerHook([this](const TFileDialogRequest& r) {
            TFileDialogAnswer a;
            const QStringList parts = r.filters.split(QLatin1Char('|'));
            for (int i = 0; i + 1 < parts.size(); i += 2)
                if (!ChosenFilter.isEmpty() && parts[i] == ChosenFilter) {
                    a.filterIndex = i / 2 + 1;
                    break;
                }
            if (!Chosen.isEmpty())
                a.files << Chosen;
            return a;
        });
        Window = std::make_unique<TDefaultLongTextEditor>();
        widgetkit::ShowOffscreen(Window.get());
        Activate(Window.get());
        Edit()->setFocus();
        widgetkit::ProcessEvents();
    }
    ~UserWindow()
    {
        SetModalFormHook({});
        SetModalDialogHook({});
        if (Window) {
            Edit()->document()->setModified(false);
            Window->close();
            Window.reset();
        }
        FreeRVController();
        SetFileDialogAnswerHook({});
        SetDesktopOpenHook({});
        SetMessageBoxHook({});
        FinalizePrinterCache();
        SetPrinterSystem(nullptr);
        if (oldTemp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTemp);
    }
    static void Activate(QWidget* w)
    {
        w->activateWindow();
        (void)QTest::qWaitForWindowActive(w, widgetkit::kStateWaitMs);
    }
    TLongTextEdit* Edit() const { return Window->RV; }
    QTextDocument* Doc() const { return Window->RV->document(); }
    // Bearbeiten, "Datei": the HTML file inserted at the caret.
    void InsertHtmlFile(const QString& file)
    {
        Chosen = file;
        ChosenFilter = QStringLiteral("HTML Dateien (*.htm;*.html)");
        TMenuItem* insertFile = Item(Window->MNU_RVEDIT, QStringLiteral("Datei"));
        ASSERT_TRUE(insertFile);
        insertFile->trigger();
        widgetkit::ProcessEvents();
    }
    // A key to the active window, as the window system delivers it.
    static void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::activeWindow()->windowHandle(), key, modifiers);
        widgetkit::ProcessEvents();
    }
    // Typed on a German keyboard: umlauts and "ß" are keys of their own.
    static void Type(const QString& text)
    {
        QWindow* window = QApplication::activeWindow()->windowHandle();
        for (const QChar ch : text) {
            if (ch.unicode() < 128)
                QTest::keyClick(window, ch.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, window, Qt::Key(ch.toUpper().unicode()), QString(ch),
                                    Qt::NoModifier);
        }
        widgetkit::ProcessEvents();
    }
    void ClickAt(int position)
    {
        QTextCursor c(Doc());
        c.setPosition(position);
        const QRect r = Edit()->cursorRect(c);
        QTest::mouseClick(Window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          Edit()->viewport()->mapTo(Window.get(), QPoint(r.left() + 1, r.center().y())));
        widgetkit::ProcessEvents();
    }
    void Click(QWidget* w)
    {
        widgetkit::MouseClick(w, w->rect().center());
        widgetkit::ProcessEvents();
    }
    // Clicks the tool bar's button of that command and gives the focus back to the text, as a
    // user does before typing on; false when the bar has no such button.
    bool ClickTool(const char* name)
    {
        auto* bar = Window->findChild<TFToolbar*>();
        QToolButton* button = bar ? bar->Button(QString::fromLatin1(name)) : nullptr;
        if (!button)
            return false;
        Click(button);
        Edit()->setFocus();
        return true;
    }
    // The item of a menu whose caption (without "&") starts so.
    static TMenuItem* Item(TMenuItem* menu, const QString& caption)
    {
        for (int i = 0; i < menu->Count(); ++i)
            if (QString(menu->Items(i)->Caption()).remove(QLatin1Char('&')).startsWith(caption))
                return menu->Items(i);
        return nullptr;
    }
    // "Export" from the "Datei" menu into the file `name` of the type `filter`; false without the item.
    bool Export(const QString& name, const QString& filter)
    {
        Chosen = exports.file(name);
        ChosenFilter = filter;
        TMenuItem* exportItem =
            Item(Window->MNU_FILE, RVControllerIfAny()->Action(QStringLiteral("rvActionExport1"))->text().remove(u'&'));
        if (!exportItem) {
            ADD_FAILURE() << "no export item";
            return false;
        }
        exportItem->trigger();
        widgetkit::ProcessEvents();
        return true;
    }
    // "Export" as RTF: the file's bytes.
    QByteArray ExportRtf()
    {
        if (!Export(QStringLiteral("Langtext.rtf"), QStringLiteral("RichText Dateien (*.rtf)")))
            return {};
        return testsupport::ReadFile(Chosen);
    }
    // All of the text copied (Ctrl+A, Ctrl+C) and exported as RTF: the clipboard's RTF, then the file's.
    std::vector<QByteArray> CopiedAndExportedRtf()
    {
        Key(Qt::Key_A, Qt::ControlModifier);
        Key(Qt::Key_C, Qt::ControlModifier);
        const QByteArray copied = QApplication::clipboard()->mimeData()->data(QStringLiteral("text/rtf"));
        return {copied, ExportRtf()};
    }
    // The RTF last exported opened by "Datei › Öffnen" and exported again: its bytes.
    QByteArray ReopenedAndExportedRtf()
    {
        Doc()->setModified(false);
        Chosen = exports.file(QStringLiteral("Langtext.rtf"));
        ChosenFilter = QStringLiteral("RichText Dateien (*.rtf)");
        Key(Qt::Key_O, Qt::ControlModifier);
        return ExportRtf();
    }
    // `check` on the text as opened, then after its RTF export is opened again (which exports the
    // same bytes again).
    template <class Check>
    void CheckOpenedAndReopened(const Check& check)
    {
        {
            SCOPED_TRACE("opened");
            check();
        }
        const QByteArray rtf = ExportRtf();
        EXPECT_EQ(ReopenedAndExportedRtf().toStdString(), rtf.toStdString());
        {
            SCOPED_TRACE("exported as RTF and opened again");
            check();
        }
    }
    // "Export" as PDF: the PDF's bytes, empty when it was not written.
    QByteArray ExportPdf()
    {
        if (!Export(QStringLiteral("Langtext.pdf"), QStringLiteral("PDF-Dateien (*.pdf)")))
            return {};
        if (Opened != QStringList{Chosen}) {
            ADD_FAILURE() << "no PDF opened: " << BoxTexts().join('\n').toStdString();
            return {};
        }
        return pdfcheck::Bytes(Chosen);
    }
    QStringList BoxTexts() const
    {
        QStringList t;
        for (const TMessageBoxRequest& r : Boxes)
            t << r.text;
        return t;
    }
};

// The paragraphs that start a new page.
QStringList BreakParagraphs(const QTextDocument* doc)
{
    QStringList out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        if (b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
            out << b.text();
    return out;
}

QTextTable* FirstTable(QTextDocument* doc)
{
    for (QTextFrame* f : doc->rootFrame()->childFrames())
        if (auto* t = qobject_cast<QTextTable*>(f))
            return t;
    return nullptr;
}

// The text of a table's first cell.
QString FirstCellText(QTextTable* table)
{
    QTextCursor cell = table->cellAt(0, 0).firstCursorPosition();
    cell.setPosition(table->cellAt(0, 0).lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return cell.selectedText();
}

// The pages "Vorschau" shows for the window's text.
int PreviewPages(UserWindow& w)
{
    int pages = -1;
    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        auto* preview = qobject_cast<TfrmRVPreview*>(form);
        if (!preview)
            return std::nullopt;
        pages = preview->PageCount();
        return mrCancel;
    });
    w.Click(w.Window->FPREVIEW);
    SetModalFormHook({});
    return pages;
}

} // namespace

// Strg+Return breaks the page before the paragraph it was pressed in, and only
// there: the paragraphs typed after it, a text file inserted there and a text
// file opened there start without a break, and "Vorschau" counts the pages so.
namespace {

// Every item of a menu and of its submenus.
void AllItems(TMenuItem* menu, QList<TMenuItem*>& items)
{
    for (int i = 0; i < menu->Count(); ++i) {
        items << menu->Items(i);
        AllItems(menu->Items(i), items);
    }
}

} // namespace

// No shortcut stands at two items of the menu bar: Ctrl+O is the first "Öffnen" item's, and
// the key opens the file dialog.
TEST(EditorUse, MenuBarShortcutsAreUnique)
{
    UserWindow w;
    QList<TMenuItem*> items;
    for (int i = 0; i < w.Window->MainMenu->Count(); ++i)
        AllItems(w.Window->MainMenu->Items(i), items);
    QMap<QString, QStringList> byKey;
    for (TMenuItem* item : items)
        if (!item->ShortCut().isEmpty())
            byKey[item->ShortCut().toString()] << item->Caption();
    ASSERT_FALSE(byKey.isEmpty());
    for (auto it = byKey.cbegin(); it != byKey.cend(); ++it)
        EXPECT_EQ(it->size(), 1) << it.key().toStdString() << ": " << it->join(" | ").toStdString();
    EXPECT_EQ(byKey.value(QStringLiteral("Ctrl+O")), QStringList{QStringLiteral("&Öffnen...")});
    TMenuItem* again = UserWindow::Item(w.Window->MNU_FILE, QStringLiteral("Dokument von der Festplatte"));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->ShortCut().isEmpty());

    int dialogs = 0;
    SetFileDialogAnswerHook([&](const TFileDialogRequest&) {
        ++dialogs;
        return TFileDialogAnswer{};
    });
    w.Key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(dialogs, 1);
}

namespace {

// The preview window, when it opens, is noted in `previewed` and closed.
void NotePreview(bool& previewed)
{
    SetModalFormHook([&previewed](TForm* form) -> std::optional<int> {
        if (!qobject_cast<TfrmRVPreview*>(form))
            return std::nullopt;
        previewed = true;
        return mrCancel;
    });
}

} // namespace

// Alt+V presses "Vorschau", Alt+L opens the "Vorlagen" menu: no Alt letter stands twice.
TEST(EditorUse, AltLettersOfMenuBarAndButtonsAreUnique)
{
    UserWindow w;
    w.Type(QStringLiteral("Text"));
    bool previewed = false;
    NotePreview(previewed);
    // A menu that opens is noted and closed again.
    QStringList opened;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            opened << menu->title() + QStringLiteral("|") + (menu->actions().isEmpty() ? QString() : menu->actions().first()->text());
            menu->close();
        }
    });
    poll.start(10);
    w.Key(Qt::Key_V, Qt::AltModifier);
    // a menu the key opened would be closed by the poll's next ticks
    widgetkit::WaitTimersDue(100);
    EXPECT_TRUE(previewed);
    EXPECT_TRUE(opened.isEmpty()) << opened.join(" / ").toStdString();
    SetModalFormHook({});

    opened.clear();
    UserWindow::Activate(w.Window.get());
    w.Key(Qt::Key_L, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, widgetkit::kStateWaitMs));
    widgetkit::WaitTimersDue(100);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(QString(opened.first()).remove(u'&').contains(QStringLiteral("Aus Vorlage laden"))) << opened.first().toStdString();
    poll.stop();
}

namespace {
// "Absatz A", then a page break set by Ctrl+Enter in the paragraph "Absatz B" typed after it.
void TypeAPageBreakBeforeB(UserWindow& w)
{
    w.Type(QStringLiteral("Absatz A"));
    w.Key(Qt::Key_Return);
    w.Key(Qt::Key_Return, Qt::ControlModifier);
    w.Type(QStringLiteral("Absatz B"));
}
} // namespace

TEST(EditorUse, APageBreakStaysWithTheParagraphItWasSetIn)
{
    UserWindow w;
    TypeAPageBreakBeforeB(w);
    w.Key(Qt::Key_Return);
    w.Type(QStringLiteral("Absatz C"));
    w.Key(Qt::Key_Enter, Qt::KeypadModifier);
    w.Type(QStringLiteral("Absatz D"));
    EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("Absatz A\nAbsatz B\nAbsatz C\nAbsatz D"));
    EXPECT_EQ(BreakParagraphs(w.Doc()), QStringList{QStringLiteral("Absatz B")});
    EXPECT_EQ(PreviewPages(w), 2);
    // Enter right before a break: the break stays above the text it stood above.
    w.ClickAt(w.Doc()->findBlockByNumber(1).position() + 6);
    w.Key(Qt::Key_Return);
    EXPECT_EQ(BreakParagraphs(w.Doc()), QStringList{QStringLiteral("Absatz")});
    w.Key(Qt::Key_Z, Qt::ControlModifier);   // one undo step takes the Enter back
    EXPECT_EQ(BreakParagraphs(w.Doc()), QStringList{QStringLiteral("Absatz B")});
    EXPECT_EQ(w.Doc()->blockCount(), 4);

    // "Datei einfügen" of three lines at the start of B: the break stays above the first.
    testsupport::TempFolder files;
    w.Chosen = testsupport::WriteFile(files.file(QStringLiteral("zeilen.txt")), "Eins\r\nZwei\r\nDrei\r\n");
    w.ChosenFilter = QStringLiteral("Text Dateien (*.txt)");
    w.ClickAt(w.Doc()->findBlockByNumber(1).position());
    TMenuItem* insertFile = UserWindow::Item(w.Window->MNU_RVEDIT, QStringLiteral("Datei"));
    ASSERT_TRUE(insertFile);
    insertFile->trigger();
    widgetkit::ProcessEvents();
    EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("Absatz A\nEins\nZwei\nDrei\nAbsatz B\nAbsatz C\nAbsatz D"));
    EXPECT_EQ(BreakParagraphs(w.Doc()), QStringList{QStringLiteral("Eins")});

    // "Öffnen" of the text file with the caret in the broken paragraph: no break at all.
    w.ClickAt(w.Doc()->findBlockByNumber(1).position() + 2);
    w.Answers = {QStringLiteral("Nein")};
    w.Key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("Eins\nZwei\nDrei\n"));
    EXPECT_TRUE(BreakParagraphs(w.Doc()).isEmpty());
    EXPECT_EQ(PreviewPages(w), 1);
}

namespace {

// The word processor's RTF on the clipboard as it offers it (RTF and the plain text),
// pasted with Ctrl+V.
void PasteRtf(UserWindow& w, const QByteArray& rtf, const QString& mime = QStringLiteral("text/rtf"))
{
    auto* data = new QMimeData;
    data->setData(mime, rtf);
    data->setText(QStringLiteral("Stückliste Gestell\nPos.\tArtikel\tMenge"));
    QApplication::clipboard()->setMimeData(data);
    widgetkit::ProcessEvents();
    w.Key(Qt::Key_V, Qt::ControlModifier);
}

// The RTF fixture file (under "rtf/") pasted as above.
void PasteFixture(UserWindow& w, const QString& name)
{
    PasteRtf(w, testsupport::ReadFile(testsupport::FixturePath(QStringLiteral("rtf/") + name)));
}

// "Vorweg" typed and Return, then the RTF file at `path` pasted below it as above, with no message.
void PasteBelowATypedLine(UserWindow& w, const QString& path)
{
    w.Type(QStringLiteral("Vorweg"));
    w.Key(Qt::Key_Return);
    PasteRtf(w, testsupport::ReadFile(path));
    ASSERT_TRUE(w.Boxes.isEmpty()) << w.BoxTexts().join('\n').toStdString();
}

} // namespace

// A word processor's RTF pasted with Ctrl+V (under either name of the format)
// brings its table with widths, borders and the highlight in a cell, its PNG
// picture at its shown size with its pixels, its bullet list and its page break.
TEST(EditorUse, ControlVPastesAWordProcessorsTableAndPicture)
{
    const QByteArray rtf = testsupport::ReadFile(testsupport::FixturePath(QStringLiteral("rtf/wordprocessor.rtf")));
    ASSERT_TRUE(rtf.startsWith("{\\rtf1"));
    for (const QString& mime : {QStringLiteral("text/rtf"), QStringLiteral("application/rtf")}) {
        SCOPED_TRACE(mime.toStdString());
        UserWindow w;
        PasteRtf(w, rtf, mime);
        EXPECT_TRUE(w.Boxes.isEmpty()) << w.BoxTexts().join('\n').toStdString();
        const QStringList lines = richdescribe::Describe(w.Doc());
        const QStringList expected = {
            QStringLiteral("P Stückliste Gestell"),
            QStringLiteral("T 2x3 widths 201.333,201.4,201.4 border 1"),
            QStringLiteral(" C 0,0 span 1x1"), QStringLiteral("  P Pos."),
            QStringLiteral(" C 0,1 span 1x1"), QStringLiteral("  P Artikel"),
            QStringLiteral(" C 0,2 span 1x1"), QStringLiteral("  P Menge"),
            QStringLiteral(" C 1,0 span 1x1"), QStringLiteral("  P 1"),
            QStringLiteral(" C 1,1 span 1x1"), QStringLiteral("  P Schraube M8"),
            QStringLiteral(" C 1,2 span 1x1"), QStringLiteral("  P [on #ffff00]12[/]"),
        };
        ASSERT_GE(lines.size(), expected.size() + 4) << lines.join('\n').toStdString();
        EXPECT_EQ(lines.mid(0, expected.size()), expected) << lines.join('\n').toStdString();
        const QStringList rest = lines.mid(expected.size());
        ASSERT_EQ(rest.filter(QStringLiteral("[picture ")).size(), 1) << lines.join('\n').toStdString();
        EXPECT_TRUE(rest[0].startsWith(QStringLiteral("P Zeichnung: [picture 60x45 of 4x3 "))) << rest[0].toStdString();
        EXPECT_EQ(rest[1], QStringLiteral("P [list 1 disc level 2] verzinkt"));
        EXPECT_EQ(rest[2], QStringLiteral("P [list 1 disc level 2] geschweisst"));
        EXPECT_EQ(rest[3], QStringLiteral("P [break] Rückseite"));
        EXPECT_EQ(rest.filter(QStringLiteral("[break]")).size(), 1) << lines.join('\n').toStdString();
        // The picture's pixels: rows red, green, blue, the last column white.
        const QList<TL2Picture> pictures = DocumentPictures(w.Doc());
        ASSERT_EQ(pictures.size(), 1);
        const QImage image = richdescribe::PictureImage(w.Doc(), pictures[0].Name);
        EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
        EXPECT_EQ(image.pixel(2, 1), qRgb(0, 255, 0));
        EXPECT_EQ(image.pixel(1, 2), qRgb(0, 0, 255));
        EXPECT_EQ(image.pixel(3, 1), qRgb(255, 255, 255));
        // One step takes it all back.
        w.Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(IsEmpty(w.Doc()));
    }
}

// Pasted at the end of a long text (plain text, RTF, the editor's own copy, a picture), the
// view follows the caret: it stands inside the visible part of the text afterwards.
TEST(EditorUse, AfterAPasteTheCaretIsInView)
{
    const QByteArray rtf = testsupport::ReadFile(testsupport::FixturePath(QStringLiteral("rtf/wordprocessor.rtf")));
    QStringList lines;
    for (int i = 1; i <= 60; ++i)
        lines << QStringLiteral("Zeile %1").arg(i);
    const QString many = lines.join(QLatin1Char('\n'));
    const struct {
        const char* name;
        std::function<QMimeData*()> data;
    } cases[] = {
        {"text", [&] { auto* d = new QMimeData; d->setText(many); return d; }},
        {"rtf", [&] { auto* d = new QMimeData; d->setData(QStringLiteral("text/rtf"), rtf); return d; }},
        {"picture",
         [] {
             QImage tall(40, 400, QImage::Format_RGB32);
             tall.fill(Qt::red);
             auto* d = new QMimeData;
             d->setImageData(tall);
             return d;
         }},
        {"own copy", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserWindow w;
        w.Window->resize(700, 450);
        widgetkit::ProcessEvents();
        w.Type(QStringLiteral("Anfang"));
        QTextCursor(w.Doc()).insertText(many + QLatin1Char('\n'));
        if (c.data) {
            QApplication::clipboard()->setMimeData(c.data());
        } else {
            UserWindow::Key(Qt::Key_A, Qt::ControlModifier);
            UserWindow::Key(Qt::Key_C, Qt::ControlModifier);
        }
        widgetkit::ProcessEvents();
        // at the end, the view at the end of the text
        UserWindow::Key(Qt::Key_End, Qt::ControlModifier);
        const int before = w.Edit()->verticalScrollBar()->value();
        UserWindow::Key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_TRUE(w.Boxes.isEmpty()) << w.BoxTexts().join('\n').toStdString();
        EXPECT_GT(w.Edit()->verticalScrollBar()->value(), before);
        const QRect caret = w.Edit()->cursorRect();
        EXPECT_TRUE(w.Edit()->viewport()->rect().contains(caret))
            << caret.y() << " of " << w.Edit()->viewport()->height();
    }
}

// Pictures of RTF the editor does not read (metafiles, bitmaps) are named in
// a message; the text around them comes in.
TEST(EditorUse, RtfPicturesOfOtherKindsAreNamedAsLeftOut)
{
    UserWindow w;
    PasteRtf(w, "{\\rtf1 vor{\\pict\\wmetafile8\\picw10\\pich10 010009000003}mitte{\\pict\\dibitmap0 2800}nach}");
    EXPECT_EQ(w.Doc()->toPlainText(), QStringLiteral("vormittenach"));
    ASSERT_EQ(w.Boxes.size(), 1);
    EXPECT_TRUE(w.Boxes[0].text.startsWith(QStringLiteral("2 Bild(er) des Textes wurden nicht übernommen"))) << w.Boxes[0].text.toStdString();
}

namespace {

// A grey PNG, black throughout: its rows are zeros alone, compressed as far as zlib
// goes (47 KB for 7000 x 7000).
QByteArray GreyPng(int width, int height)
{
    const auto crc = [](const QByteArray& bytes) {
        quint32 c = 0xFFFFFFFF;
        for (const char ch : bytes) {
            c ^= quint8(ch);
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320 & (0 - (c & 1)));
        }
        return ~c;
    };
    const auto be32 = [](quint32 v) {
        const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(bytes, 4);
    };
    const auto chunk = [&](const char* type, const QByteArray& data) {
        const QByteArray typed = QByteArray(type) + data;
        return be32(quint32(data.size())) + typed + be32(crc(typed));
    };
    QByteArray rows;
    rows.reserve(qsizetype(width + 1) * height);
    for (int y = 0; y < height; ++y)
        rows.append(width + 1, '\0');   // no filter, black
    const QByteArray zlib = qCompress(rows, 9).mid(4);   // without Qt's length prefix
    return QByteArray("\x89PNG\r\n\x1a\n", 8) +
           chunk("IHDR", be32(quint32(width)) + be32(quint32(height)) + QByteArray("\x08\x00\x00\x00\x00", 5)) +
           chunk("IDAT", zlib) + chunk("IEND", {});
}

// RTF holding the picture `copies` times between "vor" and "nach", each shown 100 pixels wide.
QByteArray RtfWithPictures(const QByteArray& picture, int copies)
{
    const QSize own = ImageHeaderSize(picture);
    const QByteArray pict = "{\\pict\\" + QByteArray(IsJpegBytes(picture) ? "jpegblip" : "pngblip") + "\\picw" +
                            QByteArray::number(own.width()) + "\\pich" + QByteArray::number(own.height()) +
                            "\\picwgoal1500\\pichgoal1500 " + picture.toHex() + "}";
    QByteArray rtf = "{\\rtf1\\ansi vor";
    rtf.reserve(rtf.size() + pict.size() * copies + 8);
    for (int i = 0; i < copies; ++i)
        rtf += pict;
    return rtf + " nach}";
}

} // namespace

// Pictures within the limits of size and scans that cost seconds each to read: the
// 7000 x 7000 JPEG of 256 scans (its pixels × scans above what one picture may cost),
// alone opened and three of them pasted, and 175 grey 7000 x 7000 PNGs of 47 KB each
// in one text (minutes together). The text comes in, the pictures within the budget of
// the reading come in, the others are left out and named, and the decoders take on no
// more work than the budget and the pictures drawn.
TEST(EditorUse, PicturesCostlyToReadAreLeftOutAndNamedWithinTheBudgetOfAReading)
{
    const QByteArray scans256 = progressivejpeg::Make(7000, 7000, kMaxJpegScans - 1);
    const QByteArray png = GreyPng(7000, 7000);
    ASSERT_EQ(ImageHeaderSize(png), QSize(7000, 7000));
    const qint64 pngWork = PictureDecodeWork(png);
    ASSERT_GT(pngWork, 0);
    const int pngsTaken = int(kMaxReadingPictureWork / pngWork);
    const QString costly = QStringLiteral("Bild(er) des Textes wurden nicht übernommen: Ein Bild darf beim Lesen "
                                          "höchstens 800 Millionen Bildpunkte × Durchgänge kosten.");
    const QString overBudget = QStringLiteral("Bild(er) des Textes wurden nicht übernommen: Die Bilder eines Textes "
                                              "dürfen beim Lesen zusammen höchstens 1600 Millionen Bildpunkte × "
                                              "Durchgänge kosten.");
    const struct {
        const char* name;
        QByteArray rtf;
        bool opened;   // else pasted
        int taken;
        QString message;
    } cases[] = {
        {"256 scans of 7000 x 7000 opened", RtfWithPictures(scans256, 1), true, 0, QStringLiteral("1 ") + costly},
        {"three of them pasted", RtfWithPictures(scans256, 3), false, 0, QStringLiteral("3 ") + costly},
        {"175 grey PNGs opened", RtfWithPictures(png, 175), true, pngsTaken,
         QStringLiteral("Die letzten %1 ").arg(175 - pngsTaken) + overBudget},
    };
    testsupport::TempFolder files;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.rtf.size(), 16 * 1024 * 1024);
        UserWindow w;
        w.Window->resize(700, 450);
        widgetkit::ProcessEvents();
        const qint64 workBefore = PictureWorkDone();
        const int decodesBefore = TPictureCache::Instance().Decodes();
        if (c.opened) {
            w.Chosen = testsupport::WriteFile(files.file(QStringLiteral("bilder.rtf")), c.rtf);
            w.ChosenFilter = QStringLiteral("RichText Dateien (*.rtf)");
            w.Key(Qt::Key_O, Qt::ControlModifier);
        } else {
            PasteRtf(w, c.rtf);
        }
        EXPECT_EQ(w.Edit()->toPlainText().remove(QChar::ObjectReplacementCharacter), QStringLiteral("vor nach"));
        EXPECT_EQ(DocumentPictures(w.Doc()).size(), c.taken);
        EXPECT_EQ(w.BoxTexts(), QStringList{c.message});
        // the reading's work within the budget; each picture drawn once more (at its drawn size)
        const qint64 drawn = qint64(TPictureCache::Instance().Decodes() - decodesBefore) * pngWork;
        EXPECT_LE(PictureWorkDone() - workBefore, c.taken * pngWork + drawn);
        EXPECT_LE(c.taken * pngWork, kMaxReadingPictureWork);
    }
}

// A text of more pictures than one reading takes, opened and pasted: the first ones
// come in, and the message names the rest as too many for one text, apart from a
// picture of another kind.
TEST(EditorUse, PicturesBeyondTheCountOfAReadingAreNamedAsTooMany)
{
    const QByteArray metafile = "{\\pict\\wmetafile8\\picw10\\pich10 010009000003}";
    const QString tooMany = QStringLiteral("Bild(er) des Textes wurden nicht übernommen: Aus einem Text werden "
                                           "höchstens 500 Bilder gelesen.");
    const QString otherKind = QStringLiteral("1 Bild(er) des Textes wurden nicht übernommen: Gelesen werden PNG- und "
                                             "JPEG-Bilder bis %1 × %1 Pixel.")
                                  .arg(kMaxPastedPictureSide);
    QByteArray withMetafile = RtfWithPictures(GreyPng(4, 4), kMaxRtfPictures + 1);
    withMetafile.replace("vor", "vor" + metafile);
    const struct {
        const char* name;
        QByteArray rtf;
        bool opened;   // else pasted
        QString message;
    } cases[] = {
        {"three more opened", RtfWithPictures(GreyPng(4, 4), kMaxRtfPictures + 3), true,
         QStringLiteral("Die letzten 3 ") + tooMany},
        {"one more pasted", RtfWithPictures(GreyPng(4, 4), kMaxRtfPictures + 1), false,
         QStringLiteral("Die letzten 1 ") + tooMany},
        {"one more and a metafile pasted", withMetafile, false,
         otherKind + QStringLiteral("<br>Die letzten 1 ") + tooMany},
    };
    testsupport::TempFolder files;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserWindow w;
        if (c.opened) {
            w.Chosen = testsupport::WriteFile(files.file(QStringLiteral("bilder.rtf")), c.rtf);
            w.ChosenFilter = QStringLiteral("RichText Dateien (*.rtf)");
            w.Key(Qt::Key_O, Qt::ControlModifier);
        } else {
            PasteRtf(w, c.rtf);
        }
        EXPECT_EQ(w.Edit()->toPlainText().remove(QChar::ObjectReplacementCharacter), QStringLiteral("vor nach"));
        EXPECT_EQ(DocumentPictures(w.Doc()).size(), kMaxRtfPictures);
        EXPECT_EQ(w.BoxTexts(), QStringList{c.message}) << w.BoxTexts().join('|').toStdString();
    }
}

// RTF whose tables nest deeper than a long text holds comes in with the deeper
// cells joined to the innermost table a long text holds; where the caret stands
// in a table, so that they would nest deeper, it stays out with the message that
// says so, and the text stays as it was.
TEST(EditorUse, RtfWithTablesNestedTooDeepIsRefused)
{
    QByteArray rtf = "{\\rtf1\\ansi ";
    for (int level = 12; level >= 1; --level)
        rtf += "\\pard\\intbl\\itap" + QByteArray::number(level) + " tief" + QByteArray::number(level) +
               (level > 1 ? "\\nestcell{\\*\\nesttableprops\\trowd\\cellx2000\\nestrow}" : "\\cell\\trowd\\cellx4000\\row");
    rtf += "\\pard nach}";
    UserWindow w;
    w.Type(QStringLiteral("Mein Text"));
    PasteRtf(w, rtf);
    EXPECT_TRUE(w.Boxes.isEmpty()) << w.BoxTexts().join('\n').toStdString();
    EXPECT_EQ(TableLoad(w.Doc()).Depth, kMaxTableNesting);
    for (int level = 1; level <= 12; ++level)
        EXPECT_TRUE(w.Doc()->toPlainText().contains(QStringLiteral("tief%1").arg(level))) << level;

    w.Key(Qt::Key_Z, Qt::ControlModifier);
    QTextCursor c = w.Edit()->textCursor();
    c.movePosition(QTextCursor::End);
    QTextTable* table = c.insertTable(1, 1);
    w.Edit()->setTextCursor(table->cellAt(0, 0).firstCursorPosition());
    const QString before = w.Doc()->toPlainText();
    w.Key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(w.Boxes.size(), 1);
    EXPECT_TRUE(w.Boxes[0].text.startsWith(QStringLiteral("Der Text wurde nicht eingefügt"))) << w.Boxes[0].text.toStdString();
    EXPECT_EQ(w.Doc()->toPlainText(), before);
}

// Nested tables whose innermost has a wide first row over short ones: Qt fills
// each short row up to the widest, and those cells are laid out once for each
// table around. Opened into an empty text or pasted into one, such RTF comes in
// with its deeper tables joined to one within what a text takes in, every cell's
// text kept; it was read at twice that weight and then refused.
TEST(EditorUse, RtfWithAWideRowOverShortRowsNestedComesInFlatter)
{
    const QByteArray rtf = testsupport::ReadFile(testsupport::FixturePath(QStringLiteral("fuzz/rtf/nested-wide-row-over-short-rows")));
    ASSERT_TRUE(rtf.startsWith("{\\rtf1"));
    testsupport::TempFolder files;
    for (const bool opened : {true, false}) {
        SCOPED_TRACE(opened ? "opened" : "pasted");
        UserWindow w;
        if (opened) {
            w.Chosen = testsupport::WriteFile(files.file(QStringLiteral("tabellen.rtf")), rtf);
            w.ChosenFilter = QStringLiteral("RichText Dateien (*.rtf)");
            w.Key(Qt::Key_O, Qt::ControlModifier);
        } else {
            PasteRtf(w, rtf);
        }
        EXPECT_TRUE(w.Boxes.isEmpty()) << w.BoxTexts().join('\n').toStdString();
        EXPECT_EQ(w.Doc()->toPlainText().count(QLatin1Char('x')), 9);
        const TTableLoad load = TableLoad(w.Doc());
        EXPECT_GT(load.Depth, 1);
        EXPECT_LE(load.Weight, kMaxInsertedTableWeight);
    }
}

// RTF pasted inside a paragraph: the rest of the caret's paragraph keeps its own
// format and stays out of a pasted list; a list read from a file ends with its
// last item, no empty one after it.
TEST(EditorUse, RtfPastedInsideAParagraphLeavesTheRestOfItAsItWas)
{
    const QByteArray paragraph = "{\\rtf1\\ansi\\pard\\qc\\li1440\\sb400 Mitte\\par}";
    const QByteArray list = "{\\rtf1\\ansi{\\*\\listtable{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}"
                            "\\listid1}}{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}\\pard\\ls1 eins\\par"
                            "\\pard\\ls1 zwei\\par}";
    const auto lines = [](const QTextDocument* doc) { return richdescribe::Describe(doc).join('\n').toStdString(); };
    for (const bool right : {false, true}) {
        SCOPED_TRACE(right ? "right-aligned" : "left-aligned");
        UserWindow w;
        w.Type(QStringLiteral("vorher nachher"));
        if (right) {
            QTextBlockFormat f;
            f.setAlignment(Qt::AlignRight);
            w.Edit()->textCursor().setBlockFormat(f);
        }
        const QTextBlockFormat own = w.Doc()->firstBlock().blockFormat();
        w.ClickAt(7);
        PasteRtf(w, paragraph);
        ASSERT_EQ(w.Doc()->blockCount(), 2) << lines(w.Doc());
        EXPECT_EQ(w.Doc()->firstBlock().text(), QStringLiteral("vorher Mitte"));
        const QTextBlock rest = w.Doc()->lastBlock();
        EXPECT_EQ(rest.text(), QStringLiteral("nachher"));
        EXPECT_EQ(rest.blockFormat(), own);
        // The paste is one step.
        w.Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("vorher nachher"));
    }

    UserWindow w;
    w.Type(QStringLiteral("vorher nachher"));
    w.ClickAt(7);
    PasteRtf(w, list);
    EXPECT_EQ(richdescribe::Describe(w.Doc()),
              (QStringList{QStringLiteral("P vorher "), QStringLiteral("P [list 1 decimal level 1 \"1.\"] eins"),
                           QStringLiteral("P [list 1 decimal level 1 \"2.\"] zwei"), QStringLiteral("P nachher")}))
        << lines(w.Doc());

    testsupport::TempFolder files;
    w.Chosen = testsupport::WriteFile(files.file(QStringLiteral("liste.rtf")), list);
    w.ChosenFilter = QStringLiteral("RichText Dateien (*.rtf)");
    w.Answers = {QStringLiteral("Nein")};
    w.Key(Qt::Key_O, Qt::ControlModifier);
    const QStringList opened = richdescribe::Describe(w.Doc());
    ASSERT_GE(opened.size(), 2) << lines(w.Doc());
    EXPECT_EQ(opened.mid(0, 2), (QStringList{QStringLiteral("P [list 1 decimal level 1 \"1.\"] eins"),
                                             QStringLiteral("P [list 1 decimal level 1 \"2.\"] zwei")}))
        << lines(w.Doc());
    EXPECT_EQ(opened.filter(QStringLiteral("[list")).size(), 2) << lines(w.Doc());
}

// RTF pasted whose first paragraph ends with \\par: the paragraph it ends in takes
// its format (empty or with text before the caret), the rest of the caret's paragraph
// keeps its own; a paragraph pasted without its end leaves the caret's paragraph as it was.
TEST(EditorUse, RtfPastedParagraphGivesItsFormatToTheParagraphItEndsIn)
{
    const QByteArray centred = "{\\rtf1\\ansi\\pard\\qc\\b Mitte\\b0\\par}";
    const QByteArray spilling =
        testsupport::ReadFile(testsupport::FixturePath("../../fuzz/seeds/rtf/last-paragraph-format"));
    ASSERT_TRUE(spilling.contains("\\qc\\li1440\\sb400 Mitte\\par")) << spilling.toStdString();
    const struct {
        const char* name;
        QString typed;
        int at;
        QByteArray rtf;
        QString first, rest;
        bool centred;
        qreal indent, above;
    } cases[] = {
        {"into an empty paragraph", QString(), 0, centred, QStringLiteral("Mitte"), QString(), true, 0, 0},
        {"inside a paragraph", QStringLiteral("vorher nachher"), 7, centred, QStringLiteral("vorher Mitte"),
         QStringLiteral("nachher"), true, 0, 0},
        {"indented and spaced", QStringLiteral("vorher nachher"), 7, spilling, QStringLiteral("vorher Mitte"),
         QStringLiteral("nachher"), true, 96, 400 / 15.0},
        {"without its end", QStringLiteral("vorher nachher"), 7, "{\\rtf1\\ansi\\pard\\qc Mitte }",
         QStringLiteral("vorher Mitte nachher"), QString(), false, 0, 0},
    };
    const auto lines = [](const QTextDocument* doc) { return richdescribe::Describe(doc).join('\n').toStdString(); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserWindow w;
        w.Type(c.typed);
        const QTextBlockFormat own = w.Doc()->firstBlock().blockFormat();
        w.ClickAt(c.at);
        PasteRtf(w, c.rtf);
        const bool ended = c.centred;
        ASSERT_EQ(w.Doc()->blockCount(), ended ? 2 : 1) << lines(w.Doc());
        const QTextBlock first = w.Doc()->firstBlock();
        EXPECT_EQ(first.text(), c.first);
        EXPECT_EQ(bool(first.blockFormat().alignment() & Qt::AlignHCenter), c.centred) << lines(w.Doc());
        EXPECT_EQ(first.blockFormat().leftMargin(), c.indent);
        EXPECT_NEAR(first.blockFormat().topMargin(), c.above, 0.01);
        if (ended) {
            EXPECT_EQ(w.Doc()->lastBlock().text(), c.rest);
            EXPECT_EQ(w.Doc()->lastBlock().blockFormat(), own) << lines(w.Doc());
        }
        // Exported, opened and exported again: the same bytes.
        const QByteArray rtf = w.ExportRtf();
        EXPECT_EQ(w.ReopenedAndExportedRtf().toStdString(), rtf.toStdString());
        w.Key(Qt::Key_Z, Qt::ControlModifier);
    }
}

namespace {

// The editor's text drawn as it shows it.
QImage Drawn(TLongTextEdit* edit)
{
    QImage image(edit->viewport()->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    edit->viewport()->render(&image);
    return image;
}

// The lines a straight path through the image crosses: runs of drawn pixels.
int LinesCrossed(const QImage& image, QPoint from, QPoint step, int length)
{
    int lines = 0;
    bool in = false;
    for (int i = 0; i < length; ++i) {
        const QPoint p = from + step * i;
        const bool drawn = image.rect().contains(p) && qGray(image.pixel(p)) < 200;
        lines += drawn && !in ? 1 : 0;
        in = drawn;
    }
    return lines;
}

} // namespace

// A cell merged down (\\clvmgf, \\clvmrg) with borders, as a word processor writes it,
// and in a bare RTF: the editor draws it as one cell as print does, no line across
// it and its left edge down its whole height.
TEST(EditorUse, CellsMergedDownAreDrawnAsOneCell)
{
    const QByteArray side = "\\brdrs\\brdrw10";
    const QByteArray borders = "\\clbrdrt" + side + "\\clbrdrl" + side + "\\clbrdrb" + side + "\\clbrdrr" + side;
    const QByteArray word = "{\\rtf1\\ansi\\trowd\\trgaph70\\clvmgf" + borders + "\\cellx3000" + borders +
                            "\\cellx6000\\pard\\intbl oben\\cell rechts1\\cell\\row\\trowd\\trgaph70\\clvmrg" + borders +
                            "\\cellx3000" + borders + "\\cellx6000\\pard\\intbl\\cell rechts2\\cell\\row\\pard nach\\par}";
    const QByteArray bare = "{\\rtf1\\trowd\\clvmgf\\cellx3000\\cellx6000\\intbl oben\\cell rechts1\\cell\\row"
                            "\\trowd\\clvmrg\\cellx3000\\cellx6000\\intbl\\cell rechts2\\cell\\row\\pard nach}";
    for (const QByteArray& rtf : {word, bare}) {
        SCOPED_TRACE(rtf.toStdString());
        UserWindow w;
        PasteRtf(w, rtf);
        QTextTable* table = nullptr;
        for (auto it = w.Doc()->rootFrame()->begin(); !it.atEnd() && !table; ++it)
            table = qobject_cast<QTextTable*>(it.currentFrame());
        ASSERT_TRUE(table);
        ASSERT_EQ(table->cellAt(1, 0).row(), 0);   // merged
        const QRect top = w.Edit()->cursorRect(table->cellAt(0, 0).firstCursorPosition());
        const QRect right1 = w.Edit()->cursorRect(table->cellAt(0, 1).firstCursorPosition());
        const QRect right2 = w.Edit()->cursorRect(table->cellAt(1, 1).firstCursorPosition());
        const QRect after = w.Edit()->cursorRect(QTextCursor(w.Doc()->lastBlock()));
        const QImage image = Drawn(w.Edit());
        // Down through the middle of the merged cell: its top and bottom edges only.
        const int middle = (top.left() + right1.left()) / 2;
        EXPECT_EQ(LinesCrossed(image, QPoint(middle, 0), QPoint(0, 1), after.bottom()), 2);
        // Its left edge beside its upper and its lower part.
        for (const int y : {right1.center().y(), right2.center().y()})
            EXPECT_EQ(LinesCrossed(image, QPoint(0, y), QPoint(1, 0), top.left()), 1) << y;

        // "Zeilen löschen" on the top row: the merged cell keeps its text, one row high,
        // drawn with single edges.
        w.ClickAt(table->cellAt(0, 1).firstPosition());
        QAction* remove = RVControllerIfAny()->Action(QStringLiteral("rvActionTableDeleteRows1"));
        ASSERT_TRUE(remove);
        remove->trigger();
        widgetkit::ProcessEvents();
        ASSERT_EQ(table->rows(), 1);
        QTextCursor text = table->cellAt(0, 0).firstCursorPosition();
        text.setPosition(table->cellAt(0, 0).lastCursorPosition().position(), QTextCursor::KeepAnchor);
        EXPECT_EQ(text.selectedText(), QStringLiteral("oben"));
        const QRect right = w.Edit()->cursorRect(table->cellAt(0, 1).firstCursorPosition());
        const QImage left = Drawn(w.Edit());
        left.save(QStringLiteral("/tmp/rtfx/deleted.png"));
        EXPECT_EQ(LinesCrossed(left, QPoint(middle, 0), QPoint(0, 1), right.bottom() + 12), 2);
    }
}

namespace {

// A cell's side as the editor has it: "-" without a line, else its colour
// ("auto" without one), width and, when not solid, style.
QString SideOf(const QTextTableCellFormat& f, int width, int style, int brush)
{
    if (!f.hasProperty(style) || f.intProperty(style) == QTextFrameFormat::BorderStyle_None)
        return QStringLiteral("-");
    const QBrush b = f.brushProperty(brush);
    QString out = (b.style() == Qt::NoBrush ? QStringLiteral("auto") : b.color().name()) + QLatin1Char(' ') +
                  QString::number(f.doubleProperty(width));
    if (f.intProperty(style) != QTextFrameFormat::BorderStyle_Solid)
        out += QStringLiteral(" style %1").arg(f.intProperty(style));
    return out;
}

// Each cell of the table with its sides: top, left, bottom, right.
QStringList CellSides(const QTextTable* table)
{
    QStringList out;
    for (int r = 0; r < table->rows(); ++r)
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            if (cell.row() != r || cell.column() != c)
                continue;
            const QTextTableCellFormat f = cell.format().toTableCellFormat();
            out << QStringLiteral("%1,%2 %3x%4: %5 | %6 | %7 | %8")
                       .arg(r)
                       .arg(c)
                       .arg(cell.rowSpan())
                       .arg(cell.columnSpan())
                       .arg(SideOf(f, QTextFormat::TableCellTopBorder, QTextFormat::TableCellTopBorderStyle,
                                   QTextFormat::TableCellTopBorderBrush),
                            SideOf(f, QTextFormat::TableCellLeftBorder, QTextFormat::TableCellLeftBorderStyle,
                                   QTextFormat::TableCellLeftBorderBrush),
                            SideOf(f, QTextFormat::TableCellBottomBorder, QTextFormat::TableCellBottomBorderStyle,
                                   QTextFormat::TableCellBottomBorderBrush),
                            SideOf(f, QTextFormat::TableCellRightBorder, QTextFormat::TableCellRightBorderStyle,
                                   QTextFormat::TableCellRightBorderBrush));
        }
    return out;
}

// The colour a drawn pixel is of; empty for the paper, text grey and the grey grid lines.
QString LineColour(QRgb p)
{
    const int r = qRed(p), g = qGreen(p), b = qBlue(p);
    if (r > 160 && g < 100 && b < 100)
        return QStringLiteral("red");
    if (b > 160 && r < 100 && g < 100)
        return QStringLiteral("blue");
    if (g > 80 && r < 80 && b < 80)
        return QStringLiteral("green");
    if (r < 100 && g < 100 && b < 100)
        return QStringLiteral("black");
    return {};
}

// The lines a straight path through the image crosses, as "colour/pixels".
QStringList LinesOnPath(const QImage& image, QPoint from, QPoint step, int length)
{
    QStringList lines;
    QString last;
    int run = 0;
    for (int i = 0; i <= length; ++i) {
        const QPoint p = from + step * i;
        const QString colour = i < length && image.rect().contains(p) ? LineColour(image.pixel(p)) : QString();
        if (colour == last) {
            ++run;
            continue;
        }
        if (!last.isEmpty())
            lines << QStringLiteral("%1/%2").arg(last).arg(run);
        last = colour;
        run = 1;
    }
    return lines;
}

// Exported as RTF, opened and exported again: the same bytes, and the first
// table's cells have the sides they had. The bytes exported.
QByteArray SidesThroughRtf(UserWindow& w, const QStringList& sides)
{
    const QByteArray exported = w.ExportRtf();
    EXPECT_EQ(w.ReopenedAndExportedRtf().toStdString(), exported.toStdString());
    const QTextTable* table = FirstTable(w.Doc());
    EXPECT_TRUE(table);
    if (table)
        EXPECT_EQ(CellSides(table).join('\n').toStdString(), sides.join('\n').toStdString());
    return exported;
}

} // namespace

// A word processor's table whose cells have borders of their own: a thick red
// line on top, a green framed cell, a blue right edge, a merged cell and inner
// cells without lines. The editor has each cell's sides as the file gives them
// and draws them so; exported and opened again, the same sides and bytes.
TEST(EditorUse, CellsKeepTheirOwnBordersFromRtf)
{
    const QByteArray rtf = testsupport::ReadFile(testsupport::FixturePath(QStringLiteral("rtf/cellborders.rtf")));
    ASSERT_TRUE(rtf.startsWith("{\\rtf1"));
    UserWindow w;
    PasteRtf(w, rtf);
    QTextTable* table = FirstTable(w.Doc());
    ASSERT_TRUE(table);
    const QStringList sides = {
        QStringLiteral("0,0 1x1: #ff0000 3 | auto 1 | - | -"),
        QStringLiteral("0,1 1x1: #ff0000 3 | - | #008000 1 | -"),
        QStringLiteral("0,2 1x1: #ff0000 3 | - | - | #0000ff 1"),
        QStringLiteral("1,0 2x1: - | auto 1 | auto 1 | -"),
        QStringLiteral("1,1 1x1: #008000 1 | #008000 1 | #008000 1 | #008000 1"),
        QStringLiteral("1,2 1x1: - | #008000 1 | - | #0000ff 1"),
        QStringLiteral("2,1 1x1: #008000 1 | #008000 1 | auto 1 | -"),
        QStringLiteral("2,2 1x1: - | - | auto 1 | #0000ff 1"),
    };
    EXPECT_EQ(CellSides(table).join('\n').toStdString(), sides.join('\n').toStdString());

    // Drawn: down the middle of each column and across the middle of each row.
    const QImage image = Drawn(w.Edit());
    const QRect top = w.Edit()->cursorRect(QTextCursor(w.Doc()->firstBlock()));
    const QRect after = w.Edit()->cursorRect(QTextCursor(w.Doc()->lastBlock()));
    const auto cellAt = [&](int r, int c) { return w.Edit()->cursorRect(table->cellAt(r, c).firstCursorPosition()); };
    const int columnWidth = cellAt(0, 1).left() - cellAt(0, 0).left();
    const char* down[] = {"red/3 black/1", "red/3 green/1 green/1 black/1", "red/3 black/1"};
    for (int c = 0; c < 3; ++c) {
        const int x = cellAt(0, c).left() + columnWidth / 2;
        EXPECT_EQ(LinesOnPath(image, QPoint(x, top.bottom() + 1), QPoint(0, 1), after.top() - top.bottom() - 1)
                      .join(' ')
                      .toStdString(),
                  down[c])
            << "column " << c;
    }
    const char* across[] = {"black/1 blue/1", "black/1 green/1 green/1 blue/1", "black/1 green/1 blue/1"};
    for (int r = 0; r < 3; ++r) {
        const int y = cellAt(r, r == 2 ? 1 : 0).center().y();
        EXPECT_EQ(LinesOnPath(image, QPoint(0, y), QPoint(1, 0), image.width()).join(' ').toStdString(), across[r])
            << "row " << r;
    }

    const QByteArray exported = SidesThroughRtf(w, sides);
    EXPECT_TRUE(exported.contains("\\red255\\green0\\blue0;")) << exported.toStdString();
}

// A table of the editor with red cell lines, one cell without its bottom line
// ("Unterer Rahmen"): exported as RTF the lines keep their colour, opened again
// each cell has the sides it had, and exported again the bytes are the same.
TEST(EditorUse, ExportedCellLinesKeepTheirColour)
{
    UserWindow w;
    w.Type(QStringLiteral("Vor"));
    QTextCursor at = w.Edit()->textCursor();
    QTextTable* table = at.insertTable(2, 2);
    TRVTableProps props;
    props.BorderWidth = 1;
    props.BorderColor = RGBToTColor(200, 0, 0);
    props.CellBorderWidth = 1;
    props.CellBorderColor = RGBToTColor(200, 0, 0);
    SetTableProps(table, props);
    widgetkit::ProcessEvents();
    w.ClickAt(table->cellAt(0, 0).firstPosition());
    QAction* bottom = RVControllerIfAny()->Action(QStringLiteral("rvActionTableCellBottomBorder1"));
    ASSERT_TRUE(bottom);
    bottom->trigger();
    widgetkit::ProcessEvents();
    const QStringList sides = CellSides(table);
    ASSERT_EQ(sides.value(0).toStdString(), "0,0 1x1: #c80000 1 | #c80000 1 | - | #c80000 1");

    const QByteArray exported = SidesThroughRtf(w, sides);
    EXPECT_TRUE(exported.contains("\\red200\\green0\\blue0;")) << exported.toStdString();
    EXPECT_TRUE(exported.contains("\\clbrdrb\\brdrnone")) << exported.toStdString();
}

// A word processor's table whose cells stand at the top, in the middle and at the
// bottom of their row (as Writer writes a merged cell): pasted, each cell stands
// so; exported as RTF each keeps its place, and opened again the same bytes.
TEST(EditorUse, CellsKeepTheirPlaceInTheRowsHeightThroughRtf)
{
    const struct {
        QByteArray word;
        QTextCharFormat::VerticalAlignment align;
        QByteArray exported;   // the word written back, empty for none
    } cases[] = {
        {"", QTextCharFormat::AlignTop, ""},
        {"\\clvertalt", QTextCharFormat::AlignTop, ""},
        {"\\clvertalc", QTextCharFormat::AlignMiddle, "\\clvertalc"},
        {"\\clvertalb", QTextCharFormat::AlignBottom, "\\clvertalb"},
    };
    for (const auto& c : cases) {
        UserWindow w;
        PasteRtf(w, "{\\rtf1\\ansi\\trowd\\trgaph70" + c.word + "\\clbrdrt\\brdrs\\cellx3000\\cellx6000"
                    "\\pard\\intbl Zelle\\cell eins\\par zwei\\par drei\\cell\\row\\pard nach\\par}");
        QTextTable* table = FirstTable(w.Doc());
        ASSERT_TRUE(table) << c.word.toStdString();
        const auto alignOf = [&] {
            const QTextTableCell cell = FirstTable(w.Doc())->cellAt(0, 0);
            const QTextCharFormat::VerticalAlignment a = cell.format().verticalAlignment();
            return a == QTextCharFormat::AlignNormal ? QTextCharFormat::AlignTop : a;
        };
        EXPECT_EQ(alignOf(), c.align) << c.word.toStdString();
        // drawn: the cell's text stands below the row's top by as much as the place asks
        const int top = w.Edit()->cursorRect(table->cellAt(0, 1).firstCursorPosition()).top();
        const int at = w.Edit()->cursorRect(table->cellAt(0, 0).firstCursorPosition()).top();
        EXPECT_EQ(at > top, c.align != QTextCharFormat::AlignTop) << c.word.toStdString();

        const QByteArray exported = w.ExportRtf();
        EXPECT_EQ(exported.contains("\\clvertal"), !c.exported.isEmpty()) << exported.toStdString();
        if (!c.exported.isEmpty())
            EXPECT_TRUE(exported.contains(c.exported)) << exported.toStdString();
        EXPECT_EQ(w.ReopenedAndExportedRtf().toStdString(), exported.toStdString()) << c.word.toStdString();
        EXPECT_EQ(alignOf(), c.align) << c.word.toStdString();
    }
}

// Tab in the last cell adds a row that looks like one "Zeile unterhalb einfügen" adds.
TEST(EditorUse, TabInTheLastCellAddsARowWithTheTablesLook)
{
    UserWindow w;
    w.Type(QStringLiteral("Vor"));
    TFRVController* c = RVControllerIfAny();
    ASSERT_TRUE(c);
    // A table with borders, as "Tabelle einfügen" makes it.
    QTextCursor at = w.Edit()->textCursor();
    QTextTable* table = at.insertTable(1, 2);
    TRVTableProps props;
    props.BorderWidth = 1;
    props.CellBorderWidth = 1;
    SetTableProps(table, props);
    widgetkit::ProcessEvents();
    w.ClickAt(table->cellAt(0, 0).firstPosition());
    // The tool bar's command gives the look the Tab row must have.
    auto* below = c->Action(QStringLiteral("rvActionTableInsertRowsBelow1"));
    ASSERT_TRUE(below);
    below->setProperty("AllowMultiple", false);
    below->trigger();
    widgetkit::ProcessEvents();
    ASSERT_EQ(table->rows(), 2);
    w.ClickAt(table->cellAt(1, 1).firstPosition());
    w.Type(QStringLiteral("x"));
    w.Key(Qt::Key_Tab);
    ASSERT_EQ(table->rows(), 3);
    w.Type(QStringLiteral("neu"));
    for (int col = 0; col < 2; ++col) {
        SCOPED_TRACE(col);
        EXPECT_EQ(table->cellAt(2, col).format().toTableCellFormat(), table->cellAt(1, col).format().toTableCellFormat());
    }
    EXPECT_EQ(table->cellAt(2, 0).firstCursorPosition().block().text(), QStringLiteral("neu"));
    // One undo step takes the row and its text back.
    w.Key(Qt::Key_Z, Qt::ControlModifier);
    w.Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(table->rows(), 2);
}

// An address typed with umlauts becomes a web link that a PDF viewer opens as a
// web page: "http://" in front, the host in its ASCII form; the PDF names its author.
TEST(EditorUse, ATypedWebAddressIsAWebLinkInThePdf)
{
    UserWindow w;
    w.Type(QStringLiteral("Siehe www.beispiel-größe.de "));
    w.Type(QStringLiteral("und info@beispiel.de "));
    QStringList targets;
    for (auto it = w.Doc()->begin().begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().isAnchor())
            targets << it.fragment().charFormat().anchorHref();
    EXPECT_EQ(targets, (QStringList{QStringLiteral("http://www.beispiel-größe.de"),
                                    QStringLiteral("mailto:info@beispiel.de")}));

    const QByteArray pdf = w.ExportPdf();
    ASSERT_FALSE(pdf.isEmpty());
    const QByteArray ace = QUrl::toAce(QStringLiteral("www.beispiel-größe.de"));
    EXPECT_TRUE(pdf.contains("/URI (http://" + ace + ")")) << pdf.count("/URI");
    EXPECT_TRUE(pdf.contains("/URI (mailto:info@beispiel.de)"));
    EXPECT_EQ(pdf.count("/URI ("), 2);
    const QString info = QString::fromUtf8(pdfcheck::Run(QStringLiteral("pdfinfo"), {w.Chosen}));
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Author:\\s+Windows User\\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Creator:\\s+Tramvik\\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
}

// A key with Alt or Ctrl that is no shortcut types nothing: a selected link stays as it is.
// The characters of a German keyboard's AltGr replace the selection as typed ones do, Ctrl+V
// pastes, and Alt with the letter of a button ("&Vorschau") still presses it.
TEST(EditorUse, KeysWithAltOrCtrlTypeNoLetter)
{
    UserWindow w;
    w.Type(QStringLiteral("Siehe www.beispiel.de "));
    const QString text = w.Edit()->toPlainText();
    ASSERT_EQ(text, QStringLiteral("Siehe www.beispiel.de "));
    // the link selected from its end
    w.Key(Qt::Key_End);
    w.Key(Qt::Key_Left);
    for (int i = 0; i < 15; ++i)
        w.Key(Qt::Key_Left, Qt::ShiftModifier);
    ASSERT_EQ(w.Edit()->textCursor().selectedText(), QStringLiteral("www.beispiel.de"));
    QTextCursor link(w.Doc());
    link.setPosition(8);
    ASSERT_TRUE(link.charFormat().isAnchor());
    for (const widgetkit::TypedKey& c : widgetkit::CommandKeys()) {
        SCOPED_TRACE(c.what);
        widgetkit::SendKey(w.Edit(), c);
        // a key that opened a menu was a shortcut; the menu goes again
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        widgetkit::ProcessEvents();
        EXPECT_EQ(w.Edit()->toPlainText(), text);
        EXPECT_EQ(w.Edit()->textCursor().selectedText(), QStringLiteral("www.beispiel.de"));
        EXPECT_EQ(QApplication::focusWidget(), w.Edit());
    }
    QString typed = QStringLiteral("Siehe ");
    for (const widgetkit::TypedKey& c : widgetkit::GermanAltGrKeys()) {
        typed += c.text;
        widgetkit::SendKey(w.Edit(), c);
        EXPECT_EQ(w.Edit()->toPlainText(), typed + QStringLiteral(" ")) << c.what;
    }
    QApplication::clipboard()->setText(QStringLiteral(" Kiste"));
    w.Key(Qt::Key_V, Qt::ControlModifier);
    typed += QStringLiteral(" Kiste ");
    EXPECT_EQ(w.Edit()->toPlainText(), typed);

    bool previewed = false;
    NotePreview(previewed);
    w.Key(Qt::Key_V, Qt::AltModifier);
    SetModalFormHook({});
    EXPECT_TRUE(previewed);
    EXPECT_EQ(w.Edit()->toPlainText(), typed);
}

// A text put into the editor before it shows is laid out once, at the width it shows in:
// nothing of it at the width of the hidden editor first (its layout would then lie scattered
// in memory, which every key after walks). A key at its top goes in there.
TEST(EditorUse, ATextPutInBeforeTheEditorShowsIsLaidOutAtTheShownWidthOnly)
{
    TLongTextEdit edit;
    QTextCursor c(edit.document());
    for (int i = 0; i < 300; ++i) {
        if (i > 0)
            c.insertBlock();
        c.insertText(QStringLiteral("Absatz %1 mit so vielen Wörtern, dass er im Fenster umbricht: Schrauben, "
                                    "Muttern, Scheiben, Dübel, Winkel und Nägel in allen Größen.").arg(i));
    }
    const auto laidOut = [&] {
        int n = 0;
        for (QTextBlock b = edit.document()->begin(); b.isValid(); b = b.next())
            n += b.layout()->lineCount() > 0;
        return n;
    };
    EXPECT_EQ(laidOut(), 0);
    widgetkit::ShowOffscreen(&edit, QSize(420, 300));
    const QTextBlock first = edit.document()->firstBlock();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.layout()->lineCount() > 0; }, widgetkit::kStateWaitMs));
    EXPECT_EQ(edit.document()->textWidth(), edit.viewport()->width());
    EXPECT_EQ(first.layout()->lineAt(0).width(), edit.document()->textWidth() - 2 * edit.document()->documentMargin());
    EXPECT_GT(first.layout()->lineCount(), 1);
    edit.setFocus();
    edit.moveCursor(QTextCursor::Start);
    widgetkit::TypeText(&edit, QStringLiteral("x"));
    EXPECT_TRUE(edit.toPlainText().startsWith(QStringLiteral("xAbsatz 0 mit"))) << edit.toPlainText().left(40).toStdString();
    EXPECT_EQ(edit.textCursor().position(), 1);
}

// "Öffnen" of a text over the size limit says that the file is too large and
// names the limit; the text in the window stays as it was. "Datei einfügen" too.
TEST(EditorUse, AFileTooLargeToOpenIsSaidSoAndTheTextStays)
{
    UserWindow w;
    w.Type(QStringLiteral("Mein Text"));
    testsupport::TempFolder files;
    w.Chosen = files.file(QStringLiteral("gross.txt"));
    {
        QFile big(w.Chosen);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(40LL * 1024 * 1024));
    }
    w.ChosenFilter = QStringLiteral("Text Dateien - Automatische Auswahl (*.txt)");
    w.Answers = {QStringLiteral("Nein")};
    w.Key(Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(w.Boxes.size(), 2) << w.BoxTexts().join('\n').toStdString();
    EXPECT_EQ(w.Boxes[0].text, QStringLiteral("Änderungen in Langtext speichern?"));
    EXPECT_TRUE(w.Boxes[1].text.contains(QStringLiteral("Die Datei ist zu groß."))) << w.Boxes[1].text.toStdString();
    EXPECT_TRUE(w.Boxes[1].text.contains(QStringLiteral("gross.txt")));
    EXPECT_TRUE(w.Boxes[1].text.contains(QStringLiteral("bis 32 MB geöffnet werden")));
    EXPECT_EQ(w.Boxes[1].caption, QStringLiteral("Fehler"));
    EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("Mein Text"));
    EXPECT_TRUE(w.Doc()->isModified());

    TMenuItem* insertFile = UserWindow::Item(w.Window->MNU_RVEDIT, QStringLiteral("Datei"));
    ASSERT_TRUE(insertFile);
    insertFile->trigger();
    widgetkit::ProcessEvents();
    ASSERT_EQ(w.Boxes.size(), 3);
    EXPECT_TRUE(w.Boxes[2].text.contains(QStringLiteral("bis 32 MB eingefügt werden")));
    EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("Mein Text"));
}

// After "Vorschau" → "Schließen" the keys go into the text again.
TEST(EditorUse, AfterThePreviewTheKeysGoIntoTheText)
{
    UserWindow w;
    w.Type(QStringLiteral("Anfang"));
    EXPECT_EQ(PreviewPages(w), 1);
    EXPECT_EQ(QApplication::focusWidget(), w.Edit());
    w.Type(QStringLiteral(" weiter"));
    EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("Anfang weiter"));
}

namespace {

// Ctrl+H, then the find text, Tab and the replacement typed into "Ersetzen"; null when it did not open.
TrvaReplaceDialog* OpenReplace(UserWindow& w, const QString& find, const QString& by)
{
    w.Key(Qt::Key_H, Qt::ControlModifier);
    auto* replace = qobject_cast<TrvActionReplace*>(RVControllerIfAny()->Action(QStringLiteral("rvActionReplace1")));
    if (!replace || !replace->ReplaceDialog)
        return nullptr;
    TrvaReplaceDialog* dialog = replace->ReplaceDialog;
    UserWindow::Activate(dialog);
    dialog->FindEdit->setFocus();
    dialog->FindEdit->clear();
    UserWindow::Type(find);
    UserWindow::Key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog->ReplaceEdit);
    UserWindow::Type(by);
    return dialog;
}

// The message box forms that ask are answered with Enter, their texts noted in `questions`.
void AnswerQuestionsWithEnter(QStringList& questions)
{
    SetModalFormHook([&questions](TForm* form) -> std::optional<int> {
        auto* box = qobject_cast<TFSB_BOX*>(form);
        if (!box)
            return std::nullopt;
        QTimer::singleShot(0, box, [&questions, box] {
            UserWindow::Activate(box);
            questions << box->TextLabel->DisplayText();
            UserWindow::Key(Qt::Key_Return);
        });
        return std::nullopt;
    });
}

// Esc closes the replace dialog and nothing else: no box, the editor stays.
void EscClosesOnlyTheReplaceDialog(UserWindow& w, TrvaReplaceDialog* dialog)
{
    SetMessageBoxHook([&](const TMessageBoxRequest& r) {
        w.Boxes << r;
        return TMessageBoxAnswer{};
    });
    UserWindow::Key(Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(w.Window->isVisible());
    EXPECT_TRUE(w.Boxes.isEmpty()) << w.BoxTexts().join('\n').toStdString();
}

} // namespace

// "Alle ersetzen" ends with an information; the keys stay in "Ersetzen", where
// Esc closes that dialog and nothing else (no save question, the editor stays).
TEST(EditorUse, AfterTheReplaceSummaryEscClosesOnlyTheReplaceDialog)
{
    UserWindow w;
    w.Type(QStringLiteral("Rad und Rad"));
    w.Key(Qt::Key_Home, Qt::ControlModifier);
    TrvaReplaceDialog* dialog = OpenReplace(w, QStringLiteral("Rad"), QStringLiteral("Rolle"));
    ASSERT_TRUE(dialog);
    {
        rvatest::ShownBoxes boxes(true);
        w.Click(dialog->ReplaceAllButton);
        EXPECT_EQ(boxes.Texts, QStringList{QStringLiteral("2 Einträge ersetzt.")});
        EXPECT_EQ(boxes.Icons, QList<QMessageBox::Icon>{QMessageBox::Information});
    }
    EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("Rolle und Rolle"));
    EXPECT_EQ(QApplication::activeWindow(), dialog);
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget()->window(), dialog);
    EscClosesOnlyTheReplaceDialog(w, dialog);
}

// With the caret at the text's end, "Alle ersetzen" and "Weitersuchen" ask whether
// to go on at the start (answered with Enter) and end with an information (Enter);
// the keys are back in "Ersetzen", where Esc closes that dialog and nothing else.
TEST(EditorUse, AfterTheWrapQuestionAndTheLastBoxEscClosesOnlyTheReplaceDialog)
{
    struct Case {
        const char* find;
        bool all;
        QString box, text;
    } cases[] = {
        {"Rad", true, QStringLiteral("2 Einträge ersetzt."), QStringLiteral("Rolle und Rolle\nEnde")},
        {"Rahmen", false, QStringLiteral("Suchtext 'Rahmen' nicht gefunden."), QStringLiteral("Rad und Rad\nEnde")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.find);
        UserWindow w;
        w.Type(QStringLiteral("Rad und Rad"));
        w.Key(Qt::Key_Return);
        w.Type(QStringLiteral("Ende"));
        TrvaReplaceDialog* dialog = OpenReplace(w, QString::fromUtf8(c.find), QStringLiteral("Rolle"));
        ASSERT_TRUE(dialog);
        QStringList questions;
        AnswerQuestionsWithEnter(questions);
        {
            rvatest::ShownBoxes boxes(true);
            w.Click(c.all ? dialog->ReplaceAllButton : dialog->FindNextButton);
            EXPECT_EQ(boxes.Texts, QStringList{c.box});
        }
        SetModalFormHook({});
        ASSERT_EQ(questions.size(), 1);
        EXPECT_TRUE(questions[0].contains(QStringLiteral("Am Beginn des Dokuments fortsetzen?")));
        EXPECT_EQ(w.Edit()->toPlainText(), c.text);
        ASSERT_EQ(QApplication::activeWindow(), dialog);
        ASSERT_TRUE(QApplication::focusWidget());
        EXPECT_EQ(QApplication::focusWidget()->window(), dialog);
        EscClosesOnlyTheReplaceDialog(w, dialog);
    }
}

namespace {

// The dialog that the key opened: shown and active by itself, its find text typed.
TrvaSearchDialog* OpenSearchDialog(Qt::Key key, const QString& find)
{
    UserWindow::Key(key, Qt::ControlModifier);
    QObject* action = RVControllerIfAny()->Action(
        key == Qt::Key_F ? QStringLiteral("rvActionFind1") : QStringLiteral("rvActionReplace1"));
    TrvaSearchDialog* dialog = nullptr;
    if (auto* find = qobject_cast<TrvActionFind*>(action))
        dialog = find->FindDialog;
    else if (auto* replace = qobject_cast<TrvActionReplace*>(action))
        dialog = replace->ReplaceDialog;
    if (!dialog || !QTest::qWaitForWindowActive(dialog, widgetkit::kStateWaitMs) || QApplication::focusWidget() != dialog->FindEdit)
        return nullptr;
    UserWindow::Type(find);
    return dialog;
}

} // namespace

// However "Suchen" and "Ersetzen" close (Esc, "Abbrechen" clicked, the close box, after a
// search or a replacement), the letters typed next stand in the text at the caret: the
// editor window has the keys again, also where no window manager hands them back.
TEST(EditorUse, AfterTheFindAndReplaceDialogsTheKeysGoIntoTheText)
{
    using Step = std::function<void(UserWindow&, TrvaSearchDialog*)>;
    const Step esc = [](UserWindow&, TrvaSearchDialog*) { UserWindow::Key(Qt::Key_Escape); };
    const Step cancelClicked = [](UserWindow& w, TrvaSearchDialog* d) { w.Click(d->CancelButton); };
    const Step closeBox = [](UserWindow&, TrvaSearchDialog* d) {
        d->close();
        widgetkit::ProcessEvents();
    };
    const Step findClicked = [](UserWindow& w, TrvaSearchDialog* d) { w.Click(d->FindNextButton); };
    const Step replaceClicked = [](UserWindow& w, TrvaSearchDialog* d) { w.Click(d->ReplaceButton); };
    const Step enter = [](UserWindow&, TrvaSearchDialog*) { UserWindow::Key(Qt::Key_Return); };
    const struct {
        const char* name;
        Qt::Key open;
        QList<Step> steps;
        const char* after;   // the text once "x" is typed after the dialog closed
    } cases[] = {
        {"Suchen, Esc", Qt::Key_F, {esc}, "Anfang xEnde"},
        {"Suchen, Abbrechen clicked", Qt::Key_F, {cancelClicked}, "Anfang xEnde"},
        {"Suchen, the close box", Qt::Key_F, {closeBox}, "Anfang xEnde"},
        // what was found is selected: the letter takes its place
        {"Suchen, Enter, Esc", Qt::Key_F, {enter, esc}, "Anfang x"},
        {"Suchen, Weitersuchen clicked, Abbrechen clicked", Qt::Key_F, {findClicked, cancelClicked}, "Anfang x"},
        {"Ersetzen, Esc", Qt::Key_H, {esc}, "Anfang xEnde"},
        {"Ersetzen, Abbrechen clicked", Qt::Key_H, {cancelClicked}, "Anfang xEnde"},
        {"Ersetzen, the close box", Qt::Key_H, {closeBox}, "Anfang xEnde"},
        {"Ersetzen, Weitersuchen and Ersetzen clicked, Esc", Qt::Key_H, {findClicked, replaceClicked, esc},
         "Anfang Schlussx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserWindow w;
        UserWindow::Type(QStringLiteral("Anfang Ende"));
        UserWindow::Key(Qt::Key_Home);
        for (int i = 0; i < 7; ++i)
            UserWindow::Key(Qt::Key_Right);
        TrvaSearchDialog* dialog = OpenSearchDialog(c.open, QStringLiteral("Ende"));
        ASSERT_TRUE(dialog);
        if (dialog->ReplaceEdit) {
            UserWindow::Key(Qt::Key_Tab);
            UserWindow::Type(QStringLiteral("Schluss"));
        }
        for (const Step& step : c.steps) {
            ASSERT_TRUE(dialog->isVisible());
            step(w, dialog);
        }
        EXPECT_FALSE(dialog->isVisible());
        if (!QApplication::activeWindow()) {
            ADD_FAILURE() << "the keys go nowhere";
            continue;
        }
        EXPECT_EQ(QApplication::activeWindow(), w.Window.get());
        EXPECT_EQ(QApplication::focusWidget(), w.Edit());
        UserWindow::Type(QStringLiteral("x"));
        EXPECT_EQ(w.Edit()->toPlainText(), QString::fromUtf8(c.after));
    }
}

// "Link einfügen, ändern" opens over the editor, not in a corner of the screen.
TEST(EditorUse, TheLinkDialogOpensOverTheEditor)
{
    UserWindow w;
    w.Window->move(120, 80);
    widgetkit::ProcessEvents();
    QRect shownAt;
    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        auto* link = qobject_cast<TTRVActionPropertyHyperLink*>(form);
        if (!link)
            return std::nullopt;
        QTimer::singleShot(0, link, [&, link] {
            shownAt = link->frameGeometry();
            widgetkit::MouseClick(link->btnCancel, link->btnCancel->rect().center());
        });
        return std::nullopt;
    });
    TMenuItem* item = UserWindow::Item(w.Window->MNU_RVEDIT, QStringLiteral("Hyperlink"));
    ASSERT_TRUE(item);
    item->trigger();
    widgetkit::ProcessEvents();
    ASSERT_FALSE(shownAt.isNull());
    const QPoint offset = shownAt.center() - w.Window->frameGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 2) << shownAt.x() << "," << shownAt.y();
    EXPECT_EQ(QApplication::focusWidget(), w.Edit());
}

// "Link einfügen, ändern" opened from the menu takes the keys at once: typed text goes
// into its first field, Esc closes it, and the keys are back in the text.
TEST(EditorUse, TheLinkDialogTakesTheKeysAndEscClosesIt)
{
    UserWindow w;
    QString typed;
    bool active = false;
    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        auto* link = qobject_cast<TTRVActionPropertyHyperLink*>(form);
        if (!link)
            return std::nullopt;
        QTimer::singleShot(0, link, [&, link] {
            active = QTest::qWaitForWindowActive(link, widgetkit::kStateWaitMs);
            QWidget* focus = QApplication::focusWidget();
            if (!active || !focus || focus->window() != link) {
                link->done(mrCancel);
                return;
            }
            UserWindow::Type(QStringLiteral("Probe"));
            typed = link->txtText->text();
            UserWindow::Key(Qt::Key_Escape);
        });
        return std::nullopt;
    });
    TMenuItem* item = UserWindow::Item(w.Window->MNU_RVEDIT, QStringLiteral("Hyperlink"));
    ASSERT_TRUE(item);
    item->trigger();
    widgetkit::ProcessEvents();
    SetModalFormHook({});
    EXPECT_TRUE(active);
    EXPECT_EQ(typed, QStringLiteral("Probe"));
    EXPECT_EQ(QApplication::focusWidget(), w.Edit());
    w.Type(QStringLiteral("x"));
    EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("x"));
}

// Esc closes "Vorgaben" from its number fields, keeping the stored values.
TEST(EditorUse, EscClosesTheDefaultsDialog)
{
    UserWindow w;
    bool shown = false, closedByEsc = false;
    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        auto* setup = qobject_cast<TSetupDlg*>(form);
        if (!setup)
            return std::nullopt;
        QTimer::singleShot(0, setup, [&, setup] {
            shown = true;
            UserWindow::Activate(setup);
            setup->DCFloatEditX->setFocus();
            QTest::keyClicks(setup->DCFloatEditX, "7");
            UserWindow::Key(Qt::Key_Escape);
            closedByEsc = !setup->isVisible();
            if (setup->isVisible())
                setup->done(mrCancel);
        });
        return std::nullopt;
    });
    ASSERT_TRUE(w.Window->MNU_SETUP);
    w.Window->MNU_SETUP->trigger();
    widgetkit::ProcessEvents();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(closedByEsc);
}

namespace {

// The pop-up menu open now (closed with Esc by the caller), or none.
QMenu* OpenMenu()
{
    widgetkit::ProcessEvents();
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

void CloseMenus()
{
    for (int i = 0; i < 3 && QApplication::activePopupWidget(); ++i) {
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        widgetkit::ProcessEvents();
    }
}

} // namespace

// Without a printer "Drucken..." in the "Datei" menu is off and says why when the mouse
// rests on it; "Druckvorschau" stays on. With a printer again it is on and says nothing.
TEST(EditorUse, PrintWithoutAPrinterIsOffAndSaysWhy)
{
    UserWindow w;
    FinalizePrinterCache();
    SetPrinterSystem(std::make_shared<NoPrinter>());
    w.Type(QStringLiteral("Text"));
    const auto tipOver = [&](const QString& caption) {
        w.Edit()->setFocus();
        UserWindow::Key(Qt::Key_D, Qt::AltModifier);
        QMenu* menu = OpenMenu();
        EXPECT_EQ(menu, w.Window->MNU_FILE->SubMenu());
        TMenuItem* item = UserWindow::Item(w.Window->MNU_FILE, caption);
        if (!menu || !item)
            return std::make_pair(false, QStringLiteral("kein Menü"));
        const QPoint at = menu->actionGeometry(item).center();
        QHelpEvent help(QEvent::ToolTip, at, menu->mapToGlobal(at));
        QApplication::sendEvent(menu, &help);
        const auto seen = std::make_pair(item->isEnabled(), QToolTip::isVisible() ? QToolTip::text() : QString());
        QToolTip::hideText();
        CloseMenus();
        return seen;
    };
    EXPECT_EQ(tipOver(QStringLiteral("Drucken...")), std::make_pair(false, QStringLiteral("Kein Drucker eingerichtet")));
    EXPECT_EQ(tipOver(QStringLiteral("Druckvorschau")), std::make_pair(true, QString()));

    FinalizePrinterCache();
    SetPrinterSystem(std::make_shared<OnePrinter>());
    w.Type(QStringLiteral(" mehr"));
    EXPECT_EQ(tipOver(QStringLiteral("Drucken...")), std::make_pair(true, QString()));
}

// The menu bar and the context menu are reached by keyboard: Alt with a menu's
// first letter opens it, F10 the first one, Alt alone then Down the first one,
// Shift+F10 the context menu at the caret. None of them types into the text.
TEST(EditorUse, MenusOpenByKeyboard)
{
    UserWindow w;
    w.Type(QStringLiteral("Text"));
    ASSERT_TRUE(w.Window->MainMenu->isVisible());
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        TMenuItem* menu;
    } cases[] = {
        {Qt::Key_D, Qt::AltModifier, w.Window->MNU_FILE},
        {Qt::Key_B, Qt::AltModifier, w.Window->MNU_RVEDIT},
        {Qt::Key_F10, Qt::NoModifier, w.Window->MNU_FILE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(QKeyCombination(c.modifiers, c.key)).toString().toStdString());
        w.Edit()->setFocus();
        UserWindow::Key(c.key, c.modifiers);
        QMenu* menu = OpenMenu();
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu, c.menu->SubMenu());
        // Down and Enter run the menu's first command: the menu is worked by keys.
        EXPECT_FALSE(menu->actions().isEmpty());
        CloseMenus();
        EXPECT_FALSE(QApplication::activePopupWidget());
    }
    // Alt pressed and released alone marks the first menu; Down opens it. X11 sends
    // the press without the Alt modifier and the release with it.
    QWindow* window = w.Window->windowHandle();
    const QPair<Qt::KeyboardModifiers, Qt::KeyboardModifiers> alts[] = {{Qt::AltModifier, Qt::NoModifier},
                                                                        {Qt::NoModifier, Qt::AltModifier}};
    for (const auto& [press, release] : alts) {
        SCOPED_TRACE(int(press));
        w.Edit()->setFocus();
        QTest::sendKeyEvent(QTest::Press, window, Qt::Key_Alt, QString(), press);
        QTest::sendKeyEvent(QTest::Release, window, Qt::Key_Alt, QString(), release);
        widgetkit::ProcessEvents();
        EXPECT_EQ(w.Window->MainMenu->activeAction(), w.Window->MNU_FILE);
        UserWindow::Key(Qt::Key_Down);
        QMenu* first = OpenMenu();
        ASSERT_TRUE(first);
        EXPECT_EQ(first, w.Window->MNU_FILE->SubMenu());
        CloseMenus();
        UserWindow::Key(Qt::Key_Escape);   // leaves the menu bar's keyboard mode
    }
    // Shift+F10 in the text: the context menu.
    // The context menu runs its own loop: it is looked at and closed from inside.
    w.Edit()->setFocus();
    QString contextClass;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* context = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!context)
            return;
        watch.stop();
        contextClass = QString::fromLatin1(context->metaObject()->className());
        context->close();
    });
    watch.start(10);
    UserWindow::Key(Qt::Key_F10, Qt::ShiftModifier);
    watch.stop();
    EXPECT_EQ(contextClass, QStringLiteral("TRVAPopupMenu"));
    EXPECT_FALSE(QApplication::activePopupWidget());
    EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("Text"));
}

// Alt pressed and released alone marks "Datei"; the arrows, Enter and the items' own
// letters then reach the commands, and Esc leaves the bar for the text at its caret,
// the window staying open. The keys come as X11 sends them: the press without the Alt
// modifier, the release with it.
TEST(EditorUse, AltAloneLeadsThroughTheMenusAndEscBackToTheText)
{
    UserWindow w;
    TypeAPageBreakBeforeB(w);
    ASSERT_EQ(BreakParagraphs(w.Doc()), QStringList{QStringLiteral("Absatz B")});
    TDefaultLongTextEditor* window = w.Window.get();
    const auto altAlone = [window] {
        QTest::sendKeyEvent(QTest::Press, window->windowHandle(), Qt::Key_Alt, QString(), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, window->windowHandle(), Qt::Key_Alt, QString(), Qt::AltModifier);
        widgetkit::ProcessEvents();
    };
    const auto backInTheText = [&](const char* step) {
        SCOPED_TRACE(step);
        EXPECT_FALSE(QApplication::activePopupWidget());
        EXPECT_EQ(window->MainMenu->activeAction(), nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), w.Edit());
    };

    altAlone();
    EXPECT_EQ(window->MainMenu->activeAction(), window->MNU_FILE);
    EXPECT_FALSE(QApplication::activePopupWidget());
    UserWindow::Key(Qt::Key_Escape);
    backInTheText("Esc");
    w.Type(QStringLiteral("!"));
    EXPECT_EQ(w.Doc()->findBlockByNumber(1).text(), QStringLiteral("Absatz B!"));

    // Right, Down and Enter: the first item of "Bearbeiten" is ticked.
    altAlone();
    UserWindow::Key(Qt::Key_Right);
    EXPECT_EQ(window->MainMenu->activeAction(), window->MNU_RVEDIT);
    UserWindow::Key(Qt::Key_Down);
    ASSERT_EQ(QApplication::activePopupWidget(), window->MNU_RVEDIT->SubMenu());
    UserWindow::Key(Qt::Key_Return);
    EXPECT_TRUE(window->MNU_NOSHRINK->Checked());
    backInTheText("Enter");

    // An item's own letter runs it: "Seitenumbruch l&öschen".
    altAlone();
    UserWindow::Key(Qt::Key_Right);
    UserWindow::Key(Qt::Key_Down);
    ASSERT_EQ(QApplication::activePopupWidget(), window->MNU_RVEDIT->SubMenu());
    QTest::sendKeyEvent(QTest::Click, QApplication::activePopupWidget()->windowHandle(), Qt::Key(0xD6),
                        QStringLiteral("ö"), Qt::NoModifier);
    widgetkit::ProcessEvents();
    EXPECT_TRUE(BreakParagraphs(w.Doc()).isEmpty());
    backInTheText("letter");
    EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("Absatz A\nAbsatz B!"));
}

// Esc at a question of the window (closing, saving or previewing with too high a picture, a new
// or another document over a changed one; each asked with the program's own box) goes back to
// the writing: the focus is in the text at its caret, the keys typed next stand there, and no
// button behind the box takes them.
TEST(EditorUse, EscAtAQuestionGoesOnWritingAtTheCaret)
{
    const auto tallPicture = [](UserWindow& w) {
        QTextCursor c(w.Doc());
        c.movePosition(QTextCursor::End);
        QTextImageFormat f;
        f.setName(AddPictureResource(w.Doc(), EncodedPicture(4, 2000, "PNG", Qt::red)));
        c.insertImage(f);
    };
    const struct {
        const char* name;
        bool tall;
        std::function<void(UserWindow&)> ask;
        Qt::Key answer = Qt::Key_Escape;   // else Alt with this button's letter
        const char* after = "Anfang xEnde";   // the text starts so once "x" is typed after the box
    } cases[] = {
        {"Schließen clicked", false, [](UserWindow& w) { w.Click(w.Window->FCLOSE); }},
        {"Esc in the text", false, [](UserWindow&) { UserWindow::Key(Qt::Key_Escape); }},
        {"the window's close box", false, [](UserWindow& w) { w.Window->close(); }},
        {"Speichern clicked", true, [](UserWindow& w) { w.Click(w.Window->FOK); }},
        {"Alt+S", true, [](UserWindow&) { UserWindow::Key(Qt::Key_S, Qt::AltModifier); }},
        {"Vorschau clicked", true, [](UserWindow& w) { w.Click(w.Window->FPREVIEW); }},
        {"Ctrl+N", false, [](UserWindow&) { UserWindow::Key(Qt::Key_N, Qt::ControlModifier); }},
        {"Ctrl+O", false, [](UserWindow&) { UserWindow::Key(Qt::Key_O, Qt::ControlModifier); }},
        // The program's box takes its Alt letters: "&Abbrechen" as Esc, "&Nein" starts the new text.
        {"Ctrl+N, Alt+A", false, [](UserWindow&) { UserWindow::Key(Qt::Key_N, Qt::ControlModifier); }, Qt::Key_A},
        {"Ctrl+N, Alt+N", false, [](UserWindow&) { UserWindow::Key(Qt::Key_N, Qt::ControlModifier); }, Qt::Key_N,
         "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserWindow w;
        SetMessageBoxHook({});   // the real box, answered by its own Esc
        UserWindow::Type(QStringLiteral("Anfang Ende"));
        if (c.tall)
            tallPicture(w);
        UserWindow::Key(Qt::Key_Home);
        for (int i = 0; i < 7; ++i)
            UserWindow::Key(Qt::Key_Right);
        // Esc to the box as it shows, at the widget that has its focus, or the Alt letter.
        QString asked;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box || !box->isVisible())
                return;
            watch.stop();
            asked = QString::fromLatin1(box->metaObject()->className());
            UserWindow::Activate(box);
            if (c.answer != Qt::Key_Escape) {
                QTest::keyClick(box->windowHandle(), c.answer, Qt::AltModifier);
                widgetkit::ProcessEvents();
                if (QApplication::activeModalWidget() != box)
                    return;
            }
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Escape);
        });
        watch.start(20);
        c.ask(w);
        ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }, widgetkit::kStateWaitMs));
        watch.stop();
        widgetkit::ProcessEvents();
        EXPECT_EQ(asked, QStringLiteral("TFSB_BOX"));   // the program's own box
        ASSERT_TRUE(w.Window->isVisible());
        // the window has the keys again by itself, also where no window manager hands them back
        ASSERT_EQ(QApplication::activeWindow(), w.Window.get());
        EXPECT_EQ(QApplication::focusWidget(), w.Edit());
        UserWindow::Type(QStringLiteral("x"));
        EXPECT_TRUE(w.Window->isVisible());
        EXPECT_TRUE(w.Edit()->toPlainText().startsWith(QString::fromUtf8(c.after)))
            << w.Edit()->toPlainText().toStdString();
        SetMessageBoxHook([](const TMessageBoxRequest&) {   // the window's own close at the end
            TMessageBoxAnswer a;
            a.text = QStringLiteral("Nein");
            return a;
        });
    }
}

// Every file dialog of the window speaks German: its title, its labels and its buttons,
// whether Qt's own translations are loaded or not. An "&" of a label is its Alt letter
// (Alt+T: the file type), never shown; after the dialog the window has the keys again.
TEST(EditorUse, FileDialogsHaveGermanTitlesAndButtons)
{
    UserWindow w;
    SetFileDialogAnswerHook({});   // the real dialogs
    TFRVController* c = RVControllerIfAny();
    ASSERT_TRUE(c);
    QList<TMenuItem*> items;
    for (const TRVActionId id :
         {TRVActionId::Open, TRVActionId::SaveAs, TRVActionId::Export, TRVActionId::InsertFile, TRVActionId::InsertPicture})
        for (TMenuItem* menu : {w.Window->MNU_FILE, w.Window->MNU_RVEDIT})
            if (TMenuItem* item = UserWindow::Item(menu, c->Action(id)->text().remove(u'&')))
                items << item;
    items << UserWindow::Item(w.Window->MNU_FILE, QStringLiteral("Dokument von der Festplatte öffnen"))
          << w.Window->MNU_SHEETIMPORT;
    ASSERT_EQ(items.size(), 7);
    static const QStringList english = {QStringLiteral("Save"), QStringLiteral("Open"), QStringLiteral("Cancel"),
                                        QStringLiteral("Look in"), QStringLiteral("File name"),
                                        QStringLiteral("Files of type"), QStringLiteral("Choose")};
    for (TMenuItem* item : items) {
        SCOPED_TRACE(item->Caption().toStdString());
        QStringList shown, unbound, literal;
        bool typeByAltT = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            watch.stop();
            shown << dialog->windowTitle();
            for (QLabel* l : dialog->findChildren<QLabel*>())
                if (l->isVisible()) {
                    shown << l->text();
                    // A marked letter is an Alt letter: the label leads to its field, no "&" shows.
                    if (!QKeySequence::mnemonic(l->text()).isEmpty())
                        unbound << (l->buddy() ? QString() : l->text());
                    if (l->text().contains(u'&') && !l->buddy())
                        literal << l->text();
                }
            for (QAbstractButton* b : dialog->findChildren<QPushButton*>())
                if (b->isVisible())
                    shown << b->text();
            UserWindow::Activate(dialog);
            QTest::keyClick(dialog->windowHandle(), Qt::Key_T, Qt::AltModifier);
            typeByAltT = QApplication::focusWidget() &&
                         QApplication::focusWidget() == dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            dialog->reject();
        });
        watch.start(10);
        item->trigger();
        widgetkit::ProcessEvents();
        watch.stop();
        ASSERT_FALSE(shown.isEmpty()) << "no file dialog";
        EXPECT_TRUE(literal.isEmpty()) << literal.join(" | ").toStdString();
        EXPECT_TRUE(typeByAltT);
        EXPECT_EQ(QApplication::activeWindow(), w.Window.get());
        EXPECT_EQ(QApplication::focusWidget(), w.Edit());
        EXPECT_FALSE(shown.first().isEmpty());
        for (const QString& text : shown)
            for (const QString& word : english)
                EXPECT_FALSE(text.contains(word, Qt::CaseInsensitive)) << shown.join(" | ").toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("Abbrechen"))) << shown.join(" | ").toStdString();
        EXPECT_FALSE(unbound.isEmpty());
        EXPECT_EQ(unbound.join(QString()), QString()) << unbound.join(" | ").toStdString();
    }
}

// A name typed without extension takes the chosen type's: the dialog asks before it replaces
// the file of that full name, and "Nein" leaves it as it was.
TEST(EditorUse, ExportAsksBeforeReplacingTheFileItsTypeNames)
{
    UserWindow w;
    w.Type(QStringLiteral("Neuer Text"));
    SetFileDialogAnswerHook({});   // the real dialog
    testsupport::TempFolder files;
    const QString target = testsupport::WriteFile(files.file(QStringLiteral("exp.rtf")), "alt");
    QString question;
    int step = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && step == 0) {
            step = 1;
            dialog->setDirectory(files.path());
            UserWindow::Activate(dialog);
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(types && name);
            types->setFocus();
            for (int i = 0; i < types->count() && !types->currentText().contains(QStringLiteral("RichText")); ++i)
                QTest::keyClick(types, Qt::Key_Down);
            ASSERT_TRUE(types->currentText().contains(QStringLiteral("RichText"))) << types->currentText().toStdString();
            name->setFocus();
            name->selectAll();
            QTest::keyClicks(name, QStringLiteral("exp"));
            // out of this tick: the question runs its own loop, in which the watch must tick again
            QTimer::singleShot(0, name, [name] { QTest::keyClick(name, Qt::Key_Return); });
        } else if (auto* box = qobject_cast<QMessageBox*>(modal); box && step == 1) {
            step = 2;
            question = box->text();
            QTest::keyClick(box, Qt::Key_Escape);
        } else if (auto* again = qobject_cast<QFileDialog*>(modal); again && step == 2) {
            step = 3;
            again->reject();
        }
    });
    watch.start(20);
    UserWindow::Item(w.Window->MNU_FILE, RVControllerIfAny()->Action(TRVActionId::Export)->text().remove(u'&'))->trigger();
    widgetkit::ProcessEvents();
    watch.stop();
    EXPECT_EQ(step, 3);
    EXPECT_TRUE(question.contains(QStringLiteral("exp.rtf"))) << question.toStdString();
    EXPECT_EQ(testsupport::ReadFile(target), QByteArray("alt"));
}

// A text written in Windows-1252 ("Exportieren" or "Speichern unter" as "Text Dateien (*.txt)")
// names the characters it would write as "?" and asks first: "Nein" writes nothing, "Ja" writes
// them so. A text that fits and the Unicode text ask nothing.
TEST(EditorUse, TextInWindows1252NamesTheCharactersItCannotWrite)
{
    UserWindow w;
    const QString ansi = QStringLiteral("Text Dateien (*.txt)");
    w.Type(QStringLiteral("Preis € 5 äöü"));
    ASSERT_TRUE(w.Export(QStringLiteral("passt.txt"), ansi));
    EXPECT_EQ(w.BoxTexts(), QStringList());
    EXPECT_TRUE(testsupport::ReadFile(w.Chosen).startsWith("Preis \x80 5 \xE4\xF6\xFC"));

    w.Type(QStringLiteral(" ≥ → Ω"));
    const struct {
        const char* answer;
        bool written;
    } cases[] = {{"Nein", false}, {"Ja", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        const QString name = QStringLiteral("export-%1.txt").arg(QLatin1String(c.answer));
        w.Boxes.clear();
        w.Answers = {QLatin1String(c.answer)};
        ASSERT_TRUE(w.Export(name, ansi));
        ASSERT_EQ(w.Boxes.size(), 1) << w.BoxTexts().join('\n').toStdString();
        EXPECT_TRUE(w.Boxes[0].text.contains(QStringLiteral("≥→Ω"))) << w.Boxes[0].text.toStdString();
        EXPECT_TRUE(w.Boxes[0].text.contains(QStringLiteral("„?“"))) << w.Boxes[0].text.toStdString();
        EXPECT_EQ(QFileInfo::exists(w.Chosen), c.written);
        if (c.written)
            EXPECT_TRUE(testsupport::ReadFile(w.Chosen).startsWith("Preis \x80 5 \xE4\xF6\xFC ? ? ?"));
    }
    // "Speichern unter" as the same type asks too, after its question on the format; "Nein"
    // writes nothing.
    w.Boxes.clear();
    w.Answers = {QStringLiteral("Ja"), QStringLiteral("Nein")};
    w.Chosen = w.exports.file(QStringLiteral("kopie.txt"));
    w.ChosenFilter = ansi;
    TMenuItem* saveAs = UserWindow::Item(w.Window->MNU_FILE, QStringLiteral("Speichern Unter"));
    ASSERT_TRUE(saveAs);
    saveAs->trigger();
    widgetkit::ProcessEvents();
    ASSERT_EQ(w.Boxes.size(), 2) << w.BoxTexts().join('\n').toStdString();
    EXPECT_TRUE(w.Boxes[1].text.contains(QStringLiteral("≥→Ω"))) << w.Boxes[1].text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(w.Chosen));
    // The Unicode text keeps them and asks nothing.
    w.Boxes.clear();
    ASSERT_TRUE(w.Export(QStringLiteral("unicode.txt"), QStringLiteral("Text Dateien - Unicode (*.txt)")));
    EXPECT_EQ(w.BoxTexts(), QStringList());
    EXPECT_TRUE(QFileInfo::exists(w.Chosen));
}

// A link without a target is drawn as plain text in the PDF: no annotation.
TEST(EditorUse, ALinkWithoutTargetGetsNoPdfAnnotation)
{
    UserWindow w;
    w.Type(QStringLiteral("Leer Blank www.beispiel.de "));
    for (const auto& [from, length, target] : {std::tuple{0, 4, QString()}, std::tuple{5, 5, QStringLiteral("   ")}}) {
        QTextCursor c(w.Doc());
        c.setPosition(from);
        c.setPosition(from + length, QTextCursor::KeepAnchor);
        QTextCharFormat link;
        link.setAnchor(true);
        link.setAnchorHref(target);
        c.mergeCharFormat(link);
    }
    const QByteArray pdf = w.ExportPdf();
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_EQ(pdf.count("/URI ("), 1) << pdf.count("/URI ()");
    EXPECT_TRUE(pdf.contains("/URI (http://www.beispiel.de)"));
}

// Tab in the last cell adds a row whose cells take the look of the cells above,
// their widths included.
TEST(EditorUse, TabInTheLastCellCopiesTheCellWidths)
{
    UserWindow w;
    QTextCursor at = w.Edit()->textCursor();
    QTextTable* table = at.insertTable(1, 2);
    SetTableProps(table, TRVTableProps{});
    SetCellBestWidth(table, 0, 0, 120);
    SetCellBestWidth(table, 0, 1, 240);
    widgetkit::ProcessEvents();
    w.ClickAt(table->cellAt(0, 1).firstPosition());
    w.Key(Qt::Key_Tab);
    ASSERT_EQ(table->rows(), 2);
    EXPECT_EQ(CellBestWidth(table->cellAt(1, 0)), 120);
    EXPECT_EQ(CellBestWidth(table->cellAt(1, 1)), 240);
    EXPECT_EQ(table->cellAt(w.Edit()->textCursor()).row(), 1);
}

// "Alle ersetzen" whose last replacement lies in a table cell does not ask to go on
// at the start: inside a cell no search wraps.
TEST(EditorUse, ReplaceAllEndingInATableCellDoesNotAskToWrap)
{
    UserWindow w;
    w.Type(QStringLiteral("Rad vorn"));
    w.Key(Qt::Key_Return);
    QTextCursor at = w.Edit()->textCursor();
    QTextTable* table = at.insertTable(1, 1);
    at = table->cellAt(0, 0).firstCursorPosition();
    at.insertText(QStringLiteral("Rad"));
    widgetkit::ProcessEvents();
    // From the second paragraph on: the caret before the table.
    w.ClickAt(w.Doc()->findBlockByNumber(0).position() + 8);
    TrvaReplaceDialog* dialog = OpenReplace(w, QStringLiteral("Rad"), QStringLiteral("Rolle"));
    ASSERT_TRUE(dialog);
    QStringList questions;
    AnswerQuestionsWithEnter(questions);
    {
        rvatest::ShownBoxes boxes(true);
        w.Click(dialog->ReplaceAllButton);
        EXPECT_EQ(boxes.Texts, QStringList{QStringLiteral("1 Eintrag ersetzt")});
    }
    SetModalFormHook({});
    // The boxes above took the window's answers: closing the changed text answers "Nein".
    SetMessageBoxHook([](const TMessageBoxRequest&) { return TMessageBoxAnswer{false, QStringLiteral("Nein")}; });
    EXPECT_TRUE(questions.isEmpty()) << questions.join('\n').toStdString();
    EXPECT_EQ(table->cellAt(0, 0).firstCursorPosition().block().text(), QStringLiteral("Rolle"));
    EXPECT_TRUE(w.Edit()->toPlainText().startsWith(QStringLiteral("Rad vorn")));
}

// A size typed into the font-size box is taken with Enter, within 2 to 144, and
// the box then shows the size the text got; after opening, the box shows the
// size at the caret.
TEST(EditorUse, TheFontSizeBoxShowsTheSizeAtTheCaretAndTheSizeTaken)
{
    testsupport::TempFolder files;
    TL2Document doc;
    doc.setHtml(QStringLiteral("<p><span style=\"font-size:16pt\">Kopf</span></p><p>Rest</p>"));
    const QString name =
        testsupport::WriteFile(files.file(QStringLiteral("kopf.RVF")), LongTextFileBytes(nullptr, &doc));
    UserWindow w;
    w.Chosen = name;
    w.ChosenFilter = QStringLiteral("Langtext (*.RVF)");
    w.Answers = {QStringLiteral("Nein")};
    w.Key(Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(w.Edit()->toPlainText().startsWith(QStringLiteral("Kopf"))) << w.BoxTexts().join('\n').toStdString();
    w.Key(Qt::Key_Home, Qt::ControlModifier);
    w.Key(Qt::Key_Right);
    auto* bar = w.Window->findChild<TFToolbar*>();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->FontSize->Text(), QStringLiteral("16"));

    // "1160" typed over the selection: applied once, with Enter, as 144.
    w.Key(Qt::Key_End, Qt::ShiftModifier);
    const int steps = w.Doc()->availableUndoSteps();
    bar->FontSize->setFocus();
    bar->FontSize->selectAll();
    QTest::keyClicks(bar->FontSize, QStringLiteral("1160"));
    EXPECT_EQ(w.Doc()->availableUndoSteps(), steps);   // nothing applied per key
    QTest::keyClick(bar->FontSize, Qt::Key_Return);
    widgetkit::ProcessEvents();
    EXPECT_EQ(bar->FontSize->Text(), QStringLiteral("144"));
    // Back in the text with the selection standing: the box shows the size it got.
    w.Edit()->setFocus();
    widgetkit::ProcessEvents();
    EXPECT_EQ(bar->FontSize->Text(), QStringLiteral("144"));
    QTextCursor probe(w.Doc());
    probe.setPosition(2);
    EXPECT_EQ(qRound(probe.charFormat().fontPointSize()), 144);
}

// A table inserted from the tool bar takes the keys typed next in its first cell, by the
// picker ("#") and by the dialog, also when the font-size box had the focus before: the
// typed text neither goes into the box nor changes the font size.
TEST(EditorUse, KeysTypedAfterInsertingATableGoIntoItsFirstCell)
{
    UserWindow w;
    w.Type(QStringLiteral("Vorher"));
    auto* bar = w.Window->findChild<TFToolbar*>();
    ASSERT_TRUE(bar);
    auto* dialogButton = bar->findChild<QToolButton*>(QStringLiteral("f_rvActionInsertTable1"));
    ASSERT_TRUE(dialogButton);
    for (const bool picker : {true, false}) {
        SCOPED_TRACE(picker ? "picker" : "dialog");
        w.Edit()->setFocus();
        w.Key(Qt::Key_End, Qt::ControlModifier);
        const int tablesBefore = int(w.Doc()->rootFrame()->childFrames().size());
        const QString size = bar->FontSize->Text();
        bar->FontSize->setFocus();   // the user looked at the size box
        widgetkit::ProcessEvents();
        if (picker) {
            w.Click(bar->TBXItemSmartTable);
            for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Return}) {   // 2 x 2
                QWidget* popup = QApplication::activePopupWidget();
                ASSERT_TRUE(popup);
                QTest::keyClick(popup->windowHandle(), key);
                widgetkit::ProcessEvents();
            }
        } else {
            SetModalFormHook([](TForm* f) -> std::optional<int> {
                auto* d = qobject_cast<TRVInsertTableDialog*>(f);
                if (!d)
                    return std::nullopt;
                f->open();
                widgetkit::ProcessEvents();
                d->RowsSpin->setValue(2);
                d->ColsSpin->setValue(2);
                f->done(mrOk);
                widgetkit::ProcessEvents();
                return mrOk;
            });
            w.Click(dialogButton);
            SetModalFormHook({});
            // The offscreen platform gives the activation back only when asked to.
            UserWindow::Activate(w.Window.get());
        }
        ASSERT_FALSE(QApplication::activePopupWidget());
        w.Type(QStringLiteral("Zelle"));
        const QList<QTextFrame*> frames = w.Doc()->rootFrame()->childFrames();
        ASSERT_EQ(int(frames.size()), tablesBefore + 1);
        auto* table = qobject_cast<QTextTable*>(frames.last());
        ASSERT_TRUE(table);
        EXPECT_EQ(table->rows(), 2);
        EXPECT_EQ(table->columns(), 2);
        EXPECT_EQ(FirstCellText(table), QStringLiteral("Zelle"));
        EXPECT_EQ(bar->FontSize->Text(), size);
    }
    EXPECT_TRUE(w.Edit()->toPlainText().startsWith(QStringLiteral("Vorher")));
}

// Shift+Tab keeps the keys in the text, in a paragraph as in a table's first cell: the letters
// typed after it land in the text, not on a tool-bar button. Ctrl+Tab leaves the text.
TEST(EditorUse, ShiftTabKeepsTheKeysInTheText)
{
    UserWindow w;
    w.Type(QStringLiteral("Absatz"));
    for (const Qt::Key key : {Qt::Key_Backtab, Qt::Key_Tab}) {
        SCOPED_TRACE(key == Qt::Key_Backtab ? "Backtab" : "Shift+Tab");
        UserWindow::Key(key, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), w.Edit());
        w.Type(QStringLiteral("X"));
    }
    EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("AbsatzXX"));

    QTextCursor c = w.Edit()->textCursor();
    c.movePosition(QTextCursor::End);
    c.insertBlock();
    QTextTable* table = c.insertTable(1, 2);
    w.Edit()->setTextCursor(table->cellAt(0, 0).firstCursorPosition());
    UserWindow::Key(Qt::Key_Backtab, Qt::ShiftModifier);
    w.Type(QStringLiteral("Zelle"));
    EXPECT_EQ(QApplication::focusWidget(), w.Edit());
    EXPECT_EQ(FirstCellText(table), QStringLiteral("Zelle"));

    const QString text = w.Edit()->toPlainText();
    QWidget* left[2] = {};
    for (const bool forward : {true, false}) {
        w.Edit()->setFocus();
        UserWindow::Key(forward ? Qt::Key_Tab : Qt::Key_Backtab,
                        forward ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
        left[forward] = QApplication::focusWidget();
        EXPECT_NE(left[forward], w.Edit());
        EXPECT_TRUE(w.Window->isAncestorOf(left[forward]));
    }
    EXPECT_NE(left[0], left[1]);
    EXPECT_EQ(w.Edit()->toPlainText(), text);
}

// Esc closes each dialog of the editor's commands as "Abbrechen": the text stays as it was.
TEST(EditorUse, EscClosesTheCommandDialogs)
{
    UserWindow w;
    w.Type(QStringLiteral("Davor"));
    QTextCursor c = w.Edit()->textCursor();
    c.insertBlock();
    QTextTable* table = c.insertTable(2, 2);
    w.Edit()->setTextCursor(table->cellAt(0, 0).firstCursorPosition());
    w.Type(QStringLiteral("Zelle"));
    const QString text = w.Edit()->toPlainText();
    const int steps = w.Doc()->availableUndoSteps();
    auto* bar = w.Window->findChild<TFToolbar*>();
    ASSERT_TRUE(bar);
    for (const char* name : {"rvActionInsertTable1", "rvActionTableSplitCells1", "rvActionParagraph1",
                             "rvActionFontEx1", "rvActionTableProperties1", "rvActionParaList1",
                             "rvActionFillColor1", "rvActionBackground1", "rvActionPageSetup1"}) {
        SCOPED_TRACE(name);
        TrvCustomAction* a = RVControllerIfAny()->Action(QString::fromLatin1(name));
        ASSERT_TRUE(a);
        // The dialog runs its own loop: it is looked at and sent Esc from inside.
        QString shown;
        bool stayed = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !qobject_cast<TForm*>(modal))
                return;
            watch.stop();
            shown = QString::fromLatin1(modal->metaObject()->className());
            QTest::keyClick(modal->windowHandle(), Qt::Key_Escape);
            widgetkit::ProcessEvents();
            if (modal->isVisible()) {
                stayed = true;
                static_cast<QDialog*>(modal)->done(mrCancel);
            }
        });
        watch.start(10);
        w.Edit()->setTextCursor(table->cellAt(0, 0).firstCursorPosition());
        if (QToolButton* b = bar->Button(QString::fromLatin1(name)); b && b->isVisible() && b->isEnabled())
            w.Click(b);
        else
            a->trigger();
        widgetkit::ProcessEvents();
        watch.stop();
        EXPECT_FALSE(shown.isEmpty());
        EXPECT_FALSE(stayed) << shown.toStdString();
        EXPECT_FALSE(QApplication::activeModalWidget());
        EXPECT_EQ(w.Edit()->toPlainText(), text);
        EXPECT_EQ(w.Doc()->availableUndoSteps(), steps);
        UserWindow::Activate(w.Window.get());
    }
}

// A table by keys alone: from the text to "#" with Ctrl+Shift+Tab and Shift+Tab, Space opens
// the picker below the button with its first cell marked, the arrows size the table counting
// that cell (Right Right Down Down: 3 x 3), Return inserts it, and the letters typed next stand
// in its first cell.
TEST(EditorUse, ATableByKeysAlone)
{
    UserWindow w;
    w.Type(QStringLiteral("Davor"));
    auto* bar = w.Window->findChild<TFToolbar*>();
    ASSERT_TRUE(bar);
    UserWindow::Key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), bar->findChild<QToolButton*>(QStringLiteral("f_rvActionInsertTable1")));
    UserWindow::Key(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), bar->TBXItemSmartTable);
    UserWindow::Key(Qt::Key_Space);
    QWidget* picker = QApplication::activePopupWidget();
    ASSERT_TRUE(picker);
    const QRect button(bar->TBXItemSmartTable->mapToGlobal(QPoint(0, 0)), bar->TBXItemSmartTable->size());
    EXPECT_LE(std::abs(picker->geometry().top() - button.bottom()), 4);
    EXPECT_LE(std::abs(picker->geometry().left() - button.left()), 4);
    auto* sizes = qobject_cast<TRVTableSizePicker*>(picker);
    ASSERT_TRUE(sizes);
    EXPECT_EQ(sizes->Info->text(), QStringLiteral("1 x 1"));
    for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_Down}) {
        QTest::keyClick(picker->windowHandle(), key);
        widgetkit::ProcessEvents();
    }
    EXPECT_EQ(sizes->Info->text(), QStringLiteral("3 x 3"));
    QTest::keyClick(picker->windowHandle(), Qt::Key_Return);
    widgetkit::ProcessEvents();
    ASSERT_FALSE(QApplication::activePopupWidget());
    w.Type(QStringLiteral("Zelle"));
    QTextTable* table = FirstTable(w.Doc());
    ASSERT_TRUE(table);
    EXPECT_EQ(table->rows(), 3);
    EXPECT_EQ(table->columns(), 3);
    EXPECT_EQ(FirstCellText(table), QStringLiteral("Zelle"));
    EXPECT_TRUE(w.Edit()->toPlainText().startsWith(QStringLiteral("Davor")));
}

// The "#" picker sizes a table alike by keys and by mouse: opened by Space or Enter on the
// focused button, Return at once inserts the marked first cell and Esc nothing; opened by a
// click, the cell under the mouse two right and two down of the first gives 3 x 3, as Right
// Right Down Down does.
TEST(EditorUse, TheQuickTablePickerCountsCellsAsTheMouseDoes)
{
    const struct {
        const char* name;
        bool byMouse;
        QList<Qt::Key> keys;
        int rows, columns;   // 0: no table
        Qt::Key open = Qt::Key_Space;
    } cases[] = {
        {"Return at once", false, {Qt::Key_Return}, 1, 1},
        {"Esc", false, {Qt::Key_Right, Qt::Key_Down, Qt::Key_Escape}, 0, 0},
        {"keys after a click", true, {Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, 3, 3},
        {"mouse", true, {}, 3, 3},
        {"opened by Return", false, {Qt::Key_Right, Qt::Key_Return}, 1, 2, Qt::Key_Return},
        {"opened by keypad Enter", false, {Qt::Key_Down, Qt::Key_Return}, 2, 1, Qt::Key_Enter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserWindow w;
        w.Type(QStringLiteral("Davor"));
        auto* bar = w.Window->findChild<TFToolbar*>();
        ASSERT_TRUE(bar);
        if (c.byMouse) {
            QTest::mouseMove(bar->TBXItemSmartTable, bar->TBXItemSmartTable->rect().center());
            w.Click(bar->TBXItemSmartTable);
        } else {
            bar->TBXItemSmartTable->setFocus();
            UserWindow::Key(c.open, c.open == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        }
        auto* picker = qobject_cast<TRVTableSizePicker*>(QApplication::activePopupWidget());
        ASSERT_TRUE(picker);
        for (const Qt::Key key : c.keys) {
            QTest::keyClick(picker->windowHandle(), key);
            widgetkit::ProcessEvents();
        }
        if (c.keys.isEmpty()) {
            // the third cell across and down, as the picker draws its 18-pixel cells
            const QPoint cell(4 + 2 * 18 + 9, 4 + 2 * 18 + 9);
            QTest::mouseMove(picker->windowHandle(), cell);
            widgetkit::ProcessEvents();
            EXPECT_EQ(picker->Info->text(), QStringLiteral("3 x 3"));
            QTest::mouseClick(picker->windowHandle(), Qt::LeftButton, Qt::NoModifier, cell);
            widgetkit::ProcessEvents();
        }
        ASSERT_FALSE(QApplication::activePopupWidget());
        QTextTable* table = FirstTable(w.Doc());
        if (c.rows == 0) {
            EXPECT_FALSE(table);
            continue;
        }
        ASSERT_TRUE(table);
        EXPECT_EQ(table->rows(), c.rows);
        EXPECT_EQ(table->columns(), c.columns);
    }
}

// The table buttons show a state only for a table: in a cell the border buttons show which
// borders it has; with the caret in the text outside the table none looks pressed, and only
// "#" and the insert-table button can be used.
TEST(EditorUse, TableButtonsShowNoStateOutsideATable)
{
    UserWindow w;
    w.Type(QStringLiteral("Davor"));
    auto* bar = w.Window->findChild<TFToolbar*>();
    ASSERT_TRUE(bar);
    bar->TBXItemSmartTable->setFocus();
    UserWindow::Key(Qt::Key_Space);
    QWidget* picker = QApplication::activePopupWidget();
    ASSERT_TRUE(picker);
    for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Return}) {
        QTest::keyClick(picker->windowHandle(), key);
        widgetkit::ProcessEvents();
    }
    ASSERT_TRUE(FirstTable(w.Doc()));
    const QList<QToolButton*> buttons = bar->TBToolbarTables->findChildren<QToolButton*>();
    const auto pressed = [&] {
        QStringList names;
        for (QToolButton* b : buttons)
            if (b->isChecked() || b->isDown())
                names << b->objectName();
        return names;
    };
    ASSERT_EQ(QApplication::focusWidget(), w.Edit());
    EXPECT_TRUE(pressed().contains(QStringLiteral("f_rvActionTableCellAllBorders1"))) << pressed().join(' ').toStdString();
    UserWindow::Key(Qt::Key_End, Qt::ControlModifier);
    widgetkit::ProcessEvents();
    ASSERT_FALSE(w.Edit()->textCursor().currentTable());
    EXPECT_EQ(pressed(), QStringList()) << pressed().join(' ').toStdString();
    for (QToolButton* b : buttons) {
        const bool always = b == bar->TBXItemSmartTable || b->objectName() == QLatin1String("f_rvActionInsertTable1");
        EXPECT_EQ(b->isEnabled(), always) << b->objectName().toStdString();
    }
    // Back in the cell the buttons show its borders again.
    UserWindow::Key(Qt::Key_Home, Qt::ControlModifier);
    UserWindow::Key(Qt::Key_Down);
    widgetkit::ProcessEvents();
    ASSERT_TRUE(w.Edit()->textCursor().currentTable());
    EXPECT_TRUE(pressed().contains(QStringLiteral("f_rvActionTableCellAllBorders1")));
}

namespace {

// HTML on the clipboard as a browser puts it there.
void ClipboardHtml(const QString& html)
{
    auto* mime = new QMimeData;
    mime->setHtml(html);
    QApplication::clipboard()->setMimeData(mime);
    widgetkit::ProcessEvents();
}

// The sizes the document's pictures are shown at, in document order.
QList<QSize> ShownPictureSizes(const QTextDocument* doc)
{
    QList<QSize> sizes;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) {
                const QTextImageFormat f = it.fragment().charFormat().toImageFormat();
                for (int i = 0; i < it.fragment().length(); ++i)
                    sizes << QSize(qRound(f.width()), qRound(f.height()));
            }
    return sizes;
}

// A web server on 127.0.0.1 holding one picture.
struct PictureServer {
    testsupport::TempFolder dir;
    httpstubkit::ShortLimits limits;
    std::unique_ptr<httpstubkit::Stub> stub;
    explicit PictureServer(const QByteArray& bytes, const QString& type = QStringLiteral("image/png"))
    {
        const QString file = testsupport::WriteFile(dir.file(QStringLiteral("bild1")), bytes);
        stub = std::make_unique<httpstubkit::Stub>(
            QStringLiteral("/bild1 type=%1 file=%2 delay=100\n").arg(type, file));
    }
    QString Url() const { return stub->url(QStringLiteral("/bild1")); }
};

} // namespace

// The same table exported as "HTML" (with its style sheet): each cell's sides go
// out as its styles, a side in one declaration as word processors read it, and that
// HTML pasted in again gives the cells those sides.
TEST(EditorUse, CellBordersGoOutAsHtmlStyles)
{
    UserWindow w;
    PasteFixture(w, QStringLiteral("cellborders.rtf"));
    QTextTable* table = FirstTable(w.Doc());
    ASSERT_TRUE(table);
    const QStringList sides = CellSides(table);
    ASSERT_TRUE(w.Export(QStringLiteral("Langtext.htm"), QStringLiteral("HTML (*.htm;*.html)")));
    const QByteArray html = testsupport::ReadFile(w.Chosen);
    EXPECT_TRUE(html.contains("border-top:3px solid #ff0000")) << html.toStdString();
    w.Key(Qt::Key_A, Qt::ControlModifier);
    ClipboardHtml(QString::fromUtf8(html));
    w.Key(Qt::Key_V, Qt::ControlModifier);
    table = FirstTable(w.Doc());
    ASSERT_TRUE(table);
    // HTML names the automatic colour black
    EXPECT_EQ(CellSides(table).join('\n').toStdString(),
              sides.join('\n').replace(QStringLiteral("auto"), QStringLiteral("#000000")).toStdString());
}

// After pasting HTML whose picture is fetched from the web, the keys typed next
// go into the text: the window disabled for the download gives the focus back.
TEST(EditorUse, AfterPastingAWebPictureTheKeysGoIntoTheText)
{
    UserWindow w;
    PictureServer server(EncodedPicture(30, 20, "PNG", Qt::green));
    ASSERT_GT(server.stub->port(), 0);
    ClipboardHtml(QStringLiteral("<p><img src=\"%1\"></p>").arg(server.Url()));
    UserWindow::Key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(server.stub->countRequests("GET /bild1 "), 1);
    ASSERT_EQ(ShownPictureSizes(w.Doc()).size(), 1);
    EXPECT_TRUE(w.Window->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), w.Edit());
    w.Type(QStringLiteral("ABC"));
    UserWindow::Key(Qt::Key_Return);
    w.Type(QStringLiteral("DEF"));
    EXPECT_TRUE(w.Edit()->toPlainText().endsWith(QStringLiteral("ABC\nDEF"))) << w.Edit()->toPlainText().toStdString();
}

// Pictures of pasted HTML stand at the size the HTML asks for (one side named: the
// other in proportion) within the shrunk graphic (at most 200 x 200, proportions
// kept); at the graphic's size when the HTML asks for none.
TEST(EditorUse, PastedHtmlPicturesStandAtTheSizeOfTheShrunkGraphic)
{
    UserWindow w;
    const struct {
        QByteArray bytes;
        const char* type;
        QString attributes;
        QSize shown;
    } cases[] = {
        {EncodedPicture(320, 240, "JPEG", Qt::red), "image/jpeg", QStringLiteral(" width=\"320\" height=\"240\""), {200, 150}},
        {EncodedPicture(400, 300, "PNG", Qt::blue), "image/png", QStringLiteral(" width=\"50\" height=\"50\""), {50, 50}},
        {EncodedPicture(400, 300, "PNG", Qt::blue), "image/png", QStringLiteral(" width=\"50\""), {50, 38}},
        {EncodedPicture(400, 300, "PNG", Qt::blue), "image/png", QString(), {200, 150}},
        {EncodedPicture(60, 90, "PNG", Qt::blue), "image/png", QStringLiteral(" width=\"600\" height=\"900\""), {60, 90}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes.toStdString());
        PictureServer server(c.bytes, QLatin1String(c.type));
        w.Edit()->clear();
        ClipboardHtml(QStringLiteral("<p><img src=\"%1\"%2></p>").arg(server.Url(), c.attributes));
        w.Edit()->setFocus();
        UserWindow::Key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(ShownPictureSizes(w.Doc()), QList<QSize>{c.shown});
    }
}

// HTML a word processor puts on the clipboard names its pictures by whole "file:"
// addresses of its own files: Ctrl+V brings the picture that is there; a missing file
// or one that is no picture shows the framed placeholder at the HTML's size.
TEST(EditorUse, PastedHtmlTakesLocalPicturesNamedByFileAddresses)
{
    UserWindow w;
    testsupport::TempFolder files;
    const QByteArray photo = EncodedPicture(37, 23, "PNG", Qt::darkGreen);
    const QString there = testsupport::WriteFile(files.file(QStringLiteral("lu1.tmp/Bild 1.png")), photo);
    const QString text = testsupport::WriteFile(files.file(QStringLiteral("lu1.tmp/notiz.png")), "kein Bild");
    const QString html =
        QStringLiteral("<html><body><!--StartFragment--><p>Foto <img src=\"%1\"> fehlt "
                       "<img src=\"%2\" width=\"30\" height=\"20\"> Text <img src=\"%3\"></p>"
                       "<!--EndFragment--></body></html>")
            .arg(QUrl::fromLocalFile(there).toString(QUrl::FullyEncoded),
                 QUrl::fromLocalFile(files.file(QStringLiteral("lu1.tmp/fehlt.png"))).toString(QUrl::FullyEncoded),
                 QUrl::fromLocalFile(text).toString(QUrl::FullyEncoded));
    ASSERT_TRUE(html.contains(QStringLiteral("Bild%201.png")));
    ClipboardHtml(html);
    w.Edit()->setFocus();
    UserWindow::Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(w.BoxTexts(), QStringList());
    EXPECT_TRUE(w.Edit()->toPlainText().contains(QStringLiteral("Foto "))) << w.Edit()->toPlainText().toStdString();
    const QList<TL2Picture> pictures = DocumentPictures(w.Doc());
    ASSERT_EQ(pictures.size(), 3);
    EXPECT_EQ(PictureBytes(w.Doc(), pictures[0].Name), photo);
    EXPECT_EQ(PictureBytes(w.Doc(), pictures[1].Name), PicturePlaceholder(30, 20));
    EXPECT_EQ(PictureBytes(w.Doc(), pictures[2].Name), PicturePlaceholder(0, 0));
    EXPECT_EQ(ShownPictureSizes(w.Doc()), (QList<QSize>{{37, 23}, {30, 20}, {20, 20}}));
}

// "Datei einfügen" of an HTML file shows its local pictures at the size the HTML
// gives them, one side alone in the picture's proportions, at most at the
// picture's own pixels; at their own size when it gives none.
TEST(EditorUse, InsertedHtmlFileShowsLocalPicturesAtTheirHtmlSize)
{
    UserWindow w;
    testsupport::TempFolder files;
    testsupport::WriteFile(files.file(QStringLiteral("bilder/foto.png")), EncodedPicture(160, 120, "PNG", Qt::blue));
    const struct {
        const char* attributes;
        QSize shown;
    } cases[] = {
        {" width=\"80\" height=\"40\"", {80, 40}},
        {" width=\"80\"", {80, 60}},
        {" height=\"30\"", {40, 30}},
        {"", {160, 120}},
        {" width=\"800\" height=\"300\"", {160, 60}},
    };
    QString html = QStringLiteral("<html><body><p>Bilder ");
    QList<QSize> expected;
    for (const auto& c : cases) {
        html += QStringLiteral("<img src=\"bilder/foto.png\"%1>").arg(QLatin1String(c.attributes));
        expected << c.shown;
    }
    html += QStringLiteral("</p></body></html>");
    w.InsertHtmlFile(testsupport::WriteFile(files.file(QStringLiteral("seite.htm")), html.toUtf8()));
    EXPECT_EQ(w.BoxTexts(), QStringList());
    EXPECT_TRUE(w.Edit()->toPlainText().startsWith(QStringLiteral("Bilder ")));
    EXPECT_EQ(ShownPictureSizes(w.Doc()), expected);
}

// "Datei › Öffnen" reads a file by what it holds, whatever type the dialog was
// set to; a file that cannot be read leaves the text as it was.
TEST(EditorUse, OpenReadsAFileByWhatItHoldsAndKeepsTheTextWhenItCannot)
{
    UserWindow w;
    testsupport::TempFolder files;
    TL2Document stored{TL2Document::Unlaid()};
    QTextCursor(&stored).insertText(QStringLiteral("Gespeichert mit Kopf"));
    TAddMessage header = CreateAddMessage();
    const QString withHeader = testsupport::WriteFile(files.file(QStringLiteral("lang.rvf")), LongTextFileBytes(&header, &stored));
    const QString rtf = testsupport::WriteFile(files.file(QStringLiteral("brief.rvf")), "{\\rtf1\\ansi Aus RTF}");
    TL2Document body{TL2Document::Unlaid()};
    QTextCursor(&body).insertText(QStringLiteral("Nur der Rumpf"));
    const QString bodyAsText = testsupport::WriteFile(files.file(QStringLiteral("rumpf.txt")), BodyBytes(&body));
    const struct {
        QString file;
        const char* filter;
        QString text;
    } cases[] = {
        {withHeader, "Langtext-Dateien (*.rvf)", QStringLiteral("Gespeichert mit Kopf")},
        {withHeader, "RichText Dateien (*.rtf)", QStringLiteral("Gespeichert mit Kopf")},
        {rtf, "Langtext-Dateien (*.rvf)", QStringLiteral("Aus RTF")},
        {bodyAsText, "Text Dateien - Automatische Auswahl (*.txt)", QStringLiteral("Nur der Rumpf")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString() + " as " + c.filter);
        w.Doc()->setModified(false);
        w.Boxes.clear();
        w.Chosen = c.file;
        w.ChosenFilter = QLatin1String(c.filter);
        w.Key(Qt::Key_O, Qt::ControlModifier);
        EXPECT_EQ(w.BoxTexts(), QStringList());
        EXPECT_EQ(w.Edit()->toPlainText(), c.text);
        EXPECT_FALSE(w.Doc()->isModified());
    }
    // Unreadable as the type chosen and as anything else: the message, the text stays.
    w.Edit()->clear();
    w.Type(QStringLiteral("Mein Text"));
    const QString broken = testsupport::WriteFile(files.file(QStringLiteral("kaputt.rvf")), QByteArray("TVLTBODY\x01\xff\xff kaputt"));
    for (const char* filter : {"Langtext-Dateien (*.rvf)", "RichText Dateien (*.rtf)"}) {
        SCOPED_TRACE(filter);
        w.Boxes.clear();
        w.Answers = {QStringLiteral("Nein")};
        w.Chosen = broken;
        w.ChosenFilter = QLatin1String(filter);
        w.Key(Qt::Key_O, Qt::ControlModifier);
        ASSERT_EQ(w.Boxes.size(), 2) << w.BoxTexts().join('\n').toStdString();
        EXPECT_TRUE(w.Boxes[1].text.startsWith(QStringLiteral("Die Datei konnte nicht gelesen werden.")));
        EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("Mein Text"));
        EXPECT_TRUE(w.Doc()->isModified());
        w.Type(QStringLiteral("!"));
        EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("Mein Text!"));
        w.Edit()->undo();
    }
}

// With the file dialog at its first type, the long-text files, "Bearbeiten › Datei..."
// and "Datei › Öffnen" read an HTML page by its start or its name and a ".txt" file as
// text, as the user named them, instead of calling them damaged.
TEST(EditorUse, InsertAndOpenReadHtmlAndTextWithTheDialogAtTheLongTextType)
{
    UserWindow w;
    testsupport::TempFolder files;
    const struct {
        QString file;
        QString text;
    } cases[] = {
        {testsupport::WriteFile(files.file(QStringLiteral("seite.htm")),
                                "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head>"
                                "<body><p>Aus der Seite \xC3\xA4\xC3\xB6\xC3\xBC</p></body></html>"),
         QStringLiteral("Aus der Seite äöü")},
        {testsupport::WriteFile(files.file(QStringLiteral("export.dat")),
                                "\xEF\xBB\xBF  <HTML><body><p>Ohne Endung</p></body></HTML>"),
         QStringLiteral("Ohne Endung")},
        {testsupport::WriteFile(files.file(QStringLiteral("absatz.html")), "<p>Nur ein Absatz</p>"),
         QStringLiteral("Nur ein Absatz")},
        {testsupport::WriteFile(files.file(QStringLiteral("notiz.txt")), "Eine Notiz"), QStringLiteral("Eine Notiz")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // Bearbeiten › Datei...: Alt+B, then the item's letter.
        w.Edit()->clear();
        w.Doc()->setModified(false);
        w.Boxes.clear();
        w.Chosen = c.file;
        w.ChosenFilter = QStringLiteral("Langtext-Dateien (*.rvf)");
        UserWindow::Activate(w.Window.get());
        w.Edit()->setFocus();
        UserWindow::Key(Qt::Key_B, Qt::AltModifier);
        QMenu* menu = OpenMenu();
        ASSERT_TRUE(menu);
        QTest::keyClick(menu->windowHandle(), Qt::Key_D);
        widgetkit::ProcessEvents();
        EXPECT_EQ(w.BoxTexts(), QStringList());
        EXPECT_EQ(w.Edit()->toPlainText().trimmed(), c.text);
        // Datei › Öffnen (Ctrl+O) of the same file.
        w.Edit()->clear();
        w.Type(QStringLiteral("Vorher"));
        w.Doc()->setModified(false);
        w.Boxes.clear();
        UserWindow::Activate(w.Window.get());
        UserWindow::Key(Qt::Key_O, Qt::ControlModifier);
        EXPECT_EQ(w.BoxTexts(), QStringList());
        EXPECT_EQ(w.Edit()->toPlainText().trimmed(), c.text);
    }
    // A file of none of these stays refused with the reason, the text as it was.
    w.Edit()->clear();
    w.Type(QStringLiteral("Mein Text"));
    w.Doc()->setModified(false);
    w.Boxes.clear();
    w.Chosen = testsupport::WriteFile(files.file(QStringLiteral("daten.bin")), "kein Langtext");
    UserWindow::Key(Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(w.Boxes.size(), 1) << w.BoxTexts().join('\n').toStdString();
    EXPECT_TRUE(w.Boxes[0].text.startsWith(QStringLiteral("Die Datei konnte nicht gelesen werden.")));
    EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("Mein Text"));
}

namespace {

// "Davor", a numbered list of two items, a bullet, a 2 x 2 table and a picture.
void FillForCopying(QTextCursor c, const QByteArray& picture)
{
    c.insertText(QStringLiteral("Davor"));
    c.insertBlock();
    QTextListFormat numbered;
    numbered.setStyle(QTextListFormat::ListDecimal);
    c.createList(numbered);
    c.insertText(QStringLiteral("Eins"));
    c.insertBlock();
    c.insertText(QStringLiteral("Zwei"));
    c.insertBlock(QTextBlockFormat());
    QTextListFormat bullets;
    bullets.setStyle(QTextListFormat::ListDisc);
    c.createList(bullets);
    c.insertText(QStringLiteral("Punkt"));
    c.insertBlock(QTextBlockFormat());
    QTextTable* table = c.insertTable(2, 2);
    for (int i = 0; i < 4; ++i) {
        QTextCursor cell = table->cellAt(i / 2, i % 2).firstCursorPosition();
        cell.insertText(QStringLiteral("Z%1").arg(i));
    }
    c.movePosition(QTextCursor::End);
    InsertDocumentPicture(c, picture);
    c.insertText(QStringLiteral("Ende"));
}

} // namespace

// Copying out gives other programs RTF with the pictures and tables, the picture
// alone as an image, and text with the list numbers and bullets the user sees.
TEST(EditorUse, CopiedTextGoesOutAsRtfImageAndTextWithItsListMarks)
{
    UserWindow w;
    const QByteArray picture = EncodedPicture(30, 20, "PNG", Qt::red);
    FillForCopying(w.Edit()->textCursor(), picture);
    w.Doc()->setModified(false);
    w.Edit()->setFocus();
    UserWindow::Key(Qt::Key_A, Qt::ControlModifier);
    UserWindow::Key(Qt::Key_C, Qt::ControlModifier);
    const QMimeData* all = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(all);
    ASSERT_TRUE(all->hasFormat(QStringLiteral("text/rtf"))) << all->formats().join(' ').toStdString();
    QByteArray rtf = all->data(QStringLiteral("text/rtf"));
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    EXPECT_EQ(all->data(QStringLiteral("application/rtf")), rtf);
    // Read back: the text, the table and the picture.
    TL2Document back{TL2Document::Unlaid()};
    QBuffer in(&rtf);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    ASSERT_TRUE(StreamRtfIntoDocument(&back, &in, [&](const QByteArray& bytes) { return AddPictureResource(&back, bytes); }));
    EXPECT_TRUE(back.toPlainText().contains(QStringLiteral("Davor")));
    EXPECT_TRUE(back.toPlainText().contains(QStringLiteral("Ende")));
    QTextTable* table = FirstTable(&back);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->rows(), 2);
    EXPECT_EQ(table->columns(), 2);
    const QList<TL2Picture> pictures = DocumentPictures(&back);
    ASSERT_EQ(pictures.size(), 1);
    EXPECT_EQ(QImage::fromData(PictureBytes(&back, pictures.first().Name)).size(), QSize(30, 20));
    // The text keeps the numbers and the bullet.
    const QStringList lines = all->text().split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("1. Eins"))) << all->text().toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("2. Zwei")));
    EXPECT_TRUE(lines.contains(QStringLiteral("\u2022 Punkt")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Z0\tZ1")));

    // From the second item on: its number as shown, "2.".
    UserWindow::Key(Qt::Key_Home, Qt::ControlModifier);
    UserWindow::Key(Qt::Key_Down);
    UserWindow::Key(Qt::Key_Down);
    UserWindow::Key(Qt::Key_Down, Qt::ShiftModifier);
    UserWindow::Key(Qt::Key_End, Qt::ShiftModifier);
    UserWindow::Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->mimeData()->text(), QStringLiteral("2. Zwei\n\u2022 Punkt"));

    // The picture alone: the image itself.
    const int at = w.Doc()->toPlainText().indexOf(QChar::ObjectReplacementCharacter);
    ASSERT_GE(at, 0);
    w.ClickAt(at + 1);
    UserWindow::Key(Qt::Key_End);
    UserWindow::Key(Qt::Key_Home);
    UserWindow::Key(Qt::Key_Right, Qt::ShiftModifier);
    UserWindow::Key(Qt::Key_C, Qt::ControlModifier);
    const QMimeData* one = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(one->hasImage()) << one->formats().join(' ').toStdString();
    EXPECT_EQ(qvariant_cast<QImage>(one->imageData()).size(), QSize(30, 20));
    EXPECT_EQ(QImage::fromData(one->data(QStringLiteral("image/png"))).size(), QSize(30, 20));
    EXPECT_TRUE(one->hasFormat(QStringLiteral("text/rtf")));
    EXPECT_FALSE(w.Doc()->isModified());
}

// A JPEG picture copied alone goes out as PNG too: a worker encodes it from the copy
// on, and a reader asking for it gets it without the window's thread encoding it.
TEST(EditorUse, APictureCopiedAloneIsEncodedAsPngAwayFromTheWindow)
{
    UserWindow w;
    QImage photo(1600, 1200, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    const QByteArray jpeg = EncodeJpeg(photo, 90);
    QTextCursor c = w.Edit()->textCursor();
    c.insertText(QStringLiteral("a"));
    QTextImageFormat picture;
    picture.setName(AddDocumentPicture(w.Doc(), jpeg));
    c.insertImage(picture);
    w.Doc()->setModified(false);
    const TPictureEncodes before = ClipboardPictureEncodes();
    UserWindow::Key(Qt::Key_End);
    UserWindow::Key(Qt::Key_Left, Qt::ShiftModifier);
    UserWindow::Key(Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ClipboardPictureEncodes().All == before.All + 1; }, widgetkit::kStateWaitMs));
    const QMimeData* one = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(one->hasImage()) << one->formats().join(' ').toStdString();
    EXPECT_EQ(QImage::fromData(one->data(QStringLiteral("image/png")), "PNG").size(), photo.size());
    EXPECT_EQ(qvariant_cast<QImage>(one->imageData()).size(), photo.size());
    EXPECT_EQ(ClipboardPictureEncodes().All, before.All + 1);
    EXPECT_EQ(ClipboardPictureEncodes().OnWindowThread, before.OnWindowThread);
    EXPECT_FALSE(w.Doc()->isModified());
}

namespace {

// The format of the first run of text the RTF reads into a document whose own font
// is the application's.
QTextCharFormat FirstRunOf(QByteArray rtf)
{
    TL2Document back{TL2Document::Unlaid()};
    QBuffer in(&rtf);
    in.open(QIODevice::ReadOnly);
    if (!StreamRtfIntoDocument(&back, &in))
        return {};
    QTextCursor c(&back);
    c.setPosition(1);
    return c.charFormat();
}

} // namespace

// Text in the editor's own font copied out and exported as RTF names that font and
// size, so that another program shows it as the editor does.
TEST(EditorUse, CopiedAndExportedRtfNameTheFontTheEditorShows)
{
    UserWindow w;
    w.Type(QStringLiteral("Wort"));
    const QFont shown = w.Doc()->defaultFont();
    ASSERT_GT(shown.pointSizeF(), 0);
    ASSERT_TRUE(shown.family() != QApplication::font().family() || shown.pointSizeF() != QApplication::font().pointSizeF())
        << shown.toString().toStdString();
    for (const QByteArray& rtf : w.CopiedAndExportedRtf()) {
        SCOPED_TRACE(rtf.toStdString());
        const QTextCharFormat f = FirstRunOf(rtf);
        EXPECT_EQ(f.fontFamilies().toStringList().value(0), shown.family());
        EXPECT_EQ(f.fontPointSize(), shown.pointSizeF());
    }
}

namespace {

// A table of 2 × 2 cells put in at the caret by the "#" picker, worked by keys.
// The "#" picker: a table of the size its keys mark (2 x 2 by default).
void PickTable(UserWindow& w, std::initializer_list<Qt::Key> keys = {Qt::Key_Right, Qt::Key_Down, Qt::Key_Return})
{
    auto* bar = w.Window->findChild<TFToolbar*>();
    ASSERT_TRUE(bar);
    w.Click(bar->TBXItemSmartTable);
    for (const Qt::Key key : keys) {
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_TRUE(popup);
        QTest::keyClick(popup->windowHandle(), key);
        widgetkit::ProcessEvents();
    }
    ASSERT_FALSE(QApplication::activePopupWidget());
}

// The text's description without the tables' column widths and border, which RTF
// gives in twips and as the cells' lines where the editor may hold shares of the page
// and the table's frame: paragraphs, lists, breaks, tables and cells, as lines.
std::string Structure(const QTextDocument* doc)
{
    static const QRegularExpression look(QStringLiteral(" widths [^ ]* border [0-9.]+"));
    return richdescribe::Describe(doc).join(QLatin1Char('\n')).replace(look, QString()).toStdString();
}

} // namespace

// A table inserted by the "#" picker and exported as RTF: its cells carry the lines
// the editor draws in their colour, the paragraphs before it go out as the editor has
// them (an empty one at the text's start, where Qt keeps one before any table, only
// when it has a format), and read back and exported again it gives the same bytes; at
// the text's start, after a paragraph and after an empty one.
TEST(EditorUse, ExportedTablesCarryTheirLinesAndTheParagraphsBefore)
{
    const struct {
        const char* name;
        QString before;
        bool emptyLine;
    } cases[] = {
        {"at the start", QString(), false},
        {"after a paragraph", QStringLiteral("Davor"), false},
        {"after an empty paragraph", QStringLiteral("Davor"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserWindow w;
        w.Type(c.before);
        if (c.emptyLine)
            w.Key(Qt::Key_Return);
        PickTable(w);
        w.Type(QStringLiteral("A"));
        w.Key(Qt::Key_Tab);
        w.Type(QStringLiteral("B"));
        w.Key(Qt::Key_End, Qt::ControlModifier);
        w.Type(QStringLiteral("Danach"));
        QTextTable* table = FirstTable(w.Doc());
        ASSERT_TRUE(table);
        const QString text = w.Doc()->toPlainText();

        const QByteArray rtf = w.ExportRtf();
        // The lines in the table's colour, the window's text colour.
        const QColor ink = ToQColor(tcolor::clWindowText);
        const QByteArray colours = "{\\colortbl;\\red" + QByteArray::number(ink.red()) + "\\green" +
                                   QByteArray::number(ink.green()) + "\\blue" + QByteArray::number(ink.blue()) + ';';
        EXPECT_TRUE(rtf.contains(colours)) << rtf.toStdString();
        const QByteArray side = "\\brdrs\\brdrw15\\brdrcf1";
        const QByteArray lined =
            "\\clbrdrt" + side + "\\clbrdrl" + side + "\\clbrdrb" + side + "\\clbrdrr" + side + "\\cellx";
        EXPECT_EQ(rtf.count("\\cellx"), table->rows() * table->columns()) << rtf.toStdString();
        EXPECT_EQ(rtf.count(lined), rtf.count("\\cellx")) << rtf.toStdString();
        EXPECT_EQ(rtf.contains("\\pard \\par"), c.emptyLine) << rtf.toStdString();

        // Opened and exported again: the same text and bytes.
        const std::string shown = Structure(w.Doc());
        EXPECT_EQ(w.ReopenedAndExportedRtf().toStdString(), rtf.toStdString());
        EXPECT_EQ(w.BoxTexts(), QStringList());
        EXPECT_EQ(w.Doc()->toPlainText(), text);
        EXPECT_EQ(Structure(w.Doc()), shown);
    }
}

// The tool bar worked by keys: the button Tab reaches shows that it has the
// focus, Space runs it, and the keys go back into the text afterwards.
TEST(EditorUse, ToolBarButtonsShowTheFocusAndSpaceRunsThem)
{
    UserWindow w;
    w.Type(QStringLiteral("Wort"));
    UserWindow::Key(Qt::Key_Home, Qt::ShiftModifier);
    auto* bar = w.Window->findChild<TFToolbar*>();
    ASSERT_TRUE(bar);
    QToolButton* bold = bar->Button(QStringLiteral("rvActionFontBold1"));
    ASSERT_TRUE(bold);
    // Ctrl+Tab leaves the text; Tab goes on until the bold button has the focus.
    UserWindow::Key(Qt::Key_Tab, Qt::ControlModifier);
    for (int i = 0; i < 60 && QApplication::focusWidget() != bold; ++i)
        UserWindow::Key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), bold);
    UserWindow::Key(Qt::Key_Space);
    EXPECT_TRUE(w.Edit()->textCursor().charFormat().font().bold());
    const QImage focused = bold->grab().toImage();
    // The next button takes the focus: the bold one shows without the mark.
    UserWindow::Key(Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), bold);
    EXPECT_NE(bold->grab().toImage(), focused);
}

// The bottom bar by keys: Ctrl+Tab leaves the text for "Diesen Text drucken", Tab goes through
// every control of the bar from left to right and Shift+Tab back; each shows a mark while it
// has the focus, and Space on a width button presses it.
TEST(EditorUse, TheBottomBarIsWorkedByTabWithAVisibleFocus)
{
    UserWindow w;
    w.Type(QStringLiteral("Wort"));
    TDefaultLongTextEditor* e = w.Window.get();
    const QList<QWidget*> bar = {e->SC_PRINT,    e->F_FullColSpan, e->F_LowColSpan, e->F_NoColSpan,
                                 e->SC_SAVESPAN, e->FPREVIEW,      e->FOK,          e->FCLOSE};
    UserWindow::Key(Qt::Key_Tab, Qt::ControlModifier);
    QList<QWidget*> forward;
    QList<QImage> marked;
    for (int i = 0; i < bar.size(); ++i) {
        if (i > 0)
            UserWindow::Key(Qt::Key_Tab);
        QWidget* f = QApplication::focusWidget();
        forward << f;
        marked << (f ? f->grab().toImage() : QImage());
    }
    ASSERT_EQ(forward, bar);
    for (int i = 0; i < bar.size(); ++i) {
        SCOPED_TRACE(bar[i]->objectName().toStdString());
        if (i > 0)
            EXPECT_LT(bar[i - 1]->mapTo(e, QPoint()).x(), bar[i]->mapTo(e, QPoint()).x());
        if (i + 1 < bar.size())   // the last one still has the focus
            EXPECT_NE(bar[i]->grab().toImage(), marked[i]) << "no focus mark";
    }
    QList<QWidget*> back = {bar.last()};
    for (int i = 1; i < bar.size(); ++i) {
        UserWindow::Key(Qt::Key_Backtab, Qt::ShiftModifier);
        back.prepend(QApplication::focusWidget());
    }
    EXPECT_EQ(back, bar);
    for (int i = 0; i < 2; ++i)
        UserWindow::Key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(e->F_LowColSpan));
    UserWindow::Key(Qt::Key_Space);
    EXPECT_TRUE(e->F_LowColSpan->Down());
    EXPECT_FALSE(e->F_NoColSpan->Down());
    EXPECT_TRUE(e->IsModified());
}

namespace {

// The timer events objects of the window get, by the object's class (the
// caret's blinking is the text control's).
struct WindowTimers : QObject {
    QWidget* window;
    QMap<QString, int> Count;
    explicit WindowTimers(QWidget* w) : window(w) { qApp->installEventFilter(this); }
    ~WindowTimers() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::Timer)
            return false;
        for (QObject* up = o; up; up = up->parent())
            if (up == window) {
                ++Count[QString::fromLatin1(o->metaObject()->className())];
                break;
            }
        return false;
    }
};

// What a repaint of a caret-sized spot at the top of the text paints, as recorded drawing.
qsizetype CaretRepaintSize(TLongTextEdit* edit)
{
    QPicture picture;
    edit->viewport()->render(&picture, QPoint(), QRegion(QRect(10, 10, 2, 14)), QWidget::RenderFlags());
    return qsizetype(picture.size());
}

} // namespace

// A 5 MB text open and idle: once its idle work is done only the caret blinks,
// and the caret's repaint costs no more with the pages marked after a preview
// (a dashed line above each) than without.
TEST(EditorUse, ALongTextIdleDoesNoWork)
{
    UserWindow w;
    testsupport::TempFolder files;
    QByteArray text;
    for (int i = 0; text.size() < 5 * 1024 * 1024; ++i)
        text += "Zeile " + QByteArray::number(i) + " mit einer Schraube, einer Mutter und einem Fehlr darin.\r\n";
    w.Chosen = testsupport::WriteFile(files.file(QStringLiteral("gross.txt")), text);
    w.ChosenFilter = QStringLiteral("Text Dateien - Automatische Auswahl (*.txt)");
    w.Key(Qt::Key_O, Qt::ControlModifier);
    ASSERT_GT(w.Doc()->characterCount(), 5000000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.Edit()->IdleWorkPending(); }, widgetkit::kStateWaitMs));
    // what was due as the work ended (Qt's last layout step) fires first
    widgetkit::WaitTimersDue(1500);
    {
        WindowTimers timers(w.Window.get());
        widgetkit::WaitTimersDue(1500);
        timers.Count.remove(QStringLiteral("QWidgetTextControl"));
        EXPECT_TRUE(timers.Count.isEmpty()) << QStringList(timers.Count.keys()).join(' ').toStdString();
    }
    const qsizetype plain = CaretRepaintSize(w.Edit());
    // The page starts a preview of the text marks: one about every 3,000 characters.
    QList<int> pages;
    for (int at = 3000; at < w.Doc()->characterCount() - 1; at += 3000)
        pages << at;
    w.Edit()->SetSoftPageBreaks(pages);
    EXPECT_LT(CaretRepaintSize(w.Edit()) - plain, 200);
}

namespace {

// The raise of the first character of `text` in the document: "sub", "super" or "".
QString RaiseOf(QTextDocument* doc, const QString& text)
{
    const int at = doc->toPlainText().indexOf(text);
    if (at < 0)
        return QStringLiteral("missing");
    QTextCursor c(doc);
    c.setPosition(at + 1);
    switch (c.charFormat().verticalAlignment()) {
    case QTextCharFormat::AlignSubScript: return QStringLiteral("sub");
    case QTextCharFormat::AlignSuperScript: return QStringLiteral("super");
    default: return {};
    }
}

// The document the RTF reads into.
std::unique_ptr<TL2Document> ReadBack(QByteArray rtf)
{
    auto back = std::make_unique<TL2Document>(TL2Document::Unlaid());
    QBuffer in(&rtf);
    in.open(QIODevice::ReadOnly);
    EXPECT_TRUE(StreamRtfIntoDocument(back.get(), &in));
    return back;
}

} // namespace

// Sub- and superscript of a word processor's RTF (\sub, \super, \dn, \up) come in
// as the editor shows them, and go out again as RTF on the clipboard and in the
// exported file; subscript of pasted HTML goes out as RTF too.
TEST(EditorUse, SubAndSuperscriptCrossTheBorderAsRtf)
{
    UserWindow w;
    PasteFixture(w, QStringLiteral("subsuper.rtf"));
    const struct {
        QString text, raise;
    } cases[] = {
        {QStringLiteral("2O"), QStringLiteral("sub")}, {QStringLiteral("O x"), QString()},
        {QStringLiteral("2 "), QStringLiteral("super")}, {QStringLiteral("tief"), QStringLiteral("sub")},
        {QStringLiteral("hoch"), QStringLiteral("super")}, {QStringLiteral("z"), QStringLiteral("sub")},
        {QStringLiteral("normal"), QString()}, {QStringLiteral("gleich"), QString()},
    };
    const auto check = [&](QTextDocument* doc) {
        for (const auto& c : cases)
            EXPECT_EQ(RaiseOf(doc, c.text), c.raise) << c.text.toStdString();
    };
    check(w.Doc());
    for (const QByteArray& rtf : w.CopiedAndExportedRtf()) {
        SCOPED_TRACE(rtf.toStdString());
        check(ReadBack(rtf).get());
    }

    w.Edit()->clear();
    ClipboardHtml(QStringLiteral("<p>HTML H<sub>2</sub>O x<sup>2</sup> Ende</p>"));
    w.Key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(RaiseOf(w.Doc(), QStringLiteral("2O")), QStringLiteral("sub"));
    w.Key(Qt::Key_A, Qt::ControlModifier);
    w.Key(Qt::Key_C, Qt::ControlModifier);
    const auto back = ReadBack(QApplication::clipboard()->mimeData()->data(QStringLiteral("text/rtf")));
    EXPECT_EQ(RaiseOf(back.get(), QStringLiteral("2O")), QStringLiteral("sub"));
    EXPECT_EQ(RaiseOf(back.get(), QStringLiteral("2 ")), QStringLiteral("super"));
    EXPECT_EQ(RaiseOf(back.get(), QStringLiteral("Ende")), QString());
}

// A table with merged cells copied out as text, as a spreadsheet takes it: a cell
// merged across fills its columns with empty cells, a cell covered by one merged
// down stays an empty column; the exported text file says the same.
TEST(EditorUse, CopiedTextOfMergedCellsKeepsEveryColumn)
{
    UserWindow w;
    PasteFixture(w, QStringLiteral("mergedcells.rtf"));
    QTextTable* table = FirstTable(w.Doc());
    ASSERT_TRUE(table);
    ASSERT_EQ(table->cellAt(0, 0).columnSpan(), 2);
    ASSERT_EQ(table->cellAt(1, 0).rowSpan(), 2);
    w.Key(Qt::Key_A, Qt::ControlModifier);
    w.Key(Qt::Key_C, Qt::ControlModifier);
    const QStringList lines = QApplication::clipboard()->mimeData()->text().split(QLatin1Char('\n'));
    const QStringList rows = {QStringLiteral("Zusammen AB\t\tC1"), QStringLiteral("A2\tB2\tC2"),
                              QStringLiteral("\tB3\tC3 rechts")};
    EXPECT_EQ(lines.mid(lines.indexOf(rows[1]) - 1, 3), rows) << lines.join('\n').toStdString();

    ASSERT_TRUE(w.Export(QStringLiteral("Langtext.txt"), QStringLiteral("Text Dateien (*.txt)")));
    const QStringList saved = QString::fromLatin1(testsupport::ReadFile(w.Chosen)).split(QStringLiteral("\r\n"));
    EXPECT_EQ(saved.mid(saved.indexOf(rows[1]) - 1, 3), rows) << saved.join('\n').toStdString();
}

namespace {

// HTML as a browser reads it.
std::unique_ptr<QTextDocument> BrowserRead(const QString& html)
{
    auto doc = std::make_unique<QTextDocument>();
    doc->setHtml(html);
    return doc;
}

// The block holding `text` in the document.
QTextBlock BlockOf(const QTextDocument* doc, const QString& text)
{
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        if (b.text().contains(text))
            return b;
    return {};
}

bool Highlighted(const QTextDocument* doc, const QString& text)
{
    const int at = doc->toPlainText().indexOf(text);
    QTextCursor c(const_cast<QTextDocument*>(doc));
    c.setPosition(at + 1);
    return at >= 0 && c.charFormat().background().style() != Qt::NoBrush;
}

} // namespace

// A list after a highlighted paragraph and a table copied out as HTML and exported
// as "HTML" and "HTML - Einfach": each item has one style attribute, the first item
// takes no highlight from the paragraph before it, the list is one list numbered on
// through its nested items, nested lists stand inside an item, and the cell's right
// alignment and highlight go along.
TEST(EditorUse, HtmlOfAListAndATableShowsWhatTheEditorShows)
{
    UserWindow w;
    PasteFixture(w, QStringLiteral("listhighlight.rtf"));
    ASSERT_TRUE(Highlighted(w.Doc(), QStringLiteral("gelb")));
    ASSERT_FALSE(Highlighted(w.Doc(), QStringLiteral("Erstens")));
    ASSERT_EQ(BlockOf(w.Doc(), QStringLiteral("Drittens")).textList()->itemText(BlockOf(w.Doc(), QStringLiteral("Drittens"))),
              QStringLiteral("3."));
    w.Key(Qt::Key_A, Qt::ControlModifier);
    w.Key(Qt::Key_C, Qt::ControlModifier);
    const QString copied = QApplication::clipboard()->mimeData()->html();
    ASSERT_TRUE(w.Export(QStringLiteral("Langtext.htm"), QStringLiteral("HTML (*.htm;*.html)")));
    const QString css = QString::fromUtf8(testsupport::ReadFile(w.Chosen));
    ASSERT_TRUE(w.Export(QStringLiteral("Einfach.htm"), QStringLiteral("HTML - Einfach (*.htm;*.html)")));
    const QString simple = QString::fromUtf8(testsupport::ReadFile(w.Chosen));
    EXPECT_EQ(w.BoxTexts(), QStringList());

    static const QRegularExpression items(QStringLiteral("<li[^>]*>"));
    // (a bare "<ul>" holds a list a level deeper than the item above it)
    static const QRegularExpression listInList(QStringLiteral("<(ol\\b[^>]*|ul\\b[^>]+)>\\s*<(ol|ul)"));
    for (const QString& html : {copied, css, simple}) {
        SCOPED_TRACE(html.toStdString());
        for (auto it = items.globalMatch(html); it.hasNext();)
            EXPECT_LE(it.next().captured().count(QStringLiteral("style=")), 1);
        EXPECT_FALSE(listInList.match(html).hasMatch());
        const auto read = BrowserRead(html);
        EXPECT_TRUE(Highlighted(read.get(), QStringLiteral("gelb")));
        EXPECT_FALSE(Highlighted(read.get(), QStringLiteral("Erstens")));
        EXPECT_TRUE(Highlighted(read.get(), QStringLiteral("markiert")));
        const QTextBlock third = BlockOf(read.get(), QStringLiteral("Drittens"));
        ASSERT_TRUE(third.textList());
        EXPECT_EQ(third.textList()->itemText(third), QStringLiteral("3."));
        EXPECT_TRUE(BlockOf(read.get(), QStringLiteral("rechts")).blockFormat().alignment() & Qt::AlignRight);
    }
    EXPECT_EQ(simple.count(QStringLiteral("<ol")), 2);
}

// A text with an empty line, lists, a page break and a table exported as "HTML" and as
// "HTML - Einfach" and inserted into an empty text reads back as it was (the empty line
// stays an empty paragraph): a list that goes on after a paragraph goes on
// with its number, the sub-level "a)", roman numbers, circles and squares keep their
// marks, the last item gains no blank, a list in a cell keeps its marks, the page
// break and the column widths stay. Browsers and word processors find them in
// standard form: list types, "page-break-before", cell widths, and no declaration of
// the editor's own in front of a standard one, no list margin of 0 that flattens
// nested lists.
TEST(EditorUse, HtmlExportsReadBackWithListMarksPageBreakAndColumnWidths)
{
    static const QRegularExpression ownBeforeStandard(QStringLiteral("-qt-[^;\"]*;\\s*[a-z]"));
    static const QRegularExpression flatList(QStringLiteral("<[ou]l [^>]*margin-left: ?0"));
    const struct {
        const char* filter;
        const char* file;
        std::vector<const char*> inFile;
    } exports[] = {
        {"HTML (*.htm;*.html)", "Stil.htm", {"page-break-before:always"}},
        {"HTML - Einfach (*.htm;*.html)",
         "Einfach.htm",
         {"<dl data-list-type=\"a\" data-list-suffix=\")\" data-list-level=\"2\">", "<dd><span data-list-mark>a)</span>&nbsp;Unter a", "<ol start=\"3\"", "<ol type=\"i\"", "<ul type=\"circle\"", "<ul type=\"square\"",
          "<li>Zweiter Zellpunkt", "width=\"133.333\"", "width=\"400\"", "page-break-before:always\">Neue Seite",
          "<li>Quadrat</li>"}},
    };
    testsupport::TempFolder files;
    QStringList written;
    {
        UserWindow w;
        PasteFixture(w, QStringLiteral("listsbreakswidths.rtf"));
        // The empty paragraph after the last item taken away: the text ends in a list.
        w.Key(Qt::Key_End, Qt::ControlModifier);
        if (w.Doc()->lastBlock().text().isEmpty() && !w.Doc()->lastBlock().textList())
            w.Key(Qt::Key_Backspace);
        ASSERT_EQ(w.Doc()->lastBlock().text(), QStringLiteral("Quadrat"));
        ASSERT_TRUE(w.Doc()->lastBlock().textList());
        const struct {
            const char* text;
            const char* mark;
        } marks[] = {{"Zwei", "2."},     {"Unter b", "b)"},       {"Drei", "3."},          {"Zweiter Zellpunkt", "2."},
                     {"Römisch", "i."}, {"Kreis", "\u25E6"}, {"Quadrat", "\u25AA"}};
        for (const auto& m : marks)
            ASSERT_EQ(ListMark(BlockOf(w.Doc(), QString::fromUtf8(m.text))), QString::fromUtf8(m.mark)) << m.text;
        ASSERT_EQ(BreakParagraphs(w.Doc()), QStringList{QStringLiteral("Neue Seite")});
        ASSERT_EQ(w.Doc()->findBlockByNumber(1).length(), 1);
        written = richdescribe::Describe(w.Doc());
        for (const auto& e : exports) {
            ASSERT_TRUE(w.Export(QString::fromLatin1(e.file), QString::fromLatin1(e.filter)));
            ASSERT_TRUE(QFile::copy(w.Chosen, files.file(QString::fromLatin1(e.file))));
        }
        w.Doc()->setModified(false);
    }
    for (const auto& e : exports) {
        SCOPED_TRACE(e.filter);
        const QString file = files.file(QString::fromLatin1(e.file));
        const QString html = QString::fromUtf8(testsupport::ReadFile(file));
        // the text's font around each text is not what is looked for here
        QString bare = html;
        bare.remove(QRegularExpression(QStringLiteral("</?font[^>]*>")));
        for (const char* part : e.inFile)
            EXPECT_TRUE(bare.contains(QString::fromUtf8(part))) << part << "\n" << html.toStdString();
        EXPECT_FALSE(ownBeforeStandard.match(html).hasMatch()) << ownBeforeStandard.match(html).captured().toStdString();
        EXPECT_FALSE(flatList.match(html).hasMatch()) << flatList.match(html).captured().toStdString();

        UserWindow back;
        back.InsertHtmlFile(file);
        EXPECT_EQ(back.BoxTexts().join('\n').toStdString(), "");
        EXPECT_EQ(richdescribe::Describe(back.Doc()).join('\n').toStdString(), written.join('\n').toStdString());
    }
}

namespace {

// A paragraph's line spacing as "type height", "" when single.
QString SpacingOf(const QTextDocument* doc, const QString& text)
{
    const QTextBlockFormat f = BlockOf(doc, text).blockFormat();
    if (!f.hasProperty(QTextFormat::LineHeightType) || f.lineHeightType() == QTextBlockFormat::SingleHeight)
        return {};
    return QStringLiteral("%1 %2").arg(f.lineHeightType()).arg(f.lineHeight());
}

// Where a list item's text starts: its list's steps and its own margin, in twips.
int ItemLeftTwips(const QTextDocument* doc, const QString& text)
{
    const QTextBlock b = BlockOf(doc, text);
    if (!b.textList())
        return -1;
    return qRound((b.textList()->format().indent() * doc->indentWidth() + b.blockFormat().leftMargin()) * 15);
}

} // namespace

// A cell's shading, line spacing and the indents of list items come in from RTF as the
// file gives them, and go out again on the clipboard and in the exported file,
// unchanged when read back once more.
TEST(EditorUse, CellShadingLineSpacingAndListIndentsCrossTheBorderAsRtf)
{
    UserWindow w;
    PasteFixture(w, QStringLiteral("shadingspacing.rtf"));
    const auto check = [](const QTextDocument* doc) {
        EXPECT_EQ(SpacingOf(doc, QStringLiteral("Anderthalb")),
                  QStringLiteral("%1 150").arg(QTextBlockFormat::ProportionalHeight));
        EXPECT_EQ(SpacingOf(doc, QStringLiteral("Genau")), QStringLiteral("%1 %2").arg(QTextBlockFormat::FixedHeight).arg(400 / 15.0));
        EXPECT_EQ(SpacingOf(doc, QStringLiteral("Mindestens")), QStringLiteral("%1 20").arg(QTextBlockFormat::MinimumHeight));
        EXPECT_EQ(SpacingOf(doc, QStringLiteral("Einfach")), QString());
        EXPECT_EQ(ItemLeftTwips(doc, QStringLiteral("Punkt")), 720);
        EXPECT_EQ(ItemLeftTwips(doc, QStringLiteral("Unterpunkt")), 1440);
        QTextTable* table = nullptr;
        for (QTextFrame* f : doc->rootFrame()->childFrames())
            if ((table = qobject_cast<QTextTable*>(f)))
                break;
        ASSERT_TRUE(table);
        EXPECT_EQ(table->cellAt(0, 1).format().background().color(), QColor(Qt::yellow));
        EXPECT_EQ(table->cellAt(0, 0).format().background().style(), Qt::NoBrush);
    };
    {
        SCOPED_TRACE("pasted");
        check(w.Doc());
    }
    const std::vector<QByteArray> both = w.CopiedAndExportedRtf();
    for (const QByteArray& rtf : both) {
        SCOPED_TRACE(rtf.toStdString());
        EXPECT_TRUE(rtf.contains("\\clcbpat"));
        check(ReadBack(rtf).get());
    }
    EXPECT_EQ(w.ReopenedAndExportedRtf().toStdString(), both.back().toStdString());
}

namespace {

// The RTF file opened by "Datei › Öffnen" (Ctrl+O) into the empty text.
void OpenRtf(UserWindow& w, const QString& file)
{
    w.Doc()->setModified(false);
    w.Chosen = file;
    w.ChosenFilter = QStringLiteral("RichText Dateien (*.rtf)");
    w.Answers = {QStringLiteral("Nein")};
    w.Key(Qt::Key_O, Qt::ControlModifier);
}

// "Zellen verbinden" on the selected cells.
void MergeCells()
{
    QAction* merge = RVControllerIfAny()->Action(QStringLiteral("rvActionTableMergeCells1"));
    ASSERT_TRUE(merge);
    ASSERT_TRUE(merge->isEnabled());
    merge->trigger();
    widgetkit::ProcessEvents();
}

QString HostileRtf(const char* name)
{
    return testsupport::FixturePath(QStringLiteral("rtf/hostile/") + QLatin1String(name));
}

// The first fragment holding the text.
QTextCharFormat FragmentFormat(const QTextDocument* doc, const QString& text)
{
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().text().contains(text))
                return it.fragment().charFormat();
    ADD_FAILURE() << "no fragment " << text.toStdString();
    return {};
}

} // namespace

namespace {

// Clicks the command's tool-bar button; the keys go back into the text, as after a click there.
void ClickCommand(UserWindow& w, const char* action)
{
    auto* bar = w.Window->findChild<TFToolbar*>();
    QToolButton* button = bar ? bar->Button(QString::fromLatin1(action)) : nullptr;
    ASSERT_TRUE(button) << action;
    ASSERT_TRUE(button->isVisible()) << action;
    w.Click(button);
    w.Edit()->setFocus();
    widgetkit::ProcessEvents();
}

// Bullets, "Punkt A", Return, "Einzug vergrößern", "Punkt B": a list item one level in.
void TwoListLevels(UserWindow& w)
{
    ClickCommand(w, "rvActionParaBullets1");
    w.Type(QStringLiteral("Punkt A"));
    w.Key(Qt::Key_Return);
    ClickCommand(w, "rvActionIndentInc1");
    w.Type(QStringLiteral("Punkt B"));
}

// Where the text of the paragraph holding `text` starts in the editor's view.
int TextLeft(UserWindow& w, const QString& text)
{
    return w.Edit()->cursorRect(QTextCursor(BlockOf(w.Doc(), text))).left();
}

// "Hyperlink..." from the menu "Bearbeiten" by keys; in its dialog the target is typed
// over and "Übernehmen" clicked.
void LinkByDialog(UserWindow& w, const QString& target)
{
    bool shown = false;
    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        auto* link = qobject_cast<TTRVActionPropertyHyperLink*>(form);
        if (!link)
            return std::nullopt;
        QTimer::singleShot(0, link, [&, link] {
            shown = QTest::qWaitForWindowActive(link, widgetkit::kStateWaitMs);
            widgetkit::MouseClick(link->txtTarget, link->txtTarget->rect().center());
            UserWindow::Key(Qt::Key_A, Qt::ControlModifier);
            UserWindow::Type(target);
            widgetkit::MouseClick(link->btnOk, link->btnOk->rect().center());
        });
        return std::nullopt;
    });
    // Bearbeiten (Alt+B), down to the item, Return.
    w.Edit()->setFocus();
    UserWindow::Key(Qt::Key_B, Qt::AltModifier);
    QMenu* menu = OpenMenu();
    ASSERT_TRUE(menu);
    const auto atLink = [menu] {
        return menu->activeAction() && menu->activeAction()->text().remove(u'&').startsWith(QStringLiteral("Hyperlink"));
    };
    for (qsizetype i = 0; i < menu->actions().size() && !atLink(); ++i) {
        QTest::keyClick(menu->windowHandle(), Qt::Key_Down);
        widgetkit::ProcessEvents();
    }
    ASSERT_TRUE(atLink());
    QTest::keyClick(menu->windowHandle(), Qt::Key_Return);
    widgetkit::ProcessEvents();
    SetModalFormHook({});
    EXPECT_TRUE(shown);
}

// Dark pixels in the part of the image.
int DarkPixels(const QImage& image, const QRect& part)
{
    int dark = 0;
    const QRect r = part.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    return dark;
}

} // namespace

// Ctrl+Z of a format, list or table change puts the caret where the change was, also after the
// caret went elsewhere (the caret in the change stays where it is): End and
// the keys typed next go on in that line, not at the top of the text.
TEST(EditorUse, UndoPutsTheCaretWhereTheChangeWas)
{
    const struct {
        const char* name;
        std::function<void(UserWindow&)> change;
        QString line;   // the paragraph the keys typed after End go into
    } cases[] = {
        {"bold on the start of a line",
         [](UserWindow& w) {
             w.Type(QStringLiteral("Erste Zeile"));
             w.Key(Qt::Key_Return);
             w.Type(QStringLiteral("Zweite Zeile"));
             w.Key(Qt::Key_Return);
             w.Type(QStringLiteral("Dritte Zeile"));
             w.ClickAt(BlockOf(w.Doc(), QStringLiteral("Zweite")).position() + 6);
             w.Key(Qt::Key_Home, Qt::ShiftModifier);
             w.Key(Qt::Key_B, Qt::ControlModifier);
             ASSERT_TRUE(w.Edit()->textCursor().charFormat().font().bold());
         },
         QStringLiteral("Zweite Zeile")},
        {"a list item taken out a level",
         [](UserWindow& w) {
             w.Type(QStringLiteral("Davor"));
             w.Key(Qt::Key_Return);
             TwoListLevels(w);
             ClickCommand(w, "rvActionIndentDec1");
         },
         QStringLiteral("Punkt B")},
        {"a column deleted",
         [](UserWindow& w) {
             w.Type(QStringLiteral("Davor"));
             w.Key(Qt::Key_Return);
             PickTable(w);
             w.Type(QStringLiteral("A"));
             w.Key(Qt::Key_Tab);
             w.Type(QStringLiteral("Zelle"));
             ClickCommand(w, "rvActionTableDeleteCols1");
             ASSERT_EQ(FirstTable(w.Doc())->columns(), 1);
         },
         QStringLiteral("Zelle")},
        {"a paragraph centred",
         [](UserWindow& w) {
             w.Type(QStringLiteral("Davor"));
             w.Key(Qt::Key_Return);
             w.Type(QStringLiteral("Mitte"));
             ClickCommand(w, "rvActionAlignCenter");
         },
         QStringLiteral("Mitte")},
        {"italic on the first line, the caret gone on to the end",
         [](UserWindow& w) {
             w.Type(QStringLiteral("Erste Zeile"));
             w.Key(Qt::Key_Return);
             w.Type(QStringLiteral("Zweite Zeile"));
             w.Key(Qt::Key_Home, Qt::ControlModifier);
             w.Key(Qt::Key_End, Qt::ShiftModifier);
             w.Key(Qt::Key_I, Qt::ControlModifier);
             ASSERT_TRUE(w.Edit()->textCursor().charFormat().font().italic());
             w.Key(Qt::Key_End, Qt::ControlModifier);
         },
         QStringLiteral("Erste Zeile")},
        {"a list item taken out a level, the caret gone up to the start",
         [](UserWindow& w) {
             w.Type(QStringLiteral("Davor"));
             w.Key(Qt::Key_Return);
             TwoListLevels(w);
             ClickCommand(w, "rvActionIndentDec1");
             w.Key(Qt::Key_Home, Qt::ControlModifier);
         },
         QStringLiteral("Punkt B")},
        {"a list item put in a level by Tab, a paragraph after the list, the caret gone on to the end",
         [](UserWindow& w) {
             w.Type(QStringLiteral("Davor"));
             w.Key(Qt::Key_Return);
             ClickCommand(w, "rvActionParaBullets1");
             w.Type(QStringLiteral("Punkt A"));
             w.Key(Qt::Key_Return);
             w.Type(QStringLiteral("Punkt B"));
             w.Key(Qt::Key_Return);
             ClickCommand(w, "rvActionParaBullets1");
             w.Type(QStringLiteral("Danach"));
             ASSERT_FALSE(BlockOf(w.Doc(), QStringLiteral("Danach")).textList());
             w.ClickAt(BlockOf(w.Doc(), QStringLiteral("Punkt B")).position());
             w.Key(Qt::Key_Tab);
             ASSERT_EQ(BlockListLevel(BlockOf(w.Doc(), QStringLiteral("Punkt B"))), 1);
             w.Key(Qt::Key_End, Qt::ControlModifier);
         },
         QStringLiteral("Punkt B")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserWindow w;
        c.change(w);
        w.Key(Qt::Key_Z, Qt::ControlModifier);
        w.Key(Qt::Key_End);
        w.Type(QStringLiteral("#3"));
        EXPECT_TRUE(BlockOf(w.Doc(), c.line).text().endsWith(QStringLiteral("#3")))
            << w.Doc()->toPlainText().toStdString();
        EXPECT_FALSE(w.Doc()->toPlainText().startsWith(QStringLiteral("#3")));
    }
}

// "Hyperlink..." on selected text makes it a link to the target typed in the dialog;
// with the caret in a link the link takes the new target.
TEST(EditorUse, TheLinkDialogLinksTheSelectedText)
{
    const struct {
        const char* name;
        std::function<void(UserWindow&)> select;
    } cases[] = {
        {"the word selected",
         [](UserWindow& w) { w.Key(Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier); }},
        {"the caret in a link",
         [](UserWindow& w) {
             w.Key(Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
             LinkByDialog(w, QStringLiteral("https://example.org/drei"));
             w.Key(Qt::Key_End);
             w.Key(Qt::Key_Left);
             w.Key(Qt::Key_Left);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserWindow w;
        w.Type(QStringLiteral("Siehe Verweis"));
        c.select(w);
        LinkByDialog(w, QStringLiteral("https://example.org/vier"));
        const int at = w.Doc()->toPlainText().indexOf(QStringLiteral("Verweis"));
        for (int i = at; i < at + 7; ++i) {
            QTextCursor cur(w.Doc());
            cur.setPosition(i + 1);
            EXPECT_EQ(cur.charFormat().anchorHref(), QStringLiteral("https://example.org/vier")) << i;
        }
        QTextCursor plain(w.Doc());
        plain.setPosition(at - 1);
        EXPECT_FALSE(plain.charFormat().isAnchor());
    }
}

// "Einzug verkleinern" and Shift+Tab take a list item back out one level, to where the
// items of that level stand and with their mark; at the first level they leave it there.
TEST(EditorUse, AListItemGoesBackOutALevel)
{
    const struct {
        const char* name;
        std::function<void(UserWindow&)> out;
    } cases[] = {
        {"Einzug verkleinern", [](UserWindow& w) { ClickCommand(w, "rvActionIndentDec1"); }},
        {"Shift+Tab at the end of the item", [](UserWindow& w) { w.Key(Qt::Key_Tab, Qt::ShiftModifier); }},
        {"Shift+Tab at the start of the item",
         [](UserWindow& w) {
             w.Key(Qt::Key_Home);
             w.Key(Qt::Key_Tab, Qt::ShiftModifier);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserWindow w;
        TwoListLevels(w);
        const int first = TextLeft(w, QStringLiteral("Punkt A")), second = TextLeft(w, QStringLiteral("Punkt B"));
        ASSERT_GT(second, first);
        ASSERT_EQ(BlockOf(w.Doc(), QStringLiteral("Punkt B")).textList()->format().style(),
                  QTextListFormat::ListCircle);
        for (int time = 1; time <= 2; ++time) {
            SCOPED_TRACE(time);
            c.out(w);
            const QTextBlock b = BlockOf(w.Doc(), QStringLiteral("Punkt B"));
            ASSERT_TRUE(b.textList());
            EXPECT_EQ(b.textList(), BlockOf(w.Doc(), QStringLiteral("Punkt A")).textList());
            EXPECT_EQ(b.textList()->format().style(), QTextListFormat::ListDisc);
            EXPECT_EQ(TextLeft(w, QStringLiteral("Punkt B")), first);
        }
        // In again, and the keys still go into the text.
        ClickCommand(w, "rvActionIndentInc1");
        EXPECT_EQ(TextLeft(w, QStringLiteral("Punkt B")), second);
        w.Type(QStringLiteral("!"));
        EXPECT_TRUE(w.Doc()->toPlainText().contains(QStringLiteral("!")));
    }
}

// A word processor's list at the margin draws its mark in the editor and in the PDF, and its
// text keeps the font of the file's font table when the file names no default font.
TEST(EditorUse, AListAtTheMarginShowsItsMark)
{
    UserWindow w;
    OpenRtf(w, testsupport::FixturePath(QStringLiteral("rtf/writer/bullet0.rtf")));
    const QTextBlock item = BlockOf(w.Doc(), QStringLiteral("Bullet at zero"));
    ASSERT_TRUE(item.textList());
    EXPECT_EQ(FragmentFormat(w.Doc(), QStringLiteral("Bullet")).fontFamilies().toStringList(),
              QStringList{QStringLiteral("Liberation Serif")});
    // In the editor: dark pixels left of the text, in its line.
    const QRect line = w.Edit()->cursorRect(QTextCursor(item));
    const QImage shown = w.Edit()->viewport()->grab().toImage();
    EXPECT_GT(DarkPixels(shown, QRect(0, line.top(), line.left() - 1, line.height())), 0) << line.left();
    // In the PDF: the same left of the word.
    const QByteArray pdf = w.ExportPdf();
    ASSERT_FALSE(pdf.isEmpty());
    const pdfcheck::Word word = pdfcheck::Find(pdfcheck::Words(w.Chosen), QStringLiteral("Bullet"));
    ASSERT_EQ(word.Page, 1);
    const QImage page(pdfcheck::PagePng(w.Chosen, 1, w.exports.file(QStringLiteral("seite")), QStringLiteral("p")));
    ASSERT_FALSE(page.isNull());
    const double px = 50 / 72.0;
    const QRect before(int((word.XMin - 40) * px), int(word.YMin * px), int(39 * px), int((word.YMax - word.YMin) * px) + 1);
    EXPECT_GT(DarkPixels(page, before), 0);
}

// A list of pasted HTML at the margin ("-qt-list-indent: 0", as Qt writes it) whose text
// stands at the margin too draws its mark left of the text, as a list read from RTF does;
// one whose text stands far enough in keeps its place.
TEST(EditorUse, AnHtmlListAtTheMarginShowsItsMark)
{
    const struct {
        const char* what;
        const char* itemStyle;
        int left;   // pixels from the margin the text stands at after the paste; -1: an indent step
    } cases[] = {
        {"text at the margin", "", -1},
        {"text 4 px in", " style=\"margin-left:4px\"", -1},
        {"text 30 px in", " style=\"margin-left:30px\"", 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UserWindow w;
        ClipboardHtml(QStringLiteral("<html><body><p>Davor</p><ul style=\"margin-left:0px; -qt-list-indent: 0;\">"
                                     "<li%1>Punkt am Rand</li></ul><p>Danach</p></body></html>")
                          .arg(QLatin1String(c.itemStyle)));
        w.Key(Qt::Key_V, Qt::ControlModifier);
        const QTextBlock item = BlockOf(w.Doc(), QStringLiteral("Punkt am Rand"));
        ASSERT_TRUE(item.textList());
        const qreal left = item.textList()->format().indent() * w.Doc()->indentWidth() + item.blockFormat().leftMargin();
        EXPECT_EQ(left, c.left < 0 ? w.Doc()->indentWidth() : c.left);
        // dark pixels left of the text, in its line
        const QRect line = w.Edit()->cursorRect(QTextCursor(item));
        const QImage shown = w.Edit()->viewport()->grab().toImage();
        EXPECT_GT(DarkPixels(shown, QRect(0, line.top(), line.left() - 1, line.height())), 0) << line.left();
    }
}

namespace {

// A word processor's table of two cells framed by thin double lines (each line and
// the gap between them 5 twips: \brdrdb\brdrw5), opened by "Datei › Öffnen".
QTextTable* OpenDoubleLinedTable(UserWindow& w)
{
    OpenRtf(w, testsupport::FixturePath(QStringLiteral("rtf/writer/doubleborder.rtf")));
    QTextTable* table = FirstTable(w.Doc());
    if (table)
        for (const QString& cell : CellSides(table))
            EXPECT_EQ(cell.count(QStringLiteral("style %1").arg(QTextFrameFormat::BorderStyle_Double)), 4)
                << cell.toStdString();
    return table;
}

} // namespace

// The word processor's thin double lines go out in the editor's RTF as it wrote them,
// not three times as heavy: the width of each line and of the gap. Opened again, the
// cells have the sides they had and the export gives the same bytes.
TEST(EditorUse, DoubleCellLinesKeepTheirWidthThroughRtf)
{
    UserWindow w;
    QTextTable* table = OpenDoubleLinedTable(w);
    ASSERT_TRUE(table);
    const QByteArray exported = SidesThroughRtf(w, CellSides(table));
    EXPECT_EQ(exported.count("\\brdrdb\\brdrw5\\"), 8) << exported.toStdString();
}

// The same lines exported as "HTML" are at least 3 pixels wide, the narrowest double line
// browsers and word processors draw as two, each side in the one declaration word processors
// read; pasted in again, the cells have double lines.
TEST(EditorUse, DoubleCellLinesGoOutAsHtmlDrawnDouble)
{
    UserWindow w;
    ASSERT_TRUE(OpenDoubleLinedTable(w));
    ASSERT_TRUE(w.Export(QStringLiteral("Langtext.htm"), QStringLiteral("HTML (*.htm;*.html)")));
    const QString html = QString::fromUtf8(testsupport::ReadFile(w.Chosen));
    // each side in one declaration, as word processors read it: "border-top:3px double #000000"
    static const QRegularExpression side(QStringLiteral("border-(top|left|bottom|right):\\s*([0-9.]+)px double\\b"));
    int sides = 0;
    for (auto it = side.globalMatch(html); it.hasNext(); ++sides) {
        const QRegularExpressionMatch m = it.next();
        EXPECT_GE(m.captured(2).toDouble(), 3) << m.captured(0).toStdString();
    }
    EXPECT_EQ(sides, 8) << html.toStdString();
    w.Key(Qt::Key_A, Qt::ControlModifier);
    ClipboardHtml(html);
    w.Key(Qt::Key_V, Qt::ControlModifier);
    const QTextTable* table = FirstTable(w.Doc());
    ASSERT_TRUE(table);
    for (const QString& cell : CellSides(table))
        EXPECT_EQ(cell.count(QStringLiteral("style %1").arg(QTextFrameFormat::BorderStyle_Double)), 4)
            << cell.toStdString();
}

// The numbers of a word processor's numbered headings stand as large as the heading's
// letters and on their line, not small and raised.
TEST(EditorUse, NumberedHeadingsDrawTheirNumbersInTheHeadingsSize)
{
    UserWindow w;
    OpenRtf(w, testsupport::FixturePath(QStringLiteral("rtf/writer/numheading.rtf")));
    w.Key(Qt::Key_End, Qt::ControlModifier);   // the caret away from the headings' starts
    const QImage shown = w.Edit()->viewport()->grab().toImage();
    for (const QString& heading : {QStringLiteral("Kapitel"), QStringLiteral("Anhang")}) {
        SCOPED_TRACE(heading.toStdString());
        const QTextBlock b = BlockOf(w.Doc(), heading);
        ASSERT_TRUE(b.textList());
        const QRect line = w.Edit()->cursorRect(QTextCursor(b));
        // The rows holding dark pixels: of the number left of the text and of the first letter.
        const auto rows = [&](int from, int to) {
            int top = -1, bottom = -1;
            for (int y = line.top(); y <= line.bottom(); ++y)
                if (DarkPixels(shown, QRect(from, y, to - from, 1)) > 0) {
                    top = top < 0 ? y : top;
                    bottom = y;
                }
            return std::make_pair(top, bottom);
        };
        const auto [numberTop, numberBottom] = rows(0, line.left() - 1);
        const auto [letterTop, letterBottom] = rows(line.left() + 1, line.left() + 9);
        ASSERT_GE(numberTop, 0);
        ASSERT_GE(letterTop, 0);
        EXPECT_NEAR(numberBottom, letterBottom, 1);
        EXPECT_GE(numberBottom - numberTop, (letterBottom - letterTop) * 8 / 10);
    }
}

// What the editor exports as RTF opens as it was and exports again as the same bytes:
// two tables one after the other stay two, an empty paragraph with its spacing stays
// before its table, a page break set on the paragraph after a table stays there, cells
// without sides get none written, merged columns of a one-row table stay columns, and a
// text of one centred paragraph or of one list item keeps its format or list.
TEST(EditorUse, ExportedRtfOpensAsTheTextWas)
{
    const auto click = [](UserWindow& w, const char* action) {
        auto* bar = w.Window->findChild<TFToolbar*>();
        QToolButton* button = bar ? bar->Button(QString::fromLatin1(action)) : nullptr;
        ASSERT_TRUE(button) << action;
        w.Click(button);
        w.Edit()->setFocus();
        widgetkit::ProcessEvents();
    };
    const struct {
        const char* name;
        std::function<void(UserWindow&)> make;
        QStringList shown;          // lines the text's description holds
        QByteArray written, absent;  // in the exported RTF
        QString centred;            // a paragraph centred, opened again
    } cases[] = {
        {"two tables one after the other",
         [](UserWindow& w) {
             PickTable(w);
             w.Type(QStringLiteral("A"));
             w.Key(Qt::Key_End, Qt::ControlModifier);
             PickTable(w);
             w.Key(Qt::Key_Tab);
             w.Key(Qt::Key_Tab);
             w.Key(Qt::Key_Tab);
             w.Type(QStringLiteral("B"));
         },
         {QStringLiteral("P "), QStringLiteral("  P A"), QStringLiteral("  P B")}, "\\row\n\\pard \\par\n\\trowd", {}},
        {"a spaced empty paragraph before a table",
         [](UserWindow& w) { OpenRtf(w, HostileRtf("rtf-export-empty-paragraph-before-table-dropped.rtf")); },
         {QStringLiteral("P Text"), QStringLiteral("P ")}, "\\pard\\sb300 \\par\n\\trowd", {}},
        {"a page break on the paragraph after a table",
         [](UserWindow& w) {
             w.Type(QStringLiteral("vorher"));
             w.Key(Qt::Key_Return);
             PickTable(w);
             w.Key(Qt::Key_End, Qt::ControlModifier);
             w.Key(Qt::Key_Return, Qt::ControlModifier);
             w.Type(QStringLiteral("neue Seite"));
         },
         {QStringLiteral("P [break] neue Seite")}, "\\pagebb", {}},
        {"cells without sides",
         [](UserWindow& w) { OpenRtf(w, HostileRtf("rtf-export-cell-sides-partial.rtf")); },
         {QStringLiteral("T 1x2")}, "\\clbrdrt\\brdrs\\brdrw15\\cellx", "\\brdrnone"},
        {"two merged columns of a one-row table",
         [](UserWindow& w) { OpenRtf(w, HostileRtf("rtf-export-merged-columns-collapse.rtf")); },
         {QStringLiteral("T 1x3"), QStringLiteral(" C 0,1 span 1x2")}, "\\clmgf", {}},
        {"two cells of a one-row table merged",
         [](UserWindow& w) {
             PickTable(w, {Qt::Key_Right, Qt::Key_Right, Qt::Key_Return});
             w.Key(Qt::Key_Tab);
             w.Type(QStringLiteral("breit"));
             w.Key(Qt::Key_Right, Qt::ShiftModifier);
             MergeCells();
         },
         {QStringLiteral("T 1x2"), QStringLiteral(" C 0,1 span 1x1"), QStringLiteral("  P breit")}, "breit}\\cell\n\\row", {}},
        {"a block of two rows and three columns merged",
         [](UserWindow& w) {
             PickTable(w, {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_Return});
             w.Key(Qt::Key_Tab);
             w.Type(QStringLiteral("block"));
             w.Key(Qt::Key_Right, Qt::ShiftModifier);
             w.Key(Qt::Key_Right, Qt::ShiftModifier);
             w.Key(Qt::Key_Down, Qt::ShiftModifier);
             MergeCells();
         },
         {QStringLiteral("T 2x2"), QStringLiteral(" C 0,1 span 2x1"), QStringLiteral("  P block"), QStringLiteral(" C 1,0 span 1x1")},
         "\\clvmgf", {}},
        {"a text of one centred paragraph",
         [&](UserWindow& w) {
             w.Type(QStringLiteral("Mitte"));
             click(w, "rvActionAlignCenter");
         },
         {QStringLiteral("P Mitte")}, "\\qc", {}, QStringLiteral("Mitte")},
        {"a text of one list item",
         [&](UserWindow& w) {
             click(w, "rvActionParaBullets1");
             w.Type(QStringLiteral("eins"));
         },
         {QStringLiteral("P [list 1 disc level 1] eins")}, "\\ls1", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserWindow w;
        c.make(w);
        const std::string before = Structure(w.Doc());
        const QStringList lines = QString::fromStdString(before).split(QLatin1Char('\n'));
        for (const QString& line : c.shown)
            EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\n" << before;
        const QByteArray rtf = w.ExportRtf();
        EXPECT_TRUE(rtf.contains(c.written)) << rtf.toStdString();
        if (!c.absent.isEmpty())
            EXPECT_FALSE(rtf.contains(c.absent)) << rtf.toStdString();
        EXPECT_EQ(w.ReopenedAndExportedRtf().toStdString(), rtf.toStdString());
        EXPECT_EQ(Structure(w.Doc()), before);
        if (!c.centred.isEmpty())
            EXPECT_TRUE(BlockOf(w.Doc(), c.centred).blockFormat().alignment() & Qt::AlignHCenter);
        EXPECT_EQ(w.BoxTexts(), QStringList());
    }
}

// A list copied out as RTF and pasted back with Ctrl+V keeps every item in its list,
// the last one too, into an empty text and into an empty paragraph after another; a
// list item at the start of the RTF takes the empty paragraph it is pasted into, no
// empty one stays before the list.
TEST(EditorUse, PastedRtfListsKeepEveryItemAndTakeTheEmptyParagraph)
{
    QByteArray copied;
    {
        UserWindow w;
        ASSERT_TRUE(w.ClickTool("rvActionParaNumbering1"));
        w.Type(QStringLiteral("eins"));
        w.Key(Qt::Key_Return);
        w.Type(QStringLiteral("zwei"));
        w.Key(Qt::Key_A, Qt::ControlModifier);
        w.Key(Qt::Key_C, Qt::ControlModifier);
        copied = QApplication::clipboard()->mimeData()->data(QStringLiteral("text/rtf"));
    }
    ASSERT_TRUE(copied.contains("zwei")) << copied.toStdString();
    const QByteArray ended = testsupport::ReadFile(HostileRtf("rtf-paste-last-list-item-spills.rtf"));
    const QString eins = QStringLiteral("P [list 1 decimal level 1 \"1.\"] eins"),
                  zwei = QStringLiteral("P [list 1 decimal level 1 \"2.\"] zwei");
    const struct {
        const char* name;
        QString before;     // typed, then Return
        QByteArray rtf;
        QStringList shown;
    } cases[] = {
        {"copied, into an empty text", QString(), copied, {eins, zwei}},
        {"copied, after a paragraph", QStringLiteral("Davor"), copied, {QStringLiteral("P Davor"), eins, zwei}},
        {"ended by a paragraph mark, into an empty text", QString(), ended, {eins, zwei, QStringLiteral("P ")}},
        {"ended by a paragraph mark, after a paragraph", QStringLiteral("Davor"), ended,
         {QStringLiteral("P Davor"), eins, zwei, QStringLiteral("P ")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserWindow w;
        if (!c.before.isEmpty()) {
            w.Type(c.before);
            w.Key(Qt::Key_Return);
        }
        PasteRtf(w, c.rtf);
        EXPECT_EQ(richdescribe::Describe(w.Doc()), c.shown) << richdescribe::Describe(w.Doc()).join('\n').toStdString();
        // The paste is one step.
        w.Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(w.Doc()->toPlainText(), c.before.isEmpty() ? QString() : c.before + QLatin1Char('\n'));
    }
}

// What a word processor gets from the editor's RTF: a table's cell padding on every
// side, the second level's bullet "◦" as the character itself (read back as that
// bullet), and a heading pasted from a web page as a paragraph of the style "heading 1"
// of a style sheet, so that the word processor's outline sees it.
TEST(EditorUse, ExportedRtfGivesWordProcessorsPaddingBulletsAndHeadings)
{
    UserWindow w;
    ClipboardHtml(QStringLiteral("<h1>Kapitel</h1><p>Text</p>"));
    w.Key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(BlockOf(w.Doc(), QStringLiteral("Kapitel")).blockFormat().headingLevel(), 1);
    w.Key(Qt::Key_End, Qt::ControlModifier);
    w.Key(Qt::Key_Return);
    auto* bar = w.Window->findChild<TFToolbar*>();
    ASSERT_TRUE(bar);
    QToolButton* bullets = bar->Button(QStringLiteral("rvActionParaBullets1"));
    QToolButton* deeper = bar->Button(QStringLiteral("rvActionIndentInc1"));
    ASSERT_TRUE(bullets && deeper);
    w.Click(bullets);
    w.Edit()->setFocus();
    w.Type(QStringLiteral("Punkt A"));
    w.Key(Qt::Key_Return);
    w.Click(deeper);
    w.Edit()->setFocus();
    w.Type(QStringLiteral("Punkt B"));
    const QTextBlock sub = BlockOf(w.Doc(), QStringLiteral("Punkt B"));
    ASSERT_TRUE(sub.textList());
    ASSERT_EQ(sub.textList()->format().style(), QTextListFormat::ListCircle);
    w.Key(Qt::Key_End, Qt::ControlModifier);
    w.Key(Qt::Key_Return);
    w.Click(bullets);
    w.Edit()->setFocus();
    PickTable(w);
    QTextTable* table = FirstTable(w.Doc());
    ASSERT_TRUE(table);
    const QByteArray padding = QByteArray::number(qRound(table->format().cellPadding() * 15));

    const QByteArray rtf = w.ExportRtf();
    for (const char* side : {"l", "t", "b", "r"})
        EXPECT_TRUE(rtf.contains("\\trpadd" + QByteArray(side) + padding + "\\trpaddf" + side + "3")) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains("{\\leveltext\\'01\\u9702?;}")) << rtf.toStdString();
    EXPECT_FALSE(rtf.contains("\\'01o;")) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains("{\\s1\\outlinelevel0\\sbasedon0\\snext0 heading 1;}")) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains("\\pard\\s1\\outlinelevel0")) << rtf.toStdString();
    EXPECT_EQ(rtf.count("\\s1\\outlinelevel0"), 2) << rtf.toStdString();

    // Read back, the second level keeps its bullet.
    const auto back = ReadBack(rtf);
    const QTextBlock read = BlockOf(back.get(), QStringLiteral("Punkt B"));
    ASSERT_TRUE(read.textList());
    EXPECT_EQ(read.textList()->format().style(), QTextListFormat::ListCircle);
}

// RTF of the editor and of a word processor opened and pasted: links keep their
// targets as the hyperlink command gives them, pictures in shapes come along at
// their size, headings without number draw no mark, body text keeps its style's font.
TEST(EditorUse, RtfOpenedAndPastedKeepsLinksPicturesHeadingsAndFonts)
{
    const QByteArray links = "{\\rtf1\\ansi {\\field{\\*\\fldinst HYPERLINK \"https://example.org/\"}{\\fldrslt "
                             "{\\plain\\ul Link}}} und {\\field{\\*\\fldinst HYPERLINK \"https://example.org/a b\"}"
                             "{\\fldrslt Zweiter}}\\par}";
    const auto check = [](const QTextDocument* doc, const char* file) {
        SCOPED_TRACE(file);
        const QString name = QString::fromLatin1(file);
        if (name == "links") {
            EXPECT_EQ(FragmentFormat(doc, QStringLiteral("Link")).anchorHref(), QStringLiteral("https://example.org/"));
            EXPECT_EQ(FragmentFormat(doc, QStringLiteral("Zweiter")).anchorHref(),
                      QStringLiteral("https://example.org/a b"));
            EXPECT_FALSE(FragmentFormat(doc, QStringLiteral("und")).isAnchor());
        } else if (name == "pic_tochar.rtf") {
            const QTextCharFormat f = FragmentFormat(doc, QString(QChar::ObjectReplacementCharacter));
            ASSERT_TRUE(f.isImageFormat());
            EXPECT_EQ(f.toImageFormat().width(), 288);
            EXPECT_EQ(f.toImageFormat().height(), 144);
        } else if (name == "heading.rtf") {
            for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
                EXPECT_FALSE(b.textList()) << b.text().toStdString();
            EXPECT_EQ(FragmentFormat(doc, QStringLiteral("Kapitel")).fontPointSize(), 20);
        } else {
            const QTextCharFormat f = FragmentFormat(doc, QStringLiteral("Absatz"));
            EXPECT_EQ(f.fontFamilies().toStringList(), QStringList{QStringLiteral("Liberation Serif")});
            EXPECT_EQ(f.fontPointSize(), 12);
        }
    };
    testsupport::TempFolder files;
    const std::pair<const char*, QByteArray> inputs[] = {
        {"links", links},
        {"pic_tochar.rtf", testsupport::ReadFile(testsupport::FixturePath(QStringLiteral("rtf/writer/pic_tochar.rtf")))},
        {"heading.rtf", testsupport::ReadFile(testsupport::FixturePath(QStringLiteral("rtf/writer/heading.rtf")))},
        {"spacing.rtf", testsupport::ReadFile(testsupport::FixturePath(QStringLiteral("rtf/writer/spacing.rtf")))},
    };
    for (const auto& [name, rtf] : inputs) {
        {
            UserWindow w;
            OpenRtf(w, testsupport::WriteFile(files.file(QStringLiteral("text.rtf")), rtf));
            check(w.Doc(), name);
            EXPECT_TRUE(w.Boxes.isEmpty()) << w.BoxTexts().join('\n').toStdString();
        }
        UserWindow w;
        w.Type(QStringLiteral("vor "));
        PasteRtf(w, rtf);
        EXPECT_TRUE(w.Doc()->toPlainText().startsWith(QStringLiteral("vor "))) << name;
        check(w.Doc(), name);
        EXPECT_TRUE(w.Boxes.isEmpty()) << w.BoxTexts().join('\n').toStdString();
    }
}

// A table of more cells than a long text takes from RTF is refused on opening and
// pasting with the reason, before it is built; the text stays as it was.
TEST(EditorUse, RtfTableOfTooManyCellsIsRefusedWithTheReason)
{
    QByteArray rtf = "{\\rtf1\\ansi\\trowd";
    for (int i = 0; i < 63; ++i)
        rtf += "\\cellx" + QByteArray::number(150 * (i + 1));
    rtf += ("\\intbl " + QByteArray("\\cell ").repeated(63) + "\\row\n").repeated(2000) + "}";
    const QString reason = QStringLiteral("Der Text wurde nicht eingefügt: Seine Tabellen haben zusammen mehr als "
                                          "10.000 Zellen, so viele nimmt ein Langtext aus RTF nicht auf.");
    testsupport::TempFolder files;
    {
        UserWindow w;
        OpenRtf(w, testsupport::WriteFile(files.file(QStringLiteral("tabelle.rtf")), rtf));
        EXPECT_EQ(w.BoxTexts(), QStringList{reason});
        EXPECT_EQ(w.Doc()->toPlainText(), QString());
        EXPECT_TRUE(w.Doc()->rootFrame()->childFrames().isEmpty());
    }
    UserWindow w;
    w.Type(QStringLiteral("bleibt"));
    PasteRtf(w, rtf);
    EXPECT_EQ(w.BoxTexts(), QStringList{reason});
    EXPECT_EQ(w.Doc()->toPlainText(), QStringLiteral("bleibt"));
    EXPECT_TRUE(w.Doc()->rootFrame()->childFrames().isEmpty());
}

// An RTF file refused on opening for its tables does not become the editor's file: the
// text open before stays, and a save that follows asks for a name (here cancelled)
// rather than writing that text over the refused file.
TEST(EditorUse, RtfFileRefusedOnOpeningIsNotWrittenOverBySaving)
{
    QByteArray rtf = "{\\rtf1\\ansi\\trowd";
    for (int i = 0; i < 63; ++i)
        rtf += "\\cellx" + QByteArray::number(150 * (i + 1));
    rtf += ("\\intbl " + QByteArray("\\cell ").repeated(63) + "\\row\n").repeated(200) + "}";
    const QString reason = QStringLiteral("Der Text wurde nicht eingefügt: Seine Tabellen haben zusammen mehr als "
                                          "10.000 Zellen, so viele nimmt ein Langtext aus RTF nicht auf.");
    for (const QString& before : {QString(), QStringLiteral("Mein Text")}) {
        SCOPED_TRACE(before.toStdString());
        testsupport::TempFolder files;
        const QString file = testsupport::WriteFile(files.file(QStringLiteral("tabelle.rtf")), rtf);
        UserWindow w;
        w.Type(before);
        OpenRtf(w, file);
        EXPECT_EQ(w.BoxTexts(), QStringList{reason});
        EXPECT_EQ(w.Doc()->toPlainText(), before);
        w.Type(QStringLiteral("x"));
        w.Chosen.clear();
        w.Key(Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(testsupport::ReadFile(file), rtf);
        EXPECT_EQ(w.Doc()->toPlainText(), before + QStringLiteral("x"));
    }
}

namespace {

// A table of rows x columns put in at the caret with the tool bar's "#" picker: a click, the
// arrows (the first cell is marked already), Return.
QTextTable* TableFromPicker(UserWindow& w, int rows, int columns)
{
    auto* bar = w.Window->findChild<TFToolbar*>();
    if (!bar)
        return nullptr;
    w.Click(bar->TBXItemSmartTable);
    QWidget* picker = QApplication::activePopupWidget();
    if (!picker)
        return nullptr;
    for (int k = 1; k < columns; ++k)
        QTest::keyClick(picker->windowHandle(), Qt::Key_Right);
    for (int k = 1; k < rows; ++k)
        QTest::keyClick(picker->windowHandle(), Qt::Key_Down);
    QTest::keyClick(picker->windowHandle(), Qt::Key_Return);
    widgetkit::ProcessEvents();
    return w.Edit()->textCursor().currentTable();
}

// The width the editor lays a table out at.
qreal ShownWidth(UserWindow& w, QTextTable* table)
{
    return w.Doc()->documentLayout()->frameBoundingRect(table).width();
}

} // namespace

// "Spalten löschen" in a table as wide as the text leaves it as wide: the columns left share
// the width of those deleted, whether the caret stands in one column or two are selected.
TEST(EditorUse, DeletingColumnsKeepsAFullWidthTableFullWidth)
{
    const struct {
        const char* name;
        bool selectTwo;
        int columnsLeft;
    } cases[] = {{"the caret's column", false, 3}, {"two selected columns", true, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserWindow w;
        auto* bar = w.Window->findChild<TFToolbar*>();
        ASSERT_TRUE(bar);
        QTextTable* table = TableFromPicker(w, 2, 4);
        ASSERT_TRUE(table);
        const qreal full = ShownWidth(w, table);
        ASSERT_GT(full, 300);
        w.Type(QStringLiteral("A"));
        if (c.selectTwo)
            UserWindow::Key(Qt::Key_Right, Qt::ShiftModifier);   // into the next cell: two cells
        QToolButton* deleteCols = bar->Button(QStringLiteral("rvActionTableDeleteCols1"));
        ASSERT_TRUE(deleteCols);
        ASSERT_TRUE(deleteCols->isVisible() && deleteCols->isEnabled());
        w.Click(deleteCols);
        table = FirstTable(w.Doc());
        ASSERT_TRUE(table);
        ASSERT_EQ(table->columns(), c.columnsLeft);
        EXPECT_NEAR(ShownWidth(w, table), full, 1.0);
    }
}

// Enter in the tool bar's font boxes takes the font and gives the keys back to the text: a size
// typed into the size box, a name typed into the name box (its letters in quick succession find
// the first font so named). The letters typed next stand in the text in that font.
TEST(EditorUse, EnterInTheFontBoxesTakesTheFontAndTheTextTheKeys)
{
    const int interval = QApplication::keyboardInputInterval();
    QApplication::setKeyboardInputInterval(60000);   // every key of the test "in quick succession"
    const struct {
        const char* name;
        bool size;
        const char* typed;
        const char* shown;
    } cases[] = {
        {"size", true, "20", "20"},
        {"name", false, "Bravo Se", "Bravo Serif"},
        {"name by its first letter", false, "c", "Charlie"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserWindow w;
        auto* bar = w.Window->findChild<TFToolbar*>();
        ASSERT_TRUE(bar);
        bar->FontName->SetItems({"Alpha", "Arial", "Bravo", "Bravo Sans", "Bravo Serif", "Charlie"});
        w.Type(QStringLiteral("Wort "));
        TDCComboBox* box = c.size ? static_cast<TDCComboBox*>(bar->FontSize) : bar->FontName;
        box->setFocus(Qt::MouseFocusReason);   // the user went to the box
        widgetkit::ProcessEvents();
        ASSERT_EQ(QApplication::focusWidget(), box);
        if (c.size)
            UserWindow::Key(Qt::Key_A, Qt::ControlModifier);
        UserWindow::Type(QString::fromLatin1(c.typed));
        EXPECT_EQ(box->Text(), QString::fromLatin1(c.shown));
        UserWindow::Key(Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), w.Edit());
        w.Type(QStringLiteral("Xy"));
        EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("Wort Xy"));
        EXPECT_EQ(box->Text(), QString::fromLatin1(c.shown));
        QTextCursor typed(w.Doc());
        typed.setPosition(6);
        if (c.size)
            EXPECT_EQ(qRound(typed.charFormat().fontPointSize()), 20);
        else
            EXPECT_EQ(typed.charFormat().fontFamilies().toStringList().value(0), QString::fromLatin1(c.shown));
    }
    QApplication::setKeyboardInputInterval(interval);
}

// "HTML - Einfach" draws a table's lines as the editor shows them: a table whose cells
// draw lines gets a border, one without lines none.
TEST(EditorUse, SimpleHtmlGivesTablesTheirLines)
{
    const struct {
        const char* name;
        const char* command;   // run on the whole table first; null: none
        const char* border;
    } cases[] = {
        {"lines", nullptr, "<table border=\"1\""},
        {"no lines", "rvActionTableCellNoBorders1", "<table border=\"0\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserWindow w;
        QTextTable* table = TableFromPicker(w, 2, 2);
        ASSERT_TRUE(table);
        w.Type(QStringLiteral("Zelle"));
        if (c.command) {
            auto* bar = w.Window->findChild<TFToolbar*>();
            ASSERT_TRUE(bar);
            RVControllerIfAny()->Action(QStringLiteral("rvActionTableSelectTable1"))->trigger();
            widgetkit::ProcessEvents();
            QToolButton* button = bar->Button(QString::fromLatin1(c.command));
            if (button && button->isVisible() && button->isEnabled())
                w.Click(button);
            else
                RVControllerIfAny()->Action(QString::fromLatin1(c.command))->trigger();
            widgetkit::ProcessEvents();
        }
        ASSERT_TRUE(w.Export(QStringLiteral("Einfach.htm"), QStringLiteral("HTML - Einfach (*.htm;*.html)")));
        const QByteArray html = testsupport::ReadFile(w.Chosen);
        EXPECT_TRUE(html.contains(c.border)) << html.toStdString();
    }
}

// A name in a folder that is not there is refused by the export dialog itself, which says so
// and stays open; a file that cannot be written is named with its cause, not a list of guesses.
TEST(EditorUse, ExportRefusesAMissingFolderAndNamesWhyAWriteFailed)
{
    UserWindow w;
    w.Type(QStringLiteral("Neuer Text"));
    testsupport::TempFolder files;
    ASSERT_TRUE(QDir(files.path()).mkdir(QStringLiteral("ordner.rtf")));
    TMenuItem* exportItem =
        UserWindow::Item(w.Window->MNU_FILE, RVControllerIfAny()->Action(TRVActionId::Export)->text().remove(u'&'));
    ASSERT_TRUE(exportItem);
    {
        SetFileDialogAnswerHook({});   // the real dialog
        int step = 0;
        bool stayedOpen = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(name);
            if (step == 0) {
                step = 1;
                dialog->setDirectory(files.path());
                UserWindow::Activate(dialog);
                name->setFocus();
                name->selectAll();
                QTest::keyClicks(name, QStringLiteral("fehlt/exp.rtf"));
                QTimer::singleShot(0, name, [name] { QTest::keyClick(name, Qt::Key_Return); });
            } else if (step == 1 && !w.Boxes.isEmpty()) {
                step = 2;
                stayedOpen = true;
                dialog->reject();
            }
        });
        watch.start(20);
        exportItem->trigger();
        widgetkit::ProcessEvents();
        watch.stop();
        EXPECT_EQ(step, 2);
        EXPECT_TRUE(stayedOpen);
        ASSERT_EQ(w.Boxes.size(), 1);
        EXPECT_TRUE(w.Boxes.first().text.contains(QStringLiteral("fehlt"))) << w.Boxes.first().text.toStdString();
        EXPECT_FALSE(QFileInfo::exists(files.file(QStringLiteral("fehlt"))));
    }
    const struct {
        const char* name;
        const char* file;
        const char* cause;
    } failures[] = {
        {"missing folder", "fehlt/exp.rtf", "gibt es nicht"},
        {"a folder of that name", "ordner.rtf", "ist ein Ordner"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        w.Boxes.clear();
        w.Chosen = files.file(QString::fromLatin1(f.file));
        w.ChosenFilter = QStringLiteral("RichText Dateien (*.rtf)");
        SetFileDialogAnswerHook([&w](const TFileDialogRequest& r) {
            EXPECT_TRUE(r.pathMustExist);
            TFileDialogAnswer a;
            a.files << w.Chosen;
            const QStringList parts = r.filters.split(u'|');
            for (int i = 0; i + 1 < parts.size(); i += 2)
                if (parts[i] == w.ChosenFilter)
                    a.filterIndex = i / 2 + 1;
            return a;
        });
        exportItem->trigger();
        widgetkit::ProcessEvents();
        ASSERT_EQ(w.Boxes.size(), 1);
        const QString text = w.Boxes.first().text;
        EXPECT_TRUE(text.contains(QString::fromLatin1(f.cause))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromLatin1(f.file).section(u'/', 0, 0))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("kein freier Platz"))) << text.toStdString();
    }
}

namespace {

// The size the editor draws the picture at the position at.
QSize DrawnPictureSize(QTextDocument* doc, int at)
{
    QTextCursor c(doc);
    c.setPosition(at);
    c.setPosition(at + 1, QTextCursor::KeepAnchor);
    const QTextFormat f = c.charFormat();
    QTextObjectInterface* handler = doc->documentLayout()->handlerForObject(QTextFormat::ImageObject);
    return handler ? handler->intrinsicSize(doc, at, f).toSize() : QSize();
}

// "Bild " typed, then a picture of that size pasted from the clipboard after it (at position 5).
void TypeAndPastePicture(int width, int height, Qt::GlobalColor colour)
{
    UserWindow::Type(QStringLiteral("Bild "));
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    QApplication::clipboard()->setImage(picture);
    UserWindow::Key(Qt::Key_V, Qt::ControlModifier);
}

} // namespace

// In "Objekt Einstellungen" a typed width or height is taken: its unit box turns to "Pixel",
// the other side follows in proportion while it stays at "Originalgröße"; choosing
// "Originalgröße" again shows and gives the picture's own size.
TEST(EditorUse, ObjectSettingsTakeATypedPictureSize)
{
    const struct {
        const char* name;
        bool width;            // the side typed into
        const char* typed;
        bool backToOriginal;   // then "Originalgröße" chosen again in its unit box
        QSize shown;
    } cases[] = {
        {"width", true, "100", false, {100, 50}},
        {"height", false, "30", false, {60, 30}},
        {"back to the own size", true, "100", true, {200, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserWindow w;
        TypeAndPastePicture(200, 100, Qt::darkGreen);
        ASSERT_EQ(DrawnPictureSize(w.Doc(), 5), QSize(200, 100));
        UserWindow::Key(Qt::Key_Left, Qt::ShiftModifier);
        QString unitShown;
        bool seen = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<TfrmRVItemProp*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            watch.stop();
            seen = true;
            UserWindow::Activate(dialog);
            QSpinBox* spin = c.width ? dialog->ImageWidth : dialog->ImageHeight;
            QComboBox* unit = c.width ? dialog->WidthType : dialog->HeightType;
            widgetkit::MouseClick(spin, QPoint(5, spin->height() / 2));
            QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(spin, QString::fromLatin1(c.typed));
            unitShown = unit->currentText();
            if (c.backToOriginal) {
                unit->setFocus();
                QTest::keyClick(unit, Qt::Key_Up);
            }
            QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
            widgetkit::ProcessEvents();
            if (dialog->isVisible())
                dialog->done(mrCancel);
        });
        watch.start(10);
        UserWindow::Key(Qt::Key_Return, Qt::AltModifier);
        watch.stop();
        ASSERT_TRUE(seen);
        EXPECT_EQ(unitShown, QStringLiteral("Pixel"));
        EXPECT_EQ(DrawnPictureSize(w.Doc(), 5), c.shown);
    }
}

// A picture's place in its line chosen in "Objekt Einstellungen" (as character: baseline,
// middle, top, bottom) stays when the text is exported as RTF and opened again.
TEST(EditorUse, APicturesPlaceInItsLineStaysThroughRtf)
{
    const struct {
        const char* name;
        int downs;   // steps down from "Grundlinie" in the alignment box
        int vAlign;
    } cases[] = {
        {"Grundlinie", 0, rvvaBaseline},
        {"Mitte", 1, rvvaMiddle},
        {"Oben", 2, rvvaAbsTop},
        {"Unten", 3, rvvaAbsBottom},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserWindow w;
        TypeAndPastePicture(40, 30, Qt::darkBlue);
        UserWindow::Key(Qt::Key_Left, Qt::ShiftModifier);
        QString chosen;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<TfrmRVItemProp*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            watch.stop();
            UserWindow::Activate(dialog);
            dialog->ImageVAlign->setFocus();
            for (int i = 0; i < c.downs; ++i)
                QTest::keyClick(dialog->ImageVAlign, Qt::Key_Down);
            chosen = dialog->ImageVAlign->currentText();
            QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
            widgetkit::ProcessEvents();
            if (dialog->isVisible())
                dialog->done(mrCancel);
        });
        watch.start(10);
        UserWindow::Key(Qt::Key_Return, Qt::AltModifier);
        watch.stop();
        ASSERT_EQ(chosen, QString::fromLatin1(c.name));
        UserWindow::Key(Qt::Key_End);
        w.Type(QStringLiteral(" Zeile"));
        const auto placed = [&w] {
            int v = -1;
            ForEachPictureItem(w.Doc(), [&v](const TPictureItem& item) {
                v = PictureVAlign(item.Format);
                return false;
            });
            return v;
        };
        ASSERT_EQ(placed(), c.vAlign);
        const QByteArray rtf = w.ExportRtf();
        EXPECT_EQ(w.ReopenedAndExportedRtf().toStdString(), rtf.toStdString());
        EXPECT_EQ(w.Doc()->toPlainText(), QStringLiteral("Bild ") + QChar(QChar::ObjectReplacementCharacter) +
                                              QStringLiteral(" Zeile"));
        EXPECT_EQ(placed(), c.vAlign);
    }
}

namespace {

// The pixels in the column x from y0 to y1 of the picture that are not paper.
int InkPixels(const QImage& image, int x, int y0, int y1)
{
    int n = 0;
    for (int y = std::max(0, y0); y <= y1 && y < image.height(); ++y)
        n += qGray(image.pixel(x, y)) < 250 ? 1 : 0;
    return n;
}

} // namespace

// A table made as wide as the text, exported as RTF and opened again, is as wide as it was
// made, at a width word processors read too, with its lines drawn one pixel wide as before;
// exported again, the RTF is the same.
TEST(EditorUse, AnExportedFullWidthTableOpensAsItWasMade)
{
    UserWindow w;
    w.Type(QStringLiteral("Davor"));
    QTextTable* table = TableFromPicker(w, 3, 3);
    ASSERT_TRUE(table);
    w.Type(QStringLiteral("Zelle"));
    const qreal made = ShownWidth(w, table);
    ASSERT_GT(made, 300);
    // down the middle of the last column, which holds no text
    const auto ink = [&w] {
        QTextTable* t = FirstTable(w.Doc());
        const QRectF frame = w.Doc()->documentLayout()->frameBoundingRect(t);
        const QImage shown = w.Edit()->viewport()->grab().toImage();
        const QPointF at = QPointF(w.Edit()->horizontalScrollBar()->value(), w.Edit()->verticalScrollBar()->value());
        return InkPixels(shown, qRound(frame.right() - frame.width() / 6 - at.x()), qRound(frame.top() - at.y()) - 2,
                         qRound(frame.bottom() - at.y()) + 2);
    };
    const int madeInk = ink();
    ASSERT_GE(madeInk, 3);   // the lines between and round the rows
    const QByteArray first = w.ExportRtf();
    EXPECT_TRUE(first.contains("\\trftsWidth2\\trwWidth5000")) << first.toStdString();
    const QByteArray again = w.ReopenedAndExportedRtf();
    EXPECT_EQ(again.toStdString(), first.toStdString());
    table = FirstTable(w.Doc());
    ASSERT_TRUE(table);
    EXPECT_NEAR(ShownWidth(w, table), made, 1.0);
    EXPECT_EQ(ink(), madeInk);
}

// The frame a picture of the document floats by; none for a picture in its line.
const QTextFrame* PictureFloat(QTextDocument* doc)
{
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                return qobject_cast<const QTextFrame*>(doc->objectForFormat(it.fragment().charFormat()));
    return nullptr;
}

// A picture Writer anchors "to character" with the text wrapped round it (a shape beside
// its paragraph) floats: both paragraphs drawn beside it on the side Writer wraps them
// (left of this centred one), not under it. It stays so in the text exported as RTF and
// opened again, and in the long text saved and opened again; the RTF tells Writer the same.
TEST(EditorUse, AWriterPictureAnchoredToCharacterFloatsWithTheTextBesideIt)
{
    UserWindow w;
    w.Chosen = testsupport::FixturePath(QStringLiteral("rtf/writer/pic_tochar.rtf"));
    w.ChosenFilter = QStringLiteral("RichText Dateien (*.rtf)");
    w.Key(Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(w.Boxes.isEmpty()) << w.BoxTexts().join('\n').toStdString();
    const auto check = [&w] {
        const QTextBlock anchor = w.Doc()->begin();
        ASSERT_EQ(anchor.text(), QStringLiteral("Vor dem Bild.") + QChar(QChar::ObjectReplacementCharacter));
        ASSERT_EQ(anchor.next().text(), QStringLiteral("Nach dem Bild."));
        const QTextFrame* frame = PictureFloat(w.Doc());
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->frameFormat().position(), QTextFrameFormat::FloatRight);
        QAbstractTextDocumentLayout* layout = w.Doc()->documentLayout();
        const QRectF picture = layout->frameBoundingRect(const_cast<QTextFrame*>(frame));
        EXPECT_NEAR(picture.width(), 288, 2);
        EXPECT_NEAR(picture.height(), 144, 2);
        // both paragraphs beside the picture, their words left of it
        for (const QTextBlock& b : {anchor, anchor.next()}) {
            const QRectF line = layout->blockBoundingRect(b);
            EXPECT_LT(line.top(), picture.bottom()) << b.text().toStdString();
            EXPECT_LT(line.height(), 60) << b.text().toStdString();
            QTextCursor end(b);
            end.setPosition(b.position() + 13);
            EXPECT_LT(w.Edit()->cursorRect(end).right(), picture.left() - w.Edit()->horizontalScrollBar()->value())
                << b.text().toStdString();
        }
    };
    {
        SCOPED_TRACE("opened");
        check();
    }
    const QByteArray rtf = w.ExportRtf();
    EXPECT_TRUE(rtf.contains("{\\shp{\\*\\shpinst\\shpleft5318\\shptop0\\shpright9638\\shpbottom2160"
                             "\\shpbxcolumn\\shpbypara\\shpwr2\\shpwrk1")) << rtf.left(600).toStdString();
    EXPECT_EQ(w.ReopenedAndExportedRtf().toStdString(), rtf.toStdString());
    {
        SCOPED_TRACE("exported as RTF and opened again");
        check();
    }
    ASSERT_TRUE(w.Export(QStringLiteral("Langtext.rvf"), QStringLiteral("Langtext-Dateien (*.rvf)")));
    w.Doc()->setModified(false);
    w.ChosenFilter = QStringLiteral("Langtext-Dateien (*.rvf)");
    w.Key(Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(w.Boxes.isEmpty()) << w.BoxTexts().join('\n').toStdString();
    {
        SCOPED_TRACE("saved and opened again");
        check();
    }
}

// An empty bullet item before a table keeps its own line and its bullet stays out of the
// table's first cell: for a table put in from the "#" picker at the empty item, and after the
// text is exported as RTF and opened again.
TEST(EditorUse, AnEmptyBulletItemBeforeATableKeepsItsBulletOutOfTheTable)
{
    UserWindow w;
    auto* bar = w.Window->findChild<TFToolbar*>();
    ASSERT_TRUE(bar);
    w.Type(QStringLiteral("Davor"));
    UserWindow::Key(Qt::Key_Return);
    w.Click(bar->Button(QStringLiteral("rvActionParaBullets1")));
    w.Type(QStringLiteral("Punkt"));
    UserWindow::Key(Qt::Key_Return);
    ASSERT_TRUE(TableFromPicker(w, 2, 2));
    w.Type(QStringLiteral("Zelle"));
    const auto check = [&w] {
        QTextTable* table = FirstTable(w.Doc());
        ASSERT_TRUE(table);
        const QTextBlock item = w.Doc()->findBlock(table->firstPosition() - 1);
        ASSERT_TRUE(item.textList());
        ASSERT_TRUE(item.text().isEmpty());
        const QRectF line = w.Doc()->documentLayout()->blockBoundingRect(item);
        EXPECT_LE(line.bottom(), w.Doc()->documentLayout()->frameBoundingRect(table).top() + 0.5);
        EXPECT_GT(line.height(), 5);
    };
    {
        SCOPED_TRACE("put in");
        check();
    }
    w.ExportRtf();
    w.ReopenedAndExportedRtf();
    {
        SCOPED_TRACE("opened again");
        check();
    }
}

namespace {

// The letter Writer wrote: a bordered table as wide as the text, merged cells, pictures
// anchored each way, a link, two list levels and a page break.
QString WriterLetter()
{
    return testsupport::FixturePath(QStringLiteral("rtf/writer/letter.rtf"));
}

} // namespace

// Writer's letter pasted below a typed line: its pictures set beside the text float
// there and its lists are the editor's own, in one undo step that takes it all back.
TEST(EditorUse, AWriterLetterPastedBelowTextFloatsItsPicturesAndAdoptsItsLists)
{
    UserWindow w;
    ASSERT_NO_FATAL_FAILURE(PasteBelowATypedLine(w, WriterLetter()));
    int floating = 0;
    for (QTextBlock b = w.Doc()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (const QTextCharFormat f = it.fragment().charFormat(); f.isImageFormat())
                if (const auto* frame = qobject_cast<const QTextFrame*>(w.Doc()->objectForFormat(f)))
                    floating += frame->frameFormat().position() != QTextFrameFormat::InFlow ? 1 : 0;
    EXPECT_GE(floating, 1);
    int deeper = 0;
    for (QTextBlock b = w.Doc()->begin(); b.isValid(); b = b.next())
        deeper += b.textList() && BlockListLevel(b) > 0 ? 1 : 0;
    EXPECT_GE(deeper, 2);
    EXPECT_GT(w.Edit()->document()->documentLayout()->documentSize().height(), 0);
    w.Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("Vorweg\n"));
}

// A Writer table as wide as the text takes the text's width in the editor, and its
// right line is printed: the PDF shows it right of the last column's words. Both HTML
// exports give it the text's width too.
TEST(EditorUse, AWriterTableAsWideAsTheTextKeepsItsRightLineOnThePage)
{
    UserWindow w;
    OpenRtf(w, WriterLetter());
    ASSERT_TRUE(w.Boxes.isEmpty()) << w.BoxTexts().join('\n').toStdString();
    QTextTable* table = FirstTable(w.Doc());
    ASSERT_TRUE(table);
    ASSERT_EQ(richdescribe::Describe(w.Doc()).filter(QStringLiteral(" span 2x1")).size(), 1);
    // as wide as a paragraph's lines
    const qreal text = w.Doc()->documentLayout()->blockBoundingRect(BlockOf(w.Doc(), QStringLiteral("Ihre Firma"))).width();
    EXPECT_NEAR(ShownWidth(w, table), text, 1.0);
    const QByteArray pdf = w.ExportPdf();
    ASSERT_FALSE(pdf.isEmpty());
    QList<pdfcheck::Page> pages;
    const QList<pdfcheck::Word> words = pdfcheck::Words(w.Chosen, &pages);
    ASSERT_FALSE(pages.isEmpty());
    const QImage page(pdfcheck::PagePng(w.Chosen, 1, w.exports.file(QStringLiteral("seite")), QStringLiteral("p")));
    ASSERT_FALSE(page.isNull());
    const double px = 50 / 72.0;
    for (const char* last : {"Preis", "1.200,00", "850,50"}) {
        const pdfcheck::Word word = pdfcheck::Find(words, QString::fromUtf8(last), 1);
        ASSERT_EQ(word.Page, 1) << last;
        // from behind the word (and its "€") to the page's edge, in the word's line
        const QRect right(int((word.XMax + 20) * px), int(word.YMin * px), int((pages[0].Width - word.XMax - 30) * px),
                          int((word.YMax - word.YMin) * px) + 1);
        EXPECT_GT(DarkPixels(page, right), 0) << last;
    }
    for (const char* filter : {"HTML (*.htm;*.html)", "HTML - Einfach (*.htm;*.html)"}) {
        ASSERT_TRUE(w.Export(QStringLiteral("Brief.htm"), QString::fromLatin1(filter)));
        static const QRegularExpression tableTag(QStringLiteral("<table [^>]*>"));
        EXPECT_TRUE(tableTag.match(QString::fromUtf8(testsupport::ReadFile(w.Chosen))).captured().contains(
            QStringLiteral("width=\"100%\"")))
            << filter;
    }
}

namespace {

// Keeps an export the dialog wrote (`chosen`) as `name` in `files`, with the folder of its
// pictures beside it, so it can be read after the editor's window is gone.
void KeepExportWithPictures(const QString& chosen, const testsupport::TempFolder& files, const QString& name)
{
    ASSERT_TRUE(QFile::copy(chosen, files.file(name)));
    const QString folder = QFileInfo(name).completeBaseName() + QStringLiteral(".files");
    const QDir pictures(QFileInfo(chosen).dir().filePath(folder));
    ASSERT_TRUE(QDir().mkpath(files.file(folder)));
    for (const QString& picture : pictures.entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(pictures.filePath(picture), files.file(folder + QLatin1Char('/') + picture)));
}

} // namespace

// The pictures of Writer's letter exported as "HTML - Einfach" keep their places: the one the
// text flows beside floats on its side, the one with no text beside it stays centred on its
// own line above its paragraph, for a word processor (align) and inserted into the editor again.
TEST(EditorUse, SimpleHtmlKeepsWherePicturesStand)
{
    testsupport::TempFolder files;
    const QString file = files.file(QStringLiteral("Einfach.htm"));
    {
        UserWindow w;
        OpenRtf(w, WriterLetter());
        ASSERT_TRUE(w.Boxes.isEmpty()) << w.BoxTexts().join('\n').toStdString();
        ASSERT_TRUE(w.Export(QStringLiteral("Einfach.htm"), QStringLiteral("HTML - Einfach (*.htm;*.html)")));
        ASSERT_NO_FATAL_FAILURE(KeepExportWithPictures(w.Chosen, files, QStringLiteral("Einfach.htm")));
        w.Doc()->setModified(false);
    }
    const QString html = QString::fromUtf8(testsupport::ReadFile(file));
    static const QRegularExpression img(QStringLiteral("<img [^>]*>"));
    QStringList places;
    for (auto it = img.globalMatch(html); it.hasNext();) {
        static const QRegularExpression align(QStringLiteral("align=\"(\\w+)\""));
        places << align.match(it.next().captured()).captured(1);
    }
    // in the line, on a line of its own, floating left
    EXPECT_EQ(places, (QStringList {QString(), QString(), QStringLiteral("left")})) << html.toStdString();

    UserWindow back;
    back.InsertHtmlFile(file);
    EXPECT_EQ(back.BoxTexts().join('\n').toStdString(), "");
    // each picture stands at the start of its paragraph
    const auto picture = [&back](const char* text) {
        const QTextBlock b = BlockOf(back.Doc(), QString::fromUtf8(text));
        return b.isValid() ? b.begin().fragment().charFormat() : QTextCharFormat();
    };
    const QTextCharFormat blue = picture("Am Absatz verankert");
    ASSERT_TRUE(blue.isImageFormat());
    const auto* frame = qobject_cast<const QTextFrame*>(back.Doc()->objectForFormat(blue));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->frameFormat().position(), QTextFrameFormat::FloatLeft);
    EXPECT_EQ(blue.intProperty(QTextFormat::CssFloat), QTextFrameFormat::FloatLeft);
    const QTextBlock line = BlockOf(back.Doc(), QStringLiteral("Am Zeichen verankert")).previous();
    EXPECT_EQ(line.text(), QString(QChar::ObjectReplacementCharacter));
    EXPECT_TRUE(line.begin().fragment().charFormat().isImageFormat());
    EXPECT_EQ(line.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

namespace {

// Each paragraph as its alignment ("L", "C", "R", "J") and text, a picture as "[Bild]".
QStringList AlignedBlocks(const QTextDocument* doc)
{
    QStringList out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const Qt::Alignment a = b.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        QString line = a & Qt::AlignHCenter ? QStringLiteral("C ")
                       : a & Qt::AlignRight ? QStringLiteral("R ")
                       : a & Qt::AlignJustify ? QStringLiteral("J ")
                                              : QStringLiteral("L ");
        for (auto it = b.begin(); !it.atEnd(); ++it)
            line += it.fragment().charFormat().isImageFormat() ? QStringLiteral("[Bild]").repeated(it.fragment().length())
                                                               : it.fragment().text();
        out << line;
    }
    return out;
}

} // namespace

// A picture Writer anchors "to character" with no text beside it ("Kein Umlauf"), centred,
// right or left, stands on its own line above its paragraph as Writer shows it: opened,
// pasted below a typed line, and read back from the editor's own RTF, whether Writer wrote
// it as a picture or as a drawing's shape (sized by the shape: 3 x 1.5 cm).
TEST(EditorUse, AWriterPictureWithoutWrapStandsOnItsOwnLineAboveItsParagraph)
{
    const QStringList writer = {QStringLiteral("L Erster Absatz."), QStringLiteral("C [Bild]"),
                                QStringLiteral("L Vor dem Bild. Nach dem Bild."), QStringLiteral("R [Bild]"),
                                QStringLiteral("L Rechts ohne Umlauf."), QStringLiteral("L [Bild]"),
                                QStringLiteral("L Links ohne Umlauf."), QStringLiteral("L Letzter Absatz.")};
    const auto placed = [](const QTextDocument* doc) {
        // each picture's line drawn where its alignment puts it
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            if (b.text() != QString(QChar::ObjectReplacementCharacter))
                continue;
            const QTextImageFormat image = b.begin().fragment().charFormat().toImageFormat();
            EXPECT_NEAR(image.width(), 113, 1);
            EXPECT_NEAR(image.height(), 57, 1);
            const QTextLine line = b.layout()->lineAt(0);
            ASSERT_TRUE(line.isValid());
            const QRectF drawn = line.naturalTextRect();
            EXPECT_GT(drawn.width(), 100);
            const Qt::Alignment a = b.blockFormat().alignment();
            if (a & Qt::AlignHCenter)
                EXPECT_NEAR(drawn.center().x(), line.rect().center().x(), 2);
            else if (a & Qt::AlignRight)
                EXPECT_NEAR(drawn.right(), line.rect().right(), 2);
            else
                EXPECT_NEAR(drawn.left(), line.rect().left(), 2);
        }
    };
    for (const char* file : {"rtf/writer/pic_nowrap.rtf", "rtf/writer/pic_nowrap_shape.rtf"}) {
        SCOPED_TRACE(file);
        const QString path = testsupport::FixturePath(QString::fromLatin1(file));
        {
            SCOPED_TRACE("opened");
            UserWindow w;
            OpenRtf(w, path);
            ASSERT_TRUE(w.Boxes.isEmpty()) << w.BoxTexts().join('\n').toStdString();
            EXPECT_EQ(AlignedBlocks(w.Doc()).join('\n').toStdString(), writer.join('\n').toStdString());
            placed(w.Doc());
            const QByteArray rtf = w.ExportRtf();
            static const QRegularExpression centred(QStringLiteral("\\\\qc[^{}]*\\{\\\\pict"));
            EXPECT_TRUE(centred.match(QString::fromLatin1(rtf)).hasMatch()) << rtf.left(1500).toStdString();
            EXPECT_EQ(w.ReopenedAndExportedRtf().toStdString(), rtf.toStdString());
            SCOPED_TRACE("exported as RTF and opened again");
            EXPECT_EQ(AlignedBlocks(w.Doc()).join('\n').toStdString(), writer.join('\n').toStdString());
            placed(w.Doc());
        }
        {
            SCOPED_TRACE("pasted below a typed line");
            UserWindow w;
            ASSERT_NO_FATAL_FAILURE(PasteBelowATypedLine(w, path));
            EXPECT_EQ(AlignedBlocks(w.Doc()).join('\n').toStdString(),
                      (QStringList {QStringLiteral("L Vorweg")} + writer + QStringList {QStringLiteral("L ")})
                          .join('\n')
                          .toStdString());
            placed(w.Doc());
        }
    }
}

// A picture Writer anchors to the page goes into its RTF as a shape of the first paragraph,
// with no text beside it and its place from the column's left: it stands on its own line
// above that paragraph at that indent, also in the editor's RTF opened again.
TEST(EditorUse, AWriterPictureAnchoredToThePageStandsAboveTheFirstParagraphAtItsPlace)
{
    UserWindow w;
    OpenRtf(w, testsupport::FixturePath(QStringLiteral("rtf/writer/pic_topage.rtf")));
    ASSERT_TRUE(w.Boxes.isEmpty()) << w.BoxTexts().join('\n').toStdString();
    const auto check = [&w] {
        const QStringList blocks = AlignedBlocks(w.Doc());
        ASSERT_GE(blocks.size(), 3);
        EXPECT_EQ(blocks.mid(0, 3).join('\n').toStdString(),
                  QStringList({QStringLiteral("L [Bild]"), QStringLiteral("L Erster Absatz."),
                               QStringLiteral("L Vor dem Bild. Nach dem Bild.")})
                      .join('\n')
                      .toStdString());
        // 5103 twips from the column's left
        EXPECT_NEAR(w.Doc()->begin().blockFormat().leftMargin(), 340.2, 0.5);
        EXPECT_EQ(w.Doc()->begin().next().blockFormat().leftMargin(), 0);
    };
    w.CheckOpenedAndReopened(check);
}

namespace {

// Each paragraph up to its first full stop, a picture in its line as "[Bild]" ("[Bild mittig]"
// centred on the baseline), one the text flows beside as "[Bild links]" or "[Bild rechts]".
QStringList PicturePlaces(const QTextDocument* doc)
{
    QStringList out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        QString line;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat()) {
                line += it.fragment().text();
                continue;
            }
            const auto* frame = qobject_cast<const QTextFrame*>(doc->objectForFormat(f));
            const QTextFrameFormat::Position side = frame ? frame->frameFormat().position() : QTextFrameFormat::InFlow;
            line += side == QTextFrameFormat::FloatLeft    ? QStringLiteral("[Bild links]")
                    : side == QTextFrameFormat::FloatRight ? QStringLiteral("[Bild rechts]")
                    : f.verticalAlignment() == QTextCharFormat::AlignMiddle ? QStringLiteral("[Bild mittig]")
                                                                            : QStringLiteral("[Bild]");
        }
        out << line.section(QLatin1Char('.'), 0, 0);
    }
    return out;
}

// A picture in the line of `block` drawn in a line with its text, or one floating there
// with some of the block's lines beside it, not over it.
void CheckDrawnBeside(const QTextDocument* doc, const QTextBlock& block)
{
    const qreal column = doc->textWidth() - 2 * doc->documentMargin();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat f = it.fragment().charFormat();
        if (!f.isImageFormat())
            continue;
        const qreal width = f.toImageFormat().width();
        const auto* frame = qobject_cast<const QTextFrame*>(doc->objectForFormat(f));
        const QTextFrameFormat::Position side = frame ? frame->frameFormat().position() : QTextFrameFormat::InFlow;
        const QTextLayout* layout = block.layout();
        if (side == QTextFrameFormat::InFlow) {
            if (block.length() <= 2)
                continue;   // on a line of its own
            const QTextLine line = layout->lineForTextPosition(it.fragment().position() - block.position());
            ASSERT_TRUE(line.isValid());
            EXPECT_GT(line.textLength(), 3) << block.text().toStdString();
            EXPECT_GT(line.naturalTextWidth(), width) << block.text().toStdString();
            continue;
        }
        int beside = 0;
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            beside += side == QTextFrameFormat::FloatLeft ? line.x() >= width - 1 : line.x() + line.width() <= column - width + 1;
        }
        EXPECT_GE(beside, 2) << block.text().toStdString();
    }
}

} // namespace

// Writer's pictures anchored each way stand where Writer shows them: "als Zeichen" in its
// line (also the drawing Writer writes with no wrap, its box above the baseline or centred
// on it), one the text flows beside ("Parallel", "Optimal") floating on its side with the
// text beside it, and one with the text behind it ("Durchlauf") or whose wrap Writer did not
// write on its own line, no text hidden: opened, read back from the editor's own RTF, and
// pasted below a typed line.
TEST(EditorUse, WriterPicturesAnchoredEachWayStandWhereWriterShowsThem)
{
    const struct {
        const char* file;
        QStringList shown;
    } cases[] = {
        {"rtf/writer/pic_aschar_shape.rtf",
         {"Erster Absatz", "Vor dem Bild [Bild] nach dem Bild", "Mitte [Bild mittig] zentriert", "[Bild]",
          "Am Zeichen mit Umlauf", "Letzter Absatz"}},
        {"rtf/writer/pic_wraps.rtf",
         {"Erster Absatz", "Als Zeichen [Bild] im Text", "Links [Bild links]parallel", "Rechts [Bild rechts]parallel",
          "[Bild rechts]Optimal am Absatz", "[Bild]", "Durchlauf hinter dem Bild", "Letzter Absatz"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        {
            UserWindow w;
            OpenRtf(w, testsupport::FixturePath(QString::fromLatin1(c.file)));
            ASSERT_TRUE(w.Boxes.isEmpty()) << w.BoxTexts().join('\n').toStdString();
            const auto check = [&w, &c] {
                EXPECT_EQ(PicturePlaces(w.Doc()).join('\n').toStdString(), c.shown.join('\n').toStdString());
                (void)w.Doc()->documentLayout()->documentSize();   // laid out
                for (QTextBlock b = w.Doc()->begin(); b.isValid(); b = b.next())
                    CheckDrawnBeside(w.Doc(), b);
            };
            w.CheckOpenedAndReopened(check);
        }
        SCOPED_TRACE("pasted below a typed line");
        UserWindow pasted;
        ASSERT_NO_FATAL_FAILURE(PasteBelowATypedLine(pasted, testsupport::FixturePath(QString::fromLatin1(c.file))));
        EXPECT_EQ(PicturePlaces(pasted.Doc()).join('\n').toStdString(),
                  (QStringList {QStringLiteral("Vorweg")} + c.shown + QStringList {QString()}).join('\n').toStdString());
    }
}

// A picture Writer gives with no text beside it ("Kein Umlauf"), pasted inside a word,
// stands on its own line there as it does pasted at a paragraph's start: the paragraph is
// split at the caret, the letters before and after it stay as they were, in one undo step.
// Writer's copy of it ends with its paragraph's mark, a copy within the paragraph without.
TEST(EditorUse, AWriterPictureWithoutWrapPastedInsideAWordSplitsTheParagraphThere)
{
    const QByteArray ended = testsupport::ReadFile(testsupport::FixturePath(QStringLiteral("rtf/writer/pic_alone.rtf")));
    ASSERT_TRUE(ended.endsWith("\n\\par }")) << ended.right(20).toStdString();
    const QByteArray within = ended.left(ended.size() - qsizetype(qstrlen("\n\\par }"))) + "}";
    const QString picture = QStringLiteral("C [Bild]");
    const struct {
        const char* name;
        QByteArray rtf;
        int at;   // the caret's place in "Wort"
        QStringList shown;
    } cases[] = {
        {"ended, at the start", ended, 0, {picture, QStringLiteral("L "), QStringLiteral("L Wort")}},
        {"ended, inside", ended, 2, {QStringLiteral("L Wo"), picture, QStringLiteral("L "), QStringLiteral("L rt")}},
        {"ended, at the end", ended, 4, {QStringLiteral("L Wort"), picture, QStringLiteral("L "), QStringLiteral("L ")}},
        {"within, at the start", within, 0, {picture, QStringLiteral("L Wort")}},
        {"within, inside", within, 2, {QStringLiteral("L Wo"), picture, QStringLiteral("L rt")}},
        {"within, at the end", within, 4, {QStringLiteral("L Wort"), picture, QStringLiteral("L ")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserWindow w;
        w.Type(QStringLiteral("Wort"));
        w.Key(Qt::Key_Home);
        for (int i = 0; i < c.at; ++i)
            w.Key(Qt::Key_Right);
        PasteRtf(w, c.rtf);
        ASSERT_TRUE(w.Boxes.isEmpty()) << w.BoxTexts().join('\n').toStdString();
        EXPECT_EQ(AlignedBlocks(w.Doc()).join('\n').toStdString(), c.shown.join('\n').toStdString());
        w.Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(AlignedBlocks(w.Doc()), QStringList{QStringLiteral("L Wort")});
    }
}

namespace {

// Each paragraph with text as its first words, its space before and after and its
// indents in twips, its alignment, its line spacing and the size of its letters.
QStringList StyleFormats(const QTextDocument* doc)
{
    QStringList out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (b.text().isEmpty())
            continue;
        const QTextBlockFormat f = b.blockFormat();
        const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
        QString line = QStringLiteral("%1: vor %2 nach %3 links %4 rechts %5 %6")
                           .arg(b.text().section(QLatin1Char(' '), 0, 2))
                           .arg(qRound(f.topMargin() * 15))
                           .arg(qRound(f.bottomMargin() * 15))
                           .arg(qRound(f.leftMargin() * 15))
                           .arg(qRound(f.rightMargin() * 15))
                           .arg(a & Qt::AlignHCenter ? QLatin1Char('C')
                                : a & Qt::AlignRight ? QLatin1Char('R')
                                : a & Qt::AlignJustify ? QLatin1Char('J')
                                                       : QLatin1Char('L'));
        if (f.lineHeightType() != QTextBlockFormat::SingleHeight)
            line += QStringLiteral(" Zeile %1/%2").arg(f.lineHeight()).arg(f.lineHeightType());
        line += QStringLiteral(" %1 pt").arg(b.begin().fragment().charFormat().fontPointSize());
        out << line;
    }
    return out;
}

// Writer's text of headings, body text and quotes, each paragraph in the format of
// its style, one with a space and one with an alignment of its own.
const QStringList kWriterStyleFormats = {
    QStringLiteral("Kapitel eins: vor 340 nach 170 links 0 rechts 0 L 20 pt"),
    QStringLiteral("Erster Absatz im: vor 0 nach 140 links 0 rechts 0 L Zeile 115/1 12 pt"),
    QStringLiteral("Zweiter Absatz ohne: vor 0 nach 0 links 0 rechts 0 L Zeile 115/1 12 pt"),
    QStringLiteral("Dritter Absatz.: vor 0 nach 140 links 0 rechts 0 L Zeile 115/1 12 pt"),
    QStringLiteral("Abschnitt zwei: vor 198 nach 113 links 0 rechts 0 L 16 pt"),
    QStringLiteral("Ein Zitat in: vor 0 nach 0 links 567 rechts 567 C 12 pt"),
    QStringLiteral("Ein Zitat links.: vor 0 nach 0 links 567 rechts 567 L 12 pt"),
    QStringLiteral("Letzter Absatz.: vor 0 nach 140 links 0 rechts 0 L Zeile 115/1 12 pt"),
};

} // namespace

// A paragraph that names its paragraph style (\s) takes the style's spacing, indents,
// alignment and line spacing from the style sheet, and its own words after that: opened
// and pasted, it reads as Writer's own file that repeats the style's words in each
// paragraph.
TEST(EditorUse, AWriterParagraphTakesTheFormatOfTheStyleItNames)
{
    for (const char* file : {"rtf/writer/styles.rtf", "rtf/writer/styles_named.rtf"}) {
        SCOPED_TRACE(file);
        const QString path = testsupport::FixturePath(QString::fromLatin1(file));
        {
            SCOPED_TRACE("opened");
            UserWindow w;
            OpenRtf(w, path);
            ASSERT_TRUE(w.Boxes.isEmpty()) << w.BoxTexts().join('\n').toStdString();
            EXPECT_EQ(StyleFormats(w.Doc()).join('\n').toStdString(), kWriterStyleFormats.join('\n').toStdString());
        }
        {
            SCOPED_TRACE("pasted below a typed line");
            UserWindow w;
            ASSERT_NO_FATAL_FAILURE(PasteBelowATypedLine(w, path));
            const QStringList shown = StyleFormats(w.Doc());
            ASSERT_FALSE(shown.isEmpty());
            EXPECT_EQ(shown.mid(1).join('\n').toStdString(), kWriterStyleFormats.join('\n').toStdString());
        }
    }
}

// What a Writer paragraph took from its style goes into the editor's RTF as the
// paragraph's own spacing, indents and line spacing (a heading as the editor's heading
// of its level), which Writer shows as such;
// opened again, the text is the same and its RTF the same bytes.
TEST(EditorUse, ExportedRtfKeepsTheSpacingAWriterParagraphTookFromItsStyle)
{
    UserWindow w;
    OpenRtf(w, testsupport::FixturePath(QStringLiteral("rtf/writer/styles_named.rtf")));
    ASSERT_TRUE(w.Boxes.isEmpty()) << w.BoxTexts().join('\n').toStdString();
    const QByteArray rtf = w.ExportRtf();
    // the paragraph's words before its first letters
    const auto words = [&rtf](const char* text) {
        const qsizetype at = rtf.indexOf(text);
        const qsizetype pard = at < 0 ? -1 : rtf.lastIndexOf("\\pard", at);
        return pard < 0 ? QByteArray() : rtf.mid(pard, rtf.indexOf(' ', pard) - pard);
    };
    const std::pair<const char*, const char*> paragraphs[] = {
        {"Kapitel eins", "\\pard\\s1\\outlinelevel0\\sb340\\sa170"},
        {"Erster Absatz", "\\pard\\sa140\\sl276\\slmult1"},
        {"Zweiter Absatz", "\\pard\\sl276\\slmult1"},
        {"Abschnitt zwei", "\\pard\\s2\\outlinelevel1\\sb198\\sa113"},
        {"Ein Zitat in", "\\pard\\qc\\li567\\ri567"},
        {"Ein Zitat links", "\\pard\\li567\\ri567"},
        {"Letzter Absatz", "\\pard\\sa140\\sl276\\slmult1"},
    };
    for (const auto& [text, expected] : paragraphs)
        EXPECT_EQ(words(text).toStdString(), expected) << text;
    EXPECT_EQ(w.ReopenedAndExportedRtf().toStdString(), rtf.toStdString());
    EXPECT_EQ(StyleFormats(w.Doc()).join('\n').toStdString(), kWriterStyleFormats.join('\n').toStdString());
}

// Writer's letter gives its headings the styles "Heading 1" and "Heading 2" with no base
// of their own; Writer shows them with the spacing of its style "Heading" of the same style
// sheet (12 pt before, 6 pt after), and so does the editor, also in its RTF opened again,
// which holds that spacing for Writer.
TEST(EditorUse, WriterHeadingsOfNoBaseTakeTheSpacingOfWritersHeadingStyle)
{
    UserWindow w;
    OpenRtf(w, WriterLetter());
    ASSERT_TRUE(w.Boxes.isEmpty()) << w.BoxTexts().join('\n').toStdString();
    const QStringList headings = {QStringLiteral("Angebot 4711"), QStringLiteral("Lieferumfang"),
                                  QStringLiteral("Ablauf"), QStringLiteral("Preise")};
    const auto spacing = [&w, &headings] {
        QStringList out;
        for (const QString& line : StyleFormats(w.Doc()))
            for (const QString& heading : headings)
                if (line.startsWith(heading + QLatin1Char(':')))
                    out << line.section(QStringLiteral(" links"), 0, 0);
        return out.join('\n').toStdString();
    };
    const std::string expected = "Angebot 4711: vor 240 nach 120\nLieferumfang: vor 240 nach 120\n"
                                 "Ablauf: vor 240 nach 120\nPreise: vor 240 nach 120";
    EXPECT_EQ(spacing(), expected);
    // and they stay headings (their outline level), for an HTML export and a word processor's outline
    const auto levels = [&w, &headings] {
        QStringList out;
        for (QTextBlock b = w.Doc()->begin(); b.isValid(); b = b.next())
            if (headings.contains(b.text()))
                out << b.text() + QStringLiteral(": ") + QString::number(b.blockFormat().headingLevel());
        return out.join('\n').toStdString();
    };
    const std::string expectedLevels = "Angebot 4711: 1\nLieferumfang: 2\nAblauf: 2\nPreise: 2";
    EXPECT_EQ(levels(), expectedLevels);
    const QByteArray rtf = w.ExportRtf();
    const qsizetype at = rtf.indexOf("Lieferumfang");
    ASSERT_GT(at, 0);
    const qsizetype pard = rtf.lastIndexOf("\\pard", at);
    EXPECT_EQ(rtf.mid(pard, rtf.indexOf(' ', pard) - pard).toStdString(), "\\pard\\s2\\outlinelevel1\\sb240\\sa120");
    EXPECT_EQ(w.ReopenedAndExportedRtf().toStdString(), rtf.toStdString());
    EXPECT_EQ(spacing(), expected);
    EXPECT_EQ(levels(), expectedLevels);
}

namespace {

// A word processor's lists in old style (\pn with \pnlvl), as older programs write them.
const char kOldStyleLevels[] =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\n"
    "\\pard Vor den Listen\\par\n"
    "\\pard{\\pntext 1.\\tab}{\\*\\pn\\pnlvl1\\pndec\\pnstart1{\\pntxta .}}\\li720\\fi-360 Schritt eins\\par\n"
    "\\pard{\\pntext a)\\tab}{\\*\\pn\\pnlvl2\\pnlcltr\\pnstart1{\\pntxta )}}\\li1080\\fi-360 Teilschritt eins\\par\n"
    "\\pard{\\pntext b)\\tab}{\\*\\pn\\pnlvl2\\pnlcltr\\pnstart1{\\pntxta )}}\\li1080\\fi-360 Teilschritt zwei\\par\n"
    "\\pard{\\pntext 2.\\tab}{\\*\\pn\\pnlvl1\\pndec\\pnstart1{\\pntxta .}}\\li720\\fi-360 Schritt zwei\\par\n"
    "\\pard Nach den Listen\\par}";

// Nested lists as a browser or a word processor puts them on the clipboard.
const char kNestedHtml[] =
    "<html><body><p>Vor den Listen</p>"
    "<ul><li>Punkt eins<ul type=\"circle\"><li>Unterpunkt eins</li></ul></li><li>Punkt zwei</li></ul>"
    "<p>Zwischen den Listen</p>"
    "<ol><li>Schritt eins<ol type=\"a\" style=\"-qt-list-number-suffix:')';\">"
    "<li>Teilschritt eins</li><li>Teilschritt zwei</li></ol></li><li>Schritt zwei</li></ol>"
    "<p>Nach den Listen</p></body></html>";

// Each list item: its text, the editor's list level, the mark its list draws and where its text stands.
QStringList ListLevels(UserWindow& w, bool withPlace = true)
{
    QStringList out;
    for (QTextBlock b = w.Doc()->begin(); b.isValid(); b = b.next()) {
        const QTextList* list = b.textList();
        if (!list)
            continue;
        const QTextListFormat f = list->format();
        out << QStringLiteral("%1: level %2, mark %3 '%4%5', text at %6")
                   .arg(b.text())
                   .arg(BlockListNumber(b) >= 0 ? QString::number(BlockListLevel(b)) : QStringLiteral("none"))
                   .arg(int(f.style()))
                   .arg(f.numberPrefix(), f.numberSuffix())
                   .arg(withPlace ? w.Edit()->cursorRect(QTextCursor(b)).left() : 0);
    }
    return out;
}

// The caret into the paragraph holding `text`, by a click on its end.
void ClickInto(UserWindow& w, const QString& text)
{
    const QTextBlock b = BlockOf(w.Doc(), text);
    ASSERT_TRUE(b.isValid()) << text.toStdString();
    w.ClickAt(b.position() + b.length() - 1);
    ASSERT_EQ(w.Edit()->textCursor().block().position(), b.position()) << text.toStdString();
}

struct TReadLists {
    const char* name;
    std::function<void(UserWindow&)> read;
    // the texts of a first-level item, a second-level one of the same list and the second
    // level's kind of mark, for the bullets and then the numbers
    QString bulletItem, bulletSub;
    QTextListFormat::Style bulletSubStyle;
    QString numberItem, numberSub;
};

const TReadLists kReadLists[] = {
    {"Writer's RTF opened",
     [](UserWindow& w) { OpenRtf(w, testsupport::FixturePath(QStringLiteral("rtf/writer/levels.rtf"))); },
     QStringLiteral("Punkt zwei"), QStringLiteral("Unterpunkt eins"), QTextListFormat::ListCircle,
     QStringLiteral("Schritt zwei"), QStringLiteral("Teilschritt zwei")},
    {"Writer's RTF pasted",
     [](UserWindow& w) { PasteFixture(w, QStringLiteral("writer/levels.rtf")); },
     QStringLiteral("Punkt zwei"), QStringLiteral("Unterpunkt eins"), QTextListFormat::ListCircle,
     QStringLiteral("Schritt zwei"), QStringLiteral("Teilschritt zwei")},
    {"old-style RTF pasted", [](UserWindow& w) { PasteRtf(w, kOldStyleLevels); }, QString(), QString(),
     QTextListFormat::ListDisc, QStringLiteral("Schritt zwei"), QStringLiteral("Teilschritt zwei")},
    {"nested HTML pasted",
     [](UserWindow& w) {
         ClipboardHtml(QString::fromUtf8(kNestedHtml));
         w.Key(Qt::Key_V, Qt::ControlModifier);
     },
     QStringLiteral("Punkt zwei"), QStringLiteral("Unterpunkt eins"), QTextListFormat::ListCircle,
     QStringLiteral("Schritt zwei"), QStringLiteral("Teilschritt zwei")},
};

} // namespace

// A list read from a word processor's RTF (new and old style) or from HTML comes in as the
// editor's own list: each item at its level, with the level's marks ("a)", "◦"). "Einzug
// verkleinern" and Shift+Tab take an item out a level, to where that level's items stand and
// with their mark; "Einzug vergrößern" and Tab take it in; Ctrl+Z puts it back.
TEST(EditorUse, ListsReadFromOutsideChangeTheirLevelNotTheirMargin)
{
    for (const TReadLists& c : kReadLists) {
        SCOPED_TRACE(c.name);
        UserWindow w;
        c.read(w);
        const QStringList read = ListLevels(w);
        SCOPED_TRACE(read.join('\n').toStdString());
        struct Pair {
            QString item, sub;
            QTextListFormat::Style subStyle;
            QString subSuffix;
        };
        QList<Pair> pairs;
        if (!c.bulletItem.isEmpty())
            pairs.append({c.bulletItem, c.bulletSub, c.bulletSubStyle, QString()});
        pairs.append({c.numberItem, c.numberSub, QTextListFormat::ListLowerAlpha, QStringLiteral(")")});
        for (const Pair& p : std::as_const(pairs)) {
            SCOPED_TRACE(p.sub.toStdString());
            const QTextBlock item = BlockOf(w.Doc(), p.item), sub = BlockOf(w.Doc(), p.sub);
            ASSERT_TRUE(item.textList() && sub.textList());
            ASSERT_GE(BlockListNumber(item), 0);
            EXPECT_EQ(BlockListNumber(sub), BlockListNumber(item));
            EXPECT_EQ(BlockListLevel(item), 0);
            EXPECT_EQ(BlockListLevel(sub), 1);
            EXPECT_EQ(sub.textList()->format().style(), p.subStyle);
            if (!p.subSuffix.isEmpty())
                EXPECT_EQ(sub.textList()->format().numberSuffix(), p.subSuffix);
            const int itemLeft = TextLeft(w, p.item), subLeft = TextLeft(w, p.sub);
            ASSERT_GT(subLeft, itemLeft);
            const QTextListFormat::Style itemStyle = item.textList()->format().style();

            // out a level, by the button and by Shift+Tab; a second time it stays at the first level
            const std::function<void()> outs[] = {
                [&] { ClickCommand(w, "rvActionIndentDec1"); },
                [&] { w.Key(Qt::Key_Tab, Qt::ShiftModifier); },
            };
            for (const auto& out : outs) {
                ClickInto(w, p.sub);
                for (int time = 1; time <= 2; ++time) {
                    SCOPED_TRACE(time);
                    out();
                    const QTextBlock b = BlockOf(w.Doc(), p.sub);
                    ASSERT_TRUE(b.textList());
                    EXPECT_EQ(BlockListLevel(b), 0);
                    EXPECT_EQ(b.textList(), BlockOf(w.Doc(), p.item).textList());
                    EXPECT_EQ(b.textList()->format().style(), itemStyle);
                    EXPECT_EQ(TextLeft(w, p.sub), itemLeft);
                }
                // undone step by step, the item stands at its level again
                w.Key(Qt::Key_Z, Qt::ControlModifier);
                w.Key(Qt::Key_Z, Qt::ControlModifier);
                EXPECT_EQ(BlockListLevel(BlockOf(w.Doc(), p.sub)), 1);
                EXPECT_EQ(BlockOf(w.Doc(), p.sub).textList()->format().style(), p.subStyle);
                EXPECT_EQ(TextLeft(w, p.sub), subLeft);
            }
            // in a level, by the button and by Tab at the item's start
            const std::function<void()> ins[] = {
                [&] { ClickCommand(w, "rvActionIndentInc1"); },
                [&] {
                    w.Key(Qt::Key_Home);
                    w.Key(Qt::Key_Tab);
                },
            };
            for (const auto& in : ins) {
                ClickInto(w, p.item);
                in();
                const QTextBlock b = BlockOf(w.Doc(), p.item);
                ASSERT_TRUE(b.textList());
                EXPECT_EQ(BlockListLevel(b), 1);
                EXPECT_EQ(b.textList()->format().style(), p.subStyle);
                EXPECT_EQ(TextLeft(w, p.item), subLeft);
                w.Key(Qt::Key_Z, Qt::ControlModifier);
                EXPECT_EQ(BlockListLevel(BlockOf(w.Doc(), p.item)), 0);
                EXPECT_EQ(TextLeft(w, p.item), itemLeft);
            }
        }
        // The keys still go into the text.
        w.Type(QStringLiteral("!"));
        EXPECT_TRUE(w.Doc()->toPlainText().contains(QStringLiteral("!")));
    }
}

// The levels of a word processor's lists go out in the editor's RTF and HTML as they came:
// opened again or inserted, each item has its level, its mark and its place.
TEST(EditorUse, ListLevelsReadFromOutsideGoOutAsTheyCame)
{
    UserWindow w;
    OpenRtf(w, testsupport::FixturePath(QStringLiteral("rtf/writer/levels.rtf")));
    const QStringList opened = ListLevels(w);
    ASSERT_EQ(opened.filter(QStringLiteral("level 1,")).size(), 3) << opened.join('\n').toStdString();
    const QByteArray rtf = w.ExportRtf();
    // one list of the list table for each list, its items with their levels
    EXPECT_TRUE(rtf.contains("\\ls1\\ilvl1")) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains("\\ls2\\ilvl1")) << rtf.toStdString();
    EXPECT_FALSE(rtf.contains("\\ls3")) << rtf.toStdString();
    {
        SCOPED_TRACE("RTF opened again");
        EXPECT_EQ(w.ReopenedAndExportedRtf().toStdString(), rtf.toStdString());
        EXPECT_EQ(ListLevels(w).join('\n').toStdString(), opened.join('\n').toStdString());
    }
    for (const char* filter : {"HTML (*.htm;*.html)", "HTML - Einfach (*.htm;*.html)"}) {
        SCOPED_TRACE(filter);
        ASSERT_TRUE(w.Export(QStringLiteral("Langtext.htm"), QString::fromLatin1(filter)));
        const QString html = QString::fromUtf8(testsupport::ReadFile(w.Chosen));
        w.Key(Qt::Key_A, Qt::ControlModifier);
        ClipboardHtml(html);
        w.Key(Qt::Key_V, Qt::ControlModifier);
        // each list names its level: the levels, marks and places come back
        EXPECT_EQ(ListLevels(w).join('\n').toStdString(), opened.join('\n').toStdString()) << html.toStdString();
    }
}

// A table whose rows name double lines (Word's \trbrdr), not its cells, is drawn with
// double lines as a table whose cells name them; exported and opened again, the same.
TEST(EditorUse, DoubleLinesOfTheRowsAreReadDouble)
{
    for (const char* file : {"rtf/writer/doubleborder.rtf", "rtf/rowdoubleborder.rtf"}) {
        SCOPED_TRACE(file);
        UserWindow w;
        OpenRtf(w, testsupport::FixturePath(QString::fromLatin1(file)));
        const QTextTable* table = FirstTable(w.Doc());
        ASSERT_TRUE(table);
        const QStringList sides = CellSides(table);
        for (const QString& cell : sides)
            EXPECT_EQ(cell.count(QStringLiteral("style %1").arg(QTextFrameFormat::BorderStyle_Double)), 4)
                << cell.toStdString();
        const QByteArray exported = SidesThroughRtf(w, sides);
        EXPECT_EQ(exported.count("\\brdrdb\\brdrw5\\"), 8) << exported.toStdString();
    }
}

// Text typed in the editor's default font and exported as "HTML - Einfach" names that
// font for the whole text: a browser or word processor shows it in the editor's font
// and size, and the editor reads it back in its default font.
TEST(EditorUse, SimpleHtmlShowsTextInTheEditorsDefaultFont)
{
    testsupport::TempFolder files;
    const QString file = files.file(QStringLiteral("Einfach.htm"));
    QFont shown;
    {
        UserWindow w;
        w.Type(QStringLiteral("Standardschrift"));
        shown = w.Doc()->defaultFont();
        ASSERT_FALSE(shown.family().isEmpty());
        ASSERT_TRUE(w.Export(QStringLiteral("Einfach.htm"), QStringLiteral("HTML - Einfach (*.htm;*.html)")));
        ASSERT_TRUE(QFile::copy(w.Chosen, file));
    }
    const QString html = QString::fromUtf8(testsupport::ReadFile(file));
    QTextDocument browser;
    browser.setDefaultFont(QFont(QStringLiteral("Serif"), 15));
    browser.setHtml(html);
    QTextCursor at(&browser);
    at.setPosition(browser.toPlainText().indexOf(QStringLiteral("Standardschrift")) + 1);
    EXPECT_EQ(at.charFormat().font().family(), shown.family()) << html.toStdString();
    EXPECT_EQ(at.charFormat().font().pointSizeF(), shown.pointSizeF()) << html.toStdString();

    UserWindow back;
    back.InsertHtmlFile(file);
    EXPECT_EQ(back.BoxTexts(), QStringList());
    ASSERT_EQ(back.Doc()->toPlainText(), QStringLiteral("Standardschrift"));
    QTextCursor read(back.Doc());
    read.setPosition(1);
    EXPECT_EQ(read.charFormat().font().resolve(back.Doc()->defaultFont()).family(), shown.family());
    EXPECT_EQ(read.charFormat().font().resolve(back.Doc()->defaultFont()).pointSizeF(), shown.pointSizeF());
}

// A sub-level numbered "a)" exported as "HTML - Einfach" and as "HTML": browsers and word
// processors number a list only as "a.", so its items go out indented below the item above
// with "a)" and "b)" in front of their text and in no list that would add a mark of its
// own; the editor reads them back as the list they were, at their level, with their
// marks and without the written ones in the text.
TEST(EditorUse, HtmlExportsShowASubLevelsOwnMarks)
{
    for (const char* filter : {"HTML - Einfach (*.htm;*.html)", "HTML (*.htm;*.html)"}) {
        SCOPED_TRACE(filter);
        testsupport::TempFolder files;
        const QString file = files.file(QStringLiteral("Export.htm"));
        int level = 0;
        {
            UserWindow w;
            PasteFixture(w, QStringLiteral("listsbreakswidths.rtf"));
            const QTextBlock sub = BlockOf(w.Doc(), QStringLiteral("Unter a"));
            ASSERT_TRUE(sub.textList());
            ASSERT_EQ(ListMark(sub), QStringLiteral("a)"));
            level = sub.textList()->format().indent();
            ASSERT_TRUE(w.Export(QStringLiteral("Export.htm"), QString::fromLatin1(filter)));
            ASSERT_TRUE(QFile::copy(w.Chosen, file));
        }
        const QString html = QString::fromUtf8(testsupport::ReadFile(file));
        SCOPED_TRACE(html.toStdString());
        // a word processor indents such items only without margins or indents of 0
        static const QRegularExpression flat(QStringLiteral("<d[dl]\\b[^>]*(margin-(left|right)|text-indent): ?0(px)?[;\"]"));
        EXPECT_FALSE(flat.match(html).hasMatch()) << flat.match(html).captured().toStdString();
        const auto browser = BrowserRead(html);
        const QTextBlock above = BlockOf(browser.get(), QStringLiteral("Zwei"));
        ASSERT_TRUE(above.textList());
        for (const char* item : {"a)\u00A0Unter a", "b)\u00A0Unter b"}) {
            const QTextBlock b = BlockOf(browser.get(), QString::fromUtf8(item));
            ASSERT_TRUE(b.isValid()) << item;
            EXPECT_EQ(b.text(), QString::fromUtf8(item));
            EXPECT_FALSE(b.textList()) << item;
            EXPECT_GT(b.blockFormat().indent() * browser->indentWidth() + b.blockFormat().leftMargin(),
                      above.textList()->format().indent() * browser->indentWidth() + above.blockFormat().leftMargin())
                << item;
        }

        UserWindow back;
        back.InsertHtmlFile(file);
        EXPECT_EQ(back.BoxTexts(), QStringList());
        for (const auto& [text, mark] : {std::pair{"Unter a", "a)"}, std::pair{"Unter b", "b)"}}) {
            const QTextBlock b = BlockOf(back.Doc(), QString::fromUtf8(text));
            EXPECT_EQ(b.text(), QString::fromUtf8(text));
            ASSERT_TRUE(b.textList()) << text;
            EXPECT_EQ(ListMark(b), QString::fromUtf8(mark));
            EXPECT_EQ(b.textList()->format().indent(), level) << text;
        }
        for (const auto& [text, mark] : {std::pair{"Zwei", "2."}, std::pair{"Drei", "3."}}) {
            const QTextBlock b = BlockOf(back.Doc(), QString::fromUtf8(text));
            ASSERT_TRUE(b.textList()) << text;
            EXPECT_EQ(ListMark(b), QString::fromUtf8(mark));
        }
    }
}

// Both HTML exports set each cell's text where the editor shows it: a cell without an
// alignment of its own (a merged one among them) at the top, where browsers and word
// processors would centre it, and a cell set to "middle" in the middle. Read back, each
// cell has the alignment it had.
TEST(EditorUse, HtmlExportsPlaceCellTextAsTheEditorShowsIt)
{
    testsupport::TempFolder files;
    QStringList exported;
    {
        UserWindow w;
        PasteFixture(w, QStringLiteral("mergedcells.rtf"));
        QTextTable* table = FirstTable(w.Doc());
        ASSERT_TRUE(table);
        ASSERT_EQ(table->cellAt(1, 0).rowSpan(), 2);
        ASSERT_EQ(CellVAlign(table->cellAt(1, 0)), rvcVDefault);
        w.ClickAt(table->cellAt(1, 1).firstPosition());
        QAction* middle = RVControllerIfAny()->Action(QStringLiteral("rvActionTableCellVAlignMiddle1"));
        ASSERT_TRUE(middle);
        middle->trigger();
        widgetkit::ProcessEvents();
        ASSERT_EQ(CellVAlign(table->cellAt(1, 1)), rvcMiddle);
        for (const char* filter : {"HTML (*.htm;*.html)", "HTML - Einfach (*.htm;*.html)"}) {
            const QString name = QStringLiteral("Export%1.htm").arg(exported.size());
            ASSERT_TRUE(w.Export(name, QString::fromLatin1(filter)));
            exported << files.file(name);
            ASSERT_TRUE(QFile::copy(w.Chosen, exported.back()));
        }
        w.Doc()->setModified(false);
    }
    static const QRegularExpression cellTag(QStringLiteral("<td\\b[^>]*>"));
    static const QRegularExpression shown(QStringLiteral("valign=\"(\\w+)\"|vertical-align: ?(\\w+)"));
    for (const QString& file : exported) {
        const QString html = QString::fromUtf8(testsupport::ReadFile(file));
        SCOPED_TRACE(html.toStdString());
        QStringList places;
        for (auto it = cellTag.globalMatch(html); it.hasNext();) {
            const QRegularExpressionMatch m = shown.match(it.next().captured());
            places << (m.captured(1).isEmpty() ? m.captured(2) : m.captured(1));
        }
        // row 2: the merged cell, the one set to the middle, the one beside it
        ASSERT_EQ(places.size(), 7);
        EXPECT_EQ(places.mid(2, 3), (QStringList{QStringLiteral("top"), QStringLiteral("middle"), QStringLiteral("top")}));
        EXPECT_EQ(places.count(QStringLiteral("top")), 6);

        UserWindow back;
        back.InsertHtmlFile(file);
        EXPECT_EQ(back.BoxTexts(), QStringList());
        QTextTable* table = FirstTable(back.Doc());
        ASSERT_TRUE(table);
        EXPECT_EQ(table->cellAt(1, 0).rowSpan(), 2);
        for (int r = 0; r < table->rows(); ++r)
            for (int c = 0; c < table->columns(); ++c)
                EXPECT_EQ(CellVAlign(table->cellAt(r, c)), r == 1 && c == 1 ? rvcMiddle : rvcVDefault) << r << "," << c;
    }
}

// A picture an HTML file sets beside the text in the middle of its line, inserted and
// exported as "HTML": its place and its side go out in one style attribute and its side
// as "align" too (readers take the first of two style attributes, and a word processor
// flows text beside "align"); inserted again it floats on its side as before.
TEST(EditorUse, HtmlExportKeepsAPictureBesideTheText)
{
    testsupport::TempFolder files;
    QImage picture(60, 30, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(files.file(QStringLiteral("blau.png"))));
    const QString source = testsupport::WriteFile(
        files.file(QStringLiteral("bild.htm")),
        "<html><body><p>Vorne <img src=\"blau.png\" width=\"60\" height=\"30\" style=\"vertical-align: middle; float: "
        "right\">der Text daneben.</p></body></html>");
    const QString exported = files.file(QStringLiteral("Export.htm"));
    const auto side = [](const QTextDocument* doc) {
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat()) {
                    const auto* frame = qobject_cast<const QTextFrame*>(doc->objectForFormat(it.fragment().charFormat()));
                    return frame ? int(frame->frameFormat().position()) : -1;
                }
        return -2;
    };
    {
        UserWindow w;
        w.InsertHtmlFile(source);
        ASSERT_EQ(w.BoxTexts(), QStringList());
        ASSERT_EQ(side(w.Doc()), int(QTextFrameFormat::FloatRight));
        ASSERT_TRUE(w.Export(QStringLiteral("Export.htm"), QStringLiteral("HTML (*.htm;*.html)")));
        ASSERT_NO_FATAL_FAILURE(KeepExportWithPictures(w.Chosen, files, QStringLiteral("Export.htm")));
        w.Doc()->setModified(false);
    }
    const QString html = QString::fromUtf8(testsupport::ReadFile(exported));
    static const QRegularExpression img(QStringLiteral("<img [^>]*>"));
    const QString tag = img.match(html).captured();
    EXPECT_EQ(tag.count(QStringLiteral("style=")), 1) << tag.toStdString();
    EXPECT_TRUE(tag.contains(QStringLiteral("float: right"))) << tag.toStdString();
    EXPECT_TRUE(tag.contains(QStringLiteral("align=\"right\""))) << tag.toStdString();

    UserWindow back;
    back.InsertHtmlFile(exported);
    EXPECT_EQ(back.BoxTexts(), QStringList());
    EXPECT_EQ(side(back.Doc()), int(QTextFrameFormat::FloatRight));
}

// Lists pasted at the levels a word processor gave them and exported as "HTML - Einfach":
// each item stands inside as many lists as its level in the editor, the way browsers and
// word processors count levels (a level without an item of its own above is a list too,
// not an indent they do not count).
TEST(EditorUse, SimpleHtmlNestsListsAtTheEditorsLevels)
{
    // The lists around each item's text in the file: item text -> nesting.
    const auto nesting = [](const QString& html) {
        static const QRegularExpression tag(QStringLiteral("<(/?)(ol|ul)\\b[^>]*>|<li\\b[^>]*>(?:<[^>]*>)*([^<]+)"));
        QHash<QString, int> levels;
        int depth = 0;
        for (auto it = tag.globalMatch(html); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (!m.captured(2).isEmpty())
                depth += m.captured(1).isEmpty() ? 1 : -1;
            else
                levels.insert(m.captured(3).trimmed(), depth);
        }
        return levels;
    };
    int deeper = 0;
    for (const char* fixture : {"listhighlight.rtf", "listsbreakswidths.rtf"}) {
        SCOPED_TRACE(fixture);
        UserWindow w;
        PasteFixture(w, QString::fromLatin1(fixture));
        ASSERT_TRUE(w.Export(QStringLiteral("Einfach.htm"), QStringLiteral("HTML - Einfach (*.htm;*.html)")));
        const QString html = QString::fromUtf8(testsupport::ReadFile(w.Chosen));
        const QHash<QString, int> written = nesting(html);
        for (QTextBlock b = w.Doc()->begin(); b.isValid(); b = b.next()) {
            if (!b.textList() || ListMark(b).endsWith(QLatin1Char(')')))
                continue;   // marks as text: no list of their own
            EXPECT_EQ(written.value(b.text(), -1), b.textList()->format().indent()) << b.text().toStdString() << "\n"
                                                                                   << html.toStdString();
            deeper += b.textList()->format().indent() > 1;
        }
        w.Doc()->setModified(false);
    }
    EXPECT_GT(deeper, 0);
}

// A bulleted and a numbered list one after the other, both a level in, exported as
// "HTML - Einfach": each stands in lists of its own, as a word processor takes lists in
// one list for one list of the first one's kind (the numbered items came out bulleted).
TEST(EditorUse, SimpleHtmlKeepsListsOfOneLevelApart)
{
    const QByteArray rtf =
        "{\\rtf1\\ansi{\\*\\listtable"
        "{\\list{\\listlevel\\levelnfc23{\\leveltext\\'01\\u8226 ?;}}{\\listlevel\\levelnfc23{\\leveltext\\'01\\u8226 ?;}}"
        "\\listid1}"
        "{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}{\\listlevel\\levelnfc0{\\leveltext\\'02\\'01.;}}"
        "\\listid2}}"
        "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}{\\listoverride\\listid2\\ls2}}"
        "\\pard Oben\\par\\pard\\ls1\\ilvl1 Punkt eins\\par\\pard\\ls1\\ilvl1 Punkt zwei\\par"
        "\\pard\\ls2\\ilvl1 Schritt eins\\par\\pard\\ls2\\ilvl1 Schritt zwei\\par\\pard Unten\\par}";
    testsupport::TempFolder files;
    const QString file = files.file(QStringLiteral("Einfach.htm"));
    {
        UserWindow w;
        PasteRtf(w, rtf);
        const QTextBlock bullet = BlockOf(w.Doc(), QStringLiteral("Punkt eins"));
        const QTextBlock number = BlockOf(w.Doc(), QStringLiteral("Schritt eins"));
        ASSERT_TRUE(bullet.textList() && number.textList());
        ASSERT_NE(bullet.textList(), number.textList());
        ASSERT_GT(number.textList()->format().indent(), 1);
        ASSERT_EQ(bullet.textList()->format().indent(), number.textList()->format().indent());
        ASSERT_TRUE(w.Export(QStringLiteral("Einfach.htm"), QStringLiteral("HTML - Einfach (*.htm;*.html)")));
        ASSERT_TRUE(QFile::copy(w.Chosen, file));
        w.Doc()->setModified(false);
    }
    const QString html = QString::fromUtf8(testsupport::ReadFile(file));
    // No list stands directly in a list beside another one: every list is either in an item
    // or the only one in a level without items.
    static const QRegularExpression tag(QStringLiteral("<(/?)(ol|ul|dl|li)\\b"));
    struct Level {
        int lists = 0;
        int items = 0;
    };
    std::vector<Level> open;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const bool closing = !m.captured(1).isEmpty();
        if (m.captured(2) == QLatin1String("li")) {
            ASSERT_FALSE(open.empty()) << html.toStdString();
            open.back().items += closing ? -1 : 1;
        } else if (closing) {
            ASSERT_FALSE(open.empty()) << html.toStdString();
            open.pop_back();
        } else {
            if (!open.empty() && open.back().items == 0)
                EXPECT_LE(++open.back().lists, 1) << html.toStdString();
            open.push_back({});
        }
    }
    EXPECT_TRUE(open.empty()) << html.toStdString();
    // and the editor reads the file back to the same two lists
    UserWindow back;
    back.InsertHtmlFile(file);
    ASSERT_EQ(back.BoxTexts(), QStringList());
    const QTextBlock bulletBack = BlockOf(back.Doc(), QStringLiteral("Punkt zwei"));
    const QTextBlock numberBack = BlockOf(back.Doc(), QStringLiteral("Schritt zwei"));
    ASSERT_TRUE(bulletBack.textList() && numberBack.textList());
    EXPECT_EQ(bulletBack.textList()->format().style(), QTextListFormat::ListDisc);
    EXPECT_EQ(ListMark(numberBack), QStringLiteral("2."));
    back.Doc()->setModified(false);
}

// Tab at the start of a list item takes it in a level, Shift+Tab out, as "Einzug vergrößern"
// and "Einzug verkleinern" do; Ctrl+Z and Ctrl+Y of that step leave the caret where it was,
// so the keys typed next go there.
TEST(EditorUse, UndoAndRedoOfAListLevelLeaveTheCaretAtTheItem)
{
    const struct {
        const char* name;
        Qt::Key key;   // or the button below
        Qt::KeyboardModifiers modifiers;
        const char* button;
        bool deeper;   // the item starts a level in
        int at;        // the caret's place in "zwei"
    } cases[] = {
        {"Tab at the start", Qt::Key_Tab, Qt::NoModifier, nullptr, false, 0},
        {"Shift+Tab at the start", Qt::Key_Backtab, Qt::ShiftModifier, nullptr, true, 0},
        {"Shift+Tab inside", Qt::Key_Backtab, Qt::ShiftModifier, nullptr, true, 3},
        {"Einzug vergrößern at the start", Qt::Key_unknown, Qt::NoModifier, "rvActionIndentInc1", false, 0},
        {"Einzug verkleinern inside", Qt::Key_unknown, Qt::NoModifier, "rvActionIndentDec1", true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserWindow w;
        ASSERT_TRUE(w.ClickTool("rvActionParaBullets1"));
        w.Type(QStringLiteral("eins"));
        w.Key(Qt::Key_Return);
        if (c.deeper)
            w.Key(Qt::Key_Tab);
        w.Type(QStringLiteral("zwei"));
        for (int i = c.at; i < 4; ++i)
            w.Key(Qt::Key_Left);
        const QTextBlock item = w.Doc()->lastBlock();
        const int at = item.position() + c.at;
        ASSERT_EQ(w.Edit()->textCursor().position(), at);
        const auto level = [&w] { return w.Doc()->lastBlock().textList()->format().indent(); };
        const int before = level();
        if (c.button) {
            ASSERT_TRUE(w.ClickTool(c.button));
        } else {
            w.Key(c.key, c.modifiers);
        }
        const int changed = level();
        ASSERT_NE(changed, before);
        EXPECT_EQ(w.Edit()->textCursor().position(), at);
        w.Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(level(), before);
        EXPECT_EQ(w.Edit()->textCursor().position(), at);
        w.Key(Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(level(), changed);
        EXPECT_EQ(w.Edit()->textCursor().position(), at);
        w.Type(QStringLiteral("x"));
        EXPECT_EQ(w.Doc()->lastBlock().text(), QStringLiteral("zwei").insert(c.at, QLatin1Char('x')));
        // typing is still taken back as typing: the caret goes to where the letter was
        w.Key(Qt::Key_End);
        w.Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(w.Doc()->lastBlock().text(), QStringLiteral("zwei"));
        EXPECT_EQ(w.Edit()->textCursor().position(), at);
    }
}

// Bullets of three levels exported as Windows-1252 text: each level's mark is a letter
// the file can hold ("\x95", "o", "-"), none a "?"; as Unicode text the marks the editor shows.
TEST(EditorUse, TextExportWritesEveryBulletLevelsMark)
{
    UserWindow w;
    ASSERT_TRUE(w.ClickTool("rvActionParaBullets1"));
    w.Type(QStringLiteral("eins"));
    w.Key(Qt::Key_Return);
    w.Key(Qt::Key_Tab);
    w.Type(QStringLiteral("zwei"));
    w.Key(Qt::Key_Return);
    w.Key(Qt::Key_Tab);
    w.Type(QStringLiteral("drei"));
    const QStringList styles = richdescribe::Describe(w.Doc());
    ASSERT_EQ(styles.size(), 3);
    ASSERT_TRUE(styles[0].contains(QStringLiteral("disc")) && styles[1].contains(QStringLiteral("circle")) &&
                styles[2].contains(QStringLiteral("square")))
        << styles.join('\n').toStdString();
    ASSERT_TRUE(w.Export(QStringLiteral("Liste.txt"), QStringLiteral("Text Dateien (*.txt)")));
    EXPECT_EQ(testsupport::ReadFile(w.Chosen).toStdString(), std::string("\x95 eins\r\no zwei\r\n- drei"));
    ASSERT_TRUE(w.Export(QStringLiteral("Liste-u.txt"), QStringLiteral("Text Dateien - Unicode (*.txt)")));
    const QByteArray unicode = testsupport::ReadFile(w.Chosen);
    ASSERT_TRUE(unicode.startsWith("\xFF\xFE"));
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(unicode.constData() + 2), (unicode.size() - 2) / 2),
              QStringLiteral("\u2022 eins\r\n\u25E6 zwei\r\n\u25AA drei"));
}

namespace {

// A font's face, weight and slant.
QString FontLook(const QTextCharFormat& f)
{
    return QStringLiteral("%1 weight %2%3")
        .arg(f.font().family())
        .arg(f.fontWeight())
        .arg(f.fontItalic() ? QStringLiteral(" italic") : QString());
}

// The paragraph whose whole text is `text`.
QTextBlock HeadingBlock(const QTextDocument* doc, const QString& text)
{
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        if (b.text() == text)
            return b;
    ADD_FAILURE() << "no paragraph " << text.toStdString();
    return {};
}

// The font a character of the text shows in: family, size (points or HTML's size step), weight, slant.
QString CharFont(const QTextDocument* doc, const QString& text, int offset = 0)
{
    const QTextBlock b = BlockOf(doc, text);
    if (!b.isValid()) {
        ADD_FAILURE() << "no " << text.toStdString();
        return {};
    }
    QTextCursor c(const_cast<QTextDocument*>(doc));
    c.setPosition(b.position() + int(b.text().indexOf(text)) + offset + 1);
    const QTextCharFormat f = c.charFormat();
    return QStringLiteral("%1 %2pt %3 weight %4%5")
        .arg(f.font().family())
        .arg(f.fontPointSize())
        .arg(f.intProperty(QTextFormat::FontSizeAdjustment))
        .arg(f.fontWeight())
        .arg(f.fontItalic() ? QStringLiteral(" italic") : QString());
}

} // namespace

// Writer's lists (bullets with "◦" and numbers with "a)" below) and a list the user starts three
// levels in, exported as "HTML - Einfach" or "HTML" and inserted again: each item stands at
// its level, with its mark, where it stood. The "a)" marks written as text stand in the font of
// their items, as the editor draws them, for browsers and word processors to show them so.
TEST(EditorUse, HtmlExportsReadBackListLevelsMarksAndIndents)
{
    for (const char* filter : {"HTML - Einfach (*.htm;*.html)", "HTML (*.htm;*.html)"}) {
        SCOPED_TRACE(filter);
        testsupport::TempFolder files;
        const QString file = files.file(QStringLiteral("Listen.htm"));
        QStringList levels;
        {
            UserWindow w;
            OpenRtf(w, testsupport::FixturePath(QStringLiteral("rtf/writer/levels.rtf")));
            ASSERT_TRUE(w.Boxes.isEmpty()) << w.BoxTexts().join('\n').toStdString();
            w.Key(Qt::Key_End, Qt::ControlModifier);
            ASSERT_FALSE(w.Edit()->textCursor().block().textList());
            w.Key(Qt::Key_Return);
            ClickCommand(w, "rvActionParaBullets1");
            w.Type(QStringLiteral("Tief unten"));
            ClickCommand(w, "rvActionIndentInc1");
            ClickCommand(w, "rvActionIndentInc1");
            ASSERT_EQ(BlockListLevel(BlockOf(w.Doc(), QStringLiteral("Tief unten"))), 2);
            levels = ListLevels(w);
            ASSERT_TRUE(w.Export(QStringLiteral("Listen.htm"), QString::fromLatin1(filter)));
            ASSERT_TRUE(QFile::copy(w.Chosen, file));
        }
        const QString html = QString::fromUtf8(testsupport::ReadFile(file));
        SCOPED_TRACE(html.toStdString());
        // the marks written as text in the font of their item's text
        const auto browser = BrowserRead(html);
        for (const char* item : {"a)\u00A0Teilschritt eins", "b)\u00A0Teilschritt zwei"}) {
            const QString text = QString::fromUtf8(item);
            EXPECT_EQ(CharFont(browser.get(), text).toStdString(), CharFont(browser.get(), text, 4).toStdString()) << item;
        }
        // "Datei einfügen" into an empty text
        UserWindow back;
        back.InsertHtmlFile(file);
        EXPECT_EQ(back.BoxTexts().join('\n').toStdString(), "");
        EXPECT_EQ(ListLevels(back).join('\n').toStdString(), levels.join('\n').toStdString());
    }
}

// Writer's letter with headings of two levels exported as "HTML - Einfach": browsers and word
// processors find headings of those levels, and the editor opening or inserting the file again
// ("Datei einfügen") reads headings of those levels in the font they had.
TEST(EditorUse, SimpleHtmlWritesHeadingsAsHeadings)
{
    testsupport::TempFolder files;
    const QString file = files.file(QStringLiteral("Brief.htm"));
    const QStringList headings = {QStringLiteral("Angebot 4711"), QStringLiteral("Lieferumfang"),
                                  QStringLiteral("Ablauf"), QStringLiteral("Preise")};
    const auto described = [&headings](const QTextDocument* doc) {
        QStringList out;
        for (const QString& heading : headings)
            out << heading + QStringLiteral(": ") + QString::number(HeadingBlock(doc, heading).blockFormat().headingLevel());
        return out.join('\n').toStdString();
    };
    std::string written;
    QStringList fonts;
    {
        UserWindow w;
        OpenRtf(w, WriterLetter());
        ASSERT_TRUE(w.Boxes.isEmpty()) << w.BoxTexts().join('\n').toStdString();
        written = described(w.Doc());
        ASSERT_EQ(written, "Angebot 4711: 1\nLieferumfang: 2\nAblauf: 2\nPreise: 2");
        // one heading made plain: Ctrl+B on its text
        w.ClickAt(HeadingBlock(w.Doc(), QStringLiteral("Ablauf")).position() + 2);
        w.Key(Qt::Key_Home);
        w.Key(Qt::Key_End, Qt::ShiftModifier);
        w.Key(Qt::Key_B, Qt::ControlModifier);
        ASSERT_LT(QTextCursor(HeadingBlock(w.Doc(), QStringLiteral("Ablauf"))).charFormat().fontWeight(), QFont::Bold);
        for (const QString& heading : headings)
            fonts << heading + QStringLiteral(": ") + FontLook(QTextCursor(HeadingBlock(w.Doc(), heading)).charFormat());
        ASSERT_TRUE(w.Export(QStringLiteral("Brief.htm"), QStringLiteral("HTML - Einfach (*.htm;*.html)")));
        ASSERT_TRUE(QFile::copy(w.Chosen, file));
    }
    const QString html = QString::fromUtf8(testsupport::ReadFile(file));
    SCOPED_TRACE(html.toStdString());
    EXPECT_EQ(described(BrowserRead(html).get()), written);
    UserWindow back;
    back.InsertHtmlFile(file);
    EXPECT_EQ(back.BoxTexts().join('\n').toStdString(), "");
    EXPECT_EQ(described(back.Doc()), written);
    QStringList readFonts;
    for (const QString& heading : headings)
        readFonts << heading + QStringLiteral(": ") + FontLook(QTextCursor(HeadingBlock(back.Doc(), heading)).charFormat());
    EXPECT_EQ(readFonts.join('\n').toStdString(), fonts.join('\n').toStdString());
}

// The file dialogs start where the user was last: after "Öffnen" of a file, "Exportieren" and
// "Datei einfügen" start in its folder; after an export, "Speichern unter" of a new text starts
// in the export's folder. Each dialog is worked by keys: the path typed, Enter (Esc cancels).
TEST(EditorUse, FileDialogsStartWhereTheUserWasLast)
{
    FreeRVController();   // a session of its own: no folder chosen before
    UserWindow w;
    SetFileDialogAnswerHook({});   // the real dialogs
    testsupport::TempFolder source, target;
    const QString opened = testsupport::WriteFile(source.file(QStringLiteral("Vorlage.rtf")),
                                                  QByteArray("{\\rtf1\\ansi Aus der Vorlage\\par}"));
    QStringList started;   // the folder each dialog showed when it opened
    QStringList typed;     // what is typed into each in turn; empty: Esc
    SetModalDialogHook([&](QDialog* d) -> std::optional<int> {
        auto* dialog = qobject_cast<QFileDialog*>(d);
        if (!dialog)
            return std::nullopt;
        started << QDir(dialog->directory()).absolutePath();
        dialog->show();
        widgetkit::ProcessEvents();
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        EXPECT_TRUE(edit);
        const QString path = typed.isEmpty() ? QString() : typed.takeFirst();
        if (!edit || path.isEmpty()) {
            QTest::keyClick(edit ? static_cast<QWidget*>(edit) : dialog, Qt::Key_Escape);
        } else {
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(edit, path);
            QTest::keyClick(edit, Qt::Key_Return);
        }
        widgetkit::ProcessEvents();
        return d->result();
    });
    // a menu opened by its Alt letter, its item clicked
    const auto fromMenu = [&](Qt::Key menuLetter, TMenuItem* item) {
        UserWindow::Activate(w.Window.get());   // back from the dialog before
        w.Edit()->setFocus();
        UserWindow::Key(menuLetter, Qt::AltModifier);
        QMenu* menu = OpenMenu();
        ASSERT_TRUE(menu);
        ASSERT_TRUE(menu->actions().contains(item));
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
        widgetkit::ProcessEvents();
    };
    const auto item = [&](TMenuItem* menu, const char* caption) {
        TMenuItem* found = UserWindow::Item(menu, QString::fromUtf8(caption));
        EXPECT_TRUE(found) << caption;
        return found;
    };

    typed << opened;
    UserWindow::Key(Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(started.size(), 1);
    ASSERT_TRUE(w.Doc()->toPlainText().contains(QStringLiteral("Aus der Vorlage"))) << w.Doc()->toPlainText().toStdString();

    typed << target.file(QStringLiteral("Export.rtf"));
    fromMenu(Qt::Key_D, item(w.Window->MNU_FILE, "Exportieren"));
    ASSERT_EQ(started.size(), 2);
    EXPECT_EQ(started[1], QDir(source.path()).absolutePath());
    EXPECT_TRUE(QFileInfo::exists(target.file(QStringLiteral("Export.rtf"))));

    typed << QString();
    fromMenu(Qt::Key_B, item(w.Window->MNU_RVEDIT, "Datei"));
    ASSERT_EQ(started.size(), 3);
    EXPECT_EQ(started[2], QDir(source.path()).absolutePath());

    typed << QString();
    UserWindow::Activate(w.Window.get());
    UserWindow::Key(Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(started.size(), 4);
    EXPECT_EQ(started[3], QDir(source.path()).absolutePath());

    // a new text has no file: "Speichern unter" starts where the last file was written
    w.Doc()->setModified(false);
    UserWindow::Activate(w.Window.get());
    UserWindow::Key(Qt::Key_N, Qt::ControlModifier);
    typed << QString();
    fromMenu(Qt::Key_D, item(w.Window->MNU_FILE, "Speichern Unter"));
    ASSERT_EQ(started.size(), 5);
    EXPECT_EQ(started[4], QDir(target.path()).absolutePath());
    SetModalDialogHook({});
}
namespace {

// How headings and list items look: a heading's level and its text's size and weight, an
// item's list (style, indent, number's prefix and suffix), its mark and the mark's font.
QStringList HeadingsAndItems(const QTextDocument* doc)
{
    QStringList out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const int heading = b.blockFormat().headingLevel();
        const QTextList* list = b.textList();
        if ((!heading && !list) || b.begin() == b.end())
            continue;
        const QFont text = b.begin().fragment().charFormat().font();
        QString line = QStringLiteral("%1: text %2pt %3").arg(b.text(), QString::number(text.pointSizeF())).arg(text.weight());
        if (heading)
            line += QStringLiteral(", heading %1").arg(heading);
        if (list) {
            const QTextListFormat lf = list->format();
            const QFont mark = b.charFormat().font();
            line += QStringLiteral(", list %1 indent %2 '%3' '%4', mark \"%5\" %6pt")
                        .arg(int(lf.style()))
                        .arg(lf.indent())
                        .arg(lf.numberPrefix(), lf.numberSuffix(), ListMark(b), QString::number(mark.pointSizeF()));
        }
        out << line;
    }
    return out;
}

} // namespace

// Writer's letter as `describe` sees it, then exported as `filter` through the menu and inserted
// into an empty text by "Datei": both looks, and the exported file's bytes.
struct LookBack {
    QStringList before, after;
    QByteArray file;
};
LookBack LetterExportedAndInsertedBack(const QString& filter, const std::function<QStringList(QTextDocument*)>& describe)
{
    LookBack out;
    testsupport::TempFolder files;
    const QString file = files.file(QStringLiteral("Brief.htm"));
    {
        UserWindow w;
        OpenRtf(w, WriterLetter());
        EXPECT_TRUE(w.Boxes.isEmpty()) << w.BoxTexts().join('\n').toStdString();
        out.before = describe(w.Doc());
        if (!w.Export(QStringLiteral("Brief.htm"), filter))
            return out;
        out.file = testsupport::ReadFile(w.Chosen);
        KeepExportWithPictures(w.Chosen, files, QStringLiteral("Brief.htm"));
        w.Doc()->setModified(false);
    }
    UserWindow back;
    back.InsertHtmlFile(file);
    EXPECT_EQ(back.BoxTexts(), QStringList());
    out.after = describe(back.Doc());
    return out;
}

// Writer's letter (two heading levels, bullets and numbers with a sub-level "a)") exported as
// "HTML" and inserted into an empty text looks as before: the first heading's size, the first
// list level's indent and the marks in the items' font come back.
TEST(EditorUse, TheStyledHtmlExportReadsBackWithTheSameLook)
{
    const LookBack look = LetterExportedAndInsertedBack(QStringLiteral("HTML (*.htm;*.html)"), HeadingsAndItems);
    const QStringList& before = look.before;
    // two heading levels, two levels of bullets and of numbers, marks as large as their items
    ASSERT_EQ(before.filter(QStringLiteral("heading 1")).size(), 1) << before.join('\n').toStdString();
    ASSERT_GE(before.filter(QStringLiteral("heading 2")).size(), 1);
    ASSERT_EQ(before.filter(QStringLiteral("mark \"a)\" 12pt")).size(), 1) << before.join('\n').toStdString();
    ASSERT_EQ(before.filter(QStringLiteral("mark \"1.\" 12pt")).size(), 1);
    EXPECT_EQ(look.after.join('\n').toStdString(), before.join('\n').toStdString());
}

namespace {

// Every table's cell spacing and each cell's text and background, tables inside cells too.
QStringList CellLooks(QTextFrame* frame)
{
    QStringList out;
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child)) {
            const QTextTableFormat tf = table->format();
            out << QStringLiteral("table: spacing %1").arg(tf.borderCollapse() ? 0 : qRound(tf.cellSpacing()));
            for (int r = 0; r < table->rows(); ++r)
                for (int c = 0; c < table->columns(); ++c) {
                    const QTextTableCell cell = table->cellAt(r, c);
                    if (cell.row() != r || cell.column() != c)
                        continue;
                    QTextCursor text = cell.firstCursorPosition();
                    text.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                    const QBrush b = cell.format().background();
                    out << QStringLiteral("%1,%2 %3: %4")
                               .arg(r)
                               .arg(c)
                               .arg(text.selectedText().left(12),
                                    b.style() == Qt::NoBrush ? QStringLiteral("none") : b.color().name());
                }
        }
        out << CellLooks(child);
    }
    return out;
}

} // namespace

// "HTML - Einfach" gives cells their backgrounds and a table's lines drawn once between cells as
// the editor draws them, so a browser and a word processor show them so; the editor reads its
// own file back with the same cell colours.
TEST(EditorUse, SimpleHtmlKeepsCellColoursAndSingleLines)
{
    const LookBack look = LetterExportedAndInsertedBack(QStringLiteral("HTML - Einfach (*.htm;*.html)"),
                                                        [](QTextDocument* doc) { return CellLooks(doc->rootFrame()); });
    ASSERT_TRUE(look.before.join('\n').contains(QStringLiteral("#dddddd"))) << look.before.join('\n').toStdString();
    EXPECT_TRUE(look.file.contains("bgcolor=\"#dddddd\"")) << look.file.toStdString();
    EXPECT_TRUE(look.file.contains("cellspacing=\"0\"")) << look.file.toStdString();
    EXPECT_EQ(look.after.join('\n').toStdString(), look.before.join('\n').toStdString());
}
