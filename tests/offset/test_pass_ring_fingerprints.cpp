// The rings of an offset clearance of real inputs, held to fingerprints of
// every span's bits: the pass offsets as the creator gives them, after the
// sorter has chained them, and simplified, as a pocket takes them; and the
// single offsets of a page of text taken glyph by glyph. The
// numbers were taken from the code as it stood before the offset walk, the
// rejoiner and the sorter were made faster, so a change that moves any
// point, bulge, span code, ring order or start fails here, however small.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/arc_span.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "core/contour_group_sorter.h"
#include "offset/offset_creator.h"
#include "offset/offset_parts.h"
#include "offset/voronoi_driver.h"
#include "tests/offset/offset_test_support.h"
#include "tests/offset/real_shapes.h"

using namespace offset_test;

namespace {

constexpr double kTolerance = 0.01;

// FNV-1a over the bytes of the values fed to it.
class Fingerprint {
public:
    template <typename T>
    void Add(const T& value)
    {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        for (unsigned char byte : bytes) {
            m_hash ^= byte;
            m_hash *= 0x100000001b3ull;
        }
    }
    void AddPoint(const gePoint3& p)
    {
        Add(p.x);
        Add(p.y);
        Add(p.z);
    }
    uint64_t Value() const { return m_hash; }

private:
    uint64_t m_hash = 0xcbf29ce484222325ull;
};

std::string fingerprintOf(const vdContourGroup& group)
{
    Fingerprint print;
    print.Add(int32_t(group.GetCount()));
    for (const vdContour* contour : group.GetContours()) {
        print.Add(int32_t(contour->GetId()));
        print.Add(contour->IsClosed());
        print.Add(contour->GetChainMark());
        print.Add(int32_t(contour->GetSpanCount()));
        for (const vdSpan* span : contour->GetSpans()) {
            print.Add(int32_t(span->type));
            print.AddPoint(span->start);
            print.AddPoint(span->end);
            const auto* arc = dynamic_cast<const vdArcSpan*>(span);
            print.Add(arc != nullptr ? arc->bulge : 0.0);
        }
    }
    char text[32];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(print.Value()));
    return text;
}

