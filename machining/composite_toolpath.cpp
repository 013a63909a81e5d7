/*
 * Presents an ordered list of owned toolpaths as one toolpath. Edits, bounds and statistics are
 * passed to the children, while output and simulation walk them in order with one shared cursor.
 * Because each child starts where the one before it ends, adding or reordering children also
 * resets their start points. Composites may nest, and the start-point, ordering and cursor code
 * treats a nested one specially.
 */
#include "machining/composite_toolpath.h"

#include "core/entity_group.h"
#include "machining/tool.h"
#include "machining/toolpath_orderer.h"
#include "platform/archive.h"
#include "platform/services.h"

BRANTOL_IMPLEMENT_PERSISTENT(mcCompositeToolpath, mcToolpath, 1)

namespace {

constexpr float kUnsetPoint = FLT_MAX;

mcMovePoint unsetPoint() { return {kUnsetPoint, kUnsetPoint, kUnsetPoint, kUnsetPoint}; }

// A nested composite has no moves of its own: its first child starts there.
void setChildStart(mcToolpath& child, const mcMovePoint& point)
{
    child.SetStartPoint(point);
    // Recurses until the first child is no composite or a composite is empty.
    if (auto* nested = dynamic_cast<mcCompositeToolpath*>(&child); nested && !nested->HasNoChildren())
        setChildStart(*nested->GetChild(0), point);
}

}  // namespace

mcCompositeToolpath::mcCompositeToolpath(const std::string& name, std::unique_ptr<mcTool> tool,
                                         const mcToolpathPosData& posData,
                                         std::unique_ptr<veEntityGroup> previewGroup)
    : mcToolpath(name, std::move(tool), posData, std::move(previewGroup))
{
}

mcCompositeToolpath::~mcCompositeToolpath()
{
    // Destroys the children from last to first, an order the vector's own destructor does not
    // promise.
    while (!m_children.empty())
        m_children.pop_back();
}

void mcCompositeToolpath::Serialize(Archive& archive)
{
    mcToolpath::Serialize(archive);
    if (archive.IsStoring()) {
        archive << int32_t(1) << int32_t(m_children.size());
        for (const auto& child : m_children)
            archive.WriteObject(child.get());
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version != 1)
        throwWrongVersion("mcCompositeToolpath::Serialize");
    int32_t count = 0;
    archive >> count;
    // A negative count would otherwise skip the loop and pass as an empty composite.
    if (count < 0)
        throw ArchiveError("mcCompositeToolpath::Serialize - bad count");
    for (int32_t i = 0; i < count; ++i) {
        std::unique_ptr<mcToolpath> child(archive.ReadOwnedObjectAs<mcToolpath>());
        // An empty object slot is dropped, so fewer children than the stored count may result.
        if (child)
            m_children.push_back(std::move(child));
    }
    movesChanged();
}

bool mcCompositeToolpath::AddToolpath(std::unique_ptr<mcToolpath> child)
{
    if (!child)
        return false;
    // The first child keeps the start point it came with; later ones start at the last point of
    // the child before them. With children ending at A and B, a third one starts at B.
    if (!m_children.empty())
        setChildStart(*child, m_children.back()->GetLastPoint());
    m_children.push_back(std::move(child));
    movesChanged();
    return true;
}

// Links the children in their present order: the first starts at the home position, each later one
// at its predecessor's last point. Needed whenever the order or a child's end may have changed.
void mcCompositeToolpath::chainStartPoints()
{
    const mcToolpathPosData& pos = GetPosData();
    mcMovePoint previous{pos.homeX, pos.homeY, pos.homeZ, pos.homeA};
    for (const auto& child : m_children) {
        setChildStart(*child, previous);
        previous = child->GetLastPoint();
    }
}

