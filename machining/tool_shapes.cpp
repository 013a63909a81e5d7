/*
 * Gives each cutter shape its outline, its texts, its copying and comparison, its file record and,
 * for some shapes, its cutting of the simulation grid. Most constructors set the shape's own
 * fields first, then a default name when the data brings none, and then build a profile from the
 * tip upwards in the tool's own units. The heights, grid stamps and offset tools work from those
 * same fields, so a changed field needs its derived values and profile renewed. Clones start from
 * the mcTool part and then take over the shape's fields, lengths converted and angles kept.
 * Records nest in the same way: the base part, a version number, then the fields.
 */
#include "machining/tool_shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/contour.h"
#include "core/contour_data.h"
#include "core/number_text.h"
#include "core/units.h"
#include "platform/archive.h"
#include "platform/string_table.h"

BRANTOL_IMPLEMENT_PERSISTENT(mcBallNoseTool, mcTool, 1)
BRANTOL_IMPLEMENT_PERSISTENT(mcEndMillTool, mcTool, 1)
BRANTOL_IMPLEMENT_PERSISTENT(mcRadiusedEndMillTool, mcTool, 1)
BRANTOL_IMPLEMENT_PERSISTENT(mcVBitTool, mcTool, 1)
BRANTOL_IMPLEMENT_PERSISTENT(mcEngravingTool, mcTool, 1)
BRANTOL_IMPLEMENT_PERSISTENT(mcRadiusedEngravingTool, mcTool, 1)
BRANTOL_IMPLEMENT_PERSISTENT(mcDrillTool, mcTool, 1)
BRANTOL_IMPLEMENT_PERSISTENT(mcFormTool, mcTool, 1)
BRANTOL_IMPLEMENT_PERSISTENT(mcDiamondDragTool, mcVBitTool, 1)

namespace {

// Matched exactly on reading by readShapeVersion, so raising it alone would make existing records
// unreadable.
constexpr int32_t kShapeVersion = 1;
// Separate from the version in the V-bit part of the same record. Reading accepts lower numbers
// here, and the line width is present only from 2 on.
constexpr int32_t kDiamondDragVersion = 2;

// The string ids of the descriptions and default names.

// Bulge of an anticlockwise quarter circle: tan(22.5 degrees).
constexpr double kQuarterCircleBulge = 0.41421356237309515;
// End mill flute length.
constexpr double kFluteLengthMm = 25.0;
// A round figure in its own right, not 25 mm converted, which would be about 0.984. A tool
// therefore changes its proportions slightly if its profile is rebuilt in the other units.
constexpr double kFluteLengthInches = 1.0;
// V-bit shank step.
constexpr double kVBitShankMm = 6.0;
// Equal to 6.35 mm, so inch V-bits get a slightly thicker shank than metric ones.
constexpr double kVBitShankInches = 0.25;
// Largest included angle of a radiused engraving tool or drill point.
constexpr double kLargestAngle = 179.9;
// Two form tool profiles are equal when their points lie this close.
constexpr double kFormProfileTolerance = 0.0001;
// Margin angle of the simulation grid, degrees.
constexpr double kMarginAngleDeg = 2.0;
// Line width of a diamond drag made by dynamic creation.
constexpr double kDefaultLineWidth = 0.1;

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

std::string lengthText(double value, utUnits units)
{
    return utFormatReal(value, 1, utInMM(units) ? 3 : 4, 0);
}

std::string angleText(double angle)
{
    return utFormatReal(angle, 1, 1, 0);
}

std::string tipText(double value)
{
    return utFormatReal(value, 1, 3, 1);
}

std::string formatText(StringId stringId, const std::vector<std::string>& arguments)
{
    return mcFormatToolText(appString(stringId), arguments);
}

// Reads the version every shape writes after the tool's record; another
// version is refused with the reader's message for "where".
void readShapeVersion(Archive& archive, const char* where)
{
    int32_t version = 0;
    archive >> version;
    if (version != kShapeVersion)
        throwWrongVersion(where);
}

// What every shape's equality starts from: another tool of the same class
// (or one derived from it) with the same size. False for no tool.
bool isSameShapeAndSize(const mcTool& tool, const mcTool* other)
{
    // The IsEqual methods cast the other tool to their own class right after this returns true, so
    // the null and class tests must stay ahead of the size test and of those casts.
    return other != nullptr && other->IsKindOf(tool.GetRuntimeClass()) && tool.HasSameSize(*other);
}

// The clone of a shape: an empty tool of the class copied from the source.
template <class Shape>
std::unique_ptr<Shape> cloneShape(const Shape& source, utUnits units)
{
    // Only the mcTool part is filled here. A Clone whose shape has fields of its own must set them
    // afterwards, or they keep the values of an empty tool.
    auto tool = std::make_unique<Shape>();
    // A failed copy gives null, which is why the Clone methods test the result before they touch
    // its fields.
    if (!tool->CopyFrom(source, units))
        return nullptr;
    return tool;
}

}  // namespace

