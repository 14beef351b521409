// Drawing the article grids' cells: prices, marks, stock, margins and matrix texts.
#include "tablegrids/articledrawing.h"

#include "editcontrols/fittednumber.h"
#include "foundation/currency.h"
#include "foundation/drawingsetup.h"
#include "partlines/pattern.h"
#include "foundation/pricegroups.h"
#include "partlines/scriptrunner.h"
#include "platform/db/dataset.h"
#include "platform/numfmt.h"
#include "tablegrids/customgrid.h"
#include "tablegrids/dbgrid.h"
#include "foundation/glyphs.h"
#include "uikit/oxmenu.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <QStaticText>
#include <atomic>
#include <cmath>
#include <mutex>

namespace {

// Turns the values of an article record into cell texts, colours and 16-pixel pictures for the
// grids. Fields are read through helpers that give 0, false or an empty text instead of raising,
// so one bad value does not stop a repaint. The drawing functions work on the canvas they are
// given and paint only when it has a painter. Pictures come from one shared image list made on
// first use. Matrix texts may run as scripts; their results, like the laid-out margin texts, sit
// in bounded caches that are emptied when full.
constexpr double kAboutZero = 0.001;
constexpr int kPictureSize = 16;
constexpr TColor kNeutral = 0xE0E9EF;
constexpr TColor kGrey = 0x808080;

// The limit itself counts as zero: 0.001 does, 0.0011 does not. A NaN fails the comparison, so
// FormatStockText sorts out non-finite values first.
bool AboutZero(double v) { return std::fabs(v) <= kAboutZero; }

// A null field matches no name, so callers that return when this is false need no null test of
// their own before they use the field.
bool Named(const db::Field* field, const char* name)
{
    return field && field->FieldName().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

bool Named(const QString& fieldName, const char* name)
{
    return fieldName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Field values that never raise: a missing field or a text that is no number reads as 0.
double FloatOf(const db::Field* field)
{
    if (!field)
        return 0;
    try {
        return field->AsFloat();
    } catch (const std::exception&) {
        // a value that cannot be read is drawn as none; drawing never stops for one cell
        return 0;
    }
}

double FloatOf(const db::DataSet* dataSet, const char* name)
{
    return dataSet ? FloatOf(dataSet->FindField(QLatin1String(name))) : 0;
}

bool BoolOf(const db::DataSet* dataSet, const char* name)
{
    const db::Field* f = dataSet ? dataSet->FindField(QLatin1String(name)) : nullptr;
    if (!f)
        return false;
    try {
        return f->AsBoolean();
    } catch (const std::exception&) {
        // a value that cannot be read is drawn as none; drawing never stops for one cell
        return false;
    }
}

QString TextOf(const db::Field* field)
{
    if (!field)
        return QString();
    try {
        return field->AsString();
    } catch (const std::exception&) {
        // a value that cannot be read is drawn as none; drawing never stops for one cell
        return QString();
    }
}

int IntOf(const db::DataSet* dataSet, const char* name)
{
    const double v = FloatOf(dataSet, name);
    // Rounds half away from zero, so 2.5 gives 3. The 2e9 limit lies below the largest int,
    // 2147483647; larger values, infinities and NaN give 0.
    return std::isfinite(v) && std::fabs(v) < 2e9 ? int(std::lround(v)) : 0;
}

// One picture: a rounded square of one colour with a darker edge and a light mark.
QImage Picture(TColor color, bool sign)
{
    QImage img(kPictureSize, kPictureSize, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = ToQColor(color);
    p.setPen(QPen(c.darker(160), 1));
    p.setBrush(c);
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
    if (sign) {
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(5, 8), QPointF(11, 8));
    }
    return img;
}

// Focus is tested first, so a cell both focused and selected gets red. A state of 0 gives black,
// which DrawStockCell uses for an inactive cell.
void SetStateFontColor(TGridCanvas& canvas, unsigned state)
{
    if (state & gdFocused)
        canvas.FontColor = tcolor::clRed;
    else if (state & gdSelected)
        canvas.FontColor = tcolor::clHighlightText;
    else
        canvas.FontColor = tcolor::clBlack;
}

void DrawPicture(QPainter* p, const QPoint& at, int index)
{
    if (p)
        p->drawImage(at, PartsDataDrawing().ImageList->Image(index));
}

// Changes the canvas font beyond the fill itself: bold set earlier, for example by
// SetArticleRowColors, is gone for text drawn afterwards. This happens even without a painter.
void FillCell(TGridCanvas& canvas, const QRect& rect)
{
    canvas.Font.setBold(false);
    canvas.Font.setItalic(false);
    canvas.Font.setUnderline(false);
    if (canvas.Painter)
        canvas.Painter->fillRect(rect, ToQColor(canvas.BrushColor));
}

void DrawElided(TGridCanvas& canvas, const QRect& rect, const QString& text)
{
    if (!canvas.Painter || rect.width() <= 0)
        return;
    QPainter& p = *canvas.Painter;
    p.save();
    p.setFont(canvas.Font);
    p.setPen(ToQColor(canvas.FontColor));
    // a number cut short reads as another number: it shows whole or as "###"
    const QString shown = IsShownNumber(text) ? FittedNumberText(p.fontMetrics(), text, rect.width())
                                             : p.fontMetrics().elidedText(text, Qt::ElideRight, rect.width());
    p.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
    p.restore();
}

const TPartsGroup* PriceGroups() { return PartsDataDrawingSetup().PriceGroups; }

QString GroupName(int id)
{
    const TPartsGroup* groups = PriceGroups();
    return groups ? groups->GroupNameByID(id) : QString::number(id);
}

bool IsPriceField(const QString& name)
{
    return Named(name, "MIDDEK") || Named(name, "EKEU") || Named(name, "EU_") || Named(name, "VKEU");
}

// The field must not be null: the callers get here only after its name has matched. A value that
// cannot be read shows as NEIN, because the start value stays.
QString YesNo(const db::Field* field)
{
    bool on = false;
    try {
        on = field->AsBoolean();
    } catch (const std::exception&) {
        // a value that cannot be read is drawn empty; drawing never stops for one cell
    }
    return on ? QStringLiteral("JA") : QStringLiteral("NEIN");
}

QString StockCellText(const db::DataSet* dataSet)
{
    return BoolOf(dataSet, "LAART") ? FormatStockText(FloatOf(dataSet, "BST")) : QStringLiteral("|---|");
}

// Markup and margin of the current record by its price group.
void MarginOf(const db::DataSet* dataSet, double& markup, double& margin)
{
    markup = 0;
    margin = 0;
    const double vk = FloatOf(dataSet, "VKEU");
    if (vk == 0)
        return;
    if (const TPartsGroup* groups = PriceGroups()) {
        try {
            groups->CalcMarginPercents(IntOf(dataSet, "GRUP"), vk, FloatOf(dataSet, "EKEU"), markup, margin);
        } catch (const std::exception&) {
            // drawn as no markup; drawing never stops for one cell
            markup = margin = 0;
        }
    }
}

// The bar texts recur on every repaint of a grid: laid out once, cut to the room.
const QStaticText& LaidOutText(const QString& text, const QFont& font, const QFontMetrics& fm, int room)
{
    // One cache per thread, so no lock is needed. The returned reference points into it and holds
    // only until the next call on that thread, which may clear or rehash the table.
    thread_local QHash<QString, QStaticText> cache;
    // The key carries text, room and font. Widening the room from 80 to 81 pixels therefore makes
    // a new entry instead of showing a text cut for the old width.
    QString key = text;
    key += QChar(0);
    key += QString::number(room);
    key += font.key();
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    if (cache.size() >= 1000)
        cache.clear();
    QStaticText laid(fm.horizontalAdvance(text) <= room ? text : fm.elidedText(text, Qt::ElideRight, room));
    laid.setTextFormat(Qt::PlainText);
    laid.prepare(QTransform(), font);
    return *cache.insert(key, laid);
}

// --- the matrix scripts' cache
struct MatrixCache {
    std::mutex mutex;
    QHash<QString, std::pair<bool, QString>> results;   // ok, text
    std::atomic<qint64> runs{0};
};

MatrixCache& Cache()
{
    static MatrixCache cache;
    return cache;
}

constexpr int kCacheSize = 1000;
constexpr int kInfoLength = 400;

// Merges runs of the blank character only; tabs and line breaks stay. Three blanks between two
// words come out as one.
QString CollapseBlanks(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char(' ') && out.endsWith(QLatin1Char(' ')))
            continue;
        out += c;
    }
    return out;
}

// The script's result, or false when it failed.
bool RunMatrixScript(const QString& script, const QString& orgPrice, bool forHint, QString& text)
{
    // The NUL keeps script and price apart: without it, script "x1" with price "2" and script "x"
    // with price "12" would share an entry. The last character separates hints from cells, as only
    // cell results lose their line breaks.
    QString key = script;
    key += QChar(0);
    key += orgPrice;
    key += forHint ? QLatin1Char('1') : QLatin1Char('0');
    MatrixCache& cache = Cache();
    {
        // Held for the lookup only, so other threads are not blocked while a script runs. Two
        // threads may then run the same script at once, and the later insert replaces the earlier
        // one.
        std::lock_guard<std::mutex> lock(cache.mutex);
        auto it = cache.results.constFind(key);
        if (it != cache.results.constEnd()) {
            text = it->second;
            return it->first;
        }
    }
    TScriptLimits limits;
    limits.Steps = 1000000;
    limits.TimeMs = 100;
    TVariant result;
    QString error;
    RunScriptBlock(script, {QStringLiteral("OrgPrice")}, result, {TVariant::UString(orgPrice)}, &error, limits);
    ++cache.runs;
    const bool ok = error.isEmpty();
    QString value;
    if (ok) {
        try {
            value = result.AsString();
        } catch (const std::exception&) {
            // a value that cannot be read is drawn empty; drawing never stops for one cell
        }
        if (!forHint) {
            // The pair must go first: replaced one by one, its two characters would leave two
            // blanks, and blanks are not collapsed again after the script has run.
            value.replace(QLatin1String("\r\n"), QLatin1String(" "));
            value.replace(QLatin1Char('\r'), QLatin1Char(' '));
            value.replace(QLatin1Char('\n'), QLatin1Char(' '));
        }
    }
    std::lock_guard<std::mutex> lock(cache.mutex);
    // Emptied before the insert, so the table never exceeds kCacheSize entries. Failed runs are
    // stored too and so are not repeated until the next clearing.
    if (cache.results.size() >= kCacheSize)
        cache.results.clear();
    cache.results.insert(key, {ok, value});
    text = value;
    return ok;
}

QString PriceText(double value, bool secondCurrency, const QString& marker)
{
    return FormatLongDouble(GetPriceMask(true), value) + (secondCurrency ? marker : GetMainCurrencyText());
}

}  // namespace

