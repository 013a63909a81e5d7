/*
 * Holds what cutter shapes have in common: unit conversion, neutral defaults for shapes to
 * override, profile lookups, copying and the archive form. A profile comes in through SetProfile
 * or Serialize, and installTables samples it into two tables, one for each direction of lookup. A
 * lookup converts its argument to the tool's units, reads a table and converts the answer back.
 * CopyFrom carries a finished profile and its tables to other units by scaling. Sizes, tables and
 * profile describe one shape, so code that changes the sizes must also rebuild the profile, as
 * EnlargedRebuiltClone does.
 */
#include "machining/tool.h"

#include <cmath>
#include <new>
#include <vector>

#include "core/contour_data.h"
#include "core/number_text.h"
#include "core/units.h"
#include "platform/archive.h"
#include "platform/string_table.h"

BRANTOL_IMPLEMENT_PERSISTENT(mcTool, PersistentObject, 1)

namespace {
// Serialize writes this first and refuses to load a higher number; raise it whenever the stored
// layout changes.
constexpr int32_t kToolVersion = 2;
// Two tools share cutting data or feeds when these differ by at most this.
constexpr double kSameDataTolerance = 0.001;
}  // namespace

mcTool::mcTool() : m_id(GUID::create()) {}

mcTool::mcTool(int32_t type, const mcToolData& data) : m_id(GUID::create()), m_type(type)
{
    // The target units are the data's own, so the radius below needs no conversion: a toolDia of 6
    // in millimetres gives 3.
    m_data.CopyInUnits(data, utUnitsFromInMM(data.unitsMm));
    m_radius = float(m_data.toolDia / 2);
}

mcTool::~mcTool() = default;

// --- Units ------------------------------------------------------------------

float mcTool::ConvertLength(float value, utUnits from, utUnits to)
{
    if (from == to)
        return value;
    // A target other than millimetres is taken as inches: 0.5 inches becomes 12.7 mm, and 12.7 mm
    // becomes 0.5 inches.
    return to == utUnits::Millimetres ? value * kMmPerInchF : value / kMmPerInchF;
}

double mcTool::ConvertLengthDouble(double value, utUnits from, utUnits to)
{
    if (from == to)
        return value;
    return value * (to == utUnits::Millimetres ? kMmPerInch : kInchesPerMm);
}

float mcTool::ToUnits(double value, utUnits units) const
{
    // The double is narrowed before the conversion, so cutting data passes through the same
    // single-precision arithmetic as the profile lookups.
    return ConvertLength(float(value), Units(), units);
}

float mcTool::FromUnits(float value, utUnits units) const
{
    return ConvertLength(value, units, Units());
}

std::string mcTool::UnitWord() const
{
    return appString(m_data.unitsMm ? IDS_UNITS_MM : IDS_UNITS_INCHES);
}

// --- Virtual operations -------------------------------------------------------

std::string mcTool::GetDescription() const
{
    return {};
}

void mcTool::NewId()
{
    m_id = GUID::create();
}

std::unique_ptr<mcTool> mcTool::Clone(utUnits) const
{
    // The base has no shape to copy, so EnlargedClone also yields null for a class that does not
    // override this.
    return nullptr;
}

std::unique_ptr<mcTool> mcTool::CreateOffsetTool(double, utUnits) const
{
    return nullptr;
}

float mcTool::ProfileHeightAtRadius(float radius, utUnits units) const
{
    const float height = ProfileDepthAtRadius(radius, units);
    // The exact comparison works because ProfileDepthAtRadius returns the marker without
    // converting it. A tool without tables gives the same marker and so answers its height too.
    return height == kToolBeyondProfile ? ToUnits(m_height, units) : height;
}

float mcTool::ProfileRadiusAtHeight(float height, utUnits units) const
{
    const float radius = ProfileRadiusAtDepth(height, units);
    // Mirror of ProfileHeightAtRadius: the unconverted marker is replaced by the full radius, here
    // also for a tool without tables.
    return radius == kToolBeyondProfile ? ToUnits(m_radius, units) : radius;
}

