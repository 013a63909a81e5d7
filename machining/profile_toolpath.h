#pragma once
// A profile cut along tool-centre contours (outside, inside or on the line)
// at a list of pass depths: the cut direction, the start points, leads with
// overcut on closed contours, ramped entry into each pass and holding tabs
// raised above the cut. BuildProfileToolpath offsets, sorts and tabs the
// contours and plans the depths; this turns them into moves.

#include <memory>
#include <string>
#include <vector>

#include "machining/toolpath.h"
#include "machining/toolpath_depths.h"
#include "machining/toolpath_parameters.h"

class vdContour;
class vdContourGroup;

enum mcProfileSide : int { mcProfileOutside = 0, mcProfileInside = 1, mcProfileOnLine = 2 };

class mcProfileToolpathData : public PersistentObject {
    BRANTOL_DECLARE_PERSISTENT(mcProfileToolpathData)

public:
    mcProfileToolpathData() = default;
    mcProfileToolpathData(const mcProfileToolpathData& other) : PersistentObject() { *this = other; }
    mcProfileToolpathData& operator=(const mcProfileToolpathData& other)
    {
        side = other.side;
        cutDirection = other.cutDirection;
        storedValue = other.storedValue;
        startDepth = other.startDepth;
        depths = other.depths;
        return *this;
    }

    // Version 1: int32 version, int32 side, int32 cut direction, double
    // stored value, int32 count, count double depths. Any other version
    // throws "mcProfileToolpathData::Serialize - wrong version".
    void Serialize(Archive& archive) override;
    // The start offset becomes the start depth; each depth plus the offset
    // is appended.
    void SetDepths(const mcToolpathDepths& passDepths);

    int side = mcProfileOutside;
    int cutDirection = 0;      // the profile record's "_ppdCutDirection"
    double storedValue = 0.0;  // stored, always 0 in toolpaths built here
    double startDepth = 0.0;   // below the surface; not stored
    std::vector<double> depths;  // below the surface, first to last
};

class mcProfileToolpath : public mcToolpath {
    BRANTOL_DECLARE_PERSISTENT(mcProfileToolpath)

public:
    mcProfileToolpath() = default;
    // Builds the moves from the tool-centre contours of group. The group is
    // the caller's and is only borrowed: its contours may get new start
    // points and split spans, and are put back in their own direction.
    // nearestStart starts each closed contour at its point nearest the end
    // of the previous one. tolerance flattens passes and ramps; above 0 arcs
    // are also kept as arcs for outputs that take them (0 or less: 1% of the
    // tool's radius, and arc output is off). leadsTrimmed, when given, is set when a lead was
    // shortened or dropped; leadContours, when given, receives copies of the
    // contours actually cut (leads included). An empty group, or one that
    // gives no moves, leaves the toolpath without moves.
    mcProfileToolpath(const std::string& name, std::unique_ptr<mcTool> tool, const mcProfileToolpathData& data,
                      const mcRampingData& ramping, const mcLeadData& leads, const mcToolpathPosData& posData,
                      vdContourGroup* group, std::unique_ptr<veEntityGroup> previewGroup, bool nearestStart,
                      double tolerance, bool* leadsTrimmed = nullptr, vdContourGroup* leadContours = nullptr);

    // The toolpath record, int32 version 2, the profile data record, double
    // tolerance (version 2). A version above 2 throws
    // "mcToolData::Serialize - wrong version".
    void Serialize(Archive& archive) override;
    // Writes the editing keys into the parameters and opens the profile form
    // through the installed form registry.
    void Edit() override;

    const mcProfileToolpathData& GetProfileData() const { return m_data; }
    double GetTolerance() const { return m_tolerance; }

private:
    friend class mcProfilePassBuilder;
    // 1% of the tool's radius in the position data's units.
    double radiusTolerance() const;

    mcProfileToolpathData m_data;
    double m_tolerance = 0.0;
};

// The group with leads and overcut on its closed contours: a copy when
// lead-in, lead-out and overcut are all off; otherwise each closed contour
// with lead-in on becomes one open contour of lead-in, contour, overcut
// (above 0) and lead-out (with lead-out on); other contours are copied.
// flip negates the lead normals (the right-hand normal of the direction of
// travel). Leads are trimmed where they cross a contour of the group and
// dropped when they lie on the wrong side; trimmed tells. Null on failure.
std::unique_ptr<vdContourGroup> ApplyLeads(vdContourGroup& group, const mcLeadData& leads, bool flip, bool& trimmed);
