// Long-text character commands: colours, fonts, styles, direction and size steps.
#include "longtext/actions/rvatext.h"

#include <QColorDialog>
#include <QHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextTable>
#include <cmath>

#include "longtext/actions/rvacolorpicker.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/actions/rvahelpers.h"
#include "longtext/actions/rvamessages.h"
#include "longtext/actions/rvasysdialogs.h"
#include "longtext/actions/rvafontdialog.h"

namespace {

// Ends a cursor's edit block also when the edit fails.
struct EditBlock {
    QTextCursor& c;
    explicit EditBlock(QTextCursor& cursor) : c(cursor) { c.beginEditBlock(); }
    ~EditBlock() { c.endEditBlock(); }
};

struct FormatRange {
    int From, To;
    QTextCharFormat Format;
};

bool Convertible(const QTextCharFormat& f)
{
    return !f.isImageFormat() && f.objectIndex() < 0;
}

// The ranges of the selection: the selected cells, else the selection.
QList<QPair<int, int>> SelectionRanges(const QTextCursor& c)
{
    QList<QPair<int, int>> ranges;
    QTextTable* table = c.currentTable();
    if (c.hasComplexSelection() && table) {
        int row = 0, rows = 0, col = 0, cols = 0;
        c.selectedTableCells(&row, &rows, &col, &cols);
        for (int r = row; r < row + rows; ++r)
            for (int k = col; k < col + cols; ++k) {
                const QTextTableCell cell = table->cellAt(r, k);
                if (cell.row() == r && cell.column() == k)
                    ranges.append({cell.firstPosition(), cell.lastPosition()});
            }
    } else {
        ranges.append({c.selectionStart(), c.selectionEnd()});
    }
    return ranges;
}

struct CheckWalk : TRVWalkState {
    std::function<bool(const QTextCharFormat&)> Test;
    int State = 1;
};

// A multi-cell selection in the editor's document.
bool HasCellSelection(TLongTextEdit* editor)
{
    return editor->textCursor().hasComplexSelection();
}

} // namespace

// ---- conversion ----

void ConvertTextStyles(TrvAction* action, TLongTextEdit* editor, const TRVCharChange& change)
{
    if (!editor || !editor->CanChange())
        return;
    QTextDocument* doc = editor->document();
    const int before = int(doc->allFormats().size());
    auto convert = [&](int styleNo, const QTextCharFormat& f, bool appliedToText) {
        const int protection = CharProtection(f);
        if ((protection & rvprStyleProtect) || (!appliedToText && (protection & rvprDoNotAutoSwitch)))
            return f;
        QTextCharFormat copy = f;
        change(copy, styleNo);
        const int named = RVAEvents().DoStyleNeeded(action, copy);
        if (named >= 0) {
            const QList<QTextFormat> all = doc->allFormats();
            if (named < all.size() && all.at(named).isCharFormat())
                return all.at(named).toCharFormat();
        }
        return copy;
    };

    QTextCursor c = editor->textCursor();
    if (!c.hasSelection()) {
        const QTextCharFormat f = editor->currentCharFormat();
        editor->setCurrentCharFormat(convert(int(doc->allFormats().indexOf(f)), f, false));
    } else {
        QHash<int, QTextCharFormat> converted;
        auto convertIndex = [&](int index, const QTextCharFormat& f) {
            auto it = converted.constFind(index);
            if (it == converted.constEnd())
                it = converted.insert(index, convert(index, f, true));
            return *it;
        };
        QList<FormatRange> ops;
        // Unchanged text gets no edit.
        auto add = [&](int from, int to, const QTextCharFormat& old, const QTextCharFormat& f) {
            if (f == old)
                return;
            if (!ops.isEmpty() && ops.last().To == from && ops.last().Format == f)
                ops.last().To = to;
            else
                ops.append({from, to, f});
        };
        for (const auto& [from, to] : SelectionRanges(c)) {
            for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
                for (auto it = b.begin(); !it.atEnd(); ++it) {
                    const QTextFragment f = it.fragment();
                    const int s = qMax(from, f.position()), e = qMin(to, f.position() + f.length());
                    const QTextCharFormat format = f.charFormat();
                    if (s < e && Convertible(format))
                        add(s, e, format, convertIndex(f.charFormatIndex(), format));
                }
                // The paragraph mark carries the next block's character format.
                const int mark = b.position() + b.length() - 1;
                const QTextBlock next = b.next();
                if (mark >= from && mark < to && next.isValid() && doc->characterAt(mark) == QChar::ParagraphSeparator)
                    add(mark, mark + 1, next.charFormat(), convertIndex(next.charFormatIndex(), next.charFormat()));
            }
        }
        qsizetype changed = 0;
        for (const FormatRange& op : std::as_const(ops))
            changed += op.To - op.From;
        TLargeEdit large(doc, changed);
        QTextCursor edit = editor->StepCursor();
        EditBlock block(edit);
        for (const FormatRange& op : std::as_const(ops)) {
            edit.setPosition(op.From);
            edit.setPosition(op.To, QTextCursor::KeepAnchor);
            edit.setCharFormat(op.Format);
        }
    }
    const QList<QTextFormat> all = doc->allFormats();
    for (int i = before; i < all.size(); ++i)
        if (all.at(i).isCharFormat())
            RVAEvents().DoAddStyle(action, all.at(i));
}

