#include "platform/dwg_records.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The fixed object types this reader tells apart.
enum FixedType : int {
    kTextType = 1,
    kAttributeType = 2,
    kAttributeDefinitionType = 3,
    kBlockType = 4,
    kEndBlockType = 5,
    kSequenceEndType = 6,
    kInsertType = 7,
    kMultipleInsertType = 8,
    kVertex2DType = 10,
    kVertex3DType = 11,
    kVertexMeshType = 12,
    kVertexFaceType = 13,
    kFaceRecordType = 14,
    kPolyline2DType = 15,
    kPolyline3DType = 16,
    kArcType = 17,
    kCircleType = 18,
    kLineType = 19,
    kPolyfaceType = 29,
    kMeshType = 30,
    kEllipseType = 35,
    kSplineType = 36,
    kBlockHeaderType = 49,
    kLayerType = 51,
    kLightweightPolylineType = 77,
};
// Types from here on are the drawing's classes, in the order of its class section.
constexpr int kFirstClassType = 500;
// The section locators' records: the classes and the object map.
constexpr int kClassesRecord = 1;
constexpr int kObjectMapRecord = 2;
constexpr size_t kMaxMapPiece = 2040;
// A class's item id when its objects are entities.
constexpr uint16_t kEntityClassId = 0x1F2;
// Names and texts longer than this are damage, not names.
constexpr uint16_t kMaxNameLength = 2048;

// The DXF name of a fixed entity type; empty for objects that are no
// entities (tables, dictionaries and the like).
const char* fixedEntityName(int type)
{
    switch (type) {
    case kTextType: return "TEXT";
    case kAttributeType: return "ATTRIB";
    case kAttributeDefinitionType: return "ATTDEF";
    case kBlockType: return "BLOCK";
    case kEndBlockType: return "ENDBLK";
    case kSequenceEndType: return "SEQEND";
    case kInsertType: return "INSERT";
    case kMultipleInsertType: return "MINSERT";
    case kVertex2DType:
    case kVertex3DType:
    case kVertexMeshType:
    case kVertexFaceType:
    case kFaceRecordType: return "VERTEX";
    case kPolyline2DType:
    case kPolyline3DType: return "POLYLINE";
    case kArcType: return "ARC";
    case kCircleType: return "CIRCLE";
    case kLineType: return "LINE";
    case 20: case 21: case 22: case 23: case 24: case 25: case 26: return "DIMENSION";
    case 27: return "POINT";
    case 28: return "3DFACE";
    case kPolyfaceType:
    case kMeshType: return "POLYLINE (mesh)";
    case 31: return "SOLID";
    case 32: return "TRACE";
    case 33: return "SHAPE";
    case 34: return "VIEWPORT";
    case kEllipseType: return "ELLIPSE";
    case kSplineType: return "SPLINE";
    case 37: return "REGION";
    case 38: return "3DSOLID";
    case 39: return "BODY";
    case 40: return "RAY";
    case 41: return "XLINE";
    case 43: return "OLEFRAME";
    case 44: return "MTEXT";
    case 45: return "LEADER";
    case 46: return "TOLERANCE";
    case 47: return "MLINE";
    case 74: return "OLE2FRAME";
    case kLightweightPolylineType: return "LWPOLYLINE";
    case 78: return "HATCH";
    case 498: return "ACAD_PROXY_ENTITY";
    default: return "";
    }
}

