// Open and save dialogs that remember folder, file type and size; the picture preview.
#include "documents/opensavedialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>
#include <sys/stat.h>

#include "foundation/fileutils.h"
#include "platform/imagereading.h"
#include "foundation/folders.h"
#include "foundation/usermode.h"
#include "uikit/flatcontrols.h"
#include "uikit/formbase.h"
#include "uikit/formlook.h"
#include "foundation/glyphs.h"
#include "uikit/placement.h"

namespace {

// Runs the open, save and picture dialogs and keeps their last folder, size and, for the open and
// save routine, file type in the user-mode settings. The two routines at the end set up a dialog
// object and call Execute, which packs the properties into a request, runs the file dialog and
// copies the answer back. The picture dialog hooks into this through Prepare, which adds the
// preview panel, and Closed, which drops the picture. The dialog name is shared through a global
// that has to be set before Execute, since the size keys are built from it.
const QString kPrefix = QStringLiteral("OSOpenSaveFile.");

// The dialog being shown: its name (size keys) and current filter index.
QString g_dialogName;
// Counts from 1 like FilterIndex. TDlgHelper updates it while the dialog runs, and
// ExecuteOpenSaveDialog stores it afterwards.
int g_filterIndex = 1;

// The name "Export" with ".SWidth" gives "OSOpenSaveFile.Export.SWidth". Dialogs without a name
// share the size stored under "Default".
QString SizeKey(const char* suffix)
{
    const QString name = g_dialogName.isEmpty() ? QStringLiteral("Default") : g_dialogName;
    return kPrefix + name + QLatin1String(suffix);
}

void RegisterPreviewGlyph()
{
    // Each picture dialog's constructor comes through here, so the glyph is registered just the
    // first time.
    if (HasGlyph(QStringLiteral("PREVIEWGLYPH")))
        return;
    // Draws a magnifier: a circle with a handle running to the lower right, on a transparent
    // ground.
    RegisterGlyph(QStringLiteral("PREVIEWGLYPH"), [] {
        QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(40, 40, 40), 1.5));
        p.drawEllipse(QRectF(2.5, 2.5, 8, 8));
        p.drawLine(QPointF(9.5, 9.5), QPointF(13.5, 13.5));
        return img;
    });
}

// The paint box of the preview: paints through the dialog.
class TPreviewPaintBox : public QWidget {
public:
    TPreviewPaintBox(TExOpenPictureDialog* owner, QWidget* parent) : QWidget(parent), owner_(owner) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (owner_)
            owner_->PaintBoxPaint(p, rect());
    }
    void mouseDoubleClickEvent(QMouseEvent*) override
    {
        if (owner_)
            owner_->PreviewClick();
    }

private:
    // Turns null when the dialog object is destroyed, so a late paint or double click does nothing
    // instead of using a dead pointer.
    QPointer<TExOpenPictureDialog> owner_;
};

// The preview window: Esc closes it.
class TPreviewForm : public TForm {
public:
    explicit TPreviewForm(QWidget* parent) : TForm(parent) {}

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Escape) {
            SetModalResult(mrCancel);
            return;
        }
        TForm::keyPressEvent(e);
    }
};

// A regular file of at most the preview's size.
bool PreviewableFile(const QString& fileName)
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(fileName);
    // Tested before the file is opened: a named pipe fails S_ISREG, and opening one for reading
    // can block until a writer appears. A file that is missing fails at stat.
    return ::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxPreviewFileSize;
}

} // namespace

// ---- TDDOpenDialog ----

TDDOpenDialog::TDDOpenDialog(QObject* owner) : QObject(owner)
{
    // Just a top-level window becomes OwnerForm. With another owner it stays unset, and a dialog
    // to be centred on its owner form is then neither centred nor given its remembered size.
    if (auto* w = qobject_cast<QWidget*>(owner); w && w->isWindow())
        OwnerForm = w;
}