template <typename T>
bool sameBytes(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Every state of the contours that outlives the simplifying: the spans'
// classes and bits, each contour's fields and cached measures, and the
// measures taken afresh.
void expectSameContours(const vdContourGroup& actual, const vdContourGroup& expected)
{
    ASSERT_EQ(actual.GetCount(), expected.GetCount());
    auto other = expected.GetContours().begin();
    for (vdContour* contour : actual.GetContours()) {
        vdContour* want = *other++;
        ASSERT_NE(contour, want);
        EXPECT_EQ(contour->GetId(), want->GetId());
        EXPECT_TRUE(sameBytes(contour->GetTolerance(), want->GetTolerance()));
        EXPECT_EQ(contour->GetChainMark(), want->GetChainMark());
        EXPECT_EQ(contour->IsForcedOpen(), want->IsForcedOpen());
        EXPECT_EQ(contour->GetGuid().toBytes(), want->GetGuid().toBytes());
        EXPECT_EQ(contour->IsAreaValid(), want->IsAreaValid());
        ASSERT_EQ(contour->GetSpanCount(), want->GetSpanCount());
        auto wantSpan = want->GetSpans().begin();
        for (const vdSpan* span : contour->GetSpans()) {
            const vdSpan* w = *wantSpan;
            ++wantSpan;
            EXPECT_EQ(typeid(*span), typeid(*w));
            EXPECT_EQ(span->type, w->type);
            EXPECT_TRUE(sameBytes(span->start.x, w->start.x) && sameBytes(span->start.y, w->start.y) &&
                        sameBytes(span->start.z, w->start.z));
            EXPECT_TRUE(sameBytes(span->end.x, w->end.x) && sameBytes(span->end.y, w->end.y) &&
                        sameBytes(span->end.z, w->end.z));
            const auto* arc = dynamic_cast<const vdArcSpan*>(span);
            const auto* wantArc = dynamic_cast<const vdArcSpan*>(w);
            if (arc != nullptr && wantArc != nullptr) {
                EXPECT_TRUE(sameBytes(arc->bulge, wantArc->bulge));
            }
        }
        EXPECT_TRUE(sameBytes(contour->GetSignedArea(), want->GetSignedArea()));
        const geBox2 box = contour->GetBounds();
        const geBox2 wantBox = want->GetBounds();
        EXPECT_TRUE(sameBytes(box.minX, wantBox.minX) && sameBytes(box.minY, wantBox.minY) &&
                    sameBytes(box.maxX, wantBox.maxX) && sameBytes(box.maxY, wantBox.maxY));
    }
}

// The pocket region of the speed measurements: a wide plate with round and
// rectangular islands.
std::unique_ptr<vdContourGroup> platesWithIslands()
{
    auto group = std::make_unique<vdContourGroup>(true);
    group->AddContour(closedPolygon({{0, 0}, {300, 0}, {300, 180}, {0, 180}}).release());
    for (int k = 0; k < 8; ++k) {
        const double cx = 40.0 + (k % 4) * 70.0;
        const double cy = 50.0 + (k / 4) * 80.0;
        if (k % 2 == 0)
            group->AddContour(circle(cx, cy, 12.0, 2).release());
        else
            group->AddContour(
                closedPolygon({{cx - 15, cy - 9}, {cx + 15, cy - 9}, {cx + 15, cy + 9}, {cx - 15, cy + 9}}).release());
    }
    return group;
}

// A page of text: three lines of glyphs about 7 mm high.
std::unique_ptr<vdContourGroup> textPage()
{
    return real_shapes::textGroup("Pack my box with five dozen liquor jugs 0123456789 &@%", 0.004, 8.0, 11.0, 20);
}

struct RingCase {
    const char* name;
    std::unique_ptr<vdContourGroup> (*make)();
    double first;
    double stepover;
    double depth;
    int32_t passCount;
    double firstStep;  // with a first step band when above 0
    // Fingerprints of the pass offsets, the sorted rings and the simplified ones.
    const char* passes;
    const char* sorted;
    const char* simplified;
};

void PrintTo(const RingCase& c, std::ostream* os)
{
    *os << c.name;
}

class PassRingFingerprints : public OffsetTest, public testing::WithParamInterface<RingCase> {};

}  // namespace

TEST_P(PassRingFingerprints, EverySpanAsBefore)
{
    const RingCase& c = GetParam();
    std::unique_ptr<vdContourGroup> region = c.make();
    vdVoronoiDriver driver;
    driver.Setup(region.get(), true, utUnits::Millimetres, false, true, true, nullptr);
    ASSERT_FALSE(driver.IsFailed());
    vdOffsetCreator creator(utUnits::Millimetres, kTolerance);
    std::unique_ptr<vdContourGroup> rings =
        creator.CreatePassOffsets(c.first, c.stepover, c.depth, c.passCount, c.firstStep, c.firstStep > 0.0, &driver);
    ASSERT_NE(rings, nullptr);
    EXPECT_EQ(fingerprintOf(*rings), c.passes);
    vdContourGroupSorter sorter;
    ASSERT_TRUE(sorter.SortGroup(rings.get(), kTolerance, c.stepover, nullptr));
    EXPECT_EQ(fingerprintOf(*rings), c.sorted);
    std::unique_ptr<vdContourGroup> simplified(rings->CloneSimplified(kTolerance));
    ASSERT_NE(simplified, nullptr);
    EXPECT_EQ(fingerprintOf(*simplified), c.simplified);
    // Simplified in place (the contours Simplify would make again as they
    // are kept): the same contours as the copies in every respect.
    ASSERT_TRUE(rings->SimplifyInPlace(kTolerance));
    expectSameContours(*rings, *simplified);
    EXPECT_EQ(fingerprintOf(*rings), c.simplified);

    // The same creator again on the same diagram (its recorded walk replayed
    // from the first pass) gives the same rings.
    std::unique_ptr<vdContourGroup> again =
        creator.CreatePassOffsets(c.first, c.stepover, c.depth, c.passCount, c.firstStep, c.firstStep > 0.0, &driver);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(fingerprintOf(*again), c.passes);
}

