// The long-text print preview: pages, zoom and page navigation.
#pragma once
#include <QPointer>
#include <memory>

#include "uikit/formbase.h"

class QComboBox;
class QLabel;
class QPrintPreviewWidget;
class QPrinter;
class QPushButton;
class TRVPrint;
class TrvActionPageSetup;

// The print preview: the print component's pages with zoom and page
// navigation; "Drucken" closes it with OK, "Seite einrichten..." runs the page
// set-up and lays the pages out again. Size and position are kept under
// "RV.TfrmRVPreview".
class TfrmRVPreview : public TForm {
    Q_OBJECT
public:
    explicit TfrmRVPreview(QWidget* parent = nullptr);
    ~TfrmRVPreview() override;

    QComboBox* cmbZoom = nullptr;
    QPushButton* btnFirst = nullptr;
    QPushButton* btnPrior = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnLast = nullptr;
    QLabel* lblPage = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnPageSetup = nullptr;
    QPushButton* btnClose = nullptr;
    QPrintPreviewWidget* Preview = nullptr;

    // Shows the component's pages (call again after a new layout).
    void SetPrint(TRVPrint* print);
    TRVPrint* Print() const { return print_; }
    // "Drucken" on or off; off, its tool tip gives the reason when there is one.
    void SetPrintEnabled(bool enabled, const QString& offReason = {});
    // Shows the page set-up button for the command.
    void SetPageSetupAction(TrvActionPageSetup* action);
    void First();
    void Prior();
    void Next();
    void Last();
    int CurrentPage() const;
    int PageCount() const;
    // One of the zoom box's entries ("100%", "Seitenbreite", "Ganze Seite").
    void SetZoomText(const QString& text);

protected:
    void FormClose(TCloseAction& action) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void PaintPages(QPrinter* printer);
    void UpdatePageLabel();
    void PageSetupClick();
    std::unique_ptr<QPrinter> printer_;
    QPointer<TRVPrint> print_;
    QPointer<TrvActionPageSetup> pageSetup_;
};