void TDDOpenDialog::Prepare(QFileDialog* dialog)
{
    DialogWindow = dialog;
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Qt reports the chosen filter as text, so its place in the list is looked up and passed on
    // counting from 1. A text not in the list is ignored.
    QObject::connect(dialog, &QFileDialog::filterSelected, this, [this, dialog](const QString& f) {
        const int i = int(dialog->nameFilters().indexOf(f));
        if (i >= 0 && OnTypeChange)
            OnTypeChange(i + 1);
    });
}

// The filter index is taken over after a cancel too; Files and FileName change on acceptance
// alone.
bool TDDOpenDialog::Execute()
{
    TFileDialogRequest r;
    r.kind = Kind();
    r.caption = Title;
    r.folder = InitialDir;
    r.name = FileName;
    r.filters = Filter;
    r.filterIndex = FilterIndex;
    r.defaultExt = DefaultExt;
    r.multiSelect = MultiSelect;
    r.overwritePrompt = OverwritePrompt;
    r.mustExist = MustExist;
    r.pathMustExist = PathMustExist;
    r.details = ShowDetails;
    QWidget* centreOn = nullptr;
    if (DlgPosition == dlgpoOwnerFormCenter && OwnerForm)
        centreOn = OwnerForm;
    else if (DlgPosition == dlgpoMainFormCenter && ApplicationMainForm())
        centreOn = ApplicationMainForm();
    // Size memory belongs to the centred dialogs.
    if (centreOn) {
        // Stored sizes are held between 0 and 1000, so 5000 becomes 1000. A missing entry reads as
        // 0, and then no size is requested at all.
        const int w = qBound(0, UserModeReadInteger(SizeKey(".SWidth"), 0), 1000);
        const int h = qBound(0, UserModeReadInteger(SizeKey(".SHeigth"), 0), 1000);
        if (w > 0 && h > 0)
            r.size = QSize(w, h);
        r.owner = centreOn;
    }
    r.prepare = [this, centreOn](QFileDialog* dialog) {
        Prepare(dialog);
        // Queued, so the placing runs from the event loop and not in the middle of the set-up.
        // With the dialog as context object the call is dropped if the dialog goes first.
        if (centreOn)
            QMetaObject::invokeMethod(dialog, [dialog] { PlaceForm(dialog); }, Qt::QueuedConnection);
    };
    const TFileDialogAnswer a = RunFileDialogEx(r);
    // Runs after a cancel as well, and while DialogWindow is still set.
    Closed();
    DialogWindow = nullptr;
    // The size is kept even when the dialog was cancelled, but not for a dialog that was not
    // centred.
    if (centreOn && a.size.width() > 0 && a.size.height() > 0) {
        UserModeWriteInteger(SizeKey(".SWidth"), a.size.width());
        UserModeWriteInteger(SizeKey(".SHeigth"), a.size.height());
    }
    // Compared with the index from before the dialog, so this has to stand before the assignment
    // below; after it the two would be equal.
    if (a.filterIndex != FilterIndex && OnTypeChange)
        OnTypeChange(a.filterIndex);
    FilterIndex = a.filterIndex;
    if (!a.accepted())
        return false;
    Files = a.files;
    // Relies on an accepted answer holding at least one file, since first() needs an entry.
    FileName = a.files.first();
    return true;
}

TDDSaveDialog::TDDSaveDialog(QObject* owner) : TDDOpenDialog(owner) {}

// ---- picture preview ----

TExOpenPictureDialog::TExOpenPictureDialog(QObject* owner) : TDDOpenDialog(owner)
{
    // Has to happen before the preview controls are built, because they load this glyph for their
    // button.
    RegisterPreviewGlyph();
    Filter = OpenPictureFilter(1);
}

