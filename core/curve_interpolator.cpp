/*
 * Walks a profile twice, once for its bounds and once to fill an evenly spaced table of floats,
 * then answers lookups by interpolating between neighbouring entries. An m_count of 0 means an
 * empty curve, and Evaluate and GetRange test it before touching the table. Construction and
 * loading both fill a local table first, hand it over at the end and finish with setTail, whose
 * three extra entries let Evaluate read one entry ahead without a bounds check. Those entries are
 * derived data, so Serialize stores only the samples.
 */
#include "core/curve_interpolator.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/contour_data.h"
#include "platform/archive.h"

BRANTOL_IMPLEMENT_PERSISTENT(utCurveInterpolator, PersistentObject, 1)

namespace {

constexpr int32_t kCurveVersion = 1;
// A profile starts at the origin when its lowest x and y are this close to 0.
constexpr double kOriginTolerance = 1e-14;
// Fewer samples than this are raised to kMinimumSamples.
constexpr int32_t kFewestSamples = 97;
constexpr int32_t kMinimumSamples = 100;
// Bounds start from these before the first point is seen.
constexpr double kBoundsStart = 999999;

// floor(v + 0.5) clamped to [0, count - 1], in double so that a huge or
// undefined position cannot overflow the conversion.
int32_t sampleIndex(double position, int32_t count)
{
    const double rounded = std::floor(position + 0.5);
    if (!(rounded > 0)) {
        return 0;
    }
    if (rounded >= count - 1) {
        return count - 1;
    }
    return static_cast<int32_t>(rounded);
}

}  // namespace

utCurveInterpolator::utCurveInterpolator(const veContourData* profile, bool alongY, double tolerance,
                                         bool keepMinimum)
{
    // Written as !(tolerance > 0) so that a NaN tolerance is refused too. Each early return in
    // this constructor leaves the members at their defaults, which is the empty curve.
    if (profile == nullptr || profile->IsEmpty() || !(tolerance > 0)) {
        return;
    }

    double minX = kBoundsStart, minY = kBoundsStart, maxX = -kBoundsStart, maxY = -kBoundsStart;
    // The bounds pass uses a quarter of the sampling tolerance, so the extent is measured on a
    // finer approximation than the one sampled below.
    const bool measured = profile->ForEachApproximatedPoint(
        [&](double x, double y, int, const veContourRecord&, bool) {
            minX = std::min(minX, x);
            minY = std::min(minY, y);
            maxX = std::max(maxX, x);
            maxY = std::max(maxY, y);
            return true;
        },
        tolerance / 4, false);
    // If no point was visited, the minimums still hold kBoundsStart and fail this test as well.
    if (!measured || std::fabs(minX) > kOriginTolerance || std::fabs(minY) > kOriginTolerance) {
        return;
    }

    const double extent = alongY ? maxY : maxX;
    const double ratio = std::round(extent / tolerance);
    // A profile flat along the axis has no samples to take; one far larger
    // than its tolerance would need an unreasonable table.
    if (!(extent > 0) || !(ratio <= kMaxSamples / 4)) {
        return;
    }
    // The limit on ratio keeps this cast and product in range. Extent 10 at tolerance 0.1 gives
    // ratio 100 and 400 samples, 0.025 apart; extent 2 gives 80, which is raised to 100.
    int32_t count = 4 * static_cast<int32_t>(ratio);
    if (count < kFewestSamples) {
        count = kMinimumSamples;
    }
    std::vector<float> table;
    try {
        table.assign(static_cast<size_t>(count) + 3, kEmptySample);
    } catch (const std::bad_alloc&) {
        return;
    }
    const float extentValue = static_cast<float>(extent);
    const float stepValue = static_cast<float>(extent / count);
    // Sampling divides by the same rounded float step that Evaluate later uses, so both map a
    // position to the same index.
    const double step = stepValue;

    // The first value replaces the marker whatever its size; after that only a smaller or larger
    // one does, depending on keepMinimum.
    const auto offer = [&](double value, int32_t index) {
        float& sample = table[static_cast<size_t>(index)];
        if (sample == kEmptySample || (keepMinimum ? value < sample : value > sample)) {
            sample = static_cast<float>(value);
        }
    };
    bool first = true;
    double previousAlong = 0, previousValue = 0;
    const bool sampled = profile->ForEachApproximatedPoint(
        [&](double x, double y, int, const veContourRecord&, bool) {
            const double along = alongY ? y : x;
            const double value = alongY ? x : y;
            if (!first) {
                const double a = previousAlong, b = previousValue, c = along, d = value;
                if (c - a < step) {
                    // Less than one sample forward, or backwards: the piece's
                    // mean goes to the samples at both its ends.
                    const double mean = (b + d) / 2;
                    offer(mean, sampleIndex(a / step, count));
                    offer(mean, sampleIndex(c / step, count));
                } else {
                    const int32_t g = sampleIndex(a / step, count);
                    const int32_t l = sampleIndex(c / step, count);
                    for (int32_t k = 0; k <= l - g; ++k) {
                        // Values are spread evenly over the indices, so the end samples get
                        // exactly b and d: from 2 at sample 10 to 4 at sample 14, sample 11 gets
                        // 2.5. Both ends can share an index where sampleIndex clamps to the last
                        // sample, and the l == g test then avoids dividing by zero.
                        offer(l == g ? b : b + k * (d - b) / (l - g), g + k);
                    }
                }
            }
            first = false;
            previousAlong = along;
            previousValue = value;
            return true;
        },
        tolerance, false);
    if (!sampled) {
        return;
    }

    // Beyond the profile's last reach the last filled value holds; gaps
    // between filled samples keep the marker.
    const auto samplesEnd = table.begin() + count;
    const auto lastFilled = std::find_if(std::make_reverse_iterator(samplesEnd), table.rend(),
                                         [](float sample) { return sample != kEmptySample; });
    if (lastFilled != table.rend()) {
        // base() points just past the last filled sample: with 100 samples and 97 the last one
        // filled, 98 and 99 take its value.
        std::fill(lastFilled.base(), samplesEnd, *lastFilled);
    }
    m_extent = extentValue;
    m_step = stepValue;
    m_count = count;
    m_table = std::move(table);
    setTail();
}

