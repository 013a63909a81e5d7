#pragma once
// The base of every toolpath: a named, GUID-identified drawable that owns its
// cutting tool, its position data, the preview group of the vectors it was
// made from and one move block (machining/move_block.h). Toolpath kinds
// differ only in how they fill the block; the 3D view, the outputs, the
// simulation, the statistics and the design file all read the same bytes.
//
// Coordinates of the block are in the units of the position data (the
// application's units); the home point of the position data is where the
// block's start and end records stand.

#include <cfloat>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/box2.h"
#include "core/drawable.h"
#include "core/matrix3.h"
#include "core/parameter_list.h"
#include "core/session_state.h"
#include "core/units.h"
#include "machining/move_block.h"
#include "machining/toolpath_output.h"
#include "machining/toolpath_pos_data.h"
#include "platform/guid.h"

class mcTool;
class rlfRelief;
class vdArcSpan;
class veEntityGroup;
class z3kDrawableView;
class mcToolpath;

// Lengths of each kind of move and the lowest Z; valid false until computed.
struct mcToolpathStatistics {
    bool valid = false;
    double feedLength = 0.0;
    double plungeLength = 0.0;
    double retractLength = 0.0;
    double rapidLength = 0.0;
    double lowestZ = 0.0;
};

// The session's move switches (z3kMoveDrawSwitches, core/session_state.h).
z3kMoveDrawSwitches& z3kMoveSwitches();

// Makes the output that cuts a toolpath into the simulation grid, for
// Simulate calls given no output. The simulation output installs the real
// one; it answers null when no output can be made (for example when the
// toolpath's tool cannot be copied).
class mcSimulationOutputFactory {
public:
    virtual ~mcSimulationOutputFactory() = default;
    virtual std::unique_ptr<mcToolpathOutput> MakeSimulationOutput(mcToolpath& toolpath, rlfRelief* simulation,
                                                                   z3kDrawableView* window) = 0;
};

// One output run of a toolpath, which can stop after a cut section or after
// every move and go on later.
class mcToolpathOutputCursor {
public:
    enum Status : int { NotBegun = 0, Finished = 1, Paused = 2, Failed = 3 };
    enum StepMode : int { RunToEnd = 0, StopAtSectionEnd = 1, StopAfterEveryMove = 2 };

    // The header is filled from the toolpath, or copied from the given
    // cursor's header; a toolpath without a tool sets the failure flag, and
    // so does a rotary toolpath ("IsRotaryToolpath") given to an output
    // without the rotary feature. Arc headers are visited when the output
    // takes arcs, type-5 records when it takes a rotary axis.
    mcToolpathOutputCursor(mcToolpath& toolpath, mcToolpathOutput& output,
                           const mcToolpathOutputCursor* headerFrom = nullptr);

    int status = NotBegun;
    int stepMode = RunToEnd;
    size_t position = kWalkEnd;  // offset of the next record to output
    bool firstRapid = true;
    // The move handed to the output; arc fields DBL_MAX until an arc sets them.
    mcToolpathOutputMove move;
    double factor = 1.0;
    mcWalkSwitches switches;
    bool rotary = false;  // A values are passed on
    mcMovePoint previous{FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
    size_t currentRecord = kWalkEnd;
    int moveCount = 0;
    int childPosition = 0;  // used by composite toolpaths
    mcToolpathOutputHeader header;
    bool failed = false;
    mcToolpath* toolpath = nullptr;
    mcToolpathOutput* output = nullptr;
};

// How machining times are estimated: the rate of rapid moves in rate units
// (mcRateUnits; not above 0 times rapids at 50 mm/sec) and the factor the
// cutting time is multiplied by for acceleration and other losses.
struct mcMachiningTimeSettings {
    double rapidRate = 100.0;
    int32_t rapidUnits = 0;
    double scaleFactor = 2.0;
    bool operator==(const mcMachiningTimeSettings&) const = default;
};

class mcToolpath : public z3kDrawable, public utParameterObject {
    BRANTOL_DECLARE_PERSISTENT(mcToolpath)

public:
    // For archive reading: new GUID, nil group GUID, no tool, no moves.
    mcToolpath();
    // Takes over the tool and the preview group; copies the position data.
    mcToolpath(const std::string& name, std::unique_ptr<mcTool> tool, const mcToolpathPosData& posData,
               std::unique_ptr<veEntityGroup> previewGroup);
    ~mcToolpath() override;

