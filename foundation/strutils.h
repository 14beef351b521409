// Text, number and list helpers used throughout the program.
#pragma once
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/numfmt.h"

class QIODevice;
class QWidget;

// Text, number and list helpers used throughout the program. Texts are treated as
// Windows-1252 text: case folding knows the letters of that code page only.

// ---- case folding ----

// a-z, š, œ, ž, à-þ (without ÷) and ÿ fold to their capitals; ß and µ stay.
// Characters outside Windows-1252 do not fold.
char16_t UpperChar(char16_t c);
// The other case of a folding letter (both directions), else the character itself.
char16_t FlipCaseChar(char16_t c);
// Whole texts in upper or lower case by those rules.
QString AnsiUpperCaseText(const QString& text);
QString AnsiLowerCaseText(const QString& text);

// Comparisons as the desktop sorts text (German collation): <0, 0, >0.
int AnsiCompareStr(const QString& a, const QString& b);
int AnsiCompareText(const QString& a, const QString& b);   // without regard to case
// Ordinal comparison with only the ASCII letters folded.
int AsciiCompareText(const QString& a, const QString& b);

// ---- replacing and splitting ----

// The text as HTML shows it literally: & < > " ' escaped; line breaks stay.
QString HtmlEscape(const QString& text);
// As HtmlEscape, with each word that names a place (a path, a socket, a host name: it holds "/",
// "\\", or "." and "-") kept on one line in a message box.
QString HtmlEscapeKeepingPlaces(const QString& text);

// Replaces every occurrence of `search` (without regard to case) by `replacement`,
// left to right, without overlaps. An empty search leaves the text alone.
void ReplaceAllInText(QString& text, const QString& search, const QString& replacement);
// Parts of `text` between occurrences of `separator` (case-sensitive). Empty text or a
// negative count give none; an empty separator gives the whole text; count > 0 limits
// the parts (the last keeps the rest); a separator at the end gives no empty last part.
// A final length other than 0 then pads with empty texts or cuts.
QStringList SplitString(const QString& separator, const QString& text, int count = 0, int finalLength = 0);
// The entries of a comma text: commas and blanks separate, double quotes group
// ("" inside a group is one quote), a comma after a comma gives an empty entry.
QStringList SplitCommaText(const QString& text);
// Every CR LF replaced.
QString ReplaceLineBreaks(const QString& text, const QString& replacement);
// Every run of blanks reduced to one blank.
QString CollapseSpaces(const QString& text);
// The part between the first start marker and the first end marker after it; empty when either is missing.
QString ExtractBetween(const QString& text, const QString& startMarker, const QString& endMarker);
// The first start marker, what follows up to the next end marker and that end marker replaced;
// unchanged when either marker is missing.
QString ReplaceBetween(const QString& text, const QString& newText, const QString& startMarker,
                       const QString& endMarker);
// Position (from 1) of `search` in `text` at or after `start`; 0 when none, either is empty or start < 1.
int PosFrom(const QString& search, const QString& text, int start);
int PosFromText(const QString& search, const QString& text, int start);

// ---- quoting and shortening ----

QString EncloseInDoubleQuotes(const QString& text);
// Drops the outer double quotes when the text both starts and ends with one.
QString StripOuterQuotes(const QString& text);
// Enclosed in double quotes, inner double quotes doubled; an empty text becomes a quoted blank.
QString QuoteCommandArg(const QString& text, bool addBlank = false);
// The text when it has at most n characters, else its first n followed by "..".
QString ShortenTextEnd(const QString& text, int n);
// The text when it has at most n characters, else ".." followed by its last n + 1.
QString ShortenTextStart(const QString& text, int n);
// <A href="target">caption</A>, both escaped; an empty target uses the caption.
QString MakeHtmlLink(const QString& caption, const QString& target);
// Plain text of a simple HTML text: line breaks and bold marks dropped, entities for
// "&" and blanks resolved, every tag removed, trimmed.
void HtmlToPlainText(QString& text);
// The mail address in a text such as "Name <a.b@c.de>"; the trimmed text when it has no "@".
QString ExtractEmailAddress(const QString& text);
void ExtractEmailAddresses(QStringList& list);

// ---- numbers, Booleans, dates ----

constexpr double FloatEpsilon = 0.001;

// The text as a number in the program's format (blanks around allowed, no thousands
// separators); 0 for anything else.
double SafeStrToFloat(const QString& text);
bool IsNearZero(double x);            // |x| <= 0.001
bool IsAboveEpsilon(double x);        // x > 0.001
bool IsBelowMinusEpsilon(double x);   // x < -0.001
// b - a, or exactly 0 when they differ by at most 0.001.
double FloatDiffOrZero(double a, double b);
// Rounds half away from zero: a * b / c; -1 when c is 0.
int MulDiv(int a, int b, int c);