// The sideways drift of a wall leaning by the margin angle over the given depth, in the units of
// the depth. For a depth of 10 it is 10 * tan(2 degrees), about 0.349.
double mcToolDepthMargin(double depth)
{
    return depth * std::tan(radians(kMarginAngleDeg));
}

// --- Ball nose ------------------------------------------------------------------

mcBallNoseTool::mcBallNoseTool(const mcToolData& data) : mcTool(mcToolBallNose, data)
{
    // A name supplied by the caller is kept; only a missing one is replaced by the generated text.
    if (Data().GetName() == nullptr)
        SetDefaultName();
    BuildProfile();
}

bool mcBallNoseTool::BuildProfile()
{
    // The bulge belongs to the vertex where the arc starts, so the quarter circle runs from the
    // tip (0, 0) to (r, r). A 6 mm tool has r = 3: the arc ends at (3, 3) and the straight side
    // goes up to height 30.
    const double r = Data().toolDia / 2;
    return SetProfile(mcMakeProfileBlock({{0, 0, kQuarterCircleBulge}, {r, r, 0}, {r, 10 * r, 0}, {0, 10 * r, 0}}));
}

std::string mcBallNoseTool::GetDescription() const
{
    // Only the inch word is set off by a space.
    const std::string unit = InMM() ? UnitWord() : " " + UnitWord();
    return formatText(IDS_BALL_NOSE_TOOL, {lengthText(2.0 * GetRadius(), Units()), unit});
}

void mcBallNoseTool::SetDefaultName()
{
    Data().SetName(GetDescription());
}

std::unique_ptr<mcTool> mcBallNoseTool::Clone(utUnits units) const
{
    return cloneShape(*this, units);
}

std::unique_ptr<mcTool> mcBallNoseTool::CreateOffsetTool(double offset, utUnits units) const
{
    // The ball follows from the diameter alone, so no field has to be adjusted between enlarging
    // and rebuilding, unlike in the shapes that use EnlargedClone and then change their tip.
    return EnlargedRebuiltClone(offset, units);
}

bool mcBallNoseTool::IsEqual(const mcTool* other) const
{
    return isSameShapeAndSize(*this, other);
}

bool mcBallNoseTool::StampOnZMap(const gePoint3& tip, const mcCellWindow& window, double radiusSquared,
                                 rlfRelief& grid)
{
    return mcStampCells(mcSphereProfile{GetRadius()}, tip, window, radiusSquared, grid);
}

float mcBallNoseTool::ContactHeightOnZMap(double x, double y, float startHeight, const mcCellWindow& window,
                                          double radiusSquared, const rlfRelief& grid) const
{
    // Uses the same sphere profile as StampOnZMap, so the height at which the ball touches the
    // grid agrees with the surface it would cut there. The two must change together.
    return mcContactCells(mcSphereProfile{GetRadius()}, x, y, startHeight, window, radiusSquared, grid);
}

void mcBallNoseTool::Serialize(Archive& archive)
{
    // The mcTool part comes first and the shape's version straight after it, when storing and when
    // reading alike. A changed order in one branch would shift everything read afterwards.
    mcTool::Serialize(archive);
    if (archive.IsStoring()) {
        archive << kShapeVersion;
        return;
    }
    readShapeVersion(archive, "mcToolData::Serialize");
}

// --- End mill --------------------------------------------------------------------

mcEndMillTool::mcEndMillTool(const mcToolData& data) : mcTool(mcToolEndMill, data)
{
    if (Data().GetName() == nullptr)
        SetDefaultName();
    BuildProfile();
}

bool mcEndMillTool::BuildProfile()
{
    const double r = Data().toolDia / 2;
    const double d = Data().toolDia;
    // The profile is in the tool's own units, so the fixed flute length has to be picked to match.
    // A 6 mm tool gets points at heights 25 and 48 on its side; a 0.25 inch tool gets them at 1
    // and 2.
    const double flute = InMM() ? kFluteLengthMm : kFluteLengthInches;
    return SetProfile(mcMakeProfileBlock({{0, 0}, {r, 0}, {r, flute}, {r, 8 * d}, {0, 8 * d}}));
}

std::string mcEndMillTool::GetDescription() const
{
    return formatText(IDS_END_MILL_TOOL, {lengthText(2.0 * GetRadius(), Units()), UnitWord()});
}

void mcEndMillTool::SetDefaultName()
{
    Data().SetName(GetDescription());
}

std::unique_ptr<mcTool> mcEndMillTool::Clone(utUnits units) const
{
    return cloneShape(*this, units);
}

