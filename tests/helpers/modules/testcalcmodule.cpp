// A calculation module library: records its load ($MODULE_LOADS) and runs the
// module side of the exchange.
#include "moduleio.h"

__attribute__((constructor)) static void RecordLoad()
{
    moduleio::Append(moduleio::Env("MODULE_LOADS"), "testcalcmodule\n");
}

extern "C" __attribute__((visibility("default"))) void CalcModuleRun(const char* mappingName)
{
    moduleio::Run(mappingName);
}
