#pragma once
// A cutting tool: the side profile of the cutter (how wide it is at each
// height above its tip), a type code, a GUID and the cutting data a job needs.
// The concrete shapes (machining/tool_shapes.h) build their own profile and
// answer some queries by closed formulas.
//
// The side profile is an open path whose x is the distance from the tool axis
// and whose y the height above the tip: it starts at the tip (0, 0), runs up
// the cutting edge and the shank and comes back to the axis at the top. Two
// sampled tables made from it (height over radius, radius over height) answer
// the profile queries fast and drive the height-map cutting.
//
// Units: every length of the tool, the profile included, is in the cutting
// data's units (data.unitsMm). A units argument names the units a query
// answers in or a copy is made in; the float queries convert with 25.4
// rounded to single precision and answer the value unconverted when the units
// already match.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/contour_operations.h"
#include "core/curve_interpolator.h"
#include "core/parameter_list.h"
#include "core/units.h"
#include "machining/height_map_cutter.h"
#include "machining/tool_data.h"
#include "platform/guid.h"
#include "platform/persistent.h"

class veContourData;

enum mcToolType : int32_t {
    mcToolBallNose = 0,
    mcToolEndMill = 1,
    mcToolRadiusedEndMill = 2,
    mcToolVBit = 3,
    mcToolEngraving = 4,
    mcToolRadiusedEngraving = 5,
    mcToolDrill = 6,
    mcToolBradPointDrill = 7,  // listed by the tool database form; no tool class builds it
    mcToolFormTool = 8,
    mcToolDiamondDrag = 9,
};

// The profile queries' answer beyond the tool's radius or height.
inline constexpr float kToolBeyondProfile = mcBeyondProfile;

// Sampling steps of the two profile tables and approximation tolerances of
// Bezier profiles and display outlines, in millimetres and inches.
inline constexpr double kToolTableStepMm = 0.01;
inline constexpr double kToolTableStepInches = 0.0004;
inline constexpr double kToolApproximationMm = 0.001;
inline constexpr double kToolApproximationInches = 0.0000393700787;

class mcTool : public PersistentObject, public mcHeightMapCutter, public vdDepthOfRadius {
    BRANTOL_DECLARE_PERSISTENT(mcTool)

public:
    // A new id, type 0, zero sizes, empty cutting data, no profile (used by
    // dynamic creation).
    mcTool();
    // The shapes' constructor: the data copied in its own units, the type,
    // radius ToolDia / 2, height 0, no profile.
    mcTool(int32_t type, const mcToolData& data);
    ~mcTool() override;

    // --- Virtual operations --------------------------------------------------

    // A text describing the tool; empty for the base.
    virtual std::string GetDescription() const;
    // A new GUID.
    virtual void NewId();
    // A new tool of the same class and parameters in the units; null when
    // the copy fails (a tool without a profile cannot be cloned).
    virtual std::unique_ptr<mcTool> Clone(utUnits units) const;
    // A clone in the units enlarged by the offset (radius and height plus it,
    // diameter plus twice it, profile rebuilt); null for a negative offset or
    // a shape without an offset form.
    virtual std::unique_ptr<mcTool> CreateOffsetTool(double offset, utUnits units) const;
    // Height of the side at a distance from the axis; the tool's height
    // beyond its radius.
    virtual float ProfileHeightAtRadius(float radius, utUnits units) const;
    // Radius at a height above the tip; the tool's radius above its height.
    virtual float ProfileRadiusAtHeight(float height, utUnits units) const;
    // Radius of the flat part of the tip (also the flat radius a centre
    // line's depths are mapped with).
    float GetFlatRadius(utUnits units) const override;
    // Sets the name from the shape's format.
    virtual void SetDefaultName();
    // Stores a copy of the text as the name; a null or empty text is ignored.
    virtual void SetName(const char* text);
    virtual bool HasFlatBottom() const;
    // Height above the tip at which the tool reaches its full diameter.
    virtual float FullWidthDepth(utUnits units) const;
    // The included angle in degrees; 0 for shapes without one.
    virtual double GetAngle() const;
    // The name in the second scratch text buffer (valid until its next use);
    // an empty text without a name.
    virtual const char* GetName() const;
    // ClearStepover in the units, or the stepover when that is 0 or less.
    virtual float GetClearStepover(utUnits units) const;
    // Same class (or derived), same size and same shape values.
    virtual bool IsEqual(const mcTool* other) const;
    // Both have profiles, the same units and Stepover and Stepdown within 0.001.
    virtual bool SameCuttingData(const mcTool* other) const;
    // Both have profiles, the same rate units, feed and plunge within 0.001
    // and the same spindle speed.
    virtual bool SameFeeds(const mcTool* other) const;
    // Passes to reach the total depth: 1 for a pass depth of 0 or less, else
    // total / pass truncated.
    virtual int NumPasses(double passDepth, double totalDepth) const;
    // Depth below the surface of pass index (0 first): (index + 1) x pass depth.
    virtual float PassDepth(int index, double passDepth) const;
    // Answered false by every tool.
    virtual bool IsSpecialTool() const { return false; }

    // The depth at which the tool is the radius wide, for mapping a centre
    // line's clearance radii to cutting depths: the height of its side there.
    float GetDepthAtRadius(float radius, utUnits units) const override { return ProfileHeightAtRadius(radius, units); }

    // --- Profile ---------------------------------------------------------------

