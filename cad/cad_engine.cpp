/*
 * Keeps drawings read from DXF or DWG files in memory and answers questions about their layers and
 * entities by handle. Opening a file fills a drawing's data, on a worker thread when progress is
 * shown, and index() then gives out the handles: one per layer and one unbroken run for each
 * layer's entities. A query goes from handle to run to position, less the entities already
 * released from the layer's front. Layer and run records point into a drawing, so replacing its
 * data must be followed by index() and deleting it preceded by forget(). Curves asked for as
 * vertices share one cached flattening; the point functions at the end need no drawing.
 */
#include "cad/cad_engine.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <future>
#include <malloc.h>
#include <iterator>
#include <new>
#include <numbers>

#include "cad/import_progress.h"
#include "core/block_pool.h"
#include "platform/dwg_drawing.h"
#include "platform/dxf_input.h"

// LayerRef and EntityRun keep this object's address, so it lives behind a unique_ptr and does not
// move. The lists data.layers, layerHandles and released share one layer position, and index()
// refills the last two together.
struct kxCadEngine::Drawing {
    veCadHandle handle = 0;
    DxfDrawing data;
    std::vector<veCadHandle> layerHandles;
    // Per layer: the entities given back from its front.
    std::vector<size_t> released;
};

namespace {

// Entities given back between two hand-backs of free memory to the system:
// often enough to keep the peak near the design's own size, seldom enough
// that walking the free memory costs nothing to speak of.
constexpr size_t kReleasesPerTrim = 1 << 12;

// Readers decide a file's kind by its extension anywhere in the path, in either case.
bool pathHasExtension(const std::filesystem::path& path, const std::string& extension)
{
    // Only the path is lowered, so the extension must be passed in lower case. The unsigned char
    // parameter matters: tolower is undefined for negative values, which bytes above 127 can be as
    // plain char.
    std::string text = path.string();
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text.find(extension) != std::string::npos;
}

// Angles run counterclockwise from the x axis: centre (10, 0), radius 5 and 90 degrees give (10,
// 5). The point takes the centre's z.
void arcPoint(const DxfEntity& e, double degrees, double& x, double& y, double& z)
{
    const double r = degrees * std::numbers::pi / 180;
    x = e.centreX + e.radius * std::cos(r);
    y = e.centreY + e.radius * std::sin(r);
    z = e.centreZ;
}

double arcSweep(const DxfEntity& e)
{
    // A sweep that is not finite counts as 0, so it cannot turn the middle and end points into
    // NaN; they then fall on the start angle.
    const double sweep = DxfSweep(e.endAngle - e.startAngle, 360);
    return std::isfinite(sweep) ? sweep : 0.0;
}

}  // namespace

// Both are defined here because m_drawings owns its drawings through unique_ptr, whose destruction
// needs the complete Drawing type.
kxCadEngine::kxCadEngine() = default;
kxCadEngine::~kxCadEngine() = default;

void kxCadEngine::CadSetString(int id, const std::string& text)
{
    // String 1 names the program in the engine's own messages.
    if (id == 1 && m_messageTitle.empty()) {
        // The first text that is not empty stays; later calls do not replace it.
        m_messageTitle = text;
    }
}

void kxCadEngine::CadSetParam(int, int) {}

// Drawings, layers and entities draw on this one counter, so a handle stands for at most one of
// them. 0 serves as "none" throughout.
veCadHandle kxCadEngine::nextHandle()
{
    // Handles are never reused while the engine lives, so a stale one finds nothing.
    return ++m_lastHandle;
}

veCadHandle kxCadEngine::CadCreate()
{
    auto drawing = std::make_unique<Drawing>();
    drawing->handle = nextHandle();
    const veCadHandle handle = drawing->handle;
    m_drawings.emplace(handle, std::move(drawing));
    return handle;
}

void kxCadEngine::CadDelete(veCadHandle handle)
{
    Drawing* drawing = drawingOf(handle);
    if (drawing == nullptr) {
        return;
    }
    // This must come before the erase: the layer and run entries hold the drawing's address and
    // would otherwise point at freed memory.
    forget(*drawing);
    m_drawings.erase(handle);
}

