/*
 * Checks the stored bytes of the span classes against records assembled by hand, then feeds
 * hand-built records back to see which are accepted, reset, repaired or refused. recordCases()
 * supplies one sample span per class with its expected bytes, and the layout, round-trip and
 * truncation tests all loop over it. storeRecord and loadRecord call Serialize on a span whose
 * class the caller already knows, while the round-trip test uses storeObject and loadObject, where
 * the class must come back from the bytes as well.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/arc_span.h"
#include "core/bezier_span.h"
#include "core/tab_line_span.h"
#include "platform/archive.h"
#include "support/archive_bytes.h"

namespace {

// Little-endian record bytes built independently of the span code.
struct RecordBytes {
    std::vector<uint8_t> bytes;
    // Appends the four bytes in the machine's own order, so 2 becomes 02 00 00 00 on a
    // little-endian host. Returning *this lets calls be chained, and the order of the chain is the
    // order of the fields in the record.
    RecordBytes& i32(int32_t value)
    {
        uint8_t raw[4];
        std::memcpy(raw, &value, 4);
        bytes.insert(bytes.end(), raw, raw + 4);
        return *this;
    }
    // Copies the bit pattern without converting it, so even the NaN used in the Bezier test
    // reaches the record unchanged.
    RecordBytes& f64(double value)
    {
        uint8_t raw[8];
        std::memcpy(raw, &value, 8);
        bytes.insert(bytes.end(), raw, raw + 8);
        return *this;
    }
    // The part shared by all span classes: two integers and six doubles, 56 bytes. Derived classes
    // append their own version and fields behind it, so a line record is 60 bytes and an arc
    // record 68.
    RecordBytes& spanRecord(int32_t version, int32_t code, const gePoint3& start, const gePoint3& end)
    {
        return i32(version).i32(code).f64(start.x).f64(start.y).f64(start.z).f64(end.x).f64(end.y).f64(end.z);
    }
};

// The span is not const because the same Serialize also loads. The bytes are taken while the
// archive still exists, so nothing may wait for its destructor to be written.
std::vector<uint8_t> storeRecord(vdSpan& span)
{
    MemoryStream stream;
    Archive archive(stream, Archive::Mode::Store);
    span.Serialize(archive);
    return stream.takeBytes();
}

// Exceptions from Serialize pass through to the caller, which the version and truncation tests
// depend on. Bytes left unread are not noticed here.
void loadRecord(vdSpan& span, std::vector<uint8_t> bytes)
{
    MemoryStream stream(std::move(bytes));
    Archive archive(stream, Archive::Mode::Load);
    span.Serialize(archive);
}

// The six coordinates of the two points all differ, so a swapped axis or swapped end would change
// the record.
const gePoint3 kStart{1.5, -2, 0.25};
const gePoint3 kEnd{4, 8.125, -1};

struct RecordCase {
    const char* name;
    // A factory rather than a span, because the truncation test needs a fresh object for each cut.
    std::function<std::unique_ptr<vdSpan>()> make;
    std::vector<uint8_t> expected;
};

std::vector<RecordCase> recordCases()
{
    std::vector<RecordCase> cases;
    cases.push_back({"point", [] { return std::make_unique<vdSpan>(kStart); },
                     RecordBytes().spanRecord(2, 5, kStart, kStart).bytes});
    cases.push_back({"line of code 3", [] { return std::make_unique<vdLineSpan>(kStart, kEnd, 3); },
                     RecordBytes().spanRecord(2, 3, kStart, kEnd).i32(1).bytes});
    // Two versions follow the shared part, 1 for the line level and 2 for the tab level, then
    // height and both fractions: 88 bytes in all.
    cases.push_back({"tab line",
                     [] {
                         auto tab = std::make_unique<vdTabLineSpan>(kStart, kEnd, 2.5);
                         tab->SetFractions(0.25, 0.75);
                         return tab;
                     },
                     RecordBytes().spanRecord(2, 7, kStart, kEnd).i32(1).i32(2).f64(2.5).f64(0.25).f64(0.75).bytes});
    cases.push_back({"arc", [] { return std::make_unique<vdArcSpan>(kStart, kEnd, -0.375, 11); },
                     RecordBytes().spanRecord(2, 11, kStart, kEnd).i32(1).f64(-0.375).bytes});
    // Controls are 2D, so four doubles follow the version, with no z between them.
    cases.push_back({"bezier", [] { return std::make_unique<vdBezierSpan>(kStart, kEnd, gePoint2{2, 3}, gePoint2{5, -6}); },
                     RecordBytes().spanRecord(2, 6, kStart, kEnd).i32(1).f64(2).f64(3).f64(5).f64(-6).bytes});
    return cases;
}

TEST(SpanArchive, RecordsHaveTheFileLayout)
{
    for (const RecordCase& c : recordCases()) {
        auto span = c.make();
        EXPECT_EQ(storeRecord(*span), c.expected) << c.name;
    }
}

TEST(SpanArchive, ObjectsRoundTripByteForByte)
{
    for (const RecordCase& c : recordCases()) {
        auto span = c.make();
        const auto bytes = storeObject(span.get());
        // Read through the base type on purpose: the class name compared below can then match only
        // if the bytes name the class.
        std::unique_ptr<vdSpan> read = loadObject<vdSpan>(bytes);
        ASSERT_NE(read, nullptr) << c.name;
        EXPECT_STREQ(read->GetRuntimeClass()->name, span->GetRuntimeClass()->name) << c.name;
        EXPECT_EQ(read->type, span->type) << c.name;
        EXPECT_EQ(read->start, span->start) << c.name;
        EXPECT_EQ(read->end, span->end) << c.name;
        // Storing again covers fields that vdSpan does not show, such as the tab height, the bulge
        // and the Bezier controls.
        EXPECT_EQ(storeObject(read.get()), bytes) << c.name;
    }
}

TEST(SpanArchive, EveryClassIsRegisteredUnderItsOwnName)
{
    for (const char* name : {"vdSpan", "vdLineSpan", "vdTabLineSpan", "vdArcSpan", "vdBezierSpan"}) {
        const RuntimeClass* runtimeClass = ClassRegistry::find(name);
        ASSERT_NE(runtimeClass, nullptr) << name;
        EXPECT_EQ(runtimeClass->schema, 1) << name;
        // create() hands over a raw pointer that the test must delete, hence the unique_ptr.
        std::unique_ptr<PersistentObject> created(runtimeClass->create());
        EXPECT_STREQ(created->GetRuntimeClass()->name, name);
        EXPECT_TRUE(created->IsKindOf(BRANTOL_RUNTIME_CLASS(vdSpan))) << name;
        // Dynamic creation gives an empty span: code -1, ends unset.
        const auto* span = static_cast<const vdSpan*>(created.get());
        EXPECT_EQ(span->type, -1) << name;
        EXPECT_TRUE(span->start.IsUnset()) << name;
    }
}

TEST(SpanArchive, VersionsRead)
{
    // vdSpan version 0 reads like version 2.
    vdSpan point;
    loadRecord(point, RecordBytes().spanRecord(0, 5, kStart, kStart).bytes);
    EXPECT_EQ(point.type, 5);
    EXPECT_EQ(point.end, kStart);

    // An old tab record holds the height only; fractions stay 1.
    vdTabLineSpan tab;
    // Set away from 1 first, so the check below proves that loading an old record resets the
    // fraction and does not merely leave it alone.
    tab.startFraction = 0.5;
    loadRecord(tab, RecordBytes().spanRecord(2, 7, kStart, kEnd).i32(1).i32(1).f64(3).bytes);
    EXPECT_EQ(tab.height, 3);
    EXPECT_EQ(tab.startFraction, 1);
    EXPECT_EQ(tab.endFraction, 1);

    // Stored values are taken as they are: no clamping of fractions or bulges.
    loadRecord(tab, RecordBytes().spanRecord(2, 7, kStart, kEnd).i32(1).i32(2).f64(3).f64(-0.5).f64(1.5).bytes);
    EXPECT_EQ(tab.startFraction, -0.5);
    EXPECT_EQ(tab.endFraction, 1.5);
    vdArcSpan arc;
    loadRecord(arc, RecordBytes().spanRecord(2, 0, kStart, kEnd).i32(1).f64(2.5).bytes);
    EXPECT_EQ(arc.bulge, 2.5);
    // Whatever the control point is computed from must survive Clone after a load, not just after
    // normal construction.
    EXPECT_EQ(arc.Clone()->GetControlPoint(0), arc.GetControlPoint(0));

    // A Bezier's controls are repaired after reading.
    vdBezierSpan bezier;
    // On this chord of length 10 the NaN control comes back at x = 3, and the second control,
    // given exactly on the end point, is pulled back to 9.9.
    loadRecord(bezier, RecordBytes()
                           .spanRecord(2, 6, {0, 0, 0}, {10, 0, 0})
                           .i32(1)
                           .f64(std::numeric_limits<double>::quiet_NaN())
                           .f64(0)
                           .f64(10)
                           .f64(0)
                           .bytes);
    EXPECT_EQ(bezier.control1, (gePoint2{3, 0}));
    EXPECT_EQ(bezier.control2, (gePoint2{9.9, 0}));
}

TEST(SpanArchive, WrongVersionsThrowTheirTexts)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<vdSpan>()> make;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    // The levels before the one under test carry accepted versions, so the exception has to come
    // from the check being tested. For "tab version 3" the span part has 2 and the line part 1.
    const Case cases[] = {
        {"span version 1", [] { return std::make_unique<vdSpan>(); }, RecordBytes().spanRecord(1, 5, kStart, kStart).bytes,
         "vdSpan::Serialize - unsupported version"},
        {"span version 3", [] { return std::make_unique<vdSpan>(); }, RecordBytes().spanRecord(3, 5, kStart, kStart).bytes,
         "vdSpan::Serialize - wrong version"},
        {"span version -1", [] { return std::make_unique<vdSpan>(); }, RecordBytes().spanRecord(-1, 5, kStart, kStart).bytes,
         "vdSpan::Serialize - wrong version"},
        {"line version 2", [] { return std::make_unique<vdLineSpan>(); },
         RecordBytes().spanRecord(2, 1, kStart, kEnd).i32(2).bytes, "vdLineSpan::Serialize - wrong version"},
        {"line version 0", [] { return std::make_unique<vdLineSpan>(); },
         RecordBytes().spanRecord(2, 1, kStart, kEnd).i32(0).bytes, "vdLineSpan::Serialize - wrong version"},
        {"tab version 3", [] { return std::make_unique<vdTabLineSpan>(); },
         RecordBytes().spanRecord(2, 7, kStart, kEnd).i32(1).i32(3).f64(1).bytes,
         "vdTabLineSpan::Serialize - wrong version"},
        {"arc version 2", [] { return std::make_unique<vdArcSpan>(); },
         RecordBytes().spanRecord(2, 0, kStart, kEnd).i32(2).f64(0.5).bytes, "vdArcSpan::Serialize - wrong version"},
        {"bezier version 2 uses the arc's text", [] { return std::make_unique<vdBezierSpan>(); },
         RecordBytes().spanRecord(2, 6, kStart, kEnd).i32(2).f64(0).f64(0).f64(0).f64(0).bytes,
         "vdArcSpan::Serialize - wrong version"},
    };
    for (const Case& c : cases) {
        auto span = c.make();
        try {
            loadRecord(*span, c.bytes);
            // Reached only if loading returned normally; without it an accepted bad version would
            // pass unnoticed.
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const TextException& error) {
            EXPECT_STREQ(error.what(), c.message) << c.name;
        }
    }
}

TEST(SpanArchive, TruncatedRecordsGiveTheReadersError)
{
    for (const RecordCase& c : recordCases()) {
        // Starts with an empty record and stays below the full size, which would load. A step of 3
        // cuts inside fields (3, 6, 9) as well as on their borders (24, 48).
        for (size_t cut = 0; cut < c.expected.size(); cut += 3) {
            auto span = c.make();
            std::vector<uint8_t> bytes(c.expected.begin(), c.expected.begin() + static_cast<std::ptrdiff_t>(cut));
            EXPECT_THROW(loadRecord(*span, bytes), ArchiveError) << c.name << " cut at " << cut;
        }
    }
}

}  // namespace
