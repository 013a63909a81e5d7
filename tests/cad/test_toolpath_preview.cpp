/*
 * Checks how a toolpath preview draws, is hit and is stored, and how a document keeps previews. A
 * preview holds centre lines and the identifier of a toolpath, which must be listed and shown in
 * the global manager before the preview draws or can be hit; the fixture adds one for that.
 * Drawing goes to a recording view, and the tests tell centre lines, arrows and tab marks apart by
 * colour and number of points. A session flag switches between lines and solid shapes at draw
 * time. The last two tests work through a document, with its layers, selection and undo steps.
 */
#include "cad/toolpath_preview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "cad/cad_layer.h"
#include "cad/vector_undo_states.h"
#include "cad_test_support.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "core/entity_group.h"
#include "core/session_state.h"
#include "generated/string_ids.h"
#include "machining/job_material.h"
#include "machining/profile_toolpath_builder.h"
#include "machining/toolpath_fixtures.h"
#include "machining/toolpath_manager.h"
#include "platform/archive.h"

namespace {

// Callers move their vector in. Each release() gives up the contour, leaving the group as the
// holder of the pointer.
std::unique_ptr<vdContourGroup> groupOf(std::vector<std::unique_ptr<vdContour>> contours)
{
    auto group = std::make_unique<vdContourGroup>(true);
    for (auto& contour : contours) {
        group->AddContour(contour.release());
    }
    return group;
}

std::unique_ptr<vdContour> polyline(const std::vector<gePoint2>& points, std::vector<int> types = {})
{
    auto contour = std::make_unique<vdContour>(-1, 0.001);
    contour->MoveTo2D(points.front());
    for (size_t i = 1; i < points.size(); ++i) {
        // A type belongs to the span that ends at points[i], so n points take n - 1 types. With
        // four points and {line, tab, line}, the tab runs from points[1] to points[2]. An empty
        // list makes plain lines throughout.
        const int type = types.empty() ? vdSpanLine : types[i - 1];
        contour->LineTo(gePoint3{points[i].x, points[i].y, 0.0}, type);
    }
    return contour;
}

// A listed, shown toolpath for the previews to name, in a job of the case's own.
class ToolpathPreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto owned = tpfix::makeToolpath();
        // Read before the move below, which leaves the pointer empty.
        toolpathId = owned->GetId();
        ASSERT_TRUE(mcToolpathManager::Global().AddToolpath(std::move(owned)));
    }

    ScopedToolpathManager toolpaths;

    // The chevrons: polylines of three points in the arrow colour.
    static std::vector<gePoint2> arrowTips(const RecordingView& view)
    {
        std::vector<gePoint2> tips;
        for (const auto& line : view.polylines) {
            // The tip is the middle point, with the two arm ends before and after it. Checking the
            // number of points as well as the colour keeps out other lines.
            if (line.colour == kxCadToolpathPreview::kArrowColour && line.points.size() == 3) {
                tips.push_back(line.points[1]);
            }
        }
        return tips;
    }

    mcScopedJobServices job;
    ScopedSessionState session;  // previews draw as lines until a test says solid
    GUID toolpathId;
};

}  // namespace