std::unique_ptr<mcTool> mcEndMillTool::CreateOffsetTool(double offset, utUnits units) const
{
    return EnlargedRebuiltClone(offset, units);
}

bool mcEndMillTool::IsEqual(const mcTool* other) const
{
    return isSameShapeAndSize(*this, other);
}

bool mcEndMillTool::StampOnZMap(const gePoint3& tip, const mcCellWindow& window, double radiusSquared,
                                rlfRelief& grid)
{
    // The flat profile carries no dimension because the bottom has the same height at each radius;
    // the extent of the cut comes from radiusSquared.
    return mcStampCells(mcFlatProfile{}, tip, window, radiusSquared, grid);
}

bool mcEndMillTool::SweepOnZMap(std::span<const mcSweepStamp> stamps, double radiusSquared, const mcCellWindow& block,
                                rlfRelief& grid, uint8_t* changed)
{
    return mcSweepCells(mcFlatProfile{}, stamps, radiusSquared, block, grid, changed);
}

void mcEndMillTool::Serialize(Archive& archive)
{
    mcTool::Serialize(archive);
    if (archive.IsStoring()) {
        archive << kShapeVersion;
        return;
    }
    readShapeVersion(archive, "mcEndMillTool::Serialize");
}

// --- Radiused end mill -------------------------------------------------------------

mcRadiusedEndMillTool::mcRadiusedEndMillTool(double tipRadius, const mcToolData& data)
    : mcTool(mcToolRadiusedEndMill, data)
{
    // A corner radius above half the diameter would put the start of the arc on the wrong side of
    // the axis. With a diameter of 6 and a tip of 5 it becomes 3, a full ball. It has to be set
    // before the default name and the profile, since both use it.
    m_tipRadius = float(std::min(tipRadius, Data().toolDia / 2));
    if (Data().GetName() == nullptr)
        SetDefaultName();
    BuildProfile();
}

bool mcRadiusedEndMillTool::BuildProfile()
{
    const double r = Data().toolDia / 2;
    const double tip = m_tipRadius;
    // With a diameter of 6 and a tip of 1, the flat ends at (2, 0), the arc reaches (3, 1) and the
    // side goes up to 31. Without a tip the arc would have no length, so the outline below leaves
    // it out.
    if (tip > 0.0) {
        return SetProfile(mcMakeProfileBlock(
            {{0, 0}, {r - tip, 0, kQuarterCircleBulge}, {r, tip}, {r, tip + 10 * r}, {0, tip + 10 * r}}));
    }
    return SetProfile(mcMakeProfileBlock({{0, 0}, {r, 0}, {r, 10 * r}, {0, 10 * r}}));
}

// The tip value is a parameter because the two callers differ: the description passes the radius,
// the default name twice that. A tip radius of 1 is given as 1 in the description and as 2 in the
// name.
std::string mcRadiusedEndMillTool::describe(float tip) const
{
    return formatText(IDS_RADIUSED_END_MILL_TOOL, {tipText(tip), lengthText(2.0 * GetRadius(), Units()), UnitWord()});
}

std::string mcRadiusedEndMillTool::GetDescription() const
{
    return describe(m_tipRadius);
}

void mcRadiusedEndMillTool::SetDefaultName()
{
    Data().SetName(describe(2.0f * m_tipRadius));
}

std::unique_ptr<mcTool> mcRadiusedEndMillTool::Clone(utUnits units) const
{
    auto tool = cloneShape(*this, units);
    if (tool)
        tool->m_tipRadius = ConvertLength(m_tipRadius, Units(), units);
    return tool;
}

std::unique_ptr<mcTool> mcRadiusedEndMillTool::CreateOffsetTool(double offset, utUnits units) const
{
    std::unique_ptr<mcTool> tool = EnlargedClone(offset, units);
    // A zero offset needs no rebuild: the clone already has the right tip and profile.
    if (!tool || offset == 0.0)
        return tool;
    auto& shape = static_cast<mcRadiusedEndMillTool&>(*tool);
    // The clone's tip is already in the requested units, the same as the offset's. Growing an
    // outline outwards enlarges a convex corner radius by the same amount: a tip of 1 with an
    // offset of 0.5 becomes 1.5, while the flat between the corners keeps its width.
    shape.m_tipRadius = float(shape.m_tipRadius + offset);
    if (!shape.BuildProfile())
        return nullptr;
    return tool;
}

bool mcRadiusedEndMillTool::IsEqual(const mcTool* other) const
{
    if (!isSameShapeAndSize(*this, other))
        return false;
    // Compared exactly, without a tolerance, so a tip that was rounded by a conversion to other
    // units and back can make two tools differ.
    return static_cast<const mcRadiusedEndMillTool*>(other)->m_tipRadius == m_tipRadius;
}

