// libFuzzer target: the record stream and its structure description (the
// description, a NUL byte, the records).
#include "fuzz/fuzzapp.h"
#include "fuzz/roundtrip_grids.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzapp::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzapp::Check(roundtrip::RecordStream(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))));
    return 0;
}
