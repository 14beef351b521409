// Waiting for the output program's PDF: the wait window and the announcement of the file.
#pragma once
#include "uikit/formbase.h"

#include <QDateTime>

class QLabel;
class QTimer;
class TFlatButton;
class TFlatProgressBar;

// The small window that waits until the output program has written a PDF, centred
// over its parent (the screen without one) and as wide as its title needs.
class TFPDFWait : public TForm {
    Q_OBJECT
public:
    explicit TFPDFWait(QWidget* parent = nullptr);

    static constexpr qint64 TimeLimitMs = 180000;

    QString PdfFileName;       // full path of the awaited PDF
    qint64 StartTick = 0;
    bool BreakFlag = false;

    QLabel* Label1 = nullptr;
    TFlatProgressBar* Progress = nullptr;
    TFlatButton* fbreak = nullptr;
    QTimer* Timer1 = nullptr;

    void FormCreate();
    void Timer1Timer();
    void fbreakClick();
    void FormKeyDown(int key);
    bool FormCloseQuery();

protected:
    void FormShow() override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool pdfReady();
    QString findMarker();
    void closeWith(int result);
    qint64 lastSize_ = -1;
    int stableTicks_ = 0;
    // The case-insensitive search of the marker folder runs when the folder changed, or every 30th tick.
    QDateTime markerStamp_;
    QString markerHit_;
    int scanAge_ = 0;
};

// Announces the PDF: its name on the clipboard (text, file list, copied file) and,
// unless dontWait, the wait window and the message with links to folder and file.
void WaitForPDFFile(const QString& fileName, bool dontWait);
// The name with the extension ".PDF".
QString PdfNameOf(const QString& fileName);
