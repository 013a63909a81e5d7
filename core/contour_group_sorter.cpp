/*
 * Reorders a group's contours through a containment tree that calls back into Visit.
 * SortForMachining collects the contours during the visit itself, whereas SortGroup uses the visit
 * only to line up and mark rings, then has the tree gather them into chains and orders the chains.
 * Both leave the new order in m_collected, from which refillGroup rebuilds the group.
 */
#include "core/contour_group_sorter.h"

#include <memory>

#include "core/contour_group_list.h"

namespace {

// A nested ring continues its parent's chain when its start lies this many
// stepovers from the parent's start...
constexpr double kChainAlways = 1.001;
// ...or, with the midpoint of the two starts inside the parent, this many.
constexpr double kChainWithMidpointInside = 1.99;

}  // namespace

bool vdContourGroupSorter::refillGroup()
{
    // Checked before the group is emptied, so a collection of the wrong size cannot lose contours.
    if (static_cast<int>(m_collected.size()) != m_group->GetCount()) {
        return false;
    }
    m_group->DetachAll();
    for (vdContour* contour : m_collected) {
        m_group->AddContour(contour);
    }
    return true;
}

bool vdContourGroupSorter::SortForMachining(vdContourGroup* group, double tolerance, const gePoint3& start,
                                            utProgressBar* progress)
{
    if (group == nullptr) {
        return false;
    }
    m_group = group;
    m_collected.clear();
    vdContourTree tree(group, false, false, tolerance, progress);
    if (tree.IsBuildFailed()) {
        return false;
    }
    if (!tree.OrderForMachining(mcTPO_ModeBest, start)) {
        return false;
    }
    m_collect = true;
    m_link = false;
    if (!tree.Accept(*this, m_collectAfterChildren)) {
        return false;
    }
    return refillGroup();
}

bool vdContourGroupSorter::SortGroup(vdContourGroup* group, double tolerance, double stepover,
                                     utProgressBar* progress)
{
    if (group == nullptr) {
        return false;
    }
    m_group = group;
    m_collected.clear();
    m_stepover = stepover;
    // Marks left from an earlier sort would chain rings that no longer qualify.
    for (vdContour* contour : group->GetContours()) {
        contour->SetChainMark(false);
    }
    vdContourTree tree(group, false, false, tolerance, progress);
    if (tree.IsBuildFailed()) {
        return false;
    }
    // Must come before the visit, because Visit links only a ring without a next sibling and so
    // depends on the child order.
    tree.SortChildren(true);
    m_collect = false;
    m_link = true;
    if (!tree.Accept(*this, m_collectAfterChildren)) {
        return false;
    }
    vdContourGroupList chains(true);
    if (!tree.CollectNestedGroups(&chains)) {
        chains.DetachAll();
        return false;
    }
    // The result can be ignored: on failure the chains keep the order they were collected in.
    chains.OrderForMachining(mcTPO_ModeBest, gePoint3(0.0, 0.0, 0.0));
    for (vdContourGroup* chain : chains.GetGroups()) {
        for (vdContour* contour : chain->GetContours()) {
            m_collected.push_back(contour);
        }
        // The contours go back to the caller's group, so the chain lets go of them before
        // RemoveAll deletes it.
        chain->DetachAll();
    }
    chains.RemoveAll();
    return refillGroup();
}

bool vdContourGroupSorter::Visit(vdContourTreeNode* node, int depth)
{
    if (depth == 0) {
        return true;
    }
    if (m_collect) {
        m_collected.push_back(node->contour);
    }
    if (!m_link) {
        return true;
    }
    vdContourTreeNode* parent = node->parent;
    // From depth 2 on, the parent is not the skipped node at depth 0. The flag lets one child at
    // most move a parent's start.
    if (parent == nullptr || (parent->flags & vdContourTreeNode::kChainedChild) != 0 ||
        node->nextSibling != nullptr || depth < 2) {
        return true;
    }
    vdContour* contour = node->contour;
    vdContour* parentContour = parent->contour;
    if (contour == nullptr || parentContour == nullptr || contour->IsEmpty() || parentContour->IsEmpty() ||
        !parentContour->IsClosed() || contour->IsAnticlockwise() != parentContour->IsAnticlockwise()) {
        return true;
    }
    // A node that already heads a chain keeps its start.
    if ((node->flags & vdContourTreeNode::kChainedChild) == 0) {
        contour->SetStartNearestContour(parentContour);
    }
    // Set even if the distance test below fails, since the parent's start is moved either way and
    // must stay put when the parent is visited in turn.
    parent->flags |= vdContourTreeNode::kChainedChild;
    const gePoint2 start = contour->GetStartPoint().XY();
    parentContour->SetStartNearestPoint(start);
    const gePoint2 parentStart = parentContour->GetStartPoint().XY();
    const double distance = (start - parentStart).Length();
    // With stepover 2, a distance of 2.0 chains outright, 3.5 only with the midpoint inside the
    // parent, and 4.0 not at all.
    if (distance < kChainAlways * m_stepover ||
        (distance < kChainWithMidpointInside * m_stepover &&
         parentContour->ContainsPoint(gePointMidpoint(start, parentStart)))) {
        contour->SetChainMark(true);
    }
    return true;
}
