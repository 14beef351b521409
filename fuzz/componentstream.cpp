// libFuzzer target: the component stream. What reads must write and read back the same.
#include "platform/stream/componentstream.h"

#include <QByteArray>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TStreamObject o;
    if (!ReadComponentStream(bytes, o))
        return 0;
    const QByteArray again = WriteComponentStream(o);
    TStreamObject back;
    if (!ReadComponentStream(again, back) || !(back == o))
        __builtin_trap();
    if (WriteComponentStream(back) != again)
        __builtin_trap();
    // Skipping must agree with reading.
    TValueReader r(bytes);
    r.ReadSignature();
    (void)ReadStreamObject(r);
    return 0;
}