// ---- TrvActionTextStyles ----

void TrvActionTextStyles::ApplyConversion(TLongTextEdit* editor, int userData)
{
    ConvertTextStyles(this, editor, [&](QTextCharFormat& style, int styleNo) {
        ApplyToStyle(editor, style, userData, styleNo);
    });
}

void TrvActionTextStyles::ExecuteOn(QWidget* target)
{
    ApplyConversion(GetEditor(target), 0);
}

void TrvActionTextStyles::RefreshChecked(QWidget* target, const std::function<bool(const QTextCharFormat&)>& test)
{
    setCheckable(true);
    TLongTextEdit* editor = GetEditor(target);
    bool enabled = BaseEnabled() && editor;
    bool checked = false;
    if (enabled) {
        try {
            if (HasCellSelection(editor)) {
                QList<TRVItem> items;
                int first = 0, last = -1;
                GetSelectedItemRange(editor, items, first, last);
                CheckWalk walk;
                walk.Test = test;
                ForEachItem(items, editor, first, last, walk);
                checked = walk.State == 1;
            } else {
                checked = test(editor->currentCharFormat());
            }
        } catch (const std::exception&) {
            // asked at every idle step, where no box may open: a document it cannot read disables the action
            enabled = false;
        }
    }
    setEnabled(enabled);
    setChecked(enabled && checked);
}

void TrvActionTextStyles::ProcessItem(const TRVItem& item, TLongTextEdit* editor, TRVWalkState& state)
{
    Q_UNUSED(editor);
    auto* walk = dynamic_cast<CheckWalk*>(&state);
    if (walk && item.Kind == TRVItemKind::Text && !walk->Test(item.Format))
        walk->State = 0;
}

bool TrvActionTextStyles::ContinueItems(TRVWalkState& state)
{
    auto* walk = dynamic_cast<CheckWalk*>(&state);
    return !walk || walk->State != 0;
}

// ---- colours ----

TrvActionCustomColor::TrvActionCustomColor(QObject* parent, int messageNumber) : TrvAction(parent, messageNumber) {}

TrvActionCustomColor::~TrvActionCustomColor()
{
    if (picker_) {
        picker_->disconnect(this);
        picker_->deleteLater();
    }
}

TRVColorPicker* TrvActionCustomColor::ColorPicker() const
{
    return picker_;
}

void TrvActionCustomColor::SetColor(TColor c)
{
    color_ = c;
    if (RVASettings().AddColorNameToHints)
        UpdateTexts();
}

