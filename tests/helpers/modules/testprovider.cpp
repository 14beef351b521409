// A line-calculator provider library: records its load ($MODULE_LOADS) and each
// set-up buffer ($PROVIDER_RECORD); its info text is $PROVIDER_INFO (default
// "<b>Testrechner</b>"); the set-up adds "EXPRESSION=a*2".
#include "moduleio.h"

__attribute__((constructor)) static void RecordLoad()
{
    moduleio::Append(moduleio::Env("MODULE_LOADS"), "testprovider\n");
}

extern "C" __attribute__((visibility("default"))) bool ExternalPriceProviderInfo(char* buffer)
{
    std::string info = moduleio::Env("PROVIDER_INFO");
    if (info.empty())
        info = "<b>Testrechner</b>";
    std::strncpy(buffer, info.c_str(), 204800);
    return true;
}

extern "C" __attribute__((visibility("default"))) bool ExternalPriceProviderSetup(char* buffer)
{
    std::string text(buffer, strnlen(buffer, 204801));
    moduleio::Append(moduleio::Env("PROVIDER_RECORD"), text + "\n----\n");
    text += "EXPRESSION=a*2\r\n";
    if (text.size() > 204800)
        return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}
