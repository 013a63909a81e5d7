#pragma once
// Two groups' contours compared in every state a contour carries: the
// contours' classes, fields and cached measures, and every span's class,
// code and coordinates to the bit (an arc's bulge, a tab's heights, a
// Bezier's controls too).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/arc_span.h"
#include "core/bezier_span.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "core/tab_line_span.h"

namespace same_contours {

template <typename T>
bool sameBits(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

inline bool samePoint(const gePoint3& a, const gePoint3& b)
{
    return sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.z, b.z);
}

inline bool samePoint(const gePoint2& a, const gePoint2& b) { return sameBits(a.x, b.x) && sameBits(a.y, b.y); }

inline bool sameSpan(const vdSpan& a, const vdSpan& b)
{
    if (typeid(a) != typeid(b) || a.type != b.type || !samePoint(a.start, b.start) || !samePoint(a.end, b.end))
        return false;
    if (const auto* arc = dynamic_cast<const vdArcSpan*>(&a))
        return sameBits(arc->bulge, static_cast<const vdArcSpan&>(b).bulge);
    if (const auto* tab = dynamic_cast<const vdTabLineSpan*>(&a)) {
        const auto& other = static_cast<const vdTabLineSpan&>(b);
        return sameBits(tab->height, other.height) && sameBits(tab->startFraction, other.startFraction) &&
               sameBits(tab->endFraction, other.endFraction);
    }
    if (const auto* bezier = dynamic_cast<const vdBezierSpan*>(&a)) {
        const auto& other = static_cast<const vdBezierSpan&>(b);
        return samePoint(bezier->control1, other.control1) && samePoint(bezier->control2, other.control2);
    }
    return true;
}

// The fields first (reading the measures below caches those not cached yet,
// on both sides alike), then the measures: cached ones come back as they
// were cached.
inline void expectSameContour(vdContour& actual, vdContour& expected, const std::string& where)
{
    SCOPED_TRACE(where);
    EXPECT_EQ(typeid(actual), typeid(expected));
    EXPECT_EQ(actual.GetId(), expected.GetId());
    EXPECT_TRUE(sameBits(actual.GetTolerance(), expected.GetTolerance()));
    EXPECT_EQ(actual.GetChainMark(), expected.GetChainMark());
    EXPECT_EQ(actual.IsForcedOpen(), expected.IsForcedOpen());
    EXPECT_EQ(actual.GetGuid().toBytes(), expected.GetGuid().toBytes());
    EXPECT_EQ(actual.IsAreaValid(), expected.IsAreaValid());
    ASSERT_EQ(actual.GetSpanCount(), expected.GetSpanCount());
    auto other = expected.GetSpans().begin();
    int index = 0;
    for (const vdSpan* span : actual.GetSpans()) {
        EXPECT_TRUE(sameSpan(*span, **other)) << "span " << index;
        ++other;
        ++index;
    }
    // The walk makes the bounds on its way only where none were cached.
    std::vector<gePoint2> outline;
    geBox2 walkedBox;
    geBox2 wantedWalkedBox;
    actual.MeasureOutline(outline, &walkedBox);
    expected.MeasureOutline(outline, &wantedWalkedBox);
    EXPECT_EQ(walkedBox.IsEmpty(), wantedWalkedBox.IsEmpty()) << "bounds cached on one side only";
    EXPECT_TRUE(sameBits(actual.GetSignedArea(), expected.GetSignedArea()));
    const geBox2 box = actual.GetBounds();
    const geBox2 wanted = expected.GetBounds();
    EXPECT_TRUE(sameBits(box, wanted));
    EXPECT_TRUE(samePoint(actual.GetCentroid(), expected.GetCentroid()));
}

inline void expectSameContours(const vdContourGroup& actual, const vdContourGroup& expected)
{
    ASSERT_EQ(actual.GetCount(), expected.GetCount());
    auto other = expected.GetContours().begin();
    int index = 0;
    for (vdContour* contour : actual.GetContours()) {
        expectSameContour(*contour, **other, "contour " + std::to_string(index));
        ++other;
        ++index;
    }
}

}  // namespace same_contours
