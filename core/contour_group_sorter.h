#pragma once
// vdContourGroupSorter: reorders the contours of a group for machining by
// means of a containment tree.
// - SortForMachining: inner contours before the contours that contain them,
//   each child list in a travel-saving order from the machine's start point
//   (profile offsets).
// - SortGroup: a pocket's rings; each ring whose start lies within about one
//   stepover of the ring enclosing it is chained straight after it, inside
//   outwards, and the chains are put in a travel-saving order.
// Both only change the order of the group's contours, their start spans and
// their chain marks; a failure leaves the membership as it was.

#include <vector>

#include "core/contour_tree.h"

class utProgressBar;

class vdContourGroupSorter : public vdContourTreeVisitor {
public:
    vdContourGroupSorter() = default;
    ~vdContourGroupSorter() override = default;

    // tolerance: the tree's (model units); start: the machine's start point.
    bool SortForMachining(vdContourGroup* group, double tolerance, const gePoint3& start,
                          utProgressBar* progress = nullptr);
    // stepover in model units decides whether a nested ring continues the
    // chain of the ring around it: a start distance below 1.001 stepovers, or
    // below 1.99 stepovers with the midpoint of the starts inside the outer ring.
    bool SortGroup(vdContourGroup* group, double tolerance, double stepover, utProgressBar* progress = nullptr);

    // Collects (when on) and chains (when on) each node after its children.
    bool Visit(vdContourTreeNode* node, int depth) override;

private:
    bool refillGroup();

    vdContourGroup* m_group = nullptr;
    bool m_collectAfterChildren = true;
    bool m_link = true;
    double m_stepover = 0.0;
    std::vector<vdContour*> m_collected;
    bool m_collect = true;
};
