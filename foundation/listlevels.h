// List properties shared by the RTF reader and writer and the long text's list styles.
#pragma once
#include <QString>
#include <QStringList>
#include <QTextFormat>
#include <QTextListFormat>

// A list of a long text's list styles: its style number and level, on its QTextListFormat.
inline constexpr int kListNumberProperty = QTextFormat::UserProperty + 20;
inline constexpr int kListLevelProperty = QTextFormat::UserProperty + 21;
// A list read from outside: the list it belongs to (a key of that reading) beside its
// level (kListLevelProperty), and the levels that list defines (ReadListLevelsText).
inline constexpr int kReadListProperty = QTextFormat::UserProperty + 22;
inline constexpr int kReadListLevelsProperty = QTextFormat::UserProperty + 23;
inline constexpr int kReadListLevels = 9;
// A list paragraph read: its text's distance from the margin as the file gives it, in twips.
inline constexpr int kReadListLeftProperty = QTextFormat::UserProperty + 24;
// A list read whose indent (in list steps) is the one it was written with, not its nesting.
inline constexpr int kReadListIndentGivenProperty = QTextFormat::UserProperty + 25;

// One level of a list read: its marks and its indents (in twips; leftTwips -1 when not given).
struct TReadListLevel {
    QTextListFormat::Style Style = QTextListFormat::ListDisc;
    QString Prefix, Suffix;
    int LeftTwips = -1;
    int FirstTwips = 0;
    bool Given = false;   // the list defines this level
    bool operator==(const TReadListLevel&) const = default;
};

// The levels as the text list kept in kReadListLevelsProperty, and back (a level
// that does not read is not given).
QStringList ReadListLevelsText(const QList<TReadListLevel>& levels);
QList<TReadListLevel> ReadListLevelsOf(const QTextListFormat& format);
