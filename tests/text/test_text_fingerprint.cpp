// A page of DejaVu Sans built, laid out and used every way a drawing uses
// text, each result reduced to a fingerprint of its exact bits: the outlines
// handed to machining, the archive bytes of the block, the polylines drawn in
// the 2D view and the bounds. The fingerprints were taken from the code before
// its glyphs were shared between characters; any change to a single bit of a
// coordinate shows here.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/text_page.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "core/span.h"
#include "text/base_curve.h"
#include "text/text_block.h"
#include "text/text_constraints.h"
#include "text_test_support.h"

namespace {

class Fingerprint {
public:
    void Add(uint64_t value)
    {
        for (int i = 0; i < 8; ++i) {
            m_hash ^= (value >> (8 * i)) & 0xFF;
            m_hash *= 0x100000001B3ULL;
        }
    }
    void Add(double value) { Add(std::bit_cast<uint64_t>(value)); }
    void Add(int value) { Add(static_cast<uint64_t>(static_cast<int64_t>(value))); }
    void Add(const gePoint2& point)
    {
        Add(point.x);
        Add(point.y);
    }
    void Add(const gePoint3& point)
    {
        Add(point.x);
        Add(point.y);
        Add(point.z);
    }
    uint64_t Value() const { return m_hash; }

private:
    uint64_t m_hash = 0xCBF29CE484222325ULL;
};

uint64_t contoursFingerprint(const vdContourGroup& group)
{
    Fingerprint print;
    print.Add(static_cast<int>(group.GetContours().size()));
    for (vdContour* contour : group.GetContours()) {
        print.Add(contour->GetId());
        print.Add(contour->GetTolerance());
        print.Add(contour->GetSpanCount());
        for (const vdSpan* span : contour->GetSpans()) {
            print.Add(span->type);
            print.Add(span->start);
            print.Add(span->end);
            if (span->GetCurveKind() == 2) {
                print.Add(span->GetControlPoint(0));
                print.Add(span->GetControlPoint(1));
            }
        }
    }
    return print.Value();
}

uint64_t bytesFingerprint(const std::vector<uint8_t>& bytes)
{
    Fingerprint print;
    print.Add(static_cast<int>(bytes.size()));
    for (uint8_t byte : bytes) {
        print.Add(static_cast<int>(byte));
    }
    return print.Value();
}

uint64_t drawnFingerprint(txtBlock& block)
{
    TextRecordingView view(4.0);
    block.Draw(&view, nullptr, nullptr);
    Fingerprint print;
    for (const auto& polyline : view.polylines) {
        print.Add(static_cast<int>(polyline.size()));
        for (const gePoint2& point : polyline) {
            print.Add(point);
        }
    }
    return print.Value();
}

uint64_t boundsFingerprint(txtBlock& block)
{
    block.ComputeBounds();
    const geBox2& box = block.GetBounds();
    Fingerprint print;
    print.Add(box.minX);
    print.Add(box.minY);
    print.Add(box.maxX);
    print.Add(box.maxY);
    return print.Value();
}

struct Layout {
    const char* name;
    // Lays the block out; false when the layout refused.
    bool (*apply)(txtBlock& block);
    uint64_t contours;
    uint64_t bytes;
    uint64_t drawn;
    uint64_t bounds;
};

bool placed(txtBlock& block) { return block.PlaceAtHeight(5.0, {10, 280}, 0); }

bool placedTwiceCentred(txtBlock& block)
{
    return block.PlaceAtHeight(5.0, {10, 280}, txtJustifyCentre) &&
           block.PlaceAtHeight(3.25, {-40, 17.5}, txtJustifyRight);
}

// Stretched unevenly, the spaces widened: x and y scale apart, and spaces
// scale by a factor of their own.
bool fittedWideSpaces(txtBlock& block)
{
    return block.FitIntoBox(geBox2({0, 0}, {300, 120}), txtConstraints(1, txtVerticalStretch, 1, 2));
}

bool fittedLetterSpacing(txtBlock& block)
{
    return block.FitIntoBox(geBox2({5, 5}, {95, 405}), txtConstraints(0, 0, 2, 1));
}

// Placed, then turned, sheared and mirrored by the block's matrix.
bool placedAndTransformed(txtBlock& block)
{
    if (!block.PlaceAtHeight(5.0, {10, 280}, 0)) {
        return false;
    }
    block.Transform(geMatrix3::Rotation({3.0, 4.0}, 33.0));
    geMatrix3 skew = geMatrix3::Identity();
    skew[0].y = 0.2;
    block.Transform(skew);
    block.Transform(geMatrix3::Scaling(-1.5, 0.75));
    return true;
}

// Placed, then laid along an arc: every glyph turned its own way.
bool placedOnAnArc(txtBlock& block)
{
    if (!block.PlaceAtHeight(5.0, {10, 280}, 0)) {
        return false;
    }
    vdContour arc(-1, 0.001);
    arc.MoveTo2D({0, 0});
    arc.ArcTo2D({400, 0}, 0.6);
    block.SetBaseCurve(new txtBaseCurve(&arc));
    return true;
}

}  // namespace

