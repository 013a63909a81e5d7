#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "contour_shapes.h"
#include "core/arc_span.h"
#include "core/bezier_span.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "core/contour_group_free.h"
#include "core/contour_operations.h"
#include "core/drawable_contour_group.h"
#include "core/line_span.h"
#include "core/tab_line_span.h"
#include "platform/app_services.h"
#include "platform/services.h"
#include "platform/worker_threads.h"

namespace {

using namespace contour_shapes;

std::unique_ptr<vdContourGroup> groupOf(std::vector<std::unique_ptr<vdContour>> contours,
                                        bool owns = true)
{
    auto group = std::make_unique<vdContourGroup>(owns);
    for (auto& contour : contours) {
        group->AddContour(contour.release());
    }
    return group;
}

TEST(ContourGroup, EmptyContoursAreNeverStored)
{
    vdContourGroup owning;
    EXPECT_TRUE(owning.AddContour(new vdContour));  // deleted (ASan would see a leak otherwise)
    EXPECT_TRUE(owning.AddContourAtHead(new vdContour));
    EXPECT_TRUE(owning.AddContour(nullptr));
    EXPECT_TRUE(owning.IsEmpty());

    // A borrowing group leaves an empty contour to its owner.
    vdContour borrowed;
    {
        vdContourGroup borrowing(false);
        EXPECT_TRUE(borrowing.AddContour(&borrowed));
        EXPECT_TRUE(borrowing.IsEmpty());
    }
    EXPECT_TRUE(borrowed.AddLine2D({0, 0}, {1, 1}));

    // A borrowing group never deletes what it holds.
    auto square = rectangle(0, 0, 1, 1);
    {
        vdContourGroup borrowing(false);
        borrowing.AddContour(square.get());
        EXPECT_EQ(borrowing.GetCount(), 1);
        EXPECT_EQ(borrowing.RemoveOpenAndEmptyAreas(), 0);
    }
    EXPECT_EQ(square->GetSpanCount(), 4);
}

TEST(ContourGroup, MembershipAndQueries)
{
    std::vector<std::unique_ptr<vdContour>> contours;
    contours.push_back(rectangle(0, 0, 2, 2));
    contours.push_back(polyline({{5, 5}, {6, 7}}, false));
    auto group = groupOf(std::move(contours));
    auto curve = std::make_unique<vdContour>();
    curve->AddBezier2D({-1, -1}, {0, -3}, {0, 0}, {1, -2});
    vdContour* curvePointer = curve.get();
    group->AddContourAtHead(curve.release());
    EXPECT_EQ(group->GetFirstContour(), curvePointer);
    EXPECT_EQ(group->CountOpenContours(), 2);
    EXPECT_TRUE(group->HasBezier());
    geBox2 box(gePoint2(10, 10), gePoint2(10, 10));
    group->ExtendBounds(box);
    EXPECT_EQ(box.maxX, 10);
    EXPECT_LE(box.minY, -2.25);
    EXPECT_EQ(box.minX, -1);

    std::unique_ptr<vdContour> first(group->RemoveFirstContour());
    EXPECT_EQ(first.get(), curvePointer);
    auto other = std::make_unique<vdContourGroup>();
    other->AddContour(rectangle(3, 3, 4, 4).release());
    EXPECT_TRUE(group->TakeContours(other.release()));
    EXPECT_EQ(group->GetCount(), 3);
    EXPECT_FALSE(group->TakeContours(nullptr));
    EXPECT_TRUE(group->RemoveLargestContour());
    EXPECT_EQ(group->GetCount(), 2);
    EXPECT_EQ(group->RemoveOpenAndEmptyAreas(), 1);
    ASSERT_EQ(group->GetCount(), 1);
    EXPECT_EQ(group->GetFirstContour()->GetStartPoint(), gePoint3(3, 3, 0));
    EXPECT_FALSE(vdContourGroup().RemoveLargestContour());
}

// Splicing a group emptied of its empty contours gives what taking it
// contour by contour gives: the same contours, in order, the empty ones
// gone; the other group is deleted (ASan sees a leak or a double free).
TEST(ContourGroup, SpliceMatchesTakeOnceEmptyContoursAreGone)
{
    for (const int emptied : {-1, 0, 2, 4}) {
        SCOPED_TRACE(emptied);
        std::vector<vdContour*> taken[2];
        std::unique_ptr<vdContourGroup> targets[2];
        for (int way = 0; way < 2; ++way) {
            targets[way] = groupOf([] {
                std::vector<std::unique_ptr<vdContour>> first;
                first.push_back(rectangle(0, 0, 1, 1));
                return first;
            }());
            auto other = std::make_unique<vdContourGroup>();
            for (int k = 0; k < 5; ++k)
                other->AddContour(rectangle(k + 2, 0, k + 3, 1).release());
            // A contour emptied after it was stored (AddContour keeps none).
            int position = 0;
            for (vdContour* contour : other->GetContours()) {
                if (position++ == emptied)
                    contour->Clear();
            }
            for (vdContour* contour : other->GetContours()) {
                if (!contour->IsEmpty())
                    taken[way].push_back(contour);
            }
            if (way == 0) {
                EXPECT_TRUE(targets[way]->TakeContours(other.release()));
            } else {
                other->RemoveEmptyContours();
                EXPECT_EQ(other->GetCount(), int(taken[way].size()));
                EXPECT_TRUE(targets[way]->SpliceContours(other.release()));
            }
        }
        ASSERT_EQ(targets[0]->GetCount(), targets[1]->GetCount());
        std::vector<gePoint3> starts[2];
        for (int way = 0; way < 2; ++way) {
            std::vector<vdContour*> held(targets[way]->GetContours().begin(), targets[way]->GetContours().end());
            ASSERT_EQ(held.size(), taken[way].size() + 1);
            // The other group's contours themselves, after the first one.
            EXPECT_TRUE(std::equal(taken[way].begin(), taken[way].end(), held.begin() + 1));
            for (vdContour* contour : held)
                starts[way].push_back(contour->GetStartPoint());
        }
        EXPECT_EQ(starts[0], starts[1]);
    }
    vdContourGroup group;
    EXPECT_FALSE(group.SpliceContours(nullptr));
    EXPECT_FALSE(group.SpliceContours(&group));
}

TEST(ContourGroup, RemoveDuplicates)
{
    const double t = 0.1;
    // Two identical squares: the second goes.
    std::vector<std::unique_ptr<vdContour>> same;
    same.push_back(rectangle(0, 0, 1, 1));
    same.push_back(rectangle(0, 0, 1, 1));
    vdContour* kept = same[0].get();
    auto group = groupOf(std::move(same));
    EXPECT_EQ(group->RemoveDuplicates(t), 1);
    ASSERT_EQ(group->GetCount(), 1);
    EXPECT_EQ(group->GetFirstContour(), kept);

    // Within the tolerance: the one nearest the far reference point stays.
    std::vector<std::unique_ptr<vdContour>> near;
    near.push_back(rectangle(0, 0, 1, 1));
    near.push_back(rectangle(0.05, 0.05, 1.05, 1.05));
    near.push_back(rectangle(0, 0, 1, 1));
    vdContour* nearest = near[1].get();
    auto nearGroup = groupOf(std::move(near));
    EXPECT_EQ(nearGroup->RemoveDuplicates(t), 2);
    ASSERT_EQ(nearGroup->GetCount(), 1);
    EXPECT_EQ(nearGroup->GetFirstContour(), nearest);

    // Identical squares 3t apart are both kept.
    std::vector<std::unique_ptr<vdContour>> apart;
    apart.push_back(rectangle(0, 0, 1, 1));
    apart.push_back(rectangle(3 * t, 0, 1 + 3 * t, 1));
    auto twoGroup = groupOf(std::move(apart));
    EXPECT_EQ(twoGroup->RemoveDuplicates(t), 0);
    EXPECT_EQ(twoGroup->GetCount(), 2);

    // The same outline in the other direction is the same contour.
    std::vector<std::unique_ptr<vdContour>> reversed;
    reversed.push_back(rectangle(0, 0, 1, 1));
    reversed.push_back(rectangle(0, 0, 1, 1));
    reversed.back()->Reverse();
    EXPECT_EQ(groupOf(std::move(reversed))->RemoveDuplicates(t), 1);
}

// A circle of `pieces` equal arcs from `startDeg`, its points rounded to
// `decimals` places (a drawing written by another program), anticlockwise
// unless asked.
std::unique_ptr<vdContour> circleOf(double cx, double cy, double r, int pieces, double startDeg, int decimals = 12,
                                    bool anticlockwise = true, bool arcs = true)
{
    const double scale = std::pow(10.0, decimals);
    auto round = [&](double v) { return std::round(v * scale) / scale; };
    auto contour = std::make_unique<vdContour>(-1, 0.001);
    const double step = (anticlockwise ? 2.0 : -2.0) * M_PI / pieces;
    auto at = [&](int k) {
        const double a = startDeg * M_PI / 180.0 + k * step;
        return gePoint2{round(cx + r * std::cos(a)), round(cy + r * std::sin(a))};
    };
    contour->MoveTo2D(at(0));
    for (int k = 1; k <= pieces; ++k) {
        if (arcs) {
            contour->ArcTo2D(k == pieces ? at(0) : at(k), std::tan(step / 4.0));
        } else {
            contour->LineTo2D(k == pieces ? at(0) : at(k));
        }
    }
    return contour;
}

std::unique_ptr<vdContour> pointAt(double x, double y)
{
    auto contour = std::make_unique<vdContour>(-1, 0.001);
    contour->MoveTo2D({x, y});
    return contour;
}

struct CopyCase {
    std::string name;
    std::unique_ptr<vdContour> (*first)();
    std::unique_ptr<vdContour> (*second)();
    double tolerance;
    int removed;
};

void PrintTo(const CopyCase& c, std::ostream* os)
{
    *os << c.name;
}

class NearCopies : public testing::TestWithParam<CopyCase> {};

// Outlines that lie within the tolerance of each other along their whole
// length are one, whatever their starts, directions and spans; the same
// boxes alone do not make a copy.
TEST_P(NearCopies, CountOnce)
{
    const CopyCase& c = GetParam();
    std::vector<std::unique_ptr<vdContour>> list;
    list.push_back(c.first());
    list.push_back(c.second());
    auto group = groupOf(std::move(list));
    EXPECT_EQ(group->RemoveDuplicates(c.tolerance), c.removed);
    EXPECT_EQ(group->GetCount(), 2 - c.removed);
}

INSTANTIATE_TEST_SUITE_P(
    Outlines, NearCopies,
    testing::Values(
        CopyCase{"CircleFrom90DegreesAMillionthAway", [] { return circleOf(0, 0, 10, 2, 0); },
                 [] { return circleOf(1e-6, 0, 10, 2, 90); }, 0.001, 1},
        CopyCase{"CircleFrom270DegreesAThousandthAway", [] { return circleOf(0, 0, 10, 2, 0); },
                 [] { return circleOf(0, 1e-3, 10, 2, 270); }, 0.05, 1},
        CopyCase{"CircleAndItsPolylineToSixDecimals", [] { return circleOf(50, 50, 6, 2, 0); },
                 [] { return circleOf(50, 50, 6, 4, 90, 6); }, 0.001, 1},
        CopyCase{"CircleAndItsChordsTheOtherWayRound", [] { return circleOf(0, 0, 10, 2, 0); },
                 [] { return circleOf(0, 0, 10, 720, 270, 6, false, false); }, 0.001, 1},
        CopyCase{"SquareFromAnotherCorner", [] { return rectangle(0, 0, 10, 10); },
                 [] { return polyline({{10, 10}, {0, 10}, {0, 0}, {10, 0}}, true); }, 0.001, 1},
        CopyCase{"SamePointTwice", [] { return pointAt(3, 4); }, [] { return pointAt(3, 4 + 1e-4); }, 0.001, 1},
        // Not copies: another shape in the same box, a circle 3 tolerances larger.
        CopyCase{"DiamondInTheSquaresBox", [] { return rectangle(0, 0, 10, 10); },
                 [] { return polyline({{5, 0}, {10, 5}, {5, 10}, {0, 5}}, true); }, 0.05, 0},
        CopyCase{"SquareWithANotch", [] { return rectangle(0, 0, 10, 10); },
                 [] { return polyline({{0, 0}, {4, 0}, {5, 0.5}, {6, 0}, {10, 0}, {10, 10}, {0, 10}}, true); }, 0.05,
                 0},
        CopyCase{"ConcentricCircle", [] { return circleOf(0, 0, 10, 2, 0); },
                 [] { return circleOf(0, 0, 10.15, 2, 90); }, 0.05, 0}),
    [](const testing::TestParamInfo<CopyCase>& info) { return info.param.name; });

TEST(ContourGroup, OpenContourIsRemovedAsOpenArea)
{
    std::vector<std::unique_ptr<vdContour>> open;
    open.push_back(polyline({{0, 0}, {1, 0}, {1, 1}}, false));
    auto group = groupOf(std::move(open));
    EXPECT_EQ(group->RemoveOpenAndEmptyAreas(), 1);
    EXPECT_TRUE(group->IsEmpty());
}

// Everything of a contour that outlives simplifying, in exact hex: fields,
// cached measures, every span's class and bits, and the measures taken afresh.
std::string stateOf(vdContour& contour)
{
    std::string text;
    char line[256];
    const auto guid = contour.GetGuid().toBytes();
    std::snprintf(line, sizeof line, "id %d tol %a chain %d open %d area valid %d guid %02x%02x..%02x\n",
                  contour.GetId(), contour.GetTolerance(), int(contour.GetChainMark()), int(contour.IsForcedOpen()),
                  int(contour.IsAreaValid()), guid[0], guid[1], guid[15]);
    text += line;
    for (const vdSpan* span : contour.GetSpans()) {
        const auto* arc = dynamic_cast<const vdArcSpan*>(span);
        std::snprintf(line, sizeof line, "%s %d %a %a %a -> %a %a %a bulge %a\n", typeid(*span).name(), span->type,
                      span->start.x, span->start.y, span->start.z, span->end.x, span->end.y, span->end.z,
                      arc != nullptr ? arc->bulge : 0.0);
        text += line;
    }
    const double area = contour.GetSignedArea();
    const geBox2 box = contour.GetBounds();
    std::snprintf(line, sizeof line, "area %a box %a %a %a %a\n", area, box.minX, box.minY, box.maxX, box.maxY);
    return text + line;
}

// Contours made span by span, so that their joints are as written.
std::unique_ptr<vdContour> spansOf(std::vector<vdSpan*> spans, double tolerance = 0.01)
{
    auto contour = std::make_unique<vdContour>(7, tolerance);
    for (vdSpan* span : spans) {
        EXPECT_TRUE(contour->AddSpan(span));
    }
    return contour;
}

TEST(ContourGroup, SimplifyingInPlaceLeavesWhatTheSimplifiedCopyHolds)
{
    GUID marked;
    marked.Data1 = 0x12345678;
    std::vector<std::unique_ptr<vdContour>> contours;
    // Lines and arcs, each its own run, joints exact: kept.
    contours.push_back(roundedRectangle(10, 5, 1));
    contours.back()->SetGuid(marked);
    contours.back()->SetForcedOpen(true);
    contours.back()->GetSignedArea();
    // Collinear lines that merge.
    contours.push_back(polyline({{0, 0}, {1, 0}, {2, 0}, {3, 0}}, false));
    // One span: copied as by Clone, its GUID and cached measures with it.
    contours.push_back(polyline({{0, 0}, {4, 1}}, false));
    contours.back()->SetGuid(marked);
    contours.back()->SetForcedOpen(true);
    contours.back()->GetBounds();
    // A line of no length between two others.
    contours.push_back(spansOf({new vdLineSpan({0, 0, 0}, {1, 1, 0}), new vdLineSpan({1, 1, 0}, {1, 1, 1e-12}),
                                new vdArcSpan({1, 1, 1e-12}, {2, 0, 0}, 0.3)}));
    // Ends that meet within the tolerance but not to the bit: the joint moves both.
    contours.push_back(spansOf({new vdLineSpan({0, 0, 0}, {1, 0, 0}), new vdArcSpan({1 + 1e-9, 0, 0}, {2, 1, 0}, 0.4),
                                new vdLineSpan({2, 1, 0}, {0, 3, 0})}));
    // Zeros of opposite sign meet at +0.
    contours.push_back(spansOf({new vdLineSpan({1, 1, 0}, {0.0, -0.0, 0}), new vdArcSpan({0.0, 0.0, 0}, {-1, 1, 0}, 0.5)}));
    // A tab, a curve and an arc carrying a line code.
    contours.push_back(spansOf({new vdLineSpan({0, 0, 0}, {1, 0, 0}), new vdTabLineSpan({1, 0, 0}, {2, 0, 0}, 0.5),
                                new vdArcSpan({2, 0, 0}, {3, 1, 0}, 0.2)}));
    contours.push_back(spansOf({new vdLineSpan({0, 0, 0}, {1, 0, 0}),
                                new vdBezierSpan({1, 0, 0}, {2, 2, 0}, {1.5, 0}, {2, 1}), new vdLineSpan({2, 2, 0}, {0, 2, 0})}));
    contours.push_back(spansOf({new vdLineSpan({0, 0, 0}, {1, 0, 0}), new vdArcSpan({1, 0, 0}, {2, 1, 0}, 0.2, 1)}));
    auto group = groupOf(std::move(contours));
    std::unique_ptr<vdContourGroup> copy(group->CloneSimplified(0.01));
    ASSERT_TRUE(copy);
    const std::vector<vdContour*> before(group->GetContours().begin(), group->GetContours().end());

    ASSERT_TRUE(group->SimplifyInPlace(0.01));
    ASSERT_EQ(group->GetCount(), copy->GetCount());
    auto want = copy->GetContours().begin();
    size_t k = 0;
    for (vdContour* contour : group->GetContours()) {
        SCOPED_TRACE(k);
        EXPECT_EQ(stateOf(*contour), stateOf(**want++));
        ++k;
    }
    // The first and third were kept as they were; the merged run was made anew.
    EXPECT_EQ(group->GetFirstContour(), before[0]);
    EXPECT_EQ(*std::next(group->GetContours().begin(), 2), before[2]);
    EXPECT_NE(*std::next(group->GetContours().begin(), 1), before[1]);

    // Where the copy is refused, nothing changes.
    EXPECT_FALSE(group->SimplifyInPlace(0.0));
    EXPECT_FALSE(vdContourGroup().SimplifyInPlace(1.0));
    vdContourGroup borrowing(false);
    borrowing.AddContour(group->GetFirstContour());
    EXPECT_FALSE(borrowing.SimplifyInPlace(0.01));
    borrowing.DetachAll();
}

TEST(ContourGroup, ClonesAndPerContourOperations)
{
    std::vector<std::unique_ptr<vdContour>> contours;
    contours.push_back(roundedRectangle(10, 5, 1));
    contours.push_back(polyline({{0, 0}, {1, 0}, {2, 0}, {3, 0}}, false));
    auto group = groupOf(std::move(contours), true);
    std::unique_ptr<vdContourGroup> copy(group->Clone());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->OwnsContours());
    EXPECT_EQ(copy->GetCount(), 2);
    EXPECT_NE(copy->GetFirstContour(), group->GetFirstContour());
    std::unique_ptr<vdContourGroup> simplified(group->CloneSimplified(0.01));
    ASSERT_TRUE(simplified);
    EXPECT_EQ(simplified->GetContours().back()->GetSpanCount(), 1);
    EXPECT_EQ(group->CloneSimplified(0.0), nullptr);
    EXPECT_EQ(vdContourGroup().CloneSimplified(1.0), nullptr);
    std::unique_ptr<vdContourGroup> emptyCopy(vdContourGroup().Clone());
    ASSERT_TRUE(emptyCopy);
    EXPECT_TRUE(emptyCopy->IsEmpty());

