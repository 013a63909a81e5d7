/*
 * Writes compound storage files through utSSFile and checks them with an independent python
 * reader, by reading them back, and by opening damaged or foreign files. A wrapper is either
 * writing (Create, then CreateStorage and CreateStream) or reading (Open, then OpenStorage and
 * OpenStream), and both work relative to a current storage that CloseStorage moves back up. Many
 * tests start from the tree built by writeSample. A new file replaces the old one only once it is
 * closed, by Close or by the wrapper's destructor, so the scopes in these tests matter.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/ss_file.h"
#include "platform/archive.h"
#include "support/temp_dir.h"

namespace {

// Lists the file with python's olefile, which shares no code with utSSFile. Failures are returned
// as text rather than thrown, so the comparison in the test fails and shows the reason.
std::string runOlefileListing(const std::string& path)
{
    std::string script =
        "import olefile, sys\n"
        "ole = olefile.OleFileIO(sys.argv[1])\n"
        "for entry in sorted(ole.listdir(streams=True, storages=True)):\n"
        "    name = '/'.join(entry)\n"
        "    if ole.get_type(entry) == olefile.STGTY_STREAM:\n"
        "        data = ole.openstream(entry).read()\n"
        "        print('stream', name, len(data), data[:16].hex())\n"
        "    else:\n"
        "        print('storage', name)\n";
    TempDir dir;
    // The unnamed stream is destroyed at the end of the statement, so the script is complete on
    // disk before python starts.
    std::ofstream(dir / "list.py") << script;
    // The quotes keep a path with spaces together as one argument.
    std::string command = std::string(BRANTOL_PYTHON) + " '" + (dir / "list.py").string() + "' '" + path + "'";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return "cannot run python";
    }
    std::array<char, 256> buffer;
    // A line longer than the buffer arrives in several pieces, and appending them restores it.
    while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
        output += buffer.data();
    }
    // pclose waits for python and gives its exit status. Only standard output is captured, so a
    // traceback goes to the test's own error output.
    int status = pclose(pipe);
    return status == 0 ? output : "python failed: " + output;
}

void writeText(utSSFile& file, const std::string& name, const std::string& text)
{
    OleStreamFile stream;
    // ASSERT leaves only this helper; the calling test carries on with the failure recorded.
    ASSERT_TRUE(file.CreateStream(name, stream)) << name;
    {
        // The inner block ends the archive before the stream is closed, so the archive never
        // outlives the open stream it writes to.
        Archive archive(stream, Archive::Mode::Store);
        archive << text;
    }
    stream.Close();
}

// Returns a marker instead of failing, so tests can check for absent streams with the same call. A
// stream that opens but holds a bad string still throws.
std::string readText(utSSFile& file, const std::string& name)
{
    OleStreamFile stream;
    if (!file.OpenStream(name, stream)) {
        return "<missing>";
    }
    Archive archive(stream, Archive::Mode::Load);
    return archive.ReadString();
}

class SSFile : public testing::Test {
protected:
    // VersionData/Version, VectorData/{MaterialSize, Big, Inner/{Deep}},
    // Toolpaths (empty), and a stream at the root.
    std::string writeSample()
    {
        std::string path = (m_dir / "design.dqz").string();
        utSSFile file;
        EXPECT_TRUE(file.Create(path));
        EXPECT_TRUE(file.IsOpen());
        EXPECT_EQ(file.GetPath(), path);
        // Passing true makes the new storage current: the next stream lands inside it, and a
        // matching CloseStorage is needed to get back.
        EXPECT_TRUE(file.CreateStorage("VersionData", true));
        writeText(file, "Version", "v1");
        EXPECT_TRUE(file.CloseStorage());
        EXPECT_TRUE(file.CreateStorage("VectorData", true));
        writeText(file, "MaterialSize", "block");
        // Long enough to need the longer length prefix, and above the 4096 bytes below which
        // compound files keep streams in their mini stream, so both kinds of stream storage are
        // covered.
        writeText(file, "Big", std::string(10000, 'b'));
        EXPECT_TRUE(file.CreateStorage("Inner", true));
        writeText(file, "Deep", "deep");
        // The root counts as a level: root, VectorData, Inner.
        EXPECT_EQ(file.GetDepth(), 3u);
        EXPECT_TRUE(file.CloseStorage());
        EXPECT_TRUE(file.CloseStorage());
        // Without push: an empty storage, and the root stays current.
        EXPECT_TRUE(file.CreateStorage("Toolpaths", false));
        EXPECT_EQ(file.GetDepth(), 1u);
        writeText(file, "RootStream", "root");
        // The root cannot be closed this way. The call fails but leaves the file usable, as the
        // successful Close after it shows.
        EXPECT_FALSE(file.CloseStorage());
        EXPECT_TRUE(file.Close());
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(file.GetPath(), "");
        return path;
    }

    TempDir m_dir;
};

TEST_F(SSFile, IndependentReaderListsWhatWasWritten)
{
    std::string path = writeSample();
    // Lengths in the listing include the prefix: "root" takes 5 bytes. For Big, 10000 is 0x2710,
    // stored low byte first, hence ff 10 27 and 10003 bytes.
    EXPECT_TRUE(utIsStorageFile(path));
    // Texts are archive strings: a length byte, then the characters
    // (10000 characters take 0xFF and a 16-bit length).
    EXPECT_EQ(runOlefileListing(path),
              "stream RootStream 5 04726f6f74\n"
              "storage Toolpaths\n"
              "storage VectorData\n"
              "stream VectorData/Big 10003 ff102762626262626262626262626262\n"
              "storage VectorData/Inner\n"
              "stream VectorData/Inner/Deep 5 0464656570\n"
              "stream VectorData/MaterialSize 6 05626c6f636b\n"
              "storage VersionData\n"
              "stream VersionData/Version 3 027631\n");
}

TEST_F(SSFile, ReadsBack)
{
    std::string path = writeSample();
    utSSFile file;
    ASSERT_TRUE(file.Open(path));
    EXPECT_EQ(readText(file, "RootStream"), "root");
    ASSERT_TRUE(file.OpenStorage("vectordata"));  // names ignore case
    EXPECT_EQ(readText(file, "MaterialSize"), "block");
    EXPECT_EQ(readText(file, "Big"), std::string(10000, 'b'));
    EXPECT_EQ(readText(file, "Missing"), "<missing>");
    EXPECT_EQ(readText(file, "Inner"), "<missing>");  // a storage is no stream
    EXPECT_FALSE(file.OpenStorage("Big"));           // nor a stream a storage
    ASSERT_TRUE(file.OpenStorage("Inner"));
    EXPECT_EQ(readText(file, "Deep"), "deep");
    EXPECT_TRUE(file.CloseStorage());
    EXPECT_TRUE(file.CloseStorage());
    // Two storages were opened and two closed, so this third call meets the root.
    EXPECT_FALSE(file.CloseStorage());
    // Still open and usable at the root.
    ASSERT_TRUE(file.OpenStorage("Toolpaths"));
    EXPECT_TRUE(file.ListCurrentStorage().empty());
    EXPECT_TRUE(file.CloseStorage());
    ASSERT_TRUE(file.OpenStorage("VersionData"));
    EXPECT_EQ(readText(file, "Version"), "v1");
    // VersionData is still open here; Close needs no unwinding first.
    EXPECT_TRUE(file.Close());
    EXPECT_TRUE(file.Close());  // closing a closed wrapper succeeds
}

TEST_F(SSFile, StreamKnowsItsLengthSoBadLengthsFail)
{
    std::string path = (m_dir / "short.dqz").string();
    {
        utSSFile file;
        ASSERT_TRUE(file.Create(path));
        OleStreamFile stream;
        ASSERT_TRUE(file.CreateStream("S", stream));
        // The prefix announces far more text than the single 'x' behind it, so ReadString must
        // throw instead of trusting it.
        uint8_t bytes[] = {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x10, 'x'};
        stream.write(bytes, sizeof bytes);
        EXPECT_EQ(stream.GetLength(), sizeof bytes);
        // Closes just the stream. The file is completed when the wrapper leaves this block, and
        // the Open below depends on that.
        stream.Close();
    }
    utSSFile file;
    ASSERT_TRUE(file.Open(path));
    OleStreamFile stream;
    ASSERT_TRUE(file.OpenStream("S", stream));
    EXPECT_EQ(stream.GetLength(), 8u);
    Archive archive(stream, Archive::Mode::Load);
    EXPECT_THROW(archive.ReadString(), ArchiveError);
}

TEST_F(SSFile, OpenClosesTheFormerFileEvenWhenItFails)
{
    std::string path = writeSample();
    std::string text = (m_dir / "notes.txt").string();
    std::ofstream(text) << "plain text, long enough to not be mistaken for anything at all\n";
    utSSFile file;
    ASSERT_TRUE(file.Open(path));
    ASSERT_TRUE(file.OpenStorage("VectorData"));
    EXPECT_FALSE(file.Open(text));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetPath(), "");
    // Zero means not even a root is current, unlike the 1 of a freshly opened file.
    EXPECT_EQ(file.GetDepth(), 0u);
    EXPECT_FALSE(file.OpenStorage("VectorData"));
    EXPECT_FALSE(file.Open((m_dir / "missing.dqz").string()));
    ASSERT_TRUE(file.Open(path));
    // The wrapper works again after two failures and starts at the root; the earlier place in
    // VectorData is not remembered.
    EXPECT_EQ(file.GetDepth(), 1u);
}

TEST_F(SSFile, WhatIsNotAStorageFile)
{
    std::string text = (m_dir / "a.txt").string();
    std::ofstream(text) << std::string(1000, 'a');
    std::string header = (m_dir / "header-only").string();
    // Only the eight signature bytes, so a matching start alone must not be enough to count as a
    // storage file.
    std::ofstream(header, std::ios::binary) << "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    EXPECT_FALSE(utIsStorageFile(text));
    EXPECT_FALSE(utIsStorageFile((m_dir / "missing").string()));
    EXPECT_FALSE(utIsStorageFile(m_dir.path().string()));
    EXPECT_FALSE(utIsStorageFile(header));
    utSSFile file;
    EXPECT_FALSE(file.Open(header));
}

TEST_F(SSFile, BadNamesAndTwiceUsedNamesFail)
{
    std::string path = (m_dir / "names.dqz").string();
    utSSFile file;
    ASSERT_TRUE(file.Create(path));
    OleStreamFile stream;
    // The format has room for 32 UTF-16 units including the terminator, so 31 characters is the
    // longest name and 32 the first to fail.
    EXPECT_TRUE(file.CreateStorage(std::string(31, 'n'), false));
    EXPECT_FALSE(file.CreateStorage(std::string(32, 'n'), false));
    EXPECT_FALSE(file.CreateStorage("a/b", false));
    EXPECT_FALSE(file.CreateStorage("", false));
    EXPECT_TRUE(file.CreateStream("Data", stream));
    stream.Close();
    // Names are compared without case, and streams and storages share one set of names, so the
    // storage "data" is refused below as well.
    EXPECT_FALSE(file.CreateStream("DATA", stream));
    EXPECT_FALSE(file.CreateStorage("data", true));
    // Reading operations on a file being written fail.
    EXPECT_FALSE(file.OpenStorage(std::string(31, 'n')));
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.CreateStream("After", stream));
    // Create does not make missing parent folders.
    EXPECT_FALSE(file.Create((m_dir / "no-such-folder" / "x.dqz").string()));
}

TEST_F(SSFile, OldFileStandsUntilTheNewOneIsComplete)
{
    std::string path = writeSample();
    {
        // A new file is written to a temporary file and renamed only when
        // it is complete: until Close the old one stands.
        utSSFile file;
        ASSERT_TRUE(file.Create(path));
        writeText(file, "Other", "x");
        utSSFile reader;
        // Opened while the writer is unfinished, so it must still find VersionData, which only the
        // old file has. At the end of the block the reader is destroyed before the writer, so the
        // old file is no longer open when the new one takes its place.
        ASSERT_TRUE(reader.Open(path));
        EXPECT_TRUE(reader.OpenStorage("VersionData"));
    }
    utSSFile file;
    ASSERT_TRUE(file.Open(path));
    EXPECT_EQ(readText(file, "Other"), "x");
}

TEST_F(SSFile, StreamLeftOpenAtCloseIsStillWritten)
{
    std::string path = (m_dir / "open-stream.dqz").string();
    // Declared outside the block so that it outlives the wrapper that created it.
    OleStreamFile stream;
    {
        utSSFile file;
        ASSERT_TRUE(file.Create(path));
        ASSERT_TRUE(file.CreateStream("Late", stream));
        // Destroyed before the wrapper, being declared later, so the number is in the stream by
        // the time the file is completed.
        Archive archive(stream, Archive::Mode::Store);
        archive << int32_t{42};
    }
    // The wrapper is already gone; closing the stream now must neither fail nor disturb the
    // finished file.
    stream.Close();
    utSSFile file;
    ASSERT_TRUE(file.Open(path));
    OleStreamFile readBack;
    ASSERT_TRUE(file.OpenStream("Late", readBack));
    Archive archive(readBack, Archive::Mode::Load);
    int32_t value = 0;
    archive >> value;
    EXPECT_EQ(value, 42);
}

}  // namespace

namespace {

// Walks every storage and stream of an open file, reading each stream whole.
void readEverything(utSSFile& file, int depth = 0)
{
    // A damaged directory could make a storage contain itself, so the recursion stops after depths
    // 0 to 8.
    if (depth > 8) {
        return;
    }
    for (const CompoundEntry& entry : file.ListCurrentStorage()) {
        if (entry.isStorage) {
            if (file.OpenStorage(entry.name)) {
                readEverything(file, depth + 1);
                // Called only after a successful OpenStorage, which keeps the current storage in
                // step with the recursion.
                file.CloseStorage();
            }
        } else {
            OleStreamFile stream;
            if (file.OpenStream(entry.name, stream)) {
                std::vector<uint8_t> bytes(4096);
                // The data is thrown away; reading on until 0 makes the reader follow the whole
                // chain of a stream, damaged or not.
                while (stream.read(bytes.data(), bytes.size()) > 0) {
                }
            }
        }
    }
}

// Damaged design files are the reader's failure, never a crash: every
// single-byte change in the header and directory area either opens or
// does not, and whatever opens reads to the end.
TEST_F(SSFile, DamagedFilesDoNotCrashTheReader)
{
    std::string path = writeSample();
    std::ifstream in(path, std::ios::binary);
    std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(original.size(), 1024u);
    std::string damagedPath = (m_dir / "damaged.dqz").string();
    // A fixed seed gives the same damage on each run, so a failure can be repeated. The low bits
    // of such a generator repeat quickly, which is why the position and the new byte are taken
    // from higher ones.
    uint32_t state = 7;
    for (int round = 0; round < 400; ++round) {
        std::string damaged = original;
        state = state * 1103515245u + 12345u;
        size_t at = (state >> 8) % damaged.size();
        state = state * 1103515245u + 12345u;
        damaged[at] = static_cast<char>(state >> 16);
        if (round % 4 == 0) {
            // One round in four, starting with the first. The cut falls just before the changed
            // byte, so these rounds test a shortened but otherwise intact file, which is empty if
            // the position is 0.
            damaged.resize(at);  // truncated as well
        }
        std::ofstream(damagedPath, std::ios::binary | std::ios::trunc) << damaged;
        utSSFile file;
        // Either result is accepted. The test fails only if opening or reading crashes or lets an
        // exception escape.
        if (file.Open(damagedPath)) {
            readEverything(file);
        }
    }
}

}  // namespace
