/*
 * Keeps groups in a list and reorders them by giving the sequencer one segment for each group. The
 * list is refilled only once the sequencer has returned as many segments as there are groups, so a
 * failure before that leaves the order alone.
 */
#include "core/contour_group_list.h"

#include <memory>
#include <vector>

vdContourGroupList::~vdContourGroupList()
{
    RemoveAll();
}

void vdContourGroupList::AddGroup(vdContourGroup* group)
{
    if (group != nullptr) {
        m_groups.push_back(group);
    }
}

void vdContourGroupList::RemoveAll()
{
    if (m_owns) {
        for (vdContourGroup* group : m_groups) {
            delete group;
        }
    }
    m_groups.clear();
}

bool vdContourGroupList::OrderForMachining(int mode, const gePoint3& start)
{
    if (m_groups.size() < 2) {
        return true;
    }
    // Sized in full before the loop: the array keeps pointers into this vector, which growing
    // would invalidate.
    std::vector<mcTPO_SegmentContourGroup> segments(m_groups.size());
    mcTPO_SegmentArray array;
    array.reserve(m_groups.size());
    size_t index = 0;
    for (vdContourGroup* group : m_groups) {
        vdContour* first = group->GetFirstContour();
        if (first == nullptr) {
            return false;
        }
        mcTPO_SegmentContourGroup& segment = segments[index++];
        segment.start = mcTPO_Point::FromPoint(first->GetStartPoint());
        segment.end = mcTPO_Point::FromPoint(first->GetEndPoint());
        group->ExtendBounds(segment.box);
        segment.group = group;
        array.push_back(&segment);
    }
    mcTPO_Sequencer sequencer;
    if (!sequencer.ChooseSegmentOrder(&array, mode, mcTPO_Point::FromPoint(start), 0.0)) {
        return false;
    }
    std::unique_ptr<mcTPO_SegmentArray> ordered = sequencer.BuildOrderedSegments();
    if (!ordered || ordered->size() != m_groups.size()) {
        return false;
    }
    m_groups.clear();
    // The downcast relies on each segment handed in being a mcTPO_SegmentContourGroup.
    for (const mcTPO_Segment* segment : *ordered) {
        m_groups.push_back(static_cast<const mcTPO_SegmentContourGroup*>(segment)->group);
    }
    return true;
}
