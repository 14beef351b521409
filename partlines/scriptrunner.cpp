// Script runs over fill data, with variables, blocks and raised errors.
#include "partlines/scriptrunner.h"

#include "platform/formatsettings.h"
#include "platform/numfmt.h"

// Adjusts the value to the declared type name before storing it, so the list that Execute later
// hands to the engine already holds the converted value. A type name other than the four tested
// here, "Variant" among them, leaves the value as it came.
void TFillData::AddVariable(const QString& Name, const QString& TypeName, bool Force, const TVariant& Value)
{
    if (!Force && Value.IsNull())
        return;
    const QString type = TypeName.toLower();
    TVariant stored = Value;
    if (type == QLatin1String("boolean")) {
        if (!Value.IsNull() && Value.VType() != varBoolean) {
            qint64 number = 0;
            bool isText = true;
            QString text;
            try {
                text = Value.AsString();
            } catch (const EVariantError&) {
                // a value without a text form is no truth text
                isText = false;
            }
            // The text "-1" gives true and "0" gives false; a text that TryStrToInt64 rejects
            // gives false as well, without an error.
            stored = TVariant::Boolean(isText && TryStrToInt64(text, number) && number != 0);
        }
    } else if (type == QLatin1String("extended") || type == QLatin1String("double") ||
               type == QLatin1String("tdate")) {
        bool empty = false;
        try {
            empty = Value.AsString().isEmpty();
        } catch (const EVariantError&) {
            // a value without a text form is not empty
        }
        // Only the empty text is replaced. A text such as "abc" is stored unconverted, even under
        // a numeric type name.
        if (empty)
            stored = TVariant::Integer(0);
    }
    // Replacing in place keeps the variable's position and the spelling of its first AddVariable
    // call; type name and value are both overwritten.
    for (TVariable& v : Variables)
        if (v.Name.compare(Name, Qt::CaseInsensitive) == 0) {
            v.TypeName = TypeName;
            v.Value = stored;
            return;
        }
    Variables.push_back({Name, TypeName, stored});
}

// Holds the fill data by reference, so it must outlive the script. The previous run's error text
// goes here and not in Execute: merely creating a script discards it.
TScript::TScript(const QString& Code, TFillData& FillData) : code_(Code), fill_(FillData)
{
    fill_.ErrorText.clear();
}

bool TScript::Execute()
{
    FormatSettings fs = GlobalFormat();
    if (!fill_.DecimalSeparator.isNull())
        fs.decimalSeparator = fill_.DecimalSeparator;
    if (!fill_.ThousandSeparator.isNull())
        fs.thousandSeparator = fill_.ThousandSeparator;
    std::vector<TScriptValue> values;
    values.reserve(fill_.Variables.size());
    // The entries point into fill_.Variables, so that list must not change until RunPascalScript
    // has returned.
    for (const TFillData::TVariable& v : fill_.Variables)
        values.push_back({v.Name, v.TypeName, &v.Value});
    QString error;
    if (RunPascalScript(code_, values, fs, fill_.Limits, result_, error))
        return true;
    fill_.ErrorText = error + QStringLiteral("\r\nCode: ") + code_;
    return false;
}

namespace {

// Builds new fill data for one run, so no variable carries over between calls. The outcome of
// Execute shows in the error text, which is copied out with the result before the local objects
// end.
void RunScript(const QString& code, const QStringList& names, TVariant& result, const std::vector<TVariant>& values,
               QString* errorText, const TScriptLimits& limits)
{
    TFillData fill;
    fill.Limits = limits;
    for (qsizetype i = 0; i < names.size(); ++i) {
        // The name is reserved for the output declared below. The index still advances, so the
        // names after it keep their own values.
        if (names[i].compare(QLatin1String("Result"), Qt::CaseInsensitive) == 0)
            continue;
        fill.AddVariable(names[i], QStringLiteral("Variant"), false,
                         size_t(i) < values.size() ? values[size_t(i)] : TVariant::Integer(0));
    }
    // The engine returns the variable of this name; Force declares it even where a default
    // TVariant counts as Null.
    fill.AddVariable(QStringLiteral("Result"), QStringLiteral("Variant"), true, TVariant());
    TScript script(code, fill);
    script.Execute();
    result = script.Result();
    if (errorText)
        *errorText = fill.ErrorText;
}

}  // namespace

void RunScriptWithVariables(const QString& Code, const QStringList& Names, TVariant& Result, QChar LineBreakChar,
                            const std::vector<TVariant>& Values, QString* ErrorText, const TScriptLimits& Limits)
{
    QString code = Code;
    if (!LineBreakChar.isNull())
        code.replace(LineBreakChar, QLatin1String("\r\n"));
    if (ErrorText)
        ErrorText->clear();
    Result = TVariant();
    // Both outputs were reset above, so empty code ends with an Unassigned result and no error.
    if (code.isEmpty())
        return;
    // The body starts on the second line of the wrapped text, so a line number in an error message
    // counts the added "begin" line.
    RunScript(QStringLiteral("begin\r\n") + code + QStringLiteral("\r\nend."), Names, Result, Values, ErrorText,
              Limits);
}

void RunScriptBlock(const QString& Code, const QStringList& Names, TVariant& Result,
                    const std::vector<TVariant>& Values, QString* ErrorText, const TScriptLimits& Limits)
{
    if (ErrorText)
        ErrorText->clear();
    Result = TVariant();
    if (Code.isEmpty())
        return;
    RunScript(Code, Names, Result, Values, ErrorText, Limits);
}

// Passes a NUL character, so no character of the text becomes a line break, and runs with the
// default limits. The error is thrown after Result has been set, so the caller finds it
// Unassigned.
void RunScriptRaising(const QString& ScriptText, const QStringList& Names, const std::vector<TVariant>& Values,
                      TVariant& Result)
{
    QString error;
    RunScriptWithVariables(ScriptText, Names, Result, QChar(), Values, &error);
    if (!error.isEmpty())
        throw EScriptError(error);
}
