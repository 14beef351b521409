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
