#include "documents/sending/chipedit.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>

#include "platform/colors.h"

namespace UKVEmailAccountDraw2 {

namespace {

const TColor kChipRed = 0x0000FF;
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
        if (blank < 0)
            break;
        start = blank + 1;
        at = int(text.indexOf(QLatin1Char('@'), start));
    }
    return out;
}

TEmailParser::TEmailParser(QWidget* panel, TDCChoiceEdit* edit) : Edit(edit), Panel(panel) {}

TEmailParser::~TEmailParser()
{
    if (Edit && Edit->Painter == this)
        Edit->Painter = nullptr;
}

int TEmailParser::BaseX(const QString& text) const
{
    // The caret's place less the advance of the text before it: where the text starts.
    const QFontMetrics fm(Edit->font());
    const int caret = std::clamp(Edit->cursorPosition(), 0, int(text.size()));
    return Edit->CaretX() - fm.horizontalAdvance(text.left(caret));
}

int TEmailParser::CharX(int index, const QString& text) const
{
    if (!Edit || text.isEmpty())
        return 0;
    const int n = int(text.size());
    index = std::clamp(index, 0, n);
    const QFontMetrics fm(Edit->font());
    const int base = BaseX(text);
    if (index < n)
        return base + fm.horizontalAdvance(text.left(index));
    const QChar last = text.at(n - 1);
    return base + fm.horizontalAdvance(text.left(n - 1)) + fm.horizontalAdvance(QStringLiteral("w") + last)
        - fm.horizontalAdvance(QStringLiteral("w"));
}

void TEmailParser::Update(int mode, QPainter* painter)
{
    if (!Edit)
        return;
    if (mode == 1)
        Layout.clear();
    const QString text = Edit->text();
    const QVector<TChipSegment> segments = FindChipSegments(text);
    QString layout;
    positions_.clear();
    if (!segments.isEmpty()) {
        // Positions from one running advance: CharX's values without measuring every prefix anew.
        const QFontMetrics fm(Edit->font());
        const int base = BaseX(text);
        const int n = int(text.size());
        int measured = 0, advance = 0;
        auto xOf = [&](int index) {
            if (index >= n)
                return CharX(n, text);
            advance += fm.horizontalAdvance(text.mid(measured, index - measured));
            measured = index;
            return base + advance;
        };
        for (const TChipSegment& s : segments) {
            const int left = xOf(s.First);
            const int right = xOf(s.End) + 2;
            positions_.append({left, right});
            layout += QString::number(left) + QLatin1Char('-') + QString::number(right) + QLatin1Char('-');
        }
    }
    if (mode == 0 || mode == 1) {
        ChipBrush = QPixmap();
        const int w = std::max(1, Edit->width());
        const int h = std::max(1, Edit->contentsRect().height());
        Bitmap = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        Bitmap.fill(ToQColor(Edit->Color()));
        if (segments.size() > 1) {
            QPainter p(&Bitmap);
            p.setPen(ToQColor(kChipRed));
            for (int i = 0; i < positions_.size(); ++i) {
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
    if (hasSelectedText())
        return {selectionStart(), selectionEnd()};
    return {cursorPosition(), cursorPosition()};
}

void TDCChoiceEdit::AfterInput(const QPair<int, int>& before, bool deleteKey)
{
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