kxCadEngine::Drawing* kxCadEngine::drawingOf(veCadHandle handle) const
{
    const auto found = m_drawings.find(handle);
    return found == m_drawings.end() ? nullptr : found->second.get();
}

// Removes all that refers to the drawing from the lookup tables but leaves its data alone. The
// flattened curve is dropped whichever drawing it came from; the cost is at most flattening it
// once more.
void kxCadEngine::forget(Drawing& drawing)
{
    m_flattenedEntity = 0;
    m_flattened.clear();
    for (veCadHandle layer : drawing.layerHandles) {
        m_layers.erase(layer);
    }
    std::erase_if(m_entityRuns, [&](const auto& run) { return run.second.drawing == &drawing; });
    drawing.layerHandles.clear();
    drawing.released.clear();
}

// Gives every layer and entity a new handle, so handles from before find nothing and callers must
// ask again. With m_lastHandle at 1 and layers of 3 and 0 entities, the first layer gets 2, its
// entities 3 to 5 and the second layer 6. An empty layer gets no run.
void kxCadEngine::index(Drawing& drawing)
{
    forget(drawing);
    for (size_t l = 0; l < drawing.data.layers.size(); ++l) {
        const veCadHandle layer = nextHandle();
        drawing.layerHandles.push_back(layer);
        m_layers.emplace(layer, LayerRef{&drawing, l});
        drawing.released.push_back(0);
        // One run of handles for the layer's entities, not one entry each.
        const size_t count = drawing.data.layers[l].entities.size();
        if (count > 0) {
            m_entityRuns.emplace(m_lastHandle + 1, EntityRun{&drawing, l, 0, count});
            m_lastHandle += static_cast<veCadHandle>(count);
        }
    }
}

const kxCadEngine::EntityRun* kxCadEngine::runOf(veCadHandle handle, size_t& index) const
{
    // Runs are keyed by their first handle, so the only candidate is the last one starting at or
    // before the handle. With runs at 3 (3 entities) and 7 (2 entities), handle 5 steps back to 3
    // and has offset 2; handle 6 has offset 3, past that run's end, and finds nothing.
    auto found = m_entityRuns.upper_bound(handle);
    if (found == m_entityRuns.begin()) {
        return nullptr;
    }
    --found;
    const size_t offset = handle - found->first;
    if (offset >= found->second.count) {
        return nullptr;
    }
    index = found->second.entity + offset;
    return &found->second;
}

// The reverse of runOf, by a walk over the runs. The index counts from the layer's original first
// entity, released ones included. A layer can have several runs once polylines have been added,
// and an index that no run covers gives 0.
veCadHandle kxCadEngine::entityHandle(const Drawing* drawing, size_t layer, size_t index) const
{
    for (const auto& [first, run] : m_entityRuns) {
        if (run.drawing == drawing && run.layer == layer && index >= run.entity && index - run.entity < run.count) {
            return first + static_cast<veCadHandle>(index - run.entity);
        }
    }
    return 0;
}

// Frees a layer's entities from the front up to and including this one. With 2 already released
// and index 4, three are removed and released becomes 5. The runs stay as they are, so positions
// keep their meaning, and a call for an entity already released removes nothing.
void kxCadEngine::ReleaseEntitiesThrough(veCadHandle entity)
{
    size_t index = 0;
    const EntityRun* run = runOf(entity, index);
    if (run == nullptr) {
        return;
    }
    // The cached points may belong to an entity about to go, and would keep its memory in use
    // after it.
    if (m_flattenedEntity != 0) {
        m_flattenedEntity = 0;
        m_flattened.clear();
    }
    // A deque lets go of its front without moving the remaining entities.
    std::deque<DxfEntity>& entities = run->drawing->data.layers[run->layer].entities;
    size_t& released = run->drawing->released[run->layer];
    while (released <= index && !entities.empty()) {
        entities.pop_front();
        ++released;
        // The entities were made on the reading thread, in a heap of its own
        // that the design's objects, made on this one, never reuse: what is
        // given back is handed to the system in steps, or the process would
        // hold the drawing and the design at once all the same.
        if (++m_releasedSinceTrim == kReleasesPerTrim) {
            m_releasedSinceTrim = 0;
            malloc_trim(0);
        }
    }
}

