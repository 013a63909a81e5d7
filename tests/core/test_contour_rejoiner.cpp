#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "contour_shapes.h"
#include "core/contour_rejoiner.h"
#include "core/entity_group.h"
#include "glyph_outlines.h"

using contour_shapes::polyline;
using contour_shapes::rectangle;
using contour_shapes::roundedRectangle;

namespace {

constexpr double kJoinTolerance = 0.01;

// Cuts a contour into pieces of about spansPerPiece spans each.
std::vector<std::unique_ptr<vdContour>> cutIntoPieces(std::unique_ptr<vdContour> contour, int spansPerPiece)
{
    std::vector<std::unique_ptr<vdContour>> pieces;
    while (contour->GetSpanCount() > spansPerPiece) {
        vdContour* rest = contour->SplitOff(contour->GetSpanByIndex(spansPerPiece), false);
        pieces.push_back(std::move(contour));
        contour.reset(rest);
    }
    pieces.push_back(std::move(contour));
    return pieces;
}

std::unique_ptr<vdContour> moved(std::unique_ptr<vdContour> contour, double dx, double dy)
{
    contour->Transform(geMatrix3::Translation({dx, dy}));
    return contour;
}

// A shape's fingerprint: absolute area and length.
struct Fingerprint {
    double area;
    double length;
};

Fingerprint fingerprintOf(vdContour& contour)
{
    return {contour.GetAbsoluteArea(), contour.GetLength()};
}

// A contour whose cache resets try to add a contour to the rejoiner that is
// working on it, as a re-entrant caller would.
class ReentrantContour : public vdContour {
public:
    ReentrantContour(vdContourRejoiner* rejoiner, std::vector<bool>* answers)
        : vdContour(-1, kJoinTolerance), m_rejoiner(rejoiner), m_answers(answers) {}
    void InvalidateCache() override
    {
        vdContour::InvalidateCache();
        if (m_rejoiner != nullptr && m_rejoiner->IsRejoining()) {
            auto extra = std::make_unique<vdContour>(-1, kJoinTolerance);
            extra->MoveTo2D({500, 500});
            extra->LineTo2D({501, 500});
            const bool taken = m_rejoiner->AddContour(extra.get());
            if (taken) {
                extra.release();
            }
            m_answers->push_back(taken);
        }
    }

private:
    vdContourRejoiner* m_rejoiner;
    std::vector<bool>* m_answers;
};

}  // namespace

TEST(ContourRejoiner, ShuffledReversedPiecesJoinBackIntoTheirShapes)
{
    std::vector<std::unique_ptr<vdContour>> shapes;
    shapes.push_back(rectangle(0, 0, 40, 30));
    shapes.push_back(moved(roundedRectangle(50, 20, 6), 100, 0));
    auto glyph = glyph_outlines::glyphGroup('B', 0.02);
    for (vdContour* contour : glyph->GetContours()) {
        shapes.push_back(moved(std::unique_ptr<vdContour>(contour->Clone()), 0, 100));
    }
    shapes.push_back(moved(roundedRectangle(8, 8, 4), -50, -50));  // a circle of four arcs

    std::vector<Fingerprint> expected;
    std::vector<std::unique_ptr<vdContour>> pieces;
    for (auto& shape : shapes) {
        expected.push_back(fingerprintOf(*shape));
        for (auto& piece : cutIntoPieces(std::move(shape), 2)) {
            pieces.push_back(std::move(piece));
        }
    }
    std::mt19937 random(5);
    std::shuffle(pieces.begin(), pieces.end(), random);
    std::set<std::string> allGuids;
    vdContourRejoiner rejoiner;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i % 3 == 0) {
            pieces[i]->Reverse();
        }
        pieces[i]->SetGuid(GUID::create());
        allGuids.insert(pieces[i]->GetGuid().toString());
        ASSERT_TRUE(rejoiner.AddContour(pieces[i].release()));
    }
    const int pieceCount = rejoiner.GetOpenCount();
    ASSERT_GT(pieceCount, static_cast<int>(expected.size()) * 2);

    veEntityGroup absorbed;
    ASSERT_TRUE(rejoiner.Rejoin(kJoinTolerance, true, &absorbed, false));
    EXPECT_EQ(rejoiner.GetOpenCount(), 0);
    ASSERT_EQ(rejoiner.GetClosedCount(), static_cast<int>(expected.size()));
    auto result = rejoiner.TakeResult();
    EXPECT_EQ(rejoiner.GetOpenCount() + rejoiner.GetClosedCount(), 0);

    std::vector<bool> matched(expected.size(), false);
    for (vdContour* contour : result->GetContours()) {
        EXPECT_TRUE(contour->IsClosed());
        const Fingerprint found = fingerprintOf(*contour);
        bool any = false;
        for (size_t i = 0; i < expected.size(); ++i) {
            if (!matched[i] && std::fabs(found.area - expected[i].area) < 1e-6 * expected[i].area &&
                std::fabs(found.length - expected[i].length) < 1e-6 * expected[i].length) {
                matched[i] = any = true;
                break;
            }
        }
        EXPECT_TRUE(any) << "area " << found.area << ", length " << found.length;
    }

    // Every absorbed piece's GUID was collected once; the survivors keep theirs.
    EXPECT_EQ(absorbed.GetCount(), pieceCount - static_cast<int>(expected.size()));
    std::vector<std::string> seen;
    for (const GUID& guid : absorbed.GetGuids()) {
        seen.push_back(guid.toString());
    }
    for (vdContour* contour : result->GetContours()) {
        seen.push_back(contour->GetGuid().toString());
    }
    EXPECT_EQ(seen.size(), allGuids.size());
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()), allGuids);
}

