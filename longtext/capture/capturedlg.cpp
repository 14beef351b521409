// "Fotoapparat": the screen capture dialog and its picture view.
#include "longtext/capture/capturedlg.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSizeGrip>
#include <QTimer>
#include <QVBoxLayout>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <memory>

#include "foundation/htmllabel.h"
#include "foundation/usermode.h"
#include "longtext/capture/capturerect.h"
#include "longtext/capture/grabsource.h"
#include "uikit/altletters.h"
#include "uikit/flatbutton.h"
#include "foundation/glyphs.h"
#include "uikit/placement.h"
#include "uikit/transparentcheckbox.h"
#include "uikit/wavesound.h"

namespace {

// Runs a modal window that first explains the screen capture and later displays the picture taken,
// both inside one scroll box. FGOClick drives it: it asks CaptureScreenRect for a picture, keeps
// it in picture_, swaps the help text for the picture view and has Relayout fit the scrolled
// content. fokClick then puts picture_ on the clipboard and ends the dialog with mrOk. The buttons
// and the keys F5 and F3 lead into these two methods, and FormShow can start the first capture by
// itself. That automatic start is a user setting, read in the constructor and written back in
// FormClose.
const QString kFirstDlgHideKey = QStringLiteral("ScreenCapture.FirstDlgHide");
constexpr int kCaptureDelayMs = 100;

// A short mono 16-bit WAV made of tone pieces (frequency 0: noise), each fading out.
QByteArray MakeWav(std::initializer_list<std::pair<int, int>> pieces)
{
    constexpr int rate = 22050;
    QByteArray pcm;
    // The fixed seed makes the noise the same on each call; it runs on from piece to piece, so two
    // noise pieces in a row still differ.
    quint32 noise = 0x1234567u;
    for (auto [frequency, ms] : pieces) {
        // Rounded down: 70 ms give 1543 samples.
        const int samples = rate * ms / 1000;
        for (int i = 0; i < samples; ++i) {
            // Falls in a straight line from 1 to 1/samples, so a piece ends near silence instead
            // of breaking off with a click.
            const double fade = double(samples - i) / samples;
            double v;
            if (frequency > 0) {
                v = std::sin(2 * M_PI * frequency * i / rate);
            } else {
                // Relies on unsigned overflow wrapping round. The upper 16 bits become the level:
                // 0 gives -1, 32768 gives 0, 65535 just under 1.
                noise = noise * 1664525u + 1013904223u;
                v = double(noise >> 16) / 32768.0 - 1.0;
            }
            char b[2];
            // The peak of 7000 stays well inside 16 bits, so the cast cannot overflow. WAV wants
            // the low byte first, whatever the machine's own order.
            qToLittleEndian<qint16>(qint16(7000 * fade * v), b);
            pcm.append(b, 2);
        }
    }
    return MonoPcm16ToWav(pcm, rate);
}

TFlatButton* MakeButton(QWidget* parent, const char* name, const QString& caption, const QString& hint, int width)
{
    auto* b = new TFlatButton(parent);
    b->setObjectName(QLatin1String(name));
    b->SetCaption(caption);
    b->setToolTip(hint);
    b->setFixedSize(width, 25);
    return b;
}

TsCheckBox* MakeCheckBox(QWidget* parent, const char* name, const QString& caption, int width)
{
    auto* c = new TsCheckBox(parent);
    c->setObjectName(QLatin1String(name));
    c->SetCaption(caption);
    c->setFixedSize(width, 20);
    return c;
}

} // namespace

QString CaptureHelpText()
{
    const QString red = QStringLiteral("<FONT color=\"#FF0000\">");
    return QStringLiteral("Dieses Programm importiert von Ihnen ausgewählte Bildbereiche.<br>Dadurch lassen sich "
                          "leicht Produktbilder oder ähnlich aus beliebigen Quellen extrahieren, welches sonst nicht "
                          "zugänglich sind. Drücken Sie <b>Auslösen</b>, und ziehen anschließend bei ")
           + red + QStringLiteral("gedrückter linker Maustaste</FONT>")
           + QStringLiteral(" ein Rechteck, wenn Sie die ") + red + QStringLiteral("Maustaste loslassen</FONT>")
           + QStringLiteral(", wird der Bildschirmausschnitt übernommen.");
}

// ---- TCaptureImage ----

TCaptureImage::TCaptureImage(QScrollArea* box, QWidget* parent) : QWidget(parent), box_(box)
{
    setObjectName(QStringLiteral("Image1"));
    // Moves must arrive without a pressed button too, or the cursor would not be refreshed while
    // the mouse merely hovers.
    setMouseTracking(true);
}

void TCaptureImage::SetPicture(const QImage& picture)
{
    picture_ = picture;
    // The widget is exactly as large as the picture, so painting needs no scaling and mouse
    // positions are picture positions.
    resize(picture_.size());
    update();
}

