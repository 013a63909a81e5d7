/*
 * Checks that contours packed into a vdPackedContours come out as they went in, down to the bits
 * of their coordinates and the measures they had cached. Each Case builds a group; the round-trip
 * test builds it twice, packs one copy through AddGroup, unpacks it with UnpackInto and compares
 * it with the other copy. A second test packs several groups into two stores, appends one store to
 * the other and checks the order. Packing consumes the group and unpacking empties the store, so
 * what is expected must be made or cloned beforehand.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/arc_span.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "core/line_span.h"
#include "core/packed_contours.h"
#include "core/tab_line_span.h"
#include "tests/support/same_contours.h"

namespace packed_contours_test {

// A contour of a class of its own, which the store keeps whole.
class MarkedContour : public vdContour {
public:
    MarkedContour(int id, double tolerance, int mark) : vdContour(id, tolerance), mark(mark) {}
    // Data that vdContour knows nothing of: it survives only if the object itself is kept and not
    // rebuilt from its spans.
    int mark;
};

// An offset walk's contour: lines and arcs joined end to start.
std::unique_ptr<vdContour> walked(int id, double x, double y, double tolerance = 0.01)
{
    // Five spans form a closed loop. Each start repeats the expression of the previous end, so the
    // two are the same double and not merely close.
    auto contour = std::make_unique<vdContour>(id, tolerance);
    contour->JoinLine({x, y, 0.0}, {x + 3.1234567, y + 0.0001, 0.0});
    contour->JoinArc({x + 3.1234567, y + 0.0001, 0.0}, {x + 4.2, y + 1.1, 0.0}, 0.9);
    contour->JoinLine({x + 4.2, y + 1.1, 0.0}, {x + 4.2, y + 5.7, 0.0});
    contour->JoinArc({x + 4.2, y + 5.7, 0.0}, {x + 1.0, y + 5.7, 0.0}, -0.97);
    contour->JoinLine({x + 1.0, y + 5.7, 0.0}, {x, y, 0.0});
    return contour;
}

// The span at the index replaced by another (its start need not meet the
// span before).
void replaceSpan(vdContour& contour, int index, vdSpan* span)
{
    vdSpanPosition position = contour.GetHeadPosition();
    // Steps over the spans before the wanted one; index 0 takes no step, and the index must be
    // below the number of spans.
    for (int k = 0; k < index; ++k)
        contour.GetNextSpan(position);
    // Fetched before the replacement, after which the contour no longer leads to it. It is deleted
    // only once the new span is in place, so the contour never holds a freed pointer.
    vdSpan* old = contour.GetSpanAt(position);
    ASSERT_TRUE(contour.SetSpanAt(position, span));
    delete old;
}

struct Case {
    const char* name;
    // Must give equal contours on each call, since one result is packed and the other serves as
    // the expectation.
    std::function<std::unique_ptr<vdContourGroup>()> make;
};

const Case kCases[] = {
    {"offset walks: lines, arcs, a lone point, ids in a row",
     [] {
         auto group = std::make_unique<vdContourGroup>(true);
         group->AddContour(walked(4, 10.0, 20.0).release());
         group->AddContour(walked(5, 123.456, -7.25).release());
         auto point = std::make_unique<vdContour>(6, 0.01);
         point->MoveTo({55.5, 66.6, -0.3});
         group->AddContour(point.release());
         // The id jumps from 6 to 9 and the tolerance changes as well, after three contours with
         // consecutive ids and one tolerance.
         group->AddContour(walked(9, 0.1, 0.2, 0.002).release());
         return group;
     }},
    {"every line and arc code, bulges beyond the clamp and of no size",
     [] {
         auto group = std::make_unique<vdContourGroup>(true);
         auto contour = walked(1, 0.0, 0.0);
         const int lineCodes[] = {2, 3, 4, 8, 9, 40};
         for (const int code : lineCodes) {
             // A copy of the end point, taken afresh on each pass because the line added below
             // moves the contour's end.
             const gePoint3 end = contour->GetEndPoint();
             contour->AddLine(end, {end.x + 1.0, end.y + 0.5 * code, 0.0}, code);
         }
         for (const int code : {vdSpanArcLeadIn, vdSpanArcLeadOut}) {
             const gePoint3 end = contour->GetEndPoint();
             contour->AddArc(end, {end.x + 2.0, end.y, 0.0}, 0.5, code);
         }
         // Bulges as a walk may leave them, beyond what the constructor takes.
         int index = 0;
         // The index advances on arcs alone: the first of the four gets 1.75, the other three
         // -0.0. As -0.0 == 0.0, a lost sign would show only in a comparison of bits.
         for (vdSpan* span : contour->GetSpans()) {
             if (auto* arc = dynamic_cast<vdArcSpan*>(span))
                 arc->bulge = index++ == 0 ? 1.75 : -0.0;
         }
         group->AddContour(contour.release());
         return group;
     }},
    {"gaps between spans, heights that vary, odd coordinates",
     [] {
         auto group = std::make_unique<vdContourGroup>(true);
         auto varying = std::make_unique<vdContour>(3, 0.01);
         varying->AddLine({0.0, 0.0, -1.5}, {1.0, 0.0, -1.25});
         varying->LineTo({1.0, 1.0, -1.0});
         varying->ArcTo({0.0, 1.0, -0.75}, 0.3);
         // Starts at (1.5, 0.25, -0.5) although the span before ends at (1.0, 0.0, -1.25), so a
         // store that took each start from the previous end would lose it. Its own end still meets
         // the arc that follows.
         replaceSpan(*varying, 1, new vdLineSpan({1.5, 0.25, -0.5}, {1.0, 1.0, -1.0}));
         group->AddContour(varying.release());
         // One height but for a z of -0.0: not one height to the bit.
         auto signedZero = walked(4, 2.0, 2.0);
         replaceSpan(*signedZero, 2, new vdLineSpan({6.2, 3.1, -0.0}, {6.2, 7.7, 0.0}));
         group->AddContour(signedZero.release());
         auto odd = std::make_unique<vdContour>(-3, 1e-9);
         odd->AddLine({-0.0, 1e-310, 0.25}, {1e300, -1e300, 0.25});
         // One representable step below 1e300, and the smallest positive double: rounding either
         // coordinate, or flushing tiny values to zero, would change it.
         odd->LineTo({std::nextafter(1e300, 0.0), 4.9e-324, 0.25});
         // NaN is unequal even to itself, so == cannot confirm that this coordinate came back.
         replaceSpan(*odd, 1, new vdLineSpan({std::numeric_limits<double>::quiet_NaN(), -0.0, 0.25},
                                             {std::nextafter(1e300, 0.0), 4.9e-324, 0.25}));
         group->AddContour(odd.release());
         return group;
     }},
    {"fields and measures cached before the tolerance changed",
     [] {
         auto group = std::make_unique<vdContourGroup>(true);
         for (int k = 0; k < 3; ++k) {
             // Ids run down, 100, 93, 86, so the difference from one contour to the next is
             // negative.
             auto contour = walked(100 - 7 * k, 30.0 * k, 1.0, 2.0);
             // Cached at a coarse tolerance: measured afresh they would differ.
             contour->GetSignedArea();
             contour->GetBounds();
             contour->GetCentroid();
             contour->SetTolerance(0.001 * (k + 1));
             // The flags vary independently over the three contours: the chain mark is off for the
             // second, and only the third is forced open. The first keeps the GUID it was created
             // with, and the last byte tells the other two GUIDs apart.
             contour->SetChainMark(k != 1);
             contour->SetForcedOpen(k == 2);
             if (k != 0) {
                 const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, uint8_t(k)};
                 contour->SetGuid(GUID::fromBytes(bytes));
             }
             group->AddContour(contour.release());
         }
         return group;
     }},
    {"kept whole: a tab, a Bezier and a contour of its own class",
     [] {
         auto group = std::make_unique<vdContourGroup>(true);
         auto tabbed = walked(1, 0.0, 0.0);
         tabbed->ConvertSpanToTab(tabbed->GetFirstSpan(), 1.25);
         // The conversion puts a new span in the contour, so the tab is looked up again by its
         // type before its fractions are set.
         for (vdSpan* span : tabbed->GetSpans()) {
             if (auto* tab = dynamic_cast<vdTabLineSpan*>(span))
                 tab->SetFractions(0.25, 0.75);
         }
         const gePoint3 end = tabbed->GetEndPoint();
         tabbed->BezierTo({end.x + 3.0, end.y, 0.0}, {end.x + 1.0, end.y + 2.0}, {end.x + 2.0, end.y - 2.0});
         group->AddContour(tabbed.release());
         auto marked = std::make_unique<MarkedContour>(8, 0.02, 77);
         marked->AddLine({0.0, 0.0, 0.0}, {5.0, 5.0, 0.0});
         group->AddContour(marked.release());
         // Ids and tolerances go on from the packed contour before it.
         group->AddContour(walked(2, 9.0, 9.0).release());
         return group;
     }},
};

class PackedContoursRoundTrip : public testing::TestWithParam<Case> {};

// Packed and unpacked, every contour comes back as it was made.
TEST_P(PackedContoursRoundTrip, GivesTheContoursBackExactly)
{
    const Case& c = GetParam();
    // Built separately because AddGroup takes ownership of the group it is given, leaving nothing
    // to compare with afterwards.
    auto expected = c.make();
    vdPackedContours packed;
    std::vector<uint8_t> scratch;
    packed.AddGroup(c.make(), scratch);
    EXPECT_EQ(packed.GetCount(), size_t(expected->GetCount()));
    vdContourGroup unpacked(true);
    packed.UnpackInto(unpacked);
    EXPECT_TRUE(packed.IsEmpty());
    same_contours::expectSameContours(unpacked, *expected);
    for (vdContour* contour : unpacked.GetContours()) {
        // The cast finds contours that came back in their own class; plain ones are passed over.
        if (auto* marked = dynamic_cast<MarkedContour*>(contour)) {
            EXPECT_EQ(marked->mark, 77);
        }
    }
}

// GoogleTest does not accept the spaces and commas of the case names in a test name, so tests are
// numbered from case0 in table order.
INSTANTIATE_TEST_SUITE_P(Kinds, PackedContoursRoundTrip, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

// Groups packed one after another and stores appended come back in their
// order, after what the receiving group holds.
TEST(PackedContours, StoresAppendInOrder)
{
    std::vector<uint8_t> scratch;
    vdPackedContours first;
    vdPackedContours second;
    auto expected = std::make_unique<vdContourGroup>(true);
    expected->AddContour(walked(0, -5.0, -5.0).release());
    for (int k = 0; k < 6; ++k) {
        auto group = std::make_unique<vdContourGroup>(true);
        group->AddContour(walked(k, 10.0 * k, 0.0).release());
        group->AddContour(walked(k + 100, 10.0 * k, 10.0).release());
        group->AddContour(std::make_unique<vdContour>(7, 0.01).release());  // empty: dropped
        // Cloned before the group is moved into a store below, which ends this test's access to
        // its contours.
        for (vdContour* contour : group->GetContours())
            expected->AddContour(contour->Clone());
        (k < 3 ? first : second).AddGroup(std::move(group), scratch);
    }
    // The first store holds groups 0 to 2 and the second 3 to 5, so appending in this direction
    // restores the order in which the clones were collected.
    first.Append(std::move(second));
    EXPECT_TRUE(second.IsEmpty());
    // Six groups with two filled contours each; the empty ones do not count.
    EXPECT_EQ(first.GetCount(), 12u);
    vdContourGroup unpacked(true);
    // Matches the contour that was put first in the expected group, and shows that unpacking adds
    // after existing contours and does not replace them.
    unpacked.AddContour(walked(0, -5.0, -5.0).release());
    first.UnpackInto(unpacked);
    same_contours::expectSameContours(unpacked, *expected);
}

}  // namespace packed_contours_test
