/*
 * Keeps a machining path as one byte block of variable-sized move records, and queries, edits,
 * writes, plays back and draws it. Queries and edits step through the block by the offsets of
 * mcWalkOffsets, decode a record and write it back in place; movesChanged then drops the cached
 * bounds and statistics. An arc is stored as a header followed by the feeds that approximate it,
 * so an edit has to keep the two in agreement. The writers put records at an offset in a caller's
 * buffer and carry the current point from one call to the next. OutputTo hands the records to an
 * output through a cursor that can pause and resume, and Simulate wraps it in Begin, Flush and
 * End.
 */
#include "machining/toolpath.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/app_profile.h"
#include "core/arc_span.h"
#include "core/entity_group.h"
#include "core/fast_sqrt.h"
#include "core/session_state.h"
#include "core/units.h"
#include "machining/job_material.h"
#include "machining/tool.h"
#include "platform/archive.h"
#include "platform/services.h"

BRANTOL_IMPLEMENT_PERSISTENT(mcToolpath, z3kDrawable, 1)

namespace {

// Stored ahead of this class's fields. Loading takes versions 0 up to this one and tests the
// number before it reads the later fields, so a new field needs a higher number here and a
// matching test in Serialize.
constexpr int32_t kToolpathVersion = 4;
constexpr double kDegreesPerRadian = 57.29577951308232;
// Statistics start the walk's lowest Z here, and GetStatistics starts the
// stored one at kUnsetLowestZ, read back as 0 when nothing lowered it.
constexpr double kWalkStartLowestZ = 999999.9;
// Lies below kWalkStartLowestZ, so for an empty block the minimum of the two is exactly this
// value, and the equality test in GetStatistics can recognise it.
constexpr double kUnsetLowestZ = 99999.0;
// Squared distance below which a link move is not written.
constexpr double kLinkSquaredDistance = 1e-11;
// Z differences at or below this need no plunge; also "at safe Z".
constexpr double kZTolerance = 0.00001;
constexpr float kMaxFloat = FLT_MAX;

// Windows colour references 0x00BBGGRR.
constexpr uint32_t rgb(uint32_t red, uint32_t green, uint32_t blue)
{
    // Red goes into the lowest byte and blue into the third: rgb(0, 0, 180) gives 180 x 65536 =
    // 0x00B40000.
    return red | (green << 8) | (blue << 16);
}
constexpr uint32_t kFeedColour = rgb(0, 0, 180);
constexpr uint32_t kRapidColour = rgb(160, 0, 0);
constexpr uint32_t kPlungeColour = rgb(0, 180, 180);
constexpr uint32_t kRetractColour = rgb(180, 0, 180);

// A plain record and its rotary counterpart count as the same kind of move, here and in the tests
// that follow.
bool isRapid(int32_t type)
{
    return type == mcRecordRapid || type == mcRecordRotaryRapid;
}
bool isFeed(int32_t type)
{
    return type == mcRecordFeed || type == mcRecordRotaryFeed;
}
bool isPlunge(int32_t type)
{
    return type == mcRecordPlunge || type == mcRecordRotaryPlunge;
}
bool isRetract(int32_t type)
{
    return type == mcRecordRetract || type == mcRecordRotaryRetract;
}
// Markers bound a cut and are no motion of their own: Draw ends a feed run at one but does not
// take its end as the previous position.
bool isCutMarker(int32_t type)
{
    return type == mcRecordCutStart || type == mcRecordCutEnd || type == mcRecordRotaryCutStart ||
           type == mcRecordRotaryCutEnd;
}

// The answer of the point queries when no record qualifies. Zero would not do, as it is a possible
// position; a caller has to test for FLT_MAX before using the point.
mcMovePoint unsetMovePoint()
{
    return {kMaxFloat, kMaxFloat, kMaxFloat, kMaxFloat};
}

// The coordinates are widened to double before they are subtracted. The angle is left out, so two
// points that differ in a alone are at distance 0.
double squaredDistance(const mcMovePoint& a, const mcMovePoint& b)
{
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y, dz = double(b.z) - a.z;
    return dx * dx + dy * dy + dz * dz;
}

using TimeSettings = mcMachiningTimeSettings;

// One cache serves all toolpaths. While it is empty, the next timeSettings call reads the
// application profile.
std::optional<TimeSettings>& cachedTimeSettings()
{
    static std::optional<TimeSettings> settings;
    return settings;
}

const TimeSettings& timeSettings()
{
    auto& cached = cachedTimeSettings();
    if (!cached) {
        TimeSettings s;
        s.rapidRate = GetAppProfileDouble("ToolpathSummaryForm", "RapidRate", 100.0);
        // A stored rate of exactly 0 passes this test; GetMachiningTime replaces it with 50 mm per
        // second.
        if (s.rapidRate < 0.0)
            s.rapidRate = 100.0;
        s.rapidUnits = GetAppProfileInt("ToolpathSummaryForm", "RapidUnits", 0);
        // The number later selects a case in mcMoveTime, so one outside 0 to 5 falls back to 0.
        if (s.rapidUnits < 0 || s.rapidUnits > 5)
            s.rapidUnits = 0;
        s.scaleFactor = GetAppProfileDouble("ToolpathSummaryForm", "ScaleFactor", 2.0);
        // The factor can lengthen the cutting time but not shorten it: a stored 0.5 becomes 1.
        if (s.scaleFactor < 1.0)
            s.scaleFactor = 1.0;
        cached = s;
    }
    return *cached;
}

// A whole number of seconds, clamped so that absurd rates cannot overflow.
int wholeSeconds(double seconds)
{
    // The negated test also catches NaN, which compares false with everything; seconds <= 0.0
    // would let it through to the int conversion, where its result is undefined.
    if (!(seconds > 0.0))
        return 0;
    if (seconds >= double(INT_MAX))
        return INT_MAX;
    // The fraction is dropped, not rounded: 59.9 gives 59.
    return int(seconds);
}

// True when the 2x2 part keeps angles and ratios (rotation, uniform scale,
// mirror), so arcs stay arcs.
bool isSimilarity(const geMatrix3& m)
{
    const double a = m[0].x, b = m[0].y, c = m[1].x, d = m[1].y;
    const double scale = std::max({std::fabs(a), std::fabs(b), std::fabs(c), std::fabs(d)});
    // Four zero entries collapse the plane to a point, and there would be no scale to derive a
    // tolerance from.
    if (scale == 0.0)
        return false;
    // Relative to the largest entry, so a matrix that scales by 0.001 is judged as strictly as one
    // that scales by 1000.
    const double tolerance = scale * 1e-9;
    // A rotation with uniform scale has a = d and b = -c; a mirrored one has a = -d and b = c. For
    // example 0, 2, -2, 0 passes as a rotation and 1, 0, 0, -1 as a mirror, while the stretch 1,
    // 0, 0, 2 fails both, with |a - d| = 1 and |a + d| = 3.
    const bool rotation = std::fabs(a - d) <= tolerance && std::fabs(b + c) <= tolerance;
    const bool mirror = std::fabs(a + d) <= tolerance && std::fabs(b - c) <= tolerance;
    return (rotation || mirror) && std::fabs(a * d - b * c) > 0.0;
}

// Both coordinates enter the product before either is overwritten; storing x first would feed the
// new x into the new y.
void transformPointXY(const geMatrix3& matrix, float& x, float& y)
{
    const gePoint2 image = matrix * gePoint2{x, y};
    x = float(image.x);
    y = float(image.y);
}

}  // namespace

