#pragma once
// kxObjectBoxIndex: a uniform grid over the bounds of a list's objects, so a
// paint of a small part of a large drawing visits only the objects near it
// instead of every object of the layer. It answers in the list's order, so
// what is drawn is drawn in the same order as without it.
//
// The index is rebuilt when the list's revision moves: adding, removing and
// every OnChanged of a member (a move, a node edit) move it. Objects that do
// not promise to draw inside their bounds, and objects without bounds, are
// always answered.

#include <cstdint>
#include <vector>

#include "core/box2.h"

class kxCadObject;
class kxCadObjectList;

class kxObjectBoxIndex {
public:
    // The objects of the list that may draw inside the box (world units,
    // inclusive), in list order: every object whose bounds grown by margin
    // (world units, >= 0) meet the box, and every object that does not
    // promise to draw inside its bounds. An empty box answers every object.
    const std::vector<kxCadObject*>& Query(const kxCadObjectList& objects, const geBox2& box, double margin);

private:
    struct Entry {
        geBox2 box;
        kxCadObject* object = nullptr;
    };

    void rebuild(const kxCadObjectList& objects);
    void collect(const geBox2& box);
    bool isCurrent(const kxCadObjectList& objects) const;

    // Every object in list order; an empty box marks one that is always answered.
    std::vector<Entry> m_entries;
    // The union of the indexed boxes and the grid laid over it.
    geBox2 m_extent;
    int m_columns = 0;
    int m_rows = 0;
    double m_cellWidth = 0.0;
    double m_cellHeight = 0.0;
    // Compressed cells: the entries of cell c are m_cellEntries[m_cellStarts[c] .. m_cellStarts[c + 1]).
    std::vector<uint32_t> m_cellStarts;
    std::vector<uint32_t> m_cellEntries;
    // Entries kept out of the grid, in order: those always answered and
    // those spanning too many cells; both are tested one by one.
    std::vector<uint32_t> m_outsideGrid;
    // The query of each entry that last took it, so an entry met in several
    // cells is answered once.
    std::vector<uint32_t> m_lastQuery;
    uint32_t m_query = 0;
    std::vector<uint32_t> m_found;

    // What the index was built from, and the last answer.
    const kxCadObjectList* m_list = nullptr;
    uint64_t m_revision = 0;
    bool m_built = false;
    geBox2 m_lastBox;
    double m_lastMargin = -1.0;
    bool m_haveAnswer = false;
    std::vector<kxCadObject*> m_answer;
};
