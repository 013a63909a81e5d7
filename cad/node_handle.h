#pragma once
// Node editing's handles: a square on every node of one vector, on every
// arc's midpoint and on every Bezier control point. kxHandleList owns the
// handles of one drawing object; kxContourHandleList builds them from a
// kxCadContour, keeps a working copy of its contour that follows a drag (the
// XOR feedback), writes the positions back, keeps smooth nodes smooth while
// their control points move, and carries the node and span commands
// (node_commands.cpp).
//
// Handles are addressed by list index across any operation that may rebuild
// the list: a rebuild deletes every handle object, the running one included.

#include <memory>
#include <optional>
#include <vector>

#include "core/box2.h"
#include "core/contour.h"
#include "core/point2.h"
#include "platform/resource_id.h"

class kxCadContour;
class kxCadImageView;
class kxCadLayerManager;
class kxCadObject;
class kxCadTool;
class kxCadView;
class kxHandleList;
struct kxHitTestRequest;
struct kxKeyEvent;
struct kxMouseEvent;

// The colours of the handles (Windows colour values 0x00BBGGRR).
constexpr int32_t kxHandleSmoothColour = 220 << 16;                   // (0, 0, 220)
constexpr int32_t kxHandleCornerColour = 0;                           // black
constexpr int32_t kxHandleOutlineColour = 20 | (120 << 8) | (120 << 16);  // (20, 120, 120)
constexpr int32_t kxHandleSelectedFill = 200;                         // (200, 0, 0)
constexpr int32_t kxHandleStartFill = 220 << 8;                       // (0, 220, 0)
constexpr int kxHandleHalfSize = 3;

class kxHandle {
public:
    kxHandle(const gePoint2& point, int spanIndex) : position(point), restPosition(point), index(spanIndex) {}
    virtual ~kxHandle() = default;
    kxHandle(const kxHandle&) = delete;
    kxHandle& operator=(const kxHandle&) = delete;

    virtual void Draw(kxCadView* view, bool xorMode);
    // position = restPosition + (dx, dy): offsets run from the drag's start.
    virtual void Move(double dx, double dy, bool several, kxHandleList* list);
    virtual void SetSelected(bool selected, kxHandleList* list, bool notify);
    // The position follows from the geometry (an arc's midpoint).
    virtual bool IsDerived() const { return false; }
    // The handle's menu and keys; true: the contour's structure changed and
    // the list must be rebuilt.
    virtual bool OnRightClick(kxCadTool* tool, kxHandleList* list, const kxMouseEvent& event);
    virtual bool OnKey(kxCadTool* tool, kxHandleList* list, const kxKeyEvent& event);

    gePoint2 position;
    gePoint2 restPosition;
    int index;
    bool selected = false;
};

enum kxContourHandleKind : int {
    kxHandleStartNode = 0,
    kxHandleNode = 1,
    kxHandleEndNode = 2,
    kxHandleArcMidpoint = 3,
    kxHandleFirstControl = 4,
    kxHandleSecondControl = 5,
};

class kxContourHandleList;

class kxContourHandle : public kxHandle {
public:
    kxContourHandle(const gePoint2& point, int spanIndex, int handleKind, vdSpanPosition inContour,
                    vdSpanPosition inCopy)
        : kxHandle(point, spanIndex), kind(handleKind), spanPosition(inContour), copySpanPosition(inCopy)
    {
    }

    void Draw(kxCadView* view, bool xorMode) override;
    // A single control point of a smooth node swings its partner across the node.
    void Move(double dx, double dy, bool several, kxHandleList* list) override;
    void SetSelected(bool selected, kxHandleList* list, bool notify) override;
    bool IsDerived() const override { return kind == kxHandleArcMidpoint; }
    bool OnRightClick(kxCadTool* tool, kxHandleList* list, const kxMouseEvent& event) override;
    bool OnKey(kxCadTool* tool, kxHandleList* list, const kxKeyEvent& event) override;

    bool IsNode() const { return kind >= kxHandleStartNode && kind <= kxHandleEndNode; }
    bool IsControlPoint() const { return kind == kxHandleFirstControl || kind == kxHandleSecondControl; }

    int kind;
    bool smooth = false;
    vdSpanPosition spanPosition;
    vdSpanPosition copySpanPosition;
};

class kxHandleList {
public:
    explicit kxHandleList(kxCadObject* object) : m_object(object) {}
    virtual ~kxHandleList();
    kxHandleList(const kxHandleList&) = delete;
    kxHandleList& operator=(const kxHandleList&) = delete;

    virtual bool NeedsRebuild() const { return false; }
    virtual void MoveSelected(double dx, double dy);
    // With two or more selected: every selected handle's x (alongX) or y
    // goes to the value.
    virtual void AlignSelected(bool alongX, double value);
    virtual void Draw(kxCadView* view, bool xorMode);
    // The current positions become the rest positions.
    virtual void Commit();
    // Back to the rest positions.
    virtual void Restore();
    virtual bool OnSpanRightClick(kxCadTool* tool, kxHitTestRequest& request, const kxMouseEvent& event);
    virtual bool OnSpanKey(kxCadTool* tool, kxHitTestRequest& request, const kxKeyEvent& event);
    virtual bool DeleteSelectedNodes() { return false; }
    virtual bool SmoothSelectedNodes() { return false; }
    virtual void OnHandleSelected(kxHandle*, bool, bool) {}