    // Version 4: int32 version; GUID; name; the tool as an object (or null);
    // the position data's record; bool and the preview group as an object;
    // int32 block size and its bytes; bool vectors flag (2+); the parameter
    // list and the group GUID (3+); bool visible (4). A version above 4 throws
    // "mcToolpath::Serialize - wrong version"; a block that cannot be
    // allocated "mcToolpath::Serialize - out of memory"; a block that fails
    // mcValidateMoveBlock "mcToolpath::Serialize - bad move block".
    void Serialize(Archive& archive) override;

    // --- Drawable --------------------------------------------------------------
    // Feed runs in blue, rapids dark red, plunges cyan, retracts magenta (the
    // last three only when the view's switch is on), depth test off.
    bool Draw(z3kDrawSurface* view) override;
    // The box of the start and end of every walked record.
    void ComputeBounds() override;

    // --- The toolpath's own virtual operations ----------------------------------
    // Opens the form that edits the toolpath; nothing in the base.
    virtual void Edit() {}
    // Applies the matrix to the XY of every walked record. Arc headers follow
    // (ends, centre and mid point transformed, radius scaled by sqrt|det|,
    // bulge and sweep negated under a mirror); under a transform that is not
    // a similarity the arc headers are dropped so outputs get their feeds.
    virtual void TransformXY(const geMatrix3& matrix);
    // Shifts Z by zShift and moves the safe-Z levels to the new position
    // data's, then takes its home point and the data itself.
    virtual void ChangePosData(const mcToolpathPosData& posData, double zShift);
    // Cuts the toolpath into the simulation through the output (a simulation
    // output made by the installed mcSimulationOutputFactory when none is
    // given) from the cursor's position. False without tool or moves, for a
    // block that fails mcValidateMoveBlock (before Begin), when no output or
    // cursor could be made, when Begin fails or a move is refused.
    virtual bool Simulate(rlfRelief* simulation, z3kDrawableView* window, mcToolpathOutput* output,
                          mcToolpathOutputCursor* cursor);
    // Adds the lengths of the walked records to the statistics.
    virtual void ComputeStatistics(mcToolpathStatistics& statistics);
    virtual bool IsEmpty() const { return m_moves.empty(); }
    // Offset 0 of the block, or kWalkEnd without a block.
    virtual size_t GetMoves() const { return m_moves.empty() ? kWalkEnd : 0; }
    // End point and end A of the last walked record; FLT_MAX in all four
    // without a block.
    virtual mcMovePoint GetLastPoint() const;
    // Start of the first walked feed, arc or plunge with A 0; FLT_MAX in all
    // four when there is none.
    virtual mcMovePoint GetFirstCutPoint() const;
    // Replaces the block (the bytes are taken as they are).
    virtual void SetMoves(std::vector<uint8_t> block);
    // Hands the moves to the output from the cursor's position (a cursor is
    // made when none is given). False exactly when a cursor failed, the
    // block fails mcValidateMoveBlock (checked as the walk begins, before
    // any move is handed on; the cursor's status becomes Failed) or an
    // output call answered false.
    virtual bool OutputTo(mcToolpathOutput& output, mcToolpathOutputCursor* cursor);
    // XY box of the walked feeds and plunges.
    virtual geBox2 GetXYBounds() const;
    // Multiplies the start and end X, Y, Z of every walked record; nothing
    // for a factor of 0 or less. Arc headers follow.
    virtual void Scale(double factor);
    // Raises every walked start or end Z below z to z. Arc headers follow.
    virtual void ClampMinZ(double z);

