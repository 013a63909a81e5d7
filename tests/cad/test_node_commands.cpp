// The node and span commands through their keys and menus: the shapes they
// leave, their undo steps, and one Undo giving back the object's record.

#include <cmath>
#include <cstdio>
#include <functional>

#include "cad/toolpath_tab.h"
#include "generated/string_ids.h"
#include "node_tool_support.h"

namespace {

// Writes four significant digits, so 10 gives "10" and 2.5 gives "2.5". Values below 1e-9 in size
// become a plain 0; otherwise rounding residue such as -1e-12 would show up in the text and break
// the comparisons.
std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", std::fabs(value) < 1e-9 ? 0.0 : value);
    return text;
}

// "LAB" span kinds, then the nodes, then open or closed.
std::string describe(const vdContour* contour)
{
    std::string kinds;
    std::string nodes;
    // Each span adds only its start node, so the end of the last one is added after the loop. Two
    // lines from 0,0 over 10,0 to 10,10 give "LL 0,0 10,0 10,10 open". A closed contour therefore
    // names its first node twice.
    for (const vdSpan* span : contour->GetSpans()) {
        // Bezier is asked first, so a span that is one gets B whatever the arc test would say.
        kinds += span->IsBezier() ? 'B' : span->IsArcKind() ? 'A' : 'L';
        nodes += " " + number(span->start.x) + "," + number(span->start.y);
    }
    const gePoint3 end = contour->GetEndPoint();
    nodes += " " + number(end.x) + "," + number(end.y);
    return kinds + nodes + (contour->IsClosed() ? " closed" : " open");
}

// Three sides of a square, open between (0, 10) and (0, 0). Most cases use it because it has both
// end nodes and inner nodes.
kxCadContour* openChain() { return PathBuilder({0, 0}).line({10, 0}).line({10, 10}).line({0, 10}).object(); }
kxCadContour* square() { return makeRectangleObject(0, 0, 10, 10); }
kxCadContour* corner() { return PathBuilder({0, 0}).line({10, 0}).line({10, 10}).object(); }
// At (0, 0) the arms come from (-3, 0) and go to (4, 0): one direction but different lengths,
// which still counts as smooth.
kxCadContour* smoothBend()
{
    return PathBuilder({-10, 0}).bezier({-7, 0}, {-3, 0}, {0, 0}).bezier({4, 0}, {8, 3}, {10, 5}).object();
}

// One row of the table below: an object, one command given by key or by menu, and what must be
// left. Fields a command has no use for keep their defaults or are simply not read.
struct CommandCase {
    const char* name;
    std::function<kxCadContour*()> make;
    gePoint2 at;             // the cursor or the right click
    int key = 0;             // a letter, or 0 for the menu
    int menuChoice = 0;
    std::vector<gePoint2> selectedHandles;
    bool ctrl = false;
    std::vector<std::string> shapes;  // every object of the layer, in order
    // Also decides the rest of the check: with an empty text the undo list must stay empty and
    // Undo isn't tried.
    std::string undo;                 // "" when nothing is recorded
};

class NodeCommandTest : public NodeToolTest, public testing::WithParamInterface<CommandCase> {};

// Runs one row. The object's stored bytes are taken first, then the command is given, the whole
// layer is described, and a single Undo must bring back the same bytes. Comparing bytes catches
// changes that the short shape text can't show.
TEST_P(NodeCommandTest, LeavesTheShapesAndOneUndoGivesTheObjectBack)
{
    const CommandCase& c = GetParam();
    kxCadContour* object = edit(c.make());
    // The object is looked up again by its id after Undo, so the test doesn't depend on the old
    // pointer still being the object on the layer.
    const GUID id = object->GetId();
    const std::vector<uint8_t> before = storeObject(object);
    selectHandles(c.selectedHandles);
    input.control = c.ctrl;
    // The position the faked dialog answers with. It matters for the rows that edit a node's
    // position, where a node ends up at 3,4.
    dialog.typed = {3, 4};
    if (c.key != 0) {
        keyAt(c.key, c.at);
    } else {
        menu.choice = c.menuChoice;
        rightClick(c.at);
        // Stops here if no menu opened, as the chosen command would then never have run.
        ASSERT_EQ(menu.shown, 1);
    }
    std::vector<std::string> shapes;
    // Walks every object, so a piece made by a cut appears as a further entry after the object
    // that was cut.
    for (const kxCadObject* drawn : layer->GetObjects().GetObjects()) {
        shapes.push_back(describe(drawn->GetContour()));
    }
    EXPECT_EQ(shapes, c.shapes);
    EXPECT_EQ(undoText(), c.undo);
    EXPECT_EQ(document.undo.GetUndoCount(), c.undo.empty() ? 0 : 1);
    if (!c.undo.empty()) {
        ASSERT_TRUE(document.undo.Undo(&document));
        // Undo must also take away any piece that a cut added.
        ASSERT_EQ(layer->GetObjects().GetCount(), 1);
        EXPECT_EQ(storeObject(objectById(id)), before);
    }
}

