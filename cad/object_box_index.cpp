/*
 * Answers which objects may show in a box, in list order, using a uniform grid over their bounds.
 * Query rebuilds the grid when the list or its revision has changed, repeats the last answer for
 * the same request, and otherwise lets collect gather entry indexes. The cells lie in two flat
 * arrays: m_cellStarts gives each cell's range within m_cellEntries. Objects without a usable box
 * or spread over too many cells stay outside the grid and are looked at separately.
 */
#include "cad/object_box_index.h"

#include <algorithm>
#include <cmath>

#include "cad/cad_object.h"
#include "cad/cad_object_list.h"

namespace {
// About this many indexed objects share a cell: fewer cells cost tests of
// objects beside the view, more cost memory and cell walks.
constexpr double kObjectsPerCell = 2.0;
// An object spanning more cells than this stays out of the grid and is
// tested on every query (a frame round a whole sheet).
constexpr int64_t kMostCellsPerObject = 64;
// Past this share of the objects a query tests them one by one in order:
// gathering and sorting them from the cells would cost more.
constexpr double kLinearShare = 0.25;

bool meets(const geBox2& a, const geBox2& b)
{
    // Edges that only touch count as meeting: a box ending at x = 10 meets one starting at x = 10.
    return a.maxX >= b.minX && a.minX <= b.maxX && a.maxY >= b.minY && a.minY <= b.maxY;
}
}  // namespace

bool kxObjectBoxIndex::isCurrent(const kxCadObjectList& objects) const
{
    // Only the list's address and revision are compared. Bounds that change without a new revision
    // leave the old boxes in use here.
    return m_built && m_list == &objects && m_revision == objects.GetRevision();
}