// A stream of bits, most significant bit first, as DWG packs its values.
// Reading past the end answers zeros and marks the stream failed.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size, size_t startByte)
        : m_data(data), m_bits(size * 8), m_pos(startByte * 8)
    {
        if (startByte > size) {
            m_failed = true;
            m_pos = m_bits;
        }
    }

    bool Failed() const { return m_failed; }
    size_t Position() const { return m_pos; }
    size_t BitsLeft() const { return m_bits - m_pos; }
    // Keeps the reading within the first bits of the stream from here.
    void Limit(size_t bits)
    {
        if (bits < BitsLeft()) {
            m_bits = m_pos + bits;
        }
    }
    void Skip(uint64_t bits)
    {
        if (bits > BitsLeft()) {
            m_failed = true;
            m_pos = m_bits;
            return;
        }
        m_pos += static_cast<size_t>(bits);
    }

    unsigned Bit()
    {
        if (m_pos >= m_bits) {
            m_failed = true;
            return 0;
        }
        const unsigned bit = (m_data[m_pos >> 3] >> (7 - (m_pos & 7))) & 1u;
        ++m_pos;
        return bit;
    }
    unsigned Bits(int count)
    {
        unsigned value = 0;
        for (int i = 0; i < count; ++i) {
            value = (value << 1) | Bit();
        }
        return value;
    }
    uint8_t RawChar() { return static_cast<uint8_t>(Bits(8)); }
    uint16_t RawShort()
    {
        const unsigned low = RawChar();
        return static_cast<uint16_t>(low | (static_cast<unsigned>(RawChar()) << 8));
    }
    uint32_t RawLong()
    {
        const uint32_t low = RawShort();
        return low | (static_cast<uint32_t>(RawShort()) << 16);
    }
    double RawDouble()
    {
        uint8_t bytes[8];
        for (uint8_t& byte : bytes) {
            byte = RawChar();
        }
        return fromLittleEndian(bytes);
    }
    // BS: two bits tell a 16-bit value, an 8-bit one, 0 or 256.
    uint16_t BitShort()
    {
        switch (Bits(2)) {
        case 0:
            return RawShort();
        case 1:
            return RawChar();
        case 2:
            return 0;
        default:
            return 256;
        }
    }
    // BL: a 32-bit value, an 8-bit one or 0.
    uint32_t BitLong()
    {
        switch (Bits(2)) {
        case 0:
            return RawLong();
        case 1:
            return RawChar();
        case 2:
            return 0;
        default:
            m_failed = true;
            return 0;
        }
    }
    // BD: a double, 1.0 or 0.0.
    double BitDouble()
    {
        switch (Bits(2)) {
        case 0:
            return RawDouble();
        case 1:
            return 1.0;
        case 2:
            return 0.0;
        default:
            m_failed = true;
            return 0.0;
        }
    }
    // DD: a double given as the changes to a default.
    double DefaultedDouble(double fallback)
    {
        const unsigned code = Bits(2);
        if (code == 0) {
            return fallback;
        }
        if (code == 3) {
            return RawDouble();
        }
        uint8_t bytes[8];
        std::memcpy(bytes, &fallback, 8);
        if (code == 2) {
            bytes[4] = RawChar();
            bytes[5] = RawChar();
        }
        for (int i = 0; i < 4; ++i) {
            bytes[i] = RawChar();
        }
        return fromLittleEndian(bytes);
    }
    // BT: 0.0 or a BD.
    double Thickness() { return Bit() != 0 ? 0.0 : BitDouble(); }
    // BE: (0, 0, 1) or three BDs.
    DwgPoint3 Extrusion()
    {
        if (Bit() != 0) {
            return {0, 0, 1};
        }
        return Point3();
    }
    DwgPoint3 Point3()
    {
        DwgPoint3 point;
        point.x = BitDouble();
        point.y = BitDouble();
        point.z = BitDouble();
        return point;
    }
    // H: a code nibble, a count nibble, then that many bytes.
    void SkipHandle()
    {
        const unsigned counter = RawChar() & 0x0Fu;
        Skip(counter * 8ull);
    }
    // MS: 15-bit pieces, low first, while the top bit is set.
    uint32_t ModularShort()
    {
        uint64_t value = 0;
        for (int shift = 0; shift < 32; shift += 15) {
            const uint16_t word = RawShort();
            value |= static_cast<uint64_t>(word & 0x7FFFu) << shift;
            if ((word & 0x8000u) == 0) {
                return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
            }
        }
        m_failed = true;
        return 0;
    }

    // H: a code nibble, a count nibble, then that many bytes of the handle
    // (or, for codes 6, 8, A and C, of its offset from the referring one's).
    uint64_t Handle(uint64_t referrer)
    {
        const unsigned first = RawChar();
        const unsigned code = first >> 4;
        uint64_t value = 0;
        for (unsigned i = 0; i < (first & 0x0Fu); ++i) {
            value = (value << 8) | RawChar();
        }
        switch (code) {
        case 0x6:
            return referrer + 1;
        case 0x8:
            return referrer - 1;
        case 0xA:
            return referrer + value;
        case 0xC:
            return referrer - value;
        default:
            return value;
        }
    }
    // TV: a BS length, then that many bytes. False for a length the stream
    // cannot hold or beyond the limit.
    bool Text(std::string& text, uint16_t limit = kMaxNameLength)
    {
        const uint16_t length = BitShort();
        if (Failed() || length > limit || length > BitsLeft() / 8) {
            m_failed = true;
            return false;
        }
        text.clear();
        for (uint16_t i = 0; i < length; ++i) {
            text += static_cast<char>(RawChar());
        }
        // Some writers count the terminating zero.
        while (!text.empty() && text.back() == '\0') {
            text.pop_back();
        }
        return !Failed();
    }
    void Seek(size_t bit)
    {
        if (bit > m_bits) {
            m_failed = true;
            m_pos = m_bits;
            return;
        }
        m_pos = bit;
    }