// The cursor decides what a key acts on. On a node, D deletes the node; on a span, it removes the
// span. For the square, D at (5, 0) takes out the bottom side, and the contour then runs from that
// side's end round to its start: "LLL 10,0 10,10 0,10 0,0 open". Cutting a closed contour only
// opens it, while cutting an open one at an inner place makes two objects. Rows with the cursor at
// (30, 30) point at nothing, so the selected handles are what the command works on.
const CommandCase kCommandCases[] = {
    {"SOnACornerBetweenLines", corner, {10, 0}, 'S', 0, {}, false,
     {"BB 0,0 10,0 10,10 open"}, "Smooth Point"},
    {"SWithCtrlKeepsLines", corner, {10, 0}, 'S', 0, {}, true, {"LL 0,0 10,0 10,10 open"}, "Smooth Point"},
    {"SOnASmoothNode", smoothBend, {0, 0}, 'S', 0, {}, false, {"BB -10,0 0,0 10,5 open"}, "Smooth Point"},
    {"DOnTheStartOfAnOpenContour", openChain, {0, 0}, 'D', 0, {}, false, {"LL 10,0 10,10 0,10 open"},
     "Delete Point"},
    {"DOnAMiddleNode", openChain, {10, 0}, 'D', 0, {}, false, {"LL 0,0 10,10 0,10 open"}, "Delete Point"},
    {"DOnTheEndNode", openChain, {0, 10}, 'D', 0, {}, false, {"LL 0,0 10,0 10,10 open"}, "Delete Point"},
    {"CutAClosedContourAtANode", square, {10, 0}, 'C', 0, {}, false, {"LLLL 10,0 10,10 0,10 0,0 10,0 open"},
     "Cut Vector"},
    {"CutAnOpenContourAtANode", openChain, {10, 0}, 'C', 0, {}, false,
     {"L 0,0 10,0 open", "LL 10,0 10,10 0,10 open"}, "Cut Vector"},
    {"PMakesAClosedContourStartAtTheNode", square, {10, 10}, 'P', 0, {}, false,
     {"LLLL 10,10 0,10 0,0 10,0 10,10 closed"}, "Make Start Point"},
    {"PReversesAnOpenContourAtItsEnd", openChain, {0, 10}, 'P', 0, {}, false, {"LLL 0,10 10,10 10,0 0,0 open"},
     "Make Start Point"},
    {"PIsRefusedOnAnInnerNodeOfAnOpenContour", openChain, {10, 0}, 'P', 0, {}, false,
     {"LLL 0,0 10,0 10,10 0,10 open"}, ""},
    {"XTypesTheNodePosition", openChain, {10, 0}, 'X', 0, {}, false, {"LLL 0,0 3,4 10,10 0,10 open"},
     "Edit Node Position"},
    {"PInsertsANodeOnAnOpenSpan", openChain, {5, 0}, 'P', 0, {}, false, {"LLLL 0,0 5,0 10,0 10,10 0,10 open"},
     "Make Start Point"},
    {"PStartsAClosedContourOnTheSpan", square, {5, 0}, 'P', 0, {}, false,
     {"LLLLL 5,0 10,0 10,10 0,10 0,0 5,0 closed"}, "Make Start Point"},
    {"IInsertsANode", square, {10, 5}, 'I', 0, {}, false, {"LLLLL 0,0 10,0 10,5 10,10 0,10 0,0 closed"},
     "Insert Point"},
    {"CCutsAClosedContourOnASpan", square, {5, 0}, 'C', 0, {}, false,
     {"LLLLL 5,0 10,0 10,10 0,10 0,0 5,0 open"}, "Cut Vector"},
    {"CCutsAnOpenContourOnASpanInTwo", openChain, {10, 5}, 'C', 0, {}, false,
     {"LL 0,0 10,0 10,5 open", "LL 10,5 10,10 0,10 open"}, "Cut Vector"},
    {"DRemovesASpanOfAClosedContour", square, {5, 0}, 'D', 0, {}, false, {"LLL 10,0 10,10 0,10 0,0 open"},
     "Remove Span"},
    {"DRemovesAnInnerSpanOfAnOpenContour", openChain, {10, 5}, 'D', 0, {}, false,
     {"L 0,0 10,0 open", "L 10,10 0,10 open"}, "Remove Span"},
    {"BMakesALineABezier", openChain, {5, 0}, 'B', 0, {}, false, {"BLL 0,0 10,0 10,10 0,10 open"},
     "Make Span Into A Bezier"},
    {"AMakesALineAnArc", openChain, {5, 0}, 'A', 0, {}, false, {"ALL 0,0 10,0 10,10 0,10 open"},
     "Make Span Into An Arc"},
    {"LMakesABezierALine", smoothBend, {-5, 0}, 'L', 0, {}, false, {"LB -10,0 0,0 10,5 open"},
     "Make Span Into A Line"},
    {"DWithThreeSelectedNodesOfALineChain", [] { return PathBuilder({0, 0}).line({5, 1}).line({10, 0}).object(); },
     {30, 30}, 'D', 0, {{0, 0}, {5, 1}, {10, 0}}, false, {"L 0,0 10,0 open"}, "Delete Point"},
    {"DWithThreeInnerNodesSelected",
     [] { return PathBuilder({0, 0}).line({2, 1}).line({4, 0}).line({6, 1}).line({8, 0}).object(); }, {30, 30},
     'D', 0, {{2, 1}, {4, 0}, {6, 1}}, false, {"L 0,0 8,0 open"}, "Delete Point"},
    {"LWithBothEndsOfABezierSelected",
     [] { return PathBuilder({-10, 0}).line({0, 0}).bezier({3, 5}, {7, 5}, {10, 0}).object(); }, {30, 30}, 'L', 0,
     {{0, 0}, {10, 0}}, false, {"LL -10,0 0,0 10,0 open"}, "Delete Point"},
    {"SWithTwoSelectedCorners", openChain, {30, 30}, 'S', 0, {{10, 0}, {10, 10}}, false,
     {"BBB 0,0 10,0 10,10 0,10 open"}, "Smooth Point"},
    {"MenuDeletePoint", openChain, {10, 0}, 0, kxNodeCmdDeletePoint, {}, false, {"LL 0,0 10,10 0,10 open"},
     "Node Editing"},
    {"MenuCutVector", openChain, {10, 10}, 0, kxNodeCmdCutVector, {}, false,
     {"LL 0,0 10,0 10,10 open", "L 10,10 0,10 open"}, "Cut Vector"},
    {"MenuMakeStartPoint", square, {0, 10}, 0, kxNodeCmdMakeStart, {}, false,
     {"LLLL 0,10 0,0 10,0 10,10 0,10 closed"}, "Make Start Point"},
    {"MenuSmoothPoint", corner, {10, 0}, 0, kxNodeCmdSmoothPoint, {}, false, {"BB 0,0 10,0 10,10 open"},
     "Smooth Point"},
    {"MenuProperties", square, {10, 10}, 0, kxNodeCmdProperties, {}, false,
     {"LLLL 0,0 10,0 3,4 0,10 0,0 closed"}, "Edit Node Position"},
    {"SpanMenuToBezier", openChain, {5, 0}, 0, kxNodeCmdSpanToBezier, {}, false, {"BLL 0,0 10,0 10,10 0,10 open"},
     "Make Span Into A Bezier"},
    {"SpanMenuGreyedToLineDoesNothing", openChain, {5, 0}, 0, kxNodeCmdSpanToLine, {}, false,
     {"LLL 0,0 10,0 10,10 0,10 open"}, ""},
    {"SpanMenuInsert", openChain, {10, 5}, 0, kxNodeCmdInsertPoint, {}, false,
     {"LLLL 0,0 10,0 10,5 10,10 0,10 open"}, "Insert Point"},
    {"SpanMenuDelete", square, {10, 5}, 0, kxNodeCmdSpanDelete, {}, false, {"LLL 10,10 0,10 0,0 10,0 open"},
     "Remove Span"},
};

