#pragma once
// DWG drawings reach the program as DXF: GDAL's ogr2ogr (its CAD driver,
// which reads DWG R2000 only) converts them, started with an argument list,
// never through a shell. What the conversion loses: bulged polylines arrive
// flattened; ellipses, splines and block inserts are dropped; colours come
// per entity, and every layer is visible and unlocked.

#include <filesystem>
#include <string>

// The version word at the start of a DWG file ("AC1015" for R2000), empty
// when the file cannot be read or is too short.
std::string DwgVersionWord(const std::filesystem::path& dwg);

// Converts an R2000 DWG file to a DXF file at dxf. False, with the reason,
// when the file is no R2000 DWG, ogr2ogr is missing, fails or runs longer
// than two minutes.
bool ConvertDwgToDxf(const std::filesystem::path& dwg, const std::filesystem::path& dxf, std::string* error = nullptr);
