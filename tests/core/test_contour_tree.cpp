/*
 * Builds contour trees from glyphs, rectangles and small polygons and compares parents, depths,
 * directions, sibling order and region lists with answers worked out here by other means. Contours
 * go into an owning group, a tree is built over that group, and its nodes are then read through
 * their parent, firstChild and nextSibling links or walked by a visitor. Each successful build is
 * meant to have a root without a contour at depth 0, so top-level outlines stand at depth 1. The
 * group has to outlive the tree checks, since the nodes and the raw pointers kept here refer to
 * its contours. The later tests hold the one-pass outline measurement and the combined clearance
 * and inside query of a flat polygon against the separate calls they stand for.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "contour_shapes.h"
#include "core/contour_group_list.h"
#include "core/contour_tree.h"
#include "glyph_outlines.h"
#include "support/counting_progress_bar.h"

using contour_shapes::polyline;
using contour_shapes::rectangle;

namespace {

// The tolerance handed to the trees here except in the linker test, which passes 0.01.
constexpr double kTreeTolerance = 0.001;

// A group that owns the contours given, in order, with ids 0, 1, 2, ...
std::unique_ptr<vdContourGroup> groupWithIds(std::vector<std::unique_ptr<vdContour>> contours)
{
    auto group = std::make_unique<vdContourGroup>(true);
    int id = 0;
    for (auto& contour : contours) {
        contour->SetId(id++);
        // The group was made as an owner, so release() gives up the pointer. Keeping it in the
        // unique_ptr as well would delete the contour twice.
        group->AddContour(contour.release());
    }
    return group;
}

// Reverses in place and hands the same object back, so raw pointers to the contour stay good.
std::unique_ptr<vdContour> reversed(std::unique_ptr<vdContour> contour)
{
    contour->Reverse();
    return contour;
}

// Counts the steps up to the node without a parent: the root gives 0, a top-level outline 1, a
// hole in it 2. The node must not be null.
int depthOf(const vdContourTreeNode* node)
{
    int depth = 0;
    for (; node->parent != nullptr; node = node->parent) {
        ++depth;
    }
    return depth;
}

// Walks the tree with its own stack instead of recursion and leaves out the root, which has no
// contour. The size of the result can therefore be compared with the number of contours in the
// group. Callers check IsBuildFailed() first, because a failed build has a null root and the loop
// reads each node it pops.
std::map<const vdContour*, const vdContourTreeNode*> nodesByContour(const vdContourTree& tree)
{
    std::map<const vdContour*, const vdContourTreeNode*> result;
    std::vector<const vdContourTreeNode*> stack = {tree.GetRoot()};
    while (!stack.empty()) {
        const vdContourTreeNode* node = stack.back();
        stack.pop_back();
        if (node->contour != nullptr) {
            result[node->contour] = node;
        }
        for (const vdContourTreeNode* child = node->firstChild; child != nullptr; child = child->nextSibling) {
            stack.push_back(child);
        }
    }
    return result;
}

// Even-odd containment over a dense flattening with the closing edge,
// written apart from the tree's own test.
bool denseContains(vdContour& contour, const gePoint2& point)
{
    std::vector<gePoint2> points;
    contour.Flatten(points, 0.0005);
    bool inside = false;
    // Starting j at the last point makes the first pass test the closing edge from last to first.
    // For an empty list the subtraction wraps around, but the loop body does not run and j is not
    // used.
    for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
        const gePoint2& a = points[i];
        const gePoint2& b = points[j];
        // The half-open comparison on y counts a vertex level with the point for only one of its
        // two edges, and skips horizontal edges, so the division never has a zero divisor. In a
        // square from (0, 0) to (10, 10) the point (5, 5) crosses the edge at x = 10, as 5 < 10,
        // but not the one at x = 0: one crossing, so inside.
        if ((a.y > point.y) != (b.y > point.y) &&
            point.x < (b.x - a.x) * (point.y - a.y) / (b.y - a.y) + a.x) {
            inside = !inside;
        }
    }
    return inside;
}

// Records the walk as "E:name@depth" and "V:name@depth".
class RecordingVisitor : public vdContourTreeVisitor {
public:
    // The names are copied in, so one map can serve several recorders. They should cover each
    // contour of the tree, as the lookup in record() would add an empty name for an unknown one.
    explicit RecordingVisitor(std::map<const vdContour*, std::string> names) : m_names(std::move(names)) {}
    bool Begin() override
    {
        log.push_back("Begin");
        return true;
    }
    bool Enter(vdContourTreeNode* node, int depth) override { return record("E", node, depth); }
    bool Visit(vdContourTreeNode* node, int depth) override { return record("V", node, depth); }
    bool End() override
    {
        log.push_back("End");
        return true;
    }
    std::vector<std::string> log;
    // The log entry at which the walk is to stop, written just as record() builds it, for example
    // "V:C@2".
    std::string stopAt;

private:
    bool record(const char* what, vdContourTreeNode* node, int depth)
    {
        const std::string name = node->contour == nullptr ? "root" : m_names[node->contour];
        // Logs before comparing, so the entry that stops the walk is itself the last one in the
        // log.
        log.push_back(std::string(what) + ":" + name + "@" + std::to_string(depth));
        return log.back() != stopAt;
    }
    std::map<const vdContour*, std::string> m_names;
};

}  // namespace

TEST(ContourTree, GlyphOutlinesNestAndOrient)
{
    struct Case {
        char character;
        int topLevel;
        int contours;
        int deepest;
    };
    // "B" and "8": one outline with two holes; "@": an outline with one hole;
    // "%": a slash and two rings; the registered sign (0xAE): a ring around
    // an R with its hole, four levels deep.
    const Case cases[] = {{'B', 1, 3, 2}, {'8', 1, 3, 2}, {'@', 1, 2, 2}, {'%', 3, 5, 2}, {'\xAE', 1, 4, 4}};
    for (const Case& c : cases) {
        // Adds the character to the failure messages of this pass of the loop, since the cases
        // share the same assertions.
        SCOPED_TRACE(std::string("glyph ") + c.character);
        auto group = glyph_outlines::glyphGroup(c.character);
        ASSERT_EQ(group->GetCount(), c.contours);
        // TrueType outlines arrive clockwise with anticlockwise holes.
        std::map<const vdContour*, bool> wasClockwise;
        // The directions have to be noted before the tree is built, because an orienting build
        // reverses contours of this very group in place.
        for (vdContour* contour : group->GetContours()) {
            wasClockwise[contour] = contour->IsClockwise();
        }
        vdContourTree tree(group.get(), true, true, kTreeTolerance);
        ASSERT_FALSE(tree.IsBuildFailed());
        EXPECT_EQ(tree.GetTopLevelCount(), c.topLevel);
        const auto nodes = nodesByContour(tree);
        // One node for each contour: the lookups with at() below would throw for a contour the
        // tree had dropped.
        ASSERT_EQ(static_cast<int>(nodes.size()), c.contours);
        int deepest = 0;
        for (vdContour* contour : group->GetContours()) {
            const vdContourTreeNode* node = nodes.at(contour);
            // The parent is the smallest other contour holding the start point.
            vdContour* expectedParent = nullptr;
            int containers = 0;
            for (vdContour* other : group->GetContours()) {
                // Only the start point is tested, which is enough for glyph contours that do not
                // cross. The containers are counted as well as compared, so that depth and parent
                // are checked from separate results.
                if (other != contour && denseContains(*other, contour->GetStartPoint().XY())) {
                    ++containers;
                    if (expectedParent == nullptr || other->GetAbsoluteArea() < expectedParent->GetAbsoluteArea()) {
                        expectedParent = other;
                    }
                }
            }
            // For a top-level outline no container is found and expectedParent stays null, which
            // matches the null contour of the root.
            EXPECT_EQ(node->parent->contour, expectedParent);
            const int depth = depthOf(node);
            // Each container of the start point is one ancestor, and the root adds one more. The
            // hole of the R in the registered sign lies in the R, in the ring's hole and in the
            // ring's outline: 3 containers, depth 4.
            EXPECT_EQ(depth, containers + 1);
            deepest = std::max(deepest, depth);
            // Outlines anticlockwise, islands clockwise, and so on down.
            EXPECT_EQ(contour->IsAnticlockwise(), depth % 2 == 1) << "depth " << depth;
            // The font's own winding says the same: every contour was reversed.
            EXPECT_NE(contour->IsClockwise(), wasClockwise[contour]);
        }
        EXPECT_EQ(deepest, c.deepest);

        // Regions: one per outline with its direct islands, inner ones first.
        auto regions = tree.CreateRegionGroupList();
        ASSERT_TRUE(regions);
        int contoursInRegions = 0;
        std::vector<const vdContourTreeNode*> outlines;
        for (vdContourGroup* region : regions->GetGroups()) {
            // The regions only refer to contours of the glyph group. If they owned them too, both
            // lists would delete the same objects.
            EXPECT_FALSE(region->OwnsContours());
            // A region's first contour is its outline, and the outline's node tells which islands
            // belong to it.
            const vdContourTreeNode* outline = nodes.at(region->GetFirstContour());
            EXPECT_EQ(depthOf(outline) % 2, 1);
            // Only direct children are counted. An outline inside an island starts a region of its
            // own, so the registered sign gives two regions of two contours.
            EXPECT_EQ(region->GetCount(), 1 + outline->CountChildren());
            contoursInRegions += region->GetCount();
            // No region listed earlier encloses this one.
            for (const vdContourTreeNode* earlier : outlines) {
                // Climbs from the outline's parent to the root and compares each ancestor with the
                // earlier outline. Meeting it would mean that the enclosing region had been listed
                // before the inner one.
                for (const vdContourTreeNode* up = outline->parent; up != nullptr; up = up->parent) {
                    EXPECT_NE(up, earlier) << "an enclosing region came first";
                }
            }
            outlines.push_back(outline);
        }
        // The region sizes have to add up to the whole glyph: 2 + 2 = 4 for the registered sign, 1
        // + 2 = 3 for "B".
        EXPECT_EQ(contoursInRegions, c.contours);
    }
}

TEST(ContourTree, NestedRectanglesOrientWhateverTheirDirection)
{
    // Each of the three low bits reverses one rectangle, so the eight values cover every mix of
    // directions. The value 5, for example, reverses the outline and the inner rectangle and
    // leaves the island.
    for (int directions = 0; directions < 8; ++directions) {
        auto outline = rectangle(0, 0, 100, 100);
        auto island = rectangle(10, 10, 90, 90);
        auto inner = rectangle(20, 20, 80, 80);
        if (directions & 1) outline = reversed(std::move(outline));
        if (directions & 2) island = reversed(std::move(island));
        if (directions & 4) inner = reversed(std::move(inner));
        std::vector<std::unique_ptr<vdContour>> contours;
        // Added neither from the outside in nor from the inside out, so the nesting has to come
        // from the geometry. Index and id are 0 for the inner rectangle, 1 for the outline and 2
        // for the island.
        contours.push_back(std::move(inner));
        contours.push_back(std::move(outline));
        contours.push_back(std::move(island));
        auto group = groupWithIds(std::move(contours));
        std::vector<vdContour*> byId(group->GetContours().begin(), group->GetContours().end());
        vdContourTree tree(group.get(), true, true, kTreeTolerance);
        ASSERT_FALSE(tree.IsBuildFailed());
        // Depths 1, 2 and 3 call for anticlockwise, clockwise and anticlockwise, whatever bits
        // were set. The loop value is printed to tell which mix failed.
        EXPECT_TRUE(byId[1]->IsAnticlockwise()) << directions;
        EXPECT_TRUE(byId[2]->IsClockwise()) << directions;
        EXPECT_TRUE(byId[0]->IsAnticlockwise()) << directions;

        // Regions list the inner outline before the region around it.
        auto regions = tree.CreateRegionGroupList();
        ASSERT_TRUE(regions);
        // Three nested contours make two regions: the inner rectangle alone, and the outline with
        // its island.
        ASSERT_EQ(regions->GetCount(), 2);
        const vdContourGroup* first = regions->GetGroups().front();
        const vdContourGroup* second = regions->GetGroups().back();
        EXPECT_EQ(std::vector<vdContour*>(first->GetContours().begin(), first->GetContours().end()),
                  (std::vector<vdContour*>{byId[0]}));
        EXPECT_EQ(std::vector<vdContour*>(second->GetContours().begin(), second->GetContours().end()),
                  (std::vector<vdContour*>{byId[1], byId[2]}));
    }
}

TEST(ContourTree, WithoutOrientationDirectionsStay)
{
    // The list is built in a lambda because unique_ptr elements cannot be moved out of an
    // initializer list.
    auto group = groupWithIds([] {
        std::vector<std::unique_ptr<vdContour>> contours;
        contours.push_back(rectangle(0, 0, 10, 10));
        contours.push_back(rectangle(2, 2, 8, 8));
        return contours;
    }());
    // With the third argument false the inner square keeps its anticlockwise direction, although
    // at depth 2 an orienting build would turn it clockwise.
    vdContourTree tree(group.get(), true, false, kTreeTolerance);
    ASSERT_FALSE(tree.IsBuildFailed());
    for (vdContour* contour : group->GetContours()) {
        EXPECT_TRUE(contour->IsAnticlockwise());
    }
}

TEST(ContourTree, ContainmentEdgeCases)
{
    struct Case {
        const char* name;
        std::vector<std::vector<gePoint2>> polygons;  // closed unless open is set
        // Applies to the first polygon of the case only; the others are closed.
        bool openFirst;
        std::vector<int> expectedParent;  // by input index, -1 for the root
    };
    // Each case puts the contour of interest first and a possible container after it. For
    // "smallest container wins" the small square lies in polygon 1 (area 100) and in polygon 2
    // (area 36), so its parent is 2, whose own parent is 1. In the two cases that start on the
    // outline the start cannot decide, and the other points do: (2, 4) lies inside the container,
    // (12, 4) outside.
    const Case cases[] = {
        {"one open contour", {{{0, 0}, {10, 0}, {10, 10}}}, true, {-1}},
        {"open contour inside a closed one is not nested",
         {{{2, 2}, {8, 2}, {8, 8}}, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, true, {-1, -1}},
        // Touching the container's outline at its start (a hole drawn against
        // its plate's edge) it still lies inside.
        {"start on the container's outline",
         {{{0, 4}, {2, 4}, {2, 6}, {0.5, 6}}, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, false, {1, -1}},
        {"start on the container's outline, the rest outside",
         {{{10, 4}, {12, 4}, {12, 6}, {10.5, 6}}, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, false, {-1, -1}},
        {"start level with a container vertex counts once",
         {{{5, 5}, {6, 5}, {6, 6}, {5, 6}}, {{0, 0}, {10, 0}, {10, 5}, {10, 10}, {0, 10}, {0, 5}}}, false,
         {1, -1}},
        {"start level with a convex vertex of a diamond",
         {{{4, 5}, {5, 4.5}, {6, 5}, {5, 5.5}}, {{5, 0}, {10, 5}, {5, 10}, {0, 5}}}, false, {1, -1}},
        {"smallest container wins",
         {{{4, 4}, {6, 4}, {6, 6}, {4, 6}}, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{2, 2}, {8, 2}, {8, 8}, {2, 8}}},
         false, {2, -1, 1}},
        {"side by side", {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{5, 0}, {7, 0}, {7, 2}, {5, 2}}}, false, {-1, -1}},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<vdContour>> contours;
        for (size_t i = 0; i < c.polygons.size(); ++i) {
            // The third bracket of conditions leaves only index 0 open, and only when the case
            // asks for it.
            contours.push_back(polyline(c.polygons[i], !(c.openFirst && i == 0)));
        }
        auto group = groupWithIds(std::move(contours));
        // The pointers follow the order of the input polygons, so the indices in expectedParent
        // can be used on this list.
        std::vector<vdContour*> byIndex(group->GetContours().begin(), group->GetContours().end());
        CountingProgressBar progress;
        vdContourTree tree(group.get(), false, false, kTreeTolerance, &progress);
        ASSERT_FALSE(tree.IsBuildFailed()) << c.name;
        // The build reports progress once per contour, open ones included.
        EXPECT_EQ(progress.updates, static_cast<int>(c.polygons.size())) << c.name;
        const auto nodes = nodesByContour(tree);
        for (size_t i = 0; i < byIndex.size(); ++i) {
            const vdContour* parent = nodes.at(byIndex[i])->parent->contour;
            // An expected parent of -1 becomes null, which is the contour of the root. The sign is
            // tested before the cast, since -1 as a size_t would be a huge index.
            const vdContour* expected = c.expectedParent[i] < 0 ? nullptr : byIndex[static_cast<size_t>(c.expectedParent[i])];
            EXPECT_EQ(parent, expected) << c.name << ", contour " << i;
        }
    }
}

TEST(ContourTree, FailedBuilds)
{
    // Three ways to end up without a tree: a group with nothing in it, no group at all, and a
    // build stopped part way through a glyph.
    vdContourGroup empty(true);
    vdContourTree emptyTree(&empty, true, true, kTreeTolerance);
    vdContourTree nullTree(nullptr, true, true, kTreeTolerance);

    auto glyph = glyph_outlines::glyphGroup('B');
    std::vector<double> areasBefore;
    for (vdContour* contour : glyph->GetContours()) {
        areasBefore.push_back(contour->GetSignedArea());
    }
    CountingProgressBar progress;
    // "B" has three contours, so a stop at the second update falls inside the build.
    progress.stopAfterUpdates = 2;
    vdContourTree cancelled(glyph.get(), true, true, kTreeTolerance, &progress);
    // No further update arrives after the stop, so the build ended there instead of running on to
    // the third contour.
    EXPECT_EQ(progress.updates, 2);

    vdContourGroupList list;
    // However the build failed, the result has to look the same: no root, no count, and a refusal
    // from each operation instead of a crash on the missing root.
    for (vdContourTree* tree : {&emptyTree, &nullTree, &cancelled}) {
        EXPECT_TRUE(tree->IsBuildFailed());
        EXPECT_EQ(tree->GetRoot(), nullptr);
        EXPECT_EQ(tree->GetTopLevelCount(), 0);
        EXPECT_FALSE(tree->SortChildren(true));
        EXPECT_FALSE(tree->OrderForMachining(3, {0, 0, 0}));
        EXPECT_EQ(tree->CreateRegionGroupList(), nullptr);
        EXPECT_FALSE(tree->CollectNestedGroups(&list));
        vdContourTreeVisitor visitor;
        EXPECT_FALSE(tree->Accept(visitor, true));
    }
    // A cancelled build leaves the contours as they were (not oriented).
    std::vector<double> areasAfter;
    for (vdContour* contour : glyph->GetContours()) {
        areasAfter.push_back(contour->GetSignedArea());
    }
    // Reversing a contour flips the sign of its signed area, so equal lists show that no contour
    // was turned.
    EXPECT_EQ(areasAfter, areasBefore);
}

TEST(ContourTree, VisitOrders)
{
    // A (big) holds C (small) and B; B holds D; E stands apart, smaller than A.
    std::vector<std::unique_ptr<vdContour>> contours;
    // The areas set the sibling order, smaller first: E with 2500 comes before A with 10000, and C
    // with 100 before B with 1600. Both pairs were added in another order, so insertion order
    // would not pass.
    contours.push_back(rectangle(0, 0, 100, 100));    // A
    contours.push_back(rectangle(10, 10, 50, 50));    // B
    contours.push_back(rectangle(60, 60, 70, 70));    // C
    contours.push_back(rectangle(20, 20, 30, 30));    // D
    contours.push_back(rectangle(200, 0, 250, 50));   // E
    auto group = groupWithIds(std::move(contours));
    std::map<const vdContour*, std::string> names;
    const char* const letters[] = {"A", "B", "C", "D", "E"};
    int i = 0;
    for (const vdContour* contour : group->GetContours()) {
        // Relies on the group keeping the order in which the contours were added.
        names[contour] = letters[i++];
    }
    vdContourTree tree(group.get(), false, false, kTreeTolerance);
    ASSERT_FALSE(tree.IsBuildFailed());

    RecordingVisitor childrenFirst(names);
    // With true a node is entered, then its children are walked, and only then is it visited. D is
    // therefore visited before B, and the root just before End.
    EXPECT_TRUE(tree.Accept(childrenFirst, true));
    EXPECT_EQ(childrenFirst.log,
              (std::vector<std::string>{"Begin", "E:root@0", "E:E@1", "V:E@1", "E:A@1", "E:C@2", "V:C@2", "E:B@2",
                                        "E:D@3", "V:D@3", "V:B@2", "V:A@1", "V:root@0", "End"}));

    RecordingVisitor nodeFirst(names);
    // With false the visit follows the entry at once and the children come after it, so the root
    // is visited first.
    EXPECT_TRUE(tree.Accept(nodeFirst, false));
    EXPECT_EQ(nodeFirst.log,
              (std::vector<std::string>{"Begin", "E:root@0", "V:root@0", "E:E@1", "V:E@1", "E:A@1", "V:A@1", "E:C@2",
                                        "V:C@2", "E:B@2", "V:B@2", "E:D@3", "V:D@3", "End"}));

    RecordingVisitor stopped(names);
    stopped.stopAt = "V:C@2";
    // A visitor that returns false ends the whole walk: Accept passes the false on, and neither B
    // nor End is logged after C.
    EXPECT_FALSE(tree.Accept(stopped, true));
    EXPECT_EQ(stopped.log.back(), "V:C@2");
}

TEST(ContourTree, SortChildrenByHeight)
{
    // The root holds a leaf (small), a nest two deep and a nest one deep.
    std::vector<std::unique_ptr<vdContour>> contours;
    contours.push_back(rectangle(0, 0, 1, 1));        // leaf, smallest
    contours.push_back(rectangle(10, 0, 40, 30));     // two deep
    contours.push_back(rectangle(12, 2, 38, 28));
    contours.push_back(rectangle(14, 4, 36, 26));
    contours.push_back(rectangle(50, 0, 70, 20));     // one deep
    contours.push_back(rectangle(52, 2, 68, 18));
    auto group = groupWithIds(std::move(contours));
    vdContourTree tree(group.get(), false, false, kTreeTolerance);
    ASSERT_FALSE(tree.IsBuildFailed());
    // Reads the sibling links afresh on each call, as sorting relinks the children of the root.
    auto topIds = [&] {
        std::vector<int> ids;
        for (const vdContourTreeNode* n = tree.GetRoot()->firstChild; n != nullptr; n = n->nextSibling) {
            ids.push_back(n->contour->GetId());
        }
        return ids;
    };
    // The areas of the three top-level squares are 1, 400 and 900.
    EXPECT_EQ(topIds(), (std::vector<int>{0, 4, 1}));  // by area
    ASSERT_TRUE(tree.SortChildren(true));
    // The height counts the levels below a node: 0 for the leaf, 1 for contour 4, 2 for contour 1,
    // and so 3 for the root.
    EXPECT_EQ(tree.GetRoot()->height, 3);
    // Passing true puts the deepest nest first: heights 2, 1, 0.
    EXPECT_EQ(topIds(), (std::vector<int>{1, 4, 0}));
    ASSERT_TRUE(tree.SortChildren(false));
    // Passing false gives heights 0, 1, 2, which for these squares is the same order as by area.
    EXPECT_EQ(topIds(), (std::vector<int>{0, 4, 1}));
}

TEST(ContourTree, OrderForMachiningFollowsTheStartPoints)
{
    // A row of frames, each around an island that holds two holes side by side.
    std::vector<std::unique_ptr<vdContour>> contours;
    for (int frame = 0; frame < 6; ++frame) {
        const double x = frame * 30.0;
        contours.push_back(rectangle(x, 0, x + 20, 10));
        contours.push_back(rectangle(x + 1, 1, x + 19, 9));
        // The right hole is added before the left one and both measure 6 by 6, so neither area nor
        // a reversed insertion order is meant to explain the result checked below.
        contours.push_back(rectangle(x + 12, 2, x + 18, 8));
        contours.push_back(rectangle(x + 2, 2, x + 8, 8));
    }
    auto group = groupWithIds(std::move(contours));
    vdContourTree tree(group.get(), false, false, kTreeTolerance);
    ASSERT_FALSE(tree.IsBuildFailed());
    // From x = 500 the nearest frame start is 150, from there 120, and so on down to 0.
    ASSERT_TRUE(tree.OrderForMachining(mcTPO_ModeGreedy, {500, 0, 0}));
    // From the far right the frames come right to left.
    std::vector<double> starts;
    for (const vdContourTreeNode* frame = tree.GetRoot()->firstChild; frame != nullptr; frame = frame->nextSibling) {
        starts.push_back(frame->contour->GetStartPoint().x);
        ASSERT_EQ(frame->CountChildren(), 1);
        const vdContourTreeNode* island = frame->firstChild;
        ASSERT_EQ(island->CountChildren(), 2);
        // The holes are ordered from the frame's start (its lower left corner),
        // not from the given start far to the right: the left hole first.
        EXPECT_LT(island->firstChild->contour->GetStartPoint().x,
                  island->firstChild->nextSibling->contour->GetStartPoint().x);
    }
    EXPECT_EQ(starts, (std::vector<double>{150, 120, 90, 60, 30, 0}));
}

TEST(ContourTree, LinkerHandsSourceGuidsToOffsets)
{
    struct Case {
        const char* name;
        bool outward;
        // At 12 the offset encloses the source and is its parent in the tree; at 8 it lies within
        // the source and is its child. The linker has to find the pair both ways round.
        double offsetHalfSize;  // the source square has half size 10
    };
    const Case cases[] = {{"outward offset", true, 12.0}, {"inward offset", false, 8.0}};
    for (const Case& c : cases) {
        // Starts in the middle of the bottom edge instead of at a corner, so that the nearest
        // corner of the offset is not a tie.
        auto source = polyline({{5, -10}, {10, -10}, {10, 10}, {-10, 10}, {-10, -10}}, true);
        const double h = c.offsetHalfSize;
        // Starts at its lower left corner, which is not the one nearest to (5, -10). For h = 12
        // the right corner is about 7.3 away and the left one about 17.1, so the start has to
        // move.
        auto offset = polyline({{-h, -h}, {h, -h}, {h, h}, {-h, h}}, true);
        const GUID sourceGuid = GUID::create();
        source->SetGuid(sourceGuid);
        source->SetId(2);
        offset->SetId(1);
        // Kept because release() below empties the unique_ptr; the group owns the contour from
        // then on.
        vdContour* offsetContour = offset.get();
        vdContourGroup group(true);
        group.AddContour(offset.release());
        group.AddContour(source.release());
        vdContourTree tree(&group, false, false, 0.01);
        ASSERT_FALSE(tree.IsBuildFailed());
        vdContourTreeLinker linker(c.outward, 1, true);
        EXPECT_TRUE(tree.Accept(linker, false));
        EXPECT_EQ(linker.GetLinkCount(), 1) << c.name;
        // The offset began without this GUID, so finding it here shows that it was handed over
        // from the source.
        EXPECT_EQ(offsetContour->GetGuid(), sourceGuid) << c.name;
        // The offset now begins at its corner nearest the source's start (5, -10).
        EXPECT_EQ(offsetContour->GetStartPoint().XY(), gePoint2(h, -h)) << c.name;
    }
    // A clockwise offset around its source with outward set finds no partner.
    auto source = rectangle(-10, -10, 10, 10);
    source->SetId(2);
    auto offset = reversed(rectangle(-12, -12, 12, 12));
    offset->SetId(1);
    vdContourGroup group(true);
    group.AddContour(offset.release());
    group.AddContour(source.release());
    vdContourTree tree(&group, false, false, 0.01);
    vdContourTreeLinker linker(true, 1, false);
    // Finding no partner is not an error: the walk still runs to its end and returns true, and
    // only the link count shows it.
    EXPECT_TRUE(tree.Accept(linker, false));
    EXPECT_EQ(linker.GetLinkCount(), 0);
}

// The sorter flattens each contour once: MeasureOutline's area, bounds and
// outline are those of the separate walks (GetSignedArea, GetBounds and a
// flat polygon at the contour's tolerance), to the last bit, on contours of
// lines, arcs and curves, closed and open.
struct OutlineCase {
    // Becomes part of the test's name, so it has to be unique and made of letters and digits.
    const char* name;
    // A plain function pointer, which lambdas without captures convert to. It makes a new contour
    // on each call, so the checks can start from one with nothing cached.
    std::unique_ptr<vdContour> (*make)();
};

// Adds nothing to the base class; it exists to tie the parameterized test to its list of cases.
class MeasureOutlineCases : public ::testing::TestWithParam<OutlineCase> {};

TEST_P(MeasureOutlineCases, GivesTheSeparateWalksValues)
{
    // Two equal contours are made so that values cached by measuring the first cannot leak into
    // the separate walks over the second.
    std::unique_ptr<vdContour> measured = GetParam().make();
    std::unique_ptr<vdContour> walked = GetParam().make();
    // Starts with a stray point: the size check below fails if the outline is appended to the old
    // contents instead of replacing them.
    std::vector<gePoint2> outline{{1.0, 2.0}};
    ASSERT_TRUE(measured->MeasureOutline(outline));
    ASSERT_TRUE(measured->IsAreaValid());
    const vdFlatPolygon polygon(walked.get(), walked->GetTolerance());
    ASSERT_GT(polygon.GetCount(), 2);
    ASSERT_EQ(outline.size(), polygon.GetPoints().size());
    for (size_t i = 0; i < outline.size(); ++i) {
        // Compared with ASSERT_EQ and not with a tolerance, because the values have to agree to
        // the last bit.
        ASSERT_EQ(outline[i].x, polygon.GetPoints()[i].x) << i;
        ASSERT_EQ(outline[i].y, polygon.GetPoints()[i].y) << i;
    }
    EXPECT_EQ(measured->GetSignedArea(), walked->GetSignedArea());
    // Guards against both areas being equal only because neither was computed.
    EXPECT_NE(measured->GetSignedArea(), 0.0);
    const geBox2& bounds = measured->GetBounds();
    const geBox2& expected = walked->GetBounds();
    EXPECT_EQ(bounds.minX, expected.minX);
    EXPECT_EQ(bounds.minY, expected.minY);
    EXPECT_EQ(bounds.maxX, expected.maxX);
    EXPECT_EQ(bounds.maxY, expected.maxY);
    // A polygon made from the outline is the one the contour gives.
    const vdFlatPolygon shared(outline, measured->GetTolerance());
    EXPECT_EQ(shared.GetBounds().minX, polygon.GetBounds().minX);
    EXPECT_EQ(shared.GetBounds().maxY, polygon.GetBounds().maxY);
    EXPECT_EQ(shared.ContainsPoint({0.3, 0.2}), polygon.ContainsPoint({0.3, 0.2}));
    // The box the walk hands back with the outline is the polygon's own.
    std::unique_ptr<vdContour> boxed = GetParam().make();
    std::vector<gePoint2> boxedOutline;
    geBox2 outlineBounds;
    ASSERT_TRUE(boxed->MeasureOutline(boxedOutline, &outlineBounds));
    ASSERT_FALSE(outlineBounds.IsEmpty());
    EXPECT_EQ(boxedOutline, outline);
    const geBox2& own = polygon.GetBounds();
    EXPECT_EQ(std::vector<double>({outlineBounds.minX, outlineBounds.minY, outlineBounds.maxX, outlineBounds.maxY}),
              std::vector<double>({own.minX, own.minY, own.maxX, own.maxY}));
    // Measured again, with its bounds cached, it has no box to give.
    ASSERT_TRUE(boxed->MeasureOutline(boxedOutline, &outlineBounds));
    // The box still held the values of the first call, so its being empty shows that the second
    // call cleared it.
    EXPECT_TRUE(outlineBounds.IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Contours, MeasureOutlineCases,
    ::testing::Values(
        OutlineCase{"Rectangle", [] { return rectangle(0, 0, 3, 2); }},
        OutlineCase{"RoundedRectangle", [] { return contour_shapes::roundedRectangle(7, 4, 1.5, 0.001); }},
        OutlineCase{"ClockwiseArcsAndLines",
                    [] {
                        auto c = std::make_unique<vdContour>(-1, 0.005);
                        c->MoveTo2D({0, 0});
                        c->ArcTo2D({4, 0}, -0.7);
                        c->LineTo2D({4, 3});
                        c->ArcTo2D({0, 3}, 2.5);
                        // Returns to the first point, so this outline closes by its own last line.
                        c->LineTo2D({0, 0});
                        return c;
                    }},
        OutlineCase{"OpenCurve",
                    [] {
                        auto c = std::make_unique<vdContour>(-1, 0.01);
                        c->MoveTo2D({0, 0});
                        c->BezierTo2D({5, 1}, {1, 4}, {3, -2});
                        // Ends at (6, 3), away from its start, yet the test still expects a
                        // polygon and an area that is not zero.
                        c->ArcTo2D({6, 3}, 0.4);
                        return c;
                    }}),
    [](const ::testing::TestParamInfo<OutlineCase>& info) { return std::string(info.param.name); });

TEST(MeasureOutline, RefusesWhatHasNoOutline)
{
    std::vector<gePoint2> outline;
    // Three refusals: a contour with no points, one that only moves to a point and has no span,
    // and a real rectangle whose tolerance of 0 gives flattening nothing to work to.
    vdContour empty(-1, 0.01);
    EXPECT_FALSE(empty.MeasureOutline(outline));
    vdContour point(-1, 0.01);
    point.MoveTo2D({1, 1});
    EXPECT_FALSE(point.MeasureOutline(outline));
    // A refused measurement must not mark the area as valid, or later callers would take a value
    // that was never computed.
    EXPECT_FALSE(point.IsAreaValid());
    std::unique_ptr<vdContour> noTolerance = rectangle(0, 0, 1, 1, 0.0);
    EXPECT_FALSE(noTolerance->MeasureOutline(outline));
    // The same vector went through all three refusals, so none of them left points behind.
    EXPECT_TRUE(outline.empty());
    EXPECT_FALSE(noTolerance->IsAreaValid());
}

// The tree asks a candidate container once per contour start whether the
// start is clear of its outline and, if so, whether it lies inside: one walk
// over the edges, answering as the two walks it replaces (IsNearOutline,
// then ContainsPoint) for points on, beside and across real outlines:
// glyphs, arcs flattened, a rounded plate. The walk passes over runs of
// edges by their y range, so the clearance is also taken wide, where a run's
// range and the probes' rows meet more often.
TEST(FlatPolygon, ClearOfAnswersAsNearnessThenCrossings)
{
    std::vector<std::unique_ptr<vdContour>> outlines;
    for (char c : std::string("B&@g%")) {
        auto glyph = glyph_outlines::glyphGroup(c, 0.05);
        // Each contour removed passes from the glyph group to the unique_ptr below. The loop ends
        // when the group returns null.
        while (vdContour* contour = glyph->RemoveFirstContour()) {
            outlines.emplace_back(contour);
        }
    }
    outlines.push_back(contour_shapes::roundedRectangle(70, 40, 12, 0.01));
    outlines.push_back(rectangle(-5, -5, 5, 5));
    int near = 0;
    int inside = 0;
    int outside = 0;
    for (const auto& outline : outlines) {
        for (const auto& [tolerance, clearance] :
             {std::pair{0.001, 0.002}, std::pair{0.01, 0.02}, std::pair{0.01, 0.35}}) {
            const vdFlatPolygon polygon(outline.get(), tolerance);
            ASSERT_GT(polygon.GetCount(), 2);
            std::vector<gePoint2> probes;
            const std::vector<gePoint2>& points = polygon.GetPoints();
            for (size_t k = 1; k < points.size(); ++k) {
                const gePoint2 a = points[k - 1];
                const gePoint2 b = points[k];
                const gePoint2 along = b - a;
                const double length = along.Length();
                // Repeated points give a zero length, by which the normal would be divided.
                // Written with a negation, the test also skips a length that is not a number.
                if (!(length > 0.0)) {
                    continue;
                }
                // The unit vector at a right angle to the edge: an edge along (3, 4) has length 5
                // and gives (-0.8, 0.6).
                const gePoint2 normal(-along.y / length, along.x / length);
                probes.push_back(a);
                // Multiples of the clearance, on both sides of the edge. The values 0.999, 1.0 and
                // 1.001 sit right at the limit where a point changes from near to clear, and 40
                // lies well away from this edge.
                for (const double away : {-2.5, -1.0, -0.999, -0.5, 0.5, 1.0, 1.001, 2.5, 40.0}) {
                    probes.push_back(gePointMidpoint(a, b) + normal * (away * clearance));
                    probes.push_back(a + normal * (away * clearance));
                }
                // Level with a vertex, as crossings count it once.
                probes.push_back({a.x - 3.0 * clearance, a.y});
                probes.push_back({a.x + 3.0 * clearance, a.y});
            }
            probes.push_back(gePoint2());
            for (const gePoint2& probe : probes) {
                bool clear = false;
                const bool answer = polygon.ContainsPointClearOf(probe, clearance, clear);
                const bool expectedNear = polygon.IsNearOutline(probe, clearance);
                ASSERT_EQ(clear, expectedNear) << probe.x << " " << probe.y;
                if (expectedNear) {
                    // Near the outline the combined call answers false whichever side the point is
                    // on, so there is no inside answer to compare.
                    EXPECT_FALSE(answer);
                    ++near;
                    continue;
                }
                const bool expectedInside = polygon.ContainsPoint(probe);
                ASSERT_EQ(answer, expectedInside) << probe.x << " " << probe.y;
                // The conditional picks the counter itself, and the increment then applies to the
                // one picked.
                ++(expectedInside ? inside : outside);
            }
        }
    }
    // The comparisons would also pass if the probes hardly reached one of the three outcomes, so
    // each has to occur more than a thousand times.
    EXPECT_GT(near, 1000);
    EXPECT_GT(inside, 1000);
    EXPECT_GT(outside, 1000);
}
