// Aids of the long-text commands: colour names, boxes, file filters, cell selections, HTML insert.
#include "longtext/actions/rvahelpers.h"

#include <algorithm>
#include <optional>
#include <vector>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPoint>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>
#include <QVBoxLayout>

#include "foundation/apperrors.h"
#include "foundation/listlevels.h"
#include "foundation/messagebox.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/actions/rvalist.h"
#include "longtext/actions/rvamessages.h"
#include "longtext/editor/longtextedit.h"
#include "longtext/editor/rvdialogs.h"
#include "longtext/pictures/docpictures.h"
#include "longtext/pictures/ipicture.h"
#include "longtext/storage/l2body.h"
#include "longtext/storage/l2tdoc.h"

// ---- colours ----

const QList<TColor>& RVAColorTable()
{
    static const QList<TColor> table = [] {
        const int rgb[40][3] = {{0, 0, 0}, {153, 51, 0}, {51, 51, 0}, {0, 51, 0}, {0, 51, 102}, {0, 0, 128},
            {51, 51, 153}, {51, 51, 51}, {128, 0, 0}, {255, 102, 0}, {128, 128, 0}, {0, 128, 0}, {0, 128, 128},
            {0, 0, 255}, {102, 102, 153}, {128, 128, 128}, {255, 0, 0}, {255, 153, 0}, {153, 204, 0},
            {51, 153, 102}, {51, 204, 204}, {51, 102, 255}, {128, 0, 128}, {150, 150, 150}, {255, 0, 255},
            {255, 204, 0}, {255, 255, 0}, {0, 255, 0}, {0, 255, 255}, {0, 204, 255}, {153, 51, 102},
            {192, 192, 192}, {255, 153, 204}, {255, 204, 153}, {255, 255, 153}, {204, 255, 204}, {204, 255, 255},
            {153, 204, 255}, {204, 153, 255}, {255, 255, 255}};
        QList<TColor> t;
        for (const auto& c : rgb)
            t << RGBToTColor(c[0], c[1], c[2]);
        return t;
    }();
    return table;
}

QString ColorName(TColor color)
{
    using namespace tcolor;
    if (color == clNone)
        return RVAMessage(241);
    if (color == clWindow || color == clBtnFace || color == clWindowText)
        return RVAMessage(242);
    const int i = int(RVAColorTable().indexOf(color));
    if (i >= 0)
        return RVAColorNames().value(i);
    const TColor rgb = ColorToRGB(color);
    return QStringLiteral("RGB(%1,%2,%3)").arg(TColorRed(rgb)).arg(TColorGreen(rgb)).arg(TColorBlue(rgb));
}

// ---- integer dialog ----

namespace {

class TIntegerDialog : public TfrmRVBase {
public:
    TIntegerDialog(const QString& caption, const QString& labelText, int value)
    {
        SetCaption(caption);
        auto* layout = new QVBoxLayout(this);
        auto* label = new QLabel(labelText, this);
        Spin = new QSpinBox(this);
        Spin->setRange(-999999, 999999);
        Spin->setValue(value);
        label->setBuddy(Spin);
        layout->addWidget(label);
        layout->addWidget(Spin);
        AddOkCancel(layout);
    }
    QSpinBox* Spin = nullptr;
};

} // namespace

bool AskInteger(const QString& caption, const QString& labelText, int& value)
{
    TIntegerDialog dialog(caption, labelText, value);
    dialog.AfterConstruction();
    if (dialog.ShowModal() != mrOk)
        return false;
    value = dialog.Spin->value();
    return true;
}

// ---- boxes ----

TRVAFocusKeeper::TRVAFocusKeeper() : window_(QApplication::activeWindow()), focus_(QApplication::focusWidget()) {}

TRVAFocusKeeper::~TRVAFocusKeeper()
{
    if (!window_ || !window_->isVisible())
        return;
    if (QApplication::activeWindow() != window_)
        window_->activateWindow();
    if (focus_ && focus_->isVisible() && focus_->window() == window_)
        focus_->setFocus(Qt::OtherFocusReason);
}

void RVAShowBox(const QString& text, const QString& caption, TRVABoxIcon icon)
{
    TRVAFocusKeeper keeper;
    if (MessageBoxHook()) {
        SBShowMessage(text, QString(), caption);
        return;
    }
    const QMessageBox::Icon symbol = icon == TRVABoxIcon::Information ? QMessageBox::Information
                                     : icon == TRVABoxIcon::Error     ? QMessageBox::Critical
                                                                      : QMessageBox::Warning;
    QMessageBox box(symbol, caption.isEmpty() ? ApplicationTitle() : caption, text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::RichText);
    box.setDefaultButton(box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole));
    ExecModalDialog(&box);
}

// ---- table selections ----

namespace {

// The selected cells of the table (the caret's cell without a cell selection).
template <class F>
void ForSelectedCells(TLongTextEdit* editor, QTextTable* table, F&& f)
{
    if (!editor || !table)
        return;
    const QTextCursor c = editor->textCursor();
    int firstRow = 0, numRows = 0, firstCol = 0, numCols = 0;
    c.selectedTableCells(&firstRow, &numRows, &firstCol, &numCols);
    if (numRows <= 0 || c.currentTable() != table) {
        const QTextTableCell cell = table->cellAt(c.position());
        if (cell.isValid())
            f(cell);
        return;
    }
    for (int r = firstRow; r < firstRow + numRows; ++r)
        for (int col = firstCol; col < firstCol + numCols; ++col) {
            const QTextTableCell cell = table->cellAt(r, col);
            if (cell.row() == r && cell.column() == col)
                f(cell);
        }
}

bool SelectionHasSpan(TLongTextEdit* editor, QTextTable* table, bool rows)
{
    if (!editor || !editor->textCursor().hasComplexSelection())
        return false;
    bool found = false;
    ForSelectedCells(editor, table, [&](const QTextTableCell& cell) {
        if ((rows ? cell.rowSpan() : cell.columnSpan()) > 1)
            found = true;
    });
    return found;
}

TColor CellColor(const QTextTableCell& cell)
{
    const QBrush b = cell.format().background();
    return b.style() == Qt::NoBrush ? tcolor::clNone : FromQColor(b.color());
}

} // namespace

