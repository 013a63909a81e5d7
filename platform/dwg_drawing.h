#pragma once
// DWG R2000 (AC1015) drawings, read from the file's own records
// (platform/dwg_records.h) into the same drawing a DXF copy of it gives: the
// layers with their colours and states, and every model-space entity a
// design can take (lines, arcs, circles, ellipses, lightweight, 2D and 3D
// polylines, splines, and block inserts with their blocks' entities placed),
// brought through the DXF path's own geometry (object coordinate systems,
// placements, ellipses and splines as Bezier spans within the tolerance,
// the expansion budget). Every other entity is counted in the drawing's
// skipped objects by its kind, a block's once for each placement, and
// paper space's as left in paper space.

#include <filesystem>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dxf_drawing.h"

struct DxfReadWatch;

// The version word at the start of a DWG file ("AC1015" for R2000), empty
// when the file cannot be read or is too short.
std::string DwgVersionWord(const std::filesystem::path& dwg);

// Reads an R2000 DWG file, its curves within the tolerance. False, with the
// reason, when the file is no R2000 DWG, cannot be read, claims more than its
// size can hold or expands past the DXF path's budget, memory runs out, or
// the watch asked to stop; the drawing is then empty. The watch (when given)
// sees the reading of the drawing's objects and may be set to stop from
// another thread.
bool ReadDwgFile(const std::filesystem::path& dwg, DxfDrawing& drawing, std::string* error = nullptr,
                 DxfReadWatch* watch = nullptr, double tolerance = kDxfDefaultTolerance);

// The same from a file's bytes, within an expansion budget of its own (a
// fuzzer's, smaller).
bool ReadDwgBytes(const std::vector<uint8_t>& bytes, DxfDrawing& drawing, std::string* error = nullptr,
                  double tolerance = kDxfDefaultTolerance, uint64_t expansionBudget = kDxfExpansionBudget);
