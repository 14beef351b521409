// Shared base of both edit families: drawing, drop markers, number and date text.
#pragma once
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "editcontrols/editdatatype.h"
#include "platform/colors.h"
#include "platform/numfmt.h"

class QFont;
class QPainter;
class TImageList;

// Shared base of both edit families: enumerations, date masks, drop markers
// of grid drags and free drawing, number, date and metric routines, with the
// tagged-text renderer.

enum TChoiceBtnStyle { btsForm, btsCombo, btsEllipsis, btsCustom };
enum TEventStyle { esNormal, esDropDown };
enum TControlStyle { fcsNormal, fsFlat, fsNone, fsSingle };
enum TDateEditKind { dkDate, dkDateTime };

// State 1 accepts, 0 cancels.
using TCloseUpEvent = std::function<void(quint8 State, bool bPerform)>;

// Date masks of the date edit; %0:s is the date separator, %1:s the time separator.
inline constexpr const char* SDateMask = "00|%0:s00|%0:s0000";
inline constexpr const char* SDateTimeMask = "00|%0:s00|%0:s0000|a| 00|%1:s00|%1:s00";

// The colour pair of button gradients and of the line grid.
extern TColor GradientStartColor;   // white
extern TColor GradientEndColor;     // clSilver

// Text drawing flags (values of the Windows DrawText flags).
enum : unsigned {
    DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4, DT_BOTTOM = 0x8,
    DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40, DT_NOCLIP = 0x100,
    DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800, DT_END_ELLIPSIS = 0x8000,
};

// Text output as the Windows DrawText call does it, in the painter's font and pen.
// With DT_CALCRECT nothing is drawn and `rect` gets the text's extent (its left
// and top kept). "&" marks the next character as accelerator unless DT_NOPREFIX.
// Returns the text height.
int DrawTextRect(QPainter& painter, const QString& text, QRect& rect, unsigned format);

// Edge kinds and sides of button frames (values of the Windows DrawEdge constants).
enum : unsigned {
    BDR_RAISEDOUTER = 0x1, BDR_SUNKENOUTER = 0x2, BDR_RAISEDINNER = 0x4, BDR_SUNKENINNER = 0x8,
    EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER, EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER,
    EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER, EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER,
    BF_LEFT = 0x1, BF_TOP = 0x2, BF_RIGHT = 0x4, BF_BOTTOM = 0x8,
    BF_TOPLEFT = BF_TOP | BF_LEFT, BF_BOTTOMRIGHT = BF_BOTTOM | BF_RIGHT,
    BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM,
};
// Draws one- or two-pixel 3-D edges in the system's button colours.
void DrawEdge(QPainter& painter, const QRect& rect, unsigned edge, unsigned sides);

// ---- Drop markers of grid drags -------------------------------------------

// A small red arrow window (kinds 0 up, 1 down, 2 right, 3 left).
class TArrowWindow : public QWidget {
public:
    TArrowWindow(QWidget* grid, int kind);
    int Kind() const { return kind_; }
    static QPolygon Shape(int kind);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int kind_;
};

// The drag picture of a running drag, in screen coordinates.
struct TDragImageList {
    bool Dragging = false;
    QPoint Position;   // where the pointer is
    QPoint HotSpot;    // pointer offset inside the picture
    QSize Size;
};

struct TDropArrows {
    std::array<QPointer<TArrowWindow>, 4> Arrows;
    TDragImageList* DragImages = nullptr;
    bool HideDragImage = false;
    quint8 Direction = 0;       // 0 none, 1 rows, 2 columns
    int Origin = 0;
    int Target = 0;
    bool Shown = false;
    bool After = false;
    QRect CellRect;             // target cell in the grid's client coordinates
    QPointer<QWidget> Grid;
    std::function<void()> OnHideDragImage;
    std::function<void()> OnShowDragImage;
};

void CreateDropArrows(TDropArrows& arrows, QWidget* grid);
// Hides the markers when shown, else shows them at the target.
void UpdateDropArrows(TDropArrows& arrows);

// ---- Drawing ---------------------------------------------------------------

void DrawGradient(QPainter& painter, TColor startColor, TColor endColor, bool horizontal, const QRect& rect,
                  int bands);
