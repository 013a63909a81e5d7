#pragma once
// The records of a DWG R2000 (AC1015) drawing, read from the file's own
// bytes: the layers, the block headers and every entity the object map
// names, with the values of those a design can take (lines, arcs, circles,
// ellipses, lightweight, 2D and 3D polylines and their vertices, splines and
// block inserts) exactly as stored, and the kind of every other.
//
// A file is untrusted: every read is bounded by the file and by the record's
// own size, each record is read once however often the map names it, and
// the whole reading shares one budget tied to the file's size, so a small
// file cannot ask for gigabytes. A damaged record is left out and counted.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct DwgPoint3 {
    double x = 0;
    double y = 0;
    double z = 0;
};

struct DwgPolylineVertex {
    double x = 0;
    double y = 0;
    double bulge = 0;  // towards the next vertex
};

// A layer's record.
struct DwgLayerRecord {
    uint64_t handle = 0;
    std::string name;  // as stored, in the drawing's code page
    int colourIndex = 7;
    bool frozen = false;
    bool off = false;  // also told by a negative colour index
    bool locked = false;
};

// A block's header: the name its inserts are placed by (through its handle)
// and the point of the block that lands on an insert's point.
struct DwgBlockRecord {
    uint64_t handle = 0;
    std::string name;  // as stored
    DwgPoint3 base;
};

enum class DwgEntityKind {
    Line,
    Arc,
    Circle,
    Ellipse,
    LightweightPolyline,
    Polyline2D,
    Polyline3D,
    Vertex,  // of a 2D or 3D polyline, owned by it
    Spline,
    Insert,    // also a MINSERT
    Attribute, // owned by its insert
    Part,      // BLOCK, ENDBLK, SEQEND and mesh vertices: no object of their own
    Other,     // any other kind, named by name
};

// Where an entity lies: in a block (its owner is the block's header, or the
// polyline or insert it belongs to), or in model or paper space.
enum class DwgSpace { Owned, Paper, Model };

struct DwgEntityRecord {
    DwgEntityKind kind = DwgEntityKind::Other;
    // The DXF name of the kind ("LINE", "MLINE", "IMAGE", ...).
    std::string name;
    uint64_t handle = 0;
    DwgSpace space = DwgSpace::Model;
    uint64_t owner = 0;  // when owned
    uint64_t layer = 0;  // the layer record's handle
    DwgPoint3 extrusion{0, 0, 1};
    // Line: start and end; arc, circle, ellipse: centre in point; vertex and
    // insert: their point.
    DwgPoint3 point;
    DwgPoint3 end;
    double radius = 0;
    // Arc: angles in radians, anticlockwise about the extrusion; ellipse: its
    // parameters.
    double startAngle = 0;
    double endAngle = 0;
    DwgPoint3 majorAxis;  // ellipse: from the centre to the end of the major axis
    double ratio = 1;     // ellipse: minor axis / major axis
    // Polylines: closed, and the height of a 2D one's plane; vertices: their
    // bulge and flags.
    bool closed = false;
    double elevation = 0;
    double bulge = 0;
    int flags = 0;        // 2D polyline and vertex flags as DXF gives them
    std::vector<DwgPolylineVertex> vertices;  // lightweight polyline
    // Spline: by control points and knots, or by fit points.
    int degree = 3;
    bool rational = false;
    bool periodic = false;
    std::vector<double> knots;
    std::vector<std::array<double, 4>> control;  // x, y, z, weight
    std::vector<DwgPoint3> fit;
    DwgPoint3 startTangent;
    DwgPoint3 endTangent;
    // Insert: the block header placed, its scales, rotation (radians) and
    // the columns and rows of a MINSERT.
    uint64_t block = 0;
    DwgPoint3 scale{1, 1, 1};
    double rotation = 0;
    int columns = 1;
    int rows = 1;
    double columnSpacing = 0;
    double rowSpacing = 0;
};

struct DwgRecords {
    std::vector<DwgLayerRecord> layers;
    std::vector<DwgBlockRecord> blocks;
    std::vector<DwgEntityRecord> entities;  // in the order of the object map
    // Entity and table records that could not be read.
    uint64_t damaged = 0;
};

// What the reading of one file may hold: values (coordinates, knots,
// characters, records) per byte of the file, beyond a small allowance. A real
// record spends several bytes on each value; a file whose records claim more
// is refused.
constexpr uint64_t kDwgValuesPerFileByte = 2;
constexpr uint64_t kDwgValueAllowance = 65536;

// Reads an R2000 file's records. False, with the reason, when the file is no
// R2000 DWG, its section locators or object map cannot be read, or its
// records claim more than the file's budget; the records are then empty.
bool ReadDwgRecords(const std::vector<uint8_t>& file, DwgRecords& records, std::string* error = nullptr);
