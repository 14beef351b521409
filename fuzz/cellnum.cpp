// libFuzzer target: the number check of the line grid's cells (first byte: the cell's kind).
#include "fuzz/fuzzapp.h"
#include "fuzz/roundtrip_cells.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzapp::Check(roundtrip::CellNumber(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))));
    return 0;
}