private:
    static double fromLittleEndian(const uint8_t bytes[8])
    {
        uint64_t bits = 0;
        for (int i = 7; i >= 0; --i) {
            bits = (bits << 8) | bytes[i];
        }
        double value = 0;
        std::memcpy(&value, &bits, 8);
        return value;
    }

    const uint8_t* m_data;
    size_t m_bits;
    size_t m_pos;
    bool m_failed = false;
};

uint32_t littleEndian32(const std::vector<uint8_t>& file, size_t at)
{
    return static_cast<uint32_t>(file[at]) | (static_cast<uint32_t>(file[at + 1]) << 8) |
           (static_cast<uint32_t>(file[at + 2]) << 16) | (static_cast<uint32_t>(file[at + 3]) << 24);
}

// MC: 7-bit pieces, low first, while the top bit is set; in the last byte of
// a signed one, bit 6 is the sign.
bool modularChar(const std::vector<uint8_t>& file, size_t& at, size_t end, bool isSigned, int64_t& value)
{
    uint64_t magnitude = 0;
    for (int shift = 0; shift < 63; shift += 7) {
        if (at >= end) {
            return false;
        }
        const uint8_t byte = file[at++];
        if ((byte & 0x80u) != 0) {
            magnitude |= static_cast<uint64_t>(byte & 0x7Fu) << shift;
            continue;
        }
        const bool negative = isSigned && (byte & 0x40u) != 0;
        magnitude |= static_cast<uint64_t>(isSigned ? (byte & 0x3Fu) : (byte & 0x7Fu)) << shift;
        if (magnitude > static_cast<uint64_t>(INT64_MAX)) {
            return false;
        }
        value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
        return true;
    }
    return false;
}