    // Makes this tool (a fresh tool of the source's class) a copy of the
    // source converted to the units: the GUID is kept, the cache is new. False
    // when the source lacks its tables or a copy fails.
    bool CopyFrom(const mcTool& source, utUnits units);
    // Installs a side profile: Beziers are first replaced by lines, then both
    // tables are sampled; radius and height become their largest values.
    // False when no tables result: the tables are gone, the previous profile
    // and sizes stay.
    bool SetProfile(std::unique_ptr<veContourData> block);
    bool SetProfile(const veContourData& block);

    // Height of the profile at a radius; kToolBeyondProfile beyond the radius
    // (and for a tool without tables).
    float ProfileDepthAtRadius(float radius, utUnits units) const;
    // Radius of the profile at a height; kToolBeyondProfile above the height.
    float ProfileRadiusAtDepth(float height, utUnits units) const override;
    void ProfileRadiiAtDepths(std::span<const float> heights, utUnits units, std::span<float> radii) const override;

    float GetStepdownInUnits(utUnits units) const;
    float GetSizeInUnits(utUnits units) const;  // the radius
    float GetStepoverInUnits(utUnits units) const;
    // ToolDia exactly equal, same units and tool number.
    bool HasSameSize(const mcTool& other) const;

    bool IsLocked() const { return m_data.IsLocked(); }
    void SetLocked(bool locked) { m_data.SetLocked(locked); }

    const GUID& GetId() const { return m_id; }
    int32_t GetType() const { return m_type; }
    float GetRadius() const { return m_radius; }
    float GetHeight() const { return m_height; }
    bool InMM() const { return m_data.unitsMm; }
    // The units of the tool's lengths.
    utUnits Units() const { return utUnitsFromInMM(m_data.unitsMm); }
    const mcToolData& Data() const { return m_data; }
    mcToolData& Data() { return m_data; }
    const veContourData* GetProfile() const { return m_profile.get(); }
    const utCurveInterpolator* GetHeightAtRadius() const { return m_heightAtRadius.get(); }
    const utCurveInterpolator* GetRadiusAtHeight() const { return m_radiusAtHeight.get(); }
    // The tool's own named parameters, or null.
    const utParameterList* GetParameters() const { return m_parameters.get(); }
    utParameterList& Parameters();

    // Version 2: int32 version, int32 type, float radius, float height, the
    // cutting data inline, two null objects (the tables are never stored),
    // int32 profile length and the profile block's bytes, the 16-byte GUID,
    // the parameter list as an object or null. Versions 0 and 1 stop before
    // the GUID. A profile block that fails the path-data checks throws
    // "mcTool::Serialize - bad profile".
    void Serialize(Archive& archive) override;

    // --- The height-map cutter's questions -------------------------------------

    int CutterTypeCode() const override { return m_type; }
    float CutterRadius() const override { return m_radius; }
    bool CutterInMM() const override { return m_data.unitsMm; }
    mcProfileTable HeightAtRadiusTable() const override;
    bool ApproximateProfile(std::vector<gePoint2>& points) const override;

protected:
    // A length in the tool's units as a float in the asked units, and back.
    float ToUnits(double value, utUnits units) const;
    float FromUnits(float value, utUnits units) const;
    // A float length converted from one unit system to the other.
    static float ConvertLength(float value, utUnits from, utUnits to);
    // A double length converted with the cutting data's factors.
    static double ConvertLengthDouble(double value, utUnits from, utUnits to);

    // Builds the shape's profile from its parameters (false when it cannot).
    virtual bool BuildProfile() { return false; }
    // Shapes copy, scale and enlarge their own fields.
    void SetTypeCode(int32_t type) { m_type = type; }
    // The common offset tool: a clone in the units with radius, height and
    // diameter enlarged; the caller adjusts its fields and rebuilds.
    std::unique_ptr<mcTool> EnlargedClone(double offset, utUnits units) const;
    // The offset tool of a shape whose profile follows from its diameter
    // alone: the enlarged clone with its profile rebuilt; null when the
    // profile cannot be built.
    std::unique_ptr<mcTool> EnlargedRebuiltClone(double offset, utUnits units) const;
    // The unit word of the tool: "mm" or "inches".
    std::string UnitWord() const;

private:
    bool installTables(std::unique_ptr<veContourData> block);

    GUID m_id;
    int32_t m_type = mcToolBallNose;
    float m_radius = 0.0f;
    float m_height = 0.0f;
    mcToolData m_data;
    std::unique_ptr<utCurveInterpolator> m_heightAtRadius;
    std::unique_ptr<utCurveInterpolator> m_radiusAtHeight;
    std::unique_ptr<veContourData> m_profile;
    std::unique_ptr<utParameterList> m_parameters;
};

// Reads a tool of any shape from an archive; another class is the archive's
// error. The caller owns the tool.
Archive& operator>>(Archive& archive, mcTool*& tool);

// Replaces every "%s" of the format by the next argument, in order.
std::string mcFormatToolText(const std::string& format, const std::vector<std::string>& arguments);

// A side profile from vertices: each vertex starts a span that is a line, or
// an arc with the bulge (positive anticlockwise); the last vertex ends the
// open path. Null for fewer than two vertices.
struct mcProfileVertex {
    double x = 0.0;
    double y = 0.0;
    double bulge = 0.0;
};
std::unique_ptr<veContourData> mcMakeProfileBlock(const std::vector<mcProfileVertex>& vertices);
