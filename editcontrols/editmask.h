// The mask language of the edits: its compiler and the text operations on it.
#pragma once
#include <QString>
#include <bitset>
#include <vector>

// The mask language of the edits: a compiler that turns the mask text into a
// list of positions, and the routines with which the edits insert, delete,
// complete and check text against it.
//
//   "0"/"9" digit, "A"/"a" letter or digit, "L"/"l" letter, "C"/"c" any
//   character (upper case required, lower case optional); each may be followed
//   by a list "[...]" or "(...)" ("#" escapes) and a repeat count "{n}".
//   "<...>" case section: "u" lowers, "l" raises, after "/" they clear.
//   "!x", "![text]", "!(set)x", "!#x": literals.

struct TMaskItem {
    quint8 Kind = 0;          // 0 input position, 1 literal position
    std::bitset<256> Chars;   // keyed by the Windows-1252 byte
    quint8 Flags = 0;         // input: 1 lower case, 2 upper case, 4 required
    bool Exclude = false;     // input: Chars lists forbidden characters
    char16_t Char = 0;        // literal: the character
    bool UseSet = false;      // literal: any of Chars may be typed in its place
};

enum : quint8 { mfLower = 1, mfUpper = 2, mfRequired = 4 };

struct TCompiledMask {
    qint16 Capacity = 0;
    qint16 Count = 0;
    std::vector<TMaskItem> Items;
};

// At most this many positions are compiled; further ones are dropped.
inline constexpr int MaxMaskPositions = 32767;

void CompileMask(const QString& mask, TCompiledMask& compiled);
void ClearMask(TCompiledMask& compiled);

// Whether `ch` may stand at `item`, and what it becomes there.
bool MaskCharAllowed(const TMaskItem& item, QChar ch);
QChar MaskCharOutput(const TMaskItem& item, QChar ch);
inline bool IsRequiredInput(const TMaskItem& item) { return item.Kind == 0 && (item.Flags & mfRequired); }

// Fits `text` into the mask. On success the text is replaced by its formatted
// form and the start position (>= 0) is returned; endIndex gets the position
// after the last one used. -1 when it does not fit (text unchanged).
int ApplyMask(QString& text, const TCompiledMask& compiled, bool checkComplete, int& endIndex);
// Deletes [selStart, selEnd) (or the character at selStart when equal) and
// refits, deleting further characters until the text fits. Returns the end
// position of the last fit, 0 when none fitted.
int DeleteMaskRange(QString& text, const TCompiledMask& compiled, int selStart, int selEnd);
// Inserts at the selection (replacing it), falling back to ever shorter
// prefixes of `inserted`; the caret counters advance past the insertion and
// the literals that follow. Returns whether anything was inserted.
bool InsertMaskText(QString& text, const QString& inserted, const TCompiledMask& compiled, int& selEnd,
                    int& selStart);
// Appends the literals from position `from` up to the next input position;
// each appended character increments both counters.
void AppendMaskLiterals(QString& text, const TCompiledMask& compiled, int from, int& counter1, int& counter2);
// After Backspace: when position `index` is a literal, removes the trailing
// literals and the input character before them.
void TrimMaskLiterals(QString& text, const TCompiledMask& compiled, int index);
