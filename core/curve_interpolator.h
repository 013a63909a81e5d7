#pragma once
// A sampled profile curve: a tool's side profile (a path-data block that
// starts at the origin) turned into a table of samples along one axis, so
// that the depth at a radius and the radius at a depth are table lookups with
// linear interpolation.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/persistent.h"

class veContourData;

// The smallest and largest sample of a curve.
struct utCurveRange {
    float minimum = 0;
    float maximum = 0;
};

class utCurveInterpolator : public PersistentObject {
    BRANTOL_DECLARE_PERSISTENT(utCurveInterpolator)

public:
    // Marks a sample that no part of the profile has set.
    static constexpr float kEmptySample = 9999999.0f;
    // More samples than this only come from degenerate sizes or tolerances;
    // such a profile gives an empty curve rather than a huge table.
    static constexpr int32_t kMaxSamples = 1 << 24;

    // The empty curve: no samples, no table.
    utCurveInterpolator() = default;
    // Samples the profile along x (values are y) or, with alongY, along y
    // (values are x), at the tolerance (profile units). Where several parts of
    // the profile cover a sample it keeps the smallest value with keepMinimum,
    // else the largest. Empty for a missing profile or one without spans, a
    // tolerance of 0 or below, a profile whose lowest x or y is not 0 (within
    // 1e-14), or one with no extent along the axis.
    utCurveInterpolator(const veContourData* profile, bool alongY, double tolerance, bool keepMinimum);

    // A copy with its own table; null when memory cannot be had.
    std::unique_ptr<utCurveInterpolator> Clone() const;

    bool IsEmpty() const { return m_count == 0; }
    float GetExtent() const { return m_extent; }
    float GetStep() const { return m_step; }
    int32_t GetCount() const { return m_count; }
    // The count samples and the three entries after them that repeat the last.
    const std::vector<float>& GetTable() const { return m_table; }

    // The value at x (0 <= x <= extent) by linear interpolation between the
    // two samples around it. Outside that range the end samples hold (x below
    // 0 reads the first, x past the extent the last), so no lookup leaves the
    // table. An empty curve gives 0.
    double Evaluate(double x) const;
    // The smallest and largest of the samples; none for an empty curve.
    std::optional<utCurveRange> GetRange() const;
    // Multiplies the extent, the step and every table entry (units change).
    void Scale(double factor);

    // Version 1: int32 version, float extent, float step, int32 count, then
    // count raw floats when count > 0.
    void Serialize(Archive& archive) override;

private:
    void setTail();

    float m_extent = 0;
    float m_step = 0;
    int32_t m_count = 0;
    std::vector<float> m_table;  // m_count + 3 entries, or none
};
