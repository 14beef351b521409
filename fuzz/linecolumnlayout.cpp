// libFuzzer target: a line grid's column layout (".COL" of the part-list editor), read
// into a line grid and written back; one cycle is the fixed point.
#include "fuzz/fuzzapp.h"
#include "fuzz/roundtrip_lines.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzapp::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzapp::Check(roundtrip::LineColumnLayout(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))));
    return 0;
}
