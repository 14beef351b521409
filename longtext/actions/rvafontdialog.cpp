// The extended font dialog "Schriftart", with spin boxes that can be empty.
#include "longtext/actions/rvafontdialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/actions/rvasysdialogs.h"

// Widens the range by one at the bottom and uses that extra value as "empty". For 0 to 100 the
// spin box runs from -1, so 0 remains a real entry; for 1 to 1000 the empty value is 0.
QSpinBox* NewEmptySpin(QWidget* parent, int min, int max)
{
    auto* spin = new QSpinBox(parent);
    spin->setRange(min - 1, max);
    // A single space, because Qt treats an empty special text as none and would show the number.
    spin->setSpecialValueText(QStringLiteral(" "));
    return spin;
}

// Meaningful only for boxes from NewEmptySpin; in an ordinary spin box the minimum is a real
// value.
bool SpinEmpty(const QSpinBox* spin)
{
    return spin->value() == spin->minimum();
}

void SetSpinEmpty(QSpinBox* spin)
{
    spin->setValue(spin->minimum());
}

namespace {

// The third state stands for an attribute that is not known, such as one that differs within a
// selection; the value of on is then ignored.
void SetTri(QCheckBox* box, bool known, bool on)
{
    box->setCheckState(!known ? Qt::PartiallyChecked : on ? Qt::Checked : Qt::Unchecked);
}

// Counterpart of SetTri: a partially checked box leaves both value and mask untouched, so the
// attribute is not reported as set.
void ReadTri(const QCheckBox* box, int bit, bool& value, int& mask)
{
    if (box->checkState() == Qt::PartiallyChecked)
        return;
    mask |= bit;
    value = box->checkState() == Qt::Checked;
}

} // namespace

