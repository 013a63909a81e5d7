#include "offset/offset_parts.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>

#include "core/box2.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "offset/geometry_progress.h"
#include "offset/offset_creator.h"
#include "offset/offset_tolerances.h"
#include "offset/voronoi_diagram_reuse.h"
#include "offset/voronoi_driver.h"
#include "offset/voronoi_engine.h"
#include "platform/log_sink.h"
#include "platform/message_service.h"
#include "platform/string_table.h"
#include "platform/worker_threads.h"

namespace {

// Parts computed between two looks at Cancel, per worker thread.
constexpr int kPartsPerThreadAndBatch = 4;
// Batches the workers may run ahead of the last one the calling thread
// handed on. Their results wait in memory until then, and a Cancel or an
// error on the calling thread stops the work only when that thread gets to
// it: however long the machine keeps that thread waiting, the workers stop
// within this many batches rather than compute every part first.
constexpr size_t kBatchesAhead = 16;

struct DisjointSets {
    explicit DisjointSets(size_t count) : parent(count) { std::iota(parent.begin(), parent.end(), 0); }
    int32_t find(int32_t i)
    {
        while (parent[size_t(i)] != i) {
            parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
            i = parent[size_t(i)];
        }
        return i;
    }
    // The smaller root wins, so a set is named by its first contour.
    void join(int32_t a, int32_t b)
    {
        a = find(a);
        b = find(b);
        if (a != b)
            parent[size_t(std::max(a, b))] = std::min(a, b);
    }
    std::vector<int32_t> parent;
};

// What one part gave, kept until the calling thread merges.
struct PartResult {
    std::vector<vdPackedContours> offsets;
    std::vector<LogCapture::Report> reports;
    bool failed = false;
};

// scratch: the packing buffer of the worker running the part.
void offsetPart(const std::vector<vdContour*>& sources, const std::vector<int32_t>& part,
                const std::vector<double>& distances, const vdPartOffsetOptions& options, vdDiagramReuse& reuse,
                std::vector<uint8_t>& scratch, PartResult& result)
{
    // A piece may run on the calling thread, whose engine carries the bar's
    // hook: the part runs without it, as on any other thread.
    const vdProgressHookPause pause;
    LogCapture capture;
    {
        vdContourGroup contours(true);
        for (const int32_t position : part)
            contours.AddContour(sources[size_t(position)]->Clone());
        const double farthest = *std::max_element(distances.begin(), distances.end());
        if (options.outward) {
            geBox2 bounds;
            contours.ExtendBounds(bounds);
            const double margin = vdFrameMarginDistances * farthest;
            bounds.minX -= margin;
            bounds.minY -= margin;
            bounds.maxX += margin;
            bounds.maxY += margin;
            contours.AddContourAtHead(vdFrameRectangle(bounds, contours.GetFirstContour()->GetTolerance()).release());
        }
        vdVoronoiDriver driver;
        if (options.reuseDiagrams)
            driver.SetReuse(&reuse);
        driver.Setup(&contours, true, options.units, options.keepArcs, true, true, nullptr);
        if (driver.IsFailed()) {
            result.failed = true;
        } else {
            // One creator for every distance: the walks after the first
            // replay its order, each only where its distance is crossed.
            vdOffsetCreator creator(options.units, options.tolerance);
            creator.SetTiesClose(options.tiesClose);
            result.offsets.resize(distances.size());
            for (size_t d = 0; d < distances.size(); ++d) {
                std::unique_ptr<vdContourGroup> offsets =
                    creator.CreateSingleOffset(distances[d], options.centreLinePieces, &driver, options.offsetTool);
                if (options.outward && offsets)
                    offsets->RemoveLargestContour();
                // Packed here, while the spans are in this thread's cache,
                // and freed by the thread that made them.
                result.offsets[d].AddGroup(std::move(offsets), scratch);
                if (creator.IsFailed()) {
                    result.failed = true;
                    break;
                }
            }
        }
    }
    result.reports = capture.Take();
}

}  // namespace

std::unique_ptr<vdContour> vdFrameRectangle(const geBox2& box, double tolerance)
{
    auto frame = std::make_unique<vdContour>(vdFrameContourId, tolerance);
    const gePoint3 corners[4] = {
        {box.minX, box.minY, 0.0}, {box.maxX, box.minY, 0.0}, {box.maxX, box.maxY, 0.0}, {box.minX, box.maxY, 0.0}};
    for (int k = 0; k < 4; ++k)
        frame->AddLine(corners[k], corners[(k + 1) % 4]);
    return frame;
}