// Style 0-3; state 0 up, 1 down.
void DrawButtonFrame(QPainter& painter, const QRect& rect, int style, TColor color, int state);
// Inverts a frame ring of `width` pixels inside each rectangle given; both given
// are combined, so one call erases the old frame and draws the new one.
void DrawXorFrame(QPainter& painter, const std::optional<QRect>& oldRect, const std::optional<QRect>& newRect,
                  int width);

// Effects: 0 grey-out, 1 shadow, 3 negative, 5 highlight; others copy.
// KeyColor $FFFFFF means the colour of the source's top-left pixel.
void ApplyBitmapEffect(const QImage& source, QImage& dest, int effect, TColor keyColor);
// Without `second`: every channel becomes (color * percent + source * (100 - percent)) / 100.
// With it: pixels of the key colour (Color, or the second's top-left pixel for $FFFFFF)
// keep the source, the others blend second (weight percent) with source.
void BlendBitmap(const QImage& source, const QImage* second, QImage& dest, TColor color, int percent);
// Draws the bitmap, transparent on its bottom-left pixel's colour when asked.
void DrawBitmap(QPainter& painter, const QImage& bitmap, const QRect& rect, bool transparent, bool stretch);
// KeyColor $FFFFFF means the bitmap's bottom-left pixel.
void DrawTransparentBitmap(QPainter& painter, const QImage& bitmap, const QRect& rect, TColor keyColor,
                           bool stretch);

// The tagged-text renderer. Draws (or, with draw false, measures) `text` into
// `rect` with the painter's font, starting a new line at every line break;
// slash tags switch style, size, font, colour, offsets, rules and pictures.
// `format` holds the DT_ flags used for each run of text. The text ends at
// the first NUL; a null text gives size (0, 0). The painter keeps the last
// font and colour set by tags.
void DrawTaggedText(QPainter& painter, const QString& text, const QRect& rect, bool draw, unsigned format,
                    const TImageList* images, QSize& size);

// ---- Dates -----------------------------------------------------------------

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// Value 0 gives the empty text; kind 1 adds the time.
void FormatDateValue(QString& text, int kind, TDateTime value);
// Completes a typed date ("1.2.24" -> "01.02.2024"); false leaves `result` unchanged.
bool NormalizeDateText(const QString& text, QString& result, int kind);

// ---- Numbers (decimal separator and currency decimals of the global format) --

// 0 invalid, 1 integer, 2 decimal with more fraction digits than the currency
// decimals, 3 number with exponent, 4 decimal with at most the currency decimals.
int ScanNumberText(const QString& text, int& decimals, int& length);
bool IsIntegerText(const QString& text);
bool IsNumberText(const QString& text);
bool IsDecimalText(const QString& text, int maxDecimals);
bool CheckIntegerText(const QString& text, int maxLength);
bool FitFloatText(QString& text, int decimals, int maxLength);
bool FitCurrencyText(QString& text, int maxDecimals, int maxLength);
// Takes the thousands points out of the integer part where they stand as the program
// writes them ("1.234,56", "-1.000"): one to three digits, then groups of three. False,
// with `text` unchanged, when a point stands anywhere else.
bool DropThousandsPoints(QString& text);
// A refused value as a message quotes it: on one line, at most 40 characters.
QString ShownRefusedText(const QString& text);

// ---- Metrics and placement ---------------------------------------------------

// Measured in the painter's font when a painter is given, else in `font`.
int GetTextHeight(const QFont& font, const QString& text, QPainter* canvas = nullptr);
int GetTextWidth(const QFont& font, const QString& text, QPainter* canvas = nullptr);
int GetMaxCharWidth(QWidget* window, const QFont& font);
int GetFontHeight(QWidget* window, const QFont& font);
// Keeps a window of the given size on the desktop (union of all screens):
// flag 1 when moved up, flag 2 when moved left.
int KeepOnDesktop(QPoint& pos, int width, int height, QPoint shift);
// The same within the rectangle `desk`.
int KeepInRect(QPoint& pos, int width, int height, QPoint shift, const QRect& desk);
inline int MinOf(int a, int b) { return a < b ? a : b; }
inline int MaxOf(int a, int b) { return a > b ? a : b; }
inline QRegion CreateEmptyRgn() { return QRegion(); }
inline void SetRgnToRect(QRegion& rgn, const QRect& rect) { rgn = QRegion(rect); }
// True while a widget of the application runs a drag (a live QDrag below it,
// or the dynamic property "dragging" set).
bool AnyControlDragging();
