#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/contour.h"
#include "core/arc_span.h"
#include "core/contour_group.h"
#include "core/contour_group_free.h"
#include "core/matrix3.h"
#include "offset/contour_group_offset.h"
#include "offset/geometry_progress.h"
#include "offset/offset_creator.h"
#include "offset/offset_parts.h"
#include "offset/voronoi_diagram_reuse.h"
#include "offset/voronoi_driver.h"
#include "offset/voronoi_engine.h"
#include "platform/app_services.h"
#include "platform/log_sink.h"
#include "platform/services.h"
#include "platform/worker_threads.h"
#include "tests/offset/offset_test_support.h"
#include "tests/offset/real_shapes.h"
#include "tests/support/fake_progress_service.h"
#include "tests/support/same_contours.h"

using namespace offset_test;

namespace {

class OffsetParts : public OffsetTest {
protected:
    void TearDown() override
    {
        utSetWorkerThreadCount(0);
        OffsetTest::TearDown();
    }
};

// Every contour as its closedness and the exact coordinates of its flattened
// points, so two results compare byte for byte.
std::vector<std::vector<double>> exactShape(const vdContourGroup* group)
{
    std::vector<std::vector<double>> shape;
    if (group == nullptr)
        return shape;
    for (vdContour* contour : group->GetContours()) {
        std::vector<gePoint2> points;
        contour->Flatten(points, 0.001);
        std::vector<double> values{contour->IsClosed() ? 1.0 : 0.0};
        for (const gePoint2& p : points) {
            values.push_back(p.x);
            values.push_back(p.y);
        }
        shape.push_back(std::move(values));
    }
    return shape;
}

// A short line of text: glyphs with holes (o, 8, &), apart from each other.
std::unique_ptr<vdContourGroup> textLine()
{
    return real_shapes::textGroup("Hal 08 &g", 0.005, 11.0);
}

// Enough glyphs for several batches of parts on three threads.
std::unique_ptr<vdContourGroup> longerLine()
{
    return real_shapes::textGroup("Halix cuts wood, plastic and aluminium 0123456789 ABCDEFGHKMNPRSTUVWXYZ", 0.005,
                                  11.0);
}

// The same offsets as one diagram of the whole group gives (outward: inside
// one frame round everything, whose offset goes).
std::unique_ptr<vdContourGroup> wholeDiagramOffset(vdContourGroup& group, double distance, bool outward = false)
{
    std::unique_ptr<vdContourGroup> copy(group.Clone());
    if (outward) {
        geBox2 bounds;
        copy->ExtendBounds(bounds);
        bounds.minX -= 3 * distance;
        bounds.minY -= 3 * distance;
        bounds.maxX += 3 * distance;
        bounds.maxY += 3 * distance;
        copy->AddContourAtHead(vdFrameRectangle(bounds, 0.01).release());
    }
    vdVoronoiDriver driver;
    driver.Setup(copy.get(), true, utUnits::Millimetres, false, true, true, nullptr);
    EXPECT_FALSE(driver.IsFailed());
    vdOffsetCreator creator(utUnits::Millimetres, 0.01);
    auto offsets = creator.CreateSingleOffset(distance, false, &driver, nullptr);
    if (outward && offsets)
        offsets->RemoveLargestContour();
    return offsets;
}


// A page of text as the benchmarks offset it.
std::unique_ptr<vdContourGroup> textPage(size_t characters)
{
    return real_shapes::alphabetPage(characters);
}

// A sheet of the DXF plate, copies side by side at steps that are and are not
// powers of two (whether a copy's engine input repeats the first's goes by
// the bits of its place).
std::unique_ptr<vdContourGroup> plateSheet()
{
    auto sheet = std::make_unique<vdContourGroup>(true);
    const double steps[][2] = {{0, 0}, {256, 0}, {512, 0}, {0, 192.5}, {256, 192.5}, {181.3, 400.7}};
    for (const auto& step : steps) {
        auto plate = real_shapes::dxfPlate();
        plate->Transform(geMatrix3::Translation({step[0], step[1]}));
        while (vdContour* contour = plate->RemoveFirstContour())
            sheet->AddContour(contour);
    }
    return sheet;
}

// Square frames of whole millimetres in a row, 40 mm apart: every copy's
// engine input is the first's (whole numbers shift without rounding).
std::unique_ptr<vdContourGroup> frameSheet()
{
    auto sheet = std::make_unique<vdContourGroup>(true);
    for (int k = 0; k < 5; ++k) {
        const double x = 40.0 * k;
        sheet->AddContour(closedPolygon({{x, 0}, {x + 30, 0}, {x + 30, 20}, {x + 12, 20}, {x + 12, 9}, {x, 9}}).release());
        sheet->AddContour(closedPolygon({{x + 20, 5}, {x + 20, 15}, {x + 25, 15}, {x + 25, 5}}).release());
    }
    return sheet;
}

// The reports of a computation but for its CPU times, which vary.
std::vector<std::string> reportTexts(const std::vector<LogCapture::Report>& reports)
{
    std::vector<std::string> texts;
    for (const LogCapture::Report& report : reports) {
        if (report.text.find("CPU-time") == std::string::npos)
            texts.push_back(report.text);
    }
    return texts;
}

}  // namespace

