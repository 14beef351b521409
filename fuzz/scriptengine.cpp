// libFuzzer target: the script lexer, parser and interpreter. Any text must end
// with a result or an error line, within the limits, without a crash.
#include "foundation/variantstream.h"
#include "partlines/scriptengine.h"
#include "platform/formatsettings.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString code = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    TScriptLimits limits;
    limits.Steps = 20000;
    limits.TimeMs = 500;
    limits.MaxString = 65536;
    limits.MaxTotal = 1 << 20;
    const TVariant text = TVariant::UString(QStringLiteral("12,5"));
    const TVariant number = TVariant::Integer(41);
    const TVariant none;
    const std::vector<TScriptValue> values = {{QStringLiteral("OrgPrice"), QStringLiteral("Variant"), &text},
                                              {QStringLiteral("N0"), QStringLiteral("Integer"), &number},
                                              {QStringLiteral("Result"), QStringLiteral("Variant"), &none}};
    TVariant result;
    QString error;
    const bool ok = RunPascalScript(code, values, GlobalFormat(), limits, result, error);
    if (ok != error.isEmpty() || (!ok && !result.IsEmpty()))
        __builtin_trap();
    (void)CompilePascalScript(code, limits);
    return 0;
}