// Builds the preview panel as a child of the given widget, so Qt frees it together with the file
// dialog. The members keep the controls that DoSelectionChange updates later.
void TExOpenPictureDialog::CreatePreviewControls(QWidget* parent)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("PicturePanel"));
    panel->setFixedSize(200, 169);
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->setSpacing(2);
    auto* top = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Grafik:"), panel);
    label->setObjectName(QStringLiteral("PictureLabel"));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* button = new TFlatSpeedButton(panel);
    button->setObjectName(QStringLiteral("PreviewButton"));
    button->setFixedSize(22, 23);
    button->SetGlyph(LoadGlyph(QStringLiteral("PREVIEWGLYPH")));
    button->setToolTip(QStringLiteral("Vorschau"));
    // Stays disabled until a picture has been decoded, as there is nothing to enlarge before that.
    button->setEnabled(false);
    button->OnClick = [this](QObject*) { PreviewClick(); };
    top->addWidget(label, 1);
    top->addWidget(button);
    outer->addLayout(top);
    auto* paintPanel = new QFrame(panel);
    paintPanel->setObjectName(QStringLiteral("PaintPanel"));
    paintPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* inner = new QVBoxLayout(paintPanel);
    inner->setContentsMargins(1, 1, 1, 1);
    auto* box = new TPreviewPaintBox(this, paintPanel);
    box->setObjectName(QStringLiteral("PaintBox"));
    inner->addWidget(box);
    outer->addWidget(paintPanel, 1);
    PicturePanel = panel;
    PictureLabel = label;
    PreviewButton = button;
    PaintPanel = paintPanel;
    PaintBox = box;
    Picture = QImage();
}

// Follows the highlighted file: loads a picture small enough for the preview, then brings label,
// button and paint box in line with the outcome. A file that is too large, unreadable or no
// picture ends in the empty state.
void TExOpenPictureDialog::DoSelectionChange(const QString& fileName)
{
    // The old picture goes first, so a failure on the new file cannot leave the previous one
    // showing.
    Picture = QImage();
    bool ok = false;
    if (!fileName.isEmpty() && PreviewableFile(fileName)) {
        QFile file(fileName);
        const QByteArray bytes =
            file.size() <= kMaxPictureBytes && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        // The size is taken from the header before decoding, so a picture with too many pixels is
        // turned down without its memory being allocated.
        const QSize size = ImageHeaderSize(bytes);
        // Multiplied in 64 bits: 60000 x 60000 is 3600000000, more than a 32-bit int holds. A 1600
        // x 1200 picture is then decoded at 800 x 600, while one of 400 x 300 keeps its size.
        if (size.isValid() && qint64(size.width()) * size.height() <= kMaxDecodedPixels) {
            // Nothing shows more than 800 pixels a side: large pictures are decoded smaller.
            Picture = DecodePictureAt(bytes, size.scaled(size.boundedTo(QSize(kMaxPreviewSide, kMaxPreviewSide)),
                                                         Qt::KeepAspectRatio));
            ok = !Picture.isNull();
            // Keeps the size from the header, not the decoded one, so the label shows the true
            // measurements of a picture that was scaled down.
            PictureSize = size;
        }
    }
    // The controls are tested for null here and below, so the method also works when no preview
    // panel exists.
    if (PictureLabel)
        PictureLabel->setText(ok ? QStringLiteral(" (%1x%2)").arg(PictureSize.width()).arg(PictureSize.height())
                                 : QStringLiteral("Grafik:"));
    if (PreviewButton)
        PreviewButton->setEnabled(ok);
    if (!ok)
        Picture = QImage();
    // Asks for a repaint in the failure case too, so that the empty text replaces the old picture.
    if (PaintBox)
        PaintBox->update();
}