void mcRadiusedEndMillTool::Serialize(Archive& archive)
{
    mcTool::Serialize(archive);
    if (archive.IsStoring()) {
        archive << kShapeVersion << m_tipRadius;
        return;
    }
    readShapeVersion(archive, "mcToolData::Serialize");
    archive >> m_tipRadius;
    // Has to follow the reading of the tip, because BuildProfile uses it. A tool whose base record
    // already supplied the height data keeps that profile.
    if (GetHeightAtRadius() == nullptr)
        BuildProfile();
}

// --- V-bit ----------------------------------------------------------------------------

mcVBitTool::mcVBitTool(double angle, const mcToolData& data) : mcTool(mcToolVBit, data), m_angle(angle)
{
    // The rise of the cone per unit of radius: 1 for an included angle of 90 degrees, about 1.732
    // for 60. Being a ratio, it holds in any units.
    m_slope = float(std::tan(radians(90.0 - angle / 2)));
    // This also runs while a diamond drag is being constructed, when the object is still only a
    // V-bit, so the V-bit's own naming is the one that applies.
    if (Data().GetName() == nullptr)
        mcVBitTool::SetDefaultName();
    BuildProfile();
}

bool mcVBitTool::BuildProfile()
{
    const double r = Data().toolDia / 2;
    // A bit narrower than the standard shank uses its own diameter, so the shank never sticks out
    // beyond the cone. For 12 mm at 90 degrees the cone ends at (6, 6), the rim at height 9, and
    // the shank of radius 3 goes up to 27. For 4 mm the step inwards disappears.
    const double shank = std::min(InMM() ? kVBitShankMm : kVBitShankInches, Data().toolDia);
    const double h = r * std::tan(radians(90.0 - m_angle / 2));
    return SetProfile(mcMakeProfileBlock({{0, 0},
                                          {r, h},
                                          {r, h + shank / 2},
                                          {shank / 2, h + shank / 2},
                                          {shank / 2, h + 3.5 * shank},
                                          {0, h + 3.5 * shank}}));
}

std::string mcVBitTool::GetDescription() const
{
    return formatText(IDS_V_BIT_TOOL, {angleText(m_angle), lengthText(2.0 * GetRadius(), Units()), UnitWord()});
}

void mcVBitTool::SetDefaultName()
{
    Data().SetName(mcVBitTool::GetDescription());
}

void mcVBitTool::copyVBitFields(const mcVBitTool& source)
{
    // Neither value depends on units, so both are copied unconverted. The diamond drag's Clone
    // shares this, which keeps angle and slope in step there too.
    m_angle = source.m_angle;
    m_slope = source.m_slope;
}

std::unique_ptr<mcTool> mcVBitTool::Clone(utUnits units) const
{
    auto tool = cloneShape(*this, units);
    if (tool)
        tool->copyVBitFields(*this);
    return tool;
}

float mcVBitTool::ProfileHeightAtRadius(float radius, utUnits) const
{
    // The cone starts at the tip point, so height is proportional to radius and the units do not
    // matter as long as the radius is in the units wanted for the height.
    return m_slope * radius;
}

float mcVBitTool::ProfileRadiusAtHeight(float height, utUnits) const
{
    // Needs a slope other than zero, so the included angle has to stay below 180 degrees.
    return height / m_slope;
}

float mcVBitTool::FullWidthDepth(utUnits units) const
{
    // The same height as the cone's edge in BuildProfile, worked out in the tool's units and then
    // converted. A 12 mm bit at 60 degrees gives 6 * 1.732, about 10.39 mm.
    return ToUnits(std::tan(radians((180.0 - m_angle) / 2)) * GetRadius(), units);
}

bool mcVBitTool::IsEqual(const mcTool* other) const
{
    if (!isSameShapeAndSize(*this, other))
        return false;
    return static_cast<const mcVBitTool*>(other)->m_angle == m_angle;
}

float mcVBitTool::PassDepth(int index, double passDepth) const
{
    // Passes count from 0, and the result is the total depth reached, not the increment. Pass 0
    // goes to passDepth itself; pass 1 takes the root of 2 * passDepth squared, so a depth of 1
    // becomes about 1.414 at any angle.
    if (index < 1)
        return float(passDepth);
    const double t = std::tan(radians(m_angle / 2));
    const double a = t * passDepth * passDepth;
    double s = 2 * a / t;
    for (int k = 2; k <= index; ++k)
        s = (a + s) / t;
    return float(std::sqrt(s));
}

int mcVBitTool::NumPasses(double passDepth, double totalDepth) const
{
    constexpr int kMaxPasses = 100;
    for (int i = 0; i < kMaxPasses; ++i) {
        // The result is the index of the first pass that reaches the total, so 0 means that the
        // first pass is enough. With a pass depth of 1 and a total of 1.4, pass 0 reaches 1 and
        // pass 1 about 1.414, which gives 1.
        if (PassDepth(i, passDepth) >= totalDepth)
            return i;
    }
    // Ends the search when no pass below the limit gets to the total depth.
    return kMaxPasses;
}

