// Long-text paragraph commands: alignment, direction, indents, wrap, spacing, border, colour.
#pragma once
#include <QList>
#include <functional>

#include "longtext/actions/rvaformats.h"
#include "longtext/actions/rvatext.h"

class QTextBlock;

// The converted copy of a paragraph format (number: its allFormats() index).
using TRVParaChange = std::function<void(QTextBlockFormat& style, int styleNo)>;
// Gives each paragraph the selection touches (the caret's without one; the
// selected cells') the converted format, each format converted once, as one
// undo step; list membership stays. Protected formats stay; the panel may
// name the format to use; formats new to the document are reported. Nothing
// on a read-only editor.
void ConvertParaStyles(TrvAction* action, TLongTextEdit* editor, const TRVParaChange& change);
// The paragraphs the selection touches, in order.
QList<QTextBlock> SelectedBlocks(TLongTextEdit* editor);

// Base of the paragraph commands.
class TrvActionParaStyles : public TrvAction {
    Q_OBJECT
public:
    explicit TrvActionParaStyles(QObject* parent, int messageNumber = 84);
    virtual void ApplyToParaStyle(TLongTextEdit* editor, QTextBlockFormat& style, int userData, int styleNo) = 0;
    void ParaStyleConversion(TLongTextEdit* editor, int userData);
    void ExecuteOn(QWidget* target) override;

protected:
    // Checked: every paragraph of a multi-cell selection, else the caret's, passes
    // (word wrap: some paragraph passes).
    void RefreshChecked(QWidget* target, const std::function<bool(const QTextBlockFormat&)>& test, bool any = false);
};

// ValidProperties bits of the paragraph dialog.
enum TRVParaInfoMask {
    rvpimFirstIndent = 1 << 0,
    rvpimLeftIndent = 1 << 1,
    rvpimRightIndent = 1 << 2,
    rvpimSpaceBefore = 1 << 3,
    rvpimSpaceAfter = 1 << 4,
    rvpimAlignment = 1 << 5,
    rvpimLineSpacing = 1 << 6,
    rvpimKeepLinesTogether = 1 << 7,
    rvpimKeepWithNext = 1 << 8,
    rvpimTabs = 1 << 9,
};
inline constexpr int kAllParaInfo = 1023;

// The values the paragraph dialog exchanges.
struct TRVParaInfo {
    int ValidProperties = 0;
    TRVAlignment Alignment = rvaLeft;
    int LineSpacing = 100;   // percent
    int SpaceBefore = 0, LeftIndent = 0, FirstIndent = 0, RightIndent = 0, SpaceAfter = 0;
    bool KeepWithNext = false, KeepLinesTogether = false;
    bool DeleteAllTabs = false;
    QList<int> TabsToDelete;
    QList<TRVTab> Tabs;   // read: the common tabs; written: the tabs to set
};

// The paragraph dialog "Absatz" (or the held values).
class TrvActionParagraph : public TrvActionParaStyles {
    Q_OBJECT
public:
    explicit TrvActionParagraph(QObject* parent);
    TRVParaInfo Info;
    bool UserInterface = true;
    void ExecuteOn(QWidget* target) override;
    void ApplyToParaStyle(TLongTextEdit* editor, QTextBlockFormat& style, int userData, int styleNo) override;
    // The common values of the selected paragraphs.
    TRVParaInfo SelectionParaInfo(TLongTextEdit* editor);
};

class TrvActionAlignment : public TrvActionParaStyles {
    Q_OBJECT
public:
    TrvActionAlignment(QObject* parent, int messageNumber, TRVAlignment alignment);
    void RefreshState(QWidget* target) override;
    void ApplyToParaStyle(TLongTextEdit* editor, QTextBlockFormat& style, int userData, int styleNo) override;

private:
    TRVAlignment alignment_;
};
class TrvActionAlignLeft : public TrvActionAlignment {
    Q_OBJECT
public:
    explicit TrvActionAlignLeft(QObject* parent);
};
class TrvActionAlignRight : public TrvActionAlignment {
    Q_OBJECT
public:
    explicit TrvActionAlignRight(QObject* parent);
};
class TrvActionAlignCenter : public TrvActionAlignment {
    Q_OBJECT
public:
    explicit TrvActionAlignCenter(QObject* parent);
};
class TrvActionAlignJustify : public TrvActionAlignment {
    Q_OBJECT
public:
    explicit TrvActionAlignJustify(QObject* parent);
};

