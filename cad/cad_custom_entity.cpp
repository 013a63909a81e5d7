/*
 * Implements the engine's custom entities as objects that edit a byte copy of an entity's data
 * block. Attach has to come first: it ties an object to an engine and entity and fills the copy
 * that the getters, grips and transforms then work on. The contour type parses that block into a
 * veContourData for each operation and writes the bytes back after a change, while the rectangle
 * reads and writes doubles at fixed offsets of its record. Point transforms and drawing of the
 * rectangle go through the shared veCadEngineAccess service and the attached engine, and those
 * methods do nothing when what they need is absent.
 */
#include "cad/cad_custom_entity.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/contour_data.h"
#include "platform/guid.h"
#include "platform/services.h"

namespace {

// Pi/2 cut to six decimals, so a grip placed with it lies about 3e-7 radians off the true
// perpendicular.
constexpr double kQuarterTurn = 1.570796;
// Start value for a minimum and, negated, for a maximum, so that the first point compared replaces
// both.
constexpr double kExtentStart = 999999.99;

struct Point3 {
    double x = 0.0, y = 0.0, z = 0.0;
};

// The angle is in radians from the x axis; z is carried over, so the polar step stays in the plane
// of the start point.
Point3 polarPoint(const Point3& from, double angle, double distance)
{
    return {from.x + distance * std::cos(angle), from.y + distance * std::sin(angle), from.z};
}

// Radians from -pi to pi, and 0 when the two points coincide. Like distanceOf, it ignores z.
double angleOf(const Point3& from, const Point3& to) { return std::atan2(to.y - from.y, to.x - from.x); }

double distanceOf(const Point3& from, const Point3& to) { return std::hypot(to.x - from.x, to.y - from.y); }

// The number with the given decimals, as the property list shows it.
std::string numberText(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Reads the leading number and ignores what follows it: "12.5 mm" gives 12.5, and text that starts
// with no number gives 0.
double numberOf(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

}  // namespace

veCustomEntity::veCustomEntity(int32_t typeId, std::string name, std::string shortName, int cursor)
    : m_typeId(typeId), m_name(std::move(name)), m_shortName(std::move(shortName)), m_cursor(cursor)
{
}

void veCustomEntity::Attach(veCustomEntityEngine& engine, veCadHandle drawing, veCadHandle entity)
{
    m_engine = &engine;
    m_drawing = drawing;
    m_entity = entity;
    // A negative size from the engine counts as 0, which leaves the entity with no data.
    const int size = std::max(engine.CadCustomGetSize(entity), 0);
    // The first int32 of a block is taken as its byte size, the layout DefaultData writes. A
    // buffer whose stored size matches the engine's is used again; otherwise it is released and
    // made anew. Going from a 72-byte block to a 100-byte one therefore reallocates, while
    // attaching to another 72-byte entity only overwrites the bytes.
    int32_t held = 0;
    if (m_data.size() >= sizeof held)
        std::memcpy(&held, m_data.data(), sizeof held);
    if (!m_data.empty() && held != size)
        std::vector<uint8_t>().swap(m_data);
    if (m_data.empty())
        m_data.resize(size_t(size));
    if (!m_data.empty())
        engine.CadCustomGetData(entity, m_data.data());
}

void veCustomEntity::SetDrawing(veCadHandle drawing, int)
{
    // The entity handle belonged to the previous attachment, so it is cleared; the engine pointer
    // and the data stay as they are.
    m_drawing = drawing;
    m_entity = 0;
}

// The base versions from here to Mirror do nothing, for types that have no such operation. The
// reference arguments keep the caller's values, so a caller must set them beforehand.
void veCustomEntity::GetExtents(double&, double&, double&, double&, double&, double&) {}

void veCustomEntity::GetGrip(int, double&, double&, double&) {}

void veCustomEntity::MoveGrip(int, double, double, double) {}

void veCustomEntity::Move(double, double, double) {}

void veCustomEntity::Rotate(double, double, double, double, int) {}

void veCustomEntity::Scale(double, double, double, double, double, double) {}

void veCustomEntity::Mirror(double, double, int) {}

// --- veContour

template <typename Change>
void veContour::changeBlock(Change&& change)
{
    // Works on a parsed block and replaces the entity's bytes only after the change has run. A
    // block that can't be parsed leaves the data untouched.
    std::unique_ptr<veContourData> block = veContourData::FromBytes(GetData());
    if (!block)
        return;
    change(*block);
    const std::span<const uint8_t> bytes = block->Bytes();
    Data().assign(bytes.begin(), bytes.end());
}

void veContour::GetExtents(double& minX, double& minY, double& minZ, double& maxX, double& maxY, double& maxZ)
{
    // An unreadable block reports an all-zero box. For a readable one only x and y are widened, so
    // z stays 0.
    minX = minY = minZ = maxX = maxY = maxZ = 0.0;
    std::unique_ptr<veContourData> block = veContourData::FromBytes(GetData());
    if (!block)
        return;
    minX = minY = kExtentStart;
    maxX = maxY = -kExtentStart;
    const int count = block->GetPointCount();
    for (int i = 0; i < count; ++i) {
        const gePoint2 point = block->GetPoint(i);
        // Unset points take no part in the box. If no point is set, the start values remain and
        // the minimum lies above the maximum.
        if (point.IsUnset())
            continue;
        minX = std::min(minX, point.x);
        minY = std::min(minY, point.y);
        maxX = std::max(maxX, point.x);
        maxY = std::max(maxY, point.y);
    }
}

int veContour::NumGrips()
{
    std::unique_ptr<veContourData> block = veContourData::FromBytes(GetData());
    // One grip for each point of the block, none when it can't be parsed.
    return block ? block->GetPointCount() : 0;
}

void veContour::Move(double dx, double dy, double)
{
    // The contour is planar here: the z shift is dropped.
    changeBlock([&](veContourData& block) { block.Translate(dx, dy); });
}

void veContour::Rotate(double centreX, double centreY, double centreZ, double angle, int flag)
{
    changeBlock([&](veContourData& block) { block.Rotate(centreX, centreY, centreZ, angle, flag); });
}

void veContour::Scale(double baseX, double baseY, double baseZ, double factorX, double factorY, double factorZ)
{
    changeBlock([&](veContourData& block) { block.Scale(baseX, baseY, baseZ, factorX, factorY, factorZ); });
}

void veContour::Mirror(double value1, double value2, int flag)
{
    changeBlock([&](veContourData& block) { block.Mirror(value1, value2, flag); });
}

// --- veCustomRectangle

std::vector<uint8_t> veCustomRectangle::DefaultData()
{
    // Record layout: int32 size at 0, int32 1 at 4, the GUID from 8, then six doubles: centre x,
    // y, z at 24, 32, 40, width at 48, height at 56 and rotation in radians at 64. The field
    // offsets used throughout the class depend on this order. A new record is a 1 by 1 square at
    // the origin with its own GUID.
    std::vector<uint8_t> data(kDataSize, 0);
    const int32_t header[2] = {kDataSize, 1};
    std::memcpy(data.data(), header, sizeof header);
    const auto guid = GUID::create().toBytes();
    std::memcpy(data.data() + 8, guid.data(), guid.size());
    const double fields[6] = {0.0, 0.0, 0.0, 1.0, 1.0, 0.0};
    std::memcpy(data.data() + 24, fields, sizeof fields);
    return data;
}

// Guards every field access, so a short or empty block is never read or written past its end.
bool veCustomRectangle::hasRecord() const { return GetData().size() >= size_t(kDataSize); }

double veCustomRectangle::field(int offset) const
{
    // Without a full record each field reads as 0, and setField drops the value.
    double value = 0.0;
    if (hasRecord())
        std::memcpy(&value, GetData().data() + offset, sizeof value);
    return value;
}

void veCustomRectangle::setField(int offset, double value)
{
    if (hasRecord())
        std::memcpy(Data().data() + offset, &value, sizeof value);
}

void veCustomRectangle::GetProps()
{
    veCustomEntityEngine* engine = Engine();
    if (engine == nullptr || !hasRecord())
        return;
    engine->CadAddCustProp(0, "Geometry", "Bezier", 4);
    const char* names[] = {"Center X", "Center Y", "Center Z", "Width", "Height"};
    // Properties 1 to 5 map onto consecutive doubles: number 4, the width, comes from 24 + 8 * 3 =
    // 48. PutProp relies on the same numbering.
    for (int i = 0; i < 5; ++i)
        engine->CadAddCustProp(i + 1, names[i], numberText(field(24 + 8 * i), 5), 1);
    engine->CadAddCustProp(6, "Rotation", numberText(Rotation() * kDegreesPerRadian, 3), 1);
    // The filled state is kept by the engine on the entity, not in the record.
    engine->CadAddCustProp(7, "Filled", engine->CadEntityGetFilled(GetEntity()) != 0 ? "1" : "0", 2);
}

void veCustomRectangle::PutProp(int index, const std::string& text)
{
    veCustomEntityEngine* engine = Engine();
    if (engine == nullptr || !hasRecord())
        return;
    if (index >= 1 && index <= 5) {
        const double value = numberOf(text);
        setField(24 + 8 * (index - 1), value);
        // The parsed value is shown again in the list's own format, so typing "2.5" displays
        // "2.50000".
        engine->CadSetCustProp(index, numberText(value, 5));
    } else if (index == 6) {
        // The list shows degrees and the record holds radians: 90 is stored as about 1.5708.
        setField(64, numberOf(text) / kDegreesPerRadian);
        engine->CadSetCustProp(index, numberText(Rotation() * kDegreesPerRadian, 3));
    } else if (index == 7) {
        engine->CadEntityPutFilled(GetEntity(), text != "0" ? 1 : 0);
        engine->CadSetCustProp(index, text);
    }
}

void veCustomRectangle::GetExtents(double& minX, double& minY, double& minZ, double& maxX, double& maxY,
                                   double& maxZ)
{
    minX = maxX = CentreX();
    minY = maxY = CentreY();
    minZ = maxZ = CentreZ();
}

void veCustomRectangle::GetGrip(int index, double& x, double& y, double& z)
{
    const Point3 centre{CentreX(), CentreY(), CentreZ()};
    const double r = Rotation();
    // Index 0 and unknown indexes give the centre. For a 4 by 2 rectangle at the origin without
    // rotation, grips 1 to 4 lie at (1, 0), (2, 0), (0, 1) and (2, 1). Grip 1 sits halfway to the
    // side so that it stays apart from grip 2.
    Point3 grip = centre;
    switch (index) {
    case 1: grip = polarPoint(centre, r, Width() / 4.0); break;
    case 2: grip = polarPoint(centre, r, Width() / 2.0); break;
    case 3: grip = polarPoint(centre, r + kQuarterTurn, Height() / 2.0); break;
    case 4: grip = polarPoint(polarPoint(centre, r, Width() / 2.0), r + kQuarterTurn, Height() / 2.0); break;
    default: break;
    }
    x = grip.x;
    y = grip.y;
    z = grip.z;
}

void veCustomRectangle::MoveGrip(int index, double dx, double dy, double dz)
{
    if (!hasRecord())
        return;
    // The centre and the grip's old place are taken before any field is written, since both are
    // derived from the record.
    const Point3 centre{CentreX(), CentreY(), CentreZ()};
    Point3 grip;
    GetGrip(index, grip.x, grip.y, grip.z);
    const Point3 moved{grip.x + dx, grip.y + dy, grip.z + dz};
    switch (index) {
    case 0:
        setField(24, centre.x + dx);
        setField(32, centre.y + dy);
        setField(40, centre.z + dz);
        break;
    // Grip 1 only turns the rectangle: its direction from the centre becomes the rotation, and its
    // distance is ignored.
    case 1: setField(64, angleOf(centre, moved)); break;
    // A side grip lies half a side from the centre, hence the doubling. Only the distance counts,
    // so the centre stays fixed and both opposite sides move.
    case 2: setField(48, 2.0 * distanceOf(centre, moved)); break;
    case 3: setField(56, 2.0 * distanceOf(centre, moved)); break;
    case 4: {
        // The corner grip scales both sides by one factor and so keeps their proportion. With 6 by
        // 8 the corner is 5 from the centre; dragging it to a distance of 10 gives factor 2 and 12
        // by 16. A rectangle of no size has distance 0 and is left alone, which avoids the
        // division.
        const double before = distanceOf(centre, grip);
        if (before > 0.0) {
            const double factor = distanceOf(centre, moved) / before;
            setField(48, Width() * factor);
            setField(56, Height() * factor);
        }
        break;
    }
    default: break;
    }
}

void veCustomRectangle::Move(double dx, double dy, double dz)
{
    if (!hasRecord())
        return;
    setField(24, CentreX() + dx);
    setField(32, CentreY() + dy);
    setField(40, CentreZ() + dz);
}

void veCustomRectangle::Rotate(double centreX, double centreY, double centreZ, double angle, int flag)
{
    veCadEngineAccess* points = Services<veCadEngineAccess>::get();
    if (points == nullptr || !hasRecord())
        return;
    // RotatePoint changes x and y in place, so they are local copies that are then stored; the
    // centre's z is left as it was.
    double x = CentreX(), y = CentreY();
    points->RotatePoint(x, y, CentreZ(), centreX, centreY, centreZ, angle, flag);
    setField(24, x);
    setField(32, y);
    // The record keeps radians; the engine's angle is in degrees unless the
    // flag says radians.
    setField(64, Rotation() + (flag != 0 ? angle : angle / kDegreesPerRadian));
}

void veCustomRectangle::Scale(double baseX, double baseY, double baseZ, double factorX, double factorY,
                              double factorZ)
{
    veCadEngineAccess* points = Services<veCadEngineAccess>::get();
    if (points == nullptr || !hasRecord())
        return;
    double x = CentreX(), y = CentreY();
    points->ScalePoint(x, y, CentreZ(), baseX, baseY, baseZ, factorX, factorY, factorZ);
    setField(24, x);
    setField(32, y);
    // The sides scale along the rectangle's own axes, width by factorX and height by factorY;
    // rotation and z are kept.
    setField(48, Width() * factorX);
    setField(56, Height() * factorY);
}

void veCustomRectangle::Mirror(double value1, double value2, int flag)
{
    veCadEngineAccess* points = Services<veCadEngineAccess>::get();
    if (points == nullptr || !hasRecord())
        return;
    // The new rotation is found by mirroring two points, the centre and grip 1, and taking the
    // direction between them. A rectangle at 30 degrees mirrored in a horizontal line thus ends at
    // -30. Both must be read before the centre is stored, because GetGrip works from the record.
    // The sides keep their lengths.
    Point3 grip;
    GetGrip(1, grip.x, grip.y, grip.z);
    Point3 centre{CentreX(), CentreY(), CentreZ()};
    points->MirrorPoint(grip.x, grip.y, grip.z, value1, value2, flag);
    points->MirrorPoint(centre.x, centre.y, centre.z, value1, value2, flag);
    setField(24, centre.x);
    setField(32, centre.y);
    setField(64, angleOf(centre, grip));
}

void veCustomRectangle::Display()
{
    veCustomEntityEngine* engine = Engine();
    veCadEngineAccess* points = Services<veCadEngineAccess>::get();
    if (engine == nullptr || points == nullptr || !hasRecord())
        return;
    const double cx = CentreX(), cy = CentreY(), cz = CentreZ();
    const double halfW = Width() / 2.0, halfH = Height() / 2.0;
    // Corners before rotation, in order round the outline; the fifth repeats the first to close
    // the polyline.
    const double corners[5][2] = {{cx - halfW, cy - halfH},
                                  {cx + halfW, cy - halfH},
                                  {cx + halfW, cy + halfH},
                                  {cx - halfW, cy + halfH},
                                  {cx - halfW, cy - halfH}};
    for (const auto& corner : corners) {
        double x = corner[0], y = corner[1];
        // Flag 1 says that the angle is in radians, as the record stores it. Each corner turns
        // about the centre.
        points->RotatePoint(x, y, cz, cx, cy, cz, Rotation(), 1);
        engine->CadDrawAddVertex(x, y, cz);
    }
    // The polyline takes the vertices added so far, so it must come after the loop.
    engine->CadDrawPolyline(GetDrawing());
}

std::vector<std::unique_ptr<veCustomEntity>> veMakeProgramCustomEntities()
{
    // The caller owns the list. veContour serves two entity types, which differ here only in type
    // id, names and cursor.
    std::vector<std::unique_ptr<veCustomEntity>> entities;
    entities.push_back(std::make_unique<veCustomRectangle>());
    entities.push_back(
        std::make_unique<veContour>(veCustomEntity::kContourType, "Contour", "ctr", veContour::kContourCursor));
    entities.push_back(std::make_unique<veContour>(veCustomEntity::kLinearContourType, "LinearContour", "linear_ctr",
                                                   veContour::kLinearContourCursor));
    entities.push_back(std::make_unique<veCustomCAD_CMD>());
    entities.push_back(std::make_unique<veCustomDrawEntity>());
    return entities;
}