bool mcVBitTool::StampOnZMap(const gePoint3& tip, const mcCellWindow& window, double radiusSquared,
                             rlfRelief& grid)
{
    return mcStampCells(mcConeProfile{m_slope}, tip, window, radiusSquared, grid);
}

void mcVBitTool::Serialize(Archive& archive)
{
    mcTool::Serialize(archive);
    if (archive.IsStoring()) {
        archive << kShapeVersion << m_angle;
        return;
    }
    readShapeVersion(archive, "mcToolData::Serialize");
    archive >> m_angle;
    // The slope is not in the record. It has to be derived again here, or heights and stamping
    // would work with the old one.
    m_slope = float(std::tan(radians(90.0 - m_angle / 2)));
    if (GetHeightAtRadius() == nullptr)
        BuildProfile();
}

// --- Engraving ----------------------------------------------------------------------------

mcEngravingTool::mcEngravingTool(double angle, double flatDiameter, const mcToolData& data)
    : mcTool(mcToolEngraving, data), m_angle(angle), m_flatRadius(float(flatDiameter / 2))
{
    m_slope = float(std::tan(radians(90.0 - angle / 2)));
    if (Data().GetName() == nullptr)
        SetDefaultName();
    BuildProfile();
}

bool mcEngravingTool::BuildProfile()
{
    const double r = Data().toolDia / 2;
    const double flat = m_flatRadius;
    // The cone rises only from the edge of the flat. For 60 degrees, a flat diameter of 1 and a
    // tool diameter of 6, this is 1.732 * (3 - 0.5), about 4.33.
    const double edgeTop = std::tan(radians((180.0 - m_angle) / 2)) * (r - flat);
    std::vector<mcProfileVertex> vertices{{0, 0}};
    // Without a flat this vertex would repeat the tip point, so it is left out and the outline
    // becomes a plain cone.
    if (flat > 0.0)
        vertices.push_back({flat, 0});
    vertices.push_back({r, edgeTop});
    vertices.push_back({r, edgeTop + 6 * r});
    vertices.push_back({0, edgeTop + 6 * r});
    return SetProfile(mcMakeProfileBlock(vertices));
}

std::string mcEngravingTool::GetDescription() const
{
    return formatText(IDS_ENGRAVING_TOOL, {angleText(m_angle), tipText(2.0 * m_flatRadius),
                                           lengthText(2.0 * GetRadius(), Units()), UnitWord()});
}

void mcEngravingTool::SetDefaultName()
{
    Data().SetName(GetDescription());
}

std::unique_ptr<mcTool> mcEngravingTool::Clone(utUnits units) const
{
    auto tool = cloneShape(*this, units);
    if (tool) {
        tool->m_angle = m_angle;
        tool->m_slope = m_slope;
        tool->m_flatRadius = ConvertLength(m_flatRadius, Units(), units);
    }
    return tool;
}

std::unique_ptr<mcTool> mcEngravingTool::CreateOffsetTool(double offset, utUnits units) const
{
    std::unique_ptr<mcTool> tool = EnlargedClone(offset, units);
    if (!tool || offset == 0.0)
        return tool;
    auto& shape = static_cast<mcEngravingTool&>(*tool);
    // The flat's edge moves outwards by less than the offset. Bottom and cone both shift along
    // their normals, which stand 90 - angle / 2 degrees apart, and their new meeting point lies on
    // the bisector, hence half that angle. At 90 degrees an offset of 1 widens the flat radius by
    // tan(22.5 degrees), about 0.414.
    shape.m_flatRadius = float(shape.m_flatRadius + offset * std::tan(radians((90.0 - m_angle / 2) / 2)));
    if (!shape.BuildProfile())
        return nullptr;
    return tool;
}

float mcEngravingTool::ProfileHeightAtRadius(float radius, utUnits units) const
{
    // Unlike on the V-bit the units matter here, because the flat is a length that must be in the
    // same units as the radius it is subtracted from.
    const float flat = ToUnits(m_flatRadius, units);
    return radius < flat ? 0.0f : (radius - flat) * m_slope;
}

float mcEngravingTool::ProfileRadiusAtHeight(float height, utUnits units) const
{
    const float flat = ToUnits(m_flatRadius, units);
    // Height 0 belongs to the whole flat; the outermost radius is the answer. Above it the cone
    // adds height * tan(angle / 2): with a flat radius of 0.5 at 90 degrees, height 2 gives 2.5.
    if (height == 0.0f)
        return flat;
    return flat + height * float(std::tan(radians(m_angle / 2)));
}

float mcEngravingTool::FullWidthDepth(utUnits units) const
{
    return ToUnits(std::tan(radians((180.0 - m_angle) / 2)) * (GetRadius() - m_flatRadius), units);
}