// The C library's generator, which drew the insertion order before every
// engine had its own: the same numbers from the same seed.
TEST_F(OffsetParts, EngineGeneratorDrawsTheLibrarySequence)
{
    for (const unsigned seed : {0u, 1u, 12345u}) {
        std::srand(seed);
        vdRandom random;
        random.Seed(seed);
        for (int k = 0; k < 2000; ++k)
            ASSERT_EQ(random.Next(), std::rand()) << "seed " << seed << ", draw " << k;
    }
}

TEST_F(OffsetParts, PartsAreContoursWhoseGrownBoxesMeet)
{
    struct Case {
        const char* name;
        double reach;
        std::vector<std::vector<int32_t>> parts;
    };
    // 0: square 0..10 with 1: a hole in it; 2: square 13..23 (3 mm gap);
    // 3: square 100..110.
    const Case cases[] = {
        {"gap wider than twice the reach", 1.4, {{0, 1}, {2}, {3}}},
        {"gap narrower than twice the reach", 1.6, {{0, 1, 2}, {3}}},
        {"reach joining everything", 50.0, {{0, 1, 2, 3}}},
    };
    std::vector<std::unique_ptr<vdContour>> contours;
    contours.push_back(closedPolygon(squarePoints(0, 0, 10)));
    contours.push_back(closedPolygon(squarePoints(3, 3, 4)));
    contours.push_back(closedPolygon(squarePoints(13, 0, 10)));
    contours.push_back(closedPolygon(squarePoints(100, 0, 10)));
    auto group = groupOf(std::move(contours));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vdSplitIntoParts(*group, c.reach), c.parts);
    }
}

// One diagram per glyph gives the offsets one diagram of the line gives,
// inward and outward: every contour matched by one of the same closedness,
// area and bounds, and lying on it.
TEST_F(OffsetParts, PartOffsetsAreTheWholeDiagramsOffsets)
{
    for (const bool outward : {false, true}) {
        SCOPED_TRACE(outward ? "outward" : "inward");
        auto line = textLine();
        ASSERT_GE(vdSplitIntoParts(*line, 0.31).size(), 7u);
        vdPartOffsetOptions options;
        options.outward = outward;
        const std::vector<double> distances{0.03, 0.3};
        vdPartOffsets parts = vdOffsetByParts(*line, distances, options);
        ASSERT_FALSE(parts.failed);
        ASSERT_FALSE(parts.cancelled);
        ASSERT_EQ(parts.offsets.size(), distances.size());
        for (size_t d = 0; d < distances.size(); ++d) {
            SCOPED_TRACE("distance " + std::to_string(distances[d]));
            freeWholeEngine();
            auto whole = wholeDiagramOffset(*line, distances[d], outward);
            ASSERT_NE(whole, nullptr);
            const std::unique_ptr<vdContourGroup> taken = parts.Take(d);
            ASSERT_NE(taken, nullptr);
            ASSERT_EQ(taken->GetCount(), whole->GetCount());
            const std::vector<vdContour*> candidates(whole->GetContours().begin(), whole->GetContours().end());
            std::vector<bool> used(candidates.size(), false);
            for (vdContour* offset : taken->GetContours()) {
                const geBox2 box = offset->GetBounds();
                vdContour* match = nullptr;
                for (size_t k = 0; k < used.size() && match == nullptr; ++k) {
                    vdContour* candidate = candidates[k];
                    const geBox2 other = candidate->GetBounds();
                    if (!used[k] && candidate->IsClosed() == offset->IsClosed() &&
                        std::fabs(candidate->GetSignedArea() - offset->GetSignedArea()) <
                            1e-4 * std::fabs(offset->GetSignedArea()) &&
                        std::fabs(box.minX - other.minX) < 1e-4 && std::fabs(box.maxX - other.maxX) < 1e-4 &&
                        std::fabs(box.minY - other.minY) < 1e-4 && std::fabs(box.maxY - other.maxY) < 1e-4) {
                        used[k] = true;
                        match = candidate;
                    }
                }
                ASSERT_NE(match, nullptr)
                    << "an offset of area " << offset->GetSignedArea() << " the whole diagram lacks";
                // Each diagram rounds in its own frame: apart by far less than
                // the tolerance.
                EXPECT_LT(hausdorff({flatten(*offset, 1e-5)}, {flatten(*match, 1e-5)}, 0.02), 5e-5);
            }
        }
    }
}

