// libFuzzer target: picture bytes decoded whole and at a drawn size, and written as RTF
// (see roundtrip_pictures.h).
#include "fuzz/fuzzapp.h"
#include "fuzz/roundtrip_pictures.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzapp::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzapp::Check(roundtrip::Picture(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))));
    return 0;
}