bool finite(const DwgPoint3& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The values the whole reading may still hold. Once spent, every further
// record is refused and the reading fails.
struct Budget {
    uint64_t left = 0;
    bool exceeded = false;

    bool charge(uint64_t values)
    {
        if (values > left) {
            exceeded = true;
            left = 0;
            return false;
        }
        left -= values;
        return true;
    }
};

// The start every object record shares, after its type: the size of its data
// in bits (where its handles start), its handle and its extended data
// (blocks of a size, an application handle and bytes).
struct ObjectStart {
    size_t handlesAt = 0;  // bit position of the handle references
    uint64_t handle = 0;
};

bool readObjectStart(BitReader& bits, size_t objectBit, size_t objectEnd, ObjectStart& start)
{
    const uint32_t dataBits = bits.RawLong();
    start.handlesAt = objectBit + dataBits;
    if (bits.Failed() || start.handlesAt > objectEnd) {
        return false;
    }
    start.handle = bits.Handle(0);
    for (int blocks = 0;; ++blocks) {
        const uint16_t size = bits.BitShort();
        if (size == 0 || bits.Failed()) {
            return !bits.Failed();
        }
        bits.SkipHandle();
        bits.Skip(size * 8ull);
        if (blocks > 100000) {
            return false;
        }
    }
}

// The data every entity record starts with, up to its own values, and what
// it tells of the handles that follow the entity's values.
struct EntityStart {
    unsigned mode = 2;  // 0 owned, 1 paper space, 2 model space
    uint32_t reactors = 0;
    bool noLinks = true;
    unsigned linetypeFlags = 0;
    unsigned plotStyleFlags = 0;
};

bool readEntityStart(BitReader& bits, EntityStart& start)
{
    if (bits.Bit() != 0) {
        // A preview image of the entity.
        bits.Skip(bits.RawLong() * 8ull);
    }
    start.mode = bits.Bits(2);
    start.reactors = bits.BitLong();
    start.noLinks = bits.Bit() != 0;
    bits.BitShort();   // colour
    bits.BitDouble();  // linetype scale
    start.linetypeFlags = bits.Bits(2);
    start.plotStyleFlags = bits.Bits(2);
    bits.BitShort();   // invisibility
    bits.RawChar();    // line weight
    // Each reactor's handle takes at least a byte.
    return !bits.Failed() && start.mode != 3 && start.reactors <= bits.BitsLeft() / 8;
}

// The handles every entity's record holds first: its owner (when owned),
// reactors, extension dictionary, neighbours, layer, linetype and plot style.
void readEntityHandles(BitReader& handles, const EntityStart& start, DwgEntityRecord& entity)
{
    if (start.mode == 0) {
        entity.owner = handles.Handle(entity.handle);
    }
    for (uint32_t i = 0; i < start.reactors && !handles.Failed(); ++i) {
        handles.SkipHandle();
    }
    handles.SkipHandle();  // extension dictionary
    if (!start.noLinks) {
        handles.SkipHandle();
        handles.SkipHandle();
    }
    entity.layer = handles.Handle(entity.handle);
    if (start.linetypeFlags == 3) {
        handles.SkipHandle();
    }
    if (start.plotStyleFlags == 3) {
        handles.SkipHandle();
    }
}

bool readLine(BitReader& bits, DwgEntityRecord& line)
{
    const bool flat = bits.Bit() != 0;
    line.point.x = bits.RawDouble();
    line.end.x = bits.DefaultedDouble(line.point.x);
    line.point.y = bits.RawDouble();
    line.end.y = bits.DefaultedDouble(line.point.y);
    if (!flat) {
        line.point.z = bits.RawDouble();
        line.end.z = bits.DefaultedDouble(line.point.z);
    }
    bits.Thickness();
    line.extrusion = bits.Extrusion();
    return finite(line.point) && finite(line.end);
}

bool readArcOrCircle(BitReader& bits, DwgEntityRecord& arc, bool isArc)
{
    arc.point = bits.Point3();
    arc.radius = bits.BitDouble();
    bits.Thickness();
    arc.extrusion = bits.Extrusion();
    if (isArc) {
        arc.startAngle = bits.BitDouble();
        arc.endAngle = bits.BitDouble();
    }
    return finite(arc.point) && std::isfinite(arc.radius) && arc.radius > 0 && std::isfinite(arc.startAngle) &&
           std::isfinite(arc.endAngle);
}

bool readEllipse(BitReader& bits, DwgEntityRecord& ellipse)
{
    ellipse.point = bits.Point3();
    ellipse.majorAxis = bits.Point3();
    ellipse.extrusion = bits.Point3();
    ellipse.ratio = bits.BitDouble();
    ellipse.startAngle = bits.BitDouble();
    ellipse.endAngle = bits.BitDouble();
    return finite(ellipse.point) && finite(ellipse.majorAxis) && std::isfinite(ellipse.ratio) &&
           std::isfinite(ellipse.startAngle) && std::isfinite(ellipse.endAngle);
}

bool readLightweightPolyline(BitReader& bits, DwgEntityRecord& polyline, Budget& budget)
{
    const uint16_t flags = bits.BitShort();
    if ((flags & 4u) != 0) {
        bits.BitDouble();  // constant width
    }
    if ((flags & 8u) != 0) {
        polyline.elevation = bits.BitDouble();
    }
    if ((flags & 2u) != 0) {
        bits.BitDouble();  // thickness
    }
    if ((flags & 1u) != 0) {
        polyline.extrusion = bits.Point3();
    }
    polyline.closed = (flags & 512u) != 0;
    const uint32_t pointCount = bits.BitLong();
    const uint32_t bulgeCount = (flags & 16u) != 0 ? bits.BitLong() : 0;
    if ((flags & 32u) != 0) {
        bits.BitLong();  // widths, which come after the bulges
    }
    // Each point takes at least 4 bits (two defaulted doubles), each bulge 2:
    // a count the record's bits cannot hold is damage.
    if (bits.Failed() || pointCount == 0 || pointCount > bits.BitsLeft() / 4 || bulgeCount > bits.BitsLeft() / 2 ||
        !budget.charge(pointCount * 3ull)) {
        return false;
    }
    polyline.vertices.resize(pointCount);
    polyline.vertices[0].x = bits.RawDouble();
    polyline.vertices[0].y = bits.RawDouble();
    for (uint32_t i = 1; i < pointCount && !bits.Failed(); ++i) {
        polyline.vertices[i].x = bits.DefaultedDouble(polyline.vertices[i - 1].x);
        polyline.vertices[i].y = bits.DefaultedDouble(polyline.vertices[i - 1].y);
    }
    for (uint32_t i = 0; i < bulgeCount && !bits.Failed(); ++i) {
        const double bulge = bits.BitDouble();
        if (i < pointCount) {
            polyline.vertices[i].bulge = bulge;
        }
    }
    if (!std::isfinite(polyline.elevation)) {
        return false;
    }
    return std::all_of(polyline.vertices.begin(), polyline.vertices.end(), [](const DwgPolylineVertex& v) {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.bulge);
    });
}

