#pragma once
// What an import of a drawing left out, counted by the source's own name for
// each kind of object ("TEXT", "HATCH", "3DFACE", ...). The readers of
// drawings (DXF, DWG) fill one while they read; the importer gathers it and
// the document shows it in one message after the import.

#include <cstdint>
#include <map>
#include <string>

class ImportReport {
public:
    // Counts objects of a kind that were not imported; a count of 0 or an
    // empty kind changes nothing.
    void skip(const std::string& kind, uint64_t count = 1);
    // Counts objects of a kind left in paper space (a layout), which an
    // import of the model does not bring: "LINE (in paper space)".
    void skipInPaperSpace(const std::string& kind, uint64_t count = 1);
    // Adds every count of other, times the factor (a block's contents once
    // for each of its placements).
    void merge(const ImportReport& other, uint64_t times = 1);
    void clear() { m_skipped.clear(); }

    // Kinds in the order of their names, each with its count (never 0).
    const std::map<std::string, uint64_t>& skipped() const { return m_skipped; }
    // All skipped objects together (saturating, never wrapping round).
    uint64_t skippedCount() const;
    bool isEmpty() const { return m_skipped.empty(); }

    bool operator==(const ImportReport& other) const = default;

private:
    std::map<std::string, uint64_t> m_skipped;
};