void kxObjectBoxIndex::rebuild(const kxCadObjectList& objects)
{
    m_entries.clear();
    m_extent.Reset();
    m_outsideGrid.clear();
    m_cellStarts.clear();
    m_cellEntries.clear();
    m_entries.reserve(objects.GetObjects().size());
    for (kxCadObject* object : objects.GetObjects()) {
        Entry entry;
        entry.object = object;
        // An object that may draw outside its bounds, or whose bounds are empty or not finite, is
        // kept without a box. One infinite or NaN edge would otherwise spoil the extent and every
        // cell size derived from it.
        if (object->IsDrawnWithinBounds()) {
            const geBox2& box = object->GetBounds();
            if (!box.IsEmpty() && std::isfinite(box.minX) && std::isfinite(box.minY) && std::isfinite(box.maxX) &&
                std::isfinite(box.maxY)) {
                entry.box = box;
                m_extent.Extend(box);
            }
        }
        m_entries.push_back(entry);
    }
    // Stamps start at 0 and collect raises m_query before using it, so no entry looks visited in
    // the first query.
    m_lastQuery.assign(m_entries.size(), 0);
    m_query = 0;
    int indexed = 0;
    for (const Entry& entry : m_entries) {
        indexed += entry.box.IsEmpty() ? 0 : 1;
    }
    m_columns = 0;
    m_rows = 0;
    if (indexed > 0) {
        // Square-ish cells over the extent, about kObjectsPerCell objects each.
        const double width = std::max(m_extent.Width(), 0.0);
        const double height = std::max(m_extent.Height(), 0.0);
        // With 200 indexed objects over an extent of 200 by 50 this asks for 100 cells, the side
        // becomes 10, and the grid gets 20 columns and 5 rows.
        const double cells = std::max(1.0, indexed / kObjectsPerCell);
        double side = std::sqrt(width * height / cells);
        if (!(side > 0.0)) {
            side = std::max(width, height) / cells;
        }
        m_columns = side > 0.0 ? std::clamp(static_cast<int>(std::ceil(width / side)), 1, 4096) : 1;
        m_rows = side > 0.0 ? std::clamp(static_cast<int>(std::ceil(height / side)), 1, 4096) : 1;
        // The size is taken again from the rounded count, so the cells cover the extent exactly.
        // The 1.0 avoids dividing by zero on a flat side.
        m_cellWidth = width > 0.0 ? width / m_columns : 1.0;
        m_cellHeight = height > 0.0 ? height / m_rows : 1.0;
    }
    const auto cellRange = [this](const geBox2& box, int& column0, int& row0, int& column1, int& row1) {
        // A right edge on the extent's border computes to m_columns and is clamped into the last
        // cell. This needs at least one column and row, which holds because it is called only for
        // entries that have a box.
        column0 = std::clamp(static_cast<int>(std::floor((box.minX - m_extent.minX) / m_cellWidth)), 0, m_columns - 1);
        column1 = std::clamp(static_cast<int>(std::floor((box.maxX - m_extent.minX) / m_cellWidth)), 0, m_columns - 1);
        row0 = std::clamp(static_cast<int>(std::floor((box.minY - m_extent.minY) / m_cellHeight)), 0, m_rows - 1);
        row1 = std::clamp(static_cast<int>(std::floor((box.maxY - m_extent.minY) / m_cellHeight)), 0, m_rows - 1);
    };
    // Two passes: count each cell's entries, then fill them in list order.
    const size_t cellCount = static_cast<size_t>(m_columns) * static_cast<size_t>(m_rows);
    m_cellStarts.assign(cellCount + 1, 0);
    std::vector<bool> inGrid(m_entries.size(), false);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const geBox2& box = m_entries[i].box;
        if (box.IsEmpty()) {
            m_outsideGrid.push_back(static_cast<uint32_t>(i));
            continue;
        }
        int column0 = 0, row0 = 0, column1 = 0, row1 = 0;
        cellRange(box, column0, row0, column1, row1);
        // A box over 8 by 8 cells still goes into the grid; one over 9 by 8, which is 72 cells,
        // doesn't.
        if (int64_t(column1 - column0 + 1) * int64_t(row1 - row0 + 1) > kMostCellsPerObject) {
            m_outsideGrid.push_back(static_cast<uint32_t>(i));
            continue;
        }
        inGrid[i] = true;
        for (int row = row0; row <= row1; ++row) {
            for (int column = column0; column <= column1; ++column) {
                // Counted one slot further on, so that the running sum below turns the counts into
                // start offsets.
                ++m_cellStarts[static_cast<size_t>(row) * m_columns + column + 1];
            }
        }
    }
    // Counts of 2, 0 and 3 become starts 0, 2, 2, 5: the second cell is empty and the third holds
    // entries 2 to 4.
    for (size_t c = 0; c < cellCount; ++c) {
        m_cellStarts[c + 1] += m_cellStarts[c];
    }
    m_cellEntries.resize(cellCount > 0 ? m_cellStarts[cellCount] : 0);
    // One write cursor per cell, copied from the starts so that those stay intact; the final total
    // is left out.
    std::vector<uint32_t> filled(m_cellStarts.begin(), m_cellStarts.end() - (cellCount > 0 ? 1 : 0));
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (!inGrid[i]) {
            continue;
        }
        int column0 = 0, row0 = 0, column1 = 0, row1 = 0;
        // Must give the same cells as in the counting pass, or the cursors would run into the next
        // cell's range.
        cellRange(m_entries[i].box, column0, row0, column1, row1);
        for (int row = row0; row <= row1; ++row) {
            for (int column = column0; column <= column1; ++column) {
                m_cellEntries[filled[static_cast<size_t>(row) * m_columns + column]++] = static_cast<uint32_t>(i);
            }
        }
    }
    m_list = &objects;
    m_revision = objects.GetRevision();
    m_built = true;
    // The kept answer was drawn from the old entries.
    m_haveAnswer = false;
}