int kxCadEngine::CadFileOpen(veCadHandle handle, int, const std::filesystem::path& path)
{
    Drawing* drawing = drawingOf(handle);
    if (drawing == nullptr) {
        m_lastError = "No drawing.";
        return 0;
    }
    // The callback answers through m_returnInt; the 1 set beforehand stands if it leaves that
    // alone.
    if (m_codepageCallback) {
        m_returnInt = 1;
        m_codepageCallback();
        m_codepage = m_returnInt;
    }
    // The old data goes before the reading starts, so that two drawings are not held at once.
    drawing->data = DxfDrawing{};
    m_cancelled = false;
    // The drawing is read into the heap, which cannot use the block pool's
    // emptied slabs: those of a design closed before go back to the system,
    // or they would stay resident beside the drawing and the new design.
    vdBlockPool::ReleaseEmptySlabs();
    // Any path without ".dwg" in it is read as DXF.
    const bool dwg = pathHasExtension(path, ".dwg");
    const bool read = readWatched(drawing->data, [&](DxfDrawing& data, std::string* error, DxfReadWatch* watch) {
        if (dwg) {
            return ReadDwgFile(path, data, error, watch, m_curveTolerance);
        }
        return ReadDxfFile(path, data, error, watch, m_curveTolerance);
    });
    // A failed read may have filled part of the data; the drawing is left empty rather than half
    // read.
    if (!read) {
        drawing->data = DxfDrawing{};
    }
    // Needed after a failed read too, as the old handles refer to layers that are gone.
    index(*drawing);
    return read ? 1 : 0;
}

// Without a progress display the reader runs on the calling thread with no watch. With one, this
// returns only after the worker has ended, because the worker writes to data, error and watch by
// reference.
bool kxCadEngine::readWatched(DxfDrawing& data, const DrawingReader& reader)
{
    if (m_progress == nullptr) {
        return reader(data, &m_lastError, nullptr);
    }
    // The reading goes to a worker thread; this thread shows how far it is,
    // keeps the window alive and passes Cancel on.
    DxfReadWatch watch;
    std::string error;
    // The async policy is required: a deferred task would never report ready to wait_for, and the
    // loop below would not end.
    std::future<bool> reading = std::async(std::launch::async, [&] {
        // An exception let out here would be thrown again by reading.get(); instead it becomes a
        // message and a false result, with the partly read data freed.
        try {
            return reader(data, &error, &watch);
        } catch (const std::bad_alloc&) {
            data = DxfDrawing{};
            error = "There is not enough memory to read the drawing.";
            return false;
        } catch (const std::exception&) {
            data = DxfDrawing{};
            error = "The file holds no drawing that can be read.";
            return false;
        }
    });
    // A report before the first wait: a bar asked for at once shows even
    // when the reading is quicker than one wait.
    do {
        const double total = static_cast<double>(watch.totalBytes.load());
        // Reading takes the first half of the bar: 30 of 120 bytes give 0.125. While the total is
        // still 0 the bar stays at 0, which also avoids dividing by zero.
        const double fraction = total > 0 ? 0.5 * static_cast<double>(watch.bytesRead.load()) / total : 0.0;
        // A false answer means Cancel. It only raises the flag for the reader; the loop goes on
        // until the worker has finished.
        if (!m_progress->Report(fraction)) {
            watch.stop = true;
        }
    } while (reading.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready);
    // m_lastError is set only after get(), so the two threads never use it at the same time.
    const bool read = reading.get();
    m_lastError = error;
    // Cancel pressed while the reading ended still stops the import.
    if (watch.stop) {
        data = DxfDrawing{};
        m_cancelled = true;
        return false;
    }
    return read;
}

// Counts what the layers still hold; released entities are no longer included.
size_t kxCadEngine::EntityCount(veCadHandle handle) const
{
    const Drawing* drawing = drawingOf(handle);
    size_t count = 0;
    if (drawing != nullptr) {
        for (const DxfLayer& layer : drawing->data.layers) {
            count += layer.entities.size();
        }
    }
    return count;
}

const ImportReport& kxCadEngine::SkippedObjects(veCadHandle handle) const
{
    // The function returns a reference, so an unknown handle needs an empty report that outlives
    // the call.
    static const ImportReport kNothing;
    const Drawing* drawing = drawingOf(handle);
    return drawing == nullptr ? kNothing : drawing->data.skipped;
}

