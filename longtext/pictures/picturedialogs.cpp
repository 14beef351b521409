// Picture dialogs: "Drehen", "Bild vertikal aufteilen" and "Größe ändern".
#include "longtext/pictures/picturedialogs.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "foundation/apperrors.h"
#include "foundation/fileutils.h"
#include "foundation/formsetup.h"
#include "foundation/htmllabel.h"
#include "foundation/messagebox.h"
#include "foundation/usermode.h"
#include "longtext/pictures/ipicture.h"
#include "longtext/pictures/resample.h"
#include "platform/jpegcodec.h"
#include "uikit/flatbutton.h"
#include "uikit/flatcontrols.h"
#include "uikit/formlook.h"
#include "uikit/progress.h"

namespace {

// Lets the user turn a picture, cut it into strips or scale it, in three dialogs on one frame that
// sends Enter, F3 and "Fertig" to the virtual FOKClick. The caller hands the picture in with
// SetPicture before showing the dialog and picks up the outcome after mrOk. Turning keeps just an
// angle and builds its result on request, scaling computes its result in FOKClick, and cutting
// writes JPEG files into a temporary folder. Those files belong to the dialog: its destructor
// deletes them, so they must be used while it exists.
const QString kFilterKey = QStringLiteral("ResizeDlg.StretchFilter");

// With mrNone the button gets no modal result of its own, so its OnClick handler decides whether
// the dialog closes.
TFlatButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int modalResult)
{
    auto* b = new TFlatButton(parent);
    b->setObjectName(QLatin1String(name));
    b->SetCaption(caption);
    b->setFixedSize(80, 25);
    if (modalResult != mrNone)
        b->SetModalResult(modalResult);
    return b;
}

// The fallback of 1280 x 800 keeps the size calculation in FormShow working when there is no
// primary screen.
QSize ScreenSize()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry().size() : QSize(1280, 800);
}

} // namespace

// ---- TPictureView ----

TPictureView::TPictureView(QWidget* parent) : QWidget(parent) {}

void TPictureView::SetImage(const QImage& image)
{
    image_ = image;
    update();
}

void TPictureView::SetScale(double scale)
{
    scale_ = scale;
    update();
}

void TPictureView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), background_);
    if (image_.isNull())
        return;
    QSizeF size = image_.size();
    // A scale above 0 is applied as it stands, and what goes beyond the widget is clipped.
    // Otherwise the box is the smaller of widget and image on each side, so a picture is shrunk
    // but not enlarged: 1000 x 500 in a 400 x 400 widget is drawn at 400 x 200, while 100 x 50
    // stays as it is.
    if (scale_ > 0)
        size *= scale_;
    else
        size.scale(QSizeF(this->size()).boundedTo(image_.size()), Qt::KeepAspectRatio);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(QPointF(0, 0), size), image_);
}

// ---- TPictureDialog ----

TPictureDialog::TPictureDialog(QWidget* parent) : TForm(parent)
{
    SetBorderStyle(bsDialog);
    // Also where a button has the focus (Enter there moves it on): Enter and F3 finish.
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_F3)}) {
        auto* finish = new QShortcut(QKeySequence(key), this);
        // The shortcut fires for the whole active window, so a focused button or slider does not
        // get these keys first.
        finish->setContext(Qt::WindowShortcut);
        // FOKClick is virtual and looked up when the key is pressed, so the override of the
        // derived dialog runs although the connection is made in the base constructor.
        connect(finish, &QShortcut::activated, this, [this] { FOKClick(); });
    }
}

// "Abbruch" closes through its modal result, but "Fertig" has none: FOKClick may refuse, for
// example when a split fails or the scaled picture would be too large, and the dialog then stays
// open.
void TPictureDialog::AddButtons(QWidget* panel, QHBoxLayout* layout)
{
    FCancel = MakeButton(panel, "FCancel", QStringLiteral("A&bbruch"), mrCancel);
    FOK = MakeButton(panel, "FOK", QStringLiteral("&Fertig"), mrNone);
    FOK->OnClick = [this](QObject*) { FOKClick(); };
    layout->addWidget(FCancel);
    layout->addWidget(FOK);
}

// Handles the keys that reach the form as ordinary key events. Escape is handled only here; the
// finishing keys lead to the same FOKClick as the shortcuts.
void TPictureDialog::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        SetModalResult(mrCancel);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F3:
        FOKClick();
        return;
    default:
        TForm::keyPressEvent(event);
    }
}