bool readPolyline2D(BitReader& bits, DwgEntityRecord& polyline)
{
    polyline.flags = bits.BitShort();
    bits.BitShort();   // curve type
    bits.BitDouble();  // start width
    bits.BitDouble();  // end width
    bits.Thickness();
    polyline.elevation = bits.BitDouble();
    polyline.extrusion = bits.Extrusion();
    polyline.closed = (polyline.flags & 1) != 0;
    return std::isfinite(polyline.elevation);
}

bool readPolyline3D(BitReader& bits, DwgEntityRecord& polyline)
{
    bits.RawChar();  // spline flags
    polyline.closed = (bits.RawChar() & 1u) != 0;
    polyline.flags = 8 | (polyline.closed ? 1 : 0);
    return true;
}

bool readVertex(BitReader& bits, DwgEntityRecord& vertex, bool is2D)
{
    vertex.flags = bits.RawChar();
    vertex.point = bits.Point3();
    if (is2D) {
        // A negative start width stands for both widths.
        if (bits.BitDouble() >= 0) {
            bits.BitDouble();
        }
        vertex.bulge = bits.BitDouble();
    }
    return finite(vertex.point) && std::isfinite(vertex.bulge);
}

bool readSpline(BitReader& bits, DwgEntityRecord& spline, Budget& budget)
{
    const uint32_t scenario = bits.BitLong();
    const uint32_t degree = bits.BitLong();
    uint32_t knotCount = 0, controlCount = 0, fitCount = 0;
    bool weighted = false;
    if (scenario == 2) {
        bits.BitDouble();  // fit tolerance
        spline.startTangent = bits.Point3();
        spline.endTangent = bits.Point3();
        fitCount = bits.BitLong();
    } else if (scenario == 1) {
        spline.rational = bits.Bit() != 0;
        spline.closed = bits.Bit() != 0;
        spline.periodic = bits.Bit() != 0;
        bits.BitDouble();  // knot tolerance
        bits.BitDouble();  // control tolerance
        knotCount = bits.BitLong();
        controlCount = bits.BitLong();
        weighted = bits.Bit() != 0;
    } else {
        return false;
    }
    // Each knot takes at least 2 bits, each point 6, each weight 2 more.
    const uint64_t leastBits = knotCount * 2ull + controlCount * (weighted ? 8ull : 6ull) + fitCount * 6ull;
    if (bits.Failed() || degree < 1 || degree > 30 || leastBits > bits.BitsLeft() ||
        !budget.charge(knotCount + controlCount * 4ull + fitCount * 3ull)) {
        return false;
    }
    spline.degree = static_cast<int>(degree);
    spline.knots.reserve(knotCount);
    for (uint32_t i = 0; i < knotCount && !bits.Failed(); ++i) {
        spline.knots.push_back(bits.BitDouble());
    }
    spline.control.reserve(controlCount);
    for (uint32_t i = 0; i < controlCount && !bits.Failed(); ++i) {
        const DwgPoint3 p = bits.Point3();
        const double weight = weighted ? bits.BitDouble() : 1.0;
        spline.control.push_back({p.x, p.y, p.z, weight});
    }
    spline.fit.reserve(fitCount);
    for (uint32_t i = 0; i < fitCount && !bits.Failed(); ++i) {
        spline.fit.push_back(bits.Point3());
    }
    const auto finiteValue = [](double v) { return std::isfinite(v); };
    return std::all_of(spline.knots.begin(), spline.knots.end(), finiteValue) &&
           std::all_of(spline.control.begin(), spline.control.end(),
                       [&](const std::array<double, 4>& c) { return std::all_of(c.begin(), c.end(), finiteValue); }) &&
           std::all_of(spline.fit.begin(), spline.fit.end(), [](const DwgPoint3& p) { return finite(p); }) &&
           finite(spline.startTangent) && finite(spline.endTangent);
}