int kxCadEngine::CadFileOpenMem(veCadHandle, int, const std::vector<uint8_t>&)
{
    m_lastError = "The drawing image of old design files cannot be read.";
    return 0;
}

// The drawing keeps its own handle, while its layer and entity handles from before stop working.
void kxCadEngine::CadFileNew(veCadHandle handle, int)
{
    Drawing* drawing = drawingOf(handle);
    if (drawing != nullptr) {
        drawing->data = DxfDrawing{};
        index(*drawing);
    }
}

int kxCadEngine::CadFileSaveAs(veCadHandle handle, int, const std::filesystem::path& path)
{
    Drawing* drawing = drawingOf(handle);
    if (drawing == nullptr) {
        m_lastError = "No drawing.";
        return 0;
    }
    // Version 3 is the engine's code for R2000.
    const DxfFileVersion version = m_dxfVersion == kDxfVersionR2000 ? DxfFileVersion::R2000 : DxfFileVersion::R12;
    // Writes what the drawing holds now, so released entities are not in the file. Any version
    // setting other than R2000 gives R12.
    return WriteDxfFile(path, drawing->data, &m_lastError, version) ? 1 : 0;
}

const kxCadEngine::LayerRef* kxCadEngine::layerOf(veCadHandle handle) const
{
    const auto found = m_layers.find(handle);
    return found == m_layers.end() ? nullptr : &found->second;
}

const DxfLayer* kxCadEngine::layerData(veCadHandle handle) const
{
    const LayerRef* ref = layerOf(handle);
    return ref == nullptr ? nullptr : &ref->drawing->data.layers[ref->layer];
}

const DxfEntity* kxCadEngine::entityOf(veCadHandle handle) const
{
    size_t index = 0;
    const EntityRun* run = runOf(handle, index);
    if (run == nullptr) {
        return nullptr;
    }
    const size_t released = run->drawing->released[run->layer];
    const std::deque<DxfEntity>& entities = run->drawing->data.layers[run->layer].entities;
    // The index counts from the original front, the deque from the first entity left. With 5
    // released and 3 left, index 6 is entities[1] and index 8 is past the end. Testing index <
    // released first keeps the unsigned subtraction from wrapping.
    return index < released || index - released >= entities.size() ? nullptr : &entities[index - released];
}

veCadHandle kxCadEngine::CadGetFirstLayer(veCadHandle handle)
{
    const Drawing* drawing = drawingOf(handle);
    return drawing == nullptr || drawing->layerHandles.empty() ? 0 : drawing->layerHandles.front();
}

veCadHandle kxCadEngine::CadGetNextLayer(veCadHandle handle, veCadHandle layer)
{
    const LayerRef* ref = layerOf(layer);
    // A layer of another drawing ends the walk just as the last layer does.
    if (ref == nullptr || ref->drawing->handle != handle || ref->layer + 1 >= ref->drawing->layerHandles.size()) {
        return 0;
    }
    return ref->drawing->layerHandles[ref->layer + 1];
}

int kxCadEngine::CadLayerGetName(veCadHandle layer, std::string& name)
{
    const DxfLayer* data = layerData(layer);
    name = data == nullptr ? std::string() : data->name;
    return data == nullptr ? 0 : 1;
}

// Gives the lowest of the indices 1 to 255 whose colour matches exactly. Other colours get numbers
// from 256 up, by their place in m_colours, which all drawings share: the first two become 256 and
// 257, and CadGetColor turns 257 back into m_colours[1]. New colours go at the end so that numbers
// given out keep their meaning. An unknown layer answers 7.
int kxCadEngine::CadLayerGetColor(veCadHandle layer)
{
    const DxfLayer* data = layerData(layer);
    if (data == nullptr) {
        return 7;
    }
    for (int i = 1; i <= 255; ++i) {
        if (DxfIndexColour(i) == data->colour) {
            return i;
        }
    }
    const auto found = std::find(m_colours.begin(), m_colours.end(), data->colour);
    if (found != m_colours.end()) {
        return 256 + static_cast<int>(found - m_colours.begin());
    }
    m_colours.push_back(data->colour);
    return 256 + static_cast<int>(m_colours.size()) - 1;
}

