/*
 * Saves and loads whole tool databases as real files in a temporary folder and compares both the
 * tools and the bytes. Damaged, later-version and missing files show which tools survive a load,
 * which message appears, and when a following save to the same path is refused. The save tests
 * also check that a target reached by links is updated in place and that a failed save leaves no
 * extra files. The last test ties the starter tools built in code to the database file kept in the
 * source tree.
 */
#include "machining/tool_database.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "core/contour_data.h"
#include "machining/tool_shapes.h"
#include "record_bytes.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"
#include "tool_fixtures.h"
#include "support/file_contents.h"

using toolfix::cuttingData;

namespace {

// One tool of every shape, some with names, locks and parameters.
std::vector<std::unique_ptr<mcTool>> everyShape()
{
    std::vector<std::unique_ptr<mcTool>> tools;
    // Taking the shapes from the shared case table means that a shape added there is saved and
    // loaded here too.
    for (const toolfix::ShapeCase& shape : toolfix::shapeCases())
        tools.push_back(shape.make(cuttingData(6.0, true)));
    // The profile is half of the cutter's outline: its widest x is 2, which matches the diameter
    // of 4 given to the form tool.
    auto profile = veContourDataFromPoints({{0, 0}, {2, 1}, {2, 8}, {0, 8}});
    tools.push_back(std::make_unique<mcFormTool>(*profile, cuttingData(4.0, true, "Ogee")));
    // An inch tool among millimetre ones shows that units are kept per tool. Its name holds a
    // character outside ASCII, so the name's conversion to and from the file is exercised as well.
    tools.push_back(std::make_unique<mcEndMillTool>(cuttingData(0.25, false, "Quarter inch \xC2\xBD")));
    // Indexes 1 and 2 exist only if the case table gives at least one shape, as two more tools are
    // added after it.
    tools[1]->SetLocked(true);
    tools[2]->Parameters().SetDouble("Wear", 0.05);
    return tools;
}

void expectSameTools(const std::vector<std::unique_ptr<mcTool>>& read,
                     const std::vector<std::unique_ptr<mcTool>>& written)
{
    // The sizes must agree before the loop indexes both lists. A failed ASSERT leaves this helper
    // only; the calling test goes on.
    ASSERT_EQ(read.size(), written.size());
    for (size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(written[i]->GetDescription());
        // The properties are compared one by one as well as through IsEqual, so that a failure
        // names the property that differs.
        EXPECT_EQ(read[i]->GetRuntimeClass(), written[i]->GetRuntimeClass());
        EXPECT_EQ(read[i]->GetType(), written[i]->GetType());
        EXPECT_EQ(read[i]->GetId(), written[i]->GetId());
        EXPECT_EQ(read[i]->GetRadius(), written[i]->GetRadius());
        EXPECT_EQ(read[i]->GetHeight(), written[i]->GetHeight());
        EXPECT_TRUE(read[i]->Data().IsSameAs(written[i]->Data()));
        EXPECT_EQ(read[i]->IsLocked(), written[i]->IsLocked());
        EXPECT_TRUE(read[i]->IsEqual(written[i].get()));
        // Checked first because the next line dereferences the profile.
        ASSERT_NE(read[i]->GetProfile(), nullptr);
        EXPECT_TRUE(read[i]->GetProfile()->IsEqual(written[i]->GetProfile(), 1e-12));
        // This compares whether a parameter list is present, not what it holds. The byte
        // comparison in the first test covers the contents.
        EXPECT_EQ(read[i]->GetParameters() != nullptr, written[i]->GetParameters() != nullptr);
    }
}

}  // namespace