bool mcEngravingTool::IsEqual(const mcTool* other) const
{
    if (!isSameShapeAndSize(*this, other))
        return false;
    const auto* engraving = static_cast<const mcEngravingTool*>(other);
    return engraving->m_angle == m_angle && engraving->m_flatRadius == m_flatRadius;
}

bool mcEngravingTool::StampOnZMap(const gePoint3& tip, const mcCellWindow& window, double radiusSquared,
                                  rlfRelief& grid)
{
    return mcStampCells(mcFlatConeProfile{m_flatRadius, m_slope}, tip, window, radiusSquared, grid);
}

void mcEngravingTool::Serialize(Archive& archive)
{
    mcTool::Serialize(archive);
    if (archive.IsStoring()) {
        archive << kShapeVersion << m_angle << m_flatRadius;
        return;
    }
    readShapeVersion(archive, "mcToolData::Serialize");
    archive >> m_angle >> m_flatRadius;
    m_slope = float(std::tan(radians(90.0 - m_angle / 2)));
    if (GetHeightAtRadius() == nullptr)
        BuildProfile();
}

// --- Radiused engraving ---------------------------------------------------------------------

mcRadiusedEngravingTool::mcRadiusedEngravingTool(double angle, double tipRadius, const mcToolData& data)
    : mcTool(mcToolRadiusedEngraving, data)
{
    // Angles up to 179.9 pass unchanged. A larger one is halved, and if that is still too large 90
    // is used: 200 becomes 100, while 400 becomes 200 and then 90. This has to come before the
    // slope is taken from the angle.
    if (angle > kLargestAngle) {
        angle /= 2;
        if (angle > kLargestAngle)
            angle = 90.0;
    }
    m_angle = angle;
    m_slope = float(std::tan(radians(90.0 - angle / 2)));
    m_tipRadius = float(std::min(Data().toolDia / 2, tipRadius));
    if (Data().GetName() == nullptr)
        SetDefaultName();
    BuildProfile();
}

bool mcRadiusedEngravingTool::BuildProfile()
{
    const double r = Data().toolDia / 2;
    std::vector<mcProfileVertex> vertices;
    if (m_tipRadius > 0.0f) {
        // The tip circle, centre (0, Rt), touches the cone where its normal
        // is (cos a, -sin a): the arc from the tip sweeps 90 - a degrees.
        const double half = radians(m_angle / 2);
        const double tip = m_tipRadius;
        // These tangent values are members, and roundCone and FullWidthDepth read them later, so
        // BuildProfile must run again whenever the tip changes. For 60 degrees and a tip of 1 the
        // ball meets the cone at radius 0.866 and height 0.5.
        m_tangentRadius = float(tip * std::cos(half));
        m_tangentHeight = float(tip * (1.0 - std::sin(half)));
        m_tangentRadiusSquared = m_tangentRadius * m_tangentRadius;
        const double sweep = std::numbers::pi / 2 - half;
        // A bulge is the tangent of a quarter of the swept angle. At 60 degrees the arc sweeps 60
        // degrees, so this is tan(15 degrees), about 0.268.
        vertices.push_back({0, 0, std::tan(sweep / 4)});
        vertices.push_back({m_tangentRadius, m_tangentHeight});
    } else {
        // With zeros here, the formulas that start the cone at the tangent point describe a sharp
        // cone without a case of their own.
        m_tangentRadius = m_tangentHeight = m_tangentRadiusSquared = 0.0f;
        vertices.push_back({0, 0});
    }
    // Depends on m_slope, which must be set before any call. With the values above and a diameter
    // of 6 it is 0.5 + (3 - 0.866) * 1.732, about 4.196.
    const double edgeTop = m_tangentHeight + (r - m_tangentRadius) * m_slope;
    vertices.push_back({r, edgeTop});
    vertices.push_back({r, edgeTop + 6 * r});
    vertices.push_back({0, edgeTop + 6 * r});
    return SetProfile(mcMakeProfileBlock(vertices));
}

std::string mcRadiusedEngravingTool::describe(float tip) const
{
    return formatText(IDS_RADIUS_ENGRAVING_TOOL,
                      {angleText(m_angle), tipText(tip), lengthText(2.0 * GetRadius(), Units()), UnitWord()});
}

std::string mcRadiusedEngravingTool::GetDescription() const
{
    return describe(m_tipRadius);
}

void mcRadiusedEngravingTool::SetDefaultName()
{
    Data().SetName(describe(2.0f * m_tipRadius));
}