// Needs m_count above 0 and a table of m_count + 3 entries already in place.
void utCurveInterpolator::setTail()
{
    const float last = m_table[static_cast<size_t>(m_count) - 1];
    for (int32_t i = 0; i < 3; ++i) {
        m_table[static_cast<size_t>(m_count + i)] = last;
    }
}

std::unique_ptr<utCurveInterpolator> utCurveInterpolator::Clone() const
{
    try {
        return std::make_unique<utCurveInterpolator>(*this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

double utCurveInterpolator::Evaluate(double x) const
{
    if (m_count == 0) {
        return 0;
    }
    double position = x / m_step;
    // Keep the lookup inside the table: the three repeated entries after the
    // samples hold the last value a little past the end.
    if (!(position > 0)) {
        position = 0;
    } else if (position > m_count + 1) {
        // At this limit i is m_count + 1 and i + 1 is the table's last entry.
        position = m_count + 1;
    }
    const int32_t i = static_cast<int32_t>(position);
    const double low = m_table[static_cast<size_t>(i)];
    const double high = m_table[static_cast<size_t>(i) + 1];
    return low + (high - low) * (position - i);
}

std::optional<utCurveRange> utCurveInterpolator::GetRange() const
{
    if (m_count == 0) {
        return std::nullopt;
    }
    const auto samples = std::minmax_element(m_table.begin(), m_table.begin() + m_count);
    return utCurveRange{*samples.first, *samples.second};
}

// Step and values scale together, so a converted x finds the same position: with factor 25.4 a
// step of 0.02 becomes 0.508, and 2.54 lands on position 5 as 0.1 did.
void utCurveInterpolator::Scale(double factor)
{
    m_extent = static_cast<float>(m_extent * factor);
    m_step = static_cast<float>(m_step * factor);
    for (float& entry : m_table) {
        entry = static_cast<float>(entry * factor);
    }
}

void utCurveInterpolator::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        archive << kCurveVersion << m_extent << m_step << m_count;
        if (m_count > 0) {
            archive.Write(m_table.data(), static_cast<size_t>(m_count) * sizeof(float));
        }
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version != kCurveVersion) {
        throwWrongVersion("utCurveInterpolator::Serialize");
    }
    float extent = 0, step = 0;
    int32_t count = 0;
    archive >> extent >> step >> count;
    m_extent = extent;
    m_step = step;
    // Emptied before the steps that can throw, so a failed load leaves a curve without samples
    // rather than a count that disagrees with the table.
    m_count = 0;
    m_table.clear();
    if (count <= 0) {
        return;
    }
    // Asked before allocating, with the byte count in 64 bits because four times a large int32
    // count would overflow 32.
    archive.RequireAvailable(static_cast<uint64_t>(count) * sizeof(float));
    std::vector<float> table;
    try {
        table.resize(static_cast<size_t>(count) + 3);
    } catch (const std::bad_alloc&) {
        throw TextException("utCurveInterpolator::Serialize - out of memory");
    }
    archive.Read(table.data(), static_cast<size_t>(count) * sizeof(float));
    m_count = count;
    m_table = std::move(table);
    setTail();
}
