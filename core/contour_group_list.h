#pragma once
// vdContourGroupList: an ordered list of contour groups that can reorder its
// groups for machining, so that the tool travels less between them.

#include <list>

#include "core/contour_group.h"
#include "core/cut_sequencer.h"
#include "core/point3.h"

// A group standing in the cut sequencer (the group is not owned).
class mcTPO_SegmentContourGroup : public mcTPO_Segment {
public:
    vdContourGroup* group = nullptr;
};

class vdContourGroupList {
public:
    // owns: the list deletes its groups when it removes them or is destroyed.
    explicit vdContourGroupList(bool owns = true) : m_owns(owns) {}
    ~vdContourGroupList();
    vdContourGroupList(const vdContourGroupList&) = delete;
    vdContourGroupList& operator=(const vdContourGroupList&) = delete;

    bool OwnsGroups() const { return m_owns; }
    const std::list<vdContourGroup*>& GetGroups() const { return m_groups; }
    int GetCount() const { return static_cast<int>(m_groups.size()); }
    bool IsEmpty() const { return m_groups.empty(); }
    // Appends; null is ignored.
    void AddGroup(vdContourGroup* group);
    // Empties the list without deleting any group.
    void DetachAll() { m_groups.clear(); }
    // Empties the list, deleting the groups when owning.
    void RemoveAll();

    // Reorders the groups for machining from the start point with a cut
    // sequencer mode (0 to 3). Each group stands as its first contour's start
    // and end with the bounds of all its contours. Fewer than two groups:
    // true, nothing changes. An empty group or a failed choice: false and the
    // order is unchanged.
    bool OrderForMachining(int mode, const gePoint3& start);

private:
    std::list<vdContourGroup*> m_groups;
    bool m_owns = true;
};