    EXPECT_TRUE(group->Transform(geMatrix3::Scaling(gePoint2(2, 1))));
    EXPECT_TRUE(group->HasBezier());
    EXPECT_FALSE(group->ConvertBeziersToLines(0.0, true));
    EXPECT_TRUE(group->ConvertBeziersToLines(0.01, true));
    EXPECT_FALSE(group->HasBezier());
    group->OffsetZ(-1);
    EXPECT_EQ(group->GetFirstContour()->GetStartPoint().z, -1);
    group->SetZ(0.5);
    EXPECT_EQ(group->GetContours().back()->GetEndPoint().z, 0.5);
    group->SetTolerance(-1);
    EXPECT_EQ(group->GetFirstContour()->GetTolerance(), 0.01);
    group->SetTolerance(0.2);
    EXPECT_EQ(group->GetFirstContour()->GetTolerance(), 0.2);
    const double area = group->GetFirstContour()->GetSignedArea();
    EXPECT_TRUE(group->ReverseAll());
    EXPECT_EQ(group->GetFirstContour()->GetSignedArea(), -area);
}

TEST(ContourGroup, LiftZeroDepthDropsSurfaceLoops)
{
    std::vector<std::unique_ptr<vdContour>> contours;
    contours.push_back(rectangle(0, 0, 1, 1));  // all at zero depth
    auto cut = rectangle(2, 2, 3, 3);
    cut->SetZ(-1);
    contours.push_back(std::move(cut));
    auto group = groupOf(std::move(contours));
    EXPECT_TRUE(group->LiftZeroDepth(0.5));
    ASSERT_EQ(group->GetCount(), 1);
    EXPECT_EQ(group->GetFirstContour()->GetStartPoint().z, -1);
}

