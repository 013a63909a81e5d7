// Fuzz target: a DXF file's bytes through the checks before dxflib, dxflib's
// reading and the block expansion, as File > Open reads a drawing.

#include <cstdint>
#include <string>

#include "platform/dxf_drawing.h"
#include "platform/dxf_input.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (!PrepareDxfBytes(bytes, nullptr, nullptr)) {
        return 0;
    }
    DxfDrawing drawing;
    std::string error;
    // A budget smaller than the program's: the same limits are met sooner,
    // and the fuzzer spends its time on more inputs.
    ReadDxfText(bytes, drawing, &error, nullptr, 200'000);
    return 0;
}