// However many threads run the parts, and through the group's offset entry
// too, the offsets are the same to the last bit.
TEST_F(OffsetParts, OneThreadAndManyGiveTheSameOffsets)
{
    auto line = textLine();
    const std::vector<double> distances{0.05, 0.2};
    vdPartOffsetOptions options;
    options.keepArcs = true;
    std::vector<std::vector<std::vector<double>>> byThreads[2];
    std::vector<std::vector<double>> entryByThreads[2];
    const int threadCounts[2] = {1, 8};
    for (int t = 0; t < 2; ++t) {
        utSetWorkerThreadCount(threadCounts[t]);
        vdPartOffsets parts = vdOffsetByParts(*line, distances, options);
        ASSERT_FALSE(parts.failed);
        for (size_t d = 0; d < distances.size(); ++d)
            byThreads[t].push_back(exactShape(parts.Take(d).get()));
        for (const double distance : {-0.1, 0.1}) {
            auto entry = CreateOffset(*line, distance, 0.0, 1, true, false, false, nullptr, nullptr);
            ASSERT_NE(entry, nullptr);
            const auto shape = exactShape(entry.get());
            entryByThreads[t].insert(entryByThreads[t].end(), shape.begin(), shape.end());
        }
    }
    EXPECT_EQ(byThreads[0], byThreads[1]);
    EXPECT_EQ(entryByThreads[0], entryByThreads[1]);
    EXPECT_FALSE(byThreads[0].empty());
}

// A page of text (hundreds of glyph parts, many batches, parts finishing in
// any order on eight threads) gives every distance's offsets to the last
// bit as one thread does, span by span; freeing one thread's result on the
// other's setting changes nothing either.
TEST_F(OffsetParts, APageOfTextGivesTheSameSpansOnOneThreadAndEight)
{
    auto page = textPage(400);
    ASSERT_GE(vdSplitIntoParts(*page, 0.31).size(), 300u);
    const std::vector<double> distances{0.03, 0.1, 0.3};
    // Every span's kind and the exact bits of its ends and shape point.
    const auto spansOf = [](const std::vector<std::unique_ptr<vdContourGroup>>& taken) {
        std::vector<std::vector<double>> values;
        for (const auto& offsets : taken) {
            values.emplace_back();
            if (!offsets)
                continue;
            for (vdContour* contour : offsets->GetContours()) {
                values.back().push_back(contour->IsClosed() ? 1.0 : 0.0);
                for (vdSpan* span : contour->GetSpans()) {
                    const gePoint2 shape = span->GetControlPoint(0);
                    values.back().insert(values.back().end(), {double(span->type), span->start.x, span->start.y,
                                                               span->end.x, span->end.y, shape.x, shape.y});
                }
            }
        }
        return values;
    };
    std::vector<std::vector<double>> byThreads[2];
    std::vector<std::unique_ptr<vdContourGroup>> kept[2];
    const int threadCounts[2] = {1, 8};
    for (int t = 0; t < 2; ++t) {
        utSetWorkerThreadCount(threadCounts[t]);
        vdPartOffsets parts = vdOffsetByParts(*page, distances, vdPartOffsetOptions{});
        ASSERT_FALSE(parts.failed);
        ASSERT_EQ(parts.offsets.size(), distances.size());
        for (size_t d = 0; d < distances.size(); ++d)
            kept[t].push_back(parts.Take(d));
        byThreads[t] = spansOf(kept[t]);
    }
    for (size_t d = 0; d < distances.size(); ++d) {
        SCOPED_TRACE("distance " + std::to_string(distances[d]));
        ASSERT_NE(kept[0][d], nullptr);
        EXPECT_GE(kept[0][d]->GetCount(), 300);
        EXPECT_EQ(byThreads[0][d], byThreads[1][d]);
    }
    // The one-thread result freed on eight threads (small as it is), the
    // other on one.
    const size_t spansForParallelFree = vdSetSpansForParallelFree(0);
    kept[0].clear();
    vdSetSpansForParallelFree(spansForParallelFree);
    utSetWorkerThreadCount(1);
    kept[1].clear();
}