TRVFontDialog::TRVFontDialog(QWidget* parent) : TfrmRVBase(parent)
{
    SetCaption(QStringLiteral("Schriftart"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    NameBox = new QComboBox(this);
    // Editable so that the field can be empty or hold a name missing from the list.
    NameBox->setEditable(true);
    NameBox->addItems(QFontDatabase::families());
    SizeBox = new QComboBox(this);
    SizeBox->setEditable(true);
    for (int s : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        SizeBox->addItem(QString::number(s));
    form->addRow(QStringLiteral("&Schriftart:"), NameBox);
    form->addRow(QStringLiteral("&Größe:"), SizeBox);
    layout->addLayout(form);

    auto* styles = new QGridLayout;
    auto tri = [this, styles](const QString& text, int row, int col) {
        auto* box = new QCheckBox(text, this);
        // Lets the user click back to the third state and so leave the attribute undecided.
        box->setTristate(true);
        connect(box, &QCheckBox::stateChanged, this, &TRVFontDialog::UpdatePreview);
        styles->addWidget(box, row, col);
        return box;
    };
    BoldBox = tri(QStringLiteral("&Fett"), 0, 0);
    ItalicBox = tri(QStringLiteral("&Kursiv"), 0, 1);
    UnderlineBox = tri(QStringLiteral("&Unterstrichen"), 1, 0);
    StrikeOutBox = tri(QStringLiteral("&Durchgestrichen"), 1, 1);
    OverlineBox = tri(QStringLiteral("&Linie über Text"), 2, 0);
    AllCapsBox = tri(QStringLiteral("&Alles Großbuchstaben"), 2, 1);
    layout->addLayout(styles);

    auto* more = new QFormLayout;
    ColorButton = new QPushButton(this);
    connect(ColorButton, &QPushButton::clicked, this, [this] {
        const std::optional<QColor> c = ExecuteColorDialog(RVASettings().ColorDialog, ToQColor(ChosenColor), this);
        // Cancelling changes nothing. Confirming makes the colour known even if it is the same one
        // as before, so ReadInfo then reports it.
        if (c) {
            ChosenColor = FromQColor(*c);
            ColorKnown = true;
            ShowColor();
        }
    });
    more->addRow(QStringLiteral("&Farbe:"), ColorButton);
    auto pair = [this](QSpinBox* spin, QComboBox* combo) {
        auto* row = new QHBoxLayout;
        row->addWidget(spin);
        row->addWidget(combo);
        return row;
    };
    // The spin box holds just the magnitude; the list beside it carries the sign, with index 0 for
    // positive and 1 for negative. Character spacing works the same way.
    ShiftSpin = NewEmptySpin(this, 0, 100);
    ShiftDirection = new QComboBox(this);
    ShiftDirection->addItems({QStringLiteral("hoch"), QStringLiteral("tief")});
    // QFormLayout links a label to its field by itself only when the field is a widget. These rows
    // are layouts, so the shortcut key needs the buddy set here.
    auto buddy = [this](const QString& text, QWidget* field) {
        auto* label = new QLabel(text, this);
        label->setBuddy(field);
        return label;
    };
    more->addRow(buddy(QStringLiteral("&Versatz:"), ShiftSpin), pair(ShiftSpin, ShiftDirection));
    ScaleSpin = NewEmptySpin(this, 1, 1000);
    ScaleSpin->setSuffix(QStringLiteral(" %"));
    more->addRow(QStringLiteral("S&kalierung:"), ScaleSpin);
    SpacingSpin = NewEmptySpin(this, 0, 100);
    SpacingKind = new QComboBox(this);
    SpacingKind->addItems({QStringLiteral("erweitert"), QStringLiteral("schmal")});
    more->addRow(buddy(QStringLiteral("Zeichen&abstand:"), SpacingSpin), pair(SpacingSpin, SpacingKind));
    layout->addLayout(more);

    auto* box = new QGroupBox(QStringLiteral("Vorschau"), this);
    auto* boxLayout = new QVBoxLayout(box);
    Preview = new QLabel(box);
    Preview->setAlignment(Qt::AlignCenter);
    Preview->setTextFormat(Qt::PlainText);
    Preview->setMinimumHeight(48);
    boxLayout->addWidget(Preview);
    layout->addWidget(box);
    connect(NameBox, &QComboBox::currentTextChanged, this, &TRVFontDialog::UpdatePreview);
    connect(SizeBox, &QComboBox::currentTextChanged, this, &TRVFontDialog::UpdatePreview);

    AddOkCancel(layout);
}

// Fills the fields from info, showing those whose mask bit is missing as empty or partially
// checked. ReadInfo reads these states back as "not set".
void TRVFontDialog::SetInfo(const TRVFontInfo& info, const QString& sample)
{
    const int m = info.Mask;
    NameBox->setEditText((m & rvfimFontName) ? info.Name : QString());
    SizeBox->setEditText((m & rvfimSize) ? QString::number(info.Size) : QString());
    SetTri(BoldBox, m & rvfimBold, info.Bold);
    SetTri(ItalicBox, m & rvfimItalic, info.Italic);
    SetTri(UnderlineBox, m & rvfimUnderline, info.Underline);
    SetTri(StrikeOutBox, m & rvfimStrikeout, info.StrikeOut);
    SetTri(OverlineBox, m & rvfimOverline, info.Overline);
    SetTri(AllCapsBox, m & rvfimAllCaps, info.AllCaps);
    ColorKnown = m & rvfimColor;
    // Stored even when the colour is not known; it then serves as the starting colour of the
    // colour dialog.
    ChosenColor = info.Color;
    ShowColor();
    if (m & rvfimVShift) {
        // A shift of -130 becomes 100 with "tief", as the magnitude is capped at the spin box's
        // maximum.
        ShiftSpin->setValue(qMin(std::abs(info.VShift), ShiftSpin->maximum()));
        ShiftDirection->setCurrentIndex(info.VShift < 0 ? 1 : 0);
    } else {
        SetSpinEmpty(ShiftSpin);
    }
    if (m & rvfimCharScale)
        ScaleSpin->setValue(info.CharScale);
    else
        SetSpinEmpty(ScaleSpin);
    if (m & rvfimCharSpacing) {
        SpacingSpin->setValue(qMin(std::abs(info.CharSpacing), SpacingSpin->maximum()));
        SpacingKind->setCurrentIndex(info.CharSpacing < 0 ? 1 : 0);
    } else {
        SetSpinEmpty(SpacingSpin);
    }
    Preview->setText(sample.isEmpty() ? QStringLiteral("AaBbYyZz") : sample.left(60));
    // Setters that change nothing emit no signal, so the preview is refreshed once more after all
    // fields are filled.
    UpdatePreview();
}

// Builds the mask from zero, setting a bit for each field that holds something; values without
// their bit are just defaults.
TRVFontInfo TRVFontDialog::ReadInfo() const
{
    TRVFontInfo info;
    int m = 0;
    const QString name = NameBox->currentText().trimmed();
    if (!name.isEmpty()) {
        m |= rvfimFontName;
        info.Name = name;
    }
    const QString size = SizeBox->currentText().trimmed();
    if (!size.isEmpty()) {
        m |= rvfimSize;
        bool ok = false;
        const int v = size.toInt(&ok);
        // Typed sizes are forced into range: "0" gives 1 and "5000" gives 1638. Text that is not a
        // whole number, such as "abc", gives 10.
        info.Size = ok ? qBound(1, v, 1638) : 10;
    }
    ReadTri(BoldBox, rvfimBold, info.Bold, m);
    ReadTri(ItalicBox, rvfimItalic, info.Italic, m);
    ReadTri(UnderlineBox, rvfimUnderline, info.Underline, m);
    ReadTri(StrikeOutBox, rvfimStrikeout, info.StrikeOut, m);
    ReadTri(OverlineBox, rvfimOverline, info.Overline, m);
    ReadTri(AllCapsBox, rvfimAllCaps, info.AllCaps, m);
    if (ColorKnown) {
        m |= rvfimColor;
        info.Color = ChosenColor;
    }
    // An entered 0 counts as a known shift of none, unlike an empty box, which leaves the
    // attribute out.
    if (!SpinEmpty(ShiftSpin)) {
        m |= rvfimVShift;
        info.VShift = ShiftDirection->currentIndex() == 1 ? -ShiftSpin->value() : ShiftSpin->value();
    }
    if (!SpinEmpty(ScaleSpin)) {
        m |= rvfimCharScale;
        info.CharScale = ScaleSpin->value();
    }
    if (!SpinEmpty(SpacingSpin)) {
        m |= rvfimCharSpacing;
        info.CharSpacing = SpacingKind->currentIndex() == 1 ? -SpacingSpin->value() : SpacingSpin->value();
    }
    info.Mask = m;
    return info;
}

// A known colour is painted as the button's background, red as #ff0000. An unknown one clears the
// style sheet, which restores the normal look.
void TRVFontDialog::ShowColor()
{
    ColorButton->setText(ColorKnown ? QString() : QStringLiteral(" "));
    ColorButton->setStyleSheet(ColorKnown ? QStringLiteral("background-color: %1").arg(ToQColor(ChosenColor).name())
                                          : QString());
    UpdatePreview();
}

void TRVFontDialog::UpdatePreview()
{
    // Guards against a signal that arrives before the constructor has created the label.
    if (!Preview)
        return;
    // Starting from the dialog's own font gives a sensible display for a name or size left empty.
    QFont f = font();
    const QString name = NameBox->currentText().trimmed();
    if (!name.isEmpty())
        f.setFamilies({name});
    bool ok = false;
    const int size = SizeBox->currentText().toInt(&ok);
    // Other sizes keep the dialog's own size, so 100 is not shown as 72; this keeps the preview
    // from growing without bound.
    if (ok && size > 0 && size <= 72)
        f.setPointSize(size);
    // Undecided boxes count as off here. Colour, shift, scaling and spacing do not show in the
    // preview.
    f.setBold(BoldBox->checkState() == Qt::Checked);
    f.setItalic(ItalicBox->checkState() == Qt::Checked);
    f.setUnderline(UnderlineBox->checkState() == Qt::Checked);
    f.setStrikeOut(StrikeOutBox->checkState() == Qt::Checked);
    f.setOverline(OverlineBox->checkState() == Qt::Checked);
    f.setCapitalization(AllCapsBox->checkState() == Qt::Checked ? QFont::AllUppercase : QFont::MixedCase);
    Preview->setFont(f);
}

// Leaves info untouched unless the user confirms. On OK it is replaced as a whole, mask included,
// so the caller must apply only attributes whose bit is set.
bool ExecuteExtendedFontDialog(TRVFontInfo& info, const QString& sample)
{
    TRVFontDialog dialog;
    dialog.AfterConstruction();
    dialog.SetInfo(info, sample);
    if (dialog.ShowModal() != mrOk)
        return false;
    info = dialog.ReadInfo();
    return true;
}