void TrvActionCustomColor::UpdateTexts()
{
    TrvCustomAction::UpdateTexts();
    const int n = MessageNumber();
    if (n == 0 || !RVASettings().AddColorNameToHints || UserInterface != rvacNone)
        return;
    const QString hint = RVAMessage(n + 1);
    const int bar = hint.indexOf(QLatin1Char('|'));
    const QString shortHint = bar < 0 ? hint : hint.left(bar);
    const QString longHint = bar < 0 ? hint : hint.mid(bar + 1);
    setToolTip(shortHint + QStringLiteral(" (") + ColorName(color_) + QLatin1Char(')'));
    setStatusTip(longHint);
}

void TrvActionCustomColor::ExecuteOn(QWidget* target)
{
    if (picker_) {
        picker_->close();
        return;
    }
    TLongTextEdit* editor = GetEditor(target);
    if (!editor)
        return;
    switch (UserInterface) {
    case rvacNone:
        ApplyColor(editor, 0);
        return;
    case rvacColorDialog: {
        const TColor current = GetCurrentColor(editor);
        const QColor start = ToQColor(current == tcolor::clNone ? TColor(65535) : current);
        if (OnShowColorPicker)
            OnShowColorPicker(this);
        const std::optional<QColor> chosen = ExecuteColorDialog(RVASettings().ColorDialog, start, editor->window());
        if (chosen) {
            SetColor(FromQColor(*chosen));
            ApplyColor(editor, 0);
        }
        if (OnHideColorPicker)
            OnHideColorPicker(this);
        return;
    }
    case rvacAdvanced: {
        colored_ = editor;
        auto* picker = new TRVColorPicker(editor->window());
        picker->SetAutoColor(AutoColor);
        picker->SetColor(GetCurrentColor(editor));
        picker_ = picker;
        connect(picker, &TRVColorPicker::Closed, this, &TrvActionCustomColor::PickerClosed);
        if (OnShowColorPicker)
            OnShowColorPicker(this);
        picker->Popup(CallerControl);
        return;
    }
    }
}

void TrvActionCustomColor::PickerClosed(bool chosen, TColor color)
{
    if (chosen && colored_) {
        SetColor(color);
        ApplyColor(colored_, 0);
    }
    if (colored_) {
        colored_->activateWindow();
        colored_->setFocus(Qt::PopupFocusReason);
    }
    if (picker_)
        picker_->deleteLater();
    picker_ = nullptr;
    if (OnHideColorPicker)
        OnHideColorPicker(this);
    colored_ = nullptr;
}

void TrvActionFontCustomColor::ApplyColor(TLongTextEdit* editor, int userData)
{
    ConvertTextStyles(this, editor, [&](QTextCharFormat& style, int styleNo) {
        ApplyColorToStyle(editor, style, userData, styleNo);
    });
}

TrvActionFontColor::TrvActionFontColor(QObject* parent) : TrvActionFontCustomColor(parent, 184)
{
    AutoColor = tcolor::clWindowText;
    SetColor(tcolor::clWindowText);
}

TColor TrvActionFontColor::GetCurrentColor(TLongTextEdit* editor)
{
    return CharColor(editor->currentCharFormat());
}

void TrvActionFontColor::ApplyColorToStyle(TLongTextEdit*, QTextCharFormat& style, int, int)
{
    SetCharColor(style, Color());
}

TrvActionFontBackColor::TrvActionFontBackColor(QObject* parent) : TrvActionFontCustomColor(parent, 186) {}

TColor TrvActionFontBackColor::GetCurrentColor(TLongTextEdit* editor)
{
    return CharBackColor(editor->currentCharFormat());
}

void TrvActionFontBackColor::ApplyColorToStyle(TLongTextEdit*, QTextCharFormat& style, int, int)
{
    const bool together = style.isAnchor() && CharHoverBackColor(style) == CharBackColor(style);
    SetCharBackColor(style, Color());
    if (together)
        SetCharHoverBackColor(style, Color());
}

// ---- fonts ----

TrvActionFonts::TrvActionFonts(QObject* parent) : TrvActionTextStyles(parent, 162) {}

void TrvActionFonts::ExecuteOn(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    if (!editor)
        return;
    if (UserInterface) {
        QFont start = editor->document()->defaultFont();
        start = editor->currentCharFormat().font().resolve(start);
        const std::optional<QFont> chosen = ExecuteFontDialog(start, nullptr);
        if (!chosen)
            return;
        Font = *chosen;
    }
    ApplyConversion(editor, 0);
}