std::unique_ptr<mcTool> mcRadiusedEngravingTool::Clone(utUnits units) const
{
    auto tool = cloneShape(*this, units);
    if (tool) {
        const utUnits from = Units();
        const float factor = ConvertLength(1.0f, from, units);
        tool->m_angle = m_angle;
        tool->m_slope = m_slope;
        tool->m_tipRadius = ConvertLength(m_tipRadius, from, units);
        tool->m_tangentRadius = ConvertLength(m_tangentRadius, from, units);
        tool->m_tangentHeight = ConvertLength(m_tangentHeight, from, units);
        // A squared length takes the factor twice. A tangent radius of 2.54 mm has a square of
        // 6.4516, which becomes 0.01 in inches, the square of 0.1.
        tool->m_tangentRadiusSquared = m_tangentRadiusSquared * factor * factor;
    }
    return tool;
}

std::unique_ptr<mcTool> mcRadiusedEngravingTool::CreateOffsetTool(double offset, utUnits units) const
{
    std::unique_ptr<mcTool> tool = EnlargedClone(offset, units);
    if (!tool || offset == 0.0)
        return tool;
    auto& shape = static_cast<mcRadiusedEngravingTool&>(*tool);
    // Enlarging the ball by the offset keeps the cone's angle, but moves the tangent point; the
    // rebuild below works that out again from the new tip.
    shape.m_tipRadius = float(shape.m_tipRadius + offset);
    if (!shape.BuildProfile())
        return nullptr;
    return tool;
}

float mcRadiusedEngravingTool::FullWidthDepth(utUnits units) const
{
    return ToUnits((GetRadius() - m_tangentRadius) * m_slope + m_tangentHeight, units);
}

bool mcRadiusedEngravingTool::IsEqual(const mcTool* other) const
{
    if (!isSameShapeAndSize(*this, other))
        return false;
    const auto* engraving = static_cast<const mcRadiusedEngravingTool*>(other);
    // Slope and tangent point follow from the angle, the tip and the diameter, so comparing these
    // two after the size is enough.
    return engraving->m_angle == m_angle && engraving->m_tipRadius == m_tipRadius;
}

mcRoundConeProfile mcRadiusedEngravingTool::roundCone() const
{
    // The values go by position and are all of one type, so two of them swapped would still
    // compile and quietly change the cut.
    return {m_tipRadius, m_slope, m_tangentRadius, m_tangentRadiusSquared, m_tangentHeight};
}

bool mcRadiusedEngravingTool::StampOnZMap(const gePoint3& tip, const mcCellWindow& window, double radiusSquared,
                                          rlfRelief& grid)
{
    return mcStampCells(roundCone(), tip, window, radiusSquared, grid);
}

float mcRadiusedEngravingTool::ContactHeightOnZMap(double x, double y, float startHeight,
                                                   const mcCellWindow& window, double radiusSquared,
                                                   const rlfRelief& grid) const
{
    return mcContactCells(roundCone(), x, y, startHeight, window, radiusSquared, grid);
}

void mcRadiusedEngravingTool::Serialize(Archive& archive)
{
    mcTool::Serialize(archive);
    if (archive.IsStoring()) {
        archive << kShapeVersion << m_angle << m_tipRadius << m_slope << m_tangentRadius << m_tangentHeight;
        return;
    }
    readShapeVersion(archive, "mcToolData::Serialize");
    archive >> m_angle >> m_tipRadius >> m_slope >> m_tangentRadius >> m_tangentHeight;
    // The square is not stored, yet roundCone hands it to the grid code, so it is renewed even
    // when the profile is not rebuilt.
    m_tangentRadiusSquared = m_tangentRadius * m_tangentRadius;
    if (GetHeightAtRadius() == nullptr)
        BuildProfile();
}

// --- Drill -------------------------------------------------------------------------------------

mcDrillTool::mcDrillTool(const mcToolData& data, double pointAngle) : mcTool(mcToolDrill, data)
{
    // An angle below 0 or above 179.9 counts as no point at all: both -1 and 180 give a flat-ended
    // drill.
    m_angle = (pointAngle < 0.0 || pointAngle > kLargestAngle) ? 0.0 : pointAngle;
    if (Data().GetName() == nullptr)
        SetDefaultName();
    BuildProfile();
}

bool mcDrillTool::BuildProfile()
{
    const double r = Data().toolDia / 2;
    const double d = Data().toolDia;
    // Angle 0 stands for a flat end and is handled apart, since its tangent would be a zero
    // divisor. A 6 mm drill at 118 degrees has a point 3 / tan(59 degrees), about 1.80, high. The
    // top stays at 60, measured from the tip.
    const double pointHeight = m_angle == 0.0 ? 0.0 : r / std::tan(radians(m_angle / 2));
    return SetProfile(mcMakeProfileBlock({{0, 0}, {r, pointHeight}, {r, 10 * d}, {0, 10 * d}}));
}

std::string mcDrillTool::GetDescription() const
{
    return formatText(IDS_DRILL_TOOL, {lengthText(2.0 * GetRadius(), Units()), UnitWord()});
}