INSTANTIATE_TEST_SUITE_P(RealInputs, PassRingFingerprints,
                         testing::Values(RingCase{"PlateWithIslands", platesWithIslands, 3.0, 2.4, 6.0, 0, 0.0,
                                                  "737e80b641af6276", "de87af7684f1c8b2", "de87af7684f1c8b2"},
                                         RingCase{"PlateWithIslandsFirstStep", platesWithIslands, 3.0, 2.4, 3.0, 0, 0.8,
                                                  "5968e7dfee9a1c88", "98c6ac0db2a5d1c4", "485c2a15d5f82809"},
                                         RingCase{"TextPage", textPage, 0.3, 0.25, 1.0, 0, 0.0, "16ebfdf3bfef650a",
                                                  "b7f5fd2cc8d998ba", "e5416a5078895d22"},
                                         RingCase{"TextPageFirstStep", textPage, 0.3, 0.25, 1.0, 0, 0.1,
                                                  "ae18a75d923b71ee", "bfd60bf0ea55d835", "ad2f854c002e332a"},
                                         RingCase{"DxfPlate", real_shapes::dxfPlate, 1.5, 1.2, 2.0, 0, 0.0,
                                                  "d27e924d01ea0e18", "9d9d20889ce23fa7", "f7d8bbaef1ce9968"},
                                         RingCase{"TracedStaircase", [] { return real_shapes::tracedStaircase(); }, 0.4,
                                                  0.3, 1.0, 0, 0.0, "c12ba49263c7bdf5", "fc84b54b63da84fa",
                                                  "52d9345349be077a"},
                                         RingCase{"DxfPlateFewPasses", real_shapes::dxfPlate, 2.0, 1.5, 0.0, 4, 0.0,
                                                  "2e127f3cc6529778", "fdebbbb7fcd6dc24", "5d6eb20f8736f1e0"},
                                         // Series long enough to scan the tour for a while and then sweep it.
                                         RingCase{"PlateWithHolesManyPasses", [] { return plateWithHoles(24); }, 0.04,
                                                  0.04, 1.0, 0, 0.0, "4431ecbb75c83185", "be1b8e989bacb131",
                                                  "be1b8e989bacb131"},
                                         RingCase{"PlateWithHolesManyPassesFirstStep",
                                                  [] { return plateWithHoles(24); }, 0.04, 0.04, 1.0, 0, 0.01,
                                                  "00656bb6b2d670ef", "9790e1b05d1bc8eb", "1d96595666106bf3"}),
                         [](const testing::TestParamInfo<RingCase>& info) { return std::string(info.param.name); });

// The offsets of a page of text glyph by glyph at ten distances (each
// glyph's first walk whole, the others replayed), as the text benchmark
// takes them, and with ties closing and with centre lines: every distance's
// spans to the bit, as before the walk's emission was made faster.
TEST(TextOffsetsGlyphByGlyph, EverySpanAsBefore)
{
    struct Case {
        const char* name;
        bool tiesClose;
        bool centreLines;
        const char* fingerprint;  // of every distance's group in turn
    };
    const Case cases[] = {
        {"plain", false, false, "36b8a8419990480c"},
        {"ties close", true, false, "36b8a8419990480c"},
        {"centre lines", false, true, "08867fac5ef6f726"},
    };
    const std::unique_ptr<vdContourGroup> page = real_shapes::alphabetPage(160);
    std::vector<double> distances;
    for (int k = 1; k <= 10; ++k)
        distances.push_back(0.03 * k);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vdPartOffsetOptions options;
        options.tiesClose = c.tiesClose;
        options.centreLinePieces = c.centreLines;
        auto result = vdOffsetByParts(*page, distances, options);
        ASSERT_FALSE(result.failed);
        ASSERT_EQ(result.offsets.size(), distances.size());
        Fingerprint print;
        for (size_t d = 0; d < distances.size(); ++d) {
            const std::unique_ptr<vdContourGroup> group = result.Take(d);
            ASSERT_NE(group, nullptr);
            for (const char digit : fingerprintOf(*group))
                print.Add(digit);
        }
        char text[32];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(print.Value()));
        EXPECT_EQ(std::string(text), c.fingerprint);
    }
}