uint32_t kxCadEngine::CadGetColor(int index)
{
    if (index >= 256 && static_cast<size_t>(index - 256) < m_colours.size()) {
        return m_colours[static_cast<size_t>(index - 256)];
    }
    return DxfIndexColour(index);
}

int kxCadEngine::CadLayerGetVisible(veCadHandle layer)
{
    const DxfLayer* data = layerData(layer);
    return data != nullptr && data->visible ? 1 : 0;
}

int kxCadEngine::CadLayerGetLock(veCadHandle layer)
{
    const DxfLayer* data = layerData(layer);
    return data != nullptr && data->locked ? 1 : 0;
}

veCadHandle kxCadEngine::CadLayerGetFirstEntity(veCadHandle layer)
{
    // The first entity the layer still holds.
    const LayerRef* ref = layerOf(layer);
    // The released count is also the position of the first entity left. Once all are released no
    // run covers that position, and the answer is 0.
    return ref == nullptr ? 0 : entityHandle(ref->drawing, ref->layer, ref->drawing->released[ref->layer]);
}

// Works from the runs alone, so a caller may release an entity and still ask for the one after it.
// In a run of 3 starting at handle 3, handle 4 leads to 5; handle 5 is the run's last, so the
// layer's next position is looked up in the other runs.
veCadHandle kxCadEngine::CadLayerGetNextEntity(veCadHandle layer, veCadHandle entity)
{
    const LayerRef* ref = layerOf(layer);
    size_t index = 0;
    const EntityRun* run = runOf(entity, index);
    if (ref == nullptr || run == nullptr || run->drawing != ref->drawing || run->layer != ref->layer) {
        return 0;
    }
    // Within the run the next handle is the next entity's.
    return index + 1 - run->entity < run->count ? entity + 1 : entityHandle(ref->drawing, ref->layer, index + 1);
}

// Everything but a polyline counts as an arc here; ArcGetType then tells circles, arcs and paths
// apart.
int kxCadEngine::CadEntityGetType(veCadHandle entity)
{
    const DxfEntity* e = entityOf(entity);
    if (e == nullptr) {
        return 0;
    }
    return e->kind == DxfEntityKind::Polyline ? kEntityPolyline : kEntityArc;
}

// Turns n spans into n + 1 records: each holds a span's start point and its kind, and the last
// holds the end point and the closed flag. A line from (0, 0) to (10, 0) and a Bezier on to (10,
// 10) give a line record at (0, 0), a Bezier record at (10, 0) and an end record at (10, 10). Null
// means not a curve, no spans, too many for the 32-bit count, or no block made.
std::unique_ptr<veContourData> kxCadEngine::CurveGetPath(veCadHandle entity) const
{
    const DxfEntity* e = entityOf(entity);
    if (e == nullptr || e->kind != DxfEntityKind::Curve || e->curve.spans.empty() ||
        e->curve.spans.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 2)) {
        return nullptr;
    }
    const DxfCurve& curve = e->curve;
    const int32_t count = static_cast<int32_t>(curve.spans.size());
    std::unique_ptr<veContourData> block = veContourDataNew(count, curve.start.x, curve.start.y, 0.0);
    if (!block) {
        return nullptr;
    }
    DxfPathPoint from = curve.start;
    for (int32_t i = 0; i < count; ++i) {
        const DxfCurveSpan& span = curve.spans[static_cast<size_t>(i)];
        veContourRecord record = block->Record(i);
        record.SetPoint(from.x, from.y);
        if (span.bezier) {
            record.SetBezier({span.control1.x, span.control1.y}, {span.control2.x, span.control2.y});
        } else {
            record.SetLine();
        }
        from = span.end;
    }
    veContourRecord end = block->Record(count);
    end.SetEnd(e->closed);
    end.SetPoint(from.x, from.y);
    return block;
}