// Returns the session's own switches by reference, so a change made through it is what the next
// Draw sees.
z3kMoveDrawSwitches& z3kMoveSwitches()
{
    return sessionState().moves;
}

// --- Free helpers ------------------------------------------------------------------

double mcRotaryPathLength(const mcMovePoint& start, const mcMovePoint& end)
{
    // Without rotation the move is a straight line. Otherwise the length is summed over the same
    // polyline that mcAppendRotaryPoints makes for drawing: a turn from 0 to 90 degrees at radius
    // 10 comes to about 15.71.
    if (start.a == 0.0f && end.a == 0.0f)
        return std::sqrt(squaredDistance(start, end));
    std::vector<gePoint3> points;
    mcAppendRotaryPoints(points, start, end);
    double length = 0.0;
    for (size_t i = 1; i < points.size(); ++i)
        length += (points[i] - points[i - 1]).Length();
    return length;
}

// Adds to the vector and does not clear it, so a caller that wants this move alone has to empty
// the vector first.
void mcAppendRotaryPoints(std::vector<gePoint3>& points, const mcMovePoint& start, const mcMovePoint& end)
{
    if (start.a == 0.0f && end.a == 0.0f) {
        points.push_back(start.ToPoint3());
        points.push_back(end.ToPoint3());
        return;
    }
    // Two steps per degree, rounded, plus one. From 0 to 90 degrees this is int(180.5) + 1 = 181
    // steps, hence 182 points. The added one keeps the division by steps below valid when the
    // angle does not change.
    const int steps = int(std::fabs(double(end.a) - start.a) * 2.0 + 0.5) + 1;
    // Y and Z count through their distance from the X axis alone; the direction comes from the
    // angle in degrees. At radius 10 an angle of 0 gives y = 0, z = 10, and an angle of 90 gives y
    // = -10, z = 0.
    const double startRadius = utFastSqrt(start.y * start.y + start.z * start.z);
    const double endRadius = utFastSqrt(end.y * end.y + end.z * end.z);
    // Runs to steps inclusive, so the points at both ends of the move are part of the strip.
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        const double x = start.x + (double(end.x) - start.x) * t;
        const double angle = (start.a + (double(end.a) - start.a) * t) / kDegreesPerRadian;
        const double radius = startRadius + (endRadius - startRadius) * t;
        points.emplace_back(x, -std::sin(angle) * radius, std::cos(angle) * radius);
    }
}

double mcMoveTime(double length, double rate, int32_t rateUnits, utUnits lengthUnits)
{
    // Avoids a division by zero and makes a missing rate show as a very long time: 100 mm at
    // 0.0001 mm per second is 1,000,000 seconds. A length of 0 still takes 0 seconds.
    if (rate <= 0.0)
        rate = 0.0001;
    // From here on the length is in millimetres, and the cases below convert the rate to
    // millimetres as well.
    if (lengthUnits == utUnits::Inches)
        length *= kMmPerInch;
    // Rates per minute are divided last (L x 60 / R) so that whole-minute
    // cases come out as exact seconds.
    switch (rateUnits) {
    case mcRateMmPerSecond:
        return length / rate;
    case mcRateMmPerMinute:
        return length * 60.0 / rate;
    case mcRateMetresPerMinute:
        return length * 60.0 / (rate * 1000.0);
    case mcRateInchesPerSecond:
        return length / (rate * kMmPerInch);
    case mcRateInchesPerMinute:
        return length * 60.0 / (rate * kMmPerInch);
    // A foot is 304.8 mm, so 304.8 mm at a rate of 1 take 304.8 x 60 / 304.8 = 60 seconds.
    case mcRateFeetPerMinute:
        return length * 60.0 / (rate * 304.8);
    // An unknown unit number is treated as millimetres per second.
    default:
        return length / rate;
    }
}

// --- Cursor --------------------------------------------------------------------------

mcToolpathOutputCursor::mcToolpathOutputCursor(mcToolpath& toolpathToOutput, mcToolpathOutput& target,
                                               const mcToolpathOutputCursor* headerFrom)
    : toolpath(&toolpathToOutput), output(&target)
{
    // With headerFrom the header is copied and this toolpath does not fill in one of its own.
    // Otherwise a toolpath that the header cannot be set from marks the cursor as failed, and
    // OutputTo and Simulate then return false at once.
    if (headerFrom != nullptr)
        header = headerFrom->header;
    else if (!header.SetFromToolpath(toolpathToOutput))
        failed = true;
    // DBL_MAX marks the arc fields as not set. One move object serves the whole walk and OutputTo
    // fills these fields at arc headers alone, so after an arc they still hold its values; an
    // output has to go by the kind of the move.
    move.arcStartX = move.arcStartY = DBL_MAX;
    move.arcMidX = move.arcMidY = DBL_MAX;
    move.arcCentreX = move.arcCentreY = DBL_MAX;
    move.arcRadius = move.arcAngle = DBL_MAX;
    // OutputTo compares the position with the same GetMoves call to tell a cursor at the start of
    // the block from a resumed one.
    position = toolpathToOutput.GetMoves();
    // The features of the output decide which record kinds the walk visits for it, so the same
    // block can give different moves to different outputs.
    switches.visitArcHeaders = target.Supports(mcFeatureArcs);
    switches.visitType5 = target.Supports(mcFeatureRotaryA);
    // An output without the rotary axis would lose the rotation, so the cursor fails before a move
    // is sent.
    if (toolpathToOutput.IsRotaryToolpath()) {
        rotary = true;
        if (!switches.visitType5)
            failed = true;
    }
}

// --- Construction ----------------------------------------------------------------------

mcToolpath::mcToolpath()
{
    // A new toolpath gets an id of its own; loading replaces it with the stored one, so the
    // identity survives saving.
    m_id = GUID::create();
}

// Takes ownership of the tool and the preview group. The tool may be null: GetMachiningTime then
// counts its rates as 0 and Simulate refuses to run.
mcToolpath::mcToolpath(const std::string& name, std::unique_ptr<mcTool> tool, const mcToolpathPosData& posData,
                       std::unique_ptr<veEntityGroup> previewGroup)
    : m_name(name), m_tool(std::move(tool)), m_posData(posData), m_previewGroup(std::move(previewGroup))
{
    m_id = GUID::create();
}

mcToolpath::~mcToolpath() = default;

// An edit of m_moves has to end here, or the bounds and statistics would go on describing the old
// moves. dropArcHeaders leaves the call to TransformXY, which makes it once both of its passes are
// done.
void mcToolpath::movesChanged()
{
    InvalidateBounds();
    m_statistics = mcToolpathStatistics{};
}

bool mcToolpath::IsRotaryToolpath() const
{
    // A toolpath without the parameter counts as not rotary.
    const utParameter* parameter = m_parameters.Find("IsRotaryToolpath", utp_Bool);
    return parameter != nullptr && parameter->GetBool();
}