// Centres the picture in the box and shrinks it when it is too large. A 400 x 200 picture in a 188
// x 100 box is fitted to 188 x 94 and starts (100 - 94) / 2 = 3 pixels down.
QRect TExOpenPictureDialog::PreviewRect(const QSize& picture, const QRect& box)
{
    if (picture.width() > box.width() || picture.height() > box.height()) {
        // Fitted by the smaller scale, keeping the aspect.
        const QSize fitted = picture.scaled(box.size(), Qt::KeepAspectRatio);
        return QRect(box.left() + (box.width() - fitted.width()) / 2, box.top() + (box.height() - fitted.height()) / 2,
                     fitted.width(), fitted.height());
    }
    // A picture that fits is not enlarged: 50 x 50 in a 188 x 100 box is moved 69 pixels right and
    // 25 down.
    return QRect(box.left() + (box.width() - picture.width()) / 2, box.top() + (box.height() - picture.height()) / 2,
                 picture.width(), picture.height());
}

// Draws either the picture or a text in its place. LastPaintText and LastPaintRect record which:
// after a picture the text is empty, after a text the rectangle is.
void TExOpenPictureDialog::PaintBoxPaint(QPainter& canvas, const QRect& box)
{
    canvas.fillRect(box, PaintBox ? PaintBox->palette().color(QPalette::Window) : QColor(Qt::white));
    LastPaintRect = QRect();
    // A null image has width 0, so this covers both no selection and a file that could not be
    // decoded.
    if (Picture.width() < 1) {
        LastPaintText = QStringLiteral("(Leer)");
        canvas.drawText(box, Qt::AlignCenter, LastPaintText);
        return;
    }
    const QRect target = PreviewRect(Picture.size(), box);
    // Integer scaling can leave nothing to draw: 800 x 1 in a box 188 wide gets the height 188 * 1
    // / 800 = 0.
    if (target.isEmpty()) {
        LastPaintText = QStringLiteral("(Beschädigt)");
        canvas.drawText(box, Qt::AlignCenter, LastPaintText);
        return;
    }
    canvas.drawImage(target, Picture);
    LastPaintText.clear();
    LastPaintRect = target;
}

// Shows the decoded picture in a window of its own and returns when that is closed. The button and
// a double click on the paint box both lead here.
void TExOpenPictureDialog::PreviewClick()
{
    if (Picture.isNull())
        return;
    // Lives on the stack and frees its child widgets on return. The file dialog's window is its
    // parent, so it stays above that dialog, which is itself kept on top.
    TPreviewForm form(PicturePanel ? PicturePanel->window() : nullptr);
    form.SetName(QStringLiteral("PreviewForm"));
    form.SetCaption(QStringLiteral("Vorschau:"));
    form.SetBorderStyle(bsSizeToolWin);
    form.SetPosition(poScreenCenter);
    auto* layout = new QVBoxLayout(&form);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QFrame(&form);
    panel->setObjectName(QStringLiteral("Panel"));
    panel->setFrameStyle(QFrame::Box | QFrame::Plain);
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    // The panel fills itself with the Window colour, so that role is given the Base colour used
    // behind text fields.
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    panel->setPalette(pal);
    auto* inner = new QVBoxLayout(panel);
    inner->setContentsMargins(5, 5, 5, 5);
    auto* image = new QLabel(panel);
    image->setObjectName(QStringLiteral("Image"));
    image->setScaledContents(true);
    image->setPixmap(QPixmap::fromImage(Picture));
    // An explicit minimum replaces the pixmap's own size hint, so the window can be made smaller
    // than the picture; scaled contents then shrink it to fit.
    image->setMinimumSize(1, 1);
    inner->addWidget(image);
    layout->addWidget(panel);
    form.resize(320, 240);
    const QSize client = form.size();
    const QSize panelClient = panel->contentsRect().size();
    // The window grows by what the picture exceeds the panel's inside, plus 10 for the inner
    // margins of 5 on either side. Each side stops at 800 pixels.
    if (Picture.width() > 0)
        form.resize(qMin(800, client.width() + Picture.width() - panelClient.width() + 10),
                    qMin(800, client.height() + Picture.height() - panelClient.height() + 10));
    PlaceFormOnMonitor(&form, true);
    form.ShowModal();
}

