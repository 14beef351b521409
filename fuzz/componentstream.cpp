// libFuzzer target: the component stream. What reads must write and read back the same.
#include "fuzz/roundtrip.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString broken = roundtrip::ComponentStream(bytes);
    if (!broken.isEmpty()) {
        std::fprintf(stderr, "round trip: %s\n", qPrintable(broken));
        __builtin_trap();
    }
    // Skipping must agree with reading.
    TStreamObject o;
    if (!ReadComponentStream(bytes, o))
        return 0;
    TValueReader r(bytes);
    r.ReadSignature();
    (void)ReadStreamObject(r);
    return 0;
}
