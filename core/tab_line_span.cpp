/*
 * Stores, copies, splits and applies the height of a tab span whose lift may ramp from one end to
 * the other. The fractions weight the height at each end, and a split interpolates them so that
 * both pieces keep the same ramp.
 */
#include "core/tab_line_span.h"

#include <algorithm>

#include "platform/archive.h"

BRANTOL_IMPLEMENT_PERSISTENT(vdTabLineSpan, vdLineSpan, 1)

void vdTabLineSpan::Serialize(Archive& archive)
{
    vdLineSpan::Serialize(archive);
    if (archive.IsStoring()) {
        archive << int32_t{2} << height << startFraction << endFraction;
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version > 2) {
        throwWrongVersion("vdTabLineSpan::Serialize");
    }
    archive >> height;
    if (version >= 2) {
        archive >> startFraction >> endFraction;
    } else {
        // A version 1 record has no fractions; full height at both ends stands in for them.
        startFraction = endFraction = 1.0;
    }
}

std::unique_ptr<vdSpan> vdTabLineSpan::Clone() const
{
    // The fractions travel with the copy: a clone of a ramped tab piece must
    // raise its ends as the original does.
    auto copy = std::make_unique<vdTabLineSpan>(start, end, height);
    copy->startFraction = startFraction;
    copy->endFraction = endFraction;
    return copy;
}

bool vdTabLineSpan::SplitAt(double t, std::unique_ptr<vdSpan>& first, std::unique_ptr<vdSpan>& second) const
{
    // A value, true or false, is the final answer; only an empty optional leads on to the split
    // below.
    if (const std::optional<bool> whole = splitAtEnd(t, first, second)) {
        return *whole;
    }
    const gePoint3 middle = pointAt3D(t);
    // Linear along the span: fractions 0.2 and 1.0 split at t = 0.25 meet at 0.2 + 0.25 * 0.8 =
    // 0.4.
    const double middleFraction = startFraction + t * (endFraction - startFraction);
    auto firstTab = std::make_unique<vdTabLineSpan>(start, middle, height);
    auto secondTab = std::make_unique<vdTabLineSpan>(middle, end, height);
    firstTab->SetFractions(startFraction, middleFraction);
    secondTab->SetFractions(middleFraction, endFraction);
    first = std::move(firstTab);
    second = std::move(secondTab);
    return true;
}

void vdTabLineSpan::SetFractions(double startShare, double endShare)
{
    startFraction = std::clamp(startShare, 0.0, 1.0);
    endFraction = std::clamp(endShare, 0.0, 1.0);
}

void vdTabLineSpan::ApplyHeights(bool absolute)
{
    gePoint3 newStart = start;
    gePoint3 newEnd = end;
    if (absolute) {
        newStart.z = startFraction * height;
        newEnd.z = endFraction * height;
    } else {
        // Adds to the present z, so a second call raises the ends again, whereas the absolute
        // branch gives the same result each time.
        newStart.z += startFraction * height;
        newEnd.z += endFraction * height;
    }
    SetStart(newStart);
    SetEnd(newEnd);
}
