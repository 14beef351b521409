// Tests of the editor's file dialogs: filters, remembered index, folder and size, picture preview.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <QtEndian>

#include "foundation/filedialogs.h"
#include "foundation/usermode.h"
#include "l2files.h"
#include "documents/opensavedialogs.h"
#include "support/progressivejpeg.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"
#include "uikit/flatcontrols.h"
#include "uikit/formbase.h"

using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

// Runs the real file dialog through the dialog seam: the handler acts on
// the dialog and answers its result.
struct RealDialog {
    QList<QSize> Sizes;
    // When this is empty the dialog counts as cancelled, so a test that only needs the recorded
    // sizes can leave it unset.
    std::function<int(QFileDialog*)> Act;
    RealDialog()
    {
        // The hook captures this object's address, so the destructor has to clear it; a dialog run
        // later would otherwise call into a dead object. Dialogs that aren't file dialogs get
        // nullopt and are left to the normal path.
        SetModalDialogHook([this](QDialog* d) -> std::optional<int> {
            auto* dialog = qobject_cast<QFileDialog*>(d);
            if (!dialog)
                return std::nullopt;
            // The size is taken before the handler runs, so it is the opening size; a resize
            // inside the handler doesn't appear in this entry.
            Sizes << dialog->size();
            return Act ? Act(dialog) : int(QDialog::Rejected);
        });
    }
    ~RealDialog() { SetModalDialogHook({}); }
};

// A main form the dialogs centre on (size memory belongs to centred dialogs).
struct MainForm {
    QWidget Form;
    MainForm()
    {
        Form.resize(400, 300);
        SetApplicationMainForm(&Form);
    }
    // The destructor body runs before Form is destroyed, so the registered pointer is withdrawn
    // while it is still valid.
    ~MainForm() { SetApplicationMainForm(nullptr); }
};

// Names the enabled entries the dialog shows for a folder, sorted so that the result doesn't
// depend on the model's order. Returns an empty list if the dialog has no file system model or
// nothing turns up in time.
QStringList ListedFiles(QFileDialog* dialog, const QString& folder)
{
    auto* model = dialog->findChild<QFileSystemModel*>();
    if (!model)
        return {};
    QStringList names;
    // QFileSystemModel reads folders in the background and needs the event loop to deliver its
    // rows. Each of the 200 rounds pumps events, rebuilds the list from scratch, and waits 10 ms
    // if it is still empty, so a truly empty result costs at least two seconds.
    for (int tries = 0; tries < 200; ++tries) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const QModelIndex root = model->index(folder);
        names.clear();
        for (int r = 0; r < model->rowCount(root); ++r) {
            const QModelIndex i = model->index(r, 0, root);
            // Files the name filter hides are disabled or left out.
            if (model->flags(i) & Qt::ItemIsEnabled)
                names << model->fileName(i);
        }
        if (!names.isEmpty())
            break;
        QTest::qWait(10);
    }
    names.sort();
    return names;
}

// Bitwise CRC-32 in the reflected form that PNG chunks use, starting from all ones and inverted at
// the end.
quint32 Crc32(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : data) {
        // The cast stops a negative char from being sign-extended, which would disturb the upper
        // 24 bits of the running value.
        crc ^= quint8(ch);
        // The subtraction turns the low bit into a mask: 1 becomes all ones and applies the
        // polynomial, 0 becomes zero and leaves just the shift.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG that declares a size and holds nothing more.
QByteArray DeclaredPng(quint32 w, quint32 h)
{
    // The buffer starts with the chunk type because a PNG checksum covers type and data but not
    // the length field.
    QByteArray ihdr("IHDR");
    char b[4];
    qToBigEndian(w, b);
    ihdr.append(b, 4);
    qToBigEndian(h, b);
    ihdr.append(b, 4);
    // The explicit length is needed because the literal contains zero bytes; without it the text
    // would end after two bytes.
    ihdr.append("\x08\x02\x00\x00\x00", 5);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // The length counts data only: 4 bytes of width, 4 of height and 5 more make 13, without the 4
    // type bytes.
    qToBigEndian(quint32(13), b);
    png.append(b, 4);
    png.append(ihdr);
    qToBigEndian(Crc32(ihdr), b);
    png.append(b, 4);
    png.append(QByteArray("\x00\x00\x00\x00IEND\xAE\x42\x60\x82", 12));
    return png;
}

const QString kPictureName = QStringLiteral("PartPictures.Template");
const QString kPictureFolder = QStringLiteral("Part.Pictures.Dir");

} // namespace

