#pragma once
// An ordered list of contours, the unit in which vectors travel between the
// drawing model, the offsetting engine and the toolpaths. A group may own its
// contours (it deletes them when it removes them or is destroyed) or only
// borrow them.

#include <cstdint>
#include <list>
#include <string>

#include "core/block_pool.h"
#include "core/box2.h"
#include "core/contour.h"
#include "core/matrix3.h"
#include "platform/persistent.h"

// Nodes from the block pool: a page of offsets holds tens of thousands.
using vdContourList = std::list<vdContour*, vdPoolAllocator<vdContour*>>;

class vdContourGroup : public PersistentObject {
    BRANTOL_DECLARE_PERSISTENT(vdContourGroup)

public:
    // Dynamic creation: an owning group.
    vdContourGroup() : vdContourGroup(true) {}
    explicit vdContourGroup(bool owns) : m_owns(owns) {}
    ~vdContourGroup() override;
    vdContourGroup(const vdContourGroup&) = delete;
    vdContourGroup& operator=(const vdContourGroup&) = delete;

    // Record: int32 version 2, int32 count, the contours as objects, the
    // reserved flag as a byte (from version 2).
    void Serialize(Archive& archive) override;

    bool OwnsContours() const { return m_owns; }
    const vdContourList& GetContours() const { return m_contours; }
    int GetCount() const { return static_cast<int>(m_contours.size()); }

    // --- Membership ---
    // Appends (or puts first). Null is ignored; an empty contour is never
    // stored: an owning group deletes it, a borrowing group leaves it to its
    // owner. True.
    bool AddContour(vdContour* contour);
    bool AddContourAtHead(vdContour* contour);
    // Detaches and returns the first contour; null when empty.
    vdContour* RemoveFirstContour();
    // Detaches one contour (ownership to the caller); false when absent.
    bool RemoveContour(vdContour* contour);
    // Empties the list without deleting any contour.
    void DetachAll();
    // Moves every contour of other to the end of this group, then deletes
    // other. False only for a null argument (or the group itself).
    bool TakeContours(vdContourGroup* other);
    // TakeContours for a group that holds no empty contour (see
    // RemoveEmptyContours): its list is spliced on whole, without a look at
    // any contour, which a long result no longer has in the cache.
    bool SpliceContours(vdContourGroup* other);
    // Removes the empty contours (an owning group deletes them).
    void RemoveEmptyContours();
    bool IsEmpty() const { return m_contours.empty(); }
    vdContour* GetFirstContour() const { return m_contours.empty() ? nullptr : m_contours.front(); }
    int CountOpenContours() const;
    bool HasBezier() const;
    // Extends the caller's box by every contour's bounds (the box is not reset).
    void ExtendBounds(geBox2& box) const;
    // The maximum corner of the group's bounds moved on by their width and
    // height; unset for empty bounds.
    gePoint2 GetFarReferencePoint() const;
    // The same point for bounds found otherwise; unset for an empty box.
    static gePoint2 FarReferencePointOf(const geBox2& box);

    // --- Export of the contours as stroked paths (points: model units times
    // 72 / 25.4 when metric, else times 72; no translation, no flip; arcs as
    // one cubic each). The file is written beside the target and renamed over
    // it, so a failed export leaves no file and the old one untouched. False
    // for an empty path, no contours, an empty bounding box, an arc that
    // cannot become a cubic, or any failed write.
    // Encapsulated PostScript, lines ending in CRLF.
    bool ExportEps(const std::string& path, bool metric);
    // Adobe Illustrator 3.2 with its procedure sets and trailer, CRLF.
    bool ExportAi(const std::string& path, bool metric);

    // --- Copies (new owning groups, owned by the caller) ---
    vdContourGroup* Clone() const;
    vdContourGroup* CloneSimplified(double tolerance) const;
    // Makes an owning group what CloneSimplified returns, in place: the
    // contours Simplify would make again as they are stay (their copies'
    // state), only the others are replaced. False, changing nothing, where
    // CloneSimplified returns null or the group borrows its contours.
    bool SimplifyInPlace(double tolerance);

    // --- Applied to every contour in order ---
    bool Transform(const geMatrix3& matrix);
    bool ReverseAll();
    void CloseAll();
    void RemoveDegenerateSpans(bool keepShallowArcs = false);
    bool ConvertBeziersToLines(double tolerance, bool keepArcs);
    bool SharpenArcCorners(double radius, bool convex, double limit);
    void SetZ(double z);
    void OffsetZ(double dz);
    // Nothing for a tolerance not above 0; caches are not reset.
    void SetTolerance(double tolerance);
    bool LiftZeroDepth(double height);

    // --- Clean-up (removed contours are deleted when the group owns them) ---
    int RemoveOpenAndEmptyAreas();
    int RemoveDuplicates(double tolerance);
    bool RemoveLargestContour();

private:
    // Removes the contour at it (deleting it when owned); returns the next.
    vdContourList::iterator eraseContour(vdContourList::iterator it);
    // Whether a contour given to AddContour is stored: not when null or
    // empty (an empty one is deleted when owned).
    bool takesContour(vdContour* contour);
    void clearContours();

    vdContourList m_contours;
    bool m_owns = true;
    bool m_reserved = true;
};