// Reorders the children, then with recurse works inside them: nested composites are ordered in the
// same way, and other children have their moves reordered if reorderMoves is set. When no complete
// order is found, the present one stays and the result is still true. Fewer than two children
// return at once, before the recursion.
bool mcCompositeToolpath::OptimiseOrder(int mode, bool recurse, bool reorderMoves)
{
    if (m_children.size() < 2)
        return true;
    movesChanged();
    // Sized once, because the array below holds pointers to these elements and growth would leave
    // them dangling.
    std::vector<mcTPO_SegmentMcCompositeToolpath> segments(m_children.size());
    mcTPO_SegmentArray array;
    for (size_t i = 0; i < m_children.size(); ++i) {
        mcToolpath* child = m_children[i].get();
        // The first cut point is used, not the start point, since the start point depends on
        // whichever child comes before and changes with the order.
        const mcMovePoint first = child->GetFirstCutPoint();
        const mcMovePoint last = child->GetLastPoint();
        segments[i].toolpath = child;
        segments[i].start = mcTPO_Point(first.x, first.y, first.z, first.a);
        segments[i].end = mcTPO_Point(last.x, last.y, last.z, last.a);
        segments[i].box = child->GetXYBounds();
        array.push_back(&segments[i]);
    }
    const mcToolpathPosData& pos = GetPosData();
    mcTPO_Sequencer sequencer;
    if (sequencer.ChooseSegmentOrder(&array, mode, mcTPO_Point(pos.homeX, pos.homeY, pos.homeZ, pos.homeA), 0.0)) {
        std::unique_ptr<mcTPO_SegmentArray> ordered = sequencer.BuildOrderedSegments();
        // Only an order of full length is accepted; with a shorter one, children left out of
        // relisted would be destroyed by the assignment below.
        if (ordered && ordered->size() == m_children.size()) {
            std::vector<std::unique_ptr<mcToolpath>> relisted;
            for (const mcTPO_Segment* item : *ordered) {
                // The cast relies on the sequencer handing back the segments pushed above, which
                // are all of this type.
                mcToolpath* child = static_cast<const mcTPO_SegmentMcCompositeToolpath*>(item)->toolpath;
                for (auto& owned : m_children) {
                    // A child already moved leaves a null pointer behind, so it cannot match a
                    // second time.
                    if (owned.get() == child)
                        relisted.push_back(std::move(owned));
                }
            }
            m_children = std::move(relisted);
            chainStartPoints();
        }
    }
    sequencer.Clear();
    if (recurse) {
        for (const auto& child : m_children) {
            if (auto* nested = dynamic_cast<mcCompositeToolpath*>(child.get())) {
                if (!nested->OptimiseOrder(mode, recurse, reorderMoves))
                    return false;
            } else if (reorderMoves) {
                // Moves within a child are ordered with mcTPO_ModeBest, whatever mode was chosen
                // for the children.
                mcTPO_Orderer orderer(*child, mcTPO_ModeBest);
                if (orderer.IsReady())
                    orderer.OptimiseToolpathOrder(*child);
            }
        }
        // Reordering inside a child can move its last point, so the starts set earlier may no
        // longer fit.
        chainStartPoints();
    }
    return true;
}

bool mcCompositeToolpath::Draw(z3kDrawSurface* view)
{
    if (view == nullptr)
        return false;
    for (const auto& child : m_children)
        child->Draw(view);
    return true;
}

void mcCompositeToolpath::ComputeBounds()
{
    m_bounds.Reset();
    for (const auto& child : m_children) {
        const geBox3& box = child->GetBounds();
        // An empty box has no real corners to add. If no child has bounds, m_bounds stays as Reset
        // left it.
        if (box.IsEmpty())
            continue;
        m_bounds.Extend(box.minX, box.minY, box.minZ);
        m_bounds.Extend(box.maxX, box.maxY, box.maxZ);
    }
}

void mcCompositeToolpath::TransformXY(const geMatrix3& matrix)
{
    for (const auto& child : m_children)
        child->TransformXY(matrix);
    // The children were changed directly, so the composite has to be told separately that its
    // moves are different.
    movesChanged();
}

void mcCompositeToolpath::ChangePosData(const mcToolpathPosData& posData, double zShift)
{
    for (const auto& child : m_children)
        child->ChangePosData(posData, zShift);
    // No moves of its own: the base only takes the position data.
    mcToolpath::ChangePosData(posData, zShift);
    movesChanged();
}

void mcCompositeToolpath::Scale(double factor)
{
    for (const auto& child : m_children)
        child->Scale(factor);
    movesChanged();
}

void mcCompositeToolpath::ClampMinZ(double z)
{
    for (const auto& child : m_children)
        child->ClampMinZ(z);
    movesChanged();
}