std::vector<std::vector<int32_t>> vdSplitIntoParts(const vdContourGroup& group, double reach)
{
    const std::vector<vdContour*> contours(group.GetContours().begin(), group.GetContours().end());
    struct Grown {
        geBox2 box;
        int32_t position;
    };
    std::vector<Grown> boxes;
    boxes.reserve(contours.size());
    for (size_t k = 0; k < contours.size(); ++k) {
        vdContour* contour = contours[k];
        if (contour == nullptr || contour->IsEmpty())
            continue;
        geBox2 box = contour->GetBounds();
        if (box.IsEmpty())
            continue;
        box.minX -= reach;
        box.minY -= reach;
        box.maxX += reach;
        box.maxY += reach;
        boxes.push_back({box, int32_t(k)});
    }
    // Sweep along X: a box meets those still open when it begins.
    std::sort(boxes.begin(), boxes.end(), [](const Grown& a, const Grown& b) {
        return a.box.minX < b.box.minX || (a.box.minX == b.box.minX && a.position < b.position);
    });
    DisjointSets sets(contours.size());
    std::vector<const Grown*> open;
    for (const Grown& grown : boxes) {
        std::erase_if(open, [&](const Grown* other) { return other->box.maxX < grown.box.minX; });
        for (const Grown* other : open) {
            if (other->box.minY <= grown.box.maxY && grown.box.minY <= other->box.maxY)
                sets.join(other->position, grown.position);
        }
        open.push_back(&grown);
    }
    std::vector<int32_t> inPart(contours.size(), 0);
    for (const Grown& grown : boxes)
        inPart[size_t(grown.position)] = 1;
    std::vector<std::vector<int32_t>> parts;
    std::vector<int32_t> partOfRoot(contours.size(), -1);
    for (size_t k = 0; k < contours.size(); ++k) {
        if (!inPart[k])
            continue;
        const int32_t root = sets.find(int32_t(k));
        if (partOfRoot[size_t(root)] < 0) {
            partOfRoot[size_t(root)] = int32_t(parts.size());
            parts.emplace_back();
        }
        parts[size_t(partOfRoot[size_t(root)])].push_back(int32_t(k));
    }
    return parts;
}

