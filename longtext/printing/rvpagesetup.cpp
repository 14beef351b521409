// "Seite einrichten": paper, orientation, margins, header, footer and first page number.
#include "longtext/printing/rvpagesetup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "foundation/messagebox.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/printing/rvprint.h"
#include "uikit/altletters.h"

namespace {

// Builds the page set-up window and moves values between its controls, a print component and the
// shared header, footer and first page number settings. Init fills the controls, OK closes the
// window only if CheckMargins passes, and Apply then has to be called to write the values back.
// The component holds margins in millimetres; the boxes may show inches, so every crossing between
// the two converts according to inches_. The paper list and paperIds_ run in parallel, and a combo
// index is used to look up the page size id.
std::function<bool(QFont&)>& FontChooser()
{
    static std::function<bool(QFont&)> chooser;
    return chooser;
}

constexpr double kMmPerInch = 25.4;

QDoubleSpinBox* MarginBox(QWidget* parent, const char* name)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    // The range is the same for both units; SetInches changes the decimals but not these limits.
    box->setRange(0, 1000);
    box->setDecimals(1);
    return box;
}

} // namespace

TfrmRVPageSetup::TfrmRVPageSetup(QWidget* parent) : TForm(parent)
{
    SetName(QStringLiteral("frmRVPageSetup"));
    SetCaption(QStringLiteral("Seite einrichten"));
    auto* layout = new QVBoxLayout(this);

    auto* paperRow = new QHBoxLayout;
    lblPaper = new QLabel(QStringLiteral("Papier:"), this);
    cmbPaper = new QComboBox(this);
    cmbPaper->setObjectName(QStringLiteral("cmbPaper"));
    lblPaper->setBuddy(cmbPaper);
    paperRow->addWidget(lblPaper);
    paperRow->addWidget(cmbPaper, 1);
    layout->addLayout(paperRow);

    auto* orientation = new QHBoxLayout;
    rbPortrait = new QRadioButton(QStringLiteral("Hochformat"), this);
    rbLandscape = new QRadioButton(QStringLiteral("Querformat"), this);
    rbPortrait->setChecked(true);
    orientation->addWidget(rbPortrait);
    orientation->addWidget(rbLandscape);
    orientation->addStretch(1);
    layout->addLayout(orientation);

    gbMargins = new QGroupBox(QStringLiteral("Ränder (mm)"), this);
    auto* margins = new QGridLayout(gbMargins);
    seLeft = MarginBox(gbMargins, "seLeft");
    seRight = MarginBox(gbMargins, "seRight");
    seTop = MarginBox(gbMargins, "seTop");
    seBottom = MarginBox(gbMargins, "seBottom");
    margins->addWidget(new QLabel(QStringLiteral("Links:"), gbMargins), 0, 0);
    margins->addWidget(seLeft, 0, 1);
    margins->addWidget(new QLabel(QStringLiteral("Rechts:"), gbMargins), 0, 2);
    margins->addWidget(seRight, 0, 3);
    margins->addWidget(new QLabel(QStringLiteral("Oben:"), gbMargins), 1, 0);
    margins->addWidget(seTop, 1, 1);
    margins->addWidget(new QLabel(QStringLiteral("Unten:"), gbMargins), 1, 2);
    margins->addWidget(seBottom, 1, 3);
    layout->addWidget(gbMargins);

    // Header and footer get identical controls from one loop; hf points at the member struct that
    // receives them.
    for (auto [hf, caption] : {std::pair{&Header, QStringLiteral("Kopfzeile")},
                               std::pair{&Footer, QStringLiteral("Fußzeile")}}) {
        hf->Group = new QGroupBox(caption, this);
        auto* form = new QFormLayout(hf->Group);
        hf->Text = new QLineEdit(hf->Group);
        auto* textRow = new QHBoxLayout;
        textRow->addWidget(hf->Text, 1);
        hf->Font = new QPushButton(QStringLiteral("Schrift..."), hf->Group);
        hf->Font->setAutoDefault(false);
        textRow->addWidget(hf->Font);
        form->addRow(QStringLiteral("Text:"), textRow);
        hf->Alignment = new QComboBox(hf->Group);
        // The item order is part of the data: Apply stores the index as the alignment, so 0 is
        // left, 1 is right and 2 is centred. Reordering the items would change the meaning of
        // stored values.
        hf->Alignment->addItems({QStringLiteral("Links"), QStringLiteral("Rechts"), QStringLiteral("Zentriert")});
        form->addRow(QStringLiteral("Ausrichtung:"), hf->Alignment);
        hf->OnFirstPage = new QCheckBox(QStringLiteral("Auf der ersten Seite drucken"), hf->Group);
        form->addRow(hf->OnFirstPage);
        layout->addWidget(hf->Group);
        // A plain copy of the pointer for the lambda, which runs long after this loop pass has
        // ended. It points at a member of the window, so it stays valid as long as the window
        // does.
        THFControls* target = hf;
        connect(hf->Font, &QPushButton::clicked, this, [this, target] {
            // The choice is made on a copy, so cancelling leaves ChosenFont as it was. An accepted
            // font stays in the window until Apply stores it.
            QFont font = target->ChosenFont;
            bool ok = false;
            if (FontChooser())
                ok = FontChooser()(font);
            else
                font = QFontDialog::getFont(&ok, target->ChosenFont, this, QStringLiteral("Schrift"));
            if (ok)
                target->ChosenFont = font;
        });
    }

    auto* firstRow = new QHBoxLayout;
    firstRow->addWidget(new QLabel(QStringLiteral("Erste Seitennummer:"), this));
    seFirstPage = new QSpinBox(this);
    seFirstPage->setObjectName(QStringLiteral("seFirstPage"));
    // Zero and negative numbers are allowed as the first page number.
    seFirstPage->setRange(-999999, 999999);
    firstRow->addWidget(seFirstPage);
    firstRow->addStretch(1);
    layout->addLayout(firstRow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    btnOk->setDefault(true);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    // A refused margin check leaves the window open with its values intact. Nothing is applied
    // here; the component changes only through Apply.
    connect(btnOk, &QPushButton::clicked, this, [this] {
        if (CheckMargins())
            SetModalResult(mrOk);
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    GiveFreeAltLetters(this);
    SetEscapeCancels(true);   // Esc is "Abbrechen"
}

// Converts the shown margins in place, so the same lengths stay on display in the other unit. The
// early return matters: converting twice for the same unit would scale the values again.
void TfrmRVPageSetup::SetInches(bool inches)
{
    if (inches == inches_)
        return;
    const double f = inches ? 1 / kMmPerInch : kMmPerInch;
    for (QDoubleSpinBox* box : {seLeft, seRight, seTop, seBottom}) {
        // The value is read before the decimals change, because setDecimals rounds what the box
        // holds. Going from 0.79 inches to millimetres, rounding first would give 0.8 and then
        // 20.3 instead of 20.1.
        const double v = box->value() * f;
        // The decimals must be set before the new value, which is rounded to them: 20 mm becomes
        // 0.787 inches and shows as 0.79, but with one decimal it would show as 0.8.
        box->setDecimals(inches ? 2 : 1);
        box->setValue(v);
    }
    inches_ = inches;
    gbMargins->setTitle(inches ? QStringLiteral("Ränder (Zoll)") : QStringLiteral("Ränder (mm)"));
}

// Can be called again for another component, since the paper list is rebuilt each time. The unit
// set by SetInches is kept, so the two calls may come in either order.
bool TfrmRVPageSetup::Init(TRVPrint* print)
{
    if (!print)
        return false;
    cmbPaper->clear();
    paperIds_.clear();
    const QString name = print->Sink.Printer;
    const QPrinterInfo info = name.isEmpty() || name == QLatin1String("Default") ? QPrinterInfo::defaultPrinter()
                                                                                  : QPrinterInfo::printerInfo(name);
    // With no matching printer the list stays empty. The paper choice is then hidden, and Apply
    // leaves the component's paper size alone.
    QList<QPageSize> sizes = info.isNull() ? QList<QPageSize>() : info.supportedPageSizes();
    for (const QPageSize& size : std::as_const(sizes)) {
        cmbPaper->addItem(size.name());
        // Appended together with the combo item, so that both lists keep the same index.
        paperIds_ << int(size.id());
    }
    const int current = int(paperIds_.indexOf(int(print->PageSize.id())));
    if (current >= 0)
        cmbPaper->setCurrentIndex(current);
    const bool paperKnown = !paperIds_.isEmpty();
    lblPaper->setVisible(paperKnown);
    cmbPaper->setVisible(paperKnown);
    (print->Orientation == QPageLayout::Landscape ? rbLandscape : rbPortrait)->setChecked(true);
    // The component's margins are in millimetres; 25.4 mm is shown as 1 when the window is set to
    // inches.
    const double f = inches_ ? 1 / kMmPerInch : 1;
    seLeft->setValue(print->LeftMarginMM * f);
    seRight->setValue(print->RightMarginMM * f);
    seTop->setValue(print->TopMarginMM * f);
    seBottom->setValue(print->BottomMarginMM * f);
    for (auto [hf, info] : {std::pair{&Header, &GetHeaderInfo()}, std::pair{&Footer, &GetFooterInfo()}}) {
        hf->Text->setText(info->Text);
        hf->ChosenFont = info->Font;
        // A stored alignment other than 1 or 2 is shown as left, so the combo always has a valid
        // selection.
        hf->Alignment->setCurrentIndex(info->Alignment == 1 ? 1 : info->Alignment == 2 ? 2 : 0);
        hf->OnFirstPage->setChecked(info->PrintOnFirstPage);
    }
    seFirstPage->setValue(RVAFirstPageNumber());
    return true;
}

// The paper size as it will lie on the page, in millimetres. Without a selected paper it falls
// back to A4. The listed sizes are upright, so landscape swaps the sides: 210 x 297 becomes 297 x
// 210.
QSizeF TfrmRVPageSetup::PaperMM() const
{
    const int i = cmbPaper->currentIndex();
    const QPageSize size = i >= 0 && i < paperIds_.size() ? QPageSize(QPageSize::PageSizeId(paperIds_.at(i)))
                                                          : QPageSize(QPageSize::A4);
    QSizeF mm = size.size(QPageSize::Millimeter);
    if (rbLandscape->isChecked())
        mm.transpose();
    return mm;
}

// Subtracts each pair of margins from the paper side and needs at least 10 mm left in both
// directions. On upright A4, 100 and 100 leave 210 - 200 = 10 and pass, while 100.5 and 100 leave
// 9.5 and are refused. Inches are converted first, so the limit is the same in both units.
bool TfrmRVPageSetup::CheckMargins()
{
    const double f = inches_ ? kMmPerInch : 1;
    const QSizeF mm = PaperMM();
    if (mm.width() - (seLeft->value() + seRight->value()) * f < 10
        || mm.height() - (seTop->value() + seBottom->value()) * f < 10) {
        SBShowMessage(QStringLiteral("Die Ränder lassen weniger als 1 cm für den Text. Bitte kleinere Ränder eingeben."));
        return false;
    }
    return true;
}

// Writes the values without checking them, so callers should get here only after OK has accepted
// the margins. Header, footer and first page number are shared settings rather than part of the
// component, so they change for every user of them.
void TfrmRVPageSetup::Apply(TRVPrint* print)
{
    if (!print)
        return;
    const int i = cmbPaper->currentIndex();
    // Skipped when no paper could be listed; the component then keeps its page size.
    if (i >= 0 && i < paperIds_.size())
        print->PageSize = QPageSize(QPageSize::PageSizeId(paperIds_.at(i)));
    print->Orientation = rbLandscape->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait;
    const double f = inches_ ? kMmPerInch : 1;
    print->LeftMarginMM = seLeft->value() * f;
    print->RightMarginMM = seRight->value() * f;
    print->TopMarginMM = seTop->value() * f;
    print->BottomMarginMM = seBottom->value() * f;
    for (auto [hf, info] : {std::pair{&Header, &GetHeaderInfo()}, std::pair{&Footer, &GetFooterInfo()}}) {
        info->Text = hf->Text->text();
        info->Font = hf->ChosenFont;
        info->Alignment = static_cast<unsigned char>(hf->Alignment->currentIndex());
        info->PrintOnFirstPage = hf->OnFirstPage->isChecked();
    }
    // The function returns a reference, so this assignment changes the shared number itself.
    RVAFirstPageNumber() = seFirstPage->value();
}
