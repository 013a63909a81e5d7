#pragma once
// DWG R2000 (AC1015) drawings, read through GDAL's library and its CAD
// driver into the same drawing a DXF file gives: one layer per drawing
// layer (colour, visibility and lock from the layer's record, since the
// driver gives none of them), lines
// and polylines as polylines, circles and arcs with their centre, radius and
// sweep, ellipses as paths. Where the driver's geometry is wrong (arcs,
// polylines' closing and bulges, ellipses, extrusions) the values come from
// the entity's own record (platform/dwg_records.h), matched to the driver's
// feature by its geometry. What cannot be read (texts, splines, points,
// faces, and any feature neither source reads right) is counted in the
// drawing's skipped objects by kind.

#include <filesystem>
#include <string>

#include "platform/dxf_drawing.h"

struct DxfReadWatch;

// The version word at the start of a DWG file ("AC1015" for R2000), empty
// when the file cannot be read or is too short.
std::string DwgVersionWord(const std::filesystem::path& dwg);

// Reads an R2000 DWG file. False, with the reason (the driver's own when it
// refuses the file), when the file is no R2000 DWG or cannot be read at all,
// or when the watch asked to stop; the drawing is then empty. The watch
// (when given) counts the drawing's features as they are read (totalBytes
// is their number, bytesRead those done) and may be set to stop from
// another thread.
bool ReadDwgFile(const std::filesystem::path& dwg, DxfDrawing& drawing, std::string* error = nullptr,
                 DxfReadWatch* watch = nullptr);