TEST_F(ToolpathPreviewTest, ArrowsEverySixtyPixelsAcrossJoinsAndNoneOnAShortContour)
{
    // Scale 10: 60 pixels are 6 world units.
    struct Case {
        const char* name;
        std::vector<gePoint2> points;
        std::vector<gePoint2> tips;
    };
    // Distance is carried round corners. In the last case the arrows fall at 6 and 12 along the
    // path; the first span uses up 4, which leaves y = 2 and y = 8 on the second. An arrow due
    // exactly at the end is still drawn.
    const Case cases[] = {
        {"shorter than the spacing", {{0, 0}, {5.9, 0}}, {}},
        {"exactly one spacing", {{0, 0}, {6, 0}}, {{6, 0}}},
        {"long straight line", {{0, 0}, {20, 0}}, {{6, 0}, {12, 0}, {18, 0}}},
        {"across a join", {{0, 0}, {4, 0}, {4, 10}}, {{4, 2}, {4, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<vdContour>> contours;
        contours.push_back(polyline(c.points));
        kxCadToolpathPreview preview(toolpathId, groupOf(std::move(contours)), kxPreviewOffsetPaths, 6.0,
                                     utUnits::Millimetres, true);
        RecordingView view(10.0);
        preview.Draw(&view, nullptr, nullptr);
        const std::vector<gePoint2> tips = arrowTips(view);
        // Has to stop the case on a mismatch, because the loop below indexes both lists by the
        // same counter.
        ASSERT_EQ(tips.size(), c.tips.size());
        for (size_t i = 0; i < tips.size(); ++i) {
            EXPECT_NEAR(tips[i].x, c.tips[i].x, 1e-9);
            EXPECT_NEAR(tips[i].y, c.tips[i].y, 1e-9);
        }
        ASSERT_FALSE(view.polylines.empty());
        // The centre line is drawn before the arrows, so it is the first polyline recorded.
        EXPECT_EQ(view.polylines.front().colour, kxCadToolpathPreview::kCentreLineColour);
        // The marker does not depend on there being an arrow: the contour of 5.9 units has none
        // and still gets its marker.
        ASSERT_EQ(view.markers.size(), 1u) << "the start marker";
        EXPECT_EQ(view.markers[0].point, c.points.front());
        EXPECT_EQ(view.markers[0].fill, std::optional<int32_t>(kxCadToolpathPreview::kStartMarkerFill));
    }
}

TEST_F(ToolpathPreviewTest, AnArrowPointsAlongItsSegment)
{
    std::vector<std::unique_ptr<vdContour>> contours;
    contours.push_back(polyline({{0, 0}, {0, 6}}));
    // Arrows need no tool width, so 0 will do here.
    kxCadToolpathPreview preview(toolpathId, groupOf(std::move(contours)), kxPreviewOffsetPaths, 0.0,
                                 utUnits::Millimetres, false);
    RecordingView view(10.0);
    preview.Draw(&view, nullptr, nullptr);
    EXPECT_TRUE(view.markers.empty()) << "no start marker asked for";
    // The contour is 60 pixels long and gets one arrow, at its end. Arrows follow the centre line,
    // which makes the chevron the last polyline.
    const auto& chevron = view.polylines.back();
    ASSERT_EQ(chevron.points.size(), 3u);
    // Size 6 pixels = 0.6 units back along the segment, 0.36 to each side.
    EXPECT_NEAR(chevron.points[0].y, 5.4, 1e-9);
    EXPECT_NEAR(chevron.points[2].y, 5.4, 1e-9);
    // The arms stand 0.36 to each side, 0.72 apart. The absolute value leaves open which arm comes
    // first.
    EXPECT_NEAR(std::fabs(chevron.points[0].x - chevron.points[2].x), 0.72, 1e-9);
}

TEST_F(ToolpathPreviewTest, DrillMarkersDrawWithoutArrowsAndSolidAsHoles)
{
    std::vector<std::unique_ptr<vdContour>> contours;
    contours.push_back(MakeDrillMarkerContour({10, 10}, 6.0));
    contours.push_back(MakeDrillMarkerContour({30, 10}, 6.0));
    ASSERT_TRUE(contours[0]);
    // The hole's diameter travels in the z of the marker's start point, so it survives in the
    // contour without a field of its own.
    EXPECT_EQ(contours[0]->GetStartPoint().z, 6.0);
    // The tool width is 0 and a start marker is asked for: the hole size has to come from the
    // contours, and the marker has to be left out all the same.
    kxCadToolpathPreview preview(toolpathId, groupOf(std::move(contours)), kxPreviewHoles, 0.0, utUnits::Millimetres,
                                 true);
    RecordingView view(10.0);
    preview.Draw(&view, nullptr, nullptr);
    EXPECT_TRUE(arrowTips(view).empty());
    EXPECT_EQ(view.polylines.size(), 2u);
    EXPECT_TRUE(view.markers.empty()) << "no arrows, so no start marker";

    // The same preview is drawn again without being rebuilt, so the flag has to be read at draw
    // time.
    sessionState().display.solidToolpathPreviews = true;
    RecordingView solid(10.0);
    preview.Draw(&solid, nullptr, nullptr);
    EXPECT_TRUE(solid.polylines.empty());
    ASSERT_EQ(solid.filledCircles.size(), 2u);
    EXPECT_EQ(solid.filledCircles[0].centre, (gePoint2{10, 10}));
    // Holes keep their full radius, 6 / 2 x 10 = 30, unlike the band of a cut, which is drawn one
    // pixel smaller.
    EXPECT_EQ(solid.filledCircles[0].radiusPixels, 30) << "half the 6 mm diameter at 10 pixels a millimetre";
    EXPECT_EQ(solid.filledCircles[0].colour, kxCadToolpathPreview::kSolidColour);

    // Null is the answer to a zero diameter and to a default-constructed centre. The {0, 0} in the
    // first call is a proper position, so there the diameter is the reason.
    EXPECT_EQ(MakeDrillMarkerContour({0, 0}, 0.0), nullptr);
    EXPECT_EQ(MakeDrillMarkerContour(gePoint2{}, 6.0), nullptr);
}

TEST_F(ToolpathPreviewTest, SolidBandFallsBackToCentreLinesBeyondTwoThousandPixels)
{
    std::vector<std::unique_ptr<vdContour>> contours;
    contours.push_back(polyline({{0, 0}, {10, 0}, {10, 10}}));
    kxCadToolpathPreview preview(toolpathId, groupOf(std::move(contours)), kxPreviewOffsetPaths, 6.0,
                                 utUnits::Millimetres, true);
    sessionState().display.solidToolpathPreviews = true;

    RecordingView near(10.0);  // radius 3 mm = 30 pixels, drawn as 29
    preview.Draw(&near, nullptr, nullptr);
    EXPECT_TRUE(near.polylines.empty());
    // A circle at each of the three points rounds the ends and the corner, and a quadrilateral
    // fills each of the two spans.
    ASSERT_EQ(near.filledCircles.size(), 3u);
    EXPECT_EQ(near.filledCircles[0].radiusPixels, 29);
    ASSERT_EQ(near.filledPolygons.size(), 2u);
    // The band's first quadrilateral stands r - 1 pixel to each side of y = 0.
    EXPECT_NEAR(std::fabs(near.filledPolygons[0].points[0].y), 2.9, 1e-9);

    // The limit applies to the radius after the pixel has been taken off, and 2000 itself still
    // passes. Scale 668 is the next whole step and gives 2003.
    RecordingView edge(667.0);  // 3 x 667 + 0.5 = 2001 -> 2000: still solid
    preview.Draw(&edge, nullptr, nullptr);
    EXPECT_FALSE(edge.filledCircles.empty());
    RecordingView far(668.0);  // 2004 - 1 = 2003: centre lines
    preview.Draw(&far, nullptr, nullptr);
    EXPECT_TRUE(far.filledCircles.empty());
    // The solid flag is still on here; the arrows show that the preview went back to lines instead
    // of drawing nothing.
    EXPECT_FALSE(arrowTips(far).empty());
}

TEST_F(ToolpathPreviewTest, ATabLineGivesOneEnteringAndOneLeavingHalfCircle)
{
    for (bool previewInMM : {true, false}) {
        SCOPED_TRACE(previewInMM ? "millimetres" : "inches on a millimetre job");
        std::vector<std::unique_ptr<vdContour>> contours;
        contours.push_back(polyline({{0, 0}, {10, 0}, {14, 0}, {30, 0}}, {vdSpanLine, vdSpanTabLine, vdSpanLine}));
        // The inch case has the job in millimetres, so the radius must be converted when drawn:
        // 0.125 x 25.4 = 3.175.
        const double width = previewInMM ? 6.0 : 0.25;
        kxCadToolpathPreview preview(toolpathId, groupOf(std::move(contours)), kxPreviewOffsetPaths, width,
                                     utUnitsFromInMM(previewInMM), false);
        EXPECT_TRUE(preview.HasTabs());
        RecordingView view(10.0);
        preview.Draw(&view, nullptr, nullptr);
        std::vector<RecordingView::Polyline> marks;
        for (const auto& line : view.polylines) {
            // The colour separates the marks from the centre line and the arrows, which are
            // recorded in the same list.
            if (line.colour == kxCadToolpathPreview::kTabMarkColour) {
                marks.push_back(line);
            }
        }
        ASSERT_EQ(marks.size(), 2u);
        const double r = previewInMM ? 3.0 : 0.125 * 25.4;
        // Entering at x 10, bulging forward along +x; leaving at x 14, bulging back.
        for (const auto& mark : marks) {
            ASSERT_EQ(mark.points.size(), 7u);
        }
        // Point 3 is the middle of seven and so the top of the bulge. With r = 3 the marks reach x
        // = 13 and x = 11; the tab is just 4 long, so they overlap.
        EXPECT_NEAR(marks[0].points[3].x, 10.0 + r, 1e-9);
        EXPECT_NEAR(marks[1].points[3].x, 14.0 - r, 1e-9);
        // The first and last points are the ends of the half circle, a full diameter apart across
        // the path.
        EXPECT_NEAR(std::fabs(marks[0].points[0].y - marks[0].points[6].y), 2 * r, 1e-9);
    }
}

TEST_F(ToolpathPreviewTest, AHiddenOrDeletedToolpathsPreviewDrawsNothingAndIsNotHit)
{
    std::vector<std::unique_ptr<vdContour>> contours;
    contours.push_back(polyline({{0, 0}, {10, 0}}));
    kxCadToolpathPreview preview(toolpathId, groupOf(std::move(contours)), kxPreviewOffsetPaths, 6.0,
                                 utUnits::Millimetres, true);
    RecordingView view(10.0);
    // A new request for each call, so no result is left over from an earlier hit. The point lies
    // 0.1 off the line, within the 0.4 allowed.
    auto hit = [&](int mode) {
        kxHitTestRequest request(&view, {5.0, 0.1}, 0.4, mode);
        return preview.HitTest(request);
    };
    EXPECT_TRUE(hit(kxHitNodes | kxHitSpans | kxCadToolpathPreview::kHitPreviews));
    EXPECT_FALSE(hit(kxHitNodes | kxHitSpans)) << "only the double-click's mode hits previews";

    mcToolpathManager& manager = mcToolpathManager::Global();
    manager.SetToolpathVisible(manager.IndexOf(toolpathId), false, false);
    // Nothing has been drawn into this view before, so an empty list really means that this call
    // drew nothing.
    preview.Draw(&view, nullptr, nullptr);
    EXPECT_TRUE(view.polylines.empty());
    EXPECT_FALSE(hit(kxHitNodes | kxHitSpans | kxCadToolpathPreview::kHitPreviews));

    // Shown again first, so that the next checks fail to draw because of the identifier and not
    // because of the hiding. A new identifier that the manager does not hold stands for a deleted
    // toolpath.
    manager.SetToolpathVisible(manager.IndexOf(toolpathId), true, false);
    preview.SetToolpathId(GUID::create());
    preview.Draw(&view, nullptr, nullptr);
    EXPECT_TRUE(view.polylines.empty());
    EXPECT_FALSE(hit(kxHitNodes | kxHitSpans | kxCadToolpathPreview::kHitPreviews));
}

TEST_F(ToolpathPreviewTest, NodesAreHitBeforeSpans)
{
    std::vector<std::unique_ptr<vdContour>> contours;
    contours.push_back(polyline({{0, 0}, {10, 0}, {10, 10}}));
    kxCadToolpathPreview preview(toolpathId, groupOf(std::move(contours)), kxPreviewOffsetPaths, 6.0,
                                 utUnits::Millimetres, true);
    RecordingView view(10.0);
    const int mode = kxHitNodes | kxHitSpans | kxCadToolpathPreview::kHitPreviews;
    // This point is 0.1 from the span but about 0.14 from the corner. The node wins although the
    // span is nearer, so the order of the tests decides and not the distance.
    kxHitTestRequest atEnd(&view, {10.1, 9.9}, 0.4, mode);
    ASSERT_TRUE(preview.HitTest(atEnd));
    EXPECT_EQ(atEnd.m_result->m_kind, vHitNode);
    EXPECT_EQ(atEnd.m_result->m_point, (gePoint2{10, 10}));
    EXPECT_EQ(atEnd.m_result->m_object, &preview);
    // Five units from either end of the span, out of reach of a node. The result is the nearest
    // point on the line, x = 10, and not the point asked for.
    kxHitTestRequest along(&view, {10.1, 5.0}, 0.4, mode);
    ASSERT_TRUE(preview.HitTest(along));
    EXPECT_EQ(along.m_result->m_kind, vHitSpan);
    EXPECT_NEAR(along.m_result->m_point.x, 10.0, 1e-9);
}

TEST_F(ToolpathPreviewTest, RecordRoundTripOldVersionsAndNoTransform)
{
    std::vector<std::unique_ptr<vdContour>> contours;
    contours.push_back(polyline({{0, 0}, {10, 0}, {14, 0}, {30, 0}}, {vdSpanLine, vdSpanTabLine, vdSpanLine}));
    kxCadToolpathPreview preview(toolpathId, groupOf(std::move(contours)), kxPreviewHoles, 6.35, utUnits::Inches,
                                 false);
    EXPECT_FALSE(preview.CanTransform(kxTransformMove));
    // Unlike the outline, a preview refuses kxTransformOther too, along with plain moves.
    EXPECT_FALSE(preview.CanTransform(kxTransformMove | kxTransformRotate | kxTransformOther));
    EXPECT_EQ(preview.Clone(), nullptr);

    MemoryStream out;
    {
        // The inner block destroys the archive before the bytes are taken from the stream.
        Archive archive(out, Archive::Mode::Store);
        archive.WriteObject(&preview);
    }
    std::vector<uint8_t> bytes = out.takeBytes();
    {
        MemoryStream in(bytes);
        Archive archive(in, Archive::Mode::Load);
        std::unique_ptr<kxCadToolpathPreview> read(archive.ReadOwnedObjectAs<kxCadToolpathPreview>());
        ASSERT_TRUE(read);
        EXPECT_EQ(read->GetToolpathId(), toolpathId);
        EXPECT_EQ(read->GetId(), preview.GetId());
        EXPECT_EQ(read->GetStyle(), kxPreviewHoles);
        EXPECT_EQ(read->GetToolWidth(), 6.35);
        EXPECT_FALSE(read->IsWidthInMM());
        EXPECT_FALSE(read->HasStartMarker());
        EXPECT_TRUE(read->HasTabs());
        ASSERT_TRUE(read->GetCentreLines());
        EXPECT_EQ(read->GetCentreLines()->GetCount(), 1);
        EXPECT_EQ(read->GetBounds().maxX, 30.0);
    }

    // A version-1 record: GUID and contours only. Its version word follows
    // the object record, so patch it where the new record put 4.
    kxCadObject base;
    // Storing a bare base object measures how long the base part of the record is; the version
    // word comes right after that part.
    MemoryStream baseOut;
    {
        Archive archive(baseOut, Archive::Mode::Store);
        // The qualified call writes the base fields alone, without the class name that WriteObject
        // puts in front.
        base.kxCadObject::Serialize(archive);
    }
    const size_t versionAt = 2 + 2 + 2 + std::strlen("kxCadToolpathPreview") + baseOut.takeBytes().size();
    ASSERT_LT(versionAt + 4, bytes.size());
    // Guards the offset worked out above: if the layout changed, the patches below would hit some
    // other field.
    ASSERT_EQ(bytes[versionAt], 4);
    // The old record is put together from three pieces: all that precedes the version, a version
    // word of 1 with its lowest byte first, and the identifier with the contours.
    std::vector<uint8_t> old(bytes.begin(), bytes.begin() + long(versionAt));
    old.insert(old.end(), {1, 0, 0, 0});
    // Leaves off the last 15 bytes, which hold what the newer record writes after the contours.
    const size_t afterGroup = bytes.size() - (8 + 1 + 1 + 1 + 4);
    old.insert(old.end(), bytes.begin() + long(versionAt + 4), bytes.begin() + long(afterGroup));
    MemoryStream in(old);
    Archive archive(in, Archive::Mode::Load);
    std::unique_ptr<kxCadToolpathPreview> read(archive.ReadOwnedObjectAs<kxCadToolpathPreview>());
    ASSERT_TRUE(read);
    // The reader must use up the old record exactly and not go looking for later fields. Should
    // the stream not know how much is left, value_or(1) makes the check fail.
    EXPECT_EQ(in.remaining().value_or(1), 0u);
    EXPECT_EQ(read->GetToolWidth(), 0.0);
    EXPECT_EQ(read->GetStyle(), kxPreviewOffsetPaths);
    EXPECT_TRUE(read->IsWidthInMM());
    EXPECT_TRUE(read->HasStartMarker());
    // The contours copied over still contain a tab span, yet the answer is false: for a version 1
    // record it is not worked out again from the contours.
    EXPECT_FALSE(read->HasTabs());
    RecordingView view(10.0);
    // Turned on to show that a width of 0, as old records give, overrules the flag.
    sessionState().display.solidToolpathPreviews = true;
    read->Draw(&view, nullptr, nullptr);
    EXPECT_TRUE(view.filledCircles.empty()) << "no width: no solid band";
    EXPECT_FALSE(arrowTips(view).empty()) << "centre lines with arrows";

    bytes[versionAt] = 5;
    MemoryStream tooNew(bytes);
    Archive newer(tooNew, Archive::Mode::Load);
    try {
        // The read is expected to throw before there is anything to delete; the delete avoids a
        // leak if it does not. ADD_FAILURE lets the test run on.
        delete newer.ReadOwnedObjectAs<kxCadToolpathPreview>();
        ADD_FAILURE() << "a later version was read";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "kxCadToolpathPreview::Serialize - wrong version");
    }
}

namespace {

// Built anew for each call, because the document takes the group over.
std::unique_ptr<vdContourGroup> oneLine()
{
    std::vector<std::unique_ptr<vdContour>> contours;
    contours.push_back(polyline({{0, 0}, {10, 0}}));
    return groupOf(std::move(contours));
}

// Goes through the layers whether shown or hidden, unlike FindToolpathPreview, so a preview left
// behind on a hidden layer would be counted.
int countPreviews(kxCadLayerManager& layers)
{
    int count = 0;
    for (kxCadLayer* layer : layers.GetLayers()) {
        for (kxCadObject* object : layer->GetObjects().GetObjects()) {
            count += dynamic_cast<kxCadToolpathPreview*>(object) != nullptr ? 1 : 0;
        }
    }
    return count;
}

}  // namespace

TEST_F(ToolpathPreviewTest, DocumentKeepsOnePreviewPerToolpathEachACreateToolpathStep)
{
    TestDocument document;
    // Null and an empty group are both accepted and ignored: no preview, no layer and no undo
    // step.
    document.AddToolpathPreview(nullptr, toolpathId, kxPreviewOffsetPaths, 6.0, utUnits::Millimetres, true);
    document.AddToolpathPreview(std::make_unique<vdContourGroup>(true), toolpathId, kxPreviewOffsetPaths, 6.0,
                                utUnits::Millimetres, true);
    EXPECT_EQ(document.layers.GetToolpathPreviewLayer(false), nullptr) << "nothing to show: no layer made";

    document.AddToolpathPreview(oneLine(), toolpathId, kxPreviewOffsetPaths, 6.0, utUnits::Millimetres, true);
    // Passing false asks for the layer without making it, so a result here shows that adding the
    // preview made it.
    kxCadLayer* layer = document.layers.GetToolpathPreviewLayer(false);
    ASSERT_NE(layer, nullptr);
    kxCadToolpathPreview* first = document.FindToolpathPreview(toolpathId);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetToolWidth(), 6.0);
    EXPECT_EQ(first->GetLayerId(), layer->GetId());

    // A second preview of the same toolpath replaces the first; hidden layers are shown again.
    layer->SetVisible(false);
    EXPECT_EQ(document.FindToolpathPreview(toolpathId), nullptr) << "a hidden layer finds nothing";
    // This identifier belongs to no toolpath in the manager. The document still keeps a preview
    // for it, since it matches on identifiers alone.
    const GUID other = GUID::create();
    document.AddToolpathPreview(oneLine(), other, kxPreviewOffsetPaths, 3.0, utUnits::Millimetres, true);
    EXPECT_TRUE(layer->IsVisible());
    document.AddToolpathPreview(oneLine(), toolpathId, kxPreviewOffsetPaths, 8.0, utUnits::Millimetres, true);
    // Two and not three: the preview of width 8 took the place of the one of width 6, and the
    // other toolpath's was left as it was.
    EXPECT_EQ(countPreviews(document.layers), 2);
    ASSERT_NE(document.FindToolpathPreview(toolpathId), nullptr);
    EXPECT_EQ(document.FindToolpathPreview(toolpathId)->GetToolWidth(), 8.0);
    // Each preview made is one step that names it alone; nothing made, no step.
    ASSERT_EQ(document.undoStates.size(), 3u);
    for (const auto& state : document.undoStates) {
        auto* create = dynamic_cast<umVectorCreateState*>(state.get());
        ASSERT_NE(create, nullptr);
        EXPECT_EQ(create->GetTextId().value, IDS_UNDO_CREATE_TOOLPATH.value);
        ASSERT_EQ(create->GetIds().size(), 1u);
    }
    // The cast needs no check here, since the loop above has tested the type of each state.
    EXPECT_EQ(static_cast<umVectorCreateState*>(document.undoStates.back().get())->GetIds().front(),
              document.FindToolpathPreview(toolpathId)->GetId());

    // Removing takes a selected preview out of the selection first.
    kxCadToolpathPreview* selected = document.FindToolpathPreview(toolpathId);
    document.selection.AddObject(selected);
    EXPECT_TRUE(document.RemoveToolpathPreviews(toolpathId, true));
    EXPECT_EQ(document.selection.GetCount(), 0);
    // The result tells whether anything was removed, so a second call for the same toolpath gives
    // false.
    EXPECT_FALSE(document.RemoveToolpathPreviews(toolpathId, true));
    EXPECT_EQ(countPreviews(document.layers), 1);
    EXPECT_NE(document.FindToolpathPreview(other), nullptr);
}

TEST_F(ToolpathPreviewTest, DocumentGathersTheTabsOfTheContoursAProfileIsBuiltFrom)
{
    TestDocument document;
    kxCadLayer* layer = document.layers.GetActiveLayer();
    kxCadContour* square = makeRectangleObject(0, 0, 100, 50);
    kxCadContour* plain = makeRectangleObject(200, 0, 50, 50);
    layer->AddObject(square);
    layer->AddObject(plain);
    document.selection.AddObject(square);
    document.selection.AddObject(plain);

    // The gathered contours name their drawn contours, one of them twice.
    auto gathered = std::make_unique<vdContourGroup>(true);
    for (const kxCadContour* drawn : {square, plain, square}) {
        // The shape differs from the drawn rectangles on purpose: a gathered contour is matched to
        // its drawn one by the identifier set on the next line, not by its geometry.
        vdContour* contour = makeRectangle(0, 0, 10, 10);
        contour->SetGuid(drawn->GetId());
        gathered->AddContour(contour);
    }
    // Checked before the tabs exist, so that what is found later can be put down to the two tabs
    // added below.
    EXPECT_FALSE(document.SelectionHasTabs());
    mcProfileTabSource source = document.GatherProfileTabs(*gathered);
    EXPECT_FALSE(source.selectionHasTabs);
    EXPECT_TRUE(source.contours.empty());

    ASSERT_NE(square->AddTabAt({50, 0}), nullptr);
    ASSERT_NE(square->AddTabAt({100, 25}), nullptr);
    EXPECT_TRUE(document.SelectionHasTabs());
    source = document.GatherProfileTabs(*gathered);
    EXPECT_TRUE(source.selectionHasTabs);
    // Three contours go in and one entry comes out, so sources are listed by drawn contour.
    // Listing the square twice would double its tabs.
    ASSERT_EQ(source.contours.size(), 1u) << "the untabbed contour gives nothing, the square once";
    EXPECT_EQ(source.contours[0].contourId, square->GetId());
    ASSERT_EQ(source.contours[0].points.size(), 2u);
    // The points are the tab positions on the drawn square, the middle of its bottom and right
    // sides, and not places on the small gathered contour.
    EXPECT_NEAR(source.contours[0].points[0].x, 50, 1e-9);
    EXPECT_NEAR(source.contours[0].points[0].y, 0, 1e-9);
    EXPECT_NEAR(source.contours[0].points[1].x, 100, 1e-9);
    EXPECT_NEAR(source.contours[0].points[1].y, 25, 1e-9);
}