float mcTool::GetFlatRadius(utUnits) const
{
    return 0.0f;
}

void mcTool::SetDefaultName() {}

void mcTool::SetName(const char* text)
{
    if (text == nullptr || *text == '\0')
        return;
    m_data.SetName(text);
}

bool mcTool::HasFlatBottom() const
{
    return false;
}

float mcTool::FullWidthDepth(utUnits) const
{
    return 0.0f;
}

double mcTool::GetAngle() const
{
    return 0.0;
}

const char* mcTool::GetName() const
{
    const char* name = m_data.GetName();
    return utTempText2(name != nullptr ? name : "");
}

float mcTool::GetClearStepover(utUnits units) const
{
    const float clear = ToUnits(m_data.clearStepover, units);
    return clear > 0.0f ? clear : GetStepoverInUnits(units);
}

bool mcTool::IsEqual(const mcTool*) const
{
    return false;
}

bool mcTool::SameCuttingData(const mcTool* other) const
{
    if (other == nullptr || !m_profile || !other->m_profile)
        return false;
    // Units are compared first because the raw numbers are compared without conversion; the
    // tolerance is therefore in the tools' own units, millimetres or inches.
    return m_data.unitsMm == other->m_data.unitsMm &&
           std::fabs(m_data.stepover - other->m_data.stepover) <= kSameDataTolerance &&
           std::fabs(m_data.stepdown - other->m_data.stepdown) <= kSameDataTolerance;
}

bool mcTool::SameFeeds(const mcTool* other) const
{
    if (other == nullptr || !m_profile || !other->m_profile)
        return false;
    // Rates are likewise compared as raw numbers, which means something only when rateUnits agree.
    // Spindle speed has no tolerance and must match exactly.
    return m_data.rateUnits == other->m_data.rateUnits &&
           std::fabs(m_data.feedRate - other->m_data.feedRate) <= kSameDataTolerance &&
           std::fabs(m_data.plungeRate - other->m_data.plungeRate) <= kSameDataTolerance &&
           m_data.spindleSpeed == other->m_data.spindleSpeed;
}

int mcTool::NumPasses(double passDepth, double totalDepth) const
{
    // Keeps a zero pass depth out of the division and a negative one from giving a negative count.
    if (passDepth <= 0.0)
        return 1;
    return int(totalDepth / passDepth);
}

float mcTool::PassDepth(int index, double passDepth) const
{
    // With a pass depth of 2.5, index 0 gives 2.5 and index 3 gives 10.
    return float((index + 1) * passDepth);
}

// --- Copies and profiles ------------------------------------------------------

bool mcTool::CopyFrom(const mcTool& source, utUnits units)
{
    // Identity, sizes and cutting data are overwritten before the checks below, so after a false
    // result this tool is partly changed and should be discarded.
    m_id = source.m_id;
    m_type = source.m_type;
    m_radius = ConvertLength(source.m_radius, source.Units(), units);
    m_height = ConvertLength(source.m_height, source.Units(), units);
    m_data.CopyInUnits(source.m_data, units);
    ResetCache();
    if (!source.m_heightAtRadius || !source.m_radiusAtHeight)
        return false;
    // The clones stay in locals until all three exist and are scaled, so the members never hold a
    // mix of old and new tables.
    std::unique_ptr<utCurveInterpolator> heightAtRadius = source.m_heightAtRadius->Clone();
    std::unique_ptr<utCurveInterpolator> radiusAtHeight = source.m_radiusAtHeight->Clone();
    // A source without a profile gives null here and fails the copy just as a failed clone does.
    std::unique_ptr<veContourData> profile = source.m_profile ? source.m_profile->Clone() : nullptr;
    if (!heightAtRadius || !radiusAtHeight || !profile)
        return false;
    if (units != source.Units()) {
        // The clones are still in the source's units. All three take the same factor so that they
        // keep matching each other and the sizes converted above.
        const double factor = units == utUnits::Millimetres ? kMmPerInch : kInchesPerMm;
        heightAtRadius->Scale(factor);
        radiusAtHeight->Scale(factor);
        profile->ScaleBy(factor);
    }
    m_heightAtRadius = std::move(heightAtRadius);
    m_radiusAtHeight = std::move(radiusAtHeight);
    m_profile = std::move(profile);
    // Dropped first, so a source without parameters leaves none here; otherwise this tool gets a
    // list of its own instead of sharing the source's.
    m_parameters.reset();
    if (source.m_parameters) {
        m_parameters = std::make_unique<utParameterList>();
        m_parameters->Copy(source.m_parameters.get());
    }
    BuildDisplayOutlines();
    return true;
}

