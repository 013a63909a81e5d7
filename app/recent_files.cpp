/*
 * Keeps the list in memory and copies it from and to numbered profile keys. Add() and Remove()
 * change only the memory, so Save() must follow for a change to last.
 */
#include "app/recent_files.h"

#include <algorithm>

#include "core/app_profile.h"

namespace {
constexpr const char* kSection = "Recent File List";

std::string keyOf(int index)
{
    // Keys count from 1: index 0 is "File1".
    return "File" + std::to_string(index + 1);
}
}  // namespace

void RecentFileList::Load()
{
    m_entries.clear();
    for (int i = 0; i < kSize; ++i) {
        std::string path = GetAppProfileString(kSection, keyOf(i), "");
        // Blank slots are skipped, so later entries move up.
        if (!path.empty()) {
            m_entries.push_back(std::move(path));
        }
    }
}

void RecentFileList::Save() const
{
    for (int i = 0; i < kSize; ++i) {
        // Slots past the end are blanked, or removed entries would return at the next Load().
        WriteAppProfileString(kSection, keyOf(i), i < static_cast<int>(m_entries.size()) ? m_entries[i] : "");
    }
}

// By value: the path may be one of the entries (a recent file opened again).
void RecentFileList::Add(std::string path)
{
    if (path.empty()) {
        return;
    }
    m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), path), m_entries.end());
    m_entries.insert(m_entries.begin(), std::move(path));
    if (m_entries.size() > kSize) {
        m_entries.resize(kSize);
    }
}

void RecentFileList::Remove(int index)
{
    if (index >= 0 && index < static_cast<int>(m_entries.size())) {
        m_entries.erase(m_entries.begin() + index);
    }
}