std::unique_ptr<vdContourGroup> archiveGroup()
{
    std::vector<std::unique_ptr<vdContour>> contours;
    contours.push_back(roundedRectangle(10, 5, 1));
    contours.back()->SetGuid(GUID::create());
    contours.push_back(polyline({{0, 0}, {1, 0}}, false));
    return groupOf(std::move(contours));
}

TEST(ContourGroupArchive, RoundTripsByteForByte)
{
    auto group = archiveGroup();
    std::vector<uint8_t> bytes = storeObject(group.get());
    auto loaded = loadObject<vdContourGroup>(bytes);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetCount(), 2);
    EXPECT_EQ(loaded->GetFirstContour()->GetGuid(), group->GetFirstContour()->GetGuid());
    EXPECT_EQ(storeObject(loaded.get()), bytes);
}

TEST(ContourGroupArchive, VersionsAndBadRecords)
{
    // Version 1 has no reserved byte; contours are appended as read, even empty ones.
    RecordBytes v1;
    v1.addClassTag("vdContourGroup").add<int32_t>(1).add<int32_t>(1);
    v1.addClassTag("vdContour").add<int32_t>(2).add<int32_t>(-1).add<double>(1.0);
    v1.add<uint8_t>(0).add<double>(0.0).add<uint8_t>(0).add<int32_t>(0);
    for (int i = 0; i < 16; ++i) {
        v1.add<uint8_t>(0);
    }
    auto loaded = loadObject<vdContourGroup>(v1.bytes);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetCount(), 1);
    EXPECT_TRUE(loaded->GetFirstContour()->IsEmpty());

    RecordBytes v3;
    v3.addClassTag("vdContourGroup").add<int32_t>(3).add<int32_t>(0).add<uint8_t>(1);
    try {
        loadObject<vdContourGroup>(v3.bytes);
        FAIL() << "version 3 was read";
    } catch (const TextException& e) {
        EXPECT_STREQ(e.what(), "vdContourGroup::Serialize - wrong version");
    }

    RecordBytes lying;
    lying.addClassTag("vdContourGroup").add<int32_t>(2).add<int32_t>(1000000).add<uint8_t>(1);
    EXPECT_THROW(loadObject<vdContourGroup>(lying.bytes), ArchiveError);

    // A contour written twice in one group would have two owners.
    auto group = archiveGroup();
    vdContour* first = group->GetFirstContour();
    auto borrowing = std::make_unique<vdContourGroup>(false);
    borrowing->AddContour(first);
    borrowing->AddContour(first);
    EXPECT_THROW(loadObject<vdContourGroup>(storeObject(borrowing.get())), ArchiveError);
}

