// What a number cell of the line grid may hold: the one check every value passes.
#pragma once
#include <QString>

#include "foundation/apperrors.h"
#include "editcontrols/editdatatype.h"
#include "editcontrols/numbertext.h"

// What a number cell of the line grid may hold. Every way a value reaches such a cell
// (typing, Ctrl+V, pasted lines, drops, undo, code) passes this one check.

// Lines whose cells hold text of their own (no number check, text editors): "-", "t", "a", U+0081.
bool IsLineOfOwnText(const QString& code);

// What the check makes of a text: taken, no number, or a number beyond what the cell holds.
using TCellNumberCheck = TNumberTextCheck;

// The number text a cell keeps for `text`: blanks, tabs and line breaks around it
// dropped, thousands points taken out where they stand as the program writes them
// ("1.234,56", "1.000"); an empty text stays empty. An integer cell takes a minus and
// digits only. Never throws.
TCellNumberCheck CheckCellNumberText(const QString& text, TEditDataType_ kind, QString& result);
// True when taken.
bool CellNumberText(const QString& text, TEditDataType_ kind, QString& result);

// A value a number cell refuses; the cell keeps its value from before. The message says
// whether it is no number or a number beyond the cell's range.
class ECellNumberError : public EGridError {
public:
    ECellNumberError(const QString& column, const QString& value, TEditDataType_ kind = deFloat);
};

// A refused value as a message shows it: on one line, at most 40 characters.
QString ShownCellValue(const QString& value);

// The cell's text for `text`, or ECellNumberError naming the column by its title.
QString CheckedCellNumber(const QString& text, TEditDataType_ kind, const QString& column);
