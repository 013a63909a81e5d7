#pragma once
// The one interface every toolpath leaves the program through. A toolpath
// walks its move block and hands each move, as a small fixed record, to an
// output: the post-processor writing a machine file, the simulation cutting
// the height grid, or the V-bit carving output collecting contours.
//
// An output run: Begin(header, first toolpath); OutputMove per move; for each
// further toolpath of the same run SetFrom... on the header, NextToolpath,
// its moves; End(). Any step that answers false ends the run.

#include <cstdint>
#include <optional>
#include <string>

#include "machining/tool_data.h"
#include "machining/toolpath_pos_data.h"
#include "platform/persistent.h"

class mcToolpath;

// Kinds of move passed to OutputMove.
enum mcMoveKind : int32_t {
    mcMoveRapid = 0,
    mcMoveFeed = 1,
    mcMoveArcClockwise = 2,
    mcMoveArcAnticlockwise = 3,
    mcMovePlunge = 4,
    mcMoveRetract = 5,
    // Outputs' own markers for the kind of the last move they saw; never
    // passed to OutputMove.
    mcMoveAfterHeader = 7,
    mcMoveAfterToolChange = 8,
    mcMoveNone = 9,
};

// Features an output is asked about through Supports.
enum mcOutputFeature : int {
    mcFeatureToolChange = 0,      // the output has a tool-change step
    mcFeatureArcs = 1,            // arcs may be passed as kinds 2 and 3
    mcFeaturePrintDirect = 3,     // the output can be printed straight to a device
    mcFeatureRotaryA = 4,         // the output takes a rotary A axis
    mcFeatureWrapX = 5,           // X is wrapped around a rotary axis
    mcFeatureWrapY = 6,           // Y is wrapped around a rotary axis
    mcFeatureRotaryIndex = 7,     // the output has a rotary A index step
    mcFeatureDirectOutput = 8,    // the output names an outside machine controller
};

// The job's block of material, as the header carries it.
struct mcMaterialBounds {
    double minX = 0.0, minY = 0.0, minZ = 0.0;
    double maxX = 0.0, maxY = 0.0, maxZ = 0.0;

    friend bool operator==(const mcMaterialBounds&, const mcMaterialBounds&) = default;
};

// One record per output run, owned by whoever starts the run.
struct mcToolpathOutputHeader {
    int32_t recordSize = sizeof(mcToolpathOutputHeader);
    std::string outputPath;    // full path of the file being written (UTF-8)
    std::string toolpathName;  // the toolpath now being output
    bool unitsMm = true;       // units of the header's lengths and of the moves' coordinates
    mcToolpathPosData posData;
    mcToolData toolData;       // in the tool's own units
    mcMaterialBounds material;
    double wrapDiameter = 0.0;  // cylinder a wrapping output wraps X or Y around
    double wrapZOffset = 0.0;   // added to every Z by a wrapping output

    // Fills the header from a toolpath's name, position data and tool, with
    // the application's units flag and the job's material bounds. Without a
    // tool it answers false, having changed only the name, units and position
    // data. The output path and the wrap values are left as they were.
    bool SetFromToolpath(const std::string& name, const mcToolpathPosData& posData, const mcToolData* tool,
                         bool appUnitsMm, const mcMaterialBounds& jobMaterial);
    // The same with the application's units flag and the job's material block.
    bool SetFromToolpath(const std::string& name, const mcToolpathPosData& posData, const mcToolData* tool);
    // The same from the toolpath itself: its name, position data and its
    // tool's cutting data (false without a tool).
    bool SetFromToolpath(const mcToolpath& toolpath);
    void SetOutputPath(const std::string& path) { outputPath = path; }
};

// A move as the toolpath's walk hands it to an output; the output only reads it.
// Coordinates are in the header's units; the arc fields mean something only
// for kinds 2 and 3, and readers take the magnitude of radius and angle.
struct mcToolpathOutputMove {
    int32_t kind = mcMoveRapid;
    double x = 0.0, y = 0.0, z = 0.0;
    double a = 0.0;  // rotary A, degrees; 0 unless the toolpath is rotary
    double arcStartX = 0.0, arcStartY = 0.0;
    double arcMidX = 0.0, arcMidY = 0.0;
    double arcCentreX = 0.0, arcCentreY = 0.0;
    double arcRadius = 0.0;
    double arcAngle = 0.0;
};

// Base of every output. It carries a run-time class for type identification
// only; outputs are never archived.
class mcToolpathOutput : public PersistentObject {
    BRANTOL_DECLARE_ABSTRACT(mcToolpathOutput)
public:
    ~mcToolpathOutput() override = default;

    // Every feature is unsupported unless an output says otherwise.
    virtual bool Supports(int feature) const;
    virtual bool Begin(mcToolpathOutputHeader& header, const mcToolpath* toolpath) = 0;
    virtual bool NextToolpath(mcToolpathOutputHeader& header) = 0;
    virtual bool OutputMove(const mcToolpathOutputMove& move, bool firstMove) = 0;
    virtual bool End() = 0;
    // Completes what the output holds back between moves (the simulation
    // cuts its queued moves in batches); false when that stopped the run
    // (Cancel). A run that pauses or ends calls it.
    virtual bool Flush() { return true; }
    // The outside machine controller the output names, if any.
    virtual std::optional<std::string> GetDirectOutput() const { return std::nullopt; }

    // A feed or plunge rate in the current header's tool rate units, as units
    // per minute of the output (mm/min or inches/min). Without a header the
    // rate passes unchanged.
    double ConvertFeedRate(double rate) const;

    bool outputInMm() const { return m_outputMm; }
    const mcToolpathOutputHeader* header() const { return m_header; }

protected:
    mcToolpathOutputHeader* m_header = nullptr;  // not owned; set by Begin and NextToolpath
    bool m_outputMm = true;
};

// The conversion ConvertFeedRate applies, from a rate unit code into units
// per minute of the output. Codes outside the table pass the rate unchanged.
double mcConvertFeedRate(double rate, int32_t rateUnits, bool outputMm);