void mcToolpath::SetName(const std::string& name)
{
    // An empty name is ignored and the present one stays.
    if (!name.empty())
        m_name = name;
}

void mcToolpath::SetPreviewGroup(std::unique_ptr<veEntityGroup> group)
{
    m_previewGroup = std::move(group);
}

bool mcToolpath::SetToolCopy(const mcTool* tool)
{
    if (tool == nullptr)
        return false;
    // The copy is made before m_tool is touched, so a failed Clone leaves the present tool in
    // place. It keeps the units of the source, and the caller goes on owning the tool it passed
    // in.
    std::unique_ptr<mcTool> copy = tool->Clone(tool->Units());
    if (!copy)
        return false;
    m_tool = std::move(copy);
    return true;
}

// Takes the block over as it stands, without checking its records. Serialize validates before it
// calls this; Simulate, and OutputTo at the start of a block, validate before they use the moves.
void mcToolpath::SetMoves(std::vector<uint8_t> block)
{
    m_moves = std::move(block);
    movesChanged();
}

// --- Archive -------------------------------------------------------------------------------

void mcToolpath::Serialize(Archive& archive)
{
    z3kDrawable::Serialize(archive);
    // The order of the writes is the stored format; the reading half below has to take the same
    // fields in the same order.
    if (archive.IsStoring()) {
        archive << kToolpathVersion;
        archive << m_id;
        archive.WriteString(m_name);
        archive.WriteObject(m_tool.get());
        m_posData.Serialize(archive);
        // The flag tells the reader whether a group object follows.
        archive << bool(m_previewGroup != nullptr);
        if (m_previewGroup)
            archive.WriteObject(m_previewGroup.get());
        archive << int32_t(m_moves.size());
        if (!m_moves.empty())
            archive.Write(m_moves.data(), m_moves.size());
        archive << m_vectorsFlag;
        // The list's record alone: a toolpath writes no version word before it.
        m_parameters.Serialize(archive);
        archive << m_groupId;
        archive << GetVisibleFlag();
        return;
    }

    int32_t version = 0;
    archive >> version;
    // Thrown before any field of this class is replaced.
    if (version > kToolpathVersion || version < 0)
        throwWrongVersion("mcToolpath::Serialize");
    archive >> m_id;
    m_name = archive.ReadString();
    // The archive gives a raw pointer, which m_tool owns from the reset on.
    mcTool* tool = nullptr;
    archive >> tool;
    m_tool.reset(tool);
    m_posData.Serialize(archive);
    bool hasGroup = false;
    archive >> hasGroup;
    // Cleared first, so that a record without a group does not leave the old group of this object
    // in place.
    m_previewGroup.reset();
    if (hasGroup)
        m_previewGroup.reset(archive.ReadOwnedObjectAs<veEntityGroup>());
    int32_t blockSize = 0;
    archive >> blockSize;
    // Tested while still signed: the casts to unsigned below would turn -1 into an enormous size.
    if (blockSize < 0)
        throw TextException("mcToolpath::Serialize - bad move block");
    std::vector<uint8_t> block;
    if (blockSize > 0) {
        // Asks for the bytes before memory is allocated for them, so that a damaged size is met
        // before it leads to a huge allocation.
        archive.RequireAvailable(uint64_t(blockSize));
        try {
            block.resize(size_t(blockSize));
        } catch (const std::bad_alloc&) {
            throw TextException("mcToolpath::Serialize - out of memory");
        }
        archive.Read(block.data(), block.size());
        // The block is still a local here, so a bad one throws with m_moves unchanged. Later walks
        // read records straight from the bytes and depend on their sizes being consistent.
        if (!mcValidateMoveBlock(block.data(), block.size()))
            throw TextException("mcToolpath::Serialize - bad move block");
    }
    SetMoves(std::move(block));
    // Fields added in later versions are missing from older records; the members then keep the
    // values they had before the load.
    if (version >= 2)
        archive >> m_vectorsFlag;
    if (version >= 3) {
        m_parameters.Serialize(archive);
        archive >> m_groupId;
    }
    if (version >= 4) {
        bool visible = true;
        archive >> visible;
        SetVisible(visible, false);
    }
}

// --- Walk-based queries ----------------------------------------------------------------------

void mcToolpath::ComputeBounds()
{
    // Both ends of each record the default walk yields are taken in, whatever its type, so rapids
    // and retracts widen this box although they do not widen the one of GetXYBounds.
    m_bounds.Reset();
    for (size_t at : mcWalkOffsets(m_moves.data(), m_moves.size(), {})) {
        const mcMoveRecord r = mcReadMoveRecord(m_moves.data() + at);
        m_bounds.Extend(r.start.ToPoint3());
        m_bounds.Extend(r.end.ToPoint3());
    }
}

geBox2 mcToolpath::GetXYBounds() const
{
    geBox2 box;
    for (size_t at : mcWalkOffsets(m_moves.data(), m_moves.size(), {})) {
        const mcMoveRecord r = mcReadMoveRecord(m_moves.data() + at);
        // Rapids and retracts are left out, so the way to and from the home position does not
        // widen the box. With no feed or plunge the box stays as constructed.
        if (r.type != mcRecordFeed && r.type != mcRecordPlunge)
            continue;
        box.Extend(r.start.x, r.start.y);
        box.Extend(r.end.x, r.end.y);
    }
    return box;
}

mcMovePoint mcToolpath::GetLastPoint() const
{
    const std::vector<size_t> offsets = mcWalkOffsets(m_moves.data(), m_moves.size(), {});
    if (offsets.empty())
        return unsetMovePoint();
    return mcReadMoveRecord(m_moves.data() + offsets.back()).end;
}

mcMovePoint mcToolpath::GetFirstCutPoint() const
{
    for (size_t at : mcWalkOffsets(m_moves.data(), m_moves.size(), {})) {
        const mcMoveRecord r = mcReadMoveRecord(m_moves.data() + at);
        // The start of the record is returned, which for a plunge is the point above the cut, and
        // the angle is given as 0 whatever the record holds.
        if (r.type == mcRecordFeed || r.type == mcRecordArc || r.type == mcRecordPlunge)
            return {r.start.x, r.start.y, r.start.z, 0.0f};
    }
    return unsetMovePoint();
}

// Adds to the lengths already in the structure, so the caller has to pass a fresh one, as
// GetStatistics does.
void mcToolpath::ComputeStatistics(mcToolpathStatistics& statistics)
{
    const bool rotary = IsRotaryToolpath();
    double lowest = kWalkStartLowestZ;
    for (size_t at : mcWalkOffsets(m_moves.data(), m_moves.size(), {})) {
        const mcMoveRecord r = mcReadMoveRecord(m_moves.data() + at);
        // Records of all types take part here, markers and rapids included, not just cutting
        // moves.
        lowest = std::min({lowest, double(r.start.z), double(r.end.z)});
        const double length = rotary ? mcRotaryPathLength(r.start, r.end) : std::sqrt(squaredDistance(r.start, r.end));
        // Records of other types add no length. An arc is measured by the feeds that follow its
        // header; counting the header too would measure it twice.
        if (isRapid(r.type))
            statistics.rapidLength += length;
        else if (isFeed(r.type))
            statistics.feedLength += length;
        else if (isPlunge(r.type))
            statistics.plungeLength += length;
        else if (isRetract(r.type))
            statistics.retractLength += length;
    }
    statistics.valid = true;
    statistics.lowestZ = std::min(statistics.lowestZ, lowest);
}