// ---- TRotateDlg ----

TRotateDlg::TRotateDlg(QWidget* parent) : TPictureDialog(parent)
{
    SetName(QStringLiteral("RotateDlg"));
    SetCaption(QStringLiteral("Drehen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* pictures = new QHBoxLayout;
    pictures->setSpacing(0);
    PL = new QWidget(this);
    PL->setObjectName(QStringLiteral("PL"));
    PR = new QWidget(this);
    PR->setObjectName(QStringLiteral("PR"));
    ImgSource = new TPictureView(PL);
    ImgPreview = new TPictureView(PR);
    for (auto [panel, view] : {std::pair{PL, ImgSource}, std::pair{PR, ImgPreview}}) {
        auto* l = new QVBoxLayout(panel);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(view);
    }
    pictures->addWidget(PL);
    // Only the right panel stretches. The left one gets a fixed width of half the dialog in
    // resizeEvent.
    pictures->addWidget(PR, 1);
    layout->addLayout(pictures, 1);
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(35);
    auto* bottom = new QHBoxLayout(Panel2);
    bottom->setContentsMargins(4, 4, 4, 4);
    FRotate = MakeButton(Panel2, "FRotate", QStringLiteral("&Drehen"), mrNone);
    FRotate->OnClick = [this](QObject*) { RotateClick(); };
    LabelKeys = new QLabel(QStringLiteral("D dreht um 90°, Enter übernimmt"), Panel2);
    bottom->addWidget(FRotate);
    bottom->addWidget(LabelKeys);
    bottom->addStretch(1);
    AddButtons(Panel2, bottom);
    layout->addWidget(Panel2);
    DoFormSetup(this, true);
}

void TRotateDlg::SetPicture(const QImage& image)
{
    // Result and DrawPreview both work from this converted copy, so a picture returned without a
    // turn is in the premultiplied format too.
    source_ = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The copy shares its pixels with source_ until the first setPixel detaches it, so clearing
    // the border does not touch the picture that Result returns.
    QImage shown = source_;
    // The border pixels are made transparent for the display.
    if (shown.width() > 0 && shown.height() > 0) {
        for (int x = 0; x < shown.width(); ++x) {
            shown.setPixel(x, 0, 0);
            shown.setPixel(x, shown.height() - 1, 0);
        }
        for (int y = 0; y < shown.height(); ++y) {
            shown.setPixel(0, y, 0);
            shown.setPixel(shown.width() - 1, y, 0);
        }
    }
    ImgSource->SetImage(shown);
    ImgPreview->SetImage(DrawPreview(Angle));
}

// The width allows twice the longer side, so that each half can hold the picture upright or
// turned. A 400 x 600 source on a 1920 x 1040 screen with a panel of 35 gives 1200 x 640. The
// screen limit is applied last and therefore wins over the minimum of 300 x 200.
QSize TRotateDlg::ClientSizeFor(QSize source, QSize screen, int panelHeight)
{
    const int w = std::min(screen.width() - 100, std::max(300, 2 * std::max(source.width(), source.height())));
    const int h = std::min(screen.height() - 100, std::max(200, panelHeight + source.height() + 5));
    return {w, h};
}

// Computes the bounding box of the turned picture and the factor that fits it back into the source
// size. For 400 x 200 at 90 degrees the box is about 199 x 399, the ratios are 2.01 and 0.50, and
// the smaller one is taken so that both sides fit.
double TRotateDlg::PreviewScale(QSize source, int angle)
{
    const double w = source.width() - 1, h = source.height() - 1;
    const double a = angle * 3.14159265358979323846 / 180;
    const double dx = std::fabs(w * std::cos(a)) + std::fabs(h * std::sin(a));
    const double dy = std::fabs(w * std::sin(a)) + std::fabs(h * std::cos(a));
    // A side of one pixel counts as length 0 here, so the box can be empty in a direction; a ratio
    // of 1 avoids dividing by zero.
    const double sx = dx > 0 ? source.width() / dx : 1, sy = dy > 0 ? source.height() / dy : 1;
    return std::min(sx, sy);
}

QImage TRotateDlg::DrawPreview(int angle) const
{
    if (source_.isNull())
        return {};
    QImage preview(source_.size(), QImage::Format_ARGB32_Premultiplied);
    preview.fill(QColor(255, 255, 255, 127));
    const double w = source_.width() - 1, h = source_.height() - 1;
    const double s = PreviewScale(source_.size(), angle);
    QPainter p(&preview);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The painter applies these steps to a point in reverse order: the centre of the picture is
    // moved to the origin, turned, scaled and then moved back. In another order the picture would
    // turn around its corner and leave the preview.
    p.translate(w / 2, h / 2);
    p.scale(s, s);
    p.rotate(angle);
    p.translate(-w / 2, -h / 2);
    p.drawImage(0, 0, source_);
    return preview;
}

QImage TRotateDlg::Result() const
{
    // Brings the angle into 0..359, negative values included: -90 becomes 270, and the 360 that
    // RotateClick can reach becomes 0 and returns the source itself.
    const int turn = ((Angle % 360) + 360) % 360;
    if (turn == 0)
        return source_;
    return source_.transformed(QTransform().rotate(turn));
}

void TRotateDlg::RotateClick()
{
    // Starting at 0 the angle runs 90, 180, 270, 360 and then 90 again, so 0 does not come back;
    // 360 stands for the unturned picture from then on.
    Angle += 90;
    if (Angle > 360)
        Angle = 90;
    ImgPreview->SetImage(DrawPreview(Angle));
}

// The size is derived from source_, so SetPicture has to come before the dialog is shown.
void TRotateDlg::FormShow()
{
    const QSize client = ClientSizeFor(source_.size(), ScreenSize(), Panel2->height());
    // The resize comes before the centring, which needs the final size.
    resize(client);
    CenterFormInWorkArea(this);
    PlaceFormOnMonitor(this, false);
    // Angle is public and may have been set after SetPicture, so the preview is drawn again for
    // its present value.
    ImgPreview->SetImage(DrawPreview(Angle));
}

void TRotateDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_D) {
        RotateClick();
        return;
    }
    TPictureDialog::keyPressEvent(event);
}