namespace {

class KeptTours : public OffsetTest {};

struct KeptTourCase {
    const char* name;
    std::unique_ptr<vdContourGroup> (*make)();
    std::vector<double> distances;  // single offsets, one creator each
    double stepover;                // a pass series from the first distance
};

}  // namespace

// A creator on a driver another creator walked replays the tour the driver
// kept instead of walking whole: every single offset and a pass series come
// out as a creator on a driver of its own (walking whole) makes them. A
// driver set up again gives no tour of its old diagram.
TEST_F(KeptTours, ANewCreatorReplaysWhatItsOwnWalkWouldMake)
{
    const KeptTourCase cases[] = {
        {"DxfPlate", real_shapes::dxfPlate, {1.5, 0.4, 3.0, 1.5}, 1.2},
        {"PlateWithHoles", [] { return plateWithHoles(24); }, {2.0, 0.5, 4.0}, 0.7},
        {"Text", [] { return real_shapes::textGroup("Ag&8", 0.004, 8.0, 11.0, 20); }, {0.3, 0.1, 0.6}, 0.25},
    };
    const auto single = [](vdVoronoiDriver& driver, double distance) {
        vdOffsetCreator creator(utUnits::Millimetres, kTolerance);
        std::unique_ptr<vdContourGroup> offset = creator.CreateSingleOffset(distance, false, &driver, nullptr);
        return offset ? fingerprintOf(*offset) : std::string("none");
    };
    const auto passes = [](vdVoronoiDriver& driver, double first, double stepover) {
        vdOffsetCreator creator(utUnits::Millimetres, kTolerance);
        std::unique_ptr<vdContourGroup> rings = creator.CreatePassOffsets(first, stepover, 1.0, 0, 0.0, false, &driver);
        return rings ? fingerprintOf(*rings) : std::string("none");
    };
    for (const KeptTourCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each driver on a region of its own: the set-up orients its input.
        std::vector<std::string> own;
        for (const double distance : c.distances) {
            std::unique_ptr<vdContourGroup> region = c.make();
            vdVoronoiDriver driver;
            driver.Setup(region.get(), true, utUnits::Millimetres, false, true, true, nullptr);
            ASSERT_FALSE(driver.IsFailed());
            ASSERT_EQ(driver.KeptTour(), nullptr);
            own.push_back(single(driver, distance));
        }
        std::string ownPasses;
        {
            std::unique_ptr<vdContourGroup> region = c.make();
            vdVoronoiDriver driver;
            driver.Setup(region.get(), true, utUnits::Millimetres, false, true, true, nullptr);
            ownPasses = passes(driver, c.distances[0], c.stepover);
        }

        std::unique_ptr<vdContourGroup> region = c.make();
        vdVoronoiDriver driver;
        driver.Setup(region.get(), true, utUnits::Millimetres, false, true, true, nullptr);
        ASSERT_FALSE(driver.IsFailed());
        for (size_t k = 0; k < c.distances.size(); ++k) {
            SCOPED_TRACE("distance " + std::to_string(c.distances[k]));
            EXPECT_EQ(single(driver, c.distances[k]), own[k]);
            EXPECT_NE(driver.KeptTour(), nullptr);
        }
        EXPECT_EQ(passes(driver, c.distances[0], c.stepover), ownPasses);
        driver.Setup(region.get(), true, utUnits::Millimetres, false, true, true, nullptr);
        EXPECT_EQ(driver.KeptTour(), nullptr);
    }
}
