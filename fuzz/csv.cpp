// libFuzzer target: the CSV reader and the field escapes. Rows read must write and read back the same.
#include "fuzz/roundtrip.h"

#include <cstdint>
#include <cstdio>

// Walks the input once per delimiter and traps when either escape pair alters a field or a step
// past the end goes unreported, then gives the same bytes to the whole-file round trip.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (char delimiter : {',', ';', '\t'}) {
        TCSVReader r(bytes, delimiter);
        r.First();
        while (!r.Eof()) {
            // Goes one index beyond each end: with 3 fields, i runs from -1 to 3, so GetField must
            // cope with both.
            for (int i = -1; i <= r.FieldCount(); ++i) {
                const QString field = r.GetField(i);
                if (UnescapeCsvField(EscapeCsvField(field)) != field ||
                    UnescapeCsvFieldQ(EscapeCsvFieldQ(field)) != field)
                    __builtin_trap();
                (void)UnescapeCsvField(field);
            }
            r.Next();
        }
        // At Eof a further Next must throw std::runtime_error; returning quietly counts as a
        // finding.
        bool raised = false;
        try {
            r.Next();
        } catch (const std::runtime_error&) {
            raised = true;
        }
        if (!raised)
            __builtin_trap();
    }
    const QString broken = roundtrip::Csv(bytes);
    if (!broken.isEmpty()) {
        std::fprintf(stderr, "round trip: %s\n", qPrintable(broken));
        __builtin_trap();
    }
    return 0;
}
