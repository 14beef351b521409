// libFuzzer target: the RTF reader, with both RTF writers for the round trip.
#include "fuzz/fuzzapp.h"
#include "fuzz/roundtrip.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzapp::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzapp::Check(roundtrip::Rtf(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))));
    return 0;
}