const mcToolpathStatistics& mcToolpath::GetStatistics()
{
    // Walks the block once and then answers from the cache until movesChanged resets it.
    if (!m_statistics.valid) {
        m_statistics = mcToolpathStatistics{};
        m_statistics.lowestZ = kUnsetLowestZ;
        ComputeStatistics(m_statistics);
        if (m_statistics.lowestZ == kUnsetLowestZ)
            m_statistics.lowestZ = 0.0;
    }
    return m_statistics;
}

void mcToolpath::ForgetMachiningTimeSettings()
{
    // The next request reads the profile again, which also drops values given to
    // SetMachiningTimeSettings.
    cachedTimeSettings().reset();
}

const mcMachiningTimeSettings& mcToolpath::GetMachiningTimeSettings()
{
    return timeSettings();
}

void mcToolpath::SetMachiningTimeSettings(const mcMachiningTimeSettings& settings)
{
    // Sets the values for this session's estimates alone; nothing is written to the profile.
    cachedTimeSettings() = settings;
}

int mcToolpath::GetMachiningTime(bool recompute)
{
    // A value of -1 stands for a time not yet computed.
    if (!recompute && m_machiningTime != -1)
        return m_machiningTime;
    const TimeSettings& settings = timeSettings();
    const mcToolpathStatistics& statistics = GetStatistics();
    const utUnits lengthUnits = utUnitsFromInMM(m_posData.unitsMm);
    // Without a tool there is no feed rate: the rates count as 0, as a tool
    // with zero rates would.
    const double feedRate = m_tool ? m_tool->Data().feedRate : 0.0;
    const double plungeRate = m_tool ? m_tool->Data().plungeRate : 0.0;
    const int32_t rateUnits = m_tool ? m_tool->Data().rateUnits : int32_t(mcRateMmPerSecond);
    double rapidRate = settings.rapidRate;
    int32_t rapidUnits = settings.rapidUnits;
    // Without this, mcMoveTime would use its tiny substitute rate and a short rapid would seem to
    // take days. The units are replaced together with the rate, since 50 is meant per second.
    if (rapidRate <= 0.0) {
        rapidRate = 50.0;
        rapidUnits = mcRateMmPerSecond;
    }
    const double feedTime = mcMoveTime(statistics.feedLength, feedRate, rateUnits, lengthUnits);
    const double plungeTime = mcMoveTime(statistics.plungeLength, plungeRate, rateUnits, lengthUnits);
    const double retractTime = mcMoveTime(statistics.retractLength, rapidRate, rapidUnits, lengthUnits);
    const double rapidTime = mcMoveTime(statistics.rapidLength, rapidRate, rapidUnits, lengthUnits);
    // Retracts run at the rapid rate but count as cutting, so the factor applies to them and not
    // to the rapids. With 30 s of feed, 5 s of plunge, 5 s of retract and factor 2, cutting is 80
    // s; 10.7 s of rapids then give 90.7, returned as 90.
    const int cutting = wholeSeconds((feedTime + plungeTime + retractTime) * settings.scaleFactor);
    m_machiningTime = wholeSeconds(rapidTime + double(cutting));
    return m_machiningTime;
}

// --- Transforms ----------------------------------------------------------------------------------

template <typename Fn>
void mcToolpath::forEachArcHeader(Fn fn)
{
    // The offsets are collected before fn runs, so fn may rewrite a record in place but must not
    // resize or replace the block.
    for (size_t at : mcWalkOffsets(m_moves.data(), m_moves.size(), {true, false})) {
        uint8_t* record = m_moves.data() + at;
        if (mcRecordType(record) == mcRecordArc)
            fn(record);
    }
}

// Brings the Z values of the arc headers back in line with their feeds. It has to run after the
// feeds have their final heights, as it reads the header's start from the first feed and its end
// from the last.
void mcToolpath::syncArcHeadersZ()
{
    forEachArcHeader([](uint8_t* record) {
        mcArcHeader arc = mcReadArcHeader(record);
        mcMoveRecord header = mcReadMoveRecord(record);
        // A header without feeds has nothing to copy from; ClampMinZ treats such headers itself.
        if (arc.featureCount <= 0)
            return;
        const mcMoveRecord first = mcReadMoveRecord(record + kArcHeaderSize);
        // The feeds lie directly behind the header at 32 bytes apiece: with a count of 3, the last
        // one begins 64 bytes after the first.
        const mcMoveRecord last = mcReadMoveRecord(record + kArcHeaderSize + size_t(arc.featureCount - 1) * 32);
        header.start.z = first.start.z;
        header.end.z = last.end.z;
        arc.centreZ = arc.midZ = first.start.z;
        mcWriteRecordPoints(record, header.start, header.end);
        mcWriteArcHeaderFields(record, arc);
    });
}

// Copies the block without its arc headers and keeps the feeds behind them, so the path remains as
// straight pieces. Offsets collected before the call no longer fit the block afterwards.
void mcToolpath::dropArcHeaders()
{
    std::vector<uint8_t> block;
    block.reserve(m_moves.size());
    size_t at = 0;
    while (at + kMoveRecordSize <= m_moves.size()) {
        const uint8_t* record = m_moves.data() + at;
        // The step is taken from the record itself. A size below the minimum, such as 0, would
        // keep the loop from advancing, and one past the end would read outside the block.
        const int32_t size = mcRecordSize(record);
        if (size < kMoveRecordSize || at + size_t(size) > m_moves.size())
            break;
        if (mcRecordType(record) != mcRecordArc)
            block.insert(block.end(), record, record + size);
        at += size_t(size);
    }
    m_moves = std::move(block);
}

void mcToolpath::TransformXY(const geMatrix3& matrix)
{
    if (m_moves.empty())
        return;
    const bool keepArcs = isSimilarity(matrix);
    // Under a similarity an arc stays an arc and its header can be carried along. A stretch would
    // make it an ellipse, which the header cannot describe, so the headers are dropped and the
    // feeds alone carry the shape.
    if (keepArcs) {
        const double det = matrix.Determinant2x2();
        // The determinant is the factor for areas and its root the one for lengths: for a doubling
        // the determinant is 4, so a radius of 5 becomes 10.
        const double radiusScale = std::sqrt(std::fabs(det));
        forEachArcHeader([&](uint8_t* record) {
            mcMoveRecord header = mcReadMoveRecord(record);
            mcArcHeader arc = mcReadArcHeader(record);
            transformPointXY(matrix, header.start.x, header.start.y);
            transformPointXY(matrix, header.end.x, header.end.y);
            transformPointXY(matrix, arc.centreX, arc.centreY);
            transformPointXY(matrix, arc.midX, arc.midY);
            arc.radius *= radiusScale;
            // A negative determinant means a mirror, which reverses the direction of turning.
            // OutputTo reads clockwise from the sign of the bulge, so 0.5 has to become -0.5.
            if (det < 0.0) {
                arc.bulge = -arc.bulge;
                arc.sweepDeg = -arc.sweepDeg;
            }
            mcWriteRecordPoints(record, header.start, header.end);
            mcWriteArcHeaderFields(record, arc);
        });
    } else {
        dropArcHeaders();
    }
    // The headers had their turn above; this pass moves the records the tool follows. Z and the
    // angle stay as they are.
    for (size_t at : mcWalkOffsets(m_moves.data(), m_moves.size(), {})) {
        uint8_t* record = m_moves.data() + at;
        mcMoveRecord r = mcReadMoveRecord(record);
        transformPointXY(matrix, r.start.x, r.start.y);
        transformPointXY(matrix, r.end.x, r.end.y);
        mcWriteRecordPoints(record, r.start, r.end);
    }
    movesChanged();
}