bool readInsert(BitReader& bits, DwgEntityRecord& insert, bool multiple)
{
    insert.point = bits.Point3();
    switch (bits.Bits(2)) {
    case 0:
        insert.scale.x = bits.RawDouble();
        insert.scale.y = bits.DefaultedDouble(insert.scale.x);
        insert.scale.z = bits.DefaultedDouble(insert.scale.x);
        break;
    case 1:
        insert.scale.x = 1;
        insert.scale.y = bits.DefaultedDouble(1);
        insert.scale.z = bits.DefaultedDouble(1);
        break;
    case 2:
        insert.scale.x = bits.RawDouble();
        insert.scale.y = insert.scale.z = insert.scale.x;
        break;
    default:
        insert.scale = {1, 1, 1};
        break;
    }
    insert.rotation = bits.BitDouble();
    insert.extrusion = bits.Point3();
    insert.flags = static_cast<int>(bits.Bit());  // has attributes
    if (multiple) {
        insert.columns = bits.BitShort();
        insert.rows = bits.BitShort();
        insert.columnSpacing = bits.BitDouble();
        insert.rowSpacing = bits.BitDouble();
    }
    return finite(insert.point) && finite(insert.scale) && std::isfinite(insert.rotation) &&
           std::isfinite(insert.columnSpacing) && std::isfinite(insert.rowSpacing);
}

// A layer's record: its name, flags (1 frozen, 2 off, 8 locked) and colour.
bool readLayer(BitReader& bits, DwgLayerRecord& layer)
{
    bits.BitLong();  // reactors
    if (!bits.Text(layer.name)) {
        return false;
    }
    bits.Bit();       // referenced (the 64 flag)
    bits.BitShort();  // external reference index
    bits.Bit();       // depends on an external reference
    const uint16_t flags = bits.BitShort();
    const int16_t colour = static_cast<int16_t>(bits.BitShort());
    layer.frozen = (flags & 1u) != 0;
    layer.off = (flags & 2u) != 0 || colour < 0;
    layer.locked = (flags & 8u) != 0;
    layer.colourIndex = colour < 0 ? -colour : colour;
    return !bits.Failed() && !layer.name.empty();
}

// A block header's name and base point.
bool readBlockHeader(BitReader& bits, DwgBlockRecord& block)
{
    bits.BitLong();  // reactors
    if (!bits.Text(block.name)) {
        return false;
    }
    bits.Bit();       // referenced
    bits.BitShort();  // external reference index
    bits.Bits(5);     // depends on a reference, anonymous, has attributes, is a reference, overlaid
    bits.Bit();       // loaded
    block.base = bits.Point3();
    return !bits.Failed() && finite(block.base);
}

struct ClassNames {
    // By type from kFirstClassType: the DXF name, and whether it is an entity.
    std::vector<std::pair<std::string, bool>> classes;

    const std::pair<std::string, bool>* find(int type) const
    {
        const size_t at = static_cast<size_t>(type - kFirstClassType);
        return type >= kFirstClassType && at < classes.size() ? &classes[at] : nullptr;
    }
};

// The class section: a sentinel, its size in bytes, then per class its
// number, version, application, C++ and DXF names, a zombie flag and the
// item id that tells entities from objects.
void readClasses(const std::vector<uint8_t>& file, size_t offset, ClassNames& names, Budget& budget)
{
    if (offset > file.size() || file.size() - offset < 20) {
        return;
    }
    BitReader bits(file.data(), file.size(), offset + 16);
    const uint32_t size = bits.RawLong();
    bits.Limit(size * 8ull);
    while (bits.BitsLeft() > 8 && !bits.Failed()) {
        const uint16_t number = bits.BitShort();
        bits.BitShort();  // version
        std::string application, cppName, dxfName;
        bits.Text(application);
        bits.Text(cppName);
        bits.Text(dxfName);
        bits.Bit();  // was a zombie
        const uint16_t itemId = bits.BitShort();
        if (bits.Failed() || number < kFirstClassType || !budget.charge(1 + dxfName.size())) {
            return;
        }
        const size_t at = number - kFirstClassType;
        if (at >= names.classes.size()) {
            names.classes.resize(at + 1);
        }
        names.classes[at] = {dxfName, itemId == kEntityClassId};
    }
}

