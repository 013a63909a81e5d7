// Nearest-point tree of the point insertion for clustered input: a point
// quadtree with a best-first search. The pruning is exact: a subtree across
// one of a node's lines is searched only when that line is no farther than
// the best distance so far, and the quadrant diagonally across from the query
// can never hold a point nearer than the node's own point.

#include <cfloat>
#include <cmath>

#include "offset/voronoi_engine.h"
#include "offset/voronoi_tolerances.h"

namespace {

// Keeps the points inserted so far in a quadtree and answers a nearest-point query while adding
// the queried point. vdNearTreeBuild starts from a list of points: seedBox picks the top nodes,
// the remaining points follow, and each insertion after the root runs through vdNearTreeNearest.
// That function makes one descent from the root, which also finds the free child slot, and then
// works off a min-heap of the subtrees left aside. All of it shares vdEngine.nearTree, whose nodes
// refer to each other by index, with -1 for none.
vdNearTree& tree()
{
    return vdEngine.nearTree;
}

// ------------------------------------------------ min-heap with a lazy pop

void siftDown(int32_t index)
{
    vdArray<vdNearTreeQueueEntry>& heap = tree().queue;
    const vdNearTreeQueueEntry moving = heap[index];
    for (;;) {
        const int32_t left = 2 * index + 1;
        if (left >= heap.count)
            break;
        const int32_t right = left + 1;
        const int32_t child = right < heap.count && heap[right].key <= heap[left].key ? right : left;
        if (moving.key <= heap[child].key)
            break;
        heap[index] = heap[child];
        index = child;
    }
    heap[index] = moving;
}

void siftUp(int32_t index)
{
    vdArray<vdNearTreeQueueEntry>& heap = tree().queue;
    const vdNearTreeQueueEntry moving = heap[index];
    while (index > 0) {
        const int32_t parent = (index - 1) / 2;
        if (heap[parent].key <= moving.key)
            break;
        heap[index] = heap[parent];
        index = parent;
    }
    heap[index] = moving;
}

void push(double key, int32_t node)
{
    vdNearTree& t = tree();
    if (t.queueTaken) {
        // The entry handed out last is still at the root: overwrite it.
        t.queue[0] = vdNearTreeQueueEntry{key, node};
        t.queueTaken = false;
        siftDown(0);
        return;
    }
    t.queue.append(vdNearTreeQueueEntry{key, node}, vdTableGrowth);
    siftUp(t.queue.count - 1);
}

// The entry handed out stays at the root, marked by queueTaken, and is removed only by the next
// pop; a push in between overwrites it and saves a sift. Returns false and leaves `entry`
// untouched once nothing is left.
bool pop(vdNearTreeQueueEntry& entry)
{
    vdNearTree& t = tree();
    if (t.queueTaken) {
        t.queueTaken = false;
        // With a single entry this copies the root onto itself and the count drops to zero,
        // leaving nothing to sift.
        t.queue[0] = t.queue[t.queue.count - 1];
        --t.queue.count;
        if (t.queue.count > 0)
            siftDown(0);
    }
    if (t.queue.count == 0)
        return false;
    entry = t.queue[0];
    t.queueTaken = true;
    return true;
}

void clearQueue()
{
    tree().queue.count = 0;
    tree().queueTaken = false;
}

int32_t newTreeNode(int32_t point)
{
    const vdPointSite& p = vdEngine.points[point];
    return tree().nodes.append(vdNearTreeNode{p.x, p.y, point, {-1, -1, -1, -1}}, vdTableGrowth);
}

// State of one query. `best` is a squared distance; stopNode and stopQuadrant name the empty child
// slot where the first descent ended, and stopNode stays -1 when the tree has no root.
struct Search {
    double qx, qy;
    double best = DBL_MAX;
    int32_t bestPoint = -1;
    int32_t stopNode = -1;
    int32_t stopQuadrant = -1;
};

// Descends from `node` into the query's quadrants, queueing the two
// neighbouring quadrants whose lines are close enough.
void descend(Search& search, int32_t node, bool rememberStop)
{
    vdNearTree& t = tree();
    while (node >= 0) {
        // The reference stays usable across the pushes below because they grow the queue, not the
        // node array.
        const vdNearTreeNode& record = t.nodes[node];
        const double dx = search.qx - record.x;
        const double dy = search.qy - record.y;
        const double squared = dx * dx + dy * dy;
        if (squared < search.best) {
            search.best = squared;
            search.bestPoint = record.point;
            // The insertion reads the nearest point's record next.
            __builtin_prefetch(&vdEngine.points[record.point]);
        }
        // For a query at (5, 1) and a node at (3, 4), dx = 2 and dy = -3 give quadrant 2. Child 3
        // then lies across the horizontal line with key 9, child 0 across the vertical line with
        // key 4.
        const int32_t quadrant = (dx >= 0.0 ? 2 : 0) + (dy >= 0.0 ? 1 : 0);
        const int32_t acrossHorizontal = record.child[quadrant ^ 1];
        const int32_t acrossVertical = record.child[quadrant ^ 2];
        // A queued subtree is searched after this descent, if at all:
        // start fetching its root now.
        if (acrossHorizontal >= 0 && dy * dy <= search.best) {
            __builtin_prefetch(&t.nodes[acrossHorizontal]);
            push(dy * dy, acrossHorizontal);
        }
        if (acrossVertical >= 0 && dx * dx <= search.best) {
            __builtin_prefetch(&t.nodes[acrossVertical]);
            push(dx * dx, acrossVertical);
        }
        const int32_t next = record.child[quadrant];
        if (next < 0 && rememberStop) {
            search.stopNode = node;
            search.stopQuadrant = quadrant;
        }
        node = next;
    }
}

// Adds the listed point nearest the box centre to the tree, then repeats in the four boxes that
// point cuts, so the top levels split the input near its middle rather than in list order. Depths
// 0 to 2 give at most 1 + 4 + 16 = 21 seeds. A chosen point leaves the list by having the last
// entry moved into its place, which reorders the list and lowers listCount for the caller.
void seedBox(int32_t* list, int32_t& listCount, double x0, double y0, double x1, double y1, int depth)
{
    const double cx = (x0 + x1) / 2.0;
    const double cy = (y0 + y1) / 2.0;
    int32_t chosen = -1;
    double best = DBL_MAX;
    for (int32_t i = 0; i < listCount; ++i) {
        const vdPointSite& p = vdEngine.points[list[i]];
        if (p.x < x0 || p.x > x1 || p.y < y0 || p.y > y1)
            continue;
        const double squared = (p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy);
        if (squared < best) {
            best = squared;
            chosen = i;
        }
    }
    if (chosen < 0)
        return;
    const int32_t point = list[chosen];
    list[chosen] = list[listCount - 1];
    --listCount;
    if (tree().root < 0)
        tree().root = newTreeNode(point);
    else
        vdNearTreeNearest(point, false);
    if (depth >= 2)
        return;
    const double px = vdEngine.points[point].x;
    const double py = vdEngine.points[point].y;
    seedBox(list, listCount, x0, y0, px, py, depth + 1);
    seedBox(list, listCount, x0, py, px, y1, depth + 1);
    seedBox(list, listCount, px, y0, x1, py, depth + 1);
    seedBox(list, listCount, px, py, x1, y1, depth + 1);
}

}  // namespace

