/*
 * Tests reading a folder tree, filtering its entries by wildcard and sorting them, along with the
 * path, pattern and time helpers. The fixture builds a small tree on disk for each test. Read
 * collects the folders first, FindFiles then fills m_entries from those folders, and Sort
 * rearranges the entries. Paths are compared with the root replaced by R, so the expected lists do
 * not depend on where the temporary folder lies.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "core/dir_read.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Replaces the leading root by R, so with root /tmp/x the path /tmp/x/A/a.pp becomes R/A/a.pp. A
// path that does not begin with the root is kept whole and so shows up in a failed comparison.
std::vector<std::string> relative(const std::vector<std::string>& paths, const std::string& root)
{
    std::vector<std::string> out;
    for (const std::string& p : paths) {
        out.push_back(p.size() >= root.size() && p.compare(0, root.size(), root) == 0 ? "R" + p.substr(root.size())
                                                                                      : p);
    }
    return out;
}

std::vector<std::string> entryPaths(const utDirRead& read, const std::string& root)
{
    std::vector<std::string> paths;
    for (const utDirEntry& e : read.m_entries) {
        paths.push_back(e.path);
    }
    return relative(paths, root);
}

// Writes a file of exactly size bytes. The stream is a temporary, closed at the end of the
// statement, so the size is on disk before a test reads it.
void touch(const fs::path& path, size_t size)
{
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

class DirRead : public testing::Test {
protected:
    void SetUp() override
    {
        root = m_dir.path().string();
        fs::create_directories(m_dir / "b");
        fs::create_directories(m_dir / "A" / "A1");
        touch(m_dir / "one.PP", 30);
        touch(m_dir / "two.pp", 10);
        touch(m_dir / "notes.txt", 5);
        touch(m_dir / "A" / "a.pp", 20);
        touch(m_dir / "A" / "A1" / "deep.pp", 40);
        // A folder whose name matches *.pp, to show that a name match alone does not make an entry
        // a file.
        fs::create_directories(m_dir / "folder.pp");
    }

    TempDir m_dir;
    std::string root;
};

TEST_F(DirRead, FoldersComeAfterTheirSubFoldersAndTheRootLast)
{
    utDirRead read;
    // The two extra slashes must be gone from m_root, or the paths built on it would not match.
    EXPECT_TRUE(read.Read(root + "//", true));
    EXPECT_EQ(read.m_root, root);
    EXPECT_EQ(relative(read.m_folders, root),
              (std::vector<std::string>{"R/A/A1", "R/A", "R/b", "R/folder.pp", "R"}));
    utDirRead flat;
    flat.Read(root, false);
    EXPECT_EQ(relative(flat.m_folders, root), (std::vector<std::string>{"R"}));
    // Sorting turns the order round for parents and children: a folder now comes before its
    // sub-folders.
    read.SortDirectories();
    EXPECT_EQ(relative(read.m_folders, root),
              (std::vector<std::string>{"R", "R/A", "R/A/A1", "R/b", "R/folder.pp"}));
    read.Clear();
    EXPECT_TRUE(read.m_folders.empty());
}

TEST_F(DirRead, FindFilesMatchesWithoutCaseAndSkipsFolders)
{
    utDirRead read;
    read.Read(root, true);
    // The two flags ask for files and for folders. Entries follow the folder order of Read, so the
    // deepest file comes first and the files of the root last.
    EXPECT_TRUE(read.FindFiles("*.pp", true, false));
    EXPECT_EQ(entryPaths(read, root),
              (std::vector<std::string>{"R/A/A1/deep.pp", "R/A/a.pp", "R/one.PP", "R/two.pp"}));
    for (const utDirEntry& e : read.m_entries) {
        EXPECT_FALSE(e.isFolder);
        EXPECT_EQ(e.attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
        EXPECT_GT(e.modified, 116444736000000000ull);  // after 1970
        EXPECT_GT(e.created, 0u);
    }
    // Index 2 is one.PP, written with 30 bytes.
    EXPECT_EQ(read.m_entries[2].size, 30u);

    utDirRead folders;
    folders.Read(root, false);
    // The read was not recursive, so the sub-folders of the root are found but A1 inside A is not.
    // The names A and b also show that *.* needs no dot.
    folders.FindFiles("*.*", false, true);
    EXPECT_EQ(entryPaths(folders, root), (std::vector<std::string>{"R/A", "R/b", "R/folder.pp"}));
    EXPECT_TRUE(folders.m_entries[0].isFolder);
    EXPECT_NE(folders.m_entries[0].attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST_F(DirRead, SortKeys)
{
    // Modified times one second apart, oldest first: two, one, notes.
    auto now = fs::file_time_type::clock::now();
    // The times are set before the read so that the entries carry them. Gaps of ten seconds stay
    // distinct even on file systems that store times in steps of two seconds.
    fs::last_write_time(m_dir / "two.pp", now - std::chrono::seconds(30));
    fs::last_write_time(m_dir / "one.PP", now - std::chrono::seconds(20));
    fs::last_write_time(m_dir / "notes.txt", now - std::chrono::seconds(10));
    utDirRead read;
    read.Read(root, false);
    read.FindFiles("*", true, false);
    auto found = entryPaths(read, root);
    EXPECT_TRUE(read.Sort(7));  // unknown key: order unchanged
    EXPECT_EQ(entryPaths(read, root), found);
    // The second argument true means descending, so the newest file comes first.
    read.Sort(utDirRead::kByModified, true);
    EXPECT_EQ(entryPaths(read, root), (std::vector<std::string>{"R/notes.txt", "R/one.PP", "R/two.pp"}));
    read.Sort(utDirRead::kByModified, false);
    EXPECT_EQ(entryPaths(read, root), (std::vector<std::string>{"R/two.pp", "R/one.PP", "R/notes.txt"}));
    // Ascending sizes are 5, 10 and 30 bytes.
    read.Sort(utDirRead::kBySize, false);
    EXPECT_EQ(entryPaths(read, root), (std::vector<std::string>{"R/notes.txt", "R/two.pp", "R/one.PP"}));
    read.Sort(utDirRead::kByPath, true);
    EXPECT_EQ(entryPaths(read, root), (std::vector<std::string>{"R/two.pp", "R/one.PP", "R/notes.txt"}));
}

TEST_F(DirRead, MissingFolderYieldsNothing)
{
    utDirRead read;
    // A folder that does not exist is no error for FindFiles, which returns true and finds
    // nothing.
    read.Read(root + "/missing", true);
    EXPECT_TRUE(read.FindFiles("*.*"));
    EXPECT_TRUE(read.m_entries.empty());
    // An empty folder name in the list must not make the search fail either.
    read.m_folders.push_back("");
    EXPECT_TRUE(read.FindFiles("*.*"));
}

TEST(StripTrailingSeparators, Table)
{
    struct Case {
        std::string in;
        std::string out;
    };
    // A backslash anywhere in the path makes it the only separator that is stripped. Trailing
    // spaces go only when a separator stands before them, and a lone slash stays because it is the
    // root.
    const Case cases[] = {
        {"C:\\data\\\\", "C:\\data"},
        {"C:\\data\\sub/", "C:\\data\\sub/"},  // has a backslash: the slash stays
        {"/home/user//", "/home/user"},
        {"/home/user", "/home/user"},
        {"folder\\  ", "folder"},
        {"folder  ", "folder  "},
        {"/", "/"},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string path = c.in;
        utStripTrailingSeparators(path);
        EXPECT_EQ(path, c.out) << "'" << c.in << "'";
    }
}

TEST(Wildcard, Table)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // Case is ignored and ? stands for exactly one character. The pattern must cover the whole
    // name: a*b*c fails on aXXbYY because nothing is left to match the c.
    const Case cases[] = {
        {"*.pp", "Mach3.PP", true},  {"*.pp", "x.ppx", false}, {"*.*", "noext", true},
        {"?.lua", "a.lua", true},    {"?.lua", "ab.lua", false}, {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},  {"*", "", true},          {"\xC3\x89t\xC3\xA9*", "\xC3\xA9T\xC3\x89.txt", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utWildcardMatch(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
    }
}

TEST(FileTime, UnixEpochIn1601Ticks)
{
    EXPECT_EQ(utFileTimeFromUnix(0, 0), 116444736000000000ull);
    // A tick is 100 nanoseconds, so one second adds 10000000 ticks and 500 nanoseconds add 5.
    EXPECT_EQ(utFileTimeFromUnix(1, 500), 116444736010000005ull);
    // One second before the start of 1601 would be negative, which an unsigned count cannot hold,
    // so the result stops at 0.
    EXPECT_EQ(utFileTimeFromUnix(-11644473601, 0), 0u);
}

}  // namespace
