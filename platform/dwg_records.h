#pragma once
// The records of the curves of a DWG R2000 (AC1015) drawing, read from the
// file's own bytes: arcs, circles, ellipses and lightweight polylines,
// exactly as stored. GDAL's CAD driver, which reads the drawing as a whole,
// gets these wrong (an arc's angles are taken as degrees, a polyline loses
// its closing flag and closing bulge, curves come flattened, and the
// extrusion is never applied), so the drawing reader takes their values
// from here. Every read is bounded by the file and
// by the record's own size; a damaged record is left out.

#include <cstdint>
#include <string>
#include <vector>

struct DwgPoint3 {
    double x = 0;
    double y = 0;
    double z = 0;
};

struct DwgArcRecord {
    DwgPoint3 centre;
    double radius = 0;
    double startAngle = 0;  // radians, anticlockwise about the extrusion
    double endAngle = 0;
    DwgPoint3 extrusion{0, 0, 1};
};

struct DwgCircleRecord {
    DwgPoint3 centre;
    double radius = 0;
    DwgPoint3 extrusion{0, 0, 1};
};

struct DwgEllipseRecord {
    DwgPoint3 centre;
    DwgPoint3 majorAxis;  // from the centre to the end of the major axis
    DwgPoint3 extrusion{0, 0, 1};
    double ratio = 1;  // minor axis / major axis
    double startParameter = 0;
    double endParameter = 0;
};

struct DwgPolylineVertex {
    double x = 0;
    double y = 0;
    double bulge = 0;  // towards the next vertex
};

struct DwgPolylineRecord {
    std::vector<DwgPolylineVertex> vertices;
    bool closed = false;
    double elevation = 0;
    DwgPoint3 extrusion{0, 0, 1};
};

// A layer's states, which GDAL's driver does not give.
struct DwgLayerRecord {
    std::string name;  // as stored, in the drawing's code page
    int colourIndex = 7;
    bool frozen = false;
    bool off = false;  // also told by a negative colour index
    bool locked = false;
};

struct DwgCurveRecords {
    std::vector<DwgArcRecord> arcs;
    std::vector<DwgCircleRecord> circles;
    std::vector<DwgEllipseRecord> ellipses;
    std::vector<DwgPolylineRecord> polylines;
    std::vector<DwgLayerRecord> layers;
    // Records of these kinds that could not be read.
    uint64_t damaged = 0;
};

// Reads the layer, arc, circle, ellipse and lightweight-polyline records of an R2000 file's
// objects, in the order of its object map. False when the file is no R2000
// DWG or its section locators or object map cannot be read.
bool ReadDwgCurveRecords(const std::vector<uint8_t>& file, DwgCurveRecords& records);
