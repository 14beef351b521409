// libFuzzer target: the variant stream and the message record read from it.
// What reads must write and read back the same.
#include "fuzz/roundtrip.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QBuffer buf;
        buf.setData(bytes);
        buf.open(QIODevice::ReadOnly);
        auto m = ReadInternalMessage(&buf);
        if (!m || buf.pos() > bytes.size())
            __builtin_trap();
    }
    {
        QBuffer buf;
        buf.setData(bytes);
        buf.open(QIODevice::ReadOnly);
        TVariant2StreamConverter conv(&buf);
        try {
            while (!buf.atEnd()) {
                TVariant v;
                conv.ReadVariant("v", v);
                if (!v.IsArray())
                    (void)v.AsString();
            }
        } catch (const EVariantError&) {
        }
    }
    const QString broken = roundtrip::VariantStream(bytes);
    if (!broken.isEmpty()) {
        std::fprintf(stderr, "round trip: %s\n", qPrintable(broken));
        __builtin_trap();
    }
    return 0;
}