bool TextToBool(const QString& text);   // "1"
QString BoolToText(bool value);         // "1" / "0"

// A compact stamp "yyyymmdd?hhnnsszzz"; parts that are no number count as 0; 0 when no
// date and time can be built.
TDateTime StampToDateTime(const QString& stamp);
QString StampToDateTimeText(const QString& stamp, const QString& def);

// 32-bit ELF hash of the text's Windows-1252 bytes.
quint32 HashText(const QString& text);
// The hash of a new GUID's text: a practically unique number for temporary names.
quint32 NewGuidNumber();

// ---- comparing and sorting ----

// In place, without regard to ASCII case.
void SortStringsText(QStringList& list);
// Runs of digits compare as numbers (texts shorter than 10 characters), other runs as text:
// "Pos2" < "Pos10". -1, 0 or 1.
int NaturalCompareStr(const QString& a, const QString& b);

// ---- lists ----

template <class T>
T ListGetItem(const QList<T>& list, int index)
{
    return list.at(index);
}

template <class T>
int ListAddItem(QList<T>& list, const T& item)
{
    list.append(item);
    return int(list.size()) - 1;
}

template <class T>
int ListIndexOfItem(const QList<T>& list, const T& item)
{
    return int(list.indexOf(item));
}

// Clears the variable, then deletes what it held.
template <class T>
void FreeAndNilObject(T*& object)
{
    T* old = object;
    object = nullptr;
    delete old;
}

// A string list with name-value access and switchable case sensitivity.
class TStringListEx : public QStringList {
public:
    TStringListEx() = default;

    bool CaseSensitive = false;
    std::function<void()> OnChanging;
    std::function<void()> OnChange;

    QChar NameValueSeparator() const { return separator_; }
    void SetNameValueSeparator(QChar separator) { separator_ = separator; }
    // Kept sorted by CompareStrings; Add then inserts in order.
    bool Sorted() const { return sorted_; }
    void SetSorted(bool sorted);

    int Count() const { return int(size()); }
    int Add(const QString& line);
    int IndexOf(const QString& line) const;

    // The part before the separator; empty when there is none.
    QString ExtractName(const QString& line) const;
    int IndexOfName(const QString& name) const;
    // The text after the name and the separator; empty when there is no such line.
    QString GetValue(const QString& name) const;
    // A non-empty value sets (or adds) the line; an empty value deletes it.
    void SetValue(const QString& name, const QString& value);
    // The text after the line's separator; empty for a line without one or an index outside.
    QString ValueFromIndex(int index) const;
    int CompareStrings(const QString& a, const QString& b) const;
    // Quicksort with a comparison of two line indexes; only when not kept sorted.
    void CustomSort(const std::function<int(TStringListEx&, int, int)>& compare);
    void Sort();

    void Assign(const TStringListEx& other);
    void Assign(const QStringList& lines);

private:
    QChar separator_ = QLatin1Char('=');
    bool sorted_ = false;
};

// 32-bit integers.
class TIntegerList : public QList<qint32> {
public:
    int Add(qint32 value)
    {
        append(value);
        return int(size()) - 1;
    }
    int IndexOf(qint32 value) const { return int(indexOf(value)); }
    int Count() const { return int(size()); }
};

// An object holding one identifier.
class TID {
public:
    explicit TID(const QString& id) : ID(id) {}
    QString ID;
};

// ---- windows ----

// Brings the window to the front and gives it the input focus.
void ForceForegroundWindow(QWidget* window);
// Delivers waiting paint requests.
void ProcessPaintMessages();
// Keeps processing events until `ms` milliseconds have passed (tick-count seam).
void WaitWithMessages(int ms);
// A list as one text: every line followed by CR LF.
QString StringListText(const QStringList& lines);
// A text as lines: breaks are CR LF, LF or CR; a break at the end adds no empty line.
QStringList TextToStringList(const QString& text);
// Shift state bits of IsKeyWithShiftDown.
enum : int { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32 };
// True when the current shift state equals `shift` and, when `key` (a Qt::Key) is not 0, that key is down.
bool IsKeyWithShiftDown(int key, int shift);
// Screen coordinates of the control's bottom-left corner.
QPoint GetPointBelowControl(const QWidget* control);
void DisableRedraw(QWidget* window);
// Drawing on again, followed by a repaint of the window and its children.
void EnableRedraw(QWidget* window);
// Copies the whole source (mode 0, source rewound afterwards) or the rest from its position
// (mode 1) into the destination at position 0; the destination is rewound at the end.
void CopyStreamData(QIODevice& source, QIODevice& destination, int mode = 0);