void TCaptureImage::UpdateCursor()
{
    // isVisibleTo ignores whether the dialog itself is on the screen yet, so the answer also holds
    // when the constructor calls Relayout.
    const bool scrolls = box_->horizontalScrollBar()->isVisibleTo(box_) || box_->verticalScrollBar()->isVisibleTo(box_);
    if (scrolls)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void TCaptureImage::paintEvent(QPaintEvent*)
{
    if (picture_.isNull())
        return;
    QPainter p(this);
    p.drawImage(0, 0, picture_);
}

void TCaptureImage::mousePressEvent(QMouseEvent* e)
{
    UpdateCursor();
    if (e->button() == Qt::LeftButton)
        grabbed_ = e->position().toPoint();
}

void TCaptureImage::mouseMoveEvent(QMouseEvent* e)
{
    UpdateCursor();
    if (!(e->buttons() & Qt::LeftButton))
        return;
    // The grabbed point of the picture follows the mouse.
    const QPoint delta = grabbed_ - e->position().toPoint();
    // Scrolling moves this widget under the mouse, so grabbed_ must stay unchanged during the
    // drag. Grabbed at x 200 with the mouse now at 180, the bar goes up by 20, the picture shifts
    // 20 to the left and point 200 is under the mouse again. setValue limits the value to the
    // bar's range.
    box_->horizontalScrollBar()->setValue(box_->horizontalScrollBar()->value() + delta.x());
    box_->verticalScrollBar()->setValue(box_->verticalScrollBar()->value() + delta.y());
}

// ---- TCaptureTheRectDlg ----

TCaptureTheRectDlg::TCaptureTheRectDlg(QWidget* parent) : TForm(parent)
{
    SetName(QStringLiteral("CaptureTheRectDlg"));
    SetCaption(QStringLiteral("Fotoapparat"));
    SetBorderStyle(bsSizeable);
    SetPosition(poScreenCenter);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(450, 297);
    SetConstraints(450, 200, 0, 0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    // The box must not resize the content itself: Relayout decides its size.
    ScrollBox1->setWidgetResizable(false);
    ScrollBox1->setBackgroundRole(QPalette::Base);
    QPalette white = ScrollBox1->palette();
    white.setColor(QPalette::Base, Qt::white);
    white.setColor(QPalette::Window, Qt::white);
    ScrollBox1->setPalette(white);
    // Made without a parent; setWidget below hands it to the scroll box, which then owns it.
    content_ = new QWidget;
    content_->setAutoFillBackground(true);
    content_->setPalette(white);
    HTMLabel1 = new TSBHTM(content_);
    HTMLabel1->setObjectName(QStringLiteral("HTMLabel1"));
    HTMLabel1->SetColor(0xFFFFFF);
    HTMLabel1->SetBorderWidth(10);
    HTMLabel1->SetAutoSizing(true);
    HTMLabel1->SetHTMLText({CaptureHelpText()});
    Image1 = new TCaptureImage(ScrollBox1, content_);
    Image1->hide();
    ScrollBox1->setWidget(content_);
    ScrollBox1->viewport()->installEventFilter(this);
    layout->addWidget(ScrollBox1, 1);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(6, 6, 0, 0);
    row->setSpacing(6);
    HideProgram = MakeCheckBox(panel, "CBHide", QStringLiteral("Tramvik verstecken"), 160);
    HideProgram->SetChecked(true);
    NoDialog = MakeCheckBox(panel, "CBNoDialog", QStringLiteral("Dieses Fenster nicht zeigen"), 210);
    FCancel = MakeButton(panel, "FCancel", QString(), QStringLiteral("ESC"), 30);
    FCancel->SetGlyph(LoadGlyph(QStringLiteral("DC_BTNCANCEL")));
    FCancel->SetModalResult(mrCancel);
    FGO = MakeButton(panel, "FGO", QStringLiteral("Auslösen"), QStringLiteral("F5"), 80);
    fok = MakeButton(panel, "fok", QStringLiteral("Fertig"), QStringLiteral("F3"), 80);
    // Stays off until FGOClick has a picture to hand over.
    fok->setEnabled(false);
    auto* checks = new QVBoxLayout;
    checks->setSpacing(0);
    checks->addWidget(HideProgram);
    checks->addWidget(NoDialog);
    row->addLayout(checks);
    row->addStretch(1);
    row->addWidget(FCancel, 0, Qt::AlignVCenter);
    row->addWidget(FGO, 0, Qt::AlignVCenter);
    row->addWidget(fok, 0, Qt::AlignVCenter);
    auto* grip = new QSizeGrip(panel);
    grip->setObjectName(QStringLiteral("SizeGrip"));
    row->addWidget(grip, 0, Qt::AlignBottom | Qt::AlignRight);
    layout->addWidget(panel);

    Wave1 = new TWave(this, QStringLiteral("Wave1"));
    Wave1->WaveData().SetData(MakeWav({{660, 70}, {990, 110}}));
    Wave2 = new TWave(this, QStringLiteral("Wave2"));
    Wave2->WaveData().SetData(MakeWav({{0, 35}, {0, 60}}));

    FGO->OnClick = [this](QObject*) { FGOClick(); };
    fok->OnClick = [this](QObject*) { fokClick(); };
    GiveFreeAltLetters(this);

    // Creation: the first sound, then the settings of the last time.
    Wave1->Play();
    // With a single screen the box stays ticked and cannot be changed, matching FGOClick, which
    // minimises in that case anyway.
    HideProgram->setEnabled(GrabSource().Screens().size() > 1);
    NoDialog->SetChecked(UserModeReadBool(kFirstDlgHideKey, false));

    installEventFilter(this);
    // Has to come after all controls are made, since a widget added later would not pass its keys
    // to eventFilter. The viewport is in the list a second time, but Qt keeps an object only once
    // as a filter.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    Relayout();
}

TCaptureTheRectDlg::~TCaptureTheRectDlg() = default;

void TCaptureTheRectDlg::Relayout()
{
    const QSize viewport = ScrollBox1->viewport()->size();
    QSize needed;
    // isHidden rather than isVisible: before the dialog is shown no child is visible, yet the
    // constructor already needs a layout.
    if (!HTMLabel1->isHidden()) {
        HTMLabel1->setGeometry(0, 0, std::max(viewport.width(), 50), HTMLabel1->height());
        HTMLabel1->Measure();
        // Read only after Measure, when the label has been measured for the new width.
        needed = HTMLabel1->size();
    }
    if (!Image1->isHidden()) {
        Image1->move(0, 0);
        needed = needed.expandedTo(Image1->size());
    }
    // At least as large as the viewport, so the white ground fills the box. A picture of 1000 by
    // 100 in a viewport of 450 by 250 gives a content of 1000 by 250.
    content_->resize(needed.expandedTo(viewport));
    // Comes last, because the new content size decides whether scroll bars show.
    Image1->UpdateCursor();
}

void TCaptureTheRectDlg::FormShow()
{
    PlaceForm(this);
    // Put off to the event loop, so that showing is finished before the nested modal capture
    // begins. The conditions are tested again there, since the dialog may have been closed
    // meanwhile.
    if (NoDialog->Checked())
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && FGO->isEnabled())
                FGOClick();
        });
}

