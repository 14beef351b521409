// Character and paragraph attributes of long texts, read from and set on Qt's formats.
#include "longtext/actions/rvaformats.h"

#include <QBrush>
#include <QTextDocument>
#include <QTextOption>
#include <cmath>

namespace {

// Rounds to the nearest whole number, halves away from zero: 12.5 gives 13 and -2.5 gives -3. The
// getters below pass Qt's fractional values through it, so a value read and set again loses its
// fraction.
int Px(qreal v)
{
    return int(std::lround(v));
}

// Two states count as no colour and both give clNone: the property is missing, or its brush has
// the style NoBrush.
TColor BrushColor(const QTextFormat& f, int property)
{
    if (!f.hasProperty(property))
        return tcolor::clNone;
    const QBrush b = f.brushProperty(property);
    return b.style() == Qt::NoBrush ? tcolor::clNone : FromQColor(b.color());
}

// clNone removes the property instead of storing an empty brush. A merge of formats copies only
// properties that are present, so a colour taken away here goes only when the whole format is set.
void SetBrushColor(QTextFormat& f, int property, TColor color)
{
    if (color == tcolor::clNone)
        f.clearProperty(property);
    else
        f.setProperty(property, QBrush(ToQColor(color)));
}

} // namespace

// ---- characters ----

int CharSize(const QTextCharFormat& f, const QTextDocument* doc)
{
    if (f.hasProperty(QTextFormat::FontPointSize))
        return Px(f.fontPointSize());
    // Without a document, QFont() stands for the application's default font.
    const QFont font = doc ? doc->defaultFont() : QFont();
    return font.pointSize() > 0 ? font.pointSize() : Px(font.pointSizeF());
}

void SetCharSize(QTextCharFormat& f, int points)
{
    // Qt wants point sizes above zero, so 0 or a negative number becomes 1.
    f.setFontPointSize(qMax(1, points));
}

bool CharBold(const QTextCharFormat& f)
{
    // Heavier weights than Bold count as bold too, DemiBold does not.
    return f.fontWeight() >= QFont::Bold;
}

void SetCharBold(QTextCharFormat& f, bool on)
{
    // Off is written as an explicit Normal, so unlike a cleared property it also takes effect in a
    // merge.
    f.setFontWeight(on ? QFont::Bold : QFont::Normal);
}

bool CharAllCaps(const QTextCharFormat& f)
{
    return f.fontCapitalization() == QFont::AllUppercase;
}

void SetCharAllCaps(QTextCharFormat& f, bool on)
{
    // Switching off clears the whole capitalization property, so small capitals, which CharAllCaps
    // reports as false, would go with it.
    if (on)
        f.setFontCapitalization(QFont::AllUppercase);
    else
        f.clearProperty(QTextFormat::FontCapitalization);
}

TColor CharColor(const QTextCharFormat& f)
{
    const TColor c = BrushColor(f, QTextFormat::ForegroundBrush);
    return c == tcolor::clNone ? tcolor::clWindowText : c;
}

void SetCharColor(QTextCharFormat& f, TColor color)
{
    // The automatic colour is stored as no property at all, the state that CharColor turns back
    // into clWindowText. Passing clNone ends the same way.
    SetBrushColor(f, QTextFormat::ForegroundBrush, color == tcolor::clWindowText ? tcolor::clNone : color);
}

TColor CharBackColor(const QTextCharFormat& f)
{
    return BrushColor(f, QTextFormat::BackgroundBrush);
}

void SetCharBackColor(QTextCharFormat& f, TColor color)
{
    SetBrushColor(f, QTextFormat::BackgroundBrush, color);
}

TColor CharHoverBackColor(const QTextCharFormat& f)
{
    // Held in a user property, which Qt's own text drawing knows nothing of.
    return BrushColor(f, rvfpHoverBackground);
}

void SetCharHoverBackColor(QTextCharFormat& f, TColor color)
{
    SetBrushColor(f, rvfpHoverBackground, color);
}

int CharVShift(const QTextCharFormat& f)
{
    return Px(f.baselineOffset());
}