TEST(ContourRejoiner, JoiningCases)
{
    struct Case {
        const char* name;
        std::vector<std::vector<gePoint2>> pieces;
        bool joinLikeEnds;
        bool noTangentTest;
        int open;
        int closed;
    };
    const Case cases[] = {
        {"two pieces meet end to start", {{{0, 0}, {10, 0}}, {{10.005, 0}, {10, 10}}}, false, true, 1, 0},
        {"a third piece closes the loop",
         {{{0, 0}, {10, 0}}, {{10, 0}, {10, 10}}, {{10, 10}, {0, 0}}}, false, true, 0, 1},
        {"start to start stays apart without like ends", {{{0, 0}, {10, 0}}, {{0, 0}, {0, 10}}}, false, true, 2, 0},
        {"start to start joins with like ends", {{{0, 0}, {10, 0}}, {{0, 0}, {0, 10}}}, true, false, 1, 0},
        {"end to end joins with like ends", {{{0, 0}, {10, 0}}, {{0, 10}, {10, 0}}}, true, false, 1, 0},
        {"ends too far apart", {{{0, 0}, {10, 0}}, {{10.02, 0}, {10, 10}}}, true, false, 2, 0},
        {"a piece meeting itself is closed without a join", {{{0, 0}, {10, 0}, {10, 10}, {0.004, 0}}}, false, true,
         0, 1},
        {"a lone piece meeting itself among others",
         {{{0, 0}, {10, 0}, {10, 10}, {0.004, 0}}, {{50, 0}, {60, 0}}}, false, true, 1, 1},
        {"ends doubling back are refused by the tangent test", {{{0, 0}, {10, 0}}, {{10, 0}, {0, 0}}}, false, false,
         2, 0},
        {"ends doubling back join without the tangent test", {{{0, 0}, {10, 0}}, {{10, 0}, {5, 0}}}, false, true, 1,
         0},
    };
    for (const Case& c : cases) {
        vdContourRejoiner rejoiner;
        for (const auto& points : c.pieces) {
            ASSERT_TRUE(rejoiner.AddContour(polyline(points, false, 0.001).release()));
        }
        ASSERT_TRUE(rejoiner.Rejoin(kJoinTolerance, c.joinLikeEnds, nullptr, c.noTangentTest)) << c.name;
        EXPECT_EQ(rejoiner.GetOpenCount(), c.open) << c.name;
        EXPECT_EQ(rejoiner.GetClosedCount(), c.closed) << c.name;
        auto result = rejoiner.TakeResult();
        // Joining never loses a span.
        int spans = 0;
        for (const auto& points : c.pieces) {
            spans += static_cast<int>(points.size()) - 1;
        }
        int resultSpans = 0;
        for (vdContour* contour : result->GetContours()) {
            resultSpans += contour->GetSpanCount();
        }
        EXPECT_EQ(resultSpans, spans) << c.name;
    }
}

TEST(ContourRejoiner, ConnectingLinesPairOnlyWithEachOther)
{
    struct Case {
        int firstEndType;
        int secondStartType;
        bool joins;
    };
    const Case cases[] = {{3, 4, true}, {4, 3, true}, {3, 1, false}, {1, 4, false}, {3, 3, false}, {1, 1, true}};
    for (const Case& c : cases) {
        vdContourRejoiner rejoiner;
        auto first = std::make_unique<vdContour>(-1, 0.001);
        first->AddLine2D({0, 0}, {10, 0}, c.firstEndType);
        auto second = std::make_unique<vdContour>(-1, 0.001);
        second->AddLine2D({10, 0}, {10, 10}, c.secondStartType);
        rejoiner.AddContour(first.release());
        rejoiner.AddContour(second.release());
        ASSERT_TRUE(rejoiner.Rejoin(kJoinTolerance, true, nullptr, false));
        EXPECT_EQ(rejoiner.GetOpenCount(), c.joins ? 1 : 2) << c.firstEndType << " to " << c.secondStartType;
    }
}

