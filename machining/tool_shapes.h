#pragma once
// The nine tool shapes. Each adds the parameters of its shape, builds its
// side profile from them, names and describes itself, and answers the
// profile queries and the height-grid cutting by a closed formula where one
// is exact (see the table in each class). Lengths are in the tool's units;
// angles are included angles in degrees. The diamond drag is a V-bit.

#include <memory>
#include <string>

#include "machining/tool.h"

class vdContour;

// The margin of a depth: depth x tan(2 degrees). The simulation grid is
// widened by the margin of the material thickness.
double mcToolDepthMargin(double depth);

// Sphere of the tool radius on a shank of 10 R.
class mcBallNoseTool : public mcTool {
    BRANTOL_DECLARE_PERSISTENT(mcBallNoseTool)

public:
    mcBallNoseTool() = default;
    explicit mcBallNoseTool(const mcToolData& data);

    std::string GetDescription() const override;
    void SetDefaultName() override;
    std::unique_ptr<mcTool> Clone(utUnits units) const override;
    std::unique_ptr<mcTool> CreateOffsetTool(double offset, utUnits units) const override;
    bool IsEqual(const mcTool* other) const override;
    bool StampOnZMap(const gePoint3& tip, const mcCellWindow& window, double radiusSquared,
                     rlfRelief& grid) override;
    float ContactHeightOnZMap(double x, double y, float startHeight, const mcCellWindow& window,
                              double radiusSquared, const rlfRelief& grid) const override;
    // Version 1, nothing else.
    void Serialize(Archive& archive) override;

protected:
    bool BuildProfile() override;
};

// Flat bottom with a flute length of 25 mm (1 inch) on a shank of 8 D.
class mcEndMillTool : public mcTool {
    BRANTOL_DECLARE_PERSISTENT(mcEndMillTool)

public:
    mcEndMillTool() = default;
    explicit mcEndMillTool(const mcToolData& data);

    std::string GetDescription() const override;
    void SetDefaultName() override;
    std::unique_ptr<mcTool> Clone(utUnits units) const override;
    std::unique_ptr<mcTool> CreateOffsetTool(double offset, utUnits units) const override;
    float GetFlatRadius(utUnits units) const override { return GetSizeInUnits(units); }
    bool HasFlatBottom() const override { return true; }
    bool IsEqual(const mcTool* other) const override;
    bool StampOnZMap(const gePoint3& tip, const mcCellWindow& window, double radiusSquared,
                     rlfRelief& grid) override;
    bool SweepOnZMap(std::span<const mcSweepStamp> stamps, double radiusSquared, const mcCellWindow& block,
                     rlfRelief& grid, uint8_t* changed) override;
    // Version 1, nothing else.
    void Serialize(Archive& archive) override;
    virtual int32_t GetToolTypeCode() const { return mcToolEndMill; }

protected:
    bool BuildProfile() override;
};

// Flat bottom with a round corner of the tip radius.
class mcRadiusedEndMillTool : public mcTool {
    BRANTOL_DECLARE_PERSISTENT(mcRadiusedEndMillTool)

public:
    mcRadiusedEndMillTool() = default;
    // The tip radius is held to at most half the diameter.
    mcRadiusedEndMillTool(double tipRadius, const mcToolData& data);

    std::string GetDescription() const override;
    void SetDefaultName() override;
    std::unique_ptr<mcTool> Clone(utUnits units) const override;
    std::unique_ptr<mcTool> CreateOffsetTool(double offset, utUnits units) const override;
    bool IsEqual(const mcTool* other) const override;
    // Version 1, float tip radius.
    void Serialize(Archive& archive) override;
    virtual float GetTipRadius(utUnits units) const { return ToUnits(m_tipRadius, units); }

protected:
    bool BuildProfile() override;

private:
    std::string describe(float tip) const;
    float m_tipRadius = 0.0f;
};

// Cone of the included angle; the slope is the height gained per unit of radius.
class mcVBitTool : public mcTool {
    BRANTOL_DECLARE_PERSISTENT(mcVBitTool)

public:
    mcVBitTool() = default;
    mcVBitTool(double angle, const mcToolData& data);

    std::string GetDescription() const override;
    void SetDefaultName() override;
    std::unique_ptr<mcTool> Clone(utUnits units) const override;
    // slope x r and h / slope, the same in any units.
    float ProfileHeightAtRadius(float radius, utUnits units) const override;
    float ProfileRadiusAtHeight(float height, utUnits units) const override;
    float FullWidthDepth(utUnits units) const override;
    double GetAngle() const override { return m_angle; }
    bool IsEqual(const mcTool* other) const override;
    // Passes whose cross-sections grow by equal areas: the first at the pass
    // depth, then sqrt(S(i)) with S(1) = 2a / t, S(k) = (a + S(k-1)) / t,
    // t = tan(A/2), a = t x^2 (x sqrt(i + 1) for 90 degrees).
    float PassDepth(int index, double passDepth) const override;
    // The first index from 0 to 99 whose pass reaches the total depth; 100
    // when none does.
    int NumPasses(double passDepth, double totalDepth) const override;
    bool StampOnZMap(const gePoint3& tip, const mcCellWindow& window, double radiusSquared,
                     rlfRelief& grid) override;
    // Version 1, double angle.
    void Serialize(Archive& archive) override;
    virtual int32_t GetToolTypeCode() const { return mcToolVBit; }
    float GetSlope() const { return m_slope; }

protected:
    bool BuildProfile() override;
    void copyVBitFields(const mcVBitTool& source);

private:
    double m_angle = 0.0;
    float m_slope = 0.0f;
};

// Cone with a flat tip of the flat radius.
class mcEngravingTool : public mcTool {
    BRANTOL_DECLARE_PERSISTENT(mcEngravingTool)

public:
    mcEngravingTool() = default;
    mcEngravingTool(double angle, double flatDiameter, const mcToolData& data);