TEST(ToolDatabase, EveryShapeSavesAndLoadsBack)
{
    TempDir dir;
    RecordingMessageService messages;
    mcToolDatabase database;
    database.Tools() = everyShape();
    const auto path = dir / "tools.tool_db";
    ASSERT_TRUE(database.SaveToolDatabase(path));
    const std::vector<uint8_t> bytes = testfile::readBytes(path);
    // The file is exactly the output of ToBytes, with nothing before or after it. Other tests rely
    // on this when they build files from altered ToBytes results.
    EXPECT_EQ(bytes, database.ToBytes());

    mcToolDatabase loaded;
    loaded.LoadToolDatabase(path);
    EXPECT_TRUE(messages.shown.empty());
    expectSameTools(loaded.Tools(), database.Tools());
    EXPECT_EQ(loaded.ToBytes(), bytes) << "saved again byte for byte";

    // Loading appends to the list.
    loaded.LoadToolDatabase(path);
    // A caller that wants to reload has to clear the list first, or each tool is there twice.
    EXPECT_EQ(loaded.Tools().size(), 2 * database.Tools().size());
}

TEST(ToolDatabase, EmptyOldAndMissingFiles)
{
    TempDir dir;
    RecordingMessageService messages;
    {
        mcToolDatabase missing;
        // A missing file counts as an empty database: no message is shown, and the path is not
        // barred from a later save.
        missing.LoadToolDatabase(dir / "none.tool_db");
        EXPECT_TRUE(missing.Tools().empty());
        EXPECT_FALSE(missing.IsSaveRefused(dir / "none.tool_db"));
        ASSERT_TRUE(missing.SaveToolDatabase(dir / "none.tool_db"));
        // An empty database is eight bytes, the version 2 and the count 0.
        EXPECT_EQ(testfile::readBytes(dir / "none.tool_db"), RecordBytes().i32(2).i32(0).data);
    }
    mcToolDatabase empty;
    empty.LoadToolDatabase(dir / "none.tool_db");
    EXPECT_TRUE(empty.Tools().empty());

    // A version-1 file has the same layout.
    mcToolDatabase database;
    database.Tools() = everyShape();
    std::vector<uint8_t> version1 = database.ToBytes();
    // The version is a little-endian 32-bit number at the start, so changing its first byte from 2
    // to 1 makes a version-1 file.
    version1[0] = 1;
    testfile::writeBytes(dir / "old.tool_db", version1);
    mcToolDatabase old;
    old.LoadToolDatabase(dir / "old.tool_db");
    expectSameTools(old.Tools(), database.Tools());
    EXPECT_TRUE(messages.shown.empty());
}

TEST(ToolDatabase, LaterVersionIsRefusedAndTheFileKept)
{
    TempDir dir;
    RecordingMessageService messages;
    mcToolDatabase source;
    source.Tools() = everyShape();
    std::vector<uint8_t> later = source.ToBytes();
    // Version 3 is the first one above the version that the writer produces.
    later[0] = 3;
    const auto path = dir / "later.tool_db";
    testfile::writeBytes(path, later);

    mcToolDatabase database;
    database.LoadToolDatabase(path);
    EXPECT_TRUE(database.Tools().empty());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].kind, MessageKind::Plain);
    EXPECT_EQ(messages.shown[0].text, "ERROR: Tooldatabase written by later version of program");
    EXPECT_EQ(messages.shown[0].style, MB_OK);

    EXPECT_TRUE(database.IsSaveRefused(path));
    // The refusal is tied to the file and not to the spelling of its path. With a plain text
    // comparison the added "." would let the save through and overwrite the newer file.
    EXPECT_TRUE(database.IsSaveRefused(dir.path() / "." / "later.tool_db")) << "the same file by another name";
    EXPECT_FALSE(database.SaveToolDatabase(path));
    EXPECT_EQ(messages.shown.size(), 1u) << "the form tells the user";
    EXPECT_EQ(testfile::readBytes(path), later);

    // This is the user's consent to lose the file's contents. Nothing was loaded, so the save that
    // follows replaces the tools with an empty database.
    database.AllowSaveOver();
    EXPECT_TRUE(database.SaveToolDatabase(path));
    EXPECT_EQ(testfile::readBytes(path), RecordBytes().i32(2).i32(0).data);
}