TEST(ContourRejoiner, PointContours)
{
    vdContourRejoiner rejoiner;
    auto atEnd = std::make_unique<vdContour>(-1, 0.01);
    atEnd->MoveTo2D({10.005, 0});
    auto isolated = std::make_unique<vdContour>(-1, 0.01);
    isolated->MoveTo2D({50, 50});
    vdContour* isolatedPoint = isolated.get();
    ASSERT_TRUE(rejoiner.AddContour(polyline({{0, 0}, {10, 0}}, false, 0.001).release()));
    ASSERT_TRUE(rejoiner.AddContour(atEnd.release()));
    ASSERT_TRUE(rejoiner.AddContour(isolated.release()));
    EXPECT_EQ(rejoiner.GetOpenCount(), 3);
    ASSERT_TRUE(rejoiner.Rejoin(0.001, false, nullptr, true));
    auto result = rejoiner.TakeResult();
    ASSERT_EQ(result->GetCount(), 2);
    // The point at the line's end was dropped; the isolated one stays.
    EXPECT_EQ(std::count(result->GetContours().begin(), result->GetContours().end(), isolatedPoint), 1);
    EXPECT_TRUE(isolatedPoint->IsPoint());
}

TEST(ContourRejoiner, AddContourSortsAndRefuses)
{
    vdContourRejoiner rejoiner;
    EXPECT_FALSE(rejoiner.AddContour(nullptr));
    EXPECT_TRUE(rejoiner.AddContour(rectangle(0, 0, 1, 1).release()));
    EXPECT_TRUE(rejoiner.AddContour(polyline({{0, 0}, {1, 0}}, false).release()));
    EXPECT_TRUE(rejoiner.AddContour(new vdContour()));  // empty: taken and deleted
    EXPECT_EQ(rejoiner.GetClosedCount(), 1);
    EXPECT_EQ(rejoiner.GetOpenCount(), 1);
    // The closed set comes first in the result.
    auto result = rejoiner.TakeResult();
    ASSERT_EQ(result->GetCount(), 2);
    EXPECT_TRUE(result->GetFirstContour()->IsClosed());
}

TEST(ContourRejoiner, RefusesNewContoursWhileItRuns)
{
    vdContourRejoiner rejoiner;
    std::vector<bool> answers;
    const std::vector<gePoint2> ends[] = {{{0, 0}, {10, 0}}, {{10, 0}, {10, 10}}, {{10, 10}, {0, 10}}};
    for (const auto& points : ends) {
        auto piece = std::make_unique<ReentrantContour>(&rejoiner, &answers);
        piece->MoveTo2D(points[0]);
        piece->LineTo2D(points[1]);
        ASSERT_TRUE(rejoiner.AddContour(piece.release()));
    }
    ASSERT_TRUE(rejoiner.Rejoin(kJoinTolerance, false, nullptr, false));
    ASSERT_FALSE(answers.empty());
    EXPECT_EQ(std::count(answers.begin(), answers.end(), true), 0);
    EXPECT_FALSE(rejoiner.IsRejoining());
    EXPECT_EQ(rejoiner.GetOpenCount(), 1);
    // Once the rejoin is over contours are taken again.
    EXPECT_TRUE(rejoiner.AddContour(rectangle(0, 0, 1, 1).release()));
}