// --- pictures

TPartsDataDrawing::TPartsDataDrawing() : ImageList(new TImageList(kPictureSize, kPictureSize))
{
    QImage empty(kPictureSize, kPictureSize, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    // The list position is the picture number the drawing code asks for, so each number from 0 to
    // 10 must add exactly one image; leaving out an empty one would shift the later pictures. The
    // colours have red in the lowest byte: 0x0080FF is red 255, green 128, blue 0.
    for (int i = 0; i <= 10; ++i) {
        switch (i) {
        case 0: ImageList->Add(Picture(tcolor::clRed, true)); break;           // zero or negative
        case 3: ImageList->Add(Picture(0x0080FF, false)); break;               // orange: below the minimum
        case 4: ImageList->Add(Picture(0x00A000, false)); break;               // green: in stock
        case 7: ImageList->Add(Picture(0xFF8000, false)); break;               // blue: equal to purchase price
        case 10: ImageList->Add(Picture(kGrey, false)); break;                 // grey: none in stock
        default: ImageList->Add(empty); break;
        }
    }
}

TPartsDataDrawing::~TPartsDataDrawing() { delete ImageList; }

TPartsDataDrawing& PartsDataDrawing()
{
    static TPartsDataDrawing drawing;
    return drawing;
}

void TExColumn::Clear()
{
    Index = -1;
    Field = nullptr;
    Text.clear();
}

// --- price marks

int ComparePriceValues(db::Field* Field, const QString& FieldName, int Flags, double Other, double Value)
{
    if (!Field || Flags == 0 || Field->FieldName().compare(FieldName, Qt::CaseInsensitive) != 0)
        return 0;
    const QString mask = GetAmountFormat();
    // Compares what is printed, not the numbers: with a two-decimal format 9.999 and 10.001 both
    // print as 10.00 and so count as equal.
    const QString printed = FormatLongDouble(mask, Value);
    int bits = 0;
    if ((Flags & 1) && printed == FormatLongDouble(mask, Other))
        bits |= 1;
    if ((Flags & 2) && printed == FormatFloat(mask, 0.0))
        bits |= 2;
    return bits;
}

int ComparePriceFields(db::Field* Field, const QString& FieldName, const QString& OtherFieldName, int Flags)
{
    if (!Field || Flags == 0)
        return 0;
    const db::DataSet* ds = Field->dataSet();
    const double other = ds ? FloatOf(ds->FindField(OtherFieldName)) : 0;
    return ComparePriceValues(Field, FieldName, Flags, other, FloatOf(Field));
}

bool DrawPriceMarks(TGridCanvas& Canvas, unsigned State, QRect& Rect, int Bits)
{
    if ((Bits & 3) == 0)
        return false;
    SetStateFontColor(Canvas, State);
    // The fill comes before the shift, so that it covers the whole cell and not a rectangle moved
    // by 2 and 1.
    FillCell(Canvas, Rect);
    Rect.translate(2, 1);
    if ((Bits & 3) == 3) {
        DrawPicture(Canvas.Painter, Rect.topLeft(), 0);
        DrawPicture(Canvas.Painter, Rect.topLeft() + QPoint(17, 0), 7);
    } else {
        DrawPicture(Canvas.Painter, Rect.topLeft(), (Bits & 1) ? 7 : 0);
    }
    return true;
}

void SetPriceMarkMenuImage(TMenuItem* MenuItem, int Kind)
{
    if (MenuItem)
        MenuItem->SetBitmap(PartsDataDrawing().ImageList->Image(Kind == 0 ? 7 : 0));
}

void SetArticleRowColors(db::DataSet* DataSet, TGridCanvas& Canvas, const db::Field* ColumnField)
{
    // Nothing is reset here: colour, brush and bold change when their condition holds and
    // otherwise stay as the canvas has them, so the caller must set the normal look beforehand. A
    // record without a BST field reads as 0 and gets the zero-stock colour.
    if (AboutZero(FloatOf(DataSet, "BST")))
        Canvas.FontColor = PartsDataDrawingSetup().ZeroStockColor;
    if (BoolOf(DataSet, "LAART"))
        Canvas.BrushColor = PartsDataDrawingSetup().StockKeptColor;
    if (!ColumnField || Named(ColumnField, "VKEU"))
        Canvas.Font.setBold(true);
}

void HidePurchasePriceText(const QString& FieldName, QString& Text, bool Hide)
{
    // The setup flag works independently of Hide, so passing false does not uncover prices. Call
    // this after the text has been built, since it replaces the text as a whole.
    if ((Hide || PartsDataDrawingSetup().HidePurchasePrices) &&
        (Named(FieldName, "MIDDEK") || Named(FieldName, "EKEU") || Named(FieldName, "EU_")))
        Text = QStringLiteral("*");
}

QString GetPriceMask(bool Prices)
{
    return QLatin1Char(',') + (Prices ? GetPriceFormat() : GetAmountFormat());
}

// --- margin bar

void DrawMarginBar(TGridCanvas& Canvas, const QRect& Rect, bool ZeroFlag, bool Hidden, TColor Color, double Markup,
                   double Margin, bool NeutralFlag)
{
    if (!Canvas.Painter || Rect.width() <= 0 || Rect.height() <= 0)
        return;
    QColor back = ToQColor(Color);
    if (Color == tcolor::clNone)
        back = qApp ? QGuiApplication::palette().color(QPalette::ToolTipBase) : QColor(0xFF, 0xFF, 0xE1);
    // Painted in cell coordinates, clipped to the cell (the grid paints double-buffered).
    QPainter& p = *Canvas.Painter;
    p.save();
    p.translate(Rect.topLeft());
    // Intersecting keeps any clip already set on the painter, so a partly visible cell cannot
    // paint outside it. The translation and this clip end with the last restore.
    p.setClipRect(QRect(QPoint(0, 0), Rect.size()), Qt::IntersectClip);
    const int w = Rect.width(), h = Rect.height();
    p.fillRect(QRect(0, 0, w, h), back);
    p.setFont(Canvas.Font);
    const QFontMetrics fm = p.fontMetrics();
    // The bar keeps 3 pixels above and below if the font still fits, else 1: with a font height of
    // 14, a cell of 20 gets 3 and a cell of 19 gets 1.
    const int dy = h - 6 >= fm.height() ? 3 : 1;
    const QRect inner(QPoint(3, dy), QPoint(w - 4, h - 1 - dy));
    if (Hidden) {
        p.fillRect(inner, ToQColor(kGrey));
        p.setPen(Qt::white);
        p.drawText(inner.topLeft() + QPoint(2, 1 + fm.ascent()), QStringLiteral("****"));
    } else {
        TColor color = kNeutral;
        QColor font = Qt::black;
        if (ZeroFlag) {
            Markup = 0;
        } else if (!NeutralFlag) {
            if (Markup > 0) {
                color = tcolor::clLime;
            } else if (Markup < 0) {
                color = tcolor::clRed;
                font = Qt::white;
            }
        }
        QRect fill = inner;
        // The bar's right end is a share of the full cell width, held inside the inner area: at
        // width 100 a markup of 40 ends at pixel 40, 1 is lifted to the left edge at 3, and 150
        // stops at 96. Zero, negative and non-finite markups skip this and fill the whole area.
        if (Markup > 0 && std::isfinite(Markup)) {
            const double right = std::round(Markup * w / 100.0);
            fill.setRight(int(std::clamp(right, double(inner.left()), double(inner.right()))));
            p.fillRect(inner, ToQColor(kNeutral));
        }
        p.fillRect(fill, ToQColor(color));
        const QString text = FormatFloat(QStringLiteral("##00.00%"), Markup) +
                             FormatFloat(QStringLiteral(" (##00.00)"), ZeroFlag ? 0.0 : Margin);
        const int room = inner.width() - 2;
        p.save();
        p.setPen(font);
        p.setClipRect(inner, Qt::IntersectClip);
        p.drawStaticText(inner.topLeft() + QPoint(2, 1), LaidOutText(text, p.font(), fm, room));
        p.restore();
        p.setPen(ToQColor(kGrey));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(1, 1, w - 3, h - 3));
    }
    p.restore();
}