// EntityGetVer asks once per vertex, so the points of the last curve are kept instead of being
// worked out each time. The returned pointer holds only until another curve is asked for or the
// cache is cleared. A line followed by a Bezier gives 1 + 1 + 16 = 18 points.
const std::vector<DxfPathPoint>* kxCadEngine::curvePoints(veCadHandle entity)
{
    const DxfEntity* e = entityOf(entity);
    if (e == nullptr || e->kind != DxfEntityKind::Curve) {
        return nullptr;
    }
    if (m_flattenedEntity != entity) {
        m_flattened.clear();
        m_flattened.push_back(e->curve.start);
        DxfPathPoint from = e->curve.start;
        // Readers of vertex paths get each Bezier as 16 chords.
        constexpr int kChords = 16;
        for (const DxfCurveSpan& span : e->curve.spans) {
            if (span.bezier) {
                // Only the 15 inner points are computed; the span's end is added below exactly as
                // stored, so neighbouring spans meet without rounding error.
                for (int k = 1; k < kChords; ++k) {
                    const double t = static_cast<double>(k) / kChords, r = 1 - t;
                    // The four weights of a cubic Bezier, which add up to 1: at k = 8, t is 0.5
                    // and they are 0.125, 0.375, 0.375 and 0.125.
                    const double b0 = r * r * r, b1 = 3 * r * r * t, b2 = 3 * r * t * t, b3 = t * t * t;
                    m_flattened.push_back({b0 * from.x + b1 * span.control1.x + b2 * span.control2.x + b3 * span.end.x,
                                           b0 * from.y + b1 * span.control1.y + b2 * span.control2.y + b3 * span.end.y});
                }
            }
            m_flattened.push_back(span.end);
            from = span.end;
        }
        m_flattenedEntity = entity;
    }
    return &m_flattened;
}

int kxCadEngine::CadEntityGetID(veCadHandle entity)
{
    return entityOf(entity) == nullptr ? 0 : static_cast<int>(entity);
}

// CadAddPolyline copies the list and leaves it filled, so it must be cleared before the next
// polyline or the old vertices are used again.
void kxCadEngine::CadClearVertices()
{
    m_vertices.clear();
}

void kxCadEngine::CadAddVertex2(double x, double y, double z, double bulge, int, int)
{
    m_vertices.push_back({x, y, z, bulge});
}

// Adds the collected vertices as a polyline at the end of the drawing's first layer; fewer than
// two vertices add nothing and give 0.
int kxCadEngine::CadAddPolyline(veCadHandle handle, int closed, int)
{
    Drawing* drawing = drawingOf(handle);
    if (drawing == nullptr || m_vertices.size() < 2) {
        return 0;
    }
    DxfEntity polyline;
    polyline.kind = DxfEntityKind::Polyline;
    polyline.closed = closed != 0;
    polyline.vertices = m_vertices;
    // Indexing again is harmless while there is no layer, since no layer or entity handle can be
    // lost. Later additions must not do it, as every handle given out would stop working.
    if (drawing->data.layers.empty()) {
        drawing->data.layerNamed("0");
        index(*drawing);
    }
    auto& entities = drawing->data.layers.front().entities;
    entities.push_back(std::move(polyline));
    // Released entities count in the position: with 5 released and 3 held after the push, the new
    // one is at 7.
    const size_t index = drawing->released.front() + entities.size() - 1;
    const veCadHandle entity = nextHandle();
    // Handles only grow: the newest run grows when the entity follows on from it.
    const auto last = m_entityRuns.empty() ? m_entityRuns.end() : std::prev(m_entityRuns.end());
    // Both the handle and the position must follow on. A run from handle 3 with positions 0 to 2
    // takes in handle 6 at position 3; if a second layer already has handle 6, the polyline gets 7
    // and a run of its own.
    if (last != m_entityRuns.end() && last->second.drawing == drawing && last->second.layer == 0 &&
        last->first + last->second.count == entity && last->second.entity + last->second.count == index) {
        ++last->second.count;
    } else {
        m_entityRuns.emplace(entity, EntityRun{drawing, 0, index, 1});
    }
    return 1;
}

int kxCadEngine::PlineGetFit(veCadHandle)
{
    // Fitted polylines arrive as their fit's points: none is left fitted.
    return 0;
}

int kxCadEngine::PlineGetNumVers(veCadHandle entity)
{
    const DxfEntity* e = entityOf(entity);
    return e == nullptr || e->kind != DxfEntityKind::Polyline ? 0 : static_cast<int>(e->vertices.size());
}

