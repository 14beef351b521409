// libFuzzer target: the HTML of a version-1 long-text body. The body reads whole
// or as damaged, lays out, and what reads writes a body that reads back the same.
#include "fuzz/fuzzapp.h"
#include "fuzz/roundtrip_longtext.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzapp::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray html(reinterpret_cast<const char*>(data), qsizetype(size));
    fuzzapp::Check(roundtrip::LongTextBody(roundtrip::Version1Body(html)));
    return 0;
}