bool DrawMatchMarginCell(TGridCanvas& Canvas, db::Field* Field, const QRect& Rect)
{
    if (!Named(Field, "MATCH2"))
        return false;
    const db::DataSet* ds = Field->dataSet();
    double markup = 0, margin = 0;
    MarginOf(ds, markup, margin);
    // A VKEU of 0 forces the zero form. An EKEU of 0 only takes the colour away: the figures from
    // MarginOf are still printed.
    DrawMarginBar(Canvas, Rect, FloatOf(ds, "VKEU") == 0, PartsDataDrawingSetup().HidePurchasePrices,
                  Canvas.BrushColor, markup, margin, FloatOf(ds, "EKEU") == 0);
    return true;
}

void GetMatchMarginText(const QString& FieldName, db::DataSet* DataSet, QString& Text)
{
    if (!Named(FieldName, "MATCH2"))
        return;
    double markup = 0, margin = 0;
    MarginOf(DataSet, markup, margin);
    Text = FormatFloat(QStringLiteral("##00.00%"), markup) + FormatFloat(QStringLiteral(" (##00.00)"), margin);
}

// --- stock

QString FormatStockText(double Value)
{
    if (!std::isfinite(Value))
        return QStringLiteral("--");
    if (AboutZero(Value))
        return QStringLiteral("--");
    QString text = FormatFloat(QStringLiteral("#0.00#,"), Value);
    if (Value < -kAboutZero)
        text += QStringLiteral(" !!");
    return text;
}

