// Hover windows that show a long text as a picture, and the panel that opens one.
#pragma once
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QTextDocument;
class QTimer;
class TExternalOrderLongDraw;

// A borderless window that shows a rendered picture next to an anchor, opens and
// closes with a short zoom and runs its own loop until a move, a click, the wheel
// or a key dismisses it. It is shown without activation.
class TCustomModalHover : public QWidget {
    Q_OBJECT
public:
    TCustomModalHover(QWidget* owner, int maxSize, const QString& text);
    ~TCustomModalHover() override;

    bool CanCloseNow = false;
    bool CloseRequested = false;
    bool Showing = false;   // fully open, input watched
    QString HoverText;
    int MaxSize = 0;
    QLabel* Image321 = nullptr;
    // The rendered picture (as the window shows it).
    QImage Picture() const { return picture_; }

    // Renders the picture and sizes the window; called once after construction.
    void Render();
    void RequestClose();
    virtual void AfterShow() {}
    virtual void BeforeClose() {}

protected:
    virtual bool RenderTo(QImage& bitmap, const QString& text) = 0;
    void closeEvent(QCloseEvent* e) override;

private:
    QImage picture_;
};

// Renders a rich-text document into the picture; " und mehr.." marks a cut text.
class TRVCustomModalHover : public TCustomModalHover {
    Q_OBJECT
public:
    using TCustomModalHover::TCustomModalHover;

protected:
    bool RenderTo(QImage& bitmap, const QString& text) override;
    virtual void LoadContent(QTextDocument* report, const QString& text) = 0;
    virtual void DrawOverlay(QImage& bitmap) { Q_UNUSED(bitmap); }
};

// The long text of a file; a text not printed is marked so.
class TRVPartLongModalHover : public TRVCustomModalHover {
    Q_OBJECT
public:
    using TRVCustomModalHover::TRVCustomModalHover;
    bool NotPrinted = false;

protected:
    void LoadContent(QTextDocument* report, const QString& fileName) override;
    void DrawOverlay(QImage& bitmap) override;
};

using THoverFactory = std::function<TCustomModalHover*(int maxSize, const QString& text)>;
// Opens a hover beside the anchor (screen coordinates) and returns when it is dismissed.
void ShowModalHover(const THoverFactory& create, const QRect& anchorRect, const QString& text, int maxSize);
void ShowLongTextHover(const QString& fileName, const QRect& screenRect);
// The open hover window (none when none is open).
TCustomModalHover* OpenHover();

// A small panel that shows by an icon whether a long-text file exists and opens
// its hover when the mouse rests on it.
class TL2Preview : public QWidget {
    Q_OBJECT
public:
    explicit TL2Preview(QWidget* parent = nullptr);
    ~TL2Preview() override;

    QString FileName() const { return fileName_; }
    // Keeps the name only when the file exists.
    void SetFileName(const QString& fileName);
    TExternalOrderLongDraw* IconDraw() const { return iconDraw_.get(); }
    bool HoverShowing = false;
    std::function<void()> OnClick;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void HoverNow();
    QString fileName_;
    std::unique_ptr<TExternalOrderLongDraw> iconDraw_;
    QTimer* hoverTimer_ = nullptr;
};