int kxCadEngine::PlineGetClosed(veCadHandle entity)
{
    const DxfEntity* e = entityOf(entity);
    return e != nullptr && e->kind == DxfEntityKind::Polyline && e->closed ? 1 : 0;
}

void kxCadEngine::PlineGetVer(veCadHandle entity, int index, double& x, double& y, double& z)
{
    // Cleared first, so an unknown entity or an index out of range gives (0, 0, 0).
    x = y = z = 0;
    const DxfEntity* e = entityOf(entity);
    if (e == nullptr || index < 0 || static_cast<size_t>(index) >= e->vertices.size()) {
        return;
    }
    const DxfVertex& v = e->vertices[static_cast<size_t>(index)];
    x = v.x;
    y = v.y;
    z = v.z;
}

double kxCadEngine::PlineGetPrm(veCadHandle entity, int index)
{
    const DxfEntity* e = entityOf(entity);
    if (e == nullptr || index < 0 || static_cast<size_t>(index) >= e->vertices.size()) {
        return 0;
    }
    // The bulge belongs to the segment that starts at this vertex; 0, a straight one, is also the
    // answer for a bad index.
    return e->vertices[static_cast<size_t>(index)].bulge;
}

int kxCadEngine::ArcGetType(veCadHandle entity)
{
    const DxfEntity* e = entityOf(entity);
    if (e == nullptr) {
        return 0;
    }
    switch (e->kind) {
    case DxfEntityKind::Circle:
        return kArcCircle;
    case DxfEntityKind::Arc:
        return kArcArc;
    case DxfEntityKind::Path:
    // Paths and curves share one type. CurveGetPath tells them apart, as it gives null for a Path.
    case DxfEntityKind::Curve:
        return kArcPath;
    case DxfEntityKind::Polyline:
        break;
    }
    return 0;
}

void kxCadEngine::ArcGetCenter(veCadHandle entity, double& x, double& y, double& z)
{
    x = y = z = 0;
    const DxfEntity* e = entityOf(entity);
    if (e != nullptr && (e->kind == DxfEntityKind::Circle || e->kind == DxfEntityKind::Arc)) {
        x = e->centreX;
        y = e->centreY;
        z = e->centreZ;
    }
}

double kxCadEngine::ArcGetRadius(veCadHandle entity)
{
    const DxfEntity* e = entityOf(entity);
    return e != nullptr && (e->kind == DxfEntityKind::Circle || e->kind == DxfEntityKind::Arc) ? e->radius : 0;
}

void kxCadEngine::ArcGetStartPt(veCadHandle entity, double& x, double& y, double& z)
{
    x = y = z = 0;
    const DxfEntity* e = entityOf(entity);
    if (e == nullptr || (e->kind != DxfEntityKind::Circle && e->kind != DxfEntityKind::Arc)) {
        return;
    }
    // The stored angles run counterclockwise, so a clockwise arc starts where the sweep ends: with
    // start 0 and a sweep of 90 it starts at 90 and ends at 0. ArcGetEndPt is the mirror of this.
    // A circle starts at 0 degrees and ends at 360, the same point but for rounding.
    arcPoint(*e, e->kind == DxfEntityKind::Circle ? 0 : e->clockwise ? e->startAngle + arcSweep(*e) : e->startAngle, x, y, z);
}

void kxCadEngine::ArcGetMidPt(veCadHandle entity, double& x, double& y, double& z)
{
    x = y = z = 0;
    const DxfEntity* e = entityOf(entity);
    if (e == nullptr || (e->kind != DxfEntityKind::Circle && e->kind != DxfEntityKind::Arc)) {
        return;
    }
    // The middle is the same in either direction. It is taken from the sweep because a mean of the
    // angles fails across 0: start 350 with a sweep of 20 gives 360, while the mean of 350 and 10
    // is 180.
    arcPoint(*e, e->kind == DxfEntityKind::Circle ? 180 : e->startAngle + arcSweep(*e) / 2, x, y, z);
}

void kxCadEngine::ArcGetEndPt(veCadHandle entity, double& x, double& y, double& z)
{
    x = y = z = 0;
    const DxfEntity* e = entityOf(entity);
    if (e == nullptr || (e->kind != DxfEntityKind::Circle && e->kind != DxfEntityKind::Arc)) {
        return;
    }
    arcPoint(*e, e->kind == DxfEntityKind::Circle ? 360 : e->clockwise ? e->startAngle : e->startAngle + arcSweep(*e), x, y, z);
}