void TRotateDlg::resizeEvent(QResizeEvent* e)
{
    TPictureDialog::resizeEvent(e);
    // The right panel takes the rest, so at an odd width such as 301 the left half gets 150 and
    // the right one 151.
    PL->setFixedWidth(width() / 2);
}

// ---- TPictureSchredderDlg ----

TPictureSchredderDlg::TPictureSchredderDlg(QWidget* parent) : TPictureDialog(parent)
{
    SetName(QStringLiteral("PictureSchredderDlg"));
    SetCaption(QStringLiteral("Bild vertikal aufteilen"));
    SetPosition(poScreenCenter);
    // The children are placed at absolute positions, so the size must not change: the button row
    // starts at 436 and is 35 high, which ends exactly at 471.
    setFixedSize(508, 471);
    HTMInfo = new TSBHTM(this);
    HTMInfo->SetHTMLText({QStringLiteral(
        "Sehr <B>hohe Bilder</B> können mit dieser Funktion<br>in mehrere kleinere Bilder aufgeteilt werden. ")});
    HTMInfo->setGeometry(8, 6, 490, 36);
    ImgPic = new TPictureView(this);
    ImgPic->setObjectName(QStringLiteral("ImgPic"));
    ImgPic->setGeometry(8, 46, 368, 385);
    ImgPic->SetBackground(palette().color(QPalette::Window));
    HTMCount = new TSBHTM(this);
    HTMCount->SetHTMLText({QStringLiteral("Anzahl der Bilder:")});
    HTMCount->setGeometry(384, 46, 118, 18);
    int y = 68, factor = 1;
    // The pairs hold the addresses of the member pointers, so the loop can create each button and
    // store it in its field. The order sets the factors: 1, 2 and 3 from top to bottom.
    for (auto [button, caption] : {std::pair{&FMin, "&Mindestens"}, std::pair{&FMore, "M&ehr Bilder"},
                                   std::pair{&FMany, "&Viele Bilder"}}) {
        auto* b = new TFlatSpeedButton(this);
        b->SetCaption(QString::fromUtf8(caption));
        b->SetGroupIndex(1);
        b->setGeometry(384, y, 116, 25);
        // The factor is captured by value; each button keeps its own number while the loop
        // variable counts on.
        b->OnClick = [this, factor](QObject*) { SetFactor(factor); };
        *button = b;
        y += 29;
        ++factor;
    }
    // Matches the initial Count of 1, which is set without going through SetFactor.
    FMin->SetDown(true);
    auto* bottom = new QWidget(this);
    bottom->setGeometry(0, 436, 508, 35);
    auto* l = new QHBoxLayout(bottom);
    l->setContentsMargins(4, 2, 8, 4);
    l->addStretch(1);
    AddButtons(bottom, l);
    DoFormSetup(this, true);
}

