// The one progress window, callable from any thread.
#pragma once
#include <QString>
#include <QWidget>

#include "platform/colors.h"
#include "uikit/formbase.h"

// A one-line HTML label that ends in "..." when the text is wider than it.
class TProgressLabel : public QWidget {
    Q_OBJECT
public:
    explicit TProgressLabel(QWidget* parent = nullptr);
    const QString& HTMLText() const { return text_; }
    void SetHTMLText(const QString& html);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

// A flat bar whose done part is filled with its colour.
class TFlatProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit TFlatProgressBar(QWidget* parent = nullptr);
    int Min() const { return min_; }
    int Max() const { return max_; }
    int Position() const { return position_; }
    void SetRange(int minimum, int maximum);
    void SetPosition(int position);
    TColor Color() const { return color_; }
    void SetColor(TColor c) { color_ = c; update(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int min_ = 0, max_ = 100, position_ = 0;
    TColor color_ = 0xCAFFFF;
};

// The progress window "Fortschritt..": a label over a bar in a light blue frame.
class TFPercenter : public TForm {
    Q_OBJECT
public:
    explicit TFPercenter(QWidget* parent = nullptr);
    QWidget* Client = nullptr;            // the white 317 x 53 area
    TProgressLabel* HTMLabel1 = nullptr;
    TFlatProgressBar* FlatProgressBar = nullptr;
};

// The one progress window. These four may be called on any thread: each call
// records the wanted state; the GUI thread applies it at once, other threads
// post one update (unless one is pending) and return without waiting.
// Values below 1 are raised to 1.
void ShowProgress(const QString& html, int minimum, int maximum, int position);
// Only while the window is shown: a non-empty text replaces the label's.
void StepProgress(const QString& html, int position);
void CloseProgress();
// The window, when one exists (GUI thread).
TFPercenter* ProgressWindow();
// Whether an update posted by another thread waits for the GUI thread.
bool ProgressUpdatePending();
// Updates applied from posted events so far.
int ProgressUpdatesApplied();

// Reports the insertion of grid lines in the progress window; releasing it
// closes the window.
class TDataGridLinesCallBack {
public:
    TDataGridLinesCallBack() = default;
    TDataGridLinesCallBack(const TDataGridLinesCallBack&) = delete;
    TDataGridLinesCallBack& operator=(const TDataGridLinesCallBack&) = delete;
    ~TDataGridLinesCallBack();
    // flag above 0: nothing; n of total lines.
    void LineCallback(int flag, int n, int total);
};
