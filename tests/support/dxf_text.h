#pragma once
// The smallest DXF files, written by hand in the tests: a few entities, and
// layers or blocks when a case needs them. Readers take R12 files without
// handles, so nothing else is needed.
//
//     writeText(folder / "a.dxf", dxfFile(dxfLine(0, 0, 10, 0) + dxfCircle(5, 5, 2)));

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/file_contents.h"

// Numbers with every digit that matters, as DXF writers put them.
inline std::string dxfNumber(double value)
{
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text.precision(17);
    text << value;
    return text.str();
}

// One group: the code on its own line, then the value.
inline std::string dxfGroup(int code, const std::string& value) { return std::to_string(code) + "\n" + value + "\n"; }
inline std::string dxfGroup(int code, double value) { return dxfGroup(code, dxfNumber(value)); }
inline std::string dxfGroup(int code, int value) { return dxfGroup(code, std::to_string(value)); }

// A file of entities, with optional layer-table entries and block definitions.
inline std::string dxfFile(const std::string& entities, const std::string& layers = {}, const std::string& blocks = {})
{
    std::string file;
    if (!layers.empty()) {
        file += dxfGroup(0, "SECTION") + dxfGroup(2, "TABLES") + dxfGroup(0, "TABLE") + dxfGroup(2, "LAYER") + layers +
                dxfGroup(0, "ENDTAB") + dxfGroup(0, "ENDSEC");
    }
    if (!blocks.empty()) {
        file += dxfGroup(0, "SECTION") + dxfGroup(2, "BLOCKS") + blocks + dxfGroup(0, "ENDSEC");
    }
    return file + dxfGroup(0, "SECTION") + dxfGroup(2, "ENTITIES") + entities + dxfGroup(0, "ENDSEC") +
           dxfGroup(0, "EOF");
}

// A layer-table entry; a negative colour switches the layer off, flag 1
// freezes it, flag 4 locks it.
inline std::string dxfLayer(const std::string& name, int colour = 7, int flags = 0)
{
    return dxfGroup(0, "LAYER") + dxfGroup(2, name) + dxfGroup(70, flags) + dxfGroup(62, colour) +
           dxfGroup(6, "CONTINUOUS");
}

inline std::string dxfBlock(const std::string& name, const std::string& entities, double baseX = 0, double baseY = 0)
{
    return dxfGroup(0, "BLOCK") + dxfGroup(8, "0") + dxfGroup(2, name) + dxfGroup(70, 0) + dxfGroup(10, baseX) +
           dxfGroup(20, baseY) + dxfGroup(30, 0.0) + dxfGroup(3, name) + entities + dxfGroup(0, "ENDBLK") +
           dxfGroup(8, "0");
}

inline std::string dxfLine(double x1, double y1, double x2, double y2, const std::string& layer = "0")
{
    return dxfGroup(0, "LINE") + dxfGroup(8, layer) + dxfGroup(10, x1) + dxfGroup(20, y1) + dxfGroup(30, 0.0) +
           dxfGroup(11, x2) + dxfGroup(21, y2) + dxfGroup(31, 0.0);
}

inline std::string dxfCircle(double cx, double cy, double radius, const std::string& layer = "0",
                             const std::string& extra = {})
{
    return dxfGroup(0, "CIRCLE") + dxfGroup(8, layer) + dxfGroup(10, cx) + dxfGroup(20, cy) + dxfGroup(30, 0.0) +
           dxfGroup(40, radius) + extra;
}

// Angles in degrees, anticlockwise about the extrusion from start to end.
inline std::string dxfArc(double cx, double cy, double radius, double startDegrees, double endDegrees,
                          const std::string& layer = "0", const std::string& extra = {})
{
    return dxfGroup(0, "ARC") + dxfGroup(8, layer) + dxfGroup(10, cx) + dxfGroup(20, cy) + dxfGroup(30, 0.0) +
           dxfGroup(40, radius) + extra + dxfGroup(50, startDegrees) + dxfGroup(51, endDegrees);
}

// The extrusion (object coordinate system's normal) of an entity.
inline std::string dxfExtrusion(double x, double y, double z)
{
    return dxfGroup(210, x) + dxfGroup(220, y) + dxfGroup(230, z);
}

// A closed or open LWPOLYLINE of (x, y, bulge) vertices.
struct DxfBulgeVertex {
    double x, y, bulge;
};
inline std::string dxfLwPolyline(std::initializer_list<DxfBulgeVertex> vertices, bool closed,
                                 const std::string& layer = "0", const std::string& extra = {})
{
    std::string text = dxfGroup(0, "LWPOLYLINE") + dxfGroup(8, layer) + dxfGroup(90, static_cast<int>(vertices.size())) +
                       dxfGroup(70, closed ? 1 : 0) + extra;
    for (const DxfBulgeVertex& v : vertices) {
        text += dxfGroup(10, v.x) + dxfGroup(20, v.y);
        if (v.bulge != 0) {
            text += dxfGroup(42, v.bulge);
        }
    }
    return text;
}

using testfile::writeText;