// The offsets taken from the parts call, held packed meanwhile, are those the
// parts' own walks give, spliced in the parts' order, in every field: ids,
// tolerances, flags, cached measures, every span's class, code and bits. On
// one thread and on eight, arcs as chords and kept, with centre lines (their
// pieces' z varies).
TEST_F(OffsetParts, TakenOffsetsAreThePartsWalksInEveryField)
{
    struct Case {
        const char* name;
        bool keepArcs;
        bool centreLines;
    };
    const Case cases[] = {{"plain", false, false}, {"arcs kept", true, false}, {"centre lines", true, true}};
    auto page = textPage(120);
    const std::vector<double> distances{0.03, 0.12, 0.3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vdPartOffsetOptions options;
        options.keepArcs = c.keepArcs;
        options.centreLinePieces = c.centreLines;
        // Each part walked on its own, as the parts call walks it.
        std::vector<std::unique_ptr<vdContourGroup>> walked;
        for (size_t d = 0; d < distances.size(); ++d)
            walked.push_back(std::make_unique<vdContourGroup>(true));
        const std::vector<vdContour*> sources(page->GetContours().begin(), page->GetContours().end());
        for (const std::vector<int32_t>& part : vdSplitIntoParts(*page, 0.3 + options.tolerance)) {
            vdContourGroup contours(true);
            for (const int32_t position : part)
                contours.AddContour(sources[size_t(position)]->Clone());
            vdVoronoiDriver driver;
            driver.Setup(&contours, true, options.units, options.keepArcs, true, true, nullptr);
            ASSERT_FALSE(driver.IsFailed());
            vdOffsetCreator creator(options.units, options.tolerance);
            for (size_t d = 0; d < distances.size(); ++d) {
                auto offsets = creator.CreateSingleOffset(distances[d], options.centreLinePieces, &driver, nullptr);
                if (offsets) {
                    offsets->RemoveEmptyContours();
                    walked[d]->SpliceContours(offsets.release());
                }
            }
        }
        for (const int threads : {1, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            utSetWorkerThreadCount(threads);
            vdPartOffsets parts = vdOffsetByParts(*page, distances, options);
            ASSERT_FALSE(parts.failed);
            for (size_t d = 0; d < distances.size(); ++d) {
                SCOPED_TRACE("distance " + std::to_string(distances[d]));
                const std::unique_ptr<vdContourGroup> taken = parts.Take(d);
                ASSERT_NE(taken, nullptr);
                EXPECT_GE(taken->GetCount(), 100);
                // A copy: the comparison caches the measures it reads.
                const std::unique_ptr<vdContourGroup> wanted(walked[d]->Clone());
                same_contours::expectSameContours(*taken, *wanted);
                EXPECT_EQ(parts.Take(d), nullptr);  // taken once
            }
        }
    }
}

// Engines on two threads at once do not meet: each builds the diagram one
// engine alone builds.
TEST_F(OffsetParts, DiagramsOnTwoThreadsAtOnceAreTheirOwn)
{
    auto first = textLine();
    auto second = real_shapes::textGroup("BRANTOL", 0.005, 11.0);
    const auto alone = [](vdContourGroup* group) { return exactShape(wholeDiagramOffset(*group, 0.1).get()); };
    const auto firstAlone = alone(first.get());
    freeWholeEngine();
    const auto secondAlone = alone(second.get());
    freeWholeEngine();
    std::vector<std::vector<double>> firstTogether;
    std::vector<std::vector<double>> secondTogether;
    std::vector<LogCapture::Report> reports;  // the sink hears one thread only
    // The bar is the interface thread's alone: with one live here, the
    // engine on the other thread makes none to race this one for.
    vdProgress bar("Calculating");
    std::thread other([&] {
        LogCapture capture;
        secondTogether = alone(second.get());
        reports = capture.Take();
    });
    firstTogether = alone(first.get());
    other.join();
    LogCapture::Write(reports);
    EXPECT_EQ(firstTogether, firstAlone);
    EXPECT_EQ(secondTogether, secondAlone);
}

// Cancel reaches a computation of parts between its batches, on one thread
// and on several; the bar goes away and nothing is answered.
TEST_F(OffsetParts, CancelStopsThePartsBetweenBatches)
{
    auto line = longerLine();
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        FakeProgressService progress;
        BasicApplicationServices application;
        ScopedService<ApplicationServices> applicationSlot{&application};
        progress.cancelAfterSteps = 1;
        utSetWorkerThreadCount(threads);
        vdPartOffsets parts = vdOffsetByParts(*line, {0.1}, vdPartOffsetOptions{});
        EXPECT_TRUE(parts.cancelled);
        EXPECT_TRUE(parts.offsets.empty());
        ASSERT_EQ(progress.bars.size(), 1u);
        EXPECT_EQ(progress.bars[0]->steps, 1);
        EXPECT_EQ(progress.liveBarCount(), 0);
        EXPECT_TRUE(application.barsEnabled());
        EXPECT_EQ(vdEngine.progressHook, nullptr);
    }
}