    std::string GetDescription() const override;
    void SetDefaultName() override;
    std::unique_ptr<mcTool> Clone(utUnits units) const override;
    std::unique_ptr<mcTool> CreateOffsetTool(double offset, utUnits units) const override;
    float ProfileHeightAtRadius(float radius, utUnits units) const override;
    float ProfileRadiusAtHeight(float height, utUnits units) const override;
    float GetFlatRadius(utUnits units) const override { return ToUnits(m_flatRadius, units); }
    bool HasFlatBottom() const override { return m_flatRadius > 0.0f; }
    float FullWidthDepth(utUnits units) const override;
    double GetAngle() const override { return m_angle; }
    bool IsEqual(const mcTool* other) const override;
    bool StampOnZMap(const gePoint3& tip, const mcCellWindow& window, double radiusSquared,
                     rlfRelief& grid) override;
    // Version 1, double angle, float flat radius.
    void Serialize(Archive& archive) override;

protected:
    bool BuildProfile() override;

private:
    double m_angle = 0.0;
    float m_flatRadius = 0.0f;
    float m_slope = 0.0f;
};

// Cone with a round tip of the tip radius.
class mcRadiusedEngravingTool : public mcTool {
    BRANTOL_DECLARE_PERSISTENT(mcRadiusedEngravingTool)

public:
    mcRadiusedEngravingTool() = default;
    // An angle above 179.9 is halved, and becomes 90 when still above it; the
    // tip radius is held to at most half the diameter.
    mcRadiusedEngravingTool(double angle, double tipRadius, const mcToolData& data);

    std::string GetDescription() const override;
    void SetDefaultName() override;
    std::unique_ptr<mcTool> Clone(utUnits units) const override;
    std::unique_ptr<mcTool> CreateOffsetTool(double offset, utUnits units) const override;
    float FullWidthDepth(utUnits units) const override;
    double GetAngle() const override { return m_angle; }
    bool IsEqual(const mcTool* other) const override;
    bool StampOnZMap(const gePoint3& tip, const mcCellWindow& window, double radiusSquared,
                     rlfRelief& grid) override;
    float ContactHeightOnZMap(double x, double y, float startHeight, const mcCellWindow& window,
                              double radiusSquared, const rlfRelief& grid) const override;
    // Version 1, double angle, floats tip radius, slope, tangent radius and
    // tangent height.
    void Serialize(Archive& archive) override;
    virtual float GetTipRadius(utUnits units) const { return ToUnits(m_tipRadius, units); }
    float GetTangentRadius() const { return m_tangentRadius; }
    float GetTangentHeight() const { return m_tangentHeight; }

protected:
    bool BuildProfile() override;

private:
    std::string describe(float tip) const;
    mcRoundConeProfile roundCone() const;

    double m_angle = 0.0;
    float m_tipRadius = 0.0f;
    float m_slope = 0.0f;
    float m_tangentRadius = 0.0f;
    float m_tangentRadiusSquared = 0.0f;
    float m_tangentHeight = 0.0f;
};

// Point of the point angle on a shank of 10 D.
class mcDrillTool : public mcTool {
    BRANTOL_DECLARE_PERSISTENT(mcDrillTool)

public:
    mcDrillTool() = default;
    // An angle below 0 or above 179.9 becomes 0 (a flat point).
    mcDrillTool(const mcToolData& data, double pointAngle);

    std::string GetDescription() const override;
    void SetDefaultName() override;
    std::unique_ptr<mcTool> Clone(utUnits units) const override;
    std::unique_ptr<mcTool> CreateOffsetTool(double offset, utUnits units) const override;
    bool IsEqual(const mcTool* other) const override;
    // Version 1, double point angle.
    void Serialize(Archive& archive) override;
    virtual int32_t GetToolTypeCode() const { return mcToolDrill; }
    double GetPointAngle() const { return m_angle; }

protected:
    bool BuildProfile() override;

private:
    double m_angle = 0.0;
};

// A tool of the user's profile.
class mcFormTool : public mcTool {
    BRANTOL_DECLARE_PERSISTENT(mcFormTool)

public:
    mcFormTool() = default;
    // An open vector becomes the profile; a closed one gives no profile.
    mcFormTool(const vdContour* contour, const mcToolData& data);
    // A copy of another form tool's profile.
    mcFormTool(const veContourData& profile, const mcToolData& data);

    std::string GetDescription() const override;
    void SetDefaultName() override;
    std::unique_ptr<mcTool> Clone(utUnits units) const override;
    // Also needs the profiles equal within 0.0001.
    bool IsEqual(const mcTool* other) const override;
    // Version 1, nothing else: the profile travels in the tool's record.
    void Serialize(Archive& archive) override;
};

// A V-bit that scratches a line of the line width.
class mcDiamondDragTool : public mcVBitTool {
    BRANTOL_DECLARE_PERSISTENT(mcDiamondDragTool)

public:
    mcDiamondDragTool();
    // The V-bit of the angle (named as one), then type 9 and a pass depth of
    // 0.99 x the profile's height at the radius.
    mcDiamondDragTool(double lineWidth, double angle, const mcToolData& data);

    std::string GetDescription() const override;
    std::unique_ptr<mcTool> Clone(utUnits units) const override;
    // The V-bit's record, then version 2 and the double line width (read
    // from version 2 on; older records keep 0.1).
    void Serialize(Archive& archive) override;
    int32_t GetToolTypeCode() const override { return mcToolDiamondDrag; }
    float GetLineWidth(utUnits units) const { return ToUnits(m_lineWidth, units); }

private:
    double m_lineWidth = 0.1;
};
