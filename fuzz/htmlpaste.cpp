// libFuzzer target: HTML pasted, dropped or imported into a long text, laid out,
// saved and opened again (see roundtrip_html.h).
#include "fuzz/fuzzapp.h"
#include "fuzz/roundtrip_html.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzapp::Start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzapp::Check(roundtrip::HtmlIntoLongText(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))));
    return 0;
}
