// Character and paragraph attributes of long texts, read from and set on Qt's formats.
#pragma once
#include <QList>
#include <QString>
#include <QTextFormat>

#include "longtext/storage/l2liststyles.h"
#include "platform/colors.h"

class QTextDocument;

// Text and paragraph attributes of the long-text commands on Qt's formats:
// the one mapping the commands, their dialogs and the stored record share.

// Attributes Qt has no property for.
enum TRVFormatProperty {
    rvfpRunDirection = QTextFormat::UserProperty + 1,     // character: TRVBiDiMode
    rvfpHoverBackground = QTextFormat::UserProperty + 2,  // character: brush of a link under the mouse
    rvfpProtection = QTextFormat::UserProperty + 4,       // character: TRVProtectOption bits
    rvfpPadding = QTextFormat::UserProperty + 10,         // paragraph: int list left, top, right, bottom
    rvfpTabLeaders = QTextFormat::UserProperty + 11,      // paragraph: text list beside the tab positions
    rvfpParaOptions = QTextFormat::UserProperty + 12,     // paragraph: TRVParaOption bits but no-wrap
    rvfpListLeftIndent = QTextFormat::UserProperty + 13,  // list paragraph: its own left indent
    rvfpListFirstIndent = QTextFormat::UserProperty + 14, // list paragraph: its own first-line indent
    rvfpListRestart = QTextFormat::UserProperty + 15,     // list paragraph: numbering starts again
    rvfpListNumber = kListNumberProperty,                 // list: index in the list style sheet
    rvfpListLevel = kListLevelProperty,                   // list: level 0 to 8
};

enum TRVBiDiMode { rvbdUnspecified, rvbdLeftToRight, rvbdRightToLeft };
enum TRVProtectOption { rvprStyleProtect = 1, rvprDoNotAutoSwitch = 2 };

enum TRVAlignment { rvaLeft, rvaRight, rvaCenter, rvaJustify };
enum TRVLineSpacingType { rvlsPercent, rvlsSpaceBetween, rvlsLineHeightAtLeast, rvlsLineHeightExact };
enum TRVParaOption {
    rvpaoNoWrap = 1,
    rvpaoReadOnly = 2,
    rvpaoStyleProtect = 4,
    rvpaoDoNotWantReturns = 8,
    rvpaoKeepLinesTogether = 16,
    rvpaoKeepWithNext = 32,
    rvpaoWidowOrphanControl = 64,
};

// ---- characters ----
// Whole points; none set: the document's default.
int CharSize(const QTextCharFormat& f, const QTextDocument* doc);
void SetCharSize(QTextCharFormat& f, int points);
bool CharBold(const QTextCharFormat& f);
void SetCharBold(QTextCharFormat& f, bool on);
bool CharAllCaps(const QTextCharFormat& f);
void SetCharAllCaps(QTextCharFormat& f, bool on);
// clWindowText when none is set (the automatic colour).
TColor CharColor(const QTextCharFormat& f);
void SetCharColor(QTextCharFormat& f, TColor color);
// clNone when none is set.
TColor CharBackColor(const QTextCharFormat& f);
void SetCharBackColor(QTextCharFormat& f, TColor color);
TColor CharHoverBackColor(const QTextCharFormat& f);
void SetCharHoverBackColor(QTextCharFormat& f, TColor color);
// Percent of the line, up positive.
int CharVShift(const QTextCharFormat& f);
void SetCharVShift(QTextCharFormat& f, int percent);
// Percent; 100 is none.
int CharScale(const QTextCharFormat& f);
void SetCharScale(QTextCharFormat& f, int percent);
// Pixels of absolute letter spacing.
int CharSpacing(const QTextCharFormat& f);
void SetCharSpacing(QTextCharFormat& f, int pixels);
TRVBiDiMode CharDirection(const QTextCharFormat& f);
void SetCharDirection(QTextCharFormat& f, TRVBiDiMode mode);
int CharProtection(const QTextCharFormat& f);

// ---- paragraphs ----
TRVAlignment ParaAlignment(const QTextBlockFormat& f);
void SetParaAlignment(QTextBlockFormat& f, TRVAlignment a);
// Indents and spaces in pixels; a list paragraph's own indents wait in user
// properties while Qt's list indent places it.
int ParaLeftIndent(const QTextBlockFormat& f);
void SetParaLeftIndent(QTextBlockFormat& f, int px);
int ParaFirstIndent(const QTextBlockFormat& f);
void SetParaFirstIndent(QTextBlockFormat& f, int px);
int ParaRightIndent(const QTextBlockFormat& f);
void SetParaRightIndent(QTextBlockFormat& f, int px);
int ParaSpaceBefore(const QTextBlockFormat& f);
void SetParaSpaceBefore(QTextBlockFormat& f, int px);
int ParaSpaceAfter(const QTextBlockFormat& f);
void SetParaSpaceAfter(QTextBlockFormat& f, int px);
// Single height counts as 100 percent.
void ParaLineSpacing(const QTextBlockFormat& f, int& value, TRVLineSpacingType& type);
void SetParaLineSpacing(QTextBlockFormat& f, int value, TRVLineSpacingType type);
int ParaOptions(const QTextBlockFormat& f);
void SetParaOptions(QTextBlockFormat& f, int options);
TRVBiDiMode ParaBiDiMode(const QTextBlockFormat& f);
void SetParaBiDiMode(QTextBlockFormat& f, TRVBiDiMode mode);
TColor ParaBackColor(const QTextBlockFormat& f);
void SetParaBackColor(QTextBlockFormat& f, TColor color);
// Left, top, right, bottom.
QList<int> ParaPadding(const QTextBlockFormat& f);
void SetParaPadding(QTextBlockFormat& f, const QList<int>& padding);

// One tab stop: position in pixels, alignment, leader text.
enum TRVTabAlign { rvtaLeft, rvtaRight, rvtaCenter };
struct TRVTab {
    int Position = 0;
    TRVTabAlign Align = rvtaLeft;
    QString Leader;
    bool operator==(const TRVTab&) const = default;
};
QList<TRVTab> ParaTabs(const QTextBlockFormat& f);
void SetParaTabs(QTextBlockFormat& f, const QList<TRVTab>& tabs);

// Moves the paragraph's own indents into the waiting properties (entering a
// list) and back (leaving it).
void ParkParaIndents(QTextBlockFormat& f);
void RestoreParaIndents(QTextBlockFormat& f);