QString FormatStockText(const QString& Text)
{
    double v = 0;
    if (!TryStrToFloat(Text, v))
        return Text;
    return FormatStockText(v);
}

void DrawStockCell(TGridCanvas& Canvas, db::Field* Field, const QRect& Rect, bool Active, unsigned State,
                   bool& Handled, QString& Text)
{
    if (!Named(Field, "BST"))
        return;
    const db::DataSet* ds = Field->dataSet();
    SetStateFontColor(Canvas, Active ? State : 0);
    const double stock = FloatOf(Field);
    Text = std::isfinite(stock) ? FormatFloat(QStringLiteral("#0.00#,"), stock) : QString();
    FillCell(Canvas, Rect);
    Handled = true;
    if (!BoolOf(ds, "LAART"))
        return;
    QRect r = Rect.translated(2, 1);
    const int first = stock < -kAboutZero ? 0 : (stock > kAboutZero ? 4 : 10);
    DrawPicture(Canvas.Painter, r.topLeft(), first);
    int right = r.left() + kPictureSize;
    const double minimum = FloatOf(ds, "FLAGA");
    // The tolerance keeps tiny remainders from raising the warning: with a minimum of 5, a stock
    // of 4.9995 passes and 4.9 gets the picture. A minimum of 0 or less turns the check off.
    if (minimum > 0 && stock < minimum - kAboutZero) {
        DrawPicture(Canvas.Painter, r.topLeft() + QPoint(17, 0), 3);
        right = r.left() + 17 + kPictureSize;
    }
    // The text starts 2 pixels after the last picture, 18 pixels in for one and 35 for two. If a
    // narrow column leaves no width, DrawElided draws nothing.
    r.setLeft(right + 2);
    DrawElided(Canvas, r, Text);
}

