/*
 * Checks a toolpath made of child toolpaths: its totals, the chaining of start points, output
 * through one stream, simulation, reordering and archiving. The tests mostly compare the parent's
 * answers with values gathered from its children, so the children serve as the reference. For
 * simulation a counting factory is registered as a scoped service, and the outputs it makes report
 * back to it, which shows how often an output was opened although the test never holds one. Job
 * services are set up before any toolpath is built.
 */
#include <gtest/gtest.h>

#include <cfloat>

#include "core/entity_group.h"
#include "machining/composite_toolpath.h"
#include "machining/toolpath_manager.h"
#include "platform/archive.h"
#include "platform/services.h"
#include "section_fixtures.h"

namespace {

// Makes one child per entry point, in the order given. The children are not positioned here:
// AddToolpath takes ownership and sets where a child starts, which the chaining tests depend on.
std::unique_ptr<mcCompositeToolpath> makeComposite(const std::vector<gePoint2>& childEntries)
{
    auto composite =
        std::make_unique<mcCompositeToolpath>("Pocket 1", tpfix::endMill(), tpfix::posData(), nullptr);
    for (const gePoint2& entry : childEntries)
        composite->AddToolpath(sections::makeToolpath({entry}));
    return composite;
}

// Outputs made for Simulate calls, each counting its begins and ends.
class CountingFactory : public mcSimulationOutputFactory {
public:
    int begins = 0;
    int ends = 0;
    int moves = 0;

    class Output : public tpfix::RecordingOutput {
    public:
        explicit Output(CountingFactory& f) : m_factory(f) {}
        // The moves reach the factory only when the output is destroyed, so the factory's total is
        // complete only after that.
        ~Output() override { m_factory.moves += int(this->moves.size()); }
        bool Begin(mcToolpathOutputHeader& header, const mcToolpath* toolpath) override
        {
            // Counted before the base class runs, so a begin that the base refuses would still
            // show.
            ++m_factory.begins;
            return RecordingOutput::Begin(header, toolpath);
        }
        bool End() override
        {
            ++m_factory.ends;
            return RecordingOutput::End();
        }

    private:
        CountingFactory& m_factory;
    };

