#pragma once
// The recent-file list of the File menu and the start page: four entries,
// newest first, kept in the profile section "Recent File List" as "File1"
// to "File4".

#include <string>
#include <vector>

class RecentFileList {
public:
    static constexpr int kSize = 4;

    void Load();
    void Save() const;
    // Puts the path first; an entry naming the same file moves up.
    void Add(std::string path);
    void Remove(int index);
    const std::vector<std::string>& Entries() const { return m_entries; }

private:
    std::vector<std::string> m_entries;
};