class RecordingSurface : public z3kDrawSurface {
public:
    void SetOverlayPenColor(uint32_t colour) override { colours.push_back(colour); }
    bool DrawPolyline(const std::vector<gePoint2>& points, double z, int count) override
    {
        polylines.push_back({points, z, count});
        return true;
    }
    void DrawLineStrip(const gePoint3*, int) override {}

    struct Polyline {
        std::vector<gePoint2> points;
        double z;
        int count;
    };
    std::vector<uint32_t> colours;
    std::vector<Polyline> polylines;
};

TEST(DrawableContourGroup, DrawsEveryContourInTheJobsUnits)
{
    auto group = std::make_unique<vdContourGroup>();
    group->AddContour(vdCreateCircleContour(0, 0, 1, 0.01, 0));
    group->AddContour(rectangle(2, 2, 3, 3).release());
    vdDrawableContourGroup drawable(group.release(), 0.001, 2.5, 0x0000FF);
    EXPECT_FALSE(drawable.Draw(nullptr));

    BasicApplicationServices millimetres;
    ScopedService<ApplicationServices> mmScope(&millimetres);
    RecordingSurface mmSurface;
    ASSERT_TRUE(drawable.Draw(&mmSurface));
    ASSERT_EQ(mmSurface.colours, std::vector<uint32_t>{0x0000FF});
    ASSERT_EQ(mmSurface.polylines.size(), 2u);
    EXPECT_EQ(mmSurface.polylines[0].z, 2.5);
    EXPECT_EQ(mmSurface.polylines[1].count, 5);
    EXPECT_EQ(mmSurface.polylines[0].count, static_cast<int>(mmSurface.polylines[0].points.size()));

    // In inches the millimetre tolerance is converted: a finer walk, more points.
    BasicApplicationServices inches;
    inches.setMetric(false);
    ScopedService<ApplicationServices> inchScope(&inches);
    RecordingSurface inchSurface;
    ASSERT_TRUE(drawable.Draw(&inchSurface));
    EXPECT_GT(inchSurface.polylines[0].count, mmSurface.polylines[0].count);
}