TPictureSchredderDlg::~TPictureSchredderDlg()
{
    RemoveFiles();
}

void TPictureSchredderDlg::SetPicture(const QImage& image)
{
    source_ = image;
    // One part per full 1200 rows, rounded down, and at least one: 3000 rows give 2 and 1000 rows
    // give 1.
    BaseCount = std::max(1, image.height() / 1200);
    Count = Count * BaseCount;
    QSize size = image.size();
    const QSize box = ImgPic->size();
    // Only a picture larger than the view is shrunk, by the larger of the two ratios. A 1000 x
    // 3850 picture in the 368 x 385 view has ratios of about 2.7 and 10, so the preview becomes
    // 100 x 385. The lower limit of 1 keeps very narrow pictures from vanishing.
    if (size.width() > box.width() || size.height() > box.height()) {
        const double rx = double(size.width()) / box.width(), ry = double(size.height()) / box.height();
        if (rx > ry)
            size = QSize(box.width(), std::max(1, int(size.height() / rx)));
        else
            size = QSize(std::max(1, int(size.width() / ry)), box.height());
    }
    preview_ = image.isNull() ? QImage()
                              : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                    .convertToFormat(QImage::Format_RGB888);
    DrawCuts();
}

void TPictureSchredderDlg::DrawCuts()
{
    if (preview_.isNull()) {
        ImgPic->SetImage({});
        return;
    }
    // The lines go onto a copy, so preview_ stays free of them and another count can be drawn
    // without traces of the last one.
    QImage shown = preview_;
    QPainter p(&shown);
    p.setPen(Qt::red);
    const int h = shown.height();
    // Uses the same rounding as PartEnd, on the preview's height: 385 rows in 3 parts give lines
    // at 128 and 257. The last line falls on row 385, just below the picture, so only the cuts
    // between parts are seen.
    for (int i = 1; i <= Count; ++i)
        p.drawLine(1, int(std::nearbyint(double(h) / Count * i)), shown.width(), int(std::nearbyint(double(i) * h / Count)));
    // The painter must let go of the image before it is handed to the view.
    p.end();
    ImgPic->SetImage(shown);
}

void TPictureSchredderDlg::SetFactor(int factor)
{
    // Starts from BaseCount and not from the current Count, so repeated clicks do not add up: a
    // base of 2 gives 2, 4 or 6 parts.
    Count = std::clamp(factor, 1, 3) * BaseCount;
    for (TFlatSpeedButton* b : {FMin, FMore, FMany})
        b->SetDown(b == (factor == 1 ? FMin : factor == 2 ? FMore : FMany));
    DrawCuts();
}

// Each end is computed from the full height, so rounding errors do not pile up from part to part.
// A height of 1000 in 3 parts ends at 333, 667 and 1000; exact halves go to the even row.
int TPictureSchredderDlg::PartEnd(int height, int count, int i)
{
    return int(std::nearbyint(double(height) / count * (i + 1)));
}