// Raised on the calling thread as its error is thrown. Until then the
// other thread holds back after its first parts, so a calling thread that
// the machine leaves waiting cannot let it compute every part first.
struct ErrorGate {
    void raise()
    {
        const std::lock_guard<std::mutex> hold(lock);
        raised = true;
        changed.notify_all();
    }
    void waitOnOtherThreads(int copies)
    {
        if (std::this_thread::get_id() == caller || copies <= kFreeCopies)
            return;
        std::unique_lock<std::mutex> hold(lock);
        // Only a broken stop waits this long: the error is normally thrown
        // as the first batch is handed on.
        changed.wait_for(hold, std::chrono::seconds(60), [&] { return raised; });
    }
    // Enough for the first batches to complete.
    static constexpr int kFreeCopies = 32;
    std::thread::id caller = std::this_thread::get_id();
    std::mutex lock;
    std::condition_variable changed;
    bool raised = false;
};

// A contour that counts its copies: a part's computation starts by copying
// its contours, so the count is the parts begun.
class CountedContour : public vdContour {
public:
    CountedContour(std::atomic<int>& copies, ErrorGate& gate) : vdContour(-1, 0.01), m_copies(copies), m_gate(gate) {}
    vdContour* Clone() const override
    {
        m_gate.waitOnOtherThreads(++m_copies);
        return vdContour::Clone();
    }

private:
    std::atomic<int>& m_copies;
    ErrorGate& m_gate;
};

// A sink that fails at its first report.
struct ThrowingSink : LogSink {
    explicit ThrowingSink(ErrorGate& gate) : gate(gate) {}
    void write(LogLevel, std::string_view) override
    {
        gate.raise();
        throw std::runtime_error("sink failed");
    }
    ErrorGate& gate;
};

// A progress service whose bar fails when its step lets events through.
struct ThrowingProgress : FakeProgressService {
    explicit ThrowingProgress(ErrorGate& gate) : gate(gate) {}
    bool pumpWaitingMessages() override
    {
        gate.raise();
        throw std::runtime_error("bar failed");
    }
    ErrorGate& gate;
};

