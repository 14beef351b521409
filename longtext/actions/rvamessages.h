// The German captions and hints of the long-text editor commands.
#pragma once
#include <QString>

// The German message table of the editor commands: entry N is a caption with
// an accelerator "&", entry N+1 its hint ("short|long"). Unknown numbers give "".
QString RVAMessage(int number);

// The names of the message tables the program carries ("German" only).
bool RVAHasLanguage(const QString& name);