    // --- Non-virtual operations ---------------------------------------------------
    // Cached statistics (computed when not valid; a lowest Z left at its
    // starting value reads 0).
    const mcToolpathStatistics& GetStatistics();
    // Whole seconds of rapid time plus scaled cutting time, cached; -1 means
    // not computed.
    int GetMachiningTime(bool recompute);
    void SetName(const std::string& name);
    void SetId(const GUID& id) { m_id = id; }
    void SetGroupId(const GUID& id) { m_groupId = id; }
    void SetPreviewGroup(std::unique_ptr<veEntityGroup> group);
    // A clone of the tool in its own units replaces the tool; false for a
    // null tool or a failed clone.
    bool SetToolCopy(const mcTool* tool);
    // Takes the point as home; with a block its start record and the first
    // rapid are moved there (false, home changed only, when the block does
    // not begin with a start record followed by a rapid).
    bool SetStartPoint(const mcMovePoint& point);
    // Joins every cut section into one (sibling photo-carving files).
    bool MergeIntoSingleCut();
    bool HasGroup() const { return !m_groupId.isNil(); }
    bool IsInGroup(const GUID& id) const { return !id.isNil() && id == m_groupId; }

    const GUID& GetId() const { return m_id; }
    const GUID& GetGroupId() const { return m_groupId; }
    const std::string& GetName() const { return m_name; }
    mcTool* GetTool() const { return m_tool.get(); }
    const mcToolpathPosData& GetPosData() const { return m_posData; }
    veEntityGroup* GetPreviewGroup() const { return m_previewGroup.get(); }
    bool GetVectorsFlag() const { return m_vectorsFlag; }
    void SetVectorsFlag(bool flag) { m_vectorsFlag = flag; }
    const std::vector<uint8_t>& GetBlock() const { return m_moves; }
    // The "IsRotaryToolpath" parameter (false when absent).
    bool IsRotaryToolpath() const;

    // The walk from the record at offset (mcNextMoveRecord on this block).
    size_t NextMoveRecord(size_t offset, const mcWalkSwitches& switches) const
    {
        return mcNextMoveRecord(m_moves.data(), m_moves.size(), offset, switches);
    }

