// libFuzzer target: the data folder's text files (first byte: the file's kind), read, written
// and read again.
#include "fuzz/fuzzapp.h"
#include "fuzz/roundtrip_texts.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzapp::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzapp::Check(roundtrip::TextFile(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))));
    return 0;
}
