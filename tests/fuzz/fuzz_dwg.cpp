// Fuzz target: a DWG R2000 file's bytes through the reading of its records
// (the object map, the classes, every record it names) and the whole file's
// reading into a drawing, as File > Open reads one.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dwg_drawing.h"
#include "platform/dwg_records.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    DwgRecords records;
    std::string error;
    ReadDwgRecords(bytes, records, &error);
    DxfDrawing drawing;
    // A budget smaller than the program's: the same limits are met sooner,
    // and the fuzzer spends its time on more inputs.
    ReadDwgBytes(bytes, drawing, &error, kDxfDefaultTolerance, 200'000);
    return 0;
}
