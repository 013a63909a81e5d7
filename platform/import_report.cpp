/*
 * Tallies what an import left out, by kind. Every count enters through skip(), which drops empty
 * kinds and zero counts, and sums and products stop at the largest 64-bit value.
 */
#include "platform/import_report.h"

#include <limits>

namespace {

// Counts come from files: a block placed a billion times over must not wrap.
uint64_t saturatingAdd(uint64_t a, uint64_t b)
{
    // Compares against the room left, because a + b itself could already have wrapped.
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

uint64_t saturatingMultiply(uint64_t a, uint64_t b)
{
    return b != 0 && a > std::numeric_limits<uint64_t>::max() / b ? std::numeric_limits<uint64_t>::max() : a * b;
}

}  // namespace

void ImportReport::skip(const std::string& kind, uint64_t count)
{
    if (kind.empty() || count == 0) {
        return;
    }
    uint64_t& total = m_skipped[kind];
    total = saturatingAdd(total, count);
}

void ImportReport::skipInPaperSpace(const std::string& kind, uint64_t count)
{
    // Tested before the suffix is added, which would hide an empty kind from skip().
    if (!kind.empty()) {
        skip(kind + " (in paper space)", count);
    }
}

void ImportReport::merge(const ImportReport& other, uint64_t times)
{
    for (const auto& [kind, count] : other.m_skipped) {
        // With times at 0 the product is 0 and skip() adds no entry.
        skip(kind, saturatingMultiply(count, times));
    }
}

uint64_t ImportReport::skippedCount() const
{
    uint64_t total = 0;
    for (const auto& entry : m_skipped) {
        total = saturatingAdd(total, entry.second);
    }
    return total;
}
