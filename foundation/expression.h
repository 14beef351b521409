// The value of a short arithmetic text, never failing.
#pragma once
#include <QString>

// Value of a short arithmetic text: numbers with the local decimal separator,
// "+ - * / % ^" and brackets; letters count as blanks between tokens. Never fails:
// a text that does not evaluate cleanly gives what was computed up to the fault,
// an empty text 0.
double EvaluateExpression(const QString& text);
