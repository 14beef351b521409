// The print component: a long text laid out on pages once, drawn on any device and printed.
#pragma once
#include <QList>
#include <QObject>
#include <QPageLayout>
#include <QPageSize>
#include <QRect>
#include <functional>
#include <memory>

#include "longtext/printing/printsink.h"

class QPaintDevice;
class QPainter;
class QTextDocument;
class TRVPrint;

// Runs before a page's text is painted (preview and paper): the page number,
// the painter, whether it paints a preview, the page and the text-area
// rectangles in the painter's device pixels.
using TRVPagePrepaintEvent = std::function<void(TRVPrint* sender, int page, QPainter* painter, bool preview,
                                                const QRect& pageRect, const QRect& textRect)>;

// The print component: a copy of a document laid out on pages once, at one
// resolution, and drawn scaled onto any device, so that the page count, the
// preview and the paper agree.
class TRVPrint : public QObject {
    Q_OBJECT
public:
    explicit TRVPrint(QObject* parent = nullptr);
    ~TRVPrint() override;

    // Page margins in millimetres.
    qreal LeftMarginMM = 20, RightMarginMM = 20, TopMarginMM = 20, BottomMarginMM = 20;
    // Kept for the callers; the single layout makes preview and paper agree anyway.
    bool PreviewCorrection = true;
    // Text is clipped at the text area (else only at the page's slice of the document).
    bool ClipMargins = true;
    QPageSize PageSize{QPageSize::A4};
    QPageLayout::Orientation Orientation = QPageLayout::Portrait;
    // The current printer and where the next print goes (title, copies and collation are set per print).
    TPrintSink Sink;
    TRVPagePrepaintEvent OnPagePrepaint;

    // Takes a copy of the document (none: an empty one); the pages are laid out by FormatPages.
    void AssignSource(const QTextDocument* doc);
    QTextDocument* Document() const { return doc_.get(); }
    // Lays the copy out on pages; answers the page count (0 for an empty document).
    int FormatPages();
    int PagesCount() const { return pages_; }
    // The first document position of each page (page 1 at index 0).
    QList<int> PageStarts() const { return starts_; }

    QPageLayout PageLayout() const;
    // The page and its text area in the device's pixels.
    QRect PageRect(const QPaintDevice* device) const;
    QRect TextRect(const QPaintDevice* device) const;

    // The page handler, then page n (1-based) in the text area.
    void DrawPage(int page, QPainter* painter, bool preview);
    // Prints every page, or pages from..to, through the sink (EPrintError on refusal).
    void Print(const QString& title, int copies, bool collate);
    void PrintPages(int from, int to, const QString& title, int copies, bool collate);

private:
    QSizeF TextSizeAt(qreal dpi) const;
    std::unique_ptr<QTextDocument> doc_;
    int pages_ = 0;
    qreal layoutDpi_ = 96;
    QSizeF textSize_;
    QList<int> starts_;
};
