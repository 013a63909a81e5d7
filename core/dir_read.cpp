/*
 * Walks a folder tree, lists the items whose names match a wildcard, and sorts the result. Read
 * fills m_folders with the root and, on request, the folders below it; FindFiles then goes through
 * m_folders in its present order and appends to m_entries, which Sort rearranges. Read and
 * FindFiles add to what is already listed, so repeated calls accumulate, and Clear empties only
 * the folders. File-system errors come back as error codes and mostly mean fewer entries or zero
 * fields.
 */
#include "core/dir_read.h"

#include <sys/stat.h>
#include <fcntl.h>

#include <algorithm>
#include <filesystem>

#include "core/text_compare.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kTicksPerSecond = 10000000;
constexpr int64_t kSecondsFrom1601To1970 = 11644473600;

// Tests a fixed set of characters, so the locale has no influence and the bytes of multi-byte
// UTF-8 characters never count as white space.
bool isCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Decodes UTF-8 into case-folded code points, so that "?" stands for one character rather than one
// byte. A byte that starts no valid sequence, or a sequence cut off by the end of the text, is
// taken as a single value, so the loop always advances.
std::vector<char32_t> codePoints(const std::string& text)
{
    std::vector<char32_t> out;
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
        if (i + static_cast<size_t>(length) > text.size()) {
            length = 1;
        }
        // The mask keeps the payload bits of the lead byte. For the bytes C3 A9 the length is 2,
        // C3 & 1F gives 3, and (3 << 6) | 29 gives E9.
        char32_t value = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            value = (value << 6) | (static_cast<unsigned char>(text[i + static_cast<size_t>(k)]) & 0x3F);
        }
        out.push_back(utFoldCase(value));
        i += static_cast<size_t>(length);
    }
    return out;
}

// Classic wildcard matching with one backtrack point for the last "*".
bool match(const std::vector<char32_t>& pattern, const std::vector<char32_t>& name)
{
    size_t p = 0;
    size_t n = 0;
    size_t star = std::string::npos;
    size_t resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string::npos) {
            // Lets the last "*" swallow one more character and retries behind it. With "a*c" and
            // "abcc" the first "c" matches too early, so the star grows again until the final "c"
            // ends both texts.
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    // The name is used up, so what is left of the pattern can only match when it consists of
    // stars, which may stand for nothing.
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

struct Times {
    uint64_t created = 0;
    uint64_t modified = 0;
};

// Both times stay 0 when the query fails. The zero flags make statx follow a symbolic link, so the
// times are those of its target.
Times fileTimes(const std::string& path)
{
    Times times;
    struct statx info {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0) {
        return times;
    }
    times.modified = utFileTimeFromUnix(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);
    // Not every file system records a birth time; the returned mask tells whether the field was
    // filled.
    times.created = (info.stx_mask & STATX_BTIME) != 0
                        ? utFileTimeFromUnix(info.stx_btime.tv_sec, info.stx_btime.tv_nsec)
                        : times.modified;
    return times;
}

// The sub-folders of a folder, siblings by name without regard to case (the
// order a Windows file system lists them in). Symbolic links are not
// followed, so a link loop cannot make the walk endless.
std::vector<std::string> subFolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            names.push_back(it->path().filename().string());
        }
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return utCompareNoCase(a, b) < 0; });
    return names;
}

}  // namespace

// Shifts the epoch, then scales to ticks, dropping any remainder below 100 ns. Second 0 gives
// 116444736000000000; 250 ns more adds 2. Times before 1601 give 0, since the unsigned result
// cannot hold them.
uint64_t utFileTimeFromUnix(int64_t seconds, uint32_t nanoseconds)
{
    int64_t since1601 = seconds + kSecondsFrom1601To1970;
    if (since1601 < 0) {
        return 0;
    }
    return static_cast<uint64_t>(since1601) * kTicksPerSecond + nanoseconds / 100;
}

void utStripTrailingSeparators(std::string& path)
{
    for (;;) {
        // White space is trimmed on a copy only, so a path that ends in no separator keeps its
        // trailing blanks. "/jobs/ " becomes "/jobs", while "/jobs " is unchanged.
        std::string copy = path;
        while (!copy.empty() && isCSpace(copy.back())) {
            copy.pop_back();
        }
        size_t last = copy.rfind('\\');
        if (last == std::string::npos) {
            last = copy.rfind('/');
        }
        if (last == std::string::npos || last + 1 != copy.size() || copy == "/") {
            return;
        }
        path = copy.substr(0, last);
        if (path.empty() && copy[0] == '/') {
            path = "/";
            return;
        }
    }
}

bool utWildcardMatch(const std::string& pattern, const std::string& name)
{
    // Without this shortcut "*.*" would demand a dot and miss names such as "README".
    if (pattern == "*.*" || pattern == "*") {
        return true;
    }
    return match(codePoints(pattern), codePoints(name));
}