TEST(OpenSaveDialogs, FilterEntries)
{
    struct Case {
        const char* filter;
        int entries;
    };
    // Entries are counted as name and pattern pairs, so text without a bar gives 0 and a trailing
    // name without a pattern adds nothing: "a|*.a|b" gives 1.
    const Case cases[] = {{"", 0}, {"Alle|*.*", 1}, {"a|*.a|b|*.b|c|*.c", 3}, {"ohne Strich", 0}, {"a|*.a|b", 1}};
    for (const Case& c : cases)
        EXPECT_EQ(FilterEntryCount(QLatin1String(c.filter)), c.entries) << c.filter;
    // Entry numbers start at 1, the patterns are split at the semicolon, and their letter case is
    // kept.
    EXPECT_EQ(FilterEntryPatterns(QStringLiteral("a|*.a;*.B|b|*.b"), 1), (QStringList{"*.a", "*.B"}));
    EXPECT_EQ(OpenPictureFilter(2), QStringLiteral("Fax-Dateien (*.sff)|*.sff"));
    EXPECT_TRUE(OpenPictureFilter(1).startsWith(QStringLiteral("Alle Dateien (*.png;*.umf;")));
    EXPECT_TRUE(OpenPictureFilter(1).contains(QStringLiteral("|Portable Network Graphics (*.png)|*.png|UI Metafile")));
    EXPECT_TRUE(OpenPictureFilter(0).endsWith(QStringLiteral("Metadateien (*.wmf)|*.wmf")));
    EXPECT_EQ(FilterEntryCount(OpenPictureFilter(0)), 10);
}

TEST(OpenSaveDialogs, RealDialogIndexFolderAndListing)
{
    TempFolder dir;
    WriteFile(dir.file(QStringLiteral("a.rvf")), "x");
    WriteFile(dir.file(QStringLiteral("b.txt")), "x");
    RealDialog real;
    const QString filter = QStringLiteral("Vorlage|*.RVF|Text|*.txt|Alle|*");
    // The filter below has three entries, so 5 is out of range. The keys are the dialog's name or
    // folder key with the "OSOpenSaveFile." prefix.
    UserModeWriteInteger(QStringLiteral("OSOpenSaveFile.Vorlagen.FI"), 5);
    UserModeWriteString(QStringLiteral("OSOpenSaveFile.Vorlagen.Dir"), dir.path());

    // A stored index above the entries opens on entry 1, which lists a.rvf only.
    QStringList listed;
    QString selected;
    real.Act = [&](QFileDialog* d) {
        selected = d->selectedNameFilter();
        // The listing has to be read inside the handler, while the dialog and its model still
        // exist.
        listed = ListedFiles(d, dir.path());
        return int(QDialog::Rejected);
    };
    QString file;
    ExecuteOpenSaveDialog(QStringLiteral("Vorlagen"), QStringLiteral("Vorlagen.Dir"), filter, file, QString(), nullptr,
                          nullptr, false, QString(), QStringLiteral("RVF"));
    EXPECT_TRUE(selected.startsWith(QStringLiteral("Vorlage")));
    EXPECT_EQ(listed, QStringList{QStringLiteral("a.rvf")});
    EXPECT_TRUE(file.isEmpty());
    // Cancelling stores nothing.
    EXPECT_EQ(UserModeReadInteger(QStringLiteral("OSOpenSaveFile.Vorlagen.FI"), 0), 5);

    // Entry 2 chosen: index and folder (with "/") stored.
    WriteFile(dir.file(QStringLiteral("sub/c.txt")), "x");
    real.Act = [&](QFileDialog* d) {
        // Qt's list counts from 0 and the stored index from 1, so position 1 here is expected back
        // as 2.
        d->selectNameFilter(d->nameFilters().at(1));
        d->selectFile(dir.file(QStringLiteral("sub/c.txt")));
        // QFileDialog declares accept() protected, while it is public in QDialog. The call is
        // virtual, so the file dialog's own handling still runs.
        static_cast<QDialog*>(d)->accept();
        return int(QDialog::Accepted);
    };
    ExecuteOpenSaveDialog(QStringLiteral("Vorlagen"), QStringLiteral("Vorlagen.Dir"), filter, file, QString(), nullptr,
                          nullptr, false, QString(), QStringLiteral("RVF"));
    EXPECT_EQ(file, dir.file(QStringLiteral("sub/c.txt")));
    EXPECT_EQ(UserModeReadInteger(QStringLiteral("OSOpenSaveFile.Vorlagen.FI"), 0), 2);
    EXPECT_EQ(UserModeReadString(QStringLiteral("OSOpenSaveFile.Vorlagen.Dir"), QString()),
              dir.file(QStringLiteral("sub/")));
}