namespace {

// A rejoin's result to the last bit: per contour whether it is closed, its
// id, and each span's code, end points and bulge.
std::vector<std::vector<double>> exactContours(const vdContourGroup& group)
{
    std::vector<std::vector<double>> shape;
    for (vdContour* contour : group.GetContours()) {
        std::vector<double> values{contour->IsClosed() ? 1.0 : 0.0, double(contour->GetId())};
        for (vdSpan* span : contour->GetSpans()) {
            const auto* arc = dynamic_cast<const vdArcSpan*>(span);
            values.insert(values.end(), {double(span->type), span->start.x, span->start.y, span->start.z, span->end.x,
                                         span->end.y, span->end.z, arc != nullptr ? arc->bulge : 0.0});
        }
        shape.push_back(std::move(values));
    }
    return shape;
}

using Pieces = std::vector<std::unique_ptr<vdContour>>;

// Cuts the shapes into pieces of one to mostSpans spans (0: not cut), shuffles them and
// numbers them in their new order; nudge moves every piece end by up to that
// much, so that joins meet halfway between ends that differ.
Pieces shuffledPieces(std::vector<std::unique_ptr<vdContour>> shapes, double nudge, unsigned seed,
                      int mostSpans = 3, bool shuffle = true)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> shift(-nudge, nudge);
    Pieces pieces;
    for (auto& shape : shapes) {
        const int spans = mostSpans > 0 ? 1 + int(random() % unsigned(mostSpans)) : shape->GetSpanCount();
        for (auto& piece : cutIntoPieces(std::move(shape), spans)) {
            pieces.push_back(std::move(piece));
        }
    }
    if (shuffle) {
        std::shuffle(pieces.begin(), pieces.end(), random);
    }
    for (size_t k = 0; k < pieces.size(); ++k) {
        pieces[k]->SetId(int(k));
        vdSpan* first = pieces[k]->GetFirstSpan();
        vdSpan* last = pieces[k]->GetLastSpan();
        first->SetStart(first->start + gePoint3(shift(random), shift(random), 0.0));
        last->SetEnd(last->end + gePoint3(shift(random), shift(random), 0.0));
    }
    return pieces;
}

// The pieces of shuffledPieces left in the order they follow each other
// round their shapes, as an offset walk hands them over.
Pieces piecesInOrder(std::vector<std::unique_ptr<vdContour>> shapes, double nudge, unsigned seed, int mostSpans)
{
    return shuffledPieces(std::move(shapes), nudge, seed, mostSpans, false);
}

// A 40 x 30 square in its four sides, one after another, the second side
// starting at secondStart (within the tolerance of the first side's end at
// (40, 0)), and then a line from `stray` to (60, -10): its start, near that
// joint, is a third end there or not.
Pieces squareWithStrayEnd(const gePoint2& secondStart, const gePoint2& stray)
{
    Pieces pieces;
    pieces.push_back(polyline({{0, 0}, {40, 0}}, false));
    pieces.push_back(polyline({secondStart, {40, 30}}, false));
    pieces.push_back(polyline({{40, 30}, {0, 30}}, false));
    pieces.push_back(polyline({{0, 30}, {0, 0}}, false));
    pieces.push_back(polyline({stray, {60, -10}}, false));
    for (size_t k = 0; k < pieces.size(); ++k) {
        pieces[k]->SetId(int(k));
    }
    return pieces;
}

std::vector<std::unique_ptr<vdContour>> ringShapes()
{
    std::vector<std::unique_ptr<vdContour>> shapes;
    shapes.push_back(rectangle(0, 0, 40, 30));
    shapes.push_back(moved(roundedRectangle(50, 20, 6), 100, 0));
    shapes.push_back(moved(roundedRectangle(8, 8, 4), -50, -50));  // a circle of four arcs
    shapes.push_back(polyline({{0, 60}, {20, 80}, {40, 60}, {60, 80}}, false));
    return shapes;
}

// A square's outline in pieces of ten units, the corners inside pieces, and
// two open runs, all mirrored about the diagonal through the rejoiner's
// reference point: mirrored ends lie equally far from it, and the two
// farthest joins of the ring, and the two runs' starts, tie.
std::vector<std::unique_ptr<vdContour>> mirroredPieces()
{
    const auto onOutline = [](double t) -> gePoint2 {
        if (t < 100)
            return {t, 0};
        if (t < 200)
            return {100, t - 100};
        if (t < 300)
            return {300 - t, 100};
        return {0, 400 - t};
    };
    std::vector<std::unique_ptr<vdContour>> pieces;
    for (double t = 5; t < 400; t += 10) {
        std::vector<gePoint2> points{onOutline(t)};
        const double corner = std::ceil(t / 100) * 100;
        if (corner < t + 10)
            points.push_back(onOutline(std::fmod(corner, 400)));
        points.push_back(onOutline(std::fmod(t + 10, 400)));
        pieces.push_back(polyline(points, false));
    }
    for (double x = 120; x < 140; x += 10) {
        pieces.push_back(polyline({{x, 150}, {x + 10, 150}}, false));
        pieces.push_back(polyline({{150, x}, {150, x + 10}}, false));
    }
    return pieces;
}

}  // namespace