bool SelectionHasRowSpan(TLongTextEdit* editor, QTextTable* table) { return SelectionHasSpan(editor, table, true); }
bool SelectionHasColSpan(TLongTextEdit* editor, QTextTable* table) { return SelectionHasSpan(editor, table, false); }

bool GetCommonCellColor(TLongTextEdit* editor, QTextTable* table, TColor& color)
{
    bool first = true, same = true;
    ForSelectedCells(editor, table, [&](const QTextTableCell& cell) {
        if (!same)
            return;
        const TColor c = CellColor(cell);
        if (first)
            color = c;
        else if (c != color)
            same = false;
        first = false;
    });
    return !first && same;
}

void SetSelectedCellsColor(TLongTextEdit* editor, QTextTable* table, TColor color)
{
    if (!editor || !table || !editor->CanChange())
        return;
    QTextCursor c = editor->textCursor();
    c.beginEditBlock();
    ForSelectedCells(editor, table, [&](QTextTableCell cell) {
        QTextTableCellFormat f = cell.format().toTableCellFormat();
        if (color == tcolor::clNone)
            f.clearBackground();
        else
            f.setBackground(ToQColor(color));
        cell.setFormat(f);
    });
    c.endEditBlock();
    editor->viewport()->update();
}

// ---- filters ----

int CountChar(QChar ch, const QString& text)
{
    return int(text.count(ch));
}

namespace {

// One filter line: the set element (also its format) and its message.
struct TFilterLine {
    int Element;
    int Message;
    bool NeedsImporter = false;
};

QString RVFFilterText()
{
    return RVASettings().RVFLocalizable ? RVAMessage(226) : RVASettings().RVFFilter;
}

void BuildFilter(unsigned filters, const QList<TFilterLine>& lines, int customElement, QList<int>& formats,
                 QString& filterText, const QString& customFilter)
{
    formats.clear();
    filterText.clear();
    auto add = [&](const QString& text) {
        if (!filterText.isEmpty())
            filterText += QLatin1Char('|');
        filterText += text;
    };
    for (const TFilterLine& line : lines) {
        if (!(filters & (1u << line.Element)))
            continue;
        if (line.NeedsImporter && !RVASettings().RVHTMLImporter)
            continue;
        add(line.Message == 226 ? RVFFilterText() : RVAMessage(line.Message));
        formats << line.Element;
    }
    if ((filters & (1u << customElement)) && !customFilter.isEmpty()) {
        add(customFilter);
        const int count = (CountChar(QLatin1Char('|'), customFilter) + 1) / 2;
        for (int k = 1; k <= count; ++k)
            formats << -k;
    }
}

void FilterFormat(const QList<int>& formats, int index, int customElement, int& format, int& customIndex)
{
    if (index >= formats.size()) {
        format = kConverterFormat;
        customIndex = index - int(formats.size());
    } else if (index >= 0 && formats.at(index) < 0) {
        format = customElement;
        customIndex = -formats.at(index);
    } else {
        format = index >= 0 ? formats.at(index) : 0;
        customIndex = 0;
    }
}

} // namespace

void BuildOpenFilter(unsigned filters, QList<int>& formats, QString& filterText, const QString& customFilter)
{
    BuildFilter(filters,
                {{ffiRVF, 226}, {ffiRTF, 227}, {ffiTextAuto, 231}, {ffiTextANSI, 229}, {ffiTextUnicode, 230},
                 {ffiHTML, 232, true}},
                ffiCustom, formats, filterText, customFilter);
}

void OpenFilterFormat(const QList<int>& formats, int index, int& format, int& customIndex)
{
    FilterFormat(formats, index, ffiCustom, format, customIndex);
}

void BuildSaveFilter(unsigned filters, QList<int>& formats, QString& filterText, const QString& customFilter)
{
    BuildFilter(filters,
                {{ffeRVF, 226}, {ffeRTF, 227}, {ffeTextANSI, 229}, {ffeTextUnicode, 230}, {ffeHTMLCSS, 233},
                 {ffeHTML, 234}},
                ffeCustom, formats, filterText, customFilter);
}

void SaveFilterFormat(const QList<int>& formats, int index, int& format, int& customIndex)
{
    FilterFormat(formats, index, ffeCustom, format, customIndex);
}

QString DialogTitleFromCaption(const QString& caption)
{
    QString title = caption;
    title.remove(QLatin1Char('&'));
    if (title.size() > 2 && title.endsWith(QLatin1String("...")))
        title.chop(3);
    return title;
}

// ---- selection items ----