class TrvActionParaBiDi : public TrvActionParaStyles {
    Q_OBJECT
public:
    TrvActionParaBiDi(QObject* parent, int messageNumber, TRVBiDiMode direction);
    void RefreshState(QWidget* target) override;
    // A different direction also swaps left and right alignment.
    void ApplyToParaStyle(TLongTextEdit* editor, QTextBlockFormat& style, int userData, int styleNo) override;

private:
    TRVBiDiMode direction_;
};
class TrvActionParaLTR : public TrvActionParaBiDi {
    Q_OBJECT
public:
    explicit TrvActionParaLTR(QObject* parent);
};
class TrvActionParaRTL : public TrvActionParaBiDi {
    Q_OBJECT
public:
    explicit TrvActionParaRTL(QObject* parent);
};

class TrvActionIndent : public TrvActionParaStyles {
    Q_OBJECT
public:
    using TrvActionParaStyles::TrvActionParaStyles;
    int IndentStep = 24;
    // One undo step for the indents, then list levels by +1 or -1.
    void ExecuteOn(QWidget* target) override;

protected:
    virtual int LevelStep() const = 0;
    // The paragraph's direction, else the editor's, is right-to-left.
    static bool RightToLeft(TLongTextEdit* editor, const QTextBlockFormat& style);
};
class TrvActionIndentInc : public TrvActionIndent {
    Q_OBJECT
public:
    explicit TrvActionIndentInc(QObject* parent);
    int IndentMax = 200;
    void ApplyToParaStyle(TLongTextEdit* editor, QTextBlockFormat& style, int userData, int styleNo) override;

protected:
    int LevelStep() const override { return 1; }
};
class TrvActionIndentDec : public TrvActionIndent {
    Q_OBJECT
public:
    explicit TrvActionIndentDec(QObject* parent);
    void ApplyToParaStyle(TLongTextEdit* editor, QTextBlockFormat& style, int userData, int styleNo) override;

protected:
    int LevelStep() const override { return -1; }
};

// Checked while the caret's paragraph (some paragraph of the cells) wraps; toggles.
class TrvActionWordWrap : public TrvActionParaStyles {
    Q_OBJECT
public:
    explicit TrvActionWordWrap(QObject* parent);
    void RefreshState(QWidget* target) override;
    void ExecuteOn(QWidget* target) override;
    void ApplyToParaStyle(TLongTextEdit* editor, QTextBlockFormat& style, int userData, int styleNo) override;
};

class TrvActionLineSpacing : public TrvActionParaStyles {
    Q_OBJECT
public:
    TrvActionLineSpacing(QObject* parent, int messageNumber, int percent);
    void RefreshState(QWidget* target) override;
    void ApplyToParaStyle(TLongTextEdit* editor, QTextBlockFormat& style, int userData, int styleNo) override;

private:
    int percent_;
};
class TrvActionLineSpacing100 : public TrvActionLineSpacing {
    Q_OBJECT
public:
    explicit TrvActionLineSpacing100(QObject* parent);
};
class TrvActionLineSpacing150 : public TrvActionLineSpacing {
    Q_OBJECT
public:
    explicit TrvActionLineSpacing150(QObject* parent);
};
class TrvActionLineSpacing200 : public TrvActionLineSpacing {
    Q_OBJECT
public:
    explicit TrvActionLineSpacing200(QObject* parent);
};

// Paragraph borders do not exist here: enabled, but executing does nothing.
class TrvActionParaBorder : public TrvActionParaStyles {
    Q_OBJECT
public:
    explicit TrvActionParaBorder(QObject* parent);
    bool UserInterface = true;
    void ExecuteOn(QWidget* target) override;
    void ApplyToParaStyle(TLongTextEdit* editor, QTextBlockFormat& style, int userData, int styleNo) override;
};

// Paragraph background colours.
class TrvActionParaCustomColor : public TrvActionCustomColor {
    Q_OBJECT
public:
    using TrvActionCustomColor::TrvActionCustomColor;
    // The caret's paragraph background.
    TColor GetCurrentColor(TLongTextEdit* editor) override;
    void ApplyColor(TLongTextEdit* editor, int userData) override;
    virtual void ApplyColorToParaStyle(TLongTextEdit* editor, QTextBlockFormat& style);
};
class TrvActionParaColor : public TrvActionParaCustomColor {
    Q_OBJECT
public:
    explicit TrvActionParaColor(QObject* parent);
};
// The colour and, on the chosen sides, the padding (the paragraph's distance
// on that side grows to at least the padding).
class TrvActionParaColorAndPadding : public TrvActionParaColor {
    Q_OBJECT
public:
    using TrvActionParaColor::TrvActionParaColor;
    QList<int> Padding{0, 0, 0, 0};                     // left, top, right, bottom
    QList<bool> Sides{true, true, true, true};
    void ApplyColorToParaStyle(TLongTextEdit* editor, QTextBlockFormat& style) override;
};