    // --- Move writers of the builders ---------------------------------------------
    // The record writers of move_block.h under the names builders use.
    static int32_t WriteMoveRecord(uint8_t* buffer, size_t offset, int32_t type, const mcMovePoint& from,
                                   const mcMovePoint& to)
    {
        return mcWriteMoveRecord(buffer, offset, type, from, to);
    }
    static int32_t WritePointRecord(uint8_t* buffer, size_t offset, int32_t type, const mcMovePoint& point)
    {
        return mcWritePointRecord(buffer, offset, type, point);
    }
    static int32_t WriteArcRecord(uint8_t* buffer, size_t offset, const mcMovePoint& from, const mcMovePoint& to,
                                  double radius, double bulge, const gePoint3& centre, const gePoint3& midPoint,
                                  double sweepDeg, int32_t featureCount)
    {
        return mcWriteArcRecord(buffer, offset, from, to, radius, bulge, centre, midPoint, sweepDeg, featureCount);
    }
    // Squared-distance limit below which builders drop moves: 0.001 in a
    // millimetre job, 0.0000393700787 in inches.
    static double PointTolerance();
    // Z of a depth below the material surface through the job's block.
    static float ToMaterialZ(double depth);
    // A retract (8) straight up to safe Z when the current point is not there;
    // the current point moves. Bytes written.
    int32_t WriteRetractRecord(uint8_t* buffer, size_t offset, mcMovePoint& current) const;
    // Retract, rapid over, rapid down to start Z, plunge to the target; the
    // current point moves. Returns the new offset.
    size_t WriteLinkMoves(uint8_t* buffer, size_t offset, mcMovePoint& current, const mcMovePoint& target) const;
    // One arc span cut from the current point to the target: a feed when the
    // arc is flat within the tolerance, else an arc header with the feeds of
    // the flattened arc. Bytes written; 0 when the span cannot be flattened.
    // The current point moves to the target.
    int32_t WriteArcSpanMoves(uint8_t* buffer, size_t offset, const vdArcSpan& arc, mcMovePoint& current,
                              const mcMovePoint& target, double tolerance) const;
    // WriteArcSpanMoves in two steps, for a builder that sizes its buffer as
    // it goes: how the arc is cut (-1: not at all, 0: one feed, else the
    // feeds after the arc header), points receiving the flattened arc; then
    // the bytes that takes, and the writing itself with those points.
    static int32_t PlanArcSpanMoves(const vdArcSpan& arc, double tolerance, std::vector<gePoint2>& points);
    // Whether PlanArcSpanMoves makes the arc one feed without flattening it:
    // its bulge all but 0, or its middle within the tolerance of its chord's.
    static bool IsArcSpanOneFeed(const vdArcSpan& arc, double tolerance);
    static size_t ArcSpanMovesSize(int32_t plan)
    {
        return plan < 0 ? 0 : plan == 0 ? size_t(kMoveRecordSize) : size_t(kArcHeaderSize) + size_t(plan) * kMoveRecordSize;
    }
    static int32_t WritePlannedArcSpanMoves(uint8_t* buffer, size_t offset, const vdArcSpan& arc,
                                            mcMovePoint& current, const mcMovePoint& target, int32_t plan,
                                            const std::vector<gePoint2>& points);

    // Machining-time settings ("ToolpathSummaryForm") are read on first use;
    // this forgets them so the next computation reads them again.
    static void ForgetMachiningTimeSettings();
    // The settings every estimate uses: read and repaired on first use.
    static const mcMachiningTimeSettings& GetMachiningTimeSettings();
    // Used as given by the estimates from now on (the timing form sets what
    // the user types, live); nothing is written to the profile.
    static void SetMachiningTimeSettings(const mcMachiningTimeSettings& settings);

protected:
    // Bounds and statistics are stale after any change of the block.
    void movesChanged();

private:
    // Arc headers take the Z of their feeds (start of the first, end of the
    // last).
    void syncArcHeadersZ();
    // Applies fn to every arc header.
    template <typename Fn>
    void forEachArcHeader(Fn fn);
    void dropArcHeaders();

    GUID m_id;
    GUID m_groupId;
    std::string m_name;
    std::unique_ptr<mcTool> m_tool;
    mcToolpathPosData m_posData;
    mcToolpathStatistics m_statistics;
    std::unique_ptr<veEntityGroup> m_previewGroup;
    std::vector<uint8_t> m_moves;
    std::vector<gePoint3> m_scratch;  // rotary points while drawing
    bool m_vectorsFlag = false;
    int m_machiningTime = -1;
};

// Length of a move of a rotary block: the straight 3D distance when both A
// are 0; otherwise the sum of n = int(|dA| x 2 + 0.5) + 1 chords between
// points interpolated in X, A and radius sqrt(Y^2 + Z^2) and mapped to
// (X, -sin A r, cos A r).
double mcRotaryPathLength(const mcMovePoint& start, const mcMovePoint& end);
// The points of a rotary move for drawing: the n + 1 mapped points when
// either A is not 0, else start and end.
void mcAppendRotaryPoints(std::vector<gePoint3>& points, const mcMovePoint& start, const mcMovePoint& end);
// Seconds to cover a length at a rate in rate units (mcRateUnits), the
// length converted to millimetres first when lengthUnits are inches; a rate of 0 or
// less counts as 0.0001. Minute rates are computed as L x 60 / R.
double mcMoveTime(double length, double rate, int32_t rateUnits, utUnits lengthUnits);