void GetSelectedItemRange(TLongTextEdit* editor, QList<TRVItem>& items, int& firstItemNo, int& lastItemNo)
{
    items.clear();
    firstItemNo = 0;
    lastItemNo = -1;
    if (!editor)
        return;
    const QTextCursor c = editor->textCursor();
    const int s = c.selectionStart(), e = c.selectionEnd();
    QTextTable* table = c.currentTable();
    const QTextTableCell cell = table ? table->cellAt(s) : QTextTableCell();
    if (cell.isValid() && cell == table->cellAt(e))
        items = CellItems(table, cell.row(), cell.column());
    else
        items = DocumentItemsBetween(editor->document(), s, e);
    auto end = [](const TRVItem& it) { return it.Position + it.Length; };
    if (s == e) {
        // The item whose format the caret shows: the one before it, at a paragraph start the one after.
        for (int i = 0; i < items.size(); ++i)
            if ((items[i].Position < s && s <= end(items[i])) || (items[i].Position == s && c.atBlockStart())) {
                firstItemNo = lastItemNo = i;
                return;
            }
        return;
    }
    int first = -1, last = -1;
    for (int i = 0; i < items.size() && first < 0; ++i)
        if (items[i].Position <= s && s <= end(items[i]))
            first = i;
    for (int i = int(items.size()) - 1; i >= 0 && last < 0; --i)
        if (items[i].Position <= e && e <= end(items[i]))
            last = i;
    if (first < 0) {
        first = 0;
        while (first < items.size() && end(items[first]) <= s)
            ++first;
    } else if (s == end(items[first])) {
        ++first;
    }
    if (last < 0) {
        last = int(items.size()) - 1;
        while (last >= 0 && items[last].Position >= e)
            --last;
    } else if (e == items[last].Position) {
        --last;
    }
    firstItemNo = first;
    lastItemNo = last;
}

bool GetSingleSelectedItem(TLongTextEdit* editor, TRVItem& item)
{
    QList<TRVItem> items;
    int first = 0, last = -1;
    GetSelectedItemRange(editor, items, first, last);
    if (first != last || first < 0 || first >= items.size())
        return false;
    item = items.at(first);
    return true;
}

// ---- large edits ----

namespace {

// The undo steps before and after the document's last large edit.
const char kLargeEditSteps[] = "tramvikLargeEditSteps";

} // namespace

TLargeEdit::TLargeEdit(QTextDocument* doc, qsizetype changed)
    : lazy_(doc, changed), doc_(TLazyLayout::Large(doc, changed) ? doc : nullptr),
      before_(doc ? doc->availableUndoSteps() : 0)
{
}

TLargeEdit::~TLargeEdit()
{
    if (doc_ && doc_->availableUndoSteps() != before_)
        doc_->setProperty(kLargeEditSteps, QPoint(before_, doc_->availableUndoSteps()));
}

void UndoLazilyWhenLarge(TLongTextEdit* editor, bool redo)
{
    QTextDocument* doc = editor->document();
    const QVariant steps = doc->property(kLargeEditSteps);
    const int at = doc->availableUndoSteps();
    const bool large = steps.isValid() && at == (redo ? steps.toPoint().x() : steps.toPoint().y());
    TLazyLayout lazy(large ? doc : nullptr);
    // A step that changes no text (a list level, an indent, a format) leaves the caret and
    // the selection where they are when they lie in what it changed: Qt would put the caret
    // at the end of the paragraph. A caret elsewhere goes to the change, so that the user
    // sees what was undone and types on there.
    const QTextCursor kept = editor->textCursor();
    const int count = doc->characterCount();
    // The paragraphs' formats, to find the one the step changed among those it touched.
    std::vector<int> paragraphFormats;
    paragraphFormats.reserve(std::size_t(doc->blockCount()));
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        paragraphFormats.push_back(b.blockFormatIndex());
    bool textChanged = false;
    int from = -1, to = -1;
    const QMetaObject::Connection watch = QObject::connect(
        doc, &QTextDocument::contentsChange, editor, [&](int at, int removed, int added) {
            if (removed != added)
                textChanged = true;
            from = from < 0 ? at : std::min(from, at);
            to = std::max(to, at + added);
        });
    if (redo)
        editor->redo();
    else
        editor->undo();
    QObject::disconnect(watch);
    const bool keptInChange = from < 0 || (kept.selectionStart() >= from && kept.selectionEnd() <= to);
    if (textChanged || doc->characterCount() != count || doc->blockCount() != int(paragraphFormats.size()))
        return;
    if (keptInChange) {
        if (editor->textCursor() != kept)
            editor->setTextCursor(kept);
        return;
    }
    // A list level changes its whole list, and Qt leaves the caret at the end of all that: the
    // caret goes to the end of the first paragraph whose own format the step changed.
    for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
        if (b.blockFormatIndex() == paragraphFormats[std::size_t(b.blockNumber())])
            continue;
        if (editor->textCursor().block() != b) {
            QTextCursor c(b);
            c.movePosition(QTextCursor::EndOfBlock);
            editor->setTextCursor(c);
        }
        return;
    }
}

// ---- repaint ----

void InvalidateRichViews(QWidget* control)
{
    if (!control)
        return;
    if (auto* edit = qobject_cast<TLongTextEdit*>(control))
        edit->viewport()->update();
    for (TLongTextEdit* edit : control->findChildren<TLongTextEdit*>())
        edit->viewport()->update();
}

void InvalidateAllRichViews()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        InvalidateRichViews(w);
}

// ---- owner drawing ----

namespace {

void DrawSelectionFrame(QPainter& canvas, const QRect& rect)
{
    QPen pen(ToQColor(tcolor::clHighlight), 2);
    pen.setJoinStyle(Qt::MiterJoin);
    canvas.setPen(pen);
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(QRectF(rect).adjusted(1, 1, -1, -1));
}

} // namespace

void DrawLineWidthItem(QPainter& canvas, const QRect& rect, int widthIndex, bool selected, TColor color)
{
    canvas.save();
    canvas.setClipRect(rect);
    canvas.fillRect(rect, ToQColor(tcolor::clWindow));
    QPen pen(ToQColor(color), widthIndex + 1, Qt::SolidLine, Qt::FlatCap);
    canvas.setPen(pen);
    const int y = rect.top() + rect.height() / 2;
    canvas.drawLine(rect.left() - 3, y, rect.right() + 3, y);
    if (selected)
        DrawSelectionFrame(canvas, rect);
    canvas.restore();
}

