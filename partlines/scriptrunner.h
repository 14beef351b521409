// What a script gets from the program, and the calls that run one.
#pragma once
#include "foundation/variantstream.h"
#include "partlines/scriptengine.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

// What a script gets from the program: named values, the separators of its run
// and the error text of the last run (empty after success).
class TFillData {
public:
    struct TVariable {
        QString Name;
        QString TypeName;
        TVariant Value;
    };

    std::vector<TVariable> Variables;
    QChar DecimalSeparator;     // null: keep the program's
    QChar ThousandSeparator;    // null: keep the program's
    QString ErrorText;
    TScriptLimits Limits;

    // Null without Force is ignored; a name present in any letter case is replaced.
    // "boolean": Null stays, a Boolean stays, anything else is true when its text is a
    // non-zero integer; "extended", "double", "tdate": an empty text becomes 0.
    void AddVariable(const QString& Name, const QString& TypeName, bool Force, const TVariant& Value);
};

// One run of a script over the fill data. The program's number format is never
// changed: the run formats with its own copy, so scripts may run on any thread.
class TScript {
public:
    TScript(const QString& Code, TFillData& FillData);
    // Declares the variables (an unknown type name is Variant), compiles and runs.
    // Errors go into the fill data's error text: the error line, CR LF, "Code: " and the code.
    bool Execute();
    // The value of "Result" after Execute (Unassigned when unset or failed).
    const TVariant& Result() const { return result_; }

private:
    QString code_;
    TFillData& fill_;
    TVariant result_;
};

// Runs a script body (wrapped in "begin" CR LF ... CR LF "end.") with the names bound
// to the values (0 where a value is missing, no variable for Null). LineBreakChar
// (when not NUL) stands for CR LF. Never raises: a failure leaves Result Unassigned
// and the error text in *ErrorText.
void RunScriptWithVariables(const QString& Code, const QStringList& Names, TVariant& Result, QChar LineBreakChar,
                            const std::vector<TVariant>& Values, QString* ErrorText = nullptr,
                            const TScriptLimits& Limits = TScriptLimits());
// The same for a complete program as given.
void RunScriptBlock(const QString& Code, const QStringList& Names, TVariant& Result,
                    const std::vector<TVariant>& Values, QString* ErrorText = nullptr,
                    const TScriptLimits& Limits = TScriptLimits());

class EScriptError : public std::runtime_error {
public:
    explicit EScriptError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    QString Text() const { return text_; }

private:
    QString text_;
};

// RunScriptWithVariables that raises EScriptError with the error text.
void RunScriptRaising(const QString& ScriptText, const QStringList& Names, const std::vector<TVariant>& Values,
                      TVariant& Result);
