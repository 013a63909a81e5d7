#pragma once
// A cutter of one of the closed-form tool shapes, for tests and benchmarks of
// the height-map cutting: it answers the profile questions exactly and samples
// its height table the way a tool's profile table is sampled (4 samples per
// 0.01 of radius, three repeated entries at the end).

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <numbers>
#include <string>
#include <vector>

#include "machining/height_map_cutter.h"

namespace testcut {

enum class Shape {
    BallNose,           // sphere of the tool radius
    EndMill,            // flat
    VBit,               // cone
    Engraving,          // flat tip, then cone
    RadiusedEngraving,  // round tip, then cone
    Drill,              // a cone cut through the sampled table only
};

struct ShapeSpec {
    Shape shape = Shape::EndMill;
    float radius = 3.0f;        // tool radius, mm
    double angleDeg = 90.0;     // included angle of the conical shapes
    float tipRadius = 0.0f;     // flat radius (engraving) or tip radius (radiused engraving)
};

class ShapeCutter : public mcHeightMapCutter {
public:
    explicit ShapeCutter(const ShapeSpec& spec) : m_spec(spec)
    {
        m_slope = mcConeSlope(spec.angleDeg);
        m_roundCone = mcMakeRoundCone(spec.angleDeg, spec.tipRadius);
        m_height = ExactHeight(spec.radius) + 6.0f * spec.radius;  // shank above the cutting edge
        const int count = std::max(100, 4 * int(std::lround(spec.radius / 0.01f)));
        const float step = spec.radius / float(count);
        m_samples.resize(size_t(count) + 3);
        for (int k = 0; k < count; ++k)
            m_samples[size_t(k)] = ExactHeight(float(k) * step);
        m_samples[size_t(count)] = m_samples[size_t(count) + 1] = m_samples[size_t(count) + 2] =
            m_samples[size_t(count) - 1];
        m_table = {m_samples.data(), count, step};
        BuildDisplayOutlines();
    }

    // The exact height of the tool's surface above its tip at distance r.
    float ExactHeight(float r) const
    {
        const float R = m_spec.radius;
        r = std::min(r, R);
        switch (m_spec.shape) {
        case Shape::BallNose:
            return R - std::sqrt(std::max(0.0f, R * R - r * r));
        case Shape::EndMill:
            return 0.0f;
        case Shape::VBit:
        case Shape::Drill:
            return m_slope * r;
        case Shape::Engraving:
            return r <= m_spec.tipRadius ? 0.0f : (r - m_spec.tipRadius) * m_slope;
        case Shape::RadiusedEngraving:
            if (r <= m_roundCone.tangentRadius)
                return m_spec.tipRadius - std::sqrt(std::max(0.0f, m_spec.tipRadius * m_spec.tipRadius - r * r));
            return (r - m_roundCone.tangentRadius) * m_slope + m_roundCone.tangentHeight;
        }
        return 0.0f;
    }

    // The exact radius at a height above the tip (the inverse of ExactHeight,
    // the largest radius at that height), capped at the tool radius.
    float ExactRadius(float h) const
    {
        const float R = m_spec.radius;
        float r = R;
        switch (m_spec.shape) {
        case Shape::BallNose:
            r = h >= R ? R : std::sqrt(std::max(0.0f, R * R - (R - h) * (R - h)));
            break;
        case Shape::EndMill:
            r = R;
            break;
        case Shape::VBit:
        case Shape::Drill:
            r = h / m_slope;
            break;
        case Shape::Engraving:
            r = m_spec.tipRadius + h / m_slope;
            break;
        case Shape::RadiusedEngraving: {
            const float Rt = m_spec.tipRadius;
            r = h <= m_roundCone.tangentHeight ? std::sqrt(std::max(0.0f, Rt * Rt - (Rt - h) * (Rt - h)))
                                               : m_roundCone.tangentRadius + (h - m_roundCone.tangentHeight) / m_slope;
            break;
        }
        }
        return std::min(r, R);
    }

