#pragma once
#include <QString>

// Case folding of Windows-1252 letters: a-z, š, œ, ž, à-þ (without ÷) and ÿ fold to
// their capitals; ß and µ stay. Characters outside Windows-1252 do not fold.
char16_t UpperChar(char16_t c);
// The other case of a folding letter (both directions), else the character itself.
char16_t FlipCaseChar(char16_t c);