// --- matrix info

void GetMatrixInfoText(bool ForHint, db::Field* Field, QString& Text)
{
    if (!Named(Field, "MATRIX"))
        return;
    const QString raw = TextOf(Field);
    static const QString open = QStringLiteral("{Infobegin"), close = QStringLiteral("Infoend}");
    const qsizetype b = raw.indexOf(open);
    // The end mark is searched only behind the begin mark. For "x{InfobeginHalloInfoend}" b is 1
    // and e is 16, so 5 characters from position 11 are taken: "Hallo".
    const qsizetype e = b >= 0 ? raw.indexOf(close, b + open.size()) : -1;
    QString text;
    if (b >= 0 && e >= 0)
        text = raw.mid(b + open.size(), e - b - open.size());
    else
        text = raw.isEmpty() ? QStringLiteral("Leer") : QStringLiteral("Vorhanden");
    // Done before a script runs, so the script sees the replaced text, and a tag in its result is
    // not replaced.
    text.replace(QLatin1String("<br>"), ForHint ? QLatin1String("\n") : QLatin1String(" "), Qt::CaseInsensitive);
    text = CollapseBlanks(text);
    // A plain info that merely contains the word, such as "beginnt", is tried as a script too. If
    // that run fails, text is left alone and the info itself is shown.
    if (text.contains(QLatin1String("begin"))) {
        const db::DataSet* ds = Field->dataSet();
        QString orgPrice;
        if (const db::Field* vk = ds ? ds->FindField(QStringLiteral("VKEU")) : nullptr) {
            try {
                orgPrice = vk->DisplayText();
            } catch (const std::exception&) {
                // a value that cannot be read is drawn empty; drawing never stops for one cell
            }
        }
        QString result;
        if (RunMatrixScript(text, orgPrice, ForHint, result))
            text = result;
    }
    text = text.trimmed();
    if (text.size() > kInfoLength)
        text = text.left(kInfoLength) + QStringLiteral("..");
    Text = text;
}