    int CutterTypeCode() const override
    {
        switch (m_spec.shape) {
        case Shape::BallNose: return 0;
        case Shape::EndMill: return 1;
        case Shape::VBit: return 3;
        case Shape::Engraving: return 4;
        case Shape::RadiusedEngraving: return 5;
        case Shape::Drill: return 6;
        }
        return 0;
    }
    float CutterRadius() const override { return m_spec.radius; }
    bool CutterInMM() const override { return true; }
    float ProfileRadiusAtDepth(float height, utUnits units) const override
    {
        const bool inMM = utInMM(units);
        const float inTool = inMM ? height : height * kMmPerInchF;
        if (inTool > m_height)
            return mcBeyondProfile;
        const float r = ExactRadius(inTool);
        return inMM ? r : r / kMmPerInchF;
    }
    // A chunk of a move's depths at once, each answered as above without a
    // call through the table of virtuals.
    void ProfileRadiiAtDepths(std::span<const float> heights, utUnits units, std::span<float> radii) const override
    {
        for (size_t k = 0; k < heights.size(); ++k)
            radii[k] = ShapeCutter::ProfileRadiusAtDepth(heights[k], units);
    }
    mcProfileTable HeightAtRadiusTable() const override { return m_table; }
    bool ApproximateProfile(std::vector<gePoint2>& points) const override
    {
        points.clear();
        constexpr int kPieces = 24;
        for (int k = 0; k <= kPieces; ++k) {
            const float r = m_spec.radius * float(k) / kPieces;
            points.emplace_back(r, ExactHeight(r));
        }
        points.emplace_back(m_spec.radius, m_height);
        points.emplace_back(0.0, m_height);
        return true;
    }

    bool StampOnZMap(const gePoint3& tip, const mcCellWindow& window, double radiusSquared,
                     rlfRelief& grid) override
    {
        switch (m_spec.shape) {
        case Shape::BallNose:
            return mcStampCells(mcSphereProfile{m_spec.radius}, tip, window, radiusSquared, grid);
        case Shape::EndMill:
            return mcStampCells(mcFlatProfile{}, tip, window, radiusSquared, grid);
        case Shape::VBit:
            return mcStampCells(mcConeProfile{m_slope}, tip, window, radiusSquared, grid);
        case Shape::Engraving:
            return mcStampCells(mcFlatConeProfile{m_spec.tipRadius, m_slope}, tip, window, radiusSquared, grid);
        case Shape::RadiusedEngraving:
            return mcStampCells(m_roundCone, tip, window, radiusSquared, grid);
        case Shape::Drill:
            break;
        }
        return mcHeightMapCutter::StampOnZMap(tip, window, radiusSquared, grid);
    }

    // The end mill sweeps runs of stamps at once unless told to stamp each,
    // the way every run was cut before sweeps (a reference for them).
    bool SweepOnZMap(std::span<const mcSweepStamp> stamps, double radiusSquared, const mcCellWindow& block,
                     rlfRelief& grid, uint8_t* changed) override
    {
        if (m_spec.shape != Shape::EndMill || !m_sweeps)
            return false;
        return mcSweepCells(mcFlatProfile{}, stamps, radiusSquared, block, grid, changed);
    }
    bool SweepsRuns() const override { return m_spec.shape == Shape::EndMill && m_sweeps; }
    void SetSweeps(bool sweeps) { m_sweeps = sweeps; }

    float ContactHeightOnZMap(double x, double y, float startHeight, const mcCellWindow& window,
                              double radiusSquared, const rlfRelief& grid) const override
    {
        switch (m_spec.shape) {
        case Shape::BallNose:
            return mcContactCells(mcSphereProfile{m_spec.radius}, x, y, startHeight, window, radiusSquared, grid);
        case Shape::RadiusedEngraving:
            return mcContactCells(m_roundCone, x, y, startHeight, window, radiusSquared, grid);
        default:
            return mcHeightMapCutter::ContactHeightOnZMap(x, y, startHeight, window, radiusSquared, grid);
        }
    }

    const ShapeSpec& Spec() const { return m_spec; }
    float ToolHeight() const { return m_height; }

private:
    ShapeSpec m_spec;
    float m_slope = 0;
    bool m_sweeps = true;
    mcRoundConeProfile m_roundCone;
    float m_height = 0;
    std::vector<float> m_samples;
    mcProfileTable m_table;
};

// Takes the loops written for AVX-512 (where the processor has it) or those
// of every other processor while it lives, then the former again.
struct Avx512Loops {
    explicit Avx512Loops(bool use) { mcDetail::UseAvx512Loops(use); }
    ~Avx512Loops() { mcDetail::UseAvx512Loops(true); }
    Avx512Loops(const Avx512Loops&) = delete;
    Avx512Loops& operator=(const Avx512Loops&) = delete;
};

// How the moves are handed to the cutter: one CutSegment each, or batches of
// that many moves on that many worker threads.
struct Cutting {
    size_t batchMoves = 0;
    int threads = 1;
};

// Names a way of cutting in a failure's message.
inline std::string describe(const Cutting& how, bool avx512)
{
    return "batches of " + std::to_string(how.batchMoves) + " on " + std::to_string(how.threads) + " threads" +
           (avx512 ? "" : ", without the AVX-512 loops");
}

}  // namespace testcut