namespace {

// The contours made by make, joined from pairs (handed over as contours, and
// as spans where they can be) and by the sweep (a GUID collector keeps it),
// tangents tested and not: the same contours to the last bit, in the same
// order; joinedByPairs: whether the pairs were joined so; joinedByChains
// (when given): whether the spans, their tangents not tested, were joined
// as chains of exact joints.
void expectPairsJoinAsTheSweep(const std::function<Pieces()>& make, bool joinedByPairs,
                               std::optional<bool> joinedByChains = std::nullopt)
{
    for (const bool noTangentTest : {true, false}) {
        SCOPED_TRACE(noTangentTest ? "tangents not tested" : "tangents tested");
        vdContourRejoiner byPairs;
        vdContourRejoiner bySweep;
        // Pieces handed over as spans where they can be.
        vdContourRejoiner byHeldSpans;
        for (auto& piece : make()) {
            ASSERT_TRUE(byPairs.AddContour(piece.release()));
        }
        for (auto& piece : make()) {
            ASSERT_TRUE(bySweep.AddContour(piece.release()));
        }
        int heldAsSpans = 0;
        for (auto& piece : make()) {
            const int id = piece->GetId();
            if (byHeldSpans.AddPiece(piece)) {
                // Taken whole, or emptied for the next piece.
                if (piece) {
                    EXPECT_TRUE(piece->IsEmpty());
                    EXPECT_EQ(piece->GetId(), id);
                    ++heldAsSpans;
                }
            } else {
                ASSERT_TRUE(byHeldSpans.AddContour(piece.release()));
            }
        }
        EXPECT_GT(heldAsSpans, 0);
        veEntityGroup absorbed;
        ASSERT_TRUE(byPairs.Rejoin(kJoinTolerance, false, nullptr, noTangentTest));
        ASSERT_TRUE(byHeldSpans.Rejoin(kJoinTolerance, false, nullptr, noTangentTest));
        ASSERT_TRUE(bySweep.Rejoin(kJoinTolerance, false, &absorbed, noTangentTest));
        EXPECT_EQ(byPairs.JoinedByPairs(), joinedByPairs);
        EXPECT_EQ(byHeldSpans.JoinedByPairs(), joinedByPairs);
        EXPECT_FALSE(bySweep.JoinedByPairs());
        // The chains are found among held spans only, with tangents not tested.
        EXPECT_FALSE(byPairs.JoinedByChains());
        if (joinedByChains) {
            EXPECT_EQ(byHeldSpans.JoinedByChains(), *joinedByChains && noTangentTest);
        }
        EXPECT_EQ(byPairs.GetClosedCount(), bySweep.GetClosedCount());
        EXPECT_EQ(byPairs.GetOpenCount(), bySweep.GetOpenCount());
        const auto swept = exactContours(*bySweep.TakeResult());
        EXPECT_EQ(exactContours(*byPairs.TakeResult()), swept);
        EXPECT_EQ(exactContours(*byHeldSpans.TakeResult()), swept);
    }
}

}  // namespace