TEST(DrawableContourGroup, BoundsAndArchive)
{
    auto group = std::make_unique<vdContourGroup>();
    group->AddContour(rectangle(-1, 2, 3, 4).release());
    vdDrawableContourGroup drawable(group.release(), 0.05, 1.0, 0x123456);
    const geBox3& bounds = drawable.GetBounds();
    EXPECT_EQ(bounds.minX, -1);
    EXPECT_EQ(bounds.maxY, 4);
    EXPECT_EQ(bounds.minZ, 1.0 - 0.0001);
    EXPECT_EQ(bounds.maxZ, 1.0 - 0.0001);
    EXPECT_TRUE(vdDrawableContourGroup().GetBounds().IsEmpty());

    std::vector<uint8_t> bytes = storeObject(&drawable);
    auto loaded = loadObject<vdDrawableContourGroup>(bytes);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetToleranceMm(), 0.05);
    EXPECT_EQ(loaded->GetZ(), 1.0);
    EXPECT_EQ(loaded->GetColour(), 0x123456);
    ASSERT_NE(loaded->GetGroup(), nullptr);
    EXPECT_EQ(loaded->GetGroup()->GetCount(), 1);
    EXPECT_EQ(storeObject(loaded.get()), bytes);

    RecordBytes v2;
    v2.addClassTag("vdDrawableContourGroup").add<int32_t>(2).add<uint16_t>(0);
    try {
        loadObject<vdDrawableContourGroup>(v2.bytes);
        FAIL() << "version 2 was read";
    } catch (const TextException& e) {
        EXPECT_STREQ(e.what(), "vdContourGroup::Serialize - wrong version");
    }
}