TEST(ToolDatabase, DamagedThirdToolKeepsTheFirstTwo)
{
    TempDir dir;
    mcToolDatabase source;
    // The end mill comes last because its record then ends the file, and the offsets below can be
    // counted back from the end.
    source.Tools().push_back(std::make_unique<mcBallNoseTool>(cuttingData(6.0, true)));
    source.Tools().push_back(std::make_unique<mcVBitTool>(90.0, cuttingData(12.0, true)));
    source.Tools().push_back(std::make_unique<mcEndMillTool>(cuttingData(3.0, true)));
    const std::vector<uint8_t> good = source.ToBytes();

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t toolsRead;
    };
    std::vector<uint8_t> laterShape = good;
    laterShape[good.size() - 4] = 7;  // the end mill's own record version
    std::vector<uint8_t> badProfile = good;
    // The end mill's profile block: its length word no longer matches.
    const std::span<const uint8_t> profile = source.Tools()[2]->GetProfile()->Bytes();
    // Behind the profile block lie 2 bytes, 16 bytes and the 4-byte shape version. A field added
    // to the record after the profile must be added to this sum, or the flipped bit lands
    // elsewhere.
    const size_t profileAt = good.size() - 4 - 2 - 16 - profile.size();
    badProfile[profileAt] ^= 0x10;
    // Three kinds of damage fall inside the third tool, so two tools are kept. In the last case
    // the count at offset 4 is raised from 3 to 4: all three tools are whole, and reading fails on
    // the fourth.
    const Case cases[] = {
        {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 40), 2},
        {"later shape record", laterShape, 2},
        {"bad profile block", badProfile, 2},
        {"count beyond the tools", [&] {
             std::vector<uint8_t> more = good;
             more[4] = 4;
             return more;
         }(),
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = dir / "damaged.tool_db";
        testfile::writeBytes(path, c.bytes);
        // A fresh recorder per case lets the count of one message be checked each time.
        RecordingMessageService messages;
        mcToolDatabase database;
        database.LoadToolDatabase(path);
        // An ASSERT, because the next lines index the first two tools.
        ASSERT_EQ(database.Tools().size(), c.toolsRead);
        EXPECT_TRUE(database.Tools()[0]->IsEqual(source.Tools()[0].get()));
        EXPECT_TRUE(database.Tools()[1]->IsEqual(source.Tools()[1].get()));
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].kind, MessageKind::Plain);
        EXPECT_EQ(messages.shown[0].text, "Failed to load tool database from file\n" + path.string());

        // The file on disk is left alone; another file can still be written.
        EXPECT_FALSE(database.SaveToolDatabase(path));
        EXPECT_EQ(testfile::readBytes(path), c.bytes);
        // The refusal covers the damaged path alone, so the tools that were read can be saved
        // elsewhere.
        EXPECT_TRUE(database.SaveToolDatabase(dir / "copy.tool_db"));
        // Neither the refused save nor the successful one adds a box to the one from loading.
        EXPECT_EQ(messages.shown.size(), 1u);
    }
}

// A database reached through symbolic links (one relative, one absolute,
// the file in another folder) is saved over the file they point to: the
// links stay links and no temporary file is left in either folder.
TEST(ToolDatabase, SavedThroughALinkUpdatesTheLinkedFile)
{
    TempDir dir;
    RecordingMessageService messages;
    std::filesystem::create_directory(dir / "shared");
    std::filesystem::create_directory(dir / "machine");
    const auto real = dir / "shared" / "tools.tool_db";
    mcToolDatabase old;
    old.Tools() = everyShape();
    // The file starts with one tool, so the longer list saved through a link must visibly change
    // it.
    old.Tools().resize(1);
    ASSERT_TRUE(old.SaveToolDatabase(real));
    const auto relative = dir / "machine" / "relative.tool_db";
    const auto absolute = dir / "machine" / "absolute.tool_db";
    // A relative target is resolved from the link's own folder, machine, and not from the working
    // directory of the test.
    std::filesystem::create_symlink("../shared/tools.tool_db", relative);
    // This link points to the other link, so a save through it has to follow two steps to reach
    // the real file.
    std::filesystem::create_symlink(relative, absolute);

    for (const auto& link : {relative, absolute}) {
        SCOPED_TRACE(link.filename().string());
        mcToolDatabase database;
        database.Tools() = everyShape();
        // One tool fewer than in the first round. With equal contents the second round would pass
        // even if nothing were written.
        if (link == absolute)
            database.Tools().pop_back();
        ASSERT_TRUE(database.SaveToolDatabase(link));
        EXPECT_TRUE(std::filesystem::is_symlink(relative));
        EXPECT_TRUE(std::filesystem::is_symlink(absolute));
        EXPECT_EQ(testfile::readBytes(real), database.ToBytes());
        mcToolDatabase loaded;
        loaded.LoadToolDatabase(link);
        expectSameTools(loaded.Tools(), database.Tools());
        // The shared folder may hold the database alone, and the machine folder just the two
        // links. A leftover temporary file would raise one of the counts.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "shared"), {}), 1);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "machine"), {}), 2);
    }
    EXPECT_TRUE(messages.shown.empty());
}