// The row's name becomes part of the test's name, so names must be unique and made of letters and
// digits, without spaces.
INSTANTIATE_TEST_SUITE_P(NodeCommands, NodeCommandTest, testing::ValuesIn(kCommandCases),
                         [](const testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

// The cross product of the arms at a node is 0 and they point apart.
void expectAligned(const vdSpan* before, const vdSpan* after)
{
    // Both spans must be Beziers that meet at the node. The arms are the last control point to the
    // node and the node to the next control point. For a bend with arms (3, 0) and (4, 0) the
    // cross product is 0 and the dot product 12. A zero cross product alone would also accept a
    // curve that turns straight back.
    const gePoint2 node = after->start.XY();
    const gePoint2 in = node - before->GetControlPoint(1);
    const gePoint2 out = after->GetControlPoint(0) - node;
    EXPECT_NEAR(in.x * out.y - in.y * out.x, 0.0, 1e-9);
    EXPECT_GT(in.x * out.x + in.y * out.y, 0.0);
}

TEST_F(NodeToolTest, SmoothingACornerBetweenLinesConvertsBothInsideOneBatch)
{
    kxCadContour* object = edit(corner());
    keyAt('S', {10, 0});
    const vdContour* contour = object->GetContour();
    expectAligned(contour->GetFirstSpan(), contour->GetLastSpan());
    // The list was rebuilt by the conversion: the node shows smooth.
    ASSERT_NE(handles(), nullptr);
    // A Bezier brings its start node and two control points, at 0, 1 and 2, so the node between
    // the two spans has index 3.
    EXPECT_TRUE(handles()->ContourHandleAt(3)->smooth);
    // The command must leave one composite step, not three separate ones, or a single Undo would
    // go back only part of the way.
    const auto* step = dynamic_cast<const umCompositeUndoRedoState*>(document.undo.GetUndoStates().front().get());
    ASSERT_NE(step, nullptr);
    std::vector<int> texts;
    for (const auto& state : step->GetStates()) {
        texts.push_back(state->GetTextId().value);
    }
    // The smoothing itself is recorded first, then one conversion for each of the two lines.
    EXPECT_EQ(texts, (std::vector<int>{IDS_UNDO_SMOOTH_POINT.value, IDS_UNDO_SPAN_TO_BEZIER.value,
                                       IDS_UNDO_SPAN_TO_BEZIER.value}));
    // With Ctrl a line keeps its direction and only the Bezier side turns.
    kxCadContour* mixed = edit(PathBuilder({0, 0}).line({10, 0}).bezier({12, 3}, {14, 6}, {15, 10}).object());
    input.control = true;
    keyAt('S', {10, 0});
    EXPECT_TRUE(mixed->GetContour()->GetFirstSpan()->IsLineKind());
    const gePoint2 control = mixed->GetContour()->GetLastSpan()->GetControlPoint(0);
    EXPECT_NEAR(control.y, 0.0, 1e-9);
    // The arm from (10, 0) to (12, 3) has the length sqrt(2 * 2 + 3 * 3) = sqrt(13), about 3.606.
    // It is turned onto the line's direction, along x, and keeps that length, so the control point
    // lands at about (13.606, 0).
    EXPECT_NEAR(control.x, 10.0 + std::sqrt(13.0), 1e-9);
}

// On a node that is already smooth the key works as a switch and turns smoothness off. No point
// moves, so the stored bytes stay equal; only the flags of the node and of the control points on
// both sides of it, at 2 and 4, are cleared.
TEST_F(NodeToolTest, SOnASmoothNodeOnlyClearsTheFlags)
{
    kxCadContour* object = edit(smoothBend());
    ASSERT_TRUE(handles()->ContourHandleAt(3)->smooth);
    const std::vector<uint8_t> before = storeObject(object);
    keyAt('S', {0, 0});
    EXPECT_EQ(storeObject(object), before);
    EXPECT_FALSE(handles()->ContourHandleAt(3)->smooth);
    EXPECT_FALSE(handles()->ContourHandleAt(2)->smooth);
    EXPECT_FALSE(handles()->ContourHandleAt(4)->smooth);
}

// Opens the menu at different nodes without choosing an item, so the undo list must still be empty
// at the end.
TEST_F(NodeToolTest, TheNodeMenuChecksAndGreysItsItems)
{
    edit(smoothBend());
    rightClick({0, 0});
    ASSERT_EQ(menu.shown, 1);
    EXPECT_EQ(menu.title, "Node Editing");
    // The menu opens two pixels right of and below the clicked point.
    EXPECT_EQ(menu.corner, view.WorldToPixelPoint({0, 0}) + QPoint(2, 2));
    EXPECT_TRUE(menu.find(kxNodeCmdSmoothPoint)->checked);
    EXPECT_FALSE(menu.find(kxNodeCmdSmoothPoint)->greyed);
    // An inner node of an open contour can't become its start. The closing items are available
    // because the contour is open.
    EXPECT_TRUE(menu.find(kxNodeCmdMakeStart)->greyed);
    EXPECT_FALSE(menu.find(kxNodeCmdCloseLine)->greyed);
    EXPECT_EQ(menu.find(kxNodeCmdCloseCurve)->submenu, "Close Vector ...");
    EXPECT_EQ(menu.find(kxNodeCmdProperties)->text, "Properties ...\tX");
    // The open contour's start has a span on one side only.
    rightClick({-10, 0});
    // Smoothing needs a span on both sides of the node, so the item is greyed at an end.
    EXPECT_TRUE(menu.find(kxNodeCmdSmoothPoint)->greyed);
    EXPECT_FALSE(menu.find(kxNodeCmdSmoothPoint)->checked);
    rightClick({10, 5});
    // The far end is allowed as a start, since reversing the contour puts it first.
    EXPECT_FALSE(menu.find(kxNodeCmdMakeStart)->greyed);
    // Closed: start allowed anywhere, no Close Vector.
    edit(square());
    rightClick({10, 0});
    EXPECT_FALSE(menu.find(kxNodeCmdMakeStart)->greyed);
    EXPECT_TRUE(menu.find(kxNodeCmdCloseLine)->greyed);
    EXPECT_TRUE(menu.find(kxNodeCmdCloseMoveEnds)->greyed);
    EXPECT_EQ(document.undo.GetUndoCount(), 0);
}

TEST_F(NodeToolTest, TheSpanMenuGreysThePresentKind)
{
    edit(PathBuilder({0, 0}).line({10, 0}).arc({20, 0}, 0.5).bezier({23, 3}, {27, 3}, {30, 0}).object());
    struct Probe {
        gePoint2 at;
        int greyed;
    };
    // Each point lies on its span. The arc over the chord of 10 dips 2.5 below it, with radius
    // 6.25 and centre (15, 3.75), so at x = 12 it is at 3.75 - sqrt(39.0625 - 9), about -1.733.
    // The Bezier at its middle is at x = (20 + 3 * 23 + 3 * 27 + 30) / 8 = 25 and y = (3 * 3 + 3 *
    // 3) / 8 = 2.25.
    for (const Probe& probe : {Probe{{5, 0}, kxNodeCmdSpanToLine}, Probe{{12, -1.733}, kxNodeCmdSpanToArc},
                               Probe{{25, 2.25}, kxNodeCmdSpanToBezier}}) {
        rightClick(probe.at);
        EXPECT_EQ(menu.title, "Span");
        for (int command : {kxNodeCmdSpanToLine, kxNodeCmdSpanToArc, kxNodeCmdSpanToBezier}) {
            // Exactly one of the three conversions is greyed: the one to the kind the span already
            // has.
            EXPECT_EQ(menu.find(command)->greyed, command == probe.greyed) << probe.at.x << " " << command;
        }
    }
    EXPECT_EQ(menu.shown, 3);
}

TEST_F(NodeToolTest, CloseAndExitItemsReachTheDocumentAndTheFrame)
{
    edit(openChain());
    menu.choice = kxNodeCmdCloseCurve;
    rightClick({10, 0});
    // Closing is handed to the document as a command rather than done by the node tool.
    EXPECT_EQ(document.commands, std::vector<std::string>{"close 1"});
    menu.choice = kxNodeCmdExit;
    rightClick({5, 0});
    // Leaving node editing is posted as a command, not carried out while the menu is being
    // handled.
    EXPECT_EQ(poster.posted, std::vector<int>{kxCmdToggleNodeEditing});
}

// Two half circles make a closed contour with two nodes. Taking one node away would leave a single
// span from a point to itself, so the object goes instead.
TEST_F(NodeToolTest, DeletingANodeOfATwoSpanClosedContourDeletesTheObject)
{
    kxCadContour* object =
        edit(PathBuilder({0, 0}).arc({10, 0}, 1.0).arc({0, 0}, 1.0).close().object());
    const GUID id = object->GetId();
    const std::vector<uint8_t> before = storeObject(object);
    ASSERT_EQ(object->GetContour()->GetSpanCount(), 2);
    keyAt('D', {10, 0});
    EXPECT_EQ(layer->GetObjects().GetCount(), 0);
    EXPECT_TRUE(document.selection.IsEmpty());
    // The handles belonged to the deleted object, so neither they nor the selection may stay
    // behind.
    EXPECT_EQ(nodeTool->GetHandleList(), nullptr);
    EXPECT_EQ(undoText(), "Delete Point");
    ASSERT_TRUE(document.undo.Undo(&document));
    ASSERT_NE(objectById(id), nullptr);
    EXPECT_EQ(storeObject(objectById(id)), before);
    // Through the menu the step carries the menu's text.
    kxCadContour* again = objectById(id);
    // The test selects the restored object and rebuilds the handles itself, so that the menu has a
    // node to open on.
    document.selection.AddObject(again);
    nodeTool->RebuildHandles(&view);
    menu.choice = kxNodeCmdDeletePoint;
    rightClick({0, 0});
    EXPECT_EQ(layer->GetObjects().GetCount(), 0);
    // The same deletion is recorded under another text when it comes from the menu; by key it was
    // "Delete Point".
    EXPECT_EQ(undoText(), "Node Editing");
}

// Bounds must follow the contour when a command shortens it, both on the object and on the
// selection. The shape runs round a square and ends in a tail to (-5, 5). Each command takes the
// tail away, so the left edge must move from -5 to 0.
TEST_F(NodeToolTest, StructuralCommandsKeepBoundsAndWindowSelectionTrue)
{
    struct Probe {
        const char* name;
        int key;
        gePoint2 at;
    };
    // Each takes the tail that reaches out to (-5, 5) away from the object.
    const Probe probes[] = {
        {"delete the end node", 'D', {-5, 5}},
        {"remove the last span", 'D', {-2.5, 2.5}},
        {"cut at the node before it", 'C', {0, 0}},
    };
    for (const Probe& probe : probes) {
        kxCadContour* object = edit(PathBuilder({5, 0}).line({10, 0}).line({10, 10}).line({0, 10}).line({0, 0})
                                        .line({-5, 5}).object());
        EXPECT_EQ(document.selection.GetBounds(), geBox2({-5, 0}, {10, 10})) << probe.name;
        keyAt(probe.key, probe.at);
        EXPECT_EQ(object->GetBounds(), geBox2({0, 0}, {10, 10})) << probe.name;
        // After the cut the tail is an object of its own, and it must not count towards the
        // selection.
        EXPECT_EQ(document.selection.GetBounds(), geBox2({0, 0}, {10, 10})) << probe.name;
        // A window just round what is left takes it.
        document.selection.DeselectAll();
        // The box leaves 0.5 round the square. Bounds that still reached to -5 would lie partly
        // outside it, and the object would not be taken.
        EXPECT_TRUE(nodeTool->SelectInBox(false, geBox2({-0.5, -0.5}, {10.5, 10.5}), false, document.layers,
                                          document.selection, &view))
            << probe.name;
        EXPECT_TRUE(object->IsSelected()) << probe.name;
        // Nothing may stay selected when the objects are deleted below.
        document.selection.DeselectAll();
        // The loop goes over a copy, because removing an object changes the layer's own list.
        // Removing doesn't delete the object, so that follows separately.
        for (kxCadObject* drawn : std::vector<kxCadObject*>(layer->GetObjects().GetObjects().begin(),
                                                            layer->GetObjects().GetObjects().end())) {
            layer->RemoveObject(drawn);
            delete drawn;
        }
    }
}

TEST_F(NodeToolTest, EveryStructuralCommandCountsAChange)
{
    struct Probe {
        const char* name;
        std::function<kxCadContour*()> make;
        int key;
        gePoint2 at;
        std::vector<gePoint2> selected;
    };
    const Probe probes[] = {
        {"D node", openChain, 'D', {10, 0}, {}},       {"C closed", square, 'C', {10, 0}, {}},
        {"P node", square, 'P', {10, 10}, {}},         {"P span", square, 'P', {5, 0}, {}},
        {"I span", square, 'I', {5, 0}, {}},           {"C span", square, 'C', {5, 0}, {}},
        {"X node", openChain, 'X', {10, 0}, {}},       {"S node", corner, 'S', {10, 0}, {}},
        {"D selected", openChain, 'D', {30, 30}, {{10, 0}, {10, 10}}},
        {"S selected", openChain, 'S', {30, 30}, {{10, 0}, {10, 10}}},
    };
    for (const Probe& probe : probes) {
        kxCadContour* object = edit(probe.make());
        selectHandles(probe.selected);
        const int changes = object->GetChangeCount();
        // Asking for the bounds before the command means that any value kept from this call would
        // be out of date afterwards and would show up in the X case.
        const geBox2 cached = object->GetBounds();
        // Only the X row uses this. Moving the node from (10, 0) to (-7, -7) is sure to widen the
        // bounds, which the other commands need not change.
        dialog.typed = {-7, -7};
        keyAt(probe.key, probe.at);
        EXPECT_GT(object->GetChangeCount(), changes) << probe.name;
        if (probe.key == 'X') {
            EXPECT_NE(object->GetBounds(), cached) << probe.name;
        }
    }
}

// Tabs must stay where they are in the drawing although the spans under them are renumbered, split
// or joined. Deleting the node at (10, 2) shows it: the tab at (10, 5) was 3/8 along its span of
// length 8 and is halfway along the joined span of length 10.
TEST_F(NodeToolTest, TabsKeepTheirWorldPointsThroughStructuralEdits)
{
    struct Probe {
        const char* name;
        int key;
        gePoint2 at;
        std::vector<gePoint2> kept;     // tabs left on the edited object
        std::vector<gePoint2> moved;    // tabs on the piece a cut made
    };
    // The middles of the bottom, right and top sides. The left side has none, so a cut at (0, 10)
    // moves no tab, while removing the top side takes its tab with it.
    const std::vector<gePoint2> tabs = {{5, 0}, {10, 5}, {5, 10}};
    const Probe probes[] = {
        {"Make Start Point", 'P', {10, 10}, tabs, {}},
        {"insert", 'I', {10, 2}, tabs, {}},
        {"delete a node between collinear spans", 'D', {10, 2}, tabs, {}},
        {"cut a closed contour", 'C', {10, 10}, tabs, {}},
        {"cut an open contour", 'C', {0, 10}, {{5, 0}, {10, 5}, {5, 10}}, {}},
        {"remove a span", 'D', {5, 10}, {{5, 0}, {10, 5}}, {}},
    };
    for (const Probe& probe : probes) {
        // A square with an extra node on its right side at (10, 2).
        kxCadContour* object = edit(PathBuilder({0, 0}).line({10, 0}).line({10, 2}).line({10, 10}).line({0, 10})
                                        .line({0, 0}).close().object());
        // Inserting at (10, 2) needs a shape that has no node there yet.
        if (std::string(probe.name) == "insert") {
            object = edit(square());
        }
        // The same outline, but left open although it ends where it starts, so that the cut
        // separates the left side as a piece.
        if (std::string(probe.name) == "cut an open contour") {
            object = edit(PathBuilder({0, 0}).line({10, 0}).line({10, 10}).line({0, 10}).line({0, 0}).object());
        }
        for (const gePoint2& point : tabs) {
            ASSERT_NE(object->AddTabAt(point), nullptr);
        }
        keyAt(probe.key, probe.at);
        std::vector<gePoint2> kept;
        for (const kxToolpathTab* tab : object->GetTabs()) {
            const gePoint2 point = tab->GetPoint(object->GetContour());
            // Rounds to six decimals, so that 9.99999999 compares equal to 10.
            kept.push_back({std::round(point.x * 1e6) / 1e6, std::round(point.y * 1e6) / 1e6});
        }
        EXPECT_EQ(kept, probe.kept) << probe.name;
    }
}

TEST_F(NodeToolTest, ACutMovesTheTabsOfTheCutOffPieceToIt)
{
    kxCadContour* object = edit(openChain());
    for (const gePoint2& point : {gePoint2(5, 0), gePoint2(10, 5), gePoint2(5, 10)}) {
        object->AddTabAt(point);
    }
    keyAt('C', {10, 0});
    ASSERT_EQ(layer->GetObjects().GetCount(), 2);
    // The piece is added behind the object that was cut, so it is the last one on the layer.
    auto* piece = dynamic_cast<kxCadContour*>(layer->GetObjects().GetObjects().back());
    ASSERT_EQ(object->GetTabCount(), 1);
    // The object keeps the part before the cut, from (0, 0) to (10, 0), with the one tab on it.
    // The other two go to the piece in their old order.
    EXPECT_EQ(object->GetTabs().front()->GetPoint(object->GetContour()), gePoint2(5, 0));
    ASSERT_EQ(piece->GetTabCount(), 2);
    EXPECT_EQ(piece->GetTabs().front()->GetPoint(piece->GetContour()), gePoint2(10, 5));
    EXPECT_EQ(piece->GetTabs().back()->GetPoint(piece->GetContour()), gePoint2(5, 10));
    // Undo takes the piece away and gives the object its three tabs back.
    const GUID id = object->GetId();
    ASSERT_TRUE(document.undo.Undo(&document));
    EXPECT_EQ(layer->GetObjects().GetCount(), 1);
    EXPECT_EQ(objectById(id)->GetTabCount(), 3);
}

// Deleting every node must not shrink a closed contour to a line of no length; it stops at two
// spans.
TEST_F(NodeToolTest, DWithEveryNodeOfAClosedContourSelectedLeavesAVisibleVector)
{
    kxCadContour* circle = edit(PathBuilder({0, 0}).arc({10, 0}, 1.0).arc({0, 0}, 1.0).close().object());
    selectHandles({{0, 0}, {10, 0}});
    // The cursor is away from the shape, so only the selection counts.
    keyAt('D', {40, 40});
    // Two arcs straightened would be one line ending where it starts.
    EXPECT_EQ(describe(circle->GetContour()), "LL 0,0 10,0 0,0 closed");
    kxCadContour* triangle = edit(PathBuilder({0, 0}).line({10, 0}).line({5, 8}).line({0, 0}).close().object());
    selectHandles({{0, 0}, {10, 0}, {5, 8}});
    keyAt('D', {40, 40});
    EXPECT_EQ(triangle->GetContour()->GetSpanCount(), 2);
    // Two spans could still lie on one point, so the width is checked as well.
    EXPECT_GT(triangle->GetBounds().Width(), 0.0);
    // Round a square the merges follow one another, each from the line the
    // one before left in the first span's place.
    kxCadContour* box =
        edit(PathBuilder({0, 0}).line({10, 0}).line({10, 10}).line({0, 10}).line({0, 0}).close().object());
    selectHandles({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    keyAt('D', {40, 40});
    // Merging at (10, 0) gives a line from 0,0 to 10,10, and merging at (10, 10) one from 0,0 to
    // 0,10. With the side back to 0,0 two spans are left, and nothing more is merged.
    EXPECT_EQ(describe(box->GetContour()), "LL 0,0 0,10 0,0 closed");
}

TEST_F(NodeToolTest, DWithOnlyControlPointsSelectedRecordsNothingAndTakesTheNodeUnderTheCursor)
{
    kxCadContour* object = edit(PathBuilder({0, 0}).bezier({3, 5}, {7, 5}, {10, 0}).line({20, 0}).line({20, 10})
                                    .object());
    // Both handles are control points, not nodes, so the selection offers D nothing to delete and
    // the command falls back to the node at (20, 0).
    selectHandles({{3, 5}, {7, 5}});
    keyAt('D', {20, 0});
    EXPECT_EQ(describe(object->GetContour()), "BL 0,0 10,0 20,10 open");
    // One step for the node under the cursor; the useless selection must not have added an empty
    // step before it.
    EXPECT_EQ(document.undo.GetUndoCount(), 1);
    EXPECT_EQ(undoText(), "Delete Point");
    // With the cursor on nothing, nothing at all is recorded.
    edit(PathBuilder({0, 20}).bezier({3, 25}, {7, 25}, {10, 20}).object());
    selectHandles({{3, 25}, {7, 25}});
    keyAt('L', {40, 40});
    // Still the one step from the first half: neither the selected control points nor the cursor
    // gives L a span to change.
    EXPECT_EQ(document.undo.GetUndoCount(), 1);
}

}  // namespace
