// libFuzzer target: the variant stream and the message record read from it.
#include "foundation/variantstream.h"

#include <QBuffer>
#include <cstdint>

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
        // Whatever was read can be written again.
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        WriteInternalMessage(*m, &out);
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
    return 0;
}