// Scales X, Y and Z of the moves and leaves their angles alone. The home position and safe Z in
// m_posData are not changed here.
void mcToolpath::Scale(double factor)
{
    // A factor of 0 would collapse the path and a negative one would turn it over, so both leave
    // the moves untouched.
    if (factor <= 0.0 || m_moves.empty())
        return;
    forEachArcHeader([&](uint8_t* record) {
        mcMoveRecord header = mcReadMoveRecord(record);
        mcArcHeader arc = mcReadArcHeader(record);
        for (mcMovePoint* p : {&header.start, &header.end}) {
            p->x = float(p->x * factor);
            p->y = float(p->y * factor);
            p->z = float(p->z * factor);
        }
        arc.centreX = float(arc.centreX * factor);
        arc.centreY = float(arc.centreY * factor);
        arc.centreZ = float(arc.centreZ * factor);
        arc.midX = float(arc.midX * factor);
        arc.midY = float(arc.midY * factor);
        arc.midZ = float(arc.midZ * factor);
        arc.radius *= factor;
        mcWriteRecordPoints(record, header.start, header.end);
        mcWriteArcHeaderFields(record, arc);
    });
    for (size_t at : mcWalkOffsets(m_moves.data(), m_moves.size(), {})) {
        uint8_t* record = m_moves.data() + at;
        mcMoveRecord r = mcReadMoveRecord(record);
        for (mcMovePoint* p : {&r.start, &r.end}) {
            p->x = float(p->x * factor);
            p->y = float(p->y * factor);
            p->z = float(p->z * factor);
        }
        mcWriteRecordPoints(record, r.start, r.end);
    }
    syncArcHeadersZ();
    movesChanged();
}

// Lifts the ends of moves that lie below z and keeps X and Y, so with z = -5 a plunge from 2 to -8
// ends at -5. A sloping move with one end below the limit gets a flatter slope.
void mcToolpath::ClampMinZ(double z)
{
    if (m_moves.empty())
        return;
    const float limit = float(z);
    for (size_t at : mcWalkOffsets(m_moves.data(), m_moves.size(), {})) {
        uint8_t* record = m_moves.data() + at;
        mcMoveRecord r = mcReadMoveRecord(record);
        if (r.start.z < z)
            r.start.z = limit;
        if (r.end.z < z)
            r.end.z = limit;
        mcWriteRecordPoints(record, r.start, r.end);
    }
    // Arc headers without feeds follow the clamp themselves.
    forEachArcHeader([&](uint8_t* record) {
        mcMoveRecord header = mcReadMoveRecord(record);
        mcArcHeader arc = mcReadArcHeader(record);
        if (arc.featureCount > 0)
            return;
        header.start.z = std::max(header.start.z, limit);
        header.end.z = std::max(header.end.z, limit);
        arc.centreZ = std::max(arc.centreZ, limit);
        arc.midZ = std::max(arc.midZ, limit);
        mcWriteRecordPoints(record, header.start, header.end);
        mcWriteArcHeaderFields(record, arc);
    });
    // Headers that have feeds take their heights from the feeds clamped above.
    syncArcHeadersZ();
    movesChanged();
}

// Works in two passes: the first shifts the cut by zShift while the link moves stay at the old
// safe Z, the second lifts or lowers those link heights to the new safe Z. No record changes size
// or type, so the offsets hold for both passes.
void mcToolpath::ChangePosData(const mcToolpathPosData& posData, double zShift)
{
    const std::vector<size_t> offsets = mcWalkOffsets(m_moves.data(), m_moves.size(), {});
    auto typeAt = [&](size_t index) { return mcRecordType(m_moves.data() + offsets[index]); };
    const double oldSafeZ = m_posData.GetSafeZ();
    auto atSafeZ = [](float value, double safeZ) { return std::fabs(double(value) - safeZ) <= kZTolerance; };

    if (zShift != 0.0) {
        const auto shift = [&](float& value) { value = float(value + zShift); };
        for (size_t i = 0; i < offsets.size(); ++i) {
            uint8_t* record = m_moves.data() + offsets[i];
            mcMoveRecord r = mcReadMoveRecord(record);
            // A feed end at safe Z counts as a link height only at the border of a run of feeds.
            // Between two feeds it belongs to the cut and must shift with it, or the cut would
            // break there. With safe Z 5 and a shift of -2, an end at 5 becomes 3 before another
            // feed but stays 5 before a retract.
            const bool previousIsFeed = i > 0 && typeAt(i - 1) == mcRecordFeed;
            const bool nextIsFeed = i + 1 < offsets.size() && typeAt(i + 1) == mcRecordFeed;
            const bool startAtSafe = atSafeZ(r.start.z, oldSafeZ);
            const bool endAtSafe = atSafeZ(r.end.z, oldSafeZ);
            switch (r.type) {
            case mcRecordCutStart:
            case mcRecordCutEnd:
                if (!startAtSafe)
                    shift(r.start.z);
                if (!endAtSafe)
                    shift(r.end.z);
                break;
            // A retract starts in the cut, so its start shifts even when it happens to lie at safe
            // Z; the end of a plunge is treated likewise.
            case mcRecordRetract:
                shift(r.start.z);
                if (!endAtSafe)
                    shift(r.end.z);
                break;
            case mcRecordFeed:
                if (!startAtSafe || previousIsFeed)
                    shift(r.start.z);
                if (!endAtSafe || nextIsFeed)
                    shift(r.end.z);
                break;
            case mcRecordPlunge:
                if (!startAtSafe)
                    shift(r.start.z);
                shift(r.end.z);
                break;
            // Rapids are not shifted; the second pass moves their ends at safe Z when the position
            // data changes.
            default:
                break;
            }
            mcWriteRecordPoints(record, r.start, r.end);
        }
        syncArcHeadersZ();
        movesChanged();
    }

    const double tolerance = appIsMetric() ? 0.001 : 0.000004;
    // With the same position data the work ends here; a shift has by then been completed and its
    // caches dropped.
    if (posData.IsEqual(m_posData, tolerance))
        return;

    const float newSafeZ = float(posData.GetSafeZ());
    for (size_t i = 0; i < offsets.size(); ++i) {
        uint8_t* record = m_moves.data() + offsets[i];
        mcMoveRecord r = mcReadMoveRecord(record);
        // Compared with the old safe Z, at which the first pass left the link heights standing.
        const bool startAtSafe = atSafeZ(r.start.z, oldSafeZ);
        const bool endAtSafe = atSafeZ(r.end.z, oldSafeZ);
        switch (r.type) {
        case mcRecordCutStart:
        case mcRecordCutEnd:
        case mcRecordRapid:
            if (startAtSafe)
                r.start.z = newSafeZ;
            if (endAtSafe)
                r.end.z = newSafeZ;
            break;
        case mcRecordRetract:
            if (endAtSafe)
                r.end.z = newSafeZ;
            break;
        case mcRecordPlunge:
            if (startAtSafe)
                r.start.z = newSafeZ;
            break;
        case mcRecordFeed:
            // The counterpart of the rule for shifting: a feed end follows the safe Z where it
            // borders on something other than a feed.
            if (startAtSafe && i > 0 && typeAt(i - 1) != mcRecordFeed)
                r.start.z = newSafeZ;
            if (endAtSafe && i + 1 < offsets.size() && typeAt(i + 1) != mcRecordFeed)
                r.end.z = newSafeZ;
            break;
        default:
            break;
        }
        mcWriteRecordPoints(record, r.start, r.end);
    }
    syncArcHeadersZ();
    // Rewrites the start record and the first rapid to the new home. It stores X, Y and Z; the
    // home angle arrives with the assignment of the whole structure that follows.
    SetStartPoint({posData.homeX, posData.homeY, posData.homeZ, posData.homeA});
    m_posData = posData;
    movesChanged();
}