qint64 MatrixScriptRuns() { return Cache().runs; }

// --- display texts

void GetFinderCellText(bool ForHint, const QStringList* Discounts, db::DataSet* DataSet, bool SecondCurrency,
                       bool ShowConverted, bool Net, QString& Text, db::Field* Field)
{
    // For a null field the name is empty and matches nothing, so the chain below falls through to
    // the price branch.
    const QString name = Field ? Field->FieldName() : QString();
    if (Field) {
        // Both calls act on their own field alone, MATRIX and MATCH2. No branch below takes these
        // names, so the text set here stays.
        GetMatrixInfoText(ForHint, Field, Text);
        GetMatchMarginText(name, DataSet, Text);
    }
    if (Named(name, "GRUP")) {
        const int id = IntOf(DataSet, "GRUP");
        Text = GroupName(id);
        if (Discounts && id >= 0 && id < Discounts->size()) {
            double discount = 0;
            if (TryStrToFloat(Discounts->at(id).trimmed(), discount) && discount > 0)
                Text += QStringLiteral(" R:") + FloatToStr(discount) + QLatin1Char('%');
        }
    } else if (Named(name, "LAART")) {
        Text = YesNo(Field);
    } else if (Named(name, "BST")) {
        Text = StockCellText(DataSet);
    } else if (!Field || IsPriceField(name)) {
        const int mode = SecondCurrency ? 0 : 1;
        double value = Field ? FloatOf(Field) : FloatOf(DataSet, "VKEU");
        if (!Net)
            value = double(AddPercent(mode, value, FloatOf(DataSet, "MWST")));
        const TLocalCurrencyInfo& texts = PartsDataDrawingSetup().CurrencyTexts;
        if (ShowConverted) {
            if (SecondCurrency)
                value = double(ToSecondCurrencyRounded(mode, value));
            Text = PriceText(value, SecondCurrency, texts.FinderText);
        } else {
            // Here the value is not converted; the record's own DataGrid_DM flag decides which
            // currency text follows it, whatever SecondCurrency says.
            Text = PriceText(value, BoolOf(DataSet, "DataGrid_DM"), texts.FieldText);
        }
        HidePurchasePriceText(name, Text, false);
    }
}