// One object of the map, read into the records when it is a layer, a block
// header or an entity. False once the budget is spent.
bool readObject(const std::vector<uint8_t>& file, size_t location, const ClassNames& classes, Budget& budget,
                DwgRecords& records)
{
    BitReader bits(file.data(), file.size(), location);
    const uint32_t size = bits.ModularShort();
    if (bits.Failed() || size == 0 || size > bits.BitsLeft() / 8) {
        // A record running past the file's end, whatever it was.
        ++records.damaged;
        return true;
    }
    const size_t objectBit = bits.Position();
    const size_t objectEnd = objectBit + size * 8ull;
    bits.Limit(size * 8ull);
    const int type = bits.BitShort();
    const char* fixedName = fixedEntityName(type);
    const auto* classEntry = classes.find(type);
    const bool isEntity = fixedName[0] != '\0' || (classEntry != nullptr && classEntry->second);
    if (type != kLayerType && type != kBlockHeaderType && !isEntity) {
        return true;
    }
    if (!budget.charge(16)) {
        return false;
    }
    ObjectStart start;
    if (!readObjectStart(bits, objectBit, objectEnd, start)) {
        ++records.damaged;
        return true;
    }
    if (type == kLayerType) {
        DwgLayerRecord layer;
        layer.handle = start.handle;
        if (readLayer(bits, layer) && budget.charge(layer.name.size())) {
            records.layers.push_back(std::move(layer));
        } else {
            ++records.damaged;
        }
        return !budget.exceeded;
    }
    if (type == kBlockHeaderType) {
        DwgBlockRecord block;
        block.handle = start.handle;
        if (readBlockHeader(bits, block) && budget.charge(block.name.size())) {
            records.blocks.push_back(std::move(block));
        } else {
            ++records.damaged;
        }
        return !budget.exceeded;
    }
    DwgEntityRecord entity;
    entity.handle = start.handle;
    entity.name = fixedName[0] != '\0' ? fixedName : classEntry->first;
    if (entity.name.empty()) {
        entity.name = "UNKNOWN (type " + std::to_string(type) + ")";
    }
    EntityStart common;
    if (!readEntityStart(bits, common)) {
        ++records.damaged;
        return true;
    }
    entity.space = common.mode == 0 ? DwgSpace::Owned : common.mode == 1 ? DwgSpace::Paper : DwgSpace::Model;
    bool read = true;
    switch (type) {
    case kLineType:
        entity.kind = DwgEntityKind::Line;
        read = readLine(bits, entity);
        break;
    case kArcType:
    case kCircleType:
        entity.kind = type == kArcType ? DwgEntityKind::Arc : DwgEntityKind::Circle;
        read = readArcOrCircle(bits, entity, type == kArcType);
        break;
    case kEllipseType:
        entity.kind = DwgEntityKind::Ellipse;
        read = readEllipse(bits, entity);
        break;
    case kLightweightPolylineType:
        entity.kind = DwgEntityKind::LightweightPolyline;
        read = readLightweightPolyline(bits, entity, budget);
        break;
    case kPolyline2DType:
        entity.kind = DwgEntityKind::Polyline2D;
        read = readPolyline2D(bits, entity);
        break;
    case kPolyline3DType:
        entity.kind = DwgEntityKind::Polyline3D;
        read = readPolyline3D(bits, entity);
        break;
    case kVertex2DType:
    case kVertex3DType:
        entity.kind = DwgEntityKind::Vertex;
        read = readVertex(bits, entity, type == kVertex2DType);
        break;
    case kSplineType:
        entity.kind = DwgEntityKind::Spline;
        read = readSpline(bits, entity, budget);
        break;
    case kInsertType:
    case kMultipleInsertType:
        entity.kind = DwgEntityKind::Insert;
        read = readInsert(bits, entity, type == kMultipleInsertType);
        break;
    case kAttributeType:
        entity.kind = DwgEntityKind::Attribute;
        break;
    case kBlockType:
    case kEndBlockType:
    case kSequenceEndType:
    case kVertexMeshType:
    case kVertexFaceType:
    case kFaceRecordType:
        entity.kind = DwgEntityKind::Part;
        break;
    default:
        entity.kind = DwgEntityKind::Other;
        break;
    }
    read = read && !bits.Failed() && finite(entity.extrusion);
    // The handles: the layer for every entity, the block for an insert.
    BitReader handles(file.data(), objectEnd / 8, 0);
    handles.Seek(start.handlesAt);
    readEntityHandles(handles, common, entity);
    if (entity.kind == DwgEntityKind::Insert) {
        entity.block = handles.Handle(entity.handle);
    }
    if (budget.exceeded) {
        return false;
    }
    if (handles.Failed()) {
        ++records.damaged;
        return true;
    }
    if (!read) {
        // Where it lies is known: it is counted there, by its kind.
        DwgEntityRecord damaged;
        damaged.kind = DwgEntityKind::Other;
        damaged.name = entity.name + " (damaged)";
        damaged.handle = entity.handle;
        damaged.space = entity.space;
        damaged.owner = entity.owner;
        damaged.layer = entity.layer;
        entity = std::move(damaged);
    }
    records.entities.push_back(std::move(entity));
    return true;
}