bool mcToolpath::SetStartPoint(const mcMovePoint& point)
{
    // The home position is stored in every case. The return value tells whether the moves agree
    // with it, which an empty block trivially does.
    m_posData.homeX = point.x;
    m_posData.homeY = point.y;
    m_posData.homeZ = point.z;
    if (m_moves.empty())
        return true;
    if (mcRecordType(m_moves.data()) != mcRecordStart)
        return false;
    const size_t next = mcNextMoveRecord(m_moves.data(), m_moves.size(), 0, {});
    // The change needs a start record with a rapid directly behind it, since that rapid begins at
    // home and is rewritten as well.
    if (next == kWalkEnd || mcRecordType(m_moves.data() + next) != mcRecordRapid)
        return false;
    const mcMovePoint home{point.x, point.y, point.z, 0.0f};
    mcWritePointRecord(m_moves.data(), 0, mcRecordStart, home);
    const mcMoveRecord rapid = mcReadMoveRecord(m_moves.data() + next);
    // Keeps the rapid's end and replaces its start, so the path stays continuous from the start
    // record on.
    mcWriteMoveRecord(m_moves.data(), next, mcRecordRapid, home, rapid.end);
    movesChanged();
    return true;
}

bool mcToolpath::MergeIntoSingleCut()
{
    const std::vector<size_t> offsets = mcWalkOffsets(m_moves.data(), m_moves.size(), {});
    size_t firstCutStart = kWalkEnd;
    size_t lastCutEnd = kWalkEnd;
    // The first cut start is kept once found, while the cut end is overwritten until the last one
    // remains.
    for (size_t at : offsets) {
        const int32_t type = mcRecordType(m_moves.data() + at);
        if (type == mcRecordCutStart && firstCutStart == kWalkEnd)
            firstCutStart = at;
        if (type == mcRecordCutEnd)
            lastCutEnd = at;
    }
    // Returns before anything has been changed.
    if (firstCutStart == kWalkEnd || lastCutEnd == kWalkEnd || mcRecordSize(m_moves.data() + lastCutEnd) == 0)
        return false;

    for (size_t i = 1; i < offsets.size(); ++i) {
        // A rapid behind a cut end is a link, and becomes a feed. This runs while the markers are
        // still there to recognise it by; changing the type leaves the record size alone, so the
        // offsets stay good.
        if (mcRecordType(m_moves.data() + offsets[i]) == mcRecordRapid &&
            mcRecordType(m_moves.data() + offsets[i - 1]) == mcRecordCutEnd)
            mcSetRecordType(m_moves.data() + offsets[i], mcRecordFeed);
    }

    std::vector<uint8_t> block;
    for (size_t at : offsets) {
        const uint8_t* record = m_moves.data() + at;
        const int32_t type = mcRecordType(record);
        const bool marker = type == mcRecordCutStart || type == mcRecordCutEnd;
        // Of the markers start 1, end 1, start 2, end 2, only start 1 and end 2 survive, which
        // makes the whole path one cut.
        if (marker && at != firstCutStart && at != lastCutEnd)
            continue;
        block.insert(block.end(), record, record + mcRecordSize(record));
    }
    const size_t endAt = block.size();
    block.resize(endAt + kMoveRecordSize);
    // The rebuilt block is closed with an end record at the home position, as a walk has to reach
    // one for the block to count as complete.
    mcWritePointRecord(block.data(), endAt, mcRecordEnd, {m_posData.homeX, m_posData.homeY, m_posData.homeZ, 0.0f});
    SetMoves(std::move(block));
    return true;
}

// --- Writers ----------------------------------------------------------------------------------------

double mcToolpath::PointTolerance()
{
    // The same length in the units of the job material: 0.001 mm / 25.4 = 0.0000393700787 inch.
    return mcJobMaterialBlock().InMM() ? 0.001 : 0.0000393700787;
}

float mcToolpath::ToMaterialZ(double depth)
{
    return float(mcJobMaterialBlock().DepthToZ(depth));
}

// Returns the bytes written. At safe Z already, it writes nothing, returns 0 and leaves current
// alone; otherwise current moves up with the tool.
int32_t mcToolpath::WriteRetractRecord(uint8_t* buffer, size_t offset, mcMovePoint& current) const
{
    const mcMovePoint up{current.x, current.y, float(m_posData.GetSafeZ()), current.a};
    if (squaredDistance(current, up) <= kLinkSquaredDistance)
        return 0;
    const int32_t written = mcWriteMoveRecord(buffer, offset, mcRecordRetract, current, up);
    current = up;
    return written;
}