// Enough contours that the thread owning the workers frees them on the
// workers (with the span count for that lowered: vdSetSpansForParallelFree);
// each has a few spans for the leak check to find.
void fillLarge(vdContourGroup& group)
{
    for (int k = 0; k < 600; ++k)
        group.AddContour(rectangle(k, 0, k + 0.5, 1).release());
}

// Starts the workers' arena on this thread.
void startWorkers()
{
    utSetWorkerThreadCount(4);
    std::vector<int> touched(64, 0);
    utParallelFor(64, 1, [&](int first, int last) {
        for (int k = first; k < last; ++k)
            touched[size_t(k)] = 1;
    });
    ASSERT_EQ(std::count(touched.begin(), touched.end(), 1), 64);
}

// A large group freed by a thread that does not own the workers is freed
// there, on its own, while the owner may be using the workers; everything it
// held is freed (the sanitizer's leak check).
TEST(ContourGroup, LargeGroupsFreedOnAnotherThread)
{
    startWorkers();
    EXPECT_TRUE(utOwnsWorkerArena());
    const size_t spansForParallelFree = vdSetSpansForParallelFree(0);
    auto mine = std::make_unique<vdContourGroup>();
    auto theirs = std::make_unique<vdContourGroup>();
    fillLarge(*mine);
    fillLarge(*theirs);
    bool ownedThere = true;
    std::thread other([&] {
        ownedThere = utOwnsWorkerArena();
        theirs.reset();
    });
    mine.reset();  // on the workers, at the same time
    other.join();
    EXPECT_FALSE(ownedThere);
    EXPECT_FALSE(theirs);
    // A thread that only ever frees groups never owns the workers.
    std::thread([&] {
        vdContourGroup group;
        fillLarge(group);
        EXPECT_FALSE(utOwnsWorkerArena());
    }).join();
    EXPECT_TRUE(utOwnsWorkerArena());
    vdSetSpansForParallelFree(spansForParallelFree);
    utSetWorkerThreadCount(0);
}

// A group that outlives the workers' arena at exit (a static made before the
// arena) is freed on its own thread: exiting ends normally, and the leak
// check finds everything freed.
TEST(ContourGroupDeathTest, LargeGroupFreedAtExitAfterTheWorkers)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Made first, so ended last: once the arena is gone nothing owns it.
            struct AfterTheWorkers {
                ~AfterTheWorkers()
                {
                    if (utOwnsWorkerArena())
                        std::_Exit(3);
                }
            };
            static AfterTheWorkers check;
            vdSetSpansForParallelFree(0);
            static vdContourGroup group;
            fillLarge(group);
            startWorkers();
            if (!utOwnsWorkerArena())
                std::_Exit(2);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