bool utDirRead::Read(const std::string& folder, bool withSubFolders)
{
    m_root = folder;
    utStripTrailingSeparators(m_root);
    if (withSubFolders) {
        gatherSubFolders(m_root);
    }
    m_folders.push_back(m_root);
    return true;
}

void utDirRead::gatherSubFolders(const std::string& folder)
{
    // Recurses before adding the folder itself, giving children-first order: a root holding "a",
    // which holds "x", lists "a/x", then "a", and Read adds the root last. An unreadable folder
    // yields no names and so ends its branch quietly.
    for (const std::string& name : subFolderNames(folder)) {
        std::string path = folder + "/" + name;
        gatherSubFolders(path);
        m_folders.push_back(path);
    }
}

bool utDirRead::FindFiles(const std::string& pattern, bool takeFiles, bool takeFolders)
{
    for (const std::string& listed : m_folders) {
        // Trims a copy because m_folders is public and may hold paths that did not come through
        // Read. A path that trims to nothing is skipped.
        std::string folder = listed;
        utStripTrailingSeparators(folder);
        if (folder.empty()) {
            continue;
        }
        std::error_code error;
        fs::directory_iterator it(folder, error);
        if (error) {
            continue;  // missing or unreadable: nothing found
        }
        std::vector<utDirEntry> found;
        for (fs::directory_iterator end; it != end; it.increment(error)) {
            std::error_code ignored;
            std::string name = it->path().filename().string();
            // This test follows symbolic links, so a link to a folder is reported as a folder here
            // although the sub-folder walk does not enter it.
            bool isFolder = it->is_directory(ignored);
            if ((isFolder && !takeFolders) || (!isFolder && !takeFiles) || !utWildcardMatch(pattern, name)) {
                continue;
            }
            utDirEntry entry;
            // The root already ends in its separator; joining as usual would give "//name".
            entry.path = folder == "/" ? "/" + name : folder + "/" + name;
            entry.isFolder = isFolder;
            entry.attributes = isFolder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
            if (!name.empty() && name[0] == '.') {
                entry.attributes |= FILE_ATTRIBUTE_HIDDEN;
            }
            fs::perms permissions = it->status(ignored).permissions();
            // Read-only reflects the owner's write bit, not whether the current user may write.
            if ((permissions & fs::perms::owner_write) == fs::perms::none) {
                entry.attributes |= FILE_ATTRIBUTE_READONLY;
            }
            Times times = fileTimes(entry.path);
            entry.created = times.created;
            entry.modified = times.modified;
            entry.size = isFolder ? 0 : static_cast<uint64_t>(it->file_size(ignored));
            // file_size returns the largest unsigned value on failure, which must not reach the
            // entry as a size.
            if (ignored) {
                entry.size = 0;
            }
            found.push_back(std::move(entry));
        }
        // Within a folder, names come in the order a Windows file system
        // lists them: by name, without regard to case.
        std::stable_sort(found.begin(), found.end(), [](const utDirEntry& a, const utDirEntry& b) {
            // Entries of one folder share the same path prefix, so comparing whole paths orders
            // them by name.
            return utCompareNoCase(a.path, b.path) < 0;
        });
        m_entries.insert(m_entries.end(), found.begin(), found.end());
        // Tested only after the insertion, so the entries found before the failure are kept; the
        // remaining folders are not searched.
        if (error) {
            return false;
        }
    }
    return true;
}

bool utDirRead::Sort(int key, bool descending)
{
    auto sortBy = [&](auto less) {
        // Descending swaps the arguments instead of reversing the list, so equal entries keep
        // their earlier order. Sorting by path and then by size descending leaves files of equal
        // size in path order.
        if (descending) {
            std::stable_sort(m_entries.begin(), m_entries.end(),
                             [&](const utDirEntry& a, const utDirEntry& b) { return less(b, a); });
        } else {
            std::stable_sort(m_entries.begin(), m_entries.end(), less);
        }
    };
    switch (key) {
    case kByPath:
        sortBy([](const utDirEntry& a, const utDirEntry& b) { return utCompareNoCase(a.path, b.path) < 0; });
        break;
    case kByModified:
        sortBy([](const utDirEntry& a, const utDirEntry& b) { return a.modified < b.modified; });
        break;
    case kBySize:
        sortBy([](const utDirEntry& a, const utDirEntry& b) { return a.size < b.size; });
        break;
    default:
        break;
    }
    return true;
}

// Replaces the children-first order of Read, and with it the order in which a later FindFiles
// visits the folders.
void utDirRead::SortDirectories()
{
    std::stable_sort(m_folders.begin(), m_folders.end(),
                     [](const std::string& a, const std::string& b) { return utCompareNoCase(a, b) < 0; });
}

void utDirRead::Clear()
{
    m_folders.clear();
}