void TExOpenPictureDialog::Prepare(QFileDialog* dialog)
{
    // The base part comes first: it notes the dialog window and connects the file type signal,
    // which the preview needs as well.
    TDDOpenDialog::Prepare(dialog);
    CreatePreviewControls(dialog);
    // Right of the dialog's controls, 4 pixels down.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
        auto* holder = new QWidget(dialog);
        auto* v = new QVBoxLayout(holder);
        v->setContentsMargins(0, 4, 0, 0);
        v->addWidget(PicturePanel);
        v->addStretch(1);
        // columnCount() is the first free column, so the preview forms a new one at the right and
        // spans all existing rows.
        grid->addWidget(holder, 0, grid->columnCount(), grid->rowCount(), 1);
    }
    // This signal fires when the highlighted file changes, so the preview follows the selection
    // before the dialog is accepted.
    QObject::connect(dialog, &QFileDialog::currentChanged, this, [this](const QString& f) { DoSelectionChange(f); });
}

// Frees the picture's memory once the dialog has ended and takes away a tooltip that might still
// be showing.
void TExOpenPictureDialog::Closed()
{
    QToolTip::hideText();
    Picture = QImage();
}

TDDOpenPictureDialog::TDDOpenPictureDialog(QObject* owner) : TExOpenPictureDialog(owner) {}

void TDlgHelper::TypeChange(int index)
{
    g_filterIndex = index;
}

// ---- the two routines ----

QString OpenPictureFilter(int filterKind)
{
    // Descriptions and patterns alternate, parted by "|", and FilterIndex counts such pairs from
    // 1. Kind 1 is kind 0 with PNG added; an unknown kind gives an empty filter.
    switch (filterKind) {
    case 0:
        return QStringLiteral(
            "Alle Dateien (*.umf;*.jpg;*.jpeg;*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf)|*.umf;*.jpg;*.jpeg;*.jpg;*.jpeg;"
            "*.bmp;*.ico;*.emf;*.wmf|UI Metafile (*.umf)|*.umf|JPEG Image File (*.jpg)|*.jpg|JPEG Image File "
            "(*.jpeg)|*.jpeg|JPEG Bilddatei (*.jpg)|*.jpg|JPEG Bilddatei (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp|"
            "Symbole (*.ico)|*.ico|Erweiterte Metadateien (*.emf)|*.emf|Metadateien (*.wmf)|*.wmf");
    case 1:
        return QStringLiteral(
            "Alle Dateien (*.png;*.umf;*.jpg;*.jpeg;*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf)|*.png;*.umf;*.jpg;*.jpeg;"
            "*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf|Portable Network Graphics (*.png)|*.png|UI Metafile (*.umf)|*.umf|"
            "JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|JPEG Bilddatei (*.jpg)|*.jpg|JPEG "
            "Bilddatei (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp|Symbole (*.ico)|*.ico|Erweiterte Metadateien (*.emf)|"
            "*.emf|Metadateien (*.wmf)|*.wmf");
    case 2:
        return QStringLiteral("Fax-Dateien (*.sff)|*.sff");
    default:
        return {};
    }
}

namespace {

QWidget* DialogOwner()
{
    // The active window can itself be a dialog; the new one is then centred on that and not on the
    // main form behind it.
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return ApplicationMainForm();
}

} // namespace