void TrvActionFonts::ApplyToStyle(TLongTextEdit*, QTextCharFormat& style, int, int)
{
    style.setFontFamilies({Font.family()});
    if (Font.pointSize() > 0)
        SetCharSize(style, Font.pointSize());
    SetCharBold(style, Font.bold());
    style.setFontItalic(Font.italic());
    style.setFontUnderline(Font.underline());
    style.setFontStrikeOut(Font.strikeOut());
}

void FontInfoFromStyle(const QTextCharFormat& style, const QTextDocument* doc, TRVFontInfo& info)
{
    const QStringList families = style.fontFamilies().toStringList();
    info.Name = families.isEmpty() ? (doc ? doc->defaultFont().family() : QString()) : families.first();
    info.Size = CharSize(style, doc);
    info.Bold = CharBold(style);
    info.Italic = style.fontItalic();
    info.Underline = style.fontUnderline();
    info.StrikeOut = style.fontStrikeOut();
    info.Overline = style.fontOverline();
    info.AllCaps = CharAllCaps(style);
    info.VShift = CharVShift(style);
    info.Color = CharColor(style);
    info.CharScale = CharScale(style);
    info.CharSpacing = CharSpacing(style);
}

void NarrowFontInfo(const QTextCharFormat& style, const QTextDocument* doc, TRVFontInfo& info)
{
    TRVFontInfo other;
    FontInfoFromStyle(style, doc, other);
    auto narrow = [&](int bit, bool same) {
        if (!same)
            info.Mask &= ~bit;
    };
    narrow(rvfimFontName, info.Name.compare(other.Name, Qt::CaseInsensitive) == 0);
    narrow(rvfimSize, info.Size == other.Size);
    narrow(rvfimBold, info.Bold == other.Bold);
    narrow(rvfimItalic, info.Italic == other.Italic);
    narrow(rvfimUnderline, info.Underline == other.Underline);
    narrow(rvfimStrikeout, info.StrikeOut == other.StrikeOut);
    narrow(rvfimOverline, info.Overline == other.Overline);
    narrow(rvfimAllCaps, info.AllCaps == other.AllCaps);
    narrow(rvfimVShift, info.VShift == other.VShift);
    narrow(rvfimColor, info.Color == other.Color);
    narrow(rvfimCharScale, info.CharScale == other.CharScale);
    narrow(rvfimCharSpacing, info.CharSpacing == other.CharSpacing);
}

void ApplyFontInfo(const TRVFontInfo& info, QTextCharFormat& style)
{
    const int m = info.Mask;
    if ((m & rvfimFontName) && !info.Name.isEmpty())
        style.setFontFamilies({info.Name});
    if (m & rvfimSize)
        SetCharSize(style, info.Size);
    if (m & rvfimBold)
        SetCharBold(style, info.Bold);
    if (m & rvfimItalic)
        style.setFontItalic(info.Italic);
    if (m & rvfimUnderline)
        style.setFontUnderline(info.Underline);
    if (m & rvfimStrikeout)
        style.setFontStrikeOut(info.StrikeOut);
    if (m & rvfimOverline)
        style.setFontOverline(info.Overline);
    if (m & rvfimAllCaps)
        SetCharAllCaps(style, info.AllCaps);
    if (m & rvfimVShift)
        SetCharVShift(style, info.VShift);
    if (m & rvfimColor)
        SetCharColor(style, info.Color);
    if (m & rvfimCharScale)
        SetCharScale(style, info.CharScale);
    if (m & rvfimCharSpacing)
        SetCharSpacing(style, info.CharSpacing);
}

namespace {

struct FontInfoWalk : TRVWalkState {
    TRVFontInfo Info;
    const QTextDocument* Doc = nullptr;
    bool Seen = false;
    QTextCharFormat Last;
};

} // namespace

TrvActionFontEx::TrvActionFontEx(QObject* parent) : TrvActionFonts(parent)
{
    Info.Mask = 0;
}