void TCaptureTheRectDlg::FGOClick()
{
    QApplication::processEvents();
    // Dropped before the capture, so that a cancelled one leaves no older picture for fokClick to
    // hand over.
    picture_ = QImage();
    // With fewer than two screens the program would cover what is to be captured, so it is
    // minimised whatever the box says.
    const bool minimize = HideProgram->Checked() || GrabSource().Screens().size() < 2;
    // Returns only when the user has finished or given up. The clipboard is left alone here;
    // fokClick fills it.
    picture_ = CaptureScreenRect(minimize, false, kCaptureDelayMs);
    Image1->SetPicture(picture_);
    if (picture_.isNull()) {
        // Nothing taken: nothing to offer, the help stays.
        Image1->hide();
        HTMLabel1->show();
        fok->setEnabled(false);
    } else {
        Wave2->Play();
        HTMLabel1->hide();
        Image1->show();
        fok->setEnabled(true);
    }
    // After the switch above, because Relayout measures whichever of the two is not hidden.
    Relayout();
}

void TCaptureTheRectDlg::fokClick()
{
    // F3 calls this directly, past the button, so the disabled state has to be checked here.
    if (!fok->isEnabled())
        return;
    if (picture_.isNull())
        return;
    QApplication::clipboard()->setImage(picture_);
    SetModalResult(mrOk);
}

void TCaptureTheRectDlg::FormClose(TCloseAction& action)
{
    Q_UNUSED(action);
    // Stored without looking at the result, so the choice is kept after a cancelled dialog too.
    UserModeWriteBool(kFirstDlgHideKey, NoDialog->Checked());
}

bool TCaptureTheRectDlg::HandleKey(int key)
{
    switch (key) {
    case Qt::Key_Escape: SetModalResult(mrCancel); return true;
    case Qt::Key_F5:
        // The key counts as handled even while the button is disabled, so it does not travel on to
        // the focused control.
        if (FGO->isEnabled())
            FGOClick();
        return true;
    case Qt::Key_F3: fokClick(); return true;
    default: return false;
    }
}

// Key preview: F3, F5 and Esc act wherever the focus is.
bool TCaptureTheRectDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ScrollBox1->viewport() && event->type() == QEvent::Resize) {
        // Deferred, since Relayout resizes the content and can switch scroll bars, which would
        // resize the viewport again from within its own resize event. Returning false lets the
        // scroll box handle the event as usual.
        QTimer::singleShot(0, this, [this] { Relayout(); });
        return false;
    }
    // Only keys for widgets of this very window count. A true answer from HandleKey swallows the
    // key; others reach the focused control.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->window() == this)
        return HandleKey(static_cast<QKeyEvent*>(event)->key());
    return false;
}

int ShowCaptureDialog(QWidget* owner)
{
    std::unique_ptr<TCaptureTheRectDlg> dialog(CreateForm<TCaptureTheRectDlg>(owner));
    const int result = dialog->ShowModal();
    // Whatever else closed the dialog is reported as mrCancel, so callers meet two values only.
    return result == mrOk ? mrOk : mrCancel;
}