bool mcTool::installTables(std::unique_ptr<veContourData> block)
{
    const bool mm = m_data.unitsMm;
    if (block && block->HasBezier()) {
        block = block->Approximate(false, mm ? kToolApproximationMm : kToolApproximationInches);
    }
    // Tested after the approximation, so this catches both a null argument and a Bezier
    // replacement that failed.
    if (!block)
        return false;
    m_heightAtRadius.reset();
    m_radiusAtHeight.reset();
    const double step = mm ? kToolTableStepMm : kToolTableStepInches;
    // The second argument picks the direction: false tabulates height over radius, true radius
    // over height. The step is in the tool's units, so m_data.unitsMm must be right before a
    // profile is installed.
    auto heightAtRadius = std::make_unique<utCurveInterpolator>(block.get(), false, step, true);
    auto radiusAtHeight = std::make_unique<utCurveInterpolator>(block.get(), true, step, false);
    if (heightAtRadius->IsEmpty() || radiusAtHeight->IsEmpty())
        return false;
    m_heightAtRadius = std::move(heightAtRadius);
    m_radiusAtHeight = std::move(radiusAtHeight);
    m_profile = std::move(block);
    // The sizes come from the sampled ranges and replace the constructor's toolDia / 2, so the
    // limit tests in the lookups agree with what the tables hold.
    m_radius = m_radiusAtHeight->GetRange()->maximum;
    m_height = m_heightAtRadius->GetRange()->maximum;
    BuildDisplayOutlines();
    return true;
}

bool mcTool::SetProfile(std::unique_ptr<veContourData> block)
{
    return installTables(std::move(block));
}

bool mcTool::SetProfile(const veContourData& block)
{
    std::unique_ptr<veContourData> copy = block.Clone();
    if (!copy) {
        // A failed copy ends like a failed sampling: without tables, so lookups answer
        // kToolBeyondProfile.
        m_heightAtRadius.reset();
        m_radiusAtHeight.reset();
        return false;
    }
    return installTables(std::move(copy));
}

float mcTool::ProfileDepthAtRadius(float radius, utUnits units) const
{
    const float r = FromUnits(radius, units);
    // A radius exactly equal to m_radius is still looked up; only a larger one is beyond the
    // profile.
    if (r > m_radius || !m_heightAtRadius)
        return kToolBeyondProfile;
    const mcProfileTable table{m_heightAtRadius->GetTable().data(), m_heightAtRadius->GetCount(),
                               m_heightAtRadius->GetStep()};
    // A negative radius reads the entry at the axis. For a tool in inches asked in millimetres,
    // radius 12.7 is looked up as 0.5 and the height found is multiplied by 25.4.
    return ConvertLength(table.Evaluate(std::max(r, 0.0f)), Units(), units);
}

float mcTool::ProfileRadiusAtDepth(float height, utUnits units) const
{
    const float h = FromUnits(height, units);
    // Same rule as for the radius: the full height itself is still looked up, and a negative
    // height below is read as the tip.
    if (h > m_height || !m_radiusAtHeight)
        return kToolBeyondProfile;
    const mcProfileTable table{m_radiusAtHeight->GetTable().data(), m_radiusAtHeight->GetCount(),
                               m_radiusAtHeight->GetStep()};
    return ConvertLength(table.Evaluate(std::max(h, 0.0f)), Units(), units);
}