void DrawFrameWidthItem(QPainter& canvas, const QRect& rect, int widthIndex, bool selected, TColor darkColor,
                        TColor lightColor)
{
    canvas.save();
    canvas.fillRect(rect, ToQColor(tcolor::clWindow));
    if (selected)
        DrawSelectionFrame(canvas, rect);
    QRect r = rect.adjusted(4, 4, -4, -4);
    for (int i = 0; i <= widthIndex && r.width() > 0 && r.height() > 0; ++i) {
        canvas.setPen(ToQColor(lightColor));
        canvas.drawLine(r.topLeft(), r.topRight());
        canvas.drawLine(r.topLeft(), r.bottomLeft());
        canvas.setPen(ToQColor(darkColor));
        canvas.drawLine(r.topRight(), r.bottomRight());
        canvas.drawLine(r.bottomLeft(), r.bottomRight());
        r.adjust(1, 1, -1, -1);
    }
    canvas.restore();
}

// ---- HTML ----

namespace {

// The fragment marks stand in the HTML as characters of the private use area.
const QChar kFragmentStart(0xE000);
const QChar kFragmentEnd(0xE001);

// The size a picture of `own` pixels is shown at: the size the HTML asks for (a
// side it leaves out in the picture's proportions), never beyond the picture's
// own pixels (shrunk to fit, proportions kept); its own size when the HTML asks
// for none.
QSize ShownPictureSize(const QTextImageFormat& img, const QSize& own)
{
    if (own.isEmpty())
        return own;
    // A side not asked for (or not a number) is 0; a side asked for beyond any
    // picture stands at a bound that keeps the arithmetic finite.
    const auto asked = [&img](int property) {
        const double v = img.hasProperty(property) ? img.doubleProperty(property) : 0;
        return v > 0 ? std::min(v, 1e6) : 0.0;
    };
    double w = asked(QTextFormat::ImageWidth);
    double h = asked(QTextFormat::ImageHeight);
    if (w == 0 && h == 0)
        return own;
    if (w == 0)
        w = h * own.width() / own.height();
    if (h == 0)
        h = w * own.height() / own.width();
    if (w > own.width() || h > own.height())
        return QSizeF(w, h).scaled(QSizeF(own), Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1));
    return QSize(std::max(1, qRound(w)), std::max(1, qRound(h)));
}

// The pictures the handler gives go in under new names, each at the size the
// HTML asks for within the graphic it gives (shrunk to the insert limit);
// pictures it leaves out, that do not decode or lie beyond the limit are left
// out, and so are those beyond the budget of the reading. Returns how many of
// those it gave were left out.
int ImportPictures(TL2Document& doc, const TImportPictureEvent& import, TPictureReadingBudget& budget)
{
    int leftOut = 0;
    QList<int> dropped;
    QList<QPair<int, QTextImageFormat>> named;
    int seen = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.charFormat().isImageFormat())
                continue;
            for (int i = 0; i < f.length(); ++i) {
                QTextImageFormat img = f.charFormat().toImageFormat();
                const QByteArray bytes = import && ++seen <= kMaxHtmlReadPictures
                                             ? import(img.name(), int(img.width()), int(img.height()))
                                             : QByteArray();
                QString name;
                if (!bytes.isEmpty() && budget.Take(bytes)) {
                    try {
                        name = AddDocumentPicture(&doc, bytes);
                    } catch (const EPictureError&) {
                        // not a picture that can be read: left out, and named with the others
                        name.clear();
                    }
                }
                if (name.isEmpty() && !bytes.isEmpty())
                    ++leftOut;
                if (name.isEmpty()) {
                    dropped << f.position() + i;
                    continue;
                }
                img.setName(name);
                const QSize size = ShownPictureSize(img, PictureBytesSize(bytes));
                if (!size.isEmpty()) {
                    img.setWidth(size.width());
                    img.setHeight(size.height());
                }
                named.append({f.position() + i, img});
            }
        }
    QTextCursor c(&doc);
    for (const auto& [pos, img] : named) {
        c.setPosition(pos);
        c.setPosition(pos + 1, QTextCursor::KeepAnchor);
        c.setCharFormat(img);
    }
    for (int i = int(dropped.size()) - 1; i >= 0; --i) {
        c.setPosition(dropped[i]);
        c.setPosition(dropped[i] + 1, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }
    return leftOut;
}

// A list's first number rides through the HTML reader in the text in front of
// its numbers, between two characters of the private use area.
const QChar kStartMark(0xE010);
const QChar kStartEnd(0xE011);
constexpr int kMaxListStart = 100000;

