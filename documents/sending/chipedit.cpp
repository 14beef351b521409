// The send dialog's address fields, each mail address marked as a chip.
#include "documents/sending/chipedit.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QTextLayout>

#include "platform/colors.h"

namespace UKVEmailAccountDraw2 {

namespace {

// Marks the mail addresses in an edit by turning its text into segments and these into pixel
// ranges. The edit reports text, size, caret and focus changes to its painter, which rebuilds a
// background pixmap with red edges and sets it as the edit's base brush. On a paint event the edit
// draws itself first and the painter then adds the frames. Edit and painter point at each other
// without ownership, and each clears the other's pointer when it is destroyed.
const TColor kChipRed = 0x0000FF;
// TColor keeps red in its lowest byte, so this value is blue and the one above is red.
const TColor kNoAddressBlue = 0xFF0000;

} // namespace

QVector<TChipSegment> FindChipSegments(const QString& text, int limit)
{
    QVector<TChipSegment> out;
    const int n = int(text.size());
    int start = 0;
    int at = int(text.indexOf(QLatin1Char('@')));
    while (at >= 0 && out.size() < limit) {
        int blank = int(text.indexOf(QLatin1Char(' '), at));
        const int end = blank < 0 ? n : blank;
        out.append({start, end});
        // Without a further blank the segment reached the end of the text, so nothing can follow.
        if (blank < 0)
            break;
        start = blank + 1;
        at = int(text.indexOf(QLatin1Char('@'), start));
    }
    return out;
}

// Links one way only: the edit's Painter must be set as well before its events lead to Update.
TEmailParser::TEmailParser(QWidget* panel, TDCChoiceEdit* edit) : Edit(edit), Panel(panel) {}

TEmailParser::~TEmailParser()
{
    if (Edit && Edit->Painter == this)
        Edit->Painter = nullptr;
}

namespace {

// The text laid out in one line with the edit's font, as the edit lays it out.
struct TOneLine {
    TOneLine(const QString& text, const QFont& font) : layout(text, font)
    {
        layout.beginLayout();
        line = layout.createLine();
        layout.endLayout();
    }
    int X(int index) const { return line.isValid() ? qRound(line.cursorToX(index)) : 0; }
    QTextLayout layout;
    QTextLine line;
};

} // namespace

int TEmailParser::CharX(int index, const QString& text) const
{
    if (!Edit || text.isEmpty())
        return 0;
    const int n = int(text.size());
    index = std::clamp(index, 0, n);
    const TOneLine one(text, Edit->font());
    const int caret = std::clamp(Edit->cursorPosition(), 0, n);
    // The place where the first character would be, negative when the text is scrolled left. With
    // the caret at pixel 105 and 300 pixels into the line, base is -195, and a character at 250
    // shows at 55.
    const int base = Edit->CaretX() - one.X(caret);
    if (index < n)
        return base + one.X(index);
    const QFontMetrics fm(Edit->font());
    const QChar last = text.at(n - 1);
    // The end is reached by adding the last character's width, measured behind a "w" so that its
    // spacing after another letter is included.
    return base + one.X(n - 1) + fm.horizontalAdvance(QStringLiteral("w") + last) - fm.horizontalAdvance(QStringLiteral("w"));
}

// Every mode computes the positions anew. Modes 0 and 1 then rebuild the background, while mode 2
// only draws frames and leaves the palette alone, as changing it during a paint would ask for
// another paint.
void TEmailParser::Update(int mode, QPainter* painter)
{
    if (!Edit)
        return;
    // Forgetting the old layout makes the comparison further down differ, so a text or size change
    // always redraws.
    if (mode == 1)
        Layout.clear();
    const QString text = Edit->text();
    const QVector<TChipSegment> segments = FindChipSegments(text);
    QString layout;
    positions_.clear();
    if (!segments.isEmpty()) {
        // One layout for every position.
        const TOneLine one(text, Edit->font());
        const int n = int(text.size());
        const int base = Edit->CaretX() - one.X(std::clamp(Edit->cursorPosition(), 0, n));
        for (const TChipSegment& s : segments) {
            const int left = base + one.X(s.First);
            const int right = (s.End >= n ? CharX(n, text) : base + one.X(s.End)) + 2;
            positions_.append({left, right});
            layout += QString::number(left) + QLatin1Char('-') + QString::number(right) + QLatin1Char('-');
        }
    }
    if (mode == 0 || mode == 1) {
        ChipBrush = QPixmap();
        // An image without width or height would be null and could not be painted on.
        const int w = std::max(1, Edit->width());
        const int h = std::max(1, Edit->contentsRect().height());
        Bitmap = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        Bitmap.fill(ToQColor(Edit->Color()));
        // Edges appear only from two addresses on, since a single one needs no separating.
        if (segments.size() > 1) {
            QPainter p(&Bitmap);
            p.setPen(ToQColor(kChipRed));
            for (int i = 0; i < positions_.size(); ++i) {
                // Positions {5,60} and {66,120} give lines at 59, 64 and 119; the first segment
                // gets no left edge.
                const int left = positions_[i].first - (i == 0 ? 1 : 2);
                const int right = positions_[i].second - 1;
                if (i > 0)
                    p.drawLine(left, 0, left, h - 1);
                p.drawLine(right, 0, right, h - 1);
            }
        }
        ChipBrush = QPixmap::fromImage(Bitmap);
        QPalette pal = Edit->palette();
        pal.setBrush(QPalette::Base, QBrush(ChipBrush));
        Edit->setPalette(pal);
        if (layout != Layout || layout.isEmpty()) {
            ++Redraws;
            Edit->update();
            Layout = layout;
        }
        return;
    }

    if (!painter)
        return;
    const int border = Edit->width() - Edit->contentsRect().width();
    const int h = Edit->height();
    painter->save();
    painter->setBrush(Qt::NoBrush);
    // Two or more addresses get red frames, exactly one gets none, and a text without any, even an
    // empty one, gets the blue frame.
    if (segments.size() > 1) {
        painter->setPen(ToQColor(kChipRed));
        for (int i = 0; i < positions_.size(); ++i) {
            const int left = i == 0 ? positions_[i].first : positions_[i].first + border / 2 - 2;
            const int right = positions_[i].second + border / 2 - 1;
            painter->drawRect(QRect(QPoint(left, 0), QPoint(right - 1, h - 1)));
        }
    } else if (segments.isEmpty()) {
        painter->setPen(ToQColor(kNoAddressBlue));
        painter->drawRect(QRect(0, 0, Edit->width() - 1, h - 1));
    }
    painter->restore();
}

TDCChoiceEdit::TDCChoiceEdit(QWidget* parent) : ::TDCChoiceEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (Painter)
            Painter->Update(1);
    });
}

