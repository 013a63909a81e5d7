/*
 * Checks how a toolpath outline behaves on a drawing: an object holding member contours, toolpath
 * identifiers and a picture placed on a frame. The helpers at the top build a small outline whose
 * pixels can be told apart; the tests then transform, draw, hit, copy and store it. Colours at
 * world points are looked up through the frame's box, so picture and frame are tested together.
 * Tint and highlight state are brought up to date by Draw, so a test sets the selection flag,
 * draws, and then reads the pixels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QImage>

#include "cad/cad_contour.h"
#include "cad/raster_image.h"
#include "cad/toolpath_outline.h"
#include "cad_test_support.h"
#include "core/contour.h"
#include "core/drawable_list.h"
#include "core/entity_group.h"
#include "core/matrix3.h"
#include "machining/job_material.h"
#include "machining/move_block_builder.h"
#include "machining/tool_shapes.h"
#include "machining/toolpath.h"
#include "machining/toolpath_manager.h"
#include "platform/archive.h"
#include "support/archive_bytes.h"
#include "support/shape_builders.h"
#include "support/tool_builders.h"

namespace {

constexpr uint32_t kGreen = 0x00FF00;

// Puts one level in all three channels, so grey(100) is 0x646464. The level must stay within 0 to
// 255, since a larger one would spill into the next channel.
uint32_t grey(uint32_t level) { return (level << 16) | (level << 8) | level; }

// A true-colour picture whose pixel (x, y from the bottom) is colour(x, y),
// with pure green transparent as the readers make it.
std::unique_ptr<kxRasterImage> picture(int width, int height, const std::function<uint32_t(int, int)>& colour)
{
    QImage pixels(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t rgb = colour(x, y);
            // QImage counts rows from the top and the callers count from the bottom: in a picture
            // 3 high, y = 0 goes to row 2.
            pixels.setPixel(x, height - 1 - y, qRgb(int(rgb >> 16), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)));
        }
    }
    auto image = kxRasterImage::FromImage(std::move(pixels));
    image->SetTransparentColour(kGreen);
    return image;
}

// Every pixel distinct, one transparent: a picture whose orientation shows.
std::unique_ptr<kxRasterImage> markedPicture()
{
    // Levels climb by 10 along each row and on into the next, from 5 at (0, 0) to 105 at (2, 2).
    // They stay low enough that a tint of 40 reaches no cap.
    return picture(4, 3, [](int x, int y) { return x == 3 && y == 2 ? kGreen : grey(uint32_t(10 * (y * 4 + x) + 5)); });
}

// An outline with one square member at (0, 0) of 10 and the picture placed
// over (20, 10) .. (28, 16).
std::unique_ptr<kxCadToolpathOutline> outlineWithPicture(std::unique_ptr<kxRasterImage> image = markedPicture())
{
    // Four by three pixels over 8 by 6 units make a pixel 2 units square, which the tests use to
    // work out pixel centres. The member square stands clear of the picture, so a hit can be
    // traced to one or the other.
    auto outline = std::make_unique<kxCadToolpathOutline>();
    outline->AddObject(new kxCadContour(testshape::drawnSquare(0, 0, 10)));
    // SetImage takes the pointer by reference, hence no std::move. EXPECT is used because ASSERT
    // can only return from a void function.
    EXPECT_TRUE(outline->SetImage(image, {20.0, 10.0}, 8.0, 6.0, true));
    return outline;
}

// The colour under the world point, or nothing outside the picture.
std::optional<uint32_t> colourAt(const kxCadToolpathOutline& outline, const gePoint2& point)
{
    // The box comes from the frame, not from the outline: the outline's own bounds would take in
    // the member square too and put the point on the wrong pixel.
    const geBox2 box = const_cast<kxCadContour*>(outline.GetFrame())->GetBounds();
    const std::optional<kxPixelPosition> pixel = outline.GetImage()->PixelAt(box, point);
    if (!pixel) {
        return std::nullopt;
    }
    return outline.GetImage()->PixelFromBottom(pixel->column, pixel->row);
}

// A view that records the pictures drawn and shows a document whose select
// tool is in the mode asked.
class PictureView : public RecordingView {
public:
    struct Picture {
        int x, y, width, height;
    };
    void DrawPicture(const kxRasterImage&, int x, int y, int width, int height) override
    {
        pictures.push_back({x, y, width, height});
    }
    // Null until a test sets the field, which is how a view without a document is made.
    kxDrawingDocument* GetDrawingDocument() const override { return document; }

    std::vector<Picture> pictures;
    kxDrawingDocument* document = nullptr;
};

class SelectModeDocument : public TestDocument {
public:
    bool IsSelectToolActive(int* handleMode) override
    {
        // The mode is written only when the caller passes somewhere to put it: 1 with handles on,
        // 0 without. The tool is reported active either way.
        if (handleMode != nullptr) {
            *handleMode = handles ? 1 : 0;
        }
        return true;
    }
    bool handles = false;
};

TEST(ToolpathOutline, MovingItMovesTheToolpathsItNamesSkippingDeletedOnes)
{
    mcScopedJobServices job;
    // Declared before the scoped manager so that it outlives it: locals go in reverse order, and
    // the manager is handed this list's address below.
    z3kDrawableList drawables;
    ScopedToolpathManager toolpaths;
    mcToolpathManager& manager = mcToolpathManager::Global();
    manager.SetDrawableList(&drawables);
    auto first = testtool::oneCutToolpath("first", 1, 2);
    auto second = testtool::oneCutToolpath("second", 30, 40);
    // The identifiers are read now because both pointers are empty once moved into the manager.
    const GUID firstId = first->GetId();
    const GUID secondId = second->GetId();
    ASSERT_TRUE(manager.AddToolpath(std::move(first)));
    ASSERT_TRUE(manager.AddToolpath(std::move(second)));

    auto outline = outlineWithPicture();
    outline->AddToolpathId(firstId);
    outline->AddToolpathId(secondId);
    outline->AddToolpathId(GUID::create());  // never in the manager
    // Deleted after the outline has taken its identifier. The outline now names one live toolpath,
    // one deleted and one unknown, and the move has to pass over the last two without failing.
    manager.DeleteToolpathAt(manager.IndexOf(secondId));

    const geBox2 before = manager.FindToolpath(firstId)->GetXYBounds();
    const geBox2 outlineBefore = outline->GetBounds();
    outline->Transform(geMatrix3::Translation({10.0, -5.0}));
    const geBox2 after = manager.FindToolpath(firstId)->GetXYBounds();
    EXPECT_NEAR(after.minX, before.minX + 10.0, 1e-4);
    EXPECT_NEAR(after.maxY, before.maxY - 5.0, 1e-4);
    const geBox2 outlineAfter = outline->GetBounds();
    EXPECT_NEAR(outlineAfter.minX, outlineBefore.minX + 10.0, 1e-9);
    EXPECT_NEAR(outlineAfter.maxY, outlineBefore.maxY - 5.0, 1e-9);
    EXPECT_EQ(outline->GetToolpathIds().size(), 3u) << "identifiers are kept, found or not";
}

// The kinds are bit flags, and a refused one outweighs an allowed one: move with rotate is refused
// although move alone is accepted.
TEST(ToolpathOutline, OnlyMovesAreAllowed)
{
    const kxCadToolpathOutline outline;
    const std::vector<std::pair<int, bool>> cases = {
        {kxTransformMove, true},
        {kxTransformOther, true},
        {kxTransformMove | kxTransformOther, true},
        {kxTransformRotate, false},
        {kxTransformScaleCorner, false},
        {kxTransformStretchSide, false},
        {kxTransformMove | kxTransformRotate, false},
    };
    for (const auto& [kinds, allowed] : cases) {
        EXPECT_EQ(outline.CanTransform(kinds), allowed) << "kinds " << kinds;
    }
}

// Whatever the transform, the picture stays on the drawing as it was: the
// colour under a moved point is the colour that was under the point before.
TEST(ToolpathOutline, PictureTurnsAndMirrorsWithItsFrame)
{
    struct Case {
        const char* name;
        geMatrix3 matrix;
        bool swapsSize;
    };
    // The middle of the placed picture, which covers 20 to 28 by 10 to 16. Mirrors and the half
    // turn about it leave the frame's box where it was, so only the pixels can show that the
    // picture followed.
    const gePoint2 centre{24.0, 13.0};
    const std::vector<Case> cases = {
        {"move", geMatrix3::Translation({3.0, 4.0}), false},
        {"quarter turn anticlockwise", geMatrix3::Rotation(centre, 90.0), true},
        {"quarter turn clockwise", geMatrix3::Rotation(centre, -90.0), true},
        {"mirror in X", geMatrix3::ScalingAbout(centre, {-1.0, 1.0}), false},
        {"mirror in Y", geMatrix3::ScalingAbout(centre, {1.0, -1.0}), false},
        {"half turn", geMatrix3::ScalingAbout(centre, {-1.0, -1.0}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto outline = outlineWithPicture();
        // Taken before the transform, as the reference to compare with; it works because Copy
        // gives the copy a picture of its own.
        auto original = outline->Copy();
        outline->Transform(c.matrix);
        EXPECT_EQ(outline->GetImage()->Width(), c.swapsSize ? 3 : 4);
        EXPECT_EQ(outline->GetImage()->Height(), c.swapsSize ? 4 : 3);
        // Pixel centres of the original placement (2 world units a pixel).
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 4; ++column) {
                // Centres keep the lookup away from pixel borders, where rounding could pick the
                // neighbour. Column 3, row 2 gives (27, 15), the transparent pixel.
                const gePoint2 point{20.0 + 2.0 * column + 1.0, 10.0 + 2.0 * row + 1.0};
                // The original point lies inside the picture and so has a colour; a moved point
                // that missed the picture would give nothing and fail. Mirrored in X, (21, 11)
                // goes to (27, 11), and both must read grey 5.
                EXPECT_EQ(colourAt(*outline, c.matrix * point), colourAt(*original, point))
                    << "pixel " << column << ", " << row;
            }
        }
    }
}

TEST(ToolpathOutline, SelectionTintsTheGreyPictureAndDeselectingGivesItBackExactly)
{
    SelectModeDocument document;
    PictureView view;
    view.document = &document;
    // One pixel for each case: 100 has room for the tint, 230 runs into the cap, and green must
    // not change.
    auto outline = outlineWithPicture(picture(3, 1, [](int x, int) { return x == 2 ? kGreen : grey(x == 0 ? 100 : 230); }));

    outline->SetFlag(kxFlagSelected, true);
    outline->Draw(&view, nullptr, nullptr);
    EXPECT_EQ(outline->GetHighlightState(), kxCadToolpathOutline::kSelected);
    // Plain selection raises blue alone: 100 + 40 = 140, giving 0x64648C.
    EXPECT_EQ(outline->GetImage()->PixelFromBottom(0, 0), 0x646464u + 40);
    EXPECT_EQ(outline->GetImage()->PixelFromBottom(1, 0), 0xE6E6FFu) << "blue capped at 255";
    EXPECT_EQ(outline->GetImage()->PixelFromBottom(2, 0), kGreen) << "transparent pixels are left alone";

    document.handles = true;
    outline->Draw(&view, nullptr, nullptr);
    EXPECT_EQ(outline->GetHighlightState(), kxCadToolpathOutline::kHandleMode);
    // Handle mode raises red as well. Blue is still 140 and not 180, so the new tint replaces the
    // earlier one instead of adding to it.
    EXPECT_EQ(outline->GetImage()->PixelFromBottom(0, 0), 0x8C648Cu);

    outline->SetFlag(kxFlagSelected, false);
    outline->Draw(&view, nullptr, nullptr);
    EXPECT_EQ(outline->GetHighlightState(), kxCadToolpathOutline::kPlain);
    EXPECT_EQ(outline->GetImage()->PixelFromBottom(0, 0), grey(100));
    // Taking 40 off the capped blue would give 215, not 230. Green is untouched by either tint and
    // still holds the true level, so the grey can be recovered exactly.
    EXPECT_EQ(outline->GetImage()->PixelFromBottom(1, 0), grey(230));
    EXPECT_EQ(outline->GetImage()->PixelFromBottom(2, 0), kGreen);

    // A selected outline on a view without a document cannot tell the mode.
    PictureView bare;
    outline->SetFlag(kxFlagSelected, true);
    EXPECT_FALSE(outline->Highlight(&bare));
}

TEST(ToolpathOutline, ThePictureReplacesTheMembersOnScreenButTheFrameShowsTheSelection)
{
    PictureView view;
    SelectModeDocument document;
    view.document = &document;
    auto outline = outlineWithPicture();
    outline->Draw(&view, nullptr, nullptr);
    ASSERT_EQ(view.pictures.size(), 1u);
    // World y runs upwards and pixel y downwards, so the upper left corner takes the frame's
    // largest y, 16.
    const gePoint2 upperLeft = view.WorldToPixel({20.0, 16.0});
    const gePoint2 lowerRight = view.WorldToPixel({28.0, 10.0});
    EXPECT_EQ(view.pictures[0].x, int(upperLeft.x));
    EXPECT_EQ(view.pictures[0].y, int(upperLeft.y));
    // Each corner is cut to a whole pixel before subtracting. Cutting the width itself could
    // differ by one pixel.
    EXPECT_EQ(view.pictures[0].width, int(lowerRight.x) - int(upperLeft.x));
    EXPECT_EQ(view.pictures[0].height, int(lowerRight.y) - int(upperLeft.y));
    EXPECT_TRUE(view.polylines.empty()) << "neither the members nor the frame";

    outline->SetFlag(kxFlagSelected, true);
    outline->Draw(&view, nullptr, nullptr);
    EXPECT_EQ(view.polylines.size(), 1u) << "the frame only";

    // The recorded pictures are not cleared, so their count goes on rising by one for each Draw
    // and stands at three at the end.
    view.polylines.clear();
    outline->SetShowImage(false);
    outline->SetFlag(kxFlagSelected, false);
    outline->Draw(&view, nullptr, nullptr);
    EXPECT_EQ(view.pictures.size(), 3u) << "the picture is drawn whatever the show flag says";
    EXPECT_EQ(view.polylines.size(), 1u) << "the member square";
}

TEST(ToolpathOutline, HitsMembersFirstThenOpaquePixelsBordersIncluded)
{
    auto outline = outlineWithPicture();
    struct Case {
        const char* name;
        gePoint2 point;
        bool hits;
    };
    // A point on the right border works out as column (28 - 20) / 2 = 4, one past the last, and
    // still has to count as column 3; the top border does the same with rows. The corner (28, 16)
    // therefore falls on the transparent pixel and misses.
    const std::vector<Case> cases = {
        {"member edge", {10.0, 5.0}, true},
        {"inside the picture", {21.0, 11.0}, true},
        {"left and bottom border", {20.0, 10.0}, true},
        {"right border", {28.0, 11.0}, true},
        {"top border", {21.0, 16.0}, true},
        {"transparent top-right pixel", {27.0, 15.0}, false},
        {"top-right corner, transparent", {28.0, 16.0}, false},
        {"just outside the right border", {28.001, 11.0}, false},
        {"away from both", {50.0, 50.0}, false},
    };
    for (const Case& c : cases) {
        // There is no view here. The point 28.001 misses although it is closer to the border than
        // the 0.01 passed in, so that allowance does not widen the picture.
        kxHitTestRequest request(nullptr, c.point, 0.01, kxHitNodes | kxHitSpans);
        EXPECT_EQ(outline->HitTest(request), c.hits) << c.name;
        if (c.hits) {
            ASSERT_TRUE(request.m_result) << c.name;
            // The outline itself is reported, even when the point lies on the edge of its member
            // square.
            EXPECT_EQ(request.m_result->m_object, outline.get()) << c.name;
        }
    }
}

TEST(ToolpathOutline, SetImageRefusesWhatCannotBePlaced)
{
    kxCadToolpathOutline outline;
    std::unique_ptr<kxRasterImage> none;
    EXPECT_FALSE(outline.SetImage(none, {0.0, 0.0}, 1.0, 1.0, true));
    // The first case has a valid size, so its default-constructed point is what gets refused;
    // {0.0, 0.0} is a real position and a different value. The other two fail on a zero width and
    // a negative height.
    for (const auto& [origin, width, height] : std::vector<std::tuple<gePoint2, double, double>>{
             {gePoint2{}, 1.0, 1.0}, {gePoint2{0.0, 0.0}, 0.0, 1.0}, {gePoint2{0.0, 0.0}, 1.0, -2.0}}) {
        auto image = markedPicture();
        EXPECT_FALSE(outline.SetImage(image, origin, width, height, true));
        EXPECT_NE(image, nullptr) << "the caller keeps the picture";
        EXPECT_EQ(outline.GetImage(), nullptr);
    }
}

// Copy and Clone differ on purpose in these checks: Copy gives a separate outline with its own
// members and picture, while Clone gives null.
TEST(ToolpathOutline, CopyTakesPictureFrameAndStateButNoToolpathsAndItIsNeverCloned)
{
    auto outline = outlineWithPicture();
    outline->AddToolpathId(GUID::create());
    outline->SetShowImage(false);
    auto copy = outline->Copy();
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->GetToolpathIds().empty());
    EXPECT_FALSE(copy->GetShowImage());
    EXPECT_EQ(copy->GetCount(), 1);
    EXPECT_NE(copy->GetMembers().front(), outline->GetMembers().front());
    ASSERT_NE(copy->GetImage(), nullptr);
    EXPECT_NE(copy->GetImage(), outline->GetImage());
    EXPECT_EQ(colourAt(*copy, {21.0, 11.0}), colourAt(*outline, {21.0, 11.0}));
    EXPECT_TRUE(copy->GetBounds() == outline->GetBounds());

    EXPECT_EQ(outline->Clone(), nullptr);
    // Refusing to ungroup must also leave the member in place, which the count confirms.
    EXPECT_FALSE(outline->Ungroup(nullptr, true, nullptr));
    EXPECT_EQ(outline->GetCount(), 1);
}

TEST(ToolpathOutline, RecordKeepsEverythingAndThePictureComesBackWithItsTransparency)
{
    SelectModeDocument document;
    PictureView view;
    view.document = &document;
    auto outline = outlineWithPicture();
    const GUID toolpath = GUID::create();
    outline->AddToolpathId(toolpath);
    outline->SetFlag(kxFlagSelected, true);
    // Drawing before storing matters: the flag alone would leave the state plain and the pixels
    // grey.
    outline->Draw(&view, nullptr, nullptr);  // saved tinted, in state 1

    auto reread = roundTrip(*outline);
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->GetToolpathIds(), std::vector<GUID>{toolpath});
    EXPECT_TRUE(reread->GetShowImage());
    EXPECT_EQ(reread->GetHighlightState(), kxCadToolpathOutline::kSelected);
    ASSERT_NE(reread->GetFrame(), nullptr);
    EXPECT_TRUE(reread->GetBounds() == outline->GetBounds());
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            EXPECT_EQ(reread->GetImage()->PixelFromBottom(column, row), outline->GetImage()->PixelFromBottom(column, row));
            // Checked apart from the colour, because a pixel can come back green without the
            // picture knowing that green is transparent.
            EXPECT_EQ(reread->GetImage()->IsTransparentFromBottom(column, row), column == 3 && row == 2);
        }
    }
    // Deselected, the reread picture gives its grey back.
    reread->Draw(&view, nullptr, nullptr);
    // The stored pixel was grey 5 with its blue raised to 45. The reread outline gets back to 5
    // from the stored pixels and state alone.
    EXPECT_EQ(reread->GetImage()->PixelFromBottom(0, 0), grey(5));
}

TEST(ToolpathOutline, RecordVersionsAndDamage)
{
    kxCadToolpathOutline plain;
    plain.AddObject(new kxCadContour(testshape::drawnSquare(0, 0, 10)));
    plain.AddToolpathId(GUID::create());
    const std::vector<uint8_t> bytes = storeObject(plain);
    // The record ends: version, count, one GUID, show flag, null frame, no
    // picture, highlight state.
    const size_t versionAt = bytes.size() - (4 + 4 + 16 + 1 + 2 + 1 + 4);
    ASSERT_EQ(bytes[versionAt], 2);

    // Version 1 had no highlight state, so the last four bytes are dropped along with the version
    // change. Reading it must give state 0 and still find the identifier.
    std::vector<uint8_t> versionOne(bytes.begin(), bytes.end() - 4);
    versionOne[versionAt] = 1;
    auto old = loadObject<kxCadToolpathOutline>(versionOne);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->GetHighlightState(), 0);
    EXPECT_EQ(old->GetToolpathIds().size(), 1u);

    std::vector<uint8_t> versionThree = bytes;
    versionThree[versionAt] = 3;
    // FAIL returns from the test without throwing, so it cannot land in the catch below; an
    // exception of another type would be reported by the test framework.
    try {
        loadObject<kxCadToolpathOutline>(versionThree);
        FAIL() << "version 3 was read";
    } catch (const TextException& error) {
        EXPECT_STREQ(error.what(), "kxCadToolpathOutline::Serialize - wrong version");
    }

    auto withPicture = outlineWithPicture();
    std::vector<uint8_t> damaged = storeObject(*withPicture);
    // The BMP's "BM" signature sits after the picture flag, format and count.
    // The objects' random ids before it may hold the same two bytes, so the
    // signature is the "BM" whose file size fits what follows and whose
    // reserved words are zero.
    auto signature = damaged.end();
    // Stops while 14 bytes are still left, the length of a BMP file header, so the reads of at[2]
    // to at[9] stay inside the record.
    for (auto at = damaged.begin(); at + 14 <= damaged.end(); ++at) {
        if (at[0] != 'B' || at[1] != 'M') {
            continue;
        }
        // The size is stored lowest byte first: 5A 01 00 00 reads as 0x015A, or 346.
        const uint32_t size = uint32_t(at[2]) | uint32_t(at[3]) << 8 | uint32_t(at[4]) << 16 | uint32_t(at[5]) << 24;
        if (size >= 14 && size <= size_t(damaged.end() - at) &&
            std::all_of(at + 6, at + 10, [](uint8_t b) { return b == 0; })) {
            signature = at;
            break;
        }
    }
    // Has to stop the test here, since the next line writes through the iterator.
    ASSERT_NE(signature, damaged.end());
    *signature = 'X';
    try {
        // One byte has changed and the length has not, so the rest of the record still reads in
        // step and the error comes from decoding the picture.
        loadObject<kxCadToolpathOutline>(damaged);
        FAIL() << "a damaged picture was read";
    } catch (const TextException& error) {
        EXPECT_STREQ(error.what(), "kxCadToolpathOutline::Serialize - failed to decode bitmap");
    }
}

}  // namespace