void SetCharVShift(QTextCharFormat& f, int percent)
{
    // Zero is the same as no offset, so it leaves no property behind.
    if (percent == 0)
        f.clearProperty(QTextFormat::TextBaselineOffset);
    else
        f.setBaselineOffset(percent);
}

int CharScale(const QTextCharFormat& f)
{
    const int s = f.fontStretch();
    // Qt reports 0 when no stretch is set; callers get 100 for it.
    return s > 0 ? s : 100;
}

void SetCharScale(QTextCharFormat& f, int percent)
{
    // 100, zero and negative values all mean unscaled. Others are capped at 4000, the largest
    // stretch QFont takes, so 5000 is stored as 4000.
    if (percent == 100 || percent <= 0)
        f.clearProperty(QTextFormat::FontStretch);
    else
        f.setFontStretch(qMin(percent, 4000));
}

int CharSpacing(const QTextCharFormat& f)
{
    // Spacing given in percent has no pixel value here and reads as 0, as does a format without
    // spacing.
    return f.fontLetterSpacingType() == QFont::AbsoluteSpacing ? Px(f.fontLetterSpacing()) : 0;
}

void SetCharSpacing(QTextCharFormat& f, int pixels)
{
    if (pixels == 0) {
        f.clearProperty(QTextFormat::FontLetterSpacing);
        f.clearProperty(QTextFormat::FontLetterSpacingType);
    } else {
        // The type has to go with the number: without it Qt takes the value as a percentage, and 2
        // pixels would become 2 percent.
        f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        f.setFontLetterSpacing(pixels);
    }
}

TRVBiDiMode CharDirection(const QTextCharFormat& f)
{
    const int d = f.intProperty(rvfpRunDirection);
    // A missing property reads as 0, and a stored number outside the two directions is also taken
    // as unspecified, so the cast yields only valid modes.
    return d == rvbdLeftToRight || d == rvbdRightToLeft ? TRVBiDiMode(d) : rvbdUnspecified;
}

void SetCharDirection(QTextCharFormat& f, TRVBiDiMode mode)
{
    if (mode == rvbdUnspecified)
        f.clearProperty(rvfpRunDirection);
    else
        f.setProperty(rvfpRunDirection, int(mode));
}

int CharProtection(const QTextCharFormat& f)
{
    return f.intProperty(rvfpProtection);
}

// ---- paragraphs ----

TRVAlignment ParaAlignment(const QTextBlockFormat& f)
{
    // Qt answers AlignLeft when no alignment is set, so such a paragraph ends at rvaLeft.
    const Qt::Alignment a = f.alignment();
    if (a & Qt::AlignHCenter)
        return rvaCenter;
    if (a & Qt::AlignJustify)
        return rvaJustify;
    if (a & Qt::AlignRight)
        return rvaRight;
    return rvaLeft;
}

void SetParaAlignment(QTextBlockFormat& f, TRVAlignment a)
{
    switch (a) {
    // AlignAbsolute keeps left at the left: without it Qt swaps left and right in right-to-left
    // paragraphs.
    case rvaLeft: f.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute); break;
    case rvaRight: f.setAlignment(Qt::AlignRight | Qt::AlignAbsolute); break;
    case rvaCenter: f.setAlignment(Qt::AlignHCenter); break;
    case rvaJustify: f.setAlignment(Qt::AlignJustify); break;
    }
}

int ParaLeftIndent(const QTextBlockFormat& f)
{
    // The presence of the property decides, not its value: a parked indent of 0 still hides the
    // margin.
    return f.hasProperty(rvfpListLeftIndent) ? f.intProperty(rvfpListLeftIndent) : Px(f.leftMargin());
}

void SetParaLeftIndent(QTextBlockFormat& f, int px)
{
    // Writes to the place ParaLeftIndent reads. In a parked paragraph a value put in the margin
    // would be invisible to the getter and would shift the text on top of the list's indent.
    if (f.hasProperty(rvfpListLeftIndent))
        f.setProperty(rvfpListLeftIndent, px);
    else
        f.setLeftMargin(px);
}

int ParaFirstIndent(const QTextBlockFormat& f)
{
    return f.hasProperty(rvfpListFirstIndent) ? f.intProperty(rvfpListFirstIndent) : Px(f.textIndent());
}

