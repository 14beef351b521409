// "Liste drucken/exportieren": a grid list's outputs, its named layouts and the progress.
#pragma once
#include "documents/gridprinter.h"
#include "uikit/formbase.h"

#include <memory>

class QLabel;
class QStackedWidget;
class TExtSpooler;
class TFlatButton;
class TFlatCheckBox;
class TFlatProgressBar;
class TGridOutLayouts;
namespace db { class DataSource; }

// "Liste drucken/exportieren": the outputs of a list print, the named column
// layouts of the grid and the progress of the run.
class TFGridPrinterClass : public TForm {
    Q_OBJECT
public:
    explicit TFGridPrinterClass(QWidget* parent = nullptr);
    ~TFGridPrinterClass() override;

    // ---- choice page
    TI_DBGrid* LayoutGrid;               // column "User", "/bLayout-Name"
    TFlatButton* ButtonNew;              // "Neu"
    TFlatButton* ButtonEdit;             // "Bearbeiten"
    TFlatButton* ButtonDelete;           // "löschen"
    TFlatButton* ButtonUp;               // "nach oben"
    TFlatButton* ButtonDown;             // "nach unten"
    TFlatCheckBox* CheckPrint;           // "Drucken"
    TFlatCheckBox* CheckPdf;             // "Ausgabe in PDF-Datei"
    TFlatCheckBox* CheckOpenPdf;         // "PDF im Anschluss öffnen"
    TFlatCheckBox* CheckCsv;             // "Als CSV(Excel) exportieren"
    TFlatCheckBox* CheckOpenCsv;         // "CSV im Anschluss öffnen"
    TFlatButton* ButtonText;             // "Text"
    TFlatButton* ButtonNext;             // "&Weiter (F3)"
    TFlatButton* ButtonBack;             // "&Zurück"
    // ---- progress page
    TFlatProgressBar* Progress;          // 1 to 1000
    QLabel* LabelProgress;
    TFlatButton* ButtonAbort;            // "&Abbrechen"

    // ---- what the caller gives
    QString Title, HeaderText, FooterText, PdfNamePrefix, CsvFileName;
    db::DataSet* DataSet = nullptr;
    TI_DBGrid* Grid = nullptr;
    TGridTextLayoutMethode* CellText = nullptr;
    std::vector<TGridTextProvider> Providers;
    TGridRowCallback RowCallback;
    int Flags = 0;
    bool CurrentOnly = false;
    TReportGridResult Result;

    // Hides the parts the caller's bits ask to hide.
    void ApplyCallerFlags();
    bool Running() const { return running_; }
    bool ProgressPageShown() const;
    TGridOutLayouts& Layouts() const { return *layouts_; }
    QString GridLayoutsKey() const { return gridKey_; }
    // The temporary layout base (absolute, without ".COL").
    static QString TemporaryLayoutBase();

    // ---- operations
    void ApplyLayout();                  // the current layout onto the grid
    void NewLayout();                    // "Neu"
    void EditLayout();                   // "Bearbeiten"
    void DeleteLayout();                 // "löschen"
    void MoveLayout(int direction);      // "nach oben" (-1), "nach unten" (+1)
    void SaveLayouts();
    void TextClick();                    // "Text"
    void CheckClick();                   // the rules of the check boxes
    // The flag word of the choices (step 2 of "&Weiter (F3)").
    int ChosenFlags() const;
    void NextClick();                    // "&Weiter (F3)"
    void BackClick();                    // "&Zurück"
    void AbortClick();                   // "&Abbrechen"
    // Runs the outputs of `Flags`; with progress the callback counts and may cancel.
    void RunOutputs(bool withProgress);
    void ProgressStep(bool& cancel);

protected:
    void FormShow() override;
    void FormClose(TCloseAction& action) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls();
    void layoutChanged(const QString& proposal, bool append);
    void writeHeader(TExtSpooler& spooler);
    void restoreGridLayout();

    QStackedWidget* pages_ = nullptr;
    std::unique_ptr<TGridOutLayouts> layouts_;
    std::unique_ptr<db::DataSource> layoutSource_;
    QString gridKey_;
    QString savedLayoutKey_;
    bool shown_ = false;
    bool autoSizeOff_ = false;
    bool running_ = false;
    bool cancelRequested_ = false;
    bool applying_ = false;
};
