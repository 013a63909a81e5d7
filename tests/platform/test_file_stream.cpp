/*
 * Checks that what is written to a FileStream appears under its path only at commit, and that an
 * Archive loads back what it stored. Writing goes create, write, commit; a stream destroyed before
 * commit leaves the earlier file as it was. Loading past the last byte throws ArchiveError.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/file_stream.h"
#include "support/temp_dir.h"

namespace {

std::string contents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(FileStream, ArchiveRoundTripThroughAFile)
{
    TempDir dir;
    auto path = dir / "data.bin";
    FileStream out;
    ASSERT_TRUE(out.create(path));
    {
        // The block ends the storing archive before the stream is committed.
        Archive archive(out, Archive::Mode::Store);
        archive << int32_t{7} << std::string("text") << 2.5;
    }
    EXPECT_FALSE(std::filesystem::exists(path));  // not before commit
    ASSERT_TRUE(out.commit());
    // Four bytes for the int32_t, five for the string (one of length, four of text) and eight for
    // the double: 17.
    EXPECT_EQ(contents(path).size(), 4u + 5u + 8u);
    // A single entry means that no temporary is left beside the file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    FileStream in;
    ASSERT_TRUE(in.open(path));
    EXPECT_EQ(in.remaining(), 17u);
    Archive archive(in, Archive::Mode::Load);
    int32_t number = 0;
    std::string text;
    double value = 0;
    archive >> number >> text >> value;
    EXPECT_EQ(number, 7);
    EXPECT_EQ(text, "text");
    EXPECT_EQ(value, 2.5);
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_THROW(archive >> number, ArchiveError);
}

TEST(FileStream, UncommittedWriteLeavesTheOldFile)
{
    TempDir dir;
    auto path = dir / "keep.bin";
    std::ofstream(path, std::ios::binary) << "old";
    {
        FileStream out;
        ASSERT_TRUE(out.create(path));
        out.write("new contents", 12);
    }
    EXPECT_EQ(contents(path), "old");
    // Dropping the uncommitted stream has to clear away its temporary too.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    FileStream out;
    ASSERT_TRUE(out.create(path));
    out.write("new", 3);
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(contents(path), "new");
}

TEST(FileStream, LengthsBeyondTheFileFail)
{
    TempDir dir;
    auto path = dir / "short.bin";
    std::ofstream(path, std::ios::binary) << "\xFF\xFF\xFF\x00\x00\x00\x10" "abc";
    FileStream in;
    ASSERT_TRUE(in.open(path));
    Archive archive(in, Archive::Mode::Load);
    EXPECT_THROW(archive.ReadString(), ArchiveError);
}

TEST(FileStream, MissingFilesAndFolders)
{
    TempDir dir;
    FileStream stream;
    EXPECT_FALSE(stream.open(dir / "missing"));
    // A folder exists but can't be opened as a file.
    EXPECT_FALSE(stream.open(dir.path()));
    EXPECT_FALSE(stream.create(dir / "no-folder" / "x"));
    // The create before it failed, so there is nothing to commit.
    EXPECT_FALSE(stream.commit());
}

}  // namespace
