// A calculation module as a program: started with the mapping name, runs the
// module side of the exchange.
#include "modules/moduleio.h"

int main(int argc, char** argv)
{
    moduleio::Append(moduleio::Env("MODULE_LOADS"), std::string("calcmodule ") + (argc > 1 ? argv[1] : "") + "\n");
    if (argc > 1)
        moduleio::Run(argv[1]);
    return 0;
}