TRVFontInfo TrvActionFontEx::SelectionFontInfo(TLongTextEdit* editor)
{
    FontInfoWalk walk;
    walk.Info.Mask = kAllFontInfo;
    walk.Doc = editor->document();
    QList<TRVItem> items;
    int first = 0, last = -1;
    GetSelectedItemRange(editor, items, first, last);
    ForEachItem(items, editor, first, last, walk);
    if (!walk.Seen)
        FontInfoFromStyle(editor->currentCharFormat(), walk.Doc, walk.Info);
    return walk.Info;
}

void TrvActionFontEx::ProcessItem(const TRVItem& item, TLongTextEdit* editor, TRVWalkState& state)
{
    auto* walk = dynamic_cast<FontInfoWalk*>(&state);
    if (!walk) {
        TrvActionTextStyles::ProcessItem(item, editor, state);
        return;
    }
    if (item.Kind != TRVItemKind::Text || (walk->Seen && item.Format == walk->Last))
        return;
    if (!walk->Seen)
        FontInfoFromStyle(item.Format, walk->Doc, walk->Info);
    else
        NarrowFontInfo(item.Format, walk->Doc, walk->Info);
    walk->Seen = true;
    walk->Last = item.Format;
}

bool TrvActionFontEx::ContinueItems(TRVWalkState& state)
{
    if (auto* walk = dynamic_cast<FontInfoWalk*>(&state))
        return walk->Info.Mask != 0;
    return TrvActionTextStyles::ContinueItems(state);
}

void TrvActionFontEx::ExecuteOn(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    if (!editor)
        return;
    if (UserInterface) {
        TRVFontInfo info = SelectionFontInfo(editor);
        QString sample = editor->textCursor().selection().toPlainText();
        const int brk = sample.indexOf(QLatin1Char('\n'));
        if (brk >= 0)
            sample.truncate(brk);
        if (!ExecuteExtendedFontDialog(info, sample))
            return;
        Info = info;
    }
    ApplyConversion(editor, 0);
}

void TrvActionFontEx::ApplyToStyle(TLongTextEdit*, QTextCharFormat& style, int, int)
{
    ApplyFontInfo(Info, style);
}

// ---- styles ----

TrvActionFontStyle::TrvActionFontStyle(QObject* parent, int messageNumber, int style)
    : TrvActionTextStyles(parent, messageNumber), style_(style)
{
    setCheckable(true);
}

bool TrvActionFontStyle::HasStyle(const QTextCharFormat& f) const
{
    switch (style_) {
    case 0: return CharBold(f);
    case 1: return f.fontItalic();
    case 2: return f.fontUnderline();
    case 3: return f.fontStrikeOut();
    case 4: return f.fontOverline();
    default: return CharAllCaps(f);
    }
}

void TrvActionFontStyle::RefreshState(QWidget* target)
{
    RefreshChecked(target, [this](const QTextCharFormat& f) { return HasStyle(f); });
}

void TrvActionFontStyle::ExecuteOn(QWidget* target)
{
    RefreshState(target);
    TrvActionTextStyles::ExecuteOn(target);
}

void TrvActionFontStyle::ApplyToStyle(TLongTextEdit*, QTextCharFormat& style, int, int)
{
    const bool on = !isChecked();
    switch (style_) {
    case 0: SetCharBold(style, on); break;
    case 1: style.setFontItalic(on); break;
    case 2: style.setFontUnderline(on); break;
    case 3: style.setFontStrikeOut(on); break;
    case 4: style.setFontOverline(on); break;
    default: SetCharAllCaps(style, on); break;
    }
}

TrvActionFontBold::TrvActionFontBold(QObject* parent) : TrvActionFontStyle(parent, 164, 0)
{
}
TrvActionFontItalic::TrvActionFontItalic(QObject* parent) : TrvActionFontStyle(parent, 166, 1)
{
}
TrvActionFontUnderline::TrvActionFontUnderline(QObject* parent) : TrvActionFontStyle(parent, 168, 2)
{
}
TrvActionFontStrikeout::TrvActionFontStrikeout(QObject* parent) : TrvActionFontStyle(parent, 170, 3) {}
TrvActionFontOverline::TrvActionFontOverline(QObject* parent) : TrvActionFontStyleEx(parent, 182, 4) {}
TrvActionFontAllCaps::TrvActionFontAllCaps(QObject* parent) : TrvActionFontStyleEx(parent, 180, 5) {}