// Writes at most four records: a retract, a rapid over the target, a rapid down to the start Z and
// a plunge. The buffer needs room for them from offset on. The result is the new offset, not the
// number of bytes that WriteRetractRecord returns.
size_t mcToolpath::WriteLinkMoves(uint8_t* buffer, size_t offset, mcMovePoint& current,
                                  const mcMovePoint& target) const
{
    const double tolerance = PointTolerance();
    const float safeZ = float(m_posData.GetSafeZ());
    const float startZ = float(m_posData.GetStartZ());
    double plungeThreshold = kZTolerance;
    bool straightDown = false;
    if (current.z < safeZ) {
        const double dx = double(target.x) - current.x, dy = double(target.y) - current.y;
        // The tool is below safe Z and already over the target, so it goes straight to the new
        // depth without leaving the cut. The coarser point tolerance then decides whether the Z
        // difference is worth a record.
        if (std::fabs(current.a - target.a) <= 0.001f && dx * dx + dy * dy < tolerance * tolerance) {
            straightDown = true;
            plungeThreshold = tolerance;
        } else {
            offset += size_t(WriteRetractRecord(buffer, offset, current));
        }
    }
    if (!straightDown) {
        const mcMovePoint over{target.x, target.y, safeZ, m_posData.homeA};
        if (squaredDistance(current, over) > kLinkSquaredDistance) {
            offset += size_t(mcWriteMoveRecord(buffer, offset, mcRecordRapid, current, over));
            current = over;
        }
        // With safe Z 5, start Z 1 and a target at -3, the tool goes over the target at 5, down to
        // 1 at the rapid rate, and plunges from 1 to -3. With both heights equal this rapid would
        // have no length.
        if (safeZ > startZ) {
            const mcMovePoint down{target.x, target.y, startZ, 0.0f};
            offset += size_t(mcWriteMoveRecord(buffer, offset, mcRecordRapid, current, down));
            current = down;
        }
    }
    // Skipped when the tool already stands at the target's height, in which case current keeps the
    // height it has.
    if (std::fabs(double(current.z) - target.z) > plungeThreshold) {
        offset += size_t(mcWriteMoveRecord(buffer, offset, mcRecordPlunge, current, target));
        current = target;
    }
    return offset;
}

int32_t mcToolpath::WriteArcSpanMoves(uint8_t* buffer, size_t offset, const vdArcSpan& arc, mcMovePoint& current,
                                      const mcMovePoint& target, double tolerance) const
{
    std::vector<gePoint2> points;
    const int32_t plan = PlanArcSpanMoves(arc, tolerance, points);
    return WritePlannedArcSpanMoves(buffer, offset, arc, current, target, plan, points);
}

// True when the arc is so flat that its chord stands in for it: with tolerance 0.001, an arc whose
// midpoint lies 0.0005 from the chord's gives 0.00000025 < 0.000001.
bool mcToolpath::IsArcSpanOneFeed(const vdArcSpan& arc, double tolerance)
{
    if (std::fabs(arc.bulge) < 0.000001)
        return true;
    const gePoint3 chordMid = (arc.start + arc.end) * 0.5;
    const gePoint3 arcMid = arc.GetMidPoint();
    return (arcMid - chordMid).LengthSquared() < tolerance * tolerance;
}

// Returns the number of feeds, so the space can be worked out before writing: a count n > 0 means
// an arc header and n feeds, 0 a single feed without a header, and -1 that no points could be
// made. The vector is cleared first and goes on to WritePlannedArcSpanMoves with the result.
int32_t mcToolpath::PlanArcSpanMoves(const vdArcSpan& arc, double tolerance, std::vector<gePoint2>& points)
{
    points.clear();
    if (IsArcSpanOneFeed(arc, tolerance))
        return 0;
    if (arc.AppendPoints(points, tolerance) == 0)
        return -1;
    // Two points have nothing between them, so a header would describe no more than the chord.
    if (points.size() < 3)
        return 0;
    // Neighbouring points share a feed: 5 points give 4 feeds.
    return int32_t(points.size() - 1);
}

int32_t mcToolpath::WritePlannedArcSpanMoves(uint8_t* buffer, size_t offset, const vdArcSpan& arc,
                                             mcMovePoint& current, const mcMovePoint& target, int32_t plan,
                                             const std::vector<gePoint2>& points)
{
    // A plan that failed writes nothing and leaves current where it was.
    if (plan < 0)
        return 0;
    if (plan == 0) {
        const int32_t written = mcWriteMoveRecord(buffer, offset, mcRecordFeed, current, target);
        current = target;
        return written;
    }
    const gePoint3 arcMid = arc.GetMidPoint();
    gePoint2 centre;
    const double radius = arc.GetCentre(centre);
    const double sweepDeg = arc.GetSweepAngle() * kDegreesPerRadian;
    const int32_t count = plan;
    // The header goes in front of its feeds and holds their count, from which syncArcHeadersZ
    // finds the last one.
    int32_t written = mcWriteArcRecord(buffer, offset, current, target, radius, arc.bulge,
                                       gePoint3{centre, current.z}, gePoint3{arcMid.XY(), current.z}, sweepDeg, count);
    mcMovePoint from = current;
    // Starts at 1 because points[0] is the start of the arc, where the tool already stands.
    for (int32_t i = 1; i <= count; ++i) {
        // The pieces run level at the present height and angle; X and Y alone come from the arc.
        const mcMovePoint to{float(points[size_t(i)].x), float(points[size_t(i)].y), current.z, current.a};
        written += mcWriteMoveRecord(buffer, offset + size_t(written), mcRecordFeed, from, to);
        from = to;
    }
    current = target;
    return written;
}

// --- Output and simulation ------------------------------------------------------------------------------

bool mcToolpath::OutputTo(mcToolpathOutput& output, mcToolpathOutputCursor* cursor)
{
    std::unique_ptr<mcToolpathOutputCursor> ownCursor;
    // Without a cursor from the caller, the progress is lost on return and the run cannot be
    // resumed.
    if (cursor == nullptr) {
        ownCursor = std::make_unique<mcToolpathOutputCursor>(*this, output);
        cursor = ownCursor.get();
    }
    if (cursor->failed)
        return false;
    // A block that cannot be walked to its end record would hand the output
    // a part of the cut, or none, as if it were the whole: refuse it before
    // the first move rather than let a machine file look complete.
    if (cursor->position == GetMoves() && !m_moves.empty() && !mcValidateMoveBlock(m_moves.data(), m_moves.size())) {
        cursor->status = mcToolpathOutputCursor::Failed;
        return false;
    }

    bool outputFailed = false;
    // The walk stops at a record that does not fit; the first record (an
    // arc header or a rotary record in a block given whole) is tested here.
    while (mcMoveRecordFits(m_moves.data(), m_moves.size(), cursor->position)) {
        const size_t at = cursor->position;
        const uint8_t* record = m_moves.data() + at;
        const mcMoveRecord r = mcReadMoveRecord(record);
        cursor->currentRecord = at;
        // Counts the records visited, markers included, and not just the moves handed to the
        // output.
        ++cursor->moveCount;
        mcToolpathOutputMove& move = cursor->move;
        move.x = r.end.x;
        move.y = r.end.y;
        move.z = r.end.z;
        move.a = cursor->rotary ? r.end.a : 0.0;

        bool produced = true;
        // Becomes true for the first rapid the cursor meets; the cursor remembers this across
        // pauses.
        bool firstFlag = false;
        if (isRapid(r.type)) {
            move.kind = mcMoveRapid;
            firstFlag = cursor->firstRapid;
            cursor->firstRapid = false;
        } else if (isFeed(r.type)) {
            move.kind = mcMoveFeed;
        } else if (r.type == mcRecordArc) {
            const mcArcHeader arc = mcReadArcHeader(record);
            move.kind = arc.bulge < 0.0 ? mcMoveArcClockwise : mcMoveArcAnticlockwise;
            move.arcStartX = r.start.x;
            move.arcStartY = r.start.y;
            move.arcMidX = arc.midX;
            move.arcMidY = arc.midY;
            move.arcCentreX = arc.centreX;
            move.arcCentreY = arc.centreY;
            move.arcRadius = arc.radius;
            move.arcAngle = arc.sweepDeg;
        } else if (isPlunge(r.type)) {
            move.kind = mcMovePlunge;
        } else if (isRetract(r.type)) {
            move.kind = mcMoveRetract;
        } else {
            // Start and end records and cut markers steer the walk and give the output nothing to
            // do.
            produced = false;
        }
        if (produced && !output.OutputMove(move, firstFlag)) {
            outputFailed = true;
            // Steps past the refused record, so the cursor no longer points at it after the
            // failure.
            cursor->position = mcNextMoveRecord(m_moves.data(), m_moves.size(), at, cursor->switches);
            break;
        }

        cursor->position = mcNextMoveRecord(m_moves.data(), m_moves.size(), at, cursor->switches);
        // Markers and the end record leave the previous position as the last move set it.
        const bool keepsPrevious = r.type == mcRecordCutStart || r.type == mcRecordCutEnd || r.type == mcRecordEnd ||
                                   r.type == mcRecordRotaryCutStart || r.type == mcRecordRotaryCutEnd ||
                                   r.type == mcRecordRotaryEnd;
        if (!keepsPrevious) {
            cursor->previous = r.end;
            // The test of produced keeps the start record from using up a step without a move.
            if (cursor->stepMode == mcToolpathOutputCursor::StopAfterEveryMove && produced)
                break;
        }
        // A section ends with its cut-end marker, so this test runs after
        // every record, markers included.
        if (cursor->stepMode == mcToolpathOutputCursor::StopAtSectionEnd && cursor->position != kWalkEnd &&
            isRapid(mcRecordType(m_moves.data() + cursor->position)) && !isRapid(r.type) && r.type != mcRecordStart)
            break;
    }
    // Paused means that records remain and a further call with the same cursor goes on from its
    // position.
    if (outputFailed)
        cursor->status = mcToolpathOutputCursor::Failed;
    else
        cursor->status =
            cursor->position != kWalkEnd ? mcToolpathOutputCursor::Paused : mcToolpathOutputCursor::Finished;
    return !outputFailed;
}

