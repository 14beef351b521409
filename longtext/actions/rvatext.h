// Long-text character commands: colours, fonts, styles, direction and size steps.
#pragma once
#include <QFont>
#include <QPointer>
#include <functional>

#include "longtext/actions/rvaction.h"
#include "longtext/actions/rvaformats.h"
#include "platform/colors.h"

class TRVColorPicker;

// The converted copy of a text format (number: its allFormats() index).
using TRVCharChange = std::function<void(QTextCharFormat& style, int styleNo)>;
// Gives the selection's text (every fragment, the selected cells' text, the
// paragraph marks) or, without a selection, the caret's format the converted
// format, as one undo step. Protected formats stay; the panel may name the
// format to use; formats new to the document are reported. Nothing on a
// read-only editor.
void ConvertTextStyles(TrvAction* action, TLongTextEdit* editor, const TRVCharChange& change);

// Base of the character commands.
class TrvActionTextStyles : public TrvAction {
    Q_OBJECT
public:
    using TrvAction::TrvAction;
    virtual void ApplyToStyle(TLongTextEdit* editor, QTextCharFormat& style, int userData, int styleNo) = 0;
    void ApplyConversion(TLongTextEdit* editor, int userData);
    void ExecuteOn(QWidget* target) override;

protected:
    // Checked: every text item of a multi-cell selection, else the caret's format, passes.
    void RefreshChecked(QWidget* target, const std::function<bool(const QTextCharFormat&)>& test);
    void ProcessItem(const TRVItem& item, TLongTextEdit* editor, TRVWalkState& state) override;
    bool ContinueItems(TRVWalkState& state) override;
};

enum TRVAColorInterface { rvacNone, rvacColorDialog, rvacAdvanced };

// Base of the colour commands: a colour by value, the colour dialog or the picker.
class TrvActionCustomColor : public TrvAction {
    Q_OBJECT
public:
    explicit TrvActionCustomColor(QObject* parent, int messageNumber = 0);
    ~TrvActionCustomColor() override;

    TColor Color() const { return color_; }
    void SetColor(TColor c);
    TRVAColorInterface UserInterface = rvacAdvanced;
    // The picker's "Auto" choice; clNone: no "Auto".
    TColor AutoColor = tcolor::clNone;
    QPointer<QWidget> CallerControl;
    std::function<void(QObject*)> OnShowColorPicker;
    std::function<void(QObject*)> OnHideColorPicker;

    virtual void ApplyColor(TLongTextEdit* editor, int userData) = 0;
    virtual TColor GetCurrentColor(TLongTextEdit* editor) = 0;
    void ExecuteOn(QWidget* target) override;
    void UpdateTexts() override;

    // The open picker, or none.
    TRVColorPicker* ColorPicker() const;

private:
    void PickerClosed(bool chosen, TColor color);
    TColor color_ = tcolor::clNone;
    QPointer<TRVColorPicker> picker_;
    QPointer<TLongTextEdit> colored_;
};

// Colour commands on text formats.
class TrvActionFontCustomColor : public TrvActionCustomColor {
    Q_OBJECT
public:
    using TrvActionCustomColor::TrvActionCustomColor;
    virtual void ApplyColorToStyle(TLongTextEdit* editor, QTextCharFormat& style, int userData, int styleNo) = 0;
    void ApplyColor(TLongTextEdit* editor, int userData) override;
};

class TrvActionFontColor : public TrvActionFontCustomColor {
    Q_OBJECT
public:
    explicit TrvActionFontColor(QObject* parent);
    TColor GetCurrentColor(TLongTextEdit* editor) override;
    void ApplyColorToStyle(TLongTextEdit* editor, QTextCharFormat& style, int userData, int styleNo) override;
};

class TrvActionFontBackColor : public TrvActionFontCustomColor {
    Q_OBJECT
public:
    explicit TrvActionFontBackColor(QObject* parent);
    TColor GetCurrentColor(TLongTextEdit* editor) override;
    // A link whose hover background equals its background changes both.
    void ApplyColorToStyle(TLongTextEdit* editor, QTextCharFormat& style, int userData, int styleNo) override;
};

// The font by the platform's font dialog (or the held font).
class TrvActionFonts : public TrvActionTextStyles {
    Q_OBJECT
public:
    explicit TrvActionFonts(QObject* parent);
    QFont Font;
    bool UserInterface = true;
    void ExecuteOn(QWidget* target) override;
    void ApplyToStyle(TLongTextEdit* editor, QTextCharFormat& style, int userData, int styleNo) override;
};

// Bits of TrvActionFontEx's property mask.
enum TRVFontInfoMask {
    rvfimFontName = 1 << 0,
    rvfimSize = 1 << 1,
    rvfimCharset = 1 << 2,   // no field, no effect
    rvfimBold = 1 << 3,
    rvfimItalic = 1 << 4,
    rvfimUnderline = 1 << 5,
    rvfimStrikeout = 1 << 6,
    rvfimOverline = 1 << 7,
    rvfimAllCaps = 1 << 8,
    rvfimVShift = 1 << 9,
    rvfimColor = 1 << 10,
    rvfimCharScale = 1 << 11,
    rvfimCharSpacing = 1 << 12,
};
inline constexpr int kAllFontInfo = 8191;

