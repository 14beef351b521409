// Dialogs of the long-text table and object commands: insert, size picker, split, fill, properties.
#include "longtext/actions/tabledialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextTable>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/messagebox.h"
#include "longtext/actions/insertactions.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/actions/rvamessages.h"
#include "longtext/editor/longtextedit.h"
#include "longtext/editor/rvhyperlinkdialog.h"
#include "longtext/pictures/docpictures.h"
#include "longtext/storage/l2body.h"
#include "platform/imagereading.h"

namespace {

// The range has to come before the value. A new QSpinBox runs from 0 to 99 and setValue cuts to
// the current range, so a start value of 100 set first would end up as 99.
QSpinBox* Spin(QWidget* parent, int lo, int hi, int value)
{
    auto* s = new QSpinBox(parent);
    s->setRange(lo, hi);
    s->setValue(value);
    return s;
}

// Through the reader of the document's pictures: a JPEG of too many scans is refused.
QImage DecodeImage(const QByteArray& bytes)
{
    // Empty bytes give a null image without reaching the reader. Callers therefore need just one
    // isNull() test for "no picture" and "cannot be decoded".
    return bytes.isEmpty() ? QImage() : DecodePictureAt(bytes, QSize());
}

} // namespace

// ---- insert table ----

TRVInsertTableDialog::TRVInsertTableDialog(QWidget* parent) : TfrmRVBase(parent)
{
    SetCaption(QStringLiteral("Tabelle einfügen"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    ColsSpin = Spin(this, 1, kMaxDialogRowsCols, 2);
    RowsSpin = Spin(this, 1, kMaxDialogRowsCols, 2);
    form->addRow(QStringLiteral("&Spalten:"), ColsSpin);
    form->addRow(QStringLiteral("&Zeilen:"), RowsSpin);
    auto* widthRow = new QHBoxLayout;
    WidthType = new QComboBox(this);
    WidthType->addItems({QStringLiteral("Automatisch"), QStringLiteral("Pixel"), QStringLiteral("Prozent")});
    WidthSpin = Spin(this, 1, 10000, 100);
    widthRow->addWidget(WidthType);
    widthRow->addWidget(WidthSpin);
    form->addRow(QStringLiteral("Breite:"), widthRow);
    layout->addLayout(form);
    cbRemember = new QCheckBox(RVAMessage(372), this);
    layout->addWidget(cbRemember);
    connect(WidthType, &QComboBox::currentIndexChanged, this, [this](int i) { WidthSpin->setEnabled(i != 0); });
    AddOkCancel(layout);
}

// Folds type and number into one signed length: "Pixel" with 250 gives 250, "Prozent" with 60
// gives -60. Percent is capped at 100 here because the spin box is shared with pixels and goes up
// to 10000, so "Prozent" with 250 gives -100.
int TRVInsertTableDialog::BestWidth() const
{
    switch (WidthType->currentIndex()) {
    case 1:
        return WidthSpin->value();
    case 2:
        return -qMin(100, WidthSpin->value());
    default:
        return 0;
    }
}

// Reverse of BestWidth: -60 selects "Prozent" and shows 60. An automatic width carries no number,
// so the field falls back to 100. Numbers above the spin box's 10000 are cut to it.
void TRVInsertTableDialog::SetBestWidth(int width)
{
    WidthType->setCurrentIndex(width > 0 ? 1 : width < 0 ? 2 : 0);
    WidthSpin->setValue(width == 0 ? 100 : qAbs(width));
    // Set directly because currentIndexChanged fires only on a real change. With the box already
    // on "Automatisch", a width of 0 would not run the constructor's handler.
    WidthSpin->setEnabled(width != 0);
}

// ---- size picker ----

namespace {
// Step from one cell to the next. Layout, painting and mouse hit test all calculate with it,
// together with a 4 pixel offset, so they have to change together.
constexpr int kCellPx = 18;
}

TRVTableSizePicker::TRVTableSizePicker(QWidget* parent) : QWidget(parent, Qt::Popup)
{
    // close() also deletes the widget, so whoever opened the picker must not use its pointer
    // afterwards. The result arrives through OnClosed instead.
    setAttribute(Qt::WA_DeleteOnClose);
    // Without tracking, Qt sends move events only while a button is held, and the block would not
    // follow a hovering mouse.
    setMouseTracking(true);
    setFont(RVADialogFont());
    auto* layout = new QVBoxLayout(this);
    // The top margin of 10 * 18 + 8 = 188 pixels pushes the label below the grid, which is painted
    // straight onto the widget and is unknown to the layout.
    layout->setContentsMargins(4, kCells * kCellPx + 8, 4, 4);
    Info = new QLabel(RVAMessage(205), this);
    Info->setAlignment(Qt::AlignCenter);
    layout->addWidget(Info);
    setFixedSize(kCells * kCellPx + 8, kCells * kCellPx + 36);
}

void TRVTableSizePicker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    for (int r = 0; r < kCells; ++r)
        for (int c = 0; c < kCells; ++c) {
            const QRect cell(4 + c * kCellPx, 4 + r * kCellPx, kCellPx - 2, kCellPx - 2);
            // With no block both limits are -1, so the test fails for the first row and column too
            // and nothing is highlighted.
            const bool hot = r <= hotRow_ && c <= hotCol_;
            p.fillRect(cell, hot ? palette().highlight() : palette().base());
            p.setPen(palette().color(QPalette::Mid));
            p.drawRect(cell);
        }
}

void TRVTableSizePicker::mouseMoveEvent(QMouseEvent* e)
{
    // Takes off the 4 pixel offset used in painting. The 2 pixel gap after a cell counts as part
    // of it: x = 40 becomes 36, and 36 / 18 marks column 2, the third one.
    const QPoint pt = e->position().toPoint() - QPoint(4, 4);
    const int r = pt.y() / kCellPx, c = pt.x() / kCellPx;
    // The signs are tested on the point, not on the quotient, because integer division rounds
    // towards zero: -3 / 18 is 0 and would mark the first cell from outside the grid.
    if (pt.x() >= 0 && pt.y() >= 0 && r < kCells && c < kCells)
        SetHot(r, c);
    else
        SetHot(-1, -1);
}

void TRVTableSizePicker::mouseReleaseEvent(QMouseEvent*)
{
    // Picks what the last move marked, not the release position. A release over the label or the
    // margin finds no block, since the move there cleared it, and cancels.
    if (hotRow_ >= 0 && hotCol_ >= 0)
        Pick(hotRow_, hotCol_);
    else
        Cancel();
}

void TRVTableSizePicker::MarkStart()
{
    SetHot(0, 0);
}

// The arrows grow and shrink the marked block from the first cell, which counts as
// the mouse counts it, one cell at least; Return picks it. Without a block Return is
// the shown "Abbrechen".
void TRVTableSizePicker::keyPressEvent(QKeyEvent* e)
{
    // No block is treated like cell 0, 0, so Right pressed first marks "1 x 2". Left and Up stop
    // at 0 here because SetHot takes a negative index as "no block"; the upper end is left to
    // SetHot.
    const int row = std::max(hotRow_, 0), col = std::max(hotCol_, 0);
    switch (e->key()) {
    case Qt::Key_Escape: Cancel(); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (hotRow_ < 0 || hotCol_ < 0)
            Cancel();
        else
            Pick(hotRow_, hotCol_);
        break;
    case Qt::Key_Right: SetHot(row, col + 1); break;
    case Qt::Key_Left: SetHot(row, std::max(col - 1, 0)); break;
    case Qt::Key_Down: SetHot(row + 1, col); break;
    case Qt::Key_Up: SetHot(std::max(row - 1, 0), col); break;
    // Returns before accept(), so the base class decides whether an unknown key counts as handled.
    default: QWidget::keyPressEvent(e); return;
    }
    e->accept();
}

// Keeps hotRow_ and hotCol_ either both -1 or both within 0 to 9. Painting, release and Return
// rely on this. One negative argument is enough to clear the block, while a value past the end
// sticks to the last cell: column 10 becomes 9 and shows as 10.
void TRVTableSizePicker::SetHot(int row, int column)
{
    if (row < 0 || column < 0) {
        hotRow_ = hotCol_ = -1;
        Info->setText(RVAMessage(205));
    } else {
        hotRow_ = std::min(row, kCells - 1);
        hotCol_ = std::min(column, kCells - 1);
        Info->setText(QStringLiteral("%1 x %2").arg(hotRow_ + 1).arg(hotCol_ + 1));
    }
    update();
}

void TRVTableSizePicker::closeEvent(QCloseEvent* e)
{
    // Catches a close that came through neither Pick nor Cancel, such as a click outside the
    // popup, and reports it as cancelled. After those two it does nothing, since done_ is already
    // set.
    Finish(true, -1, -1);
    QWidget::closeEvent(e);
}

void TRVTableSizePicker::Pick(int row, int column)
{
    // The result must be reported before close(), because closeEvent reports a cancel and the
    // first report wins.
    Finish(false, qBound(0, row, kCells - 1), qBound(0, column, kCells - 1));
    close();
}

void TRVTableSizePicker::Cancel()
{
    Finish(true, -1, -1);
    close();
}

void TRVTableSizePicker::Finish(bool cancelled, int row, int column)
{
    // Lets only the first call through. Pick and Cancel both reach this a second time by way of
    // closeEvent.
    if (std::exchange(done_, true))
        return;
    // The callback is moved into a local, so it and what it captured stay alive for the whole call
    // whatever happens to the member. An unset OnClosed is skipped.
    if (auto f = std::move(OnClosed))
        f(cancelled, row, column);
}

// ---- split ----

TRVSplitCellsDialog::TRVSplitCellsDialog(QWidget* parent) : TfrmRVBase(parent)
{
    SetCaption(QStringLiteral("Zellen teilen"));
    auto* layout = new QVBoxLayout(this);
    rbSplitTo = new QRadioButton(RVAMessage(576), this);
    rbSplitTo->setChecked(true);
    layout->addWidget(rbSplitTo);
    auto* form = new QFormLayout;
    ColsSpin = Spin(this, 1, kMaxDialogRowsCols, 2);
    RowsSpin = Spin(this, 1, kMaxDialogRowsCols, 1);
    form->addRow(QStringLiteral("&Spalten:"), ColsSpin);
    form->addRow(QStringLiteral("&Zeilen:"), RowsSpin);
    layout->addLayout(form);
    cbMerge = new QCheckBox(RVAMessage(581), this);
    layout->addWidget(cbMerge);
    rbOriginal = new QRadioButton(RVAMessage(578), this);
    layout->addWidget(rbOriginal);
    cbCols = new QCheckBox(RVAMessage(582), this);
    cbRows = new QCheckBox(RVAMessage(583), this);
    layout->addWidget(cbCols);
    layout->addWidget(cbRows);
    // The two radio buttons share a parent and exclude each other, so choosing rbOriginal also
    // toggles rbSplitTo and this one connection covers both directions. The check mark set above
    // comes before the connection, which is fine as both spin boxes start enabled.
    connect(rbSplitTo, &QRadioButton::toggled, this, [this] { UpdateEnabling(); });
    AddOkCancel(layout);
}

void TRVSplitCellsDialog::UpdateEnabling()
{
    const bool to = rbSplitTo->isChecked();
    ColsSpin->setEnabled(to);
    RowsSpin->setEnabled(to);
}

// ---- fill colour ----

TRVFillColorDialog::TRVFillColorDialog(QWidget* parent) : TfrmRVBase(parent)
{
    SetCaption(QStringLiteral("Füllfarbe"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    ColorBox = new TRVColorButton(this);
    // Stays false until the button reports a change, which lets the caller tell a chosen colour
    // from the one merely shown.
    connect(ColorBox, &TRVColorButton::ColorChanged, this, [this] { ColorChosen = true; });
    form->addRow(QStringLiteral("Farbe:"), ColorBox);
    ApplyTo = new QComboBox(this);
    form->addRow(QStringLiteral("Anwenden auf:"), ApplyTo);
    layout->addLayout(form);
    auto* padding = new QGroupBox(QStringLiteral("Innenabstand"), this);
    auto* pform = new QFormLayout(padding);
    const char* names[4] = {"Links:", "Oben:", "Rechts:", "Unten:"};
    for (int i = 0; i < 4; ++i) {
        auto* s = Spin(padding, 0, 1000, 0);
        s->setSpecialValueText(QString());
        PaddingSpins << s;
        pform->addRow(QString::fromUtf8(names[i]), s);
        // Marks a side as set as soon as its number changes. The index is captured by value
        // because the loop variable is gone when the signal arrives.
        connect(s, &QSpinBox::valueChanged, this, [this, i] { Sides[i] = true; });
    }
    layout->addWidget(padding);
    // The padding group can be used only while the entry with code 3 is selected. The test goes by
    // code, not by list position, so entries may be added in another order or left out.
    connect(ApplyTo, &QComboBox::currentIndexChanged, this,
            [this, padding] { padding->setEnabled(SelectedCode() == 3); });
    AddOkCancel(layout);
}

// Item i of the list and codes_[i] belong together. Entries must be added through this method, or
// SelectedCode returns the code of another entry.
void TRVFillColorDialog::AddEntry(const QString& text, int code)
{
    ApplyTo->addItem(text);
    codes_ << code;
}

QStringList TRVFillColorDialog::Entries() const
{
    QStringList list;
    for (int i = 0; i < ApplyTo->count(); ++i)
        list << ApplyTo->itemText(i);
    return list;
}

int TRVFillColorDialog::SelectedCode() const
{
    const int i = ApplyTo->currentIndex();
    // The bounds check covers an empty list, where the index is -1, and also the first AddEntry:
    // the box selects its first item and emits while codes_ is still empty, so the handler gets -1
    // instead of reading past the end.
    return i >= 0 && i < codes_.size() ? codes_.at(i) : -1;
}

void TRVFillColorDialog::SetPadding(const QList<int>& padding, const QList<bool>& sides)
{
    for (int i = 0; i < 4; ++i) {
        // Showing a value is not a user's change. Unblocked, valueChanged would set Sides[i] to
        // true for each number that differs from the one before.
        const QSignalBlocker block(PaddingSpins[i]);
        // value(i) yields 0, and false for the sides, when a list is shorter than four, so empty
        // lists reset the fields.
        PaddingSpins[i]->setValue(padding.value(i));
        Sides[i] = sides.value(i);
    }
}

// Returns all four numbers, including those of sides not marked in Sides. A caller that wants just
// the set ones has to read both lists.
QList<int> TRVFillColorDialog::GetPadding() const
{
    QList<int> p;
    for (QSpinBox* s : PaddingSpins)
        p << s->value();
    return p;
}

// ---- table background ----

TfrmRVTableBack::TfrmRVTableBack(QWidget* parent) : TfrmRVBase(parent)
{
    SetCaption(QStringLiteral("Hintergrund"));
    auto* layout = new QVBoxLayout(this);
    Preview = new QLabel(this);
    Preview->setFixedSize(160, 120);
    Preview->setFrameShape(QFrame::Box);
    Preview->setAlignment(Qt::AlignCenter);
    // QLabel has no double click signal, so the click is caught in eventFilter.
    Preview->installEventFilter(this);
    layout->addWidget(Preview);
    btnOpen = new QPushButton(QStringLiteral("Ö&ffnen..."), this);
    layout->addWidget(btnOpen);
    Position = new QComboBox(this);
    Position->addItems({QStringLiteral("Keine"), QStringLiteral("Gekachelt")});
    layout->addWidget(Position);
    connect(btnOpen, &QPushButton::clicked, this, [this] { btnOpenClick(); });
    AddOkCancel(layout);
}

void TfrmRVTableBack::btnOpenClick()
{
    // The file dialog is a replaceable function that may be unset. That case gives an empty name
    // and is handled like a cancelled dialog.
    const QString file = RVPictureFileDialog() ? RVPictureFileDialog()(QStringLiteral("PartPictures.Template"),
                                                                       QStringLiteral("Part.Pictures.Dir"))
                                               : QString();
    if (!file.isEmpty()) {
        const QByteArray bytes = ReadPictureFile(file);
        // The file is decoded as a trial before it is taken over. One that fails leaves the
        // previous PictureBytes in place and only shows a message.
        if (DecodeImage(bytes).isNull()) {
            SBShowMessage(RVAMessage(224), QString(), RVAMessage(222));
        } else {
            PictureBytes = bytes;
            // A picture loaded while "Keine" is selected would be dropped on OK, as
            // btnTableBackClick takes no bytes at index 0. Hence the switch to "Gekachelt".
            if (Position->currentIndex() == 0)
                Position->setCurrentIndex(1);
        }
    }
    UpdatePreview();
}

bool TfrmRVTableBack::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Preview && event->type() == QEvent::MouseButtonDblClick) {
        btnOpenClick();
        return true;
    }
    return TfrmRVBase::eventFilter(watched, event);
}

void TfrmRVTableBack::UpdatePreview()
{
    const QImage image = DecodeImage(PictureBytes);
    // Fits the picture into the 160 x 120 preview without distortion: 400 x 200 becomes 160 x 80.
    // Smaller pictures are enlarged.
    Preview->setPixmap(image.isNull() ? QPixmap()
                                      : QPixmap::fromImage(image.scaled(Preview->size(), Qt::KeepAspectRatio)));
}

// ---- object properties ----

TfrmRVItemProp::TfrmRVItemProp(QWidget* parent) : TfrmRVBase(parent)
{
    SetCaption(QStringLiteral("Objekt Einstellungen"));
    auto* layout = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    layout->addWidget(Pages, 1);

    // All three pages are built here with their fields, but none is put into Pages. GetFromEditor
    // adds the one that matches the object at the caret.
    pgImage = new QWidget;
    auto* img = new QFormLayout(pgImage);
    ImagePreview = new QLabel(pgImage);
    ImagePreview->setFixedSize(160, 120);
    ImagePreview->setFrameShape(QFrame::Box);
    ImagePreview->setAlignment(Qt::AlignCenter);
    ImagePreview->installEventFilter(this);
    img->addRow(ImagePreview);
    btnChangeImage = new QPushButton(QStringLiteral("Ä&ndern..."), pgImage);
    img->addRow(btnChangeImage);
    ImageWidth = Spin(pgImage, 0, 16384, 0);
    ImageHeight = Spin(pgImage, 0, 16384, 0);
    // The special text appears at the minimum, so a size of 0 looks blank instead of reading "0".
    ImageWidth->setSpecialValueText(QStringLiteral(" "));
    ImageHeight->setSpecialValueText(QStringLiteral(" "));
    WidthType = new QComboBox(pgImage);
    HeightType = new QComboBox(pgImage);
    for (QComboBox* c : {WidthType, HeightType})
        c->addItems({QStringLiteral("Originalgröße"), QStringLiteral("Pixel")});
    auto* wrow = new QHBoxLayout;
    wrow->addWidget(ImageWidth);
    wrow->addWidget(WidthType);
    auto* hrow = new QHBoxLayout;
    hrow->addWidget(ImageHeight);
    hrow->addWidget(HeightType);
    img->addRow(QStringLiteral("Breite:"), wrow);
    img->addRow(QStringLiteral("Höhe:"), hrow);
    // A size the user sets is in pixels; "Originalgröße" shows the picture's own size.
    struct Side {
        QSpinBox* spin;
        QComboBox* type;
        bool width;
    };
    // Spin box and type box of a side drive each other. A typed number selects "Pixel"; selecting
    // "Originalgröße" writes the natural size back into the field. showing_ breaks the circle and
    // also silences both while the dialog fills its own fields.
    for (const Side side : {Side{ImageWidth, WidthType, true}, Side{ImageHeight, HeightType, false}}) {
        QSpinBox* spin = side.spin;
        QComboBox* type = side.type;
        const bool width = side.width;
        connect(spin, &QSpinBox::valueChanged, this, [this, type] {
            if (!showing_)
                type->setCurrentIndex(1);
        });
        connect(type, &QComboBox::currentIndexChanged, this, [this, spin, width](int index) {
            if (showing_ || index != 0 || natural_.isEmpty())
                return;
            // Without this, writing a natural width of 640 would fire valueChanged, whose handler
            // would put the type straight back to "Pixel". The rollback restores the flag on
            // leaving the scope.
            const QScopedValueRollback<bool> own(showing_, true);
            spin->setValue(width ? natural_.width() : natural_.height());
        });
    }
    ImageVAlign = new QComboBox(pgImage);
    ImageVAlign->addItems({QStringLiteral("Grundlinie"), QStringLiteral("Mitte"), QStringLiteral("Oben"),
                           QStringLiteral("Unten"), QStringLiteral("Absolut mittig")});
    img->addRow(QStringLiteral("Ausrichtung:"), ImageVAlign);
    connect(btnChangeImage, &QPushButton::clicked, this, [this] { btnChangeImageClick(); });

    pgLine = new QWidget;
    auto* line = new QFormLayout(pgLine);
    LineWidth = Spin(pgLine, 1, 255, 1);
    LineColor = new TRVColorButton(pgLine);
    line->addRow(QStringLiteral("Breite:"), LineWidth);
    line->addRow(QStringLiteral("Farbe:"), LineColor);

    pgTable = new QWidget;
    auto* tab = new QFormLayout(pgTable);
    auto* twrow = new QHBoxLayout;
    TableWidthType = new QComboBox(pgTable);
    TableWidthType->addItems({QStringLiteral("Automatisch"), QStringLiteral("Pixel"), QStringLiteral("Prozent")});
    TableWidth = Spin(pgTable, 1, 10000, 100);
    twrow->addWidget(TableWidthType);
    twrow->addWidget(TableWidth);
    tab->addRow(QStringLiteral("Breite:"), twrow);
    TableColor = new TRVColorButton(pgTable);
    TableBorderColor = new TRVColorButton(pgTable);
    CellBorderColor = new TRVColorButton(pgTable);
    TableBorderWidth = Spin(pgTable, 0, 100, 0);
    CellBorderWidth = Spin(pgTable, 0, 100, 1);
    CellPadding = Spin(pgTable, 0, 100, 1);
    HeadingRows = Spin(pgTable, 0, 10000, 0);
    tab->addRow(QStringLiteral("Farbe:"), TableColor);
    tab->addRow(QStringLiteral("Rahmenbreite:"), TableBorderWidth);
    tab->addRow(QStringLiteral("Rahmenfarbe:"), TableBorderColor);
    tab->addRow(QStringLiteral("Zellrahmenbreite:"), CellBorderWidth);
    tab->addRow(QStringLiteral("Zellrahmenfarbe:"), CellBorderColor);
    tab->addRow(QStringLiteral("Innenabstand"), CellPadding);
    tab->addRow(QStringLiteral("Kopfzeilen:"), HeadingRows);
    btnTableBack = new QPushButton(QStringLiteral("Hintergrund..."), pgTable);
    tab->addRow(btnTableBack);
    connect(btnTableBack, &QPushButton::clicked, this, [this] { btnTableBackClick(); });
    AddOkCancel(layout);
}

void TfrmRVItemProp::ShowPictureSize(const QByteArray& bytes)
{
    const QImage image = DecodeImage(bytes);
    // natural_ keeps its last good size when the bytes cannot be decoded; only the preview goes
    // blank.
    if (!image.isNull())
        natural_ = image.size();
    ImagePreview->setPixmap(image.isNull() ? QPixmap()
                                           : QPixmap::fromImage(image.scaled(ImagePreview->size(), Qt::KeepAspectRatio)));
}

// Tests picture, then line, then table, so a picture or line inside a table cell opens its own
// page and the table page comes up only when neither is at the caret. It stores kind_, position_
// and doc_, which ApplyToEditor needs to find the object again.
bool TfrmRVItemProp::GetFromEditor(TLongTextEdit* editor)
{
    kind_ = Kind::None;
    if (!editor)
        return false;
    doc_ = editor->document();
    const QTextCursor c = editor->textCursor();
    const TPictureItem picture = PictureAtCaret(editor);
    QTextTable* table = CurrentTable(editor);
    if (picture.IsValid()) {
        kind_ = Kind::Picture;
        position_ = picture.Position;
        const QSize size = PictureItemSize(editor->document(), picture);
        const bool sized = picture.Format.hasProperty(QTextFormat::ImageWidth);
        // The fields below are filled from the document. Their signals must not count as input, or
        // setting the width would already select "Pixel".
        const QScopedValueRollback<bool> own(showing_, true);
        ImageWidth->setValue(size.width());
        ImageHeight->setValue(size.height());
        WidthType->setCurrentIndex(sized ? 1 : 0);
        // Reads as (sized or height present) ? 1 : 0. A picture with only a width shows "Pixel" on
        // both sides; one with only a height shows "Originalgröße" for the width.
        HeightType->setCurrentIndex(sized || picture.Format.hasProperty(QTextFormat::ImageHeight) ? 1 : 0);
        ImageVAlign->setCurrentIndex(qBound(0, PictureVAlign(picture.Format), 4));
        ShowPictureSize(PictureItemBytes(editor->document(), picture));
        Pages->addTab(pgImage, QStringLiteral("Bild"));
    } else if (IsLineBlock(c.blockFormat())) {
        kind_ = Kind::Line;
        position_ = c.block().position();
        const QTextBlockFormat f = c.blockFormat();
        // A line without stored properties shows width 1 and the window text colour. A stored
        // width is held to the spin box's range of 1 to 255.
        LineWidth->setValue(f.hasProperty(rvdpLineWidth) ? qBound(1, f.intProperty(rvdpLineWidth), 255) : 1);
        LineColor->SetColor(f.hasProperty(rvdpLineColor) ? TColor(f.intProperty(rvdpLineColor)) : tcolor::clWindowText);
        Pages->addTab(pgLine, QStringLiteral("Linie"));
    } else if (table) {
        kind_ = Kind::Table;
        // This position lies in the first cell, so a cursor placed there later finds the table
        // through currentTable().
        position_ = table->firstPosition();
        // The whole set is kept, not just what the page shows, because ApplyToEditor starts from
        // it.
        props_ = TableProps(table);
        TableWidthType->setCurrentIndex(props_.BestWidth > 0 ? 1 : props_.BestWidth < 0 ? 2 : 0);
        TableWidth->setValue(props_.BestWidth == 0 ? 100 : qAbs(props_.BestWidth));
        TableColor->SetColor(props_.Color);
        TableBorderColor->SetColor(props_.BorderColor);
        CellBorderColor->SetColor(props_.CellBorderColor);
        TableBorderWidth->setValue(props_.BorderWidth);
        CellBorderWidth->setValue(props_.CellBorderWidth);
        CellPadding->setValue(props_.CellPadding);
        HeadingRows->setValue(props_.HeadingRowCount);
        TableBackName = TableBackPicture(table);
        TableBackPosition = TableBackPicturePosition(table);
        Pages->addTab(pgTable, QStringLiteral("Tabelle"));
    }
    return kind_ != Kind::None;
}

void TfrmRVItemProp::btnChangeImageClick()
{
    const QString file = RVPictureFileDialog() ? RVPictureFileDialog()(QStringLiteral("PartPictures.Template"),
                                                                       QStringLiteral("Part.Pictures.Dir"))
                                               : QString();
    if (!file.isEmpty()) {
        const QByteArray bytes = ReadPictureFile(file);
        const QImage image = DecodeImage(bytes);
        if (!image.isNull()) {
            // The new picture only waits here; the document is not touched before ApplyToEditor. A
            // file that cannot be decoded leaves an earlier choice standing.
            NewPictureBytes = bytes;
            const QScopedValueRollback<bool> own(showing_, true);
            ImageWidth->setSpecialValueText(QString());
            ImageHeight->setSpecialValueText(QString());
            // Both sides switch to "Pixel" with the new picture's own size, so it does not get
            // squeezed into the measurements of the old one.
            WidthType->setCurrentIndex(1);
            HeightType->setCurrentIndex(1);
            ImageWidth->setValue(image.width());
            ImageHeight->setValue(image.height());
        }
    }
    ShowPictureSize(NewPictureBytes);
}

bool TfrmRVItemProp::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ImagePreview && event->type() == QEvent::MouseButtonDblClick) {
        btnChangeImageClick();
        return true;
    }
    return TfrmRVBase::eventFilter(watched, event);
}

