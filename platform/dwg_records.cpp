#include "platform/dwg_records.h"

#include <cmath>
#include <cstring>

namespace {

// The fixed object types of the records read here.
constexpr int kArcType = 17;
constexpr int kCircleType = 18;
constexpr int kEllipseType = 35;
constexpr int kLightweightPolylineType = 77;
constexpr int kLayerType = 51;
// The object map's locator record, and the largest piece of the map.
constexpr int kObjectMapRecord = 2;
constexpr size_t kMaxMapPiece = 2040;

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

// The start every object record shares: its size, its handle and its
// extended data (blocks of a size, an application handle and bytes). False
// when the extended data runs on past any real record.
bool skipObjectStart(BitReader& bits)
{
    bits.RawLong();  // size of the data in bits, before the handles
    bits.SkipHandle();
    for (int blocks = 0;; ++blocks) {
        const uint16_t size = bits.BitShort();
        if (size == 0 || bits.Failed()) {
            return true;
        }
        bits.SkipHandle();
        bits.Skip(size * 8ull);
        if (blocks > 100000) {
            return false;
        }
    }
}

// The data every entity record starts with, up to its own values. False
// when the record is no entity this reader can follow.
bool skipEntityHeader(BitReader& bits)
{
    if (!skipObjectStart(bits)) {
        return false;
    }
    if (bits.Bit() != 0) {
        // A preview image of the entity.
        bits.Skip(bits.RawLong() * 8ull);
    }
    bits.Bits(2);      // entity mode
    bits.BitLong();    // reactors
    bits.Bit();        // no links
    bits.BitShort();   // colour
    bits.BitDouble();  // linetype scale
    bits.Bits(2);      // linetype flags
    bits.Bits(2);      // plot-style flags
    bits.BitShort();   // invisibility
    bits.RawChar();    // line weight
    return !bits.Failed();
}

bool readArc(BitReader& bits, DwgArcRecord& arc)
{
    arc.centre = bits.Point3();
    arc.radius = bits.BitDouble();
    bits.Thickness();
    arc.extrusion = bits.Extrusion();
    arc.startAngle = bits.BitDouble();
    arc.endAngle = bits.BitDouble();
    return !bits.Failed() && finite(arc.centre) && std::isfinite(arc.radius) && arc.radius > 0 &&
           std::isfinite(arc.startAngle) && std::isfinite(arc.endAngle) && finite(arc.extrusion);
}

bool readCircle(BitReader& bits, DwgCircleRecord& circle)
{
    circle.centre = bits.Point3();
    circle.radius = bits.BitDouble();
    bits.Thickness();
    circle.extrusion = bits.Extrusion();
    return !bits.Failed() && finite(circle.centre) && std::isfinite(circle.radius) && circle.radius > 0 &&
           finite(circle.extrusion);
}

bool readEllipse(BitReader& bits, DwgEllipseRecord& ellipse)
{
    ellipse.centre = bits.Point3();
    ellipse.majorAxis = bits.Point3();
    ellipse.extrusion = bits.Point3();
    ellipse.ratio = bits.BitDouble();
    ellipse.startParameter = bits.BitDouble();
    ellipse.endParameter = bits.BitDouble();
    return !bits.Failed() && finite(ellipse.centre) && finite(ellipse.majorAxis) && finite(ellipse.extrusion) &&
           std::isfinite(ellipse.ratio) && std::isfinite(ellipse.startParameter) &&
           std::isfinite(ellipse.endParameter);
}

bool readPolyline(BitReader& bits, DwgPolylineRecord& polyline)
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
    if (bits.Failed() || pointCount == 0 || pointCount > bits.BitsLeft() / 4 || bulgeCount > bits.BitsLeft() / 2) {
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
    if (bits.Failed() || !std::isfinite(polyline.elevation) || !finite(polyline.extrusion)) {
        return false;
    }
    for (const DwgPolylineVertex& vertex : polyline.vertices) {
        if (!std::isfinite(vertex.x) || !std::isfinite(vertex.y) || !std::isfinite(vertex.bulge)) {
            return false;
        }
    }
    return true;
}

// A layer's record: its name, flags (1 frozen, 2 off, 8 locked) and colour.
bool readLayer(BitReader& bits, DwgLayerRecord& layer)
{
    if (!skipObjectStart(bits)) {
        return false;
    }
    bits.BitLong();  // reactors
    const uint16_t length = bits.BitShort();
    if (bits.Failed() || length > bits.BitsLeft() / 8) {
        return false;
    }
    for (uint16_t i = 0; i < length; ++i) {
        layer.name += static_cast<char>(bits.RawChar());
    }
    // Some writers count the terminating zero.
    while (!layer.name.empty() && layer.name.back() == '\0') {
        layer.name.pop_back();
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

// One object of the map: its record, when it is one of ours.
void readObject(const std::vector<uint8_t>& file, size_t location, DwgCurveRecords& records)
{
    BitReader bits(file.data(), file.size(), location);
    const uint32_t size = bits.ModularShort();
    if (bits.Failed() || size == 0 || size > bits.BitsLeft() / 8) {
        return;
    }
    bits.Limit(size * 8ull);
    const uint16_t type = bits.BitShort();
    if (type == kLayerType) {
        DwgLayerRecord layer;
        if (readLayer(bits, layer)) {
            records.layers.push_back(std::move(layer));
        } else {
            ++records.damaged;
        }
        return;
    }
    if (type != kArcType && type != kCircleType && type != kEllipseType && type != kLightweightPolylineType) {
        return;
    }
    if (!skipEntityHeader(bits)) {
        ++records.damaged;
        return;
    }
    if (type == kArcType) {
        DwgArcRecord arc;
        if (readArc(bits, arc)) {
            records.arcs.push_back(arc);
            return;
        }
    } else if (type == kCircleType) {
        DwgCircleRecord circle;
        if (readCircle(bits, circle)) {
            records.circles.push_back(circle);
            return;
        }
    } else if (type == kEllipseType) {
        DwgEllipseRecord ellipse;
        if (readEllipse(bits, ellipse)) {
            records.ellipses.push_back(ellipse);
            return;
        }
    } else {
        DwgPolylineRecord polyline;
        if (readPolyline(bits, polyline)) {
            records.polylines.push_back(std::move(polyline));
            return;
        }
    }
    ++records.damaged;
}

}  // namespace

bool ReadDwgCurveRecords(const std::vector<uint8_t>& file, DwgCurveRecords& records)
{
    records = DwgCurveRecords{};
    // The header: the version word, then at 0x15 the count of section
    // locators, 9 bytes each from 0x19 (number, offset, size).
    if (file.size() < 0x19 || std::memcmp(file.data(), "AC1015", 6) != 0) {
        return false;
    }
    const uint32_t locators = littleEndian32(file, 0x15);
    if (locators > 64 || 0x19 + locators * 9ull > file.size()) {
        return false;
    }
    size_t mapOffset = 0;
    bool found = false;
    for (uint32_t i = 0; i < locators; ++i) {
        const size_t at = 0x19 + i * 9ull;
        if (file[at] == kObjectMapRecord) {
            mapOffset = littleEndian32(file, at + 1);
            found = true;
        }
    }
    if (!found || mapOffset >= file.size()) {
        return false;
    }
    // The object map: pieces of a big-endian size (counting itself), pairs of
    // handle and file-offset changes (each piece starting from 0), and a CRC;
    // a piece of size 2 ends it.
    size_t at = mapOffset;
    std::vector<size_t> locations;
    while (true) {
        if (at + 2 > file.size()) {
            return false;
        }
        const size_t pieceSize = (static_cast<size_t>(file[at]) << 8) | file[at + 1];
        if (pieceSize == 2) {
            break;
        }
        if (pieceSize < 2 || pieceSize > kMaxMapPiece || at + pieceSize + 2 > file.size()) {
            return false;
        }
        const size_t pieceEnd = at + pieceSize;
        size_t cursor = at + 2;
        int64_t location = 0;
        while (cursor < pieceEnd) {
            int64_t handleStep = 0;
            int64_t locationStep = 0;
            if (!modularChar(file, cursor, pieceEnd, false, handleStep) ||
                !modularChar(file, cursor, pieceEnd, true, locationStep)) {
                return false;
            }
            location += locationStep;
            if (location < 0 || static_cast<uint64_t>(location) >= file.size()) {
                return false;
            }
            locations.push_back(static_cast<size_t>(location));
        }
        at = pieceEnd + 2;  // the piece's CRC
    }
    for (const size_t location : locations) {
        readObject(file, location, records);
    }
    return true;
}
