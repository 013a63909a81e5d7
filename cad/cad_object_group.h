#pragma once
// kxCadObjectGroup: a drawing object whose members are drawn, hit, moved and
// saved as one. It owns its members, which may be groups themselves; hits on
// any member report the outermost group.

#include <list>
#include <vector>

#include "cad/cad_object.h"

class kxCadLayer;
class kxCadObjectList;

class kxCadObjectGroup : public kxCadObject {
    BRANTOL_DECLARE_PERSISTENT(kxCadObjectGroup)

public:
    kxCadObjectGroup() = default;
    ~kxCadObjectGroup() override;

    // The kxCadObject record, then int32 version 1, int32 member count and
    // the members as references; a later version throws
    // "kxCadObjectGroup::Serialize - wrong version".
    void Serialize(Archive& archive) override;

    const std::list<kxCadObject*>& GetMembers() const { return m_members; }
    int GetCount() const { return static_cast<int>(m_members.size()); }
    // Appends a member (owned from now on); false for null.
    bool AddObject(kxCadObject* object);
    // Copies the attributes and a clone of every member; false (and no
    // member added) when a member cannot be cloned.
    bool CopyFrom(const kxCadObjectGroup& group);
    // Not empty, and every member at any depth is a contour or such a group.
    bool IsAllContours() const;
    // Holding tabs on all member contours at any depth.
    int CountTabs() const;
    // CreateTabs on every member contour at any depth; gives the number of
    // members at any depth that are neither contours nor groups.
    int CreateTabs(double spacing, int minimumCount, int maximumCount, bool firstAtStart);
    // Appends every member's GUID; with recursive, a nested group gives its
    // members' GUIDs (at any depth) instead of its own. True.
    bool CollectMemberIds(std::vector<GUID>& ids, bool recursive) const;
    // Moves the members into the layer (made visible when hidden) and, when
    // given, to the tail of the receiving list; with recursive, nested groups
    // are dissolved too and deleted. The emptied group is left to the caller.
    virtual bool Ungroup(kxCadLayer* layer, bool recursive, kxCadObjectList* receiving);

    void NewId() override;
    kxCadObject* Clone() const override;
    void Transform(const geMatrix3& matrix) override;
    void DrawTransformed(kxCadView* view, const geMatrix3& matrix, int32_t colour) override;
    void Draw(kxCadView* view, const kxCadLayer* layer, const kxCadObject* parent) override;
    bool HitTest(kxHitTestRequest& request) override;
    bool InBox(const geBox2& box, bool crossing, kxCadView* view) override;
    bool AppendContours(vdContourGroup& group, double tolerance, bool* allCarryFlag32) override;
    kxCadObject* FindChild(const GUID& id) override;
    bool GetFlag32() const override;
    void SetFlag32(bool on) override;
    bool GetFlag64() const override;
    const vdSnapPoint* FindSnapPoint(const gePoint2& point, double distance, bool nodes, bool midPoints,
                                     bool arcCentres, bool centroid) override;
    void ComputeBounds() override;

private:
    void deleteMembers();

    std::list<kxCadObject*> m_members;
};