// After a cancel `fileName` is empty, `fileList` is empty too if given, and neither folder nor
// file type is stored.
void ExecuteOpenSaveDialog(const QString& dialogName, const QString& folderKey, const QString& filter,
                           QString& fileName, const QString& defaultFileName, QStringList* fileList,
                           QWidget* ownerWindow, bool save, const QString& defaultFolder, const QString& defaultExt)
{
    fileName.clear();
    g_dialogName = dialogName;
    QWidget* owner = DialogOwner();
    std::unique_ptr<TDDOpenDialog> dialog(save ? new TDDSaveDialog(owner) : new TDDOpenDialog(owner));
    TDlgHelper helper;
    // The handler refers to the local helper, so it may run no longer than this function does; the
    // dialog is destroyed before the function returns.
    dialog->OnTypeChange = [&helper](int index) { helper.TypeChange(index); };
    dialog->ShowDetails = true;
    dialog->DlgPosition = dlgpoOwnerFormCenter;
    dialog->OverwritePrompt = true;
    // Passing a list is what switches on multiple selection.
    if (fileList) {
        dialog->MultiSelect = true;
        fileList->clear();
    }
    dialog->Filter = filter;
    dialog->DefaultExt = defaultExt;
    // The folder remembered under the key wins over the default folder; without a key nothing is
    // read and the default is used as given.
    QString folder = folderKey.isEmpty() ? defaultFolder
                                         : UserModeReadString(kPrefix + folderKey, defaultFolder);
    if (!folder.isEmpty()) {
        folder = IncludeBackslash(folder);
        // The folder is created for saving alone; an open dialog leaves a missing one missing.
        if (save) {
            try {
                ForceDirectoryPath(folder);
            } catch (const EFileError&) {
                // the dialog opens where it can; saving into the folder names its own error
            }
        }
    }
    dialog->InitialDir = folder;
    if (!defaultFileName.isEmpty())
        dialog->FileName = defaultFileName;
    int index = dialogName.isEmpty() ? 1 : UserModeReadInteger(kPrefix + dialogName + QStringLiteral(".FI"), 1);
    // The stored index may come from a longer filter list: 5 with three entries falls back to 1,
    // as do zero and negative values.
    if (index > FilterEntryCount(filter) || index < 1)
        index = 1;
    // Set beforehand, so that the right index is stored even if the user never changes the file
    // type.
    g_filterIndex = index;
    dialog->FilterIndex = index;
    if (dialog->Execute()) {
        fileName = dialog->FileName;
        if (fileList)
            *fileList = dialog->Files;
        if (!folderKey.isEmpty())
            UserModeWriteString(kPrefix + folderKey, IncludeBackslash(QFileInfo(fileName).absolutePath()));
        if (!dialogName.isEmpty())
            UserModeWriteInteger(kPrefix + dialogName + QStringLiteral(".FI"), g_filterIndex);
    }
    // The dialog is destroyed before the caller's window is raised, so the two do not compete for
    // the front.
    dialog.reset();
    if (ownerWindow)
        BringFormToFront(ownerWindow);
}

// Unlike ExecuteOpenSaveDialog this leaves `fileNames` untouched after a cancel, and the chosen
// file type is not remembered.
void ExecuteOpenPictureDialog(const QString& dialogName, const QString& folderKey, bool multiSelect, int filterKind,
                              QString& fileNames)
{
    g_dialogName = dialogName;
    TDDOpenPictureDialog dialog(DialogOwner());
    dialog.ShowDetails = false;
    dialog.DlgPosition = dlgpoOwnerFormCenter;
    dialog.Filter = OpenPictureFilter(filterKind);
    dialog.DefaultExt.clear();
    dialog.MustExist = true;
    if (!folderKey.isEmpty())
        dialog.InitialDir = UserModeReadString(kPrefix + folderKey, QString());
    dialog.MultiSelect = multiSelect;
    if (!dialog.Execute())
        return;
    // Several files come back in one string, parted by line feeds, so the caller has to split it
    // there.
    fileNames = multiSelect ? dialog.Files.join(QLatin1Char('\n')) : dialog.FileName;
    // value(0) yields an empty string for an empty list, where first() would need an entry; the
    // folder is then not stored.
    const QString first = dialog.Files.value(0);
    if (!folderKey.isEmpty() && !first.isEmpty())
        UserModeWriteString(kPrefix + folderKey, IncludeBackslash(QFileInfo(first).absolutePath()));
}
