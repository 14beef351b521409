// Long-text commands that insert pictures, lines, symbols and links; the link detection.
#pragma once
#include <QString>
#include <functional>

#include "longtext/actions/docitems.h"
#include "longtext/actions/rvatext.h"

class QTextDocument;

// The picture file the insert commands open: the program's picture dialog
// with the dialog name and folder key; empty when cancelled. Replaceable.
using TRVPictureFileDialog = std::function<QString(const QString& dialogName, const QString& folderKey)>;
TRVPictureFileDialog& RVPictureFileDialog();
// Reads a picture file for the editor (at most 64 MB); empty when it cannot be read.
QByteArray ReadPictureFile(const QString& fileName);

// A multi-cell selection in the editor.
bool HasMultiCellSelection(TLongTextEdit* editor);

class TrvActionInsertPicture : public TrvAction {
    Q_OBJECT
public:
    explicit TrvActionInsertPicture(QObject* parent);
    QString DefaultExt = QStringLiteral("bmp");
    QString Filter;
    QString DialogTitle;
    QString InitialDir;
    int VAlign = 0;   // TRVVAlign, rvvaBaseline
    bool StoreFileName = false;
    void RefreshState(QWidget* target) override;
    void ExecuteOn(QWidget* target) override;
};

class TrvActionInsertHLine : public TrvAction {
    Q_OBJECT
public:
    explicit TrvActionInsertHLine(QObject* parent);
    int Width = 1;
    TColor Color = tcolor::clWindowText;
    void RefreshState(QWidget* target) override;
    void ExecuteOn(QWidget* target) override;
};

enum TRVInsertSymbolType { rvisBoth, rvisUnicode, rvisSingleByte };

class TrvActionInsertSymbol : public TrvAction {
    Q_OBJECT
public:
    explicit TrvActionInsertSymbol(QObject* parent);
    QString FontName = QStringLiteral("Symbol");
    TRVInsertSymbolType SymbolType = rvisBoth;
    bool AlwaysInsertUnicode = false;
    bool DisplayUnicodeBlocks = true;
    void RefreshState(QWidget* target) override;
    void ExecuteOn(QWidget*) override {}   // the symbol dialog inserts nothing
};

// Bits of ValidProperties.
enum TRVHyperlinkProperty {
    rvhlBold = 1, rvhlItalic = 2, rvhlUnderline = 4, rvhlStrikeout = 8, rvhlColor = 16, rvhlBackColor = 32,
    rvhlHoverColor = 64, rvhlHoverBackColor = 128, rvhlCursor = 256, rvhlJump = 512
};

// An item that is neither text nor picture: the position of its first character.
using TRVApplyHyperlinkToItemEvent =
    std::function<void(QObject* sender, TLongTextEdit* editor, int position, const QString& target)>;
using TRVGetHyperlinkTargetFromItem =
    std::function<void(QObject* sender, TLongTextEdit* editor, int position, QString& target)>;

class TrvActionInsertHyperlink : public TrvActionTextStyles {
    Q_OBJECT
    Q_PROPERTY(QString SpaceFiller MEMBER SpaceFiller)
public:
    explicit TrvActionInsertHyperlink(QObject* parent);
    TColor Color = tcolor::clBlue;
    TColor HoverColor = tcolor::clBlue;
    TColor BackColor = tcolor::clNone;
    TColor HoverBackColor = tcolor::clNone;
    int Cursor = 101;
    int Style = rvfsUnderline;
    int ValidProperties = 1012;
    bool SetToPictures = true;
    QString SpaceFiller = QStringLiteral(" ");
    TRVApplyHyperlinkToItemEvent OnApplyHyperlinkToItem;
    TRVGetHyperlinkTargetFromItem OnGetHyperlinkTargetFromItem;

    TRVLinkLook Look() const;
    void ApplyToStyle(TLongTextEdit* editor, QTextCharFormat& style, int userData, int styleNo) override;
    // The link format of the format (styleNo -1: the editor's current one).
    QTextCharFormat GetHyperlinkStyle(TLongTextEdit* editor, int styleNo);
    QTextCharFormat GetNonHyperlinkStyle(TLongTextEdit* editor, int styleNo);
    QString NormalizeTarget(const QString& target) const;
    // The selection's text becomes a link to the target (none: the links go), as one undo step.
    void ApplyHyperlink(TLongTextEdit* editor, const QString& target);
    void DetectURL(TLongTextEdit* editor);
    void TerminateHyperlink(TLongTextEdit* editor);
    void RefreshState(QWidget* target) override;
    void ExecuteOn(QWidget* target) override;

private:
    QTextCharFormat StyleByNumber(TLongTextEdit* editor, int styleNo) const;
    QString target_;
};

// The largest link target kept (characters).
inline constexpr int kMaxLinkTarget = 65536;

// Registers the commands and dialogs of links, pictures, lines, tables and objects.
void RegisterDocumentCommands();
