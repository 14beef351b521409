// The message box's label: a small HTML text with links, sized to fit.
#pragma once
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/colors.h"

class QTextDocument;

// How a control sits in its parent.
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TAutoSizeType { asVertical, asHorizontal, asBoth };
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum TTextVAlign { tvaTop, tvaCenter, tvaBottom };

// The label of the message box: draws a small HTML text (bold, italic,
// underline, font colour and size, line breaks, links) with Qt rich text,
// sizes itself to it, shows a hand cursor over links and opens a clicked
// link with its program.
class TSBHTM : public QWidget {
    Q_OBJECT
public:
    explicit TSBHTM(QWidget* owner = nullptr);
    ~TSBHTM() override;

    TAlign Align() const { return align_; }
    void SetAlign(TAlign a) { align_ = a; update(); }
    bool AutoSizing() const { return autoSizing_; }
    // With AutoSizing on: the width becomes 6 for left or right alignment, the
    // height 6 for top or bottom alignment; the next paint grows it again.
    void SetAutoSizing(bool v);
    TAutoSizeType AutoSizeType() const { return autoSizeType_; }
    void SetAutoSizeType(TAutoSizeType t);
    TBevelCut BevelInner() const { return bevelInner_; }
    void SetBevelInner(TBevelCut b) { bevelInner_ = b; update(); }
    TBevelCut BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TBevelCut b) { bevelOuter_ = b; update(); }
    int BevelWidth() const { return bevelWidth_; }
    void SetBevelWidth(int w) { bevelWidth_ = w; update(); }
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int w) { borderWidth_ = w; update(); }
    // The fill colour; while ParentColor is set (from creation) the parent's.
    TColor Color() const;
    void SetColor(TColor c) { color_ = c; parentColor_ = false; update(); }
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool v) { parentColor_ = v; update(); }
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v) { transparent_ = v; update(); }

    // The text: its lines joined without separator, so breaks are tags.
    const QStringList& HTMLText() const { return lines_; }
    // Assigning the property: the lines joined, CR and LF dropped, one line stored.
    void SetHTMLText(const QStringList& lines);
    // Filling the list directly keeps its lines.
    void SetLines(const QStringList& lines);
    void ClearLines();
    QString DisplayText() const { return lines_.join(QString()); }

    // Runs the paint steps without drawing: afterwards an auto-sized label fits its text.
    void Measure();
    // Size of the laid-out text at the last paint or measure.
    QSize TextSize() const { return textSize_; }

    // The link target at the point (client coordinates); empty when none.
    QString LinkAt(const QPoint& pos) const;
    // The number of the link at the point in text order, -1 when none.
    int LinkIndexAt(const QPoint& pos) const;
    // The link under the mouse, -1 when none.
    int HoverLink() const { return hoverLink_; }

    // Hints: the link target over a link; the whole text as HTML or plain text.
    void SetShowLinkHint(bool v) { linkHint_ = v; }
    void SetShowTextHint(bool v, bool asHtml) { textHint_ = v; textHintHtml_ = asHtml; }
    // The hint at the point and where it shows (global), empty when none.
    QString HintAt(const QPoint& pos, QPoint* at = nullptr) const;

    // Fired after a clicked link was handed to its program.
    std::function<void(QObject* sender)> OnLinkClick;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    bool event(QEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void Paint(class QPainter* p);
    void TextChanged();
    void LayoutDocument(int width) const;
    QRect DrawRect() const;
    void OpenLink(const QString& target);

    TAlign align_ = alNone;
    bool autoSizing_ = false;
    TAutoSizeType autoSizeType_ = asVertical;
    TBevelCut bevelInner_ = bvNone, bevelOuter_ = bvNone;
    int bevelWidth_ = 1, borderWidth_ = 0;
    TColor color_ = tcolor::clBtnFace;
    bool parentColor_ = true, transparent_ = false;
    QStringList lines_;

    // Private state of the label.
    TColor linkColor_ = 0xFF0000;          // blue
    TColor shadowColor_ = 0x808080;
    int shadowOffset_ = 2;
    bool singleBorder_ = false;
    bool hover_ = false;
    TColor hoverColor_ = tcolor::clNone, hoverFontColor_ = tcolor::clNone;
    TTextVAlign vAlign_ = tvaTop;
    bool linkHint_ = false, textHint_ = false, textHintHtml_ = false;
    QString lastLink_;
    QRect lastLinkRect_;
    int hoverLink_ = -1;
    int suppressPaint_ = 0;

    std::unique_ptr<QTextDocument> doc_;
    mutable int laidOutWidth_ = -1;
    QSize textSize_;
};

// The plain text of an HTML text: "<BR>" and "<HR>" (any case) become CR LF,
// every tag is removed.
QString LabelHintText(const QString& html);