bool refuse(DwgRecords& records, std::string* error, const char* why)
{
    records = DwgRecords{};
    if (error != nullptr) {
        *error = why;
    }
    return false;
}

}  // namespace

bool ReadDwgRecords(const std::vector<uint8_t>& file, DwgRecords& records, std::string* error)
{
    records = DwgRecords{};
    const char* const unreadable = "The file is no DWG drawing that can be read: its object map is damaged.";
    // The header: the version word, then at 0x15 the count of section
    // locators, 9 bytes each from 0x19 (number, offset, size).
    if (file.size() < 0x19 || std::memcmp(file.data(), "AC1015", 6) != 0) {
        return refuse(records, error, "Only DWG files of version R2000 (AC1015) can be read.");
    }
    const uint32_t locators = littleEndian32(file, 0x15);
    if (locators > 64 || 0x19 + locators * 9ull > file.size()) {
        return refuse(records, error, unreadable);
    }
    Budget budget{file.size() * kDwgValuesPerFileByte + kDwgValueAllowance};
    size_t mapOffset = 0;
    bool found = false;
    ClassNames classes;
    for (uint32_t i = 0; i < locators; ++i) {
        const size_t at = 0x19 + i * 9ull;
        if (file[at] == kObjectMapRecord) {
            mapOffset = littleEndian32(file, at + 1);
            found = true;
        } else if (file[at] == kClassesRecord && classes.classes.empty()) {
            readClasses(file, littleEndian32(file, at + 1), classes, budget);
        }
    }
    if (!found || mapOffset >= file.size()) {
        return refuse(records, error, unreadable);
    }
    // The object map: pieces of a big-endian size (counting itself), pairs of
    // handle and file-offset changes (each piece starting from 0), and a CRC;
    // a piece of size 2 ends it.
    size_t at = mapOffset;
    std::vector<size_t> locations;
    while (true) {
        if (at + 2 > file.size()) {
            return refuse(records, error, unreadable);
        }
        const size_t pieceSize = (static_cast<size_t>(file[at]) << 8) | file[at + 1];
        if (pieceSize == 2) {
            break;
        }
        if (pieceSize < 2 || pieceSize > kMaxMapPiece || at + pieceSize + 2 > file.size()) {
            return refuse(records, error, unreadable);
        }
        const size_t pieceEnd = at + pieceSize;
        size_t cursor = at + 2;
        int64_t location = 0;
        while (cursor < pieceEnd) {
            int64_t handleStep = 0;
            int64_t locationStep = 0;
            if (!modularChar(file, cursor, pieceEnd, false, handleStep) ||
                !modularChar(file, cursor, pieceEnd, true, locationStep)) {
                return refuse(records, error, unreadable);
            }
            location += locationStep;
            if (location < 0 || static_cast<uint64_t>(location) >= file.size()) {
                return refuse(records, error, unreadable);
            }
            locations.push_back(static_cast<size_t>(location));
        }
        at = pieceEnd + 2;  // the piece's CRC
    }
    // Each record once, however many entries name it, in the order of the
    // map's first entry for it.
    std::vector<size_t> sorted = locations;
    std::sort(sorted.begin(), sorted.end());
    std::vector<bool> done(sorted.size(), false);
    for (const size_t location : locations) {
        const size_t index = static_cast<size_t>(std::lower_bound(sorted.begin(), sorted.end(), location) - sorted.begin());
        if (done[index]) {
            continue;
        }
        done[index] = true;
        if (!readObject(file, location, classes, budget, records)) {
            return refuse(records, error,
                          "The drawing's records claim more than the file can hold; the file is damaged and is "
                          "not imported.");
        }
    }
    return true;
}