void mcCompositeToolpath::ComputeStatistics(mcToolpathStatistics& statistics)
{
    // The children all receive the same statistics object, one after the other.
    for (const auto& child : m_children)
        child->ComputeStatistics(statistics);
}

mcMovePoint mcCompositeToolpath::GetLastPoint() const
{
    // Without children the point is FLT_MAX in all four coordinates, so callers must allow for an
    // unset result.
    return m_children.empty() ? unsetPoint() : m_children.back()->GetLastPoint();
}

mcMovePoint mcCompositeToolpath::GetFirstCutPoint() const
{
    return m_children.empty() ? unsetPoint() : m_children.front()->GetFirstCutPoint();
}

geBox2 mcCompositeToolpath::GetXYBounds() const
{
    geBox2 box;
    for (const auto& child : m_children) {
        const geBox2 childBox = child->GetXYBounds();
        if (!childBox.IsEmpty())
            box.Extend(childBox);
    }
    return box;
}

// Runs the children in order and stops at the first that fails. For the composite the cursor was
// made for, the walk starts at cursor.childPosition, so a later call with the same cursor goes on
// from there.
template <class RunChild>
bool mcCompositeToolpath::runChildren(mcToolpathOutputCursor& cursor, RunChild runChild)
{
    // The cursor's child position belongs to the composite it was made for;
    // a nested composite walks all of its own children.
    const bool nested = cursor.toolpath != this;
    int position = nested ? 0 : cursor.childPosition;
    while (position >= 0 && position < int(m_children.size())) {
        mcToolpath& child = *m_children[size_t(position)];
        ++position;
        // Stored before the child runs, so it already names the next one: if child 1 of three
        // fails, the position is 2 and a further call starts with the last child. A nested
        // composite leaves it alone, as it counts the outer children.
        if (!nested)
            cursor.childPosition = position;
        // Points the cursor at this child's own moves before it runs.
        cursor.position = child.GetMoves();
        if (!runChild(child))
            return false;
    }
    return true;
}

bool mcCompositeToolpath::OutputTo(mcToolpathOutput& output, mcToolpathOutputCursor* cursor)
{
    std::unique_ptr<mcToolpathOutputCursor> ownCursor;
    if (cursor == nullptr) {
        // Made for this composite, so runChildren takes it as the outermost one and uses the child
        // position set below.
        ownCursor = std::make_unique<mcToolpathOutputCursor>(*this, output);
        ownCursor->childPosition = 0;
        cursor = ownCursor.get();
    }
    if (cursor->failed)
        return false;
    // The children share the cursor; a nested composite sees that it belongs to another toolpath
    // and starts at its own first child.
    return runChildren(*cursor, [&](mcToolpath& child) { return child.OutputTo(output, cursor); });
}

bool mcCompositeToolpath::Simulate(rlfRelief* simulation, z3kDrawableView* window, mcToolpathOutput* output,
                                   mcToolpathOutputCursor* cursor)
{
    std::unique_ptr<mcToolpathOutput> ownOutput;
    if (output == nullptr) {
        if (mcSimulationOutputFactory* factory = Services<mcSimulationOutputFactory>::get())
            ownOutput = factory->MakeSimulationOutput(*this, simulation, window);
        // Reached with no output when there is no factory service or the factory made none.
        if (!ownOutput)
            return false;
        output = ownOutput.get();
    }
    std::unique_ptr<mcToolpathOutputCursor> ownCursor;
    if (cursor == nullptr) {
        ownCursor = std::make_unique<mcToolpathOutputCursor>(*this, *output);
        ownCursor->childPosition = 0;
        cursor = ownCursor.get();
    }
    // A failed cursor never began the output, and a composite without
    // children has nothing to begin it with: neither is ended nor a success.
    if (cursor->failed || m_children.empty())
        return false;
    // Output and cursor are both set by now, so a nested composite uses them instead of making its
    // own.
    if (!runChildren(*cursor, [&](mcToolpath& child) { return child.Simulate(simulation, window, output, cursor); }))
        return false;
    // Only an output made here is ended. One passed in stays open for its owner, so a nested
    // composite does not end it while the outer one still has children to run.
    if (ownOutput)
        ownOutput->End();
    return true;
}