bool mcToolpath::Simulate(rlfRelief* simulation, z3kDrawableView* window, mcToolpathOutput* output,
                          mcToolpathOutputCursor* cursor)
{
    // Checks the whole block on every call, also when the cursor resumes in the middle.
    if (!m_tool || m_moves.empty() || !mcValidateMoveBlock(m_moves.data(), m_moves.size()))
        return false;
    std::unique_ptr<mcToolpathOutput> ownOutput;
    if (output == nullptr) {
        // Without an output from the caller one is requested from the registered factory; if there
        // is none, or it makes nothing, the simulation does not run.
        mcSimulationOutputFactory* factory = Services<mcSimulationOutputFactory>::get();
        if (factory != nullptr)
            ownOutput = factory->MakeSimulationOutput(*this, simulation, window);
        if (!ownOutput)
            return false;
        output = ownOutput.get();
    }
    // Declared after ownOutput and so destroyed before it, as the cursor holds a pointer to the
    // output.
    std::unique_ptr<mcToolpathOutputCursor> ownCursor;
    if (cursor == nullptr) {
        ownCursor = std::make_unique<mcToolpathOutputCursor>(*this, *output);
        cursor = ownCursor.get();
    }
    if (cursor->failed)
        return false;
    // Begin is sent for a cursor that has not run yet. OutputTo changes the status, so a stepped
    // simulation sends it once and not again at each step.
    if (cursor->status == mcToolpathOutputCursor::NotBegun && !output->Begin(cursor->header, this))
        return false;
    bool result = OutputTo(*output, cursor);
    // Runs after a failed output too, so the moves accepted up to then are still flushed; failure
    // of either makes the result false.
    if (!output->Flush())
        result = false;
    // Ends the output made here. One passed in stays open, so that its caller can continue with
    // it.
    if (ownOutput)
        ownOutput->End();
    return result;
}

// --- Drawing -------------------------------------------------------------------------------------------------

bool mcToolpath::Draw(z3kDrawSurface* view)
{
    if (view == nullptr)
        return false;
    view->EnableDepthTest(false);
    const z3kMoveDrawSwitches& switches = z3kMoveSwitches();
    // Collects neighbouring feeds so that they are drawn as one strip; the other moves are drawn
    // one at a time.
    std::vector<gePoint3> run;
    bool previousWasFeed = false;
    bool havePrevious = false;
    mcMovePoint previousEnd;

    // A strip needs two points, so a shorter run is dropped without drawing.
    const auto flushRun = [&]() {
        if (run.size() >= 2) {
            view->SetOverlayPenColor(kFeedColour);
            view->DrawLineStrip(run.data(), int(run.size()));
        }
        run.clear();
    };
    const auto drawSingle = [&](uint32_t colour, const mcMoveRecord& r) {
        m_scratch.clear();
        // Begins where the last move ended and not at the record's own start, so the drawn path
        // has no gaps.
        const mcMovePoint from = havePrevious ? previousEnd : r.start;
        if (r.IsRotary()) {
            mcAppendRotaryPoints(m_scratch, from, r.end);
        } else {
            m_scratch.push_back(from.ToPoint3());
            m_scratch.push_back(r.end.ToPoint3());
        }
        view->SetOverlayPenColor(colour);
        view->DrawLineStrip(m_scratch.data(), int(m_scratch.size()));
    };

    for (size_t at : mcWalkOffsets(m_moves.data(), m_moves.size(), {})) {
        const mcMoveRecord r = mcReadMoveRecord(m_moves.data() + at);
        if (isFeed(r.type)) {
            if (!previousWasFeed)
                run.clear();
            // The first feed of a run joins on to the move before it; later ones use their own
            // start, which is then left out as a duplicate.
            const mcMovePoint from = !previousWasFeed && havePrevious ? previousEnd : r.start;
            m_scratch.clear();
            if (r.IsRotary())
                mcAppendRotaryPoints(m_scratch, from, r.end);
            else
                m_scratch = {from.ToPoint3(), r.end.ToPoint3()};
            // A run's later feeds start where the run already stands.
            run.insert(run.end(), m_scratch.begin() + (previousWasFeed ? 1 : 0), m_scratch.end());
        } else if (isCutMarker(r.type) || isPlunge(r.type) || isRetract(r.type) || isRapid(r.type)) {
            // The run is drawn before the move that ends it, and also when the switches hide that
            // move.
            flushRun();
            if (isRapid(r.type) && switches.drawRapidMoves)
                drawSingle(kRapidColour, r);
            else if (isPlunge(r.type) && switches.drawPlungeMoves)
                drawSingle(kPlungeColour, r);
            else if (isRetract(r.type) && switches.drawRetractMoves)
                drawSingle(kRetractColour, r);
        }
        previousWasFeed = isFeed(r.type);
        // Markers are no motion, so the next line still begins at the end of the last move.
        if (!isCutMarker(r.type)) {
            previousEnd = r.end;
            havePrevious = true;
        }
    }
    // Draws the run of a block that ends in a feed, where no later record has flushed it.
    if (previousWasFeed)
        flushRun();
    return true;
}