// An error on the calling thread as it hands on a batch (the sink taking the
// reports, or the bar stepping) goes on at once: the worker threads stop
// after the parts they hold instead of computing every part first.
TEST_F(OffsetParts, AnErrorHandingOnABatchStopsTheParts)
{
    constexpr int kParts = 1200;
    std::atomic<int> copies{0};
    ErrorGate gate;
    vdContourGroup squares(true);
    for (int k = 0; k < kParts; ++k) {
        auto square = std::make_unique<CountedContour>(copies, gate);
        const Path corners = squarePoints(3.0 * (k % 40), 3.0 * (k / 40), 1.0);
        square->MoveTo2D(corners[0]);
        for (size_t c = 1; c <= corners.size(); ++c)
            square->LineTo2D(corners[c % corners.size()]);
        squares.AddContour(square.release());
    }
    ASSERT_EQ(vdSplitIntoParts(squares, 0.2).size(), size_t(kParts));
    for (const bool sinkFails : {true, false}) {
        SCOPED_TRACE(sinkFails ? "the sink fails" : "the bar fails");
        copies = 0;
        gate.raised = false;
        std::optional<ThrowingSink> sink;
        std::optional<ScopedService<LogSink>> sinkSlot;
        std::optional<ThrowingProgress> progress;
        if (sinkFails) {
            sink.emplace(gate);
            sinkSlot.emplace(&*sink);
        } else {
            progress.emplace(gate);
        }
        utSetWorkerThreadCount(2);
        try {
            vdOffsetByParts(squares, {0.1}, vdPartOffsetOptions{});
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), sinkFails ? "sink failed" : "bar failed");
        }
        EXPECT_GT(copies, 0);
        EXPECT_LT(copies, kParts / 2);
        EXPECT_EQ(vdEngine.progressHook, nullptr);
        if (progress) {
            EXPECT_EQ(progress->liveBarCount(), 0);
        }
    }
}

// Without Cancel the bar steps once per batch and the offsets come.
TEST_F(OffsetParts, ProgressStepsBetweenBatches)
{
    auto line = textLine();
    const size_t partCount = vdSplitIntoParts(*line, 0.1 + 0.01).size();
    FakeProgressService progress;
    BasicApplicationServices application;
    ScopedService<ApplicationServices> applicationSlot{&application};
    utSetWorkerThreadCount(2);
    vdPartOffsets parts = vdOffsetByParts(*line, {0.1}, vdPartOffsetOptions{});
    ASSERT_FALSE(parts.cancelled);
    ASSERT_EQ(parts.offsets.size(), 1u);
    const std::unique_ptr<vdContourGroup> taken = parts.Take(0);
    ASSERT_NE(taken, nullptr);
    EXPECT_GE(taken->GetCount(), int(partCount));
    ASSERT_EQ(progress.bars.size(), 1u);
    EXPECT_EQ(size_t(progress.bars[0]->steps), (partCount + 7) / 8);
    // The calling thread steps between the parts it computes, as outside
    // parallel work (a step may process the user's events).
    EXPECT_EQ(progress.bars[0]->stepsInParallelWork, 0);
}