// Pieces whose ends meet in pairs, no third end near, are joined from the
// pairs, whether handed over as contours or as spans; the sweep (kept
// whenever GUIDs are collected) gives, to the last bit, the same contours in
// the same order, closed or open, with the same ids. Rings and open runs of lines and arcs, keys that tie, ends at other
// depths, connecting lines, a piece meeting itself, pieces shuffled or in
// the order they follow each other; ends meeting three at a time (one of
// them near either end of a joint) go to the sweep.
TEST(ContourRejoiner, JoinsFromPairsAreTheSweepsJoins)
{
    struct Case {
        const char* name;
        std::function<Pieces()> make;
        bool byPairs;
    };
    const Case cases[] = {
        {"rings and a run, shuffled, ends nudged", [] { return shuffledPieces(ringShapes(), 0.002, 3); }, true},
        {"rings and a run, ends exact", [] { return shuffledPieces(ringShapes(), 0.0, 4); }, true},
        {"short and long pieces", [] { return shuffledPieces(ringShapes(), 0.002, 10, 9); }, true},
        {"some pieces reversed",
         [] {
             Pieces pieces = shuffledPieces(ringShapes(), 0.002, 5);
             for (size_t k = 0; k < pieces.size(); k += 4) {
                 pieces[k]->Reverse();
             }
             return pieces;
         },
         true},
        {"mirrored pieces, keys tied", [] { return shuffledPieces(mirroredPieces(), 0.0, 6, 0); }, true},
        {"pieces at two depths",
         [] {
             Pieces pieces = shuffledPieces(ringShapes(), 0.0, 7);
             for (size_t k = 0; k < pieces.size(); k += 3) {
                 pieces[k]->SetZ(-1.0);
             }
             return pieces;
         },
         true},
        {"connecting lines",
         [] {
             Pieces pieces;
             const int codes[][2] = {{1, 3}, {4, 3}, {4, 1}, {1, 4}, {3, 1}};
             for (int k = 0; k < 5; ++k) {
                 auto piece = std::make_unique<vdContour>(k, kJoinTolerance);
                 piece->AddLine2D({k * 10.0, 0}, {k * 10.0 + 5, 5}, codes[k][0]);
                 piece->AddLine2D({k * 10.0 + 5, 5}, {k * 10.0 + 10, 0}, codes[k][1]);
                 pieces.push_back(std::move(piece));
             }
             return pieces;
         },
         true},
        {"a piece meeting itself among others",
         [] {
             Pieces pieces = shuffledPieces(ringShapes(), 0.0, 8);
             pieces.push_back(polyline({{200, 0}, {210, 0}, {210, 10}, {200.004, 0}}, false));
             return pieces;
         },
         true},
        {"one-span pieces one after another, ends nudged",
         [] { return piecesInOrder(ringShapes(), 0.002, 11, 1); }, true},
        {"pieces one after another, ends exact", [] { return piecesInOrder(ringShapes(), 0.0, 12, 3); }, true},
        {"pieces one after another, some reversed",
         [] {
             Pieces pieces = piecesInOrder(ringShapes(), 0.002, 13, 2);
             for (size_t k = 0; k < pieces.size(); k += 5) {
                 pieces[k]->Reverse();
             }
             return pieces;
         },
         true},
        {"an end near the start a joint's end meets", [] { return squareWithStrayEnd({40.009, 0}, {40.017, 0}); },
         false},
        {"an end near a joint's end, not its start", [] { return squareWithStrayEnd({40.009, 0}, {39.992, 0}); },
         false},
        {"an end near a joint, beyond the tolerance of both its ends",
         [] { return squareWithStrayEnd({40.009, 0}, {40.025, 0}); }, true},
        {"an arc reaching far beyond the box of the ends",
         [] {
             // The arc's sagitta moves the reference point: without it the
             // two lines' starts would lie the other way round from it.
             Pieces pieces;
             pieces.push_back(std::make_unique<vdContour>(0, kJoinTolerance));
             pieces.back()->MoveTo2D({0, 0});
             pieces.back()->ArcTo2D({100, 0}, 1.0);
             pieces.push_back(polyline({{100, -20}, {101, -20}}, false));
             pieces.push_back(polyline({{50, 45}, {51, 45}}, false));
             pieces[1]->SetId(1);
             pieces[2]->SetId(2);
             return pieces;
         },
         true},
        {"three ends at one point",
         [] {
             Pieces pieces = shuffledPieces(ringShapes(), 0.0, 9);
             pieces.push_back(polyline({{0, 0}, {-10, -10}}, false));
             return pieces;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectPairsJoinAsTheSweep(c.make, c.byPairs);
    }
}

namespace {

// Single spans, each a contour, in the order they follow each other round the shapes,
// every joint exact, as an offset walk mostly hands them over.
Pieces singleSpansInOrder(std::vector<std::unique_ptr<vdContour>> shapes)
{
    return piecesInOrder(std::move(shapes), 0.0, 14, 1);
}

Pieces singleSpansInOrder(std::unique_ptr<vdContour> shape)
{
    std::vector<std::unique_ptr<vdContour>> shapes;
    shapes.push_back(std::move(shape));
    return singleSpansInOrder(std::move(shapes));
}

// Moves the start of every contour at a multiple of `every` by (dx, dy).
Pieces withStartsMoved(Pieces contours, size_t every, double dx, double dy)
{
    for (size_t k = 0; k < contours.size(); k += every) {
        vdSpan* first = contours[k]->GetFirstSpan();
        first->SetStart(first->start + gePoint3(dx, dy, 0.0));
    }
    return contours;
}

Pieces withLine(Pieces contours, const gePoint2& from, const gePoint2& to)
{
    contours.push_back(polyline({from, to}, false));
    contours.back()->SetId(int(contours.size()) - 1);
    return contours;
}

}  // namespace

// Held single spans that end exactly where the next starts are joined
// as chains, their inner joints never paired: to the last bit the same
// contours, in the same order, as the pairs of every end and the sweep
// give. Rings that are one chain closing on itself, chains broken by
// near-but-not-equal joints, by reversed spans and by connecting lines
// that do not pair; ends of other contours near an inner joint or a chain's
// end, and a span shorter than the tolerance inside a chain, go to the
// sweep. Keys that tie are ordered as the sweep orders them.
TEST(ContourRejoiner, ChainsOfExactJointsJoinAsThePairsAndTheSweep)
{
    struct Case {
        const char* name;
        std::function<Pieces()> make;
        bool byPairs;
        bool byChains;
    };
    const Case cases[] = {
        {"rings and a run, every joint exact", [] { return singleSpansInOrder(ringShapes()); }, true, true},
        {"every fifth joint near, not equal",
         [] { return withStartsMoved(singleSpansInOrder(ringShapes()), 5, 0.004, -0.003); }, true, true},
        {"every third joint near, across the bucket keys",
         [] { return withStartsMoved(singleSpansInOrder(ringShapes()), 3, -0.006, 0.0045); }, true, true},
        {"some spans reversed",
         [] {
             Pieces contours = singleSpansInOrder(ringShapes());
             for (size_t k = 2; k < contours.size(); k += 7) {
                 contours[k]->Reverse();
             }
             return contours;
         },
         true, true},
        {"one square, its closing joint near",
         [] { return withStartsMoved(singleSpansInOrder(rectangle(0, 0, 40, 30)), 4, 0.005, 0.0); }, true, true},
        {"connecting lines breaking a chain",
         [] {
             Pieces contours;
             const int codes[] = {1, 3, 4, 1, 4, 3, 3, 1};
             for (int k = 0; k < 8; ++k) {
                 auto contour = std::make_unique<vdContour>(k, kJoinTolerance);
                 contour->AddLine2D({k * 10.0, 0}, {k * 10.0 + 10, 0}, codes[k]);
                 contours.push_back(std::move(contour));
             }
             return contours;
         },
         true, true},
        {"a third end at an inner joint",
         [] { return withLine(singleSpansInOrder(ringShapes()), {40.004, 0.003}, {60, -10}); }, false, false},
        {"a third end at a chain's closing joint",
         [] { return withLine(singleSpansInOrder(ringShapes()), {0.006, 0}, {-10, -10}); }, false, false},
        {"a span shorter than the tolerance inside a chain",
         [] { return singleSpansInOrder(polyline({{0, 0}, {10, 0}, {10.004, 0.003}, {20, 10}}, false)); }, false,
         false},
        {"mirrored single spans, keys tied", [] { return piecesInOrder(mirroredPieces(), 0.0, 15, 1); }, true,
         true},
        {"mirrored single spans, keys tied, some joints near",
         [] { return withStartsMoved(piecesInOrder(mirroredPieces(), 0.0, 16, 1), 4, 0.0, 0.003); }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectPairsJoinAsTheSweep(c.make, c.byPairs, c.byChains);
    }
}

// A third end near a joint is found wherever the keys of the two fall
// among the buckets the rejoiner sorts them into: a far line moved in
// steps well below a bucket's width moves the reference point, and with it
// every key, across several buckets' bounds. A stray end within the
// tolerance of the joint's start, along the keys or across them, sends the
// rejoin to the sweep; one beyond it leaves the pairs to join.
TEST(ContourRejoiner, ThirdEndsAreFoundWhereverTheirKeysFall)
{
    struct Stray {
        const char* name;
        gePoint2 at;
        bool byPairs;
    };
    const Stray strays[] = {
        {"beyond the joint's start", {40.017, 0}, false},
        {"beside the joint's start", {40.009, 0.008}, false},
        {"near the joint's end", {39.992, 0}, false},
        {"clear of the joint", {40.025, 0}, true},
    };
    for (const Stray& stray : strays) {
        for (int step = 0; step < 40; ++step) {
            SCOPED_TRACE(std::string(stray.name) + ", far line moved " + std::to_string(step) + " steps");
            const double shift = 0.011 * step;
            expectPairsJoinAsTheSweep(
                [&] {
                    Pieces pieces = squareWithStrayEnd({40.009, 0}, stray.at);
                    pieces.push_back(polyline({{-20 - shift, -20}, {-19 - shift, -20}}, false));
                    pieces.back()->SetId(int(pieces.size()) - 1);
                    return pieces;
                },
                stray.byPairs);
        }
    }
}

// Pieces that join nothing come out ordered by their starts' distances
// from the group's far reference point, whose box holds every arc's
// flattened points: the rejoiner finds that box without flattening the arcs
// that cannot reach beyond the box of the ends, and must find the same one.
// Arcs minor and major, whole and held as spans, scattered so that some
// bulge beyond the ends.
TEST(ContourRejoiner, OrderFollowsTheGroupsReferencePoint)
{
    for (const unsigned seed : {21u, 22u, 23u}) {
        for (const bool asSpans : {false, true}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + (asSpans ? ", held as spans" : ""));
            std::mt19937 random(seed);
            std::uniform_real_distribution<double> place(-100.0, 100.0);
            std::uniform_real_distribution<double> bulge(-1.5, 1.5);
            Pieces pieces;
            for (int k = 0; k < 40; ++k) {
                auto piece = std::make_unique<vdContour>(k, kJoinTolerance);
                const gePoint2 start{place(random), place(random)};
                piece->MoveTo2D(start);
                piece->ArcTo2D(start + gePoint2{place(random) * 0.3, place(random) * 0.3}, bulge(random));
                if (k % 3 == 0) {
                    piece->ArcTo2D(start + gePoint2{place(random) * 0.3, place(random) * 0.3}, bulge(random));
                }
                pieces.push_back(std::move(piece));
            }
            vdContourGroup group(true);
            for (const auto& piece : pieces) {
                group.AddContour(piece->Clone());
            }
            const gePoint3 reference(group.GetFarReferencePoint(), 0.0);
            std::vector<std::pair<double, int>> byKey;
            for (const auto& piece : pieces) {
                byKey.emplace_back((piece->GetStartPoint() - reference).Length(), piece->GetId());
            }
            std::sort(byKey.begin(), byKey.end());
            std::vector<int> expected;
            for (const auto& [key, id] : byKey) {
                expected.push_back(id);
            }

            vdContourRejoiner rejoiner;
            for (auto& piece : pieces) {
                if (!asSpans || !rejoiner.AddPiece(piece)) {
                    ASSERT_TRUE(rejoiner.AddContour(piece.release()));
                }
            }
            ASSERT_TRUE(rejoiner.Rejoin(kJoinTolerance, false, nullptr, true));
            EXPECT_TRUE(rejoiner.JoinedByPairs());
            const auto result = rejoiner.TakeResult();
            std::vector<int> found;
            for (vdContour* contour : result->GetContours()) {
                found.push_back(contour->GetId());
            }
            EXPECT_EQ(found, expected);
        }
    }
}

// AddPiece holds lines and arcs of open pieces as spans, and refuses the
// rest whole, taking nothing: the piece stays the caller's as it was.
TEST(ContourRejoiner, AddPieceHoldsOnlyOpenLinesAndArcs)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<vdContour>()> make;
        bool held;
    };
    const auto line = [](double tolerance) {
        auto piece = std::make_unique<vdContour>(7, tolerance);
        piece->AddLine2D({0, 0}, {10, 0});
        return piece;
    };
    const Case cases[] = {
        {"a line", [&] { return line(kJoinTolerance); }, true},
        {"an arc",
         [] {
             auto piece = std::make_unique<vdContour>(7, kJoinTolerance);
             piece->AddArc2D({0, 0}, {10, 0}, 0.5);
             return piece;
         },
         true},
        {"two lines", [] { return polyline({{0, 0}, {10, 0}, {10, 10}}, false); }, true},
        {"a point",
         [] {
             auto piece = std::make_unique<vdContour>(7, kJoinTolerance);
             piece->MoveTo2D({1, 1});
             return piece;
         },
         false},
        {"a tolerance of 0", [&] { return line(0.0); }, false},
        {"forced open",
         [&] {
             auto piece = line(kJoinTolerance);
             piece->SetForcedOpen(true);
             return piece;
         },
         false},
        {"chain-marked",
         [&] {
             auto piece = line(kJoinTolerance);
             piece->SetChainMark(true);
             return piece;
         },
         false},
        {"a line with an arc's code",
         [] {
             auto piece = std::make_unique<vdContour>(7, kJoinTolerance);
             piece->AddLine2D({0, 0}, {10, 0}, 0);
             return piece;
         },
         false},
        {"a Bezier curve",
         [] {
             auto piece = std::make_unique<vdContour>(7, kJoinTolerance);
             piece->MoveTo2D({0, 0});
             piece->BezierTo2D({10, 0}, {3, 3}, {7, 3});
             return piece;
         },
         false},
        {"closed", [] { return rectangle(0, 0, 10, 10); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vdContourRejoiner rejoiner;
        std::unique_ptr<vdContour> piece = c.make();
        ASSERT_FALSE(piece->IsEmpty());
        const int spans = piece->GetSpanCount();
        const gePoint3 start = piece->GetStartPoint();
        const int id = piece->GetId();
        EXPECT_EQ(rejoiner.AddPiece(piece), c.held);
        EXPECT_EQ(rejoiner.GetOpenCount(), c.held ? 1 : 0);
        ASSERT_TRUE(piece != nullptr);
        if (c.held) {
            // Its spans taken, the emptied contour left for the next piece.
            EXPECT_TRUE(piece->IsEmpty());
            const auto result = rejoiner.TakeResult();
            ASSERT_EQ(result->GetCount(), 1);
            EXPECT_EQ(result->GetFirstContour()->GetSpanCount(), spans);
            EXPECT_EQ(result->GetFirstContour()->GetStartPoint(), start);
            EXPECT_EQ(result->GetFirstContour()->GetId(), id);
        } else {
            EXPECT_EQ(piece->GetSpanCount(), spans);
            EXPECT_EQ(piece->GetStartPoint(), start);
        }
    }
}