    void AddTail(std::unique_ptr<kxHandle> handle);
    void DeselectAll();
    // The nearest handle (the first of equals) within the distance, or null.
    kxHandle* FindHandleAt(const gePoint2& point, double distance) const;
    bool HasSeveralSelected() const;
    geBox2 GetHandleBounds(bool selectedOnly) const;
    int IndexOf(const kxHandle* handle) const;
    kxHandle* HandleAt(int index) const;
    kxHandle* FirstSelected() const;
    int GetCount() const { return static_cast<int>(m_handles.size()); }
    bool IsEmpty() const { return m_handles.empty(); }
    int GetSelectedCount() const;
    // Handles strictly inside the box are selected (toggled with toggle;
    // without it the others are deselected first). True when any changed.
    bool SelectInBox(const geBox2& box, bool toggle);
    kxCadObject* GetObject() const { return m_object; }

protected:
    void deleteHandles() { m_handles.clear(); }

    std::vector<std::unique_ptr<kxHandle>> m_handles;
    kxCadObject* m_object;
};

class kxContourHandleList : public kxHandleList {
public:
    // Builds the handles at once.
    kxContourHandleList(kxCadObject* object, vdContour* contour);
    ~kxContourHandleList() override;

    bool NeedsRebuild() const override { return !m_workingCopy; }
    void Draw(kxCadView* view, bool xorMode) override;
    void Commit() override;
    bool OnSpanRightClick(kxCadTool* tool, kxHitTestRequest& request, const kxMouseEvent& event) override;
    bool OnSpanKey(kxCadTool* tool, kxHitTestRequest& request, const kxKeyEvent& event) override;
    bool DeleteSelectedNodes() override;
    bool SmoothSelectedNodes() override;
    void OnHandleSelected(kxHandle* handle, bool selected, bool notify) override;

    // Handles from the contour (and a fresh working copy); false when the
    // copy or a handle cannot be made.
    bool Rebuild();
    // The moved handles into the working copy (toCopy) or the contour.
    bool WriteToContour(bool toCopy);
    void RefreshArcMidpoints();
    void MarkSmoothNodes();
    bool IsSmoothNode(const kxContourHandle* node) const;
    bool GetAdjacentSpans(const kxContourHandle* node, vdSpan*& before, vdSpan*& after, bool inCopy) const;
    kxContourHandle* PrevHandle(const kxContourHandle* handle) const;
    kxContourHandle* NextHandle(const kxContourHandle* handle) const;
    bool IsClosed() const;
    kxContourHandle* ContourHandleAt(int index) const;

    vdContour* GetContour() const { return m_contour; }
    vdContour* GetWorkingCopy() const { return m_workingCopy.get(); }
    kxCadContour* GetContourObject() const;

    // --- Node and span commands (node_commands.cpp). Nodes by list index.
    bool DeleteNode(int node);
    kxCadContour* CutAtNode(int node, kxCadLayerManager* layers);
    bool MakeStart(int node);
    // The node's index after any rebuild, or -1.
    int MakeSmooth(int node, bool bothCurvesRequired, kxCadImageView* view);
    bool CanSmooth(int node) const;
    void ToggleSmooth(int node, kxCadImageView* view);
    bool ShowProperties(int node, kxCadImageView* view);
    bool SplitAtHit(kxCadImageView* view, kxHitTestRequest& request, bool makeStart, vdSpan** second);
    bool SpanToBezier(kxCadImageView* view, kxHitTestRequest& request);
    bool SpanToLine(kxCadImageView* view, kxHitTestRequest& request);
    bool SpanToArc(kxCadImageView* view, kxHitTestRequest& request);
    // The node's menu and keys.
    bool NodeRightClick(int node, kxCadTool* tool, const kxMouseEvent& event);
    bool NodeKey(int node, kxCadTool* tool, const kxKeyEvent& event);

private:
    bool spanOfHit(const kxHitTestRequest& request, vdSpan*& span, double* parameter) const;
    bool convertSpan(kxCadImageView* view, kxHitTestRequest& request, StringId text, int kind);
    bool deleteNodeCommand(int node, kxCadImageView* view, StringId text);
    bool cutNodeCommand(int node, kxCadTool* tool, kxCadImageView* view);
    void smoothNodeCommand(int node, kxCadImageView* view);
    bool makeStartNodeCommand(int node, kxCadImageView* view);
    bool spanCut(kxCadTool* tool, kxCadImageView* view, kxHitTestRequest& request);
    bool spanDelete(kxCadTool* tool, kxCadImageView* view, kxHitTestRequest& request);
    bool spanInsert(kxCadImageView* view, kxHitTestRequest& request, StringId text, bool makeStart);
    // The object counts a change of its geometry.
    void objectChanged();

    vdContour* m_contour;
    std::unique_ptr<vdContour> m_workingCopy;
};

// Menu items' command ids of node editing.
enum kxNodeMenuCommand : int {
    kxNodeCmdSpanToLine = 32811,
    kxNodeCmdSpanToArc = 32812,
    kxNodeCmdSpanToBezier = 32813,
    kxNodeCmdInsertPoint = 32990,
    kxNodeCmdDeletePoint = 33051,
    kxNodeCmdSmoothPoint = 33052,
    kxNodeCmdCutVector = 33053,
    kxNodeCmdMakeStart = 33070,
    kxNodeCmdSpanCut = 33072,
    kxNodeCmdSpanDelete = 33073,
    kxNodeCmdCloseCurve = 33095,
    kxNodeCmdCloseLine = 33096,
    kxNodeCmdCloseMoveEnds = 33097,
    kxNodeCmdExit = 33098,
    kxNodeCmdProperties = 33140,
};

// The node properties dialog: the node's x and y in, the typed ones out.
// The GUI shows the real dialog; tests script it.
class kxNodePropertiesService {
public:
    virtual ~kxNodePropertiesService() = default;
    // True when the dialog ended with OK and reports a change; x and y then
    // hold the typed position.
    virtual bool EditNodePosition(kxCadImageView* view, double& x, double& y) = 0;
};
