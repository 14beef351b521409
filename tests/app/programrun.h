#pragma once
#include <QProcessEnvironment>

#include "support/testsupport.h"

// The real program's environment in a test: the test's program folder, the paint
// probe that closes the window once it stands, the offscreen platform.
inline QProcessEnvironment ProbeEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TRAMVIK_PROGRAM_DIR", testsupport::ProgramFolder());
    env.insert("TRAMVIK_PAINT_PROBE", "quit");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}
