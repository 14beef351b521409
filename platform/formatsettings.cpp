// The process-wide format settings and their reset to the German defaults.
#include "platform/formatsettings.h"

FormatSettings& GlobalFormat()
{
    static FormatSettings settings;
    return settings;
}

void ResetGlobalFormat()
{
    GlobalFormat() = FormatSettings();
}