bool TPictureSchredderDlg::Split(const QImage& bitmap, int count, int quality, const QString& folder,
                                 const QString& prefix)
{
    // For a null picture or a count below 1 the loop is skipped, and the call ends in the failure
    // branch with its message.
    bool ok = !bitmap.isNull() && count >= 1;
    // The pieces go into the folder, named with or without a trailing separator.
    const QString dir = folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    ShowProgress(QStringLiteral("<b>Bilder aufteilen.."), 1, std::max(1, count), 1);
    try {
        int top = 0;
        for (int i = 0; ok && i < count; ++i) {
            // Each part starts where the last one ended, so no row is lost or doubled, and the
            // limit keeps the end inside the picture.
            const int end = std::min(bitmap.height(), PartEnd(bitmap.height(), count, i));
            const QImage part = bitmap.copy(0, top, bitmap.width(), std::max(0, end - top));
            top = end;
            const QByteArray jpeg = part.isNull() ? QByteArray() : EncodeJpeg(part, quality);
            // A part without rows, as happens when there are more parts than rows, fails here just
            // like an encoder that returns nothing.
            if (jpeg.isEmpty()) {
                ok = false;
                break;
            }
            PartSizes << part.size();
            const QString name = dir + prefix + QLatin1Char('_') + QString::number(i + 1) + QStringLiteral(".jpg");
            // The name is listed before the file is written, so a file left half written by an
            // exception is still found by RemoveFiles.
            Files << name;
            CreateFileExclusive(name, jpeg);
            StepProgress(QString(), i + 2);
            // Lets the progress display repaint. User input stays excluded, because a key or click
            // handled here could start FOKClick again in the middle of the loop.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    } catch (const std::exception& e) {
        // The progress display goes first so that it does not stand beside the message. Parts
        // already written are deleted before the user is told.
        CloseProgress();
        RemoveFiles();
        ShowExceptionMessage(e);
        return false;
    }
    CloseProgress();
    if (!ok) {
        RemoveFiles();
        SBShowMessage(
            QStringLiteral("<b>Dieses Bild ist zu groß zum konvertieren.</b><br>Ändern besser zuerst die Größe."));
    }
    return ok;
}

void TPictureSchredderDlg::FOKClick()
{
    // Drops the parts of an earlier attempt; Split appends to Files and would otherwise mix both
    // sets.
    RemoveFiles();
    QString folder;
    try {
        folder = GetProgramTempFolder(QStringLiteral("Split") + QString::number(GuidNumber()));
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
        return;
    }
    // Must be set before Split: when Split fails, its RemoveFiles then deletes the new folder as
    // well. The dialog stays open, and another count can be tried.
    folder_ = folder;
    if (Split(source_, Count, 100, folder, QStringLiteral("tmp")))
        SetModalResult(mrOk);
}

// Files go before the folder, since rmdir removes only an empty directory. Everything is cleared
// afterwards, so a further call, such as the one from the destructor, finds nothing to do.
void TPictureSchredderDlg::RemoveFiles()
{
    for (const QString& f : Files)
        DeleteFileIfExists(f);
    Files.clear();
    PartSizes.clear();
    // folder_ is set only by FOKClick. If Split was called directly with a folder of the caller,
    // that folder is left in place.
    if (!folder_.isEmpty())
        QDir().rmdir(folder_);
    folder_.clear();
}

// ---- TResizeDlg ----

TResizeDlg::TResizeDlg(QWidget* parent) : TPictureDialog(parent)
{
    SetName(QStringLiteral("ResizeDlg"));
    SetCaption(QStringLiteral("Größe ändern"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    resize(640, 480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* middle = new QHBoxLayout;
    Image = new TPictureView(this);
    Image->setObjectName(QStringLiteral("Image"));
    // Shows the picture at its real size, in line with the slider's starting value of 100, instead
    // of fitting it into the view.
    Image->SetScale(1);
    middle->addWidget(Image, 1);
    auto* right = new QVBoxLayout;
    Filter = new QGroupBox(QStringLiteral("Filter"), this);
    Filter->setObjectName(QStringLiteral("Filter"));
    FilterButtons = new QButtonGroup(this);
    auto* radios = new QVBoxLayout(Filter);
    // The position in this list becomes the button id, which is stored as the setting and cast to
    // TStretchFilter in FOKClick. The order must therefore follow that enum.
    const char* names[] = {"Nearest", "Linear", "Spline", "Lanczos", "Mitchell"};
    for (int i = 0; i < 5; ++i) {
        auto* r = new QRadioButton(QString::fromLatin1(names[i]), Filter);
        FilterButtons->addButton(r, i);
        radios->addWidget(r);
    }
    right->addWidget(Filter);
    sbScale = new QSlider(Qt::Horizontal, this);
    sbScale->setObjectName(QStringLiteral("sbScale"));
    sbScale->setRange(25, 1000);
    sbScale->setSingleStep(1);
    sbScale->setValue(100);
    right->addWidget(sbScale);
    LabelSize = new QLabel(this);
    LabelSize->setObjectName(QStringLiteral("LabelSize"));
    right->addWidget(LabelSize);
    right->addStretch(1);
    middle->addLayout(right);
    layout->addLayout(middle, 1);
    auto* bottom = new QWidget(this);
    auto* b = new QHBoxLayout(bottom);
    b->setContentsMargins(4, 4, 4, 4);
    LabelKeys = new QLabel(QStringLiteral("+ und - ändern die Größe, Enter übernimmt"), bottom);
    b->addWidget(LabelKeys);
    b->addStretch(1);
    AddButtons(bottom, b);
    layout->addWidget(bottom);
    // Connected after the first setValue, so the handler does not run during the set-up. From then
    // on the slider is the only source of the scale; the keys act through it too.
    connect(sbScale, &QSlider::valueChanged, this, [this](int v) {
        Image->SetScale(v / 100.0);
        ShowSize();
    });
    int index = UserModeReadInteger(kFilterKey, sfLanczos);
    // A stored value outside 0..4 falls back to Lanczos; SetFilterIndex alone would clamp it to
    // the nearest end.
    SetFilterIndex(index >= 0 && index <= 4 ? index : sfLanczos);
    DoFormSetup(this, true);
}

void TResizeDlg::SetPicture(const QImage& image)
{
    source_ = image;
    Image->SetImage(image);
    // One step of + or - changes even a tiny picture's shorter side by a pixel.
    const int shorter = std::max(1, std::min(image.width(), image.height()));
    // The step is 100 divided by the shorter side, rounded up: 30 pixels give 4 %, which is 1.2
    // pixels, and from 100 pixels on the step is 1 %.
    sbScale->setSingleStep(std::max(1, (100 + shorter - 1) / shorter));
    // A new picture does not move the slider, so no signal would refresh the label.
    ShowSize();
}

// Both the label and FOKClick use this size, so the user gets what is shown. Exact halves go to
// the even number (5 pixels at 50 % become 2), and no side falls below 1.
QSize TResizeDlg::ScaledSize() const
{
    const double factor = sbScale->value() / 100.0;
    return {std::max(1, int(std::nearbyint(source_.width() * factor))),
            std::max(1, int(std::nearbyint(source_.height() * factor)))};
}

void TResizeDlg::ShowSize()
{
    const QSize size = ScaledSize();
    LabelSize->setText(QStringLiteral("%1 × %2 Pixel (%3 %)").arg(size.width()).arg(size.height()).arg(sbScale->value()));
}

int TResizeDlg::FilterIndex() const
{
    // With no button checked the id is -1, which becomes 0.
    return std::max(0, FilterButtons->checkedId());
}

void TResizeDlg::SetFilterIndex(int index)
{
    if (QAbstractButton* b = FilterButtons->button(std::clamp(index, 0, 4)))
        b->setChecked(true);
}

void TResizeDlg::FOKClick()
{
    const QSize size = ScaledSize();
    // Tested before any memory is taken for the result, and multiplied in 64 bits: at 1000 % a
    // picture of 10000 x 10000 would have 10^10 pixels, too many for an int.
    if (qint64(size.width()) * size.height() > kMaxPicturePixels) {
        SBShowMessage(QStringLiteral(
            "<b>Das Bild wird in dieser Größe zu groß.</b><br>Wählen Sie eine kleinere Vergrößerung."));
        return;
    }
    // Computed from the untouched source with the chosen kernel; the view on screen only stretches
    // the picture for display.
    result_ = ResampleImage(source_, size.width(), size.height(), TStretchFilter(FilterIndex()));
    // Without a result the dialog stays open, so mrOk implies a picture in result_.
    if (result_.isNull())
        return;
    SetModalResult(mrOk);
}

void TResizeDlg::FormShow()
{
    CenterFormInWorkArea(this);
    PlaceFormOnMonitor(this, false);
}

void TResizeDlg::FormClose(TCloseAction& action)
{
    Q_UNUSED(action);
    // The filter is remembered on closing, whether the dialog was confirmed or cancelled.
    UserModeWriteInteger(kFilterKey, FilterIndex());
}

void TResizeDlg::keyPressEvent(QKeyEvent* event)
{
    // + and - of the keypad or of the main keys (Shift on some layouts), whichever control has the focus.
    if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        if (event->key() == Qt::Key_Plus) {
            // Setting the slider is enough: its valueChanged handler updates both the view and the
            // label.
            sbScale->setValue(std::min(sbScale->maximum(), sbScale->value() + sbScale->singleStep()));
            return;
        }
        if (event->key() == Qt::Key_Minus) {
            sbScale->setValue(std::max(sbScale->minimum(), sbScale->value() - sbScale->singleStep()));
            return;
        }
    }
    TPictureDialog::keyPressEvent(event);
}