TDCChoiceEdit::~TDCChoiceEdit()
{
    if (Painter && Painter->Edit == this)
        Painter->Edit = nullptr;
}

QPair<int, int> TDCChoiceEdit::Selection() const
{
    // Qt reports -1 as selection start when nothing is selected, so the caret stands in for both
    // ends.
    if (hasSelectedText())
        return {selectionStart(), selectionEnd()};
    return {cursorPosition(), cursorPosition()};
}

void TDCChoiceEdit::AfterInput(const QPair<int, int>& before, bool deleteKey)
{
    // A moved caret can scroll the text and shift the chips. Delete removes text without moving
    // the caret, so the comparison alone would miss it.
    if (Painter && (Selection() != before || deleteKey))
        Painter->Update(1);
}

void TDCChoiceEdit::resizeEvent(QResizeEvent* event)
{
    ::TDCChoiceEdit::resizeEvent(event);
    if (Painter)
        Painter->Update(1);
}

void TDCChoiceEdit::paintEvent(QPaintEvent* event)
{
    ::TDCChoiceEdit::paintEvent(event);
    if (!Painter)
        return;
    // Created only after the base has finished, because a widget takes one active painter at a
    // time and the frames belong on top.
    QPainter p(this);
    Painter->Update(2, &p);
}

void TDCChoiceEdit::focusInEvent(QFocusEvent* event)
{
    ::TDCChoiceEdit::focusInEvent(event);
    if (Painter)
        Painter->Update(0);
}

void TDCChoiceEdit::focusOutEvent(QFocusEvent* event)
{
    ::TDCChoiceEdit::focusOutEvent(event);
    if (Painter)
        Painter->Update(0);
}

void TDCChoiceEdit::keyPressEvent(QKeyEvent* event)
{
    const auto before = Selection();
    ::TDCChoiceEdit::keyPressEvent(event);
    AfterInput(before, event->key() == Qt::Key_Delete);
}

void TDCChoiceEdit::mousePressEvent(QMouseEvent* event)
{
    const auto before = Selection();
    ::TDCChoiceEdit::mousePressEvent(event);
    AfterInput(before, false);
}

void TDCChoiceEdit::mouseMoveEvent(QMouseEvent* event)
{
    const auto before = Selection();
    ::TDCChoiceEdit::mouseMoveEvent(event);
    AfterInput(before, false);
}

void TDCChoiceEdit::mouseReleaseEvent(QMouseEvent* event)
{
    const auto before = Selection();
    ::TDCChoiceEdit::mouseReleaseEvent(event);
    AfterInput(before, false);
}

} // namespace UKVEmailAccountDraw2