TEST(ToolDatabase, FailedSaveShowsTheMessageAndKeepsTheOldFile)
{
    TempDir dir;
    RecordingMessageService messages;
    mcToolDatabase database;
    database.Tools() = everyShape();
    // The save does not create missing folders; it fails and names the full path in its message.
    const auto missingFolder = dir / "no such folder" / "tools.tool_db";
    EXPECT_FALSE(database.SaveToolDatabase(missingFolder));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Failed to save tool database to file\n" + missingFolder.string());

    // A target that is a folder cannot be replaced; the folder stays.
    const auto folder = dir / "folder.tool_db";
    std::filesystem::create_directory(folder);
    // The file inside makes the folder non-empty, so it cannot be replaced by a rename and its
    // contents show whether it was touched.
    std::ofstream(folder / "inside") << "kept";
    EXPECT_FALSE(database.SaveToolDatabase(folder));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(std::filesystem::exists(folder / "inside"));
    // The one entry is the folder itself. The count also shows that the first failed save did not
    // create its missing folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "no temporary file is left behind";
}

TEST(ToolDatabase, ShippedStarterDatabase)
{
    // The path leads into the source tree and not to a temporary copy, so the file checked is the
    // one kept with the sources.
    const std::filesystem::path shipped =
        std::filesystem::path(BRANTOL_SOURCE_DIR) / "data" / "ToolDatabase" / "tools.tool_db";
    mcToolDatabase starter;
    starter.Tools() = mcMakeStarterTools();
    // Regenerate with BRANTOL_WRITE_STARTER_TOOLS=1 after changing the starter set.
    if (std::getenv("BRANTOL_WRITE_STARTER_TOOLS") != nullptr) {
        // With the variable set the test rewrites the kept file and then checks what it wrote;
        // without it the file is only read.
        ASSERT_TRUE(starter.SaveToolDatabase(shipped));
    }
    RecordingMessageService messages;
    mcToolDatabase loaded;
    loaded.LoadToolDatabase(shipped);
    EXPECT_TRUE(messages.shown.empty());
    ASSERT_EQ(loaded.Tools().size(), starter.Tools().size());
    // The loop below runs over the loaded tools and indexes this array, so a tool added to the
    // starter set needs its name added here in the same position.
    const char* names[] = {"End Mill (3 mm)",     "End Mill (6 mm)",     "Ball Nose 6mm Dia",
                           "V-Bit (90 deg 12 mm)", "V-Bit (60 deg 12 mm)", "Drill - 6mm Dia"};
    for (size_t i = 0; i < loaded.Tools().size(); ++i) {
        const mcTool& tool = *loaded.Tools()[i];
        SCOPED_TRACE(names[i]);
        EXPECT_STREQ(tool.GetName(), names[i]);
        EXPECT_TRUE(tool.IsEqual(starter.Tools()[i].get()));
        mcToolData data = tool.Data();
        EXPECT_TRUE(data.Validate(false, true, true, nullptr)) << "a new user can cut with every tool";
        // Each id must be set and differ from those of the earlier tools, which compares each pair
        // once.
        EXPECT_FALSE(tool.GetId().isNil());
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(tool.GetId(), loaded.Tools()[j]->GetId());
    }
    // The shipped file is exactly what our writer makes of what it holds.
    EXPECT_EQ(loaded.ToBytes(), testfile::readBytes(shipped));
}
