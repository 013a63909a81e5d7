#pragma once
// Lists the files of a folder, optionally of all its sub-folders too, that
// match a wildcard pattern ("*" and "?", letters without regard to case),
// and sorts them. Paths use "/"; trimming accepts "\" too. Times are file
// times: 100-ns ticks since 1601-01-01 UTC.

#include <cstdint>
#include <string>
#include <vector>

// File attribute bits as the listing reports them.
inline constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
inline constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x02;
inline constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;

struct utDirEntry {
    std::string path;  // folder + "/" + name
    bool isFolder = false;
    uint32_t attributes = 0;
    uint64_t created = 0;   // birth time, else the modification time
    uint64_t modified = 0;
    uint64_t size = 0;
};

class utDirRead {
public:
    enum SortKey { kByPath = 1, kByModified = 2, kBySize = 3 };

    utDirRead() = default;
    virtual ~utDirRead() = default;

    // Sets the root (separators trimmed); with sub-folders, appends every
    // folder below it, each after its own sub-folders (siblings by name
    // without regard to case); then the root itself. True.
    bool Read(const std::string& folder, bool withSubFolders);

    // For each folder of the list, appends one entry per matching item.
    // False when searching a folder failed part-way (entries kept). A
    // folder that does not exist yields nothing.
    bool FindFiles(const std::string& pattern, bool takeFiles = true, bool takeFolders = false);

    // 1 by path (without regard to case), 2 by modified time, 3 by size;
    // any other key leaves the order. True.
    bool Sort(int key, bool descending = false);
    void SortDirectories();
    // Empties the folder list (the entries stay).
    void Clear();

    std::string m_root;
    std::vector<std::string> m_folders;
    std::vector<utDirEntry> m_entries;

private:
    void gatherSubFolders(const std::string& folder);
};

// Removes trailing separators in place: while the text, without trailing
// white space, ends in its last "\" (or, when it has none, its last "/"),
// that character and what follows go. A lone "/" stays (the file-system root).
void utStripTrailingSeparators(std::string& path);

// Whether a file name matches a wildcard pattern ("*.*" matches every name).
bool utWildcardMatch(const std::string& pattern, const std::string& name);

// 100-ns ticks since 1601 of a time in seconds and nanoseconds since 1970.
uint64_t utFileTimeFromUnix(int64_t seconds, uint32_t nanoseconds);
