#pragma once
// A drawing exchanged through DXF files: layers (name, colour, visible,
// locked) holding typed entities. Reading goes through dxflib and brings
// every entity to one of three shapes the program takes in:
// - polylines (LINE, LWPOLYLINE, POLYLINE), vertices with their bulges;
// - circles and arcs;
// - paths: ellipses and splines flattened into vertex paths.
// Block inserts are expanded with their transforms; coordinates are taken as
// stored (no scaling by the drawing's unit). Writing puts polylines with
// bulges on their layers.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/import_report.h"

struct DxfVertex {
    double x = 0;
    double y = 0;
    double z = 0;
    double bulge = 0;  // towards the next vertex
};

struct DxfPathPoint {
    double x = 0;
    double y = 0;
};

enum class DxfEntityKind { Polyline, Circle, Arc, Path };

struct DxfEntity {
    DxfEntityKind kind = DxfEntityKind::Polyline;
    // Polyline.
    std::vector<DxfVertex> vertices;
    bool closed = false;
    // Circle and arc: angles in degrees, anticlockwise from start to end.
    double centreX = 0;
    double centreY = 0;
    double centreZ = 0;
    double radius = 0;
    double startAngle = 0;
    double endAngle = 360;
    // Path: one or more flattened point runs.
    std::vector<std::vector<DxfPathPoint>> paths;
};

// Colours are Windows COLORREF values: red in the low byte, then green, blue.
struct DxfLayer {
    std::string name;  // UTF-8
    uint32_t colour = 0x00FFFFFF;
    bool visible = true;
    bool locked = false;
    std::vector<DxfEntity> entities;
};

struct DxfDrawing {
    std::vector<DxfLayer> layers;
    // The objects the drawing shows that were not read, by DXF kind ("TEXT",
    // "HATCH", ...): a block's contents count once for each placement.
    ImportReport skipped;

    // The layer of that name (names compare without regard to ASCII case),
    // made at the end when there is none.
    DxfLayer& layerNamed(const std::string& name);
};

struct DxfReadWatch;

// Reads a DXF file. False when it cannot be opened, holds no DXF, is refused
// (a binary DXF, a drawing that expands past the budget) or the watch asked
// to stop; the drawing is then empty and error says why. The watch (when
// given) sees the bytes read, and may be set to stop from another thread.
bool ReadDxfFile(const std::filesystem::path& path, DxfDrawing& drawing, std::string* error = nullptr,
                 DxfReadWatch* watch = nullptr);
// The same from bytes that PrepareDxfBytes (platform/dxf_input.h) passed.
bool ReadDxfText(const std::string& preparedBytes, DxfDrawing& drawing, std::string* error = nullptr,
                 DxfReadWatch* watch = nullptr);

// The DXF versions written: R12 (POLYLINE and VERTEX entities) and R2000
// ("AC1015", LWPOLYLINE entities with handles, block records and objects).
enum class DxfFileVersion { R12, R2000 };

// Writes the drawing's polylines (every other kind is left out) with their
// layers to a DXF file, through a temporary file renamed over the target.
bool WriteDxfFile(const std::filesystem::path& path, const DxfDrawing& drawing, std::string* error = nullptr,
                  DxfFileVersion version = DxfFileVersion::R12);

// The COLORREF of an AutoCAD colour index (1-255); 7 (white) for others.
uint32_t DxfIndexColour(int index);

// Flattening: a circle or arc as points no further than tolerance from the
// true curve (at least 8 per full turn, at most 4096).
std::vector<DxfPathPoint> DxfFlattenArc(double cx, double cy, double radius, double startDegrees,
                                        double endDegrees, double tolerance);