// The values the extended font dialog exchanges.
struct TRVFontInfo {
    int Mask = 0;
    QString Name;
    int Size = 10;
    bool Bold = false, Italic = false, Underline = false, StrikeOut = false, Overline = false, AllCaps = false;
    int VShift = 0;
    TColor Color = tcolor::clWindowText;
    int CharScale = 100;
    int CharSpacing = 0;
};
// Takes every value of the format into the info (mask untouched).
void FontInfoFromStyle(const QTextCharFormat& style, const QTextDocument* doc, TRVFontInfo& info);
// Clears the mask bit of every value the format has differently (names compared ignoring case).
void NarrowFontInfo(const QTextCharFormat& style, const QTextDocument* doc, TRVFontInfo& info);
// The values whose bits are set go into the format.
void ApplyFontInfo(const TRVFontInfo& info, QTextCharFormat& style);

// The font by the extended dialog "Schriftart" (or the held values and mask).
class TrvActionFontEx : public TrvActionFonts {
    Q_OBJECT
public:
    explicit TrvActionFontEx(QObject* parent);
    TRVFontInfo Info;
    void ExecuteOn(QWidget* target) override;
    void ApplyToStyle(TLongTextEdit* editor, QTextCharFormat& style, int userData, int styleNo) override;
    // The common values of the selection's text (mask 8191 narrowed).
    TRVFontInfo SelectionFontInfo(TLongTextEdit* editor);

protected:
    void ProcessItem(const TRVItem& item, TLongTextEdit* editor, TRVWalkState& state) override;
    bool ContinueItems(TRVWalkState& state) override;
};

// Toggles one font style: 0 bold, 1 italic, 2 underline, 3 strike-out;
// extended: 4 overline, 5 all capitals.
class TrvActionFontStyle : public TrvActionTextStyles {
    Q_OBJECT
public:
    TrvActionFontStyle(QObject* parent, int messageNumber, int style);
    int FontStyle() const { return style_; }
    void RefreshState(QWidget* target) override;
    // Toggles from the state of the moment.
    void ExecuteOn(QWidget* target) override;
    void ApplyToStyle(TLongTextEdit* editor, QTextCharFormat& style, int userData, int styleNo) override;
    bool HasStyle(const QTextCharFormat& f) const;

private:
    int style_;
};

class TrvActionFontBold : public TrvActionFontStyle {
    Q_OBJECT
public:
    explicit TrvActionFontBold(QObject* parent);
};
class TrvActionFontItalic : public TrvActionFontStyle {
    Q_OBJECT
public:
    explicit TrvActionFontItalic(QObject* parent);
};
class TrvActionFontUnderline : public TrvActionFontStyle {
    Q_OBJECT
public:
    explicit TrvActionFontUnderline(QObject* parent);
};
class TrvActionFontStrikeout : public TrvActionFontStyle {
    Q_OBJECT
public:
    explicit TrvActionFontStrikeout(QObject* parent);
};

class TrvActionFontStyleEx : public TrvActionFontStyle {
    Q_OBJECT
public:
    using TrvActionFontStyle::TrvActionFontStyle;
};
class TrvActionFontAllCaps : public TrvActionFontStyleEx {
    Q_OBJECT
public:
    explicit TrvActionFontAllCaps(QObject* parent);
};
class TrvActionFontOverline : public TrvActionFontStyleEx {
    Q_OBJECT
public:
    explicit TrvActionFontOverline(QObject* parent);
};

// Sets the text's own writing direction (no toggling).
class TrvActionTextBiDi : public TrvActionTextStyles {
    Q_OBJECT
public:
    TrvActionTextBiDi(QObject* parent, int messageNumber, TRVBiDiMode direction);
    void RefreshState(QWidget* target) override;
    void ApplyToStyle(TLongTextEdit* editor, QTextCharFormat& style, int userData, int styleNo) override;

private:
    TRVBiDiMode direction_;
};
class TrvActionTextLTR : public TrvActionTextBiDi {
    Q_OBJECT
public:
    explicit TrvActionTextLTR(QObject* parent);
};
class TrvActionTextRTL : public TrvActionTextBiDi {
    Q_OBJECT
public:
    explicit TrvActionTextRTL(QObject* parent);
};

// The new size of the size commands (rounding halves to even).
int ShrinkSize(int size, int percent, int minSize);
int GrowSize(int size, int percent, int maxSize);
int ShrinkOnePoint(int size, int minSize);
int GrowOnePoint(int size, int maxSize);

class TrvActionFontShrinkGrow : public TrvActionTextStyles {
    Q_OBJECT
public:
    using TrvActionTextStyles::TrvActionTextStyles;
    int Percent = 10;
};
class TrvActionFontShrink : public TrvActionFontShrinkGrow {
    Q_OBJECT
public:
    explicit TrvActionFontShrink(QObject* parent);
    int MinSize = 1;
    void ApplyToStyle(TLongTextEdit* editor, QTextCharFormat& style, int userData, int styleNo) override;
};
class TrvActionFontGrow : public TrvActionFontShrinkGrow {
    Q_OBJECT
public:
    explicit TrvActionFontGrow(QObject* parent);
    int MaxSize = 100;
    void ApplyToStyle(TLongTextEdit* editor, QTextCharFormat& style, int userData, int styleNo) override;
};
class TrvActionFontShrinkOnePoint : public TrvActionTextStyles {
    Q_OBJECT
public:
    explicit TrvActionFontShrinkOnePoint(QObject* parent);
    int MinSize = 1;
    void ApplyToStyle(TLongTextEdit* editor, QTextCharFormat& style, int userData, int styleNo) override;
};
class TrvActionFontGrowOnePoint : public TrvActionTextStyles {
    Q_OBJECT
public:
    explicit TrvActionFontGrowOnePoint(QObject* parent);
    int MaxSize = 100;
    void ApplyToStyle(TLongTextEdit* editor, QTextCharFormat& style, int userData, int styleNo) override;
};
