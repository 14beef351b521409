// The long-text print preview: pages, zoom and page navigation.
#include "longtext/printing/rvpreview.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include "longtext/printing/printactions.h"
#include "longtext/printing/rvprint.h"
#include "uikit/altletters.h"
#include "uikit/placement.h"

namespace {

// Shows the pages of a print component in a Qt preview widget, with zoom, page buttons and
// optional page set-up. SetPrint passes the paper layout to the internal printer and asks the
// widget to refresh; the widget then requests the pages, and PaintPages draws them through the
// component. Navigation and zoom act on the widget alone, and the label and buttons are updated
// from its current page and page count. The print button only closes the window with mrOk, leaving
// the printing to the caller. The window's placement is loaded and saved under the key below.
const char kPlacement[] = "RV.TfrmRVPreview";

QPushButton* Button(QWidget* parent, QBoxLayout* row, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    row->addWidget(b);
    return b;
}

} // namespace

TfrmRVPreview::TfrmRVPreview(QWidget* parent) : TForm(parent), printer_(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    SetName(QStringLiteral("frmRVPreview"));
    SetCaption(QStringLiteral("Druckvorschau"));
    resize(800, 700);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* tools = new QWidget(this);
    tools->setObjectName(QStringLiteral("pnlTools"));
    tools->setAttribute(Qt::WA_OpaquePaintEvent, false);
    auto* row = new QHBoxLayout(tools);
    row->setContentsMargins(4, 4, 4, 4);
    cmbZoom = new QComboBox(tools);
    cmbZoom->setObjectName(QStringLiteral("cmbZoom"));
    cmbZoom->addItems({QStringLiteral("200%"), QStringLiteral("150%"), QStringLiteral("100%"), QStringLiteral("75%"),
                       QStringLiteral("50%"), QStringLiteral("25%"), QStringLiteral("10%"),
                       QStringLiteral("Seitenbreite"), QStringLiteral("Ganze Seite")});
    cmbZoom->setMaxVisibleItems(10);
    row->addWidget(cmbZoom);
    btnFirst = Button(tools, row, "btnFirst", QStringLiteral("|<"));
    btnPrior = Button(tools, row, "btnPrior", QStringLiteral("<"));
    lblPage = new QLabel(tools);
    lblPage->setObjectName(QStringLiteral("lblPage"));
    row->addWidget(lblPage);
    btnNext = Button(tools, row, "btnNext", QStringLiteral(">"));
    btnLast = Button(tools, row, "btnLast", QStringLiteral(">|"));
    row->addStretch(1);
    btnPageSetup = Button(tools, row, "btnPageSetup", QStringLiteral("Seite einrichten..."));
    // Stays hidden until SetPageSetupAction supplies an action.
    btnPageSetup->setVisible(false);
    btnPrint = Button(tools, row, "btnPrint", QStringLiteral("&Drucken"));
    btnClose = Button(tools, row, "btnClose", QStringLiteral("Schließen"));
    layout->addWidget(tools);

    // With full page on, painting starts at the corner of the paper instead of the printable area.
    printer_->setFullPage(true);
    Preview = new QPrintPreviewWidget(printer_.get(), this);
    Preview->setObjectName(QStringLiteral("Preview"));
    layout->addWidget(Preview, 1);
    connect(Preview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* p) { PaintPages(p); });
    // The current page can also change inside the widget, by scrolling for instance, so the label
    // follows this signal as well as the buttons.
    connect(Preview, &QPrintPreviewWidget::previewChanged, this, [this] { UpdatePageLabel(); });
    connect(btnFirst, &QPushButton::clicked, this, [this] { First(); });
    connect(btnPrior, &QPushButton::clicked, this, [this] { Prior(); });
    connect(btnNext, &QPushButton::clicked, this, [this] { Next(); });
    connect(btnLast, &QPushButton::clicked, this, [this] { Last(); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(btnClose, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    connect(btnPageSetup, &QPushButton::clicked, this, [this] { PageSetupClick(); });
    connect(cmbZoom, &QComboBox::currentTextChanged, this, [this](const QString& t) { SetZoomText(t); });
    // Set after the connection above, so that the change from the first item, 200%, runs
    // SetZoomText and the widget really starts at 100%.
    cmbZoom->setCurrentText(QStringLiteral("100%"));
    GiveFreeAltLetters(this);
    LoadFormPlacement(this, QString(), QLatin1String(kPlacement), -1, 0);
}

// Defined here because unique_ptr needs the complete QPrinter type to delete it.
TfrmRVPreview::~TfrmRVPreview() = default;

// Also serves as the refresh after a layout change, when it is called again with the same
// component. With null the preview has nothing to draw and the printer keeps its last layout.
void TfrmRVPreview::SetPrint(TRVPrint* print)
{
    print_ = print;
    if (print) {
        QPageLayout layout = print->PageLayout();
        // The minimum goes down first, because a standard page layout does not accept margins
        // below its minimum.
        layout.setMinimumMargins(QMarginsF(0, 0, 0, 0));
        layout.setMargins(QMarginsF(0, 0, 0, 0));
        printer_->setPageLayout(layout);
    }
    // This triggers PaintPages, so print_ and the printer's layout must already be set. The label
    // comes afterwards because the page count is known only then.
    Preview->updatePreview();
    UpdatePageLabel();
}

void TfrmRVPreview::SetPrintEnabled(bool enabled, const QString& offReason)
{
    btnPrint->setEnabled(enabled);
    btnPrint->setToolTip(enabled ? QString() : offReason);
}

void TfrmRVPreview::SetPageSetupAction(TrvActionPageSetup* action)
{
    pageSetup_ = action;
    btnPageSetup->setVisible(action != nullptr);
}

// Draws every page in one go whenever the widget asks for its contents. The printer begins on page
// 1, so newPage runs only between pages: three pages need two calls.
void TfrmRVPreview::PaintPages(QPrinter* printer)
{
    if (!print_)
        return;
    QPainter painter(printer);
    for (int n = 1; n <= print_->PagesCount(); ++n) {
        if (n > 1)
            printer->newPage();
        print_->DrawPage(n, &painter, true);
    }
}

void TfrmRVPreview::First() { Preview->setCurrentPage(1); UpdatePageLabel(); }
// Clamped at page 1, since PageUp gets here even while the button is disabled.
void TfrmRVPreview::Prior() { Preview->setCurrentPage(std::max(1, CurrentPage() - 1)); UpdatePageLabel(); }
// Clamped at the last page for the same reason, as PageDown bypasses the button.
void TfrmRVPreview::Next() { Preview->setCurrentPage(std::min(PageCount(), CurrentPage() + 1)); UpdatePageLabel(); }
void TfrmRVPreview::Last() { Preview->setCurrentPage(PageCount()); UpdatePageLabel(); }
int TfrmRVPreview::CurrentPage() const { return Preview->currentPage(); }
int TfrmRVPreview::PageCount() const { return Preview->pageCount(); }

void TfrmRVPreview::SetZoomText(const QString& text)
{
    // Changing the combo emits its signal and runs this method once more with the same text. The
    // texts then match, so the nesting ends there. A text that is not in the list leaves the combo
    // alone, but its percentage is still applied below.
    if (cmbZoom->currentText() != text)
        cmbZoom->setCurrentText(text);
    if (text == QLatin1String("Seitenbreite")) {
        Preview->fitToWidth();
    } else if (text == QLatin1String("Ganze Seite")) {
        Preview->fitInView();
    } else {
        bool ok = false;
        // "75%" becomes 75 and then a factor of 0.75. Text that is no positive whole number leaves
        // the zoom unchanged.
        const int percent = QString(text).remove(QLatin1Char('%')).toInt(&ok);
        if (ok && percent > 0) {
            Preview->setZoomMode(QPrintPreviewWidget::CustomZoom);
            Preview->setZoomFactor(percent / 100.0);
        }
    }
}

// On page 1 of 3 only the forward buttons are enabled, on page 3 only the backward ones, and with
// a single page none of the four.
void TfrmRVPreview::UpdatePageLabel()
{
    lblPage->setText(QStringLiteral("Seite %1 von %2").arg(CurrentPage()).arg(PageCount()));
    btnFirst->setEnabled(CurrentPage() > 1);
    btnPrior->setEnabled(CurrentPage() > 1);
    btnNext->setEnabled(CurrentPage() < PageCount());
    btnLast->setEnabled(CurrentPage() < PageCount());
}

void TfrmRVPreview::PageSetupClick()
{
    if (!pageSetup_)
        return;
    // Page set-up works without an editor, so no target is passed. It returns no result, so the
    // steps below run even if the user cancelled.
    pageSetup_->ExecuteOn(nullptr);
    if (print_) {
        // New paper or margins can move the page breaks, so the pages are formatted again before
        // SetPrint redraws them.
        print_->FormatPages();
        SetPrint(print_);
    }
}

void TfrmRVPreview::FormClose(TCloseAction& action)
{
    Q_UNUSED(action);
    // Uses the same key and arguments as the load in the constructor; the two must stay in step
    // for the placement to be found again.
    SaveFormPlacement(this, QString(), QLatin1String(kPlacement), -1, 0);
}

void TfrmRVPreview::keyPressEvent(QKeyEvent* event)
{
    // Escape gives the same result as the close button. The page keys are handled here too, and
    // other keys go on to the base class.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        SetModalResult(mrCancel);
        return;
    }
    if (event->key() == Qt::Key_PageDown) {
        Next();
        return;
    }
    if (event->key() == Qt::Key_PageUp) {
        Prior();
        return;
    }
    TForm::keyPressEvent(event);
}