int kxCadEngine::EntityGetNumPaths(veCadHandle entity)
{
    const DxfEntity* e = entityOf(entity);
    if (e == nullptr) {
        return 0;
    }
    if (e->kind == DxfEntityKind::Curve) {
        return 1;
    }
    // Circles and arcs have no paths; they are read through the ArcGet functions.
    return e->kind == DxfEntityKind::Path ? static_cast<int>(e->paths.size()) : e->kind == DxfEntityKind::Polyline ? 1 : 0;
}

int kxCadEngine::EntityGetPathSize(veCadHandle entity, int path)
{
    const DxfEntity* e = entityOf(entity);
    if (e == nullptr || path < 0) {
        return 0;
    }
    if (e->kind == DxfEntityKind::Polyline) {
        return path == 0 ? static_cast<int>(e->vertices.size()) : 0;
    }
    if (e->kind == DxfEntityKind::Curve) {
        const std::vector<DxfPathPoint>* points = curvePoints(entity);
        // A curve's size is that of its flattened points, the same list EntityGetVer reads, so
        // sizes and indices agree.
        return path == 0 && points != nullptr ? static_cast<int>(std::min<size_t>(points->size(), INT32_MAX)) : 0;
    }
    if (e->kind == DxfEntityKind::Path && static_cast<size_t>(path) < e->paths.size()) {
        return static_cast<int>(e->paths[static_cast<size_t>(path)].size());
    }
    return 0;
}

void kxCadEngine::EntityGetVer(veCadHandle entity, int vertexIndex, double& x, double& y)
{
    x = y = 0;
    const DxfEntity* e = entityOf(entity);
    if (e == nullptr || vertexIndex < 0) {
        return;
    }
    size_t index = static_cast<size_t>(vertexIndex);
    if (e->kind == DxfEntityKind::Curve) {
        const std::vector<DxfPathPoint>* points = curvePoints(entity);
        if (points != nullptr && index < points->size()) {
            x = (*points)[index].x;
            y = (*points)[index].y;
        }
        return;
    }
    if (e->kind == DxfEntityKind::Polyline) {
        if (index < e->vertices.size()) {
            x = e->vertices[index].x;
            y = e->vertices[index].y;
        }
        return;
    }
    // The index runs on through all paths: with paths of 4 and 3 points, index 5 becomes 1 in the
    // second path. Past the last point the answer stays (0, 0).
    for (const auto& path : e->paths) {
        if (index < path.size()) {
            x = path[index].x;
            y = path[index].y;
            return;
        }
        index -= path.size();
    }
}

void kxCadEngine::RotatePoint(double& x, double& y, double, double centreX, double centreY, double, double angle,
                              int flag)
{
    // A flag other than 0 means the angle is already in radians; otherwise it is in degrees.
    const double radians = flag != 0 ? angle : angle * std::numbers::pi / 180;
    const double c = std::cos(radians), s = std::sin(radians);
    // Both offsets are taken before x is overwritten, since the new y needs the old x. Turning (2,
    // 0) by 90 degrees about (1, 0) gives (1, 1).
    const double dx = x - centreX, dy = y - centreY;
    x = centreX + dx * c - dy * s;
    y = centreY + dx * s + dy * c;
}

void kxCadEngine::ScalePoint(double& x, double& y, double, double baseX, double baseY, double, double factorX,
                             double factorY, double)
{
    // The base point stays where it is: x 5 with base 1 and factor 2 becomes 9. A negative factor
    // also mirrors.
    x = baseX + (x - baseX) * factorX;
    y = baseY + (y - baseY) * factorY;
}

void kxCadEngine::MirrorPoint(double& x, double& y, double, double value1, double value2, int flag)
{
    // Flag 0 mirrors x about value1, 1 mirrors y about value2, 2 does both, and any other flag
    // leaves the point alone. x 3 about 5 becomes 7.
    if (flag == 0 || flag == 2) {
        x = 2 * value1 - x;
    }
    if (flag == 1 || flag == 2) {
        y = 2 * value2 - y;
    }
}