void FormatArticleFieldText(bool ForHint, db::DataSet* DataSet, db::Field* Field, bool SecondCurrency,
                            QString& Text)
{
    Q_UNUSED(ForHint);
    const QString name = Field ? Field->FieldName() : QString();
    const QString marker = PartsDataDrawingSetup().CurrencyTexts.FieldText;
    auto price = [&](double value) {
        if (SecondCurrency)
            value = double(ToSecondCurrencyRounded(0, value));
        return PriceText(value, SecondCurrency, marker);
    };
    if (!Field) {
        // The column without a field shows VKEU with the MWST percentage added; the price fields
        // in the branch below are shown without it.
        Text = price(double(AddPercent(SecondCurrency ? 0 : 1, FloatOf(DataSet, "VKEU"), FloatOf(DataSet, "MWST"))));
    } else if (Named(name, "WEIGHT")) {
        QString text;
        FormatWeightText(TextOf(Field), text);
        Text = text;
    } else if (IsPriceField(name)) {
        Text = price(FloatOf(Field));
        HidePurchasePriceText(name, Text, false);
    } else if (Named(name, "GRUP")) {
        Text = GroupName(IntOf(DataSet, "GRUP"));
    } else if (Named(name, "STEUER")) {
        // This branch appends while the others replace, so Text must come in holding the field's
        // display text.
        Text += QStringLiteral(" %");
    } else if (Named(name, "BST")) {
        Text = StockCellText(DataSet);
    } else if (Named(name, "ISDEL") || Named(name, "LAART")) {
        Text = YesNo(Field);
    }
}