    std::unique_ptr<mcToolpathOutput> MakeSimulationOutput(mcToolpath&, rlfRelief*, z3kDrawableView*) override
    {
        // The output keeps a reference to this factory, which must therefore outlive it.
        return std::make_unique<Output>(*this);
    }
};

TEST(CompositeToolpath, StatisticsAndBoundsAddUpTheChildren)
{
    mcScopedJobServices job;
    auto composite = makeComposite({{10, 0}, {40, 20}, {70, 5}});
    mcToolpathStatistics sum;
    geBox3 box;
    for (int i = 0; i < composite->GetChildCount(); ++i) {
        const mcToolpathStatistics& s = composite->GetChild(i)->GetStatistics();
        sum.feedLength += s.feedLength;
        sum.plungeLength += s.plungeLength;
        sum.retractLength += s.retractLength;
        sum.rapidLength += s.rapidLength;
        const geBox3& b = composite->GetChild(i)->GetBounds();
        // Extending by the two opposite corners is enough to take in a child's whole box.
        box.Extend(b.minX, b.minY, b.minZ);
        box.Extend(b.maxX, b.maxY, b.maxZ);
    }
    const mcToolpathStatistics& total = composite->GetStatistics();
    EXPECT_NEAR(total.feedLength, sum.feedLength, 1e-9);
    EXPECT_NEAR(total.plungeLength, sum.plungeLength, 1e-9);
    EXPECT_NEAR(total.retractLength, sum.retractLength, 1e-9);
    EXPECT_NEAR(total.rapidLength, sum.rapidLength, 1e-9);
    EXPECT_DOUBLE_EQ(total.lowestZ, -1.0);
    EXPECT_EQ(composite->GetBounds(), box);
    EXPECT_FALSE(composite->IsEmpty());
    // GetMoves gives the end value even though IsEmpty is false, so the moves have to be reached
    // through the children or OutputTo.
    EXPECT_EQ(composite->GetMoves(), kWalkEnd);

    // Forwarded changes reach every child and reset the cached totals.
    composite->ClampMinZ(-0.5);
    // The earlier GetStatistics call returned -1.0, so a total left in the cache would show up
    // here as -1.0 instead of -0.5.
    EXPECT_DOUBLE_EQ(composite->GetStatistics().lowestZ, -0.5);
    EXPECT_DOUBLE_EQ(composite->GetBounds().minZ, -0.5);
    composite->Scale(2.0);
    // The sum was taken before the clamp, so this also needs clamping to leave the feed length
    // alone; scaling by 2 then doubles it.
    EXPECT_NEAR(composite->GetStatistics().feedLength, 2.0 * sum.feedLength, 1e-4);
}

TEST(CompositeToolpath, ChildrenStartWhereThePreviousOneEnds)
{
    mcScopedJobServices job;
    auto composite = makeComposite({{10, 0}, {40, 20}});
    // The start in a block's first record is where the tool is taken to stand before the child
    // moves. Adding the child must have set it, as nothing else is called in between.
    const mcMoveRecord secondStart = mcReadMoveRecord(composite->GetChild(1)->GetBlock().data());
    EXPECT_EQ(secondStart.start, composite->GetChild(0)->GetLastPoint());
    EXPECT_EQ(composite->GetLastPoint(), composite->GetChild(1)->GetLastPoint());
    EXPECT_EQ(composite->GetFirstCutPoint(), composite->GetChild(0)->GetFirstCutPoint());

    mcCompositeToolpath empty("Empty", tpfix::endMill(), tpfix::posData(), nullptr);
    // With no children there is no point to report, and FLT_MAX in all four members marks that.
    // Callers have to test for it before using the result as a coordinate.
    const mcMovePoint unset{FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
    EXPECT_EQ(empty.GetLastPoint(), unset);
    EXPECT_EQ(empty.GetFirstCutPoint(), unset);
    EXPECT_TRUE(empty.GetXYBounds().IsEmpty());
}

TEST(CompositeToolpath, OutputHandsOverEveryChildThroughOneCursor)
{
    mcScopedJobServices job;
    auto composite = makeComposite({{10, 0}, {40, 20}, {70, 5}});
    std::vector<int32_t> expected;
    for (int i = 0; i < composite->GetChildCount(); ++i) {
        // Each child is output alone first; the composite must then give exactly these kinds
        // joined together, with nothing added or dropped between children.
        tpfix::RecordingOutput one;
        ASSERT_TRUE(composite->GetChild(i)->OutputTo(one, nullptr));
        const auto kinds = one.kinds();
        expected.insert(expected.end(), kinds.begin(), kinds.end());
    }
    tpfix::RecordingOutput all;
    ASSERT_TRUE(composite->OutputTo(all, nullptr));
    EXPECT_EQ(all.kinds(), expected);
    // Only one move in the whole stream may carry the first flag, rather than one for each child.
    EXPECT_EQ(std::count(all.firstFlags.begin(), all.firstFlags.end(), true), 1);

    tpfix::RecordingOutput refusing;
    // A refusal by the output has to come back as a failure of the whole composite.
    refusing.refuseAt = 3;
    EXPECT_FALSE(composite->OutputTo(refusing, nullptr));
}

// One row of the Simulate table: expected is the return value, while begins and ends are the calls
// the factory should have counted.
struct SimulateCase {
    const char* name;
    int children;
    bool withTool;
    bool expected;
    int begins;
    int ends;
};

class CompositeSimulate : public testing::TestWithParam<SimulateCase> {};

TEST_P(CompositeSimulate, BeginsOnceAndEndsOnce)
{
    const SimulateCase& c = GetParam();
    mcScopedJobServices job;
    CountingFactory factory;
    // Declared after the factory and so destroyed before it, which keeps the registered pointer
    // valid for as long as it is registered.
    ScopedService<mcSimulationOutputFactory> slot(&factory);
    auto composite = std::make_unique<mcCompositeToolpath>(
        "Pocket", c.withTool ? tpfix::endMill() : nullptr, tpfix::posData(), nullptr);
    for (int i = 0; i < c.children; ++i)
        composite->AddToolpath(sections::makeToolpath({{10.0 * (i + 1), 0}}));
    EXPECT_EQ(composite->Simulate(nullptr, nullptr, nullptr, nullptr), c.expected);
    EXPECT_EQ(factory.begins, c.begins);
    EXPECT_EQ(factory.ends, c.ends);
}

// Three children still give 1 begin and 1 end, because one output stays open across them. Both
// failing rows expect 0 and 0, so a missing tool or an empty child list has to be noticed before
// Begin is called.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompositeSimulate,
    testing::Values(SimulateCase{"ThreeChildren", 3, true, true, 1, 1},
                    SimulateCase{"OneChild", 1, true, true, 1, 1},
                    // A composite without a tool has a failed cursor: nothing begun, nothing ended.
                    SimulateCase{"FailedCursor", 2, false, false, 0, 0},
                    SimulateCase{"NoChildren", 0, true, false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CompositeToolpath, OptimiseOrderVisitsNearChildrenFirstAndChainsThem)
{
    mcScopedJobServices job;
    auto single = makeComposite({{50, 0}});
    // A single child leaves nothing to reorder, and that still counts as success.
    EXPECT_TRUE(single->OptimiseOrder(mcTPO_ModeBest, true, true));

    auto composite = makeComposite({{90, 0}, {10, 0}, {60, 0}, {30, 0}});
    ASSERT_TRUE(composite->OptimiseOrder(mcTPO_ModeBest, true, true));
    std::vector<float> entries;
    // The first child must start at x 0, y 0, z 20 and a later one at its predecessor's last
    // point. Reordering therefore has to rewrite the start records: the child entered at x 10 was
    // added second, behind the one at 90, and now comes first.
    mcMovePoint previous{0.0f, 0.0f, 20.0f, 0.0f};
    for (int i = 0; i < composite->GetChildCount(); ++i) {
        mcToolpath* child = composite->GetChild(i);
        entries.push_back(child->GetFirstCutPoint().x);
        EXPECT_EQ(mcReadMoveRecord(child->GetBlock().data()).start, previous) << i;
        previous = child->GetLastPoint();
    }
    EXPECT_EQ(entries, (std::vector<float>{10, 30, 60, 90}));
}

TEST(CompositeToolpath, ArchiveKeepsTheChildrenInOrder)
{
    mcScopedJobServices job;
    auto composite = makeComposite({{10, 0}, {40, 20}, {70, 5}});
    MemoryStream stream;
    {
        Archive out(stream, Archive::Mode::Store);
        out.WriteObject(composite.get());
    }
    stream.rewind();
    Archive in(stream, Archive::Mode::Load);
    // Read through the base type, so the archive itself has to recreate the derived class; the
    // cast below checks that. The smart pointer owns the object and copy only borrows it.
    std::unique_ptr<mcToolpath> read(in.ReadOwnedObjectAs<mcToolpath>());
    auto* copy = dynamic_cast<mcCompositeToolpath*>(read.get());
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetChildCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(copy->GetChild(i)->GetBlock(), composite->GetChild(i)->GetBlock());
    EXPECT_EQ(copy->GetName(), "Pocket 1");

    // The version after the base record: 2 is refused.
    std::vector<uint8_t> bytes = stream.bytes();
    MemoryStream base;
    {
        Archive out(base, Archive::Mode::Store);
        mcCompositeToolpath empty("Pocket 1", tpfix::endMill(), tpfix::posData(), nullptr);
        out.WriteObject(&empty);
    }
    std::vector<uint8_t> emptyBytes = base.bytes();
    ASSERT_GE(emptyBytes.size(), 8u);
    // An empty composite is used because no child data follows the count. In a stream of 100 bytes
    // the version fills bytes 92 to 95 and the count 96 to 99, so this sets the low byte of a
    // little-endian version.
    emptyBytes[emptyBytes.size() - 8] = 2;  // int32 version, int32 count 0
    MemoryStream bad(emptyBytes);
    Archive badIn(bad, Archive::Mode::Load);
    try {
        std::unique_ptr<mcToolpath> never(badIn.ReadOwnedObjectAs<mcToolpath>());
        // Reached only if the load did not throw, so a version that is accepted fails the test.
        FAIL();
    } catch (const TextException& e) {
        EXPECT_STREQ(e.what(), "mcCompositeToolpath::Serialize - wrong version");
    }
}

}  // namespace

namespace {

TEST(CompositeToolpath, ANestedCompositeStartsItsFirstChildWhereThePreviousEnds)
{
    mcScopedJobServices job;
    auto outer = makeComposite({{10, 0}});
    auto inner = makeComposite({{40, 20}, {70, 5}});
    // Taken before inner is moved away. The pointer stays good because only ownership of the
    // composite changes hands, not the child's address.
    mcToolpath* innerFirst = inner->GetChild(0);
    outer->AddToolpath(std::move(inner));
    EXPECT_EQ(mcReadMoveRecord(innerFirst->GetBlock().data()).start, outer->GetChild(0)->GetLastPoint());

    // One cursor runs through the nested children too.
    tpfix::RecordingOutput all;
    ASSERT_TRUE(outer->OutputTo(all, nullptr));
    size_t expected = 0;
    // The leaves in cutting order: the outer child, then the two inside the nested composite. The
    // cast holds because the second outer child is the composite added above.
    for (mcToolpath* leaf : {outer->GetChild(0), innerFirst, static_cast<mcCompositeToolpath*>(outer->GetChild(1))->GetChild(1)}) {
        tpfix::RecordingOutput one;
        leaf->OutputTo(one, nullptr);
        expected += one.moves.size();
    }
    EXPECT_EQ(all.moves.size(), expected);
    EXPECT_DOUBLE_EQ(all.moves.back().x, outer->GetLastPoint().x);

    CountingFactory factory;
    ScopedService<mcSimulationOutputFactory> slot(&factory);
    ASSERT_TRUE(outer->Simulate(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(factory.begins, 1);
    EXPECT_EQ(factory.ends, 1);
    // Since moves are added only as an output is destroyed, this also shows that Simulate has let
    // go of its output by the time it returns.
    EXPECT_EQ(size_t(factory.moves), expected);
}

}  // namespace