void SetParaFirstIndent(QTextBlockFormat& f, int px)
{
    // Tests its own property, which ParkParaIndents and RestoreParaIndents set and clear together
    // with the left one.
    if (f.hasProperty(rvfpListFirstIndent))
        f.setProperty(rvfpListFirstIndent, px);
    else
        f.setTextIndent(px);
}

int ParaRightIndent(const QTextBlockFormat& f) { return Px(f.rightMargin()); }
void SetParaRightIndent(QTextBlockFormat& f, int px) { f.setRightMargin(px); }
int ParaSpaceBefore(const QTextBlockFormat& f) { return Px(f.topMargin()); }
void SetParaSpaceBefore(QTextBlockFormat& f, int px) { f.setTopMargin(px); }
int ParaSpaceAfter(const QTextBlockFormat& f) { return Px(f.bottomMargin()); }
void SetParaSpaceAfter(QTextBlockFormat& f, int px) { f.setBottomMargin(px); }

void ParaLineSpacing(const QTextBlockFormat& f, int& value, TRVLineSpacingType& type)
{
    const int h = Px(f.lineHeight());
    switch (f.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight: value = h; type = rvlsPercent; return;
    case QTextBlockFormat::LineDistanceHeight: value = h; type = rvlsSpaceBetween; return;
    case QTextBlockFormat::MinimumHeight: value = h; type = rvlsLineHeightAtLeast; return;
    case QTextBlockFormat::FixedHeight: value = h; type = rvlsLineHeightExact; return;
    // Single height, also Qt's answer when nothing is set, comes back as 100 percent.
    default: value = 100; type = rvlsPercent; return;
    }
}

void SetParaLineSpacing(QTextBlockFormat& f, int value, TRVLineSpacingType type)
{
    switch (type) {
    case rvlsPercent:
        // Counterpart of the default case in ParaLineSpacing: 100 percent is stored as neither
        // height nor type.
        if (value == 100) {
            f.clearProperty(QTextFormat::LineHeight);
            f.clearProperty(QTextFormat::LineHeightType);
        } else {
            f.setLineHeight(value, QTextBlockFormat::ProportionalHeight);
        }
        return;
    case rvlsSpaceBetween: f.setLineHeight(value, QTextBlockFormat::LineDistanceHeight); return;
    case rvlsLineHeightAtLeast: f.setLineHeight(value, QTextBlockFormat::MinimumHeight); return;
    case rvlsLineHeightExact: f.setLineHeight(value, QTextBlockFormat::FixedHeight); return;
    }
}

int ParaOptions(const QTextBlockFormat& f)
{
    // The no-wrap bit comes from Qt's property alone and is masked out of the stored number: 34
    // stored with non-breakable lines gives 35.
    return (f.intProperty(rvfpParaOptions) & ~rvpaoNoWrap) | (f.nonBreakableLines() ? rvpaoNoWrap : 0);
}

void SetParaOptions(QTextBlockFormat& f, int options)
{
    if (options & rvpaoNoWrap)
        f.setNonBreakableLines(true);
    else
        f.clearProperty(QTextFormat::BlockNonBreakableLines);
    // Splits what ParaOptions joins: 35 sets Qt's property and stores 34, while 1 leaves 0 and so
    // no user property.
    const int rest = options & ~rvpaoNoWrap;
    if (rest)
        f.setProperty(rvfpParaOptions, rest);
    else
        f.clearProperty(rvfpParaOptions);
}

TRVBiDiMode ParaBiDiMode(const QTextBlockFormat& f)
{
    // Needed because Qt reads a missing direction as 0, which is LeftToRight.
    if (!f.hasProperty(QTextFormat::LayoutDirection))
        return rvbdUnspecified;
    switch (f.layoutDirection()) {
    case Qt::LeftToRight: return rvbdLeftToRight;
    case Qt::RightToLeft: return rvbdRightToLeft;
    default: return rvbdUnspecified;
    }
}

