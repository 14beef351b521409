// Alt letters of a window's controls: the letters taken, and free ones for buttons without one.
#pragma once
#include <QChar>
#include <QSet>
#include <QString>

class QWidget;

// The letter marked by "&" in the caption (upper case; null when none, "&&" is no mark).
QChar AltLetterOf(const QString& caption);
// The letters the window's controls take: buttons, check boxes, labels that lead to a field,
// group boxes and the tabs of page controls.
QSet<QChar> TakenAltLetters(const QWidget* window);
// The caption with "&" before its first letter not in `taken` (which then holds it): the first
// letter, else the first of a word, else any. A caption with a letter stays as it is.
QString WithFreeAltLetter(const QString& caption, QSet<QChar>& taken);
// Gives each push button of the window that has a caption but no Alt letter a free one.
void GiveFreeAltLetters(QWidget* window);
