// The program folder and the files beside the executable.
#pragma once
#include <QByteArray>
#include <QString>

// The program folder: TRAMVIK_PROGRAM_DIR when set, else the executable's folder.
// Every file "beside the executable" is found through these functions.
QString ProgramDir();
// ProgramDir() joined with a relative name (no trailing separator handling needed by callers).
QString ProgramFile(const QString& name);

// The program's own modules (shared libraries opened on first use, platform/lazylibrary.h):
// in TRAMVIK_MODULE_DIR when set, else beside the executable itself (not the program folder).
QByteArray ModuleFile(const char* name);
