// Compiling and running Pascal-syntax scripts within limits.
#pragma once
#include <QString>
#include <cstdint>
#include <vector>

class TVariant;
struct FormatSettings;

// What one script run may use; reaching a limit ends the run.
struct TScriptLimits {
    std::int64_t Steps = 10000000;        // statements, loop tests and calls
    std::int64_t TimeMs = 2000;           // by TickCountMs, checked every 1,024 steps
    int CallDepth = 200;
    int Nesting = 256;                    // brackets, blocks and statements inside each other
    std::int64_t MaxString = 1048576;     // characters of one string
    std::int64_t MaxTotal = 16777216;     // characters of all variables together
};

// A value handed to a script: name, declared type name (an unknown one is Variant) and value.
struct TScriptValue {
    QString Name;
    QString TypeName;
    const TVariant* Value = nullptr;
};

// Compiles and runs a Pascal-syntax program. The script reaches nothing but the
// values handed in, its own declarations and the built-in routines; the only
// output is the variable "Result" (one of the values, or Unassigned when none is
// named so). Numbers and dates use `fs`. On failure `errorLine` holds
// "Zeile L, Spalte C: ..." or "Laufzeitfehler in Zeile L, Spalte C: ..." and
// `result` is Unassigned. Safe on any thread; no global state.
bool RunPascalScript(const QString& code, const std::vector<TScriptValue>& values, const FormatSettings& fs,
                     const TScriptLimits& limits, TVariant& result, QString& errorLine);

// Only compiles; empty when the text compiles, else the compile error line.
QString CompilePascalScript(const QString& code, const TScriptLimits& limits = TScriptLimits());
