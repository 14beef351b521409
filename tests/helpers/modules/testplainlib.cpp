// A library without any entry point; records its load.
#include "moduleio.h"

__attribute__((constructor)) static void RecordLoad()
{
    moduleio::Append(moduleio::Env("MODULE_LOADS"), "testplainlib\n");
}