void mcTool::ProfileRadiiAtDepths(std::span<const float> heights, utUnits units, std::span<float> radii) const
{
    // Each as above, without a call through the table of virtuals per depth.
    for (size_t k = 0; k < heights.size(); ++k)
        radii[k] = mcTool::ProfileRadiusAtDepth(heights[k], units);
}

float mcTool::GetStepdownInUnits(utUnits units) const
{
    return ToUnits(m_data.stepdown, units);
}

float mcTool::GetSizeInUnits(utUnits units) const
{
    return ConvertLength(m_radius, Units(), units);
}

float mcTool::GetStepoverInUnits(utUnits units) const
{
    return ToUnits(m_data.stepover, units);
}

bool mcTool::HasSameSize(const mcTool& other) const
{
    return m_data.toolDia == other.m_data.toolDia && m_data.unitsMm == other.m_data.unitsMm &&
           m_data.toolNumber == other.m_data.toolNumber;
}

utParameterList& mcTool::Parameters()
{
    // Created on first request. From then on Serialize stores a list, even an empty one, where it
    // would have stored null.
    if (!m_parameters)
        m_parameters = std::make_unique<utParameterList>();
    return *m_parameters;
}

std::unique_ptr<mcTool> mcTool::EnlargedClone(double offset, utUnits units) const
{
    if (offset < 0.0)
        return nullptr;
    std::unique_ptr<mcTool> tool = Clone(units);
    if (!tool || offset == 0.0)
        return tool;
    // Clone has already converted the tool to the units the offset is given in, so it is added
    // directly: radius 3 and diameter 6 with offset 0.5 become 3.5 and 7. The tables still
    // describe the old size until the profile is rebuilt.
    tool->m_radius = float(tool->m_radius + offset);
    tool->m_height = float(tool->m_height + offset);
    tool->m_data.toolDia += 2.0 * offset;
    return tool;
}

std::unique_ptr<mcTool> mcTool::EnlargedRebuiltClone(double offset, utUnits units) const
{
    std::unique_ptr<mcTool> tool = EnlargedClone(offset, units);
    // A zero offset leaves the cloned profile valid, so only a real enlargement is rebuilt.
    if (tool && offset > 0.0 && !tool->BuildProfile())
        return nullptr;
    return tool;
}

mcProfileTable mcTool::HeightAtRadiusTable() const
{
    if (!m_heightAtRadius)
        return {};
    // The result points into this tool's samples, so it must not be used after the profile is
    // replaced or the tool destroyed.
    return {m_heightAtRadius->GetTable().data(), m_heightAtRadius->GetCount(), m_heightAtRadius->GetStep()};
}

bool mcTool::ApproximateProfile(std::vector<gePoint2>& points) const
{
    if (!m_profile)
        return false;
    // The tolerance and the resulting points are in the tool's own units; without a profile the
    // vector is left untouched.
    return m_profile->ApproximatePoints(points, m_data.unitsMm ? kToolApproximationMm : kToolApproximationInches);
}

// --- Archive -------------------------------------------------------------------