// A part whose engine input repeats an earlier part's takes the diagram kept
// for it, and the order of its first walk, instead of computing them: its
// offsets, its spike marks and its reports are those of a computation, to
// the last bit, over a page of
// TrueType text and a sheet of DXF plates, arcs fed as chords and kept.
TEST_F(OffsetParts, ReusedDiagramsGiveTheComputedOffsets)
{
    struct Case {
        const char* name;
        std::unique_ptr<vdContourGroup> group;
        std::vector<double> distances;
        bool keepArcs;
        bool reuses;  // some parts surely repeat an earlier one's engine input
    };
    Case cases[] = {
        {"text page", textPage(400), {0.03, 0.12, 0.3}, false, true},
        {"plate sheet", plateSheet(), {0.5, 2.0, 6.0}, false, false},
        {"plate sheet, arcs kept", plateSheet(), {0.5, 2.0}, true, false},
        {"frames at whole millimetres", frameSheet(), {0.5, 1.5}, false, true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double reach = *std::max_element(c.distances.begin(), c.distances.end()) + 0.01;
        const std::vector<std::vector<int32_t>> parts = vdSplitIntoParts(*c.group, reach);
        const std::vector<vdContour*> sources(c.group->GetContours().begin(), c.group->GetContours().end());
        vdDiagramReuse reuse;
        size_t compared = 0;
        size_t toursKept = 0;
        // As the parts call runs a part: under its bar, with the engine's
        // hook paused.
        const vdProgress bar("parts");
        const vdProgressHookPause pause;
        for (const std::vector<int32_t>& part : parts) {
            std::vector<std::vector<std::vector<double>>> results[2];
            std::vector<std::string> reports[2];
            bool marked[2] = {false, false};
            std::vector<uint8_t> flags[2];
            for (int reused = 0; reused < 2; ++reused) {
                LogCapture capture;
                {
                    vdContourGroup contours(true);
                    for (const int32_t position : part)
                        contours.AddContour(sources[size_t(position)]->Clone());
                    vdVoronoiDriver driver;
                    if (reused)
                        driver.SetReuse(&reuse);
                    driver.Setup(&contours, true, utUnits::Millimetres, c.keepArcs, true, true, nullptr);
                    ASSERT_FALSE(driver.IsFailed());
                    marked[reused] = driver.AreSpikesMarked();
                    // A copy's first offset replays the walk kept with it.
                    if (reused && driver.KeptTour())
                        ++toursKept;
                    if (const vdEdgeFlags* edgeFlags = driver.GetEdgeFlags())
                        flags[reused].assign(edgeFlags->bits.get(), edgeFlags->bits.get() + edgeFlags->count);
                    vdOffsetCreator creator(utUnits::Millimetres, 0.01);
                    for (const double distance : c.distances)
                        results[reused].push_back(exactSpans(creator.CreateSingleOffset(distance, false, &driver, nullptr).get()));
                }
                reports[reused] = reportTexts(capture.Take());
            }
            EXPECT_EQ(results[1], results[0]);
            EXPECT_EQ(reports[1], reports[0]);
            EXPECT_EQ(marked[1], marked[0]);
            EXPECT_EQ(flags[1], flags[0]);
            ++compared;
        }
        EXPECT_EQ(compared, parts.size());
        if (c.reuses) {
            EXPECT_GT(reuse.Hits(), 0u);
            EXPECT_GT(toursKept, 0u);
        }
    }
}

// The same through the parts call, on one thread and on eight, with the
// store and without: the same offsets to the last bit.
TEST_F(OffsetParts, PartsGiveTheSameOffsetsWithAndWithoutReuse)
{
    auto page = textPage(300);
    const std::vector<double> distances{0.05, 0.2};
    std::vector<std::vector<std::vector<double>>> answers[3];
    const struct {
        int threads;
        bool reuse;
    } runs[3] = {{1, false}, {1, true}, {8, true}};
    for (int r = 0; r < 3; ++r) {
        utSetWorkerThreadCount(runs[r].threads);
        vdPartOffsetOptions options;
        options.reuseDiagrams = runs[r].reuse;
        vdPartOffsets parts = vdOffsetByParts(*page, distances, options);
        ASSERT_FALSE(parts.failed);
        for (size_t d = 0; d < distances.size(); ++d)
            answers[r].push_back(exactSpans(parts.Take(d).get()));
    }
    EXPECT_FALSE(answers[0].empty());
    EXPECT_EQ(answers[1], answers[0]);
    EXPECT_EQ(answers[2], answers[0]);
}

// The store stays within its memory, forgetting the diagram used least
// recently: a diagram used again outlives one kept later but never used.
TEST(DiagramReuse, ForgetsTheLeastRecentlyUsedWithinItsLimit)
{
    auto entry = [](uint64_t word) {
        auto made = std::make_shared<vdDiagramReuse::Entry>();
        made->key.assign(1000, word);
        return made;
    };
    const size_t each = sizeof(vdDiagramReuse::Entry) + 1000 * sizeof(uint64_t);
    vdDiagramReuse reuse(3 * each);
    reuse.Keep(entry(1));
    reuse.Keep(entry(2));
    reuse.Keep(entry(3));
    EXPECT_EQ(reuse.Kept(), 3u);
    ASSERT_NE(reuse.Find(entry(1)->key), nullptr);  // 1 is now the most recent
    reuse.Keep(entry(4));                           // 2 goes
    EXPECT_EQ(reuse.Kept(), 3u);
    EXPECT_NE(reuse.Find(entry(1)->key), nullptr);
    EXPECT_EQ(reuse.Find(entry(2)->key), nullptr);
    EXPECT_NE(reuse.Find(entry(3)->key), nullptr);
    EXPECT_NE(reuse.Find(entry(4)->key), nullptr);
    reuse.Keep(entry(4));  // kept already: nothing changes
    EXPECT_EQ(reuse.Kept(), 3u);
    vdDiagramReuse small(each - 1);
    small.Keep(entry(5));  // alone over the limit
    EXPECT_EQ(small.Kept(), 0u);
}