void SetParaBiDiMode(QTextBlockFormat& f, TRVBiDiMode mode)
{
    if (mode == rvbdUnspecified)
        f.clearProperty(QTextFormat::LayoutDirection);
    else
        f.setLayoutDirection(mode == rvbdRightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
}

TColor ParaBackColor(const QTextBlockFormat& f)
{
    return BrushColor(f, QTextFormat::BackgroundBrush);
}

void SetParaBackColor(QTextBlockFormat& f, TColor color)
{
    SetBrushColor(f, QTextFormat::BackgroundBrush, color);
}

QList<int> ParaPadding(const QTextBlockFormat& f)
{
    QList<int> padding;
    for (const QVariant& v : f.property(rvfpPadding).toList())
        padding << v.toInt();
    // Callers can index all four sides: missing entries become 0, surplus ones are cut off.
    padding.resize(4);
    return padding;
}

void SetParaPadding(QTextBlockFormat& f, const QList<int>& padding)
{
    QVariantList values;
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        // Sides beyond the end of a short list count as 0, so a list of just 5 is stored as 5, 0,
        // 0, 0.
        const int v = padding.value(i);
        values << v;
        any = any || v != 0;
    }
    if (any)
        f.setProperty(rvfpPadding, values);
    else
        f.clearProperty(rvfpPadding);
}

QList<TRVTab> ParaTabs(const QTextBlockFormat& f)
{
    const QList<QTextOption::Tab> stops = f.tabPositions();
    const QStringList leaders = f.property(rvfpTabLeaders).toStringList();
    QList<TRVTab> tabs;
    for (int i = 0; i < stops.size(); ++i) {
        TRVTab t;
        t.Position = Px(stops.at(i).position);
        // Qt's delimiter tab has no counterpart and reads as left.
        t.Align = stops.at(i).type == QTextOption::RightTab   ? rvtaRight
                  : stops.at(i).type == QTextOption::CenterTab ? rvtaCenter
                                                               : rvtaLeft;
        // Leaders pair with stops by index; past the end of the list the leader is empty.
        t.Leader = leaders.value(i);
        tabs << t;
    }
    return tabs;
}

void SetParaTabs(QTextBlockFormat& f, const QList<TRVTab>& tabs)
{
    QList<QTextOption::Tab> stops;
    QStringList leaders;
    bool anyLeader = false;
    for (const TRVTab& t : tabs) {
        const QTextOption::TabType type = t.Align == rvtaRight    ? QTextOption::RightTab
                                          : t.Align == rvtaCenter ? QTextOption::CenterTab
                                                                  : QTextOption::LeftTab;
        stops << QTextOption::Tab(t.Position, type);
        // Empty leaders are added too, otherwise later ones would slip to the wrong stop.
        leaders << t.Leader;
        anyLeader = anyLeader || !t.Leader.isEmpty();
    }
    if (stops.isEmpty())
        f.clearProperty(QTextFormat::TabPositions);
    else
        f.setTabPositions(stops);
    if (anyLeader)
        f.setProperty(rvfpTabLeaders, leaders);
    else
        f.clearProperty(rvfpTabLeaders);
}

void ParkParaIndents(QTextBlockFormat& f)
{
    // Already parked: going on would clear any margin set since.
    if (f.hasProperty(rvfpListLeftIndent))
        return;
    // Both are read before anything changes, as clearing loses the values and setting the user
    // properties switches the getters to them.
    const int left = ParaLeftIndent(f);
    const int first = ParaFirstIndent(f);
    f.clearProperty(QTextFormat::BlockLeftMargin);
    f.clearProperty(QTextFormat::TextIndent);
    // Stored even when 0, since the property's presence marks the paragraph as parked.
    f.setProperty(rvfpListLeftIndent, left);
    f.setProperty(rvfpListFirstIndent, first);
}

void RestoreParaIndents(QTextBlockFormat& f)
{
    if (!f.hasProperty(rvfpListLeftIndent))
        return;
    const int left = f.intProperty(rvfpListLeftIndent);
    const int first = f.intProperty(rvfpListFirstIndent);
    f.clearProperty(rvfpListLeftIndent);
    f.clearProperty(rvfpListFirstIndent);
    // Indents of 40 and -20 return as margin and text indent; zeros write nothing, so no explicit
    // 0 is left behind.
    if (left)
        f.setLeftMargin(left);
    if (first)
        f.setTextIndent(first);
}