void mcTool::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        archive << kToolVersion << m_type << m_radius << m_height;
        m_data.Serialize(archive);
        // These nulls fill the two places where loading reads the tables, and make it sample them
        // again from the profile.
        archive.WriteObject(nullptr);
        archive.WriteObject(nullptr);
        if (m_profile) {
            const std::span<const uint8_t> bytes = m_profile->Bytes();
            archive << int32_t(bytes.size());
            archive.Write(bytes.data(), bytes.size());
        } else {
            archive << int32_t(0);
        }
        archive << m_id;
        archive.WriteObject(m_parameters.get());
        return;
    }

    int32_t version = 0;
    archive >> version;
    if (version > kToolVersion)
        throwWrongVersion("mcTool::Serialize");
    archive >> m_type >> m_radius >> m_height;
    // The cutting data must be read before the profile, because sampling picks its step and
    // tolerance from unitsMm.
    m_data.Serialize(archive);
    // Owned at once, so a throw further down does not leak them.
    std::unique_ptr<utCurveInterpolator> heightAtRadius(archive.ReadOwnedObjectAs<utCurveInterpolator>());
    std::unique_ptr<utCurveInterpolator> radiusAtHeight(archive.ReadOwnedObjectAs<utCurveInterpolator>());
    int32_t length = 0;
    archive >> length;
    std::unique_ptr<veContourData> block;
    if (length > 0) {
        // The length comes from the archive, so it is checked before a buffer of that size is
        // allocated.
        archive.RequireAvailable(uint64_t(length));
        std::vector<uint8_t> bytes;
        try {
            bytes.resize(size_t(length));
        } catch (const std::bad_alloc&) {
            throw TextException("mcTool::Serialize - out of memory");
        }
        archive.Read(bytes.data(), bytes.size());
        // The block's own length word and records must agree with its size
        // before anything walks it.
        block = veContourData::FromBytes(bytes);
        if (!block)
            throw TextException("mcTool::Serialize - bad profile");
    }
    if (block) {
        // Stored tables are used only as a complete pair, and then the radius and height read
        // above stay. Otherwise SetProfile samples the block and replaces both sizes.
        if (heightAtRadius && radiusAtHeight && !heightAtRadius->IsEmpty() && !radiusAtHeight->IsEmpty()) {
            m_heightAtRadius = std::move(heightAtRadius);
            m_radiusAtHeight = std::move(radiusAtHeight);
            m_profile = std::move(block);
        } else {
            SetProfile(std::move(block));
        }
    }
    // Older versions end before these fields, so the tool keeps the id it already had.
    if (version >= 2) {
        archive >> m_id;
        m_parameters.reset(archive.ReadOwnedObjectAs<utParameterList>());
    }
    BuildDisplayOutlines();
}

Archive& operator>>(Archive& archive, mcTool*& tool)
{
    tool = archive.ReadOwnedObjectAs<mcTool>();
    return archive;
}

// --- Helpers ---------------------------------------------------------------------

std::string mcFormatToolText(const std::string& format, const std::vector<std::string>& arguments)
{
    std::string text;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        // Only "%s" is a placeholder; a lone or final '%' and other sequences are copied as they
        // stand.
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
            if (next < arguments.size())
                text += arguments[next];
            // Counted even when the arguments have run out, in which case the placeholder just
            // disappears: "%s x %s" with the single argument "6" gives "6 x ".
            ++next;
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

std::unique_ptr<veContourData> mcMakeProfileBlock(const std::vector<mcProfileVertex>& vertices)
{
    if (vertices.size() < 2)
        return nullptr;
    // Each vertex but the last starts a span: three vertices make spans 0 and 1, and record 2 is
    // the end.
    const int32_t spanCount = int32_t(vertices.size() - 1);
    std::unique_ptr<veContourData> block = veContourDataNew(spanCount, vertices[0].x, vertices[0].y, 0.0);
    if (!block)
        return nullptr;
    for (int32_t i = 0; i < spanCount; ++i) {
        veContourRecord record = block->Record(i);
        record.SetPoint(vertices[size_t(i)].x, vertices[size_t(i)].y);
        // A bulge of exactly zero means a line. The last vertex starts no span, so its bulge is
        // not read.
        if (vertices[size_t(i)].bulge != 0.0)
            record.SetArc(vertices[size_t(i)].bulge);
        else
            record.SetLine();
    }
    veContourRecord end = block->Record(spanCount);
    end.SetEnd(false);
    end.SetPoint(vertices.back().x, vertices.back().y);
    return block;
}