// Adds `point` unless the best distance found is within the tolerance. Without backtrack only the
// nodes on the descent path are compared, so the result need not be the nearest point; equal
// coordinates take the same branches, though, and still meet an earlier twin.
vdNearestResult vdNearTreeNearest(int32_t point, bool backtrack)
{
    vdNearTree& t = tree();
    clearQueue();
    Search search;
    search.qx = vdEngine.points[point].x;
    search.qy = vdEngine.points[point].y;
    descend(search, t.root, true);
    if (!backtrack)
        clearQueue();
    vdNearTreeQueueEntry entry;
    while (pop(entry)) {
        // `best` may have shrunk since this entry was queued, so its key is tested again; entries
        // now too far away are drained without a descent.
        if (entry.key <= search.best)
            descend(search, entry.node, false);
    }
    if (search.best > vdSquaredZeroTolerance) {
        const int32_t node = newTreeNode(point);
        if (search.stopNode < 0)
            t.root = node;
        else
            t.nodes[search.stopNode].child[search.stopQuadrant] = node;
    }
    return vdNearestResult{search.bestPoint, search.best};
}

vdNearestResult vdNearTreeBuild(int32_t nodeCapacity, int32_t* list, int32_t listCount)
{
    vdNearTree& t = tree();
    // The slot after the list holds the point being inserted now. seedBox moves only entries
    // before it, so it could also be read later.
    const int32_t query = list[listCount];
    t.nodes.reserve(nodeCapacity);
    t.nodes.count = 0;
    t.root = -1;
    t.used = true;
    const double marginX = std::fmax((vdEngine.maxX - vdEngine.minX) * 0.01, 1e-8);
    const double marginY = std::fmax((vdEngine.maxY - vdEngine.minY) * 0.01, 1e-8);
    t.minX = vdEngine.minX - marginX;
    t.minY = vdEngine.minY - marginY;
    t.maxX = vdEngine.maxX + marginX;
    t.maxY = vdEngine.maxY + marginY;
    int32_t remaining = listCount;
    seedBox(list, remaining, t.minX, t.minY, t.maxX, t.maxY, 0);
    for (int32_t i = 0; i < remaining; ++i)
        vdNearTreeNearest(list[i], false);
    return vdNearTreeNearest(query, true);
}

void vdNearTreeFree()
{
    // The root must go back to -1 because its index refers to the released nodes. `used` keeps its
    // value here; vdGridBuild clears it.
    vdNearTree& t = tree();
    t.nodes.release();
    t.queue.release();
    t.queueTaken = false;
    t.root = -1;
}