// ---- direction ----

TrvActionTextBiDi::TrvActionTextBiDi(QObject* parent, int messageNumber, TRVBiDiMode direction)
    : TrvActionTextStyles(parent, messageNumber), direction_(direction)
{
    setCheckable(true);
}

void TrvActionTextBiDi::RefreshState(QWidget* target)
{
    RefreshChecked(target, [this](const QTextCharFormat& f) { return CharDirection(f) == direction_; });
}

void TrvActionTextBiDi::ApplyToStyle(TLongTextEdit*, QTextCharFormat& style, int, int)
{
    SetCharDirection(style, direction_);
}

TrvActionTextLTR::TrvActionTextLTR(QObject* parent) : TrvActionTextBiDi(parent, 196, rvbdLeftToRight) {}
TrvActionTextRTL::TrvActionTextRTL(QObject* parent) : TrvActionTextBiDi(parent, 198, rvbdRightToLeft) {}

// ---- sizes ----

namespace {

int RoundHalfEven(int numerator)
{
    return int(std::nearbyint(double(numerator) / 100.0));
}

} // namespace

int ShrinkSize(int size, int percent, int minSize)
{
    int n = RoundHalfEven(size * (100 - percent));
    if (n == size)
        n = size > 0 ? size - 1 : size + 1;
    if (n > 0 && n < minSize)
        n = minSize;
    if (n == 0)
        n = 1;
    return n;
}

int GrowSize(int size, int percent, int maxSize)
{
    int n = RoundHalfEven(size * (100 + percent));
    if (n == size)
        n = size > 0 ? size + 1 : size - 1;
    if (n > maxSize)
        n = maxSize;
    return n;
}

int ShrinkOnePoint(int size, int minSize)
{
    const int limit = std::abs(minSize);
    if (size > 0)
        return qMax(size - 1, limit);
    const int n = size + 1;
    return std::abs(n) < limit ? -limit : n;
}

int GrowOnePoint(int size, int maxSize)
{
    const int limit = std::abs(maxSize);
    if (size > 0)
        return qMin(size + 1, limit);
    const int n = size - 1;
    return std::abs(n) > limit ? -limit : n;
}

TrvActionFontShrink::TrvActionFontShrink(QObject* parent) : TrvActionFontShrinkGrow(parent, 174) {}
TrvActionFontGrow::TrvActionFontGrow(QObject* parent) : TrvActionFontShrinkGrow(parent, 172) {}
TrvActionFontShrinkOnePoint::TrvActionFontShrinkOnePoint(QObject* parent) : TrvActionTextStyles(parent, 178) {}
TrvActionFontGrowOnePoint::TrvActionFontGrowOnePoint(QObject* parent) : TrvActionTextStyles(parent, 176) {}

void TrvActionFontShrink::ApplyToStyle(TLongTextEdit* editor, QTextCharFormat& style, int, int)
{
    SetCharSize(style, ShrinkSize(CharSize(style, editor->document()), Percent, MinSize));
}

void TrvActionFontGrow::ApplyToStyle(TLongTextEdit* editor, QTextCharFormat& style, int, int)
{
    SetCharSize(style, GrowSize(CharSize(style, editor->document()), Percent, MaxSize));
}

void TrvActionFontShrinkOnePoint::ApplyToStyle(TLongTextEdit* editor, QTextCharFormat& style, int, int)
{
    SetCharSize(style, ShrinkOnePoint(CharSize(style, editor->document()), MinSize));
}

void TrvActionFontGrowOnePoint::ApplyToStyle(TLongTextEdit* editor, QTextCharFormat& style, int, int)
{
    SetCharSize(style, GrowOnePoint(CharSize(style, editor->document()), MaxSize));
}