void mcDrillTool::SetDefaultName()
{
    Data().SetName(GetDescription());
}

std::unique_ptr<mcTool> mcDrillTool::Clone(utUnits units) const
{
    auto tool = cloneShape(*this, units);
    if (tool)
        tool->m_angle = m_angle;
    return tool;
}

std::unique_ptr<mcTool> mcDrillTool::CreateOffsetTool(double offset, utUnits units) const
{
    return EnlargedRebuiltClone(offset, units);
}

bool mcDrillTool::IsEqual(const mcTool* other) const
{
    if (!isSameShapeAndSize(*this, other))
        return false;
    return static_cast<const mcDrillTool*>(other)->m_angle == m_angle;
}

void mcDrillTool::Serialize(Archive& archive)
{
    mcTool::Serialize(archive);
    if (archive.IsStoring()) {
        archive << kShapeVersion << m_angle;
        return;
    }
    readShapeVersion(archive, "mcDrillTool::Serialize");
    archive >> m_angle;
}

// --- Form tool -----------------------------------------------------------------------------------

mcFormTool::mcFormTool(const vdContour* contour, const mcToolData& data) : mcTool(mcToolFormTool, data)
{
    if (Data().GetName() == nullptr)
        SetDefaultName();
    // Only an open contour can serve as a profile. With none, a closed one or one that cannot be
    // converted, the tool is still created, but without setting a profile.
    if (contour != nullptr && !contour->IsClosed()) {
        if (std::unique_ptr<veContourData> block = veContourDataFromContour(contour))
            SetProfile(std::move(block));
    }
}

mcFormTool::mcFormTool(const veContourData& profile, const mcToolData& data) : mcTool(mcToolFormTool, data)
{
    if (Data().GetName() == nullptr)
        SetDefaultName();
    SetProfile(profile);
}

std::string mcFormTool::GetDescription() const
{
    return formatText(IDS_FORM_TOOL, {lengthText(2.0 * GetRadius(), Units()), UnitWord()});
}

void mcFormTool::SetDefaultName()
{
    Data().SetName(GetDescription());
}

std::unique_ptr<mcTool> mcFormTool::Clone(utUnits units) const
{
    // The shape has no fields of its own, so everything in the clone comes from CopyFrom.
    return cloneShape(*this, units);
}

bool mcFormTool::IsEqual(const mcTool* other) const
{
    if (!isSameShapeAndSize(*this, other))
        return false;
    // The outline is free and does not follow from the size, so the points themselves are
    // compared. A tool without a profile equals nothing, not even itself.
    return GetProfile() != nullptr && GetProfile()->IsEqual(other->GetProfile(), kFormProfileTolerance);
}

void mcFormTool::Serialize(Archive& archive)
{
    mcTool::Serialize(archive);
    if (archive.IsStoring()) {
        archive << kShapeVersion;
        return;
    }
    readShapeVersion(archive, "mcFormTool::Serialize");
}

// --- Diamond drag ----------------------------------------------------------------------------------

mcDiamondDragTool::mcDiamondDragTool() : m_lineWidth(kDefaultLineWidth) {}

mcDiamondDragTool::mcDiamondDragTool(double lineWidth, double angle, const mcToolData& data)
    : mcVBitTool(angle, data), m_lineWidth(lineWidth)
{
    // The V-bit constructor has set its own type code, so this has to come after it.
    SetTypeCode(mcToolDiamondDrag);
    // Replaces any stepdown in the data passed in, holding a pass just short of the depth at full
    // radius: a cone 3 deep at its edge gets 2.97.
    Data().stepdown = ProfileDepthAtRadius(float(Data().toolDia / 2), Units()) * 0.99;
}

std::string mcDiamondDragTool::GetDescription() const
{
    return formatText(IDS_DIAMOND_DRAG_TOOL, {angleText(GetAngle()), lengthText(m_lineWidth, Units()), UnitWord()});
}

std::unique_ptr<mcTool> mcDiamondDragTool::Clone(utUnits units) const
{
    auto tool = cloneShape(*this, units);
    if (tool) {
        tool->copyVBitFields(*this);
        // The line width is held as a double, hence the double conversion instead of the one used
        // for the float fields of other shapes.
        tool->m_lineWidth = ConvertLengthDouble(m_lineWidth, Units(), units);
    }
    return tool;
}

void mcDiamondDragTool::Serialize(Archive& archive)
{
    mcVBitTool::Serialize(archive);
    if (archive.IsStoring()) {
        archive << kDiamondDragVersion << m_lineWidth;
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version > kDiamondDragVersion)
        throwWrongVersion("mcDiamondDragTool::Serialize");
    // A version 1 record holds no line width. The value already in the tool then stays, which is
    // the default of 0.1 for one just made by dynamic creation.
    if (version >= 2)
        archive >> m_lineWidth;
}
