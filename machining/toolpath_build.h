#pragma once
// What the toolpath builders share: the input every kind takes besides its
// own records, how a build ended, and the depth below the block's top that
// the cut-through checks measure. The builders (profile, pocket, drilling)
// are called by the toolpath forms, their re-edit and recalculation without
// a form alike; they compute geometry only and never ask the user.

#include <memory>
#include <string>

class mcTool;
class mcToolpathPosData;
class utProgressBar;
class vdContourGroup;
class vdProgress;
class veEntityGroup;

struct mcToolpathBuildInput {
    // The selected vectors at Z 0, in the job's units. Borrowed: a builder
    // may reorder, convert or re-start them.
    vdContourGroup* contours = nullptr;
    // The selection they came from; the toolpath keeps a copy.
    const veEntityGroup* selection = nullptr;
    // The gathering's flag, kept on the toolpath.
    bool vectorsFlag = false;
    const mcTool* tool = nullptr;
    const mcToolpathPosData* posData = nullptr;
    // Polled for Cancel where the engines poll it; may be null.
    utProgressBar* progress = nullptr;
    // When given, receives the tool-centre contours for the 2D preview.
    vdContourGroup* previewGroup = nullptr;

    // At least one vector, its selection, a tool and position data.
    bool HasWork() const;
};

enum class mcBuildOutcome {
    Built,      // the toolpath is there
    Failed,     // the geometry gave nothing
    Cancelled,  // the progress was cancelled
};

// How far below the job block's top a toolpath reaching down to lowestZ
// cuts (the block's surface Z minus lowestZ), in the job's units.
double mcDepthBelowTop(double lowestZ);

// The busy bar with Cancel shown while a toolpath's geometry is computed:
// the Voronoi engine, the offset creator and the containment tree report
// through it. User-interface thread only; nested bars share the outer one.
class mcGeometryBusyBar {
public:
    explicit mcGeometryBusyBar(const std::string& caption);
    ~mcGeometryBusyBar();
    mcGeometryBusyBar(const mcGeometryBusyBar&) = delete;
    mcGeometryBusyBar& operator=(const mcGeometryBusyBar&) = delete;

    utProgressBar* Bar();
    // Takes the bar down now; the nesting ends with the object.
    void End();

private:
    std::unique_ptr<vdProgress> m_progress;
};