TEST(TextFingerprint, PageResultsKeepEveryBit)
{
    std::unique_ptr<txtTtfFont> font = openDejaVu();
    ASSERT_NE(font, nullptr);
    // The text benchmark's page: 50 lines of mixed letters, digits and kerned pairs.
    const std::string page = benchPageOfText();
    const Layout layouts[] = {
        {"placed", placed,
         0xDAEAD604112A7DDCULL, 0xCBCB56C4DFCEBF57ULL, 0x13B6AA492E9087EEULL, 0x3BE91BB0A479BF9EULL},
        {"placed twice, centred then right", placedTwiceCentred,
         0x8096718F43533F53ULL, 0x62E8F4B623D2B8ADULL, 0xD58F606634E956FEULL, 0x417AD970E7EB9057ULL},
        {"fitted, spaces widened", fittedWideSpaces,
         0x82B52CE0A4422CCAULL, 0x52E6C268F5D661FBULL, 0x75E8DFF2C4792656ULL, 0xC53E66A71F6D2D6AULL},
        {"fitted, letters spaced", fittedLetterSpacing,
         0xAC9EC04584E13964ULL, 0x24E76A756AED4F46ULL, 0x35271F78DE404A7FULL, 0x56786490FDB68790ULL},
        {"placed on an arc", placedOnAnArc,
         0x5537DF57E990E291ULL, 0x85AC915F751088EEULL, 0x11156D134CAC7123ULL, 0xCBDD52200FB765FCULL},
        {"placed and transformed", placedAndTransformed,
         0x0D4A3012D6E20581ULL, 0x71357BA1D0C9D9B4ULL, 0x5F6C6CA0AC411A32ULL, 0xB83FF84F7CB82A3AULL},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        txtBlock block(page, *font, 0, 0, {1, 0}, false);
        // Every new drawing object gets a new identifier: this one is fixed.
        block.SetId(GUID{});
        ASSERT_TRUE(layout.apply(block));
        const uint64_t contours = contoursFingerprint(*outlinesOf(block));
        const uint64_t bytes = bytesFingerprint(storeObject(block));
        const uint64_t drawn = drawnFingerprint(block);
        const uint64_t bounds = boundsFingerprint(block);
        EXPECT_EQ(contours, layout.contours);
        EXPECT_EQ(bytes, layout.bytes);
        EXPECT_EQ(drawn, layout.drawn);
        EXPECT_EQ(bounds, layout.bounds);

        // A block read back from its bytes gives the same outlines, drawing
        // and bytes again.
        std::unique_ptr<txtBlock> reread = roundTrip(block);
        ASSERT_NE(reread, nullptr);
        EXPECT_EQ(contoursFingerprint(*outlinesOf(*reread)), layout.contours);
        EXPECT_EQ(bytesFingerprint(storeObject(*reread)), layout.bytes);
        EXPECT_EQ(drawnFingerprint(*reread), layout.drawn);
    }
}