vdPartOffsets vdOffsetByParts(const vdContourGroup& group, const std::vector<double>& distances,
                              const vdPartOffsetOptions& options)
{
    vdPartOffsets answer;
    if (distances.empty())
        return answer;
    const double reach = *std::max_element(distances.begin(), distances.end()) + options.tolerance;
    const std::vector<std::vector<int32_t>> parts = vdSplitIntoParts(group, reach);

    std::unique_ptr<vdProgress> bar;
    if (vdProgress::GetNestingCount() == 0)
        bar = std::make_unique<vdProgress>(appString(IDS_CALCULATING));

    const std::vector<vdContour*> sources(group.GetContours().begin(), group.GetContours().end());
    const int threads = utWorkerThreadCount();
    const size_t batch = size_t(std::max(1, threads * kPartsPerThreadAndBatch));
    const size_t batchCount = (parts.size() + batch - 1) / batch;

    // Workers take parts one after another with no wait between batches;
    // the calling thread takes parts too and, as each batch is complete,
    // hands on its reports, steps the bar and looks at Cancel: what a
    // barrier after every batch did, without threads idling at it.
    std::vector<PartResult> results(parts.size());
    // Parts that are copies of one another (the same glyph again) share a diagram.
    auto reuse = std::make_unique<vdDiagramReuse>();
    std::unique_ptr<std::atomic<size_t>[]> unfinished(new std::atomic<size_t>[batchCount]);
    for (size_t b = 0; b < batchCount; ++b)
        unfinished[b].store(std::min(batch, parts.size() - b * batch), std::memory_order_relaxed);
    std::atomic<size_t> nextTaken{0};
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::condition_variable batchDone;
    std::exception_ptr thrown;
    size_t nextHandled = 0;  // the calling thread's alone
    // nextHandled as the workers read it, published under the lock; and
    // whether the calling thread hands batches on (only then do workers
    // wait for it to).
    std::atomic<size_t> handed{0};
    std::atomic<bool> callerIn{false};
    const std::thread::id caller = std::this_thread::get_id();

    // On the calling thread: the complete batches in order. False once
    // the work is to stop (a failure or Cancel).
    const auto handleCompleteBatches = [&] {
        while (nextHandled < batchCount && unfinished[nextHandled].load(std::memory_order_acquire) == 0) {
            const size_t first = nextHandled * batch;
            const size_t last = std::min(parts.size(), first + batch);
            // As between the computations: no longer parallel work.
            const utParallelWorkPause pause;
            for (size_t k = first; k < last; ++k) {
                PartResult& result = results[k];
                LogCapture::Write(result.reports);
                result.reports.clear();
                answer.failed = answer.failed || result.failed;
            }
            ++nextHandled;
            {
                const std::lock_guard<std::mutex> hold(lock);
                handed.store(nextHandled, std::memory_order_relaxed);
            }
            batchDone.notify_all();
            if (!vdStepActiveProgress())
                answer.cancelled = true;
            if (answer.cancelled || answer.failed) {
                const std::lock_guard<std::mutex> hold(lock);
                stop.store(true, std::memory_order_relaxed);
                batchDone.notify_all();
                return false;
            }
        }
        return true;
    };
    // Everything stops and the first error goes on from the calling thread:
    // out of memory in a part, or a sink or the bar throwing as a batch is
    // handed on (the workers must not finish every part first).
    const auto stopWith = [&](std::exception_ptr error) {
        const std::lock_guard<std::mutex> hold(lock);
        if (!thrown)
            thrown = error;
        stop.store(true, std::memory_order_relaxed);
        batchDone.notify_all();
    };
    // A packing buffer per worker, reused from part to part.
    std::vector<std::vector<uint8_t>> scratches(static_cast<size_t>(threads));
    // On the calling thread: the complete batches handed on, an error they
    // raise stopping everything. False once the work is to stop.
    const auto handOn = [&] {
        try {
            return handleCompleteBatches();
        } catch (...) {
            stopWith(std::current_exception());
            return false;
        }
    };
    // On the calling thread: waits until the next batch to hand on is
    // complete, every batch is handed on, or the work is to stop.
    const auto waitForNextBatch = [&] {
        std::unique_lock<std::mutex> hold(lock);
        batchDone.wait(hold, [&] {
            return nextHandled == batchCount || stop.load(std::memory_order_relaxed) ||
                   unfinished[nextHandled].load(std::memory_order_acquire) == 0;
        });
    };
    // The part's batch within reach of the last batch handed on, waited for:
    // a worker waits for the calling thread to hand batches on, the calling
    // thread hands them on as they complete (a batch before the part's, so
    // never one waiting on the part). False once the work is to stop.
    const auto waitForReach = [&](size_t part, bool onCaller) {
        const size_t partBatch = part / batch;
        if (onCaller) {
            while (partBatch >= nextHandled + kBatchesAhead) {
                waitForNextBatch();
                if (stop.load(std::memory_order_relaxed) || !handOn())
                    return false;
            }
            return true;
        }
        if (!callerIn.load(std::memory_order_acquire) ||
            partBatch < handed.load(std::memory_order_acquire) + kBatchesAhead)
            return true;
        std::unique_lock<std::mutex> hold(lock);
        batchDone.wait(hold, [&] {
            return stop.load(std::memory_order_relaxed) ||
                   partBatch < handed.load(std::memory_order_relaxed) + kBatchesAhead;
        });
        return !stop.load(std::memory_order_relaxed);
    };
    const auto work = [&](int seat, int) {
        const bool onCaller = std::this_thread::get_id() == caller;
        if (onCaller)
            callerIn.store(true, std::memory_order_release);
        for (;;) {
            // Stopped first: after a Cancel or a failure, a later piece on the
            // calling thread hands on no more batches.
            if (stop.load(std::memory_order_relaxed))
                return;
            if (onCaller && !handOn())
                return;
            const size_t taken = nextTaken.fetch_add(1, std::memory_order_relaxed);
            if (taken >= parts.size()) {
                if (!onCaller)
                    return;
                // Nothing left to take: wait for the batches still running.
                waitForNextBatch();
                if (nextHandled == batchCount)
                    return;
                continue;
            }
            if (!waitForReach(taken, onCaller))
                return;
            // In the parts' order: a glyph seen again then finds the
            // diagram of its first copy.
            const size_t k = taken;
            try {
                offsetPart(sources, parts[k], distances, options, *reuse, scratches[size_t(seat)], results[k]);
            } catch (...) {
                stopWith(std::current_exception());
                return;
            }
            if (unfinished[k / batch].fetch_sub(1, std::memory_order_acq_rel) == 1) {
                const std::lock_guard<std::mutex> hold(lock);
                batchDone.notify_all();
            }
        }
    };
    utParallelFor(threads, 1, work);
    if (thrown)
        std::rethrow_exception(thrown);
    // Had the calling thread no piece of the work, the batches are
    // handed on here.
    if (!answer.failed && !answer.cancelled)
        handleCompleteBatches();
    if (answer.cancelled)
        return answer;
    if (answer.failed) {
        showPlainMessage(appString(IDS_PROCESSING_DATA_FAILED), MB_OK);
        return answer;
    }
    answer.offsets.resize(distances.size());
    for (size_t d = 0; d < distances.size(); ++d) {
        for (PartResult& result : results) {
            if (d < result.offsets.size())
                answer.offsets[d].Append(std::move(result.offsets[d]));
        }
    }
    // The diagrams kept for reuse lie in a range of their own, handed back
    // in one call as the store ends. The heap is not trimmed: that took a
    // call and a flush of the address translations per free stretch (some
    // nine hundred on a page of text, a third of the whole offset's time on
    // a virtual machine), and with the diagrams out of it the heap keeps
    // little that the caller's unpacking would stack on.
    results.clear();
    reuse.reset();
    return answer;
}

std::unique_ptr<vdContourGroup> vdPartOffsets::Take(size_t index)
{
    if (index >= offsets.size() || offsets[index].IsEmpty())
        return nullptr;
    auto group = std::make_unique<vdContourGroup>(true);
    offsets[index].UnpackInto(*group);
    return group;
}
