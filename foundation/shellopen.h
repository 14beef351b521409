#pragma once
#include <QString>

// Opens a file or link with the program the desktop chooses for it. One pair
// of outer double quotes is removed from the target. Answers whether the
// desktop took it.
bool ShellOpenFile(const QString& verb, const QString& target, bool allowChooser);