// Leaves the matching entry indexes in m_found in ascending order, which is the list order,
// whichever way they were gathered.
void kxObjectBoxIndex::collect(const geBox2& box)
{
    m_found.clear();
    // Entries out of the grid: always answered without a box, else by their box.
    for (const uint32_t i : m_outsideGrid) {
        if (m_entries[i].box.IsEmpty() || meets(m_entries[i].box, box)) {
            m_found.push_back(i);
        }
    }
    // Without columns there is no cell size to divide by and the clamps below would have an empty
    // range.
    if (m_columns == 0 || !meets(m_extent, box)) {
        return;
    }
    // The same rounding and clamping as cellRange in rebuild. The two must stay alike, or objects
    // at cell borders could be missed.
    const int column0 = std::clamp(static_cast<int>(std::floor((box.minX - m_extent.minX) / m_cellWidth)), 0, m_columns - 1);
    const int column1 = std::clamp(static_cast<int>(std::floor((box.maxX - m_extent.minX) / m_cellWidth)), 0, m_columns - 1);
    const int row0 = std::clamp(static_cast<int>(std::floor((box.minY - m_extent.minY) / m_cellHeight)), 0, m_rows - 1);
    const int row1 = std::clamp(static_cast<int>(std::floor((box.maxY - m_extent.minY) / m_cellHeight)), 0, m_rows - 1);
    size_t listed = 0;
    for (int row = row0; row <= row1; ++row) {
        const size_t first = static_cast<size_t>(row) * m_columns;
        // Cells of a row are adjacent in m_cellEntries, so two offsets give the row's total. An
        // object in several cells is counted several times, so the sum can exceed the number of
        // objects. With 1000 entries, more than 250 listed ones lead to the linear pass.
        listed += m_cellStarts[first + column1 + 1] - m_cellStarts[first + column0];
    }
    if (static_cast<double>(listed) > kLinearShare * static_cast<double>(m_entries.size())) {
        // Most of the drawing is in view: one pass in order, no sorting.
        m_found.clear();
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].box.IsEmpty() || meets(m_entries[i].box, box)) {
                m_found.push_back(static_cast<uint32_t>(i));
            }
        }
        return;
    }
    if (++m_query == 0) {
        // The stamps wrapped round: none may look taken.
        std::fill(m_lastQuery.begin(), m_lastQuery.end(), 0);
        m_query = 1;
    }
    // Marks where the ordered entries from outside the grid end and the unsorted ones from the
    // cells begin.
    const size_t outside = m_found.size();
    for (int row = row0; row <= row1; ++row) {
        const size_t first = static_cast<size_t>(row) * m_columns;
        for (uint32_t at = m_cellStarts[first + column0]; at < m_cellStarts[first + column1 + 1]; ++at) {
            const uint32_t i = m_cellEntries[at];
            // An object lies in each cell it covers; the stamp lets it through once per query
            // without clearing an array each time. It is set before the box test, so a rejected
            // object isn't tested again either.
            if (m_lastQuery[i] != m_query) {
                m_lastQuery[i] = m_query;
                // Sharing a cell doesn't mean overlapping, so the box itself still decides.
                if (meets(m_entries[i].box, box)) {
                    m_found.push_back(i);
                }
            }
        }
    }
    // Back into list order: the grid's part sorted, then merged with the
    // ordered entries out of the grid.
    std::sort(m_found.begin() + static_cast<std::ptrdiff_t>(outside), m_found.end());
    std::inplace_merge(m_found.begin(), m_found.begin() + static_cast<std::ptrdiff_t>(outside), m_found.end());
}

// Returns a reference to a member that a later call may refill, so callers who need the result
// longer must copy it.
const std::vector<kxCadObject*>& kxObjectBoxIndex::Query(const kxCadObjectList& objects, const geBox2& box,
                                                         double margin)
{
    if (!isCurrent(objects)) {
        rebuild(objects);
    }
    if (m_haveAnswer && box == m_lastBox && margin == m_lastMargin) {
        return m_answer;
    }
    m_answer.clear();
    // An empty box sets no limit: all objects are returned, in list order.
    if (box.IsEmpty()) {
        for (const Entry& entry : m_entries) {
            m_answer.push_back(entry.object);
        }
    } else {
        geBox2 grown = box;
        // A negative margin counts as 0, so the box never shrinks.
        grown.Inflate(std::max(margin, 0.0));
        collect(grown);
        m_answer.reserve(m_found.size());
        for (const uint32_t i : m_found) {
            m_answer.push_back(m_entries[i].object);
        }
    }
    // Stored as requested, before growing, because the check at the top compares the caller's own
    // values.
    m_lastBox = box;
    m_lastMargin = margin;
    m_haveAnswer = true;
    return m_answer;
}