TEST(OpenSaveDialogs, SaveMakesTheFolderAndAddsTheEntryExtension)
{
    TempFolder dir;
    RealDialog real;
    QString shownFolder;
    real.Act = [&](QFileDialog* d) {
        // Captured on opening, so the later check shows that the folder was already made and
        // selected before the handler ran.
        shownFolder = d->directory().absolutePath();
        d->selectFile(d->directory().filePath(QStringLiteral("neu")));
        static_cast<QDialog*>(d)->accept();
        return int(QDialog::Accepted);
    };
    QString file;
    // Neither level exists yet, so both have to be created.
    const QString folder = dir.file(QStringLiteral("a/b"));
    ExecuteOpenSaveDialog(QStringLiteral("Vorlagen"), QString(), QStringLiteral("Vorlage|*.RVF"), file, QString(),
                          nullptr, nullptr, true, folder, QStringLiteral("RVF"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(shownFolder, folder);
    EXPECT_EQ(file, folder + QStringLiteral("/neu.RVF"));
}

TEST(OpenSaveDialogs, PictureDialogRemembersSizeAndFolder)
{
    MainForm main;
    TempFolder dir;
    for (const char* n : {"a.png", "b.png", "c.png"})
        WriteFile(dir.file(QLatin1String(n)), EncodedPicture(4, 4, "PNG", Qt::green));
    RealDialog real;
    const QString w = QStringLiteral("OSOpenSaveFile.PartPictures.Template.SWidth");
    // The key is spelled "SHeigth" in the stored settings; any other spelling here would read back
    // the default 0.
    const QString h = QStringLiteral("OSOpenSaveFile.PartPictures.Template.SHeigth");

    // Closed at 700 × 500 (cancelled): the size is stored.
    real.Act = [&](QFileDialog* d) {
        EXPECT_TRUE(d->findChild<QWidget*>(QStringLiteral("PicturePanel")));
        d->resize(700, 500);
        return int(QDialog::Rejected);
    };
    // The preset text shows that cancelling leaves the caller's variable untouched rather than
    // emptying it.
    QString files = QStringLiteral("unverändert");
    ExecuteOpenPictureDialog(kPictureName, kPictureFolder, false, 1, files);
    EXPECT_EQ(files, QStringLiteral("unverändert"));
    EXPECT_EQ(UserModeReadInteger(w, 0), 700);
    EXPECT_EQ(UserModeReadInteger(h, 0), 500);
    EXPECT_TRUE(UserModeReadString(QStringLiteral("OSOpenSaveFile.Part.Pictures.Dir"), QString()).isEmpty());

    // Reopened at that size; three files chosen give three lines and the first one's folder.
    UserModeWriteString(QStringLiteral("OSOpenSaveFile.Part.Pictures.Dir"), dir.path());
    real.Act = [&](QFileDialog* d) {
        // Several names are typed as separately quoted words, the form Qt's file name field
        // parses. The lookup is guarded by an if because ASSERT_TRUE can't be used in a lambda
        // that returns a value.
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        EXPECT_TRUE(edit);
        if (edit)
            edit->setText(QStringLiteral("\"a.png\" \"b.png\" \"c.png\""));
        static_cast<QDialog*>(d)->accept();
        return int(QDialog::Accepted);
    };
    ExecuteOpenPictureDialog(kPictureName, kPictureFolder, true, 1, files);
    // This must be an ASSERT, since the next line indexes the second entry. The first entry
    // belongs to the cancelled run above.
    ASSERT_EQ(real.Sizes.size(), 2);
    EXPECT_EQ(real.Sizes[1], QSize(700, 500));
    EXPECT_EQ(files.split(QLatin1Char('\n')).size(), 3);
    EXPECT_EQ(files.split(QLatin1Char('\n')).first(), dir.file(QStringLiteral("a.png")));
    EXPECT_EQ(UserModeReadString(QStringLiteral("OSOpenSaveFile.Part.Pictures.Dir"), QString()),
              dir.path() + QLatin1Char('/'));

    // A stored width of 1500 opens 1000 wide; 0 keeps the platform's size.
    real.Act = [](QFileDialog*) { return int(QDialog::Rejected); };
    // Only the width exceeds the limit, so the height of 500 is expected to come through
    // unchanged.
    UserModeWriteInteger(w, 1500);
    UserModeWriteInteger(h, 500);
    ExecuteOpenPictureDialog(kPictureName, kPictureFolder, false, 1, files);
    EXPECT_EQ(real.Sizes.last(), QSize(1000, 500));
    // The height of 500 is still stored, so a zero width alone is enough to drop the remembered
    // size.
    UserModeWriteInteger(w, 0);
    ExecuteOpenPictureDialog(kPictureName, kPictureFolder, false, 1, files);
    EXPECT_NE(real.Sizes.last().width(), 0);
    EXPECT_NE(real.Sizes.last(), QSize(1000, 500));
}

TEST(OpenSaveDialogs, PicturePreview)
{
    TempFolder dir;
    TExOpenPictureDialog dialog;
    QWidget host;
    dialog.CreatePreviewControls(&host);
    host.resize(220, 200);
    // The host has to be shown because repaint() does nothing on a hidden widget, and the paint
    // checks below depend on it.
    widgetkit::ShowOffscreen(&host);
    ASSERT_TRUE(dialog.PicturePanel);
    EXPECT_EQ(dialog.PicturePanel->size(), QSize(200, 169));
    EXPECT_EQ(dialog.PreviewButton->size(), QSize(22, 23));
    EXPECT_FALSE(dialog.PreviewButton->isEnabled());
    // repaint() paints at once, so LastPaintText is already current when it is returned; update()
    // would only queue the painting.
    const auto paint = [&] {
        dialog.PaintBox->repaint();
        return dialog.LastPaintText;
    };
    EXPECT_EQ(paint(), QStringLiteral("(Leer)"));

    struct Case {
        const char* name;
        QByteArray bytes;
        QString label;
        bool enabled;
    };
    // One dialog handles the cases in turn, so the text file right after the good picture also
    // proves that the old label and the enabled button are reset. The giant PNG declares
    // 10,000,000,000 pixels in a file of a few dozen bytes.
    const Case cases[] = {
        {"p.png", EncodedPicture(40, 30, "PNG", Qt::green), QStringLiteral(" (40x30)"), true},
        {"t.txt", QByteArray("kein Bild"), QStringLiteral("Grafik:"), false},
        {"giant.png", DeclaredPng(100000, 100000), QStringLiteral("Grafik:"), false},
        {"leer.png", QByteArray(), QStringLiteral("Grafik:"), false},
        {"scans.jpg", progressivejpeg::Make(7000, 7000, 2000), QStringLiteral("Grafik:"), false},   // seconds to decode
    };
    for (const Case& c : cases) {
        dialog.DoSelectionChange(WriteFile(dir.file(QLatin1String(c.name)), c.bytes));
        EXPECT_EQ(dialog.PictureLabel->text(), c.label) << c.name;
        EXPECT_EQ(dialog.PreviewButton->isEnabled(), c.enabled) << c.name;
    }
    dialog.DoSelectionChange(dir.path());
    EXPECT_EQ(dialog.PictureLabel->text(), QStringLiteral("Grafik:"));

    // A large picture is fitted inside the box keeping its aspect; a small one is centred.
    dialog.DoSelectionChange(WriteFile(dir.file(QStringLiteral("big.png")), EncodedPicture(300, 280, "PNG", Qt::red)));
    // No text means the picture was painted instead of the "(Leer)" notice.
    EXPECT_TRUE(paint().isEmpty());
    const QRect box = dialog.PaintBox->rect();
    EXPECT_TRUE(box.contains(dialog.LastPaintRect));
    // The tolerance allows for rounding to whole pixels; the exact ratio is about 1.071.
    EXPECT_NEAR(double(dialog.LastPaintRect.width()) / dialog.LastPaintRect.height(), 300.0 / 280.0, 0.05);
    // The picture fits, so it isn't enlarged: (100 - 10) / 2 = 45 from the left and (50 - 10) / 2
    // = 20 from the top.
    EXPECT_EQ(TExOpenPictureDialog::PreviewRect(QSize(10, 10), QRect(0, 0, 100, 50)), QRect(45, 20, 10, 10));
    // The width decides the scale: 200 to 100 halves the height to 50, leaving (100 - 50) / 2 = 25
    // above.
    EXPECT_EQ(TExOpenPictureDialog::PreviewRect(QSize(200, 100), QRect(0, 0, 100, 100)), QRect(0, 25, 100, 50));
    // Being only slightly too wide still scales the picture down to the full box width.
    EXPECT_EQ(TExOpenPictureDialog::PreviewRect(QSize(110, 100), QRect(0, 0, 100, 100)).width(), 100);

    // The preview window closes with Esc.
    bool shown = false, closed = false;
    // The hook stands in for the modal loop, so PreviewClick() returns without a user. The result
    // is noted inside it, while the form surely exists.
    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        if (form->Name() != QLatin1String("PreviewForm"))
            return std::nullopt;
        shown = true;
        EXPECT_EQ(form->Caption(), QStringLiteral("Vorschau:"));
        widgetkit::ShowOffscreen(form);
        QTest::keyClick(form, Qt::Key_Escape);
        closed = form->ModalResult() == mrCancel;
        return form->ModalResult();
    });
    dialog.PreviewClick();
    // The hook refers to local variables of this test, so it must be removed before they go out of
    // scope.
    SetModalFormHook({});
    // Without this check a preview that never opened would be hard to tell from one that ignored
    // Esc.
    EXPECT_TRUE(shown);
    EXPECT_TRUE(closed);
}