void TfrmRVItemProp::btnTableBackClick()
{
    TfrmRVTableBack back(this);
    back.Position->setCurrentIndex(TableBackName.isEmpty() ? 0 : 1);
    if (doc_ && !TableBackName.isEmpty())
        back.PictureBytes = ::PictureBytes(doc_, TableBackName);
    back.UpdatePreview();
    back.AfterConstruction();
    // Leaving the dialog without OK keeps the TableBack fields as they were, including a choice
    // confirmed earlier.
    if (back.ShowModal() != mrOk)
        return;
    TableBackChanged = true;
    // Empty bytes stand for "no background" and make ApplyToEditor remove the picture, so "Keine"
    // wins even if a picture is loaded in the dialog.
    TableBackBytes = back.Position->currentIndex() == 0 ? QByteArray() : back.PictureBytes;
    TableBackPosition = back.Position->currentIndex();
}

void TfrmRVItemProp::ApplyToEditor(TLongTextEdit* editor)
{
    // position_ has meaning only in the document it was read from. Another document in the editor,
    // or one deleted since, which turns doc_ null, ends the call without a change.
    if (!editor || !editor->CanChange() || editor->document() != doc_)
        return;
    QTextDocument* doc = editor->document();
    QTextCursor c = editor->StepCursor();
    // Opens the single undo step. Each case below leaves by break, not return, so that
    // endEditBlock is always reached.
    c.beginEditBlock();
    switch (kind_) {
    case Kind::Picture: {
        // Replaced first, so that the size and alignment set below land on the new picture's
        // format.
        if (!NewPictureBytes.isEmpty())
            ReplacePictureAt(doc, position_, NewPictureBytes);
        c.setPosition(position_);
        // A picture is one character in the text. charFormat() describes the character before the
        // cursor, so the cursor has to end behind the picture, and the selection limits
        // setCharFormat to it.
        c.setPosition(position_ + 1, QTextCursor::KeepAnchor);
        QTextImageFormat f = c.charFormat().toImageFormat();
        if (f.isValid()) {
            // A side left at its own size follows the other one in proportion.
            if (WidthType->currentIndex() == 1 && ImageWidth->value() > 0)
                f.setWidth(ImageWidth->value());
            else
                f.clearProperty(QTextFormat::ImageWidth);
            if (HeightType->currentIndex() == 1 && ImageHeight->value() > 0)
                f.setHeight(ImageHeight->value());
            else
                f.clearProperty(QTextFormat::ImageHeight);
            SetPictureVAlign(f, ImageVAlign->currentIndex());
            c.setCharFormat(f);
        }
        break;
    }
    case Kind::Line: {
        c.setPosition(position_);
        // Starts from the existing block format, so indents, margins and whatever marks the block
        // as a line survive.
        QTextBlockFormat f = c.blockFormat();
        f.setProperty(rvdpLineWidth, LineWidth->value());
        f.setProperty(rvdpLineColor, int(LineColor->Color()));
        c.setBlockFormat(f);
        break;
    }
    case Kind::Table: {
        c.setPosition(position_);
        QTextTable* table = c.currentTable();
        if (!table)
            break;
        // Begins with the values read at opening, so properties without a field on the page are
        // written back unchanged.
        TRVTableProps p = props_;
        const int w = TableWidth->value();
        p.BestWidth = TableWidthType->currentIndex() == 1 ? w : TableWidthType->currentIndex() == 2 ? -qMin(100, w) : 0;
        p.Color = TableColor->Color();
        p.BorderColor = TableBorderColor->Color();
        p.CellBorderColor = CellBorderColor->Color();
        p.BorderWidth = TableBorderWidth->value();
        p.CellBorderWidth = CellBorderWidth->value();
        p.CellPadding = CellPadding->value();
        // The field allows up to 10000, but a table cannot have more heading rows than rows: 10
        // entered for a table of 3 rows gives 3.
        p.HeadingRowCount = qMin(HeadingRows->value(), table->rows());
        SetTableProps(table, p);
        // Without a confirmed background dialog the background is left alone. The picture is added
        // to the document only at this point, so a choice that is never applied leaves nothing
        // behind in it.
        if (TableBackChanged) {
            if (TableBackBytes.isEmpty())
                SetTableBackPicture(table, QString(), 0);
            else
                SetTableBackPicture(table, AddDocumentPicture(doc, TableBackBytes), TableBackPosition);
        }
        break;
    }
    case Kind::None:
        break;
    }
    c.endEditBlock();
}