// Every "<ol ... start=N>" with N above 1 carries N in its number prefix: behind a
// prefix of its own, else in a style attribute of its own after the others.
QString MarkListStarts(const QString& html)
{
    static const QRegularExpression ol(QStringLiteral("<ol\\b([^<>]*)>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression start(QStringLiteral("\\bstart\\s*=\\s*[\"']?\\s*(\\d{1,6})\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression prefix(QStringLiteral("(-qt-list-number-prefix\\s*:\\s*)(['\"]|&quot;|&#39;)"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype from = 0;
    for (auto it = ol.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QRegularExpressionMatch n = start.match(m.captured(1));
        const int number = n.hasMatch() ? n.captured(1).toInt() : 1;
        if (number <= 1 || number > kMaxListStart)
            continue;
        if (out.isEmpty())
            out.reserve(html.size() + 64);
        const QString mark = QString(kStartMark) + QString::number(number) + kStartEnd;
        QString attributes = m.captured(1);
        if (const QRegularExpressionMatch p = prefix.match(attributes); p.hasMatch())
            attributes.insert(p.capturedEnd(), mark);
        else
            attributes += QStringLiteral(" style=\"-qt-list-number-prefix:'%1'\"").arg(mark);
        out += QStringView(html).mid(from, m.capturedStart(1) - from);
        out += attributes;
        from = m.capturedEnd(1);
    }
    if (from == 0)
        return html;
    out += QStringView(html).mid(from);
    return out;
}

// A list's level in the editor, as its exports name it ("data-list-level", from 1), rides through
// the HTML reader in its number prefix, between two characters of the private use area.
const QChar kLevelMark(0xE012);
const QChar kLevelEnd(0xE013);

// Every "<ol>" and "<ul>" that names its level carries it in its number prefix: in front of
// a prefix of its own, else in a style attribute of its own.
QString MarkListLevels(const QString& html)
{
    if (!html.contains(QLatin1String("data-list-level"), Qt::CaseInsensitive))
        return html;
    static const QRegularExpression list(QStringLiteral("<(?:ol|ul)\\b([^<>]*)>"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression level(QStringLiteral("\\sdata-list-level\\s*=\\s*[\"']?([1-9])[\"'\\s]"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression prefix(QStringLiteral("(-qt-list-number-prefix\\s*:\\s*)(['\"]|&quot;|&#39;)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression style(QStringLiteral("\\sstyle\\s*=\\s*\""), QRegularExpression::CaseInsensitiveOption);
    QString out;
    out.reserve(html.size() + 64);
    qsizetype from = 0;
    for (auto it = list.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QRegularExpressionMatch l = level.match(m.captured(1) + QLatin1Char(' '));
        if (!l.hasMatch())
            continue;
        const QString mark = kLevelMark + l.captured(1) + kLevelEnd;
        QString attributes = m.captured(1);
        if (const QRegularExpressionMatch p = prefix.match(attributes); p.hasMatch())
            attributes.insert(p.capturedEnd(), mark);
        else if (const QRegularExpressionMatch s = style.match(attributes); s.hasMatch())
            attributes.insert(s.capturedEnd(), QStringLiteral("-qt-list-number-prefix:'%1'; ").arg(mark));
        else
            attributes += QStringLiteral(" style=\"-qt-list-number-prefix:'%1'\"").arg(mark);
        out += QStringView(html).mid(from, m.capturedStart(1) - from);
        out += attributes;
        from = m.capturedEnd(1);
    }
    out += QStringView(html).mid(from);
    return out;
}

// The lists read with their level in their number prefix get that level and, for it, the
// place their indent gives; the prefix is left as it was.
void TakeListLevels(QTextDocument& doc)
{
    QSet<QTextList*> seen;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QTextList* list = b.textList();
        if (!list || seen.contains(list))
            continue;
        seen.insert(list);
        QTextListFormat f = list->format();
        const QString p = f.numberPrefix();
        const qsizetype open = p.indexOf(kLevelMark);
        if (open < 0 || open + 2 >= p.size() || p.at(open + 2) != kLevelEnd)
            continue;
        const int level = p.at(open + 1).digitValue() - 1;
        const QString rest = p.left(open) + p.mid(open + 3);
        if (rest.isEmpty())
            f.clearProperty(QTextFormat::ListNumberPrefix);
        else
            f.setNumberPrefix(rest);
        if (level >= 0 && level < kReadListLevels) {
            QList<TReadListLevel> levels(kReadListLevels);
            TReadListLevel& l = levels[level];
            l.Style = f.style();
            l.Prefix = rest;
            l.Suffix = f.hasProperty(QTextFormat::ListNumberSuffix) ? f.numberSuffix() : QStringLiteral(".");
            l.LeftTwips = std::max(1, f.indent()) * int(kListIndentWidth) * 15;
            l.FirstTwips = -int(kListIndentWidth) * 15;
            l.Given = true;
            f.setProperty(kListLevelProperty, level);
            f.setProperty(kReadListLevelsProperty, ReadListLevelsText(levels));
        }
        list->setFormat(f);
    }
}

// The lists "HTML - Einfach" writes with their marks as text (a numbering other
// than "1.", as "a)") read back as the lists they were: each "<dl data-list-type>"
// an "<ol>" with its number's prefix and suffix, its items without the written marks.
QString OwnMarkedLists(const QString& html)
{
    if (!html.contains(QLatin1String("data-list-type"), Qt::CaseInsensitive))
        return html;
    static const QRegularExpression tag(QStringLiteral("<(/?)(dl|dd)\\b([^<>]*)>"),
                                        QRegularExpression::CaseInsensitiveOption);
    // (the mark in its item's font: inside the tags of that font)
    static const QRegularExpression mark(
        QStringLiteral("<span data-list-mark>(?:<(?:font|b|i|span)\\b[^<>]{0,300}>){0,3}[^<>]{0,64}(?:</(?:font|b|i|span)>){0,3}</span>(&nbsp;|\u00A0)?"),
        QRegularExpression::CaseInsensitiveOption);
    const auto attribute = [](const QString& attrs, const char* name) -> std::optional<QString> {
        const QRegularExpression re(QStringLiteral("\\b%1=\"([^\"]{0,64})\"").arg(QLatin1String(name)),
                                    QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = re.match(attrs);
        if (!m.hasMatch())
            return std::nullopt;
        QString v = m.captured(1);
        v.replace(QLatin1String("&quot;"), QLatin1String("\"")).replace(QLatin1String("&#39;"), QLatin1String("'"));
        v.replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&gt;"), QLatin1String(">"));
        v.replace(QLatin1String("&amp;"), QLatin1String("&"));
        return v;
    };
    // a prefix or suffix the style can carry
    const auto plain = [](const QString& v) {
        return std::all_of(v.begin(), v.end(), [](QChar c) {
            return c.unicode() >= 0x20 && c != QLatin1Char('\'') && c != QLatin1Char('\\') && c != QLatin1Char('"') &&
                   c != QLatin1Char(';') && c != QLatin1Char('<') && c != QLatin1Char('>') && c != QLatin1Char('&');
        });
    };
    std::vector<bool> lists;   // the open <dl>s: true where read as a list
    QString out;
    out.reserve(html.size());
    qsizetype from = 0;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart() < from)
            continue;
        out += QStringView(html).mid(from, m.capturedStart() - from);
        from = m.capturedEnd();
        const bool closing = !m.captured(1).isEmpty();
        const bool dl = m.captured(2).compare(QLatin1String("dl"), Qt::CaseInsensitive) == 0;
        const QString attrs = m.captured(3);
        if (dl && !closing) {
            const std::optional<QString> type = attribute(attrs, "data-list-type");
            static const QStringList types = {QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("A"),
                                              QStringLiteral("i"), QStringLiteral("I")};
            if (!type || !types.contains(*type)) {
                lists.push_back(false);
                out += m.captured();
                continue;
            }
            lists.push_back(true);
            QString ol = QStringLiteral("<ol");
            if (*type != QLatin1String("1"))
                ol += QStringLiteral(" type=\"%1\"").arg(*type);
            bool numberOk = false;
            const int start = attribute(attrs, "data-list-start").value_or(QString()).toInt(&numberOk);
            if (numberOk && start > 1 && start <= kMaxListStart)
                ol += QStringLiteral(" start=\"%1\"").arg(start);
            QStringList style;
            const QString prefix = attribute(attrs, "data-list-prefix").value_or(QString());
            const QString suffix = attribute(attrs, "data-list-suffix").value_or(QStringLiteral("."));
            style << QStringLiteral("-qt-list-number-prefix:'%1'").arg(plain(prefix) ? prefix : QString());
            if (plain(suffix))
                style << QStringLiteral("-qt-list-number-suffix:'%1'").arg(suffix);
            // the level the list had, where the HTML names it
            static const QRegularExpression level(QStringLiteral("-qt-list-indent:\\s*(\\d{1,2})\\b"));
            if (const QRegularExpressionMatch l = level.match(attrs); l.hasMatch())
                style << QStringLiteral("-qt-list-indent:%1").arg(l.captured(1));
            // its level in the editor
            if (const std::optional<QString> editorLevel = attribute(attrs, "data-list-level");
                editorLevel && editorLevel->size() == 1 && editorLevel->at(0) >= QLatin1Char('1') &&
                editorLevel->at(0) <= QLatin1Char('9'))
                ol += QStringLiteral(" data-list-level=\"%1\"").arg(*editorLevel);
            out += ol + QStringLiteral(" style=\"") + style.join(QLatin1String("; ")) + QStringLiteral("\">");
        } else if (dl) {
            const bool list = !lists.empty() && lists.back();
            if (!lists.empty())
                lists.pop_back();
            out += list ? QStringLiteral("</ol>") : m.captured();
        } else if (lists.empty() || !lists.back()) {
            out += m.captured();
        } else if (closing) {
            out += QStringLiteral("</li>");
        } else {
            out += QStringLiteral("<li") + attrs + QLatin1Char('>');
            if (const QRegularExpressionMatch written = mark.match(html, from, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
                written.hasMatch())
                from = written.capturedEnd();
        }
    }
    out += QStringView(html).mid(from);
    return out;
}

// The cells the editor's HTML marks as having no alignment of their own (written at the top
// for other readers) read back so.
QString DefaultCellAlignment(const QString& html)
{
    if (!html.contains(QLatin1String("data-valign"), Qt::CaseInsensitive))
        return html;
    static const QRegularExpression cell(QStringLiteral("<td\\b[^<>]*\\sdata-valign=\"default\"[^<>]*>"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression top(QStringLiteral("\\svalign=\"top\""), QRegularExpression::CaseInsensitiveOption);
    QString out;
    out.reserve(html.size());
    qsizetype from = 0;
    for (auto it = cell.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(html).mid(from, m.capturedStart() - from);
        out += m.captured().remove(top);
        from = m.capturedEnd();
    }
    out += QStringView(html).mid(from);
    return out;
}

// The lists that start at a number go on from the nearest list before them of
// the same kind that ends one number before, as they did where they were
// written; the marks leave the number prefixes.
void JoinStartedLists(QTextDocument& doc)
{
    QList<QTextList*> lists;
    QSet<QTextList*> seen;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        if (QTextList* l = b.textList(); l && !seen.contains(l)) {
            seen.insert(l);
            lists << l;
        }
    const auto kind = [](const QTextListFormat& f) {
        return QStringLiteral("%1|%2|%3|%4").arg(f.style()).arg(f.indent()).arg(f.numberPrefix(), f.numberSuffix());
    };
    // The last list of a kind and length met so far: a list starting one number on joins it.
    QHash<QString, QTextList*> ending;
    for (QTextList* list : lists) {
        QTextListFormat f = list->format();
        const QString p = f.numberPrefix();
        const qsizetype open = p.indexOf(kStartMark);
        const qsizetype close = open < 0 ? -1 : p.indexOf(kStartEnd, open + 1);
        QTextList* into = list;
        if (close > open) {
            const int number = p.mid(open + 1, close - open - 1).toInt();
            const QString rest = p.left(open) + p.mid(close + 1);
            if (rest.isEmpty())
                f.clearProperty(QTextFormat::ListNumberPrefix);
            else
                f.setNumberPrefix(rest);
            list->setFormat(f);
            QTextList* before = ending.value(kind(f) + QLatin1Char('#') + QString::number(number - 1));
            if (before && before->count() == number - 1) {
                QList<QTextBlock> items;
                for (int k = 0; k < list->count(); ++k)
                    items << list->item(k);
                QTextCursor c(&doc);
                for (const QTextBlock& item : items) {
                    // Taking an item out of a list moves it by the list's indent: its own format stays.
                    QTextBlockFormat own = item.blockFormat();
                    list->remove(item);   // the emptied list goes with its last item
                    before->add(item);
                    own.setObjectIndex(before->objectIndex());
                    c.setPosition(item.position());
                    c.setBlockFormat(own);
                }
                into = before;
            }
        }
        ending.insert(kind(into->format()) + QLatin1Char('#') + QString::number(into->count()), into);
    }
}

// The HTML without the white space and closing body and html tags at its end:
// the reader would give the white space to the last paragraph as a blank.
QString WithoutTrailingSpace(QString html)
{
    qsizetype n = html.size();
    for (;;) {
        while (n > 0 && html.at(n - 1).isSpace())
            --n;
        const QStringView rest = QStringView(html).left(n);
        if (rest.endsWith(QLatin1String("</body>"), Qt::CaseInsensitive))
            n -= 7;
        else if (rest.endsWith(QLatin1String("</html>"), Qt::CaseInsensitive))
            n -= 7;
        else
            break;
    }
    html.truncate(n);
    return html;
}

void CollectTables(QTextFrame* frame, QList<QTextTable*>& tables)
{
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child))
            tables << table;
        CollectTables(child, tables);
    }
}

// A picture the HTML sets beside the text (align, float) keeps its side in its format,
// as pictures read from RTF do, so it still floats after the text is copied or saved.
void MarkFloatingPictures(QTextDocument& doc)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.charFormat().isImageFormat() || f.charFormat().hasProperty(QTextFormat::CssFloat))
                continue;
            const auto* frame = qobject_cast<const QTextFrame*>(doc.objectForFormat(f.charFormat()));
            const QTextFrameFormat::Position side = frame ? frame->frameFormat().position() : QTextFrameFormat::InFlow;
            if (side != QTextFrameFormat::FloatLeft && side != QTextFrameFormat::FloatRight)
                continue;
            QTextCharFormat marked = f.charFormat();
            marked.setProperty(QTextFormat::CssFloat, int(side));
            QTextCursor c(&doc);
            c.setPosition(f.position());
            c.setPosition(f.position() + f.length(), QTextCursor::KeepAnchor);
            c.setCharFormat(marked);
        }
}

// The reader puts an empty paragraph between a table and the paragraph after
// it, where the editor (and a browser) has none; and it keeps a paragraph of a
// line break alone ("<p><br></p>", an empty line in a browser) as that break.
void TidyReadParagraphs(QTextDocument& doc)
{
    QList<QTextTable*> tables;
    CollectTables(doc.rootFrame(), tables);
    QTextCursor c(&doc);
    // From the last: the positions of those before stay.
    for (auto it = tables.crbegin(); it != tables.crend(); ++it) {
        const QTextBlock after = doc.findBlock((*it)->lastPosition() + 1);
        const QTextBlock next = after.next();
        if (!after.isValid() || after.length() != 1 || after.textList() || !next.isValid())
            continue;
        c.setPosition(after.position());
        QTextFrame* frame = c.currentFrame();
        const auto* cellOf = qobject_cast<QTextTable*>(frame);
        const QTextTableCell cell = cellOf ? cellOf->cellAt(after.position()) : QTextTableCell();
        c.setPosition(next.position());
        // A table follows, or the next cell: the paragraph stands where it is.
        if (c.currentFrame() != frame || (cellOf && cellOf->cellAt(next.position()) != cell))
            continue;
        c.setPosition(after.position(), QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        if (b.length() == 2 && b.text().at(0) == QChar::LineSeparator) {
            c.setPosition(b.position());
            c.setPosition(b.position() + 1, QTextCursor::KeepAnchor);
            c.removeSelectedText();
        }
}

// A list at the margin whose text stands closer to it than a mark and its gap
// need (10 pixels) takes the first indent step, its items' margins that much less:
// its marks are drawn left of the text.
void GiveListMarksRoom(QTextDocument& doc)
{
    constexpr qreal kMarkRoom = 10;
    QSet<QTextList*> cramped;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QTextList* l = b.textList();
        const QTextBlockFormat f = b.blockFormat();
        if (l && l->format().indent() <= 0 && f.leftMargin() + f.textIndent() < kMarkRoom)
            cramped.insert(l);
    }
    QTextCursor c(&doc);
    for (QTextList* list : std::as_const(cramped)) {
        QList<QTextBlock> items;
        for (int k = 0; k < list->count(); ++k)
            items << list->item(k);
        QTextListFormat lf = list->format();
        lf.setIndent(1);
        list->setFormat(lf);
        for (const QTextBlock& item : std::as_const(items)) {
            QTextBlockFormat f = item.blockFormat();
            if (f.leftMargin() <= 0)
                continue;
            f.setLeftMargin(std::max<qreal>(0, f.leftMargin() - doc.indentWidth()));
            c.setPosition(item.position());
            c.setBlockFormat(f);
        }
    }
}

// HTML written by Qt (the editor's own "HTML" and copies): its head names it.
bool QtWrittenHtml(const QString& html)
{
    static const QRegularExpression meta(QStringLiteral("<meta\\s+name=\"qrichtext\""),
                                         QRegularExpression::CaseInsensitiveOption);
    qsizetype body = html.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive);
    if (body < 0)
        body = html.size();
    return meta.match(QStringView(html).left(body)).hasMatch();
}

// What Qt's reader loses of Qt's own HTML: a list's indent is the one written (the reader
// takes it, but it reads like one of a nesting), and text of a size of its own in a heading
// keeps it (the reader lets the heading's size step win over it).
void KeepWrittenLook(QTextDocument& doc)
{
    QSet<QTextList*> lists;
    QTextCursor c(&doc);
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (QTextList* l = b.textList(); l && !lists.contains(l)) {
            lists.insert(l);
            QTextListFormat lf = l->format();
            lf.setProperty(kReadListIndentGivenProperty, true);
            l->setFormat(lf);
        }
        struct Run {
            int Position, Length;
            QTextCharFormat Format;
        };
        QList<Run> runs;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            QTextCharFormat f = it.fragment().charFormat();
            if (f.hasProperty(QTextFormat::FontSizeAdjustment) && f.hasProperty(QTextFormat::FontPointSize)) {
                f.clearProperty(QTextFormat::FontSizeAdjustment);
                runs.append({it.fragment().position(), it.fragment().length(), f});
            }
        }
        for (const Run& run : std::as_const(runs)) {
            c.setPosition(run.Position);
            c.setPosition(run.Position + run.Length, QTextCursor::KeepAnchor);
            c.setCharFormat(run.Format);
        }
    }
}

// Keeps only the part between the fragment marks.
void CutToFragment(TL2Document& doc)
{
    const QTextCursor start = doc.find(QString(kFragmentStart));
    if (start.isNull())
        return;
    const QTextCursor end = doc.find(QString(kFragmentEnd), start.position());
    QTextCursor c(&doc);
    if (!end.isNull()) {
        c.setPosition(end.selectionStart());
        c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    }
    c.setPosition(0);
    c.setPosition(start.selectionEnd(), QTextCursor::KeepAnchor);
    c.removeSelectedText();
}

} // namespace

QString LimitPictureTags(const QString& html, int limit)
{
    QString out;
    qsizetype from = 0;
    int seen = 0;
    for (qsizetype i = html.indexOf(QLatin1String("<img"), 0, Qt::CaseInsensitive); i >= 0;
         i = html.indexOf(QLatin1String("<img"), i + 4, Qt::CaseInsensitive)) {
        if (++seen <= limit)
            continue;
        if (out.isEmpty())
            out.reserve(html.size());
        out += QStringView(html).mid(from, i - from);
        const qsizetype close = html.indexOf(QLatin1Char('>'), i);
        from = close < 0 ? html.size() : close + 1;
        if (close < 0)
            break;
    }
    if (seen <= limit)
        return html;
    out += QStringView(html).mid(from);
    return out;
}

THtmlInsert InsertHtmlChecked(TLongTextEdit* editor, const QString& htmlText)
{
    TRvHtmlImporter* importer = RVASettings().RVHTMLImporter;
    if (!editor || !importer || !editor->CanChange())
        return THtmlInsert::Nothing;
    try {
        QString html = htmlText;
        if (html.isEmpty()) {
            const QMimeData* data = QApplication::clipboard()->mimeData();
            if (!data || !data->hasHtml())
                return THtmlInsert::Nothing;
            html = data->html();
        }
        if (html.isEmpty() || html.size() > kMaxInsertedHtml)
            return THtmlInsert::Nothing;
        // Tables go no deeper than a long text holds, counted from the caret.
        if (!HtmlTablesWithin(html, kMaxTableNesting - FrameNestingAt(editor->textCursor())))
            return THtmlInsert::Refused;
        html = LimitPictureTags(html, kMaxHtmlReadPictures);
        const bool marked = html.contains(QLatin1String("<!--StartFragment-->"));
        if (marked) {
            html.replace(QLatin1String("<!--StartFragment-->"), QString(kFragmentStart));
            html.replace(QLatin1String("<!--EndFragment-->"), QString(kFragmentEnd));
        }
        TL2Document doc{TL2Document::Unlaid()};
        doc.setDefaultFont(QFont(importer->DefaultFontName, importer->DefaultFontSize));
        doc.setHtml(MarkListStarts(MarkListLevels(OwnMarkedLists(DefaultCellAlignment(WithoutTrailingSpace(html))))));
        if (QtWrittenHtml(html))
            KeepWrittenLook(doc);
        JoinStartedLists(doc);
        TakeListLevels(doc);
        GiveListMarksRoom(doc);
        TidyReadParagraphs(doc);
        MarkFloatingPictures(doc);
        if (marked)
            CutToFragment(doc);
        if (!TablesFitAt(editor->textCursor(), &doc))
            return THtmlInsert::Refused;
        // The picture step may run an event loop (downloads): the editor may go meanwhile.
        QPointer<TLongTextEdit> guard(editor);
        TPictureReadingBudget budget;
        const int leftOut = ImportPictures(doc, editor->OnImportPicture, budget);
        if (!guard || ::IsEmpty(&doc) || !editor->CanChange())
            return THtmlInsert::Nothing;
        // What goes in is what a save reads back: lengths within the reader's bounds.
        TL2Document readable{TL2Document::Unlaid()};
        if (!ReadableCopy(&doc, &readable) || !TablesFitAt(editor->textCursor(), &readable))
            return THtmlInsert::Refused;
        {
            // one undo step: the text, then its lists made the editor's own
            UseListIndentWidth(editor->document());
            QTextCursor step = editor->textCursor();
            step.beginEditBlock();
            const auto end = qScopeGuard([&] { step.endEditBlock(); });
            const int from = step.selectionStart();
            editor->InsertDocument(&readable);
            AdoptReadLists(editor->document(), from, editor->textCursor().position());
        }
        ShowPicturesLeftOut(leftOut, budget);
        return THtmlInsert::Inserted;
    } catch (const std::exception&) {
        // the editor stays as it was; the callers say that nothing was inserted
        return THtmlInsert::Nothing;
    }
}

void InsertHTML(TLongTextEdit* editor, const QString& htmlText)
{
    if (InsertHtmlChecked(editor, htmlText) == THtmlInsert::Refused)
        ShowTablesRefused();
}
