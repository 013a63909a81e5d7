#pragma once
// kxGuideLine: an infinite horizontal or vertical line of a design that
// tools snap to; the user pulls it out of a ruler and drags it around.
// Inclined guides are kept and stored but neither drawn, hit nor snapped to.
// kxGuideLineManager: the design's guides, owned, and whether they are shown.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/point2.h"
#include "platform/guid.h"
#include "platform/persistent.h"

class kxCadImageView;

// Guide kinds, which are also the hit kinds of a guide.
enum kxGuideKind : int {
    kxGuideVertical = 1,
    kxGuideHorizontal = 2,
    kxGuideInclined = 3,
};

class kxGuideLine : public PersistentObject {
    BRANTOL_DECLARE_PERSISTENT(kxGuideLine)

public:
    // An unset point, angle 0, kind 0, unlocked, a new GUID (for reading).
    kxGuideLine();
    // Through (x, y) at the angle (degrees): see SetAngle.
    kxGuideLine(double x, double y, double angle);

    // Record version 2: int32 2, point x and y, direction x and y, double
    // angle, int32 kind, bool locked, the GUID's 16 bytes. Version 1 has no
    // locked flag and no GUID; a newer version throws
    // "kxGuideLine::Serialize - wrong version".
    void Serialize(Archive& archive) override;

    // Below 0 adds 360 (still below 0: 0); above 360 gives 0. Exactly 0 or
    // 180 is horizontal, within 0.01 of 90 or 270 vertical, else inclined.
    void SetAngle(double angle);
    void SetPoint(const gePoint2& point) { m_point = point; }

    // The guide's kind when the point lies within the tolerance of it (edge
    // included); out (may be null) receives the point's foot on the guide.
    int HitTest(const gePoint2& point, double tolerance, gePoint2* out) const;
    // Across the view's visible box with the pen already chosen, not XOR.
    void Draw(kxCadImageView* view) const;

    const GUID& GetId() const { return m_id; }
    void SetId(const GUID& id) { m_id = id; }
    const gePoint2& GetPoint() const { return m_point; }
    const gePoint2& GetDirection() const { return m_direction; }
    double GetAngle() const { return m_angle; }
    int GetKind() const { return m_kind; }
    bool IsLocked() const { return m_locked; }
    void SetLocked(bool locked) { m_locked = locked; }

private:
    GUID m_id;
    gePoint2 m_point;
    gePoint2 m_direction;
    double m_angle = 0.0;
    int32_t m_kind = 0;
    bool m_locked = false;
};

class kxGuideLineManager : public PersistentObject {
    BRANTOL_DECLARE_PERSISTENT(kxGuideLineManager)

public:
    static constexpr int32_t kGuideColour = 119 | (119 << 8) | (119 << 16);

    // No guides, shown; then "kxGLM_GuidesVisible" of the profile section
    // "kxGuideManager" with the present value as default.
    kxGuideLineManager();
    ~kxGuideLineManager() override;

    // Record version 1: int32 1, bool visible, int32 count, the guides as
    // objects. Reading appends the guides read; a newer version throws
    // "kxGuideLineManager::Serialize - wrong version".
    void Serialize(Archive& archive) override;

    bool IsVisible() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; }
    int GetCount() const { return static_cast<int>(m_guides.size()); }
    kxGuideLine* GetGuide(int index) const { return m_guides[static_cast<size_t>(index)].get(); }
    // Appends and owns; null does nothing.
    kxGuideLine* AddGuide(std::unique_ptr<kxGuideLine> guide);
    // Removes and deletes the guide; false when the list does not hold it.
    bool DeleteGuide(kxGuideLine* guide);
    kxGuideLine* FindGuide(const GUID& id) const;

    // Every guide dotted in (119, 119, 119) when shown and there is one; the
    // view's pen is put back afterwards.
    void Draw(kxCadImageView* view) const;
    // The nearest vertical and the nearest horizontal guide within the
    // tolerance (the first on ties): both give 4 and their crossing, one
    // gives its kind (2 or 1) and its hit point, none 0.
    int Snap(const gePoint2& point, double tolerance, gePoint2& out) const;
    // The guide whose hit point is nearest to the point (the first on
    // ties), or null.
    kxGuideLine* FindNearestGuide(const gePoint2& point, double tolerance) const;

private:
    std::vector<std::unique_ptr<kxGuideLine>> m_guides;
    bool m_visible = true;
};
