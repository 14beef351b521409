// Printing a set of files in a chosen order on a thread, and its window.
#pragma once
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <functional>

#include "uikit/formbase.h"

class QTableWidget;
class TDCFloatEdit;
class TFlatButton;
class TSBHTM;

// One print job: the file to the printer, one copy; answers the failure text, empty when printed.
using TPrintJobFunction = std::function<QString(const QString& Printer, const QString& FileName)>;
QString RunPrintJob(const QString& Printer, const QString& FileName);
// A test hook receives the jobs instead of CUPS; empty restores CUPS.
void SetPrintJobHook(TPrintJobFunction hook);

class TFBatchPrintSetup;

// Prints a file set on its own thread: per file and copy a job and the pause,
// reporting marks to the window by queued calls.
class TPrintProcess : public QThread {
public:
    TPrintProcess(const QStringList& Files, const QString& Printer, int Copies, int PauseMs,
                  TFBatchPrintSetup* Window);
    void Stop() { stop_ = true; }
    bool Stopped() const { return stop_; }

protected:
    void run() override;

private:
    void Mark(int n, int k, const QString& failures = QString());
    QStringList files_;
    QString printer_;
    int copies_, pauseMs_;
    QPointer<TFBatchPrintSetup> window_;
    std::atomic<bool> stop_{false};
};

// "Auswahl (Reihenfolge Drag & Drop)": which files to print in which order, and the pause.
class TFBatchPrintSetup : public TForm {
    Q_OBJECT
public:
    explicit TFBatchPrintSetup(QWidget* parent = nullptr);
    ~TFBatchPrintSetup() override;

    TSBHTM* HTMLabel2;
    QTableWidget* ED;
    TSBHTM* HTMLabel1;
    TDCFloatEdit* dpause;
    TFlatButton *FlatButton1, *fclose;

    QStringList Files;
    QList<bool> Marks;
    QStringList Texts;

    void Fill();
    // Moves a row; its file, mark and text follow.
    void MoveRow(int From, int To);
    void fcloseClick();
    // A mark of the printing thread (main thread).
    void PrintMark(int n, int k, const QString& failures);
    TPrintProcess* Process() const { return process_; }
    static QString CellText(const QString& text);

protected:
    void FormShow() override;
    void FormClose(TCloseAction& Action) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ReadMarks();
    TPrintProcess* process_ = nullptr;
    bool moving_ = false;
};

// Opens the window for the files (roots resolved), the preselected rows ticked.
void ShowBatchPrint(const QStringList& Files, const QList<int>& Preselected, const QStringList& DisplayTexts);
void CloseBatchPrint();
TFBatchPrintSetup* BatchPrintWindow();
// Stops every printing thread and waits up to 10 s for each (program end).
void FinalizeBatchPrint();
